#include "tools/sample/sample_areas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "action/data/entity_names.h"
#include "action/data/level_table.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/physics/physics_world.h"
#include "tools/content/framework_files.h"
#include "tools/sample/sample_ai.h"
#include "tools/sample/sample_atlases.h"
#include "tools/sample/sample_boss.h"
#include "tools/sample/sample_boxes.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_names.h"

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

Matrix4x4 at(float x, float y, float z) { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}}; }

// The attribute of a level script's entity naming its area's row of the table.
constexpr const char* kAreaAttribute = "area";

// Where the companion starts in every area she joins (x, z): beside the player's start.
constexpr float kCompanionStart[2] = {1.5f, hxSampleArenaStartZ};
hxSampleLevelEntry companion() {
  return {hxCompanionEntityName, hxSampleCompanionTemplate, at(kCompanionStart[0], hxSampleCharacterCentre, kCompanionStart[1])};
}

// ---- area 1-2: the hall of 1-1 with two grunts in place of its enemy, and the companion

constexpr float kGruntStarts[2][2] = {{-1.5f, 3.0f}, {1.5f, 4.0f}};

void area2(const hxSampleArea&, const hxSampleLevelEntry& e, std::vector<hxSampleLevelEntry>* out) {
  const float c = hxSampleCharacterCentre;
  if (std::strcmp(e.name, "Enemy") != 0) return out->push_back(e);
  out->push_back({"Grunt_1", hxSampleGruntTemplate, hxSampleFacingBackAt(kGruntStarts[0][0], c, kGruntStarts[0][1])});
  out->push_back({"Grunt_2", hxSampleGruntTemplate, hxSampleFacingBackAt(kGruntStarts[1][0], c, kGruntStarts[1][1])});
  out->push_back(companion());
}

// ---- area 1-3: a hall twice as long (two floor boxes), area A's grunt before the checkpoint
// halfway along it, area B's two grunts at its far end

// The hall's floor boxes' centres along z, and where the checkpoint stands (x, z), 16 m ahead of
// the start.
constexpr float kLongHallFloors[2] = {0.0f, 20.0f};
constexpr float kCheckpointAt[2] = {0.0f, hxSampleArenaStartZ + 16};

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

// Puts in *entry the zones' entry of the hall's entry's name, if one of the zones has one: an area
// puts its own zones' triggers and cameras in place of the hall's.
bool takeZoneEntry(const std::vector<const hxSampleCameraZone*>& zones, hxSampleLevelEntry* entry) {
  for (const hxSampleCameraZone* zone : zones)
    for (const hxSampleLevelEntry& own : hxSampleCameraZoneEntries(*zone))
      if (std::strcmp(own.name, entry->name) == 0) return *entry = own, true;
  return false;
}

