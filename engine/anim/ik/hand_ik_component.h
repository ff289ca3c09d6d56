// hxGameEntityComponentHandIK (TypeHandIK): bends a three-joint limb of a skinned entity (root,
// middle, end: upper arm, forearm, hand) so that its end reaches a world-space target the
// scripts set. Its record is the foot IK's (ray fields unused) plus the target, and it shares the
// foot IK's construction, release and chain resolution; its init, post-update and solve are its
// own. The solve is a two-bone analytic one: the law of cosines for the root, a swivel about the
// root-to-target axis that keeps the animated bend plane, an aim of the middle at the target;
// the result is cached per column and blended over the animated pose by the weight, which the
// post-update moves at the fade rate and which disables the component when it reaches 0.
// Starts disabled. Used by the thread that updates its world.
#pragma once
#include "engine/anim/ik/foot_ik_component.h"

struct hxGameEntityComponentHandIK : hxGameEntityComponentFootIK {
  Vector3 target = {0.0f, 0.0f, 0.0f};  // world space

  // Properties: 0 mesh tag, 1 maximum weight, 2-4 the root, middle and end joint names; later
  // ones are not read.
  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  // The foot IK's one solve at entering the world is not the hand's.
  void addToWorld(hxGameWorld*, const Matrix4x4&) override {}
  // While enabled: the weight moves by the fade rate over the world's fixed step (fixed-step pass
  // only) and reaching 0 disables the component; then a solve, at weight 0 too.
  void postUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void setTargetPos(const Vector3& position) { target = position; }

  void solve();
};
