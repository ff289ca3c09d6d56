#include "engine/core/heap.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/heap_layout.h"
#include "engine/core/script_registry.h"
#include "platform/os/clock.h"
#include "platform/os/crash.h"
#include "platform/os/system.h"
#include "platform/os/vmem.h"

#ifdef HX_HEAP_POISON
#include <sanitizer/asan_interface.h>
#endif

using namespace hxHeapLayout;

namespace hxHeapLayout {

const Params& params() {
  static const Params p = [] {
    hxOsSystemInfo info;
    hxOsGetSystemInfo(&info);
    const auto powerOfTwo = [](uint64_t v) { return v != 0 && (v & (v - 1)) == 0; };
    if (!powerOfTwo(info.pageSize) || !powerOfTwo(info.allocationGranularity)) {
      hxOsSay("heap: the system's page size or allocation granularity is not a power of two; the process ends\n");
      abort();
    }
    Params r;
    r.pageSize = info.pageSize;
    r.granularity = info.allocationGranularity;
    r.mmapThreshold = kMmapThreshold;
    r.trimThreshold = kTrimThreshold;
    r.defaultFlags = kDefaultFlags;
    r.magic = (uint64_t(hxOsTickCount() ^ 0x55555555u) | 8u) & ~uint64_t(7);
    return r;
  }();
  return p;
}

}  // namespace hxHeapLayout

