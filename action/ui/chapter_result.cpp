/*
 * Builds and animates the chapter result screen: a panel of value rows, up to three bonus lines, a
 * grid of area grades, the chapter grade and a soul total, plus a proceed button outside the panel
 * whose prompt follows the confirm binding. build makes the items at the design size and resizes
 * once. show loads the values, rebuilds the grade icons and stacks the active bonus lines. step,
 * reached through update while shown, drives everything from one beat clock in slots of 4.5 beats,
 * counting the revealed bonuses into the total.
 */
#include "action/ui/chapter_result.h"

#include <cmath>
#include <new>

#include "action/data/input_actions.h"
#include "action/ui/screen_common.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/fourcc.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {

using IconArray = hxInlineArray<hxUIItem*, 16>;

constexpr float kClear[4] = {1, 1, 1, 0};
constexpr uint32_t kTopLeft = AnchorTop | AnchorLeft;
// The beat runs at 4 per second, so a slot lasts 1.125 s.
constexpr float kSlot = 4.5f;  // beats
// The width of one total digit; the souls icon is placed this many units left per character of the
// total.
constexpr float kTotalCell = 28.5f;

// Rectangles of this panel's atlases, in 1/1024.
hxUIPoint uv(float u, float v) { return hxUIAtlasUV(u, v, 1024.0f); }
const hxUIPoint kDigitZero[2] = {uv(0, 0), uv(76, 120)};
const hxUIPoint kDigitSign[2] = {uv(760, 0), uv(836, 120)};  // the gains' plus
// The rows' values take the strip the area result's rows take, whose sign cell is the minus:
// damage and continues, given negated, read as losses there too.
const hxUIPoint kValueZero[2] = {uv(0, 124), uv(76, 244)};
const hxUIPoint kValueSign[2] = {uv(836, 124), uv(912, 244)};
// The dash drawn for an area graded -1 is the same cell as the values' sign.
const hxUIPoint kDash[2] = {uv(836, 124), uv(912, 244)};  // also the hyphen
const hxUIPoint kGradeZero[2] = {uv(0, 0), uv(144, 144)};

float clamp01(float x) { return std::fmin(std::fmax(x, 0.0f), 1.0f); }

void setAlpha(hxUIItem* item, float alpha) {
  if (item) item->colour[3] = alpha;
}

// True when the item's alpha changes to 1 or more.
bool setAlphaReaching(hxUIItem* item, float alpha) {
  if (!item) return false;
  const bool reached = item->colour[3] != alpha && alpha >= 1.0f;
  item->colour[3] = alpha;
  return reached;
}

// Unchanged values are skipped: counting the digits takes a logarithm.
void setValue(hxUIItem* item, int32_t value) {
  if (item && reinterpret_cast<hxUIItemNumber*>(item)->value != value) hxUIItemNumber::setValue(item, value);
}

// Placed again only when its x changed since the last placing.
void placeX(hxHudChapterResult* p, hxUIItem* item, uint32_t slot, float x, float y) {
  // show resets slots 0 and 1 (grade and souls icon) to NaN, which equals nothing, so the first
  // step places both.
  if (!item || x == p->placedX[slot]) return;
  p->placedX[slot] = x;
  hxUIItem::setScreenPosition(p->context, item, {x, y});
}

struct Builder {
  hxHudChapterResult* p;
  const char* textAtlas;
  bool ok = true;

