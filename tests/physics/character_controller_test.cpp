// The character controller stepped by real physics worlds, with a box ghost and with a capsule
// ghost: behaviour checked with tolerances (the library's sweeps stop a margin short).
#include "tests/physics/character_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kRest = -0.04f;  // a resting character's feet sink by the shape's margin

}  // namespace

class CharacterTest : public CharacterFixture, public ::testing::WithParamInterface<GhostShape> {
 protected:
  // The ground of each kind: a static box and a static triangle mesh, tops at y = 0.
  enum class Ground { Box, Mesh };
  void ground(Ground kind) {
    if (kind == Ground::Box) staticBox(btVector3(20, 0.5f, 20), btVector3(0, 0, 0));
    else meshFloor(0);
  }
};

TEST_P(CharacterTest, StandingStillStaysOnGroundWithZeroVelocity) {
  for (Ground kind : {Ground::Box}) {
    restart();
    ground(kind);
    hxCharacterController* c = addCharacter(GetParam(), 0, 0.02f);
    for (int i = 0; i < 30; ++i) {
      step();
      ASSERT_TRUE(c->onGround()) << "step " << i;
      EXPECT_LT(c->velocity.length(), 1e-3f) << "step " << i;
      EXPECT_EQ(c->velocity.w(), 0);
    }
    EXPECT_NEAR(feet(c).y(), kRest, 0.01f);
    EXPECT_FALSE(c->airborne);
  }
}

TEST_P(CharacterTest, WalksOnlyWhileItsTimeIntervalLasts) {
  for (Ground kind : {Ground::Box}) {
    restart();
    ground(kind);
    hxCharacterController* c = addCharacter(GetParam(), 0, 0);
    step(2);
    c->setWalkDirection(btVector3(3, 0, 0));
    EXPECT_NEAR(c->normalizedDirection.x(), 1, 1e-6f);
    step();
    EXPECT_NEAR(feet(c).x(), 0, 1e-4f) << "a walk direction alone moves nothing";
    EXPECT_EQ(c->walkDirection, btVector3(0, 0, 0)) << "and is cleared by the next step";

    const btVector3 start = feet(c);
    c->setVelocityForTimeInterval(btVector3(2, 0, 1), 0.5f);
    step(30);
    EXPECT_NEAR(feet(c).x() - start.x(), 1.0f, 2e-3f);
    EXPECT_NEAR(feet(c).z() - start.z(), 0.5f, 2e-3f);
    EXPECT_NEAR(c->velocity.x(), 2, 0.01f);
    EXPECT_EQ(c->walkDirection, btVector3(0, 0, 0));
    step(10);
    EXPECT_NEAR(feet(c).x() - start.x(), 1.0f, 2e-3f) << "the interval is over";
    EXPECT_TRUE(c->onGround());
  }
}

TEST_P(CharacterTest, TurnsAQuarterTurnAndWalksInItsOwnAxes) {
  ground(Ground::Box);
  hxCharacterController* c = addCharacter(GetParam(), 0, 0);
  c->setAngularVelocityForTime(90, 1);
  step(60);
  const btMatrix3x3& basis = c->ghost->getWorldTransform().getBasis();
  const btVector3 x = basis * btVector3(1, 0, 0);
  EXPECT_NEAR(x.x(), 0, 1e-4f);
  EXPECT_NEAR(x.z(), -1, 1e-4f) << "right-handed about +Y";
  EXPECT_NEAR((basis * btVector3(0, 1, 0)).y(), 1, 1e-5f);
  step();
  EXPECT_EQ(c->yawRate, 0) << "cleared once its time ran out";
  step(10);
  EXPECT_NEAR((c->ghost->getWorldTransform().getBasis() * btVector3(1, 0, 0)).z(), -1, 1e-4f);

  const btVector3 start = feet(c);
  c->setVelocityForTimeLS(btVector3(2, 0, 0), 0.5f);
  step(30);
  EXPECT_NEAR(feet(c).x() - start.x(), 0, 2e-3f);
  EXPECT_NEAR(feet(c).z() - start.z(), -1, 2e-3f);
}

