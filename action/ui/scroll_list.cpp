/*
 * A vertical scrolling list of button rows in a framed panel, with selection, key repeat, mouse
 * and touch dragging, and a spring that settles the rows on whole-row offsets. build resets all
 * state and makes the group, layer and panel; addRow appends buttons as children of the panel, one
 * pitch apart. Each frame, update runs the group's input, derives fade targets from visibility and
 * keeps the selection on a visible row. It then runs handleKeys, handlePointer and updateScroll,
 * in that order. Rows move directly by velocity × dt, and target is the y the first row should
 * reach, always produced by snapTarget. destroy releases the sounds, the group and the row
 * records.
 */
#include "action/ui/scroll_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "action/ui/screen_common.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/fourcc.h"
#include "engine/core/input_system.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {

constexpr float kRowColour[4] = {0.7f, 0.7f, 0.7f, 1.0f};
constexpr float kRowPressed[4] = {0.2f, 0.2f, 0.2f, 0.35f};
// The alpha of a visible unselected row; update compares a row's previous target against it, so
// only rows that were showing respond to clicks.
constexpr float kVisibleAlpha = 0.35f;
// The limit that trackPointer applies to the release velocity before choosing a snap target.
constexpr float kMaxFling = 10000.0f;
// How far, in screen units, a row may reach past the view window and still lie inside it: the
// rounding rows gather as they move frame by frame, never a visible part of a row.
constexpr float kEdgeSlack = 0.5f;

// Rows and panel are both measured with this one call, so differences between their values are
// meaningful.
float designY(hxUIScrollList* list, const hxUIItem* item) {
  hxUIPoint p{};
  hxUIItem::getScreenPosition(list->context, &p, item);
  return p.y;
}

// How far the panel stands below where it was built. A panel hung from an item that moves (the
// language list's from its options row) carries the rows along; the view, the targets and the
// snapping go with it, so the rows are measured from the panel as if it stood at its place.
float panelShift(hxUIScrollList* list) {
  // Zero while there is no panel. For example, a panel built at y 100 and now read at 130 gives
  // 30, which rowY subtracts.
  return list->panel ? designY(list, list->panel) - list->position.y : 0.0f;
}

float rowY(hxUIScrollList* list, const hxUIItem* row) { return designY(list, row) - panelShift(list); }

// Sums parent offsets instead of asking for the screen position; isRowVisible measures both panel
// and row this way, so the comparison stays consistent.
float absoluteTop(const hxUIItem* item) {
  hxUIPoint p{};
  hxUIItem::addParentOffset(&p, item);
  return p.y;
}

// Rows that fit the view wholly: the first at the window's top, each further one a pitch lower,
// the last ending inside the window (0.9 of the height); at least one, 0 for a list without a
// pitch. A row ending on the window's edge fits, whatever the rounding of the division.
int64_t rowsThatFit(const hxUIScrollList* list) {
  const float p = list->pitch();
  if (!(p > 0.0f)) return 0;
  // For example, with height 500, row height 60 and pitch 70: (450 − 60) / 70 = 5.57, truncated to
  // 5, so 6 rows fit. The 1e-4 lets a quotient such as 4.99999 count as 5.
  const float below = std::trunc((0.9f * list->size.y - list->rowHeight) / p + 1e-4f);
  // A negative result (a row taller than 0.9 of the height) or NaN still gives one row.
  if (!(below >= 0.0f)) return 1;
  // Capped so that a tiny pitch cannot overflow the int64 conversion.
  return below > 1e9f ? int64_t(1e9) : int64_t(below) + 1;
}

// The target that brings row n in: at the top of the view when it comes in from above (direction
// -1), as the lowest row that fits when it comes in from below (+1); snapped.
float targetShowing(const hxUIScrollList* list, int64_t n, int64_t direction) {
  // k is the slot the row should take: 0 when it comes from above, the last fitting slot when it
  // comes from below. With 6 rows fitting, row 10 coming from below puts the first row 5 pitches
  // above viewTop.
  const int64_t k = direction > 0 ? rowsThatFit(list) - 1 : 0;
  return hxUIScrollList::snapTarget(list, list->viewTop() - float(n - k) * list->pitch());
}

