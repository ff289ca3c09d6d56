/*
 * Makes the grunt's and companion's AI files: a behaviour tree, its blackboard layout and five Lua
 * scripts. One node list, hxSampleGruntTreeNodes, is both written by writeBtTree and read back by
 * hxSampleTreeFacts into the checks' facts, which decodes script paths and key words from each
 * node's data. The scripts are class templates filled through hxSampleFillScript with aiValues'
 * pairs, which turning extends with a kind's turn rate. hxSampleAiRows gathers the seven rows.
 */
#include "tools/sample/sample_ai.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "tools/content/framework_files.h"
#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_combat.h"

// The approach ends nearer than the close-in distance: where the tree's range check (strict at
// the reach) takes the grunt to its strike, and where the player's hits reach it.
static_assert(hxSampleGruntCloseIn <= hxSampleGruntReach && hxSampleGruntCloseIn <= hxSampleReach);

namespace {

// A blackboard key's code as the tree's data words hold it; the names used here are four
// characters each.
uint32_t key(const char* name) { return hxFourCC(name); }

// The type-data words of the built-in types that are blackboard keys, by position.
struct KeyWords {
  const char* type;
  std::vector<size_t> positions;
};
// DecoratorRangeCheck's {2, 3} matches the grunt tree's range nodes, whose data is minimum,
// maximum, self key, target key.
const KeyWords kKeyWords[] = {
    {"DecoratorAngleCheck", {1, 2, 3}}, {"DecoratorDistanceCheck", {1, 2}}, {"DecoratorOnRightSideCheck", {0, 1, 2}},
    {"DecoratorAboveDis", {0, 1}},      {"DecoratorRangeCheck", {2, 3}},    {"DecoratorBool", {0}},
    {"TaskRandomWait", {0, 1}},
};

// Reads the code from its top byte down and drops zero bytes: 0x41420043 gives "ABC".
std::string keyName(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (const char c = char(code >> shift)) text += c;
  return text;
}

// The path a script node's type data names (its length word, then the bytes).
std::string scriptPath(const BtNode& node) {
  if (node.data.empty()) return {};
  std::string path;
  for (size_t i = 1; i < node.data.size(); ++i)
    for (int b = 0; b < 4; ++b) path += char(node.data[i] >> (8 * b));
  return path.substr(0, std::min<size_t>(node.data[0] ? node.data[0] - 1 : 0, path.size()));
}

// The placeholders every AI script is filled with; the numbers are written by hxSampleNumber from
// the shared grunt and companion constants.
std::vector<std::pair<std::string, std::string>> aiValues() {
  return {{"CLASS", "SampleGrunt"},
          {"KEEP_BACK", "nil"},
          {"WAKE_DISTANCE", "nil"},
          {"WAKE_SECONDS", "nil"},
          {"GRUNT_HP", hxSampleNumber(hxSampleGruntHP)},
          {"GRUNT_DAMAGE", hxSampleNumber(hxSampleGruntDamage)},
          {"GRUNT_REACH", hxSampleNumber(hxSampleGruntReach)},
          {"GRUNT_CLOSE_IN", hxSampleNumber(hxSampleGruntCloseIn)},
          {"GRUNT_SPEED", hxSampleNumber(hxSampleGruntSpeed)},
          {"SIDESTEP_SECONDS", hxSampleNumber(hxSampleGruntSidestepSeconds)},
          {"COMPANION_HP", hxSampleNumber(hxSampleCompanionHP)},
          {"COMPANION_FOLLOW", hxSampleNumber(hxSampleCompanionFollow)},
          {"COMPANION_ASIDE", hxSampleNumber(hxSampleCompanionAside)},
          {"COMPANION_REACH", hxSampleNumber(hxSampleCompanionReach)},
          {"COMPANION_STRIKE_SECONDS", hxSampleNumber(hxSampleCompanionStrikeSeconds)},
          {"COMPANION_SPEED", hxSampleNumber(hxSampleCompanionSpeed)},
          {"FOES", hxSampleFoeList()}};
}

// The values and the turn rate of a kind.
std::vector<std::pair<std::string, std::string>> turning(const char* kind) {
  auto values = aiValues();
  values.push_back({"TURN_RATE", hxSampleNumber(hxSampleCharacter(kind).turnRate)});
  return values;
}

std::vector<uint8_t> gruntScript() { return hxSampleTextBytes(hxSampleFillScript("SampleGrunt", turning("grunt"))); }
std::vector<uint8_t> strikeScript() { return hxSampleTextBytes(hxSampleFillScript("SampleStrike", aiValues())); }
std::vector<uint8_t> approachScript() { return hxSampleTextBytes(hxSampleFillScript("SampleApproach", aiValues())); }
std::vector<uint8_t> sidestepScript() { return hxSampleTextBytes(hxSampleFillScript("SampleSidestep", aiValues())); }
std::vector<uint8_t> companionScript() {
  return hxSampleTextBytes(hxSampleFillScript("SampleCompanion", turning("companion")));
}

// The file and its facts come from the same node list, so the checks read what the file holds.
std::vector<uint8_t> gruntTree() { return writeBtTree(hxSampleGruntTreeNodes()); }
hxSampleFacts gruntTreeFacts() { return hxSampleTreeFacts(hxSampleGruntTreeNodes()); }

// Each key keeps the offset hxSampleGruntKeys gives it; the total size is
// hxSampleGruntBlackboardSize, not derived from the offsets.
std::vector<uint8_t> gruntLayout() {
  std::vector<BtKey> keys;
  for (const hxSampleBlackboardKey& k : hxSampleGruntKeys) keys.push_back({k.name, k.offset});
  return writeBtLayout(keys, hxSampleGruntBlackboardSize);
}

}  // namespace

