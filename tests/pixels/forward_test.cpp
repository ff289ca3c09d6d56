// The shader sets' forward programs on the engine's drawing path (engine_pixels.h): models and
// set descriptions written with tools/content, drawn by the render scene's collection, the scene
// passes and the forward loops. The pictures are the off-screen scene (an sRGB target the
// programs write linear light into), read as its stored bytes; expected texels are worked out
// here from the lights: per channel albedo x (SH ambient + N.L x sun), where a light of colour c
// folded into the SH along direction d gives c x max(0, 0.25 + 0.5 N.(-d)).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/skeleton.h"
#include "engine/core/hash.h"
#include "engine/framework/world_systems.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/light.h"
#include "engine/render/model.h"
#include "engine/render/render_command.h"
#include "engine/render/scene/scene_module.h"
#include "engine/render/shader_set.h"
#include "engine/render/shadow_filter_esm.h"
#include "engine/render/texture_cache.h"
#include "tests/pixels/colour_checks.h"
#include "tests/pixels/forward_pixels.h"
#include "tools/content/probe_grids.h"

namespace {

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
      {"top", {0, 1, 0}, 0.8, 0.75},                 // n = +y
      {"sunward side", {0.5f, 0.5f, 0}, 0.6, 0.25},  // n = +x
      {"shaded side", {0, 0.5f, 0.5f}, 0.0, 0.25},   // n = +z: sky alone, blue
      {"floor", {-1, 0, 1.5f}, 0.8, 0.75},
      {"tall box top", {2, 2, -1.5f}, 0.8, 0.75},
  };
  for (const Face& f : faces) {
    const std::vector<int> expected =
        stored(f.nDotL * kSun.x + f.sky * kSky.x, f.nDotL * kSun.y + f.sky * kSky.y, f.nDotL * kSun.z + f.sky * kSky.z);
    EXPECT_TRUE(near(texelAt(out, f.at), expected, 2)) << f.name;
  }
  // The shaded side by hand: 0.25 x (0.2, 0.3, 0.6) = (0.05, 0.075, 0.15) -> bytes 63, 77, 108.
  EXPECT_EQ(stored(0.05, 0.075, 0.15), (std::vector<int>{63, 77, 108, 255}));
  EXPECT_TRUE(matchesGolden("fwd_lit_static", out));
}

