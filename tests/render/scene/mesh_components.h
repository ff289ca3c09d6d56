// The Mesh components' test frame: real entities in a world with a real render scene, over LOD
// tables written by the content writers. Every test ends with heap A (which also holds the LOD
// tables) back at its start and no device object alive.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_systems.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world.h"
#include "engine/framework/world_manager.h"
#include "engine/framework/world_systems.h"
#include "engine/render/scene/components/mesh_component.h"
#include "engine/render/scene/scene_module.h"
#include "platform/os/fault.h"
#include "tools/content/framework_files.h"
#include "tests/render/scene/scene_frame.h"
#include "tests/support/test_heap.h"

using Mesh = hxGameEntityComponentMesh;
using Offseted = hxGameEntityComponentOffsetedMesh;

// Test frame for the Mesh components: SetUp writes two extra LOD tables, registers the
// render-scene module's world systems and components, wires systems to the frame's engine,
// managers and files, warms the renderable caches, records heap A's free bytes and creates one
// world with a render scene. Tests build components with mesh(), move their owners in and out with
// add() and remove(), and read snapshots of the scene lists with list(). TearDown removes and
// destroys every live entity, expects both lists empty, destroys the world, clears faults and
// frees any filler, then demands that heap A's free count equal the recorded one.
inline Matrix4x4 scale(float x, float y, float z) {
  Matrix4x4 m = hxMatrix4x4Identity();
  m.m[0] = x, m.m[5] = y, m.m[10] = z;
  return m;
}
// A byte-for-byte comparison, so 0 and -0 differ, and tests that use it expect bit-exact results
// rather than near ones.
inline bool same(const Matrix4x4& a, const Matrix4x4& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

class MeshComponents : public SceneFrame {
 protected:
  void SetUp() override {
    SceneFrame::SetUp();
    // dynamic.lod gets flags 2 and one slot-0 entry at threshold 1e6; nolod0.lod gets flags 0 and
    // only a slot-2 entry at 50, leaving slot 0 empty.
    MeshLodFile dynamic;
    dynamic.flags = 2;
    dynamic.entries = {{0, 1e6f, "engine/r/opaque.rnd"}};
    write("engine/l/dynamic.lod", dynamic.bytes());
    MeshLodFile noLod0;
    noLod0.flags = 0;
    noLod0.entries = {{2, 50.0f, "engine/r/opaque.rnd"}};
    write("engine/l/nolod0.lod", noLod0.bytes());
    // The world systems are registered into table_ before the world is created, so that
    // hxGameWorld::create can give the world a render scene.
    hxRenderSceneModule.registerWorldSystems(&table_);
    systems.gfxEngine = engine.get();
    systems.worldSystems = &table_;
    systems.entityManager = manager.get();
    systems.worldManager = worlds.get();
    systems.fileSystem = &files;
    manager->init(&systems, heap.get());
    worlds->init(&systems, heap.get());
    hxRenderSceneModule.registerComponents(manager.get());
    // Warm the model and set caches so that the heap count below is what meshes take.
    hxMeshLods warm{};
    ASSERT_TRUE(hxRenderable::load(&engine->lodTables, "engine/l/opaque.lod", &warm));
    hxReleaseMeshLods(&engine->renderables, &warm);
    freeA = freeBytesA();
    world = hxGameWorld::create(&systems, heap.get());
    ASSERT_NE(world, nullptr);
    ASSERT_NE(world->renderScene, nullptr);
  }

  void TearDown() override {
    // Every pool slot is visited; a handle of hxEntityHandleNone marks a free slot.
    for (hxGameEntity& entity : manager->pool)
      if (entity.handle != hxEntityHandleNone) {
        if (hxGameWorld* w = entity.getWorld()) w->removeEntityImmediate(&entity);
        manager->destroyEntity(entity.handle);
      }
    // Every node must have left both lists once its entity has left the world.
    EXPECT_EQ(world->renderScene->staticObjects.size + world->renderScene->dynamicObjects.size, 0u);
    hxGameWorld::destroy(world);
    hxOsClearFaults();
    // A filler left by a test that stopped before freeing it is freed before the count, so that it
    // is not mistaken for mesh memory.
    if (filler) hxFree(&engine->heapA, filler);
    EXPECT_EQ(freeBytesA(), freeA) << "meshes keep heap A or loader-heap memory";
    SceneFrame::TearDown();
  }

  uint64_t freeBytesA() {
    hxHeapStats stats{};
    // Each count also verifies the heap's consistency.
    EXPECT_TRUE(hxHeapVerify(&engine->heapA, &stats));
    return stats.freeBytes;
  }

  // A component of type on a new entity with a transform; property 0 is description when given.
  template <typename T = Mesh>
  T* mesh(const char* description, uint32_t type = TypeMesh, std::vector<uint64_t> numbers = {},
          uint32_t count = 0, const char* entityName = "mesh", uint32_t tag = 0x4D455348) {
    hxGameEntity* entity = manager->createEntity(entityName, 1);
    EXPECT_NE(entity, nullptr);
    auto* component = static_cast<T*>(manager->createComponent(type, tag));
    EXPECT_NE(component, nullptr);
    std::vector<uint64_t> values{reinterpret_cast<uintptr_t>(description)};
    std::vector<uint32_t> kinds{PropertyString};
    // Each number gets kind 0, which is not PropertyString.
    for (uint64_t n : numbers) values.push_back(n), kinds.push_back(0);
    // A count of 0 passes every property; a nonzero count is passed as is, even when it differs
    // from the number of values.
    component->init(&systems, heap.get(), values.data(), kinds.data(), count ? count : uint32_t(values.size()));
    entity->addComponent(component);
    return component;
  }
  static std::vector<uint64_t> offsetProperties(const Matrix4x4& m) {
    std::vector<uint64_t> out;
    for (float f : m.m) {
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      out.push_back(0xABCD000000000000ull | bits);  // the high bits are not the value's
    }
    return out;
  }
  void add(Mesh* m, const Matrix4x4& at = hxMatrix4x4Identity()) {
    ASSERT_TRUE(world->addEntityImmediate(m->owner, at));
  }
  void remove(Mesh* m) { ASSERT_TRUE(world->removeEntityImmediate(m->owner)); }
  // The list is copied, so later removals do not change a snapshot already taken.
  std::vector<hxSceneNode*> list(bool dynamic) {
    auto& l = dynamic ? world->renderScene->dynamicObjects : world->renderScene->staticObjects;
    return std::vector<hxSceneNode*>(l.begin(), l.end());
  }

  hxWorldSystemTable table_{};
  // 8 << 20 gives an 8 MiB test heap.
  TestHeap heap{8 << 20};
  hxGameEngineSystems systems{};
  std::unique_ptr<hxGameEntityManager> manager = std::make_unique<hxGameEntityManager>();
  std::unique_ptr<hxGameWorldManager> worlds = std::make_unique<hxGameWorldManager>();
  hxGameWorld* world = nullptr;
  uint64_t freeA = 0;
  void* filler = nullptr;
};

