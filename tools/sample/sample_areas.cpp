#include "tools/sample/sample_areas.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "action/data/entity_names.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "tools/content/framework_files.h"
#include "tools/sample/sample_ai.h"
#include "tools/sample/sample_boss.h"
#include "tools/sample/sample_atlases.h"
#include "tools/sample/sample_boxes.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_names.h"

namespace {

std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", double(value));
  return text;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Half a turn about y at (x, y, z): facing -z, towards the player's start.
Matrix4x4 facingBackAt(float x, float y, float z) { return {{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, x, y, z, 1}}; }
Matrix4x4 at(float x, float y, float z) { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}}; }

std::vector<uint8_t> area2Level() {
  return hxSampleLevelBytes(hxSampleArea2LevelEntries(), {hxSampleLightMapIrradiance, hxSampleLightMapMask});
}

// A level script naming its area by the attribute the script reads.
std::vector<uint8_t> levelScriptTemplate(int area) {
  EntFile f;
  f.blocks = {hxSampleF32Block(hxSampleAreaAttribute, float(area))};
  f.components.push_back({TypeScript, tag("scpt"), {EntFile::text(hxSampleLevelScript)}});
  return f.bytes();
}
std::vector<uint8_t> area2ScriptTemplate() { return levelScriptTemplate(2); }

const hxSampleArea& areaNumbered(int number) {
  for (const hxSampleArea& area : hxSampleAreas())
    if (area.number == number) return area;
  return hxSampleAreas().front();
}
hxSampleFacts area2Facts() { return hxSampleAreaLevelFacts(areaNumbered(2)); }

std::vector<uint8_t> area4Level() {
  return hxSampleLevelBytes(hxSampleArea4LevelEntries(), {hxSampleLightMapIrradiance, hxSampleLightMapMask});
}
std::vector<uint8_t> area4ScriptTemplate() { return levelScriptTemplate(4); }
hxSampleFacts area4Facts() { return hxSampleAreaLevelFacts(areaNumbered(4)); }

// The boss half as large again through its matrix, facing the player's start.
Matrix4x4 bossAt(float x, float y, float z) {
  const float k = hxSampleBossScale;
  return {{-k, 0, 0, 0, 0, k, 0, 0, 0, 0, -k, 0, x, y, z, 1}};
}

// ---- area 1-3: the long hall and its checkpoint

std::vector<uint8_t> area3Level() {
  return hxSampleLevelBytes(hxSampleArea3LevelEntries(), {hxSampleLightMapIrradiance, hxSampleLightMapMask});
}
std::vector<uint8_t> area3ScriptTemplate() { return levelScriptTemplate(3); }
hxSampleFacts area3Facts() { return hxSampleAreaLevelFacts(areaNumbered(3)); }

// The post: a slim box of one colour, the centre of the floor texture's first (light) cell, tinted
// far above white, so that even the faces the sun does not reach show pale gold against the
// hall's dim walls and checker.
constexpr hxSampleBoxModel kPostBox[] = {
    {"sample_post", {0.3f, 1.4f, 0.3f}, BoxUvs::PerFace, hxSampleFloorTexture, {12, 9, 3, 1},
     {0, 0, 0.0625f, 0.0625f}, true},
};
constexpr float kPostHalfHeight = 0.7f;

// The checkpoint: dynamic (the restore finds it among the world's dynamic entities), its post and
// the ambient effect about it.
std::vector<uint8_t> checkpointTemplate() {
  EntFile f;
  f.components.push_back({TypeMesh, tag("mesh"), {EntFile::text(hxSampleBoxPath(kPostBox[0], ".lod"))}});
  f.components.push_back(hxSampleEffectComponent("efct", hxSampleAmbientEffect, true));
  return f.bytes();
}

// The floor's light map over half its length: the 1-1 arena's map (baked for one 20 m square)
// stretched over each 20 m floor box, the south half of the map under the south box and the north
// half under the north box, so the walls' shadows and darkening fall where the long hall has its
// walls. The coordinates are the uv1 scale (u runs along z) and offset.
LvlFile::ComponentOverride halfLightMap(float offset) {
  const auto bits = [](float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
  };
  return LvlFile::words(tag("mesh"), TypeMesh, 0, {0, 0, bits(0.5f), bits(1), bits(offset), bits(0)});
}

}  // namespace