TEST_F(ForwardPixels, ShadowTechniquesNoneAndBakedTermDarkenOnlyTheBakedTile) {
  // With the ESM filter off, receivers draw with no shadow and the others with the baked term of
  // the probe volumes (the ESM receivers have cases of their own).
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
  const Tile tiles[] = {
      {"near: none", {0, 0, 3}, 1.0}, {"far: baked 0.3", {-2.5f, 0, -3}, 0.3}, {"far: baked 1.0", {2.5f, 0, -3}, 1.0}};
  for (const Tile& t : tiles) {
    node(tile, t.at.x, t.at.y, t.at.z);
    node(caster, t.at.x, 1.5f, t.at.z);
  }
  const float half[3] = {1, 1, 1};
  Matrix4x4 at = hxMatrix4x4Identity();
  at.m[12] = -2.5f, at.m[14] = -3;
  const ProbeGridBlock volume =
      probeGridBlock(at, half, 1.0f, 2, 2, 2, [](uint32_t, int k) { return k == 12 ? 0.3f : 0.0f; });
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

TEST_F(ForwardPixels, InstancedGridMatchesItsSinglyDrawnTwins) {
  camera.setLookAt({0, 8, 8}, {0, 0, 0}, {0, 1, 0});
  // One box model and set for the 4 x 4 grid (on the left, column c turned by 0.25 c, its front face still in view);
  // four models of a twin set, one per column's turn, drawn singly on the right.
  const std::string lit = plainSet("lit");
  const std::string twin = plainSet("twin");
  ModelFile model;
  model.meshes = {boxMesh({0, 0.3f, 0}, {0.6f, 0.6f, 0.6f})};
  writeContent("cube", model, {{0, 0, lit}});
  hxMeshLods* cube = table("cube");
  for (uint32_t c = 0; c < 4; ++c) writeContent("single" + std::to_string(c), model, {{0, 0, twin}});
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t c = 0; c < 4; ++c)
      node(cube, 0, 0, 0)->world = turnedAt(0.25f * float(c), -3.5f + float(c), -2.25f + 1.5f * float(r));
  for (uint32_t c = 0; c < 4; ++c)
    node(table("single" + std::to_string(c)), 0, 0, 0)->world = turnedAt(0.25f * float(c), 1.0f + float(c), 0.0f);
  light(kSunDirection, kSun);
  light(kSkyDirection, kSky);
  const std::string calls = loggedFrame();
  // The grid in one draw of 16 instances of the box's 36 indices; the twins one draw each.
  EXPECT_EQ(countOf(calls, "drawIndexedInstanced(36,16,"), 1u) << calls;
  EXPECT_EQ(countOf(calls, "drawIndexedInstanced("), 1u);
  EXPECT_EQ(countOf(calls, "drawIndexed(36,"), 4u);
  const Image out = offScreenScene();
  // Tops by hand as in the lit case (N.L 0.8, sky share 0.75); the front faces turn with the box.
  const std::vector<int> top =
      stored(0.8 * kSun.x + 0.75 * kSky.x, 0.8 * kSun.y + 0.75 * kSky.y, 0.8 * kSun.z + 0.75 * kSky.z);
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

// A turn by 45 degrees about y, then a stretch by 2 along the world's x, then a move to (x, 0, z):
// rows (2c, 0, -s), (0, 1, 0), (2s, 0, c) with c = s = cos 45. Sheared: a side face's normal is
// placed by the inverse transpose (rows (c / 2, 0, -s), (0, 1, 0), (s / 2, 0, c)), not the rows.
Matrix4x4 shearedAt(float x, float z) {
  const float c = std::cos(kPi / 4), s = std::sin(kPi / 4);
  return {{2 * c, 0, -s, 0, 0, 1, 0, 0, 2 * s, 0, c, 0, x, 0, z, 1}};
}

TEST_F(ForwardPixels, ShearedInstancesShadeAsTheirSinglyDrawnTwins) {
  camera.setLookAt({0, 4, 7}, {0, 0.5f, 0}, {0, 1, 0});
  // The same sheared box at two places: drawn singly (two models of the twin set) in the first
  // frame, as one instanced run (two nodes of one model) in the second.
  const std::string lit = plainSet("lit");
  const std::string twin = plainSet("twin");
  ModelFile model;
  model.meshes = {boxMesh({0, 0.5f, 0}, {1, 1, 1})};
  writeContent("cube", model, {{0, 0, lit}});
  hxMeshLods* cube = table("cube");
  const float xs[2] = {-1.8f, 1.8f};
  hxSceneNode* singles[2];
  hxSceneNode* instances[2];
  for (uint32_t k = 0; k < 2; ++k) {
    writeContent("single" + std::to_string(k), model, {{0, 0, twin}});
    singles[k] = node(table("single" + std::to_string(k)), 0, 0, 0);
    singles[k]->world = shearedAt(xs[k], 0);
    instances[k] = node(cube, 0, 0, 0, false, 0);
    instances[k]->world = shearedAt(xs[k], 0);
  }
  light(kSunDirection, kSun);
  light(kSkyDirection, kSky);
  const std::string singleCalls = loggedFrame();
  EXPECT_EQ(countOf(singleCalls, "drawIndexed(36,"), 2u) << singleCalls;
  EXPECT_EQ(countOf(singleCalls, "drawIndexedInstanced("), 0u);
  const Image single = offScreenScene();
  for (uint32_t k = 0; k < 2; ++k) singles[k]->flags = 0, instances[k]->flags = hxSceneNodeShown;
  const std::string instancedCalls = loggedFrame();
  EXPECT_EQ(countOf(instancedCalls, "drawIndexedInstanced(36,2,"), 1u) << instancedCalls;
  EXPECT_EQ(countOf(instancedCalls, "drawIndexed(36,"), 0u);
  const Image instanced = offScreenScene();

  // The front face (model normal +z) by hand: placed normal (s / 2, 0, c) / |.| = (1, 0, 2) / sqrt 5,
  // N.L with the sun 0.6 / sqrt 5 = 0.268, the sky's side share 0.25. Through the rows it would
  // be (2, 0, 1) / sqrt 5 and N.L 0.537.
  const double nDotL = 0.6 / std::sqrt(5.0);
  const std::vector<int> front =
      stored(nDotL * kSun.x + 0.25 * kSky.x, nDotL * kSun.y + 0.25 * kSky.y, nDotL * kSun.z + 0.25 * kSky.z);
  const std::vector<int> top =
      stored(0.8 * kSun.x + 0.75 * kSky.x, 0.8 * kSun.y + 0.75 * kSky.y, 0.8 * kSun.z + 0.75 * kSky.z);
  for (uint32_t k = 0; k < 2; ++k) {
    const Matrix4x4 world = shearedAt(xs[k], 0);
    const Vector3 frontCentre = hxTransformPoint({0, 0.5f, 0.5f}, world), topCentre = hxTransformPoint({0, 1, 0}, world);
    EXPECT_TRUE(near(texelAt(single, frontCentre), front, 2)) << "single front " << k;
    EXPECT_TRUE(near(texelAt(instanced, frontCentre), front, 2)) << "instanced front " << k;
    EXPECT_TRUE(near(texelAt(instanced, topCentre), top, 2)) << "instanced top " << k;
  }
  const GoldenComparison same = compareImages(instanced, single);
  EXPECT_TRUE(same.matches()) << same.differing << " of " << same.pixels << " pixels differ";
  EXPECT_TRUE(matchesGolden("fwd_instanced_sheared", instanced));
}

// A plane facing up, sx by sz around the origin, uv (0, 0) at (-x, -z) to (1, 1) at (+x, +z);
// the light-map uv (when attributes1 asks for it) the same.
ModelFile::Mesh planeMesh(float sx, float sz, uint8_t attributes, uint8_t attributes1 = 0) {
  std::vector<MeshVertex> v;
  for (const auto& c : {std::pair{0.0f, 0.0f}, std::pair{0.0f, 1.0f}, std::pair{1.0f, 1.0f}, std::pair{1.0f, 0.0f}}) {
    MeshVertex x{{(c.first - 0.5f) * sx, 0, (c.second - 0.5f) * sz}, {0, 1, 0}};
    x.uv[0] = x.uv1[0] = c.first, x.uv[1] = x.uv1[1] = c.second;
    v.push_back(x);
  }
  return triangleMesh(v, {0, 1, 2, 0, 2, 3}, attributes, false, attributes1);
}

// An 8 x 8 RGBA8 texture of 4 x 4 blocks: a where the block's column and row are equal, else b.
TextureFile checkerTexture(Rgba a, Rgba b) {
  TextureFile t = TextureFile::laidOut(1, 8, 8, 1, 1, hxGpuFormatR8G8B8A8Unorm);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      const Rgba c = (x / 4 == y / 4) ? a : b;
      uint8_t* p = &t.texels[t.table[0].offset + y * t.table[0].rowPitch + x * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  return t;
}

TEST_F(ForwardPixels, MaterialsTextureTintAndBlendOverTheScene) {
  engine->shadowFilter.enabled = 0;  // the sorted queue then draws without the ESM variants
  camera.setLookAt({0, 10, 0}, {0, 0, 0}, {0, 0, -1});
  clearColour[0] = clearColour[1] = clearColour[2] = 0.2f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The texture cache opens a texture under its name + "_win_d3d".
  write("engine/t/checker.tex_win_d3d", checkerTexture({200, 60, 20, 255}, {20, 100, 220, 255}).bytes());
  write("engine/t/white.tex_win_d3d", checkerTexture({255, 255, 255, 255}, {255, 255, 255, 255}).bytes());
  const float white[4] = {1, 1, 1, 1}, once[4] = {1, 1, 0, 0}, checkerUv[4] = {4, 4, 0.5f, 0.5f};
  const float tint[4] = {0.25f, 0.5f, 1, 1}, nanTint[4] = {nan, 0.5f, 1, 1};
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, half[4] = {1, 1, 1, 0.5f};
  struct Cell {
    const char* name;
    std::string set;
    Vector3 at;
    float sx, sz;
    uint8_t attributes;
  };
  const Cell cells[] = {
      {"checker",
       materialSet("checker", kTexturedBase, "engine/t/checker.tex", white, checkerUv),
       {-3, 0, -2},
       2,
       2,
       kUvAttributes},
      {"tinted",
       materialSet("tinted", kTexturedBase, "engine/t/white.tex", tint, once),
       {0, 0, -2},
       2,
       2,
       kUvAttributes},
      {"missing",
       materialSet("missing", kTexturedBase, "engine/t/none.tex", white, once),
       {3, 0, -2},
       2,
       2,
       kUvAttributes},
      {"nan", materialSet("nan", kTexturedBase, "engine/t/white.tex", nanTint, once), {-3, 0, 2}, 2, 2, kUvAttributes},
      {"red bar",
       materialSet("red", kTexturedBase, "engine/t/white.tex", red, once),
       {-0.5f, 0, 2},
       1,
       2,
       kUvAttributes},
      {"green bar",
       materialSet("green", kTexturedBase, "engine/t/white.tex", green, once),
       {0.5f, 0, 2},
       1,
       2,
       kUvAttributes},
      {"glass",
       materialSet("glass", kTranslucentBase, "engine/t/white.tex", half, once, 0x20),
       {0, 0.5f, 1.5f},
       2,
       1,
       kUvAttributes},
      {"no uv",
       materialSet("nouv", kTexturedBase, "engine/t/checker.tex", white, once),
       {3, 0, 2},
       2,
       2,
       uint8_t(kPositionOnly | 1u << hxVertexAttributeNormal)},
  };
  for (const Cell& c : cells) {
    ModelFile model;
    model.meshes = {planeMesh(c.sx, c.sz, c.attributes)};
    writeContent(c.name, model, {{0, 0, c.set}});
    node(table(c.name), c.at.x, c.at.y, c.at.z);
  }
  // The sun straight down at 0.6; a sky light whose red is NaN (a level can override a light's
  // colour): its red term drops, its green and blue add 0.75 x 0.2 on faces looking up.
  light({0, -1, 0}, {0.6f, 0.6f, 0.6f});
  light({0, -1, 0}, {nan, 0.2f, 0.2f});
  frames(1);
  const Image out = result(layer->alternate.texture);
  const double lr = 0.6, lg = 0.75, lb = 0.75;
  auto lit = [&](double r, double g, double b) { return stored(r * lr, g * lg, b * lb); };

  // The checker: uv x 4 + 0.5; plane uv 0.1875 lands on a block's middle (frac 0.25) of block
  // column 0, 0.3125 on block column 1 (frac 0.75).
  auto onPlane = [](Vector3 centre, float u, float v) {
    return Vector3{centre.x + (u - 0.5f) * 2, 0, centre.z + (v - 0.5f) * 2};
  };
  const Vector3 checker = cells[0].at;
  EXPECT_TRUE(near(texelAt(out, onPlane(checker, 0.1875f, 0.1875f)), lit(200 / 255.0, 60 / 255.0, 20 / 255.0), 2));
  EXPECT_TRUE(near(texelAt(out, onPlane(checker, 0.3125f, 0.1875f)), lit(20 / 255.0, 100 / 255.0, 220 / 255.0), 2));
  EXPECT_TRUE(near(texelAt(out, onPlane(checker, 0.3125f, 0.8125f)), lit(200 / 255.0, 60 / 255.0, 20 / 255.0), 2));
  EXPECT_TRUE(near(texelAt(out, cells[1].at), lit(0.25, 0.5, 1), 2)) << "tinted";
  EXPECT_TRUE(near(texelAt(out, cells[2].at), {0, 0, 0, 255}, 0)) << "a missing texture reads zeros: black";
  EXPECT_TRUE(log.contains("engine/t/none.tex_win_d3d")) << "the texture cache names the missing file";
  EXPECT_TRUE(near(texelAt(out, cells[3].at), lit(0, 0.5, 1), 2)) << "NaN tint: that channel 0";
  // Under the glass (z 1 to 2): bar x 0.5 + glass light x 0.5, through the SNORM accumulation
  // (steps of 1/127); beside it the bars alone.
  EXPECT_TRUE(near(texelAt(out, {-0.5f, 0, 2.5f}), lit(1, 0, 0), 2)) << "red bar";
  EXPECT_TRUE(near(texelAt(out, {0.5f, 0, 2.5f}), lit(0, 1, 0), 2)) << "green bar";
  EXPECT_TRUE(near(texelAt(out, {-0.5f, 0.5f, 1.5f}), stored(0.6 * 0.5 + 0.6 * 0.5, 0.75 * 0.5, 0.75 * 0.5), 3))
      << "glass over red";
  EXPECT_TRUE(near(texelAt(out, {0.5f, 0.5f, 1.5f}), stored(0.6 * 0.5, 0.75 * 0.5 + 0.75 * 0.5, 0.75 * 0.5), 3))
      << "glass over green";
  // A model without uv under a textured set: not drawn, logged once; the background shows.
  EXPECT_TRUE(near(texelAt(out, cells[7].at), rgba(out.at(2, 2)), 0)) << "no uv";
  EXPECT_EQ(countOf(deviceLog(), "no element for vertex input HX_UV0"), 1u) << deviceLog();
  EXPECT_TRUE(matchesGolden("fwd_materials", out));
}

// The fixture light map, 64 x 64 texels in blocks of 8 x 8: irradiance stored as sRGB bytes,
// red 40 + 20 bx, green 40 + 20 by, blue 100 in block (bx, by); the shadow mask's red 255 but 0
// inside the disc of radius 12 texels around the map's centre.
constexpr uint32_t kLightMapSide = 64;

bool inMaskDisc(double tx, double ty) { return (tx - 32) * (tx - 32) + (ty - 32) * (ty - 32) < 12.0 * 12.0; }

TextureFile lightMapTexture(bool mask) {
  TextureFile t = TextureFile::laidOut(1, kLightMapSide, kLightMapSide, 1, 1,
                                       mask ? hxGpuFormatR8G8B8A8Unorm : hxGpuFormatR8G8B8A8UnormSrgb);
  for (uint32_t y = 0; y < kLightMapSide; ++y)
    for (uint32_t x = 0; x < kLightMapSide; ++x) {
      uint8_t* p = &t.texels[t.table[0].offset + y * t.table[0].rowPitch + x * 4];
      const uint8_t m = inMaskDisc(x + 0.5, y + 0.5) ? 0 : 255;
      const uint8_t texel[4] = {mask ? m : uint8_t(40 + 20 * (x / 8)), mask ? uint8_t(0) : uint8_t(40 + 20 * (y / 8)),
                                mask ? uint8_t(0) : uint8_t(100), 255};
      std::memcpy(p, texel, 4);
    }
  return t;
}

// What the map holds at light-map uv: the block's irradiance in linear light (the sRGB view
// decodes) and the mask. Points are taken at block middles, well inside or outside the disc, so
// that linear filtering reads the one value.
struct LightMapSample {
  double irradiance[3];
  double mask;
};
LightMapSample lightMapAt(double u, double v) {
  const int bx = int(u * kLightMapSide) / 8, by = int(v * kLightMapSide) / 8;
  return {{srgbToLinear((40 + 20 * bx) / 255.0), srgbToLinear((40 + 20 * by) / 255.0), srgbToLinear(100 / 255.0)},
          inMaskDisc(u * kLightMapSide, v * kLightMapSide) ? 0.0 : 1.0};
}

// The sun of the light-map cases.
constexpr Vector3 kLightMapSun = {0.5f, 0.45f, 0.4f};

// Light-mapped floors: planes with the light-map uv, placed in the scene's light maps by their
// LOD's index and scale and offset, as a level's light-map override leaves them.
class LightMappedForwardPixels : public ForwardPixels {
 protected:
  struct Floor {
    Vector3 centre;
    float side;
    float place[4];  // light-map scale x, y, offset x, y
  };

  // Light maps through the texture cache, handed to the scene as a level's are: light map k is
  // the pair (irradiance, mask) of files k.
  void addLightMaps(const std::vector<std::string>& files) {
    hxWorldSystemTable table;
    hxRenderSceneModule.registerWorldSystems(&table);
    for (const std::string& f : files) lightMapTextures.push_back(engine->textureCache.get(f.c_str()));
    ASSERT_TRUE(table.renderScene->addLightMaps(scene, lightMapTextures.data(), uint32_t(files.size() / 2)));
  }
  void TearDown() override {
    if (scene) scene->lightManager.lightMaps.clear();
    for (hxTexture* t : lightMapTextures) engine->textureCache.release(t);
    ForwardPixels::TearDown();
  }

  // A floor model named name (light-map uv unless without), and a node of it on light map index
  // with the floor's placement: each call its own table, so its own LOD.
  hxSceneNode* floor(const std::string& name, const std::string& set, const Floor& f, int32_t index,
                     bool withUv1 = true) {
    ModelFile model;
    model.meshes = {planeMesh(f.side, f.side, kUvAttributes, withUv1 ? kLightMapUv : 0)};
    writeContent(name, model, {{0, 0, set}});
    hxMeshLods* lods = table(name);
    lods->lods[0]->lightMapIndex = index;
    std::memcpy(lods->lods[0]->lightMapCoords, f.place, sizeof(f.place));
    return node(lods, f.centre.x, f.centre.y, f.centre.z);
  }

  // The world point of a floor where the light-map uv is (u, v).
  static Vector3 pointOf(const Floor& f, double u, double v) {
    const double u1 = (u - f.place[2]) / f.place[0], v1 = (v - f.place[3]) / f.place[1];
    return {f.centre.x + float((u1 - 0.5) * f.side), f.centre.y, f.centre.z + float((v1 - 0.5) * f.side)};
  }

  // A floor's expected texel at light-map uv: albedo 1 x (light map + N.L x sun x the mask when
  // the technique reads it); the SH ambient does not show.
  static std::vector<int> lightMapped(double u, double v, bool readsMask, double nDotL = 0.8) {
    const LightMapSample m = lightMapAt(u, v);
    const double sun = nDotL * (readsMask ? m.mask : 1.0);
    return stored(m.irradiance[0] + sun * kLightMapSun.x, m.irradiance[1] + sun * kLightMapSun.y,
                  m.irradiance[2] + sun * kLightMapSun.z);
  }

  std::vector<hxTexture*> lightMapTextures;
};

TEST_F(LightMappedForwardPixels, FloorsReadIrradianceAndTheBakedMaskByTechniqueAndInstanceRect) {
  // Far row (technique 2, baked): a floor placed on the map's middle half, and four tiles in
  // one instanced run, each on its own quarter of the map through its instance row, together
  // the whole map. Near row (technique 1, ESM receivers): a floor on the whole map, and a floor
  // without a light map. Along the view the near floors' spheres start inside the sun's shadow
  // distance of 10, the far ones' beyond it; the near shadows lie before the fade-out distance.
  camera.setLookAt({0, 9, 6}, {0, 0, -0.5f}, {0, 1, 0});
  write("engine/t/lm_irradiance.tex_win_d3d", lightMapTexture(false).bytes());
  write("engine/t/lm_mask.tex_win_d3d", lightMapTexture(true).bytes());
  addLightMaps({"engine/t/lm_irradiance.tex", "engine/t/lm_mask.tex"});
  const std::string lit = plainSet("lit");
  const Floor baked = {{-2, 0, -3.7f}, 3.6f, {0.5f, 0.5f, 0.25f, 0.25f}};
  const Floor esm = {{-2, 0, 2.1f}, 3.6f, {1, 1, 0, 0}};
  floor("baked", lit, baked, 0);
  floor("esm", lit, esm, 0);
  std::vector<Floor> tiles;
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t c = 0; c < 2; ++c) {
      tiles.push_back({{1.1f + 1.8f * float(c), 0, -4.6f + 1.8f * float(r)}, 1.8f, {0.5f, 0.5f, 0.5f * c, 0.5f * r}});
      floor("tile", lit, tiles.back(), 0);
    }
  node(box("plain", {0, -0.05f, 0}, {3.6f, 0.1f, 3.6f}, lit), 2, 0, 2.1f);
  // A cube casting onto the ESM floor: there the sun stays dynamic.
  node(box("cube", {0, 0.3f, 0}, {0.6f, 0.6f, 0.6f}, plainSet("casts", 0x1)), -1, 0, 3.2f);
  hxLight* sun = light(kSunDirection, kLightMapSun, hxLightCastsShadow);
  sun->shadowDistance = 10;
  sun->shadowFadeOutDistance = 9.6f;
  light(kSkyDirection, kSky);
  const std::string calls = loggedFrame();
  EXPECT_EQ(countOf(calls, "drawIndexedInstanced(6,4,"), 1u) << "the four tiles in one run";
  const Image out = offScreenScene();

  // Block middles (in texels) inside and outside the disc.
  struct Sample {
    const char* what;
    const Floor* floor;
    double tx, ty;
    bool readsMask;
  };
  std::vector<Sample> samples = {
      {"baked, outside the disc", &baked, 20, 44, true},  {"baked, in the disc", &baked, 36, 28, true},
      {"baked, in the disc too", &baked, 28, 36, true},  {"esm, outside the disc", &esm, 12, 12, false},
      {"esm, where the mask has the disc", &esm, 28, 28, false}, {"esm, far corner", &esm, 52, 20, false},
  };
  // Each tile: the corner block of its quarter away from the disc, and the one at the disc.
  const double outer[4][2] = {{4, 4}, {60, 4}, {4, 60}, {60, 60}}, inner[4][2] = {{28, 28}, {36, 28}, {28, 36}, {36, 36}};
  for (uint32_t t = 0; t < 4; ++t) {
    samples.push_back({"tile, outer block", &tiles[t], outer[t][0], outer[t][1], true});
    samples.push_back({"tile, at the disc", &tiles[t], inner[t][0], inner[t][1], true});
  }
  for (const Sample& s : samples) {
    const double u = s.tx / kLightMapSide, v = s.ty / kLightMapSide;
    EXPECT_TRUE(near(texelAt(out, pointOf(*s.floor, u, v)), lightMapped(u, v, s.readsMask), 2))
        << s.what << " at texel " << s.tx << ", " << s.ty;
  }
  // The cube's shadow on the ESM floor, 0.4 left of the cube (toward the sun the ray enters it
  // at height 0.15): the map's irradiance is all there, the sun less than half.
  {
    const Vector3 shade = {-1.4f, 0, 3.2f};
    const double u = (shade.x - esm.centre.x) / esm.side + 0.5, v = (shade.z - esm.centre.z) / esm.side + 0.5;
    const LightMapSample m = lightMapAt(u, v);
    const std::vector<int> lightMapOnly = stored(m.irradiance[0], m.irradiance[1], m.irradiance[2]);
    const std::vector<int> halfSun = stored(m.irradiance[0] + 0.4 * kLightMapSun.x, m.irradiance[1] + 0.4 * kLightMapSun.y,
                                            m.irradiance[2] + 0.4 * kLightMapSun.z);
    const std::vector<int> got = rgba(texelAt(out, shade));
    for (int c = 0; c < 3; ++c) {
      EXPECT_GE(got[c], lightMapOnly[c] - 2) << "channel " << c << " in the cube's shadow";
      EXPECT_LT(got[c], halfSun[c]) << "channel " << c << " in the cube's shadow";
    }
  }
  // By hand, in the disc on the baked floor, block (4, 3): no sun, so the irradiance bytes
  // (120, 100, 100) come back through the decode and the target's encode.
  EXPECT_EQ(lightMapped(36 / 64.0, 28 / 64.0, true), (std::vector<int>{120, 100, 100, 255}));
  // By hand, the baked floor outside the disc, block (2, 5): bytes (80, 140, 100) decode to
  // (0.0802, 0.2623, 0.1274); + 0.8 sun (0.4, 0.36, 0.32) -> (0.4802, 0.6223, 0.4474).
  EXPECT_EQ(lightMapped(20 / 64.0, 44 / 64.0, true), stored(0.4802, 0.6223, 0.4474));
  // Without a light map: SH sky (0.75 of it) + sun.
  EXPECT_TRUE(near(texelAt(out, {2, 0, 2.1f}),
                   stored(0.8 * kLightMapSun.x + 0.75 * kSky.x, 0.8 * kLightMapSun.y + 0.75 * kSky.y,
                          0.8 * kLightMapSun.z + 0.75 * kSky.z),
                   2))
      << "plain floor";
  EXPECT_TRUE(matchesGolden("lightmap_floor", out));
}

TEST_F(LightMappedForwardPixels, BadLightMapInputsSkipOrDarkenOnlyTheirOwnFloor) {
  // Seen from above, every floor past the shadow range (no casting sun): the baked variant.
  camera.setLookAt({0, 10, 0}, {0, 0, 0}, {0, 0, -1});
  clearColour[0] = clearColour[1] = clearColour[2] = 0.2f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  write("engine/t/lm_irradiance.tex_win_d3d", lightMapTexture(false).bytes());
  write("engine/t/lm_mask.tex_win_d3d", lightMapTexture(true).bytes());
  // Light map 0 is the fixture's; light map 1's files are missing.
  addLightMaps({"engine/t/lm_irradiance.tex", "engine/t/lm_mask.tex", "engine/t/gone.tex", "engine/t/gone_mask.tex"});
  const std::string lit = plainSet("lit");
  const Floor noUv1 = {{-2.5f, 0, -2.5f}, 2, {1, 1, 0, 0}};
  const Floor missing = {{0, 0, -2.5f}, 2, {1, 1, 0, 0}};
  const Floor nanPlace = {{2.5f, 0, -2.5f}, 2, {nan, 0.5f, 0.25f, nan}};
  const Floor good = {{-2.5f, 0, 2}, 2, {1, 1, 0, 0}};
  floor("nouv1", lit, noUv1, 0, false);
  floor("missing", lit, missing, 1);
  floor("nan", lit, nanPlace, 0);
  floor("good", lit, good, 0);
  node(box("plain", {0, -0.05f, 0}, {2, 0.1f, 2}, lit), 0.5f, 0, 2);
  light({0, -1, 0}, kLightMapSun);
  light(kSkyDirection, kSky);
  frames(2);
  const Image out = offScreenScene();
  // No HX_UV1: not drawn, the clear colour shows, one line for the layout and program.
  EXPECT_TRUE(near(texelAt(out, noUv1.centre), rgba(out.at(2, 2)), 0)) << "no light-map uv";
  EXPECT_EQ(countOf(deviceLog(), "no element for vertex input HX_UV1"), 1u) << deviceLog();
  // Missing files: null views read 0, so no irradiance and the mask shadows the sun wholly.
  for (const Vector3 p : {missing.centre, pointOf(missing, 0.1, 0.1), pointOf(missing, 0.9, 0.6)}) {
    EXPECT_TRUE(near(texelAt(out, p), {0, 0, 0, 255}, 0)) << "missing light map at " << p.x << ", " << p.z;
  }
  EXPECT_TRUE(log.contains("engine/t/gone.tex_win_d3d")) << "the texture cache names the missing file";
  EXPECT_TRUE(log.contains("engine/t/gone_mask.tex_win_d3d"));
  // NaN in the placement: uv 0 over the whole floor, block (0, 0) outside the disc.
  for (const Vector3 p : {Vector3{1.7f, 0, -3.3f}, Vector3{3.3f, 0, -1.7f}, nanPlace.centre}) {
    EXPECT_TRUE(near(texelAt(out, p), lightMapped(0, 0, true, 1), 2)) << "NaN placement at " << p.x << ", " << p.z;
  }
  // The rest of the frame: a good light-mapped floor and one without.
  for (const auto& [tx, ty] : {std::pair{12.0, 44.0}, std::pair{44.0, 44.0}, std::pair{28.0, 28.0}}) {
    EXPECT_TRUE(near(texelAt(out, pointOf(good, tx / 64, ty / 64)), lightMapped(tx / 64, ty / 64, true, 1), 2))
        << "good floor at texel " << tx << ", " << ty;
  }
  EXPECT_TRUE(near(texelAt(out, {0.5f, 0, 2}),
                   stored(kLightMapSun.x + 0.75 * kSky.x, kLightMapSun.y + 0.75 * kSky.y, kLightMapSun.z + 0.75 * kSky.z),
                   2))
      << "plain floor";
}

TEST_F(ForwardPixels, AnInstancedRunFromANonZeroStartInstanceReadsItsOwnRecords) {
  // One cube drawn by the scene; after the opaque pass the cube's mesh is drawn again with the
  // static instanced program over four instance records of the test's, from start instance 2
  // for 2 instances: as in Direct3D, instance i reads record 2 + i, so only records 2 and 3 show.
  camera.setLookAt({0, 8, 8}, {0, 0, 0}, {0, 1, 0});
  clearColour[0] = clearColour[1] = clearColour[2] = 0.2f;
  const std::string lit = plainSet("lit");
  node(box("cube", {0, 0.5f, 0}, {1, 1, 1}, lit), -3, 0, 0);
  light(kSunDirection, kSun);
  light(kSkyDirection, kSky);
  const Vector3 at[4] = {{-1, 0, -2}, {1.5f, 0, -2}, {-1, 0, 2}, {1.5f, 0, 2}};
  std::vector<float> records;
  for (const Vector3& p : at) records.insert(records.end(), {1, 0, 0, p.x, 0, 1, 0, p.y, 0, 0, 1, p.z, 0, 0, 0, 0});
  const hxGpuBufferDesc desc = {uint32_t(records.size() * 4), hxGpuUsageImmutable, hxGpuBindVertexBuffer, 0, 0, 0};
  const hxGpuSubresourceData data = {records.data(), uint32_t(records.size() * 4), 0, 0};
  hxGpuBuffer* instances = nullptr;
  ASSERT_EQ(device()->createBuffer(&desc, &data, &instances), hxGpuOk);
  const uint32_t noLights[3] = {0, 0, 0};
  // Vertex kind 1 (static instanced), shadow technique 2 as the scene drew the cube.
  const hxShaderProgram* program = engine->shaderSets.getVariant(1, 2, 0, noLights, hxHashFnv1a(lit.c_str()));
  ASSERT_NE(program, nullptr);
  Hooks hooks;
  hooks.beforeTransparency = [&] {
    const hxRenderQueue& q = view->queues[0];
    ASSERT_EQ(q.size, 1u);
    const hxMesh* mesh = q.data[0].mesh;
    hxGpuBuffer* const buffers[2] = {mesh->vertexBuffers[0], instances};
    const uint32_t strides[2] = {mesh->strides[0], 64}, offsets[2] = {0, 0};
    hxRenderCommandList* list = engine->recordingList;
    hxSceneRecord::program(list, program);
    hxRecordInputAssembler(list, buffers, strides, offsets, 2, mesh->indexBuffer, mesh->indexFormat, 0,
                           mesh->instancedLayout, mesh->topology);
    hxRenderCommand* c = hxSceneRecord::command(list, execDrawIndexedInstanced);
    ASSERT_NE(c, nullptr);
    c->payload.drawIndexedInstanced = {36, 2, 0, 0, 2};
  };
  frames(1, hooks);
  instances->release();
  const Image out = offScreenScene();
  const Rgba background = out.at(2, 2);
  const Rgba top = texelAt(out, {-3, 1, 0});  // the scene's own cube
  EXPECT_TRUE(
      near(top, stored(0.8 * kSun.x + 0.75 * kSky.x, 0.8 * kSun.y + 0.75 * kSky.y, 0.8 * kSun.z + 0.75 * kSky.z), 2));
  for (uint32_t i = 0; i < 4; ++i) {
    const Rgba texel = texelAt(out, {at[i].x, 1, at[i].z});
    EXPECT_TRUE(near(texel, rgba(i >= 2 ? top : background), 2)) << "record " << i;
  }
}

TEST_F(ForwardPixels, DepthProgramsDrawTheCastersIntoTheShadowMap) {
  // The sun straight down casts; the floor's set does not, the boxes' does: two boxes of one
  // model (an instanced run in the shadow queue) and a tall one of its own.
  camera.setLookAt({0, 8, 8}, {0, 0, 0}, {0, 1, 0});
  node(box("floor", {0, -0.05f, 0}, {8, 0.1f, 8}, plainSet("ground")), 0, 0, 0);
  const std::string casts = plainSet("casts", 0x1);
  hxMeshLods* cube = box("cube", {0, 0.5f, 0}, {1, 1, 1}, casts);
  node(cube, -2, 0, 0);
  node(cube, 0, 0, 1.5f);
  node(box("tall", {0, 1, 0}, {1, 2, 1}, casts), 2, 0, -1.5f);
  light({0, -1, 0}, {0.8f, 0.8f, 0.8f}, hxLightCastsShadow);
  // The shadow view's camera, kept while the frame is recorded.
  hxGfxCamera light;
  bool shadowView = false;
  Hooks hooks;
  hooks.beforeTransparency = [&] {
    if ((shadowView = shadow() != nullptr)) light = shadow()->renderCamera;
  };
  const std::string calls = loggedFrame(hooks);
  ASSERT_TRUE(shadowView);
  // The two cubes: one instanced draw in the shadow pass, one in the scene.
  EXPECT_EQ(countOf(calls, "drawIndexedInstanced(36,2,"), 2u) << calls;

  // The map: 1024 x 1024 D16. Where a world point lands in it and its depth there, by the shadow
  // view's camera.
  const DepthMap map = shadowDepthMap();
  const uint32_t side = map.side;
  ASSERT_EQ(side, 1024u);
  auto depthAt = [&](uint32_t x, uint32_t y) { return map.at(x, y); };
  auto mapped = [&](Vector3 p) {
    const auto [u, v, z] = lightTexture(light, p);
    return std::array<float, 3>{u * float(side), v * float(side), z};
  };
  // Each caster's top at its centre and near a corner; beside the casters nothing was drawn (1.0).
  const Vector3 tops[] = {{-2, 1, 0}, {-2.4f, 1, 0.4f}, {0, 1, 1.5f}, {0.4f, 1, 1.1f}, {2, 2, -1.5f}, {1.6f, 2, -1.1f}};
  for (const Vector3& top : tops) {
    const auto [x, y, z] = mapped(top);
    ASSERT_TRUE(x >= 0 && y >= 0 && x < float(side) && y < float(side)) << top.x << ", " << top.z;
    EXPECT_NEAR(depthAt(uint32_t(x), uint32_t(y)) / 65535.0, z, 8 / 65535.0) << top.x << ", " << top.z;
  }
  uint32_t inMap = 0;
  for (const Vector3& empty : {Vector3{-1, 0, -1.5f}, Vector3{1, 0, 0}, Vector3{-2, 0, 2}}) {
    const auto [x, y, z] = mapped(empty);
    if (x < 0 || y < 0 || x >= float(side) || y >= float(side)) continue;
    ++inMap;
    EXPECT_EQ(depthAt(uint32_t(x), uint32_t(y)), 65535) << empty.x << ", " << empty.z;
  }
  EXPECT_GT(inMap, 0u);
  // The picture: every fourth texel as grey, depth 0 black to 1 white.
  Image grey(kGoldenSide, kGoldenSide);
  for (uint32_t y = 0; y < kGoldenSide; ++y)
    for (uint32_t x = 0; x < kGoldenSide; ++x) {
      const uint8_t g = uint8_t(depthAt(4 * x, 4 * y) >> 8);
      grey.rect(x, y, x + 1, y + 1, {g, g, g, 255});
    }
  EXPECT_TRUE(matchesGolden("fwd_depth_map", grey));
}

// A flat disc of radius r at height y, facing both up and down (a fan of 32 each way).
ModelFile::Mesh discMesh(float r, float y) {
  std::vector<MeshVertex> v = {MeshVertex{{0, y, 0}, {0, 1, 0}}};
  std::vector<uint32_t> indices;
  const float pi = 3.14159265f;
  for (uint32_t k = 0; k < 32; ++k) {
    const float a = 2 * pi * float(k) / 32;
    v.push_back(MeshVertex{{r * std::cos(a), y, r * std::sin(a)}, {0, 1, 0}});
    const uint32_t here = 1 + k, next = 1 + (k + 1) % 32;
    indices.insert(indices.end(), {0, next, here, 0, here, next});
  }
  return triangleMesh(v, indices);
}

// The filter's mix of one texel's three taps, worked in double from the weights' definition:
// d0 + log2(sum of w_i 2^(c d_i) / 2^(c d0)) / c with w = 0.4518628 (centre), 0.2740686 (sides).
double esmMix(double left, double centre, double right) {
  const double c = 110.0;
  return centre + std::log2(0.4518628 + 0.2740686 * (std::exp2(c * (left - centre)) + std::exp2(c * (right - centre)))) / c;
}

// A float texture's texels, read back from the device.
std::vector<float> floatTexels(hxGpuContext* gpu, hxGpuTexture2D* texture) {
  gpu->readBack(texture, 0);
  const uint32_t w = texture->mipWidth(0), h = texture->mipHeight(0), pitch = texture->subresourceRowPitch(0);
  std::vector<float> out(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y) std::memcpy(&out[size_t(y) * w], texture->subresourceData(0) + size_t(y) * pitch, w * 4);
  return out;
}

TEST_F(ForwardPixels, EsmFilterHalvesTheMapTwiceMixingDepthsInLogSpace) {
  // A square and a disc cast under the sun straight down onto a floor that does not cast.
  camera.setLookAt({0, 8, 8}, {0, 0, 0}, {0, 1, 0});
  node(box("floor", {0, -0.05f, 0}, {8, 0.1f, 8}, plainSet("ground")), 0, 0, 0);
  const std::string casts = plainSet("casts", 0x1);
  node(box("square", {0, 0.5f, 0}, {1.5f, 1, 1.5f}, casts), -1.5f, 0, 0);
  ModelFile disc;
  disc.meshes = {discMesh(0.9f, 1.5f)};
  writeContent("disc", disc, {{0, 0, casts}});
  node(table("disc"), 1.5f, 0, 0);
  light({0, -1, 0}, {0.8f, 0.8f, 0.8f}, hxLightCastsShadow);
  const std::string calls = loggedFrame();
  hxShadowFilterEsm& filter = engine->shadowFilter;
  // One program for both passes: set once, two draws of the quad.
  EXPECT_EQ(countOf(calls, std::string("setPixelShader(") + filter.pixelShader->name() + ")"), 1u) << calls;

  // The depth map (D16) and both blur targets, each expected texel mixed here from the level
  // before: taps 2x - 1, 2x, 2x + 1 along the halved axis, clamped at the edge.
  gpu()->readBack(filter.depthTexture, 0);
  const uint32_t pitch = filter.depthTexture->subresourceRowPitch(0);
  std::vector<double> depth(1024 * 1024);
  for (uint32_t y = 0; y < 1024; ++y)
    for (uint32_t x = 0; x < 1024; ++x) {
      uint16_t d;
      std::memcpy(&d, filter.depthTexture->subresourceData(0) + size_t(y) * pitch + x * 2, 2);
      depth[y * 1024 + x] = d / 65535.0;
    }
  const std::vector<float> horizontal = floatTexels(gpu(), filter.blurTextures[0]);
  const std::vector<float> vertical = floatTexels(gpu(), filter.blurTextures[1]);
  ASSERT_EQ(horizontal.size(), 512u * 1024u);
  ASSERT_EQ(vertical.size(), 512u * 512u);
  auto at = [](const auto& map, uint32_t width, int x, int y) {
    return double(map[size_t(y) * width + uint32_t(x < 0 ? 0 : x)]);
  };
  auto atRow = [](const auto& map, uint32_t width, int x, int y) {
    return double(map[size_t(y < 0 ? 0 : y) * width + uint32_t(x)]);
  };
  uint32_t bad = 0, soft = 0;
  std::vector<double> expectedH(512 * 1024);
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 512; ++x) {
      const double e = esmMix(at(depth, 1024, 2 * x - 1, y), at(depth, 1024, 2 * x, y), at(depth, 1024, 2 * x + 1, y));
      expectedH[size_t(y) * 512 + x] = e;
      if (std::fabs(horizontal[size_t(y) * 512 + x] - e) > 2e-4 && bad++ < 5)
        ADD_FAILURE() << "horizontal " << x << ", " << y << ": " << horizontal[size_t(y) * 512 + x] << " expected " << e;
    }
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      const double e = esmMix(atRow(expectedH, 512, x, 2 * y - 1), atRow(expectedH, 512, x, 2 * y),
                              atRow(expectedH, 512, x, 2 * y + 1));
      const double v = vertical[size_t(y) * 512 + x];
      if (std::fabs(v - e) > 3e-4 && bad++ < 10) ADD_FAILURE() << "vertical " << x << ", " << y << ": " << v << " expected " << e;
      if (v > 0.05 && v < 0.999) ++soft;
    }
  EXPECT_EQ(bad, 0u);
  // An edge texel by hand: caster depth d beside the empty map (1) on one side: a side weight
  // of 0.2740686 at 2^(110 (1 - d)) lifts it well toward 1; the casters' tops stay at their depth.
  EXPECT_NEAR(esmMix(1.0, 0.5, 0.5), 0.5 + std::log2(0.4518628 + 0.2740686 + 0.2740686 * std::exp2(55.0)) / 110, 1e-12);
  EXPECT_GT(soft, 0u);

  // The picture: the horizontal target scaled to 128 x 256 in the left half (every 4th texel),
  // the vertical one in the right half (every 4th column, every 2nd row); depth 0 black, 1 white.
  // It holds the casters' outlines in the map, which the texel check above takes as given. The
  // filter's weights are that check's alone: a wrong weight moves a flat texel by log2 of the
  // weights' sum over c (a side weight in the centre's place: log2(0.822) / 110 = -0.0026), under
  // one step of a byte, which the golden's tolerance of 2 cannot see.
  Image grey(kGoldenSide, kGoldenSide);
  for (uint32_t y = 0; y < kGoldenSide; ++y)
    for (uint32_t x = 0; x < kGoldenSide / 2; ++x) {
      const auto g = [](float d) { return uint8_t(std::lround(saturate(d) * 255.0)); };
      const uint8_t h = g(horizontal[size_t(4 * y) * 512 + 4 * x]);
      const uint8_t v = g(vertical[size_t(2 * y) * 512 + 4 * x]);
      grey.rect(x, y, x + 1, y + 1, {h, h, h, 255});
      grey.rect(x + kGoldenSide / 2, y, x + kGoldenSide / 2 + 1, y + 1, {v, v, v, 255});
    }
  EXPECT_TRUE(matchesGolden("esm_filter_maps", grey));
}

