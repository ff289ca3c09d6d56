// The trail builders: the ribbon's vertices, uvs and indices, the command's segment count, the
// writer of each lighting level, the running texture number and the mended limits.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/particles/builder_fixture.h"

namespace {

using namespace buildertest;

using ParticleTrail = BuilderTest;

}  // namespace

// Tests how trail emitters are turned into ribbon geometry by driving one emitter through the
// BuilderTest fixture's build() and checking the shared vertex and index buffers and the draw
// commands. Each point of a trail becomes three vertices of 44 bytes across the ribbon. Each pair
// of neighbouring points becomes one segment of 12 sixteen-bit indices, and a command's count is
// in indices. The tests check culling and empty trails, the vertex and index layout, uv placement
// from the atlas column and the running point number, colour from each lighting level's writer,
// the cut to buffer and 16-bit limits, curve evaluation at life zero, and the rejection of
// transforms that are not finite.
TEST_F(ParticleTrail, CulledOrEmptyTrailsWriteNothingAndOnePointDrawsNoSegment) {
  trail(ribbon(), {{0, 0, 0}});
  emitter.bounds[0] = 100.0f;
  build();
  EXPECT_EQ(vertexCursor(), 0u);
  EXPECT_EQ(system.commands.size, 0u);
  emitter.bounds[0] = 0.0f;
  emitter.count = 0;
  build();
  EXPECT_EQ(vertexCursor(), 0u);
  EXPECT_EQ(indexCursor(), 0u);
  EXPECT_EQ(system.commands.size, 0u);

  emitter.count = 1;
  build();
  // One point writes 3 × 44 = 132 bytes of vertices and 24 bytes of indices, yet its command draws
  // nothing because there is no second point to make a segment.
  EXPECT_EQ(vertexCursor(), 132u);
  EXPECT_EQ(indexCursor(), 24u);
  ASSERT_EQ(system.commands.size, 1u);
  EXPECT_EQ(system.commands[0].count, 0u);
  EXPECT_EQ(system.commands[0].stride, 44u);
}

TEST_F(ParticleTrail, PointsBecomeThreeVerticesAcrossTheRibbonJoinedToTheNextPoint) {
  EffectFile::Emitter e = ribbon();
  e.layer = 6;
  // The x offsets below, -2, 0 and 2, come from this width of 2 acting as a half-width on each
  // side of the point.
  e.curves.trail.width = {{1}, {3}, {5}, 0.5f, 2, 2};  // 2 at t = 0.25
  trail(e, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}, 2);
  build(at(0, 0, 0));
  ASSERT_EQ(system.commands.size, 1u);
  const hxParticleDrawCommand& c = system.commands[0];
  EXPECT_EQ(c.count, 24u) << "two segments";
  const float origin[3] = {0, 0, 0};
  EXPECT_EQ(c.sortKey, hxParticleDrawSortKey(viewProj(), origin, 6));
  const uint16_t pattern[12] = {0, 3, 1, 3, 4, 1, 1, 4, 2, 4, 5, 2};
  // All 36 indices reserved for three points are checked, including those past the 24 drawn. Each
  // segment follows the same two-triangle pattern over its two rows of three vertices, shifted by
  // 3 per segment.
  for (uint32_t k = 0; k < 36; ++k) EXPECT_EQ(index(k), pattern[k % 12] + 3 * (k / 12)) << k;
  for (uint32_t k = 0; k < 3; ++k) {
    const float y = float(k);
    const float want[3][3] = {{-2, y, 0}, {0, y, 0}, {2, y, 0}};
    for (uint32_t j = 0; j < 3; ++j) {
      const hxParticleVertex v = vertex(3 * k + j);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(v.position[i], want[j][i]) << k << " " << j;
      EXPECT_EQ(v.value1, 3.0f);
      EXPECT_EQ(v.value2, 4.0f);
      EXPECT_EQ(v.alpha, 0.5f);
      EXPECT_EQ(v.rgb[1], 0.25f);
    }
  }

  // A width of 0 puts the three vertices on the point.
  emitter.curves.trail.width = flat<1>({0.0f});
  reset();
  build();
  for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(vertex(j).position[0], 0.0f) << j;
}

