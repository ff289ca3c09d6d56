/*
 * Builds and runs a three-page pause menu: an options list, an item list with a detail panel, and
 * a special-item page. build makes the root group (backdrop, back and confirm buttons with
 * captions and prompts), then the two scroll lists and the special page's own group, and sets
 * built only when every step succeeded. Each frame, update eases the open, slide and flyIn values
 * toward their targets, moves the pieces, and sends confirm or cancel releases to the callbacks
 * for the current page. setPaused, openAtPage and reset change the targets and page; buildVertices
 * and draw do nothing until build succeeds; destroy frees everything and clears built.
 */
#include "action/ui/pause_menu.h"

#include <cmath>
#include <cstdio>

#include "action/data/input_actions.h"
#include "action/data/progress.h"
#include "action/ui/cutscene_screen.h"
#include "action/ui/screen_common.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {

constexpr float kWhite[4] = {1, 1, 1, 1};
// RGBA colours; kClear has zero alpha, so items created with it start invisible.
constexpr float kPressed[4] = {0.3f, 0.3f, 0.3f, 0.35f};
constexpr float kClear[4] = {1, 1, 1, 0};
constexpr float kBlack[4] = {0, 0, 0, 1};
constexpr float kPanel[4] = {1, 1, 1, 0.25f};
// Alpha given to the confirm button and caption when the confirm action is unavailable, such as a
// disabled option or an item whose count is zero.
constexpr float kDimmed = 0.15f;
// Size of the buffer that holds the language-specific text atlas path.
constexpr uint32_t kPathBytes = 260;
constexpr float kPi = 3.14159265358979f;
// The 512-pixel atlas that supplies both the item-row pictures and the special-entry pictures.
const char* const kItemsAtlas = "action/UI/hud_items/hud_items.tex";

// Only used on items made by hxUICreateTurnedProgressBar in buildOptions, whose pointers are
// stored in descriptions.
hxUIItemProgressBar* asBar(hxUIItem* item) { return reinterpret_cast<hxUIItemProgressBar*>(item); }

// Option rows in pixels of the 1024-pixel text atlas.
struct OptionRow {
  // Rectangle as x0, y0, x1, y1; textImage uses the extents as the item size.
  float caption[4];
  bool captionTurned;
  // The bar built from this swaps width and height and scales by 0.75, so {720, 564, 763, 848}
  // gives a bar of {213, 32.25}.
  float description[4];
};
// Rows are added in this order, so a selected index of the options list is compared with the
// PauseOption values in update.
constexpr OptionRow kOptions[hxPauseMenuOptionCount] = {
    {{665, 906, 698, 1023}, true, {720, 564, 763, 848}},
    {{939, 929, 1024, 962}, false, {938, 762, 971, 916}},
    {{766, 979, 1024, 1022}, false, {663, 53, 706, 608}},
    {{981, 674, 1024, 916}, true, {721, 49, 763, 564}},
    {{714, 857, 756, 1021}, true, {662, 611, 704, 898}},
};

// Item rows: caption and detail caption in text-atlas pixels, picture in pixels of the
// 512-pixel item atlas.
struct ItemRow {
  float caption[4];
  // Shown right-aligned after the slash as the count's upper limit.
  int32_t maximum;
  float detail[4];
  float picture[4];
};
// One and two thirds of the 512-pixel item atlas (512 / 3 ≈ 170.667), so each picture cell is a
// third of the atlas wide and tall.
constexpr float kThird = 170.667f, kTwoThirds = 341.333f;
// Indexed by item id; buildItems records the same index in itemIds, which setItemCount and reset
// look up.
constexpr ItemRow kItems[hxPauseMenuItemCount] = {
    {{770, 60, 1023, 102}, 8, {0, 1, 570, 81}, {kTwoThirds, 0, 512, kThird}},
    {{770, 104, 1023, 146}, 4, {0, 83, 570, 173}, {kThird, 0, kTwoThirds, kThird}},
    {{770, 149, 1023, 191}, 2, {0, 174, 570, 264}, {0, 0, kThird, kThird}},
    {{770, 199, 1023, 241}, 8, {0, 265, 570, 345}, {kTwoThirds, kThird, 512, kTwoThirds}},
    {{770, 250, 1023, 292}, 4, {0, 346, 570, 436}, {kThird, kThird, kTwoThirds, kTwoThirds}},
    {{770, 298, 1023, 340}, 2, {0, 438, 570, 528}, {0, kThird, kThird, kTwoThirds}},
};
// The count digits of the icon atlas, 1/256 units.
constexpr hxUIPoint kDigitZero[2] = {hxUIAtlasUV(0, 31), hxUIAtlasUV(19, 61)};
// Second UV pair passed to each number item after the zero digit.
constexpr hxUIPoint kDigitSign[2] = {hxUIAtlasUV(209, 31), hxUIAtlasUV(228, 61)};

struct SpecialEntry {
  float caption[4];
  bool captionTurned;
  float picture[4];
};
// Indexed by the entry number that openAtPage receives; the last caption is the only turned one.
constexpr SpecialEntry kSpecial[hxPauseMenuSpecialItemCount] = {
    {{0, 529, 570, 619}, false, {176, 425, 275, 524}},
    {{0, 619, 570, 709}, false, {248, 425, 347, 524}},
    {{0, 711, 570, 801}, false, {21, 309, 148, 436}},
    {{0, 804, 570, 894}, false, {181.5f, 288, 335.5f, 442}},
    {{0, 901, 570, 991}, false, {350, 322, 495, 467}},
    {{570, 454, 655, 1024}, true, {32, 426, 118, 512}},
};

