// The game run as the program runs it, in a process of its own (tests/shell/shell_fixture.h):
// a game object on the heap whose update, postFrame and release call the test's hooks, on the
// frame clock (one world step of 1/60 s every frame, as the inputs are counted in frames), and the
// small game package beside the test executable: the main-menu level with "Camera_1" carrying a
// camera component, a short menu music file and the chapter-start music.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "action/game_action.h"
#include "action/game_state_action.h"
#include "action/game_state_main_menu.h"
#include "engine/framework/component.h"
#include "engine/shell/app_main.h"
#include "engine/shell/app_window.h"
#include "platform/os/folders.h"
#include "platform/sound/sound.h"
#include "tools/content/audio_files.h"
#include "tools/content/framework_files.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/frame_clock.h"
#include "tests/support/game_saves.h"

class TestGame final : public hxGameAction {
 public:
  // The sound device mixes only when a test asks it to.
  TestGame() {
    const hxSndSinkConfig capture{hxSndSinkCapture, 0, nullptr, nullptr};
    hxSndSetSink(&capture);
  }
  ~TestGame() override { FrameClock::remove(); }
  bool init(const hxEngineConfig* config) override {
    if (beforeInit) beforeInit();
    gameHeapFreeAtInit = freeBytes(&gameHeap);
    uiHeapFreeAtInit = freeBytes(&uiContext.heap);
    FrameClock::install();
    const bool started = hxGameAction::init(config);
    // The window's frame callback is wrapped, so the clock moves on between frames.
    hxAppWindowTable* windows = hxAppWindows();
    for (uint32_t i = 0; started && i < windows->count; ++i) {
      hxWindowListener& listener = windows->listeners[i];
      if (listener.userData != static_cast<hxGame*>(this)) continue;
      frameTick_ = listener.onFrame;
      listener.onFrame = [](void* user) {
        static_cast<TestGame*>(static_cast<hxGame*>(user))->frameTick_(user);
        FrameClock::nextFrame();
      };
    }
    if (afterInit) afterInit();
    return started;
  }
  void update(const hxTimer* timer) override {
    ++frames;
    if (beforeUpdate) beforeUpdate(frames);
    hxGameAction::update(timer);
    if (afterUpdate) afterUpdate(frames);
  }
  void postFrame() override {
    hxGameAction::postFrame();
    if (afterPostFrame) afterPostFrame();
  }
  void release() override {
    if (beforeRelease) beforeRelease();
    hxGameAction::release();
    if (afterRelease) afterRelease();
  }

  static uint64_t freeBytes(const hxHeap* heap) {
    hxHeapStats stats{};
    return hxHeapVerify(heap, &stats) ? stats.freeBytes : 0;
  }
  hxGameStateMainMenu* menu() const { return dynamic_cast<hxGameStateMainMenu*>(topState()); }
  // Escape down in this frame's key state.
  void holdEscape() { inputSystem.frameKeys[27 >> 3] |= uint8_t(1u << (27 & 7)); }
  // Pad 0's Pause action: down now, and down or up in the previous frame.
  void setPause(bool now, bool before) {
    hxInputPadActions& pad = inputSystem.padActions[0];
    pad.digital = now ? 1u : 0u;
    pad.previousDigital = before ? 1u : 0u;
  }

  // Every state released before the game's release, and the heaps' free bytes measured after it.
  void measureHeapsAtRelease() {
    beforeRelease = [this] { stateManager.releaseAll(); };
    afterRelease = [this] {
      gameHeapFreeAtRelease = freeBytes(&gameHeap);
      uiHeapFreeAtRelease = freeBytes(&uiContext.heap);
    };
  }

  int frames = 0;
  uint64_t gameHeapFreeAtInit = 0;
  uint64_t uiHeapFreeAtInit = 0;
  uint64_t gameHeapFreeAtRelease = 0;
  uint64_t uiHeapFreeAtRelease = 0;
  std::function<void()> beforeInit;
  std::function<void()> afterInit;
  std::function<void(int frame)> beforeUpdate;  // in the services job, after the input poll
  std::function<void(int frame)> afterUpdate;
  std::function<void()> afterPostFrame;
  std::function<void()> beforeRelease;
  std::function<void()> afterRelease;

 private:
  void (*frameTick_)(void*) = nullptr;
};

// An action state that counts the game's calls; pushed over the main menu by a test.
class CountingState final : public hxGameStateAction {
 public:
  void update(const hxTimer*) override { ++updates; }
  void pause() override { ++pauses; }
  void resume() override { ++resumes; }
  void onLeave() override {
    ++leaves;
    ++leavesInRun;
  }
  void prepareFrame() override { ++prepares; }
  int updates = 0, pauses = 0, resumes = 0, leaves = 0, prepares = 0;
  // onLeave calls over the run, still readable once shutdown has released the state.
  static inline int leavesInRun = 0;
};

// The save folder's file of that name below the case's temporary folder.
inline std::string saveFile(const TempDir& saves, const std::string& name) {
  return saves.path() + "/TalvikGames/Dunmarrow/" + name;
}
inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// The level index of the case's game.sav; -1 without one. A file the game would not take is a
// problem of the case.
inline int32_t savedLevelIndex(Problems& p, const TempDir& saves) {
  const SavedPayload<hxSaveGame> saved = readGameSave(saveFile(saves, hxGameSaveFileName));
  if (saved.absent) return -1;
  p.expectRead(saved);
  return saved.payload.levelIndex;
}
inline bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// A file of the game package beside the executable. Cases run in parallel processes that all
// write the same bytes: each file is written under a name of its own and renamed into place.
inline void putPackageFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  char exe[4096];
  const uint32_t length = hxOsGetExecutablePath(exe, sizeof(exe));
  std::string root(exe, length);
  const std::string path = root.substr(0, root.rfind('/') + 1) + "package/" + name;
  const std::string temporary = path + "." + std::to_string(getpid());
  if (writeFile(temporary, bytes)) std::rename(temporary.c_str(), path.c_str());
}

// The game package every case starts from.
inline void writeGamePackage() {
  auto put = putPackageFile;
  auto f32 = [](float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return uint64_t(word);
  };
  EntFile camera;
  camera.components.push_back(
      {TypeCamera, tag("_cam"), {EntFile::number(1, f32(1.0f)), EntFile::number(1, f32(0.5f)),
                                 EntFile::number(1, f32(500.0f))}});
  put("action/level/main/main_menu/camera.ent", camera.bytes());
  LvlFile level;
  LvlFile::Entry entry;
  entry.path = "action/level/main/main_menu/camera.ent";
  entry.name = "Camera_1";
  entry.matrix = translation(0, 2, 10);
  level.entries.push_back(entry);
  put("action/level/main/main_menu/main_menu.lvl", level.bytes());
  put("action/audio/bgm/Space_Atmosphere/Space_Atmosphere.bgm_win", BgmFile{}.bytes());
  put("action/audio/bgm/Dark_Hall/Dark_Hall.bgm_win", BgmFile{}.bytes());
}

// Runs the game to its end; the window table's state of window 0 at release is kept.
inline int runGame(TestGame* game) {
  writeGamePackage();
  return hxAppMain(game);
}
