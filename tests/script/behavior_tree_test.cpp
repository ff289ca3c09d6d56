/*
 * Table-driven tests of the behaviour-tree executor, run through BtFixture's manager, heap,
 * blackboard and log. Each case builds a tree from BtNode records, makes an instance of it, ticks
 * or aborts it step by step and compares the fixture's trace string for that step. Further tests
 * cover the bounds of the check decorators, the one seed that every instance draws from, the
 * caching and reference counts of trees and layouts, blackboard reads and writes (including
 * missing keys), and the rejection of malformed tree and layout files with the heap left as it
 * was. The manager's seed and caches are shared by every case, so each case sets the seed and
 * releases its instance before the next one starts.
 */
#include <cstdio>
#include <functional>
#include <iterator>

#include "engine/core/fourcc.h"
#include "engine/core/random.h"
#include "tests/script/bt_fixture.h"

namespace {

typedef hxAiBehaviorTreeBlackboard Blackboard;

uint32_t key(const char* name) { return hxFourCC(name); }
// Node data are 32-bit words, so float parameters such as distances, times and probabilities go in
// as their bit patterns through btBits.
uint32_t f(float value) { return btBits(value); }

// One step of a case: a tick at the given time, or an abort when abort is set.
struct Step {
  // The tick time in seconds. Steps flagged as aborts pass 0 here and it is not used.
  float time;
  // The trace the step must produce. In it, "+n" and "-n" enter and exit node n, "n:X" is task n's
  // result letter, "?n" is a test that refused, "wK=X" is what the watcher saw, and the closing
  // "[...]" is the active list.
  std::string expect;
  bool abort = false;
};

struct Case {
  const char* name;
  // Nodes are referred to by their position in this vector. Each node holds its parent index
  // (kBtRoot for the root), its child list and its type data.
  std::vector<BtNode> tree;
  std::vector<Step> steps;
  // Runs after the value area has been zeroed, so a case can put the inputs it needs on the
  // blackboard.
  std::function<void(Blackboard*)> values = nullptr;
  // Goes into manager.seed before the instance is made. btSeedDrawing(v) picks a seed whose next
  // 15-bit draw is v.
  uint32_t seed = 1;
};

// For example, in "a task entered during a tick runs in that tick", task 1 succeeds and is exited,
// and the sequence enters task 2, which runs in the same tick. That leaves [2] active, so the
// second tick only reruns task 2.
const std::vector<Case> kCases = {
    // ---- the executor
    {"a root that cannot execute asks again each tick",
     {btTask(kBtRoot, "S", false)},
     {{1, "?0 []"}, {2, "?0 []"}}},
    {"a finished root re-enters on the next tick",
     {btTask(kBtRoot, "S")},
     {{1, "+0 0:S -0 []"}, {2, "+0 0:S -0 []"}}},
    {"a task entered during a tick runs in that tick",
     {{"CompositeSequence", kBtRoot, {1, 2}}, btTask(0, "S"), btTask(0, "R")},
     {{1, "+1 1:S -1 +2 2:R [2]"}, {2, "2:R [2]"}}},
    {"abort exits every active node with Abort and leaves the instance idle",
     {btWatch(kBtRoot, 1), {"CompositeParallel", 0, {2, 3}}, btTask(1, "R"), btTask(1, "R")},
     {{1, "+2 +3 2:R 3:R [2 3]"}, {0, "-2 -3 w0=A []", true}, {2, "+2 +3 2:R 3:R [2 3]"}}},
    // ---- ordered composites
    {"a sequence whose first child cannot execute does not start",
     {{"CompositeSequence", kBtRoot, {1, 2}}, btTask(0, "S", false), btTask(0, "S")},
     {{1, "?1 []"}}},
    {"a sequence whose first child fails fails",
     {btWatch(kBtRoot, 1), {"CompositeSequence", 0, {2, 3}}, btTask(1, "F"), btTask(1, "S")},
     {{1, "+2 2:F -2 w0=F []"}}},
    {"a selector tries each child and fails after the last",
     {btWatch(kBtRoot, 1), {"CompositeSelector", 0, {2, 3}}, btTask(1, "F"), btTask(1, "F")},
     {{1, "+2 2:F -2 +3 3:F -3 w0=F []"}}},
    {"a selector ends at once with an Abort",
     {btWatch(kBtRoot, 1), {"CompositeSelector", 0, {2, 3}}, btTask(1, "A"), btTask(1, "S")},
     {{1, "+2 2:A -2 w0=A []"}}},
    {"a selector skips a child that cannot execute",
     {btWatch(kBtRoot, 1), {"CompositeSelector", 0, {2, 3}}, btTask(1, "S", false), btTask(1, "S")},
     {{1, "?2 +3 3:S -3 w0=S []"}}},
    // ---- parallel composites
    {"ParallelAll exits the children it started when one cannot execute",
     {btWatch(kBtRoot, 1), {"CompositeParallelAll", 0, {2, 3, 4}}, btTask(1, "R"), btTask(1, "S", false),
      btTask(1, "R")},
     {{1, "+2 ?3 -2 []"}}},
    {"ParallelAll succeeds when every child has",
     {btWatch(kBtRoot, 1), {"CompositeParallelAll", 0, {2, 3}}, btTask(1, "S"), btTask(1, "RS")},
     {{1, "+2 +3 2:S -2 3:R [3]"}, {2, "3:S -3 w0=S []"}}},
    {"ParallelAny succeeds with the first success and exits the others",
     {btWatch(kBtRoot, 1), {"CompositeParallelAny", 0, {2, 3, 4}}, btTask(1, "R"), btTask(1, "F"), btTask(1, "S")},
     {{1, "+2 +3 +4 2:R 3:F -3 4:S -4 -2 w0=S []"}}},
    {"ParallelAny fails only when every child has",
     {btWatch(kBtRoot, 1), {"CompositeParallelAny", 0, {2, 3}}, btTask(1, "F"), btTask(1, "RF")},
     {{1, "+2 +3 2:F -2 3:R [3]"}, {2, "3:F -3 w0=F []"}}},
    {"Parallel ends with the first child to finish",
     {btWatch(kBtRoot, 1), {"CompositeParallel", 0, {2, 3}}, btTask(1, "R"), btTask(1, "F")},
     {{1, "+2 +3 2:R 3:F -3 -2 w0=F []"}}},
    {"Parallel starts when only some children can execute",
     {btWatch(kBtRoot, 1), {"CompositeParallel", 0, {2, 3}}, btTask(1, "S", false), btTask(1, "S")},
     {{1, "?2 +3 3:S -3 w0=S []"}}},
    {"ParallelOverride: the main child decides until the override child runs",
     {btWatch(kBtRoot, 1), {"CompositeParallelOverride", 0, {2, 3}}, btTask(1, "RS"), btTask(1, "S", true, false)},
     {{1, "+2 +3! 2:R [2 1]"}, {2, "2:S -2 w0=S []"}}},
    {"ParallelOverride: once the override child ran, it decides",
     {btWatch(kBtRoot, 1), {"CompositeParallelOverride", 0, {2, 3}}, btTask(1, "R"), btTask(1, "RF")},
     {{1, "+2 +3 2:R 3:R [2 3 1]"}, {2, "2:R 3:F -3 -2 w0=F []"}}},
    // ---- decorators
    {"Not enters its child without the child's test",
     {btWatch(kBtRoot, 1), {"DecoratorNot", 0, {2}}, btTask(1, "S", false)},
     {{1, "?2 ?2 +2 2:S -2 w0=S []"}}},
    {"Not does not start over a child that can execute",
     {{"DecoratorNot", kBtRoot, {1}}, btTask(0, "S")},
     {{1, "[]"}}},
    {"Negate turns a success into Fail without exiting the task twice",
     {btWatch(kBtRoot, 1), {"DecoratorNegate", 0, {2}}, btTask(1, "S")},
     {{1, "+2 2:S -2 w0=F []"}}},
    {"LoopN of 3 succeeds after the third success, one tick between repetitions",
     {btWatch(kBtRoot, 1), {"DecoratorLoopN", 0, {2}, {3}}, btTask(1, "S")},
     {{1, "+2 2:S -2 [1]"}, {2, "+2 2:S -2 [1]"}, {3, "+2 2:S -2 w0=S []"}}},
    {"LoopN passes a failure up at once",
     {btWatch(kBtRoot, 1), {"DecoratorLoopN", 0, {2}, {3}}, btTask(1, "SF")},
     {{1, "+2 2:S -2 [1]"}, {2, "+2 2:F -2 w0=F []"}}},
    {"LoopInf repeats its child until it fails",
     {btWatch(kBtRoot, 1), {"DecoratorLoopInf", 0, {2}}, btTask(1, "SSF")},
     {{1, "+2 2:S -2 [1]"}, {2, "+2 2:S -2 [1]"}, {3, "+2 2:F -2 w0=F []"}}},
    {"CoolDown waits its time between successes",
     {btWatch(kBtRoot, 1), {"DecoratorCoolDown", 0, {2}, {f(1.5f)}}, btTask(1, "SF")},
     {{1, "+2 2:S -2 [1]"}, {2, "[1]"}, {3, "+2 2:F -2 w0=F []"}}},
    {"LoopExec retries entering its child every interval",
     {btWatch(kBtRoot, 1), {"DecoratorLoopExec", 0, {2}, {f(2.0f)}}, btTask(1, "S", true, false)},
     {{1, "+2! [1]"}, {2, "[1]"}, {3, "+2! [1]"}}},
    {"LoopExec passes up the result of a child it entered",
     {btWatch(kBtRoot, 1), {"DecoratorLoopExec", 0, {2}, {f(1.0f)}}, btTask(1, "S")},
     {{1, "+2 2:S -2 w0=S []"}}},
    {"aborting a loop that waits between repetitions takes it off the list",
     {btWatch(kBtRoot, 1), {"DecoratorLoopInf", 0, {2}}, btTask(1, "S")},
     {{1, "+2 2:S -2 [1]"}, {0, "w0=A []", true}, {2, "+2 2:S -2 [1]"}}},
    // ---- tasks
    {"TaskWait of 0 succeeds at its first execute",
     {btWatch(kBtRoot, 1), {"TaskWait", 0, {}, {f(0.0f)}}},
     {{1, "w0=S []"}}},
    {"TaskWait runs while its time has not passed",
     {btWatch(kBtRoot, 1), {"TaskWait", 0, {}, {f(2.0f)}}},
     {{1, "[1]"}, {2.5f, "[1]"}, {3, "w0=S []"}}},
    {"TaskRandomWait draws its duration between the blackboard's minimum and maximum",
     {btWatch(kBtRoot, 1), {"TaskRandomWait", 0, {}, {key("min"), key("max")}}},
     {{1, "[1]"}, {2.9f, "[1]"}, {3.1f, "w0=S []"}},
     [](Blackboard* b) {
       // The seed 32767 / 2 + 1 makes the next draw 16384, so r is about 0.5 and the wait is about
       // 2 s. Started at time 1, it is still running at 2.9 and done by 3.1.
       Blackboard::setValueF32(b, key("min"), 1.0f);
       Blackboard::setValueF32(b, key("max"), 3.0f);
     },
     btSeedDrawing(32767 / 2 + 1)},
    {"TaskForceAbort reports Abort",
     {btWatch(kBtRoot, 1), {"TaskForceAbort", 0}},
     {{1, "w0=A []"}}},
    // ---- the random selector: weights 0, 0, 5 around r = 0.2
    {"the random selector keeps the first child in front below r = 0.2",
     {{"CompositeRandomSelector", kBtRoot, {1, 2, 3}, {0, 0, 5}}, btTask(0, "S", false), btTask(0, "S", false),
      btTask(0, "S", false)},
     {{1, "?1 ?2 ?3 []"}},
     nullptr,
     btSeedDrawing(6553)},
    {"the random selector moves the third child to the front from r = 0.2",
     {{"CompositeRandomSelector", kBtRoot, {1, 2, 3}, {0, 0, 5}}, btTask(0, "S", false), btTask(0, "S", false),
      btTask(0, "S", false)},
     {{1, "?3 ?2 ?1 []"}},
     nullptr,
     btSeedDrawing(6554)},
    {"the random selector moves nothing when no position qualifies",
     {{"CompositeRandomSelector", kBtRoot, {1, 2}, {uint32_t(-5), 2}}, btTask(0, "S", false), btTask(0, "S", false)},
     {{1, "?1 ?2 []"}},
     nullptr,
     btSeedDrawing(6554)},
};

// Empty on purpose: all of the state and helpers come from BtFixture.
class BehaviorTrees : public BtFixture {};

TEST_F(BehaviorTrees, EachCaseTicksAsExpected) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The seed is reset for every case so that draws from earlier cases don't carry over. For the
    // random-selector cases, 6553 / 32767 lies just under 0.2 and 6554 / 32767 just over it.
    manager.seed = c.seed;
    // The data area begins with a copy of the key table, 8 bytes per key (56 bytes for the
    // standard layout's 7 keys). Only the bytes after the table are cleared, so the keys survive
    // and values left by earlier cases are wiped.
    std::memset(blackboard->dataArea() + 8 * blackboard->keyCount, 0, layout->dataSize - 8 * blackboard->keyCount);
    if (c.values) c.values(blackboard);
    // The case name also makes the tree's file name, so every case loads and caches its own tree.
    hxAiBehaviorTreeInstance* instance = instanceOf(std::string(c.name) + ".bt", c.tree);
    ASSERT_NE(instance, nullptr);
    // An abort step checks the trace of the abort alone and ignores the step's time.
    for (const Step& step : c.steps) EXPECT_EQ(step.abort ? abort(instance) : tick(instance, step.time), step.expect);
    // Releasing here drops the tree's last reference. The check after the loop depends on this:
    // every case's tree must have left the cache.
    manager.releaseTreeInstance(instance);
  }
  EXPECT_EQ(manager.trees.map.count, 0u);
}

