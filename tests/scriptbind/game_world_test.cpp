// GameWorld, GameWorldManager and GameLevel over a real world made through a real world manager,
// with the physics library's world, the script host's wait list and the real sequence player
// (the camera blender records its sources): entity ids live and stale, deferred and immediate,
// sleeps, ray, sweep and contact queries with their tracked result arrays, sequences, time
// scales, levels and the fallbacks of null objects.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/anim/components/sequence.h"
#include "engine/anim/components/sequence_player.h"
#include "engine/camera/camera_blender.h"
#include "engine/framework/level_resource_cache.h"
#include "engine/framework/line_points_cache.h"
#include "engine/framework/world_manager.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/physics_module.h"
#include "engine/script/script_game_state.h"
#include "engine/script/coroutine_wait.h"
#include "platform/os/vmem.h"
#include "engine/script/script_module.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "engine/scriptbind/world_queries.h"
#include "tools/content/framework_files.h"
#include "tests/support/script_host.h"
#include "tests/scriptbind/world_classes_fixture.h"

namespace {

// Where the recording blender's ops write; those ops are captureless lambdas, so they reach the
// fixture's journal through this pointer, set in SetUp and cleared in TearDown.
std::vector<std::string>* gBlenderJournal = nullptr;

// Fixture that remakes the base fixture's world over a started physics engine, a world manager, a
// level resource cache and a line points cache, with physics, script, the sequence player and a
// recording camera blender in its system table.
class GameWorldClasses : public WorldClassesFixture {
 protected:
  void SetUp() override {
    // A 64-byte aligned 4 MiB region holds the physics heap; physics starts before the base SetUp
    // and shuts down after the base TearDown.
    region = std::aligned_alloc(64, kRegionSize);
    ASSERT_TRUE(physics.startup(region, kRegionSize, nullptr, nullptr));
    WorldClassesFixture::SetUp();
    systems.physicsEngine = &physics;
    worldManager.init(&systems, heap.get());
    systems.worldManager = &worldManager;
    // sequences is a level resource cache; the sequence files the tests write are loaded through
    // it.
    sequences.init(&files, heap.get());
    systems.levelResourceCache = &sequences;
    points.init(&files, heap.get());
    systems.linePointsCache = &points;

    // The base fixture's world is destroyed and made again below with the extended system table.
    hxGameWorld::destroy(world);
    // A copy of the base table, so the registrations below leave the base fixture's table
    // unchanged.
    table = *systems.worldSystems;
    hxPhysicsModule.registerWorldSystems(&table);
    hxScriptModule.registerWorldSystems(&table);
    table.sequences = &hxSequencePlayerWorldOps;
    // The create op returns a heap int cast to a blender pointer and destroy deletes that int; the
    // fifth op journals "camera.add" with its blend value and the others do nothing.
    static const hxWorldCameraBlenderOps blender = {
        [](hxGameWorld*) { return reinterpret_cast<hxGameCameraBlender*>(new int); },
        [](hxGameWorld*, hxGameCameraBlender* b) { delete reinterpret_cast<int*>(b); },
        [](hxGameCameraBlender*, hxCameraRayQuery, void*) {}, [](hxGameCameraBlender*, float) {},
        [](hxGameCameraBlender*, float blend, hxCameraSourceFunction, void*) {
          gBlenderJournal->push_back("camera.add " + std::to_string(blend));
        },
        [](hxGameCameraBlender*, float, hxCameraSourceFunction, void*) {}};
    table.cameraBlender = &blender;
    gBlenderJournal = &journal;
    systems.worldSystems = &table;
    world = hxGameWorld::create(&systems, heap.get());
    ASSERT_NE(world, nullptr);
    // Present because the physics and script modules registered their systems in the table.
    ASSERT_NE(world->physicsWorld, nullptr);
    ASSERT_NE(world->coroutineWaits, nullptr);
    setGlobal("w", world);
    setGlobal("wm", &worldManager);
    setGlobal("t", &callerTimer);
    // R rounds to three decimals: R(0.1999) makes y = 200.4, y % 1 = 0.4, so (200.4 - 0.4) / 1000
    // = 0.2; Lua's floored % keeps negatives right, R(-4.0001) giving -4. RV joins a vector's
    // three rounded parts with spaces.
    lua("W, WM, L = GameWorld, GameWorldManager, GameLevel "
        "origin = Matrix4x4Perm.create() Matrix4x4.setIdentity(origin) "
        "function R(x) local y = x * 1000 + 0.5 return (y - y % 1) / 1000 end "
        "function RV(v) return R(Vector3.x(v)) .. ' ' .. R(Vector3.y(v)) .. ' ' .. R(Vector3.z(v)) end");
  }
  void TearDown() override {
    // Each box is removed from the physics world it was added to; the motion state and shape are
    // deleted separately because a btRigidBody does not own them.
    for (Body& b : bodies) {
      if (b.body->isInWorld()) b.world->dynamicsWorld->removeRigidBody(b.body);
      delete b.body->getMotionState();
      delete b.body->getCollisionShape();
      delete b.body;
    }
    WorldClassesFixture::TearDown();
    gBlenderJournal = nullptr;
    // Physics shuts down only after the base TearDown has destroyed the worlds, and its region is
    // freed last.
    physics.shutdown();
    std::free(region);
  }

