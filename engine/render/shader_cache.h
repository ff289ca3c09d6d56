// hxShaderCache: compiled vertex (.vso) and pixel (.pso) shaders, shared by reference count. A
// logical name is read from that name + "_hlsl" through the file system and keyed by the FNV-1a
// hash of the decorated name alone (names that hash alike share a shader). Release is by
// object: each stage keeps a reverse table from shader to key. A missing or rejected file gives
// null (logged; a rejection once per name) and is not cached, so the next load tries again. Entries and load buffers come
// from the cache's heap. The graphics engine owns it; one thread at a time.
#pragma once
#include <cstdint>

#include "engine/core/asset_cache.h"
#include "engine/core/refusal_memo.h"
#include "platform/gfx/gpu.h"

struct hxFileSystem;
struct hxGfxDevice;

// The shaders one draw binds, stage by stage (hull, domain and geometry are null in every
// program the engine makes); a null stage unbinds that stage. Records come from heap A.
struct hxShaderProgram {
  hxGpuVertexShader* vertex;
  hxGpuHullShader* hull;
  hxGpuDomainShader* domain;
  hxGpuGeometryShader* geometry;
  hxGpuPixelShader* pixel;
};

// A program of a vertex and a pixel shader (either may be null) from heap; null, logged, when
// the heap is exhausted. The record is freed with hxFree.
hxShaderProgram* hxCreateShaderProgram(hxHeap* heap, hxGpuVertexShader* vertex, hxGpuPixelShader* pixel);

struct hxShaderReverseEntry {
  const hxGpuObject* shader;
  uint32_t key;  // of the shader's name-table entry
};

// The tables of one stage: by name key, and back from the object (bucket by the FNV-1a of the
// pointer's eight bytes).
template <class Shader>
struct hxShaderTables {
  hxAssetCache<128, Shader> names;
  hxHashMap<128, hxShaderReverseEntry> reverse;
  // Name keys whose file was refused and logged: every acquire reads the file again, but a
  // refusal is logged once per name until the name loads or the cache is cleared.
  hxRefusalMemo<128> refused;

  hxShaderTables(typename hxAssetCache<128, Shader>::Load load, typename hxAssetCache<128, Shader>::Destroy destroy,
                 void* context)
      : names(nullptr, load, destroy, context) {}
};

struct hxShaderCache {
  hxShaderTables<hxGpuVertexShader> vertex;
  hxShaderTables<hxGpuPixelShader> pixel;
  hxFileSystem* fileSystem = nullptr;
  hxHeap* heap = nullptr;
  hxGfxDevice* device = nullptr;

  hxShaderCache();
  hxShaderCache(const hxShaderCache&) = delete;
  hxShaderCache& operator=(const hxShaderCache&) = delete;

  // Names where files, memory and device objects come from; the tables must be empty.
  void init(hxFileSystem* fileSystem, hxHeap* heap, hxGfxDevice* device);
  // Frees every entry of every table without releasing the shaders (their owners release them
  // first) and forgets the refusals logged. The graphics engine's shutdown.
  void clear();

  // The shader of the name with one more reference, loaded on the first request; null, logged,
  // when the file is missing or rejected or the name is longer than 250 characters.
  hxGpuVertexShader* loadVertexShader(const char* name);
  hxGpuPixelShader* loadPixelShader(const char* name);
  // Drops one reference of a shader a load returned; the last one removes its entries and
  // releases the object.
  void release(hxGpuVertexShader* shader);
  void release(hxGpuPixelShader* shader);
};
