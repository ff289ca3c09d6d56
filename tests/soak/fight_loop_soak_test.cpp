// Area 1-1 fought a hundred times in one run of the game: the end-to-end driver plays the sample
// area from the main menu to its result panels, then goes back through the chapter start's main
// menu choice and the main menu's area select to the area's chapter start and fights again. After
// each fight, at the next chapter start, the process's resident memory, the bytes in use in the
// engine heaps and in the C allocator, and the graphics stand-in's live objects (and the GL back
// end's records) are taken and printed. Caches reach their size within the first ten fights; the
// memory is judged over the second half of the run (tests/soak/memory_growth.h: a one-time step
// passes, a leak that grows with the fights fails), and the live objects and records stay as they
// were after the tenth. The device has no GL back end unless HX_SOAK_GL=1 (the stand-in, as
// the default suite runs). The driver keeps none of its own records across fights (frame costs
// and the log are cleared at each measure; the sound capture and the call log hold the last
// fight), so what grows is the game's. HX_SOAK_FIGHTS sets another count of fights for a look
// with a profiler.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/heap.h"
#include "platform/gfx/gpu.h"
#include "tests/e2e/e2e_driver.h"
#include "tests/soak/memory_growth.h"
#include "tests/support/temp_dir.h"

namespace e2e {
E2eGame gGame;
}  // namespace e2e

namespace {

using namespace e2e;

constexpr int kFights = 100;
constexpr int kWindow = 10;  // caches have reached their size by the end of the first ten fights

struct AfterFight {
  MemoryAfterFight memory;
  uint32_t gpuObjects;   // the stand-in's live objects
  uint32_t glRecords;    // the GL back end's live records (0 without it)
  size_t logLines;       // lines the fight and its way there logged
};

std::vector<AfterFight> gAfter;
LogCapture* gLog = nullptr;

// Resident bytes once the C allocator has returned its free pages: what it keeps free depends
// on which thread freed what, and moves by several megabytes from one fight to the next without
// anything live changing.
uint64_t residentBytes() {
  malloc_trim(0);
  unsigned long long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  if (std::fscanf(statm, "%llu %llu", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE));
}

uint64_t engineHeapBytes(E2eGame& game) {
  const hxHeap* heaps[] = {&game.gameHeap,          &game.gfxEngine.heapA,         &game.gfxEngine.heapB,
                           &game.animEngine.heap,   &game.physicsEngine.heap,      &game.audioManager.heap,
                           &game.audioManager.backendHeap, &game.scriptEngine.heap, &game.fileSystem.heap.heap,
                           &game.jobSystem.heap.heap, &game.menuManager.heap,     &game.linePointsHeap};
  uint64_t total = 0;
  for (const hxHeap* heap : heaps) {
    hxHeapStats stats{};
    if (heap->mspace && hxHeapVerify(heap, &stats)) total += stats.footprint - stats.freeBytes;
  }
  return total;
}

// A step of one frame at the chapter start after a fight's result panels.
bool measure(E2eGame& game, int, std::string*) {
  game.menuTicks.clear();
  game.combatTicks.clear();
  game.holdTicks.clear();
  game.everyTick.clear();
  hxGpuContext* gpu = game.gfxEngine.context ? game.gfxEngine.context->context : nullptr;
  const hxGlExecutor* gl = gpu ? hxGlExecutor::of(gpu) : nullptr;
  const uint64_t resident = residentBytes();  // trims the allocator's free pages first
  const struct mallinfo2 allocator = mallinfo2();
  gAfter.push_back({{resident, engineHeapBytes(game), uint64_t(allocator.uordblks) + uint64_t(allocator.hblkhd)},
                    hxGpuLiveObjectTotal(), gl ? gl->recordCount() : 0, gLog ? gLog->count() : 0});
  const AfterFight& a = gAfter.back();
  const auto megabytes = [](uint64_t bytes) { return double(bytes) / double(1u << 20); };
  std::printf("fight %3zu: RSS %8.3f MB, engine heaps %10.6f MB, C allocator %10.6f MB, GPU live objects %u, "
              "GL records %u, log lines %zu\n",
              gAfter.size(), megabytes(a.memory.residentBytes), megabytes(a.memory.heapBytes),
              megabytes(a.memory.mallocBytes), a.gpuObjects, a.glRecords, a.logLines);
  std::fflush(stdout);
  // What a fight logs, once: lines that come back with every fight show here.
  if (gLog && gAfter.size() == 2)
    for (const std::string& line : gLog->messages()) std::printf("  logged: %s", line.c_str());
  if (gLog) gLog->clear();
  return true;
}

int fightCount() {
  const char* text = std::getenv("HX_SOAK_FIGHTS");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : kFights;
}

TEST(FightLoopSoak, MemoryHoldsStillOverAHundredFights) {
  const char* glRun = std::getenv("HX_SOAK_GL");
  const bool onGl = glRun && std::strcmp(glRun, "1") == 0;
  if (onGl) useGlBackEnd();
  const int fights = fightCount();
  const Step kMeasure{"measure", 1, measure};
  std::vector<Step> steps(std::begin(kSteps), std::end(kSteps) - 1);  // through the first results and unlock screen
  steps.push_back(kMeasure);
  for (int i = 1; i < fights; ++i) {
    steps.insert(steps.end(), std::begin(kFightAgainSteps), std::end(kFightAgainSteps));
    steps.push_back(kMeasure);
  }
  steps.push_back(std::end(kSteps)[-1]);  // the quit
  // The driver's own records of a fight (the sound it pulled, the graphics call log) are kept for
  // the last fight only: recording them in every fight shows they stay bounded.
  gGame.logCombatDraws = true;
  gGame.steps = steps.data();
  gGame.stepCount = steps.size();

  TempDir saves;
  LogCapture log;
  gLog = &log;
  int exitCode = -1;
  // A fight and the way back take about 650 frames: a quarter of the play-through's limit on the
  // stand-in; on GL (llvmpipe draws every frame) the whole of the pictures run's.
  ASSERT_EQ(runGame(saves.path(), log, fights * (onGl ? kPixelsRunLimit : kRunLimit / 4), &exitCode), "");
  gLog = nullptr;
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(gGame.failure, "");
  ASSERT_EQ(int(gAfter.size()), fights) << "every fight was played";
  EXPECT_EQ(hxGpuLiveObjectTotal(), 0u);
  if (fights < 2 * kWindow) return;
  std::vector<MemoryAfterFight> memory;
  for (const AfterFight& a : gAfter) memory.push_back(a.memory);
  const std::string grew = memoryGrowth(memory);
  EXPECT_TRUE(grew.empty()) << grew;
  EXPECT_EQ(gAfter.back().gpuObjects, gAfter[kWindow - 1].gpuObjects)
      << "graphics objects live after fight " << kWindow << " and after fight " << fights;
  EXPECT_EQ(gAfter.back().glRecords, gAfter[kWindow - 1].glRecords)
      << "GL records live after fight " << kWindow << " and after fight " << fights;
}

}  // namespace