namespace {

#define HX_UNLIKELY(x) __builtin_expect(!!(x), 0)

// A damaged structure cannot be repaired safely; the process ends here, after one line naming the
// check that failed, the heap (its control block, at the start of its region) and the chunk. The
// line goes straight to standard error, written without formatting or a buffer since the heaps are
// damaged: a test's log sink may hold the log, and the abort's crash report follows with the stack.
[[noreturn]] __attribute__((noinline, cold)) void corrupted(const State* m, const char* check, const void* chunk) {
  hxOsSay("heap: damage found (");
  hxOsSay(check);
  hxOsSay(") in the heap at ");
  hxOsSayHex(uint64_t(uintptr_t(m)));
  hxOsSay(", chunk ");
  hxOsSayHex(uint64_t(uintptr_t(chunk)));
  hxOsSay("; the process ends\n");
  abort();
}

inline State* stateOf(const hxHeap* heap) { return static_cast<State*>(heap->mspace); }
inline bool okAddress(const State* m, const void* p) { return static_cast<const char*>(p) >= m->leastAddr; }
inline TreeChunk* asTree(Chunk* c) { return reinterpret_cast<TreeChunk*>(c); }
inline Chunk* asChunk(TreeChunk* c) { return reinterpret_cast<Chunk*>(c); }
inline uint64_t roundUp(uint64_t v, uint64_t multiple) { return (v + multiple - 1) & ~(multiple - 1); }

// Under AddressSanitizer the heap tells it where its blocks end: everything the heap holds is
// poisoned except the usable bytes of blocks in use, so an access past a block, into a chunk
// header or into a freed block is reported as it would be with malloc. The heap's own sources are
// built without address checks (they read and write headers and free chunks); only the blocks'
// users are checked. Memory leaves the heap unpoisoned.
#ifdef HX_HEAP_POISON
inline void poison(const void* p, uint64_t n) { __asan_poison_memory_region(p, n); }
inline void unpoison(const void* p, uint64_t n) { __asan_unpoison_memory_region(p, n); }
#else
inline void poison(const void*, uint64_t) {}
inline void unpoison(const void*, uint64_t) {}
#endif

// Marks a chunk of size s in use and tells its successor.
inline void markInUse(Chunk* p, uint64_t s) {
  p->head = s | kInUseBits;
  chunkAt(p, s)->head |= kPrevInUse;
}
inline void setFreeSize(Chunk* p, uint64_t s) {
  p->head = s | kPrevInUse;
  chunkAt(p, s)->prevFoot = s;
}
// Makes p a free chunk of size s whose successor n was told p is in use.
inline void setFreeBefore(Chunk* p, uint64_t s, Chunk* n) {
  n->head &= ~kPrevInUse;
  setFreeSize(p, s);
}

void addFootprint(State* m, uint64_t bytes) {
  m->footprint += bytes;
  if (m->footprint > m->maxFootprint) m->maxFootprint = m->footprint;
}

// ---- small bins: circular lists, newest first

inline void insertSmall(State* m, Chunk* p, uint64_t s) {
  const uint32_t i = uint32_t(s >> kSmallShift);
  Chunk* b = smallBinAt(m, i);
  Chunk* f = b->fd;
  if ((m->smallMap & (1u << i)) && HX_UNLIKELY(!okAddress(m, f)))
    corrupted(m, "small bin insert: the bin's first chunk lies below the heap", f);
  m->smallMap |= 1u << i;
  b->fd = p;
  f->bk = p;
  p->fd = f;
  p->bk = b;
}

inline void unlinkSmall(State* m, Chunk* p, uint64_t s) {
  const uint32_t i = uint32_t(s >> kSmallShift);
  Chunk* b = smallBinAt(m, i);
  Chunk* f = p->fd;
  Chunk* k = p->bk;
  if (HX_UNLIKELY(f != b && (!okAddress(m, f) || f->bk != p)))
    corrupted(m, "small bin unlink: the next chunk lies below the heap or does not link back", p);
  if (HX_UNLIKELY(k != b && (!okAddress(m, k) || k->fd != p)))
    corrupted(m, "small bin unlink: the previous chunk lies below the heap or does not link on", p);
  f->bk = k;
  k->fd = f;
  if (f == k) m->smallMap &= ~(1u << i);
}

inline Chunk* takeFirstSmall(State* m, uint32_t i) {
  Chunk* b = smallBinAt(m, i);
  Chunk* p = b->fd;
  Chunk* f = p->fd;
  if (HX_UNLIKELY(f != b && (!okAddress(m, f) || f->bk != p)))
    corrupted(m, "small bin take: the next chunk lies below the heap or does not link back", p);
  b->fd = f;
  f->bk = b;
  if (f == b) m->smallMap &= ~(1u << i);
  return p;
}

// ---- tree bins: one bitwise trie per bin, keyed on the size bits below the bin's range

void insertTree(State* m, TreeChunk* x, uint64_t s) {
  const uint32_t i = treeIndex(s);
  x->index = i;
  x->child[0] = x->child[1] = nullptr;
  if (!(m->treeMap & (1u << i))) {
    m->treeMap |= 1u << i;
    m->treeBins[i] = x;
    x->parent = nullptr;
    x->fd = x->bk = x;
    return;
  }
  TreeChunk* t = m->treeBins[i];
  uint64_t key = s << treeKeyShift(i);
  for (;;) {
    if (HX_UNLIKELY(!okAddress(m, t))) corrupted(m, "tree insert: a chunk on the path lies below the heap", t);
    if (chunkSize(t) == s) {  // join the ring of this size
      TreeChunk* f = t->fd;
      if (HX_UNLIKELY(!okAddress(m, f))) corrupted(m, "tree insert: the ring's next chunk lies below the heap", t);
      t->fd = f->bk = x;
      x->fd = f;
      x->bk = t;
      x->parent = nullptr;
      return;
    }
    TreeChunk** slot = &t->child[key >> 63];
    key <<= 1;
    if (!*slot) {
      *slot = x;
      x->parent = t;
      x->fd = x->bk = x;
      return;
    }
    t = *slot;
  }
}

inline bool inTrie(const State* m, const TreeChunk* x) { return x->parent || m->treeBins[x->index] == x; }

void unlinkTree(State* m, TreeChunk* x) {
  TreeChunk* parent = x->parent;
  TreeChunk* heir;
  if (x->bk != x) {  // another chunk of the same size takes x's place
    TreeChunk* f = x->fd;
    heir = x->bk;
    if (HX_UNLIKELY(!okAddress(m, f) || f->bk != x || heir->fd != x))
      corrupted(m, "tree unlink: the ring's neighbours lie below the heap or do not link back", x);
    f->bk = heir;
    heir->fd = f;
  } else {  // the deepest leaf below x takes its place
    TreeChunk** link = x->child[1] ? &x->child[1] : &x->child[0];
    heir = *link;
    if (heir) {
      for (;;) {
        TreeChunk** next = heir->child[1] ? &heir->child[1] : &heir->child[0];
        if (!*next) break;
        link = next;
        heir = *next;
      }
      if (HX_UNLIKELY(!okAddress(m, heir))) corrupted(m, "tree unlink: the replacing leaf lies below the heap", x);
      *link = nullptr;
    }
  }
  if (!inTrie(m, x)) return;
  if (!parent) {
    m->treeBins[x->index] = heir;
    if (!heir) m->treeMap &= ~(1u << x->index);
  } else {
    if (HX_UNLIKELY(!okAddress(m, parent))) corrupted(m, "tree unlink: the parent lies below the heap", x);
    parent->child[parent->child[0] == x ? 0 : 1] = heir;
  }
  if (heir) {
    heir->parent = parent;
    for (int c = 0; c < 2; ++c) {
      TreeChunk* child = x->child[c];
      heir->child[c] = child;
      if (child) child->parent = heir;
    }
  }
}

inline TreeChunk* leftmostChild(const TreeChunk* t) { return t->child[0] ? t->child[0] : t->child[1]; }

inline void insertChunk(State* m, Chunk* p, uint64_t s) {
  if (s < kMinLargeSize)
    insertSmall(m, p, s);
  else
    insertTree(m, asTree(p), s);
}

inline void unlinkChunk(State* m, Chunk* p, uint64_t s) {
  if (s < kMinLargeSize)
    unlinkSmall(m, p, s);
  else
    unlinkTree(m, asTree(p));
}

// The designated victim changes; the old one, always small here, goes into its bin.
inline void replaceVictim(State* m, Chunk* p, uint64_t s) {
  if (m->dvSize) insertChunk(m, m->dv, m->dvSize);
  m->dv = p;
  m->dvSize = s;
}

// Splits chunk p (of size s, taken out of its bin) into an in-use chunk of nb bytes and a free
// remainder; a remainder below the minimum chunk stays with the block. Returns the remainder.
inline Chunk* splitTaken(Chunk* p, uint64_t s, uint64_t nb) {
  if (s - nb < kMinChunk) {
    markInUse(p, s);
    return nullptr;
  }
  p->head = nb | kInUseBits;
  Chunk* r = chunkAt(p, nb);
  setFreeSize(r, s - nb);
  return r;
}

// Small request that no small bin fits: the smallest chunk of the smallest tree.
void* smallFromTree(State* m, uint64_t nb) {
  TreeChunk* best = m->treeBins[__builtin_ctz(m->treeMap)];
  uint64_t bestSize = chunkSize(best);
  for (TreeChunk* t = leftmostChild(best); t; t = leftmostChild(t)) {
    if (chunkSize(t) < bestSize) {
      best = t;
      bestSize = chunkSize(t);
    }
  }
  if (HX_UNLIKELY(!okAddress(m, best)))
    corrupted(m, "small request from a tree: the chunk found lies below the heap", best);
  unlinkTree(m, best);
  if (Chunk* r = splitTaken(asChunk(best), bestSize, nb)) replaceVictim(m, r, bestSize - nb);
  return memOf(best);
}

// Large request: the best fit in the trees, taken only when it leaves less than the designated
// victim would. The walk follows nb's bits and remembers the last right subtree passed by.
void* largeFromTree(State* m, uint64_t nb) {
  TreeChunk* best = nullptr;
  uint64_t bestRest = 0 - nb;
  const uint32_t i = treeIndex(nb);
  TreeChunk* t = m->treeBins[i];
  if (t) {
    uint64_t key = nb << treeKeyShift(i);
    TreeChunk* larger = nullptr;
    for (;;) {
      const uint64_t size = chunkSize(t);
      if (size >= nb && size - nb < bestRest) {
        best = t;
        bestRest = size - nb;
        if (bestRest == 0) {
          t = nullptr;
          break;
        }
      }
      TreeChunk* right = t->child[1];
      t = t->child[key >> 63];
      if (right && right != t) larger = right;
      if (!t) {
        t = larger;
        break;
      }
      key <<= 1;
    }
  }
  if (!t && !best) {
    const uint32_t above = m->treeMap & (i == kBinCount - 1 ? 0u : ~0u << (i + 1));
    if (above) t = m->treeBins[__builtin_ctz(above)];
  }
  for (; t; t = leftmostChild(t)) {
    const uint64_t size = chunkSize(t);
    if (size - nb < bestRest) {
      best = t;
      bestRest = size - nb;
    }
  }
  if (!best || (m->dvSize >= nb && bestRest >= m->dvSize - nb)) return nullptr;
  if (HX_UNLIKELY(!okAddress(m, best)))
    corrupted(m, "large request from a tree: the chunk found lies below the heap", best);
  unlinkTree(m, best);
  if (Chunk* r = splitTaken(asChunk(best), nb + bestRest, nb)) insertChunk(m, r, bestRest);
  return memOf(best);
}

// ---- system memory

// Returns [start, start + size) reservation by reservation; stops at the first range that is not
// a whole committed reservation beginning exactly where the walk stands.
bool releaseToSystem(char* start, uint64_t size) {
  while (size) {
    hxOsMemInfo info;
    if (hxOsVirtualQuery(start, &info) == 0) return false;
    if (info.baseAddress != start || info.allocationBase != start || info.state != hxOsMemCommit ||
        info.regionSize > size)
      return false;
    unpoison(start, info.regionSize);
    if (!hxOsVirtualFree(start)) {
      poison(start, info.regionSize);
      return false;
    }
    start += info.regionSize;
    size -= info.regionSize;
  }
  return true;
}

Segment* segmentHolding(State* m, const void* a) {
  for (Segment* s = &m->seg; s; s = s->next)
    if (segmentHolds(s, a)) return s;
  return nullptr;
}

bool segmentHoldsARecord(State* m, const Segment* s) {
  for (Segment* r = &m->seg; r; r = r->next)
    if (segmentHolds(s, r)) return true;
  return false;
}

void setTop(State* m, Chunk* p, uint64_t size) {
  m->top = p;
  m->topSize = size;
  p->head = size | kPrevInUse;
  chunkAt(p, size)->head = kTopFoot;
  m->trimCheck = params().trimThreshold;
}

inline void* carveTop(State* m, uint64_t nb) {
  Chunk* p = m->top;
  m->topSize -= nb;
  m->top = chunkAt(p, nb);
  m->top->head = m->topSize | kPrevInUse;
  p->head = nb | kInUseBits;
  return memOf(p);
}

void* mapDirect(State* m, uint64_t nb) {
  const uint64_t g = params().granularity;
  if (nb > 0 - (g + 64)) return nullptr;
  const uint64_t size = roundUp(nb + kMappedFoot + kHeader + kAlignMask, g);
  char* base = static_cast<char*>(hxOsVirtualAlloc(size, true));
  if (!base) return nullptr;
  poison(base, size);
  const uint64_t offset = (kAlign - (uintptr_t(base + kHeader) & kAlignMask)) & kAlignMask;
  Chunk* p = chunkAt(base, offset);
  const uint64_t psize = size - offset - kMappedFoot;
  p->prevFoot = offset;
  p->head = psize;
  chunkAt(p, psize)->head = kFencePost;
  chunkAt(p, psize + kWord)->head = 0;
  if (base < m->leastAddr) m->leastAddr = base;
  addFootprint(m, size);
  return memOf(p);
}

void releaseDirect(State* m, Chunk* p) {
  const uint64_t offset = p->prevFoot;
  const uint64_t size = chunkSize(p) + offset + kMappedFoot;
  if (releaseToSystem(reinterpret_cast<char*>(p) - offset, size)) m->footprint -= size;
}

// The new block becomes the top. The old top's tail becomes the chunk that keeps the old
// segment's record, followed by fence posts to the old segment's end; what is left of the old
// top goes into a bin.
void addSegment(State* m, char* base, uint64_t size, uint32_t flags) {
  Chunk* oldTop = m->top;
  const uint64_t oldTopSize = m->topSize;
  const Segment* oldSegment = segmentHolding(m, oldTop);
  char* oldEnd = oldSegment->base + oldSegment->size;
  char* record = oldTopSize >= kMinChunk ? reinterpret_cast<char*>(oldTop) + oldTopSize : reinterpret_cast<char*>(oldTop);
  Chunk* recordChunk = reinterpret_cast<Chunk*>(record);
  Segment* saved = static_cast<Segment*>(memOf(recordChunk));

  setTop(m, reinterpret_cast<Chunk*>(base), size - kTopFoot);
  recordChunk->head = kRecordChunk | kInUseBits;
  *saved = m->seg;
  m->seg = Segment{base, size, saved, flags};
  for (char* w = record + kRecordChunk + kWord; w < oldEnd; w += kWord) *reinterpret_cast<uint64_t*>(w) = kFencePost;

  if (record != reinterpret_cast<char*>(oldTop)) {
    const uint64_t rest = uint64_t(record - reinterpret_cast<char*>(oldTop));
    setFreeBefore(oldTop, rest, recordChunk);
    insertChunk(m, oldTop, rest);
  }
}

// The new block ends where segment memory begins: the request comes from its start and the rest
// joins the old first chunk.
void* prependAlloc(State* m, char* newBase, char* oldBase, uint64_t nb) {
  Chunk* p = reinterpret_cast<Chunk*>(newBase);
  Chunk* oldFirst = reinterpret_cast<Chunk*>(oldBase);
  uint64_t restSize = uint64_t(oldBase - newBase) - nb;
  Chunk* rest = chunkAt(p, nb);
  p->head = nb | kInUseBits;
  if (oldFirst == m->top) {
    m->topSize += restSize;
    m->top = rest;
    rest->head = m->topSize | kPrevInUse;
  } else if (oldFirst == m->dv) {
    m->dvSize += restSize;
    m->dv = rest;
    setFreeSize(rest, m->dvSize);
  } else {
    if (!isInUse(oldFirst)) {
      const uint64_t s = chunkSize(oldFirst);
      unlinkChunk(m, oldFirst, s);
      oldFirst = chunkAt(oldFirst, s);
      restSize += s;
    }
    setFreeBefore(rest, restSize, oldFirst);
    insertChunk(m, rest, restSize);
  }
  return memOf(p);
}

__attribute__((noinline)) void* sysAlloc(State* m, uint64_t nb) {
  const Params& prm = params();
  if (nb >= prm.mmapThreshold && m->topSize != 0) return mapDirect(m, nb);

  const uint64_t g = prm.granularity;
  if (nb > 0 - (kSysPadding + g)) return nullptr;
  const uint64_t size = roundUp(nb + kSysPadding, g);
  char* base = static_cast<char*>(hxOsVirtualAlloc(size, false));
  if (!base) return nullptr;
  poison(base, size);
  addFootprint(m, size);

  const auto mergeable = [](const Segment* s) {
    return (s->flags & kSegmentMapped) && !(s->flags & kSegmentExternal);
  };
  Segment* s = &m->seg;
  while (s && base != s->base + s->size) s = s->next;
  if (s && mergeable(s) && segmentHolds(s, m->top)) {  // the block extends the top's segment
    s->size += size;
    setTop(m, m->top, m->topSize + size);
  } else {
    if (base < m->leastAddr) m->leastAddr = base;
    s = &m->seg;
    while (s && s->base != base + size) s = s->next;
    if (s && mergeable(s)) {
      char* oldBase = s->base;
      s->base = base;
      s->size += size;
      return prependAlloc(m, base, oldBase, nb);
    }
    addSegment(m, base, size, kSegmentMapped);
  }
  return nb < m->topSize ? carveTop(m, nb) : nullptr;
}

// Returns mapped segments whose only chunk is free. Restarts the release countdown.
uint64_t releaseEmptySegments(State* m) {
  uint64_t released = 0;
  uint64_t visited = 0;
  Segment* pred = &m->seg;
  for (Segment* s = pred->next; s;) {
    char* base = s->base;
    const uint64_t size = s->size;
    Segment* next = s->next;
    ++visited;
    if ((s->flags & kSegmentMapped) && !(s->flags & kSegmentExternal)) {
      Chunk* p = reinterpret_cast<Chunk*>(base);
      const uint64_t psize = chunkSize(p);
      if (!isInUse(p) && base + psize >= base + size - kTopFoot) {
        if (p == m->dv) {
          m->dv = nullptr;
          m->dvSize = 0;
        } else {
          unlinkChunk(m, p, psize);
        }
        if (releaseToSystem(base, size)) {
          released += size;
          m->footprint -= size;
          pred->next = next;  // the record went with its segment
          s = next;
          continue;
        }
        insertChunk(m, p, psize);
      }
    }
    pred = s;
    s = next;
  }
  m->releaseChecks = visited > kReleaseCheckRate ? visited : kReleaseCheckRate;
  return released;
}

// Returns whole granules above the top foot when the top's segment allows it, then empty
// segments. When nothing could be returned, trimming stays off until the top is set up again.
void sysTrim(State* m) {
  uint64_t released = 0;
  if (m->topSize > kTopFoot) {
    const uint64_t g = params().granularity;
    const uint64_t extra = (m->topSize - kTopFoot - 1) / g * g;
    Segment* s = segmentHolding(m, m->top);
    if (extra && (s->flags & kSegmentMapped) && !(s->flags & kSegmentExternal) && s->size >= extra &&
        !segmentHoldsARecord(m, s) && releaseToSystem(s->base + s->size - extra, extra)) {
      released = extra;
      s->size -= extra;
      m->footprint -= extra;
      setTop(m, m->top, m->topSize - extra);
    }
  }
  released += releaseEmptySegments(m);
  if (!released && m->topSize > m->trimCheck) m->trimCheck = ~uint64_t(0);
}

// ---- allocation and release

__attribute__((always_inline)) inline void* allocate(State* m, uint64_t bytes) {
  uint64_t nb;
  if (bytes <= kMaxSmallRequest) {
    nb = requestSize(bytes);
    uint32_t i = uint32_t(nb >> kSmallShift);
    const uint32_t bits = m->smallMap >> i;
    if (bits & 3u) {  // an exact fit (the bin 8 bytes up never holds chunks at 16-byte granularity)
      i += ~bits & 1u;
      Chunk* p = takeFirstSmall(m, i);
      markInUse(p, uint64_t(i) << kSmallShift);
      return memOf(p);
    }
    if (nb > m->dvSize) {
      if (bits) {  // the first larger small bin; its remainder becomes the victim
        i += uint32_t(__builtin_ctz(bits));
        Chunk* p = takeFirstSmall(m, i);
        const uint64_t s = uint64_t(i) << kSmallShift;
        if (Chunk* r = splitTaken(p, s, nb)) replaceVictim(m, r, s - nb);
        return memOf(p);
      }
      if (m->treeMap) return smallFromTree(m, nb);
    }
  } else if (HX_UNLIKELY(bytes >= kMaxRequest)) {
    nb = ~uint64_t(0);  // fails in the system allocation
  } else {
    nb = padRequest(bytes);
    if (m->treeMap) {
      if (void* mem = largeFromTree(m, nb)) return mem;
    }
  }

  if (nb <= m->dvSize) {
    Chunk* p = m->dv;
    const uint64_t rest = m->dvSize - nb;
    if (rest >= kMinChunk) {
      m->dv = chunkAt(p, nb);
      m->dvSize = rest;
      setFreeSize(m->dv, rest);
      p->head = nb | kInUseBits;
    } else {
      markInUse(p, m->dvSize);
      m->dv = nullptr;
      m->dvSize = 0;
    }
    return memOf(p);
  }
  if (nb < m->topSize) return carveTop(m, nb);
  return sysAlloc(m, nb);
}

enum class Placed { Top, Victim, SmallBin, TreeBin };

// Frees in-use chunk p of size psize: merges it with free neighbours and files the result.
// next is p's successor, whose header the caller has read already.
__attribute__((always_inline)) inline Placed disposeChunkBefore(State* m, Chunk* p, uint64_t psize, Chunk* next) {
  if (!prevInUse(p)) {
    const uint64_t prevSize = p->prevFoot;
    Chunk* prev = chunkAt(p, 0 - prevSize);
    if (HX_UNLIKELY(!okAddress(m, prev))) corrupted(m, "free: the free chunk before the block lies below the heap", p);
    if (prev != m->dv) {
      unlinkChunk(m, prev, prevSize);
    } else if (selfInUse(next)) {
      m->dvSize += psize;
      setFreeBefore(prev, m->dvSize, next);
      return Placed::Victim;
    }
    p = prev;
    psize += prevSize;
  }
  if (!selfInUse(next)) {
    if (next == m->top) {
      m->topSize += psize;
      m->top = p;
      p->head = m->topSize | kPrevInUse;
      if (p == m->dv) {
        m->dv = nullptr;
        m->dvSize = 0;
      }
      return Placed::Top;
    }
    if (next == m->dv) {
      m->dvSize += psize;
      m->dv = p;
      setFreeSize(p, m->dvSize);
      return Placed::Victim;
    }
    const uint64_t nextSize = chunkSize(next);
    unlinkChunk(m, next, nextSize);
    psize += nextSize;
    setFreeSize(p, psize);
    if (p == m->dv) {
      m->dvSize = psize;
      return Placed::Victim;
    }
  } else {
    setFreeBefore(p, psize, next);
  }
  if (psize < kMinLargeSize) {
    insertSmall(m, p, psize);
    return Placed::SmallBin;
  }
  insertTree(m, asTree(p), psize);
  return Placed::TreeBin;
}

Placed disposeChunk(State* m, Chunk* p, uint64_t psize) { return disposeChunkBefore(m, p, psize, chunkAt(p, psize)); }

}  // namespace