// The control pictures under each special entry's caption, in order: touch pictures first (cut
// from the HUD's touch-button cells, 1/256 units), then the pad pictures each driven by a prompt
// of the character controls. 60 x 60, in a row 70 apart starting under the caption.
struct ControlPicture {
  // Index into kSpecial; each control picture is placed only under the caption of this entry.
  int32_t entry;
  uint32_t pad;  // 0 "TOUH", 1 "GPAD"
  bool turned;
  const char* atlas;
  float cell[4];
  uint32_t action;  // pad pictures only
};
// Order matters: buildSpecialPage scans the whole table for each entry, so entries' pictures keep
// this order left to right.
const ControlPicture kControls[] = {
    {2, 0, false, hxUIIcon2Atlas, {0, 111, 111, 171}, 0},
    {2, 1, false, hxUIIcon2Atlas, {168, 120, 218, 170}, Input_ActivateWitchPower},
    {3, 0, false, hxUIIcon2Atlas, {212, 66, 254, 108}, 0},
    {3, 0, true, hxUIIcon2Atlas, {212, 66, 254, 108}, 0},
    {3, 1, false, hxUIIcon2Atlas, {168, 120, 218, 170}, Input_ChangeWeaponNext},
    {3, 1, false, hxUIIcon2Atlas, {168, 120, 218, 170}, Input_ChangeWeaponPrev},
    {4, 0, false, hxUIIcon2Atlas, {212, 66, 254, 108}, 0},
    {4, 0, true, hxUIIcon2Atlas, {212, 66, 254, 108}, 0},
    {4, 1, false, hxUIIcon2Atlas, {168, 120, 218, 170}, Input_ChangeWeaponNext},
    {4, 1, false, hxUIIcon2Atlas, {168, 120, 218, 170}, Input_ChangeWeaponPrev},
    {5, 0, false, hxUIIcon2Atlas, {0, 111, 111, 171}, 0},
    {5, 1, false, hxUIIcon2Atlas, {168, 120, 218, 170}, Input_WitchFollow},
};
// Entry 3 owns four pictures, laid out at x 370, 440, 510 and 580.
constexpr hxUIPoint kControlsAt = {370, 585};
constexpr float kControlPitch = 70;

// k = 0 gives p, k = 1 gives q; placePieces passes smoothstepped values in 0..1.
float lerp(float p, float q, float k) { return p + (q - p) * k; }

// Size comes from the rectangle's extents and UVs divide by 1024, so {939, 929, 1024, 962} yields
// an 85 x 33 item.
hxUIItem* textImage(hxUIContext* context, uint32_t tag, const float r[4], bool turned, const float colour[4],
                    uint32_t anchors, const char* atlas) {
  if (turned)
    return hxUICreateTurnedSprite(context, tag, {r[2] - r[0], r[3] - r[1]}, hxUIAtlasUV(r[0], r[1], 1024),
                                  hxUIAtlasUV(r[2], r[3], 1024), colour, anchors, atlas);
  return hxUIItemImage::create(context, tag, {r[2] - r[0], r[3] - r[1]}, hxUIAtlasUV(r[0], r[1], 1024),
                               hxUIAtlasUV(r[2], r[3], 1024), colour, anchors, atlas);
}

// Either piece may still be null while build is running or after destroy, so each is checked.
void setPairAlpha(hxHudPauseMenu* m, float alpha) {
  if (m->confirmButton) m->confirmButton->colour[3] = alpha;
  if (m->confirmCaption) m->confirmCaption->colour[3] = alpha;
}

// Reads the count shown in the row's number item rather than the progress data; a row with no
// number reads as 0.
int32_t countOf(const hxHudPauseMenu* m, uint32_t row) {
  return m->counts[row] ? reinterpret_cast<const hxUIItemNumber*>(m->counts[row])->value : 0;
}

// Gives 0 when no progress is attached or the id falls outside 0..hxShopItemCount-1.
int32_t progressCount(const hxHudPauseMenu* m, int32_t id) {
  return m->progress && id >= 0 && id < int32_t(hxShopItemCount) ? m->progress->itemCounts[id] : 0;
}

// Collapses every description bar; update then wipes the selected one open again once the menu is
// fully open.
void rollUpDescriptions(hxHudPauseMenu* m) {
  for (uint32_t i = 0; i < m->optionRows; ++i) m->descriptions[i]->end = 0;
}

// The pictures of one array are siblings of one size and anchoring, so one placement gives
// every one of them the same parent-relative position; placing each would lay the whole tree
// out twice per picture.
void placeFlyIn(hxHudPauseMenu* m, hxUIItem* const* items, uint32_t count, float shift) {
  // At u = 0.5 the pictures sit at flyInPoint(0.5) ≈ (797.6, -8), scaled 0.25 and turned by -π; at
  // u = 1 they rest at (614, 34), full size, after one full turn.
  const float u = hxUISmoothstep(m->flyIn);
  const hxUIPoint p = hxHudPauseMenu::flyInPoint(u);
  // shift moves the whole path left; the special page passes 231 so its pictures land at x 383.
  if (count) hxUIItem::setScreenPosition(m->context, items[0], {p.x - shift, p.y});
  for (uint32_t i = 0; i < count; ++i) {
    hxUIItem* item = items[i];
    item->position = items[0]->position;
    item->scale = {u * u, u * u};
    item->rotation = -2 * kPi * u;
  }
}

