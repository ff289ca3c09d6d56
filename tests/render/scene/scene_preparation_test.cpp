// Scene preparation: which meshes each view and its shadow view get, in which queues, with
// which levels of detail and receiver flags, and the fitted shadow cameras. Scenes come from the
// content writers; keys hash pointers, so they are worked out from the items' own fields.
#include "engine/render/scene/scene_preparation.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <tuple>

#include "tests/render/scene/queue_key.h"
#include "tools/content/probe_grids.h"
#include "tests/render/scene/scene_frame.h"

namespace {

using ScenePreparation = SceneFrame;

bool finite(const Matrix4x4& m) { return hxMatrix4x4IsFinite(m); }

TEST_F(ScenePreparation, SetFlagsChooseTheQueueAndTheShadowRangeTheReceivers) {
  mainLight();
  struct Case {
    const char* set;
    float z;          // in front of the camera
    uint32_t queue;   // in the frame view
    bool casts;
  };
  const Case cases[] = {
      {"nocast", -10, 4, false},   {"opaque", -10, 4, true},   {"twosided", -10, 5, true},
      {"group", -10, 6, true},     {"both", -10, 7, true},     {"opaque", -200, 0, false},
      {"twosided", -200, 1, false}, {"sorted", -10, 8, true},  {"sorted", -200, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " at " + std::to_string(c.z));
    scene->staticObjects.clear();
    node(table(c.set), 0, 0, c.z);
    frame();
    std::vector<uint64_t> expected(9, 0);
    expected[c.queue] = 1;
    EXPECT_EQ(sizes(view), expected);
    EXPECT_EQ(items(shadow()), c.casts ? 1u : 0u);
    if (c.casts) {
      const uint32_t shadowQueue = c.queue == 8 ? 8 : 4 + (c.queue & 3);
      EXPECT_EQ(shadow()->queues[shadowQueue].size, 1u) << "casters are receivers of the shadow view";
      const hxRenderQueueItem& caster = shadow()->queues[shadowQueue][0];
      EXPECT_EQ(caster.lighting.lights[0], nullptr) << "casters carry no lighting";
    }
    endRender(engine.get());
  }
}

TEST_F(ScenePreparation, ItemsCarryTheMeshWorldLightingAndKey) {
  hxLight* light = mainLight();
  hxSceneNode* n = node(table("opaque"), 1, 2, -10);
  frame();
  ASSERT_EQ(view->queues[4].size, 1u);
  const hxRenderQueueItem& item = view->queues[4][0];
  EXPECT_EQ(item.mesh, n->lods->lods[0]->model.meshes[0]);
  EXPECT_EQ(item.skeleton, nullptr);
  EXPECT_EQ(item.world.m[13], 2.0f);
  EXPECT_EQ(item.lightMap, -1);
  EXPECT_EQ(item.lighting.lights[0], light);
  EXPECT_EQ(item.key, expectedQueueKey(item.lighting, item.mesh, item.mesh->parts()[0].shaderSet, -1, 0));
  EXPECT_EQ(engine->currentScene, scene);
}

// A light-mapped LOD's index and its two pairs of coordinates travel in every item of its parts,
// drawn and casting, and its lighting is the lights alone: the probe volume over both meshes
// reaches only the one without a light map.
TEST_F(ScenePreparation, LightMappedItemsCarryTheirLightMapAndSkipTheProbeVolumes) {
  hxLight* light = mainLight();
  hxMeshLods* mapped = table("opaque");
  mapped->lods[0]->lightMapIndex = 3;
  const float coords[4] = {0.5f, 0.25f, 0.125f, 0.75f};
  std::memcpy(mapped->lods[0]->lightMapCoords, coords, sizeof(coords));
  node(mapped, 0, 0, -10);
  node(table("opaque"), 1, 0, -10);
  const ProbeGridBlock volume = uniformProbeGrid(0.5f, 0, -10, 4, 0.9f, 1.0f, 0.25f);
  ASSERT_TRUE(scene->lightManager.addProbeVolume(volume.volume(), volume.key()));
  frame();
  for (const hxRenderView* v : {view, shadow()}) {
    ASSERT_EQ(v->queues[4].size, 2u);
    for (const hxRenderQueueItem& item : v->queues[4]) {
      const bool isMapped = item.world.m[12] == 0.0f;
      SCOPED_TRACE(std::string(v == view ? "drawn" : "casting") + (isMapped ? ", light-mapped" : ", plain"));
      EXPECT_EQ(item.lightMap, isMapped ? 3 : -1);
      const std::vector<float> values(item.lightMapValues, item.lightMapValues + 4);
      EXPECT_EQ(values, isMapped ? std::vector<float>(coords, coords + 4) : std::vector<float>(4, 0.0f));
      EXPECT_EQ(item.key, expectedQueueKey(item.lighting, item.mesh, item.mesh->parts()[0].shaderSet, item.lightMap, 0));
      if (v != view) continue;
      EXPECT_EQ(item.lighting.lights[0], light);
      // The volume's probes: coefficient k is 1 + k, the shadow term 0.25.
      EXPECT_FLOAT_EQ(item.lighting.shadowTerm, isMapped ? 1.0f : 0.25f);
      EXPECT_FLOAT_EQ(item.lighting.sh[5], isMapped ? 0.0f : 6.0f);
    }
  }
  scene->lightManager.removeProbeVolume(volume.key());
}

TEST_F(ScenePreparation, ShownBitsFrustumAndLevelsOfDetailDecideWhatIsDrawn) {
  hxMeshLods* far = table("opaque");
  far->thresholds[0] = 100.0f;  // squared distance
  node(far, 0, 0, -10);                         // exactly at the switch distance: drawn
  node(far, 0, 0, -10.5f);                      // beyond every switch distance
  node(table("opaque"), 0, 0, 10);              // behind the camera
  node(table("opaque"), 0, 0, -5, false, 0);    // hidden static mesh, no cells
  node(table("opaque"), 0, 0, -5, true, 0);     // hidden dynamic mesh
  node(table("opaque"), 0, 0, -6, true);        // shown dynamic mesh
  frame();
  EXPECT_EQ(items(view), 2u);
}

TEST_F(ScenePreparation, ADynamicMeshInASceneWithoutCellsIsQueuedAndCasts) {
  mainLight();
  node(table("opaque"), 0, 0, -10, true);
  frame();
  EXPECT_EQ(view->queues[4].size, 1u);
  EXPECT_EQ(shadow()->queues[4].size, 1u);
}

TEST_F(ScenePreparation, SkinnedMeshesAreTestedByTheirJointsAndStamped) {
  mainLight();
  node(table("skin"), 0, 0, -10);
  frame();
  ASSERT_EQ(view->queues[4].size, 1u);
  const hxRenderQueueItem& item = view->queues[4][0];
  ASSERT_NE(item.skeleton, nullptr);
  EXPECT_EQ(shadow()->queues[4].size, 1u);
  EXPECT_EQ(engine->paletteSlotCount, 2u) << "the drawn and the casting item each take a row";
  EXPECT_EQ(item.paletteWord, 0u);
  EXPECT_EQ(shadow()->queues[4][0].paletteWord, 1u);
  EXPECT_EQ(engine->paletteWidth, 2 * kSkinJoints);
}

TEST_F(ScenePreparation, TheShadowLodSelector) {
  mainLight();
  struct Case {
    int32_t selector;
    float distance;   // squared threshold of the only LOD
    uint64_t casters;
    bool logged;
  };
  const Case cases[] = {{5, 1e6f, 1, false}, {5, 50.0f, 0, false}, {-1, 1e6f, 0, false},
                        {0, 50.0f, 1, false}, {2, 1e6f, 0, false}, {7, 1e6f, 0, true}, {-3, 1e6f, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    log.clear();
    scene->staticObjects.clear();
    hxMeshLods* lods = table("opaque");
    lods->shadowLod = uint32_t(c.selector);
    lods->thresholds[0] = c.distance;
    node(lods, 0, 0, -10);
    node(lods, 1, 0, -10);
    frame();
    EXPECT_EQ(items(shadow()), 2 * c.casters);
    EXPECT_EQ(log.contains("shadow LOD selector"), c.logged);
    if (c.logged) {
      EXPECT_EQ(log.count(), 1u) << "once per table";
    }
    endRender(engine.get());
  }
}

TEST_F(ScenePreparation, APartWithoutASetIsNotQueuedAndLoggedOncePerMesh) {
  ModelFile model;
  model.meshes[0].parts = {ModelFile::Part{}, ModelFile::Part{}, ModelFile::Part{}};
  writeContent("three", model, {{0, 0, "engine/s/opaque.shs"}, {0, 1, "engine/s/opaque.shs"}, {0, 2, "engine/s/opaque.shs"}});
  hxMeshLods* lods = table("three");
  hxMeshPart* parts = lods->lods[0]->model.meshes[0]->parts();
  hxShaderSet* set = parts[0].shaderSet;
  parts[0].shaderSet = parts[2].shaderSet = nullptr;
  node(lods, 0, 0, -10);
  log.clear();
  frame();
  EXPECT_EQ(items(view), 1u);
  EXPECT_EQ(view->queues[0][0].subMesh, 1u);
  EXPECT_EQ(log.count(), 1u);
  parts[0].shaderSet = parts[2].shaderSet = set;
}

// Two cell groups over x < 0 and x > 0 (one cell each, boxes 10 wide): cell lists pick the
// static meshes and decide whether dynamic meshes are seen from the eye's cell.
class SceneCells : public SceneFrame {
 protected:
  void SetUp() override {
    SceneFrame::SetUp();
    for (int g = 0; g < 2; ++g) {
      boxes[g] = hxMatrix4x4Identity();
      boxes[g].m[12] = g == 0 ? 10.0f : -10.0f;  // p x M = p - centre
      const uint32_t id = uint32_t(scene->addCellGroup(&boxes[g], half, 1, 0, 0));
      (void)id;
    }
  }
  void addCell(uint32_t group, std::vector<uint16_t> objects, std::vector<uint16_t> cells,
               std::vector<uint16_t> casters, std::vector<uint16_t> shadowCells) {
    lists.push_back(cells);
    lists.push_back(shadowCells);
    const uint32_t counts[4] = {uint32_t(objects.size()), uint32_t(cells.size()), uint32_t(casters.size()),
                                uint32_t(shadowCells.size())};
    scene->addCell(group, objects.data(), lists[lists.size() - 2].data(), casters.data(), lists.back().data(), counts);
  }
  Matrix4x4 boxes[2];
  float half[3] = {10, 10, 100};
  std::vector<std::vector<uint16_t>> lists;
};

// The x of every item's position in v, sorted.
std::vector<float> positions(const hxRenderView* v) {
  std::vector<float> xs;
  for (const hxRenderQueue& q : v->queues)
    for (const hxRenderQueueItem& item : q) xs.push_back(item.world.m[12]);
  std::sort(xs.begin(), xs.end());
  return xs;
}

TEST_F(SceneCells, FoundCellsListTheStaticMeshesAHiddenListedOneIncluded) {
  mainLight();
  for (int i = 0; i < 4; ++i) node(table("opaque"), -1.0f - i, 0, -10, false, i == 1 ? 0u : uint32_t(hxSceneNodeShown));
  lists.reserve(16);
  addCell(0, {0, 1}, {0}, {1}, {0});
  addCell(1, {3}, {0}, {}, {0});
  frame();
  EXPECT_EQ(positions(view), (std::vector<float>{-4, -2, -1})) << "meshes 0, 1 (hidden but listed) and 3";
  EXPECT_EQ(positions(shadow()), (std::vector<float>{-2})) << "only mesh 1 casts";
  endRender(engine.get());

  camera.setLookAt({0, 0, 500}, {0, 0, 499}, {0, 1, 0});  // outside every cell: cells not used
  frame();
  EXPECT_EQ(positions(view), (std::vector<float>{-4, -3, -1})) << "every shown static mesh; not the hidden one";
}

TEST_F(SceneCells, DynamicMeshesFollowTheVisibleAndShadowCellsOfTheEyesCell) {
  mainLight();
  lists.reserve(16);
  addCell(0, {}, {}, {}, {});   // sees no cell, not even its own
  addCell(1, {}, {0}, {}, {});  // sees itself, no shadow cells
  static const uint16_t kCellZero[1] = {0};
  struct Case {
    float x;
    bool groupOneSees;   // group 1's cell lists itself as visible
    bool groupZeroShadows;  // group 0's cell lists itself among its shadow cells
    uint64_t drawn, cast;
  };
  // The eye (x = 0) lies in both boxes; x = 0 lies in both, x = -1 only in group 0's.
  const Case cases[] = {
      {0, true, false, 1, 0},   // seen through group 1; no group lets it cast
      {-1, false, false, 1, 1},  // group 1 cannot judge an object outside its cells: granted
      {0, false, true, 0, 1},   // no group sees it; group 0 lets it cast
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    scene->dynamicObjects.clear();
    scene->cellGroups[1].cells[0].visibleCellCount = c.groupOneSees ? 1 : 0;
    scene->cellGroups[0].cells[0].shadowCells = kCellZero;
    scene->cellGroups[0].cells[0].shadowCellCount = c.groupZeroShadows ? 1 : 0;
    node(table("opaque"), c.x, 0, -10, true);
    frame();
    EXPECT_EQ(items(view), c.drawn);
    EXPECT_EQ(items(shadow()), c.cast);
    endRender(engine.get());
  }
}

TEST_F(ScenePreparation, ShadowCamerasAreFiniteWithAndWithoutCastersOrAMainLight) {
  struct Case {
    bool light;
    bool caster;
  };
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(std::to_string(c.light) + std::to_string(c.caster));
    scene->staticObjects.clear();
    if (c.light && !scene->lightManager.lights.size) mainLight();
    if (!c.light && scene->lightManager.lights.size) scene->lightManager.lights[0]->flags &= ~hxLightCastsShadow;
    node(table(c.caster ? "opaque" : "nocast"), 0, 0, -10);
    frame();
    const hxGfxCamera& s = shadow()->renderCamera;
    EXPECT_TRUE(finite(s.view) && finite(s.proj));
    EXPECT_GT(s.right, s.left);
    EXPECT_GT(s.top, s.bottom);
    EXPECT_GT(s.far, s.near);
    EXPECT_EQ(items(shadow()), c.light && c.caster ? 1u : 0u);
    endRender(engine.get());
  }
}

TEST_F(ScenePreparation, FittedBoundsStayOnWorldAnchoredTexels) {
  const Vector3 d = {0.3f, -1.0f, 0.2f};
  mainLight(d);
  for (int i = 0; i < 5; ++i) node(table("opaque"), -8.0f + 4 * i, 0, -15);
  // The light's right and up axes, as the fit builds them (z has the smallest component).
  const Vector3 right = hxNormalised(hxCross(d, {0, 0, 1}));
  const Vector3 up = hxCross(right, d);
  for (float step : {0.0f, 0.013f, 0.37f, 0.5f, 1.71f}) {
    SCOPED_TRACE(step);
    camera.setLookAt({step, 0, -step}, {step, 0, -step - 1}, {0, 1, 0});
    frame();
    const hxGfxCamera& s = shadow()->renderCamera;
    ASSERT_GT(s.right, s.left);
    // The eye of the light view is the frustum centre: its anchors.
    const float ax = hxDot(s.eye, right), ay = hxDot(s.eye, up);
    // The snapped width is 512 to 514 texels of the fitted range.
    for (auto [low, high, anchor] : {std::tuple{s.left, s.right, ax}, std::tuple{s.bottom, s.top, ay}}) {
      bool whole = false;
      for (float texels : {512.0f, 513.0f, 514.0f}) {
        const float texel = (high - low) / texels;
        const float a = (low + anchor) / texel, b = (high + anchor) / texel;
        whole = whole || (std::fabs(a - std::round(a)) < 2e-3f && std::fabs(b - std::round(b)) < 2e-3f);
      }
      EXPECT_TRUE(whole) << low << " " << high << " " << anchor;
    }
    endRender(engine.get());
  }
}

// One caster under a light straight down, seen by an orthographic view, fitted by hand.
// View: eye (0.23, 2, 0.6) looking down -z, box x +-8, y +-6, near 1, far 100; the light's
// shadow distance 41 cuts the range at 41, so the range's corners span x -7.77..8.23,
// y -4..8, z -40.4..-0.4 and its centre is (0.23, 2, -20.4).
// Light d = (0, -1, 0): x and z tie as smallest, z is taken; right c = d x z = (-1, 0, 0), up
// e = c x d = (0, 0, 1). The light view at the centre maps p to (-(px - 0.23), pz + 20.4,
// py - 2): bounds x -8..8, y -20..20, z -6..6.
// Caster: the box's unit sphere at (1.8, -1, -10.6), in light space (-1.57, 9.8, -3); its
// rectangle x -2.57..-0.57, y 8.8..10.8 gives lo x -3, hi x 0, lo y 8, hi y 11: 3 units each.
// Anchors ax = centre . c = -0.23, ay = centre . e = -20.4.
// ESM on, 512 texels of 3/512:
//   left   = floor((-0.23 - 3) / (3/512)) = floor(-551.25) = -552 -> -552 x 3/512 + 0.23 = -3.004375
//   right  = ceil(-0.23 / (3/512)) = ceil(-39.25) = -39 -> -39 x 3/512 + 0.23 = 0.001484375
//   bottom = floor((-20.4 + 8) / (3/512)) = floor(-2116.27) = -2117 -> +20.4 = 7.995703125
//   top    = ceil((-20.4 + 11) / (3/512)) = ceil(-1604.27) = -1604 -> +20.4 = 11.0015625
// ESM off, 1024 texels of 3/1024:
//   left   = floor(-1102.51) = -1103 -> -1103 x 3/1024 + 0.23 = -3.0014453125
//   right  = ceil(-78.51) = -78 -> 0.001484375
//   bottom = floor(-4232.53) = -4233 -> 7.9986328125
//   top    = ceil(-3208.53) = -3208 -> 11.0015625
// near = -(largest caster depth -3 + 1) = 2; far = -(bounds min z) = 6.
TEST_F(ScenePreparation, TheShadowCameraIsFittedToTheCastersOnTexelsOfTheMapsResolution) {
  mainLight({0, -1, 0}, 41.0f);
  node(table("opaque"), 1.8f, -1.0f, -10.6f);
  camera.setLookAt({0.23f, 2, 0.6f}, {0.23f, 2, -0.4f}, {0, 1, 0});
  camera.setOrthographicProjection(-8, 8, -6, 6, 1, 100);
  struct Case {
    uint32_t esm;
    float left, right, bottom, top;
  };
  const Case cases[] = {{1, -3.004375f, 0.001484375f, 7.995703125f, 11.0015625f},
                        {0, -3.0014453125f, 0.001484375f, 7.9986328125f, 11.0015625f}};
  const uint32_t esm = engine->shadowFilter.enabled;
  // Well under a texel of either map (3/1024 = 0.0029), above float rounding of the inputs.
  const float tolerance = 1e-4f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.esm);
    engine->shadowFilter.enabled = c.esm;
    frame();
    ASSERT_EQ(items(shadow()), 1u);
    const hxGfxCamera& s = shadow()->renderCamera;
    EXPECT_NEAR(s.left, c.left, tolerance);
    EXPECT_NEAR(s.right, c.right, tolerance);
    EXPECT_NEAR(s.bottom, c.bottom, tolerance);
    EXPECT_NEAR(s.top, c.top, tolerance);
    EXPECT_NEAR(s.near, 2.0f, tolerance);
    EXPECT_NEAR(s.far, 6.0f, tolerance);
    EXPECT_NEAR(s.eye.x, 0.23f, tolerance);
    EXPECT_NEAR(s.eye.y, 2.0f, tolerance);
    EXPECT_NEAR(s.eye.z, -20.4f, tolerance);
    endRender(engine.get());
  }
  engine->shadowFilter.enabled = esm;
}

