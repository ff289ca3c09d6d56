#include "platform/os/clock.h"
#include "platform/os/console.h"
#include "platform/os/crash.h"
#include "platform/os/fault.h"
#include "platform/os/file.h"
#include "platform/os/folders.h"
#include "platform/os/net.h"
#include "platform/os/system.h"
#include "platform/os/thread.h"
#include "platform/os/vmem.h"
#include "tests/support/hostile_folders.h"
#include "tests/support/sanitizers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace {

std::string readAll(const std::string& path) {
  hxOsFile f = hxOsOpenFile(path.c_str(), hxOsAccessRead, hxOsOpenExisting);
  if (f == hxOsInvalidFile) return "<missing>";
  char buffer[256];
  uint32_t n = 0;
  hxOsReadFile(f, buffer, sizeof(buffer), &n);
  hxOsCloseFile(f);
  return std::string(buffer, n);
}

bool writeText(const std::string& path, const std::string& text) {
  hxOsFile f = hxOsOpenFile(path.c_str(), hxOsAccessWrite, hxOsCreateAlways);
  if (f == hxOsInvalidFile) return false;
  uint32_t n = 0;
  bool ok = hxOsWriteFile(f, text.data(), uint32_t(text.size()), &n) && n == text.size();
  return hxOsCloseFile(f) && ok;
}

// Every file under a folder, by its path below the folder, with its text.
std::map<std::string, std::string> filesUnder(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && !entry.is_symlink())
      files[entry.path().lexically_relative(folder).string()] = readAll(entry.path().string());
  return files;
}

}  // namespace

TEST(OsClock, CounterAdvancesAndCanBeInjected) {
  EXPECT_EQ(hxOsQueryFrequency(), 1000000000ull);
  uint64_t a = hxOsQueryCounter();
  hxOsSleep(2);
  EXPECT_GE(hxOsQueryCounter() - a, 2000000ull);
  static uint64_t fake = 42;
  hxOsSetCounterSource([](void* user) { return *static_cast<uint64_t*>(user); }, &fake);
  EXPECT_EQ(hxOsQueryCounter(), 42u);
  hxOsSetCounterSource(nullptr, nullptr);
  EXPECT_NE(hxOsQueryCounter(), 42u);
}

// Under a test counter the sleep reads the counter until it reaches the deadline: a deadline
// already passed costs one reading, a later one ends at the first reading at or after it.
TEST(OsClock, SleepUntilEndsAtTheFirstReadingPastTheDeadline) {
  struct Case {
    uint64_t deadline;
    uint64_t endsAt;
  };
  const Case cases[] = {{50, 100}, {100, 100}, {101, 200}, {1000, 1000}, {1001, 1100}};
  static uint64_t fake;
  for (const Case& c : cases) {
    fake = 0;
    hxOsSetCounterSource([](void* user) { return *static_cast<uint64_t*>(user) += 100; }, &fake);
    hxOsSleepUntil(c.deadline);
    hxOsSetCounterSource(nullptr, nullptr);
    EXPECT_EQ(fake, c.endsAt) << "deadline " << c.deadline;
  }
  const uint64_t due = hxOsQueryCounter() + 3000000ull;
  hxOsSleepUntil(due);
  EXPECT_GE(hxOsQueryCounter(), due);
}

TEST(OsSystem, ReportsPowersOfTwoAndOverrides) {
  hxOsSystemInfo info;
  hxOsGetSystemInfo(&info);
  EXPECT_EQ(info.pageSize, 4096u);
  EXPECT_EQ(info.allocationGranularity, 65536u);
  EXPECT_GE(info.processorCount, 1u);
  hxOsOverrideSystemInfo(0, 0, 3);
  hxOsGetSystemInfo(&info);
  EXPECT_EQ(info.processorCount, 3u);
  hxOsOverrideSystemInfo(0, 0, 0);
}

TEST(OsVirtualMemory, AllocIsZeroedAlignedAndQueryable) {
  size_t before = hxOsVirtualReservationCount();
  char* p = static_cast<char*>(hxOsVirtualAlloc(100000, true));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(uintptr_t(p) % 65536, 0u);
  for (size_t i = 0; i < 131072; i += 4096) EXPECT_EQ(p[i], 0);
  p[131071] = 1;  // rounded up to two granules: the whole range is usable

  hxOsMemInfo info;
  EXPECT_EQ(hxOsVirtualQuery(p + 5000, &info), sizeof(info));
  EXPECT_EQ(info.baseAddress, p + 4096);
  EXPECT_EQ(info.allocationBase, p);
  EXPECT_EQ(info.state, uint32_t(hxOsMemCommit));
  EXPECT_EQ(info.regionSize, 131072u - 4096u);

  // A release away from the reservation's base fails and changes nothing.
  EXPECT_FALSE(hxOsVirtualFree(p + 4096));
  EXPECT_EQ(hxOsVirtualReservationCount(), before + 1);
  EXPECT_TRUE(hxOsVirtualFree(p));
  EXPECT_EQ(hxOsVirtualReservationCount(), before);
  hxOsVirtualQuery(p, &info);
  EXPECT_EQ(info.state, uint32_t(hxOsMemFree));
  EXPECT_EQ(info.allocationBase, nullptr);
}

