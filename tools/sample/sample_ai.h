// The sample's behaviour-tree enemies and the companion: the grunt's tree, its blackboard layout
// and its scripts (the grunt's own and the tree's three script tasks), and the companion's script
// (their templates are their kinds' records, tools/sample/sample_character.h). The names and
// values are here so that the tests read the files back against them and tick the grunt's tree as
// the game does.
#pragma once
#include <string>
#include <vector>

#include "tools/content/bt_writer.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_character.h"

constexpr const char* hxSampleStrikeScript = "action/script/sample/SampleStrike.lua";
constexpr const char* hxSampleApproachScript = "action/script/sample/SampleApproach.lua";
constexpr const char* hxSampleSidestepScript = "action/script/sample/SampleSidestep.lua";

// The grunt's blackboard: its own position and its target's (the player, or the companion while
// it answers her strike), both Vector3, after the 16 bytes of the key table.
struct hxSampleBlackboardKey {
  const char* name;
  uint32_t offset;
};
constexpr hxSampleBlackboardKey hxSampleGruntKeys[] = {{"self", 16}, {"targ", 32}};
constexpr uint32_t hxSampleGruntBlackboardSize = 48;

// The grunt's fight: health (three of the player's light hits), a strike's damage, its reach
// (along the ground, centre to centre), how near its approach brings it (nearer than this: within
// its reach and the player's), the cool-down between strikes, its walking speed and how far it
// looks for a target; after a strike it waits or steps aside (weights), for the wait's or the
// side-step's seconds.
constexpr float hxSampleGruntHP = 30.0f;
constexpr float hxSampleGruntDamage = 2.0f;
constexpr float hxSampleGruntReach = 1.8f;
constexpr float hxSampleGruntCloseIn = hxSampleGruntReach;
constexpr float hxSampleGruntCoolDown = 1.6f;
constexpr float hxSampleGruntSpeed = 2.0f;
constexpr float hxSampleGruntSight = 25.0f;
constexpr int32_t hxSampleGruntWaitWeight = 3;
constexpr int32_t hxSampleGruntSidestepWeight = 1;
constexpr float hxSampleGruntWaitSeconds = 0.5f;
constexpr float hxSampleGruntSidestepSeconds = 0.6f;

// The companion (her maximum health is her kind's attribute 'H','P',0,0): how far beside the
// player she keeps, how far from the camera's line to the player she steps when caught in it,
// her reach and the seconds between her strikes; a strike takes half the player's damage. She
// strikes only the foe the player struck last or one striking her, at most every 1.5 s: her 5
// then come to a ninth of a player's 10 struck three times a second, so the fights stay the
// player's.
constexpr float hxSampleCompanionFollow = 2.0f;
constexpr float hxSampleCompanionAside = 1.2f;
constexpr float hxSampleCompanionReach = 2.0f;
constexpr float hxSampleCompanionStrikeSeconds = 1.5f;
constexpr float hxSampleCompanionSpeed = 3.5f;

// The grunt's tree as node records in file order: a selector of the strike (within reach, under
// the cool-down), the approach (seen, out of reach), and a weighted random choice of a wait or a
// side-step.
std::vector<BtNode> hxSampleGruntTreeNodes();

// The names of the node types the engine builds in (the script types not among them).
const std::vector<std::string>& hxSampleBuiltinNodeTypes();

// What a tree row's nodes need of the package: each node's type, the script its script node
// names (or empty) and the blackboard keys it reads.
hxSampleFacts hxSampleTreeFacts(const std::vector<BtNode>& nodes);

// The enemy names every area's level script may send the player's and the companion's strikes
// at, as a Lua list ("Enemy", "Dummy" and each area's), for the scripts that look foes up by name.
std::string hxSampleFoeList();

// The grunt's tree, layout and scripts, and the companion's script.
std::vector<hxSampleRow> hxSampleAiRows();
