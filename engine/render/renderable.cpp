/*
 * Loads renderable descriptions and the mesh LOD tables that group them into four slots. load
 * reads and checks a whole table file, then runs loadLod and copySkeletonPoses for each entry.
 * readLod fetches the named model and a shader-set list, stored inline or in a separate file, then
 * bindShaderSets writes the list's sets into mesh parts. Those parts are either shared with the
 * cached model, counted in its inPlaceLods, or per-LOD mesh copies. releaseLod undoes this in
 * reverse, freeing copies or clearing shared parts once the last sharer is gone.
 */
#include "engine/render/renderable.h"

#include <cstring>

#include "engine/core/asset_file.h"
#include "engine/core/byte_reader.h"
#include "engine/core/hash.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/render/shader_set.h"

namespace {

// Version-1 descriptions keep their list in a file whose first eight bytes precede the list.
constexpr uint64_t kListFileHeader = 8;  // bytes before the list in a separate list file

// A bounded string of the file as a NUL-terminated name in out; false (reader failed) otherwise.
bool readName(hxByteReader& reader, char (&out)[hxContentStringMax], const char* what) {
  uint32_t length = 0;
  const char* text = reader.string(&length, what);
  if (!text) return false;
  std::memcpy(out, text, length);
  out[length] = 0;
  return true;
}

// The list of a version-1 description, read from byte 8 of its own file.
hxShaderSetList* readListFile(hxRenderableLoader* loader, const char* path) {
  return hxUseAssetFile<hxShaderSetList*>(
      loader->fileSystem, loader->heap, path, "shader-set list", [&](const uint8_t* bytes, uint64_t size) {
        // A file shorter than its header yields no list, so readLod reports that the list could
        // not be read.
        if (size < kListFileHeader) {
          hxLogStub("shader-set list '%s': %llu bytes, shorter than its 8-byte header\n", path,
                    static_cast<unsigned long long>(size));
          return static_cast<hxShaderSetList*>(nullptr);
        }
        hxByteReader reader(bytes + kListFileHeader, size - kListFileHeader);
        return hxReadShaderSetList(loader->lists, &reader);
      });
}

bool anyPrivateSet(const hxShaderSetList* list) {
  for (uint32_t i = 0; i < list->count; ++i) {
    // entries() is reached through a non-const pointer; the list is only read here.
    const hxShaderSet* set = const_cast<hxShaderSetList*>(list)->entries()[i].set;
    if (set && (set->flags & hxShaderSetPrivateCopy)) return true;
  }
  return false;
}

bool anyRenderableBits(const hxModel& model) {
  for (uint32_t i = 0; i < model.meshCount; ++i)
    if (model.meshes[i]->flags & hxMeshRenderableBits) return true;
  return false;
}

// Walks the meshes and, per mesh, as many list entries as it has parts: visit(mesh, part slot,
// entry) for each.
template <typename Visit>
void forEachAssignment(const hxModel& model, hxShaderSetList* list, Visit visit) {
  // j counts across all meshes. With meshes of 2 and 3 parts, mesh 0 uses entries 0 and 1 and mesh
  // 1 uses entries 2, 3 and 4. The caller must ensure the list has that many entries.
  uint32_t j = 0;
  for (uint32_t m = 0; m < model.meshCount; ++m)
    for (uint32_t k = 0; k < model.meshes[m]->partCount; ++k, ++j)
      visit(model.meshes[m], uint32_t(list->entries()[j].partSlot), list->entries()[j]);
}

hxMesh* copyMesh(hxHeap* heap, const hxMesh* mesh) {
  // Parts follow the mesh header, so 3 parts copy sizeof(hxMesh) + 3 * sizeof(hxMeshPart) bytes.
  const uint64_t bytes = sizeof(hxMesh) + sizeof(hxMeshPart) * mesh->partCount;
  hxMesh* copy = static_cast<hxMesh*>(hxAlloc(heap, bytes));
  if (!copy) return nullptr;
  std::memcpy(copy, mesh, bytes);
  // Only this LOD's sets may reach a copy: a part its list does not name draws with none.
  for (uint32_t p = 0; p < copy->partCount; ++p) copy->parts()[p].shaderSet = nullptr;
  return copy;
}

// Frees the first count copies and then the array, which lets a partly built set be undone with
// count = m.
void freeMeshCopies(hxHeap* heap, hxMesh** meshes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) hxFree(heap, meshes[i]);
  hxFree(heap, meshes);
}

void emptyTable(hxMeshLods* table) {
  for (uint32_t i = 0; i < hxMeshLodSlots; ++i) {
    table->lods[i] = nullptr;
    // -1 marks a slot with no threshold, alongside its null LOD.
    table->thresholds[i] = -1.0f;
  }
  table->shadowLod = 0;
  table->key = 0;
  table->flags = 0;
  table->reported = 0;
}