  // A static box of half extents 1 at z in the physics world of target, its user pointer user.
  btRigidBody* box(float z, void* user = nullptr, hxGameWorld* target = nullptr) {
    // The target world defaults to the fixture's world.
    hxPhysicsWorld* p = (target ? target : world)->physicsWorld;
    auto* state = new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, z)));
    // Mass 0 makes the body static in Bullet; the box spans z - 1 to z + 1, so its top face is at
    // z + 1.
    auto* body = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(0, state, new btBoxShape(btVector3(1, 1, 1))));
    body->setUserPointer(user);
    // Group 2, mask 0xFFFF: a query whose mask lacks bit 2, such as 1, finds no box, while -1
    // finds every box.
    p->dynamicsWorld->addRigidBody(body, 2, 0xFFFF);
    bodies.push_back({body, p});
    return body;
  }
  void put(const std::string& name, const std::vector<uint8_t>& bytes) { ASSERT_TRUE(dir.write("pkg/" + name, bytes)); }
  template <typename ArgumentsOf>
  void expectFallbacks(const std::string& className, const hxScriptFallback* fallbacks, uint32_t count,
                       std::initializer_list<const char*> objects, ArgumentsOf argumentsOf) {
    expectScriptFallbacks([this](const std::string& chunk) { return run(chunk); }, log, className, fallbacks, count,
                          objects, argumentsOf);
  }
  // Verifies the physics heap and answers its free bytes, the figure every leak check compares.
  uint64_t physicsFree() {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(&physics.heap, &stats));
    return stats.freeBytes;
  }
  // A handle as a signed 32-bit decimal, the form in which scripts pass and receive ids; lookups
  // that find nothing answer -65536.
  std::string id(const hxGameEntity* e) { return std::to_string(int32_t(e->handle)); }

  struct Body {
    btRigidBody* body;
    hxPhysicsWorld* world;
  };
  // 4 << 20 bytes is 4 MiB.
  static constexpr uint64_t kRegionSize = 4 << 20;
  void* region = nullptr;
  hxPhysicsEngine physics{};
  hxGameWorldManager worldManager;
  hxLevelResourceCache sequences;
  hxLinePointsCache points;
  hxWorldSystemTable table;
  std::vector<Body> bodies;
};

TEST_F(GameWorldClasses, EntityIdsLiveStaleDeferredAndImmediate) {
  // e is not in the world yet; fixed and moving share a name and are added at once, the second
  // argument making one the static and one the dynamic entity, as the lookups show.
  hxGameEntity* e = make("e");
  hxGameEntity* fixed = make("shared", 0);
  hxGameEntity* moving = make("shared", 1);
  world->addEntityImmediate(fixed, hxMatrix4x4Identity());
  world->addEntityImmediate(moving, hxMatrix4x4Identity());
  EXPECT_EQ(run("return W.getEntity(w, 'shared'), W.getStaticEntity(w, 'shared'), W.getDynamicEntity(w, 'nobody')"),
            id(moving) + "," + id(fixed) + ",-65536");

  // Deferred: not found before the flush.
  EXPECT_EQ(run("W.addEntity(w, " + id(e) + ", origin) return W.getEntity(w, 'e')"), "-65536");
  world->flushPending();
  EXPECT_EQ(run("return W.getEntity(w, 'e')"), id(e));
  // Both removes are queued; a repeat is not detected.
  run("W.removeEntity(w, " + id(e) + ") W.removeEntity(w, " + id(e) + ")");
  EXPECT_EQ(world->pendingRemoves.size, 2u) << "no duplicate test";
  // The destroying remove is queued only once however often it is called.
  run("W.removeEntityAndDestroy(w, " + id(e) + ") W.removeEntityAndDestroy(w, " + id(e) + ")");
  EXPECT_EQ(world->pendingDestroys.size, 1u) << "queued once";
  world->flushPending();
  // After the flush the handle no longer resolves to an entity.
  EXPECT_EQ(hxScriptEntity(manager.get(), e->handle), nullptr);

  // Immediate, and a level's entity survives the destroying removal.
  hxGameEntity* owned = make("owned");
  // A level entity is taken out of the world by the destroying removal but survives it.
  owned->flags |= FlagLevel;
  const uint32_t ownedId = owned->handle;
  run("W.addEntityImmediate(w, " + id(owned) + ", origin)");
  EXPECT_EQ(run("return W.getEntity(w, 'owned')"), id(owned));
  run("W.removeEntityAndDestroyImmediate(w, " + id(owned) + ")");
  EXPECT_EQ(run("return W.getEntity(w, 'owned')"), "-65536");
  EXPECT_EQ(hxScriptEntity(manager.get(), ownedId), owned);
  hxGameEntity* plain = make("plain");
  const uint32_t plainId = plain->handle;
  run("W.addEntityImmediate(w, " + id(plain) + ", origin) W.removeEntityAndDestroyImmediate(w, " + id(plain) + ")");
  EXPECT_EQ(hxScriptEntity(manager.get(), plainId), nullptr);

  // A stale id does nothing.
  hxGameEntity* gone = make("gone");
  // gone is destroyed before reuse is made, so its slot may be handed out again; the stale id must
  // still not reach reuse, and nothing is queued for it.
  const std::string stale = id(gone);
  manager->destroyEntity(gone->handle);
  hxGameEntity* reuse = make("reuse");
  EXPECT_EQ(run("W.addEntityImmediate(w, " + stale + ", origin) W.addEntity(w, " + stale + ", origin) " +
                "W.removeEntity(w, " + stale + ") return W.getEntity(w, 'reuse')"),
            "-65536");
  EXPECT_EQ(world->pendingAdds.size + world->pendingRemoves.size, 0u);
  (void)reuse;
}

TEST_F(GameWorldClasses, ASleepingCoroutineWakesAtTheNextStepAndCanBeCancelled) {
  // Sleep 0 queues one wait and yields, so woke stays nil until the world updates.
  run("co = coroutine.create(function() W.corountineSleep(w, 0) woke = true end) coroutine.resume(co)");
  EXPECT_EQ(world->coroutineWaits->entries.size, 1u);
  EXPECT_EQ(run("return woke"), "nil");
  world->maxSteps = 0;  // one step per update
  callerTimer.update(0.01);
  // The single step wakes the waiter whose sleep of 0 is already due.
  world->update(&callerTimer, nullptr);
  EXPECT_EQ(run("return woke"), "true");

  run("co = coroutine.create(function() W.corountineSleep(w, 5) woke2 = true end) coroutine.resume(co)");
  // Cancelling with 12 leaves the wait queued.
  run("W.corountineCancelSleep(w, 12)");
  EXPECT_EQ(world->coroutineWaits->entries.size, 1u) << "a value that is not a coroutine cancels nothing";
  // Cancelling with the coroutine drops its wait before it is due.
  run("W.corountineCancelSleep(w, co)");
  EXPECT_EQ(world->coroutineWaits->entries.size, 0u);

  // Sleeping outside a coroutine raises an error and queues nothing.
  EXPECT_EQ(run("return W.corountineSleep(w, 0)"), "error") << "outside a coroutine";
  EXPECT_EQ(world->coroutineWaits->entries.size, 0u);
}

