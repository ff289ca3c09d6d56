// The lit billboard rows (levels 1 and 2) on the one template: where the opacity map is rebuilt,
// how local space carries particles (quaternion form, unnormalised), which transforms cull an
// emitter, the frame's numbers (centre, indices, starts), the draw-time state, the corners of
// each alignment, level-1 lighting and the depth keys and their order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/particles/builder_fixture.h"

namespace {

using namespace buildertest;

constexpr float kHalf = 0.70710677f;  // sqrt(1/2)

class ParticleLitBillboard : public BuilderTest {
 protected:
  // An emitter of e over the particles, built once under transform.
  void draw(const EffectFile::Emitter& e, const std::vector<hxParticleBillboard>& list,
            const hxDualQuat& transform = kIdentity) {
    billboards(e, list);
    reset();
    build(transform);
  }
  Vector3 position(uint32_t i) const {
    const hxParticleVertex v = vertex(i);
    return {v.position[0], v.position[1], v.position[2]};
  }
  void expectNear(const Vector3& got, const Vector3& want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
  }
  static EffectFile::Emitter lit(uint32_t level, uint32_t mode, uint32_t local = 0, uint8_t flags = 0) {
    EffectFile::Emitter e = quads();
    e.lightingLevel = level;
    e.alignment = mode;
    e.localSpace = local;
    e.flags = flags;
    return e;
  }
  static uint64_t freeA(SceneEngine& engine) {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(&engine.get()->heapA, &stats));
    return stats.freeBytes;
  }
};

// (x, y, z) as a translation's dual part under the real part r: d = 1/2 (t, 0) r.
hxDualQuat placed(const hxQuaternion& r, float x, float y, float z) {
  const hxQuaternion t = hxQuaternionMultiply({x, y, z, 0.0f}, r);
  return {r, {t.x * 0.5f, t.y * 0.5f, t.z * 0.5f, t.w * 0.5f}};
}

}  // namespace

TEST_F(ParticleLitBillboard, OnlyLevelsTwoAndThreeRebuildTheOpacityMap) {
  struct Case {
    uint32_t level;
    bool rebuilt;
  };
  for (const Case& c : {Case{1, false}, Case{2, true}, Case{0, false}, Case{3, true}}) {
    EffectFile::Emitter e = lit(c.level, AlignCamera);
    e.opacityDensity = 0.5f;
    e.opacityGridSize = 4;
    billboards(e, {particle(0, 0, 0)});
    std::fill(grid.begin(), grid.end(), hxParticleOpacityCell{{7, 7, 7, 7, 7}});
    reset();
    build();
    EXPECT_EQ(system.commands.size, 1u);
    EXPECT_EQ(grid[0].values[0] == 7.0f, !c.rebuilt) << "level " << c.level;
  }
}

TEST_F(ParticleLitBillboard, ATransformThatCannotPlaceParticlesCullsTheEmitterLogged) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    uint32_t local;
    hxDualQuat w;
    bool drawn;
    const char* what;
  };
  const Case cases[] = {
      {1, {{0, 0, 0, 0}, {0, 0, 0, 0}}, false, "local, zero real part"},
      {1, {{0, 0, 0, 1e-20f}, {0, 0, 0, 0}}, false, "local, subnormal squared length"},
      {1, {{0, 0, 0, 1}, {nan, 0, 0, 0}}, false, "local, NaN"},
      {0, {{0, 0, 0, 1}, {0, nan, 0, 0}}, false, "world, NaN"},
      {0, {{0, std::numeric_limits<float>::infinity(), 0, 1}, {0, 0, 0, 0}}, false, "world, infinite"},
      {0, {{0, 0, 0, 0}, {0, 0, 0, 0}}, true, "world, zero real part"},
      {1, {{0, 0, 0, 1e-10f}, {0, 0, 0, 0}}, true, "local, small but normal"},
  };
  for (uint32_t level : {1u, 2u}) {
    for (const Case& c : cases) {
      log.clear();
      draw(lit(level, AlignCamera, c.local), {particle(0, 0, 0)}, c.w);
      EXPECT_EQ(system.commands.size, c.drawn ? 1u : 0u) << c.what;
      EXPECT_EQ(vertexCursor(), c.drawn ? 220u : 0u) << c.what;
      EXPECT_EQ(log.count(), c.drawn ? 0u : 1u) << c.what;
    }
  }
}

