// The particle programs on the engine's drawing path (forward_pixels.h): a world's particle system
// stepped 1/60 s a frame, its draws built where the game builds them (after the scene's
// collection) and recorded inside the transparent pass, composited over the scene. Pictures are
// the alternate scene colour after the composite: linear light stored as sRGB bytes, the
// particles through the SNORM accumulation (steps of 1/127, hence tolerance 3 over a hand-made
// value). Checked places hold particles placed by hand once the first step spawned them (no
// speed, no spin); the rest of each scene moves by the simulation's seeded generator and is held
// by the golden.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/anim_layers.h"
#include "engine/anim/skeleton.h"
#include "engine/particles/particle_effect.h"
#include "engine/particles/particle_system.h"
#include "tests/particles/effect_fixture.h"
#include "tests/pixels/skinned_bar.h"
#include "tools/content/effect_writer.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr hxDualQuat kIdentity = {{0, 0, 0, 1}, {0, 0, 0, 0}};
constexpr uint32_t kBoxIndices = 36;

template <uint32_t N>
void constant(hxParticleCurve<N>& curve, std::array<float, N> value) {
  for (uint32_t c = 0; c < N; ++c) curve.k0[c] = curve.k1[c] = curve.k2[c] = value[c];
  curve.mid = 0.5f;
  curve.invMid = curve.invRest = 2;
}

// A white spot of softSpot's shape: its four centre texels hold alpha 254.
constexpr double kSpotCentre = 254.0 / 255.0;

// An emitter whose particles stay where the first step put them: a burst of count, no speed, no
// spin, colour and alpha constant, living forever (a trail: its points, as the case lays them).
EffectFile::Emitter still(uint32_t type, const std::string& texture, Vector3 colour, uint16_t count = 1) {
  EffectFile::Emitter e;
  e.type = type;
  e.texture = texture;
  e.startDelay = 0;
  e.maxParticles = count;
  e.flags = 0;
  e.atlasRows = e.atlasColumns = 1;
  e.sizeBySpeedX = e.sizeBySpeedY = 0;
  e.curves = {};  // no gravity, spread, speed or spin in any type's tail
  hxParticleCurveHead& h = e.curves.head;
  h.duration = 1;
  constant<3>(h.colour, {colour.x, colour.y, colour.z});
  constant<1>(h.alpha, {1});
  if (type == EmitterMesh) {
    hxParticleMeshCurves& m = e.curves.mesh;
    m.rate = 0;
    m.lifeMin = m.lifeMax = 1e30f;
    constant<3>(m.scale, {1, 1, 1});
  } else if (type == EmitterBillboard) {
    hxParticleBillboardCurves& b = e.curves.billboard;
    b.rate = 0;
    b.lifeMin = b.lifeMax = 1e30f;
    constant<2>(b.size, {0.5f, 0.5f});
  }
  return e;
}

hxDualQuat placedAt(Vector3 p) { return jointAt(p.x, p.y, p.z); }

class ParticlePixels : public ForwardPixels {
 protected:
  void SetUp() override {
    ForwardPixels::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(regions_.start(&anim, &manager, engine.get(), &files));
    started_ = true;
    animations = hxAnimInstanceList::create(&anim.heap, &anim.scratch, nullptr);
    system = hxParticleSystem::create(&manager, engine.get(), scene, animations);
    ASSERT_NE(system, nullptr);
    // The effects' textures: a white soft spot and a 2 x 2 atlas of red, green, blue and white.
    write("engine/t/spot.tex_win_d3d", softSpot(32, {255, 255, 255, 255}).texture().bytes());
    Image atlas(32, 32);
    atlas.rect(0, 0, 16, 16, {255, 0, 0, 255});
    atlas.rect(16, 0, 32, 16, {0, 255, 0, 255});
    atlas.rect(0, 16, 16, 32, {0, 0, 255, 255});
    atlas.rect(16, 16, 32, 32, {255, 255, 255, 255});
    write("engine/t/atlas.tex_win_d3d", atlas.texture().bytes());
  }

  void TearDown() override {
    if (engine && engine->device) engine->drainRenderCommands();
    if (system) hxParticleSystem::destroy(system);
    if (animations) hxAnimInstanceList::destroy(animations);
    if (started_) EffectRegions::stop(&anim, &manager);
    ForwardPixels::TearDown();
  }

