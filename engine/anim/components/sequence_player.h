// hxSequencePlayer: the sequences of one world's levels, by name. It keeps three parallel lists
// (the level matrix each sequence was placed with, the sequence, a heap copy of its name),
// starts, pauses, resumes, stops and resets sequences by name and steps every playing one. Names
// compare whole and case-sensitive; with two equal names the first in list order answers. One
// per world, made on the world's heap by the world operation table below; used by the thread
// that updates the world. Sequences belong to their levels: the player never frees one except
// through the level resource cache in clear.
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"
#include "engine/core/math.h"
#include "engine/framework/world_systems.h"

struct hxGameWorld;
struct hxLevelResourceCache;

struct hxSequencePlayer {
  hxInlineArray<Matrix4x4, 1> levelMatrices;
  hxInlineArray<hxSequence*, 1> sequences;
  hxInlineArray<char*, 1> names;
  hxHeap* heap = nullptr;  // the name copies and the lists
  hxSequenceCallback endCallback = nullptr;  // a sequence stopped by itself
  void* endUser = nullptr;
  hxSequenceCallback startCallback = nullptr;  // an auto-play sequence started as it was added
  void* startUser = nullptr;

  explicit hxSequencePlayer(hxHeap* playerHeap);

  // Appends the sequence under a copy of name; an auto-play one starts at time with the inverse
  // of matrix and the start callback runs. A name that cannot be copied leaves it out (logged).
  void addSequence(const char* name, hxSequence* sequence, const Matrix4x4& matrix, hxGameWorld* world, float time);
  int64_t findSequence(const char* name) const;  // -1 when none
  // (Re)starts the named sequence at time; null for an unknown name.
  hxSequence* playSequence(const char* name, hxGameWorld* world, float time);
  void pauseSequence(const char* name);
  // Only a paused sequence resumes, continuing from the local time it was paused at.
  void resumeSequence(const char* name, float now);
  // Stops and rewinds; no callback runs.
  void stopSequence(const char* name);
  bool isPlayingSequence(const char* name) const;
  // Stops and rewinds every sequence that does not play by itself.
  void resetSequences();
  // One step of every playing sequence; the end callback for each that stopped.
  void update(hxGameWorld* world, float time);
  // Releases every sequence through cache and empties the lists.
  void clear(hxLevelResourceCache* cache);
  // Takes sequence out (its name freed; the last entry of each list fills its place).
  void removeSequence(hxSequence* sequence);
};

// The rewind of stopSequence.
void hxSequenceRewind(hxSequence* sequence);

// The world operations of the sequence player, registered by the animation components' module.
extern const hxWorldSequencesOps hxSequencePlayerWorldOps;
