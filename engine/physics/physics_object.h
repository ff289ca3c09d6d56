// hxPhysicsObject: the base of what a physics component owns, the engine-side instance of one
// physics definition with the library objects it puts into a physics world. The kinds derive
// from it; the base operations do nothing. A physics world calls addToWorld and removeFromWorld
// when the object enters and leaves it. Memory: the physics heap. Game-update thread.
#pragma once
#include <cstdint>

#include "engine/core/math.h"

struct hxHeap;
struct hxPhysicsWorld;

enum hxPhysicsObjectKind : uint32_t {
  hxPhysicsObjectRigidBody,
  hxPhysicsObjectTriggerRegion,
  hxPhysicsObjectCharacter,
  hxPhysicsObjectCollisionShape,
  hxPhysicsObjectVehicle,
};

class hxPhysicsObject {
 public:
  virtual ~hxPhysicsObject() {}
  // Stores the kind's heap.
  virtual void init(hxHeap*) {}
  // Destroys and frees the object's library objects on heap.
  virtual void release(hxHeap*) {}
  // Places the object at the entity's transform and puts it into the world's dynamics world.
  virtual void addToWorld(hxPhysicsWorld*, const Matrix4x4&) {}
  virtual void removeFromWorld(hxPhysicsWorld*) {}
  // On clears, off sets, the library's do-not-visualise flag of its collision objects.
  virtual void setDebugDraw(bool) {}

  uint32_t kind = 0;      // hxPhysicsObjectKind
  uint32_t nameHash = 0;  // of the definition's file name
};