// ---- check decorators at their bounds: the child is entered only when the test passes

struct CheckCase {
  const char* name;
  BtNode check;  // its child is node 1, a task that succeeds
  // Written to the blackboard keys "a", "b", "dir" and "tgt" before each tick. Each case's check
  // reads only the keys named in its data.
  Vector3 a, b, dir, tgt;
  // Written to the key "flag", which DecoratorBool reads as zero or non-zero.
  uint32_t flag;
  uint32_t draw;  // the 15-bit value of the next draw
  // Whether the decorator lets its child in, which sets the whole expected trace.
  bool passes;
};

// A decorator of the given type as the root, with node 1 as its only child and the given type
// data.
BtNode check(const char* type, std::vector<uint32_t> data) { return {type, kBtRoot, {1}, std::move(data)}; }

// These pin down the comparisons. Distance is strict (exactly 2 fails), range is open at both
// ends, above accepts exactly the height, and random passes only when r is below the probability,
// so a draw of 32767 (r = 1) fails even at probability 1. With dir along +z, a target at -x counts
// as on the right and one straight ahead does too, while a target at the checker's own position
// fails both the angle and the side check.
const std::vector<CheckCase> kChecks = {
    {"distance: false at exactly the distance", check("DecoratorDistanceCheck", {f(2), key("a"), key("b")}),
     {0, 0, 0}, {2, 0, 0}, {}, {}, 0, 0, false},
    {"distance: true inside", check("DecoratorDistanceCheck", {f(2), key("a"), key("b")}),
     {0, 0, 0}, {0, 1.9f, 0}, {}, {}, 0, 0, true},
    {"range: false at the minimum", check("DecoratorRangeCheck", {f(1), f(3), key("a"), key("b")}),
     {0, 0, 0}, {1, 0, 0}, {}, {}, 0, 0, false},
    {"range: false at the maximum", check("DecoratorRangeCheck", {f(1), f(3), key("a"), key("b")}),
     {0, 0, 0}, {0, 0, 3}, {}, {}, 0, 0, false},
    {"range: true between", check("DecoratorRangeCheck", {f(1), f(3), key("a"), key("b")}),
     {0, 0, 0}, {2, 0, 0}, {}, {}, 0, 0, true},
    {"above: true at exactly the height", check("DecoratorAboveDis", {key("a"), key("b"), f(1)}),
     {0, 1, 0}, {5, 2, 0}, {}, {}, 0, 0, true},
    {"above: false below the height", check("DecoratorAboveDis", {key("a"), key("b"), f(1)}),
     {0, 1, 0}, {0, 1.5f, 0}, {}, {}, 0, 0, false},
    {"random: probability 1 is false when r is exactly 1", check("DecoratorRandom", {f(1)}),
     {}, {}, {}, {}, 0, 32767, false},
    {"random: probability 1 is true below r = 1", check("DecoratorRandom", {f(1)}),
     {}, {}, {}, {}, 0, 32766, true},
    {"random: probability 0 is never true", check("DecoratorRandom", {f(0)}), {}, {}, {}, {}, 0, 0, false},
    {"bool: zero is false", check("DecoratorBool", {key("flag")}), {}, {}, {}, {}, 0, 0, false},
    {"bool: non-zero is true", check("DecoratorBool", {key("flag")}), {}, {}, {}, {}, 7, 0, true},
    {"bool: a key absent from the layout is false", check("DecoratorBool", {key("none")}),
     {}, {}, {}, {}, 7, 0, false},
    {"angle: the target straight ahead", check("DecoratorAngleCheck", {f(0.5f), key("a"), key("dir"), key("tgt")}),
     {1, 0, 1}, {}, {0, 0, 1}, {1, 0, 5}, 0, 0, true},
    {"angle: the target outside the angle",
     check("DecoratorAngleCheck", {f(0.5f), key("a"), key("dir"), key("tgt")}),
     {1, 0, 1}, {}, {0, 0, 1}, {3, 0, 2}, 0, 0, false},
    {"angle: the target at the position", check("DecoratorAngleCheck", {f(3.0f), key("a"), key("dir"), key("tgt")}),
     {1, 0, 1}, {}, {0, 0, 1}, {1, 0, 1}, 0, 0, false},
    {"right side: the target straight ahead",
     check("DecoratorOnRightSideCheck", {key("a"), key("dir"), key("tgt")}),
     {0, 0, 0}, {}, {0, 0, 1}, {0, 0, 4}, 0, 0, true},
    {"right side: the target on the right",
     check("DecoratorOnRightSideCheck", {key("a"), key("dir"), key("tgt")}),
     {0, 0, 0}, {}, {0, 0, 1}, {-1, 0, 0}, 0, 0, true},
    {"right side: the target on the left", check("DecoratorOnRightSideCheck", {key("a"), key("dir"), key("tgt")}),
     {0, 0, 0}, {}, {0, 0, 1}, {1, 0, 0}, 0, 0, false},
    {"right side: the target at the position",
     check("DecoratorOnRightSideCheck", {key("a"), key("dir"), key("tgt")}),
     {2, 0, 2}, {}, {0, 0, 1}, {2, 0, 2}, 0, 0, false},
};

