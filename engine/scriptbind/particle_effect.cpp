// ParticleEffect: one live effect's transform and whether it has ended. The matrix becomes the
// effect's dual quaternion by the one matrix conversion (trace method, scale kept) and comes back
// by the one dual-quaternion conversion. An effect is taken while it is registered (from
// its creation to its destruction): anything else, a freed effect's handle included, gives the
// fallbacks, logged.
#include "engine/particles/particle_effect.h"
#include "engine/particles/particle_system.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

hxParticleEffect* effectOf(hxScriptUserData e, const char* function) {
  return hxScriptNativeObject<hxParticleEffect>(e, "ParticleEffect", function, "an effect");
}

void setWorldTransform(hxScriptUserData e, const Matrix4x4* m) {
  if (hxParticleEffect* effect = effectOf(e, "setWorldTransform")) effect->transform = hxDualQuatFromMatrix(*m);
}

Matrix4x4 getWorldTransform(hxScriptUserData e) {
  const hxParticleEffect* effect = effectOf(e, "getWorldTransform");
  return effect ? hxDualQuat::toMatrix(effect->transform) : hxMatrix4x4Identity();
}

bool isAllEmittersEnded(hxScriptUserData e) {
  const hxParticleEffect* effect = effectOf(e, "isAllEmittersEnded");
  return effect && (effect->flags & ParticleEffectEnded) != 0;
}

const hxScriptFunction kFunctions[] = {
    {"setWorldTransform", hxScriptFn<setWorldTransform>},
    {"getWorldTransform", hxScriptFn<getWorldTransform>},
    {"isAllEmittersEnded", hxScriptFn<isAllEmittersEnded>},
};
const hxScriptClassDesc kEffect = hxScriptClassOf("ParticleEffect", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"setWorldTransform", "none"},
    {"getWorldTransform", "identity"},
    {"isAllEmittersEnded", "false"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

const hxScriptFallback* hxScriptParticleEffectFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindParticleEffectCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kEffect);
}
