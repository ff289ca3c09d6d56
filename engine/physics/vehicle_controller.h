// hxVehicleController: drives a vehicle's ghost kinematically. It is an action of the dynamics
// world: once per library step it moves the ghost by two speeds in the vehicle's own axes and a
// vertical velocity under its own gravity, turns it smoothly towards the ground found by a
// downward ray (the heading stays that of the last placement, only pitch and roll follow the
// ground), limits the tilt to 45 degrees and resolves penetrations; between steps the
// interpolation pass places it ahead. It moves the ghost and convex shape it is built over but
// owns neither. Made by the vehicle physics object on the physics heap; game-update thread only.
// Only engine/physics sources and the physics tests and benchmarks include it.
#pragma once
#include "engine/physics/physics_bullet.h"

class hxVehicleController : public hxPhysicsAction {
 public:
  BT_DECLARE_ALIGNED_ALLOCATOR();

  // ghost must stay alive as long as the controller; the exchange functions below need it to be
  // an hxPhysicsGhostObject.
  hxVehicleController(btPairCachingGhostObject* ghost, btConvexShape* convexShape);
  ~hxVehicleController() override;

  void updateAction(btCollisionWorld* world, btScalar dt) override;
  void debugDraw(btIDebugDraw*) override {}
  // interpolatedTransform: the ghost turned part of the way to the target rotation and moved
  // ahead by its speeds, time seconds after the last step.
  void updateInterpolated(btCollisionWorld* world, btScalar time) override;

  void setForwardSpeed(btScalar speed) { forwardSpeed = speed; }
  void setHorizontalSpeed(btScalar speed) { horizontalSpeed = speed; }
  // Adds the jump speed to the vertical velocity, once per airborne phase, from the ground only.
  void jump();
  btScalar getSpeed() const;
  // Speeds and rotations back to rest; the ghost stays where it is.
  void reset();

  // Places the ghost from an entity transform; the placed pose is drawn until the next step and
  // its Z axis becomes the forward reference.
  static void setTransform(hxVehicleController* controller, const Matrix4x4& entity);
  // The ghost's world transform: the shape's pose, offset applied.
  static void getGhostTransform(Matrix4x4* out, const hxVehicleController* controller);
  // The entity transform of the drawn pose (interpolatedTransform before the inverse offset).
  static void getTransform(Matrix4x4* out, const hxVehicleController* controller);

  btPairCachingGhostObject* ghost;
  btConvexShape* convexShape;
  btScalar forwardSpeed = 0;     // along the vehicle's +Z, per second
  btScalar horizontalSpeed = 0;  // along its +X
  btScalar gravity = 0;
  btScalar turnSmoothingRate = 0;  // per second
  btScalar jumpSpeed = 0;
  bool onGround = true;  // the last step resolved a penetration into walkable static ground
  bool jumping = false;
  // The game writes it directly; the target orientation's forward axis is built around it.
  btVector3 forwardReference{0, 0, 1};
  btQuaternion targetRotation = btQuaternion::getIdentity();
  btTransform interpolatedTransform = btTransform::getIdentity();
  btScalar verticalVelocity = 0;  // up is +Y

 private:
  void moveAndAlign(btCollisionWorld* world, btScalar dt);
  bool recoverFromPenetration(btCollisionWorld* world);
};
