// The main-menu level of the generated package read back through the file system with the
// engine's own readers: the level cache, the template cache, and the renderer's LOD tables,
// renderables, models and shader sets. Each file is accepted, unlogged, and holds what the
// manifest's description says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine_systems.h"
#include "engine/core/file_system.h"
#include "engine/core/fourcc.h"
#include "engine/core/hash.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/level.h"
#include "engine/framework/world_manager.h"
#include "engine/render/renderable.h"
#include "engine/render/model.h"
#include "engine/render/shader_set.h"
#include "engine/render/vertex_format.h"
#include "tests/render/engine_fixture.h"
#include "tests/sample/sample_package_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_heap.h"
#include "tests/sample/sample_run.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_level.h"
#include "tools/sample/sample_names.h"

std::string sharedSamplePackage() {
  const std::string suite = suiteSamplePackage();
  if (!suite.empty()) return suite;
  struct Generated {
    TempDir dir;
    std::string message;
    int code = hxSampleGenerate(dir.file("package").c_str(), hxSampleManifest(), &message);
  };
  static const Generated generated;
  if (generated.code != hxSampleExitOk) {
    ADD_FAILURE() << "the shared package was not generated: " << generated.message;
    return "";
  }
  return generated.dir.file("package");
}

void mountSharedSample(hxFileSystem* fs) {
  const std::string package = sharedSamplePackage();
  ASSERT_FALSE(package.empty());
  for (const char* drive : {"/engine/", "/action/"}) {
    hxFileDrive* d = fs->createFileDrive((package + drive).c_str(), 1, DriveAccessFlagRead);
    ASSERT_NE(d, nullptr) << drive;
    fs->mount(d);
  }
}

