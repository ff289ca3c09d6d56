// hxCharacterController: moves one character kinematically through a physics world. It is an
// action of the dynamics world: once per library step it resolves the ghost's penetrations,
// rises by the step height (or the jump), moves and slides along what it hits, then snaps down
// onto walkable ground or falls under its own gravity; between steps the interpolation pass
// places it ahead by its last velocity. It moves the ghost and convex shape it is built over but
// owns neither. Made by the character physics object on the physics heap (the library's
// allocator); game-update thread only. Like physics_bullet.h, only engine/physics sources and the
// physics tests and benchmarks include it.
#pragma once
#include "engine/physics/physics_bullet.h"

class hxCharacterController : public hxPhysicsAction {
 public:
  BT_DECLARE_ALIGNED_ALLOCATOR();

  // ghost must stay alive as long as the controller; the exchange functions below need it to be
  // an hxPhysicsGhostObject.
  hxCharacterController(btPairCachingGhostObject* ghost, btConvexShape* convexShape, btScalar stepHeight);
  ~hxCharacterController() override;

  void updateAction(btCollisionWorld* world, btScalar dt) override;
  void debugDraw(btIDebugDraw*) override {}
  // extrapolatedPosition = ghost origin + velocity x time.
  void updateInterpolated(btCollisionWorld* world, btScalar time) override;
  // The walk velocity, which moves the character only while a time interval lasts.
  virtual void setWalkDirection(const btVector3& walk);
  // Walks at velocity for time seconds (replacing what remained).
  virtual void setVelocityForTimeInterval(const btVector3& velocity, btScalar time);

  bool onGround() const;
  bool canJump() const;
  // False (nothing changes) once the air jump is used and the character has not landed.
  bool jump();
  void resetDoubleJump() { airJumpUsed = false; }
  bool isTouchingWall() const { return touchingWall; }
  btScalar getGravity() const { return gravity; }
  void setGravity(btScalar value) { gravity = value; }
  btScalar getVerticalVelocityWS() const { return verticalVelocity; }
  void setVerticalVelocityWS(btScalar value) { verticalVelocity = value; }
  bool isOnGround() const { return onGround(); }
  void setAngularVelocityForTime(btScalar degreesPerSecond, btScalar time);
  void setVelocityForTimeWS(const btVector3& v, btScalar time) { setVelocityForTimeInterval(v, time); }
  // v in the character's own axes (the ghost's current rotation).
  void setVelocityForTimeLS(const btVector3& v, btScalar time);
  void setIsDisableSlideUpDynamicObject(bool value) { disableSlideUpDynamicObject = value; }
  void addIgnoreCollisionObject(btCollisionObject* object) { ignoreList.push_back(object); }
  // The first equal entry is replaced by the last one; nothing when absent.
  void removeIgnoreCollisionObject(btCollisionObject* object);
  void setAdditionalFilterMask(int32_t mask) { additionalFilterMask = uint32_t(mask); }
  void setMaxSlope(btScalar radians);
  // Back to rest: motion, timers and flags; parameters, the ignore list and the filters stay.
  void reset();

  // Sets the ghost's pose from an entity transform; velocity 0 and the extrapolated position at
  // the ghost's new origin.
  static void setTransform(hxCharacterController* controller, const Matrix4x4& entity);
  // The ghost's world transform: the shape's pose, offset applied.
  static void getGhostTransform(Matrix4x4* out, const hxCharacterController* controller);
  // The entity transform of the ghost turned by dt x yawRate about its up axis and placed at the
  // extrapolated position.
  static void getPredictedTransform(Matrix4x4* out, const hxCharacterController* controller, btScalar dt);

