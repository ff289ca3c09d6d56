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

// A quarter turn about an axis has both its axis component and its w equal to this value, as in
// (0, kHalf, 0, kHalf) for 90 degrees about y.
constexpr float kHalf = 0.70710677f;  // sqrt(1/2)

// Every test keeps the order billboards(), reset(), build(). The commands, vertices and indices
// that build() writes are then read back through vertex(), position(), index() and the cursors.
class ParticleLitBillboard : public BuilderTest {
 protected:
  // An emitter of e over the particles, built once under transform.
  void draw(const EffectFile::Emitter& e, const std::vector<hxParticleBillboard>& list,
            const hxDualQuat& transform = kIdentity) {
    // The tests call draw several times in a row and read position(2) after each call as the first
    // particle's centre, so each call's output is expected to start again at vertex 0.
    billboards(e, list);
    reset();
    build(transform);
  }
  // Only the first three floats of the vertex are read. Corners are read as differences from
  // vertex 5k + 2, for example position(0) - position(2).
  Vector3 position(uint32_t i) const {
    const hxParticleVertex v = vertex(i);
    return {v.position[0], v.position[1], v.position[2]};
  }
  // Each axis is checked on its own, so a failure names the axis and the case label. A tolerance
  // of 0 demands exact equality.
  void expectNear(const Vector3& got, const Vector3& want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
  }
  // Starts from quads() and overrides only the four fields that select a lit row: lighting level,
  // alignment, local space and flags such as hxParticleDepthSort.
  static EffectFile::Emitter lit(uint32_t level, uint32_t mode, uint32_t local = 0, uint8_t flags = 0) {
    EffectFile::Emitter e = quads();
    e.lightingLevel = level;
    e.alignment = mode;
    e.localSpace = local;
    e.flags = flags;
    return e;
  }
  // Reading heap A's free bytes before and after a build shows whether a scratch block taken
  // during the build was handed back. A failed verify is reported, but the stats are still
  // returned.
  static uint64_t freeA(SceneEngine& engine) {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(&engine.get()->heapA, &stats));
    return stats.freeBytes;
  }
};

// (x, y, z) as a translation's dual part under the real part r: d = 1/2 (t, 0) r.
hxDualQuat placed(const hxQuaternion& r, float x, float y, float z) {
  // For example, r = identity and (0, 1, 0) give t = (0, 1, 0, 0) and a dual part (0, 0.5, 0, 0),
  // which is a translation by (0, 1, 0).
  const hxQuaternion t = hxQuaternionMultiply({x, y, z, 0.0f}, r);
  return {r, {t.x * 0.5f, t.y * 0.5f, t.z * 0.5f, t.w * 0.5f}};
}

}  // namespace

// The cases interleave unrebuilt and rebuilt levels, so a rebuild in one pass cannot hide a
// skipped one in the next.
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
    // The cells are filled with 7 after billboards() and before build(). Only a rebuild during
    // build() can change cell 0, so its value tells whether the map was rebuilt.
    std::fill(grid.begin(), grid.end(), hxParticleOpacityCell{{7, 7, 7, 7, 7}});
    reset();
    build();
    EXPECT_EQ(system.commands.size, 1u);
    EXPECT_EQ(grid[0].values[0] == 7.0f, !c.rebuilt) << "level " << c.level;
  }
}