namespace {

float f32OfBits(uint64_t value) {
  const uint32_t bits = uint32_t(value);
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

using SampleLevelTest = SamplePackageTest;

TEST_F(SampleLevelTest, TheLevelPlacesEveryEntryOfTheManifest) {
  const uint32_t hash = hxHashFnv1a(hxSampleMenuLevelPath);
  const hxLevelFile* level = worldManager.levelFiles.acquire(hxSampleMenuLevelPath, hash);
  ASSERT_NE(level, nullptr);
  const auto& entries = hxSampleMenuLevelEntries();
  ASSERT_EQ(level->entryCount, entries.size());
  EXPECT_EQ(level->version, 3u);
  EXPECT_EQ(level->groupCount + level->sequenceCount + level->lightMapCount + level->cells.cellCount, 0u);
  for (uint32_t i = 0; i < level->entryCount; ++i) {
    SCOPED_TRACE(entries[i].name);
    EXPECT_STREQ(level->entries[i].name, entries[i].name);
    EXPECT_STREQ(level->entries[i].templatePath, entries[i].templatePath);
    EXPECT_EQ(std::memcmp(level->entryMatrices[i].m, entries[i].matrix.m, sizeof(Matrix4x4)), 0);
    EXPECT_EQ(level->entryFlags[i], 1u) << "the world adds every entity";
    EXPECT_EQ(level->entries[i].attributeOverrideCount, 0u);
    EXPECT_EQ(level->entries[i].componentOverrideCount, i == 0 ? 1u : 0u) << "the camera's tone map alone";
  }
  EXPECT_STREQ(level->entries[0].name, "Camera_1");
  // The camera's tone map: bloom threshold 1.0 and scale 0.5, the other eight values the
  // camera's defaults (A 1.33, B 0.571, C 0.061, D 1.92, E 0.019, F 0.396, W 11.2, exposure 1).
  const hxComponentOverride& o = level->entries[0].componentOverrides[0];
  EXPECT_EQ(o.tag, hxFourCC("_cam"));
  EXPECT_EQ(o.type, uint32_t(TypeCamera));
  EXPECT_EQ(o.kind, uint32_t(OverrideCameraToneMap));
  const float toneMap[10] = {1.33f, 0.571f, 0.061f, 1.92f, 0.019f, 0.396f, 11.2f, 1.0f, 0.5f, 1.0f};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(o.value.floats[k], toneMap[k]) << k;
  worldManager.levelFiles.release(hash);
  EXPECT_EQ(log.count(), 0u);
}

TEST_F(SampleLevelTest, EachTemplateHoldsItsComponents) {
  struct Component {
    uint32_t type;
    const char* tag;
  };
  struct Case {
    const char* path;
    std::vector<Component> components;
    uint32_t properties;
    const char* lods = nullptr;  // a mesh's LOD description
  };
  const Case cases[] = {
      {hxSampleCameraTemplate, {{TypeCamera, "_cam"}}, 3},
      {hxSampleMenuBoxTemplates[0], {{TypeMesh, "mesh"}}, 1, "action/model/menu_floor/menu_floor.lod"},
      {hxSampleMenuBoxTemplates[1], {{TypeMesh, "mesh"}}, 1, "action/model/menu_block_1/menu_block_1.lod"},
      {hxSampleMenuBoxTemplates[2], {{TypeMesh, "mesh"}}, 1, "action/model/menu_block_2/menu_block_2.lod"},
      {hxSampleMenuBoxTemplates[3], {{TypeMesh, "mesh"}}, 1, "action/model/menu_block_3/menu_block_3.lod"},
      {hxSampleSunTemplate, {{TypeLight, "lght"}}, 11},
      {hxSampleSkyTemplate, {{TypeLight, "lght"}}, 11},
      {hxSampleGlassTemplate, {{TypeMesh, "mesh"}}, 1, hxSampleGlassLods},
      // The layers (path, joint LOD 0), then the figure (LODs, update mode 1, no reset).
      {hxSampleFigureTemplate, {{TypeAnimLayers, "anim"}, {TypeSkeletalMesh, "mesh"}}, 5, hxSampleEnemyFigureLods},
  };
  std::set<std::string> named;
  for (const hxSampleLevelEntry& e : hxSampleMenuLevelEntries()) named.insert(e.templatePath);
  EXPECT_EQ(named.size(), std::size(cases)) << "every template the level names, and no other";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_TRUE(named.count(c.path));
    const uint32_t hash = hxHashFnv1a(c.path);
    const hxEntityTemplate* t = manager.getEntityFile(c.path, hash);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->componentCount, c.components.size());
    for (uint32_t k = 0; k < t->componentCount; ++k) {
      EXPECT_EQ(t->componentTypes[k], c.components[k].type);
      EXPECT_EQ(t->componentTags[k], hxFourCC(c.components[k].tag));
    }
    ASSERT_EQ(t->propertyCount, c.properties);
    EXPECT_EQ(t->blockCount + t->childCount, 0u);
    const uint64_t* v = t->propertyValues;
    const uint32_t type = c.components[0].type;
    if (type == TypeCamera) {
      EXPECT_EQ(f32OfBits(v[0]), hxSampleCameraFov);
      EXPECT_EQ(f32OfBits(v[1]), hxSampleCameraNear);
      EXPECT_EQ(f32OfBits(v[2]), hxSampleCameraFar);
    } else if (type == TypeMesh) {
      ASSERT_EQ(t->propertyKinds[0], PropertyString);
      EXPECT_STREQ(reinterpret_cast<const char*>(v[0]), c.lods);
    } else if (type == TypeAnimLayers) {
      ASSERT_EQ(t->propertyKinds[0], PropertyString);
      EXPECT_STREQ(reinterpret_cast<const char*>(v[0]), hxSampleCharacterLayers);
      EXPECT_EQ(v[1], 0u);
      ASSERT_EQ(t->propertyKinds[2], PropertyString);
      EXPECT_STREQ(reinterpret_cast<const char*>(v[2]), c.lods);
      EXPECT_EQ(v[3], 1u);
      EXPECT_EQ(v[4], 0u);
    } else {
      EXPECT_EQ(uint32_t(v[0]), 0u) << "a directional light";
      // The sun alone casts shadows: it is the main light, the sky goes into the ambient.
      EXPECT_EQ(uint32_t(v[4]), std::strcmp(c.path, hxSampleSunTemplate) == 0 ? 1u : 0u);
      for (int k = 1; k <= 3; ++k) EXPECT_GT(f32OfBits(v[k]), 0.0f);
    }
    manager.releaseEntityFile(hash);
  }
  EXPECT_EQ(manager.templates.map.count, 0u);
  EXPECT_EQ(log.count(), 0u);
}