  // A live effect of emitters at world, in the world's particle system.
  hxParticleEffect* effect(const std::vector<EffectFile::Emitter>& emitters, const hxDualQuat& world) {
    EffectFile file;
    file.prewarmTime = 0;
    file.emitters = emitters;
    const std::string name = "engine/fx/effect" + std::to_string(made_++) + ".fx";
    write(name, file.bytes());
    hxParticleEffectResource* resource = manager.acquireEffect(name.c_str());
    EXPECT_NE(resource, nullptr);
    if (!resource) return nullptr;
    auto* live = static_cast<hxParticleEffect*>(hxAlloc(&manager.heap, sizeof(hxParticleEffect)));
    EXPECT_TRUE(manager.createEffect(resource, live));
    manager.releaseEffect(resource);
    EXPECT_TRUE(system->addEffect(live, world, 0));
    return live;
  }

  // A mesh emitter's model, written as content.
  std::string meshModel(const std::string& name, const ModelFile& model) {
    write("engine/m/" + name + ".mdl", model.bytes());
    return "engine/m/" + name + ".mdl";
  }

  // Frames as the game runs them: the particles step and build their draws after the scene's
  // collection, and draw inside the transparent pass. arrange runs once, after the first step
  // (the one that spawns the bursts); every is run before each build.
  Hooks particleHooks(std::function<void()> arrange = nullptr, std::function<void()> every = nullptr) {
    Hooks hooks;
    auto arranged = std::make_shared<bool>(false);
    hooks.prepare = [this, arrange, every, arranged] {
      system->update(kStep);
      if (!*arranged && arrange) arrange();
      *arranged = true;
      if (every) every();
      system->buildDrawCommands(camera);
    };
    hooks.afterTransparency = [this] { system->recordDrawPass(); };
    return hooks;
  }

  // n frames, the last with the device's call log on; the last frame's calls.
  std::string run(uint32_t n, const Hooks& hooks) {
    if (n > 1) frames(n - 1, hooks);
    return loggedFrame(hooks);
  }

  Image composited() { return result(layer->alternate.texture); }

  // The brightest texel within 3 of where p lands: a spot's peak, at its centre, whichever texel
  // of the few around the projected point the quad's rasterisation puts it in.
  Rgba peakNear(const Image& image, Vector3 p) const {
    const auto [px, py] = pixelOf(p);
    Rgba best = {0, 0, 0, 0};
    for (int32_t y = py - 3; y <= py + 3; ++y)
      for (int32_t x = px - 3; x <= px + 3; ++x) {
        const Rgba t = image.at(uint32_t(x), uint32_t(y));
        if (t.r + t.g + t.b > best.r + best.g + best.b) best = t;
      }
    return best;
  }

  // A value as the SNORM accumulation stores it.
  static double snorm(double v) { return std::round(std::fmin(1.0, std::fmax(-1.0, v)) * 127) / 127; }
  // The stored bytes of rgb drawn at coverage a over the black clear: the accumulation holds
  // rgb x a (and 1 - a, by which the composite scales the background, black here).
  static std::vector<int> over(Vector3 rgb, double a) {
    return stored(snorm(rgb.x * a), snorm(rgb.y * a), snorm(rgb.z * a));
  }

  static hxParticleMesh* meshParticles(hxParticleEffect* e, uint32_t emitter = 0) {
    return e->emitters[emitter].mesh.particles;
  }

  hxAnimEngine anim;
  hxParticleEffectManager manager;
  hxAnimInstanceList* animations = nullptr;
  hxParticleSystem* system = nullptr;

 private:
  EffectRegions regions_;
  bool started_ = false;
  uint32_t made_ = 0;
};

}  // namespace

namespace {

// The level-1 colour of an emitter at p seen from eye, by the lighting rule: the ambient of a sky
// light travelling straight down, folded into the SH, is sky x (0.25 + 0.5 n.y) along n; the sun
// adds its colour times n . toSun where that is positive (n from the eye to p).
Vector3 litFromEye(Vector3 p, Vector3 eye, Vector3 sky, Vector3 toSun, Vector3 sun) {
  const Vector3 n = hxNormalised(p - eye);
  const float ambient = 0.25f + 0.5f * n.y;
  const float d = std::fmax(0.0f, hxDot(n, toSun));
  return {sky.x * ambient + d * sun.x, sky.y * ambient + d * sun.y, sky.z * ambient + d * sun.z};
}

}  // namespace

