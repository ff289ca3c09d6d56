// hxGfxEngine: the program's one graphics engine. It owns the device and its immediate context,
// two heaps (A for render records, B for command-list growth), the two render-command lists and
// frame allocators (one recording, one executing; swapped every frame), the renderer's asset
// caches, the dynamic vertex and index buffers, the shared render resources, the ESM shadow
// filter and the render lock.
// Start-up and shutdown run on the main thread as ordered lists of steps; a device that cannot
// be created fails start-up after releasing what was made. Afterwards the render job records
// into the recording list on a worker while the main thread replays the executing one under the
// render lock; the swap runs on the main thread between frames. The object lives by value in the
// engine-systems block and is large (the lists hold 65,535 commands inline): never on a stack.
#pragma once
#include <cstdint>

#include "engine/core/heap.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/dynamic_buffer.h"
#include "engine/render/frame_allocator.h"
#include "engine/render/model.h"
#include "engine/render/render_command.h"
#include "engine/render/renderable.h"
#include "engine/render/shader_cache.h"
#include "engine/render/shader_set.h"
#include "engine/render/shadow_filter_esm.h"
#include "engine/render/shared_resources.h"
#include "engine/render/texture_cache.h"
#include "platform/os/thread.h"

struct hxFileSystem;
struct hxGfxCamera;
struct hxGfxContext;
struct hxGfxDevice;
struct hxGfxRenderLayer;
struct hxInputLayout;
struct hxJobSystem;
struct hxRenderScene;
struct hxRenderView;
struct hxRenderer;
struct hxRendererOps;
struct hxTexture;

// A swap chain as game code and scripts hold it; the holder comes from heap A.
struct hxSwapChain {
  hxGpuSwapChain* swapChain;  // null when the device refused it
};

// The palette word of a skinned item that found no row: it is not drawn.
constexpr uint16_t hxNoPalette = 0x7FFF;

enum hxRendererType : uint32_t {
  RendererTypeForward = 0,
};

// Bits of mode0Flag, the flag word of the frame's scene collection.
enum hxGfxMode0Flag : uint32_t {
  GfxMode0NoShadows = 1,
  GfxMode0NoVisibilityCells = 2,
};

struct hxGfxEngine {
  static constexpr uint64_t kDynamicVertexBytes = 4u << 20;
  static constexpr uint64_t kDynamicIndexBytes = 1u << 20;
  static constexpr uint64_t kPaletteStagingBytes = uint64_t(hxSkinPaletteRows) * hxSkinPaletteRowBytes;

