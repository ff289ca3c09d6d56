#include "platform/os/crash.h"

#include <errno.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <iterator>
#include <optional>

namespace {

struct FatalSignal {
  int number;
  const char* name;
  const char* cause;  // of a signal the system raised (a fault), not one a process sent
};
constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV", "invalid memory access"}, {SIGABRT, "SIGABRT", "abort"},
    {SIGBUS, "SIGBUS", "bus error"},                {SIGFPE, "SIGFPE", "arithmetic fault"},
    {SIGILL, "SIGILL", "illegal instruction"},
};
constexpr size_t kFatalCount = std::size(kFatalSignals);
// The report needs a few KiB (the unwinder's frames); a sanitizer's handler on the same stack more.
constexpr size_t kSignalStackBytes = 64 * 1024;
constexpr int kStackFrames = 64;
// From its entry, a report has this long (the walk may wait on a lock; a note may not return).
constexpr unsigned kReportSeconds = 3;

// The catch, kept by the thread that calls hxOsCatchCrashes (the program's main thread).
struct CrashCatch {
  int count = 0;
  bool installed[kFatalCount] = {};
  struct sigaction previous[kFatalCount];
  std::optional<hxOsSignalStack> stack;
};
CrashCatch gCrashCatch;

std::atomic<hxOsCrashNote> gCrashNote{nullptr};
std::atomic<void*> gCrashNoteUser{nullptr};
// The report under way: the reporting thread in the high half, its signal in the low; 0 while
// none is.
std::atomic<uint64_t> gReport{0};
// When the report is cut short, in nanoseconds of the monotonic clock; 0 until the reporter says.
std::atomic<int64_t> gReportEnds{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free,
              "the handler takes no lock");

constexpr int64_t kNanosecondsPerSecond = 1000 * 1000 * 1000;

pid_t currentThread() { return pid_t(syscall(SYS_gettid)); }
pid_t reporterOf(uint64_t report) { return pid_t(report >> 32); }
int signalOf(uint64_t report) { return int(report & 0xffffffffu); }

const FatalSignal* fatalSignal(int number) {
  for (const FatalSignal& f : kFatalSignals)
    if (f.number == number) return &f;
  return nullptr;
}

// The signal acts by its default action: it stays blocked while its handler runs and is taken as
// the handler returns (a fault's instruction is not run again first).
void dieBy(int number) {
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(number, &standard, nullptr);
  raise(number);
}