TEST_F(BehaviorTrees, CheckDecoratorsAtTheirBounds) {
  for (const CheckCase& c : kChecks) {
    SCOPED_TRACE(c.name);
    // Every key is written on every case, so values left by the previous case never reach this
    // one.
    Blackboard::setValueVector3(blackboard, key("a"), c.a);
    Blackboard::setValueVector3(blackboard, key("b"), c.b);
    Blackboard::setValueVector3(blackboard, key("dir"), c.dir);
    Blackboard::setValueVector3(blackboard, key("tgt"), c.tgt);
    Blackboard::setValueU32(blackboard, key("flag"), c.flag);
    // Only the random check uses this draw. Every other case still gets a known seed.
    manager.seed = btSeedDrawing(c.draw);
    hxAiBehaviorTreeInstance* instance = instanceOf(std::string(c.name) + ".bt", {c.check, btTask(0, "S")});
    ASSERT_NE(instance, nullptr);
    // A failing check enters nothing and leaves nothing active, so the trace is just an empty
    // list, not a "?" mark.
    EXPECT_EQ(tick(instance, 1), c.passes ? "+1 1:S -1 []" : "[]");
    manager.releaseTreeInstance(instance);
  }
}

TEST_F(BehaviorTrees, RandomDrawsFollowTheSharedSequenceFromSeedOne) {
  uint32_t seed = 1;
  // Draws are 15-bit values. This sequence from seed 1 is the one the other tests count on when
  // they say which draw comes next.
  EXPECT_EQ(hxRandomNext(&seed), 41u);
  EXPECT_EQ(hxRandomNext(&seed), 18467u);
  EXPECT_EQ(hxRandomNext(&seed), 6334u);
  seed = 1;
  // hxRandomUnit divides the draw by 32767, so 41 gives 41 / 32767.
  EXPECT_EQ(hxRandomUnit(&seed), 41.0f / 32767.0f);
  seed = btSeedDrawing(32767);
  // Because the divisor is 32767, the top draw gives exactly 1.0, so the unit value can reach 1
  // inclusive.
  EXPECT_EQ(hxRandomUnit(&seed), 1.0f);
}

