// The operations a game world calls on its render scene. The scene library registers them in
// the world-system table (engine/framework/world_systems.h); without them a world has no scene.
#pragma once
#include <cstdint>

struct hxGameWorld;
struct hxRenderScene;
struct hxTexture;
struct Matrix4x4;

constexpr uint64_t hxCellGroupNone = ~uint64_t(0);

// A level's visibility cells as its level file holds them. The scene keeps pointers to the
// boxes and to the visible-cell and shadow-cell lists, so they must outlive the cells' stay.
struct hxLevelCells {
  const Matrix4x4* boxMatrices;  // per cell: from world space into the cell's box space
  const float* halfExtents;      // per cell: x, y, z
  // 4 x cellCount: the visible objects of every cell, then the visible cells of every cell,
  // then the visible casters, then the shadow cells.
  const uint32_t* counts;
  // Per kind in the same order, every cell's list one after another in cell order. Visible
  // objects and casters count from the level's first static object.
  const uint16_t* lists[4];
  uint32_t cellCount;
  uint32_t staticObjectCount;  // meshes the level brings into the static-object list
};

struct hxWorldRenderSceneOps {
  // hxGfxEngine::createScene for the world; null when it cannot be made.
  hxRenderScene* (*create)(hxGameWorld* world);
  // Releases the scene's lists and light data and frees it.
  void (*destroy)(hxGameWorld* world, hxRenderScene* scene);
  // Adds a level's cell group, starting at the scene's current static-object count, and its
  // cells; the group's id, or hxCellGroupNone (logged) when it cannot be stored.
  uint64_t (*addCells)(hxRenderScene* scene, const hxLevelCells* cells);
  // Removes the group of id with its cells, and moves the groups after its static objects down
  // by its static-object count.
  void (*removeCells)(hxRenderScene* scene, uint64_t groupId);
  // Appends count light maps, the views of two textures each (light map k is views 2k and
  // 2k + 1; a missing texture gives a null view). False (logged, nothing added) when the list
  // cannot grow.
  bool (*addLightMaps)(hxRenderScene* scene, hxTexture* const* textures, uint32_t count);
  // Removes count light maps from light map first on; the later ones move down.
  void (*removeLightMaps)(hxRenderScene* scene, uint32_t first, uint32_t count);
};
