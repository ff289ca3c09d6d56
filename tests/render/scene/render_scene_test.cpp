// The render scene's cell store, light-map list and mesh light-map numbering: on their own, and
// as worlds make and release their scenes and add and remove levels with visibility cells and
// light maps.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/render/gfx_device.h"
#include "engine/framework/world_systems.h"
#include "engine/render/renderable.h"
#include "engine/render/scene/render_scene.h"
#include "engine/render/scene/scene_module.h"
#include "engine/render/texture_cache.h"
#include "tests/framework/level_fixture.h"
#include "tests/render/scene/scene_engine.h"
#include "tools/content/texture_file.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_heap.h"

namespace {

// Copies count entries from a cell's list so the entries can be compared by value.
std::vector<uint16_t> listOf(const uint16_t* list, uint32_t count) { return std::vector<uint16_t>(list, list + count); }

class CellStore : public LogCaptureTest {
 protected:
  // The heap's free bytes are recorded before the scene exists, so TearDown can require that
  // destroy gives all of them back.
  void SetUp() override {
    freeAtStart = heap.freeBytes();
    scene = hxRenderScene::create(heap.get());
    ASSERT_NE(scene, nullptr);
  }
  void TearDown() override {
    hxRenderScene::destroy(scene);
    EXPECT_EQ(heap.freeBytes(), freeAtStart) << "the scene keeps heap memory";
  }

  // A group of cellCount cells at firstObject, each cell seeing objects {0, 2} and casting {1}.
  uint64_t group(uint32_t cellCount, uint32_t objects, uint32_t firstObject) {
    // addCellGroup returns the new id. The new group is the last one in cellGroups, which is why
    // each cell goes to index size - 1.
    const uint64_t id = scene->addCellGroup(&box, extents, cellCount, objects, firstObject);
    // The four counts match the lengths of visible, cells, casters and shadows, in that order.
    const uint32_t counts[4] = {2, 1, 1, 1};
    for (uint32_t i = 0; i < cellCount; ++i)
      scene->addCell(uint32_t(scene->cellGroups.size - 1), visible, cells, casters, shadows, counts);
    return id;
  }