void area3(const hxSampleArea& area, const hxSampleLevelEntry& e, std::vector<hxSampleLevelEntry>* out) {
  const float c = hxSampleCharacterCentre;
  const float north = kLongHallFloors[1] + hxSampleArenaHalf + hxSampleWallThickness / 2;
  hxSampleLevelEntry entry = e;
  const std::string name = e.name;
  // The fight camera's zone over the whole long hall (the strip along the south wall is the arena's).
  if (takeZoneEntry({&hxSampleLongHallZone}, &entry)) return out->push_back(entry);
  if (name == "Floor") {
    // Two floor boxes, the second one arena further north.
    entry.overrides = {halfLightMap(0)};
    out->push_back(entry);
    entry.name = "Floor_2";
    entry.matrix.m[14] = kLongHallFloors[1];
    entry.overrides = {halfLightMap(0.5f)};
  } else if (name == "Wall_N") {
    entry.matrix.m[14] = north;
  } else if (name == "Wall_E" || name == "Wall_W") {
    // Each long side two walls of the arena's length, meeting end to end.
    out->push_back(entry);
    entry.name = name == "Wall_E" ? "Wall_E2" : "Wall_W2";
    entry.matrix.m[14] = kLongHallFloors[1];
  } else if (name == "Enemy") {
    const char* checkpoint = hxSampleKeep(hxSampleAreaPathsOf(area).checkpointTemplate);
    const float start = hxSampleArenaStartZ;
    const float postY = hxSamplePostSize.y / 2;
    out->push_back({"Grunt_1", hxSampleGruntTemplate, hxSampleFacingBackAt(0, c, start + 8)});
    out->push_back({hxSampleCheckpointName, checkpoint, at(kCheckpointAt[0], postY, kCheckpointAt[1])});
    out->push_back({hxSampleCheckpointPostName, hxSamplePostTemplate,
                    at(kCheckpointAt[0] - hxSamplePostAside, postY, kCheckpointAt[1])});
    // Beyond the grunts' sight (25 m) of the fight at the hall's south end.
    out->push_back({"Grunt_2", hxSampleGruntTemplate, hxSampleFacingBackAt(-1.5f, c, start + 32)});
    out->push_back({"Grunt_3", hxSampleGruntTemplate, hxSampleFacingBackAt(1.5f, c, start + 33)});
    entry = companion();
  } else if (name.rfind("Crate_", 0) == 0) {
    // The crates stand where the north half of the light map, stretched, has their shadows.
    entry.matrix.m[14] = kLongHallFloors[1] - hxSampleArenaHalf + 2 * e.matrix.m[14];
  } else if (name == "Ambient") {
    // The smoke half an arena farther north than in the arena: the player sees it ahead on the
    // walk to the checkpoint and walks past it to the far fight.
    entry.matrix.m[14] += kLongHallFloors[1] / 2;
  }
  out->push_back(entry);
}

// ---- area 1-4: the hall of 1-1 with its corners rounded by wall pieces, the boss

// Where the boss stands (x, z): beyond the distance it wakes at from the player's start, so the
// area opens on the fight camera's view of the player and the hall.
constexpr float kBossStart[2] = {0.0f, hxSampleArenaStartZ + hxSampleBossWakeDistance + 0.5f};

// The boss half as large again through its matrix, facing the player's start.
Matrix4x4 bossAt(float x, float y, float z) {
  const float k = hxSampleBossScale;
  return {{-k, 0, 0, 0, 0, k, 0, 0, 0, 0, -k, 0, x, y, z, 1}};
}

void area4(const hxSampleArea&, const hxSampleLevelEntry& e, std::vector<hxSampleLevelEntry>* out) {
  if (std::strcmp(e.name, "Crate_4") == 0) return;  // it would stand in the north-west bend
  if (std::strcmp(e.name, "Enemy") == 0) {
    out->push_back({"Boss", hxSampleBossTemplate, bossAt(kBossStart[0], hxSampleBossCentre, kBossStart[1])});
    out->push_back(companion());
    return;
  }
  hxSampleLevelEntry entry = e;
  takeZoneEntry({&hxSampleBossHallZone, &hxSampleBossHallStrip}, &entry);
  out->push_back(entry);
  if (std::strcmp(e.name, "Wall_W") == 0) {
    static const std::vector<hxSampleBend> bends = hxSampleBends(hxSampleArenaHalf);
    for (const hxSampleBend& b : bends) out->push_back({b.name.c_str(), hxSampleBendTemplate, b.matrix});
  }
}

// The names of the areas the package holds no level of: the areas page lists every area.
struct NamedSlot {
  int chapter, number;
  const char* name;
};
constexpr NamedSlot kOtherAreaNames[] = {
    {2, 1, "THE MARROW GATE"}, {2, 2, "THE BONE STAIR"}, {2, 3, "THE DROWNED NAVE"},
    {2, 4, "THE CRYPT"},       {3, 1, "THE ASHEN YARD"}, {3, 2, "THE THRONE"},
};

const std::vector<hxSampleArea>* gAreasInUse = nullptr;
int gAreasGeneration = 0;

