// The immediate context of the software graphics device. Every call is applied to a tracked
// pipeline state; a null object unbinds its slot and the context holds one reference on each
// object bound. Draws are validated against the bound state (shader, layout, and the vertex,
// index and instance ranges inside the bound buffers): a failed draw is counted and noted,
// never a crash. Data calls (update, map, copy, clears) really change the resources' bytes.
// One thread at a time uses a context. With the call log off a state call is a few stores.
// With a back end (executor.h), data calls, draws, read-backs and clearState that passed are
// handed to it after the context's own work.
#pragma once
#include "platform/gfx/gpu.h"

struct hxGpuDrawArgs;

struct hxGpuStageBindings {
  hxGpuBuffer* constantBuffers[hxGpuConstantBufferSlots];
  hxGpuShaderResourceView* shaderResources[hxGpuShaderResourceSlots];
  hxGpuSamplerState* samplers[hxGpuSamplerSlots];
};

// Everything the context tracks; tests copy it as a snapshot.
struct hxGpuPipelineState {
  hxGpuBuffer* vertexBuffers[hxGpuVertexBufferSlots];
  uint32_t vertexStrides[hxGpuVertexBufferSlots];
  uint32_t vertexOffsets[hxGpuVertexBufferSlots];
  hxGpuBuffer* indexBuffer;
  uint32_t indexFormat;
  uint32_t indexOffset;
  hxGpuInputLayout* inputLayout;
  uint32_t topology;
  hxGpuVertexShader* vertexShader;
  hxGpuPixelShader* pixelShader;
  hxGpuStageBindings stages[hxGpuStageCount];
  hxGpuRasterizerState* rasterizerState;
  hxGpuViewport viewports[hxGpuViewportSlots];
  uint32_t viewportCount;
  hxGpuBlendState* blendState;
  float blendFactor[4];
  uint32_t sampleMask;
  hxGpuDepthStencilState* depthStencilState;
  uint32_t stencilRef;
  hxGpuRenderTargetView* renderTargets[hxGpuRenderTargetSlots];
  hxGpuDepthStencilView* depthStencilView;
};

class hxGpuContext final : public hxGpuObject {
 public:
  // Input assembler. Slot ranges beyond the pipeline's slots are refused whole.
  void setVertexBuffers(uint32_t startSlot, uint32_t count, hxGpuBuffer* const* buffers,
                        const uint32_t* strides, const uint32_t* offsets);
  // format: hxGpuFormatR16Uint or hxGpuFormatR32Uint (anything with a null buffer).
  void setIndexBuffer(hxGpuBuffer* buffer, uint32_t format, uint32_t offset);
  void setInputLayout(hxGpuInputLayout* layout);
  void setPrimitiveTopology(uint32_t topology);

  // Output merger and rasterizer. A null blend factor means (1, 1, 1, 1).
  void setBlendState(hxGpuBlendState* state, const float factor[4], uint32_t sampleMask);
  void setDepthStencilState(hxGpuDepthStencilState* state, uint32_t stencilRef);
  // Binds count targets and unbinds the rest of the eight.
  void setRenderTargets(uint32_t count, hxGpuRenderTargetView* const* views, hxGpuDepthStencilView* depth);
  void setRasterizerState(hxGpuRasterizerState* state);
  void setViewports(uint32_t count, const hxGpuViewport* viewports);

  // Shader stages. Only null can be bound where the device makes no shaders.
  void setVertexShader(hxGpuVertexShader* shader);
  void setHullShader(hxGpuHullShader* shader);
  void setDomainShader(hxGpuDomainShader* shader);
  void setGeometryShader(hxGpuGeometryShader* shader);
  void setPixelShader(hxGpuPixelShader* shader);
  // A null array unbinds the range.
  void setConstantBuffers(hxGpuStage stage, uint32_t startSlot, uint32_t count, hxGpuBuffer* const* buffers);
  void setShaderResources(hxGpuStage stage, uint32_t startSlot, uint32_t count,
                          hxGpuShaderResourceView* const* views);
  void setSamplers(hxGpuStage stage, uint32_t startSlot, uint32_t count, hxGpuSamplerState* const* samplers);

  // Draws: validated and counted; nothing is rasterised.
  void draw(uint32_t vertexCount, uint32_t startVertex);
  void drawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex);
  void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndex,
                            int32_t baseVertex, uint32_t startInstance);

  // Copies src into the subresource: the box (bytes for buffers, texels for textures; null =
  // all) with source rows rowPitch apart. src must hold what the box and pitch describe.
  void updateSubresource(hxGpuResource* dst, uint32_t subresource, const hxGpuBox* box, const void* src,
                         uint32_t rowPitch, uint32_t depthPitch);
  // Gives the subresource's bytes to the CPU: dynamic resources for discard/no-overwrite
  // writes, staging ones as their CPU access allows. On failure out->data is null.
  hxGpuResult map(hxGpuResource* resource, uint32_t subresource, uint32_t mapType, uint32_t mapFlags,
                  hxGpuMappedSubresource* out);
  void unmap(hxGpuResource* resource, uint32_t subresource);
  // Whole-resource copy between resources of the same shape.
  void copyResource(hxGpuResource* dst, hxGpuResource* src);
  // Write the colour, or depth and stencil, encoded for the view's format into its subresource.
  void clearRenderTargetView(hxGpuRenderTargetView* view, const float color[4]);
  void clearDepthStencilView(hxGpuDepthStencilView* view, uint32_t clearFlags, float depth, uint8_t stencil);
  // Unbinds everything and restores the defaults.
  void clearState();
  // Brings the subresource's bytes up to date where a back end holds a newer copy, so that
  // the CPU may read them; nothing to do on the stand-in alone. Tests call it before they
  // read a resource the GPU may have written.
  void readBack(hxGpuResource* resource, uint32_t subresource);

  // For tests ----------------------------------------------------------------------------------
  const hxGpuPipelineState& pipelineState() const { return state_; }
  uint64_t drawCount() const { return draws_; }          // draws that passed validation
  uint64_t failedDrawCount() const { return failedDraws_; }
  uint64_t failedCallCount() const { return failedCalls_; }  // other refused calls
  // Why the last draw or call was refused (a constant string), or "" when none was.
  const char* lastError() const { return lastError_; }
  // The call log: one line per context call with its arguments, objects by name.
  void setCallLog(bool on);
  const char* callLog() const;
  void clearCallLog();

 private:
  friend struct hxGpuBuilder;
  friend class hxGpuLogLine;
  struct Log;
  hxGpuContext();
  ~hxGpuContext() override;
  bool validateDraw(bool reads, uint64_t lastVertex, uint64_t lastInstance);
  // The vertex records an indexed draw's indices address (base vertex applied).
  struct VertexRange {
    uint64_t first, last;
    bool reads;  // false: they address none
  };
  bool validateIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex, VertexRange* range);
  void executeDraw(const hxGpuDrawArgs& args);
  void unbindAll();
  template <class T, uint32_t N>
  void bindStageRange(const char* call, T* (hxGpuStageBindings::*array)[N], hxGpuStage stage, uint32_t startSlot,
                      uint32_t count, T* const* items, const char* itemError);
  void refuseDraw(const char* why);
  void refuseCall(const char* why);

  hxGpuPipelineState state_;
  uint64_t draws_ = 0;
  uint64_t failedDraws_ = 0;
  uint64_t failedCalls_ = 0;
  const char* lastError_ = "";
  Log* log_ = nullptr;  // null while the log is off
};
