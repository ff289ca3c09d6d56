/*
 * Lays a heap over a caller-supplied block and keeps an ordered list of factory functions
 * allocated from it. When asked for a component, it tries each factory in insertion order. start
 * must succeed before addFactory is called.
 */
#include "engine/script/component_factory_chain.h"

#include "engine/core/log.h"

bool hxComponentFactoryChain::start(void* base, uint64_t size) {
  hxHeap::create(&heap, base, size);
  if (!heap.mspace) {
    hxLogStub("component factory chain: cannot lay its heap over %llu bytes\n", static_cast<unsigned long long>(size));
    return false;
  }
  factories.clear();
  factories.heap = &heap;
  return true;
}

void hxComponentFactoryChain::shutdown() {
  if (!heap.mspace) return;
  // The list, which allocates from this heap, is emptied and detached before the heap is
  // destroyed.
  factories.clear();
  factories.heap = nullptr;
  hxHeap::destroy(&heap);
  // Clearing mspace makes a repeated shutdown return early.
  heap.mspace = nullptr;
}

bool hxComponentFactoryChain::addFactory(hxChainedComponentFactory factory) {
  if (factories.pushBack(factory)) return true;
  hxLogStub("component factory chain: no room for another factory\n");
  return false;
}

hxGameEntityComponent* hxComponentFactoryChain::createComponent(hxHeap* heap, uint32_t typeId, void* chain) {
  const auto* self = static_cast<const hxComponentFactoryChain*>(chain);
  // The first non-null result wins, so earlier factories shadow later ones for the same typeId;
  // null when none accept it.
  for (hxChainedComponentFactory factory : self->factories) {
    if (hxGameEntityComponent* component = factory(heap, typeId)) return component;
  }
  return nullptr;
}
