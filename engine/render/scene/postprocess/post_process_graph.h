// hxPostProcessGraph: the post-process graph of a render layer: full-screen passes wired into a
// directed acyclic graph whose nodes render into pooled targets sized as fractions of the
// layer's off-screen size. The layer creates it (from its heap) and destroys it; a builder adds
// the nodes, wires them and calls setRoot once; execute records every node each frame in an
// order where each node follows all its inputs. Nodes and passes come from the graph's heap.
// Built on the thread that creates the layer, recorded on the render job, destroyed on the main
// thread: one at a time, no lock.
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"
#include "engine/render/scene/postprocess/render_target_pool.h"
#include "platform/gfx/gpu.h"

struct hxFrameAllocator;
struct hxGfxCamera;
struct hxGfxDevice;
struct hxGfxSharedResources;
struct hxHeap;
struct hxPostProcessPass;
struct hxRenderCommandList;
struct hxShaderCache;
struct hxTextureCache;

// A factory hook for pass types without a built-in class: the pass object (its operation
// table set, not yet initialised) or null. None is installed anywhere in the engine.
typedef hxPostProcessPass* (*hxPostProcessPassFactory)(hxHeap* heap, uint32_t type, void* data,
                                                       hxTextureCache* textures);

constexpr uint32_t hxPostProcessNodeSlots = 4;

// One pass of a graph. An input slot holds a node or one of the input markers below; a node
// lists the nodes that read it as its consumers, in the order they were wired.
struct hxPostProcessNode {
  hxPostProcessNode* inputs[hxPostProcessNodeSlots];
  hxPostProcessNode* consumers[hxPostProcessNodeSlots];
  hxPostProcessPass* pass;  // owned
  hxRenderTarget* target;   // the pool entry of this frame; null when the pool had none for it
  uint32_t inputCount;      // slots in use, from the pass
  uint32_t consumerCount;
  uint32_t sizeDivisor;  // the target is graph width / divisor x graph height / divisor
  uint32_t walk;         // the graph walk that last listed the node (the list's membership test)
};

// Input markers: stand-ins for the layer's scene colour, its scene depth and an input with no
// view. They are never walked and carry no use count.
enum hxPostProcessInputMarker : intptr_t {
  InputSceneColor = -3,
  InputSceneDepth = -4,
  InputEmpty = -5,
};
inline hxPostProcessNode* hxPostProcessMarker(hxPostProcessInputMarker marker) {
  return reinterpret_cast<hxPostProcessNode*>(marker);
}
// A node pointer, neither null nor a marker.
inline bool hxIsRealInput(const hxPostProcessNode* input) {
  return input && (reinterpret_cast<intptr_t>(input) < InputEmpty || reinterpret_cast<intptr_t>(input) > 0);
}

struct hxPostProcessGraph {
  hxInlineArray<hxPostProcessNode*, 32> nodes;  // every node added, for removal
  hxRenderTargetPool pool;
  hxShaderCache* shaders;
  hxTextureCache* textures;
  hxHeap* heap;  // nodes, passes, temporary lists
  hxGfxDevice* device;
  hxPostProcessNode* root;  // where ordering and recording start; null until setRoot
  uint32_t width;           // the layer's off-screen size
  uint32_t height;
  hxPostProcessPassFactory factoryCallback;
  void* factoryData;
  hxGpuVertexShader* commonVertexShader;  // the shared resources' post-process vertex shader
  uint32_t poolMissLogged;                // a node without a free pool entry was reported
  uint32_t walk;                          // the current walk; a walk starts with an empty list

  // The one node that stands for a layer's final output, shared by all graphs: input count 1,
  // its input the final node of the graph last wired to it. Never ordered, never given a pool
  // target, never freed.
  static hxPostProcessNode layerOutputNode;

  hxPostProcessGraph(hxHeap* heap, hxGfxDevice* device, hxShaderCache* shaders, hxTextureCache* textures,
                     hxGpuVertexShader* commonVertexShader, uint32_t width, uint32_t height,
                     hxPostProcessPassFactory factory, void* factoryData);
  hxPostProcessGraph(const hxPostProcessGraph&) = delete;
  hxPostProcessGraph& operator=(const hxPostProcessGraph&) = delete;

