// hxLevelResourceCache: the keyframe sequences of levels. Each sequence file is parsed once
// into a definition, shared by reference count and keyed by the FNV-1a hash of its path; every
// request gets a fresh instance over it, which the world hands to its sequence player. The
// player gives the header words and arrays their meaning; this cache only checks that the file
// holds what its counts promise. One per engine; definitions and instances come from its heap;
// used by the thread that loads levels.
#pragma once
#include <cstdint>

#include "engine/core/arena.h"
#include "engine/core/asset_cache.h"

struct hxFileSystem;

// Flags of a definition besides those the world reads (hxSequenceDefinitionFlag, world_systems.h).
enum hxSequenceFlag : uint32_t {
  SequenceLoops = 0x1,
  SequenceAutoPlay = 0x2,  // plays as soon as its level is added to a world
};

// The most curve values an instance may ask for: the count sizes an allocation and no array of
// the file, so it is bounded here.
constexpr uint32_t hxSequenceMaxCurveValues = 1u << 16;

struct hxSequenceKey {
  uint32_t track;  // a track or an index
  float value;
  uint32_t words[2];
};

struct hxSequenceDefinition {
  uint32_t hash;     // FNV-1a of the file name
  uint32_t version;  // 1 or 2
  uint32_t blobSize;
  const char* blob;  // the names; one NUL beyond the file's bytes ends every name in it
  uint32_t flags;    // hxSequenceFlag and hxSequenceDefinitionFlag
  float length;      // seconds
  uint32_t trackCount;       // A
  uint32_t keyCount;         // K
  uint32_t curveValueCount;  // V
  uint32_t recordCount;      // E: length of records, and of each instance's record array
  uint32_t extraCount;       // F: length of extras
  uint32_t versionWords[2];  // 0 in version 1
  uint32_t initialCursor[3];
  uint32_t* trackWords;       // A
  float* keyTimes;            // K
  uint32_t keyValueCount;     // J
  uint32_t* keyValues;        // J
  hxSequenceKey* keys;        // K
  const char** trackNames;    // A, into the blob: the entity or joint each track drives
  uint32_t* trackExtraWords;  // A
  uint32_t* records;          // E
  uint32_t* extras;           // F
  uint32_t eventCount;        // L
  float* eventTimes;
  uint32_t* eventKinds;
  uint32_t eventDataCount;    // P
  // P entries of 8 bytes: the file's bytes, or a pointer to a name of the blob.
  uint64_t* eventData;
  hxArena arena;  // holds this record too
};

// One playing copy of a sequence. Its arrays share one heap block with it.
struct hxSequence {
  const hxSequenceDefinition* definition;
  float* values;          // 5 A + 4 V rounded up to a multiple of 9
  uint32_t valueCount;
  uint32_t* bindings;     // A: what each track is bound to
  uint32_t* bindingKinds; // A
  uint32_t (*records)[9]; // E records of nine words
  uint32_t cursors[3];
  float startTime;
  float speed;
  uint32_t flags;  // bit 0: playing
};

struct hxLevelResourceCache {
  hxAssetCache<1, hxSequenceDefinition> definitions;
  hxFileSystem* fileSystem = nullptr;
  hxHeap* heap = nullptr;

  hxLevelResourceCache();
  hxLevelResourceCache(const hxLevelResourceCache&) = delete;
  hxLevelResourceCache& operator=(const hxLevelResourceCache&) = delete;

  void init(hxFileSystem* files, hxHeap* cacheHeap);
  // A new instance over the definition of path, which gains a use (read on first use). Null
  // (logged, nothing kept) when the file is missing or malformed, or the heap is exhausted.
  hxSequence* get(const char* path);
  // Reads and parses the file at path; null (logged) when it cannot. Not cached.
  hxSequenceDefinition* readSequenceFile(const char* path);
  // Frees the instance and drops its definition's use; the last use frees the definition.
  void release(hxSequence* instance);
};

// Parses a sequence file image; null (logged with path and the field at fault) when it is
// malformed, leaving nothing allocated.
hxSequenceDefinition* hxReadSequenceDefinition(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path);
void hxFreeSequenceDefinition(hxSequenceDefinition* definition);
// Values of an instance's curve buffer: 5 A + 4 V, padded by (9 - (5 (A - V) mod 9)) mod 9 in
// unsigned 32-bit arithmetic.
uint64_t hxSequenceValueCount(uint32_t trackCount, uint32_t curveValueCount);
