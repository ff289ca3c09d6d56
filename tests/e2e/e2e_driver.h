// The driver of the sample area's play-through, shared by the end-to-end test, the scene runs, the
// benchmark and the soak's loop of fights: the one game object's class (each executable defines
// gGame), pad 0 and the Escape key injected through the platform stand-ins, the frame clock, the
// watchdog, the tables of steps, the menu routes (a route is a list of page and row choices, walked
// by one function) and the captures (the back buffer as presented, a fixed count of frames after a
// game event).
// The driver runs on the main thread between frames (after a frame tick returns, before the next
// starts): the services and render jobs write the world on the workers while a frame runs.
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "action/data/game_data.h"
#include "action/data/save_game.h"
#include "action/game_action.h"
#include "action/game_state_chapter_start.h"
#include "action/game_state_combat.h"
#include "action/game_state_cutscene.h"
#include "action/game_state_main_menu.h"
#include "action/game_state_unlock.h"
#include "action/game_state_upgrade.h"
#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/folders.h"
#include "engine/core/hash.h"
#include "engine/core/fourcc.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/render/camera.h"
#include "engine/render/gfx_device.h"
#include "engine/script/script_component.h"
#include "engine/script/script_object.h"
#include "engine/shell/app_main.h"
#include "engine/shell/app_window.h"
#include "platform/gfx/context.h"
#include "platform/gfx/gl/gl_backend.h"
#include "platform/gfx/gl/gl_executor.h"
#include "platform/os/crash.h"
#include "platform/pad/pad.h"
#include "platform/sound/sound.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "tests/pixels/golden_image.h"
#include "tests/sample/picture.h"
#include "tests/sample/picture_moves.h"
#include "tests/sample/sample_run.h"
#include "tests/support/frame_clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/wait.h"
#include "tools/sample/sample_combat.h"

namespace e2e {

constexpr uint32_t kFramesPerPull = 800;  // 1/60 s at the capture sink's 48 kHz
constexpr int kStartLevel = 2;
constexpr int kDifficulty = 1;
constexpr uint32_t kAreaSlot = 0;

// ---- injected input: pad 0 through the pad stand-in's source, Escape through the window

struct PadInput {
  std::mutex lock;  // the engine reads the pads on a worker
  hxPadReading reading{};
};
inline PadInput gPad;
// A run that plays on the keyboard alone: pad 0 reads as not connected.
inline bool gNoPad = false;

inline bool readPad(void*, uint32_t pad, hxPadReading* reading) {
  if (pad != 0 || gNoPad) return false;
  std::lock_guard<std::mutex> hold(gPad.lock);
  *reading = gPad.reading;
  return true;
}

// The walks the stick makes toward ground directions (walkToward), held as the player's script
// holds them; any other stick let go of them.
inline PictureMoves gMoves;

inline void setPadReading(uint32_t buttons, float stickX, float stickY) {
  std::lock_guard<std::mutex> hold(gPad.lock);
  gPad.reading = {};
  gPad.reading.buttons = buttons;
  // The controller's y points down.
  gPad.reading.axes[hxPadAxisLeftX] = int16_t(std::lround(stickX * 32767.0f));
  gPad.reading.axes[hxPadAxisLeftY] = int16_t(std::lround(-stickY * 32767.0f));
}
inline void setPad(uint32_t buttons, float stickX = 0, float stickY = 0) {
  gMoves.letGo();
  setPadReading(buttons, stickX, stickY);
}

inline uint32_t bit(hxPadButton button) { return 1u << button; }

// A tap every 16 frames, held for 4: each one is a press and a release the menus act on.
inline uint32_t tap(int frameInStep, hxPadButton button) { return frameInStep % 16 < 4 ? bit(button) : 0; }

inline void postKey(uint32_t message, uint32_t key) {
  hxAppWindowTable* windows = hxAppWindows();
  if (windows->count > 0) hxWndPostMessage(windows->windows[0], message, key, 0);
}

// The capture sink pulled by the driver, the frame clock and pad 0's source, before the game
// starts; removeStandIns puts the clock and the pads back after it.
inline void installStandIns() {
  const hxSndSinkConfig capture{hxSndSinkCapture, 0, nullptr, nullptr};
  hxSndSetSink(&capture);
  FrameClock::install();
  const hxPadSource pads{readPad, nullptr, nullptr};
  hxPadSetSource(&pads);
  setPad(0);
}

inline void removeStandIns() {
  FrameClock::remove();
  hxPadSetSource(nullptr);
}

// ---- the watchdog: a hang inside a frame (a job wait, a voice destroy) fails with its place named,
// and so does a crash

using Clock = std::chrono::steady_clock;
// The limits come from the build (hx_e2e_limits in tests/e2e/CMakeLists.txt), which sets each
// run's ctest timeout from the same numbers and stretches them all by the build's slowdown, so a
// sanitized or loaded run is not failed on time alone and the watchdog fires before ctest does.
#if !defined(HX_E2E_FRAME_SECONDS) || !defined(HX_E2E_RUN_SECONDS) || !defined(HX_E2E_PIXELS_SECONDS) || \
    !defined(HX_E2E_NEW_GAME_SECONDS) || !defined(HX_E2E_START_UP_SECONDS) || !defined(HX_E2E_FIRST_DRAW_SECONDS)
#error "link hx_e2e_limits: the play-throughs' time limits"
#endif
constexpr auto kFrameLimit = std::chrono::seconds(HX_E2E_FRAME_SECONDS);
constexpr auto kStartUpLimit = std::chrono::seconds(HX_E2E_START_UP_SECONDS);
constexpr auto kFirstDrawLimit = std::chrono::seconds(HX_E2E_FIRST_DRAW_SECONDS);
constexpr auto kRunLimit = std::chrono::seconds(HX_E2E_RUN_SECONDS);
// A run that draws through the GL back end: the scenes, and the play-through with HX_E2E_PIXELS=1.
constexpr auto kPixelsRunLimit = std::chrono::seconds(HX_E2E_PIXELS_SECONDS);
// The play-through from New Game to the chapter's end, with its drawn windows.
constexpr auto kNewGameRunLimit = std::chrono::seconds(HX_E2E_NEW_GAME_SECONDS);

// The wall time each part of a run may take before the watchdog ends it.
struct WatchdogLimits {
  Clock::duration startUp;    // from the watchdog's start to the first frame tick's
  Clock::duration frame;      // one frame, from its tick's start to the next tick's
  Clock::duration firstDraw;  // a frame that draws after frames that did not: llvmpipe compiles its programs
  Clock::duration run;        // the whole run
};
// The build's limits, with the run's own.
constexpr WatchdogLimits runLimits(Clock::duration run) { return {kStartUpLimit, kFrameLimit, kFirstDrawLimit, run}; }

class Watchdog {
 public:
  // Where the watchdog reads the time: the steady clock, or a test's.
  using Now = Clock::time_point (*)();
  explicit Watchdog(const LogCapture& log, Clock::duration runLimit = kRunLimit) : Watchdog(log, runLimits(runLimit)) {}
  Watchdog(const LogCapture& log, const WatchdogLimits& limits, Now now = Clock::now)
      : log_(log), limits_(limits), now_(now), start_(now()),
        deadline_((start_ + limits.startUp).time_since_epoch().count()) {
    thread_ = std::thread([this] { watch(); });
    catchCrashes(true);
  }
  ~Watchdog() {
    catchCrashes(false);
    stop_ = true;
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // As a frame tick begins: frame (counted from 1) of step starts now; firstDraw when it draws
  // after frames that did not. Until the first call the run is in its start-up.
  void rearm(const char* step, int frame, bool firstDraw = false) {
    const Part part = firstDraw ? FirstDraw : Frame;
    step_ = step;
    frame_ = frame;
    deadline_ = (now_() + limits_.*kParts[part].limit).time_since_epoch().count();
    part_ = part;
  }

  // The watch thread's checks so far: a test that moves its clock waits for the next one.
  uint64_t checks() const { return checks_; }

  // Crashes are left to the program's own report (its line then names no step).
  void leaveCrashesToTheProgram() { catchCrashes(false); }

 private:
  enum Part { StartUp, Frame, FirstDraw, Run, InTime };
  struct PartOfRun {
    const char* what;
    Clock::duration WatchdogLimits::*limit;
  };
  static constexpr PartOfRun kParts[] = {{"the start-up", &WatchdogLimits::startUp},
                                         {"one frame", &WatchdogLimits::frame},
                                         {"a frame drawing after undrawn ones", &WatchdogLimits::firstDraw},
                                         {"the run", &WatchdogLimits::run}};

  // The part of the run that has taken longer than its limit at now; InTime while none has.
  Part overdue(Clock::time_point now) const {
    // rearm writes the deadline before its part, and this reads them the other way round: a
    // deadline is named by its own part (a new deadline read under the old part is not yet due).
    const Part part = part_;
    if (now.time_since_epoch().count() > deadline_) return part;
    return now - start_ > limits_.run ? Run : InTime;
  }

  void watch() {
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const Part part = overdue(now_());
      if (part != InTime) fire(part);
      ++checks_;
    }
  }

