// Shader sets: the materials of mesh parts. A description file names the textures a material
// samples, the parameters of its constant block with their defaults, and the base name of its
// compiled shaders; the set loads all 19 shader variants of that base name at once and pairs
// them into the 28 programs the draw loops pick with one table lookup.
// hxShaderSetCache shares sets by reference count, keyed by the FNV-1a hash of the description
// name alone; a set flagged as private hands every holder its own copy of the CPU block and
// texture array. Renderable descriptions hold their sets in an hxShaderSetList. Sets, entries,
// lists and load buffers come from the cache's heap, programs and constant blocks from the
// device wrapper's heap. Loading and release run between frames, binding and variant lookups in
// the render job: never at the same time, so nothing locks.
#pragma once
#include <cstdint>

#include "engine/core/asset_cache.h"

struct hxByteReader;
struct hxConstantBuffer;
struct hxFileSystem;
struct hxFrameAllocator;
struct hxGfxDevice;
struct hxRenderCommandList;
struct hxShaderCache;
struct hxShaderProgram;
struct hxShaderSetCache;
struct hxShaderSetVariants;
struct hxTexture;
struct hxTextureCache;
class hxGpuPixelShader;
class hxGpuVertexShader;

// Description flags.
enum hxShaderSetFlags : uint32_t {
  hxShaderSetCastsShadow = 0x1,
  hxShaderSetPrivateCopy = 0x10,  // every get returns a copy with its own CPU block and texture array
  hxShaderSetDepthSorted = 0x20,
  hxShaderSetTwoSided = 0x40,
  hxShaderSetUploadOnce = 0x1000,   // upload the CPU block at the next bind, then clear the bit
  hxShaderSetUploadAlways = 0x2000,  // upload the CPU block at every bind
  hxShaderSetQueueGroup = 0x4000,
};

constexpr uint32_t hxShaderSetMaxTextures = 8;
constexpr uint32_t hxShaderSetMaxParameters = 16;
// The longest variant suffix (48 characters) and the shader cache's "_hlsl" must fit the 255
// characters of a shader name.
constexpr uint32_t hxShaderSetMaxBaseName = 202;

struct hxShaderSet {
  hxTexture** textures;              // textureCount records, file order; bound from resource slot 15
  hxConstantBuffer* constantBuffer;  // the parameter block, bound at constant slot 10; null without parameters
  uint8_t* defaults;                 // CPU copy of the block (blockSize bytes), uploaded on bind
  uint32_t textureCount;
  uint32_t blockSize;  // as stored in the file
  uint32_t flags;      // hxShaderSetFlags and the scene's own bits
  uint32_t key;        // FNV-1a of the description name as given to get

  // Reads the description at name into set and loads its variants into the cache's variant
  // table. False, logged, when the file is missing or malformed or the heap is exhausted; the
  // set then holds nothing.
  static bool load(hxShaderSetCache* cache, const char* name, hxShaderSet* set);
  // Loads the 19 shaders of the base name (at most 202 characters) into table and builds the
  // programs: the 4 depth programs and a forward program wherever its pixel shader loaded.
  static void loadVariants(hxShaderSetCache* cache, hxShaderSetVariants* table, const char* baseName);

  // Records set for the next draws: the block's upload when flag 0x1000 or 0x2000 asks for it
  // (0x1000 is then cleared) and the block at constant slot 10, when there is a block; then the
  // texture views at resource slots 15 onward (count = texture count, 0 too); all on the five
  // stages. A null set (its description failed to load, which was logged) records nothing.
  static void recordBindParameters(hxShaderSet* set, hxFrameAllocator* allocator, hxRenderCommandList* list);
};

// Selectors of a set's programs.
constexpr uint32_t hxShaderSetVertexKinds = 4;  // static, static instanced, skinned, skinned instanced
constexpr uint32_t hxShaderSetShadowKinds = 3;  // none, ESM shadow map, baked shadow
constexpr uint32_t hxShaderSetPointLights = 4;  // 0-3
constexpr uint32_t hxShaderSetSpotLights = 2;   // 0-1

// A set's variant files are its base name followed by one of these suffixes. Vertex shaders by
// variant index 0-11.
inline constexpr const char* hxShaderSetVertexSuffixes[12] = {
    "_forwardStatic.vso",           "_forwardStatic_inst.vso",         "_forwardSkinned.vso",
    "_forwardSkinned_inst.vso",     "_forwardStatic_lightMap.vso",     "_forwardStatic_lightMap_inst.vso",
    "_forwardSkinned_lightMap.vso", "_forwardSkinned_lightMap_inst.vso", "_depthStatic.vso",
    "_depthStatic_inst.vso",        "_depthSkinned.vso",               "_depthSkinned_inst.vso",
};
// The pixel shaders that exist, by variant index, in load order: the depth shader, then the
// forward ones of no point or spot light for each shadow technique and light-map state.
struct hxShaderSetPixelVariant {
  uint32_t index;
  const char* suffix;
};
inline constexpr hxShaderSetPixelVariant hxShaderSetPixelVariants[7] = {
    {60, "_depth.pso"},
    {12, "_forward_dir1_pt0_spot0.pso"},
    {20, "_forward_dir1_pt0_spot0_lightMap.pso"},
    {28, "_forward_dir1_pt0_spot0_ESM.pso"},
    {36, "_forward_dir1_pt0_spot0_lightMap_ESM.pso"},
    {44, "_forward_dir1_pt0_spot0_bakedShadow.pso"},
    {52, "_forward_dir1_pt0_spot0_lightMap_bakedShadow.pso"},
};

