// The driver of the sample area's play-through, shared by the end-to-end test and its benchmark:
// the one game object's class (each executable defines gGame), pad 0 and the Escape key injected
// through the platform stand-ins, the frame clock, the watchdog and the table of steps. The driver
// runs on the main thread between frames (after a frame tick returns, before the next starts):
// the services and render jobs write the world on the workers while a frame runs.
#pragma once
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
#include <string>
#include <thread>
#include <vector>

#include "action/data/game_data.h"
#include "action/data/save_game.h"
#include "action/game_action.h"
#include "action/game_state_chapter_start.h"
#include "action/game_state_combat.h"
#include "action/game_state_main_menu.h"
#include "engine/audio/audio_backend.h"
#include "engine/core/folders.h"
#include "engine/core/fourcc.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/render/gfx_device.h"
#include "engine/script/script_component.h"
#include "engine/script/script_object.h"
#include "engine/shell/app_window.h"
#include "platform/gfx/context.h"
#include "platform/os/clock.h"
#include "platform/pad/pad.h"
#include "platform/sound/sound.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "tests/support/log_capture.h"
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

inline bool readPad(void*, uint32_t pad, hxPadReading* reading) {
  if (pad != 0) return false;
  std::lock_guard<std::mutex> hold(gPad.lock);
  *reading = gPad.reading;
  return true;
}

inline void setPad(uint32_t buttons, float stickX = 0, float stickY = 0) {
  std::lock_guard<std::mutex> hold(gPad.lock);
  gPad.reading = {};
  gPad.reading.buttons = buttons;
  // The controller's y points down.
  gPad.reading.axes[hxPadAxisLeftX] = int16_t(std::lround(stickX * 32767.0f));
  gPad.reading.axes[hxPadAxisLeftY] = int16_t(std::lround(-stickY * 32767.0f));
}

inline uint32_t bit(hxPadButton button) { return 1u << button; }

// A tap every 16 frames, held for 4: each one is a press and a release the menus act on.
inline uint32_t tap(int frameInStep, hxPadButton button) { return frameInStep % 16 < 4 ? bit(button) : 0; }

inline void postKey(uint32_t message, uint32_t key) {
  hxAppWindowTable* windows = hxAppWindows();
  if (windows->count > 0) hxWndPostMessage(windows->windows[0], message, key, 0);
}

// The frame clock: the counter advances 1/60 s after each frame.
inline uint64_t gFrames = 0;
inline uint64_t frameClock(void*) { return gFrames * hxOsQueryFrequency() / 60; }

// The capture sink pulled by the driver, the frame clock and pad 0's source, before the game
// starts; removeStandIns puts the clock and the pads back after it.
inline void installStandIns() {
  const hxSndSinkConfig capture{hxSndSinkCapture, 0, nullptr, nullptr};
  hxSndSetSink(&capture);
  hxOsSetCounterSource(frameClock, nullptr);
  const hxPadSource pads{readPad, nullptr, nullptr};
  hxPadSetSource(&pads);
  setPad(0);
}

inline void removeStandIns() {
  hxOsSetCounterSource(nullptr, nullptr);
  hxPadSetSource(nullptr);
}

// ---- the watchdog: a hang inside a frame (a job wait, a voice destroy) fails with its place named

using Clock = std::chrono::steady_clock;
constexpr auto kFrameLimit = std::chrono::seconds(10);
constexpr auto kRunLimit = std::chrono::seconds(140);

class Watchdog {
 public:
  explicit Watchdog(const LogCapture& log) : log_(log), start_(Clock::now()), armed_(start_.time_since_epoch().count()) {
    thread_ = std::thread([this] { watch(); });
  }
  ~Watchdog() {
    stop_ = true;
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Between frames: the next frame tick starts now.
  void rearm(const char* step, int frame) {
    step_ = step;
    frame_ = frame;
    armed_ = Clock::now().time_since_epoch().count();
  }

 private:
  void watch() {
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const Clock::time_point now = Clock::now();
      const bool frameTooLong = now - Clock::time_point(Clock::duration(armed_.load())) > kFrameLimit;
      if (frameTooLong || now - start_ > kRunLimit) fire(frameTooLong ? "one frame took more than 10 s" : "the run took more than 140 s");
    }
  }

