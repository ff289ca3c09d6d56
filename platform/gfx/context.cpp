// The immediate context: state calls, draw validation and the call log. The data calls
// (update, map, copy, clears) are in context_data.cpp.
#include "platform/gfx/context_log.h"
#include "platform/gfx/internal.h"

#include <cstring>

namespace {

// Per-slot upper bound that setVertexBuffers enforces on every stride it is given.
constexpr uint32_t kMaxStride = 2048;

// Holds a reference on what a slot binds; the old binding is released after the new one is
// taken, so rebinding the last reference of an object is safe.
template <class T>
inline void bind(T*& slot, T* value) {
  // Rebinding the object already in the slot changes no reference count.
  if (slot == value) return;
  if (value) value->addRef();
  T* old = slot;
  slot = value;
  if (old) old->release();
}

// A null array stands for all nulls, so callers unbind a range by passing no array.
template <class T>
inline T* entry(T* const* array, uint32_t i) {
  return array ? array[i] : nullptr;
}

// Every buffer in the list is null or carries the bind flag.
bool allBound(hxGpuBuffer* const* buffers, uint32_t count, uint32_t bindFlag) {
  // A null list passes, which lets setVertexBuffers and setConstantBuffers unbind with a null
  // array.
  for (uint32_t i = 0; buffers && i < count; ++i) {
    if (buffers[i] && !(buffers[i]->bindFlags() & bindFlag)) return false;
  }
  return true;
}

// Accepted values are checked only here; the draw paths trust whatever state_.topology holds.
bool topologyValid(uint32_t t) { return t <= 5 || (t >= 10 && t <= 13) || (t >= 33 && t <= 64); }

// Only these topologies make validateIndexed skip the strip-cut index.
bool isStrip(uint32_t t) { return t == hxGpuTopologyLineStrip || t == hxGpuTopologyTriangleStrip || t == 11 || t == 13; }

// Indexed by hxGpuStage for the call log; bindStageRange prints "?" for an out-of-range stage
// instead of indexing here.
const char* const kStageNames[hxGpuStageCount] = {"vs", "hs", "ds", "gs", "ps"};

}  // namespace

hxGpuContext::hxGpuContext() : hxGpuObject(hxGpuKindContext) {
  // Zeroing leaves every slot null, the topology and viewport count at 0; the blend factor and
  // sample mask then get the same defaults that unbindAll restores.
  std::memset(&state_, 0, sizeof(state_));
  for (float& f : state_.blendFactor) f = 1.0f;
  state_.sampleMask = 0xFFFFFFFFu;
}

// What was bound is released first, so that the back end (closing when the device is gone too)
// destroys it before it closes.
hxGpuContext::~hxGpuContext() {
  // Each bind(..., nullptr) drops the context's reference before letGo runs.
  unbindAll();
  delete log_;
  hxGpuBuilder::letGo(this);
}

// Draw refusals and other refusals are counted apart, but both write lastError_; a later
// successful call leaves it as it was.
void hxGpuContext::refuseDraw(const char* why) {
  ++failedDraws_;
  lastError_ = why;
}

void hxGpuContext::refuseCall(const char* why) {
  ++failedCalls_;
  lastError_ = why;
}

// ---------------------------------------------------------------------------------------------
// Input assembler