void runOnSelect(hxUIScrollList* list, int64_t index, bool sound) {
  // The previous row, if it is still in range, drops back to the dim visible alpha before the new
  // row is lit.
  if (list->selected >= 0 && uint64_t(list->selected) < list->rows.size)
    hxUIScrollListRow::setAlpha(list->rows[uint64_t(list->selected)], kVisibleAlpha);
  list->selected = index;
  // index is not checked here; every caller passes an index already within rows.
  hxUIScrollListRow* row = list->rows[uint64_t(index)];
  hxUIScrollListRow::setAlpha(row, 1.0f);
  // The callback runs after list->selected and the alphas are updated, so it sees the new
  // selection.
  if (list->onSelect) list->onSelect(row, index, list->user);
  if (sound) hxUIScrollList::playSound(list, list->selectSound);
}

// Keeps each row's x and adds dy to its y; updateScroll uses this for motion driven by velocity.
void moveRowsBy(hxUIScrollList* list, float dy) {
  for (hxUIScrollListRow* row : list->rows) {
    hxUIPoint p{};
    hxUIItem::getScreenPosition(list->context, &p, row->button);
    hxUIItem::setScreenPosition(list->context, row->button, {p.x, p.y + dy});
  }
}

}  // namespace

void hxUIScrollListRow::setAlpha(hxUIScrollListRow* row, float alpha) {
  // Setting target as well leaves fade nothing to animate, so the change is immediate.
  row->alpha = row->target = alpha;
  hxUISetTreeAlpha(row->button, alpha);
}

void hxUIScrollListRow::fade(hxUIScrollListRow* row, float dt) {
  // Rate 2 means a full fade from 0 to 1 takes 0.5 of scaled time.
  row->alpha = hxUIApproach(row->alpha, row->target, 2.0f, dt);
  hxUISetTreeAlpha(row->button, row->alpha);
}

bool hxUIScrollList::build(hxUIScrollList* list, hxHeap* rowHeap, hxAudioManager* audio,
                           hxAudioEmitterSet* soundTarget, hxUIContext* context, hxUIPoint position, hxUIPoint size,
                           uint32_t anchors, const float colour[4], float rowHeight, float rowGap,
                           hxUIScrollListSelectFn onSelect, void* user) {
  list->rowHeap = rowHeap;
  list->rows.clear();
  list->rows.heap = rowHeap;
  list->audio = audio;
  list->soundTarget = soundTarget;
  // Sounds are loaded only when there is an audio manager; a null sound later makes playSound log
  // and play nothing.
  list->selectSound = audio ? hxUILoadSound(audio, "ui_select") : nullptr;
  list->errorSound = audio ? hxUILoadSound(audio, "ui_error") : nullptr;
  list->context = context;
  list->layer = hxUICreateGroupWithLayer(context, &list->group);
  list->position = position;
  list->size = size;
  list->rowHeight = rowHeight;
  list->rowGap = rowGap;
  list->onSelect = onSelect;
  list->user = user;
  // -1 means nothing is selected; update later picks the first visible row.
  list->selected = -1;
  list->dragging = 0;
  list->lastPoint = {0, 0};
  list->lastTime = 0;
  // Starts settled so that updateScroll does not spring toward target 0 before anything has moved.
  list->settled = 1;
  list->velocity = 0;
  list->target = 0;
  list->pointerSource = 0;
  // A touch id of all ones means no touch is being followed.
  list->touchId = ~0ull;
  list->keyScrolling = 0;
  list->scrollGain = 1;
  list->repeatTimer = 0;
  list->repeatCount = 0;
  // The default row art: a 512-unit atlas and the rectangle (0,3)–(512,63) in it, which addRow
  // divides by the atlas size.
  list->rowAtlasSize = 512;
  list->rowRect[0] = 0;
  list->rowRect[1] = 3;
  list->rowRect[2] = 512;
  list->rowRect[3] = 63;
  std::snprintf(list->rowAtlas, sizeof(list->rowAtlas), "%s", "action/UI/upgrade/upgrade.tex");
  // panel stays null on every failure below; update, addRow, isRowVisible and trackPointer all
  // return early in that case.
  list->panel = nullptr;
  if (!list->layer) {
    hxLogStub("ui: the scroll list cannot be built");
    return false;
  }
  hxUIItem* panel =
      hxUIItemPanel::create(context, hxFourCC("lsBg"), size, hxUIFrameCornerSize, hxUIFrameCorners, colour, anchors);
  if (!hxUIAdoptItem(context, list->layer, panel, position, nullptr)) {
    hxLogStub("ui: the scroll list's panel cannot be made");
    return false;
  }
  list->panel = panel;
  return true;
}

