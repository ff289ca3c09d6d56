// An area added to the package as one record and its layout: the area the game's level table
// plays after the sample's last record (tests/sample/free_area.h), beside the sample's own, made
// into a package of its own and read back through the engine's readers. The sample itself stays
// as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
#include "tests/sample/free_area.h"
#include "tests/sample/sample_package.h"
#include "tests/sample/script_world.h"
#include "tests/support/log_capture.h"
#include "tests/support/script_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_heap.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_ai.h"
#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_atlases.h"
#include "tools/sample/sample_character.h"
#include "tools/sample/sample_checks.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_listing.h"

namespace {

// The added area's layout: the hall of 1-1 with two grunts in place of its enemy.
void gateLayout(const hxSampleArea&, const hxSampleLevelEntry& e, std::vector<hxSampleLevelEntry>* out) {
  if (std::strcmp(e.name, "Enemy") != 0) return out->push_back(e);
  hxSampleLevelEntry grunt = {"Grunt_1", hxSampleGruntTemplate, e.matrix};
  out->push_back(grunt);
  grunt.name = "Grunt_2";
  grunt.matrix.m[12] += 2;
  out->push_back(grunt);
}

// The added area as one record, at the free area with the name the package gives its slot.
hxSampleArea gate(const FreeArea& free, std::vector<std::string> enemies = {"Grunt_1", "Grunt_2"}) {
  return recordAt(free, {0, 0, "", 60, {{enemies, 30, 5}}, &hxSampleArenaHall(), gateLayout,
                         "version 3: the hall of 1-1, Grunt_1 and Grunt_2 in place of its enemy"});
}

// A layout keeping the hall's enemy for the area's second segment, with a grunt 4 m beside it for
// the first.
void enemyAfterGruntLayout(const hxSampleArea&, const hxSampleLevelEntry& e, std::vector<hxSampleLevelEntry>* out) {
  out->push_back(e);
  if (std::strcmp(e.name, "Enemy") != 0) return;
  hxSampleLevelEntry grunt = {"Grunt_1", hxSampleGruntTemplate, e.matrix};
  grunt.matrix.m[12] += 4;
  out->push_back(grunt);
}
hxSampleArea enemyInSecondSegment(const FreeArea& free) {
  return recordAt(free, {0, 0, "", 60, {{{"Grunt_1"}, 30, 5}, {{"Enemy"}, 30, 5}}, &hxSampleArenaHall(),
                         enemyAfterGruntLayout, "version 3: the hall of 1-1, Grunt_1 beside its enemy"});
}

// A layout with the shop's minion, whose script its level cannot hold, as the area's foe.
void minionLayout(const hxSampleArea&, const hxSampleLevelEntry& e, std::vector<hxSampleLevelEntry>* out) {
  if (std::strcmp(e.name, "Enemy") != 0) return out->push_back(e);
  out->push_back({"Minion", hxSampleCharacter("minion").templatePath, e.matrix});
}
hxSampleArea minionAsFoe(const FreeArea& free) {
  return recordAt(free, {0, 0, "", 60, {{{"Minion"}, 30, 5}}, &hxSampleArenaHall(), minionLayout,
                         "version 3: the hall of 1-1, the shop's minion in place of its enemy"});
}

// The sample's areas and the added one after them.
std::vector<hxSampleArea> withGate(const hxSampleArea& added) {
  std::vector<hxSampleArea> areas = hxSampleAreas();
  areas.push_back(added);
  return areas;
}

// The folder of area chapter-number's files.
std::string areaFolder(int chapter, int number) {
  const std::string c = std::to_string(chapter);
  return "action/level/level_" + c + "/level_" + c + "_" + std::to_string(number) + "/level/";
}
std::string label(int chapter, int number) { return std::to_string(chapter) + "-" + std::to_string(number); }
std::string screen(int chapter, int number) {
  return "chapter_start_" + std::to_string(chapter) + "_" + std::to_string(number);
}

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
  // Generates the package of the records in use into the temporary folder and mounts it. The
  // generation checks the rows before it writes a file and fails with the check's refusal.
  void generate() {
    const std::vector<hxSampleRow> rows = hxSampleManifestRows();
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

// One record and its layout give the added area its level, its level-script template, its row of
// the level script's table, its chapter start and its name, none of them in 1-1's place; the
// combat area after it takes over the sample's end.
TEST_F(SampleAreaRecordTest, AnAreaAfterTheSampleIsOneRecordAndItsLayout) {
  const FreeArea free = freeArea();
  ASSERT_GE(free.levelIndex, 0) << "the sample holds every combat area of the level table";
  const std::string folder = areaFolder(free.chapter, free.number);
  const std::string name = hxSampleAreaName(free.slot);
  const size_t records = hxSampleAreas().size();
  // The sample's own package and manifest, taken before the records change.
  ASSERT_FALSE(hxSampleManifest().empty());
  const std::map<std::string, std::vector<uint8_t>> sample = samplePackageFiles(sharedSamplePackage());
  {
    hxSampleAreasInUse areas(withGate(gate(free)));
    ASSERT_NO_FATAL_FAILURE(generate());

    // The level: where the game's level table looks for the area's level, read by the engine's reader.
    const hxLevelRow* row = hxGetLevelRow(free.levelIndex);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::string(row->path), folder + "level.lvl");
    const hxLevelFile* level = worldManager.levelFiles.acquire(row->path, hxHashFnv1a(row->path));
    ASSERT_NE(level, nullptr);
    std::vector<std::string> names, templates;
    for (uint32_t i = 0; i < level->entryCount; ++i) {
      names.push_back(level->entries[i].name);
      templates.push_back(level->entries[i].templatePath);
    }
    for (const char* entity : {"LevelStart", "Floor", "Grunt_1", "Grunt_2", "LevelScript"})
      EXPECT_EQ(std::count(names.begin(), names.end(), entity), 1) << entity;
    EXPECT_EQ(std::count(names.begin(), names.end(), "Enemy"), 0);
    const size_t script = size_t(std::find(names.begin(), names.end(), "LevelScript") - names.begin());
    ASSERT_LT(script, templates.size());
    EXPECT_EQ(templates[script], folder + "level_script.ent");
    EXPECT_EQ(level->lightMapCount, 1u);

    // Its level script's entity knows it by its slot + 1; area 1-1's still as 1. Its transform
    // follows.
    const struct {
      std::string path;
      float key;
    } keys[] = {{folder + "level_script.ent", float(free.slot + 1)},
                {"action/level/level_1/level_1_1/level/level_script.ent", 1.0f}};
    for (const auto& k : keys) {
      SCOPED_TRACE(k.path);
      const hxEntityTemplate* t = manager.getEntityFile(k.path.c_str(), hxHashFnv1a(k.path.c_str()));
      ASSERT_NE(t, nullptr);
      ASSERT_EQ(t->blockCount, 2u);
      EXPECT_EQ(t->blockTags[0], hxFourCC("area"));
      EXPECT_EQ(t->blockTags[1], uint32_t(hxTagTransform));
      float key = 0;
      std::memcpy(&key, t->blockData[0], 4);
      EXPECT_EQ(key, k.key);
    }

    // The level script's table: the added area's row last, with the templates of its grunts,
    // every record's key once.
    const std::string lua = textOf(file("action/script/sample/SampleLevel.lua"));
    const std::string added = "  [" + std::to_string(free.slot + 1) + "] = ";
    const size_t at = lua.find(added + "{levelPar = 60, templates = {");
    ASSERT_NE(at, std::string::npos) << lua.substr(0, 2000);
    const size_t segments = lua.find("}, segments = {\n    {enemies = {\"Grunt_1\", \"Grunt_2\"}, par = 30, "
                                     "combo = 5},}},\n\n}", at);
    ASSERT_NE(segments, std::string::npos) << lua.substr(at, 2000);
    const std::string rowTemplates = lua.substr(at, segments - at);
    for (const char* grunt : {"Grunt_1", "Grunt_2"})
      EXPECT_NE(rowTemplates.find("[\"" + std::string(grunt) + "\"] = \"" + hxSampleGruntTemplate + "\""),
                std::string::npos)
          << rowTemplates;
    for (const hxSampleArea& a : hxSampleAreas()) {
      const std::string key = "  [" + std::to_string(hxSampleAreaSlot(a) + 1) + "] = ";
      const size_t first = lua.find(key);
      EXPECT_NE(first, std::string::npos) << key;
      EXPECT_EQ(lua.find(key, first + 1), std::string::npos) << key;
    }

    // Its chapter start: a picture (a plan, no longer the shut gate of the sample's end, which
    // moves on to the next combat area) and its caption family, whose description and the areas
    // page carry its name.
    const std::vector<hxSampleAtlas> atlases = hxSampleAtlases();
    const std::string own = screen(free.chapter, free.number);
    const hxSampleAtlas* captions = atlasAt(atlases, kPictures + own + "_%s/" + own + "_%s.tex");
    ASSERT_NE(captions, nullptr);
    std::vector<std::string> words;
    for (const hxSampleAtlasRow& r : captions->rows()) words.push_back(r.text);
    EXPECT_EQ(words, (std::vector<std::string>{label(free.chapter, free.number), name}));
    int listed = 0;
    for (const hxSampleAtlas& atlas : atlases)
      for (const hxSampleAtlasRow& r : atlas.rows()) listed += r.area == free.slot && r.text == name;
    EXPECT_GE(listed, 2) << "the chapter start and the areas page";
    EXPECT_EQ(hxSampleAreaNameFault(atlases), "");
    for (const char* suffix : {"", "_en", "_ch", "_ca"}) {
      const std::string s = own + suffix;
      EXPECT_FALSE(file(kPictures + s + "/" + s + ".tex_win_d3d").empty()) << s;
    }
    const std::string picture = own + "/" + own + ".tex_win_d3d";
    ASSERT_TRUE(sample.count(kPictures + picture));
    EXPECT_NE(file(kPictures + picture), sample.at(kPictures + picture)) << "the plan of the added area";
    for (int32_t index = free.levelIndex + 1; index < hxLevelCount; ++index) {
      const hxLevelRow* after = hxGetLevelRow(index);
      if (after->kind != hxGameStateKind::Combat) continue;
      const std::string end = screen(after->chapter, after->area);
      const hxSampleAtlas* endCaptions = atlasAt(atlases, kPictures + end + "_%s/" + end + "_%s.tex");
      ASSERT_NE(endCaptions, nullptr) << end;
      EXPECT_EQ(endCaptions->rows()[1].text, "END OF THE SAMPLE");
      const std::string next = end + "/" + end + ".tex_win_d3d";
      EXPECT_EQ(file(kPictures + next), sample.at(kPictures + picture)) << "the shut gate, one area on";
      EXPECT_EQ(sample.count(kPictures + next), 0u);
      break;
    }
    EXPECT_EQ(log.count(), 0u);
  }
  // The sample's records are back as they were.
  EXPECT_EQ(hxSampleAreas().size(), records);
  EXPECT_EQ(hxSampleAreaAt(free.chapter, free.number), nullptr);
  EXPECT_EQ(hxSampleAreaName(free.slot), name);
}

// The generator's checks hold an added area's layout as any other: a record waiting for an enemy
// its layout lacks is refused, naming its level; so is one whose foe's script has no hold (the
// shop's minion), naming the foe, its template and its script; 1-1's enemy in a second segment
// answers the hold as a grunt does.
TEST(SampleAreaRecord, TheChecksHoldAnAddedAreasLayoutAsAnyOther) {
  const FreeArea free = freeArea();
  ASSERT_GE(free.levelIndex, 0);
  const std::string level = areaFolder(free.chapter, free.number) + "level.lvl";
  const hxSampleCharacterKind& minion = hxSampleCharacter("minion");
  struct Case {
    const char* what;
    hxSampleArea area;
    std::vector<std::string> named;  // in the refusal; none: accepted
  };
  const Case cases[] = {
      {"an enemy the layout lacks", gate(free, {"Grunt_1", "Grunt_3"}), {level, "Grunt_3"}},
      {"a foe whose script has no hold",
       minionAsFoe(free),
       {level, "the foe Minion", minion.templatePath, minion.script, "no method hold and areaBegins"}},
      {"an enemy in a second segment", enemyInSecondSegment(free), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hxSampleAreasInUse areas(withGate(c.area));
    std::string error;
    EXPECT_EQ(hxSampleCheckRows(hxSampleManifestRows(), &error), c.named.empty()) << error;
    for (const std::string& word : c.named) EXPECT_NE(error.find(word), std::string::npos) << word << ": " << error;
  }
}

// The enemy of a second segment, in the stand-in world with the level script of its record and
// the player's script: through the first segment (2 s, a strike of the player's from a metre away
// at 1 s, and the player standing there a second more) it stands where the level put it, takes no
// hit and strikes no one; the first segment's grunt gone, the second begins a second later and
// lets it go, and the same strike lands. The chunk answers the enemy's place and health and the
// player's health after the first segment, the enemy's health after the strike in the second,
// and the combat state's calls.
constexpr const char* kHeldEnemy = R"(
local level, player, enemy = SampleLevel:new(), SamplePlayer:new(), SampleEnemy:new()
addEntity(1, "player", 0, -6, player)
addEntity(2, "Enemy", 0, 2, enemy)
addEntity(4, "Grunt_1", 4, 2, {HP = 30, init = function() end})
addEntity(3, "LevelScript", 0, 0, level)
entities[3].attributes = {area = AREA}
local step = framesOf({level, enemy, player})
local function strike()
  strikeFrom(player, entities[2].x, entities[2].z, step)
  return enemy.HP
end
step(60)
local first = entities[2].x .. " " .. entities[2].z .. " " .. strike()
step(60)
first = first .. " " .. player.HP
GameWorld.removeEntityAndDestroy(WORLD, 4)
step(90)
return first .. "; " .. strike() .. "; " .. table.concat(calls, ", ")
)";

TEST(SampleAreaRecord, AnEnemyInASecondSegmentIsHeldUntilItsSegmentBegins) {
  LogCapture log;
  const FreeArea free = freeArea();
  ASSERT_GE(free.levelIndex, 0);
  hxSampleAreasInUse areas(withGate(enemyInSecondSegment(free)));
  TestScriptHost script;
  ASSERT_TRUE(script.startHost(TestScriptClasses::None));
  startScriptWorld(&script.host);
  for (const char* path : {hxSampleLevelScript, hxSampleEnemyScript, hxSamplePlayerScript})
    ASSERT_EQ(script.run(hxSampleScriptSource(path)), "") << path;
  char expected[160];
  std::snprintf(expected, sizeof(expected), "0 2 %g %g; %g; ", double(hxSampleEnemyHP), double(hxSamplePlayerHP),
                double(hxSampleEnemyHP - hxSamplePlayerDamage));
  EXPECT_EQ(script.run("AREA = " + std::to_string(free.slot + 1) + "\n" + kHeldEnemy),
            std::string(expected) + "chapterStart, pass " + hxSampleStartCheckpointName +
                ", playBGM, areaStart, areaEnd, playBGM, areaStart");
  script.stopHost();
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// An added record takes the level the game's level table plays its chapter and number at: its
// level's manifest row names that level index, and the sample's end moves to the combat area after
// it.
TEST(SampleAreaRecord, AnAddedAreaIsPlayedAtItsLevelTableRow) {
  const FreeArea free = freeArea();
  ASSERT_GE(free.levelIndex, 0);
  hxSampleAreasInUse areas(withGate(gate(free)));
  const std::string level = areaFolder(free.chapter, free.number) + "level.lvl";
  const std::vector<hxSampleRow> rows = hxSampleManifestRows();
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const hxSampleRow& r) { return r.path == level; });
  ASSERT_NE(row, rows.end());
  const std::string loader = row->loader;
  EXPECT_NE(loader.find("level index " + std::to_string(free.levelIndex)), std::string::npos) << loader;
  for (int32_t index = free.levelIndex + 1; index < hxLevelCount; ++index) {
    const hxLevelRow* after = hxGetLevelRow(index);
    if (after->kind != hxGameStateKind::Combat) continue;
    const std::string end = screen(after->chapter, after->area);
    EXPECT_NE(atlasAt(hxSampleAtlases(), kPictures + end + "_%s/" + end + "_%s.tex"), nullptr) << end;
    break;
  }
}

