// The combat state's frame (the bench_action binary's second part): its update with the world
// not stepping, for 10, 50 and 100 enemies, against the same reads and blender calls in a plain
// loop.
#include <lauxlib.h>
#include <lua.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "action/data/game_data.h"
#include "action/game_state_combat.h"
#include "bench/bench_support.h"
#include "engine/audio/audio_emitter_set.h"
#include "engine/camera/camera_blender.h"
#include "engine/camera/camera_component.h"
#include "engine/core/engine_systems.h"
#include "engine/core/fourcc.h"
#include "engine/core/heap.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/render/camera.h"
#include "engine/script/script_component.h"
#include "engine/script/script_engine.h"
#include "engine/script/script_object.h"

namespace {

// The state's update with the world not stepping (paused): player lookup, targets, grab view,
// final camera, health watch, listener, for n enemies with Script HP and the four camera
// attributes, against the same per-enemy reads (lua_getfield on the same tables, attributes
// from a plain array) and the same blender calls in a plain loop.
const char* kCombatClasses = R"(
BenchPlayer = {}
BenchPlayer.__index = BenchPlayer
function BenchPlayer:new()
  return setmetatable({HP = 80, MP = 2, MaxMP = 4, isGrabbed = false, grabbedByEntityID = 0, isInSuperMode = false}, BenchPlayer)
end
function BenchPlayer:getMaxHP() return 100 end
BenchEnemy = {}
BenchEnemy.__index = BenchEnemy
function BenchEnemy:new() return setmetatable({HP = 50}, BenchEnemy) end
)";

// Holds a paused world with one player and n enemies, shared by both cases. The 64 MiB region
// backs the script engine, and the 16 MiB one backs the hxHeap holding the entities and the
// blender. scripts and entities grow in spawn order, so index 0 is the player.
struct CombatScene {
  std::vector<unsigned char> region = std::vector<unsigned char>(64 << 20);
  std::vector<unsigned char> heapRegion = std::vector<unsigned char>(16 << 20);
  hxHeap heap{};
  hxScriptEngine engine;
  hxGameEngineSystems systems{};
  hxGameProgress context{};
  hxAudioListener listener{};
  hxGameWorld world;
  hxGameCameraBlender* blender = nullptr;  // its lists grow on the heap
  hxGfxCamera camera;
  hxGameEntityComponentCamera cameraComponent;
  std::vector<hxGameEntity*> entities;
  std::vector<hxGameEntityComponentScript*> scripts;
  std::unique_ptr<hxGameStateCombat> state = std::make_unique<hxGameStateCombat>();
  // Copy of what the state reads per enemy: the script table's registry reference and the spawn
  // position. It also holds the cmRd, cmWg, cmHg and cmUp values as radius, weight, height and up,
  // and the entity handle as the target id.
  struct Plain {
    int32_t reference;
    Vector3 position;
    float radius, weight, height, up;
    uint32_t id;
  };
  std::vector<Plain> plain;
  int32_t playerReference = 0;

  // Entities are placement-constructed in the heap, and handles are the one-based spawn index, so
  // the player gets 1 and enemy i gets i + 2. className must already be defined by kCombatClasses
  // for createObject to build the instance.
  hxGameEntity* spawn(const char* name, const char* className, const Vector3& at) {
    void* block = hxAlloc(&heap, sizeof(hxGameEntity));
    auto* e = new (block) hxGameEntity();
    e->init(&heap, name, 1);
    e->handle = uint32_t(entities.size() + 1);
    e->addTransform();
    Matrix4x4 m = hxMatrix4x4Identity();
    // Writes the spawn point into the identity matrix's translation slots.
    m.m[12] = at.x, m.m[13] = at.y, m.m[14] = at.z;
    *e->getWorldTransform() = m;
    auto* script = new hxGameEntityComponentScript();
    script->type = TypeScript;
    script->tag = hxFourCC("scpt");
    script->instance = engine.createObject(className);
    e->addComponent(script);
    entities.push_back(e);
    scripts.push_back(script);
    world.dynamicEntities.pushBack(e);
    return e;
  }

