// Particle lighting: the level-1 emitter colour, the shadow matrix and the Fourier opacity map,
// over a render scene whose light manager holds at most one light and no probe volume (so the
// sample is the manager's ambient and visibility 1).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/particles/particle_system.h"
#include "engine/render/dynamic_buffer.h"
#include "engine/render/scene/render_scene.h"
#include "tests/particles/builder_fixture.h"
#include "tests/render/scene/scene_engine.h"

namespace {

using buildertest::kIdentity;

using buildertest::at;

// A curve holding every component at v.
template <typename Curve>
void constant(Curve* curve, float v) {
  for (float& k : curve->k0) k = v;
  for (float& k : curve->k1) k = v;
  for (float& k : curve->k2) k = v;
  curve->mid = 0.5f;
  curve->invMid = 2.0f;
  curve->invRest = 2.0f;
}

class ParticleLighting : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = createScene(engine.get());
    ASSERT_NE(scene, nullptr);
    system.scene = scene;
    light.world = hxMatrix4x4Identity();  // columns X, rows Y, the light travelling along +Z
  }
  void TearDown() override {
    scene->lightManager.removeLight(&light);
    hxRenderScene::destroy(scene);
  }
  void addLight() { ASSERT_TRUE(scene->lightManager.addLight(&light)); }
  void setAmbient(std::initializer_list<float> sh) {
    int i = 0;
    for (float v : sh) scene->lightManager.ambientSh[i++] = v;
  }

  // A billboard emitter of an n x n grid with a guard cell on each side of the grid's memory,
  // bounds (centre, radius), every particle of size (size, size) and opacity alpha at its
  // normalised age 0.5.
  void makeEmitter(uint32_t n, std::vector<std::array<float, 3>> positions, float size, float alpha,
                   const float (&bounds)[4], uint32_t localSpace = 0) {
    def = {};
    def.localTransform = kIdentity;
    def.billboard.opacityGridSize = n;
    def.billboard.opacityDensity = 1.0f;
    def.billboard.localSpace = localSpace;
    emitter = {};
    emitter.def = &def;
    for (int i = 0; i < 4; ++i) emitter.bounds[i] = bounds[i];
    constant(&emitter.curves.billboard.size, size);
    constant(&emitter.curves.billboard.head.alpha, alpha);
    life.assign(positions.size(), {0.5f, 1.0f});
    particles.assign(positions.size(), {});
    for (size_t i = 0; i < positions.size(); ++i)
      for (int c = 0; c < 3; ++c) particles[i].position[c] = positions[i][c];
    grid.assign(n * n + 2, hxParticleOpacityCell{{7, 7, 7, 7, 7}});  // stale contents, guards
    emitter.billboard.opacityGrid = grid.data() + 1;
    emitter.billboard.life = life.data();
    emitter.billboard.particles = particles.data();
    emitter.count = uint32_t(positions.size());
    guards();
    for (uint32_t i = 1; i <= n * n; ++i) grid[i] = {};
  }
  void guards() {
    grid.front() = grid.back() = hxParticleOpacityCell{{-1, -1, -1, -1, -1}};
  }
  void expectGuardsUntouched() {
    for (float v : grid.front().values) EXPECT_EQ(v, -1.0f);
    for (float v : grid.back().values) EXPECT_EQ(v, -1.0f);
  }
  const float* cell(uint32_t row, uint32_t column) {
    return grid[1 + row * def.billboard.opacityGridSize + column].values;
  }
  float sample(const float p[3], float strength = 1.0f) {
    const hxParticleOpacityFrame& f = emitter.billboard.opacityFrame;
    const uint32_t n = def.billboard.opacityGridSize;
    return hxParticleSystem::sampleOpacityMap(p, emitter.billboard.opacityGrid, n, float(n), f.origin, f.depthAxis,
                                              f.rowAxis, f.columnAxis, f.invDiameter, strength);
  }

  SceneEngine engine;
  hxRenderScene* scene = nullptr;
  hxParticleSystem system;
  hxLight light = {};
  hxParticleEmitterDef def = {};
  hxParticleEmitter emitter = {};
  std::vector<hxParticleLife> life;
  std::vector<hxParticleBillboard> particles;
  std::vector<hxParticleOpacityCell> grid;
};