// Each node's second field is its parent's position and its third is its children's positions,
// both in the nodes vector built below, so that vector's order must stay as it is. The root tries,
// in order: reach, then cool-down, then strike; sight from reach outwards, then approach;
// otherwise a weighted random wait or sidestep.
std::vector<BtNode> hxSampleGruntTreeNodes() {
  const uint32_t self = key("self"), target = key("targ");
  BtNode root{"CompositeSelector", kBtRoot, {1, 4, 6}};
  BtNode inReach{"DecoratorRangeCheck", 0, {2}, {btBits(0.0f), btBits(hxSampleGruntReach), self, target}};
  BtNode coolDown{"DecoratorCoolDown", 1, {3}, {btBits(hxSampleGruntCoolDown)}};
  BtNode strike{"TaskScript", 2, {}, btScriptData(hxSampleStrikeScript)};
  BtNode inSight{"DecoratorRangeCheck", 0, {5}, {btBits(hxSampleGruntReach), btBits(hxSampleGruntSight), self, target}};
  BtNode approach{"TaskScript", 4, {}, btScriptData(hxSampleApproachScript)};
  BtNode pause{"CompositeRandomSelector", 0, {7, 8},
               {uint32_t(hxSampleGruntWaitWeight), uint32_t(hxSampleGruntSidestepWeight)}};
  BtNode wait{"TaskWait", 6, {}, {btBits(hxSampleGruntWaitSeconds)}};
  BtNode sidestep{"TaskScript", 6, {}, btScriptData(hxSampleSidestepScript)};
  std::vector<BtNode> nodes = {root, inReach, coolDown, strike, inSight, approach, pause, wait, sidestep};
  const char* const names[] = {"choose", "in reach", "cool-down", "strike", "in sight", "approach", "pause", "wait",
                               "side-step"};
  for (size_t i = 0; i < nodes.size(); ++i) nodes[i].name = names[i];
  return nodes;
}

// The node types the checks take as built in. In a behaviour-tree row, a node of any other type
// must be a script node whose script is a row.
const std::vector<std::string>& hxSampleBuiltinNodeTypes() {
  static const std::vector<std::string> types = {
      "CompositeSequence",      "CompositeSelector",         "CompositeRandomSelector", "CompositeParallel",
      "CompositeParallelAll",   "CompositeParallelAny",      "CompositeParallelOverride", "DecoratorAngleCheck",
      "DecoratorDistanceCheck", "DecoratorOnRightSideCheck", "DecoratorAboveDis",       "DecoratorRangeCheck",
      "DecoratorRandom",        "DecoratorBool",             "DecoratorNot",            "DecoratorNegate",
      "DecoratorCoolDown",      "DecoratorLoopInf",          "DecoratorLoopN",          "DecoratorLoopExec",
      "TaskWait",               "TaskRandomWait",            "TaskForceSuccess",        "TaskForceFail",
      "TaskForceAbort"};
  return types;
}

