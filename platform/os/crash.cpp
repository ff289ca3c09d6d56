#include "platform/os/crash.h"

#include <execinfo.h>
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
// The thread writing a report; 0 while none is.
std::atomic<pid_t> gReporter{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "the handler takes no lock");

pid_t currentThread() { return pid_t(syscall(SYS_gettid)); }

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
// the system's default action at once.
void onFatalSignal(int number, siginfo_t* info, void*) {
  const pid_t self = currentThread();
  pid_t none = 0;
  if (gReporter.compare_exchange_strong(none, self)) {
    writeReport(number, info, self);
  } else {
    // Another thread is reporting; its end ends the process. Bounded, should that report hang.
    for (int i = 0; i < 500; ++i) {
      const timespec pause{0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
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
