// hxTextureCache: every sampled texture, shared by reference count. A logical name ("action/UI/
// hud_icon/hud_icon.tex") is read from that name + "_win" + "_d3d" through the file system and
// keyed by the FNV-1a hash of the decorated name alone, so names that hash alike share a
// texture. A missing or rejected file still gives a record, without texture or view (logged),
// and that record is cached like any other: callers never test for null. Records, entries and
// load buffers come from the cache's heap. The graphics engine owns it; one thread at a time
// (start-up, level loading between frames, the frame jobs, which never overlap).
#pragma once
#include <cstdint>

#include "engine/core/asset_cache.h"
#include "platform/gfx/gpu.h"

struct hxFileSystem;
struct hxGfxDevice;

enum hxTextureKind : uint32_t {
  hxTextureKind2D = 1,  // also a 2D array
  hxTextureKindCube = 3,
};

struct hxTexture {
  hxGpuTexture2D* resource;        // kinds 1 and 3 from a file the device accepted, else null
  hxGpuShaderResourceView* view;   // the view every sampler binding uses, or null
  uint32_t headerWord2;            // kept from the file header, not interpreted
  uint32_t kind;                   // hxTextureKind, or what the file says; 0 for a missing file
  uint32_t key;                    // FNV-1a of the decorated name
};

struct hxTextureCache {
  hxAssetCache<128, hxTexture> textures;
  hxFileSystem* fileSystem = nullptr;
  hxHeap* heap = nullptr;
  hxGfxDevice* device = nullptr;

  hxTextureCache();
  hxTextureCache(const hxTextureCache&) = delete;
  hxTextureCache& operator=(const hxTextureCache&) = delete;

  // Names where files, memory and device objects come from; the map must be empty.
  void init(hxFileSystem* fileSystem, hxHeap* heap, hxGfxDevice* device);
  // Frees every entry of the map; the textures are not released (their owners release them
  // first). The graphics engine's shutdown.
  void clear();

  // The record of the name with one more reference; loads it on the first request. Null only
  // when the heap cannot hold the record. A logical name keeps at most 247 characters.
  hxTexture* get(const char* name);
  // The record of the name while something holds it, without a load or a reference; null when
  // none is cached.
  hxTexture* find(const char* name);
  // Drops one reference; the last one releases the view and texture and frees the record.
  // The record must have come from get.
  void release(hxTexture* texture);

  // Reads the texture file at the decorated name into record (used by get).
  void loadTexture(const char* decoratedName, hxTexture* record);
};

// Creates the texture and view a .tex file image describes, into record (whose header word and
// kind are set from the header). False, logged, for a kind other than 1 or 3, for a file whose
// header, subresource table or texels do not fit its size, or that the device refuses; the record
// then holds no texture or view. Formats 85 (B5G6R5) and 86
// (B5G5R5A1) are converted to R8G8B8A8 (28) with tightly packed rows. Temporary blocks come
// from heap and are freed before it returns.
bool hxReadTextureFile(hxGfxDevice* device, hxHeap* heap, const uint8_t* bytes, uint64_t size, hxTexture* record,
                       const char* name);
