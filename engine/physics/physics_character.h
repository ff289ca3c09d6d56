// hxPhysicsCharacter: the physics object of kind 2, a character ghost moved by its character
// controller. It owns both and the ghost's shape; while in a physics world the controller is one
// of the dynamics world's actions. Made by the kind factory on the physics heap; game-update
// thread.
#pragma once
#include "engine/physics/physics_object.h"

class hxCharacterController;

class hxPhysicsCharacter : public hxPhysicsObject {
 public:
  ~hxPhysicsCharacter() override {}
  void init(hxHeap* physicsHeap) override;
  // The ghost, then the controller, then the shape.
  void release(hxHeap* physicsHeap) override;
  // Places the ghost, then adds the action before the ghost.
  void addToWorld(hxPhysicsWorld* world, const Matrix4x4& entity) override;
  // The action out before the ghost.
  void removeFromWorld(hxPhysicsWorld* world) override;
  void setDebugDraw(bool on) override;

  hxHeap* heap = nullptr;
  hxCharacterController* controller = nullptr;  // holds the ghost
  btDynamicsWorld* dynamicsWorld = nullptr;     // of the last addToWorld
};

class btActionInterface;

// What the character and vehicle objects do alike with their ghost and the controller that
// moves it. Release: the ghost, then the controller, then the ghost's shape are destroyed and
// freed on heap. Add: the ghost placed beforehand, the action enters before the ghost; remove:
// the action leaves before the ghost.
void hxReleaseControlledGhost(hxHeap* heap, hxPhysicsGhostObject* ghost, btActionInterface* controller);
void hxAddControlledGhost(hxPhysicsWorld* world, hxPhysicsGhostObject* ghost, btActionInterface* controller);
void hxRemoveControlledGhost(hxPhysicsWorld* world, btCollisionObject* ghost, btActionInterface* controller);

// The character of a kind-2 definition: its ghost, and a controller over the ghost's convex shape
// with the definition's step height, maximum slope, fall speed, jump speed, gravity and push
// impulse. Null (logged) when the object cannot be allocated.
hxPhysicsObject* hxCreatePhysicsCharacter(hxPhysicsEngine* engine, const hxPhysicsDefinition* definition);
