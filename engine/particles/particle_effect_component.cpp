/*
 * Ties one live particle effect to an entity, or to one of its joints, at a fixed offset. init
 * reads the entity-file properties, takes a cache reference with acquireEffect and builds the
 * effect on the manager's heap with createEffect. Any failure unwinds what was taken and leaves
 * effect null, which most later methods check first. endAddingComponent turns the joint name into
 * an index once the entity holds its joints. setWorldTransform, addToWorld and postUpdate then
 * take the joint matrix when it is valid, else the entity's, and put the offset before it. release
 * frees the effect before the component's own reference.
 */
#include "engine/particles/particle_effect_component.h"

#include <cstring>

#include "engine/core/engine_systems.h"
#include "engine/core/geometry.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/particles/particle_effect.h"
#include "engine/particles/particle_system.h"
#include "engine/render/frustum.h"
#include "engine/render/scene/components/component_properties.h"

namespace {

// A fixed radius for the ray, frustum and bounding-sphere queries, independent of the effect's
// emitters.
constexpr float kQueryRadius = 0.1f;

// The translation of the effect's transform.
Vector3 effectPosition(const hxParticleEffect* effect) {
  // With row vectors, elements 12 to 14 of the matrix hold the translation.
  const Matrix4x4 m = hxDualQuat::toMatrix(effect->transform);
  return {m.m[12], m.m[13], m.m[14]};
}

}  // namespace

void hxGameEntityComponentParticleEffect::init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values,
                                               const uint32_t* kinds, uint32_t count) {
  priority = PriorityLow;
  manager = systems ? systems->particleEffectManager : nullptr;
  hxComponentNumbers numbers{values, kinds, count};
  // Properties past count do not fail the read: numbers.missed is set and the matrix and word read
  // as the identity or 0, so the component still builds.
  offset = numbers.matrix(1);
  enabled = numbers.word(17);
  if (numbers.missed) hxLogStub("ParticleEffect: properties past the %u given read as the identity or 0\n", count);
  jointIndex = -1;
  // The joint property is optional: with fewer than 19 properties jointName stays null and the
  // effect follows the entity.
  if (count >= 19) {
    const char* joint = stringProperty(values, kinds, count, 18);
    if (joint && joint[0]) {
      jointName = hxCopyString(heap, joint, std::strlen(joint));
      // nameHeap records the heap the copy came from so release frees it there; it stays null when
      // the copy failed.
      nameHeap = jointName ? heap : nullptr;
      if (!jointName) hxLogStub("ParticleEffect: out of memory for the joint name '%s'\n", joint);
    }
  }

  // With no file name the component stays inert, with no log.
  const char* name = stringProperty(values, kinds, count, 0);
  if (!name) return;
  if (!manager) {
    hxLogStub("ParticleEffect: no effect manager for '%s'; the component stays inert\n", name);
    return;
  }
  // This reference belongs to the component; createEffect takes a second one for the effect, so a
  // failure below must release this one itself.
  resource = manager->acquireEffect(name);
  if (!resource) {
    hxLogStub("ParticleEffect: '%s' gives no effect; the component stays inert\n", name);
    return;
  }
  // The record lives on the manager's heap, not the entity heap, and release frees it there.
  auto* made = static_cast<hxParticleEffect*>(hxAlloc(&manager->heap, sizeof(hxParticleEffect)));
  // On failure both the record and the reference go back, leaving effect and resource null so
  // release has nothing more to do.
  if (!made || !manager->createEffect(resource, made)) {
    hxLogStub("ParticleEffect: no live effect of '%s'; the component stays inert\n", name);
    if (made) hxFree(&manager->heap, made);
    manager->releaseEffect(resource);
    resource = nullptr;
    return;
  }
  effect = made;
  // setEnableParticle does nothing while effect is null, so it must run after the assignment.
  setEnableParticle(enabled != 0);
}

