/*
 * Tests a single state set, read from abc.states, whose three states A, B and C have fade times of
 * 1 s, 0.5 s and 0. The fixture loads it and initializes one instance, and destroys them in
 * reverse order. Switches are checked through records(), which prints the active list. They are
 * also checked through pose(), which pre-fills every joint with NaN so that joints left unwritten
 * stay visible. The cases cover fades, changes, snaps, play speed, unclamped weights, dynamic tree
 * instances and the interpolated pass that skips zero-weight records.
 */
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "engine/anim/anim_tree_inputs.h"
#include "tests/anim/layers_fixture.h"

namespace {

class AnimStates : public AnimLayersTest {
 public:
  // init runs only when the file loaded; the destructor checks set the same way, so a failed load
  // tears down nothing.
  AnimStates() {
    set = states("abc.states");
    EXPECT_NE(set, nullptr);
    if (set) {
      EXPECT_TRUE(hxAnimStatesInstance::init(&engine.stateSetCache, set, &instance));
    }
  }
  ~AnimStates() override {
    if (set) {
      hxAnimStatesInstance::destroy(&instance);
      hxAnimEngine::releaseAnimStates(&engine.stateSetCache, set);
    }
  }

  // The active records as "A[start,end,+]" in list order.
  std::string records() const {
    std::string out;
    for (const hxAnimStateRecord& r : instance.active) {
      char text[64];
      // %g prints the fade times as written, such as -0.5 or 0.25; the sign character is '+' only
      // for a positive direction.
      std::snprintf(text, sizeof text, "%s%s[%g,%g,%c]", out.empty() ? "" : " ", set->names[r.state], r.fadeStart,
                    r.fadeEnd, r.direction > 0 ? '+' : '-');
      out += text;
    }
    return out;
  }
  std::vector<hxDualQuat> pose(float t, bool interpolated = false) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN in every joint marks what evaluation leaves unwritten; the interpolated case reads it
    // back.
    std::vector<hxDualQuat> out(set->jointCount, hxDualQuat{{nan, nan, nan, nan}, {nan, nan, nan, nan}});
    if (interpolated)
      hxAnimStatesInstance::evaluateInterpolated(&instance, &engine.scratch, t, out.data());
    else
      hxAnimStatesInstance::evaluate(&instance, &engine.scratch, t, out.data());
    // A depth of 0 after evaluation means every scratch push was matched by a pop.
    EXPECT_EQ(engine.scratch.depth, 0u);
    return out;
  }
  void step(float t) { hxAnimStatesInstance::step(&instance, t); }
  void fade(const char* name, float t, bool restart = false) {
    hxAnimStatesInstance::fadeToState(&instance, name, t, restart);
  }

  hxAnimStatesDefinition* set = nullptr;
  hxAnimStatesInstance instance;
};

// A fresh instance holds one record for the default state A, fully on from time 0, with its start
// and end both at 0.
TEST_F(AnimStates, ReadsTheFileAndStartsInTheDefaultStateFullyOn) {
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->stateCount, 3u);
  EXPECT_EQ(set->jointCount, 2u);
  EXPECT_FLOAT_EQ(set->fadeTimes[1], 0.5f);
  EXPECT_EQ(set->nameHashes[2], hxHashFnv1a("C"));
  EXPECT_EQ(records(), "A[0,0,+]");
  EXPECT_EQ(hxAnimStatesInstance::getAnimTreeIdx(&instance, "B"), 1);
  EXPECT_EQ(hxAnimStatesInstance::getNumAnimTree(&instance, "C"), 1u);
  EXPECT_FLOAT_EQ(hxAnimStatesInstance::getAnimTreeClipLength(&instance, "A"), 2.0f);
  step(0.5f);
  const auto p = pose(0.5f);
  EXPECT_FLOAT_EQ(mix(p[0]), 1.0f);
  EXPECT_FLOAT_EQ(time(p[1]), 0.5f);
}

