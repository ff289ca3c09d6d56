// hxAnimClip: one recorded animation read from a clip file: per key a joint transform, its
// fetch and key times and its track, the notify table, and the track (joint) names. Keys come
// in the order a forward playback needs them (the writer's rule: the first 2T keys are each
// track's first pair, later keys sorted by fetch time, a key's fetch time being the key time of
// the previous key of its track; K = T is a static pose). The reader does not check that order:
// a clip that breaks it plays wrongly but never reads out of bounds. Immutable once read, shared
// through the clip cache. The record, its one block of key and notify arrays and its names live
// in an arena of their own on the cache's heap.
#pragma once
#include <cstdint>

#include "engine/core/arena.h"
#include "engine/core/math.h"

struct hxByteReader;
struct hxHeap;

struct hxAnimKeyTime {
  float fetchTime;  // when playback needs the key
  float keyTime;
};

struct hxAnimNotify {
  float time;
  uint32_t id;  // four-character code
};

struct hxAnimClip {
  static constexpr uint32_t kMaxCount = 65535;  // the player's cursors and track indices are u16

  hxDualQuat* keys;
  hxAnimKeyTime* keyTimes;
  uint16_t* trackIndices;
  hxAnimNotify* notifies;  // 2 bytes of pad after the track indices when K is odd
  char** trackNames;
  uint32_t trackCount;
  uint32_t keyCount;
  uint32_t notifyCount;
  float length;   // seconds
  uint32_t hash;  // FNV-1a of the file name: the cache key
  hxArena arena;  // holds the record itself, its arrays and its names

  // The clip a clip file's bytes describe, in a new arena on heap, hash 0; null (one log line
  // naming path) when the file is malformed or the heap is exhausted.
  static hxAnimClip* parse(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path);
  // Fills clip from a clip file through reader; false with the reader failed on a bad file.
  static bool read(hxByteReader& reader, hxArena& arena, hxAnimClip* clip);
  // Gives the clip's arena back; the record goes with it.
  static void destroy(hxAnimClip* clip);
};
