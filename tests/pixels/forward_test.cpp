// The shader sets' forward programs on the engine's drawing path (engine_pixels.h): models and
// set descriptions written with tools/content, drawn by the render scene's collection, the scene
// passes and the forward loops. The pictures are the off-screen scene (an sRGB target the
// programs write linear light into), read as its stored bytes; expected texels are worked out
// here from the lights: per channel albedo x (SH ambient + N.L x sun), where a light of colour c
// folded into the SH along direction d gives c x max(0, 0.25 + 0.5 N.(-d)).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/light.h"
#include "tools/content/probe_grids.h"
#include "tests/pixels/colour_checks.h"
#include "tests/pixels/engine_pixels.h"

namespace {

constexpr const char* kLitBase = "action/shaders/sample/sampleLit";

class ForwardPixels : public EnginePixels {
 protected:
  void SetUp() override {
    EnginePixels::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    camera.setLookAt({4, 5, 7}, {0, 0, 0}, {0, 1, 0});
    camera.setPerspectiveProjection(0.9f, 1.0f, 0.5f, 100.0f);
  }

  // A set description of the base name with flags, at engine/s/<name>.shs.
  std::string set(const std::string& name, const SetDescription& description) {
    write("engine/s/" + name + ".shs", description.bytes());
    return "engine/s/" + name + ".shs";
  }
  std::string plainSet(const std::string& name, uint32_t flags = 0) {
    SetDescription d;
    d.flags = flags;
    d.baseName = kLitBase;
    return set(name, d);
  }

  // A one-box model (centre, size) named name with the set, and its table.
  hxMeshLods* box(const std::string& name, Vector3 centre, Vector3 size, const std::string& setPath) {
    ModelFile model;
    model.meshes = {boxMesh(centre, size)};
    writeContent(name, model, {{0, 0, setPath}});
    return table(name);
  }

  // A registered light along direction (unit) of colour; the first one registered without the
  // caster flag stays the main light, the others are folded into the SH ambient.
  hxLight* light(Vector3 direction, Vector3 colour, uint16_t flags = 0) {
    hxLight* l = mainLight(direction, 50.0f, flags);
    l->color[0] = colour.x, l->color[1] = colour.y, l->color[2] = colour.z;
    return l;
  }

  // Where the world point p lands on the 256 x 256 picture.
  std::pair<uint32_t, uint32_t> pixelOf(Vector3 p) const {
    const Matrix4x4 vp = hxMatrix4x4Multiply(camera.view, camera.proj);
    const float x = p.x * vp.m[0] + p.y * vp.m[4] + p.z * vp.m[8] + vp.m[12];
    const float y = p.x * vp.m[1] + p.y * vp.m[5] + p.z * vp.m[9] + vp.m[13];
    const float w = p.x * vp.m[3] + p.y * vp.m[7] + p.z * vp.m[11] + vp.m[15];
    return {uint32_t((x / w * 0.5f + 0.5f) * kGoldenSide), uint32_t((0.5f - y / w * 0.5f) * kGoldenSide)};
  }
  Rgba texelAt(const Image& image, Vector3 p) const {
    const auto [x, y] = pixelOf(p);
    return image.at(x, y);
  }

  // The stored bytes of linear rgb, opaque.
  static std::vector<int> stored(double r, double g, double b) {
    return {byteOf(linearToSrgb(r)), byteOf(linearToSrgb(g)), byteOf(linearToSrgb(b)), 255};
  }

