#include "action/ui/main_menu_screen.h"

#include <algorithm>

#include "action/data/progress.h"
#include "action/ui/screen_common.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {

// ---- completion

uint32_t nonZero(const uint8_t* bytes, uint32_t count) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) n += bytes[i] != 0 ? 1u : 0u;
  return n;
}

uint32_t sum(const uint8_t* bytes, uint32_t count) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) n += bytes[i];
  return n;
}

// Nodes earned beyond the ones a new game starts with, over the ones left to earn.
float comboShare(uint32_t have, uint32_t defaults, uint32_t total) {
  if (total == defaults) return 1.0f;
  return (float(have) - float(defaults)) / (float(total) - float(defaults));
}

float unit(float share, bool* clamped) {
  const float c = std::clamp(share, 0.0f, 1.0f);
  if (c != share) *clamped = true;
  return c;
}

}  // namespace

int32_t hxComputeCompletionPercent(const hxPlayerProgress* p, const hxCrystalsAndRecords* records) {
  if (!p) return 0;
  hxPlayerProgress defaults{};
  hxPlayerProgress::setDefaults(&defaults);
  const uint32_t ds = sum(defaults.swordNodes, hxSwordNodeCount);
  const uint32_t da = sum(defaults.axeNodes, hxAxeNodeCount);
  const uint32_t dc = sum(defaults.scytheNodes, hxScytheNodeCount);
  auto finished = [&](uint32_t difficulty) {
    return records && records->records[difficulty * hxAreaSlotCount + 9].grade != hxGradeNone ? 1.0f : 0.0f;
  };
  bool clamped = false;
  const float x = (finished(0) + finished(1) + finished(2)) > 0.0f ? 1.0f : 0.0f;
  const float c = unit((x + finished(3) + finished(4)) / 3.0f, &clamped);
  const float a = unit(float(p->areasReached) / 10.0f, &clamped);
  const float b = unit(float(nonZero(p->costumesAvailable + 1, 3)) / 3.0f, &clamped);
  const float d = unit(float(p->allBestGrade + p->allGradeOne) * 0.5f, &clamped);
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
  return int32_t(t);
}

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

constexpr float kWhite[4] = {1, 1, 1, 1};
constexpr float kClear[4] = {1, 1, 1, 0};
constexpr float kPressed[4] = {0.3f, 0.3f, 0.3f, 0.35f};
constexpr float kFadeRate = 3.0f;
constexpr float kWipeRate = 3.0f;
constexpr float kLogoRate = 0.75f;
constexpr const char* kMenuAtlas = "action/UI/main_menu_1/main_menu_1.tex";
constexpr uint32_t kTopLeft = AnchorTop | AnchorLeft;
constexpr uint32_t kTopRight = AnchorTop | AnchorRight;
constexpr uint32_t kBottomLeft = AnchorBottom | AnchorLeft;

hxMainMenuScreen* screenOf(void* user) { return static_cast<hxMainMenuScreen*>(user); }
hxUIItemProgressBar* asBar(hxUIItem* item) { return reinterpret_cast<hxUIItemProgressBar*>(item); }
hxUIPoint uv(float u, float v) { return hxUIAtlasUV(u, v, 1024); }

// Whether back and confirm are offered on each page (index = page; 7 and 9 unused).
constexpr float kBackShown[11] = {0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1};
constexpr float kConfirmShown[11] = {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};

// Main entries by id: caption and description rectangles in the caption atlas.
struct MainEntry {
  float caption[4];
  float description[4];
};
constexpr MainEntry kMainEntries[6] = {
    {{0, 463, 320, 511}, {0, 233, 360, 271}}, {{0, 513, 320, 563}, {0, 273, 360, 311}},
    {{0, 564, 320, 626}, {0, 313, 360, 351}}, {{0, 627, 320, 689}, {0, 352, 360, 390}},
    {{0, 691, 320, 753}, {0, 391, 360, 429}}, {{0, 754, 320, 802}, {0, 430, 360, 460}},
};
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

