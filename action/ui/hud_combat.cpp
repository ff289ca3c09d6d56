/*
 * Builds and runs the combat HUD, which owns several sub-widgets (area result, chapter result,
 * boss bar, player bars, dialog box, pause menu, soul counter) plus two groups of its own: the
 * main group and the pause button group. build first clears every field, then builds the
 * sub-widgets, then its own groups and items, and sets built only at the very end; most other
 * entry points return at once while built is clear. Each frame, updateInput handles input and
 * update drives the animations. shownGroups then picks the groups, in draw order, that
 * buildVertices and draw walk. The dialog's open and close hooks steer touchFactorTarget, which
 * fades the touch cluster out during conversations.
 */
#include "action/ui/hud_combat.h"

#include <cmath>

#include "action/data/progress.h"
#include "action/ui/screen_common.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {

// White with zero alpha, so every item starts invisible until update gives it an alpha.
constexpr float kClear[4] = {1, 1, 1, 0};
constexpr float kPressed[4] = {0.3f, 0.3f, 0.3f, 0.35f};
// Size of the buffer for the language-specific texture path built in buildCounters.
constexpr uint32_t kPathBytes = 260;
// The stick's design side at touch scale 1; buildEntries multiplies it by touchScale.
constexpr float kStickSide = 228.0f;
// Upper bound on the touch cluster's alpha, before the pause, HUD and touch factors are applied.
constexpr float kTouchAlpha = 0.35f;
// How far right, in design units, the hit caption travels over one flight (flightTime 0 to 1).
constexpr float kFlightDistance = 500.0f;
// addSouls sets the gain timer to 1, and update lowers it by 4.5 per second down to this floor.
// The gain number's alpha is timer minus floor, so it reaches 0 after 3.5 / 4.5 ≈ 0.78 s.
constexpr float kSoulGainRest = -2.5f;
// Far below the floor: on the next update, fmax snaps the timer straight to the floor, so the gain
// number is hidden and cleared at once.
constexpr float kSoulGainIdle = -1000000.0f;
// The stick is never shown; its art is the frame style's rounded corner for the base and the
// round button cell for the knob, both of the icon atlas.
constexpr hxUIPoint kStickBase[2] = {hxUIAtlasUV(196, 196), hxUIAtlasUV(256, 256)};
constexpr hxUIPoint kStickKnob[2] = {hxUIAtlasUV(102, 144), hxUIAtlasUV(132, 174)};
constexpr hxUIPoint kDigitZero[2] = {hxUIAtlasUV(0, 0), hxUIAtlasUV(19, 30)};
constexpr hxUIPoint kDigitSign[2] = {hxUIAtlasUV(190, 0), hxUIAtlasUV(209, 30)};
// The pause button uses the same atlas cell as the stick knob and the F and S buttons.
constexpr hxUIPoint kPauseCell[2] = {hxUIAtlasUV(102, 144), hxUIAtlasUV(132, 174)};

// Only applied to made[6] and made[7], which the table creates as Bar entries through
// hxUICreateProgressBar.
hxUIItemProgressBar* asBar(hxUIItem* item) { return reinterpret_cast<hxUIItemProgressBar*>(item); }