TEST(OsVirtualMemory, PlacementPutsReservationsWhereAskedOrFails) {
  // A freed reservation leaves a hole that the placement callback hands out in turn.
  char* hole = static_cast<char*>(hxOsVirtualAlloc(4 * 65536, false));
  ASSERT_NE(hole, nullptr);
  ASSERT_TRUE(hxOsVirtualFree(hole));
  struct Cursor {
    char* next;
    bool sawTopDown;
  } cursor{hole, false};
  hxOsSetVirtualPlacement(
      [](size_t size, bool topDown, void* user) -> void* {
        Cursor* c = static_cast<Cursor*>(user);
        c->sawTopDown = topDown;
        void* base = c->next;
        c->next += size;
        return base;
      },
      &cursor);
  char* a = static_cast<char*>(hxOsVirtualAlloc(65536, false));
  char* b = static_cast<char*>(hxOsVirtualAlloc(100, true));
  EXPECT_EQ(a, hole);
  EXPECT_EQ(b, hole + 65536);  // adjacent: b begins where a ends
  EXPECT_TRUE(cursor.sawTopDown);
  cursor.next = a;  // occupied: the reservation fails instead of landing elsewhere
  EXPECT_EQ(hxOsVirtualAlloc(65536, false), nullptr);
  cursor.next = hole + 100;  // not on a granule
  EXPECT_EQ(hxOsVirtualAlloc(65536, false), nullptr);
  hxOsSetVirtualPlacement(nullptr, nullptr);
  EXPECT_TRUE(hxOsVirtualFree(a));
  EXPECT_TRUE(hxOsVirtualFree(b));
}

TEST(OsThreads, CriticalSectionIsReentrantForItsOwner) {
  hxOsCriticalSection cs;
  hxOsInitCriticalSection(&cs);
  hxOsEnterCriticalSection(&cs);
  hxOsEnterCriticalSection(&cs);  // would deadlock on a plain mutex
  hxOsLeaveCriticalSection(&cs);
  hxOsLeaveCriticalSection(&cs);
  EXPECT_TRUE(hxOsTryEnterCriticalSection(&cs));
  hxOsLeaveCriticalSection(&cs);
  hxOsDeleteCriticalSection(&cs);
}

TEST(OsThreads, ConditionVariableHandsOffBetweenThreads) {
  struct Shared {
    hxOsCriticalSection cs;
    hxOsConditionVariable cv;
    int stage = 0;
    uint32_t workerId = 0;
    std::atomic<bool> left{false};  // the worker is out of the section
  } s;
  hxOsInitCriticalSection(&s.cs);
  hxOsInitConditionVariable(&s.cv);
  uint64_t handle = hxOsStartThread(
      [](void* p) -> uint32_t {
        Shared* s = static_cast<Shared*>(p);
        hxOsEnterCriticalSection(&s->cs);
        while (s->stage != 1) hxOsSleepConditionVariable(&s->cv, &s->cs, hxOsInfinite);
        s->workerId = hxOsCurrentThreadId();
        s->stage = 2;
        hxOsWakeAllConditionVariable(&s->cv);
        hxOsLeaveCriticalSection(&s->cs);
        s->left = true;
        return 0;
      },
      &s);
  ASSERT_NE(handle, 0u);
  hxOsEnterCriticalSection(&s.cs);
  s.stage = 1;
  hxOsWakeAllConditionVariable(&s.cv);
  while (s.stage != 2) hxOsSleepConditionVariable(&s.cv, &s.cs, hxOsInfinite);
  hxOsLeaveCriticalSection(&s.cs);
  EXPECT_NE(s.workerId, 0u);
  EXPECT_NE(s.workerId, hxOsCurrentThreadId());
  waitUntil("the worker to leave the section before it is deleted", [&] { return s.left.load(); });
  hxOsEnterCriticalSection(&s.cs);
  hxOsLeaveCriticalSection(&s.cs);
  // A timed sleep with nobody waking reports the timeout.
  hxOsEnterCriticalSection(&s.cs);
  EXPECT_FALSE(hxOsSleepConditionVariable(&s.cv, &s.cs, 5));
  hxOsLeaveCriticalSection(&s.cs);
  hxOsDeleteConditionVariable(&s.cv);
  hxOsDeleteCriticalSection(&s.cs);
}

