// The heap's invariant walker: every segment chunk by chunk, every small bin and every tree.

#include "engine/core/heap.h"
#include "engine/core/heap_layout.h"
#include "engine/core/log.h"

using namespace hxHeapLayout;

namespace {

// chunkCount counts every chunk the segment walks pass, used or free, but not the top or fence
// posts. The check ends by requiring binned, the count of chunks met in small bins and trees, to
// equal freeInSegments.
struct Walk {
  const State* m;
  uint64_t chunkCount = 0;   // bounds the list walks, so a damaged cycle cannot loop forever
  uint64_t freeInSegments = 0;  // free chunks other than the top and the victim
  uint64_t binned = 0;
};

// Logs what failed and where, and returns false so that each check can end with return fail(...).
bool fail(const char* what, const void* where) {
  hxLogStub("heap check failed: %s (at %p)\n", what, where);
  return false;
}

// Tries each segment in turn, from the newest record inside the control block along the next
// links.
bool inSomeSegment(const State* m, const void* p) {
  for (const Segment* s = &m->seg; s; s = s->next)
    if (segmentHolds(s, p)) return true;
  return false;
}

// Checks one segment from its first chunk to its top foot or its fence posts.
bool walkSegment(Walk& w, const Segment* s, uint64_t& freeBytes, bool& sawTop, bool& sawVictim) {
  const State* m = w.m;
  const char* end = s->base + s->size;
  const Chunk* q = reinterpret_cast<const Chunk*>(s->base);
  const Chunk* last = nullptr;
  // A segment's first chunk has no predecessor, so its previous-in-use bit must be set.
  bool prevUsed = true;
  for (;;) {
    // Checked before the header is read, so a damaged size cannot lead the walk to read beyond the
    // segment.
    if (reinterpret_cast<const char*>(q) + kHeader > end) return fail("chunk runs past its segment", q);
    // The top ends the newest segment's walk. It must sit exactly kTopFoot bytes before the
    // segment's end, and the word there must hold kTopFoot; a top of size 0 has no header to
    // check.
    if (q == m->top) {
      if (s != &m->seg) return fail("top outside the newest segment", q);
      if (!prevUsed) return fail("free chunk before the top", q);
      if (reinterpret_cast<const char*>(q) + m->topSize + kTopFoot != end) return fail("top does not end at the foot", q);
      if (chunkAt(q, m->topSize)->head != kTopFoot) return fail("top foot word wrong", q);
      if (m->topSize != 0 && q->head != (m->topSize | kPrevInUse)) return fail("top header wrong", q);
      sawTop = true;
      freeBytes += m->topSize;
      return true;
    }
    // An older segment ends with its record chunk and then fence posts. That record chunk must be
    // in use, kRecordChunk bytes long, and hold this segment's own record.
    if (q->head == kFencePost) {
      if (s == &m->seg) return fail("newest segment ends without its top", q);
      if (!last || !selfInUse(last) || chunkSize(last) != kRecordChunk || memOf(last) != s)
        return fail("fence posts not after the segment's record", q);
      // Every word from the first fence post's head to the end of the segment must hold the
      // fence-post value.
      for (const char* word = reinterpret_cast<const char*>(q) + kWord; word < end; word += kWord)
        if (*reinterpret_cast<const uint64_t*>(word) != kFencePost) return fail("fence post damaged", word);
      return true;
    }
    const uint64_t size = chunkSize(q);
    // A chunk is at least kMinChunk bytes and a multiple of 16, so 48 passes and 40 fails.
    if (size < kMinChunk || (size & kAlignMask)) return fail("chunk size invalid", q);
    if (reinterpret_cast<const char*>(q) + size > end) return fail("chunk crosses its segment's end", q);
    if (prevInUse(q) != prevUsed) return fail("previous-in-use bit disagrees with the previous chunk", q);
    const bool used = selfInUse(q);
    // A free chunk never follows another free chunk, and its size must be repeated in the next
    // chunk's prevFoot.
    if (!used) {
      if (!prevUsed) return fail("two free chunks side by side", q);
      if (chunkAt(q, size)->prevFoot != size) return fail("free chunk's size not repeated after it", q);
      // The designated victim is kept out of the bins, so it is counted apart from freeInSegments.
      // Every other free chunk must be matched later by a binned chunk.
      if (q == m->dv) {
        if (size != m->dvSize) return fail("victim size disagrees", q);
        sawVictim = true;
      } else {
        ++w.freeInSegments;
      }
      freeBytes += size;
    } else if (q == m->dv) {
      return fail("designated victim in use", q);
    }
    // The top and fence posts return before this point, so chunkCount counts only ordinary chunks.
    ++w.chunkCount;
    prevUsed = used;
    last = q;
    q = chunkAt(q, size);
  }
}

bool checkBinned(const Walk& w, const Chunk* c) {
  // A chunk found in a bin must lie in a segment, be free and not be the designated victim.
  if (!inSomeSegment(w.m, c)) return fail("binned chunk outside every segment", c);
  if (isInUse(c)) return fail("binned chunk in use", c);
  if (c == w.m->dv) return fail("designated victim in a bin", c);
  return true;
}

bool walkSmallBins(Walk& w) {
  const State* m = w.m;
  for (uint32_t i = 0; i < kBinCount; ++i) {
    // The bin's head seen as a pseudo-chunk, which its members' fd and bk links point at.
    const Chunk* b = smallBinAt(m, i);
    const bool marked = m->smallMap & (1u << i);
    // An empty bin links to itself both ways and has its smallMap bit clear; a filled bin needs
    // the bit set.
    if (b->fd == b) {
      if (b->bk != b || marked) return fail("empty small bin marked or unlinked", b);
      continue;
    }
    if (!marked) return fail("filled small bin not marked", b);
    for (const Chunk* c = b->fd; c != b; c = c->fd) {
      // A sound heap has no more free chunks than walked chunks, so passing the count means a
      // cycle that misses the head or a chunk linked twice.
      if (++w.binned > w.chunkCount) return fail("small bin holds more chunks than the heap", b);
      if (!checkBinned(w, c)) return false;
      // The successor is either the head or a chunk inside a segment, and its back link must
      // return here.
      if ((c->fd != b && !inSomeSegment(m, c->fd)) || c->fd->bk != c) return fail("small bin links broken", c);
      // Bin i holds chunks of exactly i * 8 bytes; bin 6, for example, holds 48-byte chunks.
      if (chunkSize(c) != uint64_t(i) << kSmallShift) return fail("chunk in the wrong small bin", c);
    }
  }
  return true;
}

// Checks a trie node, its ring and its subtrees. path holds the key bits that led here.
bool walkTree(Walk& w, const TreeChunk* t, const TreeChunk* parent, uint32_t bin, uint32_t depth, uint64_t path) {
  const uint64_t size = chunkSize(t);
  if (t->parent != parent) return fail("tree parent link broken", t);
  // The recorded index, the size and the index computed from the size must agree. A size of 768
  // gives index 3: 768 >> 8 is 3, so k is 1, and bit 8 of 768 is 1, giving 2 + 1.
  if (t->index != bin || size < kMinLargeSize || treeIndex(size) != bin) return fail("chunk in the wrong tree bin", t);
  // key moves the first size bit the trie branches on into bit 63; for bin 3 the shift is 56,
  // which brings bit 7 up.
  const uint64_t key = size << treeKeyShift(bin);
  // The top depth bits of key must equal the child choices made from the root, so a node reached
  // by child[1] and then child[0] needs key >> 62 == 2. Depth 0 is skipped because a 64-bit shift
  // is undefined.
  if (depth > 64 || (depth && (key >> (64 - depth)) != path)) return fail("chunk off its trie path", t);
  // Walks the node's ring of equal-sized chunks and counts each one in binned.
  const TreeChunk* member = t;
  do {
    if (++w.binned > w.chunkCount) return fail("tree holds more chunks than the heap", t);
    if (!inSomeSegment(w.m, member->fd) || member->fd->bk != member) return fail("tree ring links broken", member);
    if (chunkSize(member) != size || member->index != bin) return fail("tree ring mixes sizes", member);
    // Only the ring member that is in the trie carries parent and child links.
    if (member != t && (member->parent || member->child[0] || member->child[1]))
      return fail("ring member linked into the trie", member);
    if (!checkBinned(w, reinterpret_cast<const Chunk*>(member))) return false;
    member = member->fd;
  } while (member != t);
  // Each child extends path by its index and depth by one.
  for (uint32_t c = 0; c < 2; ++c) {
    if (t->child[c] && !walkTree(w, t->child[c], t, bin, depth + 1, (path << 1) | c)) return false;
  }
  return true;
}

}  // namespace

