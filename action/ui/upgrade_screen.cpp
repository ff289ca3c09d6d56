/*
 * Builds and runs the upgrade shop screen. Build sets every field and loads the sounds and caption
 * atlases. It then makes the dimmed bars, the soul counter, the header, a tab strip chained child
 * to child, and six list panes with their rows, tints the prices and switches silently to the item
 * tab. Each frame, update turns tab clicks, the left and right actions and the cap buttons into
 * switchTab calls, feeds input to the screen and to the current pane only, and steps the
 * demonstrations. switchTab re-sends the new pane's kept selection to the owner. buildVertices,
 * draw and resize walk the same groups, and destroy releases everything and resets the fields.
 */
#include "action/ui/upgrade_screen.h"

#include <algorithm>

#include "action/data/input_actions.h"
#include "action/data/progress.h"
#include "action/ui/main_menu_screen.h"
#include "action/ui/screen_common.h"
#include "action/ui/upgrade_prices.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/render/texture_cache.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {

constexpr float kWhite[4] = {1, 1, 1, 1};
// White with zero alpha, so a new price item stays invisible until the list fades its row in.
constexpr float kClear[4] = {1, 1, 1, 0};
// The pressed tint given to the back and confirm captions.
constexpr float kPressed[4] = {0.3f, 0.3f, 0.3f, 0.35f};
// The shade written to a price's RGB when the player cannot afford it.
constexpr float kDimmed = 0.35f;
// The alpha given to the current tab's sprite and to every other tab; switchTab writes one of the
// two to each tab.
constexpr float kTabOn = 1.0f, kTabOff = 0.325f;
constexpr uint32_t kTopLeft = AnchorTop | AnchorLeft;

// Every pane callback receives the screen itself as its user pointer, because build passes s to
// each pane.
hxUpgradeScreen* screenOf(void* user) { return static_cast<hxUpgradeScreen*>(user); }
// Converts pixel coordinates in a 1024-pixel atlas into UVs.
hxUIPoint uv(float u, float v) { return hxUIAtlasUV(u, v, 1024); }

// The tab strip: tags, shop-atlas corners and x after the left inset, in tab order.
struct TabArt {
  uint32_t tag;
  float x0, y0, x1, y1;
  // The offset added to the left inset. A tab that is not available still sits at its own offset.
  float x;
};
// Indexed by tab number, so the order must match hxUpgradeTab, kTitles and build's kOnSelect.
const TabArt kTabs[hxUpgradeTabCount] = {
    {hxFourCC("item"), 1, 91, 52, 142, 48},    {hxFourCC("skil"), 54, 91, 105, 142, 113},
    {hxFourCC("swrd"), 107, 91, 158, 142, 178}, {hxFourCC("axe"), 265, 91, 316, 142, 243},
    {hxFourCC("scyt"), 318, 91, 369, 142, 308}, {hxFourCC("cstm"), 371, 91, 421, 142, 373},
};

// Pane titles: caption atlas (0..2 for 1..3) and pixel rectangle, in tab order.
struct Title {
  // An index into captionAtlases, not a texture.
  uint32_t atlas;
  float rect[4];
};
const Title kTitles[hxUpgradeTabCount] = {
    {0, {770, 700, 935, 739}}, {0, {770, 748, 935, 788}}, {0, {770, 795, 935, 835}},
    {0, {770, 843, 935, 883}}, {0, {770, 897, 935, 948}}, {2, {729, 13, 1024, 53}},
};

// A pane's first selection, silent; nothing for an empty list.
void selectFirst(hxUpgradeListPane* pane, int64_t row) {
  // An empty list has size 0, so nothing is selected and the pane keeps its current selection.
  if (row < int64_t(pane->list.rows.size)) hxUIScrollList::select(&pane->list, row, false);
}

// The selected row's entry of an id list, or -1 for none.
int32_t selectedId(const hxUpgradeListPane& pane, const hxUpgradeIdList& ids) {
  const int64_t s = pane.list.selected;
  // A selection of -1, or one beyond the id list, gives -1; each caller skips its owner callback
  // on that.
  return s >= 0 && uint64_t(s) < ids.size ? ids[uint64_t(s)] : -1;
}

}  // namespace

