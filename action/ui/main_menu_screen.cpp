/*
 * Builds and runs the main menu screen: one group and layer hold the prompt bar, page titles,
 * control pictures, records panel, static page and logo splash, while five scroll lists carry the
 * main, difficulty, area, options and language rows. build must succeed (built = 1) before update
 * does anything. Each frame, update runs the confirm and back handlers, eases each page's fade and
 * slides or fades that page's items, then updates only the lists whose page is fully shown.
 * Choices leave through the callbacks record with the stored user pointer. destroy unhooks the
 * language panel from its options row before the lists and the group go. The file also computes
 * the completion percent shown on page 0 and makes the shop atlas buttons.
 */
#include "action/ui/main_menu_screen.h"

#include <algorithm>
#include <cmath>

#include "action/data/input_actions.h"
#include "action/data/progress.h"
#include "action/ui/screen_common.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/fourcc.h"
#include "engine/core/input_system.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {

// ---- completion

uint32_t nonZero(const uint8_t* bytes, uint32_t count) {
  // Counts the bytes that are not zero, whatever their value; nonZero({0,3,1}, 3) is 2.
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) n += bytes[i] != 0 ? 1u : 0u;
  return n;
}

// Adds every byte as a value from 0 to 255, so a node array holding levels above 1 can sum past
// its own count.
uint32_t sum(const uint8_t* bytes, uint32_t count) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) n += bytes[i];
  return n;
}

// Nodes earned beyond the ones a new game starts with, over the ones left to earn.
float comboShare(uint32_t have, uint32_t defaults, uint32_t total) {
  // A tree whose node count equals its default sum has nothing left to earn; it counts as
  // complete, and the division below never sees a zero denominator. Otherwise have 12, defaults 4
  // and total 20 give (12 - 4) / (20 - 4) = 0.5. Fewer nodes than the defaults give a negative
  // share, which unit then holds at 0.
  if (total == defaults) return 1.0f;
  return (float(have) - float(defaults)) / (float(total) - float(defaults));
}

// Holds a share to 0..1 and raises the shared flag whenever the value had to move, so one log line
// can cover all ten shares.
float unit(float share, bool* clamped) {
  const float c = std::clamp(share, 0.0f, 1.0f);
  if (c != share) *clamped = true;
  return c;
}

}  // namespace

// Weighs ten shares of 0..1 by 3, 38, 3, 4, 8, 8, 6, 10, 10 and 10. The weights total 100, so a
// full save scores 100. A null progress scores 0; null records count every difficulty as
// unfinished.
int32_t hxComputeCompletionPercent(const hxPlayerProgress* p, const hxCrystalsAndRecords* records) {
  if (!p) return 0;
  // The node counts a new game starts with come from a fresh default progress, so defaults already
  // owned score nothing.
  hxPlayerProgress defaults{};
  hxPlayerProgress::setDefaults(&defaults);
  const uint32_t ds = sum(defaults.swordNodes, hxSwordNodeCount);
  const uint32_t da = sum(defaults.axeNodes, hxAxeNodeCount);
  const uint32_t dc = sum(defaults.scytheNodes, hxScytheNodeCount);
  auto finished = [&](uint32_t difficulty) {
    // A difficulty counts as finished when the record in area slot 9 of its row, the last of the
    // ten slots, has any grade.
    return records && records->records[difficulty * hxAreaSlotCount + 9].grade != hxGradeNone ? 1.0f : 0.0f;
  };
  bool clamped = false;
  // Any finish on difficulties 0 to 2 counts as one, so c takes thirds: finishing difficulties 1
  // and 4 gives (1 + 0 + 1) / 3.
  const float x = (finished(0) + finished(1) + finished(2)) > 0.0f ? 1.0f : 0.0f;
  const float c = unit((x + finished(3) + finished(4)) / 3.0f, &clamped);
  // Ten areas give the full 38 points; five areas reached give 0.5, which is 19 points.
  const float a = unit(float(p->areasReached) / 10.0f, &clamped);
  // Costume entries 1 to 3 are counted; entry 0 is left out.
  const float b = unit(float(nonZero(p->costumesAvailable + 1, 3)) / 3.0f, &clamped);
  const float d = unit(float(p->allBestGrade + p->allGradeOne) * 0.5f, &clamped);
  // Extra slots and itemCounts[6] share one eighth each, so eight between them fill e; f does the
  // same with itemCounts[7].
  const float e = unit(float(p->extraHpSlots + p->itemCounts[6]) * 0.125f, &clamped);
  const float f = unit(float(p->extraMpSlots + p->itemCounts[7]) * 0.125f, &clamped);
  const float g = unit(float(nonZero(p->skills, hxSkillCount)) / 6.0f, &clamped);
  const float h = unit(comboShare(sum(p->swordNodes, hxSwordNodeCount), ds, hxSwordNodeCount), &clamped);
  const float i = unit(comboShare(sum(p->axeNodes, hxAxeNodeCount), da, hxAxeNodeCount), &clamped);
  const float j = unit(comboShare(sum(p->scytheNodes, hxScytheNodeCount), dc, hxScytheNodeCount), &clamped);
  if (clamped) hxLogStub("ui: completion shares out of range in the save were held to 0..1");
  float t = 3.0f * c;
  t += 38.0f * a;
  t += 3.0f * b;
  t += 4.0f * d;
  t += 8.0f * e;
  t += 8.0f * f;
  t += 6.0f * g;
  t += 10.0f * h;
  t += 10.0f * i;
  t += 10.0f * j;
  // The sum is cut toward zero, so 99.9 shows as 99.
  return int32_t(t);
}

// Cuts a button from the 512-pixel upgrade atlas, white at rest and the dim pressed tint when
// held. The result is null when the layer does not take it.
hxUIItem* hxCreateShopAtlasButton(hxUIContext* context, hxUILayer* layer, uint32_t tag, hxUIPoint position,
                                  hxUIPoint size, hxUIPoint corner0, hxUIPoint corner1, uint32_t anchors) {
  constexpr float kWhite[4] = {1, 1, 1, 1};
  constexpr float kPressed[4] = {0.3f, 0.3f, 0.3f, 0.35f};
  hxUIItem* item = hxUICreateButton(context, tag, size, hxUIAtlasUV(corner0.x, corner0.y, 512),
                                    hxUIAtlasUV(corner1.x, corner1.y, 512), kWhite, kPressed, anchors,
                                    "action/UI/upgrade/upgrade.tex");
  return hxUIAdoptItem(context, layer, item, position, nullptr) ? item : nullptr;
}

namespace {

// hxUIApproach receives these rates together with the frame's dt.
constexpr float kWhite[4] = {1, 1, 1, 1};
constexpr float kClear[4] = {1, 1, 1, 0};
constexpr float kPressed[4] = {0.3f, 0.3f, 0.3f, 0.35f};
constexpr float kFadeRate = 3.0f;
constexpr float kWipeRate = 3.0f;
constexpr float kLogoRate = 0.75f;
constexpr float kGrowRate = 4.0f;
// Each repeat moves the volume share by 0.05, which is 0.1 of master volume.
constexpr float kKeyStep = 0.05f;
// Held left or right steps the volume once per 0.1 of dt time.
constexpr float kKeyRepeat = 0.1f;
// The language list is drawn at this faint alpha while a language is not being chosen.
constexpr float kLanguageListAlpha = 0.15f;
constexpr const char* kMenuAtlas = "action/UI/main_menu_1/main_menu_1.tex";
constexpr const char* kMenuAtlas2 = "action/UI/main_menu_2/main_menu_2.tex";
constexpr const char* kMenuAtlas3 = "action/UI/main_menu_3/main_menu_3.tex";
constexpr uint32_t kTopLeft = AnchorTop | AnchorLeft;
constexpr uint32_t kTopRight = AnchorTop | AnchorRight;
constexpr uint32_t kBottomLeft = AnchorBottom | AnchorLeft;

// Every list callback gets the screen as its user pointer, which buildList passes.
hxMainMenuScreen* screenOf(void* user) { return static_cast<hxMainMenuScreen*>(user); }
// Valid only for items made by hxUICreateProgressBar, which here are the descriptions.
hxUIItemProgressBar* asBar(hxUIItem* item) { return reinterpret_cast<hxUIItemProgressBar*>(item); }
// All the menu and caption atlases sampled through this helper are 1024 pixels square.
hxUIPoint uv(float u, float v) { return hxUIAtlasUV(u, v, 1024); }

// Whether back and confirm are offered on each page (index = hxMainMenuPage; 7 and 9 unused).
constexpr float kBackShown[hxMainMenuPageCount] = {0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1};
// goTo copies both tables into the prompt targets, so each needs an entry for every page value.
// Confirm is offered only on pages 0 to 4.
constexpr float kConfirmShown[hxMainMenuPageCount] = {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};

// Main entries by id: caption and description rectangles in the caption atlas.
struct MainEntry {
  // Atlas rectangle as left, top, right, bottom; sizes below are taken as right minus left and
  // bottom minus top.
  float caption[4];
  float description[4];
};
// Indexed by main entry id, not by row: rows left out at build do not shift these.
constexpr MainEntry kMainEntries[hxMainEntryCount] = {
    {{0, 463, 320, 511}, {0, 233, 360, 271}}, {{0, 513, 320, 563}, {0, 273, 360, 311}},
    {{0, 564, 320, 626}, {0, 313, 360, 351}}, {{0, 627, 320, 689}, {0, 352, 360, 390}},
    {{0, 691, 320, 753}, {0, 391, 360, 429}}, {{0, 754, 320, 802}, {0, 430, 360, 460}},
};
// Indexed by difficulty; the difficulty list always shows all of them.
constexpr MainEntry kDifficultyEntries[hxDifficultyCount] = {
    {{615, 272, 738, 309}, {0, 2, 1024, 39}},   {{615, 310, 738, 340}, {0, 40, 1024, 77}},
    {{615, 340, 738, 369}, {0, 79, 1024, 116}}, {{615, 370, 738, 399}, {0, 117, 1024, 154}},
    {{615, 401, 738, 430}, {0, 156, 1024, 193}},
};
// Area slots: picture rectangle in main_menu_1, description rectangle in the caption atlas.
constexpr MainEntry kAreaEntries[hxAreaSlotCount] = {
    {{1, 396, 309, 552}, {742, 272, 1023, 322}},   {{1, 553, 309, 709}, {742, 324, 1023, 374}},
    {{1, 710, 309, 866}, {742, 376, 1023, 426}},   {{1, 867, 309, 1023}, {742, 427, 1023, 477}},
    {{311, 396, 619, 552}, {742, 479, 1023, 529}}, {{311, 553, 619, 709}, {742, 530, 1023, 580}},
    {{311, 710, 619, 866}, {742, 582, 1023, 632}}, {{311, 867, 619, 1023}, {742, 634, 1023, 684}},
    {{621, 396, 929, 552}, {742, 686, 1023, 736}}, {{621, 553, 929, 709}, {742, 739, 1023, 789}},
};

// Collects the state that every page's building shares. ok turns false at the first failure and
// stays false, and each helper then adds nothing, so the build code can call on without checking
// after every step. captions holds the caption atlas path for the screen's language.
struct Builder {
  hxMainMenuScreen* s;
  hxUIContext* context;
  char captions[260];
  bool ok = true;

