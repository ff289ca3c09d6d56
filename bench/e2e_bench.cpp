// The sample area's play-through as a benchmark: the game runs once (the process holds one game
// object) through the application entry with the end-to-end test's driver, and every frame tick
// (frame tick, services and render jobs, flush, present on the stand-ins) is timed on the wall
// clock. CombatFrames: the frames the combat state ran, one item per frame; its baseline
// EmptyWorldFrames: as many frames held at the next chapter start, whose world has no level in it
// (its screen only), before the quit. Each benchmark replays the recorded times as manual times;
// the median and the 99th percentile per frame are reported as counters (seconds).
#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/shell/app_main.h"
#include "tests/e2e/e2e_driver.h"
#include "tests/sample/sample_run.h"

namespace e2e {
E2eGame gGame;
}  // namespace e2e

namespace {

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

// The play-through; the message says what failed, empty when it ran to the quit.
std::string play() {
  using namespace e2e;
  std::string message;
  if (!generateSampleBesideExecutable(&message)) return "the package: " + message;
  char folder[] = "/tmp/hxe2e-bench-XXXXXX";
  if (!mkdtemp(folder)) return "no save folder";
  setenv("XDG_DATA_HOME", folder, 1);
  if (!writeStartProfile()) return "the start profile was refused";
  installStandIns();
  gGame.holdAsLongAsFight = true;
  const int exitCode = hxAppMain(&gGame);
  removeStandIns();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (exitCode != 0) return "the application entry returned " + std::to_string(exitCode);
  return gGame.failure;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string failure = play();
  if (!failure.empty()) {
    std::fprintf(stderr, "play-through: %s\n", failure.c_str());
    return 1;
  }
  benchmark::RegisterBenchmark("CombatFrames", replay, &e2e::gGame.combatTicks)->UseManualTime();
  benchmark::RegisterBenchmark("EmptyWorldFrames", replay, &e2e::gGame.holdTicks)->UseManualTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
