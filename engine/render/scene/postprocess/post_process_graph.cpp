/*
 * Owns the post-process nodes and their passes and records them into a render command list.
 * createPass makes a pass from the built-in class table or, for types without a built-in entry,
 * from the caller's factory, and addNode wraps it in a node tracked in nodes. Nodes are joined
 * with link; setRoot walks from the root in dependency order to acquire pool targets, and execute
 * walks again by the same rule to pick free targets and record each pass. The shared
 * layerOutputNode marks the node whose result goes to the caller's view, and a per-graph walk
 * counter stamped on nodes marks which ones the current walk has listed.
 */
#include "engine/render/scene/postprocess/post_process_graph.h"

#include <cstring>
#include <new>

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/render/scene/postprocess/bright_pass.h"
#include "engine/render/scene/postprocess/gaussian_blur_pass.h"
#include "engine/render/render_command.h"
#include "engine/render/shared_resources.h"

namespace {

// A built-in pass type: its object size and operation table. A built-in type with no table
// has its class in a later part of the post-processing and makes no pass yet.
struct PassClass {
  uint32_t size;
  const hxPostProcessPassOps* ops;
  // True for a type in the built-in numbering even when ops is null; false sends createPass to the
  // factory.
  bool builtIn;
};

// Built-in but without a table: createPass logs and returns null without asking the factory.
constexpr PassClass kAbsent = {0, nullptr, true};
// Not built-in: createPass hands the type to the factory.
constexpr PassClass kNoClass = {0, nullptr, false};
constexpr PassClass kBlur(const hxPostProcessPassOps* ops) {
  return {sizeof(hxPostProcessPassGaussianBlur), ops, true};
}

// Indexed by pass type, so each entry's position is its type number; for example, entry 18 is the
// bright pass.
const PassClass kPassClasses[] = {
    kAbsent,                                                                  // 0 depth downscale
    kBlur(&hxGaussianBlurPassOps),                                            // 1
    kBlur(&hxGaussianBlurGammaPassOps),                                       // 2
    kBlur(&hxGaussianBlurAddPassOps),                                         // 3
    kBlur(&hxGaussianBlurAddGammaPassOps),                                    // 4
    kAbsent,                                                                  // 5 SSAO
    kAbsent,                                                                  // 6 SSAO with normal
    kNoClass,                                                                 // 7
    kAbsent,                                                                  // 8 SMAA edge detection
    kAbsent,                                                                  // 9 SMAA weights
    kAbsent,                                                                  // 10 SMAA neighbour blending
    kNoClass,                                                                 // 11
    kNoClass,                                                                 // 12
    kNoClass,                                                                 // 13
    kNoClass,                                                                 // 14
    kNoClass,                                                                 // 15
    kAbsent,                                                                  // 16 filmic tone mapping
    kNoClass,                                                                 // 17
    {sizeof(hxPostProcessPassBright), &hxBrightPassOps, true},                // 18
    {sizeof(hxPostProcessPassBrightCombine), &hxBrightCombinePassOps, true},  // 19
    kAbsent,                                                                  // 20 none (copy)
};
constexpr uint32_t kPassTypeCount = sizeof(kPassClasses) / sizeof(kPassClasses[0]);

}  // namespace

hxPostProcessPass* hxPostProcessGraph::createPass(hxHeap* heap, hxGfxDevice* device, hxShaderCache* shaders,
                                                  hxTextureCache* textures, hxGpuVertexShader* commonVertexShader,
                                                  uint32_t type, const char* name, hxPostProcessPassFactory factory,
                                                  void* factoryData) {
  // Types past the table fall back to the factory exactly like kNoClass.
  const PassClass& c = type < kPassTypeCount ? kPassClasses[type] : kNoClass;
  hxPostProcessPass* pass = nullptr;
  if (c.ops) {
    pass = static_cast<hxPostProcessPass*>(hxAlloc(heap, c.size));
    if (!pass) {
      hxLogStub("post-process: out of memory for a pass of type %u\n", type);
      return nullptr;
    }
    // The whole derived object is zeroed, so pixelShader, vertexShader and program start null
    // before init.
    std::memset(static_cast<void*>(pass), 0, c.size);
    // ops must be set before init because the blur init calls setBlurParams through it.
    pass->ops = c.ops;
  } else if (c.builtIn) {
    hxLogStub("post-process: pass type %u is not built\n", type);
    return nullptr;
  } else {
    // freeNode later frees every pass with hxFree on this heap, so a factory pass has to be
    // allocated from it and come back with ops set, since init is called through ops.
    pass = factory ? factory(heap, type, factoryData, textures) : nullptr;
    if (!pass) {
      hxLogStub("post-process: no pass class for type %u\n", type);
      return nullptr;
    }
  }
  // init returns nothing, so a pass whose shaders failed to load is still returned.
  pass->ops->init(pass, name, heap, device, shaders, textures, commonVertexShader);
  return pass;
}

