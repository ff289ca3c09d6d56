// GameEntityComponentCameraRail: the two paths of a CameraRail component and the rail's camera
// transform at the camera path's start and end. getTrackingPath is the Camera class's getCamera
// native (it answers by type). A null component or one of another type gives the fallbacks,
// logged.
#include "engine/camera/camera_rail.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

lua_CFunction hxScriptCameraFirstMemberFunction();

namespace {

constexpr uint32_t kTypes[] = {TypeCameraRail};

hxGameEntityComponentCameraRail* railOf(hxGameEntityComponent* c, const char* function) {
  return static_cast<hxGameEntityComponentCameraRail*>(hxScriptComponent(c, kTypes, 1, function));
}

hxAnimLayersInstance* getCameraPath(hxGameEntityComponent* c) {
  hxGameEntityComponentCameraRail* rail = railOf(c, "GameEntityComponentCameraRail.getCameraPath");
  return rail ? rail->getCameraPath() : nullptr;
}

Matrix4x4 evaluateAtStart(hxGameEntityComponent* c) {
  hxGameEntityComponentCameraRail* rail = railOf(c, "GameEntityComponentCameraRail.evaluateCameraPathTransformAtStart");
  return rail ? rail->evaluateCameraPathTransformAtStart() : hxMatrix4x4Identity();
}

Matrix4x4 evaluateAtEnd(hxGameEntityComponent* c) {
  hxGameEntityComponentCameraRail* rail = railOf(c, "GameEntityComponentCameraRail.evaluateCameraPathTransformAtEnd");
  return rail ? rail->evaluateCameraPathTransformAtEnd() : hxMatrix4x4Identity();
}

const hxScriptFunction kFunctions[] = {
    {"getTrackingPath", hxScriptCameraFirstMemberFunction()},
    {"getCameraPath", hxScriptFn<getCameraPath>},
    {"evaluateCameraPathTransformAtStart", hxScriptFn<evaluateAtStart>},
    {"evaluateCameraPathTransformAtEnd", hxScriptFn<evaluateAtEnd>},
};
const hxScriptClassDesc kRail = hxScriptClassOf("GameEntityComponentCameraRail", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"getTrackingPath", "null"},
    {"getCameraPath", "null"},
    {"evaluateCameraPathTransformAtStart", "identity"},
    {"evaluateCameraPathTransformAtEnd", "identity"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

const hxScriptFallback* hxScriptCameraRailFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindGameEntityComponentCameraRailCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kRail);
}