TEST_F(BehaviorTrees, TwoInstancesDrawFromTheOneSeedInTickOrder) {
  const std::vector<BtNode> tree = {check("DecoratorRandom", {f(0.5f)}), btTask(0, "S")};
  hxAiBehaviorTreeInstance* first = instanceOf("random.bt", tree);
  // Made from the path that instanceOf used, so it shares the cached tree. Both instances draw
  // from the one manager seed.
  hxAiBehaviorTreeInstance* second = manager.createTreeInstance("pkg/random.bt");
  // Draws 41, 18467, 6334, 26500 against 0.5 × 32767.
  EXPECT_EQ(tick(first, 1), "+1 1:S -1 []");
  // The check passes when the draw is below half of 32767. Drawing alternately in tick order, the
  // first instance gets 41 and then 6334 (pass) and the second gets 18467 and then 26500 (fail).
  EXPECT_EQ(tick(second, 1), "[]");
  EXPECT_EQ(tick(first, 2), "+1 1:S -1 []");
  EXPECT_EQ(tick(second, 2), "[]");
  manager.releaseTreeInstance(first);
  manager.releaseTreeInstance(second);
}

TEST_F(BehaviorTrees, TheRandomSelectorsOrderIsSharedByEveryInstance) {
  const std::vector<BtNode> tree = {{"CompositeRandomSelector", kBtRoot, {1, 2}, {0, 5}}, btTask(0, "S", false),
                                    btTask(0, "S", false)};
  hxAiBehaviorTreeInstance* first = instanceOf("shared.bt", tree);
  hxAiBehaviorTreeInstance* second = manager.createTreeInstance("pkg/shared.bt");
  // A draw of 32767 moves child 2 in front of child 1.
  manager.seed = btSeedDrawing(32767);
  EXPECT_EQ(tick(first, 1), "?2 ?1 []");
  manager.seed = btSeedDrawing(0);  // v = 0: the child now in front stays there
  // The second instance never drew the reorder itself, yet it sees 2 before 1. The order lives in
  // the tree that both instances share.
  EXPECT_EQ(tick(second, 1), "?2 ?1 []");
  manager.releaseTreeInstance(first);
  manager.releaseTreeInstance(second);
}

TEST_F(BehaviorTrees, ATickEndsAtItsBoundAndTheNextCarriesOn) {
  // A zero cool-down over a task that succeeds at once re-activates itself inside the tick.
  hxAiBehaviorTreeInstance* instance =
      instanceOf("spin.bt", {{"DecoratorCoolDown", kBtRoot, {1}, {f(0)}}, {"TaskForceSuccess", 0}});
  // A zero cool-down re-arms at once, so the tick would never end. The executor stops it at its
  // bound of 48 node executions and logs that.
  tick(instance, 1);
  EXPECT_EQ(log.count(), 1u);
  EXPECT_TRUE(log.contains("tick cut after 48 node executions"));
  EXPECT_EQ(activeList(instance), "[1]");  // the list as the cut left it
  // The next tick resumes from the list that the cut left and hits the bound again, adding one
  // more log line.
  tick(instance, 2);
  EXPECT_EQ(log.count(), 2u);
  manager.releaseTreeInstance(instance);
}