// ---------------------------------------------------------------------------------------------
// The graph

namespace {

// Indices into shared->rasterizerStates, depthStencilStates and blendStates.
constexpr uint32_t kCullBackRasterizer = 1;
constexpr uint32_t kPostProcessDepthStencil = 3;  // no depth test, no depth writes
constexpr uint32_t kOpaqueBlend = 0;

void lowerUseCount(hxRenderTarget* target) {
  // Stops at zero, so lowering a target more often than its uses leaves it at 0 instead of
  // wrapping.
  if (target && target->useCount > 0) --target->useCount;
}

hxRenderCommand* record(hxRenderCommandList* list, hxRenderExecutor executor) {
  hxRenderCommand* command = list->append();
  // A full list yields null; each caller then skips filling the payload.
  if (command) command->executor = executor;
  return command;
}

void recordOpaqueBlend(const hxGfxSharedResources* shared, hxRenderCommandList* list) {
  if (hxRenderCommand* command = record(list, execSetBlendState))
    command->payload.blend = {{0.0f, 0.0f, 0.0f, 0.0f}, shared->blendStates[kOpaqueBlend], 0xFFFFFFFFu};
}

// A target standing for a view the graph does not own: the same views in both slots.
hxRenderTarget substituteTarget(hxGpuShaderResourceView* view, hxGpuRenderTargetView* target, uint32_t width,
                                uint32_t height) {
  hxRenderTarget t = {};
  // The same view sits in both slots, so a pass picking the linear or the sRGB view gets the same
  // one.
  t.linearView = t.srgbView = view;
  t.linearTarget = t.srgbTarget = target;
  t.width = width;
  t.height = height;
  return t;
}

}  // namespace

// One static node for every graph; buildDefaultBloom points its only input at its own combine.
hxPostProcessNode hxPostProcessGraph::layerOutputNode = {};

hxPostProcessGraph::hxPostProcessGraph(hxHeap* graphHeap, hxGfxDevice* gfxDevice, hxShaderCache* shaderCache,
                                       hxTextureCache* textureCache, hxGpuVertexShader* vertexShader, uint32_t w,
                                       uint32_t h, hxPostProcessPassFactory factory, void* data)
    : nodes(graphHeap),
      pool(graphHeap, gfxDevice),
      shaders(shaderCache),
      textures(textureCache),
      heap(graphHeap),
      device(gfxDevice),
      root(nullptr),
      width(w),
      height(h),
      factoryCallback(factory),
      factoryData(data),
      commonVertexShader(vertexShader),
      poolMissLogged(0),
      walk(0) {}

void hxPostProcessGraph::beginWalk(const NodeList& list) {
  // Only a call with an empty list starts a new walk; the recursive calls of the same walk find
  // nodes already appended and keep the stamp.
  if (list.size != 0) return;
  // On wrapping to 0 every node's stamp is reset and the counter set to 1, so no stale stamp can
  // equal the current one.
  if (++walk == 0) {  // wrapped: no node may look listed
    for (hxPostProcessNode* node : nodes) node->walk = 0;
    walk = 1;
  }
}

void hxPostProcessGraph::append(NodeList* list, hxPostProcessNode* node) {
  list->pushBack(node);
  // The stamp is what listed() is checked against for the rest of this walk.
  node->walk = walk;
}

bool hxPostProcessGraph::inputsListed(const hxPostProcessNode* node) const {
  for (uint32_t i = 0; i < node->inputCount; ++i)
    if (hxIsRealInput(node->inputs[i]) && !listed(node->inputs[i])) return false;
  return true;
}