// Ends the process now by the signal being reported, from whichever thread and handler runs it:
// raised by its default action, and let through here.
void endReport() {
  const int number = signalOf(gReport.load());
  dieBy(number);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

void onReportTimeout(int) { endReport(); }

int64_t monotonicNanoseconds() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

// Bounds the report begun now: an alarm, which whichever thread takes it turns into the reported
// signal, and the time the threads that crash meanwhile wait for. The reporting thread takes the
// alarm too, even where its starter blocked it (SDL blocks SIGALRM in the threads it starts).
void boundReport(int64_t ends) {
  gReportEnds = ends;
  struct sigaction timeout = {};
  timeout.sa_handler = onReportTimeout;
  timeout.sa_flags = SA_ONSTACK;
  sigfillset(&timeout.sa_mask);
  sigaction(SIGALRM, &timeout, nullptr);
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
  alarm(kReportSeconds);
}

// A thread that crashes while another reports: the report's end ends the process; should the
// report not end, its bound does, here too.
void awaitReport(int64_t ends) {
  const timespec until{time_t(ends / kNanosecondsPerSecond), long(ends % kNanosecondsPerSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
  endReport();
}

void writeReport(int number, const siginfo_t* info, pid_t thread) {
  const FatalSignal* fatal = fatalSignal(number);
  hxOsSay("crash: signal ");
  hxOsSayNumber(number);
  hxOsSay(" (");
  hxOsSay(fatal ? fatal->name : "?");
  if (info && info->si_code <= 0) {  // kill, tgkill, sigqueue, abort
    if (info->si_pid == getpid()) {
      hxOsSay(", raised by the process itself");
    } else {
      hxOsSay(", sent by process ");
      hxOsSayNumber(info->si_pid);
    }
  } else if (fatal) {
    hxOsSay(", ");
    hxOsSay(fatal->cause);
    if (info) {
      hxOsSay(" at ");
      hxOsSayHex(uint64_t(uintptr_t(info->si_addr)));
    }
  }
  hxOsSay(") in thread ");
  hxOsSayNumber(thread);
  char name[17] = {};
  if (prctl(PR_GET_NAME, name) == 0 && name[0]) {
    hxOsSay(" '");
    hxOsSay(name);
    hxOsSay("'");
  }
  if (hxOsCrashNote note = gCrashNote.load()) note(gCrashNoteUser.load());
  hxOsSay("; the stack:\n");
  void* frames[kStackFrames];
  backtrace_symbols_fd(frames, backtrace(frames, kStackFrames), STDERR_FILENO);
}

// Every fatal signal is blocked while this runs (sa_mask): a fault inside the report is taken by
// the system's default action at once. A signal the report lets through (abort unblocks SIGABRT)
// enters again in the reporting thread, which then dies by it at once.
void onFatalSignal(int number, siginfo_t* info, void*) {
  const pid_t self = currentThread();
  const int64_t bound = monotonicNanoseconds() + int64_t(kReportSeconds) * kNanosecondsPerSecond;
  uint64_t report = 0;
  if (gReport.compare_exchange_strong(report, uint64_t(uint32_t(self)) << 32 | uint32_t(number))) {
    boundReport(bound);
    writeReport(number, info, self);
  } else if (reporterOf(report) != self) {
    const int64_t ends = gReportEnds.load();
    awaitReport(ends ? ends : bound);  // 0: the report has only just begun
  }
  dieBy(number);
}

}  // namespace

void hxOsCatchCrashes() {
  if (gCrashCatch.count++ > 0) return;
  // glibc loads the unwinder (and allocates) on the first call: here, never in the handler.
  void* warm[1];
  backtrace(warm, 1);
  gCrashCatch.stack.emplace();
  struct sigaction handler = {};
  handler.sa_sigaction = onFatalSignal;
  handler.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&handler.sa_mask);
  for (const FatalSignal& f : kFatalSignals) sigaddset(&handler.sa_mask, f.number);
  for (size_t i = 0; i < kFatalCount; ++i) {
    struct sigaction now = {};
    sigaction(kFatalSignals[i].number, nullptr, &now);
    gCrashCatch.installed[i] = !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL;
    if (gCrashCatch.installed[i]) sigaction(kFatalSignals[i].number, &handler, &gCrashCatch.previous[i]);
  }
}

void hxOsReleaseCrashes() {
  if (gCrashCatch.count == 0 || --gCrashCatch.count > 0) return;
  for (size_t i = 0; i < kFatalCount; ++i) {
    if (gCrashCatch.installed[i]) sigaction(kFatalSignals[i].number, &gCrashCatch.previous[i], nullptr);
    gCrashCatch.installed[i] = false;
  }
  gCrashCatch.stack.reset();
}

void hxOsSetCrashNote(hxOsCrashNote note, void* user) {
  gCrashNoteUser = user;
  gCrashNote = note;
}

void hxOsSay(const char* text) {
  size_t length = 0;
  while (text[length]) ++length;
  while (length > 0) {
    const ssize_t written = write(STDERR_FILENO, text, length);
    if (written <= 0) return;
    text += written;
    length -= size_t(written);
  }
}

void hxOsSayNumber(int64_t value) {
  char digits[24];
  char* const end = digits + sizeof(digits) - 1;
  char* first = end;
  *end = '\0';
  uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
  do {
    *--first = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (value < 0) *--first = '-';
  hxOsSay(first);
}

void hxOsSayHex(uint64_t value) {
  char digits[20];
  char* const end = digits + sizeof(digits) - 1;
  char* first = end;
  *end = '\0';
  do {
    *--first = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value);
  *--first = 'x';
  *--first = '0';
  hxOsSay(first);
}

hxOsSignalStack::hxOsSignalStack() : memory_(nullptr) {
  stack_t now = {};
  if (sigaltstack(nullptr, &now) != 0 || !(now.ss_flags & SS_DISABLE)) return;
  void* memory =
      mmap(nullptr, kSignalStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t stack = {};
  stack.ss_sp = memory;
  stack.ss_size = kSignalStackBytes;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, kSignalStackBytes);
    return;
  }
  memory_ = memory;
}

hxOsSignalStack::~hxOsSignalStack() {
  if (!memory_) return;
  stack_t off = {};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  munmap(memory_, kSignalStackBytes);
}
