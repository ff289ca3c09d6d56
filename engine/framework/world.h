// hxGameWorld: one simulated scene. It holds the entities placed in it (static ones only join
// and leave; dynamic ones receive the update phases), its own copy of the input, its own timer
// and time-scale stack, its event manager, and one instance of each per-world system the
// world-system table offers. It advances in fixed steps of 1/60 s counted by an accumulator of
// scaled time, or in one variable step per frame when its maximum step count is 0. Created on
// the creating state's heap (normally the game heap); used by one thread at a time.
//
// Entities may be destroyed, added and removed from inside any component call, their own
// included: the phase loops give each phase to every entity that was in the list when the
// phase began and still is when its turn comes, exactly once, and stop calling an entity's
// components as soon as it has left the world.
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"
#include "engine/core/input_system.h"
#include "engine/core/math.h"
#include "engine/core/timer.h"
#include "engine/framework/event_manager.h"

struct hxGameEngineSystems;
struct hxGameEntity;
struct hxGameEntityComponent;
struct hxGfxCamera;
struct hxWorldSystemTable;
struct hxRenderScene;
struct hxAnimInstanceList;
struct hxPhysicsWorld;
struct hxParticleSystem;
struct hxAudioEmitterSet;
struct hxCoroutineWaitList;
struct hxSequencePlayer;
struct hxSequence;
struct hxGameCameraBlender;
struct hxCameraRayResult;
struct hxGameWorldWalk;
struct hxGameWorld;
struct hxGameLevel;

// Called as callback(world, timer, camera, user data).
typedef void (*hxGameWorldCallback)(hxGameWorld* world, hxTimer* timer, hxGfxCamera* camera, void* user);

// One entry of the time-scale stack: blends from 1 to scale over fadeIn, holds, and blends back
// to 1 over the last fadeOut seconds of duration.
struct hxTimeScaleEntry {
  float scale;
  float duration;
  float fadeIn;
  float fadeOut;
  float elapsed;
};

// A queued entity with the handle it had when queued, so a queue never acts on an entity that
// was destroyed meanwhile (or on the one that took its slot).
struct hxGameWorldPending {
  hxGameEntity* entity;
  uint32_t handle;
};

struct hxGameWorldPendingAdd {
  hxGameEntity* entity;
  uint32_t handle;
  Matrix4x4 matrix;
};

constexpr float hxGameWorldFixedStep = 0.016666668f;
constexpr uint32_t hxGameWorldMaxSteps = 2;
constexpr uint64_t hxGameWorldListInline = 1024;

typedef hxInlineArray<hxGameEntity*, hxGameWorldListInline> hxGameEntityList;

// A dynamic entity as propagateTransforms takes it: with its handle and its depth (parent links
// above it).
struct hxGameWorldTransformItem {
  hxGameEntity* entity;
  uint32_t handle;
  uint32_t depth;
};

struct hxGameWorld {
  hxGameEventManager events;  // first, so the script class GameEventManager can use the world itself
  hxInputSystem input;        // the engine's input as this world's steps see it
  hxGameEntityList staticEntities;
  hxGameEntityList dynamicEntities;
  hxInlineArray<hxGameWorldPendingAdd, 4> pendingAdds;
  hxInlineArray<hxGameWorldPending, 4> pendingRemoves;
  hxInlineArray<hxGameWorldPending, 4> pendingDestroys;  // remove, then destroy unless level-owned
  hxInlineArray<hxTimeScaleEntry, 4> timeScales;
  hxInlineArray<hxGameLevel*, 4> levels;        // in the order they were added
  hxInlineArray<Matrix4x4, 16> levelTransforms;  // parallel to levels
  hxTimer timer;  // the world's own time: advanced by each step
  uint32_t randSeed = 0;  // the seed word scripts' random functions advance
  hxHeap* heap = nullptr;
  hxGameEngineSystems* engineSystems = nullptr;
  const hxWorldSystemTable* systemTable = nullptr;  // copied from the engine systems by init