TEST_F(GameWorldClasses, ClosestHitsGiveTheOwnerTheObjectPointNormalAndFraction) {
  hxGameEntity* target = make("target");
  // The near box's user pointer is the recording component, so rayQuery answers its owner's id and
  // the component as the object.
  RecordingComponent* component = addRecording(target, "target");
  btRigidBody* near = box(-5, component);
  box(-10);
  setGlobal("component", component);
  setGlobal("body", near);
  run("from = Vector3Perm.create() Vector3.set(from, 0, 0, 0) to = Vector3Perm.create() Vector3.set(to, 0, 0, -20)");
  // The near box at z = -5 has its top at -4: hit point (0, 0, -4), normal +z and fraction 4 / 20
  // = 0.2; the far box at -10 lies behind it.
  EXPECT_EQ(run("local id, o, p, n, f = W.rayQuery(w, from, to, 1, -1) return id, o == component, RV(p), RV(n), R(f)"),
            id(target) + ",true,0 0 -4,0 0 1,0.2");
  // rayQueryPhysics answers the Bullet body itself instead of the component, and no id.
  EXPECT_EQ(run("local o, p, n, f = W.rayQueryPhysics(w, from, to, 1, -1) return o == body, RV(p), R(f)"),
            "true,0 0 -4,0.2");
  // No hit: null object, -65536, zero vectors, fraction 1; a mask without the boxes' group sees nothing.
  EXPECT_EQ(run("local id, o, p, n, f = W.rayQuery(w, from, to, 1, 1) return id, o, V(p), V(n), f"),
            "-65536,null,0 0 0,0 0 0,1");

  // Convex sweeps: a sphere stops 0.5 before the face; a shape that is not convex hits nothing.
  btCollisionShape* sphere = hxCreateSphereShape(0.5f);
  // Built from an empty list, this shape is not convex, so the sweep refuses it as it refuses
  // NULL.
  btCollisionShape* compound = hxCreateShapeFromList(nullptr, nullptr, 0);
  setGlobal("sphere", sphere);
  setGlobal("compound", compound);
  // Element 14 is the z translation in this layout, as the X output of translations shows, so b
  // ends the sweep at z = -20.
  run("a = Matrix4x4Perm.create() Matrix4x4.setIdentity(a) b = Matrix4x4Perm.create() Matrix4x4.setIdentity(b) "
      "Matrix4x4.setElement(b, 14, -20)");
  EXPECT_EQ(run("local o, p, n, f = W.convexShapeSweepQueryPhysics(w, sphere, a, b, 1, -1, 0) "
                "return o == body, RV(n), R(f)"),
            "true,0 0 1,0.175");
  for (const char* shape : {"compound", "NULL"}) {
    log.clear();
    EXPECT_EQ(run(std::string("local o, p, n, f = W.convexShapeSweepQueryPhysics(w, ") + shape +
                  ", a, b, 1, -1, 0) return o, V(p), V(n), f"),
              "null,0 0 0,0 0 0,1");
    EXPECT_TRUE(log.contains("convex sweep refused")) << shape;
  }
  // Both shapes go back to the physics heap they came from.
  hxDeleteCollisionShape(&physics.heap, sphere);
  hxDeleteCollisionShape(&physics.heap, compound);
}

TEST_F(GameWorldClasses, ResultArraysAreReadInsideTheirCountAndFreedOnce) {
  // Two boxes, so the ray meets the near top face at -4 and the far one at -9.
  box(-5);
  box(-10);
  run("from = Vector3Perm.create() Vector3.set(from, 0, 0, 0) to = Vector3Perm.create() Vector3.set(to, 0, 0, -20) "
      "at = Matrix4x4Perm.create() Matrix4x4.setIdentity(at) Matrix4x4.setElement(at, 14, -5)");
  // The library keeps what its first queries make; the baseline is taken after one of each.
  run("local h, n = W.rayQueryPhysicsAllHitsBegin(w, from, to, 1, -1) W.rayQueryPhysicsAllHitsEnd(w, h) "
      "h, n = W.contactQueryPhysicsBeginSphereShape(w, 1.5, at, 1, -1) W.contactQueryPhysicsEnd(w, h, n)");
  // No array is left open when the baseline is taken.
  ASSERT_EQ(hxScriptOpenWorldQueries(&host), 0u);
  const uint64_t freeBefore = physicsFree();
  EXPECT_EQ(run("hits, n = W.rayQueryPhysicsAllHitsBegin(w, from, to, 1, -1) return n"), "2");
  // Hit order is not relied on: the smallest and largest z over all hits must be -9 and -4.
  EXPECT_EQ(run("local lo, hi = 0, -100 for i = 0, n - 1 do local o, p, nn, f = W.rayQueryPhysicsAllHitsResultAtIdx(hits, i) "
                "local z = R(Vector3.z(p)) if z < lo then lo = z end if z > hi then hi = z end end return lo, hi"),
            "-9,-4");
  // Index 2 equals the count, so it answers the empty hit: null, zero vectors and fraction 1.
  EXPECT_EQ(run("local o, p, nn, f = W.rayQueryPhysicsAllHitsResultAtIdx(hits, 2) return o, V(p), V(nn), f"),
            "null,0 0 0,0 0 0,1");
  // The contact reader accepts a ray array too.
  EXPECT_EQ(run("return W.contactQueryPhysicsResultAtIdx(hits, 0) ~= NULL"), "true") << "one native for both";

  // A forged pointer, another world's End and a second End free nothing.
  EXPECT_EQ(hxScriptOpenWorldQueries(&host), 1u);
  // A pointer the world never handed out is refused and the array stays open.
  run("W.rayQueryPhysicsAllHitsEnd(w, Vector3Perm.create())");
  EXPECT_EQ(hxScriptOpenWorldQueries(&host), 1u);
  run("W.rayQueryPhysicsAllHitsEnd(w, hits)");
  EXPECT_EQ(hxScriptOpenWorldQueries(&host), 0u);
  log.clear();
  // A second End on the same pointer is refused and logged.
  run("W.rayQueryPhysicsAllHitsEnd(w, hits)");
  EXPECT_TRUE(log.contains("refused an array"));
  // After End, reading gives the out-of-range answer instead of touching the freed memory.
  EXPECT_EQ(run("return W.rayQueryPhysicsAllHitsResultAtIdx(hits, 0)"), "null,ptr,ptr,1") << "read after End";
  // The free count is back at the baseline, so the array went back to the physics heap once.
  EXPECT_EQ(physicsFree(), freeBefore);

  // Contacts: each shape variant touching the near box, the temporary shapes deleted.
  const struct {
    const char* call;
    const char* count;
  } contacts[] = {
      {"contactQueryPhysicsBeginSphereShape(w, 1.5, at, 1, -1)", "1"},
      {"contactQueryPhysicsBeginBoxShape(w, 1, 1, 4.5, at, 1, -1)", "2"},
      {"contactQueryPhysicsBeginCylinderShape(w, 1, 1.5, 1, at, 1, -1)", "1"},
      {"contactQueryPhysicsBeginCapsuleShape(w, 0.5, 1, at, 1, -1)", "1"},
      {"contactQueryPhysicsBeginConeShape(w, 1, 2, at, 1, -1)", "1"},
      {"contactQueryPhysicsBeginSphereShape(w, 1.5, at, 1, 1)", "0"},
  };
  for (const auto& c : contacts) {
    EXPECT_EQ(run(std::string("cs, cn = W.") + c.call + " return cn"), c.count) << c.call;
    run("W.contactQueryPhysicsEnd(w, cs, cn)");
    EXPECT_EQ(hxScriptOpenWorldQueries(&host), 0u) << c.call;
    EXPECT_EQ(physicsFree(), freeBefore) << c.call;
  }
  // End with a count of 0 frees nothing and leaves the array open and readable.
  EXPECT_EQ(run("cs, cn = W.contactQueryPhysicsBeginSphereShape(w, 1.5, at, 1, -1) W.contactQueryPhysicsEnd(w, cs, 0) "
                "return W.contactQueryPhysicsResultAtIdx(cs, 0) ~= NULL, cn"),
            "true,1")
      << "a count of 0 frees nothing";
  run("W.contactQueryPhysicsEnd(w, cs, 'x')");
  EXPECT_EQ(hxScriptOpenWorldQueries(&host), 1u) << "a count that is not a number frees nothing";
  // With a numeric count the array is freed and untracked.
  run("W.contactQueryPhysicsEnd(w, cs, 1)");
  EXPECT_EQ(hxScriptOpenWorldQueries(&host), 0u);
}

