// hxInlineArray: a growable array of plain elements with room for N of them inside the array
// itself, so small counts cost no heap traffic. It allocates from the heap its owner names
// (hxHeap, or hxLockedHeap for the locked form, whose calls take that heap's critical section).
// Capacity grows only by doubling on append and shrinks only by halving after a removal that
// leaves it less than half full; at N or less the elements move back inline. The constructed
// form lays its heap blocks out as {u64 header size 16; u64 element count; elements} and
// zero-fills each new block. One owner, one thread at a time. A failed allocation leaves the
// array as it was and is logged.
#pragma once
#include "engine/core/heap.h"
#include "engine/core/log.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

// The allocation calls of the two heap kinds, so one template serves both.
inline void* hxContainerAlloc(hxHeap* heap, uint64_t bytes) { return hxAlloc(heap, bytes); }
inline void hxContainerFree(hxHeap* heap, void* p) { hxFree(heap, p); }
inline void* hxContainerAlloc(hxLockedHeap* heap, uint64_t bytes) { return hxLockedAlloc(heap, bytes); }
inline void hxContainerFree(hxLockedHeap* heap, void* p) { hxLockedFree(heap, p); }

template <typename T, uint64_t N, typename Heap = hxHeap, bool Constructed = false>
struct hxInlineArray {
  static_assert(N >= 1, "an inline array holds at least one element inline");
  static_assert(std::is_trivially_copyable_v<T>, "elements are copied bytewise");
  static_assert(alignof(T) <= 16, "heap blocks are 16-byte aligned");

  Heap* heap;
  uint64_t capacity;
  uint64_t size;
  T* data;  // storage exactly when capacity == N, else a heap block of capacity elements
  T storage[N];

  explicit hxInlineArray(Heap* owner = nullptr) : heap(owner), capacity(N), size(0), data(storage) {}
  ~hxInlineArray() { clear(); }
  hxInlineArray(const hxInlineArray&) = delete;
  hxInlineArray& operator=(const hxInlineArray&) = delete;

  bool isInline() const { return data == storage; }
  T& operator[](uint64_t i) { return data[i]; }
  const T& operator[](uint64_t i) const { return data[i]; }
  T* begin() { return data; }
  T* end() { return data + size; }
  const T* begin() const { return data; }
  const T* end() const { return data + size; }

  // n <= N brings the elements back inline; n > N always moves them into a new block of n.
  // Keeps the first min(size, n) elements; capacity becomes max(n, N). Returns the new size.
  uint64_t setCapacity(uint64_t n) {
    if (n <= N) {
      if (!isInline()) {
        std::memcpy(storage, data, sizeof(T) * (size < N ? size : N));
        release(data);
        data = storage;
      }
    } else {
      T* block = allocate(n);
      if (!block) return size;
      copy(block, data, size < n ? size : n);
      if (!isInline()) release(data);
      data = block;
    }
    if (n < size) size = n;
    capacity = n > N ? n : N;
    return size;
  }

  // Empties the array and returns it to its inline storage; also the destructor.
  void clear() {
    if (!isInline()) {
      release(data);
      data = storage;
    }
    capacity = N;
    size = 0;
  }

  // Appends, doubling the capacity when full. False when the growth failed (nothing added).
  bool pushBack(const T& value) {
    if (capacity < size + 1) return growAndPushBack(value);
    data[size++] = value;
    return true;
  }

  // Inserts at index (0..size), shifting the following ones up, doubling the capacity when
  // full. False when the index is past the end (logged) or the growth failed (nothing added).
  bool insertAt(uint64_t index, const T& value) {
    if (index > size) {
      hxLogStub("inline array: insert at %llu past the end %llu\n", static_cast<unsigned long long>(index),
                static_cast<unsigned long long>(size));
      return false;
    }
    const T copyOfValue = value;  // value may live in the block about to move
    if (capacity < size + 1) {
      setCapacity(capacity * 2);
      if (capacity < size + 1) return false;
    }
    std::memmove(data + index + 1, data + index, sizeof(T) * (size - index));
    data[index] = copyOfValue;
    ++size;
    return true;
  }

  // Removes the element at index, shifting the following ones down (order kept).
  void removeAt(uint64_t index) {
    if (index >= size) return;
    std::memmove(data + index, data + index + 1, sizeof(T) * (size - index - 1));
    --size;
    shrink();
  }

  // Removes the element at index by moving the last one into its place (order not kept).
  void removeSwap(uint64_t index) {
    if (index >= size) return;
    data[index] = data[size - 1];
    --size;
    shrink();
  }

  // Removes the first element equal to value, order kept. False when there is none.
  bool removeValue(const T& value) {
    for (uint64_t i = 0; i < size; ++i) {
      if (data[i] == value) {
        removeAt(i);
        return true;
      }
    }
    return false;
  }

  // Clears count arrays kept side by side, from the last to the first.
  static void destroyArray(hxInlineArray* arrays, uint64_t count) {
    for (uint64_t i = count; i > 0; --i) arrays[i - 1].clear();
  }

 private:
  static constexpr uint64_t kHeader = Constructed ? 16 : 0;

  void shrink() {
    if (size < capacity / 2) setCapacity(capacity / 2);
  }

  // pushBack when full, kept out of line so the common append stays small enough to inline.
  __attribute__((noinline)) bool growAndPushBack(const T& value) {
    const T copyOfValue = value;  // value may live in the block about to move
    setCapacity(capacity * 2);
    if (capacity < size + 1) return false;
    data[size++] = copyOfValue;
    return true;
  }

  T* allocate(uint64_t n) {
    if (n > (UINT64_MAX - kHeader) / sizeof(T)) {
      hxLogStub("inline array: capacity %llu is too large\n", static_cast<unsigned long long>(n));
      return nullptr;
    }
    const uint64_t bytes = kHeader + n * sizeof(T);
    uint8_t* block = static_cast<uint8_t*>(hxContainerAlloc(heap, bytes));
    if (!block) {
      hxLogStub("inline array: out of memory for %llu bytes\n", static_cast<unsigned long long>(bytes));
      return nullptr;
    }
    if constexpr (Constructed) {
      const uint64_t header[2] = {kHeader, n};
      std::memcpy(block, header, sizeof(header));
      std::memset(block + kHeader, 0, n * sizeof(T));
    }
    return reinterpret_cast<T*>(block + kHeader);
  }

  void release(T* block) { hxContainerFree(heap, reinterpret_cast<uint8_t*>(block) - kHeader); }

  static void copy(T* to, const T* from, uint64_t count) {
    if constexpr (Constructed) {
      for (uint64_t i = 0; i < count; ++i) to[i] = from[i];
    } else {
      std::memcpy(to, from, sizeof(T) * count);
    }
  }
};

// Element types that need their blocks zero-filled and framed with a header.
template <typename T, uint64_t N, typename Heap = hxHeap>
using hxConstructedInlineArray = hxInlineArray<T, N, Heap, true>;
// Arrays shared through a locked heap: every allocation and release takes its critical section.
template <typename T, uint64_t N, bool Constructed = false>
using hxLockedInlineArray = hxInlineArray<T, N, hxLockedHeap, Constructed>;
