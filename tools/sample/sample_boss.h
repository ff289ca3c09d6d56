// The sample's boss and its arena (area 1-4): the boss's tree and its scripts (the grunt's class
// filled with the boss's numbers, the grunt's strike and approach, and its own slam), and the
// arena's rounded corners (the boss's template and capsule are its kind's record,
// tools/sample/sample_character.h). The names and values are here so that the tests read the
// files back against them and tick the boss's tree as the game does.
#pragma once
#include <string>
#include <vector>

#include "tools/content/bt_writer.h"
#include "engine/core/math.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_character.h"
#include "tools/sample/sample_combat.h"

constexpr const char* hxSampleSlamScript = "action/script/sample/SampleSlam.lua";
// The rounded corners' wall piece: its template and its physics.
constexpr const char* hxSampleBendTemplate = "action/level/level_1/level_1_4/level/bend.ent";
constexpr const char* hxSampleBendPhysics = "action/level/level_1/level_1_4/level/bend.phy";

// The boss stands half as large again as the other characters: its level matrix scales the
// figure by 1.5, as its capsule is larger.
constexpr float hxSampleBossScale = 1.5f;

// The boss's fight: health (twelve of the player's light hits), a strike's damage, its reach
// (along the ground, centre to centre, past the target's radius), how near its approach brings it
// (nearer than this: within its reach and within the player's, which is shorter), its walking
// speed and how far it sees once awake (across the arena; asleep it sees no one, see
// hxSampleBossWakeDistance); the cool-downs after a strike and after a slam, the slam's wind-up,
// the weights of strike, slam and wait and the wait's seconds. The companion keeps back from it
// beyond its reach.
constexpr float hxSampleBossHP = 120.0f;
constexpr float hxSampleBossDamage = 4.0f;
constexpr float hxSampleBossReach = 2.2f;
constexpr float hxSampleBossCloseIn = 1.8f;
constexpr float hxSampleBossSpeed = 1.5f;
constexpr float hxSampleBossSight = 30.0f;
constexpr float hxSampleBossStrikeCoolDown = 1.6f;
constexpr float hxSampleBossSlamCoolDown = 3.0f;
constexpr float hxSampleBossSlamWindup = 0.7f;
constexpr int32_t hxSampleBossStrikeWeight = 3;
constexpr int32_t hxSampleBossSlamWeight = 2;
constexpr int32_t hxSampleBossWaitWeight = 1;
constexpr float hxSampleBossWaitSeconds = 0.8f;
constexpr float hxSampleBossKeepBack = 3.2f;

// The arena's corners: each a quarter circle of this radius (its centre this far in from both
// walls) drawn by three straight wall pieces, each across a third of the arc.
constexpr float hxSampleBendRadius = 4.0f;
constexpr int hxSampleBendPieces = 3;
// A corner piece's length along the wall, and its box: as high and thick as the walls.
constexpr float hxSampleBendLength = 2.3f;
constexpr Vector3 hxSampleBendSize = {hxSampleBendLength, hxSampleWallHeight, hxSampleWallThickness};
// Each piece overlaps its neighbours, and the end pieces the walls, so that the corner shows no
// gap; where two overlap, their tops (and their bottoms) would lie in one plane and be drawn over
// each other in stripes. So every other piece, from the first, stands this much higher and reaches
// this much lower (its matrix scales it up), an odd count of pieces putting both end pieces among
// them: no two boxes that overlap share the plane of a top or a bottom.
constexpr float hxSampleBendRise = 0.01f;
static_assert(hxSampleBendPieces % 2 == 1, "both end pieces rise above the walls");

// The boss's tree as node records in file order: a selector of, within reach, a weighted random
// choice of the strike (under its cool-down), the slam (under a longer one) and a wait, and, in
// sight out of reach, the approach.
std::vector<BtNode> hxSampleBossTreeNodes();

// The wall pieces of the four rounded corners (name, matrix) for an arena of the half side.
struct hxSampleBend {
  std::string name;
  Matrix4x4 matrix;
};
std::vector<hxSampleBend> hxSampleBends(float arenaHalf);

// The boss's rows: its tree and scripts, and the corners'.
std::vector<hxSampleRow> hxSampleBossRows();
