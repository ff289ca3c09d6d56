// hxGameEntityComponentFootIK (TypeFootIK): plants one leg of a skinned entity on the ground.
// The leg is a chain of three joints (upper, middle, end: thigh, shin, foot) that lives twice,
// in a skeleton of the entity's SkeletalMesh (the LOD slot of the entity's active joint column)
// and in the entity's world-space joints; both are resolved once, by name, when the entity has
// all its components, and kept in step by every solve. Each fixed step the post-update moves the
// blend weight by the fade rate and solves: one ray under the foot finds the ground, the chain
// bends analytically so that the foot rests on it with the knee in the leg's bend plane and the
// foot turned to the slope, and the remembered result is blended over the animated pose of the
// chain and of every joint below it. The lists and name copies come from the heap given to init.
// Runs last among the entity's components (PriorityVeryLow), after the SkeletalMesh published
// the step's pose. Used by the thread that updates its world.
#pragma once
#include "engine/core/inline_array.h"
#include "engine/framework/component.h"

// Process-wide: while non-zero no FootIK component solves in its post-update (its addToWorld
// still solves once). Written once at start-up, before any world exists.
extern uint32_t hxFootIKDisabled;

constexpr uint32_t hxIKColumns = 4;
constexpr uint16_t hxIKNoJoint = 0xFFFF;
constexpr uint32_t hxIKNoSkeleton = 0xFFFFFFFFu;

struct hxGameEntityComponentFootIK : hxGameEntityComponent {
  // Per column: the last solved chain, in the skeleton's model space.
  hxDualQuat solvedUpper[hxIKColumns];
  hxDualQuat solvedMiddle[hxIKColumns];
  hxDualQuat solvedEnd[hxIKColumns];
  Vector3 bendNormal[hxIKColumns];  // unit normal of the plane the limb bends in
  // Per column, as pairs: skeleton joints below the chain that follow it (parents first), and
  // each one's entity joint (hxIKNoJoint when the column has no joint of that name).
  hxInlineArray<uint32_t, 1> dependentSkeletonJoints[hxIKColumns];
  hxInlineArray<uint32_t, 1> dependentEntityJoints[hxIKColumns];
  hxGameEntityComponent* meshComponent = nullptr;  // the entity's SkeletalMesh of the mesh tag
  char* upperName = nullptr;   // heap copies; null when a property was not a string
  char* middleName = nullptr;
  char* endName = nullptr;
  uint32_t meshTag = 0;
  float rayStartHeight = 0.0f;
  float rayDepth = 0.0f;
  float maxWeight = 0.0f;
  float weight = 0.0f;    // within 0 and maxWeight
  float fadeRate = 0.0f;  // weight change per second
  uint32_t enabled = 0;
  uint32_t hasResult = 0;  // the active column's solved chain may be blended
  uint32_t skeletonIndex[hxIKColumns];  // in the slot's renderable; hxIKNoSkeleton when unresolved
  uint16_t upperSkeletonJoint[hxIKColumns];
  uint16_t middleSkeletonJoint[hxIKColumns];
  uint16_t endSkeletonJoint[hxIKColumns];
  uint16_t upperEntityJoint[hxIKColumns];
  uint16_t middleEntityJoint[hxIKColumns];
  uint16_t endEntityJoint[hxIKColumns];

  // Every column unresolved, the lists empty; the factory sets tag and type.
  hxGameEntityComponentFootIK();

  // Properties: 0 mesh tag, 1 ray start height, 2 ray depth, 3 maximum weight, 4-6 the upper,
  // middle and end joint names (strings). Without all three names every column stays unresolved
  // (logged) and the component only moves its weight.
  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  // Empties the lists and frees the name copies; shared by the hand IK.
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  // Resolves every column once (shared by the hand IK): the mesh component by tag, the chain's
  // entity joints by name, the first skeleton of the slot holding all three names, the bend
  // normal from its model pose and the joints below the chain.
  void endAddingComponent(hxHeap* heap) override;
  void addToWorld(hxGameWorld* world, const Matrix4x4& transform) override;  // one solve
  // Unless disabled: the weight moves by the fade rate (fixed-step pass only), then a solve.
  void postUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  uint32_t canSaveLoadState() override { return 0; }

  // The scripts' switches, shared with the hand IK: setEnable sets enabled and the fade rate
  // (+1 on, -1 off); setFading only the fade rate.
  void setEnable(bool on);
  void setFading(bool on);

  // Ground under the foot, the bent chain, the blend (foot IK).
  void solve();

 protected:
  // The parts init shares with the hand IK: the per-column indices unset, the lists on heap.
  void resetColumns(hxHeap* heap);
  // A heap copy of property index's string, or null (logged).
  char* copyName(hxHeap* heap, const uint64_t* values, const uint32_t* kinds, uint32_t count, uint32_t index);
  // The active column's chain, checked; false (nothing to do) without an active column, when it
  // is unresolved, or when its skeleton or joints cannot be had.
  struct Chain;
  bool activeChain(Chain* chain);
  // Blends the remembered chain of the column by weight / maxWeight over the model pose, writes
  // the chain's world joints and local poses, then rebuilds the dependents.
  void blendAndWrite(const Chain& chain);
  // In the fixed-step transform pass only (not the interpolated one): weight + fadeRate x dt,
  // kept within 0 and maxWeight. False in the interpolated pass (nothing moved).
  bool advanceWeight(float dt);

 private:
  void resolveColumn(uint32_t column, hxHeap* heap);
  void unresolveColumn(uint32_t column);
};

// Everything a solve needs of the active column, checked.
struct hxGameEntityComponentFootIK::Chain {
  uint32_t column;
  struct hxSkeleton* skeleton;
  hxDualQuat* joints;  // the entity's world-space joints of the column
  uint32_t jointCount;
  hxDualQuat world;    // the entity's world transform
  uint16_t upper, middle, end;                    // skeleton joints
  uint16_t upperEntity, middleEntity, endEntity;  // entity joints
};