  [[noreturn]] void fire(Part part) {
    std::fprintf(stderr,
                 "watchdog: %s took longer than its limit (%lld s); step '%s', frame %d; the log's last lines:\n",
                 kParts[part].what,
                 (long long)std::chrono::duration_cast<std::chrono::seconds>(limits_.*kParts[part].limit).count(),
                 step_.load(), frame_.load());
    const std::vector<std::string> lines = log_.messages();
    for (size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i)
      std::fprintf(stderr, "  %s", lines[i].c_str());
    std::fflush(stderr);
    std::abort();
  }

  // A crash (a fatal signal in any thread) is reported as the program reports it (the signal, the
  // thread and its stack: platform/os/crash.h), and the line names the step and frame the run was
  // in. Where a handler is already in place (a sanitizer's) it is left to report.
  void catchCrashes(bool on) {
    if (on == catching_) return;
    catching_ = on;
    if (on) {
      hxOsCatchCrashes();
      hxOsSetCrashNote(noteCrash, this);
    } else {
      hxOsSetCrashNote(nullptr, nullptr);
      hxOsReleaseCrashes();
    }
  }
  // Inside the signal handler: async-signal-safe writes only.
  static void noteCrash(void* user) {
    const Watchdog* dog = static_cast<const Watchdog*>(user);
    hxOsSay(", step '");
    hxOsSay(dog->step_.load());
    hxOsSay("', frame ");
    hxOsSayNumber(dog->frame_.load());
  }

  const LogCapture& log_;
  const WatchdogLimits limits_;
  const Now now_;
  const Clock::time_point start_;
  std::atomic<Clock::rep> deadline_;  // of the part the run is in
  std::atomic<Part> part_{StartUp};
  std::atomic<const char*> step_{"start-up"};
  std::atomic<int> frame_{0};
  std::atomic<uint64_t> checks_{0};
  std::atomic<bool> stop_{false};
  bool catching_ = false;
  std::thread thread_;
};

inline Watchdog* gWatchdog = nullptr;

// ---- the driver's steps

class E2eGame;
void tick(void* user);

// A picture the run takes: the back buffer as presented, a fixed count of frames after a game
// event, never a wall time. happened is checked between frames and stays true once it was.
struct Capture {
  const char* golden;  // tests/pixels/golden/<golden>.png
  const char* event;   // what the capture waits for, for the failure message
  bool (*happened)(E2eGame& game);
  int after;  // frames from the frame the event was seen after to the frame captured
};

// One capture of a run, as it went.
struct Shot {
  explicit Shot(const Capture* c) : capture(c) {}
  const Capture* capture;
  int eventFrame = -1;  // the run's frame the event was first seen after; -1 not yet
  bool taken = false;   // image is the captured frame
  std::string missed;   // why the run ended before its frame; image is then the last frame
  Image image{0, 0};
};

struct Step {
  const char* name;
  int budget;  // frames
  // Sets this frame's input; true once the step's end is reached. waiting says what it waits for.
  bool (*act)(E2eGame& game, int frameInStep, std::string* waiting);
};

inline Vector3 positionOf(const hxGameEntity* entity) {
  const Matrix4x4* m = entity ? entity->getWorldTransform() : nullptr;
  return m ? Vector3{m->m[12], m->m[13], m->m[14]} : Vector3{0, 0, 0};
}

// Where a standing figure of the sample lands in a camera's picture, in normalised device
// coordinates (y up): its feet (the entity's origin lies halfway up its 1.8 m) and the top of its
// head, and the larger distance of the two from the picture's vertical centre line.
struct FigureInPicture {
  float feet = 0, head = 0, side = 0;
};
inline FigureInPicture figureInPicture(const hxGfxCamera& camera, const hxGameEntity* figure) {
  const Vector3 at = positionOf(figure);
  const InPicture feet = inPicture(camera, {at.x, at.y - hxSampleCharacterCentre, at.z});
  const InPicture head = inPicture(camera, {at.x, at.y + hxSampleCharacterCentre, at.z});
  return {feet.y, head.y, std::max(std::fabs(feet.x), std::fabs(head.x))};
}

class E2eGame final : public hxGameAction {
 public:
  E2eGame();
  bool init(const hxEngineConfig* config) override {
    const bool started = hxGameAction::init(config);
    // The window's frame callback is wrapped, so the driver runs on the main thread between
    // frames.
    hxAppWindowTable* windows = hxAppWindows();
    if (started && windows->count == 1) {
      frameTick = windows->listeners[0].onFrame;
      windows->listeners[0].onFrame = tick;
    }
    if (started && (drawFrom || drawNearShots)) setDrawing(false);
    return started;
  }