hxPostProcessGraph* hxPostProcessGraph::create(hxHeap* heap, hxGfxDevice* device, hxShaderCache* shaders,
                                               hxTextureCache* textures, hxGpuVertexShader* commonVertexShader,
                                               uint32_t width, uint32_t height, hxPostProcessPassFactory factory,
                                               void* factoryData) {
  void* block = hxAlloc(heap, sizeof(hxPostProcessGraph));
  if (!block) {
    hxLogStub("post-process: out of memory for a graph\n");
    return nullptr;
  }
  // Placement new into heap memory; destroy runs the destructor and frees the block on the same
  // heap.
  return new (block) hxPostProcessGraph(heap, device, shaders, textures, commonVertexShader, width, height, factory,
                                        factoryData);
}

void hxPostProcessGraph::destroy(hxPostProcessGraph* graph) {
  if (!graph) return;
  // Targets go before the nodes whose target pointers refer to them.
  graph->pool.destroyTargets();
  // Frees the root and every node reachable from it through consumers.
  if (graph->root) graph->removeNode(graph->root);
  graph->root = nullptr;
  // Chains the root does not reach (a build that replaced an earlier one) go too.
  while (graph->nodes.size > 0) graph->freeNode(graph->nodes[graph->nodes.size - 1]);
  graph->nodes.clear();
  hxHeap* heap = graph->heap;
  graph->~hxPostProcessGraph();
  hxFree(heap, graph);
}

hxPostProcessNode* hxPostProcessGraph::addNode(uint32_t type, const char* name, uint32_t sizeDivisor) {
  // A divisor of 0 would divide by zero when target sizes are computed.
  if (sizeDivisor == 0) {
    hxLogStub("post-process: node '%s' has a size divisor of 0; it is not added\n", name ? name : "");
    return nullptr;
  }
  hxPostProcessPass* pass =
      createPass(heap, device, shaders, textures, commonVertexShader, type, name, factoryCallback, factoryData);
  if (!pass) {
    hxLogStub("post-process: node '%s' has no pass of type %u; it is not added\n", name ? name : "", type);
    return nullptr;
  }
  hxPostProcessNode* node = static_cast<hxPostProcessNode*>(hxAlloc(heap, sizeof(hxPostProcessNode)));
  if (!node || !nodes.pushBack(node)) {
    hxLogStub("post-process: out of memory for node '%s'\n", name ? name : "");
    // Unwinds in reverse: the node block, then the pass's class resources, then the pass memory.
    if (node) hxFree(heap, node);
    pass->ops->release(pass, heap, device, shaders, textures);
    pass->ops = &hxPostProcessPassBaseOps;
    hxFree(heap, pass);
    return nullptr;
  }
  *node = {};
  node->pass = pass;
  // A pass wanting more inputs than a node has slots keeps only hxPostProcessNodeSlots of them.
  node->inputCount = pass->inputCount < hxPostProcessNodeSlots ? pass->inputCount : hxPostProcessNodeSlots;
  node->sizeDivisor = sizeDivisor;
  return node;
}

bool hxPostProcessGraph::link(hxPostProcessNode* node, uint32_t slot, hxPostProcessNode* producer) {
  const bool real = hxIsRealInput(producer);
  // slot is checked against the slot array, not inputCount; slots at or past inputCount are never
  // read by the walks or recording.
  if (slot >= hxPostProcessNodeSlots || (real && producer->consumerCount >= hxPostProcessNodeSlots)) {
    hxLogStub("post-process: input slot %u or the producer's consumers are full; not linked\n", slot);
    return false;
  }
  node->inputs[slot] = producer;
  // Markers get no consumer entry, having no node behind them.
  if (real) producer->consumers[producer->consumerCount++] = node;
  return true;
}

void hxPostProcessGraph::freeNode(hxPostProcessNode* node) {
  for (uint64_t i = 0; i < nodes.size; ++i) {
    if (nodes[i] == node) {
      // removeSwap moves the last node into the gap, so the order of nodes changes.
      nodes.removeSwap(i);
      break;
    }
  }
  // Clears the shared output node's input if it named this node, so no graph keeps a pointer to
  // freed memory.
  if (layerOutputNode.inputs[0] == node) layerOutputNode.inputs[0] = nullptr;
  hxPostProcessPass* pass = node->pass;
  pass->ops->release(pass, heap, device, shaders, textures);
  pass->ops = &hxPostProcessPassBaseOps;
  hxFree(heap, pass);
  hxFree(heap, node);
}

