// GameEntityComponentAnimRootMotion: picks, stops and reads the clip a root-motion component
// plays, its speeds, its clips' lengths and notify times, and the update callback that reports
// each step's root velocity. A null component or one of another type gives false, null, 0,
// (0, 0, 0) or nothing, logged. The update callback is a record on the binder's heap, held by the
// component's callback pair; setting it again or resetting it frees the old record (with its
// two references) at once, and releasing the component frees the one still installed.
#include "engine/anim/components/root_motion_component.h"
#include "engine/core/log.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

using Component = hxGameEntityComponentAnimRootMotion;
constexpr uint32_t kTypes[] = {TypeAnimRootMotion};

Component* rootMotionOf(hxGameEntityComponent* c, const char* function) {
  return static_cast<Component*>(hxScriptComponent(c, kTypes, 1, function));
}

void setActiveClipByName(hxGameEntityComponent* c, const char* name) {
  Component* component = rootMotionOf(c, "GameEntityComponentAnimRootMotion.setActiveClipByName");
  if (component && name) component->setActiveClipByName(name);
}

void setInActive(hxGameEntityComponent* c) {
  if (Component* component = rootMotionOf(c, "GameEntityComponentAnimRootMotion.setInActive")) component->setInActive();
}

bool isActive(hxGameEntityComponent* c) {
  const Component* component = rootMotionOf(c, "GameEntityComponentAnimRootMotion.isActive");
  return component && component->isActive();
}

Vector3 getLocalVelocity(hxGameEntityComponent* c) {
  const Component* component = rootMotionOf(c, "GameEntityComponentAnimRootMotion.getLocalVelocity");
  return component ? component->getLocalVelocity() : Vector3{0.0f, 0.0f, 0.0f};
}

hxAnimLayersInstance* getAnimInstance(hxGameEntityComponent* c) {
  const Component* component = rootMotionOf(c, "GameEntityComponentAnimRootMotion.getAnimInstance");
  return component ? component->getAnimInstance() : nullptr;
}

void setActiveClipPlaySpeed(hxGameEntityComponent* c, float speed) {
  if (Component* component = rootMotionOf(c, "GameEntityComponentAnimRootMotion.setActiveClipPlaySpeed"))
    component->setActiveClipPlaySpeed(speed);
}

// A value that is not a number reads as 0 and freezes the clip.
void setPlaySpeed(hxGameEntityComponent* c, float speed) {
  if (Component* component = rootMotionOf(c, "GameEntityComponentAnimRootMotion.setPlaySpeed"))
    component->setPlaySpeed(speed);
}

float getClipLength(hxGameEntityComponent* c, const char* name) {
  const Component* component = rootMotionOf(c, "GameEntityComponentAnimRootMotion.getClipLength");
  return component && name ? component->getClipLength(name) : 0.0f;
}

float getNotifyTime(hxGameEntityComponent* c, const char* clip, const char* notify) {
  const Component* component = rootMotionOf(c, "GameEntityComponentAnimRootMotion.getNotifyTime");
  return component && clip && notify ? component->getNotifyTime(clip, notify) : 0.0f;
}

// The record the component's pair holds, when the pair is a script callback.
hxScriptCallback* installedRecord(const Component* component) {
  return component->updateCallback == hxScriptCallback::callRootMotionUpdate
             ? static_cast<hxScriptCallback*>(component->callbackUser)
             : nullptr;
}

int setUpdateCallback(lua_State* L, hxGameEntityComponent* c, hxScriptValue function, hxScriptValue object) {
  Component* component = rootMotionOf(c, "GameEntityComponentAnimRootMotion.setUpdateCallback");
  if (!component) return 0;
  if (lua_type(L, function.index) != LUA_TFUNCTION) {
    hxLogStub("script: GameEntityComponentAnimRootMotion.setUpdateCallback needs a function; the callback is unchanged\n");
    return 0;
  }
  hxScriptClass* binder = hxScriptBinding::binder<hxScriptClass>(L);
  hxScriptCallback* record = hxScriptCallbackCreate(binder, L, function, object);
  if (!record) return 0;  // logged; the old callback stays
  hxScriptCallback* old = installedRecord(component);
  component->setUpdateCallback(hxScriptCallback::callRootMotionUpdate, record);
  hxScriptCallbackDestroy(binder, old);
  return 0;
}