// One parsed table entry, held until the whole file has been checked.
struct LodEntry {
  int32_t slot;
  float threshold;
  char name[hxContentStringMax];
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Renderable descriptions

bool hxRenderable::loadLod(hxRenderableLoader* loader, const char* name, hxRenderableLod* lod) {
  *lod = {};
  return hxUseAssetFile<bool>(loader->fileSystem, loader->heap, name, "renderable",
                              [&](const uint8_t* bytes, uint64_t size) { return readLod(loader, bytes, size, name, lod); });
}

bool hxRenderable::readLod(hxRenderableLoader* loader, const uint8_t* bytes, uint64_t size, const char* name,
                           hxRenderableLod* lod) {
  *lod = {};
  hxByteReader reader(bytes, size);
  // The first header word is read and ignored; version 0 is rejected just below.
  reader.u32("header");
  const uint32_t version = reader.u32("header");
  char modelName[hxContentStringMax];
  if (reader.ok() && version == 0) reader.fail("version");
  if (!reader.ok() || !readName(reader, modelName, "model name")) {
    hxLogStub("renderable '%s': bad file (%s at byte %llu)\n", name, reader.error,
              static_cast<unsigned long long>(reader.errorAt));
    return false;
  }
  hxModel model;
  // From here on, every failure path releases this model again.
  if (!loader->models->get(&model, modelName)) {
    hxLogStub("renderable '%s': its model '%s' could not be loaded\n", name, modelName);
    return false;
  }

  // Version 3 and later carry 8 extra bytes before the list, which are skipped.
  if (version >= 3) reader.take(8, 1, "skipped words");
  hxShaderSetList* list = nullptr;
  // Version 1 names a separate list file; version 2 and later carry the list inline.
  if (version == 1) {
    char listName[hxContentStringMax];
    if (readName(reader, listName, "list file name")) list = readListFile(loader, listName);
  } else if (reader.ok()) {
    list = hxReadShaderSetList(loader->lists, &reader);
  }
  if (!list) {
    // Reports the reader's error if the bytes were bad, otherwise the list loader's failure.
    if (!reader.ok())
      hxLogStub("renderable '%s': bad file (%s at byte %llu)\n", name, reader.error,
                static_cast<unsigned long long>(reader.errorAt));
    else
      hxLogStub("renderable '%s': its shader-set list could not be read\n", name);
    loader->models->release(&model);
    return false;
  }

  lod->model = model;
  // cachedModel may be null, and then bindShaderSets always copies the meshes.
  lod->cachedModel = loader->models->find(model.key);
  if (!bindShaderSets(loader, list, lod)) {
    hxShaderSetList::release(loader->lists, list);
    loader->models->release(&model);
    *lod = {};
    return false;
  }
  lod->shaderSets = list;
  // The LOD starts with no light map and is keyed by the FNV-1a hash of its file name.
  lod->lightMapIndex = -1;
  lod->key = hxHashFnv1a(name);
  return true;
}

bool hxRenderable::bindShaderSets(hxRenderableLoader* loader, hxShaderSetList* list, hxRenderableLod* lod) {
  hxModel& model = lod->model;
  // One entry for every part of every mesh, each naming a slot of its own mesh.
  uint64_t needed = 0;
  // Summed in 64 bits so the total part count cannot wrap before it is compared with the list
  // length.
  for (uint32_t m = 0; m < model.meshCount; ++m) needed += model.meshes[m]->partCount;
  if (needed > list->count) {
    hxLogStub("renderable: the shader-set list has %u entries for %llu mesh parts\n", list->count,
              static_cast<unsigned long long>(needed));
    return false;
  }
  bool slotsOk = true;
  // Each entry's part slot must lie inside the mesh it is assigned to, or the whole list is
  // refused before anything is written.
  forEachAssignment(model, list, [&](hxMesh* mesh, uint32_t slot, const hxShaderSetListEntry&) {
    if (slot >= mesh->partCount) slotsOk = false;
  });
  if (!slotsOk) {
    hxLogStub("renderable: the shader-set list names a part slot outside its mesh\n");
    return false;
  }

  hxModel* cached = lod->cachedModel;
  // Shares the cached parts when a cached model exists, unless the list has a private-copy set
  // while no mesh carries renderable bits.
  bool inPlace = !(anyPrivateSet(list) && !anyRenderableBits(model)) && cached;
  // When other LODs already share the parts, sharing continues only if every assignment equals
  // what is already written.
  if (inPlace && cached->inPlaceLods != 0) {
    // Sharing the parts with the LODs already drawing through them is safe only when nothing
    // they draw with would change.
    forEachAssignment(model, list, [&](hxMesh* mesh, uint32_t slot, const hxShaderSetListEntry& entry) {
      if (mesh->parts()[slot].shaderSet != entry.set) inPlace = false;
    });
  }
  if (inPlace) {
    // releaseLod decrements this count and clears the shared sets when it reaches zero.
    ++cached->inPlaceLods;
    lod->meshesCopied = 0;
  } else {
    hxMesh** copies = nullptr;
    // A model with no meshes keeps a null mesh array and still counts as copied.
    if (model.meshCount) {
      copies = static_cast<hxMesh**>(hxAlloc(loader->heap, sizeof(hxMesh*) * model.meshCount));
      if (!copies) {
        hxLogStub("renderable: out of memory for its mesh copies\n");
        return false;
      }
      for (uint32_t m = 0; m < model.meshCount; ++m) {
        copies[m] = copyMesh(loader->heap, model.meshes[m]);
        if (!copies[m]) {
          freeMeshCopies(loader->heap, copies, m);
          hxLogStub("renderable: out of memory for its mesh copies\n");
          return false;
        }
      }
    }
    // Only this LOD's model points at the copies; the cached model's mesh array is unchanged.
    model.meshes = copies;
    lod->meshesCopied = 1;
  }
  // Writes into the shared cached parts or into this LOD's copies, whichever was chosen above.
  forEachAssignment(model, list, [&](hxMesh* mesh, uint32_t slot, const hxShaderSetListEntry& entry) {
    mesh->parts()[slot].shaderSet = entry.set;
  });
  return true;
}

bool hxRenderable::copySkeletonPoses(hxRenderableLoader* loader, hxRenderableLod* lod) {
  hxModel& model = lod->model;
  if (model.skeletonCount == 0) return true;
  const hxSkeleton* shared = model.skeletons;
  // Each LOD gets its own skeleton records, so posing one LOD does not move another that shares
  // the model.
  hxSkeleton* own = static_cast<hxSkeleton*>(hxAlloc(loader->heap, sizeof(hxSkeleton) * model.skeletonCount));
  if (!own) {
    hxLogStub("renderable: out of memory for its skeleton poses\n");
    return false;
  }
  for (uint32_t i = 0; i < model.skeletonCount; ++i) {
    own[i] = shared[i];
    const uint64_t poseBytes = sizeof(hxDualQuat) * shared[i].jointCount;
    // One 16-aligned block per skeleton holds the model pose and then the local pose. For example,
    // 10 joints give 2 * 10 * sizeof(hxDualQuat) bytes, with localPose starting halfway.
    uint8_t* block = static_cast<uint8_t*>(hxAllocAligned(loader->heap, 16, 2 * poseBytes));
    if (!block) {
      // modelPose is the start of each earlier block, so freeing it frees both poses.
      for (uint32_t k = 0; k < i; ++k) hxFree(loader->heap, own[k].modelPose);
      hxFree(loader->heap, own);
      hxLogStub("renderable: out of memory for its skeleton poses\n");
      return false;
    }
    own[i].modelPose = reinterpret_cast<hxDualQuat*>(block);
    own[i].localPose = reinterpret_cast<hxDualQuat*>(block + poseBytes);
    std::memcpy(own[i].modelPose, shared[i].modelPose, poseBytes);
    std::memcpy(own[i].localPose, shared[i].localPose, poseBytes);
  }
  // releaseLod recognises owned skeletons because this pointer differs from the cached model's.
  model.skeletons = own;
  return true;
}

void hxRenderable::releaseLod(hxRenderableLoader* loader, hxRenderableLod* lod) {
  if (!lod) return;
  hxModel& model = lod->model;
  hxModel* cached = lod->cachedModel;
  // Frees owned skeletons, one block per skeleton through modelPose, then the array.
  if (cached && model.skeletons != cached->skeletons) {
    for (uint32_t i = 0; i < model.skeletonCount; ++i) hxFree(loader->heap, model.skeletons[i].modelPose);
    hxFree(loader->heap, model.skeletons);
  }
  if (lod->meshesCopied) {
    freeMeshCopies(loader->heap, model.meshes, model.meshCount);
  } else if (cached && cached->inPlaceLods != 0 && --cached->inPlaceLods == 0) {
    // No LOD draws through the cached parts any more: forget sets that may soon be freed.
    for (uint32_t m = 0; m < cached->meshCount; ++m)
      for (uint32_t p = 0; p < cached->meshes[m]->partCount; ++p) cached->meshes[m]->parts()[p].shaderSet = nullptr;
  }
  // The model is released only when a cached model was found for it.
  if (cached) loader->models->release(&model);
  hxShaderSetList::release(loader->lists, lod->shaderSets);
  // The LOD record itself is freed, so it must come from the loader's heap, as readLods allocates
  // it.
  hxFree(loader->heap, lod);
}

// ---------------------------------------------------------------------------------------------
// Mesh LOD descriptions

bool hxRenderable::load(hxLodTableLoader* loader, const char* name, hxMeshLods* table) {
  // The table is emptied first, so a missing or bad file leaves it empty.
  emptyTable(table);
  return hxUseAssetFile<bool>(loader->fileSystem, loader->heap, name, "mesh LOD description",
                              [&](const uint8_t* bytes, uint64_t size) { return readLods(loader, bytes, size, name, table); });
}

bool hxRenderable::readLods(hxLodTableLoader* loader, const uint8_t* bytes, uint64_t size, const char* name,
                            hxMeshLods* table) {
  emptyTable(table);
  // The whole description is checked before any renderable loads.
  hxByteReader reader(bytes, size);
  reader.u32("header");
  const uint32_t version = reader.u32("header");
  const uint32_t word2 = reader.u32("header");
  const uint32_t word3 = reader.u32("header");
  // Version 2 has one more header word, which is skipped.
  if (version == 2) reader.u32("header");
  const uint32_t count = reader.u32("entry count");
  // More than four entries fails the whole file before any entry is read.
  if (reader.ok() && count > hxMeshLodSlots) reader.fail("entry count (at most 4)");
  LodEntry entries[hxMeshLodSlots];
  for (uint32_t i = 0; i < count && reader.ok(); ++i) {
    entries[i].slot = reader.i32("entry");
    entries[i].threshold = reader.f32("entry");
    // A failed name sets the reader's error, which the check after the loop catches.
    readName(reader, entries[i].name, "renderable name");
  }
  if (!reader.ok()) {
    hxLogStub("mesh LOD description '%s': bad file (%s at byte %llu)\n", name, reader.error,
              static_cast<unsigned long long>(reader.errorAt));
    return false;
  }

  table->flags = word2;
  table->shadowLod = word3;
  hxRenderableLoader* renderables = loader->renderables;
  for (uint32_t i = 0; i < count; ++i) {
    const LodEntry& e = entries[i];
    // A bad slot skips only its entry; the remaining entries still load and the file still
    // succeeds.
    if (e.slot < 0 || e.slot >= int32_t(hxMeshLodSlots)) {
      hxLogStub("mesh LOD description '%s': entry %u names LOD slot %d, outside 0-3; skipped\n", name, i, e.slot);
      continue;
    }
    hxRenderableLod* lod = static_cast<hxRenderableLod*>(hxAlloc(renderables->heap, sizeof(hxRenderableLod)));
    if (!lod) {
      hxLogStub("mesh LOD description '%s': out of memory for LOD %d\n", name, e.slot);
      continue;
    }
    // A renderable that fails to load leaves its slot empty instead of failing the table.
    if (!loadLod(renderables, e.name, lod)) {
      hxFree(renderables->heap, lod);
      continue;
    }
    if (!copySkeletonPoses(renderables, lod)) {
      releaseLod(renderables, lod);
      continue;
    }
    // A duplicate slot releases the earlier LOD, so for two entries naming slot 1 the second one
    // is kept.
    if (table->lods[e.slot]) {
      hxLogStub("mesh LOD description '%s': LOD slot %d is named twice; the later one is kept\n", name, e.slot);
      releaseLod(renderables, table->lods[e.slot]);
    }
    table->lods[e.slot] = lod;
    table->thresholds[e.slot] = e.threshold;
  }
  // The key is set even when some entries were skipped.
  table->key = hxHashFnv1a(name);
  return true;
}

void hxReleaseMeshLods(hxRenderableLoader* loader, hxMeshLods* table) {
  for (uint32_t i = 0; i < hxMeshLodSlots; ++i) {
    // releaseLod returns at once on null, so empty slots need no check.
    hxRenderable::releaseLod(loader, table->lods[i]);
    table->lods[i] = nullptr;
  }
}

// Counts only the first filled slot in slot order, using indexCount / 3 per part, for example 100
// indices give 33 triangles. An all-empty table gives 0.
uint32_t hxMeshLods::countTriangles(const hxMeshLods* table) {
  for (const hxRenderableLod* lod : table->lods) {
    if (!lod) continue;
    uint32_t triangles = 0;
    for (uint32_t m = 0; m < lod->model.meshCount; ++m) {
      const hxMesh* mesh = lod->model.meshes[m];
      for (uint32_t p = 0; p < mesh->partCount; ++p) triangles += mesh->parts()[p].indexCount / 3;
    }
    return triangles;
  }
  return 0;
}

// Resets both builds to value-initialized state.
void hxMeshPartBuild::reset(hxMeshPartBuild* a, hxMeshPartBuild* b) {
  *a = {};
  *b = {};
}
