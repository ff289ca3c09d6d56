// The combo-tree builder through GameAction.createChr01WeaponComboTree on a real Lua state: which
// rows it makes for a progress block, the exact order and arguments of its calls into the
// fixture's classes, and that an error in a build reaches the calling script with nothing left
// behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "action/script/combo_tables.h"
#include "tests/action/script/combo_rows.h"
#include "tests/action/script/script_fixture.h"

namespace {

using Rows = std::vector<uint32_t>;  // 1-based rows of one table, in order

Rows allRows(uint32_t weapon) {
  Rows rows;
  for (uint32_t r = 1; r <= kComboWeaponsText[weapon].count; ++r) rows.push_back(r);
  return rows;
}

Rows without(Rows rows, uint32_t first, uint32_t last) {
  Rows kept;
  for (uint32_t r : rows)
    if (r < first || r > last) kept.push_back(r);
  return kept;
}

int inputId(const std::string& input) {
  static const std::map<std::string, int> ids = {
      {"Pause", kFixturePause},           {"LightAttackPressed", kFixtureLightPressed},
      {"LightAttackHold", kFixtureLightHold}, {"HeavyAttackPressed", kFixtureHeavyPressed},
      {"HeavyAttackHold", kFixtureHeavyHold}, {"HeavyAttackReleased", kFixtureHeavyReleased}};
  return ids.at(input);
}

int animStateId(const std::string& name) {
  const std::vector<std::string>& states = comboAnimStates();
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i] == name) return int(101 + i);
  return 0;
}

std::string luaNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.14g", value);
  return text;
}

// The journal a build makes when exactly these rows of each tree exist, from the rows written out
// in combo_rows.h: per tree "new", then per row its node and its link to its parent, each root's
// combo after the rows below it.
std::vector<std::string> expectedJournal(const Rows (&made)[hxComboWeaponCount], int firstTree = 1,
                                         int firstNode = 1) {
  std::vector<std::string> lines;
  int node = firstNode;
  for (uint32_t w = 0; w < hxComboWeaponCount; ++w) {
    const std::string tree = "T" + std::to_string(firstTree + int(w));
    lines.push_back("new " + tree);
    std::map<uint32_t, int> nodeOfRow;
    const ComboRowText* root = nullptr;
    int rootNode = 0;
    auto closeRoot = [&] {
      if (root) lines.push_back("combo " + tree + (root->addCombo ? " true N" : " false N") + std::to_string(rootNode));
    };
    for (uint32_t r : made[w]) {
      const ComboRowText& row = kComboWeaponsText[w].rows[r - 1];
      if (row.parent == 0) {
        closeRoot();
        root = &row;
        rootNode = node;
      }
      nodeOfRow[r] = node;
      lines.push_back("node N" + std::to_string(node) + " " + std::to_string(inputId(row.input)) + " " +
                      std::to_string(animStateId(row.animState)) + " " + row.name + " " +
                      luaNumber(double(row.value)));
      if (row.parent != 0)
        lines.push_back("link N" + std::to_string(nodeOfRow.at(row.parent)) + " N" + std::to_string(node));
      ++node;
    }
    closeRoot();
  }
  return lines;
}

class ComboTreeBuilder : public ActionScriptTest {
 protected:
  // Builds through the binding with the given all argument; the results' tree ids.
  std::string build(const std::string& all) {
    return run("local a, b, c = GameAction.createChr01WeaponComboTree(game, " + all +
               ") return a.id, b.id, c.id, select('#', a, b, c)");
  }
  void SetUp() override {
    ActionScriptTest::SetUp();
    registerSelect(host.L);
  }
};

