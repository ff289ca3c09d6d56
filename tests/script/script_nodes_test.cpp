/*
 * Tests the two script node types of the behaviour-tree manager, TaskScript and DecoratorScript,
 * and how a class name is cut out of a script path. Each node case writes Lua class files with
 * scriptClass or writeScript and a tree file with instanceOf, which also creates an instance. The
 * case then drives the instance with tick or abort and releases it through the manager. The Lua
 * methods record their calls with note, so each check compares the journal and the active node
 * indices with the calls expected, in order.
 */
#include <gtest/gtest.h>

#include "engine/script/script_class_name.h"
#include "tests/script/script_world_fixture.h"

namespace {

class ScriptNodeTest : public ScriptWorldFixture {
 protected:
  // A class file named name whose body (after new, init and release) is given.
  std::string scriptClass(const std::string& name, const std::string& body) {
    // The class table is its own __index, so every object made by new finds its methods in that
    // one shared table. Functions added to or removed from the table later reach objects already
    // made, which the redefinition cases rely on. init and release note themselves, so creation
    // and release show in the journal.
    return writeScript(name + ".lua", name + " = {}\n" + name + ".__index = " + name + "\nfunction " + name +
                                          ":new() return setmetatable({}, " + name + ") end\nfunction " + name +
                                          ":init() note('init') end\nfunction " + name +
                                          ":release() note('release') end\n" + body);
  }

  // A refused tree file gives null here, which the refusal cases expect.
  hxAiBehaviorTreeInstance* instanceOf(const std::string& name, const std::vector<BtNode>& nodes) {
    EXPECT_TRUE(dir.write("pkg/" + name, writeBtTree(nodes)));
    return trees.createTreeInstance(("pkg/" + name).c_str());
  }

  // Updates with the given time, no further context and the manager's seed, then appends the
  // active node indices to the journal. A task that notes 'run' at time 1 and stays active gives
  // "run 1 [0]". An empty journal leaves a leading space, as in " []".
  std::string tick(hxAiBehaviorTreeInstance* instance, float time) {
    instance->update(time, nullptr, &trees.seed);
    std::string list = "[";
    for (uint64_t i = 0; i < instance->active.size; ++i) list += (i ? " " : "") + std::to_string(instance->active[i]);
    return takeJournal() + " " + list + "]";
  }

