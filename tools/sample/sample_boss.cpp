/*
 * Builds the boss's generated files: its Lua class, made by filling the grunt's script with the
 * boss's numbers, the slam script, its behaviour tree written from node records, and the arena's
 * corner wall pieces with their template, physics and box files. hxSampleBossTreeNodes feeds both
 * the tree's bytes and its facts, so what the tests read back matches the nodes written.
 * hxSampleBends gives the matrices at which the level places the corner pieces. hxSampleBossRows
 * gathers every file into rows, each holding the plain function that makes its bytes.
 */
#include "tools/sample/sample_boss.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/physics/physics_world.h"
#include "tools/content/framework_files.h"
#include "tools/sample/sample_ai.h"
#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_boxes.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_level.h"
#include "tools/sample/sample_names.h"

// The approach ends nearer than the close-in distance: where the tree's range check (strict at
// the reach) takes the boss to its strikes, and where the player's hits reach it.
static_assert(hxSampleBossCloseIn <= hxSampleBossReach && hxSampleBossCloseIn <= hxSampleReach);
// Awake, it sees across the arena's diagonal: it comes for the player wherever the player stands;
// and the fight camera frames it across that diagonal.
static_assert(hxSampleBossSight * hxSampleBossSight > 8 * hxSampleArenaHalf * hxSampleArenaHalf);
// Both checks compare squares to avoid a square root: for the arena's half side h the full
// diagonal is 2h√2, whose square is 8h²; a half side of 10 would give 800, under 30² = 900.
static_assert(hxSampleBossFramingDistance * hxSampleBossFramingDistance > 8 * hxSampleArenaHalf * hxSampleArenaHalf);

namespace {

// The grunt's class filled with the boss's numbers.
std::vector<uint8_t> bossScript() {
  // CLASS renames the grunt's class, and every other key receives a boss constant as text, so the
  // boss runs the grunt's script with its own numbers; TURN_RATE is taken from the boss's
  // character record, not from this file's constants.
  return hxSampleTextBytes(hxSampleFillScript("SampleGrunt", {{"CLASS", "SampleBoss"},
                                                      {"GRUNT_HP", hxSampleNumber(hxSampleBossHP)},
                                                      {"GRUNT_DAMAGE", hxSampleNumber(hxSampleBossDamage)},
                                                      {"GRUNT_REACH", hxSampleNumber(hxSampleBossReach)},
                                                      {"GRUNT_CLOSE_IN", hxSampleNumber(hxSampleBossCloseIn)},
                                                      {"GRUNT_SPEED", hxSampleNumber(hxSampleBossSpeed)},
                                                      {"KEEP_BACK", hxSampleNumber(hxSampleBossKeepBack)},
                                                      {"WAKE_DISTANCE", hxSampleNumber(hxSampleBossWakeDistance)},
                                                      {"WAKE_SECONDS", hxSampleNumber(hxSampleBossWakeSeconds)},
                                                      {"TURN_RATE", hxSampleNumber(hxSampleCharacter("boss").turnRate)}}));
}
std::vector<uint8_t> slamScript() {
  // Only the wind-up is filled in from the constants here.
  return hxSampleTextBytes(hxSampleFillScript("SampleSlam", {{"SLAM_WINDUP", hxSampleNumber(hxSampleBossSlamWindup)}}));
}

// The tree's bytes and its facts are built from one node list, so the facts the tests compare
// against describe exactly the nodes written.
std::vector<uint8_t> bossTree() { return writeBtTree(hxSampleBossTreeNodes()); }
hxSampleFacts bossTreeFacts() { return hxSampleTreeFacts(hxSampleBossTreeNodes()); }

// The corners' wall piece: as high and thick as the walls, a little longer than a third of the
// arc's chord so that neighbours meet; the wall's texture one square every 3 m.
constexpr hxSampleBoxModel kBendBoxes[] = {
    {"sample_bend", hxSampleBendSize, BoxUvs::PerFace, hxSampleWallTexture,
     {0.9f, 0.9f, 0.9f, 1}, {hxSampleBendLength / hxSampleWallHeight, 1, 0, 0}, false},
};

// The template names the box's LOD description, the same .lod path that hxSampleAddBox writes for
// this box, and the bend's physics file.
std::vector<uint8_t> bendTemplate() {
  return hxSampleStaticBoxTemplate(hxSampleBoxPath(kBendBoxes[0], ".lod"), hxSampleBendPhysics);
}

std::vector<uint8_t> bendPhysics() {
  // Half the box's size, which the physics box takes as its extents, so the body matches the 2.3 x
  // 3 x 0.5 m mesh.
  return hxSampleStaticBoxPhysics(hxSampleBendSize * 0.5f, hxPhysicsFilterStatic);
}

}  // namespace