bool hxGameEntityComponentParticleEffect::initFromResource(hxParticleEffectManager* effects,
                                                           hxParticleEffectResource* shared) {
  manager = effects;
  resource = shared;
  priority = PriorityLow;
  offset = hxMatrix4x4Identity();
  enabled = 1;
  jointIndex = -1;
  jointName = nullptr;
  if (!manager || !resource) return false;
  auto* made = static_cast<hxParticleEffect*>(hxAlloc(&manager->heap, sizeof(hxParticleEffect)));
  // Same unwinding as init: the taken-over reference is released here on failure, so the caller
  // must not release it again.
  if (!made || !manager->createEffect(resource, made)) {
    hxLogStub("ParticleEffect: no live effect of a shared resource; the component stays inert\n");
    if (made) hxFree(&manager->heap, made);
    manager->releaseEffect(resource);
    resource = nullptr;
    return false;
  }
  effect = made;
  return true;
}

void hxGameEntityComponentParticleEffect::release(hxGameEngineSystems*, hxHeap* heap) {
  if (jointName) hxFree(nameHeap ? nameHeap : heap, jointName);
  jointName = nullptr;
  nameHeap = nullptr;
  if (effect) {
    // destroyEffect drops only the effect's own reference; the resource survives until the
    // component's reference goes at the next step.
    manager->destroyEffect(effect);
    hxFree(&manager->heap, effect);
    effect = nullptr;
  }
  if (resource) manager->releaseEffect(resource);
  resource = nullptr;
}

void hxGameEntityComponentParticleEffect::addToGameEntity(hxGameEntity* entity, hxHeap* heap) {
  // An inert component is never attached, and removeFromGameEntity below is guarded the same way,
  // so the two stay paired.
  if (effect) hxGameEntityComponentWithTransform::addToGameEntity(entity, heap);
}

void hxGameEntityComponentParticleEffect::removeFromGameEntity(hxGameEntity* entity, hxHeap* heap) {
  if (effect) hxGameEntityComponentWithTransform::removeFromGameEntity(entity, heap);
}

void hxGameEntityComponentParticleEffect::endAddingComponent(hxHeap*) {
  // Runs once the entity's components are all added, when its joints can be searched.
  if (!effect || !jointName || !owner) return;
  const uint32_t index = owner->findJoint(jointName);
  // An unknown joint, or an index too large for int32_t, gives -1 and the effect follows the
  // entity.
  jointIndex = index == hxJointNone || index > uint32_t(INT32_MAX) ? -1 : int32_t(index);
  if (jointIndex < 0) hxLogStub("ParticleEffect: the entity has no joint '%s'; the effect follows the entity\n", jointName);
}

bool hxGameEntityComponentParticleEffect::jointMatrix(Matrix4x4* out) const {
  if (jointIndex < 0 || !owner) return false;
  // The entity's joints can be rebuilt by its hierarchy: an index past them is not used.
  if (uint32_t(jointIndex) >= owner->getJointCount(LODCommon)) return false;
  const hxDualQuat* joints = owner->getJointTransforms(LODCommon);
  if (!joints) return false;
  *out = hxDualQuat::toMatrix(joints[jointIndex]);
  return true;
}

// Row vectors: the offset applies first, then the source; an offset moving by (0, 1, 0) on an
// unrotated entity at (5, 0, 0) puts the effect at (5, 1, 0).
hxDualQuat hxGameEntityComponentParticleEffect::effectTransform(const Matrix4x4& source) const {
  return hxDualQuatFromMatrix(hxMatrix4x4Multiply(offset, source));
}

void hxGameEntityComponentParticleEffect::setWorldTransform(const Matrix4x4& world) {
  if (!effect) return;
  Matrix4x4 joint;
  // A valid joint matrix takes the place of the world matrix passed in.
  effect->transform = effectTransform(jointMatrix(&joint) ? joint : world);
}

void hxGameEntityComponentParticleEffect::addToWorld(hxGameWorld* world, const Matrix4x4& transform) {
  if (!effect || !world || !world->particleSystem) return;
  Matrix4x4 joint;
  // The placement goes to addEffect rather than into effect->transform directly.
  const hxDualQuat placed = effectTransform(jointMatrix(&joint) ? joint : transform);
  // Never auto-released, so the effect outlives its prewarm whatever it gives.
  world->particleSystem->addEffect(effect, placed, 0);
}