// The touch cluster and the companion frame, in the order of mainGroup's list. Design units,
// atlas cells in 1/256.
enum Kind : uint8_t { Button, Image, Bar, Stick };
// The item each entry is hung from after creation; None leaves it as a top-level item of the main
// layer.
enum Parent : uint8_t { None, Bars, Companion, StickItem, Jump };
// The HUD field that receives the entry's pointer; NoSlot entries are kept only by the layer's
// list.
enum Slot : uint8_t {
  NoSlot, TouchF, TouchS, WeaponNext, WeaponPrev, CompanionFrame, CompanionHp, CompanionDamage, IconA, Hand,
  IconB, StickSlot, JumpSlot, Dodge, Heavy, Light,
};
// One table row: tag is turned into a four-character code, size and at are design units, and cell
// holds the atlas rectangle in 1/256 units, converted by hxUIAtlasUV.
struct Entry {
  const char* tag;
  Kind kind;
  Parent parent;
  Slot slot;
  hxUIPoint size, at;
  uint32_t anchors;
  bool secondAtlas;  // hud_icon2, else hud_icon
  float cell[4];
};
constexpr uint32_t kBottomLeft = AnchorBottom | AnchorLeft;
constexpr uint32_t kBottomRight = AnchorBottom | AnchorRight, kTopLeft = AnchorTop | AnchorLeft;
// Row order matters: made[6] and made[7] below must be the BrHP and BrDm rows. Parents may come
// later in the table (the stick and BT_J come after their children) because wiring waits until
// every row exists.
const Entry kEntries[] = {
    {"BT_F", Button, StickItem, TouchF, {84.79f, 84.79f}, {24.99f, 254.37f}, kBottomLeft, false, {102, 144, 132, 174}},
    {"BT_S", Button, StickItem, TouchS, {84.79f, 84.79f}, {24.99f, 352.85f}, kBottomLeft, false, {102, 144, 132, 174}},
    {"BTWN", Button, Jump, WeaponNext, {81, 81}, {945.875f, 439.5f}, kBottomRight, true, {212, 66, 254, 108}},
    {"BTWP", Button, Jump, WeaponPrev, {81, 81}, {1016.75f, 365.25f}, kBottomRight, true, {212, 66, 254, 108}},
    {"HMc2", Image, Bars, CompanionFrame, {90, 90}, {5, 120}, kTopLeft, true, {2, 2, 102, 102}},
    {"BBHS", Image, Companion, NoSlot, {12.6f, 28}, {85, 145}, kTopLeft, false, {197, 146, 205.5f, 166}},
    {"BrHP", Bar, Companion, CompanionHp, {218.4f, 19.6f}, {97.6f, 149.2f}, kTopLeft, false, {114, 207, 114, 221}},
    {"BrDm", Bar, Companion, CompanionDamage, {218.4f, 19.6f}, {97.6f, 149.2f}, kTopLeft, false, {106, 207, 106, 221}},
    {"BBHM", Image, Companion, NoSlot, {54.6f, 28}, {97.6f, 145}, kTopLeft, false, {208, 146, 245, 166}},
    {"BBHM", Image, Companion, NoSlot, {54.6f, 28}, {152.2f, 145}, kTopLeft, false, {208, 146, 245, 166}},
    {"BBHM", Image, Companion, NoSlot, {54.6f, 28}, {206.8f, 145}, kTopLeft, false, {208, 146, 245, 166}},
    {"BBHM", Image, Companion, NoSlot, {54.6f, 28}, {261.4f, 145}, kTopLeft, false, {208, 146, 245, 166}},
    {"BBHE", Image, Companion, NoSlot, {12.6f, 28}, {316, 145}, kTopLeft, false, {197, 146, 205.5f, 166}},
    {"icon", Image, Companion, IconA, {86.4f, 98.1f}, {7, 107}, kTopLeft, true, {107, 0, 203, 109}},
    {"hand", Button, Companion, Hand, {99.9f, 54}, {2, 136}, kTopLeft, true, {0, 111, 111, 171}},
    {"icon", Image, Companion, IconB, {74.25f, 74.25f}, {5, 90}, kTopLeft, true, {202, 0, 256, 54}},
    {"SK_L", Stick, None, StickSlot, {kStickSide, kStickSide}, {}, kBottomLeft, false, {}},
    {"BT_J", Button, None, JumpSlot, {135, 135}, {1190.22f, 507}, kBottomRight, false, {129, 82, 189, 142}},
    {"BT_D", Button, Jump, Dodge, {135, 135}, {1091, 606.225f}, kBottomRight, false, {193, 82, 253, 142}},
    {"BT_H", Button, Jump, Heavy, {135, 135}, {1091, 407.775f}, kBottomRight, false, {1, 82, 61, 142}},
    {"BT_L", Button, Jump, Light, {135, 135}, {991.775f, 507}, kBottomRight, false, {65, 82, 125, 142}},
};
constexpr uint32_t kEntryCount = sizeof(kEntries) / sizeof(kEntries[0]);

// The HUD's field for an entry; null for the items it keeps no pointer to.
hxUIItem** slotOf(hxHudCombat* h, Slot slot) {
  // CompanionHp and CompanionDamage map to null because their fields are filled from made[] by
  // index instead.
  switch (slot) {
    case TouchF: return &h->touchButtonF;
    case TouchS: return &h->touchButtonS;
    case WeaponNext: return &h->weaponNextButton;
    case WeaponPrev: return &h->weaponPrevButton;
    case CompanionFrame: return &h->chr02Frame;
    case IconA: return &h->chr02IconA;
    case Hand: return &h->handButton;
    case IconB: return &h->chr02IconB;
    case StickSlot: return &h->stick;
    case JumpSlot: return &h->jumpButton;
    case Dodge: return &h->dodgeButton;
    case Heavy: return &h->heavyButton;
    case Light: return &h->lightButton;
    default: return nullptr;
  }
}

