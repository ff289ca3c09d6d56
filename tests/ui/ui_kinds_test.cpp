// The item kinds on a CPU-only vertex buffer: number and timer cells, button and stick input
// scripts, the progress bar's cut, the panel's nine quads, the stick's 30 vertices, a refused
// buffer. Factories and texture references on a started engine are at the end.
#include "engine/ui/ui_kinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/input_system.h"
#include "engine/render/texture_cache.h"
#include "tests/render/engine_fixture.h"
#include "tools/content/texture_file.h"
#include "tests/ui/ui_fixture.h"

namespace {

class UiKinds : public UiTest {
 protected:
  UiKinds() : input(new hxInputSystem{}) {}

  // A digit cell is 10 wide and 20 high. The digit strip's UV box is one sixteenth of the texture
  // wide, so the tests expect digit d to start at u = d * 0.0625. The sign's box, at u 0.75, also
  // serves the timer's colon.
  static constexpr hxUIPoint kCell = {10, 20};
  static constexpr hxUIPoint kZeroMin = {0.0f, 0.5f}, kZeroMax = {0.0625f, 0.625f};
  static constexpr hxUIPoint kSignMin = {0.75f, 0.5f}, kSignMax = {0.8125f, 0.625f};

  // Builds a number item with id 0, no texture name and left/top anchors. Only the value and the
  // alignment vary per test.
  hxUIItem* number(int32_t value, int32_t alignment) {
    return hxUIItemNumber::create(&context, 0, kCell, kZeroMin, kZeroMax, kSignMin, kSignMax, kWhite,
                                  AnchorLeft | AnchorTop, nullptr, alignment, value);
  }

  // Builds a button in the same steps a factory uses: allocate the table's byte size, call the
  // table's initRect through the button signature, then finishCreate. The position is set
  // afterwards, and the scripts treat (120,120) as inside and (300,300) as outside.
  hxUIItem* button(const hxUIItemTable* table, uint64_t bytes) {
    hxUIItem* it = hxUIItem::allocate(&context, table, bytes);
    reinterpret_cast<hxUIItemButton::InitRectFn>(table->initRect)(it, &context, nullptr, 0, {50, 50}, {0, 0},
                                                                  {0.5f, 0.5f}, kWhite, kPressed, AnchorLeft | AnchorTop,
                                                                  nullptr);
    hxUIItem::finishCreate(&context, it);
    it->position = {100, 100};
    return it;
  }

  // Every build uses the identity transform, so written vertex positions can be compared directly
  // with item coordinates.
  const hxUITransform identity = hxUITransform::identity();

  // Simulates one input frame. The old buttons are copied to previousButtons before the new ones
  // are written, so handlers can tell a fresh press from a held one. Two calls in a row with
  // held=true therefore look like a button that was already down. Each touch list is replaced
  // whole, and an empty vector clears it.
  void frame(int32_t x, int32_t y, bool held, std::vector<hxInputTouch> touches = {},
             std::vector<hxInputTouch> began = {}, std::vector<hxInputTouch> ended = {}) {
    input->previousButtons = input->buttons;
    input->relativeX = x;
    input->relativeY = y;
    input->buttons = held ? 1 : 0;
    auto fill = [](hxInputTouchList& list, const std::vector<hxInputTouch>& from) {
      list.count = uint32_t(from.size());
      for (size_t i = 0; i < from.size(); ++i) list.touches[i] = from[i];
    };
    fill(input->touches, touches);
    fill(input->touchesBegan, began);
    fill(input->touchesEnded, ended);
  }