TEST_F(ComboTreeBuilder, MakesTheRowsThatTheProgressBlockUnlocks) {
  struct Case {
    const char* what;
    std::function<void(uint8_t*)> bytes;
    const char* all;
    Rows made[hxComboWeaponCount];
  } cases[] = {
      {"all with every byte clear", [](uint8_t* b) { std::memset(b, 0, sizeof(hxPlayerProgress)); }, "true",
       {allRows(0), allRows(1), allRows(2)}},
      {"all with every byte set", [](uint8_t* b) { std::memset(b, 0xFF, sizeof(hxPlayerProgress)); }, "true",
       {allRows(0), allRows(1), allRows(2)}},
      {"all is any value but nil and false", [](uint8_t* b) { std::memset(b, 0, sizeof(hxPlayerProgress)); }, "0",
       {allRows(0), allRows(1), allRows(2)}},
      {"nothing unlocked: the roots", [](uint8_t* b) { std::memset(b, 0, sizeof(hxPlayerProgress)); }, "false",
       {{1, 21, 47, 54}, {1, 17, 36, 45}, {1, 21, 46, 60}}},
      {"nothing unlocked, all nil", [](uint8_t* b) { std::memset(b, 0, sizeof(hxPlayerProgress)); }, "nil",
       {{1, 21, 47, 54}, {1, 17, 36, 45}, {1, 21, 46, 60}}},
      {"a new game",
       [](uint8_t* b) { hxPlayerProgress::setDefaults(reinterpret_cast<hxPlayerProgress*>(b)); },
       "false",
       {{1, 2, 3, 7, 9, 10, 11, 13, 21, 22, 25, 26, 30, 31, 34, 37, 38, 40, 41, 42, 47, 48, 52, 53, 54},
        {1, 2, 6, 13, 14, 17, 18, 20, 24, 27, 28, 29, 36, 42, 45, 46},
        {1, 2, 3, 4, 12, 21, 22, 23, 31, 32, 33, 34, 35, 36, 37, 46, 47, 53, 56, 57, 60, 61, 62}}},
      {"a clear byte hides every row below its row",
       [](uint8_t* b) {
         std::memset(b, 1, sizeof(hxPlayerProgress));
         b[31] = 0;
       },
       "false",
       {without(allRows(0), 2, 17), allRows(1), allRows(2)}},
      {"a Pause row comes with its parent's byte",
       [](uint8_t* b) {
         std::memset(b, 0, sizeof(hxPlayerProgress));
         b[31] = 1;   // sword row 2 and its Pause row 9
         b[102] = 1;  // axe rows 34 and 35 (hold and release)
       },
       "false",
       {{1, 2, 9, 21, 47, 54}, {1, 17, 34, 35, 36, 45}, {1, 21, 46, 60}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.bytes(bytes());
    clearJournal();
    const int before = luaRegistryEntries(host.L);
    EXPECT_EQ(build(c.all), "T1,T2,T3,3");  // sword, axe, scythe: also when only roots exist
    EXPECT_EQ(journal(), expectedJournal(c.made));
    EXPECT_EQ(luaRegistryEntries(host.L), before);  // every handle released
  }
  EXPECT_FALSE(log.contains("script error"));
}

TEST_F(ComboTreeBuilder, CountsOfAFullBuildMatchItsContract) {
  EXPECT_EQ(build("true"), "T1,T2,T3,3");
  EXPECT_EQ(run("return counts.trees, counts.nodes, counts.links, counts.combos"), "3,166,154,12");
  // The trees the script holds reach every node through their combos and the nodes' next lists.
  EXPECT_EQ(run("local n = 0 "
                "local function walk(node) n = n + 1 for i = 1, #node.next do walk(node.next[i]) end end "
                "local a, b, c = GameAction.createChr01WeaponComboTree(game, true) "
                "local trees = {a, b, c} "
                "for k = 1, 3 do for i = 1, #trees[k].combos do walk(trees[k].combos[i]) end end return n"),
            "166");
}

TEST_F(ComboTreeBuilder, PassesTheFixturesIdsNamesAndWidenedValues) {
  std::memset(bytes(), 0, sizeof(hxPlayerProgress));
  build("true");
  const std::vector<std::string> lines = journal();
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("node N162 14 101 AH_1 1.6499999761581"));  // scythe row 60, 1.65 in single precision
  EXPECT_TRUE(has("node N9 11 " + std::to_string(animStateId("Attack_LL")) + " L_02 0"));  // sword Pause row 9
  EXPECT_TRUE(has("node N46 16 " + std::to_string(animStateId("Attack_HholdRelease")) + " H_14 1.2999999523163"));
  EXPECT_FALSE(has("bad self"));
}

TEST_F(ComboTreeBuilder, AMissingOrNonNumericIdPassesZero) {
  std::memset(bytes(), 0, sizeof(hxPlayerProgress));
  run("GameGenreActionComboTreeNode.Input.LightAttackPressed = '12.9' "
      "GameGenreActionComboTreeNode.Input.HeavyAttackPressed = nil "
      "CharacterV2Component.AnimState.Attack_L = 'x' "
      "CharacterV2Component.AnimState.Attack_H = -7.5");
  build("false");
  const std::vector<std::string> lines = journal();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[1], "node N1 12 0 L_01 1");
  EXPECT_EQ(lines[3], "node N2 0 -7 H_08 1.2000000476837");
}

