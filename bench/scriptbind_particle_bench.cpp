// ParticleEffect.setWorldTransform called from a Lua loop on a live effect record, beside its
// baseline in the same binary: a hand-written lua_CFunction doing the same checks and the same
// conversion on the Lua stack. "per_item" is one call, loop included.
#include <vector>

#include "bench/bench_support.h"
#include "bench/lua_loop.h"
#include "engine/particles/particle_effect.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/engine_classes.h"
#include "engine/scriptbind/value_classes.h"

namespace {

constexpr int kCallsPerRun = 25 * 4000;

int setWorldTransformHand(lua_State* L) {
  lua_settop(L, 2);
  auto* effect = static_cast<hxParticleEffect*>(lua_touserdata(L, 1));
  if (!hxScriptRegistry::has(effect, hxScriptKindParticleEffect)) effect = nullptr;
  const auto* m = static_cast<const Matrix4x4*>(lua_touserdata(L, 2));
  if (!m || lua_type(L, 2) != LUA_TUSERDATA || lua_rawlen(L, 2) < sizeof(Matrix4x4)) return luaL_error(L, "no matrix");
  if (effect) effect->transform = hxDualQuatFromMatrix(*m);
  return 0;
}

const hxScriptFunction kHandFunctions[] = {{"setWorldTransform", setWorldTransformHand}};
const hxScriptClassDesc kHand = hxScriptClassOf("ParticleHand", kHandFunctions);

// Runs body 100,000 times per iteration inside one Lua function, with e (an effect record) and m
// (a turned and moved matrix) set.
void runLoop(benchmark::State& state, const char* body) {
  hxParticleEffect effect{};
  hxScriptRegistry::add(&effect, hxScriptKindParticleEffect);  // as the effect manager registers its effects
  std::vector<unsigned char> hostRegion(16 << 20);
  hxScriptBindInstallValueClasses();
  hxScriptBindInstallEngineClasses();
  hxScriptEngine host;
  if (!host.init(nullptr, nullptr, hostRegion.data(), hostRegion.size()) || !hxScriptRegisterClass(&host, &kHand)) {
    state.SkipWithError("no script host");
  } else {
    host.registerEngineClasses(nullptr);
    lua_pushlightuserdata(host.L, &effect);
    lua_setglobal(host.L, "e");
    hxBenchLuaLoop(state, host.L,
                   "local m = Matrix4x4Perm.create() "
                   "Matrix4x4Perm.store(m, Matrix4x4.createRotationXYZ(10, 20, 30))",
                   "", body);
    hxBenchPerItem(state, kCallsPerRun);
  }
  host.release();
  hxScriptEngine::valueClassInstaller = nullptr;
  hxScriptEngine::engineClassInstaller = nullptr;
  hxScriptRegistry::remove(&effect, hxScriptKindParticleEffect);
}

void BM_ParticleEffectSetWorldTransform(benchmark::State& state) {
  runLoop(state, "ParticleEffect.setWorldTransform(e, m)");
}
void BM_ParticleEffectSetWorldTransformHand(benchmark::State& state) {
  runLoop(state, "ParticleHand.setWorldTransform(e, m)");
}

BENCHMARK(BM_ParticleEffectSetWorldTransform);
BENCHMARK(BM_ParticleEffectSetWorldTransformHand);

}  // namespace