// Items of one build step adopted into a layer; after a failure the rest are still adopted (the
// group frees them) but the build reports it.
struct Builder {
  hxUIContext* context;
  bool ok = true;
  // ok is sticky: adoption is still attempted after a failure so the group owns the item, but
  // nullptr is returned once any adoption in this builder failed, so one null check catches
  // earlier failures too.
  hxUIItem* adopt(hxUILayer* layer, hxUIItem* item, hxUIPoint at, hxUIItem* parent) {
    ok = hxUIAdoptItem(context, layer, item, at, parent) && ok;
    return ok ? item : nullptr;
  }
};

// The panels, the back button and the confirm caption by the open and slide values.
void placePieces(hxHudPauseMenu* m) {
  // E follows |slide| so the items page (slide 1) and the special page (slide -1) both move the
  // panels; K is 0 on the special page, keeping the back button at y 1100.
  const float E = hxUISmoothstep(std::fabs(m->slide)), A = hxUISmoothstep(m->open);
  const float K = m->page == PausePageSpecialItem ? 0.0f : A;
  // With A = 1: at E = 0 the options panel rests at x -20 and the items panel at -800; at E = 1
  // they swap, and the detail panel moves from 1400 to 550. With A = 0 all three sit at their
  // off-screen x.
  hxUIItem::setScreenPosition(m->context, m->options.panel, {lerp(-800, -20 - 780 * E, A), 120});
  hxUIItem::setScreenPosition(m->context, m->items.panel, {lerp(-800, -800 + 780 * E, A), 120});
  hxUIItem::setScreenPosition(m->context, m->detailPanel, {lerp(1400, 1400 - 850 * E, A), 450});
  hxUIItem::setScreenPosition(m->context, m->backButton, {10, lerp(1100, 685, K)});
  hxUIItem::setScreenPosition(m->context, m->confirmCaption,
                              {m->confirmCaptionHome.x, lerp(1100, m->confirmCaptionHome.y, A)});
}

// True when either the icon or its caption was just released, so both act as one button.
bool released(hxUIItem* a, hxUIItem* b) { return hxUIItemButton::isJustRelease(a) || hxUIItemButton::isJustRelease(b); }

// Both lists draw their rows from the same 128-pixel icon atlas cell.
void useRowSprite(hxUIScrollList* list) {
  list->rowAtlasSize = 128;
  const float rowRect[4] = {48.653f, 127.239f, 126.961f, 89.667f};  // stored upside down
  for (int i = 0; i < 4; ++i) list->rowRect[i] = rowRect[i];
  std::snprintf(list->rowAtlas, sizeof(list->rowAtlas), "%s", hxUIIcon2Atlas);
}

// Each option row gets a caption and a description bar parented to the row's button; descriptions
// and wipe are filled in row order, so optionRows counts complete rows.
bool buildOptions(hxHudPauseMenu* m, hxHeap* heap, const char* text) {
  if (!hxUIScrollList::build(&m->options, heap, m->audio, nullptr, m->context, {-20, 120}, {395, 350},
                             AnchorTop | AnchorLeft, kClear, 60, 0, hxHudPauseMenu::onOptionSelected, m))
    return false;
  useRowSprite(&m->options);
  Builder b{m->context};
  for (const OptionRow& row : kOptions) {
    // The row's button and position are only used after the null check, which stops the build.
    const hxUIScrollListAdded added = hxUIScrollList::addRow(&m->options, hxFourCC("item"));
    if (!added.row) return false;
    const hxUIPoint at = added.position;
    b.adopt(m->options.layer,
            textImage(m->context, hxFourCC("item"), row.caption, row.captionTurned, kWhite, AnchorTop | AnchorLeft,
                      text),
            {at.x + 50, at.y + 13}, added.row->button);
    const float* d = row.description;
    hxUIItem* bar = b.adopt(m->options.layer,
                            hxUICreateTurnedProgressBar(m->context, hxFourCC("desc"),
                                                        {0.75f * (d[3] - d[1]), 0.75f * (d[2] - d[0])},
                                                        hxUIAtlasUV(d[0], d[1], 1024), hxUIAtlasUV(d[2], d[3], 1024),
                                                        kWhite, AnchorTop | AnchorRight, text),
                            {at.x + 320, at.y + 20}, added.row->button);
    // Null means this bar or an earlier item in the loop failed to adopt.
    if (!bar) return false;
    // Bars start collapsed; update grows end toward the row's wipe target.
    asBar(bar)->end = 0;
    asBar(bar)->direction = 0;
    m->descriptions[m->optionRows] = asBar(bar);
    m->wipe[m->optionRows++] = 0;
  }
  return b.ok;
}

