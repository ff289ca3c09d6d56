/*
 * Connects an entity's character or vehicle component to the physics object that drives it. A
 * component makes its object through the physics engine from the file named in property 0, points
 * the object's ghost back at itself, and enters and leaves the physics world along with its
 * entity. After each physics step, and between steps, the component writes the simulated pose onto
 * its entity. While it does so it lowers acceptTransform, so its own setWorldTransform does not
 * push that pose back into the controller. Any other transform it is given moves the controller.
 * Picking, culling, geometry and bounds queries are answered from the ghost's shape at the ghost's
 * pose.
 */
#include "engine/physics/physics_components.h"

#include "engine/core/engine_systems.h"
#include "engine/core/geometry.h"
#include "engine/core/geometry_collector.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_character.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_vehicle.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body_component.h"
#include "engine/physics/shape_query.h"
#include "engine/physics/vehicle_controller.h"

#include <cstdio>

hxPhysicsObject* hxCreateComponentPhysicsObject(hxGameEngineSystems* systems, const hxGameEntityComponent* component,
                                                const uint64_t* values, const uint32_t* kinds, uint32_t count,
                                                uint32_t kind) {
  // Property 0 must be the path of the definition file; any other value leaves the component
  // without an object.
  const char* path = component->stringProperty(values, kinds, count, 0);
  if (!path) return nullptr;  // logged by stringProperty
  // systems may be null, for example when no engine systems were handed in; that is treated the
  // same as a missing physics engine.
  hxPhysicsEngine* engine = systems ? systems->physicsEngine : nullptr;
  if (!engine) {
    hxLogStub("physics component: no physics engine runs; the component stays inert\n");
    return nullptr;
  }
  hxPhysicsObject* object = engine->createObject(path);
  if (!object) {
    hxLogStub("physics component: no physics object from \"%s\"; the component stays inert\n", path);
    return nullptr;
  }
  // For example, a vehicle file named by a character component yields an object whose kind differs
  // from the character kind, so that object is destroyed again rather than leaked.
  if (object->kind != kind) {
    // Used as the other class it would be read as something it is not.
    hxLogStub("physics component: \"%s\" makes objects of kind %u, not %u; the component stays inert\n", path,
              object->kind, kind);
    engine->destroyObject(object);
    return nullptr;
  }
  return object;
}

uint32_t hxGhostRayTest(const hxPhysicsGhostObject* ghost, const hxRay* ray, float* outDistance) {
  // A null ghost or ray, or a ghost hidden by setDebugDraw(false), reports no hit.
  if (!ghost || !ray || (ghost->getCollisionFlags() & btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT)) return 0;
  return hxCollisionShapeRayTest(*ray, hxFromBtTransform(ghost->getWorldTransform()), ghost->getCollisionShape(),
                                 outDistance);
}

uint32_t hxGhostFrustumTest(const hxPhysicsGhostObject* ghost, const hxFrustum* frustum) {
  if (!ghost || !frustum) return 0;
  return hxCollisionShapeFrustumTest(*frustum, hxFromBtTransform(ghost->getWorldTransform()),
                                     ghost->getCollisionShape());
}

void hxGhostCollectGeometry(const hxPhysicsGhostObject* ghost, const hxGameEntityComponent* component,
                            hxGeometryCollector* collector) {
  const hxGameEntity* owner = component->owner;
  if (!ghost || !owner || !collector) return;
  // Entity names hold at most 63 characters, so the name always fits.
  char name[80];
  const uint32_t tag = component->tag;
  // The tag's four bytes are written highest first as characters. For example, an owner named
  // crate and a tag whose bytes spell BODY gives "crate_BODY". The longest name takes 63 + 1 + 4
  // characters plus the terminator, which is 69 of the 80 bytes.
  std::snprintf(name, sizeof(name), "%s_%c%c%c%c", owner->getName(), char(tag >> 24), char(tag >> 16),
                char(tag >> 8), char(tag));
  hxGeometryBatch* batch = collector->createBatch(name);
  const Matrix4x4* world = owner->getWorldTransform();
  // The ghost's world pose is combined with the inverse of the entity's world transform, so the
  // batch lies in the entity's own space. Without an entity transform the identity is used and the
  // geometry stays in world space.
  const Matrix4x4 inEntity = hxMatrix4x4Multiply(hxFromBtTransform(ghost->getWorldTransform()),
                                                 world ? hxMatrix4x4Inverse(*world) : hxMatrix4x4Identity());
  hxCollisionShapeCollectGeometry(batch, inEntity, ghost->getCollisionShape());
}

