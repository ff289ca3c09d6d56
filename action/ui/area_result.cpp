/*
 * Builds and animates the area result panel. build makes every item invisible on one UI layer,
 * hung from the frame directly or through the title line. show loads the values and bonuses,
 * rewinds the clock and clears the recorded placings. step, reached through update, derives each
 * item's alpha, position and scale from the clock alone, counts the revealed bonuses into the soul
 * total, plays a sound as each row and the grade come fully in, and calls onSouls and onDone.
 * buildVertices draws only while shown.
 */
#include "action/ui/area_result.h"

#include <cmath>

#include "action/ui/screen_common.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {

// White with alpha 0: every item is created invisible, and only step raises its alpha.
constexpr float kClear[4] = {1, 1, 1, 0};
constexpr uint32_t kTopLeft = AnchorTop | AnchorLeft;
constexpr uint32_t kTopRight = AnchorTop | AnchorRight;
// The captions' rows, in the order combo, damage, time, grade.
constexpr float kCaptionY[4] = {107.5f, 152.5f, 197.5f, 262.5f};
constexpr float kCaptionX = 57.0f;
constexpr float kSoulCell = 18.05f;

float clamp01(float x) { return std::fmin(std::fmax(x, 0.0f), 1.0f); }

// Each item is listed in the layer, whose group frees it from then on, and placed at design
// coordinates shifted by the UI insets. A failure clears ok but building goes on, so one missing
// item leaves the rest in place.
struct Builder {
  hxHudAreaResult* p;
  hxUILayer* layer;
  const char* textAtlas;
  bool ok = true;

  // Listed in the layer at its table place (insets added), hung from the parent.
  hxUIItem* adopt(hxUIItem* item, hxUIItem* parent, float x, float y) {
    hxUIContext* context = p->context;
    // An item the layer cannot list is destroyed here, since nothing else would free it; the field
    // then holds null, which every use in this file checks for.
    if (!item || !layer->items.pushBack(item)) {
      if (item) hxUIItem::destroy(context, context->gfxEngine, item);
      ok = false;
      return nullptr;
    }
    hxUIItem::setScreenPosition(context, item, {x + hxUIInsets.left, y + hxUIInsets.top});
    if (parent) hxUIItem::addChild(context, parent, item);
    return item;
  }
  hxUIItem* image(const char* tag, hxUIItem* parent, hxUIPoint size, float x, float y, uint32_t anchors,
                  const char* atlas, float u0, float v0, float u1, float v1) {
    return adopt(hxUIItemImage::create(p->context, hxFourCC(tag), size, hxUIAtlasUV(u0, v0), hxUIAtlasUV(u1, v1), kClear,
                                       anchors, atlas),
                 parent, x, y);
  }
  hxUIItem* number(const char* tag, hxUIItem* parent, hxUIPoint cell, float x, float y, const char* atlas,
                   hxUIPoint zeroMin, hxUIPoint zeroMax, hxUIPoint signMin, hxUIPoint signMax,
                   int32_t alignment = AlignmentRight) {
    return adopt(hxUIItemNumber::create(p->context, hxFourCC(tag), cell, zeroMin, zeroMax, signMin, signMax, kClear,
                                        kTopRight, atlas, alignment, 0),
                 parent, x, y);
  }
};

void place(hxHudAreaResult* p, hxUIItem* item, float x, float y) {
  if (item) hxUIItem::setScreenPosition(p->context, item, {x + hxUIInsets.left, y + hxUIInsets.top});
}

// Placed again only when its x changed since the last placing.
void placeX(hxHudAreaResult* p, hxUIItem* item, uint32_t slot, float x, float y) {
  // After forgetPlaces the slots hold NaN, and NaN equals nothing, so the first call after show
  // places the item.
  if (!item || x == p->placedX[slot]) return;
  p->placedX[slot] = x;
  place(p, item, x, y);
}

void forgetPlaces(hxHudAreaResult* p) {
  for (float& x : p->placedX) x = std::nanf("");
}

void setAlpha(hxUIItem* item, float alpha) {
  if (item) item->colour[3] = alpha;
}

// Unchanged values are skipped: counting the digits takes a logarithm.
void setValue(hxUIItem* item, int32_t value) {
  if (item && reinterpret_cast<hxUIItemNumber*>(item)->value != value) hxUIItemNumber::setValue(item, value);
}

// True when the item's alpha changes to 1 or more.
bool setAlphaReaching(hxUIItem* item, float alpha) {
  if (!item) return false;
  // Only a change counts, so setting 1 again on later frames returns false and each sound plays
  // once per reveal. An alpha held below 1 by the fade never triggers it.
  const bool reached = item->colour[3] != alpha && alpha >= 1.0f;
  item->colour[3] = alpha;
  return reached;
}

}  // namespace