  void betweenFrames();
  // Every audio batch posted so far has run its handlers on the audio thread.
  bool audioBatchesRun() const {
    for (const hxAudioBatch* posted : audioManager.pending)
      if (!posted->done.load(std::memory_order_acquire)) return false;
    return true;
  }
  // The back buffer as the last present showed it; empty without a swap chain.
  Image backBuffer();
  void takeShots();
  void missShots(const std::string& why);
  // Turns the GL back end's draws on or off (nothing without it).
  void setDrawing(bool on);
  bool inStep(bool (*act)(E2eGame&, int, std::string*)) const { return step < stepCount && steps[step].act == act; }

  std::vector<int> stepFrames;  // frames each finished step took
  std::string failure;          // the exhausted step and what it waited for
  int frames = 0;
  float playerHP = -1;
  // The benchmark's: frames held at the main menu once its screen is built, idle frames at the
  // next chapter start before the quit, and the cost of the frame ticks at the menu, in the fight
  // and in that hold.
  int holdAtMenu = 0;
  int menuBuiltAt = 0;   // the frame of the menu step its screen was first seen built
  int menuOpenedAt = 0;  // the frame of the menu step its opening was first seen finished
  int holdAtEnd = 0;
  bool holdAsLongAsFight = false;  // holdAtEnd becomes the fight's frame count
  // The test's: the graphics stand-in's call log over the fight, and the device name of the hit
  // effect's texture view as the fight ends.
  bool logCombatDraws = false;
  std::string combatCallLog, hitTextureView;
  std::vector<float> combatSound;  // the left channel pulled after the last fight's frames, 48 kHz
  std::vector<float> unlockSound;  // the same after the unlock screen's frames
  std::vector<float> pulled;       // the frame's pull from the capture sink, one buffer for the run
  // The FNV-1a of each frame's pull, in order: two runs that heard the same have the same list.
  std::vector<uint32_t> pullHashes;
  uint32_t soundHash() const { return hxHashFnv1a(pullHashes.data(), pullHashes.size() * sizeof(uint32_t)); }
  void (*hear)(E2eGame& game) = nullptr;  // called with each frame's pull, before the step acts
  // What a test case's steps and hear hook keep between frames, owned by the case; the driver
  // never reads it.
  void* run = nullptr;
  // One frame tick: wall time, the main thread's CPU time and the whole process's (every thread).
  struct FrameCost {
    double wall, mainCpu, allCpu;
  };
  std::vector<FrameCost> menuTicks, combatTicks, holdTicks;
  // Every frame tick in order with its phase: 's' under the logo splash, 'm' at the main menu once
  // its opening finished, 'c' in the fight, 'h' in the hold at the end, 'o' any other.
  std::vector<std::pair<char, FrameCost>> everyTick;
  Clock::time_point started;        // set by the benchmark before the application entry
  double firstFrameSeconds = 0;     // from then to the end of the first frame tick (its present)
  void (*frameTick)(void*) = nullptr;
  // The run's table of steps: the play-through's unless a scene run sets its own.
  const Step* steps;
  size_t stepCount;
  std::vector<Shot> shots;  // the captures the run takes
  bool onGl = false;        // the device draws through the GL back end
  // A run that needs the pictures of its later frames only: its draws are skipped until this is
  // first true between frames and, when it takes captures, once every one is taken. Null: every
  // frame is drawn.
  bool (*drawFrom)(E2eGame& game) = nullptr;
  bool drawing = true;
  bool drewLastFrame = false;  // the last frame tick ran with drawing on
  // A run whose captures lie far apart: only each capture's window is drawn, from the frame after
  // its event to its frame; every other frame is not.
  bool drawNearShots = false;
  // A run that starts with an empty save folder: no start profile is written.
  bool freshSaveFolder = false;
  // A run whose crash the program reports alone: the watchdog adds no step and frame to it.
  bool crashReportedByTheProgram = false;
  // The run's HX_QUALITY ("high", "low"); null: unset, whatever the environment held.
  const char* quality = nullptr;
  int startLevel = kStartLevel;  // the start profile's level index
  bool lastFrameDue = false;  // a stopped run draws one frame more for its missed captures
  size_t step = 0;
  int frameInStep = 0;
  bool finished = false;
  int tappedButton = hxPadButtonB;  // the button of the current tap (tapWanted)
  // The fight's pause, frames of the fight step (0: not yet): the first strike seen, the pause
  // menu seen open, the press that closes it begun; pauseDone once the fight runs again.
  int strikeSeenAt = 0, pauseOpenedAt = 0, pauseClosingAt = 0;
  bool pauseDone = false;
  // The unlock screen: the new-unlock flags as the level's end set them, the lines its screen
  // built, and the frame of the unlock step its lines were first seen wiped in (0: not yet).
  int32_t unlockFlags[hxNewUnlockCount] = {};
  uint64_t unlockLines = 0;
  int unlockShownAt = 0;
};

// The one game object of the process, as the program holds it: defined by the executable.
extern E2eGame gGame;

template <class State>
State* top(E2eGame& game) {
  return dynamic_cast<State*>(game.topState());
}

// ---- the game events the captures count from

// The main menu's screen built, its logo splash gone (the first entry) and the game's fade in
// from black finished (a later entry).
inline bool mainMenuOpened(E2eGame& game) {
  auto* menu = top<hxGameStateMainMenu>(game);
  return menu && menu->screen.built && game.startupMarker <= 0.0f && !game.fadeActive;
}

// The shop's screen built on its first tab and the fade in from black finished.
inline bool shopOpened(E2eGame& game) {
  auto* shop = top<hxGameStateUpgrade>(game);
  return shop && shop->screen.built && !game.fadeActive;
}

inline float scriptNumber(hxGameEntity* entity, const char* name) {
  hxGameEntityComponent* c = entity ? entity->getComponent(hxFourCC("scpt")) : nullptr;
  hxScriptObject* object = c ? hxScriptComponentInstance(c) : nullptr;
  float value = -1;
  if (object) object->getFloat(name, &value);
  return value;
}

inline void setScriptNumber(hxGameEntity* entity, const char* name, float value) {
  hxGameEntityComponent* c = entity ? entity->getComponent(hxFourCC("scpt")) : nullptr;
  if (hxScriptObject* object = c ? hxScriptComponentInstance(c) : nullptr) object->setFloat(name, value);
}

// The player's script counted its first hit: the frame its strike fired the hit effect.
inline bool firstStrike(E2eGame& game) {
  auto* combat = top<hxGameStateCombat>(game);
  return combat && combat->player && scriptNumber(combat->player, "hits") >= 1.0f;
}

// The area-result panel shown and faded in whole (its clock, 4 units a second, past 1).
inline bool areaResultOpened(E2eGame& game) {
  auto* combat = top<hxGameStateCombat>(game);
  return combat && combat->hud.areaResult.shown && combat->hud.areaResult.clock >= 1.0f;
}

// The unlock screen built and every one of its lines revealed by its wipe.
inline bool unlockLinesShown(E2eGame& game) {
  auto* unlock = top<hxGameStateUnlock>(game);
  return unlock && unlock->screen.built && unlock->screen.lines.size > 0 &&
         unlock->screen.currentLine >= int64_t(unlock->screen.lines.size);
}

inline const Capture kMainMenuPicture{"scene_main_menu", "the main menu's opening finished", mainMenuOpened, 60};
inline const Capture kShopPicture{"scene_shop", "the shop's opening finished", shopOpened, 30};
inline const Capture kCombatPicture{"scene_combat", "the player's first strike starting its hit effect", firstStrike,
                                    6};
inline const Capture kResultPanelPicture{"scene_result_panel", "the area-result panel's opening finished",
                                         areaResultOpened, 30};
inline const Capture kUnlockPicture{"scene_unlock", "the unlock screen's lines wiped in", unlockLinesShown, 30};

// The combat pause menu shown and faded in whole over the paused fight.
inline bool pauseMenuOpened(E2eGame& game) {
  auto* combat = top<hxGameStateCombat>(game);
  return combat && combat->paused && combat->hud.pauseMenu.open >= 1.0f;
}

// The selected row's description unrolls once the menu is open: a quarter of a second at 4 a
// second, well inside the frames waited.
inline const Capture kPausePicture{"scene_pause", "the combat pause menu's opening finished", pauseMenuOpened, 30};
// Frames from the fight's picture to the press that opens the pause menu.
constexpr int kPauseAfterCombatPicture = 30;

// A step that ends at a capture's frame: true from the capture's count of frames after its
// event on; seenAt keeps the frame of the step the event was first seen in.
inline bool heldFor(E2eGame& game, const Capture& capture, int n, int* seenAt) {
  if (*seenAt == 0 && capture.happened(game)) *seenAt = n;
  return *seenAt != 0 && n >= *seenAt + capture.after;
}

// ---- the driver's steps

// The menu is held to its picture's frame in every run (the runs that compare frames per step
// must agree with the one that takes the picture), and by the benchmark for its hold.
inline bool showMainMenu(E2eGame& game, int n, std::string* waiting) {
  setPad(0);
  auto* menu = top<hxGameStateMainMenu>(game);
  *waiting = "the main menu's screen";
  if (!menu || !menu->screen.built) return false;
  if (game.menuBuiltAt == 0) game.menuBuiltAt = n;
  *waiting = "the main menu's opening and " + std::to_string(kMainMenuPicture.after) + " frames more";
  if (!heldFor(game, kMainMenuPicture, n, &game.menuOpenedAt)) return false;
  *waiting = "the end of the hold at the main menu";
  return n >= game.menuBuiltAt + game.holdAtMenu;
}

inline bool confirmContinue(E2eGame& game, int n, std::string* waiting) {
  setPad(tap(n, hxPadButtonB));
  *waiting = "the chapter start of level " + std::to_string(kStartLevel);
  return top<hxGameStateChapterStart>(game) && game.context->levelIndex == kStartLevel;
}

inline bool confirmChapterStart(E2eGame& game, int n, std::string* waiting) {
  setPad(tap(n, hxPadButtonB));
  *waiting = "the combat state";
  return top<hxGameStateCombat>(game) != nullptr;
}

// The pause menu opened and closed again with Start, in every fight, at frames counted from the
// first strike, so every run spends the same frames on it whether it takes the pictures or not:
// one press kPauseAfterCombatPicture frames after the fight's picture, one press once the pause
// picture's frame has passed. True while it holds the fight's own input back.
inline bool pauseInFight(E2eGame& game, const hxGameStateCombat& combat, int n, std::string* waiting) {
  if (game.pauseDone) return false;
  if (game.strikeSeenAt == 0 && firstStrike(game)) game.strikeSeenAt = n;
  const int openAt = game.strikeSeenAt + kCombatPicture.after + kPauseAfterCombatPicture;
  if (game.strikeSeenAt == 0 || n < openAt) return false;
  constexpr int kHeld = 4;  // frames Start is held; the pause acts on its release
  if (game.pauseOpenedAt == 0) {
    if (pauseMenuOpened(game)) game.pauseOpenedAt = n;
    setPad(n < openAt + kHeld ? bit(hxPadButtonStart) : 0);
    *waiting = "the pause menu's opening";
    return true;
  }
  if (n < game.pauseOpenedAt + kPausePicture.after) {
    setPad(0);
    *waiting = "the pause menu's picture";
    return true;
  }
  if (game.pauseClosingAt == 0) game.pauseClosingAt = n;
  setPad(n < game.pauseClosingAt + kHeld ? bit(hxPadButtonStart) : 0);
  *waiting = "the pause menu's close";
  game.pauseDone = n >= game.pauseClosingAt + kHeld && !combat.paused;
  return !game.pauseDone;
}

// The stick for one frame that walks the player toward the ground direction (dx, dz) as the view
// shows it (the state's camera: the picture last drawn, which the player's script reads next),
// through the ways a walk under way holds (gMoves).
inline void walkToward(const hxGfxCamera* view, float dx, float dz) {
  const Stick stick = gMoves.stickToward(view, dx, dz);
  setPadReading(0, stick.x, stick.y);
}

// The pad for one frame of a fight: the stick toward target as the view shows it until it stands
// within reach, then the light attack pressed 2 frames in 20; nothing without both.
inline void approachAndStrike(const hxGfxCamera* view, const hxGameEntity* player, const hxGameEntity* target, int n) {
  if (!player || !target) {
    setPad(0);
    return;
  }
  const Vector3 a = positionOf(player), b = positionOf(target);
  const float dx = b.x - a.x, dz = b.z - a.z, d = std::sqrt(dx * dx + dz * dz);
  if (d > 0.75f * hxSampleReach)
    walkToward(view, dx, dz);
  else
    setPad(n % 20 < 2 ? bit(hxPadButtonX) : 0);
}

inline bool fight(E2eGame& game, int n, std::string* waiting) {
  auto* combat = top<hxGameStateCombat>(game);
  hxGameEntity* enemy = combat && combat->world ? combat->world->getDynamicEntity("Enemy") : nullptr;
  if (combat && combat->player) game.playerHP = scriptNumber(combat->player, "HP");
  *waiting = "the level's end; enemy HP " + std::to_string(int(scriptNumber(enemy, "HP")));
  if (!combat) {
    *waiting = "the combat state, which left before the level's end";
    return false;
  }
  hxGpuContext* gpu = game.gfxEngine.context ? game.gfxEngine.context->context : nullptr;
  // What a fight records is the last fight's: a run of many fights holds one.
  if (n == 1) {
    game.combatSound.clear();
    game.strikeSeenAt = game.pauseOpenedAt = game.pauseClosingAt = 0;
    game.pauseDone = false;
  }
  if (n == 1 && game.logCombatDraws && gpu) {
    gpu->clearCallLog();
    gpu->setCallLog(true);
  }
  if (combat->levelEnded) {
    setPad(0);
    std::copy(std::begin(game.newUnlocks), std::end(game.newUnlocks), game.unlockFlags);
    if (game.logCombatDraws && gpu) {
      game.combatCallLog = gpu->callLog();
      gpu->setCallLog(false);
      if (const hxTexture* texture = game.gfxEngine.textureCache.find(hxSampleHitTexture))
        game.hitTextureView = texture->view ? texture->view->name() : "";
    }
    return true;
  }
  if (pauseInFight(game, *combat, n, waiting)) return false;
  approachAndStrike(combat->frameCamera(), combat->player, enemy, n);
  return false;
}

// Done at the next chapter start, or at the unlock screen when the level's end unlocked something.
inline bool confirmResults(E2eGame& game, int n, std::string* waiting) {
  // Released once the panels are leaving: the next screen acts on a confirm's release and would
  // take one pressed here for its own.
  auto* combat = top<hxGameStateCombat>(game);
  setPad(combat && !combat->leaving ? tap(n, hxPadButtonB) : 0);
  *waiting = "the unlock screen or the chapter start of level " + std::to_string(kStartLevel + 1);
  return top<hxGameStateUnlock>(game) ||
         (top<hxGameStateChapterStart>(game) && game.context->levelIndex == kStartLevel + 1);
}

// The unlock screen's lines left to wipe in and held to its picture's frame in every run (the
// runs that compare frames per step must agree with the one that takes the picture), then one
// confirm; done at the next chapter start, which must not come without the screen.
inline bool confirmUnlock(E2eGame& game, int n, std::string* waiting) {
  const std::string next = "the chapter start of level " + std::to_string(kStartLevel + 1);
  if (top<hxGameStateChapterStart>(game) && game.context->levelIndex == kStartLevel + 1) {
    setPad(0);
    *waiting = "the unlock screen, which " + next + " came without";
    return game.unlockShownAt != 0;
  }
  auto* unlock = top<hxGameStateUnlock>(game);
  *waiting = "the unlock screen";
  if (!unlock || !unlock->screen.built) {
    setPad(0);
    return false;
  }
  game.unlockLines = unlock->screen.lines.size;
  *waiting = "the unlock screen's lines and " + std::to_string(kUnlockPicture.after) + " frames more";
  if (!heldFor(game, kUnlockPicture, n, &game.unlockShownAt)) {
    setPad(0);
    return false;
  }
  // Released while the screen leaves (as confirmResults does).
  setPad(unlock->leaving ? 0 : tap(n - game.unlockShownAt - kUnlockPicture.after, hxPadButtonB));
  *waiting = next;
  return false;
}

inline bool quit(E2eGame& game, int n, std::string* waiting) {
  if (n <= game.holdAtEnd) {
    setPad(0);
    *waiting = "the end of the hold";
    return false;
  }
  *waiting = "the windows to close";
  if (!game.quitOverlayOpen) {
    // Escape pressed and released, again every 30 frames until the overlay shows.
    setPad(0);
    if (n % 30 == 1) postKey(hxWndMsgKeyDown, hxVkEscape);
    if (n % 30 == 2) postKey(hxWndMsgKeyUp, hxVkEscape);
    *waiting = "the quit overlay";
    return false;
  }
  // The overlay opens on cancel: right to confirm, then confirm.
  setPad(tap(n, game.quitOverlay.selection == 1 ? hxPadButtonB : hxPadButtonDpadRight));
  return false;
}

// ---- menu routes: a way through one of the game's menus as data, and the one walk along it

// A tap of the button wanted when the tap's press begins, held through that press: a menu that
// acts on the press (a list's move) does not see a second button in the same tap.
inline void tapWanted(E2eGame& game, int n, hxPadButton wanted) {
  if (n % 16 == 0 || n == 1) game.tappedButton = wanted;
  setPad(n % 16 < 4 ? bit(hxPadButton(game.tappedButton)) : 0);
}

// One choice of a route: on page, the selection moved to entry, then confirmed. entry is what the
// page lists: an entry id on the main menu's main list (hxMainMenuEntry) and difficulty lists,
// whose rows skip the entries not offered; a row on every other list.
struct MenuChoice {
  int32_t page;
  int64_t entry;
};

// The moves a walk makes, each one tap.
enum class MenuMove { Down, Up, Confirm, Back };

// A menu as the walk reads it between frames.
struct RouteMenu {
  const char* name;  // for a failure message
  // The page shown and the selected row; false while the menu is not on screen, is leaving or
  // takes no input yet.
  bool (*read)(E2eGame& game, int32_t* page, int64_t* selected);
  // The row of entry on the page shown.
  int64_t (*rowOf)(E2eGame& game, int32_t page, int64_t entry);
};

// A route: its menu and its choices in the order they are made.
struct MenuRoute {
  const RouteMenu* menu;
  std::span<const MenuChoice> choices;
};

// The row holding id in a main-menu list's descriptions; the selection itself when none does.
inline int64_t rowOfId(const hxMainMenuDescriptionSet& set, const hxUIScrollList& list, int64_t id) {
  for (uint64_t i = 0; i < set.ids.size; ++i)
    if (set.ids[i] == id) return int64_t(i);
  return list.selected;
}

// The main menu's pages (hxMainMenuPage).
inline const RouteMenu kMainMenu{
    "the main menu",
    [](E2eGame& game, int32_t* page, int64_t* selected) {
      auto* menu = top<hxGameStateMainMenu>(game);
      if (!menu || menu->leaving) return false;
      const hxMainMenuScreen& screen = menu->screen;
      *page = screen.page;
      switch (screen.page) {
        case MainMenuPageMain: *selected = screen.mainList.selected; break;
        case MainMenuPageNewGame:
        case MainMenuPageAreaDifficulty: *selected = screen.difficultyList.selected; break;
        // The screen takes no selection as the first area.
        case MainMenuPageAreas: *selected = std::max<int64_t>(0, screen.areaList.selected); break;
        case MainMenuPageOptions: *selected = screen.optionsList.selected; break;
        default: *selected = 0; break;  // a page without a list
      }
      return true;
    },
    [](E2eGame& game, int32_t page, int64_t entry) {
      const hxMainMenuScreen& screen = top<hxGameStateMainMenu>(game)->screen;
      if (page == MainMenuPageMain) return rowOfId(screen.mainDescriptions, screen.mainList, entry);
      if (page == MainMenuPageNewGame || page == MainMenuPageAreaDifficulty)
        return rowOfId(screen.difficultyDescriptions, screen.difficultyList, entry);
      return entry;
    }};

inline int64_t sameRow(E2eGame&, int32_t, int64_t entry) { return entry; }

// The chapter start's choices (hxChapterStartChoice), one page.
inline const RouteMenu kChapterStartMenu{"the chapter start",
                                         [](E2eGame& game, int32_t* page, int64_t* selected) {
                                           auto* chapter = top<hxGameStateChapterStart>(game);
                                           if (!chapter || chapter->leaving) return false;
                                           *page = 0;
                                           *selected = chapter->screen.list.selected;
                                           return true;
                                         },
                                         sameRow};

// The combat pause menu (hxHudPauseMenuPage, its options hxHudPauseMenuOption) once it has
// opened whole.
inline const RouteMenu kCombatPauseMenu{"the combat pause menu",
                                        [](E2eGame& game, int32_t* page, int64_t* selected) {
                                          auto* combat = top<hxGameStateCombat>(game);
                                          if (!combat || !combat->paused || combat->hud.pauseMenu.open < 1.0f)
                                            return false;
                                          const hxHudPauseMenu& menu = combat->hud.pauseMenu;
                                          *page = menu.page;
                                          *selected = menu.page == PausePageItems ? menu.items.selected
                                                                                  : menu.options.selected;
                                          return true;
                                        },
                                        sameRow};

// A cut-scene's pause list (hxCutSceneChoice), one page, once it has opened whole.
inline const RouteMenu kCutScenePauseMenu{"the cut-scene's pause list",
                                          [](E2eGame& game, int32_t* page, int64_t* selected) {
                                            auto* scene = top<hxGameStateCutScene>(game);
                                            if (!scene || scene->leaving || !scene->paused ||
                                                scene->screen.pauseMenu.openValue < 1.0f)
                                              return false;
                                            *page = 0;
                                            *selected = scene->screen.pauseMenu.list.selected;
                                            return true;
                                          },
                                          sameRow};

// A key tapped through the window every 16 frames and held for 4; every key a walk taps is let go
// together, so a walk may change the key it taps between two taps.
inline constexpr uint32_t kMenuKeys[] = {hxVkDown, hxVkUp, hxVkReturn, hxVkBack};  // by MenuMove
inline void tapKey(int n, uint32_t key) {
  if (n % 16 == 0) postKey(hxWndMsgKeyDown, key);
  if (n % 16 == 4)
    for (uint32_t held : kMenuKeys) postKey(hxWndMsgKeyUp, held);
}

// How a walk taps: pad 0's d-pad, B and A, or the keyboard's arrows, Enter and Backspace (pad 0
// let go).
enum class MenuInput { Pad, Keyboard };

// One frame of a walk along route, n the frame of its step: the move toward the choice made on
// the page the menu shows, or back from a page the route does not pass; nothing while the menu
// is not there to take it.
inline void walkRoute(E2eGame& game, int n, const MenuRoute& route, MenuInput input = MenuInput::Pad) {
  int32_t page = 0;
  int64_t selected = 0;
  const bool shown = route.menu->read(game, &page, &selected);
  if (input == MenuInput::Keyboard || !shown) setPad(0);
  if (!shown) return;
  MenuMove move = MenuMove::Back;
  for (const MenuChoice& choice : route.choices)
    if (choice.page == page) {
      const int64_t row = route.menu->rowOf(game, page, choice.entry);
      move = selected < row ? MenuMove::Down : selected > row ? MenuMove::Up : MenuMove::Confirm;
      break;
    }
  if (input == MenuInput::Keyboard) {
    tapKey(n, kMenuKeys[int(move)]);
    return;
  }
  constexpr hxPadButton kButtons[] = {hxPadButtonDpadDown, hxPadButtonDpadUp, hxPadButtonB, hxPadButtonA};
  tapWanted(game, n, kButtons[int(move)]);
}

// A step along route until its menu shows page: true from the frame it does, else one frame of the
// walk.
inline bool walkRouteTo(E2eGame& game, int n, std::string* waiting, const MenuRoute& route, int32_t page,
                        MenuInput input = MenuInput::Pad) {
  *waiting = std::string(route.menu->name) + " at page " + std::to_string(page);
  int32_t shown = 0;
  int64_t selected = 0;
  if (route.menu->read(game, &shown, &selected) && shown == page) {
    if (input == MenuInput::Keyboard) setPad(0);
    return true;
  }
  walkRoute(game, n, route, input);
  return false;
}

// ---- back from the next chapter start to the area's (a loop of fights)

inline constexpr MenuChoice kChapterStartToMainMenu[] = {{0, ChapterStartChoiceMainMenu}};

// At the chapter start after the result panels: its third choice, the main menu.
inline bool chooseMainMenu(E2eGame& game, int n, std::string* waiting) {
  *waiting = "the main menu from the chapter start";
  if (auto* menu = top<hxGameStateMainMenu>(game)) {
    setPad(0);
    return mainMenuOpened(game) && menu->screen.page == MainMenuPageMain;
  }
  // Released while a screen leaves (as confirmResults does).
  walkRoute(game, n, {&kChapterStartMenu, kChapterStartToMainMenu});
  return false;
}

// The main menu's area select: AREAS, the first area, then the difficulty the start profile plays.
inline constexpr MenuChoice kToStartArea[] = {
    {MainMenuPageMain, MainEntryAreas}, {MainMenuPageAreas, 0}, {MainMenuPageAreaDifficulty, kDifficulty}};

// Done at the chapter start of the start level.
inline bool selectStartArea(E2eGame& game, int n, std::string* waiting) {
  *waiting = "the chapter start of level " + std::to_string(kStartLevel) + " through the area select";
  if (top<hxGameStateChapterStart>(game) && game.context->levelIndex == kStartLevel) {
    setPad(0);
    return true;
  }
  walkRoute(game, n, {&kMainMenu, kToStartArea});
  return false;
}

// The steps from the next chapter start back to the start level's fight and its result panels.
inline const Step kFightAgainSteps[] = {
    {"back to the main menu", 600, chooseMainMenu}, {"area select", 900, selectStartArea},
    {"chapter start", 600, confirmChapterStart},    {"combat", 3600, fight},
    {"result panels", 1800, confirmResults},
};

inline const Step kSteps[] = {
    {"main menu", 600, showMainMenu},         {"continue", 600, confirmContinue},
    {"chapter start", 600, confirmChapterStart}, {"combat", 3600, fight},
    {"result panels", 1800, confirmResults},  {"unlock", 600, confirmUnlock},
    {"quit", 600, quit},
};

inline E2eGame::E2eGame() : steps(kSteps), stepCount(std::size(kSteps)) {}

inline double cpuSeconds(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline void tick(void* user) {
  const size_t step = gGame.step;
  const bool holding = step + 1 == gGame.stepCount && gGame.frameInStep < gGame.holdAtEnd;
  const bool atMenu = step == 0 && gGame.menuBuiltAt != 0;
  const bool fighting = gGame.inStep(fight);
  const char phase = step == 0 && gGame.startupMarker > 0.0f ? 's'
                     : step == 0 && gGame.menuOpenedAt != 0   ? 'm'
                     : fighting                               ? 'c'
                     : holding                                ? 'h'
                                                              : 'o';
  // The frame's bound: llvmpipe compiles the programs of a frame that draws after undrawn ones.
  if (gWatchdog)
    gWatchdog->rearm(step < gGame.stepCount ? gGame.steps[step].name : "after the steps", gGame.frames + 1,
                     gGame.drawing && !gGame.drewLastFrame);
  gGame.drewLastFrame = gGame.drawing;
  const double main = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), all = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const Clock::time_point start = Clock::now();
  gGame.frameTick(user);
  const E2eGame::FrameCost cost{std::chrono::duration<double>(Clock::now() - start).count(),
                                cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main, cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - all};
  if (gGame.frames == 0) gGame.firstFrameSeconds = std::chrono::duration<double>(Clock::now() - gGame.started).count();
  if (atMenu) gGame.menuTicks.push_back(cost);
  if (fighting) gGame.combatTicks.push_back(cost);
  if (holding) gGame.holdTicks.push_back(cost);
  gGame.everyTick.push_back({phase, cost});
  FrameClock::nextFrame();
  gGame.betweenFrames();
}

inline Image E2eGame::backBuffer() {
  hxGpuContext* gpu = gfxEngine.context ? gfxEngine.context->context : nullptr;
  hxGpuTexture2D* buffer = swapChain && swapChain->swapChain ? swapChain->swapChain->backBuffer() : nullptr;
  return gpu && buffer ? readBackImage(gpu, buffer) : Image(0, 0);
}

inline void E2eGame::setDrawing(bool on) {
  hxGpuContext* gpu = gfxEngine.context ? gfxEngine.context->context : nullptr;
  if (hxGlExecutor* gl = gpu ? hxGlExecutor::of(gpu) : nullptr) gl->setDrawsSkipped(!on);
  drawing = on;
}

inline void E2eGame::takeShots() {
  for (Shot& shot : shots) {
    if (shot.taken || !shot.missed.empty()) continue;
    if (shot.eventFrame < 0 && shot.capture->happened(*this)) shot.eventFrame = frames;
    if (shot.eventFrame < 0 || frames < shot.eventFrame + shot.capture->after) continue;
    shot.image = backBuffer();
    shot.taken = true;
  }
}

inline void E2eGame::missShots(const std::string& why) {
  for (Shot& shot : shots) {
    if (shot.taken || !shot.missed.empty()) continue;
    shot.missed = why;
    shot.image = backBuffer();
  }
}

inline void E2eGame::betweenFrames() {
  ++frames;
  pulled.resize(2 * kFramesPerPull);
  // The frame tick posts the frame's audio batch as a job on the audio thread and returns: a pull
  // that overtook the job would hear the frame's starts and stops in this pull or the next as the
  // threads fall, and the mix would differ from run to run. The engine keeps posting it; the pull
  // waits for it.
  waitUntil("the frame's audio batches to run before its sound is pulled", [this] { return audioBatchesRun(); });
  hxSndRender(audioManager.device->engine, kFramesPerPull, pulled.data());
  pullHashes.push_back(hxHashFnv1a(pulled.data(), pulled.size() * sizeof(float)));
  if (hear) hear(*this);
  if (inStep(fight) && logCombatDraws)
    for (uint32_t i = 0; i < kFramesPerPull; ++i) combatSound.push_back(pulled[2 * i]);
  if (inStep(confirmUnlock) && top<hxGameStateUnlock>(*this))
    for (uint32_t i = 0; i < kFramesPerPull; ++i) unlockSound.push_back(pulled[2 * i]);
  if (frames == 1) {
    hxGpuContext* gpu = gfxEngine.context ? gfxEngine.context->context : nullptr;
    onGl = gpu && gpu->executor();
  }
  if (lastFrameDue) {
    // The frame drawn for the pictures of a run that stopped.
    lastFrameDue = false;
    missShots("the run stopped in step " + failure);
    hxAppCloseAllWindows();
    return;
  }
  if (finished || step >= stepCount) return;
  takeShots();
  const Step& current = steps[step];
  ++frameInStep;
  std::string waiting;
  if (current.act(*this, frameInStep, &waiting)) {
    stepFrames.push_back(frameInStep);
    if (current.act == fight && holdAsLongAsFight) holdAtEnd = int(combatTicks.size());
    ++step;
    frameInStep = 0;
    // Every capture is taken before the last step (the quit) begins.
    if (step + 1 == stepCount) missShots("the run reached its last step, '" + std::string(steps[step].name) + "', first");
  } else if (frameInStep >= current.budget + (step + 1 == stepCount ? holdAtEnd : 0) + (step == 0 ? holdAtMenu : 0)) {
    failure = std::string(current.name) + ": " + waiting + " after " + std::to_string(current.budget) + " frames";
    finished = true;
    setPad(0);
    if (!drawing) {
      // One frame more, drawn, so the pictures it missed show where the run stopped.
      setDrawing(true);
      lastFrameDue = true;
      return;
    }
    missShots("the run stopped in step " + failure);
    hxAppCloseAllWindows();
  }
  if (drawNearShots) {
    bool near = false;
    for (const Shot& shot : shots) near = near || (shot.eventFrame >= 0 && !shot.taken && shot.missed.empty());
    if (near != drawing) setDrawing(near);
  } else if (drawFrom) {
    bool pending = false;
    for (const Shot& shot : shots) pending = pending || (!shot.taken && shot.missed.empty());
    const bool draw = (pending || shots.empty()) && (drawing || drawFrom(*this));
    if (draw != drawing) setDrawing(draw);
  }
}

// Each shot against its golden, under the harness's tolerance, in <out>/<case>.<golden>/ on a
// mismatch. A shot the run never reached fails with the step it ended in and its last frame
// written as actual.png. Without GL the pictures are not checked: the case is skipped, or fails
// under HX_PIXELS_REQUIRED=1.
inline void checkShots(const E2eGame& game) {
  if (game.shots.empty()) return;
  if (!game.onGl) {
    if (pixelsRequired()) {
      ADD_FAILURE() << "HX_PIXELS_REQUIRED=1 and the game's device has no GL: no picture was checked";
      return;
    }
    GTEST_SKIP() << "the game's device has no GL: no picture was checked";
  }
  const GoldenSettings settings = GoldenSettings::fromEnvironment();
  for (const Shot& shot : game.shots) {
    const Capture& capture = *shot.capture;
    const std::string caseName = goldenCaseName() + "." + capture.golden;
    if (shot.taken) {
      EXPECT_TRUE(matchGolden(settings, caseName, capture.golden, shot.image));
      continue;
    }
    const std::string folder = writeActualImage(settings, caseName, shot.image);
    ADD_FAILURE() << capture.golden << ": the run never reached its frame (" << capture.event << ", then "
                  << capture.after << " frames): " << (shot.missed.empty() ? "the run ended" : shot.missed)
                  << "; the last frame is " << (folder.empty() ? "not written" : folder + "/actual.png");
  }
}

// ---- the start profile and what the run left

// A log line that reports a script error.
inline bool luaError(const std::string& line) {
  for (const char* mark : {"Lua", "lua", "script error", "attempt to"})
    if (line.find(mark) != std::string::npos) return true;
  return false;
}

// Where the save writer put a file under the save folder: "" when it did not.
inline std::string findSave(const std::string& folder, const char* name) {
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
    if (entry.path().filename() == name) return entry.path().string();
  return "";
}

inline std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The grade of the start profile's records of area slots 1 to 9: worse than 1 (0 is the best), so
// clearing the difficulty unlocks no speed control.
constexpr int32_t kSeededGrade = 3;

// game.sav at level index level (kStartLevel unless a run names another), difficulty 1, one area
// reached, records of every other area slot of that difficulty at kSeededGrade (winning the start
// level's area clears the difficulty), and English at volume 1.0; false when a writer refused.
inline bool writeStartProfile(int level) {
  hxInitFolders();  // the save folder under XDG_DATA_HOME, as start-up derives it again
  hxGameProgress progress{};
  hxSaveGame defaults;
  hxMakeDefaultSaveGame(&defaults);
  progress.levelIndex = level;
  progress.progress = defaults.progress;
  progress.progress.areasReached = 1;
  progress.records = defaults.records;
  for (uint32_t slot = 1; slot < hxAreaSlotCount; ++slot) {
    // As a run of one area a minute and a half long leaves it (the reader refuses a graded record
    // that took no time).
    hxAreaRecord& record = progress.records.records[kDifficulty * hxAreaSlotCount + slot];
    record.timeTaken = 90.0f;
    record.grade = kSeededGrade;
    record.segmentGrades[0] = uint8_t(kSeededGrade);
  }
  hxGameActionData data{};
  data.context = &progress;
  data.difficulty = kDifficulty;
  const hxSettings settings{Language_English, 1.0f};
  return hxWriteGameSave(&data) && hxWriteSettings(&settings);
}

// ---- a whole run

// For a run that draws: the GL back end registered as the program does, on SDL's offscreen
// driver and llvmpipe at two threads (CI's cores) unless the environment names others. Before
// anything starts SDL.
inline void useGlBackEnd() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  hxGpuGlRegister();
}