  // The heap is created before anything allocates from it. The classes chunk runs before the first
  // spawn creates objects of those classes.
  bool start(uint32_t enemies) {
    hxHeap::create(&heap, heapRegion.data(), heapRegion.size());
    if (!engine.init(nullptr, nullptr, region.data(), region.size())) return false;
    if (!engine.runChunk(kCombatClasses, std::strlen(kCombatClasses), "classes")) return false;
    systems.scriptEngine = &engine;
    blender = hxGameCameraBlender::create(&heap, nullptr);
    if (!blender) return false;
    world.cameraBlender = blender;
    camera.setLookAt({0, 3, -5}, {0, 1, 0}, {0, 1, 0});
    camera.setPerspectiveProjection(1.0f, 1.5f, 0.5f, 1024.0f);
    cameraComponent.camera = &camera;
    context.render.gameBlock = &listener;
    hxGameEntity* player = spawn("player", "BenchPlayer", {0, 0, 0});
    player->addAttributeF32(hxFourCC("cmHg"), 1.5f);
    // The player's script reference, which plainFrame uses for its field reads and its getMaxHP
    // call.
    playerReference = scripts[0]->instance->reference;
    for (uint32_t i = 0; i < enemies; ++i) {
      // Enemies stand in rows of ten, 1.5 apart across and 2 apart in depth. For example, i = 13
      // is at x = 3 * 1.5 - 7 = -2.5 and z = 1 * 2 + 2 = 4.
      const Vector3 at = {float(i % 10) * 1.5f - 7.0f, 0.0f, float(i / 10) * 2.0f + 2.0f};
      hxGameEntity* e = spawn("enemy", "BenchEnemy", at);
      e->addAttributeF32(hxFourCC("cmRd"), 1.0f);
      e->addAttributeF32(hxFourCC("cmWg"), 2.0f);
      e->addAttributeF32(hxFourCC("cmHg"), 1.0f);
      e->addAttributeF32(hxFourCC("cmUp"), 0.0f);
      // The plain record repeats the attribute values just added, in the same order, so both cases
      // feed the blender the same numbers.
      plain.push_back({scripts.back()->instance->reference, at, 1.0f, 2.0f, 1.0f, 0.0f, e->handle});
    }
    hxGameStateCombat& s = *state;
    s.engineSystems = &systems;
    s.world = &world;
    s.context = &context;
    s.camera = &camera;
    s.followCameraComponent = &cameraComponent;
    s.combatCameraEnabled = 1;
    // 18.5 is also the distance plainFrame passes to hxCombatTargetWeight.
    s.combatTargetFadeDistance = 18.5f;
    s.paused = 1;  // the world does not step
    return true;
  }

  // Script objects are destroyed while the engine still runs. The world's blender pointer is
  // cleared before the blender is freed, and the state's world pointer is cleared before the
  // engine is released.
  void stop() {
    s_releaseScripts();
    world.dynamicEntities.clear();
    world.cameraBlender = nullptr;
    hxGameCameraBlender::destroy(&heap, blender);
    state->world = nullptr;
    engine.release();
  }
  void s_releaseScripts() {
    for (hxGameEntityComponentScript* script : scripts) {
      engine.destroyObject(script->instance);
      script->instance = nullptr;
    }
  }
};

// One frame of the same reads and blender calls in a plain loop.
void plainFrame(CombatScene& scene, const hxTimer& timer) {
  lua_State* L = scene.engine.L;
  const Vector3 at = {0, 0, 0};
  // The player stands at the origin, and the zone point is raised by 1.5, the player's cmHg value.
  scene.blender->setZonePosition(at + Vector3{0, 1.5f, 0});
  for (const CombatScene::Plain& e : scene.plain) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, e.reference);
    lua_getfield(L, -1, "HP");
    const double hp = lua_tonumber(L, -1);
    lua_pop(L, 2);
    // The negated test skips enemies whose HP is zero, negative or not a number. lua_tonumber
    // gives 0 for a non-number field, so such an enemy is skipped too.
    if (!(hp > 0.0)) continue;
    // The target point is the enemy's position raised by its height attribute.
    const Vector3 position = e.position + Vector3{0, e.height, 0};
    const float w = hxCombatTargetWeight(e.weight, position - at, {0, 0, 1}, false, true, 18.5f);
    scene.blender->addCombatTarget(e.id, position, e.radius, w, e.up, 0.5f);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, scene.playerReference);
  // These fields are read and dropped only to cost the same lookups the state makes on the player.
  for (const char* field : {"isGrabbed", "MaxMP", "MP", "isInSuperMode", "HP"}) {
    lua_getfield(L, -1, field);
    lua_pop(L, 1);
  }
  // getMaxHP is called as a method: the function is pushed, then the player table as self, with
  // one argument and one result. lua_pop(2) then drops the result and the player table.
  lua_getfield(L, -1, "getMaxHP");
  lua_pushvalue(L, -2);
  hxScriptEngine::protectedCall(L, 1, 1);
  lua_pop(L, 2);
  scene.blender->computeCamera(&scene.camera);
  // The listener gets the camera's world matrix, the inverse of its view.
  const Matrix4x4 world = hxMatrix4x4Inverse(scene.camera.view);
  std::memcpy(scene.listener.matrix, world.m, sizeof(world.m));
  benchmark::DoNotOptimize(timer.scaledDtF32);
}

// range(0) is the enemy count. The timer is stepped once with 1/60 before timing, so every frame
// sees the same dt.
void runCombatFrames(benchmark::State& state, bool plain) {
  CombatScene scene;
  if (!scene.start(uint32_t(state.range(0)))) {
    state.SkipWithError("the script host did not start");
    return;
  }
  hxTimer timer;
  timer.init();
  timer.update(1.0 / 60.0);
  for (auto _ : state) {
    if (plain) {
      plainFrame(scene, timer);
    } else {
      scene.state->update(&timer);
    }
  }
  hxBenchPerItem(state, 1.0);
  scene.stop();
}

void BM_CombatFrame(benchmark::State& state) { runCombatFrames(state, false); }
BENCHMARK(BM_CombatFrame)->Arg(10)->Arg(50)->Arg(100);
void BM_CombatFrameBaseline(benchmark::State& state) { runCombatFrames(state, true); }
BENCHMARK(BM_CombatFrameBaseline)->Arg(10)->Arg(50)->Arg(100);

}  // namespace