TEST_F(ForwardPixels, EsmReceiversDarkenUnderCastersAndFadePastTheFadeDistance) {
  // Two tall boxes under the sun from (0.6, 0.8, 0): the near one's shadow within the fade-out
  // distance, the far one's past it; every object receives and casts.
  camera.setLookAt({0, 5, 9}, {0, 0, -3}, {0, 1, 0});
  const std::string lit = plainSet("lit", 0x1);
  node(box("floor", {0, -0.05f, 0}, {8, 0.1f, 16}, lit), 0, 0, -3);
  hxMeshLods* tall = box("tall", {0, 1, 0}, {1, 2, 1}, lit);
  node(tall, 0, 0, 2);
  node(tall, 0, 0, -6);
  hxLight* sun = light(kSunDirection, kSun, hxLightCastsShadow);
  sun->shadowFadeOutDistance = 10;
  sun->shadowDistance = 20;
  light(kSkyDirection, kSky);
  hxGfxCamera shadowCamera;
  frames(1, keepingShadowCamera(&shadowCamera));
  const Image out = offScreenScene();

  // A floor point 1.5 left of a box: toward the sun its ray enters the box's top at (0, 2, z),
  // which the map holds; the receiver gets 2^(110 (map - z)) faded toward 1 by
  // (distance - 10) / (20 - 10). Beside it (x 1.5, sunward) the floor is lit.
  const Vector3 eye = {0, 5, 9};
  for (float z : {2.0f, -6.0f}) {
    const Vector3 floor = {-1.5f, 0, z}, top = {0, 2, z};
    const double ref = lightTexture(shadowCamera, top)[2], receiver = lightTexture(shadowCamera, floor)[2];
    const double dx = floor.x - eye.x, dy = floor.y - eye.y, dz = floor.z - eye.z;
    const double fade = saturate((std::sqrt(dx * dx + dy * dy + dz * dz) - 10) / 10);
    const double term = saturate(std::exp2(110 * (ref - receiver)));
    const double s = term + (1 - term) * fade;
    EXPECT_TRUE(near(texelAt(out, floor),
                     stored(0.8 * kSun.x * s + 0.75 * kSky.x, 0.8 * kSun.y * s + 0.75 * kSky.y,
                            0.8 * kSun.z * s + 0.75 * kSky.z),
                     3))
        << "shadow at z " << z << " (term " << term << ", fade " << fade << ")";
    EXPECT_TRUE(near(texelAt(out, {1.5f, 0, z}),
                     stored(0.8 * kSun.x + 0.75 * kSky.x, 0.8 * kSun.y + 0.75 * kSky.y, 0.8 * kSun.z + 0.75 * kSky.z),
                     2))
        << "lit beside the box at z " << z;
  }
  EXPECT_TRUE(matchesGolden("esm_receivers", out));
}