hxUIItem* hxUpgradeScreen::createPriceItem(hxUIContext* context, uint32_t price) {
  // The number item stores the price negated: 0u - price wraps, so a price of 4000 is held as
  // -4000, and tintPriceList negates it back to 4000.
  return hxUIItemNumber::create(context, hxFourCC("prce"), {19, 30}, hxUIAtlasUV(0, 0), hxUIAtlasUV(19, 30),
                                hxUIAtlasUV(135, 211), hxUIAtlasUV(185, 255), kClear, AnchorTop | AnchorRight,
                                hxUIIconAtlas, AlignmentRight, int32_t(0u - price));
}

void hxUpgradeScreen::tintPriceList(uint32_t souls, const hxUpgradeItemList& list) {
  for (hxUIItem* item : list) {
    // Undoes createPriceItem's negation. This needs every item in the list to be a number item
    // made there.
    const uint32_t price = 0u - uint32_t(reinterpret_cast<const hxUIItemNumber*>(item)->value);
    // The comparison is strict, so a price equal to the soul total shows white.
    const float shade = price > souls ? kDimmed : 1.0f;
    // Only RGB changes; colour[3] stays under the list's row fading.
    item->colour[0] = item->colour[1] = item->colour[2] = shade;
  }
}

void hxUpgradeScreen::setRowAffordability(hxUpgradeScreen* s, uint32_t souls) {
  // Every list of price items is tinted. The item counts ("curN") are left alone.
  for (const hxUpgradeItemList* list :
       {&s->itemPriceItems, &s->skillPriceItems, &s->sword.priceItems, &s->axe.priceItems, &s->scythe.priceItems})
    tintPriceList(souls, *list);
}

void hxUpgradeScreen::playSound(hxUpgradeScreen* s, hxAudioSound* sound) {
  hxUIPlaySound(s->audioManager, s->soundTarget, sound);
}

