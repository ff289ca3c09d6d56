// GameEntityComponentParticleEffect: the effect of a ParticleEffect component. setOffset keeps
// the entity side of the effect's transform (the old offset is taken off by its inverse and the
// new one put on; emitters are not re-placed); the translation and rotation setters replace the
// whole offset through it. setEnableParticle touches the effect's emission only, so a reset
// brings back the component's setting. reset is GameEntityComponent.reset's native. A null
// component, one of another type or an inert one (no effect) gives the fallbacks, logged.
#include "engine/core/log.h"
#include "engine/particles/particle_effect.h"
#include "engine/particles/particle_effect_component.h"
#include "engine/particles/particle_system.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "engine/scriptbind/value_classes.h"

namespace {

constexpr uint32_t kTypes[] = {TypeParticleEffect};

hxGameEntityComponentParticleEffect* componentOf(hxGameEntityComponent* c, const char* function) {
  auto* component = static_cast<hxGameEntityComponentParticleEffect*>(hxScriptComponent(c, kTypes, 1, function));
  if (component && !component->effect) {
    hxLogStub("script: %s on a particle effect component without an effect\n", function);
    return nullptr;
  }
  return component;
}

void setEnableParticle(hxGameEntityComponent* c, bool enable) {
  if (auto* component = componentOf(c, "GameEntityComponentParticleEffect.setEnableParticle"))
    component->setEnableParticle(enable);
}

bool isAllEmittersEnded(hxGameEntityComponent* c) {
  const auto* component = componentOf(c, "GameEntityComponentParticleEffect.isAllEmittersEnded");
  return component && (component->effect->flags & ParticleEffectEnded) != 0;
}

void applyOffset(hxGameEntityComponentParticleEffect* component, const Matrix4x4& offset) {
  const Matrix4x4 current = hxDualQuat::toMatrix(component->effect->transform);
  const Matrix4x4 moved =
      hxMatrix4x4Multiply(hxMatrix4x4Multiply(offset, hxMatrix4x4Inverse(component->offset)), current);
  component->effect->transform = hxDualQuatFromMatrix(moved);
  component->offset = offset;
}

void setOffset(hxGameEntityComponent* c, const Matrix4x4* offset) {
  if (auto* component = componentOf(c, "GameEntityComponentParticleEffect.setOffset")) applyOffset(component, *offset);
}

void setOffsetTranslation(hxGameEntityComponent* c, const Vector3* t) {
  auto* component = componentOf(c, "GameEntityComponentParticleEffect.setOffsetTranslation");
  if (!component) return;
  Matrix4x4 offset = hxMatrix4x4Identity();
  offset.m[12] = t->x;
  offset.m[13] = t->y;
  offset.m[14] = t->z;
  applyOffset(component, offset);
}

void setOffsetRotation(hxGameEntityComponent* c, const Vector3* degrees) {
  if (auto* component = componentOf(c, "GameEntityComponentParticleEffect.setOffsetRotation"))
    applyOffset(component, hxScriptRotationXYZ(degrees->x, degrees->y, degrees->z));
}

Matrix4x4 getWorldTransform(hxGameEntityComponent* c) {
  const auto* component = componentOf(c, "GameEntityComponentParticleEffect.getWorldTransform");
  return component ? hxDualQuat::toMatrix(component->effect->transform) : hxMatrix4x4Identity();
}

const hxScriptFunction kFunctions[] = {
    {"reset", hxScriptComponentResetFunction()},
    {"setEnableParticle", hxScriptFn<setEnableParticle>},
    {"isAllEmittersEnded", hxScriptFn<isAllEmittersEnded>},
    {"setOffset", hxScriptFn<setOffset>},
    {"setOffsetTranslation", hxScriptFn<setOffsetTranslation>},
    {"setOffsetRotation", hxScriptFn<setOffsetRotation>},
    {"getWorldTransform", hxScriptFn<getWorldTransform>},
};
const hxScriptClassDesc kComponent = hxScriptClassOf("GameEntityComponentParticleEffect", kFunctions);

// reset is the shared component native: it takes any component and logs under its own class.
const hxScriptFallback kFallbacks[] = {
    {"reset", "none"},
    {"setEnableParticle", "none"},
    {"isAllEmittersEnded", "false"},
    {"setOffset", "none"},
    {"setOffsetTranslation", "none"},
    {"setOffsetRotation", "none"},
    {"getWorldTransform", "identity"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

const hxScriptFallback* hxScriptParticleEffectComponentFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindGameEntityComponentParticleEffectCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kComponent);
}
