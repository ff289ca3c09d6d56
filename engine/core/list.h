// hxList: a doubly linked list whose nodes ({payload, prev, next}, one heap block each) come
// from the heap its owner names. The building block of hxHashMap's buckets. One owner, one
// thread at a time.
#pragma once
#include "engine/core/heap.h"
#include "engine/core/log.h"

#include <cstdint>
#include <new>

template <typename P>
struct hxListNode {
  P payload;
  hxListNode* prev;
  hxListNode* next;
};

template <typename P>
struct hxList {
  typedef hxListNode<P> Node;

  hxHeap* heap;
  Node* head;
  Node* tail;
  uint64_t count;

  explicit hxList(hxHeap* owner = nullptr) : heap(owner), head(nullptr), tail(nullptr), count(0) {}
  ~hxList() { clear(); }
  hxList(const hxList&) = delete;
  hxList& operator=(const hxList&) = delete;

  // Appends a node holding payload at the tail. Null when the heap is exhausted (logged).
  Node* append(const P& payload) {
    void* block = hxAlloc(heap, sizeof(Node));
    if (!block) {
      hxLogStub("list: out of memory for a node\n");
      return nullptr;
    }
    Node* node = new (block) Node{payload, tail, nullptr};
    if (tail) tail->next = node;
    else head = node;
    tail = node;
    ++count;
    return node;
  }

  // Joins the node's neighbours and releases the node.
  void unlink(Node* node) {
    if (node->prev) node->prev->next = node->next;
    else head = node->next;
    if (node->next) node->next->prev = node->prev;
    else tail = node->prev;
    --count;
    node->~Node();
    hxFree(heap, node);
  }

  // Releases every node; also the destructor.
  void clear() {
    for (Node* node = head; node;) {
      Node* next = node->next;
      node->~Node();
      hxFree(heap, node);
      node = next;
    }
    head = tail = nullptr;
    count = 0;
  }
};
