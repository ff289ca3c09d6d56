// Script classes called from a Lua loop: an entity's position, an F32 attribute found by tag
// among eight, Maths.sinF32, BitOp32.bitAnd, Timer.getTotalTime, an event made, given three
// values and read back (seven calls and the flush that empties the store again), an F32 read
// from a 16-key blackboard, InputSystem.isKeyDown and GfxCamera.getViewProjInv. Each has its
// baseline in the same binary: hand-written lua_CFunctions doing the same work on the Lua stack
// (the same lookup, conversion and result). GameWorld.getEntity by a name in the middle of 1,000
// dynamic entities is also set against the world's own getDynamicEntity called natively, and
// GameWorld.rayQuery runs against 100 boxes of a world's physics. The hand-written functions
// check their native objects as the classes do: registered with the kind they take. A binding
// taking one native object through the adapter is timed with its check and with the same
// operation reading the argument as a plain address, the cost of the check alone.
// "per_item" is one call, loop included.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/lua_loop.h"
#include "engine/core/engine_systems.h"
#include "engine/core/fourcc.h"
#include "engine/core/heap.h"
#include "engine/core/input_system.h"
#include "engine/core/timer.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/event_manager.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_module.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/script/behavior_tree.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/engine_classes.h"
#include "engine/scriptbind/value_classes.h"
#include "tools/content/bt_writer.h"

