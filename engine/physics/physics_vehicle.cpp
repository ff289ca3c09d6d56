/*
 * Builds the vehicle physics object and passes its world membership, release and debug flag to
 * helpers that act on the controller's ghost together with the controller. The factory places the
 * object on the physics heap, sets its kind and stores the heap through init. It then makes the
 * ghost from the definition and a controller over the ghost's shape, set up from the definition's
 * first three parameters.
 */
#include "engine/physics/physics_vehicle.h"

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/physics/physics_character.h"
#include "engine/physics/physics_definition.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/vehicle_controller.h"

#include <new>

hxPhysicsObject* hxCreatePhysicsVehicle(hxPhysicsEngine* engine, const hxPhysicsDefinition* definition) {
  void* block = hxAlloc(&engine->heap, sizeof(hxPhysicsVehicle));
  if (!block) {
    hxLogStub("physics: out of memory for a physics object\n");
    return nullptr;
  }
  auto* vehicle = ::new (block) hxPhysicsVehicle();
  vehicle->kind = hxPhysicsObjectVehicle;
  vehicle->init(&engine->heap);
  hxPhysicsGhostObject* ghost = hxCreateGhostObject(definition->ghost);
  // The definition reader accepts only one convex primitive as a vehicle's shape.
  auto* shape = static_cast<btConvexShape*>(ghost->getCollisionShape());
  auto* controller = new hxVehicleController(ghost, shape);
  const float* p = definition->parameters;
  controller->jumpSpeed = p[0];
  controller->gravity = p[1];
  controller->turnSmoothingRate = p[2];
  vehicle->controller = controller;
  return vehicle;
}

void hxPhysicsVehicle::init(hxHeap* physicsHeap) { heap = physicsHeap; }

void hxPhysicsVehicle::release(hxHeap* physicsHeap) {
  // Release clears the controller pointer, so a second release returns here at once.
  if (!controller) return;
  hxReleaseControlledGhost(physicsHeap, static_cast<hxPhysicsGhostObject*>(controller->ghost), controller);
  controller = nullptr;
}

void hxPhysicsVehicle::addToWorld(hxPhysicsWorld* world, const Matrix4x4& entity) {
  // The controller is placed at the entity's transform before the pair enters the world.
  hxVehicleController::setTransform(controller, entity);
  hxAddControlledGhost(world, static_cast<hxPhysicsGhostObject*>(controller->ghost), controller);
  dynamicsWorld = world->dynamicsWorld;
}

void hxPhysicsVehicle::removeFromWorld(hxPhysicsWorld* world) {
  hxRemoveControlledGhost(world, controller->ghost, controller);
}

void hxPhysicsVehicle::setDebugDraw(bool on) { hxSetDebugDrawFlag(controller->ghost, on); }
