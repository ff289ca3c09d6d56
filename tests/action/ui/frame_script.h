// Frame scripts for the screens' tests: a timer stepped by 1/60 s, the held menu actions, the
// cursor with its left button and the touches set frame by frame, and the names of the UI sounds
// that played since the last look.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/audio/audio_records.h"
#include "engine/core/timer.h"
#include "tests/action/ui/screen_fixture.h"

// The menu actions' bits in pad 0's word.
inline constexpr uint32_t kUp = 1u << 1, kDown = 1u << 2, kLeft = 1u << 3, kRight = 1u << 4, kConfirm = 1u << 5,
                          kCancel = 1u << 6;

class FrameScriptTest : public ScreenTest {
 protected:
  static constexpr float kDt = 1.0f / 60;

  // The frame's input: the held menu actions (bits of pad 0's word, the previous word kept),
  // the cursor and its left button; touches are left to the test.
  void setInput(uint32_t held, hxUIPoint cursor = {-100, -100}, bool button = false) {
    hxInputPadActions& pad = input->padActions[0];
    pad.previousDigital = pad.digital;
    pad.digital = held;
    input->previousButtons = input->buttons;
    input->buttons = button ? 1 : 0;
    input->relativeX = int32_t(cursor.x);
    input->relativeY = int32_t(cursor.y);
  }
  void tick() {
    timer.scaledDtF32 = kDt;
    timer.scaledTotalF32 += kDt;
  }
  static void setTouches(hxInputTouchList* list, std::initializer_list<hxInputTouch> touches) {
    *list = {};
    for (const hxInputTouch& t : touches) list->touches[list->count++] = t;
  }

  // The UI sounds played since the last call, by name, in order; the target is emptied.
  std::vector<std::string> played() {
    std::vector<std::string> names;
    for (hxAudioEmitter* e : target->emitters) {
      std::string name = "?";
      for (const auto& [sound, n] : named_)
        if (e->sound == sound) name = n;
      names.push_back(name);
    }
    hxAudioEmitterSet::purgeFinished(target);
    return names;
  }
  // Names a loaded sound for played().
  void name(const hxAudioSound* sound, const char* n) { named_.push_back({sound, n}); }

  hxUIPoint at(const hxUIItem* item) {
    hxUIPoint p{};
    hxUIItem::getScreenPosition(&context, &p, item);
    return p;
  }

  hxTimer timer{};

 private:
  std::vector<std::pair<const hxAudioSound*, std::string>> named_;
};
