#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "engine/core/fourcc.h"
#include "tests/anim/tree_fixture.h"

namespace {

const float kPi = 3.14159265f;

// A quaternion turning by degrees about y.
hxQuaternion turn(float degrees) {
  const float half = degrees * kPi / 360.0f;
  return {0.0f, std::sin(half), 0.0f, std::cos(half)};
}

// One track, one key: a static pose of real part q.
ClipWriter still(const hxQuaternion& q) {
  ClipWriter clip = ClipWriter::laidOut({{0.0f}});
  clip.keys[0].value = {q, {0, 0, 0, 0}};
  return clip;
}

// Two tracks keyed at 0 and length; the dual z tells the clips apart (walk 0.5, run 1.5).
ClipWriter moving(float length, float z, const char* notify) {
  ClipWriter clip = ClipWriter::laidOut({{0.0f, length}, {0.0f, length}});
  clip.length = length;
  for (ClipKey& key : clip.keys) key.value.dual.z = z;
  clip.notifies = {{0.5f * length, hxFourCC(notify)}};
  return clip;
}

class BlendNodes : public AnimTreeTest {
 protected:
  // Node 0 of type `type` over clip players 1 (walk, length 1) and 2 (run, length 0.5).
  bool twoPlayers(uint32_t type, float weight) {
    writeClip("walk.clip", moving(1.0f, 0.5f, "walk"));
    writeClip("run.clip", moving(0.5f, 1.5f, "run"));
    TreeWriter file;
    file.clips = {"anim/walk.clip", "anim/run.clip"};
    file.blend("blend", type, 1, 2, weight).clip("walk", 0).clip("run", 1);
    return load(file);
  }
  // Node 0 of type `type` over static poses turning by a and b degrees (b's sign flipped when asked).
  bool twoStill(uint32_t type, float weight, float a, float b, bool flipB = false) {
    hxQuaternion qb = turn(b);
    if (flipB) qb = {-qb.x, -qb.y, -qb.z, -qb.w};
    writeClip("a.clip", still(turn(a)));
    writeClip("b.clip", still(qb));
    TreeWriter file;
    file.clips = {"anim/a.clip", "anim/b.clip"};
    file.blend("blend", type, 1, 2, weight).clip("a", 0).clip("b", 1);
    return load(file);
  }
  hxAnimClipPlayerData* player(uint32_t node) { return data<hxAnimClipPlayerData>(node); }
  // A player's phase at absolute time t, as a fraction of its clip.
  float phase(uint32_t node, float t) {
    const hxAnimClipPlayerData* d = player(node);
    const float length = d->node->clip->length;
    const float x = (t - d->startTime) * d->playSpeed / length;
    return x - std::floor(x);
  }
};

// The angle about y of a joint's rotation, in degrees.
float degreesOf(const hxDualQuat& q) { return 2.0f * std::atan2(q.real.y, q.real.w) * 180.0f / kPi; }

}  // namespace