TEST_F(ForwardPixels, EsmGrazingSunLeavesTheLitFloorFreeOfStripes) {
  // The sun 15 degrees above the horizon over a casting floor that receives its own map.
  camera.setLookAt({0, 6, 6}, {0, 0, 0}, {0, 1, 0});
  node(box("floor", {0, -0.05f, 0}, {8, 0.1f, 8}, plainSet("lit", 0x1)), 0, 0, 0);
  const double elevation = 15.0 * 3.14159265358979 / 180.0;
  light({-float(std::cos(elevation)), -float(std::sin(elevation)), 0}, kSun, hxLightCastsShadow);
  light(kSkyDirection, kSky);
  frames(1);
  const Image out = offScreenScene();
  const double n = std::sin(elevation);
  const std::vector<int> expected =
      stored(n * kSun.x + 0.75 * kSky.x, n * kSun.y + 0.75 * kSky.y, n * kSun.z + 0.75 * kSky.z);
  uint32_t off = 0, seen = 0;
  for (float x = -3.5f; x <= 3.5f; x += 0.25f)
    for (float z = -3.5f; z <= 3.5f; z += 0.25f) {
      const auto [px, py] = pixelOf({x, 0, z});
      if (px < 0 || py < 0 || px >= int32_t(kGoldenSide) || py >= int32_t(kGoldenSide)) continue;  // out of the picture
      ++seen;
      if (!near(texelAt(out, {x, 0, z}), expected, 2) && off++ < 5)
        ADD_FAILURE() << "floor at " << x << ", " << z << ": " << near(texelAt(out, {x, 0, z}), expected, 2).message();
    }
  EXPECT_EQ(off, 0u);
  EXPECT_GT(seen, 400u);
  EXPECT_TRUE(matchesGolden("esm_acne_check", out));
}

