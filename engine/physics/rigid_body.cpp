/*
 * Builds, places and tears down a set of rigid bodies joined by constraints, all described by one
 * definition. Each body's motion state keeps the graphics transform and a centre-of-mass offset,
 * and converts between them and the library's centre-of-mass transform. Setters write both the
 * body's transform and its interpolation transform. A set transform moves body 0 to the entity
 * matrix and carries every other body along rigidly. constraints and disableCollisions are
 * parallel lists that addToWorld indexes together.
 */
#include "engine/physics/rigid_body.h"

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/constraint.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_definition.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_world.h"

#include <new>

namespace {

// Gives the pose as the game sees it, not the centre of mass.
Matrix4x4 graphicsMatrix(const hxPhysicsImplRigidBody* body) {
  return hxFromBtTransform(hxPhysicsImplRigidBody::motionState(body)->graphics);
}

hxPhysicsImplRigidBody* makeBody(const hxPhysicsBodyDefinition& d) {
  btCollisionShape* shape = hxCreateShapeFromList(d.shapes.records, d.shapes.transforms, d.shapes.count);
  auto* state = new hxPhysicsMotionState();
  // The offset is set before the body is built because the library reads the motion state's world
  // transform during construction.
  state->offset = hxToBtTransform(d.centreOfMass);
  btRigidBody::btRigidBodyConstructionInfo info(d.mass, state, shape,
                                                btVector3(d.localInertia[0], d.localInertia[1], d.localInertia[2]));
  // The start transform is unused once a motion state is given; the definition's transform is
  // applied below through the offset.
  info.m_startWorldTransform.setIdentity();
  info.m_linearDamping = d.linearDamping;
  info.m_angularDamping = d.angularDamping;
  info.m_friction = d.friction;
  info.m_rollingFriction = d.rollingFriction;
  info.m_restitution = d.restitution;
  info.m_linearSleepingThreshold = d.linearSleepingThreshold;
  info.m_angularSleepingThreshold = d.angularSleepingThreshold;
  // Additional damping is off, so the four factors after it have no effect.
  info.m_additionalDamping = false;
  info.m_additionalDampingFactor = 0.005f;
  info.m_additionalLinearDampingThresholdSqr = 0.01f;
  info.m_additionalAngularDampingThresholdSqr = 0.01f;
  info.m_additionalAngularDampingFactor = 0.01f;
  auto* body = new hxPhysicsImplRigidBody(info);
  // The file's flags stand as they are, whatever the library derived from the mass.
  body->setCollisionFlags(int(d.collisionFlags));
  body->setFlags(int(d.rigidBodyFlags));
  hxPhysicsImplRigidBody::setTransform(body, d.transform);
  body->group = d.group;
  body->mask = d.mask;
  return body;
}

// The body, then its motion state, then its shape with any compound children.
void destroyBody(hxHeap* heap, hxPhysicsImplRigidBody* body) {
  // The motion state and shape are read first because the body is deleted before them.
  hxPhysicsMotionState* state = hxPhysicsImplRigidBody::motionState(body);
  btCollisionShape* shape = body->getCollisionShape();
  hxPhysicsDelete(heap, body);
  hxPhysicsDelete(heap, state);
  hxDeleteCollisionShape(heap, shape);
}

}  // namespace

void hxPhysicsMotionState::getWorldTransform(btTransform& centreOfMass) const {
  // centreOfMass × offset = graphics. For example, an offset of 1 up y with graphics at the origin
  // gives a centre of mass at (0,-1,0); setWorldTransform reverses this.
  centreOfMass = graphics * offset.inverse();
}

void hxPhysicsMotionState::setWorldTransform(const btTransform& centreOfMass) { graphics = centreOfMass * offset; }

void hxPhysicsImplRigidBody::setTransform(hxPhysicsImplRigidBody* body, const Matrix4x4& matrix) {
  setGraphicsTransform(body, hxToBtTransform(matrix));
}