TEST_F(BlendNodes, ALerpAtEitherEndTouchesOneInputOnly) {
  struct Case {
    float weight;
    uint32_t used, unused;
    float z;
  } cases[] = {{0.0f, 1, 2, 0.5f}, {-0.5f, 1, 2, 0.5f}, {1.0f, 2, 1, 1.5f}, {2.0f, 2, 1, 1.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    ASSERT_TRUE(twoPlayers(2, c.weight));
    startAt(0.0f);
    step(0.2f);
    nodes().updateInterpolated(0, 0.3f);
    EXPECT_EQ(player(c.used)->currentTime, 0.3f);
    EXPECT_EQ(player(c.unused)->currentTime, 0.0f);
    EXPECT_EQ(nodes().getLength(0), c.used == 1 ? 1.0f : 0.5f);
    for (const hxDualQuat& joint : pose()) EXPECT_EQ(joint.dual.z, c.z);
  }
}

TEST_F(BlendNodes, ALerpHalfwayReportsNotifiesFromInputOneAndBlendsBoth) {
  ASSERT_TRUE(twoPlayers(2, 0.5f));
  startAt(0.0f);
  step(0.4f);
  EXPECT_EQ(notifies(), (Notifies{{0.25f, hxFourCC("run")}}));
  for (const hxDualQuat& joint : pose()) EXPECT_NEAR(joint.dual.z, 1.0f, 1e-6f);
  EXPECT_EQ(nodes().getLength(0), 0.75f);
}

TEST_F(BlendNodes, AnInputLeftBehindShowsThePositionOfTheAbsoluteTime) {
  ASSERT_TRUE(twoPlayers(2, 0.0f));
  startAt(0.0f);
  step(0.2f);
  hxAnimTreeNodeLerp::setInstanceWeight(data<void>(0), 1.0f);
  step(0.3f);
  EXPECT_NEAR(shown(pose()[0]), 0.3f, 1e-6f);  // run's time 0.3, not 0.1
}

TEST_F(BlendNodes, OppositeSignedInputsBlendOnTheShortArc) {
  ASSERT_TRUE(twoStill(2, 0.5f, 90.0f, 110.0f, true));
  EXPECT_NEAR(degreesOf(pose()[0]), 100.0f, 1e-3f);
}

TEST_F(BlendNodes, ASynchronisedLerpKeepsItsInputsInPhase) {
  ASSERT_TRUE(twoPlayers(3, 0.0f));
  startAt(0.0f);
  EXPECT_EQ(data<hxAnimLerpData>(0)->cycleLength, 1.0f);
  for (int i = 1; i <= 30; ++i) {
    const float t = 0.1f * float(i);
    const float w = std::fmin(1.0f, std::fmax(0.0f, (t - 0.5f) / 2.0f));
    SCOPED_TRACE(t);
    hxAnimTreeNodeLerp::setInstanceWeight(data<void>(0), w);
    step(t);
    const float difference = std::fabs(phase(1, t) - phase(2, t));
    EXPECT_LT(std::fmin(difference, 1.0f - difference), 1e-4f);
  }
  EXPECT_EQ(data<hxAnimLerpData>(0)->cycleLength, 0.5f);
}

TEST_F(BlendNodes, SynchronisingBeforeAnyStartStaysFinite) {
  ASSERT_TRUE(twoPlayers(3, 0.5f));
  EXPECT_EQ(data<hxAnimLerpData>(0)->syncStartTime, 0.0f);
  EXPECT_EQ(data<hxAnimLerpData>(0)->cycleLength, 0.0f);
  step(1.0f);
  EXPECT_EQ(data<hxAnimLerpData>(0)->syncStartTime, 1.0f);  // phase 0 of a stored cycle of 0
  EXPECT_EQ(data<hxAnimLerpData>(0)->cycleLength, 0.75f);
}

TEST_F(BlendNodes, AnAdditiveAtWeightZeroIsTheBaseAndLeavesTheAdditiveAlone) {
  ASSERT_TRUE(twoPlayers(4, 0.0f));
  startAt(0.0f);
  step(0.4f);
  EXPECT_EQ(player(2)->currentTime, 0.0f);
  EXPECT_EQ(notifies(), Notifies{});  // walk's notify at 0.5 is not due; run's at 0.25 is not asked
  EXPECT_EQ(player(2)->lastNotifyTime, 0.0f);
  step(0.6f);
  EXPECT_EQ(notifies(), (Notifies{{0.5f, hxFourCC("walk")}}));
  const std::vector<hxDualQuat> joints = pose();
  std::vector<hxDualQuat> base = pose(1);
  EXPECT_EQ(std::memcmp(joints.data(), base.data(), joints.size() * sizeof(hxDualQuat)), 0);
}

TEST_F(BlendNodes, AdditiveWeightsAboveOneExtrapolate) {
  // B turns 30 degrees: real (0, sin 15, 0, cos 15) = (0, 0.258819, 0, 0.965926), dual 0. At
  // weight 2 the step from identity is r = I + (B - I) * 2 = (0, 0.517638, 0, 0.931852), of
  // length 1.065972, normalised (0, 0.485602, 0, 0.874180): a 58.10 degree turn. A (10 degrees,
  // real (0, 0.087156, 0, 0.996195)) times r: y = 0.996195 * 0.485602 + 0.087156 * 0.874180 =
  // 0.559944, w = 0.996195 * 0.874180 - 0.087156 * 0.485602 = 0.828531, 68.10 degrees in all.
  // B given with its sign flipped (w < 0) is the same turn and must blend the same.
  for (const bool flipB : {false, true}) {
    SCOPED_TRACE(flipB);
    ASSERT_TRUE(twoStill(4, 2.0f, 10.0f, 30.0f, flipB));
    const hxDualQuat out = pose()[0];
    const float expected[8] = {0.0f, 0.559944f, 0.0f, 0.828531f, 0.0f, 0.0f, 0.0f, 0.0f};
    const float got[8] = {out.real.x, out.real.y, out.real.z, out.real.w, out.dual.x, out.dual.y, out.dual.z, out.dual.w};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(got[i], expected[i], 2e-6f) << i;
  }
}

TEST_F(BlendNodes, AnAdditiveInterpolatedWeightIsItsFirstField) {
  ASSERT_TRUE(twoStill(5, 0.5f, 10.0f, 30.0f));
  static_assert(offsetof(hxAnimAdditiveData, interpolatedWeight) < offsetof(hxAnimAdditiveData, weight));
  hxAnimTreeNodeAdditive::setInstanceInterpolatedWeight(data<void>(0), 1.0f);
  EXPECT_EQ(data<hxAnimAdditiveData>(0)->interpolatedWeight, 1.0f);
  EXPECT_EQ(data<hxAnimAdditiveData>(0)->weight, 0.5f);
  EXPECT_NEAR(degreesOf(pose(0, true)[0]), 40.0f, 1e-3f);
  EXPECT_NEAR(degreesOf(pose()[0]), 25.0f, 0.5f);
  hxAnimTreeNodeAdditive::setInstanceWeight(data<void>(0), 0.0f);
  EXPECT_EQ(data<hxAnimAdditiveData>(0)->interpolatedWeight, 0.0f);
}

TEST_F(BlendNodes, ARefusedScratchPoseLeavesTheFirstInputsPose) {
  ASSERT_TRUE(twoStill(2, 0.5f, 10.0f, 30.0f));
  for (uint32_t i = 0; i < hxAnimScratchStack::kFrames; ++i) engine.scratch.pushFrame();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  hxDualQuat out = {{nan, nan, nan, nan}, {nan, nan, nan, nan}};
  nodes().evaluate(0, false, &engine.scratch, 1, &out);
  for (uint32_t i = 0; i < hxAnimScratchStack::kFrames; ++i) engine.scratch.popFrame();
  EXPECT_NEAR(degreesOf(out), 10.0f, 1e-4f);
  EXPECT_TRUE(log.contains("anim scratch"));
}

TEST_F(BlendNodes, TheFirstRandomOffsetAfterStartupDrawsFromSeedOne) {
  writeClip("walk.clip", moving(1.0f, 0.5f, "walk"));
  TreeWriter file;
  file.clips = {"anim/walk.clip"};
  file.offset("later", 1, 2.0f).clip("walk", 0);
  ASSERT_TRUE(load(file));
  EXPECT_EQ(engine.treeCache.seed, 2745024u);
  const float first = data<hxAnimRandomOffsetData>(0)->offset;
  EXPECT_EQ(first, 41.0f / 32767.0f * 2.0f);
  startAt(5.0f);
  EXPECT_EQ(player(1)->startTime, 5.0f - first);
  nodes().resetTime(0, 9.0f);  // passed to nothing
  EXPECT_EQ(player(1)->currentTime, 5.0f - first);
  hxAnimTreeInstance* second = hxAnimTreeInstance::create(&engine.treeCache, tree);
  EXPECT_NE(static_cast<hxAnimRandomOffsetData*>(second->data[0])->offset, first);
  hxAnimTreeInstance::destroy(&engine.treeCache, second);
}
