// The root-motion components measuring their animations' root velocity on their own clocks.
#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/components/root_motion_component.h"
#include "engine/framework/entity.h"
#include "tests/anim/components/anim_components_fixture.h"

namespace {

// One update-callback report: the velocity and the ended flag the component passes, kept in call
// order so a test can see which step ended the clip.
struct Report {
  Vector3 velocity;
  bool ended;
};

// Matches the update-callback signature; user must point at a std::vector<Report>, and each call
// appends one entry, ignoring the timer.
void record(hxTimer*, const Vector3& velocity, bool ended, void* user) {
  static_cast<std::vector<Report>*>(user)->push_back({velocity, ended});
}

// Root-motion components placed in the fixture's world, with every callback they make recorded
// into reports.
class RootMotion : public AnimComponents {
 protected:
  // Builds the component from the property list, puts it on an entity in the world, then installs
  // record with this fixture's reports, so each step that calls back lands in reports.
  hxGameEntityComponentAnimRootMotion* clips(const std::vector<Property>& properties) {
    auto* made = component<hxGameEntityComponentAnimRootMotion>(TypeAnimRootMotion, properties);
    place(made);
    made->setUpdateCallback(record, &reports);
    return made;
  }
  // Two path and id pairs: instance 0 plays "walk" and instance 1 plays "idle", the order the
  // index check in the first test relies on.
  hxGameEntityComponentAnimRootMotion* walkAndStill() {
    return clips({"anim/walk.clip", uint64_t(hxFourCC("walk")), "anim/still.clip", uint64_t(hxFourCC("idle"))});
  }
  // One post-animation step as the world's phase gives it.
  void step(hxGameEntityComponentAnimRootMotion* motion) { motion->postAnimUpdate(&callerTimer, &camera); }

  // Starts empty for each test, since each test gets a fresh fixture.
  std::vector<Report> reports;
};

// The walk root moves 2 units per unit of clock, so the measured x velocity is 2 times the play
// speed: 2 at speed 1, 4 at speed 2, and 0 for the still clip.
TEST_F(RootMotion, MeasuresTheRootVelocityAtThePlaySpeed) {
  struct Case {
    const char* clip;
    float speed;
    float velocity;  // along x
  };
  const Case cases[] = {{"walk", 1.0f, 2.0f}, {"walk", 2.0f, 4.0f}, {"idle", 1.0f, 0.0f}};
  hxGameEntityComponentAnimRootMotion* motion = walkAndStill();
  EXPECT_EQ(motion->priority, uint32_t(PriorityVeryHigh));
  // Each step advances the clock by the world's fixed step times the play speed, e.g. speed 2
  // after three steps gives 6 * dt.
  const float dt = world->fixedStep;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    motion->setPlaySpeed(c.speed);
    // Activating a clip restarts its clock at 0, which is why each case can expect i * dt * speed
    // from its first step.
    motion->setActiveClipByName(c.clip);
    ASSERT_TRUE(motion->isActive());
    // The first letter picks the instance: 'w' for walk at index 0, anything else for idle at
    // index 1.
    EXPECT_EQ(motion->getAnimInstance(), motion->instances[c.clip[0] == 'w' ? 0 : 1]);
    for (int i = 1; i <= 3; ++i) {
      step(motion);
      EXPECT_NEAR(motion->clock, i * dt * c.speed, 1e-5f);
      EXPECT_NEAR(motion->getLocalVelocity().x, c.velocity, 1e-2f);
      EXPECT_FLOAT_EQ(motion->getLocalVelocity().y, 0.0f);
      EXPECT_FLOAT_EQ(motion->getLocalVelocity().z, 0.0f);
    }
  }
  // The world's steps run it in their post-animation phase, on the world's fixed step.
  motion->setPlaySpeed(1.0f);
  motion->setActiveClipByName("walk");
  startWorld();
  // The clock is read after startWorld so that only the two fixed steps below are measured.
  const float clock = motion->clock;
  // 2.5 fixed steps of time run two whole steps; the half step left over does not move the clock.
  EXPECT_EQ(frame(2.5 * dt), 2u);
  EXPECT_NEAR(motion->clock - clock, 2.0f * dt, 1e-5f);
  EXPECT_NEAR(motion->getLocalVelocity().x, 2.0f, 1e-2f);
}

