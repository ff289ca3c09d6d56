/*
 * Loads sequence definitions from their file images into arenas, checks their counts, indices and
 * offsets so the player can follow them without further checks, and builds playable instances.
 * parseSequence reads the fields in file order and turns blob offsets into pointers. checkSequence
 * and checkEventNames then enforce the invariants, and hxReadSequenceDefinition hands the whole
 * parse to hxParseIntoArena. hxLevelResourceCache shares each definition by path hash through its
 * definitions cache and gives every get its own instance in one heap block; release frees that
 * block before dropping the definition's reference.
 */
#include "engine/framework/level_resource_cache.h"

#include <cmath>
#include <cstring>

#include "engine/core/asset_file.h"
#include "engine/core/byte_reader.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"

namespace {

// Reads count 32-bit words into the arena. Returns null both for a zero count and for a failed
// reader or arena, so callers can tell that the arena ran out only by a non-zero count, which is
// what parseSequence's completeness check does.
template <typename T>
T* readArray(hxByteReader& r, hxArena& arena, uint32_t count, const char* what) {
  static_assert(sizeof(T) == 4, "arrays of 32-bit words");
  if (!r.fits(count, 4, what) || count == 0) return nullptr;
  T* out = arena.allocateArray<T>(count);
  if (out) {
    r.copy(out, uint64_t(count) * 4, what);
  } else {
    r.take(count, 4, what);  // keep the cursor right; the caller sees the array missing
  }
  return out;
}

// A blob offset: a name of the blob, or null when the offset lies outside it.
const char* blobName(const hxSequenceDefinition* d, uint32_t offset) {
  // An offset equal to blobSize is rejected, so every name starts inside the copied bytes.
  return offset < d->blobSize ? d->blob + offset : nullptr;
}

// Rounds a float count up to a multiple of 9: round9(15) is 18, round9(18) stays 18, and round9(0)
// is 0.
constexpr uint64_t round9(uint64_t floats) { return (floats + 8) / 9 * 9; }

bool allFinite(const float* values, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

// Words an event reads as names hold a name of the blob or 0 (no name).
bool checkEventNames(hxByteReader& r, const hxSequenceDefinition* d) {
  // Gives, per event kind, how many leading words are names. This is never more than
  // hxSequenceEventWords gives that kind, and checkSequence has already bounded the total, so
  // cursor + w stays inside eventData.
  static constexpr uint32_t kNames[8] = {1, 1, 1, 1, 1, 2, 3, 2};
  const uintptr_t first = reinterpret_cast<uintptr_t>(d->blob), last = first + d->blobSize;
  uint32_t cursor = 0;
  for (uint32_t e = 0; e < d->eventCount; ++e) {
    const uint32_t kind = d->eventKinds[e];
    if (kind < 8)
      for (uint32_t w = 0; w < kNames[kind]; ++w) {
        const uint64_t word = d->eventData[cursor + w];
        // parseSequence stored names as addresses inside the blob copy, so the words are compared
        // against that copy's address range.
        if (word != 0 && (word < first || word >= last)) return r.fail("event name word");
      }
    cursor += hxSequenceEventWords(d, kind, cursor);
  }
  return true;
}

// The checks that make every index of the file safe to follow: the player trusts them.
bool checkSequence(hxByteReader& r, hxArena& arena, const hxSequenceDefinition* d) {
  const uint32_t c = d->channelCount, k = d->keyCount;
  if (!std::isfinite(d->length) || !std::isfinite(d->blendIn) || !std::isfinite(d->blendOut)) return r.fail("times");
  // Needs at least two key records per channel: 3 channels with 5 keys give 5 / 2 = 2 < 3 and
  // fail.
  if (k / 2 < c) return r.fail("key record count");
  if (d->transformChannelCount > c) return r.fail("transform channel count");
  if (!allFinite(d->keyFetchTimes, k) || !allFinite(d->valuePool, d->valuePoolCount) ||
      !allFinite(d->eventTimes, d->eventCount))
    return r.fail("non-finite time or value");
  for (uint32_t i = 0; i < k; ++i) {
    const hxSequenceKey& key = d->keys[i];
    if (key.channel >= c || key.kind > KeyCurve) return r.fail("key channel or kind");
    // Records 2i and 2i + 1 belong to channel i, so keys[2 * i + 1] below is channel i's first
    // segment.
    if (i < 2 * c && key.channel != i / 2) return r.fail("first segment records");
    if (!std::isfinite(key.time)) return r.fail("non-finite time or value");
    // A curve key reads 5 pool values and any other kind reads 1. The sum is taken in 64 bits so a
    // huge offset cannot wrap.
    if (uint64_t(key.valueOffset) + (key.kind == KeyCurve ? 5 : 1) > d->valuePoolCount) return r.fail("key value offset");
  }
  for (uint32_t j = 0; j < d->transformChannelCount; ++j)
    if (d->channelTargets[j] > ChannelTranslationZ || d->transformChannelTracks[j] >= d->trackCount)
      return r.fail("transform channel");
  for (uint32_t t = 0; t < d->trackCount; ++t)
    if (d->trackNameIndices[t] >= c) return r.fail("track name index");

  // First segments come step, linear, curve; the initial region ends are the ones their fill makes.
  uint32_t firstOfKind[3] = {};
  uint32_t previous = KeyStep;
  for (uint32_t i = 0; i < c; ++i) {
    const uint32_t kind = d->keys[2 * i + 1].kind;
    if (kind < previous) return r.fail("first segment order");
    previous = kind;
    // kind was checked above to be at most KeyCurve, so this index stays inside firstOfKind.
    ++firstOfKind[kind];
  }
  const uint64_t stepEnd = 5ull * firstOfKind[KeyStep];
  const uint64_t linearEnd = stepEnd + 5ull * firstOfKind[KeyLinear];
  // Example: 2 step, 1 linear and 1 curve channel give stepEnd 10, linearEnd 15 and curveEnd
  // round9(15) + 9 = 27. With no curve channel, ends[2] may be 15 or 18.
  const uint64_t curveEnd = round9(linearEnd) + 9ull * firstOfKind[KeyCurve];
  const uint32_t* ends = d->initialRegionEnds;
  const bool curveEndFits = ends[2] == curveEnd || (firstOfKind[KeyCurve] == 0 && ends[2] == linearEnd);
  if (ends[0] != stepEnd || ends[1] != linearEnd || !curveEndFits) return r.fail("initial region ends");
  // hxSequenceValueCount is the size of the segment buffer an instance gets, so the initial
  // regions must fit in it.
  if (ends[2] > hxSequenceValueCount(c, d->curveChannelCount)) return r.fail("initial region ends");

  // One pass over the key stream: never more channels on curves than the buffer has room for.
  if (c) {
    // Holds each channel's current kind and stays in the definition's arena. A failed allocation
    // returns false without a reader message.
    uint8_t* kinds = static_cast<uint8_t*>(arena.allocate(c));
    if (!kinds) return false;
    uint32_t curves = firstOfKind[KeyCurve];
    for (uint32_t i = 0; i < c; ++i) kinds[i] = uint8_t(d->keys[2 * i + 1].kind);
    // The count is checked after every key, so going over the limit at any point of the stream
    // fails even if later keys would lower it again.
    for (uint32_t i = 2 * c; i < k && curves <= d->curveChannelCount; ++i) {
      const hxSequenceKey& key = d->keys[i];
      // A key that moves its channel onto a curve adds one and a key that moves it off subtracts
      // one; curve to curve changes nothing.
      curves += (key.kind == KeyCurve) - (kinds[key.channel] == KeyCurve);
      kinds[key.channel] = uint8_t(key.kind);
    }
    if (curves > d->curveChannelCount) return r.fail("curve channel count");
  }

  // The events of one pass consume at most the data there is.
  uint64_t cursor = 0;
  for (uint32_t e = 0; e < d->eventCount; ++e) {
    // Stops summing once past the end. hxSequenceEventWords reads eventData only when both of its
    // words exist.
    if (cursor > d->eventDataCount) break;
    cursor += hxSequenceEventWords(d, d->eventKinds[e], uint32_t(cursor));
  }
  if (cursor > d->eventDataCount) return r.fail("event data count");
  return true;
}

bool parseSequence(hxByteReader& r, hxArena& arena, hxSequenceDefinition* d) {
  r.u32("header");
  d->version = r.u32("version");
  // The version is judged only after a successful read, so a truncated header reports the read
  // rather than the version.
  if (r.ok() && (d->version < 1 || d->version > 2)) return r.fail("version");
  d->blobSize = r.u32("blob size");
  const uint8_t* blob = r.take(d->blobSize, 1, "blob");
  if (!blob) return false;
  // Names point into this arena copy rather than into the file image, so they stay valid as long
  // as the arena does.
  char* copy = static_cast<char*>(arena.allocate(uint64_t(d->blobSize) + 1));
  if (!copy) return false;
  std::memcpy(copy, blob, d->blobSize);
  d->blob = copy;
  d->flags = r.u32("flags");
  d->length = r.f32("length");
  d->channelCount = r.u32("channel count");
  d->keyCount = r.u32("key count");
  d->curveChannelCount = r.u32("curve channel count");
  d->trackCount = r.u32("track count");
  d->transformChannelCount = r.u32("transform channel count");
  // Bounding this count is what keeps hxCreateSequenceInstance's size sums from overflowing.
  if (r.ok() && d->curveChannelCount > hxSequenceMaxCurveValues) return r.fail("curve channel count");
  if (d->version >= 2) {
    d->blendIn = r.f32("blend-in");
    d->blendOut = r.f32("blend-out");
  }
  for (uint32_t& word : d->initialRegionEnds) word = r.u32("initial region ends");
  if (!r.ok()) return false;

  const uint32_t c = d->channelCount, k = d->keyCount;
  d->channelTargets = readArray<uint32_t>(r, arena, c, "channel targets");
  d->keyFetchTimes = readArray<float>(r, arena, k, "key fetch times");
  d->valuePoolCount = r.u32("value pool count");
  d->valuePool = readArray<float>(r, arena, d->valuePoolCount, "value pool");
  if (!r.fits(k, sizeof(hxSequenceKey), "keys")) return false;
  if (k && !(d->keys = arena.allocateArray<hxSequenceKey>(k))) return false;
  for (uint32_t i = 0; i < k; ++i) {
    d->keys[i].channel = r.u32("keys");
    d->keys[i].time = r.f32("keys");
    d->keys[i].valueOffset = r.u32("keys");
    d->keys[i].kind = r.u32("keys");
  }
  if (!r.fits(c, 4, "channel names")) return false;
  if (c && !(d->channelNames = arena.allocateArray<const char*>(c))) return false;
  for (uint32_t i = 0; i < c && r.ok(); ++i)
    if (!(d->channelNames[i] = blobName(d, r.u32("channel names")))) return r.fail("channel name offset");
  d->channelTags = readArray<uint32_t>(r, arena, c, "channel tags");
  d->trackNameIndices = readArray<uint32_t>(r, arena, d->trackCount, "track name indices");
  d->transformChannelTracks = readArray<uint32_t>(r, arena, d->transformChannelCount, "transform channel tracks");

  d->eventCount = r.u32("event count");
  d->eventTimes = readArray<float>(r, arena, d->eventCount, "event times");
  d->eventKinds = readArray<uint32_t>(r, arena, d->eventCount, "event kinds");
  d->eventDataCount = r.u32("event data count");
  // Each event data entry takes 12 bytes: an 8-byte word in the first section, copied straight in,
  // and a 4-byte offset in the second.
  if (!r.fits(d->eventDataCount, 12, "event data")) return false;
  if (d->eventDataCount && !(d->eventData = arena.allocateArray<uint64_t>(d->eventDataCount))) return false;
  r.copy(d->eventData, uint64_t(d->eventDataCount) * 8, "event data");
  for (uint32_t i = 0; i < d->eventDataCount && r.ok(); ++i) {
    const uint32_t offset = r.u32("event data offsets");
    // 0xFFFFFFFF keeps the copied word; any other offset replaces it with the address of a blob
    // name.
    if (offset == 0xFFFFFFFFu) continue;
    const char* name = blobName(d, offset);
    if (!name) return r.fail("event data offset");
    d->eventData[i] = reinterpret_cast<uintptr_t>(name);
  }
  // A missing array with a non-zero count is an exhausted arena (logged by it).
  const bool complete = (d->channelTargets || !c) && (d->keyFetchTimes || !k) &&
                        (d->valuePool || !d->valuePoolCount) && (d->channelTags || !c) &&
                        (d->trackNameIndices || !d->trackCount) &&
                        (d->transformChannelTracks || !d->transformChannelCount) &&
                        (d->eventTimes || !d->eventCount) && (d->eventKinds || !d->eventCount);
  if (!r.ok() || !complete) return false;
  // checkSequence must run first, because it bounds the event data that checkEventNames walks.
  return checkSequence(r, arena, d) && checkEventNames(r, d);
}

// Loader callback of the definitions cache. The hash is stored so that release can find the cache
// entry again from an instance.
hxSequenceDefinition* loadDefinition(const char* path, uint32_t hash, void* context) {
  auto* cache = static_cast<hxLevelResourceCache*>(context);
  hxSequenceDefinition* d = hxLoadAssetFile(cache->fileSystem, cache->heap, path, "sequence", hxReadSequenceDefinition);
  if (d) d->hash = hash;
  return d;
}

void destroyDefinition(hxSequenceDefinition* definition, void*) { hxFreeSequenceDefinition(definition); }

constexpr uint64_t roundUp16(uint64_t bytes) { return (bytes + 15) & ~uint64_t(15); }

}  // namespace

hxSequenceDefinition* hxReadSequenceDefinition(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path) {
  return hxParseIntoArena<hxSequenceDefinition, parseSequence>(heap, bytes, size, path, "sequence", 256);
}

void hxFreeSequenceDefinition(hxSequenceDefinition* definition) {
  if (!definition) return;
  // The arena is copied out before release, since the definition record may lie in the memory that
  // release frees.
  hxArena arena = definition->arena;
  arena.release();
}

uint64_t hxSequenceValueCount(uint32_t channelCount, uint32_t curveChannelCount) {
  // Non-curve channels take 5 floats and curve channels 9, with the non-curve part padded to a
  // multiple of 9. For example, 4 channels with 1 on a curve give 15, plus 3 padding, plus 9, for
  // 27.
  const uint32_t padding = (9u - (5u * (channelCount - curveChannelCount)) % 9u) % 9u;
  return 5 * uint64_t(channelCount) + 4 * uint64_t(curveChannelCount) + padding;
}

uint32_t hxSequenceEventWords(const hxSequenceDefinition* d, uint32_t kind, uint32_t cursor) {
  static constexpr uint32_t kWords[8] = {2, 2, 5, 3, 3, 2, 3, 2};
  // Unknown kinds take no data, so such an event does not move the cursor.
  if (kind >= 8) return 0;
  if (kind != 0) return kWords[kind];
  // A show-entity event that adds carries the transform too; without its flag word it asks
  // for more than there is.
  if (uint64_t(cursor) + 2 > d->eventDataCount) return 2;
  return uint32_t(d->eventData[cursor + 1]) != 0 ? 11 : 2;
}

// The cache calls loadDefinition and destroyDefinition with this cache as context, so init must
// set fileSystem and heap before the first get.
hxLevelResourceCache::hxLevelResourceCache() : definitions(nullptr, &loadDefinition, &destroyDefinition, this) {}

void hxLevelResourceCache::init(hxFileSystem* files, hxHeap* cacheHeap) {
  fileSystem = files;
  heap = cacheHeap;
  definitions.map.setHeap(cacheHeap);
}

hxSequenceDefinition* hxLevelResourceCache::readSequenceFile(const char* path) {
  // Loads the same way the cache does but outside its map, so no cache entry counts the result.
  return loadDefinition(path, hxHashFnv1a(path), this);
}

hxSequence* hxCreateSequenceInstance(hxHeap* heap, const hxSequenceDefinition* d) {
  // Every count here is bounded by the file or by hxSequenceMaxCurveValues: no sum overflows.
  const uint64_t segments = hxSequenceValueCount(d->channelCount, d->curveChannelCount);
  // Five regions, each rounded up to 16 bytes: segments, channel values, channel positions, 9
  // floats per track and one entity pointer per track. Four channels with one curve give 27
  // segment floats, which is 108 bytes rounded to 112.
  const uint64_t sizes[5] = {roundUp16(segments * 4), roundUp16(uint64_t(d->channelCount) * 4),
                             roundUp16(uint64_t(d->channelCount) * 4), roundUp16(uint64_t(d->trackCount) * 36),
                             roundUp16(uint64_t(d->trackCount) * sizeof(hxGameEntity*))};
  const uint64_t header = roundUp16(sizeof(hxSequence));
  const uint64_t total = header + sizes[0] + sizes[1] + sizes[2] + sizes[3] + sizes[4];
  auto* block = static_cast<uint8_t*>(hxAlloc(heap, total));
  if (!block) return nullptr;
  std::memset(block, 0, total);
  auto* s = reinterpret_cast<hxSequence*>(block);
  uint8_t* next = block + header;
  s->definition = d;
  s->segments = reinterpret_cast<float*>(next);
  s->segmentCount = static_cast<uint32_t>(segments);
  // Each pointer starts where the previous region ends, so the whole instance is freed with one
  // hxFree.
  s->channelValues = reinterpret_cast<float*>(next += sizes[0]);
  s->channelPositions = reinterpret_cast<uint32_t*>(next += sizes[1]);
  s->trackValues = reinterpret_cast<float*>(next += sizes[2]);
  s->trackEntities = reinterpret_cast<hxGameEntity**>(next += sizes[3]);
  s->speed = 1.0f;
  return s;
}

hxSequence* hxLevelResourceCache::get(const char* path) {
  const hxSequenceDefinition* d = definitions.acquire(path);
  if (!d) return nullptr;
  hxSequence* s = hxCreateSequenceInstance(heap, d);
  if (!s) {
    hxLogStub("sequence '%s': out of memory for an instance\n", path);
    // No release will follow a failed get, so the reference taken by acquire is dropped here.
    definitions.release(d->hash);
  }
  return s;
}

void hxLevelResourceCache::release(hxSequence* instance) {
  if (!instance) return;
  // The hash is read before the instance is freed, and the definition's reference is dropped last
  // because the instance points to it.
  const uint32_t hash = instance->definition->hash;
  hxFree(heap, instance);
  definitions.release(hash);
}