TEST(OsThreads, AtomicsReturnTheNewValue) {
  volatile int32_t v = 2;
  EXPECT_EQ(hxOsAtomicDecrement(&v), 1);
  EXPECT_EQ(hxOsAtomicIncrement(&v), 2);
  EXPECT_EQ(hxOsAtomicAdd(&v, 5), 7);
  EXPECT_EQ(hxOsAtomicCompareExchange(&v, 9, 3), 7);  // no match: unchanged
  EXPECT_EQ(hxOsAtomicCompareExchange(&v, 9, 7), 7);
  EXPECT_EQ(v, 9);
}

// ---- the crash report

// Calls itself until its stack runs out.
int useTheStack(int depth) {
  volatile char frame[1024];
  frame[0] = char(depth);
  return useTheStack(depth + 1) + frame[0];
}

// A page that any access faults on.
volatile char* faultingPage() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return page == MAP_FAILED ? nullptr : static_cast<volatile char*>(page);
}

// Set by the note below as it begins: a report is under way.
std::atomic<bool> gReportBegun{false};

// A crash note that does not return: the report's bound must end the process. Were it unbounded,
// the process would exit 0 after the wait's limit (far beyond the bound), which the death test
// refuses, instead of hanging the run. Inside the handler: signal-safe calls only.
void noteThatDoesNotReturn(void*) {
  gReportBegun = true;
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const time_t limit = now.tv_sec + time_t(kWaitLimitSeconds);
  while (now.tv_sec < limit) {
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    clock_gettime(CLOCK_MONOTONIC, &now);
  }
  _exit(0);
}

#ifndef HX_TEST_TSAN  // ThreadSanitizer's own handling stands between the signal and the report
TEST(OsCrashDeathTest, AFatalSignalIsNamedWithTheThreadsStackAndEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string thread = " in thread [0-9]+ '[^']*'; the stack:\n";
  const std::string frame = "[^\n]*\\([^)]*\\+0x[0-9a-f]+\\) ?\\[0x[0-9a-f]+\\]\n";
  const std::string raised = ", raised by the process itself\\)" + thread + frame;
  const std::string fault = ", invalid memory access at 0x[0-9a-f]+\\)" + thread + frame;
  struct Case {
    const char* what;
    int number;  // the signal the process ends by
    void (*crash)();
    std::string said;
    double withinSeconds = 0;  // of the whole death test, where it is bounded
  } cases[] = {
      {"SIGSEGV sent", SIGSEGV, [] { raise(SIGSEGV); }, "crash: signal 11 \\(SIGSEGV" + raised},
      {"abort", SIGABRT, [] { abort(); }, "crash: signal 6 \\(SIGABRT" + raised},
      {"SIGBUS sent", SIGBUS, [] { raise(SIGBUS); }, "crash: signal 7 \\(SIGBUS" + raised},
      {"SIGFPE sent", SIGFPE, [] { raise(SIGFPE); }, "crash: signal 8 \\(SIGFPE" + raised},
      {"SIGILL sent", SIGILL, [] { raise(SIGILL); }, "crash: signal 4 \\(SIGILL" + raised},
      {"a read of a page that may not be read", SIGSEGV, [] { (void)*faultingPage(); },
       "crash: signal 11 \\(SIGSEGV" + fault},
      {"the main thread's stack overflowing", SIGSEGV, [] { useTheStack(0); }, "crash: signal 11 \\(SIGSEGV" + fault},
      {"a started thread's stack overflowing", SIGSEGV,
       [] {
         hxOsStartThread([](void*) { return uint32_t(useTheStack(0)); }, nullptr);
         // Nothing but the started thread's crash ends this wait; a thread that did not crash
         // leaves the process to exit 0 after the limit, which the death test refuses.
         waitUntil("the started thread's crash to end the process", [] { return false; });
       },
       "crash: signal 11 \\(SIGSEGV" + fault},
      // A fault inside the report (here the note's) ends the process at once, by that fault.
      {"a fault inside the report", SIGSEGV,
       [] {
         hxOsSetCrashNote([](void*) { (void)*faultingPage(); }, nullptr);
         abort();
       },
       "crash: signal 6 \\(SIGABRT, raised by the process itself\\) in thread [0-9]+"},
      // So does a signal the report lets through: abort unblocks SIGABRT and raises it in the
      // reporting thread, which dies by it at once, without waiting as another thread would.
      {"abort inside the report", SIGABRT,
       [] {
         hxOsSetCrashNote([](void*) { abort(); }, nullptr);
         (void)*faultingPage();
       },
       "crash: signal 11 \\(SIGSEGV, invalid memory access at 0x[0-9a-f]+\\) in thread [0-9]+", 2.0},
      // A report that does not end (a walk stuck on a lock, here the note) is cut short by its
      // bound, and the process still dies by the signal it was reporting; also in a thread that
      // blocks SIGALRM, as the threads SDL starts do.
      {"a report that does not end", SIGSEGV,
       [] {
         hxOsSetCrashNote(noteThatDoesNotReturn, nullptr);
         sigset_t alarmOnly;
         sigemptyset(&alarmOnly);
         sigaddset(&alarmOnly, SIGALRM);
         pthread_sigmask(SIG_BLOCK, &alarmOnly, nullptr);
         (void)*faultingPage();
       },
       "crash: signal 11 \\(SIGSEGV, invalid memory access at 0x[0-9a-f]+\\) in thread [0-9]+"},
      // Another thread's crash meanwhile waits within the same bound, and the process dies by the
      // signal reported, not by the waiting thread's.
      {"a crash while a report does not end", SIGSEGV,
       [] {
         hxOsSetCrashNote(noteThatDoesNotReturn, nullptr);
         hxOsStartThread([](void*) { return uint32_t(*faultingPage()); }, nullptr);
         waitUntil("the started thread's report to begin", [] { return gReportBegun.load(); });
         raise(SIGBUS);
       },
       "crash: signal 11 \\(SIGSEGV, invalid memory access at 0x[0-9a-f]+\\) in thread [0-9]+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
          for (int fatal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) signal(fatal, SIG_DFL);  // a sanitizer's
          const rlimit noCore = {};  // the machine's handling of cores takes no part in the time
          setrlimit(RLIMIT_CORE, &noCore);
          hxOsCatchCrashes();
          c.crash();
          std::exit(0);
        },
        testing::KilledBySignal(c.number), c.said);
    if (c.withinSeconds > 0) {
      EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), c.withinSeconds);
    }
  }
}
#endif