  // The per-world systems; null when the table offers none or it could not be made.
  hxRenderScene* renderScene = nullptr;
  hxAnimInstanceList* animInstances = nullptr;
  hxPhysicsWorld* physicsWorld = nullptr;
  hxParticleSystem* particleSystem = nullptr;
  hxAudioEmitterSet* audioEmitters = nullptr;
  hxCoroutineWaitList* coroutineWaits = nullptr;
  hxSequencePlayer* sequencePlayer = nullptr;
  hxGameCameraBlender* cameraBlender = nullptr;

  float fixedStep = hxGameWorldFixedStep;
  uint32_t maxSteps = hxGameWorldMaxSteps;  // 0: one variable step per update
  double accumulator = 0.0;                 // scaled time not yet stepped
  uint32_t started = 0;                     // set by the first fixed step, which only prepares
  uint32_t inputDisabled = 0;               // the components see no keys, mouse, buttons or sticks
  hxGameWorldCallback preStepCallback = nullptr;
  hxGameWorldCallback postStepCallback = nullptr;
  hxGameWorldCallback postInterpolationCallback = nullptr;
  void* callbackUser = nullptr;

  // The update phases some dynamic entity that joined this world implements (hxComponentPhase
  // bits; only ever added to): a phase outside it has no component to call.
  uint32_t dynamicPhases = 0;
  // propagateTransforms' work array, kept between frames so its storage is not made each pass.
  hxInlineArray<hxGameWorldTransformItem, 16> transformItems;
  uint32_t propagating = 0;  // set while propagateTransforms runs; a nested pass uses an array of its own
  // Set while the propagation after the interpolated phases runs: components whose state moves
  // with time (IK weights) advance it only in the fixed steps' propagation, which has the same timer.
  uint32_t interpolatedPass = 0;
  uint32_t removals = 0;             // counts removals from the entity lists; loops look again when it moves
  // Counts adds to and removals from dynamicEntities: a name looked up there stays found (or
  // missing) while it holds.
  uint32_t dynamicEdits = 0;
  hxGameWorldWalk* walks = nullptr;  // the innermost entity loop in progress

  // Every member empty on its inline storage, no heap, no systems.
  hxGameWorld();
  hxGameWorld(const hxGameWorld&) = delete;
  hxGameWorld& operator=(const hxGameWorld&) = delete;

  // Allocates a world from heap, constructs and initialises it; null (logged) when the heap is
  // exhausted.
  static hxGameWorld* create(hxGameEngineSystems* systems, hxHeap* heap);
  // Releases the world (and every level still in it, through the world manager), clears
  // every member array and frees it.
  static void destroy(hxGameWorld* world);

  // Takes the heap and the systems, creates the per-world systems the table offers, copies the
  // engine's input, starts the timer, and has the entity manager tell worlds of destroyed entities.
  void init(hxGameEngineSystems* systems, hxHeap* worldHeap);
  // Runs the pending work, removes and releases its levels from the last to the first,
  // destroys every entity not owned by a level (others only leave), and releases the
  // per-world systems.
  void release();

  // ---- entities ----
  // Appends entity to its list, places it at matrix when it has a transform, sets its "_wld",
  // adds each component to the world and its children at their offsets, recursively. False
  // (logged, nothing changed) for an entity already in a world, or when the list cannot grow.
  bool addEntityImmediate(hxGameEntity* entity, const Matrix4x4& matrix);
  // Takes entity and its children out: components' removeFromWorld, "_wld" cleared, the last
  // list entry moved into its place. An entity that is in no list still has its components
  // told and its "_wld" cleared. False (logged, nothing changed) when "_wld" names another world.
  bool removeEntityImmediate(hxGameEntity* entity);
  // Deferred forms, run by flushPending after each step. Only the remove-and-destroy queue
  // ignores an entity already queued. False when the queue cannot grow (logged).
  bool addEntity(hxGameEntity* entity, const Matrix4x4& matrix);
  bool removeEntity(hxGameEntity* entity);
  bool removeEntityAndDestroy(hxGameEntity* entity);
  // The queued adds, then removals, then remove-and-destroys (level-owned entities only leave).
  // Entities destroyed since they were queued are passed over; work queued meanwhile into a
  // queue already run waits for the next flush.
  void flushPending();

