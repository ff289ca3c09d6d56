// The combat pause menu against a recording owner: its edge cases as frame scripts (opening
// twice, reopening while it fades, an option or item refused, back from each page, acting on
// release), the positions on each page and half-way through a slide, the fly-in curve, the draw
// conditions, the special-item page's visibility (also for an index no entry has), reset, and
// its own clock against the lists' scaled one.
#include "action/ui/pause_menu.h"

#include <cmath>
#include <string>
#include <vector>

#include "action/data/input_actions.h"
#include "action/data/progress.h"
#include "engine/core/fourcc.h"
#include "engine/render/dynamic_buffer.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"
#include "tests/action/ui/frame_script.h"

namespace {

class PauseMenu : public FrameScriptTest {
 protected:
  void SetUp() override {
    write("action/audio/sfx/ui/ui_pause/ui_pause.ado", AdoFile{}.bytes());
    FrameScriptTest::SetUp();
    progress.itemCounts[0] = 1;
    progress.itemCounts[3] = 5;
  }
  void build(int32_t language = 0, bool withCallbacks = true) {
    hxHudPauseMenuCallbacks callbacks{};
    if (withCallbacks) callbacks = {onResume, onOption2, onOption3, onOption4, onUseItem, isOptionEnabled};
    ASSERT_TRUE(hxHudPauseMenu::build(&menu, &context.heap, input.get(), engine.get(), audio.get(), &context, language,
                                      &progress, this, callbacks));
    built = true;
    menu.soundTarget = target;
    name(menu.confirmSound, "ui_confirm");
    name(menu.errorSound, "ui_error");
    name(menu.pauseSound, "ui_pause");
    name(menu.options.selectSound, "ui_select");
    name(menu.items.selectSound, "ui_select");
  }
  void TearDown() override {
    if (built) hxHudPauseMenu::destroy(&menu);
    FrameScriptTest::TearDown();
  }

  static PauseMenu* owner(void* user) { return static_cast<PauseMenu*>(user); }
  static void onResume(void* user) { owner(user)->calls.push_back("resume"); }
  static int32_t onOption2(void* user) {
    owner(user)->calls.push_back("option2");
    return owner(user)->checkpoint;
  }
  static int32_t onOption3(void* user) {
    owner(user)->calls.push_back("option3");
    return 1;
  }
  static void onOption4(void* user) { owner(user)->calls.push_back("option4"); }
  static int32_t onUseItem(int32_t id, void* user) {
    PauseMenu* o = owner(user);
    o->calls.push_back("use " + std::to_string(id));
    uint8_t& count = o->progress.itemCounts[id];
    if (count == 0) return 0;
    hxHudPauseMenu::setItemCount(&o->menu, id, --count);
    return 1;
  }
  static int32_t isOptionEnabled(int32_t row, void* user) { return row == 2 ? owner(user)->checkpoint : 1; }

  // One frame of 1/60 s; the lists' step scaled by scale.
  void frame(uint32_t held = 0, float scale = 1) {
    setInput(held);
    timer.dtF32 = kDt;
    timer.scaledDtF32 = kDt * scale;
    timer.scaledTotalF32 += kDt * scale;
    hxHudPauseMenu::update(&menu, &timer, input.get());
  }
  void frames(int n, float scale = 1) {
    for (int i = 0; i < n; ++i) frame(0, scale);
  }
  void release(uint32_t action) {
    frame(action);
    frame();
  }
  void openFully() {
    hxHudPauseMenu::setPaused(&menu, 1);
    frames(20);
    ASSERT_EQ(menu.open, 1.0f);
    played();
  }
  void enterItems() {
    hxUIScrollList::select(&menu.options, 1, false);
    release(kConfirm);
    ASSERT_EQ(menu.page, PausePageItems);
    frames(30);
    played();
  }
  float pairAlpha() { return menu.confirmButton->colour[3]; }
  void expectPlaced(float options, float items, float detail, float backY, float confirmY) {
    EXPECT_NEAR(at(menu.options.panel).x, options, 1e-3f);
    EXPECT_NEAR(at(menu.items.panel).x, items, 1e-3f);
    EXPECT_NEAR(at(menu.detailPanel).x, detail, 1e-3f);
    EXPECT_NEAR(at(menu.backButton).y, backY, 1e-3f);
    EXPECT_NEAR(at(menu.confirmCaption).y, confirmY, 1e-3f);
  }