// The names the level block writes into fixed-size fields are the ones its manifest check
// measures: every entity name against the name block, every path against the string limit.
TEST(SampleLevelRows, DeclareEveryFixedSizeName) {
  std::set<std::pair<std::string, size_t>> declared;
  for (const hxSampleRow& row : hxSampleLevelRows())
    for (const hxSampleFieldName& f : row.fixedNames) declared.insert({f.name, f.limit});
  for (const hxSampleLevelEntry& e : hxSampleMenuLevelEntries()) {
    EXPECT_TRUE(declared.count({e.name, hxSampleEntityNameMax})) << e.name;
    EXPECT_TRUE(declared.count({e.templatePath, hxSampleContentStringMax})) << e.templatePath;
  }
  for (const char* box : {"menu_floor", "menu_block_1", "menu_block_2", "menu_block_3"})
    EXPECT_TRUE(declared.count({std::string("action/model/") + box + "/" + box + ".lod", hxSampleContentStringMax}))
        << box;
  EXPECT_TRUE(declared.count({hxSampleFloorTexture, hxSampleContentStringMax}));
  EXPECT_TRUE(declared.count({hxSampleWallTexture, hxSampleContentStringMax}));
  EXPECT_TRUE(declared.count({hxSampleTexturedShaderBase, 202}));
  EXPECT_TRUE(declared.count({hxSampleShaderBase, 202}));
  EXPECT_TRUE(declared.count({hxSampleGlassLods, hxSampleContentStringMax}));
  EXPECT_TRUE(declared.count({hxSampleTranslucentBase, 202}));
  EXPECT_TRUE(declared.count({hxSampleGlassTexture, hxSampleContentStringMax}));
  EXPECT_TRUE(declared.count({hxSampleCharacterLayers, hxSampleContentStringMax}));
  EXPECT_TRUE(declared.count({hxSampleEnemyFigureLods, hxSampleContentStringMax}));
}

// The floor's and the blocks' mesh LOD descriptions through the renderer: each a static box of
// its own size with per-face uvs, drawn with an opaque shadow-casting set of the textured base
// name holding its surface texture and the block of materialColor and uvScaleOffset (tints below
// 1, so a sunlit top does not reach white). The tilings follow the sizes: the floor's 8-cell checker three times over 24 m (1 m cells), the
// blocks' slate once a metre along the faces across z (u along x, v up).
class SampleBlockContentTest : public EngineTest {};

