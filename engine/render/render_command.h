// Render commands: 208-byte value records, 25 payload words and the executor that replays them on
// the device context. The recording side appends commands to a list during frame N; the flush
// replays that list during frame N+1 (graphics engine). A payload's layout belongs to its
// executor; words an executor does not read mean nothing. Payload data that must outlive the
// recording call lives in the frame allocator and the command points at it.
// hxRenderCommandList: commands with inline room for 65,535; a full list doubles its capacity on
// the heap it names (heap B), and only a growth that fails drops the command (logged). One
// thread at a time per list: the recording side or the flush.
// Executors check nothing but null records (a null input-layout, constant-buffer or program
// record unbinds what it would bind) and a failed Map; counts are the recorders' to keep within
// the payload.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/inline_array.h"
#include "platform/gfx/gpu.h"

struct hxConstantBuffer;
struct hxGfxContext;
struct hxGfxDevice;
struct hxInputLayout;
struct hxRenderCommand;
struct hxShaderProgram;

typedef void (*hxRenderExecutor)(hxGfxDevice* device, hxGfxContext* context, const hxRenderCommand* command);

// Payload capacities.
constexpr uint32_t hxCommandVertexBuffers = 4;
constexpr uint32_t hxCommandRenderTargets = 8;
constexpr uint32_t hxCommandViewports = 8;
constexpr uint32_t hxCommandConstantBuffers = 10;
constexpr uint32_t hxCommandShaderResources = 8;
constexpr uint32_t hxCommandSamplers = 4;

// Payloads, fields from word 0; two u32 share a word.

// execSetInputAssembler and, reading a part of it, execSetVertexBuffers (up to bufferCount),
// execSetInputLayout and execSetPrimitiveTopology.
struct hxInputAssemblerPayload {
  hxGpuBuffer* vertexBuffers[hxCommandVertexBuffers];
  uint32_t strides[hxCommandVertexBuffers];
  uint32_t offsets[hxCommandVertexBuffers];
  uint32_t startSlot;
  uint32_t bufferCount;
  hxInputLayout* inputLayout;
  hxGpuBuffer* indexBuffer;
  uint32_t indexFormat;  // hxGpuFormat
  uint32_t indexOffset;
  uint32_t topology;
};

struct hxBlendStatePayload {
  float factor[4];
  hxGpuBlendState* state;
  uint32_t sampleMask;
};

struct hxDepthStencilStatePayload {
  hxGpuDepthStencilState* state;
  uint32_t stencilRef;
};

struct hxRenderTargetsPayload {
  hxGpuRenderTargetView* views[hxCommandRenderTargets];
  hxGpuDepthStencilView* depthView;
  uint32_t count;
};

struct hxRasterizerStatePayload {
  hxGpuRasterizerState* state;
};

struct hxViewportsPayload {
  hxGpuViewport viewports[hxCommandViewports];
  uint32_t count;
};

// The constant-buffer executors; entry i binds the device buffer of block i (null unbinds).
struct hxConstantBuffersPayload {
  hxConstantBuffer* blocks[hxCommandConstantBuffers];
  uint32_t startSlot;
  uint32_t count;
};

struct hxShaderResourcesPayload {
  hxGpuShaderResourceView* views[hxCommandShaderResources];
  uint32_t startSlot;
  uint32_t count;
};

struct hxSamplersPayload {
  hxGpuSamplerState* samplers[hxCommandSamplers];
  uint32_t startSlot;
  uint32_t count;
};

struct hxShaderProgramPayload {
  const hxShaderProgram* program;
};

struct hxDrawPayload {
  uint32_t vertexCount;
  uint32_t startVertex;
};

struct hxDrawIndexedPayload {
  uint32_t indexCount;
  uint32_t startIndex;
  int32_t baseVertex;
};

struct hxDrawIndexedInstancedPayload {
  uint32_t indexCountPerInstance;
  uint32_t instanceCount;
  uint32_t startIndex;
  int32_t baseVertex;
  uint32_t startInstance;
};

struct hxUpdateSubresourcePayload {
  hxGpuResource* resource;
  const hxGpuBox* box;  // null: the whole subresource
  const void* source;
  uint32_t subresource;
  uint32_t rowPitch;
  uint32_t depthPitch;
};

// Copies the block's whole size from contents.
struct hxUploadConstantBufferPayload {
  hxConstantBuffer* block;
  const void* contents;
};

struct hxClearDepthStencilPayload {
  hxGpuDepthStencilView* view;
  uint32_t clearFlags;  // hxGpuClearDepth | hxGpuClearStencil
  float depth;
  uint8_t stencil;
};

struct hxClearRenderTargetPayload {
  hxGpuRenderTargetView* view;
  float color[4];
};

union hxRenderPayload {
  uint64_t words[25];
  hxInputAssemblerPayload inputAssembler;
  hxBlendStatePayload blend;
  hxDepthStencilStatePayload depthStencil;
  hxRenderTargetsPayload renderTargets;
  hxRasterizerStatePayload rasterizer;
  hxViewportsPayload viewports;
  hxConstantBuffersPayload constantBuffers;
  hxShaderResourcesPayload shaderResources;
  hxSamplersPayload samplers;
  hxShaderProgramPayload program;
  hxDrawPayload draw;
  hxDrawIndexedPayload drawIndexed;
  hxDrawIndexedInstancedPayload drawIndexedInstanced;
  hxUpdateSubresourcePayload update;
  hxUploadConstantBufferPayload upload;
  hxClearDepthStencilPayload clearDepthStencil;
  hxClearRenderTargetPayload clearRenderTarget;
};

