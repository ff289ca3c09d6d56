// hxArena: memory for a record that is built once and freed whole, such as a parsed content
// file with its arrays and strings. Blocks come from the arena's heap as they are needed: the
// first of the size the owner expects, each later one at least twice the last. Nothing is
// freed before release, which gives every block back. Allocations are 16-byte aligned and
// zero-filled. A record may live in its own arena's memory: copy the arena out before release.
// One owner, one thread at a time.
#pragma once
#include <cstdint>

struct hxHeap;
struct hxArenaBlock;

struct hxArena {
  hxHeap* heap = nullptr;
  hxArenaBlock* blocks = nullptr;  // newest first
  uint8_t* cursor = nullptr;
  uint64_t left = 0;               // bytes after cursor in the newest block
  uint64_t nextSize = 0;           // data bytes of the next block

  void init(hxHeap* owner, uint64_t firstBlockBytes);
  // bytes of zeroed memory; null (logged) when the heap is exhausted or the size absurd.
  void* allocate(uint64_t bytes);
  // count elements of T, zeroed; null (logged) on overflow or exhaustion. Count 0 gives null.
  template <typename T>
  T* allocateArray(uint64_t count) {
    if (count == 0) return nullptr;
    if (count > UINT64_MAX / 2 / sizeof(T)) return static_cast<T*>(tooLarge(count));
    return static_cast<T*>(allocate(count * sizeof(T)));
  }
  // A NUL-terminated copy of the first length characters; null (logged) on exhaustion.
  char* copyString(const char* chars, uint64_t length);
  // Gives every block back; the arena is empty afterwards.
  void release();

 private:
  void* tooLarge(uint64_t count);
};
