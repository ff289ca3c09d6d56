// The physics component classes over a real world stepped by its update, components made from
// definition files and a real script host: the character's jump sequence and turn, the vehicle's
// jump and speed, re-filtering a rigid-body set in and out of a world, the trigger region's
// constants, shape size and touches, and the refusals of other component types.
#include <string>

#include "engine/physics/collision_shape_component.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/rigid_body_component.h"
#include "engine/physics/trigger_region_component.h"
#include "tests/support/script_host.h"
#include "tests/physics/physics_component_fixture.h"

namespace {

using Character = hxGameEntityComponentPhysicsCharacter;
using Vehicle = hxGameEntityComponentPhysicsVehicle;
using RigidBody = hxGameEntityComponentPhysicsRigidBody;
using Trigger = hxGameEntityComponentPhysicsTriggerRegion;

// Fixture joining the physics component world with a script host. SetUp writes a one-body set,
// "crate", with a single primitive (0, 0.5, 0.5, 0.5) under crate.phy. It binds C, V, R and T to
// the component classes and defines P, which prints a vector as "x y z".
class PhysicsComponentClasses : public PhysicsComponentTest, protected TestScriptHost {
 protected:
  void SetUp() override {
    // The base world is set up before the host starts. TearDown reverses this, stopping the host
    // before the base is torn down.
    PhysicsComponentTest::SetUp();
    ASSERT_TRUE(startHost());
    PhysicsFile set;
    set.kind = 0;
    PhysicsBody crate;
    crate.name = "crate";
    crate.shapes = {physicsPrimitive(0, 0.5f, 0.5f, 0.5f)};
    set.bodies = {crate};
    put("crate.phy", set.bytes());
    run("C, V, R, T = GameEntityComponentPhysicsCharacter, GameEntityComponentPhysicsVehicle, "
        "GameEntityComponentPhysicsRigidBody, GameEntityComponentPhysicsTriggerRegion "
        "function P(v) return Vector3.x(v) .. ' ' .. Vector3.y(v) .. ' ' .. Vector3.z(v) end");
  }
  void TearDown() override {
    stopHost();
    PhysicsComponentTest::TearDown();
  }
  // A ray straight down through x = 5 with the mask; true on a hit.
  bool rayHits(uint16_t mask) {
    hxPhysicsRayHit hit{};
    // The ray's own group is 0xFFFF, so only the mask differs between calls.
    return hxPhysicsWorld::rayQuery(game->physicsWorld, {5, 10, 0}, {5, 2, 0}, 0xFFFF, mask, &hit);
  }
};

TEST_F(PhysicsComponentClasses, TheCharacterJumpsFromTheGroundThenOnceInTheAir) {
  makeWorld();
  auto* c = place<Character>(TypePhysicsCharacter, "phys/character.phy", placed(0, 0, kHalfHeight + 0.1f, 0));
  ASSERT_NE(c->character(), nullptr);
  setGlobal("c", c);
  // The character, placed at kHalfHeight + 0.1, is stepped sixty times before its ground and jump
  // state is read.
  for (int i = 0; i < 60; ++i) frame(hxGameWorldFixedStep);
  // On the ground the jump succeeds and leaves the ground. canJump stays true afterwards: one jump
  // is still left in the air.
  EXPECT_EQ(run("return C.isOnGround(c), C.canJump(c), C.jump(c), C.isOnGround(c), C.canJump(c)"),
            "true,true,true,false,true");
  frame(hxGameWorldFixedStep);
  // One step later the air jump succeeds and uses it up. A third jump is refused until
  // resetDoubleJump.
  EXPECT_EQ(run("return C.jump(c), C.canJump(c), C.jump(c)"), "true,false,false");
  EXPECT_EQ(run("C.resetDoubleJump(c) return C.canJump(c), C.getCharacter(c) ~= nil"), "true,true");
  // Gravity and vertical velocity read back exactly as written, 12.5 and -3.
  EXPECT_EQ(run("C.setGravity(c, 12.5) C.setVerticalVelocityWS(c, -3) return C.getGravity(c), "
                "C.getVerticalVelocityWS(c), C.isTouchingWall(c)"),
            "12.5,-3,false");
  // The reset keeps the ignore list (here: the character's own ghost and a crate's body).
  hxCharacterController* controller = c->character()->controller;
  setGlobal("crate", place<RigidBody>(TypePhysicsRigidBody, "phys/crate.phy", placed(0, 20, 3, 0), "crate"));
  run("PhysicsCharacter.addIgnoreCollisionObject(C.getCharacter(c), PhysicsRigidBody.getRigidBody(R.getRigidBody(crate), "
      "0)) C.reset(c)");
  EXPECT_EQ(controller->ignoreList.size(), 2);
  EXPECT_EQ(controller->verticalVelocity, 0.0f);
}

TEST_F(PhysicsComponentClasses, AQuarterTurnThenALocalVelocityMovesAlongTheTurnedAxis) {
  makeWorld();
  auto* c = place<Character>(TypePhysicsCharacter, "phys/character.phy", placed(0, 0, kHalfHeight + 0.1f, 0));
  setGlobal("c", c);
  for (int i = 0; i < 30; ++i) frame(hxGameWorldFixedStep);
  run("C.setAngularVelocityForTime(c, 90, 1)");
  // 90 degrees over 1 second is stored as a yaw rate of pi/2, about 1.5707964 radians per second.
  EXPECT_FLOAT_EQ(c->character()->controller->yawRate, 1.5707964f);
  for (int i = 0; i < 75; ++i) frame(hxGameWorldFixedStep);
  // Row 2 (the rotated Z axis) of a quarter turn about +Y is +X (or -X); it no longer turns.
  const Matrix4x4 turned = *c->owner->getWorldTransform();
  EXPECT_NEAR(std::fabs(turned.m[8]), 1.0f, 0.01f);
  // A positive rate turns about +Y by the right hand: the front (+Z) comes round to +X.
  EXPECT_NEAR(turned.m[8], 1.0f, 0.01f);
  // x and z are recorded before a local +Z velocity of 1 for 1 second. The expected move is 0.5
  // times m[8], about 0.5 along x, with z within 0.05 of where it was.
  const float x0 = turned.m[12], z0 = turned.m[14];
  run("C.setVelocityForTimeLS(c, Vector3.create(0, 0, 1), 1)");
  for (int i = 0; i < 30; ++i) frame(hxGameWorldFixedStep);
  const Matrix4x4* after = c->owner->getWorldTransform();
  EXPECT_NEAR(after->m[12] - x0, turned.m[8] * 0.5f, 0.05f);
  EXPECT_NEAR(after->m[14] - z0, 0.0f, 0.05f);
}

TEST_F(PhysicsComponentClasses, TheVehicleJumpsOnlyWhenItMayAndReportsItsSpeed) {
  makeWorld();
  auto* v = place<Vehicle>(TypePhysicsVehicle, "phys/vehicle.phy", placed(0, 0, 2, 0));
  ASSERT_NE(v->vehicle(), nullptr);
  setGlobal("v", v);
  hxVehicleController* controller = v->vehicle()->controller;
  // jumpSpeed is written straight into the controller, so the jump's vertical velocity should be
  // exactly 4.
  controller->jumpSpeed = 4;
  run("V.reset(v) V.setForwardSpeed(v, 3) V.setHorizontalSpeed(v, 4)");
  // Forward 3 and horizontal 4 give a speed of sqrt(9 + 16) = 5.
  EXPECT_EQ(run("return V.getSpeed(v)"), "5");
  // jump returns nothing, so the chunk prints an empty string.
  EXPECT_EQ(run("return V.jump(v)"), "");
  EXPECT_FLOAT_EQ(controller->verticalVelocity, 4.0f);
  run("V.jump(v)");  // already jumping: nothing more
  EXPECT_FLOAT_EQ(controller->verticalVelocity, 4.0f);
  // The vertical 4 now counts in the speed: sqrt(9 + 16 + 16) = sqrt(41), about 6.403.
  EXPECT_NEAR(std::stod(run("return V.getSpeed(v)")), std::sqrt(9.0 + 16 + 16), 1e-5);
}

TEST_F(PhysicsComponentClasses, ReFilteringTakesEffectInAWorldAndOnTheNextAdd) {
  makeWorld();
  auto* r = place<RigidBody>(TypePhysicsRigidBody, "phys/crate.phy", placed(0, 5, 3, 0), "crate");
  ASSERT_NE(r->rigidBody, nullptr);
  setGlobal("r", r);
  frame(hxGameWorldFixedStep);
  EXPECT_TRUE(rayHits(1));
  // Custom1 is 64. After the next step, mask 1 no longer reaches the crate and mask 64 does.
  run("R.setFilterGroup(r, PhysicsCollisionFilter.Custom1)");
  frame(hxGameWorldFixedStep);
  EXPECT_FALSE(rayHits(1));
  EXPECT_TRUE(rayHits(64));
  // The crate set has one body, so index 1 gives the fallback 0 and logs "refused body 1".
  EXPECT_EQ(run("return R.getFilterGroup(r, 0), R.getFilterGroup(r, 1), R.getRigidBody(r) ~= nil"), "64,0,true");
  // All, -1, is kept as its low 16 bits, 65535.
  EXPECT_EQ(run("R.setFilterGroup(r, PhysicsCollisionFilter.All) return R.getFilterGroup(r, 0)"), "65535");
  EXPECT_TRUE(log.contains("getFilterGroup refused body 1"));
  run("R.setLinearVelocity(r, Vector3.create(1, 2, 3))");
  // The velocity set through the component reaches body 0 of its set.
  EXPECT_FLOAT_EQ(r->rigidBody->bodies[0]->getLinearVelocity().y(), 2.0f);

  // Out of any world the group is stored and the bodies enter with it.
  game->removeEntityImmediate(r->owner);
  run("R.setFilterGroup(r, PhysicsCollisionFilter.Custom2)");
  ASSERT_TRUE(game->addEntityImmediate(r->owner, placed(0, 5, 3, 0)));
  // Custom2 is 128. It was set while the entity was out of the world, and shows in the broadphase
  // handle once the entity is added back.
  EXPECT_EQ(r->rigidBody->bodies[0]->getBroadphaseHandle()->m_collisionFilterGroup, 128);
}

TEST_F(PhysicsComponentClasses, TheTriggerRegionPublishesItsKeysSizeAndTouches) {
  makeWorld();
  auto* t = place<Trigger>(TypePhysicsTriggerRegion, "phys/trigger.phy", placed(0, 0, 1, 0), "zone");
  auto* c = place<Character>(TypePhysicsCharacter, "phys/character.phy", placed(0, 6, kHalfHeight, 0), "walker");
  setGlobal("t", t);
  frame(hxGameWorldFixedStep);
  EXPECT_EQ(run("return T.TouchEventName, T.UnTouchEventName, T.EventKeyTouchPosition, T.EventKeyTouchNormal, "
                "T.EventKeyTouchObject, T.EventKeyTouchEntity, T.EventKeyTouchComponent"),
            "SV_touch,SV_unTouch,tPos,tNor,tObj,tEnt,tCmp");
  // Shape 0 of the trigger has size 1 1 1.
  EXPECT_EQ(run("return P(T.getShapeSize(t, 0)), T.getTriggerRegion(t) ~= nil"), "1 1 1,true");
  // isTouchingEntity takes an entity handle. The chunk is built once and run again after each
  // change.
  const std::string touching = "return T.isTouchingEntity(t, " + std::to_string(c->owner->handle) + ")";
  EXPECT_EQ(run(touching), "false");
  // Moving the character inside gives no touch until the next fixed step. 12345 is a handle of no
  // entity here.
  c->owner->setWorldTransform(placed(0, 0.5f, kHalfHeight, 0));
  EXPECT_EQ(run(touching), "false") << "not before the step that detects it";
  frame(hxGameWorldFixedStep);
  EXPECT_EQ(run(touching), "true");
  EXPECT_EQ(run("return T.isTouchingEntity(t, 12345)"), "false");
}

TEST_F(PhysicsComponentClasses, OtherTypesAndInertComponentsGiveTheFallbacks) {
  makeWorld();
  auto* v = place<Vehicle>(TypePhysicsVehicle, "phys/vehicle.phy", placed(0, 0, 2, 0));
  // The vehicle is a component of another type. The character is loaded from phys/missing.phy, so
  // it has no physics object.
  auto* inert = place<Character>(TypePhysicsCharacter, "phys/missing.phy", placed(0, 3, 2, 0), "inert");
  setGlobal("v", v);
  setGlobal("i", inert);
  // Fallbacks are false, false, 0, null, null, false, the zero vector printed as "0 0 0", and 0
  // for a nil vehicle. Type 8 in the log is the vehicle's component type.
  EXPECT_EQ(run("return C.isOnGround(v), C.jump(v), C.getGravity(v), C.getCharacter(v), R.getRigidBody(v), "
                "T.isTouchingEntity(v, 0), P(T.getShapeSize(v, 0)), V.getSpeed(nil)"),
            "false,false,0,null,null,false,0 0 0,0");
  EXPECT_TRUE(log.contains("GameEntityComponentPhysicsCharacter.isOnGround called on a component of type 8"));
  // Calls on the inert character return fallbacks and log "without its physics object" instead of
  // failing.
  EXPECT_EQ(run("C.reset(i) C.setVelocityForTimeLS(i, Vector3.create(1, 0, 0), 1) return C.canJump(i), "
                "GameEntityComponentPhysicsCollisionShape.getCollisionShape(i)"),
            "false,null");
  EXPECT_TRUE(log.contains("without its physics object"));
}

}  // namespace
