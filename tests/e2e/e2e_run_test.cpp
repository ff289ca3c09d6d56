// The sample area played as a person plays it, start to end, through the application entry: the
// one static game object of this process, started on the generated package with a save folder
// that holds a game at level index 2, the clock stepping 1/60 s per frame, pad 0 and the Escape
// key injected through the platform stand-ins, and the sound stand-in's capture sink pulled after
// every frame. The driver (e2e_driver.h) walks its table of steps: Continue on the main menu, the
// chapter start, the fight, the result panels, the unlock screen (the save's records of every
// other area at the run's difficulty make this win clear it), and the quit through the quit
// overlay. Each step has a frame budget; an exhausted one ends the run and names the step and what
// it waited for.
// When HX_E2E_REPORT names a file, the frames per step, the hash of the pulled mix and game.sav are
// written there so two runs can be compared. The fight opens the pause menu with Start and closes
// it again, in every run.
// With HX_E2E_PIXELS=1 the device draws through the GL back end (SDL's offscreen driver, llvmpipe
// on two threads) and the run also checks four frames against their goldens: the fight's sixth
// frame after the first strike, the pause menu's, the area-result panel's and the unlock screen's
// with its lines wiped in; every other check
// stays as it is. A frame costs about 40 times the stand-in's on llvmpipe, so that run draws only
// near its captures, from each one's event to its frame: the pictures are the same bytes as when
// every frame from the chapter start on is drawn, at an eighth of the time (the main menu's
// picture is test_scenes').
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <sstream>

#include "engine/core/save_file.h"
#include "platform/gfx/gpu.h"
#include "tests/e2e/e2e_driver.h"
#include "tests/support/game_saves.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace e2e {
E2eGame gGame;
}  // namespace e2e