TEST_F(ParticlePixels, BurstAndLitDriftDrawBehindTheBoxInFront) {
  camera.setLookAt({0, 2.2f, 6.5f}, {0, 0.9f, 0}, {0, 1, 0});
  node(box("floor", {0, -0.05f, 0}, {8, 0.1f, 8}, plainSet("ground")), 0, 0, 0);
  node(box("front", {0, 0, 0}, {0.8f, 1.6f, 0.4f}, plainSet("lit")), -0.9f, 0.8f, 1.6f);
  // The sun from behind the particles, toward the camera and down; the sky folded into the SH.
  const Vector3 toSun = {0, 0.6f, -0.8f};
  light({-toSun.x, -toSun.y, -toSun.z}, kSun);
  light(kSkyDirection, kSky);
  write("engine/t/hit.tex_win_d3d", softSpot(32, {255, 200, 80, 255}).texture().bytes());
  write("engine/t/ambient.tex_win_d3d", softSpot(32, {140, 170, 255, 255}).texture().bytes());

  // Checked: an unlit particle whose left half stands behind the box, and a lit one.
  const Vector3 unlitAt = {-0.5f, 1, 0}, litAt = {1.2f, 1, 0};
  const Vector3 unlitColour = {1, 0.5f, 0.25f};
  effect({still(EmitterBillboard, "engine/t/spot.tex", unlitColour)}, placedAt(unlitAt));
  EffectFile::Emitter lit = still(EmitterBillboard, "engine/t/spot.tex", {1, 1, 1});
  lit.lightingLevel = 1;
  constant<2>(lit.curves.billboard.size, {0.4f, 0.4f});
  effect({lit}, placedAt(litAt));
  // The burst and the drift, as the simulation spreads them, above.
  EffectFile::Emitter burst = still(EmitterBillboard, "engine/t/hit.tex", {1, 1, 1}, 12);
  burst.flags = hxParticleDepthSort;
  hxParticleBillboardCurves& b = burst.curves.billboard;
  b.lifeMin = 0.8f, b.lifeMax = 1.2f, b.speedMin = 0.4f, b.speedMax = 1.2f, b.coneMax = 0.7f;
  b.gravity[1] = -1.5f;
  constant<1>(burst.curves.head.alpha, {1});
  burst.curves.head.alpha.k2[0] = 0;
  constant<2>(b.size, {0.15f, 0.15f});
  effect({burst}, placedAt({-1.6f, 2.8f, -1}));
  EffectFile::Emitter drift = still(EmitterBillboard, "engine/t/ambient.tex", {1, 1, 1}, 32);
  drift.lightingLevel = 1;
  drift.flags = hxParticleDepthSort;
  hxParticleBillboardCurves& d = drift.curves.billboard;
  d.head.duration = FLT_MAX, d.rate = 24, d.lifeMin = 0.6f, d.lifeMax = 1, d.speedMin = 0.1f, d.speedMax = 0.3f;
  d.coneMax = 0.5f, d.boxExtent[0] = 0.5f, d.boxExtent[1] = 0.2f, d.boxExtent[2] = 0.5f;
  constant<2>(d.size, {0.18f, 0.18f});
  effect({drift}, placedAt({1.6f, 2.8f, -1}));

  run(30, particleHooks());
  const Image out = composited();
  // The centres over the empty background (the floor ends before the sight lines meet it).
  EXPECT_TRUE(near(peakNear(out, unlitAt), over(unlitColour, kSpotCentre), 3)) << "unlit centre";
  const Vector3 litColour = litFromEye(litAt, {0, 2.2f, 6.5f}, kSky, toSun, kSun);
  EXPECT_GT(litColour.x, 0.4f) << "the sun lights it from behind";
  EXPECT_TRUE(near(peakNear(out, litAt), over(litColour, kSpotCentre), 3)) << "lit centre";
  // 0.35 left of the unlit centre the spot still covers half, but the box's front stands
  // before it there: the box's colour alone (its front gets a quarter of the sky, no sun).
  EXPECT_TRUE(near(texelAt(out, {-0.85f, 1, 0}), stored(0.25 * kSky.x, 0.25 * kSky.y, 0.25 * kSky.z), 2))
      << "depth-tested against the box";
  EXPECT_TRUE(matchesGolden("particles_billboards", out));
}

