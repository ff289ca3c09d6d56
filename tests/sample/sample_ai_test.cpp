// The behaviour-tree enemies and the companion of the generated package: the grunt's tree ticked
// by the engine's executor over its own script tasks (the grunt they act for stood in by a
// journal), its blackboard as the foe's own script writes it; the grunt's and the companion's
// templates, the tree and the layout read back by the engine's readers; and the generator's
// refusals of trees and area levels that would not run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_systems.h"
#include "engine/core/fourcc.h"
#include "engine/core/hash.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_template.h"
#include "engine/script/behavior_tree.h"
#include "engine/script/script_engine.h"
#include "engine/script/script_nodes.h"
#include "tests/sample/sample_package_fixture.h"
#include "tests/sample/script_world.h"
#include "tests/support/script_host.h"
#include "tools/sample/sample_ai.h"
#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_boss.h"
#include "tools/sample/sample_checks.h"
#include "tools/sample/sample_combat.h"

namespace {

// The seed whose next draw gives the 15-bit value: the step's inverse applied to a seed whose
// bits 16 to 30 hold the value.
uint32_t seedDrawing(uint32_t value) {
  const uint32_t a = 214013u, c = 2531011u;
  uint32_t inverse = a;  // Newton's iteration for the inverse of an odd number modulo 2^32
  for (int k = 0; k < 5; ++k) inverse *= 2u - a * inverse;
  return (((value & 0x7FFFu) << 16) - c) * inverse;
}

// Besides the stand-in world: the blackboard class keeps the positions the foe's script writes
// (the test copies them into the native blackboard, which the range checks read), and the grunt
// the task scripts act for notes what they make it do ("strike", "hit" when the strike's damage
// lands, "walk"); it faces its target at once. Its sounds are not the trees' business: they note
// nothing.
constexpr const char* kStandIns = R"(
AiBehaviorTreeNode = {ExecutionStatusFail = 0, ExecutionStatusSuccess = 1, ExecutionStatusRunning = 2,
                      ExecutionStatusAbort = 3}
POSITIONS = {}
AiBehaviorTreeBlackboard = {getValueVector3 = function(board, key) return POSITIONS[key] end,
                            setValueVector3 = function(board, key, v) POSITIONS[key] = v end}
GameEntityComponentBehaviorTree = {getBlackboard = function(component) return FOE_BOARD end}
FOE_BOARD = {}
journal = ''
function note(text) if journal == '' then journal = text else journal = journal .. ' ' .. text end end
grunt = {play = function(g, act) note(act) end, walkAlong = function() note('walk') end,
         strikeTarget = function() note('hit') end, sound = function() end, faceTarget = function() return true end}
SampleGruntByBoard = {[BOARD] = grunt}
)";

// The tree a test ticks, with the script and class of the foe it runs for and the height of the
// foe's centre.
struct TreeUnderTest {
  const char* path;
  const char* script;
  const char* foeClass;
  float centre;
};
const TreeUnderTest kGrunt = {hxSampleGruntTree, hxSampleGruntScript, "SampleGrunt", hxSampleCharacterCentre};
const TreeUnderTest kBoss = {hxSampleBossTree, hxSampleBossScript, "SampleBoss", hxSampleBossCentre};

