// The physics component classes: each hands out its component's physics object and drives the
// controller or bodies behind it. A component is used only when it is of the class's types (the
// scalable rigid body and trigger region included) and holds its physics object; otherwise the
// function gives its fallback (null, 0, false, (0, 0, 0), nothing), logged. A body index outside
// the set reads 0.
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/physics/collision_shape_component.h"
#include "engine/physics/physics_access.h"
#include "engine/physics/physics_components.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/rigid_body_component.h"
#include "engine/physics/trigger_region_component.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/entity_access.h"

namespace {

// The component's physics object when the component is of types and holds one, else null
// (logged).
template <typename Component, typename Object, uint32_t N>
Object* objectOf(hxGameEntityComponent* c, const uint32_t (&types)[N], Object* Component::*field, const char* function) {
  // N is deduced from the array reference, so the same template serves the two-type rigid-body
  // list and the one-type shape list; when hxScriptComponent gives null, the field is never read.
  auto* component = static_cast<Component*>(hxScriptComponent(c, types, N, function));
  if (!component) return nullptr;
  // The log fires only for a component of an accepted type whose field is null; that null is still
  // returned, so callers check a single pointer for both failures.
  if (!(component->*field)) hxLogStub("script: %s called on a component without its physics object\n", function);
  return component->*field;
}

// ---- GameEntityComponentPhysicsRigidBody

constexpr uint32_t kRigidBodyTypes[] = {TypePhysicsRigidBody, TypePhysicsRigidBodyScalable};
using RigidBodyComponent = hxGameEntityComponentPhysicsRigidBody;

// Components of either rigid-body type are read through the rigidBody member of
// hxGameEntityComponentPhysicsRigidBody.
hxPhysicsRigidBody* setOf(hxGameEntityComponent* c, const char* function) {
  return objectOf(c, kRigidBodyTypes, &RigidBodyComponent::rigidBody, function);
}

// Returns the set pointer itself, or null for a wrong type or a missing set.
hxPhysicsRigidBody* getRigidBody(hxGameEntityComponent* c) { return setOf(c, "GameEntityComponentPhysicsRigidBody.getRigidBody"); }

// Re-inserts the set so that the world filters the bodies by the new group: out of the physics
// world at the first body's transform, the group stored, back in at that transform. Without a
// physics world the group is only stored; it takes effect when the set next enters one.
void setFilterGroup(hxGameEntityComponent* c, int32_t group) {
  // Every later step is skipped unless the component is a rigid body that holds its set.
  hxPhysicsRigidBody* set = setOf(c, "GameEntityComponentPhysicsRigidBody.setFilterGroup");
  if (!set) return;
  // The cast of c is reached only after setOf accepted c; owner, world and physicsWorld are each
  // checked, and a null at any link only skips the re-insert.
  const hxGameEntity* entity = static_cast<RigidBodyComponent*>(c)->owner;
  hxGameWorld* world = entity ? entity->getWorld() : nullptr;
  hxPhysicsWorld* physicsWorld = world ? world->physicsWorld : nullptr;
  // matrix is filled and read only under the same physicsWorld test.
  Matrix4x4 matrix;
  if (physicsWorld) {
    // The pose is read while the set is still in the world and handed back to addObject, so the
    // set returns where it was.
    hxPhysicsRigidBody::getTransform(set, &matrix);
    hxPhysicsWorld::removeObject(physicsWorld, set);
  }
  // The group passes through uint32_t and keeps its low 16 bits: -1 becomes 0xFFFF and 65537
  // becomes 1.
  set->setFilterGroup(uint16_t(uint32_t(group)));
  if (physicsWorld) hxPhysicsWorld::addObject(physicsWorld, set, matrix);
}

// Reads one body's group, selected by index, rather than a value for the whole set.
uint32_t getFilterGroup(hxGameEntityComponent* c, int32_t index) {
  const hxPhysicsRigidBody* set = setOf(c, "GameEntityComponentPhysicsRigidBody.getFilterGroup");
  if (!set) return 0;
  // The sign test comes before the widening to uint64_t, so negatives cannot wrap to huge indices;
  // with 3 bodies, -1 and 3 are refused and read 0, and 2 reads the last body.
  if (index < 0 || uint64_t(index) >= set->getNumOfRigidBody()) {
    hxLogStub("script: GameEntityComponentPhysicsRigidBody.getFilterGroup refused body %d\n", index);
    return 0;
  }
  // A refused index and a body whose group is 0 both read 0.
  return hxPhysicsBodyFilterGroup(set->getRigidBody(uint64_t(index)));
}

// Gives every body in the set the same velocity; an empty set leaves the loop with nothing to do.
void setLinearVelocity(hxGameEntityComponent* c, const Vector3* velocity) {
  hxPhysicsRigidBody* set = setOf(c, "GameEntityComponentPhysicsRigidBody.setLinearVelocity");
  if (!set) return;
  // The body count is asked for again on each pass, and the velocity is copied by value into each
  // call.
  for (uint64_t i = 0; i < set->getNumOfRigidBody(); ++i) hxPhysicsBodySetLinearVelocity(set->getRigidBody(i), *velocity);
}

// ---- GameEntityComponentPhysicsTriggerRegion

constexpr uint32_t kRegionTypes[] = {TypePhysicsTriggerRegion, TypePhysicsTriggerRegionScalable};
using RegionComponent = hxGameEntityComponentPhysicsTriggerRegion;

// Hands back the component rather than the region, because isTouchingEntity is a component method;
// a component without its region is refused here, so callers test only this pointer.
RegionComponent* regionComponent(hxGameEntityComponent* c, const char* function) {
  // The literal 2 is the length of kRegionTypes.
  RegionComponent* component = static_cast<RegionComponent*>(hxScriptComponent(c, kRegionTypes, 2, function));
  if (component && !component->triggerRegion) {
    hxLogStub("script: %s called on a component without its physics object\n", function);
    return nullptr;
  }
  return component;
}

// Null for a refused component; otherwise the region this helper has already checked is non-null.
hxPhysicsTriggerRegion* getTriggerRegion(hxGameEntityComponent* c) {
  const RegionComponent* component = regionComponent(c, "GameEntityComponentPhysicsTriggerRegion.getTriggerRegion");
  return component ? component->triggerRegion : nullptr;
}
// childIndex is passed unchanged to hxPhysicsTriggerRegionShapeSize; a refused component gives (0,
// 0, 0).
Vector3 getShapeSize(hxGameEntityComponent* c, int32_t childIndex) {
  const RegionComponent* component = regionComponent(c, "GameEntityComponentPhysicsTriggerRegion.getShapeSize");
  return component ? hxPhysicsTriggerRegionShapeSize(component->triggerRegion, childIndex) : Vector3{0, 0, 0};
}
// For the region's last post-physics update.
bool isTouchingEntity(hxGameEntityComponent* c, uint32_t handle) {
  // Short-circuits to false when the component is refused, so the handle is looked up only on an
  // accepted region.
  const RegionComponent* component = regionComponent(c, "GameEntityComponentPhysicsTriggerRegion.isTouchingEntity");
  return component && component->isTouchingEntity(handle);
}

// ---- GameEntityComponentPhysicsCharacter

constexpr uint32_t kCharacterTypes[] = {TypePhysicsCharacter};
using CharacterComponent = hxGameEntityComponentPhysicsCharacter;

// character() is called only once the type check has passed, and a null result becomes the
// function's fallback.
hxPhysicsCharacter* characterOf(hxGameEntityComponent* c, const char* function) {
  auto* component = static_cast<CharacterComponent*>(hxScriptComponent(c, kCharacterTypes, 1, function));
  hxPhysicsCharacter* character = component ? component->character() : nullptr;
  // Logged only when the type matched; a wrong type leaves any logging to hxScriptComponent.
  if (component && !character) hxLogStub("script: %s called on a component without its physics object\n", function);
  return character;
}

void setAngularVelocityForTime(hxGameEntityComponent* c, float degreesPerSecond, float seconds) {
  // degreesPerSecond and seconds are forwarded unchanged.
  hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.setAngularVelocityForTime");
  if (ch) hxPhysicsCharacterSetAngularVelocityForTime(ch, degreesPerSecond, seconds);
}
// velocity is dereferenced only after a character is found, and the vector is passed by value.
void setVelocityForTimeWS(hxGameEntityComponent* c, const Vector3* velocity, float seconds) {
  hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.setVelocityForTimeWS");
  if (ch) hxPhysicsCharacterSetVelocityForTimeWS(ch, *velocity, seconds);
}
// Same gate and arguments as the WS setter, calling the LS variant.
void setVelocityForTimeLS(hxGameEntityComponent* c, const Vector3* velocity, float seconds) {
  hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.setVelocityForTimeLS");
  if (ch) hxPhysicsCharacterSetVelocityForTimeLS(ch, *velocity, seconds);
}
// A fallback 0 cannot be told apart from a real vertical velocity of 0.
float getVerticalVelocityWS(hxGameEntityComponent* c) {
  const hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.getVerticalVelocityWS");
  return ch ? hxPhysicsCharacterVerticalVelocity(ch) : 0.0f;
}
void setVerticalVelocityWS(hxGameEntityComponent* c, float velocity) {
  hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.setVerticalVelocityWS");
  if (ch) hxPhysicsCharacterSetVerticalVelocity(ch, velocity);
}
// False both when no character exists and when the character cannot jump.
bool canJump(hxGameEntityComponent* c) {
  const hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.canJump");
  return ch && hxPhysicsCharacterCanJump(ch);
}
// Bound to the script name "jump"; returns the physics call's result, or false without a
// character.
bool characterJump(hxGameEntityComponent* c) {
  hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.jump");
  return ch && hxPhysicsCharacterJump(ch);
}
// Nothing happens when the character is missing.
void resetDoubleJump(hxGameEntityComponent* c) {
  hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.resetDoubleJump");
  if (ch) hxPhysicsCharacterResetDoubleJump(ch);
}
bool isTouchingWall(hxGameEntityComponent* c) {
  const hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.isTouchingWall");
  return ch && hxPhysicsCharacterIsTouchingWall(ch);
}
bool isOnGround(hxGameEntityComponent* c) {
  const hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.isOnGround");
  return ch && hxPhysicsCharacterIsOnGround(ch);
}
// The value is forwarded unchanged; getGravity reads it back through the physics object.
void setGravity(hxGameEntityComponent* c, float gravity) {
  hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.setGravity");
  if (ch) hxPhysicsCharacterSetGravity(ch, gravity);
}
// Gives 0 without a character.
float getGravity(hxGameEntityComponent* c) {
  const hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.getGravity");
  return ch ? hxPhysicsCharacterGravity(ch) : 0.0f;
}
// Returns the physics object itself, or null with the log from characterOf.
hxPhysicsCharacter* getCharacter(hxGameEntityComponent* c) { return characterOf(c, "GameEntityComponentPhysicsCharacter.getCharacter"); }
// The component's reset: the ignore list and the additional mask stay.
void characterReset(hxGameEntityComponent* c) {
  // characterOf serves only as a gate, so the component is reset only when it is of the right type
  // and holds its character; the reset itself is called on the component.
  if (characterOf(c, "GameEntityComponentPhysicsCharacter.reset")) static_cast<CharacterComponent*>(c)->reset();
}
void setIsDisableSlideUpDynamicObject(hxGameEntityComponent* c, bool on) {
  hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.setIsDisableSlideUpDynamicObject");
  if (ch) hxPhysicsCharacterSetDisableSlideUpDynamicObject(ch, on);
}

// ---- GameEntityComponentPhysicsCollisionShape

constexpr uint32_t kShapeTypes[] = {TypePhysicsCollisionShape};
// Uses objectOf with a one-type array, so N is 1 here.
hxPhysicsCollisionShape* getCollisionShape(hxGameEntityComponent* c) {
  return objectOf(c, kShapeTypes, &hxGameEntityComponentPhysicsCollisionShape::collisionShape,
                  "GameEntityComponentPhysicsCollisionShape.getCollisionShape");
}

// ---- GameEntityComponentPhysicsVehicle

constexpr uint32_t kVehicleTypes[] = {TypePhysicsVehicle};
using VehicleComponent = hxGameEntityComponentPhysicsVehicle;

// Same pattern as characterOf, with the vehicle() accessor and a single accepted type.
hxPhysicsVehicle* vehicleOf(hxGameEntityComponent* c, const char* function) {
  auto* component = static_cast<VehicleComponent*>(hxScriptComponent(c, kVehicleTypes, 1, function));
  hxPhysicsVehicle* vehicle = component ? component->vehicle() : nullptr;
  if (component && !vehicle) hxLogStub("script: %s called on a component without its physics object\n", function);
  return vehicle;
}
// Each vehicle setter forwards its speed only when a vehicle exists.
void setForwardSpeed(hxGameEntityComponent* c, float speed) {
  if (hxPhysicsVehicle* v = vehicleOf(c, "GameEntityComponentPhysicsVehicle.setForwardSpeed"))
    hxPhysicsVehicleSetForwardSpeed(v, speed);
}
void setHorizontalSpeed(hxGameEntityComponent* c, float speed) {
  if (hxPhysicsVehicle* v = vehicleOf(c, "GameEntityComponentPhysicsVehicle.setHorizontalSpeed"))
    hxPhysicsVehicleSetHorizontalSpeed(v, speed);
}
// Bound as "jump", separate from the character's jump; it returns nothing to the script.
void vehicleJump(hxGameEntityComponent* c) {
  if (hxPhysicsVehicle* v = vehicleOf(c, "GameEntityComponentPhysicsVehicle.jump")) hxPhysicsVehicleJump(v);
}
void vehicleReset(hxGameEntityComponent* c) {
  // As in characterReset, the vehicle check is a gate and the reset runs on the component.
  if (vehicleOf(c, "GameEntityComponentPhysicsVehicle.reset")) static_cast<VehicleComponent*>(c)->reset();
}
// Gives 0 without a vehicle.
float getSpeed(hxGameEntityComponent* c) {
  const hxPhysicsVehicle* v = vehicleOf(c, "GameEntityComponentPhysicsVehicle.getSpeed");
  return v ? hxPhysicsVehicleSpeed(v) : 0.0f;
}

// Each table maps script names to functions; a table belongs to its own class, so the names "jump"
// and "reset" can appear in both the character and vehicle tables.
const hxScriptFunction kRigidBody[] = {
    {"getRigidBody", hxScriptFn<getRigidBody>},
    {"setFilterGroup", hxScriptFn<setFilterGroup>},
    {"getFilterGroup", hxScriptFn<getFilterGroup>},
    {"setLinearVelocity", hxScriptFn<setLinearVelocity>},
};
const hxScriptFunction kRegion[] = {
    {"getTriggerRegion", hxScriptFn<getTriggerRegion>},
    {"getShapeSize", hxScriptFn<getShapeSize>},
    {"isTouchingEntity", hxScriptFn<isTouchingEntity>},
};
// Seven string constants published on the trigger-region class: the script sees each left-hand
// name holding the right-hand string.
const hxScriptConstant kRegionEvents[] = {
    hxScriptConstantString("TouchEventName", "SV_touch"),    hxScriptConstantString("UnTouchEventName", "SV_unTouch"),
    hxScriptConstantString("EventKeyTouchPosition", "tPos"), hxScriptConstantString("EventKeyTouchNormal", "tNor"),
    hxScriptConstantString("EventKeyTouchObject", "tObj"),   hxScriptConstantString("EventKeyTouchEntity", "tEnt"),
    hxScriptConstantString("EventKeyTouchComponent", "tCmp"),
};
const hxScriptFunction kCharacter[] = {
    {"setAngularVelocityForTime", hxScriptFn<setAngularVelocityForTime>},
    {"setVelocityForTimeWS", hxScriptFn<setVelocityForTimeWS>},
    {"setVelocityForTimeLS", hxScriptFn<setVelocityForTimeLS>},
    {"getVerticalVelocityWS", hxScriptFn<getVerticalVelocityWS>},
    {"setVerticalVelocityWS", hxScriptFn<setVerticalVelocityWS>},
    {"canJump", hxScriptFn<canJump>},
    {"jump", hxScriptFn<characterJump>},
    {"resetDoubleJump", hxScriptFn<resetDoubleJump>},
    {"isTouchingWall", hxScriptFn<isTouchingWall>},
    {"isOnGround", hxScriptFn<isOnGround>},
    {"setGravity", hxScriptFn<setGravity>},
    {"getGravity", hxScriptFn<getGravity>},
    {"getCharacter", hxScriptFn<getCharacter>},
    {"reset", hxScriptFn<characterReset>},
    {"setIsDisableSlideUpDynamicObject", hxScriptFn<setIsDisableSlideUpDynamicObject>},
};
const hxScriptFunction kShape[] = {
    {"getCollisionShape", hxScriptFn<getCollisionShape>},
};
const hxScriptFunction kVehicle[] = {
    {"setForwardSpeed", hxScriptFn<setForwardSpeed>},
    {"setHorizontalSpeed", hxScriptFn<setHorizontalSpeed>},
    {"jump", hxScriptFn<vehicleJump>},
    {"reset", hxScriptFn<vehicleReset>},
    {"getSpeed", hxScriptFn<getSpeed>},
};

const hxScriptClassDesc kRigidBodyClass = hxScriptClassOf("GameEntityComponentPhysicsRigidBody", kRigidBody);
// The only class description given constants, passed together with the ConstantsFirst option.
const hxScriptClassDesc kRegionClass =
    hxScriptClassOf("GameEntityComponentPhysicsTriggerRegion", kRegion, kRegionEvents, hxScriptClassDesc::ConstantsFirst);
const hxScriptClassDesc kCharacterClass = hxScriptClassOf("GameEntityComponentPhysicsCharacter", kCharacter);
const hxScriptClassDesc kShapeClass = hxScriptClassOf("GameEntityComponentPhysicsCollisionShape", kShape);
const hxScriptClassDesc kVehicleClass = hxScriptClassOf("GameEntityComponentPhysicsVehicle", kVehicle);

}  // namespace

// Each Create builds a new table binder over a namespace-scope description, which lives as long as
// the program, so the pointer passed here stays valid.
hxScriptClass* hxScriptBindGameEntityComponentPhysicsRigidBodyCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kRigidBodyClass);
}
// The trigger-region binder carries the event constants along with its three functions.
hxScriptClass* hxScriptBindGameEntityComponentPhysicsTriggerRegionCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kRegionClass);
}
// The character binder exposes the fifteen functions of kCharacter.
hxScriptClass* hxScriptBindGameEntityComponentPhysicsCharacterCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kCharacterClass);
}
// The collision-shape binder exposes its single getter.
hxScriptClass* hxScriptBindGameEntityComponentPhysicsCollisionShapeCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kShapeClass);
}
// The vehicle binder exposes the five functions of kVehicle.
hxScriptClass* hxScriptBindGameEntityComponentPhysicsVehicleCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kVehicleClass);
}
