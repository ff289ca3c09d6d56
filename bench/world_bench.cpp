// The world update's own cost: one world of 4,000 dynamic entities, each with one component whose
// phases do nothing, advanced in frames of one fixed step (with the frame's interpolated pass).
// The "entity_step" counter is the time per entity per fixed step.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "engine/core/engine_systems.h"
#include "engine/core/heap.h"
#include "engine/core/timer.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world.h"
#include "engine/render/camera.h"

namespace {

constexpr uint32_t kEntities = 4000;
constexpr uint64_t kRegion = 64 << 20;

void WorldFixedStep(benchmark::State& state) {
  void* region = std::aligned_alloc(64, kRegion);
  hxHeap heap{};
  hxHeap::create(&heap, region, kRegion);
  auto manager = std::make_unique<hxGameEntityManager>();
  hxGameEngineSystems systems{};
  systems.entityManager = manager.get();
  manager->init(&systems, &heap);
  manager->registerComponentType(TypeLocator, hxConstructComponent<hxGameEntityComponent>);
  hxGameWorld* world = hxGameWorld::create(&systems, &heap);
  for (uint32_t i = 0; i < kEntities; ++i) {
    hxGameEntity* entity = manager->createEntity("e", 1);
    entity->addComponent(manager->createComponent(TypeLocator, 0));
    entity->endAddingComponents();
    world->addEntityImmediate(entity, hxMatrix4x4Identity());
  }

  hxTimer timer;
  timer.init();
  hxGfxCamera camera;
  const double step = hxGameWorldFixedStep;
  timer.update(step);
  world->update(&timer, &camera);  // the preparing first step
  uint64_t steps = 0;
  for (auto _ : state) {
    timer.update(step);
    steps += world->update(&timer, &camera);
  }
  state.counters["entity_step"] =
      benchmark::Counter(static_cast<double>(steps) * kEntities, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

  hxGameWorld::destroy(world);
  manager.reset();
  hxHeap::destroy(&heap);
  std::free(region);
}
BENCHMARK(WorldFixedStep);

}  // namespace
