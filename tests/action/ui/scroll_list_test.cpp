// The scroll list as frame scripts: key repeat and end bumps, snapping, flings and drags, the
// selection following the view, clicks, the spring, and the refused inputs.
#include "action/ui/scroll_list.h"

#include <cmath>
#include <vector>

#include "engine/core/fourcc.h"
#include "engine/ui/ui_context.h"
#include "tests/action/ui/frame_script.h"

namespace {

// Panel (100, 100) 300 x 220, rows 40 high with a gap of 10: pitch 50, view top 111, four rows
// fit, the view window is y 111..309.
class ScrollList : public FrameScriptTest {
 protected:
  static constexpr float kT = 111, kP = 50;

  void build(int rows, float rowHeight = 40, float rowGap = 10) {
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    ASSERT_TRUE(hxUIScrollList::build(&list, &context.heap, audio.get(), target, &context, {100, 100}, {300, 220},
                                      AnchorTop | AnchorLeft, grey, rowHeight, rowGap, record, this));
    name(list.selectSound, "ui_select");
    name(list.errorSound, "ui_error");
    for (int i = 0; i < rows; ++i) ASSERT_NE(hxUIScrollList::addRow(&list, hxFourCC("row ")).row, nullptr);
  }
  void TearDown() override {
    hxUIScrollList::destroy(&list, audio.get(), &context.heap);
    FrameScriptTest::TearDown();
  }
  static void record(hxUIScrollListRow*, int64_t index, void* user) {
    static_cast<ScrollList*>(user)->selections.push_back(index);
  }
  void frame(uint32_t held, hxUIPoint cursor = {-100, -100}, bool button = false) {
    setInput(held, cursor, button);
    tick();
    hxUIScrollList::update(&list, &timer, input.get());
  }
  float firstY() { return at(list.rows[0]->button).y; }