namespace {

// runLoop uses this as its heap size, and runWorldLoop uses four times as much.
constexpr uint64_t kRegion = 16 << 20;
// 25 rounds of 4,000 make 100,000 loop bodies per iteration, the count given to hxBenchPerItem.
constexpr int kCallsPerRun = 25 * 4000;

// Declared here so the hand-written functions above its definition can use it.
template <typename T>
const T* objectAt(lua_State* L, int index);

// Finds the entity through the checked manager and copies elements 12, 13 and 14 of its world
// transform into a Vector3 pool entry. A missing entity yields (0, 0, 0) rather than an error.
int positionHand(lua_State* L) {
  auto* manager = const_cast<hxGameEntityManager*>(objectAt<hxGameEntityManager>(L, 1));
  const uint32_t handle = uint32_t(hxScriptNumberToInt(lua_tonumberx(L, 2, nullptr)));
  const hxGameEntity* e = manager ? manager->getEntity(handle) : nullptr;
  const Matrix4x4* x = e ? e->getWorldTransform() : nullptr;
  hxScriptBindVector3* pool = hxScriptEngine::currentInstance->vector3;
  // The pool fills as calls accumulate. runLoop's per-round Vector3.endScope(0) empties it every
  // 4,000 calls.
  if (pool->count >= hxScriptPoolSize) return luaL_error(L, "full pool");
  Vector3* out = &pool->entries[pool->count++];
  *out = x ? Vector3{x->m[12], x->m[13], x->m[14]} : Vector3{0, 0, 0};
  lua_pushlightuserdata(L, out);
  return 1;
}

// Turns the tag string into a FourCC and returns the attribute's first float, or 0 when the
// manager, entity, tag or attribute is missing. For 'hp' that is 7, the last of the eight values
// runLoop sets.
int attributeHand(lua_State* L) {
  auto* manager = objectAt<hxGameEntityManager>(L, 1);
  const uint32_t handle = uint32_t(hxScriptNumberToInt(lua_tonumberx(L, 2, nullptr)));
  const char* tag = lua_tolstring(L, 3, nullptr);
  const hxGameEntity* e = manager ? manager->getEntity(handle) : nullptr;
  const hxGameEntityAttribute* a = e && tag ? e->getAttribute(hxFourCC(tag)) : nullptr;
  lua_pushnumber(L, a ? a->data.floats[0] : 0.0f);
  return 1;
}

// Reads the last argument and multiplies it by pi/180, so the argument is taken as degrees. For
// example, i = 90 gives sin(pi/2) = 1.
int sinHand(lua_State* L) {
  lua_pushnumber(L, sinf(float(lua_tonumberx(L, -1, nullptr)) * 0.017453292f));
  return 1;
}

// ANDs the last two arguments as integers. For example, i = 300 with 255 gives 44.
int bitAndHand(lua_State* L) {
  lua_pushnumber(L, hxScriptNumberToInt(lua_tonumberx(L, -2, nullptr)) & hxScriptNumberToInt(lua_tonumberx(L, -1, nullptr)));
  return 1;
}

// The same object check as the classes: a light userdata registered with the object's kind.
template <typename T>
const T* objectAt(lua_State* L, int index) {
  // Anything that is not userdata reads as null. A pointer is returned only if the registry lists
  // it under T's kind.
  const T* object = static_cast<const T*>(lua_touserdata(L, index));
  return hxScriptRegistry::has(object, hxScriptKindOf<T>::value) ? object : nullptr;
}

// Returns the timer's total, which runLoop sets to 12.5, or 0 when the check fails.
int totalTimeHand(lua_State* L) {
  const hxTimer* t = objectAt<hxTimer>(L, -1);
  lua_pushnumber(L, t ? t->total : 0.0);
  return 1;
}

// Key k is bit k % 8 of byte k / 8. For example, 65 is bit 1 of byte 8, the bit runLoop sets. Keys
// of 128 or above read as up.
int keyDownHand(lua_State* L) {
  const hxInputSystem* input = objectAt<hxInputSystem>(L, -2);
  const uint32_t key = uint32_t(hxScriptNumberToInt(lua_tonumberx(L, -1, nullptr)));
  lua_pushboolean(L, input && key < 128 && ((input->frameKeys[key / 8] >> (key % 8)) & 1));
  return 1;
}

// Takes a matrix pool entry and stores the inverse of view times proj, or the identity when the
// camera fails the check.
int viewProjInvHand(lua_State* L) {
  const hxGfxCamera* camera = objectAt<hxGfxCamera>(L, -1);
  Matrix4x4* entry = hxScriptBinding::takeMatrix4x4(L);
  *entry = camera ? hxMatrix4x4Inverse(hxMatrix4x4Multiply(camera->view, camera->proj)) : hxMatrix4x4Identity();
  lua_pushlightuserdata(L, entry);
  return 1;
}

// These helpers are shared by the event functions: the checked manager at argument 1, the event
// number at 2, and a FourCC key at a given index.
auto* eventsOf(lua_State* L) { return const_cast<hxGameEventManager*>(objectAt<hxGameEventManager>(L, 1)); }
uint32_t eventOf(lua_State* L) { return uint32_t(hxScriptNumberToInt(lua_tonumberx(L, 2, nullptr))); }
uint32_t keyOf(lua_State* L, int index) { return hxFourCC(lua_tolstring(L, index, nullptr)); }

// Pushes the new event's number, converted through int32_t.
int createEventHand(lua_State* L) {
  lua_pushnumber(L, int32_t(eventsOf(L)->createEvent(lua_tolstring(L, 2, nullptr))));
  return 1;
}
// Each add and get function reads (manager, event, key, value) or (manager, event, key) in that
// order, matching the GameEventManager calls in the class loop.
int addS32Hand(lua_State* L) {
  eventsOf(L)->addEventValueS32(eventOf(L), keyOf(L, 3), hxScriptNumberToInt(lua_tonumberx(L, 4, nullptr)));
  return 0;
}
int addF32Hand(lua_State* L) {
  eventsOf(L)->addEventValueF32(eventOf(L), keyOf(L, 3), float(lua_tonumberx(L, 4, nullptr)));
  return 0;
}
int addBooleanHand(lua_State* L) {
  eventsOf(L)->addEventValueBoolean(eventOf(L), keyOf(L, 3), lua_toboolean(L, 4) != 0);
  return 0;
}
int getS32Hand(lua_State* L) {
  lua_pushnumber(L, eventsOf(L)->getEventValueS32(eventOf(L), keyOf(L, 3)));
  return 1;
}
int getF32Hand(lua_State* L) {
  lua_pushnumber(L, eventsOf(L)->getEventValueF32(eventOf(L), keyOf(L, 3)));
  return 1;
}
int getBooleanHand(lua_State* L) {
  lua_pushboolean(L, eventsOf(L)->getEventValueBoolean(eventOf(L), keyOf(L, 3)));
  return 1;
}
// Both event loops empty the store with this one after each round of seven calls.
int flushEvents(lua_State* L) {
  eventsOf(L)->flush();
  return 0;
}

// Reads four bytes stored under the key into a float that starts at 0, so a failed check or a
// missing key returns 0.
int blackboardF32Hand(lua_State* L) {
  const auto* blackboard = objectAt<hxAiBehaviorTreeBlackboard>(L, 1);
  float value = 0.0f;
  if (blackboard) hxAiBehaviorTreeBlackboard::getValue(blackboard, keyOf(L, 2), &value, 4);
  lua_pushnumber(L, value);
  return 1;
}

// Looks the name up through the world's getEntity. It pushes the handle, or the fixed 0xFFFF0000
// value when nothing is found.
int worldEntityHand(lua_State* L) {
  const hxGameWorld* world = objectAt<hxGameWorld>(L, -2);
  const char* name = lua_tolstring(L, -1, nullptr);
  const hxGameEntity* e = world && name ? world->getEntity(name) : nullptr;
  lua_pushnumber(L, e ? int32_t(e->handle) : int32_t(0xFFFF0000u));
  return 1;
}

// A vector argument as the classes take one: a pool entry, or a full userdata large enough.
const Vector3* vectorAt(lua_State* L, int index) {
  // A pointer inside this host's Vector3 pool is accepted as it is. Otherwise, the argument must
  // be a full userdata with room for a Vector3.
  const auto* v = static_cast<const Vector3*>(lua_touserdata(L, index));
  const Vector3* pool = hxScriptEngine::currentInstance->vector3->entries;
  if (v >= pool && v < pool + hxScriptPoolSize) return v;
  return v && lua_type(L, index) == LUA_TUSERDATA && lua_rawlen(L, index) >= sizeof(Vector3) ? v : nullptr;
}

// The closest hit with the same checks as the class: a world whose physics is the library's,
// vectors present, the hit's owner component and entity.
int rayQueryHand(lua_State* L) {
  // Arguments are read from the top of the stack: world at -5, the two ends at -4 and -3, and
  // group and mask at -2 and -1, each truncated to 16 bits.
  hxGameWorld* world = const_cast<hxGameWorld*>(objectAt<hxGameWorld>(L, -5));
  const Vector3* from = vectorAt(L, -4);
  const Vector3* to = vectorAt(L, -3);
  if (!from || !to) return luaL_error(L, "no vector");  // null or too small, as the class refuses
  const uint16_t group = uint16_t(hxScriptNumberToInt(lua_tonumberx(L, -2, nullptr)));
  const uint16_t mask = uint16_t(hxScriptNumberToInt(lua_tonumberx(L, -1, nullptr)));
  // Starts as a miss: no object and fraction 1.
  hxPhysicsRayHit hit{{0, 0, 0}, {0, 0, 0}, nullptr, 1.0f};
  const hxWorldSystemTable* table = world ? world->systemTable : nullptr;
  // Queries only when the world's physics table uses the library's own rayQuery. A false return
  // puts the miss back in place.
  if (world && world->physicsWorld && table && table->physics && table->physics->rayQuery == &hxPhysicsWorld::rayQuery &&
      !hxPhysicsWorld::rayQuery(world->physicsWorld, *from, *to, group, mask, &hit))
    hit = {{0, 0, 0}, {0, 0, 0}, nullptr, 1.0f};
  // The owner component comes from the body's user pointer. runWorldLoop sets this only on box 55,
  // so other hits report no component.
  auto* component =
      hit.object ? static_cast<hxGameEntityComponent*>(static_cast<btCollisionObject*>(hit.object)->getUserPointer()) : nullptr;
  lua_pushnumber(L, component && component->owner ? int32_t(component->owner->handle) : int32_t(0xFFFF0000u));
  lua_pushlightuserdata(L, component);
  // Two pool vectors are taken per call, which is why both ray loops call endScope after every
  // call.
  Vector3* point = hxScriptBinding::takeVector3(L);
  *point = hit.object ? hit.point : Vector3{0, 0, 0};
  lua_pushlightuserdata(L, point);
  Vector3* normal = hxScriptBinding::takeVector3(L);
  *normal = hit.object ? hit.normal : Vector3{0, 0, 0};
  lua_pushlightuserdata(L, normal);
  lua_pushnumber(L, hit.object ? hit.fraction : 1.0f);
  // Five results in the class's order: handle, component, point, normal, fraction.
  return 5;
}

// Registered as the class Hand, alongside the engine classes, in both runLoop and runWorldLoop.
const hxScriptFunction kHandFunctions[] = {
    {"position", positionHand},     {"attribute", attributeHand}, {"sinF32", sinHand},
    {"bitAnd", bitAndHand},         {"totalTime", totalTimeHand}, {"createEvent", createEventHand},
    {"addS32", addS32Hand},         {"addF32", addF32Hand},       {"addBoolean", addBooleanHand},
    {"getS32", getS32Hand},         {"getF32", getF32Hand},       {"getBoolean", getBooleanHand},
    {"flush", flushEvents},         {"blackboardF32", blackboardF32Hand}, {"keyDown", keyDownHand},
    {"viewProjInv", viewProjInvHand}, {"worldEntity", worldEntityHand}, {"rayQuery", rayQueryHand},
};

// A blackboard of sixteen F32 keys "k00" .. "k15".
std::vector<uint8_t> sixteenKeys() {
  // Key i sits at offset 128 + 4i. For example, k11 is at 172, and 192 bytes (128 + 64) hold all
  // sixteen keys.
  std::vector<BtKey> keys;
  for (uint32_t i = 0; i < 16; ++i)
    keys.push_back({"k" + std::to_string(i / 10) + std::to_string(i % 10), 128 + 4 * i});
  return writeBtLayout(keys, 128 + 64);
}
const hxScriptClassDesc kHand = hxScriptClassOf("Hand", kHandFunctions);

// One native object through the adapter: checked as every binding checks its objects, and the
// same operation reading the argument as a plain address.
double checkedTotal(hxTimer* timer) { return timer ? timer->total : 0.0; }
// The same read as checkedTotal, but it takes void*, so the adapter passes the argument through
// without the registry check.
double addressTotal(void* timer) { return timer ? static_cast<const hxTimer*>(timer)->total : 0.0; }
const hxScriptFunction kObjectFunctions[] = {
    {"checked", hxScriptFn<checkedTotal>},
    {"address", hxScriptFn<addressTotal>},
};
const hxScriptClassDesc kObject = hxScriptClassOf("Object", kObjectFunctions);

// callsPerBody scales per_item when one body makes several calls. The event bodies pass 8.
void runLoop(benchmark::State& state, const char* body, int callsPerBody = 1) {
  void* region = std::aligned_alloc(64, kRegion);
  hxHeap heap{};
  hxHeap::create(&heap, region, kRegion);
  auto manager = std::make_unique<hxGameEntityManager>();
  hxGameEngineSystems systems{};
  systems.entityManager = manager.get();
  manager->init(&systems, &heap);
  // A single entity with a transform, so the position has a world matrix to read, and eight F32
  // attributes, each set to its index.
  hxGameEntity* e = manager->createEntity("bench", 1);
  e->addTransform();
  const char* tags[] = {"str_", "spd_", "mp__", "atk_", "def_", "lvl_", "xp__", "hp"};
  for (int i = 0; i < 8; ++i) e->addAttributeF32(hxFourCC(tags[i]), float(i));

  auto events = std::make_unique<hxGameEventManager>(&heap);
  const std::vector<uint8_t> layoutBytes = sixteenKeys();
  // The layout comes from the bytes built by sixteenKeys, and the blackboard is created from it.
  hxAiBehaviorTreeBlackboardLayout* layout =
      hxReadBlackboardLayout(&heap, layoutBytes.data(), layoutBytes.size(), "bench.bbl");
  hxAiBehaviorTreeBlackboard* blackboard = hxAiBehaviorTreeBlackboard::create(&heap, layout);
  // Key i is given the four bytes of the integer i.
  for (uint32_t i = 0; i < 16; ++i) hxAiBehaviorTreeBlackboard::setValue(blackboard, layout->keyTable[i], &i, 4);

  std::vector<unsigned char> hostRegion(16 << 20);
  hxScriptBindInstallValueClasses();
  hxScriptBindInstallEngineClasses();
  hxScriptEngine host;
  // On failure, the benchmark is skipped, but the cleanup below still runs for everything made so
  // far.
  if (!host.init(nullptr, nullptr, hostRegion.data(), hostRegion.size()) || !hxScriptRegisterClass(&host, &kHand) ||
      !hxScriptRegisterClass(&host, &kObject)) {
    state.SkipWithError("no script host");
  } else {
    host.registerEngineClasses(nullptr);
    lua_pushlightuserdata(host.L, manager.get());
    lua_setglobal(host.L, "m");
    lua_pushnumber(host.L, int32_t(e->handle));
    lua_setglobal(host.L, "h");
    // The objects made here are registered as their owners in the engine register theirs.
    static hxTimer timer;
    timer.total = 12.5;
    hxScriptRegistry::add(&timer, hxScriptKindTimer);
    lua_pushlightuserdata(host.L, &timer);
    lua_setglobal(host.L, "t");
    static hxInputSystem input{};
    // Sets bit 1 of byte 8, for key 65 ('A'), so isKeyDown(input, 65) reads true.
    input.frameKeys['A' / 8] |= uint8_t(1u << ('A' % 8));
    hxScriptRegistry::add(&input, hxScriptKindInputSystem);
    lua_pushlightuserdata(host.L, &input);
    lua_setglobal(host.L, "input");
    static hxGfxCamera camera;
    camera.setLookAt({1, 2, 3}, {4, -2, 3}, {0, 0, 1});
    camera.setPerspectiveProjection(1.2f, 1.5f, 0.25f, 500.0f);
    hxScriptRegistry::add(&camera, hxScriptKindCamera);
    // Registered so that both the class and the hand versions accept w. It is removed again before
    // the manager is freed.
    hxScriptRegistry::add(events.get(), hxScriptKindEventManager);
    lua_pushlightuserdata(host.L, &camera);
    lua_setglobal(host.L, "camera");
    lua_pushlightuserdata(host.L, events.get());
    lua_setglobal(host.L, "w");
    lua_pushlightuserdata(host.L, blackboard);
    lua_setglobal(host.L, "b");
    // The round statement empties both the Vector3 and Matrix4x4 pools that position and
    // viewProjInv draw from.
    hxBenchLuaLoop(state, host.L, "", "Vector3.endScope(0) Matrix4x4.endScope(0)", body);
    hxBenchPerItem(state, double(kCallsPerRun) * callsPerBody);
  }
  // The host is released first, then the installers are cleared and the event manager is
  // unregistered before it is freed, and finally the rest is torn down in reverse order of
  // creation.
  host.release();
  hxScriptEngine::valueClassInstaller = nullptr;
  hxScriptEngine::engineClassInstaller = nullptr;
  hxScriptRegistry::remove(events.get(), hxScriptKindEventManager);
  events.reset();
  hxAiBehaviorTreeBlackboard::destroy(&heap, blackboard);
  hxFreeBlackboardLayout(layout);
  manager->destroyEntity(e->handle);
  manager.reset();
  hxHeap::destroy(&heap);
  std::free(region);
}

// An empty component type whose only use is to act as box 55's owner, with its owner set to e0500.
struct BenchComponent : hxGameEntityComponent {};

// A world of 1,000 dynamic entities "e0000" .. "e0999" whose physics holds 100 static boxes in a
// 10 x 10 grid, the one on the ray's line owned by entity "e0500"'s component. body runs with w
// (the world), f and t (the ray's ends) set; native (when set) times the world's own lookup.
void runWorldLoop(benchmark::State& state, const char* body, bool native = false) {
  constexpr uint64_t kPhysicsRegion = 8 << 20;
  // Four times the usual heap, to hold 1,000 entities and the world.
  void* region = std::aligned_alloc(64, kRegion * 4);
  void* physicsRegion = std::aligned_alloc(64, kPhysicsRegion);
  hxHeap heap{};
  hxHeap::create(&heap, region, kRegion * 4);
  hxPhysicsEngine physics{};
  // A physics failure frees what exists so far and returns before anything else is made.
  if (!physics.startup(physicsRegion, kPhysicsRegion, nullptr, nullptr)) {
    state.SkipWithError("no physics");
    hxHeap::destroy(&heap);
    std::free(region);
    std::free(physicsRegion);
    return;
  }
  auto manager = std::make_unique<hxGameEntityManager>();
  hxGameEngineSystems systems{};
  hxWorldSystemTable table;
  // Fills the table that gives the world its physics world, which the class and rayQueryHand both
  // check.
  hxPhysicsModule.registerWorldSystems(&table);
  systems.entityManager = manager.get();
  systems.physicsEngine = &physics;
  systems.worldSystems = &table;
  manager->init(&systems, &heap);
  hxGameWorld* world = hxGameWorld::create(&systems, &heap);
  std::vector<uint32_t> handles;
  for (int i = 0; world && i < 1000; ++i) {
    char name[8];
    // "e%04d" gives e0000 through e0999, five characters plus the terminator, which fits in eight
    // bytes.
    std::snprintf(name, sizeof name, "e%04d", i);
    hxGameEntity* e = manager->createEntity(name, 1);
    world->addEntityImmediate(e, hxMatrix4x4Identity());
    handles.push_back(e->handle);
  }
  BenchComponent owner;
  owner.owner = world ? world->getEntity("e0500") : nullptr;
  std::vector<btRigidBody*> bodies;
  for (int i = 0; world && world->physicsWorld && i < 100; ++i) {
    // Box i sits at (i % 10 - 5, i / 10 - 5, -10). For example, box 55 is at (0, 0, -10), on the
    // line from (0, 0, 0) to (0, 0, -20) between f and t.
    const btVector3 at(float(i % 10 - 5), float(i / 10 - 5), -10.0f);
    auto* motion = new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), at));
    // Mass 0 makes each box static, with a half-extent of 0.4.
    auto* box = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(0, motion, new btBoxShape(btVector3(0.4f, 0.4f, 0.4f))));
    box->setUserPointer(i == 55 ? &owner : nullptr);
    // Each box goes in group 2 with mask 0xFFFF.
    world->physicsWorld->dynamicsWorld->addRigidBody(box, 2, 0xFFFF);
    bodies.push_back(box);
  }

  std::vector<unsigned char> hostRegion(16 << 20);
  hxScriptBindInstallValueClasses();
  hxScriptBindInstallEngineClasses();
  hxScriptEngine host;
  if (!world || !world->physicsWorld || !host.init(nullptr, nullptr, hostRegion.data(), hostRegion.size()) ||
      !hxScriptRegisterClass(&host, &kHand)) {
    state.SkipWithError("no world or script host");
  } else if (native) {
    for (auto _ : state)
      for (int i = 0; i < kCallsPerRun; ++i) benchmark::DoNotOptimize(world->getDynamicEntity("e0500"));
    hxBenchPerItem(state, kCallsPerRun);
  } else {
    host.registerEngineClasses(nullptr);
    lua_pushlightuserdata(host.L, world);
    lua_setglobal(host.L, "w");
    // f and t are permanent vectors made once before the loop, so the per-round
    // Vector3.endScope(0) leaves them in place.
    hxBenchLuaLoop(state, host.L, "local f, t = Vector3Perm.create(0, 0, 0), Vector3Perm.create(0, 0, -20)",
                   "Vector3.endScope(0)", body);
    hxBenchPerItem(state, kCallsPerRun);
  }
  host.release();
  hxScriptEngine::valueClassInstaller = nullptr;
  hxScriptEngine::engineClassInstaller = nullptr;
  // Bodies are taken out of the dynamics world and freed, together with their motion states and
  // shapes, before the world is destroyed.
  for (btRigidBody* box : bodies) {
    world->physicsWorld->dynamicsWorld->removeRigidBody(box);
    delete box->getMotionState();
    delete box->getCollisionShape();
    delete box;
  }
  hxGameWorld::destroy(world);
  for (uint32_t handle : handles) manager->destroyEntity(handle);
  manager.reset();
  physics.shutdown();
  hxHeap::destroy(&heap);
  std::free(region);
  std::free(physicsRegion);
}

