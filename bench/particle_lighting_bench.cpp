// The particle opacity map beside plain grid work on the same data, under one directional light
// turned away from the axes. Build: a billboard emitter of 1,024 particles on a 32 x 32 map, each
// covering about 4 x 4 cells, against a splat of one precomputed value into a single float grid
// over the same clipped footprints. Sample: 1,024 points spread through the map's cube against a
// bilinear read of one float grid of the same size at the same projected coordinates. "per_item"
// is one particle (build) or one sample.
// The vertex writers of levels 2 and 3 (plain, bent, bent under the map) on 1,024 billboard
// particles of 5 vertices inside one light-probe volume, each beside the level-0 writer on the same
// particles. "per_item" is one particle.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/bench_support.h"

#include "engine/core/heap.h"
#include "engine/core/random.h"
#include "engine/particles/particle_system.h"
#include "engine/render/dynamic_buffer.h"
#include "engine/render/scene/render_scene.h"
#include "tools/content/probe_grids.h"

namespace {

constexpr uint32_t kGrid = 32;
constexpr uint32_t kParticles = 1024;
constexpr float kSize = 0.15f;  // r x invDiameter x N = 0.15 x 0.5 x 32 = 2.4: k = 2, 4 x 4 cells

struct MapRig {
  void* region = nullptr;
  hxHeap heap = {nullptr};
  hxRenderScene* scene = nullptr;
  hxLight light = {};
  hxParticleSystem system;
  hxParticleEmitterDef def = {};
  hxParticleEmitter emitter = {};
  std::vector<hxParticleLife> life;
  std::vector<hxParticleBillboard> particles;
  std::vector<hxParticleOpacityCell> grid;
  std::vector<float> samplePoints;  // 3 per point
  std::vector<float> plainGrid;
  ProbeGridBlock probes = uniformProbeGrid(0, 0, 0, 4, 0.5f, 0.1f, 0.8f);
  std::vector<uint8_t> vertexBytes = std::vector<uint8_t>(kParticles * 5 * 44);
  hxDynamicBuffer buffer = {};
  std::vector<float> corners;  // 15 per particle, the centre third
  bool ok = false;