hxUIScrollListAdded hxUIScrollList::addRow(hxUIScrollList* list, uint32_t tag) {
  // x sits 5% in from the panel's left, which centres the button that is 90% wide. y places the
  // new row one pitch below the previous count, measured from viewTop regardless of the current
  // scroll.
  const hxUIPoint at = {list->position.x + 0.05f * list->size.x,
                        list->viewTop() + float(list->rows.size) * list->pitch()};
  // added.row stays null on every failure, but at is always filled in.
  hxUIScrollListAdded added = {nullptr, at};
  if (!list->panel) {
    hxLogStub("ui: a row added to a scroll list that was not built");
    return added;
  }
  hxUIContext* context = list->context;
  // A zero atlas size is treated as 1, so rowRect is then used directly as normalised coordinates.
  const float s = list->rowAtlasSize ? float(list->rowAtlasSize) : 1.0f;
  const hxUIPoint uvMin = {list->rowRect[0] / s, list->rowRect[1] / s};
  const hxUIPoint uvMax = {list->rowRect[2] / s, list->rowRect[3] / s};
  hxUIItem* button = hxUICreateButton(context, tag, {0.9f * list->size.x, list->rowHeight}, uvMin, uvMax, kRowColour,
                                      kRowPressed, AnchorTop | AnchorLeft | AnchorRight, list->rowAtlas);
  // When this fails, hxUIAdoptItem has already destroyed the button or logged its absence.
  if (!hxUIAdoptItem(context, list->layer, button, at, list->panel)) return added;
  auto* row = static_cast<hxUIScrollListRow*>(list->rowHeap ? hxAlloc(list->rowHeap, sizeof(hxUIScrollListRow))
                                                            : nullptr);
  if (!row) {
    hxLogStub("ui: no memory for a scroll list row record");
    return added;
  }
  *row = {button, 0, 0.0f, 0.0f};
  // The row starts transparent; the next row pass in update sets its fade target from visibility.
  hxUIScrollListRow::setAlpha(row, 0.0f);
  if (!list->rows.pushBack(row)) {
    // Only the record is freed here; the button stays in the layer as a child of the panel.
    hxFree(list->rowHeap, row);
    hxLogStub("ui: the scroll list's rows cannot grow");
    return added;
  }
  added.row = row;
  return added;
}

float hxUIScrollList::snapTarget(const hxUIScrollList* list, float y) {
  const float T = list->viewTop(), p = list->pitch();
  if (!(p > 0.0f)) return T;
  // t is y measured in pitches from viewTop; NaN, which is the only value unequal to itself,
  // becomes 0.
  float t = (y - T) / p;
  if (!(t == t)) t = 0.0f;
  // Clamped so that the int64 conversion is defined.
  t = std::fmax(-1e9f, std::fmin(1e9f, t));
  // Rounds half away from zero: -2.5 becomes -3 and 2.5 becomes 3.
  int64_t r = t < 0.0f ? int64_t(std::ceil(t - 0.5f)) : int64_t(std::floor(t + 0.5f));
  // A positive offset would put the first row below viewTop, so 0 is the upper limit.
  if (r > 0) r = 0;
  // The lowest offset leaves the last row in the last fitting slot: 20 rows with 6 fitting give
  // -14. A list shorter than the view gets 0.
  const int64_t lowest = std::min<int64_t>(0, rowsThatFit(list) - int64_t(list->rows.size));
  if (r < lowest) r = lowest;
  return T + float(r) * p;
}

// Only a row wholly inside the window shows: one partly outside would stand over what lies
// beyond the list (a prompt bar, the screen's edge).
uint32_t hxUIScrollList::isRowVisible(const hxUIScrollList* list, const hxUIItem* row) {
  if (!list->panel) return 0;
  const float P = absoluteTop(list->panel), H = list->panel->size.y;
  const float top = absoluteTop(row), bottom = top + row->size.y;
  // The window is the middle 90% of the panel, widened by kEdgeSlack at each end. For example, a
  // panel at 100 with height 500 accepts rows from 124.5 to 575.5.
  return top >= P + 0.05f * H - kEdgeSlack && bottom <= P + 0.95f * H + kEdgeSlack ? 1u : 0u;
}