// Stick rows ignore cell and anchors and use the fixed base and knob cells. Any other kind gets
// the row's cell on the chosen atlas.
hxUIItem* makeEntry(hxUIContext* c, const Entry& e, hxUIPoint size) {
  const hxUIPoint uvMin = hxUIAtlasUV(e.cell[0], e.cell[1]), uvMax = hxUIAtlasUV(e.cell[2], e.cell[3]);
  const char* atlas = e.secondAtlas ? hxUIIcon2Atlas : hxUIIconAtlas;
  const uint32_t tag = hxFourCC(e.tag);
  switch (e.kind) {
    case Button: return hxUICreateButton(c, tag, size, uvMin, uvMax, kClear, kPressed, e.anchors, atlas);
    case Image: return hxUIItemImage::create(c, tag, size, uvMin, uvMax, kClear, e.anchors, atlas);
    case Bar: return hxUICreateProgressBar(c, tag, size, uvMin, uvMax, kClear, e.anchors, atlas);
    case Stick:
      return hxUIItemAnalogStick::create(c, tag, size, kStickBase[0], kStickBase[1], kStickKnob[0], kStickKnob[1],
                                         kClear, {0, 0}, {0, 0});
  }
  return nullptr;
}

// The touch cluster and the companion frame: every entry listed and placed in table order, then
// hung from its parent (some parents come later in the list).
bool buildEntries(hxHudCombat* h, float touchScale) {
  // Two passes: the first creates and places every row in order, and the second hangs each row
  // from its parent once all parents exist.
  hxUIContext* c = h->context;
  hxUIItem* made[kEntryCount] = {};
  for (uint32_t i = 0; i < kEntryCount; ++i) {
    const Entry& e = kEntries[i];
    hxUIPoint size = e.size, at = e.at;
    // The stick follows the touch scale. At touchScale 1, side = 228, x = 51.3 + left inset and y
    // = 750 − 266.76 − bottom inset = 483.24 − bottom inset.
    if (e.kind == Stick) {
      const float side = kStickSide * touchScale;
      size = {side, side};
      at = {0.225f * side + hxUIInsets.left, 750.0f - 1.17f * side - hxUIInsets.bottom};
    }
    if (!hxUIAdoptItem(c, h->mainLayer, makeEntry(c, e, size), at, nullptr)) return false;
    // The adopted item is read back as the layer's last entry.
    made[i] = h->mainLayer->items[h->mainLayer->items.size - 1];
    if (hxUIItem** field = slotOf(h, e.slot)) *field = made[i];
  }
  // Indexes 6 and 7 are the BrHP and BrDm rows; reordering the table must update them.
  h->chr02HpBar = asBar(made[6]);
  h->chr02DamageBar = asBar(made[7]);
  for (uint32_t i = 0; i < kEntryCount; ++i) {
    const Parent p = kEntries[i].parent;
    hxUIItem* parent = p == Bars        ? h->playerBars.frame
                       : p == Companion ? h->chr02Frame
                       : p == StickItem ? h->stick
                       : p == Jump      ? h->jumpButton
                                        : nullptr;
    // A missing parent fails the build. The Bars parent is the player bars' frame from another
    // group, which is why destroy detaches chr02Frame first.
    if (p != None && (!parent || !hxUIItem::addChild(c, parent, made[i]))) return false;
  }
  return true;
}

