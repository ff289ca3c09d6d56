// A world with content: a file system whose "pkg" drive is a fresh temporary folder, the world
// manager, the sequence cache and the point-list cache over the fixture's heap, and a component
// type that registers a joint named by its string property while it is added (as skeletal
// components do). Tests write files with put() and read them back as "pkg/<name>".
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/file_system.h"
#include "engine/framework/level.h"
#include "engine/framework/level_resource_cache.h"
#include "engine/framework/line_points_cache.h"
#include "engine/framework/world_manager.h"
#include "tools/content/framework_files.h"
#include "tests/framework/world_fixture.h"
#include "tests/support/temp_dir.h"

struct JointComponent : hxGameEntityComponent {
  char joint[32] = {};

  void init(hxGameEngineSystems*, hxHeap*, const uint64_t* values, const uint32_t* kinds, uint32_t count) override {
    if (const char* name = stringProperty(values, kinds, count, 0)) std::strncpy(joint, name, sizeof(joint) - 1);
  }
  void addToGameEntity(hxGameEntity* entity, hxHeap*) override {
    entity->addTransform();
    const char* names[] = {joint};
    uint16_t index = 0;
    entity->addJoints(LODHigh, 1, names, nullptr, &index);
  }
};

class LevelFixture : public WorldFixture {
 protected:
  static constexpr uint32_t kJointType = TypeSkeletalMesh;

  void SetUp() override {
    WorldFixture::SetUp();
    ASSERT_TRUE(dir.write("pkg/.keep", std::string()));
    ASSERT_TRUE(files.startup(fileRegion.data(), fileRegion.size(), nullptr, (dir.path() + "pkg/").c_str()));
    systems.fileSystem = &files;
    worldManager.init(&systems, heap.get());
    systems.worldManager = &worldManager;
    sequences.init(&files, heap.get());
    systems.levelResourceCache = &sequences;
    points.init(&files, heap.get());
    systems.linePointsCache = &points;
    manager->registerComponentType(kJointType, hxConstructComponent<JointComponent>);
  }

  void TearDown() override {
    WorldFixture::TearDown();
    EXPECT_EQ(manager->templates.map.count, 0u) << "a template is still cached";
    EXPECT_EQ(worldManager.levelFiles.map.count, 0u) << "a level file is still cached";
    EXPECT_EQ(sequences.definitions.map.count, 0u) << "a sequence file is still cached";
    files.shutdown();
  }

  void put(const std::string& name, const std::vector<uint8_t>& bytes) { ASSERT_TRUE(dir.write("pkg/" + name, bytes)); }
  void remove(const std::string& name) { std::remove((dir.path() + "pkg/" + name).c_str()); }

  // Uses of the cached template of path; 0 when it is not cached.
  uint64_t templateUses(const char* path) {
    const auto* entry = manager->templates.find(hxHashFnv1a(path));
    return entry ? entry->referenceCount : 0;
  }

  // Live entities in the pool.
  uint32_t liveEntities() const {
    uint32_t live = 0;
    for (const hxGameEntity& entity : manager->pool) live += entity.handle != hxEntityHandleNone;
    return live;
  }

  TempDir dir;
  std::vector<uint8_t> fileRegion = std::vector<uint8_t>(1u << 20);
  hxFileSystem files;
  hxGameWorldManager worldManager;
  hxLevelResourceCache sequences;
  hxLinePointsCache points;
};
