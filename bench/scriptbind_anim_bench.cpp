// The animation script classes called from a Lua loop, and the notify trampoline. Each has its
// baseline in the same binary: a hand-written lua_CFunction (or, for the trampoline, a
// hand-written native call into Lua) doing the same work. "per_item" is one call, loop included,
// or one delivered notify.
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/lua_loop.h"
#include "engine/anim/anim_states.h"
#include "engine/anim/anim_tree_nodes.h"
#include "engine/core/hash.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/engine_classes.h"
#include "engine/scriptbind/value_classes.h"

namespace {

constexpr int kCallsPerRun = 25 * 4000;
constexpr int kNotifiesPerRun = 10000;

int lerpWeightHand(lua_State* L) {
  // The registry checks the classes make.
  auto* node = static_cast<const hxAnimTreeNode*>(lua_touserdata(L, 1));
  void* data = lua_touserdata(L, 2);
  if (!hxScriptRegistry::has(node, hxScriptKindAnimNode)) node = nullptr;
  if (!hxScriptRegistry::has(data, hxScriptKindAnimNodeData)) data = nullptr;
  const float weight = float(lua_tonumberx(L, 3, nullptr));
  if (node && (node->type == hxAnimTreeNodeTypeLerp || node->type == hxAnimTreeNodeTypeLerpSynchronised) && data &&
      static_cast<hxAnimLerpData*>(data)->node == node)
    hxAnimTreeNodeLerp::setInstanceWeight(data, weight);
  return 0;
}

int treeIdxHand(lua_State* L) {
  auto* states = static_cast<const hxAnimStatesInstance*>(lua_touserdata(L, 1));
  if (!hxScriptRegistry::has(states, hxScriptKindAnimStates)) states = nullptr;
  const char* name = lua_tolstring(L, 2, nullptr);
  lua_pushnumber(L, states && name ? hxAnimStatesInstance::getAnimTreeIdx(states, name) : -1);
  return 1;
}

const hxScriptFunction kHandFunctions[] = {{"lerpWeight", lerpWeightHand}, {"treeIdx", treeIdxHand}};
const hxScriptClassDesc kHand = hxScriptClassOf("AnimHand", kHandFunctions);

// A lerp node with its data, and a state set of eight named states, enough for the bindings.
struct Fixture {
  hxAnimTreeNodeLerp node{};
  hxAnimLerpData data{};
  uint32_t hashes[8];
  hxAnimStatesDefinition definition{};
  hxAnimStatesInstance states;

  Fixture() {
    node.type = hxAnimTreeNodeTypeLerp;
    data.node = &node;
    const char* names[8] = {"idle", "walk", "run", "jump", "fall", "land", "attack", "hit"};
    for (int i = 0; i < 8; ++i) hashes[i] = hxHashFnv1a(names[i]);
    definition.nameHashes = hashes;
    definition.stateCount = 8;
    states.definition = &definition;
    // Registered as the anim library registers the nodes, data and instances it makes.
    hxScriptRegistry::add(&node, hxScriptKindAnimNode);
    hxScriptRegistry::add(&data, hxScriptKindAnimNodeData);
    hxScriptRegistry::add(&states, hxScriptKindAnimStates);
  }
  ~Fixture() {
    hxScriptRegistry::remove(&node, hxScriptKindAnimNode);
    hxScriptRegistry::remove(&data, hxScriptKindAnimNodeData);
    hxScriptRegistry::remove(&states, hxScriptKindAnimStates);
  }
};

// Runs body 100,000 times per iteration inside one Lua function, with n, d and s set.
void runLoop(benchmark::State& state, const char* body) {
  Fixture fixture;
  std::vector<unsigned char> hostRegion(16 << 20);
  hxScriptBindInstallValueClasses();
  hxScriptBindInstallEngineClasses();
  hxScriptEngine host;
  if (!host.init(nullptr, nullptr, hostRegion.data(), hostRegion.size()) || !hxScriptRegisterClass(&host, &kHand)) {
    state.SkipWithError("no script host");
  } else {
    host.registerEngineClasses(nullptr);
    lua_pushlightuserdata(host.L, &fixture.node);
    lua_setglobal(host.L, "n");
    lua_pushlightuserdata(host.L, &fixture.data);
    lua_setglobal(host.L, "d");
    lua_pushlightuserdata(host.L, &fixture.states);
    lua_setglobal(host.L, "s");
    hxBenchLuaLoop(state, host.L, "", "", body);
    hxBenchPerItem(state, kCallsPerRun);
  }
  host.release();
  hxScriptEngine::valueClassInstaller = nullptr;
  hxScriptEngine::engineClassInstaller = nullptr;
}

void BM_LerpSetInstanceWeight(benchmark::State& state) { runLoop(state, "AnimTreeNodeLerp.setInstanceWeight(n, d, 0.5)"); }
void BM_LerpSetInstanceWeightHand(benchmark::State& state) { runLoop(state, "AnimHand.lerpWeight(n, d, 0.5)"); }
void BM_StatesGetAnimTreeIdx(benchmark::State& state) { runLoop(state, "AnimStatesInstance.getAnimTreeIdx(s, 'hit')"); }
void BM_StatesGetAnimTreeIdxHand(benchmark::State& state) { runLoop(state, "AnimHand.treeIdx(s, 'hit')"); }

// The same call the trampoline makes, written out against the Lua stack.
void notifyHand(const hxAnimClip* clip, float time, uint32_t id, void* user) {
  const auto* record = static_cast<const hxScriptCallback*>(user);
  lua_State* L = record->engine->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, record->functionReference);
  lua_rawgeti(L, LUA_REGISTRYINDEX, record->objectReference);
  lua_pushlightuserdata(L, const_cast<hxAnimClip*>(clip));
  lua_pushnumber(L, time);
  const char name[5] = {char(id >> 24), char(id >> 16), char(id >> 8), char(id), 0};
  lua_pushstring(L, name);
  hxScriptEngine::protectedCall(L, 4, 0);
}

void runNotifies(benchmark::State& state, hxAnimNotifyCallback deliver) {
  std::vector<unsigned char> hostRegion(16 << 20);
  hxScriptEngine host;
  if (!host.init(nullptr, nullptr, hostRegion.data(), hostRegion.size())) {
    state.SkipWithError("no script host");
    return;
  }
  luaL_loadstring(host.L, "return function(self, clip, time, id) end, {}");
  lua_call(host.L, 0, 2);
  const int object = luaL_ref(host.L, LUA_REGISTRYINDEX);
  const int function = luaL_ref(host.L, LUA_REGISTRYINDEX);
  hxScriptCallback record{&host, function, object};
  static int clip;  // only its address is passed
  for (auto _ : state)
    for (int i = 0; i < kNotifiesPerRun; ++i)
      deliver(reinterpret_cast<const hxAnimClip*>(&clip), 0.5f, 0x73746570u, &record);
  hxBenchPerItem(state, kNotifiesPerRun);
  host.release();
}

void BM_NotifyTrampoline(benchmark::State& state) { runNotifies(state, hxScriptCallback::callAnimNotify); }
void BM_NotifyTrampolineHand(benchmark::State& state) { runNotifies(state, notifyHand); }

BENCHMARK(BM_LerpSetInstanceWeight);
BENCHMARK(BM_LerpSetInstanceWeightHand);
BENCHMARK(BM_StatesGetAnimTreeIdx);
BENCHMARK(BM_StatesGetAnimTreeIdxHand);
BENCHMARK(BM_NotifyTrampoline);
BENCHMARK(BM_NotifyTrampolineHand);

}  // namespace
