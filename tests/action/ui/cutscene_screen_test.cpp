// The cut-scene overlay: its items per language, the closed menu's inertia, the choices with
// and without callbacks, the pause sound over quick pause changes, the descriptions held until
// the menu is open, and the invisible pause button.
#include "action/ui/cutscene_screen.h"

#include <string>
#include <vector>

#include "engine/core/fourcc.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"
#include "tests/action/ui/frame_script.h"

namespace {

// The pause sound's file is written before the base SetUp, so the screen's build can find the
// pause sound.
class CutScene : public FrameScriptTest {
 protected:
  void SetUp() override {
    write("action/audio/sfx/ui/ui_pause/ui_pause.ado", AdoFile{}.bytes());
    FrameScriptTest::SetUp();
  }
  // withCallbacks false passes null for all three callbacks. The built flag stops TearDown
  // destroying a screen that a test has already destroyed. soundTarget is set only after the
  // build, as the items test checks.
  void build(int32_t language = 0, bool withCallbacks = true) {
    ASSERT_TRUE(hxCutSceneScreen::build(&screen, &context.heap, input.get(), engine.get(), audio.get(), &context,
                                        language, this, withCallbacks ? onResume : nullptr,
                                        withCallbacks ? onSkip : nullptr, withCallbacks ? onMainMenu : nullptr));
    built = true;
    menu().soundTarget = target;
    name(menu().confirmSound, "ui_confirm");
    name(menu().pauseSound, "ui_pause");
    name(menu().list.selectSound, "ui_select");
  }
  void destroy() {
    if (built) hxCutSceneScreen::destroy(&screen, engine.get(), audio.get());
    built = false;
  }
  void TearDown() override {
    destroy();
    FrameScriptTest::TearDown();
  }
  static void onResume(void* user) { static_cast<CutScene*>(user)->calls.push_back("resume"); }
  static void onSkip(void* user) { static_cast<CutScene*>(user)->calls.push_back("skip"); }
  static void onMainMenu(void* user) { static_cast<CutScene*>(user)->calls.push_back("menu"); }

  hxCutScenePauseMenu& menu() { return screen.pauseMenu; }
  // Only the pause menu is updated here, with the cursor at its default and the button up.
  void frame(uint32_t held = 0) {
    setInput(held);
    tick();
    hxCutScenePauseMenu::update(&menu(), &timer, input.get());
  }
  // Twenty frames open the menu fully from closed, as the assert checks. The final played() call
  // discards the pause sound, so later checks start from an empty list.
  void openFully() {
    hxCutSceneScreen::pauseChanged(&screen, 1);
    for (int i = 0; i < 20; ++i) frame();
    ASSERT_EQ(menu().openValue, 1.0f);
    played();
  }
  // Releases MenuConfirm (or another action) over two frames.
  void release(uint32_t action) {
    frame(action);
    frame();
  }