TEST_F(ForwardPixels, DisabledEsmFilterDrawsNoEsmProgramAndStillShowsTheScene) {
  engine->shadowFilter.enabled = 0;
  camera.setLookAt({0, 8, 8}, {0, 0, 0}, {0, 1, 0});
  const std::string lit = plainSet("lit", 0x1);
  node(box("floor", {0, -0.05f, 0}, {8, 0.1f, 8}, lit), 0, 0, 0);
  node(box("cube", {0, 0.5f, 0}, {1, 1, 1}, lit), 0, 0, 0);
  light(kSunDirection, kSun, hxLightCastsShadow);
  light(kSkyDirection, kSky);
  const std::string calls = loggedFrame();
  const hxShadowFilterEsm& filter = engine->shadowFilter;
  ASSERT_NE(filter.vertexShader, nullptr);
  EXPECT_EQ(countOf(calls, std::string("setVertexShader(") + filter.vertexShader->name() + ")"), 0u);
  EXPECT_EQ(countOf(calls, std::string("setPixelShader(") + filter.pixelShader->name() + ")"), 0u);
  // The forward loop drew without the ESM variants: the floor in the cube's shadow (1 left of
  // it, toward the sun the ray meets the cube at height 0.67) is as lit as the floor beside it,
  // and the cube's top shows lit by the sun and the sky.
  const Image out = offScreenScene();
  const std::vector<int> top =
      stored(0.8 * kSun.x + 0.75 * kSky.x, 0.8 * kSun.y + 0.75 * kSky.y, 0.8 * kSun.z + 0.75 * kSky.z);
  EXPECT_TRUE(near(texelAt(out, {-1, 0, 0}), top, 2)) << "under the cube's shadow";
  EXPECT_TRUE(near(texelAt(out, {1.5f, 0, 0}), top, 2)) << "beside the cube";
  EXPECT_TRUE(near(texelAt(out, {0, 1, 0}), top, 2)) << "the cube's top";
}