// Depth-first along consumers, appending a node only when all its real inputs are listed; a node
// reached early returns and is appended when the walk arrives through its last input, as the bloom
// combine is, reached only through the final up blur.
void hxPostProcessGraph::orderNodes(hxPostProcessNode* node, NodeList* list) {
  beginWalk(*list);
  // The output node is never appended, so it is never recorded as a pass.
  if (node == &layerOutputNode || !inputsListed(node)) return;
  append(list, node);
  for (uint32_t i = 0; i < node->consumerCount; ++i)
    if (!listed(node->consumers[i])) orderNodes(node->consumers[i], list);
}

void hxPostProcessGraph::prepareTargets(hxPostProcessNode* node, NodeList* list) {
  beginWalk(*list);
  if (!inputsListed(node)) return;
  // Integer division: width 1920 with divisor 4 asks for 480, and a divisor above the width asks
  // for 0.
  const hxRenderTargetDesc desc = {node->pass->outputFormat, width / node->sizeDivisor, height / node->sizeDivisor};
  // The consumer count is passed as the target's uses; each consuming node lowers it once when
  // prepared, and an edge to the output node lowers it below.
  node->target = pool.acquire(desc, node->consumerCount, node->sizeDivisor);
  for (uint32_t i = 0; i < node->inputCount; ++i)
    if (hxIsRealInput(node->inputs[i])) lowerUseCount(node->inputs[i]->target);
  append(list, node);
  for (uint32_t i = 0; i < node->consumerCount; ++i) {
    hxPostProcessNode* consumer = node->consumers[i];
    // The output node is shared by every graph, so its own input slot may name another graph's
    // node: the node that reaches it here is its input in this graph.
    if (consumer == &layerOutputNode) {
      lowerUseCount(node->target);
    } else if (!listed(consumer)) {
      prepareTargets(consumer, list);
    }
  }
}

// The output node is shared by every graph and never freed, so it is not collected.
void hxPostProcessGraph::collectConsumers(hxPostProcessNode* node, NodeList* list) {
  beginWalk(*list);
  // The listed check keeps a node reached along two paths from being collected twice.
  if (node == &layerOutputNode || listed(node)) return;
  append(list, node);
  for (uint32_t i = 0; i < node->consumerCount; ++i) collectConsumers(node->consumers[i], list);
}

void hxPostProcessGraph::setRoot(hxPostProcessNode* node) {
  root = node;
  // A null node clears the root and acquires no targets.
  if (!node) return;
  NodeList list(heap);
  prepareTargets(node, &list);
  list.clear();
}

void hxPostProcessGraph::removeNode(hxPostProcessNode* node) {
  if (!node) return;
  NodeList list(heap);
  collectConsumers(node, &list);
  // If the root was among the collected nodes it is about to be freed, so it is cleared first.
  if (root && listed(root)) root = nullptr;
  // Freeing happens only after the whole walk, so collectConsumers never reads a freed node.
  for (hxPostProcessNode* n : list) freeNode(n);
  list.clear();
}

void hxPostProcessGraph::execute(const hxGfxCamera* camera, uint32_t outputWidth, uint32_t outputHeight,
                                 hxGpuRenderTargetView* outputView, hxGpuShaderResourceView* sceneColorView,
                                 hxGpuDepthStencilView* depthStencilView,
                                 hxGpuDepthStencilView* readOnlyDepthStencilView,
                                 hxGpuShaderResourceView* sceneDepthView, const void*, hxFrameAllocator* allocator,
                                 const hxGfxSharedResources* shared, const void* layerSceneTargets,
                                 hxRenderCommandList* list) {
  // With no root nothing is recorded, not even the state changes.
  if (!root) return;
  recordPasses(camera, outputWidth, outputHeight, outputView, sceneColorView, depthStencilView,
               readOnlyDepthStencilView, sceneDepthView, allocator, shared, layerSceneTargets, list);
}

