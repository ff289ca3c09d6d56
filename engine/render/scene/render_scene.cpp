/*
 * Keeps one game world's render scene: its static and dynamic mesh lists, the visibility-cell
 * groups its levels bring, and its lighting, all on one heap. A level's cells arrive as one group
 * with an id. Each cell copies its visible-object and visible-caster lists and rebases them from
 * level-local to scene-wide indices by the group's first static object. Removing a level's group
 * shifts the later groups down by its mesh count. Light maps enter as two views each, and LOD
 * light-map indices are moved or renumbered to match. The file also fills the world's operation
 * table and the engine module that creates and feeds these scenes.
 */
#include "engine/render/scene/render_scene.h"
#include "engine/render/scene/components/mesh_component.h"
#include "engine/render/scene/components/light_components.h"
#include "engine/render/scene/components/marker_components.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/core/script_registry.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/core/engine_systems.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/renderable.h"
#include "engine/render/scene/forward_renderer.h"
#include "engine/render/scene/scene_module.h"
#include "engine/render/texture_cache.h"

hxRenderScene* hxRenderScene::create(hxHeap* heap) {
  void* memory = hxAlloc(heap, sizeof(hxRenderScene));
  if (!memory) {
    hxLogStub("render scene: out of memory for a scene\n");
    return nullptr;
  }
  // The lists take their heap after construction, so each list is pointed at the scene's heap
  // before anything is pushed.
  auto* scene = new (memory) hxRenderScene();
  scene->heap = heap;
  scene->staticObjects.heap = heap;
  scene->dynamicObjects.heap = heap;
  scene->cellGroups.heap = heap;
  scene->cellGroupIds.heap = heap;
  scene->lightManager.init(heap);
  hxScriptRegistry::add(scene, hxScriptKindRenderScene);
  return scene;
}

hxRenderScene* createScene(hxGfxEngine* engine) { return hxRenderScene::create(&engine->heapA); }

namespace {

void freeCells(hxHeap* heap, const hxVisibilityCellGroup& group) {
  for (uint32_t i = 0; i < group.cellCount; ++i) {
    hxFree(heap, group.cells[i].visibleObjects);
    hxFree(heap, group.cells[i].visibleCasters);
  }
  hxFree(heap, group.cells);
}

// A zero count returns null and leaves the flag alone. A failure only sets the flag, so the caller
// can attempt both copies and clean up once.
uint16_t* copyList(hxHeap* heap, const uint16_t* list, uint32_t count, bool* failed) {
  if (count == 0) return nullptr;
  auto* copy = static_cast<uint16_t*>(hxAlloc(heap, uint64_t(count) * sizeof(uint16_t)));
  if (!copy) {
    *failed = true;
    return nullptr;
  }
  std::memcpy(copy, list, uint64_t(count) * sizeof(uint16_t));
  return copy;
}

}  // namespace

void hxRenderScene::destroy(hxRenderScene* scene) {
  if (!scene) return;
  hxScriptRegistry::remove(scene, hxScriptKindRenderScene);
  // Levels take their groups with them when they leave; a group still here is freed all the same.
  for (const hxVisibilityCellGroup& group : scene->cellGroups) freeCells(scene->heap, group);
  // The heap is read before the destructor runs, because the scene's own memory is freed through
  // it last.
  hxHeap* heap = scene->heap;
  hxSceneLightManager& lighting = scene->lightManager;
  scene->staticObjects.clear();
  scene->dynamicObjects.clear();
  // Light components leave the records still registered here to the scene, on whose heap they
  // made them.
  for (auto* list : {&lighting.lights, &lighting.pointLights, &lighting.spotLights}) {
    // Lights are freed while the lists still hold them; clearing first would lose the pointers.
    for (hxLight* light : *list) hxFree(heap, light);
    list->clear();
  }
  lighting.lightMaps.clear();
  lighting.probeKeys.clear();
  lighting.probeSpheres.clear();
  lighting.volumeEntries.clear();
  lighting.volumeKeys.clear();
  scene->cellGroups.clear();
  scene->cellGroupIds.clear();
  lighting.clear();
  scene->~hxRenderScene();
  hxFree(heap, scene);
}

uint64_t hxRenderScene::addCellGroup(const Matrix4x4* boxMatrices, const float* halfExtents, uint32_t cellCount,
                                     uint32_t staticObjectCount, uint32_t firstStaticObject) {
  // Picks the smallest free id by a linear scan for each candidate: with ids {0, 2} in use, the
  // new group gets 1.
  auto inUse = [this](uint64_t id) {
    for (uint64_t used : cellGroupIds)
      if (used == id) return true;
    return false;
  };
  uint64_t id = 0;
  while (inUse(id)) ++id;
  hxVisibilityCell* cells = nullptr;
  if (cellCount) {
    cells = static_cast<hxVisibilityCell*>(hxAlloc(heap, uint64_t(cellCount) * sizeof(hxVisibilityCell)));
    if (!cells) {
      hxLogStub("render scene: out of memory for %u cells\n", cellCount);
      return hxCellGroupNone;
    }
  }
  // The cells array is left uninitialised, and cellCount 0 marks every slot empty. With a cell
  // count of 0 the pointer is null, and any addCell reports the group as full.
  const hxVisibilityCellGroup group{cells, boxMatrices, halfExtents, 0, firstStaticObject, staticObjectCount, cellCount};
  if (!cellGroups.pushBack(group)) {
    hxFree(heap, cells);
    return hxCellGroupNone;
  }
  if (!cellGroupIds.pushBack(id)) {
    // Taking the group back out keeps cellGroups and cellGroupIds the same length, so index i of
    // one still matches index i of the other.
    cellGroups.removeAt(cellGroups.size - 1);
    hxFree(heap, cells);
    return hxCellGroupNone;
  }
  return id;
}