  Image offScreenScene() { return result(layer->offScreen.texture); }
};

// The sun shines from (0.6, 0.8, 0) at (0.6, 0.6, 0.5); the sky light (0.2, 0.3, 0.6) comes
// straight down and is folded into the SH: tops get 0.75 of it, sides 0.25, bottoms none.
constexpr Vector3 kSunDirection = {-0.6f, -0.8f, 0.0f};
constexpr Vector3 kSun = {0.6f, 0.6f, 0.5f};
constexpr Vector3 kSkyDirection = {0.0f, -1.0f, 0.0f};
constexpr Vector3 kSky = {0.2f, 0.3f, 0.6f};

TEST_F(ForwardPixels, LitStaticBoxesShadeEachFaceBySunAndSky) {
  const std::string lit = plainSet("lit");
  node(box("floor", {0, -0.05f, 0}, {8, 0.1f, 8}, lit), 0, 0, 0);
  node(box("cube", {0, 0.5f, 0}, {1, 1, 1}, lit), -2, 0, 0);
  node(box("cube", {0, 0.5f, 0}, {1, 1, 1}, lit), 0, 0, 0);
  node(box("tall", {0, 1, 0}, {1, 2, 1}, lit), 2, 0, -1.5f);
  light(kSunDirection, kSun);
  light(kSkyDirection, kSky);
  frames(1);
  const Image out = offScreenScene();

  struct Face {
    const char* name;
    Vector3 at;
    double nDotL;  // with the sun
    double sky;    // the SH share of the sky light
  };
  const Face faces[] = {
      {"top", {0, 1, 0}, 0.8, 0.75},          // n = +y
      {"sunward side", {0.5f, 0.5f, 0}, 0.6, 0.25},  // n = +x
      {"shaded side", {0, 0.5f, 0.5f}, 0.0, 0.25},   // n = +z: sky alone, blue
      {"floor", {-1, 0, 1.5f}, 0.8, 0.75},
      {"tall box top", {2, 2, -1.5f}, 0.8, 0.75},
  };
  for (const Face& f : faces) {
    const std::vector<int> expected = stored(f.nDotL * kSun.x + f.sky * kSky.x, f.nDotL * kSun.y + f.sky * kSky.y,
                                             f.nDotL * kSun.z + f.sky * kSky.z);
    EXPECT_TRUE(near(texelAt(out, f.at), expected, 2)) << f.name;
  }
  // The shaded side by hand: 0.25 x (0.2, 0.3, 0.6) = (0.05, 0.075, 0.15) -> bytes 63, 77, 108.
  EXPECT_EQ(stored(0.05, 0.075, 0.15), (std::vector<int>{63, 77, 108, 255}));
  EXPECT_TRUE(matchesGolden("fwd_lit_static", out));
}

TEST_F(ForwardPixels, ShadowTechniquesNoneAndBakedTermDarkenOnlyTheBakedTile) {
  // The ESM filter's programs come later: with the filter off, receivers draw with no shadow and
  // the others with the baked term of the probe volumes.
  engine->shadowFilter.enabled = 0;
  camera.setLookAt({0, 6, 8}, {0, 0, 0}, {0, 1, 0});
  // Along the view (0, -0.6, -0.8): the near tile's sphere starts at 7.6 - 1.41, inside the sun's
  // shadow distance of 9, so it receives; the far ones' start at 12.4 - 1.41, so they take the
  // baked term: 0.3 inside the volume on the left, 1.0 (no volume) on the right.
  const std::string lit = plainSet("lit", 0x1);
  hxMeshLods* tile = box("tile", {0, 0, 0}, {2, 0.1f, 2}, lit);
  hxMeshLods* caster = box("caster", {0, 0, 0}, {0.6f, 0.6f, 0.6f}, lit);
  struct Tile {
    const char* name;
    Vector3 at;
    double shadow;
  };
  const Tile tiles[] = {{"near: none", {0, 0, 3}, 1.0}, {"far: baked 0.3", {-2.5f, 0, -3}, 0.3},
                        {"far: baked 1.0", {2.5f, 0, -3}, 1.0}};
  for (const Tile& t : tiles) {
    node(tile, t.at.x, t.at.y, t.at.z);
    node(caster, t.at.x, 1.5f, t.at.z);
  }
  const float half[3] = {1, 1, 1};
  Matrix4x4 at = hxMatrix4x4Identity();
  at.m[12] = -2.5f, at.m[14] = -3;
  const ProbeGridBlock volume = probeGridBlock(at, half, 1.0f, 2, 2, 2, [](uint32_t, int k) { return k == 12 ? 0.3f : 0.0f; });
  ASSERT_TRUE(scene->lightManager.addProbeVolume(volume.volume(), volume.key()));
  hxLight* sun = light({0, -1, 0}, {0.8f, 0.8f, 0.8f}, hxLightCastsShadow);
  sun->shadowDistance = 9;
  frames(1);
  const Image out = offScreenScene();
  for (const Tile& t : tiles) {
    const double v = 0.8 * t.shadow;
    // The whole top face alike: its centre and a point 0.6 towards the camera.
    for (float dz : {0.0f, 0.6f}) {
      EXPECT_TRUE(near(texelAt(out, {t.at.x, 0.05f, t.at.z + dz}), stored(v, v, v), 2)) << t.name << " at dz " << dz;
    }
  }
  scene->lightManager.removeProbeVolume(volume.key());
  EXPECT_TRUE(matchesGolden("fwd_shadow_techniques", out));
}

// y rotation by a, then a move to (x, 0, z): rows (cos, 0, -sin), (0, 1, 0), (sin, 0, cos).
Matrix4x4 turnedAt(float a, float x, float z) {
  return {{std::cos(a), 0, -std::sin(a), 0, 0, 1, 0, 0, std::sin(a), 0, std::cos(a), 0, x, 0, z, 1}};
}

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(ForwardPixels, InstancedGridMatchesItsSinglyDrawnTwins) {
  camera.setLookAt({0, 8, 8}, {0, 0, 0}, {0, 1, 0});
  // One box model and set for the 4 x 4 grid (on the left, column c turned by 0.25 c, its front face still in view); four
  // models of a twin set, one per column's turn, drawn singly on the right.
  const std::string lit = plainSet("lit");
  const std::string twin = plainSet("twin");
  ModelFile model;
  model.meshes = {boxMesh({0, 0.3f, 0}, {0.6f, 0.6f, 0.6f})};
  writeContent("cube", model, {{0, 0, lit}});
  hxMeshLods* cube = table("cube");
  for (uint32_t c = 0; c < 4; ++c) writeContent("single" + std::to_string(c), model, {{0, 0, twin}});
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t c = 0; c < 4; ++c) node(cube, 0, 0, 0)->world = turnedAt(0.25f * float(c), -3.5f + float(c), -2.25f + 1.5f * float(r));
  for (uint32_t c = 0; c < 4; ++c) node(table("single" + std::to_string(c)), 0, 0, 0)->world = turnedAt(0.25f * float(c), 1.0f + float(c), 0.0f);
  light(kSunDirection, kSun);
  light(kSkyDirection, kSky);
  gpu()->clearCallLog();
  gpu()->setCallLog(true);
  frames(1);
  const std::string calls = gpu()->callLog();
  gpu()->setCallLog(false);
  // The grid in one draw of 16 instances of the box's 36 indices; the twins one draw each.
  EXPECT_EQ(countOf(calls, "drawIndexedInstanced(36,16,"), 1u) << calls;
  EXPECT_EQ(countOf(calls, "drawIndexedInstanced("), 1u);
  EXPECT_EQ(countOf(calls, "drawIndexed(36,"), 4u);
  const Image out = offScreenScene();
  // Tops by hand as in the lit case (N.L 0.8, sky share 0.75); the front faces turn with the box.
  const std::vector<int> top = stored(0.8 * kSun.x + 0.75 * kSky.x, 0.8 * kSun.y + 0.75 * kSky.y,
                                      0.8 * kSun.z + 0.75 * kSky.z);
  for (uint32_t c = 0; c < 4; ++c) {
    const Matrix4x4 single = turnedAt(0.25f * float(c), 1.0f + float(c), 0.0f);
    const Rgba singleTop = texelAt(out, hxTransformPoint({0, 0.6f, 0}, single));
    const Rgba singleFront = texelAt(out, hxTransformPoint({0, 0.3f, 0.3f}, single));
    EXPECT_TRUE(near(singleTop, top, 2)) << "single " << c;
    for (uint32_t r = 0; r < 4; ++r) {
      const Matrix4x4 cell = turnedAt(0.25f * float(c), -3.5f + float(c), -2.25f + 1.5f * float(r));
      EXPECT_TRUE(near(texelAt(out, hxTransformPoint({0, 0.6f, 0}, cell)), rgba(singleTop), 2)) << c << ", " << r;
      EXPECT_TRUE(near(texelAt(out, hxTransformPoint({0, 0.3f, 0.3f}, cell)), rgba(singleFront), 2)) << c << ", " << r;
    }
  }
  EXPECT_TRUE(matchesGolden("fwd_instanced", out));
}

}  // namespace