  TestHeap heap{1 << 20};
  uint64_t freeAtStart = 0;
  hxRenderScene* scene = nullptr;
  const Matrix4x4 box = hxMatrix4x4Identity();
  const float extents[3] = {1, 2, 3};
  const uint16_t visible[2] = {0, 2};
  const uint16_t cells[1] = {0};
  const uint16_t casters[1] = {1};
  const uint16_t shadows[1] = {0};
};

TEST_F(CellStore, GroupsTakeTheSmallestIdNotInUse) {
  // Groups get ids 0, 1 and 2 in order of creation, with first objects 0, 3 and 6.
  EXPECT_EQ(group(1, 3, 0), 0u);
  EXPECT_EQ(group(1, 3, 3), 1u);
  EXPECT_EQ(group(1, 3, 6), 2u);
  hxVisibilityCellGroup removed{};
  // Removal copies the removed group out and fills its slot with the last group.
  ASSERT_TRUE(scene->removeCellGroup(1, &removed));
  EXPECT_EQ(removed.firstStaticObject, 3u);
  // The last group took the removed one's place.
  EXPECT_EQ(std::vector<uint64_t>(scene->cellGroupIds.begin(), scene->cellGroupIds.end()),
            (std::vector<uint64_t>{0, 2}));
  EXPECT_EQ(scene->cellGroups[1].firstStaticObject, 6u);
  // The new group reuses id 1, the smallest free id, even though id 3 has never been used.
  EXPECT_EQ(group(1, 3, 9), 1u);
  // An unknown id returns false and logs that id.
  EXPECT_FALSE(scene->removeCellGroup(5, &removed));
  EXPECT_TRUE(log.contains("no cell group has id 5"));
}

TEST_F(CellStore, CellsCopyTheirObjectListsFromTheGroupsFirstObjectAndKeepTheOthers) {
  // Group 0 has room for 2 cells and 4 objects, starting at object 10.
  scene->addCellGroup(&box, extents, 2, 4, 10);
  const uint32_t counts[4] = {2, 1, 1, 1};
  // addCell returns the group's cell count after the call: first 1, then 2. Once the group is full
  // it refuses and returns the count unchanged, and an index with no group returns 0.
  EXPECT_EQ(scene->addCell(0, visible, cells, casters, shadows, counts), 1u);
  EXPECT_EQ(scene->addCell(0, visible, cells, casters, shadows, counts), 2u);
  EXPECT_EQ(scene->addCell(0, visible, cells, casters, shadows, counts), 2u) << "the group holds two cells";
  EXPECT_EQ(scene->addCell(1, visible, cells, casters, shadows, counts), 0u) << "there is no group 1";
  EXPECT_TRUE(log.contains("already holds its 2 cells"));

  const hxVisibilityCell& cell = scene->cellGroups[0].cells[1];
  // Object and caster indices are copied and offset by the group's first object, so {0, 2} becomes
  // {10, 12} and {1} becomes {11}.
  EXPECT_EQ(listOf(cell.visibleObjects, cell.visibleObjectCount), (std::vector<uint16_t>{10, 12}));
  EXPECT_EQ(listOf(cell.visibleCasters, cell.visibleCasterCount), (std::vector<uint16_t>{11}));
  EXPECT_NE(cell.visibleObjects, visible);
  // The cell and shadow-cell lists are not copied: the cell points at the caller's arrays. The
  // group also keeps the caller's box and extents pointers.
  EXPECT_EQ(cell.visibleCells, cells);
  EXPECT_EQ(cell.shadowCells, shadows);
  EXPECT_EQ(visible[1], 2) << "the level's own list is left as it was";
  EXPECT_EQ(scene->cellGroups[0].boxMatrices, &box);
  EXPECT_EQ(scene->cellGroups[0].halfExtents, extents);

  // wrap copies the cell, list pointers included, so rebasing it rewrites the cell's own list.
  // Adding 0xFFF6 in 16-bit arithmetic takes 10 off each entry, turning {10, 12} back into {0, 2}.
  hxVisibilityCell wrap = cell;
  hxRenderScene::rebaseCellLists(&wrap, 0xFFF6);  // -10 modulo 2^16
  EXPECT_EQ(listOf(cell.visibleObjects, 2), (std::vector<uint16_t>{0, 2}));
}

TEST_F(CellStore, ShiftingMovesTheGroupsFromTheThresholdOn) {
  // The three groups have first objects 0, 3 and 5, holding 3, 2 and 4 objects.
  group(1, 3, 0);
  group(2, 2, 3);
  group(1, 4, 5);
  // Groups whose first object is at least 3 move down by 3, together with their object and caster
  // lists. The group at 0 is below the threshold and stays put.
  scene->shiftCellGroups(3, -3);  // the first group's three objects left
  EXPECT_EQ(scene->cellGroups[0].firstStaticObject, 0u);
  EXPECT_EQ(scene->cellGroups[1].firstStaticObject, 0u);
  EXPECT_EQ(scene->cellGroups[2].firstStaticObject, 2u);
  const hxVisibilityCell& untouched = scene->cellGroups[0].cells[0];
  EXPECT_EQ(listOf(untouched.visibleObjects, 2), (std::vector<uint16_t>{0, 2}));
  for (uint32_t i = 0; i < 2; ++i) {
    const hxVisibilityCell& moved = scene->cellGroups[1].cells[i];
    // In both of group 1's cells, {3, 5} and {4} return to {0, 2} and {1}.
    EXPECT_EQ(listOf(moved.visibleObjects, 2), (std::vector<uint16_t>{0, 2})) << i;
    EXPECT_EQ(listOf(moved.visibleCasters, 1), (std::vector<uint16_t>{1})) << i;
  }
  // Group 2's list {5, 7} becomes {2, 4}.
  EXPECT_EQ(listOf(scene->cellGroups[2].cells[0].visibleObjects, 2), (std::vector<uint16_t>{2, 4}));
}

TEST_F(CellStore, LightMapsComeAndGoTwoViewsAtATime) {
  hxWorldSystemTable table;
  // The module fills the table's renderScene operations, and the test calls them through the
  // table.
  hxRenderSceneModule.registerWorldSystems(&table);
  const hxWorldRenderSceneOps* ops = table.renderScene;
  std::vector<hxTexture> textures(6);
  std::vector<hxTexture*> pointers;
  for (size_t i = 0; i < textures.size(); ++i) {
    textures[i].view = reinterpret_cast<hxGpuShaderResourceView*>(uintptr_t(0x1000 + 16 * i));
    pointers.push_back(&textures[i]);
  }
  textures[5].view = nullptr;  // a missing texture still holds its place
  // Each light map takes two texture pointers. Count 2 takes textures 0-3 and count 1 at offset 4
  // takes textures 4 and 5, six entries in all. Texture 5's null view stays in its slot.
  ASSERT_TRUE(ops->addLightMaps(scene, pointers.data(), 2));
  ASSERT_TRUE(ops->addLightMaps(scene, pointers.data() + 4, 1));
  ASSERT_EQ(scene->lightManager.lightMaps.size, 6u);
  EXPECT_EQ(scene->lightManager.lightMaps[5], nullptr);

  // Removing light map 1 drops entries 2 and 3, the views of textures 2 and 3, and moves the later
  // entries down.
  ops->removeLightMaps(scene, 1, 1);  // the second light map of the first level
  const std::vector<hxGpuShaderResourceView*> left(scene->lightManager.lightMaps.begin(),
                                                   scene->lightManager.lightMaps.end());
  EXPECT_EQ(left, (std::vector<hxGpuShaderResourceView*>{textures[0].view, textures[1].view, textures[4].view,
                                                         nullptr}));
}

TEST_F(CellStore, StampingMovesLightMappedLodsPastTheLightMapsInTheScene) {
  // Three lods: one using light map 1, one with no light map, and one using light map 0.
  hxRenderableLod lods[3] = {};
  lods[0].lightMapIndex = 1;
  lods[1].lightMapIndex = -1;
  lods[2].lightMapIndex = 0;
  hxMeshLods table{};
  table.lods[0] = &lods[0];
  table.lods[1] = &lods[1];
  // Table slot 2 is left null, yet slot 3 is still stamped, so stamping does not stop at an empty
  // slot.
  table.lods[3] = &lods[2];
  hxSceneNode node{hxMatrix4x4Identity(), &table, hxSceneNodeShown};
  // Six entries make three light maps, so stamping adds 3: index 1 becomes 4 and index 0 becomes
  // 3.
  for (int i = 0; i < 6; ++i) scene->lightManager.lightMaps.pushBack(nullptr);  // three light maps
  scene->stampMeshLods(&node);
  EXPECT_EQ(lods[0].lightMapIndex, 4);
  EXPECT_EQ(lods[1].lightMapIndex, -1) << "none stays none";
  EXPECT_EQ(lods[2].lightMapIndex, 3);
  hxSceneNode bare{hxMatrix4x4Identity(), nullptr, 0};
  scene->stampMeshLods(&bare);  // a node without a table has nothing to stamp
}

TEST(RenderScene, ScenesComeFromHeapAAndFreeTheLightsStillRegistered) {
  SceneEngine heaps;
  const uint64_t freeA = heaps.freeA();
  // The scene, its light manager and the manager's lists all take their memory from heap A.
  hxRenderScene* scene = createScene(heaps.get());
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->heap, &heaps.get()->heapA);
  EXPECT_EQ(scene->lightManager.heap, &heaps.get()->heapA);
  EXPECT_EQ(scene->lightManager.lights.heap, &heaps.get()->heapA);
  EXPECT_EQ(scene->lightManager.volumeKeys.heap, &heaps.get()->heapA);
  for (int i = 0; i < 6; ++i) {  // past the list's inline four
    auto* light = static_cast<hxLight*>(hxAlloc(&heaps.get()->heapA, sizeof(hxLight)));
    *light = hxLight{};
    ASSERT_TRUE(scene->lightManager.addLight(light));
  }
  // This probe has a null texture. The heap check after destroy covers the probe list as well.
  scene->lightManager.addReflectionProbe(nullptr, {{0, 0, 0}, 1});
  hxRenderScene::destroy(scene);
  // Heap A is back at its starting free count, so destroy freed the six lights still registered
  // along with the lists' storage.
  EXPECT_EQ(heaps.freeA(), freeA);

