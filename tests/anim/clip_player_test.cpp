/*
 * Tests the clip player node of an animation tree through the AnimTreeTest fixture. Each test
 * writes a clip with ClipWriter and loads a one-node tree playing it. It then drives absolute time
 * with startAt and step and reads back the player's instance data, the notifies collected since
 * the last call, and the evaluated pose. expectShown compares every joint's shown() value with an
 * expected local time, so key windows, cursors, looping, stopping, speed changes, seeks and
 * degenerate clips can all be checked against plain numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/anim_clip.h"
#include "engine/core/fourcc.h"
#include "tests/anim/tree_fixture.h"

namespace {

// Two tracks, length 1: track 0 keyed at 0, 0.5 and 1, track 1 at 0 and 1; notifies at 0, 0.25
// and 0.9.
ClipWriter walk(float length = 1.0f) {
  // Five keys over two tracks: track 0 needs three, so after the first two per track (K = 4) its
  // key at 0.5 is the only later fetch.
  ClipWriter clip = ClipWriter::laidOut({{0.0f, 0.5f, 1.0f}, {0.0f, 1.0f}});
  clip.length = length;
  clip.notifies = {{0.0f, hxFourCC("zero")}, {0.25f, hxFourCC("a")}, {0.9f, hxFourCC("b")}};
  return clip;
}

class ClipPlayer : public AnimTreeTest {
 protected:
  // Every call writes the clip to the same "walk.clip", so loading replaces whatever an earlier
  // call wrote; loop and speed go to the single clip node 0.
  bool play(const ClipWriter& clip, bool loop = true, float speed = 1.0f) {
    writeClip("walk.clip", clip);
    TreeWriter file;
    file.clips = {"anim/walk.clip"};
    file.clip("walk", 0, loop, speed);
    return load(file);
  }
  hxAnimClipPlayerData* player() { return data<hxAnimClipPlayerData>(0); }
  // Reads the local time through the node's public getter rather than a field, so the getter's own
  // arithmetic is what PlaySpeed checks.
  float local() { return hxAnimTreeNodeClipPlayer::getInstanceDataCurrentPlayTime(player()); }
  void expectShown(float time) {
    const std::vector<hxDualQuat> joints = pose();
    for (const hxDualQuat& joint : joints) EXPECT_NEAR(shown(joint), time, 1e-5f);
  }
};

}  // namespace

TEST_F(ClipPlayer, CreationFillsTheWindowsFromTheFirstKeyPairs) {
  ASSERT_TRUE(play(walk()));
  hxAnimClipPlayerData* d = player();
  EXPECT_EQ(d->flags, 0u);
  EXPECT_EQ(d->playSpeed, 1.0f);
  EXPECT_EQ(d->keyCursor, 4u);  // 2T, and no later key is due at time 0
  // Track 0's A time is the fetch time of its second key (0), B the second key's time (0.5).
  EXPECT_EQ(d->windowTimes[0], 0.0f);
  EXPECT_EQ(d->windowTimes[1], 0.5f);
  // Index 3 is track 1's B time, the time of its second key (1); track 1 has no later key to
  // fetch.
  EXPECT_EQ(d->windowTimes[3], 1.0f);
  expectShown(0.0f);
}

TEST_F(ClipPlayer, WindowsFetchForwardAndReloadOnTheWrap) {
  ASSERT_TRUE(play(walk()));
  startAt(10.0f);
  struct Case {
    float t, local;
    uint16_t cursor;
  } cases[] = {{10.25f, 0.25f, 4}, {10.75f, 0.75f, 5}, {11.25f, 0.25f, 4}, {11.6f, 0.6f, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    step(c.t);
    EXPECT_NEAR(player()->localTime, c.local, 1e-5f);
    EXPECT_EQ(player()->keyCursor, c.cursor);
    expectShown(c.local);
  }
}

TEST_F(ClipPlayer, NotifiesOnBothSidesOfAWrapComeInOneCollection) {
  ASSERT_TRUE(play(walk()));
  startAt(0.0f);
  step(0.75f);
  EXPECT_EQ(notifies(), (Notifies{{0.25f, hxFourCC("a")}}));  // never the one at time 0
  // From 0.75 to 1.25 the player reports "b" before the wrap and then "a" after it, in time order,
  // within one call.
  step(1.25f);
  EXPECT_EQ(notifies(), (Notifies{{0.9f, hxFourCC("b")}, {0.25f, hxFourCC("a")}}));
}

TEST_F(ClipPlayer, ANotifyAtTheCurrentTimeIsReportedOnceAndSeekSkipsWithoutReporting) {
  ASSERT_TRUE(play(walk()));
  startAt(0.0f);
  step(0.25f);
  EXPECT_EQ(notifies(), (Notifies{{0.25f, hxFourCC("a")}}));
  EXPECT_EQ(notifies(), Notifies{});
  // A seek moves the notify cursor and last notify time without adding anything to the collection.
  nodes().seekNotifies(0, 0.95f);
  EXPECT_EQ(player()->notifyCursor, 0u);  // all three passed: 3 mod 3
  EXPECT_EQ(player()->lastNotifyTime, 0.95f);
  startAt(0.0f);
  // Seeking to 0.5 passes the notifies at 0 and 0.25 but not 0.9, so the next step to 0.95 reports
  // only "b".
  nodes().seekNotifies(0, 0.5f);
  EXPECT_EQ(player()->notifyCursor, 2u);
  step(0.95f);
  EXPECT_EQ(notifies(), (Notifies{{0.9f, hxFourCC("b")}}));
}

TEST_F(ClipPlayer, ANonLoopingClipStopsAtItsEndAndHoldsThePose) {
  ASSERT_TRUE(play(walk(), false));
  startAt(0.0f);
  step(0.5f);
  EXPECT_TRUE(player()->flags & hxAnimTreeNodeClipPlayer::kPlaying);
  // Time 1.5 is past the length 1, so a clip that does not loop clears kPlaying here.
  step(1.5f);
  EXPECT_FALSE(player()->flags & hxAnimTreeNodeClipPlayer::kPlaying);
  expectShown(1.0f);
  step(2.5f);
  // Once stopped, the current time stays at 1.5, the time of the step that stopped it, and later
  // steps leave it there.
  EXPECT_EQ(player()->currentTime, 1.5f);
  expectShown(1.0f);
}

TEST_F(ClipPlayer, PlaySpeedKeepsThePositionOnlyWhenAsked) {
  // Worked case: playSpeed 0.5 for 0.8 s gives local time 0.4; at speed 2, keep 1 moves the start
  // to 0.6 so that (0.8 - 0.6) x 2 = 0.4, while keep 0 leaves the start at 0 so 0.8 x 2 = 1.6.
  ASSERT_TRUE(play(walk(2.0f), true, 0.5f));  // node speed 0.5
  struct Case {
    uint32_t keep;
    float start, local;
  } cases[] = {{1, 0.6f, 0.4f}, {0, 0.0f, 1.6f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    // Puts the speed back to factor 1 (0.5) before each case, since the case before left it at 2.
    nodes().setPlaySpeed(0, 1.0f, 0);
    startAt(0.0f);
    step(0.8f);
    EXPECT_NEAR(local(), 0.4f, 1e-6f);
    nodes().setPlaySpeed(0, 4.0f, c.keep);  // 4 x 0.5
    EXPECT_EQ(player()->playSpeed, 2.0f);
    EXPECT_NEAR(player()->startTime, c.start, 1e-6f);
    EXPECT_NEAR(local(), c.local, 1e-6f);
  }
}

TEST_F(ClipPlayer, NormalisedTimeAtHalfTheCyclePlacesHalfTheClip) {
  ASSERT_TRUE(play(walk()));
  startAt(3.0f);
  nodes().setNormalisedTime(0, 4.0f, 2.0f, 3.0f);
  // A start of 2.5 puts local time 0.5 at time 3, which is half of the length-1 clip.
  EXPECT_EQ(player()->startTime, 2.5f);
  step(3.0f);
  expectShown(0.5f);
  // Stopped, the current time is the base; a cycle of 0 places the start.
  nodes().stop(0);
  nodes().setNormalisedTime(0, 0.0f, 2.0f, 9.0f);
  EXPECT_EQ(player()->startTime, 3.0f);
}

TEST_F(ClipPlayer, PastTheLastKeyTheWindowExtrapolates) {
  ClipWriter clip = ClipWriter::laidOut({{0.0f, 0.5f}});
  clip.length = 1.0f;
  ASSERT_TRUE(play(clip, false));
  startAt(0.0f);
  step(0.75f);
  // The window spans the keys at 0 and 0.5, so at 0.75 it runs past its end by 0.75 / 0.5.
  expectShown(0.75f);  // u = 1.5
}

TEST_F(ClipPlayer, ResetTimeRestartsTheWindowAtAnAbsoluteTime) {
  ASSERT_TRUE(play(walk()));
  startAt(0.0f);
  step(0.8f);
  // Drains the notifies already due so that none are still waiting in the collection when the
  // reset happens.
  notifies();
  nodes().resetTime(0, 0.3f);
  EXPECT_EQ(player()->startTime, 0.0f);
  EXPECT_EQ(player()->currentTime, 0.3f);
  EXPECT_EQ(player()->notifyCursor, 0u);
  EXPECT_EQ(player()->lastNotifyTime, 0.0f);
  expectShown(0.3f);
}

TEST_F(ClipPlayer, ScriptStartTimeClearsBothCursors) {
  ASSERT_TRUE(play(walk()));
  startAt(0.0f);
  step(0.75f);
  notifies();
  EXPECT_EQ(player()->notifyCursor, 2u);
  // Start 1 and current 1.95 give local 0.95, which is past track 0's key at 0.5.
  hxAnimTreeNodeClipPlayer::setInstanceDataStartTime(player(), 1.0f, 1.95f);
  EXPECT_EQ(player()->notifyCursor, 0u);
  EXPECT_EQ(player()->keyCursor, 5u);  // reloaded (4), then the key due at 0.5
  expectShown(0.95f);
  hxAnimTreeNodeClipPlayer::setInstanceDataClipPlaySpeed(player(), 2.0f);
  EXPECT_EQ(player()->startTime, 1.0f);
  EXPECT_EQ(hxAnimTreeNodeClipPlayer::getInstanceDataClipPlaySpeed(player()), 2.0f);
  const auto* node = static_cast<const hxAnimTreeNodeClipPlayer*>(tree->nodes[0]);
  EXPECT_EQ(hxAnimTreeNodeClipPlayer::getNotifyTime(node, "b"), 0.9f);
  // A name with no notify gives 0 rather than failing.
  EXPECT_EQ(hxAnimTreeNodeClipPlayer::getNotifyTime(node, "none"), 0.0f);
}

TEST_F(ClipPlayer, AZeroLengthClipAndEqualKeyTimesStayFinite) {
  for (bool loop : {true, false}) {
    SCOPED_TRACE(loop);
    // Equal key times and length 0 would divide by zero in window or cycle arithmetic; both loop
    // modes must keep local time at 0 and a finite start.
    ClipWriter clip = ClipWriter::laidOut({{0.0f, 0.0f}, {0.0f, 0.0f}});
    clip.length = 0.0f;
    ASSERT_TRUE(play(clip, loop));
    startAt(0.0f);
    step(1.0f);
    EXPECT_EQ(player()->localTime, 0.0f);
    EXPECT_EQ(bool(player()->flags & hxAnimTreeNodeClipPlayer::kPlaying), loop);
    nodes().setNormalisedTime(0, 1.0f, 0.5f, 1.0f);
    EXPECT_TRUE(std::isfinite(player()->startTime));
    for (const hxDualQuat& joint : pose()) EXPECT_EQ(shown(joint), 0.0f);  // u = 1
    // Speed 0: nothing re-based.
    nodes().setPlaySpeed(0, 0.0f, 1);
    nodes().setNormalisedTime(0, 1.0f, 0.5f, 1.0f);
    EXPECT_TRUE(std::isfinite(player()->startTime));
  }
}

TEST_F(ClipPlayer, AStaticPoseShowsItsKeysAtEveryTimeWithoutNotifiesOrData) {
  // K = T makes the clip a static pose: it loads as hxAnimTreeNodeTypeStaticPose with no instance
  // data, and its notify is never reported.
  ClipWriter clip = ClipWriter::laidOut({{0.5f}, {0.25f}});
  clip.notifies = {{0.1f, 1}};
  ASSERT_TRUE(play(clip));
  EXPECT_EQ(tree->nodes[0]->type, uint32_t(hxAnimTreeNodeTypeStaticPose));
  EXPECT_EQ(instance->data[0], nullptr);
  for (float t : {0.0f, 0.3f, 7.0f}) {
    startAt(0.0f);
    step(t);
    const std::vector<hxDualQuat> joints = pose();
    EXPECT_EQ(shown(joints[0]), 0.5f);
    EXPECT_EQ(shown(joints[1]), 0.25f);
    EXPECT_EQ(notifies(), Notifies{});
  }
  EXPECT_EQ(nodes().getLength(0), 1.0f);
}
