// GameWorld: the script face of a game world: entities by handle, levels, the update, level
// sequences, physics queries, coroutine sleeps, time scales and the world's members. A world that
// is null (or anything but a live world) gives each function's fallback, logged; so does
// a world without the per-world system a function needs (physics, sequence player, wait list).
// Query result arrays are tracked by this class's binder (world_queries.h). Stale entity handles
// do nothing. Used by the thread that runs Lua.
#include "engine/anim/components/sequence_player.h"
#include "engine/core/engine_systems.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/game_state.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_access.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/script/coroutine_wait.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "engine/scriptbind/world_queries.h"

namespace {

// int32_t(0xFFFF0000u) is -65536, the value the fallback table lists for getEntity and rayQuery.
// handleOf gives it for a null entity, so every entity lookup here answers a miss with this one
// value.
constexpr int32_t kNoEntity = int32_t(0xFFFF0000u);
// The point and normal of every no-hit result. pushHit, closestRay and resultAtIdx all use it, so
// a miss reads as zero vectors whichever path made it.
const Vector3 kZero{0, 0, 0};

// ---- the tracked result arrays ----
struct QueryArray {
  // The world that opened the array. end frees the array only for this same world, and endWorld
  // frees every array recorded with it.
  const hxGameWorld* world;
  hxHeap* heap;  // the physics heap the array lives on
  // The address a Begin pushes to the script as a light userdata. find matches the script's
  // argument against it, so only an address tracked here is ever read or freed.
  hxPhysicsRayHit* array;
  // The number of records in array. resultAtIdx accepts an index from 0 to count - 1 only.
  uint32_t count;
};

// The GameWorld binder. hxScriptBindGameWorldCreate makes it, binderOf finds it among the host's
// binders, and hxScriptBinding::binder finds it from a Lua state. Each Begin registers its result
// array here; ResultAtIdx reads only arrays registered here, and End and endWorld free them.
struct WorldBinder : hxScriptTableClass {
  hxInlineArray<QueryArray, 4> arrays;

  explicit WorldBinder(const hxScriptClassDesc* d) : hxScriptTableClass(d) {}
  // Gives the tracked list the owning engine's heap. This happens before the base class binds.
  void bind(hxScriptEngine* owner) override {
    arrays.heap = &owner->heap;
    hxScriptTableClass::bind(owner);
  }
  // Frees every array a script never ended, each on the heap recorded with it, then empties the
  // list. An open result therefore does not outlast the binder.
  void release() override {
    for (const QueryArray& a : arrays) hxFree(a.heap, a.array);
    arrays.clear();
  }