int resetUpdateCallback(lua_State* L, hxGameEntityComponent* c) {
  Component* component = rootMotionOf(c, "GameEntityComponentAnimRootMotion.resetUpdateCallback");
  if (!component) return 0;
  hxScriptCallback* old = installedRecord(component);
  if (!old) return 0;  // nothing installed
  component->resetUpdateCallback();
  hxScriptCallbackDestroy(hxScriptBinding::binder<hxScriptClass>(L), old);
  return 0;
}

const hxScriptFunction kFunctions[] = {
    {"setActiveClipByName", hxScriptFn<setActiveClipByName>},
    {"setInActive", hxScriptFn<setInActive>},
    {"isActive", hxScriptFn<isActive>},
    {"getLocalVelocity", hxScriptFn<getLocalVelocity>},
    {"getAnimInstance", hxScriptFn<getAnimInstance>},
    {"setActiveClipPlaySpeed", hxScriptFn<setActiveClipPlaySpeed>},
    {"setPlaySpeed", hxScriptFn<setPlaySpeed>},
    {"getClipLength", hxScriptFn<getClipLength>},
    {"getNotifyTime", hxScriptFn<getNotifyTime>},
    {"setUpdateCallback", hxScriptFn<setUpdateCallback>, true},
    {"resetUpdateCallback", hxScriptFn<resetUpdateCallback>, true},
};
const hxScriptClassDesc kRootMotion = hxScriptClassOf("GameEntityComponentAnimRootMotion", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"setActiveClipByName", "none"},  {"setInActive", "none"},   {"isActive", "false"},
    {"getLocalVelocity", "(0, 0, 0)"}, {"getAnimInstance", "null"}, {"setActiveClipPlaySpeed", "none"},
    {"setPlaySpeed", "none"},         {"getClipLength", "0"},     {"getNotifyTime", "0"},
    {"setUpdateCallback", "none"},    {"resetUpdateCallback", "none"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

// The bound binder, whose heap holds the records of installed callbacks.
hxScriptClass* gBoundBinder = nullptr;

void releaseWithComponent(hxRootMotionUpdateCallback callback, void* user) {
  if (callback != hxScriptCallback::callRootMotionUpdate || !gBoundBinder) return;
  auto* record = static_cast<hxScriptCallback*>(user);
  if (record->engine == gBoundBinder->host) hxScriptCallbackDestroy(gBoundBinder, record);
}

struct Binder : hxScriptTableClass {
  Binder() : hxScriptTableClass(&kRootMotion) {}
  void bind(hxScriptEngine* owner) override {
    hxScriptTableClass::bind(owner);
    gBoundBinder = this;
    hxRootMotionCallbackRelease = releaseWithComponent;
  }
  void release() override {
    if (gBoundBinder != this) return;
    gBoundBinder = nullptr;
    hxRootMotionCallbackRelease = nullptr;
  }
};

}  // namespace

// Calls function(object, timer, velocity, ended), the velocity in a new pool entry (a full pool
// gives a null light userdata, logged). Protected: an error is logged and the world goes on.
void hxScriptCallback::callRootMotionUpdate(hxTimer* timer, const Vector3& velocity, bool ended, void* user) {
  hxScriptCallbackCall(static_cast<const hxScriptCallback*>(user), timer, velocity, ended);
}

const hxScriptFallback* hxScriptRootMotionFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindGameEntityComponentAnimRootMotionCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<Binder>(host);
}
