// The query tests of the light and marker components, one call per item over 16 rays (or
// frustums) that hit and miss: a Light's rayTest and frustumTest (the arrow rebuilt from its
// record each call), a Locator's rayTest (three rods from its transform x the entity's matrix)
// and a LightProbeVolume's box rayTest (the box from the entity's matrix). Each baseline calls
// the core ray and frustum shape tests directly on the same shapes, built once, so the ratio is
// what building the shapes from the component's state costs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "bench/bench_support.h"
#include "engine/core/engine_systems.h"
#include "engine/core/geometry.h"
#include "engine/core/heap.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/render/frustum.h"
#include "engine/render/light.h"
#include "engine/render/scene/components/light_components.h"
#include "engine/render/scene/components/marker_components.h"
#include "engine/render/scene/probe_sampling.h"

namespace {

constexpr int kQueries = 16;

struct QueryWorld {
  static constexpr uint64_t kGame = 4u << 20;
  void* region = std::aligned_alloc(64, kGame);
  hxHeap heap = {};
  hxGameEngineSystems systems = {};
  std::unique_ptr<hxGameEntityManager> manager{new hxGameEntityManager};
  hxLight record = {};
  hxGameEntityComponentLight light;
  hxGameEntityComponentLocator* locator = nullptr;
  hxGameEntityComponentLightProbeVolume* volume = nullptr;
  hxRay rays[kQueries];
  hxFrustum frustums[kQueries];
  // The same shapes, built once.
  hxCylinder shaft;
  hxCone tip;
  hxCylinder rods[3];
  hxOrientedBox box;

  QueryWorld() {
    hxHeap::create(&heap, region, kGame);
    systems.entityManager = manager.get();
    manager->init(&systems, &heap);
    // A light at (1, 2, 3) pointing along (1, 1, 0) normalised.
    record.world = hxMatrix4x4Identity();
    record.world.m[8] = 0.70710678f, record.world.m[9] = 0.70710678f, record.world.m[10] = 0.0f;
    record.world.m[12] = 1, record.world.m[13] = 2, record.world.m[14] = 3;
    light.light = &record;
    const Matrix4x4 placed = {{0.8f, 0.6f, 0, 0, -0.6f, 0.8f, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}};
    locator = static_cast<hxGameEntityComponentLocator*>(entityWith(new hxGameEntityComponentLocator, placed));
    volume = static_cast<hxGameEntityComponentLightProbeVolume*>(
        entityWith(new hxGameEntityComponentLightProbeVolume, {{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}}));
    for (int i = 0; i < kQueries; ++i) {
      const float s = float(i) / kQueries;
      rays[i] = {{1.0f + 3.0f * s, -2.0f, 3.0f + (i % 3 - 1) * 0.05f}, {0.1f * s, 1.0f, 0.0f}, 100.0f};
      const float lo = -1.0f + 6.0f * s;
      frustums[i].planes[hxFrustum::Left] = {{-1, 0, 0}, lo};
      frustums[i].planes[hxFrustum::Right] = {{1, 0, 0}, -(lo + 0.5f)};
      frustums[i].planes[hxFrustum::Bottom] = {{0, -1, 0}, -1.0f};
      frustums[i].planes[hxFrustum::Top] = {{0, 1, 0}, -6.0f};
      frustums[i].planes[hxFrustum::Near] = {{0, 0, -1}, 2.0f};
      frustums[i].planes[hxFrustum::Far] = {{0, 0, 1}, -4.0f};
    }
    // The shapes the components build, taken from a component call's own inputs.
    const float d = 0.70710678f;
    const Vector3 x = hxLightConeAcross({d, d, 0});
    const Vector3 z = hxCross(x, {d, d, 0});
    const Matrix4x4 frame = {{x.x, x.y, x.z, 0, d, d, 0, 0, z.x, z.y, z.z, 0, 0, 0, 0, 1}};
    shaft = {frame, 0.1f, 1.5f};
    shaft.matrix.m[12] = 1 + 1.5f * d, shaft.matrix.m[13] = 2 + 1.5f * d, shaft.matrix.m[14] = 3;
    tip = {frame, 0.2f, 0.75f};
    tip.matrix.m[12] = 1 + 3 * d, tip.matrix.m[13] = 2 + 3 * d, tip.matrix.m[14] = 3;
    locator->rods(rods);
    box.matrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}};
    box.min = {-2, -3, -1};
    box.max = {2, 3, 1};
  }

  hxGameEntityComponent* entityWith(hxGameEntityComponent* component, const Matrix4x4& at) {
    hxGameEntity* entity = manager->createEntity("query", 1);
    entity->addComponent(component);
    *entity->getWorldTransform() = at;
    return component;
  }
};