bool buildCounters(hxHudCombat* h, int32_t soulTotal, uint32_t language) {
  hxUIContext* c = h->context;
  // The soul counter is listed in the main layer but hung from the pause button, so the pause
  // button must exist first.
  if (!hxHudSoulCounter::build(&h->soulCounter, nullptr, c, h->mainLayer, h->pauseButton, {1240, 28})) return false;
  h->soulCounter.targetTotal = soulTotal;
  // Target and shown value are both set to the starting total, so they agree from the start.
  h->soulCounter.shownValue = float(soulTotal);
  hxHudSoulCounter::setValue(&h->soulCounter, soulTotal);

  char text[kPathBytes];
  if (!hxUIFormatLanguagePath(text, sizeof(text), "action/UI/hud_text_%s/hud_text_%s.tex", int32_t(language)))
    return false;
  const uint32_t anchors = AnchorTop | AnchorRight;
  hxUIItem* group = hxUIItem::create(c, hxFourCC("hitE"), {88.5f, 37.5f}, kClear, anchors);
  if (!hxUIAdoptItem(c, h->mainLayer, group, h->hitCaptionHome, nullptr)) return false;
  h->hitCaption = hxUIItemImage::create(c, hxFourCC("hits"), {88.5f, 37.5f}, hxUIAtlasUV(195, 202),
                                        hxUIAtlasUV(254, 227), kClear, anchors, text);
  // On failure the field is cleared before returning false, so the HUD keeps no pointer to an item
  // that was not adopted.
  if (!hxUIAdoptItem(c, h->mainLayer, h->hitCaption, h->hitCaptionHome, group)) return h->hitCaption = nullptr, false;
  h->hitNumber = hxUIItemNumber::create(c, hxFourCC("htNm"), {47.5f, 75}, kDigitZero[0], kDigitZero[1], kDigitSign[0],
                                        kDigitSign[1], kClear, anchors, hxUIIconAtlas, AlignmentRight, 0);
  // The hit number is hung from the hit caption.
  if (!hxUIAdoptItem(c, h->mainLayer, h->hitNumber, {1200, 167.5f}, h->hitCaption)) return h->hitNumber = nullptr, false;
  h->soulGainNumber = hxUIItemNumber::create(c, hxFourCC("HSNm"), {19, 30}, kDigitZero[0], kDigitZero[1],
                                             kDigitSign[0], kDigitSign[1], kClear, anchors, hxUIIconAtlas,
                                             AlignmentCenter, 0);
  if (!hxUIAdoptItem(c, h->mainLayer, h->soulGainNumber, {1200, 80}, nullptr)) return h->soulGainNumber = nullptr, false;
  return true;
}

// b is 64-bit so callers can pass −int64_t(n) even for n = INT32_MIN. The sum is clamped, e.g.
// INT32_MAX + 1 gives INT32_MAX.
int32_t saturatedAdd(int32_t a, int64_t b) {
  const int64_t sum = int64_t(a) + b;
  return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int32_t(sum);
}

// Alpha = (1 − pause open) × 0.35 × hudAlpha × touchFactor, or 0 while touchHidden. With the menu
// closed and both factors at 1 this gives 0.35. Input stays off for both trees either way.
void touchClusterStep(hxHudCombat* h) {
  const float a =
      h->touchHidden ? 0.0f : (1.0f - h->pauseMenu.open) * kTouchAlpha * h->hudAlpha * h->touchFactor;
  for (hxUIItem* root : {h->stick, h->jumpButton}) {
    hxUISetTreeAlpha(root, a);
    hxUISetTreeInput(root, 0);
  }
}

using SlotFn = void (*)(hxHudPlayerBars*, float);
// Adding a slot rewrites alphas under the player bars' frame, so the companion frame's and three
// items' alphas are saved first. The tree is restored before the three individual values, since
// setting the tree would overwrite them.
void addSlotKeepingCompanion(hxHudCombat* h, SlotFn add, float value) {
  if (!h->built) return;
  hxUIItem* const kept[3] = {h->chr02IconA, h->chr02IconB, h->handButton};
  const float frameAlpha = h->chr02Frame->colour[3];
  float alphas[3];
  for (int i = 0; i < 3; ++i) alphas[i] = kept[i]->colour[3];
  add(&h->playerBars, value);
  hxUISetTreeAlpha(h->chr02Frame, frameAlpha);
  for (int i = 0; i < 3; ++i) kept[i]->colour[3] = alphas[i];
}

}  // namespace

