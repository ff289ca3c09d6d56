// GameEntityComponentAudioEmitter.setVolume called from a Lua loop on an AudioEmitter component,
// beside its baseline in the same binary: a hand-written lua_CFunction doing the same checks and
// the same write on the Lua stack. "per_item" is one call, loop included.
#include <vector>

#include "bench/bench_support.h"
#include "bench/lua_loop.h"
#include "engine/audio/audio_emitter_components.h"
#include "engine/audio/audio_records.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/engine_classes.h"
#include "engine/scriptbind/value_classes.h"

namespace {

constexpr int kCallsPerRun = 25 * 4000;

int setVolumeHand(lua_State* L) {
  lua_settop(L, 2);
  void* object = lua_touserdata(L, 1);  // the class's registry check first
  auto* c = hxScriptRegistry::has(object, hxScriptKindComponent) ? static_cast<hxGameEntityComponentAudioEmitter*>(
                                                                       static_cast<hxGameEntityComponent*>(object))
                                                                 : nullptr;
  const float volume = static_cast<float>(lua_tonumberx(L, 2, nullptr));
  if (c && c->type == TypeAudioEmitter && c->emitter) c->emitter->volume = volume;
  return 0;
}

const hxScriptFunction kHandFunctions[] = {{"setVolume", setVolumeHand}};
const hxScriptClassDesc kHand = hxScriptClassOf("AudioHand", kHandFunctions);

// Runs body 100,000 times per iteration inside one Lua function, with c (an AudioEmitter
// component with an emitter) set.
void runLoop(benchmark::State& state, const char* body) {
  hxAudioEmitter emitter{};
  hxGameEntityComponentAudioEmitter component;
  component.type = TypeAudioEmitter;
  component.emitter = &emitter;
  std::vector<unsigned char> hostRegion(16 << 20);
  hxScriptBindInstallValueClasses();
  hxScriptBindInstallEngineClasses();
  hxScriptEngine host;
  if (!host.init(nullptr, nullptr, hostRegion.data(), hostRegion.size()) || !hxScriptRegisterClass(&host, &kHand)) {
    state.SkipWithError("no script host");
  } else {
    host.registerEngineClasses(nullptr);
    lua_pushlightuserdata(host.L, &component);
    lua_setglobal(host.L, "c");
    hxBenchLuaLoop(state, host.L, "", "", body);
    hxBenchPerItem(state, kCallsPerRun);
  }
  host.release();
  hxScriptEngine::valueClassInstaller = nullptr;
  hxScriptEngine::engineClassInstaller = nullptr;
  component.emitter = nullptr;
}

void BM_AudioEmitterSetVolume(benchmark::State& state) {
  runLoop(state, "GameEntityComponentAudioEmitter.setVolume(c, 0.5)");
}
void BM_AudioEmitterSetVolumeHand(benchmark::State& state) { runLoop(state, "AudioHand.setVolume(c, 0.5)"); }

BENCHMARK(BM_AudioEmitterSetVolume);
BENCHMARK(BM_AudioEmitterSetVolumeHand);

}  // namespace
