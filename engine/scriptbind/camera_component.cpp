// GameEntityComponentCamera: the camera of a Camera component. Its getCamera is also the
// CameraRail class's getTrackingPath: one native answering by the component's type (a Camera's
// renderer camera, a CameraRail's tracking point list). A null component or one of another type
// gives null, logged.
#include "engine/camera/camera_component.h"
#include "engine/camera/camera_rail.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

constexpr uint32_t kTypes[] = {TypeCamera, TypeCameraRail};

const void* firstMember(hxGameEntityComponent* c) {
  hxGameEntityComponent* component = hxScriptComponent(c, kTypes, 2, "GameEntityComponentCamera.getCamera");
  if (!component) return nullptr;
  if (component->type == TypeCamera) return static_cast<hxGameEntityComponentCamera*>(component)->getCamera();
  return static_cast<hxGameEntityComponentCameraRail*>(component)->getTrackingPath();
}

const hxScriptFunction kFunctions[] = {
    {"getCamera", hxScriptFn<firstMember>},
};
const hxScriptClassDesc kCamera = hxScriptClassOf("GameEntityComponentCamera", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"getCamera", "null"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

lua_CFunction hxScriptCameraFirstMemberFunction() { return hxScriptFn<firstMember>; }

const hxScriptFallback* hxScriptCameraFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindGameEntityComponentCameraCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kCamera);
}