// Walk is 2 s long; at speed 30 each step covers half a second, so the fourth step reaches the end
// and reports it with velocity 2 * 30 = 60.
TEST_F(RootMotion, TheEndingStepReportsItsVelocityAndTheNextOneZeroes) {
  hxGameEntityComponentAnimRootMotion* motion = walkAndStill();
  EXPECT_FLOAT_EQ(motion->getClipLength("walk"), 2.0f);
  motion->setPlaySpeed(30.0f);  // half a second per step
  motion->setActiveClipByName("walk");
  for (int i = 0; i < 4; ++i) step(motion);
  ASSERT_EQ(reports.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(reports[i].ended);
  EXPECT_TRUE(reports[3].ended);
  EXPECT_NEAR(reports[3].velocity.x, 60.0f, 0.5f);
  // Ending deactivates the clip and drops its instance while its last velocity stays readable.
  EXPECT_FALSE(motion->isActive());
  EXPECT_EQ(motion->getAnimInstance(), nullptr);
  EXPECT_NEAR(motion->getLocalVelocity().x, 60.0f, 0.5f);  // kept until the next step
  // With nothing active the step makes no report, so reports stays at 4, and the velocity goes to
  // 0.
  step(motion);
  EXPECT_EQ(reports.size(), 4u);
  EXPECT_FLOAT_EQ(motion->getLocalVelocity().x, 0.0f);
}

// Re-activating "walk" after five steps resets clock, velocity and root pose to zero; one more
// step measures 2 again.
TEST_F(RootMotion, ActivatingThePlayingClipRestartsItAndUnknownNamesChangeNothing) {
  hxGameEntityComponentAnimRootMotion* motion = walkAndStill();
  motion->setActiveClipByName("walk");
  for (int i = 0; i < 5; ++i) step(motion);
  motion->setActiveClipByName("walk");
  EXPECT_FLOAT_EQ(motion->clock, 0.0f);
  EXPECT_FLOAT_EQ(motion->getLocalVelocity().x, 0.0f);
  EXPECT_FLOAT_EQ(2.0f * motion->getAnimInstance()->outputPose[0].dual.x, 0.0f);
  step(motion);
  EXPECT_NEAR(motion->getLocalVelocity().x, 2.0f, 1e-2f);

  const float clock = motion->clock;
  motion->setActiveClipByName("jump");
  // An unknown name leaves walk, at index 0, active and its clock where it was.
  EXPECT_EQ(motion->active, 0);
  EXPECT_FLOAT_EQ(motion->clock, clock);
  // Unknown clips and unknown notifies both answer 0; walk's "step" notify sits at 0.5.
  EXPECT_FLOAT_EQ(motion->getClipLength("jump"), 0.0f);
  EXPECT_FLOAT_EQ(motion->getNotifyTime("jump", "step"), 0.0f);
  EXPECT_FLOAT_EQ(motion->getNotifyTime("walk", "stop"), 0.0f);
  EXPECT_FLOAT_EQ(motion->getNotifyTime("walk", "step"), 0.5f);
  motion->setInActive();
  EXPECT_FALSE(motion->isActive());
  // Called with no active clip only to show it has nothing to act on.
  motion->setActiveClipPlaySpeed(2.0f);  // nothing active: nothing to set
}

// Properties are read in path and id pairs; a trailing lone value is dropped, while a pair whose
// clip fails still takes its slot with a null instance, keeping later pairs at their own indices.
TEST_F(RootMotion, PropertyListsKeepTheirPairsInOrder) {
  struct Case {
    const char* what;
    std::vector<Property> properties;
    uint32_t count;
    std::vector<bool> made;
  };
  const Case cases[] = {
      {"no pair", {}, 0, {}},
      {"an odd last value", {"anim/walk.clip", uint64_t(hxFourCC("walk")), "anim/still.clip"}, 1, {true}},
      {"a missing clip first",
       {"anim/gone.clip", uint64_t(hxFourCC("gone")), "anim/walk.clip", uint64_t(hxFourCC("walk"))},
       2,
       {false, true}},
      {"a number for a path", {uint64_t(7), uint64_t(hxFourCC("gone")), "anim/walk.clip", uint64_t(hxFourCC("walk"))},
       2,
       {false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hxGameEntityComponentAnimRootMotion* motion = clips(c.properties);
    // count includes failed pairs: both three-element lists after the first yield 2.
    ASSERT_EQ(motion->count, c.count);
    for (uint32_t i = 0; i < c.count; ++i) EXPECT_EQ(motion->instances[i] != nullptr, bool(c.made[i]));
    // "gone" has a null instance or no slot, so activating it leaves the component inactive.
    motion->setActiveClipByName("gone");
    EXPECT_FALSE(motion->isActive());
    if (c.count) {
      motion->setActiveClipByName("walk");
      EXPECT_TRUE(motion->isActive());
      // ids holds the pair's id at the same index as its instance.
      EXPECT_EQ(motion->ids[motion->active], hxFourCC("walk"));
    }
  }
}

// With a fixed step of zero the clock does not advance and the measured velocity is 0.
TEST_F(RootMotion, AZeroStepMeasuresNoVelocity) {
  hxGameEntityComponentAnimRootMotion* motion = walkAndStill();
  world->fixedStep = 0.0f;
  motion->setActiveClipByName("walk");
  step(motion);
  EXPECT_FLOAT_EQ(motion->clock, 0.0f);
  EXPECT_FLOAT_EQ(motion->getLocalVelocity().x, 0.0f);
  // Restores the default step for the rest of the fixture's life.
  world->fixedStep = hxGameWorldFixedStep;
}

// The tree component on the same walk data must report the clip component's velocity step by step,
// and destroying both entities must return every anim byte counted before.
TEST_F(RootMotion, ATreeComponentMeasuresAsTheClipComponentAndGivesItsSetBack) {
  const uint64_t freeBefore = freeAnimBytes();
  auto* tree = component<hxGameEntityComponentAnimTreeRootMotion>(
      TypeAnimTreeRootMotion, {"anim/walk.tree", uint64_t(hxFourCC("walk"))});
  hxGameEntity* hero = place(tree);
  ASSERT_NE(tree->instances[0], nullptr);
  EXPECT_EQ(tree->instances[0]->definition->hash, 0xFFFFFFFFu);
  hxGameEntityComponentAnimRootMotion* clip = walkAndStill();
  tree->setActiveClipByName("walk");
  clip->setActiveClipByName("walk");
  for (int i = 0; i < 3; ++i) {
    tree->postAnimUpdate(&callerTimer, &camera);
    step(clip);
    EXPECT_FLOAT_EQ(tree->getLocalVelocity().x, clip->getLocalVelocity().x);
  }
  EXPECT_FLOAT_EQ(tree->getClipLength("walk"), 2.0f);
  // A tree has no single clip to hold notifies, so any notify time answers 0.
  EXPECT_FLOAT_EQ(tree->getNotifyTime("walk", "step"), 0.0f);  // a tree has no single clip
  // Doubling the active play speed doubles the measured velocity from 2 to 4.
  tree->setActiveClipPlaySpeed(2.0f);
  tree->postAnimUpdate(&callerTimer, &camera);
  EXPECT_NEAR(tree->getLocalVelocity().x, 4.0f, 1e-2f);

  // Each destruction is flushed before the free byte count is compared, so both components are
  // gone by then.
  ASSERT_TRUE(world->removeEntityAndDestroy(hero));
  world->flushPending();
  world->removeEntityAndDestroy(clip->owner);
  world->flushPending();
  EXPECT_EQ(freeAnimBytes(), freeBefore);
}

}  // namespace
