// GameEntityComponentAnimLayers: hands out an AnimLayers component's running layer stack (for
// AnimLayersInstance), sets the play speed of all its layers and enables or disables it. A null
// component or one of another type gives null or nothing, logged; an inert component (no layer
// set) gives null and ignores the rest.
#include "engine/anim/components/anim_layers_component.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

constexpr uint32_t kTypes[] = {TypeAnimLayers};

hxGameEntityComponentAnimLayers* layersOf(hxGameEntityComponent* c, const char* function) {
  return static_cast<hxGameEntityComponentAnimLayers*>(hxScriptComponent(c, kTypes, 1, function));
}

hxAnimLayersInstance* getLayers(hxGameEntityComponent* c) {
  const hxGameEntityComponentAnimLayers* component = layersOf(c, "GameEntityComponentAnimLayers.getLayers");
  return component ? component->getLayers() : nullptr;
}

void setPlaySpeed(hxGameEntityComponent* c, float speed) {
  if (hxGameEntityComponentAnimLayers* component = layersOf(c, "GameEntityComponentAnimLayers.setPlaySpeed"))
    component->setPlaySpeed(speed);
}

void setIsEnable(hxGameEntityComponent* c, bool enable) {
  if (hxGameEntityComponentAnimLayers* component = layersOf(c, "GameEntityComponentAnimLayers.setIsEnable"))
    component->setIsEnable(enable);
}

const hxScriptFunction kFunctions[] = {
    {"getLayers", hxScriptFn<getLayers>},
    {"setPlaySpeed", hxScriptFn<setPlaySpeed>},
    {"setIsEnable", hxScriptFn<setIsEnable>},
};
const hxScriptClassDesc kAnimLayers = hxScriptClassOf("GameEntityComponentAnimLayers", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"getLayers", "null"},
    {"setPlaySpeed", "none"},
    {"setIsEnable", "none"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

const hxScriptFallback* hxScriptAnimLayersComponentFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindGameEntityComponentAnimLayersCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kAnimLayers);
}