// ---- the files an area's records make

// A level script naming its area by the attribute the script reads. Its transform lets a restore
// reach the script, which starts the area's segments again (setWorldTransform).
std::vector<uint8_t> levelScriptTemplate(int key) {
  EntFile f;
  f.blocks = {hxSampleF32Block(kAreaAttribute, float(key)), hxSampleTransformBlock()};
  f.components.push_back({TypeScript, tag("scpt"), {EntFile::text(hxSampleLevelScript)}});
  return f.bytes();
}

// The post: a slim box of one colour, the centre of the floor texture's first (light) cell, tinted
// far above white, so that even the faces the sun does not reach show pale gold against the
// hall's dim walls and checker. It stands on the player's way, where smoke about it would rise
// into the camera behind the player walking on.
constexpr hxSampleBoxModel kPostBox[] = {
    {"sample_post", hxSamplePostSize, BoxUvs::PerFace, hxSampleFloorTexture, {12, 9, 3, 1}, {0, 0, 0.0625f, 0.0625f},
     true},
};
std::vector<uint8_t> postTemplate() {
  return hxSampleStaticBoxTemplate(hxSampleBoxPath(kPostBox[0], ".lod"), hxSamplePostPhysics);
}
std::vector<uint8_t> postPhysics() { return hxSampleStaticBoxPhysics(hxSamplePostSize * 0.5f, hxPhysicsFilterStatic); }

// The checkpoint: dynamic (the restore finds it among the world's dynamic entities), its place
// alone (a transform block), beside its post: a restore there puts the player clear of the post.
std::vector<uint8_t> checkpointTemplate() {
  EntFile f;
  f.blocks = {hxSampleTransformBlock()};
  return f.bytes();
}

bool passesCheckpoint(const hxSampleArea& area) {
  for (const hxSampleSegment& s : area.segments)
    if (!s.checkpoint.empty()) return true;
  return false;
}

// "the entity Floor", "the entities Floor and Floor_2".
std::string entitiesNamed(const std::vector<std::string>& names) {
  std::string text = names.size() == 1 ? "the entity " : "the entities ";
  for (size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text;
}

}  // namespace

void hxSampleAddAreaRows(const hxSampleArea& area, std::vector<hxSampleRow>* rows) {
  const hxSampleAreaPaths paths = hxSampleAreaPathsOf(area);
  const int key = hxSampleAreaSlot(area) + 1;
  std::vector<hxSampleFieldName> levelNames;
  std::vector<std::string> entityNames, lightMapped;
  for (const hxSampleLevelEntry& e : hxSampleAreaEntries(area)) {
    levelNames.push_back({"entity name", e.name, hxSampleEntityNameMax});
    levelNames.push_back({"template path", e.templatePath, hxSampleContentStringMax});
    entityNames.push_back(e.name);
    if (std::strcmp(e.templatePath, area.hall->floorTemplate) == 0) lightMapped.push_back(e.name);
  }
  hxSampleRow level{paths.level,
                    hxSampleKeep("combat state (world manager's level cache), level index " +
                                 std::to_string(hxSampleAreaLevelIndex(area))),
                    "LvlFile",
                    area.layout,
                    hxSampleNameFree,
                    [area] { return hxSampleLevelBytes(hxSampleAreaEntries(area), area.hall->lightMaps); },
                    levelNames,
                    hxSampleContentCombatLevel,
                    entityNames,
                    {{area.hall->floorModel, "HX_UV1", hxSampleKeep("light-maps " + entitiesNamed(lightMapped))}}};
  level.facts = [area] { return hxSampleAreaLevelFacts(area); };
  rows->push_back(level);
  rows->push_back({paths.scriptTemplate, "entity manager (template cache)", "EntFile",
                   hxSampleKeep("attribute area = " + std::to_string(key) +
                                ", a transform; one Script component: the level script"),
                   hxSampleNameFree, [key] { return levelScriptTemplate(key); },
                   {{"path", hxSampleLevelScript, hxSampleContentStringMax}}});
  if (!paths.checkpointTemplate.empty())
    rows->push_back({paths.checkpointTemplate, "entity manager (template cache)", "EntFile",
                     "dynamic, a transform, no component: the checkpoint's place", hxSampleNameFree,
                     checkpointTemplate});
}

