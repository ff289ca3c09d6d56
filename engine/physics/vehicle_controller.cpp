/*
 * Moves a kinematic vehicle ghost once per physics step and places it between steps. updateAction
 * integrates gravity and the two local-axis speeds into a new position while turning the ghost
 * part way towards an orientation built from the ground normal and forwardReference. It then runs
 * up to five recovery passes that push the ghost out of penetrations and set onGround.
 * updateInterpolated reuses targetRotation and the speeds to extrapolate interpolatedTransform,
 * which getTransform reports.
 */
#include "engine/physics/vehicle_controller.h"

#include "engine/core/geometry.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/shape_query.h"

#include <cmath>

namespace {

bool isStatic(const btCollisionObject* o) {
  return (o->getCollisionFlags() & btCollisionObject::CF_STATIC_OBJECT) != 0;
}

// cos(pi / 4): the steepest the vehicle's up axis may lean.
const btScalar kTiltLimit = btCos(btScalar(0.7853982));

}  // namespace

hxVehicleController::hxVehicleController(btPairCachingGhostObject* ghostObject, btConvexShape* shape)
    : ghost(ghostObject), convexShape(shape) {}

hxVehicleController::~hxVehicleController() {}

void hxVehicleController::jump() {
  // Refused in the air or while a jump is pending; jumping clears only when a step ends on the
  // ground.
  if (!onGround || jumping) return;
  jumping = true;
  verticalVelocity += jumpSpeed;
}

btScalar hxVehicleController::getSpeed() const {
  return btSqrt(forwardSpeed * forwardSpeed + horizontalSpeed * horizontalSpeed + verticalVelocity * verticalVelocity);
}

void hxVehicleController::reset() {
  forwardSpeed = horizontalSpeed = verticalVelocity = 0;
  onGround = true;
  jumping = false;
  targetRotation = btQuaternion::getIdentity();
  // Until the next step or setTransform, getTransform reports only the inverse of the ghost's
  // offset, because the drawn pose is the identity.
  interpolatedTransform = btTransform::getIdentity();
}

void hxVehicleController::updateAction(btCollisionWorld* world, btScalar dt) {
  moveAndAlign(world, dt);
  // Only this step's recovery can set it; the loop stops at the first pass that finds no
  // penetration.
  onGround = false;
  for (int i = 0; i < 5 && recoverFromPenetration(world); ++i) {
  }
  if (onGround) {
    // Landing cancels downward velocity but keeps upward velocity, such as a jump added before
    // this step.
    verticalVelocity = btMax(verticalVelocity, btScalar(0));
    jumping = false;
  }
  interpolatedTransform = ghost->getWorldTransform();
}

void hxVehicleController::moveAndAlign(btCollisionWorld* world, btScalar dt) {
  // Gravity goes in first, so this step's move already uses the updated vertical velocity.
  verticalVelocity -= gravity * dt;
  const btTransform& pose = ghost->getWorldTransform();
  const btVector3 origin = pose.getOrigin();
  const btMatrix3x3 rotation = pose.getBasis();
  // The move uses the orientation from before this step's turn.
  const btVector3 newPosition =
      origin + dt * (rotation * btVector3(horizontalSpeed, 0, forwardSpeed) + btVector3(0, verticalVelocity, 0));

  // The ground half a radius ahead of the shape's centre, from where the vehicle stood.
  hxSphere sphere;
  hxCollisionShapeBoundingSphere(convexShape, &sphere);
  const btVector3 centre(sphere.center.x, sphere.center.y, sphere.center.z + sphere.radius / 2);
  const btVector3 from = origin + rotation * centre;
  // The probe reaches 100 units straight down and sees static objects only.
  const btVector3 to = from - btVector3(0, 100, 0);
  btCollisionWorld::ClosestRayResultCallback probe(from, to);
  probe.m_collisionFilterGroup = hxPhysicsFilterDefault;
  probe.m_collisionFilterMask = hxPhysicsFilterStatic;
  world->rayTest(from, to, probe);
  btVector3 n(0, 1, 0);
  // Ground steeper than 60 degrees (normal y below 0.5) leaves the target level.
  if (probe.hasHit() && probe.m_hitNormalWorld.y() >= btScalar(0.5)) n = probe.m_hitNormalWorld;

  const btVector3& f = forwardReference;
  btVector3 x = n.cross(f);
  // When the normal and forwardReference are nearly parallel, their cross product gives no side
  // axis, so f is crossed with a helper vector chosen from its components instead.
  if (x.length() < btScalar(0.00001)) {
    const btScalar ax = btFabs(f.x()), ay = btFabs(f.y()), az = btFabs(f.z());
    const btVector3 a = ax < ay && ax < az ? btVector3(1, 0, 1) : ay < az ? btVector3(0, 1, 1) : btVector3(0, 0, 1);
    x = f.cross(a);
  }
  x.normalize();
  const btVector3 z = x.cross(n).normalized();
  // btMatrix3x3 takes rows, so the target's columns are the side axis x, the ground up n and the
  // forward axis z.
  const btMatrix3x3 target(x.x(), n.x(), z.x(), x.y(), n.y(), z.y(), x.z(), n.z(), z.z());
  target.getRotation(targetRotation);

  btQuaternion current;
  rotation.getRotation(current);
  // The smoothing does not depend on step length: turnSmoothingRate 10 and dt 1/60 give t of about
  // 0.154, and a rate of 0 never turns.
  const btScalar t = 1 - btExp(-dt * turnSmoothingRate);
  btMatrix3x3 turned(current.slerp(targetRotation, t));

  // Column 1 is the up axis; a Y below cos 45 degrees means it leans past the limit.
  if (turned.getColumn(1).y() < kTiltLimit) {
    // Up leans exactly the limit about the vehicle's own X axis.
    const btVector3 right = turned.getColumn(0).normalized();
    const btVector3 up = btVector3(0, 1, 0).rotate(right, btScalar(0.7853982));
    const btVector3 forward = right.cross(up).normalized();
    turned.setValue(right.x(), up.x(), forward.x(), right.y(), up.y(), forward.y(), right.z(), up.z(), forward.z());
  }
  ghost->setWorldTransform(btTransform(turned, newPosition));
}