  // The pressed colour's red of 0.5 lets a test tell a pressed build from a white one.
  static constexpr float kPressed[4] = {0.5f, 0.5f, 0.5f, 1};
  std::unique_ptr<hxInputSystem> input;
};

// ---- number

TEST_F(UiKinds, NumbersCountTheirCellsAndWriteDigitsFromTheRightWithTheSignLeftOfThem) {
  struct Case {
    int32_t value;
    const char* shown;
  };
  // INT32_MIN is included because its magnitude has no positive int32 form, and it still has to
  // show all eleven characters.
  const Case cases[] = {{0, "0"},           {9, "9"},
                        {10, "10"},         {99, "99"},
                        {100, "100"},       {-5, "-5"},
                        {999999999, "999999999"}, {10000000, "10000000"},
                        {std::numeric_limits<int32_t>::min(), "-2147483648"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    hxUIItem* it = number(c.value, AlignmentLeft);
    auto* n = reinterpret_cast<hxUIItemNumber*>(it);
    // The cell count is the length of the shown text, with the '-' counted as a cell, so "-5" has
    // 2.
    const uint32_t count = uint32_t(std::string(c.shown).size());
    EXPECT_EQ(n->characterCount, count);
    EXPECT_FLOAT_EQ(it->size.x, 10.0f * float(count));
    EXPECT_FLOAT_EQ(it->size.y, 20.0f);
    // Each case rewinds the buffer so that its vertices start at byte 0, which the next assertion
    // relies on.
    buffer.writeCursor = 0;
    it->table->buildVertices(it, &identity, &buffer, nullptr);
    ASSERT_EQ(n->vertexOffset, 0u);
    // Six vertices per cell, two triangles each.
    ASSERT_EQ(n->writtenVertices, count * 6);
    // Cell i is written i-th, from the rightmost cell leftwards.
    for (uint32_t i = 0; i < count; ++i) {
      // vertexAt takes a byte offset and a vertex is 36 bytes, so cell i begins at i * 216 bytes;
      // cell 2 begins at byte 432.
      const hxUIVertex* v = vertexAt(i * 6 * 36);
      const char ch = c.shown[count - 1 - i];
      // Cells are written right to left. For "-5", written cell 0 is '5' at x = 10 and written
      // cell 1 is '-' at x = 0.
      EXPECT_FLOAT_EQ(v->x, 10.0f * float(count - 1 - i));
      if (ch == '-') {
        EXPECT_FLOAT_EQ(v->u, kSignMin.x);
      } else {
        // For example, '9' maps to u = 9 * 0.0625 = 0.5625.
        EXPECT_FLOAT_EQ(v->u, float(ch - '0') * 0.0625f) << "cell " << i;
      }
      EXPECT_FLOAT_EQ(v->v, kZeroMin.y);
    }
    hxUIItem::destroy(&context, nullptr, it);
  }
}

// With right alignment, position.x is the right edge, and that edge stays fixed as cells are
// added.
TEST_F(UiKinds, ARightAlignedNumberKeepsItsRightEdgeWhenItGrowsAndWhenRelaid) {
  hxUIItem* it = number(9, AlignmentRight);
  auto* n = reinterpret_cast<hxUIItemNumber*>(it);
  it->position = {200, 40};
  it->table->buildVertices(it, &identity, &buffer, nullptr);
  EXPECT_FLOAT_EQ(vertexAt(n->vertexOffset)[2].x, 200.0f);  // top-right corner of the one cell
  // Going from 9 to 10 adds a cell on the left. The ones cell is still written first, so v[6] is
  // the tens cell, whose left edge is at 200 - 20 = 180.
  hxUIItemNumber::setValue(it, 10);
  it->table->buildVertices(it, &identity, &buffer, nullptr);
  const hxUIVertex* v = vertexAt(n->vertexOffset);
  EXPECT_FLOAT_EQ(v[2].x, 200.0f);
  EXPECT_FLOAT_EQ(v[6].x, 180.0f);  // the tens cell's left edge
  // Relaid to half the screen: the left edge scales, the alignment point follows the new width.
  it->table->layout(it, 667, 375, 1334, 750);
  EXPECT_FLOAT_EQ(it->position.x, (200.0f - 20.0f) * 0.5f + 10.0f);
  EXPECT_FLOAT_EQ(n->cellSize.x, 5.0f);
  EXPECT_FLOAT_EQ(n->cellSize.y, 10.0f);
}

// Only one vertex's worth of bytes is left, while 12345 needs 5 * 6 = 30 vertices. The whole item
// is skipped rather than partly written, and the refusal is logged.
TEST_F(UiKinds, AKindTheBufferRefusesDrawsNothingThatFrame) {
  hxUIItem* it = number(12345, AlignmentLeft);
  auto* n = reinterpret_cast<hxUIItemNumber*>(it);
  buffer.writeCursor = buffer.size - 36;
  it->table->buildVertices(it, &identity, &buffer, nullptr);
  EXPECT_EQ(n->vertexOffset, hxUINothingWritten);
  EXPECT_EQ(n->writtenVertices, 0u);
  EXPECT_TRUE(log.contains("no room"));
}

// ---- timer

TEST_F(UiKinds, TimersShowTheirFormAndCountFromTheClampedTime) {
  struct Case {
    float seconds;
    const char* shown;
  };
  // The cases pin the format: m:ss under an hour, h:mm:ss from 3600 up, 300000 clamped to
  // 59:59:59, and negative or NaN time shown as 0:00.
  const Case cases[] = {{0.0f, "0:00"},       {59.5f, "0:59"},        {600.0f, "10:00"},
                        {3599.0f, "59:59"},   {3600.0f, "1:00:00"},   {36000.0f, "10:00:00"},
                        {300000.0f, "59:59:59"}, {-12.0f, "0:00"}, {std::nanf(""), "0:00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    hxUIItem* it = hxUIItemTimer::create(&context, 0, kCell, kZeroMin, kZeroMax, kSignMin, kSignMax, kWhite, c.seconds);
    auto* t = reinterpret_cast<hxUIItemTimer*>(it);
    const uint32_t count = uint32_t(std::string(c.shown).size());
    // The character count includes the colons, so "1:00:00" has 7.
    EXPECT_EQ(t->characterCount, count);
    EXPECT_FLOAT_EQ(it->size.x, 10.0f * float(count));
    // The creation width is expected to stay zero even though the size follows the text.
    EXPECT_EQ(it->creationSize.x, 0.0f);
    buffer.writeCursor = 0;
    it->table->buildVertices(it, &identity, &buffer, nullptr);
    ASSERT_EQ(t->writtenVertices, count * 6);
    // The timer is right-aligned, so the text starts at the position minus the width.
    const float left = it->position.x - it->size.x;  // right-aligned
    for (uint32_t i = 0; i < count; ++i) {
      const hxUIVertex* v = vertexAt(i * 6 * 36);
      EXPECT_FLOAT_EQ(v->x, left + 10.0f * float(i));
      // Colons take the sign slot's u, and digits use the same d * 0.0625 rule as numbers.
      const float u = c.shown[i] == ':' ? kSignMin.x : float(c.shown[i] - '0') * 0.0625f;
      EXPECT_FLOAT_EQ(v->u, u) << "character " << i;
    }
    hxUIItem::destroy(&context, nullptr, it);
  }
}

TEST_F(UiKinds, ATimerDrawsWhatItsBuildWroteNotTheCountOfAnEarlierSetTime) {
  // 40000 seconds is 11 h, 6 min and 40 s, which shows as "11:06:40" with 8 characters.
  hxUIItem* it = hxUIItemTimer::create(&context, 0, kCell, kZeroMin, kZeroMax, kSignMin, kSignMax, kWhite, 40000);
  auto* t = reinterpret_cast<hxUIItemTimer*>(it);
  // Writing time directly skips any recount. characterCount stays at 8, but the build formats
  // "0:05" and writes 4 * 6 vertices.
  t->time = 5;  // written directly by an owner
  it->table->buildVertices(it, &identity, &buffer, nullptr);
  EXPECT_EQ(t->characterCount, 8u);
  EXPECT_EQ(t->writtenVertices, 4u * 6);
}

// ---- buttons

TEST_F(UiKinds, ButtonFrameScriptsSetDownAndReleasedInside) {
  struct Step {
    int32_t x, y;
    bool held;
    std::vector<hxInputTouch> touches, ended;
    uint32_t down, releasedInside;
  };
  struct Script {
    const char* name;
    std::vector<Step> steps;
  };
  // Touch id 7 at (120,120), which lies inside the button.
  const hxInputTouch inside = {7, 120, 120, {0, 0}};
  // Each step is one frame. down is 1 only while pressed inside. Leaving while still held clears
  // down without a release, and a touch ending inside counts as a release inside. Each frame's
  // releasedInside is set only on the frame of the release.
  const Script scripts[] = {
      {"click inside",
       {{120, 120, false, {}, {}, 0, 0}, {120, 120, true, {}, {}, 1, 0}, {120, 120, false, {}, {}, 0, 1},
        {120, 120, false, {}, {}, 0, 0}}},
      {"press inside, leave, release outside",
       {{120, 120, true, {}, {}, 1, 0}, {300, 300, true, {}, {}, 0, 0}, {300, 300, false, {}, {}, 0, 0}}},
      {"a touch ending inside",
       {{0, 0, false, {inside}, {}, 1, 0}, {0, 0, false, {}, {inside}, 0, 1}, {0, 0, false, {}, {}, 0, 0}}},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    hxUIItem* it = button(&hxUIItemButtonTable, sizeof(hxUIItemButton));
    auto* b = reinterpret_cast<hxUIItemButton*>(it);
    for (size_t i = 0; i < script.steps.size(); ++i) {
      const Step& s = script.steps[i];
      frame(s.x, s.y, s.held, s.touches, {}, s.ended);
      it->table->handleInput(it, input.get(), nullptr, nullptr);
      EXPECT_EQ(b->down, s.down) << "frame " << i;
      EXPECT_EQ(b->releasedInside, s.releasedInside) << "frame " << i;
      // isJustRelease is expected to agree with releasedInside on every frame.
      EXPECT_EQ(hxUIItemButton::isJustRelease(it), s.releasedInside == 1) << "frame " << i;
    }
    hxUIItem::destroy(&context, nullptr, it);
  }
}

// The queries read inputFlag as well as down. After the flag is cleared, isDown still reports true
// but isJustDown does not, and the following release is neither reported nor recorded.
TEST_F(UiKinds, APressedButtonWritesThePressedColourAndQueriesNeedTheInputFlag) {
  hxUIItem* it = button(&hxUIItemButtonTable, sizeof(hxUIItemButton));
  frame(120, 120, true);
  it->table->handleInput(it, input.get(), nullptr, nullptr);
  EXPECT_TRUE(hxUIItemButton::isJustDown(it));
  it->table->buildVertices(it, &identity, &buffer, nullptr);
  // The first vertex carries the pressed colour's red of 0.5 instead of white's 1.
  EXPECT_FLOAT_EQ(vertexAt(reinterpret_cast<hxUIItemButton*>(it)->vertexOffset)->r, 0.5f);
  it->inputFlag = 0;
  EXPECT_TRUE(hxUIItemButton::isDown(it));
  EXPECT_FALSE(hxUIItemButton::isJustDown(it));
  frame(120, 120, false);
  it->table->handleInput(it, input.get(), nullptr, nullptr);
  EXPECT_FALSE(hxUIItemButton::isJustUp(it));
  EXPECT_EQ(reinterpret_cast<hxUIItemButton*>(it)->releasedInside, 0u);
}

TEST_F(UiKinds, EachCompletedClickSwitchesAToggleButtonsRectangle) {
  // An image button is built by hand here because its initKind takes two UV pairs: 0..0.25 for
  // state 0 and 0.5..0.75 for state 1.
  hxUIItem* it = hxUIItem::allocate(&context, &hxUIItemImageButtonTable, sizeof(hxUIItemImageButton));
  reinterpret_cast<hxUIItemImageButton::InitFn>(it->table->initKind)(
      it, &context, nullptr, 0, {50, 50}, {0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}, {0.75f, 0.75f}, kWhite, kPressed,
      AnchorLeft | AnchorTop, nullptr);
  hxUIItem::finishCreate(&context, it);
  it->position = {100, 100};
  auto* toggle = reinterpret_cast<hxUIItemImageButton*>(it);
  EXPECT_EQ(toggle->state, 0u);
  EXPECT_FLOAT_EQ(it->table->getUVMax(it).x, 0.25f);
  // A click is a press frame followed by a release frame. After click n, state is n % 2 and the UV
  // box follows it: one click gives 0.5..0.75, two give 0..0.25 again.
  for (uint32_t click = 1; click <= 2; ++click) {
    frame(120, 120, true);
    it->table->handleInput(it, input.get(), nullptr, nullptr);
    frame(120, 120, false);
    it->table->handleInput(it, input.get(), nullptr, nullptr);
    EXPECT_EQ(toggle->state, click % 2);
    EXPECT_FLOAT_EQ(it->table->getUVMin(it).x, click % 2 ? 0.5f : 0.0f);
    EXPECT_FLOAT_EQ(it->table->getUVMax(it).x, click % 2 ? 0.75f : 0.25f);
  }
}

// ---- analog stick

class UiStick : public UiKinds {
 protected:
  // The stick is 100 by 100 at (100,500), so its centre is (150,550) with a half-width of 50.
  // Running layout at the design size changes no scale but recomputes the movement rectangle from
  // the new position.
  void SetUp() override {
    it = hxUIItemAnalogStick::create(&context, 0, {100, 100}, {0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}, {0.75f, 0.75f},
                                     kWhite, {0, 0}, {1, 1});
    ASSERT_NE(it, nullptr);
    stick = reinterpret_cast<hxUIItemAnalogStick*>(it);
    it->position = {100, 500};
    it->table->layout(it, 1334, 750, 1334, 750);  // the movement rectangle follows
  }
  hxUIItem* it = nullptr;
  hxUIItemAnalogStick* stick = nullptr;
};

TEST_F(UiStick, TheFactoryAnchorsBottomLeftAndItsLayoutReplacesTheMovementRectangle) {
  EXPECT_EQ(it->anchors, uint32_t(AnchorBottom | AnchorLeft));
  EXPECT_FLOAT_EQ(stick->moveMin.x, 100.0f);
  EXPECT_FLOAT_EQ(stick->moveMax.y, 600.0f);
}

// Each axis is the offset from the centre over 50, clamped to [-1,1], then square-rooted with its
// sign kept, and y grows upwards. At (175,550), 25/50 = 0.5 gives sqrt(0.5). A point above the
// centre gives +y, and (900,-300) clamps to (1,1).
TEST_F(UiStick, ValuesFromPointsAreSquareRootsOfTheClampedOffsets) {
  struct Case {
    hxUIPoint point;
    float x, y;
  };
  const float r = std::sqrt(0.5f);
  const Case cases[] = {{{150, 550}, 0, 0}, {{175, 550}, r, 0}, {{150, 525}, 0, r}, {{125, 575}, -r, -r},
                        {{900, -300}, 1, 1}};
  for (const Case& c : cases) {
    hxUIItemAnalogStick::setValueFromPoint(it, c.point);
    EXPECT_NEAR(stick->value.x, c.x, 1e-6f);
    EXPECT_NEAR(stick->value.y, c.y, 1e-6f);
  }
}

TEST_F(UiStick, AClickCapturesWithoutAValueThenFollowsTheCursorUntilRelease) {
  // A released frame comes first so that the next frame is a fresh press. touchId -1 marks a mouse
  // capture.
  frame(150, 550, false);
  frame(150, 550, true);
  it->table->handleInput(it, input.get(), nullptr, nullptr);
  EXPECT_EQ(stick->active, 1u);
  EXPECT_EQ(stick->touchId, -1);
  // While the stick is captured, the cursor is followed even far outside it.
  frame(900, -300, true);
  it->table->handleInput(it, input.get(), nullptr, nullptr);
  EXPECT_FLOAT_EQ(stick->value.x, 1.0f);
  EXPECT_FLOAT_EQ(stick->value.y, 1.0f);
  // The knob sits at half the width from the centre along the diagonal.
  it->table->buildVertices(it, &identity, &buffer, nullptr);
  // Vertices 24 to 29 are the knob. It is 0.57 of the 50 half-width (28.5) across, and its centre
  // is knob[0] plus half of that. With value (1,1) the knob is held to 50 from the centre along
  // the diagonal, which is about 35.36 on each axis.
  const hxUIVertex* knob = vertexAt(stick->vertexOffset) + 24;
  const float k = 0.57f * 50.0f, d = 50.0f * std::sqrt(0.5f);
  EXPECT_NEAR(knob[0].x + k / 2, 150.0f + d, 1e-3f);
  EXPECT_NEAR(knob[0].y + k / 2, 550.0f - d, 1e-3f);
  frame(900, -300, false);
  it->table->handleInput(it, input.get(), nullptr, nullptr);
  EXPECT_EQ(stick->active, 0u);
  EXPECT_FLOAT_EQ(stick->value.x, 0.0f);
  // A button already held does not capture.
  frame(150, 550, true);
  frame(150, 550, true);
  it->table->handleInput(it, input.get(), nullptr, nullptr);
  EXPECT_EQ(stick->active, 0u);
}

TEST_F(UiStick, ATouchThatBeganInsideCapturesUntilItEnds) {
  const hxInputTouch outside = {3, 10, 10, {0, 0}}, touch = {9, 150, 550, {0, 0}};
  // Both touches begin this frame. Only touch 9 began inside, so touch 3 is ignored and 9 becomes
  // the capturing id.
  frame(0, 0, false, {outside, touch}, {outside, touch});
  it->table->handleInput(it, input.get(), nullptr, nullptr);
  EXPECT_EQ(stick->active, 1u);
  EXPECT_EQ(stick->touchId, 9);
  frame(0, 0, false, {outside, {9, 175, 550, {0, 0}}});
  it->table->handleInput(it, input.get(), nullptr, nullptr);
  EXPECT_NEAR(stick->value.x, std::sqrt(0.5f), 1e-6f);
  // Touch 9 leaves the touch list with no ended entry. That alone releases the capture and zeroes
  // the value.
  frame(0, 0, false, {outside});
  it->table->handleInput(it, input.get(), nullptr, nullptr);
  EXPECT_EQ(stick->active, 0u);
  EXPECT_EQ(stick->touchId, -1);
  EXPECT_FLOAT_EQ(stick->value.x, 0.0f);
}

TEST_F(UiStick, ItsThirtyVerticesAreFourQuadrantsOfTheQuarterAndTheKnob) {
  it->table->buildVertices(it, &identity, &buffer, nullptr);
  const hxUIVertex* v = vertexAt(stick->vertexOffset);
  // position, uv per vertex: C centre, edges T L B R, corners.
  struct P {
    float x, y, u, v;
  };
  const P c = {150, 550, 0, 0.25f};
  // One quarter image is mirrored into four quadrants around the centre. Each quadrant has 6
  // vertices in two triangles that share the centre, whose UV is (0, 0.25).
  const P expected[24] = {
      c, {150, 500, 0, 0},        {100, 500, 0.25f, 0}, {100, 500, 0.25f, 0}, {100, 550, 0.25f, 0.25f}, c,
      c, {100, 550, 0.25f, 0.25f}, {100, 600, 0.25f, 0}, {100, 600, 0.25f, 0}, {150, 600, 0, 0},          c,
      c, {150, 600, 0, 0},        {200, 600, 0.25f, 0}, {200, 600, 0.25f, 0}, {200, 550, 0.25f, 0.25f}, c,
      c, {200, 550, 0.25f, 0.25f}, {200, 500, 0.25f, 0}, {200, 500, 0.25f, 0}, {150, 500, 0, 0},          c,
  };
  for (int i = 0; i < 24; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(v[i].x, expected[i].x);
    EXPECT_FLOAT_EQ(v[i].y, expected[i].y);
    EXPECT_FLOAT_EQ(v[i].u, expected[i].u);
    EXPECT_FLOAT_EQ(v[i].v, expected[i].v);
  }
  // The knob quad uses the second UV pair, 0.5..0.75. Its vertex 4 (v[28]) is the bottom-right
  // corner.
  const float k = 0.57f * 50.0f;
  EXPECT_FLOAT_EQ(v[24].x, 150.0f - k / 2);
  EXPECT_FLOAT_EQ(v[24].u, 0.5f);
  EXPECT_FLOAT_EQ(v[28].x, 150.0f + k / 2);  // bottom-right
  EXPECT_FLOAT_EQ(v[28].v, 0.75f);
  // 24 base vertices plus 6 knob vertices, 36 bytes each.
  EXPECT_EQ(buffer.writeCursor - stick->vertexOffset, 30u * 36);
}

// ---- progress bar and panel

TEST_F(UiKinds, AProgressBarDrawsTheMiddleHalfCutAlongTheChosenTextureAxis) {
  for (uint32_t direction : {1u, 0u}) {
    SCOPED_TRACE(direction);
    // The bar is 200 by 20 over the UV box (0.5,0.5)..(1,1). After init, direction is 1 and end is
    // 1.0.
    hxUIItem* it = hxUIItem::allocate(&context, &hxUIItemProgressBarTable, sizeof(hxUIItemProgressBar));
    reinterpret_cast<hxUIItemImage::InitRectFn>(it->table->initRect)(it, &context, nullptr, 0, {200, 20}, {0.5f, 0.5f},
                                                                     {1, 1}, kWhite, AnchorLeft | AnchorTop, nullptr);
    hxUIItem::finishCreate(&context, it);
    auto* bar = reinterpret_cast<hxUIItemProgressBar*>(it);
    EXPECT_EQ(bar->direction, 1u);
    EXPECT_EQ(bar->end, 1.0f);
    bar->start = 0.25f;
    bar->end = 0.75f;
    bar->direction = direction;
    it->position = {100, 10};
    // The geometry is cut along x in both directions: 100 + 0.25 * 200 = 150 and 100 + 0.75 * 200
    // = 250.
    it->table->buildVertices(it, &identity, &buffer, nullptr);
    const hxUIVertex* v = vertexAt(bar->image.vertexOffset);
    EXPECT_FLOAT_EQ(v[0].x, 150.0f);   // top-left
    EXPECT_FLOAT_EQ(v[4].x, 250.0f);   // bottom-right
    EXPECT_FLOAT_EQ(v[4].y, 30.0f);
    // The UV cut maps the fractions into the box: 0.5 + 0.25 * 0.5 = 0.625 and 0.5 + 0.75 * 0.5 =
    // 0.875. Direction 1 cuts u and direction 0 cuts v, while the other axis keeps the full
    // 0.5..1.
    const float cutLow = 0.625f, cutHigh = 0.875f;
    EXPECT_FLOAT_EQ(direction ? v[0].u : v[0].v, cutLow);
    EXPECT_FLOAT_EQ(direction ? v[4].u : v[4].v, cutHigh);
    EXPECT_FLOAT_EQ(direction ? v[0].v : v[0].u, 0.5f);
    EXPECT_FLOAT_EQ(direction ? v[4].v : v[4].u, 1.0f);
    hxUIItem::destroy(&context, nullptr, it);
  }
}

// Corner UV i is (i, i/100). Any written u therefore names the UV it came from, and quad q is
// expected to use UVs 4q to 4q+3.
std::vector<hxUIPoint> panelCorners() {
  std::vector<hxUIPoint> corners(36);
  for (int i = 0; i < 36; ++i) corners[i] = {float(i), float(i) / 100.0f};
  return corners;
}

TEST_F(UiKinds, APanelScalesItsCornersWithItsWidthAndWritesNineQuads) {
  const std::vector<hxUIPoint> corners = panelCorners();
  hxUIItem* it = hxUIItemPanel::create(&context, 0, {100, 60}, 16, corners.data(), kWhite, AnchorLeft | AnchorTop);
  auto* panel = reinterpret_cast<hxUIItemPanel*>(it);
  EXPECT_FLOAT_EQ(panel->cornerSize, 16.0f);
  // At half the screen size, the 100 by 60 panel becomes 50 by 30, and its 16-pixel corner becomes
  // 8.
  it->table->layout(it, 667, 375, 1334, 750);
  EXPECT_FLOAT_EQ(it->size.x, 50.0f);
  EXPECT_FLOAT_EQ(panel->cornerSize, 8.0f);
  it->position = {10, 20};
  it->table->buildVertices(it, &identity, &buffer, nullptr);
  const hxUIVertex* v = vertexAt(panel->vertexOffset);
  // Top-left and bottom-right vertex of each quad: x, y, x + w, y + h.
  const float rects[9][4] = {{10, 20, 18, 28}, {52, 20, 60, 28}, {10, 42, 18, 50}, {52, 42, 60, 50}, {18, 20, 52, 28},
                             {18, 42, 52, 50}, {10, 28, 18, 42}, {52, 28, 60, 42}, {18, 28, 52, 42}};
  for (int q = 0; q < 9; ++q) {
    SCOPED_TRACE(q);
    EXPECT_FLOAT_EQ(v[q * 6].x, rects[q][0]);
    EXPECT_FLOAT_EQ(v[q * 6].y, rects[q][1]);
    EXPECT_FLOAT_EQ(v[q * 6 + 4].x, rects[q][2]);
    EXPECT_FLOAT_EQ(v[q * 6 + 4].y, rects[q][3]);
    EXPECT_FLOAT_EQ(v[q * 6].u, float(q * 4));
    EXPECT_FLOAT_EQ(v[q * 6 + 4].u, float(q * 4 + 3));
  }
  // Nine quads of 6 vertices give 54 vertices.
  EXPECT_EQ(buffer.writeCursor - panel->vertexOffset, 54u * 36);
}

TEST_F(UiKinds, APanelMadeForAHalfSizeScreenHasItsCornerScaledOnce) {
  // Because the context already has half the design size at creation, size and corner are halved
  // once to 50 and 8, not halved again.
  context.screenSize = {667, 375};
  const std::vector<hxUIPoint> corners = panelCorners();
  hxUIItem* it = hxUIItemPanel::create(&context, 0, {100, 60}, 16, corners.data(), kWhite, AnchorLeft | AnchorTop);
  EXPECT_FLOAT_EQ(it->size.x, 50.0f);
  EXPECT_FLOAT_EQ(reinterpret_cast<hxUIItemPanel*>(it)->cornerSize, 8.0f);
}

// ---- factories and textures on a started engine

class UiKindsEngine : public EngineTest {
 protected:
  static constexpr float kWhite[4] = {1, 1, 1, 1};
  void SetUp() override {
    // A file drive is mounted at "action" holding one 2 by 2 RGBA texture, and the engine is
    // started afterwards.
    files.mount(files.createFileDrive((dir.path() + "action").c_str(), 1, 1));
    write("action/UI/hud_icon/hud_icon.tex_win_d3d",
          TextureFile::laidOut(hxTextureKind2D, 2, 2, 1, 1, hxGpuFormatR8G8B8A8Unorm).bytes());
    ASSERT_TRUE(start());
    // The 1 MiB heap region is a whole multiple of the 64-byte alignment, as aligned_alloc
    // requires. TearDown destroys the heap before freeing the region.
    region_ = std::aligned_alloc(64, kHeapBytes);
    hxHeap::create(&context.heap, region_, kHeapBytes);
    context.gfxEngine = engine.get();
    // Equal design and screen sizes mean the factories apply no scaling.
    context.designSize = {1334, 750};
    context.screenSize = {1334, 750};
  }
  void TearDown() override {
    hxHeap::destroy(&context.heap);
    std::free(region_);
  }
  // get adds a reference, so the key is read and that reference released before the lookup. The
  // count returned leaves out this helper's own reference, and a missing entry reads as 0.
  uint32_t references(const char* name) {
    hxTexture* t = engine->textureCache.get(name);
    const uint32_t key = t->key;
    engine->textureCache.release(t);
    auto* entry = engine->textureCache.textures.find(key);
    return entry ? entry->referenceCount : 0;
  }
  static constexpr uint64_t kHeapBytes = 1 << 20;
  hxUIContext context{};
  void* region_ = nullptr;
};

TEST_F(UiKindsEngine, FactoriesFixTheirAnchorsAtlasAndAlignmentAndReleaseGivesTheTexturesBack) {
  // The entry count taken before creation shows that destroying every item puts the cache back as
  // it was.
  const uint64_t entriesBefore = engine->textureCache.textures.map.count;
  const std::vector<hxUIPoint> corners = panelCorners();
  hxUIItem* items[] = {
      hxUIItemImage::create(&context, 1, {10, 10}, {0, 0}, {1, 1}, kWhite, AnchorLeft, "action/UI/missing.tex"),
      hxUIItemImageButton::create(&context, 2, {10, 10}, {0, 0}, {1, 1}, {0, 0}, {1, 1}, kWhite, kWhite),
      hxUIItemAnalogStick::create(&context, 3, {10, 10}, {0, 0}, {1, 1}, {0, 0}, {1, 1}, kWhite, {0, 0}, {1, 1}),
      hxUIItemPanel::create(&context, 4, {10, 10}, 2, corners.data(), kWhite, AnchorLeft),
      hxUIItemNumber::create(&context, 5, {10, 10}, {0, 0}, {1, 1}, {0, 0}, {1, 1}, kWhite, AnchorLeft,
                             hxUIDefaultAtlas, AlignmentCenter, 7),
      hxUIItemTimer::create(&context, 6, {10, 10}, {0, 0}, {1, 1}, {0, 0}, {1, 1}, kWhite, 61),
  };
  for (hxUIItem* it : items) ASSERT_NE(it, nullptr);
  // The factories set their own anchors. Button and timer anchor top-right and the stick
  // bottom-left, and the timer is also forced to right alignment.
  EXPECT_EQ(items[1]->anchors, uint32_t(AnchorTop | AnchorRight));
  EXPECT_EQ(items[2]->anchors, uint32_t(AnchorBottom | AnchorLeft));
  EXPECT_EQ(items[5]->anchors, uint32_t(AnchorTop | AnchorRight));
  EXPECT_EQ(reinterpret_cast<hxUIItemTimer*>(items[5])->alignment, AlignmentRight);
  // The missing file gives the cache's empty record, kept and drawn with no view.
  hxTexture* missing = items[0]->table->getTexture(items[0]);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->view, nullptr);
  // The button and the stick share one texture record, and it has a view.
  hxTexture* atlas = items[1]->table->getTexture(items[1]);
  ASSERT_NE(atlas, nullptr);
  EXPECT_NE(atlas->view, nullptr);
  EXPECT_EQ(items[2]->table->getTexture(items[2]), atlas);
  // Six references: the button, the stick's base and knob, the panel, the number and the timer.
  // The image's missing file is not counted.
  EXPECT_EQ(references(hxUIDefaultAtlas), 6u);  // button, stick base and knob, panel, number, timer
  // Destroying with the engine lets each item release its textures, after which the cache's entry
  // count is expected to be back to its starting value.
  for (hxUIItem* it : items) hxUIItem::destroy(&context, engine.get(), it);
  EXPECT_EQ(engine->textureCache.textures.map.count, entriesBefore);
}

}  // namespace
