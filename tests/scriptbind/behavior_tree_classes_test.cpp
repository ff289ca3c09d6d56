// AiBehaviorTreeNode, AiBehaviorTreeBlackboard and GameEntityComponentBehaviorTree against a real
// BehaviorTree component (tree and layout files from the behaviour-tree writers) in a world
// stepped by its update: typed values by key, what never-set and missing keys read, strings kept
// inside their key's room, unfit objects, abort and the enabled switch.
#include <string>
#include <vector>

#include "tests/scriptbind/world_classes_fixture.h"

namespace {

// Nine keys: the table takes 72 bytes, then each value in its room up to the next key.
const std::vector<BtKey> kKeys = {{"flag", 72}, {"count", 76}, {"spd", 80},  {"pos", 84},  {"v4", 96},
                                  {"mat", 112}, {"name", 176}, {"ptr", 184}, {"tail", 192}};
// The last key, 'tail', starts at 192, so it gets the 8 bytes up to 200: seven characters and the
// zero, and too little room for a matrix.
constexpr uint32_t kDataSize = 200;

// Places a tree whose root decorator watches one script task, over the nine-key layout. The tests
// read the scripts' note calls back through takeJournal as words joined by spaces.
class BehaviorTreeClasses : public WorldClassesFixture {
 protected:
  void SetUp() override {
    WorldClassesFixture::SetUp();
    // execute returns 2, ExecutionStatusRunning, so the task stays active after each tick, and
    // abort then finds exactly one active node.
    const std::string work = scriptClass("Work", R"(
function Work:execute() note('run') return 2 end
function Work:onExit() note('exit') end
)");
    // onChildExit passes the child's status through and notes it, so an abort shows up in the
    // journal as status 3.
    const std::string watch = scriptClass("Watch", R"(
function Watch:onEnter() note('root') return true end
function Watch:onChildExit(data, time, child, status) note('childExit', status) return status end
)");
    // The root decorator names node 1, the task, as its child.
    treePath = writeFile("watch.bt", writeBtTree({{"DecoratorScript", kBtRoot, {1}, btScriptData(watch)},
                                                  {"TaskScript", 0, {}, btScriptData(work)}}));
    layoutPath = writeFile("keys.bbl", writeBtLayout(kKeys, kDataSize));
    // Only placeTree(true) attaches Brain. Its preUpdate note shows whether the component ran its
    // script in a frame.
    brain = scriptClass("Brain", "function Brain:preUpdate() note('preUpdate') end\n");
    lua("B = AiBehaviorTreeBlackboard T = GameEntityComponentBehaviorTree");
  }

  // Wraps the body in a Lua class table with new, init and release already defined, and returns
  // the path writeScript gives back.
  std::string scriptClass(const std::string& name, const std::string& body) {
    return writeScript(name + ".lua", name + " = {}\n" + name + ".__index = " + name + "\nfunction " + name +
                                          ":new() return setmetatable({}, " + name + ") end\nfunction " + name +
                                          ":init() end\nfunction " + name + ":release() end\n" + body);
  }
  // Components refer to the file by this pkg-relative path.
  std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(dir.write("pkg/" + name, bytes));
    return "pkg/" + name;
  }

  // A BehaviorTree component (with the Brain script when asked) in the world, as global c, its
  // blackboard as global b.
  hxGameEntityComponentBehaviorTree* placeTree(bool withScript) {
    // Properties go in this order: tree file, layout file, then the optional script.
    std::vector<Property> properties = {{treePath}, {layoutPath}};
    if (withScript) properties.push_back({brain});
    auto* c = static_cast<hxGameEntityComponentBehaviorTree*>(makeComponent(TypeBehaviorTree, properties));
    entity = placeWith(c);
    setGlobal("c", c);
    lua("b = T.getBlackboard(c)");
    // Drains whatever the scripts noted while the component was being placed, so each test's
    // journal starts empty.
    takeJournal();
    return c;
  }
  // entity is still null in tests that placed nothing, and then there is nothing to destroy.
  void TearDown() override {
    if (entity) manager->destroyEntity(entity->handle);
    WorldClassesFixture::TearDown();
  }

  std::string treePath, layoutPath, brain;
  hxGameEntity* entity = nullptr;
};

