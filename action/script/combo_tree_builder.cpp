#include "action/script/combo_tree_builder.h"

#include <lauxlib.h>
#include <lua.h>

#include "action/data/progress.h"
#include "action/script/combo_tables.h"
#include "engine/core/log.h"
#include "engine/script/script_engine.h"
#include "engine/script/script_number.h"
#include "engine/script/script_object.h"

namespace {

const char* const kMethodNames[hxComboMethodCount] = {"new", "newEmptyTable", "addNextPossibleNode", "addCombo"};

// What the protected part of a build reads and leaves behind: plain data only, since a script
// error unwinds through it.
struct hxComboBuild {
  hxComboTreeBuilder* builder;
  hxScriptEngine* engine;
  const uint8_t* progress;  // the unlock bytes' record
  bool all;
  hxScriptObject* trees[hxComboWeaponCount];
};

// The engine's method-call preparation ([method, object] on the stack, one pending argument),
// with the method looked up unprotected (the build runs inside one protected call, which sees
// the lookup's error anyway, and a protected lookup per call would cost as much as the call)
// and, inside a build, by the name interned on the stack once per build.
void prepareMethod(hxScriptEngine* engine, const hxComboTreeBuilder* builder, const hxScriptObject* object,
                   hxComboMethod method) {
  lua_State* E = engine->L;
  object->push();
  if (builder->methodNames != 0) {
    lua_pushvalue(E, builder->methodNames + int(method));
    lua_gettable(E, -2);
  } else {
    lua_getfield(E, -1, kMethodNames[method]);
  }
  lua_insert(E, -2);
  engine->pendingArgumentCount = 1;
}

// Runs the method call the engine has prepared with its pending arguments, unprotected.
void callPrepared(hxScriptEngine* engine, int results) {
  const int count = engine->pendingArgumentCount;
  engine->pendingArgumentCount = 0;
  lua_call(engine->L, count, results);
}

// field of the table on top as a 32-bit integer: a number (or numeric string) truncated toward
// zero, anything else 0. Indexing a value that is no table raises.
int32_t readId(lua_State* E, const char* field) {
  lua_getfield(E, -1, field);
  int isNumber = 0;
  const double value = lua_tonumberx(E, -1, &isNumber);
  lua_pop(E, 1);
  return isNumber ? hxScriptNumberToInt(value) : 0;
}

// One weapon's tree: the rows in order, a row made only under a made parent and when unlocked
// (or all), each root registered right after the rows below it.
void buildTree(hxComboBuild* build, const hxComboTable& table, const hxScriptObject* treeClass,
               const hxScriptObject* nodeClass, const int32_t* inputs, const int32_t* animStates, uint32_t weapon) {
  hxComboTreeBuilder* builder = build->builder;
  hxScriptEngine* engine = build->engine;
  hxScriptObject* tree = builder->newTree(engine, treeClass);
  build->trees[weapon] = tree;
  hxScriptObject* made[hxComboRowCapacity] = {};
  const hxComboRow* rootRow = nullptr;
  const hxScriptObject* root = nullptr;
  for (uint32_t r = 0; r < table.count; ++r) {
    const hxComboRow& row = table.rows[r];
    const hxScriptObject* parent = nullptr;
    if (row.parent == 0) {
      if (rootRow) builder->addCombo(engine, tree, rootRow->addComboFlag, root);
      rootRow = &row;
    } else {
      parent = made[row.parent - 1];
      if (!parent || !(build->all || build->progress[row.unlockByte] != 0)) continue;
    }
    made[r] = builder->newNode(engine, nodeClass, inputs[row.input], animStates[row.animState], row.name, row.value);
    if (parent) builder->addNextPossibleNode(engine, nodeClass, parent, made[r]);
    else root = made[r];
  }
  if (rootRow) builder->addCombo(engine, tree, rootRow->addComboFlag, root);
}

// The build as a Lua C function (its one argument the hxComboBuild), so that every error of it,
// a script method's, a missing table's or an allocation's, ends at the protected call.
int protectedBuild(lua_State* E) {
  auto* build = static_cast<hxComboBuild*>(lua_touserdata(E, 1));
  hxComboTreeBuilder* builder = build->builder;
  hxScriptEngine* engine = build->engine;
  builder->methodNames = lua_gettop(E) + 1;
  for (const char* name : kMethodNames) lua_pushstring(E, name);

  lua_getglobal(E, "GameGenreActionComboTree");
  const hxScriptObject* treeClass = builder->keepTop(engine);
  lua_getglobal(E, "GameGenreActionComboTreeNode");
  const hxScriptObject* nodeClass = builder->keepTop(engine);

  int32_t inputs[hxComboInputCount];
  nodeClass->push();
  lua_getfield(E, -1, "Input");
  for (uint32_t i = 0; i < hxComboInputCount; ++i) inputs[i] = readId(E, hxComboInputNames[i]);
  lua_pop(E, 2);

  lua_getglobal(E, "CharacterV2Component");
  const hxScriptObject* character = builder->keepTop(engine);
  int32_t animStates[hxComboAnimStateCount];
  character->push();
  lua_getfield(E, -1, "AnimState");
  for (uint32_t i = 0; i < hxComboAnimStateCount; ++i) animStates[i] = readId(E, hxComboAnimStateNames[i]);
  lua_pop(E, 2);

  for (uint32_t w = 0; w < hxComboWeaponCount; ++w)
    buildTree(build, hxComboTables[w], treeClass, nodeClass, inputs, animStates, w);
  return 0;
}

}  // namespace