  LogCapture log;
  // With heap A exhausted, creation returns null and logs the failure.
  heaps.exhaust(&heaps.get()->heapA);
  EXPECT_EQ(createScene(heaps.get()), nullptr);
  EXPECT_TRUE(log.contains("out of memory for a scene"));
}

// ---- worlds with levels ----

// Levels added to a world whose render scene is the real one on a graphics engine's heap A, with
// light maps through a texture cache over a software device.
class SceneLevels : public LevelFixture {
 protected:
  void SetUp() override {
    LevelFixture::SetUp();
    // The fixture's own world is destroyed so it can be remade with the render scene module and
    // with this engine as its graphics engine.
    hxGameWorld::destroy(world);
    table = FakeWorldSystems::table();
    hxRenderSceneModule.registerWorldSystems(&table);
    systems.worldSystems = &table;
    systems.gfxEngine = sceneEngine.get();
    // Free counts are taken before the world makes its scene. TearDown can then require heap A to
    // be fully returned and heap B to be unchanged.
    freeA = sceneEngine.freeA();
    freeB = sceneEngine.freeB();
    world = hxGameWorld::create(&systems, heap.get());
    ASSERT_NE(world->renderScene, nullptr);
    EXPECT_EQ(world->renderScene->heap, &sceneEngine.get()->heapA);

    hxGpuDevice* gpu = nullptr;
    // A GPU device and a texture cache for light maps. The cache is handed to the world manager,
    // so the light-map names in levels load through it.
    hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &gpu, nullptr, &context);
    device = hxGfxDevice::create(deviceHeap.get(), gpu);
    textures.init(&files, heap.get(), device);
    worldManager.textureCache = &textures;
    // Only lm0 is written as a 2x2 texture file. missing.tex never exists, so its light-map
    // entries hold nullptr.
    put("lm0.tex_win_d3d", TextureFile::laidOut(hxTextureKind2D, 2, 2, 1, 1, hxGpuFormatR8G8B8A8Unorm).bytes());
    put("box.ent", EntFile{}.bytes());
  }

  void TearDown() override {
    // The base teardown runs first. The checks after it require both heaps back at their starting
    // counts and no texture left in the cache.
    LevelFixture::TearDown();
    EXPECT_EQ(sceneEngine.freeA(), freeA) << "the world's scene keeps heap A memory";
    EXPECT_EQ(sceneEngine.freeB(), freeB);
    EXPECT_EQ(textures.textures.map.count, 0u) << "a light map is still held";
    // The device is destroyed before the context is released, and no GPU object may remain
    // afterwards.
    hxGfxDevice::destroy(device);
    context->release();
    EXPECT_EQ(hxGpuLiveObjectTotal(), 0u);
  }

  // A version-3 level of one entry with objects static objects and the given cells.
  hxGameLevel* load(const std::string& name, uint32_t objects, std::vector<LvlFile::Cell> cells,
                    std::vector<std::string> lightMaps = {}) {
    LvlFile lvl;
    lvl.entries.push_back({"pkg/box.ent", name, LevelEntryAddToWorld, hxMatrix4x4Identity(), {}, {}});
    lvl.staticObjects = objects;
    lvl.cells = std::move(cells);
    lvl.lightMapTextures = std::move(lightMaps);
    put(name + ".lvl", lvl.bytes());
    // The file is written as name.lvl and loaded from the pkg/ path. Its entry names pkg/box.ent,
    // the file put in SetUp.
    return worldManager.loadGameLevel(("pkg/" + name + ".lvl").c_str());
  }

  hxWorldSystemTable table;
  SceneEngine sceneEngine;
  uint64_t freeA = 0, freeB = 0;
  TestHeap deviceHeap;  // the device outlives the fixture heap's final check
  hxGpuContext* context = nullptr;
  hxGfxDevice* device = nullptr;
  hxTextureCache textures;
};

