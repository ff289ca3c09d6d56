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
Object* objectOf(void* c, const uint32_t (&types)[N], Object* Component::*field, const char* function) {
  auto* component = static_cast<Component*>(hxScriptComponent(c, types, N, function));
  if (!component) return nullptr;
  if (!(component->*field)) hxLogStub("script: %s called on a component without its physics object\n", function);
  return component->*field;
}

// ---- GameEntityComponentPhysicsRigidBody

constexpr uint32_t kRigidBodyTypes[] = {TypePhysicsRigidBody, TypePhysicsRigidBodyScalable};
using RigidBodyComponent = hxGameEntityComponentPhysicsRigidBody;

hxPhysicsRigidBody* setOf(void* c, const char* function) {
  return objectOf(c, kRigidBodyTypes, &RigidBodyComponent::rigidBody, function);
}

hxPhysicsRigidBody* getRigidBody(void* c) { return setOf(c, "GameEntityComponentPhysicsRigidBody.getRigidBody"); }

// Re-inserts the set so that the world filters the bodies by the new group: out of the physics
// world at the first body's transform, the group stored, back in at that transform. Without a
// physics world the group is only stored; it takes effect when the set next enters one.
void setFilterGroup(void* c, int32_t group) {
  hxPhysicsRigidBody* set = setOf(c, "GameEntityComponentPhysicsRigidBody.setFilterGroup");
  if (!set) return;
  const hxGameEntity* entity = static_cast<RigidBodyComponent*>(c)->owner;
  hxGameWorld* world = entity ? entity->getWorld() : nullptr;
  hxPhysicsWorld* physicsWorld = world ? world->physicsWorld : nullptr;
  Matrix4x4 matrix;
  if (physicsWorld) {
    hxPhysicsRigidBody::getTransform(set, &matrix);
    hxPhysicsWorld::removeObject(physicsWorld, set);
  }
  set->setFilterGroup(uint16_t(uint32_t(group)));
  if (physicsWorld) hxPhysicsWorld::addObject(physicsWorld, set, matrix);
}

uint32_t getFilterGroup(void* c, int32_t index) {
  const hxPhysicsRigidBody* set = setOf(c, "GameEntityComponentPhysicsRigidBody.getFilterGroup");
  if (!set) return 0;
  if (index < 0 || uint64_t(index) >= set->getNumOfRigidBody()) {
    hxLogStub("script: GameEntityComponentPhysicsRigidBody.getFilterGroup refused body %d\n", index);
    return 0;
  }
  return hxPhysicsBodyFilterGroup(set->getRigidBody(uint64_t(index)));
}

void setLinearVelocity(void* c, const Vector3* velocity) {
  hxPhysicsRigidBody* set = setOf(c, "GameEntityComponentPhysicsRigidBody.setLinearVelocity");
  if (!set) return;
  for (uint64_t i = 0; i < set->getNumOfRigidBody(); ++i) hxPhysicsBodySetLinearVelocity(set->getRigidBody(i), *velocity);
}

// ---- GameEntityComponentPhysicsTriggerRegion

constexpr uint32_t kRegionTypes[] = {TypePhysicsTriggerRegion, TypePhysicsTriggerRegionScalable};
using RegionComponent = hxGameEntityComponentPhysicsTriggerRegion;

RegionComponent* regionComponent(void* c, const char* function) {
  RegionComponent* component = static_cast<RegionComponent*>(hxScriptComponent(c, kRegionTypes, 2, function));
  if (component && !component->triggerRegion) {
    hxLogStub("script: %s called on a component without its physics object\n", function);
    return nullptr;
  }
  return component;
}

hxPhysicsTriggerRegion* getTriggerRegion(void* c) {
  const RegionComponent* component = regionComponent(c, "GameEntityComponentPhysicsTriggerRegion.getTriggerRegion");
  return component ? component->triggerRegion : nullptr;
}
Vector3 getShapeSize(void* c, int32_t childIndex) {
  const RegionComponent* component = regionComponent(c, "GameEntityComponentPhysicsTriggerRegion.getShapeSize");
  return component ? hxPhysicsTriggerRegionShapeSize(component->triggerRegion, childIndex) : Vector3{0, 0, 0};
}
// For the region's last post-physics update.
bool isTouchingEntity(void* c, uint32_t handle) {
  const RegionComponent* component = regionComponent(c, "GameEntityComponentPhysicsTriggerRegion.isTouchingEntity");
  return component && component->isTouchingEntity(handle);
}

// ---- GameEntityComponentPhysicsCharacter

constexpr uint32_t kCharacterTypes[] = {TypePhysicsCharacter};
using CharacterComponent = hxGameEntityComponentPhysicsCharacter;

hxPhysicsCharacter* characterOf(void* c, const char* function) {
  auto* component = static_cast<CharacterComponent*>(hxScriptComponent(c, kCharacterTypes, 1, function));
  hxPhysicsCharacter* character = component ? component->character() : nullptr;
  if (component && !character) hxLogStub("script: %s called on a component without its physics object\n", function);
  return character;
}