const std::vector<hxSampleArea>& hxSampleAreas() {
  static const std::vector<hxSampleArea> areas = {
      {1, hxSampleCombatLevelPath, hxSampleCombatLevelEntries, hxSampleLevelParTime,
       {{{"Enemy"}, hxSampleAreaParTime, hxSampleComboTarget}}},
      {2, hxSampleArea2LevelPath, hxSampleArea2LevelEntries, hxSampleLevelParTime,
       {{{"Grunt_1", "Grunt_2"}, hxSampleAreaParTime, hxSampleComboTarget}}},
      {3, hxSampleArea3LevelPath, hxSampleArea3LevelEntries, 2 * hxSampleLevelParTime,
       {{{"Grunt_1"}, hxSampleAreaParTime, hxSampleComboTarget, hxSampleCheckpointName},
        {{"Grunt_2", "Grunt_3"}, hxSampleAreaParTime, hxSampleComboTarget}}},
      {4, hxSampleArea4LevelPath, hxSampleArea4LevelEntries, hxSampleLevelParTime,
       {{{"Boss"}, hxSampleAreaParTime, hxSampleComboTarget, {}, "Boss"}}},
  };
  return areas;
}

std::string hxSampleAreaTable() {
  std::string text;
  for (const hxSampleArea& area : hxSampleAreas()) {
    text += "  [" + std::to_string(area.number) + "] = {levelPar = " + number(area.levelParTime) + ", segments = {";
    for (const hxSampleSegment& s : area.segments) {
      std::string enemies;
      for (const std::string& e : s.enemies) enemies += (enemies.empty() ? "" : ", ") + quoted(e);
      text += "\n    {enemies = {" + enemies + "}, par = " + number(s.parTime) + ", combo = " + number(s.comboTarget);
      if (!s.checkpoint.empty()) text += ", checkpoint = " + quoted(s.checkpoint);
      if (!s.boss.empty()) text += ", boss = " + quoted(s.boss);
      text += "},";
    }
    text += "}},\n";
  }
  return text;
}

hxSampleFacts hxSampleAreaLevelFacts(const hxSampleArea& area) {
  hxSampleFacts facts;
  for (const hxSampleLevelEntry& e : area.entries()) facts.entities.push_back({e.name, e.templatePath});
  for (const hxSampleSegment& s : area.segments) {
    facts.enemies.insert(facts.enemies.end(), s.enemies.begin(), s.enemies.end());
    if (!s.boss.empty() && std::find(s.enemies.begin(), s.enemies.end(), s.boss) == s.enemies.end())
      facts.enemies.push_back(s.boss);
    if (!s.checkpoint.empty()) facts.checkpoints.push_back(s.checkpoint);
  }
  // The chapter start before the area: its picture and its caption family in every language.
  const std::string screen = "chapter_start_1_" + std::to_string(area.number);
  const std::string folder = "action/UI/chapter_start/";
  facts.atlases.push_back(folder + screen + "/" + screen + ".tex_win_d3d");
  for (const char* language : hxSampleLanguageCodes)
    facts.atlases.push_back(folder + screen + "_" + language + "/" + screen + "_" + language + ".tex_win_d3d");
  return facts;
}

const std::vector<hxSampleLevelEntry>& hxSampleArea2LevelEntries() {
  static const std::vector<hxSampleLevelEntry> entries = [] {
    std::vector<hxSampleLevelEntry> list;
    const float c = hxSampleCharacterCentre;
    for (const hxSampleLevelEntry& e : hxSampleCombatLevelEntries()) {
      if (std::strcmp(e.name, "Enemy") == 0) {
        list.push_back({"Grunt_1", hxSampleGruntTemplate, facingBackAt(hxSampleGruntStarts[0][0], c, hxSampleGruntStarts[0][1])});
        list.push_back({"Grunt_2", hxSampleGruntTemplate, facingBackAt(hxSampleGruntStarts[1][0], c, hxSampleGruntStarts[1][1])});
        list.push_back({hxCompanionEntityName, hxSampleCompanionTemplate, at(hxSampleCompanionStart[0], c, hxSampleCompanionStart[1])});
        continue;
      }
      hxSampleLevelEntry entry = e;
      if (std::strcmp(e.name, "LevelScript") == 0) entry.templatePath = hxSampleArea2ScriptTemplate;
      list.push_back(entry);
    }
    return list;
  }();
  return entries;
}