LvlFile::Cell cell(std::vector<uint16_t> objects, std::vector<uint16_t> seen, std::vector<uint16_t> casters,
                   std::vector<uint16_t> shadows) {
  // The four lists are in addCell's order: objects, cells seen, casters and shadow cells.
  LvlFile::Cell c;
  c.lists[0] = std::move(objects);
  c.lists[1] = std::move(seen);
  c.lists[2] = std::move(casters);
  c.lists[3] = std::move(shadows);
  return c;
}

TEST_F(SceneLevels, ALevelsCellsFollowItsMeshesAndLeaveWithIt) {
  // Level a has 3 static objects in 2 cells; level b has 2 objects in 1 cell.
  hxGameLevel* a = load("a", 3, {cell({0, 2}, {1}, {1}, {0}), cell({1}, {0}, {}, {1})});
  hxGameLevel* b = load("b", 2, {cell({0, 1}, {0}, {1}, {})});
  hxGameLevel* plain = load("plain", 0, {});  // no static objects: no group
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(plain, nullptr);
  hxRenderScene* scene = world->renderScene;

  ASSERT_TRUE(world->addLevelImmediate(a, hxMatrix4x4Identity()));
  hxSceneNode* meshes[3] = {};
  // Three null entries raise the scene's static object count to 3, so b's group starts at object 3
  // and its lists are offset by 3.
  for (hxSceneNode*& mesh : meshes) scene->staticObjects.pushBack(mesh);  // a's meshes enter the scene
  ASSERT_TRUE(world->addLevelImmediate(b, hxMatrix4x4Identity()));
  ASSERT_TRUE(world->addLevelImmediate(plain, hxMatrix4x4Identity()));
  ASSERT_EQ(scene->cellGroups.size, 2u);
  // a took id 0 and b took id 1; plain made no group.
  EXPECT_EQ(b->cellGroupId, 1u);
  EXPECT_EQ(plain->cellGroupId, hxCellGroupNone);
  const hxVisibilityCellGroup& late = scene->cellGroups[1];
  EXPECT_EQ(late.firstStaticObject, 3u);
  EXPECT_EQ(late.cellCount, 1u);
  // b's {0, 1} becomes {3, 4} and its caster {1} becomes {4}. Its seen-cell list is the one in b's
  // own file.
  EXPECT_EQ(listOf(late.cells[0].visibleObjects, 2), (std::vector<uint16_t>{3, 4}));
  EXPECT_EQ(listOf(late.cells[0].visibleCasters, 1), (std::vector<uint16_t>{4}));
  EXPECT_EQ(late.cells[0].visibleCells, b->file->cells.lists[1]);
  // a's second cell starts at object 0, so its list {1} is unchanged.
  EXPECT_EQ(listOf(scene->cellGroups[0].cells[1].visibleObjects, 1), (std::vector<uint16_t>{1}));

  scene->staticObjects.clear();  // a's meshes leave with it
  // Removing a drops its group and shifts b's group down by a's 3 objects, back to first object 0.
  // b keeps id 1.
  ASSERT_TRUE(world->removeLevelImmediate(a));
  ASSERT_EQ(scene->cellGroups.size, 1u);
  EXPECT_EQ(scene->cellGroupIds[0], 1u);
  EXPECT_EQ(scene->cellGroups[0].firstStaticObject, 0u);
  EXPECT_EQ(listOf(scene->cellGroups[0].cells[0].visibleObjects, 2), (std::vector<uint16_t>{0, 1}));
  EXPECT_EQ(listOf(scene->cellGroups[0].cells[0].visibleCasters, 1), (std::vector<uint16_t>{1}));
  // a is released only after it has left the world.
  worldManager.releaseGameLevel(a);
  // b and plain stay in the world: releasing it takes them out, frees their cells and releases them.
}