const char* hxSampleKeep(const std::string& text) {
  static std::set<std::string> kept;
  return kept.insert(text).first->c_str();
}

const hxSampleHall& hxSampleArenaHall() {
  static const hxSampleHall hall = {hxSampleCombatLevelEntries,
                                    {hxSampleLightMapIrradiance, hxSampleLightMapMask},
                                    hxSampleFloorTemplate,
                                    hxSampleFloorModel()};
  return hall;
}

const std::vector<hxSampleArea>& hxSampleAreas() {
  if (gAreasInUse) return *gAreasInUse;
  static const std::vector<hxSampleArea> areas = {
      {1, 1, "THE FIRST HALL", hxSampleLevelParTime,
       {{{"Enemy"}, hxSampleAreaParTime, hxSampleComboTarget}},
       &hxSampleArenaHall(), nullptr,
       "version 3: LevelStart, StartCheckpoint, Floor (light map 0 on its LOD 0), Ground, four walls (east and "
       "west shortened to stand between north and south), Sun, Sky, "
       "Enemy, LevelScript, Ambient, four crates; one light map; no path_1"},
      {1, 2, "THE SECOND HALL", hxSampleLevelParTime,
       {{{"Grunt_1", "Grunt_2"}, hxSampleAreaParTime, hxSampleComboTarget}},
       &hxSampleArenaHall(), area2,
       "version 3: the hall of 1-1 by its templates and light map, Grunt_1 and Grunt_2 in place of its "
       "enemy, chr02 beside LevelStart, the level script of area 2"},
      {1, 3, "THE LONG HALL", 2 * hxSampleLevelParTime,
       {{{"Grunt_1"}, hxSampleAreaParTime, hxSampleComboTarget, hxSampleCheckpointName},
        {{"Grunt_2", "Grunt_3"}, hxSampleAreaParTime, hxSampleComboTarget}},
       &hxSampleArenaHall(), area3,
       "version 3: a hall of two 1-1 floors (each under half of 1-1's light map) and six walls, "
       "Grunt_1, Checkpoint_1 halfway, the ambient effect beyond it, Grunt_2 and Grunt_3 at "
       "the far end, chr02 beside LevelStart, the level script of area 3"},
      {1, 4, "THE DEEP GATE", hxSampleLevelParTime,
       {{{"Boss"}, hxSampleAreaParTime, hxSampleComboTarget, {}, "Boss"}},
       &hxSampleArenaHall(), area4,
       "version 3: the hall of 1-1 by its templates and light map, its corners rounded by twelve wall "
       "pieces, without Crate_4, the boss hall's fight cameras; Boss (scaled "
       "1.5) in place of its enemy, chr02 beside LevelStart, the level script of area 4"},
  };
  return areas;
}

hxSampleAreasInUse::hxSampleAreasInUse(std::vector<hxSampleArea> areas)
    : areas_(std::move(areas)), previous_(gAreasInUse) {
  gAreasInUse = &areas_;
  ++gAreasGeneration;
}
hxSampleAreasInUse::~hxSampleAreasInUse() {
  gAreasInUse = previous_;
  ++gAreasGeneration;
}

int hxSampleAreasGeneration() { return gAreasGeneration; }

const hxSampleArea* hxSampleAreaAt(int chapter, int number) {
  for (const hxSampleArea& area : hxSampleAreas())
    if (area.chapter == chapter && area.number == number) return &area;
  return nullptr;
}