  // First entity of that name (exact byte match), or null; getEntity looks among the dynamic
  // entities first.
  hxGameEntity* getEntity(const char* name) const;
  hxGameEntity* getStaticEntity(const char* name) const;
  hxGameEntity* getDynamicEntity(const char* name) const;

  // The first entity of that name among the levels' entities, levels in list order.
  hxGameEntity* getLevelEntity(const char* name) const;

  // ---- levels ----
  // Adds level at matrix: its visibility cells to the render scene, the entities of entries
  // flagged for the world at entry matrix x matrix, its sequences to the sequence player, its
  // light maps to the scene. False (logged, nothing added) when the level list cannot grow.
  bool addLevelImmediate(hxGameLevel* level, const Matrix4x4& matrix);
  // Undoes addLevelImmediate: the level's entities in this world leave it, its sequences, light
  // maps and cells leave their systems, and it leaves the list (the others keep their order).
  // False (logged, nothing changed) for a level that is not in this world.
  bool removeLevelImmediate(hxGameLevel* level);

  // Every component of every static, then dynamic, entity hears of the new viewport. A size
  // with a zero side (a minimised window) is ignored.
  void resize(uint32_t width, uint32_t height);

  // ---- the update ----
  // Advances one frame: fixed steps, or one variable step when maxSteps is 0; then a playing
  // sequence's fade colour goes to the game. Returns the steps run (1 for a variable step).
  // timer is the caller's, already advanced by the frame; camera goes to every phase; the
  // world's input copies input, or the engine's input system when it is null.
  uint32_t update(hxTimer* callerTimer, hxGfxCamera* camera, const hxInputSystem* input = nullptr);
  uint32_t updateFixedStep(hxTimer* callerTimer, hxGfxCamera* camera, const hxInputSystem* input = nullptr);
  uint32_t updateVariableStep(hxTimer* callerTimer, hxGfxCamera* camera, const hxInputSystem* input = nullptr);
  // Roots first, then each depth below them: children get their offset x their parent joint's
  // matrix, then every dynamic entity its postUpdate, once.
  void propagateTransforms(hxGfxCamera* camera);
  void propagateTransformsWith(hxInlineArray<hxGameWorldTransformItem, 16>& items, hxGfxCamera* camera);

  // ---- time scales ----
  // Ages every entry by dt; entries whose time is up leave, the others keep their order.
  void ageTimeScales(float dt);
  // The product of every entry's current factor; 1 with none.
  float getTimeScale() const;
  bool pushTimeScale(float scale, float duration, float fadeIn, float fadeOut);  // elapsed starts at 0
  void popTimeScale();
  void clearTimeScale();
  // Stops and rewinds every sequence of the player that does not play by itself: the first step
  // of the game state's reset of the level's entities.
  void resetSequences();

  // ---- callbacks of the per-world systems ----
  // The sequence player's: a camera track becomes a camera source while it plays; a finished
  // sequence is reported to the top game state.
  static void onSequenceStarted(hxSequencePlayer* player, hxSequence* sequence, const char* name, void* world);
  static void onSequenceFinished(hxSequencePlayer* player, hxSequence* sequence, const char* name, void* world);
  // The camera blender's: a ray against the physics world with filter group 1 and mask 2.
  static void cameraRayQuery(hxCameraRayResult* out, const Vector3& from, const Vector3& to, void* world);
  // The entity manager's destroy hook: an entity leaves its world before it is destroyed.
  static void onEntityDestroyed(hxGameEntity* entity, void* user);

  // Takes list[index] out (the last entry moving into its place) without confusing a loop in
  // progress over that list.
  void removeFromList(hxGameEntityList& list, uint64_t index);
};
