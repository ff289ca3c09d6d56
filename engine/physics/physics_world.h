// hxPhysicsWorld: the physics of one game world: the physics objects currently in the
// simulation and the library dynamics world they are in. The game world creates it in its init
// and destroys it in its release; each fixed step advances it by exactly one library step, and
// it answers the closest-hit and all-hits ray queries and the contact query of a shape. Every
// allocation (the world, the library's, query results) is on the physics heap. One thread at a
// time: the one that runs the game update.
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"
#include "engine/core/math.h"
#include "engine/framework/world_systems.h"

class btCollisionShape;
class hxPhysicsDynamicsWorld;
class hxPhysicsObject;

// Collision filter groups; an object meets another only when each one's group has a bit in the
// other's mask. Groups and masks are 16 bits; scripts see All as -1.
enum hxPhysicsCollisionFilter : int32_t {
  hxPhysicsFilterDefault = 1,
  hxPhysicsFilterStatic = 2,
  hxPhysicsFilterKinematic = 4,
  hxPhysicsFilterDebris = 8,
  hxPhysicsFilterTrigger = 16,
  hxPhysicsFilterCharacter = 32,
  hxPhysicsFilterCustom1 = 64,
  hxPhysicsFilterCustom2 = 128,
  hxPhysicsFilterCustom3 = 256,
  hxPhysicsFilterCustom4 = 512,
  hxPhysicsFilterCustom5 = 1024,
  hxPhysicsFilterCustom6 = 2048,
  hxPhysicsFilterCustom7 = 4096,
  hxPhysicsFilterCustom8 = 8192,
  hxPhysicsFilterCustom9 = 16384,
  hxPhysicsFilterNum = 15,  // the number of groups
  hxPhysicsFilterAll = -1,
};

struct hxPhysicsWorld {
  hxInlineArray<hxPhysicsObject*, 1> objects;  // added and not yet removed
  hxHeap* heap;
  hxPhysicsDynamicsWorld* dynamicsWorld;
  float fixedStep;       // from the game world; only a library-stepped dynamics world uses them
  uint32_t maxSubSteps;
  uint32_t skippedStepLogged;  // a step without a usable dt has been logged

  // An empty world with its dynamics world on heap; null (logged) when it cannot be allocated.
  static hxPhysicsWorld* create(hxHeap* heap, float fixedStep, uint32_t maxSubSteps);
  // Takes out (logged) objects still listed without destroying them, then frees the library's
  // parts, the dynamics world and the world.
  static void destroy(hxPhysicsWorld* world);
  // The object's addToWorld with the entity's matrix, then appended to the list.
  static void addObject(hxPhysicsWorld* world, hxPhysicsObject* object, const Matrix4x4& matrix);
  // The object's removeFromWorld (listed or not), then out of the list (last entry moves in).
  static void removeObject(hxPhysicsWorld* world, hxPhysicsObject* object);
  // Exactly one library step of dt; a dt that is not finite and positive runs none (the first
  // such step of a world is logged). Returns 1.
  static uint32_t step(hxPhysicsWorld* world, float dt);
  // Places bodies remainder seconds after the last step: the local time, the motion states and
  // every controller's interpolated update.
  static void interpolate(hxPhysicsWorld* world, float remainder);
  // Closest hit; false when nothing is hit, and then only out->object is written (null).
  static bool rayQuery(hxPhysicsWorld* world, const Vector3& from, const Vector3& to, uint16_t group, uint16_t mask,
                       hxPhysicsRayHit* out);
  // Every hit in the library's report order, in an array on heap the caller frees with hxFree;
  // with none, count 0 and *hits untouched.
  static void rayQueryAllHits(hxHeap* heap, hxPhysicsDynamicsWorld* dynamicsWorld, const Vector3& from,
                              const Vector3& to, uint16_t group, uint16_t mask, hxPhysicsRayHit** hits,
                              uint32_t* count);
  // The deepest contact of each object the shape touches at transform (first-seen order):
  // point on the other object, normal towards the shape, distance (0 or below) in fraction.
  // Same ownership as rayQueryAllHits.
  static void contactQuery(hxHeap* heap, hxPhysicsDynamicsWorld* dynamicsWorld, btCollisionShape* shape,
                           const Matrix4x4& transform, uint16_t group, uint16_t mask, hxPhysicsRayHit** hits,
                           uint32_t* count);
};