// Only local-space emitters are carried by the transform. A zero real part therefore culls in
// local space but not in world space, while a NaN or infinite part culls in both. Squared lengths
// decide the two small cases: 1e-20 squared is subnormal and culls, while 1e-10 squared is 1e-20,
// which is normal and is drawn.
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
      // A culled emitter must emit no command, no vertex bytes and exactly one log line. A drawn
      // one emits one command, 220 bytes for its single particle and no log line.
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
  // The sort key is taken from the centre c = (2, 4, 6), not from the carried particle at (3, 5,
  // 7).
  EXPECT_EQ(system.commands[0].sortKey, hxParticleDrawSortKey(viewProj(), c, 3));

  // A quarter turn about y and up 5.
  const hxDualQuat turned = {{0, kHalf, 0, kHalf}, {0, 2.5f * kHalf, 0, -2.5f * kHalf}};
  // In this row layout, row 0 is where +x goes, that is (0, 0, -1). The last row holds the
  // translation (0, 5, 0), which is twice the dual part times the conjugate of the real part.
  const Matrix4x4 cull = hxDualQuat::toMatrix(turned);
  const float rows[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 5, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(cull.m[i], rows[i], 1e-6f) << "cull matrix " << i;
  // (1, 0, 0) turns to (0, 0, -1) and rises to (0, 5, -1). (0, 0, 1) turns to (1, 0, 0) and
  // becomes (1, 5, 0), which is read at vertex 7, the second particle's centre.
  draw(lit(2, AlignCamera, 1), {particle(1, 0, 0), particle(0, 0, 1)}, turned);
  expectNear(position(2), {0, 5, -1}, 1e-6f, "(1, 0, 0)");
  expectNear(position(7), {1, 5, 0}, 1e-6f, "(0, 0, 1)");
  // The velocity (1, 0, 0) turns with the emitter to (0, 0, -1), so the stretched quad's axis runs
  // along world -z.
  draw(lit(2, AlignVelocity, 1), {particle(1, 0, 0, 0, 1, 0, 0)}, turned);
  const Vector3 up = (position(0) - position(4)) * 0.5f;  // h R with h = 1
  expectNear(up, {0, 0, -1}, 1e-6f, "stretched along -z");
  // An AlignFixed quad stays horizontal after the turn, so all five vertices keep the centre's
  // height of 5.
  draw(lit(1, AlignFixed, 1), {particle(1, 0, 0)}, turned);
  for (uint32_t j = 0; j < 5; ++j) EXPECT_NEAR(position(j).y, 5.0f, 1e-6f) << "flat, vertex " << j;

  // A real part of length 2: the sphere is tested unscaled, the particle drawn 4 times as far.
  const hxDualQuat doubled = {{0, 0, 0, 2}, {0, 0, 0, 0}};
  // The real part (0, 0, 0, 2) has squared length 4. Carrying without normalising scales (1, 2, 3)
  // to (4, 8, 12), while the corner offset keeps the size taken from the curve.
  draw(lit(1, AlignFixed, 1), {particle(1, 2, 3, 0, 5, 0, 0)}, doubled);
  ASSERT_EQ(system.commands.size, 1u);
  expectNear(position(2), {4, 8, 12}, 0.0f, "scaled by n");
  expectNear(position(0) - position(2), {1, 0, 1}, 0.0f, "the stored size");
}

// The stored sphere is tested after the cull transform moves it. A sphere at x = 100 moved by -100
// is drawn, and one at 0 moved by +100 is culled.
TEST_F(ParticleLitBillboard, TheCullMatrixMovesTheStoredSphere) {
  EffectFile::Emitter e = lit(1, AlignCamera, 1);
  billboards(e, {particle(0, 0, 0)});
  emitter.bounds[0] = 100.0f, emitter.bounds[3] = 1.0f;  // out of view as stored
  reset();
  build(placed({0, 0, 0, 1}, -100, 0, 0));
  EXPECT_EQ(system.commands.size, 1u) << "moved into view";
  // The second build moves the sphere from the origin out to x = 100.
  emitter.bounds[0] = 0.0f;
  reset();
  build(placed({0, 0, 0, 1}, 100, 0, 0));
  EXPECT_EQ(system.commands.size, 0u) << "moved out of view";
}

TEST_F(ParticleLitBillboard, AnEmitterOnAJointFollowsItFromFrameToFrame) {
  billboards(lit(2, AlignCamera, 1), {particle(1, 0, 0)});
  hxDualQuat pose = placed({0, 0, 0, 1}, 0, 1, 0);
  // The emitter keeps a pointer to pose and reads it on each build. Changing pose between builds
  // moves the output without calling billboards() again.
  emitter.joint = &pose;
  reset();
  build();
  // An identity turn placed at (0, 1, 0) carries (1, 0, 0) to (1, 1, 0).
  expectNear(position(2), {1, 1, 0}, 1e-6f, "first frame");
  // A quarter turn about y sends (1, 0, 0) to (0, 0, -1), and the rise to (0, 2, 0) gives (0, 2,
  // -1).
  pose = placed({0, kHalf, 0, kHalf}, 0, 2, 0);
  reset();
  build();
  expectNear(position(2), {0, 2, -1}, 1e-6f, "the joint turned and rose");
}

