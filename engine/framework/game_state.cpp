/*
 * Gives hxGameState its do-nothing defaults and runs the state manager. changeState records the
 * request and queues one end-of-frame entry. That entry's before half, popTopState, destroys the
 * top state. Its after half, pushRequestedState, has the factory build the new state, pushes it,
 * fills its fields, initialises it and calls the resize hook. releaseAll tears everything down at
 * shutdown.
 */
#include "engine/framework/game_state.h"

#include "engine/core/heap.h"
#include "engine/core/log.h"

void hxGameState::init(hxHeap*, void*) {}
void hxGameState::release() {}
void hxGameState::update(const hxTimer*) {}
void hxGameState::render(const hxTimer*) {}
void hxGameState::resize(uint32_t, uint32_t) {}
hxGfxCamera* hxGameState::getCamera() { return nullptr; }
hxUIGroup* hxGameState::getUIGroup() { return nullptr; }
void hxGameState::onSequenceFinished(hxGameWorld*, hxSequence*, const char*) {}
uint32_t hxGameState::getIdentifier() { return 0xFFFFFFFFu; }

void hxGameStateManager::init(hxGameEngineSystems* systems, hxHeap* stateHeap, hxEndOfFrameJobList* jobs,
                              hxGameResizeHook resize, void* resizeUserData) {
  active.clear();
  registered.clear();
  active.heap = stateHeap;
  registered.heap = stateHeap;
  heap = stateHeap;
  engineSystems = systems;
  pendingFactory = nullptr;
  pendingRequest = nullptr;
  flags = 0;
  endOfFrameJobs = jobs;
  resizeHook = resize;
  resizeUser = resizeUserData;
}

void hxGameStateManager::changeState(void* request) {
  flags |= 1;
  // The factory is captured now, so a later change of gameFactory does not alter a request already
  // made.
  pendingFactory = gameFactory;
  pendingRequest = request;
  // A second request in a frame queues a second entry too, but the first entry's halves clear the
  // flag and the pending factory, so the second entry's halves return at once and only the latest
  // request is built.
  if (!endOfFrameJobs || !endOfFrameJobs->pushBack({popTopState, pushRequestedState, uint64_t(uintptr_t(this)), 0})) {
    hxLogStub("game states: the change of state could not be queued\n");
  }
}

void hxGameStateManager::destroyState(hxGameState* state) {
  state->release();
  state->~hxGameState();
  hxFree(heap, state);
}

void hxGameStateManager::popTopState(uint64_t manager, uint64_t) {
  auto* m = reinterpret_cast<hxGameStateManager*>(uintptr_t(manager));
  if (!(m->flags & 1)) return;
  m->flags &= ~1u;
  // The first state of the game is pushed by a change with nothing below it.
  if (m->active.size == 0) return;
  hxGameState* top = m->active[m->active.size - 1];
  m->destroyState(top);
  m->active.removeAt(m->active.size - 1);
}

void hxGameStateManager::pushRequestedState(uint64_t manager, uint64_t) {
  auto* m = reinterpret_cast<hxGameStateManager*>(uintptr_t(manager));
  hxGameStateFactory factory = m->pendingFactory;
  if (!factory) return;
  // Clearing the factory before building makes any further queued push for this change a no-op.
  m->pendingFactory = nullptr;
  hxGameStateCreated created = factory(m->heap, m->pendingRequest);
  if (!created.state) {
    hxLogStub("game states: the factory made no state for the request; the stack stays one shorter\n");
    return;
  }
  if (!m->active.pushBack(created.state)) {
    hxLogStub("game states: no room on the stack for the new state\n");
    // The state was never initialised, so it is destroyed without release.
    created.state->~hxGameState();
    hxFree(m->heap, created.state);
    return;
  }
  // These fields are set before init so that init can use the engine systems and the heap.
  created.state->engineSystems = m->engineSystems;
  created.state->heap = m->heap;
  created.state->identifier = created.identifier;
  created.state->flags = hxGameStateActive;
  created.state->init(m->heap, m->pendingRequest);
  if (m->resizeHook) m->resizeHook(m->resizeUser);
}

void hxGameStateManager::releaseAll() {
  for (hxGameState* state : active) destroyState(state);
  for (uint64_t i = 0; i < registered.size; ++i) {
    hxGameState* state = registered[i];
    // A registered state may also have been on the stack; it is released once.
    bool released = false;
    // Only pointers are compared here, so states already freed above are not read through.
    for (hxGameState* stacked : active) released = released || stacked == state;
    for (uint64_t j = 0; j < i; ++j) released = released || registered[j] == state;
    if (!released) destroyState(state);
  }
  active.clear();
  registered.clear();
}
