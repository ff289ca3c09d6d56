/*
 * Keeps a CPU copy that writers fill by bumping a cursor, and two device buffers that receive it.
 * create zeroes the whole state, then allocates the copy and both buffers. Callers take room with
 * allocate. recordUpload snapshots the range written since the last upload into the frame
 * allocator, appends an update of buffers[current], and rewinds both cursors to 0. release frees
 * everything.
 */
#include "engine/render/dynamic_buffer.h"

#include <cstring>

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/render/frame_allocator.h"
#include "engine/render/gfx_device.h"
#include "engine/render/render_command.h"

bool hxDynamicBuffer::create(hxHeap* heap, hxGfxDevice* device, uint32_t bytes, uint32_t bindFlags) {
  *this = {};
  cpuCopy = static_cast<uint8_t*>(hxAlloc(heap, bytes));
  if (!cpuCopy) {
    hxLogStub("dynamic buffer: out of memory for a %u-byte copy\n", bytes);
    return false;
  }
  size = bytes;
  // Device buffers are rounded up to 16 bytes (100 bytes gives 112), while allocate hands out at
  // most size bytes.
  const hxGpuBufferDesc desc = {(bytes + 15u) & ~15u, hxGpuUsageDefault, bindFlags, 0, 0, 0};
  for (hxGpuBuffer*& buffer : buffers) {
    const hxGpuResult result = device->device->createBuffer(&desc, nullptr, &buffer);
    if (!hxGpuSucceeded(result)) hxLogStub("dynamic buffer: the device refused a %u-byte buffer (%08x)\n", desc.byteWidth, uint32_t(result));
  }
  return true;
}

void hxDynamicBuffer::release(hxHeap* heap) {
  for (hxGpuBuffer*& buffer : buffers) {
    if (buffer) buffer->release();
    buffer = nullptr;
  }
  hxFree(heap, cpuCopy);
  cpuCopy = nullptr;
  size = uploadStart = writeCursor = 0;
}

uint8_t* hxDynamicBuffer::allocate(uint32_t bytes, uint32_t* offset) {
  // Written as a subtraction so a large bytes cannot overflow a sum; writeCursor never exceeds
  // size, so the difference cannot wrap.
  if (bytes > size - writeCursor) {
    hxLogStub("dynamic buffer: %u bytes do not fit the %u left of %u; they are dropped\n", bytes, size - writeCursor,
              size);
    return nullptr;
  }
  *offset = writeCursor;
  writeCursor += bytes;
  return cpuCopy + *offset;
}

void hxDynamicBuffer::recordUpload(hxFrameAllocator* allocator, hxRenderCommandList* list) {
  if (writeCursor == uploadStart) return;
  hxGpuBox* box = static_cast<hxGpuBox*>(allocator->allocate8(sizeof(hxGpuBox)));
  // The box is taken first, and the copy is tried only when the box fit; either failure drops the
  // upload.
  void* copy = box ? allocator->allocate8(writeCursor - uploadStart) : nullptr;
  if (copy) {
    *box = {uploadStart, 0, 0, writeCursor, 1, 1};
    std::memcpy(copy, cpuCopy + uploadStart, writeCursor - uploadStart);
    if (hxRenderCommand* command = list->append()) {
      command->payload.update = {buffers[current], box, copy, 0, 0, 0};
      command->executor = execUpdateSubresource;
    }
  } else {
    hxLogStub("dynamic buffer: the upload of %u bytes is dropped\n", writeCursor - uploadStart);
  }
  // Reset even when the upload is dropped, so the next frame writes from offset 0.
  uploadStart = writeCursor = 0;
}
