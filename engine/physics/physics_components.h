// The PhysicsCharacter (type 6) and PhysicsVehicle (type 8) components: each owns one physics
// object of its kind (a character or a vehicle, made from the definition file named by property
// 0) and keeps its entity and the object's ghost in step. After every physics step the entity
// takes the ghost's pose, between steps the controller's interpolated pose; when anything else
// moves the entity, the ghost is placed there. A file that is missing, refused or of the other
// kind leaves the component inert: every operation then does nothing and queries answer 0.
// Made by the entity manager on its heap; the world-update thread.
#pragma once
#include "engine/framework/component.h"

class hxPhysicsCharacter;
class hxPhysicsVehicle;
class hxPhysicsGhostObject;
class hxPhysicsObject;

class btCollisionObject;

// The object of kind made from the definition file in property 0 for a component; null (logged)
// when the property is not a string, no physics engine runs, the file gives no object or one of
// another kind (destroyed again).
hxPhysicsObject* hxCreateComponentPhysicsObject(hxGameEngineSystems* systems, const hxGameEntityComponent* component,
                                                const uint64_t* values, const uint32_t* kinds, uint32_t count,
                                                uint32_t kind);

// The queries of a component answered by one ghost: the ray test (0 while the ghost is hidden from
// debug drawing, collision flag 0x20), the frustum test at the ghost's world transform, and one
// geometry batch "<entity name>_<tag>" of its triangles in the owner entity's space.
uint32_t hxGhostRayTest(const hxPhysicsGhostObject* ghost, const hxRay* ray, float* outDistance);
uint32_t hxGhostFrustumTest(const hxPhysicsGhostObject* ghost, const hxFrustum* frustum);
void hxGhostCollectGeometry(const hxPhysicsGhostObject* ghost, const hxGameEntityComponent* component,
                            hxGeometryCollector* collector);

// What the two components share; ghost() is null while the component is inert.
struct hxPhysicsControlledComponent : hxGameEntityComponent {
  hxPhysicsObject* physicsObject = nullptr;  // owned: made by init, destroyed by release
  uint32_t acceptTransform = 1;  // 0 while the component itself writes its entity's transform
  // placed with the scale the entity's matrix has, when placed has none of its own.
  Matrix4x4 keepingScale(const Matrix4x4& placed) const;

  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  void addToGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  void removeFromGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  void addToWorld(hxGameWorld* world, const Matrix4x4& transform) override;
  void removeFromWorld(hxGameWorld* world) override;
  void postPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  uint32_t canSaveLoadState() override;
  uint32_t getQueryCategory() override;  // 2: a physics component
  // 0 while the ghost is hidden from debug drawing (collision flag 0x20).
  uint32_t rayTest(hxGfxCamera* camera, const hxRay* ray, float* outDistance) override;
  uint32_t frustumTest(const hxFrustum* frustum) override;
  // One batch "<entity name>_<tag>" of the ghost's triangles in the entity's space.
  void collectGeometry(hxGeometryCollector* collector) override;
  // The shape's sphere carried into the entity's space by the ghost's offset.
  uint32_t getBoundingSphere(float* outSphere) override;
  // The ghost's world transform (the shape's pose); the identity while inert.
  Matrix4x4 getSimulationTransform() const;
  virtual hxPhysicsGhostObject* ghost() const = 0;

 protected:
  // Makes the object of the file in property 0; kept only when it is of kind.
  void initObject(hxGameEngineSystems* systems, const uint64_t* values, const uint32_t* kinds, uint32_t count,
                  uint32_t kind);
};

struct hxGameEntityComponentPhysicsCharacter : hxPhysicsControlledComponent {
  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void setWorldTransform(const Matrix4x4& world) override;
  // The pose predicted timer->scaledDtF32 seconds after the last step.
  void postInterpolatedPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera, float step) override;
  void reset() override;

  hxPhysicsCharacter* character() const;  // null while inert
  hxPhysicsGhostObject* ghost() const override;
};

struct hxGameEntityComponentPhysicsVehicle : hxPhysicsControlledComponent {
  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void setWorldTransform(const Matrix4x4& world) override;
  // The controller's interpolated pose.
  void postInterpolatedPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera, float step) override;
  void reset() override;

  hxPhysicsVehicle* vehicle() const;  // null while inert
  hxPhysicsGhostObject* ghost() const override;
};