  hxRenderCommandList listA;
  hxRenderCommandList listB;
  hxRenderCommandList* executingList = nullptr;
  hxRenderCommandList* recordingList = nullptr;
  hxShaderSetCache shaderSets;
  hxShaderCache shaderCache;
  hxTextureCache textureCache;
  hxModelCache models;
  hxShaderSetListContext shaderSetLists = {};  // where renderables' shader-set lists come from
  hxRenderableLoader renderables = {};
  hxLodTableLoader lodTables = {};  // the mesh component's LOD tables
  hxGfxSharedResources shared = {};
  hxHeap heapA = {};  // render records, caches, device wrappers
  hxHeap heapB = {};  // command-list growth
  hxShadowFilterEsm shadowFilter = {};
  hxFrameAllocator frameAllocators[2] = {};
  hxFrameAllocator* executingAllocator = nullptr;
  hxFrameAllocator* recordingAllocator = nullptr;
  hxJobSystem* jobSystem = nullptr;  // kept only
  hxFileSystem* fileSystem = nullptr;
  hxGfxDevice* device = nullptr;
  hxGfxContext* context = nullptr;
  hxDynamicBuffer dynamicVertexBuffer = {};
  hxDynamicBuffer dynamicIndexBuffer = {};
  hxGfxCamera* currentCamera = nullptr;
  hxGfxRenderLayer* currentRenderLayer = nullptr;  // the layer whose frame began last (scene library)
  hxGfxCamera* currentLayerCamera = nullptr;  // the current layer's camera of this frame, set by render
  // The table createRenderer gives forward renderers: the scene library registers its full table
  // at start-up; before that it is hxForwardRendererOps, which cannot draw.
  const hxRendererOps* rendererOps = nullptr;
  uint32_t mode0Flag = 0;  // renderer mode 0; bit 0 changed at run time by quality and resizing
  // The frame's scene collection, from beginAdd to endRender (scene library); null outside it.
  // mode0Flag is its flag word (hxGfxMode0Flag).
  hxRenderView** frameViews = nullptr;   // on heap B
  hxRenderView* shadowViews = nullptr;   // one per frame view, on heap B after a 16-byte header
  uint32_t frameViewCount = 0;
  hxRenderScene* currentScene = nullptr;  // the scene the frame added
  uint32_t mode2Flag = 0;  // renderer mode 2 (the shipped one)
  // Handed to every new render layer's post-process graph as its pass-factory hook; never set.
  void* passFactoryHook[2] = {};
  uint8_t* paletteStaging = nullptr;  // this frame's rows, in the recording allocator
  uint32_t paletteSlotCount = 0;      // rows taken this frame
  uint32_t paletteWidth = 0;          // widest row written this frame, in texels
  uint32_t paletteRefused = 0;        // 1 once a row was refused this frame (logged once)
  hxTexture* ggxLut = nullptr;
  hxOsCriticalSection renderLock = {};
  uint32_t renderLockReady = 0;

  // Scripts may name the engine while it exists.
  hxGfxEngine();
  ~hxGfxEngine();
  hxGfxEngine(const hxGfxEngine&) = delete;
  hxGfxEngine& operator=(const hxGfxEngine&) = delete;

  // Runs the start-up steps over heap A's, heap B's and the frame region (split in two halves),
  // keeping the job and file systems. False, logged, when a heap or the device cannot be made;
  // whatever was made is released first. Missing content (shaders, the ggxLUT texture) leaves
  // its slots empty and is no failure. rendererMode 0 and 2 set their flags; others set none.
  bool init(hxJobSystem* jobs, hxFileSystem* files, void* heapABase, uint64_t heapASize, void* heapBBase,
            uint64_t heapBSize, void* frameBase, uint64_t frameSize, uint32_t rendererMode);
  // Runs the shutdown steps, after the lists were drained. Releases everything init made.
  void shutdown();

  // Replays the executing list, empties it and rewinds the executing allocator to its last mark.
  void flushRenderCommands();
  // Exchanges the lists' and allocators' roles, reserves the skin-palette staging block in the
  // allocator that now records, flips the frame parity and the dynamic buffers' halves.
  void swapRenderCommandLists();
  // Under the render lock: flush, swap, flush, swap, then both lists cleared to their inline
  // storage; roles and parity end as they began.
  void drainRenderCommands();

  // The staging row of this frame's next palette slot, for a skeleton of jointCount joints, and
  // the slot in *slot. Null, logged, when the joints do not fit a row, the frame's rows are all
  // taken or there is no staging block.
  uint8_t* reservePaletteRow(uint32_t jointCount, uint32_t* slot);
  // Writes the skeleton's palette into the next free row and returns its slot; hxNoPalette
  // (logged once a frame) when no row is left.
  uint32_t addSkinPalette(const hxSkeleton* skeleton);
  // Writes the skinning transforms of the skeleton's first joints (at most a row's 128; more
  // are logged and left out) at destination, two texels a joint, and widens paletteWidth to
  // them. Returns the address after the last joint written.
  uint8_t* writeSkinPalette(uint8_t* destination, const hxSkeleton* skeleton);
  // The joints of the skeleton that fit one row.
  static uint32_t paletteJoints(const hxSkeleton* skeleton);

