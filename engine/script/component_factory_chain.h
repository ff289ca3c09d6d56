// hxComponentFactoryChain: the entity manager's factory for component types the engine does not
// know, until the game installs its own. It asks each factory of its list in list order and
// answers the first component made; with an empty list (as the program leaves it) it answers
// null. Engine start-up lays its heap over the chain's region and installs createComponent with
// the chain as user pointer; shutdown releases the list and destroys the heap. The game object
// holds it by value; main thread, or whichever thread makes components, one at a time.
#pragma once
#include <cstdint>

#include "engine/core/heap.h"
#include "engine/core/inline_array.h"

struct hxGameEntityComponent;

// A component of the given type on heap, or null when the factory does not make that type.
typedef hxGameEntityComponent* (*hxChainedComponentFactory)(hxHeap* heap, uint32_t typeId);

struct hxComponentFactoryChain {
  hxHeap heap{};
  hxInlineArray<hxChainedComponentFactory, 1> factories;  // asked in this order

  // The heap over [base, base + size) and the list on it. False (logged, nothing kept) when
  // the heap cannot be made.
  bool start(void* base, uint64_t size);
  // The list released and the heap destroyed; a chain never started is left alone.
  void shutdown();
  // Appends a factory; false (logged) when the list cannot grow.
  bool addFactory(hxChainedComponentFactory factory);

  // The entity manager's external factory (user = the chain).
  static hxGameEntityComponent* createComponent(hxHeap* heap, uint32_t typeId, void* chain);
};