void hxHeap::create(hxHeap* out, void* base, uint64_t size) {
  const Params& prm = params();
  out->mspace = nullptr;
  if (size <= 1024 || size >= 0 - (prm.pageSize + 1024)) return;
  char* start = reinterpret_cast<char*>((uintptr_t(base) + kAlignMask) & ~kAlignMask);
  char* end = reinterpret_cast<char*>((uintptr_t(base) + size) & ~kAlignMask);
  Chunk* control = reinterpret_cast<Chunk*>(start);
  State* m = static_cast<State*>(memOf(control));
  memset(m, 0, sizeof(State));
  control->head = kStateChunk | kInUseBits;
  for (uint32_t i = 0; i < kBinCount; ++i) {
    Chunk* b = smallBinAt(m, i);
    b->fd = b->bk = b;
  }
  m->leastAddr = start;
  m->footprint = m->maxFootprint = uint64_t(end - start);
  m->seg = Segment{start, uint64_t(end - start), nullptr, kSegmentExternal};
  m->magic = prm.magic;
  m->releaseChecks = kReleaseCheckRate;
  m->flags = prm.defaultFlags;
  setTop(m, chunkAt(control, kStateChunk), uint64_t(end - start) - kStateChunk - kTopFoot);
  poison(start, uint64_t(end - start));
  out->mspace = m;
}