struct hxRenderCommand {
  hxRenderPayload payload;
  hxRenderExecutor executor;
};
static_assert(sizeof(hxRenderCommand) == 208, "25 payload words and the executor");

// The executors. Each makes the context calls its name says, in the order given.
void execSetInputAssembler(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);  // buffers, index, layout, topology
void execSetVertexBuffers(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);
void execSetInputLayout(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);
void execSetPrimitiveTopology(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);
void execSetBlendState(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);
void execSetDepthStencilState(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);
void execSetRenderTargets(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);
void execSetRasterizerState(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);
void execSetViewports(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);
void execSetVSConstantBuffers(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);
void execSetVSShaderResources(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);
void execSetPSConstantBuffers(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);
void execSetPSShaderResources(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);
void execSetConstantBuffers(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);  // vertex, domain, hull, geometry, pixel
void execSetSamplers(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);         // the same five stages
void execSetShaderResources(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);  // the same five stages
void execSetShaderProgram(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);    // vertex, hull, domain, geometry, pixel
void execDraw(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);
void execDrawIndexed(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);
void execDrawIndexedInstanced(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);
void execUpdateSubresource(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);
void execUploadConstantBuffer(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);  // Map-discard, copy, Unmap
void execClearDepthStencil(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);
void execClearRenderTarget(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);
void execNothing(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*);  // a placeholder

// The executors as a table, in the order above.
enum hxRenderExecutorId : uint32_t {
  hxExecSetInputAssembler,
  hxExecSetVertexBuffers,
  hxExecSetInputLayout,
  hxExecSetPrimitiveTopology,
  hxExecSetBlendState,
  hxExecSetDepthStencilState,
  hxExecSetRenderTargets,
  hxExecSetRasterizerState,
  hxExecSetViewports,
  hxExecSetVSConstantBuffers,
  hxExecSetVSShaderResources,
  hxExecSetPSConstantBuffers,
  hxExecSetPSShaderResources,
  hxExecSetConstantBuffers,
  hxExecSetSamplers,
  hxExecSetShaderResources,
  hxExecSetShaderProgram,
  hxExecDraw,
  hxExecDrawIndexed,
  hxExecDrawIndexedInstanced,
  hxExecUpdateSubresource,
  hxExecUploadConstantBuffer,
  hxExecClearDepthStencil,
  hxExecClearRenderTarget,
  hxExecNothing,
  hxRenderExecutorCount
};
extern const hxRenderExecutor hxRenderExecutors[hxRenderExecutorCount];

constexpr uint64_t hxCommandListInlineCapacity = 65535;

struct hxRenderCommandList : hxInlineArray<hxRenderCommand, hxCommandListInlineCapacity> {
  explicit hxRenderCommandList(hxHeap* owner = nullptr) : hxInlineArray(owner) {}

  // The record operation: the next slot, for the caller to fill whole (payload and executor).
  // A full list doubles its capacity first; null, logged, when that fails (the command is
  // dropped).
  hxRenderCommand* append() {
    if (__builtin_expect(size + 1 > capacity, 0) && !grow()) return nullptr;
    return &data[size++];
  }

  // Replays every command in order with the device and context; the count is re-read after
  // each command. The list keeps its commands. A command a few places ahead is fetched early:
  // its first payload words and its executor, the two cache lines an executor starts with.
  void replay(hxGfxDevice* device, hxGfxContext* context) const {
    for (uint64_t i = 0; i < size; ++i) {
      if (i + kReplayLookAhead < size) {
        const char* ahead = reinterpret_cast<const char*>(data + i + kReplayLookAhead);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + offsetof(hxRenderCommand, executor));
      }
      data[i].executor(device, context, &data[i]);
    }
  }
  static constexpr uint64_t kReplayLookAhead = 4;

 private:
  bool grow();
};

// One input-assembler command: bufferCount vertex buffers from slot 0 (at most 4; the rest are
// dropped, logged), the layout, the index buffer at its byte offset and the topology.
void hxRecordInputAssembler(hxRenderCommandList* list, hxGpuBuffer* const* vertexBuffers, const uint32_t* strides,
                            const uint32_t* offsets, uint32_t bufferCount, hxGpuBuffer* indexBuffer,
                            uint32_t indexFormat, uint32_t indexOffset, hxInputLayout* layout, uint32_t topology);

// One command binding view at slot of the stage(s) the executor serves (one of the
// shader-resource executors).
inline void hxRecordShaderResource(hxRenderCommandList* list, hxRenderExecutor executor, uint32_t slot,
                                   hxGpuShaderResourceView* view) {
  hxRenderCommand* command = list->append();
  if (!command) return;
  hxShaderResourcesPayload& p = command->payload.shaderResources;
  p.views[0] = view;
  p.startSlot = slot;
  p.count = 1;
  command->executor = executor;
}
