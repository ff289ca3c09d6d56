// The operations a game world calls on its physics world. The physics library registers them in
// the world-system table (engine/framework/world_systems.h); without them a world has no
// physics: nothing steps, and camera ray queries hit nothing.
#pragma once
#include <cstdint>

#include "engine/core/math.h"

struct hxGameWorld;
struct hxPhysicsWorld;

// The closest hit of a ray query.
struct hxPhysicsRayHit {
  Vector3 point;
  Vector3 normal;
  void* object;    // the collision object hit; null: no hit
  float fraction;  // along the ray, 0 at its start
};

struct hxWorldPhysicsOps {
  // A physics world on the physics heap with an empty dynamics world, stepping by fixedStep
  // with at most maxSubSteps sub-steps; null when it cannot be made.
  hxPhysicsWorld* (*create)(hxGameWorld* world, float fixedStep, int32_t maxSubSteps);
  // Removes every physics object, destroys the dynamics world and frees both.
  void (*destroy)(hxGameWorld* world, hxPhysicsWorld* physics);
  uint32_t (*step)(hxPhysicsWorld* physics, float dt);
  // Places bodies remainder seconds after the last step: local time, motion states, actions.
  void (*interpolate)(hxPhysicsWorld* physics, float remainder);
  // Closest hit from from to to among objects of the group and mask; false when nothing is hit.
  bool (*rayQuery)(hxPhysicsWorld* physics, const Vector3& from, const Vector3& to, uint16_t group, uint16_t mask,
                   hxPhysicsRayHit* out);
};
