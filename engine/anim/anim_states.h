// hxAnimStatesDefinition and hxAnimStatesInstance: the state machine of one animation layer.
// A definition (read from a state file, shared through the state-set cache, or built in code
// with one state) lists named states, each playing one anim tree with its own fade time, and a
// default state. An instance keeps the active records with their fades, per state the current
// tree instance (element 0) and the older ones of a re-triggered state being cross-faded out
// over 0.2 s. Times are absolute seconds of the world timer. An unknown state name or an index
// out of range leaves every operation without effect (logged). Definitions live in an arena on
// the state-set cache's heap, instances and their lists on the same heap. The thread that runs
// the game update and level loading; no lock.
#pragma once
#include <cstdint>

#include "engine/core/arena.h"
#include "engine/core/inline_array.h"
#include "engine/core/math.h"

struct hxAnimScratchStack;
struct hxAnimStateSetCache;
struct hxAnimTree;
struct hxAnimTreeCache;
struct hxAnimTreeInstance;
struct hxByteReader;

struct hxAnimStatesDefinition {
  static constexpr uint32_t kMaxStates = 255;  // the count is kept in a byte

  hxAnimTree** trees;       // one per state
  uint16_t* jointMap;       // one per joint; layer sets keep their own maps, this one is not read
  float* fadeTimes;         // seconds, per state
  uint32_t* nameHashes;     // FNV-1a of each state name
  char** names;
  char** treeNames;         // the tree file names, per state (null for a set built in code)
  uint16_t jointCount;      // the largest joint count of its trees
  uint8_t stateCount;       // at least 1
  uint8_t defaultState;     // below stateCount
  uint32_t hash;            // FNV-1a of the file name; kBuiltInCode for a set built in code
  hxArena arena;            // holds the record and its arrays and names

  // The state whose name hashes as hash, or -1.
  static int32_t findState(const hxAnimStatesDefinition* definition, uint32_t hash);
};

// One active state with its fade: weight at t is p = (t - start) / (end - start) (1 when the two
// are equal) for direction +1, 1 - p for direction -1, never clamped.
struct hxAnimStateRecord {
  uint32_t state;
  float fadeStart;
  float fadeEnd;
  float direction;  // +1 fading (or faded) in, -1 fading out

  static float progress(const hxAnimStateRecord& record, float t);
  static float weight(const hxAnimStateRecord& record, float t);
};

struct hxAnimStatesInstance {
  static constexpr float kDynamicFade = 0.2f;  // seconds of an addDynamicTreeInstance cross-fade

  typedef hxInlineArray<hxAnimTreeInstance*, 1> TreeList;
  typedef hxInlineArray<float, 1> TimeList;

  hxInlineArray<hxAnimStateRecord, 1> active;
  const hxAnimStatesDefinition* definition;
  TreeList* trees;       // per state; element 0 is the current instance
  TimeList* startTimes;  // per state, parallel to trees
  hxAnimTreeCache* treeCache;
  float playSpeed;

  // Fills a new instance in place (memory from the state-set cache's heap): one tree instance
  // per state, the default state updated at 0 and then started at 0 and fully on. False
  // (logged, nothing left allocated) when memory runs out.
  static bool init(hxAnimStateSetCache* cache, const hxAnimStatesDefinition* definition,
                   hxAnimStatesInstance* instance);
  // Destroys every tree instance of every state and frees the lists.
  static void destroy(hxAnimStatesInstance* instance);

  static void changeToState(hxAnimStatesInstance* instance, int32_t state, float t);
  // Fades to the state whose name hashes as hash over that state's fade time divided by the
  // play speed; that time governs every fade of the switch. Speed 0 switches at once.
  static void fadeToState(hxAnimStatesInstance* instance, uint32_t hash, float t, bool restart);
  // Switches at once with the state's root placed at position (0..1) of its length at t; the
  // notifies before that point are not reported.
  static void snapToState(hxAnimStatesInstance* instance, int32_t state, float t, float position);
  // Restarts the state's tree in a new instance that cross-fades in over 0.2 s; null (logged)
  // for an unknown state or when no instance can be made.
  static hxAnimTreeInstance* addDynamicTreeInstance(hxAnimStatesInstance* instance, uint32_t hash, float t);
  // Destroys the state's older instances; the current one stays.
  static void resetState(hxAnimStatesInstance* instance, int32_t state);
  // Sets the play speed and passes it to every tree instance's root, keeping the position of
  // the states that have an active record.
  static void setPlaySpeed(hxAnimStatesInstance* instance, float speed);

  static void step(hxAnimStatesInstance* instance, float t);
  static void stepInterpolated(hxAnimStatesInstance* instance, float t);
  // Writes the set's joint count of pose. The interpolated form takes only the records of
  // positive weight and returns false, pose untouched, when there is none.
  static void evaluate(hxAnimStatesInstance* instance, hxAnimScratchStack* scratch, float t, hxDualQuat* pose);
  static bool evaluateInterpolated(hxAnimStatesInstance* instance, hxAnimScratchStack* scratch, float t,
                                   hxDualQuat* pose);
  static void evaluateState(hxAnimStatesInstance* instance, hxAnimScratchStack* scratch, uint32_t state, float t,
                            hxDualQuat* pose);
  static void evaluateStateInterpolated(hxAnimStatesInstance* instance, hxAnimScratchStack* scratch, uint32_t state,
                                        float t, hxDualQuat* pose);

  // What scripts call by state name: the index or -1, the current tree instance or null, the
  // number of tree instances or 0, the current root's length or 0.
  static int32_t getAnimTreeIdx(const hxAnimStatesInstance* instance, const char* name);
  static hxAnimTreeInstance* getAnimTree(const hxAnimStatesInstance* instance, const char* name);
  static uint32_t getNumAnimTree(const hxAnimStatesInstance* instance, const char* name);
  static uint32_t getNumAnimTreeByIdx(const hxAnimStatesInstance* instance, int32_t state);
  static hxAnimTreeInstance* getAnimTreeByIdx(const hxAnimStatesInstance* instance, int32_t state, uint32_t element);
  static float getAnimTreeClipLength(const hxAnimStatesInstance* instance, const char* name);
  static void changeToState(hxAnimStatesInstance* instance, const char* name, float t);
  static void fadeToState(hxAnimStatesInstance* instance, const char* name, float t, bool restart);
  static void snapToState(hxAnimStatesInstance* instance, const char* name, float t, float position);
  static hxAnimTreeInstance* addDynamicTreeInstance(hxAnimStatesInstance* instance, const char* name, float t);
};
