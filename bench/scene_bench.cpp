// Records the default bloom graph of an 864 x 480 off-screen scene, as a layer end does each
// frame, into the engine's recording list with the log and the call log off. The baseline
// records the same 14 passes' own commands straight into the list in a plain loop (the targets
// the graph's walk picked, no walk, no pool search, no fixed state, blend or viewport), so the
// ratio of the two is what the graph's walk and bookkeeping cost. "per_item" is the time of a
// frame.
//
// Then each SSAO, SMAA, tone-mapping, downscale and copy class renders into the same list, 64
// passes an iteration with a sound camera, beside the baseline of copying the commands one pass
// records, 208 bytes each, straight into the list. "per_item" is the time of one pass.
//
// Then the scene passes' draw loops: 2,000 forward items over queues 0-7 (a third of them in
// instanced runs of four) through the forward renderer's drawQueues, and 2,000 caster items over
// the shadow queues 4-8 through drawCasters, each beside a baseline that records the same
// commands (object, light and skeleton blocks, bindings, programs, draws) in a plain loop over
// the draws with wave-one record functions: no queue walk, program lookup or state choice.
// "per_item" is the time of one queue item.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "bench/bench_support.h"
#include "engine/core/file_system.h"
#include "engine/core/heap.h"
#include "engine/render/camera.h"
#include "engine/render/gfx_device.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/render_command.h"
#include "engine/render/renderer.h"
#include "engine/render/scene/forward_renderer.h"
#include "engine/render/scene/shadow_pass.h"
#include "engine/render/shader_set.h"
#include "engine/render/shared_resources.h"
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

// The classes by benchmark argument.
constexpr uint32_t kPassTypes[] = {PostProcessPassSsao,
                                   PostProcessPassSsaoWithNormal,
                                   PostProcessPassSmaaEdgeDetection,
                                   PostProcessPassSmaaWeightCalculation,
                                   PostProcessPassSmaaNeighborBlending,
                                   PostProcessPassFilmicToneMapping,
                                   PostProcessPassDownScaleDepth,
                                   PostProcessPassNone};
constexpr uint32_t kPassesPerIteration = 64;

// One pass of a class over pooled 864 x 480 targets, in the bloom bench's engine.
struct OnePass {
  Bloom bloom;
  hxRenderTargetPool pool{&bloom.engine->heapA, bloom.engine->device};
  hxPostProcessPass* pass = nullptr;
  hxRenderTarget* inputs[2] = {};
  hxRenderTarget* target = nullptr;
  hxGfxCamera camera;

  explicit OnePass(uint32_t type) {
    hxGfxEngine* e = bloom.engine.get();
    pass = hxPostProcessGraph::createPass(&e->heapA, e->device, &e->shaderCache, &e->textureCache,
                                          e->shared.postProcessVertexShader, type, "bench", nullptr, nullptr);
    inputs[0] = pool.acquire({29, kWidth, kHeight}, 1, 1);
    inputs[1] = pool.acquire({28, kWidth, kHeight}, 1, 1);
    target = pool.acquire({pass ? pass->outputFormat : 29, kWidth, kHeight}, 1, 1);
    camera.setLookAt({0, 2, -5}, {0, 0, 0}, {0, 1, 0});
    camera.setPerspectiveProjection(1.2f, float(kWidth) / float(kHeight), 0.1f, 1000.0f);
  }
  ~OnePass() {
    bloom.rewind();
    if (!pass) return;
    hxGfxEngine* e = bloom.engine.get();
    pass->ops->release(pass, &e->heapA, e->device, &e->shaderCache, &e->textureCache);
    pass->ops = &hxPostProcessPassBaseOps;
    hxFree(&e->heapA, pass);
  }

  void render() {
    hxGfxEngine* e = bloom.engine.get();
    pass->ops->render(pass, &camera, inputs, pass->inputCount, target, nullptr, nullptr, e->recordingAllocator,
                      &e->shared, nullptr, e->recordingList);
  }
};

void BM_RenderPass(benchmark::State& state) {
  OnePass one(kPassTypes[state.range(0)]);
  if (!one.pass) {
    state.SkipWithError("no pass");
    return;
  }
  for (auto _ : state) {
    one.bloom.rewind();
    for (uint32_t i = 0; i < kPassesPerIteration; ++i) one.render();
    benchmark::DoNotOptimize(one.bloom.engine->recordingList->data);
  }
  state.counters["commands"] = double(one.bloom.engine->recordingList->size) / kPassesPerIteration;
  hxBenchPerItem(state, kPassesPerIteration);
}
BENCHMARK(BM_RenderPass)->DenseRange(0, 7);

