// The boss bar: its items, the trail, the unroll and an instant hide.
#include "action/ui/boss_bar.h"

#include <vector>

#include "engine/core/fourcc.h"
#include "engine/render/dynamic_buffer.h"
#include "tests/action/ui/screen_fixture.h"

namespace {

class BossBar : public ScreenTest {
 protected:
  // The buffer writes into the 64 KiB vector, so what buildVertices emits can be measured through
  // writeCursor.
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_TRUE(hxHudBossBar::build(&bar, nullptr, &context));
    buffer.cpuCopy = bytes.data();
    buffer.size = uint32_t(bytes.size());
  }
  void TearDown() override {
    hxHudBossBar::destroy(&bar);
    ScreenTest::TearDown();
  }
  void run(float seconds, float dt = 1.0f / 64) {
    // The 1e-6 margin stops float drift from adding an extra step, e.g. run(0.25f) takes exactly
    // 16 steps of 1/64.
    for (float t = 0; t < seconds - 1e-6f; t += dt) hxHudBossBar::step(&bar, dt);
  }
  hxHudBossBar bar{};
  std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 16);
  hxDynamicBuffer buffer{};
};

TEST_F(BossBar, ItemsAreMadeFromTheCentreOutwardsUnderTheFill) {
  struct Row {
    const char* tag;
    float x, y, w;
  };
  // The fill spans seven segments, 7 × 72.15 = 505.05; segments run right from the centre at 640
  // to the cap at 928.6, then left from 567.85 to the left cap at 423.55.
  const Row rows[] = {{"BrHP", 423.55f, 655.55f, 505.05f}, {"BrDm", 423.55f, 655.55f, 505.05f},
                      {"BBMM", 640, 650, 72.15f},          {"BBMM", 712.15f, 650, 72.15f},
                      {"BBMM", 784.3f, 650, 72.15f},       {"BBMM", 856.45f, 650, 72.15f},
                      {"BBHE", 928.6f, 650, 7.4f},         {"BBMM", 567.85f, 650, 72.15f},
                      {"BBMM", 495.7f, 650, 72.15f},       {"BBMM", 423.55f, 650, 72.15f},
                      {"BBHE", 423.55f, 650, 7.4f}};
  // Eleven items: the fill, the trail, seven segments and two caps.
  ASSERT_EQ(bar.layer->items.size, std::size(rows));
  for (uint64_t i = 0; i < std::size(rows); ++i) {
    const hxUIItem* it = bar.layer->items.data[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(it->tag, hxFourCC(rows[i].tag));
    hxUIPoint p{};
    hxUIItem::getScreenPosition(&context, &p, it);
    EXPECT_NEAR(p.x, rows[i].x, 1e-3);
    EXPECT_NEAR(p.y, rows[i].y, 1e-3);
    EXPECT_NEAR(it->size.x, rows[i].w, 1e-3);
    EXPECT_EQ(it->anchors, 0x22u);
    // Every item after the fill is parented to it, the damage trail included.
    EXPECT_EQ(it->parent, i == 0 ? nullptr : &bar.hpBar->image.base);
  }
  // The left cap is the right one mirrored.
  const hxUIItem* right = bar.layer->items.data[6];
  const hxUIItem* left = bar.layer->items.data[10];
  // Mirrored by swapping the U ends of the right cap's cell.
  EXPECT_FLOAT_EQ(left->table->getUVMin(left).x, right->table->getUVMax(right).x);
  EXPECT_FLOAT_EQ(left->table->getUVMax(left).x, right->table->getUVMin(right).x);
  EXPECT_EQ(bar.alpha, 0.0f);
  EXPECT_EQ(bar.alphaTarget, 0.0f);
}

TEST_F(BossBar, AHitDropsTheFillAtOnceAndTheTrailFallsSlowly) {
  hxHudBossBar::setPercentage(&bar, 0.7f);
  run(0.5f);
  hxHudBossBar::setPercentage(&bar, 0.4f);
  EXPECT_EQ(bar.hpBar->end, 0.4f);
  EXPECT_EQ(bar.damageBar->start, 0.4f);
  // The trail falls 0.015 per second from full, not from 0.7, so after 0.5 s it stands at 0.9925
  // and 2 s later at 0.9625.
  EXPECT_NEAR(bar.damageBar->end, 1.0f - 0.015f * 0.5f, 1e-5);
  run(2.0f);
  EXPECT_NEAR(bar.damageBar->end, 1.0f - 0.015f * 2.5f, 1e-4);
  hxHudBossBar::setPercentage(&bar, 0.99f);  // a heal raises the trail with it
  EXPECT_EQ(bar.damageBar->end, 0.99f);
}

TEST_F(BossBar, ItUnrollsAsItFadesInAndAHideDrawsNothingAtOnce) {
  bar.alphaTarget = 1;
  run(0.25f);
  // Alpha rises 2 per second, and both the fill's horizontal scale and each segment's alpha track
  // it.
  EXPECT_NEAR(bar.alpha, 0.5f, 1e-5);
  EXPECT_NEAR(bar.hpBar->image.base.scale.x, 0.5f, 1e-5);
  EXPECT_NEAR(bar.layer->items.data[5]->colour[3], 0.5f, 1e-5);
  hxHudBossBar::buildVertices(&bar, &buffer);
  EXPECT_GT(buffer.writeCursor, 0u);

  bar.alphaTarget = 0;  // hidden within 0.2 s of being shown
  hxHudBossBar::hide(&bar);
  // Hide drops alpha at once rather than fading, and buildVertices then writes no bytes.
  EXPECT_EQ(bar.alpha, 0.0f);
  EXPECT_EQ(bar.layer->items.data[5]->colour[3], 0.0f);
  const uint32_t before = buffer.writeCursor;
  hxHudBossBar::buildVertices(&bar, &buffer);
  EXPECT_EQ(buffer.writeCursor, before);
}

}  // namespace
