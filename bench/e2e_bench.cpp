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
// On GL (SDL's offscreen driver, llvmpipe) every frame is drawn, each run in a child process of
// this benchmark (the process holds one game object; HX_BENCH_E2E_GL names the file it writes its
// frames to):
// - the launch, twice over one shader cache of Mesa's own, empty at first (MESA_SHADER_CACHE_DIR):
//   GlFirstFrame{Cold,Warm}, the first presented frame, and GlSplashLongestFrame{Cold,Warm}, the
//   longest frame under the logo splash after it; the main menu is held until it has opened, then
//   the game quits;
// - the play-through at LP_NUM_THREADS 2 and 8, HX_SCENE_SCALE 1.0 and 0.75 and HX_QUALITY high
//   and low (names end in /threads:n/scale:s, s in hundredths, then /quality:low at low):
//   GlMenuFrames (the main menu once opened), GlCombatFrames,
//   GlIdle2DFrames (the next chapter start's screen over an empty world, 120 frames), each Wall,
//   MainCpu and AllCpu; beside them GlCopyPass{Wall,MainCpu,AllCpu}: one full-screen copy pass at
//   1334 x 750 (the engine's copy program, the device waited for after each; the median of 30),
//   measured in the same child after the game has shut down; GlStallAfterSplash: the most any
//   frame after the splash takes beyond the median of its ten neighbours;
// - the play-through once more at 2 threads and scale 1.0 with Mesa's shader cache off
//   (MESA_SHADER_CACHE_DISABLE), so that every program and set of states the driver meets compiles
//   at its first draw, as on a first start: GlStallAfterSplashCold.
// HX_BENCH_E2E_GL_RUNS (e.g. "2:1.0,low:8:0.75", "cold") limits the play-throughs to the runs it
// names.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/gl_quad.h"
#include "platform/gfx/context.h"
#include "platform/gfx/gl/gl_backend.h"
#include "platform/gfx/gl/gl_executor.h"
#include "platform/gfx/gpu.h"
#include "tests/e2e/e2e_driver.h"
#include "tests/support/compiled_program.h"

namespace e2e {
E2eGame gGame;
}  // namespace e2e