int32_t hxSampleAreaLevelIndex(const hxSampleArea& area) {
  for (int32_t index = 0; index < hxLevelCount; ++index) {
    const hxLevelRow* row = hxGetLevelRow(index);
    if (row->kind == hxGameStateKind::Combat && row->chapter == area.chapter && row->area == area.number) return index;
  }
  return -1;
}

std::string hxSampleAreaRecordFault() {
  std::map<int, std::string> given;
  for (const NamedSlot& other : kOtherAreaNames) given[(other.chapter - 1) * 4 + other.number - 1] = other.name;
  for (const hxSampleArea& area : hxSampleAreas()) {
    const std::string label = hxSampleAreaLabel(area.chapter, area.number);
    if (hxSampleAreaLevelIndex(area) < 0)
      return "the area record " + label + " names an area no combat level of the game's level table plays";
    const auto name = given.find(hxSampleAreaSlot(area));
    if (name != given.end() && name->second != area.name)
      return "the area record " + label + " is named " + area.name + ", but its slot is already named " + name->second;
    given[hxSampleAreaSlot(area)] = area.name;
  }
  return {};
}

int hxSampleAreaSlot(const hxSampleArea& area) { return (area.chapter - 1) * 4 + area.number - 1; }

std::string hxSampleAreaLabel(int chapter, int number) {
  return std::to_string(chapter) + "-" + std::to_string(number);
}

std::string hxSampleChapterStartScreen(int chapter, int number) {
  return "chapter_start_" + std::to_string(chapter) + "_" + std::to_string(number);
}

const char* hxSampleAreaName(int slot) {
  for (const hxSampleArea& area : hxSampleAreas())
    if (hxSampleAreaSlot(area) == slot) return area.name;
  for (const NamedSlot& other : kOtherAreaNames)
    if ((other.chapter - 1) * 4 + other.number - 1 == slot) return other.name;
  return "";
}

std::vector<hxSampleSolidBox> hxSampleSolidBoxes(const std::vector<hxSampleLevelEntry>& entries) {
  struct Solid {
    const char* templatePath;
    Vector3 size;
  };
  const Solid solids[] = {{hxSampleWallTemplate, hxSampleWallSize},
                          {hxSampleBendTemplate, hxSampleBendSize},
                          {hxSampleCrateTemplate, hxSampleCrateSize},
                          {hxSamplePostTemplate, hxSamplePostSize}};
  std::vector<hxSampleSolidBox> boxes;
  for (const hxSampleLevelEntry& e : entries)
    for (const Solid& solid : solids)
      if (std::strcmp(e.templatePath, solid.templatePath) == 0)
        boxes.push_back({e.name, solid.templatePath, e.matrix, solid.size * 0.5f});
  return boxes;
}

float hxSampleSolidDistance(const hxSampleSolidBox& box, Vector3 point) {
  const float* m = box.matrix.m;
  const Vector3 offset = point - Vector3{m[12], m[13], m[14]};
  const float half[3] = {box.half.x, box.half.y, box.half.z};
  // Along each of the box's rows (a turn times a scale), how far the point lies beyond its faces.
  float squared = 0;
  for (int k = 0; k < 3; ++k) {
    const Vector3 row = {m[4 * k], m[4 * k + 1], m[4 * k + 2]};
    const float length = std::sqrt(hxDot(row, row));
    const float beyond = std::max(std::fabs(hxDot(offset, row)) / length - half[k] * length, 0.0f);
    squared += beyond * beyond;
  }
  return std::sqrt(squared);
}

hxSampleAreaPaths hxSampleAreaPathsOf(const hxSampleArea& area) {
  const std::string c = std::to_string(area.chapter);
  const std::string folder = "action/level/level_" + c + "/level_" + c + "_" + std::to_string(area.number) + "/level/";
  return {folder + "level.lvl", folder + "level_script.ent", passesCheckpoint(area) ? folder + "checkpoint.ent" : ""};
}