bool hxUpgradeScreen::build(hxUpgradeScreen* s, hxHeap* heap, const hxInputSystem* input, hxGfxEngine* gfx,
                            hxAudioManager* audio, hxAudioEmitterSet* soundTarget, hxUIContext* context,
                            hxTextureCache* textureCache, int32_t language, const hxPlayerProgress* progress,
                            const hxUpgradeCallbacks& callbacks, void* user) {
  // 1. Callbacks, fields and sounds.
  s->callbacks = callbacks;
  s->callbackUser = user;
  s->heap = heap;
  s->context = context;
  const uint32_t lang = hxUINormaliseLanguage(language);
  s->language = int32_t(lang);
  s->audioManager = audio;
  s->soundTarget = soundTarget;
  s->textureCache = textureCache;
  s->currentTab = UpgradeTabNone;
  s->built = 0;
  // The lists are cleared and bound to the heap before any step can fail, so destroy finds them in
  // a known state after an early return.
  for (hxUpgradeIdList* ids : {&s->itemIds, &s->skillIds, &s->costumeIds}) {
    ids->clear();
    ids->heap = heap;
  }
  for (hxUpgradeItemList* list : {&s->itemPriceItems, &s->itemCountItems, &s->skillPriceItems}) {
    list->clear();
    list->heap = heap;
  }
  s->skillTimelines.clear();
  s->skillTimelines.heap = heap;
  for (hxUpgradeComboRows* rows : {&s->sword, &s->axe, &s->scythe}) {
    rows->inputLists.clear();
    rows->inputLists.heap = heap;
    rows->inputCounts.clear();
    rows->inputCounts.heap = heap;
    rows->timelines.clear();
    rows->timelines.heap = heap;
    rows->nodeIds.clear();
    rows->nodeIds.heap = heap;
    rows->priceItems.clear();
    rows->priceItems.heap = heap;
    for (hxUpgradeInputSlot& slot : rows->slots) slot = {};
  }
  // Without an audio manager each sound stays null.
  s->soundConfirm = audio ? hxUILoadSound(audio, "ui_confirm") : nullptr;
  s->soundError = audio ? hxUILoadSound(audio, "ui_error") : nullptr;
  s->soundTab = audio ? hxUILoadSound(audio, "ui_pause") : nullptr;
  // Returns with built still 0, so update does nothing. The sounds loaded above are released by
  // destroy.
  if (!progress) {
    hxLogStub("ui: the upgrade shop was given no progress block");
    return false;
  }

  // 2. Caption atlases 2 and 3, held for the screen's life.
  const char* const kCaptionPatterns[3] = {"action/UI/upgrade_text_%s_1/upgrade_text_%s_1.tex",
                                           "action/UI/upgrade_text_%s_2/upgrade_text_%s_2.tex",
                                           "action/UI/upgrade_text_%s_3/upgrade_text_%s_3.tex"};
  // A false from the path formatter ends the build before any texture or item is made.
  for (uint32_t i = 0; i < 3; ++i)
    if (!hxUIFormatLanguagePath(s->captionAtlases[i], sizeof(s->captionAtlases[i]), kCaptionPatterns[i],
                                int32_t(lang)))
      return false;
  const char* cap1 = s->captionAtlases[0];
  // Only atlases 2 and 3 are fetched and held, in textures[0] and textures[1]. Atlas 1 goes by
  // name (cap1) to the items that use it.
  for (uint32_t i = 0; i < 2; ++i) s->textures[i] = textureCache ? textureCache->get(s->captionAtlases[i + 1]) : nullptr;

  // 3. The bars in their shop state.
  const hxPlayerProgress& p = *progress;
  // The slot counts add itemCounts entries 6 and 7 to the extra slot counts.
  if (!hxHudPlayerBars::build(&s->bars, heap, context, uint32_t(p.extraHpSlots) + p.itemCounts[6],
                              uint32_t(p.extraMpSlots) + p.itemCounts[7], p.canUseMagic != 0))
    return false;
  hxHudPlayerBars& bars = s->bars;
  // Current and target alpha are set together, so the bars start dimmed without a fade.
  bars.alpha = bars.alphaTarget = 0.1f;
  bars.hudAlpha = 1.0f;
  if (bars.hpBar) bars.hpBar->end = 1.0f;
  bars.hpFillTarget = 1.0f;
  if (bars.magicGlow) bars.magicGlow->inputFlag = 0;
  // The shop shows no MP glow: its bars sit dimmed behind the panes.
  bars.glowStrength = 0.0f;

  // 4. The screen group and the soul counter.
  s->layer = hxUICreateGroupWithLayer(context, &s->group);
  if (!s->layer) {
    hxLogStub("ui: the upgrade shop cannot be built");
    return false;
  }
  const hxUIEdgeInsets in = hxUIInsets;
  // Placed from the right and top insets; a false here fails the build with the group already
  // made.
  if (!hxHudSoulCounter::build(&s->soulCounter, nullptr, context, s->layer, nullptr, {1290 - in.right, 28 + in.top}))
    return false;
  hxHudSoulCounter& souls = s->soulCounter;
  souls.alpha = souls.alphaTarget = souls.hudAlpha = 1.0f;
  // The shown value, the target and setValue all take the same total, so the counter starts at it
  // rather than counting up.
  souls.shownValue = float(p.souls);
  souls.targetTotal = p.souls;
  hxHudSoulCounter::setValue(&souls, p.souls);

  // 5. The header.
  const float shift = lang == 0 ? 0.0f : 120.0f;
  bool ok = true;
  // Once ok is false, the helper adopts nothing more and returns null, so later steps see the
  // failure.
  auto adopt = [&](hxUIItem* item, hxUIPoint at, hxUIItem* parent) {
    ok = ok && hxUIAdoptItem(context, s->layer, item, at, parent);
    return ok ? item : nullptr;
  };
  s->backButton = hxCreateShopAtlasButton(context, s->layer, hxFourCC("back"), {in.left + 10, 685 - in.bottom},
                                          {51, 51}, {159, 91}, {210, 142}, AnchorBottom | AnchorLeft);
  // From here each step runs only while ok holds, so the first failure skips all the rest.
  ok = s->backButton != nullptr;
  if (ok)
    s->backCaption = adopt(hxUICreateButton(context, hxFourCC("bkTx"), {117, 40}, uv(693, 6), uv(810, 46), kWhite,
                                            kPressed, AnchorBottom | AnchorLeft, cap1),
                           {in.left + 68, 690 - in.bottom}, s->backButton);
  if (ok) hxButtonPromptIcon::init(&s->backPrompt, input, gfx, s->backButton, nullptr, MenuControls, MenuActionCancel);
  if (ok)
    s->confirmButton = hxCreateShopAtlasButton(context, s->layer, hxFourCC("cnfm"),
                                               {1070 + shift - in.right, 685 - in.bottom}, {52, 52}, {211, 90},
                                               {263, 142}, AnchorBottom | AnchorRight);
  ok = ok && s->confirmButton;
  if (ok)
    s->confirmCaption = adopt(hxUICreateButton(context, hxFourCC("cfTx"), {197, 40}, uv(818, 6), uv(1015, 46), kWhite,
                                               kPressed, AnchorBottom | AnchorRight, cap1),
                              {1128 + shift - in.right, 690 - in.bottom}, s->confirmButton);
  if (ok) hxButtonPromptIcon::init(&s->confirmPrompt, input, gfx, s->confirmButton, nullptr, MenuControls, MenuActionConfirm);

  // 6. The tab strip: an unavailable optional tab keeps its slot, only the right cap moves.
  if (ok)
    s->leftCap = hxCreateShopAtlasButton(context, s->layer, hxFourCC("item"), {in.left + 3, in.top + 85}, {56, 56},
                                         {1, 146}, {52, 197}, kTopLeft);
  ok = ok && s->leftCap;
  // The first three tabs are always available; the axe, scythe and costume tabs follow the
  // progress flags.
  const uint8_t available[hxUpgradeTabCount] = {1, 1, 1, p.canUseAxe, p.canUseScythe, p.newCostume};
  uint32_t optional = 0;
  // Each tab becomes a child of the one before it, starting from the left cap, and the right cap
  // closes the chain.
  hxUIItem* previous = s->leftCap;
  for (uint32_t t = 0; t < hxUpgradeTabCount && ok; ++t) {
    const TabArt& a = kTabs[t];
    hxUIItem* tab = hxCreateShopAtlasButton(context, s->layer, a.tag, {in.left + a.x, in.top + 85}, {56, 56},
                                            {a.x0, a.y0}, {a.x1, a.y1}, kTopLeft);
    ok = tab && hxUIItem::addChild(context, previous, tab);
    if (!ok) break;
    s->tabSprites[t] = previous = tab;
    // A hidden tab keeps its position but has inputFlag cleared, which the click and arrow
    // handling in update both test.
    if (!available[t]) {
      tab->visibleFlag = 0;
      tab->inputFlag = 0;
    } else if (t >= 3) {
      // Counts the available tabs from index 3 up; the right cap's position depends only on this
      // count.
      ++optional;
    }
  }
  if (ok)
    s->rightCap = hxCreateShopAtlasButton(context, s->layer, hxFourCC("item"),
                                          {in.left + 31 + 65 * float(3 + optional), in.top + 85}, {56, 56}, {54, 146},
                                          {105, 197}, kTopLeft);
  // The right cap hangs on the last tab made, whether or not that tab is shown.
  ok = ok && s->rightCap && hxUIItem::addChild(context, previous, s->rightCap);

  // 7. The six panes with their rows, each selecting without sound.
  constexpr hxUpgradePaneSelectFn kOnSelect[hxUpgradeTabCount] = {onItemRowSelected,  onSkillRowSelected,
                                                                   onSwordRowSelected, onAxeRowSelected,
                                                                   onScytheRowSelected, onCostumeRowSelected};
  // Each pane is built and titled in tab order. The first failure stops the loop and leaves the
  // later panes unbuilt.
  for (uint32_t t = 0; t < hxUpgradeTabCount && ok; ++t)
    ok = hxUpgradeListPane::build(&s->panes[t], heap, audio, soundTarget, context, kOnSelect[t], s) &&
         hxUpgradeListPane::setTitle(&s->panes[t], context, s->captionAtlases[kTitles[t].atlas],
                                     {kTitles[t].rect[0], kTitles[t].rect[1]}, {kTitles[t].rect[2], kTitles[t].rect[3]});
  ok = ok && buildItemRows(s, progress);
  // Each list gets row 0 selected silently once its rows exist.
  selectFirst(&s->panes[UpgradeTabItems], 0);
  ok = ok && buildSkillRows(s, progress);
  selectFirst(&s->panes[UpgradeTabSkills], 0);
  for (uint32_t w = 0; w < hxUpgradeWeaponCount && ok; ++w) {
    hxUpgradeListPane* pane = &s->panes[UpgradeTabSword + int32_t(w)];
    // The weapon index w maps to the tab UpgradeTabSword + w and to comboRows(s, w).
    hxUpgradeComboRows* rows = comboRows(s, w);
    ok = buildComboRows(s, w, progress);
    for (uint32_t i = 0; i < hxUpgradeMaxInputs && ok; ++i) {
      // The slots step right from x = 680 + 0.55 * in.left. With in.left 0 they sit at 680, 732,
      // 784 and so on; with in.left 60 they start at 713 and step 46.5.
      const hxUIPoint point = {680 + 0.55f * in.left + float(i) * (52 - 0.55f * in.left / 6), 470 - in.bottom};
      // An attached slot becomes part of the pane's detail panel, so destroy frees only slots that
      // never got attached.
      ok = hxUpgradeInputSlot::build(&rows->slots[i], context, point, cap1) &&
           hxUpgradeInputSlot::attach(&rows->slots[i], context, pane);
    }
    selectFirst(pane, 0);
  }
  ok = ok && buildCostumeRows(s, progress);
  // The costume pane starts on the row of the costume in the progress block rather than on row 0.
  selectFirst(&s->panes[UpgradeTabCostume], currentCostumeRow(s, progress));
  if (!ok) {
    hxLogStub("ui: the upgrade shop stopped at an item it could not make");
    return false;
  }

  // 8. Prices tinted by the souls; 9. the first, silent, switch.
  setRowAffordability(s, p.souls < 0 ? 0u : uint32_t(p.souls));
  // built is set before the switch because update tests it. The switch starts from UpgradeTabNone,
  // so it plays no sound.
  s->built = 1;
  switchTab(s, UpgradeTabItems);
  return true;
}

