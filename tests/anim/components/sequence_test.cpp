// A sequence's step: curve roots, key streaming against a naive evaluator, local time and
// events, binding at start and what the channels and events reach.
#include <algorithm>
#include <cmath>
#include <array>
#include <random>

#include "tests/anim/components/naive_sequence.h"
#include "tests/anim/components/sequence_fixture.h"

namespace {

// Cubic Bézier in double of the four control times at parameter u, used as the reference curve the
// float parameter must land on.
double bezierTime(double t0, double t1, double t2, double t3, double u) {
  const double v = 1 - u;
  return v * v * v * t0 + 3 * v * v * u * t1 + 3 * v * u * u * t2 + u * u * u * t3;
}

// ---- curve roots ----

TEST(SequenceCurve, ParameterOfOrderedControlTimesMatchesTheRootInDouble) {
  // Control times chosen to reach each branch of the parameter solver, from a straight line to a
  // cubic with three real roots.
  struct Case {
    const char* what;
    float t0, t1, t2, t3;
  };
  const Case cases[] = {
      {"thirds (A = B = 0)", 0, 1, 2, 3},
      {"quadratic (A = 0)", 0, 0.25f, 1, 2.25f},
      {"monotone cubic, one real root", 0, 1, 1, 3},
      {"ease in and out, three real roots", 0, 0.1f, 2.9f, 3},
      {"flat start", 1, 1, 1.5f, 4},
      {"flat end", 0, 2, 2, 2},
      {"late control times", 0, 2.9f, 2.95f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 61 evenly spaced times from t0 to t3, both ends included.
    for (int i = 0; i <= 60; ++i) {
      const float t = c.t0 + (c.t3 - c.t0) * float(i) / 60.0f;
      const float u = hxSequenceCurveParameter(c.t0, c.t1, c.t2, c.t3, t);
      ASSERT_TRUE(std::isfinite(u)) << t;
      // The one-root branch is not clamped: rounding may leave it a hair outside.
      EXPECT_GE(u, -1e-6f) << t;
      EXPECT_LE(u, 1.0f + 1e-6f) << t;
      // Bisection in double for the time t on the monotone time curve.
      double lo = 0, hi = 1;
      for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        (bezierTime(c.t0, c.t1, c.t2, c.t3, mid) < t ? lo : hi) = mid;
      }
      // Whatever u is returned must reproduce t on the curve to within 2e-3.
      EXPECT_NEAR(bezierTime(c.t0, c.t1, c.t2, c.t3, u), t, 2e-3) << t;
      // Where an end tangent is flat, time barely changes with u near that end, so u there is only
      // checked by reproducing t, not against the bisection.
      if (c.t1 > c.t0 && c.t3 > c.t2) {
        EXPECT_NEAR(u, lo, 2e-3) << t;
      }
    }
  }
}

// Cases with a known answer or a known branch: evenly spaced control times give u = (t - t0) / (t3
// - t0), e.g. 1/3 at t = 1 and 1.5 at t = 4.5; 0, 2, 0, 2 at t = 1 gives 0.5.
TEST(SequenceCurve, SpecialRootsAndExtrapolation) {
  struct Case {
    const char* what;
    float t0, t1, t2, t3, t;
    float u;  // NAN: only "outside [0, 1] and on the curve"
  };
  const Case cases[] = {
      {"thirds at a third", 0, 1, 2, 3, 1, 1.0f / 3},
      {"triple root", 0, 2, 0, 2, 1, 0.5f},
      {"one-root branch past t3 is not clamped", 0, 1, 1, 3, 4, NAN},
      {"quadratic branch past t3 is not clamped", 0, 0.25f, 1, 2.25f, 3, NAN},
      {"linear branch past t3 is not clamped", 0, 1, 2, 3, 4.5f, 1.5f},
      {"three roots none in range, t after t0", 0, -2, -4.5f, -6.5f, 1, 1},
      {"three roots none in range, t before t0", 0, -2, -4.5f, -6.5f, -8, 0},
      {"no time span (C = 0, A = B = 0)", 2, 2, 2, 2, 3, 1},
      {"no time span before it", 2, 2, 2, 2, 1, 0},
      {"at t0", 0, 0.1f, 2.9f, 3, 0, 0},
      {"at t3", 0, 0.1f, 2.9f, 3, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float u = hxSequenceCurveParameter(c.t0, c.t1, c.t2, c.t3, c.t);
    ASSERT_TRUE(std::isfinite(u));
    // NAN marks cases where u only has to fall outside [0, 1] yet still reproduce t.
    if (std::isnan(c.u)) {
      EXPECT_TRUE(u < 0.0f || u > 1.0f) << u;
      EXPECT_NEAR(bezierTime(c.t0, c.t1, c.t2, c.t3, u), c.t, 1e-3);
    } else {
      EXPECT_NEAR(u, c.u, 1e-4);
    }
  }
}

// ---- key streaming against a naive evaluator ----

// Channels with random kinds and key times; the first segments ordered step, linear, curve and
// the curve channel count the most curves at once, so the buffer is as tight as files allow.
SeqFile randomChannels(std::mt19937& random, uint32_t channels, float length) {
  // Each channel gets 2 to 8 keys, values in [-5, 5] and gaps between 0.05 and 1 s.
  std::uniform_int_distribution<int> kindOf(0, 2), keysOf(2, 8);
  std::uniform_real_distribution<float> valueOf(-5, 5), gapOf(0.05f, 1.0f);
  struct Key {
    float time;
    uint32_t kind;
    std::vector<float> values;
  };
  std::vector<std::vector<Key>> keys(channels);
  for (auto& list : keys) {
    float time = 0;
    const int count = keysOf(random);
    for (int k = 0; k < count; ++k) {
      // The first key is always a step, holding the channel's start value.
      const uint32_t kind = k == 0 ? KeyStep : uint32_t(kindOf(random));
      const float previous = time;
      // The first gap is always positive; after that about one gap in five is zero, making spans
      // of no length.
      if (k > 0) time += (k == 1 || random() % 5) ? gapOf(random) : 0.0f;  // some linear spans of 0
      std::vector<float> values = {valueOf(random)};
      // Curve keys add two control values and control times at a third and two thirds of the span,
      // the order NaiveSequence::load reads.
      if (kind == KeyCurve) {
        const float span = time - previous;
        values.insert(values.end(), {valueOf(random), valueOf(random), previous + span / 3, previous + 2 * span / 3});
      }
      list.push_back({time, kind, values});
    }
  }
  // Stable sort by the kind of each channel's second key, so the first segments run step, linear,
  // curve.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a[1].kind < b[1].kind; });
  SeqFile f;
  f.length = length;
  struct Record {
    SeqFile::Key key;
  };
  std::vector<SeqFile::Key> stream;
  for (uint32_t c = 0; c < channels; ++c) {
    f.channelNameOffsets.push_back(0);
    f.channelTargets.push_back(ChannelSequenceSpeed);
    for (size_t k = 0; k < keys[c].size(); ++k) {
      const uint32_t offset = uint32_t(f.valuePool.size());
      f.valuePool.insert(f.valuePool.end(), keys[c][k].values.begin(), keys[c][k].values.end());
      // A streamed key is fetched at the time of the key before it, when its segment begins; the
      // first two keys fetch at 0.
      SeqFile::Key key{c, keys[c][k].time, offset, keys[c][k].kind, k >= 2 ? keys[c][k - 1].time : 0.0f};
      (k < 2 ? f.keys : stream).push_back(key);
    }
  }
  // Stable, so keys of one channel with equal fetch times keep their order.
  std::stable_sort(stream.begin(), stream.end(), [](const auto& a, const auto& b) { return a.fetch < b.fetch; });
  f.keys.insert(f.keys.end(), stream.begin(), stream.end());
  // The most channels on curves at one time, over the stream.
  std::vector<uint32_t> kinds(channels);
  uint32_t curves = 0, most = 0;
  // Counts curve channels among the first segments, then walks the stream adding 1 for each new
  // curve and subtracting 1 for each curve it replaces; e.g. one curve at start plus a streamed
  // curve on another channel peaks at 2.
  for (uint32_t c = 0; c < channels; ++c) curves += (kinds[c] = f.keys[2 * c + 1].kind) == KeyCurve;
  most = curves;
  for (const SeqFile::Key& key : stream) {
    curves += (key.kind == KeyCurve) - (kinds[key.channel] == KeyCurve);
    kinds[key.channel] = key.kind;
    most = std::max(most, curves);
  }
  f.curveChannels = most;
  // The blob is one terminator, so every name offset of 0 gives a nameless channel.
  f.blob = std::string("\0", 1);
  return f;
}

class SequenceStream : public SequenceWorld {};

TEST_F(SequenceStream, EveryChannelMatchesANaiveEvaluatorWithTheBufferTight) {
  // The Part's own pattern first: one channel going step, curve, linear, step among others.
  SeqBuilder b;
  // Channel moving steps from 0 to 1 at 1, then streams a curve to 2 at 2 fetched at 1, a linear
  // to -1 at 3 fetched at 2 and a step to 7 at 4 fetched at 3.
  b.channel("", ChannelSequenceSpeed, 1, 0.5f, 2);
  const uint32_t moving = b.channel("", ChannelSequenceSpeed, 0, 1, 1);
  b.channel("", ChannelSequenceSpeed, 3, 2, 4, KeyLinear);
  b.channel("", ChannelSequenceSpeed, 5, 2, 6, KeyCurve);
  b.key(moving, 2, {2, 0.5f, 1.5f, 1.3f, 1.6f}, KeyCurve, 1);
  b.key(moving, 3, {-1}, KeyLinear, 2);
  b.key(moving, 4, {7}, KeyStep, 3);
  // Two curves at once at most: the curve channel's first segment and moving's curve between 1 and
  // 2.
  b.file.curveChannels = 2;
  b.file.length = 5;

  // A fixed seed keeps the 60 random files the same on every run.
  std::mt19937 random(51);
  std::vector<SeqFile> files = {b.file};
  for (int i = 0; i < 60; ++i) files.push_back(randomChannels(random, 1 + random() % 14, 6.0f));
  for (size_t n = 0; n < files.size(); ++n) {
    SCOPED_TRACE(n);
    const SeqFile& f = files[n];
    hxSequence* s = add("stream", f);
    ASSERT_NE(s, nullptr);
    const uint32_t channels = uint32_t(f.channelNameOffsets.size());
    NaiveSequence naive(f);
    // 91 steps from 0 to 6 s, each 1/15 s apart.
    for (int step = 0; step <= 90; ++step) {
      const float t = step / 15.0f;
      // Advancing must return true at every step, even with the segment buffer sized to the exact
      // peak of curves.
      ASSERT_TRUE(hxSequenceAdvanceKeys(s, t, false)) << t;
      hxSequenceEvaluateChannels(s, t);
      naive.advance(t);
      ASSERT_LE(s->regionEnds[2], s->segmentCount);
      for (uint32_t c = 0; c < channels; ++c) {
        // Each channel's record must fit 9 words for a curve or 5 otherwise from its position, and
        // its first word must hold the channel's own index.
        const uint32_t p = s->channelPositions[c];
        ASSERT_LE(p + (naive.segments[c].kind == KeyCurve ? 9 : 5), s->segmentCount) << c;
        uint32_t stored;
        std::memcpy(&stored, s->segments + p, 4);
        ASSERT_EQ(stored, c) << "channel " << c << " at " << t;
        // Exact equality: both sides evaluate the same float formulas from the same segment
        // values.
        ASSERT_EQ(s->channelValues[c], naive.value(c, t)) << "channel " << c << " at " << t;
      }
    }
  }
}

// ---- local time and events ----

class SequenceTime : public SequenceWorld {
 protected:
  // Names of the world events created so far this step.
  std::vector<std::string> events() {
    // Reads world event names in order and stops at the first empty one, up to 128.
    std::vector<std::string> names;
    for (uint32_t i = 0; i < 128; ++i) {
      const char* name = world->events.getEventName(i);
      if (!*name) break;
      names.push_back(name);
    }
    return names;
  }
  // A sequence of length 2 with entity events "a" at 0, "b" at 1 and "c" at 2.
  SeqFile marked(uint32_t flags) {
    // Events name entity "nobody"; the event name still reaches the world's event list, as the
    // tests below expect.
    SeqBuilder b;
    b.channel("", ChannelSequenceColorR, 0, 2, 2, KeyLinear);
    b.event(0, SequenceEventEntityEvent, {"nobody", "a"});
    b.event(1, SequenceEventEntityEvent, {"nobody", "b"});
    b.event(2, SequenceEventEntityEvent, {"nobody", "c"});
    b.file.flags = flags;
    b.file.length = 2;
    return b.file;
  }
};

// Started at 10, the first update is at local 0.5 and fires "a"; local 2.25 passes "b" at 1 and
// "c" at 2, wraps to 0.25 and fires "a" again, leaving the event cursor past one event and its two
// words.
TEST_F(SequenceTime, ALoopJumpingAcrossItsEndFiresTheOldPassThenTheNewAndRefills) {
  hxSequence* s = add("loop", marked(SequenceFlagLoop));
  ASSERT_NE(player->playSequence("loop", world, 10.0f), nullptr);
  player->update(world, 10.5f);
  EXPECT_EQ(events(), (std::vector<std::string>{"a"}));
  EXPECT_FLOAT_EQ(s->colour[0], 0.5f);
  player->update(world, 12.25f);  // local 2.25 wraps to 0.25
  EXPECT_EQ(events(), (std::vector<std::string>{"a", "b", "c", "a"}));
  EXPECT_FLOAT_EQ(s->colour[0], 0.25f);
  EXPECT_FLOAT_EQ(s->localTime, 2.25f) << "local time stays unwrapped";
  EXPECT_EQ(s->eventCursor, 1u);
  EXPECT_EQ(s->eventDataCursor, 2u);
  EXPECT_TRUE(s->flags & SequencePlaying);
}

// Local 3 passes the length 2: "c" fires, the channels are evaluated at the length, the sequence
// stops and the end callback runs once.
TEST_F(SequenceTime, AnEventAtTheLengthFiresOnTheLastUpdateWhichStopsTheSequence) {
  hxSequence* s = add("once", marked(0));
  std::vector<std::string> ended;
  player->endCallback = [](hxSequencePlayer*, hxSequence*, const char* name, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(name);
  };
  player->endUser = &ended;
  player->playSequence("once", world, 0.0f);
  player->update(world, 1.5f);
  EXPECT_EQ(events(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(ended.empty());
  player->update(world, 3.0f);
  EXPECT_EQ(events(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FLOAT_EQ(s->colour[0], 2.0f) << "evaluated at its length";
  EXPECT_EQ(s->flags, 0u);
  EXPECT_EQ(ended, std::vector<std::string>{"once"});
  player->update(world, 4.0f);
  EXPECT_EQ(ended.size(), 1u) << "a stopped sequence is not stepped";
}

// With length 0 the looping sequence keeps playing at time 0 while the other ends on its first
// update.
TEST_F(SequenceTime, LengthZeroLoopsAtZeroAndEndsAtOnce) {
  SeqFile f = marked(SequenceFlagLoop);
  f.length = 0;
  hxSequence* loop = add("loop", f);
  f.flags = 0;
  hxSequence* once = add("once", f);
  player->playSequence("loop", world, 0);
  player->playSequence("once", world, 0);
  player->update(world, 0.5f);
  EXPECT_TRUE(loop->flags & SequencePlaying);
  EXPECT_EQ(loop->colour[0], 0.0f);
  EXPECT_EQ(once->flags, 0u);
}

// The channel steps to 2 at 1 and to 3 at 2; replaying after the end must start again from value
// 1, not the last streamed 3.
TEST_F(SequenceTime, ReplayingAnEndedSequenceBeginsFromItsFirstSegments) {
  SeqBuilder b;
  const uint32_t c = b.channel("", ChannelSequenceColorR, 1, 1, 2);
  b.key(c, 2, {3}, KeyStep, 1);
  b.file.length = 2;
  hxSequence* s = add("again", b.file);
  player->playSequence("again", world, 0);
  player->update(world, 2.5f);
  EXPECT_EQ(s->colour[0], 3.0f);
  player->playSequence("again", world, 10);
  player->update(world, 10.1f);
  EXPECT_EQ(s->colour[0], 1.0f);
}

// updateInstance returns false while the sequence runs; reaching local 2.0, the length, returns
// true and stops it.
TEST_F(SequenceTime, TheInterpolatedPassOfTheWorldEvaluatesAtItsTimeAndReportsTheStop) {
  SeqFile f = marked(0);
  hxSequence* s = add("pass", f);
  player->playSequence("pass", world, 0);
  EXPECT_FALSE(hxSequencePlayerWorldOps.updateInstance(player, 0, world, 1.0f));
  EXPECT_FLOAT_EQ(s->colour[0], 1.0f);
  EXPECT_TRUE(hxSequencePlayerWorldOps.updateInstance(player, 0, world, 2.0f));
  EXPECT_EQ(s->flags, 0u);
}

// ---- binding at start ----

class SequenceStart : public SequenceWorld {};

// A track with no transform channels must leave its entity at the matrix it was placed with,
// whatever the level matrix.
TEST_F(SequenceStart, ATrackWithoutKeysLeavesItsEntityWhereItWas) {
  struct Case {
    float values[9];
  };
  const Case cases[] = {
      {{1, 1, 1, 0, 0, 0, 0, 0, 0}},
      {{2, 0.5f, 3, 0.3f, -0.7f, 1.2f, 4, -5, 6}},
      {{1, 1, 1, 3.0f, 0.2f, -2.5f, 0, 1, 0}},
      {{0.25f, 1, 4, -1.0f, 1.4f, 0.1f, 10, 0, -3}},
  };
  // The nine values give scale first, then rotation, then translation at 6 to 8, as the child test
  // reads them.
  const Matrix4x4 level = hxSequenceTrackMatrix(std::array<float, 9>{1, 1, 1, 0, 0, 0.5f, 3, 0, 1}.data());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const std::string name = "held" + std::to_string(n++);
    hxGameEntity* entity = make(name.c_str());
    entity->addTransform();
    const Matrix4x4 placed = hxSequenceTrackMatrix(c.values);
    ASSERT_TRUE(world->addEntityImmediate(entity, placed));
    SeqBuilder b;
    b.channel(name, ChannelSequenceSpeed, 1, 1, 1);
    b.file.trackNameIndices = {0};
    add(name.c_str(), b.file, level);
    player->playSequence(name.c_str(), world, 0);
    player->update(world, 0.5f);
    const Matrix4x4& now = *entity->getWorldTransform();
    // The world transform is compared within 2e-4 after passing through the track's values.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(now.m[i], placed.m[i], 2e-4f) << i;
  }
}

// The child sits 2 along x from the parent's hand, so its track is bound with translation x 2; the
// channel later sets y to 5 while the parent keeps the child where it is.
TEST_F(SequenceStart, AChildIsBoundFromItsWorldTransformAndLeftToItsParent) {
  hxGameEntity* parent = makeSkeleton("parent", {"hand"});
  ASSERT_TRUE(world->addEntityImmediate(parent, hxMatrix4x4Identity()));
  hxGameEntity* child = make("child");
  child->addTransform();
  ASSERT_TRUE(world->addEntityImmediate(child, hxMatrix4x4Identity()));
  Matrix4x4 offset = hxMatrix4x4Identity();
  offset.m[12] = 2;
  ASSERT_TRUE(parent->attachChild("hand", child, offset));
  SeqBuilder b;
  b.channel("child", ChannelTranslationY, 0, 1, 5, KeyLinear);
  b.file.trackNameIndices = {0};
  b.file.transformChannelTracks = {0};
  hxSequence* s = add("child", b.file);
  player->playSequence("child", world, 0);
  EXPECT_FLOAT_EQ(s->trackValues[6], 2.0f) << "bound from its world transform";
  player->update(world, 1.0f);
  EXPECT_FLOAT_EQ(s->trackValues[7], 5.0f);
  EXPECT_FLOAT_EQ(child->getWorldTransform()->m[13], 0.0f) << "its parent moves it";
}

// The track's entity is the first dynamic entity of its name at each update: leaving and
// joining the world between updates changes which one moves.
TEST_F(SequenceStart, ATrackMovesTheEntityItsNameFindsAtEachUpdate) {
  hxGameEntity* first = make("mover");
  first->addTransform();
  ASSERT_TRUE(world->addEntityImmediate(first, hxMatrix4x4Identity()));
  SeqBuilder b;
  b.channel("mover", ChannelTranslationY, 0, 10, 10, KeyLinear);
  b.file.length = 10;
  b.file.trackNameIndices = {0};
  b.file.transformChannelTracks = {0};
  add("mover", b.file);
  player->playSequence("mover", world, 0);
  player->update(world, 1.0f);
  EXPECT_FLOAT_EQ(first->getWorldTransform()->m[13], 1.0f);
  ASSERT_TRUE(world->removeEntityImmediate(first));
  player->update(world, 2.0f);
  // Removed from the world, the name finds no entity, so the first entity keeps y 1.
  EXPECT_FLOAT_EQ(first->getWorldTransform()->m[13], 1.0f) << "out of the world: not found";
  hxGameEntity* second = make("mover");
  second->addTransform();
  ASSERT_TRUE(world->addEntityImmediate(second, hxMatrix4x4Identity()));
  // The second entity is added first, so the name finds it; the first one, re-added at identity,
  // stays at y 0.
  ASSERT_TRUE(world->addEntityImmediate(first, hxMatrix4x4Identity()));
  player->update(world, 3.0f);
  EXPECT_FLOAT_EQ(second->getWorldTransform()->m[13], 3.0f) << "the first of the name in the dynamic list";
  EXPECT_FLOAT_EQ(first->getWorldTransform()->m[13], 0.0f);
}

// A track naming no entity is reset to the identity values; a nameless track keeps the 7s written
// by hand.
TEST_F(SequenceStart, ATrackOfNoEntityRestsAtTheIdentityAndANamelessOneKeepsItsValues) {
  SeqBuilder b;
  b.channel("ghost", ChannelSequenceSpeed, 1, 1, 1);
  b.channel("", ChannelSequenceSpeed, 1, 1, 1);
  b.file.trackNameIndices = {0, 1};
  hxSequence* s = add("rest", b.file);
  for (int i = 0; i < 18; ++i) s->trackValues[i] = 7;
  player->playSequence("rest", world, 0);
  EXPECT_EQ(std::vector<float>(s->trackValues, s->trackValues + 9), (std::vector<float>{1, 1, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<float>(s->trackValues + 9, s->trackValues + 18), std::vector<float>(9, 7.0f));
}

// ---- what channels and events reach ----

class SequenceTargets : public SequenceWorld {};

// Names carry a suffix so the two passes never share entities; in both passes the event words are
// consumed alike, 3 + 3 + 3 + 2 = 11.
TEST_F(SequenceTargets, ChannelsAndEventsWithoutRegisteredTargetsDoNothingButConsumeTheirWords) {
  for (bool registered : {false, true}) {
    SCOPED_TRACE(registered);
    journal.clear();
    if (registered) registerTargets();
    const std::string suffix = registered ? "1" : "0";
    const std::string lamp = "lamp" + suffix, fx = "fx" + suffix, horn = "horn" + suffix, eye = "eye" + suffix;
    withComponent(lamp.c_str(), TypeLight, 7);
    withComponent(fx.c_str(), TypeParticleEffect, 8);
    withComponent(horn.c_str(), TypeAudioEmitter, 9);
    withComponent(eye.c_str(), TypeCamera, 10);
    SeqBuilder b;
    b.channel(lamp, ChannelLightColorG, 0.5f, 1, 0.5f, KeyStep, 7);
    b.channel(eye, ChannelCameraNear, 0.25f, 1, 0.25f, KeyStep, 10);
    b.channel(lamp, ChannelLightColorB, 0.5f, 1, 0.5f, KeyStep, 99);  // no component of that tag
    b.event(0, SequenceEventParticleEnable, {fx.c_str(), 8, 1});
    b.event(0, SequenceEventAudioPlay, {horn.c_str(), 9, 0});
    b.event(0, SequenceEventAudioPlay, {fx.c_str(), 8, 1});  // not an emitter
    b.event(0, SequenceEventSetCamera, {eye.c_str(), 10});
    hxSequence* s = add(("t" + suffix).c_str(), b.file);
    player->playSequence(("t" + suffix).c_str(), world, 0);
    player->update(world, 0.1f);
    EXPECT_EQ(s->eventDataCursor, 11u);
    // The light entry shows the green channel as colour index 1 with value 0.5; the tag-99 channel
    // and the audio event on the particle entity add nothing.
    const std::vector<std::string> expected = {"particles 8 1", "audio 9 0", "light 7 1 0.500000"};
    EXPECT_EQ(entries("particles") .size() + entries("audio").size() + entries("light").size(), registered ? 3u : 0u);
    if (registered) {
      EXPECT_EQ(entries("particles"), std::vector<std::string>{expected[0]});
      EXPECT_EQ(entries("audio"), std::vector<std::string>{expected[1]});
      EXPECT_EQ(entries("light"), std::vector<std::string>{expected[2]});
      EXPECT_EQ(s->camera, &drivenCamera);
      // The camera-near channel changes only near; fov and far keep the values set in SetUp.
      EXPECT_FLOAT_EQ(drivenCamera.near, 0.25f);
      EXPECT_FLOAT_EQ(drivenCamera.fov, 1.0f);
      EXPECT_FLOAT_EQ(drivenCamera.far, 100.0f);
    } else {
      EXPECT_EQ(s->camera, nullptr);
      EXPECT_FLOAT_EQ(drivenCamera.near, 0.5f);
    }
    player->stopSequence(("t" + suffix).c_str());
  }
}

// Speed and alpha are set from their channels while red, which no channel drives, stays 0.
TEST_F(SequenceTargets, SpeedAndColourChannelsDriveTheSequence) {
  SeqBuilder b;
  b.channel("", ChannelSequenceSpeed, 0.5f, 1, 0.5f);
  b.channel("", ChannelSequenceColorA, 0.75f, 1, 0.75f);
  b.channel("", 0x20000, 9, 1, 9);  // no such target
  hxSequence* s = add("tint", b.file);
  player->playSequence("tint", world, 0);
  player->update(world, 0.1f);
  EXPECT_EQ(s->speed, 0.5f);
  EXPECT_EQ(s->colour[3], 0.75f);
  EXPECT_EQ(s->colour[0], 0.0f);
}

// Every event consumes its words, whether it acts or not: three attaches of 3, shows of 11 and 2,
// an entity event of 2 and an anim-state event of 5; the unknown kind 99 has none.
TEST_F(SequenceTargets, EventsOnPresentAndMissingEntities) {
  registerTargets();
  hxGameEntity* parent = makeSkeleton("parent", {"hand"});
  ASSERT_TRUE(world->addEntityImmediate(parent, hxMatrix4x4Identity()));
  hxGameEntity* child = make("child");
  child->addTransform();
  Matrix4x4 at = hxMatrix4x4Identity();
  at.m[12] = 3;
  ASSERT_TRUE(world->addEntityImmediate(child, at));
  hxGameEntity* hidden = make("hidden", 1);
  hidden->addTransform();
  // "hidden" is a level entity of the world's first level only through getLevelEntity; here it
  // is in no world, so the show event cannot find it and does nothing.
  SeqBuilder b;
  b.event(0, SequenceEventAttach, {"parent", "child", "foot"});  // no such joint: logged
  b.event(0, SequenceEventAttach, {"parent", "child", "hand"});
  b.event(0, SequenceEventAttach, {"nobody", "child", "hand"});
  b.event(0, SequenceEventShowEntity, {"hidden", 1, floatWord(1), floatWord(1), floatWord(1), 0, 0, 0, 0, 0, 0});
  b.event(0, SequenceEventShowEntity, {"nobody", 0});
  b.event(0, SequenceEventEntityEvent, {"child", "poke"});
  b.event(0, SequenceEventAnimState, {"child", 5, 0, 0, 1234});  // no AnimLayers component
  b.event(0, 99, {});
  b.event(0.5f, SequenceEventDetach, {"parent", "child"});
  // A camera event whose name word is 0 clears the sequence's camera.
  b.event(0.5f, SequenceEventSetCamera, {0, 0});
  b.channel("", ChannelSequenceSpeed, 1, 1, 1);
  hxSequence* s = add("events", b.file);
  s->camera = &drivenCamera;
  player->playSequence("events", world, 0);
  player->update(world, 0.1f);
  EXPECT_TRUE(log.contains("entity 'parent' does not contains joint 'foot'.\n"));
  EXPECT_EQ(child->getParent(), parent);
  // Attaching keeps the child's world place at x 3.
  EXPECT_FLOAT_EQ(child->getWorldTransform()->m[12], 3.0f) << "the child keeps its place";
  EXPECT_EQ(hidden->getWorld(), nullptr);
  EXPECT_STREQ(world->events.getEventName(0), "poke");
  EXPECT_EQ(s->eventDataCursor, 3u + 3 + 3 + 11 + 2 + 2 + 5);
  EXPECT_EQ(s->camera, &drivenCamera);
  player->update(world, 0.6f);
  EXPECT_EQ(child->getParent(), nullptr);
  EXPECT_EQ(s->camera, nullptr) << "a null name clears the camera";
  EXPECT_EQ(hxSequencePlayerWorldOps.evaluateCamera(s), nullptr);
  // At 0.6 the detach and camera events at 0.5 consume 2 words each.
  EXPECT_EQ(s->eventDataCursor, 3u + 3 + 3 + 11 + 2 + 2 + 5 + 2 + 2);
}

}  // namespace