// Each case runs its operations on a fresh instance in state A (fades: A 1 s, B 0.5 s, C 0),
// then steps and evaluates at `at`.
TEST_F(AnimStates, SwitchesTable) {
  struct Case {
    const char* name;
    std::function<void(AnimStates*)> ops;
    float at;
    const char* records;
    float mix, time;
  };
  // Trace of the fade-back row: B fades in over 0.5 from 0, so at 0.25 A is halfway out. Turning A
  // around with its 1 s fade keeps that weight by starting at −0.25, so (0.25 + 0.25) / 1 = 0.5.
  // At 0.5, A weighs 0.75 and B 0.25, giving 0.75 × 1 + 0.25 × 2. At play speed 2, B's 0.5 s fade
  // ends at 0.25; at speed 0 the switch happens at once.
  const Case cases[] = {
      {"a fade to the fully-on state without restart re-times it and keeps its tree playing",
       [](AnimStates* s) { s->step(0.5f), s->fade("A", 0.5f); }, 0.75f, "A[-0.5,0.5,+]", 1.0f, 0.75f},
      {"a fade to the fully-on state with restart starts its tree again",
       [](AnimStates* s) { s->step(0.5f), s->fade("A", 0.5f, true); }, 0.75f, "A[-0.5,0.5,+]", 1.0f, 0.25f},
      {"a fade to another state fades both over the target's fade time",
       [](AnimStates* s) { s->fade("B", 0.0f); }, 0.25f, "A[0,0.5,-] B[0,0.5,+]", 1.5f, 0.25f},
      {"a fade back to a fading-out state turns it from its current weight",
       [](AnimStates* s) { s->fade("B", 0.0f), s->step(0.25f), s->fade("A", 0.25f); }, 0.5f,
       "A[-0.25,0.75,+] B[-0.25,0.75,-]", 0.75f * 1.0f + 0.25f * 2.0f, 0.5f},
      {"a zero fade time behaves like a change and restarts the tree",
       [](AnimStates* s) { s->step(0.25f), s->fade("C", 0.25f); }, 0.5f, "C[0.25,0.25,+]", 3.0f, 0.25f},
      {"doubling the play speed halves every fade",
       [](AnimStates* s) { hxAnimStatesInstance::setPlaySpeed(&s->instance, 2.0f), s->fade("B", 0.0f); }, 0.125f,
       "A[0,0.25,-] B[0,0.25,+]", 1.5f, 0.25f},
      {"play speed 0 switches at once",
       [](AnimStates* s) { hxAnimStatesInstance::setPlaySpeed(&s->instance, 0.0f), s->fade("B", 0.5f); }, 0.75f,
       "B[0.5,0.5,+]", 2.0f, 0.0f},
      {"a finished fade-out is removed by the step",
       [](AnimStates* s) { s->fade("B", 0.0f); }, 0.5f, "B[0,0.5,+]", 2.0f, 0.5f},
      {"a change switches at once and restarts the target",
       [](AnimStates* s) { s->fade("B", 0.0f), hxAnimStatesInstance::changeToState(&s->instance, "C", 0.25f); }, 0.5f,
       "C[0.25,0.25,+]", 3.0f, 0.25f},
      {"unknown names and indices change nothing",
       [](AnimStates* s) {
         s->fade("Z", 0.25f);
         hxAnimStatesInstance::changeToState(&s->instance, 7, 0.25f);
         hxAnimStatesInstance::changeToState(&s->instance, -1, 0.25f);
         hxAnimStatesInstance::snapToState(&s->instance, "Z", 0.25f, 0.5f);
         EXPECT_EQ(hxAnimStatesInstance::addDynamicTreeInstance(&s->instance, "Z", 0.25f), nullptr);
         EXPECT_EQ(hxAnimStatesInstance::getAnimTree(&s->instance, "Z"), nullptr);
         EXPECT_EQ(hxAnimStatesInstance::getAnimTreeIdx(&s->instance, "Z"), -1);
         EXPECT_EQ(hxAnimStatesInstance::getNumAnimTreeByIdx(&s->instance, 3), 0u);
         EXPECT_EQ(hxAnimStatesInstance::getAnimTreeByIdx(&s->instance, 0, 1), nullptr);
       },
       0.5f, "A[0,0,+]", 1.0f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row restarts from a freshly initialized instance, so no records or tree times carry
    // over between rows.
    hxAnimStatesInstance::destroy(&instance);
    ASSERT_TRUE(hxAnimStatesInstance::init(&engine.stateSetCache, set, &instance));
    c.ops(this);
    step(c.at);
    EXPECT_EQ(records(), c.records);
    const auto p = pose(c.at);
    EXPECT_NEAR(mix(p[0]), c.mix, 1e-5f);
    EXPECT_NEAR(time(p[0]), c.time, 1e-5f);
  }
}

TEST_F(AnimStates, WeightsAreNeverClamped) {
  // B fades in over [0, 0.5] while A fades out over the same span.
  fade("B", 0.0f);
  ASSERT_EQ(instance.active.size, 2u);
  // B's fade-in has finished while A's record is still listed: B weighs above 1.
  EXPECT_FLOAT_EQ(hxAnimStateRecord::weight(instance.active[1], 0.75f), 1.5f);
  // A's record falls as B rises: 1 − 1.5 = −0.5 at 0.75, with no clamp at zero.
  EXPECT_FLOAT_EQ(hxAnimStateRecord::weight(instance.active[0], 0.75f), -0.5f);
}

// A second run of tree A started at 0.5 cross-fades over the old one. Once the fade ends at 0.75,
// only the new run is left, showing 0.75 − 0.5 = 0.25.
TEST_F(AnimStates, DynamicInstancesCrossFadeAndTheSupersededOneGoes) {
  step(0.5f);
  hxAnimTreeInstance* added = hxAnimStatesInstance::addDynamicTreeInstance(&instance, "A", 0.5f);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(hxAnimStatesInstance::getAnimTree(&instance, "A"), added);
  EXPECT_EQ(hxAnimStatesInstance::getNumAnimTree(&instance, "A"), 2u);
  step(0.625f);
  // Halfway through the 0.2 s cross-fade: the new run shows 0.125 s, the old one 0.625 s.
  const auto halfway = pose(0.6f);
  EXPECT_NEAR(time(halfway[0]), 0.5f * 0.125f + 0.5f * 0.625f, 1e-5f);
  EXPECT_NEAR(mix(halfway[0]), 1.0f, 1e-5f);
  step(0.6875f);
  EXPECT_EQ(hxAnimStatesInstance::getNumAnimTree(&instance, "A"), 2u);
  step(0.75f);
  EXPECT_EQ(hxAnimStatesInstance::getNumAnimTree(&instance, "A"), 1u);
  EXPECT_NEAR(time(pose(0.75f)[0]), 0.25f, 1e-5f);
}

// Snapping to A at time 3 with position 0.5 leaves the record A[2,2,+], so at time 3 the tree
// shows 1.0. The notifies passed on the way to that position are not reported; only the later
// "late" notify appears once the step reaches 3.75.
TEST_F(AnimStates, SnapShowsThePositionWithoutEarlierNotifies) {
  step(1.0f);
  hxAnimStatesInstance::snapToState(&instance, "A", 3.0f, 0.5f);
  EXPECT_EQ(records(), "A[2,2,+]");
  step(3.0f);
  EXPECT_NEAR(time(pose(3.0f)[0]), 1.0f, 1e-5f);
  std::vector<uint32_t> ids;
  auto collect = [&] {
    const hxAnimTreeInstance* tree = hxAnimStatesInstance::getAnimTree(&instance, "A");
    // Notifies are collected from node 0 of the tree's own nodes and data.
    hxAnimInputs{tree->tree->nodes, tree->data}.collectNotifies(
        0, [](const hxAnimClip*, float, uint32_t id, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(id); },
        &ids);
  };
  collect();
  EXPECT_TRUE(ids.empty());
  step(3.75f);
  collect();
  EXPECT_EQ(ids, std::vector<uint32_t>{hxFourCC("late")});
}

TEST_F(AnimStates, InterpolatedEvaluationSkipsRecordsOfWeightZero) {
  // A fade-in at its first instant is the only record.
  instance.active[0] = {1, 1.0f, 1.5f, 1.0f};
  const auto untouched = pose(1.0f, true);
  EXPECT_TRUE(std::isnan(untouched[0].dual.z));
  // The plain evaluation still evaluates it.
  EXPECT_FLOAT_EQ(mix(pose(1.0f)[0]), 2.0f);
  // With a record of positive weight beside it, only that one shows.
  instance.active.pushBack({0, 0.0f, 0.0f, 1.0f});
  const auto both = pose(1.0f, true);
  EXPECT_FLOAT_EQ(mix(both[0]), 1.0f);
}

}  // namespace