TEST_P(CharacterTest, WalkingOffALedgeFallsWithoutSnapping) {
  staticBox(btVector3(20, 0.5f, 20), btVector3(0, 0, 0));
  staticBox(btVector3(5, 1, 5), btVector3(-5, 2, 0));  // a ledge 2 m high ending at x = 0
  hxCharacterController* c = addCharacter(GetParam(), -1, 2);
  step(2);
  c->setVelocityForTimeInterval(btVector3(3, 0, 0), 1);
  int firstAirborne = -1;
  float before = feet(c).y();
  for (int i = 0; i < 60 && firstAirborne < 0; ++i) {
    step();
    if (c->airborne) firstAirborne = i;
    else before = feet(c).y();
  }
  ASSERT_GE(firstAirborne, 0);
  EXPECT_GT(feet(c).x(), 0.0f);
  EXPECT_FALSE(c->onGround());
  // A box drops by the fall distance only; a capsule's round bottom also slides off the edge.
  const float firstDrop = GetParam() == GhostShape::Box ? 0.05f : 0.3f;
  EXPECT_LT(before - feet(c).y(), firstDrop) << "no snap";
  const float last = feet(c).y();
  step();
  EXPECT_LT(last - feet(c).y(), 0.05f) << "still falling freely";
  for (int i = 0; i < 120 && !c->onGround(); ++i) step();
  EXPECT_TRUE(c->onGround());
  EXPECT_NEAR(feet(c).y(), kRest, 0.01f);
}

// At a run, one step carries the character far over a step's edge: it climbs a step lower than
// the step height, and never one higher.
TEST_P(CharacterTest, ClimbsAStepBelowTheStepHeightButNotOneAbove) {
  struct Case {
    float height;
    bool climbed;
  };
  const Case cases[] = {{0.25f, true}, {0.5f, false}};
  for (const Case& k : cases) {
    for (Ground kind : {Ground::Box, Ground::Mesh}) {
      restart();
      ground(kind);
      staticBox(btVector3(2, k.height / 2, 5), btVector3(3.01f, k.height, 0));  // its face at x = 1.01
      hxCharacterController* c = addCharacter(GetParam(), 0, 0);
      c->setVelocityForTimeInterval(btVector3(9, 0, 0), 0.3f);
      float highest = -1;
      for (int i = 0; i < 30; ++i) {
        step();
        highest = std::max(highest, feet(c).y());
      }
      if (k.climbed) {
        // On the step: resting on its face, or sunk by the margin like any resting character.
        EXPECT_GT(highest, k.height + kRest - 0.02f) << "height " << k.height;
        EXPECT_LT(highest, k.height + 0.005f) << "height " << k.height;
        EXPECT_GT(feet(c).x(), 2) << "height " << k.height;
      } else {
        EXPECT_LT(highest, 0) << "height " << k.height;
        EXPECT_LT(feet(c).x(), 1.01f - 0.3f + 0.05f) << "height " << k.height;
      }
      EXPECT_TRUE(c->onGround());
    }
  }
}

