#include "engine/physics/character_controller.h"

#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body_component.h"

namespace {

const btVector3 kUp(0, 1, 0);
constexpr btScalar kDefaultMaxSlope = btScalar(0.7853982);
// What the library gave a capsule as its margin before it made the whole radius the margin: the
// sweeps start and reach by the margin, and a radius there would miss low ceilings.
constexpr btScalar kCapsuleMargin = btScalar(0.04);
// How much higher than the step-down's own hit point a ledge must be met, beyond the sweeps'
// allowed overlap, to be one that sweep passed.
constexpr btScalar kLedgeTolerance = btScalar(0.005);

bool isStatic(const btCollisionObject* o) {
  return (o->getCollisionFlags() & btCollisionObject::CF_STATIC_OBJECT) != 0;
}
bool isCharacter(const btCollisionObject* o) {
  return (o->getCollisionFlags() & btCollisionObject::CF_CHARACTER_OBJECT) != 0;
}
bool hasNoContactResponse(const btCollisionObject* o) {
  return (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

btTransform placedAt(const btVector3& position) { return btTransform(btMatrix3x3::getIdentity(), position); }

bool passesFilter(const btBroadphaseProxy* proxy, int group, int mask) {
  if ((proxy->m_collisionFilterGroup & mask) == 0) return false;
  if ((proxy->m_collisionFilterMask & group) == 0) return false;
  return !hasNoContactResponse(static_cast<const btCollisionObject*>(proxy->m_clientObject));
}

bool isIgnored(const btAlignedObjectArray<btCollisionObject*>* ignoreList, const btCollisionObject* object) {
  for (int i = 0; i < ignoreList->size(); ++i) {
    if ((*ignoreList)[i] == object) return true;
  }
  return false;
}

// The mesh triangle a hit or a contact lies on: the mesh it belongs to, placed in the world, and
// its corners and unit normal in world space.
struct HitTriangle {
  const btBvhTriangleMeshShape* mesh;
  btTransform placed;
  btVector3 corners[3];
  btVector3 normal;
};

// Finds triangle number triangle of part in the object's own mesh, or in the mesh child of a
// compound whose triangle of that number passes through point (every child numbers its
// triangles from 0). False when there is no such triangle.
bool findHitTriangle(const btCollisionObject* object, int part, int triangle, const btVector3& point,
                     HitTriangle* out) {
  const btCollisionShape* shape = object->getCollisionShape();
  const btCompoundShape* compound =
      shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE ? static_cast<const btCompoundShape*>(shape) : nullptr;
  const int count = compound ? compound->getNumChildShapes() : 1;
  for (int i = 0; i < count; ++i) {
    const btCollisionShape* child = compound ? compound->getChildShape(i) : shape;
    if (child->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE) continue;
    out->mesh = static_cast<const btBvhTriangleMeshShape*>(child);
    out->placed =
        compound ? object->getWorldTransform() * compound->getChildTransform(i) : object->getWorldTransform();
    btVector3* c = out->corners;
    if (!hxReadMeshTriangle(out->mesh->getMeshInterface(), part, triangle, c)) continue;
    for (int k = 0; k < 3; ++k) c[k] = out->placed * c[k];
    out->normal = (c[1] - c[0]).cross(c[2] - c[0]);
    if (!(out->normal.length2() > btScalar(1e-12))) continue;
    out->normal.normalize();
    // A hit point lies on its triangle, or the allowed overlap away from it.
    if (compound && !(btFabs(out->normal.dot(point - c[0])) < btScalar(0.1))) continue;
    return true;
  }
  return false;
}

// Whether some triangle of the mesh in the plane of the hit triangle covers point q (in that
// plane, world space).
class CoplanarCover : public btTriangleCallback {
 public:
  CoplanarCover(const HitTriangle& hit, const btVector3& q) : hit_(hit), q_(hit.placed.inverse() * q) {
    const btMatrix3x3& basis = hit.placed.getBasis();
    normal_ = basis.transpose() * hit.normal;
    offset_ = normal_.dot(hit.placed.inverse() * hit.corners[0]);
  }
  void processTriangle(btVector3* c, int, int) override {
    if (covered) return;
    const btVector3 n = (c[1] - c[0]).cross(c[2] - c[0]);
    const btScalar length = n.length();
    if (!(length > btScalar(1e-6))) return;
    // The same plane, either way round.
    if (btFabs(n.dot(normal_)) < btScalar(0.9999) * length) return;
    if (btFabs(normal_.dot(c[0]) - offset_) > btScalar(1e-3)) return;
    // Inside all three edges (with a little slack), seen along the plane's normal.
    const btScalar slack = btScalar(-1e-5);
    bool inside = true;
    for (int k = 0; k < 3 && inside; ++k) {
      const btVector3 edge = c[(k + 1) % 3] - c[k];
      inside = edge.cross(q_ - c[k]).dot(n) / (length * edge.length()) >= slack;
    }
    covered = inside;
  }
  void probe() {
    const btVector3 e(btScalar(1e-3), btScalar(1e-3), btScalar(1e-3));
    hit_.mesh->processAllTriangles(this, q_ - e, q_ + e);
  }
  bool covered = false;

 private:
  const HitTriangle& hit_;
  btVector3 q_;
  btVector3 normal_;
  btScalar offset_;
};

// How far past a hit on a triangle's rim the surface is looked for.
constexpr btScalar kSeamProbe = btScalar(0.01);
// A sweep moves toward a surface when the cosine between its motion and the surface's normal is
// below minus this; above, it moves along the surface or away from it.
constexpr btScalar kAlong = btScalar(1e-3);

// The normal of a contact with triangle number triangle of part in the object's mesh at point,
// n pointing from the mesh toward the other shape. A contact on a triangle's rim gets a normal
// leaning out across the rim; where the rim is a seam inside a flat surface (two triangles of
// one wall or one floor), the surface goes on past it in the same plane, as a box's face does,
// and the contact is one with that face: its normal is the face's. Elsewhere it is n.
btVector3 surfaceNormal(const btCollisionObject* object, int part, int triangle, const btVector3& point,
                        const btVector3& n) {
  HitTriangle face;
  if (!findHitTriangle(object, part, triangle, point, &face)) return n;
  const btVector3 across = n - face.normal * n.dot(face.normal);
  if (!(across.length2() > btScalar(1e-6))) return n;
  btVector3 q = point + across.normalized() * kSeamProbe;
  q -= face.normal * face.normal.dot(q - face.corners[0]);
  CoplanarCover cover(face, q);
  cover.probe();
  if (!cover.covered) return n;
  return n.dot(face.normal) < 0 ? -face.normal : face.normal;
}

}  // namespace

bool hxCharacterSweepCallback::needsCollision(btBroadphaseProxy* proxy) const {
  return passesFilter(proxy, m_collisionFilterGroup, m_collisionFilterMask);
}

btScalar hxCharacterSweepCallback::addSingleResult(btCollisionWorld::LocalConvexResult& result,
                                                   bool normalInWorldSpace) {
  if (isIgnored(ignoreList, result.m_hitCollisionObject)) return 1;
  // A triangle of a mesh comes with its part, and with the normal and point in world space.
  const btCollisionWorld::LocalShapeInfo* info = result.m_localShapeInfo;
  if (info && info->m_shapePart >= 0 && normalInWorldSpace) {
    const btVector3 n = surfaceNormal(result.m_hitCollisionObject, info->m_shapePart, info->m_triangleIndex,
                                      result.m_hitPointLocal, result.m_hitNormalLocal);
    // Without both rules a ghost that has walked into a mesh wall by the allowed overlap finds
    // the upper rim of the wall's lower triangle below it as a ledge with an upward normal, a
    // ledge a box wall does not have; standing on it, its next step-up reaches past the step
    // height. A thin triangle is also met by a ghost that moves along it or away from it, once
    // the ghost reaches into it, where a solid box is not: a sweep meets only what it moves toward.
    const btVector3 motion = m_convexToWorld - m_convexFromWorld;
    if (!(n.dot(motion) < -kAlong * motion.length())) return m_closestHitFraction;
    result.m_hitNormalLocal = n;
  }
  return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
}

namespace {

// The ray counterpart of the sweeps' callback: the closest hit that is not in the ignore list,
// among objects that pass the filter and take contact response.
struct RayCallback : public btCollisionWorld::ClosestRayResultCallback {
  RayCallback(const btVector3& from, const btVector3& to, const btAlignedObjectArray<btCollisionObject*>* list)
      : ClosestRayResultCallback(from, to), ignoreList(list) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return passesFilter(proxy, m_collisionFilterGroup, m_collisionFilterMask);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    if (isIgnored(ignoreList, result.m_collisionObject)) return 1;
    return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
  }

  const btAlignedObjectArray<btCollisionObject*>* ignoreList;
};

// The ghost's filter with the trigger group left out of its mask and the additional mask let in,
// for a sweep's or a ray's callback.
template <typename Callback>
void useGhostFilter(Callback* callback, const btCollisionObject* ghost, uint32_t additionalMask) {
  const btBroadphaseProxy* proxy = ghost->getBroadphaseHandle();
  callback->m_collisionFilterGroup = proxy->m_collisionFilterGroup;
  callback->m_collisionFilterMask =
      (proxy->m_collisionFilterMask & ~int(hxPhysicsFilterTrigger)) | int(additionalMask & 0xFFFF);
}

// A sweep of the controller's shape with the ghost's filter, the trigger group left out of its
// mask and the additional mask let in; false when nothing is hit.
struct Sweep {
  hxCharacterSweepCallback callback;

  Sweep(const btVector3& from, const btVector3& to, const btAlignedObjectArray<btCollisionObject*>* ignoreList,
        const btCollisionObject* ghost, uint32_t additionalMask)
      : callback(from, to, ignoreList) {
    useGhostFilter(&callback, ghost, additionalMask);
  }

  bool run(btCollisionWorld* world, const btPairCachingGhostObject* ghost, const btConvexShape* shape) {
    return run(ghost, shape, world->getDispatchInfo().m_allowedCcdPenetration);
  }
  // With the overlap the library lets shapes reach before it counts a hit.
  bool run(const btPairCachingGhostObject* ghost, const btConvexShape* shape, btScalar allowedPenetration) {
    ghost->convexSweepTest(shape, placedAt(callback.m_convexFromWorld), placedAt(callback.m_convexToWorld), callback,
                           allowedPenetration);
    return callback.m_closestHitFraction < 1;
  }
};

}  // namespace

hxCharacterController::hxCharacterController(btPairCachingGhostObject* ghostObject, btConvexShape* shape,
                                             btScalar height)
    : ghost(ghostObject), convexShape(shape), stepHeight(height) {
  ignoreList.push_back(ghostObject);
  setMaxSlope(kDefaultMaxSlope);
}

hxCharacterController::~hxCharacterController() {}

void hxCharacterController::setMaxSlope(btScalar radians) {
  maxSlopeRadians = radians;
  maxSlopeCosine = btCos(radians);
}

btScalar hxCharacterController::sweepMargin() const {
  return convexShape->getShapeType() == CAPSULE_SHAPE_PROXYTYPE ? kCapsuleMargin : convexShape->getMargin();
}

void hxCharacterController::setWalkDirection(const btVector3& walk) {
  walkDirection = walk;
  normalizedDirection = walk.length2() < btScalar(1.1920929e-7) ? btVector3(0, 0, 0) : walk / walk.length();
}

void hxCharacterController::setVelocityForTimeInterval(const btVector3& v, btScalar time) {
  setWalkDirection(v);
  velocityTimeInterval = time;
}

void hxCharacterController::setVelocityForTimeLS(const btVector3& v, btScalar time) {
  setVelocityForTimeInterval(ghost->getWorldTransform().getBasis() * v, time);
}

void hxCharacterController::setAngularVelocityForTime(btScalar degreesPerSecond, btScalar time) {
  yawRate = degreesPerSecond * btScalar(0.017453292);
  yawTime = time;
}

bool hxCharacterController::onGround() const {
  const btScalar e = btScalar(0.0001);
  return verticalVelocity >= -e && verticalVelocity <= e && verticalOffset >= -e && verticalOffset <= e &&
         groundContact;
}

bool hxCharacterController::canJump() const { return onGround() || !airJumpUsed; }

bool hxCharacterController::jump() {
  if (!canJump()) return false;
  verticalVelocity = jumpSpeed;
  airJumpUsed = !wasOnGround;
  airborne = true;
  return true;
}

void hxCharacterController::removeIgnoreCollisionObject(btCollisionObject* object) {
  const int n = ignoreList.size();
  for (int i = 0; i < n; ++i) {
    if (ignoreList[i] != object) continue;
    ignoreList[i] = ignoreList[n - 1];
    ignoreList.pop_back();
    return;
  }
}

void hxCharacterController::reset() {
  velocityTimeInterval = verticalVelocity = verticalOffset = currentStepOffset = 0;
  yawRate = yawTime = carriedYawRate = 0;
  walkDirection = velocity = carriedVelocity = btVector3(0, 0, 0);
  wasOnGround = airborne = airJumpUsed = touchingWall = false;
  touchingContact = groundContact = true;
  touchingNormal = btVector3(0, -1, 0);
}

void hxCharacterController::updateInterpolated(btCollisionWorld*, btScalar time) {
  extrapolatedPosition = ghost->getWorldTransform().getOrigin() + velocity * time;
}

void hxCharacterController::updateAction(btCollisionWorld* world, btScalar dt) {
  const btVector3 start = ghost->getWorldTransform().getOrigin();
  touchingContact = false;
  groundContact = false;
  for (int i = 0; i < 5 && recoverFromPenetration(world); ++i) touchingContact = true;
  currentPosition = targetPosition = ghost->getWorldTransform().getOrigin();
  playerStep(world, dt);
  // The physics world never steps by a dt that is not positive.
  velocity = (ghost->getWorldTransform().getOrigin() - start) / dt;
  velocity.setW(0);
  if (onGround()) velocity.setY(carriedVelocity.y());
  if (yawTime <= 0) yawRate = 0;
  if (velocityTimeInterval <= 0) walkDirection = btVector3(0, 0, 0);
  carriedVelocity = btVector3(0, 0, 0);
  carriedYawRate = 0;
}

void hxWalkGhostPenetrations(btCollisionWorld* world, btPairCachingGhostObject* ghost, const btConvexShape* shape,
                             const btAlignedObjectArray<btCollisionObject*>* ignoreList, btManifoldArray& manifolds,
                             hxGhostContactVisitor& visitor) {
  // Fresh pairs and manifolds at the ghost's current place: an earlier pass may have moved it
  // into something the pair cache does not hold yet.
  btVector3 lo, hi;
  shape->getAabb(ghost->getWorldTransform(), lo, hi);
  world->getBroadphase()->setAabb(ghost->getBroadphaseHandle(), lo, hi, world->getDispatcher());
  world->getDispatcher()->dispatchAllCollisionPairs(ghost->getOverlappingPairCache(), world->getDispatchInfo(),
                                                    world->getDispatcher());

  btBroadphasePairArray& pairs = ghost->getOverlappingPairCache()->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    const btBroadphasePair& pair = pairs[i];
    const auto* object0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* object1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (hasNoContactResponse(object0) || hasNoContactResponse(object1)) continue;
    bool ignored = false;
    // Entry 0, the ghost, belongs to every pair.
    for (int k = 1; ignoreList && k < ignoreList->size() && !ignored; ++k) {
      ignored = (*ignoreList)[k] == object0 || (*ignoreList)[k] == object1;
    }
    if (ignored) continue;
    manifolds.resize(0);
    if (pair.m_algorithm) pair.m_algorithm->getAllContactManifolds(manifolds);

    for (int m = 0; m < manifolds.size(); ++m) {
      const btPersistentManifold* manifold = manifolds[m];
      const bool ghostFirst = manifold->getBody0() == ghost;
      const btCollisionObject* other = ghostFirst ? manifold->getBody1() : manifold->getBody0();
      const btScalar sign = ghostFirst ? btScalar(-1) : btScalar(1);
      for (int p = 0; p < manifold->getNumContacts(); ++p) {
        const btManifoldPoint& point = manifold->getContactPoint(p);
        const btScalar d = point.getDistance();
        if (!(d < 0)) continue;
        // A point on a mesh triangle names it on the mesh's side.
        const int part = ghostFirst ? point.m_partId1 : point.m_partId0;
        btVector3 n = point.m_normalWorldOnB;
        if (part >= 0) {
          const int triangle = ghostFirst ? point.m_index1 : point.m_index0;
          const btVector3& onMesh = ghostFirst ? point.m_positionWorldOnB : point.m_positionWorldOnA;
          n = -sign * surfaceNormal(other, part, triangle, onMesh, -sign * n);
        }
        visitor.penetration(other, sign, n, d);
      }
    }
  }
}

