// The areas of the sample's first chapter after the first: their levels and level-script
// templates, and the area table the one level script serves every area from (each area's level
// par time and its segments: the enemies whose fall ends a segment, its par time and combo
// target, the checkpoint passed after it and the boss it waits for). The names and values are
// here so that the tests read the files back against them.
#pragma once
#include <string>
#include <vector>

#include "tools/sample/generator.h"
#include "tools/sample/sample_level.h"

constexpr const char* hxSampleArea2LevelPath = "action/level/level_1/level_1_2/level/level.lvl";
constexpr const char* hxSampleArea2ScriptTemplate = "action/level/level_1/level_1_2/level/level_script.ent";
constexpr const char* hxSampleArea4LevelPath = "action/level/level_1/level_1_4/level/level.lvl";
constexpr const char* hxSampleArea4ScriptTemplate = "action/level/level_1/level_1_4/level/level_script.ent";

constexpr const char* hxSampleArea3LevelPath = "action/level/level_1/level_1_3/level/level.lvl";
constexpr const char* hxSampleArea3ScriptTemplate = "action/level/level_1/level_1_3/level/level_script.ent";
// Area 1-3's checkpoint: a dynamic entity holding a small glowing post and the ambient effect.
constexpr const char* hxSampleCheckpointTemplate = "action/level/level_1/level_1_3/level/checkpoint.ent";
constexpr const char* hxSampleCheckpointName = "Checkpoint_1";
// How near the player comes to the post to pass the checkpoint, in metres.
constexpr float hxSampleCheckpointReach = 1.5f;

// The attribute of a level script's entity naming its area's row of the table (none: area 1).
constexpr const char* hxSampleAreaAttribute = "area";

struct hxSampleSegment {
  std::vector<std::string> enemies;
  float parTime, comboTarget;
  std::string checkpoint = {};  // passed when the segment has ended, empty for none
  std::string boss = {};        // the enemy whose fall ends the segment with the boss's calls
};
struct hxSampleArea {
  int number;  // within the chapter: 1 for 1-1
  const char* levelPath;
  const std::vector<hxSampleLevelEntry>& (*entries)();
  float levelParTime;
  std::vector<hxSampleSegment> segments;
};
const std::vector<hxSampleArea>& hxSampleAreas();

// The area table as the level script's Lua source holds it.
std::string hxSampleAreaTable();
// What the checks read of an area's level: its entities and the enemies its level script waits for.
hxSampleFacts hxSampleAreaLevelFacts(const hxSampleArea& area);

// Area 1-2's level entries in file order: the hall of 1-1 with two grunts, the companion beside
// the start and the level script of area 2.
const std::vector<hxSampleLevelEntry>& hxSampleArea2LevelEntries();
// Where the grunts stand and the companion starts (x, z).
constexpr float hxSampleGruntStarts[2][2] = {{-1.5f, 3.0f}, {1.5f, 4.0f}};
constexpr float hxSampleCompanionStart[2] = {1.5f, -6.0f};

// Area 1-4's level entries in file order: the hall of 1-1 with its corners rounded by wall
// pieces (the crate in the north-west corner taken out, the ambient effect moved aside), the boss half as large again facing the
// start, the companion beside the start and the level script of area 4.
const std::vector<hxSampleLevelEntry>& hxSampleArea4LevelEntries();
// Where the boss stands (x, z), and how near the player comes before its fight starts.
constexpr float hxSampleBossStart[2] = {0.0f, 7.0f};
constexpr float hxSampleBossWakeDistance = 12.0f;
// Where the ambient effect stands in area 1-4 (x, z).
constexpr float hxSampleArea4Ambient[2] = {5.5f, 5.5f};

// Area 1-3's level entries in file order: a hall twice as long as 1-1's (two floor boxes), its
// area A's grunt before the checkpoint halfway along it, area B's two grunts at its far end, the
// companion beside the start and the level script of area 3.
const std::vector<hxSampleLevelEntry>& hxSampleArea3LevelEntries();
// The hall's floor boxes' centres along z, and where the checkpoint stands (x, z).
constexpr float hxSampleLongHallFloors[2] = {0.0f, 20.0f};
constexpr float hxSampleCheckpointAt[2] = {0.0f, 10.0f};

// The areas' rows: each area's level and level-script template (and area 1-3's checkpoint).
std::vector<hxSampleRow> hxSampleAreaRows();
std::vector<hxSampleRow> hxSampleArea3Rows();