void hxGpuContext::setVertexBuffers(uint32_t startSlot, uint32_t count, hxGpuBuffer* const* buffers,
                                    const uint32_t* strides, const uint32_t* offsets) {
  const char* error = nullptr;
  // Written as count > slots - startSlot so that a huge startSlot + count cannot wrap around and
  // pass; startSlot is already known to be below the slot count.
  if (startSlot >= hxGpuVertexBufferSlots || count > hxGpuVertexBufferSlots - startSlot) {
    error = "vertex buffer slots out of range";
  } else if (!allBound(buffers, count, hxGpuBindVertexBuffer)) {
    error = "buffer not made for vertex binding";
  } else {
    // Every stride is checked and none is applied unless all pass; one bad stride refuses the
    // whole range.
    for (uint32_t i = 0; strides && i < count; ++i) {
      if (strides[i] > kMaxStride) error = "vertex stride above 2048";
    }
  }
  if (error) {
    refuseCall(error);
  } else {
    // Reached only when every check passed, so the range is bound whole or not at all; a null
    // strides or offsets array stores 0 for each slot.
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t s = startSlot + i;
      bind(state_.vertexBuffers[s], entry(buffers, i));
      state_.vertexStrides[s] = strides ? strides[i] : 0;
      state_.vertexOffsets[s] = offsets ? offsets[i] : 0;
    }
  }
  // Logged after the state change, with the refusal reason or null, so the log records refused
  // calls too.
  if (__builtin_expect(log_ != nullptr, 0)) {
    hxGpuLogLine("setVertexBuffers").u(startSlot).u(count).objects(buffers, count).numbers(strides, count)
        .numbers(offsets, count).end(log_, error);
  }
}

void hxGpuContext::setIndexBuffer(hxGpuBuffer* buffer, uint32_t format, uint32_t offset) {
  const char* error = nullptr;
  // A null buffer skips both checks, so unbinding accepts any format; the format and offset are
  // stored either way.
  if (buffer && !(buffer->bindFlags() & hxGpuBindIndexBuffer)) {
    error = "buffer not made for index binding";
  } else if (buffer && format != hxGpuFormatR16Uint && format != hxGpuFormatR32Uint) {
    error = "index format neither 16- nor 32-bit";
  }
  if (error) {
    refuseCall(error);
  } else {
    bind(state_.indexBuffer, buffer);
    state_.indexFormat = format;
    state_.indexOffset = offset;
  }
  if (__builtin_expect(log_ != nullptr, 0)) hxGpuLogLine("setIndexBuffer").object(buffer).u(format).u(offset).end(log_, error);
}

void hxGpuContext::setInputLayout(hxGpuInputLayout* layout) {
  // No check on the layout; draws find its absence in validateDraw.
  bind(state_.inputLayout, layout);
  if (__builtin_expect(log_ != nullptr, 0)) hxGpuLogLine("setInputLayout").object(layout).end(log_, nullptr);
}

void hxGpuContext::setPrimitiveTopology(uint32_t topology) {
  const char* error = topologyValid(topology) ? nullptr : "unknown topology";
  if (error) {
    refuseCall(error);
  } else {
    // A refused topology leaves the previous one in place.
    state_.topology = topology;
  }
  if (__builtin_expect(log_ != nullptr, 0)) hxGpuLogLine("setPrimitiveTopology").u(topology).end(log_, error);
}

// ---------------------------------------------------------------------------------------------
// Output merger and rasterizer

void hxGpuContext::setBlendState(hxGpuBlendState* state, const float factor[4], uint32_t sampleMask) {
  bind(state_.blendState, state);
  // A null factor means (1, 1, 1, 1), the same default the constructor sets.
  for (int i = 0; i < 4; ++i) state_.blendFactor[i] = factor ? factor[i] : 1.0f;
  state_.sampleMask = sampleMask;
  if (__builtin_expect(log_ != nullptr, 0)) {
    // Logs the stored factor, so a null argument shows as four ones.
    hxGpuLogLine("setBlendState").object(state).floats(state_.blendFactor, 4).hex(sampleMask).end(log_, nullptr);
  }
}

void hxGpuContext::setDepthStencilState(hxGpuDepthStencilState* state, uint32_t stencilRef) {
  bind(state_.depthStencilState, state);
  state_.stencilRef = stencilRef;
  if (__builtin_expect(log_ != nullptr, 0)) {
    hxGpuLogLine("setDepthStencilState").object(state).hex(stencilRef).end(log_, nullptr);
  }
}