bool hxUIScrollList::select(hxUIScrollList* list, int64_t index, bool playSound) {
  if (index < 0 || uint64_t(index) >= list->rows.size) {
    hxLogStub("ui: scroll list selection %lld refused: %llu rows", (long long)index,
              (unsigned long long)list->rows.size);
    return false;
  }
  // A row out of view is brought in at once, as keys would bring it; else the selection would
  // follow the view away from it at the next update.
  hxUIItem* button = list->rows[uint64_t(index)]->button;
  // Without a pitch no target can be computed, so the row is only selected, wherever it stands.
  if (!isRowVisible(list, button) && list->pitch() > 0.0f) {
    const int64_t direction = rowY(list, button) < list->viewTop() ? -1 : 1;
    list->target = targetShowing(list, index, direction);
    // placeRows moves the rows at once; zero velocity and settled stop the spring from moving them
    // again.
    placeRows(list, list->target - list->viewTop());
    list->velocity = 0;
    list->settled = 1;
    list->keyScrolling = 0;
  }
  runOnSelect(list, index, playSound);
  return true;
}

void hxUIScrollList::refreshAlphas(hxUIScrollList* list) {
  for (uint64_t i = 0; i < list->rows.size; ++i) {
    hxUIScrollListRow* row = list->rows[i];
    const bool visible = isRowVisible(list, row->button) != 0;
    // Sets the alphas immediately, whereas update only sets fade targets.
    hxUIScrollListRow::setAlpha(row, !visible ? 0.0f : int64_t(i) == list->selected ? 1.0f : kVisibleAlpha);
  }
}

void hxUIScrollList::placeRows(hxUIScrollList* list, float offset) {
  const float shift = panelShift(list);
  for (uint64_t i = 0; i < list->rows.size; ++i) {
    hxUIItem* button = list->rows[i]->button;
    hxUIPoint p{};
    hxUIItem::getScreenPosition(list->context, &p, button);
    // Lays out every row from scratch at index × pitch + offset, plus the panel shift. offset is
    // where the first row sits relative to viewTop.
    hxUIItem::setScreenPosition(list->context, button,
                                {p.x, list->viewTop() + float(i) * list->pitch() + offset + shift});
  }
}

void hxUIScrollList::update(hxUIScrollList* list, const hxTimer* timer, const hxInputSystem* input) {
  if (!list->panel) return;
  // Runs before the row pass, which reads the buttons' release states.
  hxUIGroup::handleInput(list->group, input, nullptr);

  // Row pass: the targets by visibility, and clicks on rows that were visible when last tested.
  int64_t firstVisible = -1, lastVisible = -1;
  for (uint64_t i = 0; i < list->rows.size; ++i) {
    hxUIScrollListRow* row = list->rows[i];
    // The old target shows whether the row was visible last frame, so a release on a row that had
    // faded out is ignored.
    const float oldTarget = row->target;
    const bool visible = isRowVisible(list, row->button) != 0;
    row->target = !visible ? 0.0f : int64_t(i) == list->selected ? 1.0f : kVisibleAlpha;
    if (visible) {
      if (firstVisible < 0) firstVisible = int64_t(i);
      lastVisible = int64_t(i);
    }
    if (oldTarget >= kVisibleAlpha && hxUIItemButton::isJustRelease(row->button)) runOnSelect(list, int64_t(i), true);
  }

  // The selection follows the view unless keys are bringing their row in.
  if (list->keyScrolling == 0) {
    if (list->selected >= 0) {
      if (!isRowVisible(list, list->rows[uint64_t(list->selected)]->button)) {
        // Positive velocity moves rows down, so a selection lost off the bottom moves to the last
        // visible row, and one lost off the top moves to the first.
        const int64_t replacement = list->velocity > 0.0f ? lastVisible : firstVisible;
        if (replacement >= 0) runOnSelect(list, replacement, true);
      }
    } else if (firstVisible >= 0) {
      runOnSelect(list, firstVisible, true);
    }
  }

  // A drag that starts in handlePointer clears keyScrolling before updateScroll runs.
  handleKeys(list, timer, input);
  handlePointer(list, timer, input);
  updateScroll(list, timer);
}