  hxHudPauseMenu menu;
  hxPlayerProgress progress{};
  int32_t checkpoint = 1;
  bool built = false;
  std::vector<std::string> calls;
};

TEST_F(PauseMenu, BuildsItsPagesWithTheFirstRowsSelected) {
  build(1);
  const char* tags[] = {"bkGg", "back", "bkTx", "cfTx", "cnfm"};
  ASSERT_EQ(menu.layer->items.size, std::size(tags));
  for (uint64_t i = 0; i < std::size(tags); ++i) EXPECT_EQ(menu.layer->items[i]->tag, hxFourCC(tags[i]));
  EXPECT_FLOAT_EQ(at(menu.confirmCaption).x, 1248);
  EXPECT_FLOAT_EQ(at(menu.confirmButton).x, 1190);
  EXPECT_EQ(menu.promptCount, hxPauseMenuPromptCount);
  for (uint32_t i = 2; i < menu.promptCount; ++i) {
    EXPECT_EQ(menu.prompts[i].actionSet, uint32_t(CharacterControls));
    EXPECT_EQ(menu.prompts[i].sprite->tag, hxFourCC("GPAD"));
  }
  EXPECT_EQ(menu.options.rows.size, 5u);
  EXPECT_EQ(menu.items.rows.size, 6u);
  EXPECT_EQ(menu.options.selected, 0);
  EXPECT_EQ(menu.items.selected, 0);
  EXPECT_EQ(menu.wipe[0], 1u);
  EXPECT_EQ(menu.options.soundTarget, nullptr);
  // Option descriptions lie turned: on screen 0.75 x the rectangle's height by its width.
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(menu.descriptions[i]->direction, 0u);
  EXPECT_FLOAT_EQ(menu.descriptions[1]->image.base.size.x, 0.75f * (916 - 762));
  EXPECT_FLOAT_EQ(menu.descriptions[1]->image.base.size.y, 0.75f * (971 - 938));
  // Counts from the progress block; only row 0's detail is shown.
  EXPECT_EQ(reinterpret_cast<hxUIItemNumber*>(menu.counts[3])->value, 5);
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(menu.detailCaptions[i]->visibleFlag, i == 0 ? 1u : 0u);
    EXPECT_EQ(menu.pictures[i]->parent, menu.detailPanel);
  }
  EXPECT_TRUE(played().empty());
}

// The items list stands at y 120, 450 high with rows of 60: its view window runs from 142.5 to
// 547.5 and holds all six rows, the last at 142.5 + 300 = 442.5. Keys down to it, and once more
// against the end, leave it there chosen once the list rests, with no row over the back prompt.
TEST_F(PauseMenu, KeysReachTheLastItemWhollyInsideTheListClearOfBack) {
  build();
  ASSERT_NO_FATAL_FAILURE(openFully());
  ASSERT_NO_FATAL_FAILURE(enterItems());
  for (int i = 0; i < 6; ++i) release(kDown);
  for (int i = 0; i < 600 && !(menu.items.settled && !menu.items.keyScrolling); ++i) frame();
  frames(60);  // the rows fade at 2 a second
  EXPECT_EQ(menu.items.selected, 5);
  EXPECT_NEAR(at(menu.items.rows[5]->button).y, 442.5, 0.01);
  expectRestingRowsClearOf(menu.items, {menu.backButton, menu.backCaption});
}