  hxCutSceneScreen screen;
  bool built = false;
  std::vector<std::string> calls;
};

// As on the chapter-start screen, the icon stands 58 left of the caption. Here the confirm icon
// hangs from its caption, while the back caption hangs from the back icon.
TEST_F(CutScene, ItemsStandWhereTheLanguagePutsThem) {
  const struct {
    int32_t language;
    float caption, icon;
  } cases[] = {{0, 1128, 1070}, {1, 1248, 1190}, {2, 1248, 1190}};
  for (const auto& c : cases) {
    build(c.language);
    EXPECT_FLOAT_EQ(at(menu().confirmCaption).x, c.caption) << c.language;
    EXPECT_FLOAT_EQ(at(menu().confirmIcon).x, c.icon);
    EXPECT_EQ(menu().confirmIcon->parent, menu().confirmCaption);
    EXPECT_EQ(menu().backCaption->parent, menu().backIcon);
    destroy();
  }
  build(0);
  // Layer order: background, back icon, back text, confirm text and confirm.
  const char* tags[] = {"bkGg", "back", "bkTx", "cfTx", "cnfm"};
  ASSERT_EQ(menu().layer->items.size, std::size(tags));
  for (uint64_t i = 0; i < std::size(tags); ++i) EXPECT_EQ(menu().layer->items[i]->tag, hxFourCC(tags[i]));
  EXPECT_FLOAT_EQ(at(menu().backCaption).x, 68);
  EXPECT_EQ(menu().list.soundTarget, nullptr);  // the state stores it after the build
  EXPECT_EQ(menu().list.selected, 0);
  EXPECT_TRUE(played().empty());

  // Row 2's description is laid on its side and wipes along its width.
  ASSERT_EQ(menu().rowDescriptions.size, 3u);
  const hxUIItemProgressBar* turned = menu().rowDescriptions[2];
  EXPECT_EQ(turned->direction, 0u);
  EXPECT_EQ(menu().rowDescriptions[0]->direction, 1u);
  EXPECT_FLOAT_EQ(turned->image.base.size.x, 287);
  EXPECT_FLOAT_EQ(turned->image.base.size.y, 42);
  // The atlas corners span 704 - 662 = 42 across and 898 - 611 = 287 down, the sprite's 287 by 42
  // with the axes swapped. That is why row 2 uses direction 0 and row 0 uses 1.
  EXPECT_FLOAT_EQ(turned->image.corners[0].x * 1024, 662);
  EXPECT_FLOAT_EQ(turned->image.corners[0].y * 1024, 898);
  EXPECT_FLOAT_EQ(turned->image.corners[3].x * 1024, 704);
  EXPECT_FLOAT_EQ(turned->image.corners[3].y * 1024, 611);

  ASSERT_NE(screen.pauseButton, nullptr);
  EXPECT_EQ(screen.pauseButton->tag, hxFourCC("BT_P"));
  EXPECT_FLOAT_EQ(at(screen.pauseButton).x, 1255);
  EXPECT_FLOAT_EQ(at(screen.pauseButton).y, 12);
}

// Before any pauseChanged the menu is closed, with openValue 0. Releasing Confirm or Cancel calls
// nothing, plays nothing and leaves the list where it was.
TEST_F(CutScene, AClosedMenuIgnoresEveryKey) {
  build();
  const hxUIPoint listAt = at(menu().list.panel);
  release(kConfirm);
  release(kCancel);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(played().empty());
  EXPECT_EQ(menu().openValue, 0.0f);
  EXPECT_FLOAT_EQ(at(menu().list.panel).x, listAt.x);
}

// Row 0 resumes without a sound, and rows 1 and 2 play ui_confirm. Without callbacks the sounds
// are unchanged and nothing is recorded. select with false adds no select sound, so played()
// matches exactly.
TEST_F(CutScene, ConfirmResumesSilentlyOnRowZeroAndPlaysTheConfirmSoundOtherwise) {
  for (bool withCallbacks : {true, false}) {
    build(0, withCallbacks);
    openFully();
    const struct {
      int64_t row;
      const char* call;
      std::vector<std::string> sounds;
    } cases[] = {{0, "resume", {}}, {1, "skip", {"ui_confirm"}}, {2, "menu", {"ui_confirm"}}};
    for (const auto& c : cases) {
      calls.clear();
      hxUIScrollList::select(&menu().list, c.row, false);
      release(kConfirm);
      EXPECT_EQ(calls, withCallbacks ? std::vector<std::string>{c.call} : std::vector<std::string>{}) << c.row;
      EXPECT_EQ(played(), c.sounds) << c.row;
    }
    calls.clear();
    // Cancel makes one call and plays no sound.
    release(kCancel);
    EXPECT_EQ(calls.size(), withCallbacks ? 1u : 0u);
    EXPECT_TRUE(played().empty());
    // Back and confirm both act when they end in the same frame.
    calls.clear();
    hxUIScrollList::select(&menu().list, 1, false);
    release(kConfirm | kCancel);
    if (withCallbacks) {
      // Back is handled before confirm, so resume is recorded ahead of skip.
      EXPECT_EQ(calls, (std::vector<std::string>{"resume", "skip"}));
    }
    destroy();
  }
}

// pauseChanged(1) plays ui_pause at once and puts the pause button into state 1. Five frames are
// too few to open the menu, and the descriptions stay at 0 meanwhile.
TEST_F(CutScene, DescriptionsWaitForTheOpenMenuAndThePauseSoundPlaysOnceForAQuickToggle) {
  build();
  hxCutSceneScreen::pauseChanged(&screen, 1);
  EXPECT_EQ(played(), std::vector<std::string>{"ui_pause"});
  // The pause button's state field is read through a cast via void* to the image button type.
  EXPECT_EQ(static_cast<hxUIItemImageButton*>(static_cast<void*>(screen.pauseButton))->state, 1u);
  for (int i = 0; i < 5; ++i) {
    frame();
    EXPECT_LT(menu().openValue, 1.0f);
    EXPECT_EQ(menu().rowDescriptions[0]->end, 0.0f);
  }
  // Unpausing half-way finds the menu neither closed nor open: no second sound.
  hxCutSceneScreen::pauseChanged(&screen, 0);
  EXPECT_TRUE(played().empty());
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_EQ(menu().openValue, 0.0f);
  // Closed, the list rests at x -800 and the back icon at y 1100. Open, they rest at -20 and 685.
  EXPECT_FLOAT_EQ(at(menu().list.panel).x, -800);
  EXPECT_FLOAT_EQ(at(menu().backIcon).y, 1100);

  openFully();
  EXPECT_FLOAT_EQ(at(menu().list.panel).x, -20);
  EXPECT_FLOAT_EQ(at(menu().backIcon).y, 685);
  EXPECT_FLOAT_EQ(at(menu().confirmCaption).y, 690);
  EXPECT_FLOAT_EQ(menu().veil->colour[3], 1.0f);
  EXPECT_GT(menu().rowDescriptions[0]->end, 0.0f);
  // Thirty frames bring row 0's description fully out.
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(menu().rowDescriptions[0]->end, 1.0f);
  // Closing from fully open plays the sound; reopening from closed rolls the descriptions up.
  hxCutSceneScreen::pauseChanged(&screen, 0);
  EXPECT_EQ(played(), std::vector<std::string>{"ui_pause"});
  for (int i = 0; i < 20; ++i) frame();
  hxCutSceneScreen::pauseChanged(&screen, 1);
  // Reopening resets the descriptions within pauseChanged itself, before any frame runs.
  EXPECT_EQ(menu().rowDescriptions[0]->end, 0.0f);
}

// The button is hidden before both the press and the release at (1287, 44), 32 in from its corner.
// handleInput on the group still marks it just released.
TEST_F(CutScene, TheInvisiblePauseButtonStillReportsAClick) {
  build();
  const hxUIPoint inside = {1255 + 32, 12 + 32};
  for (bool down : {true, false}) {
    screen.pauseButton->visibleFlag = 0;
    setInput(0, inside, down);
    hxUIGroup::handleInput(screen.group, input.get(), nullptr);
  }
  EXPECT_TRUE(hxUIItemButton::isJustRelease(screen.pauseButton));
}

}  // namespace
