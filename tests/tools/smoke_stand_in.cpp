// A stand-in for the game in the tools' tests. By its mode it prints the game's graphics line
// and closes with exit code 0 on SIGINT (as the game does); connects to the X display (exit code 4
// when it cannot), prints the line and closes on SIGINT or SIGTERM (as the game does on either)
// with a round trip to the server, then a line saying the display was still there and how many of
// those signals it got (it lingers half a second after the first, so that a second sent on its
// heels is counted; a correct run sends none, so the linger never decides a verdict); prints the
// line and ignores SIGINT (with a child of its own that does too); prints the line and ends at once
// with exit code 3 (SIGINT held off, so a signal that comes first does not change how it ends); or
// never prints the line. It writes its process ids to the file its second argument names, one a
// line, so the test can tell they are gone. An alarm ends each process should the run that started
// it not.
// Usage: smoke_stand_in <closes|display|ignores-interrupt|ends|silent> <file for the process ids>
#include <X11/Xlib.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned kBackstopSeconds = 300;
constexpr long kLingerNanoseconds = 500'000'000;
volatile sig_atomic_t gInterrupted = 0;

void onInterrupt(int) { gInterrupted = gInterrupted + 1; }

void catchSignal(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

bool notePid(const char* path) {
  FILE* file = std::fopen(path, "a");
  if (!file) return false;
  std::fprintf(file, "%d\n", int(getpid()));
  return std::fclose(file) == 0;
}

void sayGraphicsLine() {
  std::fprintf(stderr, "graphics: back end stand-in; quality high, scene scale 1.00\n");
  std::fflush(stderr);
}

// SIGINT (and SIGTERM too) caught, and blocked outside the wait, from before the process says it
// is up: none is missed, and none ends it by its default action. Returns the mask for the wait.
sigset_t catchClosing(bool orTerminate = false) {
  sigset_t closing, before;
  sigemptyset(&closing);
  sigaddset(&closing, SIGINT);
  if (orTerminate) sigaddset(&closing, SIGTERM);
  sigprocmask(SIG_BLOCK, &closing, &before);
  catchSignal(SIGINT, onInterrupt);
  if (orTerminate) catchSignal(SIGTERM, onInterrupt);
  return before;
}

// Until a caught signal comes.
int awaitClosing(const sigset_t& before) {
  while (!gInterrupted) sigsuspend(&before);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return 0;
}

// Counts the closing signals a while longer.
void linger() {
  timespec left{0, kLingerNanoseconds};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: smoke_stand_in <closes|display|ignores-interrupt|ends|silent> <pid file>\n");
    return 2;
  }
  const char* mode = argv[1];
  alarm(kBackstopSeconds);
  if (std::strcmp(mode, "closes") == 0) {
    const sigset_t before = catchClosing();
    if (!notePid(argv[2])) return 2;
    sayGraphicsLine();
    return awaitClosing(before);
  }
  if (std::strcmp(mode, "display") == 0) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
      std::fprintf(stderr, "smoke_stand_in: no X display to connect to\n");
      return 4;
    }
    const sigset_t before = catchClosing(true);
    if (!notePid(argv[2])) return 2;
    sayGraphicsLine();
    awaitClosing(before);
    linger();
    // A round trip, as closing the game's window is: Xlib ends the program when the server is gone.
    XSync(display, False);
    std::fprintf(stderr, "smoke_stand_in: closed with its display still there; signals: %d\n",
                 int(gInterrupted));
    XCloseDisplay(display);
    return 0;
  }
  if (std::strcmp(mode, "ignores-interrupt") == 0) {
    catchSignal(SIGINT, SIG_IGN);
    const bool child = fork() == 0;  // ignores SIGINT as well
    if (child) alarm(kBackstopSeconds);
    if (!notePid(argv[2])) return 2;
    if (!child) sayGraphicsLine();
    for (;;) pause();
  }
  if (std::strcmp(mode, "ends") == 0) {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, nullptr);
    if (!notePid(argv[2])) return 2;
    sayGraphicsLine();
    return 3;
  }
  if (std::strcmp(mode, "silent") == 0) {
    const sigset_t before = catchClosing();
    if (!notePid(argv[2])) return 2;
    return awaitClosing(before);
  }
  std::fprintf(stderr, "smoke_stand_in: unknown mode %s\n", mode);
  return 2;
}