// The light's view of a unit sphere at the origin on a 4 x 4 grid: the cube spans -1..1, a cell
// is 0.5 wide, and a particle of size 0.5 covers 2 x 2 cells (k = 1) with its centre cell at
// full cover.
const float kUnitBounds[4] = {0, 0, 0, 1};

TEST_F(ParticleLighting, EvalLightingAddsTheFacingDirectionalTermToTheUnclampedAmbient) {
  const float colour[3] = {1.0f, 0.5f, 0.25f};
  const float toLight[3] = {0.5f, 0.8660254f, 0.0f};
  const float origin[3] = {0, 0, 0}, eye[3] = {-2, 0, 0};  // looking along +X: n . toLight = 0.5
  float out[3];
  EXPECT_EQ(system.evalLighting(out, origin, eye, colour, toLight), out);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], 0.25f);
  EXPECT_EQ(out[2], 0.125f);

  // Facing away from the light: the spherical harmonics alone, negative where they say so.
  const float behind[3] = {2, 0, 0};
  setAmbient({0.5f, 0, 0, 2.0f, 1.0f, 0, 0, 0, 0, 0, 0, -1.0f});
  system.evalLighting(out, origin, behind, colour, toLight);  // n = (-1, 0, 0)
  EXPECT_FLOAT_EQ(out[0], 0.28209478f * 0.5f + 0.32573497f * 2.0f);
  EXPECT_FLOAT_EQ(out[1], 0.28209478f);
  EXPECT_FLOAT_EQ(out[2], -0.32573497f);

  // A point at the eye looks toward the light: the full directional term, no NaN.
  setAmbient({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  system.evalLighting(out, origin, origin, colour, toLight);
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(out[c], colour[c]) << c;
}

TEST(ParticleShadowMatrix, IsTheIdentityWhenClearAndHalvesTheAmbientWhenOpaque) {
  const float toLight[3] = {0.6f, 0.0f, 0.8f};
  float m[16];
  hxParticleSystem::buildShadowShMatrix(m, 1.0f, toLight);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m[4 * r + c], r == c ? 1.0000001f : 0.0f) << r << c;

  hxParticleSystem::buildShadowShMatrix(m, 0.0f, toLight);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(m[5 * i], 0.5f) << i;
  const float a = -1.0233268f;
  EXPECT_FLOAT_EQ(m[1], -a * 0.8f * 0.2820948f);
  EXPECT_EQ(m[2], 0.0f);
  EXPECT_FLOAT_EQ(m[3], -a * 0.6f * 0.2820948f);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m[4 * r + c], m[4 * c + r]) << r << c;
  for (int i : {6, 7, 9, 11, 13, 14}) EXPECT_EQ(m[i], 0.0f) << i;
}

TEST_F(ParticleLighting, OpacityMapOfAnEmptyEmitterLetsAllLightThrough) {
  addLight();
  makeEmitter(4, {}, 0.5f, 1.0f, kUnitBounds);
  system.buildOpacityMap(&emitter, &kIdentity);
  for (uint32_t i = 1; i <= 16; ++i)
    for (float v : grid[i].values) EXPECT_EQ(v, 0.0f);
  for (float p : {-0.9f, 0.0f, 0.3f, 0.9f}) {
    const float q[3] = {p, -p, p};
    EXPECT_EQ(sample(q), 1.0f) << p;
  }
  const hxParticleOpacityFrame& f = emitter.billboard.opacityFrame;
  EXPECT_EQ(f.invDiameter, 0.5f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.origin[i], -1.0f);
  EXPECT_EQ(f.columnAxis[0], 1.0f);
  EXPECT_EQ(f.rowAxis[1], 1.0f);
  EXPECT_EQ(f.depthAxis[2], 1.0f);
}

