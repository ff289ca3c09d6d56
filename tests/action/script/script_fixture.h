// The game's script classes under test: a script host reading from a temporary drive, a game
// object made on the heap (never started; its progress context is the fixture's) with the GameAction binder registered for
// it, and a Lua fixture that defines the combo-tree classes of the content scripts and writes
// every call the builder makes, with its arguments, into a journal.
#pragma once
#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "action/data/game_data.h"
#include "action/game_action.h"
#include "action/script/game_action.h"
#include "engine/core/file_system.h"
#include "tests/support/script_host.h"
#include "tests/support/temp_dir.h"

// Every animation state the trees name; the fixture numbers them 101, 102, ... in this order.
inline const std::vector<std::string>& comboAnimStates() {
  static const std::vector<std::string> names = {
    "Attack_AH", "Attack_AL", "Attack_ALL", "Attack_ALLL", "Attack_ALLLL", "Attack_H", "Attack_HH", "Attack_HHH",
    "Attack_HHHH", "Attack_HHHHH", "Attack_HHL", "Attack_HHLL", "Attack_HHLLH", "Attack_HHLLL", "Attack_HHLLLL",
    "Attack_HHLLLLL", "Attack_HHoH", "Attack_HHoHH", "Attack_HHoHHH", "Attack_HHoL", "Attack_HHoLL", "Attack_HHoLLL",
    "Attack_HL", "Attack_HLH", "Attack_HLHL", "Attack_HLhold", "Attack_Hhold", "Attack_HholdRelease", "Attack_HoH",
    "Attack_HoHoH", "Attack_HoHoHoH", "Attack_HoHoHoHoH", "Attack_HoHoHoHoHoH", "Attack_HoHoHoHoHoHoH", "Attack_L",
    "Attack_LH", "Attack_LHH", "Attack_LHL", "Attack_LHLH", "Attack_LHhold", "Attack_LL", "Attack_LLH",
    "Attack_LLHH", "Attack_LLL", "Attack_LLLH", "Attack_LLLL", "Attack_LLLLL", "Attack_LLLLLL", "Attack_LLLLLLH",
    "Attack_LLLLLLHhold", "Attack_LLLLLLL", "Attack_LLLhold", "Attack_LLhold", "Attack_LLoH", "Attack_LLoL",
    "Attack_LLoLL", "Attack_LLoLLL", "Attack_LLoLLLH", "Attack_LLoLLLL", "Attack_LLoLLoL", "Attack_LLoLLoLL",
    "Attack_LLoLLoLLL",
  };
  return names;
}
// The input ids the fixture gives, by field.
constexpr int kFixturePause = 11, kFixtureLightPressed = 12, kFixtureLightHold = 13, kFixtureHeavyPressed = 14,
              kFixtureHeavyHold = 15, kFixtureHeavyReleased = 16;