// gGame played through the application entry: a fresh copy of the suite's package beside the
// executable (a generation of its own when run by hand), the run's quality level (HX_QUALITY
// cleared unless the run names one), the start profile written into the save folder given, the
// stand-ins in place and the watchdog over the run. What failed before the entry ran, else "" and
// the entry's exit code.
inline std::string runGame(const std::string& saveFolder, const LogCapture& log, Clock::duration runLimit,
                           int* exitCode) {
  std::string message;
  if (!freshSampleBesideExecutable(&message)) return "the package: " + message;
  setenv("XDG_DATA_HOME", saveFolder.c_str(), 1);
  if (gGame.quality)
    setenv("HX_QUALITY", gGame.quality, 1);
  else
    unsetenv("HX_QUALITY");
  if (!gGame.freshSaveFolder && !writeStartProfile(gGame.startLevel)) return "the start profile was refused";
  installStandIns();
  {
    Watchdog watchdog(log, runLimit);
    if (gGame.crashReportedByTheProgram) watchdog.leaveCrashesToTheProgram();
    gWatchdog = &watchdog;
    gGame.started = Clock::now();
    *exitCode = hxAppMain(&gGame);
    gWatchdog = nullptr;
  }
  removeStandIns();
  return "";
}

}  // namespace e2e
