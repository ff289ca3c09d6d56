#include "engine/framework/level_resource_cache.h"

#include <cstring>

#include "engine/core/asset_file.h"
#include "engine/core/byte_reader.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"

namespace {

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
  return offset < d->blobSize ? d->blob + offset : nullptr;
}

bool parseSequence(hxByteReader& r, hxArena& arena, hxSequenceDefinition* d) {
  r.u32("header");
  d->version = r.u32("version");
  if (r.ok() && (d->version < 1 || d->version > 2)) return r.fail("version");
  d->blobSize = r.u32("blob size");
  const uint8_t* blob = r.take(d->blobSize, 1, "blob");
  if (!blob) return false;
  char* copy = static_cast<char*>(arena.allocate(uint64_t(d->blobSize) + 1));
  if (!copy) return false;
  std::memcpy(copy, blob, d->blobSize);
  d->blob = copy;
  d->flags = r.u32("flags");
  d->length = r.f32("length");
  d->trackCount = r.u32("track count");
  d->keyCount = r.u32("key count");
  d->curveValueCount = r.u32("curve value count");
  d->recordCount = r.u32("record count");
  d->extraCount = r.u32("extra count");
  if (r.ok() && d->curveValueCount > hxSequenceMaxCurveValues) return r.fail("curve value count");
  if (d->version >= 2) {
    d->versionWords[0] = r.u32("version words");
    d->versionWords[1] = r.u32("version words");
  }
  for (uint32_t& word : d->initialCursor) word = r.u32("initial cursor");
  if (!r.ok()) return false;

  const uint32_t a = d->trackCount, k = d->keyCount;
  d->trackWords = readArray<uint32_t>(r, arena, a, "track words");
  d->keyTimes = readArray<float>(r, arena, k, "key times");
  d->keyValueCount = r.u32("key value count");
  d->keyValues = readArray<uint32_t>(r, arena, d->keyValueCount, "key values");
  if (!r.fits(k, sizeof(hxSequenceKey), "keys")) return false;
  if (k && !(d->keys = arena.allocateArray<hxSequenceKey>(k))) return false;
  for (uint32_t i = 0; i < k; ++i) {
    d->keys[i].track = r.u32("keys");
    d->keys[i].value = r.f32("keys");
    d->keys[i].words[0] = r.u32("keys");
    d->keys[i].words[1] = r.u32("keys");
  }
  if (!r.fits(a, 4, "track names")) return false;
  if (a && !(d->trackNames = arena.allocateArray<const char*>(a))) return false;
  for (uint32_t i = 0; i < a && r.ok(); ++i)
    if (!(d->trackNames[i] = blobName(d, r.u32("track names")))) return r.fail("track name offset");
  d->trackExtraWords = readArray<uint32_t>(r, arena, a, "track extra words");
  d->records = readArray<uint32_t>(r, arena, d->recordCount, "records");
  d->extras = readArray<uint32_t>(r, arena, d->extraCount, "extras");

  d->eventCount = r.u32("event count");
  d->eventTimes = readArray<float>(r, arena, d->eventCount, "event times");
  d->eventKinds = readArray<uint32_t>(r, arena, d->eventCount, "event kinds");
  d->eventDataCount = r.u32("event data count");
  if (!r.fits(d->eventDataCount, 12, "event data")) return false;
  if (d->eventDataCount && !(d->eventData = arena.allocateArray<uint64_t>(d->eventDataCount))) return false;
  r.copy(d->eventData, uint64_t(d->eventDataCount) * 8, "event data");
  for (uint32_t i = 0; i < d->eventDataCount && r.ok(); ++i) {
    const uint32_t offset = r.u32("event data offsets");
    if (offset == 0xFFFFFFFFu) continue;
    const char* name = blobName(d, offset);
    if (!name) return r.fail("event data offset");
    d->eventData[i] = reinterpret_cast<uintptr_t>(name);
  }
  // A missing array with a non-zero count is an exhausted arena (logged by it).
  const bool complete = (d->trackWords || !a) && (d->keyTimes || !k) && (d->keyValues || !d->keyValueCount) &&
                        (d->trackExtraWords || !a) && (d->records || !d->recordCount) && (d->extras || !d->extraCount) &&
                        (d->eventTimes || !d->eventCount) && (d->eventKinds || !d->eventCount);
  return r.ok() && complete;
}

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
  hxArena arena = definition->arena;
  arena.release();
}

uint64_t hxSequenceValueCount(uint32_t trackCount, uint32_t curveValueCount) {
  const uint32_t padding = (9u - (5u * (trackCount - curveValueCount)) % 9u) % 9u;
  return 5 * uint64_t(trackCount) + 4 * uint64_t(curveValueCount) + padding;
}

hxLevelResourceCache::hxLevelResourceCache() : definitions(nullptr, &loadDefinition, &destroyDefinition, this) {}

void hxLevelResourceCache::init(hxFileSystem* files, hxHeap* cacheHeap) {
  fileSystem = files;
  heap = cacheHeap;
  definitions.map.setHeap(cacheHeap);
}

hxSequenceDefinition* hxLevelResourceCache::readSequenceFile(const char* path) {
  return loadDefinition(path, hxHashFnv1a(path), this);
}

hxSequence* hxLevelResourceCache::get(const char* path) {
  const hxSequenceDefinition* d = definitions.acquire(path);
  if (!d) return nullptr;
  // Every count here is bounded by the file or by hxSequenceMaxCurveValues: no sum overflows.
  const uint64_t values = hxSequenceValueCount(d->trackCount, d->curveValueCount);
  const uint64_t valueBytes = roundUp16(values * 4);
  const uint64_t bindingBytes = roundUp16(uint64_t(d->trackCount) * 4);
  const uint64_t recordBytes = roundUp16(uint64_t(d->recordCount) * 36);
  const uint64_t header = roundUp16(sizeof(hxSequence));
  auto* block = static_cast<uint8_t*>(hxAlloc(heap, header + valueBytes + 2 * bindingBytes + recordBytes));
  if (!block) {
    hxLogStub("sequence '%s': out of memory for an instance\n", path);
    definitions.release(d->hash);
    return nullptr;
  }
  std::memset(block, 0, header + valueBytes + 2 * bindingBytes + recordBytes);
  auto* s = reinterpret_cast<hxSequence*>(block);
  s->definition = d;
  s->values = reinterpret_cast<float*>(block + header);
  s->valueCount = static_cast<uint32_t>(values);
  s->bindings = reinterpret_cast<uint32_t*>(block + header + valueBytes);
  s->bindingKinds = reinterpret_cast<uint32_t*>(block + header + valueBytes + bindingBytes);
  s->records = reinterpret_cast<uint32_t(*)[9]>(block + header + valueBytes + 2 * bindingBytes);
  s->speed = 1.0f;
  return s;
}

void hxLevelResourceCache::release(hxSequence* instance) {
  if (!instance) return;
  const uint32_t hash = instance->definition->hash;
  hxFree(heap, instance);
  definitions.release(hash);
}