TEST_F(PauseMenu, OpeningTwicePlaysOneSoundAndReopeningWhileFadingKeepsTheWipes) {
  build();
  hxHudPauseMenu::setPaused(&menu, 1);
  hxHudPauseMenu::setPaused(&menu, 1);
  EXPECT_EQ(played(), std::vector<std::string>{"ui_pause"});
  frames(14);
  EXPECT_EQ(menu.descriptions[0]->end, 0.0f);  // nothing wipes before the menu is open
  frames(30);
  // Row 0 wiped in, then left: its fill holds while the menu is not fully open.
  hxUIScrollList::select(&menu.options, 1, false);
  hxHudPauseMenu::setPaused(&menu, 0);
  frames(3);
  ASSERT_GT(menu.open, 0.0f);
  hxHudPauseMenu::setPaused(&menu, 1);
  EXPECT_EQ(played(), (std::vector<std::string>{"ui_pause", "ui_pause"}));
  EXPECT_EQ(menu.descriptions[0]->end, 1.0f);
  // From fully closed the wipe starts again.
  hxHudPauseMenu::setPaused(&menu, 0);
  frames(30);
  ASSERT_EQ(menu.open, 0.0f);
  hxHudPauseMenu::setPaused(&menu, 1);
  EXPECT_EQ(menu.descriptions[0]->end, 0.0f);
}

TEST_F(PauseMenu, RefusedOptionsAndItemsAreToldBySoundAndDimming) {
  checkpoint = 0;
  build();
  openFully();
  // No checkpoint: row 2 dims the confirm pair and a confirm is refused with the menu open.
  hxUIScrollList::select(&menu.options, 2, false);
  EXPECT_FLOAT_EQ(pairAlpha(), 0.15f);
  frame(kConfirm);
  EXPECT_TRUE(calls.empty());  // pressing is not enough
  frame();
  EXPECT_EQ(calls, std::vector<std::string>{"option2"});
  EXPECT_EQ(played(), std::vector<std::string>{"ui_error"});
  EXPECT_EQ(menu.openTarget, 1.0f);
  hxUIScrollList::select(&menu.options, 4, false);
  EXPECT_FLOAT_EQ(pairAlpha(), 1.0f);

  // The last item of its kind: used, then its count 0 dims the pair; a further confirm errs.
  calls.clear();
  enterItems();
  EXPECT_FLOAT_EQ(pairAlpha(), 1.0f);
  release(kConfirm);
  EXPECT_EQ(played(), std::vector<std::string>{"ui_confirm"});
  EXPECT_EQ(reinterpret_cast<hxUIItemNumber*>(menu.counts[0])->value, 0);
  EXPECT_FLOAT_EQ(pairAlpha(), 0.15f);
  release(kConfirm);
  EXPECT_EQ(played(), std::vector<std::string>{"ui_error"});
  EXPECT_EQ(calls, (std::vector<std::string>{"use 0", "use 0"}));
}

TEST_F(PauseMenu, ConfirmAndBackOnEachPage) {
  for (bool withCallbacks : {true, false}) {
    build(0, withCallbacks);
    openFully();
    const struct {
      int64_t row;
      std::vector<std::string> calls, sounds;
    } cases[] = {{0, {"resume"}, {}},
                 {2, {"option2"}, {"ui_confirm"}},
                 {3, {"option3"}, {"ui_confirm"}},
                 {4, {"option4"}, {"ui_confirm"}}};
    for (const auto& c : cases) {
      calls.clear();
      hxUIScrollList::select(&menu.options, c.row, false);
      release(kConfirm);
      EXPECT_EQ(calls, withCallbacks ? c.calls : std::vector<std::string>{}) << c.row;
      // Without callbacks only row 4 still plays its sound.
      EXPECT_EQ(played(), withCallbacks || c.row == 4 ? c.sounds : std::vector<std::string>{}) << c.row;
    }
    calls.clear();
    enterItems();
    release(kCancel);
    EXPECT_EQ(menu.page, PausePageOptions);
    EXPECT_EQ(played(), std::vector<std::string>{"ui_confirm"});
    EXPECT_TRUE(calls.empty());
    release(kCancel);
    EXPECT_EQ(calls, withCallbacks ? std::vector<std::string>{"resume"} : std::vector<std::string>{});
    hxHudPauseMenu::destroy(&menu);
    built = false;
  }
}