// A foe's tree over the generated package in the stand-in world, with the foe's script loaded (the
// tree loads its script tasks); `failure` names what could not be made.
struct TreeRig {
  explicit TreeRig(const TreeUnderTest& tree) {
    if (!files.startup(fileRegion.data(), fileRegion.size(), nullptr, nullptr)) {
      failure = "no file system";
      return;
    }
    mountSharedSample(&files);
    if (!script.startHost(TestScriptClasses::None, &files)) {
      failure = "no host";
      return;
    }
    startScriptWorld(&script.host);
    systems.fileSystem = &files;
    systems.scriptEngine = &script.host;
    trees.init(heap.get(), &files);
    trees.registerBuiltinNodeTypes();
    hxAiBehaviorTreeRegisterScriptNodeTypes(&trees);
    trees.context = &systems;
    layout = trees.getBlackboardLayout(hxSampleGruntLayout);
    board = layout ? hxAiBehaviorTreeBlackboard::create(trees.heap, layout) : nullptr;
    instance = trees.createTreeInstance(tree.path);
    if (!board || !instance) failure = "no tree or blackboard";
    else if (script.host.loadScript(tree.script) != 1) failure = std::string("no script ") + tree.script;
    if (!failure.empty()) return;
    lua_pushlightuserdata(script.host.L, board);
    lua_setglobal(script.host.L, "BOARD");
  }
  ~TreeRig() {
    if (instance) trees.releaseTreeInstance(instance);
    hxAiBehaviorTreeBlackboard::destroy(trees.heap, board);
    if (layout) trees.releaseBlackboardLayout(layout);
    trees.shutdown();
    script.stopHost();
    files.shutdown();
  }
  // Copies the 'self' and 'targ' the foe's script wrote (the stand-in blackboard's POSITIONS) into
  // the native blackboard, which the range checks read; false when the script wrote none.
  bool copyPositions() {
    Vector3 self{}, target{};
    if (std::sscanf(run("local s, t = POSITIONS.self, POSITIONS.targ return s.x, s.y, s.z, t.x, t.y, t.z").c_str(),
                    "%f,%f,%f,%f,%f,%f", &self.x, &self.y, &self.z, &target.x, &target.y, &target.z) != 6)
      return false;
    hxAiBehaviorTreeBlackboard::setValueVector3(board, hxFourCC("self"), self);
    hxAiBehaviorTreeBlackboard::setValueVector3(board, hxFourCC("targ"), target);
    return true;
  }
  std::string run(const std::string& chunk) { return runLuaChunk(script.host.L, chunk); }

  std::vector<uint8_t> fileRegion = std::vector<uint8_t>(1u << 20);
  hxFileSystem files;
  TestScriptHost script;
  TestHeap heap{4 << 20};
  hxGameEngineSystems systems{};
  hxAiBehaviorTreeManager trees;
  hxAiBehaviorTreeBlackboardLayout* layout = nullptr;
  hxAiBehaviorTreeBlackboard* board = nullptr;
  hxAiBehaviorTreeInstance* instance = nullptr;
  std::string failure;
};

// A foe's tree over the generated package, ticked every 1/8 s (exact in binary) from time 0 for
// `ticks` ticks with the shared seed starting at `seed`. The foe stands at the origin and the
// player `distance` metres along z, each with its centre at its capsule's height; the blackboard
// holds 'self' and 'targ' as the foe's own script writes them in its update (at time 0 and, when
// `slept` is above 0, again that many seconds later; with `held`, the foe held by its level first),
// and the grunt the tasks act for has the foe's reach, close-in distance, speed and target. Each
// tick writes what the tasks did and the active list; equal ticks in a row are written once with
// their count.
std::string treeTicks(const TreeUnderTest& tree, float distance, uint32_t seed, int ticks, float slept = 0,
                      bool held = false) {
  LogCapture log;
  std::string out;
  {
    TreeRig rig(tree);
    out = rig.failure;
    if (out.empty()) {
      rig.run(kStandIns);
      char place[512];
      std::snprintf(place, sizeof(place),
                    "foe = %s:new() addEntity(1, 'player', 0, %.9g, {HP = 1, init = function() end})\n"
                    "addEntity(2, 'Foe', 0, 0, foe) entities[1].y, entities[2].y = %.9g, %.9g\n"
                    "if %s then foe:hold() end\n"
                    "foe:preUpdate({dt = 0, now = 0})\n"
                    "if %.9g > 0 then foe:preUpdate({dt = 0, now = %.9g}) end\n"
                    "grunt.reach, grunt.closeIn, grunt.speed, grunt.target = foe.reach, foe.closeIn, foe.speed, "
                    "foe.target",
                    tree.foeClass, double(distance), double(hxSampleCharacterCentre), double(tree.centre),
                    held ? "true" : "false", double(slept), double(slept));
      rig.run(place);
      if (!rig.copyPositions()) out = "the foe's script wrote no 'self' and 'targ'";
      rig.trees.seed = seed;
      std::string last;
      int repeats = 0;
      const auto flush = [&] {
        if (repeats) out += (out.empty() ? "" : " | ") + last + (repeats > 1 ? " x" + std::to_string(repeats) : "");
      };
      for (int k = 0; k < ticks; ++k) {
        rig.instance->update(float(k) * 0.125f, rig.board, &rig.trees.seed);
        std::string tick = rig.run("local j = journal journal = '' return j");
        tick += (tick.empty() ? "[" : " [");
        for (uint64_t i = 0; i < rig.instance->active.size; ++i)
          tick += (i ? " " : "") + std::to_string(rig.instance->active[i]);
        tick += "]";
        if (tick == last) {
          ++repeats;
          continue;
        }
        flush();
        last = tick;
        repeats = 1;
      }
      flush();
    }
  }
  for (const std::string& m : log.messages()) out += " LOG: " + m;
  return out;
}

