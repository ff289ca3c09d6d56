/*
 * Builds the character physics object and moves it into and out of a physics world.
 * hxCreatePhysicsCharacter constructs the object in a block from the engine heap, makes the ghost
 * from the definition, and sets up a controller over the ghost's convex shape from the six
 * definition parameters. Every later call reaches the ghost through that controller. addToWorld
 * places the ghost before the controller and ghost join the dynamics world. removeFromWorld reads
 * the controller, so it belongs before release, which destroys ghost, controller and shape and
 * then clears the controller.
 */
#include "engine/physics/physics_character.h"

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_definition.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_world.h"

#include <new>

hxPhysicsObject* hxCreatePhysicsCharacter(hxPhysicsEngine* engine, const hxPhysicsDefinition* definition) {
  void* block = hxAlloc(&engine->heap, sizeof(hxPhysicsCharacter));
  if (!block) {
    hxLogStub("physics: out of memory for a physics object\n");
    return nullptr;
  }
  // Placement new builds the object inside the heap block. kind is written after construction so
  // that the engine and the components' kind check can tell this object from the other kinds.
  auto* character = ::new (block) hxPhysicsCharacter();
  character->kind = hxPhysicsObjectCharacter;
  character->init(&engine->heap);
  hxPhysicsGhostObject* ghost = hxCreateGhostObject(definition->ghost);
  // The definition reader accepts only one convex primitive as a character's shape.
  auto* shape = static_cast<btConvexShape*>(ghost->getCollisionShape());
  const float* p = definition->parameters;
  // p[0] goes to the constructor and p[1] to p[5] into the controller's fields, in the order in
  // which the definition reader stores a character's six parameters.
  auto* controller = new hxCharacterController(ghost, shape, p[0]);
  controller->setMaxSlope(p[1]);
  controller->fallSpeed = p[2];
  controller->jumpSpeed = p[3];
  controller->gravity = p[4];
  controller->pushImpulse = p[5];
  character->controller = controller;
  return character;
}

void hxPhysicsCharacter::init(hxHeap* physicsHeap) { heap = physicsHeap; }

void hxReleaseControlledGhost(hxHeap* heap, hxPhysicsGhostObject* ghost, btActionInterface* controller) {
  // The shape pointer is read before the ghost is deleted, because the ghost can no longer be
  // asked for it afterwards; the shape is freed last.
  btCollisionShape* shape = ghost->getCollisionShape();
  hxPhysicsDelete(heap, ghost);
  hxPhysicsDelete(heap, controller);
  hxDeleteCollisionShape(heap, shape);
}

void hxAddControlledGhost(hxPhysicsWorld* world, hxPhysicsGhostObject* ghost, btActionInterface* controller) {
  world->dynamicsWorld->addAction(controller);
  world->dynamicsWorld->addCollisionObject(ghost, ghost->group, ghost->mask);
}

void hxRemoveControlledGhost(hxPhysicsWorld* world, btCollisionObject* ghost, btActionInterface* controller) {
  world->dynamicsWorld->removeAction(controller);
  world->dynamicsWorld->removeCollisionObject(ghost);
}

void hxPhysicsCharacter::release(hxHeap* physicsHeap) {
  // A null controller means the object was already released, so a second release does nothing.
  if (!controller) return;
  hxReleaseControlledGhost(physicsHeap, static_cast<hxPhysicsGhostObject*>(controller->ghost), controller);
  controller = nullptr;
}

void hxPhysicsCharacter::addToWorld(hxPhysicsWorld* world, const Matrix4x4& entity) {
  // The ghost takes the entity's pose before it enters the world, so its first simulated step
  // starts there.
  hxCharacterController::setTransform(controller, entity);
  hxAddControlledGhost(world, static_cast<hxPhysicsGhostObject*>(controller->ghost), controller);
  dynamicsWorld = world->dynamicsWorld;
}

void hxPhysicsCharacter::removeFromWorld(hxPhysicsWorld* world) {
  hxRemoveControlledGhost(world, controller->ghost, controller);
}

// Switches whether the ghost is drawn for debugging. With on true the hide flag is cleared,
// otherwise it is set, and the other collision flags are left as they were. While the flag is set,
// hxGhostRayTest also answers 0 for this ghost.
void hxPhysicsCharacter::setDebugDraw(bool on) {
  btCollisionObject* ghost = controller->ghost;
  const int flags = ghost->getCollisionFlags();
  const int hidden = btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT;
  ghost->setCollisionFlags(on ? flags & ~hidden : flags | hidden);
}