struct Builder {
  hxMainMenuScreen* s;
  hxUIContext* context;
  char captions[260];
  bool ok = true;

  hxUIItem* adopt(hxUILayer* layer, hxUIItem* item, hxUIPoint at, hxUIItem* parent) {
    ok = hxUIAdoptItem(context, layer, item, at, parent) && ok;
    return ok ? item : nullptr;
  }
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
    if (!ok) return nullptr;
    hxUIItem* item = adopt(layer,
                           hxUICreateProgressBar(context, hxFourCC("desc"), size, uv(r[0], r[1]), uv(r[2], r[3]),
                                                 kWhite, kTopRight, captions),
                           at, parent);
    if (item) asBar(item)->end = 0;
    return item;
  }
  bool addDescription(hxMainMenuDescriptionSet* set, hxUIItem* item, uint32_t id) {
    ok = ok && item && set->items.pushBack(item) && set->targets.pushBack(0) && set->ids.pushBack(id);
    return ok;
  }
  // Caption and description on a new row of the list, scaled from their rectangles.
  void addTextEntry(hxUIScrollList* list, hxMainMenuDescriptionSet* set, uint32_t id, const MainEntry& e,
                    float captionScale, float descriptionScale) {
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
  hxUIItem* title(hxUIPoint barSize, const float caption[4]) {
    constexpr float kBar[4] = {62, 169, 451, 186};
    const hxUIEdgeInsets& in = hxUIInsets;
    hxUIItem* bar = image(s->layer, "titl", kMenuAtlas, kBar, barSize, kClear, kTopLeft, {in.left + 20, in.top + 80},
                          nullptr);
    image(s->layer, "titl", captions, caption, {320, 62}, kClear, kTopLeft, {in.left + 37, in.top + 20}, bar);
    return bar;
  }
};

void buildList(Builder& b, hxUIScrollList* list, hxHeap* rowHeap, hxUIPoint at, hxUIPoint size, uint32_t anchors,
               float rowHeight, float rowGap, hxUIScrollListSelectFn onSelect) {
  hxMainMenuScreen* s = b.s;
  if (b.ok)
    b.ok = hxUIScrollList::build(list, rowHeap, s->audio, s->soundTarget, b.context, at, size, anchors, kClear,
                                 rowHeight, rowGap, onSelect, s);
}

// Row 0 chosen without the list's sound; its on-select runs.
void selectFirst(Builder& b, hxUIScrollList* list) {
  if (b.ok) b.ok = hxUIScrollList::select(list, 0, false);
}

void emptyDescriptionSets(hxMainMenuScreen* s) {
  for (hxMainMenuDescriptionSet* set : {&s->mainDescriptions, &s->difficultyDescriptions, &s->areaDescriptions}) {
    set->items.clear();
    set->targets.clear();
    set->ids.clear();
  }
}

void clearDescriptions(hxMainMenuDescriptionSet* set) {
  for (hxUIItem* item : set->items) asBar(item)->end = 0;
}

void selectDescription(hxMainMenuDescriptionSet* set, int64_t index) {
  for (uint64_t i = 0; i < set->targets.size; ++i) set->targets[i] = int64_t(i) == index ? 1u : 0u;
  if (index >= 0 && uint64_t(index) < set->items.size) asBar(set->items[uint64_t(index)])->end = 0;
}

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

void enter(hxMainMenuDescriptionSet* set, hxUIScrollList* list) {
  clearDescriptions(set);
  hxUIScrollList::refreshAlphas(list);
}

void slide(hxUIScrollList* list, float x, float y) {
  if (list->panel) hxUIItem::setScreenPosition(list->context, list->panel, {x, y});
}

}  // namespace

