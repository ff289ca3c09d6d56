// hxGameEntityComponentParticleEffect (TypeParticleEffect): one live effect fixed to its entity,
// or to one of the entity's joints, at an offset. The effect joins the world's particle system
// (prewarmed) when the entity does, follows the entity every post-update and leaves with it; it
// is never auto-released. A file that is missing or refused, or an effect that cannot be built,
// leaves the component inert (logged): every operation then does nothing. The component holds
// one cache reference on its resource and the effect another. Lives on the entity manager's
// heap, its effect on the effect manager's; used by the world's thread.
#pragma once
#include "engine/core/math.h"
#include "engine/framework/component.h"

struct hxParticleEffect;
struct hxParticleEffectManager;
struct hxParticleEffectResource;

struct hxGameEntityComponentParticleEffect : hxGameEntityComponentWithTransform {
  hxParticleEffectManager* manager = nullptr;
  hxParticleEffectResource* resource = nullptr;  // one cache reference, or null
  Matrix4x4 offset = hxMatrix4x4Identity();      // row vectors: applied before the entity or joint
  hxParticleEffect* effect = nullptr;            // null: inert
  uint32_t enabled = 0;      // the emission setting the entity file gave; a reset applies it again
  int32_t jointIndex = -1;   // the attach joint among the entity's common joints, -1: none
  char* jointName = nullptr;  // on the entity heap, or null
  hxHeap* nameHeap = nullptr;  // the heap jointName came from

  // Properties: 0 the effect file, 1-16 the offset row by row, 17 enabled, 18 the attach joint
  // (read only when at least 19 properties are given; empty: none).
  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  void addToGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  void removeFromGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  // Finds the attach joint among the entity's joints.
  void endAddingComponent(hxHeap* heap) override;
  // The effect follows world (or the attach joint); emitters read it at their next step.
  void setWorldTransform(const Matrix4x4& world) override;
  // Places, starts the animation of, prewarms and adds the effect to the world's particles.
  void addToWorld(hxGameWorld* world, const Matrix4x4& transform) override;
  void removeFromWorld(hxGameWorld* world) override;
  // The effect follows the entity's world transform or the attach joint.
  void postUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  uint32_t getQueryCategory() override;  // 1
  // A sphere of radius 0.1 at the effect's position.
  uint32_t rayTest(hxGfxCamera* camera, const hxRay* ray, float* outDistance) override;
  uint32_t frustumTest(const hxFrustum* frustum) override;
  uint32_t queryFlag() override;  // 0
  // (0, 0, 0, 0.1) moved by the offset, in entity space.
  uint32_t getBoundingSphere(float* outSphere) override;
  // Emission follows enabled again, prewarmTime comes back from the resource, and every emitter
  // is re-armed (duration, start delays, no live particles); billboard accumulators and trail
  // indices stay.
  void reset() override;

  // Takes over one cache reference the caller holds on shared and builds the effect: identity
  // offset, enabled, no joint. False (inert, the reference released, logged) when the effect
  // cannot be built.
  bool initFromResource(hxParticleEffectManager* effects, hxParticleEffectResource* shared);
  // Clears (enable) or sets the effect's emissionDisabled; enabled is left as it is.
  void setEnableParticle(bool enable);
  // The effect's transform for source S (an entity or joint world matrix): offset x S as a dual
  // quaternion (hxDualQuatFromMatrix: trace-method rotation, dual = (t, 0) x rotation / 2).
  hxDualQuat effectTransform(const Matrix4x4& source) const;
  // The attach joint's world matrix when jointIndex names one of the owner's current joints;
  // false otherwise (the entity's own transform is the source then).
  bool jointMatrix(Matrix4x4* out) const;
};

// The sequence target of a ParticleEffect component: particles on or off.
void hxParticleSequenceEnable(hxGameEntityComponent* component, bool enable);