  MapRig() {
    constexpr uint64_t bytes = 4u << 20;
    region = std::aligned_alloc(64, bytes);
    hxHeap::create(&heap, region, bytes);
    scene = hxRenderScene::create(&heap);
    if (!scene) return;
    // A light rotated off the axes: rows X, Y, Z orthonormal.
    const hxQuaternion q = {0.2f, 0.3f, 0.1f, 0.927362f};
    light.world = hxDualQuat::toMatrix({q, {0, 0, 0, 0}});
    if (!scene->lightManager.addLight(&light)) return;
    system.scene = scene;
    if (!scene->lightManager.addProbeVolume(probes.volume(), probes.key())) return;
    buffer.cpuCopy = vertexBytes.data();
    buffer.size = uint32_t(vertexBytes.size());

    def.localTransform = {{0, 0, 0, 1}, {0, 0, 0, 0}};
    def.billboard.opacityGridSize = kGrid;
    def.billboard.opacityDensity = 1.0f;
    emitter.def = &def;
    emitter.bounds[3] = 1.0f;
    for (auto* curve : {&emitter.curves.billboard.size}) {
      for (int c = 0; c < 2; ++c) curve->k0[c] = curve->k1[c] = curve->k2[c] = kSize;
      curve->mid = 0.5f;
      curve->invMid = curve->invRest = 2.0f;
    }
    hxParticleCurve1& alpha = emitter.curves.billboard.head.alpha;
    alpha.k0[0] = 0.2f;
    alpha.k1[0] = 0.8f;
    alpha.k2[0] = 0.1f;
    alpha.mid = 0.5f;
    alpha.invMid = alpha.invRest = 2.0f;
    uint32_t seed = 7;
    auto unit = [&] { return hxRandomUnit(&seed) * 1.6f - 0.8f; };
    life.resize(kParticles);
    particles.resize(kParticles);
    for (uint32_t i = 0; i < kParticles; ++i) {
      life[i] = {hxRandomUnit(&seed), 1.0f};
      for (float& p : particles[i].position) p = unit();
    }
    grid.resize(kGrid * kGrid);
    emitter.billboard.opacityGrid = grid.data();
    emitter.billboard.life = life.data();
    emitter.billboard.particles = particles.data();
    emitter.count = kParticles;
    for (uint32_t i = 0; i < 3 * kParticles; ++i) samplePoints.push_back(unit());
    const float offsets[5][2] = {{-1, -1}, {1, -1}, {0, 0}, {1, 1}, {-1, 1}};
    for (uint32_t i = 0; i < kParticles; ++i)
      for (const auto& o : offsets) {
        const float* p = particles[i].position;
        corners.insert(corners.end(), {p[0] + o[0] * kSize, p[1] + o[1] * kSize, p[2]});
      }
    plainGrid.assign(kGrid * kGrid, 0.5f);
    const hxDualQuat identity = {{0, 0, 0, 1}, {0, 0, 0, 0}};
    system.buildOpacityMap(&emitter, &identity);
    ok = emitter.billboard.opacityFrame.invDiameter > 0.0f;
  }
  ~MapRig() {
    if (scene) scene->lightManager.removeProbeVolume(probes.key());
    if (scene) scene->lightManager.removeLight(&light);
    hxRenderScene::destroy(scene);
    hxHeap::destroy(&heap);
    std::free(region);
  }
};

MapRig& mapRig() {
  static MapRig rig;
  return rig;
}

void OpacityMapBuild(benchmark::State& state) {
  MapRig& r = mapRig();
  if (!r.ok) return state.SkipWithError("the map rig could not be made");
  const hxDualQuat identity = {{0, 0, 0, 1}, {0, 0, 0, 0}};
  for (auto _ : state) {
    r.system.buildOpacityMap(&r.emitter, &identity);
    benchmark::DoNotOptimize(r.grid.data());
  }
  hxBenchPerItem(state, kParticles);
}
BENCHMARK(OpacityMapBuild);

// The same projection and clipped 4 x 4 footprints, one precomputed value added per cell.
void OpacityMapBuildBaseline(benchmark::State& state) {
  MapRig& r = mapRig();
  if (!r.ok) return state.SkipWithError("the map rig could not be made");
  const hxParticleOpacityFrame& f = r.emitter.billboard.opacityFrame;
  const float scale = f.invDiameter * float(kGrid);
  for (auto _ : state) {
    std::fill(r.plainGrid.begin(), r.plainGrid.end(), 0.0f);
    for (uint32_t i = 0; i < kParticles; ++i) {
      const float* p = r.particles[i].position;
      const float d[3] = {p[0] - f.origin[0], p[1] - f.origin[1], p[2] - f.origin[2]};
      const int c = int((f.columnAxis[0] * d[0] + f.columnAxis[1] * d[1] + f.columnAxis[2] * d[2]) * scale);
      const int w = int((f.rowAxis[0] * d[0] + f.rowAxis[1] * d[1] + f.rowAxis[2] * d[2]) * scale);
      for (int y = w - 2; y < w + 2; ++y) {
        if (y < 0 || y >= int(kGrid)) continue;
        for (int x = c - 2; x < c + 2; ++x)
          if (x >= 0 && x < int(kGrid)) r.plainGrid[y * kGrid + x] += 0.25f;
      }
    }
    benchmark::DoNotOptimize(r.plainGrid.data());
  }
  hxBenchPerItem(state, kParticles);
}
BENCHMARK(OpacityMapBuildBaseline);

void OpacityMapSample(benchmark::State& state) {
  MapRig& r = mapRig();
  if (!r.ok) return state.SkipWithError("the map rig could not be made");
  const hxParticleOpacityFrame& f = r.emitter.billboard.opacityFrame;
  for (auto _ : state) {
    float sum = 0.0f;
    for (uint32_t i = 0; i < kParticles; ++i)
      sum += hxParticleSystem::sampleOpacityMap(&r.samplePoints[3 * i], r.grid.data(), kGrid, float(kGrid), f.origin,
                                                f.depthAxis, f.rowAxis, f.columnAxis, f.invDiameter, 0.8f);
    benchmark::DoNotOptimize(sum);
  }
  hxBenchPerItem(state, kParticles);
}
BENCHMARK(OpacityMapSample);

// The same projection and clamped four-cell bilinear read of one float per cell.
void OpacityMapSampleBaseline(benchmark::State& state) {
  MapRig& r = mapRig();
  if (!r.ok) return state.SkipWithError("the map rig could not be made");
  const hxParticleOpacityFrame& f = r.emitter.billboard.opacityFrame;
  const float* g = r.plainGrid.data();
  const float last = float(kGrid - 1);
  for (auto _ : state) {
    float sum = 0.0f;
    for (uint32_t i = 0; i < kParticles; ++i) {
      const float* p = &r.samplePoints[3 * i];
      const float d[3] = {p[0] - f.origin[0], p[1] - f.origin[1], p[2] - f.origin[2]};
      float u = (f.columnAxis[0] * d[0] + f.columnAxis[1] * d[1] + f.columnAxis[2] * d[2]) * f.invDiameter * kGrid;
      float v = (f.rowAxis[0] * d[0] + f.rowAxis[1] * d[1] + f.rowAxis[2] * d[2]) * f.invDiameter * kGrid;
      u = u > 0.0f ? (u < last ? u : last) : 0.0f;
      v = v > 0.0f ? (v < last ? v : last) : 0.0f;
      const uint32_t iu = uint32_t(u), iv = uint32_t(v);
      const uint32_t iu1 = iu + 1 < kGrid ? iu + 1 : iu, iv1 = iv + 1 < kGrid ? iv + 1 : iv;
      const float fu = u - float(iu), fv = v - float(iv);
      const float top = g[iv * kGrid + iu] + (g[iv * kGrid + iu1] - g[iv * kGrid + iu]) * fu;
      const float bottom = g[iv1 * kGrid + iu] + (g[iv1 * kGrid + iu1] - g[iv1 * kGrid + iu]) * fu;
      sum += top + (bottom - top) * fv;
    }
    benchmark::DoNotOptimize(sum);
  }
  hxBenchPerItem(state, kParticles);
}
BENCHMARK(OpacityMapSampleBaseline);

constexpr float kUvs[10] = {0, 0, 1, 0, 0.5f, 0.5f, 1, 1, 0, 1};
constexpr float kColour[3] = {0.9f, 0.7f, 0.5f};
constexpr float kNormal[3] = {0.0f, 0.6f, 0.8f};
constexpr float kLightColour[3] = {1.0f, 0.9f, 0.8f};
constexpr float kToLight[3] = {0.48f, 0.6f, -0.64f};

// Writes every particle's five vertices with writer(rig, particle, its corners) per iteration.
template <typename Writer>
void writeAll(benchmark::State& state, Writer writer) {
  MapRig& r = mapRig();
  if (!r.ok) return state.SkipWithError("the map rig could not be made");
  for (auto _ : state) {
    r.buffer.writeCursor = 0;
    for (uint32_t i = 0; i < kParticles; ++i) writer(r, i, &r.corners[15 * i]);
    benchmark::DoNotOptimize(r.vertexBytes.data());
  }
  hxBenchPerItem(state, kParticles);
}

void WriteUnlitVertices(benchmark::State& state) {
  writeAll(state, [](MapRig& r, uint32_t, const float* p) {
    hxParticleSystem::writeUnlitVertices(&r.buffer, p, kUvs, 5, kColour, 0.5f, 0.1f, 0.2f);
  });
}
BENCHMARK(WriteUnlitVertices);

void WriteLitVertices(benchmark::State& state) {
  writeAll(state, [](MapRig& r, uint32_t, const float* p) {
    r.system.writeLitVertices(&r.buffer, p, kUvs, 5, kColour, 0.5f, 0.1f, 0.2f, 0.5f, p + 6, kNormal, kLightColour,
                              kToLight);
  });
}
BENCHMARK(WriteLitVertices);

void WriteLitVerticesBent(benchmark::State& state) {
  writeAll(state, [](MapRig& r, uint32_t, const float* p) {
    r.system.writeLitVerticesBent(&r.buffer, p, kUvs, 5, kColour, 0.5f, 0.1f, 0.2f, 0.5f, 0.5f, kNormal, kLightColour,
                                  kToLight);
  });
}
BENCHMARK(WriteLitVerticesBent);

void WriteLitVerticesBentShadowed(benchmark::State& state) {
  writeAll(state, [](MapRig& r, uint32_t, const float* p) {
    r.system.writeLitVerticesBentShadowed(&r.buffer, p, kUvs, kColour, 0.5f, 0.1f, 0.2f, 0.5f, 0.5f, kNormal,
                                          kLightColour, kToLight, r.grid.data(), kGrid,
                                          &r.emitter.billboard.opacityFrame, 0.8f);
  });
}
BENCHMARK(WriteLitVerticesBentShadowed);

}  // namespace