// The baseline: the commands of one pass copied whole into the list, as many times.
void BM_RenderPassCopy(benchmark::State& state) {
  OnePass one(kPassTypes[state.range(0)]);
  if (!one.pass) {
    state.SkipWithError("no pass");
    return;
  }
  hxRenderCommandList* list = one.bloom.engine->recordingList;
  one.bloom.rewind();
  one.render();
  const uint32_t count = list->size;
  hxRenderCommand recorded[16];
  if (count > 16) {
    state.SkipWithError("more commands than the copy holds");
    return;
  }
  for (uint32_t i = 0; i < count; ++i) recorded[i] = list->data[i];
  for (auto _ : state) {
    one.bloom.rewind();
    for (uint32_t p = 0; p < kPassesPerIteration; ++p) {
      for (uint32_t i = 0; i < count; ++i) {
        if (hxRenderCommand* command = list->append()) *command = recorded[i];
        benchmark::ClobberMemory();
      }
    }
    benchmark::DoNotOptimize(list->data);
  }
  state.counters["commands"] = double(count);
  hxBenchPerItem(state, kPassesPerIteration);
}
BENCHMARK(BM_RenderPassCopy)->DenseRange(0, 7);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Scene collection: addScene + endAdd over 2,000 shown static meshes of one one-part mesh each,
// cells off and a casting main light. A tenth are skinned (32 joints, a skeleton each), a third
// share one model (so they fold into instanced groups). "per_item" is the time of one queued item,
// frame and shadow queues together. The baseline tests the same 2,000 spheres against the same
// frustum with the camera's sphere test and appends one item per visible mesh to an array: no
// cells, masks, LODs, keys, lighting or palettes, so its ratio is reported, not a goal.
//
// The palette writes of that scene's skinned meshes, "per_item" one joint, beside a straight copy
// of the same bytes into the staging block; and the queue's ascending quicksort of 10,000 items
// with random keys, "per_item" one item, beside the same quicksort over a bare array of the keys.

#include <random>
#include <vector>

#include "engine/render/renderable.h"
#include "engine/render/scene/render_queue.h"
#include "engine/render/scene/render_scene.h"
#include "engine/render/scene/render_view.h"
#include "engine/render/scene/scene_preparation.h"

namespace {

constexpr uint32_t kMeshes = 2000;
constexpr uint32_t kSkinJoints = 32;

struct Collection {
  static constexpr uint64_t kHeapA = 32u << 20, kHeapB = 16u << 20, kFrame = 32u << 20;
  std::unique_ptr<hxGfxEngine> engine{new hxGfxEngine};
  hxFileSystem files;
  std::unique_ptr<uint8_t[]> fileRegion{new uint8_t[1u << 20]};
  void* regions[3] = {std::aligned_alloc(64, kHeapA), std::aligned_alloc(64, kHeapB), std::aligned_alloc(64, kFrame)};
  hxShaderSet set = {};
  std::vector<std::vector<uint8_t>> meshBlocks;
  std::vector<hxMesh*> meshPointers;
  std::vector<hxSkeleton> skeletons;
  std::vector<std::vector<hxDualQuat>> poses;
  std::vector<hxSphere> jointSpheres = std::vector<hxSphere>(kSkinJoints, hxSphere{{0, 0, 0}, 0.3f});
  std::vector<hxRenderableLod> lods;
  std::vector<hxMeshLods> tables;
  std::vector<hxSceneNode> nodes;
  hxLight light = {};
  hxRenderScene* scene = nullptr;
  hxRenderView* view = nullptr;
  hxGfxCamera camera;

  hxMesh* makeMesh(bool skinned) {
    meshBlocks.emplace_back(sizeof(hxMesh) + sizeof(hxMeshPart) + 16, 0);
    auto* mesh = reinterpret_cast<hxMesh*>((reinterpret_cast<uintptr_t>(meshBlocks.back().data()) + 15) & ~uintptr_t(15));
    mesh->partCount = 1;
    mesh->attachSkeleton = -1;
    mesh->flags = skinned ? hxMeshSkinned : 0;
    mesh->sphere = {{0, 0, 0}, 0.5f};
    mesh->parts()[0].shaderSet = &set;
    return mesh;
  }