void hxHeap::destroy(hxHeap* heap) {
  State* m = stateOf(heap);
  if (!m) return;
  for (Segment* s = &m->seg; s;) {
    // The record lives inside the segment it describes: read it before returning the memory.
    const Segment record = *s;
    s = record.next;
    hxScriptRegistry::removeRange(record.base, record.size);  // nothing inside outlives the heap
    if ((record.flags & kSegmentMapped) && !(record.flags & kSegmentExternal)) {
      releaseToSystem(record.base, record.size);
    } else {
      unpoison(record.base, record.size);  // the caller's region goes back as it came
    }
  }
}

void* hxAlloc(hxHeap* heap, uint64_t bytes) {
  void* mem = allocate(stateOf(heap), bytes);
  if (mem) unpoison(mem, hxAllocSize(mem));
  return mem;
}

void* hxAllocAligned(hxHeap* heap, uint64_t alignment, uint64_t bytes) {
  State* m = stateOf(heap);
  uint64_t a = alignment < kMinChunk ? kMinChunk : alignment;
  if (a & (a - 1)) {
    // No 64-bit power of two covers it; doubling would wrap to zero and never end.
    if (a > (uint64_t(1) << 63)) return nullptr;
    uint64_t p2 = kMinChunk;
    while (p2 < a) p2 <<= 1;
    a = p2;
  }
  if (bytes >= kMaxRequest - a) return nullptr;
  const uint64_t nb = requestSize(bytes);
  char* mem = static_cast<char*>(allocate(m, nb + a + kMinChunk - kOverhead));
  if (!mem) return nullptr;
  Chunk* p = chunkOf(mem);
  if (uintptr_t(mem) & (a - 1)) {
    // Move up to the first aligned address that leaves room for a minimum chunk before it.
    char* pos = reinterpret_cast<char*>(((uintptr_t(mem) + a - 1) & ~(a - 1)) - kHeader);
    if (uint64_t(pos - reinterpret_cast<char*>(p)) < kMinChunk) pos += a;
    Chunk* aligned = reinterpret_cast<Chunk*>(pos);
    const uint64_t lead = uint64_t(pos - reinterpret_cast<char*>(p));
    const uint64_t newSize = chunkSize(p) - lead;
    if (isMapped(p)) {
      aligned->prevFoot = p->prevFoot + lead;
      aligned->head = newSize;
    } else {
      aligned->head = newSize | kInUseBits;
      p->head = (p->head & kPrevInUse) | lead | kInUse;
      disposeChunk(m, p, lead);
    }
    p = aligned;
  }
  if (!isMapped(p)) {
    const uint64_t size = chunkSize(p);
    if (size > nb + kMinChunk) {  // give the spare tail back
      p->head = (p->head & kPrevInUse) | nb | kInUse;
      Chunk* tail = chunkAt(p, nb);
      tail->head = (size - nb) | kInUseBits;
      disposeChunk(m, tail, size - nb);
    }
  }
  unpoison(memOf(p), hxAllocSize(memOf(p)));
  return memOf(p);
}