// Gives one fact per node in file order. A listed key position past the node's data words is
// skipped instead of read.
hxSampleFacts hxSampleTreeFacts(const std::vector<BtNode>& nodes) {
  hxSampleFacts facts;
  for (const BtNode& node : nodes) {
    hxSampleNodeFact fact{node.type, {}, {}};
    if (node.type == "TaskScript" || node.type == "DecoratorScript") fact.script = scriptPath(node);
    for (const KeyWords& k : kKeyWords) {
      if (node.type != k.type) continue;
      for (size_t at : k.positions)
        if (at < node.data.size()) fact.keys.push_back(keyName(node.data[at]));
    }
    facts.nodes.push_back(fact);
  }
  return facts;
}

// Starts from Enemy and Dummy and adds each area segment's enemies once, in first-seen order. With
// no new names the text is "Enemy", "Dummy", each quoted and joined by a comma and a space.
std::string hxSampleFoeList() {
  std::vector<std::string> names = {"Enemy", "Dummy"};
  for (const hxSampleArea& area : hxSampleAreas())
    for (const hxSampleSegment& segment : area.segments)
      for (const std::string& enemy : segment.enemies)
        if (std::find(names.begin(), names.end(), enemy) == names.end()) names.push_back(enemy);
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "\"" : ", \"") + n + "\"";
  return list;
}

std::vector<hxSampleRow> hxSampleAiRows() {
  const char* const scriptLoader = "script host (script component, script nodes)";
  std::vector<std::string> keyNames;
  for (const hxSampleBlackboardKey& k : hxSampleGruntKeys) keyNames.push_back(k.name);
  // Its holds name the layout's row first, as a behaviour-tree row's must, so the checks can find
  // the keys its nodes read.
  hxSampleRow tree{hxSampleGruntTree, "behaviour-tree manager (grunt's BehaviorTree component)", "writeBtTree",
                   "selector: range 0-1.8 self-targ > cool-down 1.6 s > SampleStrike; range 1.8-25 > SampleApproach; "
                   "random selector (3, 1) of a 0.5 s wait and SampleSidestep",
                   hxSampleNameFree, gruntTree, {}, hxSampleContentBehaviorTree, {hxSampleGruntLayout}};
  tree.facts = gruntTreeFacts;
  // The layout row's holds are its key names, in hxSampleGruntKeys' order.
  return {
      tree,
      {hxSampleGruntLayout, "behaviour-tree manager (grunt's blackboard)", "writeBtLayout",
       "self @16, targ @32 (Vector3), 48 bytes", hxSampleNameFree, gruntLayout, {}, hxSampleContentBlackboardLayout,
       keyNames},
      {hxSampleGruntScript, scriptLoader, "Lua source",
       "class SampleGrunt: HP 30, closes in to nearer than 1.8 m; writes self and targ (the player, or chr02 "
       "while it answers her strike) on the ground each frame",
       hxSampleNameFree, gruntScript},
      {hxSampleStrikeScript, scriptLoader, "Lua source",
       "class SampleStrike: plays strike, deals 2 at the clip's middle, Success at its end", hxSampleNameFree,
       strikeScript},
      {hxSampleApproachScript, scriptLoader, "Lua source",
       "class SampleApproach: walks at the foe's speed, Running until nearer than its close-in distance",
       hxSampleNameFree, approachScript},
      {hxSampleSidestepScript, scriptLoader, "Lua source", "class SampleSidestep: 0.6 s to the side", hxSampleNameFree,
       sidestepScript},
      {hxSampleCompanionScript, scriptLoader, "Lua source",
       "class SampleCompanion: HP; follows the player at 2 m, strikes the player's last foe or one striking "
       "her every 1.5 s",
       hxSampleNameFree, companionScript},
  };
}