void hxPhysicsControlledComponent::initObject(hxGameEngineSystems* systems, const uint64_t* values,
                                              const uint32_t* kinds, uint32_t count, uint32_t kind) {
  // These are set even when no object can be made, so an inert component still has defined values.
  acceptTransform = 1;
  priority = PriorityVeryHigh;
  physicsObject = hxCreateComponentPhysicsObject(systems, this, values, kinds, count, kind);
}

void hxPhysicsControlledComponent::release(hxGameEngineSystems* systems, hxHeap*) {
  if (!physicsObject) return;
  // physicsEngine is not checked here, because an object only exists when createObject on that
  // engine succeeded.
  systems->physicsEngine->destroyObject(physicsObject);
  physicsObject = nullptr;
}

void hxPhysicsControlledComponent::addToGameEntity(hxGameEntity* entity, hxHeap*) {
  hxPhysicsGhostObject* g = ghost();
  if (!g) return;
  // The ghost's user pointer leads back to this component until removeFromGameEntity clears it;
  // addTransform and removeTransform are made in pairs.
  g->setUserPointer(this);
  entity->addTransform();
}

void hxPhysicsControlledComponent::removeFromGameEntity(hxGameEntity* entity, hxHeap*) {
  hxPhysicsGhostObject* g = ghost();
  if (!g) return;
  entity->removeTransform();
  g->setUserPointer(nullptr);
}

void hxPhysicsControlledComponent::addToWorld(hxGameWorld* world, const Matrix4x4& transform) {
  if (!physicsObject || !world->physicsWorld) return;
  hxPhysicsWorld::addObject(world->physicsWorld, physicsObject, transform);
}

void hxPhysicsControlledComponent::removeFromWorld(hxGameWorld* world) {
  if (!physicsObject || !world->physicsWorld) return;
  hxPhysicsWorld::removeObject(world->physicsWorld, physicsObject);
}

// A character's ghost carries its place and turn only (its capsule keeps its own size); the
// entity keeps the scale its matrix had, so a figure drawn larger stays larger.
Matrix4x4 hxPhysicsControlledComponent::keepingScale(const Matrix4x4& placed) const {
  const Matrix4x4* current = owner->getWorldTransform();
  // The result is placed unchanged when the entity has no transform, when placed carries a scale
  // of its own, or when the entity has no scale. For example, an entity scaled by 2 and given an
  // unscaled ghost pose gets the ghost's place and turn with scale 2.
  if (!current || hxHasScale(placed) || !hxHasScale(*current)) return placed;
  float scale[3];
  hxSplitScale(*current, scale);
  return hxJoinScale(placed, scale);
}

void hxPhysicsControlledComponent::postPhysicsUpdate(hxTimer*, hxGfxCamera*) {
  hxPhysicsGhostObject* g = ghost();
  if (!g) return;
  Matrix4x4 entityTransform;
  hxPhysicsGhostObject::getTransform(&entityTransform, g);
  // setWorldTransform ignores calls while acceptTransform is 0, so this write of the entity
  // transform is not sent back into the controller.
  acceptTransform = 0;
  owner->setWorldTransform(keepingScale(entityTransform));
  acceptTransform = 1;
}

// Neither component takes part in saving or loading state.
uint32_t hxPhysicsControlledComponent::canSaveLoadState() { return 0; }

uint32_t hxPhysicsControlledComponent::getQueryCategory() { return 2; }

uint32_t hxPhysicsControlledComponent::rayTest(hxGfxCamera*, const hxRay* ray, float* outDistance) {
  return hxGhostRayTest(ghost(), ray, outDistance);
}

uint32_t hxPhysicsControlledComponent::frustumTest(const hxFrustum* frustum) { return hxGhostFrustumTest(ghost(), frustum); }

void hxPhysicsControlledComponent::collectGeometry(hxGeometryCollector* collector) {
  hxGhostCollectGeometry(ghost(), this, collector);
}