TEST_F(ParticleLitBillboard, LocalSpaceCarriesParticlesInQuaternionFormUnnormalised) {
  // A pure translation: c = (2, 4, 6); a particle stored at (1, 1, 1) is drawn around (3, 5, 7).
  const hxDualQuat moved = {{0, 0, 0, 1}, {1, 2, 3, 0}};
  draw(lit(1, AlignCamera, 1), {particle(1, 1, 1)}, moved);
  ASSERT_EQ(system.commands.size, 1u);
  expectNear(position(2), {3, 5, 7}, 0.0f, "translated");
  const float c[3] = {2, 4, 6};
  EXPECT_EQ(system.commands[0].sortKey, hxParticleDrawSortKey(viewProj(), c, 3));

  // A quarter turn about y and up 5.
  const hxDualQuat turned = {{0, kHalf, 0, kHalf}, {0, 2.5f * kHalf, 0, -2.5f * kHalf}};
  const Matrix4x4 cull = hxDualQuat::toMatrix(turned);
  const float rows[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 5, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(cull.m[i], rows[i], 1e-6f) << "cull matrix " << i;
  draw(lit(2, AlignCamera, 1), {particle(1, 0, 0), particle(0, 0, 1)}, turned);
  expectNear(position(2), {0, 5, -1}, 1e-6f, "(1, 0, 0)");
  expectNear(position(7), {1, 5, 0}, 1e-6f, "(0, 0, 1)");
  draw(lit(2, AlignVelocity, 1), {particle(1, 0, 0, 0, 1, 0, 0)}, turned);
  const Vector3 up = (position(0) - position(4)) * 0.5f;  // h R with h = 1
  expectNear(up, {0, 0, -1}, 1e-6f, "stretched along -z");
  draw(lit(1, AlignFixed, 1), {particle(1, 0, 0)}, turned);
  for (uint32_t j = 0; j < 5; ++j) EXPECT_NEAR(position(j).y, 5.0f, 1e-6f) << "flat, vertex " << j;

  // A real part of length 2: the sphere is tested unscaled, the particle drawn 4 times as far.
  const hxDualQuat doubled = {{0, 0, 0, 2}, {0, 0, 0, 0}};
  draw(lit(1, AlignFixed, 1), {particle(1, 2, 3, 0, 5, 0, 0)}, doubled);
  ASSERT_EQ(system.commands.size, 1u);
  expectNear(position(2), {4, 8, 12}, 0.0f, "scaled by n");
  expectNear(position(0) - position(2), {1, 0, 1}, 0.0f, "the stored size");
}

TEST_F(ParticleLitBillboard, TheCullMatrixMovesTheStoredSphere) {
  EffectFile::Emitter e = lit(1, AlignCamera, 1);
  billboards(e, {particle(0, 0, 0)});
  emitter.bounds[0] = 100.0f, emitter.bounds[3] = 1.0f;  // out of view as stored
  reset();
  build(placed({0, 0, 0, 1}, -100, 0, 0));
  EXPECT_EQ(system.commands.size, 1u) << "moved into view";
  emitter.bounds[0] = 0.0f;
  reset();
  build(placed({0, 0, 0, 1}, 100, 0, 0));
  EXPECT_EQ(system.commands.size, 0u) << "moved out of view";
}

TEST_F(ParticleLitBillboard, AnEmitterOnAJointFollowsItFromFrameToFrame) {
  billboards(lit(2, AlignCamera, 1), {particle(1, 0, 0)});
  hxDualQuat pose = placed({0, 0, 0, 1}, 0, 1, 0);
  emitter.joint = &pose;
  reset();
  build();
  expectNear(position(2), {1, 1, 0}, 1e-6f, "first frame");
  pose = placed({0, kHalf, 0, kHalf}, 0, 2, 0);
  reset();
  build();
  expectNear(position(2), {0, 2, -1}, 1e-6f, "the joint turned and rose");
}

TEST_F(ParticleLitBillboard, TheCentreIsTheTranslationOfTheComposedTransformWhateverTheBounds) {
  // The centre shows as the carried position of a particle stored at the origin.
  EffectFile::Emitter e = lit(1, AlignCamera, 1);
  e.localTransform = placed({0, 0, 0, 1}, 0.5f, -1, 2);
  draw(e, {particle(0, 0, 0)});
  expectNear(position(2), {0.5f, -1, 2}, 0.0f, "c = t");

  // A joint turned 90 degrees about y at tJ, a local translation (1, 0, 0): c = tJ + (0, 0, -1).
  e.localTransform = placed({0, 0, 0, 1}, 1, 0, 0);
  billboards(e, {particle(0, 0, 0)});
  const hxDualQuat joint = placed({0, kHalf, 0, kHalf}, 1, 2, 3);
  emitter.joint = &joint;
  reset();
  build();
  expectNear(position(2), {1, 2, 2}, 1e-6f, "c = tJ + (0, 0, -1)");

  // Bounds far in front of the centre leave the command's key alone.
  billboards(lit(2, AlignCamera), {particle(0, 0, 0)});
  reset();
  build();
  const uint32_t key = system.commands[0].sortKey;
  emitter.bounds[2] = 4.0f;
  reset();
  build();
  EXPECT_EQ(system.commands[0].sortKey, key);
}

TEST_F(ParticleLitBillboard, EmittersOneAfterAnotherStartTheirIndicesAgain) {
  EffectFile::Emitter e = lit(2, AlignCamera);
  billboards(e, {particle(0, 0, 0), particle(0, 1, 0), particle(0, 2, 0)});
  reset();
  build();
  build();
  ASSERT_EQ(system.commands.size, 2u);
  const uint16_t third[12] = {10, 11, 12, 11, 13, 12, 12, 13, 14, 12, 14, 10};
  for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(index(24 + k), third[k]) << k;
  EXPECT_EQ(system.commands[1].vertexOffset, 3u * 220u);
  EXPECT_EQ(system.commands[1].indexOffset, 3u * 24u);
  EXPECT_EQ(system.commands[1].count, 36u);
  EXPECT_EQ(index(0, 1), 0u);
  EXPECT_EQ(index(35, 1), 10u);
}

TEST_F(ParticleLitBillboard, DrawTimeStateFollowsTheCurvesTheSpeedAndTheAtlas) {
  EffectFile::Emitter e = lit(1, AlignFixed);
  e.curves.head.param0 = {{10}, {11}, {12}, 0.25f, 4.0f, 1.0f / 0.75f};
  e.curves.head.param1 = {{-2}, {0.5f}, {3}, 0.5f, 2, 2};  // outside 0..1 passes as it is
  e.curves.billboard.size = {{1, 1}, {2, 2}, {3, 3}, 0.5f, 2, 2};
  e.sizeBySpeedX = 0.5f;
  e.atlasRows = 2;
  e.atlasColumns = 4;
  billboards(e, {particle(0, 0, 0, 0, 0, 0, 0, 5.7f), particle(0, 0, 1, 0, 0, 4, 0)});
  life[0] = {0.0f, 1.0f};   // t = 0: the first keys
  life[1] = {0.25f, 1.0f};  // t = m: the middle keys
  reset();
  build();
  EXPECT_EQ(vertex(0).value1, 10.0f);
  EXPECT_EQ(vertex(0).value2, -2.0f);
  EXPECT_EQ(vertex(5).value1, 11.0f);
  expectNear(position(0) - position(2), {1, 0, 1}, 0.0f, "at rest");
  // Speed 4 and factor 0.5 make the width 3 times the curve's (size 1.5 at t = 0.25).
  expectNear(position(5) - position(7), {4.5f, 0, 1.5f}, 0.0f, "grown by speed");
  const float uvs[10] = {0.5f, 0.5f, 0.25f, 0.5f, 0.375f, 0.75f, 0.25f, 1.0f, 0.5f, 1.0f};  // cell 5
  for (uint32_t j = 0; j < 5; ++j) {
    EXPECT_EQ(vertex(j).uv[0], uvs[2 * j]) << j;
    EXPECT_EQ(vertex(j).uv[1], uvs[2 * j + 1]) << j;
  }
}

TEST_F(ParticleLitBillboard, CornersOfEachAlignment) {
  struct Case {
    uint32_t mode;
    hxParticleBillboard particle;
    float width, height;
    Vector3 eye;
    Vector3 corner0;  // of the quad, less its centre
    const char* what;
  };
  const Case cases[] = {
      {AlignCamera, particle(0, 0, -10), 1, 1, {0, 0, 10}, {1, 1, 0}, "mode 1 behind the origin"},
      {AlignCamera, particle(0, 0, -10, 1.5707964f), 1, 1, {0, 0, 10}, {-1, 1, 0}, "mode 1 spun a quarter"},
      {AlignCamera, particle(0, 0, 0, 6.2831855f), 1, 1, {0, 0, 10}, {1, 1, 0}, "mode 1 spun a full turn"},
      {AlignCameraVertical, particle(0, 0, 0), 1, 1, {0, 10, 10}, {1, 1, 0}, "mode 0 seen from above"},
      {AlignCameraVertical, particle(0, 0, 0), 1, 1, {10, 0, 0}, {0, 1, -1}, "mode 0 from +x"},
      {AlignCamera, particle(0, 0, 0), -1, -1, {0, 0, 10}, {-1, -1, 0}, "negative sizes"},
      {AlignFixed, particle(0, 5, 0), 1, 2, {3, 9, -4}, {1, 0, 2}, "mode 3 at height 5"},
      {AlignFixed, particle(0, 5, 0, 3.1415927f), 1, 2, {0, 0, 10}, {-1, 0, -2}, "mode 3 spun half"},
      {AlignVelocity, particle(0, 0, 0, 0, 0, 0, -2), 1, 1, {10, 0, 0}, {0, -1, -1}, "mode 2 along -z seen from +x"},
  };
  for (const Case& c : cases) {
    EffectFile::Emitter e = lit(2, c.mode);
    e.curves.billboard.size = flat<2>({c.width, c.height});
    camera.setLookAt(c.eye, {0, 0, 0}, {0, 1, 0});
    billboards(e, {c.particle});
    emitter.bounds[3] = 20.0f;
    reset();
    build();
    ASSERT_EQ(system.commands.size, 1u) << c.what;
    expectNear(position(0) - position(2), c.corner0, 2e-6f, c.what);
  }
  // Turning the camera about its line of sight leaves mode 0 as it was.
  camera.setLookAt({0, 0, 10}, {0, 0, 0}, {1, 1, 0});
  billboards(lit(2, AlignCameraVertical), {particle(0, 0, 0)});
  reset();
  build();
  expectNear(position(0), {1, 1, 0}, 0.0f, "mode 0 under a rolled camera");
}

TEST_F(ParticleLitBillboard, LevelOneLightsTheWholeEmitterOnceAtItsCentre) {
  // Only red c1 = 1 and no light: the lit red is -0.32573497 x v.z with v from the eye to c.
  scene->lightManager.removeLight(&light);
  float* sh = scene->lightManager.ambientSh;
  for (int i = 0; i < 12; ++i) sh[i] = 0.0f;
  sh[1] = 1.0f;
  camera.setLookAt({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
  EffectFile::Emitter e = lit(1, AlignCamera);
  e.curves.head.colour = flat<3>({1, 1, 1});
  draw(e, {particle(0, 0, 0), particle(0, 1, 0)});
  EXPECT_EQ(vertex(0).rgb[0], -0.32573497f);
  EXPECT_EQ(vertex(0).rgb[1], 0.0f);
  EXPECT_EQ(vertex(5).rgb[0], -0.32573497f) << "one lit colour for every particle";
  EXPECT_TRUE(scene->lightManager.addLight(&light));
}

TEST_F(ParticleLitBillboard, DepthKeysWrapAndEqualKeysFollowThePartition) {
  struct Key {
    float depth;
    uint32_t key;
  };
  const Key keys[] = {{0.0f, 0u},          {0.25f, 1073741824u}, {0.5f, 2147483648u}, {0.99999994f, 4294967040u},
                      {1.0f, 0u},          {1.5f, 2147483648u},  {-0.25f, 3221225472u}};
  const Matrix4x4 identity = hxMatrix4x4Identity();
  for (const Key& k : keys) {
    const float p[3] = {0, 0, k.depth};
    EXPECT_EQ(hxParticleDepthKey(identity, p), k.key) << k.depth;
  }
  struct Order {
    std::vector<uint32_t> keys;
    std::vector<uint32_t> drawn;
  };
  const Order orders[] = {{{7, 7, 7}, {1, 2, 0}}, {{7, 7, 7, 7}, {1, 2, 0, 3}}, {{0, 4294967295u, 2147483648u}, {1, 2, 0}}};
  for (const Order& o : orders) {
    std::vector<hxParticleSortPair> pairs;
    for (uint32_t i = 0; i < o.keys.size(); ++i) pairs.push_back({o.keys[i], i});
    hxParticleSystem::sortParticlesByDepth(pairs.data(), 0, int64_t(pairs.size()) - 1);
    for (uint32_t i = 0; i < o.drawn.size(); ++i) EXPECT_EQ(pairs[i].index, o.drawn[i]) << o.keys.size() << " " << i;
  }
}

TEST_F(ParticleLitBillboard, SortedLocalRowsOrderByCarriedPositionsAndReturnTheirBlock) {
  // A half turn about y puts the stored near particle (z = 1) behind the far one (z = -1).
  const uint64_t before = freeA(engine);
  draw(lit(2, AlignCamera, 1, hxParticleDepthSort), {particle(0, 0, -1), particle(0, 0, 1), particle(0, 1, 0.5f)},
       {{0, 1, 0, 0}, {0, 0, 0, 0}});
  ASSERT_EQ(system.commands.size, 1u);
  EXPECT_NEAR(position(2).z, -1.0f, 1e-6f) << "the stored (0, 0, 1) is now the farthest";
  EXPECT_NEAR(position(12).z, 1.0f, 1e-6f);
  EXPECT_EQ(freeA(engine), before) << "the scratch block went back";
  for (uint32_t live : {0u, 1u, 2u}) {
    std::vector<hxParticleBillboard> list;
    for (uint32_t i = 0; i < live; ++i) list.push_back(particle(0, 0, float(i)));
    draw(lit(1, AlignCamera, 0, hxParticleDepthSort), list);
    EXPECT_EQ(system.commands.size, live ? 1u : 0u) << live;
    EXPECT_EQ(vertexCursor(), 220u * live) << live;
    if (live == 2) {
      EXPECT_EQ(position(2).z, 0.0f) << "farthest first";
    }
  }
}