void BM_WorldGetEntity(benchmark::State& state) { runWorldLoop(state, "GameWorld.getEntity(w, 'e0500')"); }
void BM_WorldGetEntityHand(benchmark::State& state) { runWorldLoop(state, "Hand.worldEntity(w, 'e0500')"); }
void BM_WorldGetDynamicEntityNative(benchmark::State& state) { runWorldLoop(state, "", true); }
// Two pool vectors per call: the scope is emptied after each call in both loops.
void BM_WorldRayQuery(benchmark::State& state) {
  runWorldLoop(state, "GameWorld.rayQuery(w, f, t, 1, -1) Vector3.endScope(0)");
}
void BM_WorldRayQueryHand(benchmark::State& state) { runWorldLoop(state, "Hand.rayQuery(w, f, t, 1, -1) Vector3.endScope(0)"); }

// Each pair below runs the class binding and its Hand counterpart on the same body, the same
// globals and the same count.
void BM_EntityPosition(benchmark::State& state) { runLoop(state, "GameEntityManager.gameEntityGetPosition(m, h)"); }
void BM_EntityPositionHand(benchmark::State& state) { runLoop(state, "Hand.position(m, h)"); }
void BM_EntityAttributeF32(benchmark::State& state) {
  runLoop(state, "GameEntityManager.gameEntityGetAttributeF32(m, h, 'hp')");
}
void BM_EntityAttributeF32Hand(benchmark::State& state) { runLoop(state, "Hand.attribute(m, h, 'hp')"); }