// Every field is cleared before anything can fail, so destroy after a failed build sees nulls
// rather than stale pointers.
bool hxHudCombat::build(hxHudCombat* h, hxHeap* heap, const hxPlayerProgress* progress, const hxInputSystem* input,
                        hxGfxEngine* gfx, hxAudioManager* audio, hxUIContext* context, float touchScale,
                        int32_t soulTotal, int32_t language, const hxHudCombatHandlers& handlers, void* user) {
  const uint32_t lang = hxUINormaliseLanguage(language);
  h->built = 0;
  h->context = context;
  h->onDialogOpened = handlers.onDialogOpened;
  h->onDialogClosed = handlers.onDialogClosed;
  h->callbackUser = user;
  h->hudAlpha = 0;
  h->hudAlphaTarget = 1;
  h->touchFactor = h->touchFactorTarget = 1;
  h->showHoldHandButton = h->chr02Present = 0;
  h->holdHandTime = 0;
  h->touchHidden = 0;
  h->hitAlpha = h->hitAlphaTarget = 0;
  h->hitCaptionHome = {1200, 205};
  h->hitNumberScale = h->hitNumberScaleTarget = 1;
  h->flying = 0;
  h->flightTime = 0;
  h->soulGainTimer = kSoulGainIdle;
  h->pauseButtonAlpha = h->pauseButtonAlphaTarget = 1;
  h->mainGroup = h->pauseButtonGroup = nullptr;
  h->mainLayer = h->pauseButtonLayer = nullptr;
  h->chr02Frame = h->chr02IconA = h->chr02IconB = h->hitCaption = h->hitNumber = h->soulGainNumber = nullptr;
  h->chr02HpBar = h->chr02DamageBar = nullptr;
  // Only the slots not cleared on the line above; NoSlot has no field.
  for (Slot s : {TouchF, TouchS, WeaponNext, WeaponPrev, Hand, StickSlot, JumpSlot, Dodge, Heavy, Light})
    *slotOf(h, s) = nullptr;
  h->pauseButton = nullptr;
  // The progress block is required: player bars and the pause menu read it.
  if (!progress) {
    hxLogStub("ui: the combat HUD needs a progress block");
    return false;
  }

  // Each later build is written as build(...) && ok, so one failure does not skip the widgets
  // after it.
  bool ok = hxHudAreaResult::build(&h->areaResult, audio, context, int32_t(lang), nullptr, nullptr, user);
  h->areaResult.onDone = handlers.onAreaResultClosed;
  h->areaResult.onSouls = handlers.onAreaSoulsCounted;
  ok = hxHudChapterResult::build(&h->chapterResult, heap, input, gfx, audio, context, int32_t(lang)) && ok;
  ok = hxHudBossBar::build(&h->bossBar, nullptr, context) && ok;
  const hxPlayerProgress& p = *progress;
  // The slot counts add the progress block's extra slots to two of its item counts.
  ok = hxHudPlayerBars::build(&h->playerBars, heap, context, uint32_t(p.extraHpSlots) + p.itemCounts[6],
                              uint32_t(p.extraMpSlots) + p.itemCounts[7], p.canUseMagic != 0) &&
       ok;
  ok = hxHudDialog::build(&h->dialog, heap, input, gfx, audio, context, int32_t(lang)) && ok;
  // The dialog's hooks come back to this HUD with h as user, and it then forwards to the owner's
  // handlers.
  h->dialog.openCallback = onDialogOpenedHook;
  h->dialog.closeCallback = onDialogClosedHook;
  h->dialog.callbackUser = h;
  ok = hxHudPauseMenu::build(&h->pauseMenu, heap, input, gfx, audio, context, int32_t(lang), progress, user,
                             handlers.pauseMenu) &&
       ok;
  if (!ok) {
    hxLogStub("ui: the combat HUD stopped at a widget it could not build");
    return false;
  }

  h->mainLayer = hxUICreateGroupWithLayer(context, &h->mainGroup);
  h->pauseButtonLayer = hxUICreateGroupWithLayer(context, &h->pauseButtonGroup);
  // The pause button is made only when both layers exist; otherwise pauseButton stays null and the
  // check below fails.
  if (h->mainLayer && h->pauseButtonLayer) {
    hxUIItem* pause = hxUIItemImageButton::create(context, hxFourCC("BT_P"), {64, 64}, kPauseCell[0], kPauseCell[1],
                                                  kPauseCell[0], kPauseCell[1], kClear, kPressed);
    if (hxUIAdoptItem(context, h->pauseButtonLayer, pause, {1255, 12}, nullptr)) h->pauseButton = pause;
  }
  // Short-circuit order matters: the entries need the player bars' frame, and the counters need
  // the pause button.
  if (!h->pauseButton || !buildEntries(h, touchScale) || !buildCounters(h, soulTotal, lang)) {
    hxLogStub("ui: the combat HUD stopped at an item it could not make");
    return false;
  }
  h->built = 1;
  return true;
}

