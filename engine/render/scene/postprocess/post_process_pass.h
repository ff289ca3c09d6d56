// hxPostProcessPass: the base of every post-process pass, the object a graph node owns. A pass
// knows its shaders, parameters and input count, names the format of the target it writes, and
// records one full-screen draw per frame. A class is a table of operations (init, release,
// render, and setBlurParams for the blur classes) plus the fields it appends to this record.
// The graph allocates a pass from its heap (hxPostProcessGraph::createPass), inits it once,
// renders it on the render job, releases it and puts hxPostProcessPassBaseOps back before freeing
// it. Programs and class constant buffers come from the device's heap. A class whose shader takes
// parameters shares one constant buffer among all its instances, process-wide (not locked: graphs
// are built and destroyed outside frame recording).
#pragma once
#include <cstdint>

#include "platform/gfx/gpu.h"

struct hxConstantBuffer;
struct hxConstantBufferMemberDesc;
struct hxFrameAllocator;
struct hxGfxCamera;
struct hxGfxDevice;
struct hxGfxSharedResources;
struct hxHeap;
struct hxPostProcessPass;
struct hxRenderCommandList;
struct hxRenderTarget;
struct hxShaderCache;
struct hxShaderProgram;
struct hxTextureCache;

// The pass type a graph node names, and the class it builds.
enum hxPostProcessPassType : uint32_t {
  PostProcessPassDownScaleDepth = 0,
  PostProcessPassGaussianBlur = 1,
  PostProcessPassGaussianBlurGamma = 2,
  PostProcessPassGaussianBlurAdd = 3,
  PostProcessPassGaussianBlurAddGamma = 4,
  PostProcessPassSsao = 5,
  PostProcessPassSsaoWithNormal = 6,
  PostProcessPassSmaaEdgeDetection = 8,
  PostProcessPassSmaaWeightCalculation = 9,
  PostProcessPassSmaaNeighborBlending = 10,
  PostProcessPassFilmicToneMapping = 16,
  PostProcessPassBright = 18,
  PostProcessPassBrightCombine = 19,
  PostProcessPassNone = 20,
};

struct hxPostProcessPassOps {
  // Once, right after the object is made: stores the name hash, sets the defaults, takes the
  // class's constant-buffer share, sets input count and output format, loads shaders and
  // textures and allocates the program from the device's heap.
  void (*init)(hxPostProcessPass* pass, const char* name, hxHeap* heap, hxGfxDevice* device, hxShaderCache* shaders,
               hxTextureCache* textures, hxGpuVertexShader* commonVertexShader);
  // Undoes init; does not free the object.
  void (*release)(hxPostProcessPass* pass, hxHeap* heap, hxGfxDevice* device, hxShaderCache* shaders,
                  hxTextureCache* textures);
  // Records the pass into list. inputs are the node's input targets in slot order (without one
  // the node writes in place); the graph has already recorded the quad, blend state and
  // viewport. layerSceneTargets is the render layer's; no built-in pass reads it.
  void (*render)(hxPostProcessPass* pass, const hxGfxCamera* camera, hxRenderTarget* const* inputs, uint32_t inputCount,
                 hxRenderTarget* output, hxGpuDepthStencilView* depthStencil,
                 hxGpuDepthStencilView* readOnlyDepthStencil, hxFrameAllocator* allocator,
                 const hxGfxSharedResources* shared, const void* layerSceneTargets, hxRenderCommandList* list);
  // The blur classes only (null elsewhere).
  void (*setBlurParams)(hxPostProcessPass* pass, float offsetX, float offsetY, float sigma, uint32_t hdr);
};

struct hxPostProcessPass {
  const hxPostProcessPassOps* ops;
  hxGpuVertexShader* vertexShader;  // the class's own (blur, SSAO); the others use the graph's common one
  hxGpuPixelShader* pixelShader;
  hxShaderProgram* program;
  uint32_t nameHash;      // FNV-1a of the node's name
  uint32_t inputCount;    // input slots the graph gives the node
  uint32_t outputFormat;  // request format of the target the pass writes
};

// The base class: init stores the name hash; release and render do nothing.
extern const hxPostProcessPassOps hxPostProcessPassBaseOps;
void hxPostProcessPassBaseInit(hxPostProcessPass* pass, const char* name);

// A class's constant buffer and its instance count, process-wide. The first share creates the
// dynamic buffer (record and descriptors from the device's heap); the last one given back
// releases it. Every share counts, whether or not the device made the buffer.
struct hxPassClassConstants {
  const hxConstantBufferMemberDesc* members;
  uint32_t memberCount;
  uint32_t size;  // bytes of the block
  hxConstantBuffer* buffer;
  uint32_t instanceCount;
};
hxConstantBuffer* hxTakeClassConstants(hxPassClassConstants* constants, hxGfxDevice* device);
void hxGiveBackClassConstants(hxPassClassConstants* constants, hxGfxDevice* device);

// Recorders the pass classes share, one command each except where said.
// OMSetRenderTargets with view alone (no depth-stencil view), then its clear to (0, 0, 0, 0).
void hxPassRecordOutput(hxRenderCommandList* list, hxGpuRenderTargetView* view);
// PSSetShaderResources of count views from slot 15 (count at most 8); null views unbind.
void hxPassRecordInputs(hxRenderCommandList* list, hxGpuShaderResourceView* const* views, uint32_t count);
// PSSetConstantBuffers, or VSSetConstantBuffers with vertexStage, of block at slot 10.
void hxPassRecordConstantBuffer(hxRenderCommandList* list, hxConstantBuffer* block, bool vertexStage);
// The program command, then a draw of the 4 quad vertices from vertex 0.
void hxPassRecordDraw(hxRenderCommandList* list, const hxShaderProgram* program);

// Input i of a render call, or null when the graph gave fewer inputs (binds nothing).
inline hxRenderTarget* hxPassInput(hxRenderTarget* const* inputs, uint32_t inputCount, uint32_t i) {
  return inputs && i < inputCount ? inputs[i] : nullptr;
}
