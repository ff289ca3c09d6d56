// What the script classes read and write of physics objects and of the library objects inside
// them, as plain functions over opaque pointers and engine types, so that the bindings never
// see the physics library. Script arguments are untrusted addresses: every function here takes
// null and gives its fallback (logged); a function named for a kind of library object checks
// that kind first (a rigid-body operation refuses a ghost, a cone reader a sphere). Indices are
// checked by the callers, which know the set. Game-update thread.
#pragma once
#include <cstdint>

#include "engine/core/math.h"

class btCollisionObject;
class btCollisionShape;
class hxPhysicsImplRigidBody;
class hxPhysicsObject;
class hxPhysicsRigidBody;
class hxPhysicsTriggerRegion;
class hxPhysicsCharacter;
class hxPhysicsCollisionShape;
struct hxPhysicsRayHit;
struct hxPhysicsWorld;

// The object as the kind it must be (hxPhysicsObjectKind), or null (logged) for null or another
// kind. function names the caller in the log. The object is a live one (the script adapter's
// registry check): only its kind is asked here.
hxPhysicsObject* hxPhysicsObjectOfKind(hxPhysicsObject* object, uint32_t kind, const char* function);

// Collision objects (rigid bodies and ghosts alike).
bool hxPhysicsIsRigidBody(const btCollisionObject* object);
// The body, or null (logged) for null or an object whose internal type is not the rigid body's.
hxPhysicsImplRigidBody* hxPhysicsRigidBodyOf(btCollisionObject* object, const char* function);
// The owning physics component; null for null.
void* hxPhysicsObjectUserData(const btCollisionObject* object);
btCollisionShape* hxPhysicsObjectShape(const btCollisionObject* object);

// Impulses and forces, which scripts apply every frame: each takes any collision object and
// checks it itself (hxPhysicsRigidBodyOf, function naming the caller), so a script's call costs
// one call here; null or an object that is not a rigid body is refused, logged, nothing done.
void hxPhysicsBodyApplyTorque(btCollisionObject* object, const Vector3& torque, const char* function);
void hxPhysicsBodyApplyForce(btCollisionObject* object, const Vector3& force, const Vector3& relative,
                             const char* function);
void hxPhysicsBodyApplyCentralForce(btCollisionObject* object, const Vector3& force, const char* function);
void hxPhysicsBodyApplyCentralImpulse(btCollisionObject* object, const Vector3& impulse, const char* function);
void hxPhysicsBodyApplyTorqueImpulse(btCollisionObject* object, const Vector3& torque, const char* function);
// Nothing at inverse mass 0.
void hxPhysicsBodyApplyImpulse(btCollisionObject* object, const Vector3& impulse, const Vector3& relative,
                               const char* function);

// One rigid body of a set (non-null; see hxPhysicsRigidBodyOf), by the library's own operations.
// Activation state 1, except from 4 (never sleeps) and 5 (not simulated); the sleep timer stays.
void hxPhysicsBodySetActive(hxPhysicsImplRigidBody* body);
float hxPhysicsBodyInvMass(const hxPhysicsImplRigidBody* body);
Vector3 hxPhysicsBodyInvLocalInertia(const hxPhysicsImplRigidBody* body);
Vector3 hxPhysicsBodyCenterOfMassPosition(const hxPhysicsImplRigidBody* body);
// In the engine layout (rows 0-2 the basis columns, row 3 the origin).
Matrix4x4 hxPhysicsBodyCenterOfMassTransform(const hxPhysicsImplRigidBody* body);
Vector3 hxPhysicsBodyLinearVelocity(const hxPhysicsImplRigidBody* body);
Vector3 hxPhysicsBodyAngularVelocity(const hxPhysicsImplRigidBody* body);
// The update revision grows; a sleeping body is not woken.
void hxPhysicsBodySetLinearVelocity(hxPhysicsImplRigidBody* body, const Vector3& velocity);
void hxPhysicsBodySetAngularVelocity(hxPhysicsImplRigidBody* body, const Vector3& velocity);
Vector3 hxPhysicsBodyGravity(const hxPhysicsImplRigidBody* body);
// The force only when the inverse mass is not 0; the acceleration always.
void hxPhysicsBodySetGravity(hxPhysicsImplRigidBody* body, const Vector3& acceleration);
// On clears, off sets, the disable-world-gravity flag.
void hxPhysicsBodySetEnableGravity(hxPhysicsImplRigidBody* body, bool on);