void hxPhysicsImplRigidBody::setGraphicsTransform(hxPhysicsImplRigidBody* body, const btTransform& transform) {
  hxPhysicsMotionState* state = motionState(body);
  state->graphics = transform;
  const btTransform centreOfMass = transform * state->offset.inverse();
  body->setWorldTransform(centreOfMass);
  // The interpolation transform is written as well, so the next synchronisation does not blend
  // from the old pose.
  body->setInterpolationWorldTransform(centreOfMass);
}

// Keeps the graphics pose and moves the centre of mass under it to match the new offset.
void hxPhysicsImplRigidBody::setCenterOfMassOffset(hxPhysicsImplRigidBody* body, const Matrix4x4& offset) {
  hxPhysicsMotionState* state = motionState(body);
  state->offset = hxToBtTransform(offset);
  btTransform centreOfMass;
  state->getWorldTransform(centreOfMass);
  body->setWorldTransform(centreOfMass);
  body->setInterpolationWorldTransform(centreOfMass);
}

hxPhysicsRigidBody* hxPhysicsRigidBody::create(hxPhysicsEngine* engine, const hxPhysicsDefinition* definition) {
  void* block = hxAlloc(&engine->heap, sizeof(hxPhysicsRigidBody));
  if (!block) {
    hxLogStub("physics: out of memory for a rigid-body set\n");
    return nullptr;
  }
  auto* set = ::new (block) hxPhysicsRigidBody();
  // build leaves out bodies and constraints that fail, so a non-null set may hold fewer than its
  // definition lists.
  build(engine, definition, set);
  return set;
}

void hxPhysicsRigidBody::build(hxPhysicsEngine* engine, const hxPhysicsDefinition* definition,
                               hxPhysicsRigidBody* set) {
  // init sets the kind and gives the lists their heap before anything is pushed.
  set->init(&engine->heap);
  for (uint32_t i = 0; i < definition->bodyCount; ++i) {
    hxPhysicsImplRigidBody* body = makeBody(definition->bodies[i]);
    if (!set->bodies.pushBack(body)) {
      hxLogStub("physics: the body list could not grow; a body is left out\n");
      // A body that cannot be listed is destroyed at once, since only listed bodies are released
      // later.
      destroyBody(&engine->heap, body);
    }
  }
  set->names = definition->names;
  for (uint32_t i = 0; i < definition->constraintCount; ++i) {
    const hxPhysicsConstraintRecord& record = definition->constraints[i];
    btTypedConstraint* constraint = hxCreateConstraint(record, set->bodies.data, set->bodies.size);
    // A record that yields no constraint is skipped without a log.
    if (!constraint) continue;
    // Both lists grow from the same size, so a failed growth of either leaves them parallel.
    if (!set->constraints.pushBack(constraint)) {
      hxPhysicsDelete(&engine->heap, constraint);
      continue;
    }
    if (!set->disableCollisions.pushBack(record.disableCollisions)) {
      // Dropping the constraint just pushed keeps both lists the same size.
      set->constraints.removeAt(set->constraints.size - 1);
      hxPhysicsDelete(&engine->heap, constraint);
    }
  }
}

void hxPhysicsRigidBody::init(hxHeap* physicsHeap) {
  kind = hxPhysicsObjectRigidBody;
  bodies.heap = physicsHeap;
  constraints.heap = physicsHeap;
  disableCollisions.heap = physicsHeap;
}

void hxPhysicsRigidBody::release(hxHeap* physicsHeap) {
  // The set stays usable, though empty, after release.
  for (hxPhysicsImplRigidBody* body : bodies) destroyBody(physicsHeap, body);
  bodies.clear();
  for (btTypedConstraint* constraint : constraints) hxPhysicsDelete(physicsHeap, constraint);
  constraints.clear();
  disableCollisions.clear();
}

void hxPhysicsRigidBody::addToWorld(hxPhysicsWorld* world, const Matrix4x4& entity) {
  // Bodies are placed before they enter the world and are added before the constraints between
  // them. A true disableCollisions turns off collisions between the constraint's bodies.
  setTransform(this, entity);
  for (hxPhysicsImplRigidBody* body : bodies) world->dynamicsWorld->addRigidBody(body, body->group, body->mask);
  for (uint64_t i = 0; i < constraints.size; ++i)
    world->dynamicsWorld->addConstraint(constraints[i], disableCollisions[i] != 0);
}

