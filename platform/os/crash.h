// Crash report: what a fatal signal leaves on standard error. While crashes are caught (from the
// first hxOsCatchCrashes to the matching last hxOsReleaseCrashes), a SIGSEGV, SIGABRT, SIGBUS,
// SIGFPE or SIGILL in any thread writes one line naming the signal, its cause and the thread, then
// the thread's stack, one frame a line ("program(+0xOFFSET)[0xADDRESS]": addr2line takes the
// offset), and the process then dies by the signal's default action, so its exit status and core
// dump are what they were without the report. A signal that already has a handler or is ignored
// when the catch begins (a sanitizer's handler) keeps it.
// The handler makes async-signal-safe calls only: write(2), and backtrace, whose one allocation
// (loading the unwinder) is made at the catch. The walk promises no more: the unwinder may take
// its own lock and the loader's, so a crash while another thread holds one (loading a library,
// unwinding) can stall it. It runs on the thread's own signal stack, so a stack overflow is
// reported only on a thread that has one: the catching thread, every thread hxOsStartThread
// starts, and the sound mixer's; threads others start (Mesa's, SDL's own) have none, and an
// overflow there ends the process by SIGSEGV with no report.
// The report always ends: 3 s from its start, whatever it is doing (a stalled walk, a note that
// does not return), the process dies by the signal it reports, through an alarm (SIGALRM is the
// report's from then on). A second thread's crash waits within that bound; a fault inside the
// report, or a signal the report lets through in its own thread (abort's SIGABRT), ends the
// process at once by that signal.
// Memory: static storage, and a mapping for each thread's signal stack.
#pragma once
#include <cstdint>

// Counted: the first call installs the handler and gives the calling thread a signal stack; the
// last release puts back the handling and the stack it found.
void hxOsCatchCrashes();
void hxOsReleaseCrashes();

// The caller's words for the report's line, written after the thread (", step 'x', frame 3"). The
// note runs inside the handler: it may call only hxOsSay and hxOsSayNumber. Null removes it.
typedef void (*hxOsCrashNote)(void* user);
void hxOsSetCrashNote(hxOsCrashNote note, void* user);

// Write to standard error at once, with no allocation, lock or buffer: safe in a signal handler
// and where the heaps may be damaged.
void hxOsSay(const char* text);
void hxOsSayNumber(int64_t value);
void hxOsSayHex(uint64_t value);  // "0x" and lower-case digits

// Gives the calling thread a signal stack of its own while the record lives, where it has none,
// so that a fault from a stack overflow can still be reported. For threads the platform starts,
// and, as a thread_local record, for threads others start that run the platform's code.
class hxOsSignalStack {
 public:
  hxOsSignalStack();
  ~hxOsSignalStack();
  hxOsSignalStack(const hxOsSignalStack&) = delete;
  hxOsSignalStack& operator=(const hxOsSignalStack&) = delete;

 private:
  void* memory_;  // null when the thread had a stack already or none could be mapped
};
