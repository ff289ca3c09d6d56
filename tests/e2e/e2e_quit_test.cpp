// Quitting the sample area's play-through in each state it passes, in each way a player quits:
// SIGINT and SIGTERM (a terminal's interrupt, a system's stop), the window's close message (what
// its close button becomes) and the quit overlay's confirm, the overlay opened by Escape (also by
// a quick tap of it on a slow machine); and SIGINT during start-up, before the window exists, with
// the program started with SIGINT ignored (a script's background job) or not: it quits at the
// main menu before its first frame. The process holds the one static game
// object, so each case is a process of its own (one ctest entry each, HX_QUIT_CASE names it). The
// run walks the play-through's steps to its state (the driver's, e2e_driver.h), then quits; the
// application entry must return 0 and game.sav must be what the writing rules give: rewritten with
// the next level when the quit finds a combat level that has ended and not yet advanced, and byte
// for byte as it was when the quit began everywhere else, where nothing in the save folder is
// written.
// A crash is no quit: SIGSEGV or SIGABRT sent to the game at the main menu ends it by that signal
// after one line on standard error naming the signal, and the thread's stack, and leaves every file
// of the save folder as it was when the signal came.
#include <SDL.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <csignal>
#include <cstring>
#include <map>
#include <span>

#include "engine/core/save_file.h"
#include "platform/gfx/executor.h"
#include "platform/gfx/gpu.h"
#include "tests/e2e/e2e_driver.h"
#include "tests/support/game_saves.h"
#include "tests/support/temp_dir.h"

namespace e2e {
E2eGame gGame;
}  // namespace e2e

namespace {

using namespace e2e;

enum class Way { Interrupt, Terminate, CloseMessage, Overlay, EscapeTap, InterruptInStartUp, Crash };

struct QuitCase {
  const char* name;  // HX_QUIT_CASE
  std::span<const Step> steps;  // to the state, then the quit
  Way way;
  bool advances;  // game.sav holds the next level afterwards
  bool startedIgnoringInterrupts = false;  // SIGINT ignored when the program starts
  int crash = 0;  // Way::Crash: the fatal signal sent
};

const QuitCase* gCase = nullptr;
std::string gSaveFolder;
std::string gSavesAtCrash;  // a copy of the save folder as the crash signal was sent
std::vector<uint8_t> gSaveAtQuit;  // game.sav as the quit began
std::map<std::string, std::vector<uint8_t>> gFilesAtQuit;  // every file of the save folder then
bool gTapMissed = false;          // the frame after the Escape tap left the quit overlay closed

// Every file under a folder, by its path in the folder, with its bytes.
std::map<std::string, std::vector<uint8_t>> filesUnder(const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), folder).string()] = bytesOf(entry.path().string());
  return files;
}

// The files added, removed or changed from one look at a folder to another.
std::string changedFiles(const std::map<std::string, std::vector<uint8_t>>& before,
                         const std::map<std::string, std::vector<uint8_t>>& after) {
  std::string changed;
  for (const auto& [path, bytes] : after)
    if (!before.count(path) || before.at(path) != bytes) changed += (before.count(path) ? " changed " : " added ") + path;
  for (const auto& [path, bytes] : before)
    if (!after.count(path)) changed += " removed " + path;
  return changed;
}

void noteTheSavesAtTheQuit() {
  gSaveAtQuit = bytesOf(findSave(gSaveFolder, hxGameSaveFileName));
  gFilesAtQuit = filesUnder(gSaveFolder);
}

// ---- the steps to the states that the play-through's own steps do not end in

bool toFirstStrike(E2eGame& game, int n, std::string* waiting) {
  fight(game, n, waiting);
  *waiting = "the player's first strike";
  return firstStrike(game);
}

// The area's result panel has opened; the level ended with its one area, and the chapter's panel,
// which follows the area's as it closes, has not come yet.
bool toAreaResult(E2eGame& game, int n, std::string* waiting) {
  fight(game, n, waiting);
  auto* combat = top<hxGameStateCombat>(game);
  *waiting = "the area-result panel before the chapter's";
  return areaResultOpened(game) && combat && combat->levelEnded && !combat->hud.chapterResult.shown;
}

// The level has ended (with its area) and the chapter's panel is on screen.
bool toLevelEnd(E2eGame& game, int n, std::string* waiting) {
  const bool ended = fight(game, n, waiting);
  auto* combat = top<hxGameStateCombat>(game);
  *waiting = "the level's end with the chapter-result panel on screen";
  return ended && combat && combat->hud.chapterResult.shown;
}

// ---- the quit

// Escape pressed and released 50 ms apart while the game runs at 2 frames a second: both reach the
// window layer as back-end events in the gap before one frame.
void tapEscapeBeforeTheNextFrame() {
  FrameClock::runAtFramesPerSecond(2);
  hxAppWindowTable* windows = hxAppWindows();
  const uint32_t window = windows->count > 0 ? hxWndBackendId(windows->windows[0]) : 0;
  for (bool down : {true, false}) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
}

