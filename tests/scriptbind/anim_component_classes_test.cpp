// The AnimLayers, root-motion and Locator component classes against a real script host and real
// components in a world stepped by hxGameWorld::update: the layer stack they hand out, enabling,
// clip choice by four-character name, the update callback with its end, the callback records a
// released component lets go of, and the fallbacks of null components and of other types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/anim/anim_states.h"
#include "engine/anim/components/anim_layers_component.h"
#include "engine/anim/components/root_motion_component.h"
#include "engine/anim/ik/hand_ik_component.h"
#include "engine/framework/entity.h"
#include "engine/render/scene/components/marker_components.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "tests/anim/components/anim_components_fixture.h"
#include "tests/support/script_host.h"

namespace {

// Each test pushes raw component pointers into the script host as globals and runs Lua chunks,
// comparing the comma-separated text each chunk returns. The fixture joins the anim component
// fixture (world, manager, heap, log) with the script host. SetUp defines the aliases A and R and
// a record function that appends each callback's velocity x, end flag and timer to calls. Registry
// entry counts taken before and after a call show whether callback references were taken or let
// go. bitsOf widens a float's raw bits into the 64-bit authored values a Locator's init reads.
uint64_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

class AnimComponentClasses : public AnimComponents, protected TestScriptHost {
 protected:
  void SetUp() override {
    AnimComponents::SetUp();
    // A failed start ends the test here, before any chunk runs.
    ASSERT_TRUE(startHost());
    // run answers an empty string for a chunk that returns nothing and raises no error. record
    // takes the update callback's arguments in order (self, timer, velocity, ended), and calls is
    // global so later chunks can read it.
    ASSERT_EQ(run("A = GameEntityComponentAnimLayers R = GameEntityComponentAnimRootMotion "
                  "calls = {} "
                  "function record(self, timer, velocity, ended) "
                  "  calls[#calls + 1] = {x = Vector3.x(velocity), ended = ended, timer = timer} "
                  "end"),
              "");
    // Adds the X and V printers, which print a matrix's 16 or a vector's 3 components separated by
    // spaces.
    ASSERT_EQ(run(kScriptPrintHelpers), "");
  }
  void TearDown() override {
    stopHost();  // before the world: the components then release records the heap took along
    AnimComponents::TearDown();
  }

  // A callback stored with its argument table adds two entries here.
  int registryEntries() { return luaRegistryEntries(host.L); }