uint32_t hxPhysicsControlledComponent::getBoundingSphere(float* outSphere) {
  hxPhysicsGhostObject* g = ghost();
  if (!g) return 0;
  hxSphere sphere;
  hxCollisionShapeBoundingSphere(g->getCollisionShape(), &sphere);
  // Only the centre is moved by the ghost's offset; the radius is passed on unchanged. The output
  // is laid out as x, y, z, radius.
  const btVector3 centre = g->offset * btVector3(sphere.center.x, sphere.center.y, sphere.center.z);
  outSphere[0] = centre.x();
  outSphere[1] = centre.y();
  outSphere[2] = centre.z();
  outSphere[3] = sphere.radius;
  return 1;
}

Matrix4x4 hxPhysicsControlledComponent::getSimulationTransform() const {
  hxPhysicsGhostObject* g = ghost();
  return g ? hxFromBtTransform(g->getWorldTransform()) : hxMatrix4x4Identity();
}

// ---- the character

void hxGameEntityComponentPhysicsCharacter::init(hxGameEngineSystems* systems, hxHeap*, const uint64_t* values,
                                                 const uint32_t* kinds, uint32_t count) {
  initObject(systems, values, kinds, count, hxPhysicsObjectCharacter);
}

hxPhysicsCharacter* hxGameEntityComponentPhysicsCharacter::character() const {
  return static_cast<hxPhysicsCharacter*>(physicsObject);
}

hxPhysicsGhostObject* hxGameEntityComponentPhysicsCharacter::ghost() const {
  // The ghost is reached through the controller, which holds it; null while the component is
  // inert.
  return physicsObject ? static_cast<hxPhysicsGhostObject*>(character()->controller->ghost) : nullptr;
}

void hxGameEntityComponentPhysicsCharacter::setWorldTransform(const Matrix4x4& world) {
  if (!physicsObject || !acceptTransform) return;
  // Called when something other than this component moves the entity; the controller is placed
  // there.
  hxCharacterController::setTransform(character()->controller, world);
}

void hxGameEntityComponentPhysicsCharacter::postInterpolatedPhysicsUpdate(hxTimer* timer, hxGfxCamera*, float) {
  if (!physicsObject) return;
  // The interpolation timer's scaled step is the time left over after the last fixed step.
  Matrix4x4 predicted;
  // Unlike the vehicle, which uses its controller's own pose, the character extrapolates from its
  // last step.
  hxCharacterController::getPredictedTransform(&predicted, character()->controller, timer->scaledDtF32);
  acceptTransform = 0;
  owner->setWorldTransform(keepingScale(predicted));
  acceptTransform = 1;
}

void hxGameEntityComponentPhysicsCharacter::reset() {
  // Inert components ignore a reset.
  if (physicsObject) character()->controller->reset();
}

// ---- the vehicle

void hxGameEntityComponentPhysicsVehicle::init(hxGameEngineSystems* systems, hxHeap*, const uint64_t* values,
                                               const uint32_t* kinds, uint32_t count) {
  initObject(systems, values, kinds, count, hxPhysicsObjectVehicle);
}

hxPhysicsVehicle* hxGameEntityComponentPhysicsVehicle::vehicle() const {
  return static_cast<hxPhysicsVehicle*>(physicsObject);
}

hxPhysicsGhostObject* hxGameEntityComponentPhysicsVehicle::ghost() const {
  return physicsObject ? static_cast<hxPhysicsGhostObject*>(vehicle()->controller->ghost) : nullptr;
}

void hxGameEntityComponentPhysicsVehicle::setWorldTransform(const Matrix4x4& world) {
  if (!physicsObject || !acceptTransform) return;
  hxVehicleController::setTransform(vehicle()->controller, world);
}

void hxGameEntityComponentPhysicsVehicle::postInterpolatedPhysicsUpdate(hxTimer*, hxGfxCamera*, float) {
  if (!physicsObject) return;
  Matrix4x4 drawn;
  hxVehicleController::getTransform(&drawn, vehicle()->controller);
  acceptTransform = 0;
  // The vehicle's pose is written as it stands, without keepingScale, so any scale the entity had
  // is replaced.
  owner->setWorldTransform(drawn);
  acceptTransform = 1;
}

void hxGameEntityComponentPhysicsVehicle::reset() {
  if (physicsObject) vehicle()->controller->reset();
}