void BM_MathsSinF32(benchmark::State& state) { runLoop(state, "Maths.sinF32(i)"); }
void BM_MathsSinF32Hand(benchmark::State& state) { runLoop(state, "Hand.sinF32(i)"); }
void BM_BitOp32BitAnd(benchmark::State& state) { runLoop(state, "BitOp32.bitAnd(i, 255)"); }
void BM_BitOp32BitAndHand(benchmark::State& state) { runLoop(state, "Hand.bitAnd(i, 255)"); }
void BM_TimerGetTotalTime(benchmark::State& state) { runLoop(state, "Timer.getTotalTime(t)"); }
void BM_TimerGetTotalTimeHand(benchmark::State& state) { runLoop(state, "Hand.totalTime(t)"); }
void BM_InputSystemIsKeyDown(benchmark::State& state) { runLoop(state, "InputSystem.isKeyDown(input, 65)"); }
void BM_InputSystemIsKeyDownHand(benchmark::State& state) { runLoop(state, "Hand.keyDown(input, 65)"); }
void BM_GfxCameraGetViewProjInv(benchmark::State& state) { runLoop(state, "GfxCamera.getViewProjInv(camera)"); }
void BM_GfxCameraGetViewProjInvHand(benchmark::State& state) { runLoop(state, "Hand.viewProjInv(camera)"); }