char* hxCopyString(hxHeap* heap, const char* text, uint64_t length) {
  char* copy = static_cast<char*>(hxAlloc(heap, length + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

void hxFree(hxHeap* heap, void* mem) {
  if (!mem) return;
  State* m = stateOf(heap);
  Chunk* p = chunkOf(mem);
  if (HX_UNLIKELY(!okAddress(m, p))) corrupted(m, "free: the block lies below the heap", p);
  if (HX_UNLIKELY(!isInUse(p))) corrupted(m, "free: the block is not in use (freed already?)", p);
  const uint64_t psize = chunkSize(p);
  poison(mem, hxAllocSize(mem));
  if (HX_UNLIKELY(isMapped(p))) {
    releaseDirect(m, p);
    return;
  }
  Chunk* next = chunkAt(p, psize);
  if (HX_UNLIKELY(!prevInUse(next))) corrupted(m, "free: the chunk after the block says the block is free", p);
  switch (disposeChunkBefore(m, p, psize, next)) {
    case Placed::Top:
      if (m->topSize > m->trimCheck) sysTrim(m);
      break;
    case Placed::TreeBin:
      if (--m->releaseChecks == 0) releaseEmptySegments(m);
      break;
    default:
      break;
  }
}

uint64_t hxAllocSize(const void* p) {
  const Chunk* c = chunkOf(p);
  return chunkSize(c) - (isMapped(c) ? kMappedOverhead : kOverhead);
}

void* hxLockedAlloc(hxLockedHeap* heap, uint64_t bytes) {
  hxOsEnterCriticalSection(&heap->lock);
  void* p = hxAlloc(&heap->heap, bytes);
  hxOsLeaveCriticalSection(&heap->lock);
  return p;
}

void hxLockedFree(hxLockedHeap* heap, void* p) {
  hxOsEnterCriticalSection(&heap->lock);
  hxFree(&heap->heap, p);
  hxOsLeaveCriticalSection(&heap->lock);
}

uint64_t hxHeapFootprint(const hxHeap* heap) { return stateOf(heap)->footprint; }
uint64_t hxHeapMaxFootprint(const hxHeap* heap) { return stateOf(heap)->maxFootprint; }
