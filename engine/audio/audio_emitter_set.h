// hxAudioEmitterSet: the emitters one owner updates together, once a frame, through
// hxAudioManager::update; every game world holds one, and the game's screens put their one-shot
// sounds into the set they are given. The set does not own its emitters' lives except for the
// transient ones (flags within 0x30000), which the update and purgeFinished destroy. The set and
// its array live on the audio heap; game side only, one thread at a time.
#pragma once
#include "engine/core/inline_array.h"

#include <cstdint>

struct hxAudioEmitter;
struct hxAudioManager;
struct hxGameWorld;
struct hxHeap;

// What the update hears from: rows of the matrix as in an emitter's transform; row 1 is up,
// row 2 backward (front is row 2 negated), row 3 the position, row 0 unused.
struct hxAudioListener {
  float matrix[4][4];
  float velocity[3];
};

// Set indices are 16 bits of an update's sort key.
constexpr uint64_t hxAudioEmitterSetMaxVoiced = 65536;

struct hxAudioEmitterSet {
  hxInlineArray<hxAudioEmitter*, 1> emitters;
  hxAudioManager* manager = nullptr;
  hxHeap* heap = nullptr;  // the audio heap
  float listenerPosition[3] = {0.0f, 0.0f, 0.0f};  // written by every update of this set

  // An empty set on the manager's audio heap; null (logged) when the heap is exhausted.
  static hxAudioEmitterSet* create(hxAudioManager* manager);
  // purgeFinished, then destroys every emitter still in the set (logged), empties and frees it.
  static void destroy(hxAudioEmitterSet* set);
  // Appends; false (logged) when the array cannot grow.
  bool add(hxAudioEmitter* emitter);
  // Takes the emitter out, the last entry into its place (the capacity halves below half);
  // false when it is not in the set.
  bool remove(hxAudioEmitter* emitter);
  // Destroys every transient emitter, ended or not, and takes them out of the set.
  static void purgeFinished(hxAudioEmitterSet* set);
};

// The world's set operations the audio module registers.
hxAudioEmitterSet* hxAudioCreateWorldEmitters(hxGameWorld* world);
void hxAudioDestroyWorldEmitters(hxGameWorld* world, hxAudioEmitterSet* set);