// The 257 entries of a set's variant table, in index order: 12 vertex shaders (forward 0-7,
// depth 8-11), 49 pixel shaders (forward 12-59 by 12 + 16s + 8l + 2p + q, only p = q = 0
// loaded; depth 60), 4 depth programs (61-64) and 192 forward programs (65 + 48v + 16s + 8l +
// 2p + q). Entries that were not loaded are null.
struct hxShaderSetVariants {
  hxGpuVertexShader* vertexShaders[12];
  hxGpuPixelShader* pixelShaders[49];
  hxShaderProgram* depthPrograms[4];  // vertex kind order
  hxShaderProgram* forwardPrograms[192];
};
static_assert(sizeof(hxShaderSetVariants) == 257 * sizeof(void*), "the 257-entry table");

struct hxShaderSetVariantEntry {
  uint32_t key;
  hxShaderSetVariants variants;
};

struct hxShaderSetCache {
  hxAssetCache<128, hxShaderSet> names;            // shared sets by key
  hxHashMap<128, hxShaderSetVariantEntry> variants;  // their variant tables by the same key
  hxFileSystem* fileSystem = nullptr;
  hxHeap* heap = nullptr;
  hxGfxDevice* device = nullptr;
  hxShaderCache* shaderCache = nullptr;
  hxTextureCache* textureCache = nullptr;
  uint32_t mode2Flag = 0;  // set by the graphics engine; loading does not consult it

  hxShaderSetCache();
  hxShaderSetCache(const hxShaderSetCache&) = delete;
  hxShaderSetCache& operator=(const hxShaderSetCache&) = delete;

  // Names where files, memory, device objects, shaders and textures come from; the tables must
  // be empty.
  void init(hxFileSystem* fileSystem, hxHeap* heap, hxGfxDevice* device, hxShaderCache* shaderCache,
            hxTextureCache* textureCache, uint32_t mode2Flag);
  // Frees every entry of both tables without releasing the sets (their lists release them
  // first). The graphics engine's shutdown.
  void clear();

  // The set of the description name with one more reference, loaded on the first request; for a
  // private set a fresh copy that shares the textures and constant block. Null, logged, when the
  // description is missing or malformed (not cached: the next get loads again) or the heap is
  // exhausted.
  hxShaderSet* get(const char* name);
  // Gives back one set a get returned: a private copy is freed, and the last reference of the
  // shared set releases it. Null is ignored.
  void release(hxShaderSet* set);
  // The last-reference steps: the set's variants, its table entry, textures, constant block, CPU
  // block and record.
  void releaseSet(hxShaderSet* set);
  // Frees the programs and releases the shaders of a variant table (vertex shaders in the order
  // 0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, pixel shaders 60, then 12-59); the entries become null.
  void releaseVariants(hxShaderSetVariants* table);

  // The variant table of the loaded set with that key, or null.
  hxShaderSetVariants* findVariants(uint32_t key);
  // Forward program 65 + 48v + 16s + 8l + 2p + q of the set with that key, p and q being the
  // point and spot counts (lightCounts[1] and [2]; [0] is not read). Null where no pixel shader
  // was loaded; null, logged, for a key of no loaded set or a selector out of range.
  hxShaderProgram* getVariant(uint32_t v, uint32_t s, uint32_t l, const uint32_t lightCounts[3], uint32_t key);
};

// The sets of a renderable's mesh parts, in the order of the model's meshes and their parts.
struct hxShaderSetListEntry {
  hxShaderSet* set;  // null when its description could not be loaded
  int32_t carried;   // stored, not interpreted
  int32_t partSlot;
};

// Where lists come from and go back to.
struct hxShaderSetListContext {
  hxShaderSetCache* cache;
  hxFileSystem* fileSystem;
  hxHeap* heap;  // the lists' blocks
};

// One heap block: this header and count entries after it.
struct hxShaderSetList {
  uint32_t unused;
  uint32_t count;

  hxShaderSetListEntry* entries() { return reinterpret_cast<hxShaderSetListEntry*>(this + 1); }

  // Gives back every set in entry order (hxShaderSetCache::release) and frees the list. Null is
  // ignored.
  static void release(hxShaderSetListContext* context, hxShaderSetList* list);
};
static_assert(sizeof(hxShaderSetList) == 8, "entries follow the 8-byte header");

// Reads a list at the reader (u32 count, then count entries {i32, i32 part slot, string: set
// description name}), getting each set from the context's cache, and moves the reader past it.
// A set that cannot be loaded leaves its entry null. Null, logged, when the list runs past the
// reader's end (the sets already got are given back) or the heap cannot hold it.
hxShaderSetList* hxReadShaderSetList(hxShaderSetListContext* context, hxByteReader* reader);
