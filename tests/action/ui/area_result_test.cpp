// The area-result panel: its table with insets, the timed reveal, the soul count and its
// hand-over, the bonus pop, the sounds, the fade-out and hide.
#include "action/ui/area_result.h"

#include <cstring>
#include <vector>

#include "engine/audio/audio_manager.h"
#include "engine/core/fourcc.h"
#include "engine/core/timer.h"
#include "tests/action/ui/screen_fixture.h"

namespace {

// A power-of-two step keeps owner.now exact in float, so after 128 frames it equals 2.0f and the
// tests can compare times with == instead of a tolerance.
constexpr float kDt = 1.0f / 64;  // the clock advances by an exact 1/16 per frame

// Stands in for the panel's owner: souls collects every total passed to onSouls, and doneAt the
// owner.now of each onDone call, so a test can check how often and when each was called.
struct Owner {
  std::vector<int32_t> souls;
  std::vector<float> doneAt;
  float now = 0;
};

class AreaResult : public ScreenTest {
 protected:
  void TearDown() override {
    hxHudAreaResult::destroy(&p);
    ScreenTest::TearDown();
  }
  // The owner is passed as the user pointer, which both callbacks cast back to Owner; soundTarget
  // points the sounds at the fixture's target so the emitter counts can be read afterwards.
  void build() {
    ASSERT_TRUE(hxHudAreaResult::build(&p, audio.get(), &context, 0, nullptr, nullptr, &owner));
    p.soundTarget = target;
    p.onSouls = [](void* user, int32_t total) { static_cast<Owner*>(user)->souls.push_back(total); };
    p.onDone = [](void* user) {
      auto* o = static_cast<Owner*>(user);
      o->doneAt.push_back(o->now);
    };
  }
  // Time advances before step, so a callback fired inside step records the end of the frame that
  // caused it.
  void frame() {
    owner.now += kDt;
    hxHudAreaResult::step(&p, kDt);
  }
  hxUIPoint at(const hxUIItem* item) {
    hxUIPoint q{};
    hxUIItem::getScreenPosition(&context, &q, item);
    return q;
  }
  int32_t value(const hxUIItem* item) { return reinterpret_cast<const hxUIItemNumber*>(item)->value; }