TEST_F(BehaviorTrees, RemovingAnInactiveIndexChangesNothing) {
  hxAiBehaviorTreeInstance* instance =
      instanceOf("list.bt", {{"CompositeParallel", kBtRoot, {1, 2}}, btTask(0, "R"), btTask(0, "R")});
  // The parallel root keeps both running tasks active, so the list is [1 2].
  tick(instance, 1);
  instance->currentPosition = 1;
  // Index 0 (the root) is not in the list, so neither the list nor the executor's position
  // changes.
  instance->removeActive(0);
  EXPECT_EQ(activeList(instance), "[1 2]");
  EXPECT_EQ(instance->currentPosition, 1);
  instance->removeActive(1);  // at a position before the current one: the executor's place follows
  EXPECT_EQ(activeList(instance), "[2]");
  // Removing the element at position 0 moves the remaining element down by one. The current
  // position drops from 1 to 0 so that it still points at the same element.
  EXPECT_EQ(instance->currentPosition, 0);
  manager.releaseTreeInstance(instance);
}

TEST_F(BehaviorTrees, ReleasingAnInstanceNeitherExitsNorTicks) {
  hxAiBehaviorTreeInstance* instance = instanceOf("idle.bt", {btTask(kBtRoot, "R")});
  EXPECT_EQ(tick(instance, 1), "+0 0:R [0]");
  // The task is still running, yet releasing logs no exit. The new instance below begins fresh
  // with "+0" and shows no leftover exit from this one.
  manager.releaseTreeInstance(instance);
  instance = instanceOf("idle.bt", {btTask(kBtRoot, "R")});
  EXPECT_EQ(tick(instance, 1), "+0 0:R [0]");
  manager.releaseTreeInstance(instance);
}

// ---- caches

TEST_F(BehaviorTrees, TwoInstancesShareOneTreeAndReleasingOneKeepsIt) {
  // Free bytes are noted first so the end of the test can check that the shared tree and its
  // instances were all freed.
  const uint64_t before = heap.freeBytes();
  hxAiBehaviorTreeInstance* first = instanceOf("shared.bt", {btTask(kBtRoot, "R")});
  hxAiBehaviorTreeInstance* second = manager.createTreeInstance("pkg/shared.bt");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->tree, second->tree);
  // Trees are cached under the FNV-1a hash of their file path.
  EXPECT_EQ(first->tree->hash, hxHashFnv1a("pkg/shared.bt"));
  manager.releaseTreeInstance(first);
  ASSERT_EQ(manager.trees.map.count, 1u);
  // Releasing one of the two instances leaves the tree cached with one reference, and the survivor
  // still ticks.
  EXPECT_EQ(manager.trees.find(hxHashFnv1a("pkg/shared.bt"))->referenceCount, 1u);
  EXPECT_EQ(tick(second, 1), "+0 0:R [0]");
  manager.releaseTreeInstance(second);
  EXPECT_EQ(manager.trees.map.count, 0u);
  // The last release removes the tree from the cache and hands back every byte it took.
  EXPECT_EQ(heap.freeBytes(), before);
}

TEST_F(BehaviorTrees, AMissingTreeOrLayoutGivesNullAndIsNotCached) {
  EXPECT_EQ(manager.createTreeInstance("pkg/missing.bt"), nullptr);
  EXPECT_EQ(manager.getBlackboardLayout("pkg/missing.bbl"), nullptr);
  // Each failure is logged with the file it could not load.
  EXPECT_TRUE(log.contains("missing.bt"));
  EXPECT_TRUE(log.contains("missing.bbl"));
  EXPECT_EQ(manager.trees.map.count, 0u);
  // Nothing is cached for a missing file. The one layout left is the one the fixture holds.
  EXPECT_EQ(manager.layouts.map.count, 1u);  // the fixture's own
}

TEST_F(BehaviorTrees, LayoutsAreSharedAndFreedWithTheirLastUse) {
  hxAiBehaviorTreeBlackboardLayout* again = manager.getBlackboardLayout("pkg/standard.bbl");
  // Asking again for a cached path returns the same layout and adds a reference, which the release
  // then takes back.
  EXPECT_EQ(again, layout);
  manager.releaseBlackboardLayout(again);
  EXPECT_EQ(manager.layouts.map.count, 1u);
}

// ---- blackboards

TEST_F(BehaviorTrees, ABlackboardBeginsWithACopyOfTheKeyTable) {
  // The standard layout has seven keys.
  EXPECT_EQ(blackboard->keyCount, 7u);
  EXPECT_EQ(blackboard->layout, layout);
  // Blackboards are placed on a 16-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(blackboard) % 16, 0u);
  // The data area starts with a copy of the 56-byte key table (7 keys of 8 bytes), which is what
  // key lookups search.
  EXPECT_EQ(std::memcmp(blackboard->dataArea(), layout->keyTable, 56), 0);
  EXPECT_EQ(Blackboard::findKey(blackboard, key("b")), 76u);
  EXPECT_EQ(Blackboard::findKey(blackboard, key("bogus")), hxAiBehaviorTreeNone);
  // Values start zero-filled and sit at their offsets from the start of the key table.
  EXPECT_EQ(Blackboard::getValueF32(blackboard, key("min")), 0.0f);
  Blackboard::setValueF32(blackboard, key("min"), 2.5f);
  float stored;
  // Reading the raw bytes at offset 116 shows that the value is stored there as a plain 4-byte
  // float.
  std::memcpy(&stored, blackboard->dataArea() + 116, 4);
  EXPECT_EQ(stored, 2.5f);
}

