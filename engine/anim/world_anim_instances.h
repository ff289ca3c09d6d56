// The operations a game world calls on its animation instance list. The animation library
// registers them in the world-system table (engine/framework/world_systems.h); without them a
// world has no instance list and skips its animation steps.
#pragma once

struct hxGameWorld;
struct hxAnimInstanceList;

struct hxWorldAnimInstancesOps {
  // An empty list on the animation heap with the scratch stack and the job system; null when
  // it cannot be made.
  hxAnimInstanceList* (*create)(hxGameWorld* world);
  // Releases every instance and frees the list.
  void (*destroy)(hxGameWorld* world, hxAnimInstanceList* list);
  // One fixed step: updates and evaluates every running instance at time (the world's scaled
  // total, seconds).
  void (*update)(hxAnimInstanceList* list, float time);
  // The interpolated pass: updateInterpolated on every instance that is not paused, then
  // evaluateInterpolated on each of them with the scratch stack, at time.
  void (*updateInterpolated)(hxAnimInstanceList* list, float time);
};