void hxUpgradeScreen::switchTab(hxUpgradeScreen* s, int32_t t) {
  // Choosing the current tab again does nothing, so onTabChanged fires only on a real change.
  if (t == s->currentTab) return;
  if (t < 0 || t >= int32_t(hxUpgradeTabCount)) {
    hxLogStub("ui: no shop tab %d", t);
    return;
  }
  for (int32_t i = 0; i < int32_t(hxUpgradeTabCount); ++i)
    if (s->tabSprites[i]) s->tabSprites[i]->colour[3] = i == t ? kTabOn : kTabOff;
  const int32_t previous = s->currentTab;
  s->currentTab = t;
  const hxUpgradeCallbacks& cb = s->callbacks;
  const hxUpgradeListPane& pane = s->panes[t];
  // The new pane's kept selection is re-reported so the owner's detail matches the tab. List tabs
  // go through their row callbacks; combo tabs clear the input slots and reselect the row.
  switch (t) {
    case UpgradeTabItems:
      if (pane.list.selected >= 0) onItemRowSelected(pane.list.selected, s);
      break;
    case UpgradeTabSkills:
      if (pane.list.selected >= 0) onSkillRowSelected(pane.list.selected, s);
      break;
    case UpgradeTabCostume:
      if (pane.list.selected >= 0) onCostumeRowSelected(pane.list.selected, s);
      break;
    default: {
      // After the range check, only tabs 2 to 4 reach this case, giving weapons 0, 1 and 2.
      const uint32_t weapon = uint32_t(t - UpgradeTabSword);
      resetComboSlots(s, weapon);
      selectComboRow(s, weapon, pane.list.selected);
      break;
    }
  }
  if (cb.onTabChanged) cb.onTabChanged(t, s->callbackUser);
  // Skipped only for the first switch made by build, when there was no previous tab.
  if (previous != UpgradeTabNone) playSound(s, s->soundTab);
}

