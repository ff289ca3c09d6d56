// The chapter-start screen: its items per language, the confirm by key and by click, the intro
// clocks, the row descriptions and the teardown.
#include "action/ui/chapter_start_screen.h"

#include <string>
#include <vector>

#include "engine/core/fourcc.h"
#include "engine/render/dynamic_buffer.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"
#include "tests/action/ui/frame_script.h"

namespace {

// Each test builds one screen through build() and TearDown destroys it, so a test that builds
// several screens in a loop must destroy each one before the next build.
class ChapterStart : public FrameScriptTest {
 protected:
  // Chapter numbers 2 and 3 pick the chapter_start_2_3 atlases, and this fixture is the callbacks'
  // user pointer. withStart false passes a null start callback while upgrade and main menu stay
  // set. The two sounds are named so that played() can report them.
  void build(int32_t language, bool withStart = true) {
    ASSERT_TRUE(hxChapterStartScreen::build(&screen, &context.heap, input.get(), engine.get(), audio.get(), target,
                                            &context, language, 2, 3, this, withStart ? onStart : nullptr,
                                            onUpgrade, onMainMenu));
    name(screen.confirmSound, "ui_confirm");
    name(screen.list.selectSound, "ui_select");
  }
  // The screen is destroyed ahead of the base fixture's teardown.
  void TearDown() override {
    hxChapterStartScreen::destroy(&screen);
    FrameScriptTest::TearDown();
  }
  // The callbacks ignore the timer and input. They only record which choice fired, in order, in
  // the fixture's choices.
  static void onStart(void* user, const hxTimer*, const hxInputSystem*) { calls(user).push_back("start"); }
  static void onUpgrade(void* user, const hxTimer*, const hxInputSystem*) { calls(user).push_back("upgrade"); }
  static void onMainMenu(void* user, const hxTimer*, const hxInputSystem*) { calls(user).push_back("menu"); }
  // The cast is valid because build() always passes this fixture as the user pointer.
  static std::vector<std::string>& calls(void* user) { return static_cast<ChapterStart*>(user)->choices; }

  // setInput must run before update, because it shifts the held word into previousDigital and
  // update then compares the two. The default cursor sits at -100,-100 with the button up.
  void frame(uint32_t held, hxUIPoint cursor = {-100, -100}, bool button = false) {
    setInput(held, cursor, button);
    tick();
    hxChapterStartScreen::update(&screen, &timer, input.get());
  }
  // A row description's progress-bar end: 0.0 while it is rolled back and 1.0 once it is fully
  // out, as the tests below expect.
  float end(uint64_t row) { return screen.rowDescriptions[row]->end; }

