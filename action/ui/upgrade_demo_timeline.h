// hxUpgradeDemoTimeline: the clock of one demonstration in the upgrade shop (a skill, or a combo
// node's input string). Key k passes at the lead-in plus the first k + 1 durations, the end a
// tail later, and then the demonstration starts over; at most one key passes per step, however
// long the frame. The record and its key times are one block on the owner's heap. Game update
// thread.
#pragma once
#include <cstdint>

struct hxHeap;

struct hxUpgradeDemoTimeline {
  float elapsed;
  float leadIn;  // 0.2 s before the first input
  float tail;    // 1.5 s after the last key
  uint32_t nextKey;
  float* keyTimes;  // the lead-in, its running sums with the durations, and the end
  uint32_t keyCount;  // durations + 2
  void (*onKey)(uint32_t key, void* user);
  void (*onEnd)(void* user);
  void* user;

  // Null (logged) when the heap cannot hold it.
  static hxUpgradeDemoTimeline* create(hxHeap* heap, const float* durations, uint32_t count,
                                       void (*onKey)(uint32_t key, void* user), void (*onEnd)(void* user),
                                       void* user);
  static void destroy(hxHeap* heap, hxUpgradeDemoTimeline* timeline);
  static void restart(hxUpgradeDemoTimeline* timeline);
  static void step(hxUpgradeDemoTimeline* timeline, float dt);
};