bool quitNow(E2eGame& game, int n, std::string* waiting) {
  if (n == 1) {
    noteTheSavesAtTheQuit();
    setPad(0);
    switch (gCase->way) {
      case Way::Interrupt: raise(SIGINT); break;
      case Way::Terminate: raise(SIGTERM); break;
      case Way::CloseMessage: {
        hxAppWindowTable* windows = hxAppWindows();
        if (windows->count > 0) hxWndPostMessage(windows->windows[0], hxWndMsgClose, 0, 0);
        break;
      }
      case Way::Overlay:
      case Way::InterruptInStartUp: break;
      case Way::EscapeTap: tapEscapeBeforeTheNextFrame(); break;
      case Way::Crash:
        std::filesystem::copy(gSaveFolder, gSavesAtCrash, std::filesystem::copy_options::recursive);
        kill(getpid(), gCase->crash);  // to the process, as another program sends it
        break;
    }
  }
  if (gCase->way == Way::Crash) {
    *waiting = "the crash to end the process";
    return false;
  }
  if (gCase->way == Way::EscapeTap) {
    *waiting = "the frame after the Escape tap";
    if (n == 1) return false;
    // Else the overlay step presses Escape itself, and the run still quits.
    if (n == 2 && !game.quitOverlayOpen) gTapMissed = true;
  }
  if (gCase->way == Way::Overlay || gCase->way == Way::EscapeTap) return quit(game, n, waiting);
  *waiting = "the windows to close";
  return false;
}

// The signal comes as the graphics device is made, before the window exists.
hxGpuExecutor* interruptDuringStartUp(hxGpuDevice*, hxGpuContext*) {
  noteTheSavesAtTheQuit();
  raise(SIGINT);
  return nullptr;
}

// A frame runs only when the quit asked for in start-up was lost.
bool noFrameAfterTheQuit(E2eGame&, int, std::string* waiting) {
  *waiting = "the window closed before any frame by the quit asked for in start-up";
  return false;
}

constexpr Step kQuit{"quit", 600, quitNow};
constexpr Step kMenu{"main menu", 600, showMainMenu};
constexpr Step kContinue{"continue", 600, confirmContinue};
constexpr Step kChapterStart{"chapter start", 600, confirmChapterStart};
constexpr Step kResults{"result panels", 1800, confirmResults};
constexpr Step kUnlock{"unlock", 600, confirmUnlock};

const Step kInStartUp[] = {{"quit in start-up", 1, noFrameAfterTheQuit}};
const Step kAtMainMenu[] = {kMenu, kQuit};
const Step kCrashAtMainMenu[] = {kMenu, {"signal", 600, quitNow}};
const Step kAtChapterStart[] = {kMenu, kContinue, kQuit};
const Step kInTheFight[] = {kMenu, kContinue, kChapterStart, {"first strike", 3600, toFirstStrike}, kQuit};
const Step kAtAreaResult[] = {kMenu, kContinue, kChapterStart, {"area result", 3600, toAreaResult}, kQuit};
const Step kAtLevelEnd[] = {kMenu, kContinue, kChapterStart, {"level end", 3600, toLevelEnd}, kQuit};
const Step kAtUnlock[] = {kMenu, kContinue, kChapterStart, {"combat", 3600, fight}, kResults, kQuit};
const Step kAtNextChapterStart[] = {kMenu, kContinue, kChapterStart, {"combat", 3600, fight}, kResults, kUnlock, kQuit};

const QuitCase kCases[] = {
    {"main_menu_sigint", kAtMainMenu, Way::Interrupt, false},
    {"main_menu_overlay", kAtMainMenu, Way::Overlay, false},
    {"main_menu_escape_tap", kAtMainMenu, Way::EscapeTap, false},
    {"chapter_start_sigint", kAtChapterStart, Way::Interrupt, false},
    {"chapter_start_overlay", kAtChapterStart, Way::Overlay, false},
    {"fight_sigint", kInTheFight, Way::Interrupt, false},
    {"fight_overlay", kInTheFight, Way::Overlay, false},
    {"area_result_sigint", kAtAreaResult, Way::Interrupt, true},
    {"area_result_overlay", kAtAreaResult, Way::Overlay, true},
    {"level_end_sigint", kAtLevelEnd, Way::Interrupt, true},
    {"level_end_sigterm", kAtLevelEnd, Way::Terminate, true},
    {"level_end_close", kAtLevelEnd, Way::CloseMessage, true},
    {"level_end_overlay", kAtLevelEnd, Way::Overlay, true},
    {"unlock_sigint", kAtUnlock, Way::Interrupt, false},
    {"unlock_overlay", kAtUnlock, Way::Overlay, false},
    {"next_chapter_start_sigint", kAtNextChapterStart, Way::Interrupt, false},
    {"next_chapter_start_overlay", kAtNextChapterStart, Way::Overlay, false},
    {"start_up_sigint", kInStartUp, Way::InterruptInStartUp, false},
    {"start_up_sigint_ignored", kInStartUp, Way::InterruptInStartUp, false, true},
    {"main_menu_sigsegv", kCrashAtMainMenu, Way::Crash, false, false, SIGSEGV},
    {"main_menu_sigabrt", kCrashAtMainMenu, Way::Crash, false, false, SIGABRT},
};

