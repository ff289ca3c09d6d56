/*
 * Bump allocation over a singly linked chain of heap blocks. Each block's header is followed by
 * 16-byte-aligned data. allocate serves requests from the cursor of the newest block. When the
 * rest of that block is too small, it links a new block sized to the larger of nextSize and the
 * request, then doubles nextSize up to a cap. release walks the chain and frees each block.
 */
#include "engine/core/arena.h"

#include <cstring>

#include "engine/core/heap.h"
#include "engine/core/log.h"

struct hxArenaBlock {
  hxArenaBlock* next;
  uint64_t bytes;  // data bytes after the header
};

namespace {

constexpr uint64_t kAlign = 16;
// The header is rounded up to 16 so data starting after it keeps the alignment; it is 16 when the
// struct is 16 bytes.
constexpr uint64_t kHeader = (sizeof(hxArenaBlock) + kAlign - 1) & ~(kAlign - 1);
constexpr uint64_t kMinimumBlock = 256;
constexpr uint64_t kLargest = uint64_t(1) << 40;  // no content record comes near this

}  // namespace

void hxArena::init(hxHeap* owner, uint64_t firstBlockBytes) {
  heap = owner;
  blocks = nullptr;
  cursor = nullptr;
  left = 0;
  nextSize = firstBlockBytes < kMinimumBlock ? kMinimumBlock : firstBlockBytes;
}

void* hxArena::allocate(uint64_t bytes) {
  // Capping the request first keeps the rounding below from wrapping.
  if (bytes > kLargest) return tooLarge(bytes);
  // For example, 20 bytes round up to 32.
  const uint64_t rounded = (bytes + kAlign - 1) & ~(kAlign - 1);
  if (rounded > left) {
    // The bytes left in the old block are abandoned, and a request larger than nextSize gets a
    // block of exactly its rounded size.
    uint64_t size = nextSize > rounded ? nextSize : rounded;
    auto* block = static_cast<hxArenaBlock*>(hxAlloc(heap, kHeader + size));
    if (!block) {
      hxLogStub("arena: out of memory for a block of %llu bytes\n", static_cast<unsigned long long>(size));
      return nullptr;
    }
    block->next = blocks;
    block->bytes = size;
    blocks = block;
    cursor = reinterpret_cast<uint8_t*>(block) + kHeader;
    left = size;
    nextSize = size * 2 < kLargest ? size * 2 : kLargest;
  }
  void* p = cursor;
  // The zero-fill is applied here, on every allocation, including those from a freshly allocated
  // block.
  std::memset(p, 0, rounded);
  cursor += rounded;
  left -= rounded;
  return p;
}

char* hxArena::copyString(const char* chars, uint64_t length) {
  char* copy = static_cast<char*>(allocate(length + 1));
  if (!copy) return nullptr;
  if (length) std::memcpy(copy, chars, length);
  copy[length] = '\0';
  return copy;
}

void hxArena::release() {
  for (hxArenaBlock* block = blocks; block;) {
    hxArenaBlock* next = block->next;
    hxFree(heap, block);
    block = next;
  }
  blocks = nullptr;
  cursor = nullptr;
  left = 0;
}

void* hxArena::tooLarge(uint64_t count) {
  hxLogStub("arena: a request of %llu units is too large\n", static_cast<unsigned long long>(count));
  return nullptr;
}