  [[noreturn]] void fire(const char* what) {
    std::fprintf(stderr, "watchdog: %s; step '%s', frame %d; the log's last lines:\n", what, step_.load(), frame_.load());
    const std::vector<std::string> lines = log_.messages();
    for (size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i)
      std::fprintf(stderr, "  %s", lines[i].c_str());
    std::fflush(stderr);
    std::abort();
  }

  const LogCapture& log_;
  const Clock::time_point start_;
  std::atomic<Clock::rep> armed_;
  std::atomic<const char*> step_{"start-up"};
  std::atomic<int> frame_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

inline Watchdog* gWatchdog = nullptr;

// ---- the driver's steps

class E2eGame;
void tick(void* user);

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

inline float scriptHP(hxGameEntity* entity) {
  hxGameEntityComponent* c = entity ? entity->getComponent(hxFourCC("scpt")) : nullptr;
  hxScriptObject* object = c ? hxScriptComponentInstance(c) : nullptr;
  float hp = -1;
  if (object) object->getFloat("HP", &hp);
  return hp;
}

class E2eGame final : public hxGameAction {
 public:
  bool init(const hxEngineConfig* config) override {
    const bool started = hxGameAction::init(config);
    // The window's frame callback is wrapped, so the driver runs on the main thread between
    // frames.
    hxAppWindowTable* windows = hxAppWindows();
    if (started && windows->count == 1) {
      frameTick = windows->listeners[0].onFrame;
      windows->listeners[0].onFrame = tick;
    }
    return started;
  }

  void betweenFrames();

