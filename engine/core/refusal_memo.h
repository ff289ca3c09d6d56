// hxRefusalMemo: the name keys whose file a cache refused and said so. Nothing null is cached, so
// every user of a bad file reads it again; the memo lets the cache say the refusal once per name,
// until the name loads (forget) or the memo is cleared. Its nodes live on the heap it is given.
// One owner, one thread at a time.
#pragma once
#include "engine/core/hash_map.h"

template <uint64_t B>
struct hxRefusalMemo {
  hxHashMap<B, uint32_t> keys;

  explicit hxRefusalMemo(hxHeap* heap = nullptr) : keys(heap) {}

  bool holds(uint32_t key) { return find(key) != nullptr; }
  // True at the first refusal of key, which is then remembered; false once it is. Without room
  // for the node the next refusal counts as a first one again, which is all that is lost.
  bool first(uint32_t key) {
    if (find(key)) return false;
    if (keys.bucket(key).append(key)) ++keys.count;
    return true;
  }
  // The name loaded: a later refusal of it is news again.
  void forget(uint32_t key) {
    if (auto* node = find(key)) {
      keys.bucket(key).unlink(node);
      --keys.count;
    }
  }

 private:
  hxListNode<uint32_t>* find(uint32_t key) {
    for (auto* node = keys.bucket(key).head; node; node = node->next)
      if (node->payload == key) return node;
    return nullptr;
  }
};
