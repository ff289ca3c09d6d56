// Renderables put models on screen. A renderable description pairs one model with the shader-set
// list of its mesh parts; a mesh LOD description lists up to four renderables with their
// distance thresholds, read into a mesh component's four-slot hxMeshLods table. Each LOD holds
// one model reference, one reference on each set of its list and its own skeleton pose arrays.
// Cached model parts carry the sets of one in-place LOD at a time (the model's inPlaceLods count
// every LOD drawing through them); a LOD whose sets differ gets its own mesh copies, so releasing
// one renderable never frees sets another still draws through. Descriptions are untrusted: a bad
// one gives no LOD, logged, and leaves everything already loaded as it was. Records come from the
// loaders' heap; loading and release run between frames on the loading thread.
#pragma once
#include <cstdint>

#include "engine/render/model.h"

struct hxFileSystem;
struct hxHeap;
struct hxShaderSetCache;
struct hxShaderSetList;
struct hxShaderSetListContext;

// Where renderables come from.
struct hxRenderableLoader {
  hxShaderSetCache* shaderSets;
  hxModelCache* models;
  hxShaderSetListContext* lists;
  hxFileSystem* fileSystem;
  hxHeap* heap;
};

// Where LOD tables come from; the mesh component reaches it through the engine systems.
struct hxLodTableLoader {
  hxRenderableLoader* renderables;
  hxFileSystem* fileSystem;
  hxHeap* heap;
};

// One LOD of a mesh (zeroed from the loader's heap).
struct hxRenderableLod {
  hxModel model;                 // a copy of the cached record: its own skeleton array and poses
  hxShaderSetList* shaderSets;   // the sets of its parts
  int32_t lightMapIndex;         // -1 unless the mesh is light-mapped
  float lightMapCoords[4];       // two pairs, set together with the index
  uint32_t key;                  // FNV-1a of the renderable description name
  hxModel* cachedModel;          // the cache's record, whose parts and count it may share
  uint32_t meshesCopied;         // 1: model.meshes is this LOD's own array of mesh copies
};

constexpr uint32_t hxMeshLodSlots = 4;

struct hxMeshLods {
  hxRenderableLod* lods[hxMeshLodSlots];  // null: slot unused
  float thresholds[hxMeshLodSlots];       // -1.0 when unused; squared camera distances
  uint32_t shadowLod;                     // description word 3: i32 shadow LOD selector
  uint32_t key;                           // FNV-1a of the mesh LOD description name
  uint32_t flags;                         // description word 2: bit 1 = dynamic
  uint32_t reported;                      // faults of the table already logged (scene bits)

  // Sum of index count / 3 over the parts of every mesh of the first present LOD; 0 without one.
  static uint32_t countTriangles(const hxMeshLods* table);
};

struct hxRenderable {
  // Reads the mesh LOD description at name into table (first emptied: slots null, thresholds
  // -1.0). A missing or malformed description leaves it empty (false, logged); an entry whose
  // renderable cannot be loaded or whose slot is outside 0-3 leaves its slot empty (logged); a
  // slot named twice keeps the later LOD.
  static bool load(hxLodTableLoader* loader, const char* name, hxMeshLods* table);
  // The same from a description image already in memory.
  static bool readLods(hxLodTableLoader* loader, const uint8_t* bytes, uint64_t size, const char* name,
                       hxMeshLods* table);
  // Reads the renderable description at name into lod (its model, its list, its sets bound to
  // the parts). False, logged, when the description, its model or its list is missing or bad;
  // lod then holds nothing.
  static bool loadLod(hxRenderableLoader* loader, const char* name, hxRenderableLod* lod);
  // The same from a description image already in memory.
  static bool readLod(hxRenderableLoader* loader, const uint8_t* bytes, uint64_t size, const char* name,
                      hxRenderableLod* lod);
  // Stores the list's sets into the parts of model (a copy of lod->cachedModel): in the cached
  // meshes when they may be written in place, else into mesh copies of the LOD's own. False,
  // logged, when the list lacks an entry for some part or names a slot outside its mesh.
  static bool bindShaderSets(hxRenderableLoader* loader, hxShaderSetList* list, hxRenderableLod* lod);
  // Gives lod its own skeleton array and pose blocks; the static arrays stay shared. False,
  // logged, when the heap cannot hold them (the LOD keeps the cached skeletons).
  static bool copySkeletonPoses(hxRenderableLoader* loader, hxRenderableLod* lod);
  // Everything one LOD holds, given back; the LOD is freed.
  static void releaseLod(hxRenderableLoader* loader, hxRenderableLod* lod);
};

// Releases the four LODs of the table; the slots become null.
void hxReleaseMeshLods(hxRenderableLoader* loader, hxMeshLods* table);

// What the mesh component accumulates per part: nine 32-bit values.
struct hxMeshPartBuild {
  uint32_t values[9];

  // Both records to zero.
  static void reset(hxMeshPartBuild* a, hxMeshPartBuild* b);
};