// A step lower than the step height is climbed at walking speeds too, where one step carries the
// ghost only a little over the edge (0.0083 m at 0.5 m/s), on a box step over box ground, on a box
// step over a floor of triangle tiles and on a step that is part of a triangle mesh; a walk of 3 m
// ends beyond it. A step above the step height and a slope steeper than the walkable angle stop
// the walk at every speed, and the character never leaves the floor in front of such a step: the
// seams between the triangles of a mesh wall or floor are no edges to stand on, as a box's faces
// have none.
TEST_P(CharacterTest, ClimbsALowStepAtEverySpeedButNoHighStepOrSteepSlope) {
  enum class Obstacle { LowStep, HighStep, SteepSlope };
  enum class Scene { BoxStep, BoxStepOnTiles, MeshStep };
  struct Case {
    const char* name;
    Obstacle obstacle;
    Scene scene;
    float face;  // x of the obstacle's face
    int bands;   // of a mesh step's face
    bool inCompound = false;  // the mesh step is a compound's child
  };
  // On tiles the step's face stands a quarter of a tile past a seam of the floor.
  const Case cases[] = {
      {"0.2 box step", Obstacle::LowStep, Scene::BoxStep, 1.01f, 0},
      {"0.2 box step on tiles", Obstacle::LowStep, Scene::BoxStepOnTiles, 1.25f, 0},
      {"0.2 mesh step", Obstacle::LowStep, Scene::MeshStep, 1.01f, 1},
      {"0.5 box step", Obstacle::HighStep, Scene::BoxStep, 1.01f, 0},
      {"0.5 box step on tiles", Obstacle::HighStep, Scene::BoxStepOnTiles, 1.25f, 0},
      {"0.5 mesh step", Obstacle::HighStep, Scene::MeshStep, 1.01f, 1},
      {"0.5 mesh step, its face in two bands", Obstacle::HighStep, Scene::MeshStep, 1.01f, 2},
      {"0.5 mesh step in a compound", Obstacle::HighStep, Scene::MeshStep, 1.01f, 1, true},
      {"60 degree slope", Obstacle::SteepSlope, Scene::BoxStep, 1.01f, 0},
  };
  for (const Case& k : cases) {
    for (float speed : {0.5f, 1.0f, 2.0f, 9.0f}) {
      SCOPED_TRACE(::testing::Message() << k.name << " at " << speed << " m/s");
      restart();
      const float height = k.obstacle == Obstacle::LowStep ? 0.2f : 0.5f;
      if (k.obstacle == Obstacle::SteepSlope) {
        staticBox(btVector3(20, 0.5f, 20), btVector3(0, 0, 0));
        // Rising at 60 degrees toward +x from x = 1.01: the slab's surface through (0, y0, 0)
        // descends toward +x, so it is turned to face the walk.
        btRigidBody* ramp = slope(1.0472f, 0);
        btTransform t = ramp->getWorldTransform();
        t.setBasis(btMatrix3x3(btQuaternion(btVector3(0, 0, 1), 1.0472f)));
        t.setOrigin(btVector3(1.01f, 0, 0) - t.getBasis() * btVector3(0, 0.5f, 0));
        ramp->setWorldTransform(t);
        ramp->getMotionState()->setWorldTransform(t);
        world->dynamicsWorld->updateSingleAabb(ramp);
      } else if (k.scene == Scene::MeshStep) {
        meshStep(k.face, height, k.bands, k.inCompound);
      } else {
        if (k.scene == Scene::BoxStep) ground(Ground::Box);
        else tiledMeshFloor();
        staticBox(btVector3(2, height / 2, 5), btVector3(k.face + 2, height, 0));
      }
      hxCharacterController* c = addCharacter(GetParam(), 0, 0);
      c->setVelocityForTimeInterval(btVector3(speed, 0, 0), 3.0f / speed);
      float highest = -1;
      const int steps = int(3.0f / speed / kCharacterStep) + 30;
      for (int i = 0; i < steps; ++i) {
        step();
        highest = std::max(highest, feet(c).y());
      }
      if (k.obstacle == Obstacle::LowStep) {
        // On the step: resting on its face or sunk by the margin like any resting character.
        EXPECT_LT(highest, height + 0.005f);
        EXPECT_GT(feet(c).x(), 2.5f);
        EXPECT_GT(feet(c).y(), height + kRest - 0.005f);
      } else {
        if (k.obstacle == Obstacle::HighStep) EXPECT_LT(highest, 0.005f) << "never off the floor";
        else EXPECT_LT(highest, height) << "never on top";
        EXPECT_LT(feet(c).x(), k.face);
        EXPECT_NEAR(feet(c).y(), kRest, 0.01f) << "back on the floor";
      }
      EXPECT_TRUE(c->onGround());
    }
  }
}

TEST_P(CharacterTest, JumpsOnceOnTheGroundAndOnceInTheAir) {
  ground(Ground::Box);
  hxCharacterController* c = addCharacter(GetParam(), 0, 0);
  step(3);
  const float rest = feet(c).y();
  EXPECT_TRUE(c->jump());
  EXPECT_TRUE(c->airborne);
  step();
  EXPECT_GT(feet(c).y(), rest + 0.1f);
  EXPECT_GT(c->velocity.y(), 5);
  EXPECT_FALSE(c->onGround());
  EXPECT_TRUE(c->jump()) << "the air jump";
  step();
  EXPECT_FALSE(c->canJump());
  EXPECT_FALSE(c->jump()) << "a third jump before landing";
  c->resetDoubleJump();
  EXPECT_TRUE(c->jump());
  EXPECT_FALSE(c->jump());
  for (int i = 0; i < 240 && !c->onGround(); ++i) step();
  ASSERT_TRUE(c->onGround());
  EXPECT_NEAR(feet(c).y(), rest, 0.01f);
  EXPECT_TRUE(c->jump()) << "landed";
}

