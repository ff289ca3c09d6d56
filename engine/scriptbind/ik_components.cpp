// GameEntityComponentFootIK and GameEntityComponentHandIK: switch an IK component on and off,
// fade it in and out, and give the hand its world-space target. The hand's record begins with
// the foot's, so the two switches are one pair of natives shared by both classes and accepting
// both types; setTargetPos takes a hand IK only. A null component or one of another type changes
// nothing, logged; a missing position is a Lua error.
#include "engine/anim/ik/hand_ik_component.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

constexpr uint32_t kSwitchTypes[] = {TypeFootIK, TypeHandIK};
constexpr uint32_t kHandTypes[] = {TypeHandIK};

hxGameEntityComponentFootIK* ikOf(hxGameEntityComponent* c, const char* function) {
  return static_cast<hxGameEntityComponentFootIK*>(hxScriptComponent(c, kSwitchTypes, 2, function));
}

void setEnable(hxGameEntityComponent* c, bool on) {
  if (hxGameEntityComponentFootIK* component = ikOf(c, "GameEntityComponentFootIK.setEnable")) component->setEnable(on);
}

void setFading(hxGameEntityComponent* c, bool on) {
  if (hxGameEntityComponentFootIK* component = ikOf(c, "GameEntityComponentFootIK.setFading")) component->setFading(on);
}

void setTargetPos(hxGameEntityComponent* c, const Vector3* position) {
  auto* hand = static_cast<hxGameEntityComponentHandIK*>(
      hxScriptComponent(c, kHandTypes, 1, "GameEntityComponentHandIK.setTargetPos"));
  if (hand) hand->setTargetPos(*position);
}

const hxScriptFunction kHandFunctions[] = {
    {"setEnable", hxScriptFn<setEnable>},
    {"setFading", hxScriptFn<setFading>},
    {"setTargetPos", hxScriptFn<setTargetPos>},
};
const hxScriptFunction kFootFunctions[] = {
    {"setEnable", hxScriptFn<setEnable>},
    {"setFading", hxScriptFn<setFading>},
};
const hxScriptClassDesc kHandIK = hxScriptClassOf("GameEntityComponentHandIK", kHandFunctions);
const hxScriptClassDesc kFootIK = hxScriptClassOf("GameEntityComponentFootIK", kFootFunctions);

const hxScriptFallback kFallbacks[] = {
    {"setEnable", "none"},
    {"setFading", "none"},
    {"setTargetPos", "none"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kHandFunctions / sizeof kHandFunctions[0]);

}  // namespace

const hxScriptFallback* hxScriptIKComponentFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindGameEntityComponentFootIKCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kFootIK);
}

hxScriptClass* hxScriptBindGameEntityComponentHandIKCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kHandIK);
}