// Shape readers: each checks the shape kind its name assumes; null or another kind gives 0 or
// (0, 0, 0), logged.
float hxPhysicsSphereRadius(const btCollisionShape* shape);
Vector3 hxPhysicsBoxHalfExtents(const btCollisionShape* shape);
Vector3 hxPhysicsCylinderHalfExtents(const btCollisionShape* shape);
float hxPhysicsCapsuleRadius(const btCollisionShape* shape);
float hxPhysicsCapsuleHeight(const btCollisionShape* shape);  // of the cylinder part, no caps
float hxPhysicsConeRadius(const btCollisionShape* shape);
float hxPhysicsConeHeight(const btCollisionShape* shape);
// Whether shape is a box; false for null.
bool hxPhysicsIsBoxShape(const btCollisionShape* shape);
// By kind: box, sphere, capsule, cone, cylinder and BVH mesh; (0, 0, 0) for any other kind.
Vector3 hxPhysicsPrimitiveHalfExtents(const btCollisionShape* shape);

// Trigger regions: the entity transform the ghost follows (identity without a ghost) and the
// ghost's shape.
Matrix4x4 hxPhysicsTriggerRegionTransform(const hxPhysicsTriggerRegion* region);
btCollisionShape* hxPhysicsTriggerRegionShape(const hxPhysicsTriggerRegion* region);

// Characters: the controller's ignore list (no duplicate check; a removal moves the last entry
// into the hole; null is never appended) and its additional filter mask.
void hxPhysicsCharacterAddIgnore(hxPhysicsCharacter* character, btCollisionObject* object);
void hxPhysicsCharacterRemoveIgnore(hxPhysicsCharacter* character, btCollisionObject* object);
void hxPhysicsCharacterSetAdditionalFilterMask(hxPhysicsCharacter* character, int32_t mask);

// A body's filter group.
uint16_t hxPhysicsBodyFilterGroup(const hxPhysicsImplRigidBody* body);
// The size of a region's shape by hxGetCollisionShapeSize (a compound's child at childIndex);
// (0, 0, 0) without a shape.
Vector3 hxPhysicsTriggerRegionShapeSize(const hxPhysicsTriggerRegion* region, int32_t childIndex);

// The character controller's values and requests (character non-null, with its controller).
void hxPhysicsCharacterSetAngularVelocityForTime(hxPhysicsCharacter* character, float degreesPerSecond, float seconds);
void hxPhysicsCharacterSetVelocityForTimeWS(hxPhysicsCharacter* character, const Vector3& velocity, float seconds);
// The velocity in the character's own axes, turned by the ghost's rotation.
void hxPhysicsCharacterSetVelocityForTimeLS(hxPhysicsCharacter* character, const Vector3& velocity, float seconds);
float hxPhysicsCharacterVerticalVelocity(const hxPhysicsCharacter* character);
void hxPhysicsCharacterSetVerticalVelocity(hxPhysicsCharacter* character, float velocity);
bool hxPhysicsCharacterCanJump(const hxPhysicsCharacter* character);
bool hxPhysicsCharacterJump(hxPhysicsCharacter* character);
void hxPhysicsCharacterResetDoubleJump(hxPhysicsCharacter* character);
bool hxPhysicsCharacterIsTouchingWall(const hxPhysicsCharacter* character);
bool hxPhysicsCharacterIsOnGround(const hxPhysicsCharacter* character);
void hxPhysicsCharacterSetGravity(hxPhysicsCharacter* character, float gravity);
float hxPhysicsCharacterGravity(const hxPhysicsCharacter* character);
void hxPhysicsCharacterSetDisableSlideUpDynamicObject(hxPhysicsCharacter* character, bool on);

// The vehicle controller's (vehicle non-null, with its controller).
class hxPhysicsVehicle;
void hxPhysicsVehicleSetForwardSpeed(hxPhysicsVehicle* vehicle, float speed);
void hxPhysicsVehicleSetHorizontalSpeed(hxPhysicsVehicle* vehicle, float speed);
// Adds the jump speed only when it can jump and is not jumping.
void hxPhysicsVehicleJump(hxPhysicsVehicle* vehicle);
float hxPhysicsVehicleSpeed(const hxPhysicsVehicle* vehicle);
// The direction the vehicle travels along (w = 0): its target orientation is built around it.
void hxPhysicsVehicleSetForwardReference(hxPhysicsVehicle* vehicle, const Vector3& direction);

// The closest hit of the convex shape swept from the first transform to the second (the sweep's
// start and end points are their translations) among objects of the group and mask. No hit, a
// null world, or a null or non-convex shape (the last two logged) give false with out's object
// null, point and normal (0, 0, 0) and fraction 1.
bool hxPhysicsConvexSweep(hxPhysicsWorld* world, const btCollisionShape* shape, const Matrix4x4& from,
                          const Matrix4x4& to, uint16_t group, uint16_t mask, float allowedPenetration,
                          hxPhysicsRayHit* out);
