#include "engine/render/constant_buffer.h"

#include <cstring>

#include "engine/core/hash.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/render/frame_allocator.h"
#include "engine/render/gfx_device.h"
#include "engine/render/render_command.h"

hxConstantBuffer* hxCreateConstantBuffer(hxGfxDevice* device, hxHeap* heap, uint32_t size,
                                         const hxConstantBufferMemberDesc* members, uint32_t count) {
  hxConstantBuffer* block = static_cast<hxConstantBuffer*>(hxAlloc(heap, sizeof(hxConstantBuffer)));
  hxConstantBufferMember* descriptors =
      static_cast<hxConstantBufferMember*>(hxAlloc(heap, sizeof(hxConstantBufferMember) * count));
  if (!block || !descriptors) {
    hxLogStub("constant block: out of memory for a %u-byte block of %u members\n", size, count);
    hxFree(heap, block);
    hxFree(heap, descriptors);
    return nullptr;
  }
  for (uint32_t i = 0; i < count; ++i)
    descriptors[i] = {hxHashFnv1a(members[i].name), members[i].type, members[i].elementCount, members[i].offset};
  const hxGpuBufferDesc desc = {size, hxGpuUsageDynamic, hxGpuBindConstantBuffer, hxGpuCpuAccessWrite, 0, 0};
  hxGpuBuffer* buffer = nullptr;
  const hxGpuResult result = device->device->createBuffer(&desc, nullptr, &buffer);
  if (!hxGpuSucceeded(result))
    hxLogStub("constant block: the device refused a %u-byte buffer (%08x)\n", size, uint32_t(result));
  *block = {descriptors, buffer, size, count};
  return block;
}

void hxReleaseConstantBuffer(hxHeap* heap, hxConstantBuffer* block) {
  if (!block) return;
  if (block->buffer) block->buffer->release();
  hxFree(heap, block->members);
  hxFree(heap, block);
}

void hxRecordBufferWrite(const void* source, uint32_t length, hxConstantBuffer* block, hxFrameAllocator* allocator,
                         hxRenderCommandList* list) {
  if (!block || length != block->size) {
    hxLogStub("constant block: a write of %u bytes to %s is dropped\n", length,
              block ? "a block of another size" : "a missing block");
    return;
  }
  void* copy = allocator->allocate8(length);
  if (!copy) return;
  std::memcpy(copy, source, length);
  hxRenderCommand* command = list->append();
  if (!command) return;
  command->payload.upload = {block, copy};
  command->executor = execUploadConstantBuffer;
}
