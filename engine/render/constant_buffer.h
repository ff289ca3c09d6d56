// hxConstantBuffer: a constant block the engine fills through render commands. It pairs a
// dynamic device buffer (written whole with Map-discard at replay) with the descriptors of the
// members shaders see, each named by the FNV-1a hash of its name. Records and descriptor arrays
// come from the heap their creator names (heap A of the graphics engine). Creation and release
// run on the thread that owns the engine's start-up or the caller's objects; writes are recorded
// on the recording side and replayed by the flush.
#pragma once
#include <cstdint>

#include "platform/gfx/gpu.h"

struct hxFrameAllocator;
struct hxGfxDevice;
struct hxHeap;
struct hxRenderCommandList;

// Member type codes.
enum hxConstantType : uint32_t {
  hxConstantFloat = 5,
  hxConstantFloat2 = 6,
  hxConstantFloat3 = 7,
  hxConstantFloat4 = 8,
  hxConstantFloat4x4 = 9,
};

struct hxConstantBufferMember {
  uint32_t nameHash;  // FNV-1a of the member name
  uint32_t type;      // hxConstantType
  uint16_t elementCount;
  uint16_t offset;  // bytes into the block
};
static_assert(sizeof(hxConstantBufferMember) == 12, "descriptors are packed records");

// A member as its creator names it.
struct hxConstantBufferMemberDesc {
  const char* name;
  uint32_t type;
  uint16_t elementCount;
  uint16_t offset;
};

struct hxConstantBuffer {
  hxConstantBufferMember* members;
  hxGpuBuffer* buffer;  // CONSTANT_BUFFER; null when the device refused it
  uint32_t size;        // bytes of the block; the device buffer is that rounded up to 16
  uint32_t count;       // members
};

// A block of size bytes with the given members, record and descriptors from heap. The device
// buffer holds size rounded up to a multiple of 16 bytes, with the usage given (a DYNAMIC one
// gets CPU write access); initialData, when given, supplies size bytes and the rounding is
// zero-filled. A buffer the device refuses leaves the record with a null buffer (logged); null
// only when the heap cannot hold the record, its descriptors or the padded initial data (logged).
hxConstantBuffer* hxCreateConstantBuffer(hxGfxDevice* device, hxHeap* heap, uint32_t size,
                                         const hxConstantBufferMemberDesc* members, uint32_t count,
                                         const void* initialData = nullptr, uint32_t usage = hxGpuUsageDynamic);
// Releases the buffer and frees the descriptors and the record. Null is ignored.
void hxReleaseConstantBuffer(hxHeap* heap, hxConstantBuffer* block);

// Copies length bytes of source into the frame allocator and records the upload of the block
// from that copy. The upload writes the block's whole size, so length is the block's size. A
// null block or a copy that does not fit the allocator records nothing (logged).
void hxRecordBufferWrite(const void* source, uint32_t length, hxConstantBuffer* block,
                         hxFrameAllocator* allocator, hxRenderCommandList* list);