// Node indices: 2 the cool-down, 3 the strike, 5 the approach, 7 the wait, 8 the side-step.
TEST(SampleGruntTree, ChoosesByTheTargetsDistanceAndTheSharedDraws) {
  const uint32_t firstChild = 1;  // seed 1 draws 41 of 32767: the weighted draw keeps the wait
  const uint32_t drawsOne = seedDrawing(0x7FFF);  // r = 1: the draw reaches the side-step
  struct Case {
    const char* what;
    float distance;
    uint32_t seed;
    int ticks;
    const char* expected;
    bool held = false;
  };
  const Case cases[] = {
      // Out of reach, in sight: the approach walks on, running, every tick.
      {"far", 10.0f, firstChild, 12, "walk [5] x12"},
      // Out of sight: the weighted pause, a 0.5 s wait, then the root again.
      {"out of sight", 30.0f, firstChild, 12, "[7] x4 | [] | [7] x4 | [] | [7] x2"},
      // Within reach: the strike (its damage at the clip's middle, 0.25 s; its end at 0.5 s), the
      // cool-down's 1.6 s (to 2.125 s, the first tick past it), the strike refusing the repeat, so
      // the pause: the wait to 2.625 s; the root again at 2.75 s strikes anew.
      {"in reach, wait", 1.0f, firstChild, 23,
       "strike [3] | [3] | hit [3] | [3] | [2] x13 | [7] x4 | [] | strike [3]"},
      // A draw of a half (v = 2 of the weights' 4) is still within the wait's weight of 3.
      {"in reach, middle draw", 1.0f, seedDrawing(0x4000), 23,
       "strike [3] | [3] | hit [3] | [3] | [2] x13 | [7] x4 | [] | strike [3]"},
      // The same with a draw of 1: the side-step, 0.6 s (to 2.75 s), then the strike.
      {"in reach, side-step", 1.0f, drawsOne, 24,
       "strike [3] | [3] | hit [3] | [3] | [2] x13 | walk [8] x5 | [] | strike [3]"},
      // Held by its level (its area not begun), the player within reach: asleep, its target its own
      // place, so no range holds; the side-step drawn has no one to face and refuses, so the wait
      // runs: it stays where it stands.
      {"held, side-step drawn", 1.0f, drawsOne, 12, "[7] x4 | [] | [7] x4 | [] | [7] x2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string first = treeTicks(kGrunt, c.distance, c.seed, c.ticks, 0, c.held);
    EXPECT_EQ(first, c.expected);
    EXPECT_EQ(treeTicks(kGrunt, c.distance, c.seed, c.ticks, 0, c.held), first) << "the same choices on every run";
  }
}

// Node indices: 3 the strike's cool-down, 4 the strike, 5 the slam's cool-down, 6 the slam, 7 the
// wait, 9 the approach. The weights 3, 2, 1 give running sums 3, 5, 6: a draw r gives v = [6r],
// the strike for v up to 3, the slam for 4 and 5, the wait only for r = 1.
TEST(SampleBossTree, ChoosesAStrikeASlamOrAWaitByTheSharedDraws) {
  const uint32_t firstChild = 1;                  // seed 1 draws 41 of 32767: v = 0, the strike
  const uint32_t drawsSlam = seedDrawing(0x5800);  // r = 0.6875..., v = 4: the slam to the front
  const uint32_t drawsOne = seedDrawing(0x7FFF);   // r = 1, v = 6: the wait to the front
  struct Case {
    const char* what;
    float distance;
    uint32_t seed;
    int ticks;
    const char* expected;
    float slept = 0;  // seconds between the boss's two updates
  };
  const Case cases[] = {
      // Within the distance it wakes at (12 m), out of reach (2.2 m): awake, the approach walks on.
      {"far", 10.0f, firstChild, 8, "walk [9] x8"},
      // Beyond the distance it wakes at: asleep, its target its own place; the tree stays idle.
      {"asleep", 12.5f, firstChild, 8, "[] x8"},
      // Awake once it has slept its seconds, it sees across the arena (30 m): the approach.
      {"awake across the arena", 20.0f, firstChild, 8, "walk [9] x8", hxSampleBossWakeSeconds},
      // Out of sight even awake: no child can start, the tree stays idle.
      {"out of sight", 31.0f, firstChild, 8, "[] x8", hxSampleBossWakeSeconds},
      // The strike (its damage at 0.25 s, its end at 0.5 s), its 1.6 s cool-down to 2.125 s, the
      // strike refusing the repeat: the selector's next child, the slam: it rears back ("hit")
      // for 0.7 s, strikes at 2.875 s, deals its damage at 3.125 s (0.95 s in), ends at 3.375 s
      // (1.2 s in); its 3 s cool-down to 6.375 s, its refusal, the 0.8 s wait to 7.25 s, where
      // the choice ends and the root is idle for that tick.
      {"in reach, strike first", 1.0f, firstChild, 59,
       "strike [4] | [4] | hit [4] | [4] | [3] x13 | hit [6] | [6] x5 | strike [6] | [6] | hit [6] | [6] | [5] x24 | "
       "[7] x7 | []"},
      // The slam drawn first takes the front (the strike second): the slam from 0 s, its
      // cool-down from 1.25 s to 4.25 s, the strike, its cool-down from 4.75 s to 6.375 s, the wait.
      {"in reach, slam first", 1.0f, drawsSlam, 59,
       "hit [6] | [6] x5 | strike [6] | [6] | hit [6] | [6] | [5] x24 | strike [4] | [4] | hit [4] | [4] | [3] x13 | "
       "[7] x7 | []"},
      // A draw of 1 brings the wait to the front: 0.8 s, then the choice ends.
      {"in reach, wait first", 1.0f, drawsOne, 8, "[7] x7 | []"},
      // Just inside its reach along the ground, where its centre stands higher than the player's:
      // the strike, as at any distance within the reach.
      {"just in reach", hxSampleBossReach - 0.02f, firstChild, 6, "strike [4] | [4] | hit [4] | [4] | [3] x2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string first = treeTicks(kBoss, c.distance, c.seed, c.ticks, c.slept);
    EXPECT_EQ(first, c.expected);
    EXPECT_EQ(treeTicks(kBoss, c.distance, c.seed, c.ticks, c.slept), first) << "the same choices on every run";
  }
}

// A foe turns to face the player before its swing starts, whichever way it stood, and whether it
// walked in or stood within reach: its own script and the tree's tasks run over the tree, a frame
// of 1/60 s, the player standing at the origin. At the first swing its front is within 15 degrees
// of the player (each figure turns on while it swings). The boss's front carries its 1.5 scale.
TEST(SampleFoes, FaceThePlayerWhenTheirSwingStarts) {
  struct Case {
    const char* what;
    const TreeUnderTest& tree;
    float x, z;     // where it stands
    float heading;  // degrees from +z toward +x that it faces
  };
  const Case cases[] = {
      {"a grunt from the north, facing north", kGrunt, 0, 6, 0},
      {"a grunt from the south, facing south as the areas set it down", kGrunt, 0, -6, 180},
      {"a grunt in reach, its back to the player", kGrunt, 0, 1.2f, 0},
      {"a grunt in reach, its side to the player", kGrunt, -1.2f, 0, 0},
      {"the boss in reach, its back to the player", kBoss, 0, 1.5f, 0},
      {"the boss from the east, facing north", kBoss, -6, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    TreeRig rig(c.tree);
    ASSERT_EQ(rig.failure, "");
    rig.run(kStandIns);
    const float scale = &c.tree == &kBoss ? 1.5f : 1.0f;
    char place[2048];
    std::snprintf(place, sizeof(place), R"(
      GameEntityComponentBehaviorTree.getBlackboard = function(component) return BOARD end
      SampleGruntByBoard = {}
      foe = %s:new()
      addEntity(1, 'player', 0, 0, {HP = 100, init = function() end})
      addEntity(2, 'Foe', %.9g, %.9g, foe)
      local cos, sin, s = cosSinDegrees(%.9g)
      s = %.9g
      entities[2].axes = {Vector3.create(s * cos, 0, -s * sin), Vector3.create(0, s, 0), Vector3.create(s * sin, 0, s * cos)}
      function offAtSwing()
        local list = fades.Foe or {}
        for k = 1, #list do
          if list[k] == 'strike true' then
            local e, p = entities[2], entities[1]
            local f, x, z = e.axes[3], p.x - e.x, p.z - e.z
            return atan2Degrees(f.z * x - f.x * z, f.x * x + f.z * z)
          end
        end
        return 'none'
      end)",
                  c.tree.foeClass, double(c.x), double(c.z), double(c.heading), double(scale));
    rig.run(place);
    rig.trees.seed = 1;
    std::string off = "none";
    for (int frame = 1; frame <= 300 && off == "none"; ++frame) {
      const float now = float(frame) / 60;
      rig.run("foe:preUpdate({dt = 1 / 60, now = " + std::to_string(now) + "})");
      ASSERT_TRUE(rig.copyPositions()) << (log.messages().empty() ? "" : log.messages().back());
      rig.instance->update(now, rig.board, &rig.trees.seed);
      off = rig.run("return offAtSwing()");
    }
    ASSERT_NE(off, "none") << "no swing in 5 s";
    EXPECT_NEAR(std::stod(off), 0, 15) << "degrees between its front and the player as its swing starts";
  }
}

class SampleAiFiles : public SamplePackageTest {};

// The layout: the two Vector3 keys after the key table; the grunt's BehaviorTree component names
// its tree, its layout and its script, in that order, as strings.
TEST_F(SampleAiFiles, TheLayoutAndTheGruntsTreeComponentReadBack) {
  hxAiBehaviorTreeManager trees;
  TestHeap btHeap{1 << 20};
  trees.init(btHeap.get(), &files);
  trees.registerBuiltinNodeTypes();
  hxAiBehaviorTreeBlackboardLayout* layout = trees.getBlackboardLayout(hxSampleGruntLayout);
  ASSERT_NE(layout, nullptr);
  ASSERT_EQ(layout->keyCount, 2u);
  EXPECT_EQ(layout->dataSize, 48u);
  EXPECT_EQ(layout->keyTable[0], hxFourCC("self"));
  EXPECT_EQ(layout->keyTable[1], hxFourCC("targ"));
  EXPECT_EQ(layout->keyTable[2], 16u);
  EXPECT_EQ(layout->keyTable[3], 32u);
  trees.releaseBlackboardLayout(layout);
  trees.shutdown();

  const uint32_t hash = hxHashFnv1a(hxSampleGruntTemplate);
  const hxEntityTemplate* t = manager.getEntityFile(hxSampleGruntTemplate, hash);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->componentTypes[0], uint32_t(TypeBehaviorTree));
  ASSERT_EQ(t->propertyCounts[0], 3u);
  const char* expected[] = {hxSampleGruntTree, hxSampleGruntLayout, hxSampleGruntScript};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t->propertyKinds[i], uint32_t(PropertyString));
    EXPECT_STREQ(reinterpret_cast<const char*>(t->propertyValues[i]), expected[i]);
  }
  manager.releaseEntityFile(hash);
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
}