void hxHudCombat::update(hxHudCombat* h, const hxTimer* timer, const hxInputSystem* input) {
  if (!h->built) return;
  const float dt = timer->scaledDtF32;
  hxHudAreaResult::update(&h->areaResult, timer);
  hxHudChapterResult::update(&h->chapterResult, timer, input);
  hxHudPlayerBars::update(&h->playerBars, timer);
  hxHudDialog::updateSentenceFade(&h->dialog, timer);
  hxHudSoulCounter::update(&h->soulCounter, timer);

  // The companion damage bar trails the HP bar's end, eased at 0.1, to show recent damage.
  h->chr02DamageBar->end = hxUIApproach(h->chr02DamageBar->end, h->chr02HpBar->end, 0.1f, dt);
  h->hudAlpha = hxUIApproach(h->hudAlpha, h->hudAlphaTarget, 2.0f, dt);
  h->pauseButtonAlpha = hxUIApproach(h->pauseButtonAlpha, h->pauseButtonAlphaTarget, 2.0f, dt);
  h->hitNumberScale = hxUIApproach(h->hitNumberScale, h->hitNumberScaleTarget, 3.0f, dt);
  h->touchFactor = hxUIApproach(h->touchFactor, h->touchFactorTarget, 3.0f, dt);

  // While flying, flightTime rises 1.25 per second, so a flight lasts 0.8 s. At t = 0.5 the
  // caption sits 250 right of home, with alpha 0.5 × hudAlpha and y scale 0.25. At t ≥ 1 it
  // returns home at full height and hidden.
  if (h->flying) {
    h->flightTime += 1.25f * dt;
    if (h->flightTime >= 1.0f) {
      h->flying = 0;
      h->flightTime = 0;
      hxUIItem::setScreenPosition(h->context, h->hitCaption, h->hitCaptionHome);
      h->hitCaption->scale.y = 1.0f;
      h->hitAlpha = h->hitAlphaTarget = 0;
    } else {
      const float rest = 1.0f - h->flightTime;
      hxUIItem::setScreenPosition(h->context, h->hitCaption,
                                  {h->hitCaptionHome.x + kFlightDistance * h->flightTime, h->hitCaptionHome.y});
      hxUISetTreeAlpha(h->hitCaption, rest * h->hudAlpha);
      h->hitCaption->scale.y = rest * rest;
    }
  } else {
    h->hitAlpha = hxUIApproach(h->hitAlpha, h->hitAlphaTarget, 2.0f, dt);
    hxUISetTreeAlpha(h->hitCaption, h->hudAlpha * h->hitAlpha);
  }

  h->soulGainTimer = std::fmax(h->soulGainTimer - 4.5f * dt, kSoulGainRest);
  // Once at rest, the gain number is cleared only if it is non-zero, so setValue is not called
  // every frame.
  if (h->soulGainTimer == kSoulGainRest && reinterpret_cast<const hxUIItemNumber*>(h->soulGainNumber)->value != 0)
    hxUIItemNumber::setValue(h->soulGainNumber, 0);
  // The pop scale grows with the timer clamped to 0..1: 1.75 at timer 1, falling to 1 by timer 0.
  const float pop = std::fmin(std::fmax(h->soulGainTimer, 0.0f), 1.0f);
  const float gainScale = 1.0f + 0.75f * pop * pop;
  h->soulGainNumber->scale = {gainScale, gainScale};
  h->soulGainNumber->colour[3] =
      std::fmax(h->soulGainTimer - kSoulGainRest, 0.0f) * h->hudAlpha * h->soulCounter.alpha;

  h->pauseButton->colour[3] = h->pauseButtonAlpha;
  h->hitNumber->scale = {h->hitNumberScale, h->hitNumberScale};

  // The tree alpha is set first, then single items are zeroed: in hold-hand mode icons A and B are
  // hidden and holdHandTime counts up; otherwise the hand and icon B are hidden and the time
  // resets.
  if (h->chr02Present) {
    hxUISetTreeAlpha(h->chr02Frame, h->hudAlpha * h->playerBars.alpha);
    if (h->showHoldHandButton) {
      h->chr02IconA->colour[3] = h->chr02IconB->colour[3] = 0;
      h->holdHandTime += dt;
    } else {
      h->handButton->colour[3] = h->chr02IconB->colour[3] = 0;
      h->holdHandTime = 0;
    }
  } else {
    hxUISetTreeAlpha(h->chr02Frame, 0);
  }

  touchClusterStep(h);

  // The player bars and soul counter were updated above with the previous hudAlpha; the boss bar,
  // updated after this line, sees this frame's value.
  h->playerBars.hudAlpha = h->soulCounter.hudAlpha = h->bossBar.hudAlpha = h->hudAlpha;
  hxHudBossBar::update(&h->bossBar, timer);
}

void hxHudCombat::updateInput(hxHudCombat* h, const hxTimer* timer, const hxInputSystem* input) {
  if (!h->built) return;
  // Set on every call, then applied to the touch cluster by the touchClusterStep call below.
  h->touchHidden = 1;
  h->pauseButton->visibleFlag = 0;
  hxUIGroup::handleInput(h->pauseButtonGroup, input, nullptr);
  hxUIGroup::handleInput(h->areaResult.group, input, nullptr);
  // The area result takes input every frame; the chapter result only while shown.
  if (h->chapterResult.shown) hxUIGroup::handleInput(h->chapterResult.group, input, nullptr);
  hxHudDialog::update(&h->dialog, timer, input);
  hxHudPauseMenu::update(&h->pauseMenu, timer, input);
  touchClusterStep(h);
}