TEST_F(ForwardPixels, GlassIsLitAsWithNothingInShadowWhenShadowsAreOff) {
  // A teal pane of glass (the sorted queue) over a lit floor, the sun straight down and casting,
  // the ESM filter on; nothing casts. Shadows off (bit 0 of the mode-0 flag, the game's low
  // quality) skips the shadow pass: the frame drawn so comes first, before any shadow map was
  // drawn, then the same frame with shadows on, the map drawn with nothing in it. Both light the
  // pane and the floor alike.
  camera.setLookAt({0, 10, 0.01f}, {0, 0, 0}, {0, 0, -1});
  write("engine/t/white.tex_win_d3d", checkerTexture({255, 255, 255, 255}, {255, 255, 255, 255}).bytes());
  const float teal[4] = {0.2f, 0.8f, 0.7f, 0.5f}, once[4] = {1, 1, 0, 0};
  node(box("floor", {0, -0.05f, 0}, {8, 0.1f, 8}, plainSet("lit")), 0, 0, 0);
  ModelFile pane;
  pane.meshes = {planeMesh(2, 2, kUvAttributes)};
  writeContent("pane", pane, {{0, 0, materialSet("glass", kTranslucentBase, "engine/t/white.tex", teal, once, 0x20)}});
  node(table("pane"), 0, 1, 0);
  light({0, -1, 0}, kSun, hxLightCastsShadow);
  light(kSkyDirection, kSky);
  ASSERT_NE(engine->shadowFilter.enabled, 0u);
  // Faces looking up: sun x 1 + sky x 0.75 = (0.75, 0.825, 0.95). The pane keeps half of the floor
  // behind it and adds half of its own light: 0.5 x floor + 0.5 x teal x light =
  // (0.45, 0.7425, 0.8075); a pane the sun did not reach would give (0.39, 0.5025, 0.6325).
  const double light[3] = {kSun.x + 0.75 * kSky.x, kSun.y + 0.75 * kSky.y, kSun.z + 0.75 * kSky.z};
  const std::vector<int> floorTexel = stored(light[0], light[1], light[2]);
  const std::vector<int> paneTexel = stored(0.5 * light[0] + 0.5 * teal[0] * light[0],
                                            0.5 * light[1] + 0.5 * teal[1] * light[1],
                                            0.5 * light[2] + 0.5 * teal[2] * light[2]);
  EXPECT_EQ(paneTexel, (std::vector<int>{179, 224, 232, 255})) << "the pane by hand";
  for (const bool shadowsOff : {true, false}) {
    engine->mode0Flag = shadowsOff ? 1u : 0u;
    frames(1);
    const Image out = result(layer->alternate.texture);
    const char* frame = shadowsOff ? "shadows off" : "shadows on, nothing casting";
    EXPECT_TRUE(near(texelAt(out, {0, 1, 0}), paneTexel, 3)) << "the pane, " << frame;
    EXPECT_TRUE(near(texelAt(out, {0.5f, 1, 0.5f}), paneTexel, 3)) << "the pane off its middle, " << frame;
    EXPECT_TRUE(near(texelAt(out, {2.5f, 0, 2.5f}), floorTexel, 2)) << "the floor beside it, " << frame;
  }
}

