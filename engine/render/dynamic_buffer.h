// hxDynamicBuffer: geometry written on the CPU during recording (particles, 2D drawing,
// instance records) and uploaded once per frame. It keeps two device buffers, one per frame
// parity, so a frame's upload never overwrites the buffer the previous frame's draws read; the
// graphics engine flips `current` at every swap of the command lists. Writers take room with
// allocate, which refuses (logged) what does not fit instead of writing past the end. The CPU
// copy comes from the heap given to create. Written and uploaded on the recording side only.
#pragma once
#include <cstdint>

#include "platform/gfx/gpu.h"

struct hxFrameAllocator;
struct hxGfxDevice;
struct hxHeap;
struct hxRenderCommandList;

struct hxDynamicBuffer {
  hxGpuBuffer* buffers[2];  // by frame parity; null where the device refused one
  uint8_t* cpuCopy;         // where writers place this frame's data
  uint32_t size;            // capacity in bytes
  uint32_t uploadStart;     // start of the range not yet uploaded
  uint32_t writeCursor;     // end of the data written this frame
  uint32_t current;         // 0 or 1: the buffer this frame's data goes to

  // Two DEFAULT buffers of size rounded up to 16 bytes with bindFlags (vertex 1, index 2) and a
  // CPU copy of size bytes from heap. False, logged, when the heap cannot hold the copy (the
  // buffer then takes nothing); a buffer the device refuses stays null (logged).
  bool create(hxHeap* heap, hxGfxDevice* device, uint32_t size, uint32_t bindFlags);
  // Releases both buffers and frees the copy to heap. Safe on a zeroed or released buffer.
  void release(hxHeap* heap);

  // Room for bytes at the write cursor: its byte offset in *offset and the address to fill.
  // Null, logged, when they do not fit what is left.
  uint8_t* allocate(uint32_t bytes, uint32_t* offset);

  // When data was written since the last upload: copies its range and a box over it into the
  // frame allocator and records their update of buffers[current]; then start and cursor are 0.
  // A copy that does not fit the allocator is dropped (logged).
  void recordUpload(hxFrameAllocator* allocator, hxRenderCommandList* list);
};