namespace {

using namespace e2e;

// The amplitude of the tone at hz in samples taken at 48 kHz (the Goertzel filter).
double toneAmplitude(const std::vector<float>& samples, double hz) {
  const double w = 2.0 * 3.14159265358979323846 * hz / 48000.0, coefficient = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float x : samples) {
    const double s0 = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return samples.empty() ? 0.0 : 2.0 * std::sqrt(std::max(power, 0.0)) / double(samples.size());
}

bool pixelsRun() {
  const char* pixels = std::getenv("HX_E2E_PIXELS");
  return pixels && std::strcmp(pixels, "1") == 0;
}

TEST(E2eRun, TheSampleAreaIsPlayedFromTheMainMenuToTheQuit) {
  const bool pixels = pixelsRun();
  if (pixels) {
    useGlBackEnd();
    for (const Capture* capture : {&kCombatPicture, &kPausePicture, &kResultPanelPicture, &kUnlockPicture})
      gGame.shots.emplace_back(capture);
    gGame.drawNearShots = true;
    gGame.quality = "high";  // the pictures' goldens are the full frame's
  }
  gGame.logCombatDraws = true;
  static float peak = 0;
  gGame.hear = [](E2eGame& game) {
    for (float sample : game.pulled) peak = std::max(peak, std::fabs(sample));
  };
  TempDir saves;
  LogCapture log;
  int exitCode = -1;
  ASSERT_EQ(runGame(saves.path(), log, pixels ? kPixelsRunLimit : kRunLimit, &exitCode), "");
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(gGame.failure, "");
  std::printf("frames run: %d\n", gGame.frames);
  checkShots(gGame);  // before the checks that end the case: a missed frame still writes its picture
  // The quit step ends with the program: its frames count until then.
  if (gGame.failure.empty() && gGame.step + 1 == std::size(kSteps)) gGame.stepFrames.push_back(gGame.frameInStep);
  ASSERT_EQ(gGame.stepFrames.size(), std::size(kSteps)) << "every step ran";
  std::ostringstream frames;
  for (size_t i = 0; i < std::size(kSteps); ++i) frames << kSteps[i].name << '=' << gGame.stepFrames[i] << '\n';
  std::printf("frames per step:\n%s", frames.str().c_str());
  EXPECT_GT(gGame.playerHP, 0.0f) << "the player survives the fight";

  const std::string save = findSave(saves.path(), hxGameSaveFileName);
  ASSERT_NE(save, "") << "game.sav is written";
  const std::vector<uint8_t> bytes = bytesOf(save);
  const SavedPayload<hxSaveGame> saved = gameSaveOf(bytes, save);
  ASSERT_TRUE(saved.read()) << saved.problem;
  const hxSaveGame& held = saved.payload;
  EXPECT_EQ(held.difficulty, kDifficulty);
  EXPECT_EQ(held.levelIndex, kStartLevel + 1);
  const hxAreaRecord& record = held.records.records[kDifficulty * hxAreaSlotCount + kAreaSlot];
  EXPECT_GE(record.grade, 0);
  EXPECT_LE(record.grade, 5);
  // The win cleared difficulty 1: difficulty 3 and costume 1 unlocked, and nothing else (the
  // seeded grades keep the speed controls locked); the screen showed one line for each.
  const int32_t unlocked[hxNewUnlockCount] = {1, 0, 1, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(std::begin(unlocked), std::end(unlocked), gGame.unlockFlags)) << "the level end's flags";
  EXPECT_EQ(gGame.unlockLines, 2u);
  std::printf("the unlock screen's lines wiped in at frame %d of its step\n", gGame.unlockShownAt);
  EXPECT_EQ(held.progress.difficultiesOffered, 3);
  EXPECT_EQ(held.progress.costumesAvailable[1], 1);
  EXPECT_EQ(held.progress.newCostume, 1);
  EXPECT_EQ(held.progress.allBestGrade + held.progress.allGradeOne, 0);
  for (int32_t flag : gGame.newUnlocks) EXPECT_EQ(flag, 0) << "the unlock screen consumed the flags";

  for (const std::string& line : log.messages()) {
    EXPECT_FALSE(missingOrRefused(line)) << line;
    EXPECT_FALSE(luaError(line)) << line;
  }
  // The fight's hits drew the hit effect's particles.
  ASSERT_NE(gGame.hitTextureView, "") << "the hit effect's texture is loaded";
  const int hitDraws = drawsWith(gGame.combatCallLog, gGame.hitTextureView);
  std::printf("draws with the hit effect's texture in the fight: %d\n", hitDraws);
  EXPECT_GT(hitDraws, 0);
  // The fight sounds the combat music's tone, not the chapter start's or the menu's.
  const double combat = toneAmplitude(gGame.combatSound, hxSampleCombatMusicHz);
  const double chapter = toneAmplitude(gGame.combatSound, hxSampleChapterMusicHz);
  const double menu = toneAmplitude(gGame.combatSound, hxSampleMenuMusicHz);
  std::printf("tone amplitudes in the fight: combat %g, chapter start %g, menu %g\n", combat, chapter, menu);
  EXPECT_GT(combat, 1.0e-3);
  EXPECT_GT(combat, 4 * std::max(chapter, menu));
  // The unlock screen stands over the main menu's level with its music. The menu music's fifth
  // (1.5 times its root) is the combat music's root, so the combat music is told by its own fifth.
  const double unlockMenu = toneAmplitude(gGame.unlockSound, hxSampleMenuMusicHz);
  const double unlockOther = std::max(toneAmplitude(gGame.unlockSound, 1.5 * hxSampleCombatMusicHz),
                                      toneAmplitude(gGame.unlockSound, hxSampleChapterMusicHz));
  std::printf("tone amplitudes at the unlock screen: menu %g, combat or chapter start %g\n", unlockMenu, unlockOther);
  EXPECT_GT(unlockMenu, 1.0e-3);
  EXPECT_GT(unlockMenu, 4 * unlockOther);
  EXPECT_EQ(hxGpuLiveObjectTotal(), 0u);
  char sound[64];
  std::snprintf(sound, sizeof(sound), "sound=%08x peak=%.6f\n", gGame.soundHash(), double(peak));
  std::printf("the mix over %zu pulls: %s", gGame.pullHashes.size(), sound);

  // What a second run must repeat: the frames per step, the mix and the save.
  if (const char* report = std::getenv("HX_E2E_REPORT")) {
    std::ofstream out(report, std::ios::binary);
    out << frames.str() << sound << "game.sav=";
    for (uint8_t b : bytes) out << "0123456789abcdef"[b >> 4] << "0123456789abcdef"[b & 15];
    out << '\n';
  }
}

// A crash during a run names where the run was, as a hang does, and still ends the process by its
// signal.
TEST(E2eWatchdog, ACrashNamesTheStepAndFrameAndEndsByItsSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto crash = [] {
    signal(SIGSEGV, SIG_DFL);  // a sanitizer's handler would report instead
    LogCapture log;
    Watchdog watchdog(log);
    watchdog.rearm("the fight", 42);
    raise(SIGSEGV);
  };
  EXPECT_EXIT(crash(), testing::KilledBySignal(SIGSEGV),
              "crash: signal 11 \\(SIGSEGV, raised by the process itself\\) in thread [0-9]+ '[^']*', "
              "step 'the fight', frame 42; the stack:");
}

// ---- the watchdog's bounds, on a clock the cases move by hand and with short limits

std::atomic<Clock::rep> gWatchedTime{0};
Clock::time_point watchedTime() { return Clock::time_point(Clock::duration(gWatchedTime.load())); }

constexpr WatchdogLimits kShortLimits = {std::chrono::seconds(60), std::chrono::seconds(2), std::chrono::seconds(30),
                                         std::chrono::seconds(100)};

// A run as the watchdog sees it: its start-up, then its frames, each with the seconds it takes
// and whether it draws after undrawn ones; what the watchdog says, or null when the run goes on.
struct WatchedFrame {
  int seconds;
  bool firstDraw = false;
};
struct WatchedRun {
  const char* what;
  int startUp;
  std::vector<WatchedFrame> frames;
  const char* said;
};

// The run played on the watchdog's clock; then the watch thread checks it twice more at its end.
// What a case shows lies in its last part: the thread may check the parts before it or not.
void watchRun(const WatchedRun& run) {
  LogCapture log;
  Watchdog watchdog(log, kShortLimits, watchedTime);
  gWatchedTime += Clock::duration(std::chrono::seconds(run.startUp)).count();
  for (size_t i = 0; i < run.frames.size(); ++i) {
    watchdog.rearm("the fight", int(i) + 1, run.frames[i].firstDraw);
    gWatchedTime += Clock::duration(std::chrono::seconds(run.frames[i].seconds)).count();
  }
  const uint64_t checked = watchdog.checks();
  waitUntil("two checks of the watchdog", [&] { return watchdog.checks() >= checked + 2; });
}

TEST(E2eWatchdog, BoundsTheStartUpEachFrameAndEachFirstDrawByTheirOwnLimits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<WatchedFrame> longRun(45, {1});
  const WatchedRun runs[] = {
      {"a start-up longer than a frame, within its own limit", 50, {}, nullptr},
      {"a start-up past its limit", 61, {},
       "the start-up took longer than its limit \\(60 s\\); step 'start-up', frame 0"},
      {"frames within the frame limit", 1, {{1}, {1}, {1}}, nullptr},
      {"a frame past the frame limit", 1, {{1}, {1}, {3}},
       "one frame took longer than its limit \\(2 s\\); step 'the fight', frame 3"},
      {"the first frame past the frame limit", 1, {{3}},
       "one frame took longer than its limit \\(2 s\\); step 'the fight', frame 1"},
      {"a first draw within its own limit", 1, {{1}, {1}, {29, true}}, nullptr},
      {"a first draw past its limit", 1, {{1}, {31, true}},
       "a frame drawing after undrawn ones took longer than its limit \\(30 s\\); step 'the fight', frame 2"},
      {"a frame after a first draw holds the frame limit", 1, {{25, true}, {3}},
       "one frame took longer than its limit \\(2 s\\); step 'the fight', frame 2"},
      {"the run past its limit, every part within its own", 59, longRun,
       "the run took longer than its limit \\(100 s\\); step 'the fight', frame [0-9]+"},
  };
  for (const WatchedRun& run : runs) {
    SCOPED_TRACE(run.what);
    if (run.said) {
      EXPECT_EXIT(watchRun(run), testing::KilledBySignal(SIGABRT), std::string("watchdog: ") + run.said);
    } else {
      EXPECT_EXIT((watchRun(run), std::exit(0)), testing::ExitedWithCode(0), "");
    }
  }
}

}  // namespace
