// Timer: scripts read and steer a frame timer (a state's, handed to its update and render, or
// one the script advances by hand). Getters return the f64 fields unchanged. A null timer, or a
// anything but a live timer, gives the function's fallback (kFallbacks), logged.
#include "engine/core/timer.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "platform/os/clock.h"

namespace {

hxTimer* timerOf(hxScriptUserData timer, const char* function) {
  return hxScriptNativeObject<hxTimer>(timer, "Timer", function, "a timer");
}

// The frequency first: the timer's own init leaves it alone.
void init(hxScriptUserData t) {
  if (hxTimer* timer = timerOf(t, "init")) {
    timer->frequency = hxOsQueryFrequency();
    timer->init();
  }
}

void release(void*) {}

void restart(hxScriptUserData t) {
  if (hxTimer* timer = timerOf(t, "restart")) timer->init();
}

void tickWithTime(hxScriptUserData t, double seconds) {
  if (hxTimer* timer = timerOf(t, "tickWithTime")) timer->update(seconds);
}

template <double hxTimer::*Field>
double get(hxScriptUserData t) {
  const hxTimer* timer = timerOf(t, "get* (a getter)");
  return timer ? timer->*Field : 0.0;
}

void setGameTimeScale(hxScriptUserData t, double scale) {
  if (hxTimer* timer = timerOf(t, "setGameTimeScale")) timer->timeScale = scale;
}

bool getIsPauseGameTimer(hxScriptUserData t) {
  const hxTimer* timer = timerOf(t, "getIsPauseGameTimer");
  return timer && timer->secondTimeScale == 0.0;
}

void setIsPauseGameTimer(hxScriptUserData t, bool paused) {
  if (hxTimer* timer = timerOf(t, "setIsPauseGameTimer")) timer->secondTimeScale = paused ? 0.0 : 1.0;
}

const hxScriptFunction kTimerFunctions[] = {
    {"init", hxScriptFn<init>},
    {"release", hxScriptFn<release>},
    {"restart", hxScriptFn<restart>},
    {"tickWithTime", hxScriptFn<tickWithTime>},
    {"getTotalTime", hxScriptFn<get<&hxTimer::total>>},
    {"getElapsedTime", hxScriptFn<get<&hxTimer::dt>>},
    {"getSmoothedElapsedTime", hxScriptFn<get<&hxTimer::smoothedDt>>},
    {"getTotalGameTime", hxScriptFn<get<&hxTimer::scaledTotal>>},
    {"getElapsedGameTime", hxScriptFn<get<&hxTimer::scaledDt>>},
    {"getSmoothedElapsedGameTime", hxScriptFn<get<&hxTimer::smoothedScaledDt>>},
    {"getGameTimeScale", hxScriptFn<get<&hxTimer::timeScale>>},
    {"setGameTimeScale", hxScriptFn<setGameTimeScale>},
    {"getIsPauseGameTimer", hxScriptFn<getIsPauseGameTimer>},
    {"setIsPauseGameTimer", hxScriptFn<setIsPauseGameTimer>},
};
const hxScriptClassDesc kTimer = hxScriptClassOf("Timer", kTimerFunctions);

// Every function but release, which reads nothing.
const hxScriptFallback kFallbacks[] = {
    {"init", "none"},
    {"restart", "none"},
    {"tickWithTime", "none"},
    {"getTotalTime", "0"},
    {"getElapsedTime", "0"},
    {"getSmoothedElapsedTime", "0"},
    {"getTotalGameTime", "0"},
    {"getElapsedGameTime", "0"},
    {"getSmoothedElapsedGameTime", "0"},
    {"getGameTimeScale", "0"},
    {"setGameTimeScale", "none"},
    {"getIsPauseGameTimer", "false"},
    {"setIsPauseGameTimer", "none"},
};

}  // namespace

const hxScriptFallback* hxScriptTimerFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindTimerCreate(hxScriptEngine* host) { return hxScriptNewBinder<hxScriptTableClass>(host, &kTimer); }
