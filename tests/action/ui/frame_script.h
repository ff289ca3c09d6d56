// Frame scripts for the screens' tests: a timer stepped by 1/60 s, the held menu actions, the
// cursor with its left button and the touches set frame by frame, and the names of the UI sounds
// that played since the last look.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "action/ui/scroll_list.h"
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

  // A list at rest as the player sees it (screen and design sizes the same): its selected row
  // lies wholly inside the view window, 5 % to 95 % of the panel's height, and no row that shows
  // (alpha above 0), nor anything hanging from it, covers any of the given items.
  void expectRestingRowsClearOf(const hxUIScrollList& list, std::initializer_list<const hxUIItem*> items) {
    ASSERT_GE(list.selected, 0);
    const float top = at(list.panel).y, height = list.panel->size.y;
    const hxUIItem* chosen = list.rows[uint64_t(list.selected)]->button;
    EXPECT_GE(at(chosen).y, top + 0.05f * height - 1e-3f) << "row " << list.selected;
    EXPECT_LE(at(chosen).y + chosen->size.y, top + 0.95f * height + 1e-3f) << "row " << list.selected;
    for (uint64_t i = 0; i < list.rows.size; ++i) {
      if (list.rows[i]->alpha <= 0.0f) continue;
      for (const hxUIItem* item : items) {
        EXPECT_FALSE(treeCovers(list.rows[i]->button, item)) << "row " << i;
      }
    }
  }

  hxTimer timer{};

 private:
  bool covers(const hxUIItem* a, const hxUIItem* b) {
    const hxUIPoint p = at(a), q = at(b);
    return p.x < q.x + b->size.x && q.x < p.x + a->size.x && p.y < q.y + b->size.y && q.y < p.y + a->size.y;
  }
  bool treeCovers(const hxUIItem* root, const hxUIItem* item) {
    if (covers(root, item)) return true;
    for (const hxUIItem* child : root->children)
      if (treeCovers(child, item)) return true;
    return false;
  }

  std::vector<std::pair<const hxAudioSound*, std::string>> named_;
};
