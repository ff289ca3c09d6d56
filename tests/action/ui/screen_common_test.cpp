// The shared screen functions: language index and caption paths, UI sounds into a sound target,
// tree operations, the press tint, released actions, the turned sprite, the approach step and
// the frame table.
#include "action/ui/screen_common.h"

#include <string>
#include <vector>

#include "engine/audio/audio_records.h"
#include "engine/core/heap.h"
#include "platform/os/fault.h"
#include "tests/action/ui/screen_fixture.h"

namespace {

using ScreenCommon = ScreenTest;

TEST_F(ScreenCommon, LanguageOutsideThreeBecomesEnglishLoggedAndPathsFollowTheCode) {
  struct Case {
    int32_t language;
    uint32_t normalised;
    bool logged;
  };
  // Codes 0 to 2 are kept. Any other code, negative included, becomes 0 with a log line.
  const Case cases[] = {{0, 0, false}, {1, 1, false}, {2, 2, false}, {3, 0, true}, {5, 0, true}, {-1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    log.clear();
    EXPECT_EQ(hxUINormaliseLanguage(c.language), c.normalised);
    EXPECT_EQ(log.count() != 0, c.logged);
  }
  char path[128];
  const char* pattern = "action/UI/chapter_start/chapter_start_common_%s/chapter_start_common_%s.tex";
  // Both %s markers take the code's suffix: 1 gives ch and 2 gives ca.
  ASSERT_TRUE(hxUIFormatLanguagePath(path, sizeof(path), pattern, 1));
  EXPECT_STREQ(path, "action/UI/chapter_start/chapter_start_common_ch/chapter_start_common_ch.tex");
  ASSERT_TRUE(hxUIFormatLanguagePath(path, sizeof(path), "action/UI/upgrade_text_%s_1/upgrade_text_%s_1.tex", 2));
  EXPECT_STREQ(path, "action/UI/upgrade_text_ca_1/upgrade_text_ca_1.tex");
  log.clear();
  // Code 5 falls back to en and logs once.
  ASSERT_TRUE(hxUIFormatLanguagePath(path, sizeof(path), "action/UI/hud_text_%s/hud_text_%s.tex", 5));
  EXPECT_STREQ(path, "action/UI/hud_text_en/hud_text_en.tex");
  EXPECT_EQ(log.count(), 1u);
  char small[8];
  // "abc_en_en" needs 10 bytes with its terminator, so an 8-byte buffer fails and is left holding
  // an empty string.
  EXPECT_FALSE(hxUIFormatLanguagePath(small, sizeof(small), "abc_%s_%s", 0));
  EXPECT_STREQ(small, "");
}

TEST_F(ScreenCommon, PlaySoundPutsAnEnabledOneShotAtTheListenerIntoTheTarget) {
  hxAudioSound* sound = hxUILoadSound(audio.get(), "ui_confirm");
  ASSERT_NE(sound, nullptr);
  // A loaded UI sound carries exactly hxUISoundParams.
  EXPECT_EQ(std::memcmp(&sound->params, &hxUISoundParams, sizeof(hxUISoundParams)), 0);
  ASSERT_TRUE(hxUIPlaySound(audio.get(), target, sound));
  ASSERT_EQ(target->emitters.size, 1u);
  const hxAudioEmitter* e = target->emitters.data[0];
  EXPECT_EQ(e->group, 1u);
  EXPECT_EQ(e->flags, 0x30000u);
  EXPECT_EQ(e->priority, 0x8000);
  EXPECT_EQ(e->enabled, 1u);
  EXPECT_EQ(e->sound, sound);
  // The emitter's rotation is the identity, and its last row places it at (1,2,3).
  const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(e->transform[r][c], expected[r][c]) << r << "," << c;

  log.clear();
  // A null target or a null sound each fail with one log line and add no emitter.
  EXPECT_FALSE(hxUIPlaySound(audio.get(), nullptr, sound));
  EXPECT_FALSE(hxUIPlaySound(audio.get(), target, nullptr));
  EXPECT_EQ(log.count(), 2u);
  EXPECT_EQ(target->emitters.size, 1u);
  EXPECT_EQ(sound->emitterCount, 1u);
  // Removes the emitter before the sound is released.
  hxAudioEmitterSet::purgeFinished(target);
  audio->releaseSound(sound);
}

TEST_F(ScreenCommon, AnEmitterTheSoundRefusesPlaysNothing) {
  hxAudioSound* sound = hxUILoadSound(audio.get(), "ui_error");
  ASSERT_NE(sound, nullptr);
  // Saved so the sound can be restored before it is released.
  const uint32_t full = sound->emitterCount;
  sound->emitterCount = hxAudioMaxEmittersPerSound;  // as if 512 played
  log.clear();
  EXPECT_FALSE(hxUIPlaySound(audio.get(), target, sound));
  EXPECT_GE(log.count(), 1u);
  EXPECT_EQ(target->emitters.size, 0u);
  sound->emitterCount = full;
  audio->releaseSound(sound);
  // An unknown name loads nothing.
  EXPECT_EQ(hxUILoadSound(audio.get(), "no_such_sound"), nullptr);
}

TEST_F(ScreenCommon, ATargetThatCannotGrowGetsNoEmitterAndTheSpawnedOneIsDestroyed) {
  hxAudioSound* sound = hxUILoadSound(audio.get(), "ui_confirm");
  ASSERT_NE(sound, nullptr);
  ASSERT_TRUE(hxUIPlaySound(audio.get(), target, sound));  // fills the set's inline slot
  hxAudioEmitter* first = target->emitters.data[0];
  ASSERT_EQ(sound->emitterCount, 1u);

  // The set's array grows from a small heap that is full and gets no system memory.
  alignas(64) static uint8_t region[4096];
  hxHeap small{};
  hxHeap::create(&small, region, sizeof(region));
  ASSERT_NE(small.mspace, nullptr);
  std::vector<void*> filler;
  // Allocates 16-byte blocks until the heap is exhausted. Each attempt runs with a virtual-alloc
  // fault injected, so the heap cannot take more system memory.
  for (;;) {
    hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
    void* block = hxAlloc(&small, 16);
    if (!block) break;
    filler.push_back(block);
  }
  // Swaps the set's heap so that growing past the inline slot must come from the full heap. The
  // own heap is put back after the call.
  hxHeap* own = target->emitters.heap;
  target->emitters.heap = &small;
  log.clear();
  // The fault is injected again so that the call under test cannot reach system memory either.
  hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
  EXPECT_FALSE(hxUIPlaySound(audio.get(), target, sound));
  hxOsClearFaults();
  target->emitters.heap = own;
  EXPECT_TRUE(log.contains("the target cannot take its emitter"));
  // The refused emitter leaves no trace: the set still holds only the first emitter.
  ASSERT_EQ(target->emitters.size, 1u);
  EXPECT_EQ(target->emitters.data[0], first);
  EXPECT_EQ(sound->emitterCount, 1u) << "the refused emitter left its sound";
  EXPECT_EQ(sound->emitters[0], first);
  // The filler blocks are freed before the heap that owns them is destroyed.
  for (void* block : filler) hxFree(&small, block);
  hxHeap::destroy(&small);
  hxAudioEmitterSet::purgeFinished(target);
  audio->releaseSound(sound);
}

TEST_F(ScreenCommon, TreeAlphaAndInputReachEveryDescendantAndNoSibling) {
  hxUIItem* root = hxUIItem::create(&context, 1, {100, 100}, kWhite, AnchorTop | AnchorLeft);
  hxUIItem* child = hxUIItem::create(&context, 2, {10, 10}, kWhite, AnchorTop | AnchorLeft);
  hxUIItem* grandchild = hxUIItem::create(&context, 3, {10, 10}, kWhite, AnchorTop | AnchorLeft);
  hxUIItem* sibling = hxUIItem::create(&context, 4, {10, 10}, kWhite, AnchorTop | AnchorLeft);
  hxUIItem* top = hxUIItem::create(&context, 5, {10, 10}, kWhite, AnchorTop | AnchorLeft);
  // Builds a tree in which top holds root and sibling, root holds child, and child holds
  // grandchild.
  ASSERT_TRUE(hxUIItem::addChild(&context, top, root));
  ASSERT_TRUE(hxUIItem::addChild(&context, top, sibling));
  ASSERT_TRUE(hxUIItem::addChild(&context, root, child));
  ASSERT_TRUE(hxUIItem::addChild(&context, child, grandchild));
  for (hxUIItem* it : {root, child, grandchild, sibling, top}) it->inputFlag = 1;
  // Changing root affects root and its descendants, but not its sibling or its parent top.
  hxUISetTreeAlpha(root, 0.25f);
  hxUISetTreeInput(root, 0);
  for (hxUIItem* it : {root, child, grandchild}) {
    EXPECT_EQ(it->colour[3], 0.25f);
    EXPECT_EQ(it->inputFlag, 0u);
  }
  for (hxUIItem* it : {sibling, top}) {
    EXPECT_EQ(it->colour[3], 1.0f);
    EXPECT_EQ(it->inputFlag, 1u);
  }
  // Destroyed leaf first.
  for (hxUIItem* it : {grandchild, child, root, sibling, top}) hxUIItem::destroy(&context, engine.get(), it);
}

TEST_F(ScreenCommon, TintedPairDarkensWhileEitherIsDownAndTakesTheFirstAlpha) {
  const float pressed[4] = {0.3f, 0.3f, 0.3f, 1};
  // The button is built in three steps: allocate, the table's initRect, then finishCreate.
  hxUIItem* button = hxUIItem::allocate(&context, &hxUIItemButtonTable, sizeof(hxUIItemButton));
  reinterpret_cast<hxUIItemButton::InitRectFn>(hxUIItemButtonTable.initRect)(
      button, &context, engine.get(), 1, {10, 10}, {0, 0}, {1, 1}, kWhite, pressed, AnchorTop, nullptr);
  hxUIItem::finishCreate(&context, button);
  hxUIItem* caption = hxUIItemImage::create(&context, 2, {10, 10}, {0, 0}, {1, 1}, kWhite, AnchorTop, nullptr);
  button->colour[3] = 0.4f;
  caption->colour[3] = 0.9f;
  reinterpret_cast<hxUIItemButton*>(button)->down = 1;
  hxTintButtonPair(caption, button);  // the caption first: its alpha wins
  // The caption's 0.9 alpha is copied to both items, and while the button is down both take the
  // pressed 0.3 tint.
  for (hxUIItem* it : {button, caption}) {
    EXPECT_EQ(std::vector<float>(it->colour, it->colour + 4), (std::vector<float>{0.3f, 0.3f, 0.3f, 0.9f}));
  }
  reinterpret_cast<hxUIItemButton*>(button)->down = 0;
  // Both items are already at 0.9 alpha, so they show white with 0.9 whichever comes first.
  hxTintButtonPair(button, caption);
  for (hxUIItem* it : {button, caption}) {
    EXPECT_EQ(std::vector<float>(it->colour, it->colour + 4), (std::vector<float>{1, 1, 1, 0.9f}));
  }
  hxUIItem::destroy(&context, engine.get(), button);
  hxUIItem::destroy(&context, engine.get(), caption);
}

TEST_F(ScreenCommon, AnActionActsInTheFrameItIsReleased) {
  struct Case {
    uint32_t previous, current;
    bool released;
  };
  const uint32_t confirm = 1u << MenuActionConfirm;
  // An action is released when its bit is set in the previous frame and clear in the current one.
  // In the last case, bit 0 held in both frames does not hide confirm's release.
  const Case cases[] = {{confirm, 0, true}, {confirm, confirm, false}, {0, confirm, false}, {0, 0, false},
                        {confirm | 1u, 1u, true}};
  for (const Case& c : cases) {
    input->padActions[0].previousDigital = c.previous;
    input->padActions[0].digital = c.current;
    EXPECT_EQ(hxUIActionReleased(input.get(), MenuActionConfirm), c.released) << c.previous << " " << c.current;
  }
}

TEST_F(ScreenCommon, ATurnedSpriteSwapsItsSidesAndTurnsItsCorners) {
  hxUIItem* it = hxUICreateTurnedSprite(&context, 7, {40, 10}, {0.1f, 0.2f}, {0.3f, 0.6f}, kWhite, AnchorTop,
                                        nullptr);
  // The 40 by 10 size becomes 10 by 40. The four UV corners are turned within the box from
  // (0.1,0.2) to (0.3,0.6).
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->size.x, 10.0f);
  EXPECT_EQ(it->size.y, 40.0f);
  const hxUIPoint* c = reinterpret_cast<hxUIItemImage*>(it)->corners;
  const float expected[4][2] = {{0.1f, 0.6f}, {0.1f, 0.2f}, {0.3f, 0.6f}, {0.3f, 0.2f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c[i].x, expected[i][0]) << i;
    EXPECT_EQ(c[i].y, expected[i][1]) << i;
  }
  hxUIItem::destroy(&context, engine.get(), it);
}

TEST_F(ScreenCommon, ApproachStopsOnItsTargetFromBothSides) {
  struct Case {
    float value, target, rate, dt, expected;
  };
  // The value moves rate * dt toward the target and clamps there. For example, 0.9 toward 1 at 3 *
  // 0.1 would reach 1.2 but stops at 1.
  const Case cases[] = {{0, 1, 3, 0.1f, 0.3f}, {0.9f, 1, 3, 0.1f, 1}, {1, 0, 3, 0.1f, 0.7f},
                        {0.1f, 0, 3, 0.1f, 0},  {0.5f, 0.5f, 3, 0.1f, 0.5f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(hxUIApproach(c.value, c.target, c.rate, c.dt), c.expected);
  EXPECT_EQ(hxUISmoothstep(0), 0.0f);
  EXPECT_EQ(hxUISmoothstep(0.5f), 0.5f);
  EXPECT_EQ(hxUISmoothstep(1), 1.0f);
  // 3t² - 2t³ at 0.25 is 0.1875 - 0.03125 = 0.15625.
  EXPECT_FLOAT_EQ(hxUISmoothstep(0.25f), 0.15625f);
}

// The frame style, the list panel and the detail panel write the same 36 corners: a = 196/256,
// b = 1, in the detail panel's letters.
TEST_F(ScreenCommon, TheFrameTableIsTheListAndDetailPanelsCorners) {
  const char* pairs =
      "aa ba ab bb  ab aa bb ba  ab bb aa ba  bb ba ab aa  ba ba bb bb  bb bb ba ba  ba bb ba bb  bb ba bb ba  "
      "bb bb bb bb";
  std::vector<hxUIPoint> expected;
  // Spaces are skipped. Each pair of letters makes one point, and the extra ++p steps over the
  // pair's second letter.
  for (const char* p = pairs; *p; ++p) {
    if (*p == ' ') continue;
    auto value = [](char l) { return l == 'a' ? 196.0f / 256.0f : 1.0f; };
    expected.push_back({value(p[0]), value(p[1])});
    ++p;
  }
  // Nine groups of four pairs give the 36 corners.
  ASSERT_EQ(expected.size(), 36u);
  for (int i = 0; i < 36; ++i) {
    EXPECT_EQ(hxUIFrameCorners[i].x, expected[i].x) << i;
    EXPECT_EQ(hxUIFrameCorners[i].y, expected[i].y) << i;
  }
}

}  // namespace
