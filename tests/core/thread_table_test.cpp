/*
 * Checks the thread table: start takes the lowest free entry, records the function and argument
 * there, and runs the function on a new thread with that thread's id. The entry frees when the
 * function returns, and waitUntilFree blocks until it does. SetUp makes the system report six
 * processors before init, and TearDown releases the table and clears that override. Blocker
 * threads hold their entries until the test sets release, so entries in use can be counted.
 */
#include "engine/core/thread_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/os/system.h"
#include "tests/support/log_capture.h"
#include "tests/support/wait.h"

namespace {

// A thread function that notes who ran it and blocks until told to return. The id it was given
// is written last: it is what a waiter takes for the start, so the id it sees stands by then.
struct Blocker {
  std::atomic<bool> release{false};
  std::atomic<uint32_t> threadId{0};
  std::atomic<uint32_t> seenId{0};

  static uint32_t run(uint32_t threadId, void* argument) {
    Blocker* b = static_cast<Blocker*>(argument);
    b->seenId = hxOsCurrentThreadId();
    b->threadId = threadId;
    waitUntil("the blocker's release", [&] { return b->release.load(); });
    return 0;
  }
};

void waitForStart(const Blocker& b) {
  waitUntil("the blocker's thread to start", [&] { return b.threadId != 0; });
}

class ThreadTableTest : public LogCaptureTest {
 protected:
  void SetUp() override {
    // init reads the overridden system info, which is why processorCount is 6 in the first test.
    hxOsOverrideSystemInfo(0, 0, 6);
    hxThreadTable::init(&table);
  }
  void TearDown() override {
    hxThreadTable::release(&table);
    hxOsOverrideSystemInfo(0, 0, 0);
  }
  hxThreadTable table;
};

TEST_F(ThreadTableTest, TrampolineRunsTheEntryOnItsThreadAndFreesTheEntryWhenItReturns) {
  EXPECT_EQ(table.processorCount, 6u);
  EXPECT_EQ(hxThreadTable::entriesInUse(&table), 0u);

  Blocker first, second, third;
  // start returns the entry index it took: 0, then 1.
  ASSERT_EQ(hxThreadTable::start(&table, Blocker::run, &first), 0u);
  ASSERT_EQ(hxThreadTable::start(&table, Blocker::run, &second), 1u);
  waitForStart(first);
  waitForStart(second);
  EXPECT_EQ(first.threadId, first.seenId) << "the function gets its own thread's id";
  EXPECT_NE(first.threadId, second.threadId);
  EXPECT_NE(first.threadId, hxOsCurrentThreadId());
  EXPECT_EQ(table.entries[1].function, &Blocker::run);
  EXPECT_EQ(table.entries[1].argument, &second);
  EXPECT_EQ(table.entries[1].index, 1u);
  EXPECT_EQ(hxThreadTable::entriesInUse(&table), 2u);

  first.release = true;
  // This returns once first's function has returned and its entry is free, so exactly one entry
  // stays in use.
  hxThreadTable::waitUntilFree(&table, 0);
  EXPECT_EQ(hxThreadTable::entriesInUse(&table), 1u);
  // Entry 0 is free again and is the lowest, so third takes it while second still holds entry 1.
  EXPECT_EQ(hxThreadTable::start(&table, Blocker::run, &third), 0u) << "the first free entry is taken again";

  second.release = third.release = true;
  hxThreadTable::waitUntilFree(&table, 0);
  hxThreadTable::waitUntilFree(&table, 1);
  EXPECT_EQ(hxThreadTable::entriesInUse(&table), 0u);
  EXPECT_EQ(log.count(), 0u);
}

TEST_F(ThreadTableTest, RefusesAThreadWhenEveryEntryIsInUse) {
  std::vector<Blocker> blockers(hxThreadTableSize + 1);
  for (uint32_t i = 0; i < hxThreadTableSize; ++i) ASSERT_EQ(hxThreadTable::start(&table, Blocker::run, &blockers[i]), i);
  // When every entry is taken, start returns hxThreadTableSize, one past the last index, and logs.
  EXPECT_EQ(hxThreadTable::start(&table, Blocker::run, &blockers.back()), hxThreadTableSize);
  EXPECT_TRUE(log.contains("no free entry"));
  EXPECT_EQ(hxThreadTable::entriesInUse(&table), hxThreadTableSize);

  for (Blocker& b : blockers) b.release = true;
  for (uint32_t i = 0; i < hxThreadTableSize; ++i) hxThreadTable::waitUntilFree(&table, i);
  // The refused Blocker's threadId was never written, so its function never ran.
  EXPECT_EQ(blockers.back().threadId, 0u) << "the refused function never ran";
}

}  // namespace