TEST_F(GameWorldClasses, DestroyingAWorldFreesItsOpenArrays) {
  // Baselines for both heaps, checked again after w2 is destroyed.
  const uint64_t freeBefore = physicsFree();
  const uint64_t heapBefore = heap.freeBytes();
  // The manager gives the new world its own systems, as the engineSystems check shows.
  run("w2 = WM.createGameWorld(wm)");
  lua_getglobal(host.L, "w2");
  auto* second = static_cast<hxGameWorld*>(lua_touserdata(host.L, -1));
  lua_pop(host.L, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->engineSystems, &systems);
  box(-5, nullptr, second);
  run("from = Vector3Perm.create() to = Vector3Perm.create() Vector3.set(to, 0, 0, -20) "
      "h, n = W.rayQueryPhysicsAllHitsBegin(w2, from, to, 1, -1)");
  EXPECT_EQ(run("return n, W.rayQueryPhysicsAllHitsResultAtIdx(h, 0) ~= NULL"), "1,true");
  // Refused: the array belongs to w2, not w.
  run("W.rayQueryPhysicsAllHitsEnd(w, h)");
  EXPECT_EQ(hxScriptOpenWorldQueries(&host), 1u) << "another world's End";
  // The box is taken off the list and deleted by hand, since its physics world goes away with w2
  // before TearDown would reach it.
  Body b = bodies.back();
  bodies.pop_back();
  b.world->dynamicsWorld->removeRigidBody(b.body);
  delete b.body->getMotionState();
  delete b.body->getCollisionShape();
  delete b.body;
  // Destroying w2 frees the array it still had open, bringing both heaps back to their baselines.
  run("WM.destroyGameWorld(wm, w2)");
  EXPECT_EQ(hxScriptOpenWorldQueries(&host), 0u);
  EXPECT_EQ(physicsFree(), freeBefore);
  EXPECT_EQ(heap.freeBytes(), heapBefore);
  // Reading after the world is gone gives the out-of-range answer.
  EXPECT_EQ(run("return W.rayQueryPhysicsAllHitsResultAtIdx(h, 0)"), "null,ptr,ptr,1");
}

TEST_F(GameWorldClasses, AnArrayThatCannotBeTrackedIsFreedAndBeginAnswersNothing) {
  box(-5);
  run("from = Vector3Perm.create() to = Vector3Perm.create() Vector3.set(to, 0, 0, -20) "
      "function open() return W.rayQueryPhysicsAllHitsBegin(w, from, to, 1, -1) end "
      "h1 = open() h2 = open() h3 = open() h4 = open()");
  // Four arrays fill the records' own storage, so tracking a fifth needs memory from the script
  // heap.
  ASSERT_EQ(hxScriptOpenWorldQueries(&host), 4u) << "the records' own storage is full";
  const uint64_t freeBefore = physicsFree();

  // The script heap cannot grow: its region is used up and no system memory can be mapped.
  void* taken = hxOsVirtualAlloc(1 << 16, false);
  ASSERT_NE(taken, nullptr);
  hxOsSetVirtualPlacement([](size_t, bool, void* user) { return user; }, taken);
  std::vector<void*> filler;
  // Blocks from 1 MiB down to 16 bytes are taken until none fit, leaving the script heap no room.
  for (uint64_t size = 1 << 20; size >= 16; size /= 2)
    while (void* block = hxAlloc(&host.heap, size)) filler.push_back(block);
  lua_State* L = host.L;
  lua_getglobal(L, "open");
  // Called through lua_pcall on the Lua state directly; the expected answer is a null array and a
  // count of 0 with no error.
  const int status = lua_pcall(L, 0, 2, 0);
  const bool refused = status == LUA_OK && lua_touserdata(L, -2) == nullptr && lua_tonumber(L, -1) == 0;
  lua_settop(L, 0);
  // The blocks and the placement hook are released before any check, so the remaining steps run
  // with a working host.
  for (void* block : filler) hxFree(&host.heap, block);
  hxOsSetVirtualPlacement(nullptr, nullptr);
  hxOsVirtualFree(taken);

  EXPECT_TRUE(refused);
  EXPECT_TRUE(log.contains("cannot track a query result array"));
  // The array that could not be tracked went back to the physics heap.
  EXPECT_EQ(physicsFree(), freeBefore) << "the untracked array is freed";
  EXPECT_EQ(hxScriptOpenWorldQueries(&host), 4u);
  // The four tracked arrays still close normally.
  run("W.rayQueryPhysicsAllHitsEnd(w, h1) W.rayQueryPhysicsAllHitsEnd(w, h2) W.rayQueryPhysicsAllHitsEnd(w, h3) "
      "W.rayQueryPhysicsAllHitsEnd(w, h4)");
  EXPECT_EQ(hxScriptOpenWorldQueries(&host), 0u);
}