TEST_F(SceneLevels, LightMapsComeFromTheTextureCacheAndAreCountedInLightMaps) {
  // a lists 4 textures, which make two light maps, and three of them name lm0. b lists 2 textures,
  // one light map.
  hxGameLevel* a = load("a", 0, {}, {"pkg/lm0.tex", "pkg/lm0.tex", "pkg/missing.tex", "pkg/lm0.tex"});
  hxGameLevel* b = load("b", 0, {}, {"pkg/lm0.tex", "pkg/missing.tex"});
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  hxTexture* lm0 = a->file->lightMapTextures[0];
  ASSERT_NE(lm0->view, nullptr);
  // lm0's reference count is 4: three references from a and one from b.
  EXPECT_EQ(textures.textures.find(lm0->key)->referenceCount, 4u);

  const auto& list = world->renderScene->lightManager.lightMaps;
  ASSERT_TRUE(world->addLevelImmediate(a, hxMatrix4x4Identity()));
  ASSERT_TRUE(world->addLevelImmediate(b, hxMatrix4x4Identity()));
  // a's four entries come first, then b's two, with each missing texture as nullptr.
  EXPECT_EQ(std::vector<hxGpuShaderResourceView*>(list.begin(), list.end()),
            (std::vector<hxGpuShaderResourceView*>{lm0->view, lm0->view, nullptr, lm0->view, lm0->view, nullptr}));
  ASSERT_TRUE(world->removeLevelImmediate(a));
  // Removing a leaves b's pair at the front of the list.
  EXPECT_EQ(std::vector<hxGpuShaderResourceView*>(list.begin(), list.end()),
            (std::vector<hxGpuShaderResourceView*>{lm0->view, nullptr}));
  worldManager.releaseGameLevel(a);
  // Releasing a drops its three references, leaving b's one.
  EXPECT_EQ(textures.textures.find(lm0->key)->referenceCount, 1u);
  // b goes with the world; its last light map with it.
}