bool hxHudAreaResult::build(hxHudAreaResult* p, hxAudioManager* audio, hxUIContext* context, int32_t language,
                            void*, void*, void* user) {
  *p = {};
  p->context = context;
  p->audioManager = audio;
  p->user = user;
  p->fade = 1.0f;
  p->rowSound = hxUILoadSound(audio, "ui_grade_1");
  p->gradeSound = hxUILoadSound(audio, "ui_grade_2");
  char textAtlas[96];
  hxUIFormatLanguagePath(textAtlas, sizeof(textAtlas), "action/UI/hud_text_%s/hud_text_%s.tex",
                         int32_t(hxUINormaliseLanguage(language)));
  hxUILayer* layer = hxUICreateGroupWithLayer(context, &p->group);
  // Without a layer nothing can be listed, so build stops; destroy still handles the zeroed fields
  // and the sounds already loaded.
  if (!layer) {
    hxLogStub("ui: the area result cannot be built");
    return false;
  }
  Builder b{p, layer, textAtlas};
  const char* icon = hxUIIconAtlas;
  const float grey[4] = {0.5f, 0.5f, 0.5f, 0.0f};
  p->frame = b.adopt(hxUIItemPanel::create(context, hxFourCC("BkGd"), {294, 390}, hxUIFrameCornerSize, hxUIFrameCorners,
                                           grey, kTopLeft),
                     nullptr, 10, 10);
  // Every other item hangs from the frame, so build stops without it.
  if (!p->frame) {
    hxLogStub("ui: the area result cannot be built");
    return false;
  }
  hxUIItem* frame = p->frame;
  const hxUIPoint row31Zero[2] = {hxUIAtlasUV(0, 31), hxUIAtlasUV(19, 61)};
  const hxUIPoint row31Sign[2] = {hxUIAtlasUV(209, 31), hxUIAtlasUV(228, 61)};
  const hxUIPoint row0Zero[2] = {hxUIAtlasUV(0, 0), hxUIAtlasUV(19, 30)};
  const hxUIPoint row0Sign[2] = {hxUIAtlasUV(190, 0), hxUIAtlasUV(209, 30)};
  p->titleLine = b.image("tlBg", frame, {198.5f, 8.5f}, 57.75f, 85, AnchorTop | AnchorCenterX, icon, 1, 67.5f, 199.5f, 76);
  // If the title line failed, the area caption and number hang from the frame instead.
  hxUIItem* title = p->titleLine ? p->titleLine : frame;
  p->areaCaption = b.image("area", title, {77.55f, 28.05f}, 80, 52.5f, kTopLeft, textAtlas, 2, 42.5f, 72, 68);
  p->areaNumber = b.number("arNm", title, {20.9f, 33}, 230, 47.5f, icon, row31Zero[0], row31Zero[1], row31Sign[0],
                           row31Sign[1]);
  p->comboCaption = b.image("comb", frame, {78, 20.625f}, kCaptionX, kCaptionY[0], kTopLeft, textAtlas, 2, 108, 106.5f,
                            135.5f);
  p->comboNumber = b.number("cbNm", frame, {14.25f, 22.5f}, 255, 107.5f, icon, row31Zero[0], row31Zero[1],
                            row31Sign[0], row31Sign[1]);
  p->damageCaption = b.image("damg", frame, {88.5f, 23.25f}, kCaptionX, kCaptionY[1], kTopLeft, textAtlas, 2, 140,
                             120, 171);
  p->damageNumber = b.number("dgNm", frame, {14.25f, 22.5f}, 255, 152.5f, icon, row31Zero[0], row31Zero[1],
                             row31Sign[0], row31Sign[1]);
  p->timeCaption = b.image("time", frame, {56.625f, 19.5f}, kCaptionX, kCaptionY[2], kTopLeft, textAtlas, 2, 170.5f,
                           77.5f, 196.5f);
  // The colon is the cell after the nine in the same strip.
  p->timeNumber = b.adopt(hxUIItemTimer::create(context, hxFourCC("tmNm"), {14.25f, 22.5f}, row31Zero[0], row31Zero[1],
                                                hxUIAtlasUV(190, 31), hxUIAtlasUV(209, 61), kClear, 0.0f),
                          frame, 255, 197.5f);
  p->gradeCaption = b.image("grad", frame, {66.375f, 19.5f}, kCaptionX, kCaptionY[3], kTopLeft, textAtlas, 2, 200,
                            90.5f, 226);
  p->gradeNumber = b.number("gdNm", frame, {48.6f, 48.6f}, 255, 237.5f, textAtlas, hxUIAtlasUV(0, 0),
                            hxUIAtlasUV(36, 36), hxUIAtlasUV(0, 0), hxUIAtlasUV(36, 36));
  p->soulsNumber = b.number("bsNm", frame, {kSoulCell, 28.5f}, 255, 320, icon, row0Zero[0], row0Zero[1], row0Sign[0],
                            row0Sign[1]);
  p->soulIcon = b.image("HtSc", frame, {45, 45}, 124.75f, 310, kTopRight, icon, 135, 211, 185, 255);
  p->bonusNumber = b.number("adNm", frame, {16.245f, 25.65f}, 215, 294.35f, icon, row0Zero[0], row0Zero[1],
                            row0Sign[0], row0Sign[1], AlignmentCenter);
  if (!b.ok) hxLogStub("ui: the area result was built incompletely");
  return b.ok;
}