TEST_F(ParticleLitBillboard, TheCentreIsTheTranslationOfTheComposedTransformWhateverTheBounds) {
  // The centre shows as the carried position of a particle stored at the origin.
  EffectFile::Emitter e = lit(1, AlignCamera, 1);
  // With no joint and an identity effect transform, the local translation alone is the centre.
  e.localTransform = placed({0, 0, 0, 1}, 0.5f, -1, 2);
  draw(e, {particle(0, 0, 0)});
  expectNear(position(2), {0.5f, -1, 2}, 0.0f, "c = t");

  // A joint turned 90 degrees about y at tJ, a local translation (1, 0, 0): c = tJ + (0, 0, -1).
  e.localTransform = placed({0, 0, 0, 1}, 1, 0, 0);
  billboards(e, {particle(0, 0, 0)});
  // The joint's turn is applied to the local translation before the joint's own translation is
  // added: (1, 0, 0) becomes (0, 0, -1), and (1, 2, 3) + (0, 0, -1) = (1, 2, 2).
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
  // Only the stored bounds change between the two builds. An equal key shows the key does not come
  // from the bounds.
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
  // A second build appends a second command after the first, so its offsets start past the first
  // command's three particles.
  build();
  ASSERT_EQ(system.commands.size, 2u);
  // Each particle's twelve indices form four triangles around its centre vertex 2, following the
  // pattern {0, 1, 2, 1, 3, 2, 2, 3, 4, 2, 4, 0}. For the third particle, whose base is 2 × 5 =
  // 10, that pattern becomes this row.
  const uint16_t third[12] = {10, 11, 12, 11, 13, 12, 12, 13, 14, 12, 14, 10};
  for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(index(24 + k), third[k]) << k;
  // The offsets are in bytes: 3 × 220 for the vertices and 3 × 24 for the indices. The count is in
  // indices: 3 × 12 = 36.
  EXPECT_EQ(system.commands[1].vertexOffset, 3u * 220u);
  EXPECT_EQ(system.commands[1].indexOffset, 3u * 24u);
  EXPECT_EQ(system.commands[1].count, 36u);
  // The second command's indices start again at 0 and run to 10 for its third particle, so they
  // are relative to its vertex offset.
  EXPECT_EQ(index(0, 1), 0u);
  EXPECT_EQ(index(35, 1), 10u);
}

TEST_F(ParticleLitBillboard, DrawTimeStateFollowsTheCurvesTheSpeedAndTheAtlas) {
  EffectFile::Emitter e = lit(1, AlignFixed);
  // The keys are given at t = 0, at the middle time and at the end. The middle time is 0.25, and
  // the two stored scales, 4 and 1 / 0.75, are the reciprocals of the two segment lengths.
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
  // Particle 0 is at rest at t = 0 with size key 1, so its corner is (1, 0, 1).
  expectNear(position(0) - position(2), {1, 0, 1}, 0.0f, "at rest");
  // Speed 4 and factor 0.5 make the width 3 times the curve's (size 1.5 at t = 0.25).
  expectNear(position(5) - position(7), {4.5f, 0, 1.5f}, 0.0f, "grown by speed");
  // Frame 5.7 floors to cell 5 of a 4 × 2 atlas, which is column 1 and row 1. The cell therefore
  // spans u 0.25 to 0.5 and v 0.5 to 1, with the centre vertex at (0.375, 0.75).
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
  // corner0 is vertex 0 minus the centre. In mode 3 it is (width, 0, height) turned by the spin,
  // whatever the eye. A quarter spin in mode 1 sends (1, 1, 0) to (-1, 1, 0), and a full turn
  // brings it back. Negative sizes flip the corner.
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
    // The size curve is flattened to one value so that every case's corner scales with width and
    // height alone.
    e.curves.billboard.size = flat<2>({c.width, c.height});
    camera.setLookAt(c.eye, {0, 0, 0}, {0, 1, 0});
    billboards(e, {c.particle});
    // The stored sphere's radius is set to 20 before each build.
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
  // The two particles have different positions. Equal colours at vertices 0 and 5 show that a
  // single lighting result, taken at the centre, is shared by the whole emitter.
  draw(e, {particle(0, 0, 0), particle(0, 1, 0)});
  EXPECT_EQ(vertex(0).rgb[0], -0.32573497f);
  EXPECT_EQ(vertex(0).rgb[1], 0.0f);
  EXPECT_EQ(vertex(5).rgb[0], -0.32573497f) << "one lit colour for every particle";
  // The light removed at the start is added back, and the add must succeed.
  EXPECT_TRUE(scene->lightManager.addLight(&light));
}