  std::vector<int> stepFrames;  // frames each finished step took
  std::string failure;          // the exhausted step and what it waited for
  int frames = 0;
  float playerHP = -1;
  // The benchmark's: frames held at the main menu once its screen is built, idle frames at the
  // next chapter start before the quit, and the cost of the frame ticks at the menu, in the fight
  // and in that hold.
  int holdAtMenu = 0;
  int menuBuiltAt = 0;  // the frame of the menu step its screen was first seen built
  int holdAtEnd = 0;
  bool holdAsLongAsFight = false;  // holdAtEnd becomes the fight's frame count
  // The test's: the graphics stand-in's call log over the fight, and the device name of the hit
  // effect's texture view as the fight ends.
  bool logCombatDraws = false;
  std::string combatCallLog, hitTextureView;
  std::vector<float> combatSound;  // the left channel pulled after the fight's frames, 48 kHz
  // One frame tick: wall time, the main thread's CPU time and the whole process's (every thread).
  struct FrameCost {
    double wall, mainCpu, allCpu;
  };
  std::vector<FrameCost> menuTicks, combatTicks, holdTicks;
  Clock::time_point started;        // set by the benchmark before the application entry
  double firstFrameSeconds = 0;     // from then to the end of the first frame tick (its present)
  void (*frameTick)(void*) = nullptr;
  size_t step = 0;
  int frameInStep = 0;
  bool finished = false;
};

// The one game object of the process, as the program holds it: defined by the executable.
extern E2eGame gGame;

template <class State>
State* top(E2eGame& game) {
  return dynamic_cast<State*>(game.topState());
}

inline bool showMainMenu(E2eGame& game, int n, std::string* waiting) {
  setPad(0);
  auto* menu = top<hxGameStateMainMenu>(game);
  *waiting = "the main menu's screen";
  if (!menu || !menu->screen.built) return false;
  if (game.menuBuiltAt == 0) game.menuBuiltAt = n;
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

inline bool fight(E2eGame& game, int n, std::string* waiting) {
  auto* combat = top<hxGameStateCombat>(game);
  hxGameEntity* enemy = combat && combat->world ? combat->world->getDynamicEntity("Enemy") : nullptr;
  if (combat && combat->player) game.playerHP = scriptHP(combat->player);
  *waiting = "the level's end; enemy HP " + std::to_string(int(scriptHP(enemy)));
  if (!combat) {
    *waiting = "the combat state, which left before the level's end";
    return false;
  }
  hxGpuContext* gpu = game.gfxEngine.context ? game.gfxEngine.context->context : nullptr;
  if (n == 1 && game.logCombatDraws && gpu) {
    gpu->clearCallLog();
    gpu->setCallLog(true);
  }
  if (combat->levelEnded) {
    setPad(0);
    if (game.logCombatDraws && gpu) {
      game.combatCallLog = gpu->callLog();
      gpu->setCallLog(false);
      if (hxTexture* texture = game.gfxEngine.textureCache.get(hxSampleHitTexture)) {
        game.hitTextureView = texture->view ? texture->view->name() : "";
        game.gfxEngine.textureCache.release(texture);
      }
    }
    return true;
  }
  if (!enemy || !combat->player) {
    setPad(0);
    return false;
  }
  const Vector3 a = positionOf(combat->player), b = positionOf(enemy);
  const float dx = b.x - a.x, dz = b.z - a.z, d = std::sqrt(dx * dx + dz * dz);
  // Stick right walks toward -x, up toward +z (the player script's mapping).
  if (d > 0.75f * hxSampleReach)
    setPad(0, -dx / d, dz / d);
  else
    setPad(n % 20 < 2 ? bit(hxPadButtonX) : 0);
  return false;
}

inline bool confirmResults(E2eGame& game, int n, std::string* waiting) {
  setPad(tap(n, hxPadButtonB));
  *waiting = "the chapter start of level " + std::to_string(kStartLevel + 1);
  return top<hxGameStateChapterStart>(game) && game.context->levelIndex == kStartLevel + 1;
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

inline const Step kSteps[] = {
    {"main menu", 600, showMainMenu},         {"continue", 600, confirmContinue},
    {"chapter start", 600, confirmChapterStart}, {"combat", 3600, fight},
    {"result panels", 1800, confirmResults},  {"quit", 600, quit},
};

constexpr size_t kCombatStep = 3;

inline double cpuSeconds(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline void tick(void* user) {
  const size_t step = gGame.step;
  const bool holding = step + 1 == std::size(kSteps) && gGame.frameInStep < gGame.holdAtEnd;
  const bool atMenu = step == 0 && gGame.menuBuiltAt != 0;
  const double main = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), all = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const Clock::time_point start = Clock::now();
  gGame.frameTick(user);
  const E2eGame::FrameCost cost{std::chrono::duration<double>(Clock::now() - start).count(),
                                cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main, cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - all};
  if (gGame.frames == 0) gGame.firstFrameSeconds = std::chrono::duration<double>(Clock::now() - gGame.started).count();
  if (atMenu) gGame.menuTicks.push_back(cost);
  if (step == kCombatStep) gGame.combatTicks.push_back(cost);
  if (holding) gGame.holdTicks.push_back(cost);
  ++gFrames;
  gGame.betweenFrames();
}

inline void E2eGame::betweenFrames() {
  ++frames;
  std::vector<float> sound(2 * kFramesPerPull);
  hxSndRender(audioManager.device->engine, kFramesPerPull, sound.data());
  if (step == kCombatStep && logCombatDraws)
    for (uint32_t i = 0; i < kFramesPerPull; ++i) combatSound.push_back(sound[2 * i]);
  if (gWatchdog) gWatchdog->rearm(step < std::size(kSteps) ? kSteps[step].name : "after the steps", frames);
  if (finished || step >= std::size(kSteps)) return;
  const Step& current = kSteps[step];
  ++frameInStep;
  std::string waiting;
  if (current.act(*this, frameInStep, &waiting)) {
    stepFrames.push_back(frameInStep);
    if (step == kCombatStep && holdAsLongAsFight) holdAtEnd = int(combatTicks.size());
    ++step;
    frameInStep = 0;
  } else if (frameInStep >= current.budget + (step + 1 == std::size(kSteps) ? holdAtEnd : 0) + (step == 0 ? holdAtMenu : 0)) {
    failure = std::string(current.name) + ": " + waiting + " after " + std::to_string(current.budget) + " frames";
    finished = true;
    setPad(0);
    hxAppCloseAllWindows();
  }
}

// ---- the start profile and what the run left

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

// game.sav at level index 2, difficulty 1, one area reached, and English at volume 1.0; false when
// a writer refused.
inline bool writeStartProfile() {
  hxInitFolders();  // the save folder under XDG_DATA_HOME, as start-up derives it again
  hxGameProgress progress{};
  hxSaveGame defaults;
  hxMakeDefaultSaveGame(&defaults);
  progress.levelIndex = kStartLevel;
  progress.progress = defaults.progress;
  progress.progress.areasReached = 1;
  progress.records = defaults.records;
  hxGameActionData data{};
  data.context = &progress;
  data.difficulty = kDifficulty;
  const hxSettings settings{Language_English, 1.0f};
  return hxWriteGameSave(&data) && hxWriteSettings(&settings);
}

}  // namespace e2e