QueryWorld& queryWorld() {
  static QueryWorld* w = new QueryWorld;  // lives for the program
  return *w;
}

template <typename F>
void run(benchmark::State& state, F&& call) {
  for (auto _ : state) {
    for (int i = 0; i < kQueries; ++i) benchmark::DoNotOptimize(call(i));
  }
  hxBenchPerItem(state, kQueries);
}

void BM_LightRayTest(benchmark::State& state) {
  QueryWorld& w = queryWorld();
  float t = 0;
  run(state, [&](int i) { return w.light.rayTest(nullptr, &w.rays[i], &t); });
}
BENCHMARK(BM_LightRayTest);

void BM_LightRayBaseline(benchmark::State& state) {
  QueryWorld& w = queryWorld();
  run(state, [&](int i) {
    float t1 = 3.4028235e38f, t2 = 3.4028235e38f;
    const bool a = w.rays[i].intersectCylinder(w.shaft, &t1);
    const bool b = w.rays[i].intersectCone(w.tip, &t2);
    return (a || b) ? (t1 < t2 ? t1 : t2) : -1.0f;
  });
}
BENCHMARK(BM_LightRayBaseline);

void BM_LightFrustumTest(benchmark::State& state) {
  QueryWorld& w = queryWorld();
  run(state, [&](int i) { return w.light.frustumTest(&w.frustums[i]); });
}
BENCHMARK(BM_LightFrustumTest);

void BM_LightFrustumBaseline(benchmark::State& state) {
  QueryWorld& w = queryWorld();
  run(state, [&](int i) {
    const uint32_t a = w.frustums[i].intersectsCapsule({w.shaft.matrix, 0.1f, 1.5f});
    const uint32_t b = w.frustums[i].intersectsCone(w.tip);
    return a | b;
  });
}
BENCHMARK(BM_LightFrustumBaseline);

void BM_LocatorRayTest(benchmark::State& state) {
  QueryWorld& w = queryWorld();
  float t = 0;
  run(state, [&](int i) { return w.locator->rayTest(nullptr, &w.rays[i], &t); });
}
BENCHMARK(BM_LocatorRayTest);

void BM_LocatorRayBaseline(benchmark::State& state) {
  QueryWorld& w = queryWorld();
  float t = 0;
  run(state, [&](int i) {
    for (const hxCylinder& rod : w.rods)
      if (w.rays[i].intersectCylinder(rod, &t)) return 1u;
    return 0u;
  });
}
BENCHMARK(BM_LocatorRayBaseline);

void BM_VolumeBoxRayTest(benchmark::State& state) {
  QueryWorld& w = queryWorld();
  float t = 0;
  run(state, [&](int i) { return w.volume->rayTest(nullptr, &w.rays[i], &t); });
}
BENCHMARK(BM_VolumeBoxRayTest);

void BM_VolumeBoxRayBaseline(benchmark::State& state) {
  QueryWorld& w = queryWorld();
  float t = 0;
  run(state, [&](int i) { return w.rays[i].intersectBox(w.box, &t); });
}
BENCHMARK(BM_VolumeBoxRayBaseline);

}  // namespace
