// The sample's areas as records, one per area: what is the area's own (its chapter and number,
// its name, its par times and segments, the hall its level is made from and the edit that makes
// the area of that hall). Everything else an area needs is derived here once from its record and
// the game's level table: the level index that plays it, the paths of its files, its manifest rows (level,
// level-script template, checkpoint template), the level script's area table, what the checks
// read of its level, and (sample_atlas_screens.cpp) its chapter start's atlases and its name on
// every atlas that lists areas. The tests read the files back against the same records.
#pragma once
#include <string>
#include <vector>

#include "tools/sample/generator.h"
#include "tools/sample/sample_camera.h"
#include "tools/sample/sample_level.h"

// Area 1-3's checkpoint: the name of the dynamic entity marking it, where a restore puts the
// player back, and its small glowing post, which stands beside that place on a body of its own.
constexpr const char* hxSampleCheckpointName = "Checkpoint_1";
constexpr const char* hxSampleCheckpointPostName = "Post_1";
constexpr const char* hxSamplePostTemplate = "action/level/level_1/level_1_3/level/post.ent";
constexpr const char* hxSamplePostPhysics = "action/level/level_1/level_1_3/level/post.phy";
constexpr Vector3 hxSamplePostSize = {0.3f, 1.4f, 0.3f};
// How near the player comes to the post's line across the hall (through the post, square to its
// front) to pass the checkpoint, in metres; beyond the line, anywhere across the hall, it passes.
constexpr float hxSampleCheckpointReach = 1.5f;
// How far the checkpoint's post stands beside its place, along -x: a restore puts the player at
// the place and the companion a metre along +x, both clear of the post, and the player passes the
// checkpoint touching the post on any side.
constexpr float hxSamplePostAside = 0.9f;
// How near the player comes to a boss before its fight starts, in metres.
constexpr float hxSampleBossWakeDistance = 12.0f;
// How long a boss sleeps at most, in seconds of the area's game time from its first frame: a
// player who stands looking at the hall still meets it. Longer than the first view, the screen's
// fade-in and three seconds more.
constexpr float hxSampleBossWakeSeconds = 5.0f;
// Seconds of game time from an area's end by which its result panel has shown, counted and
// closed (it closes 6.375 s after it opens): the chapter's panel follows the last area's as it
// closes, the level having ended with that area.
constexpr float hxSampleAreaResultSeconds = 6.5f;
// Seconds of game time from an area's end until its result panel, its count done (3.05 s, the
// grade's sound), begins to fade out: the music the area's end faded comes back then for a walk
// to a checkpoint, so that the walk is not silent.
constexpr float hxSampleAreaResultHoldSeconds = 4.375f;
// How far the fight camera's framing reaches once a boss is awake (the distance over which a foe's
// weight in it fades out): across the arena's diagonal, so the hall's camera turns and draws back
// to show the boss beside the player wherever the player has room, and the boss camera looks
// toward the point between them. Asleep, it reaches no farther than the boss wakes at: the sleeping boss does
// not draw the camera back. Awake, with less room behind the player, away from the boss, than the
// boss camera needs (hxSampleBossCameraRoom), the reach shrinks with that room, down to the
// distance the boss wakes at against a wall, a corner piece or a prop: there the player's view
// wins over framing a boss across the arena (see the level script's bossFramingReach).
constexpr float hxSampleBossFramingDistance = 30.0f;
// The boss camera stands hxBossCameraBackRadii of the player's camera radii behind the player,
// away from what it frames; where a wall stands there it is pressed against the wall close behind
// the player, or swings round to the boss's side. The level script raises it only while the way
// from the player to that place, away from the boss and this much farther, is clear of the level;
// elsewhere the hall's camera shows the fight, framing the boss the less the less of that way is
// clear (hxSampleBossFramingDistance).
constexpr float hxSampleBossCameraRoom = 1.5f;

struct hxSampleSegment {
  std::vector<std::string> enemies;
  float parTime, comboTarget;
  std::string checkpoint = {};  // passed when the segment has ended, empty for none
  std::string boss = {};        // the enemy whose fall ends the segment with the boss's calls
};

// A hall levels are made from: its entries in file order and its light maps' texture names (two
// per map: irradiance, then mask).
struct hxSampleHall {
  const std::vector<hxSampleLevelEntry>& (*entries)();
  std::vector<std::string> lightMaps;
  const char* floorTemplate;  // the template of the floors the light map lies on
  std::string floorModel;     // their model, which carries the light map's HX_UV1
};
// The hall of area 1-1: the walled arena with its crates, sun and sky.
const hxSampleHall& hxSampleArenaHall();

