// hxFrameAllocator: the bump allocator behind one frame's render commands. It holds the data
// commands point at (constant-block contents, instance matrices, upload ranges, the skin-palette
// staging block) from recording until replay; the flush rewinds it to its last mark instead of
// freeing anything. The graphics engine owns two over the halves of its frame region, one
// recording and one executing. Each allocation starts strictly past the cursor, at the next
// multiple of 8 (or 16); an allocation that would end past the half, and a mark beyond the 32
// the stack holds, is refused and logged instead of written past the end. One thread at a time:
// the recording side or the flush, never both.
#pragma once
#include <cstdint>

struct hxFrameAllocator {
  static constexpr uint32_t kMarkCapacity = 32;

  uint64_t marks[kMarkCapacity];  // saved cursors
  uint64_t cursor;                // next free address
  uint32_t markCount;             // marks pushed and not popped; above 32 the excess ones were not saved
  uint64_t base;                  // start of the half
  uint64_t size;                  // its length

  // Covers [base, base + size) with no mark.
  void init(void* base, uint64_t size);

  // p = (cursor rounded down to a multiple of 8) + 8; cursor = p + bytes. Null (logged, cursor
  // unchanged) when the allocation would end past the half.
  void* allocate8(uint64_t bytes) { return allocate(~uint64_t(7), 8, bytes); }
  // The same at a multiple of 16.
  void* allocate16(uint64_t bytes) { return allocate(~uint64_t(15), 16, bytes); }

  // Saves the cursor. A 33rd mark is not saved (logged); its pop then rewinds nothing, so the
  // pushes and pops of the callers stay paired.
  void pushMark() {
    if (markCount < kMarkCapacity) {
      marks[markCount++] = cursor;
    } else {
      overflowMark();
    }
  }
  // Restores the cursor saved by the matching push. Without a mark it does nothing (logged).
  void popMark() {
    if (markCount - 1 < kMarkCapacity) {
      cursor = marks[--markCount];
    } else {
      popUnsaved();
    }
  }

 private:
  void* allocate(uint64_t mask, uint64_t step, uint64_t bytes) {
    const uint64_t p = (cursor & mask) + step;
    const uint64_t end = base + size;
    if (p > end || bytes > end - p) return refuse(bytes);
    cursor = p + bytes;
    return reinterpret_cast<void*>(p);
  }
  void* refuse(uint64_t bytes);
  void overflowMark();
  void popUnsaved();  // a mark that was not saved, or none at all
};