TEST_F(GameWorldClasses, CreateGameWorldWithoutHeapRoomMakesNothing) {
  // The heap's region is too small and no system memory can be mapped: every reservation is
  // placed over one that is already taken.
  TestHeap tiny{4096};
  // As above, every reservation lands on the taken region, so the 4096-byte heap cannot grow.
  void* taken = hxOsVirtualAlloc(1 << 16, false);
  ASSERT_NE(taken, nullptr);
  hxOsSetVirtualPlacement([](size_t, bool, void* user) { return user; }, taken);
  // The manager's heap is swapped for this test and restored at its end.
  worldManager.heap = tiny.get();
  const uint64_t before = tiny.freeBytes();
  EXPECT_EQ(run("return WM.createGameWorld(wm)"), "null");
  hxOsSetVirtualPlacement(nullptr, nullptr);
  hxOsVirtualFree(taken);
  EXPECT_TRUE(log.contains("out of memory for a world"));
  // A world that cannot be made leaves nothing allocated on the heap.
  EXPECT_EQ(tiny.freeBytes(), before);
  worldManager.heap = heap.get();
}

TEST_F(GameWorldClasses, SequencesPlayPauseResumeStopAndCameraTracksReachTheBlender) {
  SeqFile ramp;
  // ramp has a blend-in of 0.75; cam copies it and adds the camera flag.
  ramp.blendIn = 0.75f;
  put("ramp.seq", ramp.bytes());
  SeqFile cam = ramp;
  cam.flags = SequenceFlagCamera;
  put("cam.seq", cam.bytes());
  hxSequence* s = sequences.get("pkg/ramp.seq");
  hxSequence* c = sequences.get("pkg/cam.seq");
  ASSERT_NE(s, nullptr);
  ASSERT_NE(c, nullptr);
  // Both sequences are registered with the player by name at the identity transform.
  world->sequencePlayer->addSequence("ramp", s, hxMatrix4x4Identity(), world, 0);
  world->sequencePlayer->addSequence("cam", c, hxMatrix4x4Identity(), world, 0);

  world->timer.scaledTotalF32 = 2.0f;
  EXPECT_EQ(run("W.playSequence(w, 'ramp') return W.isPlayingSequence(w, 'ramp')"), "true");
  EXPECT_EQ(s->startTime, 2.0f) << "at the world's time";
  // The explicit time of 1 replaces the start; resume leaves a playing sequence alone.
  run("W.playSequenceAtTime(w, 'ramp', 1) W.resumeSequence(w, 'ramp')");
  EXPECT_EQ(s->startTime, 1.0f) << "resuming a playing sequence changes nothing";
  s->localTime = 0.5f;
  EXPECT_EQ(run("W.pauseSequence(w, 'ramp') return W.isPlayingSequence(w, 'ramp')"), "false");
  world->timer.scaledTotalF32 = 9.0f;
  // Resume sets the start so playback goes on from where it paused: 9 - 0.5 = 8.5.
  run("W.resumeSequence(w, 'ramp')");
  EXPECT_EQ(s->startTime, 8.5f) << "continues from the paused position";
  s->speed = 3.0f;
  // Stop resets the local time to 0 and the speed to 1.
  EXPECT_EQ(run("W.stopSequence(w, 'ramp') return W.isPlayingSequence(w, 'ramp')"), "false");
  EXPECT_EQ(s->localTime, 0.0f);
  EXPECT_EQ(s->speed, 1.0f);
  EXPECT_TRUE(entries("camera.").empty()) << "no camera track";

  run("W.playSequence(w, 'cam')");
  // A camera track adds a source with its blend-in, journalled with std::to_string's six decimals.
  EXPECT_EQ(entries("camera."), std::vector<std::string>{"camera.add 0.750000"});

  log.clear();
  // An unknown name is logged and never counts as playing.
  EXPECT_EQ(run("W.playSequence(w, 'nothing') W.pauseSequence(w, 'nothing') return W.isPlayingSequence(w, 'nothing')"),
            "false");
  EXPECT_TRUE(log.contains("no sequence named nothing"));
}