std::vector<BtNode> hxSampleBossTreeNodes() {
  const uint32_t self = hxFourCC("self"), target = hxFourCC("targ");
  // Each record holds its type, its parent's index (kBtRoot for the root), its children's indices
  // and its data words; the indices are positions in the nodes vector below, so reordering that
  // vector means renumbering every reference.
  BtNode root{"CompositeSelector", kBtRoot, {1, 8}};
  BtNode inReach{"DecoratorRangeCheck", 0, {2}, {btBits(0.0f), btBits(hxSampleBossReach), self, target}};
  // Weights 3, 2 and 1 out of 6, in the order of the children 3, 5 and 7: the strike is picked
  // half the time, the slam a third and the wait a sixth.
  BtNode choose{"CompositeRandomSelector", 1, {3, 5, 7},
                {uint32_t(hxSampleBossStrikeWeight), uint32_t(hxSampleBossSlamWeight), uint32_t(hxSampleBossWaitWeight)}};
  BtNode strikeCoolDown{"DecoratorCoolDown", 2, {4}, {btBits(hxSampleBossStrikeCoolDown)}};
  BtNode strike{"TaskScript", 3, {}, btScriptData(hxSampleStrikeScript)};
  BtNode slamCoolDown{"DecoratorCoolDown", 2, {6}, {btBits(hxSampleBossSlamCoolDown)}};
  BtNode slam{"TaskScript", 5, {}, btScriptData(hxSampleSlamScript)};
  BtNode wait{"TaskWait", 2, {}, {btBits(hxSampleBossWaitSeconds)}};
  // The two range bands meet at the reach: 0 to 2.2 m leads to the strikes and 2.2 to 30 m to the
  // approach, so every distance within sight falls in one of them.
  BtNode inSight{"DecoratorRangeCheck", 0, {9}, {btBits(hxSampleBossReach), btBits(hxSampleBossSight), self, target}};
  BtNode approach{"TaskScript", 8, {}, btScriptData(hxSampleApproachScript)};
  std::vector<BtNode> nodes = {root, inReach, choose, strikeCoolDown, strike, slamCoolDown, slam, wait, inSight, approach};
  // Names are given by position, so this list must keep the order of nodes.
  const char* const names[] = {"choose", "in reach", "attack", "strike cool-down", "strike", "slam cool-down", "slam",
                               "wait", "in sight", "approach"};
  for (size_t i = 0; i < nodes.size(); ++i) nodes[i].name = names[i];
  return nodes;
}