TEST_F(BehaviorTreeClasses, TheClassesReachTheComponentsTreeAndBlackboard) {
  hxGameEntityComponentBehaviorTree* c = placeTree(false);
  EXPECT_EQ(run("local N = AiBehaviorTreeNode return N.ExecutionStatusFail, N.ExecutionStatusSuccess, "
                "N.ExecutionStatusRunning, N.ExecutionStatusAbort"),
            "0,1,2,3");
  lua_getglobal(host.L, "b");
  // The script's b is the component's blackboard pointer itself.
  EXPECT_EQ(lua_touserdata(host.L, -1), c->blackboard);
  lua_pop(host.L, 1);
  ASSERT_NE(c->treeInstance, nullptr);
  setGlobal("tree", c->treeInstance);
  EXPECT_EQ(run("return T.getTree(c) == tree, T.getIsEnable(c)"), "true,true");
}

// All cases share one blackboard, so later rows read what earlier rows stored. For example, the
// nil-key row still reads 5 from the 'counter' row. An empty get runs only the set chunk, and
// "error" is what run gives when the chunk fails.
TEST_F(BehaviorTreeClasses, ValuesReadBackAsTheirKindStoresThem) {
  placeTree(false);
  const std::string zeros = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
  struct Case {
    const char* set;
    const char* get;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // Never set: the values start zero-filled.
      {"", "B.getValuePointer(b, 'ptr')", "null"},
      {"", "B.getValueBool(b, 'flag'), B.getValueS32(b, 'count'), V(B.getValueVector3(b, 'pos'))", "false,0,0 0 0"},
      {"", "B.getValueVector4(b, 'v4')", "0,0,0,0"},
      {"", "X(B.getValueMatrix4x4(b, 'mat')), B.getValueString(b, 'name')", zeros + ","},
      // Lua truth: 0 and '' are true.
      {"B.setValueBool(b, 'flag', 0)", "B.getValueBool(b, 'flag'), B.getValueS32(b, 'flag')", "true,1"},
      {"B.setValueBool(b, 'flag', '')", "B.getValueBool(b, 'flag')", "true"},
      {"B.setValueBool(b, 'flag', false)", "B.getValueBool(b, 'flag')", "false"},
      {"B.setValueBool(b, 'flag', nil)", "B.getValueBool(b, 'flag'), B.getValueS32(b, 'flag')", "false,0"},
      {"B.setValueS32(b, 'count', -1.7)", "B.getValueS32(b, 'count')", "-1"},
      {"B.setValueS32(b, 'count', '42')", "B.getValueS32(b, 'count')", "42"},
      {"B.setValueS32(b, 'count', {})", "B.getValueS32(b, 'count')", "0"},
      {"B.setValueS32(b, 'counter', 5)", "B.getValueS32(b, 'count')", "5"},  // only four characters count
      {"B.setValueF32(b, 'spd', 0.1)", "B.getValueF32(b, 'spd')", "0.100000001"},
      {"B.setValueVector3(b, 'pos', Vector3.create(1, 2, 3))", "V(B.getValueVector3(b, 'pos'))", "1 2 3"},
      {"B.setValueVector4(b, 'v4', 1, '2', {}, 4.5)", "B.getValueVector4(b, 'v4')", "1,2,0,4.5"},
      {"B.setValueMatrix4x4(b, 'mat', Matrix4x4.createTranslation(4, 5, 6))", "X(B.getValueMatrix4x4(b, 'mat'))",
       "1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1"},
      {"B.setValueString(b, 'name', 'abc')", "B.getValueString(b, 'name')", "abc"},
      {"B.setValuePointer(b, 'ptr', m)", "B.getValuePointer(b, 'ptr') == m", "true"},
      {"B.setValuePointer(b, 'ptr', 5)", "B.getValuePointer(b, 'ptr')", "null"},
      // Eight bytes of room: seven characters and the zero; the next key's value is untouched.
      {"B.setValuePointer(b, 'ptr', m) B.setValueString(b, 'name', 'abcdefghij')",
       "B.getValueString(b, 'name'), B.getValuePointer(b, 'ptr') == m", "abcdefg,true"},
      {"B.setValueString(b, 'tail', 'last key!')", "B.getValueString(b, 'tail')", "last ke"},
      // Missing keys, values that would not fit, no blackboard.
      {"B.setValueS32(b, 'none', 3)", "B.getValueS32(b, 'none'), B.getValueString(b, 'none')", "0,nil"},
      {"", "B.getValuePointer(b, 'none'), X(B.getValueMatrix4x4(b, 'none'))", "null," + zeros},
      {"", "X(B.getValueMatrix4x4(b, 'tail'))", zeros},
      {"B.setValueS32(nil, 'count', 3)", "B.getValueS32(nil, 'count'), B.getValueString(nil, 'name')", "0,nil"},
      {"B.setValueS32(b, nil, 3)", "B.getValueS32(b, nil), B.getValueS32(b, 'count')", "0,5"},
      {"B.setValueVector3(b, 'pos', nil)", "", "error"},
  };
  for (const Case& c : cases) {
    // A failing row is labelled with its set chunk.
    SCOPED_TRACE(c.set);
    const std::string got = run(std::string(c.set) + (*c.get ? std::string(" return ") + c.get : ""));
    EXPECT_EQ(got, c.expected) << c.get;
  }
  // Logged by the 'abcdefghij' row: 'name' starts at 176 and 'ptr' at 184, which leaves 8 bytes.
  EXPECT_TRUE(log.contains("cut 'abcdefghij' to the key's 8 bytes"));
  EXPECT_TRUE(log.contains("needs a blackboard and a key"));
}