  Collection() {
    files.startup(fileRegion.get(), 1u << 20, nullptr, nullptr);
    engine->init(nullptr, &files, regions[0], kHeapA, regions[1], kHeapB, regions[2], kFrame, 2);
    set.flags = hxShaderSetCastsShadow;
    meshBlocks.reserve(kMeshes + 1);
    meshPointers.reserve(kMeshes + 1);
    skeletons.reserve(kMeshes);
    poses.reserve(kMeshes);
    lods.reserve(kMeshes + 1);
    tables.reserve(kMeshes);
    nodes.reserve(kMeshes);
    // The shared model's one LOD.
    meshPointers.push_back(makeMesh(false));
    lods.push_back({});
    lods.back().model.meshes = &meshPointers.back();
    lods.back().model.meshCount = 1;
    lods.back().lightMapIndex = -1;
    hxRenderableLod* shared = &lods.back();
    for (uint32_t i = 0; i < kMeshes; ++i) {
      hxRenderableLod* lod = shared;
      if (i % 3 != 0) {
        const bool skinned = i % 10 == 1;
        meshPointers.push_back(makeMesh(skinned));
        lods.push_back({});
        lod = &lods.back();
        lod->model.meshes = &meshPointers.back();
        lod->model.meshCount = 1;
        lod->lightMapIndex = -1;
        if (skinned) {
          poses.emplace_back(2 * kSkinJoints, hxDualQuat{{0, 0, 0, 1}, {0, 0, 0, 0}});
          for (uint32_t j = 0; j < kSkinJoints; ++j) poses.back()[j].dual.y = 0.05f * float(j);
          skeletons.push_back({poses.back().data() + kSkinJoints, jointSpheres.data(), nullptr, nullptr,
                               poses.back().data(), nullptr, kSkinJoints});
          lod->model.skeletons = &skeletons.back();
          lod->model.skeletonCount = 1;
        }
      }
      hxMeshLods table = {};
      table.lods[0] = lod;
      table.thresholds[0] = 1e9f;
      for (uint32_t k = 1; k < hxMeshLodSlots; ++k) table.thresholds[k] = -1.0f;
      table.shadowLod = 5;
      tables.push_back(table);
      // Spread through the view: x across the frustum's width at the mesh's depth.
      const float z = -10.0f - float(i / 40);
      const float x = (float(i % 40) - 19.5f) / 40.0f * 1.2f * -z;
      nodes.push_back({{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, z, 1}}, &tables.back(), hxSceneNodeShown});
    }
    scene = createScene(engine.get());
    for (hxSceneNode& node : nodes) scene->staticObjects.pushBack(&node);
    light.world = hxMatrix4x4Identity();
    light.world.m[8] = 0.3f;
    light.world.m[9] = -1.0f;
    light.world.m[10] = 0.2f;
    light.shadowDistance = 100.0f;
    light.flags = hxLightCastsShadow;
    scene->lightManager.addLight(&light);
    view = createRenderView(engine.get());
    camera.setLookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    camera.setPerspectiveProjection(1.2f, 1.5f, 0.1f, 1000.0f);
  }
  ~Collection() {
    destroyRenderView(engine.get(), view);
    scene->lightManager.lights.clear();  // the light is this record's
    hxRenderScene::destroy(scene);
    engine->shutdown();
    files.shutdown();
    for (void* r : regions) std::free(r);
  }

  // One frame's collection; the number of items queued.
  uint64_t collect() {
    setRenderView(engine.get(), view, camera, camera);
    beginAdd(engine.get(), &view);
    addScene(engine.get(), scene);
    endAdd(engine.get());
    uint64_t n = 0;
    for (hxRenderView* v : {view, engine->shadowViews})
      for (const hxRenderQueue& q : v->queues) n += q.size;
    endRender(engine.get());
    engine->paletteSlotCount = 0;
    engine->paletteWidth = 0;
    engine->dynamicVertexBuffer.writeCursor = 0;
    return n;
  }
};

Collection& collection() {
  static Collection c;
  return c;
}

