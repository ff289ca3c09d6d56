/*
 * Checks hxTimer: init reads the counter, resets times and scales but keeps frequency, update caps
 * long steps at a thirtieth, and smoothing and scaling match exact doubles.
 */
#include "engine/core/timer.h"

#include <gtest/gtest.h>

#include "platform/os/clock.h"

namespace {

// A fixed counter makes the tick init reads known in advance.
uint64_t fixedCounter(void*) { return 123456789; }

TEST(Timer, InitReadsTheCounterAndClearsTimesButNotTheFrequency) {
  hxTimer timer;
  timer.frequency = 1000;
  timer.timeScale = 3.0;
  // Updating before init gives the times nonzero values, so the zero checks prove init cleared
  // them.
  timer.update(0.05);
  hxOsSetCounterSource(fixedCounter, nullptr);
  timer.init();
  // Resets the counter source so later tests read the real counter.
  hxOsSetCounterSource(nullptr, nullptr);

  EXPECT_EQ(timer.frequency, 1000u);
  EXPECT_EQ(timer.lastTick, 123456789u);
  EXPECT_EQ(timer.timeScale, 1.0);
  EXPECT_EQ(timer.secondTimeScale, 1.0);
  for (double value : {timer.total, timer.dt, timer.smoothedDt, timer.scaledTotal, timer.scaledDt, timer.smoothedScaledDt})
    EXPECT_EQ(value, 0.0);
  for (float value : {timer.dtF32, timer.smoothedDtF32, timer.scaledTotalF32, timer.scaledDtF32, timer.smoothedScaledDtF32})
    EXPECT_EQ(value, 0.0f);
}

TEST(Timer, StepsOfATenthOfASecondOrMoreCountAsAThirtieth) {
  struct Case {
    double raw;
    double dt;
  };
  // 0.0999 passes unchanged, while 0.1 and 2.5 both become 1/30.
  const Case cases[] = {{0.0, 0.0}, {0.016, 0.016}, {0.0999, 0.0999}, {0.1, 1.0 / 30}, {2.5, 1.0 / 30}};
  for (const Case& c : cases) {
    hxTimer timer;
    timer.init();
    timer.update(c.raw);
    EXPECT_EQ(timer.dt, c.dt) << c.raw;
    EXPECT_EQ(timer.dtF32, static_cast<float>(c.dt)) << c.raw;
    EXPECT_EQ(timer.total, c.raw) << "the total keeps the raw step";
  }
}

// The smoothing factor 1 - 0.975 is taken in double (0.025000000000000022); 0.025 itself would
// end this sequence at 0x1.776af89c5e701p-9.
TEST(Timer, SmoothsAndScalesBitExactly) {
  hxTimer timer;
  timer.init();
  timer.timeScale = 2.0;
  timer.secondTimeScale = 0.5;
  struct Step {
    double raw;
    double smoothed;
    double scaledTotal;
  };
  const Step steps[] = {
      {0.02, 0x1.0624dd2f1aa00p-11, 0x1.47ae147ae147bp-6},
      {0.05, 0x1.c779a6b50b0fap-10, 0x1.1eb851eb851ecp-4},
      {0.2, 0x1.4b4554e57c382p-9, 0x1.a740da740da74p-4},
      {0.016, 0x1.776af89c5e705p-9, 0x1.e8ca11bfd44f3p-4},
  };
  // The 0.2 step is capped, so scaledTotal grows 0.02, 0.07, then 0.07 + 1/30 (about 0.1033),
  // while total still adds the raw 0.2.
  for (const Step& s : steps) {
    timer.update(s.raw);
    EXPECT_EQ(timer.smoothedDt, s.smoothed) << s.raw;
    EXPECT_EQ(timer.smoothedDtF32, static_cast<float>(s.smoothed)) << s.raw;
    // scaledDt multiplies dt by both scales; 2 × 0.5 leaves it equal to dt.
    EXPECT_EQ(timer.scaledDt, timer.dt * 2.0 * 0.5) << s.raw;
    EXPECT_EQ(timer.smoothedScaledDt, s.smoothed) << "scales of 2 and 0.5 cancel";
    EXPECT_EQ(timer.scaledTotal, s.scaledTotal) << s.raw;
    EXPECT_EQ(timer.scaledTotalF32, static_cast<float>(s.scaledTotal)) << s.raw;
  }
  EXPECT_EQ(timer.total, 0.02 + 0.05 + 0.2 + 0.016);
}

}  // namespace