// Every call here gets an unfit object: a Script component or nil. Setters change nothing, getters
// give null or false, and the log names the wrong type or the missing component.
TEST_F(BehaviorTreeClasses, UnfitComponentsGiveTheFallbacks) {
  hxGameEntityComponent* script = makeComponent(TypeScript, {{brain}});
  entity = placeWith(script);
  setGlobal("s", script);
  EXPECT_EQ(run("T.setIsEnable(s, false) T.abort(s) T.setIsEnable(nil, true) T.abort(nil) "
                "return T.getTree(s), T.getBlackboard(s), T.getIsEnable(s), T.getTree(nil), T.getIsEnable(nil)"),
            "null,null,false,null,false");
  EXPECT_TRUE(log.contains("called on a component of type 9"));
  EXPECT_TRUE(log.contains("called without a component"));
}

// One 0.05 tick enters the root and runs the task, which stays running. Abort then calls the
// task's onExit and hands status 3 to the decorator. After that, the next tick starts again at the
// root's onEnter instead of resuming the task.
TEST_F(BehaviorTreeClasses, AbortExitsEveryActiveNodeAndTheNextTickStartsFromTheRoot) {
  hxGameEntityComponentBehaviorTree* c = placeTree(false);
  frame(0.05);
  const std::string first = takeJournal();
  EXPECT_EQ(first.rfind("root run", 0), 0u) << first;
  ASSERT_EQ(c->treeInstance->active.size, 1u);
  EXPECT_EQ(run("T.abort(c)"), "");
  EXPECT_EQ(takeJournal(), "exit childExit 3");
  EXPECT_EQ(c->treeInstance->active.size, 0u);
  EXPECT_EQ(run("T.abort(c)"), "");  // nothing active: nothing exits
  EXPECT_EQ(takeJournal(), "");
  frame(0.05);
  const std::string next = takeJournal();
  EXPECT_EQ(next.rfind("root run", 0), 0u) << next;
}

TEST_F(BehaviorTreeClasses, ADisabledComponentRunsNeitherItsScriptNorItsTree) {
  placeTree(true);
  // While disabled, a frame notes nothing: neither Brain's preUpdate nor any tree node runs.
  EXPECT_EQ(run("T.setIsEnable(c, false) return T.getIsEnable(c)"), "false");
  frame(0.05);
  EXPECT_EQ(takeJournal(), "");
  EXPECT_EQ(run("T.setIsEnable(c, 0) return T.getIsEnable(c)"), "true");  // 0 is true in Lua
  frame(0.05);
  const std::string journal = takeJournal();
  // Once enabled again, the script's preUpdate comes before the tree's root in the same frame.
  EXPECT_EQ(journal.rfind("preUpdate root run", 0), 0u) << journal;
}

}  // namespace