void BM_AddSceneEndAdd(benchmark::State& state) {
  Collection& c = collection();
  uint64_t items = 0;
  for (auto _ : state) items += c.collect();
  hxBenchPerItemTotal(state, double(items));
}
BENCHMARK(BM_AddSceneEndAdd);

void BM_AddSceneBaseline(benchmark::State& state) {
  Collection& c = collection();
  std::vector<hxRenderQueueItem> array(kMeshes);
  uint64_t items = 0;
  for (auto _ : state) {
    uint64_t n = 0;
    for (const hxSceneNode& node : c.nodes) {
      const hxMesh* mesh = node.lods->lods[0]->model.meshes[0];
      if (c.camera.isSphereVisible(node.world, mesh->sphere)) {
        hxRenderQueueItem& item = array[n++];
        item.world = node.world;
        item.mesh = mesh;
      }
    }
    benchmark::DoNotOptimize(array.data());
    items += n;
  }
  hxBenchPerItemTotal(state, double(items));
}
BENCHMARK(BM_AddSceneBaseline);

void BM_WritePalettes(benchmark::State& state) {
  Collection& c = collection();
  hxGfxEngine* e = c.engine.get();
  for (auto _ : state) {
    e->paletteSlotCount = 0;
    for (const hxSkeleton& s : c.skeletons) benchmark::DoNotOptimize(e->addSkinPalette(&s));
  }
  hxBenchPerItem(state, double(c.skeletons.size() * kSkinJoints));
}
BENCHMARK(BM_WritePalettes);

void BM_WritePalettesCopy(benchmark::State& state) {
  Collection& c = collection();
  hxGfxEngine* e = c.engine.get();
  for (auto _ : state) {
    for (size_t i = 0; i < c.skeletons.size(); ++i)
      std::memcpy(e->paletteStaging + i * hxSkinPaletteRowBytes, c.skeletons[i].modelPose, kSkinJoints * sizeof(hxDualQuat));
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, double(c.skeletons.size() * kSkinJoints));
}
BENCHMARK(BM_WritePalettesCopy);

constexpr uint32_t kSortItems = 10000;

std::vector<uint64_t> randomKeys() {
  std::mt19937_64 random(12345);
  std::vector<uint64_t> keys(kSortItems);
  for (uint64_t& k : keys) k = random();
  return keys;
}

void BM_SortQueue(benchmark::State& state) {
  Collection& c = collection();
  const std::vector<uint64_t> keys = randomKeys();
  hxRenderQueue queue;
  queue.heap = &c.engine->heapB;
  hxRenderQueueItem item = {};
  for (uint64_t k : keys) hxRenderQueueAppend(&queue, item, k);
  for (auto _ : state) {
    state.PauseTiming();
    for (uint32_t i = 0; i < kSortItems; ++i) queue[i].key = keys[i];
    state.ResumeTiming();
    hxRenderQueueSortAscending(&queue, 0, kSortItems - 1);
  }
  queue.clear();
  hxBenchPerItem(state, kSortItems);
}
BENCHMARK(BM_SortQueue);

// The same quicksort over bare keys.
void sortKeys(uint64_t* keys, int64_t first, int64_t last) {
  while (first < last) {
    const int64_t pivot = (first + last) / 2;
    std::swap(keys[pivot], keys[last]);
    const uint64_t key = keys[last];
    int64_t store = first;
    for (int64_t i = first; i < last; ++i) {
      if (keys[i] < key) std::swap(keys[i], keys[store++]);
    }
    std::swap(keys[store], keys[last]);
    sortKeys(keys, first, store - 1);
    first = store + 1;
  }
}

void BM_SortQueueBaseline(benchmark::State& state) {
  const std::vector<uint64_t> keys = randomKeys();
  std::vector<uint64_t> work(kSortItems);
  for (auto _ : state) {
    state.PauseTiming();
    work = keys;
    state.ResumeTiming();
    sortKeys(work.data(), 0, kSortItems - 1);
    benchmark::DoNotOptimize(work.data());
  }
  hxBenchPerItem(state, kSortItems);
}
BENCHMARK(BM_SortQueueBaseline);

// ---- the scene passes' draw loops

constexpr uint32_t kDrawItems = 2000;
constexpr uint32_t kRunLength = 4;

