/*
 * Gives an entity a standalone collision shape and reports that shape's bounding sphere. init asks
 * the engine for a collision-shape physics object built from the component's properties. physics
 * is kept only when that succeeds, so release and getBoundingSphere treat a null collisionShape as
 * inert. release destroys the object through the same engine that made it.
 */
#include "engine/physics/collision_shape_component.h"

#include "engine/core/engine_systems.h"
#include "engine/core/geometry.h"
#include "engine/physics/physics_components.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/shape_query.h"

void hxGameEntityComponentPhysicsCollisionShape::init(hxGameEngineSystems* systems, hxHeap*, const uint64_t* values,
                                                      const uint32_t* kinds, uint32_t count) {
  priority = PriorityVeryLow;
  collisionShape = static_cast<hxPhysicsCollisionShape*>(
      hxCreateComponentPhysicsObject(systems, this, values, kinds, count, hxPhysicsObjectCollisionShape));
  // Left null while inert, so release never calls through a missing engine.
  physics = collisionShape ? systems->physicsEngine : nullptr;
}

void hxGameEntityComponentPhysicsCollisionShape::release(hxGameEngineSystems*, hxHeap*) {
  if (collisionShape) physics->destroyObject(collisionShape);
  collisionShape = nullptr;
}

uint32_t hxGameEntityComponentPhysicsCollisionShape::getBoundingSphere(float* outSphere) {
  // Returns 0 with nothing written unless there is a shape and an output. Otherwise it writes the
  // centre x, y, z and then the radius, and returns 1.
  if (!collisionShape || !collisionShape->shape || !outSphere) return 0;
  hxSphere sphere;
  hxCollisionShapeBoundingSphere(collisionShape->shape, &sphere);
  outSphere[0] = sphere.center.x;
  outSphere[1] = sphere.center.y;
  outSphere[2] = sphere.center.z;
  outSphere[3] = sphere.radius;
  return 1;
}
