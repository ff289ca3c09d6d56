// An area added to the package as one record and its layout: area 2-1 beside chapter 1's four,
// made into a package of its own and read back through the engine's readers. The sample itself
// stays chapter 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "action/data/level_table.h"
#include "engine/core/engine_systems.h"
#include "engine/core/file_system.h"
#include "engine/core/fourcc.h"
#include "engine/core/hash.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/level.h"
#include "engine/framework/world_manager.h"
#include "tests/sample/sample_package.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_heap.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_ai.h"
#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_atlases.h"

namespace {

// Area 2-1's layout: the hall of 1-1 with two grunts in place of its enemy.
void gateLayout(const hxSampleArea&, const hxSampleLevelEntry& e, std::vector<hxSampleLevelEntry>* out) {
  if (std::strcmp(e.name, "Enemy") != 0) return out->push_back(e);
  hxSampleLevelEntry grunt = {"Grunt_1", hxSampleGruntTemplate, e.matrix};
  out->push_back(grunt);
  grunt.name = "Grunt_2";
  grunt.matrix.m[12] += 2;
  out->push_back(grunt);
}

// Area 2-1 as one record: level index 7 of the game's level table.
hxSampleArea gate(std::vector<std::string> enemies = {"Grunt_1", "Grunt_2"}) {
  return {2,  1, 7, "THE IRON GATE", 60, {{enemies, 30, 5}}, &hxSampleArenaHall(), gateLayout,
          "version 3: the hall of 1-1, Grunt_1 and Grunt_2 in place of its enemy"};
}

// The sample's areas and area 2-1 after them.
std::vector<hxSampleArea> withGate(const hxSampleArea& added) {
  std::vector<hxSampleArea> areas = hxSampleAreas();
  areas.push_back(added);
  return areas;
}

constexpr const char* kGateFolder = "action/level/level_2/level_2_1/level/";
constexpr const char* kPictures = "action/UI/chapter_start/";

std::string textOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The atlas of the path, or null.
const hxSampleAtlas* atlasAt(const std::vector<hxSampleAtlas>& atlases, const std::string& path) {
  for (const hxSampleAtlas& atlas : atlases)
    if (path == atlas.path) return &atlas;
  return nullptr;
}

class SampleAreaRecordTest : public LogCaptureTest {
 protected:
  // Generates the package of the records in use into the temporary folder and mounts it.
  void generate() {
    std::string error;
    const std::vector<hxSampleRow> rows = hxSampleManifestRows();
    ASSERT_TRUE(hxSampleCheckRows(rows, &error)) << error;
    std::string message;
    ASSERT_EQ(hxSampleGenerate(dir.file("package").c_str(), rows, &message), hxSampleExitOk) << message;
    files = samplePackageFiles(dir.file("package"));
    ASSERT_TRUE(fs.startup(fileRegion.data(), fileRegion.size(), nullptr, nullptr));
    for (const char* drive : {"/engine/", "/action/"}) {
      hxFileDrive* d = fs.createFileDrive((dir.file("package") + drive).c_str(), 1, DriveAccessFlagRead);
      ASSERT_NE(d, nullptr) << drive;
      fs.mount(d);
    }
    systems.fileSystem = &fs;
    systems.entityManager = &manager;
    manager.init(&systems, heap.get());
    worldManager.init(&systems, heap.get());
    systems.worldManager = &worldManager;
    mounted = true;
  }
  void TearDown() override {
    if (mounted) fs.shutdown();
  }
  const std::vector<uint8_t>& file(const std::string& path) {
    static const std::vector<uint8_t> none;
    const auto found = files.find(path);
    EXPECT_NE(found, files.end()) << path;
    return found == files.end() ? none : found->second;
  }