// Items over the queues the loops walk, with a third of them in runs of four; meshes, a set and
// its variant table of stand-in programs, recorded but never replayed.
struct Draws {
  static constexpr uint64_t kHeapA = 16u << 20, kHeapB = 2u << 20, kFrame = 32u << 20;
  static constexpr uint32_t kKey = 0x5EC0DE;
  std::unique_ptr<hxGfxEngine> engine{new hxGfxEngine};
  hxFileSystem files;
  std::unique_ptr<uint8_t[]> fileRegion{new uint8_t[1u << 20]};
  void* regions[3] = {std::aligned_alloc(64, kHeapA), std::aligned_alloc(64, kHeapB), std::aligned_alloc(64, kFrame)};
  hxShaderSet set = {};
  hxShaderProgram program = {};
  std::vector<uint8_t> meshBlocks[2];
  hxMesh* meshes[2] = {};  // static, skinned
  hxLight light = {};
  hxRenderer* renderer = nullptr;
  hxGfxCamera camera;
  std::vector<hxRenderQueueItem> queues[9];
  uint32_t queueCount = 0;  // the queues items were spread over

  hxMesh* makeMesh(uint32_t k, bool skinned) {
    meshBlocks[k].assign(sizeof(hxMesh) + sizeof(hxMeshPart) + 16, 0);
    auto* mesh = reinterpret_cast<hxMesh*>((reinterpret_cast<uintptr_t>(meshBlocks[k].data()) + 15) & ~uintptr_t(15));
    mesh->partCount = 1;
    mesh->streamCount = 1;
    mesh->strides[0] = 32;
    mesh->topology = 4;
    mesh->indexFormat = 57;
    mesh->flags = skinned ? hxMeshSkinned : 0;
    mesh->parts()[0] = {{0, 0, 0, 0}, &set, 0, 36};
    return mesh;
  }

  Draws() {
    files.startup(fileRegion.get(), 1u << 20, nullptr, nullptr);
    engine->init(nullptr, &files, regions[0], kHeapA, regions[1], kHeapB, regions[2], kFrame, 2);
    hxRegisterForwardRenderer(engine.get());
    renderer = engine->createRenderer(RendererTypeForward);
    set.key = kKey;
    set.flags = hxShaderSetCastsShadow;
    auto* node = engine->shaderSets.variants.bucket(kKey).append(hxShaderSetVariantEntry{kKey, {}});
    ++engine->shaderSets.variants.count;
    for (hxShaderProgram*& p : node->payload.variants.depthPrograms) p = &program;
    for (hxShaderProgram*& p : node->payload.variants.forwardPrograms) p = &program;
    meshes[0] = makeMesh(0, false);
    meshes[1] = makeMesh(1, true);
    light.world = hxMatrix4x4Identity();
    light.flags = hxLightCastsShadow;
    camera.setLookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    camera.setPerspectiveProjection(1.2f, 1.5f, 0.1f, 1000.0f);
  }
  ~Draws() {
    hxFree(&engine->heapA, renderer);
    engine->shutdown();
    files.shutdown();
    for (void* r : regions) std::free(r);
  }

  // kDrawItems items over queues first .. first + count - 1: every third block of four items a
  // run, every tenth item skinned.
  void fill(uint32_t first, uint32_t count) {
    for (auto& q : queues) q.clear();
    queueCount = count;
    for (uint32_t i = 0; i < kDrawItems; i += kRunLength) {
      const bool run = (i / kRunLength) % 3 == 0;
      std::vector<hxRenderQueueItem>& q = queues[first + (i / kRunLength) % count];
      for (uint32_t k = 0; k < kRunLength; ++k) {
        hxRenderQueueItem item = {};
        item.world = hxMatrix4x4Identity();
        item.world.m[12] = float(i + k);
        item.lighting.lights[0] = &light;
        item.lighting.shadowTerm = 1.0f;
        item.lightMap = -1;
        item.mesh = meshes[!run && (i + k) % 10 == 1];
        item.paletteWord = uint16_t(run && k == 0 ? hxPaletteGroupHead : 0);
        if (run && k == 1) item.paletteWord = kRunLength, item.instanceOffset = 64 * (i / kRunLength);
        if (item.mesh == meshes[1]) item.paletteWord = uint16_t((i + k) % 500);
        q.push_back(item);
      }
    }
  }

  void rewind(uint64_t cursor) {
    engine->recordingList->clear();
    engine->recordingAllocator->cursor = cursor;
  }
};

Draws& draws() {
  static Draws d;
  return d;
}