  // The adopt call comes before the && ok test, so an item is still handed to the layer after an
  // earlier failure, but null comes back.
  hxUIItem* adopt(hxUILayer* layer, hxUIItem* item, hxUIPoint at, hxUIItem* parent) {
    ok = hxUIAdoptItem(context, layer, item, at, parent) && ok;
    return ok ? item : nullptr;
  }
  // The tag is a four-character string turned into a FourCC; the rectangle is in pixels of a 1024
  // atlas.
  hxUIItem* image(hxUILayer* layer, const char* tag, const char* atlas, const float r[4], hxUIPoint size,
                  const float colour[4], uint32_t anchors, hxUIPoint at, hxUIItem* parent) {
    if (!ok) return nullptr;
    return adopt(layer,
                 hxUIItemImage::create(context, hxFourCC(tag), size, uv(r[0], r[1]), uv(r[2], r[3]), colour, anchors,
                                       atlas),
                 at, parent);
  }
  // A description: a bar along x, wiped from 0.
  hxUIItem* description(hxUILayer* layer, const float r[4], hxUIPoint size, hxUIPoint at, hxUIItem* parent) {
    // The bar is anchored top-right and sampled from the caption atlas.
    if (!ok) return nullptr;
    hxUIItem* item = adopt(layer,
                           hxUICreateProgressBar(context, hxFourCC("desc"), size, uv(r[0], r[1]), uv(r[2], r[3]),
                                                 kWhite, kTopRight, captions),
                           at, parent);
    // An empty bar at start; updateDescriptionWipe grows it toward its target.
    if (item) asBar(item)->end = 0;
    return item;
  }
  // Items, targets and ids grow together, one entry per row added in row order. Index i in the set
  // is therefore row i of its list, and selectDescription and selectedId depend on that.
  bool addDescription(hxMainMenuDescriptionSet* set, hxUIItem* item, uint32_t id) {
    ok = ok && item && set->items.pushBack(item) && set->targets.pushBack(0) && set->ids.pushBack(id);
    return ok;
  }
  // Caption and description on a new row of the list, scaled from their rectangles.
  void addTextEntry(hxUIScrollList* list, hxMainMenuDescriptionSet* set, uint32_t id, const MainEntry& e,
                    float captionScale, float descriptionScale) {
    // The caption sits at (30, 10) from the row and hangs from the row's button; the description
    // sits at (290, 18) and hangs from the caption. With a 0.75 scale, main entry 0's 320 by 48
    // caption becomes 240 by 36.
    if (!ok) return;
    const hxUIScrollListAdded added = hxUIScrollList::addRow(list, hxFourCC("item"));
    if (!added.row) {
      ok = false;
      return;
    }
    const hxUIPoint P = added.position;
    const float* c = e.caption;
    const float* d = e.description;
    hxUIItem* caption = image(list->layer, "item", captions, c, {captionScale * (c[2] - c[0]), captionScale * (c[3] - c[1])},
                              kWhite, kTopLeft, {P.x + 30, P.y + 10}, added.row->button);
    hxUIItem* desc = description(list->layer, d, {descriptionScale * (d[2] - d[0]), descriptionScale * (d[3] - d[1])},
                                 {P.x + 290, P.y + 18}, caption);
    addDescription(set, desc, id);
  }
  void addAreaEntry(uint32_t slot) {
    // Area rows use their picture and description at full rectangle size: a 308 by 156 picture at
    // (35, 25) and the description at (390, 78) from the row.
    if (!ok) return;
    hxUIScrollList* list = &s->areaList;
    const hxUIScrollListAdded added = hxUIScrollList::addRow(list, hxFourCC("item"));
    if (!added.row) {
      ok = false;
      return;
    }
    const hxUIPoint P = added.position;
    const float* c = kAreaEntries[slot].caption;
    const float* d = kAreaEntries[slot].description;
    hxUIItem* picture = image(list->layer, "item", kMenuAtlas, c, {c[2] - c[0], c[3] - c[1]}, kWhite, kTopLeft,
                              {P.x + 35, P.y + 25}, added.row->button);
    hxUIItem* desc = description(list->layer, d, {d[2] - d[0], d[3] - d[1]}, {P.x + 390, P.y + 78}, picture);
    addDescription(&s->areaDescriptions, desc, slot);
  }
  // A page title: a rule with the caption on it, both clear until the page fades in.
  hxUIItem* title(hxUIPoint barSize, const float caption[4], hxUIPoint captionSize = {320, 62}) {
    // The rule sits at the top insets plus (20, 80) and the caption at (37, 20), hanging from it.
    // The bar comes back only when the build has not failed, and update fades the whole title
    // through it.
    constexpr float kBar[4] = {62, 169, 451, 186};
    const hxUIEdgeInsets& in = hxUIInsets;
    hxUIItem* bar = image(s->layer, "titl", kMenuAtlas, kBar, barSize, kClear, kTopLeft, {in.left + 20, in.top + 80},
                          nullptr);
    image(s->layer, "titl", captions, caption, captionSize, kClear, kTopLeft, {in.left + 37, in.top + 20}, bar);
    return ok ? bar : nullptr;
  }
};

void buildList(Builder& b, hxUIScrollList* list, hxHeap* rowHeap, hxUIPoint at, hxUIPoint size, uint32_t anchors,
               float rowHeight, float rowGap, hxUIScrollListSelectFn onSelect, const float colour[4] = kClear) {
  // The screen goes in as the list's user pointer, so onSelect can reach it; the list backdrop is
  // clear by default.
  hxMainMenuScreen* s = b.s;
  if (b.ok)
    b.ok = hxUIScrollList::build(list, rowHeap, s->audio, s->soundTarget, b.context, at, size, anchors, colour,
                                 rowHeight, rowGap, onSelect, s);
}

// Row 0 chosen without the list's sound; its on-select runs.
void selectFirst(Builder& b, hxUIScrollList* list) {
  // Row 0's on-select sets the first description or option flag before any input arrives.
  if (b.ok) b.ok = hxUIScrollList::select(list, 0, false);
}

// ---- page 4: the options

constexpr float kOptionCaptions[hxOptionsRowCount][4] = {
    {465, 271, 610, 301}, {465, 302, 610, 332}, {465, 333, 610, 370}};
// Language rows by index: the row tag and the picture in main_menu_1, the same in every language.
struct LanguageEntry {
  // The row's FourCC tag, also used by updateOptionsPage to find the row's button in the language
  // layer.
  const char* tag;
  float picture[4];
};
// Row i is language i: build selects row s->language, and confirmOptions reports the selected row
// as the language.
constexpr LanguageEntry kLanguageEntries[hxUILanguageCount] = {
    {"bEng", {5, 216, 105, 255}}, {"bChi", {5, 264, 105, 304}}, {"bCan", {106, 264, 206, 304}}};

// Both coordinates move by the given amounts; p is not changed.
hxUIPoint offset(hxUIPoint p, float dx, float dy) { return {p.x + dx, p.y + dy}; }

// One row of the options list with its caption at its rectangle's size; the row's item, or null.
hxUIItem* addOptionEntry(Builder& b, const float caption[4], hxUIPoint* rowPosition) {
  // Writes the row's position for the caller, which places the controls description, the volume
  // slider and the language panel beside their rows.
  if (!b.ok) return nullptr;
  hxUIScrollList* list = &b.s->optionsList;
  const hxUIScrollListAdded added = hxUIScrollList::addRow(list, hxFourCC("item"));
  if (!added.row) {
    b.ok = false;
    return nullptr;
  }
  *rowPosition = added.position;
  b.image(list->layer, "item", b.captions, caption, {caption[2] - caption[0], caption[3] - caption[1]}, kWhite,
          kTopLeft, offset(added.position, 30, 10), added.row->button);
  return b.ok ? added.row->button : nullptr;
}

// The row is tagged with the entry's tag and not "item", so each language row can be found by tag
// later.
void addLanguageEntry(Builder& b, const LanguageEntry& e) {
  if (!b.ok) return;
  hxUIScrollList* list = &b.s->languageList;
  const hxUIScrollListAdded added = hxUIScrollList::addRow(list, hxFourCC(e.tag));
  if (!added.row) {
    b.ok = false;
    return;
  }
  const float* r = e.picture;
  b.image(list->layer, "item", kMenuAtlas, r, {r[2] - r[0], r[3] - r[1]}, kWhite, kTopLeft,
          offset(added.position, 40, 10), added.row->button);
}

// Without audio the volume reads as 1.0, which setVolume shows as the middle of the track.
float masterVolumeOf(const hxMainMenuScreen* s) { return s->audio ? s->audio->masterVolume : 1.0f; }

// Builds three option rows and hangs from them, in order, the controls description, a volume track
// with its knob, and the language list's panel. All three start collapsed and are grown by
// updateOptionsPage.
void buildOptionsPage(Builder& b, hxHeap* rowHeap) {
  hxMainMenuScreen* s = b.s;
  const hxUIEdgeInsets& in = hxUIInsets;
  // Anchored to the bottom although placed from the top, as the other pages' lists are not.
  buildList(b, &s->optionsList, rowHeap, {in.left, in.top + 100}, {330, 370}, kBottomLeft, 60, 0,
            hxMainMenuScreen::onOptionSelect);
  // Each row's position is filled by addOptionEntry and used to place the items beside it.
  hxUIPoint P[hxOptionsRowCount]{};
  hxUIItem* rows[hxOptionsRowCount]{};
  for (uint32_t i = 0; i < hxOptionsRowCount; ++i) rows[i] = addOptionEntry(b, kOptionCaptions[i], &P[i]);
  if (!b.ok) return;
  hxUILayer* layer = s->optionsList.layer;
  constexpr float kDescription[4] = {389, 232, 896, 270}, kKnob[4] = {6, 160, 47, 201};
  // The description hangs from row 0; its wipe follows the controls row's growth in
  // updateOptionsPage.
  s->optionsDescription = b.description(layer, kDescription, {380.25f, 28.5f}, offset(P[0], 290, 18), rows[0]);
  // The track is a button so that holding it, and its touch id and position, can drive the drag;
  // both of its colours start at the dim pressed tint.
  if (b.ok)
    s->volumeTrack = b.adopt(layer,
                             hxUICreateButton(b.context, hxFourCC("sldr"), {446, 10}, uv(0, 430), uv(446, 440),
                                              kPressed, kPressed, kTopRight, kMenuAtlas2),
                             offset(P[1], 280, 30.5f), rows[1]);
  // The knob hangs from the track; setVolume moves its x along the track.
  s->volumeKnob = b.image(layer, "vach", kMenuAtlas, kKnob, {41, 41}, kPressed, AnchorCenterX | AnchorCenterY,
                          offset(P[1], 280, 15), s->volumeTrack);
  if (!b.ok) return;
  // Master volume runs 0..2 against the slider's 0..1, so the current volume is halved here and
  // doubled again in setVolume.
  hxMainMenuScreen::setVolume(s, masterVolumeOf(s) * 0.5f);
  // The track starts with no width until the volume row is selected and grows in.
  s->volumeTrack->scale.x = 0;

  constexpr float kLanguagePanel[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  buildList(b, &s->languageList, rowHeap, offset(P[2], 280, 0), {200, 150}, kTopRight, 60, 0, nullptr,
            kLanguagePanel);
  for (const LanguageEntry& e : kLanguageEntries) addLanguageEntry(b, e);
  // The language panel, from the language list's own group, hangs from the language row; destroy
  // has to unhook it before either list is destroyed.
  if (b.ok) b.ok = hxUIItem::addChild(b.context, rows[2], s->languageList.panel);
  // The language in use starts selected, with no sound.
  if (b.ok) b.ok = hxUIScrollList::select(&s->languageList, int64_t(s->language), false);
  // Selecting options row 0 runs onOptionSelect, which flags that row and sets the browse mode.
  selectFirst(b, &s->optionsList);
  constexpr float kCaption[4] = {0, 627, 320, 689};
  if (b.ok) s->optionsTitle = b.title({233.4f, 10.2f}, kCaption);
}

// ---- pages 5 and 6: the controls

struct ControlLabel {
  // Label rectangle in the caption atlas; locked labels use the lock picture instead.
  float caption[4];
  hxUIPoint keyboard, gamepad;  // absolute design positions on each page
};
// Indexed by label; the same label array serves both control pages, each with its own position.
constexpr ControlLabel kControlLabels[hxControlLabelCount] = {
    {{380, 471, 740, 504}, {560, 210}, {218, 157}}, {{380, 506, 691, 549}, {218, 270}, {218, 212}},
    {{380, 551, 525, 584}, {790, 207}, {218, 410}}, {{380, 592, 525, 625}, {218, 395}, {218, 515}},
    {{380, 773, 740, 816}, {218, 160}, {846, 157}}, {{380, 683, 691, 726}, {218, 212}, {846, 212}},
    {{380, 728, 691, 771}, {940, 207}, {846, 275}}, {{380, 638, 691, 681}, {945, 265}, {846, 342}},
    {{527, 550, 691, 593}, {650, 505}, {846, 415}}, {{527, 593, 691, 636}, {555, 158}, {846, 490}},
    {{380, 822, 650, 855}, {218, 505}, {218, 292}}, {{380, 868, 650, 901}, {218, 455}, {218, 350}},
};

// Which labels the progress has unlocked; the others show the lock.
void controlUnlocks(const hxPlayerProgress& p, uint32_t flags[hxControlLabelCount]) {
  // Labels start unlocked and only the ones below depend on the save: label 0 needs more than
  // seven areas reached, labels 4 and 5 need either extra weapon, and labels 10 and 11 need the
  // two grade flags.
  for (uint32_t i = 0; i < hxControlLabelCount; ++i) flags[i] = 1;
  const uint32_t weapon = p.canUseAxe != 0 || p.canUseScythe != 0 ? 1u : 0u;
  flags[0] = p.areasReached > 7 ? 1u : 0u;
  flags[1] = p.canUseMagic != 0 ? 1u : 0u;
  flags[4] = flags[5] = weapon;
  flags[10] = p.allBestGrade != 0 ? 1u : 0u;
  flags[11] = p.allGradeOne != 0 ? 1u : 0u;
}

// The twelve labels as the picture's children, each at its page position.
void buildControlLabels(Builder& b, hxUIItem* picture, const uint32_t flags[hxControlLabelCount], bool gamepad,
                        hxUIItem* out[hxControlLabelCount]) {
  // Labels are drawn at 0.8 of their rectangle and start clear, so they appear as the picture's
  // tree fades in. Labels past the progress show the lock picture at the same place.
  constexpr float kLock[4] = {20, 329, 91, 365};
  for (uint32_t i = 0; i < hxControlLabelCount; ++i) {
    const ControlLabel& l = kControlLabels[i];
    const hxUIPoint at = gamepad ? l.gamepad : l.keyboard;
    const float* r = l.caption;
    out[i] = flags[i] ? b.image(b.s->layer, "text", b.captions, r, {0.8f * (r[2] - r[0]), 0.8f * (r[3] - r[1])},
                                kClear, kTopLeft, at, picture)
                      : b.image(b.s->layer, "text", kMenuAtlas, kLock, {56.8f, 28.8f}, kClear, kTopLeft, at, picture);
  }
}

// Builds both control pictures, each with all twelve labels and its own title, from one set of
// unlock flags. Confirm on the controls option picks which one is shown.
void buildControlsPages(Builder& b, const hxPlayerProgress& progress) {
  hxMainMenuScreen* s = b.s;
  uint32_t flags[hxControlLabelCount];
  controlUnlocks(progress, flags);
  constexpr float kKeyboard[4] = {0, 0, 1024, 404}, kGamepad[4] = {0, 0, 1024, 409};
  constexpr float kCaption[4] = {0, 868, 320, 917};
  constexpr uint32_t kCentre = AnchorCenterX | AnchorCenterY;
  // Refilled by each picture's labels and not kept: the labels hang from the picture, and the page
  // fades them through it.
  hxUIItem* labels[hxControlLabelCount];
  s->keyboardPicture = b.image(s->layer, "titl", kMenuAtlas3, kKeyboard, {921.6f, 363.6f}, kClear, kCentre,
                               {200, 180}, nullptr);
  if (b.ok) buildControlLabels(b, s->keyboardPicture, flags, false, labels);
  if (b.ok) s->keyboardTitle = b.title({233.4f, 10.2f}, kCaption, {320, 49});
  s->gamepadPicture = b.image(s->layer, "titl", kMenuAtlas2, kGamepad, {921.6f, 368.1f}, kClear, kCentre,
                              {200, 180}, nullptr);
  if (b.ok) buildControlLabels(b, s->gamepadPicture, flags, true, labels);
  if (b.ok) s->gamepadTitle = b.title({233.4f, 10.2f}, kCaption, {320, 49});
}

// ---- page 8: the records; page 10: the static page

// Top and bottom of each area slot's description and of each difficulty's caption.
constexpr float kAreaTop[hxAreaSlotCount] = {272, 324, 376, 427, 479, 530, 582, 634, 686, 739};
// Rows of the caption atlas, matching the description rectangles of the area entries and the
// difficulty captions.
constexpr float kAreaBottom[hxAreaSlotCount] = {322, 374, 426, 477, 529, 580, 632, 684, 736, 789};
constexpr float kDifficultyTop[hxDifficultyCount] = {272, 310, 340, 370, 401};
constexpr float kDifficultyBottom[hxDifficultyCount] = {309, 340, 369, 399, 430};

// Lays out the records grid on a panel: one column header per unlocked area, one row caption per
// difficulty up to the highest offered, and a grade number in each cell that has one. areas is at
// most hxAreaSlotCount, as build passes it.
void buildRecordsPage(Builder& b, const hxPlayerProgress& progress, const hxCrystalsAndRecords* records,
                      uint32_t areas) {
  hxMainMenuScreen* s = b.s;
  hxUIContext* context = b.context;
  // The save's highest difficulty indexes the headings and the records: held to the last one.
  const uint32_t top = std::min<uint32_t>(progress.difficultiesOffered, hxDifficultyCount - 1);
  if (top != progress.difficultiesOffered)
    hxLogStub("ui: top difficulty %u in the save, %u shown", unsigned(progress.difficultiesOffered), top);
  // The panel's own alpha is 0; update sets its tree alpha as the page fades.
  constexpr float kPanelColour[4] = {0.5f, 0.5f, 0.5f, 0};
  if (b.ok)
    s->recordsPanel = b.adopt(s->layer,
                              hxUIItemPanel::create(context, hxFourCC("BkGd"), {1020, 480}, hxUIFrameCornerSize,
                                                    hxUIFrameCorners, kPanelColour, AnchorTop | AnchorCenterX),
                              {157, 150}, nullptr);
  hxUIItem* panel = s->recordsPanel;
  constexpr float kRule[4] = {62, 169, 451, 186}, kCorner[4] = {742, 272, 938, 322};
  // Three rules laid end to end from x = 180, each 322.87 wide.
  for (int i = 0; i < 3; ++i)
    b.image(s->layer, "titl", kMenuAtlas, kRule, {322.87f, 14.11f}, kClear, kTopLeft, {180 + 322.87f * float(i), 255},
            panel);
  b.image(s->layer, "titl", b.captions, kCorner, {156.8f, 40}, kClear, kTopLeft, {190, 200}, panel);
  // Column c's header is at x = 365 + 79c, cut from the right edge of the caption atlas at that
  // area's rows.
  for (uint32_t c = 0; c < areas; ++c) {
    const float r[4] = {940, kAreaTop[c], 1024, kAreaBottom[c]};
    b.image(s->layer, "titl", b.captions, r, {67.2f, 0.8f * (r[3] - r[1])}, kClear, kTopLeft,
            {365 + 79 * float(c), 200}, panel);
  }
  // Row d's caption is at y = 300 + 60d.
  for (uint32_t d = 0; d <= top; ++d) {
    const float r[4] = {615, kDifficultyTop[d], 738, kDifficultyBottom[d]};
    b.image(s->layer, "titl", b.captions, r, {135.3f, 1.1f * (r[3] - r[1])}, kClear, kTopLeft,
            {200, 300 + 60 * float(d)}, panel);
  }
  // Grades for every difficulty are read, even rows not shown, so the log covers the whole save.
  int32_t grades[hxDifficultyCount][hxAreaSlotCount];
  bool damaged = false;
  for (uint32_t d = 0; d < hxDifficultyCount; ++d)
    for (uint32_t c = 0; c < hxAreaSlotCount; ++c) {
      // Without records every cell is empty.
      const int32_t g = records ? records->records[d * hxAreaSlotCount + c].grade : hxGradeNone;
      // A grade past the six glyphs would cut its cell beyond the strip: no result instead.
      const bool valid = g >= 0 && g <= hxGradeNone;
      damaged = damaged || !valid;
      grades[d][c] = valid ? g : hxGradeNone;
    }
  if (damaged) hxLogStub("ui: area records with grades outside 0..6 are shown without a grade");
  char glyphs[260];
  // The grade glyphs come from the language's HUD text atlas; a path that cannot be formed stops
  // the build.
  if (!hxUIFormatLanguagePath(glyphs, sizeof(glyphs), "action/UI/hud_text_%s/hud_text_%s.tex",
                              int32_t(s->language)))
    b.ok = false;
  // Cells without a grade get no item; the rest sit at (380 + 79c, 295 + 60d), which puts each one
  // under its column and beside its row.
  for (uint32_t d = 0; d <= top && b.ok; ++d)
    for (uint32_t c = 0; c < areas && b.ok; ++c) {
      if (grades[d][c] == hxGradeNone) continue;
      b.adopt(s->layer,
              hxUIItemNumber::create(context, hxFourCC("gdNm"), {36, 36}, hxUIAtlasUV(0, 0), hxUIAtlasUV(36, 36),
                                     hxUIAtlasUV(0, 0), hxUIAtlasUV(0, 0), kClear, kTopLeft, glyphs, AlignmentLeft,
                                     grades[d][c]),
              {380 + 79 * float(c), 295 + 60 * float(d)}, panel);
    }
  constexpr float kCaption[4] = {0, 691, 320, 753};
  if (b.ok) s->recordsTitle = b.title({233.4f, 10.2f}, kCaption);
}

// One picture of the static page.
struct StaticItem {
  bool caption;  // from the caption atlas, else main_menu_1
  // Atlas rectangle, then the drawn size and the design position.
  float rect[4];
  hxUIPoint size, at;
  int32_t parent;  // index of an earlier item, -1 none
};
// Items 1 to 3 hang from item 0; items 4 and 5 stand alone.
constexpr StaticItem kStaticItems[hxStaticItemCount] = {
    {true, {0, 974, 443, 1024}, {376.55f, 42.5f}, {120, 200}, -1},
    {true, {0, 923, 491, 962}, {417.35f, 33.15f}, {120, 350}, 0},
    {false, {649, 877, 773, 1001}, {105.4f, 105.4f}, {120, 550}, 0},
    {false, {653, 735, 981, 854}, {209.1f, 75.8625f}, {247.5f, 562.64f}, 0},
    {false, {129, 210, 439, 260}, {263.5f, 42.5f}, {700, 200}, -1},
    {false, {457, 150, 1024, 380}, {481.95f, 195.5f}, {700, 342}, -1},
};

// A parent index is looked up among the items already pushed, so it only works for an earlier
// index. An index that is out of range or unfilled leaves the item without a parent.
void buildStaticPage(Builder& b) {
  hxMainMenuScreen* s = b.s;
  for (const StaticItem& e : kStaticItems) {
    hxUIItem* parent = e.parent >= 0 && uint64_t(e.parent) < s->staticItems.size ? s->staticItems[uint64_t(e.parent)]
                                                                                  : nullptr;
    hxUIItem* item = b.image(s->layer, "titl", e.caption ? b.captions : kMenuAtlas, e.rect, e.size, kClear,
                             AnchorTop | AnchorCenterX, e.at, parent);
    // Pushed in table order, so staticItems[i] is table entry i as long as the build has not
    // failed.
    b.ok = b.ok && s->staticItems.pushBack(item);
  }
  constexpr float kCaption[4] = {0, 754, 320, 802};
  // update fades the static items one by one through their colour, and this title through its
  // tree.
  if (b.ok) s->staticTitle = b.title({233.4f, 10.2f}, kCaption, {320, 48});
}

// Only the bookkeeping arrays are emptied; the items they point at stay in their layers.
void emptyDescriptionSets(hxMainMenuScreen* s) {
  for (hxMainMenuDescriptionSet* set : {&s->mainDescriptions, &s->difficultyDescriptions, &s->areaDescriptions}) {
    set->items.clear();
    set->targets.clear();
    set->ids.clear();
  }
  s->staticItems.clear();
}

// Every description of the set restarts empty, so the selected one wipes in again when its page is
// entered.
void clearDescriptions(hxMainMenuDescriptionSet* set) {
  for (hxUIItem* item : set->items) asBar(item)->end = 0;
}

// Only the selected index gets target 1, so the others wipe back to 0. The selected bar restarts
// from 0, which replays its wipe. A negative index leaves every target 0.
void selectDescription(hxMainMenuDescriptionSet* set, int64_t index) {
  for (uint64_t i = 0; i < set->targets.size; ++i) set->targets[i] = int64_t(i) == index ? 1u : 0u;
  if (index >= 0 && uint64_t(index) < set->items.size) asBar(set->items[uint64_t(index)])->end = 0;
}

// page has to be a valid page index, because both prompt tables are read with it.
void goTo(hxMainMenuScreen* s, int32_t page) {
  s->page = page;
  s->backTarget = kBackShown[page];
  s->confirmTarget = kConfirmShown[page];
}

// The selected row's id in the set; the first id when nothing is selected.
uint32_t selectedId(const hxMainMenuDescriptionSet* set, const hxUIScrollList* list) {
  const int64_t i = list->selected;
  if (i >= 0 && uint64_t(i) < set->ids.size) return set->ids[uint64_t(i)];
  return set->ids.size ? set->ids[0] : 0;
}

// Restarts the set's wipes and refreshes the list's row alphas for a page being entered.
void enter(hxMainMenuDescriptionSet* set, hxUIScrollList* list) {
  clearDescriptions(set);
  hxUIScrollList::refreshAlphas(list);
}

// Moves the whole list with its panel; update calls this with a fade-driven x.
void slide(hxUIScrollList* list, float x, float y) {
  if (list->panel) hxUIItem::setScreenPosition(list->context, list->panel, {x, y});
}

}  // namespace

// Builds all pages at once; the current page then decides what is faded in. On failure the result
// is false and built stays 0, so update does nothing, while destroy still cleans up. logoSplash is
// a float owned by the caller, read and eased toward 0 every frame.
bool hxMainMenuScreen::build(hxMainMenuScreen* s, hxHeap* rowHeap, float* logoSplash, const hxInputSystem* input,
                             hxGfxEngine* gfx, hxUIContext* context, hxAudioManager* audio,
                             hxAudioEmitterSet* soundTarget, int32_t language, const hxPlayerProgress* progress,
                             const hxCrystalsAndRecords* records, int32_t levelIndex,
                             const hxMainMenuCallbacks& callbacks, void* user) {
  // Language indexes pick atlas paths and the language row, so the value is normalised first.
  const uint32_t lang = hxUINormaliseLanguage(language);
  // Stays 0 until the last step succeeds.
  s->built = 0;
  s->logoSplash = logoSplash;
  s->audio = audio;
  s->context = context;
  s->callbacks = callbacks;
  s->user = user;
  s->layer = hxUICreateGroupWithLayer(context, &s->group);
  s->soundTarget = soundTarget;
  s->language = lang;
  // The screen opens on page 0 with confirm shown and back hidden, and only the main page's fade
  // at 1.
  s->page = MainMenuPageMain;
  s->backAlpha = s->backTarget = 0;
  s->confirmAlpha = s->confirmTarget = 1;
  s->mainFade = 1;
  s->difficultyFade = s->areaFade = s->optionsFade = s->keyboardFade = s->gamepadFade = 0;
  s->recordsFade = s->staticFade = 0;
  s->editMode = OptionsEditBrowse;
  s->dragging = 0;
  s->repeatTimer = 0;
  // -1 means no touch is tracked on the volume slider.
  s->trackedTouch = -1;
  s->input = input;
  for (uint32_t i = 0; i < hxOptionsRowCount; ++i) {
    s->rowFlags[i] = 0;
    s->rowGrow[i] = 0;
  }
  // A screen built again starts with no rows left over from before.
  emptyDescriptionSets(s);
  s->backPrompt = s->confirmPrompt = {};
  // Loaded before the layer check, so a failed build can still hold the sound; destroy releases
  // it.
  s->confirmSound = audio ? hxUILoadSound(audio, "ui_confirm") : nullptr;
  if (!s->layer) {
    hxLogStub("ui: the main menu cannot be built");
    return false;
  }
  if (!logoSplash) hxLogStub("ui: the main menu was given no logo word; the logo is not shown");
  const uint32_t areas = progress ? progress->areasReached : 0;
  // The area list always gets at least one row and at most the ten slots: 0 areas give 1 row and
  // 14 give 10.
  const uint32_t areaRows = std::min<uint32_t>(std::max<uint32_t>(1, areas), hxAreaSlotCount);
  if (areas > hxAreaSlotCount) hxLogStub("ui: %u areas reached in the save, %u listed", areas, hxAreaSlotCount);
  // The records grid shows only the areas actually reached, capped at the slot count.
  const uint32_t areasUnlocked = std::min(areas, hxAreaSlotCount);
  hxPlayerProgress fresh{};
  hxPlayerProgress::setDefaults(&fresh);
  // Without a save, the control unlocks and the records use a new game's defaults.
  const hxPlayerProgress& profile = progress ? *progress : fresh;

  Builder b{s, context, {}};
  char cap1[260];
  // Both caption atlases depend on the language. The prompt captions come from cap1; the rest come
  // from b.captions.
  if (!hxUIFormatLanguagePath(b.captions, sizeof(b.captions),
                              "action/UI/main_menu_text_%s_1/main_menu_text_%s_1.tex", int32_t(lang)) ||
      !hxUIFormatLanguagePath(cap1, sizeof(cap1), "action/UI/upgrade_text_%s_1/upgrade_text_%s_1.tex", int32_t(lang)))
    return false;
  const hxUIEdgeInsets in = hxUIInsets;
  // For every language but 0, the confirm prompt moves 120 to the right.
  const float shift = lang == 0 ? 0.0f : 120.0f;

  // The prompt bar.
  s->backButton = hxCreateShopAtlasButton(context, s->layer, hxFourCC("back"), {in.left + 10, 685 - in.bottom},
                                          {51, 51}, {159, 91}, {210, 142}, kBottomLeft);
  // Nothing is built if the back button fails; every later step checks ok.
  b.ok = s->backButton != nullptr;
  if (b.ok) hxButtonPromptIcon::init(&s->backPrompt, input, gfx, s->backButton, nullptr, MenuControls, MenuActionCancel);
  // The back caption hangs from the back button, so fading the button's tree fades the pair.
  s->backCaption = b.ok ? b.adopt(s->layer,
                                  hxUICreateButton(context, hxFourCC("bkTx"), {117, 40}, uv(693, 6), uv(810, 46),
                                                   kWhite, kPressed, kBottomLeft, cap1),
                                  {in.left + 68, 690 - in.bottom}, s->backButton)
                        : nullptr;
  // Hidden at start because page 0 offers no back, matching backAlpha 0.
  if (s->backButton) hxUISetTreeAlpha(s->backButton, 0.0f);
  // Made without a parent; the confirm button is hung from this caption below.
  s->confirmCaption = b.ok ? b.adopt(s->layer,
                                     hxUICreateButton(context, hxFourCC("cfTx"), {197, 40}, uv(818, 6), uv(1015, 46),
                                                      kWhite, kPressed, AnchorBottom | AnchorRight, cap1),
                                     {1128 + shift - in.right, 690 - in.bottom}, nullptr)
                           : nullptr;
  if (b.ok) {
    s->confirmButton = hxCreateShopAtlasButton(context, s->layer, hxFourCC("cnfm"),
                                               {1070 + shift - in.right, 685 - in.bottom}, {52, 52}, {211, 90},
                                               {263, 142}, AnchorBottom | AnchorRight);
    // The caption is the parent here, so update fades the confirm pair through the caption's tree.
    b.ok = s->confirmButton && hxUIItem::addChild(context, s->confirmCaption, s->confirmButton);
  }
  if (b.ok) hxButtonPromptIcon::init(&s->confirmPrompt, input, gfx, s->confirmButton, nullptr, MenuControls, MenuActionConfirm);

  // Page 0.
  constexpr float kTitle[4] = {430, 0, 870, 155};
  // The game title on page 0, anchored top-right and faded with the page.
  s->mainTitle = b.image(s->layer, "titl", kMenuAtlas, kTitle, {594, 209.25f}, kWhite, kTopRight,
                         {700 - in.right, in.top + 40}, nullptr);
  // With no areas reached the main list sits lower, at 475; update uses the same two heights.
  const float mainY = areas != 0 ? 300.0f : 475.0f;
  buildList(b, &s->mainList, rowHeap, {in.left, mainY - in.bottom}, {330, 370}, kBottomLeft, 60, 0, onMainListSelect);
  for (uint32_t id = 0; id < hxMainEntryCount; ++id) {
    // Continue needs an area reached and a nonzero level index. Areas and Records need an area
    // reached. The other entries are always listed.
    const bool present = id == MainEntryContinue                         ? areas != 0 && levelIndex != 0
                         : (id == MainEntryAreas || id == MainEntryRecords) ? areas != 0
                                                                            : true;
    if (present) b.addTextEntry(&s->mainList, &s->mainDescriptions, id, kMainEntries[id], 0.75f, 0.75f);
  }
  // Selects row 0 so its description wipes in when the page opens.
  selectFirst(b, &s->mainList);
  constexpr float kLabel[4] = {380, 427, 593, 465}, kPercent[4] = {132, 331, 164, 363}, kLine[4] = {0, 375, 459, 395};
  // The completion label carries the percent sign, the number and the rule as children, so fading
  // the label's tree fades all of them.
  s->completionLabel = b.image(s->layer, "comp", b.captions, kLabel, {159.75f, 28.5f}, kWhite, kBottomLeft,
                               {in.left + 40, 710 - in.bottom}, nullptr);
  hxUIItem* percent = b.image(s->layer, "penc", kMenuAtlas, kPercent, {24, 24}, kWhite, kTopRight,
                              {in.left + 262, 710 - in.bottom}, s->completionLabel);
  // The percent is computed once at build and not updated later; the digits are right-aligned from
  // the icon atlas.
  if (b.ok)
    s->completionValue =
        b.adopt(s->layer,
                hxUIItemNumber::create(context, hxFourCC("cnum"), {16.15f, 25.5f}, hxUIAtlasUV(0, 31),
                                       hxUIAtlasUV(19, 61), hxUIAtlasUV(209, 31), hxUIAtlasUV(228, 61), kWhite,
                                       kTopRight, hxUIIconAtlas, AlignmentRight,
                                       hxComputeCompletionPercent(progress, records)),
                {in.left + 260, 708 - in.bottom}, s->completionLabel);
  b.image(s->layer, "penc", kMenuAtlas, kLine, {390.15f, 17}, kWhite, kBottomLeft, {in.left + 300, 720 - in.bottom},
          percent);

  // Pages 1 and 3, then page 2.
  buildList(b, &s->difficultyList, rowHeap, {in.left, in.top + 100}, {330, 370}, kTopLeft, 60, 0, onDifficultySelect);
  for (uint32_t d = 0; d < hxDifficultyCount; ++d)
    b.addTextEntry(&s->difficultyList, &s->difficultyDescriptions, d, kDifficultyEntries[d], 1.2f, 0.65f);
  selectFirst(b, &s->difficultyList);
  constexpr float kDifficultyCaption[4] = {0, 806, 320, 868}, kAreaCaption[4] = {0, 564, 320, 626};
  if (b.ok) s->difficultyTitle = b.title({311.2f, 13.6f}, kDifficultyCaption);
  // Area rows are 220 high with a 10 gap, and the list starts 15 left of the inset, which update's
  // slide keeps.
  buildList(b, &s->areaList, rowHeap, {in.left - 15, in.top + 75}, {420, 520}, kTopLeft, 220, 10, onAreaSelect);
  // Only areaRows slots get rows, so row i is area slot i.
  for (uint32_t slot = 0; slot < areaRows; ++slot) b.addAreaEntry(slot);
  selectFirst(b, &s->areaList);
  if (b.ok) s->areaTitle = b.title({350.1f, 15.3f}, kAreaCaption);

  // Page 4, pages 5 and 6, page 8, page 10.
  buildOptionsPage(b, rowHeap);
  buildControlsPages(b, profile);
  buildRecordsPage(b, profile, records, areasUnlocked);
  buildStaticPage(b);

  // The logo splash, last so it covers the rest.
  const float splash = logoSplash ? *logoSplash : 0.0f;
  // The logo and its backdrop start at the splash word's alpha; update fades them and writes the
  // word back.
  const float backdropColour[4] = {0.150588f, 0.150588f, 0.150588f, splash};
  const float logoColour[4] = {1, 1, 1, splash};
  constexpr const char* kLogo = "action/UI/logo/TalvikGames/TalvikGames.tex";
  // Stretches one point of the logo texture over the whole design size on all four anchors, as a
  // plain backdrop.
  if (b.ok)
    s->logoBackdrop = b.adopt(s->layer,
                              hxUIItemImage::create(context, hxFourCC("logo"), context->designSize, {0.83f, 0.488f},
                                                    {0.83f, 0.488f}, backdropColour,
                                                    AnchorTop | AnchorBottom | AnchorLeft | AnchorRight, kLogo),
                              {0, 0}, nullptr);
  // Centred in design space at 512 by 512 and hung from the backdrop, so the backdrop's tree alpha
  // fades it too.
  if (b.ok)
    s->logoImage = b.adopt(s->layer,
                           hxUIItemImage::create(context, hxFourCC("logo"), {512, 512}, {0, 0}, {1, 1}, logoColour,
                                                 AnchorCenterX | AnchorCenterY, kLogo),
                           {(context->designSize.x - 512) / 2, (context->designSize.y - 512) / 2}, s->logoBackdrop);
  // Any earlier failure ends here with a log line; items already made stay for destroy.
  if (!b.ok) {
    hxLogStub("ui: the main menu stopped at an item it could not make");
    return false;
  }
  // Only now will update run.
  s->built = 1;
  return true;
}

// Plays on the sound target given at build.
void hxMainMenuScreen::playSound(hxMainMenuScreen* s, hxAudioSound* sound) {
  hxUIPlaySound(s->audio, s->soundTarget, sound);
}

namespace {

// The folded language list follows the keys while the rows are browsed: the choice starts from
// the language in use, never from a row the same keys passed over.
void startLanguageChoice(hxMainMenuScreen* s) {
  // No sound plays and the edit mode switches to language, which makes update move the language
  // list instead of the options rows.
  hxUIScrollList::select(&s->languageList, int64_t(s->language), false);
  s->editMode = OptionsEditLanguage;
}

// Runs confirm on the options page according to the edit mode. Confirm on the controls row opens a
// control page, confirm on the volume row starts key editing, and confirm on the language row
// starts the choice. In an edit mode, confirm returns to browsing, and a language choice is
// reported.
void confirmOptions(hxMainMenuScreen* s) {
  switch (s->editMode) {
    case OptionsEditBrowse:
      if (s->optionsList.selected == OptionsRowControls) {
        const hxInputSystem* in = s->input;
        // The gamepad page is shown when pad 0 is connected or claimed; otherwise the keyboard
        // page is shown.
        const bool pad = in && (in->padConnected[0] || in->padClaimed[0]);
        goTo(s, pad ? MainMenuPageGamepadControls : MainMenuPageKeyboardControls);
      } else if (s->optionsList.selected == OptionsRowVolume) {
        s->editMode = OptionsEditVolume;
      } else if (s->optionsList.selected == OptionsRowLanguage) {
        startLanguageChoice(s);
      }
      break;
    case OptionsEditVolume:
      s->editMode = OptionsEditBrowse;
      break;
    // Only the language mode reaches this branch; the selected row, held at least 0, goes to
    // onLanguage. s->language is not changed here.
    default:
      s->editMode = OptionsEditBrowse;
      if (s->callbacks.onLanguage)
        s->callbacks.onLanguage(int32_t(std::max<int64_t>(0, s->languageList.selected)), s->user);
      break;
  }
}

}  // namespace

// Confirm plays its sound after every page that acts, even when the needed callback is absent.
// Pages without a confirm return first and stay silent.
void hxMainMenuScreen::handleConfirm(hxMainMenuScreen* s) {
  const hxMainMenuCallbacks& cb = s->callbacks;
  switch (s->page) {
    case MainMenuPageMain:
      switch (selectedId(&s->mainDescriptions, &s->mainList)) {
        case MainEntryContinue:
          if (cb.onContinue) cb.onContinue(s->user);
          break;
        case MainEntryNewGame:
          goTo(s, MainMenuPageNewGame);
          enter(&s->difficultyDescriptions, &s->difficultyList);
          break;
        case MainEntryAreas:
          goTo(s, MainMenuPageAreas);
          enter(&s->areaDescriptions, &s->areaList);
          break;
        case MainEntryOptions:
          goTo(s, MainMenuPageOptions);
          // The options page opens with every row collapsed and grows the flagged row back in.
          resetOptionsPage(s);
          hxUIScrollList::refreshAlphas(&s->optionsList);
          break;
        case MainEntryRecords:
          goTo(s, MainMenuPageRecords);
          break;
        default:
          goTo(s, MainMenuPageStatic);
          break;
      }
      break;
    case MainMenuPageNewGame:
      // The id of the selected difficulty row, which equals the row index because every difficulty
      // is listed.
      if (cb.onNewGame) cb.onNewGame(int32_t(selectedId(&s->difficultyDescriptions, &s->difficultyList)), s->user);
      break;
    // The chosen area stays selected in its list while the difficulty list is shown.
    case MainMenuPageAreas:
      goTo(s, MainMenuPageAreaDifficulty);
      enter(&s->difficultyDescriptions, &s->difficultyList);
      break;
    case MainMenuPageAreaDifficulty: {
      // Row r gives r / 4 + 1 and r % 4 + 1, so row 5 gives 2 and 2 and row 0 gives 1 and 1. No
      // selection counts as row 0.
      const int64_t row = std::max<int64_t>(0, s->areaList.selected);
      if (cb.onAreaSelect)
        cb.onAreaSelect(int32_t(selectedId(&s->difficultyDescriptions, &s->difficultyList)), int32_t(row / 4 + 1),
                        int32_t(row % 4 + 1), s->user);
      break;
    }
    case MainMenuPageOptions:
      confirmOptions(s);
      break;
    default:  // the pages without a confirm
      return;
  }
  playSound(s, s->confirmSound);
}

// Back on page 0 and on the unused page values does nothing and plays no sound. Everywhere else it
// plays the confirm sound after moving.
void hxMainMenuScreen::handleBack(hxMainMenuScreen* s) {
  switch (s->page) {
    case MainMenuPageMain:
      return;
    case MainMenuPageAreaDifficulty:
      goTo(s, MainMenuPageAreas);
      enter(&s->areaDescriptions, &s->areaList);
      return;
    case MainMenuPageOptions:
      if (s->editMode == OptionsEditLanguage) {
        // Leaving the choice shows the language in use again; nothing goes to the state.
        hxUIScrollList::select(&s->languageList, int64_t(s->language), false);
        s->editMode = OptionsEditBrowse;
        break;
      }
      // From volume editing, back only leaves the edit; the slider keeps its value.
      if (s->editMode != OptionsEditBrowse) {
        s->editMode = OptionsEditBrowse;
        break;
      }
      // Back while browsing the options rows returns to page 0, like the pages below.
      [[fallthrough]];
    case MainMenuPageNewGame:
    case MainMenuPageAreas:
    case MainMenuPageRecords:
    case MainMenuPageStatic:
      goTo(s, MainMenuPageMain);
      enter(&s->mainDescriptions, &s->mainList);
      break;
    case MainMenuPageKeyboardControls:
    case MainMenuPageGamepadControls:
      // Control pages return to options with every row collapsed, as in handleConfirm.
      goTo(s, MainMenuPageOptions);
      resetOptionsPage(s);
      hxUIScrollList::refreshAlphas(&s->optionsList);
      break;
    default:
      return;
  }
  playSound(s, s->confirmSound);
}

// Each frame handles input first, then the fades, and runs the lists only once their page is fully
// shown. A frame can run both confirm and back, confirm first.
void hxMainMenuScreen::update(hxMainMenuScreen* s, const hxTimer* timer, const hxInputSystem* input) {
  if (!s->built) return;
  // Kept for confirmOptions, which reads the pad state.
  s->input = input;
  const float dt = timer->scaledDtF32;
  if (hxUIItemButton::isJustRelease(s->confirmButton) || hxUIItemButton::isJustRelease(s->confirmCaption) ||
      hxUIActionReleased(input, MenuActionConfirm))
    handleConfirm(s);
  if (hxUIItemButton::isJustRelease(s->backButton) || hxUIItemButton::isJustRelease(s->backCaption) ||
      hxUIActionReleased(input, MenuActionCancel))
    handleBack(s);
  // Each pair is tinted together, so pressing either button of a pair shows on both.
  hxTintButtonPair(s->backButton, s->backCaption);
  hxTintButtonPair(s->confirmButton, s->confirmCaption);
  hxButtonPromptIcon::update(&s->backPrompt, input, dt);
  hxButtonPromptIcon::update(&s->confirmPrompt, input, dt);

  // The splash word is eased toward 0 on every frame and written back below, so the logo fade
  // continues across frames and can be read outside the screen.
  float splash = s->logoSplash ? hxUIApproach(*s->logoSplash, 0.0f, kLogoRate, dt) : 0.0f;
  s->backAlpha = hxUIApproach(s->backAlpha, s->backTarget, kFadeRate, dt);
  s->confirmAlpha = hxUIApproach(s->confirmAlpha, s->confirmTarget, kFadeRate, dt);
  const int32_t page = s->page;
  float* fades[8] = {&s->mainFade,     &s->difficultyFade, &s->areaFade,    &s->optionsFade,
                     &s->keyboardFade, &s->gamepadFade,    &s->recordsFade, &s->staticFade};
  // New Game and the area difficulty page share the difficulty list's fade.
  const bool current[8] = {page == MainMenuPageMain,
                           page == MainMenuPageNewGame || page == MainMenuPageAreaDifficulty,
                           page == MainMenuPageAreas,
                           page == MainMenuPageOptions,
                           page == MainMenuPageKeyboardControls,
                           page == MainMenuPageGamepadControls,
                           page == MainMenuPageRecords,
                           page == MainMenuPageStatic};
  bool changed[8];
  // Items are touched only while a fade moves; at rest nothing is written.
  for (int i = 0; i < 8; ++i) {
    const float before = *fades[i];
    *fades[i] = hxUIApproach(before, current[i] ? 1.0f : 0.0f, kFadeRate, dt);
    changed[i] = *fades[i] != before;
  }

  // The back pair fades through the button and the confirm pair through the caption, matching how
  // build hung them.
  hxUISetTreeAlpha(s->backButton, s->backAlpha);
  hxUISetTreeAlpha(s->confirmCaption, s->confirmAlpha);

  const hxUIEdgeInsets& in = hxUIInsets;
  if (changed[0]) {
    hxUISetTreeAlpha(s->mainTitle, s->mainFade);
    hxUISetTreeAlpha(s->completionLabel, s->mainFade);
    // Three rows mean no area has been reached, which build placed at 475; five or six rows were
    // placed at 300.
    const float y = s->mainList.rows.size == 3 ? 475.0f : 300.0f;
    // At fade 0 the list sits 700 left of its place and slides in as the fade rises: fade 0.5 puts
    // it 350 short.
    slide(&s->mainList, in.left - 700 + 700 * s->mainFade, y - in.bottom);
  }
  if (changed[1]) {
    hxUISetTreeAlpha(s->difficultyTitle, s->difficultyFade);
    slide(&s->difficultyList, in.left - 700 + 700 * s->difficultyFade, in.top + 100);
  }
  if (changed[2]) {
    hxUISetTreeAlpha(s->areaTitle, s->areaFade);
    // Ends 15 left of the inset, where build placed the area list.
    slide(&s->areaList, in.left - 715 + 700 * s->areaFade, in.top + 75);
  }
  if (changed[3]) {
    hxUISetTreeAlpha(s->optionsTitle, s->optionsFade);
    slide(&s->optionsList, in.left - 700 + 700 * s->optionsFade, in.top + 100);
  }
  if (changed[4]) {
    hxUISetTreeAlpha(s->keyboardTitle, s->keyboardFade);
    hxUISetTreeAlpha(s->keyboardPicture, s->keyboardFade);
  }
  if (changed[5]) {
    hxUISetTreeAlpha(s->gamepadTitle, s->gamepadFade);
    hxUISetTreeAlpha(s->gamepadPicture, s->gamepadFade);
  }
  if (changed[6]) {
    hxUISetTreeAlpha(s->recordsTitle, s->recordsFade);
    hxUISetTreeAlpha(s->recordsPanel, s->recordsFade);
  }
  if (changed[7]) {
    hxUISetTreeAlpha(s->staticTitle, s->staticFade);
    // The static items are faded through their own colour alpha, one by one, not through a tree.
    for (hxUIItem* item : s->staticItems) item->colour[3] = s->staticFade;
  }

  hxUISetTreeAlpha(s->logoBackdrop, splash);
  // The logo grows from 1 times its size to 2 times as the splash drops from 1 to 0.
  s->logoImage->scale = {2.0f - splash, 2.0f - splash};
  if (s->logoSplash) *s->logoSplash = splash;

  // Descriptions wipe only on a fully shown page, so a returning page starts its wipes after the
  // slide.
  if (s->mainFade >= 1.0f) updateDescriptionWipe(&s->mainDescriptions, dt);
  if (s->difficultyFade >= 1.0f) updateDescriptionWipe(&s->difficultyDescriptions, dt);
  if (s->areaFade >= 1.0f) updateDescriptionWipe(&s->areaDescriptions, dt);
  hxUIGroup::handleInput(s->group, input, nullptr);
  // Lists still sliding take no input.
  if (s->mainFade >= 1.0f) hxUIScrollList::update(&s->mainList, timer, input);
  if (s->difficultyFade >= 1.0f) hxUIScrollList::update(&s->difficultyList, timer, input);
  if (s->areaFade >= 1.0f) hxUIScrollList::update(&s->areaList, timer, input);
  if (s->optionsFade >= 1.0f) {
    // While the knob is dragged the rows stay put.
    s->optionsList.scrollGain = s->editMode == OptionsEditLanguage || !s->dragging ? 1 : 0;
    const bool choosing = s->editMode == OptionsEditLanguage;
    // Choosing a language moves the language list, and the options rows stay still.
    if (choosing) {
      hxUIScrollList::update(&s->languageList, timer, input);
      hxUIScrollList::refreshAlphas(&s->languageList);
    } else {
      hxUIScrollList::update(&s->optionsList, timer, input);
    }
    updateOptionsPage(s, input, timer);
    // After the language row's own list update, so the unfolded list stays faint until a
    // language is being chosen; a row out of the list's window stays hidden, as the list has it.
    if (!choosing) {
      // Reapplied every frame after updateOptionsPage has updated the language list, so the panel
      // stays faint and rows outside the window stay hidden.
      hxUISetTreeAlpha(s->languageList.panel, kLanguageListAlpha);
      for (hxUIScrollListRow* row : s->languageList.rows)
        if (!hxUIScrollList::isRowVisible(&s->languageList, row->button)) hxUISetTreeAlpha(row->button, 0.0f);
    }
  }
}

// Flags only the new row, restarts its growth from 0 so its item grows in again, and drops any
// edit mode. An index out of range clears every flag.
void hxMainMenuScreen::onOptionSelect(hxUIScrollListRow*, int64_t index, void* user) {
  hxMainMenuScreen* s = screenOf(user);
  for (uint32_t i = 0; i < hxOptionsRowCount; ++i) s->rowFlags[i] = int64_t(i) == index ? 1u : 0u;
  if (index >= 0 && index < int64_t(hxOptionsRowCount)) s->rowGrow[index] = 0;
  s->editMode = OptionsEditBrowse;
}

// Collapses the description, the track and the language panel. The row flags are kept, so the
// flagged row grows back from 0.
void hxMainMenuScreen::resetOptionsPage(hxMainMenuScreen* s) {
  for (float& grow : s->rowGrow) grow = 0;
  if (s->optionsDescription) asBar(s->optionsDescription)->end = 0;
  if (s->volumeTrack) s->volumeTrack->scale.x = 0;
  if (s->languageList.panel) s->languageList.panel->scale.y = 0;
}

// The slider share is 0..1 and master volume is twice it. The knob's left edge is placed so that
// its centre runs over the middle 65% of the track. For a 446 wide track and a 41 wide knob, share
// 0 puts the knob at 57.55, share 0.5 at 202.5 and share 1 at 347.45.
void hxMainMenuScreen::setVolume(hxMainMenuScreen* s, float v) {
  // A damaged settings file can hold any float: the knob stays on the track.
  const float c = std::isnan(v) ? 0.5f : std::clamp(v, 0.0f, 1.0f);
  // NaN never equals itself, so a NaN input is logged as well.
  if (!(c == v)) hxLogStub("ui: volume %g held to %g", double(v), double(c));
  if (s->volumeTrack && s->volumeKnob) {
    const float W = s->volumeTrack->size.x, K = s->volumeKnob->size.x;
    s->volumeKnob->position.x = W * 0.65f * c + W * 0.35f * 0.5f - K * 0.5f;
  }
  // Share 0.5 gives master volume 1.0.
  if (s->audio) s->audio->setMasterVolume(2.0f * c);
}

namespace {

const hxInputTouch* findTouch(const hxInputTouchList& list, int64_t id) {
  // A count above the array's capacity reads only hxInputMaxTouches touches.
  const uint32_t count = std::min(list.count, hxInputMaxTouches);
  for (uint32_t i = 0; i < count; ++i)
    if (int64_t(list.touches[i].id) == id) return &list.touches[i];
  return nullptr;
}

void setColour(float* out, const float c[4]) {
  for (int i = 0; i < 4; ++i) out[i] = c[i];
}

}  // namespace

// Runs the options page's live parts: the volume drag and key steps while the volume row is
// flagged, and pressing a folded language row while browsing. It then eases each row's growth
// toward its flag and applies the growth to that row's item.
void hxMainMenuScreen::updateOptionsPage(hxMainMenuScreen* s, const hxInputSystem* input, const hxTimer* timer) {
  const float dt = timer->scaledDtF32;
  if (!s->volumeTrack || !s->languageList.layer) return;
  // Viewed as a button for its touch id, touch position and pressed colour.
  auto* track = reinterpret_cast<hxUIItemButton*>(s->volumeTrack);
  if (s->page == MainMenuPageOptions && s->rowFlags[OptionsRowVolume]) {
    // A touch that has ended is forgotten, so the drag can stop.
    if (s->trackedTouch != -1 && !findTouch(input->touches, s->trackedTouch)) s->trackedTouch = -1;
    // Any held left mouse button counts, wherever the cursor is.
    const bool mouse = (input->buttons & (1u << MouseButtonLeft)) != 0;
    s->dragging = hxUIItemButton::isDown(s->volumeTrack) || mouse || track->touchId != -1 || s->trackedTouch != -1;
    if (s->dragging) {
      float x;
      // The track's own touch comes first and is remembered, so the drag goes on after the finger
      // leaves the track. A remembered touch comes next, then the mouse x.
      if (track->touchId != -1) {
        x = track->touchPosition.x;
        s->trackedTouch = track->touchId;
      } else if (s->trackedTouch != -1) {
        const hxInputTouch* t = findTouch(input->touches, s->trackedTouch);
        x = t ? float(t->x) : -1.0f;
      } else {
        x = float(input->relativeX);
      }
      hxUIPoint T{};
      // T accumulates the parent offsets of the track, which is its on-screen origin.
      hxUIItem::addParentOffset(&T, s->volumeTrack);
      const float W = s->volumeTrack->size.x;
      // Inverts setVolume's mapping: with a 446 wide track at T.x = 500, x = 723 gives (723 -
      // 578.05) / 289.9 = 0.5. A track with no width gives 0.5.
      const float v = W > 0.0f ? (x - (T.x + 0.35f * W * 0.5f)) / (0.65f * W) : 0.5f;
      setVolume(s, std::clamp(v, 0.0f, 1.0f));
    }
    // White with the track's alpha while dragging or editing by keys; otherwise the dim pressed
    // tint, its alpha included. Track, pressed colour and knob all share it.
    float c[4] = {1, 1, 1, s->volumeTrack->colour[3]};
    if (!s->dragging && s->editMode != OptionsEditVolume) setColour(c, kPressed);
    setColour(s->volumeTrack->colour, c);
    setColour(track->pressedColour, c);
    setColour(s->volumeKnob->colour, c);
    if (s->editMode == OptionsEditVolume) {
      const uint32_t held = input->padActions[0].digital;
      // Left wins when left and right are both held.
      const float step = (held & (1u << MenuActionLeft)) ? -kKeyStep : (held & (1u << MenuActionRight)) ? kKeyStep : 0;
      // Releasing the keys zeroes the timer, so the next press steps at once.
      if (step == 0) {
        s->repeatTimer = 0;
      } else {
        s->repeatTimer -= dt;
        // The first step comes in the frame the key is pressed, then one every kKeyRepeat. From
        // share 0.5 a right step gives 0.55, which is master volume 1.1.
        if (s->repeatTimer <= 0) {
          setVolume(s, std::clamp(masterVolumeOf(s) * 0.5f + step, 0.0f, 1.0f));
          s->repeatTimer = kKeyRepeat;
          playSound(s, s->confirmSound);
        }
      }
    }
  } else if (s->page == MainMenuPageOptions && s->rowFlags[OptionsRowLanguage] && s->editMode == OptionsEditBrowse) {
    // While the language row is browsed, its folded list still takes input, so pressing a language
    // row opens the choice.
    hxUIScrollList::update(&s->languageList, timer, input);
    for (const LanguageEntry& e : kLanguageEntries) {
      hxUIItem* row = hxUILayer::getItem(s->languageList.layer, hxFourCC(e.tag));
      if (row && hxUIItemButton::isDown(row)) {
        startLanguageChoice(s);
        break;
      }
    }
  }
  // Each row grows toward 1 when flagged and shrinks toward 0 otherwise.
  for (uint32_t i = 0; i < hxOptionsRowCount; ++i)
    s->rowGrow[i] = hxUIApproach(s->rowGrow[i], float(s->rowFlags[i]), kGrowRate, dt);
  // The controls description wipes, the track widens and the language panel grows tall as their
  // rows grow.
  asBar(s->optionsDescription)->end = s->rowGrow[OptionsRowControls];
  s->volumeTrack->scale.x = s->rowGrow[OptionsRowVolume];
  s->languageList.panel->scale.y = s->rowGrow[OptionsRowLanguage];
}

// The selection drives which description wipes in; the other two list callbacks do the same for
// their sets.
void hxMainMenuScreen::onMainListSelect(hxUIScrollListRow*, int64_t index, void* user) {
  selectDescription(&screenOf(user)->mainDescriptions, index);
}
void hxMainMenuScreen::onDifficultySelect(hxUIScrollListRow*, int64_t index, void* user) {
  selectDescription(&screenOf(user)->difficultyDescriptions, index);
}
void hxMainMenuScreen::onAreaSelect(hxUIScrollListRow*, int64_t index, void* user) {
  selectDescription(&screenOf(user)->areaDescriptions, index);
}

void hxMainMenuScreen::updateDescriptionWipe(hxMainMenuDescriptionSet* set, float dt) {
  // Bounded by both arrays, so a set whose arrays differ in length is not read past its shorter
  // one.
  for (uint64_t i = 0; i < set->items.size && i < set->targets.size; ++i) {
    hxUIItemProgressBar* bar = asBar(set->items[i]);
    // Each bar moves toward 1 when selected and toward 0 otherwise.
    bar->end = hxUIApproach(bar->end, float(set->targets[i]), kWipeRate, dt);
  }
}

// Lists add vertices only while their page is at least partly shown; the screen group's layers
// follow. draw uses the same order.
void hxMainMenuScreen::buildVertices(hxMainMenuScreen* s, hxDynamicBuffer* buffer) {
  if (!s->group) return;
  if (s->mainFade > 0 && s->mainList.group) hxUIScrollList::buildVertices(&s->mainList, buffer);
  if (s->difficultyFade > 0 && s->difficultyList.group) hxUIScrollList::buildVertices(&s->difficultyList, buffer);
  if (s->areaFade > 0 && s->areaList.group) hxUIScrollList::buildVertices(&s->areaList, buffer);
  if (s->optionsFade > 0 && s->optionsList.group) hxUIScrollList::buildVertices(&s->optionsList, buffer);
  for (hxUILayer* layer : s->group->layers) hxUILayer::buildVertices(layer, buffer, s->context->fontManager);
}

void hxMainMenuScreen::draw(hxMainMenuScreen* s, hxGfxRenderLayer* renderLayer) {
  if (!s->group) return;
  if (s->mainFade > 0 && s->mainList.group) hxUIGroup::render(s->mainList.group, renderLayer);
  if (s->difficultyFade > 0 && s->difficultyList.group) hxUIGroup::render(s->difficultyList.group, renderLayer);
  if (s->areaFade > 0 && s->areaList.group) hxUIGroup::render(s->areaList.group, renderLayer);
  if (s->optionsFade > 0 && s->optionsList.group) hxUIGroup::render(s->optionsList.group, renderLayer);
  // Drawn after the lists, so the group's items, the logo splash among them, cover the lists.
  hxUIGroup::render(s->group, renderLayer);
}

// Releases the prompts and the sound, unhooks the language panel, destroys the five lists and then
// the group, and clears every stored pointer. built goes back to 0, which leaves update inert.
void hxMainMenuScreen::destroy(hxMainMenuScreen* s) {
  hxGfxEngine* gfx = s->context ? s->context->gfxEngine : nullptr;
  // Prompts are released only when they were set up.
  if (s->backPrompt.sprite) hxButtonPromptIcon::release(&s->backPrompt, nullptr, gfx);
  if (s->confirmPrompt.sprite) hxButtonPromptIcon::release(&s->confirmPrompt, nullptr, gfx);
  s->backPrompt = s->confirmPrompt = {};
  if (s->audio && s->confirmSound) s->audio->releaseSound(s->confirmSound);
  s->confirmSound = nullptr;
  // The language panel hangs from an options row of another group: unhooked before either goes.
  hxUIItem* languagePanel = s->languageList.panel;
  // Unhooked first: the panel belongs to the language list's group, but it hangs from an options
  // row.
  if (languagePanel && languagePanel->parent) hxUIItem::removeChild(s->context, languagePanel->parent, languagePanel);
  for (hxUIScrollList* list : {&s->mainList, &s->difficultyList, &s->areaList, &s->optionsList, &s->languageList})
    if (list->context) hxUIScrollList::destroy(list, s->audio, nullptr);
  // The arrays are emptied before the group that holds their items goes.
  emptyDescriptionSets(s);
  if (s->group) hxUIGroup::destroy(s->context, s->group);
  s->group = nullptr;
  s->layer = nullptr;
  s->backButton = s->backCaption = s->confirmButton = s->confirmCaption = nullptr;
  s->mainTitle = s->completionLabel = s->completionValue = s->difficultyTitle = s->areaTitle = nullptr;
  s->logoBackdrop = s->logoImage = nullptr;
  s->optionsDescription = s->volumeTrack = s->volumeKnob = s->optionsTitle = nullptr;
  s->keyboardTitle = s->keyboardPicture = s->gamepadTitle = s->gamepadPicture = nullptr;
  s->recordsPanel = s->recordsTitle = s->staticTitle = nullptr;
  s->input = nullptr;
  s->built = 0;
}