// The returned order is the draw order; out must hold hxHudCombatMaxGroups. At most 11 are listed:
// main, bars, dialog, area, chapter, boss, pause button, and up to four pause menu groups.
uint32_t hxHudCombat::shownGroups(const hxHudCombat* h, hxUIGroup* out[hxHudCombatMaxGroups]) {
  if (!h->built) return 0;
  uint32_t n = 0;
  out[n++] = h->mainGroup;
  if (h->playerBars.alpha > 0) out[n++] = h->playerBars.group;
  if (hxHudDialog::isVisible(&h->dialog)) out[n++] = h->dialog.group;
  if (h->areaResult.shown) out[n++] = h->areaResult.group;
  if (h->chapterResult.shown) out[n++] = h->chapterResult.group;
  // This tests the target, so the boss bar drops out of the list as soon as its target reaches 0.
  if (h->bossBar.alphaTarget > 0) out[n++] = h->bossBar.group;
  out[n++] = h->pauseButtonGroup;
  const hxHudPauseMenu* m = &h->pauseMenu;
  if (hxHudPauseMenu::showsMenu(m)) {
    out[n++] = m->group;
    if (hxHudPauseMenu::showsOptions(m)) out[n++] = m->options.group;
    if (hxHudPauseMenu::showsItems(m)) out[n++] = m->items.group;
    if (hxHudPauseMenu::showsSpecialItem(m)) out[n++] = m->specialGroup;
  }
  return n;
}

void hxHudCombat::buildVertices(hxHudCombat* h, hxDynamicBuffer* buffer) {
  hxUIGroup* groups[hxHudCombatMaxGroups];
  const uint32_t n = shownGroups(h, groups);
  for (uint32_t i = 0; i < n; ++i) {
    // The dialog builds its own vertices through hxHudDialog instead of layer by layer.
    if (groups[i] == h->dialog.group) {
      hxHudDialog::buildVertices(&h->dialog, buffer);
      continue;
    }
    for (hxUILayer* layer : groups[i]->layers) hxUILayer::buildVertices(layer, buffer, h->context->fontManager);
  }
}

void hxHudCombat::draw(hxHudCombat* h, hxGfxRenderLayer* renderLayer) {
  hxUIGroup* groups[hxHudCombatMaxGroups];
  const uint32_t n = shownGroups(h, groups);
  // The list is recomputed here, so it matches buildVertices only if nothing shownGroups reads
  // changes between the two calls.
  for (uint32_t i = 0; i < n; ++i) hxUIGroup::render(groups[i], renderLayer);
}

void hxHudCombat::resize(hxHudCombat* h, float width, float height) {
  if (!h->built) return;
  hxUIGroup::resize(h->areaResult.group, width, height);
  hxUIGroup::resize(h->chapterResult.group, width, height);
  // The chapter result also keeps the new size as its design size.
  h->chapterResult.designSize = {width, height};
  hxUIGroup::resize(h->bossBar.group, width, height);
  hxHudDialog::resize(&h->dialog, width, height);
  hxUIGroup::resize(h->mainGroup, width, height);
  hxUIGroup::resize(h->playerBars.group, width, height);
  hxUIGroup::resize(h->pauseButtonGroup, width, height);
  hxHudPauseMenu::resize(&h->pauseMenu, width, height);
}

void hxHudCombat::addSouls(hxHudCombat* h, int32_t n) {
  if (!h->built) return;
  // The target total saturates, and n is folded into the gain number with the same saturation. The
  // timer restarts at 1 so the number pops again.
  h->soulCounter.targetTotal = saturatedAdd(h->soulCounter.targetTotal, n);
  const int32_t gain = reinterpret_cast<const hxUIItemNumber*>(h->soulGainNumber)->value;
  hxUIItemNumber::setValue(h->soulGainNumber, saturatedAdd(gain, -int64_t(n)));
  h->soulGainTimer = 1.0f;
}

