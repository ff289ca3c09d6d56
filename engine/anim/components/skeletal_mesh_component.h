// hxGameEntityComponentSkeletalMesh (TypeSkeletalMesh): a Mesh whose LODs carry skeletons, and
// the bridge between those skeletons' poses and the entity's joint columns. Each present LOD
// slot registers its skeletons' joints (skeleton by skeleton, joint by joint) as the entity's
// joints of the same slot; the update phases then move poses between the entity and the LOD's
// own skeleton copies as the update mode's bits say (mode & 3: from animation, mode & 4: from
// physics), publish the pose back in world space and pick the entity's joint LOD by the
// camera's distance. Between phases the entity's joints are world-space; W is the entity's
// "_xfm" as a dual quaternion. Joint tables come from the heap given to addToGameEntity; the
// node and LOD table are the Mesh's. Used by the thread that updates its world.
#pragma once
#include "engine/render/scene/components/mesh_component.h"

enum hxSkeletalMeshUpdateMode : uint32_t {
  UpdateModeNone = 0,          // the loaded pose, published every post-update
  UpdateModeFromAnimOnly = 1,  // the pose comes from the local transforms animation writes
  UpdateModeFromAnim = 2,      // the same as 1 in every phase
  UpdateModeFromPhysics = 4,   // the pose comes from world-space joints physics writes
};

// Flag bit of the component's reserved word: the joints are reset to the bind pose before
// every animation pass.
constexpr uint32_t hxSkeletalMeshResetToBindPose = 0x10000000u;

struct hxGameEntityComponentSkeletalMesh : hxGameEntityComponentMesh {
  uint32_t updateMode = UpdateModeNone;
  // Per LOD slot, entry k: the entity joint (of that slot) of the k-th joint over the LOD's
  // skeletons. Null for an empty slot or one whose joints the entity refused.
  uint16_t* jointIndices[4] = {};
  // Per LOD slot with a table, when the reset is flagged: entry k is the local bind pose of joint
  // k (they never change). Null when the heap had no room: the reset then computes them.
  hxDualQuat* bindPoses[4] = {};
  hxHeap* tableHeap = nullptr;  // where the joint tables and bind poses came from

  // Properties: 0 the mesh LOD description, 1 the update mode, 2 reset to the bind pose
  // (non-zero = true). A missing or string property 1 or 2 counts as 0, logged.
  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  // Frees the joint tables, then the Mesh's records unless the node is still in a scene.
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  // Registers every present LOD's joints with their model poses, then takes "_xfm".
  void addToGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  void removeFromGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  // The Mesh's entry; with an animation mode the entity's joints turn world-space once
  // ("_jtS" 1 -> 2), and any mode but 0 reads the model poses back from them.
  void addToWorld(hxGameWorld* world, const Matrix4x4& transform) override;
  void preAnimUpdate(hxTimer* timer, hxGfxCamera* camera) override;   // bind-pose reset
  void preInterpolatedAnimUpdate(hxTimer* timer, hxGfxCamera* camera, float step) override;  // the same
  void postAnimUpdate(hxTimer* timer, hxGfxCamera* camera) override;  // pose from animation
  void prePhysicsUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void postPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  // Node matrix, publishing (animation modes and mode 0), then "_jtL" from the camera's eye.
  void postUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void postInterpolatedAnimUpdate(hxTimer* timer, hxGfxCamera* camera, float step) override;
  uint32_t canSaveLoadState() override { return 0; }
  // The first present LOD slot's joints.
  uint32_t getSubObjectCount() override;
  void* getSubObject(uint32_t index) override;  // the joint's name; null past the count

  // The queries work on the LODs' own posed skeletons; skinned meshes are screened by their
  // joints' spheres (placed by the model pose, radii unscaled), rigid ones by their own sphere,
  // then tested triangle by triangle (hxMeshCornerReader, skinned corners posed). An inert
  // component answers 0 and collects nothing.
  // The smallest hit over the camera's LOD; 0 without one, and at once for a zero direction.
  uint32_t rayTest(hxGfxCamera* camera, const hxRay* ray, float* outDistance) override;
  // 1 when a corner of a screened skinned mesh, or a rigid mesh's sphere, of any present LOD
  // lies inside the planes.
  uint32_t frustumTest(const hxFrustum* frustum) override;
  // Appends the world-space corners of every readable triangle of the camera's LOD.
  void collectTriangles(const hxGfxCamera* camera, hxInlineArray<Vector3, 1>* points);

  // Sum of the joint counts of the slot's skeletons; 0 for an empty or bad slot.
  uint32_t getJointCount(uint32_t lod) const;
  // Name of the index-th joint over the slot's skeletons; null for an empty slot or past the count.
  const char* getJointName(uint32_t lod, uint32_t index) const;

  bool animated() const { return (updateMode & 3u) != 0; }
  bool physical() const { return (updateMode & 4u) != 0; }

 private:
  void convertJointsToWorldSpace();
  void pullModelPoseFromJoints();
  void publishJoints();  // entity joint = W x model pose
  void poseFromJoints();  // local pose from the entity's joints, then the model pose
  void resetToBindPose();  // when flagged: every joint's local bind pose into the entity
  void freeTables(hxHeap* heap);
};