namespace {

struct CharacterRecovery : hxGhostContactVisitor {
  hxCharacterController* c;
  btScalar deepest = 0;
  bool found = false;

  explicit CharacterRecovery(hxCharacterController* controller) : c(controller) {}

  void penetration(const btCollisionObject* other, btScalar sign, const btVector3& n, btScalar d) override {
    if (d < deepest) {
      deepest = d;
      if (isStatic(other)) c->touchingNormal = sign * n;
    }
    const btScalar ny = sign * n.y();
    if (-ny > c->maxSlopeCosine) {
      // Walkable ground pushes straight up, by the depth measured vertically.
      c->groundContact = c->groundContact || isStatic(other);
      c->currentPosition.setY(c->currentPosition.y() + d * btScalar(0.2) / ny);
    } else {
      c->currentPosition += sign * n * d * btScalar(0.2);
    }
    found = true;
  }
};

}  // namespace

bool hxCharacterController::recoverFromPenetration(btCollisionWorld* world) {
  currentPosition = ghost->getWorldTransform().getOrigin();
  CharacterRecovery recovery(this);
  hxWalkGhostPenetrations(world, ghost, convexShape, &ignoreList, manifolds, recovery);
  btTransform moved = ghost->getWorldTransform();
  moved.setOrigin(currentPosition);
  ghost->setWorldTransform(moved);
  return recovery.found;
}

