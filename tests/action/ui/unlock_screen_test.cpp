// The unlock screen: the lines the flags choose and where they stand, the confirm that finishes
// lines and then continues, the prompt's fade before the wipe, the icons the wipe reveals, and a
// teardown that gives back only what was made.
#include "action/ui/unlock_screen.h"

#include <string>
#include <vector>

#include "engine/core/fourcc.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"
#include "tests/action/ui/frame_script.h"

namespace {

class Unlock : public FrameScriptTest {
 protected:
  void build(std::vector<int> set, int32_t language = 0) {
    // Every flag is cleared first so only the listed ones choose lines; build then clears the
    // array it is given.
    for (int& f : flags) f = 0;
    for (int i : set) flags[i] = 1;
    ASSERT_TRUE(hxUnlockScreen::build(&screen, &context.heap, input.get(), engine.get(), &context, audio.get(), target,
                                      language, flags, this, onContinue));
    name(screen.confirmSound, "ui_confirm");
  }
  void TearDown() override {
    hxUnlockScreen::destroy(&screen);
    FrameScriptTest::TearDown();
  }
  // Records the line index the screen hands over when it continues.
  static void onContinue(void* user, int64_t line) { static_cast<Unlock*>(user)->continued.push_back(line); }
  void frame(uint32_t held) {
    setInput(held);
    tick();
    hxUnlockScreen::update(&screen, &timer, input.get());
  }
  // A press frame and then a release frame, so each call counts as its own confirm.
  void confirm() {
    frame(kConfirm);
    frame(0);
  }
  // The line's progress bar end: the wipe's share of the line, from 0 to 1.
  float end(uint64_t line) { return reinterpret_cast<hxUIItemProgressBar*>(screen.lines[line])->end; }

