// The player's HP and MP bars: the built table, slot slides, checkpoint shrinking, the damage
// trail, the glow and reset.
#include "action/ui/player_bars.h"

#include <cmath>

#include "engine/core/fourcc.h"
#include "engine/core/timer.h"
#include "tests/action/ui/screen_fixture.h"

namespace {

// Fixture for the HP and MP bars; every test here calls build and then steps or changes the bars.
class PlayerBars : public ScreenTest {
 protected:
  void TearDown() override {
    // The bars are built on context.heap, so they are destroyed while the base fixture still holds
    // that context.
    hxHudPlayerBars::destroy(&bars);
    ScreenTest::TearDown();
  }
  // hp and mp are counts added to the base number of segments. Here build(0,0) gives 4 HP
  // segments, build(1,1) gives 5 and 3, and build(3,2) gives 7 and 4. hudAlpha is set to 1 so that
  // the HUD fade does not scale the alphas the tests read.
  void build(uint32_t hp, uint32_t mp, bool magic) {
    ASSERT_TRUE(hxHudPlayerBars::build(&bars, &context.heap, &context, hp, mp, magic));
    bars.hudAlpha = 1;
  }
  // Returns the position resolved through the context, with parent offsets included, so the tests
  // compare absolute screen coordinates.
  hxUIPoint at(const hxUIItem* item) {
    hxUIPoint p{};
    hxUIItem::getScreenPosition(&context, &p, item);
    return p;
  }
  // Fixed steps of 1/64 s, which is exact in binary. run(0.25f) takes exactly 16 steps, and the
  // 1e-6 margin keeps rounding in t from adding a 17th.
  void run(float seconds, float dt = 1.0f / 64) {
    for (float t = 0; t < seconds - 1e-6f; t += dt) hxHudPlayerBars::step(&bars, dt);
  }
  // The frame's child at the row's fill index carries the row's fill tag.
  void expectFillsInPlace() {
    // The damage fill sits directly after the HP fill, so index + 1 must also be in range.
    ASSERT_LT(bars.hpBarChildIndex + 1, bars.frame->children.size);
    EXPECT_EQ(bars.frame->children.data[bars.hpBarChildIndex]->tag, hxFourCC("BrHP"));
    EXPECT_EQ(bars.frame->children.data[bars.hpBarChildIndex + 1]->tag, hxFourCC("BrDm"));
    ASSERT_LT(bars.mpBarChildIndex, bars.frame->children.size);
    EXPECT_EQ(bars.frame->children.data[bars.mpBarChildIndex]->tag, hxFourCC("BrMP"));
  }
  hxHudPlayerBars bars{};
};

TEST_F(PlayerBars, BuildLaysOutTheRowsUnderTheFrame) {
  // The start cap spans x 100 to 112.6, so segments begin at 112.6 and are s wide. The fills sit
  // 4.2 below their row, at 29.2 and 64.2. tgMP is 1.5 times HpMp's 105 and shares its centre of
  // 57.5, so it starts at 57.5 - 78.75 = -21.25.
  build(1, 1, true);  // 5 HP segments, 3 MP segments
  struct Row {
    const char* tag;
    float x, y, w, h;
  };
  const float s = 54.6f;
  const Row rows[] = {
      {"HpMp", 5, 5, 105, 105},           {"BBHS", 100, 25, 12.6f, 28},         {"BrHP", 112.6f, 29.2f, 5 * s, 19.6f},
      {"BrDm", 112.6f, 29.2f, 5 * s, 19.6f}, {"BBHM", 112.6f, 25, s, 28},      {"BBHM", 112.6f + s, 25, s, 28},
      {"BBHM", 112.6f + 2 * s, 25, s, 28}, {"BBHM", 112.6f + 3 * s, 25, s, 28}, {"BBHM", 112.6f + 4 * s, 25, s, 28},
      {"BBHE", 112.6f + 5 * s, 25, 5.6f, 28}, {"BBMS", 100, 60, 12.6f, 28},     {"BrMP", 112.6f, 64.2f, 3 * s, 19.6f},
      {"BBMM", 112.6f, 60, s, 28},        {"BBMM", 112.6f + s, 60, s, 28},     {"BBMM", 112.6f + 2 * s, 60, s, 28},
      {"BBME", 112.6f + 3 * s, 60, 12.6f, 28}, {"tgMP", -21.25f, -21.25f, 157.5f, 157.5f},
  };
  // Items appear in the layer in the order build creates them, so the table is in that order.
  ASSERT_EQ(bars.layer->items.size, std::size(rows));
  for (uint64_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    const hxUIItem* it = bars.layer->items.data[i];
    SCOPED_TRACE(r.tag);
    EXPECT_EQ(it->tag, hxFourCC(r.tag));
    EXPECT_NEAR(at(it).x, r.x, 1e-3);
    EXPECT_NEAR(at(it).y, r.y, 1e-3);
    EXPECT_NEAR(it->size.x, r.w, 1e-3);
    EXPECT_NEAR(it->size.y, r.h, 1e-3);
    // Only the first row has no parent; every later row hangs under bars.frame.
    EXPECT_EQ(it->parent, i == 0 ? nullptr : bars.frame);
    // Every item starts fully transparent.
    EXPECT_EQ(it->colour[3], 0.0f);
  }
  EXPECT_EQ(bars.hpSegmentCount, 5u);
  EXPECT_EQ(bars.mpSegmentCount, 3u);
  // The HP end cap has its own cell; the MP end cap repeats the start cap's.
  EXPECT_FLOAT_EQ(bars.hpEndCap->table->getUVMin(bars.hpEndCap).x, 248.0f / 256);
  EXPECT_FLOAT_EQ(bars.mpEndCap->table->getUVMin(bars.mpEndCap).x, 197.0f / 256);
  EXPECT_FLOAT_EQ(bars.mpEndCap->table->getUVMax(bars.mpEndCap).x, 205.5f / 256);
  expectFillsInPlace();
}

TEST_F(PlayerBars, WithoutMagicTheMpRowIsEmpty) {
  // Without magic, the 3 requested MP slots give no segments and a zero-width fill. The MP end cap
  // then sits where the segments start.
  build(0, 3, false);
  EXPECT_EQ(bars.mpSegmentCount, 0u);
  EXPECT_EQ(bars.mpBar->image.base.size.x, 0.0f);
  EXPECT_NEAR(at(bars.mpEndCap).x, 112.6f, 1e-4);
}

TEST_F(PlayerBars, AnAddedSlotSlidesInFromTheLeftWhileTheFillGrowsToTheNewValue) {
  build(0, 0, true);
  bars.hpBar->end = 0.75f;  // 3 of 4 segments
  // The count goes from 4 to 5, and the fill keeps its amount as a fraction of the new total: 3 of
  // 5 is 0.6. The fill's width jumps at once to all five segments.
  hxHudPlayerBars::addHpSlot(&bars, 1.0f);
  EXPECT_EQ(bars.hpSegmentCount, 5u);
  EXPECT_NEAR(bars.hpBar->end, 0.6f, 1e-6);
  EXPECT_NEAR(bars.hpBar->image.base.size.x, 5 * 54.6f, 1e-3);
  // The new segment starts one segment-width left of the old cap. The cap stays where it was until
  // the slide ends.
  const float oldCap = 112.6f + 4 * 54.6f;
  EXPECT_NEAR(at(bars.hpSlideItem).x, oldCap - 54.6f, 1e-3);  // under the last old segment
  EXPECT_NEAR(at(bars.hpEndCap).x, oldCap, 1e-3);
  hxUIItem* sliding = bars.hpSlideItem;
  // Halfway through the half-second slide, the fill has gone from 0.6 halfway to 1.0, and the item
  // has moved 27.3, half of 54.6.
  run(0.25f);
  EXPECT_NEAR(bars.hpBar->end, 0.8f, 1e-4);
  EXPECT_NEAR(at(sliding).x, oldCap - 27.3f, 1e-3);
  // At 0.5 s the slide is over: hpSlideItem is cleared, the new segment sits at the old cap spot,
  // and the cap moves one segment right.
  run(0.25f);
  EXPECT_EQ(bars.hpSlideItem, nullptr);
  EXPECT_NEAR(bars.hpBar->end, 1.0f, 1e-5);
  EXPECT_NEAR(at(sliding).x, oldCap, 1e-3);
  EXPECT_NEAR(at(bars.hpEndCap).x, oldCap + 54.6f, 1e-3);
  // Inserting the segment must not leave the fill indices pointing at other children.
  expectFillsInPlace();

  // MP grows from 2 to 3 segments and settles on 0.5 after the same 0.5 s.
  hxHudPlayerBars::addMpSlot(&bars, 0.5f);
  run(0.5f);
  EXPECT_EQ(bars.mpSegmentCount, 3u);
  EXPECT_NEAR(bars.mpBar->end, 0.5f, 1e-5);
  EXPECT_NEAR(at(bars.mpEndCap).x, 112.6f + 3 * 54.6f, 1e-3);
  expectFillsInPlace();
}

TEST_F(PlayerBars, ACheckpointShrinksTheRowAndRefusesToGrowIt) {
  build(3, 2, true);  // 7 HP and 4 MP segments
  const uint64_t items = bars.layer->items.size;
  // This would make 8 segments and start a slide.
  hxHudPlayerBars::addHpSlot(&bars, 1.0f);  // a slide the restore cancels
  // The layer ends up two items below the 7-segment build, so the slide's added segment is removed
  // as well. The fill and the damage trail both snap to 0.5, leaving an empty trail.
  hxHudPlayerBars::setHpSlotCount(&bars, 5, 0.5f);
  EXPECT_EQ(bars.hpSegmentCount, 5u);
  EXPECT_EQ(bars.hpSegments->size, 5u);
  EXPECT_EQ(bars.layer->items.size, items - 2);
  EXPECT_EQ(bars.hpSlideItem, nullptr);
  EXPECT_NEAR(at(bars.hpEndCap).x, 112.6f + 5 * 54.6f, 1e-3);
  EXPECT_NEAR(bars.hpBar->image.base.size.x, 5 * 54.6f, 1e-3);
  EXPECT_EQ(bars.hpBar->end, 0.5f);
  EXPECT_EQ(bars.damageBar->start, 0.5f);
  EXPECT_EQ(bars.damageBar->end, 0.5f);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_NEAR(at(bars.hpSegments->data[i]).x, 112.6f + i * 54.6f, 1e-3);
  expectFillsInPlace();

  // Growing through a checkpoint is refused with one log line and the count stays 5, yet the value
  // 0.25 is still applied.
  log.clear();
  hxHudPlayerBars::setHpSlotCount(&bars, 9, 0.25f);
  EXPECT_EQ(log.count(), 1u);
  EXPECT_EQ(bars.hpSegmentCount, 5u);
  EXPECT_NEAR(at(bars.hpEndCap).x, 112.6f + 5 * 54.6f, 1e-3);
  EXPECT_EQ(bars.hpBar->end, 0.25f);

  hxHudPlayerBars::setMpSlotCount(&bars, 2, 0.75f);
  EXPECT_EQ(bars.mpSegmentCount, 2u);
  EXPECT_NEAR(at(bars.mpEndCap).x, 112.6f + 2 * 54.6f, 1e-3);
  EXPECT_EQ(bars.mpBar->end, 0.75f);
  expectFillsInPlace();
}

TEST_F(PlayerBars, TheDamageTrailFollowsAtATenthPerSecondBothWays) {
  // The trail end moves 0.1 per second toward the HP fill end in either direction and stops on it.
  // For example, 0.45 toward 0.5 ends at 0.5 rather than 0.55.
  build(0, 0, true);
  struct Case {
    float trail, fill, after1s;
  };
  const Case cases[] = {{1.0f, 0.4f, 0.9f}, {0.5f, 0.8f, 0.6f}, {0.45f, 0.5f, 0.5f}};
  for (const Case& c : cases) {
    bars.damageBar->end = c.trail;
    bars.hpBar->end = c.fill;
    run(1.0f);
    EXPECT_NEAR(bars.damageBar->end, c.after1s, 1e-4);
  }
}

TEST_F(PlayerBars, TheGlowPulsesWithTheGaugeOrTurnsRedInSuperMode) {
  build(0, 0, true);
  bars.mpBar->end = 0.0625f;  // a fourth root of 0.5
  for (int i = 1; i <= 2; ++i) {
    hxHudPlayerBars::step(&bars, 0.5f);
    // The phase advances at (7 * gauge + 1) per second. With a gauge of 0.0625 that is 1.4375, so
    // each 0.5 s step adds 0.71875. The glow's alpha is half the pulse 0.5 * sin + 0.5.
    const float phase = i * 0.5f * (7 * 0.0625f + 1);
    EXPECT_NEAR(bars.glowPhase, phase, 1e-5);
    EXPECT_NEAR(bars.magicGlow->colour[3], 0.5f * (0.5f * std::sin(phase) + 0.5f), 1e-5);
    EXPECT_EQ(bars.mpBar->image.base.colour[1], 1.0f);
  }
  // In super mode, steps of 0.1 s give phases 1.5 and 3.0, a rate of 15 per second even at this
  // low gauge. The glow and the MP fill then share a reddish pulsing colour.
  bars.superMode = 1;
  bars.glowPhase = 0;
  for (float phase : {1.5f, 3.0f}) {
    hxHudPlayerBars::step(&bars, 0.1f);
    const float s = 0.5f * std::sin(phase) + 0.5f;
    for (const float* c : {bars.magicGlow->colour, bars.mpBar->image.base.colour}) {
      EXPECT_NEAR(c[0], 1.0f, 1e-6);
      EXPECT_NEAR(c[1], 0.5f + 0.1f * s, 1e-5);
      EXPECT_NEAR(c[2], 0.5f + 0.1f * s, 1e-5);
      EXPECT_NEAR(c[3], 1.0f - 0.25f * s, 1e-5);
    }
  }
}

TEST_F(PlayerBars, ResetHidesTheFillsUntilTheNextUpdateAndFadesFromTheHud) {
  build(0, 0, true);
  // Non-default state and a pending slide give reset something to undo.
  bars.alphaTarget = 0;
  bars.superMode = 1;
  run(0.25f);
  hxHudPlayerBars::addHpSlot(&bars, 1.0f);
  hxHudPlayerBars::reset(&bars);
  EXPECT_EQ(bars.hudAlpha, 0.0f);
  EXPECT_EQ(bars.alpha, 1.0f);
  EXPECT_EQ(bars.alphaTarget, 1.0f);
  EXPECT_EQ(bars.superMode, 0u);
  EXPECT_EQ(bars.glowPhase, 0.0f);
  EXPECT_EQ(bars.hpSlideItem, nullptr);
  EXPECT_EQ(bars.hpBar->image.base.colour[3], 0.0f);
  EXPECT_EQ(bars.mpBar->image.base.colour[3], 0.0f);
  // A zero dt keeps update from stepping anything. With alpha at 1, the fill and the frame come
  // back at hudAlpha, 0.5.
  bars.hudAlpha = 0.5f;
  hxTimer timer;
  timer.scaledDtF32 = 0.0f;
  hxHudPlayerBars::update(&bars, &timer);
  EXPECT_EQ(bars.hpBar->image.base.colour[3], 0.5f);
  EXPECT_EQ(bars.frame->colour[3], 0.5f);
}

}  // namespace