// The light's up axis e = normalise(d x a) x d, with a the axis of d's smallest component; of two
// equal smallest the later is taken. The shadow camera's up is e.
TEST_F(ScenePreparation, TheLightBasisTakesTheLaterOfTwoEqualSmallestAxes) {
  camera.setLookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
  camera.setOrthographicProjection(-8, 8, -6, 6, 1, 100);
  struct Case {
    const char* what;
    Vector3 d, up;
  };
  const Case cases[] = {
      // a = y: c = (0,0,-1) x (0,1,0) = (1, 0, 0), e = c x d = (0, 1, 0); x would give (1, 0, 0).
      {"x and y tie: y", {0, 0, -1}, {0, 1, 0}},
      // a = z: c = (-1,0,0) x (0,0,1) = (0, 1, 0), e = (0, 0, 1); y would give (0, 1, 0).
      {"y and z tie: z", {-1, 0, 0}, {0, 0, 1}},
      // a = z: c = (-1, 0, 0), e = (0, 0, 1); x would give (-1, 0, 0).
      {"x and z tie: z", {0, -1, 0}, {0, 0, 1}},
      // a = x: c = (0, 0.6, 0.8), e = (0.36 + 0.64, 0, 0).
      {"x alone smallest", {0, -0.8f, 0.6f}, {1, 0, 0}},
  };
  hxLight* light = mainLight();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    light->world.m[8] = c.d.x;
    light->world.m[9] = c.d.y;
    light->world.m[10] = c.d.z;
    frame();
    const hxGfxCamera& s = shadow()->renderCamera;
    EXPECT_NEAR(s.up.x, c.up.x, 1e-6f);
    EXPECT_NEAR(s.up.y, c.up.y, 1e-6f);
    EXPECT_NEAR(s.up.z, c.up.z, 1e-6f);
    endRender(engine.get());
  }
}