void hxGpuContext::setRenderTargets(uint32_t count, hxGpuRenderTargetView* const* views, hxGpuDepthStencilView* depth) {
  // Nothing is unbound when the count is too large.
  const char* error = count > hxGpuRenderTargetSlots ? "more than 8 render targets" : nullptr;
  if (error) {
    refuseCall(error);
  } else {
    // Walks all eight slots, so targets at or above count are released; a null views array with a
    // nonzero count unbinds them all too.
    for (uint32_t i = 0; i < hxGpuRenderTargetSlots; ++i) bind(state_.renderTargets[i], i < count ? entry(views, i) : nullptr);
    bind(state_.depthStencilView, depth);
  }
  if (__builtin_expect(log_ != nullptr, 0)) {
    hxGpuLogLine("setRenderTargets").u(count).objects(views, count).object(depth).end(log_, error);
  }
}

void hxGpuContext::setRasterizerState(hxGpuRasterizerState* state) {
  bind(state_.rasterizerState, state);
  if (__builtin_expect(log_ != nullptr, 0)) hxGpuLogLine("setRasterizerState").object(state).end(log_, nullptr);
}

void hxGpuContext::setViewports(uint32_t count, const hxGpuViewport* viewports) {
  // A null array is accepted only with count 0, which sets viewportCount to 0.
  const char* error = count > hxGpuViewportSlots || (count && !viewports) ? "viewports out of range" : nullptr;
  if (error) {
    refuseCall(error);
  } else {
    // Slots at or above count keep their old contents; viewportCount alone says how many are live.
    for (uint32_t i = 0; i < count; ++i) state_.viewports[i] = viewports[i];
    state_.viewportCount = count;
  }
  if (__builtin_expect(log_ != nullptr, 0)) {
    hxGpuLogLine line("setViewports");
    line.u(count);
    // Each viewport is logged as the six consecutive floats starting at its x field.
    for (uint32_t i = 0; viewports && i < count; ++i) line.floats(&viewports[i].x, 6);
    line.end(log_, error);
  }
}

// ---------------------------------------------------------------------------------------------
// Shader stages

void hxGpuContext::setVertexShader(hxGpuVertexShader* shader) {
  bind(state_.vertexShader, shader);
  if (__builtin_expect(log_ != nullptr, 0)) hxGpuLogLine("setVertexShader").object(shader).end(log_, nullptr);
}

void hxGpuContext::setPixelShader(hxGpuPixelShader* shader) {
  bind(state_.pixelShader, shader);
  if (__builtin_expect(log_ != nullptr, 0)) hxGpuLogLine("setPixelShader").object(shader).end(log_, nullptr);
}