TEST_F(ParticleLitBillboard, DepthKeysWrapAndEqualKeysFollowThePartition) {
  struct Key {
    float depth;
    uint32_t key;
  };
  // With the identity matrix the key is the depth times 2^32, wrapped. For example, 0.25 gives
  // 2^30, 0.99999994 (1 - 2^-24) gives 2^32 - 2^8, 1.0 wraps to 0, 1.5 gives 2^31, and -0.25 gives
  // 3 × 2^30.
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
  // Larger keys come first, as {0, 2^32 - 1, 2^31} sorting to indices 1, 2, 0 shows. Equal keys
  // keep the order the partition leaves them in, not storage order: three 7s give 1, 2, 0 and four
  // give 1, 2, 0, 3.
  const Order orders[] = {{{7, 7, 7}, {1, 2, 0}}, {{7, 7, 7, 7}, {1, 2, 0, 3}}, {{0, 4294967295u, 2147483648u}, {1, 2, 0}}};
  for (const Order& o : orders) {
    std::vector<hxParticleSortPair> pairs;
    for (uint32_t i = 0; i < o.keys.size(); ++i) pairs.push_back({o.keys[i], i});
    // The range passed is inclusive of both ends, so the last index is size - 1.
    hxParticleSystem::sortParticlesByDepth(pairs.data(), 0, int64_t(pairs.size()) - 1);
    for (uint32_t i = 0; i < o.drawn.size(); ++i) EXPECT_EQ(pairs[i].index, o.drawn[i]) << o.keys.size() << " " << i;
  }
}

TEST_F(ParticleLitBillboard, SortedLocalRowsOrderByCarriedPositionsAndReturnTheirBlock) {
  // A half turn about y puts the stored near particle (z = 1) behind the far one (z = -1).
  const uint64_t before = freeA(engine);
  // The real part (0, 1, 0, 0) is a half turn about y, which negates x and z. Stored z values -1,
  // 1 and 0.5 are therefore carried to 1, -1 and -0.5.
  draw(lit(2, AlignCamera, 1, hxParticleDepthSort), {particle(0, 0, -1), particle(0, 0, 1), particle(0, 1, 0.5f)},
       {{0, 1, 0, 0}, {0, 0, 0, 0}});
  ASSERT_EQ(system.commands.size, 1u);
  // Sorting uses the carried positions: the particle now at z = -1 is drawn first, and the one now
  // at z = 1 comes third, at vertex 12.
  EXPECT_NEAR(position(2).z, -1.0f, 1e-6f) << "the stored (0, 0, 1) is now the farthest";
  EXPECT_NEAR(position(12).z, 1.0f, 1e-6f);
  // Equal free bytes before and after the draw show that the sort's scratch block went back to
  // heap A.
  EXPECT_EQ(freeA(engine), before) << "the scratch block went back";
  for (uint32_t live : {0u, 1u, 2u}) {
    std::vector<hxParticleBillboard> list;
    for (uint32_t i = 0; i < live; ++i) list.push_back(particle(0, 0, float(i)));
    // With 0 live particles no command is emitted and no bytes are written. With 2 live, the
    // particle at z = 0 is drawn before the one at z = 1.
    draw(lit(1, AlignCamera, 0, hxParticleDepthSort), list);
    EXPECT_EQ(system.commands.size, live ? 1u : 0u) << live;
    EXPECT_EQ(vertexCursor(), 220u * live) << live;
    if (live == 2) {
      EXPECT_EQ(position(2).z, 0.0f) << "farthest first";
    }
  }
}

// Rows 88-127: level 2 with AlignFixed, and level 3.

