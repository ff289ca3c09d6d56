#include "engine/core/timer.h"

#include "platform/os/clock.h"

namespace {

constexpr double kLongStep = 0.1;          // a step this long or longer ...
constexpr double kClampedStep = 1.0 / 30;  // ... counts as this
// Exponential smoothing: the old value keeps this share. The new value's share is computed in
// double, so it is 0.025000000000000022, not 0.025.
constexpr double kKeep = 0.975;
constexpr double kTake = 1.0 - kKeep;

}  // namespace

void hxTimer::init() {
  const uint64_t counterFrequency = frequency;
  *this = hxTimer{};  // both scales 1, every time 0
  frequency = counterFrequency;
  lastTick = hxOsQueryCounter();
}

void hxTimer::update(double rawSeconds) {
  total += rawSeconds;
  dt = rawSeconds >= kLongStep ? kClampedStep : rawSeconds;
  dtF32 = static_cast<float>(dt);
  smoothedDt = dt * kTake + smoothedDt * kKeep;
  smoothedDtF32 = static_cast<float>(smoothedDt);
  scaledDt = dt * timeScale * secondTimeScale;
  scaledDtF32 = static_cast<float>(scaledDt);
  smoothedScaledDt = scaledDt * kTake + smoothedScaledDt * kKeep;
  smoothedScaledDtF32 = static_cast<float>(smoothedScaledDt);
  scaledTotal += scaledDt;
  scaledTotalF32 = static_cast<float>(scaledTotal);
}
