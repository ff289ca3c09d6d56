// hxGameState and hxGameStateManager: the screens and modes of the game (main menu, combat,
// cut-scene ...) and the stack of active ones. The manager keeps the active stack (index 0 the
// bottom) and a list of registered states, both on the game heap, and carries out a requested
// change of the top state at the end of the frame through the game's state factory: the change
// is queued on the game's end-of-frame list, whose runner empties the render command lists and
// collects the script heap between the two halves. The stack is touched by one thread at a time
// (the services job, the render job, then the main thread between frames); no lock. The
// application shell owns the manager and connects it to its end-of-frame list and its resize.
#pragma once
#include "engine/core/inline_array.h"
#include "engine/core/script_registry.h"

#include <cstdint>

struct hxGameEngineSystems;
struct hxGameWorld;
struct hxGfxCamera;
struct hxSequence;
struct hxTimer;
struct hxUIGroup;

enum hxGameStateFlags : uint32_t {
  hxGameStateActive = 0x1,  // only active states are updated and rendered
};

// The base of every state. The factory builds a state on the heap it is given; the manager
// fills the four fields, calls init, and later release, the destructor and hxFree on that heap.
class hxGameState {
 public:
  // A state is registered with scripts from its construction to its destruction.
  hxGameState() { hxScriptRegistry::add(this, hxScriptKindState); }
  hxGameState(const hxGameState&) = delete;
  hxGameState& operator=(const hxGameState&) = delete;
  virtual ~hxGameState() { hxScriptRegistry::remove(this, hxScriptKindState); }

  virtual void init(hxHeap* heap, void* request);
  virtual void release();
  virtual void update(const hxTimer* timer);
  virtual void render(const hxTimer* timer);
  virtual void resize(uint32_t width, uint32_t height);
  virtual hxGfxCamera* getCamera();
  virtual hxUIGroup* getUIGroup();
  // Called by a world when one of its sequences ends by itself.
  virtual void onSequenceFinished(hxGameWorld* world, hxSequence* sequence, const char* name);
  virtual uint32_t getIdentifier();  // 0xFFFFFFFF in the base

  hxGameEngineSystems* engineSystems = nullptr;
  hxHeap* heap = nullptr;  // the heap the state lives on
  uint32_t identifier = 0;  // a four-character code
  uint32_t flags = 0;       // hxGameStateFlags
};

struct hxGameStateCreated {
  hxGameState* state;  // null when the factory knows no such state or the heap is exhausted
  uint32_t identifier;
};
// Builds the state the request names on heap.
typedef hxGameStateCreated (*hxGameStateFactory)(hxHeap* heap, void* request);

// One entry of the end-of-frame list: before(a, b), then the render lists emptied, audio
// flushed and a full script collection, then after(a, b). Either function may be null.
typedef void (*hxEndOfFrameFunction)(uint64_t a, uint64_t b);
struct hxEndOfFrameJob {
  hxEndOfFrameFunction before;
  hxEndOfFrameFunction after;
  uint64_t a;
  uint64_t b;
};
typedef hxInlineArray<hxEndOfFrameJob, 1> hxEndOfFrameJobList;

// Called after a new state was pushed and initialised, so that the game and every state learn
// the window's size.
typedef void (*hxGameResizeHook)(void* game);

struct hxGameStateManager {
  hxInlineArray<hxGameState*, 4> active;      // the stack; the last element is the top
  hxInlineArray<hxGameState*, 4> registered;  // kept for scripts
  hxHeap* heap = nullptr;
  hxGameEngineSystems* engineSystems = nullptr;
  hxGameStateFactory pendingFactory = nullptr;
  void* pendingRequest = nullptr;
  uint32_t flags = 0;  // bit 0: a change is pending

  // The manager is registered with scripts while it exists.
  hxGameStateManager() { hxScriptRegistry::add(this, hxScriptKindStateManager); }
  ~hxGameStateManager() { hxScriptRegistry::remove(this, hxScriptKindStateManager); }
  hxGameStateManager(const hxGameStateManager&) = delete;
  hxGameStateManager& operator=(const hxGameStateManager&) = delete;

  // Set up by the application shell at engine start-up.
  hxGameStateFactory gameFactory = nullptr;  // the game's factory, used by changeState
  hxEndOfFrameJobList* endOfFrameJobs = nullptr;
  hxGameResizeHook resizeHook = nullptr;
  void* resizeUser = nullptr;

  // Both lists on heap, nothing pending, no factory.
  void init(hxGameEngineSystems* systems, hxHeap* stateHeap, hxEndOfFrameJobList* jobs, hxGameResizeHook resize,
            void* resizeUserData);

  // Requests that the top state be replaced by the one the game's factory builds for request,
  // at the end of the frame. A second request in the same frame replaces the first.
  void changeState(void* request);
  hxGameState* topState() const { return active.size ? active[active.size - 1] : nullptr; }

  // The two halves of a change, run as the before and after functions of its end-of-frame
  // entry; a is the manager, b is not read.
  static void popTopState(uint64_t manager, uint64_t b);
  static void pushRequestedState(uint64_t manager, uint64_t b);

  // Engine shutdown: every state of the stack from the bottom up, then every registered state
  // not already released, each released and freed; both lists emptied.
  void releaseAll();

  // release, destructor, freed on the manager's heap.
  void destroyState(hxGameState* state);
};
