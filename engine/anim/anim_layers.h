// hxAnimLayersDefinition, hxAnimLayersInstance and hxAnimInstanceList: the complete animation
// of one animated object and the per-world list that runs it. A layer set stacks layers, each
// driven by a state set; the first layer above weight 0 is laid down unweighted, each later one
// is blended over it or added onto it by its blend mode. The set holds the joint table (every
// layer's joints by name), one joint map per layer into it, and the reference pose. An
// instance holds the running state sets, the layer weights, the output pose and the notify
// callback; its owner allocates and frees the record. A world's list advances, evaluates and
// notifies every instance that is not paused once per fixed step. Definitions live in an arena
// on the layer-set cache's heap; instances and lists on the animation heap. The thread that
// runs the game update; no lock.
#pragma once
#include <cstdint>

#include "engine/anim/anim_tree.h"
#include "engine/core/arena.h"
#include "engine/core/inline_array.h"
#include "engine/core/math.h"

struct hxAnimLayersCache;
struct hxAnimScratchStack;
struct hxAnimStatesDefinition;
struct hxAnimStatesInstance;
struct hxJobSystem;

enum hxAnimLayerBlendMode : uint32_t {
  hxBlendPoseOver = 0,
  hxBlendPoseAdditive = 1,
};

struct hxAnimLayersDefinition {
  static constexpr uint32_t kMaxCount = 65535;  // layers and joints, each counted in 16 bits

  const char** jointNames;  // J track names of the clips, kept alive through the state sets
  hxAnimStatesDefinition** stateSets;  // one per layer
  float* defaultWeights;               // one per layer
  hxDualQuat* referencePose;           // J joints
  uint16_t layerCount;                 // at least 1
  uint16_t jointCount;                 // J
  uint32_t hash;                       // FNV-1a of the file name; kBuiltInCode for a set built in code
  uint32_t* blendModes;                // hxAnimLayerBlendMode of layers 1 .. N - 1
  uint16_t** jointMaps;                // per layer, its state set's joint j -> table index
  uint32_t poseJointCount;             // the larger of J and every layer's joint count
  char** stateSetNames;                // the state file names, per layer (null for a set built in code)
  hxArena arena;                       // holds the record, its arrays and names

  // The index of the joint named name, or -1.
  static int32_t findJoint(const hxAnimLayersDefinition* definition, const char* name);
};

// Called by hxAnimLayersInstance::destroy with the pair still installed, so that whoever owns
// the callback's user record (a higher library: the script bindings) frees it with the instance
// instead of leaking it or keeping it for a destroyed instance. Null: nothing is called.
typedef void (*hxAnimNotifyReleaseHook)(hxAnimNotifyCallback callback, void* user);
extern hxAnimNotifyReleaseHook hxAnimNotifyRelease;

struct hxAnimLayersInstance {
  static constexpr uint32_t kPaused = 1;  // flags bit

  const hxAnimLayersDefinition* definition;
  hxAnimStatesInstance** states;  // one per layer
  float* weights;                 // one per layer
  float* interpolatedWeights;     // one per layer, right after the weights
  hxDualQuat* outputPose;         // J joints, the last evaluation
  hxAnimNotifyCallback callback;
  void* user;
  uint32_t flags;

  // Fills instance (a record the owner allocated) for definition: each layer's state set
  // started in its default state, weights from the defaults, the output pose a copy of the
  // reference pose. False (logged, nothing left allocated) when memory runs out.
  static bool create(hxAnimLayersCache* cache, const hxAnimLayersDefinition* definition, hxAnimLayersInstance* instance);
  // Frees what create allocated and hands an installed callback pair to hxAnimNotifyRelease;
  // the record stays the owner's.
  static void destroy(hxAnimLayersCache* cache, hxAnimLayersInstance* instance);

  // Steps the state set of every layer whose weight is above 0.
  static void update(hxAnimLayersInstance* instance, float t);
  // The interpolated step of the same layers (gated by the plain weights).
  static void updateInterpolated(hxAnimLayersInstance* instance, float t);
  // Evaluates every layer above weight 0 (its interpolated weight for the interpolated form)
  // into the output pose; joints no such layer covers keep their values.
  static void evaluate(hxAnimLayersInstance* instance, hxAnimScratchStack* scratch, float t);
  static void evaluateInterpolated(hxAnimLayersInstance* instance, hxAnimScratchStack* scratch, float t);
  // Reports the notifies of every tree instance of every active state of every layer above
  // weight 0 to the callback; nothing without one. All are gathered first (past 128 in a block
  // from heap; only notifies that find no memory are dropped, logged), then each goes to the
  // pair installed when it is delivered, so a callback may change states or replace or clear
  // itself.
  static void dispatchNotifies(hxAnimLayersInstance* instance, hxHeap* heap);

  // What scripts read and set; a layer or joint out of range gives null, 0 or an empty name.
  static uint32_t getNumOfLayers(const hxAnimLayersInstance* instance);
  static hxAnimStatesInstance* getLayer(const hxAnimLayersInstance* instance, uint32_t layer);
  static float getLayerWeight(const hxAnimLayersInstance* instance, uint32_t layer);
  static float getInterpolatedLayerWeight(const hxAnimLayersInstance* instance, uint32_t layer);
  // Sets both the weight and the interpolated weight of a layer.
  static void setLayerWeight(hxAnimLayersInstance* instance, uint32_t layer, float weight);
  static uint32_t getNumOfTransform(const hxAnimLayersInstance* instance);
  static Matrix4x4 getTransform(const hxAnimLayersInstance* instance, uint32_t joint);
  static const char* getTransformName(const hxAnimLayersInstance* instance, uint32_t joint);
  static void setIsPause(hxAnimLayersInstance* instance, bool paused);
  static void setNotifyCallback(hxAnimLayersInstance* instance, hxAnimNotifyCallback callback, void* user);
};

struct hxAnimInstanceList {
  static constexpr uint64_t kInline = 4096;

  hxInlineArray<hxAnimLayersInstance*, kInline> instances;
  hxHeap* heap;
  hxAnimScratchStack* scratch;
  hxJobSystem* jobSystem;
  float lastUpdateTime;

  // An empty list on heap; null (logged) without memory.
  static hxAnimInstanceList* create(hxHeap* heap, hxAnimScratchStack* scratch, hxJobSystem* jobSystem);
  // Frees the list. Instances belong to their owners, which take them out first: one still
  // listed is logged and only forgotten.
  static void destroy(hxAnimInstanceList* list);
  // Appends an instance; false (logged) when the list cannot grow.
  static bool add(hxAnimInstanceList* list, hxAnimLayersInstance* instance);
  // Removes an instance by moving the last one into its place; false when it is not listed.
  static bool remove(hxAnimInstanceList* list, hxAnimLayersInstance* instance);
  // One fixed step: every instance not paused is updated, then every one evaluated, then every
  // one with a callback asked for its notifies.
  static void update(hxAnimInstanceList* list, float t);
  // The interpolated pass: updateInterpolated on every instance not paused, then
  // evaluateInterpolated on each; no notifies.
  static void updateInterpolated(hxAnimInstanceList* list, float t);
};