void hxHudAreaResult::destroy(hxHudAreaResult* p) {
  // The group's destruction frees every item listed in its layer; zeroing afterwards makes a
  // second destroy do nothing.
  if (p->audioManager) {
    for (hxAudioSound* s : {p->rowSound, p->gradeSound})
      if (s) p->audioManager->releaseSound(s);
  }
  if (p->group) hxUIGroup::destroy(p->context, p->group);
  *p = {};
}

void hxHudAreaResult::show(hxHudAreaResult* p, int32_t area, int32_t combo, int32_t damage, float seconds,
                           int32_t grade, int32_t comboBonus, int32_t damageBonus, int32_t timeBonus,
                           int32_t gradeBonus) {
  if (!p->frame) return;
  setValue(p->areaNumber, area);
  setValue(p->comboNumber, combo);
  setValue(p->damageNumber, damage);
  setValue(p->gradeNumber, grade);
  if (p->timeNumber) hxUIItemTimer::setTime(p->timeNumber, seconds);
  p->comboBonus = comboBonus;
  p->damageBonus = damageBonus;
  p->timeBonus = timeBonus;
  p->gradeBonus = gradeBonus;
  p->countedSouls = 0.0f;
  setValue(p->soulsNumber, 0);
  p->shown = 1;
  p->clock = 0.0f;
  p->fade = 1.0f;
  // Forgetting the places makes step place the captions, grade and soul icon again on its first
  // frame, wherever a previous show left them.
  forgetPlaces(p);
  hxUISetTreeAlpha(p->frame, 0.0f);
}

void hxHudAreaResult::hide(hxHudAreaResult* p) {
  p->shown = 0;
  p->countedSouls = 0.0f;
  setValue(p->soulsNumber, 0);
  if (p->frame) hxUISetTreeAlpha(p->frame, 0.0f);
}

bool hxHudAreaResult::playSound(hxHudAreaResult* p, hxAudioSound* sound) {
  return hxUIPlaySound(p->audioManager, p->soundTarget, sound);
}

void hxHudAreaResult::buildVertices(hxHudAreaResult* p, hxDynamicBuffer* buffer) {
  if (!p->group || !p->shown) return;
  for (hxUILayer* layer : p->group->layers) hxUILayer::buildVertices(layer, buffer, p->context->fontManager);
}

void hxHudAreaResult::update(hxHudAreaResult* p, const hxTimer* timer) { step(p, timer->scaledDtF32); }