bool hxMainMenuScreen::build(hxMainMenuScreen* s, hxHeap* rowHeap, float* logoSplash, const hxInputSystem* input,
                             hxGfxEngine* gfx, hxUIContext* context, hxAudioManager* audio,
                             hxAudioEmitterSet* soundTarget, int32_t language, const hxPlayerProgress* progress,
                             const hxCrystalsAndRecords* records, int32_t levelIndex,
                             const hxMainMenuCallbacks& callbacks, void* user) {
  const uint32_t lang = hxUINormaliseLanguage(language);
  s->built = 0;
  s->logoSplash = logoSplash;
  s->audio = audio;
  s->context = context;
  s->callbacks = callbacks;
  s->user = user;
  s->group = hxUIGroup::create(context);
  s->layer = s->group ? hxUIGroup::addLayer(context, s->group) : nullptr;
  s->soundTarget = soundTarget;
  s->language = lang;
  s->page = 0;
  s->backAlpha = s->backTarget = 0;
  s->confirmAlpha = s->confirmTarget = 1;
  s->mainFade = 1;
  s->difficultyFade = s->areaFade = s->optionsFade = s->keyboardFade = s->gamepadFade = 0;
  s->recordsFade = s->staticFade = 0;
  s->editMode = 0;
  s->dragging = 0;
  s->repeatTimer = 0;
  s->trackedTouch = -1;
  emptyDescriptionSets(s);
  s->backPrompt = s->confirmPrompt = {};
  s->confirmSound = audio ? hxUILoadSound(audio, "ui_confirm") : nullptr;
  if (!s->layer) {
    hxLogStub("ui: the main menu cannot be built");
    return false;
  }
  if (!logoSplash) hxLogStub("ui: the main menu was given no logo word; the logo is not shown");
  const uint32_t areas = progress ? progress->areasReached : 0;
  const uint32_t areaRows = std::min<uint32_t>(std::max<uint32_t>(1, areas), hxAreaSlotCount);
  if (areas > hxAreaSlotCount) hxLogStub("ui: %u areas reached in the save, %u listed", areas, hxAreaSlotCount);

  Builder b{s, context, {}};
  char cap1[260];
  if (!hxUIFormatLanguagePath(b.captions, sizeof(b.captions),
                              "action/UI/main_menu_text_%s_1/main_menu_text_%s_1.tex", int32_t(lang)) ||
      !hxUIFormatLanguagePath(cap1, sizeof(cap1), "action/UI/upgrade_text_%s_1/upgrade_text_%s_1.tex", int32_t(lang)))
    return false;
  const hxUIEdgeInsets in = hxUIInsets;
  const float shift = lang == 0 ? 0.0f : 120.0f;

  // The prompt bar.
  s->backButton = hxCreateShopAtlasButton(context, s->layer, hxFourCC("back"), {in.left + 10, 685 - in.bottom},
                                          {51, 51}, {159, 91}, {210, 142}, kBottomLeft);
  b.ok = s->backButton != nullptr;
  if (b.ok) hxButtonPromptIcon::init(&s->backPrompt, input, gfx, s->backButton, nullptr, 0, MenuActionCancel);
  s->backCaption = b.ok ? b.adopt(s->layer,
                                  hxUICreateButton(context, hxFourCC("bkTx"), {117, 40}, uv(693, 6), uv(810, 46),
                                                   kWhite, kPressed, kBottomLeft, cap1),
                                  {in.left + 68, 690 - in.bottom}, s->backButton)
                        : nullptr;
  if (s->backButton) hxUISetTreeAlpha(s->backButton, 0.0f);
  s->confirmCaption = b.ok ? b.adopt(s->layer,
                                     hxUICreateButton(context, hxFourCC("cfTx"), {197, 40}, uv(818, 6), uv(1015, 46),
                                                      kWhite, kPressed, AnchorBottom | AnchorRight, cap1),
                                     {1128 + shift - in.right, 690 - in.bottom}, nullptr)
                           : nullptr;
  if (b.ok) {
    s->confirmButton = hxCreateShopAtlasButton(context, s->layer, hxFourCC("cnfm"),
                                               {1070 + shift - in.right, 685 - in.bottom}, {52, 52}, {211, 90},
                                               {263, 142}, AnchorBottom | AnchorRight);
    b.ok = s->confirmButton && hxUIItem::addChild(context, s->confirmCaption, s->confirmButton);
  }
  if (b.ok) hxButtonPromptIcon::init(&s->confirmPrompt, input, gfx, s->confirmButton, nullptr, 0, MenuActionConfirm);

  // Page 0.
  constexpr float kTitle[4] = {430, 0, 870, 155};
  s->mainTitle = b.image(s->layer, "titl", kMenuAtlas, kTitle, {594, 209.25f}, kWhite, kTopRight,
                         {700 - in.right, in.top + 40}, nullptr);
  const float mainY = areas != 0 ? 300.0f : 475.0f;
  buildList(b, &s->mainList, rowHeap, {in.left, mainY - in.bottom}, {330, 370}, kBottomLeft, 60, 0, onMainListSelect);
  for (uint32_t id = 0; id < 6; ++id) {
    const bool present = id == 0 ? areas != 0 && levelIndex != 0 : (id == 2 || id == 4) ? areas != 0 : true;
    if (present) b.addTextEntry(&s->mainList, &s->mainDescriptions, id, kMainEntries[id], 0.75f, 0.75f);
  }
  selectFirst(b, &s->mainList);
  constexpr float kLabel[4] = {380, 427, 593, 465}, kPercent[4] = {132, 331, 164, 363}, kLine[4] = {0, 375, 459, 395};
  s->completionLabel = b.image(s->layer, "comp", b.captions, kLabel, {159.75f, 28.5f}, kWhite, kBottomLeft,
                               {in.left + 40, 710 - in.bottom}, nullptr);
  hxUIItem* percent = b.image(s->layer, "penc", kMenuAtlas, kPercent, {24, 24}, kWhite, kTopRight,
                              {in.left + 262, 710 - in.bottom}, s->completionLabel);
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
  buildList(b, &s->areaList, rowHeap, {in.left - 15, in.top + 75}, {420, 520}, kTopLeft, 220, 10, onAreaSelect);
  for (uint32_t slot = 0; slot < areaRows; ++slot) b.addAreaEntry(slot);
  selectFirst(b, &s->areaList);
  if (b.ok) s->areaTitle = b.title({350.1f, 15.3f}, kAreaCaption);

  // The logo splash, last so it covers the rest.
  const float splash = logoSplash ? *logoSplash : 0.0f;
  const float backdropColour[4] = {0.150588f, 0.150588f, 0.150588f, splash};
  const float logoColour[4] = {1, 1, 1, splash};
  constexpr const char* kLogo = "action/UI/logo/TalvikGames/TalvikGames.tex";
  if (b.ok)
    s->logoBackdrop = b.adopt(s->layer,
                              hxUIItemImage::create(context, hxFourCC("logo"), context->designSize, {0.83f, 0.488f},
                                                    {0.83f, 0.488f}, backdropColour,
                                                    AnchorTop | AnchorBottom | AnchorLeft | AnchorRight, kLogo),
                              {0, 0}, nullptr);
  if (b.ok)
    s->logoImage = b.adopt(s->layer,
                           hxUIItemImage::create(context, hxFourCC("logo"), {512, 512}, {0, 0}, {1, 1}, logoColour,
                                                 AnchorCenterX | AnchorCenterY, kLogo),
                           {(context->designSize.x - 512) / 2, (context->designSize.y - 512) / 2}, s->logoBackdrop);
  if (!b.ok) {
    hxLogStub("ui: the main menu stopped at an item it could not make");
    return false;
  }
  s->built = 1;
  return true;
}