// No hull, domain or geometry shader exists: only unbinding is a valid call.
#define HX_GPU_NULL_STAGE(Method, Type, Name)                                          \
  void hxGpuContext::Method(Type* shader) {                                            \
    const char* error = shader ? "the device makes no " Name " shaders" : nullptr;     \
    if (error) refuseCall(error);                                                      \
    if (__builtin_expect(log_ != nullptr, 0)) {                                        \
      hxGpuLogLine(#Method).text(shader ? "?" : "-").end(log_, error);                 \
    }                                                                                  \
  }
// A non-null shader is refused and counted; null is accepted and changes nothing, since the
// pipeline state has no slot for these stages.
HX_GPU_NULL_STAGE(setHullShader, hxGpuHullShader, "hull")
HX_GPU_NULL_STAGE(setDomainShader, hxGpuDomainShader, "domain")
HX_GPU_NULL_STAGE(setGeometryShader, hxGpuGeometryShader, "geometry")
#undef HX_GPU_NULL_STAGE

// Binds items to count slots from startSlot of one of a stage's slot arrays; refused whole
// when the range does not fit or an item may not go there.
template <class T, uint32_t N>
void hxGpuContext::bindStageRange(const char* call, T* (hxGpuStageBindings::*array)[N], hxGpuStage stage,
                                  uint32_t startSlot, uint32_t count, T* const* items, const char* itemError) {
  // The caller's item error is kept unless the range is bad, in which case the range error
  // replaces it.
  const char* error = itemError;
  // Same overflow-proof form as setVertexBuffers: count is compared with the room left after
  // startSlot.
  if (stage >= hxGpuStageCount || startSlot >= N || count > N - startSlot) error = "stage slots out of range";
  if (error) {
    refuseCall(error);
  } else {
    // The member pointer picks which array of the stage's bindings to use; startSlot then offsets
    // into it.
    T** slots = (state_.stages[stage].*array) + startSlot;
    for (uint32_t i = 0; i < count; ++i) bind(slots[i], entry(items, i));
  }
  if (__builtin_expect(log_ != nullptr, 0)) {
    hxGpuLogLine(call).text(stage < hxGpuStageCount ? kStageNames[stage] : "?").u(startSlot).u(count)
        .objects(items, count).end(log_, error);
  }
}

void hxGpuContext::setConstantBuffers(hxGpuStage stage, uint32_t startSlot, uint32_t count, hxGpuBuffer* const* buffers) {
  // Checks the whole list, even when the range will be refused; in that case the range error wins.
  const char* error = allBound(buffers, count, hxGpuBindConstantBuffer) ? nullptr : "buffer not made for constant binding";
  bindStageRange("setConstantBuffers", &hxGpuStageBindings::constantBuffers, stage, startSlot, count, buffers, error);
}

void hxGpuContext::setShaderResources(hxGpuStage stage, uint32_t startSlot, uint32_t count,
                                      hxGpuShaderResourceView* const* views) {
  // Shader resources and samplers carry no bind-flag check, so only the slot range can refuse
  // them.
  bindStageRange("setShaderResources", &hxGpuStageBindings::shaderResources, stage, startSlot, count, views, nullptr);
}

void hxGpuContext::setSamplers(hxGpuStage stage, uint32_t startSlot, uint32_t count, hxGpuSamplerState* const* samplers) {
  bindStageRange("setSamplers", &hxGpuStageBindings::samplers, stage, startSlot, count, samplers, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Draws

// Checks the bound shader, layout and topology and, when the draw reads vertices, that every
// vertex and instance record up to the last ones lies inside its bound buffer.
bool hxGpuContext::validateDraw(bool reads, uint64_t lastVertex, uint64_t lastInstance) {
  const char* error = nullptr;
  const hxGpuInputLayout* layout = state_.inputLayout;
  if (!state_.vertexShader) {
    error = "no vertex shader bound";
  } else if (!layout) {
    error = "no input layout bound";
  } else if (state_.topology == hxGpuTopologyUndefined) {
    error = "no primitive topology set";
  } else if (reads) {
    // Stops at the first failing input read, so lastError_ names the first slot found out of
    // range.
    for (uint32_t r = 0; r < layout->readCount() && !error; ++r) {
      const hxGpuInputLayout::Read& read = layout->read(r);
      // read.slot indexes the context's vertex buffer arrays directly; the layout is relied on to
      // keep it below hxGpuVertexBufferSlots.
      const hxGpuBuffer* buffer = state_.vertexBuffers[read.slot];
      uint64_t last = lastVertex;
      // A per-instance read advances once every stepRate instances: with stepRate 2 and last
      // instance 4, the last record read is 4 / 2 = 2. A step rate of 0 reads record 0 for all
      // instances.
      if (read.perInstance) last = read.stepRate ? lastInstance / read.stepRate : 0;
      if (!buffer) {
        error = "input slot without vertex buffer";
      } else if (uint64_t(state_.vertexOffsets[read.slot]) + last * state_.vertexStrides[read.slot] + read.end >
                 buffer->size()) {
        error = read.perInstance ? "instance range beyond its buffer" : "vertex range beyond its buffer";
      }
    }
  }
  // lastError_ is set only on refusal; the draw paths read it right after for their log line.
  if (error) refuseDraw(error);
  return error == nullptr;
}

// Checks the index range against the bound index buffer and returns the vertex records its
// indices address.
bool hxGpuContext::validateIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex, VertexRange* range) {
  *range = VertexRange{0, 0, false};
  const hxGpuBuffer* buffer = state_.indexBuffer;
  if (!buffer) {
    refuseDraw("no index buffer bound");
    return false;
  }
  // Index size comes from the format stored with the buffer: 4 bytes for R32, 2 for R16.
  uint32_t size = state_.indexFormat == hxGpuFormatR32Uint ? 4 : 2;
  // The byte range is computed in 64 bits; a 32-bit product of startIndex and size could wrap and
  // pass the size test.
  uint64_t begin = state_.indexOffset + uint64_t(startIndex) * size;
  if (begin + uint64_t(indexCount) * size > buffer->size()) {
    refuseDraw("index range beyond its buffer");
    return false;
  }
  // With no indices the range stays {0, 0, false}, so validateDraw checks no vertex ranges.
  if (indexCount == 0) return true;
  uint32_t low = 0xFFFFFFFFu, high = 0;
  // Strip topologies skip the all-ones cut value (0xFFFF or 0xFFFFFFFF); any other topology gets
  // 0, which turns the skip test off so that index 0 still counts.
  uint32_t restart = isStrip(state_.topology) ? (size == 2 ? 0xFFFFu : 0xFFFFFFFFu) : 0;
  // Indices are scanned to find the lowest and highest vertex they address; only those two matter
  // for the range check.
  const uint8_t* bytes = buffer->data() + begin;
  if (size == 2) {
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(bytes);
    for (uint32_t i = 0; i < indexCount; ++i) {
      uint32_t v = indices[i];
      if (restart && v == restart) continue;
      low = v < low ? v : low;
      high = v > high ? v : high;
    }
  } else {
    for (uint32_t i = 0; i < indexCount; ++i) {
      uint32_t v;
      // memcpy reads each 32-bit index whatever the alignment of the offset.
      std::memcpy(&v, bytes + 4 * uint64_t(i), 4);
      if (restart && v == restart) continue;
      low = v < low ? v : low;
      high = v > high ? v : high;
    }
  }
  // low is still above high only when every index was a cut.
  if (low > high) return true;  // only strip cuts
  // The base vertex is applied in 64 bits. Example: lowest index 3 with baseVertex -5 gives -2,
  // which is refused.
  if (int64_t(low) + baseVertex < 0) {
    refuseDraw("vertex index below zero");
    return false;
  }
  *range = VertexRange{uint64_t(int64_t(low) + baseVertex), uint64_t(int64_t(high) + baseVertex), true};
  return true;
}

// Out of line: only a context with a back end comes here.
void hxGpuContext::executeDraw(const hxGpuDrawArgs& args) {
  if (hxGpuExecutor* executor = hxGpuEnter(this)) executor->drawn(state_, args);
}

void hxGpuContext::draw(uint32_t vertexCount, uint32_t startVertex) {
  // When vertexCount is 0, reads is false and validateDraw checks no ranges, so last is not
  // tested.
  const uint64_t last = uint64_t(startVertex) + vertexCount - 1;
  bool ok = validateDraw(vertexCount > 0, last, 0);
  // A bool adds 1 or 0, so only validated draws are counted.
  draws_ += ok;
  // The back end only sees draws that passed validation.
  if (__builtin_expect(executor() != nullptr, 0) && ok) {
    executeDraw({hxGpuCallDraw, vertexCount, startVertex, 0, 1, 0, vertexCount > 0, startVertex, last, 0});
  }
  // lastError_ is this draw's reason here, because every failing path went through refuseDraw just
  // before.
  if (__builtin_expect(log_ != nullptr, 0)) hxGpuLogLine("draw").u(vertexCount).u(startVertex).end(log_, ok ? nullptr : lastError_);
}

void hxGpuContext::drawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
  VertexRange v;
  // The && keeps validateDraw from running when the index check fails. With an instance bound of
  // 0, per-instance reads are checked at record 0.
  bool ok = validateIndexed(indexCount, startIndex, baseVertex, &v) && validateDraw(v.reads, v.last, 0);
  draws_ += ok;
  if (__builtin_expect(executor() != nullptr, 0) && ok) {
    executeDraw({hxGpuCallDrawIndexed, indexCount, startIndex, baseVertex, 1, 0, v.reads, v.first, v.last, 0});
  }
  if (__builtin_expect(log_ != nullptr, 0)) {
    hxGpuLogLine("drawIndexed").u(indexCount).u(startIndex).i(baseVertex).end(log_, ok ? nullptr : lastError_);
  }
}

void hxGpuContext::drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndex,
                                        int32_t baseVertex, uint32_t startInstance) {
  VertexRange v;
  // When instanceCount is 0, reads becomes false, so lastInstance is not used for checks.
  const uint64_t lastInstance = uint64_t(startInstance) + instanceCount - 1;
  bool ok = validateIndexed(indexCountPerInstance, startIndex, baseVertex, &v) &&
            validateDraw(v.reads && instanceCount > 0, v.last, lastInstance);
  draws_ += ok;
  if (__builtin_expect(executor() != nullptr, 0) && ok) {
    executeDraw({hxGpuCallDrawIndexedInstanced, indexCountPerInstance, startIndex, baseVertex, instanceCount,
                 startInstance, v.reads && instanceCount > 0, v.first, v.last, lastInstance});
  }
  if (__builtin_expect(log_ != nullptr, 0)) {
    hxGpuLogLine("drawIndexedInstanced").u(indexCountPerInstance).u(instanceCount).u(startIndex).i(baseVertex)
        .u(startInstance).end(log_, ok ? nullptr : lastError_);
  }
}