  hxGameEntityComponentAnimLayers* layersIn(const char* name) {
    // The layers file and LOD are the component's init values; place attaches it to an entity of
    // that name.
    auto* made = component<hxGameEntityComponentAnimLayers>(TypeAnimLayers, {"anim/body.layers", uint64_t(LODMid)});
    place(made, name);
    setGlobal("a", made);
    return made;
  }
  // "walk" (2 s, its root moving) under the id "walk" and "still" under the two-character id "ab".
  hxGameEntityComponentAnimRootMotion* rootMotionIn(const char* name) {
    auto* made = component<hxGameEntityComponentAnimRootMotion>(
        TypeAnimRootMotion, {"anim/walk.clip", uint64_t(hxFourCC("walk")), "anim/still.clip", uint64_t(hxFourCC("ab"))});
    place(made, name);
    setGlobal("r", made);
    return made;
  }
  // Destroying the owning entity releases the component, and with it any callback records it
  // holds.
  void destroy(hxGameEntityComponent* held) { manager->destroyEntity(held->owner->handle); }

};

TEST_F(AnimComponentClasses, TheLocatorAnswersItsAuthoredMatrixAndItsTranslation) {
  std::vector<uint64_t> values;
  // Indices 0, 5, 10 and 15 satisfy i % 5 == 0 and get 1, giving the identity diagonal. Indices 12
  // to 14 carry the translation (3, -2, 0.5) that getPosition must return.
  for (int i = 0; i < 16; ++i) values.push_back(bitsOf(i == 12 ? 3.0f : i == 13 ? -2.0f : i == 14 ? 0.5f : i % 5 == 0 ? 1.0f : 0.0f));
  const std::vector<uint32_t> kinds(16, 0);
  hxGameEntityComponentLocator locator;
  locator.type = TypeLocator;
  // The locator is initialised directly, without being placed in the world.
  locator.init(&systems, heap.get(), values.data(), kinds.data(), 16);
  setGlobal("l", &locator);
  EXPECT_EQ(run("return X(GameEntityComponentLocator.getTransform(l)), V(GameEntityComponentLocator.getPosition(l))"),
            "1 0 0 0 0 1 0 0 0 0 1 0 3 -2 0.5 1,3 -2 0.5");
}

TEST_F(AnimComponentClasses, NullComponentsAndOtherTypesGiveTheFallbacks) {
  // Left without init; here it serves only as a component of the wrong type.
  hxGameEntityComponentLocator locator;
  locator.type = TypeLocator;
  setGlobal("l", &locator);
  layersIn("hero");
  struct Class {
    const char* name;
    const hxScriptFallback* (*fallbacks)(uint32_t*);
    const char* other;  // a component of another type
  };
  // Each class is paired with a component it does not accept: the layers component a, or the
  // locator l for the AnimLayers class.
  const Class classes[] = {{"GameEntityComponentLocator", hxScriptLocatorFallbacks, "a"},
                           {"GameEntityComponentAnimLayers", hxScriptAnimLayersComponentFallbacks, "l"},
                           {"GameEntityComponentAnimRootMotion", hxScriptRootMotionFallbacks, "a"}};
  for (const Class& c : classes) {
    uint32_t count = 0;
    const hxScriptFallback* fallbacks = c.fallbacks(&count);
    // Every fallback is called on nil and on the wrong type, with the same two string arguments.
    for (const char* object : {"nil", c.other}) {
      for (uint32_t i = 0; i < count; ++i) {
        log.clear();
        const std::string f = fallbacks[i].function, expected = fallbacks[i].result;
        const std::string call = std::string(c.name) + "." + f + "(" + object + ", 'walk', 'step')";
        // "identity" and "(0, 0, 0)" mark matrix and vector results, which go through X and V.
        // "none" means nothing is returned and prints as an empty string. Any other result, such
        // as "false", is compared as written.
        const std::string chunk = expected == "identity"    ? "return X(" + call + ")"
                                  : expected == "(0, 0, 0)" ? "return V(" + call + ")"
                                                            : "return " + call;
        const std::string shown = expected == "identity"    ? "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"
                                  : expected == "(0, 0, 0)" ? "0 0 0"
                                  : expected == "none"      ? ""
                                                            : expected;
        EXPECT_EQ(run(chunk), shown) << chunk;
        EXPECT_TRUE(log.contains(std::string(c.name) + ".")) << chunk;
      }
    }
  }
}

TEST_F(AnimComponentClasses, TheLayerStackIsHandedOutAndEnabledOnlyOnAChange) {
  hxGameEntityComponentAnimLayers* animation = layersIn("hero");
  setGlobal("L", animation->getLayers());
  // getLayers hands out the component's own instance, which holds one layer.
  EXPECT_EQ(run("return A.getLayers(a) == L, AnimLayersInstance.getNumOfLayers(A.getLayers(a))"), "true,1");
  struct Case {
    const char* value;
    uint32_t listed;
  };
  // Repeating a value leaves the count unchanged, so a second enable does not list the component
  // twice. nil reads as false and 1 as true.
  const Case cases[] = {{"false", 0}, {"false", 0}, {"true", 1}, {"true", 1}, {"nil", 0}, {"1", 1}};
  for (const Case& c : cases) {
    run(std::string("A.setIsEnable(a, ") + c.value + ")");
    EXPECT_EQ(listed(), c.listed) << c.value;
  }
  run("A.setPlaySpeed(a, 2)");
  // The speed lands on the first layer of the stack.
  EXPECT_FLOAT_EQ(hxAnimLayersInstance::getLayer(animation->getLayers(), 0)->playSpeed, 2.0f);
}

TEST_F(AnimComponentClasses, ReleasingTheComponentLetsGoOfItsNotifyCallback) {
  hxGameEntityComponentAnimLayers* animation = layersIn("hero");
  const int entries = registryEntries();
  // f is reachable only through the weak-keyed table and the callback record. The two new registry
  // entries are the function and its argument table.
  run("weak = setmetatable({}, {__mode = 'k'}) "
      "local f = function() end weak[f] = true "
      "AnimLayersInstance.setNotifyCallback(A.getLayers(a), f, {})");
  ASSERT_NE(animation->getLayers()->callback, nullptr);
  EXPECT_EQ(registryEntries(), entries + 2);
  destroy(animation);
  EXPECT_EQ(registryEntries(), entries);
  // Weak keys are only cleared by a collection, so one is forced before counting.
  lua_gc(host.L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(run("local n = 0 for k in pairs(weak) do n = n + 1 end return n"), "0");
}

TEST_F(AnimComponentClasses, ClipsAreChosenByTheirFourCharacterNames) {
  hxGameEntityComponentAnimRootMotion* motion = rootMotionIn("hero");
  // With no clip chosen, the component is inactive, has no instance and reports zero velocity.
  EXPECT_EQ(run("return R.isActive(r), R.getAnimInstance(r), V(R.getLocalVelocity(r))"), "false,null,0 0 0");
  run("R.setActiveClipPlaySpeed(r, 3)");  // no clip: nothing
  // Only the first four characters count, so 'walker' picks clip 0 ("walk"). Velocity stays zero
  // because the world has not stepped.
  EXPECT_EQ(run("R.setActiveClipByName(r, 'walker') return R.isActive(r), V(R.getLocalVelocity(r))"), "true,0 0 0");
  EXPECT_EQ(motion->active, 0);
  setGlobal("W", motion->instances[0]);
  EXPECT_EQ(run("return R.getAnimInstance(r) == W"), "true");
  EXPECT_EQ(run("R.setActiveClipByName(r, 'ab') return R.isActive(r)"), "true");
  EXPECT_EQ(motion->active, 1);
  // An active index of -1 means no clip is chosen.
  EXPECT_EQ(run("R.setActiveClipByName(r, 'none') R.setInActive(r) return R.isActive(r)"), "false");
  EXPECT_EQ(motion->active, -1);
  // The walk clip lasts 2 s and has its 'step' notify at 0.5 s. An unknown clip or notify name
  // gives 0.
  EXPECT_EQ(run("return R.getClipLength(r, 'walk'), R.getClipLength(r, 'nope'), R.getNotifyTime(r, 'walk', 'step'), "
                "R.getNotifyTime(r, 'walk', 'jump'), R.getNotifyTime(r, 'nope', 'step')"),
            "2,0,0.5,0,0");
  // A non-number speed is stored as 0.
  run("R.setPlaySpeed(r, 'fast')");
  EXPECT_EQ(motion->playSpeed, 0.0f);
  run("R.setPlaySpeed(r, 1.5)");
  EXPECT_EQ(motion->playSpeed, 1.5f);
}

TEST_F(AnimComponentClasses, TheUpdateCallbackReportsEachStepUntilTheClipEnds) {
  hxGameEntityComponentAnimRootMotion* motion = rootMotionIn("hero");
  startWorld();
  run("R.setPlaySpeed(r, 2) R.setUpdateCallback(r, record, {}) R.setActiveClipByName(r, 'walk')");
  // The 2 s clip at speed 2 ends after about 1 s of world time.
  while (motion->isActive()) {
    ASSERT_LT(world->timer.scaledTotalF32, 2.0f);
    frame(world->fixedStep);
  }
  // Three fixed steps of slack allow for the step on which the end is detected.
  EXPECT_NEAR(world->timer.scaledTotalF32, 1.0f, 3.0f * world->fixedStep);
  const std::string steps = run("return #calls");
  setGlobal("T", &world->timer);
  // Only the last call reports the end, and each call gets the world's own timer.
  EXPECT_EQ(run("return calls[1].ended, calls[#calls - 1].ended, calls[#calls].ended, calls[1].timer == T"),
            "false,false,true,true");
  EXPECT_NEAR(std::stof(run("return calls[1].x")), 4.0f, 1e-2f) << "the walk's 2 units a second at speed 2";
  EXPECT_EQ(run("return R.isActive(r)"), "false");
  // frame advances by a duration and answers the number of fixed steps taken.
  frame(3.0 * world->fixedStep);
  EXPECT_EQ(run("return #calls"), steps) << "no calls once the clip ended";
}

TEST_F(AnimComponentClasses, UpdateCallbacksAreReleasedWhenReplacedResetOrTheComponentGoes) {
  hxGameEntityComponentAnimRootMotion* motion = rootMotionIn("hero");
  startWorld();
  const int entries = registryEntries();
  // The second set releases the first pair, so only two entries remain.
  run("R.setUpdateCallback(r, record, {}) R.setUpdateCallback(r, record, {})");
  EXPECT_EQ(registryEntries(), entries + 2);
  // A non-function is rejected with a log line and the callback already set stays.
  run("R.setUpdateCallback(r, 'no function', {})");
  EXPECT_TRUE(log.contains("setUpdateCallback needs a function"));
  EXPECT_EQ(registryEntries(), entries + 2);
  // The second reset finds nothing to release.
  run("R.resetUpdateCallback(r) R.resetUpdateCallback(r)");
  EXPECT_EQ(motion->updateCallback, nullptr);
  EXPECT_EQ(registryEntries(), entries);

  // An erroring callback is logged and the world steps on.
  run("R.setUpdateCallback(r, function() explode() end, {}) R.setActiveClipByName(r, 'walk')");
  // Both steps run even though the callback raises each time.
  EXPECT_EQ(frame(2.0 * world->fixedStep), 2u);
  EXPECT_TRUE(log.contains("script error"));
  EXPECT_TRUE(log.contains("stack traceback"));
  // The clip kept playing through the errors.
  EXPECT_GT(motion->clock, 0.0f);
  // The erroring callback stays registered until the component goes.
  EXPECT_EQ(registryEntries(), entries + 2);
  destroy(motion);
  EXPECT_EQ(registryEntries(), entries);
}

TEST_F(AnimComponentClasses, TheIKClassesShareTheirSwitchesAndOnlyTheHandTakesATarget) {
  hxGameEntityComponentFootIK foot;
  foot.type = TypeFootIK;
  hxGameEntityComponentHandIK hand;
  hand.type = TypeHandIK;
  hxGameEntityComponentLocator locator;
  locator.type = TypeLocator;
  setGlobal("f", &foot);
  setGlobal("h", &hand);
  setGlobal("l", &locator);
  struct Case {
    const char* call;
    hxGameEntityComponentFootIK* changed;
    uint32_t enabled;
    float rate;
  };
  // setEnable(true) sets enabled and a rate of 1; setEnable(false) clears enabled with a rate of
  // -1; setFading(false) only sets the rate to -1. Calls across the two classes reach the same
  // fields.
  const Case cases[] = {
      {"GameEntityComponentFootIK.setEnable(f, true)", &foot, 1, 1.0f},
      {"GameEntityComponentFootIK.setFading(f, false)", &foot, 1, -1.0f},
      {"GameEntityComponentFootIK.setEnable(f, false)", &foot, 0, -1.0f},
      {"GameEntityComponentHandIK.setEnable(h, true)", &hand, 1, 1.0f},
      {"GameEntityComponentFootIK.setFading(h, false)", &hand, 1, -1.0f},  // the foot's class on a hand
      {"GameEntityComponentHandIK.setEnable(f, true)", &foot, 1, 1.0f},    // the hand's class on a foot
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.call), "") << c.call;
    EXPECT_EQ(c.changed->enabled, c.enabled) << c.call;
    EXPECT_EQ(c.changed->fadeRate, c.rate) << c.call;
  }
  EXPECT_EQ(run("GameEntityComponentHandIK.setTargetPos(h, Vector3.create(1, 2, 3))"), "");
  EXPECT_EQ(hand.target.x, 1.0f);
  EXPECT_EQ(hand.target.z, 3.0f);
  // Only the hand class carries setTargetPos.
  EXPECT_EQ(run("return GameEntityComponentFootIK.setTargetPos"), "nil");
  EXPECT_NE(run("GameEntityComponentHandIK.setTargetPos(h)"), "");  // no position: a Lua error

  // Null, a foot IK for the target, and other types change nothing, logged.
  uint32_t count = 0;
  const hxScriptFallback* fallbacks = hxScriptIKComponentFallbacks(&count);
  ASSERT_EQ(count, 3u);
  // The foot is tried only with setTargetPos, since the shared switches accept a foot.
  for (const char* object : {"nil", "l", "f"}) {
    for (uint32_t i = 0; i < count; ++i) {
      const std::string f = fallbacks[i].function;
      if (f != "setTargetPos" && std::string(object) == "f") continue;
      log.clear();
      const std::string call = "GameEntityComponentHandIK." + f + "(" + object + ", Vector3.create(5, 5, 5))";
      EXPECT_EQ(run(call), "") << call;
      EXPECT_TRUE(log.contains("." + f)) << call;
    }
  }
  // None of the fallback calls changed the hand's target or the foot's switches.
  EXPECT_EQ(hand.target.x, 1.0f);
  EXPECT_EQ(foot.enabled, 1u);
  EXPECT_EQ(foot.fadeRate, 1.0f);
}

}  // namespace
