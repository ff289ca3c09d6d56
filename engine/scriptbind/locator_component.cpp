// GameEntityComponentLocator: the fixed transform a Locator component was authored with (it does
// not follow its entity) and that transform's translation. A null component or one of another
// type gives the identity and (0, 0, 0), logged.
#include "engine/render/scene/components/marker_components.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

constexpr uint32_t kTypes[] = {TypeLocator};

const hxGameEntityComponentLocator* locatorOf(hxGameEntityComponent* c, const char* function) {
  return static_cast<const hxGameEntityComponentLocator*>(hxScriptComponent(c, kTypes, 1, function));
}

Matrix4x4 getTransform(hxGameEntityComponent* c) {
  const hxGameEntityComponentLocator* locator = locatorOf(c, "GameEntityComponentLocator.getTransform");
  return locator ? locator->transform : hxMatrix4x4Identity();
}

Vector3 getPosition(hxGameEntityComponent* c) {
  const hxGameEntityComponentLocator* locator = locatorOf(c, "GameEntityComponentLocator.getPosition");
  if (!locator) return {0.0f, 0.0f, 0.0f};
  const Matrix4x4& m = locator->transform;
  return {m.m[12], m.m[13], m.m[14]};
}

const hxScriptFunction kFunctions[] = {
    {"getTransform", hxScriptFn<getTransform>},
    {"getPosition", hxScriptFn<getPosition>},
};
const hxScriptClassDesc kLocator = hxScriptClassOf("GameEntityComponentLocator", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"getTransform", "identity"},
    {"getPosition", "(0, 0, 0)"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

const hxScriptFallback* hxScriptLocatorFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindGameEntityComponentLocatorCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kLocator);
}
