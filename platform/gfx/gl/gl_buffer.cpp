// Buffers in GL: storage made at first use from the device's bytes, the CPU's writes gathered into
// one dirty range and uploaded when the context's thread next uses the buffer, discard maps that
// orphan first, copies between buffers, and what a draw reads. The device's bytes are the truth:
// nothing on the GPU writes a buffer, so no buffer is ever read back. Staging buffers never get
// storage.
#include <vector>

#include "platform/gfx/gl/gl_executor.h"

hxGlBuffer* hxGlExecutor::heldBuffer(const hxGpuResource* resource) {
  if (resource->kind() != hxGpuKindBuffer) return nullptr;
  return static_cast<hxGlBuffer*>(backend(resource));
}

void hxGlExecutor::markDirty(hxGlBuffer* record, const hxGpuBuffer* buffer, uint32_t begin, uint32_t end) {
  // The device checked the range; the clamp keeps an upload inside the bytes whatever reaches here.
  const uint32_t size = buffer->size();
  end = end < size ? end : size;
  if (begin >= end) return;
  if (record->dirtyBegin == record->dirtyEnd) {
    record->dirtyBegin = begin;
    record->dirtyEnd = end;
    return;
  }
  record->dirtyBegin = begin < record->dirtyBegin ? begin : record->dirtyBegin;
  record->dirtyEnd = end > record->dirtyEnd ? end : record->dirtyEnd;
}

GLuint hxGlExecutor::makeBuffer(const hxGpuBuffer* buffer, uint32_t size) {
  const hxGpuResource* resource = buffer;  // read only: the bytes are not changed here
  const uint8_t* bytes = resource->data();
  std::vector<uint8_t> padded;
  if (size > buffer->size()) {
    padded.assign(size, 0);
    std::copy(bytes, bytes + buffer->size(), padded.begin());
    bytes = padded.data();
  }
  // An immutable buffer is never written again: GL may keep it where the CPU cannot reach.
  const GLbitfield flags = buffer->usage() == hxGpuUsageImmutable ? 0 : GL_DYNAMIC_STORAGE_BIT;
  takeError();
  GLuint name = 0;
  gl_.CreateBuffers(1, &name);
  gl_.NamedBufferStorage(name, GLsizeiptr(size), bytes, flags);
  const GLenum error = takeError();
  if (name != 0 && error == GL_NO_ERROR) return name;
  if (name != 0) gl_.DeleteBuffers(1, &name);
  refuse(buffer, "the driver refused %u bytes of storage, error 0x%04x", size, error);
  return 0;
}

GLuint hxGlExecutor::buffer(hxGpuBuffer* buffer, uint32_t blockSize) {
  hxGlBuffer* record = heldBuffer(buffer);
  if (!record) {
    if (buffer->usage() == hxGpuUsageStaging) return 0;
    const uint32_t size = blockSize > buffer->size() ? blockSize : buffer->size();
    const GLuint name = makeBuffer(buffer, size);
    if (!name) return 0;
    record = new hxGlBuffer();
    record->name = name;
    record->size = size;
    adopt(buffer, record);
    return name;
  }
  if (blockSize > record->size) {
    // GL storage does not grow: new storage, padded, replaces the old with every byte current.
    const GLuint name = makeBuffer(buffer, blockSize);
    if (!name) return 0;
    gl_.DeleteBuffers(1, &record->name);
    record->name = name;
    record->size = blockSize;
    record->dirtyBegin = record->dirtyEnd = 0;
    record->orphan = false;
    return name;
  }
  if (record->dirtyBegin == record->dirtyEnd) return record->name;
  if (record->orphan) {
    // The draws still reading the old contents keep them; the driver need not wait for them.
    // (Padding past the buffer's bytes stays as it is: zeros.)
    gl_.InvalidateBufferSubData(record->name, 0, GLsizeiptr(buffer->size()));
    record->orphan = false;
  }
  const hxGpuResource* resource = buffer;
  gl_.NamedBufferSubData(record->name, GLintptr(record->dirtyBegin), GLsizeiptr(record->dirtyEnd - record->dirtyBegin),
                         resource->data() + record->dirtyBegin);
  record->dirtyBegin = record->dirtyEnd = 0;
  return record->name;
}

void hxGlExecutor::copyBuffers(hxGpuBuffer* dst, hxGpuBuffer* src) {
  // The device has copied the bytes. A destination GL does not hold takes them at its first use.
  hxGlBuffer* to = heldBuffer(dst);
  if (!to) return;
  // A source GL holds copies on the GPU, its pending writes uploaded first; any other source's
  // bytes are uploaded into the destination at its next use.
  const GLuint from = heldBuffer(src) ? buffer(src) : 0;
  if (!from) {
    markDirty(to, dst, 0, dst->size());
    return;
  }
  gl_.CopyNamedBufferSubData(from, to->name, 0, 0, GLsizeiptr(dst->size()));
  to->dirtyBegin = to->dirtyEnd = 0;  // every byte the CPU wrote since is replaced
  to->orphan = false;
}

void hxGlExecutor::uploadReads(const hxGpuPipelineState& state, const hxGpuDrawArgs& args) {
  // Uploads what the draw reads: the layout's input slots, the indices, every constant buffer of
  // the two stages that run.
  if (args.reads && state.inputLayout) {
    for (uint32_t r = 0; r < state.inputLayout->readCount(); ++r) {
      if (hxGpuBuffer* vertices = state.vertexBuffers[state.inputLayout->read(r).slot]) buffer(vertices);
    }
  }
  if (args.call != hxGpuCallDraw && state.indexBuffer) buffer(state.indexBuffer);
  for (hxGpuStage stage : {hxGpuStageVertex, hxGpuStagePixel}) {
    for (hxGpuBuffer* constants : state.stages[stage].constantBuffers) {
      if (constants) buffer(constants);
    }
  }
}