void hxCharacterController::playerStep(btCollisionWorld* world, btScalar dt) {
  wasOnGround = onGround();
  if (wasOnGround) airJumpUsed = false;

  verticalVelocity -= gravity * dt;
  if (verticalVelocity > 0 && verticalVelocity > jumpSpeed) verticalVelocity = jumpSpeed;
  if (verticalVelocity < 0 && btFabs(verticalVelocity) > btFabs(fallSpeed)) verticalVelocity = -btFabs(fallSpeed);
  verticalOffset = verticalVelocity * dt;

  // The turn about world +Y, kept until the step's end.
  const btScalar angle = btMin(dt, yawTime) * yawRate + dt * carriedYawRate;
  yawTime = btMax(yawTime - dt, btScalar(0));
  const btScalar c = btCos(angle), s = btSin(angle);
  const btMatrix3x3& basis = ghost->getWorldTransform().getBasis();
  const btVector3 r0 = basis[0], r2 = basis[2];
  btMatrix3x3 turned = basis;
  turned[0] = c * r0 + s * r2;
  turned[2] = -s * r0 + c * r2;

  const bool hitWhileRising = stepUp(world, dt);

  const btScalar u = btMin(dt, velocityTimeInterval);
  velocityTimeInterval = btMax(velocityTimeInterval - dt, btScalar(0));
  const btVector3 move(carriedVelocity.x() * dt + u * walkDirection.x(), u * walkDirection.y(),
                       carriedVelocity.z() * dt + u * walkDirection.z());
  stepForwardAndStrafe(world, move);

  if (!hitWhileRising) stepDown(world, dt);
  ghost->setWorldTransform(btTransform(turned, currentPosition));
}