TEST_F(BehaviorTrees, AMissingKeyOrNoBlackboardReadsAsNothing) {
  const std::vector<uint8_t> before(blackboard->dataArea(), blackboard->dataArea() + layout->dataSize);
  // A write to a key the layout lacks returns false and changes no byte of the data area.
  EXPECT_FALSE(Blackboard::setValue(blackboard, key("none"), "abcd", 4));
  EXPECT_EQ(std::vector<uint8_t>(blackboard->dataArea(), blackboard->dataArea() + layout->dataSize), before);
  Blackboard::setValueU32(blackboard, key("flag"), 9);
  EXPECT_EQ(Blackboard::getValueU32(blackboard, key("none")), 0u);
  // A null blackboard reads as zero and has no key.
  EXPECT_EQ(Blackboard::getValueU32(nullptr, key("flag")), 0u);
  EXPECT_EQ(Blackboard::findKey(nullptr, key("flag")), hxAiBehaviorTreeNone);
  // A write with a null blackboard is simply ignored.
  Blackboard::setValueU32(nullptr, key("flag"), 1);
  const Vector3 v = Blackboard::getValueVector3(blackboard, key("none"));
  // A vector read from a missing key comes back as zero in every component.
  EXPECT_EQ(v.x + v.y + v.z, 0.0f);
}

// A layout of zeros is a valid empty layout, so trees over it read only zeros: each key they read
// that a layout lacks is logged once for that layout, however many nodes, ticks and blackboards
// read it; another layout lacking the same key says so again. A key the layout has, and a read
// without a blackboard, log nothing here.
TEST_F(BehaviorTrees, AKeyMissingFromTheLayoutIsLoggedOncePerLayoutAndKey) {
  hxAiBehaviorTreeBlackboardLayout* empty =
      manager.getBlackboardLayout(writeFile("zeros.bbl", std::vector<uint8_t>(16, 0)).c_str());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->keyCount, 0u);
  // Two blackboards over the same empty layout show that the log is per layout, not per board.
  Blackboard* boards[2] = {Blackboard::create(heap.get(), empty), Blackboard::create(heap.get(), empty)};
  // A selector of two checks reading "flag" and one reading "tgP".
  hxAiBehaviorTreeInstance* instance =
      instanceOf("reads.bt", {{"CompositeSelector", kBtRoot, {1, 3, 5}},
                              {"DecoratorBool", 0, {2}, {key("flag")}}, {"TaskForceSuccess", 1},
                              {"DecoratorBool", 0, {4}, {key("flag")}}, {"TaskForceSuccess", 3},
                              {"DecoratorDistanceCheck", 0, {6}, {f(2), key("tgP"), key("tgP")}},
                              {"TaskForceSuccess", 5}});
  ASSERT_NE(instance, nullptr);
  // Loading the tree may log too, so the log is cleared before the reads being counted.
  log.clear();
  for (float time : {0.0f, 0.1f, 0.2f})
    for (Blackboard* board : boards) instance->update(time, board, &manager.seed);
  // Ticking with no blackboard reads no layout and logs nothing.
  instance->update(0.3f, nullptr, &manager.seed);
  EXPECT_EQ(Blackboard::getValueU32(blackboard, key("flag")), 0u) << "the standard layout has it";
  EXPECT_EQ(Blackboard::getValueU32(blackboard, key("none")), 0u);
  // "none" is read twice from the standard layout and logged once, and that line is the third one
  // expected.
  EXPECT_EQ(Blackboard::getValueU32(blackboard, key("none")), 0u);
  char name[9];
  // The line names a layout by its hash, as 8 hex digits.
  std::snprintf(name, sizeof(name), "%08x", empty->hash);
  const std::vector<std::string> expected = {
      std::string("blackboard layout ") + name + ": a tree reads key 'flag', which the layout lacks; it reads as zero\n",
      std::string("blackboard layout ") + name + ": a tree reads key 'tgP', which the layout lacks; it reads as zero\n",
  };
  std::vector<std::string> lines = log.messages();
  ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), expected);
  std::snprintf(name, sizeof(name), "%08x", layout->hash);
  EXPECT_EQ(lines[2], std::string("blackboard layout ") + name +
                          ": a tree reads key 'none', which the layout lacks; it reads as zero\n");
  // Past sixteen keys of one layout, one line says that more go unnamed.
  log.clear();
  // This layout already has two named missing keys. Fourteen of these twenty fill its sixteen, and
  // the other six share a single "more keys" line: 14 + 1 = 15.
  for (int i = 0; i < 20; ++i) Blackboard::getValueU32(boards[0], key(("k" + std::to_string(i)).c_str()));
  EXPECT_EQ(log.count(), 15u);  // 'flag' and 'tgP' were two of the sixteen
  EXPECT_TRUE(log.contains("more keys it lacks are read"));
  manager.releaseTreeInstance(instance);
  for (Blackboard* board : boards) Blackboard::destroy(heap.get(), board);
  manager.releaseBlackboardLayout(empty);
}

TEST_F(BehaviorTrees, AValueThatDoesNotFitItsDataAreaIsNeitherReadNorWritten) {
  // "last" sits 4 bytes before the end: room for a number, not for a vector.
  hxAiBehaviorTreeBlackboardLayout* small =
      manager.getBlackboardLayout(writeFile("small.bbl", writeBtLayout({{"last", 12}}, 16)).c_str());
  ASSERT_NE(small, nullptr);
  Blackboard* board = Blackboard::create(heap.get(), small);
  // The value sits at offset 12 of the 16-byte data area, so 4 bytes fit exactly.
  Blackboard::setValueU32(board, key("last"), 0x01020304);
  EXPECT_EQ(Blackboard::getValueU32(board, key("last")), 0x01020304u);
  // A vector needs 12 bytes, and 12 + 12 = 24 overruns the 16-byte area, so the write is refused.
  EXPECT_FALSE(Blackboard::setValueVector3(board, key("last"), {1, 2, 3}));
  const Vector3 v = Blackboard::getValueVector3(board, key("last"));
  EXPECT_EQ(v.x + v.y + v.z, 0.0f);
  // The refused vector write left the number stored there untouched.
  EXPECT_EQ(Blackboard::getValueU32(board, key("last")), 0x01020304u);
  Blackboard::destroy(heap.get(), board);
  manager.releaseBlackboardLayout(small);
}