namespace {

struct VehicleRecovery : hxGhostContactVisitor {
  btVector3 position;
  bool* onGround;
  bool found = false;

  VehicleRecovery(const btVector3& start, bool* ground) : position(start), onGround(ground) {}

  void penetration(const btCollisionObject* other, btScalar sign, const btVector3& n, btScalar d) override {
    // A contact whose signed normal y is below -0.5 counts as ground. Each contact moves the
    // accumulated position by a fifth of its depth, and dividing by ny turns that into a vertical
    // move: at ny -0.5 the move is twice the move at -1.
    const btScalar ny = sign * n.y();
    if (ny < btScalar(-0.5)) {
      // Ground within 60 degrees of level pushes straight up, by the depth measured vertically.
      *onGround = *onGround || isStatic(other);
      position.setY(position.y() + d * btScalar(0.2) / ny);
    } else {
      position += sign * n * d * btScalar(0.2);
    }
    found = true;
  }
};

}  // namespace

bool hxVehicleController::recoverFromPenetration(btCollisionWorld* world) {
  // All contacts of a pass accumulate into one position; the ghost keeps its rotation and is moved
  // once per pass.
  VehicleRecovery recovery(ghost->getWorldTransform().getOrigin(), &onGround);
  btManifoldArray manifolds;  // this pass's only
  hxWalkGhostPenetrations(world, ghost, convexShape, nullptr, manifolds, recovery);
  btTransform moved = ghost->getWorldTransform();
  moved.setOrigin(recovery.position);
  ghost->setWorldTransform(moved);
  return recovery.found;
}

void hxVehicleController::updateInterpolated(btCollisionWorld*, btScalar time) {
  const btTransform& pose = ghost->getWorldTransform();
  btQuaternion current;
  pose.getBasis().getRotation(current);
  // The rotation starts from the last step's pose, not from the previous interpolated one.
  interpolatedTransform.setRotation(current.slerp(targetRotation, 1 - btExp(-time * turnSmoothingRate)));
  // In the air, the vertical velocity is reduced by the gravity accrued over time before
  // extrapolating.
  const btScalar fall = onGround ? btScalar(0) : gravity * time;
  interpolatedTransform.setOrigin(
      pose.getOrigin() +
      time * (pose.getBasis() * btVector3(horizontalSpeed, 0, forwardSpeed) + btVector3(0, verticalVelocity - fall, 0)));
}

void hxVehicleController::setTransform(hxVehicleController* controller, const Matrix4x4& entity) {
  auto* ghost = static_cast<hxPhysicsGhostObject*>(controller->ghost);
  hxPhysicsGhostObject::setTransform(ghost, entity);
  controller->interpolatedTransform = ghost->getWorldTransform();
  // Row 2 of the placed matrix in the engine's layout: the basis's third column.
  btVector3 forward = ghost->getWorldTransform().getBasis().getColumn(2);
  forward.setW(0);
  controller->forwardReference = forward;
}

void hxVehicleController::getGhostTransform(Matrix4x4* out, const hxVehicleController* controller) {
  *out = hxFromBtTransform(controller->ghost->getWorldTransform());
}

void hxVehicleController::getTransform(Matrix4x4* out, const hxVehicleController* controller) {
  // Removing the ghost's offset turns the shape's pose back into the entity's transform.
  const auto* ghost = static_cast<const hxPhysicsGhostObject*>(controller->ghost);
  *out = hxFromBtTransform(controller->interpolatedTransform * ghost->offset.inverse());
}