void hxCharacterController::updateTargetPositionBasedOnCollision(const btVector3& n) {
  const btVector3 d = targetPosition - currentPosition;
  const btScalar length = d.length();
  if (!(length > btScalar(1.1920929e-7))) return;
  const btVector3 dir = d / length;
  const btVector3 reflect = (dir - btScalar(2) * dir.dot(n) * n).normalized();
  const btVector3 perpendicular = reflect - n * reflect.dot(n);
  targetPosition = currentPosition + perpendicular * length;
}

bool hxCharacterController::stepUp(btCollisionWorld* world, btScalar dt) {
  btScalar h = stepHeight;
  const btScalar margin = sweepMargin();
  if (disableSlideUpDynamicObject && groundContact) {
    // Looks ahead along this step's move: nothing is climbed that is not static.
    const btScalar u = btMin(dt, velocityTimeInterval);
    btVector3 probe(carriedVelocity.x() * dt + u * walkDirection.x(), u * walkDirection.y(),
                    carriedVelocity.z() * dt + u * walkDirection.z());
    probe -= probe.dot(touchingNormal) * touchingNormal;
    if (probe.length2() > btScalar(0.000001)) {
      const btVector3 end = currentPosition + probe + probe / probe.length() * (margin + addedMargin);
      Sweep sweep(currentPosition, end, &ignoreList, ghost, additionalFilterMask);
      if (sweep.run(world, ghost, convexShape) && !isStatic(sweep.callback.m_hitCollisionObject)) h = 0;
    }
  }
  const btScalar rise = btMax(carriedVelocity.y(), btScalar(0)) * dt + btMax(verticalOffset, btScalar(0)) + h;
  targetPosition = currentPosition + kUp * rise;
  Sweep sweep(currentPosition + kUp * (margin + addedMargin), targetPosition, &ignoreList, ghost,
              additionalFilterMask);
  bool result = false;
  if (sweep.run(world, ghost, convexShape)) {
    updateTargetPositionBasedOnCollision(sweep.callback.m_hitNormalWorld);
    currentStepOffset = stepHeight;
    result = verticalOffset > 0;
  } else {
    currentStepOffset = h;
  }
  currentPosition = targetPosition;
  return result;
}