void hxGameEntityComponentParticleEffect::removeFromWorld(hxGameWorld* world) {
  if (effect && world && world->particleSystem) world->particleSystem->removeEffect(effect);
}

// With no valid joint and no owner transform the effect keeps its last transform.
void hxGameEntityComponentParticleEffect::postUpdate(hxTimer*, hxGfxCamera*) {
  if (!effect) return;
  Matrix4x4 joint;
  if (jointMatrix(&joint)) {
    effect->transform = effectTransform(joint);
  } else if (const Matrix4x4* entity = ownerTransform()) {
    effect->transform = effectTransform(*entity);
  }
}

uint32_t hxGameEntityComponentParticleEffect::getQueryCategory() { return 1; }

uint32_t hxGameEntityComponentParticleEffect::rayTest(hxGfxCamera*, const hxRay* ray, float* outDistance) {
  if (!effect || !ray) return 0;
  float distance = 0.0f;
  // Only the translation of the effect's transform counts, so the offset's rotation does not move
  // the sphere.
  if (!ray->intersectSphere({effectPosition(effect), kQueryRadius}, &distance)) return 0;
  if (outDistance) *outDistance = distance;
  return 1;
}

uint32_t hxGameEntityComponentParticleEffect::frustumTest(const hxFrustum* frustum) {
  if (!effect || !frustum) return 0;
  return frustum->intersectsSphere({effectPosition(effect), kQueryRadius});
}

uint32_t hxGameEntityComponentParticleEffect::queryFlag() { return 0; }

uint32_t hxGameEntityComponentParticleEffect::getBoundingSphere(float* outSphere) {
  if (!effect || !outSphere) return 0;
  hxSphere sphere;
  // In entity space, moved by the offset alone, unlike the ray and frustum tests, which use the
  // effect's world position.
  hxTransformSphere(&sphere, {{0.0f, 0.0f, 0.0f}, kQueryRadius}, offset);
  outSphere[0] = sphere.center.x;
  outSphere[1] = sphere.center.y;
  outSphere[2] = sphere.center.z;
  outSphere[3] = sphere.radius;
  return 1;
}

void hxGameEntityComponentParticleEffect::reset() {
  if (!effect) return;
  setEnableParticle(enabled != 0);
  effect->prewarmTime = resource->prewarmTime;
  hxGameWorld* world = owner ? owner->getWorld() : nullptr;
  hxParticleSystem* particles = world ? world->particleSystem : nullptr;
  for (uint32_t i = 0; i < effect->emitterCount; ++i) {
    hxParticleEmitter& emitter = effect->emitters[i];
    const hxParticleEmitterDef* def = emitter.def;
    // Only duration is restored in the live curves; loopPeriod and the other live values keep
    // their current state.
    emitter.curves.head.duration = def->curves.head.duration;
    if (def->type == EmitterBillboard) {
      emitter.billboard.delay = def->billboard.startDelay;
    } else if (def->type == EmitterMesh) {
      // Mesh animation instances are removed through the world's particle system before the count
      // is zeroed; with no world they stay.
      if (particles) particles->removeParticleAnimations(&emitter);
      emitter.mesh.delay = def->mesh.startDelay;
      emitter.mesh.spawnAccumulator = 0.0f;
    }
    // Trail emitters get only duration and count reset here; first and added stay as they were.
    emitter.count = 0;
  }
}

void hxGameEntityComponentParticleEffect::setEnableParticle(bool enable) {
  if (!effect) return;
  if (enable) {
    effect->flags &= ~uint32_t(ParticleEffectEmissionDisabled);
  } else {
    effect->flags |= ParticleEffectEmissionDisabled;
  }
}

// The cast holds only when the sequence system passes a ParticleEffect component.
void hxParticleSequenceEnable(hxGameEntityComponent* component, bool enable) {
  static_cast<hxGameEntityComponentParticleEffect*>(component)->setEnableParticle(enable);
}