uint32_t hxRenderScene::addCell(uint32_t groupIndex, const uint16_t* visibleObjects, const uint16_t* visibleCells,
                                const uint16_t* visibleCasters, const uint16_t* shadowCells, const uint32_t counts[4]) {
  if (groupIndex >= cellGroups.size) {
    hxLogStub("render scene: no cell group %u\n", groupIndex);
    return 0;
  }
  hxVisibilityCellGroup& group = cellGroups[groupIndex];
  // The check guarantees that cells[cellCount] lies inside the array allocated in addCellGroup.
  if (group.cellCount >= group.cellCapacity) {
    hxLogStub("render scene: cell group %u already holds its %u cells\n", groupIndex, group.cellCapacity);
    return group.cellCount;
  }
  bool failed = false;
  hxVisibilityCell cell{};
  cell.visibleObjects = copyList(heap, visibleObjects, counts[0], &failed);
  cell.visibleCasters = copyList(heap, visibleCasters, counts[2], &failed);
  if (failed) {
    hxLogStub("render scene: out of memory for the lists of a cell\n");
    hxFree(heap, cell.visibleObjects);
    hxFree(heap, cell.visibleCasters);
    return group.cellCount;
  }
  cell.visibleCells = visibleCells;
  cell.shadowCells = shadowCells;
  cell.visibleObjectCount = counts[0];
  cell.visibleCellCount = counts[1];
  cell.visibleCasterCount = counts[2];
  cell.shadowCellCount = counts[3];
  // Level-local indices become scene-wide ones: with a first static object of 200, local index 5
  // becomes 205.
  rebaseCellLists(&cell, static_cast<uint16_t>(group.firstStaticObject));
  group.cells[group.cellCount] = cell;
  return ++group.cellCount;
}

void hxRenderScene::stampMeshLods(hxSceneNode* node) {
  if (!node || !node->lods) return;
  // Light maps are held as two views each, so halving gives the light-map count. With 6 views (3
  // light maps), index 1 becomes 4.
  const int64_t base = static_cast<int64_t>(lightManager.lightMaps.size / 2);
  // Content sets the indices: one near the top of the range wraps instead of overflowing.
  for (hxRenderableLod* lod : node->lods->lods)
    if (lod && lod->lightMapIndex != -1) lod->lightMapIndex = static_cast<int32_t>(lod->lightMapIndex + base);
}

void hxRenderScene::renumberLightMaps(uint32_t first, uint32_t count) {
  // With first 2 and count 3, end is 5: index 7 becomes 4, and indices below 5 stay as they are.
  const int64_t end = int64_t(first) + count;
  for (hxSceneNode* node : staticObjects) {
    if (!node || !node->lods) continue;
    for (hxRenderableLod* lod : node->lods->lods)
      if (lod && lod->lightMapIndex != -1 && lod->lightMapIndex >= end)
        lod->lightMapIndex = static_cast<int32_t>(lod->lightMapIndex - int64_t(count));
  }
}

void hxRenderScene::rebaseCellLists(hxVisibilityCell* cell, uint16_t delta) {
  for (uint32_t i = 0; i < cell->visibleObjectCount; ++i)
    cell->visibleObjects[i] = static_cast<uint16_t>(cell->visibleObjects[i] + delta);
  for (uint32_t i = 0; i < cell->visibleCasterCount; ++i)
    cell->visibleCasters[i] = static_cast<uint16_t>(cell->visibleCasters[i] + delta);
}

void hxRenderScene::shiftCellGroups(uint32_t threshold, int32_t delta) {
  for (hxVisibilityCellGroup& group : cellGroups) {
    if (group.firstStaticObject < threshold) continue;
    group.firstStaticObject = static_cast<uint32_t>(static_cast<int64_t>(group.firstStaticObject) + delta);
    // The delta passes through uint16_t, so a negative shift wraps: -10 becomes 65526, and 215 +
    // 65526 modulo 65536 gives 205.
    for (uint32_t i = 0; i < group.cellCount; ++i) rebaseCellLists(&group.cells[i], static_cast<uint16_t>(delta));
  }
}