bool hxHeapVerify(const hxHeap* heap, hxHeapStats* stats) {
  const State* m = static_cast<const State*>(heap->mspace);
  if (!m) return fail("no control block", heap);
  // A control block whose magic differs from the process parameters' value is refused before
  // anything else is read.
  if (m->magic != params().magic) return fail("control block magic wrong", m);
  // The victim pointer and dvSize must be both set or both empty.
  if ((m->dv == nullptr) != (m->dvSize == 0)) return fail("designated victim and its size disagree", m->dv);

  Walk w{m};
  uint64_t segmentBytes = 0, freeBytes = 0;
  uint32_t segmentCount = 0;
  bool sawTop = false, sawVictim = false;
  for (const Segment* s = &m->seg; s; s = s->next) {
    // Caps the list at 2^20 records, so a looped next link still ends the check.
    if (++segmentCount > (1u << 20)) return fail("segment list loops", s);
    // A segment's base must be 16-byte aligned and not below leastAddr.
    if ((uintptr_t(s->base) & kAlignMask) || s->base < m->leastAddr) return fail("segment base wrong", s->base);
    // Every record except the newest, which lives in the control block, must lie inside the
    // segment it describes.
    if (s != &m->seg && !segmentHolds(s, s)) return fail("segment record outside its segment", s);
    segmentBytes += s->size;
    if (!walkSegment(w, s, freeBytes, sawTop, sawVictim)) return false;
  }
  if (!sawTop) return fail("top not found", m->top);
  if (m->dv && !sawVictim) return fail("designated victim not found", m->dv);

  if (!walkSmallBins(w)) return false;
  for (uint32_t i = 0; i < kBinCount; ++i) {
    const TreeChunk* root = m->treeBins[i];
    // A tree bin's root and its treeMap bit must agree.
    if (!root != !(m->treeMap & (1u << i))) return fail("tree bin mark disagrees", root);
    if (root && !walkTree(w, root, nullptr, i, 0, 0)) return false;
  }
  // Each free chunk other than the top and the victim must be matched by a binned chunk, so three
  // such chunks in the segments but two in bins fails.
  if (w.binned != w.freeInSegments) return fail("free chunks and binned chunks differ in number", m);
  // The footprint must cover at least the bytes in segments, and the high-water mark at least the
  // footprint.
  if (m->footprint < segmentBytes || m->maxFootprint < m->footprint) return fail("footprint too small", m);

  // stats is optional. Its freeBytes includes the top and the designated victim.
  if (stats) {
    stats->footprint = m->footprint;
    stats->maxFootprint = m->maxFootprint;
    stats->segmentBytes = segmentBytes;
    stats->segmentCount = segmentCount;
    stats->freeBytes = freeBytes;
    stats->topSize = m->topSize;
  }
  return true;
}