  // Recorders into the recording list.
  // Input assembler of one dynamic-buffer stream (stride 36, triangle list, no index buffer),
  // then a draw of vertexCount vertices from the start.
  void recordDrawDynamic(const hxDynamicBuffer* buffer, hxInputLayout* layout, uint32_t byteOffset,
                         uint32_t vertexCount);
  // vertexCount vertices from startVertex with what is bound.
  void recordDraw(uint32_t vertexCount, uint32_t startVertex);
  // Rasterizer state 0.
  void recordSetRasterizerState();
  // The shared back-face-culling rasterizer state (state 1).
  void recordSetCullBackRasterizerState();
  // indexCount indices from startIndex, with baseVertex added, with what is bound.
  void recordDrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex);
  // instanceCount instances of indexCount indices from startIndex and startInstance.
  void recordDrawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex,
                                  int32_t baseVertex, uint32_t startInstance);
  // view as the only render target, with depthView (null: none).
  void recordSetRenderTarget(hxGpuRenderTargetView* view, hxGpuDepthStencilView* depthView);
  // block's device buffer at pixel constant-buffer slot.
  void recordSetPSConstantBuffer(uint32_t slot, hxConstantBuffer* block);
  // Buffers from slot 0; at most 4 (the rest are dropped, logged).
  void recordSetInputAssembler(hxGpuBuffer* const* vertexBuffers, const uint32_t* strides, const uint32_t* offsets,
                               uint32_t bufferCount, hxGpuBuffer* indexBuffer, uint32_t indexFormat,
                               uint32_t indexOffset, hxInputLayout* layout, uint32_t topology);
  // The view at pixel resource slot 15.
  void recordSetShaderResource(hxGpuShaderResourceView* view);
  void recordSetShaderProgram(const hxShaderProgram* program);
  // The state with blend factor (r, g, b, a) and sample mask 0xFFFFFFFF.
  void recordSetBlendState(hxGpuBlendState* state, float r, float g, float b, float a);
  // The screen fade's pass: target as the only render target without depth, the alpha-blend
  // state, colour (four f32) written into block (a one-member 16-byte block) and bound at pixel
  // constant slot 10, program, the full-screen quad and a draw of its 4 vertices. Viewport,
  // rasterizer and depth state stay as the frame left them.
  void recordFullScreenColour(hxGpuRenderTargetView* target, const float colour[4], hxConstantBuffer* block,
                              const hxShaderProgram* program);

  // Device objects for game code and scripts, from heap A.
  // The texture of the description without initial data, formats 85 and 86 made 28; null,
  // logged, when the device refuses it.
  hxGpuTexture2D* createTexture2D(const hxGpuTexture2DDesc& desc);
  // A windowed, discard-effect chain of render-target buffers at 60 Hz, format 85 made 28. Null
  // only when heap A cannot hold the holder; a chain the device refuses leaves it null (logged).
  hxSwapChain* createSwapChain(void* window, uint32_t width, uint32_t height, uint32_t bufferCount, uint32_t format);
  // Takes the chain out of full-screen state (no output), releases it and frees the holder to
  // heap A. A null holder does nothing.
  void destroySwapChain(hxSwapChain* holder);
  // A 16-byte block with that one member.
  hxConstantBuffer* createConstantBuffer(const hxConstantBufferMemberDesc& member);
  // A forward renderer for type 0 with its shared resources set; null for any other type, which
  // allocates nothing.
  hxRenderer* createRenderer(uint32_t type);
  // Runs the renderer's release operation, leaves it the table without drawing operations and
  // frees it to heap A. A null renderer does nothing.
  void destroyRenderer(hxRenderer* renderer);
};

// The format textures and their render-target and shader-resource views are described with:
// 85 and 86 (hxGpuFormatB5G6R5Unorm and hxGpuFormatB5G5R5A1Unorm) become 28 (R8G8B8A8), others
// stay.
uint32_t hxGfxDescribedFormat(uint32_t format);