bool hxRenderScene::removeCellGroup(uint64_t id, hxVisibilityCellGroup* out) {
  for (uint64_t i = 0; i < cellGroupIds.size; ++i) {
    if (cellGroupIds[i] != id) continue;
    *out = cellGroups[i];
    freeCells(heap, cellGroups[i]);
    // removeSwap moves the last group into slot i, so the index of that group changes, while ids
    // stay fixed.
    cellGroups.removeSwap(i);
    cellGroupIds.removeSwap(i);
    return true;
  }
  hxLogStub("render scene: no cell group has id %llu\n", static_cast<unsigned long long>(id));
  return false;
}

// ---- the world's operations ----

namespace {

hxRenderScene* createForWorld(hxGameWorld* world) {
  hxGfxEngine* engine = world->engineSystems ? world->engineSystems->gfxEngine : nullptr;
  if (!engine) {
    hxLogStub("render scene: no graphics engine; the world has no render scene\n");
    return nullptr;
  }
  return createScene(engine);
}

void destroyForWorld(hxGameWorld*, hxRenderScene* scene) { hxRenderScene::destroy(scene); }

uint64_t addLevelCells(hxRenderScene* scene, const hxLevelCells* cells) {
  const uint64_t id = scene->addCellGroup(cells->boxMatrices, cells->halfExtents, cells->cellCount,
                                          cells->staticObjectCount, static_cast<uint32_t>(scene->staticObjects.size));
  if (id == hxCellGroupNone) return id;
  // addCellGroup has just appended, so the new group is the last one.
  const uint32_t group = static_cast<uint32_t>(scene->cellGroups.size - 1);
  const uint32_t c = cells->cellCount;
  uint64_t offsets[4] = {};
  for (uint32_t i = 0; i < c; ++i) {
    // counts is laid out by kind: all visible-object counts, then all visible-cell counts, and so
    // on, c apiece. Each kind's lists are concatenated, with each cell starting where the previous
    // cell's list ended.
    const uint32_t counts[4] = {cells->counts[i], cells->counts[c + i], cells->counts[2 * c + i],
                                cells->counts[3 * c + i]};
    scene->addCell(group, cells->lists[0] + offsets[0], cells->lists[1] + offsets[1], cells->lists[2] + offsets[2],
                   cells->lists[3] + offsets[3], counts);
    // The offsets advance even when addCell refuses a cell, so the following cells still read
    // their own lists.
    for (int kind = 0; kind < 4; ++kind) offsets[kind] += counts[kind];
  }
  return id;
}

void removeLevelCells(hxRenderScene* scene, uint64_t id) {
  hxVisibilityCellGroup removed;
  if (!scene->removeCellGroup(id, &removed)) return;
  // Groups that start after the removed level's meshes move down by its count. Removing meshes
  // 100-149 moves a group at 150 to 100.
  scene->shiftCellGroups(removed.firstStaticObject + removed.staticObjectCount,
                         -static_cast<int32_t>(removed.staticObjectCount));
}

bool addLightMaps(hxRenderScene* scene, hxTexture* const* textures, uint32_t count) {
  auto& list = scene->lightManager.lightMaps;
  const uint64_t before = list.size;
  // Each light map brings two textures, giving two views; a null texture stores a null view.
  for (uint64_t i = 0; i < 2 * uint64_t(count); ++i) {
    if (list.pushBack(textures[i] ? textures[i]->view : nullptr)) continue;
    hxLogStub("render scene: no room for %u light maps\n", count);
    while (list.size > before) list.removeAt(list.size - 1);
    return false;
  }
  return true;
}

void removeLightMaps(hxRenderScene* scene, uint32_t first, uint32_t count) {
  auto& list = scene->lightManager.lightMaps;
  const uint64_t from = 2 * uint64_t(first);
  // Each removeAt slides the later views down into position from, which is why from stays fixed.
  // The loop also stops at the end of the list.
  for (uint64_t i = 0; i < 2 * uint64_t(count) && from < list.size; ++i) list.removeAt(from);
  scene->renumberLightMaps(first, count);
}

// Aggregate initialisation is positional, so the functions must appear in the order of the table's
// members.
const hxWorldRenderSceneOps kWorldOps = {createForWorld, destroyForWorld, addLevelCells,
                                         removeLevelCells, addLightMaps,  removeLightMaps};

void registerWorldSystems(hxWorldSystemTable* table) {
  table->renderScene = &kWorldOps;
  table->sequenceTargets.setLightColour = hxSequenceSetLightColour;
}

void registerComponentTypes(hxGameEntityManager* manager) {
  hxRenderSceneRegisterComponentTypes(manager);
  hxRenderSceneRegisterLightComponentTypes(manager);
  hxRenderSceneRegisterMarkerComponentTypes(manager);
}

// The graphics engine's forward renderers draw through the scene library's operations.
bool startScene(const hxEngineModuleContext* context) {
  hxGfxEngine* engine = context->systems->gfxEngine;
  if (!engine) {
    hxLogStub("render scene: no graphics engine to give the forward renderer to\n");
    return false;
  }
  hxRegisterForwardRenderer(engine);
  return true;
}

}  // namespace

// Only the start, world-system and component-type hooks are given; the two null entries are left
// empty.
const hxEngineModule hxRenderSceneModule = {"render scene", startScene, nullptr, registerWorldSystems,
                                            registerComponentTypes, nullptr};
