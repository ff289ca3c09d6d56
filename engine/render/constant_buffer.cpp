/*
 * Creates a constant block: a record and hashed member descriptors from the caller's heap, plus a
 * device buffer whose size is rounded up to 16 bytes. hxReleaseConstantBuffer releases the buffer
 * and frees the record. hxRecordBufferWrite copies a whole block's worth of bytes into the frame
 * allocator and appends a command that uploads them at replay. The command keeps the block pointer
 * and the copy, so the block must outlive every command that names it.
 */
#include "engine/render/constant_buffer.h"

#include <cstring>

#include "engine/core/hash.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/render/frame_allocator.h"
#include "engine/render/gfx_device.h"
#include "engine/render/render_command.h"

hxConstantBuffer* hxCreateConstantBuffer(hxGfxDevice* device, hxHeap* heap, uint32_t size,
                                         const hxConstantBufferMemberDesc* members, uint32_t count,
                                         const void* initialData, uint32_t usage) {
  // Computed in 64 bits so a size near UINT32_MAX cannot wrap: size 20 gives 32, 32 stays 32, and
  // 0xFFFFFFF1 gives 0x100000000, which the check below refuses.
  const uint64_t width = (uint64_t(size) + 15) & ~uint64_t(15);
  hxConstantBuffer* block = static_cast<hxConstantBuffer*>(hxAlloc(heap, sizeof(hxConstantBuffer)));
  hxConstantBufferMember* descriptors =
      static_cast<hxConstantBufferMember*>(hxAlloc(heap, sizeof(hxConstantBufferMember) * count));
  // The device reads the whole byte width of initial data: it gets a zero-padded copy, never
  // the caller's bytes past size.
  uint8_t* padded = initialData ? static_cast<uint8_t*>(hxAlloc(heap, width)) : nullptr;
  // All three allocations are made before any is checked, so this one failure path frees all
  // three, including those that came back null.
  if (!block || !descriptors || (initialData && !padded)) {
    hxLogStub("constant block: out of memory for a %u-byte block of %u members\n", size, count);
    hxFree(heap, block);
    hxFree(heap, descriptors);
    hxFree(heap, padded);
    return nullptr;
  }
  for (uint32_t i = 0; i < count; ++i)
    descriptors[i] = {hxHashFnv1a(members[i].name), members[i].type, members[i].elementCount, members[i].offset};
  hxGpuBuffer* buffer = nullptr;
  // An oversized block still returns a record with a null buffer, the same as a refusal by the
  // device.
  if (width > UINT32_MAX) {
    hxLogStub("constant block: %u bytes do not fit a device buffer\n", size);
  } else {
    if (padded) {
      std::memcpy(padded, initialData, size);
      std::memset(padded + size, 0, width - size);
    }
    const hxGpuBufferDesc desc = {uint32_t(width), usage, hxGpuBindConstantBuffer,
                                  usage == hxGpuUsageDynamic ? uint32_t(hxGpuCpuAccessWrite) : 0u, 0, 0};
    const hxGpuSubresourceData data = {padded, uint32_t(width), 0, 0};
    const hxGpuResult result = device->device->createBuffer(&desc, padded ? &data : nullptr, &buffer);
    if (!hxGpuSucceeded(result))
      hxLogStub("constant block: the device refused a %u-byte buffer (%08x)\n", uint32_t(width), uint32_t(result));
  }
  // The padded copy is freed once createBuffer has returned, whether it succeeded or not. The
  // record keeps the unrounded size, which every write must match.
  hxFree(heap, padded);
  *block = {descriptors, buffer, size, count};
  return block;
}

void hxReleaseConstantBuffer(hxHeap* heap, hxConstantBuffer* block) {
  if (!block) return;
  if (block->buffer) block->buffer->release();
  hxFree(heap, block->members);
  hxFree(heap, block);
}

// The bytes are copied now because the caller's source may change before replay.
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
  // When append fails, the copy's bytes stay taken until the allocator is rewound.
  if (!command) return;
  command->payload.upload = {block, copy};
  command->executor = execUploadConstantBuffer;
}