// Seven binding calls and the flush.
void BM_EventValues(benchmark::State& state) {
  // Seven binding calls plus Hand.flush make eight calls per body.
  runLoop(state,
          "local v = GameEventManager.createEvent(w, 'hit') GameEventManager.addEventValueS32(w, v, 'aaaa', i) "
          "GameEventManager.addEventValueF32(w, v, 'bbbb', 0.5) "
          "GameEventManager.addEventValueBoolean(w, v, 'cccc', true) "
          "GameEventManager.getEventValueS32(w, v, 'aaaa') GameEventManager.getEventValueF32(w, v, 'bbbb') "
          "GameEventManager.getEventValueBoolean(w, v, 'cccc') Hand.flush(w)",
          8);
}
void BM_EventValuesHand(benchmark::State& state) {
  runLoop(state,
          "local v = Hand.createEvent(w, 'hit') Hand.addS32(w, v, 'aaaa', i) Hand.addF32(w, v, 'bbbb', 0.5) "
          "Hand.addBoolean(w, v, 'cccc', true) Hand.getS32(w, v, 'aaaa') Hand.getF32(w, v, 'bbbb') "
          "Hand.getBoolean(w, v, 'cccc') Hand.flush(w)",
          8);
}
void BM_BlackboardF32(benchmark::State& state) { runLoop(state, "AiBehaviorTreeBlackboard.getValueF32(b, 'k11')"); }
void BM_BlackboardF32Hand(benchmark::State& state) { runLoop(state, "Hand.blackboardF32(b, 'k11')"); }
// These two differ only in the argument type, so their gap is the cost of the registry check.
void BM_ObjectArgumentChecked(benchmark::State& state) { runLoop(state, "Object.checked(t)"); }
void BM_ObjectArgumentAddress(benchmark::State& state) { runLoop(state, "Object.address(t)"); }