const std::vector<hxSampleLevelEntry>& hxSampleArea4LevelEntries() {
  static const std::vector<hxSampleLevelEntry> entries = [] {
    std::vector<hxSampleLevelEntry> list;
    const float c = hxSampleCharacterCentre;
    for (const hxSampleLevelEntry& e : hxSampleCombatLevelEntries()) {
      if (std::strcmp(e.name, "Crate_4") == 0) continue;  // it would stand in the north-west bend
      if (std::strcmp(e.name, "Enemy") == 0) {
        list.push_back({"Boss", hxSampleBossTemplate, bossAt(hxSampleBossStart[0], hxSampleBossCentre, hxSampleBossStart[1])});
        list.push_back({hxCompanionEntityName, hxSampleCompanionTemplate, at(hxSampleCompanionStart[0], c, hxSampleCompanionStart[1])});
        continue;
      }
      hxSampleLevelEntry entry = e;
      if (std::strcmp(e.name, "LevelScript") == 0) entry.templatePath = hxSampleArea4ScriptTemplate;
      // The smoke rises in the north-east, not between the player and the boss.
      if (std::strcmp(e.name, "Ambient") == 0) entry.matrix = at(hxSampleArea4Ambient[0], 1.5f, hxSampleArea4Ambient[1]);
      list.push_back(entry);
      if (std::strcmp(e.name, "Wall_W") == 0) {
        static const std::vector<hxSampleBend> bends = hxSampleBends(hxSampleArenaHalf);
        for (const hxSampleBend& b : bends) list.push_back({b.name.c_str(), hxSampleBendTemplate, b.matrix});
      }
    }
    return list;
  }();
  return entries;
}

const std::vector<hxSampleLevelEntry>& hxSampleArea3LevelEntries() {
  static const std::vector<hxSampleLevelEntry> entries = [] {
    std::vector<hxSampleLevelEntry> list;
    const float c = hxSampleCharacterCentre;
    const float north = hxSampleLongHallFloors[1] + hxSampleArenaHalf + hxSampleWallThickness / 2;
    for (const hxSampleLevelEntry& e : hxSampleCombatLevelEntries()) {
      hxSampleLevelEntry entry = e;
      const std::string name = e.name;
      if (name == "Floor") {
        // Two floor boxes, the second one arena further north.
        entry.overrides = {halfLightMap(0)};
        list.push_back(entry);
        entry.name = "Floor_2";
        entry.matrix.m[14] = hxSampleLongHallFloors[1];
        entry.overrides = {halfLightMap(0.5f)};
      } else if (name == "Wall_N") {
        entry.matrix.m[14] = north;
      } else if (name == "Wall_E" || name == "Wall_W") {
        // Each long side two walls of the arena's length, overlapping by their thickness.
        list.push_back(entry);
        entry.name = name == "Wall_E" ? "Wall_E2" : "Wall_W2";
        entry.matrix.m[14] = hxSampleLongHallFloors[1];
      } else if (name == "Enemy") {
        const float x = hxSampleCheckpointAt[0], z = hxSampleCheckpointAt[1];
        list.push_back({"Grunt_1", hxSampleGruntTemplate, facingBackAt(0, c, 2)});
        list.push_back({hxSampleCheckpointName, hxSampleCheckpointTemplate, at(x, kPostHalfHeight, z)});
        // Beyond the grunts' sight (25 m) of the fight at the hall's south end.
        list.push_back({"Grunt_2", hxSampleGruntTemplate, facingBackAt(-1.5f, c, 26)});
        list.push_back({"Grunt_3", hxSampleGruntTemplate, facingBackAt(1.5f, c, 27)});
        entry = {hxCompanionEntityName, hxSampleCompanionTemplate, at(hxSampleCompanionStart[0], c, hxSampleCompanionStart[1])};
      } else if (name == "LevelScript") {
        entry.templatePath = hxSampleArea3ScriptTemplate;
      } else if (name.rfind("Crate_", 0) == 0) {
        // The crates stand where the north half of the light map, stretched, has their shadows.
        entry.matrix.m[14] = hxSampleLongHallFloors[1] - hxSampleArenaHalf + 2 * e.matrix.m[14];
      }
      list.push_back(entry);
    }
    return list;
  }();
  return entries;
}

