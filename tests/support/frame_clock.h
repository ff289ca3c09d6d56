// The played tests' frame clock, put in place of the OS counter: it stands still while a frame
// runs and advances by exactly 1/60 s between frames, so every frame carries one fixed world step
// and a case plays the same on any machine, however loaded (the real clock gives a frame 0, 1 or
// 2 steps by the time the frame happened to take). A run may slow it on: from then on each gap
// between frames lasts one frame of a lower rate. One clock per process (the counter source is
// the process's); the main thread advances it between frames, any thread may read it.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/os/clock.h"

class FrameClock {
 public:
  // The counter reads 0 until the first frame is over.
  static void install() {
    frames_ = 0;
    framesPerSecond_ = 60;
    slowTicks_ = 0;
    hxOsSetCounterSource(read, nullptr);
  }
  // The steady clock again.
  static void remove() { hxOsSetCounterSource(nullptr, nullptr); }
  // Between frames, on the main thread: the frame that ran is over.
  static void nextFrame() {
    slowGap();
    frames_.fetch_add(1, std::memory_order_release);
  }
  // Between frames: this gap and every later one last 1/framesPerSecond s (at most 60 a second).
  static void runAtFramesPerSecond(uint64_t framesPerSecond) {
    framesPerSecond_ = framesPerSecond;
    slowGap();
  }
  // The frames over since install.
  static uint64_t frames() { return frames_.load(std::memory_order_acquire); }

 private:
  // Frame n starts at n/60 s plus what the slower gaps added.
  static uint64_t read(void*) {
    return frames() * hxOsQueryFrequency() / 60 + slowTicks_.load(std::memory_order_acquire);
  }
  // A gap at a rate below 60 a second lasts longer than the 1/60 s every frame counts.
  static void slowGap() {
    const uint64_t frequency = hxOsQueryFrequency();
    if (framesPerSecond_ > 0 && framesPerSecond_ < 60)
      slowTicks_.fetch_add(frequency / framesPerSecond_ - frequency / 60, std::memory_order_release);
  }

  static inline std::atomic<uint64_t> frames_{0};
  static inline uint64_t framesPerSecond_ = 60;
  static inline std::atomic<uint64_t> slowTicks_{0};
};