  Owner owner;
  hxHudAreaResult p{};
};

TEST_F(AreaResult, BuildsItsTableWithTheInsets) {
  // With insets {5, 0, 7, 0} every expected position is the design position moved 7 in x and 5 in
  // y, e.g. the frame at 10, 10 lands at 17, 15.
  hxUIInsets = {5, 0, 7, 0};
  build();
  struct Row {
    hxUIItem* item;
    const char* tag;
    float x, y;
  };
  const Row rows[] = {
      {p.frame, "BkGd", 10, 10},          {p.titleLine, "tlBg", 57.75f, 85},  {p.areaCaption, "area", 80, 52.5f},
      {p.areaNumber, "arNm", 230, 47.5f}, {p.comboCaption, "comb", 57, 107.5f}, {p.comboNumber, "cbNm", 255, 107.5f},
      {p.damageNumber, "dgNm", 255, 152.5f}, {p.timeNumber, "tmNm", 255, 197.5f}, {p.gradeCaption, "grad", 57, 262.5f},
      {p.gradeNumber, "gdNm", 255, 237.5f}, {p.soulsNumber, "bsNm", 255, 320}, {p.soulIcon, "HtSc", 124.75f, 310},
      {p.bonusNumber, "adNm", 215, 294.35f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tag);
    ASSERT_NE(r.item, nullptr);
    EXPECT_EQ(r.item->tag, hxFourCC(r.tag));
    EXPECT_NEAR(at(r.item).x, r.x + 7, 1e-3);
    EXPECT_NEAR(at(r.item).y, r.y + 5, 1e-3);
    EXPECT_EQ(r.item->colour[3], 0.0f);
  }
  EXPECT_EQ(p.areaCaption->parent, p.titleLine);
  EXPECT_EQ(p.soulIcon->parent, p.frame);
  // The grade's cells are glyphs of the language's text atlas.
  const auto* grade = reinterpret_cast<const hxUIItemNumber*>(p.gradeNumber);
  EXPECT_EQ(grade->texture, engine->textureCache.get("action/UI/hud_text_en/hud_text_en.tex"));
  // Balances the reference that the get above took just for the comparison.
  engine->textureCache.release(grade->texture);
  EXPECT_FLOAT_EQ(grade->zeroMax.x, 36.0f / 256);
  EXPECT_EQ(p.shown, 0u);
  EXPECT_EQ(p.fade, 1.0f);
}

TEST_F(AreaResult, CountsEachRowsBonusAndHandsOverTheTotalOnce) {
  build();
  // The four bonuses sum to 30 + 30 + 30 + 410 = 500, which is both the total handed to onSouls
  // and the count reached by 3.5 s.
  hxHudAreaResult::show(&p, 3, 42, 17, 95.0f, 0, 30, 30, 30, 410);
  EXPECT_EQ(p.shown, 1u);
  // When the count first passes each step of its target.
  const float steps[4] = {0, 30, 60, 90};
  float passedAt[4] = {-1, -1, -1, -1};
  float maxPop = 0, popAfterCut = 0;
  while (p.shown) {
    frame();
    for (int i = 0; i < 4; ++i)
      if (passedAt[i] < 0 && p.countedSouls > steps[i]) passedAt[i] = owner.now;
    // The bonus pop is cut at 2.3125 s, so its alpha is split into the peak before the cut and
    // anything after it, which must stay 0.
    if (owner.now < 2.3125f) maxPop = std::max(maxPop, p.bonusNumber->colour[3]);
    else popAfterCut = std::max(popAfterCut, p.bonusNumber->colour[3]);
    // Exact because owner.now is a sum of 1/64 steps.
    if (owner.now == 2.0f) {
      EXPECT_EQ(value(p.bonusNumber), -30);
    }
    if (owner.now == 3.5f) {
      EXPECT_EQ(p.countedSouls, 500.0f);
      EXPECT_EQ(value(p.soulsNumber), -500);
      EXPECT_EQ(value(p.bonusNumber), -410);  // counted, but its pop is cut
      // -500 takes four cells, a sign and three digits, so the icon sits 4 × 18.05 left of 215.
      EXPECT_NEAR(at(p.soulIcon).x, 215 - 18.05f * 4, 1e-3);
      EXPECT_EQ(p.gradeNumber->scale.x, 1.0f);
      EXPECT_NEAR(at(p.gradeNumber).x, 255, 1e-3);
    }
    ASSERT_LT(owner.now, 10.0f);
  }
  // The first three crossings are 0.625 s apart, one row each; the fourth comes 0.8125 s after the
  // third.
  EXPECT_FLOAT_EQ(passedAt[0], 0.6875f);
  EXPECT_FLOAT_EQ(passedAt[1], 1.3125f);
  EXPECT_FLOAT_EQ(passedAt[2], 1.9375f);
  EXPECT_FLOAT_EQ(passedAt[3], 2.75f);
  EXPECT_EQ(owner.souls, std::vector<int32_t>({500}));
  EXPECT_GT(maxPop, 0.5f);
  EXPECT_EQ(popAfterCut, 0.0f);
  // Done fires once, after 408 frames of 1/64 s.
  EXPECT_EQ(owner.doneAt, std::vector<float>({6.375f}));
  // One row sound per row, one grade sound.
  EXPECT_EQ(p.rowSound->emitterCount, 3u);
  EXPECT_EQ(p.gradeSound->emitterCount, 1u);
}

TEST_F(AreaResult, AllBonusesZeroShowNoPopAndStillFinish) {
  build();
  // 3700 s is one hour, one minute and forty seconds, seven characters, which the 9-byte buffer
  // holds with its terminator.
  hxHudAreaResult::show(&p, 1, 0, 0, 3700.0f, 5, 0, 0, 0, 0);
  char shown[9];
  EXPECT_EQ(hxUIItemTimer::format(reinterpret_cast<hxUIItemTimer*>(p.timeNumber)->time, shown), 7u);
  EXPECT_STREQ(shown, "1:01:40");
  float maxPop = 0;
  while (p.shown) {
    frame();
    maxPop = std::max(maxPop, p.bonusNumber->colour[3]);
    ASSERT_LT(owner.now, 10.0f);
  }
  EXPECT_EQ(maxPop, 0.0f);
  EXPECT_EQ(p.countedSouls, 0.0f);
  EXPECT_TRUE(owner.souls.empty());
  // The same 6.375 s as with bonuses: the timeline does not depend on the amounts.
  EXPECT_EQ(owner.doneAt, std::vector<float>({6.375f}));
  // With zero souls the icon stands for one digit plus one.
  EXPECT_NEAR(at(p.soulIcon).x, 215 - 18.05f * 2, 1e-3);
  frame();  // no longer shown: nothing runs
  EXPECT_EQ(owner.doneAt.size(), 1u);
}

TEST_F(AreaResult, CaptionsSlideInAndTheGradeLands) {
  build();
  hxHudAreaResult::show(&p, 1, 0, 0, 10.0f, 2, 0, 0, 0, 0);
  while (owner.now < 0.5f) frame();  // t = 2: the combo row three tenths in
  // The caption's progress squared: 0.75 × 0.75 = 0.5625, so x = 57 - 100 × 0.4375 = 13.25 and
  // alpha is 0.5625, while the damage caption still waits at its start, 57 - 100 = -43.
  const float r1 = 0.75f * 0.75f;
  EXPECT_NEAR(at(p.comboCaption).x, 57 - 100 * (1 - r1), 1e-3);
  EXPECT_NEAR(p.comboCaption->colour[3], r1, 1e-6);
  EXPECT_NEAR(at(p.damageCaption).x, -43, 1e-3);
  while (owner.now < 2.625f) frame();  // t = 10.5: the grade halfway down
  // Halfway through, the grade is still enlarged and half faded in, and stands 7.5 left of its
  // resting x of 255.
  EXPECT_NEAR(p.gradeNumber->scale.x, 1.75f, 1e-6);
  EXPECT_NEAR(at(p.gradeNumber).x, 247.5f, 1e-3);
  EXPECT_NEAR(p.gradeNumber->colour[3], 0.5f, 1e-6);
}

TEST_F(AreaResult, HideClearsTheCountAndEveryAlpha) {
  build();
  hxHudAreaResult::show(&p, 1, 5, 5, 10.0f, 1, 100, 100, 100, 100);
  while (owner.now < 1.5f) frame();
  ASSERT_GT(p.countedSouls, 0.0f);
  hxHudAreaResult::hide(&p);
  EXPECT_EQ(p.shown, 0u);
  EXPECT_EQ(p.countedSouls, 0.0f);
  EXPECT_EQ(value(p.soulsNumber), 0);
  // Checks every item on the panel's first layer, not just those revealed so far.
  for (hxUIItem* item : p.group->layers[0]->items) EXPECT_EQ(item->colour[3], 0.0f);
  frame();
  EXPECT_EQ(p.frame->colour[3], 0.0f);
}

}  // namespace

namespace {

// Without an audio manager the panel loads and plays nothing, and still runs to its end.
TEST_F(AreaResult, RunsWithoutAnAudioManager) {
  ASSERT_TRUE(hxHudAreaResult::build(&p, nullptr, &context, 0, nullptr, nullptr, &owner));
  EXPECT_EQ(p.rowSound, nullptr);
  EXPECT_EQ(p.gradeSound, nullptr);
  hxHudAreaResult::show(&p, 1, 0, 0, 1.0f, 1, 10, 10, 10, 10);
  while (p.shown && owner.now < 10) frame();
  EXPECT_EQ(p.shown, 0u);
}

}  // namespace