TEST_F(ParticleLighting, OpacityMapCoversTheFootprintWithTheCappedAbsorption) {
  addLight();
  // Centre cell (row 2, column 2), at depth 0.5 (phase pi). k = 1: rows and columns 1 and 2.
  makeEmitter(4, {{{0.25f, 0.25f, 0.0f}}}, 0.5f, 1.0f, kUnitBounds);
  system.buildOpacityMap(&emitter, &kIdentity);
  const float* centre = cell(2, 2);
  EXPECT_FLOAT_EQ(centre[0], 18.420349f);
  EXPECT_FLOAT_EQ(centre[1], -18.420349f);  // cos pi
  EXPECT_FLOAT_EQ(centre[2], 18.420349f);   // cos 2 pi
  EXPECT_NEAR(centre[3], 0.0f, 1e-5f);
  EXPECT_NEAR(centre[4], 0.0f, 1e-5f);
  // The other footprint cells lie at offset -r along some axis: q = 1, no cover.
  for (auto [r, c] : std::initializer_list<std::pair<uint32_t, uint32_t>>{{1, 1}, {1, 2}, {2, 1}})
    for (int k = 0; k < 5; ++k) EXPECT_EQ(cell(r, c)[k], 0.0f) << r << c << k;
  float total = 0.0f;
  for (uint32_t i = 1; i <= 16; ++i) total += grid[i].values[0];
  EXPECT_EQ(total, centre[0]) << "nothing outside the footprint";

  // On the light's side of everything nothing is absorbed.
  const float front[3] = {0.25f, 0.25f, -1.0f};
  EXPECT_EQ(sample(front), 1.0f);

  // A particle under half a cell (k = 0) adds nothing, however opaque.
  makeEmitter(4, {{{0.25f, 0.25f, 0.0f}}}, 0.24f, 1.0f, kUnitBounds);
  system.buildOpacityMap(&emitter, &kIdentity);
  for (uint32_t i = 1; i <= 16; ++i)
    for (float v : grid[i].values) EXPECT_EQ(v, 0.0f);
}