// A handler in place when the catch begins (a sanitizer's) keeps its signal; the release puts back
// what the catch found.
TEST(OsCrash, AHandlerInPlaceStaysAndTheReleasePutsBackWhatWasThere) {
  struct sigaction own = {}, before = {}, now = {};
  own.sa_handler = [](int) {};
  sigaction(SIGBUS, &own, &before);
  struct sigaction abortBefore = {};
  sigaction(SIGABRT, nullptr, &abortBefore);
  hxOsCatchCrashes();
  hxOsCatchCrashes();  // counted
  sigaction(SIGBUS, nullptr, &now);
  EXPECT_EQ(now.sa_handler, own.sa_handler);
  sigaction(SIGABRT, nullptr, &now);
  EXPECT_TRUE(now.sa_flags & SA_SIGINFO) << "caught";
  hxOsReleaseCrashes();
  sigaction(SIGABRT, nullptr, &now);
  EXPECT_TRUE(now.sa_flags & SA_SIGINFO) << "still caught until the last release";
  hxOsReleaseCrashes();
  sigaction(SIGABRT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, abortBefore.sa_handler);
  EXPECT_EQ(now.sa_flags & SA_SIGINFO, abortBefore.sa_flags & SA_SIGINFO);
  sigaction(SIGBUS, &before, nullptr);
}

class OsFiles : public TempDirTest {
 protected:
  void TearDown() override { hxOsClearFaults(); }
};

TEST_F(OsFiles, ReadWriteSeekSizeAndShortReadAtEnd) {
  std::string path = dir.file("a.bin");
  hxOsFile f = hxOsOpenFile(path.c_str(), hxOsAccessReadWrite, hxOsCreateAlways);
  ASSERT_NE(f, hxOsInvalidFile);
  uint32_t n = 0;
  ASSERT_TRUE(hxOsWriteFile(f, "hello world", 11, &n));
  EXPECT_EQ(n, 11u);
  EXPECT_TRUE(hxOsFlushFile(f));
  EXPECT_EQ(hxOsFileSize(f), 11);
  EXPECT_EQ(hxOsSeekFile(f, -5, hxOsSeekEnd), 6);
  char buffer[16] = {};
  ASSERT_TRUE(hxOsReadFile(f, buffer, sizeof(buffer), &n));
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(buffer, "world");
  EXPECT_EQ(hxOsSeekFile(f, 2, hxOsSeekBegin), 2);
  EXPECT_EQ(hxOsSeekFile(f, 3, hxOsSeekCurrent), 5);
  EXPECT_TRUE(hxOsCloseFile(f));
}

TEST_F(OsFiles, OpenMissingGivesInvalidHandleAndDirectoryIsNoFile) {
  EXPECT_EQ(hxOsOpenFile(dir.file("nope").c_str(), hxOsAccessRead, hxOsOpenExisting), hxOsInvalidFile);
  EXPECT_EQ(hxOsGetLastError(), uint32_t(hxOsErrorFileNotFound));
  ASSERT_TRUE(hxOsCreateDirectory(dir.file("sub").c_str()));
  EXPECT_FALSE(hxOsCreateDirectory(dir.file("sub").c_str()));
  EXPECT_EQ(hxOsOpenFile(dir.file("sub").c_str(), hxOsAccessRead, hxOsOpenExisting), hxOsInvalidFile);
  EXPECT_EQ(hxOsGetFileAttributes(dir.file("sub").c_str()), hxOsAttributeDirectory);
  EXPECT_EQ(hxOsGetFileAttributes(dir.file("nope").c_str()), hxOsInvalidAttributes);
  ASSERT_TRUE(writeText(dir.file("f"), "abc"));
  EXPECT_EQ(hxOsGetFileAttributes(dir.file("f").c_str()), hxOsAttributeNormal);
  hxOsFileInfo info;
  ASSERT_TRUE(hxOsGetFileAttributesEx(dir.file("f").c_str(), &info));
  EXPECT_EQ(info.size, 3u);
  EXPECT_GT(info.lastWriteTime, 116444736000000000ull);
  EXPECT_FALSE(hxOsGetFileAttributesEx(dir.file("nope").c_str(), &info));
}