TEST_F(ParticleLitBillboard, LevelTwoAndThreeTwinsDifferOnlyInTheirColours) {
  // Bits of i choose the row: bit 0 the depth sort, bit 1 the opacity map, bit 2 local space, and
  // bits 3 and 4 the alignment. Rows 64 to 95 are level 2, and their level-3 twins are the same
  // rows plus 32.
  const std::vector<hxParticleBillboard> two = {particle(0, 0, 0, 0.4f), particle(1, 0.5f, -1, 1.1f)};
  for (uint32_t i = 64; i < 96; ++i) {
    EffectFile::Emitter e = quads();
    e.flags = (i & 1) ? hxParticleDepthSort : 0;
    e.opacityDensity = (i & 2) ? 0.5f : 0.0f;
    e.opacityGridSize = (i & 2) ? 8 : 0;
    e.localSpace = (i >> 2) & 1;
    e.alignment = (i >> 3) & 3;
    e.lightingLevel = 2;
    draw(e, two);
    // The first 440 bytes, ten vertices for the two particles, are copied before the level-3 draw
    // overwrites them.
    const std::vector<uint8_t> level2(vertexBytes.begin(), vertexBytes.begin() + 440);
    // The level-2 command is copied by value, since the next draw replaces system.commands[0].
    const hxParticleDrawCommand command2 = system.commands[0];
    e.lightingLevel = 3;
    draw(e, two);
    ASSERT_EQ(row(), i + 32);
    const hxParticleDrawCommand& command3 = system.commands[0];
    EXPECT_EQ(command3.count, command2.count);
    EXPECT_EQ(command3.sortKey, command2.sortKey);
    bool coloursDiffer = false;
    for (uint32_t v = 0; v < 10; ++v) {
      hxParticleVertex a, b = vertex(v);
      // In the 44-byte vertex, the first 28 bytes are position, uv and the two values, rgb takes
      // the next 12 bytes at offset 28, and alpha follows it.
      std::memcpy(&a, level2.data() + 44 * v, 44);
      EXPECT_EQ(0, std::memcmp(&a, &b, 28)) << i << " vertex " << v << ": position, uv, param0, param1";
      EXPECT_EQ(a.alpha, b.alpha);
      coloursDiffer = coloursDiffer || std::memcmp(a.rgb, b.rgb, 12) != 0;
      // Level 2 lights the particle once: its five vertices share a colour.
      EXPECT_EQ(0, std::memcmp(a.rgb, level2.data() + 44 * (v / 5 * 5) + 28, 12)) << i << " vertex " << v;
    }
    EXPECT_TRUE(coloursDiffer) << i;
  }
}

TEST_F(ParticleLitBillboard, SetUpComposesEffectJointAndLocalTransformInThatOrder) {
  // E a quarter turn about y, L a translation by (1, 0, 0): the centre is (0, 0, -1).
  EffectFile::Emitter e = lit(3, AlignCamera, 1);
  // The dual part (0.5, 0, 0, 0) with an identity real part is a translation by (1, 0, 0). The
  // quarter turn E sends it to (0, 0, -1).
  e.localTransform = {{0, 0, 0, 1}, {0.5f, 0, 0, 0}};
  const hxDualQuat turn = {{0, kHalf, 0, kHalf}, {0, 0, 0, 0}};
  draw(e, {particle(0, 0, 0)}, turn);
  expectNear(position(2), {0, 0, -1}, 1e-6f, "E then L");
  // With a joint that moves by (0, 0, 2): (2, 0, -1).
  billboards(e, {particle(0, 0, 0)});
  // The dual part (0, 0, 1, 0) is a translation by (0, 0, 2). J's translation plus L's gives (1,
  // 0, 2), which E turns to (2, 0, -1).
  const hxDualQuat joint = {{0, 0, 0, 1}, {0, 0, 1, 0}};
  emitter.joint = &joint;
  reset();
  build(turn);
  expectNear(position(2), {2, 0, -1}, 1e-6f, "E, J, then L");
  // A real part of squared length 4 with dual (1, 0, 0, 0): the centre is (4, 0, 0), undivided.
  draw(lit(2, AlignFixed, 1), {particle(0, 0, 0)}, {{0, 0, 0, 2}, {1, 0, 0, 0}});
  expectNear(position(2), {4, 0, 0}, 0.0f, "undivided centre");
}

TEST_F(ParticleLitBillboard, TheLightIsEntryZeroAsStoredAndTheSideAxisTheCamerasRight) {
  light.world.m[9] = -1.0f;  // direction row (0, -1, 0): toward the light is (0, 1, 0)
  light.color[0] = light.color[1] = light.color[2] = 2.0f;
  // The eye is at the origin looking down -z with y up, so the camera's right is +x.
  camera.setLookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
  EffectFile::Emitter e = lit(2, AlignCamera);
  billboards(e, {particle(0, 0, -8)});
  // The stored sphere is moved to z = -8, onto the particle.
  emitter.bounds[2] = -8.0f;
  reset();
  build();
  ASSERT_EQ(system.commands.size, 1u);
  expectNear(position(0) - position(2), {1, 1, 0}, 0.0f, "side axis (1, 0, 0)");
  std::vector<uint8_t> bytes(220);
  hxDynamicBuffer out = {};
  out.cpuCopy = bytes.data();
  out.size = 220;
  float p[15], uvs[10];
  for (uint32_t j = 0; j < 5; ++j) {
    const hxParticleVertex v = vertex(j);
    std::memcpy(p + 3 * j, v.position, 12);
    std::memcpy(uvs + 2 * j, v.uv, 8);
  }
  const float colour[3] = {0.5f, 0.25f, 1.0f}, toEye[3] = {0, 0, 1}, toLight[3] = {0, 1, 0};
  // Built positions and uvs are fed back together with these inputs. Here p + 6 is vertex 2, the
  // centre. Output byte for byte equal to the build's shows the build lit the quad with the same
  // entry 0 light and side axis.
  system.writeLitVertices(&out, p, uvs, 5, colour, 0.5f, 3, 4, 0.5f, p + 6, toEye, light.color, toLight);
  for (uint32_t j = 0; j < 5; ++j) EXPECT_EQ(0, std::memcmp(bytes.data() + 44 * j, &vertexBytes[44 * j], 44)) << j;
}