BENCHMARK(BM_EntityPosition);
BENCHMARK(BM_EntityPositionHand);
BENCHMARK(BM_EntityAttributeF32);
BENCHMARK(BM_EntityAttributeF32Hand);
BENCHMARK(BM_MathsSinF32);
BENCHMARK(BM_MathsSinF32Hand);
BENCHMARK(BM_BitOp32BitAnd);
BENCHMARK(BM_BitOp32BitAndHand);
BENCHMARK(BM_TimerGetTotalTime);
BENCHMARK(BM_TimerGetTotalTimeHand);
BENCHMARK(BM_InputSystemIsKeyDown);
BENCHMARK(BM_InputSystemIsKeyDownHand);
BENCHMARK(BM_GfxCameraGetViewProjInv);
BENCHMARK(BM_GfxCameraGetViewProjInvHand);
BENCHMARK(BM_EventValues);
BENCHMARK(BM_EventValuesHand);
BENCHMARK(BM_BlackboardF32);
BENCHMARK(BM_BlackboardF32Hand);
BENCHMARK(BM_ObjectArgumentChecked);
BENCHMARK(BM_ObjectArgumentAddress);
BENCHMARK(BM_WorldGetEntity);
BENCHMARK(BM_WorldGetEntityHand);
BENCHMARK(BM_WorldGetDynamicEntityNative);
BENCHMARK(BM_WorldRayQuery);
BENCHMARK(BM_WorldRayQueryHand);

}  // namespace