// A camera track played while it plays, and played again after a stop, keeps one source in the
// world's blender; at its end that source fades out and the blender shows the camera it is
// given again.
TEST_F(GameWorldClasses, ACameraTrackStartedAgainLeavesNoSourceAfterItsEnd) {
  static hxGfxCamera trackCamera;
  trackCamera.setPerspectiveProjection(1.0f, 2.0f, 0.5f, 100.0f);
  trackCamera.setLookAt({5, 0, 10}, {5, 0, 0}, {0, 1, 0});
  // Remade with the real blender ops, and with the camera target of a track answering trackCamera.
  hxGameWorld::destroy(world);
  table.cameraBlender = &hxCameraBlenderWorldOps;
  table.sequenceTargets.camera = [](hxGameEntityComponent*) { return &trackCamera; };
  world = hxGameWorld::create(&systems, heap.get());
  ASSERT_NE(world, nullptr);
  ASSERT_NE(world->cameraBlender, nullptr);
  setGlobal("w", world);
  hxGameEntity* eye = make("eye");
  // The eye entity carries a camera component, named by the track's blob.
  addRecording(eye, "eye", PriorityDefault, 10)->type = TypeCamera;
  eye->addTransform();
  ASSERT_TRUE(world->addEntityImmediate(eye, hxMatrix4x4Identity()));

  // A half-second track whose camera is the eye's from its start, blending in and out over 0.25 s.
  SeqFile file;
  // The blob holds the entity name with its terminator.
  file.blob = std::string("eye\0", 4);
  file.flags = SequenceFlagCamera;
  file.length = 0.5f;
  file.blendIn = file.blendOut = 0.25f;
  file.events = {{0.0f, SequenceEventSetCamera}};
  file.eventData = {{0, 0}, {10}};
  put("track.seq", file.bytes());
  hxSequence* track = sequences.get("pkg/track.seq");
  ASSERT_NE(track, nullptr);
  world->sequencePlayer->addSequence("track", track, hxMatrix4x4Identity(), world, 0);
  hxGameCameraBlender* blender = world->cameraBlender;
  // Counts the blender's sources whose userData is this track.
  const auto sourcesOfTrack = [&] {
    uint32_t n = 0;
    for (const hxCameraSource& source : blender->sources) n += source.userData == track;
    return n;
  };

  const auto frames = [&](int n) {  // of two steps each
    for (int i = 0; i < n; ++i) frame(1.0 / 30);
  };
  run("W.playSequence(w, 'track')");
  frames(3);
  // Playing again while playing must not add a second source.
  run("W.playSequence(w, 'track')");
  EXPECT_EQ(sourcesOfTrack(), 1u) << "played while it plays";
  frames(3);
  // Neither must a stop followed by a play.
  run("W.stopSequence(w, 'track') W.playSequence(w, 'track')");
  EXPECT_EQ(sourcesOfTrack(), 1u) << "played after a stop";
  frames(6);
  for (const hxCameraSource& source : blender->sources) EXPECT_EQ(source.hasCamera, 1u) << "the track shows its camera";
  // Thirty frames of 1/30 s run past the 0.5 s track and its 0.25 s blend-out.
  frames(30);  // past the end and the blend-out
  EXPECT_FALSE(world->sequencePlayer->isPlayingSequence("track"));
  EXPECT_EQ(sourcesOfTrack(), 0u);

  // The follow camera looks at the player, so no framing step moves it either.
  hxGfxCamera follow;
  follow.setPerspectiveProjection(1.0f, 2.0f, 0.5f, 100.0f);
  follow.setLookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
  blender->playerPosition = {0, 0, 0};
  // With no track source left, computeCamera leaves the given camera at (0, 0, 10).
  blender->computeCamera(&follow);
  const hxCameraState shown = hxCameraState::fromGfxCamera(follow);
  EXPECT_NEAR(shown.position.x, 0.0f, 1e-4f);
  EXPECT_NEAR(shown.position.z, 10.0f, 1e-4f);
}