void hxMainMenuScreen::playSound(hxMainMenuScreen* s, hxAudioSound* sound) {
  hxUIPlaySound(s->audio, s->soundTarget, sound);
}

void hxMainMenuScreen::handleConfirm(hxMainMenuScreen* s) {
  const hxMainMenuCallbacks& cb = s->callbacks;
  switch (s->page) {
    case 0:
      switch (selectedId(&s->mainDescriptions, &s->mainList)) {
        case 0:
          if (cb.onContinue) cb.onContinue(s->user);
          break;
        case 1:
          goTo(s, 1);
          enter(&s->difficultyDescriptions, &s->difficultyList);
          break;
        case 2:
          goTo(s, 2);
          enter(&s->areaDescriptions, &s->areaList);
          break;
        case 3:
          goTo(s, 4);
          hxUIScrollList::refreshAlphas(&s->optionsList);
          break;
        case 4:
          goTo(s, 8);
          break;
        default:
          goTo(s, 10);
          break;
      }
      break;
    case 1:
      if (cb.onNewGame) cb.onNewGame(int32_t(selectedId(&s->difficultyDescriptions, &s->difficultyList)), s->user);
      break;
    case 2:
      goTo(s, 3);
      enter(&s->difficultyDescriptions, &s->difficultyList);
      break;
    case 3: {
      const int64_t row = std::max<int64_t>(0, s->areaList.selected);
      if (cb.onAreaSelect)
        cb.onAreaSelect(int32_t(selectedId(&s->difficultyDescriptions, &s->difficultyList)), int32_t(row / 4 + 1),
                        int32_t(row % 4 + 1), s->user);
      break;
    }
    default:  // the options and the pages without a confirm
      return;
  }
  playSound(s, s->confirmSound);
}