namespace {

// Area 1-4's level and level-script template.
void appendArea4Rows(std::vector<hxSampleRow>* rows) {
  std::vector<hxSampleFieldName> levelNames;
  std::vector<std::string> entityNames;
  for (const hxSampleLevelEntry& e : hxSampleArea4LevelEntries()) {
    levelNames.push_back({"entity name", e.name, hxSampleEntityNameMax});
    levelNames.push_back({"template path", e.templatePath, hxSampleContentStringMax});
    entityNames.push_back(e.name);
  }
  hxSampleRow level{hxSampleArea4LevelPath, "combat state (world manager's level cache), level index 5", "LvlFile",
                    "version 3: the hall of 1-1 by its templates and light map, its corners rounded by twelve wall "
                    "pieces, without Crate_4, the ambient effect in the north-east; Boss (scaled 1.5) in place of its enemy, chr02 beside LevelStart, the "
                    "level script of area 4",
                    hxSampleNameFree, area4Level, levelNames, hxSampleContentCombatLevel, entityNames,
                    {{hxSampleFloorModel(), "HX_UV1", "light-maps the entity Floor"}}};
  level.facts = area4Facts;
  rows->push_back(level);
  rows->push_back({hxSampleArea4ScriptTemplate, "entity manager (template cache)", "EntFile",
                   "attribute area = 4; one Script component: the level script", hxSampleNameFree, area4ScriptTemplate,
                   {{"path", hxSampleLevelScript, hxSampleContentStringMax}}});
}

}  // namespace

std::vector<hxSampleRow> hxSampleAreaRows() {
  std::vector<hxSampleFieldName> levelNames;
  std::vector<std::string> entityNames;
  for (const hxSampleLevelEntry& e : hxSampleArea2LevelEntries()) {
    levelNames.push_back({"entity name", e.name, hxSampleEntityNameMax});
    levelNames.push_back({"template path", e.templatePath, hxSampleContentStringMax});
    entityNames.push_back(e.name);
  }
  hxSampleRow level{hxSampleArea2LevelPath, "combat state (world manager's level cache), level index 3", "LvlFile",
                    "version 3: the hall of 1-1 by its templates and light map, Grunt_1 and Grunt_2 in place of its "
                    "enemy, chr02 beside LevelStart, the level script of area 2",
                    hxSampleNameFree, area2Level, levelNames, hxSampleContentCombatLevel, entityNames,
                    {{hxSampleFloorModel(), "HX_UV1", "light-maps the entity Floor"}}};
  level.facts = area2Facts;
  std::vector<hxSampleRow> rows = {
      level,
      {hxSampleArea2ScriptTemplate, "entity manager (template cache)", "EntFile",
       "attribute area = 2; one Script component: the level script", hxSampleNameFree, area2ScriptTemplate,
       {{"path", hxSampleLevelScript, hxSampleContentStringMax}}},
  };
  for (hxSampleRow& row : hxSampleArea3Rows()) rows.push_back(row);
  appendArea4Rows(&rows);
  return rows;
}

std::vector<hxSampleRow> hxSampleArea3Rows() {
  std::vector<hxSampleFieldName> levelNames;
  std::vector<std::string> entityNames;
  for (const hxSampleLevelEntry& e : hxSampleArea3LevelEntries()) {
    levelNames.push_back({"entity name", e.name, hxSampleEntityNameMax});
    levelNames.push_back({"template path", e.templatePath, hxSampleContentStringMax});
    entityNames.push_back(e.name);
  }
  hxSampleRow level{hxSampleArea3LevelPath, "combat state (world manager's level cache), level index 4", "LvlFile",
                    "version 3: a hall of two 1-1 floors (each under half of 1-1's light map) and six walls, "
                    "Grunt_1, Checkpoint_1 halfway, Grunt_2 and Grunt_3 at the far end, chr02 beside LevelStart, the "
                    "level script of area 3",
                    hxSampleNameFree, area3Level, levelNames, hxSampleContentCombatLevel, entityNames,
                    {{hxSampleFloorModel(), "HX_UV1", "light-maps the entities Floor and Floor_2"}}};
  level.facts = area3Facts;
  std::vector<hxSampleRow> rows = {
      level,
      {hxSampleArea3ScriptTemplate, "entity manager (template cache)", "EntFile",
       "attribute area = 3; one Script component: the level script", hxSampleNameFree, area3ScriptTemplate,
       {{"path", hxSampleLevelScript, hxSampleContentStringMax}}},
      {hxSampleCheckpointTemplate, "entity manager (template cache)", "EntFile",
       "dynamic; Mesh (the glowing post), the ambient ParticleEffect", hxSampleNameFree, checkpointTemplate,
       {{"mesh LOD description path", hxSampleBoxPath(kPostBox[0], ".lod"), hxSampleContentStringMax},
        {"path", hxSampleAmbientEffect, hxSampleContentStringMax}}},
  };
  hxSampleAddBox<kPostBox, 0>(&rows, "version 2, one slim box mesh with per-face uvs: the checkpoint's post");
  return rows;
}
