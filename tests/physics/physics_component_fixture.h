// A game world that the world update steps, with a world-system table offering only the physics
// module's operations, the physics component types registered, and the definitions served from a
// temporary folder: a character (its ghost off the entity), a vehicle and a unit-box trigger.
#pragma once
#include "engine/core/file_system.h"
#include "engine/core/geometry_collector.h"
#include "engine/core/timer.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_character.h"
#include "engine/physics/physics_components.h"
#include "engine/physics/physics_module.h"
#include "engine/physics/physics_vehicle.h"
#include "engine/physics/vehicle_controller.h"
#include "engine/render/camera.h"
#include "tools/content/framework_files.h"
#include "tests/framework/entity_fixture.h"
#include "tests/physics/box_frustum.h"
#include "tests/physics/character_fixture.h"
#include "tests/physics/physics_object_fixture.h"
#include "tests/physics/vehicle_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

// The using-declaration makes the fixture's file builder public, so PhysicsComponentTest can call
// it as CharacterFiles::characterFile without deriving from CharacterFixture.
struct CharacterFiles : CharacterFixture {
  using CharacterFixture::characterFile;
};
struct VehicleFiles : VehicleFixture {
  using VehicleFixture::vehicleFile;
};

constexpr uint32_t kTag = 0x50485953;  // "PHYS"

class PhysicsComponentTest : public EntityFixture {
 protected:
  // Setup runs in order. The engine starts in its own aligned region, then the file system starts
  // over the "phys/" folder, which the placeholder file creates first. Both the engine and the
  // systems get that file system, the three definitions are written, and only then does the module
  // register its world systems and component types.
  void SetUp() override {
    EntityFixture::SetUp();
    // aligned_alloc needs a size that is a multiple of the alignment; 4 MiB is a multiple of 64.
    region = std::aligned_alloc(64, kRegionSize);
    ASSERT_TRUE(physics.startup(region, kRegionSize, nullptr, nullptr));
    ASSERT_TRUE(dir.write("phys/.keep", std::string()));
    ASSERT_TRUE(files.startup(fileRegion.data(), fileRegion.size(), nullptr, (dir.path() + "phys/").c_str()));
    physics.fileSystem = &files;
    systems.fileSystem = &files;
    PhysicsFile character = CharacterFiles::characterFile(GhostShape::Box);
    // The ghost sits 0.25 along x and 0.5 along y from its entity, with no turn.
    const Matrix4x4 offset = placed(0, 0.25f, 0.5f, 0);  // the ghost sits off the entity
    std::copy(offset.m, offset.m + 16, character.ghost.offset);
    put("character.phy", character.bytes());
    put("vehicle.phy", VehicleFiles::vehicleFile().bytes());
    PhysicsFile trigger;
    trigger.ghost.shapes = {physicsPrimitive(0, 1, 1, 1)};
    put("trigger.phy", trigger.bytes());
    hxPhysicsModule.registerWorldSystems(&table);
    hxPhysicsModule.registerComponents(manager.get());
    systems.physicsEngine = &physics;
    systems.worldSystems = &table;
    timer.init();
  }

  // The floor leaves the dynamics world before its motion state, shape and body are deleted. The
  // game world is destroyed before the entity fixture, and the engine and its region go before the
  // file system.
  void TearDown() override {
    if (game) {
      if (ground) {
        game->physicsWorld->dynamicsWorld->removeRigidBody(ground);
        delete ground->getMotionState();
        delete ground->getCollisionShape();
        delete ground;
      }
      hxGameWorld::destroy(game);
    }
    EntityFixture::TearDown();
    physics.shutdown();
    std::free(region);
    files.shutdown();
  }

  void put(const std::string& name, const std::vector<uint8_t>& bytes) { ASSERT_TRUE(dir.write("phys/" + name, bytes)); }

  // A game world with a static floor whose top is at y = 0.
  void makeWorld(bool withPhysics = true) {
    // Clearing the table's physics entry before creation is how a world without physics is asked
    // for; with it, the test returns before any floor is built.
    if (!withPhysics) table.physics = nullptr;
    game = hxGameWorld::create(&systems, worldHeap.get());
    ASSERT_NE(game, nullptr);
    if (!withPhysics) return;
    ASSERT_NE(game->physicsWorld, nullptr);
    // The box has a half height of 0.5 and its centre at y = -0.5, so its top is at y = 0; mass 0
    // makes the body static.
    auto* shape = new btBoxShape(btVector3(20, 0.5f, 20));
    auto* state = new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    ground = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(0, state, shape));
    game->physicsWorld->dynamicsWorld->addRigidBody(ground, hxPhysicsFilterStatic, 0xFFFF);
  }

  // A component of type made from the file, on a new entity in the game world at at.
  template <typename T>
  T* place(uint32_t type, const char* path, const Matrix4x4& at, const char* name = "rover") {
    // The component gets its one property, the path, as a char pointer carried in a u64 with kind
    // PropertyString. It is then added to a new entity, and that entity is placed only when a game
    // world exists.
    auto* component = static_cast<T*>(manager->createComponent(type, kTag));
    EXPECT_NE(component, nullptr);
    if (!component) return nullptr;
    const uint64_t values[] = {uint64_t(reinterpret_cast<uintptr_t>(path))};
    const uint32_t kinds[] = {PropertyString};
    component->init(&systems, heap.get(), values, kinds, 1);
    hxGameEntity* entity = make(name);
    entity->addComponent(component);
    if (game) {
      EXPECT_TRUE(game->addEntityImmediate(entity, at));
    }
    return component;
  }

  // Advances the timer by the given seconds and runs one world update with the fixture's camera.
  void frame(double seconds) {
    timer.update(seconds);
    game->update(&timer, &camera);
  }

  // The engine gets a 4 MiB region, the file system a 1 MiB region, and the game world an 8 MiB
  // heap.
  static constexpr uint64_t kRegionSize = 4 << 20;
  void* region = nullptr;
  hxPhysicsEngine physics{};
  TempDir dir;
  hxFileSystem files;
  std::vector<uint8_t> fileRegion = std::vector<uint8_t>(1u << 20);
  TestHeap worldHeap{8 << 20};
  hxWorldSystemTable table;
  hxGameWorld* game = nullptr;
  btRigidBody* ground = nullptr;
  hxTimer timer;
  hxGfxCamera camera;
};

