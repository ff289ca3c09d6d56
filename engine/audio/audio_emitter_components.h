// The two audio component types. AudioEmitterInfo (TypeAudioEmitterInfo) keeps one cached sound
// with the submix group, emitter flags and priority that scripts spawn emitters of it with; it
// has no emitter of its own. AudioEmitter (TypeAudioEmitter) owns one looping emitter placed at
// an offset from its entity, in the world's emitter set while the entity is in the world; scripts
// and sequences play and pause it. A sound that cannot be loaded (or an emitter that cannot be
// spawned) leaves the component inert: every operation then does nothing. Both live on the
// entity manager's heap; used by the world's thread.
#pragma once
#include "engine/framework/component.h"

struct hxAudioManager;
struct hxAudioSound;
struct hxAudioEmitter;

struct hxGameEntityComponentAudioEmitterInfo : hxGameEntityComponent {
  hxAudioManager* manager = nullptr;
  hxAudioSound* sound = nullptr;  // one cache reference, or null
  uint32_t group = 0;
  uint32_t flags = 0;  // 0x10000 when the end notification is asked for
  uint16_t soundPriority = 0;
  uint32_t soundlessLogged = 0;  // 1 once a script's use of it without a sound was logged

  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
};

struct hxGameEntityComponentAudioEmitter : hxGameEntityComponent {
  hxAudioManager* manager = nullptr;
  hxAudioSound* sound = nullptr;  // one cache reference, or null
  uint32_t group = 0;
  uint32_t flags = 0;  // always 0
  uint16_t soundPriority = 0;
  Matrix4x4 offset = {};  // the emitter's transform in the entity's space
  hxAudioEmitter* emitter = nullptr;  // null: inert
  uint32_t playOnAdd = 0;

  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  void addToGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  void removeFromGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  // Copies the matrix as it is: the offset is applied by the next postUpdate.
  void setWorldTransform(const Matrix4x4& world) override;
  void addToWorld(hxGameWorld* world, const Matrix4x4& transform) override;
  void removeFromWorld(hxGameWorld* world) override;
  void postUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  // A sphere of radius 0.1 at the emitter's world position.
  uint32_t rayTest(hxGfxCamera* camera, const hxRay* ray, float* outDistance) override;
  uint32_t frustumTest(const hxFrustum* frustum) override;
  // Centred on the offset's translation, in entity space.
  uint32_t getBoundingSphere(float* outSphere) override;
  void reset() override;

  // The emitter's enabled flag set (play) or cleared (pause).
  void play();
  void pause();
  // Offset x the entity's world transform (the offset alone without one).
  Matrix4x4 emitterWorldTransform() const;
};

// The sequence target of an AudioEmitter component: play or pause.
void hxAudioSequencePlay(hxGameEntityComponent* component, bool play);
