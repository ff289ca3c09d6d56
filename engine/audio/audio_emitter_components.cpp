/*
 * Builds the two audio components from an entity's property values and ties the looping one to the
 * audio manager and to the world's emitter set. Each init reads the sound name from property 0 and
 * the sound parameters from properties 1-4, then loads the sound through the manager. AudioEmitter
 * also spawns an emitter. A failed load or spawn leaves the pointers null, so every later call
 * returns early. For a live emitter, addToWorld puts it in the world's set and removeFromWorld
 * takes it out, stopping any voice. postUpdate writes offset times the entity's world transform
 * into the emitter each frame for the manager's update to read.
 */
#include "engine/audio/audio_emitter_components.h"

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_emitter_set.h"
#include "engine/audio/audio_manager.h"
#include "engine/audio/audio_records.h"
#include "engine/camera/camera_util.h"
#include "engine/core/engine_systems.h"
#include "engine/core/geometry.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/render/frustum.h"

#include <cstring>

namespace {

// Radius of the sphere used for picking, frustum tests and the bounding sphere; its centre is the
// translation row of the transform (elements 12-14).
constexpr float kQueryRadius = 0.1f;

// The sound parameters read from properties 1-4 (distance scale, cone enabled, inner, outer).
hxAudioSoundParams readParams(const hxGameEntityComponent* component, const uint64_t* values, uint32_t count,
                              uint32_t flags) {
  // Property 1 is the distance scale; both cone angles stay hxAudioNoConeAngle unless property 2
  // is nonzero, so properties 3 and 4 are read only for an enabled cone.
  hxAudioSoundParams params{hxCameraPropertyF32(component, values, count, 1), hxAudioNoConeAngle,
                            hxAudioNoConeAngle, flags};
  if (hxCameraPropertyU32(component, values, count, 2) != 0) {
    params.coneInner = hxCameraPropertyF32(component, values, count, 3);
    params.coneOuter = hxCameraPropertyF32(component, values, count, 4);
  }
  return params;
}

hxAudioSound* loadComponentSound(hxAudioManager* manager, const char* name, const hxAudioSoundParams& params,
                                 const char* what) {
  // A missing name (no string at property 0) gives null silently; only a missing manager is
  // logged.
  if (!name) return nullptr;
  if (!manager) {
    hxLogStub("%s: no audio manager for '%s'; the component stays inert\n", what, name);
    return nullptr;
  }
  // A sound the manager cannot give is logged there, once per file: the figures of a kind would
  // each repeat it here.
  return manager->loadSound(name, params);
}

// Raw copy of all 16 floats; out must have room for a 4x4 array, as the emitter's transform does.
void copyMatrix(float (*out)[4], const Matrix4x4& m) { std::memcpy(out, m.m, sizeof(m.m)); }

}  // namespace

// ---- AudioEmitterInfo

void hxGameEntityComponentAudioEmitterInfo::init(hxGameEngineSystems* systems, hxHeap*, const uint64_t* values,
                                                 const uint32_t* kinds, uint32_t count) {
  priority = PriorityLow;
  manager = systems ? systems->audioManager : nullptr;
  const char* name = stringProperty(values, kinds, count, 0);
  // Property 5 decides looping for this sound, so an Info with property 5 at 0 caches a one-shot
  // sound.
  const uint32_t loop = hxCameraPropertyU32(this, values, count, 5) != 0 ? hxAudioSoundLoop : 0;
  const hxAudioSoundParams params = readParams(this, values, count, loop);
  group = hxCameraPropertyU32(this, values, count, 6);
  // Kept only for scripts that spawn emitters from this Info; the component itself spawns none.
  flags = hxCameraPropertyU32(this, values, count, 7) != 0 ? hxAudioEmitterFlagEndCallback : 0;
  soundPriority = uint16_t(hxCameraPropertyU32(this, values, count, 8));
  soundlessLogged = 0;
  sound = loadComponentSound(manager, name, params, "AudioEmitterInfo");
}

void hxGameEntityComponentAudioEmitterInfo::release(hxGameEngineSystems*, hxHeap*) {
  // Checks the manager as well, because init leaves it null when no engine systems were given.
  if (manager && sound) manager->releaseSound(sound);
  sound = nullptr;
}

// ---- AudioEmitter

void hxGameEntityComponentAudioEmitter::init(hxGameEngineSystems* systems, hxHeap*, const uint64_t* values,
                                             const uint32_t* kinds, uint32_t count) {
  priority = PriorityLow;
  manager = systems ? systems->audioManager : nullptr;
  const char* name = stringProperty(values, kinds, count, 0);
  // This component's sound loops whatever its properties say; here properties 5-7 are group,
  // priority and playOnAdd, one place earlier than in the Info.
  const hxAudioSoundParams params = readParams(this, values, count, hxAudioSoundLoop);
  group = hxCameraPropertyU32(this, values, count, 5);
  // With no transient bit, neither the set's update nor purgeFinished destroys this emitter; its
  // life belongs to this component.
  flags = 0;
  soundPriority = uint16_t(hxCameraPropertyU32(this, values, count, 6));
  playOnAdd = hxCameraPropertyU32(this, values, count, 7);
  offset = hxMatrix4x4Identity();
  sound = loadComponentSound(manager, name, params, "AudioEmitter");
  if (!sound) return;
  emitter = manager->spawnEmitter(sound, group, flags, soundPriority);
  // The sound reference is dropped here because release checks only emitter; without this the
  // reference would be held with nothing to free it.
  if (!emitter) {
    hxLogStub("AudioEmitter: '%s' gives no emitter; the component stays inert\n", name);
    manager->releaseSound(sound);
    sound = nullptr;
  }
}

