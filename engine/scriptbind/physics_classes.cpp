// The physics object classes: the four engine objects a physics component owns (each checked for
// its kind), the library's rigid bodies, shapes and collision objects as scripts meet them, and
// the collision filter bits. Every library access goes through engine/physics/physics_access.h.
// A null object or one of another kind gives the function's fallback (0, -1, nil, null, the
// identity, (0, 0, 0), nothing), logged; a body index outside the set gives null or nil.
#include "engine/core/log.h"
#include "engine/physics/physics_access.h"
#include "engine/physics/physics_character.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/rigid_body.h"
#include "engine/scriptbind/binding.h"

namespace {

// Zero-initialises all sixteen elements, then sets the diagonal (elements 0, 5, 10 and 15) to 1.
// It is the fallback wherever a transform cannot be read.
Matrix4x4 identity() {
  Matrix4x4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

// The static_cast relies on hxPhysicsObjectOfKind handing back only an object of the requested
// kind, or null. The three helpers below follow the same pattern, one per kind.
hxPhysicsRigidBody* setOf(hxPhysicsObject* object, const char* function) {
  return static_cast<hxPhysicsRigidBody*>(hxPhysicsObjectOfKind(object, hxPhysicsObjectRigidBody, function));
}
hxPhysicsTriggerRegion* regionOf(hxPhysicsObject* object, const char* function) {
  return static_cast<hxPhysicsTriggerRegion*>(hxPhysicsObjectOfKind(object, hxPhysicsObjectTriggerRegion, function));
}
hxPhysicsCharacter* characterOf(hxPhysicsObject* object, const char* function) {
  return static_cast<hxPhysicsCharacter*>(hxPhysicsObjectOfKind(object, hxPhysicsObjectCharacter, function));
}
hxPhysicsCollisionShape* shapeObjectOf(hxPhysicsObject* object, const char* function) {
  return static_cast<hxPhysicsCollisionShape*>(hxPhysicsObjectOfKind(object, hxPhysicsObjectCollisionShape, function));
}

// The index when it names a body of the set, else -1 (logged).
int64_t bodyIndex(const hxPhysicsRigidBody* set, int32_t index, const char* function) {
  // A negative index is refused before the unsigned comparison. For example, index 3 on a set of 3
  // bodies fails the bound, is logged and gives -1.
  if (index >= 0 && uint64_t(index) < set->getNumOfRigidBody()) return index;
  // The count is cast to unsigned long long so that it matches %llu. The caller passes only the
  // bare function name, and the "PhysicsRigidBody." prefix is added here.
  hxLogStub("script: PhysicsRigidBody.%s refused body %d of %llu\n", function, index,
            static_cast<unsigned long long>(set->getNumOfRigidBody()));
  return -1;
}

// PhysicsRigidBody
uint32_t getNumOfRigidBody(hxPhysicsObject* object) {
  const hxPhysicsRigidBody* set = setOf(object, "PhysicsRigidBody.getNumOfRigidBody");
  return set ? uint32_t(set->getNumOfRigidBody()) : 0;
}
hxPhysicsImplRigidBody* getRigidBody(hxPhysicsObject* object, int32_t index) {
  const hxPhysicsRigidBody* set = setOf(object, "PhysicsRigidBody.getRigidBody");
  // Without a set, bodyIndex is not called, so a missing set logs only the kind check's message
  // and not a second refusal.
  const int64_t i = set ? bodyIndex(set, index, "getRigidBody") : -1;
  // Because i < 0 is tested first, set is never dereferenced when it is null.
  return i < 0 ? nullptr : set->getRigidBody(uint64_t(i));
}
// The body pointer is passed on unchecked. Whatever index the set reports is narrowed to int32_t,
// and -1 is returned only when there is no set.
int32_t getImplRigidBodyIdx(hxPhysicsObject* object, hxPhysicsImplRigidBody* body) {
  const hxPhysicsRigidBody* set = setOf(object, "PhysicsRigidBody.getImplRigidBodyIdx");
  return set ? int32_t(set->getImplRigidBodyIdx(body)) : -1;
}
const char* getImplRigidBodyName(hxPhysicsObject* object, int32_t index) {
  const hxPhysicsRigidBody* set = setOf(object, "PhysicsRigidBody.getImplRigidBodyName");
  const int64_t i = set ? bodyIndex(set, index, "getImplRigidBodyName") : -1;
  // Even a valid index gives null when the set has no names table, so a script cannot tell a
  // nameless body from a refused index.
  return i < 0 || !set->names ? nullptr : set->getImplRigidBodyName(uint64_t(i));
}
// Takes effect when the set next enters a world.
void setFilterGroup(hxPhysicsObject* object, int32_t group) {
  // The group goes through uint32_t to uint16_t, so only its low 16 bits survive. For example, -1
  // becomes 65535 and 65536 becomes 0.
  hxPhysicsRigidBody* set = setOf(object, "PhysicsRigidBody.setFilterGroup");
  if (set) set->setFilterGroup(uint16_t(uint32_t(group)));
}

// PhysicsTriggerRegion
Matrix4x4 regionGetTransform(hxPhysicsObject* object) {
  const hxPhysicsTriggerRegion* region = regionOf(object, "PhysicsTriggerRegion.getTransform");
  return region ? hxPhysicsTriggerRegionTransform(region) : identity();
}
// The region, null or not, is handed straight to hxPhysicsTriggerRegionShape, so that function's
// handling of null decides the result.
btCollisionShape* regionGetCollisionShape(hxPhysicsObject* object) {
  return hxPhysicsTriggerRegionShape(regionOf(object, "PhysicsTriggerRegion.getCollisionShape"));
}

// PhysicsCharacter
void addIgnoreCollisionObject(hxPhysicsObject* object, btCollisionObject* ignored) {
  // The character checks are the only guard here. The ignored object itself is passed through
  // unchecked.
  hxPhysicsCharacter* character = characterOf(object, "PhysicsCharacter.addIgnoreCollisionObject");
  if (character) hxPhysicsCharacterAddIgnore(character, ignored);
}
void removeIgnoreCollisionObject(hxPhysicsObject* object, btCollisionObject* ignored) {
  hxPhysicsCharacter* character = characterOf(object, "PhysicsCharacter.removeIgnoreCollisionObject");
  if (character) hxPhysicsCharacterRemoveIgnore(character, ignored);
}
void setAdditionalFilterMask(hxPhysicsObject* object, int32_t mask) {
  hxPhysicsCharacter* character = characterOf(object, "PhysicsCharacter.setAdditionalFilterMask");
  // The mask goes on as a signed int32_t, so -1 (the filter's All) arrives with every bit set.
  if (character) hxPhysicsCharacterSetAdditionalFilterMask(character, mask);
}

// PhysicsCollisionShape
Matrix4x4 getOffset(hxPhysicsObject* object) {
  const hxPhysicsCollisionShape* shape = shapeObjectOf(object, "PhysicsCollisionShape.getOffset");
  // Returns a copy of the stored offset. A refused object gives the identity instead.
  return shape ? shape->offset : identity();
}
btCollisionShape* shapeGetCollisionShape(hxPhysicsObject* object) {
  const hxPhysicsCollisionShape* shape = shapeObjectOf(object, "PhysicsCollisionShape.getCollisionShape");
  return shape ? shape->shape : nullptr;
}
uint32_t getFilterGroup(hxPhysicsObject* object) {
  const hxPhysicsCollisionShape* shape = shapeObjectOf(object, "PhysicsCollisionShape.getFilterGroup");
  // The fallback 0 cannot be told apart from a shape whose group really is 0. The same holds for
  // the mask below.
  return shape ? shape->group : 0;
}
uint32_t getFilterMask(hxPhysicsObject* object) {
  const hxPhysicsCollisionShape* shape = shapeObjectOf(object, "PhysicsCollisionShape.getFilterMask");
  return shape ? shape->mask : 0;
}

// PhysicsImplRigidBody: every operation but isRigidBody and getUserData needs a rigid body.
hxPhysicsImplRigidBody* body(btCollisionObject* object, const char* function) {
  // Every rigid-body accessor below goes through here, so hxPhysicsRigidBodyOf alone decides when
  // a collision object counts as a rigid body, and logs under the given name.
  return hxPhysicsRigidBodyOf(object, function);
}
// The zero vector returned by the vector getters when there is no rigid body.
const Vector3 kZero{0, 0, 0};

// This check does no lookup and logs nothing, so scripts can test an object before calling the
// operations that need a rigid body.
bool isRigidBody(btCollisionObject* object) { return hxPhysicsIsRigidBody(object); }
// The apply functions do no rigid-body lookup of their own: they pass the object and the call's
// name to the access layer. Their vector arguments are dereferenced here, so they must not be
// null.
void applyTorque(btCollisionObject* o, const Vector3* torque) { hxPhysicsBodyApplyTorque(o, *torque, "applyTorque"); }
void applyForce(btCollisionObject* o, const Vector3* force, const Vector3* relative) {
  hxPhysicsBodyApplyForce(o, *force, *relative, "applyForce");
}
void applyCentralForce(btCollisionObject* o, const Vector3* force) {
  hxPhysicsBodyApplyCentralForce(o, *force, "applyCentralForce");
}
void applyCentralImpulse(btCollisionObject* o, const Vector3* impulse) {
  hxPhysicsBodyApplyCentralImpulse(o, *impulse, "applyCentralImpulse");
}
void applyTorqueImpulse(btCollisionObject* o, const Vector3* torque) {
  hxPhysicsBodyApplyTorqueImpulse(o, *torque, "applyTorqueImpulse");
}
void applyImpulse(btCollisionObject* o, const Vector3* impulse, const Vector3* relative) {
  hxPhysicsBodyApplyImpulse(o, *impulse, *relative, "applyImpulse");
}
// Like the setters below, it does nothing beyond the lookup's log when the object is not a rigid
// body.
void setActive(btCollisionObject* o) {
  if (hxPhysicsImplRigidBody* b = body(o, "setActive")) hxPhysicsBodySetActive(b);
}
float getInvMass(btCollisionObject* o) {
  // An inverse mass of 0 is also returned when there is no rigid body, so a script cannot tell the
  // two cases apart by value.
  const hxPhysicsImplRigidBody* b = body(o, "getInvMass");
  return b ? hxPhysicsBodyInvMass(b) : 0.0f;
}
Vector3 getInvLocalInertia(btCollisionObject* o) {
  const hxPhysicsImplRigidBody* b = body(o, "getInvLocalInertia");
  return b ? hxPhysicsBodyInvLocalInertia(b) : kZero;
}
Vector3 getCenterOfMassPosition(btCollisionObject* o) {
  const hxPhysicsImplRigidBody* b = body(o, "getCenterOfMassPosition");
  return b ? hxPhysicsBodyCenterOfMassPosition(b) : kZero;
}
Matrix4x4 getCenterOfMassTransform(btCollisionObject* o) {
  const hxPhysicsImplRigidBody* b = body(o, "getCenterOfMassTransform");
  // Falls back to the identity matrix built above rather than to kZero.
  return b ? hxPhysicsBodyCenterOfMassTransform(b) : identity();
}
Vector3 getLinearVelocity(btCollisionObject* o) {
  const hxPhysicsImplRigidBody* b = body(o, "getLinearVelocity");
  return b ? hxPhysicsBodyLinearVelocity(b) : kZero;
}
Vector3 getAngularVelocity(btCollisionObject* o) {
  const hxPhysicsImplRigidBody* b = body(o, "getAngularVelocity");
  return b ? hxPhysicsBodyAngularVelocity(b) : kZero;
}
void setLinearVelocity(btCollisionObject* o, const Vector3* velocity) {
  // The velocity is copied out of the script's vector before the call. The two velocity setters
  // behave alike.
  if (hxPhysicsImplRigidBody* b = body(o, "setLinearVelocity")) hxPhysicsBodySetLinearVelocity(b, *velocity);
}
void setAngularVelocity(btCollisionObject* o, const Vector3* velocity) {
  if (hxPhysicsImplRigidBody* b = body(o, "setAngularVelocity")) hxPhysicsBodySetAngularVelocity(b, *velocity);
}
Vector3 getGravity(btCollisionObject* o) {
  const hxPhysicsImplRigidBody* b = body(o, "getGravity");
  return b ? hxPhysicsBodyGravity(b) : kZero;
}
// Sets the body's own gravity vector. Switching gravity on or off is the separate setEnableGravity
// below.
void setGravity(btCollisionObject* o, const Vector3* acceleration) {
  if (hxPhysicsImplRigidBody* b = body(o, "setGravity")) hxPhysicsBodySetGravity(b, *acceleration);
}
void setEnableGravity(btCollisionObject* o, bool on) {
  if (hxPhysicsImplRigidBody* b = body(o, "setEnableGravity")) hxPhysicsBodySetEnableGravity(b, on);
}
// Any collision object: the physics component that owns it.
void* getUserData(btCollisionObject* o) { return hxPhysicsObjectUserData(o); }
// Like getUserData, it takes any collision object and skips the rigid-body lookup.
btCollisionShape* objectGetCollisionShape(btCollisionObject* o) { return hxPhysicsObjectShape(o); }

// PhysicsImplCollisionShape
float sphereShapeGetRadius(btCollisionShape* s) { return hxPhysicsSphereRadius(s); }
// None of the shape getters checks the shape's kind in this file. Each passes the shape straight
// to its access function, which decides what happens on a shape of another kind or on null.
Vector3 boxShapeGetHalfExtend(btCollisionShape* s) { return hxPhysicsBoxHalfExtents(s); }
Vector3 cylinderShapeGetHalfExtend(btCollisionShape* s) { return hxPhysicsCylinderHalfExtents(s); }
float capsuleShapeGetRadius(btCollisionShape* s) { return hxPhysicsCapsuleRadius(s); }
float capsuleShapeGetHeight(btCollisionShape* s) { return hxPhysicsCapsuleHeight(s); }
float coneShapeGetRadius(btCollisionShape* s) { return hxPhysicsConeRadius(s); }
float coneShapeGetHeight(btCollisionShape* s) { return hxPhysicsConeHeight(s); }
Vector3 primitiveShapeGetHalfExtend(btCollisionShape* s) { return hxPhysicsPrimitiveHalfExtents(s); }

// Each entry pairs a script-visible name with the native wrapped by hxScriptFn. Several script
// names (getCollisionShape, getTransform) map to natives renamed here so they can coexist in one
// namespace.
const hxScriptFunction kRigidBody[] = {
    {"getNumOfRigidBody", hxScriptFn<getNumOfRigidBody>},
    {"getRigidBody", hxScriptFn<getRigidBody>},
    {"getImplRigidBodyIdx", hxScriptFn<getImplRigidBodyIdx>},
    {"getImplRigidBodyName", hxScriptFn<getImplRigidBodyName>},
    {"setFilterGroup", hxScriptFn<setFilterGroup>},
};
const hxScriptFunction kTriggerRegion[] = {
    {"getTransform", hxScriptFn<regionGetTransform>},
    {"getCollisionShape", hxScriptFn<regionGetCollisionShape>},
};
const hxScriptFunction kCharacter[] = {
    {"addIgnoreCollisionObject", hxScriptFn<addIgnoreCollisionObject>},
    {"removeIgnoreCollisionObject", hxScriptFn<removeIgnoreCollisionObject>},
    {"setAdditionalFilterMask", hxScriptFn<setAdditionalFilterMask>},
};
const hxScriptFunction kCollisionShape[] = {
    {"getOffset", hxScriptFn<getOffset>},
    {"getCollisionShape", hxScriptFn<shapeGetCollisionShape>},
    {"getFilterGroup", hxScriptFn<getFilterGroup>},
    {"getFilterMask", hxScriptFn<getFilterMask>},
};
// getUserData appears both here and in kImplCollisionObject, bound to the same native.
const hxScriptFunction kImplRigidBody[] = {
    {"isRigidBody", hxScriptFn<isRigidBody>},
    {"applyTorque", hxScriptFn<applyTorque>},
    {"applyForce", hxScriptFn<applyForce>},
    {"applyCentralForce", hxScriptFn<applyCentralForce>},
    {"applyCentralImpulse", hxScriptFn<applyCentralImpulse>},
    {"applyTorqueImpulse", hxScriptFn<applyTorqueImpulse>},
    {"applyImpulse", hxScriptFn<applyImpulse>},
    {"setActive", hxScriptFn<setActive>},
    {"getInvMass", hxScriptFn<getInvMass>},
    {"getInvLocalInertia", hxScriptFn<getInvLocalInertia>},
    {"getCenterOfMassPosition", hxScriptFn<getCenterOfMassPosition>},
    {"getCenterOfMassTransform", hxScriptFn<getCenterOfMassTransform>},
    {"getLinearVelocity", hxScriptFn<getLinearVelocity>},
    {"getAngularVelocity", hxScriptFn<getAngularVelocity>},
    {"setLinearVelocity", hxScriptFn<setLinearVelocity>},
    {"setAngularVelocity", hxScriptFn<setAngularVelocity>},
    {"getGravity", hxScriptFn<getGravity>},
    {"setGravity", hxScriptFn<setGravity>},
    {"setEnableGravity", hxScriptFn<setEnableGravity>},
    {"getUserData", hxScriptFn<getUserData>},
};
const hxScriptFunction kImplCollisionShape[] = {
    {"sphereShapeGetRadius", hxScriptFn<sphereShapeGetRadius>},
    {"boxShapeGetHalfExtend", hxScriptFn<boxShapeGetHalfExtend>},
    {"cylinderShapeGetHalfExtend", hxScriptFn<cylinderShapeGetHalfExtend>},
    {"capsuleShapeGetRadius", hxScriptFn<capsuleShapeGetRadius>},
    {"capsuleShapeGetHeight", hxScriptFn<capsuleShapeGetHeight>},
    {"coneShapeGetRadius", hxScriptFn<coneShapeGetRadius>},
    {"coneShapeGetHeight", hxScriptFn<coneShapeGetHeight>},
    {"primitiveShapeGetHalfExtend", hxScriptFn<primitiveShapeGetHalfExtend>},
};
const hxScriptFunction kImplCollisionObject[] = {
    {"getUserData", hxScriptFn<getUserData>},
    {"getCollisionShape", hxScriptFn<objectGetCollisionShape>},
};
// The fifteen entries from Default to Custom9 are distinct single bits, 1 up to 16384 (bit 14), so
// they can be ORed into groups and masks. All is -1, every bit set as a signed integer.
const hxScriptConstant kFilter[] = {
    hxScriptConstantInt("Default", 1),     hxScriptConstantInt("Static", 2),
    hxScriptConstantInt("Kinematic", 4),   hxScriptConstantInt("Debris", 8),
    hxScriptConstantInt("Trigger", 16),    hxScriptConstantInt("Character", 32),
    hxScriptConstantInt("Custom1", 64),    hxScriptConstantInt("Custom2", 128),
    hxScriptConstantInt("Custom3", 256),   hxScriptConstantInt("Custom4", 512),
    hxScriptConstantInt("Custom5", 1024),  hxScriptConstantInt("Custom6", 2048),
    hxScriptConstantInt("Custom7", 4096),  hxScriptConstantInt("Custom8", 8192),
    hxScriptConstantInt("Custom9", 16384), hxScriptConstantInt("Num", 15),
    hxScriptConstantInt("All", -1),
};

const hxScriptClassDesc kRigidBodyClass = hxScriptClassOf("PhysicsRigidBody", kRigidBody);
const hxScriptClassDesc kTriggerRegionClass = hxScriptClassOf("PhysicsTriggerRegion", kTriggerRegion);
const hxScriptClassDesc kCharacterClass = hxScriptClassOf("PhysicsCharacter", kCharacter);
const hxScriptClassDesc kCollisionShapeClass = hxScriptClassOf("PhysicsCollisionShape", kCollisionShape);
const hxScriptClassDesc kImplRigidBodyClass = hxScriptClassOf("PhysicsImplRigidBody", kImplRigidBody);
const hxScriptClassDesc kImplCollisionShapeClass = hxScriptClassOf("PhysicsImplCollisionShape", kImplCollisionShape);
const hxScriptClassDesc kImplCollisionObjectClass =
    hxScriptClassOf("PhysicsImplCollisionObject", kImplCollisionObject);
// Built by hand with no functions (null and 0) and a constant count of 17 written out. That count
// has to be changed whenever an entry is added to or removed from kFilter.
const hxScriptClassDesc kFilterClass = {"PhysicsCollisionFilter", nullptr, 0, kFilter, 17,
                                        hxScriptClassDesc::ConstantsFirst};

}  // namespace

// Each Create function builds a new hxScriptTableClass binder for the given host over its
// file-level descriptor. The eight differ only in that descriptor.
hxScriptClass* hxScriptBindPhysicsRigidBodyCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kRigidBodyClass);
}
hxScriptClass* hxScriptBindPhysicsTriggerRegionCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kTriggerRegionClass);
}
hxScriptClass* hxScriptBindPhysicsCharacterCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kCharacterClass);
}
hxScriptClass* hxScriptBindPhysicsCollisionShapeCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kCollisionShapeClass);
}
hxScriptClass* hxScriptBindPhysicsImplRigidBodyCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kImplRigidBodyClass);
}
hxScriptClass* hxScriptBindPhysicsImplCollisionShapeCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kImplCollisionShapeClass);
}
hxScriptClass* hxScriptBindPhysicsImplCollisionObjectCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kImplCollisionObjectClass);
}
hxScriptClass* hxScriptBindPhysicsCollisionFilterCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kFilterClass);
}