void hxUpgradeScreen::update(hxUpgradeScreen* s, const hxTimer* timer, const hxInputSystem* input) {
  // A failed or unfinished build leaves the screen inert.
  if (!s->built) return;
  const float dt = timer->scaledDtF32;
  // 1. Tab clicks.
  for (int32_t t = 0; t < int32_t(hxUpgradeTabCount); ++t) {
    hxUIItem* tab = s->tabSprites[t];
    // Hidden tabs have inputFlag 0, so they ignore clicks.
    if (tab->inputFlag && hxUIItemButton::isJustRelease(tab)) switchTab(s, t);
  }
  // 2-4. The keys and the caps move to the next available tab on their side.
  const bool right = hxUIActionReleased(input, MenuActionRight) || hxUIItemButton::isJustRelease(s->rightCap);
  const bool left = hxUIActionReleased(input, MenuActionLeft) || hxUIItemButton::isJustRelease(s->leftCap);
  if (right) {
    // The search runs right to the next tab with input enabled; if none is found the tab stays.
    // Right is handled before left, so both in one frame move right and then left from the new
    // tab.
    for (int32_t t = s->currentTab + 1; t < int32_t(hxUpgradeTabCount); ++t)
      if (s->tabSprites[t]->inputFlag) {
        switchTab(s, t);
        break;
      }
  }
  if (left) {
    for (int32_t t = s->currentTab - 1; t >= 0; --t)
      if (s->tabSprites[t]->inputFlag) {
        switchTab(s, t);
        break;
      }
  }
  // 5. Input and the widgets.
  if (s->bars.group) hxUIGroup::handleInput(s->bars.group, input, nullptr);
  hxHudPlayerBars::update(&s->bars, timer);
  hxUIGroup::handleInput(s->group, input, nullptr);
  // Only the current pane gets input, so hidden panes neither scroll nor change selection.
  if (s->currentTab >= 0 && s->currentTab < int32_t(hxUpgradeTabCount)) {
    hxUpgradeListPane& pane = s->panes[s->currentTab];
    hxUIGroup::handleInput(pane.group, input, nullptr);
    hxUIScrollList::update(&pane.list, timer, input);
  }
  hxHudSoulCounter::update(&s->soulCounter, timer);
  // 6-7. The pressed tint and the prompts.
  hxTintButtonPair(s->confirmButton, s->confirmCaption);
  hxTintButtonPair(s->backButton, s->backCaption);
  hxButtonPromptIcon::update(&s->backPrompt, input, dt);
  hxButtonPromptIcon::update(&s->confirmPrompt, input, dt);
  // 8-9. The demonstrations of the tab on screen.
  animateSwordList(s, timer);
  animateAxeList(s, timer);
  animateScytheList(s, timer);
  if (s->currentTab == UpgradeTabSkills) {
    const int64_t row = s->panes[UpgradeTabSkills].list.selected;
    // Only the selected skill's demonstration advances, and only while the skill tab is shown; the
    // index is checked against the timeline count.
    if (row >= 0 && uint64_t(row) < s->skillTimelines.size)
      hxUpgradeDemoTimeline::step(s->skillTimelines[uint64_t(row)], dt);
  }
}