void hxPhysicsRigidBody::removeFromWorld(hxPhysicsWorld* world) {
  for (hxPhysicsImplRigidBody* body : bodies) world->dynamicsWorld->removeRigidBody(body);
  for (btTypedConstraint* constraint : constraints) world->dynamicsWorld->removeConstraint(constraint);
}

void hxPhysicsRigidBody::setDebugDraw(bool on) {
  for (hxPhysicsImplRigidBody* body : bodies) hxSetDebugDrawFlag(body, on);
}

void hxPhysicsRigidBody::setTransform(hxPhysicsRigidBody* set, const Matrix4x4& matrix) {
  if (set->bodies.size == 0) return;
  // Body 0's inverse is taken before body 0 moves. A non-finite one falls back to identity, and
  // then the relatives are the bodies' plain matrices.
  Matrix4x4 inverse0 = hxMatrix4x4Inverse(graphicsMatrix(set->bodies[0]));
  if (!hxMatrix4x4IsFinite(inverse0)) inverse0 = hxMatrix4x4Identity();
  hxPhysicsImplRigidBody::setTransform(set->bodies[0], matrix);
  for (uint64_t i = 1; i < set->bodies.size; ++i) {
    hxPhysicsImplRigidBody* body = set->bodies[i];
    // relative is body i's matrix times body 0's old inverse; multiplying it by the new matrix
    // keeps body i's pose relative to body 0.
    const Matrix4x4 relative = hxMatrix4x4Multiply(graphicsMatrix(body), inverse0);
    hxPhysicsImplRigidBody::setTransform(body, hxMatrix4x4Multiply(relative, matrix));
  }
}

// Body 0 stands for the whole set; an empty set gives the identity.
void hxPhysicsRigidBody::getTransform(const hxPhysicsRigidBody* set, Matrix4x4* out) {
  *out = set->bodies.size ? graphicsMatrix(set->bodies[0]) : hxMatrix4x4Identity();
}

void hxPhysicsRigidBody::getBodyDualQuaternion(const hxPhysicsRigidBody* set, hxDualQuat* out, uint64_t index) {
  // An out-of-range index logs and gives the identity dual quaternion.
  if (index >= set->bodies.size) {
    hxLogStub("physics: body %llu of a set of %llu\n", static_cast<unsigned long long>(index),
              static_cast<unsigned long long>(set->bodies.size));
    *out = {{0, 0, 0, 1}, {0, 0, 0, 0}};
    return;
  }
  const btTransform& graphics = hxPhysicsImplRigidBody::motionState(set->bodies[index])->graphics;
  const btQuaternion q = graphics.getRotation();
  const float qx = q.x(), qy = q.y(), qz = q.z(), qw = q.w();
  const btVector3& t = graphics.getOrigin();
  const float tx = t.x(), ty = t.y(), tz = t.z();
  out->real = {qx, qy, qz, qw};
  // The dual part is ½(t,0)·q. For example, an identity rotation with t = (2,0,0) gives the dual
  // part (1,0,0,0).
  out->dual = {0.5f * (tx * qw + ty * qz - tz * qy), 0.5f * (ty * qw + tz * qx - tx * qz),
               0.5f * (tz * qw + tx * qy - ty * qx), -0.5f * (tx * qx + ty * qy + tz * qz)};
}

// A linear search that returns -1 when the body is not in the set.
int64_t hxPhysicsRigidBody::getImplRigidBodyIdx(const hxPhysicsImplRigidBody* body) const {
  for (uint64_t i = 0; i < bodies.size; ++i)
    if (bodies[i] == body) return int64_t(i);
  return -1;
}

// Only the stored group changes; the next addToWorld passes it to the dynamics world.
void hxPhysicsRigidBody::setFilterGroup(uint16_t group) {
  for (hxPhysicsImplRigidBody* body : bodies) body->group = group;
}
