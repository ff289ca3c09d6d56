// AnimLayersInstance: a running layer stack as scripts see it: its layers, their weights, the
// output pose and joint names, pausing, and the notify callback. A null instance, or a layer or
// joint index outside its count, gives the empty result (null, 0, the identity, nil), logged.
// The notify callback is a record on the binder's heap; the instance's callback pair holds the
// trampoline and the record. Replacing or resetting the callback frees the old record at once:
// the instance delivers each notify to the pair installed at that moment, so no delivery holds it.
// Destroying an instance (its component released) frees its record too, while the binder that
// made it is bound; after the host's release the record went with the script heap.
#include "engine/anim/anim_layers.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/scriptbind/binding.h"

namespace {

using Instance = hxAnimLayersInstance;

Instance* instanceOf(Instance* instance, const char* what) {
  if (!instance) hxLogStub("script: AnimLayersInstance.%s of a null instance\n", what);
  return instance;
}

// The index when it lies below count, else false (logged).
bool indexBelow(int32_t index, uint32_t count, const char* what) {
  if (index >= 0 && uint32_t(index) < count) return true;
  hxLogStub("script: AnimLayersInstance.%s index %d is outside 0 .. %u\n", what, index, count);
  return false;
}

uint32_t getNumOfLayers(hxAnimLayersInstance* i) {
  const Instance* instance = instanceOf(i, "getNumOfLayers");
  return instance ? Instance::getNumOfLayers(instance) : 0;
}

hxAnimStatesInstance* getLayer(hxAnimLayersInstance* i, int32_t layer) {
  const Instance* instance = instanceOf(i, "getLayer");
  if (!instance || !indexBelow(layer, Instance::getNumOfLayers(instance), "getLayer")) return nullptr;
  return Instance::getLayer(instance, uint32_t(layer));
}

float getLayerWeight(hxAnimLayersInstance* i, int32_t layer) {
  const Instance* instance = instanceOf(i, "getLayerWeight");
  if (!instance || !indexBelow(layer, Instance::getNumOfLayers(instance), "getLayerWeight")) return 0.0f;
  return Instance::getLayerWeight(instance, uint32_t(layer));
}

float getInterpolatedLayerWeight(hxAnimLayersInstance* i, int32_t layer) {
  const Instance* instance = instanceOf(i, "getInterpolatedLayerWeight");
  if (!instance || !indexBelow(layer, Instance::getNumOfLayers(instance), "getInterpolatedLayerWeight")) return 0.0f;
  return Instance::getInterpolatedLayerWeight(instance, uint32_t(layer));
}

uint32_t getNumOfTransform(hxAnimLayersInstance* i) {
  const Instance* instance = instanceOf(i, "getNumOfTransform");
  return instance ? Instance::getNumOfTransform(instance) : 0;
}

Matrix4x4 getTransform(hxAnimLayersInstance* i, int32_t joint) {
  const Instance* instance = instanceOf(i, "getTransform");
  if (!instance || !indexBelow(joint, Instance::getNumOfTransform(instance), "getTransform"))
    return hxMatrix4x4Identity();
  return Instance::getTransform(instance, uint32_t(joint));
}

const char* getTransformName(hxAnimLayersInstance* i, int32_t joint) {
  const Instance* instance = instanceOf(i, "getTransformName");
  if (!instance || !indexBelow(joint, Instance::getNumOfTransform(instance), "getTransformName")) return nullptr;
  return Instance::getTransformName(instance, uint32_t(joint));
}

void setIsPause(hxAnimLayersInstance* i, bool paused) {
  if (Instance* instance = instanceOf(i, "setIsPause")) Instance::setIsPause(instance, paused);
}

// The record the instance's pair holds, when the pair is a script callback.
hxScriptCallback* installedRecord(const Instance* instance) {
  return instance->callback == hxScriptCallback::callAnimNotify ? static_cast<hxScriptCallback*>(instance->user)
                                                                 : nullptr;
}

int setNotifyCallback(lua_State* L, hxAnimLayersInstance* i, hxScriptValue function, hxScriptValue object) {
  Instance* instance = instanceOf(i, "setNotifyCallback");
  if (!instance) return 0;
  if (lua_type(L, function.index) != LUA_TFUNCTION) {
    hxLogStub("script: AnimLayersInstance.setNotifyCallback needs a function; the callback is unchanged\n");
    return 0;
  }
  hxScriptClass* binder = hxScriptBinding::binder<hxScriptClass>(L);
  hxScriptCallback* record = hxScriptCallbackCreate(binder, L, function, object);
  if (!record) return 0;  // logged; the old callback stays
  hxScriptCallback* old = installedRecord(instance);
  Instance::setNotifyCallback(instance, hxScriptCallback::callAnimNotify, record);
  hxScriptCallbackDestroy(binder, old);
  return 0;
}

int resetNotifyCallback(lua_State* L, hxAnimLayersInstance* i) {
  Instance* instance = instanceOf(i, "resetNotifyCallback");
  if (!instance) return 0;
  hxScriptCallback* old = installedRecord(instance);
  if (!old) return 0;  // nothing installed
  Instance::setNotifyCallback(instance, nullptr, nullptr);
  hxScriptCallbackDestroy(hxScriptBinding::binder<hxScriptClass>(L), old);
  return 0;
}

const hxScriptFunction kFunctions[] = {
    {"getNumOfLayers", hxScriptFn<getNumOfLayers>},
    {"getLayer", hxScriptFn<getLayer>},
    {"getLayerWeight", hxScriptFn<getLayerWeight>},
    {"getInterpolatedLayerWeight", hxScriptFn<getInterpolatedLayerWeight>},
    {"getNumOfTransform", hxScriptFn<getNumOfTransform>},
    {"getTransform", hxScriptFn<getTransform>},
    {"getTransformName", hxScriptFn<getTransformName>},
    {"setIsPause", hxScriptFn<setIsPause>},
    {"setNotifyCallback", hxScriptFn<setNotifyCallback>, true},
    {"resetNotifyCallback", hxScriptFn<resetNotifyCallback>, true},
};
const hxScriptClassDesc kAnimLayersInstance = hxScriptClassOf("AnimLayersInstance", kFunctions);

// The bound binder, whose heap holds the records of installed callbacks.
hxScriptClass* gBoundBinder = nullptr;

void releaseWithInstance(hxAnimNotifyCallback callback, void* user) {
  if (callback != hxScriptCallback::callAnimNotify || !gBoundBinder) return;
  auto* record = static_cast<hxScriptCallback*>(user);
  if (record->engine == gBoundBinder->host) hxScriptCallbackDestroy(gBoundBinder, record);
}

struct Binder : hxScriptTableClass {
  Binder() : hxScriptTableClass(&kAnimLayersInstance) {}
  void bind(hxScriptEngine* owner) override {
    hxScriptTableClass::bind(owner);
    gBoundBinder = this;
    hxAnimNotifyRelease = releaseWithInstance;
  }
  void release() override {
    if (gBoundBinder != this) return;
    gBoundBinder = nullptr;
    hxAnimNotifyRelease = nullptr;
  }
};

}  // namespace

// Calls function(object, clip, time, id) with the id as text: its bytes from the highest, up to
// the first zero byte. Protected: an error is logged and the world's update goes on.
void hxScriptCallback::callAnimNotify(const hxAnimClip* clip, float time, uint32_t id, void* user) {
  char name[5];
  hxFourCCText(id, name);
  hxScriptCallbackCall(static_cast<const hxScriptCallback*>(user), clip, time, static_cast<const char*>(name));
}

hxScriptClass* hxScriptBindAnimLayersInstanceCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<Binder>(host);
}