// Content names files without regard to case: a miss of the exact name finds the file by a
// case-folded match of each component; the exact match wins when both exist, and a new file
// takes its name as given.
TEST_F(OsFiles, PathsThatMissByCaseFindTheFileCaseFolded) {
  ASSERT_TRUE(hxOsCreateDirectory(dir.file("Pkg").c_str()));
  ASSERT_TRUE(writeText(dir.file("Pkg/Box.ent"), "box"));
  EXPECT_EQ(readAll(dir.file("pkg/box.ent")), "box");
  EXPECT_EQ(readAll(dir.file("PKG/BOX.ENT")), "box");
  EXPECT_EQ(hxOsGetFileAttributes(dir.file("pkg/box.ent").c_str()), hxOsAttributeNormal);
  EXPECT_EQ(hxOsGetFileAttributes(dir.file("pkg").c_str()), hxOsAttributeDirectory);
  hxOsFileInfo info;
  ASSERT_TRUE(hxOsGetFileAttributesEx(dir.file("pKg/bOx.EnT").c_str(), &info));
  EXPECT_EQ(info.size, 3u);
  EXPECT_EQ(readAll(dir.file("pkg/crate.ent")), "<missing>");
  EXPECT_EQ(hxOsGetLastError(), uint32_t(hxOsErrorFileNotFound));

  ASSERT_TRUE(writeText(dir.file("PKG/box.ENT"), "rewritten"));  // overwrites the file, as on Windows
  EXPECT_EQ(readAll(dir.file("Pkg/Box.ent")), "rewritten");
  EXPECT_FALSE(dir.exists("Pkg/box.ENT"));

  ASSERT_TRUE(dir.write("Pkg/box.ent", std::string("exact")));  // both cases exist
  EXPECT_EQ(readAll(dir.file("Pkg/box.ent")), "exact");
  EXPECT_EQ(readAll(dir.file("Pkg/Box.ent")), "rewritten");

  ASSERT_TRUE(writeText(dir.file("pkg/New.ent"), "new"));  // the folder folded, the new file as given
  EXPECT_TRUE(dir.exists("Pkg/New.ent"));
  EXPECT_FALSE(dir.exists("pkg"));
}

TEST_F(OsFiles, MoveOntoAnExistingFileFailsAndLeavesBoth) {
  ASSERT_TRUE(writeText(dir.file("from"), "new"));
  ASSERT_TRUE(writeText(dir.file("to"), "old"));
  EXPECT_FALSE(hxOsMoveFile(dir.file("from").c_str(), dir.file("to").c_str()));
  EXPECT_EQ(hxOsGetLastError(), uint32_t(hxOsErrorAlreadyExists));
  EXPECT_EQ(readAll(dir.file("from")), "new");
  EXPECT_EQ(readAll(dir.file("to")), "old");
  ASSERT_TRUE(hxOsDeleteFile(dir.file("to").c_str()));
  EXPECT_TRUE(hxOsMoveFile(dir.file("from").c_str(), dir.file("to").c_str()));
  EXPECT_EQ(readAll(dir.file("to")), "new");
  EXPECT_EQ(readAll(dir.file("from")), "<missing>");
  EXPECT_FALSE(hxOsDeleteFile(dir.file("from").c_str()));
}