// Every forward and depth program of the three base names, drawn once by a case whose texels are
// worked out by hand. One layout of up-facing planes under the sun straight down (N.L 1) and the
// sky, each plane on the fixture's light map (blocks of irradiance, the mask's disc): per light-map
// state a plane drawn singly, two in one instanced run, a skinned plane and two skinned planes in
// one run, the skinned ones moved by their root joint (each copy its own way) so that a program
// that skins nothing draws them where they are not looked for. Three frames pick the shadow
// technique: the casting sun with the ESM filter (the map written by the depth programs), without
// it, and a sun that does not cast (the baked variants). A texel: albedo x (ambient + sun x the
// mask where the technique reads it), ambient the light map's irradiance or else the SH sky;
// textured albedo the checker's block x the tint; the translucent programs, drawn here through
// the opaque queue, write that times the opacity.
struct VariantBase {
  const char* name;
  const char* base;
  bool material;
  bool translucent;
  double opacity;
};

class ShaderSetForwardPixels : public LightMappedForwardPixels, public ::testing::WithParamInterface<VariantBase> {
 protected:
  // A plane as floor's whose vertices all follow its one joint, moved by that joint.
  hxSceneNode* skinnedFloor(const std::string& name, const std::string& set, const Floor& f, bool lightMapped,
                            Vector3 moved) {
    ModelFile model;
    model.skeletons = {barSkeleton(f.side, 1)};  // its joint's sphere holds the plane
    model.meshes = {planeMesh(f.side, f.side, uint8_t(kSkinnedAttributes | kUvAttributes), kLightMapUv)};
    model.meshes[0].flags = 0x10;
    writeContent(name, model, {{0, 0, set}});
    hxMeshLods* lods = table(name);
    lods->lods[0]->lightMapIndex = lightMapped ? 0 : -1;
    std::memcpy(lods->lods[0]->lightMapCoords, f.place, sizeof(f.place));
    hxSkeleton& skeleton = lods->lods[0]->model.skeletons[0];
    skeleton.localPose[0] = jointAt(moved.x, moved.y, moved.z);
    hxSkeleton::computeModelPose(&skeleton);
    return node(lods, f.centre.x, f.centre.y, f.centre.z);
  }
};