void hxCharacterController::stepForwardAndStrafe(btCollisionWorld* world, const btVector3& move) {
  targetPosition = currentPosition + move;
  if (touchingContact && normalizedDirection.dot(touchingNormal) > 0) {
    updateTargetPositionBasedOnCollision(touchingNormal);
  }

  const bool capsule = convexShape->getShapeType() == CAPSULE_SHAPE_PROXYTYPE;
  btScalar fraction = 1;
  bool wall = false;
  for (int i = 0; i < 10; ++i) {
    const btVector3 sweepBack = currentPosition - targetPosition;
    Sweep sweep(currentPosition, targetPosition, &ignoreList, ghost, additionalFilterMask);
    // A little less margin, so walls just touched do not stop the move; a capsule's margin is
    // its radius and cannot change.
    const btScalar margin = convexShape->getMargin();
    if (!capsule) convexShape->setMargin(margin - addedMargin * btScalar(0.5));
    const bool hit = sweep.run(world, ghost, convexShape);
    if (!capsule) convexShape->setMargin(margin);
    fraction -= sweep.callback.m_closestHitFraction;
    if (hit) {
      const btVector3 n = sweep.callback.m_hitNormalWorld;
      const btCollisionObject* object = sweep.callback.m_hitCollisionObject;
      updateTargetPositionBasedOnCollision(n);
      wall = btFabs(n.y()) < btScalar(0.5) && !isCharacter(object);
      // A sweep that hits has length: the library reports no hit for a sweep of no motion.
      if (object->getInternalType() == btCollisionObject::CO_RIGID_BODY) {
        auto* body = const_cast<btRigidBody*>(static_cast<const btRigidBody*>(object));
        if (body->getInvMass() != 0) {
          // Not woken: a sleeping body keeps sleeping with its new velocity.
          body->applyImpulse(pushImpulse * sweepBack / sweepBack.length(),
                             sweep.callback.m_hitPointWorld - body->getWorldTransform().getOrigin());
        }
      }
    } else {
      currentPosition = targetPosition;
    }
    if (fraction <= btScalar(0.01)) break;
  }
  touchingWall = wall;
}