void hxMainMenuScreen::handleBack(hxMainMenuScreen* s) {
  switch (s->page) {
    case 0:
      return;
    case 3:
      goTo(s, 2);
      enter(&s->areaDescriptions, &s->areaList);
      return;
    case 4:
      if (s->editMode != 0) {
        s->editMode = 0;
        break;
      }
      [[fallthrough]];
    case 1:
    case 2:
    case 8:
    case 10:
      goTo(s, 0);
      enter(&s->mainDescriptions, &s->mainList);
      break;
    case 5:
    case 6:
      goTo(s, 4);
      hxUIScrollList::refreshAlphas(&s->optionsList);
      break;
    default:
      return;
  }
  playSound(s, s->confirmSound);
}

void hxMainMenuScreen::update(hxMainMenuScreen* s, const hxTimer* timer, const hxInputSystem* input) {
  if (!s->built) return;
  const float dt = timer->scaledDtF32;
  if (hxUIItemButton::isJustRelease(s->confirmButton) || hxUIItemButton::isJustRelease(s->confirmCaption) ||
      hxUIActionReleased(input, MenuActionConfirm))
    handleConfirm(s);
  if (hxUIItemButton::isJustRelease(s->backButton) || hxUIItemButton::isJustRelease(s->backCaption) ||
      hxUIActionReleased(input, MenuActionCancel))
    handleBack(s);
  hxTintButtonPair(s->backButton, s->backCaption);
  hxTintButtonPair(s->confirmButton, s->confirmCaption);
  hxButtonPromptIcon::update(&s->backPrompt, input, dt);
  hxButtonPromptIcon::update(&s->confirmPrompt, input, dt);

  float splash = s->logoSplash ? hxUIApproach(*s->logoSplash, 0.0f, kLogoRate, dt) : 0.0f;
  s->backAlpha = hxUIApproach(s->backAlpha, s->backTarget, kFadeRate, dt);
  s->confirmAlpha = hxUIApproach(s->confirmAlpha, s->confirmTarget, kFadeRate, dt);
  const int32_t page = s->page;
  float* fades[8] = {&s->mainFade,     &s->difficultyFade, &s->areaFade,    &s->optionsFade,
                     &s->keyboardFade, &s->gamepadFade,    &s->recordsFade, &s->staticFade};
  const bool current[8] = {page == 0, page == 1 || page == 3, page == 2, page == 4,
                           page == 5, page == 6,              page == 8, page == 10};
  bool changed[8];
  for (int i = 0; i < 8; ++i) {
    const float before = *fades[i];
    *fades[i] = hxUIApproach(before, current[i] ? 1.0f : 0.0f, kFadeRate, dt);
    changed[i] = *fades[i] != before;
  }

  hxUISetTreeAlpha(s->backButton, s->backAlpha);
  hxUISetTreeAlpha(s->confirmCaption, s->confirmAlpha);

  const hxUIEdgeInsets& in = hxUIInsets;
  if (changed[0]) {
    hxUISetTreeAlpha(s->mainTitle, s->mainFade);
    hxUISetTreeAlpha(s->completionLabel, s->mainFade);
    const float y = s->mainList.rows.size == 3 ? 475.0f : 300.0f;
    slide(&s->mainList, in.left - 700 + 700 * s->mainFade, y - in.bottom);
  }
  if (changed[1]) {
    hxUISetTreeAlpha(s->difficultyTitle, s->difficultyFade);
    slide(&s->difficultyList, in.left - 700 + 700 * s->difficultyFade, in.top + 100);
  }
  if (changed[2]) {
    hxUISetTreeAlpha(s->areaTitle, s->areaFade);
    slide(&s->areaList, in.left - 715 + 700 * s->areaFade, in.top + 75);
  }
  if (changed[3]) slide(&s->optionsList, in.left - 700 + 700 * s->optionsFade, in.top + 100);

  hxUISetTreeAlpha(s->logoBackdrop, splash);
  s->logoImage->scale = {2.0f - splash, 2.0f - splash};
  if (s->logoSplash) *s->logoSplash = splash;

  if (s->mainFade >= 1.0f) updateDescriptionWipe(&s->mainDescriptions, dt);
  if (s->difficultyFade >= 1.0f) updateDescriptionWipe(&s->difficultyDescriptions, dt);
  if (s->areaFade >= 1.0f) updateDescriptionWipe(&s->areaDescriptions, dt);
  hxUIGroup::handleInput(s->group, input, nullptr);
  if (s->mainFade >= 1.0f) hxUIScrollList::update(&s->mainList, timer, input);
  if (s->difficultyFade >= 1.0f) hxUIScrollList::update(&s->difficultyList, timer, input);
  if (s->areaFade >= 1.0f) hxUIScrollList::update(&s->areaList, timer, input);
}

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
  for (uint64_t i = 0; i < set->items.size && i < set->targets.size; ++i) {
    hxUIItemProgressBar* bar = asBar(set->items[i]);
    bar->end = hxUIApproach(bar->end, float(set->targets[i]), kWipeRate, dt);
  }
}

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
  hxUIGroup::render(s->group, renderLayer);
}

void hxMainMenuScreen::destroy(hxMainMenuScreen* s) {
  hxGfxEngine* gfx = s->context ? s->context->gfxEngine : nullptr;
  if (s->backPrompt.sprite) hxButtonPromptIcon::release(&s->backPrompt, nullptr, gfx);
  if (s->confirmPrompt.sprite) hxButtonPromptIcon::release(&s->confirmPrompt, nullptr, gfx);
  s->backPrompt = s->confirmPrompt = {};
  if (s->audio && s->confirmSound) s->audio->releaseSound(s->confirmSound);
  s->confirmSound = nullptr;
  for (hxUIScrollList* list : {&s->mainList, &s->difficultyList, &s->areaList, &s->optionsList})
    if (list->context) hxUIScrollList::destroy(list, s->audio, nullptr);
  emptyDescriptionSets(s);
  if (s->group) hxUIGroup::destroy(s->context, s->group);
  s->group = nullptr;
  s->layer = nullptr;
  s->backButton = s->backCaption = s->confirmButton = s->confirmCaption = nullptr;
  s->mainTitle = s->completionLabel = s->completionValue = s->difficultyTitle = s->areaTitle = nullptr;
  s->logoBackdrop = s->logoImage = nullptr;
  s->built = 0;
}