// The case HX_QUIT_CASE names, of the kind the test runs (a crash or a quit), as gCase with its
// steps as the run's; "" when there is one, else why not.
std::string takeNamedCase(bool crash) {
  const char* wanted = std::getenv("HX_QUIT_CASE");
  std::string names;
  for (const QuitCase& c : kCases) {
    if ((c.way == Way::Crash) != crash) continue;
    names += std::string(" ") + c.name;
    if (wanted && std::strcmp(wanted, c.name) == 0) gCase = &c;
  }
  if (!gCase)
    return std::string("HX_QUIT_CASE names no case here (") + (wanted ? wanted : "unset") + "); the cases:" + names;
  gGame.steps = gCase->steps.data();
  gGame.stepCount = gCase->steps.size();
  return "";
}

TEST(E2eQuit, QuittingExitsZeroAndLeavesTheSaveItsRulesGive) {
  ASSERT_EQ(takeNamedCase(false), "");

  TempDir saves;
  gSaveFolder = saves.path();
  if (gCase->startedIgnoringInterrupts) signal(SIGINT, SIG_IGN);
  if (gCase->way == Way::InterruptInStartUp) hxGpuSetExecutorFactory(interruptDuringStartUp);
  LogCapture log;
  int exitCode = -1;
  ASSERT_EQ(runGame(saves.path(), log, kRunLimit, &exitCode), "");
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(gGame.failure, "");
  ASSERT_EQ(gGame.step + 1, gCase->steps.size()) << "the run reached its quit";
  EXPECT_FALSE(gTapMissed) << "a tap of Escape between two frames opens the quit overlay in the next one";

  const std::vector<uint8_t> bytes = bytesOf(findSave(saves.path(), hxGameSaveFileName));
  const SavedPayload<hxSaveGame> saved = gameSaveOf(bytes);
  ASSERT_TRUE(saved.read()) << saved.problem;
  if (!gCase->advances) {
    EXPECT_TRUE(bytes == gSaveAtQuit) << "game.sav is untouched by the quit";
    EXPECT_EQ(changedFiles(gFilesAtQuit, filesUnder(saves.path())), "") << "the quit writes nothing in the save folder";
  } else {
    // The sample's one area, slot 0, finished on difficulty 1: the next level is index 3, whose
    // area (slot 1) is now reached, and the area's record holds a grade.
    EXPECT_EQ(gameSaveOf(gSaveAtQuit).payload.levelIndex, kStartLevel) << "the level had not advanced before the quit";
    const hxSaveGame& held = saved.payload;
    EXPECT_EQ(held.difficulty, kDifficulty);
    EXPECT_EQ(held.levelIndex, kStartLevel + 1);
    EXPECT_EQ(held.progress.areasReached, 2);
    const hxAreaRecord& record = held.records.records[kDifficulty * hxAreaSlotCount + kAreaSlot];
    EXPECT_GE(record.grade, 0);
    EXPECT_LE(record.grade, 5);
  }
  for (const std::string& line : log.messages()) EXPECT_EQ(line.find("not written"), std::string::npos) << line;
  EXPECT_EQ(hxGpuLiveObjectTotal(), 0u);
}

// The run to the main menu in a child process, which the signal ends there. The child is a fork
// (no thread runs before the game starts): it writes into the save folder the parent looks at.
TEST(E2eQuit, ACrashSaysWhatItWasAndLeavesTheSaves) {
  GTEST_FLAG_SET(death_test_style, "fast");
  ASSERT_EQ(takeNamedCase(true), "");
  gGame.crashReportedByTheProgram = true;  // the game's own words, not the driver's
  TempDir saves, savesAtCrash;
  gSaveFolder = saves.path();
  gSavesAtCrash = savesAtCrash.path() + "/saves";
  // One line naming the signal and the thread, then the stack, one frame a line.
  const std::string said = "crash: signal " + std::to_string(gCase->crash) + " \\(SIG" + sigabbrev_np(gCase->crash) +
                           ", raised by the process itself\\) in thread [0-9]+ '[^']*'; the stack:\n"
                           "[^\n]*\\([^)]*\\+0x[0-9a-f]+\\) ?\\[0x[0-9a-f]+\\]\n";
  EXPECT_EXIT(
      {
        signal(gCase->crash, SIG_DFL);  // a sanitizer's handler would report instead
        LogCapture log;
        int exitCode = -1;
        std::fprintf(stderr, "the run: %s\n", runGame(saves.path(), log, kRunLimit, &exitCode).c_str());
        std::exit(3);  // the run ended without the crash
      },
      testing::KilledBySignal(gCase->crash), said);
  const auto atCrash = filesUnder(gSavesAtCrash);
  EXPECT_FALSE(findSave(gSavesAtCrash, hxGameSaveFileName).empty())
      << "the save folder held game.sav as the signal came";
  EXPECT_EQ(changedFiles(atCrash, filesUnder(saves.path())), "") << "the crash changes nothing in the save folder";
}

}  // namespace
