// GameEntityComponentLight: writes a Light component's record directly, as given: the colour, the
// direction (row 2 of the light's transform, w 0, not normalised), the position (row 3, w 1),
// the attenuation and the shadow values. Direction and position last until the entity's
// transform is next set. A null component, one of another type (a StaticLight has no record) or
// an inert light gives the fallbacks, logged.
#include "engine/render/light.h"
#include "engine/render/scene/components/light_components.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

constexpr uint32_t kTypes[] = {TypeLight};

hxLight* lightOf(hxGameEntityComponent* c, const char* function) {
  auto* component = static_cast<hxGameEntityComponentLight*>(hxScriptComponent(c, kTypes, 1, function));
  if (component && !component->light) hxLogStub("script: %s on a light without a record\n", function);
  return component ? component->light : nullptr;
}

void setColor(hxGameEntityComponent* c, const Vector3* color) {
  if (hxLight* light = lightOf(c, "GameEntityComponentLight.setColor")) {
    light->color[0] = color->x;
    light->color[1] = color->y;
    light->color[2] = color->z;
  }
}

// A row of the light's transform: (x, y, z, W).
template <int Row, int W>
void setRow(hxGameEntityComponent* c, const Vector3* v) {
  hxLight* light =
      lightOf(c, Row == 2 ? "GameEntityComponentLight.setDirection" : "GameEntityComponentLight.setPosition");
  if (!light) return;
  float* r = light->world.m + 4 * Row;
  r[0] = v->x;
  r[1] = v->y;
  r[2] = v->z;
  r[3] = float(W);
}

template <float hxLight::*Field>
void setNumber(hxGameEntityComponent* c, float value) {
  if (hxLight* light = lightOf(c, "GameEntityComponentLight.set* (a number)")) light->*Field = value;
}

const hxScriptFunction kFunctions[] = {
    {"setColor", hxScriptFn<setColor>},
    {"setDirection", hxScriptFn<setRow<2, 0>>},
    {"setPosition", hxScriptFn<setRow<3, 1>>},
    {"setAtten", hxScriptFn<setNumber<&hxLight::attenuation>>},
    {"setShadowDistance", hxScriptFn<setNumber<&hxLight::shadowDistance>>},
    {"setShadowFadeOutDistance", hxScriptFn<setNumber<&hxLight::shadowFadeOutDistance>>},
    {"setShadowBackOffDistance", hxScriptFn<setNumber<&hxLight::shadowBackOffDistance>>},
    {"setShadowAlpha", hxScriptFn<setNumber<&hxLight::shadowAlpha>>},
};
const hxScriptClassDesc kLight = hxScriptClassOf("GameEntityComponentLight", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"setColor", "none"},
    {"setDirection", "none"},
    {"setPosition", "none"},
    {"setAtten", "none"},
    {"setShadowDistance", "none"},
    {"setShadowFadeOutDistance", "none"},
    {"setShadowBackOffDistance", "none"},
    {"setShadowAlpha", "none"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

const hxScriptFallback* hxScriptLightFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindGameEntityComponentLightCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kLight);
}