hxComboTreeBuilder::hxComboTreeBuilder(hxScriptEngine* engine) : handles(&engine->heap) {}

hxScriptObject* hxComboTreeBuilder::keepTop(hxScriptEngine* engine) {
  lua_State* E = engine->L;
  hxScriptObject* handle = engine->wrapRef(E, luaL_ref(E, LUA_REGISTRYINDEX));
  if (!handle) luaL_error(E, "combo tree: out of memory for a script handle");
  if (!handles.pushBack(handle)) {
    engine->destroyObject(handle);
    luaL_error(E, "combo tree: out of memory for the list of script handles");
  }
  return handle;
}

hxScriptObject* hxComboTreeBuilder::newTree(hxScriptEngine* engine, const hxScriptObject* treeClass) {
  prepareMethod(engine, this, treeClass, hxComboMethod_New);
  callPrepared(engine, 1);
  return keepTop(engine);
}

hxScriptObject* hxComboTreeBuilder::newNode(hxScriptEngine* engine, const hxScriptObject* nodeClass, int32_t input,
                                            int32_t animState, const char* name, float value) {
  prepareMethod(engine, this, nodeClass, hxComboMethod_NewEmptyTable);
  engine->pushArgumentNumber(input);
  engine->pushArgumentNumber(animState);
  lua_pushstring(engine->L, name);
  ++engine->pendingArgumentCount;
  engine->pushArgumentNumber(value);
  callPrepared(engine, 1);
  return keepTop(engine);
}

void hxComboTreeBuilder::addNextPossibleNode(hxScriptEngine* engine, const hxScriptObject* nodeClass,
                                             const hxScriptObject* node, const hxScriptObject* next) {
  prepareMethod(engine, this, nodeClass, hxComboMethod_AddNextPossibleNode);
  engine->pushArgumentObject(node);
  engine->pushArgumentObject(next);
  callPrepared(engine, 0);
}

void hxComboTreeBuilder::addCombo(hxScriptEngine* engine, const hxScriptObject* tree, bool flag,
                                  const hxScriptObject* node) {
  prepareMethod(engine, this, tree, hxComboMethod_AddCombo);
  lua_pushboolean(engine->L, flag);
  ++engine->pendingArgumentCount;
  engine->pushArgumentObject(node);
  callPrepared(engine, 0);
}

void hxComboTreeBuilder::releaseAll(hxScriptEngine* engine) {
  for (hxScriptObject* handle : handles) engine->destroyObject(handle);
  handles.clear();
}

int hxBuildChr01ComboTree(lua_State* L, hxScriptEngine* engine, const hxPlayerProgress* progress, bool all) {
  lua_State* E = engine->L;
  if (!lua_checkstack(E, 8) || !lua_checkstack(L, hxComboWeaponCount))
    return luaL_error(L, "combo tree: no room on the Lua stack");
  bool built;
  {
    // Scoped so that the list is gone before an error is raised again below.
    hxComboTreeBuilder builder(engine);
    hxComboBuild build{&builder, engine, reinterpret_cast<const uint8_t*>(progress), all, {}};
    lua_pushcfunction(E, protectedBuild);
    lua_pushlightuserdata(E, &build);
    built = lua_pcall(E, 1, 0, 0) == LUA_OK;
    engine->pendingArgumentCount = 0;
    builder.methodNames = 0;
    if (built) {
      for (hxScriptObject* tree : build.trees) lua_rawgeti(L, LUA_REGISTRYINDEX, tree->reference);
    } else {
      if (lua_type(E, -1) == LUA_TSTRING) hxLogStub("combo tree: the build failed: %s\n", lua_tostring(E, -1));
      else hxLogStub("combo tree: the build failed with a %s value\n", luaL_typename(E, -1));
      if (L != E) lua_xmove(E, L, 1);
    }
    builder.releaseAll(engine);
  }
  if (!built) return lua_error(L);
  return int(hxComboWeaponCount);
}
