// hxAnimResourceCache: one of the animation engine's four caches (clips, anim trees, state sets,
// layer sets), each an hxAssetCache of 128 buckets keyed by the FNV-1a hash of the file name,
// with the package file system its files are read through and the heap its resources, entries
// and file buffers come from (the animation heap). The kind's reader and destroyer are set at
// start-up; a failed read enters nothing, so the next get reads again. A resource built in code
// stores kBuiltInCode as its hash and is destroyed on its first release, never cached. The
// thread that runs the game update and level loading; no lock.
#pragma once
#include <cstdint>

#include "engine/core/asset_cache.h"

struct hxFileSystem;
struct hxHeap;

template <typename T>
struct hxAnimResourceCache {
  static constexpr uint32_t kBuiltInCode = 0xFFFFFFFFu;
  typedef hxAssetCache<128, T> Assets;

  Assets assets{nullptr, nullptr, nullptr, nullptr};
  hxFileSystem* fileSystem = nullptr;
  hxHeap* heap = nullptr;

  // Points the cache at its heap, file system and kind; the map must be empty.
  void init(hxHeap* resourceHeap, hxFileSystem* files, typename Assets::Load reader,
            typename Assets::Destroy destroyer) {
    assets.map.setHeap(resourceHeap);
    assets.load = reader;
    assets.destroy = destroyer;
    assets.context = this;
    fileSystem = files;
    heap = resourceHeap;
  }

  // The resource of fileName with one more reference, read on a miss; null (logged) when it
  // cannot be read or the kind has no reader.
  T* get(const char* fileName) {
    if (!assets.load) {
      hxLogStub("anim cache: no reader for '%s'\n", fileName);
      return nullptr;
    }
    return assets.acquire(fileName);
  }

  // Drops one reference of resource, whose stored name hash is hash: a resource built in code
  // is destroyed at once, a cached one when its last reference goes. An unknown hash is logged
  // and changes nothing.
  void release(T* resource, uint32_t hash) {
    if (!resource) return;
    if (hash == kBuiltInCode) {
      assets.destroy(resource, assets.context);
      return;
    }
    assets.release(hash);
  }

  // Forgets every entry without destroying the resources (they go with the heap). Also resets
  // the map to empty for a later start-up.
  void clear() { assets.map.clear(); }
};
