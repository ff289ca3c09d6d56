// hxPhysicsRigidBody: physics objects of kind 0, a set of library rigid bodies and the
// constraints between them, built from a rigid-body-set definition (a prop is a set of one body;
// a ragdoll or chain many bodies joined by constraints). The PhysicsRigidBody components own a
// set: they place it at the entity, drive single bodies from joints and read bodies back. Each
// body keeps its graphics frame apart from its centre of mass in its motion state. Bodies,
// motion states, shapes, constraints and the lists live on the physics heap. Game-update thread.
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"
#include "engine/core/math.h"
#include "engine/physics/physics_object.h"

class btTypedConstraint;
class hxPhysicsImplRigidBody;

class hxPhysicsRigidBody : public hxPhysicsObject {
 public:
  ~hxPhysicsRigidBody() override {}
  // Kind 0; the three lists allocate on heap.
  void init(hxHeap* physicsHeap) override;
  // Frees bodies, motion states, shapes and constraints; the set must be out of any world.
  void release(hxHeap* physicsHeap) override;
  // Places the set at entity, then adds each body with its filter and each constraint with its
  // disable-collisions flag. The set does not remember the world.
  void addToWorld(hxPhysicsWorld* world, const Matrix4x4& entity) override;
  void removeFromWorld(hxPhysicsWorld* world) override;
  void setDebugDraw(bool on) override;

  // A set made and built on the engine's heap from a kind-0 definition; null (logged) when it
  // cannot be allocated.
  static hxPhysicsRigidBody* create(hxPhysicsEngine* engine, const hxPhysicsDefinition* definition);
  // Fills a freshly initialised set: its bodies at their rest poses in the set's own frame, then
  // one constraint per record whose type has a constraint class (others append nothing, so the
  // constraint and flag lists stay parallel).
  static void build(hxPhysicsEngine* engine, const hxPhysicsDefinition* definition, hxPhysicsRigidBody* set);
  // Body 0 lands exactly on matrix; every other body keeps its pose relative to body 0.
  // Velocities are left alone. A set without bodies stays as it is.
  static void setTransform(hxPhysicsRigidBody* set, const Matrix4x4& matrix);
  // Body 0's graphics transform; the identity for a set without bodies.
  static void getTransform(const hxPhysicsRigidBody* set, Matrix4x4* out);
  // Body index's graphics transform; the identity (logged) for an index outside the set.
  static void getBodyDualQuaternion(const hxPhysicsRigidBody* set, hxDualQuat* out, uint64_t index);

  // What scripts read and write of the set; indices are the caller's to check.
  uint64_t getNumOfRigidBody() const { return bodies.size; }
  hxPhysicsImplRigidBody* getRigidBody(uint64_t index) const { return bodies[index]; }
  // -1 for a body not in the set.
  int64_t getImplRigidBodyIdx(const hxPhysicsImplRigidBody* body) const;
  const char* getImplRigidBodyName(uint64_t index) const { return names[index]; }
  // Every body's group; it takes effect when the set next enters a world.
  void setFilterGroup(uint16_t group);

  hxInlineArray<hxPhysicsImplRigidBody*, 1> bodies;  // in the definition's body order
  hxInlineArray<btTypedConstraint*, 1> constraints;  // in the definition's order
  hxInlineArray<uint32_t, 1> disableCollisions;      // one per constraint
  char* const* names = nullptr;                      // per body; the definition's
};
