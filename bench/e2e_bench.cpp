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

// One measure of a run of frames, kept alive for the registered benchmark.
std::vector<double>* measure(const std::vector<e2e::E2eGame::FrameCost>& frames, double e2e::E2eGame::FrameCost::*field) {
  auto* values = new std::vector<double>;
  for (const auto& f : frames) values->push_back(f.*field);
  return values;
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
  gGame.holdAtMenu = 600;
  gGame.started = Clock::now();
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
  using Cost = e2e::E2eGame::FrameCost;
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
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
