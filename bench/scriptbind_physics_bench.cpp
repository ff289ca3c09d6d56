// The physics script classes called from a Lua loop: PhysicsImplRigidBody.applyCentralImpulse on
// a dynamic body and GameEntityComponentPhysicsCharacter.isOnGround on a character component.
// Each has its baseline in the same binary: a hand-written lua_CFunction doing the same checks
// and work on the Lua stack. "per_item" is one call, loop included.
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/lua_loop.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_character.h"
#include "engine/physics/physics_components.h"
#include "engine/physics/physics_definition.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/rigid_body.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/engine_classes.h"
#include "engine/scriptbind/value_classes.h"
#include "tools/content/physics_file.h"

namespace {

constexpr int kCallsPerRun = 25 * 4000;

// Baseline for applyCentralImpulse. A pointer that is not registered as a collision object becomes
// nullptr and the call does nothing, with no error. A missing or undersized vector raises a Lua
// error. A registered object that is not a rigid body is also ignored. The function returns no
// values.
int impulseHand(lua_State* L) {
  auto* object = static_cast<btCollisionObject*>(lua_touserdata(L, 1));
  if (!hxScriptRegistry::has(object, hxScriptKindCollisionObject)) object = nullptr;  // the class's check
  const auto* v = static_cast<const Vector3*>(lua_touserdata(L, 2));
  // lua_touserdata also returns light userdata, so the type check rejects those. lua_rawlen then
  // makes sure the full userdata block holds a whole Vector3 before it is read.
  if (!v || lua_type(L, 2) != LUA_TUSERDATA || lua_rawlen(L, 2) < sizeof(Vector3)) return luaL_error(L, "no vector");
  if (object && object->getInternalType() == btCollisionObject::CO_RIGID_BODY)
    static_cast<btRigidBody*>(object)->applyCentralImpulse(btVector3(v->x, v->y, v->z));
  return 0;
}

// Baseline for isOnGround. It pushes false when the pointer is not a registered component, when
// the component is not a physics character, or when it has no character. Otherwise it pushes the
// controller's onGround result, always as one return value.
int onGroundHand(lua_State* L) {
  void* object = lua_touserdata(L, 1);  // the class's registry check first
  // Registry membership is checked before the pointer is cast or its type field is read.
  auto* c = hxScriptRegistry::has(object, hxScriptKindComponent) ? static_cast<hxGameEntityComponentPhysicsCharacter*>(
                                                                       static_cast<hxGameEntityComponent*>(object))
                                                                 : nullptr;
  // The type tag is checked before character() is called on the downcast component.
  hxPhysicsCharacter* character = c && c->type == TypePhysicsCharacter ? c->character() : nullptr;
  lua_pushboolean(L, character && character->controller->onGround());
  return 1;
}

// Registered as the Lua class "PhysicsHand", so the loop bodies call PhysicsHand.impulse and
// PhysicsHand.onGround.
const hxScriptFunction kHandFunctions[] = {{"impulse", impulseHand}, {"onGround", onGroundHand}};
const hxScriptClassDesc kHand = hxScriptClassOf("PhysicsHand", kHandFunctions);

// Serializes the file, reads it into a definition on the engine heap and creates an object from
// it. On a read failure it returns nullptr. Each definition that is read goes into the list, even
// if object creation then fails, so that runLoop frees it after the objects.
hxPhysicsObject* make(hxPhysicsEngine* engine, const PhysicsFile& file, std::vector<hxPhysicsDefinition*>* definitions) {
  const std::vector<uint8_t> bytes = file.bytes();
  hxPhysicsDefinition* d = hxReadPhysicsDefinition(&engine->heap, bytes.data(), bytes.size(), "bench.phy");
  if (!d) return nullptr;
  definitions->push_back(d);
  return hxCreatePhysicsObject(engine, d);
}

// Runs body 100,000 times per iteration inside one Lua function, with b (a dynamic body), c (a
// character component) and v (a vector) set.
void runLoop(benchmark::State& state, const char* body) {
  // 4 MiB, which is a multiple of the 64-byte alignment as aligned_alloc needs. It is freed both
  // on startup failure and at the end.
  constexpr uint64_t kRegion = 4 << 20;
  void* region = std::aligned_alloc(64, kRegion);
  hxPhysicsEngine engine{};
  if (!engine.startup(region, kRegion, nullptr, nullptr)) {
    state.SkipWithError("no physics");
    std::free(region);
    return;
  }
  std::vector<hxPhysicsDefinition*> definitions;
  PhysicsFile setFile;
  setFile.kind = 0;
  PhysicsBody crate;
  crate.values[3] = 1;
  crate.shapes = {physicsPrimitive(0, 0.5f, 0.5f, 0.5f)};
  setFile.bodies = {crate};
  PhysicsFile characterFile;
  characterFile.kind = 2;
  characterFile.ghost.shapes = {physicsPrimitive(10, 0.3f, 1.2f)};
  hxPhysicsObject* set = make(&engine, setFile, &definitions);
  hxPhysicsObject* character = make(&engine, characterFile, &definitions);
  // The component points at the character object, and its tag matches the check in onGroundHand.
  hxGameEntityComponentPhysicsCharacter component;
  component.type = TypePhysicsCharacter;
  component.physicsObject = character;

  std::vector<unsigned char> hostRegion(16 << 20);
  hxScriptBindInstallValueClasses();
  hxScriptBindInstallEngineClasses();
  hxScriptEngine host;
  // Any failure only marks the run as skipped. The cleanup below still runs either way.
  if (!set || !character || !host.init(nullptr, nullptr, hostRegion.data(), hostRegion.size()) ||
      !hxScriptRegisterClass(&host, &kHand)) {
    state.SkipWithError("no script host or objects");
  } else {
    host.registerEngineClasses(nullptr);
    lua_pushlightuserdata(host.L, static_cast<hxPhysicsRigidBody*>(set)->bodies[0]);
    lua_setglobal(host.L, "b");
    lua_pushlightuserdata(host.L, &component);
    lua_setglobal(host.L, "c");
    // v is all zeros, so each impulse adds nothing to the body's velocity.
    hxBenchLuaLoop(state, host.L, "local v = Vector3Perm.create(0, 0, 0)", "", body);
    hxBenchPerItem(state, kCallsPerRun);
  }
  host.release();
  hxScriptEngine::valueClassInstaller = nullptr;
  hxScriptEngine::engineClassInstaller = nullptr;
  // Cleared before the character object is destroyed below, so the component never holds a freed
  // pointer.
  component.physicsObject = nullptr;
  // Each object is released, destroyed in place and returned to the engine heap. Null objects from
  // a failed make are skipped. Definitions are freed only after every object built from them is
  // gone.
  for (hxPhysicsObject* object : {set, character}) {
    if (!object) continue;
    object->release(&engine.heap);
    object->~hxPhysicsObject();
    hxFree(&engine.heap, object);
  }
  for (hxPhysicsDefinition* d : definitions) hxFreePhysicsDefinition(&engine.heap, d);
  engine.shutdown();
  std::free(region);
}

// Each pair shares the same setup, so their difference is the binding's cost over the hand-written
// function.
void BM_ApplyCentralImpulse(benchmark::State& state) { runLoop(state, "PhysicsImplRigidBody.applyCentralImpulse(b, v)"); }
void BM_ApplyCentralImpulseHand(benchmark::State& state) { runLoop(state, "PhysicsHand.impulse(b, v)"); }
void BM_CharacterIsOnGround(benchmark::State& state) {
  runLoop(state, "GameEntityComponentPhysicsCharacter.isOnGround(c)");
}
void BM_CharacterIsOnGroundHand(benchmark::State& state) { runLoop(state, "PhysicsHand.onGround(c)"); }

BENCHMARK(BM_ApplyCentralImpulse);
BENCHMARK(BM_ApplyCentralImpulseHand);
BENCHMARK(BM_CharacterIsOnGround);
BENCHMARK(BM_CharacterIsOnGroundHand);

}  // namespace