TEST_F(ParticlePixels, TrailFollowsACircleForItsPointsLife) {
  camera.setLookAt({0, 1, 5}, {0, 1, 0}, {0, 1, 0});
  // A band across u: opaque over its middle half, fading to clear at its edges.
  Image band(16, 4);
  for (uint32_t x = 0; x < 16; ++x) {
    const double e = std::fabs((double(x) + 0.5) / 16 - 0.5);
    const uint8_t a = e < 0.25 ? 255 : uint8_t(255 * (0.5 - e) / 0.25);
    band.rect(x, 0, x + 1, 4, {255, 255, 255, a});
  }
  write("engine/t/band.tex_win_d3d", band.texture().bytes());
  const Vector3 colour = {0.3f, 0.9f, 0.6f};
  EffectFile::Emitter trail = still(EmitterTrail, "engine/t/band.tex", colour, 64);
  trail.minDistance = 0.1f;
  trail.uvRepeat = 1;
  hxParticleTrailCurves& t = trail.curves.trail;
  t.head.duration = FLT_MAX;
  t.pointLife = 0.5f;
  constant<1>(t.width, {0.15f});
  // One turn a second about (0, 1, 0) at radius 1.2, the emitter's x axis pointing outward so
  // that the ribbon lies in the circle's plane.
  constexpr float kRadius = 1.2f;
  auto at = [](float angle) {
    return hxDualQuat::multiply(jointAt(std::cos(angle) * kRadius, 1 + std::sin(angle) * kRadius, 0),
                                jointTurned({0, 0, 1}, angle));
  };
  hxParticleEffect* live = effect({trail}, at(0));
  uint32_t frame = 0;
  const std::string calls = run(40, particleHooks(nullptr, [&] {
                                  ++frame;
                                  hxParticlePlaceEmitters(live, at(2 * kPi * float(frame) / 60));
                                }));
  const hxParticleEmitter& emitter = live->emitters[0];
  const uint32_t points = emitter.count;
  // Half a turn of points 0.1 apart, give or take the steps' spacing.
  EXPECT_GE(points, 30u);
  EXPECT_LE(points, 40u);
  EXPECT_EQ(countOf(calls, "drawIndexed(" + std::to_string(12 * (points - 1)) + ",0,0)"), 1u) << calls;
  const Image out = composited();
  // Where a live point lies the band's opaque middle shows the colour; the circle's centre and
  // the part of the circle the points have left are empty.
  const float* p = emitter.trail.positions + 3 * (emitter.trail.first + points / 2);
  EXPECT_TRUE(near(texelAt(out, {p[0], p[1], p[2]}), over(colour, 1), 3)) << "middle point";
  EXPECT_TRUE(isBackground(texelAt(out, {0, 1, 0})));
  const float now = 2 * kPi * float(frame) / 60;
  EXPECT_TRUE(isBackground(texelAt(out, {std::cos(now - 1.5f * kPi) * kRadius, 1 + std::sin(now - 1.5f * kPi) * kRadius, 0})));
  EXPECT_TRUE(matchesGolden("particles_trail", out));
}