void hxHudAreaResult::step(hxHudAreaResult* p, float dt) {
  if (!p->shown || !p->frame) return;
  // The clock runs at 4 units per second, so one unit is 0.25 s: the panel fades in over the first
  // unit, and the grade is fully in at t 11, 2.75 s after show.
  const float t = p->clock + 4.0f * dt;
  p->clock = t;
  auto sq = [](float x) { return x * x; };
  const float p0 = sq(clamp01(t));
  // Each caption fades and slides in over one unit, starting at 1.25, 3.75, 6.25 and 8.75.
  // Squaring eases the start.
  const float r[4] = {sq(clamp01(t - 1.25f)), sq(clamp01(t - 3.75f)), sq(clamp01(t - 6.25f)), sq(clamp01(t - 8.75f))};
  // A row's bonus counts once its b is exactly 1, which clamp01 yields from one unit after the
  // start: at 2.75, 5.25, 7.75 and 11.
  const float b[4] = {clamp01(t - 1.75f), clamp01(t - 4.25f), clamp01(t - 6.75f), clamp01(t - 10.0f)};
  const float g = clamp01(t - 10.0f);
  // The fade starts at t 17.5, 4.375 s after show, and at 0.5 per second reaches 0 two seconds
  // later.
  if (t > 17.5f) p->fade -= 0.5f * dt;

  // The bonus of the latest row revealed, and the count toward the rows revealed so far.
  const int32_t bonuses[4] = {p->comboBonus, p->damageBonus, p->timeBonus, p->gradeBonus};
  int32_t u = 0;
  int64_t target = 0, total = 0;
  // Sums are 64-bit, so four i32 bonuses cannot overflow. With bonuses 100, 50, 0, 20 at t 5.25, u
  // is 50 and target 150.
  for (int k = 0; k < 4; ++k) {
    if (b[k] == 1.0f) {
      u = bonuses[k];
      target += bonuses[k];
    }
    total += bonuses[k];
  }
  setValue(p->bonusNumber, -u);
  const float before = p->countedSouls;
  const float goal = float(target);
  // The count moves by ten times the remaining gap plus 200 per second and stops at the goal. From
  // 0 toward 500 at dt 0.016, it advances (5000 + 200) × 0.016 = 83.2. A goal below the count is
  // taken at once.
  p->countedSouls = std::fmin(before + ((goal - before) * 10.0f + 200.0f) * dt, goal);
  const int32_t counted = int32_t(p->countedSouls);
  setValue(p->soulsNumber, -counted);
  // Digits plus one, whether or not a sign cell is drawn.
  const float e = float(hxUIItemNumber::characterCountOf(counted < 0 ? -counted : counted) + 1);
  placeX(p, p->soulIcon, 5, 215.0f - kSoulCell * e, 310.0f);
  // This only happens on the step where the truncated count changes onto the sum of all four
  // bonuses; a total of 0 never calls.
  if (counted != int32_t(before) && counted == total && total != 0 && p->onSouls) p->onSouls(p->user, int32_t(target));

  // The bonus pop: a pulse every 2.5 units from 2.75, cut once the grade's reveal is under way.
  float k = clamp01(1.0f - std::fmod(std::fmax(t - 2.75f, 0.0f), 2.5f) / 2.5f);
  float popAlpha = b[0] > 0.0f && u != 0 ? k : 0.0f;
  // From t 9.25 the pop is hidden and k is pinned at 1, so the grade's own bonus gets no pulse.
  if (clamp01(t - 9.0f) >= 0.25f) {
    popAlpha = 0.0f;
    k = 1.0f;
  }
  setAlpha(p->bonusNumber, popAlpha);
  if (p->bonusNumber) {
    // k 1 gives scale 1.5, and the scale falls to 1 once k² drops to 0.75. For example, k 0.9
    // gives 1.5 − 0.5 × 0.76 = 1.12.
    const float s = 1.5f - 0.5f * clamp01(4.0f * (1.0f - k * k));
    p->bonusNumber->scale = {s, s};
  }

  const float f = std::fmax(p->fade, 0.0f);
  for (hxUIItem* item : {p->frame, p->titleLine, p->soulsNumber, p->soulIcon}) setAlpha(item, f * p0);
  setAlpha(p->areaNumber, f * p0 * p0);
  setAlpha(p->areaCaption, f * p0 * p0);
  bool row = false;
  // Row values jump to full alpha when their bonus is revealed. During the fade, f is below 1, so
  // no sound repeats.
  row |= setAlphaReaching(p->comboNumber, b[0] >= 1.0f ? f : 0.0f);
  row |= setAlphaReaching(p->damageNumber, b[1] >= 1.0f ? f : 0.0f);
  row |= setAlphaReaching(p->timeNumber, b[2] >= 1.0f ? f : 0.0f);
  const bool graded = setAlphaReaching(p->gradeNumber, f * g);
  hxUIItem* captions[4] = {p->comboCaption, p->damageCaption, p->timeCaption, p->gradeCaption};
  for (int i = 0; i < 4; ++i) {
    setAlpha(captions[i], f * r[i]);
    // A caption starts 100 units left of its place and slides in with r. Once r rests at 0 or 1,
    // the x stops changing and placeX skips it.
    placeX(p, captions[i], uint32_t(i), kCaptionX - 100.0f * (1.0f - r[i]), kCaptionY[i]);
  }
  if (row) playSound(p, p->rowSound);
  if (graded) playSound(p, p->gradeSound);
  if (p->gradeNumber) {
    // The grade slides 15 units right and shrinks from scale 2 to 1 as g goes from 0 to 1.
    placeX(p, p->gradeNumber, 4, 240.0f + 15.0f * g, 237.5f);
    p->gradeNumber->scale = {2.0f - g * g, 2.0f - g * g};
  }

  // The early return at the top keeps onDone from being called again once shown is 0.
  if (p->fade <= 0.0f) {
    p->shown = 0;
    if (p->onDone) p->onDone(p->user);
  }
}