  // A graph from heap; null (logged) when the heap cannot hold it.
  static hxPostProcessGraph* create(hxHeap* heap, hxGfxDevice* device, hxShaderCache* shaders,
                                    hxTextureCache* textures, hxGpuVertexShader* commonVertexShader, uint32_t width,
                                    uint32_t height, hxPostProcessPassFactory factory, void* factoryData);
  // Releases the pool's targets, removes the root's nodes and then every node still held (a
  // chain a later build cut off), empties the arrays and frees the graph to its heap.
  static void destroy(hxPostProcessGraph* graph);

  // The pass of the type (hxPostProcessPassType), allocated from heap and initialised through
  // its own table with the node's name; a type without a built-in class goes to the factory
  // hook. Null, logged, allocating nothing, when the type has no class (or its class is not
  // part of this build), the hook gives none, or the heap is exhausted.
  static hxPostProcessPass* createPass(hxHeap* heap, hxGfxDevice* device, hxShaderCache* shaders,
                                       hxTextureCache* textures, hxGpuVertexShader* commonVertexShader, uint32_t type,
                                       const char* name, hxPostProcessPassFactory factory, void* factoryData);

  // A node with a new pass of the type, no inputs or consumers, appended to nodes. Null, logged,
  // with nothing kept, when the pass cannot be made or the heap cannot hold the node.
  hxPostProcessNode* addNode(uint32_t type, const char* name, uint32_t sizeDivisor);
  // Feeds producer (a node or a marker) into slot of node: a real producer lists node as a
  // consumer. False (logged, nothing changed) for a slot or a consumer list that is full.
  static bool link(hxPostProcessNode* node, uint32_t slot, hxPostProcessNode* producer);
  // Makes node the root and, when it is not null, acquires the pool targets of one simulated
  // frame from it.
  void setRoot(hxPostProcessNode* node);
  // Records every node reachable from the root, in order, into list; nothing without a root.
  // camera, the two depth-stencil views, allocator, shared and layerSceneTargets go unchanged
  // to every pass; the node that feeds the layer's output renders into outputView at the
  // output size. A node the pool has no free target for is not recorded (logged once per
  // graph); its readers take it as InputEmpty. Every pool use count is 0 at the end.
  void execute(const hxGfxCamera* camera, uint32_t outputWidth, uint32_t outputHeight,
               hxGpuRenderTargetView* outputView, hxGpuShaderResourceView* sceneColorView,
               hxGpuDepthStencilView* depthStencilView, hxGpuDepthStencilView* readOnlyDepthStencilView,
               hxGpuShaderResourceView* sceneDepthView, const void* unused, hxFrameAllocator* allocator,
               const hxGfxSharedResources* shared, const void* layerSceneTargets, hxRenderCommandList* list);
  // Releases and frees node and every node reachable from it along consumers (not
  // layerOutputNode), removing them from nodes.
  void removeNode(hxPostProcessNode* node);

  // The default bloom: a bright pass at 1/4, blurred down levels at 1/8, 1/32 and 1/128, up
  // levels at 1/64, 1/16 and 1/4 (the last two adding a down level back in) and a combine with
  // the scene colour into the layer's output; the bright node becomes the root. A second call
  // appends another 14 nodes and takes over layerOutputNode. When a node cannot be made the
  // nodes made so far are released and the graph is left as it was (logged).
  void buildDefaultBloom();

  // The walks. Each list is an ordered list of nodes, empty when the walk starts; a node is in
  // it when the walk has stamped it.
  typedef hxInlineArray<hxPostProcessNode*, 64> NodeList;
  void orderNodes(hxPostProcessNode* node, NodeList* list);
  void prepareTargets(hxPostProcessNode* node, NodeList* list);
  void collectConsumers(hxPostProcessNode* node, NodeList* list);
  void recordPasses(const hxGfxCamera* camera, uint32_t outputWidth, uint32_t outputHeight,
                    hxGpuRenderTargetView* outputView, hxGpuShaderResourceView* sceneColorView,
                    hxGpuDepthStencilView* depthStencilView, hxGpuDepthStencilView* readOnlyDepthStencilView,
                    hxGpuShaderResourceView* sceneDepthView, hxFrameAllocator* allocator,
                    const hxGfxSharedResources* shared, const void* layerSceneTargets, hxRenderCommandList* list);

 private:
  // Releases, destroys and frees one node and its pass, and takes it out of nodes.
  void freeNode(hxPostProcessNode* node);
  // A new walk when the list is empty.
  void beginWalk(const NodeList& list);
  bool listed(const hxPostProcessNode* node) const { return node->walk == walk; }
  void append(NodeList* list, hxPostProcessNode* node);
  bool inputsListed(const hxPostProcessNode* node) const;
};
