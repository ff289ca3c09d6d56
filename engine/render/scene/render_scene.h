// hxRenderScene: the renderer's picture of one game world: its meshes (static ones placed by
// levels, dynamic ones that move), the visibility-cell groups of its levels and its lighting.
// Each world makes one on the graphics engine's heap A when it starts (createScene) and frees it
// when it is released; the world adds and removes its levels' cells and light maps through the
// operations the scene library registers (scene_module.h). The scene, its lists, a group's cell
// array and its copies of the visible-object and visible-caster lists live on the scene's heap;
// the boxes and the other two lists stay in the level's file record. Used by the world's thread.
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"
#include "engine/render/scene/scene_light_manager.h"
#include "engine/framework/level.h"

struct hxGfxEngine;
struct hxMeshLods;

enum hxSceneNodeFlags : uint32_t {
  hxSceneNodeShown = 1u << 0,
  hxSceneNodeInScene = 1u << 1,
};

// What a mesh puts into a scene; its component owns it (from graphics heap A).
struct hxSceneNode {
  Matrix4x4 world;   // row 3 the position
  hxMeshLods* lods;  // the component's table
  uint32_t flags;    // hxSceneNodeFlags
};

struct hxVisibilityCell {
  uint16_t* visibleObjects;       // indices into staticObjects, ascending
  const uint16_t* visibleCells;   // cells of the same group seen from this one
  uint16_t* visibleCasters;       // indices into staticObjects of meshes whose shadows show here
  const uint16_t* shadowCells;    // cells whose dynamic objects may cast a visible shadow here
  uint32_t visibleObjectCount;
  uint32_t visibleCellCount;
  uint32_t visibleCasterCount;
  uint32_t shadowCellCount;
};

struct hxVisibilityCellGroup {
  hxVisibilityCell* cells;        // room for cellCapacity cells
  const Matrix4x4* boxMatrices;   // per cell: world space into box space (p x M)
  const float* halfExtents;       // per cell: x, y, z in box space
  uint32_t cellCount;             // cells added so far
  uint32_t firstStaticObject;     // the level's first mesh in staticObjects
  uint32_t staticObjectCount;     // meshes the level added
  uint32_t cellCapacity;          // the cell count given when the group was added
};

struct hxRenderScene {
  // Meshes placed by levels; cells refer to them by index, so removals keep the order.
  hxInlineArray<hxSceneNode*, 128> staticObjects;
  hxInlineArray<hxSceneNode*, 128> dynamicObjects;
  hxInlineArray<hxVisibilityCellGroup, 1> cellGroups;  // one per level that brought cells
  hxInlineArray<uint64_t, 1> cellGroupIds;             // parallel to cellGroups
  hxSceneLightManager lightManager;
  hxHeap* heap = nullptr;

  // A scene with every list empty on heap and its light manager initialised; null (logged)
  // when the heap is exhausted.
  static hxRenderScene* create(hxHeap* heap);
  // Releases every list, frees the lights still registered and the cells of any group still
  // held, and frees the scene itself. A null scene does nothing.
  static void destroy(hxRenderScene* scene);

  // Moves each present LOD's light-map index (-1: none) of the node's table past the light maps
  // already in the scene, for a mesh entering it: indices count light maps, not views.
  void stampMeshLods(hxSceneNode* node);
  // Lowers by count every light-map index at or above first + count of the static nodes' LODs,
  // after light maps first .. first + count - 1 left the scene.
  void renumberLightMaps(uint32_t first, uint32_t count);

  // Appends a group with room for cellCount cells and the smallest id not in use, which it
  // returns; hxCellGroupNone (logged, nothing added) when the heap is exhausted.
  uint64_t addCellGroup(const Matrix4x4* boxMatrices, const float* halfExtents, uint32_t cellCount,
                        uint32_t staticObjectCount, uint32_t firstStaticObject);
  // Appends a cell to group groupIndex: copies of the visible objects and casters moved by the
  // group's first static object, the other two lists kept by reference. counts: visible
  // objects, visible cells, visible casters, shadow cells. The group's new cell count; the old
  // one (logged) for a bad group, a full group or an exhausted heap.
  uint32_t addCell(uint32_t groupIndex, const uint16_t* visibleObjects, const uint16_t* visibleCells,
                   const uint16_t* visibleCasters, const uint16_t* shadowCells, const uint32_t counts[4]);
  // Adds delta (modulo 2^16) to every visible-object and visible-caster index of cell.
  static void rebaseCellLists(hxVisibilityCell* cell, uint16_t delta);
  // Moves every group whose first static object is at or above threshold, with its cells'
  // visible objects and casters, by delta.
  void shiftCellGroups(uint32_t threshold, int32_t delta);
  // Frees the group of id with its cells and takes it and its id out (the last ones move into
  // their places). False (logged) when no group has that id; *out receives the removed group.
  bool removeCellGroup(uint64_t id, hxVisibilityCellGroup* out);
};

// The engine's scene operation: a scene on heap A; null (logged) when heap A cannot hold it.
hxRenderScene* createScene(hxGfxEngine* engine);