TEST_F(ComboTreeBuilder, TwoBuildsShareNothing) {
  build("true");
  const std::vector<std::string> first = journal();
  clearJournal();
  run("counts.trees = 3 counts.nodes = 166");
  EXPECT_EQ(build("true"), "T4,T5,T6,3");
  EXPECT_EQ(journal(), expectedJournal({allRows(0), allRows(1), allRows(2)}, 4, 167));
  EXPECT_EQ(first, expectedJournal({allRows(0), allRows(1), allRows(2)}));
}

TEST_F(ComboTreeBuilder, ACoroutineReceivesTheTreesOnItsOwnStack) {
  EXPECT_EQ(run("local co = coroutine.create(function(g) "
                "  local a, b, c = GameAction.createChr01WeaponComboTree(g, false) "
                "  coroutine.yield(a.id, b.id, c.id) "
                "  local ok, message = pcall(GameAction.createChr01WeaponComboTree, g, true) "
                "  return ok, message end) "
                "local _, a, b, c = coroutine.resume(co, game) "
                "GameGenreActionComboTreeNode.newEmptyTable = nil "
                "local done, ok, message = coroutine.resume(co) "
                "return a, b, c, done, ok"),
            "T1,T2,T3,true,false");
  EXPECT_EQ(run("return counts.trees"), "4");
}

// A build that fails inside a script method, or on a missing class or table, raises the same
// error in the calling script; the script heap and the registry keep only what they held.
TEST_F(ComboTreeBuilder, AnErrorReachesTheCallerAndLeavesNothingBehind) {
  struct Case {
    const char* what;
    const char* setup;
    const char* error;  // what the caller's pcall reports
  } cases[] = {
      {"a method raising a string",
       "local links = 0 local add = GameGenreActionComboTreeNode.addNextPossibleNode "
       "function GameGenreActionComboTreeNode:addNextPossibleNode(a, b) links = links + 1 "
       "  if links % 100 == 0 then error('boom') end add(self, a, b) end",
       "boom"},
      {"a method raising a table",
       "function GameGenreActionComboTree.addCombo() error({code = 7}) end", "table"},
      {"no CharacterV2Component", "CharacterV2Component = nil", "attempt to index"},
      {"no AnimState table", "CharacterV2Component.AnimState = nil", "attempt to index"},
      {"no Input table", "GameGenreActionComboTreeNode.Input = nil", "attempt to index"},
      {"no tree class", "GameGenreActionComboTree = nil", "attempt to index"},
      {"no node method", "GameGenreActionComboTreeNode.addNextPossibleNode = nil", "attempt to call"},
  };
  const char* call =
      "local ok, e = pcall(GameAction.createChr01WeaponComboTree, game, true) "
      "if ok then return 'built' end return e";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(run(comboFixtureScript()), "");
    run(c.setup);
    const int registry = luaRegistryEntries(host.L);
    const std::string first = run(call);
    EXPECT_NE(first.find(c.error), std::string::npos) << first;
    clearJournal();
    const uint64_t heap = scriptHeapInUse();
    // Ten more failures: a handle left behind per failure would add at least 240 bytes; what a
    // collection leaves of Lua's own bookkeeping varies by a few blocks of 16 bytes.
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(run(call), first);
      clearJournal();
    }
    EXPECT_LE(scriptHeapInUse(), heap + 64);
    EXPECT_EQ(luaRegistryEntries(host.L), registry);
    EXPECT_TRUE(log.contains("combo tree: the build failed"));
  }
}

}  // namespace
