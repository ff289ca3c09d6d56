/*
 * Reads point-list files into one heap block each and shares them through an asset cache keyed by
 * the FNV-1a hash of the file name. On a miss the cache calls loadList, which parses through
 * hxReadPointList and registers the list with scripts. destroyList undoes both when the last
 * reference goes. init must run before the first acquire, since the callbacks reach fileSystem and
 * heap through the context pointer.
 */
#include "engine/framework/line_points_cache.h"

#include "engine/core/asset_file.h"
#include "engine/core/byte_reader.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/core/script_registry.h"

namespace {

// A cached list is one scripts may name (a camera rail hands out its tracking path).
hxPointList* loadList(const char* name, uint32_t, void* context) {
  auto* cache = static_cast<hxLinePointsCache*>(context);
  hxPointList* list = hxLoadAssetFile(cache->fileSystem, cache->heap, name, "point list", hxReadPointList);
  hxScriptRegistry::add(list, hxScriptKindPointList);
  return list;
}

void destroyList(hxPointList* list, void* context) {
  hxScriptRegistry::remove(list, hxScriptKindPointList);
  hxFree(static_cast<hxLinePointsCache*>(context)->heap, list);
}

}  // namespace

// The two header words are skipped unread and only the points pointer is tested; the log carries
// the reader's error and the byte where it arose.
hxPointList* hxReadPointList(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* name) {
  hxByteReader r(bytes, size);
  r.take(2, 4, "header");
  const uint32_t count = r.u32("point count");
  const uint8_t* points = r.take(count, 12, "points");
  if (!points) {
    hxLogStub("point list '%s': bad file (%s at byte %llu)\n", name, r.error, static_cast<unsigned long long>(r.errorAt));
    return nullptr;
  }
  // The record is rounded up to a multiple of 16, so the points that share its block start 16
  // bytes in from a 16-byte record, and 16 in from a 12-byte one.
  constexpr uint64_t kHeader = (sizeof(hxPointList) + 15) & ~uint64_t(15);
  auto* list = static_cast<hxPointList*>(hxAlloc(heap, kHeader + uint64_t(count) * sizeof(Vector3)));
  if (!list) {
    hxLogStub("point list '%s': out of memory for %u points\n", name, count);
    return nullptr;
  }
  list->count = count;
  list->points = reinterpret_cast<Vector3*>(reinterpret_cast<uint8_t*>(list) + kHeader);
  hxByteReader values(points, uint64_t(count) * 12);
  for (uint32_t i = 0; i < count; ++i) {
    list->points[i].x = values.f32("x");
    list->points[i].y = values.f32("y");
    list->points[i].z = values.f32("z");
  }
  return list;
}

hxLinePointsCache::hxLinePointsCache() : lists(nullptr, &loadList, &destroyList, this) {}

void hxLinePointsCache::init(hxFileSystem* files, hxHeap* cacheHeap) {
  fileSystem = files;
  heap = cacheHeap;
  lists.map.setHeap(cacheHeap);
}

bool hxLinePointsCache::acquire(hxLinePointsHandle* out, const char* fileName) {
  const uint32_t hash = hxHashFnv1a(fileName);
  hxPointList* list = lists.acquire(fileName, hash);
  *out = {list, list ? hash : 0};
  return list != nullptr;
}

void hxLinePointsCache::release(hxLinePointsHandle* handle) {
  if (!handle->list) return;
  lists.release(handle->hash);
  *handle = {nullptr, 0};
}
