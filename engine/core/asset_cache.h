// hxAssetCache: assets shared by reference count, keyed by the 32-bit FNV-1a hash of their
// name alone. The names are never compared, so two names with one hash share one asset. The
// owning cache supplies how an asset is loaded and destroyed; a load that returns null is not
// cached, so the next acquire loads again. Entries live on the map's heap. One owner, one
// thread at a time.
#pragma once
#include "engine/core/hash.h"
#include "engine/core/hash_map.h"

template <typename T>
struct hxCacheEntry {
  uint32_t hash;  // the key
  T* value;
  uint64_t referenceCount;
};

template <uint64_t B, typename T>
struct hxAssetCache {
  typedef hxCacheEntry<T> Entry;
  // Builds the asset of a name that is not cached; null when it cannot.
  typedef T* (*Load)(const char* name, uint32_t hash, void* context);
  typedef void (*Destroy)(T* asset, void* context);

  hxHashMap<B, Entry> map;
  Load load;
  Destroy destroy;
  void* context;  // handed to load and destroy

  hxAssetCache(hxHeap* heap, Load loader, Destroy destroyer, void* loaderContext)
      : map(heap), load(loader), destroy(destroyer), context(loaderContext) {}

  // The cached asset of name with one more reference, else a fresh load cached with one. Null
  // when the load failed or its entry could not be stored (the fresh asset is then destroyed).
  T* acquire(const char* name) { return acquire(name, hxHashFnv1a(name)); }
  // The same for a caller that has hashed the name already.
  T* acquire(const char* name, uint32_t hash) {
    if (Entry* entry = find(hash)) {
      ++entry->referenceCount;
      return entry->value;
    }
    T* value = load(name, hash, context);
    if (!value) return nullptr;
    if (!map.bucket(hash).append(Entry{hash, value, 1})) {
      destroy(value, context);
      return nullptr;
    }
    ++map.count;
    return value;
  }

  // The first entry with hash, or null.
  Entry* find(uint32_t hash) {
    for (auto* node = map.bucket(hash).head; node; node = node->next)
      if (node->payload.hash == hash) return &node->payload;
    return nullptr;
  }

  // Drops one reference of the first entry with hash; the last one removes the entry and
  // destroys the asset. False when nothing with that hash is cached (logged).
  bool release(uint32_t hash) {
    auto& bucket = map.bucket(hash);
    for (auto* node = bucket.head; node; node = node->next) {
      if (node->payload.hash != hash) continue;
      if (--node->payload.referenceCount == 0) {
        T* value = node->payload.value;
        bucket.unlink(node);
        --map.count;
        destroy(value, context);
      }
      return true;
    }
    hxLogStub("asset cache: release of %08x, which is not cached\n", hash);
    return false;
  }
};
