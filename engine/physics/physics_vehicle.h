// hxPhysicsVehicle: the physics object of kind 4, a vehicle ghost moved by its vehicle
// controller. It owns both and the ghost's shape; while in a physics world the controller is one
// of the dynamics world's actions. Made by the kind factory on the physics heap; game-update
// thread.
#pragma once
#include "engine/physics/physics_object.h"

class hxVehicleController;

class hxPhysicsVehicle : public hxPhysicsObject {
 public:
  ~hxPhysicsVehicle() override {}
  void init(hxHeap* physicsHeap) override;
  // The ghost, then the controller, then the shape.
  void release(hxHeap* physicsHeap) override;
  // Places the ghost, then adds the action before the ghost.
  void addToWorld(hxPhysicsWorld* world, const Matrix4x4& entity) override;
  // The action out before the ghost.
  void removeFromWorld(hxPhysicsWorld* world) override;
  void setDebugDraw(bool on) override;

  hxHeap* heap = nullptr;
  hxVehicleController* controller = nullptr;  // holds the ghost
  btDynamicsWorld* dynamicsWorld = nullptr;   // of the last addToWorld
};

// The vehicle of a kind-4 definition: its ghost, and a controller over the ghost's convex shape
// with the definition's jump speed, gravity and turn smoothing rate. Null (logged) when the
// object cannot be allocated.
hxPhysicsObject* hxCreatePhysicsVehicle(hxPhysicsEngine* engine, const hxPhysicsDefinition* definition);