void hxPostProcessGraph::recordPasses(const hxGfxCamera* camera, uint32_t outputWidth, uint32_t outputHeight,
                                      hxGpuRenderTargetView* outputView, hxGpuShaderResourceView* sceneColorView,
                                      hxGpuDepthStencilView* depthStencilView,
                                      hxGpuDepthStencilView* readOnlyDepthStencilView,
                                      hxGpuShaderResourceView* sceneDepthView, hxFrameAllocator* allocator,
                                      const hxGfxSharedResources* shared, const void* layerSceneTargets,
                                      hxRenderCommandList* list) {
  NodeList order(heap);
  // The order is rebuilt on every call, so links changed since the last frame take effect.
  orderNodes(root, &order);

  // Rasterizer, depth-stencil and quad are bound once before any pass, since every pass draws the
  // same quad.
  if (hxRenderCommand* command = record(list, execSetRasterizerState))
    command->payload.rasterizer.state = shared->rasterizerStates[kCullBackRasterizer];
  if (hxRenderCommand* command = record(list, execSetDepthStencilState))
    command->payload.depthStencil = {shared->depthStencilStates[kPostProcessDepthStencil], 0xFFFFFFFFu};
  shared->recordBindQuad(list);

  hxRenderTarget sceneColor = substituteTarget(sceneColorView, nullptr, width, height);
  hxRenderTarget sceneDepth = substituteTarget(sceneDepthView, nullptr, width, height);
  hxRenderTarget empty = substituteTarget(nullptr, nullptr, width, height);
  hxRenderTarget output = substituteTarget(nullptr, outputView, outputWidth, outputHeight);

  for (hxPostProcessNode* node : order) {
    // The inputs: markers by their stand-ins, a node the pool had no target for as an empty one.
    hxRenderTarget* inputs[hxPostProcessNodeSlots] = {};
    for (uint32_t i = 0; i < node->inputCount; ++i) {
      hxPostProcessNode* in = node->inputs[i];
      // Marker values are compared as integers before anything dereferences the pointer.
      const intptr_t marker = reinterpret_cast<intptr_t>(in);
      if (marker == InputSceneColor) {
        inputs[i] = &sceneColor;
      } else if (marker == InputSceneDepth) {
        inputs[i] = &sceneDepth;
      } else if (marker == InputEmpty || !hxIsRealInput(in) || !in->target) {
        inputs[i] = &empty;
      } else {
        inputs[i] = in->target;
      }
    }

    hxRenderTarget* target = nullptr;
    // Only the first consumer is checked: a node whose first consumer is the output node writes to
    // the caller's view.
    const bool feedsOutput = node->consumerCount > 0 && node->consumers[0] == &layerOutputNode;
    if (feedsOutput) {
      target = &output;
      node->target = nullptr;
    } else {
      const hxRenderTargetDesc desc = {node->pass->outputFormat, width / node->sizeDivisor,
                                       height / node->sizeDivisor};
      // The target is picked afresh each frame by the node's format, size and consumer count.
      target = pool.findFree(desc, node->consumerCount);
      node->target = target;
      // Opaque blend is recorded before each pool-target pass; the output pass keeps whatever
      // blend was last set.
      if (target) recordOpaqueBlend(shared, list);
    }

    if (target) {
      if (hxRenderCommand* command = record(list, execSetViewports)) {
        hxViewportsPayload& p = command->payload.viewports;
        // The viewport covers the whole target, so a quarter-size target gets a quarter-size
        // viewport.
        p.viewports[0] = {0.0f, 0.0f, float(target->width), float(target->height), 0.0f, 1.0f};
        p.count = 1;
      }
      node->pass->ops->render(node->pass, camera, inputs, node->inputCount, target, depthStencilView,
                              readOnlyDepthStencilView, allocator, shared, layerSceneTargets, list);
    } else if (!poolMissLogged) {
      poolMissLogged = 1;
      hxLogStub("post-process: no free %u x %u target for a node of divisor %u; the node is not recorded\n",
                width / node->sizeDivisor, height / node->sizeDivisor, node->sizeDivisor);
    }

    // Drops one use of each producer's target this node has read, the same as in prepareTargets.
    for (uint32_t i = 0; i < node->inputCount; ++i)
      if (hxIsRealInput(node->inputs[i])) lowerUseCount(node->inputs[i]->target);
  }
  // Leaves opaque blend set once every pass is recorded.
  recordOpaqueBlend(shared, list);
  order.clear();
}
