// The world update's own cost: a world of dynamic entities, each with one component whose phases
// do nothing, advanced in frames of one fixed step (with the frame's interpolated pass), at 250,
// 1,000 and 4,096 entities (the whole entity pool). The baseline is a plain array of the same components making the 11
// virtual calls a step makes per entity (five fixed-step phases, four interpolated ones and the
// two postUpdates of the transform passes). "per_item" is the time per entity per step.
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/engine_systems.h"
#include "engine/core/heap.h"
#include "engine/core/timer.h"
#include "engine/framework/component.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world.h"
#include "engine/render/camera.h"

namespace {

constexpr uint64_t kRegion = 64 << 20;

struct Heap {
  void* region = std::aligned_alloc(64, kRegion);
  hxHeap heap{};
  Heap() { hxHeap::create(&heap, region, kRegion); }
  ~Heap() {
    hxHeap::destroy(&heap);
    std::free(region);
  }
};

void WorldFixedStep(benchmark::State& state) {
  const uint32_t entities = uint32_t(state.range(0));
  Heap heap;
  auto manager = std::make_unique<hxGameEntityManager>();
  hxGameEngineSystems systems{};
  systems.entityManager = manager.get();
  manager->init(&systems, &heap.heap);
  manager->registerComponentType(TypeLocator, hxConstructComponent<hxGameEntityComponent>);
  hxGameWorld* world = hxGameWorld::create(&systems, &heap.heap);
  for (uint32_t i = 0; i < entities; ++i) {
    hxGameEntity* entity = manager->createEntity("e", 1);
    hxGameEntityComponent* component = entity ? manager->createComponent(TypeLocator, 0) : nullptr;
    if (!component) {
      // The pool holds hxEntityPoolSize entities; a full pool refuses the next one.
      hxGameWorld::destroy(world);
      return state.SkipWithError("the entity pool refused an entity");
    }
    entity->addComponent(component);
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
  hxBenchPerItemTotal(state, double(steps) * entities);

  hxGameWorld::destroy(world);
  manager.reset();
}
BENCHMARK(WorldFixedStep)->Arg(250)->Arg(1000)->Arg(hxEntityPoolSize);

// The baseline: the same component records on the same heap, each phase a plain loop of virtual
// calls over the array.
void PlainVirtualCalls(benchmark::State& state) {
  const uint32_t entities = uint32_t(state.range(0));
  Heap heap;
  std::vector<hxGameEntityComponent*> components(entities);
  for (hxGameEntityComponent*& c : components) c = hxConstructComponent<hxGameEntityComponent>(&heap.heap);
  hxTimer timer;
  timer.init();
  hxGfxCamera camera;
  hxTimer* t = &timer;
  hxGfxCamera* k = &camera;
  const float s = hxGameWorldFixedStep;
  for (auto _ : state) {
    for (hxGameEntityComponent* c : components) c->preUpdate(t, k);
    for (hxGameEntityComponent* c : components) c->preAnimUpdate(t, k);
    for (hxGameEntityComponent* c : components) c->postAnimUpdate(t, k);
    for (hxGameEntityComponent* c : components) c->prePhysicsUpdate(t, k);
    for (hxGameEntityComponent* c : components) c->postPhysicsUpdate(t, k);
    for (hxGameEntityComponent* c : components) c->postUpdate(t, k);
    for (hxGameEntityComponent* c : components) c->preInterpolatedAnimUpdate(t, k, s);
    for (hxGameEntityComponent* c : components) c->postInterpolatedAnimUpdate(t, k, s);
    for (hxGameEntityComponent* c : components) c->preInterpolatedPhysicsUpdate(t, k, s);
    for (hxGameEntityComponent* c : components) c->postInterpolatedPhysicsUpdate(t, k, s);
    for (hxGameEntityComponent* c : components) c->postUpdate(t, k);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, entities);
  for (hxGameEntityComponent* c : components) hxFree(&heap.heap, c);
}
BENCHMARK(PlainVirtualCalls)->Arg(250)->Arg(1000)->Arg(hxEntityPoolSize);

}  // namespace