TEST_F(ParticleTrail, TheAtlasColumnAndTheRunningNumberPlaceTheUvs) {
  EffectFile::Emitter e = ribbon();
  e.atlasColumns = 4;
  e.uvRepeat = 0.5f;
  e.minDistance = 2.0f;
  trail(e, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}});
  emitter.trail.frame = 6.7f;
  emitter.trail.added = 10;
  emitter.count = 4;
  build();
  // These values lie in one quarter-wide atlas column, 0.5 to 0.75, with the middle vertex halfway
  // across.
  const float u[3] = {0.5f, 0.625f, 0.75f};
  for (uint32_t k = 0; k < 4; ++k)
    for (uint32_t j = 0; j < 3; ++j) {
      EXPECT_EQ(vertex(3 * k + j).uv[0], u[j]) << k << " " << j;
      // The expectations fit (added − count) × minDistance × uvRepeat + k. For example, (10 − 4) ×
      // 2 × 0.5 = 6.
      EXPECT_EQ(vertex(3 * k + j).uv[1], 6.0f + float(k)) << k << " " << j;
    }
  // One point more and one fewer: the survivors keep their v.
  emitter.trail.first = 1;
  emitter.trail.added = 11;
  reset();
  build();
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(vertex(3 * k).uv[1], 7.0f + float(k)) << k;

  // A fresh trail did not count its first point: its oldest point is number -1.
  emitter.trail.first = 0;
  emitter.trail.added = 1;
  emitter.count = 2;
  emitter.def = &def;
  // From here the repeat and distance are read through def, so (1 − 2) × 1 × 1 gives -1 for the
  // oldest point.
  def.trail.uvRepeat = 1.0f, def.trail.minDistance = 1.0f;
  reset();
  build();
  EXPECT_EQ(vertex(0).uv[1], -1.0f);
  EXPECT_EQ(vertex(3).uv[1], 0.0f);
}

TEST_F(ParticleTrail, EachLevelColoursThePointsWithItsWriter) {
  struct Case {
    uint32_t level;
    float bend, translucency;
  };
  const Case cases[] = {{0, 0.5f, 0.5f}, {1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, {2, 0.5f, 0.0f},
                        {3, 0.0f, 0.5f}, {3, 1.0f, 0.5f}};
  for (const Case& c : cases) {
    EffectFile::Emitter e = ribbon();
    e.lightingLevel = c.level;
    e.normalBend = c.bend;
    e.translucency = c.translucency;
    trail(e, {{0, 1, 0}, {0, 2, 1}});
    axisY[3] = 0.0f, axisY[4] = 0.0f, axisY[5] = 1.0f;  // the newest point faces +z
    reset();
    build(at(1, 0, 0));
    ASSERT_EQ(system.commands.size, 1u);

    std::vector<uint8_t> bytes(6 * sizeof(hxParticleVertex));
    hxDynamicBuffer out = {};
    out.cpuCopy = bytes.data();
    out.size = uint32_t(bytes.size());
    const float colour[3] = {0.5f, 0.25f, 1.0f}, toLight[3] = {0, 1, 0}, eye[3] = {0, 0, 10}, origin[3] = {1, 0, 0};
    float lit[3];
    // Level 1 uses a single lighting result, taken at the transform's origin and shared by every
    // point.
    system.evalLighting(lit, origin, eye, light.color, toLight);
    for (uint32_t k = 0; k < 2; ++k) {
      float p[9], uvs[6];
      for (uint32_t j = 0; j < 3; ++j) {
        const hxParticleVertex v = vertex(3 * k + j);
        for (int i = 0; i < 3; ++i) p[3 * j + i] = v.position[i];
        uvs[2 * j] = v.uv[0], uvs[2 * j + 1] = v.uv[1];
      }
      // Point k's normal is the k-th triple of axisY, so the newest point uses the +z set above.
      const float* normal = axisY.data() + 3 * k;
      // Each point's three vertices are passed again through the level's writer into a scratch
      // buffer. Only the rgb channels are compared against what build wrote.
      if (c.level == 0) hxParticleSystem::writeUnlitVertices(&out, p, uvs, 3, colour, 0.5f, 3, 4);
      if (c.level == 1) hxParticleSystem::writeVertices(&out, p, uvs, 3, colour, 0.5f, 3, 4, lit);
      if (c.level == 2)
        system.writeLitVertices(&out, p, uvs, 3, colour, 0.5f, 3, 4, c.translucency, p + 3, normal, light.color,
                                toLight);
      if (c.level == 3)
        system.writeLitVerticesBent(&out, p, uvs, 3, colour, 0.5f, 3, 4, c.bend, c.translucency, normal, light.color,
                                    toLight);
    }
    for (uint32_t j = 0; j < 6; ++j) {
      hxParticleVertex want;
      std::memcpy(&want, bytes.data() + j * sizeof(want), sizeof(want));
      for (int i = 0; i < 3; ++i) EXPECT_EQ(vertex(j).rgb[i], want.rgb[i]) << c.level << " vertex " << j;
    }
  }
}

TEST_F(ParticleTrail, ATrailIsCutToWhatTheBuffersAndSixteenBitIndicesHold) {
  // The points step down in z so that the trail is not empty or culled. Their count is more than
  // 16-bit indices can address at three vertices per point.
  std::vector<std::array<float, 3>> points(22000);
  for (uint32_t k = 0; k < 22000; ++k) points[k] = {0.0f, 0.0f, 1.0f - float(k) / 22000.0f};
  trail(ribbon(), points);
  log.clear();
  build();
  ASSERT_EQ(system.commands.size, 1u);
  EXPECT_EQ(system.commands[0].count, 21844u * 12u);
  // 21845 points make 65535 vertices, which keeps the largest index at 65534. That gives 21844
  // segments.
  EXPECT_EQ(vertexCursor(), 21845u * 132u);
  EXPECT_EQ(index(21843 * 12 + 10), 21843 * 3 + 5) << "the last drawn segment reaches vertex 65,534";
  EXPECT_EQ(log.count(), 1u);

  trail(ribbon(), {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}});
  reset();
  hxDynamicBuffer& vertices = engine.get()->dynamicVertexBuffer;
  // The room left holds two points' vertices plus 5 bytes, so a three-point trail is cut to two
  // points, one segment and 12 indices.
  vertices.writeCursor = vertices.size - 2 * 132 - 5;
  system.buildDrawCommands(camera);  // a new frame
  log.clear();
  build();
  ASSERT_EQ(system.commands.size, 1u);
  EXPECT_EQ(system.commands[0].count, 12u);
  EXPECT_EQ(vertices.writeCursor, vertices.size - 5);
  // The index cursor still grows by 24 bytes per kept point, as in the one-point case.
  EXPECT_EQ(indexCursor(), 48u);
  EXPECT_EQ(log.count(), 1u);
}