void setAngularVelocityForTime(void* c, float degreesPerSecond, float seconds) {
  hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.setAngularVelocityForTime");
  if (ch) hxPhysicsCharacterSetAngularVelocityForTime(ch, degreesPerSecond, seconds);
}
void setVelocityForTimeWS(void* c, const Vector3* velocity, float seconds) {
  hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.setVelocityForTimeWS");
  if (ch) hxPhysicsCharacterSetVelocityForTimeWS(ch, *velocity, seconds);
}
void setVelocityForTimeLS(void* c, const Vector3* velocity, float seconds) {
  hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.setVelocityForTimeLS");
  if (ch) hxPhysicsCharacterSetVelocityForTimeLS(ch, *velocity, seconds);
}
float getVerticalVelocityWS(void* c) {
  const hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.getVerticalVelocityWS");
  return ch ? hxPhysicsCharacterVerticalVelocity(ch) : 0.0f;
}
void setVerticalVelocityWS(void* c, float velocity) {
  hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.setVerticalVelocityWS");
  if (ch) hxPhysicsCharacterSetVerticalVelocity(ch, velocity);
}
bool canJump(void* c) {
  const hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.canJump");
  return ch && hxPhysicsCharacterCanJump(ch);
}
bool characterJump(void* c) {
  hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.jump");
  return ch && hxPhysicsCharacterJump(ch);
}
void resetDoubleJump(void* c) {
  hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.resetDoubleJump");
  if (ch) hxPhysicsCharacterResetDoubleJump(ch);
}
bool isTouchingWall(void* c) {
  const hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.isTouchingWall");
  return ch && hxPhysicsCharacterIsTouchingWall(ch);
}
bool isOnGround(void* c) {
  const hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.isOnGround");
  return ch && hxPhysicsCharacterIsOnGround(ch);
}
void setGravity(void* c, float gravity) {
  hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.setGravity");
  if (ch) hxPhysicsCharacterSetGravity(ch, gravity);
}
float getGravity(void* c) {
  const hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.getGravity");
  return ch ? hxPhysicsCharacterGravity(ch) : 0.0f;
}
hxPhysicsCharacter* getCharacter(void* c) { return characterOf(c, "GameEntityComponentPhysicsCharacter.getCharacter"); }
// The component's reset: the ignore list and the additional mask stay.
void characterReset(void* c) {
  if (characterOf(c, "GameEntityComponentPhysicsCharacter.reset")) static_cast<CharacterComponent*>(c)->reset();
}
void setIsDisableSlideUpDynamicObject(void* c, bool on) {
  hxPhysicsCharacter* ch = characterOf(c, "GameEntityComponentPhysicsCharacter.setIsDisableSlideUpDynamicObject");
  if (ch) hxPhysicsCharacterSetDisableSlideUpDynamicObject(ch, on);
}

// ---- GameEntityComponentPhysicsCollisionShape

constexpr uint32_t kShapeTypes[] = {TypePhysicsCollisionShape};
hxPhysicsCollisionShape* getCollisionShape(void* c) {
  return objectOf(c, kShapeTypes, &hxGameEntityComponentPhysicsCollisionShape::collisionShape,
                  "GameEntityComponentPhysicsCollisionShape.getCollisionShape");
}

// ---- GameEntityComponentPhysicsVehicle

constexpr uint32_t kVehicleTypes[] = {TypePhysicsVehicle};
using VehicleComponent = hxGameEntityComponentPhysicsVehicle;

hxPhysicsVehicle* vehicleOf(void* c, const char* function) {
  auto* component = static_cast<VehicleComponent*>(hxScriptComponent(c, kVehicleTypes, 1, function));
  hxPhysicsVehicle* vehicle = component ? component->vehicle() : nullptr;
  if (component && !vehicle) hxLogStub("script: %s called on a component without its physics object\n", function);
  return vehicle;
}
void setForwardSpeed(void* c, float speed) {
  if (hxPhysicsVehicle* v = vehicleOf(c, "GameEntityComponentPhysicsVehicle.setForwardSpeed"))
    hxPhysicsVehicleSetForwardSpeed(v, speed);
}
void setHorizontalSpeed(void* c, float speed) {
  if (hxPhysicsVehicle* v = vehicleOf(c, "GameEntityComponentPhysicsVehicle.setHorizontalSpeed"))
    hxPhysicsVehicleSetHorizontalSpeed(v, speed);
}
void vehicleJump(void* c) {
  if (hxPhysicsVehicle* v = vehicleOf(c, "GameEntityComponentPhysicsVehicle.jump")) hxPhysicsVehicleJump(v);
}
void vehicleReset(void* c) {
  if (vehicleOf(c, "GameEntityComponentPhysicsVehicle.reset")) static_cast<VehicleComponent*>(c)->reset();
}
float getSpeed(void* c) {
  const hxPhysicsVehicle* v = vehicleOf(c, "GameEntityComponentPhysicsVehicle.getSpeed");
  return v ? hxPhysicsVehicleSpeed(v) : 0.0f;
}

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
const hxScriptClassDesc kRegionClass =
    hxScriptClassOf("GameEntityComponentPhysicsTriggerRegion", kRegion, kRegionEvents, hxScriptClassDesc::ConstantsFirst);
const hxScriptClassDesc kCharacterClass = hxScriptClassOf("GameEntityComponentPhysicsCharacter", kCharacter);
const hxScriptClassDesc kShapeClass = hxScriptClassOf("GameEntityComponentPhysicsCollisionShape", kShape);
const hxScriptClassDesc kVehicleClass = hxScriptClassOf("GameEntityComponentPhysicsVehicle", kVehicle);

}  // namespace

hxScriptClass* hxScriptBindGameEntityComponentPhysicsRigidBodyCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kRigidBodyClass);
}
hxScriptClass* hxScriptBindGameEntityComponentPhysicsTriggerRegionCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kRegionClass);
}
hxScriptClass* hxScriptBindGameEntityComponentPhysicsCharacterCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kCharacterClass);
}
hxScriptClass* hxScriptBindGameEntityComponentPhysicsCollisionShapeCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kShapeClass);
}
hxScriptClass* hxScriptBindGameEntityComponentPhysicsVehicleCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kVehicleClass);
}
