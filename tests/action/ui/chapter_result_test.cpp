// The chapter-result panel: the beat timeline with and without bonus lines, the area-grade
// rows, the running total and its sounds, hide, and the build at the design size.
#include "action/ui/chapter_result.h"

#include "action/ui/area_result.h"

#include <vector>

#include "engine/audio/audio_manager.h"
#include "engine/core/fourcc.h"
#include "engine/core/timer.h"
#include "tests/action/ui/screen_fixture.h"

namespace {

class ChapterResult : public ScreenTest {
 protected:
  void TearDown() override {
    for (hxHudChapterResult* p : {&panel, &other}) hxHudChapterResult::destroy(p, engine.get());
    ScreenTest::TearDown();
  }
  void build(hxHudChapterResult* p = nullptr) {
    p = p ? p : &panel;
    ASSERT_TRUE(hxHudChapterResult::build(p, nullptr, input.get(), engine.get(), audio.get(), &context, 0));
    p->soundTarget = target;
  }
  // Bonuses: combo 100, damage 200, time 300, continues 400, area grades 500, chapter grade
  // 15000, no item 2000, no continue 3000, boss 5000.
  void show(int32_t continues, uint32_t noItem, uint32_t boss, std::vector<int32_t> grades = {0, 1}) {
    hxHudChapterResult::show(&panel, 2, 3, 42, 17, 600.0f, continues, 0, grades.data(), int32_t(grades.size()),
                             noItem, boss, 100, 200, 300, 400, 500, 15000, 2000, 3000, 5000);
  }
  // To beat a in steps of a quarter beat.
  void runTo(float a) {
    while (panel.beat < a) hxHudChapterResult::step(&panel, 1.0f / 16);
  }
  hxUIPoint at(const hxUIItem* item) {
    hxUIPoint q{};
    hxUIItem::getScreenPosition(&context, &q, item);
    return q;
  }
  int32_t value(const hxUIItem* item) { return reinterpret_cast<const hxUIItemNumber*>(item)->value; }

  hxHudChapterResult panel{};
  hxHudChapterResult other{};
};

// A chapter's losses (damage, continues, given negated) read with the sign the area result's
// damage reads with, and its gains (the total, the pulse) with the area result's souls' sign: a
// player sees the same damage as "-n" on both panels.
TEST_F(ChapterResult, LossesAndGainsTakeTheAreaResultsSigns) {
  build();
  hxHudAreaResult area{};
  ASSERT_TRUE(hxHudAreaResult::build(&area, audio.get(), &context, 0, nullptr, nullptr, nullptr));
  const auto sign = [](const hxUIItem* item) { return reinterpret_cast<const hxUIItemNumber*>(item)->minusMin; };
  struct Case {
    const char* what;
    const hxUIItem* chapter;
    const hxUIItem* area;
  };
  const Case cases[] = {
      {"damage", panel.damageNumber, area.damageNumber},
      {"continues", panel.continuesNumber, area.damageNumber},
      {"souls total", panel.totalNumber, area.soulsNumber},
      {"pulse", panel.pulseNumber, area.bonusNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(sign(c.chapter).x, sign(c.area).x);
    EXPECT_FLOAT_EQ(sign(c.chapter).y, sign(c.area).y);
  }
  hxHudAreaResult::destroy(&area);
}

TEST_F(ChapterResult, AreaGradesComeOneSlotAfterTheLastBonusLine) {
  struct Case {
    int32_t continues;
    uint32_t noItem, boss;
    float areaStart, gradeStart;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {1, 0, 0, 24.75f, 29.25f, {}},  // no line: still one slot after the bonus caption
      {0, 1, 1, 33.75f, 38.25f, {"noIm", "noCn", "bsDf"}},
      {2, 0, 1, 24.75f, 29.25f, {"bsDf"}},
  };
  build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.areaStart + float(c.lines.size()));
    show(c.continues, c.noItem, c.boss);
    uint32_t placed = 0;
    for (hxUIItem* line : panel.bonusLines) {
      if (line->parent != panel.panel) continue;
      ASSERT_LT(placed, c.lines.size());
      EXPECT_EQ(line->tag, hxFourCC(c.lines[placed]));
      EXPECT_NEAR(at(line).x, 468, 1e-3);
      EXPECT_NEAR(at(line).y, 401 + 38 * float(placed), 1e-3);
      ++placed;
    }
    EXPECT_EQ(placed, c.lines.size());
    runTo(c.areaStart);
    EXPECT_EQ(panel.areaCaption->colour[3], 0.0f);
    runTo(c.areaStart + 0.25f);
    EXPECT_GT(panel.areaCaption->colour[3], 0.0f);
    EXPECT_EQ(panel.areaGradeIcons->data[0]->colour[3], 0.0f);
    runTo(c.areaStart + 1);
    EXPECT_EQ(panel.areaGradeIcons->data[1]->colour[3], 1.0f);
    runTo(c.gradeStart);
    EXPECT_EQ(panel.gradeCaption->colour[3], 0.0f);
    EXPECT_EQ(panel.gradeNumber->scale.x, 2.0f);
    runTo(c.gradeStart + 0.5f);
    EXPECT_NEAR(panel.gradeCaption->colour[3], 0.25f, 1e-6);
    EXPECT_NEAR(panel.gradeNumber->scale.x, 1.75f, 1e-6);
    EXPECT_NEAR(at(panel.gradeNumber).x, 990, 1e-3);
  }
}