  // A linear search by address that returns the record's index or -1. A null array returns -1
  // without scanning. removeSwap reorders the records, so an index is good only until the next end
  // or endWorld.
  int64_t find(const void* array) const {
    for (uint64_t i = 0; array && i < arrays.size; ++i)
      if (arrays[i].array == array) return int64_t(i);
    return -1;
  }
  // Tracks a new array; when the list cannot grow the array is freed and false returned (logged).
  bool track(const hxGameWorld* world, hxHeap* heap, hxPhysicsRayHit* array, uint32_t count) {
    // The record copies world, heap, array and count. When the push fails, the array is freed
    // here, so pushArray reports (null, 0) and the results are not kept.
    if (arrays.pushBack({world, heap, array, count})) return true;
    hxLogStub("script: GameWorld cannot track a query result array; its results are dropped\n");
    hxFree(heap, array);
    return false;
  }
  // Frees the array when it is one of world's; false (logged) otherwise.
  bool end(const hxGameWorld* world, const void* array, const char* function) {
    const int64_t i = find(array);
    // A tracked array that another world opened is refused too. One world's End cannot free the
    // results of another.
    if (i < 0 || arrays[uint64_t(i)].world != world) {
      hxLogStub("script: GameWorld.%s refused an array that is not an open result of this world\n", function);
      return false;
    }
    hxFree(arrays[uint64_t(i)].heap, arrays[uint64_t(i)].array);
    // removeSwap moves the last record into slot i. Record order is not kept, which is fine
    // because every lookup goes by address.
    arrays.removeSwap(uint64_t(i));
    return true;
  }
  void endWorld(const hxGameWorld* world) {
    // The loop counts down, so the record that removeSwap moves into slot i has already been
    // visited. Example: worlds [A, B, A] and endWorld(A). i = 2 frees the last record, leaving [A,
    // B]; i = 1 skips B; i = 0 frees A, leaving [B].
    for (uint64_t i = arrays.size; i-- > 0;) {
      if (arrays[i].world != world) continue;
      hxFree(arrays[i].heap, arrays[i].array);
      arrays.removeSwap(i);
    }
  }
};

// Finds the one binder that is a WorldBinder. A null host, or a host without one, gives null,
// which the two exported query functions treat as having no arrays.
WorldBinder* binderOf(hxScriptEngine* host) {
  if (!host) return nullptr;
  for (hxScriptClass* binder : host->binders)
    if (auto* world = dynamic_cast<WorldBinder*>(binder)) return world;
  return nullptr;
}

// ---- objects ----
hxGameWorld* worldOf(hxScriptUserData object, const char* function) {
  // Returns null for anything hxScriptNativeObject does not accept as a world. Every script
  // function below starts here and returns its fallback on null.
  return hxScriptNativeObject<hxGameWorld>(object, "GameWorld", function, "a world");
}

// The live entity of id in the world's entity manager, or null (a stale id does nothing).
hxGameEntity* entityOf(hxGameWorld* world, uint32_t id) {
  // A world without engine systems passes a null manager on to hxScriptEntity.
  hxGameEntityManager* manager = world->engineSystems ? world->engineSystems->entityManager : nullptr;
  return hxScriptEntity(manager, id);
}

// The physics world when it is the physics library's own (a world may hold none, or a test's
// stand-in); null otherwise, logged.
hxPhysicsWorld* physicsOf(hxGameWorld* world, const char* function) {
  const hxWorldSystemTable* table = world->systemTable;
  // All three must hold: a physics world pointer, a system table with a physics entry, and that
  // entry's rayQuery being hxPhysicsWorld::rayQuery. Only then is the pointer used as the
  // library's world.
  if (world->physicsWorld && table && table->physics && table->physics->rayQuery == &hxPhysicsWorld::rayQuery)
    return world->physicsWorld;
  hxLogStub("script: GameWorld.%s in a world without physics\n", function);
  return nullptr;
}

// The sequence player when the world holds the animation library's and it knows name; else null,
// logged.
hxSequencePlayer* playerFor(hxGameWorld* world, const char* name, const char* function) {
  const hxWorldSystemTable* table = world->systemTable;
  // As with physics, the world's sequence table must be the animation library's own ops before its
  // player is used.
  if (!world->sequencePlayer || !table || table->sequences != &hxSequencePlayerWorldOps) {
    hxLogStub("script: GameWorld.%s in a world without a sequence player\n", function);
    return nullptr;
  }
  // findSequence gives a non-negative index for a known name. A null or unknown name stops here
  // with a log, so pause, resume, stop and play never reach the player with a name it lacks.
  if (name && world->sequencePlayer->findSequence(name) >= 0) return world->sequencePlayer;
  hxLogStub("script: GameWorld.%s: no sequence named %s\n", function, name ? name : "(none)");
  return nullptr;
}

hxCoroutineWaitList* waitsOf(hxGameWorld* world, const char* function) {
  // The log is the only addition: the member itself is returned, null included.
  if (!world->coroutineWaits) hxLogStub("script: GameWorld.%s in a world without a wait list\n", function);
  return world->coroutineWaits;
}

// ---- entities ----
void addEntityImmediate(hxScriptUserData w, uint32_t id, const Matrix4x4* matrix) {
  hxGameWorld* world = worldOf(w, "addEntityImmediate");
  // The matrix is read only once a live entity has been found.
  if (hxGameEntity* entity = world ? entityOf(world, id) : nullptr) world->addEntityImmediate(entity, *matrix);
}
void removeEntityImmediate(hxScriptUserData w, uint32_t id) {
  hxGameWorld* world = worldOf(w, "removeEntityImmediate");
  if (hxGameEntity* entity = world ? entityOf(world, id) : nullptr) world->removeEntityImmediate(entity);
}
// A level's entity only leaves: its level can add it again.
void removeEntityAndDestroyImmediate(hxScriptUserData w, uint32_t id) {
  hxGameWorld* world = worldOf(w, "removeEntityAndDestroyImmediate");
  hxGameEntity* entity = world ? entityOf(world, id) : nullptr;
  if (!entity) return;
  // The entity leaves the world first. destroyEntity then gets the same id that entityOf resolved,
  // and only when FlagLevel is clear.
  world->removeEntityImmediate(entity);
  if (!(entity->flags & FlagLevel)) world->engineSystems->entityManager->destroyEntity(id);
}
// Same lookup as the Immediate variants. What happens next is left to the world's own addEntity,
// removeEntity and removeEntityAndDestroy.
void addEntity(hxScriptUserData w, uint32_t id, const Matrix4x4* matrix) {
  hxGameWorld* world = worldOf(w, "addEntity");
  if (hxGameEntity* entity = world ? entityOf(world, id) : nullptr) world->addEntity(entity, *matrix);
}
void removeEntity(hxScriptUserData w, uint32_t id) {
  hxGameWorld* world = worldOf(w, "removeEntity");
  if (hxGameEntity* entity = world ? entityOf(world, id) : nullptr) world->removeEntity(entity);
}
void removeEntityAndDestroy(hxScriptUserData w, uint32_t id) {
  hxGameWorld* world = worldOf(w, "removeEntityAndDestroy");
  if (hxGameEntity* entity = world ? entityOf(world, id) : nullptr) world->removeEntityAndDestroy(entity);
}

// The handle is pushed as a signed 32-bit value; a null entity gives kNoEntity.
int32_t handleOf(const hxGameEntity* entity) { return entity ? int32_t(entity->handle) : kNoEntity; }
int32_t getEntity(hxScriptUserData w, const char* name) {
  hxGameWorld* world = worldOf(w, "getEntity");
  // A null name returns kNoEntity without asking the world.
  return world && name ? handleOf(world->getEntity(name)) : kNoEntity;
}
int32_t getStaticEntity(hxScriptUserData w, const char* name) {
  hxGameWorld* world = worldOf(w, "getStaticEntity");
  return world && name ? handleOf(world->getStaticEntity(name)) : kNoEntity;
}
int32_t getDynamicEntity(hxScriptUserData w, const char* name) {
  hxGameWorld* world = worldOf(w, "getDynamicEntity");
  return world && name ? handleOf(world->getDynamicEntity(name)) : kNoEntity;
}

// ---- coroutines: the wait list yields; nothing with a destructor lives across it ----
int corountineSleep(lua_State* L, hxScriptUserData w, float seconds) {
  hxGameWorld* world = worldOf(w, "corountineSleep");
  hxCoroutineWaitList* waits = world ? waitsOf(world, "corountineSleep") : nullptr;
  // The result of sleep is this function's Lua return count. Without a world or wait list it
  // returns 0: nothing is pushed and the coroutine runs on without yielding.
  return waits ? waits->sleep(L, seconds) : 0;
}
void corountineCancelSleep(hxScriptUserData w, hxScriptThread coroutine) {
  hxGameWorld* world = worldOf(w, "corountineCancelSleep");
  hxCoroutineWaitList* waits = world ? waitsOf(world, "corountineCancelSleep") : nullptr;
  // A coroutine argument that carries no thread is ignored.
  if (waits && coroutine.thread) waits->cancel(coroutine.thread);
}

// ---- physics queries ----
// object, point, normal, fraction of a hit (a no-hit pushes null, zero vectors and 1).
int pushHit(lua_State* L, const hxPhysicsRayHit& hit) {
  // The object is pushed as it is, null for a miss. The other three values are replaced when there
  // is no object, so a script sees the same four values whatever the query left in hit.
  hxScriptBinding::push(L, hit.object);
  hxScriptBinding::push(L, hit.object ? hit.point : kZero);
  hxScriptBinding::push(L, hit.object ? hit.normal : kZero);
  hxScriptBinding::push(L, hit.object ? hit.fraction : 1.0f);
  return 4;
}

hxPhysicsRayHit closestRay(hxScriptUserData w, const Vector3* from, const Vector3* to, int32_t group, int32_t mask,
                           const char* function) {
  // Starts as a miss, so a call without a world or physics returns the no-hit result.
  hxPhysicsRayHit hit{kZero, kZero, nullptr, 1.0f};
  hxGameWorld* world = worldOf(w, function);
  hxPhysicsWorld* physics = world ? physicsOf(world, function) : nullptr;
  // group and mask are cut to 16 bits: group 65537 becomes 1. A false return resets hit, so
  // nothing the query wrote on a miss reaches the script.
  if (physics && !hxPhysicsWorld::rayQuery(physics, *from, *to, uint16_t(group), uint16_t(mask), &hit))
    hit = {kZero, kZero, nullptr, 1.0f};
  return hit;
}

int rayQuery(lua_State* L, hxScriptUserData w, const Vector3* from, const Vector3* to, int32_t group, int32_t mask) {
  const hxPhysicsRayHit hit = closestRay(w, from, to, group, mask, "rayQuery");
  // The object a script gets is the hit's owner component.
  auto* component = static_cast<hxGameEntityComponent*>(hxPhysicsObjectUserData(static_cast<btCollisionObject*>(hit.object)));
  // The collision object's user data is read as a component, and its owner's handle is pushed
  // first. A miss, or an object without a component, pushes kNoEntity.
  lua_pushnumber(L, component ? handleOf(component->owner) : kNoEntity);
  hxPhysicsRayHit shown = hit;
  shown.object = component;
  // 1 + 4 = 5 results: the handle, the component in place of the collision object, then the point,
  // normal and fraction.
  return 1 + pushHit(L, shown);
}
int rayQueryPhysics(lua_State* L, hxScriptUserData w, const Vector3* from, const Vector3* to, int32_t group,
                    int32_t mask) {
  // Unlike rayQuery, this pushes the collision object itself and no handle: four results.
  return pushHit(L, closestRay(w, from, to, group, mask, "rayQueryPhysics"));
}
int convexShapeSweepQueryPhysics(lua_State* L, hxScriptUserData w, btCollisionShape* shape, const Matrix4x4* from,
                                 const Matrix4x4* to, int32_t group, int32_t mask, float allowedPenetration) {
  hxPhysicsRayHit hit{kZero, kZero, nullptr, 1.0f};
  hxGameWorld* world = worldOf(w, "convexShapeSweepQueryPhysics");
  hxPhysicsWorld* physics = world ? physicsOf(world, "convexShapeSweepQueryPhysics") : nullptr;
  // The sweep's return value is not read. pushHit alone turns a null object into the no-hit
  // values.
  if (physics)
    hxPhysicsConvexSweep(physics, shape, *from, *to, uint16_t(group), uint16_t(mask), allowedPenetration, &hit);
  return pushHit(L, hit);
}

// (array, count) of a Begin: the array tracked by the binder; (null, 0) without results.
int pushArray(lua_State* L, const hxGameWorld* world, hxHeap* heap, hxPhysicsRayHit* array, uint32_t count) {
  WorldBinder* binder = hxScriptBinding::binder<WorldBinder>(L);
  // Zero results, a null array, or a failed track all push (null, 0). A script that gets a count
  // of 0 has nothing to read or end.
  if (count == 0 || !array || !binder->track(world, heap, array, count)) {
    array = nullptr;
    count = 0;
  }
  lua_pushlightuserdata(L, array);
  // The count goes to Lua as a number; a script reads records 0 to count - 1 through ResultAtIdx.
  lua_pushnumber(L, count);
  return 2;
}

int rayQueryPhysicsAllHitsBegin(lua_State* L, hxScriptUserData w, const Vector3* from, const Vector3* to,
                                int32_t group, int32_t mask) {
  hxGameWorld* world = worldOf(w, "rayQueryPhysicsAllHitsBegin");
  hxPhysicsWorld* physics = world ? physicsOf(world, "rayQueryPhysicsAllHitsBegin") : nullptr;
  hxPhysicsRayHit* hits = nullptr;
  uint32_t count = 0;
  // The query gets physics->heap, and the same heap is recorded with the array, so End frees the
  // array on that heap.
  if (physics)
    hxPhysicsWorld::rayQueryAllHits(physics->heap, physics->dynamicsWorld, *from, *to, uint16_t(group),
                                    uint16_t(mask), &hits, &count);
  // With no world or physics, hits stays null and count 0, so pushArray tracks nothing.
  return pushArray(L, world, physics ? physics->heap : nullptr, hits, count);
}

// Runs the contact query of shape (deleting it afterwards when temporary) and pushes the array.
int contactQuery(lua_State* L, hxScriptUserData w, btCollisionShape* shape, bool temporary, const Matrix4x4* matrix,
                 int32_t group, int32_t mask, const char* function) {
  hxGameWorld* world = worldOf(w, function);
  hxPhysicsWorld* physics = world ? physicsOf(world, function) : nullptr;
  hxPhysicsRayHit* hits = nullptr;
  uint32_t count = 0;
  // A world without physics logs only the physics message, because the shape check and its log sit
  // behind physics.
  if (physics && shape)
    hxPhysicsWorld::contactQuery(physics->heap, physics->dynamicsWorld, shape, *matrix, uint16_t(group),
                                 uint16_t(mask), &hits, &count);
  else if (physics)
    hxLogStub("script: GameWorld.%s without a shape\n", function);
  // A temporary shape is deleted whether or not the query ran. A shape the script passed in
  // (temporary false) is left to the script.
  if (temporary && shape) hxDeleteCollisionShape(physics ? physics->heap : nullptr, shape);
  return pushArray(L, world, physics ? physics->heap : nullptr, hits, count);
}

int contactQueryPhysicsBegin(lua_State* L, hxScriptUserData w, btCollisionShape* shape, const Matrix4x4* matrix,
                             int32_t group, int32_t mask) {
  return contactQuery(L, w, shape, false, matrix, group, mask, "contactQueryPhysicsBegin");
}
// The temporary shape is made only for a world that can run the query.
btCollisionShape* temporaryShape(hxScriptUserData w, uint32_t type, float a, float b, float c, const char* function) {
  hxGameWorld* world = worldOf(w, function);
  if (!world || !physicsOf(world, function)) return nullptr;
  // The record is zeroed, so parameters a shape type does not use stay 0. a, b and c fill
  // params[0] to params[2]: a sphere gets (radius, 0, 0), capsule and cone get (radius, height,
  // 0), box and cylinder get (x, y, z).
  hxPhysicsShapeRecord record{};
  record.type = type;
  record.params[0] = a;
  record.params[1] = b;
  record.params[2] = c;
  return hxCreateShape(record);
}
int contactQueryPhysicsBeginSphereShape(lua_State* L, hxScriptUserData w, float radius, const Matrix4x4* matrix,
                                        int32_t group, int32_t mask) {
  const char* f = "contactQueryPhysicsBeginSphereShape";
  // f names both the shape's and the query's log lines. true makes contactQuery delete the shape
  // afterwards.
  return contactQuery(L, w, temporaryShape(w, hxShapeSphere, radius, 0, 0, f), true, matrix, group, mask, f);
}
int contactQueryPhysicsBeginBoxShape(lua_State* L, hxScriptUserData w, float x, float y, float z,
                                     const Matrix4x4* matrix, int32_t group, int32_t mask) {
  const char* f = "contactQueryPhysicsBeginBoxShape";
  return contactQuery(L, w, temporaryShape(w, hxShapeBox, x, y, z, f), true, matrix, group, mask, f);
}
int contactQueryPhysicsBeginCylinderShape(lua_State* L, hxScriptUserData w, float x, float y, float z,
                                          const Matrix4x4* matrix, int32_t group, int32_t mask) {
  const char* f = "contactQueryPhysicsBeginCylinderShape";
  return contactQuery(L, w, temporaryShape(w, hxShapeCylinder, x, y, z, f), true, matrix, group, mask, f);
}
int contactQueryPhysicsBeginCapsuleShape(lua_State* L, hxScriptUserData w, float radius, float height,
                                         const Matrix4x4* matrix, int32_t group, int32_t mask) {
  const char* f = "contactQueryPhysicsBeginCapsuleShape";
  return contactQuery(L, w, temporaryShape(w, hxShapeCapsule, radius, height, 0, f), true, matrix, group, mask, f);
}
int contactQueryPhysicsBeginConeShape(lua_State* L, hxScriptUserData w, float radius, float height,
                                      const Matrix4x4* matrix, int32_t group, int32_t mask) {
  const char* f = "contactQueryPhysicsBeginConeShape";
  return contactQuery(L, w, temporaryShape(w, hxShapeCone, radius, height, 0, f), true, matrix, group, mask, f);
}

// Both ResultAtIdx names: a record of an open array inside its count, else the no-hit results.
int resultAtIdx(lua_State* L, void* array, int32_t index) {
  const WorldBinder* binder = hxScriptBinding::binder<WorldBinder>(L);
  // The array is looked up among every tracked array, whichever world opened it, since this
  // function takes no world.
  const int64_t i = binder->find(array);
  // Example: an array of count 3 accepts indices 0, 1 and 2. An index of 3 or -1, or an address
  // that is not tracked, is logged and answered as a miss.
  if (i < 0 || index < 0 || uint32_t(index) >= binder->arrays[uint64_t(i)].count) {
    hxLogStub("script: GameWorld.ResultAtIdx refused record %d of %s\n", index, i < 0 ? "an unknown array" : "an array");
    return pushHit(L, {kZero, kZero, nullptr, 1.0f});
  }
  // The record is copied before its fields are pushed.
  hxPhysicsRayHit hit = binder->arrays[uint64_t(i)].array[index];
  // A contact's fraction is its distance; a record always carries an object.
  lua_pushlightuserdata(L, hit.object);
  hxScriptBinding::push(L, hit.point);
  hxScriptBinding::push(L, hit.normal);
  lua_pushnumber(L, hit.fraction);
  return 4;
}

int rayQueryPhysicsAllHitsEnd(lua_State* L, hxScriptUserData w, void* array) {
  hxGameWorld* world = worldOf(w, "rayQueryPhysicsAllHitsEnd");
  // An unknown array, another world's array, or a second End of the same array is refused with a
  // log: the first End already removed it.
  if (world) hxScriptBinding::binder<WorldBinder>(L)->end(world, array, "rayQueryPhysicsAllHitsEnd");
  return 0;
}
// No array was made for zero contacts, so a count of 0 frees nothing.
int contactQueryPhysicsEnd(lua_State* L, hxScriptUserData w, void* array, int32_t count) {
  hxGameWorld* world = worldOf(w, "contactQueryPhysicsEnd");
  // Any nonzero count passes the array on to end, which still refuses one that this world did not
  // open.
  if (world && count != 0) hxScriptBinding::binder<WorldBinder>(L)->end(world, array, "contactQueryPhysicsEnd");
  return 0;
}

// ---- levels, update, resize ----
void addLevelImmedate(hxScriptUserData w, hxGameLevel* level, const Matrix4x4* matrix) {
  hxGameWorld* world = worldOf(w, "addLevelImmedate");
  // A null level is logged here only when the world exists; a null world was already logged by
  // worldOf.
  if (world && level) world->addLevelImmediate(level, *matrix);
  else if (world) hxLogStub("script: GameWorld.addLevelImmedate without a level\n");
}
void removeLevelImmedate(hxScriptUserData w, hxGameLevel* level) {
  hxGameWorld* world = worldOf(w, "removeLevelImmedate");
  if (world && level) world->removeLevelImmediate(level);
  else if (world) hxLogStub("script: GameWorld.removeLevelImmedate without a level\n");
}
// The world steps with the input system given (the engine's when none is), and its phases see
// a copy of the camera of the state on top of the stack, as a state's own world step gives
// them (none without a state or camera).
uint32_t update(hxScriptUserData w, hxTimer* timer, hxScriptUserData in) {
  hxGameWorld* world = worldOf(w, "update");
  if (world && !timer) hxLogStub("script: GameWorld.update without a timer\n");
  // Both a world and a timer are needed. Without either, nothing steps and 0 is returned.
  if (!world || !timer) return 0;
  const hxInputSystem* input =
      in.pointer ? hxScriptNativeObject<hxInputSystem>(in, "GameWorld", "update", "an input system") : nullptr;
  const hxGameStateManager* states = world->engineSystems ? world->engineSystems->gameStateManager : nullptr;
  hxGameState* top = states ? states->topState() : nullptr;
  const hxGfxCamera* stateCamera = top ? top->getCamera() : nullptr;
  // With no state manager, no top state, or a top state without a camera, the step gets a null
  // camera.
  if (!stateCamera) return world->update(timer, nullptr, input);
  // The copy lives on this call's stack for the whole update. The step never gets the state's own
  // camera object.
  hxGfxCamera copy = *stateCamera;
  return world->update(timer, &copy, input);
}
void resize(hxScriptUserData w, int32_t width, int32_t height) {
  if (hxGameWorld* world = worldOf(w, "resize")) world->resize(uint32_t(width), uint32_t(height));
}
Matrix4x4 getLevelOrigin(hxScriptUserData w, hxGameLevel* level) {
  hxGameWorld* world = worldOf(w, "getLevelOrigin");
  // levels and levelTransforms are read by the same index. The first matching level gives its
  // transform; a level not in the world, null included, gives the identity.
  for (uint64_t i = 0; world && i < world->levels.size; ++i)
    if (world->levels[i] == level) return world->levelTransforms[i];
  if (world) hxLogStub("script: GameWorld.getLevelOrigin of a level not in the world\n");
  return hxMatrix4x4Identity();
}
hxGameLevel* getLevel(hxScriptUserData w, int32_t index) {
  hxGameWorld* world = worldOf(w, "getLevel");
  // A negative index or one past the level count is refused and gives null.
  if (world && index >= 0 && uint64_t(index) < world->levels.size) return world->levels[uint64_t(index)];
  if (world) hxLogStub("script: GameWorld.getLevel refused index %d\n", index);
  return nullptr;
}

// ---- sequences ----
void startSequence(hxGameWorld* world, const char* name, float time, const char* function) {
  hxSequencePlayer* player = playerFor(world, name, function);
  // playerFor has already checked the name. onSequenceStarted runs only when playSequence returns
  // a sequence.
  hxSequence* sequence = player ? player->playSequence(name, world, time) : nullptr;
  // A camera track becomes one of the blender's sources, as when a level starts it.
  if (sequence) hxGameWorld::onSequenceStarted(player, sequence, name, world);
}
void playSequence(hxScriptUserData w, const char* name) {
  if (hxGameWorld* world = worldOf(w, "playSequence"))
    startSequence(world, name, world->timer.scaledTotalF32, "playSequence");
}
void playSequenceAtTime(hxScriptUserData w, const char* name, float time) {
  if (hxGameWorld* world = worldOf(w, "playSequenceAtTime")) startSequence(world, name, time, "playSequenceAtTime");
}
void pauseSequence(hxScriptUserData w, const char* name) {
  hxGameWorld* world = worldOf(w, "pauseSequence");
  if (hxSequencePlayer* player = world ? playerFor(world, name, "pauseSequence") : nullptr) player->pauseSequence(name);
}
void resumeSequence(hxScriptUserData w, const char* name) {
  hxGameWorld* world = worldOf(w, "resumeSequence");
  if (hxSequencePlayer* player = world ? playerFor(world, name, "resumeSequence") : nullptr)
    player->resumeSequence(name, world->timer.scaledTotalF32);
}
void stopSequence(hxScriptUserData w, const char* name) {
  hxGameWorld* world = worldOf(w, "stopSequence");
  if (hxSequencePlayer* player = world ? playerFor(world, name, "stopSequence") : nullptr) player->stopSequence(name);
}
bool isPlayingSequence(hxScriptUserData w, const char* name) {
  hxGameWorld* world = worldOf(w, "isPlayingSequence");
  hxSequencePlayer* player = world ? playerFor(world, name, "isPlayingSequence") : nullptr;
  // False for a missing world, no player, or an unknown name, as well as for a sequence that is
  // not playing.
  return player && player->isPlayingSequence(name);
}

// ---- members and engine services ----
int nothing(lua_State*) { return 0; }

hxGameEngineSystems* systemsOf(hxScriptUserData w, const char* function) {
  // Shared by the engine-service getters. A world whose engineSystems is null makes each of them
  // return null.
  hxGameWorld* world = worldOf(w, function);
  return world ? world->engineSystems : nullptr;
}
hxTimer* getTimer(hxScriptUserData w) {
  hxGameWorld* world = worldOf(w, "getTimer");
  // The timer, event manager and input system are members of the world. These getters hand out
  // addresses inside the world, good for as long as the world lives.
  return world ? &world->timer : nullptr;
}
hxGameEngineSystems* getGameEngineSystems(hxScriptUserData w) { return systemsOf(w, "getGameEngineSystems"); }
hxGameEventManager* getGameEventManager(hxScriptUserData w) {
  hxGameWorld* world = worldOf(w, "getGameEventManager");
  return world ? &world->events : nullptr;
}
hxGameStateManager* getGameStateManager(hxScriptUserData w) {
  hxGameEngineSystems* systems = systemsOf(w, "getGameStateManager");
  return systems ? systems->gameStateManager : nullptr;
}
hxGame* getGame(hxScriptUserData w) {
  hxGameEngineSystems* systems = systemsOf(w, "getGame");
  return systems ? systems->game : nullptr;
}
hxGameCameraBlender* getCameraBlender(hxScriptUserData w) {
  hxGameWorld* world = worldOf(w, "getCameraBlender");
  return world ? world->cameraBlender : nullptr;
}
hxRenderScene* getGraphicsWorld(hxScriptUserData w) {
  hxGameWorld* world = worldOf(w, "getGraphicsWorld");
  return world ? world->renderScene : nullptr;
}
hxInputSystem* getInputSystem(hxScriptUserData w) {
  hxGameWorld* world = worldOf(w, "getInputSystem");
  return world ? &world->input : nullptr;
}
hxDebugDrawer* getDebugDrawer2D(hxScriptUserData w) {
  hxGameEngineSystems* systems = systemsOf(w, "getDebugDrawer2D");
  return systems ? systems->debugDrawer2D : nullptr;
}
hxDebugDrawer* getDebugDrawer3D(hxScriptUserData w) {
  hxGameEngineSystems* systems = systemsOf(w, "getDebugDrawer3D");
  return systems ? systems->debugDrawer3D : nullptr;
}
// There is no physics debug drawer: its wire-frame flag reads false and cannot be set.
int getPhysicsDebugDrawerIsWireFrame(lua_State* L) {
  lua_pushboolean(L, 0);
  return 1;
}

// ---- time scales and the seed ----
void pushTimeScale(hxScriptUserData w, float scale, float duration, float fadeIn, float fadeOut) {
  // The four values are passed to the world unchecked.
  if (hxGameWorld* world = worldOf(w, "pushTimeScale")) world->pushTimeScale(scale, duration, fadeIn, fadeOut);
}
void popTimeScale(hxScriptUserData w) {
  if (hxGameWorld* world = worldOf(w, "popTimeScale")) world->popTimeScale();
}
void clearTimeScale(hxScriptUserData w) {
  if (hxGameWorld* world = worldOf(w, "clearTimeScale")) world->clearTimeScale();
}
uint32_t* getRandSeed(hxScriptUserData w) {
  hxGameWorld* world = worldOf(w, "getRandSeed");
  // Hands out the address of the world's seed field. A script that writes through it changes the
  // world's seed directly.
  return world ? &world->randSeed : nullptr;
}
void setRandSeed(hxScriptUserData w, int32_t value) {
  // The signed value is reinterpreted as unsigned: -1 stores 4294967295.
  if (hxGameWorld* world = worldOf(w, "setRandSeed")) world->randSeed = uint32_t(value);
}

// Maps each Lua name to its wrapper. Both ResultAtIdx names share resultAtIdx. Every Begin,
// ResultAtIdx and End entry carries true. addDebugDrawer and setPhysicsDebugDrawerIsWireFrame map
// to nothing, so they return no values and do nothing.
const hxScriptFunction kFunctions[] = {
    {"addEntityImmediate", hxScriptFn<addEntityImmediate>},
    {"removeEntityImmediate", hxScriptFn<removeEntityImmediate>},
    {"removeEntityAndDestroyImmediate", hxScriptFn<removeEntityAndDestroyImmediate>},
    {"addEntity", hxScriptFn<addEntity>},
    {"removeEntity", hxScriptFn<removeEntity>},
    {"removeEntityAndDestroy", hxScriptFn<removeEntityAndDestroy>},
    {"corountineSleep", hxScriptFn<corountineSleep>},
    {"corountineCancelSleep", hxScriptFn<corountineCancelSleep>},
    {"rayQuery", hxScriptFn<rayQuery>},
    {"rayQueryPhysics", hxScriptFn<rayQueryPhysics>},
    {"rayQueryPhysicsAllHitsBegin", hxScriptFn<rayQueryPhysicsAllHitsBegin>, true},
    {"rayQueryPhysicsAllHitsResultAtIdx", hxScriptFn<resultAtIdx>, true},
    {"rayQueryPhysicsAllHitsEnd", hxScriptFn<rayQueryPhysicsAllHitsEnd>, true},
    {"convexShapeSweepQueryPhysics", hxScriptFn<convexShapeSweepQueryPhysics>},
    {"contactQueryPhysicsBegin", hxScriptFn<contactQueryPhysicsBegin>, true},
    {"contactQueryPhysicsBeginSphereShape", hxScriptFn<contactQueryPhysicsBeginSphereShape>, true},
    {"contactQueryPhysicsBeginBoxShape", hxScriptFn<contactQueryPhysicsBeginBoxShape>, true},
    {"contactQueryPhysicsBeginCylinderShape", hxScriptFn<contactQueryPhysicsBeginCylinderShape>, true},
    {"contactQueryPhysicsBeginCapsuleShape", hxScriptFn<contactQueryPhysicsBeginCapsuleShape>, true},
    {"contactQueryPhysicsBeginConeShape", hxScriptFn<contactQueryPhysicsBeginConeShape>, true},
    {"contactQueryPhysicsResultAtIdx", hxScriptFn<resultAtIdx>, true},
    {"contactQueryPhysicsEnd", hxScriptFn<contactQueryPhysicsEnd>, true},
    {"getEntity", hxScriptFn<getEntity>},
    {"getStaticEntity", hxScriptFn<getStaticEntity>},
    {"getDynamicEntity", hxScriptFn<getDynamicEntity>},
    {"addLevelImmedate", hxScriptFn<addLevelImmedate>},
    {"removeLevelImmedate", hxScriptFn<removeLevelImmedate>},
    {"update", hxScriptFn<update>},
    {"playSequence", hxScriptFn<playSequence>},
    {"playSequenceAtTime", hxScriptFn<playSequenceAtTime>},
    {"pauseSequence", hxScriptFn<pauseSequence>},
    {"resumeSequence", hxScriptFn<resumeSequence>},
    {"stopSequence", hxScriptFn<stopSequence>},
    {"isPlayingSequence", hxScriptFn<isPlayingSequence>},
    {"addDebugDrawer", nothing},
    {"getTimer", hxScriptFn<getTimer>},
    {"getGameEngineSystems", hxScriptFn<getGameEngineSystems>},
    {"getGameEventManager", hxScriptFn<getGameEventManager>},
    {"getGameStateManager", hxScriptFn<getGameStateManager>},
    {"getGame", hxScriptFn<getGame>},
    {"getCameraBlender", hxScriptFn<getCameraBlender>},
    {"getGraphicsWorld", hxScriptFn<getGraphicsWorld>},
    {"getInputSystem", hxScriptFn<getInputSystem>},
    {"getDebugDrawer2D", hxScriptFn<getDebugDrawer2D>},
    {"getDebugDrawer3D", hxScriptFn<getDebugDrawer3D>},
    {"getPhysicsDebugDrawerIsWireFrame", getPhysicsDebugDrawerIsWireFrame},
    {"setPhysicsDebugDrawerIsWireFrame", nothing},
    {"resize", hxScriptFn<resize>},
    {"getLevelOrigin", hxScriptFn<getLevelOrigin>},
    {"getLevel", hxScriptFn<getLevel>},
    {"pushTimeScale", hxScriptFn<pushTimeScale>},
    {"popTimeScale", hxScriptFn<popTimeScale>},
    {"clearTimeScale", hxScriptFn<clearTimeScale>},
    {"getRandSeed", hxScriptFn<getRandSeed>},
    {"setRandSeed", hxScriptFn<setRandSeed>},
};
const hxScriptClassDesc kGameWorld = hxScriptClassOf("GameWorld", kFunctions);

// Every function that reads its world, with what it gives without one as the tests print it
// (pool values as ptr: the no-hit vectors are zero, the origin the identity).
const hxScriptFallback kFallbacks[] = {
    {"addEntityImmediate", "none"},
    {"removeEntityImmediate", "none"},
    {"removeEntityAndDestroyImmediate", "none"},
    {"addEntity", "none"},
    {"removeEntity", "none"},
    {"removeEntityAndDestroy", "none"},
    {"corountineSleep", "none"},
    {"corountineCancelSleep", "none"},
    {"rayQuery", "-65536,null,ptr,ptr,1"},
    {"rayQueryPhysics", "null,ptr,ptr,1"},
    {"rayQueryPhysicsAllHitsBegin", "null,0"},
    {"rayQueryPhysicsAllHitsEnd", "none"},
    {"convexShapeSweepQueryPhysics", "null,ptr,ptr,1"},
    {"contactQueryPhysicsBegin", "null,0"},
    {"contactQueryPhysicsBeginSphereShape", "null,0"},
    {"contactQueryPhysicsBeginBoxShape", "null,0"},
    {"contactQueryPhysicsBeginCylinderShape", "null,0"},
    {"contactQueryPhysicsBeginCapsuleShape", "null,0"},
    {"contactQueryPhysicsBeginConeShape", "null,0"},
    {"contactQueryPhysicsEnd", "none"},
    {"getEntity", "-65536"},
    {"getStaticEntity", "-65536"},
    {"getDynamicEntity", "-65536"},
    {"addLevelImmedate", "none"},
    {"removeLevelImmedate", "none"},
    {"update", "0"},
    {"playSequence", "none"},
    {"playSequenceAtTime", "none"},
    {"pauseSequence", "none"},
    {"resumeSequence", "none"},
    {"stopSequence", "none"},
    {"isPlayingSequence", "false"},
    {"getTimer", "null"},
    {"getGameEngineSystems", "null"},
    {"getGameEventManager", "null"},
    {"getGameStateManager", "null"},
    {"getGame", "null"},
    {"getCameraBlender", "null"},
    {"getGraphicsWorld", "null"},
    {"getInputSystem", "null"},
    {"getDebugDrawer2D", "null"},
    {"getDebugDrawer3D", "null"},
    {"resize", "none"},
    {"getLevelOrigin", "ptr"},
    {"getLevel", "null"},
    {"pushTimeScale", "none"},
    {"popTimeScale", "none"},
    {"clearTimeScale", "none"},
    {"getRandSeed", "null"},
    {"setRandSeed", "none"},
};

}  // namespace

// The count is taken from the table's size, so it always matches the entries.
const hxScriptFallback* hxScriptGameWorldFallbacks(uint32_t* count) {
  *count = uint32_t(sizeof kFallbacks / sizeof kFallbacks[0]);
  return kFallbacks;
}

// Frees every array the world still has open. A host without a WorldBinder has none, and nothing
// happens.
void hxScriptFreeWorldQueries(hxScriptEngine* host, const hxGameWorld* world) {
  if (WorldBinder* binder = binderOf(host)) binder->endWorld(world);
}

// The number of arrays open across all worlds, or 0 without a binder.
uint64_t hxScriptOpenWorldQueries(hxScriptEngine* host) {
  const WorldBinder* binder = binderOf(host);
  return binder ? binder->arrays.size : 0;
}

// Makes a WorldBinder rather than a plain table class, so this class's query arrays are tracked.
hxScriptClass* hxScriptBindGameWorldCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<WorldBinder>(host, &kGameWorld);
}