bool buildItems(hxHudPauseMenu* m, hxHeap* heap, const char* text) {
  // The anchor is passed as the literal 15 where the other lists use named flags.
  if (!hxUIScrollList::build(&m->items, heap, m->audio, nullptr, m->context, {-20, 120}, {550, 450}, 15, kClear, 60,
                             0, hxHudPauseMenu::onItemSelected, m))
    return false;
  useRowSprite(&m->items);
  Builder b{m->context};
  hxUIContext* c = m->context;
  hxUILayer* layer = m->items.layer;
  // Parent of every row's detail caption and picture, all placed at the same spot; onItemSelected
  // shows one pair at a time.
  m->detailPanel = b.adopt(layer,
                           hxUIItemPanel::create(c, hxFourCC("BkGd"), {660, 210}, hxUIFrameCornerSize,
                                                 hxUIFrameCorners, kPanel, AnchorBottom | AnchorLeft | AnchorRight),
                           {550, 450}, nullptr);
  if (!m->detailPanel) return false;
  for (uint32_t id = 0; id < hxPauseMenuItemCount; ++id) {
    const ItemRow& row = kItems[id];
    const hxUIScrollListAdded added = hxUIScrollList::addRow(&m->items, hxFourCC("item"));
    if (!added.row) return false;
    const hxUIPoint at = added.position;
    hxUIItem* button = added.row->button;
    // Per-row pieces form a chain: count under slash under maximum under the row button.
    b.adopt(layer, textImage(c, hxFourCC("name"), row.caption, false, kClear, AnchorTop | AnchorLeft, text),
            {at.x + 50, at.y + 10}, button);
    hxUIItem* maximum = b.adopt(layer,
                                hxUIItemNumber::create(c, hxFourCC("maxN"), {19, 30}, kDigitZero[0], kDigitZero[1],
                                                       kDigitSign[0], kDigitSign[1], kClear, AnchorTop | AnchorLeft,
                                                       hxUIIconAtlas, AlignmentRight, row.maximum),
                                {at.x + 435, at.y + 15}, button);
    hxUIItem* slash = b.adopt(layer,
                              hxUIItemImage::create(c, hxFourCC("slah"), {14, 30}, {0.8984375f, 0.0078125f},
                                                    {0.953125f, 0.11328125f}, kClear, AnchorTop | AnchorLeft,
                                                    hxUIIconAtlas),
                              {at.x + 400, at.y + 17}, maximum);
    // Starts from the progress data; reset reloads it and setItemCount overwrites it.
    hxUIItem* count = b.adopt(layer,
                              hxUIItemNumber::create(c, hxFourCC("curN"), {19, 30}, kDigitZero[0], kDigitZero[1],
                                                     kDigitSign[0], kDigitSign[1], kClear, AnchorTop | AnchorLeft,
                                                     hxUIIconAtlas, AlignmentRight, progressCount(m, int32_t(id))),
                              {at.x + 397, at.y + 15}, slash);
    hxUIItem* detail = b.adopt(layer, textImage(c, hxFourCC("name"), row.detail, false, kWhite, AnchorTop | AnchorLeft, text),
                               {600, 490}, m->detailPanel);
    const float* p = row.picture;
    hxUIItem* picture = b.adopt(layer,
                                hxUIItemImage::create(c, hxFourCC("thub"), {512, 512}, hxUIAtlasUV(p[0], p[1], 512),
                                                      hxUIAtlasUV(p[2], p[3], 512), kWhite,
                                                      AnchorTop | AnchorCenterX, kItemsAtlas),
                                {614, 34}, m->detailPanel);
    // Checked before recording, so the arrays and itemRows only ever cover fully built rows.
    if (!b.ok) return false;
    // Ids map one to one onto rows; setItemCount searches this array, not the row index.
    m->itemIds[id] = int32_t(id);
    m->counts[id] = count;
    m->detailCaptions[id] = detail;
    m->pictures[id] = picture;
    m->itemRows = id + 1;
  }
  return true;
}

// The special page has its own group and layer, rendered only when showsSpecialItem allows,
// holding a root panel plus a caption and a picture per entry.
bool buildSpecialPage(hxHudPauseMenu* m, const hxInputSystem* input, hxGfxEngine* gfx, const char* text) {
  hxUIContext* c = m->context;
  m->specialLayer = hxUICreateGroupWithLayer(c, &m->specialGroup);
  if (!m->specialLayer) return false;
  Builder b{c};
  hxUILayer* layer = m->specialLayer;
  m->specialRoot = b.adopt(layer,
                           hxUIItemPanel::create(c, hxFourCC("BkGd"), {660, 210}, hxUIFrameCornerSize,
                                                 hxUIFrameCorners, kPanel, AnchorBottom | AnchorCenterX),
                           {337, 450}, nullptr);
  if (!m->specialRoot) return false;
  for (uint32_t n = 0; n < hxPauseMenuSpecialItemCount; ++n) {
    const SpecialEntry& e = kSpecial[n];
    hxUIItem* caption = b.adopt(
        layer, textImage(c, hxFourCC("name"), e.caption, e.captionTurned, kWhite, AnchorTop | AnchorLeft, text),
        {370, 490}, m->specialRoot);
    const float* p = e.picture;
    hxUIItem* picture = b.adopt(layer,
                                hxUIItemImage::create(c, hxFourCC("thub"), {512, 512}, hxUIAtlasUV(p[0], p[1], 512),
                                                      hxUIAtlasUV(p[2], p[3], 512), kWhite,
                                                      AnchorTop | AnchorCenterX, kItemsAtlas),
                                {401, 34}, m->specialRoot);
    if (!b.ok) return false;
    // entries and flyIns share the kSpecial index that openAtPage uses to pick the visible one.
    m->entries[n] = caption;
    m->flyIns[n] = picture;
    m->entryCount = n + 1;
    float x = kControlsAt.x;
    for (const ControlPicture& control : kControls) {
      if (control.entry != int32_t(n)) continue;
      const float* r = control.cell;
      // The tag is what openAtPage filters on: only "GPAD" children of the chosen caption are made
      // visible.
      const uint32_t tag = hxFourCC(control.pad ? "GPAD" : "TOUH");
      hxUIItem* item =
          control.turned ? hxUICreateTurnedSprite(c, tag, {60, 60}, hxUIAtlasUV(r[0], r[1]), hxUIAtlasUV(r[2], r[3]),
                                                  kWhite, AnchorTop | AnchorLeft, control.atlas)
                         : hxUIItemImage::create(c, tag, {60, 60}, hxUIAtlasUV(r[0], r[1]), hxUIAtlasUV(r[2], r[3]),
                                                 kWhite, AnchorTop | AnchorLeft, control.atlas);
      // Each picture is a child of its entry's caption, so hiding the caption and its children
      // hides the whole row.
      if (!b.adopt(layer, item, {x, kControlsAt.y}, caption)) return false;
      x += kControlPitch;
      // Pad pictures beyond the prompt capacity stay on screen with no prompt driving them; slots
      // 0 and 1 already hold the back and confirm prompts.
      if (control.pad && m->promptCount < hxPauseMenuPromptCount)
        hxButtonPromptIcon::init(&m->prompts[m->promptCount++], input, gfx, item, nullptr, CharacterControls,
                                 control.action);
    }
  }
  return true;
}

}  // namespace

