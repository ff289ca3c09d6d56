// Per-object lighting: the light manager's sampleLighting for an object lit by four registered
// lights (one casting the shadow), two overlapping reflection probes and the border bands of two
// overlapping probe volumes, so both volumes' grids are sampled and blended. The baseline sums
// the same lights, probes and the two volumes' border samples (taken once beforehand, with their
// weights) into one record by a plain loop over bare arrays: no scene lists, no sort, no grid
// lookup. "per_item" is the time of one object.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bench/bench_support.h"
#include "engine/core/heap.h"
#include "engine/render/scene/render_scene.h"
#include "engine/render/scene/scene_light_manager.h"
#include "tools/content/probe_grids.h"

namespace {

struct Lit {
  static constexpr uint64_t kHeapBytes = 4u << 20;
  void* region = std::aligned_alloc(64, kHeapBytes);
  hxHeap heap = {};
  hxRenderScene* scene = nullptr;
  hxLight lights[4] = {};
  // Border bands along x: the object at x = 1.25 lies 0.25 into a's band and 0.75 into b's.
  ProbeGridBlock a = uniformProbeGrid(0, 0, 0, 2, 0.5f, 10, 0.25f);
  ProbeGridBlock b = uniformProbeGrid(-0.5f, 0, 0, 2, 0.5f, 20, 0.75f);
  hxSphere object = {{1.25f, 0.1f, -0.2f}, 0.5f};

  Lit() {
    hxHeap::create(&heap, region, kHeapBytes);
    scene = hxRenderScene::create(&heap);
    hxSceneLightManager& lm = scene->lightManager;
    for (int i = 0; i < 4; ++i) {
      hxLight& light = lights[i];
      light.world = hxMatrix4x4Identity();
      light.world.m[8] = 0.3f * float(i);
      light.world.m[9] = -1.0f;
      light.world.m[10] = 0.2f;
      light.color[0] = light.color[1] = light.color[2] = 0.5f + 0.1f * float(i);
      light.flags = i == 2 ? hxLightCastsShadow : 0;
      lm.addLight(&light);
    }
    lm.addReflectionProbe(reinterpret_cast<hxGpuShaderResourceView*>(0x100), {{1, 0, 0}, 2});
    lm.addReflectionProbe(reinterpret_cast<hxGpuShaderResourceView*>(0x200), {{2, 0, 0}, 2});
    lm.addProbeVolume(a.volume(), a.key());
    lm.addProbeVolume(b.volume(), b.key());
    lm.computeAmbientSh();
  }
  ~Lit() {
    scene->lightManager.lights.clear();  // the lights are this record's, not the heap's
    hxRenderScene::destroy(scene);
    hxHeap::destroy(&heap);
    std::free(region);
  }
};

void BM_SampleLighting(benchmark::State& state) {
  Lit lit;
  hxObjectLighting out;
  for (auto _ : state) {
    lit.scene->lightManager.sampleLighting(&out, lit.object);
    benchmark::DoNotOptimize(out);
  }
  if (out.lights[0] != &lit.lights[2] || out.probe == nullptr || !(out.shadowTerm > 0.25f && out.shadowTerm < 0.75f))
    state.SkipWithError("the object was not lit by the main light, a probe and both volumes");
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_SampleLighting);

void BM_SampleLightingBaseline(benchmark::State& state) {
  Lit lit;
  const hxSceneLightManager& lm = lit.scene->lightManager;
  const hxLight* lights[4] = {lm.lights[0], lm.lights[1], lm.lights[2], lm.lights[3]};
  const hxSphere spheres[2] = {lm.probeSpheres[0], lm.probeSpheres[1]};
  hxGpuShaderResourceView* const keys[2] = {lm.probeKeys[0], lm.probeKeys[1]};
  float samples[2][13];
  for (int k = 0; k < 13; ++k) {
    samples[0][k] = k == 12 ? 0.25f : 10.0f + float(k);
    samples[1][k] = k == 12 ? 0.75f : 20.0f + float(k);
  }
  const float weights[2] = {0.9f, 0.1f};
  const hxSphere object = lit.object;
  hxObjectLighting out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lights);
    std::memset(&out, 0, sizeof(out));
    out.lights[0] = lights[0];
    float nearest = 0.0f;
    for (int i = 0; i < 2; ++i) {
      const Vector3 d = spheres[i].center - object.center;
      const float distance = hxDot(d, d), reach = spheres[i].radius + object.radius;
      if (reach * reach >= distance && (!out.probe || distance < nearest)) {
        out.probe = keys[i];
        nearest = distance;
      }
    }
    for (int k = 0; k < 12; ++k) out.sh[k] = lm.ambientSh[k] + weights[0] * samples[0][k] + weights[1] * samples[1][k];
    out.shadowTerm = weights[0] * samples[0][12] + weights[1] * samples[1][12];
    benchmark::DoNotOptimize(out);
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_SampleLightingBaseline);

}  // namespace