  // No insets are added here; build's final resize lays the whole group out to the screen.
  hxUIItem* adopt(hxUIItem* item, hxUIItem* parent, float x, float y) {
    hxUIContext* context = p->context;
    if (!item || !p->layer->items.pushBack(item)) {
      if (item) hxUIItem::destroy(context, context->gfxEngine, item);
      ok = false;
      return nullptr;
    }
    hxUIItem::setScreenPosition(context, item, {x, y});
    if (parent) hxUIItem::addChild(context, parent, item);
    return item;
  }
  hxUIItem* image(const char* tag, hxUIItem* parent, hxUIPoint size, float x, float y, const char* atlas, float u0,
                  float v0, float u1, float v1) {
    return adopt(hxUIItemImage::create(p->context, hxFourCC(tag), size, uv(u0, v0), uv(u1, v1), kClear, kTopLeft, atlas),
                 parent, x, y);
  }
  hxUIItem* caption(const char* tag, hxUIPoint size, float x, float y, float u0, float v0, float u1, float v1) {
    return image(tag, p->panel, size, x, y, textAtlas, u0, v0, u1, v1);
  }
  hxUIItem* number(const char* tag, hxUIItem* parent, hxUIPoint cell, float x, float y, int32_t alignment,
                   const hxUIPoint* zero = kDigitZero, const hxUIPoint* sign = kDigitSign) {
    return adopt(hxUIItemNumber::create(p->context, hxFourCC(tag), cell, zero[0], zero[1], sign[0], sign[1], kClear,
                                        kTopLeft, hxUIIconAtlas, alignment, 0),
                 parent, x, y);
  }
};

void textAtlasOf(char* out, uint64_t capacity, int32_t language) {
  hxUIFormatLanguagePath(out, capacity, "action/UI/hud_text_%s/hud_text_%s.tex", language);
}

// Each icon is unhooked from the panel and the layer before it is destroyed, so neither keeps a
// pointer to it. The callers have checked that the layer exists.
void freeIcons(hxHudChapterResult* p) {
  if (!p->areaGradeIcons) return;
  for (hxUIItem* icon : *p->areaGradeIcons) {
    if (p->panel) hxUIItem::removeChild(p->context, p->panel, icon);
    p->layer->items.removeValue(icon);
    hxUIItem::destroy(p->context, p->context->gfxEngine, icon);
  }
  p->areaGradeIcons->clear();
}

}  // namespace