// Cubic Bézier from (1000, 25) to (614, 34), the picture rest point in buildItems; the weights sum
// to 1, and u = 0.5 gives (797.625, -8).
hxUIPoint hxHudPauseMenu::flyInPoint(float u) {
  const hxUIPoint p[4] = {{1000, 25}, {950, -50}, {639, 9}, {614, 34}};
  const float v = 1 - u;
  const float w[4] = {v * v * v, 3 * v * v * u, 3 * v * u * u, u * u * u};
  return {w[0] * p[0].x + w[1] * p[1].x + w[2] * p[2].x + w[3] * p[3].x,
          w[0] * p[0].y + w[1] * p[1].y + w[2] * p[2].y + w[3] * p[3].y};
}

bool hxHudPauseMenu::build(hxHudPauseMenu* m, hxHeap* heap, const hxInputSystem* input, hxGfxEngine* gfx,
                           hxAudioManager* audio, hxUIContext* context, int32_t language,
                           const hxPlayerProgress* progress, void* user, const hxHudPauseMenuCallbacks& callbacks) {
  // A non-zero language also pushes the confirm button and caption 120 pixels right via shift.
  const uint32_t lang = hxUINormaliseLanguage(language);
  // Cleared first so a failed build leaves update, buildVertices and draw doing nothing.
  m->built = 0;
  m->context = context;
  m->audio = audio;
  m->soundTarget = nullptr;
  m->progress = progress;
  m->user = user;
  m->callbacks = callbacks;
  m->page = PausePageOptions;
  // All animation values start at zero: the menu is closed and resting on the options page.
  m->slide = m->open = m->openTarget = m->flyIn = 0;
  m->promptCount = m->itemRows = m->optionRows = m->entryCount = 0;
  // Without an audio manager the sounds stay null and are never released in destroy.
  m->confirmSound = audio ? hxUILoadSound(audio, "ui_confirm") : nullptr;
  m->errorSound = audio ? hxUILoadSound(audio, "ui_error") : nullptr;
  m->pauseSound = audio ? hxUILoadSound(audio, "ui_pause") : nullptr;
  m->layer = hxUICreateGroupWithLayer(context, &m->group);
  char text[kPathBytes];
  if (!m->layer ||
      !hxUIFormatLanguagePath(text, sizeof(text), "action/UI/upgrade_text_%s_1/upgrade_text_%s_1.tex",
                              int32_t(lang))) {
    hxLogStub("ui: the pause menu cannot be built");
    return false;
  }
  const float shift = lang == 0 ? 0.0f : 120.0f;

  Builder b{context};
  // Full-screen black image whose alpha update sets to open, so it fades with the menu.
  m->backdrop = b.adopt(m->layer,
                        hxUIItemImage::create(context, hxFourCC("bkGg"), context->designSize, hxUIAtlasUV(256, 256),
                                              hxUIAtlasUV(256, 256), kBlack, 15, hxUIIconAtlas),
                        {0, 0}, nullptr);
  // makeIconButton does not go through Builder, so its result is folded into b.ok by hand.
  if (b.ok)
    m->backButton = hxCutScenePauseMenu::makeIconButton(context, m->layer, hxFourCC("back"), {10, 685}, {51, 51},
                                                        {59, 60}, {84, 85}, AnchorBottom | AnchorLeft);
  b.ok = b.ok && m->backButton;
  m->backCaption = b.adopt(m->layer,
                           hxUICreateButton(context, hxFourCC("bkTx"), {117, 40}, hxUIAtlasUV(173.25f, 1.5f),
                                            hxUIAtlasUV(202.5f, 11.5f), kWhite, kPressed, AnchorBottom | AnchorLeft,
                                            text),
                           {68, 690}, m->backButton);
  // Kept so placePieces can slide the caption vertically between y 1100 and this spot.
  m->confirmCaptionHome = {1128 + shift, 690};
  m->confirmCaption = b.adopt(m->layer,
                              hxUICreateButton(context, hxFourCC("cfTx"), {197, 40}, hxUIAtlasUV(204.5f, 1.5f),
                                               hxUIAtlasUV(253.75f, 11.5f), kWhite, kPressed,
                                               AnchorBottom | AnchorRight, text),
                              m->confirmCaptionHome, nullptr);
  if (b.ok) {
    m->confirmButton = hxCutScenePauseMenu::makeIconButton(context, m->layer, hxFourCC("cnfm"), {1070 + shift, 685},
                                                           {51, 51}, {84, 60}, {109, 85}, AnchorBottom | AnchorRight);
    // The caption is made before the button, so it is attached to the button only once the button
    // exists.
    b.ok = m->confirmButton && hxUIItem::addChild(context, m->confirmCaption, m->confirmButton);
  }
  if (!b.ok) {
    hxLogStub("ui: the pause menu stopped at an item it could not make");
    return false;
  }
  // Slots 0 and 1 are reserved for these two before the special page appends pad prompts.
  hxButtonPromptIcon::init(&m->prompts[0], input, gfx, m->backButton, nullptr, MenuControls, Input_MenuCancel);
  hxButtonPromptIcon::init(&m->prompts[1], input, gfx, m->confirmButton, nullptr, MenuControls, Input_MenuConfirm);
  m->promptCount = 2;

  if (!buildOptions(m, heap, text) || !buildItems(m, heap, text) || !buildSpecialPage(m, input, gfx, text)) {
    hxLogStub("ui: the pause menu's pages cannot be built");
    return false;
  }
  m->built = 1;
  // Both lists start on their first row.
  hxUIScrollList::select(&m->options, 0, false);
  hxUIScrollList::select(&m->items, 0, false);
  // The options list is drawn whenever the slide rests at 0, so it starts out where the closed
  // menu keeps it: off screen with the other pieces.
  placePieces(m);
  return true;
}