TEST_F(ParticleLitBillboard, SamplingFollowsTheStoredScalesAndFloorsTheFrame) {
  EffectFile::Emitter e = lit(3, AlignFixed);
  // The middle key sits at 0.5 with scales 2 and 2. Ages 0, 0.25, 0.5 and 0.75 therefore sample 0,
  // 0.5, 1 and 0.75.
  e.curves.head.alpha = {{0}, {1}, {0.5f}, 0.5f, 2, 2};
  e.atlasColumns = 4;
  e.atlasRows = 2;
  e.sizeBySpeedX = 0.1f;
  e.curves.billboard.size = flat<2>({0.5f, 1.0f});
  billboards(e, {particle(0, 0, 0, 0, 0, 0, 0, 2.75f), particle(0, 0, 1, 0, 6, 8, 0, -0.5f), particle(0, 0, 2),
                 particle(0, 0, 3)});
  const float ages[4] = {0.0f, 0.25f, 0.5f, 0.75f}, alphas[4] = {0.0f, 0.5f, 1.0f, 0.75f};
  for (uint32_t i = 0; i < 4; ++i) life[i] = {ages[i], 1.0f};
  reset();
  build();
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(vertex(5 * i).alpha, alphas[i]) << i;
  // Frame 2.75 floors to column 2 of 4, whose left edge is u = 0.5.
  EXPECT_EQ(vertex(1).uv[0], 0.5f) << "frame 2.75 uses cell 2";
  EXPECT_EQ(vertex(6).uv[0], -0.25f) << "frame -0.5 is not wrapped";
  EXPECT_EQ(vertex(6).uv[1], -0.5f);
  // The velocity (6, 8, 0) has speed 10, and 10 × 0.1 = 1, so the width 0.5 grows by a factor of 1
  // + 1 = 2.
  EXPECT_EQ(position(5).x - position(7).x, 1.0f) << "speed 10 x 0.1 doubles the width 0.5";
  // With scale1 = 1 the middle key time still takes the first segment: a jump just after it.
  emitter.curves.head.alpha.invMid = 1.0f;
  life[0] = {0.5f, 1.0f};
  reset();
  build();
  EXPECT_EQ(vertex(0).alpha, 0.5f);
}

TEST_F(ParticleLitBillboard, ModesZeroAndOneCoincideLevelWithTheEyeAndTheCentreIsExact) {
  for (uint32_t mode : {uint32_t(AlignCameraVertical), uint32_t(AlignCamera)}) {
    // Rotation, velocity and frame are all zero. The centre is expected at exactly the stored x
    // and z, with uv (0.5, 0.5).
    draw(lit(3, mode), {particle(0.25f, 0, -2, 0.0f, 0, 0, 0, 0)});
    const hxParticleVertex centre = vertex(2);
    EXPECT_EQ(centre.position[0], 0.25f);
    EXPECT_EQ(centre.position[2], -2.0f);
    EXPECT_EQ(centre.uv[0], 0.5f);
    EXPECT_EQ(centre.uv[1], 0.5f);
    if (mode == AlignCameraVertical) continue;
    draw(lit(3, AlignCameraVertical), {particle(0.25f, 0, -2)});
    const Vector3 upright = position(0);
    // With no spin, mode 1 must put vertex 0 where mode 0 puts it, within 1e-6.
    draw(lit(3, AlignCamera), {particle(0.25f, 0, -2)});
    expectNear(position(0), upright, 1e-6f, "level with the eye");
  }
  // Mode 2 ignores the spin; mode 3 turns about +y.
  draw(lit(3, AlignVelocity), {particle(0, 0, 0, 0.0f, 0, 1, 0)});
  const Vector3 unspun = position(0);
  draw(lit(3, AlignVelocity), {particle(0, 0, 0, 2.0f, 0, 1, 0)});
  expectNear(position(0), unspun, 0.0f, "mode 2 spun");
  EffectFile::Emitter fixed = lit(3, AlignFixed);
  fixed.curves.billboard.size = flat<2>({1.0f, 2.0f});
  // A quarter spin turns A = (sx, 0, 0) to (0, 0, -sx) and B = (0, 0, sy) to (sy, 0, 0), so corner
  // 0 is (2, 0, -1).
  draw(fixed, {particle(0, 0, 0, 1.5707964f)});
  expectNear(position(0), Vector3{0, 0, -1} + Vector3{2, 0, 0}, 1e-6f, "A = (0, 0, -sx), B = (sy, 0, 0)");
}