  hxUIScrollList list;
  std::vector<int64_t> selections;
};

TEST_F(ScrollList, BuildMakesTheFramedPanelAndRowsBelowEachOther) {
  build(3);
  EXPECT_EQ(list.panel->tag, hxFourCC("lsBg"));
  EXPECT_EQ(reinterpret_cast<hxUIItemPanel*>(list.panel)->cornerSize, 38.0f);
  EXPECT_EQ(list.selected, -1);
  EXPECT_EQ(list.settled, 1u);
  for (uint64_t i = 0; i < 3; ++i) {
    const hxUIItem* b = list.rows[i]->button;
    EXPECT_EQ(b->parent, list.panel);
    EXPECT_FLOAT_EQ(at(b).x, 115);
    EXPECT_FLOAT_EQ(at(b).y, kT + float(i) * kP);
    EXPECT_FLOAT_EQ(b->size.x, 270);
    EXPECT_EQ(b->anchors, 13u);
    EXPECT_EQ(list.rows[i]->alpha, 0.0f);
    EXPECT_EQ(b->colour[3], 0.0f);
  }
  const hxUIItem* b = list.rows[0]->button;
  EXPECT_FLOAT_EQ(b->table->getUVMin(b).y, 0.005859375f);
  EXPECT_FLOAT_EQ(b->table->getUVMax(b).y, 0.123046875f);
}

TEST_F(ScrollList, SnapRoundsHalvesAwayFromZeroAndClampsToTheFirstAndLastPages) {
  build(10);  // ten rows, four fit: r runs from -6 to 0
  const struct {
    float rows;  // y - T in pitches
    float snapped;
  } cases[] = {{0, 0},      {0.5f, 0},    {3, 0},       {-0.49f, 0},  {-0.5f, -1}, {-1.5f, -2},
               {-2.5f, -3}, {-5.5f, -6}, {-6.5f, -6}, {-100, -6}, {100, 0}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(hxUIScrollList::snapTarget(&list, kT + c.rows * kP), kT + c.snapped * kP) << c.rows;

  hxUIScrollList few;  // three rows all fit: every target is the view top
  ASSERT_TRUE(hxUIScrollList::build(&few, &context.heap, audio.get(), target, &context, {100, 100}, {300, 220}, 5,
                                    kWhite, 40, 10, nullptr, nullptr));
  for (int i = 0; i < 3; ++i) hxUIScrollList::addRow(&few, 1);
  for (float rows : {-3.0f, -0.5f, 0.0f, 2.0f}) EXPECT_FLOAT_EQ(hxUIScrollList::snapTarget(&few, kT + rows * kP), kT);
  hxUIScrollList::destroy(&few, audio.get(), &context.heap);
}

TEST_F(ScrollList, AHeldMenuDownRepeatsFasterAndReleasingResetsIt) {
  build(20);
  hxUIScrollList::select(&list, 0, false);
  std::vector<int> moves;
  std::vector<float> timers;
  for (int f = 0; f < 200 && list.selected < 19; ++f) {
    const int64_t before = list.selected;
    frame(kDown);
    if (list.selected != before) {
      moves.push_back(f);
      timers.push_back(list.repeatTimer + kDt);  // the scroll step already took one dt
    }
  }
  ASSERT_EQ(moves.size(), 19u);
  EXPECT_EQ(moves[0], 0);
  EXPECT_EQ(moves[1], 15);  // 0.5 s counted down twice per frame: a quarter of a second
  const float expected[] = {0.5f,     0.5f,  0.25f,  0.25f,  0.5f / 3, 0.5f / 3, 0.125f, 0.125f, 0.1f, 0.1f,
                            0.5f / 6, 0.5f / 6, 0.5f / 7, 0.5f / 7, 0.0625f, 0.0625f, 0.0625f, 0.0625f, 0.0625f};
  for (size_t i = 0; i < timers.size(); ++i) EXPECT_NEAR(timers[i], expected[i], 1e-5) << i;
  for (size_t i = 1; i < moves.size(); ++i) EXPECT_LE(moves[i] - moves[i - 1], moves[1] - moves[0]);
  EXPECT_EQ(moves.back() - moves[moves.size() - 2], 2);  // 0.0625 s at the fastest

  frame(0);  // released: the next press moves at once, slowly again
  EXPECT_EQ(list.repeatCount, 0u);
  EXPECT_EQ(list.repeatTimer, 0.0f);
  frame(kUp);
  EXPECT_EQ(list.selected, 18);
  EXPECT_NEAR(list.repeatTimer + kDt, 0.5f, 1e-6);
}

TEST_F(ScrollList, MenuDownOnTheLastRowBumpsAndTheRowsSpringBackAndSettle) {
  build(10);
  hxUIScrollList::placeRows(&list, -6 * kP);  // the last page in view
  hxUIScrollList::select(&list, 9, false);
  frame(0);
  played();
  frame(kDown);
  EXPECT_EQ(list.selected, 9);
  EXPECT_EQ(played(), std::vector<std::string>{"ui_error"});
  EXPECT_FLOAT_EQ(list.target, kT - 6 * kP);
  EXPECT_EQ(list.keyScrolling, 1u);
  EXPECT_EQ(list.settled, 0u);
  float lowest = firstY();
  int frames = 1;
  for (; frames < 600 && !list.settled; ++frames) {
    frame(0);
    lowest = std::fmin(lowest, firstY());
  }
  EXPECT_LT(lowest, kT - 6 * kP - 5);  // kicked up, then back
  ASSERT_EQ(list.settled, 1u);
  EXPECT_NEAR(firstY(), kT - 6 * kP, 0.01);
  EXPECT_EQ(list.keyScrolling, 0u);
  for (int f = 0; f < 60; ++f) frame(0);
  EXPECT_EQ(list.settled, 1u);
  EXPECT_EQ(list.velocity, 0.0f);
  EXPECT_NEAR(firstY(), kT - 6 * kP, 0.01);
  EXPECT_TRUE(played().empty());
}

TEST_F(ScrollList, MenuUpWithNothingSelectedBumpsAndSelectsTheFirstRow) {
  build(10);
  setInput(kUp);
  tick();
  hxUIScrollList::handleKeys(&list, &timer, input.get());
  EXPECT_EQ(list.selected, 0);
  EXPECT_EQ(played(), (std::vector<std::string>{"ui_error", "ui_select"}));
  EXPECT_EQ(list.repeatCount, 1u);
  EXPECT_EQ(list.velocity, 500.0f);
  EXPECT_FLOAT_EQ(list.target, kT);
  EXPECT_EQ(selections, std::vector<int64_t>{0});
}

TEST_F(ScrollList, KeysBringAHiddenRowInAsTheLowestRowThatFits) {
  build(10);
  hxUIScrollList::select(&list, 3, false);
  frame(kDown);  // row 4 is hidden: it comes in as the lowest of the four that fit
  EXPECT_EQ(list.selected, 4);
  EXPECT_FLOAT_EQ(list.target, kT - kP);
  EXPECT_EQ(list.keyScrolling, 1u);
  for (int f = 0; f < 300 && !list.settled; ++f) frame(0);
  EXPECT_NEAR(firstY(), kT - kP, 0.01);
  EXPECT_EQ(list.selected, 4);
}

// Rows 100 high without a gap in the same panel: the view window (111..309) holds one whole row,
// the next reaching 2 units past it. That row is hidden; keys bring every row in at the top, where
// it stays chosen once the list rests, and the last page is the one with the last row at the top.
TEST_F(ScrollList, RowsTallerThanHalfTheWindowShowOnlyWholeAndStopWhole) {
  build(4, 100, 0);
  EXPECT_EQ(hxUIScrollList::isRowVisible(&list, list.rows[0]->button), 1u);  // its top on the window's
  EXPECT_EQ(hxUIScrollList::isRowVisible(&list, list.rows[1]->button), 0u);
  for (float rows : {-2.6f, -3.0f, -50.0f})
    EXPECT_FLOAT_EQ(hxUIScrollList::snapTarget(&list, kT + rows * 100), kT - 3 * 100) << rows;

  hxUIScrollList::select(&list, 0, false);
  for (int64_t row = 1; row < 4; ++row) {
    SCOPED_TRACE(testing::Message() << "row " << row);
    frame(kDown);
    frame(0);
    EXPECT_FLOAT_EQ(list.target, kT - float(row) * 100);
    for (int f = 0; f < 600 && !list.settled; ++f) frame(0);
    for (int f = 0; f < 60; ++f) frame(0);
    EXPECT_EQ(list.selected, row);
    EXPECT_NEAR(at(list.rows[uint64_t(row)]->button).y, kT, 0.01);
    EXPECT_FLOAT_EQ(list.rows[uint64_t(row)]->alpha, 1.0f);
    EXPECT_FLOAT_EQ(list.rows[uint64_t(row) - 1]->alpha, 0.0f);
  }
}

// An owner's choice of a row out of view brings it in at once, as keys would, and it stays chosen:
// below the view as the lowest row that fits (row 8 at 111 + 3 x 50 = 261), above it at the top.
TEST_F(ScrollList, AnOwnersChoiceOutOfViewIsBroughtInAndKept) {
  build(10);
  const struct {
    int64_t row;
    float first;  // the first row's y once it is chosen, from T in pitches
  } cases[] = {{8, -5}, {9, -6}, {2, -2}, {4, -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row);
    ASSERT_TRUE(hxUIScrollList::select(&list, c.row, false));
    EXPECT_NEAR(firstY(), kT + c.first * kP, 0.01);
    for (int f = 0; f < 60; ++f) frame(0);
    EXPECT_EQ(list.selected, c.row);
    EXPECT_NEAR(firstY(), kT + c.first * kP, 0.01);
    EXPECT_EQ(list.settled, 1u);
  }
  EXPECT_EQ(selections, (std::vector<int64_t>{8, 9, 2, 4}));
}

// A panel moved after build (one hung from an item that moves) carries its rows, and the list
// scrolls them against the panel where it stands: 60 lower, every place below is 60 lower too.
TEST_F(ScrollList, RowsScrollAgainstThePanelWhereItStands) {
  build(10);
  hxUIItem::setScreenPosition(&context, list.panel, {100, 160});
  EXPECT_NEAR(firstY(), kT + 60, 1e-3);
  auto settle = [&] {
    for (int f = 0; f < 600 && !list.settled; ++f) frame(0);
  };
  hxUIScrollList::select(&list, 3, false);
  frame(kDown);  // row 4 comes in as the lowest row that fits
  settle();
  EXPECT_EQ(list.selected, 4);
  EXPECT_NEAR(at(list.rows[4]->button).y, kT + 60 + 3 * kP, 0.01);
  ASSERT_TRUE(hxUIScrollList::select(&list, 0, false));  // brought in at the top
  EXPECT_NEAR(firstY(), kT + 60, 0.01);
  list.dragging = 1;  // a fling to the last page
  list.velocity = -3000;
  hxUIScrollList::trackPointer(&list, &timer, {0, 0}, false);
  settle();
  EXPECT_NEAR(firstY(), kT + 60 - 6 * kP, 0.01);
}

TEST_F(ScrollList, AFlingAimsATenthOfItsVelocityFurtherRoundedAndClamped) {
  build(10);
  const struct {
    float start;     // first row's y - T
    float velocity;  // at the release
    float target;    // in pitches from T
    float kept;      // velocity after the release
  } cases[] = {
      {0, -3000, -6, -3000},      // 300 further: exactly the last page
      {0, -1240, -2, -1240},      // 124 further rounds to two rows
      {-50, 3000, 0, 3000},       // never below the view top
      {-100, -20000, -6, -10000}, // clamped fling
  };
  for (const auto& c : cases) {
    hxUIScrollList::placeRows(&list, c.start);
    list.dragging = 1;
    list.velocity = c.velocity;
    EXPECT_FALSE(hxUIScrollList::trackPointer(&list, &timer, {0, 0}, false));
    EXPECT_FLOAT_EQ(list.target, kT + c.target * kP) << c.velocity;
    EXPECT_EQ(list.velocity, c.kept);
    EXPECT_EQ(list.settled, 0u);
  }
}

TEST_F(ScrollList, ADragMovesTheSelectionToTheFirstOrLastVisibleRow) {
  build(10);
  hxUIScrollList::select(&list, 0, false);
  frame(0);
  played();
  // Press on the panel and drag upwards 10 pixels a frame: 450 units per second.
  float y = 250;
  frame(0, {200, y}, true);
  EXPECT_EQ(list.pointerSource, 1u);
  EXPECT_EQ(list.dragging, 1u);
  while (list.selected == 0 && y > 0) {
    y -= 10;
    frame(0, {200, y}, true);
  }
  EXPECT_NEAR(list.velocity, -450, 1);
  EXPECT_EQ(list.selected, 1);  // row 0 left at the top: the first visible row
  EXPECT_EQ(played(), std::vector<std::string>{"ui_select"});

  // Now downwards with the lowest visible row selected: it leaves at the bottom.
  hxUIScrollList::select(&list, 4, false);
  const int64_t chosen = list.selected;
  while (list.selected == chosen && y < 700) {
    y += 10;
    frame(0, {200, y}, true);
  }
  EXPECT_GT(list.velocity, 0.0f);
  EXPECT_EQ(list.selected, 3);  // the last visible row
  EXPECT_EQ(played(), std::vector<std::string>{"ui_select"});
  frame(0, {200, y}, false);
  EXPECT_EQ(list.dragging, 0u);
  EXPECT_EQ(list.pointerSource, 0u);
}

TEST_F(ScrollList, ClicksCountOnlyOnRowsThatWereVisibleAndTakeInput) {
  build(10);
  hxUIScrollList::select(&list, 0, false);
  frame(0);
  played();
  auto click = [&](float y) {
    frame(0, {200, y}, true);
    frame(0, {200, y}, false);
  };
  click(kT + kP + 20);  // row 1
  EXPECT_EQ(list.selected, 1);
  EXPECT_EQ(played(), std::vector<std::string>{"ui_select"});
  click(kT + kP + 20);  // the selected row again
  EXPECT_EQ(list.selected, 1);
  EXPECT_EQ(selections, (std::vector<int64_t>{0, 1, 1}));
  EXPECT_EQ(played(), std::vector<std::string>{"ui_select"});

  click(315);  // row 4 under the pointer, inside the panel, below the view window
  EXPECT_EQ(list.selected, 1);

  hxUISetTreeInput(list.rows[2]->button, 0);
  click(kT + 2 * kP + 20);
  EXPECT_EQ(list.selected, 1);
  EXPECT_TRUE(played().empty());
  frame(kDown);  // keys still reach it
  EXPECT_EQ(list.selected, 2);
}

TEST_F(ScrollList, AnEmptyListIgnoresKeysAndAnOutOfRangeSelectIsRefused) {
  build(0);
  list.repeatCount = 3;
  list.repeatTimer = 0.2f;
  frame(kDown);
  frame(kUp);
  EXPECT_EQ(list.selected, -1);
  EXPECT_TRUE(played().empty());
  frame(0);
  EXPECT_EQ(list.repeatCount, 0u);
  EXPECT_EQ(list.repeatTimer, 0.0f);

  hxUIScrollList::addRow(&list, 1);
  hxUIScrollList::addRow(&list, 1);
  for (int64_t bad : {-1, 2, 1000}) {
    log.clear();
    EXPECT_FALSE(hxUIScrollList::select(&list, bad, true));
    EXPECT_TRUE(log.contains("refused"));
  }
  EXPECT_EQ(list.selected, -1);
  EXPECT_TRUE(selections.empty());
  EXPECT_TRUE(played().empty());
}

TEST_F(ScrollList, ATouchDragFollowsItsTouchAndEndsWhenTheTouchIsGone) {
  build(10);
  setTouches(&input->touches, {{3, 500, 500, {}}, {7, 200, 250, {}}});  // the first is off the panel
  frame(0);
  EXPECT_EQ(list.pointerSource, 2u);
  EXPECT_EQ(list.touchId, 7u);
  setTouches(&input->touches, {{7, 200, 230, {}}});
  frame(0);
  EXPECT_EQ(list.dragging, 1u);
  EXPECT_NEAR(list.velocity, 0.75f * -20 * 60, 1);
  setTouches(&input->touches, {});  // neither ended nor down: the drag ends as on a release
  log.clear();
  frame(0);
  EXPECT_TRUE(log.contains("gone"));
  EXPECT_EQ(list.dragging, 0u);
  EXPECT_EQ(list.pointerSource, 0u);
  EXPECT_EQ(list.settled, 0u);
  EXPECT_FLOAT_EQ(list.target, hxUIScrollList::snapTarget(&list, list.target));

  setTouches(&input->touches, {{9, 200, 250, {}}});  // a new drag, ended the usual way
  frame(0);
  EXPECT_EQ(list.touchId, 9u);
  setTouches(&input->touches, {});
  setTouches(&input->touchesEnded, {{9, 200, 260, {}}});
  log.clear();
  frame(0);
  EXPECT_EQ(list.dragging, 0u);
  EXPECT_EQ(list.pointerSource, 0u);
  EXPECT_FALSE(log.contains("gone"));
}

}  // namespace
