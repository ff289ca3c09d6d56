// A manager over a test heap, with the recording component registered as an engine type, and a
// check at the end of each test that destroying every entity gave the heap back all it took.
#pragma once
#include "engine/core/engine_systems.h"
#include "engine/framework/entity_manager.h"
#include "tests/framework/recording_component.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_heap.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class EntityFixture : public LogCaptureTest {
 protected:
  static constexpr uint32_t kRecordingType = TypeLocator;

  void SetUp() override {
    systems.entityManager = manager.get();
    manager->init(&systems, heap.get());
    manager->registerComponentType(kRecordingType, hxConstructComponent<RecordingComponent>);
    RecordingComponent::templateJournal = &journal;
    freeAtStart = heap.freeBytes();
  }

  void TearDown() override {
    for (hxGameEntity& entity : manager->pool)
      if (entity.handle != hxEntityHandleNone) manager->destroyEntity(entity.handle);
    RecordingComponent::templateJournal = nullptr;
    manager->saidTemplates.keys.clear();  // the templates whose fault was said: the manager's, no entity's
    EXPECT_EQ(heap.freeBytes(), freeAtStart) << "destroyed entities keep heap memory";
  }

  hxGameEntity* make(const char* name, uint32_t dynamic = 1) {
    hxGameEntity* entity = manager->createEntity(name, dynamic);
    EXPECT_NE(entity, nullptr);
    return entity;
  }

  RecordingComponent* addRecording(hxGameEntity* entity, const char* name, uint32_t priority = PriorityDefault,
                                   uint32_t tag = 0) {
    auto* component = static_cast<RecordingComponent*>(manager->createComponent(kRecordingType, tag));
    component->journal = &journal;
    component->name = names.emplace_back(name).c_str();
    component->priority = priority;
    entity->addComponent(component);
    return component;
  }

  // An entity with a transform at the identity and level-1 joints.
  hxGameEntity* makeSkeleton(const char* name, std::vector<const char*> joints,
                             std::vector<hxDualQuat> transforms = {}, uint32_t dynamic = 1) {
    hxGameEntity* entity = make(name, dynamic);
    entity->addTransform();
    std::vector<uint16_t> out(joints.size());
    EXPECT_TRUE(entity->addJoints(LODHigh, static_cast<uint32_t>(joints.size()), joints.data(),
                                  transforms.empty() ? nullptr : transforms.data(), out.data()));
    return entity;
  }

  TestHeap heap{8 << 20};
  hxGameEngineSystems systems{};
  std::unique_ptr<hxGameEntityManager> manager = std::make_unique<hxGameEntityManager>();
  std::vector<std::string> journal;
  std::deque<std::string> names;  // keeps the components' names alive
  uint64_t freeAtStart = 0;
};