void hxHudPauseMenu::update(hxHudPauseMenu* m, const hxTimer* timer, const hxInputSystem* input) {
  // Nothing runs while the menu is fully closed and not opening.
  if (!m->built || (m->open == 0 && m->openTarget == 0)) return;
  const float dt = timer->dtF32;
  const float openBefore = m->open, slideBefore = m->slide;
  // open moves toward openTarget at rate 4 per second and the backdrop's alpha follows it.
  m->open = hxUIApproach(m->open, m->openTarget, 4.0f, dt);
  m->backdrop->colour[3] = m->open;
  hxTintButtonPair(m->backButton, m->backCaption);
  hxTintButtonPair(m->confirmButton, m->confirmCaption);
  for (uint32_t i = 0; i < m->promptCount; ++i) hxButtonPromptIcon::update(&m->prompts[i], input, dt);
  hxUIGroup::handleInput(m->group, input, nullptr);
  // Options rest at slide 0, items at 1 and the special page at -1; placePieces reads only the
  // magnitude.
  const float slideTarget = m->page == PausePageItems ? 1.0f : m->page == PausePageSpecialItem ? -1.0f : 0.0f;
  m->slide = hxUIApproach(m->slide, slideTarget, 3.0f, dt);

  // Pieces are re-placed only when one of the two eased values changed this frame.
  if (m->slide != slideBefore || m->open != openBefore) placePieces(m);

  if (m->page == PausePageOptions) {
    hxUIScrollList::update(&m->options, timer, input);
    // The selected row's bar wipes open at rate 4 while the others retract at rate 3, and only
    // once the menu is fully open.
    if (m->open >= 1.0f)
      for (uint32_t i = 0; i < m->optionRows; ++i)
        m->descriptions[i]->end =
            hxUIApproach(m->descriptions[i]->end, float(m->wipe[i]), m->wipe[i] ? 4.0f : 3.0f, dt);
  } else if (m->page == PausePageItems) {
    const float before = m->flyIn;
    m->flyIn = hxUIApproach(m->flyIn, 1.0f, 2.5f, dt);
    // Only when flyIn moved, so resting pictures keep their last placement.
    if (m->flyIn != before) placeFlyIn(m, m->pictures, m->itemRows, 0);
    hxUIScrollList::update(&m->items, timer, input);
  } else {
    const float before = m->flyIn;
    m->flyIn = hxUIApproach(m->flyIn, 1.0f, 2.5f, dt);
    if (m->flyIn != before) placeFlyIn(m, m->flyIns, m->entryCount, 231);
    // The whole tree follows open, then the root panel is set back to a quarter of that to match
    // kPanel's alpha.
    hxUISetTreeAlpha(m->specialRoot, m->open);
    m->specialRoot->colour[3] = 0.25f * m->open;
    hxUIGroup::handleInput(m->specialGroup, input, nullptr);
  }

  const hxHudPauseMenuCallbacks& cb = m->callbacks;
  if (released(m->confirmButton, m->confirmCaption) || hxUIActionReleased(input, MenuActionConfirm)) {
    if (m->page == PausePageOptions) {
      switch (m->options.selected) {
        case PauseOptionResume:
          if (cb.onResume) cb.onResume(m->user);
          break;
        case PauseOptionItems:
          m->page = PausePageItems;
          m->flyIn = 0;
          for (uint32_t i = 0; i < m->itemRows; ++i) m->pictures[i]->scale = {0, 0};
          // Re-selecting the current row hides the other details, restarts the fly-in and dims the
          // confirm pair when its count is zero.
          onItemSelected(nullptr, m->items.selected, m);
          playSound(m, m->confirmSound);
          break;
        case PauseOptionRestartCheckpoint:
        case PauseOptionRestartLevel:
          // onOption2 serves the checkpoint row and onOption3 the level row; its non-zero result
          // picks the confirm sound, and a missing callback plays nothing.
          if (int32_t (*option)(void*) =
                  m->options.selected == PauseOptionRestartCheckpoint ? cb.onOption2 : cb.onOption3)
            playSound(m, option(m->user) ? m->confirmSound : m->errorSound);
          break;
        case PauseOptionQuitToMenu:
          if (cb.onOption4) cb.onOption4(m->user);
          playSound(m, m->confirmSound);
          break;
        default:
          break;
      }
    } else if (m->page == PausePageItems) {
      const int64_t row = m->items.selected;
      // The selected index is checked against itemRows before indexing itemIds.
      if (cb.onUseItem && row >= 0 && uint64_t(row) < m->itemRows)
        playSound(m, cb.onUseItem(m->itemIds[row], m->user) ? m->confirmSound : m->errorSound);
    } else if (cb.onResume) {
      cb.onResume(m->user);
    }
  }
  // Cancel on the items page goes back to the options page; on any other page it resumes the game.
  if (released(m->backButton, m->backCaption) || hxUIActionReleased(input, MenuActionCancel)) {
    if (m->page == PausePageItems) {
      m->page = PausePageOptions;
      // Full alpha first, then onOptionSelected dims it again if the current option is disabled.
      setPairAlpha(m, 1.0f);
      onOptionSelected(nullptr, m->options.selected, m);
      playSound(m, m->confirmSound);
    } else if (cb.onResume) {
      cb.onResume(m->user);
    }
  }
}

