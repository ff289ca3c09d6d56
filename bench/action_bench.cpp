// The combo-tree builder: one build of the three trees with every node (3 new, 166 newEmptyTable,
// 154 addNextPossibleNode, 12 addCombo) through GameAction.createChr01WeaponComboTree, against
// a Lua function making the same calls from the same rows in the same state. The collector runs
// normally, so both pay for the garbage their trees become.
#include <lauxlib.h>
#include <lua.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "action/game_action.h"
#include "action/script/combo_tables.h"
#include "action/script/game_action.h"
#include "bench/bench_support.h"
#include "engine/script/script_engine.h"

namespace {

// Classes in the shape of the content scripts': nodes keep their fields and next nodes, trees
// their combos.
const char* kClasses = R"(
GameGenreActionComboTree = {}
function GameGenreActionComboTree:new() return {combos = {}, addCombo = GameGenreActionComboTree.addCombo} end
function GameGenreActionComboTree.addCombo(tree, flag, node) tree.combos[#tree.combos + 1] = node end
GameGenreActionComboTreeNode = {Input = {Pause = 1, LightAttackPressed = 2, LightAttackHold = 3,
  HeavyAttackPressed = 4, HeavyAttackHold = 5, HeavyAttackReleased = 6}}
function GameGenreActionComboTreeNode:newEmptyTable(input, animState, name, value)
  return {input = input, animState = animState, name = name, value = value, next = {}}
end
function GameGenreActionComboTreeNode:addNextPossibleNode(node, nextNode) node.next[#node.next + 1] = nextNode end
CharacterV2Component = {AnimState = {}}
)";

// The Lua-written build: the same rows as Lua data, ids read once per build, the same calls.
std::string luaBuilder() {
  // The generated chunk opens with two name lists copied from the C arrays, so the Lua build looks
  // its ids up by the same names the C build uses.
  std::string text = "local inputNames = {";
  for (const char* name : hxComboInputNames) text += std::string("'") + name + "',";
  text += "}\nlocal animNames = {";
  for (const char* name : hxComboAnimStateNames) text += std::string("'") + name + "',";
  // AnimState is empty after kClasses, so this chunk fills it at load time with 100 plus the
  // name's position (the second name gets 102). That is why the classes chunk must run before this
  // one.
  text += "}\nfor i = 1, #animNames do CharacterV2Component.AnimState[animNames[i]] = 100 + i end\nlocal tables = {";
  for (const hxComboTable& table : hxComboTables) {
    text += "{";
    for (uint32_t r = 0; r < table.count; ++r) {
      const hxComboRow& row = table.rows[r];
      char line[160];
      // Each row becomes {parent, addComboFlag, name, input, animState, value}. input and
      // animState gain 1 so they index Lua's one-based inputs and anims lists. Parent 0 marks a
      // root, and any other parent is the one-based row of an earlier node in the same table.
      // %.17g keeps the double exact when Lua reads it back.
      std::snprintf(line, sizeof line, "{%u,%s,'%s',%u,%u,%.17g},", unsigned(row.parent),
                    row.addComboFlag ? "true" : "false", row.name, unsigned(row.input) + 1,
                    unsigned(row.animState) + 1, double(row.value));
      text += line;
    }
    text += "},\n";
  }
  // buildTree adds a root to the tree only when the next root row, or the end of the rows, is
  // reached. So each combo is added once, with its own root row's flag.
  text += R"(}
local function buildTree(T, N, rows, inputs, anims)
  local tree = T:new()
  local made, root, rootRow = {}, nil, nil
  for r = 1, #rows do
    local row = rows[r]
    if row[1] == 0 and root then tree:addCombo(rootRow[2], root) end
    local node = N:newEmptyTable(inputs[row[4]], anims[row[5]], row[3], row[6])
    made[r] = node
    if row[1] ~= 0 then N:addNextPossibleNode(made[row[1]], node) else root, rootRow = node, row end
  end
  tree:addCombo(rootRow[2], root)
  return tree
end
function luaBuild()
  local T, N = GameGenreActionComboTree, GameGenreActionComboTreeNode
  local In, An = N.Input, CharacterV2Component.AnimState
  local inputs, anims = {}, {}
  for i = 1, #inputNames do inputs[i] = In[inputNames[i]] end
  for i = 1, #animNames do anims[i] = An[animNames[i]] end
  return buildTree(T, N, tables[1], inputs, anims), buildTree(T, N, tables[2], inputs, anims),
         buildTree(T, N, tables[3], inputs, anims)
end
)";
  return text;
}

// Owns the engine's 64 MiB region and the game object the binder is made over. Both must outlive
// the engine, which runBuilds releases while Host is still alive.
struct Host {
  std::vector<unsigned char> region = std::vector<unsigned char>(64 << 20);
  hxScriptEngine engine;
  hxGameProgress context{};
  std::unique_ptr<hxGameAction> game = std::make_unique<hxGameAction>();

  bool start() {
    if (!engine.init(nullptr, nullptr, region.data(), region.size())) return false;
    game->context = &context;
    if (!hxScriptRegisterBinder(&engine, hxScriptBindGameActionCreate(&engine, game.get()))) return false;
    // The game object goes to Lua as light userdata cast to its hxGame base. It is the value the
    // builder call passes as its first argument.
    lua_pushlightuserdata(engine.L, static_cast<hxGame*>(game.get()));
    lua_setglobal(engine.L, "game");
    const std::string builder = luaBuilder();
    if (!engine.runChunk(kClasses, std::strlen(kClasses), "classes") ||
        !engine.runChunk(builder.data(), builder.size(), "builder"))
      return false;
    lua_gc(engine.L, LUA_GCRESTART, 0);
    return true;
  }
};

void runBuilds(benchmark::State& state, const char* call) {
  Host host;
  if (!host.start()) {
    state.SkipWithError("the script host did not start");
    return;
  }
  lua_State* L = host.engine.L;
  // The wrapper keeps the three returned trees in locals and drops them on return, so both cases
  // leave the same trees as garbage. It is compiled once and kept in the registry, so the timed
  // loop only pushes it and calls it.
  const std::string chunk = std::string("return function() local a, b, c = ") + call + " end";
  luaL_loadbufferx(L, chunk.data(), chunk.size(), "bench", nullptr);
  lua_call(L, 0, 1);
  // luaL_ref pops the function that lua_call left on the stack and returns its registry key.
  const int function = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, function);
    lua_call(L, 0, 0);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, function);
  // One item is one call of the wrapper, that is one build of all three trees.
  hxBenchPerItem(state, 1.0);
  host.engine.release();
}

void BM_ComboTreeBuild(benchmark::State& state) {
  runBuilds(state, "GameAction.createChr01WeaponComboTree(game, true)");
}
BENCHMARK(BM_ComboTreeBuild);

void BM_ComboTreeBuildLua(benchmark::State& state) { runBuilds(state, "luaBuild()"); }
BENCHMARK(BM_ComboTreeBuildLua);

}  // namespace

