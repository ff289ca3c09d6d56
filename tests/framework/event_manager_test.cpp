/*
 * Exercises hxGameEventManager through its calls and exposed fields. Each step creates numbered
 * events, and typed values are appended only to the newest event, laid out in one shared data
 * buffer with per-type alignment. Lookups by event and key return the first match or a zero
 * default. Native calls, including ones queued during a flush, run in order when flush() is
 * called, after which the counters and the call queue start over. Limits on names, events, values,
 * data and queue growth refuse the request and log once.
 */
#include "engine/core/fourcc.h"
#include "engine/framework/event_manager.h"
#include "platform/os/fault.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_heap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const uint32_t kA = hxFourCC("valA");
const uint32_t kB = hxFourCC("valB");

// Each test gets its own heap and manager, and inherits the captured log that the refusal tests
// read through log.
class EventManagerTest : public LogCaptureTest {
 protected:
  TestHeap heap;
  // Declared after heap, so the manager is built on a live heap and destroyed before it.
  std::unique_ptr<hxGameEventManager> events = std::make_unique<hxGameEventManager>(heap.get());
};

// Element i is first + i, so sequence(2).m[15] is 17, which is what the matrix read-back checks.
Matrix4x4 sequence(float first) {
  Matrix4x4 m;
  for (int i = 0; i < 16; ++i) m.m[i] = first + float(i);
  return m;
}

}  // namespace

TEST_F(EventManagerTest, ValuesFollowTheirEventWithMatricesOnSixteenByteSteps) {
  EXPECT_EQ(events->createEvent("SV_touch"), 0u);
  struct Step {
    const char* kind;
    uint32_t offset;  // where the value lands
    uint32_t used;    // the data cursor after it
  };
  // S32, f32 and bool take 4 bytes and the vector 12. A matrix rounds the cursor up to 16 and
  // takes 64 (4 becomes 16, 92 becomes 96, 180 becomes 192). The pointer clears the cursor's low 3
  // bits and adds 8 (164 becomes 168).
  const Step steps[] = {
      {"s32", 0, 4},        {"matrix", 16, 80},   {"vector", 80, 92},  {"matrix", 96, 160},
      {"f32", 160, 164},    {"pointer", 168, 176}, {"bool", 176, 180}, {"matrix", 192, 256},
  };
  uint32_t key = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.kind) + " at " + std::to_string(s.offset));
    const std::string kind = s.kind;
    // Keys run 1 to 8, so this step's record for a key is values[key - 1], and the matrix keys 2,
    // 4 and 8 seed their contents.
    ++key;
    bool ok = false;
    if (kind == "s32") ok = events->addEventValueS32(0, key, -5);
    if (kind == "f32") ok = events->addEventValueF32(0, key, 2.5f);
    if (kind == "bool") ok = events->addEventValueBoolean(0, key, true);
    if (kind == "vector") ok = events->addEventValueVector3(0, key, Vector3{1, 2, 3});
    if (kind == "matrix") ok = events->addEventValueMatrix4x4(0, key, sequence(float(key)));
    if (kind == "pointer") ok = events->addEventValuePointer(0, key, events.get());
    ASSERT_TRUE(ok);
    EXPECT_EQ(events->values[key - 1].offset, s.offset);
    EXPECT_EQ(events->values[key - 1].key, key);
    EXPECT_EQ(events->dataUsed, s.used);
  }
  EXPECT_EQ(events->events[0].valueCount, 8u);
  EXPECT_EQ(events->valueCount, 8u);

  EXPECT_EQ(events->getEventValueS32(0, 1), -5);
  EXPECT_EQ(events->getEventValueMatrix4x4(0, 2).m[15], 17.0f);
  EXPECT_EQ(events->getEventValueVector3(0, 3).z, 3.0f);
  EXPECT_EQ(events->getEventValueF32(0, 5), 2.5f);
  EXPECT_EQ(events->getEventValuePointer(0, 6), events.get());
  EXPECT_TRUE(events->getEventValueBoolean(0, 7));
  EXPECT_STREQ(events->getEventName(0), "SV_touch");

  // The second event's values start after the first's.
  EXPECT_EQ(events->createEvent("second"), 1u);
  EXPECT_EQ(events->events[1].firstValue, 8u);
  ASSERT_TRUE(events->addEventValueS32(1, kA, 11));
  ASSERT_TRUE(events->addEventValueS32(1, kA, 12));
  // Both records with kA are stored, and the lookup stops at the earlier one.
  EXPECT_EQ(events->getEventValueS32(1, kA), 11);  // the first with the key
  EXPECT_EQ(events->getEventValueS32(0, kA), 0);   // not the other event's
}

