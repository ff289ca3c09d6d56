// The vehicle controller and the vehicle physics object: creation from a kind-4 definition,
// ground alignment with its tilt limit, resting, jumping, speed, reset, and the transforms it
// exchanges with its entity.
#include "tests/physics/physics_object_fixture.h"
#include "tests/physics/vehicle_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Angle in degrees between two directions.
float degreesBetween(const btVector3& a, const btVector3& b) {
  // The dot product is clamped to [-1, 1] so that rounding cannot make acos return NaN; 57.29578
  // converts radians to degrees.
  const btScalar c = btMax(btScalar(-1), btMin(btScalar(1), a.normalized().dot(b.normalized())));
  return float(btAcos(c) * 57.29578f);
}

// Column 0 is the side axis, column 1 is up and column 2 is forward, as the tests read them.
btVector3 axis(const hxVehicleController* c, int column) {
  return c->ghost->getWorldTransform().getBasis().getColumn(column);
}

// A static slab tilted by angle about x (descending toward +z), its top surface through
// (0, top, 0).
btTransform slopePose(float angle, float top) {
  // The slab's half height is 0.5, so its centre is pushed down by 0.5 along its own turned y
  // axis, which puts the top face through (0, top, 0).
  btTransform t(btQuaternion(btVector3(1, 0, 0), angle));
  t.setOrigin(btVector3(0, top, 0) - t.getBasis() * btVector3(0, 0.5f, 0));
  return t;
}

}  // namespace

class VehicleControllerTest : public VehicleFixture {
 protected:
  btRigidBody* slope(float angle) {
    // A fixed body (mass 0), with half extents 30 × 0.5 × 30, large enough that the vehicle never
    // reaches an edge.
    btRigidBody* body = addBody(new btBoxShape(btVector3(30, 0.5f, 30)), 0, btVector3(0, 0, 0), 2);
    const btTransform t = slopePose(angle, 0);
    // Both the body and its motion state take the pose, and the bounding box is refreshed so the
    // next step's collision search sees the slab where it now is.
    body->setWorldTransform(t);
    body->getMotionState()->setWorldTransform(t);
    world->dynamicsWorld->updateSingleAabb(body);
    return body;
  }
};

TEST_F(VehicleControllerTest, FactoryBuildsAControllerWithTheDefinitionsParametersAtRest) {
  hxPhysicsVehicle* vehicle = makeVehicle();
  ASSERT_NE(vehicle, nullptr);
  EXPECT_EQ(vehicle->heap, heap());
  const hxVehicleController* c = vehicle->controller;
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(c->jumpSpeed, 8);
  EXPECT_FLOAT_EQ(c->gravity, 20);
  EXPECT_FLOAT_EQ(c->turnSmoothingRate, 5);
  EXPECT_EQ(c->convexShape, c->ghost->getCollisionShape());
  EXPECT_TRUE(c->onGround);
  EXPECT_FALSE(c->jumping);
  EXPECT_EQ(c->forwardReference, btVector3(0, 0, 1));
  EXPECT_EQ(c->verticalVelocity, 0);
  EXPECT_EQ(c->getSpeed(), 0);
}

TEST_F(VehicleControllerTest, PlacementSetsForwardReferenceAndTheDrawnPoseAndEntersAsAnAction) {
  hxPhysicsVehicle* vehicle = makeVehicle();
  ASSERT_NE(vehicle, nullptr);
  // A quarter turn about y makes the entity's forward row +x, which becomes the forward reference.
  const Matrix4x4 entity = placed(1.5707964f, 3, 4, 5);  // row 2 = (1, 0, 0)
  hxPhysicsWorld::addObject(world, vehicle, entity);
  hxVehicleController* c = vehicle->controller;
  EXPECT_NEAR(c->forwardReference.x(), 1, 1e-6f);
  EXPECT_NEAR(c->forwardReference.y(), 0, 1e-6f);
  EXPECT_NEAR(c->forwardReference.z(), 0, 1e-6f);
  Matrix4x4 out;
  hxVehicleController::getGhostTransform(&out, c);
  expectNear(out, entity);
  hxVehicleController::getTransform(&out, c);
  expectNear(out, entity);
  // Adding the vehicle registers the controller as the world's one action, and removing it takes
  // both the action and the ghost out.
  EXPECT_EQ(world->dynamicsWorld->actionCount(), 1);
  EXPECT_EQ(world->dynamicsWorld->action(0), c);
  hxPhysicsWorld::removeObject(world, vehicle);
  EXPECT_EQ(world->dynamicsWorld->actionCount(), 0);
  EXPECT_EQ(world->dynamicsWorld->getNumCollisionObjects(), 0);
  vehicle->dynamicsWorld = nullptr;
}