// Also the options list's selection callback. Flags the selected row's wipe target and clears the
// rest; an index outside the rows, such as -1, stops after clearing all flags.
void hxHudPauseMenu::onOptionSelected(hxUIScrollListRow*, int64_t index, void* user) {
  auto* m = static_cast<hxHudPauseMenu*>(user);
  for (uint32_t i = 0; i < m->optionRows; ++i) m->wipe[i] = int64_t(i) == index ? 1u : 0u;
  if (index < 0 || uint64_t(index) >= m->optionRows) return;
  // Restarts the selected bar from zero so its wipe plays again.
  m->descriptions[index]->end = 0;
  if (m->page == PausePageOptions) {
    // With no isOptionEnabled callback every option counts as enabled.
    const bool enabled = !m->callbacks.isOptionEnabled || m->callbacks.isOptionEnabled(int32_t(index), m->user);
    setPairAlpha(m, enabled ? 1.0f : kDimmed);
  }
}

// Also the item list's selection callback: shows only the selected row's caption and picture and
// shrinks every picture to zero so the fly-in replays from flyIn 0.
void hxHudPauseMenu::onItemSelected(hxUIScrollListRow*, int64_t index, void* user) {
  auto* m = static_cast<hxHudPauseMenu*>(user);
  m->flyIn = 0;
  for (uint32_t i = 0; i < m->itemRows; ++i) {
    const uint32_t shown = int64_t(i) == index ? 1u : 0u;
    m->detailCaptions[i]->visibleFlag = shown;
    m->pictures[i]->visibleFlag = shown;
    m->pictures[i]->scale = {0, 0};
  }
  if (m->page == PausePageItems && index >= 0 && uint64_t(index) < m->itemRows)
    setPairAlpha(m, countOf(m, uint32_t(index)) > 0 ? 1.0f : kDimmed);
}

// The pause sound plays only when the target actually changes; closing sets the target and
// returns, leaving open to ease down in update.
void hxHudPauseMenu::setPaused(hxHudPauseMenu* m, uint32_t open) {
  const float target = open ? 1.0f : 0.0f;
  if (target != m->openTarget) playSound(m, m->pauseSound);
  m->openTarget = target;
  if (!open) return;
  // Opening from fully closed restarts the description wipes and the fly-in.
  if (m->open <= 0) {
    rollUpDescriptions(m);
    m->flyIn = 0;
  }
  // The special page is not a resting page for the pause menu, so the slide snaps to 0 rather than
  // animating back.
  if (m->page == PausePageSpecialItem) {
    m->page = PausePageOptions;
    m->slide = 0;
  }
  onOptionSelected(nullptr, m->options.selected, m);
}

// An out-of-range n is logged and every entry is hidden. Only the "GPAD" children of the chosen
// caption are shown, so touch pictures stay hidden on this page.
void hxHudPauseMenu::openAtPage(hxHudPauseMenu* m, int32_t n) {
  if (n < 0 || n >= int32_t(m->entryCount))
    hxLogStub("ui: special item %d has no page entry; the page shows none", n);
  for (uint32_t i = 0; i < m->entryCount; ++i) {
    hxUIItem* entry = m->entries[i];
    entry->visibleFlag = int32_t(i) == n ? 1u : 0u;
    for (uint64_t k = 0; k < entry->children.size; ++k) {
      hxUIItem* child = entry->children.data[k];
      child->visibleFlag = child->tag == hxFourCC("GPAD") && int32_t(i) == n ? 1u : 0u;
    }
    m->flyIns[i]->visibleFlag = int32_t(i) == n ? 1u : 0u;
  }
  // Plays only if the menu was not already opening.
  if (m->openTarget == 0) playSound(m, m->pauseSound);
  m->openTarget = 1;
  if (m->open <= 0) {
    rollUpDescriptions(m);
    m->flyIn = 0;
  }
  // Called while page still holds the previous page, so the confirm pair is only re-tinted if that
  // was the options page.
  onOptionSelected(nullptr, m->options.selected, m);
  m->page = PausePageSpecialItem;
  // The slide snaps to -1 instead of easing, so the page appears without sliding in.
  m->slide = -1;
}