// The exclusive creation makes a file only where no entry of its name stands, in any case, and
// never follows a link at the name: a file, a link (to a file elsewhere or to none), a folder or a
// file named in another case is refused as existing and left as it was.
TEST_F(OsFiles, CreateNewMakesAFileOnlyWhereNothingStandsAtItsName) {
  namespace fs = std::filesystem;
  ASSERT_TRUE(dir.write("outside/target", std::string("theirs")));
  ASSERT_TRUE(dir.write("in/File", std::string("user")));
  ASSERT_TRUE(hxOsCreateDirectory(dir.file("in/folder").c_str()));
  fs::create_symlink(dir.file("outside/target"), dir.file("in/link"));
  fs::create_symlink(dir.file("outside/none"), dir.file("in/dangling"));
  const struct Case {
    const char* name;
    uint32_t error;
  } cases[] = {
      {"in/new", hxOsErrorNone},
      {"in/File", hxOsErrorFileExists},
      {"in/FILE", hxOsErrorFileExists},
      {"in/link", hxOsErrorFileExists},
      {"in/dangling", hxOsErrorFileExists},
      {"in/folder", hxOsErrorFileExists},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const hxOsFile f = hxOsOpenFile(dir.file(c.name).c_str(), hxOsAccessWrite, hxOsCreateNew);
    EXPECT_EQ(hxOsGetLastError(), c.error);
    if (c.error == hxOsErrorNone) {
      ASSERT_NE(f, hxOsInvalidFile);
      uint32_t n = 0;
      EXPECT_TRUE(hxOsWriteFile(f, "new", 3, &n));
      EXPECT_TRUE(hxOsCloseFile(f));
    } else {
      EXPECT_EQ(f, hxOsInvalidFile);
      EXPECT_STREQ(hxOsGetLastErrorText(), "File exists");
    }
  }
  EXPECT_EQ(filesUnder(dir.path()), (std::map<std::string, std::string>{
                                        {"in/File", "user"}, {"in/new", "new"}, {"outside/target", "theirs"}}));
  EXPECT_TRUE(fs::is_symlink(dir.file("in/link")));
  EXPECT_TRUE(fs::is_symlink(dir.file("in/dangling")));
  EXPECT_FALSE(fs::exists(dir.file("outside/none")));
}