void hxCharacterController::stepDown(btCollisionWorld* world, btScalar dt) {
  const btScalar drop =
      (btMax(-carriedVelocity.y(), btScalar(0)) + btMax(-verticalVelocity, btScalar(0))) * dt;
  const btScalar reach = drop > 0 && !airborne ? btMax(stepHeight, drop) : drop;
  const btVector3 end = targetPosition - kUp * (currentStepOffset + reach);
  Sweep sweep(currentPosition, end, &ignoreList, ghost, additionalFilterMask);
  const bool hit = sweep.run(world, ghost, convexShape);
  if (!airborne && landOnLedge(world, end, hit ? &sweep.callback.m_hitPointWorld : nullptr)) {
    targetPosition = end;
    verticalVelocity = verticalOffset = 0;
    return;
  }
  if (!hit) {
    targetPosition -= kUp * (currentStepOffset + drop);
    currentPosition = targetPosition;
    airborne = true;
    return;
  }
  const btScalar f = sweep.callback.m_closestHitFraction;
  const btVector3 n = sweep.callback.m_hitNormalWorld;
  const btCollisionObject* object = sweep.callback.m_hitCollisionObject;
  bool landed = false;
  const btVector3 p = currentPosition + (end - currentPosition) * f;
  btVector3 onEdge;
  if (n.y() > maxSlopeCosine && !isCharacter(object)) {
    currentPosition = p;
    groundContact = groundContact || isStatic(object);
    landed = true;
  } else if (standsOnEdge(world, sweep.callback, p, &onEdge)) {
    currentPosition = onEdge;
    groundContact = groundContact || isStatic(object);
    landed = true;
  } else {
    // Too steep, or another character: slide down along the surface for the rest of the way.
    btVector3 slide = kUp.cross(n).cross(n);
    if (slide.length() > btScalar(0.0001)) slide.normalize();
    const btScalar remaining = (1 - f) * (end - currentPosition).length();
    const btVector3 s = p + slide * remaining;
    if (verticalVelocity >= -1 && verticalVelocity <= 0) {
      Sweep along(p, s, &ignoreList, ghost, 0);
      along.callback.m_collisionFilterGroup = hxPhysicsFilterDefault;
      along.callback.m_collisionFilterMask = 0xFFFF;
      if (along.run(world, ghost, convexShape)) {
        currentPosition = p + (s - p) * along.callback.m_closestHitFraction;
        landed = along.callback.m_hitNormalWorld.y() > maxSlopeCosine;
      } else {
        currentPosition = s;
      }
    } else {
      currentPosition = s;
    }
  }
  targetPosition = end;
  airborne = !landed;
  if (landed) verticalVelocity = verticalOffset = 0;
}