  hxChapterStartScreen screen;
  std::vector<std::string> choices;
};

// The icon always stands 58 left of the caption: 1128 - 1070 and 1248 - 1190. Languages 0 and 7
// share the English place; 1 and 2 move both items 120 to the right.
TEST_F(ChapterStart, TheConfirmPromptStandsFurtherRightOutsideEnglish) {
  const struct {
    int32_t language;
    float caption, icon;
  } cases[] = {{0, 1128, 1070}, {1, 1248, 1190}, {2, 1248, 1190}, {7, 1128, 1070}};
  for (const auto& c : cases) {
    build(c.language);
    EXPECT_FLOAT_EQ(at(screen.confirmCaption).x, c.caption) << c.language;
    EXPECT_FLOAT_EQ(at(screen.confirmIcon).x, c.icon);
    EXPECT_FLOAT_EQ(at(screen.confirmIcon).y, 685);
    EXPECT_EQ(screen.confirmIcon->parent, screen.confirmCaption);
    hxChapterStartScreen::destroy(&screen);
  }
  build(0);
  // Layer order: background, the two strips, the three chapter rows, the confirm text and the
  // confirm item.
  const char* tags[] = {"bkGg", "horL", "horU", "chpt", "chpt", "chpt", "cfTx", "cnfm"};
  ASSERT_EQ(screen.layer->items.size, std::size(tags));
  for (uint64_t i = 0; i < std::size(tags); ++i) EXPECT_EQ(screen.layer->items[i]->tag, hxFourCC(tags[i]));
  // The upper strip is the lower one's column flipped.
  const hxUIItem* lower = screen.layer->items[1];
  const hxUIItem* upper = screen.layer->items[2];
  EXPECT_EQ(lower->table->getUVMin(lower).y, upper->table->getUVMax(upper).y);
  EXPECT_EQ(lower->table->getUVMax(lower).y, upper->table->getUVMin(upper).y);
  EXPECT_EQ(screen.list.selected, 0);
  EXPECT_EQ(screen.list.rows[0]->alpha, 1.0f);
  EXPECT_TRUE(played().empty());  // row 0 was selected without a sound

  // buildVertices writes into the 64 KiB CPU copy and advances writeCursor by bytes, which is why
  // the expected count below is multiplied by sizeof(hxUIVertex).
  std::vector<uint8_t> bytes(1 << 16);
  hxDynamicBuffer buffer{};
  buffer.cpuCopy = bytes.data();
  buffer.size = uint32_t(bytes.size());
  hxChapterStartScreen::buildVertices(&screen, &buffer);
  // Every textured item of both groups: eight, three rows and their captions and descriptions.
  EXPECT_EQ(buffer.writeCursor, (8 + 9) * hxUIQuadVertices * sizeof(hxUIVertex) + 54 * sizeof(hxUIVertex));
}

// Language 1 loads the _ch variants of the area and common atlases and no English common atlas.
// Destroying the screen drops the area atlas and the keyboard prompt atlas back to zero
// references.
TEST_F(ChapterStart, TheChapterAreaAndLanguageNameTheAtlases) {
  build(1);
  for (const char* name : {"action/UI/chapter_start/chapter_start_2_3/chapter_start_2_3.tex",
                           "action/UI/chapter_start/chapter_start_2_3_ch/chapter_start_2_3_ch.tex",
                           "action/UI/chapter_start/chapter_start_common_ch/chapter_start_common_ch.tex",
                           "action/UI/upgrade_text_ch_1/upgrade_text_ch_1.tex"})
    EXPECT_GT(references(name), 0u) << name;
  EXPECT_EQ(references("action/UI/chapter_start/chapter_start_common_en/chapter_start_common_en.tex"), 0u);
  hxChapterStartScreen::destroy(&screen);
  EXPECT_EQ(references("action/UI/chapter_start/chapter_start_2_3_ch/chapter_start_2_3_ch.tex"), 0u);
  EXPECT_EQ(references(hxButtonPromptIcon::kKeyboardAtlasName), 0u);
}

TEST_F(ChapterStart, ReleasingMenuConfirmStartsTheAreaAtOnceAndHoldingDoesNothing) {
  build(0);
  input->padActions[0].digital = kConfirm;  // held before the screen opened
  // setInput moves the preset word into previousDigital, so this frame sees Confirm held on both
  // frames rather than newly pressed, and nothing fires.
  frame(kConfirm);
  EXPECT_TRUE(choices.empty());
  EXPECT_TRUE(played().empty());
  // The release edge, Confirm in the previous word and not in this one, picks row 0 in this same
  // frame and plays the confirm sound.
  frame(0);
  EXPECT_EQ(choices, std::vector<std::string>{"start"});
  EXPECT_EQ(played(), std::vector<std::string>{"ui_confirm"});
  // A further frame with nothing held does not repeat the choice.
  frame(0);
  EXPECT_EQ(choices.size(), 1u);

  frame(kConfirm);
  screen.list.selected = -1;  // nothing selected: no choice, no confirm sound
  frame(0);
  EXPECT_EQ(choices.size(), 1u);
  for (const std::string& sound : played()) EXPECT_NE(sound, "ui_confirm");
}

// After 180 frames, three seconds at 1/60, the intro clocks have finished and the caption rests at
// (1128, 690). The click at +50, +20 lands inside it.
TEST_F(ChapterStart, AClickOnTheCaptionActsOnTheFrameAfterIt) {
  build(0);
  for (int f = 0; f < 180; ++f) frame(0);  // everything in place
  const hxUIPoint caption = {1128 + 50, 690 + 20};
  frame(0, caption, true);
  frame(0, caption, false);  // released inside: seen by the next frame's confirm
  EXPECT_TRUE(choices.empty());
  // Only this later frame turns the earlier in-bounds release into the start choice.
  frame(0, caption, false);
  EXPECT_EQ(choices, std::vector<std::string>{"start"});
  EXPECT_EQ(played(), std::vector<std::string>{"ui_confirm"});
}

// Title, description and list clocks each run from 0 to 1 and feed smoothstep. The title slides
// from x -470 to 30, the panel from -500 to 0, and the confirm caption drops from y 840 to 690.
TEST_F(ChapterStart, TheIntroClocksRunOneAfterAnother) {
  build(0);
  int titleDone = -1;
  bool descriptionSeen = false, listSeen = false;
  for (int f = 0; f < 180; ++f) {
    // Values from before the frame, so each check can tell whether a clock moved during this
    // frame.
    const float titleBefore = screen.titleTime, descriptionBefore = screen.descriptionTime;
    frame(0);
    if (titleDone < 0 && screen.titleTime >= 1.0f) titleDone = f + 1;
    // Each clock starts only once the one before it has passed its mark.
    EXPECT_EQ(screen.descriptionTime > descriptionBefore, screen.titleTime >= 0.85f && descriptionBefore < 1) << f;
    if (screen.descriptionTime > 0 && !descriptionSeen) {
      descriptionSeen = true;
      // The title crosses 0.85 and the description starts within the same frame, so the title was
      // still below 0.85 just before it.
      EXPECT_LT(titleBefore, 0.85f);
    }
    if (screen.listTime > 0 && !listSeen) {
      listSeen = true;
      // The list waits until the description clock has reached 0.05.
      EXPECT_GE(screen.descriptionTime, 0.05f);
    }
    EXPECT_NEAR(at(screen.title).x, 500 * hxUISmoothstep(screen.titleTime) - 470, 1e-3);
    EXPECT_FLOAT_EQ(reinterpret_cast<hxUIItemProgressBar*>(screen.description)->end,
                    hxUISmoothstep(screen.descriptionTime));
    if (screen.listTime < 1.0f) {
      // Row descriptions stay rolled back until the list clock reaches 1.
      for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(end(i), 0.0f) << f;
      EXPECT_NEAR(at(screen.list.panel).x, 500 * hxUISmoothstep(screen.listTime) - 500, 1e-3);
      EXPECT_NEAR(at(screen.confirmCaption).y, 690 + 150 * (1 - hxUISmoothstep(screen.listTime)), 1e-3);
    }
  }
  EXPECT_NEAR(titleDone, 40, 1);  // two thirds of a second
  EXPECT_EQ(screen.listTime, 1.0f);
  EXPECT_FLOAT_EQ(at(screen.confirmCaption).y, 690);
  EXPECT_FLOAT_EQ(at(screen.list.panel).x, 0);
}

// Three seconds of frames settle the intro with row 0's description out. Down then moves the
// selection to row 1, whose reveal target becomes 1 while row 0's becomes 0.
TEST_F(ChapterStart, ASelectionChangeRollsOneDescriptionBackAndTheOtherOut) {
  build(0);
  for (int f = 0; f < 180; ++f) frame(0);
  EXPECT_EQ(end(0), 1.0f);
  EXPECT_EQ(end(1), 0.0f);
  frame(kDown);
  frame(0);
  EXPECT_EQ(screen.list.selected, 1);
  EXPECT_EQ(played(), std::vector<std::string>{"ui_select"});
  EXPECT_EQ(screen.rowReveal[0], 0u);
  EXPECT_EQ(screen.rowReveal[1], 1u);
  for (int f = 0; f < 6; ++f) frame(0);  // 7 frames at 4 per second since the reset
  // At 4 per second each 1/60 s frame moves a description by about 0.0667. Seven frames give
  // 0.4667 out for row 1 and 0.5333 left for row 0.
  EXPECT_NEAR(end(0), 1 - 7 * 4.0f / 60, 1e-4);
  EXPECT_NEAR(end(1), 7 * 4.0f / 60, 1e-4);
  // Twenty more frames, 27 in all, would reach 1.8. The ends clamp at 0 and 1.
  for (int f = 0; f < 20; ++f) frame(0);
  EXPECT_EQ(end(0), 0.0f);
  EXPECT_EQ(end(1), 1.0f);
  frame(kConfirm);
  frame(0);
  // Confirm on row 1 takes the upgrade callback.
  EXPECT_EQ(choices, std::vector<std::string>{"upgrade"});
}

// With the start callback null, confirming row 0 records nothing but still plays ui_confirm.
TEST_F(ChapterStart, AMissingCallbackStillPlaysTheConfirmSound) {
  build(0, false);
  frame(kConfirm);
  frame(0);
  EXPECT_TRUE(choices.empty());
  EXPECT_EQ(played(), std::vector<std::string>{"ui_confirm"});
}

}  // namespace