// The meshes of two light-mapped levels: each is stamped as it enters, before its level's
// light maps are appended; when the first level leaves, the second's meshes follow its light
// maps down by the first's count.
TEST_F(SceneLevels, RemovingALevelRenumbersTheLightMapsOfTheMeshesAfterIt) {
  hxGameLevel* a = load("a", 0, {}, {"pkg/lm0.tex", "pkg/lm0.tex", "pkg/lm0.tex", "pkg/lm0.tex"});
  hxGameLevel* b = load("b", 0, {}, {"pkg/lm0.tex", "pkg/lm0.tex", "pkg/lm0.tex", "pkg/lm0.tex"});
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  hxRenderScene* scene = world->renderScene;

  hxRenderableLod lodsA[1] = {}, lodsB[2] = {};
  lodsA[0].lightMapIndex = 1;
  lodsB[0].lightMapIndex = 1;
  lodsB[1].lightMapIndex = -1;
  hxMeshLods tableA{}, tableB{};
  tableA.lods[0] = &lodsA[0];
  tableB.lods[0] = &lodsB[0];
  tableB.lods[2] = &lodsB[1];
  hxSceneNode nodeA{hxMatrix4x4Identity(), &tableA, hxSceneNodeShown};
  hxSceneNode nodeB{hxMatrix4x4Identity(), &tableB, hxSceneNodeShown};

  // nodeA is stamped before a enters, while the scene has no light maps, so its index 1 stays 1.
  scene->stampMeshLods(&nodeA);
  scene->staticObjects.pushBack(&nodeA);
  ASSERT_TRUE(world->addLevelImmediate(a, hxMatrix4x4Identity()));
  // nodeB is stamped after a's two light maps, four entries, have been appended, so its index 1
  // becomes 3.
  scene->stampMeshLods(&nodeB);
  scene->staticObjects.pushBack(&nodeB);
  ASSERT_TRUE(world->addLevelImmediate(b, hxMatrix4x4Identity()));
  EXPECT_EQ(lodsA[0].lightMapIndex, 1);
  EXPECT_EQ(lodsB[0].lightMapIndex, 3) << "behind a's two light maps";
  EXPECT_EQ(scene->lightManager.lightMaps.size, 8u);

  // nodeA leaves first, so removing a renumbers nodeB's lods down by a's two light maps: 3 goes
  // back to 1, and -1 is unchanged.
  scene->staticObjects.removeAt(0);  // a's mesh leaves with it
  ASSERT_TRUE(world->removeLevelImmediate(a));
  EXPECT_EQ(scene->lightManager.lightMaps.size, 4u);
  EXPECT_EQ(lodsB[0].lightMapIndex, 1) << "b's light map 1 is light map 1 again";
  EXPECT_EQ(lodsB[1].lightMapIndex, -1);
  worldManager.releaseGameLevel(a);
  // The nodes live on this test's stack, so the scene's list is emptied before they go out of
  // scope.
  scene->staticObjects.clear();
}

// A world whose engine has no graphics engine has no scene and skips every scene call.
TEST_F(SceneLevels, AWorldWithoutAGraphicsEngineHasNoScene) {
  hxGameLevel* a = load("a", 2, {cell({0}, {0}, {}, {})}, {"pkg/lm0.tex", "pkg/lm0.tex"});
  ASSERT_NE(a, nullptr);
  // Only the new world lacks a graphics engine; the fixture's world keeps its scene.
  systems.gfxEngine = nullptr;
  hxGameWorld* bare = hxGameWorld::create(&systems, heap.get());
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->renderScene, nullptr);
  EXPECT_TRUE(log.contains("no graphics engine"));
  // Adding and removing the level still succeed, even though there is no scene to take a's cells
  // and light maps.
  EXPECT_TRUE(bare->addLevelImmediate(a, hxMatrix4x4Identity()));
  EXPECT_TRUE(bare->removeLevelImmediate(a));
  hxGameWorld::destroy(bare);
  // a is released only after it has left the bare world.
  worldManager.releaseGameLevel(a);
}

}  // namespace