// The baseline's one draw: what the loops record for an item or run, through the record
// functions alone.
void recordBaselineDraw(Draws& d, const hxRenderQueueItem& item, uint32_t instances, uint32_t offset, bool lights) {
  hxGfxEngine* e = d.engine.get();
  hxFrameAllocator* a = e->recordingAllocator;
  hxRenderCommandList* list = e->recordingList;
  const hxGfxSharedResources& shared = e->shared;
  const Matrix4x4 inverse = hxMatrix4x4Inverse(item.world);
  d.camera.recordObjectConstants(item.world, inverse, &shared, a, list);
  if (lights) {
    float sh[3][4] = {};
    shared.recordLightConstants(item.lighting.lights[0], &item.lighting.lights[1], 0, &item.lighting.lights[1], 0,
                                sh[0], sh[1], sh[2], item.lighting.shadowTerm, 1.0f, a, list);
    hxRecordBindPixelTexture5(nullptr, list);
  }
  hxShaderSet::recordBindParameters(&d.set, a, list);
  if (item.mesh->flags & hxMeshSkinned) {
    const float block[4] = {float(item.paletteWord & 0x7FFF) / 512.0f, 0, 0, 0};
    hxRecordBufferWrite(block, 16, shared.constantBuffers[hxConstantsSkeletonIndex], a, list);
  }
  if (hxRenderCommand* c = list->append()) {
    c->payload.program.program = &d.program;
    c->executor = execSetShaderProgram;
  }
  const hxMesh* mesh = item.mesh;
  const hxMeshPart& part = mesh->parts()[0];
  if (instances) {
    hxGpuBuffer* const buffers[2] = {mesh->vertexBuffers[0], nullptr};
    const uint32_t strides[2] = {mesh->strides[0], 64};
    const uint32_t offsets[2] = {0, offset};
    hxRecordInputAssembler(list, buffers, strides, offsets, 2, mesh->indexBuffer, mesh->indexFormat, 0,
                           mesh->instancedLayout, mesh->topology);
    if (hxRenderCommand* c = list->append()) {
      c->payload.drawIndexedInstanced = {part.indexCount, instances, 0, 0, 0};
      c->executor = execDrawIndexedInstanced;
    }
  } else {
    hxMesh::recordSetBuffers(mesh, 0, list);
    if (hxRenderCommand* c = list->append()) {
      c->payload.drawIndexed = {part.indexCount, 0, 0};
      c->executor = execDrawIndexed;
    }
  }
}

// The draws of the filled queues, runs collapsed: (item, instances, offset).
struct BaselineDraw {
  const hxRenderQueueItem* item;
  uint32_t instances, offset;
};
std::vector<BaselineDraw> baselineDraws(const Draws& d) {
  std::vector<BaselineDraw> out;
  for (const auto& q : d.queues)
    for (size_t i = 0; i < q.size();) {
      if (q[i].paletteWord & hxPaletteGroupHead) {
        out.push_back({&q[i], q[i + 1].paletteWord, q[i + 1].instanceOffset});
        i += q[i + 1].paletteWord;
      } else {
        out.push_back({&q[i], 0, 0});
        ++i;
      }
    }
  return out;
}

void BM_RecordForwardItems(benchmark::State& state) {
  Draws& d = draws();
  d.fill(0, 8);
  hxGfxEngine* e = d.engine.get();
  hxOpaqueQueues opaque = {};
  for (uint32_t g = 0; g < 4; ++g) {
    opaque.items[2 * g] = d.queues[g + 4].data();
    opaque.counts[2 * g] = d.queues[g + 4].size();
    opaque.items[2 * g + 1] = d.queues[g].data();
    opaque.counts[2 * g + 1] = d.queues[g].size();
  }
  const uint64_t cursor = e->recordingAllocator->cursor;
  hxGpuRenderTargetView* target = nullptr;
  for (auto _ : state) {
    d.renderer->ops->beginPass(d.renderer, &d.camera, &target, 1, nullptr, &e->shaderSets, e->recordingAllocator,
                               e->recordingList);
    d.renderer->ops->drawQueues(d.renderer, &opaque, {nullptr, 0}, 1, nullptr);
    benchmark::DoNotOptimize(e->recordingList->size);
    d.rewind(cursor);
  }
  hxBenchPerItem(state, kDrawItems);
}
BENCHMARK(BM_RecordForwardItems);