  hxUnlockScreen screen;
  int32_t flags[hxUnlockFlagCount] = {};
  std::vector<int64_t> continued;
};

TEST_F(Unlock, LinesStackByThePixelHeightOfTheLineAbove) {
  build({2, 5});
  ASSERT_EQ(screen.lines.size, 2u);
  EXPECT_FLOAT_EQ(at(screen.lines[0]).y, 60);
  EXPECT_FLOAT_EQ(at(screen.lines[1]).y, 120);
  EXPECT_FLOAT_EQ(screen.lines[1]->size.y, 90);
  EXPECT_EQ(screen.hasLine5, 1u);
  EXPECT_EQ(screen.hasLine6, 0u);
  ASSERT_EQ(screen.lines[1]->children.size, 2u);
  EXPECT_EQ(screen.lines[1]->children[0]->tag, hxFourCC("btnU"));
  EXPECT_FLOAT_EQ(at(screen.lines[1]->children[0]).x, 50 + 710);
  for (int f : flags) EXPECT_EQ(f, 0);  // consumed
  // Destroyed before the second build, which builds into the same screen.
  hxUnlockScreen::destroy(&screen);

  build({0, 1, 2, 3, 4, 5, 6});
  // The steps between lines are 60, 60, 60, 50, 50 and 110, each the height of the line above.
  const float ys[] = {60, 120, 180, 240, 290, 340, 450};
  ASSERT_EQ(screen.lines.size, 7u);
  for (uint64_t i = 0; i < 7; ++i) {
    EXPECT_FLOAT_EQ(at(screen.lines[i]).y, ys[i]) << i;
    EXPECT_FLOAT_EQ(at(screen.lines[i]).x, 50);
    EXPECT_FLOAT_EQ(screen.lines[i]->size.x, 921.6f);
    EXPECT_EQ(end(i), 0.0f);
  }
}

TEST_F(Unlock, EachConfirmFinishesALineThenTheLastContinues) {
  build({0, 3, 6});
  // Three confirms finish the three lines one by one; a fourth then continues with the line count,
  // 3.
  for (int i = 0; i < 3; ++i) confirm();
  EXPECT_EQ(screen.currentLine, 3);
  for (uint64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(end(i), 1.0f);
    EXPECT_EQ(screen.lines[i]->colour[3], 1.0f);
  }
  for (const hxUIItem* icon : screen.lines[2]->children) EXPECT_EQ(icon->colour[3], 1.0f);
  EXPECT_EQ(played(), (std::vector<std::string>{"ui_confirm", "ui_confirm", "ui_confirm"}));
  EXPECT_TRUE(continued.empty());
  confirm();
  EXPECT_EQ(continued, std::vector<int64_t>{3});
  // played() gives only the sounds since its last call, so the fourth confirm shows one.
  EXPECT_EQ(played(), std::vector<std::string>{"ui_confirm"});
}

TEST_F(Unlock, WithoutAFlagTheFirstConfirmContinues) {
  build({});
  EXPECT_EQ(screen.lines.size, 0u);
  confirm();
  EXPECT_EQ(continued, std::vector<int64_t>{0});
  EXPECT_EQ(played(), std::vector<std::string>{"ui_confirm"});

  hxUnlockScreen::destroy(&screen);  // no flags at all
  // With a null flag array and no continue callback, a confirm has nowhere to report, so continued
  // keeps its single entry.
  ASSERT_TRUE(hxUnlockScreen::build(&screen, &context.heap, input.get(), engine.get(), &context, audio.get(), target,
                                    0, nullptr, this, nullptr));
  confirm();  // nothing to continue with: skipped
  EXPECT_EQ(continued.size(), 1u);
}

TEST_F(Unlock, ThePromptFadesInBeforeAnyWipe) {
  build({1});
  EXPECT_EQ(screen.confirmCaption->colour[3], 0.0f);
  EXPECT_EQ(screen.confirmIcon->colour[3], 0.0f);
  // Eleven frames are about 0.183 s: the prompt is still fading and the wipe has not started.
  for (int f = 0; f < 11; ++f) frame(0);
  EXPECT_LT(screen.fadeValue, 1.0f);
  EXPECT_EQ(end(0), 0.0f);
  for (int f = 0; f < 2; ++f) frame(0);  // past 0.2 s
  EXPECT_EQ(screen.confirmCaption->colour[3], 1.0f);
  EXPECT_EQ(screen.confirmIcon->colour[3], 1.0f);
  // After the fade the wipe moves one line per second: 30 frames bring the end to about 0.5, and
  // 40 more finish the line.
  for (int f = 0; f < 30; ++f) frame(0);
  EXPECT_NEAR(end(0), 30.0f / 60, 0.02f);
  for (int f = 0; f < 40; ++f) frame(0);
  EXPECT_EQ(screen.currentLine, 1);  // a line takes a second
}

TEST_F(Unlock, TheWipeRevealsTheIconsAsItPassesThem) {
  const struct {
    int32_t language;
    float appears, full;  // line end when the FastForward icon starts to show and when it is full
  } cases[] = {{0, 710 / 921.6f, 760 / 921.6f}, {1, 55 / 921.6f, 105 / 921.6f}};
  for (const auto& c : cases) {
    build({5}, c.language);
    hxUIItem* icon = screen.lines[0]->children[0];
    float appeared = -1, full = -1;
    for (int f = 0; f < 120 && screen.currentLine == 0; ++f) {
      frame(0);
      // Each end is taken at the first frame past its threshold, so it may overshoot by one
      // frame's wipe, 1/60.
      if (appeared < 0 && icon->colour[3] > 0) appeared = end(0);
      if (full < 0 && icon->colour[3] >= 1) full = end(0);
    }
    EXPECT_GT(appeared, c.appears) << c.language;
    EXPECT_LE(appeared, c.appears + 1.0f / 60 + 1e-5f);
    EXPECT_GE(full, c.full);
    EXPECT_LE(full, c.full + 1.0f / 60 + 1e-5f);
    hxUnlockScreen::destroy(&screen);
  }
}

TEST_F(Unlock, DestroyGivesBackOnlyThePromptsThatWereMade) {
  const char* atlas = hxButtonPromptIcon::kPadAtlasNames[1];
  // references() gets and then releases the atlas, so it reports the count held apart from its own
  // call.
  const uint32_t before = references(atlas);
  build({5});
  EXPECT_EQ(references(atlas), before + 3);  // the confirm prompt and line 5's two
  hxUnlockScreen::destroy(&screen);
  EXPECT_EQ(references(atlas), before);
  build({6, 2});
  // Flags 6 and 2 together hold the same three references as flag 5 with the confirm prompt.
  EXPECT_EQ(references(atlas), before + 3);
  hxUnlockScreen::destroy(&screen);
  EXPECT_EQ(references(atlas), before);
  // The text atlas has no entry left once the screen is destroyed, so no reference to it outlives
  // the screen.
  EXPECT_EQ(references("action/UI/unlock_text_en_1/unlock_text_en_1.tex"), 0u);
}

}  // namespace
