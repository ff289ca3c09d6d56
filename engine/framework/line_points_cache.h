// hxLinePointsCache: lists of 3D points read from point-list files, shared by reference count
// and keyed by the FNV-1a hash of the file name. The Line and CameraRail components follow such
// a list, and a level override swaps the one a component holds. A holder keeps a handle and
// gives it back with release. One per engine (its own heap and the file system); used by the
// thread that loads levels and updates worlds.
#pragma once
#include <cstdint>

#include "engine/core/asset_cache.h"
#include "engine/core/math.h"

struct hxFileSystem;

struct hxPointList {
  uint32_t count;
  Vector3* points;  // count points, in the same heap block
};

struct hxLinePointsHandle {
  hxPointList* list;  // null: no list held
  uint32_t hash;      // FNV-1a of the file name
};

struct hxLinePointsCache {
  hxAssetCache<1, hxPointList> lists;
  hxFileSystem* fileSystem = nullptr;
  hxHeap* heap = nullptr;

  hxLinePointsCache();
  hxLinePointsCache(const hxLinePointsCache&) = delete;
  hxLinePointsCache& operator=(const hxLinePointsCache&) = delete;

  void init(hxFileSystem* files, hxHeap* cacheHeap);
  // The list of the file with one more reference, read on first use: two words not read, the
  // count N, then N points of three f32. False (logged, handle emptied) for a missing file or
  // one shorter than its count says.
  bool acquire(hxLinePointsHandle* out, const char* fileName);
  // Drops the handle's reference (the last frees the list) and empties the handle. An empty
  // handle is ignored.
  void release(hxLinePointsHandle* handle);
};

// A point list parsed from a file image on heap; null (logged with name) when the image does
// not hold the points its count promises.
hxPointList* hxReadPointList(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* name);
