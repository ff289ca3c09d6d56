// The world's fixed-step loop as the states' time tests drive it by hand: frames of 0, 1 and 2
// fixed steps at a time scale of 0.5, each step handed to the pre-step callback with the fixed
// step as the timer's scaled step, and the remainder to the after-steps callback.
#pragma once
#include <cmath>
#include <cstdint>

#include "engine/core/timer.h"
#include "engine/framework/world.h"

struct WorldStepFrame {
  float dt;        // the frame's time before the scale
  uint32_t steps;  // the fixed steps it must take
};

// `step(timer)` once per fixed step, `after(timer)` with the time into the next step, then
// `check(steps taken, frame, world time + the time into the next step)`.
template <class Step, class After, class Check>
void runWorldStepFrames(Step step, After after, Check check) {
  const float fixed = hxGameWorldFixedStep;
  const float scale = 0.5f;
  const WorldStepFrame frames[] = {{fixed, 0}, {fixed, 1}, {4 * fixed, 2}, {fixed, 0}, {2 * fixed, 1}};
  float accumulator = 0.0f, worldTime = 0.0f;
  hxTimer world{};
  for (const WorldStepFrame& f : frames) {
    accumulator += f.dt * scale;
    uint32_t steps = 0;
    while (accumulator >= fixed * (1.0f - 1e-4f)) {
      accumulator = std::fmax(accumulator - fixed, 0.0f);
      world.scaledDtF32 = fixed;
      step(&world);
      worldTime += fixed;
      ++steps;
    }
    world.scaledDtF32 = accumulator;
    after(&world);
    check(steps, f, worldTime + accumulator);
  }
}