// ---- the generator's refusals

std::vector<uint8_t> noBytes() { return {}; }

// A tree row over the facts, checked against a layout holding 'self' and 'targ' and the row of
// one script task.
hxSampleRow treeRow(hxSampleFacts (*facts)()) {
  hxSampleRow tree{"ai/t.bt", "test", "test", "test", hxSampleNameFree, noBytes, {}, hxSampleContentBehaviorTree,
                   {"ai/t.bbl"}};
  tree.facts = facts;
  return tree;
}
std::vector<hxSampleRow> treeRows(hxSampleFacts (*facts)()) {
  return {treeRow(facts),
          {"ai/t.bbl", "test", "test", "test", hxSampleNameFree, noBytes, {}, hxSampleContentBlackboardLayout,
           {"self", "targ"}},
          {"script/Task.lua", "test", "test", "test", hxSampleNameFree, noBytes}};
}
hxSampleFacts nodes(std::vector<hxSampleNodeFact> list) {
  hxSampleFacts facts;
  facts.nodes = std::move(list);
  return facts;
}

// A checkpoint's template, dynamic or static.
template <uint32_t Dynamic>
std::vector<uint8_t> postTemplate() {
  EntFile f;
  f.dynamic = Dynamic;
  return f.bytes();
}

// An area level (its entities with templates, the enemies its script waits for, the checkpoints it
// passes and the chapter-start atlases it needs), a companion template row of the given
// attributes and components, the checkpoint "Post"'s template and the atlas "ui/start.tex".
std::vector<hxSampleRow> areaRows(hxSampleFacts (*level)(), hxSampleFacts (*companion)(),
                                  std::vector<uint8_t> (*post)() = postTemplate<1>) {
  hxSampleRow levelRow{"level/area.lvl", "test", "test", "test", hxSampleNameFree, noBytes};
  levelRow.facts = level;
  hxSampleRow companionRow{"character/chr02.ent", "test", "test", "test", hxSampleNameFree, noBytes};
  companionRow.facts = companion;
  return {levelRow, companionRow, {"level/post.ent", "test", "test", "test", hxSampleNameFree, post},
          {"ui/start.tex", "test", "test", "test", hxSampleNameFree, noBytes}};
}
hxSampleFacts areaLevel(std::vector<std::string> enemies, std::vector<std::string> checkpoints = {"Post"},
                        std::vector<std::string> atlases = {"ui/start.tex"}) {
  hxSampleFacts facts;
  facts.entities = {{"LevelStart", "start.ent"}, {"Grunt_1", "grunt.ent"}, {"chr02", "character/chr02.ent"},
                    {"Post", "level/post.ent"}};
  facts.enemies = std::move(enemies);
  facts.checkpoints = std::move(checkpoints);
  facts.atlases = std::move(atlases);
  return facts;
}
hxSampleFacts companionOf(std::vector<std::string> attributes, bool script) {
  hxSampleFacts facts;
  facts.attributes = std::move(attributes);
  if (script) facts.components = {{hxFourCC("scpt"), TypeScript, {}}};
  facts.components.push_back({hxFourCC("phys"), TypePhysicsCharacter, {}});
  return facts;
}