bool hxHudChapterResult::build(hxHudChapterResult* p, void*, const hxInputSystem* input, hxGfxEngine* gfx,
                               hxAudioManager* audio, hxUIContext* context, int32_t language) {
  *p = {};
  p->context = context;
  p->audioManager = audio;
  p->language = int32_t(hxUINormaliseLanguage(language));
  p->designSize = context->designSize;
  p->rowSound = hxUILoadSound(audio, "ui_grade_1");
  p->gradeSound = hxUILoadSound(audio, "ui_grade_2");
  // The icon list is built in place on the UI heap. A failed allocation leaves it null, and build
  // then fails below.
  void* array = hxAlloc(&context->heap, sizeof(IconArray));
  if (array) p->areaGradeIcons = new (array) IconArray(&context->heap);

  // Every item is made at the design size; one resize at the end lays them out to the screen.
  const hxUIPoint screen = context->screenSize;
  // The design size stands in as the screen size while items are made, and the real size is
  // restored on every exit, failure included.
  context->screenSize = p->designSize;
  p->layer = hxUICreateGroupWithLayer(context, &p->group);
  if (!p->layer || !p->areaGradeIcons) {
    context->screenSize = screen;
    hxLogStub("ui: the chapter result cannot be built");
    return false;
  }
  char textAtlas[96];
  textAtlasOf(textAtlas, sizeof(textAtlas), p->language);
  Builder b{p, textAtlas};
  const float grey[4] = {0.5f, 0.5f, 0.5f, 0.0f};
  p->panel = b.adopt(hxUIItemPanel::create(context, hxFourCC("BkGd"), {880, 550}, hxUIFrameCornerSize, hxUIFrameCorners,
                                           grey, AnchorTop | AnchorCenterX),
                     nullptr, 227, 42);
  // Without the panel none of its contents are made, but the proceed button, which has no parent,
  // still is.
  if (p->panel) {
    hxUIItem* panel = p->panel;
    const char* icon = hxUIIconAtlas;
    p->titleBar = b.image("tlBg", panel, {337.45f, 14.45f}, 498.275f, 138, icon, 4, 270, 798, 304);
    hxUIItem* title = p->titleBar ? p->titleBar : panel;
    b.image("chpt", title, {158.9f, 46.2f}, 525, 93, textAtlas, 8, 284, 462, 416);
    p->chapterNumber = b.number("chNm", title, {26.6f, 42}, 765, 88, AlignmentRight);
    b.image("hypn", title, {26.6f, 42}, 765, 88, icon, 836, 124, 912, 244);
    p->areaNumber = b.number("chSN", title, {26.6f, 42}, 788, 88, AlignmentLeft);
    p->comboCaption = b.caption("comb", {104, 27.5f}, 287, 197, 8, 432, 426, 542);
    p->comboNumber = b.number("cbNm", panel, {19, 30}, 577, 197, AlignmentRight, kValueZero,
                                    kValueSign);
    p->damageCaption = b.caption("damg", {118, 31}, 287, 252, 8, 560, 480, 684);
    p->damageNumber = b.number("dgNm", panel, {19, 30}, 577, 252, AlignmentRight, kValueZero,
                                    kValueSign);
    p->timeCaption = b.caption("time", {75.5f, 26}, 287, 305, 8, 682, 310, 786);
    // The timer's strip is the one with a colon after the nine.
    p->timeNumber = b.adopt(hxUIItemTimer::create(context, hxFourCC("tmNm"), {19, 30}, kValueZero[0], kValueZero[1],
                                                  uv(760, 124), uv(836, 244), kClear, 0.0f),
                            panel, 577, 305);
    p->continuesCaption = b.caption("cont", {129.5f, 26}, 287, 354, 316, 168, 834, 272);
    p->continuesNumber = b.number("cnNm", panel, {19, 30}, 577, 354, AlignmentRight, kValueZero,
                                    kValueSign);
    p->bonusCaption = b.caption("bons", {89, 24.5f}, 287, 401, 8, 916, 368, 1014);
    // The bonus lines stand off the panel until show places the active ones.
    p->bonusLines[0] = b.image("noIm", nullptr, {101, 22.5f}, 468, 401, textAtlas, 374, 816, 778, 906);
    p->bonusLines[1] = b.image("noCn", nullptr, {157, 23.5f}, 468, 401, textAtlas, 374, 922, 1002, 1016);
    p->bonusLines[2] = b.image("bsDf", nullptr, {101, 22.5f}, 468, 401, textAtlas, 374, 712, 778, 802);
    p->areaCaption = b.caption("Area", {70.5f, 25.5f}, 775, 197, 8, 170, 288, 272);
    p->gradeCaption = b.caption("grad", {88.5f, 28}, 775, 364, 8, 800, 362, 912);
    p->gradeNumber = b.adopt(hxUIItemNumber::create(context, hxFourCC("gdNm"), {72, 72}, kGradeZero[0], kGradeZero[1],
                                                    kGradeZero[0], kGradeZero[1], kClear, kTopLeft, textAtlas,
                                                    AlignmentLeft, 0),
                             panel, 1000, 332);
    p->totalNumber = b.number("bsNm", panel, {kTotalCell, 45}, 1000, 474, AlignmentRight);
    // Placed for a one-cell total at 1000 − 28.5 − 67.5 + 5 = 909; step moves it as the total
    // gains digits.
    p->soulsIcon = b.image("HtSc", panel, {67.5f, 67.5f}, 1000 - kTotalCell - 67.5f + 5, 464, icon, 540, 844, 740, 1020);
    p->pulseNumber = b.number("adNm", panel, {19.95f, 31.5f}, 950, 442.5f, AlignmentCenter);
  } else {
    b.ok = false;
  }
  const float white[4] = {1, 1, 1, 0};
  const float pressed[4] = {0.3f, 0.3f, 0.3f, 1};
  // Positioned from the bottom-right with the insets taken off. The button is not in the panel's
  // tree, so show and step set its alpha separately.
  p->proceedButton = b.adopt(hxUICreateButton(context, hxFourCC("prcd"), {64, 64}, uv(408, 576), uv(528, 696), white,
                                              pressed, AnchorBottom | AnchorRight, hxUIIconAtlas),
                             nullptr, 1255 - hxUIInsets.right, 670 - hxUIInsets.bottom);
  // The prompt is set up only for an existing button, and destroy releases it under the same test.
  if (p->proceedButton)
    hxButtonPromptIcon::init(&p->proceedPrompt, input, gfx, p->proceedButton, nullptr, MenuControls,
                             MenuActionConfirm);
  context->screenSize = screen;
  // The screen size goes back before the resize, which lays every design-size item out to it.
  hxUIGroup::resize(p->group, screen.x, screen.y);
  // Both run with flags 0 and no grades, so the bonus lines stay detached and the icon list stays
  // empty.
  placeBonusRows(p);
  setAreaGrades(p, nullptr, 0);
  if (!b.ok) hxLogStub("ui: the chapter result was built incompletely");
  return b.ok;
}

