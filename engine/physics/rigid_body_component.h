// The rigid-body components: hxGameEntityComponentPhysicsRigidBody puts a rigid-body set made from
// a physics definition file into its entity's world and keeps entity and bodies in step during
// the fixed steps; hxGameEntityComponentPhysicsRigidBodyScalable does the same for entities whose
// world transform carries a scale, which it moves into the shapes' sizes and the set's layout.
// The first body's kinematic flag picks the mode for the component's life: a kinematic set
// follows the entity's joints before each step, a dynamic set moves the entity (and writes the
// joints) after it. A component whose file, kind, bodies or joint column is unusable stays inert:
// every operation does nothing and every query answers 0 or null. The set lives on the physics
// heap, joint indices on the entity's heap. Game-update thread.
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"
#include "engine/core/math.h"
#include "engine/framework/component.h"

class hxPhysicsRigidBody;
struct hxPhysicsEngine;
struct hxComponentOverride;
struct hxGameEntityManager;

struct hxGameEntityComponentPhysicsRigidBody : hxGameEntityComponent {
  Matrix4x4 offset{};         // the first body's world transform is offset x the entity's
  Matrix4x4 inverseOffset{};  // the engine inverse of offset
  hxPhysicsRigidBody* rigidBody = nullptr;  // null while inert
  hxPhysicsEngine* physics = nullptr;       // that made rigidBody
  uint16_t* jointIndices = nullptr;         // per body, its joint in column jointLod; null without joints
  hxHeap* jointHeap = nullptr;              // that holds jointIndices
  uint32_t jointLod = 0;                    // 0..3
  uint32_t kinematic = 0;                   // the first body's kinematic flag (2) or 0
  uint32_t writingTransform = 0;            // 1 while the write-back sets the entity's transform

  // Property 0: the definition file's path (a string); property 1: jointLod, a number 0..3
  // (missing counts as 0). Sets the priority: very low for a kinematic set, high for a dynamic one.
  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  // Marks the bodies as this component's, registers them as joints of column jointLod (sets of
  // several bodies and kinematic sets) and takes a use of the entity's transform.
  void addToGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  void removeFromGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  // Moves the whole set to offset x world, except from inside this component's own write-back.
  void setWorldTransform(const Matrix4x4& world) override;
  // Nothing in a world without physics.
  void addToWorld(hxGameWorld* world, const Matrix4x4& transform) override;
  void removeFromWorld(hxGameWorld* world) override;
  void prePhysicsUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void postPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void postInterpolatedPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera, float step) override;
  uint32_t getQueryCategory() override { return 2; }
  // The nearest hit of the bodies drawn for debugging.
  uint32_t rayTest(hxGfxCamera* camera, const hxRay* ray, float* outDistance) override;
  uint32_t frustumTest(const hxFrustum* frustum) override;
  uint32_t queryFlag() override { return 0; }
  // One batch per body, named "<entity>_<tag>_<body>", in the entity's space.
  void collectGeometry(hxGeometryCollector* collector) override;
  // The bodies registered in column jointLod: the body count for a set of several bodies, else 0.
  uint32_t getSubObjectCount() override;
  // The body's name for a set of several bodies (index unchecked), else null.
  void* getSubObject(uint32_t index) override;
  uint32_t getBoundingSphere(float* outSphere) override;

  // Dynamic sets: the entity (and the joints) from the bodies.
  void writeBack();
  // Every body's transform into its joint of column jointLod (joints the column no longer has
  // are skipped).
  void writeJoints(hxGameEntity* entity);
};

struct hxGameEntityComponentPhysicsRigidBodyScalable : hxGameEntityComponentPhysicsRigidBody {
  hxInlineArray<Matrix4x4, 1> recordedTransforms;     // per body, its transform when adding ended
  hxInlineArray<Matrix4x4, 1> recordedMassOffsets;    // per body, its centre-of-mass offset then
  hxInlineArray<Matrix4x4*, 1> recordedChildTransforms;  // per body, its compound's child transforms, or null
  float scale[3] = {1, 1, 1};  // the per-axis scale the shapes and the layout carry
  hxHeap* heap = nullptr;      // of the three arrays and the child blocks

  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  // Records the set's layout as the definition built it.
  void endAddingComponent(hxHeap* heap) override;
  void setWorldTransform(const Matrix4x4& world) override;
  void addToWorld(hxGameWorld* world, const Matrix4x4& transform) override;
  void postPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void postInterpolatedPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera, float step) override;
  uint32_t queryFlag() override { return 1; }

  void clearRecordings();
  // Takes the scale out of world, re-lays the set from the recording at that scale and resizes
  // the shapes by its ratio to the last scale; returns the unscaled transform.
  Matrix4x4 applyScale(const Matrix4x4& world);
  // The entity from body 0 with the scale put back; its own setWorldTransform then re-lays the set.
  void scaledWriteBack();
};

// Splits a transform into its axis rows' lengths and the transform with unit rows. A row shorter
// than 1e-6 counts as 1e-6 long; one such row becomes the cross product of the other two, two or
// three give the identity's rotation, so the result stays orthonormal and every value finite.
Matrix4x4 hxSplitScale(const Matrix4x4& world, float outScale[3]);
// Whether a transform scales: one of its axis rows is not of unit length (beyond 1e-4).
bool hxHasScale(const Matrix4x4& world);
// The transform with its axis rows scaled by s, as hxSplitScale split them.
Matrix4x4 hxJoinScale(const Matrix4x4& unscaled, const float s[3]);

class btCollisionShape;
// Resizes a shape scaled by s after previous (by their ratio per axis); a compound's children
// are placed at their recorded transforms with the translations scaled by s (left in place
// without a recording) and each is resized through its own first child when it is a compound.
void hxResizeScaledShape(btCollisionShape* shape, const Matrix4x4* recordedChildren, const float s[3],
                         const float previous[3]);
// A heap block with a compound's child transforms, or null for another shape or no children;
// ok is false when the block could not be allocated.
Matrix4x4* hxRecordCompoundChildren(hxHeap* heap, const btCollisionShape* shape, bool* ok);

// Level override kind 5 on either type: u32 body, u32 child, f32 x 3 size of that child shape.
void hxApplyBodyShapeSizeOverride(hxGameEngineSystems* systems, hxGameEntityComponent* component,
                                  const hxComponentOverride* override);

// The physics component types with the entity manager (rigid bodies, characters, vehicles,
// triggers, platforms, collision shapes) and their overrides (kinds 5 and 9) with the world
// manager, when the manager's systems hold one.
void hxPhysicsRegisterComponentTypes(hxGameEntityManager* manager);
