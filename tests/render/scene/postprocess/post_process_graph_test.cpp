// The post-process graph: ordering, target preparation and recording on small hand-wired
// graphs, removal, and the default bloom graph built, recorded and destroyed.
#include "engine/render/scene/postprocess/post_process_graph.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "platform/os/fault.h"
#include "tests/render/scene/postprocess/postprocess_fixture.h"
#include "tests/support/test_heap.h"

namespace {

// Fixture that owns one graph per test. Its helpers name passes and pool entries so replayed logs
// read "t0", "t1" and pass names. It also checks the static layerOutputNode, which every graph
// shares, when the graph goes.
class PostProcessGraph : public PostProcessTest {
 protected:
  // The graph is destroyed here unless a test destroyed it itself. The static output node outlives
  // every graph, so it must end each test with no consumers.
  ~PostProcessGraph() override {
    if (graph) hxPostProcessGraph::destroy(graph);
    EXPECT_EQ(hxPostProcessGraph::layerOutputNode.consumerCount, 0u);
  }

  // The graph goes on the fixture heap unless another heap is given. Its width and height are the
  // sizes that node divisors divide.
  void make(uint32_t width, uint32_t height, hxHeap* on = nullptr) {
    graph = hxPostProcessGraph::create(on ? on : heap, device, &shaders, &textures, shared.postProcessVertexShader,
                                       width, height, nullptr, nullptr);
    ASSERT_NE(graph, nullptr);
  }

  // EXPECT rather than ASSERT is used, so a failed add returns null to the caller without ending
  // the test.
  hxPostProcessNode* blur(const char* name, uint32_t divisor = 1, uint32_t type = PostProcessPassGaussianBlur) {
    hxPostProcessNode* node = graph->addNode(type, name, divisor);
    EXPECT_NE(node, nullptr) << name;
    if (node) nameObjects(node->pass);
    return node;
  }

  // Executes the graph into a fresh list with views named "scene", "depth" and "out" and replays
  // it with the call log on; every pool entry must be free again afterwards.
  std::string executeLogged(uint32_t outputWidth = 100, uint32_t outputHeight = 50) {
    for (hxPostProcessNode* node : graph->nodes) nameObjects(node->pass);
    // Pool entries are named t0, t1 and so on by pool index, which is how expected lines refer to
    // a node's target.
    for (size_t i = 0; i < graph->pool.targets.size; ++i) nameTarget(graph->pool.targets[i], "t" + std::to_string(i));
    list->clear();
    // The output size passed here, not the graph's, sets the viewport of the node feeding the
    // output.
    graph->execute(nullptr, outputWidth, outputHeight, outputView, sceneView, nullptr, nullptr, depthView, nullptr,
                   &allocator, &shared, nullptr, list.get());
    for (hxRenderTarget* t : graph->pool.targets) EXPECT_EQ(t->useCount, 0u) << "a pool entry left in use";
    return replayLogged();
  }

  void makeViews() {
    // One 8 x 8 texture backs all three views. Scene colour and depth are two resource views of it
    // and the output is a render-target view, which is enough for the log to name them.
    const hxGpuTexture2DDesc desc = {8, 8, 1, 1, 28, {1, 0}, hxGpuUsageDefault, 0x28, 0, 0};
    device->device->createTexture2D(&desc, nullptr, &texture);
    const hxGpuShaderResourceViewDesc srv = {28, hxGpuSrvDimensionTexture2D, 0, 1};
    const hxGpuRenderTargetViewDesc rtv = {28, hxGpuRtvDimensionTexture2D, 0};
    device->device->createShaderResourceView(texture, &srv, &sceneView);
    device->device->createShaderResourceView(texture, &srv, &depthView);
    device->device->createRenderTargetView(texture, &rtv, &outputView);
    sceneView->setName("scene");
    depthView->setName("depth");
    outputView->setName("out");
  }
  void releaseViews() {
    // The context is cleared before releasing so none of these objects is still bound. The
    // pointers are nulled so that a second call releases nothing.
    context->clearState();
    for (hxGpuObject* o : std::initializer_list<hxGpuObject*>{sceneView, depthView, outputView, texture})
      if (o) o->release();
    sceneView = depthView = nullptr;
    outputView = nullptr;
    texture = nullptr;
  }