// A kinematic platform carries the character: it lands and stops falling, but ground that is not
// static is no ground contact, and a carried velocity written before each step lifts it along.
TEST_P(CharacterTest, NonStaticGroundLandsButIsNoGroundContact) {
  btRigidBody* platform = staticBox(btVector3(3, 0.25f, 3), btVector3(0, 1, 0));
  platform->setCollisionFlags((platform->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                              btCollisionObject::CF_KINEMATIC_OBJECT);
  platform->setActivationState(DISABLE_DEACTIVATION);
  hxCharacterController* c = addCharacter(GetParam(), 0, 1.3f);
  step(30);
  EXPECT_NEAR(feet(c).y(), 1 + kRest, 0.02f) << "landed";
  EXPECT_EQ(c->getVerticalVelocityWS(), 0);
  EXPECT_FALSE(c->groundContact);
  EXPECT_FALSE(c->isOnGround());

  const float start = feet(c).y();
  for (int i = 0; i < 30; ++i) {
    btTransform t = platform->getWorldTransform();
    t.getOrigin() += btVector3(0, 2 * kCharacterStep, 0);
    platform->getMotionState()->setWorldTransform(t);
    c->carriedVelocity = btVector3(0, 2, 0);
    step();
  }
  EXPECT_NEAR(feet(c).y() - start, 1.0f, 0.05f);
  EXPECT_NEAR(c->velocity.y(), 2, 0.2f) << "not replaced: the character is not on ground";
  EXPECT_EQ(c->carriedVelocity, btVector3(0, 0, 0)) << "it holds for one step";
}

TEST_P(CharacterTest, RisingIntoACeilingSkipsStepDownAndKeepsTheVerticalVelocity) {
  ground(Ground::Box);
  // Just above the head: the upward sweep of a capsule meets it only with the thin margin.
  staticBox(btVector3(5, 0.5f, 5), btVector3(0, 2 * kHalfHeight + kRest + 0.05f + 1, 0));
  hxCharacterController* c = addCharacter(GetParam(), 0, 0);
  step(3);
  const float rest = feet(c).y();
  ASSERT_TRUE(c->jump());
  step();
  EXPECT_NEAR(c->getVerticalVelocityWS(), 10 - 29.4f * kCharacterStep, 1e-3f);
  EXPECT_LT(feet(c).y(), rest + 0.06f);
  for (int i = 0; i < 120 && !c->onGround(); ++i) step();
  EXPECT_TRUE(c->onGround());
  EXPECT_NEAR(feet(c).y(), rest, 0.01f);
}

TEST_P(CharacterTest, SteepSlopeSlidesDownToWalkableGround) {
  ground(Ground::Box);
  slope(1.0472f, 3);  // 60 degrees, steeper than 0.8 rad, down toward +x, meeting y = 0 at 1.73
  hxCharacterController* c = addCharacter(GetParam(), 0, 3.1f);
  step();
  EXPECT_FALSE(c->onGround());
  float lastX = feet(c).x();
  for (int i = 0; i < 10; ++i) {
    step();
    EXPECT_GT(feet(c).x(), lastX) << "down the slope";
    lastX = feet(c).x();
  }
  for (int i = 0; i < 120 && !c->onGround(); ++i) step();
  EXPECT_TRUE(c->onGround());
  EXPECT_NEAR(feet(c).y(), kRest, 0.01f);
  EXPECT_GT(feet(c).x(), 1.5f);
}

// A trigger-group box on the slope is passed by the ghost's own sweeps but catches the slide
// along the slope; without contact response nothing catches on it.
TEST_P(CharacterTest, SlideSweepIsCaughtByATriggerBoxUnlessItTakesNoContacts) {
  struct Case {
    const char* name;
    bool box;
    int flags;
    bool caught;
  };
  const Case cases[] = {{"no box", false, 0, false},
                        {"trigger box", true, 0, true},
                        {"trigger box without contact response", true, btCollisionObject::CF_NO_CONTACT_RESPONSE,
                         false}};
  for (const Case& k : cases) {
    restart();
    ground(Ground::Box);
    slope(1.0472f, 3);
    if (k.box) {
      btRigidBody* box = staticBox(btVector3(0.2f, 0.2f, 2), btVector3(0.9f, 3 - 0.9f * 1.7320508f + 0.2f, 0), 16);
      box->setCollisionFlags(box->getCollisionFlags() | k.flags);
    }
    hxCharacterController* c = addCharacter(GetParam(), 0, 3.1f);
    c->setGravity(1);  // keeps the fall slow enough for the slide sweep
    step(240);
    if (k.caught) EXPECT_LT(feet(c).x(), 1.3f) << k.name;
    else EXPECT_GT(feet(c).x(), 1.5f) << k.name;
  }
}

// The ghost's sweeps skip the trigger group (unless the additional mask lets it back in),
// objects without contact response and ignored objects: a jump passes such a ceiling.
TEST_P(CharacterTest, SweepsSkipTriggersIgnoredObjectsAndObjectsWithoutContacts) {
  struct Case {
    const char* name;
    int group;
    int flags;
    bool ignore;
    int additionalMask;
    bool blocked;
  };
  const Case cases[] = {{"static ceiling", 2, 0, false, 0, true},
                        {"trigger ceiling", 16, 0, false, 0, false},
                        {"trigger ceiling let in by the additional mask", 16, 0, false, 16, true},
                        {"ceiling without contact response", 2, btCollisionObject::CF_NO_CONTACT_RESPONSE, false, 0,
                         false},
                        {"ignored ceiling", 2, 0, true, 0, false}};
  for (const Case& k : cases) {
    restart();
    ground(Ground::Box);
    btRigidBody* ceiling =
        staticBox(btVector3(5, 0.5f, 5), btVector3(0, 2 * kHalfHeight + kRest + 0.05f + 1, 0), k.group);
    ceiling->setCollisionFlags(ceiling->getCollisionFlags() | k.flags);
    hxCharacterController* c = addCharacter(GetParam(), 0, 0);
    if (k.ignore) c->addIgnoreCollisionObject(ceiling);
    c->setAdditionalFilterMask(k.additionalMask);
    step(3);
    const float rest = feet(c).y();
    ASSERT_TRUE(c->jump());
    step();
    if (k.blocked) EXPECT_LT(feet(c).y(), rest + 0.06f) << k.name;
    else EXPECT_GT(feet(c).y(), rest + 0.1f) << k.name;
  }
}

TEST_P(CharacterTest, WallStopsTheMoveAndTheCharacterSlidesAlongIt) {
  ground(Ground::Box);
  staticBox(btVector3(0.5f, 2, 10), btVector3(2, 4, 0));  // its face at x = 1.5
  hxCharacterController* c = addCharacter(GetParam(), 0, 0);
  step(2);
  c->setVelocityForTimeInterval(btVector3(6, 0, 3), 1);
  bool touched = false;
  for (int i = 0; i < 60; ++i) {
    step();
    touched = touched || c->isTouchingWall();
    ASSERT_LT(feet(c).x(), 1.5f - 0.3f + 0.05f) << "step " << i;
  }
  EXPECT_TRUE(touched);
  EXPECT_GT(feet(c).z(), 1.5f) << "slid along the wall";
  EXPECT_TRUE(c->onGround());
}

// A character against a wall walks along it at the speed asked, whether it was put there touching
// the wall or walked into it, and whether the walk runs along the wall or into it at 45 degrees
// (then at the walk's part along the wall: the slide keeps it). A character that stood still in a
// step of its walk along a wall it touches would stick there for as long as the key is held.
TEST_P(CharacterTest, ACharacterTouchingAWallWalksAlongItAtTheSpeedAsked) {
  struct Start {
    const char* name;
    float x;         // where its feet are put
    bool walkedIn;   // then walked into the wall until it stops there
  };
  struct Walk {
    const char* name;
    btVector3 velocity;
  };
  const Start starts[] = {{"put touching", 1.5f - 0.3f, false}, {"walked into it", 0.5f, true}};
  const Walk walks[] = {{"along", btVector3(0, 0, 3)}, {"diagonally into it", btVector3(3, 0, 3)},
                        {"along, slowly", btVector3(0, 0, -0.6f)}};
  for (const Start& start : starts) {
    for (const Walk& walk : walks) {
      restart();
      ground(Ground::Box);
      staticBox(btVector3(0.5f, 2, 20), btVector3(2, 4, 0));  // its face at x = 1.5
      hxCharacterController* c = addCharacter(GetParam(), start.x, 0);
      step(2);
      if (start.walkedIn) {
        c->setVelocityForTimeInterval(btVector3(3, 0, 0), 0.5f);
        step(40);
      }
      const std::string at = std::string(start.name) + ", " + walk.name;
      ASSERT_GT(feet(c).x(), 1.5f - 0.3f - 0.05f) << at << ": against the wall";
      const btVector3 from = feet(c);
      c->setVelocityForTimeInterval(walk.velocity, 1);
      for (int i = 1; i <= 60; ++i) {
        step();
        // Every step moves it on by its walk along the wall, 1/60 of it.
        ASSERT_NEAR(feet(c).z() - from.z(), walk.velocity.z() * float(i) / 60, 0.02f) << at << ", step " << i;
      }
      EXPECT_LT(feet(c).x(), 1.5f - 0.3f + 0.05f) << at << ": still outside the wall";
      EXPECT_TRUE(c->onGround()) << at;
    }
  }
}

// Recovery tests the ignore list from its second entry only: once removing the ghost itself has
// moved an ignored wall into entry 0, recovery pushes the character out of it again, while the
// sweeps still pass it.
TEST_P(CharacterTest, RecoveryStopsIgnoringAnObjectMovedIntoEntryZero) {
  for (bool removeGhost : {false, true}) {
    restart();
    ground(Ground::Box);
    btRigidBody* wall = staticBox(btVector3(0.5f, 2, 5), btVector3(0.6f, 4, 0));  // overlaps by 0.2
    hxCharacterController* c = addCharacter(GetParam(), 0, 0);
    c->addIgnoreCollisionObject(wall);
    if (removeGhost) {
      c->removeIgnoreCollisionObject(c->ghost);
      ASSERT_EQ(c->ignoreList.size(), 1);
      ASSERT_EQ(c->ignoreList[0], wall);
    }
    c->removeIgnoreCollisionObject(nullptr);  // absent: nothing changes
    step(10);
    if (removeGhost) EXPECT_LT(feet(c).x(), -0.1f) << "pushed out of the wall";
    else EXPECT_NEAR(feet(c).x(), 0, 1e-3f) << "left inside the ignored wall";
    c->setVelocityForTimeInterval(btVector3(2, 0, 0), 0.5f);
    step(5);
    EXPECT_FALSE(c->isTouchingWall());
  }
}

// Pushes are measured against the same run without one: the solver's own contact with the
// ghost moves a dynamic body too. The walk is fast enough for each step to move further than the
// penetration a sweep allows.
TEST_P(CharacterTest, PushImpulseGoesOnlyToBodiesWithInverseMass) {
  enum Body { Dynamic, Static, Kinematic, Infinite };
  struct Case {
    Body body;
    float push;
    float expected;  // x velocity given on top of the unpushed run
  };
  const Case cases[] = {{Dynamic, 2, -2}, {Dynamic, -2, 2}, {Static, 2, 0}, {Kinematic, 2, 0}, {Infinite, 2, 0}};
  // The body's x velocity after each step.
  auto run = [&](Body kind, float push) {
    restart();
    ground(Ground::Box);
    btRigidBody* body = crate(1.21f, btVector3(0.5f, 0.5f, 0.5f), kind == Dynamic || kind == Infinite ? 1 : 0);
    if (kind == Kinematic) {
      body->setCollisionFlags((body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                              btCollisionObject::CF_KINEMATIC_OBJECT);
    } else if (kind == Infinite) {
      body->setMassProps(0, btVector3(0, 0, 0));
      body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
    }
    hxCharacterController* c = addCharacter(GetParam(), 0, 0);
    c->pushImpulse = push;
    c->setVelocityForTimeInterval(btVector3(6, 0, 0), 1);
    std::vector<float> speeds;
    for (int i = 0; i < 60; ++i) {
      step();
      speeds.push_back(body->getLinearVelocity().x());
    }
    return speeds;
  };
  for (const Case& k : cases) {
    const std::vector<float> pushed = run(k.body, k.push);
    if (k.body != Dynamic) {
      for (float v : pushed) EXPECT_EQ(v, 0) << "body kind " << k.body;
      continue;
    }
    const std::vector<float> plain = run(k.body, 0);
    size_t first = 0;
    while (first < pushed.size() && std::fabs(pushed[first] - plain[first]) < 0.01f) ++first;
    ASSERT_LT(first, pushed.size()) << "push " << k.push;
    EXPECT_NEAR(pushed[first] - plain[first], k.expected, 1e-3f) << "push " << k.push;
  }
}

TEST_P(CharacterTest, InterpolationPlacesTheCharacterAheadByItsVelocity) {
  ground(Ground::Box);
  hxCharacterController* c = addCharacter(GetParam(), 0, 0);
  step(2);
  c->setVelocityForTimeInterval(btVector3(3, 0, 0), 1);
  step(3);
  hxPhysicsWorld::interpolate(world, 0.01f);
  const btVector3 origin = c->ghost->getWorldTransform().getOrigin();
  EXPECT_NEAR(c->extrapolatedPosition.x(), origin.x() + 0.03f, 1e-4f);
  EXPECT_NEAR(c->extrapolatedPosition.y(), origin.y(), 1e-4f);
}

TEST_P(CharacterTest, ResetReturnsToRestKeepingParametersAndFilters) {
  ground(Ground::Box);
  hxCharacterController* c = addCharacter(GetParam(), 0, 0);
  step(2);
  c->addIgnoreCollisionObject(bodies[0]);
  c->setAdditionalFilterMask(64);
  c->setIsDisableSlideUpDynamicObject(true);
  c->pushImpulse = 3;
  c->setVelocityForTimeInterval(btVector3(1, 0, 0), 2);
  c->setAngularVelocityForTime(45, 2);
  c->carriedVelocity = btVector3(1, 1, 1);
  c->carriedYawRate = 1;
  c->jump();
  step();
  c->jump();
  c->reset();
  EXPECT_EQ(c->velocityTimeInterval, 0);
  EXPECT_EQ(c->verticalVelocity, 0);
  EXPECT_EQ(c->verticalOffset, 0);
  EXPECT_EQ(c->walkDirection, btVector3(0, 0, 0));
  EXPECT_EQ(c->velocity, btVector3(0, 0, 0));
  EXPECT_EQ(c->carriedVelocity, btVector3(0, 0, 0));
  EXPECT_EQ(c->yawRate + c->yawTime + c->carriedYawRate + c->currentStepOffset, 0);
  EXPECT_FALSE(c->airborne || c->airJumpUsed || c->wasOnGround || c->touchingWall);
  EXPECT_TRUE(c->touchingContact && c->groundContact);
  EXPECT_TRUE(c->onGround());
  EXPECT_EQ(c->touchingNormal, btVector3(0, -1, 0));
  EXPECT_EQ(c->ignoreList.size(), 2);
  EXPECT_EQ(c->additionalFilterMask, 64u);
  EXPECT_TRUE(c->disableSlideUpDynamicObject);
  EXPECT_EQ(c->pushImpulse, 3);
  EXPECT_FLOAT_EQ(c->stepHeight, 0.35f);
  EXPECT_FLOAT_EQ(c->jumpSpeed, 10);
}

INSTANTIATE_TEST_SUITE_P(Ghosts, CharacterTest, ::testing::Values(GhostShape::Box, GhostShape::Capsule),
                         [](const ::testing::TestParamInfo<GhostShape>& info) { return ghostShapeName(info.param); });

// Not climbing onto a body that is not static: a box ghost walking fast onto a crate lower than
// the step height climbs it unless the flag forbids it. (A capsule's round bottom meets the
// crate's edge as a steep slope and slides back either way.)
TEST_F(CharacterFixture, SlideUpFlagRefusesToClimbACrate) {
  for (bool refuse : {false, true}) {
    restart();
    staticBox(btVector3(20, 0.5f, 20), btVector3(0, 0, 0));
    crate(1.5f, btVector3(0.5f, 0.1f, 0.5f), 50);
    hxCharacterController* c = addCharacter(GhostShape::Box, 0, 0);
    c->setIsDisableSlideUpDynamicObject(refuse);
    c->setVelocityForTimeInterval(btVector3(6, 0, 0), 1.5f);
    float highest = -1;
    for (int i = 0; i < 100; ++i) {
      step();
      highest = std::max(highest, feet(c).y());
    }
    if (refuse) {
      EXPECT_LT(highest, 0);
      EXPECT_LT(feet(c).x(), 1);
    } else {
      EXPECT_GT(highest, 0.15f) << "climbed onto the crate";
      EXPECT_GT(feet(c).x(), 3);
    }
  }
}