// ---- rejected files

std::vector<uint8_t> bytesOf(const std::vector<BtNode>& nodes, size_t cut = 0) {
  std::vector<uint8_t> bytes = writeBtTree(nodes);
  // Cutting bytes off the end gives a truncated file. A cut of 0 keeps the file whole.
  bytes.resize(bytes.size() - cut);
  return bytes;
}

std::vector<uint8_t> withCount(uint32_t count) {
  ByteWriter w;
  // A header whose third word is the node count, with no node records after it.
  w.u32(0).u32(0).u32(count).zeros(24);
  return w.take();
}

// Decorators each over the next, ending in a task: `levels` nodes deep.
std::vector<uint8_t> deepChain(uint32_t levels) {
  std::vector<BtNode> nodes;
  // Node i has parent i - 1 (the root has kBtRoot) and child i + 1. With levels = 3 that gives
  // negate 0, negate 1 and a task whose parent is node 1, three nodes in all.
  for (uint32_t i = 0; i + 1 < levels; ++i) nodes.push_back({"DecoratorNegate", i ? i - 1 : kBtRoot, {i + 1}});
  nodes.push_back({"TaskForceSuccess", levels - 2});
  return writeBtTree(nodes);
}

TEST_F(BehaviorTrees, TreesNestingUpTo1024LevelsAreRead) {
  const std::vector<uint8_t> bytes = deepChain(1024);
  // 1024 levels is accepted, while deepChain(1025) below is rejected as nesting too deep.
  hxAiBehaviorTree* tree = manager.parseTree(bytes.data(), bytes.size(), "deep.bt");
  ASSERT_NE(tree, nullptr);
  manager.destroyTree(tree);
}

// A composite without children has no child list to copy.
TEST_F(BehaviorTrees, CompositesWithoutChildrenAreReadAndTicked) {
  for (const char* type : {"CompositeSequence", "CompositeSelector", "CompositeRandomSelector", "CompositeParallelAll"}) {
    SCOPED_TRACE(type);
    hxAiBehaviorTreeInstance* instance =
        instanceOf(std::string(type) + "-childless.bt", {{"CompositeSequence", kBtRoot, {1}}, {type, 0}});
    ASSERT_NE(instance, nullptr);
    // The test only requires that reading, ticking and aborting complete, so neither trace is
    // checked.
    tick(instance, 0.0f);
    abort(instance);
    manager.releaseTreeInstance(instance);
  }
}

