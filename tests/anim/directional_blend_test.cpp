/*
 * Checks hxAnimTreeNodeDirectionalBlend through tree files whose node 0 blends clip players: the
 * square-to-diamond input map, which input wins along each axis, how the current input approaches
 * its target, how type 7 treats opposite-signed rotations and whose notifies pass through. Each
 * clip's key marks its input in the dual x, so pose()[0].dual.x names the input that dominated.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/anim/tree_fixture.h"

namespace {

typedef hxAnimTreeNodeDirectionalBlend Directional;

// One track, one key whose dual x names the input.
ClipWriter marked(float mark, const hxQuaternion& real = {0, 0, 0, 1}) {
  ClipWriter clip = ClipWriter::laidOut({{0.0f}});
  clip.keys[0].value = {real, {mark, 0, 0, 0}};
  return clip;
}

class DirectionalBlend : public AnimTreeTest {
 protected:
  // Node 0 over nodes 1..5: forward, backward, left, right (static poses marked 1 to 4) and a
  // centre clip player (marked 0 by its first key).
  bool fiveInputs(uint32_t type = 6, float x = 0.0f, float y = 0.0f) {
    const char* names[] = {"forward", "backward", "left", "right"};
    TreeWriter file;
    file.directional("move", type, {1, 2, 3, 4, 5}, x, y);
    for (uint32_t i = 0; i < 4; ++i) {
      writeClip(std::string(names[i]) + ".clip", marked(float(i + 1)));
      file.clips.push_back(std::string("anim/") + names[i] + ".clip");
      file.clip(names[i], i);
    }
    // Keys at 0 and 1 give the centre length 1, the node's length in every axis case, and its
    // notify at 0.5 is the one the notify test counts.
    ClipWriter centre = ClipWriter::laidOut({{0.0f, 1.0f}});
    for (ClipKey& key : centre.keys) key.value.dual = {0, 0, 0, 0};
    centre.notifies = {{0.5f, 1}};
    writeClip("centre.clip", centre);
    file.clips.push_back("anim/centre.clip");
    file.clip("centre", 4);
    return load(file);
  }
  hxAnimDirectionalBlendData* blend() { return data<hxAnimDirectionalBlendData>(0); }
};

}  // namespace

TEST_F(DirectionalBlend, TheSquareMapsOntoTheDiamond) {
  struct Case {
    float x, y, mappedX, mappedY;
  } cases[] = {{0.5f, 0.5f, 0.26794f, 0.26794f}, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 1.0f, 0.0f},
               {-0.3f, 0.0f, -0.3f, 0.0f},    {1.0f, 1.0f, 0.53589f, 0.53589f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    // Outputs start at 9 so an unwritten one fails.
    float x = 9, y = 9;
    Directional::map(c.x, c.y, &x, &y);
    EXPECT_NEAR(x, c.mappedX, 1e-4f);
    EXPECT_NEAR(y, c.mappedY, 1e-4f);
  }
  // The corner's centre weight goes below 0.
  ASSERT_TRUE(fiveInputs(6, 1.0f, 1.0f));
  // At (0.5, 0.5) each mapped weight is 0.26794, leaving 1 - 2 × 0.26794 = 0.4641 for the centre;
  // at (1, 1), 2 × 0.53589 exceeds 1.
  EXPECT_LT(1.0f - blend()->weightX - blend()->weightY, 0.0f);
  ASSERT_TRUE(fiveInputs(6, 0.5f, 0.5f));
  EXPECT_NEAR(1.0f - blend()->weightX - blend()->weightY, 0.4641f, 1e-4f);
  EXPECT_EQ(blend()->blendSpeed, 8.0f);
  EXPECT_EQ(blend()->playSpeed, 1.0f);
}

TEST_F(DirectionalBlend, EachAxisDirectionUsesOneInput) {
  struct Case {
    float x, y, mark;
    uint32_t node;
  } cases[] = {{0, 1, 1, 1}, {0, -1, 2, 2}, {-1, 0, 3, 3}, {1, 0, 4, 4}, {0, 0, 0, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark);
    ASSERT_TRUE(fiveInputs(6, c.x, c.y));
    startAt(0.0f);
    step(0.25f);
    EXPECT_EQ(pose()[0].dual.x, c.mark);
    EXPECT_EQ(data<hxAnimClipPlayerData>(5)->currentTime, 0.25f);  // the centre, always
    EXPECT_EQ(nodes().getLength(0), 1.0f);
  }
}

TEST_F(DirectionalBlend, ATargetIsApproachedAtTheBlendSpeedAndHeld) {
  ASSERT_TRUE(fiveInputs());
  startAt(1.0f);
  // Target y = 1 from 0 at blend speed 8: a 0.0625 step moves 0.5, so y arrives at 1.125 and
  // holds.
  Directional::blendInstanceWeight(blend(), 0.0f, 1.0f);
  struct Case {
    float t, y;
  } cases[] = {{1.0625f, 0.5f}, {1.125f, 1.0f}, {1.5f, 1.0f}};
  for (const Case& c : cases) {
    step(c.t);
    EXPECT_EQ(blend()->currentY, c.y) << c.t;
    EXPECT_EQ(blend()->currentX, 0.0f);
  }
  EXPECT_EQ(pose()[0].dual.x, 1.0f);
  // The interpolated update moves the same direction; an earlier time moves it away.
  Directional::blendInstanceWeight(blend(), 0.0f, 0.0f);
  // Time runs back 0.1 from 1.5 toward target 0: 8 × -0.1 = -0.8 moves y from 1 to 1.8.
  nodes().updateInterpolated(0, 1.4f);
  EXPECT_NEAR(blend()->currentY, 1.8f, 1e-5f);
}

TEST_F(DirectionalBlend, TypeSevenFlipsOppositeSignedInputsOntoTheCentre) {
  const hxQuaternion q = {0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)};
  const hxQuaternion minusQ = {-q.x, -q.y, -q.z, -q.w};
  for (uint32_t type : {6u, 7u}) {
    SCOPED_TRACE(type);
    writeClip("centre.clip", marked(0.0f, q));
    writeClip("forward.clip", marked(0.0f, minusQ));
    TreeWriter file;
    file.clips = {"anim/centre.clip", "anim/forward.clip"};
    // Forward plays node 2 at -q and the other four inputs node 1 at q; at y 0.5 each weighs 0.5,
    // so type 6 sums q/2 - q/2 to zero.
    file.directional("move", type, {2, 1, 1, 1, 1}, 0.0f, 0.5f).clip("centre", 0).clip("forward", 1);
    ASSERT_TRUE(load(file));
    const hxDualQuat out = pose()[0];
    if (type == 7) {
      EXPECT_NEAR(out.real.y, q.y, 1e-6f);
      EXPECT_NEAR(out.real.w, q.w, 1e-6f);
    } else {  // the two cancel: a zero real part normalises to the identity
      EXPECT_EQ(out.real.w, 1.0f);
    }
  }
}

TEST_F(DirectionalBlend, NotifiesComeFromTheHeaviestInput) {
  struct Case {
    float x, y;
    size_t count;
  } cases[] = {{0.5f, 0.5f, 1}, {0.0f, 0.6f, 0}, {0.0f, 0.5f, 0}};  // centre; forward; a tie goes forward
  // Centre's 0.4641 beats each side's 0.26794, so its notify at 0.5 fires by 0.8; at y 0.6 forward
  // leads 0.6 to 0.4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    ASSERT_TRUE(fiveInputs(6, c.x, c.y));
    startAt(0.0f);
    step(0.8f);
    EXPECT_EQ(notifies().size(), c.count);
  }
}