struct hxSampleArea;
// An area's edit of its hall: appends to *out what the area holds in place of the hall's entry
// (the entry itself to keep it, nothing to take it out). The level script's entry already names
// the area's own level-script template when the edit sees it.
using hxSampleAreaEdit = void (*)(const hxSampleArea& area, const hxSampleLevelEntry& entry,
                                  std::vector<hxSampleLevelEntry>* out);

struct hxSampleArea {
  int chapter;
  int number;  // within the chapter: 2 for 1-2
  // Its name on the areas page and as its chapter start's description. The atlases draw it in
  // every language from this one text (the other languages' captions add their code).
  const char* name;
  float levelParTime;
  std::vector<hxSampleSegment> segments;
  const hxSampleHall* hall;
  hxSampleAreaEdit edit;  // null: the hall as it stands
  const char* layout;     // the level in words, for its manifest row
};

// The areas the package holds, in the order the game plays them: the sample's records, or those
// an hxSampleAreasInUse puts in their place.
const std::vector<hxSampleArea>& hxSampleAreas();
// Makes the package from the given records in place of the sample's while the object lives (a
// test adds an area this way); everything derived from the records follows them.
class hxSampleAreasInUse {
 public:
  explicit hxSampleAreasInUse(std::vector<hxSampleArea> areas);
  ~hxSampleAreasInUse();
  hxSampleAreasInUse(const hxSampleAreasInUse&) = delete;
  hxSampleAreasInUse& operator=(const hxSampleAreasInUse&) = delete;

 private:
  std::vector<hxSampleArea> areas_;
  const std::vector<hxSampleArea>* previous_;
};
// Changes whenever the records in use change, so that what is made from them once is made again.
int hxSampleAreasGeneration();
// The record of chapter-area, or null.
const hxSampleArea* hxSampleAreaAt(int chapter, int number);
// The level index of the game's level table that plays the area (its combat row of the area's
// chapter and number), -1 when the table has none.
int32_t hxSampleAreaLevelIndex(const hxSampleArea& area);
// Why the records in use are refused, empty when they are not: a record whose chapter and number
// no combat level of the game's level table plays, or whose name differs from the name a record
// before it or the short table of the other areas' names already gives its slot (the atlases
// would name the slot both ways).
std::string hxSampleAreaRecordFault();

// The area's slot, as the game's level table and the areas page number areas across chapters:
// (chapter - 1) * 4 + number - 1. The level script's table and its entity's attribute know an
// area by its slot + 1, so that no two chapters' areas share a key.
int hxSampleAreaSlot(const hxSampleArea& area);
// "1-2" for chapter 1's area 2.
std::string hxSampleAreaLabel(int chapter, int number);
// The name of the chapter start's screen before chapter-number, "chapter_start_1_2": its picture
// and its caption family are named after it.
std::string hxSampleChapterStartScreen(int chapter, int number);
// The name of the area slot (the areas page lists areas the package holds no level of too).
const char* hxSampleAreaName(int slot);

// The paths of an area's own files, in its folder action/level/level_C/level_C_A/level/.
struct hxSampleAreaPaths {
  std::string level;
  std::string scriptTemplate;
  std::string checkpointTemplate;  // empty when no segment passes a checkpoint
};
hxSampleAreaPaths hxSampleAreaPathsOf(const hxSampleArea& area);
// The area's level entries in file order: its hall through its edit.
std::vector<hxSampleLevelEntry> hxSampleAreaEntries(const hxSampleArea& area);

// A box that stands on a hall's floor, solid to the figures and the boss camera's rays: a wall, a
// corner piece, a crate or the checkpoint's post. Its entry's name and matrix (which may scale it)
// and the half extents of its box along the matrix's rows.
struct hxSampleSolidBox {
  std::string name;
  const char* templatePath;
  Matrix4x4 matrix;
  Vector3 half;
};
// The solid boxes among a level's entries, in their order.
std::vector<hxSampleSolidBox> hxSampleSolidBoxes(const std::vector<hxSampleLevelEntry>& entries);
// How far point lies from the box, 0 inside it.
float hxSampleSolidDistance(const hxSampleSolidBox& box, Vector3 point);

// The area table as the level script's Lua source holds it.
std::string hxSampleAreaTable();
// What the checks read of an area's level: its entities, the enemies its level script waits for
// and the atlases of its chapter start.
hxSampleFacts hxSampleAreaLevelFacts(const hxSampleArea& area);
// The areas' rows: each area's own rows, and the checkpoints' post.
std::vector<hxSampleRow> hxSampleAreaRows();
// Appends an area's own rows: its level, its level-script template and its checkpoint template.
void hxSampleAddAreaRows(const hxSampleArea& area, std::vector<hxSampleRow>* rows);

// A lasting copy of a derived text, for the records' and rows' const char* fields (one copy per
// distinct text).
const char* hxSampleKeep(const std::string& text);