void hxUIScrollList::handleKeys(hxUIScrollList* list, const hxTimer* timer, const hxInputSystem* input) {
  list->repeatTimer = std::fmax(0.0f, list->repeatTimer - timer->scaledDtF32);
  const uint32_t held = input->padActions[0].digital;
  // Down wins when both Up and Down are held.
  const int64_t direction = (held & (1u << MenuActionDown)) ? 1 : (held & (1u << MenuActionUp)) ? -1 : 0;
  if (direction == 0) {
    // Letting go resets the repeat, so the next press moves at once.
    list->repeatTimer = 0;
    list->repeatCount = 0;
    return;
  }
  // An empty list has no row to move to.
  const int64_t count = int64_t(list->rows.size);
  if (list->repeatTimer > 0.0f || count == 0) return;
  // With nothing selected, Down picks row 0. Up gives -2, which enters the out-of-range branch and
  // also lands on row 0.
  int64_t n = list->selected < 0 ? (direction > 0 ? 0 : -2) : list->selected + direction;
  const float T = list->viewTop(), p = list->pitch();
  // Moving past either end clamps the selection to the end row and pushes the rows away from it at
  // 500. The spring brings them back and the error sound plays; repeatCount restarts, so a held
  // key stays slow.
  if (n < 0 || n >= count) {
    const bool top = n < 0;
    n = top ? 0 : count - 1;
    list->velocity = top ? 500.0f : -500.0f;
    // At the bottom end, the requested first-row position is count − 1 pitches above viewTop;
    // snapTarget raises it to the lowest allowed offset.
    list->target = snapTarget(list, top ? T : T - float(count - 1) * p);
    list->settled = 0;
    list->keyScrolling = 1;
    list->repeatCount = 0;
    playSound(list, list->errorSound);
  }
  if (!isRowVisible(list, list->rows[uint64_t(n)]->button)) {
    list->target = targetShowing(list, n, direction);
    list->settled = 0;
    list->keyScrolling = 1;
  }
  if (n != list->selected) runOnSelect(list, n, true);
  list->repeatCount += 1;
  // Repeats speed up every two steps, up to 8 steps: delays of 0.5, 0.5, 0.25, 0.25, 0.1667 and so
  // on, down to 0.0625.
  const uint32_t steps = std::min<uint32_t>(8, (list->repeatCount + 1) / 2);
  list->repeatTimer = 0.5f / float(steps);
}

void hxUIScrollList::handlePointer(hxUIScrollList* list, const hxTimer* timer, const hxInputSystem* input) {
  // source is the owner at the start of the frame: 0 for none, 1 for the mouse, 2 for a touch. The
  // mouse is tracked unless a touch owns the drag.
  const uint32_t source = list->pointerSource;
  if (source == 0 || source == 1) {
    const hxUIPoint mouse = {float(input->relativeX), float(input->relativeY)};
    const bool down = (input->buttons & (1u << MouseButtonLeft)) != 0;
    list->pointerSource = trackPointer(list, timer, mouse, down) ? 1 : 0;
  }
  auto point = [](const hxInputTouch& t) { return hxUIPoint{float(t.x), float(t.y)}; };
  // With no owner, the first touch that starts a drag claims it, and its id is kept so it can be
  // found in later frames.
  if (list->pointerSource == 0) {
    const uint32_t count = std::min(input->touches.count, hxInputMaxTouches);
    for (uint32_t i = 0; i < count; ++i) {
      const hxInputTouch& touch = input->touches.touches[i];
      if (trackPointer(list, timer, point(touch), true)) {
        list->touchId = touch.id;
        list->pointerSource = 2;
        break;
      }
    }
  }
  // Tests the owner from the start of the frame, so a touch claimed just above is not tracked
  // twice in the same frame.
  if (source == 2) {
    auto find = [&](const hxInputTouchList& touches) -> const hxInputTouch* {
      const uint32_t count = std::min(touches.count, hxInputMaxTouches);
      for (uint32_t i = 0; i < count; ++i)
        if (touches.touches[i].id == list->touchId) return &touches.touches[i];
      return nullptr;
    };
    bool dragging, ended = false;
    // Ended touches are searched first, so the touch's last point counts as a release.
    if (const hxInputTouch* t = find(input->touchesEnded)) {
      dragging = trackPointer(list, timer, point(*t), false);
      ended = true;
    } else if (const hxInputTouch* d = find(input->touches)) {
      dragging = trackPointer(list, timer, point(*d), true);
    } else {
      // A touch that vanished without ending has no point: the drag ends as on a release.
      hxLogStub("ui: the scroll list's touch %llu is gone; its drag ends", (unsigned long long)list->touchId);
      // The last tracked point stands in for the release position.
      dragging = trackPointer(list, timer, list->lastPoint, false);
      ended = true;
    }
    if (!dragging || ended) {
      list->pointerSource = 0;
      list->touchId = ~0ull;
    }
  }
}