TEST_F(ParticleTrail, AnUnagedPointOfLifeZeroIsAtTheEndOfItsCurves) {
  EffectFile::Emitter e = ribbon();
  e.curves.head.param0 = {{10}, {11}, {12}, 0.5f, 2.0f, 2.0f};
  trail(e, {{0, 0, 0}, {0, 1, 0}});
  emitter.curves.trail.pointLife = 0.0f;
  ages[0] = 0.0f;  // 0 / 0: t = 1
  ages[1] = 1.0f;  // 1 / 0: t = inf, used as it is
  build();
  // At t = 1 the param0 curve gives its end value, 12.
  EXPECT_EQ(vertex(0).value1, 12.0f);
  EXPECT_TRUE(std::isinf(vertex(3).value1));
}

// The trail's points are in world space, but the transform places the command and lights level
// 1: one that is not finite draws nothing and writes nothing into the shared buffers, logged.
TEST_F(ParticleTrail, ATransformThatIsNotFiniteWritesNothingLogged) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    hxDualQuat w;
    bool drawn;
    const char* what;
  };
  const Case cases[] = {
      {{{0, 0, 0, 1}, {nan, 0, 0, 0}}, false, "NaN translation"},
      {{{0, nan, 0, 1}, {0, 0, 0, 0}}, false, "NaN rotation"},
      {{{0, 0, 0, 1}, {0, 0, inf, 0}}, false, "infinite translation"},
      {{{0, 0, 0, 1}, {0, 0, 0, 0}}, true, "identity"},
  };
  for (uint32_t level = 0; level < 4; ++level) {
    for (const Case& c : cases) {
      EffectFile::Emitter e = ribbon();
      e.lightingLevel = level;
      trail(e, {{0, 0, 0}, {0, 1, 0}});
      reset();
      log.clear();
      build(c.w);
      EXPECT_EQ(system.commands.size, c.drawn ? 1u : 0u) << level << " " << c.what;
      // A drawn two-point trail writes 2 × 132 vertex bytes and 48 index bytes at every lighting
      // level.
      EXPECT_EQ(vertexCursor(), c.drawn ? 2u * 132u : 0u) << level << " " << c.what;
      EXPECT_EQ(indexCursor(), c.drawn ? 48u : 0u) << level << " " << c.what;
      EXPECT_EQ(log.count(), c.drawn ? 0u : 1u) << level << " " << c.what;
    }
  }
}
