// The soul counter: its counting speed, the icon beside the digits, the items' places and fade.
#include "action/ui/soul_counter.h"

#include <cmath>

#include "engine/core/fourcc.h"
#include "tests/action/ui/screen_fixture.h"

namespace {

class SoulCounter : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    group = hxUIGroup::create(&context);
    layer = hxUIGroup::addLayer(&context, group);
    // The parent, 50 x 50 and anchored top-right, goes into the layer first, so the counter's two
    // items land at indices 1 and 2 after it.
    parent = hxUIItem::create(&context, 1, {50, 50}, kWhite, AnchorTop | AnchorRight);
    ASSERT_TRUE(layer->items.pushBack(parent));
    hxUIItem::setScreenPosition(&context, parent, {1250, 20});
    ASSERT_TRUE(hxHudSoulCounter::build(&counter, nullptr, &context, layer, parent, {1240, 28}));
    // With hudAlpha at 1 the items carry the counter's own alpha alone; TheItemsFadeWithTheHud
    // sets it lower.
    counter.hudAlpha = 1;
  }
  void TearDown() override {
    // The group is destroyed while the context and its heap still stand, before the fixture's
    // teardown destroys that heap.
    hxUIGroup::destroy(&context, group);
    ScreenTest::TearDown();
  }
  float iconX() {
    hxUIPoint p{};
    hxUIItem::getScreenPosition(&context, &p, counter.icon);
    return p.x;
  }
  hxUIGroup* group = nullptr;
  hxUILayer* layer = nullptr;
  hxUIItem* parent = nullptr;
  hxHudSoulCounter counter{};
};

TEST_F(SoulCounter, BuildHangsTheNumberFromTheParentAndTheIconFromTheNumber) {
  ASSERT_EQ(layer->items.size, 3u);
  EXPECT_EQ(layer->items.data[1], counter.number);
  EXPECT_EQ(layer->items.data[2], counter.icon);
  EXPECT_EQ(counter.number->parent, parent);
  EXPECT_EQ(counter.icon->parent, counter.number);
  EXPECT_EQ(counter.number->tag, hxFourCC("slNm"));
  EXPECT_EQ(counter.icon->tag, hxFourCC("slIc"));
  EXPECT_EQ(counter.number->anchors, 9u);
  EXPECT_EQ(counter.icon->anchors, 9u);
  hxUIPoint p{};
  hxUIItem::getScreenPosition(&context, &p, counter.icon);
  // One digit is 26.6 wide, so the icon stands one digit and a further 75 left of the number's x
  // of 1240.
  EXPECT_NEAR(p.x, 1240 - 26.6f - 75, 1e-3);
  EXPECT_NEAR(p.y, 10, 1e-3);
}

TEST_F(SoulCounter, AGainCountsInAboutTheLogOfItsSize) {
  struct Case {
    int32_t gain;
    float seconds;
  };
  // Each expected time is the natural log of gain / 10 + 1: 1000 gives ln 101, about 4.6 s, and 5
  // gives ln 1.5, about 0.41 s.
  const Case cases[] = {{1000, std::log(101.0f)}, {5, std::log(1.5f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    counter.shownValue = 0;
    counter.targetTotal = c.gain;
    int frames = 0;
    // Runs until the shown value lands exactly on the gain; the 10000-frame cap ends a count that
    // never does, and the 0.05 s tolerance is three frames.
    while (counter.shownValue != float(c.gain) && frames < 10000) {
      hxHudSoulCounter::step(&counter, 1.0f / 60);
      ++frames;
    }
    EXPECT_NEAR(frames / 60.0f, c.seconds, 0.05f);
    EXPECT_EQ(reinterpret_cast<hxUIItemNumber*>(counter.number)->value, c.gain);
  }
  // From 1000 down to 400; the 600 frames give the count ten seconds.
  counter.targetTotal = 400;  // a purchase counts down
  for (int i = 0; i < 600; ++i) hxHudSoulCounter::step(&counter, 1.0f / 60);
  EXPECT_EQ(reinterpret_cast<hxUIItemNumber*>(counter.number)->value, 400);
}

TEST_F(SoulCounter, TheIconStepsLeftWithEachNewDigit) {
  hxHudSoulCounter::setValue(&counter, 9);
  const float nine = iconX();
  // Going from one digit to two widens the number by 26.6, and the icon, hung from the number,
  // moves left by the same.
  hxHudSoulCounter::setValue(&counter, 10);
  EXPECT_NEAR(iconX(), nine - 26.6f, 1e-3);
  EXPECT_EQ(reinterpret_cast<hxUIItemNumber*>(counter.number)->characterCount, 2u);
  EXPECT_NEAR(counter.number->size.x, 2 * 26.6f, 1e-3);
}

TEST_F(SoulCounter, TheItemsFadeWithTheHud) {
  counter.hudAlpha = 0.5f;
  counter.alpha = 0;
  // Over 0.25 s the counter's alpha reaches 0.5, and each item carries it times hudAlpha: 0.5 x
  // 0.5 = 0.25.
  hxHudSoulCounter::step(&counter, 0.25f);
  EXPECT_FLOAT_EQ(counter.alpha, 0.5f);
  EXPECT_FLOAT_EQ(counter.number->colour[3], 0.25f);
  EXPECT_FLOAT_EQ(counter.icon->colour[3], 0.25f);
}

}  // namespace