std::vector<hxSampleLevelEntry> hxSampleAreaEntries(const hxSampleArea& area) {
  const char* script = hxSampleKeep(hxSampleAreaPathsOf(area).scriptTemplate);
  std::vector<hxSampleLevelEntry> list;
  for (hxSampleLevelEntry entry : area.hall->entries()) {
    if (std::strcmp(entry.name, "LevelScript") == 0) entry.templatePath = script;
    if (area.edit)
      area.edit(area, entry, &list);
    else
      list.push_back(entry);
  }
  return list;
}

std::string hxSampleAreaTable() {
  std::string text;
  for (const hxSampleArea& area : hxSampleAreas()) {
    // The template each entry of the level is made from, so that a line about a missing enemy can
    // name the file to look at.
    std::string templates;
    for (const hxSampleLevelEntry& e : hxSampleAreaEntries(area))
      templates += "[" + quoted(e.name) + "] = " + quoted(e.templatePath) + ", ";
    text += "  [" + std::to_string(hxSampleAreaSlot(area) + 1) + "] = {levelPar = " + hxSampleNumber(area.levelParTime) +
            ", templates = {" + templates + "}, segments = {";
    for (const hxSampleSegment& s : area.segments) {
      std::string enemies;
      for (const std::string& e : s.enemies) enemies += (enemies.empty() ? "" : ", ") + quoted(e);
      text += "\n    {enemies = {" + enemies + "}, par = " + hxSampleNumber(s.parTime) + ", combo = " + hxSampleNumber(s.comboTarget);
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
  for (const hxSampleLevelEntry& e : hxSampleAreaEntries(area)) {
    facts.entities.push_back({e.name, e.templatePath, e.matrix});
    if (std::strcmp(e.templatePath, area.hall->floorTemplate) == 0) facts.floors.push_back(hxSampleFloorTop(e.matrix));
  }
  // The level script passes the start's checkpoint on its first frame, then each segment's.
  facts.checkpoints.push_back(hxSampleStartCheckpointName);
  for (const hxSampleSegment& s : area.segments) {
    facts.enemies.insert(facts.enemies.end(), s.enemies.begin(), s.enemies.end());
    if (!s.boss.empty() && std::find(s.enemies.begin(), s.enemies.end(), s.boss) == s.enemies.end())
      facts.enemies.push_back(s.boss);
    if (!s.checkpoint.empty()) facts.checkpoints.push_back(s.checkpoint);
  }
  // The chapter start before the area: its picture and its caption family in every language.
  const std::string screen = hxSampleChapterStartScreen(area.chapter, area.number);
  const std::string folder = "action/UI/chapter_start/";
  facts.atlases.push_back(folder + screen + "/" + screen + ".tex_win_d3d");
  for (const char* language : hxSampleLanguageCodes)
    facts.atlases.push_back(folder + screen + "_" + language + "/" + screen + "_" + language + ".tex_win_d3d");
  return facts;
}

std::vector<hxSampleRow> hxSampleAreaRows() {
  std::vector<hxSampleRow> rows;
  bool checkpoints = false;
  for (const hxSampleArea& area : hxSampleAreas()) {
    hxSampleAddAreaRows(area, &rows);
    checkpoints = checkpoints || passesCheckpoint(area);
  }
  if (checkpoints) {
    hxSampleAddBox<kPostBox, 0>(&rows, "version 2, one slim box mesh with per-face uvs: the checkpoint's post");
    rows.push_back({hxSamplePostTemplate, "entity manager (template cache)", "EntFile",
                    "static; Mesh (the glowing post) and a static PhysicsRigidBodyScalable", hxSampleNameFree,
                    postTemplate,
                    {{"mesh LOD description path", hxSampleBoxPath(kPostBox[0], ".lod"), hxSampleContentStringMax},
                     {"path", hxSamplePostPhysics, hxSampleContentStringMax}}});
    rows.push_back({hxSamplePostPhysics, "physics engine (rigid body)", "PhysicsFile",
                    "kind 0: one static box body (group Static)", hxSampleNameFree, postPhysics});
  }
  return rows;
}