TEST_F(BehaviorTrees, BadTreeFilesAreRejectedWholeWithNothingLeft) {
  struct Bad {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* logged;
  };
  BtNode task = btTask(kBtRoot, "S");
  BtNode longName = task;
  // A 40-character name. Cutting 50 bytes from the file leaves the name past the end of the data.
  longName.name = std::string(40, 'x');
  BtNode ownOut = task;
  // An own index of 3 in a file holding a single node.
  ownOut.own = 3;
  const std::vector<Bad> cases = {
      {"a short header", {1, 0, 0, 0, 0, 0, 0}, "header"},
      {"no nodes", withCount(0), "no nodes"},
      {"more nodes than the file holds", withCount(2), "node records"},
      {"a record past the end", bytesOf({{"CompositeSequence", kBtRoot, {1}}, {"TaskForceFail", 0}}, 4), "child count"},
      {"a name past the end", bytesOf({longName}, 50), "node name"},
      {"an unregistered type", bytesOf({{"Unknown", kBtRoot}}), "unregistered type hash"},
      {"an own index out of range", bytesOf({ownOut}), "own index out of range"},
      {"a parent index out of range", bytesOf({{"TaskForceFail", 1}}), "parent index out of range"},
      {"a child index out of range", bytesOf({{"CompositeSequence", kBtRoot, {0, 1}}}), "child index out of range"},
      {"type data past the end", bytesOf({{"TaskWait", kBtRoot, {}, {}}}), "refused by its type"},
      {"weights past the end",
       bytesOf({btTask(2, "S"), btTask(2, "S"), {"CompositeRandomSelector", kBtRoot, {0, 1}, {1}}}),
       "refused by its type"},
      {"a decorator without a child", bytesOf({{"DecoratorNot", kBtRoot}}), "decorator without a child"},
      {"an override with one child", bytesOf({{"CompositeParallelOverride", kBtRoot, {1}}, task}), "fewer than two"},
      {"a cycle along parent links",
       bytesOf({{"CompositeSequence", kBtRoot, {1}}, {"CompositeSequence", 2, {2}}, {"TaskForceFail", 1}}),
       "parent links form a cycle"},
      {"a cycle along child lists",
       bytesOf({{"CompositeSequence", kBtRoot, {1}}, {"CompositeSequence", 0, {2}}, {"DecoratorNot", 1, {1}}}),
       "child lists form a cycle"},
      {"child lists nesting deeper than the stack should go", deepChain(1025), "nest too deep"},
      {"a root with a parent",
       bytesOf({{"DecoratorNot", 1, {2}}, {"DecoratorNot", kBtRoot, {0}}, {"TaskForceFail", 0}}),
       "the root has a parent"},
      {"a child naming another parent",
       bytesOf({{"CompositeSequence", kBtRoot, {1, 2}}, {"CompositeSequence", 0, {2}}, {"TaskForceFail", 1}}),
       "a child names another parent"},
      {"a node missing from its parent's list",
       bytesOf({{"CompositeSequence", kBtRoot, {1}}, {"TaskForceFail", 0}, {"TaskForceFail", 0}}),
       "not listed once by its parent"},
      {"a child listed twice", bytesOf({{"CompositeParallel", kBtRoot, {1, 1}}, {"TaskForceFail", 0}}),
       "not listed once by its parent"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    const uint64_t before = heap.freeBytes();
    EXPECT_EQ(manager.parseTree(c.bytes.data(), c.bytes.size(), c.name), nullptr);
    // The heap ends with the same free bytes, so every partial allocation made before the
    // rejection was freed.
    EXPECT_EQ(heap.freeBytes(), before);
    EXPECT_TRUE(log.contains(c.logged)) << (log.count() ? log.messages()[0] : "nothing logged");
    // Loading the same bytes from a file is also refused, and nothing is cached.
    EXPECT_EQ(manager.createTreeInstance(writeFile("bad.bt", c.bytes).c_str()), nullptr);
    EXPECT_EQ(manager.trees.map.count, 0u);
  }
}

TEST_F(BehaviorTrees, BadLayoutFilesAreRejected) {
  struct Bad {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* logged;
  };
  std::vector<uint8_t> cutTable = writeBtLayout({{"a", 16}, {"b", 20}}, 24);
  // Cutting two bytes leaves the second key's entry incomplete.
  cutTable.resize(cutTable.size() - 2);
  const std::vector<Bad> cases = {
      {"a short header", {0, 0, 0, 0, 0, 0, 0, 0, 1}, "key count"},
      {"a key table past the end", cutTable, "key table"},
      {"a data area smaller than the key table", writeBtLayout({{"a", 8}}, 4), "below its key table"},
      {"an offset inside the key table", writeBtLayout({{"a", 8}, {"b", 12}}, 32), "outside"},
      {"an offset at the end of the data area", writeBtLayout({{"a", 16}}, 16), "outside"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    // The reader is called directly as well as through the manager, and both are refused.
    EXPECT_EQ(hxReadBlackboardLayout(heap.get(), c.bytes.data(), c.bytes.size(), c.name), nullptr);
    EXPECT_TRUE(log.contains(c.logged)) << (log.count() ? log.messages()[0] : "nothing logged");
    EXPECT_EQ(manager.getBlackboardLayout(writeFile("bad.bbl", c.bytes).c_str()), nullptr);
    // After each refusal, the only layout cached is still the fixture's own.
    EXPECT_EQ(manager.layouts.map.count, 1u);
  }
}

TEST_F(BehaviorTrees, DuplicateRegistrationsResolveToTheFirst) {
  // The second registration carries null callbacks. Lookups find the first registration, so these
  // are never called.
  manager.registerNodeType(hxHashFnv1a("TaskForceFail"), nullptr, nullptr);  // never reached
  hxAiBehaviorTreeInstance* instance = instanceOf("dup.bt", {btWatch(kBtRoot, 1), {"TaskForceFail", 0}});
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(tick(instance, 1), "w0=F []");
  manager.releaseTreeInstance(instance);
}

TEST(BehaviorTreeManager, StartsOverARegionWithTheBuiltinTypesAndShutsDownEmpty) {
  std::vector<unsigned char> region(1 << 20);
  hxAiBehaviorTreeManager manager;
  // The manager makes its own heap inside the 1 MiB region and points heap at it.
  ASSERT_TRUE(manager.start(region.data(), region.size(), nullptr));
  EXPECT_EQ(manager.heap, &manager.ownHeap);
  EXPECT_GE(static_cast<void*>(manager.ownHeap.mspace), static_cast<void*>(region.data()));
  EXPECT_LT(static_cast<void*>(manager.ownHeap.mspace), static_cast<void*>(region.data() + region.size()));
  // A new manager's seed starts at 1.
  EXPECT_EQ(manager.seed, 1u);
  // The built-in types in their registration order, written out here rather than read from the
  // manager's own table.
  const char* const builtins[] = {
      "CompositeParallelAll",     "CompositeParallelAny", "CompositeParallelOverride", "CompositeParallel",
      "CompositeSelector",        "CompositeRandomSelector", "CompositeSequence",      "DecoratorAngleCheck",
      "DecoratorCoolDown",        "DecoratorDistanceCheck", "DecoratorOnRightSideCheck", "DecoratorAboveDis",
      "DecoratorRangeCheck",      "DecoratorLoopInf",     "DecoratorLoopN",            "DecoratorLoopExec",
      "DecoratorNot",             "DecoratorNegate",      "DecoratorRandom",           "DecoratorBool",
      "TaskWait",                 "TaskRandomWait",       "TaskForceSuccess",          "TaskForceFail",
      "TaskForceAbort"};
  // There are 25 built-in types, and their hashes in typeNames must follow this order exactly.
  ASSERT_EQ(manager.typeNames.size, std::size(builtins));
  ASSERT_EQ(hxAiBehaviorTreeBuiltinTypeCount, std::size(builtins));
  for (uint32_t i = 0; i < std::size(builtins); ++i) {
    EXPECT_EQ(manager.typeNames[i], hxHashFnv1a(builtins[i])) << builtins[i];
    EXPECT_STREQ(hxAiBehaviorTreeBuiltinTypes[i].name, builtins[i]);
  }
  const std::vector<uint8_t> tree = writeBtTree({{"TaskForceFail", kBtRoot}});
  // The parsed tree is left unreleased on purpose, so that shutdown has to free it.
  hxAiBehaviorTree* parsed = manager.parseTree(tree.data(), tree.size(), "one.bt");
  ASSERT_NE(parsed, nullptr);
  manager.shutdown();
  // After shutdown there is no heap, no cached tree or layout and no registered type.
  EXPECT_EQ(manager.heap, nullptr);
  EXPECT_EQ(manager.trees.map.count, 0u);
  EXPECT_EQ(manager.layouts.map.count, 0u);
  EXPECT_EQ(manager.typeNames.size, 0u);
}

TEST(BehaviorTreeManager, ARegionTooSmallForAHeapLeavesTheManagerWithout) {
  LogCapture log;
  std::vector<unsigned char> region(512);
  hxAiBehaviorTreeManager manager;
  // 512 bytes is too small for the heap, so start fails and logs it.
  EXPECT_FALSE(manager.start(region.data(), region.size(), nullptr));
  EXPECT_EQ(manager.heap, nullptr);
  EXPECT_TRUE(log.contains("behaviour trees: no heap"));
  // Shutdown after a failed start must still be callable.
  manager.shutdown();
}

}  // namespace