TEST_F(ParticleLitBillboard, EqualKeysFollowThePartitionAndASortedCapDropsTheFarthest) {
  const std::vector<uint32_t> keys = {3, 9, 3, 7, 9};
  std::vector<hxParticleSortPair> pairs;
  for (uint32_t i = 0; i < keys.size(); ++i) pairs.push_back({keys[i], i});
  hxParticleSystem::sortParticlesByDepth(pairs.data(), 0, 4);
  // The keys 9, 9, 7, 3, 3 come out largest first. Each pair of equal keys is in the order the
  // partition left it.
  const uint32_t order[5] = {4, 1, 3, 2, 0};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(pairs[i].index, order[i]) << i;
  hxParticleSortPair two[2] = {{5, 0}, {5, 1}};
  hxParticleSystem::sortParticlesByDepth(two, 0, 1);
  EXPECT_EQ(two[0].index, 0u) << "two equal keys keep storage order";
  const Matrix4x4 identity = hxMatrix4x4Identity();
  const float threeQuarters[3] = {0, 0, 0.75f};
  // 0.75 × 2^32 = 3 × 2^30.
  EXPECT_EQ(hxParticleDepthKey(identity, threeQuarters), 3221225472u);
  Matrix4x4 noW = identity;
  // Zeroing m[15] leaves w = 0 for the origin, and the key is then 0.
  noW.m[15] = 0.0f;
  const float origin[3] = {0, 0, 0};
  EXPECT_EQ(hxParticleDepthKey(noW, origin), 0u) << "w = 0";

  std::vector<hxParticleBillboard> many(13108);
  // Depths fall from 1 in steps of 1/8192. The last particle, many[13107], has the smallest z and
  // is the one dropped.
  for (uint32_t i = 0; i < many.size(); ++i) many[i] = particle(0, 0, 1.0f - float(i) / 8192.0f);
  draw(lit(3, AlignCamera, 0, hxParticleDepthSort), many);
  ASSERT_EQ(system.commands.size, 1u);
  // 13107 quads take 13107 × 5 = 65535 vertices, so their 16-bit indices stay at or below 65534.
  // The 13108th particle is not drawn.
  EXPECT_EQ(system.commands[0].count, 13107u * 12u);
  EXPECT_EQ(position(2).z, many[13106].position[2]) << "all but the farthest, farthest first";
  EXPECT_EQ(position(5 * 13106 + 2).z, many[0].position[2]);
  // The last drawn quad's base is 13106 × 5 = 65530, following the same index pattern.
  const uint16_t last[12] = {65530, 65531, 65532, 65531, 65533, 65532, 65532, 65533, 65534, 65532, 65534, 65530};
  for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(index(13106 * 12 + k), last[k]) << k;
}

TEST_F(ParticleLitBillboard, LocalQuadsStayFlatAndVelocityQuadsTurnWithTheEmitter) {
  // Turned 90 degrees about x: centres move, AlignFixed quads stay horizontal.
  draw(lit(2, AlignFixed, 1), {particle(0, 1, 0, 0.5f)}, {{kHalf, 0, 0, kHalf}, {0, 0, 0, 0}});
  const Vector3 c = position(2);
  expectNear(c, {0, 0, 1}, 1e-6f, "the centre turned");
  for (uint32_t j = 0; j < 5; ++j) EXPECT_EQ(position(j).y, c.y) << j;
  const float cs = std::cos(0.5f), sn = std::sin(0.5f);
  // With size 1 and spin 0.5, A + B = (cos + sin, 0, cos - sin).
  expectNear(position(0) - c, {cs + sn, 0, -sn + cs}, 1e-6f, "P' + A + B");
  // Turned 90 degrees about +y, moving along the emitter's +x: up is world -z, sized by the
  // stored speed.
  EffectFile::Emitter e = lit(3, AlignVelocity, 1);
  // The speed 2 with the factor 0.5 makes the height 1 × (1 + 2 × 0.5) = 2. Half of vertex 0 minus
  // vertex 4 is then 2 × (0, 0, -1), and the 0.25 reduces it to a unit vector.
  e.sizeBySpeedY = 0.5f;
  camera.setLookAt({10, 0, 0}, {0, 0, 0}, {0, 1, 0});  // seen from the side: -z is not the line of sight
  draw(e, {particle(0, 0, 0, 0, 2, 0, 0)}, {{0, kHalf, 0, kHalf}, {0, 0, 0, 0}});
  expectNear((position(0) - position(4)) * 0.25f, {0, 0, -1}, 1e-6f, "h = 2 along -z");
}