// GameWorld.update steps the world with the input system the script passes (the engine's when it
// passes none) and gives every component phase a copy of the camera of the state on top.
TEST_F(GameWorldClasses, UpdateStepsWithTheGivenInputAndACopyOfTheTopStatesCamera) {
  // At preUpdate the Watch component notes whether keys 65 and 66 are down on the world's input,
  // the camera's fov or none, and whether the camera is the state's own object.
  const std::string path = writeScript("Watch.lua", R"(
Watch = {} Watch.__index = Watch
function Watch:new() return setmetatable({}, Watch) end
function Watch:init() end
function Watch:release() end
function Watch:preUpdate(timer, camera)
  local input = W.getInputSystem(w)
  note(tostring(InputSystem.isKeyDown(input, 65)), tostring(InputSystem.isKeyDown(input, 66)),
       isNull(camera) and 'none' or GfxCamera.getFOV(camera), tostring(camera == stateCamera))
end
)");
  placeWith(makeComponent(TypeScript, {{path}}));
  hxInputSystem given;
  hxInputSystem::reset(&given);
  // Key 65 is bit 1 of byte 8 (65 / 8 = 8, 65 % 8 = 1) in the given input; key 66, bit 2 of byte
  // 8, is set only on the engine's input.
  given.frameKeys[65 / 8] |= 1u << (65 % 8);
  engineInput.frameKeys[66 / 8] |= 1u << (66 % 8);
  hxGfxCamera stateCamera;
  stateCamera.fov = 0.75f;
  // The state on top supplies the camera with fov 0.75.
  hxScriptGameState top;
  top.camera = &stateCamera;
  hxGameStateManager states;
  // A state manager on the fixture heap, installed in systems for this test only.
  states.init(&systems, heap.get(), nullptr, nullptr, nullptr);
  systems.gameStateManager = &states;
  setGlobal("given", &given);
  setGlobal("stateCamera", &stateCamera);
  world->maxSteps = 0;  // one step per update
  struct Case {
    const char* name;
    bool stacked;
    const char* input;
    const char* seen;  // key 65, key 66, the camera's fov, whether it is the state's own
  };
  const Case cases[] = {
      {"the given input", true, "given", "true false 0.75 false"},
      {"the world's own copy, which keeps what it holds", true, "W.getInputSystem(w)", "true false 0.75 false"},
      {"no input: the engine's", true, "nil", "false true 0.75 false"},
      {"no state: no camera", false, "given", "true false none false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stack is rebuilt for each case: top alone, or empty.
    states.active.clear();
    if (c.stacked) states.active.pushBack(&top);
    // Empties the journal so only this update's note is compared.
    takeJournal();
    callerTimer.update(0.01);
    // Each update runs one step and answers 1.
    EXPECT_EQ(run(std::string("return W.update(w, t, ") + c.input + ")"), "1");
    EXPECT_EQ(takeJournal(), c.seen);
  }
  // systems must not keep pointers to this test's locals after it ends.
  states.active.clear();
  systems.gameStateManager = nullptr;
}

TEST_F(GameWorldClasses, TimeScalesUpdateSeedAndMembers) {
  // The second push is popped, leaving the first, whose fadeOut is its fourth argument, 2, and
  // whose elapsed time has not started.
  run("W.pushTimeScale(w, 0.5, 10, 1, 2) W.pushTimeScale(w, 0.25, 3, 0, 0) W.popTimeScale(w)");
  ASSERT_EQ(world->timeScales.size, 1u);
  EXPECT_EQ(world->timeScales[0].scale, 0.5f);
  EXPECT_EQ(world->timeScales[0].fadeOut, 2.0f);
  EXPECT_EQ(world->timeScales[0].elapsed, 0.0f);
  // Popping the stack emptied by clear is harmless.
  run("W.clearTimeScale(w) W.popTimeScale(w)");
  EXPECT_EQ(world->timeScales.size, 0u);

  callerTimer.update(0.001);
  // 1 ms is below one fixed step, so no step runs.
  EXPECT_EQ(run("return W.update(w, t, nil)"), "0") << "below one fixed step";
  world->maxSteps = 0;
  // With maxSteps 0 the world steps once by the variable time.
  EXPECT_EQ(run("return W.update(w, t, nil)"), "1") << "a variable-step world";

  // 12.9 is truncated to 12, and a non-number seeds 0.
  run("W.setRandSeed(w, 12.9)");
  EXPECT_EQ(world->randSeed, 12u);
  run("W.setRandSeed(w, 'x')");
  EXPECT_EQ(world->randSeed, 0u);
  // getRandSeed hands Maths.rand the seed word itself, so the draw advances world->randSeed.
  run("Maths.rand(W.getRandSeed(w))");
  EXPECT_NE(world->randSeed, 0u) << "the seed word advances";

  // Any distinct address serves: the drawer is only compared in the chunk below.
  hxDebugDrawer* drawer = reinterpret_cast<hxDebugDrawer*>(&callerTimer);
  systems.debugDrawer3D = drawer;
  setGlobal("timer", &world->timer);
  setGlobal("input", &world->input);
  setGlobal("drawer", drawer);
  // The world answers itself as its game event manager.
  EXPECT_EQ(run("return W.getGameEventManager(w) == w, W.getTimer(w) == timer, W.getInputSystem(w) == input, "
                "W.getDebugDrawer3D(w) == drawer, W.getGame(w), W.getGameEngineSystems(w) ~= NULL, "
                "W.getCameraBlender(w) ~= NULL"),
            "true,true,true,true,null,true,true");
  // The wire-frame flag is set through a call taking no world, and the getter still answers false.
  EXPECT_EQ(run("W.setPhysicsDebugDrawerIsWireFrame(true) W.addDebugDrawer(w, 1) "
                "return W.getPhysicsDebugDrawerIsWireFrame()"),
            "false");
}

TEST_F(GameWorldClasses, LevelsGroupsTransformsAndTheirPlaceInTheWorld) {
  EntFile boxFile;
  const Matrix4x4 identity = hxMatrix4x4Identity();
  std::vector<uint8_t> matrixBytes(reinterpret_cast<const uint8_t*>(&identity),
                                   reinterpret_cast<const uint8_t*>(&identity) + 64);
  // The entity file carries an identity transform block and one recording component.
  boxFile.blocks.push_back({AttributeMatrix4x4, hxTagTransform, matrixBytes});
  boxFile.components.push_back({kRecordingType, tag("box_"), {}});
  put("box.ent", boxFile.bytes());
  LvlFile lvl;
  // a is added to the world with the level, b is not, and a second entry also named a follows at
  // 7, 8, 9.
  lvl.entries.push_back({"pkg/box.ent", "a", LevelEntryAddToWorld, translation(1, 2, 3), {}, {}});
  lvl.entries.push_back({"pkg/box.ent", "b", 0, translation(4, 5, 6), {}, {}});
  lvl.entries.push_back({"pkg/box.ent", "a", 0, translation(7, 8, 9), {}, {}});
  lvl.groups.push_back({"all", {0, 1, 2}});
  lvl.groups.push_back({"second", {1}});
  put("v.lvl", lvl.bytes());

  // Loading the same path twice makes two levels over one shared file.
  run("l1 = WM.loadGameLevel(wm, 'pkg/v.lvl') l2 = WM.loadGameLevel(wm, 'pkg/v.lvl')");
  lua_getglobal(host.L, "l1");
  auto* l1 = static_cast<hxGameLevel*>(lua_touserdata(host.L, -1));
  lua_getglobal(host.L, "l2");
  auto* l2 = static_cast<hxGameLevel*>(lua_touserdata(host.L, -1));
  lua_pop(host.L, 2);
  ASSERT_NE(l1, nullptr);
  ASSERT_NE(l2, l1);
  EXPECT_EQ(l1->file, l2->file) << "two loads share one file";
  EXPECT_EQ(worldManager.levelFiles.map.count, 1u);

  const std::string a = std::to_string(int32_t(l1->entities[0])), b = std::to_string(int32_t(l1->entities[1]));
  // Moving the live entity does not change what the level answers: transforms come from the file.
  l1->getEntity(0)->setWorldTransform(translation(50, 0, 0));  // moved since: the file's transform still answers
  // Name lookups answer the first entry named a; group names match case-sensitively; out-of-range
  // groups or entries answer -65536, 0, -1 or the identity.
  const struct {
    std::string chunk, expected;
  } cases[] = {
      {"L.getEntityByName(l1, 'a'), L.getEntityByName(l1, 'zz')", a + ",-65536"},
      {"X(L.getEntityTransformByName(l1, 'a'))", "1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1"},
      {"L.getGroupIdx(l1, 'all'), L.getGroupIdx(l1, 'second'), L.getGroupIdx(l1, 'ALL')", "0,1,-1"},
      {"L.getGroupEntityNum(l1, 0), L.getGroupEntityNum(l1, -1), L.getGroupEntityNum(l1, 2)", "3,0,0"},
      {"L.getGroupEntity(l1, 1, 0), L.getGroupEntity(l1, -1, 0), L.getGroupEntity(l1, 1, 1)", b + ",-65536,-65536"},
      {"X(L.getGroupEntityLevelTransform(l1, 1, 0))", "1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1"},
      {"X(L.getGroupEntityLevelTransform(l1, 0, 3))", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"},
      {"X(L.getEntityTransformByName(l1, 'zz'))", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(run("return " + c.chunk), c.expected) << c.chunk;

  // Element 12 is the x translation, so l1 is placed at x = 10; l2 was never added and answers the
  // identity.
  run("at = Matrix4x4Perm.create() Matrix4x4.setIdentity(at) Matrix4x4.setElement(at, 12, 10) "
      "W.addLevelImmedate(w, l1, at)");
  EXPECT_EQ(run("return W.getLevel(w, 0) == l1, W.getLevel(w, 1), W.getLevel(w, -1), X(W.getLevelOrigin(w, l1)), "
                "X(W.getLevelOrigin(w, l2))"),
            "true,null,null,1 0 0 0 0 1 0 0 0 0 1 0 10 0 0 1,1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
  // A level still in a world is not released: the world would keep a freed level.
  log.clear();
  run("WM.releaseGameLevel(wm, l1)");
  EXPECT_TRUE(log.contains("still in a world"));
  EXPECT_EQ(run("return W.getLevel(w, 0) == l1, L.getGroupIdx(l1, 'all')"), "true,0");
  // Once removed, l1 can be released; releasing l2 as well drops the last level on the shared
  // file.
  run("W.removeLevelImmedate(w, l1) WM.releaseGameLevel(wm, l1) WM.releaseGameLevel(wm, l2)");
  EXPECT_EQ(world->levels.size, 0u);
  EXPECT_EQ(worldManager.levelFiles.map.count, 0u);
  // Released already, it is no level any more.
  log.clear();
  // A released level is no longer recognised: the lookup answers -1 and the release is logged.
  EXPECT_EQ(run("WM.releaseGameLevel(wm, l1) return L.getGroupIdx(l1, 'all')"), "-1");
  EXPECT_TRUE(log.contains("GameWorldManager.releaseGameLevel"));
}

TEST_F(GameWorldClasses, AWorldWithoutItsSystemsAnswersTheFallbacks) {
  // No per-world systems at all, and the framework's stand-ins (not the libraries' own).
  hxWorldSystemTable none;
  hxGameEngineSystems bare = systems;
  bare.worldSystems = &none;
  // empty has a system table with nothing registered; stand uses the FakeWorldSystems table.
  hxGameWorld* empty = hxGameWorld::create(&bare, heap.get());
  hxGameEngineSystems faked = systems;
  faked.worldSystems = &FakeWorldSystems::table();
  hxGameWorld* stand = hxGameWorld::create(&faked, heap.get());
  ASSERT_NE(empty, nullptr);
  ASSERT_NE(stand, nullptr);
  setGlobal("e", empty);
  setGlobal("s", stand);
  run("from = Vector3Perm.create() to = Vector3Perm.create() Vector3.set(to, 0, 0, -20) "
      "at = Matrix4x4Perm.create() Matrix4x4.setIdentity(at)");
  // Both worlds answer each query with the empty result and log the missing physics and sequence
  // player.
  for (const char* w : {"e", "s"}) {
    const std::string x = w;
    log.clear();
    EXPECT_EQ(run("local id, o, p, n, f = W.rayQuery(" + x + ", from, to, 1, -1) return id, o, V(p), V(n), f"),
              "-65536,null,0 0 0,0 0 0,1") << w;
    EXPECT_EQ(run("return W.rayQueryPhysicsAllHitsBegin(" + x + ", from, to, 1, -1)"), "null,0") << w;
    EXPECT_EQ(run("return W.contactQueryPhysicsBeginBoxShape(" + x + ", 1, 1, 1, at, 1, -1)"), "null,0") << w;
    EXPECT_EQ(run("W.playSequence(" + x + ", 'a') return W.isPlayingSequence(" + x + ", 'a')"), "false") << w;
    EXPECT_TRUE(log.contains("without physics")) << w;
    EXPECT_TRUE(log.contains("without a sequence player")) << w;
  }
  // Without a wait list the sleep does not yield, so the coroutine runs on to its return.
  EXPECT_EQ(run("local co = coroutine.create(function() W.corountineSleep(e, 1) return 'on' end) "
                "return coroutine.resume(co)"),
            "true,on")
      << "no wait list: the coroutine goes on";
  // No query opened an array.
  EXPECT_EQ(hxScriptOpenWorldQueries(&host), 0u);
  hxGameWorld::destroy(stand);
  hxGameWorld::destroy(empty);
}

TEST_F(GameWorldClasses, NullObjectsGiveEachFunctionsFallback) {
  // An 8-byte full userdata as the second kind of bad object.
  lua_newuserdata(host.L, 8);
  lua_setglobal(host.L, "small");
  run("v = Vector3Perm.create() x = Matrix4x4Perm.create()");
  // Picks an argument tail per GameWorld function from name patterns, so each call is well-formed
  // apart from its object.
  const auto argumentsOf = [](const std::string& f) -> std::string {
    if (f.find("Shape") != std::string::npos || f == "convexShapeSweepQueryPhysics")
      return f == "convexShapeSweepQueryPhysics" ? ", NULL, x, x, 1, 1, 0" : ", 1, 1, 1, x, 1, 1";
    if (f.find("Entity") != std::string::npos && f.find("get") != 0) return ", 1, x";
    if (f == "contactQueryPhysicsBegin") return ", NULL, x, 1, 1";
    if (f.find("rayQuery") == 0 || f.find("End") != std::string::npos) return ", v, v, 1, 1";
    if (f.find("LevelImmedate") != std::string::npos) return ", NULL, x";
    return ", 'n', 1, 1, 1";
  };
  uint32_t count = 0;
  const hxScriptFallback* fallbacks = hxScriptGameWorldFallbacks(&count);
  ASSERT_EQ(count, 50u);
  expectFallbacks("GameWorld", fallbacks, count, {"NULL", "small"}, argumentsOf);
  fallbacks = hxScriptGameWorldManagerFallbacks(&count);
  expectFallbacks("GameWorldManager", fallbacks, count, {"NULL", "small"},
                  [](const std::string&) { return std::string(", 'pkg/none.lvl'"); });
  fallbacks = hxScriptGameLevelFallbacks(&count);
  // GameLevel's functions are checked with NULL only.
  expectFallbacks("GameLevel", fallbacks, count, {"NULL"}, [](const std::string&) { return std::string(", 0, 0"); });
}

}  // namespace