TEST_F(PauseMenu, PiecesStandByPageAndSlide) {
  build();
  // Closed from the start: the options list, drawn while the slide rests at 0, is off screen.
  EXPECT_TRUE(hxHudPauseMenu::showsOptions(&menu));
  expectPlaced(-800, -800, 1400, 1100, 1100);
  openFully();
  expectPlaced(-20, -800, 1400, 685, 690);
  hxUIScrollList::select(&menu.options, 1, false);
  release(kConfirm);
  frames(10);  // s = 10 x 3/60
  ASSERT_NEAR(menu.slide, 0.5f, 1e-5f);
  expectPlaced(-410, -410, 975, 685, 690);
  frames(30);
  expectPlaced(-800, -20, 550, 685, 690);
  hxHudPauseMenu::setPaused(&menu, 0);
  frames(30);
  expectPlaced(-800, -800, 1400, 1100, 1100);
  hxHudPauseMenu::openAtPage(&menu, 2);
  EXPECT_EQ(menu.page, PausePageSpecialItem);
  frames(30);
  expectPlaced(-800, -20, 550, 1100, 690);
  EXPECT_FLOAT_EQ(menu.specialRoot->colour[3], 0.25f);
  EXPECT_FLOAT_EQ(menu.entries[2]->colour[3], 1.0f);
}

TEST_F(PauseMenu, PicturesFlyInAlongTheCurve) {
  const hxUIPoint p0 = hxHudPauseMenu::flyInPoint(0), half = hxHudPauseMenu::flyInPoint(0.5f),
                  p1 = hxHudPauseMenu::flyInPoint(1);
  EXPECT_FLOAT_EQ(p0.x, 1000);
  EXPECT_FLOAT_EQ(p0.y, 25);
  EXPECT_FLOAT_EQ(half.x, 797.625f);
  EXPECT_FLOAT_EQ(half.y, -8);
  EXPECT_FLOAT_EQ(p1.x, 614);
  EXPECT_FLOAT_EQ(p1.y, 34);

  build();
  openFully();
  hxUIScrollList::select(&menu.options, 1, false);
  frame(kConfirm);
  setInput(0);
  timer.dtF32 = 0;
  hxHudPauseMenu::update(&menu, &timer, input.get());  // the confirm, no time
  EXPECT_EQ(menu.flyIn, 0.0f);
  EXPECT_EQ(menu.pictures[0]->scale.x, 0.0f);
  // t = 0.5 gives u = e(0.5) = 0.5.
  timer.dtF32 = 0.2f;
  hxHudPauseMenu::update(&menu, &timer, input.get());
  EXPECT_FLOAT_EQ(menu.pictures[0]->scale.x, 0.25f);
  EXPECT_FLOAT_EQ(menu.pictures[0]->rotation, -3.14159265f);
  EXPECT_NEAR(at(menu.pictures[0]).x, 797.625f, 1e-3f);
  EXPECT_NEAR(at(menu.pictures[0]).y, -8, 1e-3f);
  hxHudPauseMenu::update(&menu, &timer, input.get());
  hxHudPauseMenu::update(&menu, &timer, input.get());
  EXPECT_EQ(menu.flyIn, 1.0f);
  EXPECT_FLOAT_EQ(menu.pictures[0]->scale.x, 1.0f);
  EXPECT_FLOAT_EQ(menu.pictures[0]->rotation, -2 * 3.14159265f);
  EXPECT_NEAR(at(menu.pictures[0]).x, 614, 1e-3f);
}

TEST_F(PauseMenu, DrawConditionsFollowTheSlide) {
  build();
  const struct {
    float s;
    bool options, items, special;
  } cases[] = {{-1, false, false, true},
               {-0.5f, true, false, true},
               {0, true, false, false},
               {0.5f, true, true, false},
               {1, false, true, false}};
  for (const auto& c : cases) {
    menu.slide = c.s;
    EXPECT_EQ(hxHudPauseMenu::showsOptions(&menu), c.options) << c.s;
    EXPECT_EQ(hxHudPauseMenu::showsItems(&menu), c.items) << c.s;
    EXPECT_EQ(hxHudPauseMenu::showsSpecialItem(&menu), c.special) << c.s;
  }
  EXPECT_FALSE(hxHudPauseMenu::showsMenu(&menu));
  menu.open = 0.01f;
  EXPECT_TRUE(hxHudPauseMenu::showsMenu(&menu));

  // The vertices follow the same conditions: closed on the items page, only the items list.
  std::vector<uint8_t> bytes(1 << 17);
  hxDynamicBuffer buffer{};
  buffer.cpuCopy = bytes.data();
  buffer.size = uint32_t(bytes.size());
  hxUIScrollList::buildVertices(&menu.items, &buffer);
  const uint32_t itemsOnly = buffer.writeCursor;
  ASSERT_GT(itemsOnly, 0u);
  buffer.writeCursor = 0;
  menu.open = 0;
  menu.slide = 1;
  hxHudPauseMenu::buildVertices(&menu, &buffer);
  EXPECT_EQ(buffer.writeCursor, itemsOnly);
}

