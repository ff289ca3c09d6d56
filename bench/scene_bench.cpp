// Records the default bloom graph of an 864 x 480 off-screen scene, as a layer end does each
// frame, into the engine's recording list with the log and the call log off. The baseline
// records the same 14 passes' own commands straight into the list in a plain loop (the targets
// the graph's walk picked, no walk, no pool search, no fixed state, blend or viewport), so the
// ratio of the two is what the graph's walk and bookkeeping cost. "per_item" is the time of a
// frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "bench/bench_support.h"
#include "engine/core/file_system.h"
#include "engine/render/gfx_device.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/scene/postprocess/post_process_graph.h"
#include "engine/render/scene/postprocess/post_process_pass.h"
#include "engine/render/scene/postprocess/render_target_pool.h"

namespace {

constexpr uint32_t kWidth = 864, kHeight = 480;

struct Bloom {
  static constexpr uint64_t kHeapA = 16u << 20, kHeapB = 2u << 20, kFrame = 16u << 20;
  std::unique_ptr<hxGfxEngine> engine{new hxGfxEngine};
  hxFileSystem files;
  std::unique_ptr<uint8_t[]> fileRegion{new uint8_t[1u << 20]};
  void* regions[3] = {std::aligned_alloc(64, kHeapA), std::aligned_alloc(64, kHeapB), std::aligned_alloc(64, kFrame)};
  hxGpuTexture2D* texture = nullptr;
  hxGpuShaderResourceView* sceneView = nullptr;
  hxGpuRenderTargetView* outputView = nullptr;
  hxPostProcessGraph* graph = nullptr;

  // The passes in recording order with the inputs and target the graph gave them.
  struct Step {
    hxPostProcessPass* pass;
    hxRenderTarget* inputs[hxPostProcessNodeSlots];
    uint32_t inputCount;
    hxRenderTarget* target;
  };
  Step steps[14] = {};
  hxRenderTarget scene = {};
  hxRenderTarget output = {};

  Bloom() {
    files.startup(fileRegion.get(), 1u << 20, nullptr, nullptr);
    engine->init(nullptr, &files, regions[0], kHeapA, regions[1], kHeapB, regions[2], kFrame, 2);
    hxGpuDevice* device = engine->device->device;
    const hxGpuTexture2DDesc t = {kWidth, kHeight, 1, 1, 28, {1, 0}, hxGpuUsageDefault, 0x28, 0, 0};
    device->createTexture2D(&t, nullptr, &texture);
    const hxGpuShaderResourceViewDesc v = {28, hxGpuSrvDimensionTexture2D, 0, 1};
    device->createShaderResourceView(texture, &v, &sceneView);
    const hxGpuRenderTargetViewDesc r = {28, hxGpuRtvDimensionTexture2D, 0};
    device->createRenderTargetView(texture, &r, &outputView);
    graph = hxPostProcessGraph::create(&engine->heapA, engine->device, &engine->shaderCache, &engine->textureCache,
                                       engine->shared.postProcessVertexShader, kWidth, kHeight, nullptr, nullptr);
    graph->buildDefaultBloom();

    scene.linearView = scene.srgbView = sceneView;
    scene.width = kWidth;
    scene.height = kHeight;
    output.linearTarget = output.srgbTarget = outputView;
    output.width = kWidth;
    output.height = kHeight;
    // The graph's order of a bloom is its creation order; the node feeding the output is last.
    for (uint32_t i = 0; i < 14; ++i) {
      const hxPostProcessNode* node = graph->nodes[i];
      Step& s = steps[i];
      s.pass = node->pass;
      s.inputCount = node->inputCount;
      s.target = i == 13 ? &output : node->target;
      for (uint32_t k = 0; k < node->inputCount; ++k)
        s.inputs[k] = node->inputs[k] == hxPostProcessMarker(InputSceneColor) ? &scene : node->inputs[k]->target;
    }
    engine->recordingAllocator->pushMark();
  }

  ~Bloom() {
    engine->recordingAllocator->popMark();
    engine->drainRenderCommands();
    hxPostProcessGraph::destroy(graph);
    for (hxGpuObject* o : std::initializer_list<hxGpuObject*>{sceneView, outputView, texture}) o->release();
    engine->shutdown();
    files.shutdown();
    for (void* region : regions) std::free(region);
  }

  void rewind() {
    engine->recordingList->size = 0;
    engine->recordingAllocator->popMark();
    engine->recordingAllocator->pushMark();
  }

  void execute() {
    graph->execute(nullptr, kWidth, kHeight, outputView, sceneView, nullptr, nullptr, nullptr, nullptr,
                   engine->recordingAllocator, &engine->shared, nullptr, engine->recordingList);
  }

  void recordPasses() {
    for (const Step& s : steps)
      s.pass->ops->render(s.pass, nullptr, s.inputs, s.inputCount, s.target, nullptr, nullptr,
                          engine->recordingAllocator, &engine->shared, nullptr, engine->recordingList);
  }
};

void BM_ExecuteBloomGraph(benchmark::State& state) {
  Bloom bloom;
  for (auto _ : state) {
    bloom.rewind();
    bloom.execute();
    benchmark::DoNotOptimize(bloom.engine->recordingList->data);
  }
  for (hxRenderTarget* t : bloom.graph->pool.targets)
    if (t->useCount != 0) state.SkipWithError("a pool entry was left in use");
  state.counters["commands"] = double(bloom.engine->recordingList->size);
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_ExecuteBloomGraph);

void BM_RecordBloomPassesBaseline(benchmark::State& state) {
  Bloom bloom;
  for (auto _ : state) {
    bloom.rewind();
    bloom.recordPasses();
    benchmark::DoNotOptimize(bloom.engine->recordingList->data);
  }
  state.counters["commands"] = double(bloom.engine->recordingList->size);
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_RecordBloomPassesBaseline);

}  // namespace