  btAlignedObjectArray<btCollisionObject*> ignoreList;  // entry 0 is the ghost
  btPairCachingGhostObject* ghost;
  btConvexShape* convexShape;
  btScalar verticalVelocity = 0;  // up is +Y
  btScalar verticalOffset = 0;    // this step's vertical displacement
  btScalar fallSpeed = 55;
  btScalar jumpSpeed = 10;  // also the cap of upward speed
  btScalar maxSlopeRadians;
  btScalar maxSlopeCosine;
  btScalar gravity = btScalar(29.4);
  btScalar stepHeight;
  btScalar addedMargin = btScalar(0.02);
  btVector3 walkDirection{0, 0, 0};  // world space, per second
  btVector3 normalizedDirection{0, 0, 0};
  btVector3 currentPosition{0, 0, 0};  // working position of a step
  btScalar currentStepOffset = 0;      // how far the last step-up rose
  btVector3 targetPosition{0, 0, 0};
  btManifoldArray manifolds;  // recovery scratch
  bool touchingContact = true;
  bool groundContact = true;  // walkable ground of a static object touched this step
  bool disableSlideUpDynamicObject = false;
  bool touchingWall = false;
  btVector3 touchingNormal{0, -1, 0};  // of the deepest penetration against a static object
  bool wasOnGround = false;
  bool airborne = false;  // while set, step-down does not snap to the ground
  bool airJumpUsed = false;
  btScalar velocityTimeInterval = 0;
  uint32_t additionalFilterMask = 0;  // low 16 bits join every sweep's mask
  btVector3 velocity{0, 0, 0};        // last step's displacement / dt
  btVector3 extrapolatedPosition{0, 0, 0};
  btScalar yawRate = 0;  // radians per second about +Y
  btScalar yawTime = 0;
  btVector3 carriedVelocity{0, 0, 0};  // a moving platform's, for the next step only
  btScalar carriedYawRate = 0;
  btScalar pushImpulse = 0;  // given to rigid bodies the forward sweep hits

 private:
  bool recoverFromPenetration(btCollisionWorld* world);
  void playerStep(btCollisionWorld* world, btScalar dt);
  bool stepUp(btCollisionWorld* world, btScalar dt);
  void stepForwardAndStrafe(btCollisionWorld* world, const btVector3& move);
  void stepDown(btCollisionWorld* world, btScalar dt);
  void updateTargetPositionBasedOnCollision(const btVector3& normal);
  // Lands the step-down on a ledge its sweep passed (see the definition); landing is the hit
  // point of that sweep (null: it hit nothing). True when it landed.
  bool landOnLedge(btCollisionWorld* world, const btVector3& end, const btVector3* landing);
  // Whether a step-down hit whose normal is too steep, with the ghost at at, is an edge the
  // character stands on (see the definition); placed is where it then stands.
  bool standsOnEdge(btCollisionWorld* world, const btCollisionWorld::ClosestConvexResultCallback& hit,
                    const btVector3& at, btVector3* placed) const;
  // Whether those two rules may land the character on object.
  bool mayStandOn(const btCollisionObject* object) const;
  // The collision margin the sweeps are measured with.
  btScalar sweepMargin() const;
};

// The sweeps' callback: the closest hit that is not in the ignore list, among objects that pass
// the filter and take contact response. A hit on a mesh triangle counts as one on the flat
// surface it lies in when it is on a seam inside that surface, and only when the sweep moves
// toward it, as on a box.
struct hxCharacterSweepCallback : public btCollisionWorld::ClosestConvexResultCallback {
  hxCharacterSweepCallback(const btVector3& from, const btVector3& to,
                           const btAlignedObjectArray<btCollisionObject*>* ignoreList)
      : ClosestConvexResultCallback(from, to), ignoreList(ignoreList) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override;
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override;

  const btAlignedObjectArray<btCollisionObject*>* ignoreList;
};

// What a recovery pass does with one penetrating contact point (distance d < 0) of its ghost;
// sign turns the point's normal n into the direction that pushes the ghost out of other.
struct hxGhostContactVisitor {
  virtual void penetration(const btCollisionObject* other, btScalar sign, const btVector3& n, btScalar d) = 0;

 protected:
  ~hxGhostContactVisitor() = default;
};

// The walk both controllers' recovery passes share: refreshes the ghost's proxy bounds and pair
// cache at its current place, then visits every penetrating point of its manifolds, skipping
// pairs with an object that takes no contact response and pairs with an object of the ignore
// list after its entry 0 (the ghost; the list may be null). A point on a seam inside a flat
// mesh surface comes with the surface's normal. manifolds is the caller's scratch.
void hxWalkGhostPenetrations(btCollisionWorld* world, btPairCachingGhostObject* ghost, const btConvexShape* shape,
                             const btAlignedObjectArray<btCollisionObject*>* ignoreList, btManifoldArray& manifolds,
                             hxGhostContactVisitor& visitor);