std::vector<hxSampleBend> hxSampleBends(float arenaHalf) {
  constexpr float kPi = 3.14159265f;
  // Each corner's arc is centred this far in from both walls; its quarter turn is split into
  // hxSampleBendPieces pieces, and half is half a piece's angle, 15 degrees with three pieces.
  const float inset = arenaHalf - hxSampleBendRadius;
  // The chord's middle lies R cos(half a piece's angle) from the arc's centre; the piece's inner
  // face stands on the chord.
  const float half = kPi / 4 / hxSampleBendPieces;
  // With R = 4 and half = 15 degrees, cos is about 0.966, so the chord's middle lies about 3.86 m
  // from the arc's centre; adding half the 0.5 m wall thickness puts the piece's centre about 4.11
  // m out.
  const float out = hxSampleBendRadius * std::cos(half) + hxSampleWallThickness / 2;
  const char* const corners[] = {"NE", "NW", "SW", "SE"};
  // The signs mirror the first quadrant's angles into each corner: NE is +x +z, SW is -x -z.
  const float signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  std::vector<hxSampleBend> bends;
  for (int c = 0; c < 4; ++c) {
    const float sx = signs[c][0], sz = signs[c][1];
    for (int k = 0; k < hxSampleBendPieces; ++k) {
      // Each piece's middle angle: 15, 45 and 75 degrees for k = 0, 1 and 2.
      const float angle = (2 * k + 1) * half;
      const float ux = sx * std::cos(angle), uz = sz * std::sin(angle);
      const float x = sx * inset + ux * out, z = sz * inset + uz * out;
      // Its length along the arc's tangent, its thickness along the arc's radius; every other
      // piece a little taller, about the same middle.
      const float up = k % 2 == 0 ? (hxSampleWallHeight + 2 * hxSampleBendRise) / hxSampleWallHeight : 1.0f;
      // Rows: the box's length axis along the tangent (-uz, ux), its height scaled by up, its
      // thickness along the radius pointing inward (-ux, -uz), then the place at half the wall's
      // height, so the centred box stands on the floor.
      const Matrix4x4 m = {{-uz, 0, ux, 0, 0, up, 0, 0, -ux, 0, -uz, 0, x, hxSampleWallHeight / 2, z, 1}};
      bends.push_back({std::string("Bend_") + corners[c] + "_" + std::to_string(k + 1), m});
    }
  }
  return bends;
}

std::vector<hxSampleRow> hxSampleBossRows() {
  // A field named path holding p, bounded by the content string limit.
  const auto path = [](const char* p) { return hxSampleFieldName{"path", p, hxSampleContentStringMax}; };
  const char* const scriptLoader = "script host (script component, script nodes)";
  hxSampleRow tree{hxSampleBossTree, "behaviour-tree manager (boss's BehaviorTree component)", "writeBtTree",
                   "selector: range 0-2.2 self-targ > random selector (3, 2, 1) of cool-down 1.6 s > SampleStrike, "
                   "cool-down 3 s > SampleSlam and a 0.8 s wait; range 2.2-30 > SampleApproach",
                   hxSampleNameFree, bossTree, {}, hxSampleContentBehaviorTree, {hxSampleGruntLayout}};
  tree.facts = bossTreeFacts;
  // The descriptions spell the constants out by hand (120, 4, 2.2, 1.8 and the rest), so they must
  // be changed together with the constants in sample_boss.h.
  std::vector<hxSampleRow> rows = {
      tree,
      {hxSampleBossScript, scriptLoader, "Lua source",
       "class SampleBoss (the grunt's class): HP 120, damage 4, reach 2.2, closes in to nearer than 1.8 m, 1.5 m/s, "
       "the companion kept 3.2 m back; asleep until the player comes within 12 m or for 5 s",
       hxSampleNameFree, bossScript},
      {hxSampleSlamScript, scriptLoader, "Lua source",
       "class SampleSlam: rears back 0.7 s, then strikes, dealing the damage at the strike's middle", hxSampleNameFree,
       slamScript},
      {hxSampleBendTemplate, "entity manager (template cache)", "EntFile",
       "static; Mesh (corner wall piece) and a static PhysicsRigidBodyScalable", hxSampleNameFree, bendTemplate,
       {{"path", hxSampleBoxPath(kBendBoxes[0], ".lod"), hxSampleContentStringMax}, path(hxSampleBendPhysics)}},
      {hxSampleBendPhysics, "physics engine (rigid body)", "PhysicsFile", "kind 0: one static box body (group Static)",
       hxSampleNameFree, bendPhysics},
  };
  // Appends the bend box's model, renderable, material and LOD rows; the template row above names
  // the same .lod path.
  hxSampleAddBox<kBendBoxes, 0>(&rows, "a corner wall piece: 2.3 x 3 x 0.5 m, the wall's texture");
  return rows;
}