void hxHudChapterResult::destroy(hxHudChapterResult* p, hxGfxEngine* gfx) {
  // The prompt gives its atlases back while the button still exists, before the group frees it.
  if (p->proceedButton) hxButtonPromptIcon::release(&p->proceedPrompt, nullptr, gfx);
  if (p->audioManager) {
    for (hxAudioSound* s : {p->rowSound, p->gradeSound})
      if (s) p->audioManager->releaseSound(s);
  }
  if (p->areaGradeIcons) {
    // The icons are listed in the layer: the group frees them.
    p->areaGradeIcons->~IconArray();
    hxFree(&p->context->heap, p->areaGradeIcons);
  }
  if (p->group) hxUIGroup::destroy(p->context, p->group);
  *p = {};
}

void hxHudChapterResult::setAreaGrades(hxHudChapterResult* p, const int32_t* grades, int32_t count) {
  // Given the list and the layer, the previous icons are destroyed even when no new grades come.
  if (!p->areaGradeIcons || !p->layer) return;
  freeIcons(p);
  if (!p->panel || !grades) return;
  char textAtlas[96];
  textAtlasOf(textAtlas, sizeof(textAtlas), p->language);
  hxUIContext* context = p->context;
  float x = 758.0f, y = 240.0f;
  for (int32_t i = 0; i < count; ++i) {
    hxUIItem* icon =
        grades[i] == -1
            ? hxUIItemImage::create(context, hxFourCC("arGd"), {36, 36}, kDash[0], kDash[1], kClear, kTopLeft,
                                    hxUIIconAtlas)
            : hxUIItemNumber::create(context, hxFourCC("arGd"), {36, 36}, kGradeZero[0], kGradeZero[1], kGradeZero[0],
                                     kGradeZero[1], kClear, kTopLeft, textAtlas, AlignmentLeft, grades[i]);
    // On any failure the loop stops. Earlier icons stay, later grades are not shown, and an icon
    // not yet in both lists is destroyed here.
    if (!icon) return;
    if (!p->layer->items.pushBack(icon)) {
      hxLogStub("ui: the chapter result's layer cannot list area grade %d", i);
      hxUIItem::destroy(context, context->gfxEngine, icon);
      return;
    }
    if (!p->areaGradeIcons->pushBack(icon)) {
      hxLogStub("ui: the chapter result's grade list cannot grow past %d", i);
      p->layer->items.removeValue(icon);
      hxUIItem::destroy(context, context->gfxEngine, icon);
      return;
    }
    hxUIItem::setScreenPosition(context, icon, {x, y});
    hxUIItem::addChild(context, p->panel, icon);
    x += 36.0f;
    // Seven icons per row, 36 apart; the eighth (i 7) starts the next row at x 758, y 283.2.
    if ((i + 1) % 7 == 0) {
      x = 758.0f;
      y += 43.2f;
    }
  }
}

void hxHudChapterResult::detachBonusRows(hxHudChapterResult* p) {
  if (!p->panel) return;
  for (hxUIItem* line : p->bonusLines)
    if (line) hxUIItem::removeChild(p->context, p->panel, line);
}

