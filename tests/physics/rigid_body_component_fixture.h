// Entities with rigid-body components in a game world whose table offers only physics, their
// definition files in a "phys" drive of a temporary folder, and the entity fixture's check that
// destroying every entity gave the heap back all it took.
#pragma once
#include "engine/core/file_system.h"
#include "engine/core/timer.h"
#include "engine/framework/world.h"
#include "engine/framework/world_manager.h"
#include "engine/framework/world_systems.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_module.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/rigid_body_component.h"
#include "engine/render/camera.h"
#include "tests/framework/entity_fixture.h"
#include "tools/content/physics_file.h"
#include "tests/physics/physics_object_fixture.h"
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <string>
#include <vector>

using RigidBody = hxGameEntityComponentPhysicsRigidBody;
using ScalableBody = hxGameEntityComponentPhysicsRigidBodyScalable;

// Every body gets one primitive made from the radius, at (x, y, z) in translation slots 12 to 14;
// the first three values take a tenth of the mass each and value 3 the mass, so mass 0 leaves all
// four at zero.
inline PhysicsBody sphereBody(const char* name, float mass, float x, float y, float z, float radius = 0.5f) {
  PhysicsBody b;
  b.name = name;
  b.values[0] = b.values[1] = b.values[2] = mass * 0.1f;
  b.values[3] = mass;
  b.values[5] = 0.5f;  // friction
  b.transform[12] = x;
  b.transform[13] = y;
  b.transform[14] = z;
  b.shapes = {physicsPrimitive(8, radius)};
  return b;
}

// Kind 0 is the one the components accept; a kind 1 file is refused with "holds no rigid body".
inline PhysicsFile setOf(std::vector<PhysicsBody> bodies) {
  PhysicsFile file;
  file.kind = 0;
  file.bodies = std::move(bodies);
  return file;
}

class RigidBodyComponentTest : public EntityFixture {
 protected:
  // 4 MiB is a multiple of 64, which std::aligned_alloc requires of the size for this alignment.
  static constexpr uint64_t kRegionSize = 4 << 20;

  // The order matters: the engine needs the file system, and the world reads systems.worldSystems
  // when it is created, so the physics systems and components must be registered before
  // hxGameWorld::create.
  void SetUp() override {
    EntityFixture::SetUp();
    // The folder must exist before the file system is rooted at it, so an empty placeholder file
    // is written first.
    ASSERT_TRUE(dir.write("phys/.keep", std::string()));
    ASSERT_TRUE(files.startup(fileRegion.data(), fileRegion.size(), nullptr, (dir.path() + "phys/").c_str()));
    region = std::aligned_alloc(64, kRegionSize);
    ASSERT_TRUE(engine.startup(region, kRegionSize, nullptr, &files));
    systems.physicsEngine = &engine;
    systems.fileSystem = &files;
    worldManager.init(&systems, heap.get());
    systems.worldManager = &worldManager;
    // Only this registration gives a created world a physics world;
    // AWorldWithoutPhysicsTakesNothing swaps in an empty table and gets none.
    hxPhysicsModule.registerWorldSystems(&table);
    systems.worldSystems = &table;
    ASSERT_NE(hxPhysicsModule.registerComponents, nullptr);
    hxPhysicsModule.registerComponents(manager.get());
    game = hxGameWorld::create(&systems, worldHeap.get());
    ASSERT_NE(game, nullptr);
    timer.init();
  }

  // Entities still in the fixture's world leave it before the entity fixture destroys them; the
  // world goes before the engine, and the region is freed only after the engine has shut down.
  void TearDown() override {
    for (hxGameEntity& entity : manager->pool)
      if (entity.handle != hxEntityHandleNone && entity.getWorld() == game) game->removeEntityImmediate(&entity);
    EntityFixture::TearDown();
    hxGameWorld::destroy(game);
    engine.shutdown();
    std::free(region);
    files.shutdown();
  }

  // The returned "phys/" path is the one a component passes to the file system.
  std::string put(const std::string& name, const PhysicsFile& file) {
    EXPECT_TRUE(dir.write("phys/" + name, file.bytes()));
    return "phys/" + name;
  }

  // A component of type initialised with the given properties, not yet on an entity.
  template <typename T = RigidBody>
  T* component(std::vector<uint64_t> values, std::vector<uint32_t> kinds, uint32_t type = TypePhysicsRigidBody,
               uint32_t tag = 0x50687973 /* Phys */) {
    // Values and kinds are parallel arrays; the count comes from values, so kinds must be at least
    // as long.
    auto* c = static_cast<T*>(manager->createComponent(type, tag));
    EXPECT_NE(c, nullptr);
    c->init(&systems, heap.get(), values.data(), kinds.data(), uint32_t(values.size()));
    return c;
  }

  template <typename T = RigidBody>
  T* component(const std::string& path, uint64_t lod = LODHigh, uint32_t type = TypePhysicsRigidBody) {
    // The property value is the address of the path's text, and a deque never moves its existing
    // elements on push_back, so every earlier address stays valid for the fixture's life.
    paths.push_back(path);
    // The second value, the joint column, has kind 0, a plain number.
    return component<T>({uint64_t(reinterpret_cast<uintptr_t>(paths.back().c_str())), lod}, {PropertyString, 0},
                        type);
  }

  // Adds the component to entity, ends adding and, unless told otherwise, puts the entity into
  // the world at place.
  template <typename T>
  T* attach(hxGameEntity* entity, T* c, const Matrix4x4& place, bool enterWorld = true) {
    entity->addComponent(c);
    entity->endAddingComponents();
    if (enterWorld) {
      EXPECT_TRUE(game->addEntityImmediate(entity, place));
    }
    return c;
  }

  template <typename T = RigidBody>
  T* body(const char* name, const PhysicsFile& file, const Matrix4x4& place, uint32_t type = TypePhysicsRigidBody,
          bool enterWorld = true) {
    // The name is used for both the entity and its file, "<name>.phy".
    return attach(make(name), component<T>(put(std::string(name) + ".phy", file), LODHigh, type), place, enterWorld);
  }

  void frame(double seconds = hxGameWorldFixedStep) {
    timer.update(seconds);
    game->update(&timer, &camera);
  }

  // This reads body j's graphics transform from its motion state, which is the frame the component
  // copies into the entity and joints.
  static Matrix4x4 graphics(const hxPhysicsRigidBody* set, uint64_t j) {
    return hxFromBtTransform(hxPhysicsImplRigidBody::motionState(set->bodies[j])->graphics);
  }

  TempDir dir;
  hxFileSystem files;
  std::vector<uint8_t> fileRegion = std::vector<uint8_t>(1u << 20);
  void* region = nullptr;
  hxPhysicsEngine engine;
  hxGameWorldManager worldManager;
  hxWorldSystemTable table;
  TestHeap worldHeap;
  hxGameWorld* game = nullptr;
  hxTimer timer;
  hxGfxCamera camera;
  std::deque<std::string> paths;
};