// A pointer goes to the cursor with its low 3 bits cleared, plus 8: an aligned cursor skips a word.
TEST_F(EventManagerTest, PointersSkipPastTheCursorsEightByteWord) {
  // Cursors 0 and 4 clear to 0 and land at 8; cursors 8 and 12 clear to 8 and land at 16. In each
  // case the value ends 8 past its offset.
  const struct {
    uint32_t cursor, offset;
  } cases[] = {{0, 8}, {4, 8}, {8, 16}, {12, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cursor);
    // Flushing empties the step, so each case starts with the cursor at 0.
    events->flush();
    const uint32_t e = events->createEvent("p");
    // Each 4-byte S32 advances the cursor by 4, so cursor / 4 records come before the pointer and
    // its record is values[cursor / 4].
    for (uint32_t used = 0; used < c.cursor; used += 4) ASSERT_TRUE(events->addEventValueS32(e, kB, 0));
    ASSERT_TRUE(events->addEventValuePointer(e, kA, events.get()));
    EXPECT_EQ(events->values[c.cursor / 4].offset, c.offset);
    EXPECT_EQ(events->dataUsed, c.offset + 8);
    EXPECT_EQ(events->getEventValuePointer(e, kA), events.get());
  }
}

TEST_F(EventManagerTest, MissingKeysGiveZeroValues) {
  const uint32_t e = events->createEvent("empty");
  EXPECT_FALSE(events->getEventValueBoolean(e, kA));
  EXPECT_EQ(events->getEventValueS32(e, kA), 0);
  EXPECT_EQ(events->getEventValueF32(e, kA), 0.0f);
  EXPECT_EQ(events->getEventValuePointer(e, kA), nullptr);
  const Vector3 v = events->getEventValueVector3(e, kA);
  EXPECT_EQ(v.x + v.y + v.z, 0.0f);
  const Matrix4x4 m = events->getEventValueMatrix4x4(e, kA);
  for (float x : m.m) EXPECT_EQ(x, 0.0f);  // zeros, not the identity
}

namespace {

struct CallLog {
  hxGameEventManager* manager;
  std::vector<std::string> calls;
};

// The queued call's 64-bit argument arrives as a and its 32-bit one as b, so a call queued with 5
// and 7 logs "5/7". The manager pointer is kept to check that it is passed through.
void record(hxGameEventManager* manager, uint32_t b, void* user, uint64_t a) {
  CallLog* log = static_cast<CallLog*>(user);
  log->manager = manager;
  log->calls.push_back(std::to_string(a) + "/" + std::to_string(b));
}

// Queues two more calls while the flush runs, forcing the queue to grow and move.
void queueMore(hxGameEventManager* manager, uint32_t, void* user, uint64_t) {
  static_cast<CallLog*>(user)->calls.push_back("queueMore");
  manager->queueNativeCall(record, user, 100, 1);
  manager->queueNativeCall(record, user, 100, 2);
}

}  // namespace

TEST_F(EventManagerTest, FlushRunsCallsInOrderIncludingOnesQueuedMeanwhileThenEmpties) {
  const uint64_t freeAtStart = heap.freeBytes();
  CallLog calls{};
  events->createEvent("e");
  events->addEventValueS32(0, kA, 3);
  ASSERT_TRUE(events->queueNativeCall(record, &calls, 5, 7));
  // Its two calls are queued while flush runs, and they still run in that same flush, after the
  // 6/8 call queued before them.
  events->queueNativeCall(queueMore, &calls, 0, 0);
  events->queueNativeCall(record, &calls, 6, 8);
  events->flush();
  EXPECT_EQ(calls.calls, (std::vector<std::string>{"5/7", "queueMore", "6/8", "100/1", "100/2"}));
  EXPECT_EQ(calls.manager, events.get());

  // The drained queue returns to its inline storage of one entry, and the heap block taken when it
  // grew is released.
  EXPECT_EQ(events->deferred.size, 0u);
  EXPECT_EQ(events->deferred.capacity, 1u);
  EXPECT_TRUE(events->deferred.isInline());
  EXPECT_EQ(heap.freeBytes(), freeAtStart);  // the grown queue was freed
  EXPECT_EQ(events->dataUsed, 0u);
  EXPECT_EQ(events->valueCount, 0u);
  EXPECT_EQ(events->createEvent("next"), 0u);
  EXPECT_EQ(events->events[0].firstValue, 0u);
  EXPECT_EQ(events->getEventValueS32(0, kA), 0);  // the old step's value is gone

  calls.calls.clear();
  events->flush();  // nothing queued
  EXPECT_TRUE(calls.calls.empty());
}