TEST_F(VehicleControllerTest, OnFlatGroundTurnsUprightAlongTheReferenceAndNeverFacesItsMotion) {
  addGround();
  // Placed pitched and rolled: the reference is the tilted Z axis, projected on the ground.
  btTransform tilted(btQuaternion(btVector3(0, 1, 0), 0.6f) * btQuaternion(btVector3(1, 0, 0), 0.3f) *
                     btQuaternion(btVector3(0, 0, 1), 0.2f));
  tilted.setOrigin(btVector3(0, 2, 0));
  hxVehicleController* c = addVehicle(hxFromBtTransform(tilted));
  ASSERT_NE(c, nullptr);
  btVector3 expected = c->forwardReference;
  expected.setY(0);
  c->setHorizontalSpeed(3);  // sideways: the heading must not turn towards it
  // After 180 steps, up must be within 0.1 degree of +y and forward within 0.1 degree of that
  // heading.
  step(180);
  EXPECT_LT(degreesBetween(axis(c, 1), btVector3(0, 1, 0)), 0.1f);
  EXPECT_LT(degreesBetween(axis(c, 2), expected), 0.1f);
  EXPECT_TRUE(c->onGround);
}

TEST_F(VehicleControllerTest, AVehicleNeverPlacedFacesPlusZ) {
  addGround();
  hxPhysicsVehicle* vehicle = makeVehicle();
  ASSERT_NE(vehicle, nullptr);
  hxVehicleController* c = vehicle->controller;
  // Into the world without the placement that would set the reference.
  c->ghost->setWorldTransform(btTransform(btQuaternion(btVector3(0, 1, 0), 1.0f), btVector3(0, 0.5f, 0)));
  world->dynamicsWorld->addAction(c);
  world->dynamicsWorld->addCollisionObject(c->ghost, 1, 0xFFFF);
  step(180);
  EXPECT_LT(degreesBetween(axis(c, 2), btVector3(0, 0, 1)), 0.1f);
  EXPECT_LT(degreesBetween(axis(c, 1), btVector3(0, 1, 0)), 0.1f);
  world->dynamicsWorld->removeAction(c);
  world->dynamicsWorld->removeCollisionObject(c->ghost);
}

TEST_F(VehicleControllerTest, TheUpAxisFollowsASlopeUpToFortyFiveDegreesAboutItsOwnX) {
  struct Case {
    float slopeDegrees;
    btVector3 up;  // expected
  };
  const float r = 0.017453292f;
  // A 20-degree slope tilts up by 20 degrees about x; a 50-degree slope is held at the 45-degree
  // limit, where up.y is cos 45°, about 0.7071.
  const Case cases[] = {
      {20, btVector3(0, std::cos(20 * r), std::sin(20 * r))},
      {50, btVector3(0, std::cos(45 * r), std::sin(45 * r))},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.slopeDegrees);
    slope(k.slopeDegrees * r);
    hxVehicleController* c = addVehicle(placed(0, 0, 3, 0));
    ASSERT_NE(c, nullptr);
    step(180);
    EXPECT_LT(degreesBetween(axis(c, 1), k.up), 0.1f);
    EXPECT_LT(degreesBetween(axis(c, 0), btVector3(1, 0, 0)), 0.1f);
    if (k.slopeDegrees > 45) {
      EXPECT_NEAR(axis(c, 1).y(), std::cos(45 * r), 1e-5f) << "exactly the limit";
    }
    // The vehicle and the slab are removed so that the next case starts on an empty world.
    hxPhysicsWorld::removeObject(world, vehicles.back());
    vehicles.back()->dynamicsWorld = nullptr;
    removeBodies();
  }
}

TEST_F(VehicleControllerTest, RestingOnStaticGroundStaysOnGroundWithoutFalling) {
  addGround();
  hxVehicleController* c = addVehicle(placed(0, 0, kVehicleHalfHeight, 0));
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < 120; ++i) {
    step();
    ASSERT_TRUE(c->onGround) << "step " << i;
    // Resting never builds a downward velocity across 120 steps, and the height stays within 0.05
    // of the half height.
    ASSERT_GE(c->verticalVelocity, 0) << "step " << i;
  }
  EXPECT_NEAR(c->ghost->getWorldTransform().getOrigin().y(), kVehicleHalfHeight, 0.05f);
}

