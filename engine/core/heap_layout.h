// Private to the heap: chunk and control-block layout, constants and the small helpers that the
// allocator and its invariant walker share. Chunks are raw memory viewed through these records,
// so the heap's sources are compiled without strict aliasing.
#pragma once
#include <cstddef>
#include <cstdint>

namespace hxHeapLayout {

constexpr uint64_t kAlign = 16;
constexpr uint64_t kAlignMask = kAlign - 1;
constexpr uint64_t kWord = 8;
constexpr uint64_t kHeader = 16;         // word 0 and word 1 before the user data
constexpr uint64_t kOverhead = 8;        // an in-use chunk's cost: its size word
constexpr uint64_t kMappedOverhead = 16;  // a direct mapping's chunk uses both words
constexpr uint64_t kMinChunk = 32;
constexpr uint64_t kMinRequest = kMinChunk - kOverhead - 1;  // 23: below it, the minimum chunk
constexpr uint64_t kMaxRequest = 0 - (kMinChunk << 2);      // 2^64 - 128
constexpr uint32_t kBinCount = 32;
constexpr uint32_t kSmallShift = 3;
constexpr uint32_t kTreeShift = 8;
constexpr uint64_t kMinLargeSize = uint64_t(1) << kTreeShift;               // 256
constexpr uint64_t kMaxSmallRequest = kMinLargeSize - 1 - kAlignMask - kOverhead;  // 232

constexpr uint64_t kPrevInUse = 1;
constexpr uint64_t kInUse = 2;
constexpr uint64_t kInUseBits = kPrevInUse | kInUse;
constexpr uint64_t kFlagBits = 7;
constexpr uint64_t kFencePost = kInUseBits | kWord;  // 11: fills the space after a segment record

constexpr uint64_t kTopFoot = 80;    // segment-record chunk, alignment and a minimum chunk
constexpr uint64_t kMappedFoot = 32;  // fence post and zero word after a direct mapping's chunk
constexpr uint64_t kSysPadding = kTopFoot + kAlign;  // 96 added to a request for a new segment

constexpr uint64_t kMmapThreshold = 0x40000;  // 256 KiB
constexpr uint64_t kTrimThreshold = 0x200000;  // 2 MiB
constexpr uint32_t kDefaultFlags = 5;         // may map system memory; segments need not touch
constexpr uint64_t kReleaseCheckRate = 4095;

constexpr uint32_t kSegmentMapped = 1;
constexpr uint32_t kSegmentExternal = 8;

struct Chunk {
  uint64_t prevFoot;  // previous chunk's size while it is free; a direct mapping's offset
  uint64_t head;      // size | in-use bits
  Chunk* fd;          // free chunks only
  Chunk* bk;
};

struct TreeChunk {
  uint64_t prevFoot;
  uint64_t head;
  TreeChunk* fd;  // ring of chunks of the same size
  TreeChunk* bk;
  TreeChunk* child[2];
  TreeChunk* parent;  // null for the root and for ring members outside the trie
  uint32_t index;
};

struct Segment {
  char* base;
  uint64_t size;
  Segment* next;
  uint32_t flags;
};

// Heads of the circular small-bin lists; each is used as the fd/bk of a pseudo-chunk.
struct BinLinks {
  Chunk* fd;
  Chunk* bk;
};

struct State {
  uint32_t smallMap;
  uint32_t treeMap;
  uint64_t dvSize;
  uint64_t topSize;
  char* leastAddr;
  Chunk* dv;
  Chunk* top;
  uint64_t trimCheck;
  uint64_t releaseChecks;
  uint64_t magic;
  BinLinks smallBins[kBinCount];
  TreeChunk* treeBins[kBinCount];
  uint64_t footprint;
  uint64_t maxFootprint;
  uint64_t footprintLimit;  // 0: none
  uint32_t flags;
  Segment seg;  // the newest segment; older records live at the end of their own segments
};

// Process-wide parameters, set by the first create.
struct Params {
  uint64_t magic;
  uint64_t pageSize;
  uint64_t granularity;
  uint64_t mmapThreshold;
  uint64_t trimThreshold;
  uint32_t defaultFlags;
};
const Params& params();

inline uint64_t padRequest(uint64_t n) { return (n + kOverhead + kAlignMask) & ~kAlignMask; }
inline uint64_t requestSize(uint64_t n) { return n < kMinRequest ? kMinChunk : padRequest(n); }
constexpr uint64_t kStateChunk = (sizeof(State) + kOverhead + kAlignMask) & ~kAlignMask;
constexpr uint64_t kRecordChunk = (sizeof(Segment) + kOverhead + kAlignMask) & ~kAlignMask;
// The control block and the top foot leave room for a minimum chunk in a region of 1,024 bytes
// even when the region's ends need aligning.
static_assert(kStateChunk + kTopFoot + kMinChunk <= 1024, "control block too large");

inline uint64_t chunkSize(const void* c) { return static_cast<const Chunk*>(c)->head & ~kFlagBits; }
inline bool prevInUse(const void* c) { return static_cast<const Chunk*>(c)->head & kPrevInUse; }
inline bool selfInUse(const void* c) { return static_cast<const Chunk*>(c)->head & kInUse; }
// A direct mapping's chunk carries neither bit and counts as in use.
inline bool isInUse(const void* c) { return (static_cast<const Chunk*>(c)->head & kInUseBits) != kPrevInUse; }
inline bool isMapped(const void* c) { return (static_cast<const Chunk*>(c)->head & kInUseBits) == 0; }
// Offsets may step backwards (a wrapped unsigned value): the step is done on the address as an
// integer, since a pointer moved by such an offset overflows, which is undefined.
inline Chunk* chunkAt(const void* c, uint64_t offset) {
  return reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(c) + offset);
}
inline Chunk* chunkOf(const void* mem) { return chunkAt(mem, 0 - kHeader); }
inline void* memOf(const void* c) { return chunkAt(c, kHeader); }

// The pseudo-chunk starts before the bin's links, outside any object: an address, not a pointer step.
inline Chunk* smallBinAt(const State* m, uint32_t i) {
  return reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(&m->smallBins[i]) - offsetof(Chunk, fd));
}

inline uint32_t treeIndex(uint64_t size) {
  const uint64_t x = size >> kTreeShift;
  if (x == 0) return 0;
  if (x > 0xFFFF) return kBinCount - 1;
  const uint32_t k = 63 - uint32_t(__builtin_clzll(x));
  return (k << 1) + uint32_t((size >> (k + kTreeShift - 1)) & 1);
}
// Shift that moves the first size bit the bin's trie distinguishes into bit 63.
inline uint32_t treeKeyShift(uint32_t i) { return i == kBinCount - 1 ? 0 : 63 - ((i >> 1) + kTreeShift - 2); }
inline uint64_t treeBinMinSize(uint32_t i) {
  return (uint64_t(1) << ((i >> 1) + kTreeShift)) | (uint64_t(i & 1) << ((i >> 1) + kTreeShift - 1));
}

inline bool segmentHolds(const Segment* s, const void* a) {
  const char* p = static_cast<const char*>(a);
  return p >= s->base && p < s->base + s->size;
}

}  // namespace hxHeapLayout