TEST_F(ParticleLitBillboard, HandOffCarriesValuesAndLightsFromBehindOnlyByTheBackWeight) {
  // Alpha 1: no back light; the light straight behind the particle then gives no direct term.
  EffectFile::Emitter e = lit(2, AlignCamera);
  e.curves.head.alpha = flat<1>({1.0f});
  // Zeroing m[9] and setting m[10] gives the direction row (0, 0, 1).
  light.world.m[9] = 0.0f, light.world.m[10] = 1.0f;  // travelling toward the eye: toLight = (0, 0, -1)
  const float noAmbient[12] = {};
  std::memcpy(scene->lightManager.ambientSh, noAmbient, sizeof(noAmbient));
  draw(e, {particle(0, 0, 0)});
  // With alpha 1 the back weight is zero, so no ambient and a light from straight behind leave
  // every channel at 0.
  for (float v : vertex(0).rgb) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(vertex(0).value1, 3.0f);
  EXPECT_EQ(vertex(0).value2, 4.0f);
  EXPECT_EQ(vertex(0).alpha, 1.0f);
  // Alpha 0.5 and translucency 0.5: t = 0.25 of the light colour from behind.
  e.curves.head.alpha = flat<1>({0.5f});
  draw(e, {particle(0, 0, 0)});
  EXPECT_EQ(vertex(0).rgb[0], 0.25f * 1.0f * 0.5f);
  EXPECT_EQ(vertex(0).rgb[1], 0.25f * 0.5f * 0.25f);
}

TEST_F(ParticleLitBillboard, BadParticlesInEveryRowGiveFiniteVerticesOrNothingLogged) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  scene->lightManager.removeLight(&light);  // and no light at all
  for (uint32_t i = 0; i < 128; ++i) {
    EffectFile::Emitter e = quads();
    // i runs over all 128 rows, and its bits choose the same fields as in the twin test, with the
    // lighting level taken from i >> 5 (0 to 3).
    e.flags = (i & 1) ? hxParticleDepthSort : 0;
    e.opacityDensity = (i & 2) ? 0.5f : 0.0f;
    e.opacityGridSize = 0;  // a density without a grid
    e.localSpace = (i >> 2) & 1;
    e.alignment = (i >> 3) & 3;
    e.lightingLevel = i >> 5;
    e.curves.billboard.size = flat<2>({0.0f, 0.0f});  // zero-size quads
    const float inf = std::numeric_limits<float>::infinity();
    // The NaN position and the infinite position are the two bad particles. Each row must drop
    // both, draw the other two and log exactly one line.
    billboards(e, {particle(nan, 0, 0), particle(0, 0, 0), particle(inf, 0, 0, 0, 0, 1, 0), particle(0, 1, 0)});
    reset();
    log.clear();
    build();
    ASSERT_EQ(system.commands.size, 1u) << i;
    const uint32_t drawn = system.commands[0].count / 12;
    EXPECT_EQ(drawn, 2u) << i;
    EXPECT_EQ(vertexCursor(), 220u * drawn) << i;
    EXPECT_EQ(indexCursor(), 24u * drawn) << i;
    EXPECT_EQ(log.count(), 1u) << i;
    for (uint32_t v = 0; v < 5 * drawn; ++v) {
      float f[11];
      // Every one of the eleven floats in each drawn 44-byte vertex must be finite.
      std::memcpy(f, &vertexBytes[44 * v], 44);
      for (float x : f) ASSERT_TRUE(std::isfinite(x)) << i << " vertex " << v;
    }
    // Each index must point inside the drawn particles' 5 × drawn vertices.
    for (uint32_t k = 0; k < 12 * drawn; ++k) EXPECT_LT(index(k), 5 * drawn) << i;
  }
  EXPECT_TRUE(scene->lightManager.addLight(&light));
}
