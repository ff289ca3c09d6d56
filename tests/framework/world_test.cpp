/*
 * Drives a game world over the fake systems through whole frames and checks the shared journal:
 * how many fixed steps a frame runs, the order of phases, callbacks, deferred calls and pending
 * entity work within a frame, and the interpolated pass. Further tests cover sequence effects on
 * physics, input, time and camera, stacked time scales, transform propagation, entity list
 * bookkeeping and release. The world's first step only prepares the next one, so tests that count
 * phases call start first or allow for it. Pending adds, removals and destructions wait until the
 * queues are flushed after a step.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/framework/world.h"
#include "tests/framework/world_fixture.h"
#include "tools/content/framework_files.h"

namespace {

using Journal = std::vector<std::string>;

class WorldTest : public WorldFixture {
 protected:
  // A first frame of one step, which only prepares: afterwards every step runs all phases.
  void start() {
    // With an empty accumulator a 0.02 s frame is exactly one step of 0.016666668 s; that step
    // only prepares, and clearing the journal lets later counts start from a running world.
    world->accumulator = 0.0;
    frame(0.02);
    ASSERT_EQ(world->started, 1u);
    journal.clear();
  }

  // Linear search by exact name; nullptr when no entity in the list matches.
  hxGameEntity* inWorld(const hxGameEntityList& list, const char* name) const {
    for (hxGameEntity* entity : list)
      if (std::string(entity->getName()) == name) return entity;
    return nullptr;
  }
};

// ---- steps ----

TEST_F(WorldTest, StepsFollowTheScaledFrameTimeUpToTheLimit) {
  struct Case {
    const char* what;
    double raw;          // the caller's frame
    double callerScale;  // the caller timer's own scale
    float worldScale;    // one time-scale entry without fades
    uint32_t maxSteps;
    uint32_t steps;
    double accumulator;  // n x step is taken in single precision
  };
  // 0.06 s is 3.6 steps: the first and last rows leave the same accumulator, so with a maximum of
  // 2 the third whole step is thrown away rather than carried over. In the second row 0.12 scaled
  // seconds would be 7.2 steps, capped at ceil(2 x 2) = 4.
  const Case cases[] = {
      {"3.6 steps' worth: 2 run, the third whole step is dropped", 0.06, 1.0, 1.0f, 2, 2, 0x1.47ae0ae147ae0p-7},
      {"scale 2 allows ceil(2 x 2) steps", 0.06, 1.0, 2.0f, 2, 4, 0x1.b4e7d70a3d700p-9},
      {"scale 0.25 never lowers the limit below the maximum", 0.075, 4.0, 0.25f, 2, 2, 0x1.1111099999998p-7},
      {"a higher maximum runs every whole step", 0.06, 1.0, 1.0f, 5, 3, 0x1.47ae0ae147ae0p-7},
  };
  for (const Case& c : cases) {
    // Each row starts from an empty accumulator, at most one time-scale entry and a freshly
    // initialised caller timer, so nothing carries from one row to the next.
    world->accumulator = 0.0;
    world->maxSteps = c.maxSteps;
    world->clearTimeScale();
    // A 1000 s entry with no fades keeps the scale constant for the whole frame.
    if (c.worldScale != 1.0f) world->pushTimeScale(c.worldScale, 1000.0f, 0.0f, 0.0f);
    callerTimer.init();
    callerTimer.timeScale = c.callerScale;
    EXPECT_EQ(frame(c.raw), c.steps) << c.what;
    // Exact comparison: the expected values are the single-precision results, so any change in how
    // the remainder is computed shows up here.
    EXPECT_EQ(world->accumulator, c.accumulator) << c.what;
  }
}

TEST_F(WorldTest, FramesOfASixtiethRunOneStepOnceTheStoredStepIsReached) {
  // The stored step, 0.016666668, is a little longer than 1/60: the first frame runs none.
  std::vector<uint32_t> steps;
  // The first frame adds 1/60, just short of the step, and runs none; each later frame adds 1/60
  // and runs one, and the tiny shortfall per step never adds up to a skipped step within 120
  // frames.
  for (int i = 0; i < 120; ++i) steps.push_back(frame(1.0 / 60));
  EXPECT_EQ(steps[0], 0u);
  EXPECT_EQ(std::count(steps.begin() + 1, steps.end(), 1u), 119);
}

// ---- the order of an update ----

class UpdateOrderTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // The callbacks write into the journal through callbackUser, so their entries interleave with
    // those of components and systems.
    world->preStepCallback = [](hxGameWorld*, hxTimer*, hxGfxCamera*, void* user) {
      static_cast<Journal*>(user)->push_back("preStep");
    };
    world->postStepCallback = [](hxGameWorld*, hxTimer*, hxGfxCamera*, void* user) {
      static_cast<Journal*>(user)->push_back("postStep");
    };
    world->postInterpolationCallback = [](hxGameWorld*, hxTimer*, hxGfxCamera*, void* user) {
      static_cast<Journal*>(user)->push_back("postInterpolation");
    };
    world->callbackUser = &journal;
    place("a");
    // During its first postPhysicsUpdate, a queues a deferred call and the addition of b.
    b = make("b");
    addRecording(b, "b");
    RecordingComponent* a = static_cast<RecordingComponent*>(world->getEntity("a")->components[0]);
    a->actionAt = "postPhysicsUpdate";
    a->actionUser = this;
    a->action = [](RecordingComponent* self, void* user) {
      auto* test = static_cast<UpdateOrderTest*>(user);
      // Cleared first so the action fires only once, in the first step that runs
      // postPhysicsUpdate.
      self->action = nullptr;
      // A deferred native call, which the world runs after the post-step callback.
      test->world->events.queueNativeCall(
          [](hxGameEventManager*, uint32_t, void* journal, uint64_t) {
            static_cast<Journal*>(journal)->push_back("deferred");
          },
          &test->journal, 0, 0);
      // A queued addition, not an immediate one: b joins only when pending work runs.
      test->world->addEntity(test->b, hxMatrix4x4Identity());
    };
    journal.clear();
  }

  hxGameEntity* b = nullptr;
};

TEST_F(UpdateOrderTest, FixedStepsRunThePhasesThenTheEndOfStepThenPrepareTheNext) {
  // 0.034 s is 2.04 steps of 0.016666668 s, so two run, the first of them being the world's
  // preparing step.
  ASSERT_EQ(frame(0.034), 2u);
  const Journal expected = {
      // The world's first step only prepares the next.
      "preStep", "sequences.update", "waits.update", "a.preUpdate",
      // The second runs every phase ...
      "a.preAnimUpdate", "anim.update", "a.postAnimUpdate", "a.prePhysicsUpdate", "physics.step",
      "a.postPhysicsUpdate", "a.postUpdate",
      // ... then the post-step callback, the deferred calls, the pending entity work ...
      "postStep", "deferred", "b.addToWorld",
      // ... and prepares the next step, for the dynamic list as it is now.
      "preStep", "sequences.update", "waits.update", "a.preUpdate", "b.preUpdate",
      // The interpolated pass, once per frame.
      "a.preInterpolatedAnimUpdate", "b.preInterpolatedAnimUpdate", "anim.updateInterpolated",
      "a.postInterpolatedAnimUpdate", "b.postInterpolatedAnimUpdate", "a.preInterpolatedPhysicsUpdate",
      "b.preInterpolatedPhysicsUpdate", "physics.interpolate", "a.postInterpolatedPhysicsUpdate",
      "b.postInterpolatedPhysicsUpdate", "a.postUpdate", "b.postUpdate", "postInterpolation",
      // Particles and cameras once per frame.
      "particles.update", "camera.update"};
  // b joined after the step, so it receives preUpdate while the next step is prepared even though
  // it missed every phase of this one.
  EXPECT_EQ(journal, expected);
}

TEST_F(UpdateOrderTest, AVariableStepRunsOnceWithItsOwnOrder) {
  // A maximum of zero switches to one variable step per frame over the whole frame time.
  world->maxSteps = 0;
  ASSERT_EQ(frame(0.034), 1u);
  // Without fixed steps there is no preparing step and no interpolated pass: the phases run once,
  // particles come before the deferred call, and postStep follows the pending addition.
  const Journal expected = {"preStep", "sequences.update", "waits.update", "a.preUpdate", "a.preAnimUpdate",
                            "anim.update", "a.postAnimUpdate", "a.prePhysicsUpdate", "physics.step",
                            "a.postPhysicsUpdate", "a.postUpdate", "particles.update", "deferred", "b.addToWorld",
                            "postStep", "camera.update"};
  EXPECT_EQ(journal, expected);
  EXPECT_EQ(world->timer.scaledDt, callerTimer.scaledDt) << "the world moves by the caller's scaled step";
  // Particles receive the step's dt in single precision.
  EXPECT_EQ(FakeWorldSystems::lastParticleDt, world->timer.scaledDtF32);
}

TEST_F(WorldTest, TheInterpolatedPassPlacesThingsTheRemainderAfterTheLastStep) {
  hxGameEntity* entity = place("a");
  journal.clear();
  // A frame shorter than a step runs no step, and before the first step the interpolated pass does
  // not run either.
  frame(0.001);  // no step yet: nothing has started, nothing is interpolated
  EXPECT_TRUE(entries("a.").empty());
  start();
  struct Seen {
    double scaledTotal;
    float step;
  } seen{};
  auto* component = static_cast<RecordingComponent*>(entity->components[0]);
  component->actionAt = "postInterpolatedPhysicsUpdate";
  component->actionUser = &seen;
  // Records the timer total and the step the component sees during the interpolated pass.
  component->action = [](RecordingComponent* self, void* user) {
    *static_cast<Seen*>(user) = {self->lastScaledTotal, self->lastStep};
  };
  ASSERT_EQ(frame(0.02), 1u);
  // The pass's timer is a copy of the world's advanced by the remainder, and the step is the
  // stored step; the world's own timer is left where the steps put it.
  EXPECT_EQ(seen.scaledTotal, world->timer.scaledTotal + world->accumulator);
  EXPECT_EQ(seen.step, 0.016666668f);
  journal.clear();
  // 0.001 s adds too little for a step, yet the interpolated pass and postUpdate still run.
  ASSERT_EQ(frame(0.001), 0u);
  EXPECT_EQ(entries("a."), (Journal{"a.preInterpolatedAnimUpdate", "a.postInterpolatedAnimUpdate",
                                    "a.preInterpolatedPhysicsUpdate", "a.postInterpolatedPhysicsUpdate",
                                    "a.postUpdate"}))
      << "the pass runs every frame, also when no step ran";
}

// ---- sequences, frozen and input-disabled worlds ----

TEST_F(WorldTest, SequencesAndTheInputFlagFreezePhysicsAndSilenceInput) {
  struct Case {
    const char* what;
    uint32_t playing;
    uint32_t definitionFlags;
    uint32_t inputDisabled;
    bool frozen;
    bool silent;
  };
  const Case cases[] = {
      {"nothing playing", 1, 0, 0, false, false},
      {"a freezing sequence", 1, SequenceFlagFreezePhysics, 0, true, false},
      {"an input-disabling sequence", 1, SequenceFlagBlockInput, 0, false, true},
      {"the world's own flag", 1, 0, 1, false, true},
      {"a sequence that is not playing", 0, SequenceFlagFreezePhysics | SequenceFlagBlockInput, 0, false, false},
  };
  place("a");
  // Raw input is set once; the world copies it into its own input each frame unless input is
  // silenced.
  engineInput.frameKeys[1] = 0x10;
  engineInput.buttons = 1;
  engineInput.padConnected[2] = 1;
  engineInput.padRaw[2].buttons = 0x1000;
  for (const Case& c : cases) {
    // One sequence named "s" whose playing state and flags change per row; a scale of 1 leaves
    // time alone.
    FakeWorldSystems::sequences = {FakeSequence{{c.playing, c.definitionFlags, 1.0f, {}, 0.0f, 0.0f}, "s"}};
    world->inputDisabled = c.inputDisabled;
    // start resets the accumulator and the journal, so each row's checks see only its own frame.
    start();
    ASSERT_EQ(frame(0.02), 1u);
    // Freezing drops physics.step and physics.interpolate from the journal, while components still
    // receive their phases.
    EXPECT_EQ(entries("physics.").empty(), c.frozen) << c.what;
    EXPECT_EQ(entries("a.postPhysicsUpdate").size(), 1u) << c.what << ": the phases go on";
    // Silencing clears keys, buttons and raw pad buttons in the world's copy but keeps
    // padConnected; a sequence that is not playing has no effect even with both flags.
    EXPECT_EQ(world->input.frameKeys[1] == 0x10, !c.silent) << c.what;
    EXPECT_EQ(world->input.buttons == 1, !c.silent) << c.what;
    EXPECT_EQ(world->input.padRaw[2].buttons == 0x1000, !c.silent) << c.what;
    EXPECT_EQ(world->input.padConnected[2], 1u) << c.what << ": pads stay connected";
  }
}

TEST_F(WorldTest, APlayingSequenceScalesTimeAndColoursTheFade) {
  // The stopped sequence is skipped despite its scale 4 and its colour of nines; the first playing
  // sequence sets both scale and fade, and the second's 3 and fives are ignored.
  FakeWorldSystems::sequences = {
      FakeSequence{{0, SequenceFlagTimeScale | SequenceFlagFadeColor, 4.0f, {9, 9, 9, 9}, 0, 0}, "stopped"},
      FakeSequence{{1, SequenceFlagTimeScale | SequenceFlagFadeColor, 2.0f, {0.1f, 0.2f, 0.3f, 0.4f}, 0, 0}, "first"},
      FakeSequence{{1, SequenceFlagTimeScale | SequenceFlagFadeColor, 3.0f, {5, 5, 5, 5}, 0, 0}, "second"}};
  // With speed 2 a 0.02 s frame is 0.04 scaled seconds, 2.4 steps, of which two whole steps run.
  EXPECT_EQ(frame(0.02), 2u) << "0.02 s at the first playing sequence's speed 2 is 2.4 steps";
  EXPECT_EQ(std::vector<float>(FakeWorldSystems::fadeColour, FakeWorldSystems::fadeColour + 4),
            (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST_F(WorldTest, CameraTracksBecomeCameraSourcesAndEndedSequencesAreReported) {
  FakeWorldSystems::sequences = {
      FakeSequence{{1, SequenceFlagCamera, 1.0f, {}, 0.5f, 0.25f}, "track", true},
      FakeSequence{{1, 0, 1.0f, {}, 0.5f, 0.25f}, "plain", true},
      FakeSequence{{1, 0, 1.0f, {}, 0.0f, 0.0f}, "endless", false}};
  // Calling the registered started callback by hand starts each sequence; only the one flagged
  // SequenceFlagCamera adds a camera source, with its first blend value 0.5.
  for (FakeSequence& s : FakeWorldSystems::sequences)
    FakeWorldSystems::started(nullptr, reinterpret_cast<hxSequence*>(&s), s.name.c_str(), FakeWorldSystems::callbackUser);
  EXPECT_EQ(entries("camera.add"), Journal{"camera.add track 0.500000"});
  frame(0.02);  // the first step starts the world, so the interpolated pass runs
  EXPECT_EQ(entries("sequence.update"), (Journal{"sequence.update track", "sequence.update plain", "sequence.update endless"}));
  // track and plain end in their update because stopsOnUpdate is set; both are reported finished,
  // and only the camera track's source is removed, with 0.25.
  EXPECT_EQ(entries("state."), (Journal{"state.sequenceFinished track", "state.sequenceFinished plain"}));
  EXPECT_EQ(entries("camera.remove"), Journal{"camera.remove track 0.250000"});
  journal.clear();
  frame(0.02);
  EXPECT_EQ(entries("sequence.update"), Journal{"sequence.update endless"}) << "ended sequences are not updated";
}

TEST_F(WorldTest, TheCameraBlendersRayQueryAsksPhysicsWithGroup1AndMask2) {
  hxCameraRayResult out;
  int object = 0;
  // A hit at (1, 2, 3) with an upward normal and a set object, so the fake reports it as a hit.
  FakeWorldSystems::rayHit = {{1, 2, 3}, {0, 1, 0}, &object, 0.5f};
  // The query the world registered with the camera blender; calling it asks the fake physics,
  // which records the group and mask it was given.
  FakeWorldSystems::rayQuery(&out, {0, 0, 0}, {0, 0, 10}, world);
  EXPECT_EQ(entries("physics.rayQuery"), Journal{"physics.rayQuery 1 2"});
  EXPECT_EQ(out.hit, 1u);
  EXPECT_EQ(out.point.z, 3.0f);
  EXPECT_EQ(out.normal.y, 1.0f);
  FakeWorldSystems::rayHit = {};
  // With no object the fake reports no hit, and the result says so.
  FakeWorldSystems::rayQuery(&out, {0, 0, 0}, {0, 0, 10}, world);
  EXPECT_EQ(out.hit, 0u);
}

// ---- time scales ----

TEST_F(WorldTest, TimeScalesFadeInHoldFadeOutAndMultiply) {
  // Scale 0.5 for 2 s, with a 0.5 s fade at each end.
  ASSERT_TRUE(world->pushTimeScale(0.5f, 2.0f, 0.5f, 0.5f));
  struct Point {
    float age;      // added before reading
    float scale;
    uint64_t entries;
  };
  // Traced: the scale ramps from 1 to 0.5 over the first 0.5 s (0.75 halfway), holds 0.5 until 1.5
  // s, and ramps back to 1 by 2 s, when the entry leaves.
  const Point points[] = {{0.0f, 1.0f, 1}, {0.25f, 0.75f, 1}, {0.25f, 0.5f, 1},
                          {1.0f, 0.5f, 1}, {0.25f, 0.75f, 1}, {0.25f, 1.0f, 0}};
  float elapsed = 0.0f;
  for (const Point& p : points) {
    world->ageTimeScales(p.age);
    elapsed += p.age;
    EXPECT_FLOAT_EQ(world->getTimeScale(), p.scale) << "at " << elapsed << " s";
    EXPECT_EQ(world->timeScales.size, p.entries) << "at " << elapsed << " s";
  }

  world->pushTimeScale(0.5f, 10.0f, 0.0f, 0.0f);
  world->pushTimeScale(3.0f, 1.0f, 0.0f, 0.0f);
  world->pushTimeScale(2.0f, 10.0f, 0.0f, 0.0f);
  // Entries multiply: 0.5 x 3 x 2 = 3.
  EXPECT_FLOAT_EQ(world->getTimeScale(), 3.0f);
  world->ageTimeScales(1.0f);
  ASSERT_EQ(world->timeScales.size, 2u) << "the entry whose time is up leaves";
  EXPECT_EQ(world->timeScales[0].scale, 0.5f) << "the others keep their order";
  EXPECT_EQ(world->timeScales[1].scale, 2.0f);
  // Once the 3.0 entry expires, 0.5 x 2 = 1.
  EXPECT_FLOAT_EQ(world->getTimeScale(), 1.0f);
  world->pushTimeScale(4.0f, 0.0f, 0.0f, 0.0f);
  world->ageTimeScales(0.0f);
  // The size stays 2 because the zero-duration entry leaves at this first ageing, even one of 0 s.
  EXPECT_EQ(world->timeScales.size, 2u) << "a zero duration lasts until the first ageing";
  world->popTimeScale();
  EXPECT_EQ(world->timeScales.size, 1u);
  world->clearTimeScale();
  // With no entries the scale is exactly 1.
  EXPECT_EQ(world->getTimeScale(), 1.0f);
}

TEST_F(WorldTest, AWorldTimeScaleOfZeroStopsTheSteps) {
  place("a");
  start();
  // A scale of 0 stops scaled time, so the accumulator never reaches a step and no phase runs.
  world->pushTimeScale(0.0f, 100.0f, 0.0f, 0.0f);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(frame(0.02), 0u);
  EXPECT_TRUE(entries("a.preUpdate").empty());
}

// ---- phases a component type implements ----

// Implements preUpdate and postUpdate only; every other phase is the base's empty operation.
struct PreAndPostUpdate : hxGameEntityComponent {
  void preUpdate(hxTimer*, hxGfxCamera*) override {}
  void postUpdate(hxTimer*, hxGfxCamera*) override {}
};

TEST(ComponentPhases, NameExactlyTheUpdateOperationsATypeOverrides) {
  hxGameEntityComponent base;
  PreAndPostUpdate two;
  RecordingComponent all;
  // The base type overrides nothing, so its mask is empty.
  EXPECT_EQ(hxComponentPhases(&base), 0u);
  // One bit per overridden update operation, and no bit for the rest.
  EXPECT_EQ(hxComponentPhases(&two), uint32_t(PhasePreUpdate | PhasePostUpdate));
  EXPECT_EQ(hxComponentPhases(&all), 0x3FFu);
}

TEST_F(WorldTest, AComponentAddedToAnEntityInTheWorldReceivesTheUpdatePhases) {
  // The world starts with an entity whose components implement no phase at all.
  hxGameEntity* entity = make("late");
  // The entity has no components, so the world starts with nothing to call for it.
  ASSERT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
  start();
  frame(0.02);
  EXPECT_TRUE(entries("late.").empty());
  // The component arrives while the entity is in the world; the world must pick up its phases.
  addRecording(entity, "late");
  journal.clear();
  // 0.0167 s plus the leftover reaches exactly one step.
  ASSERT_EQ(frame(0.0167), 1u);
  // The step's preUpdate ran when the previous frame prepared it, before the component existed, so
  // the first entry is preAnimUpdate; the later preUpdate prepares the next step.
  const Journal expected = {"late.preAnimUpdate", "late.postAnimUpdate", "late.prePhysicsUpdate",
                            "late.postPhysicsUpdate", "late.postUpdate", "late.preUpdate",
                            "late.preInterpolatedAnimUpdate", "late.postInterpolatedAnimUpdate",
                            "late.preInterpolatedPhysicsUpdate", "late.postInterpolatedPhysicsUpdate",
                            "late.postUpdate"};
  EXPECT_EQ(entries("late."), expected);
}

// ---- propagation ----

TEST_F(WorldTest, PropagationPlacesEveryDepthAfterItsParentAndPostUpdatesEachOnce) {
  // A chain five deep hangs from root; loose is a second root, added after the chain.
  std::vector<hxGameEntity*> chain = {makeSkeleton("root", {"j"})};
  for (int i = 1; i <= 5; ++i) {
    chain.push_back(makeSkeleton(("d" + std::to_string(i)).c_str(), {"j"}));
    // Each link hangs 1 unit along x from its parent's joint.
    ASSERT_TRUE(chain[i - 1]->attachChild("j", chain[i], translation(1, 0, 0)));
  }
  hxGameEntity* bare = make("bare");  // a child without a transform
  ASSERT_TRUE(chain[5]->attachChild("j", bare, translation(1, 0, 0)));
  for (hxGameEntity* e : chain) addRecording(e, e->getName());
  addRecording(bare, "bare");
  ASSERT_TRUE(world->addEntityImmediate(chain[0], hxMatrix4x4Identity()));
  place("loose");
  // Eight dynamic entities: root, five links, bare and loose.
  ASSERT_EQ(world->dynamicEntities.size, 8u);

  // Only the root moves, to x = 10; propagation has to carry every depth along.
  chain[0]->setWorldTransform(translation(10, 0, 0));
  journal.clear();
  world->propagateTransforms(&camera);
  // Depth i sits at 10 + i because each link adds 1 along x.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(chain[i]->getWorldTransform()->m[12], 10.0f + i) << "depth " << i;
  EXPECT_EQ(entries("bare.setWorldTransform").size(), 0u);
  // Roots get postUpdate first, in list order; then each depth gets setWorldTransform and
  // postUpdate in turn, and bare, having no transform, gets postUpdate only.
  const Journal expected = {"root.postUpdate",       "loose.postUpdate",  "d1.setWorldTransform", "d1.postUpdate",
                            "d2.setWorldTransform",  "d2.postUpdate",     "d3.setWorldTransform", "d3.postUpdate",
                            "d4.setWorldTransform",  "d4.postUpdate",     "d5.setWorldTransform", "d5.postUpdate",
                            "bare.postUpdate"};
  EXPECT_EQ(journal, expected);
}

// ---- entity lists ----

TEST_F(WorldTest, AddingPlacesChildrenAtTheirJointsAndRemovingTakesThemAlong) {
  hxGameEntity* parent = makeSkeleton("parent", {"left", "right"});
  hxGameEntity* left = makeSkeleton("left", {"tip"});
  // A static child that still has a transform to place.
  hxGameEntity* right = make("right", 0);
  right->addTransform();
  ASSERT_TRUE(parent->attachChild("left", left, translation(0, 1, 0)));
  ASSERT_TRUE(parent->attachChild("right", right, translation(0, -1, 0)));
  for (hxGameEntity* e : {parent, left, right}) addRecording(e, e->getName());
  journal.clear();

  ASSERT_TRUE(world->addEntityImmediate(parent, translation(5, 0, 0)));
  // Adding the parent brings its children along: parent and left go to the dynamic list, right to
  // the static one.
  EXPECT_EQ(world->dynamicEntities.size, 2u);
  EXPECT_EQ(world->staticEntities.size, 1u);
  // left lands at the parent's x of 5 with its own offset of 1 in y.
  EXPECT_EQ(left->getWorldTransform()->m[12], 5.0f);
  EXPECT_EQ(left->getWorldTransform()->m[13], 1.0f);
  EXPECT_EQ(right->getWorldTransform()->m[13], -1.0f);
  for (hxGameEntity* e : {parent, left, right}) EXPECT_EQ(e->getWorld(), world);
  // The child's transform is set before it hears addToWorld.
  EXPECT_EQ(entries("left."), (Journal{"left.setWorldTransform", "left.addToWorld"}));

  journal.clear();
  ASSERT_TRUE(world->removeEntityImmediate(parent));
  EXPECT_EQ(world->dynamicEntities.size + world->staticEntities.size, 0u);
  for (hxGameEntity* e : {parent, left, right}) EXPECT_EQ(e->getWorld(), nullptr);
  // Removal also takes the children along: the parent first, then its children in the order they
  // were attached.
  EXPECT_EQ(journal, (Journal{"parent.removeFromWorld", "left.removeFromWorld", "right.removeFromWorld"}));
}

TEST_F(WorldTest, AnEntityIsInOneWorldAtATime) {
  // A second world over the same systems and heap, used only to try to share an entity.
  hxGameWorld* other = hxGameWorld::create(&systems, heap.get());
  hxGameEntity* a = place("a");
  EXPECT_FALSE(world->addEntityImmediate(a, hxMatrix4x4Identity())) << "not twice in one world";
  EXPECT_FALSE(other->addEntityImmediate(a, hxMatrix4x4Identity())) << "not in two worlds";
  EXPECT_FALSE(other->removeEntityImmediate(a)) << "not removed by a world it is not in";
  EXPECT_EQ(world->dynamicEntities.size, 1u);
  EXPECT_EQ(other->dynamicEntities.size, 0u);
  EXPECT_EQ(a->getWorld(), world);
  EXPECT_TRUE(log.contains("already in a world"));

  // An entity in no world may still be removed: its components hear of it.
  hxGameEntity* loose = make("loose");
  addRecording(loose, "loose");
  journal.clear();
  // Removing an entity that is in no world still succeeds and notifies its components.
  EXPECT_TRUE(world->removeEntityImmediate(loose));
  EXPECT_EQ(entries("loose."), Journal{"loose.removeFromWorld"});
  hxGameWorld::destroy(other);
  // Destroying the other world must not touch entities listed in this one.
  EXPECT_EQ(world->dynamicEntities.size, 1u) << "another world's release leaves this one's entities";
}

TEST_F(WorldTest, DestroyingAnEntityTakesItOutOfItsWorldAndItsQueues) {
  hxGameEntity* a = place("a");
  place("b");
  journal.clear();
  hxGameEntity* queued = make("queued");
  // queued is waiting in the pending adds when the manager destroys it.
  world->addEntity(queued, hxMatrix4x4Identity());
  world->removeEntityAndDestroy(a);
  // a is already queued for destruction; destroying it through the manager takes it out of the
  // world at once, and the journal shows one removal and release before any flush.
  manager->destroyEntity(a->handle);
  manager->destroyEntity(queued->handle);
  EXPECT_EQ(world->dynamicEntities.size, 1u);
  EXPECT_EQ(world->dynamicEntities[0], world->getEntity("b"));
  EXPECT_EQ(entries("a."), (Journal{"a.removeFromWorld", "a.removeFromGameEntity", "a.release"}));
  // Both freed slots are handed out again before the queues run; the queues pass over them.
  hxGameEntity* newcomer1 = make("new1");
  hxGameEntity* newcomer2 = make("new2");
  world->flushPending();
  EXPECT_EQ(newcomer1->getWorld(), nullptr);
  EXPECT_EQ(newcomer2->getWorld(), nullptr);
  EXPECT_NE(manager->getEntity(newcomer1->handle), nullptr);
  EXPECT_NE(manager->getEntity(newcomer2->handle), nullptr);
  EXPECT_EQ(world->dynamicEntities.size, 1u);
}

TEST_F(WorldTest, PendingWorkRunsAfterTheStepInItsOrder) {
  hxGameEntity* a = place("a");
  hxGameEntity* gone = place("gone");
  hxGameEntity* destroyed = place("destroyed");
  hxGameEntity* levelOwned = place("levelOwned");
  // Marked as owned by a level, so a destruction request only takes it out of the world.
  levelOwned->flags |= FlagLevel;
  hxGameEntity* added = make("added");
  addRecording(added, "added");
  start();

  // During a's prePhysicsUpdate everything is queued, the destruction twice.
  struct Context {
    hxGameWorld* world;
    hxGameEntity *added, *gone, *destroyed, *levelOwned;
  } context{world, added, gone, destroyed, levelOwned};
  auto* component = static_cast<RecordingComponent*>(a->components[0]);
  component->actionAt = "prePhysicsUpdate";
  component->actionUser = &context;
  component->action = [](RecordingComponent* self, void* user) {
    const Context& c = *static_cast<Context*>(user);
    self->action = nullptr;
    // All of these are queued; the world does not change until the step ends.
    c.world->removeEntityAndDestroy(c.levelOwned);
    c.world->removeEntityAndDestroy(c.destroyed);
    // A second request for the same entity; the journal below shows it removed only once.
    c.world->removeEntityAndDestroy(c.destroyed);
    c.world->removeEntity(c.gone);
    c.world->addEntity(c.added, translation(1, 2, 3));
  };
  // Saved now because the entity's memory is gone after the flush.
  const uint32_t destroyedHandle = destroyed->handle;
  ASSERT_EQ(frame(0.02), 1u);

  // Nothing changes inside the step; after it come the adds, the removals, the destructions.
  auto at = [&](const std::string& entry) { return std::find(journal.begin(), journal.end(), entry) - journal.begin(); };
  // After the step come the adds, then plain removals, then level-owned removals, then
  // destructions.
  EXPECT_LT(at("a.postUpdate"), at("added.addToWorld"));
  EXPECT_LT(at("added.addToWorld"), at("gone.removeFromWorld"));
  EXPECT_LT(at("gone.removeFromWorld"), at("levelOwned.removeFromWorld"));
  EXPECT_LT(at("levelOwned.removeFromWorld"), at("destroyed.removeFromWorld"));
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "destroyed.removeFromWorld"), 1);
  EXPECT_EQ(manager->getEntity(destroyedHandle), nullptr);
  EXPECT_EQ(levelOwned->getWorld(), nullptr);
  EXPECT_NE(manager->getEntity(levelOwned->handle), nullptr) << "a level-owned entity only leaves";
  EXPECT_EQ(gone->getWorld(), nullptr);
  EXPECT_EQ(added->getWorld(), world);
  EXPECT_EQ(world->dynamicEntities.size, 2u);
  // Every queue is empty after the flush.
  EXPECT_EQ(world->pendingAdds.size + world->pendingRemoves.size + world->pendingDestroys.size, 0u);
}

TEST_F(WorldTest, WorkQueuedWhileTheQueuesRunWaitsForTheNextFlush) {
  hxGameEntity* a = place("a");
  hxGameEntity* late = make("late");
  struct Context {
    hxGameWorld* world;
    hxGameEntity* late;
  } context{world, late};
  auto* component = static_cast<RecordingComponent*>(a->components[0]);
  // The action fires in a's removeFromWorld, which runs while the queues are being flushed.
  component->actionAt = "removeFromWorld";
  component->actionUser = &context;
  component->action = [](RecordingComponent* self, void* user) {
    const Context& c = *static_cast<Context*>(user);
    self->action = nullptr;
    c.world->addEntity(c.late, hxMatrix4x4Identity());
  };
  world->removeEntity(a);
  // The adds were handled before the removals, so late's addition arrives after the adds ran and
  // waits.
  world->flushPending();
  EXPECT_EQ(late->getWorld(), nullptr) << "the adds had run when the removal queued it";
  ASSERT_EQ(world->pendingAdds.size, 1u) << "but it is kept";
  // The next flush adds it.
  world->flushPending();
  EXPECT_EQ(late->getWorld(), world);
}

TEST_F(WorldTest, ListsMoveToTheHeapPast1024EntitiesAndBack) {
  std::vector<hxGameEntity*> entities;
  // 1025 entities push the dynamic list past its inline capacity of 1024.
  for (int i = 0; i < 1025; ++i) {
    entities.push_back(make("e"));
    ASSERT_TRUE(world->addEntityImmediate(entities.back(), hxMatrix4x4Identity()));
  }
  EXPECT_FALSE(world->dynamicEntities.isInline());
  // The heap copy doubles to 2048.
  EXPECT_EQ(world->dynamicEntities.capacity, 2048u);
  world->removeEntityImmediate(entities[0]);
  // Removal swaps the last entry into the hole, so index 0 now holds entities[1024].
  EXPECT_EQ(world->dynamicEntities[0], entities[1024]) << "the last entry fills the hole";
  // The list moves back inline only once its size falls below half its capacity.
  EXPECT_FALSE(world->dynamicEntities.isInline()) << "1,024 is not below half of 2,048";
  world->removeEntityImmediate(entities[1]);
  // 1023 is below 1024, so the entries return to inline storage.
  EXPECT_TRUE(world->dynamicEntities.isInline());
  EXPECT_EQ(world->dynamicEntities.size, 1023u);
  // The second swap put the then-last entry, entities[1023], at index 1.
  EXPECT_EQ(world->dynamicEntities[1], entities[1023]);
}

TEST_F(WorldTest, LookupsFindDynamicEntitiesFirst) {
  hxGameEntity* still = place("twin", 0);
  hxGameEntity* moving = place("twin", 1);
  place("solo", 0);
  // With one dynamic and one static entity of the same name, the dynamic one wins.
  EXPECT_EQ(world->getEntity("twin"), moving);
  EXPECT_EQ(world->getStaticEntity("twin"), still);
  EXPECT_EQ(world->getDynamicEntity("twin"), moving);
  EXPECT_EQ(world->getEntity("solo"), world->getStaticEntity("solo"));
  EXPECT_EQ(world->getDynamicEntity("solo"), nullptr);
  EXPECT_EQ(world->getEntity("tw"), nullptr) << "names match exactly";
}

TEST_F(WorldTest, ResizingTellsEveryComponentAndIgnoresAZeroSide) {
  place("still", 0);
  place("moving", 1);
  journal.clear();
  world->resize(1334, 750);
  // Every component in the world hears the new size and the aspect ratio 1334 / 750, about
  // 1.778667.
  EXPECT_EQ(journal, (Journal{"still.viewportResized 1334x750 1.778667", "moving.viewportResized 1334x750 1.778667"}));
  journal.clear();
  world->resize(1334, 0);
  world->resize(0, 750);
  // A size with a zero side is ignored, so no component hears of it.
  EXPECT_TRUE(journal.empty());
}

TEST_F(WorldTest, ReleaseDestroysEveryEntityThatNoLevelOwns) {
  hxGameEntity* plain = place("plain", 0);
  hxGameEntity* levelOwned = place("levelOwned");
  levelOwned->flags |= FlagLevel;
  hxGameEntity* parent = makeSkeleton("parent", {"j"});
  hxGameEntity* child = make("child");
  ASSERT_TRUE(parent->attachChild("j", child, hxMatrix4x4Identity()));
  ASSERT_TRUE(world->addEntityImmediate(parent, hxMatrix4x4Identity()));
  // Handles are saved because release frees the entities themselves.
  const uint32_t handles[] = {plain->handle, parent->handle, child->handle};
  // Release destroys every entity no level owns, children included, drops the per-world systems,
  // clears the sequences and resets particle effects.
  world->release();
  for (uint32_t handle : handles) EXPECT_EQ(manager->getEntity(handle), nullptr);
  EXPECT_EQ(levelOwned->getWorld(), nullptr);
  EXPECT_NE(manager->getEntity(levelOwned->handle), nullptr);
  EXPECT_EQ(FakeWorldSystems::live, 0);
  EXPECT_EQ(entries("sequences.clear").size(), 1u);
  EXPECT_EQ(entries("particles.resetEffects").size(), 1u);
}

TEST(WorldWithoutSystems, HoldsNoneAndStepsItsEntities) {
  // A heap of its own, outside the fixture, so no fake system is registered.
  TestHeap heap(8 << 20);
  // Every system pointer is null, so the world creates no per-world systems.
  hxGameEngineSystems systems{};
  hxGameWorld* world = hxGameWorld::create(&systems, heap.get());
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->physicsWorld, nullptr);
  EXPECT_EQ(world->sequencePlayer, nullptr);
  EXPECT_EQ(world->coroutineWaits, nullptr);
  hxGameEntity entity;
  ASSERT_TRUE(entity.init(heap.get(), "e", 1));
  RecordingComponent component;
  std::vector<std::string> journal;
  component.journal = &journal;
  component.name = "e";
  entity.addComponent(&component);
  world->addEntityImmediate(&entity, hxMatrix4x4Identity());
  hxTimer timer;
  timer.init();
  // Three 0.02 s frames run three steps: the first only prepares, and the next two run every
  // phase, hence preAnimUpdate twice.
  for (int i = 0; i < 3; ++i) {
    timer.update(0.02);
    world->update(&timer, nullptr);
  }
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "e.preAnimUpdate"), 2);
  world->removeEntityImmediate(&entity);
  // The component lives on the stack; it is detached before the entity's blocks are freed.
  entity.components.clear();
  entity.freeBlocks();
  hxGameWorld::destroy(world);
}

}  // namespace