// The content scripts' side of the combo trees. Journal lines: "new T<k>", "node N<k> <input>
// <animState> <name> <value>" (numbers as Lua concatenates them, %.14g), "link N<a> N<b>",
// "combo T<k> <flag> N<n>". A method called with another self writes "bad self".
inline std::string comboFixtureScript() {
  std::string text =
      "journal = {}\n"
      "counts = {trees = 0, nodes = 0, links = 0, combos = 0}\n"
      "local function note(line) journal[#journal + 1] = line end\n"
      "GameGenreActionComboTree = {}\n"
      "function GameGenreActionComboTree:new()\n"
      "  if self ~= GameGenreActionComboTree then note('bad self') end\n"
      "  counts.trees = counts.trees + 1\n"
      "  local tree = {id = 'T' .. counts.trees, combos = {}, addCombo = GameGenreActionComboTree.addCombo}\n"
      "  note('new ' .. tree.id)\n"
      "  return tree\n"
      "end\n"
      "function GameGenreActionComboTree.addCombo(tree, flag, node)\n"
      "  counts.combos = counts.combos + 1\n"
      "  tree.combos[#tree.combos + 1] = node\n"
      "  note('combo ' .. tree.id .. ' ' .. (flag == true and 'true' or flag == false and 'false' or 'other') ..\n"
      "       ' ' .. node.id)\n"
      "end\n"
      "GameGenreActionComboTreeNode = {Input = {None = 10, Pause = 11, LightAttackPressed = 12,\n"
      "  LightAttackHold = 13, HeavyAttackPressed = 14, HeavyAttackHold = 15, HeavyAttackReleased = 16}}\n"
      "function GameGenreActionComboTreeNode:newEmptyTable(input, animState, name, value)\n"
      "  if self ~= GameGenreActionComboTreeNode then note('bad self') end\n"
      "  counts.nodes = counts.nodes + 1\n"
      "  local node = {id = 'N' .. counts.nodes, name = name, next = {}}\n"
      "  note('node ' .. node.id .. ' ' .. input .. ' ' .. animState .. ' ' .. name .. ' ' .. value)\n"
      "  return node\n"
      "end\n"
      "function GameGenreActionComboTreeNode:addNextPossibleNode(node, nextNode)\n"
      "  if self ~= GameGenreActionComboTreeNode then note('bad self') end\n"
      "  counts.links = counts.links + 1\n"
      "  node.next[#node.next + 1] = nextNode\n"
      "  note('link ' .. node.id .. ' ' .. nextNode.id)\n"
      "end\n"
      "CharacterV2Component = {AnimState = {}}\n";
  const std::vector<std::string>& states = comboAnimStates();
  for (size_t i = 0; i < states.size(); ++i)
    text += "CharacterV2Component.AnimState." + states[i] + " = " + std::to_string(101 + i) + "\n";
  return text;
}

// Lua's pcall and error, which the host does not open, for scripts that catch errors.
inline void registerPcallAndError(lua_State* L) {
  lua_register(L, "pcall", [](lua_State* S) {
    luaL_checkany(S, 1);
    const int status = lua_pcall(S, lua_gettop(S) - 1, LUA_MULTRET, 0);
    lua_pushboolean(S, status == LUA_OK);
    lua_insert(S, 1);
    return lua_gettop(S);
  });
  lua_register(L, "error", [](lua_State* S) {
    lua_settop(S, 1);
    return lua_error(S);
  });
}

class ActionScriptTest : public ScriptFilesTest {
 protected:
  void SetUp() override {
    ScriptFilesTest::SetUp();
    if (HasFatalFailure()) return;
    registerPcallAndError(host.L);
    hxPlayerProgress::setDefaults(&context.progress);
    hxCrystalsAndRecords::setDefaults(&context.records);
    game.context = &context;
    game.difficulty = Difficulty_Normal;
    ASSERT_TRUE(hxScriptRegisterBinder(&host, hxScriptBindGameActionCreate(&host, &game)));
    // Scripts hold the game as GameEngineSystems.getGame gives it.
    lua_pushlightuserdata(host.L, static_cast<hxGame*>(&game));
    lua_setglobal(host.L, "game");
    ASSERT_TRUE(dir.write("pkg/scripts/combo_fixture.lua", comboFixtureScript()));
    ASSERT_EQ(host.loadScript("pkg/scripts/combo_fixture.lua"), 1);
  }

  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(&context.progress); }

  // The fixture's journal since it was last cleared.
  std::vector<std::string> journal() {
    lua_State* L = host.L;
    std::vector<std::string> lines;
    lua_getglobal(L, "journal");
    for (lua_Integer i = 1;; ++i) {
      lua_rawgeti(L, -1, int(i));
      if (!lua_isstring(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      lines.push_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return lines;
  }
  void clearJournal() { run("journal = {} counts = {trees = 0, nodes = 0, links = 0, combos = 0}"); }

  // Bytes the script heap holds after a full collection.
  uint64_t scriptHeapInUse() {
    host.collectFull();
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(&host.heap, &stats));
    return stats.footprint - stats.freeBytes;
  }

  hxGameProgress context{};
  std::unique_ptr<hxGameAction> gameObject = std::make_unique<hxGameAction>();
  hxGameAction& game = *gameObject;
};