TEST_F(ScenePreparation, ExhaustedScratchCollectsNothingAndKeepsTheMarkBalanced) {
  mainLight();
  node(table("opaque"), 0, 0, -10);
  hxFrameAllocator* frameAllocator = engine->recordingAllocator;
  const uint64_t cursor = frameAllocator->cursor;
  const uint32_t marks = frameAllocator->markCount;
  frameAllocator->cursor = frameAllocator->base + frameAllocator->size - 64;
  log.clear();
  frame();
  EXPECT_TRUE(log.contains("scene scratch"));
  EXPECT_EQ(items(view), 0u);
  EXPECT_EQ(frameAllocator->markCount, marks);
  EXPECT_EQ(frameAllocator->cursor, frameAllocator->base + frameAllocator->size - 64);
  frameAllocator->cursor = cursor;
}

TEST_F(ScenePreparation, ASecondAddSceneAddsTheItemsAgain) {
  node(table("opaque"), 0, 0, -10);
  collect();
  addScene(engine.get(), scene);
  EXPECT_EQ(view->queues[0].size + view->queues[4].size, 2u);
}

}  // namespace

namespace {

// Two frame views in two cells of one group (x < 0 and x > 0): their cell lists merge into one
// list whose masks send each mesh to the views that list it.
TEST_F(ScenePreparation, TwoViewsMergeTheirCellListsIntoMasks) {
  Matrix4x4 boxes[2] = {hxMatrix4x4Identity(), hxMatrix4x4Identity()};
  boxes[0].m[12] = 10.0f;
  boxes[1].m[12] = -10.0f;
  const float half[6] = {10, 10, 100, 10, 10, 100};
  scene->addCellGroup(boxes, half, 2, 0, 0);
  const uint16_t left[2] = {0, 1}, right[2] = {1, 2}, none[1] = {0};
  const uint32_t counts[4] = {2, 0, 0, 0};
  scene->addCell(0, left, none, none, none, counts);
  scene->addCell(0, right, none, none, none, counts);
  for (int i = 0; i < 3; ++i) node(table("opaque"), -1.0f + float(i), 0, -20);

  // The frame arrays as beginAdd lays them out, for two views.
  hxRenderView* second = createRenderView(engine.get());
  hxGfxCamera leftCamera = camera, rightCamera = camera;
  leftCamera.setLookAt({-5, 0, 0}, {-5, 0, -1}, {0, 1, 0});
  rightCamera.setLookAt({5, 0, 0}, {5, 0, -1}, {0, 1, 0});
  setRenderView(engine.get(), view, leftCamera, leftCamera);
  setRenderView(engine.get(), second, rightCamera, rightCamera);
  auto** views = static_cast<hxRenderView**>(hxAlloc(&engine->heapB, 2 * sizeof(hxRenderView*)));
  auto* block = static_cast<uint8_t*>(hxAlloc(&engine->heapB, 16 + 2 * sizeof(hxRenderView)));
  ASSERT_TRUE(views && block);
  views[0] = view;
  views[1] = second;
  const uint64_t header[2] = {16, 2};
  std::memcpy(block, header, sizeof(header));
  auto* shadows = reinterpret_cast<hxRenderView*>(block + 16);
  for (int i = 0; i < 2; ++i) {
    hxRenderView::construct(new (&shadows[i]) hxRenderView);
    for (hxRenderQueue& q : shadows[i].queues) q.heap = &engine->heapB;
  }
  engine->frameViews = views;
  engine->shadowViews = shadows;
  engine->frameViewCount = 2;
  addScene(engine.get(), scene);
  endAdd(engine.get());
  EXPECT_EQ(positions(view), (std::vector<float>{-1, 0}));
  EXPECT_EQ(positions(second), (std::vector<float>{0, 1}));
  endRender(engine.get());
  destroyRenderView(engine.get(), second);
}

}  // namespace
