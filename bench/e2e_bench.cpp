// The sample's play-through as a benchmark: the game runs once (the process holds one game
// object) through the application entry with the end-to-end test's driver, and every frame tick
// (frame tick, services and render jobs, flush, present on the stand-ins, no GL back end) is
// measured: wall time, the main thread's CPU time and the CPU time of every thread of the process.
// MenuFrames: 600 frames held at the main menu once its screen is built; CombatFrames: the frames
// the combat state ran; their baseline EmptyWorldFrames: as many frames as the fight held at the
// next chapter start, whose world has no level in it (its screen only), before the quit. Each of
// the three is reported three times (Wall, MainCpu, AllCpu), replaying the recorded figures as
// manual times, one item per frame; the median and the 99th percentile are counters (seconds).
// StartToFirstFrame: the wall time from the application entry to the end of the first frame.
// GlCombatFrames and GlEmptyWorldFrames: the same fight and 120 frames of that hold with the
// device drawing through the GL back end (SDL's offscreen driver, llvmpipe on two threads, as CI
// runs it), from the chapter start on; the process holds one game object, so that run is a child
// process of this benchmark (HX_BENCH_E2E_GL names the file it writes its frames to).
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/e2e/e2e_driver.h"

namespace e2e {
E2eGame gGame;
}  // namespace e2e

namespace {

constexpr int kGlHold = 120;  // idle frames of the GL run

double percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[std::min(samples.size() - 1, size_t(fraction * double(samples.size())))];
}

void replay(benchmark::State& state, const std::vector<double>* ticks) {
  if (ticks->empty()) {
    state.SkipWithError("the play-through recorded no frames");
    return;
  }
  size_t next = 0;
  for (auto _ : state) state.SetIterationTime((*ticks)[next++ % ticks->size()]);
  state.counters["median"] = percentile(*ticks, 0.5);
  state.counters["p99"] = percentile(*ticks, 0.99);
  state.counters["frames"] = double(ticks->size());
  hxBenchPerItem(state, 1);
}

// One measure of a run of frames, kept alive for the registered benchmark.
std::vector<double>* measure(const std::vector<e2e::E2eGame::FrameCost>& frames, double e2e::E2eGame::FrameCost::*field) {
  auto* values = new std::vector<double>;
  for (const auto& f : frames) values->push_back(f.*field);
  return values;
}

// The play-through; the message says what failed, empty when it ran to the quit.
std::string play(bool gl) {
  using namespace e2e;
  if (gl) {
    useGlBackEnd();
    gGame.holdAtEnd = kGlHold;
    gGame.drawFrom = chapterStartShown;
  } else {
    gGame.holdAsLongAsFight = true;
    gGame.holdAtMenu = 600;
  }
  char folder[] = "/tmp/hxe2e-bench-XXXXXX";
  if (!mkdtemp(folder)) return "no save folder";
  LogCapture log;
  int exitCode = -1;
  // The GL run draws about 600 frames at a fifth of a second each on a loaded machine.
  const std::string failed = runGame(folder, log, gl ? 2 * kPixelsRunLimit : kRunLimit, &exitCode);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (!failed.empty()) return failed;
  if (exitCode != 0) return "the application entry returned " + std::to_string(exitCode);
  return gGame.failure;
}

using Cost = e2e::E2eGame::FrameCost;

// The GL run's frames: a line per frame, "c" (combat) or "h" (the hold), then its three costs.
bool writeFrames(const char* path) {
  std::ofstream out(path);
  for (const auto& [tag, frames] : {std::pair{'c', &e2e::gGame.combatTicks}, std::pair{'h', &e2e::gGame.holdTicks}})
    for (const Cost& c : *frames) out << tag << ' ' << c.wall << ' ' << c.mainCpu << ' ' << c.allCpu << '\n';
  return bool(out);
}

// Runs this executable again as the GL run and reads its frames; false (with the reason) when it
// could not run or wrote nothing.
bool playOnGl(std::vector<Cost>* combat, std::vector<Cost>* hold, std::string* why) {
  char exe[4096];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (length <= 0) {
    *why = "no path to this executable";
    return false;
  }
  exe[length] = 0;
  char path[] = "/tmp/hxe2e-bench-gl-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    *why = "no file for the GL run's frames";
    return false;
  }
  close(fd);
  setenv("HX_BENCH_E2E_GL", path, 1);
  char* argv[] = {exe, nullptr};
  pid_t child = 0;
  int status = 0;
  const bool ran = posix_spawn(&child, exe, nullptr, nullptr, argv, environ) == 0 && waitpid(child, &status, 0) == child &&
                   WIFEXITED(status) && WEXITSTATUS(status) == 0;
  unsetenv("HX_BENCH_E2E_GL");
  std::ifstream in(path);
  char tag;
  Cost c;
  while (in >> tag >> c.wall >> c.mainCpu >> c.allCpu) (tag == 'c' ? combat : hold)->push_back(c);
  std::remove(path);
  if (!ran || combat->empty() || hold->empty()) {
    *why = ran ? "the GL run recorded no frames" : "the GL run failed (exit status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* glFrames = std::getenv("HX_BENCH_E2E_GL")) {
    const std::string failure = play(true);
    if (!failure.empty()) std::fprintf(stderr, "play-through on GL: %s\n", failure.c_str());
    if (!e2e::gGame.onGl) std::fprintf(stderr, "play-through on GL: the device has no GL\n");
    return failure.empty() && e2e::gGame.onGl && writeFrames(glFrames) ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  const std::string failure = play(false);
  if (!failure.empty()) {
    std::fprintf(stderr, "play-through: %s\n", failure.c_str());
    return 1;
  }
  const std::pair<const char*, const std::vector<Cost>*> runs[] = {
      {"MenuFrames", &e2e::gGame.menuTicks}, {"CombatFrames", &e2e::gGame.combatTicks},
      {"EmptyWorldFrames", &e2e::gGame.holdTicks}};
  const std::pair<const char*, double Cost::*> measures[] = {
      {"Wall", &Cost::wall}, {"MainCpu", &Cost::mainCpu}, {"AllCpu", &Cost::allCpu}};
  // Start-up: from the application entry to the end of the first frame, which presents.
  benchmark::RegisterBenchmark("StartToFirstFrame", replay, new std::vector<double>{e2e::gGame.firstFrameSeconds})
      ->UseManualTime();
  for (const auto& [run, frames] : runs) {
    for (const auto& [name, field] : measures) {
      benchmark::RegisterBenchmark((std::string(run) + name).c_str(), replay, measure(*frames, field))->UseManualTime();
    }
  }
  auto* glCombat = new std::vector<Cost>;
  auto* glHold = new std::vector<Cost>;
  std::string why;
  if (playOnGl(glCombat, glHold, &why)) {
    for (const auto& [run, frames] : {std::pair{"GlCombatFrames", glCombat}, std::pair{"GlEmptyWorldFrames", glHold}})
      for (const auto& [name, field] : measures)
        benchmark::RegisterBenchmark((std::string(run) + name).c_str(), replay, measure(*frames, field))->UseManualTime();
  } else {
    std::fprintf(stderr, "play-through on GL not measured: %s\n", why.c_str());
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
