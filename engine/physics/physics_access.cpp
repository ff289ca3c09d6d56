/*
 * Gives the script bindings checked access to physics objects, library bodies and shapes, trigger
 * regions, character and vehicle controllers, and convex sweeps. The checked entry points pass
 * their pointer through shapeOfType, convexOfType, controllerOf or hxPhysicsRigidBodyOf. These log
 * under the caller's script-facing function name and return null, after which the entry point
 * returns a zero fallback or does nothing. The body accessors and the later character and vehicle
 * wrappers take a pointer their caller has already checked and dereference it directly. Values
 * cross to and from the library through the hxToBt and hxFromBt conversions.
 */
#include "engine/physics/physics_access.h"

#include "engine/core/log.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_character.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_vehicle.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/vehicle_controller.h"

namespace {

// The (0, 0, 0) fallback that the shape and region vector readers return when their input is
// missing or of another type.
const Vector3 kZero{0, 0, 0};

// The value-initialised matrix has every entry 0, and the diagonal sits at indices 0, 5, 10 and 15
// of the 16 entries.
Matrix4x4 identity() {
  Matrix4x4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

// The shape when it is of type, else null (logged).
const btCollisionShape* shapeOfType(const btCollisionShape* shape, int type, const char* function) {
  // Null and a wrong type are logged on separate lines so the log shows which one happened.
  // function is the script-facing name, not this helper's.
  if (!shape) {
    hxLogStub("physics: %s called without a shape\n", function);
    return nullptr;
  }
  if (shape->getShapeType() != type) {
    hxLogStub("physics: %s refused a shape of type %d\n", function, shape->getShapeType());
    return nullptr;
  }
  return shape;
}

// The static_cast runs only on what shapeOfType accepted, so it depends on the caller naming a
// type whose library class derives from btConvexInternalShape. A null pointer stays null through
// the cast.
const btConvexInternalShape* convexOfType(const btCollisionShape* shape, int type, const char* function) {
  return static_cast<const btConvexInternalShape*>(shapeOfType(shape, type, function));
}

// A null character and a character without a controller are logged with the same message, and both
// give null.
hxCharacterController* controllerOf(hxPhysicsCharacter* character, const char* function) {
  if (character && character->controller) return character->controller;
  hxLogStub("physics: %s called without a character controller\n", function);
  return nullptr;
}

}  // namespace

// Only null is checked before the kind field is read; the object is assumed to be live.
hxPhysicsObject* hxPhysicsObjectOfKind(hxPhysicsObject* object, uint32_t kind, const char* function) {
  hxPhysicsObject* physicsObject = object;
  if (!physicsObject) {
    hxLogStub("script: %s called without a physics object\n", function);
    return nullptr;
  }
  if (physicsObject->kind != kind) {
    hxLogStub("script: %s refused a physics object of kind %u\n", function, physicsObject->kind);
    return nullptr;
  }
  return physicsObject;
}

bool hxPhysicsIsRigidBody(const btCollisionObject* object) {
  return object && object->getInternalType() == btCollisionObject::CO_RIGID_BODY;
}

// The static_cast depends on the internal-type check in hxPhysicsIsRigidBody. The log tells a null
// pointer apart from an object of another internal type.
hxPhysicsImplRigidBody* hxPhysicsRigidBodyOf(btCollisionObject* object, const char* function) {
  if (hxPhysicsIsRigidBody(object)) return static_cast<hxPhysicsImplRigidBody*>(object);
  if (object) hxLogStub("script: %s refused a collision object of type %d\n", function, object->getInternalType());
  else hxLogStub("script: %s called without a rigid body\n", function);
  return nullptr;
}

void* hxPhysicsObjectUserData(const btCollisionObject* object) { return object ? object->getUserPointer() : nullptr; }

btCollisionShape* hxPhysicsObjectShape(const btCollisionObject* object) {
  // The library returns a const shape; the const is dropped so callers get a plain pointer.
  return object ? const_cast<btCollisionShape*>(object->getCollisionShape()) : nullptr;
}

// Each force and impulse wrapper below checks the object itself; a refused object gets only the
// log line.
void hxPhysicsBodyApplyTorque(btCollisionObject* object, const Vector3& torque, const char* function) {
  if (hxPhysicsImplRigidBody* body = hxPhysicsRigidBodyOf(object, function)) body->applyTorque(hxToBtVector(torque));
}
void hxPhysicsBodyApplyForce(btCollisionObject* object, const Vector3& force, const Vector3& relative,
                             const char* function) {
  if (hxPhysicsImplRigidBody* body = hxPhysicsRigidBodyOf(object, function))
    body->applyForce(hxToBtVector(force), hxToBtVector(relative));
}
void hxPhysicsBodyApplyCentralForce(btCollisionObject* object, const Vector3& force, const char* function) {
  if (hxPhysicsImplRigidBody* body = hxPhysicsRigidBodyOf(object, function))
    body->applyCentralForce(hxToBtVector(force));
}
void hxPhysicsBodyApplyCentralImpulse(btCollisionObject* object, const Vector3& impulse, const char* function) {
  if (hxPhysicsImplRigidBody* body = hxPhysicsRigidBodyOf(object, function))
    body->applyCentralImpulse(hxToBtVector(impulse));
}
void hxPhysicsBodyApplyTorqueImpulse(btCollisionObject* object, const Vector3& torque, const char* function) {
  if (hxPhysicsImplRigidBody* body = hxPhysicsRigidBodyOf(object, function))
    body->applyTorqueImpulse(hxToBtVector(torque));
}
void hxPhysicsBodyApplyImpulse(btCollisionObject* object, const Vector3& impulse, const Vector3& relative,
                               const char* function) {
  hxPhysicsImplRigidBody* body = hxPhysicsRigidBodyOf(object, function);
  // An inverse mass of 0 is the library's infinite mass, as for static bodies, so the impulse is
  // skipped for them.
  if (!body || body->getInvMass() == 0) return;
  body->applyImpulse(hxToBtVector(impulse), hxToBtVector(relative));
}
void hxPhysicsBodySetActive(hxPhysicsImplRigidBody* body) {
  // forceActivationState sets the state without resetting the deactivation timer. States 4 and 5
  // are left alone, so a never-sleeping or unsimulated body keeps that mode.
  const int state = body->getActivationState();
  if (state != DISABLE_DEACTIVATION && state != DISABLE_SIMULATION) body->forceActivationState(ACTIVE_TAG);
}
float hxPhysicsBodyInvMass(const hxPhysicsImplRigidBody* body) { return body->getInvMass(); }
Vector3 hxPhysicsBodyInvLocalInertia(const hxPhysicsImplRigidBody* body) {
  return hxFromBtVector(body->getInvInertiaDiagLocal());
}
Vector3 hxPhysicsBodyCenterOfMassPosition(const hxPhysicsImplRigidBody* body) {
  return hxFromBtVector(body->getCenterOfMassPosition());
}
Matrix4x4 hxPhysicsBodyCenterOfMassTransform(const hxPhysicsImplRigidBody* body) {
  return hxFromBtTransform(body->getCenterOfMassTransform());
}
Vector3 hxPhysicsBodyLinearVelocity(const hxPhysicsImplRigidBody* body) {
  return hxFromBtVector(body->getLinearVelocity());
}
Vector3 hxPhysicsBodyAngularVelocity(const hxPhysicsImplRigidBody* body) {
  return hxFromBtVector(body->getAngularVelocity());
}
void hxPhysicsBodySetLinearVelocity(hxPhysicsImplRigidBody* body, const Vector3& velocity) {
  body->setLinearVelocity(hxToBtVector(velocity));  // the library's raises the revision, wakes nothing
}
void hxPhysicsBodySetAngularVelocity(hxPhysicsImplRigidBody* body, const Vector3& velocity) {
  body->setAngularVelocity(hxToBtVector(velocity));
}
Vector3 hxPhysicsBodyGravity(const hxPhysicsImplRigidBody* body) { return hxFromBtVector(body->getGravity()); }
void hxPhysicsBodySetGravity(hxPhysicsImplRigidBody* body, const Vector3& acceleration) {
  body->setGravity(hxToBtVector(acceleration));  // the force only at a non-zero inverse mass
}
void hxPhysicsBodySetEnableGravity(hxPhysicsImplRigidBody* body, bool on) {
  const int flags = body->getFlags();
  // Only the disable-world-gravity bit changes; every other flag of the body is kept.
  body->setFlags(on ? flags & ~BT_DISABLE_WORLD_GRAVITY : flags | BT_DISABLE_WORLD_GRAVITY);
}

float hxPhysicsSphereRadius(const btCollisionShape* shape) {
  const btConvexInternalShape* s = convexOfType(shape, SPHERE_SHAPE_PROXYTYPE, "sphereShapeGetRadius");
  // The radius is the stored dimension times the x scaling, so 0.5 scaled by 2 reads as 1.0. A
  // refused shape gives 0.
  return s ? s->getImplicitShapeDimensions().x() * s->getLocalScaling().x() : 0.0f;
}
bool hxPhysicsIsBoxShape(const btCollisionShape* shape) {
  return shape && shape->getShapeType() == BOX_SHAPE_PROXYTYPE;
}
Vector3 hxPhysicsBoxHalfExtents(const btCollisionShape* shape) {
  const btConvexInternalShape* s = convexOfType(shape, BOX_SHAPE_PROXYTYPE, "boxShapeGetHalfExtend");
  return s ? hxGetBoxHalfExtents(s) : kZero;
}
Vector3 hxPhysicsCylinderHalfExtents(const btCollisionShape* shape) {
  const btConvexInternalShape* s = convexOfType(shape, CYLINDER_SHAPE_PROXYTYPE, "cylinderShapeGetHalfExtend");
  return s ? hxGetCylinderHalfExtents(s) : kZero;
}
float hxPhysicsCapsuleRadius(const btCollisionShape* shape) {
  const btConvexInternalShape* s = convexOfType(shape, CAPSULE_SHAPE_PROXYTYPE, "capsuleShapeGetRadius");
  // The capsule readers use the stored dimensions without scaling: x is the radius and y is half
  // the cylinder part. A y of 0.75 therefore reads as a height of 1.5.
  return s ? s->getImplicitShapeDimensions().x() : 0.0f;
}
float hxPhysicsCapsuleHeight(const btCollisionShape* shape) {
  const btConvexInternalShape* s = convexOfType(shape, CAPSULE_SHAPE_PROXYTYPE, "capsuleShapeGetHeight");
  return s ? 2.0f * s->getImplicitShapeDimensions().y() : 0.0f;
}
float hxPhysicsConeRadius(const btCollisionShape* shape) {
  const btCollisionShape* s = shapeOfType(shape, CONE_SHAPE_PROXYTYPE, "coneShapeGetRadius");
  // Cones go through shapeOfType rather than convexOfType because their radius and height come
  // from btConeShape's own accessors.
  return s ? static_cast<const btConeShape*>(s)->getRadius() : 0.0f;
}
float hxPhysicsConeHeight(const btCollisionShape* shape) {
  const btCollisionShape* s = shapeOfType(shape, CONE_SHAPE_PROXYTYPE, "coneShapeGetHeight");
  return s ? static_cast<const btConeShape*>(s)->getHeight() : 0.0f;
}

// Only null is logged here; an unlisted type falls to the default case and gives (0, 0, 0) with no
// log.
Vector3 hxPhysicsPrimitiveHalfExtents(const btCollisionShape* shape) {
  if (!shape) {
    hxLogStub("physics: primitiveShapeGetHalfExtend called without a shape\n");
    return kZero;
  }
  switch (shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE:
      return hxPhysicsBoxHalfExtents(shape);
    case SPHERE_SHAPE_PROXYTYPE: {
      const float r = hxPhysicsSphereRadius(shape);
      return {r, r, r};
    }
    // Capsule half extents are (radius, half cylinder height, radius), so the caps are left out of
    // y.
    case CAPSULE_SHAPE_PROXYTYPE: {
      const btVector3& d = static_cast<const btConvexInternalShape*>(shape)->getImplicitShapeDimensions();
      return {d.x(), d.y(), d.x()};
    }
    // A cone of radius 1 and height 3 gives (1, 1.5, 1).
    case CONE_SHAPE_PROXYTYPE: {
      const btConeShape* cone = static_cast<const btConeShape*>(shape);
      return {cone->getRadius(), cone->getHeight() * 0.5f, cone->getRadius()};
    }
    case CYLINDER_SHAPE_PROXYTYPE:
      return hxPhysicsCylinderHalfExtents(shape);
    // Half the size of the local bounding box: min (-2, 0, -1) and max (2, 4, 1) give (2, 2, 1).
    case TRIANGLE_MESH_SHAPE_PROXYTYPE: {
      const btTriangleMeshShape* mesh = static_cast<const btTriangleMeshShape*>(shape);
      return hxFromBtVector((mesh->getLocalAabbMax() - mesh->getLocalAabbMin()) * btScalar(0.5));
    }
    default:
      return kZero;
  }
}

Matrix4x4 hxPhysicsTriggerRegionTransform(const hxPhysicsTriggerRegion* region) {
  // Without a region or ghost, the identity is returned so callers still get a well-formed
  // transform.
  if (!region || !region->ghost) return identity();
  Matrix4x4 out;
  // getTransform gives the entity transform the ghost follows, with the ghost's offset taken back
  // out.
  hxPhysicsGhostObject::getTransform(&out, region->ghost);
  return out;
}

btCollisionShape* hxPhysicsTriggerRegionShape(const hxPhysicsTriggerRegion* region) {
  return region && region->ghost ? region->ghost->getCollisionShape() : nullptr;
}

void hxPhysicsCharacterAddIgnore(hxPhysicsCharacter* character, btCollisionObject* object) {
  // The controller is checked first, so a missing controller is the one reported even when object
  // is also null.
  hxCharacterController* controller = controllerOf(character, "addIgnoreCollisionObject");
  if (!controller) return;
  if (!object) {
    hxLogStub("physics: addIgnoreCollisionObject refused a null object\n");
    return;
  }
  controller->addIgnoreCollisionObject(object);
}

void hxPhysicsCharacterRemoveIgnore(hxPhysicsCharacter* character, btCollisionObject* object) {
  hxCharacterController* controller = controllerOf(character, "removeIgnoreCollisionObject");
  // Unlike adding, removal does not reject null; the object is passed to the controller as given.
  if (controller) controller->removeIgnoreCollisionObject(object);
}

void hxPhysicsCharacterSetAdditionalFilterMask(hxPhysicsCharacter* character, int32_t mask) {
  hxCharacterController* controller = controllerOf(character, "setAdditionalFilterMask");
  if (controller) controller->setAdditionalFilterMask(mask);
}

// Reads the group the body enters the world with; body must be non-null.
uint16_t hxPhysicsBodyFilterGroup(const hxPhysicsImplRigidBody* body) { return body->group; }

Vector3 hxPhysicsTriggerRegionShapeSize(const hxPhysicsTriggerRegion* region, int32_t childIndex) {
  const btCollisionShape* shape = hxPhysicsTriggerRegionShape(region);
  // childIndex is passed unchanged to hxGetCollisionShapeSize, which uses it for a compound's
  // child.
  return shape ? hxGetCollisionShapeSize(shape, childIndex) : kZero;
}

// From here through the character functions, the character and its controller are dereferenced
// without checks, so callers must supply both non-null.
void hxPhysicsCharacterSetAngularVelocityForTime(hxPhysicsCharacter* character, float degreesPerSecond, float seconds) {
  character->controller->setAngularVelocityForTime(degreesPerSecond, seconds);
}
void hxPhysicsCharacterSetVelocityForTimeWS(hxPhysicsCharacter* character, const Vector3& velocity, float seconds) {
  character->controller->setVelocityForTimeWS(hxToBtVector(velocity), seconds);
}
void hxPhysicsCharacterSetVelocityForTimeLS(hxPhysicsCharacter* character, const Vector3& velocity, float seconds) {
  character->controller->setVelocityForTimeLS(hxToBtVector(velocity), seconds);
}
float hxPhysicsCharacterVerticalVelocity(const hxPhysicsCharacter* character) {
  return character->controller->getVerticalVelocityWS();
}
void hxPhysicsCharacterSetVerticalVelocity(hxPhysicsCharacter* character, float velocity) {
  character->controller->setVerticalVelocityWS(velocity);
}
bool hxPhysicsCharacterCanJump(const hxPhysicsCharacter* character) { return character->controller->canJump(); }
bool hxPhysicsCharacterJump(hxPhysicsCharacter* character) { return character->controller->jump(); }
void hxPhysicsCharacterResetDoubleJump(hxPhysicsCharacter* character) { character->controller->resetDoubleJump(); }
bool hxPhysicsCharacterIsTouchingWall(const hxPhysicsCharacter* character) {
  return character->controller->isTouchingWall();
}
bool hxPhysicsCharacterIsOnGround(const hxPhysicsCharacter* character) { return character->controller->isOnGround(); }
void hxPhysicsCharacterSetGravity(hxPhysicsCharacter* character, float gravity) {
  character->controller->setGravity(gravity);
}
float hxPhysicsCharacterGravity(const hxPhysicsCharacter* character) { return character->controller->getGravity(); }
void hxPhysicsCharacterSetDisableSlideUpDynamicObject(hxPhysicsCharacter* character, bool on) {
  character->controller->setIsDisableSlideUpDynamicObject(on);
}

// The vehicle functions follow the same rule: vehicle and its controller must be non-null.
void hxPhysicsVehicleSetForwardSpeed(hxPhysicsVehicle* vehicle, float speed) { vehicle->controller->setForwardSpeed(speed); }
void hxPhysicsVehicleSetHorizontalSpeed(hxPhysicsVehicle* vehicle, float speed) {
  vehicle->controller->setHorizontalSpeed(speed);
}
void hxPhysicsVehicleJump(hxPhysicsVehicle* vehicle) { vehicle->controller->jump(); }
float hxPhysicsVehicleSpeed(const hxPhysicsVehicle* vehicle) { return vehicle->controller->getSpeed(); }
void hxPhysicsVehicleSetForwardReference(hxPhysicsVehicle* vehicle, const Vector3& direction) {
  // The three-argument btVector3 constructor leaves w at 0.
  vehicle->controller->forwardReference = btVector3(direction.x, direction.y, direction.z);
}

// Only the two origins go to the result callback, so the reported point and fraction are measured
// along the line between the translations.
bool hxPhysicsConvexSweep(hxPhysicsWorld* world, const btCollisionShape* shape, const Matrix4x4& from,
                          const Matrix4x4& to, uint16_t group, uint16_t mask, float allowedPenetration,
                          hxPhysicsRayHit* out) {
  *out = {kZero, kZero, nullptr, 1.0f};
  if (!world) return false;
  // The convexity check comes before the static_cast to btConvexShape that convexSweepTest
  // requires.
  if (!shape || !shape->isConvex()) {
    hxLogStub("physics: a convex sweep refused %s\n", shape ? "a shape that is not convex" : "a null shape");
    return false;
  }
  const btTransform start = hxToBtTransform(from);
  const btTransform end = hxToBtTransform(to);
  btCollisionWorld::ClosestConvexResultCallback callback(start.getOrigin(), end.getOrigin());
  // The 16-bit group and mask widen to the callback's int fields, so a value with bit 15 set stays
  // positive.
  callback.m_collisionFilterGroup = int(group);
  callback.m_collisionFilterMask = int(mask);
  // allowedPenetration is handed to the library's sweep test unchanged.
  world->dynamicsWorld->convexSweepTest(static_cast<const btConvexShape*>(shape), start, end, callback,
                                        allowedPenetration);
  if (!callback.hasHit()) return false;
  out->point = hxFromBtVector(callback.m_hitPointWorld);
  out->normal = hxFromBtVector(callback.m_hitNormalWorld);
  out->object = const_cast<btCollisionObject*>(callback.m_hitCollisionObject);
  // The fraction runs from 0 at the start origin to 1 at the end origin, so 0.25 is a quarter of
  // the way along.
  out->fraction = callback.m_closestHitFraction;
  return true;
}
