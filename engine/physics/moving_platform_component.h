// hxGameEntityComponentMovingPhysicsPlatform: makes whatever stands on a moving entity move with
// it. It owns a trigger object whose ghost follows the entity and finds the riders; before every
// physics step it measures how the platform moved since the last one and hands that motion on:
// characters get a carried velocity and yaw rate, dynamic rigid bodies their velocities, trigger
// regions are moved along. Riders are looked up by entity handle each step, so one destroyed in
// between is skipped. Inert (logged) when its file gives no trigger. Touch lists on the heap
// handed to init. Game-update thread.
#pragma once
#include "engine/physics/trigger_region_component.h"

struct hxGameEntityComponentMovingPhysicsPlatform : hxGameEntityComponentPhysicsTriggerRegion {
  hxTriggerTouchArray departed;    // the contacts that ended in the last physics step
  Matrix4x4 previousTransform{};  // the ghost's entity-space transform at the last carry

  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  void addToWorld(hxGameWorld* world, const Matrix4x4& transform) override;
  void prePhysicsUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void postPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera) override;

  // Hands the platform's motion since previousTransform over dt seconds to the riders of the last
  // step and those that left in it. With dt <= 0 nothing is carried and previousTransform stays,
  // so the motion goes at the next step that has time.
  void carryRiders(float dt);
  // The present contacts into touching, the ones that ended into departed; no events.
  void trackRiders();
};
