// The generated package's surfaces and its character through the engine's drawing path: the
// package's own files (models, materials, textures, the combat floor's light map, the figure and
// its walk clip) loaded by the engine's readers and placed as the levels place them, or posed by
// the clip's keys: the combat area seen from a fixed camera over the crates, the main menu's floor
// and blocks seen from the menu's camera, and the figure at three keys of its walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/anim/anim_clip.h"
#include "engine/anim/skeleton.h"
#include "engine/framework/world_systems.h"
#include "engine/render/model.h"
#include "engine/render/scene/render_scene.h"
#include "engine/render/scene/scene_module.h"
#include "engine/render/texture_cache.h"
#include "tests/pixels/forward_pixels.h"
#include "tests/sample/sample_run.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_level.h"

namespace {

// The fixture's drives hold the generated package's engine/ and action/ folders over the build's
// programs.
class SampleSurfacesPixels : public ForwardPixels {
 protected:
  void SetUp() override {
    ForwardPixels::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string message;
    ASSERT_TRUE(freshSamplePackage(dir.file("generated"), &message)) << message;
    namespace fs = std::filesystem;
    for (const char* drive : {"engine", "action"})
      fs::copy(dir.file("generated") + "/" + drive, dir.file(drive),
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    if (scene) scene->lightManager.lightMaps.clear();
    for (hxTexture* t : lightMaps) engine->textureCache.release(t);
    ForwardPixels::TearDown();
  }

  // The level's light maps in the scene, as the world adds a level's.
  void addLevelLightMaps() {
    hxWorldSystemTable table;
    hxRenderSceneModule.registerWorldSystems(&table);
    for (const char* name : {hxSampleLightMapIrradiance, hxSampleLightMapMask})
      lightMaps.push_back(engine->textureCache.get(name));
    ASSERT_TRUE(table.renderScene->addLightMaps(scene, lightMaps.data(), 1));
  }

  // Each drawn box of the level (floor, walls, crates) at its entry's matrix, its LOD table read
  // from the package; the floor's LOD in light map 0 as the level's override leaves it.
  void placeLevelBoxes() {
    const struct {
      const char* templatePath;
      const char* lods;
    } kinds[] = {
        {hxSampleFloorTemplate, "action/model/sample_floor/sample_floor.lod"},
        {hxSampleWallTemplate, "action/model/sample_wall/sample_wall.lod"},
        {hxSampleCrateTemplate, "action/model/sample_crate/sample_crate.lod"},
    };
    for (const hxSampleLevelEntry& e : hxSampleCombatLevelEntries()) {
      for (const auto& kind : kinds) {
        if (std::strcmp(e.templatePath, kind.templatePath) != 0) continue;
        tables.emplace_back(new hxMeshLods{});
        ASSERT_TRUE(hxRenderable::load(&engine->lodTables, kind.lods, tables.back().get())) << kind.lods;
        hxMeshLods* lods = tables.back().get();
        if (std::strcmp(e.name, "Floor") == 0) {
          ASSERT_EQ(e.overrides.size(), 1u);
          lods->lods[0]->lightMapIndex = int32_t(e.overrides[0].words[1]);
          std::memcpy(lods->lods[0]->lightMapCoords, &e.overrides[0].words[2], 16);
        }
        node(lods, 0, 0, 0)->world = e.matrix;
      }
    }
  }

  // A table of its own over a copy of the package's figure in the player's coat (copies keep
  // their own skeletons: one model would make an instanced run of one pose), its skeleton posed
  // by the keys of clip at time t and placed with its centre at (0, centre, z).
  hxMeshLods* figureAt(const std::string& name, const hxAnimClip* clip, float t, float z) {
    writeContent(name, readFileBytes(dir.file(hxSampleCharacterModel)), {{0, 0, hxSamplePlayerFigureMaterial}});
    hxMeshLods* lods = table(name);
    hxSkeleton& skeleton = lods->lods[0]->model.skeletons[0];
    for (uint32_t k = 0; k < clip->keyCount; ++k) {
      if (std::fabs(clip->keyTimes[k].keyTime - t) > 1e-4f) continue;
      const char* track = clip->trackNames[clip->trackIndices[k]];
      for (uint32_t j = 0; j < skeleton.jointCount; ++j)
        if (std::strcmp(skeleton.jointNames[j], track) == 0) skeleton.localPose[j] = clip->keys[k];
    }
    hxSkeleton::computeModelPose(&skeleton);
    node(lods, 0, hxSampleCharacterCentre, z, true);
    return lods;
  }

  std::vector<hxTexture*> lightMaps;
};

TEST_F(SampleSurfacesPixels, TheCombatFloorWallsAndCratesAsTheGameDrawsThem) {
  camera.setLookAt({-3.0f, 3.5f, -1.5f}, {-8.5f, 0.5f, 4.0f}, {0, 1, 0});
  addLevelLightMaps();
  placeLevelBoxes();
  // The level's sun (casting, shadow distance 60, fade-out 10) and sky, as their templates.
  hxLight* sun = light({0, -0.8f, -0.6f}, {1.0f, 0.95f, 0.85f}, hxLightCastsShadow);
  sun->shadowDistance = 60;
  sun->shadowFadeOutDistance = 10;
  light({0, -1, 0}, {0.25f, 0.3f, 0.4f});
  frames(3);
  const std::string calls = loggedFrame();
  EXPECT_NE(calls.find("drawIndexedInstanced(36,4,"), std::string::npos) << "the crates (or the walls) in one run";
  const Image out = offScreenScene();
  // The picture holds the surfaces: a crate's face is not the floor beside it, and the floor's
  // checker has two tones a cell apart.
  const Rgba crate = texelAt(out, {-8.75f, 0.5f, 3.0f}), floorBeside = texelAt(out, {-7.5f, 0, 3.0f});
  EXPECT_NE(crate.r + crate.g + crate.b, floorBeside.r + floorBeside.g + floorBeside.b);
  const Rgba cellA = texelAt(out, {-5.6f, 0, 2.4f}), cellB = texelAt(out, {-5.6f, 0, 3.6f});
  EXPECT_GT(std::abs(int(cellA.r) - int(cellB.r)), 20) << "neighbouring checker cells";
  EXPECT_TRUE(matchesGolden("sample_surfaces", out));
  EXPECT_EQ(deviceLog().find("refused"), std::string::npos) << deviceLog();
}

// The menu's floor and blocks under the shared sun and sky, from Camera_1's place. A top face
// takes the sun at 0.8 and the sky's ambient at 0.75 of its colour (the SH of a light straight
// down: 0.25 + 0.5 towards it), so a top's irradiance is (0.9875, 0.985, 0.98) and the surface
// shows its albedo almost as it is; a face across z takes the sun at 0.6 and the ambient at 0.25,
// a face across x the ambient alone. The floor's light and dark checker cells (texels 206, 198,
// 182 and 122, 114, 104 in sRGB, tint 0.8) come out at those values, far from white; each block
// samples one texel at its faces' centres, so its top is lighter than its front and its front than
// its side.
TEST_F(SampleSurfacesPixels, TheMenuFloorAndBlocksShowShadedSurfacesBelowWhite) {
  camera.setLookAt({0, 2.5f, 12}, {0, 2.5f, 0}, {0, 1, 0});
  camera.setPerspectiveProjection(hxSampleCameraFov, 1.0f, hxSampleCameraNear, 100.0f);
  const char* const boxes[4] = {"menu_floor", "menu_block_1", "menu_block_2", "menu_block_3"};
  for (const hxSampleLevelEntry& e : hxSampleMenuLevelEntries())
    for (int b = 0; b < 4; ++b) {
      if (std::strcmp(e.templatePath, hxSampleMenuBoxTemplates[b]) != 0) continue;
      const std::string lodPath = std::string("action/model/") + boxes[b] + "/" + boxes[b] + ".lod";
      tables.emplace_back(new hxMeshLods{});
      ASSERT_TRUE(hxRenderable::load(&engine->lodTables, lodPath.c_str(), tables.back().get())) << lodPath;
      node(tables.back().get(), 0, 0, 0)->world = e.matrix;
    }
  ASSERT_EQ(tables.size(), 4u);
  hxLight* sun = light({0, -0.8f, -0.6f}, {1.0f, 0.95f, 0.85f}, hxLightCastsShadow);
  sun->shadowDistance = 60;
  sun->shadowFadeOutDistance = 10;
  light({0, -1, 0}, {0.25f, 0.3f, 0.4f});
  frames(3);
  const Image out = offScreenScene();
  const double top[3] = {0.8 * 1.0 + 0.75 * 0.25, 0.8 * 0.95 + 0.75 * 0.3, 0.8 * 0.85 + 0.75 * 0.4};
  // Cell (column z + 12, row x + 12) is light when the sum is even: (2.5, 4.5) light, (1.5, 4.5)
  // dark, both near their cells' centres.
  const struct {
    Vector3 at;
    double texel[3];
  } cells[] = {{{2.5f, 0, 4.5f}, {206, 198, 182}}, {{1.5f, 0, 4.5f}, {122, 114, 104}}};
  for (const auto& c : cells) {
    const Rgba got = texelAt(out, c.at);
    const int channels[3] = {got.r, got.g, got.b};
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(channels[k], byteOf(linearToSrgb(srgbToLinear(c.texel[k] / 255) * 0.8 * top[k])), 3)
          << "floor at x " << c.at.x << ", channel " << k;
  }
  // Block_3, the 1 m cube at (3.5, 0.5, 0): its top, its front (+z) and its side towards the
  // camera (-x), at their centres.
  const auto sum = [](Rgba c) { return int(c.r) + int(c.g) + int(c.b); };
  const Rgba blockTop = texelAt(out, {3.5f, 1, 0}), front = texelAt(out, {3.5f, 0.5f, 0.5f});
  const Rgba side = texelAt(out, {3.0f, 0.5f, 0});
  EXPECT_GT(sum(blockTop), sum(front) + 20);
  EXPECT_GT(sum(front), sum(side) + 60);
  for (const Rgba& c : {blockTop, front, side}) EXPECT_LT(std::max({c.r, c.g, c.b}), 200) << "no face near white";
  EXPECT_EQ(deviceLog().find("refused"), std::string::npos) << deviceLog();
}

// The figure in the player's coat at three keys of its walk (30 a second), seen from its left
// (+x) side, the cells along z: frame 0 with the arms hanging, frames 7 and 23 at nearly the
// swing's two ends (35 degrees times sin(2 pi t), 0.99 of it). The near arm (arm_l: shoulder 0.5
// out on +x and 0.54 above the centre, its hand's cap of radius 0.1 centred 0.72 below) swings
// forward at frame 7; with the pelvis's rise (0.04) and the spine's 8-degree twist the cap's
// centre lies at (0.44, -0.01, -0.48) of the centre, past the body's 0.4 radius, and at frame 23
// at z +0.48. A point of the cap (0.45, -0.01, -0.53) is covered there; its mirror on the cell's
// other side shows nothing: the hanging arm (frame 0) and the far arm swung the other way
// (frame 7, 0.15 off that line of sight) do not reach it. Points are taken on a cell's outer
// side or at its middle, where no body stands in their line of sight.
TEST_F(SampleSurfacesPixels, TheCharacterSwingsItsArmsAsItWalks) {
  camera.setLookAt({5.6f, 1.1f, 0}, {0, 0.9f, 0}, {0, 1, 0});
  const std::vector<uint8_t> bytes = readFileBytes(dir.file(hxSampleCharacterClip("walk")));
  hxAnimClip* walk = hxAnimClip::parse(&engine->heapA, bytes.data(), bytes.size(), "walk.clip");
  ASSERT_NE(walk, nullptr);
  struct Cell {
    int frame;
    float z;
    float hand;   // the side (z of the cell) the near hand's cap covers, 0: none
    float empty;  // the side that shows nothing
  };
  const Cell cells[] = {{0, 1.6f, 0, 0.53f}, {7, 0, -0.53f, 0.53f}, {23, -1.6f, 0.53f, -0.53f}};
  for (const Cell& c : cells) figureAt("walk" + std::to_string(c.frame), walk, float(c.frame) / 30.0f, c.z);
  hxAnimClip::destroy(walk);
  light({0, -0.8f, -0.6f}, {1.0f, 0.95f, 0.85f});
  light({0, -1, 0}, {0.25f, 0.3f, 0.4f});
  const std::string calls = loggedFrame();
  EXPECT_EQ(countOf(calls, "drawIndexed("), 3u) << "each figure drawn singly";
  const Image out = offScreenScene();
  const float y = hxSampleCharacterCentre - 0.01f;
  for (const Cell& c : cells) {
    if (c.hand != 0) {
      EXPECT_FALSE(isBackground(texelAt(out, {0.45f, y, c.z + c.hand}))) << "frame " << c.frame;
    }
    EXPECT_TRUE(isBackground(texelAt(out, {0.45f, y, c.z + c.empty}))) << "frame " << c.frame;
    // The body's middle is covered in every cell.
    EXPECT_FALSE(isBackground(texelAt(out, {0.4f, hxSampleCharacterCentre, c.z}))) << "frame " << c.frame;
  }
  EXPECT_TRUE(matchesGolden("sample_character", out));
  EXPECT_EQ(deviceLog().find("refused"), std::string::npos) << deviceLog();
}

}  // namespace