TEST_F(PauseMenu, TheSpecialPageShowsOnlyItsEntryAndNoneForAnUnknownIndex) {
  build();
  hxHudPauseMenu::openAtPage(&menu, 3);
  EXPECT_EQ(played(), std::vector<std::string>{"ui_pause"});
  EXPECT_EQ(menu.slide, -1.0f);
  for (uint32_t i = 0; i < hxPauseMenuSpecialItemCount; ++i) {
    EXPECT_EQ(menu.entries[i]->visibleFlag, i == 3 ? 1u : 0u) << i;
    EXPECT_EQ(menu.flyIns[i]->visibleFlag, i == 3 ? 1u : 0u) << i;
    for (uint64_t k = 0; k < menu.entries[i]->children.size; ++k) {
      const hxUIItem* child = menu.entries[i]->children.data[k];
      EXPECT_EQ(child->visibleFlag, i == 3 && child->tag == hxFourCC("GPAD") ? 1u : 0u) << i << " " << k;
    }
  }
  EXPECT_EQ(menu.entries[3]->children.size, 4u);
  EXPECT_EQ(menu.entries[0]->children.size, 0u);
  EXPECT_EQ(menu.entries[5]->children.size, 2u);

  for (int32_t bad : {-1, 6, 1000}) {
    log.clear();
    hxHudPauseMenu::openAtPage(&menu, bad);
    EXPECT_TRUE(log.contains("special item " + std::to_string(bad))) << bad;
    for (uint32_t i = 0; i < hxPauseMenuSpecialItemCount; ++i) {
      EXPECT_EQ(menu.entries[i]->visibleFlag, 0u);
      EXPECT_EQ(menu.flyIns[i]->visibleFlag, 0u);
    }
  }
  frames(20);
  calls.clear();
  release(kCancel);
  EXPECT_EQ(calls, std::vector<std::string>{"resume"});
  // Opening with setPaused from the special page returns to the options.
  hxHudPauseMenu::setPaused(&menu, 1);
  EXPECT_EQ(menu.page, PausePageOptions);
  EXPECT_EQ(menu.slide, 0.0f);
}

TEST_F(PauseMenu, ResetReturnsToTheFirstRowsWithCountsReloaded) {
  build();
  openFully();
  enterItems();
  hxUIScrollList::select(&menu.items, 3, false);
  hxUIScrollList::select(&menu.options, 2, false);
  progress.itemCounts[3] = 2;
  hxHudPauseMenu::reset(&menu);
  EXPECT_EQ(menu.page, PausePageOptions);
  EXPECT_EQ(menu.slide, 0.0f);
  EXPECT_EQ(menu.openTarget, 0.0f);
  EXPECT_EQ(menu.options.selected, 0);
  EXPECT_EQ(menu.items.selected, 0);
  EXPECT_FLOAT_EQ(menu.options.rows[2]->alpha, 0.35f);
  EXPECT_FLOAT_EQ(menu.items.rows[0]->alpha, 1.0f);
  EXPECT_EQ(reinterpret_cast<hxUIItemNumber*>(menu.counts[3])->value, 2);
  EXPECT_FLOAT_EQ(pairAlpha(), 1.0f);
  EXPECT_TRUE(played().empty());
}

TEST_F(PauseMenu, TheMenuKeepsItsOwnClockWhileTheListsFollowTheTimeScale) {
  build();
  hxHudPauseMenu::setPaused(&menu, 1);
  const float rowAlpha = menu.options.rows[1]->alpha;
  frames(20, 0);
  EXPECT_EQ(menu.open, 1.0f);
  EXPECT_EQ(menu.options.rows[1]->alpha, rowAlpha);
  frames(5, 1);
  EXPECT_NE(menu.options.rows[1]->alpha, rowAlpha);
}

}  // namespace
