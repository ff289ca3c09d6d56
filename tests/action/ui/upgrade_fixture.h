// The upgrade shop's tests stand on this: the screen fixture with the tab sound written, a
// default progress block the test changes before build, and a recording owner whose seven
// callbacks append one line each to calls ("tab 2", "item 0", "skill 0 key 1", "restart",
// "combo 5 key 0 glyph 1", ...).
#pragma once
#include <string>
#include <vector>

#include "action/data/progress.h"
#include "action/ui/upgrade_screen.h"
#include "engine/core/heap.h"
#include "engine/ui/ui_kinds.h"
#include "tests/action/ui/frame_script.h"

// Builds the upgrade screen for tests on top of FrameScriptTest. SetUp writes an empty sound file
// at the tab sound's path and resets the progress block to defaults, which a test may then edit.
// build() hands the screen seven captureless callbacks; each one gets the fixture back from the
// user pointer and appends one line to calls. frame() sets the input, ticks and then updates the
// screen. TearDown destroys a screen that is still built before the base class tears down, and
// hxTestFreeBytes reads the heap's free byte count through hxHeapVerify so tests can compare it
// before and after.
inline uint64_t hxTestFreeBytes(hxHeap* heap) {
  hxHeapStats stats{};
  hxHeapVerify(heap, &stats);
  return stats.freeBytes;
}

// The item must really be an hxUIItemNumber, because the cast is not checked; tests pass only
// price, count and counter items here.
inline int32_t hxTestNumberValue(const hxUIItem* item) {
  return reinterpret_cast<const hxUIItemNumber*>(item)->value;
}

class UpgradeScreenTest : public FrameScriptTest {
 protected:
  void SetUp() override {
    FrameScriptTest::SetUp();
    write("action/audio/sfx/ui/ui_pause/ui_pause.ado", AdoFile{}.bytes());
    // This runs in SetUp, so whatever a test sets between SetUp and build() is written over these
    // defaults.
    hxPlayerProgress::setDefaults(&progress);
  }
  void TearDown() override {
    // This is guarded by built, so a test that already called destroy() is not destroyed a second
    // time.
    if (built) destroy();
    FrameScriptTest::TearDown();
  }
  // The callbacks are plain function pointers with no capture, so the fixture travels as the void*
  // that build passes in as this.
  static UpgradeScreenTest* of(void* user) { return static_cast<UpgradeScreenTest*>(user); }
  void log(const std::string& line) { calls.push_back(line); }
  void build(int32_t language = 0) {
    hxUpgradeCallbacks cb;
    cb.onTabChanged = [](int32_t t, void* u) { of(u)->log("tab " + std::to_string(t)); };
    cb.onItemSelected = [](int32_t i, void* u) { of(u)->log("item " + std::to_string(i)); };
    cb.onSkillSelected = [](int32_t i, void* u) { of(u)->log("skill " + std::to_string(i)); };
    cb.onSkillKey = [](int32_t i, uint32_t k, void* u) {
      of(u)->log("skill " + std::to_string(i) + " key " + std::to_string(k));
    };
    cb.onCostumeSelected = [](int32_t i, void* u) { of(u)->log("costume " + std::to_string(i)); };
    cb.onComboRestart = [](void* u) { of(u)->log("restart"); };
    // This reads inputs[k], so it relies on the screen passing a key index below n; for example,
    // five inputs with a heavy first one log "combo 5 key 0 glyph 1".
    cb.onComboKey = [](const int32_t* inputs, uint32_t n, uint32_t k, void* u) {
      of(u)->log("combo " + std::to_string(n) + " key " + std::to_string(k) + " glyph " + std::to_string(inputs[k]));
    };
    // If this ASSERT fails it leaves build() before built is set, so TearDown skips destroy for a
    // screen that never came up.
    ASSERT_TRUE(hxUpgradeScreen::build(&screen, &context.heap, input.get(), engine.get(), audio.get(), target,
                                       &context, &engine->textureCache, language, &progress, cb, this));
    built = true;
    // The sounds are named after the build has loaded them, so played() reports "ui_pause" and
    // "ui_select" by name.
    name(screen.soundTab, "ui_pause");
    for (const hxUpgradeListPane& pane : screen.panes) name(pane.list.selectSound, "ui_select");
  }
  void destroy() {
    hxUpgradeScreen::destroy(&screen, &context.heap, audio.get(), engine.get(), &context, &engine->textureCache);
    built = false;
  }
  // The default cursor at (-100, -100) lies off every item, so a frame with only keys hovers and
  // clicks nothing.
  void frame(uint32_t held = 0, hxUIPoint cursor = {-100, -100}, bool button = false) {
    setInput(held, cursor, button);
    tick();
    // The input is set and the tick taken before update, so the update reads this frame's keys and
    // cursor.
    hxUpgradeScreen::update(&screen, &timer, input.get());
  }

  hxUpgradeScreen screen;
  hxPlayerProgress progress{};
  bool built = false;
  std::vector<std::string> calls;
};