// Updates the first row whose id matches; an unknown id changes nothing. The confirm pair's alpha
// follows the new count.
void hxHudPauseMenu::setItemCount(hxHudPauseMenu* m, int32_t itemId, int32_t count) {
  for (uint32_t i = 0; i < m->itemRows; ++i)
    if (m->itemIds[i] == itemId) {
      hxUIItemNumber::setValue(m->counts[i], count);
      setPairAlpha(m, count > 0 ? 1.0f : kDimmed);
      return;
    }
}

// Returns to the options page with the menu set to close, reloads counts from progress and selects
// the first row of each list that has rows; open itself eases down in update.
void hxHudPauseMenu::reset(hxHudPauseMenu* m) {
  m->page = PausePageOptions;
  m->slide = 0;
  m->openTarget = 0;
  setPairAlpha(m, 1.0f);
  rollUpDescriptions(m);
  for (uint32_t i = 0; i < m->itemRows; ++i) hxUIItemNumber::setValue(m->counts[i], progressCount(m, m->itemIds[i]));
  if (m->options.rows.size) hxUIScrollList::select(&m->options, 0, false);
  if (m->items.rows.size) hxUIScrollList::select(&m->items, 0, false);
}

// Routes through soundTarget, which build sets to null.
void hxHudPauseMenu::playSound(hxHudPauseMenu* m, hxAudioSound* sound) {
  hxUIPlaySound(m->audio, m->soundTarget, sound);
}

// The same shows* checks gate both this and draw, so vertices are built for exactly the groups
// that are rendered.
void hxHudPauseMenu::buildVertices(hxHudPauseMenu* m, hxDynamicBuffer* buffer) {
  if (!m->built) return;
  hxFontManager* fonts = m->context->fontManager;
  if (showsMenu(m))
    for (hxUILayer* layer : m->group->layers) hxUILayer::buildVertices(layer, buffer, fonts);
  if (showsOptions(m)) hxUIScrollList::buildVertices(&m->options, buffer);
  if (showsItems(m)) hxUIScrollList::buildVertices(&m->items, buffer);
  if (showsSpecialItem(m))
    for (hxUILayer* layer : m->specialGroup->layers) hxUILayer::buildVertices(layer, buffer, fonts);
}

void hxHudPauseMenu::draw(hxHudPauseMenu* m, hxGfxRenderLayer* renderLayer) {
  if (!m->built) return;
  if (showsMenu(m)) hxUIGroup::render(m->group, renderLayer);
  if (showsOptions(m)) hxUIGroup::render(m->options.group, renderLayer);
  if (showsItems(m)) hxUIGroup::render(m->items.group, renderLayer);
  if (showsSpecialItem(m)) hxUIGroup::render(m->specialGroup, renderLayer);
}

// Null groups, such as before build or after destroy, are skipped.
void hxHudPauseMenu::resize(hxHudPauseMenu* m, float width, float height) {
  for (hxUIGroup* group : {m->group, m->options.group, m->items.group, m->specialGroup})
    if (group) hxUIGroup::resize(group, width, height);
}

// Safe to call on a partly built menu: prompts are released only up to promptCount, sounds only
// when audio exists, and groups only when non-null.
void hxHudPauseMenu::destroy(hxHudPauseMenu* m) {
  hxGfxEngine* gfx = m->context ? m->context->gfxEngine : nullptr;
  for (uint32_t i = 0; i < m->promptCount; ++i) hxButtonPromptIcon::release(&m->prompts[i], nullptr, gfx);
  // Every slot is cleared, including ones never used.
  for (hxButtonPromptIcon& prompt : m->prompts) prompt = {};
  m->promptCount = 0;
  for (hxAudioSound** sound : {&m->confirmSound, &m->errorSound, &m->pauseSound}) {
    if (m->audio && *sound) m->audio->releaseSound(*sound);
    *sound = nullptr;
  }
  if (m->group) hxUIGroup::destroy(m->context, m->group);
  if (m->specialGroup) hxUIGroup::destroy(m->context, m->specialGroup);
  m->group = m->specialGroup = nullptr;
  m->layer = m->specialLayer = nullptr;
  // Each list is torn down with its own row heap.
  hxUIScrollList::destroy(&m->options, m->audio, m->options.rowHeap);
  hxUIScrollList::destroy(&m->items, m->audio, m->items.rowHeap);
  m->backdrop = m->detailPanel = m->backButton = m->confirmButton = m->backCaption = m->confirmCaption = nullptr;
  m->specialRoot = nullptr;
  // Clearing the counts and built turns update, buildVertices and draw into no-ops.
  m->itemRows = m->optionRows = m->entryCount = 0;
  m->built = 0;
}