TEST(SampleAiRows, TheCheckRefusesTreesAndAreasThatWouldNotRun) {
  std::string error;
  ASSERT_TRUE(hxSampleCheckRows(hxSampleManifest(), &error)) << error;
  using Rows = std::vector<hxSampleRow> (*)();
  struct Case {
    const char* what;
    Rows rows;
    const char* path;     // the row the refusal names, empty when the rows pass
    const char* message;
  };
  const Case cases[] = {
      {"a sound tree",
       [] { return treeRows([] {
              return nodes({{"CompositeSelector", {}, {}}, {"DecoratorRangeCheck", {}, {"self", "targ"}},
                            {"TaskScript", "script/Task.lua", {}}});
            }); },
       "", ""},
      {"a type neither built in nor a script node",
       [] { return treeRows([] { return nodes({{"CompositeSelector", {}, {}}, {"TaskDance", {}, {}}}); }); },
       "ai/t.bt", "node 1 (TaskDance) is of a type the engine does not build in"},
      {"a script node without its script's row",
       [] { return treeRows([] { return nodes({{"TaskScript", "script/Missing.lua", {}}}); }); }, "ai/t.bt",
       "names the script script/Missing.lua, which is no row"},
      {"a key the layout lacks",
       [] { return treeRows([] { return nodes({{"DecoratorRangeCheck", {}, {"self", "prey"}}}); }); }, "ai/t.bt",
       "reads the key 'prey', which the layout ai/t.bbl does not hold"},
      {"a sound area",
       [] { return areaRows([] { return areaLevel({"Grunt_1"}); }, [] { return companionOf({"HP"}, true); }); }, "",
       ""},
      {"an enemy the level lacks",
       [] { return areaRows([] { return areaLevel({"Grunt_1", "Grunt_2"}); },
                            [] { return companionOf({"HP"}, true); }); },
       "level/area.lvl", "waiting for the enemy Grunt_2, which the level does not hold"},
      {"a companion without her health attribute",
       [] { return areaRows([] { return areaLevel({"Grunt_1"}); }, [] { return companionOf({"cmRd"}, true); }); },
       "level/area.lvl", "has no attribute 'H','P',0,0"},
      {"a companion without a script",
       [] { return areaRows([] { return areaLevel({"Grunt_1"}); }, [] { return companionOf({"HP"}, false); }); },
       "level/area.lvl", "has no Script component"},
      {"a checkpoint the level lacks",
       [] { return areaRows([] { return areaLevel({"Grunt_1"}, {"Post_2"}); },
                            [] { return companionOf({"HP"}, true); }); },
       "level/area.lvl", "passing the checkpoint Post_2, which is no dynamic entity of the level"},
      {"a static checkpoint",
       [] { return areaRows([] { return areaLevel({"Grunt_1"}); }, [] { return companionOf({"HP"}, true); },
                            postTemplate<0>); },
       "level/area.lvl", "passing the checkpoint Post, which is no dynamic entity of the level"},
      {"an area without its chapter-start atlas",
       [] { return areaRows([] { return areaLevel({"Grunt_1"}, {}, {"ui/start.tex", "ui/start_en.tex"}); },
                            [] { return companionOf({"HP"}, true); }); },
       "level/area.lvl", "has no chapter-start atlas ui/start_en.tex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    error.clear();
    const bool accepted = hxSampleCheckRows(c.rows(), &error);
    if (!*c.path) {
      EXPECT_TRUE(accepted) << error;
      continue;
    }
    EXPECT_FALSE(accepted);
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}


}  // namespace