// Delete and move find a file named in another case as open does, so that a file the save writer
// saw (in any case) is the one it removes or renames; a move still refuses a target that exists,
// in any case, and a new target takes its folder folded and its own name as given.
TEST_F(OsFiles, DeleteAndMoveFindAFileNamedInAnotherCase) {
  typedef std::map<std::string, std::string> Files;
  const struct Case {
    const char* what;
    Files before;
    bool (*call)(const std::string& root);
    uint32_t error;
    Files after;
  } cases[] = {
      {"delete a file named in another case", {{"Pkg/Box", "box"}},
       [](const std::string& r) { return hxOsDeleteFile((r + "pkg/BOX").c_str()); }, hxOsErrorNone, {}},
      {"delete takes the exact name first", {{"Pkg/box", "exact"}, {"Pkg/Box", "other"}},
       [](const std::string& r) { return hxOsDeleteFile((r + "Pkg/box").c_str()); }, hxOsErrorNone,
       {{"Pkg/Box", "other"}}},
      {"delete a name no file has in any case", {{"Pkg/Box", "box"}},
       [](const std::string& r) { return hxOsDeleteFile((r + "Pkg/crate").c_str()); }, hxOsErrorFileNotFound,
       {{"Pkg/Box", "box"}}},
      {"move a file named in another case", {{"Pkg/save_tmp", "new"}},
       [](const std::string& r) { return hxOsMoveFile((r + "PKG/SAVE_TMP").c_str(), (r + "pkg/save").c_str()); },
       hxOsErrorNone, {{"Pkg/save", "new"}}},
      {"move onto a file named in another case", {{"Pkg/a", "new"}, {"Pkg/B", "old"}},
       [](const std::string& r) { return hxOsMoveFile((r + "Pkg/a").c_str(), (r + "Pkg/b").c_str()); },
       hxOsErrorAlreadyExists, {{"Pkg/a", "new"}, {"Pkg/B", "old"}}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = dir.file("case" + std::to_string(index++) + "/");
    for (const auto& [name, text] : c.before) ASSERT_TRUE(dir.write(root.substr(dir.path().size()) + name, text));
    EXPECT_EQ(c.call(root), c.error == hxOsErrorNone);
    if (c.error != hxOsErrorNone) {
      EXPECT_EQ(hxOsGetLastError(), c.error);
    }
    EXPECT_EQ(filesUnder(root), c.after);
  }
}

// A lock is one handle's until that handle is closed: every other handle's lock on the file is
// refused, this process's own too, and the file's next handle takes it once it is released. A file
// removed since it was opened has no name left to claim, and is not locked.
TEST_F(OsFiles, ALockIsOneHandlesUntilItIsClosed) {
  ASSERT_TRUE(writeText(dir.file("probe"), "abc"));
  const auto open = [&] { return hxOsOpenFile(dir.file("probe").c_str(), hxOsAccessRead, hxOsOpenExisting); };
  const hxOsFile first = open(), second = open();
  ASSERT_NE(first, hxOsInvalidFile);
  ASSERT_NE(second, hxOsInvalidFile);
  EXPECT_TRUE(hxOsLockFile(first));
  EXPECT_FALSE(hxOsLockFile(second));
  EXPECT_EQ(hxOsGetLastError(), uint32_t(hxOsErrorLockViolation));
  EXPECT_TRUE(hxOsCloseFile(first));
  EXPECT_TRUE(hxOsLockFile(second));
  EXPECT_TRUE(hxOsCloseFile(second));

  const hxOsFile removed = open();
  ASSERT_TRUE(hxOsDeleteFile(dir.file("probe").c_str()));
  EXPECT_FALSE(hxOsLockFile(removed));
  EXPECT_EQ(hxOsGetLastError(), uint32_t(hxOsErrorFileNotFound));
  EXPECT_TRUE(hxOsCloseFile(removed));
}

TEST_F(OsFiles, FolderFlushSyncsAFolderAndRefusesAnythingElse) {
  ASSERT_TRUE(hxOsCreateDirectory(dir.file("sub").c_str()));
  ASSERT_TRUE(writeText(dir.file("f"), "abc"));
  EXPECT_TRUE(hxOsFlushFolder(dir.file("sub").c_str()));
  EXPECT_TRUE(hxOsFlushFolder(dir.file("sub/").c_str()));
  EXPECT_FALSE(hxOsFlushFolder(dir.file("nope").c_str()));
  EXPECT_EQ(hxOsGetLastError(), uint32_t(hxOsErrorFileNotFound));
  EXPECT_FALSE(hxOsFlushFolder(dir.file("f").c_str()));
}

// Each failure keeps the system's own words for it beside its code, for the line that reports
// it; an injected one reads as an I/O error, and a successful open clears them.
TEST_F(OsFiles, FailuresKeepTheSystemsReason) {
  ASSERT_TRUE(writeText(dir.file("f"), "abc"));
  ASSERT_TRUE(hxOsCreateDirectory(dir.file("sub").c_str()));
  const auto opens = [](const std::string& path, uint32_t disposition) {
    hxOsFile f = hxOsOpenFile(path.c_str(), hxOsAccessWrite, disposition);
    return f != hxOsInvalidFile && hxOsCloseFile(f);
  };
  struct Case {
    const char* what;
    std::function<bool()> call;
    const char* reason;
  } cases[] = {
      {"open a missing file", [&] { return opens(dir.file("nope"), hxOsOpenExisting); }, "No such file or directory"},
      {"create below a file", [&] { return opens(dir.file("f/x"), hxOsCreateAlways); }, "Not a directory"},
      {"open a folder", [&] { return opens(dir.file("sub"), hxOsOpenExisting); }, "Is a directory"},
      {"make a folder that exists", [&] { return hxOsCreateDirectory(dir.file("sub").c_str()); }, "File exists"},
      {"make a folder where a file is", [&] { return hxOsCreateDirectory(dir.file("f").c_str()); }, "Not a directory"},
      {"an injected write failure",
       [&] {
         hxOsInjectFault(hxOsFaultWrite, 1);
         return writeText(dir.file("y"), "y");
       },
       "Input/output error"},
      {"write in a file", [&] { return hxOsCanWriteInFolder(dir.file("f").c_str()); }, "Not a directory"},
      {"write in a missing folder", [&] { return hxOsCanWriteInFolder(dir.file("nope").c_str()); },
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_STREQ(hxOsGetLastErrorText(), c.reason) << c.what;
  }
  EXPECT_TRUE(opens(dir.file("f"), hxOsOpenExisting));
  EXPECT_STREQ(hxOsGetLastErrorText(), "");
  EXPECT_TRUE(hxOsCanWriteInFolder(dir.file("sub").c_str()));
}

TEST_F(OsFiles, AReadOnlyFolderCannotBeWrittenIn) {
  const std::string folder = dir.file("sub");
  ASSERT_TRUE(hxOsCreateDirectory(folder.c_str()));
  std::string why;
  const bool made = withReadOnlyFolder(
      folder,
      [&](const std::string& reason) {
        EXPECT_FALSE(hxOsCanWriteInFolder(folder.c_str()));
        EXPECT_EQ(hxOsGetLastErrorText(), reason);
      },
      &why);
  if (!made) GTEST_SKIP() << why;
  EXPECT_TRUE(hxOsCanWriteInFolder(folder.c_str())) << "writable again";
}

TEST_F(OsFiles, InjectedFailuresHitTheNthCallOfTheirKind) {
  ASSERT_TRUE(writeText(dir.file("x"), "x"));
  struct Case {
    hxOsFault kind;
    bool (*call)(const TempDir&);
  };
  const Case cases[] = {
      {hxOsFaultOpen, [](const TempDir& d) { return writeText(d.file("y"), "y"); }},
      {hxOsFaultWrite, [](const TempDir& d) { return writeText(d.file("y"), "y"); }},
      {hxOsFaultClose, [](const TempDir& d) { return writeText(d.file("y"), "y"); }},
      {hxOsFaultFlush,
       [](const TempDir& d) {
         hxOsFile f = hxOsOpenFile(d.file("y").c_str(), hxOsAccessWrite, hxOsCreateAlways);
         bool ok = hxOsFlushFile(f);
         hxOsCloseFile(f);
         return ok;
       }},
      {hxOsFaultDelete,
       [](const TempDir& d) {
         writeText(d.file("z"), "z");
         return hxOsDeleteFile(d.file("z").c_str());
       }},
      {hxOsFaultMove,
       [](const TempDir& d) {
         writeText(d.file("m"), "m");
         hxOsDeleteFile(d.file("n").c_str());
         return hxOsMoveFile(d.file("m").c_str(), d.file("n").c_str());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    hxOsInjectFault(c.kind, 2);
    EXPECT_TRUE(c.call(dir));   // first call of the kind succeeds
    EXPECT_FALSE(c.call(dir));  // the second fails
    EXPECT_EQ(hxOsGetLastError(), uint32_t(hxOsErrorInjected));
    EXPECT_TRUE(c.call(dir));   // then it is disarmed
  }
  hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
  EXPECT_EQ(hxOsVirtualAlloc(4096, false), nullptr);
  void* p = hxOsVirtualAlloc(4096, false);
  EXPECT_NE(p, nullptr);
  hxOsVirtualFree(p);
}

TEST(OsFolders, SavedGamesFollowsXdgDataHomeThenHome) {
  const char* oldXdg = getenv("XDG_DATA_HOME");
  const char* oldHome = getenv("HOME");
  std::string keepXdg = oldXdg ? oldXdg : "", keepHome = oldHome ? oldHome : "";
  char buffer[1024];

  setenv("XDG_DATA_HOME", "/data/xdg/", 1);
  ASSERT_TRUE(hxOsGetSavedGamesFolder(buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "/data/xdg");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/player", 1);
  ASSERT_TRUE(hxOsGetSavedGamesFolder(buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "/home/player/.local/share");
  EXPECT_FALSE(hxOsGetSavedGamesFolder(buffer, 8));  // does not fit: refused, not truncated

  hxOsOverrideSavedGamesFolder("/tmp/saves");
  ASSERT_TRUE(hxOsGetSavedGamesFolder(buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "/tmp/saves");
  hxOsOverrideSavedGamesFolder("");
  EXPECT_FALSE(hxOsGetSavedGamesFolder(buffer, sizeof(buffer)));
  hxOsOverrideSavedGamesFolder(nullptr);

  if (oldXdg) setenv("XDG_DATA_HOME", keepXdg.c_str(), 1);
  if (oldHome) setenv("HOME", keepHome.c_str(), 1);
}

TEST(OsFolders, PreferredLanguageFromLocaleVariables) {
  struct Case {
    const char* language;
    const char* lcAll;
    const char* lang;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, "zh_CN.UTF-8", "zh-CN"},
      {"en_GB:fr", nullptr, "zh_CN.UTF-8", "en-GB"},
      {nullptr, "ca_ES@valencia", "zh_CN", "ca-ES"},
      {nullptr, "C", "de_DE.UTF-8", "de-DE"},
      {nullptr, nullptr, "POSIX", nullptr},
  };
  for (const Case& c : cases) {
    for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(v);
    if (c.language) setenv("LANGUAGE", c.language, 1);
    if (c.lcAll) setenv("LC_ALL", c.lcAll, 1);
    if (c.lang) setenv("LANG", c.lang, 1);
    char buffer[64];
    bool ok = hxOsGetPreferredUiLanguage(buffer, sizeof(buffer));
    if (c.expected) {
      ASSERT_TRUE(ok) << c.lang;
      EXPECT_STREQ(buffer, c.expected);
    } else {
      EXPECT_FALSE(ok);
    }
  }
  hxOsOverridePreferredUiLanguage("zh-TW");
  char buffer[64];
  ASSERT_TRUE(hxOsGetPreferredUiLanguage(buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, "zh-TW");
  hxOsOverridePreferredUiLanguage(nullptr);
}

TEST(OsFolders, ExecutablePathIsAbsolute) {
  char buffer[1024];
  uint32_t n = hxOsGetExecutablePath(buffer, sizeof(buffer));
  ASSERT_GT(n, 0u);
  EXPECT_EQ(buffer[0], '/');
  EXPECT_NE(std::string(buffer).find("test_platform"), std::string::npos);
}

TEST(OsConsoleAndNet, StartUpAndConsoleCallsSucceedAndDoNothingElse) {
  hxOsNetData data{0, 0};
  EXPECT_EQ(hxOsNetStartup(hxOsNetVersion22, &data), 0);
  EXPECT_EQ(data.version, hxOsNetVersion22);
  EXPECT_EQ(hxOsNetCleanup(), 0);
  EXPECT_TRUE(hxOsAllocConsole());
  EXPECT_TRUE(hxOsSetConsoleCtrlHandler([](uint32_t) { return int32_t(1); }, true));
  EXPECT_TRUE(hxOsSetConsoleTitle("Console"));
  void* out = hxOsGetStdHandle(hxOsStdOutput);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(hxOsSetConsoleScreenBufferSize(out, 1600, 9000));
  hxOsConsoleRect rect{0, 0, 1599, 8999};
  EXPECT_TRUE(hxOsSetConsoleWindowInfo(out, true, &rect));
  EXPECT_TRUE(hxOsFreeConsole());
}