TEST_F(VehicleControllerTest, JumpAddsOncePerAirbornePhaseAndAddsToARisingVelocity) {
  addGround();
  hxVehicleController* c = addVehicle(placed(0, 0, kVehicleHalfHeight, 0));
  ASSERT_NE(c, nullptr);
  step(10);
  ASSERT_TRUE(c->onGround);
  c->verticalVelocity = 3;  // already rising
  c->jump();
  // The jump adds its jumpSpeed of 8 to the 3 already rising, giving 11.
  EXPECT_FLOAT_EQ(c->verticalVelocity, 11);
  EXPECT_TRUE(c->jumping);
  c->jump();
  EXPECT_FLOAT_EQ(c->verticalVelocity, 11) << "a second jump before landing";
  step(5);
  EXPECT_FALSE(c->onGround);
  const float airborne = c->verticalVelocity;
  // Jumping is ignored while airborne, and landing clears the jumping flag.
  c->jump();
  EXPECT_EQ(c->verticalVelocity, airborne);
  step(120);
  EXPECT_TRUE(c->onGround);
  EXPECT_FALSE(c->jumping) << "landing ends the jump";
}

TEST_F(VehicleControllerTest, SpeedOfAVehicleFallingAtRestIsItsFallSpeed) {
  hxVehicleController* c = addVehicle(placed(0, 0, 50, 0));
  ASSERT_NE(c, nullptr);
  step(30);
  EXPECT_FALSE(c->onGround);
  // Gravity 20 over 30 steps gives 20 × 30 × kVehicleStep.
  EXPECT_NEAR(c->getSpeed(), 20 * 30 * kVehicleStep, 1e-3f);
  c->setForwardSpeed(3);
  c->setHorizontalSpeed(4);
  // The 100 is that fall speed squared, so the fall is 10, and the speed is the length of (3, 4,
  // 10), which is √125.
  EXPECT_NEAR(c->getSpeed(), std::sqrt(9 + 16 + 100.0f), 1e-3f);
}

TEST_F(VehicleControllerTest, ResetClearsMotionButKeepsTheGhostsTransform) {
  addGround();
  hxVehicleController* c = addVehicle(placed(0.4f, 1, 3, 2));
  ASSERT_NE(c, nullptr);
  c->setForwardSpeed(5);
  step(20);
  const btTransform before = c->ghost->getWorldTransform();
  c->jumping = true;
  c->reset();
  EXPECT_EQ(c->getSpeed(), 0);
  EXPECT_TRUE(c->onGround);
  EXPECT_FALSE(c->jumping);
  EXPECT_EQ(c->targetRotation, btQuaternion::getIdentity());
  // Reset clears motion and the interpolated pose, but leaves the ghost where it stood.
  EXPECT_EQ(c->interpolatedTransform.getOrigin(), btVector3(0, 0, 0));
  EXPECT_EQ(c->ghost->getWorldTransform().getOrigin(), before.getOrigin());
  EXPECT_EQ(c->ghost->getWorldTransform().getRotation(), before.getRotation());
}

TEST_F(VehicleControllerTest, InterpolationMovesAheadAndTurnsTowardsTheTarget) {
  addGround();
  hxVehicleController* c = addVehicle(placed(0, 0, kVehicleHalfHeight, 0));
  ASSERT_NE(c, nullptr);
  c->setForwardSpeed(6);
  step(30);
  const btVector3 origin = c->ghost->getWorldTransform().getOrigin();
  // Looking 0.01 seconds past the last step, forward 6 on +z moves the pose 0.06 ahead.
  hxPhysicsWorld::interpolate(world, 0.01f);
  const btVector3 ahead = c->interpolatedTransform.getOrigin() - origin;
  EXPECT_NEAR(ahead.z(), 0.06f, 1e-4f);
  EXPECT_NEAR(ahead.y(), 0.01f * c->verticalVelocity, 1e-4f) << "on the ground: no fall";
  Matrix4x4 drawn;
  hxVehicleController::getTransform(&drawn, c);
  // The drawn transform's translation z, element 14, is the interpolated origin's z.
  EXPECT_NEAR(drawn.m[14], c->interpolatedTransform.getOrigin().z(), 1e-5f);
}