// The index argument is unused; the id comes from the pane's current selection, checked against
// itemIds.
void hxUpgradeScreen::onItemRowSelected(int64_t, void* user) {
  hxUpgradeScreen* s = screenOf(user);
  const int32_t id = selectedId(s->panes[UpgradeTabItems], s->itemIds);
  if (id >= 0 && s->callbacks.onItemSelected) s->callbacks.onItemSelected(id, s->callbackUser);
}

void hxUpgradeScreen::onSkillRowSelected(int64_t, void* user) {
  hxUpgradeScreen* s = screenOf(user);
  const int32_t id = selectedId(s->panes[UpgradeTabSkills], s->skillIds);
  if (id < 0) return;
  // The selected skill's demonstration restarts before the owner hears of the new skill.
  const uint64_t row = uint64_t(s->panes[UpgradeTabSkills].list.selected);
  if (row < s->skillTimelines.size) hxUpgradeDemoTimeline::restart(s->skillTimelines[row]);
  if (s->callbacks.onSkillSelected) s->callbacks.onSkillSelected(id, s->callbackUser);
}

// The combo callbacks pass the row index on unchanged to the weapon's select routine.
void hxUpgradeScreen::onSwordRowSelected(int64_t index, void* user) { selectSwordRow(screenOf(user), index); }
void hxUpgradeScreen::onAxeRowSelected(int64_t index, void* user) { selectAxeRow(screenOf(user), index); }
void hxUpgradeScreen::onScytheRowSelected(int64_t index, void* user) { selectScytheRow(screenOf(user), index); }

void hxUpgradeScreen::onCostumeRowSelected(int64_t, void* user) {
  hxUpgradeScreen* s = screenOf(user);
  const int32_t id = selectedId(s->panes[UpgradeTabCostume], s->costumeIds);
  if (id >= 0 && s->callbacks.onCostumeSelected) s->callbacks.onCostumeSelected(id, s->callbackUser);
}

void hxUpgradeScreen::buildVertices(hxUpgradeScreen* s, hxDynamicBuffer* buffer) {
  // With no screen group the build stopped before step 4, and nothing is emitted.
  if (!s->group) return;
  hxHudPlayerBars::buildVertices(&s->bars, buffer);
  if (s->currentTab >= 0 && s->currentTab < int32_t(hxUpgradeTabCount)) {
    hxUpgradeListPane& pane = s->panes[s->currentTab];
    if (pane.group)
      for (hxUILayer* layer : pane.group->layers) hxUILayer::buildVertices(layer, buffer, s->context->fontManager);
    hxUIScrollList::buildVertices(&pane.list, buffer);
  }
  for (hxUILayer* layer : s->group->layers) hxUILayer::buildVertices(layer, buffer, s->context->fontManager);
}