void BM_RecordForwardBaseline(benchmark::State& state) {
  Draws& d = draws();
  d.fill(0, 8);
  const std::vector<BaselineDraw> list = baselineDraws(d);
  const uint64_t cursor = d.engine->recordingAllocator->cursor;
  for (auto _ : state) {
    for (const BaselineDraw& b : list) recordBaselineDraw(d, *b.item, b.instances, b.offset, true);
    benchmark::DoNotOptimize(d.engine->recordingList->size);
    d.rewind(cursor);
  }
  hxBenchPerItem(state, kDrawItems);
}
BENCHMARK(BM_RecordForwardBaseline);

void BM_RecordCasterItems(benchmark::State& state) {
  Draws& d = draws();
  d.fill(4, 5);
  hxGfxEngine* e = d.engine.get();
  const uint64_t cursor = e->recordingAllocator->cursor;
  for (auto _ : state) {
    for (uint32_t q = 4; q < 9; ++q)
      drawCasters(&e->shadowFilter, d.queues[q].data(), d.queues[q].size(), &d.camera, nullptr, &e->shaderSets,
                  e->recordingAllocator, e->recordingList);
    benchmark::DoNotOptimize(e->recordingList->size);
    d.rewind(cursor);
  }
  hxBenchPerItem(state, kDrawItems);
}
BENCHMARK(BM_RecordCasterItems);

void BM_RecordCasterBaseline(benchmark::State& state) {
  Draws& d = draws();
  d.fill(4, 5);
  const std::vector<BaselineDraw> list = baselineDraws(d);
  const uint64_t cursor = d.engine->recordingAllocator->cursor;
  for (auto _ : state) {
    for (const BaselineDraw& b : list) recordBaselineDraw(d, *b.item, b.instances, b.offset, false);
    benchmark::DoNotOptimize(d.engine->recordingList->size);
    d.rewind(cursor);
  }
  hxBenchPerItem(state, kDrawItems);
}
BENCHMARK(BM_RecordCasterBaseline);

}  // namespace

// Mesh components entering and leaving a world: 4,000 static meshes (their descriptions name no
// file, so their tables are empty and logged once each at set-up) added to a world with a real
// render scene, then removed in entry order, so each removal shifts the rest of staticObjects
// down. Beside them the same appends and order-keeping erases on a plain std::vector of
// pointers. Then postUpdate of the 4,000 meshes, each copying its entity's matrix into its
// node, beside a plain loop copying the same 4,000 matrices between the same places. "per_item"
// is one mesh.
#include "engine/core/engine_systems.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/render/scene/components/mesh_component.h"
#include "engine/render/scene/scene_module.h"

namespace {

constexpr uint32_t kMeshEntities = 4000;

struct MeshWorld {
  static constexpr uint64_t kHeapA = 16u << 20, kHeapB = 2u << 20, kFrame = 4u << 20, kGame = 32u << 20;
  std::unique_ptr<hxGfxEngine> engine{new hxGfxEngine};
  hxFileSystem files;
  std::unique_ptr<uint8_t[]> fileRegion{new uint8_t[1u << 20]};
  void* regions[4] = {std::aligned_alloc(64, kHeapA), std::aligned_alloc(64, kHeapB), std::aligned_alloc(64, kFrame),
                      std::aligned_alloc(64, kGame)};
  hxHeap heap = {};
  hxWorldSystemTable table = {};
  hxGameEngineSystems systems = {};
  std::unique_ptr<hxGameEntityManager> manager{new hxGameEntityManager};
  hxGameWorld* world = nullptr;
  std::vector<hxGameEntityComponentMesh*> meshes;