namespace {

constexpr int kGlHold = 120;  // idle frames of the GL run
constexpr uint32_t kCopyWidth = 1334, kCopyHeight = 750;
constexpr int kCopies = 30;

// The launch: the main menu until its picture's frame, then the quit.
const e2e::Step kLaunchSteps[] = {{"main menu", 600, e2e::showMainMenu}, {"quit", 600, e2e::quit}};

using Cost = e2e::E2eGame::FrameCost;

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

void registerReplay(const std::string& name, std::vector<double>* values) {
  benchmark::RegisterBenchmark(name.c_str(), replay, values)->UseManualTime();
}

// One measure of a run of frames, kept alive for the registered benchmark.
std::vector<double>* measure(const std::vector<Cost>& frames, double Cost::*field) {
  auto* values = new std::vector<double>;
  for (const auto& f : frames) values->push_back(f.*field);
  return values;
}

// The play-through; the message says what failed, empty when it ran to the quit.
std::string play(bool gl, bool launch) {
  using namespace e2e;
  if (gl) {
    useGlBackEnd();
    gGame.holdAtEnd = launch ? 0 : kGlHold;
    if (launch) {
      gGame.steps = kLaunchSteps;
      gGame.stepCount = std::size(kLaunchSteps);
    }
  } else {
    gGame.holdAsLongAsFight = true;
    gGame.holdAtMenu = 600;
  }
  // The GL run draws at the quality level its parent gave it.
  gGame.quality = gl ? std::getenv("HX_QUALITY") : nullptr;
  char folder[] = "/tmp/hxe2e-bench-XXXXXX";
  if (!mkdtemp(folder)) return "no save folder";
  LogCapture log;
  int exitCode = -1;
  // The GL run draws about 800 frames at a fifth of a second each on a loaded machine.
  const std::string failed = runGame(folder, log, gl ? 4 * kPixelsRunLimit : kRunLimit, &exitCode);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (!failed.empty()) return failed;
  if (exitCode != 0) return "the application entry returned " + std::to_string(exitCode);
  return gGame.failure;
}

double cpuNow(clockid_t clock) { return e2e::cpuSeconds(clock); }

// One full-screen copy pass at the window's size as the layer end draws it (the post-process
// vertex program and the copy program, a quad of four vertices, the source at t15 through a
// point-clamp sampler at s3), on a device of its own with the GL back end, each copy waited for.
// False when there is no GL or no program.
bool measureCopy(Cost* perCopy) {
  hxGpuGlRegister();
  hxGpuDevice* device = nullptr;
  hxGpuContext* context = nullptr;
  hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &device, nullptr, &context);
  hxGpuSetExecutorFactory(nullptr);
  hxGlExecutor* gl = device ? hxGlExecutor::of(device) : nullptr;
  std::vector<hxGpuObject*> objects;
  auto hold = [&](hxGpuObject* o) {
    if (o) objects.push_back(o);
    return o != nullptr;
  };
  const std::string dir = std::string(HX_SHADER_DIR) + "/engine/shaders/postprocess/";
  const std::vector<uint8_t> vs = hxTestCompiledProgram(dir + "postprocess.vso_hlsl");
  const std::vector<uint8_t> ps = hxTestCompiledProgram(dir + "none.pso_hlsl");
  hxGpuVertexShader* vertex = nullptr;
  hxGpuPixelShader* pixel = nullptr;
  bool ready = gl && !vs.empty() && !ps.empty() && device->createVertexShader(vs.data(), vs.size(), &vertex) == hxGpuOk &&
               hold(vertex) && device->createPixelShader(ps.data(), ps.size(), &pixel) == hxGpuOk && hold(pixel);
  if (ready) {
    const hxBenchFullScreenQuad quad = hxBenchMakeFullScreenQuad(device);
    hxGpuInputLayout* layout = quad.layout;
    hxGpuBuffer* vertices = quad.vertices;
    std::vector<uint8_t> texels(size_t(kCopyWidth) * kCopyHeight * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 7);
    const hxGpuSubresourceData sourceData = {texels.data(), uint32_t(texels.size()), kCopyWidth * 4, 0};
    const hxGpuTexture2DDesc sourceDesc = {kCopyWidth, kCopyHeight, 1, 1, hxGpuFormatR8G8B8A8Unorm, {1, 0},
                                           hxGpuUsageDefault, hxGpuBindShaderResource, 0, 0};
    const hxGpuTexture2DDesc targetDesc = {kCopyWidth, kCopyHeight, 1, 1, hxGpuFormatR8G8B8A8Unorm, {1, 0},
                                           hxGpuUsageDefault, hxGpuBindRenderTarget | hxGpuBindShaderResource, 0, 0};
    hxGpuTexture2D* source = nullptr;
    hxGpuTexture2D* target = nullptr;
    device->createTexture2D(&sourceDesc, &sourceData, &source);
    device->createTexture2D(&targetDesc, nullptr, &target);
    ready = hold(layout) && hold(vertices) && hold(source) && hold(target);
    hxGpuShaderResourceView* view = nullptr;
    hxGpuRenderTargetView* targetView = nullptr;
    hxGpuSamplerState* pointClamp = nullptr;
    hxGpuRasterizerState* noCulling = nullptr;
    if (ready) {
      const hxGpuShaderResourceViewDesc viewDesc = {hxGpuFormatR8G8B8A8Unorm, hxGpuSrvDimensionTexture2D, 0, 1};
      const hxGpuRenderTargetViewDesc targetViewDesc = {hxGpuFormatR8G8B8A8Unorm, hxGpuRtvDimensionTexture2D, 0};
      const hxGpuSamplerDesc samplerDesc = {0, 3, 3, 3, 0.0f, 1, 8, {0, 0, 0, 0}, 0.0f, 3.402823466e38f};
      device->createShaderResourceView(source, &viewDesc, &view);
      device->createRenderTargetView(target, &targetViewDesc, &targetView);
      device->createSamplerState(&samplerDesc, &pointClamp);
      // Direct3D's default culls the quad's winding; the engine's full-screen passes cull nothing.
      const hxGpuRasterizerDesc rasterizerDesc = {hxGpuFillSolid, hxGpuCullNone, 0, 0, 0, 0, 1, 0, 0, 0};
      device->createRasterizerState(&rasterizerDesc, &noCulling);
      ready = hold(view) && hold(targetView) && hold(pointClamp) && hold(noCulling);
    }
    if (ready) {
      const uint32_t stride = 20, offset = 0;
      context->setVertexBuffers(0, 1, &vertices, &stride, &offset);
      context->setInputLayout(layout);
      context->setPrimitiveTopology(hxGpuTopologyTriangleStrip);
      context->setVertexShader(vertex);
      context->setPixelShader(pixel);
      context->setRenderTargets(1, &targetView, nullptr);
      const hxGpuViewport viewport = {0, 0, float(kCopyWidth), float(kCopyHeight), 0, 1};
      context->setViewports(1, &viewport);
      context->setShaderResources(hxGpuStagePixel, 15, 1, &view);
      context->setSamplers(hxGpuStagePixel, 3, 1, &pointClamp);
      context->setRasterizerState(noCulling);
      const hxGlFunctions& f = gl->functions();
      for (int i = 0; i < 3; ++i) context->draw(4, 0);  // the program made and the texture uploaded
      f.Finish();
      // Each copy on its own, and the median of them, as the frames' figures are medians: a
      // moment of load on a shared machine moves neither.
      std::vector<double> walls, mains, alls;
      for (int i = 0; i < kCopies; ++i) {
        const double main = cpuNow(CLOCK_THREAD_CPUTIME_ID), all = cpuNow(CLOCK_PROCESS_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        context->draw(4, 0);
        f.Finish();
        walls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        mains.push_back(cpuNow(CLOCK_THREAD_CPUTIME_ID) - main);
        alls.push_back(cpuNow(CLOCK_PROCESS_CPUTIME_ID) - all);
      }
      // A copy that drew nothing would measure nothing: the target must hold the source.
      context->readBack(target, 0);
      ready = std::memcmp(static_cast<const hxGpuTexture2D*>(target)->subresourceData(0), texels.data(), texels.size()) == 0;
      perCopy->wall = percentile(walls, 0.5);
      perCopy->mainCpu = percentile(mains, 0.5);
      perCopy->allCpu = percentile(alls, 0.5);
    }
  }
  if (context) context->clearState();
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) (*it)->release();
  if (context) context->release();
  if (device) device->release();
  return ready;
}