// The library's sweeps let the shapes overlap by the world's allowed penetration (0.04) before
// they count a hit, so the step-down of a ghost that overhangs a ledge by less than that passes
// the ledge and lands below it, inside the ledge's edge, and the next recovery pushes the ghost
// back off: a walk of less than 0.04 a step (2.4 m/s) would never climb a step. A second sweep
// without that allowance finds the ledge the first one passed (met at a point higher than that
// sweep's hit point by more than the allowance); the character lands on it when it stands there,
// touching it. Only a character walking on the ground probes. True when it landed.
bool hxCharacterController::landOnLedge(btCollisionWorld* world, const btVector3& end, const btVector3* landing) {
  Sweep strict(currentPosition, end, &ignoreList, ghost, additionalFilterMask);
  // A sweep that starts touching something (beside a wall) finds nothing to land on.
  if (!strict.run(ghost, convexShape, 0) || !(strict.callback.m_closestHitFraction > 0)) return false;
  const btCollisionWorld::ClosestConvexResultCallback& hit = strict.callback;
  const btScalar allowance = world->getDispatchInfo().m_allowedCcdPenetration;
  // The same surface, which the first sweep met the allowance deeper, is no ledge.
  if (landing && !(hit.m_hitPointWorld.y() - landing->y() > allowance + kLedgeTolerance)) return false;
  if (!mayStandOn(hit.m_hitCollisionObject)) return false;
  const btVector3 at = currentPosition + (end - currentPosition) * hit.m_closestHitFraction;
  btVector3 placed = at;
  if (!(hit.m_hitNormalWorld.y() > maxSlopeCosine) && !standsOnEdge(world, hit, at, &placed)) return false;
  currentPosition = placed;
  groundContact = groundContact || isStatic(hit.m_hitCollisionObject);
  return true;
}

// The ledge and edge rules below climb: another character is never stood on, and with the
// slide-up flag set, nothing that is not static.
bool hxCharacterController::mayStandOn(const btCollisionObject* object) const {
  return !isCharacter(object) && (isStatic(object) || !disableSlideUpDynamicObject);
}