// Bit i of flags selects bonusLines[i]. Active lines stack from y 401, 38 apart, so with the first
// and third active they sit at 401 and 439.
void hxHudChapterResult::placeBonusRows(hxHudChapterResult* p) {
  detachBonusRows(p);
  if (!p->panel) return;
  float y = 401.0f;
  for (uint32_t i = 0; i < 3; ++i) {
    if (!(p->flags & (1u << i)) || !p->bonusLines[i]) continue;
    hxUIItem::setScreenPosition(p->context, p->bonusLines[i], {468.0f, y});
    hxUIItem::addChild(p->context, p->panel, p->bonusLines[i]);
    y += 38.0f;
  }
}

void hxHudChapterResult::show(hxHudChapterResult* p, int32_t chapter, int32_t area, int32_t combo, int32_t damage,
                              float seconds, int32_t continues, int32_t chapterGrade, const int32_t* areaGrades,
                              int32_t areaCount, uint32_t noItem, uint32_t boss, int32_t comboBonus,
                              int32_t damageBonus, int32_t timeBonus, int32_t continuesBonus, int32_t areaGradeBonus,
                              int32_t chapterGradeBonus, int32_t noItemBonus, int32_t noContinueBonus,
                              int32_t bossBonus) {
  if (!p->panel) return;
  setValue(p->chapterNumber, chapter);
  setValue(p->areaNumber, area);
  setValue(p->comboNumber, combo);
  // Negated so the sign cell stands before the digits; the lowest i32 stays as it is.
  setValue(p->damageNumber, damage == INT32_MIN ? damage : -damage);
  setValue(p->continuesNumber, continues == INT32_MIN ? continues : -continues);
  if (p->timeNumber) hxUIItemTimer::setTime(p->timeNumber, seconds);
  setValue(p->gradeNumber, chapterGrade);
  setAreaGrades(p, areaGrades, areaCount);
  // The no-continue line is earned from the count passed in: only continues of 0 set it.
  p->flags = (noItem ? ChapterBonusNoItem : 0u) | (continues == 0 ? ChapterBonusNoContinue : 0u) |
             (boss ? ChapterBonusBoss : 0u);
  setValue(p->totalNumber, 0);
  p->comboBonus = comboBonus;
  p->damageBonus = damageBonus;
  p->timeBonus = timeBonus;
  p->continuesBonus = continuesBonus;
  // lineBonus follows the bonus lines' order: no item, no continue, boss.
  p->lineBonus[0] = noItemBonus;
  p->lineBonus[1] = noContinueBonus;
  p->lineBonus[2] = bossBonus;
  p->areaGradeBonus = areaGradeBonus;
  p->chapterGradeBonus = chapterGradeBonus;
  p->total = 0.0f;
  // The bonus lines are restacked for the new flags before anything is revealed.
  placeBonusRows(p);
  p->beat = 0.0f;
  p->placedX[0] = p->placedX[1] = std::nanf("");
  p->shown = 1;
  hxUISetTreeAlpha(p->panel, 0.0f);
  // The proceed button lies outside the panel's tree, so it is hidden separately.
  setAlpha(p->proceedButton, 0.0f);
}

void hxHudChapterResult::hide(hxHudChapterResult* p) {
  detachBonusRows(p);
  p->beat = 0.0f;
  p->shown = 0;
  p->flags = 0;
  p->total = 0.0f;
  p->comboBonus = p->damageBonus = p->timeBonus = p->continuesBonus = 0;
  p->lineBonus[0] = p->lineBonus[1] = p->lineBonus[2] = 0;
  p->areaGradeBonus = p->chapterGradeBonus = 0;
  // Every listed item goes to alpha 0, the proceed button and the area grade icons included. The
  // icons themselves remain until the next show or destroy.
  if (p->layer)
    for (hxUIItem* item : p->layer->items) item->colour[3] = 0.0f;
}

