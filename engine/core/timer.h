// hxTimer: a frame clock. The engine keeps one that the frame tick advances from the counter;
// every game state and every world keeps its own, advanced by the scaled step of the clock above
// it. A step of 0.1 s or more (a breakpoint, a stall, a level load) counts as 1/30 s, so no
// update ever sees a huge step. Every f32 field is the f64 beside it rounded to single
// precision. Plain data; one thread at a time.
#pragma once
#include <cstdint>

struct hxTimer {
  uint64_t frequency = 0;   // counter ticks per second; init leaves it alone
  uint64_t lastTick = 0;    // counter value of the last tick
  double total = 0.0;       // sum of raw steps, before clamping
  double dt = 0.0;          // the clamped step
  float dtF32 = 0.0f;
  double smoothedDt = 0.0;
  float smoothedDtF32 = 0.0f;
  double timeScale = 1.0;
  double secondTimeScale = 1.0;
  float scaledTotalF32 = 0.0f;
  double scaledTotal = 0.0;
  double scaledDt = 0.0;    // dt x timeScale x secondTimeScale
  float scaledDtF32 = 0.0f;
  double smoothedScaledDt = 0.0;
  float smoothedScaledDtF32 = 0.0f;

  // Reads the counter into lastTick, sets both scales to 1 and every time to 0.
  void init();
  // Advances by rawSeconds: the total by the raw value, everything else by the clamped step.
  void update(double rawSeconds);
};