TEST_F(SampleBlockContentTest, TheFloorAndBlocksLoadAsTexturedBoxesOfTheirSizes) {
  mountSharedSample(&files);
  ASSERT_TRUE(start());
  struct Case {
    const char* box;
    float size[3];
    const char* texture;
    float block[8];  // materialColor, uvScaleOffset
  };
  const Case cases[] = {
      {"menu_floor", {24, 0.2f, 24}, hxSampleFloorTexture, {0.8f, 0.8f, 0.8f, 1, 3, 3, 0, 0}},
      {"menu_block_1", {2, 2, 2}, hxSampleWallTexture, {0.9f, 0.9f, 0.9f, 1, 2, 2, 0, 0}},
      {"menu_block_2", {1.5f, 3, 1.5f}, hxSampleWallTexture, {0.9f, 0.9f, 0.9f, 1, 1.5f, 3, 0, 0}},
      {"menu_block_3", {1, 1, 1}, hxSampleWallTexture, {0.9f, 0.9f, 0.9f, 1, 1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    const std::string folder = std::string("action/model/") + c.box + "/" + c.box;
    hxMeshLods table{};
    ASSERT_TRUE(hxRenderable::load(&engine->lodTables, (folder + ".lod").c_str(), &table));
    EXPECT_EQ(table.flags & 2u, 0u) << "static";
    ASSERT_NE(table.lods[0], nullptr);
    for (uint32_t slot = 1; slot < hxMeshLodSlots; ++slot) EXPECT_EQ(table.lods[slot], nullptr);
    const hxRenderableLod* lod = table.lods[0];
    EXPECT_EQ(lod->key, hxHashFnv1a((folder + ".rnd").c_str()));
    ASSERT_EQ(lod->model.meshCount, 1u);
    EXPECT_EQ(lod->model.skeletonCount, 0u);
    const hxMesh* mesh = lod->model.meshes[0];
    EXPECT_EQ(mesh->partCount, 1u);
    EXPECT_EQ(mesh->indexBytes, 36u * 2);
    EXPECT_EQ(mesh->streamBytes[0], 24u * mesh->strides[0]);
    uint32_t slot = 0, offset = 0;
    ASSERT_NE(mesh->inputLayout, nullptr);
    EXPECT_TRUE(mesh->inputLayout->format.findElement(hxVertexAttributeUv, &slot, &offset)) << "HX_UV0";
    // Its sphere: half the box's diagonal.
    const float* d = c.size;
    EXPECT_NEAR(mesh->sphere.radius, 0.5f * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1e-4f);
    ASSERT_NE(lod->shaderSets, nullptr);
    ASSERT_EQ(lod->shaderSets->count, 1u);
    const hxShaderSet* set = lod->shaderSets->entries()[0].set;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->key, hxHashFnv1a((folder + ".shs").c_str()));
    EXPECT_TRUE(set->flags & hxShaderSetCastsShadow);
    EXPECT_FALSE(set->flags & hxShaderSetDepthSorted);
    ASSERT_EQ(set->textureCount, 1u);
    ASSERT_NE(set->textures[0], nullptr);
    EXPECT_EQ(set->textures[0]->key, hxHashFnv1a((std::string(c.texture) + "_win_d3d").c_str()));
    EXPECT_NE(set->textures[0]->view, nullptr);
    ASSERT_EQ(set->blockSize, 32u);
    EXPECT_EQ(std::memcmp(set->defaults, c.block, sizeof(c.block)), 0);
    EXPECT_NE(engine->shaderSets.findVariants(set->key), nullptr) << "the textured base name's programs";
    hxReleaseMeshLods(&engine->renderables, &table);
  }
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// The glass pane through the renderer: a thin box with per-face uvs, drawn with a depth-sorted
// set of the translucent base name that casts no shadow, holds its texture and the block of
// materialColor (1, 1, 1, 0.35) and uvScaleOffset (1, 1, 0, 0).
TEST_F(SampleBlockContentTest, TheGlassLoadsAsADepthSortedTexturedPane) {
  mountSharedSample(&files);
  ASSERT_TRUE(start());
  hxMeshLods table{};
  ASSERT_TRUE(hxRenderable::load(&engine->lodTables, hxSampleGlassLods, &table));
  ASSERT_NE(table.lods[0], nullptr);
  const hxRenderableLod* lod = table.lods[0];
  EXPECT_EQ(lod->key, hxHashFnv1a(hxSampleGlassRenderable));
  ASSERT_EQ(lod->model.meshCount, 1u);
  const hxMesh* mesh = lod->model.meshes[0];
  uint32_t slot = 0, offset = 0;
  EXPECT_TRUE(mesh->inputLayout->format.findElement(hxVertexAttributeUv, &slot, &offset)) << "HX_UV0";
  EXPECT_EQ(mesh->indexBytes, 36u * 2);
  // Thin along z: its sphere is half the pane's diagonal.
  EXPECT_NEAR(mesh->sphere.radius, 0.5f * std::sqrt(2.4f * 2.4f + 2.6f * 2.6f + 0.05f * 0.05f), 1e-4f);
  ASSERT_EQ(lod->shaderSets->count, 1u);
  const hxShaderSet* set = lod->shaderSets->entries()[0].set;
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->key, hxHashFnv1a(hxSampleGlassMaterial));
  EXPECT_TRUE(set->flags & hxShaderSetDepthSorted);
  EXPECT_FALSE(set->flags & hxShaderSetCastsShadow);
  ASSERT_EQ(set->textureCount, 1u);
  ASSERT_NE(set->textures[0], nullptr);
  EXPECT_NE(set->textures[0]->view, nullptr);
  ASSERT_EQ(set->blockSize, 32u);
  EXPECT_NE(set->constantBuffer, nullptr);
  const float block[8] = {1, 1, 1, 0.35f, 1, 1, 0, 0};
  EXPECT_EQ(std::memcmp(set->defaults, block, sizeof(block)), 0);
  const hxShaderSetVariants* variants = engine->shaderSets.findVariants(set->key);
  EXPECT_NE(variants, nullptr) << "the translucent base name's programs are loaded";
  hxReleaseMeshLods(&engine->renderables, &table);
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// The upgrade shop's preview level, read back as the shop reads it: the level, the figure "chr01"
// whose script tagged scpt answers every demonstration call, "minion_01" whose script answers
// appear, the two locators (each with a transform) and the eight items, each with its effect tagged fx; the minion and
// the items wait outside the world until the shop adds them.
TEST_F(SampleLevelTest, TheShopsPreviewLevelHoldsWhatTheShopCalls) {
  const char* const path = "action/level/menu/menu_lv/menu_lv.lvl";
  const uint32_t hash = hxHashFnv1a(path);
  const hxLevelFile* level = worldManager.levelFiles.acquire(path, hash);
  ASSERT_NE(level, nullptr) << "the shop's preview level is not in the package";
  const auto entryOf = [&](const char* name) -> int {
    for (uint32_t i = 0; i < level->entryCount; ++i)
      if (std::strcmp(level->entries[i].name, name) == 0) return int(i);
    return -1;
  };
  // The script of a template's component tagged scpt, as its source reads.
  const auto scriptOf = [&](const char* templatePath) {
    const uint32_t h = hxHashFnv1a(templatePath);
    const hxEntityTemplate* t = manager.getEntityFile(templatePath, h);
    std::string source;
    for (uint32_t k = 0, p = 0; t && k < t->componentCount; p += t->propertyCounts[k], ++k)
      if (t->componentTags[k] == hxFourCC("scpt") && t->componentTypes[k] == TypeScript &&
          t->propertyKinds[p] == PropertyString) {
        const std::vector<uint8_t> bytes =
            readFileBytes(sharedSamplePackage() + "/" + reinterpret_cast<const char*>(t->propertyValues[p]));
        source.assign(bytes.begin(), bytes.end());
      }
    if (t) manager.releaseEntityFile(h);
    return source;
  };
  struct Case {
    const char* name;
    uint32_t flags;
    std::vector<const char*> methods;  // the script's class and what it must answer
  };
  const Case cases[] = {
      {"Camera_1", 1, {}},
      {"chr01", 1,
       {"SamplePreview", "attack", "jump", "dodge", "moveRun", "activateSuperMode", "deactivateSuperMode",
        "changeWeapon_internal", "changeMesh"}},
      {"minion_01", 0, {"SampleMinion", "appear"}},
      {"item_appear_locator", 1, {}},
      {"item_target_locator", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int i = entryOf(c.name);
    ASSERT_GE(i, 0);
    EXPECT_EQ(level->entryFlags[i], c.flags);
    if (std::strstr(c.name, "locator")) {
      // The shop reads a locator's world transform: its template carries one.
      const uint32_t h = hxHashFnv1a(level->entries[i].templatePath);
      const hxEntityTemplate* t = manager.getEntityFile(level->entries[i].templatePath, h);
      ASSERT_NE(t, nullptr);
      bool transform = false;
      for (uint32_t k = 0; k < t->blockCount; ++k) transform |= t->blockTags[k] == hxTagTransform;
      EXPECT_TRUE(transform) << "a transform block";
      manager.releaseEntityFile(h);
    }
    if (c.methods.empty()) continue;
    const std::string source = scriptOf(level->entries[i].templatePath);
    for (size_t m = 1; m < c.methods.size(); ++m)
      EXPECT_NE(source.find(std::string("function ") + c.methods[0] + ":" + c.methods[m] + "("), std::string::npos)
          << c.methods[m];
  }
  for (const char* item : {"item_soul_hero_S", "item_soul_hero_M", "item_soul_hero_L", "item_soul_witch_S",
                           "item_soul_witch_M", "item_soul_witch_L", "crystal_hero", "crystal_witch"}) {
    SCOPED_TRACE(item);
    const int i = entryOf(item);
    ASSERT_GE(i, 0);
    EXPECT_EQ(level->entryFlags[i], 0u);
    const uint32_t h = hxHashFnv1a(level->entries[i].templatePath);
    const hxEntityTemplate* t = manager.getEntityFile(level->entries[i].templatePath, h);
    ASSERT_NE(t, nullptr);
    bool effect = false;
    for (uint32_t k = 0; k < t->componentCount; ++k)
      effect |= t->componentTags[k] == hxFourCC("fx") && t->componentTypes[k] == TypeParticleEffect;
    EXPECT_TRUE(effect) << "an effect tagged fx for the shop to restart";
    manager.releaseEntityFile(h);
  }
  worldManager.levelFiles.release(hash);
  EXPECT_EQ(log.count(), 0u);
}

}  // namespace