void hxGameEntityComponentAudioEmitter::release(hxGameEngineSystems*, hxHeap*) {
  // A non-null emitter implies init set both manager and sound, so no further checks are needed.
  if (!emitter) return;
  // The emitter's memory is freed later, once the audio thread has run its destroy command; the
  // pointer is not touched after this.
  manager->removeAndDestroyEmitter(emitter);
  manager->releaseSound(sound);
  emitter = nullptr;
  sound = nullptr;
}

void hxGameEntityComponentAudioEmitter::addToGameEntity(hxGameEntity* entity, hxHeap*) {
  // removeFromGameEntity tests the same pointer, so the transform is added and removed in pairs.
  if (emitter) entity->addTransform();
}

void hxGameEntityComponentAudioEmitter::removeFromGameEntity(hxGameEntity* entity, hxHeap*) {
  if (emitter) entity->removeTransform();
}

void hxGameEntityComponentAudioEmitter::setWorldTransform(const Matrix4x4& world) {
  if (emitter) copyMatrix(emitter->transform, world);
}

void hxGameEntityComponentAudioEmitter::addToWorld(hxGameWorld* world, const Matrix4x4& transform) {
  if (!emitter) return;
  // Entering the world again restores playOnAdd, so a play or pause from an earlier stay does not
  // carry over.
  emitter->enabled = playOnAdd;
  copyMatrix(emitter->transform, hxMatrix4x4Multiply(offset, transform));
  // An emitter outside any set is never visited by the manager's update, so it stays silent.
  if (world && world->audioEmitters) world->audioEmitters->add(emitter);
}

void hxGameEntityComponentAudioEmitter::removeFromWorld(hxGameWorld* world) {
  if (!emitter) return;
  // The set's update will no longer see this emitter, so a playing voice is stopped here, into the
  // manager's current batch.
  if (emitter->playing) {
    manager->queueStop(&emitter->voice, &manager->batch);
    emitter->playing = 0;
  }
  if (world && world->audioEmitters) world->audioEmitters->remove(emitter);
}

Matrix4x4 hxGameEntityComponentAudioEmitter::emitterWorldTransform() const {
  // Without an owner or its world transform, the offset alone serves as the world placement.
  const Matrix4x4* entity = owner ? owner->getWorldTransform() : nullptr;
  return entity ? hxMatrix4x4Multiply(offset, *entity) : offset;
}

void hxGameEntityComponentAudioEmitter::postUpdate(hxTimer*, hxGfxCamera*) {
  if (emitter) copyMatrix(emitter->transform, emitterWorldTransform());
}

uint32_t hxGameEntityComponentAudioEmitter::rayTest(hxGfxCamera*, const hxRay* ray, float* outDistance) {
  if (!emitter || !ray) return 0;
  const Matrix4x4 m = emitterWorldTransform();
  float distance = 0.0f;
  // The centre is row 3 of the transform, the same position the manager's update reads; on a miss,
  // outDistance is left untouched.
  if (!ray->intersectSphere({{m.m[12], m.m[13], m.m[14]}, kQueryRadius}, &distance)) return 0;
  if (outDistance) *outDistance = distance;
  return 1;
}

uint32_t hxGameEntityComponentAudioEmitter::frustumTest(const hxFrustum* frustum) {
  if (!emitter || !frustum) return 0;
  const Matrix4x4 m = emitterWorldTransform();
  return frustum->intersectsSphere({{m.m[12], m.m[13], m.m[14]}, kQueryRadius});
}

uint32_t hxGameEntityComponentAudioEmitter::getBoundingSphere(float* outSphere) {
  if (!emitter) return 0;
  // Unlike the ray and frustum tests, this sphere is in entity space: it ignores the entity's
  // world transform.
  outSphere[0] = offset.m[12];
  outSphere[1] = offset.m[13];
  outSphere[2] = offset.m[14];
  outSphere[3] = kQueryRadius;
  return 1;
}

void hxGameEntityComponentAudioEmitter::reset() {
  if (emitter) emitter->enabled = playOnAdd;
}

void hxGameEntityComponentAudioEmitter::play() {
  if (emitter) emitter->enabled = 1;
}

void hxGameEntityComponentAudioEmitter::pause() {
  if (emitter) emitter->enabled = 0;
}

void hxAudioSequencePlay(hxGameEntityComponent* component, bool play) {
  // Callers must pass an AudioEmitter component, because the cast is unchecked.
  auto* audio = static_cast<hxGameEntityComponentAudioEmitter*>(component);
  if (play) audio->play();
  else audio->pause();
}