TEST_F(EventManagerTest, LimitsRefuseWhatDoesNotFit) {
  // Names: 15 characters fit, 16 do not.
  EXPECT_NE(events->createEvent("fifteen_chars__"), hxGameEventRefused);
  EXPECT_EQ(events->createEvent("sixteen_chars___"), hxGameEventRefused);
  EXPECT_TRUE(log.contains("at most 15"));
  events->flush();

  // Events: the 129th of a step is refused.
  for (uint32_t i = 0; i < hxGameEventMaxEvents; ++i) ASSERT_EQ(events->createEvent("e"), i);
  EXPECT_EQ(events->createEvent("one too many"), hxGameEventRefused);
  events->flush();

  // Values: the 513th of a step is refused.
  uint32_t e = events->createEvent("many");
  // Every record goes to one event; the counter reaches hxGameEventMaxValues and the next add is
  // refused.
  for (uint32_t i = 0; i < hxGameEventMaxValues; ++i) ASSERT_TRUE(events->addEventValueS32(e, kA, int32_t(i)));
  EXPECT_FALSE(events->addEventValueS32(e, kA, 0));
  EXPECT_EQ(events->valueCount, hxGameEventMaxValues);
  events->flush();

  // Value data: a matrix that would end past 512 KiB is refused, a smaller value still fits.
  e = events->createEvent("big");
  events->dataUsed = hxGameEventDataSize - 64;  // as if earlier values had filled it
  EXPECT_FALSE(events->addEventValueMatrix4x4(e, kA, sequence(0)));
  EXPECT_TRUE(events->addEventValueS32(e, kA, 1));
  // An S32 needs 4 bytes and only 2 remain, so it is refused, leaving the event with the single
  // S32 added before.
  events->dataUsed = hxGameEventDataSize - 2;
  EXPECT_FALSE(events->addEventValueS32(e, kB, 1));
  EXPECT_EQ(events->events[e].valueCount, 1u);
}

TEST_F(EventManagerTest, ValuesForAnEarlierEventAreRefusedNotOverwritingLaterOnes) {
  const uint32_t first = events->createEvent("first");
  const uint32_t second = events->createEvent("second");
  ASSERT_TRUE(events->addEventValueS32(second, kA, 2));
  EXPECT_FALSE(events->addEventValueS32(first, kA, 1));
  EXPECT_TRUE(log.contains("not the most recent"));
  EXPECT_EQ(events->getEventValueS32(second, kA), 2);
  EXPECT_EQ(events->events[first].valueCount, 0u);
  EXPECT_FALSE(events->addEventValueS32(7, kA, 1));  // not an event of this step
}

namespace {

// Stands in for the entity event dispatcher: reads the event it was queued with.
void readEvent(hxGameEventManager* manager, uint32_t event, void* user, uint64_t) {
  std::string* seen = static_cast<std::string*>(user);
  *seen = std::string(manager->getEventName(event)) + ":" + std::to_string(manager->getEventValueS32(event, kA));
}

}  // namespace

// Filling the step to hxGameEventMaxEvents makes the next createEvent return hxGameEventRefused.
// Calls given that index then have no effect and log nothing more.
TEST_F(EventManagerTest, RefusedEventIndexIsAnsweredWithDefaults) {
  for (uint32_t i = 0; i < hxGameEventMaxEvents; ++i) events->createEvent("e");
  const uint32_t refused = events->createEvent("late");
  ASSERT_EQ(refused, hxGameEventRefused);
  log.clear();
  EXPECT_FALSE(events->addEventValueS32(refused, kA, 9));
  EXPECT_FALSE(events->addEventValueMatrix4x4(refused, kA, sequence(1)));
  EXPECT_EQ(events->valueCount, 0u);
  EXPECT_EQ(log.count(), 0u);  // refused once, logged once
  std::string seen = "unset";
  events->queueNativeCall(readEvent, &seen, 0, refused);
  events->flush();
  // A call queued for the refused index still runs, and it reads an empty name and a zero value.
  EXPECT_EQ(seen, ":0");
}

TEST_F(EventManagerTest, QueueThatCannotGrowDropsTheCall) {
  TestHeap small(64 * 1024);
  auto manager = std::make_unique<hxGameEventManager>(small.get());
  CallLog calls{};
  for (int i = 0; i < 1024; ++i) ASSERT_TRUE(manager->queueNativeCall(record, &calls, 1, 1));
  // Doubling the queue to 64 KiB needs system memory, which is refused once.
  hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
  EXPECT_FALSE(manager->queueNativeCall(record, &calls, 2, 2));
  hxOsClearFaults();
  EXPECT_TRUE(log.contains("dropped"));
  manager->flush();
  // The refused call never runs, while all 1024 calls queued before it are kept and run.
  EXPECT_EQ(calls.calls.size(), 1024u);
  EXPECT_EQ(calls.calls.back(), "1/1");
}