namespace {

// The atlas cells by frame: red, green, blue, white.
const Vector3 kCells[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
// A coloured sky for the lit mesh particles.
constexpr Vector3 kColouredSky = {0.8f, 0.6f, 0.3f};

// q as the four floats of a particle's orientation.
void orient(hxParticleMesh& p, const hxQuaternion& q) {
  p.orientation[0] = q.x, p.orientation[1] = q.y, p.orientation[2] = q.z, p.orientation[3] = q.w;
}
void moveTo(hxParticleMesh& p, Vector3 at) { p.position[0] = at.x, p.position[1] = at.y, p.position[2] = at.z; }

Vector3 times(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

}  // namespace

TEST_F(ParticlePixels, MeshParticlesPickTheirAtlasCellAndTheLitOnesTheSky) {
  camera.setLookAt({0, 3, 8}, {0, 0.9f, 0}, {0, 1, 0});
  light(kSunDirection, kSun);  // the main light: mesh particles carry the ambient only
  light(kSkyDirection, kColouredSky);
  const std::string box = meshModel("box", meshParticleModel(boxGeometry()));
  EffectFile::Emitter emissive = still(EmitterMesh, "engine/t/atlas.tex", {1, 1, 1}, 4);
  emissive.atlasRows = emissive.atlasColumns = 2;
  emissive.meshModel = box;
  constant<3>(emissive.curves.mesh.scale, {1, 0.4f, 1});
  EffectFile::Emitter lit = emissive;
  lit.lightingLevel = 3;
  constant<3>(lit.curves.mesh.scale, {1, 1, 1});
  hxParticleEffect* fx = effect({emissive, lit}, kIdentity);
  const float xs[4] = {-2.4f, -0.8f, 0.8f, 2.4f};
  constexpr float kEmissiveY = 1.7f, kLitY = 0.2f;
  const float turn = kPi / 4, tilt = -kPi / 6;
  auto arrange = [&] {
    for (uint32_t e = 0; e < 2; ++e) {
      ASSERT_EQ(fx->emitters[e].count, 4u);
      for (uint32_t j = 0; j < 4; ++j) {
        hxParticleMesh& p = meshParticles(fx, e)[j];
        moveTo(p, {xs[j], e == 0 ? kEmissiveY : kLitY, 0});
        p.frame = float(j);
      }
    }
    // The white emissive cell turned 45 degrees about z; the white lit one tilted about x.
    orient(meshParticles(fx, 0)[3], jointTurned({0, 0, 1}, turn).real);
    orient(meshParticles(fx, 1)[3], jointTurned({1, 0, 0}, tilt).real);
  };
  const std::string calls = run(2, particleHooks(arrange));
  EXPECT_EQ(countOf(calls, "drawIndexedInstanced(" + std::to_string(kBoxIndices) + ",4,0,0,0)"), 2u) << calls;
  EXPECT_EQ(countOf(calls, " ! "), 0u) << calls;
  EXPECT_EQ(deviceLog().find("skipped"), std::string::npos) << deviceLog();
  const Image out = composited();
  // The fronts' centres: the emissive ones their cell's colour, the lit ones their cell under a
  // quarter of the sky (normal +z).
  for (uint32_t j = 0; j < 3; ++j) {
    EXPECT_TRUE(near(texelAt(out, {xs[j], kEmissiveY, 0.5f}), over(kCells[j], 1), 2)) << "emissive " << j;
    EXPECT_TRUE(near(texelAt(out, {xs[j], kLitY, 0.5f}), over(times(kCells[j], kColouredSky) * 0.25f, 1), 3))
        << "lit " << j;
  }
  // The turned box, 0.4 high: its rows map the local front point (0.4, 0.12) to
  // (0.4 c - 0.12 s, 0.4 s + 0.12 c); rows taken as columns would land it at
  // (0.4 c + 0.12 s, 0.12 c - 0.4 s), 0.2 outside the turned box.
  const float c = std::cos(turn), sn = std::sin(turn);
  const Vector3 turned = {xs[3], kEmissiveY, 0.5f};
  EXPECT_TRUE(near(texelAt(out, plus(turned, {0.4f * c - 0.12f * sn, 0.4f * sn + 0.12f * c, 0})), over(kCells[3], 1), 2));
  EXPECT_TRUE(isBackground(texelAt(out, plus(turned, {0.4f * c + 0.12f * sn, 0.12f * c - 0.4f * sn, 0}))));
  // The tilted lit box: its front's normal (0, 0.5, 0.87) sees half the sky, at its centre
  // (0, 0.25, 0.43) from the particle.
  EXPECT_TRUE(near(texelAt(out, {xs[3], kLitY + 0.25f, 0.433f}), over(kColouredSky * 0.5f, 1), 3));
  EXPECT_TRUE(matchesGolden("particles_meshes", out));
}

// A square of side 1 across the plane y + z = 0, its normal (0, 1, 1) / sqrt 2, wound both ways;
// every uv at the middle of the atlas cell, so the whole square reads the cell's one colour.
MeshGeometry slopeGeometry() {
  MeshGeometry g;
  const Vector3 n = {0, 0.70710678f, 0.70710678f};
  for (const Vector3& p : {Vector3{-0.5f, -0.5f, 0.5f}, Vector3{0.5f, -0.5f, 0.5f}, Vector3{0.5f, 0.5f, -0.5f},
                           Vector3{-0.5f, 0.5f, -0.5f}}) {
    MeshVertex v{p, n};
    v.uv[0] = v.uv[1] = 0.5f;
    g.vertices.push_back(v);
  }
  g.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
  return g;
}

TEST_F(ParticlePixels, ASquashedLitMeshParticleTakesItsSkyAlongTheInverseTransposeNormal) {
  camera.setLookAt({0, 3, 8}, {0, 0.9f, 0}, {0, 1, 0});
  light(kSunDirection, kSun);
  light(kSkyDirection, kColouredSky);
  EffectFile::Emitter lit = still(EmitterMesh, "engine/t/atlas.tex", {1, 1, 1}, 1);
  lit.atlasRows = lit.atlasColumns = 2;
  lit.meshModel = meshModel("slope", meshParticleModel(slopeGeometry()));
  lit.lightingLevel = 3;
  constant<3>(lit.curves.mesh.scale, {1, 0.4f, 1});
  hxParticleEffect* fx = effect({lit}, kIdentity);
  const Vector3 at = {0, 1, 0};
  run(2, particleHooks([&] {
        ASSERT_EQ(fx->emitters[0].count, 1u);
        moveTo(meshParticles(fx)[0], at);
        meshParticles(fx)[0].frame = 3;  // the white cell
      }));
  // Squashed to 0.4 in y, the slope's normal is (0, 2.5, 1) / sqrt 7.25: n.y 0.928 and the sky
  // share 0.25 + 0.5 n.y = 0.714. Placed by the rows it would be (0, 0.4, 1) / sqrt 1.16: 0.436.
  const double share = 0.25 + 0.5 * 2.5 / std::sqrt(7.25);
  EXPECT_TRUE(near(texelAt(composited(), at), over(kColouredSky * float(share), 1), 3));
}

TEST_F(ParticlePixels, SkinnedMeshParticlesEachTakeTheirOwnPaletteRow) {
  camera.setLookAt({0, 1.6f, 9}, {0, 1.6f, 0}, {0, 1, 0});
  light(kSunDirection, kSun);
  light(kSkyDirection, kColouredSky);
  Image white(4, 4);
  white.fill({255, 255, 255, 255});
  write("engine/t/white.tex_win_d3d", white.texture().bytes());
  const std::string bar = meshModel("bar", meshParticleModel(skinnedBarGeometry(kBarRadius), barSkeleton(kBarRadius)));
  // Bars at half size: the elbow 0.5 up, the arm 1 long. Unlit above, lit below.
  const Vector3 colour = {0.9f, 0.6f, 0.2f};
  EffectFile::Emitter emissive = still(EmitterMesh, "engine/t/white.tex", colour, 3);
  emissive.meshModel = bar;
  constant<3>(emissive.curves.mesh.scale, {0.5f, 0.5f, 0.5f});
  EffectFile::Emitter lit = emissive;
  lit.lightingLevel = 3;
  hxParticleEffect* fx = effect({emissive, lit}, kIdentity);
  const float xs[3] = {-2, 0, 2};
  const float degrees[3] = {0, 45, 90};
  const float ys[2] = {1.8f, 0};
  auto arrange = [&] {
    for (uint32_t e = 0; e < 2; ++e) {
      ASSERT_EQ(fx->emitters[e].count, 3u);
      for (uint32_t j = 0; j < 3; ++j) {
        moveTo(meshParticles(fx, e)[j], {xs[j], ys[e], 0});
        hxSkeleton& skeleton = fx->emitters[e].mesh.skeletonSets[j][0];
        skeleton.localPose[1] = jointTurned({0, 0, 1}, degrees[j] * kPi / 180, {0, 1, 0});
        hxSkeleton::computeModelPose(&skeleton);
      }
    }
  };
  const std::string calls = run(2, particleHooks(arrange));
  EXPECT_EQ(countOf(calls, "drawIndexedInstanced(" + std::to_string(kBarIndices) + ",3,0,0,0)"), 2u) << calls;
  EXPECT_EQ(countOf(calls, " ! "), 0u) << calls;
  EXPECT_EQ(deviceLog().find("skipped"), std::string::npos) << deviceLog();
  const Image out = composited();
  // 1.4 up each arm (0.7 at half size), on its front: the arm turned about the elbow by its
  // own pose; where the other poses would put it, nothing (their arms lie 0.5 and more apart).
  for (uint32_t e = 0; e < 2; ++e) {
    const Vector3 front = e == 0 ? colour : times(colour, kColouredSky) * 0.25f;
    for (uint32_t j = 0; j < 3; ++j) {
      const Vector3 elbow = {xs[j], ys[e] + 0.5f, 0};
      for (uint32_t k = 0; k < 3; ++k) {
        const float a = degrees[k] * kPi / 180;
        const Vector3 arm = plus(elbow, {-0.7f * std::sin(a), 0.7f * std::cos(a), 0.5f * kBarRadius});
        if (k == j && (e == 0 || j == 0)) {
          // The unlit colour does not hang on the normal; the lit one only on its y, which along
          // the upright arm stays 0 across the few texels about the point.
          EXPECT_TRUE(near(texelAt(out, arm), over(front, 1), 3)) << "emitter " << e << " copy " << j;
        } else if (k == j) {
          EXPECT_FALSE(isBackground(texelAt(out, arm))) << "emitter " << e << " copy " << j;
        } else {
          EXPECT_TRUE(isBackground(texelAt(out, arm))) << "emitter " << e << " copy " << j << " shows pose " << k;
        }
      }
    }
  }
  EXPECT_TRUE(matchesGolden("particles_meshes_skinned", out));
}

TEST_F(ParticlePixels, ParticlesAfterAForwardItemReadOnlyTheCamera) {
  // A turned box is the frame's only forward item, so the object block (b3) holds its matrices
  // when the particles draw: a particle program reading it would move them.
  camera.setLookAt({0, 1.5f, 6}, {0, 1, 0}, {0, 1, 0});
  light(kSunDirection, kSun);
  light(kSkyDirection, kSky);
  hxSceneNode* turned = node(box("turned", {0, 0, 0}, {1, 1, 1}, plainSet("lit")), 0, 0.5f, -2.5f);
  const float a = 0.7f;
  turned->world.m[0] = std::cos(a), turned->world.m[2] = -std::sin(a);
  turned->world.m[8] = std::sin(a), turned->world.m[10] = std::cos(a);
  const Vector3 spotAt = {-1.2f, 1.2f, 0};
  const Vector3 spotColour = {0.2f, 0.8f, 1};
  effect({still(EmitterBillboard, "engine/t/spot.tex", spotColour)}, placedAt(spotAt));
  EffectFile::Emitter mesh = still(EmitterMesh, "engine/t/atlas.tex", {1, 1, 1});
  mesh.atlasRows = mesh.atlasColumns = 2;
  mesh.meshModel = meshModel("box", meshParticleModel(boxGeometry()));
  constant<3>(mesh.curves.mesh.scale, {0.6f, 0.6f, 0.6f});
  const Vector3 meshAt = {1.2f, 1.2f, 0};
  hxParticleEffect* fx = effect({mesh}, kIdentity);
  const std::string calls = run(2, particleHooks([&] {
    moveTo(meshParticles(fx)[0], meshAt);
    meshParticles(fx)[0].frame = 1;  // green
  }));
  EXPECT_EQ(countOf(calls, "drawIndexed(36,"), 1u) << "the turned box";
  const Image out = composited();
  EXPECT_TRUE(near(peakNear(out, spotAt), over(spotColour, kSpotCentre), 3));
  EXPECT_TRUE(near(texelAt(out, plus(meshAt, {0, 0, 0.3f})), over(kCells[1], 1), 2));
  EXPECT_TRUE(matchesGolden("particles_after_forward", out));
}

TEST_F(ParticlePixels, BadInputLeavesParticlesUnseenOrZeroesTheChannel) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  camera.setLookAt({0, 1, 7}, {0, 1, 0}, {0, 1, 0});
  light(kSunDirection, kSun);
  // The sky's red is not a number: the SH red coefficients are not either.
  light(kSkyDirection, {nan, 0.6f, 0.3f});
  const float top = 2, bottom = 0;
  const float xs[4] = {-2.4f, -0.8f, 0.8f, 2.4f};
  // Billboards: a missing texture reads 0 (alpha 0: nothing drawn); a colour curve or a position
  // that is not a number drops the quad before it is written.
  effect({still(EmitterBillboard, "engine/t/none.tex", {1, 1, 1})}, placedAt({xs[0], top, 0}));
  EffectFile::Emitter nanColour = still(EmitterBillboard, "engine/t/spot.tex", {1, 1, 1});
  nanColour.curves.head.colour.k0[0] = nanColour.curves.head.colour.k1[0] = nan;
  effect({nanColour}, placedAt({xs[1], top, 0}));
  hxParticleEffect* nanPlace = effect({still(EmitterBillboard, "engine/t/spot.tex", {1, 1, 1})}, placedAt({xs[2], top, 0}));
  // Meshes: a colour curve's NaN red reaches the program, which draws that channel 0; an
  // instance placed at NaN is left out of its draw while the other one shows; the lit one under
  // the NaN sky has red 0; a model of another vertex layout is refused by the device.
  const std::string box = meshModel("box", meshParticleModel(boxGeometry()));
  EffectFile::Emitter redless = still(EmitterMesh, "engine/t/atlas.tex", {nan, 0.6f, 0.3f});
  redless.meshModel = box;
  redless.atlasRows = redless.atlasColumns = 2;
  constant<3>(redless.curves.mesh.scale, {0.6f, 0.6f, 0.6f});
  redless.curves.head.frameMin = redless.curves.head.frameMax = 3;  // white
  effect({redless}, placedAt({xs[3], top, 0}));
  EffectFile::Emitter pair = redless;
  constant<3>(pair.curves.head.colour, {1, 1, 1});
  pair.maxParticles = 2;
  hxParticleEffect* split = effect({pair}, placedAt({xs[0], bottom, 0}));
  EffectFile::Emitter litWhite = pair;
  litWhite.maxParticles = 1;
  litWhite.lightingLevel = 3;
  effect({litWhite}, placedAt({xs[1], bottom, 0}));
  ModelFile other;
  other.meshes = {boxMesh()};  // position and normal: stride 24
  EffectFile::Emitter wrong = pair;
  wrong.maxParticles = 1;
  wrong.meshModel = meshModel("other", other);
  effect({wrong}, placedAt({xs[2], bottom, 0}));

  EXPECT_TRUE(log.contains("engine/t/none.tex_win_d3d")) << "the texture cache names the missing file";
  // The NaN places are set after each step, which would otherwise take them into the bounds.
  const std::string calls = run(2, particleHooks(nullptr, [&] {
    hxParticleEmitter& billboard = nanPlace->emitters[0];
    billboard.billboard.particles[0].position[1] = nan;
    moveTo(meshParticles(split)[1], {nan, bottom, 0});
    const float billboardBounds[4] = {xs[2], top, 0, 1}, splitBounds[4] = {xs[0], bottom, 0, 1};
    std::memcpy(billboard.bounds, billboardBounds, sizeof(billboardBounds));
    std::memcpy(split->emitters[0].bounds, splitBounds, sizeof(splitBounds));
  }));
  const Image out = composited();
  for (const float x : {xs[0], xs[1], xs[2]})
    EXPECT_TRUE(isBackground(texelAt(out, {x, top, 0}))) << "billboard at " << x;
  EXPECT_TRUE(near(texelAt(out, {xs[3], top, 0.3f}), over({0, 0.6f, 0.3f}, 1), 2)) << "NaN red curve";
  EXPECT_EQ(countOf(calls, "drawIndexedInstanced(" + std::to_string(kBoxIndices) + ",2,0,0,0)\n"), 1u) << calls;
  EXPECT_TRUE(near(texelAt(out, {xs[0], bottom, 0.3f}), over({1, 1, 1}, 1), 2)) << "the finite instance";
  EXPECT_TRUE(near(texelAt(out, {xs[1], bottom, 0.3f}), over({0, 0.25f * 0.6f, 0.25f * 0.3f}, 1), 3)) << "NaN sky red";
  EXPECT_EQ(countOf(calls, "vertex range beyond its buffer"), 1u) << calls;
  EXPECT_TRUE(isBackground(texelAt(out, {xs[2], bottom, 0.3f}))) << "the refused model";
}