// A record the level table or its slot's name disagrees with is refused, naming the record: one
// whose chapter and number no combat level of the table plays, and one whose name differs from
// the name the package already gives its slot. The listing (`hxsample --list`, which the README
// holds) refuses it as the write does, rather than listing the rows such a record makes.
TEST(SampleAreaRecord, TheChecksRefuseARecordTheLevelTableOrItsSlotsNameDisagreesWith) {
  const FreeArea free = freeArea();
  ASSERT_GE(free.levelIndex, 0);
  struct Case {
    const char* what;
    int chapter, number;
    std::string name;
    std::vector<std::string> named;  // in the refusal
  };
  const std::string given = hxSampleAreaName(free.slot);
  const std::string freeLabel = label(free.chapter, free.number);
  const Case cases[] = {
      {"no level", 3, 3, "THE LAST HALL", {"3-3", "level table"}},
      {"another name", free.chapter, free.number, given + " TOO", {freeLabel, given + " TOO", given}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hxSampleArea added = gate(free);
    added.chapter = c.chapter, added.number = c.number, added.name = c.name.c_str();
    hxSampleAreasInUse areas(withGate(added));
    std::string error;
    EXPECT_FALSE(hxSampleCheckRows(hxSampleManifestRows(), &error));
    for (const std::string& word : c.named) EXPECT_NE(error.find(word), std::string::npos) << word << ": " << error;
    std::string listing, fault;
    const bool listed = hxSampleListing(hxSampleManifestRows(), &listing, &fault);
    const size_t at = listing.find("level index -1");
    EXPECT_FALSE(listed) << (at == std::string::npos ? "listed" : "listed: ..." + listing.substr(at, 60) + "...");
    EXPECT_EQ(fault, error);
  }
}

}  // namespace