  // The type data names the script at path; the parent is the root unless an index is given.
  BtNode task(const std::string& path, uint32_t parent = kBtRoot) {
    return {"TaskScript", parent, {}, btScriptData(path)};
  }
  BtNode decorator(const std::string& path, uint32_t child, uint32_t parent = kBtRoot) {
    return {"DecoratorScript", parent, {child}, btScriptData(path)};
  }
};

TEST_F(ScriptNodeTest, ARunningTaskStaysActiveUntilAborted) {
  const std::string path = scriptClass("Runner", R"(
function Runner:onExit(data, time, nodes, instance, blackboard, seed) note('exit', data, time, nodes, blackboard, seed) end
function Runner:execute(data, time) note('run', time) return 2 end
)");
  hxAiBehaviorTreeInstance* instance = instanceOf("run.bt", {task(path)});
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(takeJournal(), "init");
  EXPECT_EQ(tick(instance, 1.0f), "run 1 [0]");
  EXPECT_EQ(tick(instance, 2.5f), "run 2.5 [0]");
  instance->abort();
  // The abort reaches onExit with time 0. The data and nodes arrive as light userdata, the
  // blackboard and seed as null userdata.
  EXPECT_EQ(takeJournal(), "exit ptr 0 ptr null null");
  trees.releaseTreeInstance(instance);
  EXPECT_EQ(takeJournal(), "release");
}

TEST_F(ScriptNodeTest, ExecuteResultsAreNumbersOrNumericStrings) {
  struct Case {
    const char* result;
    const char* tick;
  };
  // Only the two numeric strings leave the task active after its first tick. The number 7, the
  // fraction 1.9, a table, nil and a raised error all leave nothing active.
  const std::vector<Case> cases = {
      {"'2'", " [0]"},       {"{}", " []"},     {"1.9", " []"},      {"nil", " []"},
      {"error('x')", " []"}, {"7", " []"},      {"'2.7'", " [0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // execute looks resultOf up at each call, so redefining this global is the only thing that
    // changes from case to case.
    lua(std::string("function resultOf() return ") + c.result + " end");
    const std::string path = scriptClass("Answer", "function Answer:execute() return resultOf() end\n");
    hxAiBehaviorTreeInstance* instance = instanceOf("answer.bt", {task(path)});
    ASSERT_NE(instance, nullptr);
    takeJournal();
    EXPECT_EQ(tick(instance, 0.0f), c.tick);
    trees.releaseTreeInstance(instance);
  }
}

TEST_F(ScriptNodeTest, AnOnEnterAnsweringNilDoesNotStartTheTask) {
  const std::string path = scriptClass("Shy", R"(
function Shy:onEnter() note('enter') return nil end
function Shy:execute() note('run') return 2 end
)");
  hxAiBehaviorTreeInstance* instance = instanceOf("shy.bt", {task(path)});
  takeJournal();
  // onEnter runs, but execute is never reached and no node stays active.
  EXPECT_EQ(tick(instance, 0.0f), "enter []");
  trees.releaseTreeInstance(instance);
}

TEST_F(ScriptNodeTest, ATaskWithoutExecuteFailsAtItsFirstTick) {
  const std::string path = scriptClass("Idle", "");
  hxAiBehaviorTreeInstance* instance = instanceOf("idle.bt", {task(path)});
  takeJournal();
  EXPECT_EQ(tick(instance, 0.0f), " []");
  trees.releaseTreeInstance(instance);
}

TEST_F(ScriptNodeTest, ADecoratorWithOnlyInitAndReleasePassesThrough) {
  const std::string inner = scriptClass("Inner", "function Inner:execute() note('inner') return 2 end\n");
  const std::string outer = scriptClass("Plain", "");
  // Node 0 is the decorator with child 1; node 1 is the task, parented to node 0.
  hxAiBehaviorTreeInstance* instance = instanceOf("plain.bt", {decorator(outer, 1), task(inner, 0)});
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(takeJournal(), "init init");
  // The decorator adds no calls of its own. The running child keeps node 1 active, and once
  // execute answers 1 the list empties.
  EXPECT_EQ(tick(instance, 0.0f), "inner [1]");
  lua("function Inner:execute() note('inner') return 1 end");
  EXPECT_EQ(tick(instance, 0.0f), "inner []");
  trees.releaseTreeInstance(instance);
}

TEST_F(ScriptNodeTest, DecoratorCallsGetTheirArgumentsAndOnExitMakesNoScriptCall) {
  const std::string inner = scriptClass("Leaf", "function Leaf:execute() return 2 end\n");
  const std::string outer = scriptClass("Gate", R"(
function Gate:canExecute(...) note('can', select('#', ...), ...) return true end
function Gate:onEnter(...) note('enter', select('#', ...)) return true end
function Gate:onExit() note('gate exit') end
function Gate:onChildExit(data, time, child, status, ...) note('child', child, status, select('#', ...)) return '1' end
)");
  hxAiBehaviorTreeInstance* instance = instanceOf("gate.bt", {decorator(outer, 1), task(inner, 0)});
  takeJournal();
  // canExecute gets four arguments, with the time 3 second, and onEnter gets six, as select('#')
  // reports.
  EXPECT_EQ(tick(instance, 3.0f), "can 4 ptr 3 null ptr enter 6 [1]");
  instance->abort();
  // Aborting reports the running child, index 1, with status 3 to onChildExit, which gets four
  // further arguments.
  EXPECT_EQ(takeJournal(), "child 1 3 4");
  // A second run, ended from above: the decorator's exit calls no script.
  EXPECT_EQ(tick(instance, 4.0f), "can 4 ptr 4 null ptr enter 6 [1]");
  trees.releaseTreeInstance(instance);
  EXPECT_EQ(takeJournal(), "release release");
}

// Whether a function is defined is asked at each call: methods a reloaded class adds to the
// table its instances share are called, and one it drops is no longer.
TEST_F(ScriptNodeTest, FunctionsAddedOrDroppedAfterTheTreeWasMadeAreFollowed) {
  const std::string leaf = scriptClass("Late", "");
  const std::string gate = scriptClass("LateGate", "");
  hxAiBehaviorTreeInstance* instance = instanceOf("late.bt", {decorator(gate, 1), task(leaf, 0)});
  ASSERT_NE(instance, nullptr);
  takeJournal();
  EXPECT_EQ(tick(instance, 0.0f), " []") << "a task without execute fails";
  // `Late or {}` keeps the existing table, so the objects already made see the methods added here.
  lua(R"(
Late = Late or {}
function Late:onEnter() note('enter') return true end
function Late:execute() note('run') return 1 end
function Late:onExit() note('exit') end
LateGate = LateGate or {}
function LateGate:canExecute() note('can') return true end
function LateGate:onEnter() note('gate') return true end
function LateGate:onChildExit(data, time, child, status) note('child', status) return status end
)");
  // Every callback now runs in turn. execute answering 1 ends the task, onChildExit passes status
  // 1 on, and nothing stays active.
  EXPECT_EQ(tick(instance, 1.0f), "can gate enter run exit child 1 []");
  lua("Late.onEnter = nil LateGate.canExecute = nil LateGate.onChildExit = nil Late.execute = nil");
  // With canExecute gone the gate still enters, and the task, left with neither onEnter nor
  // execute, still gets its onExit.
  EXPECT_EQ(tick(instance, 2.0f), "gate exit []");
  trees.releaseTreeInstance(instance);
}

TEST_F(ScriptNodeTest, TwoNodesNamingOneScriptShareTheFileWithOwnInstances) {
  const std::string path = writeScript("Count.lua", R"(
runs = (runs or 0) + 1
Count = {}
Count.__index = Count
function Count:new() made = (made or 0) + 1 return setmetatable({}, Count) end
function Count:init() end
function Count:release() end
function Count:execute() self.n = (self.n or 0) + 1 note(self.n) return 1 end
function CountUnload() note('unload') end
)");
  const std::vector<BtNode> nodes = {{"CompositeSequence", kBtRoot, {1, 2}}, task(path, 0), task(path, 0)};
  hxAiBehaviorTreeInstance* a = instanceOf("count.bt", nodes);
  hxAiBehaviorTreeInstance* b = trees.createTreeInstance("pkg/count.bt");
  ASSERT_NE(b, nullptr);
  // The file ran once for the whole tree, while new ran four times: one object per node in each of
  // the two tree instances.
  EXPECT_EQ(lua("return runs"), "1");
  EXPECT_EQ(lua("return made"), "4");
  // Each node counts in its own object, so one tick notes "1 1" and the next "2 2". The second
  // tree instance starts again at 1.
  EXPECT_EQ(tick(a, 0.0f), "1 1 []");
  EXPECT_EQ(tick(a, 0.0f), "2 2 []");
  EXPECT_EQ(tick(b, 0.0f), "1 1 []");
  trees.releaseTreeInstance(a);
  EXPECT_EQ(takeJournal(), "");
  trees.releaseTreeInstance(b);  // the tree's last use: both nodes drop theirs
  // Only the release of the tree's last instance calls CountUnload, and only once.
  EXPECT_EQ(takeJournal(), "unload");
}

TEST_F(ScriptNodeTest, UnfitTypeDataAndADecoratorWithoutChildAreRefused) {
  const std::string path = scriptClass("Any", "");
  const auto words = [](std::vector<uint32_t> w) { return w; };
  std::vector<uint32_t> noNul = btScriptData("pkg/Any.lua");
  noNul[0] -= 1;  // L no longer covers the NUL, so byte L - 1 is the 'a' of lua
  struct Case {
    const char* name;
    BtNode node;
  };
  // Lengths 0 and 257 are refused, and so is a length of 12 with only one word of text after it.
  const std::vector<Case> cases = {
      {"no length", {"TaskScript", kBtRoot, {}, {}}},
      {"length 0", {"TaskScript", kBtRoot, {}, words({0})}},
      {"length 257", {"TaskScript", kBtRoot, {}, words({257})}},
      {"past the record", {"TaskScript", kBtRoot, {}, words({12, 0x2F676B70})}},
      {"no NUL at L - 1", {"TaskScript", kBtRoot, {}, noNul}},
      {"decorator without child", {"DecoratorScript", kBtRoot, {}, btScriptData(path)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    // No case creates an instance, and each leaves a "refused" line in the log, which is cleared
    // before each case.
    EXPECT_EQ(instanceOf(std::string("bad") + c.name[0] + ".bt", {c.node}), nullptr);
    EXPECT_TRUE(log.contains("refused")) << c.name;
  }
  EXPECT_EQ(takeJournal(), "");
}

}  // namespace

namespace {

TEST(ScriptClassName, IsTheTextAfterTheLastSlashUpToTheLastDotAfterIt) {
  struct Case {
    const char* path;
    const char* name;
  };
  // Dots before the last slash are ignored, a name without a dot is kept whole, and a name that is
  // all extension is empty.
  const Case cases[] = {
      {"action/script/Enemy.lua", "Enemy"}, {"Enemy.lua", "Enemy"},         {"a.b/Enemy", "Enemy"},
      {"a/Enemy.tar.lua", "Enemy.tar"},     {"a/b/", ""},                   {"", ""},
      {".lua", ""},                         {"dir.v2/sub/Boss.lc", "Boss"}, {"NoDot", "NoDot"},
  };
  for (const Case& c : cases) {
    const char* start;
    uint64_t length;
    // The answer is a start and a length rather than a terminated string, so it is read back
    // through std::string(start, length).
    hxScriptClassNameOf(c.path, &start, &length);
    EXPECT_EQ(std::string(start, length), c.name) << c.path;
  }
}

}  // namespace