void hxUpgradeScreen::draw(hxUpgradeScreen* s, hxGfxRenderLayer* renderLayer) {
  if (!s->group) return;
  // The bars are skipped once their alpha reaches 0.
  if (s->bars.group && s->bars.alpha > 0.0f) hxUIGroup::render(s->bars.group, renderLayer);
  if (s->currentTab >= 0 && s->currentTab < int32_t(hxUpgradeTabCount)) {
    hxUpgradeListPane& pane = s->panes[s->currentTab];
    if (pane.group) hxUIGroup::render(pane.group, renderLayer);
    if (pane.list.group) hxUIGroup::render(pane.list.group, renderLayer);
  }
  // The screen group renders after the pane and its list.
  hxUIGroup::render(s->group, renderLayer);
}

void hxUpgradeScreen::resize(hxUpgradeScreen* s, float width, float height) {
  if (s->bars.group) hxUIGroup::resize(s->bars.group, width, height);
  if (s->group) hxUIGroup::resize(s->group, width, height);
  // Every pane is resized, not only the current one, so a later tab switch finds its layout
  // already sized.
  for (hxUpgradeListPane& pane : s->panes) {
    if (pane.group) hxUIGroup::resize(pane.group, width, height);
    if (pane.list.group) hxUIGroup::resize(pane.list.group, width, height);
  }
}

void hxUpgradeScreen::destroy(hxUpgradeScreen* s, hxHeap*, hxAudioManager* audio, hxGfxEngine* gfx,
                              hxUIContext* context, hxTextureCache* textureCache) {
  // A prompt is released only when its sprite was made, so a build that failed early releases
  // nothing here.
  if (s->backPrompt.sprite) hxButtonPromptIcon::release(&s->backPrompt, nullptr, gfx);
  if (s->confirmPrompt.sprite) hxButtonPromptIcon::release(&s->confirmPrompt, nullptr, gfx);
  s->backPrompt = s->confirmPrompt = {};
  for (hxAudioSound** sound : {&s->soundConfirm, &s->soundError, &s->soundTab}) {
    if (audio && *sound) audio->releaseSound(*sound);
    *sound = nullptr;
  }
  // Releases the two held caption textures when a cache was given, then clears both pointers
  // either way.
  for (hxTexture*& texture : s->textures) {
    if (textureCache && texture) textureCache->release(texture);
    texture = nullptr;
  }
  // Destroying the screen group frees the header, the tab strip and the caps, whose pointers are
  // nulled further down.
  if (s->group) hxUIGroup::destroy(context, s->group);
  s->group = nullptr;
  s->layer = nullptr;
  hxHudPlayerBars::destroy(&s->bars);
  // Slots not in a pane are freed here; attached ones go with their pane's layer.
  for (uint32_t w = 0; w < hxUpgradeWeaponCount; ++w) {
    for (hxUpgradeInputSlot& slot : comboRows(s, w)->slots) {
      // Attached slots are freed with their pane's layer when hxUpgradeListPane::destroy runs
      // below.
      if (!slot.attached && context) hxUpgradeInputSlot::destroy(&slot, context);
      slot = {};
    }
    // A null heap means build never reached step 1, so there are no row records to free.
    if (s->heap) freeComboRows(s, w);
  }
  if (s->heap) freeSkillRows(s);
  for (hxUpgradeListPane& pane : s->panes) hxUpgradeListPane::destroy(&pane, audio);
  for (hxUpgradeIdList* ids : {&s->itemIds, &s->skillIds, &s->costumeIds}) ids->clear();
  for (hxUpgradeItemList* list : {&s->itemPriceItems, &s->itemCountItems, &s->skillPriceItems}) list->clear();
  // Every pointer and the tab go back to their unbuilt values, leaving update inert until the next
  // build.
  s->backButton = s->backCaption = s->confirmButton = s->confirmCaption = s->leftCap = s->rightCap = nullptr;
  for (hxUIItem*& tab : s->tabSprites) tab = nullptr;
  s->soulCounter = {};
  s->currentTab = UpgradeTabNone;
  s->built = 0;
}