TEST_F(ParticleLighting, OpacitySampleIntegratesTheAbsorptionUpToItsDepth) {
  addLight();
  makeEmitter(4, {}, 0.5f, 1.0f, kUnitBounds);
  system.buildOpacityMap(&emitter, &kIdentity);
  // Word 0 alone, the same in every cell: tau = 0.5 x s x a.
  const float a = 2.0f * std::log(5.0f);  // transmittance 0.2 at the far side
  for (uint32_t i = 1; i <= 16; ++i) grid[i].values[0] = a;
  const float far[3] = {0.1f, -0.3f, 1.0f};
  EXPECT_FLOAT_EQ(sample(far), 0.2f);
  EXPECT_FLOAT_EQ(sample(far, 0.5f), 0.6f);
  EXPECT_EQ(sample(far, 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(sample(far, 2.0f), -0.6f) << "a density above 1 is not clamped";
  const float half[3] = {0.1f, -0.3f, 0.0f};
  EXPECT_FLOAT_EQ(sample(half), std::exp(-0.25f * a));
  const float near[3] = {0.1f, -0.3f, -1.0f};
  EXPECT_EQ(sample(near), 1.0f);

  // Between cells each word is interpolated along the row first, then between rows.
  for (uint32_t i = 1; i <= 16; ++i) grid[i].values[0] = 0.0f;
  grid[1 + 1 * 4 + 1].values[0] = a;  // row 1, column 1
  const float between[3] = {-0.375f, -0.375f, 1.0f};  // u = v = 1.25: weight 0.75 x 0.75
  EXPECT_FLOAT_EQ(sample(between), std::exp(-0.5f * a * 0.5625f));
}

TEST_F(ParticleLighting, OpacityMapUsesWorldSpacePositionsAsStored) {
  addLight();
  makeEmitter(4, {{{0.25f, 0.25f, 0.0f}}, {{-0.5f, 0.0f, 0.5f}}}, 0.5f, 0.7f, kUnitBounds);
  system.buildOpacityMap(&emitter, &kIdentity);
  const std::vector<hxParticleOpacityCell> placed(grid);
  const hxParticleOpacityFrame frame = emitter.billboard.opacityFrame;
  const hxDualQuat moved = hxDualQuat::multiply(at(5, -3, 2), {{0, 0.70710677f, 0, 0.70710677f}, {0, 0, 0, 0}});
  system.buildOpacityMap(&emitter, &moved);
  for (size_t i = 0; i < grid.size(); ++i)
    for (int k = 0; k < 5; ++k) EXPECT_EQ(grid[i].values[k], placed[i].values[k]) << i << k;
  EXPECT_EQ(0, std::memcmp(&frame, &emitter.billboard.opacityFrame, sizeof(frame)));
}

TEST_F(ParticleLighting, LocalSpaceOpacityMapFollowsTheEmitterTransformTheParticlesAreDrawnWith) {
  addLight();
  // Effect at (1, 0, 0), joint at (0, 0.5, 0), local transform a quarter turn about Z and
  // (0, 0, 0.25): the particle at local (0.25, 0, 0) lands at world (1, 0.75, 0.25).
  const hxDualQuat effect = at(1, 0, 0);
  const hxDualQuat joint = at(0, 0.5f, 0);
  const hxDualQuat local = hxDualQuat::multiply(at(0, 0, 0.25f), {{0, 0, 0.70710677f, 0.70710677f}, {0, 0, 0, 0}});
  const float localBounds[4] = {0.1f, 0.0f, 0.0f, 1.0f};
  makeEmitter(4, {{{0.25f, 0.0f, 0.0f}}}, 0.5f, 1.0f, localBounds, 1);
  def.localTransform = local;
  emitter.joint = &joint;
  system.buildOpacityMap(&emitter, &effect);
  const std::vector<hxParticleOpacityCell> attached(grid);
  const hxParticleOpacityFrame frame = emitter.billboard.opacityFrame;

  // The same particle and bounds placed by hand in a world-space emitter.
  const Matrix4x4 w = hxDualQuat::toMatrix(hxDualQuat::multiply(hxDualQuat::multiply(effect, joint), local));
  const Vector3 p = hxTransformPoint({0.25f, 0, 0}, w);
  const Vector3 c = hxTransformPoint({0.1f, 0, 0}, w);
  EXPECT_NEAR(p.x, 1.0f, 1e-6f);
  EXPECT_NEAR(p.y, 0.75f, 1e-6f);
  EXPECT_NEAR(p.z, 0.25f, 1e-6f);
  const float worldBounds[4] = {c.x, c.y, c.z, 1.0f};
  makeEmitter(4, {{{p.x, p.y, p.z}}}, 0.5f, 1.0f, worldBounds);
  system.buildOpacityMap(&emitter, &effect);
  // The carry works on the quaternions, the hand placement on W's matrix: they agree to rounding.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(frame.origin[i], emitter.billboard.opacityFrame.origin[i], 1e-6f) << i;
  for (size_t i = 0; i < grid.size(); ++i)
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(attached[i].values[k], grid[i].values[k], 1e-4f) << i << k;
  float total = 0.0f;
  for (size_t i = 1; i + 1 < attached.size(); ++i) total += attached[i].values[0];
  EXPECT_GT(total, 18.0f) << "the particle shadows inside the grid";
}

TEST_F(ParticleLighting, OpacityMapClipsFootprintsAndSamplesToTheGrid) {
  addLight();
  // A particle of size 1 (k = 2) centred on cell (0, 0) and one centred on cell (3, 3) nearer
  // the far corner: only the cells inside the grid are touched.
  makeEmitter(4, {{{-0.75f, -0.75f, 0.0f}}, {{0.9f, 0.9f, 0.0f}}}, 1.0f, 1.0f, kUnitBounds);
  system.buildOpacityMap(&emitter, &kIdentity);
  expectGuardsUntouched();
  EXPECT_FLOAT_EQ(cell(0, 0)[0], 18.420349f) << "the inside cells still take their cover";
  EXPECT_FLOAT_EQ(cell(3, 3)[0], 18.420349f);
  EXPECT_GT(cell(1, 1)[0], 0.0f);
  EXPECT_EQ(cell(0, 3)[0], 0.0f);

  const float outside[][3] = {{-50, -50, 0}, {50, 50, 0.5f}, {0.99f, 0.99f, 0.5f}, {1e30f, -1e30f, 0.5f}};
  for (const auto& p : outside) EXPECT_TRUE(std::isfinite(sample(p))) << p[0] << " " << p[1];
  // Far off the corner a sample reads the corner cell itself.
  const float corner[3] = {-50, -50, 0.0f}, inside[3] = {-1.0f, -1.0f, 0.0f};
  EXPECT_LT(sample(inside), 1.0f);
  EXPECT_EQ(sample(corner), sample(inside));

  // A one-cell grid reads its one cell wherever the point is.
  makeEmitter(1, {}, 0.5f, 1.0f, kUnitBounds);
  system.buildOpacityMap(&emitter, &kIdentity);
  grid[1].values[0] = 2.0f;
  for (float x : {-3.0f, 0.0f, 0.4f, 7.0f}) {
    const float p[3] = {x, -x, 1.0f};
    EXPECT_FLOAT_EQ(sample(p), std::exp(-1.0f)) << x;
  }
  expectGuardsUntouched();
}

TEST_F(ParticleLighting, OpacityMapStaysEmptyWithoutRadiusLightOrScene) {
  struct Case {
    const char* what;
    float radius;
    bool light;
    bool scene;
  } cases[] = {{"radius 0", 0.0f, true, true},
               {"radius inf", INFINITY, true, true},
               {"radius NaN", NAN, true, true},
               {"radius below the float range's reciprocal", 1e-39f, true, true},
               {"no registered light", 1.0f, false, true},
               {"no render scene", 1.0f, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.light) addLight();
    system.scene = c.scene ? scene : nullptr;
    const float bounds[4] = {0, 0, 0, c.radius};
    makeEmitter(4, {{{0.0f, 0.0f, 0.0f}}}, 0.5f, 1.0f, bounds);
    for (uint32_t i = 1; i <= 16; ++i) grid[i].values[0] = 3.0f;  // last frame's map
    system.buildOpacityMap(&emitter, &kIdentity);
    EXPECT_EQ(emitter.billboard.opacityFrame.invDiameter, 0.0f);
    for (uint32_t i = 1; i <= 16; ++i)
      for (float v : grid[i].values) EXPECT_EQ(v, 0.0f);
    const float p[3] = {0.1f, 0.2f, 0.3f};
    EXPECT_EQ(sample(p), 1.0f);
    expectGuardsUntouched();
    scene->lightManager.removeLight(&light);
  }
  system.scene = scene;

  // No grid (density without a grid size): nothing is built, and a sample gives 1.
  makeEmitter(4, {}, 0.5f, 1.0f, kUnitBounds);
  emitter.billboard.opacityGrid = nullptr;
  system.buildOpacityMap(&emitter, &kIdentity);
  const float p[3] = {0, 0, 0};
  EXPECT_EQ(hxParticleSystem::sampleOpacityMap(p, nullptr, 4, 4.0f, p, p, p, p, 0.5f, 1.0f), 1.0f);
}

// The vertices a writer appended after `from` bytes, and the cursor it left.
struct Written {
  std::vector<hxParticleVertex> vertices;
  uint32_t cursor;
};

class ParticleWriters : public ParticleLighting {
 protected:
  // Five billboard corners around a centre at index 2 (corners at +-1 in X and Y), their uvs.
  static constexpr float kQuad[15] = {-1, -1, 0, 1, -1, 0, 0, 0, 0, 1, 1, 0, -1, 1, 0};
  static constexpr float kUvs[10] = {0, 0, 1, 0, 0.5f, 0.5f, 1, 1, 0, 1};
  static constexpr float kWhite[3] = {1, 1, 1};
  static constexpr float kNormal[3] = {0, 0, 1};

  void SetUp() override {
    ParticleLighting::SetUp();
    bytes.assign(44 * 16, 0xAB);
    buffer = {};
    buffer.cpuCopy = bytes.data();
    buffer.size = uint32_t(bytes.size());
  }
  // Runs write on a buffer whose cursor starts past one earlier vertex.
  template <typename Write>
  Written run(Write write) {
    buffer.writeCursor = 44;
    write(&buffer);
    Written w{{}, buffer.writeCursor};
    for (uint32_t at = 44; at < buffer.writeCursor; at += 44) {
      hxParticleVertex v;
      std::memcpy(&v, bytes.data() + at, sizeof(v));
      w.vertices.push_back(v);
    }
    return w;
  }

  std::vector<uint8_t> bytes;
  hxDynamicBuffer buffer = {};
};

TEST_F(ParticleWriters, UnlitAndEmitterLitWritersPassTheCurveValuesThrough) {
  const float colour[3] = {0.1f, -2.5f, 1e30f};
  Written w = run([&](hxDynamicBuffer* b) {
    hxParticleSystem::writeUnlitVertices(b, kQuad, kUvs, 5, colour, 0.3f, 7.0f, -8.0f);
  });
  ASSERT_EQ(w.cursor, 44u + 5 * 44);
  for (uint32_t i = 0; i < 5; ++i) {
    const hxParticleVertex& v = w.vertices[i];
    for (int c = 0; c < 3; ++c) EXPECT_EQ(v.position[c], kQuad[3 * i + c]);
    EXPECT_EQ(v.uv[0], kUvs[2 * i]);
    EXPECT_EQ(v.uv[1], kUvs[2 * i + 1]);
    EXPECT_EQ(v.value1, 7.0f);
    EXPECT_EQ(v.value2, -8.0f);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(v.rgb[c], colour[c]);
    EXPECT_EQ(v.alpha, 0.3f);
  }
  EXPECT_EQ(bytes[0], 0xAB) << "nothing before the cursor";
  EXPECT_EQ(bytes[44 * 6], 0xAB) << "nothing after the vertices";

  const float lit[3] = {0.5f, 2.0f, 0.0f};
  w = run([&](hxDynamicBuffer* b) { hxParticleSystem::writeVertices(b, kQuad, kUvs, 3, kWhite, 1, 0, 0, lit); });
  ASSERT_EQ(w.vertices.size(), 3u);
  for (const auto& v : w.vertices)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(v.rgb[c], lit[c]);
}

TEST_F(ParticleWriters, LitWriterCombinesFrontBackAndAmbientOncePerParticle) {
  const float centre[3] = {0, 0, 0};
  const float colour[3] = {1.0f, 0.5f, 2.0f};
  const float behind[3] = {0, 0, -1}, side[3] = {1, 0, 0}, front[3] = {0, 0.6f, 0.8f};
  auto lit = [&](float alpha, float translucency, const float* toLight, const float* lightColour) {
    Written w = run([&](hxDynamicBuffer* b) {
      system.writeLitVertices(b, kQuad, kUvs, 5, colour, alpha, 0, 0, translucency, centre, kNormal, lightColour,
                              toLight);
    });
    EXPECT_EQ(w.vertices.size(), 5u);
    for (const auto& v : w.vertices)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(v.rgb[c], w.vertices[0].rgb[c]) << "one colour per particle";
    return std::array<float, 3>{w.vertices[0].rgb[0], w.vertices[0].rgb[1], w.vertices[0].rgb[2]};
  };
  // The light straight behind, fully translucent: everything from the back term.
  auto c = lit(0.0f, 1.0f, behind, kWhite);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c[i], colour[i]);
  // Opaque (alpha 1): no back light at all.
  c = lit(1.0f, 1.0f, behind, kWhite);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c[i], 0.0f);
  // Only the constant coefficients, light perpendicular: 0.28209478 x colour.
  setAmbient({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
  c = lit(1.0f, 0.0f, side, kWhite);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c[i], 0.28209478f * colour[i]);
  // Alpha 1: the ambient is E(normal) whatever the translucency; front light 0.8.
  setAmbient({0.5f, 1.0f, 0, 0, 0.5f, -1.0f, 0, 0, 0.2f, 0, 0, 0});
  const float lightColour[3] = {0.25f, 0.5f, 1.0f};
  c = lit(1.0f, 0.7f, front, lightColour);
  const auto same = lit(1.0f, 0.0f, front, lightColour);
  EXPECT_EQ(c, same);
  EXPECT_FLOAT_EQ(c[0], (0.0f + 0.8f * 0.25f) * 1.0f);  // 0.14 - 0.33: the ambient clamps at 0
  EXPECT_FLOAT_EQ(c[1], (0.28209478f * 0.5f + 0.32573497f + 0.8f * 0.5f) * 0.5f);
  EXPECT_FLOAT_EQ(c[2], (0.28209478f * 0.2f + 0.8f) * 2.0f);
}

TEST_F(ParticleWriters, BentWriterLeansCornerNormalsAwayFromTheCentre) {
  // Ambient red = 0.32573497 x n.x, green = 0.32573497 x n.y, blue = 0.32573497 x n.z, no light:
  // the colour shows each vertex's normal (positive components).
  setAmbient({0, 0, 0, -1, 0, 0, 1, 0, 0, -1, 0, 0});
  const float none[3] = {0, 0, 0}, toLight[3] = {0, 0, 1};
  auto normals = [&](const float* positions, uint32_t count, float bend) {
    Written w = run([&](hxDynamicBuffer* b) {
      system.writeLitVerticesBent(b, positions, kUvs, count, kWhite, 1.0f, 0, 0, bend, 0.0f, kNormal, none, toLight);
    });
    std::vector<std::array<float, 3>> out;
    for (const auto& v : w.vertices) out.push_back({v.rgb[0] / 0.32573497f, v.rgb[1] / 0.32573497f, v.rgb[2] / 0.32573497f});
    EXPECT_EQ(w.cursor, 44u + 44u * count);
    return out;
  };
  const float corner[15] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};  // vertex 3 at (1, 1, 0)
  struct Case {
    float bend;
    std::array<float, 3> expected;
  } cases[] = {{0.5f, {0.5f, 0.5f, 0.70710677f}}, {0.0f, {0, 0, 1}}, {1.0f, {0.70710677f, 0.70710677f, 0}}};
  for (const Case& k : cases) {
    const auto n = normals(corner, 5, k.bend);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(n[3][i], k.expected[i], 2e-7f) << k.bend << " " << i;
      EXPECT_NEAR(n[2][i], kNormal[i], 2e-7f) << "the centre keeps normal";
      EXPECT_NEAR(n[0][i], kNormal[i], 2e-7f) << "a vertex at the centre keeps normal";
    }
  }
  // A trail point: vertex 1 is the centre, 0 and 2 lean toward -X and +X (red shows +X only).
  const float trail[9] = {-1, 0, 0, 0, 0, 0, 1, 0, 0};
  const auto t = normals(trail, 3, 0.5f);
  EXPECT_EQ(t[0][0], 0.0f);
  EXPECT_NEAR(t[2][0], 0.70710677f, 2e-7f);
  EXPECT_NEAR(t[0][2], 0.70710677f, 2e-7f);
  EXPECT_NEAR(t[1][2], 1.0f, 2e-7f);
}