TEST_F(ChapterResult, NineAreasMakeTwoRowsAndANoneShowsTheDash) {
  build();
  const uint64_t listed = panel.layer->items.size;
  show(1, 0, 0, {0, 1, 2, -1, 4, 5, 0, 1, 2});
  ASSERT_EQ(panel.areaGradeIcons->size, 9u);
  for (uint64_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    const hxUIItem* icon = panel.areaGradeIcons->data[i];
    EXPECT_EQ(icon->parent, panel.panel);
    EXPECT_NEAR(at(icon).x, 758 + 36 * float(i % 7), 1e-3);
    EXPECT_NEAR(at(icon).y, i < 7 ? 240 : 283.2f, 1e-3);
    EXPECT_NEAR(icon->size.y, 36, 1e-3);
  }
  const hxUIItem* dash = panel.areaGradeIcons->data[3];
  EXPECT_EQ(dash->table, &hxUIItemImageTable);
  EXPECT_FLOAT_EQ(dash->table->getUVMin(dash).x, 836.0f / 1024);
  EXPECT_EQ(panel.areaGradeIcons->data[4]->table, &hxUIItemNumberTable);
  EXPECT_EQ(value(panel.areaGradeIcons->data[4]), 4);
  // Show again without hide: the icons are rebuilt, the old ones freed.
  show(1, 0, 0, {3});
  EXPECT_EQ(panel.areaGradeIcons->size, 1u);
  EXPECT_EQ(panel.layer->items.size, listed + 1);
  EXPECT_EQ(panel.beat, 0.0f);
}

TEST_F(ChapterResult, TheTotalNeverPassesWhatIsRevealedAndEachRevealSoundsOnce) {
  build();
  show(0, 1, 1);
  EXPECT_EQ(value(panel.damageNumber), -17);
  EXPECT_EQ(value(panel.continuesNumber), 0);  // a negated 0 draws no sign cell
  EXPECT_EQ(panel.flags, 7u);
  const int32_t sum = 100 + 200 + 300 + 400 + 2000 + 3000 + 5000 + 500 + 15000;
  hxTimer timer{};
  timer.scaledDtF32 = 1.0f / 60;
  float last = 0, pulseSeen = 0;
  while (panel.beat < 60) {
    hxHudChapterResult::update(&panel, &timer, input.get());
    ASSERT_GE(panel.total, last);
    ASSERT_LE(panel.total, float(sum));
    // Before the damage value shows, only part of the combo bonus may be counted.
    if (panel.beat < 7.25f) {
      ASSERT_LE(panel.total, 100.0f);
    }
    if (panel.beat < 43.4f) pulseSeen = std::max(pulseSeen, panel.pulseNumber->colour[3]);
    if (panel.beat > 43.6f) {
      ASSERT_EQ(panel.pulseNumber->colour[3], 0.0f);  // cut after the last slot
    }
    last = panel.total;
  }
  EXPECT_GT(pulseSeen, 0.5f);
  EXPECT_EQ(panel.total, float(sum));
  EXPECT_EQ(value(panel.totalNumber), -sum);
  EXPECT_NEAR(at(panel.soulsIcon).x, 1000 - 6 * 28.5f - 67.5f + 5, 1e-3);  // five digits and the sign
  EXPECT_NEAR(at(panel.soulsIcon).y, 464, 1e-3);
  // Four values, three bonus lines and the first area grade; the chapter grade.
  EXPECT_EQ(panel.rowSound->emitterCount, 8u);
  EXPECT_EQ(panel.gradeSound->emitterCount, 1u);

  hxHudChapterResult::hide(&panel);
  EXPECT_EQ(panel.shown, 0u);
  EXPECT_EQ(panel.flags, 0u);
  EXPECT_EQ(panel.total, 0.0f);
  for (hxUIItem* line : panel.bonusLines) EXPECT_EQ(line->parent, nullptr);
  for (hxUIItem* item : panel.layer->items) EXPECT_EQ(item->colour[3], 0.0f);
  hxHudChapterResult::update(&panel, &timer, input.get());
  EXPECT_EQ(panel.beat, 0.0f);
}

TEST_F(ChapterResult, BuiltOnASmallScreenStandsWhereADesignBuildResizedPutsIt) {
  build(&other);  // at the design size
  hxUIGroup::resize(other.group, 667, 375);
  context.screenSize = {667, 375};
  build();
  EXPECT_EQ(context.screenSize.x, 667.0f);
  ASSERT_EQ(panel.layer->items.size, other.layer->items.size);
  for (uint64_t i = 0; i < panel.layer->items.size; ++i) {
    const hxUIItem* a = panel.layer->items.data[i];
    const hxUIItem* b = other.layer->items.data[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(a->tag, b->tag);
    EXPECT_NEAR(a->position.x, b->position.x, 1e-3);
    EXPECT_NEAR(a->position.y, b->position.y, 1e-3);
    EXPECT_NEAR(a->size.x, b->size.x, 1e-3);
    EXPECT_NEAR(a->size.y, b->size.y, 1e-3);
  }
  // Half the screen: the panel half its design size.
  EXPECT_NEAR(panel.panel->size.x, 440, 1e-3);
}

}  // namespace