void hxHudCombat::setWeaponButtonsVisible(hxHudCombat* h, const hxPlayerProgress* progress, bool suppress) {
  if (!h->built) return;
  // Shown only with a progress block that allows the axe or scythe, and no suppression; visibility
  // and input are switched together.
  const uint32_t shown = progress && (progress->canUseAxe || progress->canUseScythe) && !suppress ? 1u : 0u;
  for (hxUIItem* button : {h->weaponNextButton, h->weaponPrevButton}) {
    button->visibleFlag = shown;
    button->inputFlag = shown;
  }
}

void hxHudCombat::addHpSlot(hxHudCombat* h, float value) {
  addSlotKeepingCompanion(h, hxHudPlayerBars::addHpSlot, value);
}

void hxHudCombat::addMpSlot(hxHudCombat* h, float value) {
  addSlotKeepingCompanion(h, hxHudPlayerBars::addMpSlot, value);
}

void hxHudCombat::reset(hxHudCombat* h) {
  if (!h->built) return;
  hxHudAreaResult::hide(&h->areaResult);
  hxHudChapterResult::hide(&h->chapterResult);
  hxHudBossBar::hide(&h->bossBar);
  hxHudDialog::reset(&h->dialog);
  hxHudPlayerBars::reset(&h->playerBars);
  h->soulCounter.alpha = h->soulCounter.alphaTarget = 1;
  h->soulCounter.targetTotal = 0;
  h->hudAlpha = h->hudAlphaTarget = 1;
  h->hitAlpha = 0;
  h->flightTime = 0;
  // The idle value makes the next update hide and clear the gain number at once.
  h->soulGainTimer = kSoulGainIdle;
  h->pauseButtonAlpha = h->pauseButtonAlphaTarget = 1;
  h->touchFactor = h->touchFactorTarget = 1;
  hxUISetTreeAlpha(h->hitCaption, 0);
  h->soulGainNumber->colour[3] = 0;
}

void hxHudCombat::destroy(hxHudCombat* h, hxGfxEngine* gfx, hxAudioManager* audio) {
  hxUIContext* c = h->context;
  // The companion frame and the soul number are listed in mainGroup but hang from items of other
  // groups; once detached, no group keeps a pointer to an item another one frees.
  if (h->chr02Frame && h->chr02Frame->parent) hxUIItem::removeChild(c, h->chr02Frame->parent, h->chr02Frame);
  // The soul counter's number lives in the main layer but hangs from the pause button in the other
  // group.
  hxUIItem* soulNumber = h->soulCounter.number;
  if (soulNumber && soulNumber->parent) hxUIItem::removeChild(c, soulNumber->parent, soulNumber);
  if (h->mainGroup) hxUIGroup::destroy(c, h->mainGroup);
  if (h->pauseButtonGroup) hxUIGroup::destroy(c, h->pauseButtonGroup);
  h->mainGroup = h->pauseButtonGroup = nullptr;
  h->mainLayer = h->pauseButtonLayer = nullptr;
  // Cleared after the groups are destroyed, since its items lived in the main layer.
  h->soulCounter = {};
  hxHudAreaResult::destroy(&h->areaResult);
  hxHudChapterResult::destroy(&h->chapterResult, gfx);
  hxHudBossBar::destroy(&h->bossBar);
  hxHudPlayerBars::destroy(&h->playerBars);
  hxHudDialog::destroy(&h->dialog, nullptr, gfx, audio, c);
  hxHudPauseMenu::destroy(&h->pauseMenu);
  // The fields are nulled and built cleared, so later update, input and resize calls return early.
  h->chr02Frame = h->chr02IconA = h->chr02IconB = h->hitCaption = h->hitNumber = h->soulGainNumber = nullptr;
  h->chr02HpBar = h->chr02DamageBar = nullptr;
  for (Slot s : {TouchF, TouchS, WeaponNext, WeaponPrev, Hand, StickSlot, JumpSlot, Dodge, Heavy, Light})
    *slotOf(h, s) = nullptr;
  h->pauseButton = nullptr;
  h->built = 0;
}

void hxHudCombat::onDialogOpenedHook(hxHudDialog*, void* user) {
  auto* h = static_cast<hxHudCombat*>(user);
  // Eased to 0 by update at rate 3, fading the touch cluster during the conversation; the owner's
  // handler is then called if set.
  h->touchFactorTarget = 0;
  if (h->onDialogOpened) h->onDialogOpened(h->callbackUser);
}

void hxHudCombat::onDialogClosedHook(hxHudDialog*, void* user) {
  auto* h = static_cast<hxHudCombat*>(user);
  // Back to 1, so the touch cluster fades in again.
  h->touchFactorTarget = 1;
  if (h->onDialogClosed) h->onDialogClosed(h->callbackUser);
}