  // Lines of the log that start with prefix.
  static std::vector<std::string> linesOf(const std::string& log, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
      if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
  }

  // Wires the static output node by hand: node becomes its one input, and the output node is
  // appended to node's consumers. The bloom test expects the builder to make the same link.
  static void feedOutput(hxPostProcessNode* node) {
    hxPostProcessGraph::layerOutputNode.inputCount = 1;
    hxPostProcessGraph::layerOutputNode.inputs[0] = node;
    node->consumers[node->consumerCount++] = &hxPostProcessGraph::layerOutputNode;
  }

  hxPostProcessGraph* graph = nullptr;
  hxGpuTexture2D* texture = nullptr;
  hxGpuShaderResourceView* sceneView = nullptr;
  hxGpuShaderResourceView* depthView = nullptr;
  hxGpuRenderTargetView* outputView = nullptr;
};

TEST_F(PostProcessGraph, AGraphWithoutARootRecordsNothing) {
  make(64, 64);
  blur("a");
  graph->execute(nullptr, 64, 64, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &allocator, &shared, nullptr,
                 list.get());
  // With no root set, execute records nothing even though a node exists.
  EXPECT_EQ(list->size, 0u);
}

TEST_F(PostProcessGraph, AChainOfThreeSharesTwoTargets) {
  make(64, 32);
  hxPostProcessNode* a = blur("a");
  hxPostProcessNode* b = blur("b");
  hxPostProcessNode* c = blur("c");
  hxPostProcessGraph::link(a, 0, hxPostProcessMarker(InputSceneColor));
  hxPostProcessGraph::link(b, 0, a);
  hxPostProcessGraph::link(c, 0, b);
  // setRoot prepares the targets. A takes t0, and B needs a second entry because it reads A. C
  // gets t0 back because A's only reader has already run.
  graph->setRoot(a);
  EXPECT_EQ(graph->pool.targets.size, 2u);
  EXPECT_EQ(c->target, a->target) << "A's target is free once B took its own";
  EXPECT_NE(b->target, a->target);
  // setRoot leaves every pool entry with a use count of 0.
  for (hxRenderTarget* t : graph->pool.targets) EXPECT_EQ(t->useCount, 0u);
  makeViews();
  const std::string logged = executeLogged();
  EXPECT_EQ(linesOf(logged, "setRenderTargets"),
            (std::vector<std::string>{"setRenderTargets(1,[t0.s.rt],-)", "setRenderTargets(1,[t1.s.rt],-)",
                                      "setRenderTargets(1,[t0.s.rt],-)"}));
  // The first single-slot bind is A reading the scene-colour view.
  EXPECT_EQ(linesOf(logged, "setShaderResources(ps,15,1,[")[0], "setShaderResources(ps,15,1,[scene])");
  releaseViews();
}

TEST_F(PostProcessGraph, ANodeWithTwoReadersKeepsItsTargetAndIsOrderedBeforeBoth) {
  make(64, 64);
  hxPostProcessNode* a = blur("a");
  hxPostProcessNode* d = blur("d", 1, PostProcessPassGaussianBlurAdd);
  hxPostProcessNode* b = blur("b");
  // D is wired first, so the walk reaches it through A before B exists in the order.
  hxPostProcessGraph::link(a, 0, hxPostProcessMarker(InputSceneColor));
  hxPostProcessGraph::link(d, 0, a);
  hxPostProcessGraph::link(b, 0, a);
  hxPostProcessGraph::link(d, 1, b);
  // d was linked first, so a's consumers list d before b.
  ASSERT_EQ(a->consumerCount, 2u);
  EXPECT_EQ(a->consumers[0], d);
  graph->setRoot(a);
  hxPostProcessGraph::NodeList order(heap);
  // d comes after b because d waits on both of its inputs.
  graph->orderNodes(a, &order);
  ASSERT_EQ(order.size, 3u);
  EXPECT_EQ(order[0], a);
  EXPECT_EQ(order[1], b);
  EXPECT_EQ(order[2], d);
  order.clear();
  // A is still to be read by D while B renders, and D never writes what it reads.
  EXPECT_EQ(graph->pool.targets.size, 3u);
  EXPECT_NE(b->target, a->target);
  EXPECT_NE(d->target, a->target);
  EXPECT_NE(d->target, b->target);
  makeViews();
  const std::string logged = executeLogged();
  // d reads a's and b's targets through their ".s" views in slots 15 and 16.
  EXPECT_EQ(linesOf(logged, "setShaderResources(ps,15,2,[t"),
            (std::vector<std::string>{"setShaderResources(ps,15,2,[t0.s,t1.s])"}));
  releaseViews();
}

TEST_F(PostProcessGraph, TheNodeFeedingTheOutputWritesTheOutputViewAtTheOutputSizeWithoutBlend) {
  make(64, 64);
  hxPostProcessNode* a = blur("a", 4);
  hxPostProcessNode* b = blur("b", 2);
  hxPostProcessGraph::link(a, 0, hxPostProcessMarker(InputSceneColor));
  hxPostProcessGraph::link(b, 0, a);
  feedOutput(b);
  graph->setRoot(a);
  makeViews();
  const std::string logged = executeLogged(100, 50);
  // A renders at 64 / 4 = 16 on each side. B feeds the output, so it draws at 100 x 50 into "out",
  // and its own divisor of 2 plays no part.
  EXPECT_EQ(linesOf(logged, "setViewports"),
            (std::vector<std::string>{"setViewports(1,[0,0,16,16,0,1])", "setViewports(1,[0,0,100,50,0,1])"}));
  EXPECT_EQ(linesOf(logged, "setRenderTargets"),
            (std::vector<std::string>{"setRenderTargets(1,[t0.s.rt],-)", "setRenderTargets(1,[out],-)"}));
  EXPECT_EQ(linesOf(logged, "setBlendState").size(), 2u) << "one for A's own target, one at the end";
  // The fixed state first.
  EXPECT_EQ(logged.compare(0, 19, "setRasterizerState("), 0) << logged;
  EXPECT_NE(logged.find("setPrimitiveTopology(5)"), std::string::npos);
  releaseViews();
}

TEST_F(PostProcessGraph, ANodeThePoolCannotServeIsSkippedAndReadAsEmpty) {
  make(64, 64);
  hxPostProcessNode* a = blur("a", 2);
  hxPostProcessNode* b = blur("b", 2);
  hxPostProcessGraph::link(a, 0, hxPostProcessMarker(InputSceneColor));
  hxPostProcessGraph::link(b, 0, a);
  feedOutput(b);
  graph->setRoot(a);
  // Rewired without setRoot: a new 1/8 node between A and B has no prepared target.
  hxPostProcessNode* m = blur("m", 8);
  // Hand wiring without link: A's first consumer and B's first input now point at m.
  a->consumers[0] = m;
  m->inputs[0] = a;
  m->consumers[m->consumerCount++] = b;
  b->inputs[0] = m;
  makeViews();
  log.clear();
  const std::string logged = executeLogged(100, 50);
  // The one log line reports m. m records no setRenderTargets, and B, still drawing into "out",
  // reads "-" in its slot.
  EXPECT_EQ(log.count(), 1u);
  EXPECT_EQ(linesOf(logged, "setRenderTargets"),
            (std::vector<std::string>{"setRenderTargets(1,[t0.s.rt],-)", "setRenderTargets(1,[out],-)"}));
  EXPECT_EQ(linesOf(logged, "setShaderResources(ps,15,1,[")[1], "setShaderResources(ps,15,1,[-])")
      << "B reads the missing node as an empty input";
  executeLogged(100, 50);
  EXPECT_EQ(log.count(), 1u) << "reported once";
  releaseViews();
}

TEST_F(PostProcessGraph, ANodeWithoutAPassIsNotAdded) {
  make(64, 64);
  log.clear();
  // Type 7 gives no pass and a divisor of 0 is refused; neither node is added, and each refusal
  // logs.
  EXPECT_EQ(graph->addNode(7, "none", 1), nullptr);
  EXPECT_EQ(graph->addNode(PostProcessPassGaussianBlur, "zero", 0), nullptr);
  EXPECT_EQ(graph->nodes.size, 0u);
  EXPECT_GE(log.count(), 2u);
}

TEST_F(PostProcessGraph, RemovingTheRootFreesItsConsumersButNotTheOutputNode) {
  make(64, 64);
  hxPostProcessNode* a = blur("a");
  hxPostProcessNode* b = blur("b");
  hxPostProcessNode* stray = blur("stray");
  hxPostProcessGraph::link(b, 0, a);
  feedOutput(b);
  graph->setRoot(a);
  // Removing A also frees B, its consumer, and unhooks the output node from B. stray stays because
  // nothing links it to A.
  graph->removeNode(a);
  ASSERT_EQ(graph->nodes.size, 1u);
  EXPECT_EQ(graph->nodes[0], stray);
  EXPECT_EQ(graph->root, nullptr);
  EXPECT_EQ(hxPostProcessGraph::layerOutputNode.inputs[0], nullptr) << "no pointer to a freed node";
}

// ---------------------------------------------------------------------------------------------
// The default bloom

struct BloomRow {
  const char* name;
  const hxPostProcessPassOps* ops;
  uint32_t divisor;
  int input0, input1;  // node numbers from 1; 0 = the scene colour; -1 = none
  std::vector<int> consumers;  // 15 = the output node
  // Offsets and sigma are checked only for rows whose ops have setBlurParams.
  float offsetX, offsetY, sigma;
  uint32_t key, width, height;  // the prepared target at 864 x 480
};

const std::vector<BloomRow>& bloomRows() {
  static const std::vector<BloomRow> rows = {
      {"bright", &hxBrightPassOps, 4, 0, -1, {2}, 0, 0, 0, 85, 216, 120},
      {"blurDown8X", &hxGaussianBlurGammaPassOps, 8, 1, -1, {3}, 1.5f, 0, 0.15f, 27, 108, 60},
      {"blurDown8Y", &hxGaussianBlurPassOps, 8, 2, -1, {4, 13}, 0, 1.5f, 0.15f, 27, 108, 60},
      {"blurDown32X", &hxGaussianBlurPassOps, 32, 3, -1, {5}, 1.5f, 0, 1.3f, 27, 27, 15},
      {"blurDown32Y", &hxGaussianBlurPassOps, 32, 4, -1, {6, 11}, 0, 1.5f, 1.3f, 27, 27, 15},
      {"blurDown128X", &hxGaussianBlurPassOps, 128, 5, -1, {7}, 1.5f, 0, 1.6f, 27, 6, 3},
      {"blurDown128Y", &hxGaussianBlurPassOps, 128, 6, -1, {8}, 0, 1.5f, 1.6f, 27, 6, 3},
      {"blurUp64X", &hxGaussianBlurPassOps, 64, 7, -1, {9}, 1.5f, 0, 1.6f, 27, 13, 7},
      {"blurUp64Y", &hxGaussianBlurPassOps, 64, 8, -1, {10}, 0, 1.5f, 1.6f, 27, 13, 7},
      {"blurUp16X", &hxGaussianBlurPassOps, 16, 9, -1, {11}, 1.5f, 0, 1.3f, 27, 54, 30},
      {"blurUp16Y", &hxGaussianBlurAddPassOps, 16, 10, 5, {12}, 0, 1.5f, 1.3f, 27, 54, 30},
      {"blurUp4X", &hxGaussianBlurPassOps, 4, 11, -1, {13}, 1.5f, 0, 0.15f, 27, 216, 120},
      {"blurUp4Y", &hxGaussianBlurAddGammaPassOps, 4, 12, 3, {14}, 0, 1.5f, 0.15f, 85, 216, 120},
      {"bloomCombine", &hxBrightCombinePassOps, 1, 0, 13, {15}, 0, 0, 0, 27, 864, 480},
  };
  return rows;
}

TEST_F(PostProcessGraph, TheDefaultBloomIsWiredSizedAndParameterisedAsItsTable) {
  make(864, 480);
  graph->buildDefaultBloom();
  const std::vector<BloomRow>& rows = bloomRows();
  ASSERT_EQ(graph->nodes.size, rows.size());
  // Number 0 maps to the scene-colour marker and 15 to the static output node, so expected links
  // compare as pointers.
  auto nodeOf = [&](int n) -> hxPostProcessNode* {
    if (n == 0) return hxPostProcessMarker(InputSceneColor);
    if (n == 15) return &hxPostProcessGraph::layerOutputNode;
    return n < 0 ? nullptr : graph->nodes[n - 1];
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const BloomRow& r = rows[i];
    SCOPED_TRACE(r.name);
    const hxPostProcessNode* node = graph->nodes[i];
    EXPECT_EQ(node->pass->nameHash, hxHashFnv1a(r.name));
    EXPECT_EQ(node->pass->ops, r.ops);
    EXPECT_EQ(node->sizeDivisor, r.divisor);
    // A row with input1 of −1 has exactly one input.
    EXPECT_EQ(node->inputCount, r.input1 < 0 ? 1u : 2u);
    EXPECT_EQ(node->inputs[0], nodeOf(r.input0));
    if (r.input1 >= 0) {
      EXPECT_EQ(node->inputs[1], nodeOf(r.input1));
    }
    ASSERT_EQ(node->consumerCount, r.consumers.size());
    for (size_t k = 0; k < r.consumers.size(); ++k) EXPECT_EQ(node->consumers[k], nodeOf(r.consumers[k]));
    if (r.ops->setBlurParams) {
      const auto* blurPass = static_cast<const hxPostProcessPassGaussianBlur*>(node->pass);
      EXPECT_EQ(blurPass->offsetX, r.offsetX);
      EXPECT_EQ(blurPass->offsetY, r.offsetY);
      EXPECT_EQ(blurPass->sigma, r.sigma);
      EXPECT_EQ(blurPass->hdr, 0u);
    }
    ASSERT_NE(node->target, nullptr);
    EXPECT_EQ(node->target->formatKey, r.key);
    EXPECT_EQ(node->target->width, r.width);
    EXPECT_EQ(node->target->height, r.height);
  }
  EXPECT_EQ(graph->root, graph->nodes[0]);
  EXPECT_EQ(hxPostProcessGraph::layerOutputNode.inputCount, 1u);
  EXPECT_EQ(hxPostProcessGraph::layerOutputNode.inputs[0], graph->nodes[13]);
  // Node 13 can reuse bright's target because bright's only reader is node 2 and both ask for key
  // 85 at 216 x 120. That one shared pair is why 14 nodes need 13 entries.
  EXPECT_EQ(graph->nodes[12]->target, graph->nodes[0]->target) << "the two format-85 quarter targets share";
  EXPECT_EQ(graph->pool.targets.size, 13u);
  for (hxRenderTarget* t : graph->pool.targets) EXPECT_EQ(t->useCount, 0u);
}

TEST_F(PostProcessGraph, TheDefaultBloomRecordsItsNodesInCreationOrder) {
  make(864, 480);
  graph->buildDefaultBloom();
  makeViews();
  // Executed at 1334 x 750 rather than the 864 x 480 the targets were sized for. Each node's
  // viewport is its prepared size, and only the last node, which feeds the output, uses 1334 x
  // 750.
  const std::string logged = executeLogged(1334, 750);
  EXPECT_EQ(linesOf(logged, "setPixelShader"),
            (std::vector<std::string>{
                "setPixelShader(bright.pso)", "setPixelShader(gaussianBlurGamma.pso)",
                "setPixelShader(gaussianBlur.pso)", "setPixelShader(gaussianBlur.pso)",
                "setPixelShader(gaussianBlur.pso)", "setPixelShader(gaussianBlur.pso)",
                "setPixelShader(gaussianBlur.pso)", "setPixelShader(gaussianBlur.pso)",
                "setPixelShader(gaussianBlur.pso)", "setPixelShader(gaussianBlur.pso)",
                "setPixelShader(gaussianBlurAdd.pso)", "setPixelShader(gaussianBlur.pso)",
                "setPixelShader(gaussianBlurAddGamma.pso)", "setPixelShader(brightCombine.pso)"}));
  const std::vector<std::string> viewports = linesOf(logged, "setViewports");
  const char* sizes[] = {"216,120", "108,60", "108,60", "27,15", "27,15", "6,3",     "6,3",
                         "13,7",    "13,7",   "54,30",  "54,30", "216,120", "216,120", "1334,750"};
  ASSERT_EQ(viewports.size(), 14u);
  for (size_t i = 0; i < 14; ++i)
    EXPECT_EQ(viewports[i], std::string("setViewports(1,[0,0,") + sizes[i] + ",0,1])") << "node " << i + 1;
  EXPECT_EQ(linesOf(logged, "setRenderTargets").back(), "setRenderTargets(1,[out],-)");
  EXPECT_EQ(logged.find(" ! "), std::string::npos) << logged;
  releaseViews();
}

TEST_F(PostProcessGraph, ASecondBloomAppendsFourteenNodesAndTakesOverTheOutput) {
  make(864, 480);
  graph->buildDefaultBloom();
  const uint64_t entries = graph->pool.targets.size;
  graph->buildDefaultBloom();
  ASSERT_EQ(graph->nodes.size, 28u);
  // The second build moves the root to its own first node and the output to its last node, so only
  // the second chain is reached from the root.
  EXPECT_EQ(graph->root, graph->nodes[14]);
  EXPECT_EQ(hxPostProcessGraph::layerOutputNode.inputs[0], graph->nodes[27]);
  EXPECT_EQ(graph->pool.targets.size, entries) << "the second walk reuses the free entries";
  makeViews();
  const std::string logged = executeLogged();
  EXPECT_EQ(linesOf(logged, "draw(").size(), 14u) << "only the new chain records";
  releaseViews();
  // Destruction releases the first chain too (the fixture checks the class counts).
}

TEST_F(PostProcessGraph, ABloomThatCannotMakeANodeLeavesTheGraphAsItWas) {
  // The graph on a heap of its own with room for a few nodes and no more system memory.
  TestHeap small(64u << 10);
  make(864, 480, small.get());
  // The small heap is filled until only 640 bytes are free, so the build cannot finish in it once
  // the fault below denies more system memory.
  void* filler = hxAlloc(small.get(), small.freeBytes() - 640);
  ASSERT_NE(filler, nullptr);
  const uint64_t freeBefore = small.freeBytes();
  log.clear();
  // The fault is cleared right after the build, so later allocations in the test and the fixture
  // are unaffected.
  hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
  graph->buildDefaultBloom();
  hxOsClearFaults();
  EXPECT_EQ(graph->nodes.size, 0u);
  EXPECT_EQ(graph->root, nullptr);
  EXPECT_EQ(graph->pool.targets.size, 0u);
  // Free bytes return to their level before the build, which shows every partial node and target
  // was given back.
  EXPECT_EQ(small.freeBytes(), freeBefore);
  EXPECT_TRUE(log.contains("default bloom could not be built"));
  // No class constants survive the failed build.
  EXPECT_EQ(hxGaussianBlurConstants.instanceCount + hxBrightConstants.instanceCount, 0u);
  EXPECT_EQ(hxPostProcessGraph::layerOutputNode.inputs[0], nullptr);
  // Destroyed here because small goes out of scope at the end of this body, before the fixture's
  // destructor runs. graph is nulled so that destructor skips it, and filler is freed only after
  // the graph.
  hxPostProcessGraph::destroy(graph);
  graph = nullptr;
  hxFree(small.get(), filler);
}

}  // namespace