// The sweeps meet an edge on the rounded margins of the ghost and of the edge, so the hit normal
// leans between the edge's faces (a box ghost that overhangs a step by less than about 0.023
// gets one too steep to land on, and slides back off), and a face met with the allowed overlap
// can report a leaning normal too. Such a hit is ground when the face it lies on is walkable,
// judged by a short ray down through the hit point just past it (away from the ghost, onto the
// face under the ghost's overhang), and when there is walkable ground under the ghost's centre
// no more than the step height below that face (so a round ghost rolls off a drop instead of
// hanging on its edge, and no higher step is climbed). A steep slope's own face stays steep.
// The character is placed with its lowest point on that face: resting lower, on the rounding,
// the box-box contacts of the next recovery would see it inside the edge and push it back off.
bool hxCharacterController::standsOnEdge(btCollisionWorld* world,
                                         const btCollisionWorld::ClosestConvexResultCallback& hit,
                                         const btVector3& at, btVector3* placed) const {
  if (!mayStandOn(hit.m_hitCollisionObject)) return false;
  btVector3 away(-hit.m_hitNormalWorld.x(), 0, -hit.m_hitNormalWorld.z());
  if (!(away.length2() > btScalar(1e-8))) return false;
  away.normalize();
  const btScalar reach = sweepMargin() + addedMargin;
  const btVector3 column = hit.m_hitPointWorld + away * (addedMargin * btScalar(0.5));
  btCollisionWorld::ClosestRayResultCallback face(column + kUp * reach, column - kUp * reach);
  auto* object = const_cast<btCollisionObject*>(hit.m_hitCollisionObject);
  btCollisionWorld::rayTestSingle(placedAt(face.m_rayFromWorld), placedAt(face.m_rayToWorld), object,
                                  object->getCollisionShape(), object->getWorldTransform(), face);
  // A ray that starts inside the object (beside a wall) reports nothing to stand on.
  if (!face.hasHit() || !(face.m_closestHitFraction > 0) || !(face.m_hitNormalWorld.y() > maxSlopeCosine))
    return false;

  // Ground under the centre no more than the step height below the face.
  const btScalar faceHeight = face.m_hitPointWorld.y();
  const btVector3 below(at.x(), faceHeight - stepHeight, at.z());
  RayCallback ground(at, below, &ignoreList);
  useGhostFilter(&ground, ghost, additionalFilterMask);
  // The whole world: the ground below a raised ghost need not overlap it.
  world->rayTest(at, below, ground);
  if (!ground.hasHit() || !(ground.m_hitNormalWorld.y() > maxSlopeCosine)) return false;
  btVector3 lo, hi;
  convexShape->getAabb(placedAt(at), lo, hi);
  *placed = at + kUp * btMax(faceHeight - lo.y(), btScalar(0));
  return true;
}

// The capsule is the character's own size: an entity matrix that scales (a figure drawn larger)
// places it by its rotation and translation alone, or Bullet would stretch the capsule with its
// basis. A matrix without scale goes on as it is.
void hxCharacterController::setTransform(hxCharacterController* controller, const Matrix4x4& entity) {
  auto* ghost = static_cast<hxPhysicsGhostObject*>(controller->ghost);
  float scale[3];
  const Matrix4x4 placed = hxHasScale(entity) ? hxSplitScale(entity, scale) : entity;
  controller->velocity = btVector3(0, 0, 0);
  controller->extrapolatedPosition = (hxToBtTransform(placed) * ghost->offset).getOrigin();
  hxPhysicsGhostObject::setTransform(ghost, placed);
}

void hxCharacterController::getGhostTransform(Matrix4x4* out, const hxCharacterController* controller) {
  *out = hxFromBtTransform(controller->ghost->getWorldTransform());
}

void hxCharacterController::getPredictedTransform(Matrix4x4* out, const hxCharacterController* controller,
                                                  btScalar dt) {
  const auto* ghost = static_cast<const hxPhysicsGhostObject*>(controller->ghost);
  const btScalar a = dt * controller->yawRate;
  const btScalar c = btCos(a), s = btSin(a);
  const btMatrix3x3 turn(c, 0, s, 0, 1, 0, -s, 0, c);
  const btTransform pose(ghost->getWorldTransform().getBasis() * turn, controller->extrapolatedPosition);
  *out = hxFromBtTransform(pose * ghost->offset.inverse());
}