bool hxHudChapterResult::playSound(hxHudChapterResult* p, hxAudioSound* sound) {
  return hxUIPlaySound(p->audioManager, p->soundTarget, sound);
}

void hxHudChapterResult::buildVertices(hxHudChapterResult* p, hxDynamicBuffer* buffer) {
  if (!p->group || !p->shown) return;
  for (hxUILayer* layer : p->group->layers) hxUILayer::buildVertices(layer, buffer, p->context->fontManager);
}

void hxHudChapterResult::update(hxHudChapterResult* p, const hxTimer* timer, const hxInputSystem* input) {
  if (!p->shown) return;
  // The prompt follows the confirm binding only while the screen is shown.
  if (p->proceedButton) hxButtonPromptIcon::update(&p->proceedPrompt, input, timer->scaledDtF32);
  step(p, timer->scaledDtF32);
}

void hxHudChapterResult::step(hxHudChapterResult* p, float dt) {
  if (!p->shown || !p->panel) return;
  const float a = p->beat + 4.0f * dt;
  p->beat = a;
  auto sq = [](float x) { return x * x; };
  uint32_t n = 0;
  // n counts the active bonus lines. m keeps at least one slot for them, so the grades come one
  // slot after the bonus caption even with no lines.
  for (uint32_t i = 0; i < 3; ++i) n += (p->flags >> i) & 1u;
  const float m = float(n > 1 ? n : 1);

  // The panel, its title bar with its children, the total and its icon: the first beat.
  const float c = clamp01(a);
  // This group reaches full alpha at beat 1, 0.25 s after show.
  setAlpha(p->panel, c * c);
  setAlpha(p->proceedButton, c * c);
  if (p->titleBar) hxUISetTreeAlpha(p->titleBar, c * c);
  setAlpha(p->totalNumber, c * c);
  setAlpha(p->soulsIcon, c * c);

  // The four value lines and the bonus caption, a slot apart.
  hxUIItem* captions[5] = {p->comboCaption, p->damageCaption, p->timeCaption, p->continuesCaption, p->bonusCaption};
  hxUIItem* values[4] = {p->comboNumber, p->damageNumber, p->timeNumber, p->continuesNumber};
  const int32_t valueBonus[4] = {p->comboBonus, p->damageBonus, p->timeBonus, p->continuesBonus};
  float progress[4];
  bool row = false;
  int64_t target = 0;
  int32_t pulse = 0;
  for (int k = 0; k < 5; ++k) {
    // Captions start at 2.25, 6.75, 11.25 and 15.75 beats, and at 20.25 for the bonus caption.
    // Each value ramps from half a beat later and snaps to full when its ramp ends, e.g. combo at
    // 3.75.
    const float s = (float(k) + 0.5f) * kSlot;
    setAlpha(captions[k], sq(clamp01(a - s)));
    if (k == 4) break;
    progress[k] = clamp01(a - s - 0.5f);
    row |= setAlphaReaching(values[k], progress[k] >= 1.0f ? 1.0f : 0.0f);
    // Each bonus enters the target in proportion to its row's progress, so the count rises through
    // the ramp before the value snaps in.
    target += int64_t(float(valueBonus[k]) * progress[k]);
    if (progress[k] >= 1.0f) pulse = valueBonus[k];
  }
  uint32_t j = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    if (!(p->flags & (1u << i))) continue;
    // Active lines take consecutive slots whatever their bit, so a boss line alone still starts at
    // 20.75.
    const float q = clamp01(a - (float(j) + 4.5f) * kSlot - 0.5f);
    row |= setAlphaReaching(p->bonusLines[i], q >= 1.0f ? 1.0f : 0.0f);
    target += int64_t(float(p->lineBonus[i]) * q);
    if (q >= 1.0f) pulse = p->lineBonus[i];
    ++j;
  }
  // With two bonus lines, the area grades come in from beat 29.25 and the chapter grade from
  // 33.75.
  const float g = clamp01(a - (m + 4.5f) * kSlot);
  if (p->areaCaption) hxUISetTreeAlpha(p->areaCaption, g * g);
  if (p->areaGradeIcons) {
    for (uint64_t i = 0; i < p->areaGradeIcons->size; ++i) {
      const bool reached = setAlphaReaching(p->areaGradeIcons->data[i], g >= 1.0f ? 1.0f : 0.0f);
      // Only the first icon's reveal is counted for the sound, so the whole grid plays it once.
      if (i == 0) row |= reached;
    }
  }
  target += int64_t(float(p->areaGradeBonus) * g);
  if (g >= 1.0f) pulse = p->areaGradeBonus;
  const float h = clamp01(a - (m + 5.5f) * kSlot);
  setAlpha(p->gradeCaption, h * h);
  const bool graded = setAlphaReaching(p->gradeNumber, h);
  if (p->gradeNumber) {
    p->gradeNumber->scale = {2.0f - h * h, 2.0f - h * h};
    // The chapter grade slides from x 980 to 1000 and shrinks from scale 2 to 1 as h rises.
    placeX(p, p->gradeNumber, 0, 980.0f + 20.0f * h, 332.0f);
  }
  target += int64_t(float(p->chapterGradeBonus) * h);
  if (h >= 1.0f) pulse = p->chapterGradeBonus;

  // The total approaches the revealed sum and never passes it.
  const float w = float(target);
  // The step is ten times the gap plus 200 per second, so from 0 toward 1000 at dt 0.016 it is
  // (10000 + 200) × 0.016 = 163.2.
  p->total = std::fmin(p->total + ((w - p->total) * 10.0f + 200.0f) * dt, w);
  const int32_t shownTotal = int32_t(p->total);
  // Negated like the value rows, INT32_MIN aside, so this strip's plus sign is drawn before the
  // digits.
  setValue(p->totalNumber, shownTotal == INT32_MIN ? shownTotal : -shownTotal);
  if (p->totalNumber && p->soulsIcon) {
    const float cells = float(hxUIItemNumber::characterCountOf(reinterpret_cast<hxUIItemNumber*>(p->totalNumber)->value));
    // cells counts the characters of the value shown; four of them put the icon at 1000 − 114 −
    // 62.5 = 823.5.
    placeX(p, p->soulsIcon, 1, 1000.0f - cells * kTotalCell - 67.5f + 5.0f, 464.0f);
  }

  // The pulse: the latest bonus revealed, beating once a slot from the first line's count.
  setValue(p->pulseNumber, pulse == INT32_MIN ? pulse : -pulse);
  if (p->pulseNumber) {
    // i falls from 1 to 0 over each slot from beat 3.75, when the combo value is fully in, so the
    // pulse restarts at every later reveal (8.25, 12.75, ...).
    float i = 1.0f - std::fmod(std::fmax(a - 2.75f - 1.0f, 0.0f), kSlot) / kSlot;
    float alpha = progress[0] > 0.0f && pulse != 0 ? clamp01(i) : 0.0f;
    // With no bonus lines, the empty slot holds i at 0, which keeps the scale at 1.5 there; alpha
    // has already been taken from the unforced i.
    if (n == 0 && a >= 4.5f * kSlot + 1.0f && a < (m + 4.5f) * kSlot) i = 0.0f;
    // i at 1 gives scale 1; the scale grows to 1.5 once i² falls to 0.75.
    float scale = 1.0f + 0.5f * clamp01(4.0f * (1.0f - i * i));
    // Three quarters of a beat into the slot after the chapter grade's (beat 39 with two lines),
    // the pulse is hidden and its scale reset.
    if (clamp01(a - (m + 6.5f) * kSlot - 0.5f) >= 0.25f) {
      alpha = 0.0f;
      scale = 1.0f;
    }
    p->pulseNumber->colour[3] = alpha;
    p->pulseNumber->scale = {scale, scale};
  }

  if (row) playSound(p, p->rowSound);
  if (graded) playSound(p, p->gradeSound);
}
