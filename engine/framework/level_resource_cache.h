// hxLevelResourceCache: the keyframe sequences of levels. Each sequence file is parsed once
// into a definition, shared by reference count and keyed by the FNV-1a hash of its path; every
// request gets a fresh instance over it, which the world hands to its sequence player. The
// player plays them; this cache checks that the file holds what its counts promise and that
// every index in it stays inside what it addresses. One per engine; definitions and instances come from its heap;
// used by the thread that loads levels.
#pragma once
#include <cstdint>

#include "engine/core/arena.h"
#include "engine/core/asset_cache.h"

struct hxFileSystem;
struct hxGfxCamera;
struct hxGameEntity;
struct hxGameWorld;

// The most curve channels an instance may ask for: the count sizes an allocation and no array
// of the file, so it is bounded here.
constexpr uint32_t hxSequenceMaxCurveValues = 1u << 16;

// Kinds of a key record: the kind of the segment that ends at the key.
enum hxSequenceKeyKind : uint32_t {
  KeyStep = 0,
  KeyLinear = 1,
  KeyCurve = 2,
};

struct hxSequenceKey {
  uint32_t channel;
  float time;            // key time, seconds
  uint32_t valueOffset;  // into the value pool: 1 float, or 5 for a curve (y3, y1, y2, t1, t2)
  uint32_t kind;         // hxSequenceKeyKind
};

// What a channel drives: the nine components of a transform track, then the others.
enum hxSequenceChannelTarget : uint32_t {
  ChannelScaleX = 0,
  ChannelScaleY = 1,
  ChannelScaleZ = 2,
  ChannelRotationX = 3,  // radians
  ChannelRotationY = 4,
  ChannelRotationZ = 5,
  ChannelTranslationX = 6,
  ChannelTranslationY = 7,
  ChannelTranslationZ = 8,
  ChannelCameraFov = 9,
  ChannelCameraNear = 10,
  ChannelCameraFar = 11,
  ChannelLightColorR = 12,
  ChannelLightColorG = 13,
  ChannelLightColorB = 14,
  ChannelSequenceSpeed = 0x10000,
  ChannelSequenceColorR = 0x10001,
  ChannelSequenceColorG = 0x10002,
  ChannelSequenceColorB = 0x10003,
  ChannelSequenceColorA = 0x10004,
};

// Immutable, shared by every instance made from one file. The reader has checked every index,
// offset and count against the arrays they address, the key stream against the instance's
// segment buffer and the event data against the events that consume it.
struct hxSequenceDefinition {
  uint32_t hash;     // FNV-1a of the file name
  uint32_t version;  // 1 or 2
  uint32_t blobSize;
  const char* blob;  // the names; one NUL beyond the file's bytes ends every name in it
  uint32_t flags;    // hxSequenceFlag (world_systems.h)
  float length;      // seconds
  uint32_t channelCount;
  uint32_t keyCount;
  uint32_t curveChannelCount;  // the most channels on a curve segment at one time
  uint32_t trackCount;         // transform tracks
  uint32_t transformChannelCount;  // the first this many channels drive tracks
  float blendIn, blendOut;     // camera blends, seconds; 0 in version 1
  uint32_t initialRegionEnds[3];  // step, linear and curve region ends after the first fill
  uint32_t* channelTargets;       // per channel: hxSequenceChannelTarget
  float* keyFetchTimes;           // per key record: when it is loaded; non-decreasing
  uint32_t valuePoolCount;
  float* valuePool;
  hxSequenceKey* keys;            // records 2i and 2i+1 give channel i's first segment
  const char** channelNames;      // per channel, into the blob; "" for none
  uint32_t* channelTags;          // per channel: tag of a camera or light component
  uint32_t* trackNameIndices;     // per track: the channel whose name names its entity
  uint32_t* transformChannelTracks;  // per transform channel: the track it writes
  uint32_t eventCount;
  float* eventTimes;
  uint32_t* eventKinds;
  uint32_t eventDataCount;
  // eventDataCount words: a number in the low half, or a pointer to a name of the blob.
  uint64_t* eventData;
  hxArena arena;  // holds this record too
};

// One running copy of a sequence, made for one level instance. Its arrays share one heap block
// with it. The player (engine/anim/components) gives it life.
struct hxSequence {
  const hxSequenceDefinition* definition;
  float* segments;            // the active segment buffer, grouped into step, linear, curve regions
  uint32_t segmentCount;      // floats of segments: hxSequenceValueCount
  float* channelValues;       // per channel: the last evaluation
  uint32_t* channelPositions; // per channel: where its record lies in segments
  hxGfxCamera* camera;        // set by camera events; what a camera track shows
  float* trackValues;         // 9 per track: scale xyz, rotation xyz (radians), translation xyz
  float colour[4];
  uint32_t regionEnds[3];     // step, linear, curve
  uint32_t keyCursor;         // next key record; 0 when the buffer is not filled
  uint32_t eventCursor;
  uint32_t eventDataCursor;
  float startTime;            // world time of local time 0
  float speed;                // driven by ChannelSequenceSpeed
  float localTime;            // unwrapped, at the last update
  uint32_t flags;             // hxSequenceState
  // Per track: its dynamic entity as last looked up by name in trackWorld, good while that
  // world's dynamicEdits equals trackEdits. Null trackWorld: nothing looked up yet.
  hxGameEntity** trackEntities;
  const hxGameWorld* trackWorld;
  uint32_t trackEdits;
};

enum hxSequenceState : uint32_t {
  SequencePlaying = 0x1,
  SequencePaused = 0x2,
};

// Data words an event of kind consumes at cursor; more than the remaining words when they run
// out (an adding show-entity event needs its second word to tell).
uint32_t hxSequenceEventWords(const hxSequenceDefinition* definition, uint32_t kind, uint32_t cursor);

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
// A new idle instance over definition in one block of heap (free it with hxFree); null when the
// heap is exhausted. The cache's get makes its instances so.
hxSequence* hxCreateSequenceInstance(hxHeap* heap, const hxSequenceDefinition* definition);
// Floats of an instance's segment buffer for C channels of which at most V are on curves:
// 5 C + 4 V, padded by (9 - (5 (C - V) mod 9)) mod 9 in unsigned 32-bit arithmetic.
uint64_t hxSequenceValueCount(uint32_t channelCount, uint32_t curveChannelCount);