// The GL run's frames, a line each: its phase (as the driver tags them), then its three costs;
// then the copy pass's, tagged 'x', and the launch to the end of the first frame, tagged 'l'.
bool writeFrames(const char* path, const Cost* copy) {
  std::ofstream out(path);
  for (const auto& [phase, c] : e2e::gGame.everyTick) out << phase << ' ' << c.wall << ' ' << c.mainCpu << ' ' << c.allCpu << '\n';
  if (copy) out << 'x' << ' ' << copy->wall << ' ' << copy->mainCpu << ' ' << copy->allCpu << '\n';
  out << 'l' << ' ' << e2e::gGame.firstFrameSeconds << " 0 0\n";
  return bool(out);
}

struct GlRun {
  std::vector<std::pair<char, Cost>> frames;  // in order
  Cost copy{};
  bool copied = false;
  double launchToFirstFrame = 0;  // the application entry to the end of the first frame (its present)
  std::vector<Cost> of(char phase) const {
    std::vector<Cost> picked;
    for (const auto& [p, c] : frames)
      if (p == phase) picked.push_back(c);
    return picked;
  }
};

// Runs this executable again as a GL run with the environment given and reads its frames; false
// (with the reason) when it could not run or wrote nothing.
bool playOnGl(const std::vector<std::pair<const char*, std::string>>& environment, GlRun* run, std::string* why) {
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
  for (const auto& [name, value] : environment) setenv(name, value.c_str(), 1);
  char* argv[] = {exe, nullptr};
  pid_t child = 0;
  int status = 0;
  const bool ran = posix_spawn(&child, exe, nullptr, nullptr, argv, environ) == 0 && waitpid(child, &status, 0) == child &&
                   WIFEXITED(status) && WEXITSTATUS(status) == 0;
  unsetenv("HX_BENCH_E2E_GL");
  for (const auto& [name, value] : environment) unsetenv(name);
  std::ifstream in(path);
  char phase;
  Cost c;
  while (in >> phase >> c.wall >> c.mainCpu >> c.allCpu) {
    if (phase == 'x') {
      run->copy = c;
      run->copied = true;
    } else if (phase == 'l') {
      run->launchToFirstFrame = c.wall;
    } else {
      run->frames.push_back({phase, c});
    }
  }
  std::remove(path);
  if (!ran || run->frames.empty()) {
    *why = ran ? "the GL run recorded no frames" : "the GL run failed (exit status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

// The most a frame after the splash takes beyond the median of its ten neighbours (wall time).
double stallAfterSplash(const GlRun& run) {
  std::vector<double> walls;
  for (const auto& [phase, c] : run.frames)
    if (phase != 's') walls.push_back(c.wall);
  double worst = 0;
  for (size_t i = 0; i < walls.size(); ++i) {
    std::vector<double> around;
    for (size_t j = i >= 5 ? i - 5 : 0; j < std::min(walls.size(), i + 6); ++j)
      if (j != i) around.push_back(walls[j]);
    worst = std::max(worst, walls[i] - percentile(around, 0.5));
  }
  return worst;
}

// Whether HX_BENCH_E2E_GL_RUNS (a list split by commas or spaces; unset: every run) names key.
bool runNamed(const char* only, const std::string& key) {
  if (!only) return true;
  const std::string list = only;
  for (size_t at = 0; at <= list.size();) {
    const size_t end = std::min(list.find_first_of(", ", at), list.size());
    if (list.compare(at, end - at, key) == 0) return true;
    at = end + 1;
  }
  return false;
}

void registerGlRuns() {
  const std::pair<const char*, double Cost::*> measures[] = {
      {"Wall", &Cost::wall}, {"MainCpu", &Cost::mainCpu}, {"AllCpu", &Cost::allCpu}};
  // The launch, cold then warm, over one shader cache of its own.
  char cache[] = "/tmp/hxe2e-bench-shader-cache-XXXXXX";
  const bool haveCache = mkdtemp(cache) != nullptr;
  for (const char* temperature : {"Cold", "Warm"}) {
    GlRun run;
    std::string why;
    if (!haveCache || !playOnGl({{"HX_BENCH_E2E_GL_LAUNCH", "1"}, {"LP_NUM_THREADS", "2"}, {"HX_QUALITY", "high"},
                                 {"MESA_SHADER_CACHE_DIR", cache}, {"MESA_SHADER_CACHE_DISABLE", "false"}},
                                &run, &why)) {
      std::fprintf(stderr, "launch on GL (%s) not measured: %s\n", temperature, haveCache ? why.c_str() : "no cache folder");
      continue;
    }
    double longest = 0;
    for (size_t i = 1; i < run.frames.size() && run.frames[i].first == 's'; ++i) longest = std::max(longest, run.frames[i].second.wall);
    registerReplay(std::string("GlFirstFrame") + temperature, new std::vector<double>{run.launchToFirstFrame});
    registerReplay(std::string("GlSplashLongestFrame") + temperature, new std::vector<double>{longest});
  }
  if (haveCache) {
    std::error_code ignored;
    std::filesystem::remove_all(cache, ignored);
  }
  const char* only = std::getenv("HX_BENCH_E2E_GL_RUNS");
  if (runNamed(only, "cold")) {
    GlRun run;
    std::string why;
    if (playOnGl({{"LP_NUM_THREADS", "2"}, {"HX_SCENE_SCALE", "1.0"}, {"HX_QUALITY", "high"},
                  {"MESA_SHADER_CACHE_DISABLE", "true"}},
                 &run, &why)) {
      registerReplay("GlStallAfterSplashCold", new std::vector<double>{stallAfterSplash(run)});
    } else {
      std::fprintf(stderr, "play-through on GL with Mesa's shader cache off not measured: %s\n", why.c_str());
    }
  }
  struct Play {
    const char *quality, *threads, *scale;
  };
  std::vector<Play> plays;
  for (const char* quality : {"high", "low"})
    for (const char* threads : {"2", "8"})
      for (const char* scale : {"1.0", "0.75"}) plays.push_back({quality, threads, scale});
  for (const Play& play : plays) {
    const bool low = std::strcmp(play.quality, "low") == 0;
    const std::string key = (low ? "low:" : "") + std::string(play.threads) + ":" + play.scale;
    if (!runNamed(only, key)) continue;
    GlRun run;
    std::string why;
    if (!playOnGl({{"LP_NUM_THREADS", play.threads}, {"HX_SCENE_SCALE", play.scale}, {"HX_QUALITY", play.quality}},
                  &run, &why)) {
      std::fprintf(stderr, "play-through on GL (%s) not measured: %s\n", key.c_str(), why.c_str());
      continue;
    }
    const std::string suffix = std::string("/threads:") + play.threads + "/scale:" +
                               (play.scale[2] == '0' ? "100" : "75") + (low ? "/quality:low" : "");
    for (const auto& [name, phase] : {std::pair{"GlMenuFrames", 'm'}, std::pair{"GlCombatFrames", 'c'},
                                      std::pair{"GlIdle2DFrames", 'h'}}) {
      const std::vector<Cost> frames = run.of(phase);
      for (const auto& [what, field] : measures) registerReplay(name + std::string(what) + suffix, measure(frames, field));
    }
    if (run.copied)
      for (const auto& [what, field] : measures)
        registerReplay("GlCopyPass" + std::string(what) + suffix, new std::vector<double>{run.copy.*field});
    registerReplay("GlStallAfterSplash" + suffix, new std::vector<double>{stallAfterSplash(run)});
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* glFrames = std::getenv("HX_BENCH_E2E_GL")) {
    const std::string failure = play(true, std::getenv("HX_BENCH_E2E_GL_LAUNCH") != nullptr);
    if (!failure.empty()) std::fprintf(stderr, "play-through on GL: %s\n", failure.c_str());
    if (!e2e::gGame.onGl) std::fprintf(stderr, "play-through on GL: the device has no GL\n");
    Cost copy{};
    const bool copied = failure.empty() && measureCopy(&copy);
    return failure.empty() && e2e::gGame.onGl && writeFrames(glFrames, copied ? &copy : nullptr) ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  const std::string failure = play(false, false);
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
  registerReplay("StartToFirstFrame", new std::vector<double>{e2e::gGame.firstFrameSeconds});
  for (const auto& [run, frames] : runs) {
    for (const auto& [name, field] : measures) registerReplay(std::string(run) + name, measure(*frames, field));
  }
  registerGlRuns();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