bool hxUIScrollList::trackPointer(hxUIScrollList* list, const hxTimer* timer, hxUIPoint point, bool down) {
  if (!list->panel) return false;
  // A drag starts only with a press inside the panel; starting one cancels any key-driven scroll.
  if (down && !list->dragging && hxUIItem::hitTest(list->panel, point)) {
    list->lastPoint = point;
    list->lastTime = timer->scaledTotalF32;
    list->dragging = 1;
    list->keyScrolling = 0;
  }
  if (!down && list->dragging) {
    if (list->rows.size > 0) {
      list->velocity = std::fmax(-kMaxFling, std::fmin(kMaxFling, list->velocity));
      // Projects 0.1 of the clamped velocity ahead of the first row and then snaps: a first row at
      // 200 with velocity 800 aims at 280.
      list->target = snapTarget(list, rowY(list, list->rows[0]->button) + 0.1f * list->velocity);
    } else {
      list->target = list->viewTop();
    }
    list->settled = 0;
    list->dragging = 0;
  }
  if (list->dragging) {
    const float elapsed = timer->scaledTotalF32 - list->lastTime;
    // Converts pointer movement into panel units when the panel's size differs from its built
    // size.
    const float scale = list->size.y != 0.0f ? list->panel->size.y / list->size.y : 1.0f;
    // Velocity is 0.75 of the pointer's speed since the last call. On the first frame of a drag
    // elapsed is 0, so velocity is 0.
    list->velocity = elapsed != 0.0f ? 0.75f * scale * (point.y - list->lastPoint.y) / elapsed : 0.0f;
    list->lastTime = timer->scaledTotalF32;
    list->lastPoint = point;
  }
  return list->dragging != 0;
}

void hxUIScrollList::updateScroll(hxUIScrollList* list, const hxTimer* timer) {
  const float dt = timer->scaledDtF32;
  list->repeatTimer = std::fmax(0.0f, list->repeatTimer - dt);
  if (!list->dragging && !list->settled && list->rows.size > 0) {
    // d is the distance of the first row from target, with the panel shift removed.
    const float d = list->target - rowY(list, list->rows[0]->button);
    // A damped spring with stiffness 30 and damping 1.5·√30, which is 0.75 of critical damping
    // (2·√30).
    const float a = 30.0f * d - 1.5f * std::sqrt(30.0f) * list->velocity;
    list->velocity += a * dt;
    // Stops once within 0.001 of the target and slower than 100; the small remaining distance is
    // left in place.
    if (std::fabs(d) < 0.001f && std::fabs(list->velocity) < 100.0f) {
      list->keyScrolling = 0;
      list->settled = 1;
      list->velocity = 0;
    }
  }
  // A resting list keeps its rows where they are: each move lays out the whole list twice.
  const float dy = dt * list->velocity * float(list->scrollGain);
  if (dy != 0.0f) moveRowsBy(list, dy);
  for (hxUIScrollListRow* row : list->rows) hxUIScrollListRow::fade(row, dt);
}

void hxUIScrollList::buildVertices(hxUIScrollList* list, hxDynamicBuffer* buffer) {
  if (!list->group) return;
  // Builds every layer in the group, not only list->layer.
  for (hxUILayer* layer : list->group->layers) hxUILayer::buildVertices(layer, buffer, list->context->fontManager);
}

void hxUIScrollList::destroy(hxUIScrollList* list, hxAudioManager* audio, hxHeap* heap) {
  if (audio) {
    if (list->selectSound) audio->releaseSound(list->selectSound);
    if (list->errorSound) audio->releaseSound(list->errorSound);
  }
  list->selectSound = list->errorSound = nullptr;
  if (list->group) hxUIGroup::destroy(list->context, list->group);
  list->group = nullptr;
  list->layer = nullptr;
  list->panel = nullptr;
  // A heap passed in here is used instead of list->rowHeap to free the row records.
  hxHeap* rowHeap = heap ? heap : list->rowHeap;
  for (hxUIScrollListRow* row : list->rows)
    if (rowHeap) hxFree(rowHeap, row);
  list->rows.clear();
  list->selected = -1;
}

void hxUIScrollList::playSound(hxUIScrollList* list, hxAudioSound* sound) {
  // A null sound, target or manager is only logged inside hxUIPlaySound.
  hxUIPlaySound(list->audio, list->soundTarget, sound);
}
