// The Timer script class over a real hxTimer, with the OS counter replaced by a test source.
#include <string>

#include "engine/core/timer.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "platform/os/clock.h"
#include "tests/support/script_host.h"

namespace {

uint64_t fakeCounter(void* user) { return *static_cast<uint64_t*>(user); }

class Timer : public EngineClassHostTest {
 protected:
  void SetUp() override {
    EngineClassHostTest::SetUp();
    hxOsSetCounterSource(fakeCounter, &counter);
    setGlobal("t", &timer);
  }
  void TearDown() override {
    hxOsSetCounterSource(nullptr, nullptr);
    EngineClassHostTest::TearDown();
  }

  uint64_t counter = 123456789;
  hxTimer timer;
};

TEST_F(Timer, InitStoresTheFrequencyAndRestartKeepsIt) {
  timer.frequency = 7;
  timer.total = 5;
  run("Timer.restart(t)");
  EXPECT_EQ(timer.frequency, 7u);  // restart is the timer's own init alone
  EXPECT_EQ(timer.lastTick, counter);
  EXPECT_EQ(timer.total, 0.0);
  counter = 987654321;
  run("Timer.init(t)");
  EXPECT_EQ(timer.frequency, hxOsQueryFrequency());
  EXPECT_EQ(timer.lastTick, counter);
  EXPECT_EQ(run("Timer.release(t) return Timer.getGameTimeScale(t), Timer.getIsPauseGameTimer(t)"), "1,false");
}

TEST_F(Timer, TicksFollowTheLongStepRuleAndTheGameScales) {
  run("Timer.init(t) Timer.tickWithTime(t, 0.25)");
  EXPECT_EQ(timer.total, 0.25);  // the raw value
  EXPECT_EQ(timer.dt, 1.0 / 30);
  EXPECT_EQ(number("return Timer.getElapsedTime(t)"), 1.0 / 30);
  run("Timer.tickWithTime(t, 0.05)");
  EXPECT_EQ(number("return Timer.getTotalTime(t)"), 0.25 + 0.05);
  EXPECT_EQ(number("return Timer.getElapsedTime(t)"), 0.05);
  // Every getter returns its f64 field unchanged.
  EXPECT_EQ(number("return Timer.getSmoothedElapsedTime(t)"), timer.smoothedDt);
  EXPECT_EQ(number("return Timer.getTotalGameTime(t)"), timer.scaledTotal);
  EXPECT_EQ(number("return Timer.getElapsedGameTime(t)"), timer.scaledDt);
  EXPECT_EQ(number("return Timer.getSmoothedElapsedGameTime(t)"), timer.smoothedScaledDt);

  // A new scale leaves the last tick's values and doubles every later game step; it is kept
  // as a double.
  run("Timer.setGameTimeScale(t, '2.000000001')");
  EXPECT_EQ(timer.timeScale, 2.000000001);
  EXPECT_EQ(timer.scaledDt, 0.05);
  run("Timer.setGameTimeScale(t, 2) Timer.tickWithTime(t, 0.05)");
  EXPECT_EQ(timer.scaledDt, 0.05 * 2.0 * 1.0);

  // Paused: the total and the step go on, the game time stands, its smoothed step decays.
  const double smoothed = timer.smoothedScaledDt;
  const double gameTotal = timer.scaledTotal;
  EXPECT_EQ(run("Timer.setIsPauseGameTimer(t, true) Timer.tickWithTime(t, 0.05) return Timer.getIsPauseGameTimer(t)"),
            "true");
  EXPECT_EQ(timer.secondTimeScale, 0.0);
  EXPECT_DOUBLE_EQ(timer.total, 0.25 + 0.05 * 3);
  EXPECT_EQ(timer.dt, 0.05);
  EXPECT_EQ(timer.scaledTotal, gameTotal);
  EXPECT_EQ(timer.smoothedScaledDt, 0.0 * (1.0 - 0.975) + smoothed * 0.975);
  run("Timer.setIsPauseGameTimer(t, false) Timer.tickWithTime(t, 'x')");  // no number: a step of 0
  EXPECT_EQ(timer.secondTimeScale, 1.0);
  EXPECT_EQ(timer.dt, 0.0);
}

TEST_F(Timer, WithoutATimerEveryFunctionGivesItsFallback) {
  lua_newuserdata(host.L, sizeof(hxTimer) - 1);
  lua_setglobal(host.L, "small");
  uint32_t count = 0;
  const hxScriptFallback* fallbacks = hxScriptTimerFallbacks(&count);
  ASSERT_EQ(count, 13u);
  expectFallbacks("Timer", fallbacks, count, {"NULL", "small", "Vector3Perm.create()"}, [](const std::string& f) {
    return f.rfind("set", 0) == 0 || f == "tickWithTime" ? ", 1" : "";
  });
}

}  // namespace