TEST_P(ShaderSetForwardPixels, EveryVertexKindLightMapAndShadowTechniqueDrawsItsHandValue) {
  const VariantBase& b = GetParam();
  camera.setLookAt({0, 17, 0.01f}, {0, 0, 0}, {0, 0, -1});
  write("engine/t/lm_irradiance.tex_win_d3d", lightMapTexture(false).bytes());
  write("engine/t/lm_mask.tex_win_d3d", lightMapTexture(true).bytes());
  addLightMaps({"engine/t/lm_irradiance.tex", "engine/t/lm_mask.tex"});
  // Checker blocks of 4 x 4 texels, a where block column and row agree, moved by half a texel so
  // that the light map's block middles fall between two texels of one block.
  const Rgba a = {200, 60, 20, 255}, c = {20, 100, 220, 255};
  write("engine/t/checker.tex_win_d3d", checkerTexture(a, c).bytes());
  const float tint[4] = {1, 0.8f, 0.6f, float(b.opacity)}, shifted[4] = {1, 1, 0.0625f, 0.0625f};
  SetDescription plain;
  plain.flags = 0x1;  // casts
  plain.baseName = b.base;
  const std::string set =
      b.material ? materialSet("set", b.base, "engine/t/checker.tex", tint, shifted, 0x1) : this->set("set", plain);

  struct Plane {
    const char* what;
    Floor at;      // where its light-map uv is read, once moved
    Vector3 bind;  // where it lies unmoved (skinned), or its centre
  };
  std::vector<Plane> planes;
  const float side = 1.6f;
  for (uint32_t l = 0; l < 2; ++l) {
    const float z = l ? 1.8f : -2.2f;
    const int32_t index = l ? 0 : -1;
    const std::string tag = std::to_string(l);
    auto place = [&](float x) { return Floor{{x, 0, z}, side, {1, 1, 0, 0}}; };
    floor("single" + tag, set, place(-6), index);
    floor("run" + tag, set, place(-3.6f), index);
    floor("run" + tag, set, place(-1.2f), index);
    planes.push_back({"static", place(-6), {-6, 0, z}});
    planes.push_back({"static instanced", place(-3.6f), {-3.6f, 0, z}});
    planes.push_back({"static instanced", place(-1.2f), {-1.2f, 0, z}});
    const struct {
      const char* what;
      const char* model;
      float x, dz;
    } skinned[] = {{"skinned", "skinned", 1.2f, 1.2f}, {"skinned instanced", "skinnedRun", 3.6f, 1.2f},
                   {"skinned instanced", "skinnedRun", 6, -1.2f}};
    for (const auto& k : skinned) {
      skinnedFloor(k.model + tag, set, place(k.x), l == 1, {0, 0, k.dz});
      planes.push_back({k.what, place(k.x), {k.x, 0, z}});
      planes.back().at.centre.z += k.dz;
    }
  }
  hxLight* sun = light({0, -1, 0}, kLightMapSun, hxLightCastsShadow);
  light(kSkyDirection, kSky);

  // Light-map texels of a plane: in the mask's disc (checker block a) and outside it (block c).
  const double points[2][2] = {{36, 36}, {12, 44}};
  const Rgba albedos[2] = {a, c};
  struct Frame {
    const char* technique;
    bool esm, casts, readsMask;
  };
  const Frame frames3[] = {{"ESM", true, true, false}, {"none", false, true, false}, {"baked", false, false, true}};
  for (const Frame& f : frames3) {
    engine->shadowFilter.enabled = f.esm ? 1 : 0;
    sun->flags = f.casts ? hxLightCastsShadow : 0;
    hxGfxCamera shadowCamera;
    const std::string calls = loggedFrame(keepingShadowCamera(&shadowCamera));
    // Per light-map state one static run of two and one skinned run of two, in the scene and the
    // shadow pass.
    EXPECT_EQ(countOf(calls, "drawIndexedInstanced(6,2,"), f.casts ? 8u : 4u) << f.technique << " (the shadow pass draws while the sun casts)";
    const Image out = offScreenScene();
    for (uint32_t p = 0; p < planes.size(); ++p) {
      const Plane& plane = planes[p];
      const bool lightMapped = p >= planes.size() / 2;
      for (uint32_t k = 0; k < 2; ++k) {
        const double u = points[k][0] / kLightMapSide, v = points[k][1] / kLightMapSide;
        const LightMapSample m = lightMapAt(u, v);
        const double sunShare = lightMapped && f.readsMask ? m.mask : 1.0;
        double albedo[3] = {1, 1, 1};
        if (b.material) {
          const Rgba t = albedos[k];
          albedo[0] = t.r / 255.0 * tint[0] * b.opacity;
          albedo[1] = t.g / 255.0 * tint[1] * b.opacity;
          albedo[2] = t.b / 255.0 * tint[2] * b.opacity;
        }
        const double sky[3] = {0.75 * kSky.x, 0.75 * kSky.y, 0.75 * kSky.z};
        const double sunRgb[3] = {kLightMapSun.x, kLightMapSun.y, kLightMapSun.z};
        double rgb[3];
        for (int i = 0; i < 3; ++i) rgb[i] = albedo[i] * ((lightMapped ? m.irradiance[i] : sky[i]) + sunShare * sunRgb[i]);
        std::vector<int> expected = stored(rgb[0], rgb[1], rgb[2]);
        if (b.translucent) expected[3] = byteOf(1 - b.opacity);  // the share of the background, stored as is
        EXPECT_TRUE(near(texelAt(out, pointOf(plane.at, u, v)), expected, 2))
            << f.technique << ", " << plane.what << (lightMapped ? ", light-mapped" : "") << " at x " << plane.bind.x
            << ", texel " << points[k][0] << ", " << points[k][1];
      }
      if (plane.at.centre.z != plane.bind.z) {
        EXPECT_TRUE(isBackground(texelAt(out, plane.bind))) << f.technique << ", " << plane.what << " left unmoved";
      }
    }
    if (!f.esm) continue;
    // The depth programs: every plane's middle in the map at its own depth, and nothing where a
    // skinned one would lie unmoved.
    const DepthMap map = shadowDepthMap();
    ASSERT_GT(map.side, 0u);
    for (const Plane& plane : planes) {
      const auto [mu, mv, mz] = lightTexture(shadowCamera, plane.at.centre);
      ASSERT_TRUE(mu >= 0 && mv >= 0 && mu < 1 && mv < 1) << plane.what;
      EXPECT_NEAR(map.at(uint32_t(mu * float(map.side)), uint32_t(mv * float(map.side))) / 65535.0, mz, 8 / 65535.0)
          << plane.what << " at x " << plane.bind.x;
      if (plane.at.centre.z == plane.bind.z) continue;
      const auto [bu, bv, bz] = lightTexture(shadowCamera, plane.bind);
      EXPECT_EQ(map.at(uint32_t(bu * float(map.side)), uint32_t(bv * float(map.side))), 65535)
          << plane.what << " at x " << plane.bind.x << " left unmoved in the map";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BaseNames, ShaderSetForwardPixels,
                         ::testing::Values(VariantBase{"lit", kLitBase, false, false, 1.0},
                                           VariantBase{"textured", kTexturedBase, true, false, 1.0},
                                           VariantBase{"translucent", kTranslucentBase, true, true, 0.5}),
                         [](const ::testing::TestParamInfo<VariantBase>& info) { return std::string(info.param.name); });

}  // namespace