TEST_F(ParticleWriters, ShadowedWritersMatchThePlainOnesWithoutShadowAndDropTheLightWhenOpaque) {
  addLight();
  makeEmitter(4, {}, 0.5f, 1.0f, kUnitBounds);
  system.buildOpacityMap(&emitter, &kIdentity);
  setAmbient({0.5f, 0.1f, -0.2f, 0.3f, 0.4f, 0, 0.1f, 0, 0.3f, 0.2f, 0, -0.1f});
  const float centre[3] = {0, 0, 0}, toLight[3] = {0, 0.6f, -0.8f}, lightColour[3] = {1, 0.5f, 0.25f};
  const float normal[3] = {0, 0.6f, 0.8f};
  const float colour[3] = {0.9f, 0.8f, 0.7f};
  const hxParticleOpacityFrame* frame = &emitter.billboard.opacityFrame;
  auto flat = [&](const hxParticleOpacityCell* g, float density) {
    return run([&](hxDynamicBuffer* b) {
      if (density < 0)
        system.writeLitVertices(b, kQuad, kUvs, 5, colour, 0.4f, 0, 0, 0.5f, centre, normal, lightColour, toLight);
      else
        system.writeLitVerticesShadowed(b, kQuad, kUvs, colour, 0.4f, 0, 0, 0.5f, centre, normal, lightColour, toLight,
                                        g, 4, frame, density);
    });
  };
  auto bent = [&](const hxParticleOpacityCell* g, float density) {
    return run([&](hxDynamicBuffer* b) {
      if (density < 0)
        system.writeLitVerticesBent(b, kQuad, kUvs, 5, colour, 0.4f, 0, 0, 0.5f, 0.5f, normal, lightColour, toLight);
      else
        system.writeLitVerticesBentShadowed(b, kQuad, kUvs, colour, 0.4f, 0, 0, 0.5f, 0.5f, normal, lightColour,
                                            toLight, g, 4, frame, density);
    });
  };
  const hxParticleOpacityCell* g = emitter.billboard.opacityGrid;
  for (bool isBent : {false, true}) {
    const Written plain = isBent ? bent(g, -1) : flat(g, -1);
    for (auto [grid, density] : std::initializer_list<std::pair<const hxParticleOpacityCell*, float>>{
             {g, 1.0f}, {g, 0.0f}, {nullptr, 1.0f}}) {
      const Written shadowed = isBent ? bent(grid, density) : flat(grid, density);
      ASSERT_EQ(shadowed.cursor, 44u + 5 * 44);
      for (uint32_t i = 0; i < 5; ++i)
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(shadowed.vertices[i].rgb[c], plain.vertices[i].rgb[c], 1e-6f) << isBent << i << c;
    }
  }

  // Opaque toward the light: the map absorbs everything, only the (halved) ambient is left.
  for (uint32_t i = 1; i <= 16; ++i) grid[i].values[0] = 1000.0f;
  const float noLight[3] = {0, 0, 0};
  const Written dark = run([&](hxDynamicBuffer* b) {
    system.writeLitVerticesShadowed(b, kQuad, kUvs, colour, 0.4f, 0, 0, 0.5f, centre, normal, lightColour, toLight,
                                    g, 4, frame, 1.0f);
  });
  const Written ambientOnly = run([&](hxDynamicBuffer* b) {
    system.writeLitVerticesShadowed(b, kQuad, kUvs, colour, 0.4f, 0, 0, 0.5f, centre, normal, noLight, toLight, g,
                                    4, frame, 1.0f);
  });
  for (int c = 0; c < 3; ++c) EXPECT_EQ(dark.vertices[0].rgb[c], ambientOnly.vertices[0].rgb[c]) << c;
}