  MeshWorld() {
    files.startup(fileRegion.get(), 1u << 20, nullptr, nullptr);
    engine->init(nullptr, &files, regions[0], kHeapA, regions[1], kHeapB, regions[2], kFrame, 2);
    hxHeap::create(&heap, regions[3], kGame);
    hxRenderSceneModule.registerWorldSystems(&table);
    systems.gfxEngine = engine.get();
    systems.worldSystems = &table;
    systems.entityManager = manager.get();
    manager->init(&systems, &heap);
    hxRenderSceneModule.registerComponents(manager.get());
    world = hxGameWorld::create(&systems, &heap);
    const char* name = "engine/l/none.lod";
    const uint64_t value = reinterpret_cast<uintptr_t>(name);
    const uint32_t kind = PropertyString;
    for (uint32_t i = 0; i < kMeshEntities; ++i) {
      hxGameEntity* entity = manager->createEntity("mesh", 0);
      auto* mesh = static_cast<hxGameEntityComponentMesh*>(manager->createComponent(TypeMesh, 0));
      mesh->init(&systems, &heap, &value, &kind, 1);
      entity->addComponent(mesh);
      *entity->getWorldTransform() = hxMatrix4x4Identity();
      entity->getWorldTransform()->m[12] = float(i);
      meshes.push_back(mesh);
    }
  }
  void addAll() {
    const Matrix4x4 at = hxMatrix4x4Identity();
    for (hxGameEntityComponentMesh* mesh : meshes) mesh->addToWorld(world, at);
  }
  void removeAll() {
    for (hxGameEntityComponentMesh* mesh : meshes) mesh->removeFromWorld(world);
  }
};

MeshWorld& meshWorld() {
  static MeshWorld* w = new MeshWorld;  // lives for the program
  return *w;
}

void BM_MeshAddToWorld(benchmark::State& state) {
  MeshWorld& w = meshWorld();
  for (auto _ : state) {
    w.addAll();
    state.PauseTiming();
    w.removeAll();
    state.ResumeTiming();
  }
  hxBenchPerItem(state, kMeshEntities);
}
BENCHMARK(BM_MeshAddToWorld);

void BM_MeshRemoveFromWorld(benchmark::State& state) {
  MeshWorld& w = meshWorld();
  for (auto _ : state) {
    state.PauseTiming();
    w.addAll();
    state.ResumeTiming();
    w.removeAll();
  }
  hxBenchPerItem(state, kMeshEntities);
}
BENCHMARK(BM_MeshRemoveFromWorld);

// The baselines: the same pointers appended to and erased in entry order from a std::vector.
void BM_MeshAddBaseline(benchmark::State& state) {
  MeshWorld& w = meshWorld();
  std::vector<hxSceneNode*> list;
  for (auto _ : state) {
    for (hxGameEntityComponentMesh* mesh : w.meshes) list.push_back(mesh->sceneNode);
    benchmark::DoNotOptimize(list.data());
    state.PauseTiming();
    list = {};
    state.ResumeTiming();
  }
  hxBenchPerItem(state, kMeshEntities);
}
BENCHMARK(BM_MeshAddBaseline);

void BM_MeshRemoveBaseline(benchmark::State& state) {
  MeshWorld& w = meshWorld();
  std::vector<hxSceneNode*> list;
  for (auto _ : state) {
    state.PauseTiming();
    for (hxGameEntityComponentMesh* mesh : w.meshes) list.push_back(mesh->sceneNode);
    state.ResumeTiming();
    for (hxGameEntityComponentMesh* mesh : w.meshes) {
      for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == mesh->sceneNode) {
          list.erase(it);
          break;
        }
    }
    benchmark::DoNotOptimize(list.data());
  }
  hxBenchPerItem(state, kMeshEntities);
}
BENCHMARK(BM_MeshRemoveBaseline);

void BM_MeshPostUpdate(benchmark::State& state) {
  MeshWorld& w = meshWorld();
  for (auto _ : state) {
    for (hxGameEntityComponentMesh* mesh : w.meshes) mesh->postUpdate(nullptr, nullptr);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, kMeshEntities);
}
BENCHMARK(BM_MeshPostUpdate);

// The baseline copies the same matrices between the same places: each entity's "_xfm" into its
// mesh's node, through pointer pairs found beforehand, so it reads and writes the memory the
// meshes do without their components, entities or calls.
void BM_MeshPostUpdateBaseline(benchmark::State& state) {
  MeshWorld& w = meshWorld();
  struct Copy {
    const Matrix4x4* from;
    Matrix4x4* to;
  };
  std::vector<Copy> copies;
  for (hxGameEntityComponentMesh* mesh : w.meshes)
    copies.push_back({mesh->owner->getWorldTransform(), &mesh->sceneNode->world});
  for (auto _ : state) {
    for (const Copy& c : copies) *c.to = *c.from;
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, kMeshEntities);
}
BENCHMARK(BM_MeshPostUpdateBaseline);

}  // namespace