// ---------------------------------------------------------------------------------------------

void hxGpuContext::clearState() {
  // References are dropped and the state reset before the back end hears of it.
  unbindAll();
  if (__builtin_expect(log_ != nullptr, 0)) hxGpuLogLine("clearState").end(log_, nullptr);
  if (hxGpuExecutor* executor = hxGpuEnter(this)) executor->stateCleared();
}

void hxGpuContext::unbindAll() {
  hxGpuPipelineState& s = state_;
  // Each slot is released through bind before the memset, which would otherwise drop pointers
  // without releasing their references.
  for (auto& b : s.vertexBuffers) bind(b, static_cast<hxGpuBuffer*>(nullptr));
  bind(s.indexBuffer, static_cast<hxGpuBuffer*>(nullptr));
  bind(s.inputLayout, static_cast<hxGpuInputLayout*>(nullptr));
  bind(s.vertexShader, static_cast<hxGpuVertexShader*>(nullptr));
  bind(s.pixelShader, static_cast<hxGpuPixelShader*>(nullptr));
  for (hxGpuStageBindings& stage : s.stages) {
    for (auto& b : stage.constantBuffers) bind(b, static_cast<hxGpuBuffer*>(nullptr));
    for (auto& v : stage.shaderResources) bind(v, static_cast<hxGpuShaderResourceView*>(nullptr));
    for (auto& v : stage.samplers) bind(v, static_cast<hxGpuSamplerState*>(nullptr));
  }
  bind(s.rasterizerState, static_cast<hxGpuRasterizerState*>(nullptr));
  bind(s.blendState, static_cast<hxGpuBlendState*>(nullptr));
  bind(s.depthStencilState, static_cast<hxGpuDepthStencilState*>(nullptr));
  for (auto& v : s.renderTargets) bind(v, static_cast<hxGpuRenderTargetView*>(nullptr));
  bind(s.depthStencilView, static_cast<hxGpuDepthStencilView*>(nullptr));
  // Clears strides, offsets, formats, topology and viewports that bind does not touch.
  std::memset(&s, 0, sizeof(s));
  // Restores the same defaults the constructor sets.
  for (float& f : s.blendFactor) f = 1.0f;
  s.sampleMask = 0xFFFFFFFFu;
}

// ---------------------------------------------------------------------------------------------
// Call log

void hxGpuContext::setCallLog(bool on) {
  // Turning the log on again keeps its existing text; turning it off deletes it.
  if (on && !log_) log_ = new Log();
  if (!on) {
    delete log_;
    log_ = nullptr;
  }
}

// Gives "" while the log is off.
const char* hxGpuContext::callLog() const { return log_ ? log_->text.c_str() : ""; }

void hxGpuContext::clearCallLog() {
  if (log_) log_->text.clear();
}
