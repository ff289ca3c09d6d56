/*
 * Allocates a demonstration timeline and its key times as one heap block and steps it. Each step
 * passes at most one key, calls onKey for the keys that stand for inputs, and calls onEnd and
 * starts over when the last key passes.
 */
#include "action/ui/upgrade_demo_timeline.h"

#include "engine/core/heap.h"
#include "engine/core/log.h"

hxUpgradeDemoTimeline* hxUpgradeDemoTimeline::create(hxHeap* heap, const float* durations, uint32_t count,
                                                     void (*onKey)(uint32_t, void*), void (*onEnd)(void*),
                                                     void* user) {
  const uint32_t keys = count + 2;
  auto* t = static_cast<hxUpgradeDemoTimeline*>(
      heap ? hxAlloc(heap, sizeof(hxUpgradeDemoTimeline) + sizeof(float) * keys) : nullptr);
  if (!t) {
    hxLogStub("ui: no memory for a demonstration timeline");
    return nullptr;
  }
  *t = {0.0f, 0.2f, 1.5f, 0, reinterpret_cast<float*>(t + 1), keys, onKey, onEnd, user};
  float at = t->leadIn;
  t->keyTimes[0] = at;
  // Durations {0.3, 0.4} give the times 0.2, 0.5, 0.9 and 2.4. The keys at 0.5 and 0.9 call onKey
  // with 0 and 1.
  for (uint32_t i = 0; i < count; ++i) t->keyTimes[i + 1] = at += durations[i];
  t->keyTimes[keys - 1] = at + t->tail;
  return t;
}

void hxUpgradeDemoTimeline::destroy(hxHeap* heap, hxUpgradeDemoTimeline* t) { hxFree(heap, t); }

void hxUpgradeDemoTimeline::restart(hxUpgradeDemoTimeline* t) {
  t->elapsed = 0.0f;
  t->nextKey = 0;
}

void hxUpgradeDemoTimeline::step(hxUpgradeDemoTimeline* t, float dt) {
  t->elapsed += dt;
  const uint32_t k = t->nextKey;
  // The test is strict, so a key is passed only once elapsed exceeds its time.
  if (k >= t->keyCount || !(t->elapsed > t->keyTimes[k])) return;
  // Time 0 is the lead-in's end and the last time the tail's: neither is an input's key.
  if (k != 0 && k < t->keyCount - 1 && t->onKey) t->onKey(k - 1, t->user);
  t->nextKey = k + 1;
  if (t->nextKey >= t->keyCount) {
    if (t->onEnd) t->onEnd(t->user);
    // Any overshoot past the end is dropped rather than carried into the next run.
    t->elapsed = 0.0f;
    t->nextKey = 0;
  }
}
