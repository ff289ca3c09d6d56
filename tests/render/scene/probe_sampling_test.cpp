// Probe-grid sampling and spot-light cones.
#include "engine/render/scene/probe_sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tools/content/probe_grids.h"

namespace {

// Probe (ix, iy, iz) holds ix + 10 iy + 100 iz + k in coefficient k and 1.0 as its scalar, so a
// blend is linear in the grid coordinates and the scalar stays 1.0.
ProbeGridBlock linearGrid(uint32_t nx, uint32_t ny, uint32_t nz, const float half[3]) {
  // Index i runs x fastest, i = ix + nx·(iy + ny·iz). For a 3x3x3 grid, i = 13 gives (1, 1, 1), so
  // coefficient 0 holds 111.
  return probeGridBlock(hxMatrix4x4Identity(), half, 0.5f, nx, ny, nz, [=](uint32_t i, int k) {
    // Coefficient 12 is the scalar slot. Because every probe holds 1.0 there, any blend whose
    // weights sum to one reads back exactly 1.0, and the loop below checks this with exact
    // equality.
    if (k == 12) return 1.0f;
    const uint32_t ix = i % nx, iy = (i / nx) % ny, iz = i / (nx * ny);
    return float(ix) + 10.0f * float(iy) + 100.0f * float(iz) + float(k);
  });
}

// Builds the entry that matches linearGrid: identity inverse, the same half extents and the same
// 0.5 inner fraction, so positions are given directly in box space.
hxProbeVolumeEntry entryOf(const float half[3]) {
  hxProbeVolumeEntry e{};
  e.inverse = hxMatrix4x4Identity();
  for (int a = 0; a < 3; ++a) e.halfExtents[a] = half[a];
  e.innerFraction = 0.5f;
  return e;
}

TEST(ProbeSampling, GridPositionsMapOntoTheirProbes) {
  struct Case {
    const char* name;
    uint32_t n[3];
    float half[3];
    float position[3];
    float expected;  // coefficient 0: grid x + 10 grid y + 100 grid z
  };
  // The expected values follow (p + half)/(2·half)·(n − 1) per axis. For 2x2x2 at (0,−1,−1), x =
  // 0.5 and y = z = 0, giving 0.5. For 3x3x2 at −0.5, x = y = 0.5 and z = 0.25, giving 0.5 + 5 +
  // 25. Outside points are held per axis: (5,−9,1) becomes (2,0,2), giving 202. The NaN x and −∞ y
  // fall to 0, and z = 0 maps to 1, giving 100.
  const Case cases[] = {
      {"centre of 3x3x3 is the middle probe", {3, 3, 3}, {1, 2, 4}, {0, 0, 0}, 111.0f},
      {"negative corner is probe 0", {3, 3, 3}, {1, 2, 4}, {-1, -2, -4}, 0.0f},
      {"one probe along x uses index 0", {1, 3, 3}, {1, 1, 1}, {0.9f, 0, 0}, 110.0f},
      {"halfway between probes blends them", {2, 2, 2}, {1, 1, 1}, {0, -1, -1}, 0.5f},
      {"a quarter along every axis", {3, 3, 2}, {1, 1, 1}, {-0.5f, -0.5f, -0.5f}, 0.5f + 5.0f + 25.0f},
      {"outside the box is held to its faces", {3, 3, 3}, {1, 1, 1}, {5, -9, 1}, 2.0f + 0.0f + 200.0f},
      {"a non-finite position is held too", {3, 3, 3}, {1, 1, 1},
       {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 0}, 100.0f},
  };
  for (const Case& c : cases) {
    const ProbeGridBlock grid = linearGrid(c.n[0], c.n[1], c.n[2], c.half);
    hxProbeRecord out;
    // The sampler returns the output pointer it was given.
    EXPECT_EQ(hxSampleProbeGrid(&out, entryOf(c.half), grid.key(), c.position), &out);
    EXPECT_FLOAT_EQ(out.values[0], c.expected) << c.name;
    // Coefficient 11 must equal coefficient 0 plus 11, so the per-coefficient term k survives the
    // blend unchanged.
    EXPECT_FLOAT_EQ(out.values[11], c.expected + 11.0f) << c.name;
    EXPECT_EQ(out.values[12], 1.0f) << c.name << ": scalars of 1.0 stay 1.0";
  }
}

TEST(ProbeSampling, ScalarsComeFromTheScalarArray) {
  const float half[3] = {1, 1, 1};
  // Two probes along x with scalars 0 and 4 and every coefficient zero, so only the scalar array
  // carries a value.
  const ProbeGridBlock grid =
      probeGridBlock(hxMatrix4x4Identity(), half, 0.5f, 2, 1, 1, [](uint32_t i, int k) { return k == 12 ? 4.0f * float(i) : 0.0f; });
  const float position[3] = {0.5f, 0, 0};  // three quarters of the way to probe 1
  hxProbeRecord out;
  // x = (0.5 + 1)/2 · 1 = 0.75, so the scalar is 0.75 · 4 = 3.
  hxSampleProbeGrid(&out, entryOf(half), grid.key(), position);
  EXPECT_FLOAT_EQ(out.values[12], 3.0f);
}

TEST(ProbeSampling, ScalarsMayStartAtAnyByte) {
  const float half[3] = {1, 1, 1};
  ProbeGridBlock grid =
      probeGridBlock(hxMatrix4x4Identity(), half, 0.5f, 2, 1, 1, [](uint32_t i, int k) { return k == 12 ? 4.0f * float(i) : 0.0f; });
  // Two bytes more before the scalars, and the offset word saying so.
  grid.bytes.insert(grid.bytes.begin() + 96 + 2 * 48, {0xEE, 0xEE});
  // The word at byte 92 gets 2·48 + 2 = 98. Counted from byte 96, that lands just past the two
  // 0xEE bytes inserted at 96 + 2·48. The scalars now start off a four-byte boundary, yet the same
  // 3.0 as the aligned grid is expected.
  const uint32_t offset = 2 * 48 + 2;
  std::memcpy(grid.bytes.data() + 92, &offset, 4);
  const float position[3] = {0.5f, 0, 0};
  hxProbeRecord out;
  hxSampleProbeGrid(&out, entryOf(half), grid.key(), position);
  EXPECT_FLOAT_EQ(out.values[12], 3.0f);
}

TEST(ProbeSampling, LerpBlendsEveryValue) {
  hxProbeRecord a, b, out;
  for (int i = 0; i < 13; ++i) {
    a.values[i] = float(i);
    b.values[i] = float(i) + 4.0f;
  }
  // A quarter of the way from i to i + 4 is i + 1, which is exact in float, so exact equality is
  // used.
  EXPECT_EQ(hxLerpProbeRecord(&out, a, b, 0.25f), &out);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(out.values[i], float(i) + 1.0f) << i;
}

TEST(LightCone, AxesFollowTheDirectionAndTheApexSitsAtThePosition) {
  struct Case {
    Vector3 d;
    Vector3 x;  // expected first row
  };
  // An all-zero expected row skips the exact check, leaving only unit length and being across d to
  // be tested.
  const Case cases[] = {
      {{0, 0, 1}, {-1, 0, 0}},  // e = (0, 1, 1)
      {{1, 0, 0}, {0, -1, 0}},  // equal magnitudes fall through to e = (0, 0, 1)
      {{0, 1, 0}, {1, 0, 0}},
      {{0, 0, 2}, {-1, 0, 0}},  // d kept as given, the cross axis normalised
      {{0.2f, 3, 1}, {0, 0, 0}},  // e = (1, 0, 1): checked for being unit and across d
  };
  for (const Case& c : cases) {
    const Vector3 p = {1, 2, 3};
    hxCone cone;
    EXPECT_EQ(hxMakeLightCone(&cone, p, c.d, 0.5f, 4.0f), &cone);
    const float* m = cone.matrix.m;
    // Rows 0, 1 and 2 of the matrix are read as the cone's axes. Elements 12 to 14 hold its
    // translation.
    const Vector3 x = {m[0], m[1], m[2]}, y = {m[4], m[5], m[6]}, z = {m[8], m[9], m[10]};
    if (c.x.x != 0 || c.x.y != 0 || c.x.z != 0) {
      EXPECT_EQ(x.x, c.x.x);
      EXPECT_EQ(x.y, c.x.y);
      EXPECT_EQ(x.z, c.x.z);
    }
    EXPECT_NEAR(hxDot(x, x), 1.0f, 1e-6f);
    EXPECT_NEAR(hxDot(x, c.d), 0.0f, 1e-6f);
    // The second row is d exactly as given, which is why (0, 0, 2) passes unnormalised.
    EXPECT_EQ(y.x, c.d.x);
    EXPECT_EQ(y.y, c.d.y);
    EXPECT_EQ(y.z, c.d.z);
    const Vector3 across = hxCross(x, c.d);
    EXPECT_EQ(z.x, across.x);
    EXPECT_EQ(z.y, across.y);
    EXPECT_EQ(z.z, across.z);
    EXPECT_EQ(m[3] + m[7] + m[11], 0.0f);
    // The translation is p moved back height·d. For p = (1,2,3) and height 4, d = (0,0,1) gives
    // (1,2,−1) and d = (0,0,2) gives (1,2,−5).
    EXPECT_EQ(m[12], p.x - c.d.x * 4.0f);
    EXPECT_EQ(m[13], p.y - c.d.y * 4.0f);
    EXPECT_EQ(m[14], p.z - c.d.z * 4.0f);
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_EQ(cone.radius, 0.5f);
    EXPECT_EQ(cone.height, 4.0f);
  }
}

}  // namespace