  TempDir dir;
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<uint8_t> fileRegion = std::vector<uint8_t>(1u << 20);
  hxFileSystem fs;
  bool mounted = false;
  TestHeap heap{16 << 20};
  hxGameEngineSystems systems{};
  hxGameEntityManager manager;
  hxGameWorldManager worldManager;
};

// One record and its layout give area 2-1 its level, its level-script template, its row of the
// level script's table, its chapter start and its name, none of them in 1-1's place; the area
// after it (2-2) takes over the sample's end.
TEST_F(SampleAreaRecordTest, AnAreaOfTheSecondChapterIsOneRecordAndItsLayout) {
  // The sample's own package and manifest, taken before the records change.
  ASSERT_FALSE(hxSampleManifest().empty());
  const std::map<std::string, std::vector<uint8_t>> sample = samplePackageFiles(sharedSamplePackage());
  {
    hxSampleAreasInUse areas(withGate(gate()));
    ASSERT_NO_FATAL_FAILURE(generate());

    // The level: where the game's level table looks for level 7, read by the engine's reader.
    const hxLevelRow* row = hxGetLevelRow(7);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::string(row->path), std::string(kGateFolder) + "level.lvl");
    const hxLevelFile* level = worldManager.levelFiles.acquire(row->path, hxHashFnv1a(row->path));
    ASSERT_NE(level, nullptr);
    std::vector<std::string> names, templates;
    for (uint32_t i = 0; i < level->entryCount; ++i) {
      names.push_back(level->entries[i].name);
      templates.push_back(level->entries[i].templatePath);
    }
    for (const char* name : {"LevelStart", "Floor", "Grunt_1", "Grunt_2", "LevelScript"})
      EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    EXPECT_EQ(std::count(names.begin(), names.end(), "Enemy"), 0);
    const size_t script = size_t(std::find(names.begin(), names.end(), "LevelScript") - names.begin());
    ASSERT_LT(script, templates.size());
    EXPECT_EQ(templates[script], std::string(kGateFolder) + "level_script.ent");
    EXPECT_EQ(level->lightMapCount, 1u);

    // Its level script's entity knows it as slot 4 + 1 = 5; area 1-1's still as 1.
    const struct {
      std::string path;
      float key;
    } keys[] = {{std::string(kGateFolder) + "level_script.ent", 5.0f},
                {"action/level/level_1/level_1_1/level/level_script.ent", 1.0f}};
    for (const auto& k : keys) {
      SCOPED_TRACE(k.path);
      const hxEntityTemplate* t = manager.getEntityFile(k.path.c_str(), hxHashFnv1a(k.path.c_str()));
      ASSERT_NE(t, nullptr);
      ASSERT_EQ(t->blockCount, 1u);
      EXPECT_EQ(t->blockTags[0], hxFourCC("area"));
      float key = 0;
      std::memcpy(&key, t->blockData[0], 4);
      EXPECT_EQ(key, k.key);
    }

    // The level script's table: a row of key 5 after the four of chapter 1, keys 1 to 4 once each.
    const std::string lua = textOf(file("action/script/sample/SampleLevel.lua"));
    EXPECT_NE(lua.find("  [5] = {levelPar = 60, segments = {\n    {enemies = {\"Grunt_1\", \"Grunt_2\"}, par = 30, "
                       "combo = 5},}},\n\n}"),
              std::string::npos)
        << lua.substr(0, 2000);
    for (const char* key : {"  [1] = ", "  [2] = ", "  [3] = ", "  [4] = ", "  [5] = "}) {
      const size_t first = lua.find(key);
      EXPECT_NE(first, std::string::npos) << key;
      EXPECT_EQ(lua.find(key, first + 1), std::string::npos) << key;
    }

    // Its chapter start: a picture (a plan, no longer the shut gate of the sample's end, which
    // moves on to 2-2) and its caption family, whose description and the areas page carry its name.
    const std::vector<hxSampleAtlas> atlases = hxSampleAtlases();
    const hxSampleAtlas* captions =
        atlasAt(atlases, std::string(kPictures) + "chapter_start_2_1_%s/chapter_start_2_1_%s.tex");
    ASSERT_NE(captions, nullptr);
    std::vector<std::string> words;
    for (const hxSampleAtlasRow& r : captions->rows()) words.push_back(r.text);
    EXPECT_EQ(words, (std::vector<std::string>{"2-1", "THE IRON GATE"}));
    int listed = 0;
    for (const hxSampleAtlas& atlas : atlases)
      for (const hxSampleAtlasRow& r : atlas.rows()) listed += r.area == 4 && r.text == "THE IRON GATE";
    EXPECT_GE(listed, 2) << "the chapter start and the areas page";
    EXPECT_EQ(hxSampleAreaNameFault(atlases), "");
    for (const char* suffix : {"", "_en", "_ch", "_ca"}) {
      const std::string screen = std::string("chapter_start_2_1") + suffix;
      EXPECT_FALSE(file(kPictures + screen + "/" + screen + ".tex_win_d3d").empty()) << screen;
    }
    const hxSampleAtlas* end =
        atlasAt(atlases, std::string(kPictures) + "chapter_start_2_2_%s/chapter_start_2_2_%s.tex");
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->rows()[1].text, "END OF THE SAMPLE");
    const std::string picture = "chapter_start_2_1/chapter_start_2_1.tex_win_d3d";
    const std::string next = "chapter_start_2_2/chapter_start_2_2.tex_win_d3d";
    ASSERT_TRUE(sample.count(kPictures + picture));
    EXPECT_EQ(file(kPictures + next), sample.at(kPictures + picture)) << "the shut gate, one area on";
    EXPECT_NE(file(kPictures + picture), sample.at(kPictures + picture)) << "the plan of area 2-1";
    EXPECT_EQ(sample.count(kPictures + next), 0u);
    EXPECT_EQ(log.count(), 0u);
  }
  // The sample stays chapter 1.
  EXPECT_EQ(hxSampleAreas().size(), 4u);
  EXPECT_EQ(hxSampleAreaAt(2, 1), nullptr);
  EXPECT_STREQ(hxSampleAreaName(4), "THE MARROW GATE");
}

// The generator's checks hold an added area as any other: a record waiting for an enemy its
// layout lacks is refused, naming its level.
TEST(SampleAreaRecord, TheChecksRefuseAnAddedAreaWithoutItsEnemies) {
  hxSampleAreasInUse areas(withGate(gate({"Grunt_1", "Grunt_3"})));
  std::string error;
  EXPECT_FALSE(hxSampleCheckRows(hxSampleManifestRows(), &error));
  EXPECT_NE(error.find(std::string(kGateFolder) + "level.lvl"), std::string::npos) << error;
  EXPECT_NE(error.find("Grunt_3"), std::string::npos) << error;
}

}  // namespace
