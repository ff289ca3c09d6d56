// A game and game states that write every call they get into one journal, a state factory that
// builds a recording state named by its request, and the harness that runs a case of the real
// entry in a process of its own (the application's window table is never reused).
#pragma once
#include "engine/core/heap.h"
#include "engine/framework/game_state.h"
#include "engine/shell/app_window.h"
#include "engine/shell/game_basic.h"
#include "platform/os/folders.h"
#include "platform/sound/sound.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <vector>

// Calls from the main thread and from the frame's jobs never overlap, but the lock keeps the
// journal sound whatever a faulty build does.
class Journal {
 public:
  void add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(lock_);
    entries_.push_back(entry);
  }
  std::vector<std::string> entries() const {
    std::lock_guard<std::mutex> lock(lock_);
    return entries_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(lock_);
    entries_.clear();
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> entries_;
};

class RecordingGame;

// What a state does in its update of a given frame.
struct StateScript {
  const char* name;
  int changeAtUpdate = 0;  // its nth update requests a change to changeTo
  const char* changeTo = nullptr;
  int closeAtUpdate = 0;  // its nth update quits the game
};

class RecordingState final : public hxGameState {
 public:
  RecordingState(Journal* journal, const StateScript* script) : journal_(journal), script_(script) {}
  void init(hxHeap*, void*) override { note("init"); }
  void release() override;
  void update(const hxTimer*) override;
  void render(const hxTimer*) override { note("render"); }
  void resize(uint32_t width, uint32_t height) override {
    note("resize " + std::to_string(width) + "x" + std::to_string(height));
  }

 private:
  void note(const std::string& what) { journal_->add(std::string(script_->name) + "." + what); }
  Journal* journal_;
  const StateScript* script_;
  int updates_ = 0;
};

// The game: its hooks are journalled; frame n's update runs onUpdate(n) first. With
// makeSwapChain its init makes the window's swap chain as the game's does.
class RecordingGame : public hxGameBasic {
 public:
  // The sound device mixes only when a test asks it to: no thread of its own reads the clock.
  RecordingGame() {
    current = this;
    const hxSndSinkConfig capture{hxSndSinkCapture, 0, nullptr, nullptr};
    hxSndSetSink(&capture);
  }
  ~RecordingGame() override { current = nullptr; }

  bool init(const hxEngineConfig* config) override {
    journal.add("game.init");
    stateManager.gameFactory = createState;
    if (!hxGameBasic::init(config)) return false;
    if (makeSwapChain) {
      renderContext->swapChain = gfxEngine.createSwapChain(window, windowWidth, windowHeight, 2, 85);
      attachBackBuffer();
    }
    return onInit ? onInit(config) : true;
  }
  void release() override {
    journal.add("game.release");
    if (onRelease) onRelease();
    hxGameBasic::release();
    if (afterRelease) afterRelease();
  }
  void resize(uint32_t width, uint32_t height) override {
    journal.add("game.resize " + std::to_string(width) + "x" + std::to_string(height));
    hxGameBasic::resize(width, height);
  }
  void preUpdate(const hxTimer*) override {
    ++frames;
    journal.add("game.preUpdate");
    if (onUpdate) onUpdate(frames);
  }
  void postUpdate(const hxTimer*) override { journal.add("game.postUpdate"); }
  void preRender(const hxTimer*) override { journal.add("game.preRender"); }
  void postRender(const hxTimer*) override { journal.add("game.postRender"); }
  void postFrame() override { journal.add("game.postFrame"); }
  void onQuit() override {
    journal.add("game.quit");
    if (onQuitting) onQuitting();
  }

  // The state factory: the request is a StateScript; null requests make no state.
  static hxGameStateCreated createState(hxHeap* heap, void* request) {
    auto* script = static_cast<const StateScript*>(request);
    if (!script) return {nullptr, 0};
    current->journal.add(std::string("factory ") + script->name);
    void* block = hxAlloc(heap, sizeof(RecordingState));
    if (!block) return {nullptr, 0};
    return {new (block) RecordingState(&current->journal, script), 0x53544154u};
  }

  static RecordingGame* current;
  Journal journal;
  int frames = 0;
  std::function<bool(const hxEngineConfig*)> onInit;
  std::function<void(int frame)> onUpdate;
  std::function<void()> onQuitting;  // shutdown has begun: the states are whole, the frames over
  std::function<void()> onRelease;
  std::function<void()> afterRelease;  // after the basic game's release
  std::function<void(const char* state)> onStateRelease;
  bool makeSwapChain = false;
};

inline RecordingGame* RecordingGame::current = nullptr;

inline void RecordingState::release() {
  note("release");
  if (RecordingGame::current->onStateRelease) RecordingGame::current->onStateRelease(script_->name);
}

inline void RecordingState::update(const hxTimer*) {
  ++updates_;
  note("update");
  RecordingGame* game = RecordingGame::current;
  if (updates_ == script_->changeAtUpdate) {
    static StateScript next;
    next = {script_->changeTo};
    game->stateManager.changeState(const_cast<StateScript*>(&next));
  }
  if (updates_ == script_->closeAtUpdate) hxAppCloseAllWindows();
}

// Problems a case found; the child prints them and exits with 0 only when there are none.
class Problems {
 public:
  template <typename A, typename B>
  void expectEq(const A& actual, const B& expected, const char* what) {
    if (actual == expected) return;
    std::ostringstream s;
    s << what << ": got " << actual << ", expected " << expected;
    list_.push_back(s.str());
  }
  void expectTrue(bool condition, const char* what) {
    if (!condition) list_.push_back(what);
  }
  // what is read here, after every argument: a message the condition's own call writes (the
  // order of a call's arguments is unspecified, so a c_str() of it may be taken before).
  void expectTrue(bool condition, const std::string& what) {
    if (!condition) list_.push_back(what);
  }
  // A read back that failed is a problem of its own (its text says what); true when it read.
  template <typename Read>
  bool expectRead(const Read& read) {
    if (!read.read()) list_.push_back(read.problem);
    return read.read();
  }
  void expectJournal(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    if (actual == expected) return;
    std::string text = "journal differs\n  got:     ";
    for (const std::string& e : actual) text += e + " | ";
    text += "\n  expected: ";
    for (const std::string& e : expected) text += e + " | ";
    list_.push_back(text);
  }
  bool failed() const { return !list_.empty(); }
  [[noreturn]] void finish() const {
    for (const std::string& p : list_) fprintf(stderr, "%s\n", p.c_str());
    fflush(stderr);
    std::_Exit(list_.empty() ? 0 : 1);
  }

 private:
  std::vector<std::string> list_;
};

// Runs body in a fresh process on SDL's window-manager-less video driver; the case passes when
// body found no problem.
// The case's save folder is a fresh temporary folder, removed before the child exits. A game
// draws at its default quality level unless the case sets HX_QUALITY itself.
inline void runCase(void (*body)(Problems&, const TempDir&)) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  unsetenv("HX_QUALITY");
  Problems problems;
  {
    TempDir saves;
    hxOsOverrideSavedGamesFolder(saves.path().c_str());
    body(problems, saves);
  }
  problems.finish();
}
#define EXPECT_IN_OWN_PROCESS(body)                                              \
  do {                                                                           \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                              \
    EXPECT_EXIT(runCase(body), ::testing::ExitedWithCode(0), "");                \
  } while (0)