TEST_F(ParticleWriters, DegenerateDirectionsWriteFiniteColours) {
  setAmbient({0.5f, 0.1f, -0.2f, 0.3f, 0.4f, 0, 0.1f, 0, 0.3f, 0.2f, 0, -0.1f});
  const float point[15] = {};  // a particle of size 0: every corner at the centre
  // A corner straight down the normal with bend 0.5: the bent sum is 0.
  const float cancel[15] = {0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const float toLight[3] = {0.6f, 0, 0.8f};
  for (const float* positions : {point, cancel}) {
    const Written w = run([&](hxDynamicBuffer* b) {
      system.writeLitVerticesBent(b, positions, kUvs, 5, kWhite, 0.5f, 0, 0, 0.5f, 0.5f, kNormal, kWhite, toLight);
    });
    const Written s = run([&](hxDynamicBuffer* b) {
      system.writeLitVerticesBentShadowed(b, positions, kUvs, kWhite, 0.5f, 0, 0, 0.5f, 0.5f, kNormal, kWhite,
                                          toLight, nullptr, 0, nullptr, 1.0f);
    });
    for (const Written* x : {&w, &s})
      for (const auto& v : x->vertices)
        for (int c = 0; c < 3; ++c) {
          EXPECT_TRUE(std::isfinite(v.rgb[c]));
          EXPECT_FLOAT_EQ(v.rgb[c], x->vertices[2].rgb[c]) << "every vertex keeps the centre normal";
        }
  }
}

}  // namespace
