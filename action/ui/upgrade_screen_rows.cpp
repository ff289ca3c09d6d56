// The upgrade shop's rows: the items, skills and costumes tabs, the three combo trees with their
// input displays, the demonstrations' callbacks and the rebuilds after a purchase.
#include <algorithm>
#include <cassert>

#include "action/data/progress.h"
#include "action/ui/screen_common.h"
#include "action/ui/upgrade_prices.h"
#include "action/ui/upgrade_screen.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {

// Builds and maintains the upgrade shop's list rows from the player's progress. Each build walks a
// static art table (items, skills, costumes) or a weapon's combo tree, adds one list entry per row
// it shows, and hangs name, price and count items on that entry's button. Per-row data sits in
// parallel lists on the screen (ids, price items, input copies, counts, demonstration timelines),
// so a pane's selected row index reads all of them. Selecting a combo row loads its inputs into
// the input slots and restarts its timeline, whose key and end callbacks pop or reset the slots
// and forward to the owner. A rebuild frees those lists, clears the pane, builds again and
// restores the pane's mark.
constexpr float kWhite[4] = {1, 1, 1, 1};
constexpr float kClear[4] = {1, 1, 1, 0};
constexpr uint32_t kTopLeft = AnchorTop | AnchorLeft;
constexpr uint32_t kTopRight = AnchorTop | AnchorRight;
constexpr const char* kShopAtlas = "action/UI/upgrade/upgrade.tex";
// Seconds a popped glyph takes to shrink back: in animateComboList the scale runs from 2.5 at
// popTimer 0, through 1.75 at 0.075, to 1 at 0.15.
constexpr float kPopTime = 0.15f;

// Timeline callbacks carry the screen as their user pointer; this turns it back into the screen.
hxUpgradeScreen* screenOf(void* user) { return static_cast<hxUpgradeScreen*>(user); }
// Turns pixel coordinates in a 1024-pixel atlas into the UV form that image items take.
hxUIPoint uv(float u, float v) { return hxUIAtlasUV(u, v, 1024); }
// Width and height of an {x0, y0, x1, y1} rectangle; e.g. item name {770, 60, 1023, 102} gives 253
// x 42.
hxUIPoint rectSize(const float r[4]) { return {r[2] - r[0], r[3] - r[1]}; }

// The glyphs of a node's input string: atlas (null: the language's caption atlas 1), pixel
// rectangle, atlas size and the scale they take in a row.
struct GlyphArt {
  const char* atlas;
  float rect[4];
  float atlasSize;
  float rowScale;
};
// Indexed by the glyph ids that combo nodes' inputs hold; the last two entries take the caption
// atlas passed in.
const GlyphArt kGlyphs[hxUpgradeGlyphCount] = {
    {hxUIIconAtlas, {65, 82, 129, 142}, 256, 0.7f},  {hxUIIconAtlas, {1, 82, 65, 142}, 256, 0.7f},
    {kShopAtlas, {228, 67, 248, 87}, 512, 0.8f},     {nullptr, {770, 603, 840, 636}, 1024, 0.6f},
    {nullptr, {770, 651, 840, 684}, 1024, 0.6f},
};
// The order a slot's items join the detail panel.
constexpr int32_t kSlotOrder[hxUpgradeGlyphCount] = {2, 0, 1, 3, 4};

// Sizes the image as scale times the glyph's pixel rectangle, tagged "icon" and anchored top-left;
// e.g. glyph 0 at scale 0.7 is 44.8 x 42. The caller keeps glyph inside the table.
hxUIItem* glyphItem(hxUIContext* context, int32_t glyph, float scale, const float colour[4], const char* caption1) {
  const GlyphArt& g = kGlyphs[glyph];
  const float* r = g.rect;
  return hxUIItemImage::create(context, hxFourCC("icon"), {scale * (r[2] - r[0]), scale * (r[3] - r[1])},
                               hxUIAtlasUV(r[0], r[1], g.atlasSize), hxUIAtlasUV(r[2], r[3], g.atlasSize), colour,
                               kTopLeft, g.atlas ? g.atlas : caption1);
}

// Pixel rectangles of an item's name and description in the caption atlas; needsMagic leaves the
// row out unless the progress allows magic.
struct ItemRow {
  float name[4], description[4];
  bool needsMagic;
};
// Indexed by item id.
const ItemRow kItems[hxShopItemCount] = {
    {{770, 60, 1023, 102}, {0, 1, 570, 81}, false},    {{770, 104, 1023, 146}, {0, 83, 570, 173}, false},
    {{770, 149, 1023, 191}, {0, 174, 570, 264}, false}, {{770, 199, 1023, 241}, {0, 265, 570, 345}, true},
    {{770, 250, 1023, 292}, {0, 346, 570, 436}, true},  {{770, 298, 1023, 340}, {0, 438, 570, 528}, true},
    {{770, 342, 1023, 385}, {0, 529, 570, 619}, false}, {{770, 389, 1023, 432}, {0, 619, 570, 709}, true},
};

// A turned name is made as a turned sprite; durations holds durationCount entries that become the
// skill's demonstration timeline.
struct SkillRow {
  float name[4];
  bool turned;
  float description[4];
  uint32_t durationCount;
  float durations[4];
};
// Indexed by skill id, the same order buildSkillRows' listed array follows.
const SkillRow kSkills[hxSkillCount] = {
    {{770, 550, 973, 593}, false, {0, 842, 620, 932}, 2, {1.45f, 0.78f}},
    {{940, 671, 973, 746}, true, {0, 480, 620, 612}, 3, {0.3f, 0.24f, 0.19f}},
    {{980, 501, 1023, 654}, true, {0, 619, 620, 699}, 3, {0.3f, 0.2f, 0.3f}},
    {{980, 501, 1023, 654}, true, {0, 387, 620, 472}, 4, {0.3f, 0.2f, 0.5f, 0.3f}},
    {{770, 443, 1023, 477}, false, {0, 710, 620, 842}, 3, {0.3f, 2.5f, 0.95f}},
    {{770, 498, 973, 540}, false, {0, 934, 620, 1024}, 2, {0.3f, 0.15f}},
};
// A second name piece, used only by the Skill_AirDodge2 row, at (203, 11) from the row.
constexpr float kSkill3Suffix[4] = {940, 604, 972, 631};

struct CostumeRow {
  float name[4], description[4];
};
// Indexed by costume id.
const CostumeRow kCostumes[hxCostumeCount] = {
    {{727, 81, 1024, 124}, {0, 8, 620, 103}},
    {{727, 131, 1024, 174}, {0, 109, 620, 157}},
    {{727, 184, 1024, 218}, {0, 163, 620, 255}},
    {{727, 232, 1024, 265}, {0, 264, 620, 359}},
};

// Per weapon: its tab, owned bytes, price function and timeline callbacks.
struct Weapon {
  // The pane index in s->panes that holds this weapon's rows.
  int32_t tab;
  // The price of tree node n.
  uint32_t (*price)(uint32_t node);
  // Key and end callbacks given to each demonstration timeline made for this weapon's rows.
  void (*onKey)(uint32_t key, void* user);
  void (*onEnd)(void* user);
};
// Any weapon other than sword or axe reads the scythe's bytes; buildComboRows indexes them by tree
// node, and nonzero means owned.
const uint8_t* ownedNodes(const hxPlayerProgress* p, uint32_t weapon) {
  return weapon == UpgradeWeaponSword ? p->swordNodes : weapon == UpgradeWeaponAxe ? p->axeNodes : p->scytheNodes;
}
// Indexed by weapon, like comboRows and ownedNodes.
const Weapon kWeapons[hxUpgradeWeaponCount] = {
    {UpgradeTabSword, hxUpgradeSwordComboPrice, hxUpgradeScreen::onSwordDemoKey, hxUpgradeScreen::onSwordDemoEnd},
    {UpgradeTabAxe, hxUpgradeAxeComboPrice, hxUpgradeScreen::onAxeDemoKey, hxUpgradeScreen::onAxeDemoEnd},
    {UpgradeTabScythe, hxUpgradeScytheComboPrice, hxUpgradeScreen::onScytheDemoKey, hxUpgradeScreen::onScytheDemoEnd},
};

// An item of a row: in the list's layer, at the design point, under the parent.
hxUIItem* adoptRowItem(hxUpgradeScreen* s, int32_t tab, hxUIItem* item, hxUIPoint at, hxUIItem* parent) {
  // Returns the item itself on success so callers can chain it as a parent, and null otherwise.
  return hxUIAdoptItem(s->context, s->panes[tab].list.layer, item, at, parent) ? item : nullptr;
}

// A row's content is hung on its button while the button stands apart from the list: each
// attachment then lays out the row's few items rather than the whole list. The button goes back
// to the end of its parent's children, where the list added it.
struct LoneRow {
  hxUIContext* context;
  hxUIItem* button;
  hxUIItem* parent;
  // The parent is read before detaching; a button with no parent is neither removed nor added
  // back.
  LoneRow(hxUIContext* c, hxUIItem* b) : context(c), button(b), parent(b->parent) {
    if (parent) hxUIItem::removeChild(context, parent, button);
  }
  // Runs when the add function leaves, on early failure returns too, so the button rejoins its
  // parent on every path.
  ~LoneRow() {
    if (parent) hxUIItem::addChild(context, parent, button);
  }
  // Copies are deleted so the button is added back only once.
  LoneRow(const LoneRow&) = delete;
  LoneRow& operator=(const LoneRow&) = delete;
};

// The row's price number at (x + 590, y + 15) under the row button, hidden when not shown.
hxUIItem* addPrice(hxUpgradeScreen* s, int32_t tab, const hxUIScrollListAdded& row, uint32_t price, bool shown,
                   hxUpgradeItemList* list) {
  hxUIItem* item = adoptRowItem(s, tab, hxUpgradeScreen::createPriceItem(s->context, price),
                                {row.position.x + 590, row.position.y + 15}, row.row->button);
  if (!item) return nullptr;
  // A hidden price is still made and listed, so the list keeps one price item per row.
  item->visibleFlag = shown ? 1 : 0;
  // On a failed push the item stays adopted under the row but the caller gets null and treats the
  // row as failed.
  if (!list->pushBack(item)) {
    hxLogStub("ui: a shop price list cannot grow");
    return nullptr;
  }
  return item;
}

// Right-aligned digits, 19 x 30 each, from the icon atlas, anchored top-right and drawn in kClear
// like the row names.
hxUIItem* countNumber(hxUIContext* context, const char* tag, int32_t value) {
  return hxUIItemNumber::create(context, hxFourCC(tag), {19, 30}, hxUIAtlasUV(0, 31), hxUIAtlasUV(19, 61),
                                hxUIAtlasUV(209, 31), hxUIAtlasUV(228, 61), kClear, kTopRight, hxUIIconAtlas,
                                AlignmentRight, value);
}

// The selected row of a pane within rows entries, or -1.
int64_t selectedRow(const hxUpgradeListPane& pane, uint64_t rows) {
  // E.g. selection 3 with 3 rows gives -1; a negative selection also gives -1.
  const int64_t s = pane.list.selected;
  return s >= 0 && uint64_t(s) < rows ? s : -1;
}

// Destroys each timeline and empties the list, so the next build starts again at index 0.
void freeTimelines(hxHeap* heap, hxUpgradeTimelineList* list) {
  for (hxUpgradeDemoTimeline* t : *list) hxUpgradeDemoTimeline::destroy(heap, t);
  list->clear();
}

}  // namespace

// ---- input slots

bool hxUpgradeInputSlot::build(hxUpgradeInputSlot* slot, hxUIContext* context, hxUIPoint point,
                               const char* captionAtlas1) {
  *slot = {};
  // shown starts on the pause glyph, which is also the only visible item after the build.
  slot->shown = UpgradeGlyphPause;
  for (int32_t g = 0; g < int32_t(hxUpgradeGlyphCount); ++g) {
    // Slot glyphs are 1.35 times their row size.
    hxUIItem* item = glyphItem(context, g, 1.35f * kGlyphs[g].rowScale, kWhite, captionAtlas1);
    if (!item) {
      hxLogStub("ui: an input slot of the shop cannot be made");
      // destroy frees the items made so far, since attached is still 0 at this point.
      destroy(slot, context);
      return false;
    }
    // Centres the item on point: glyph 0 at 1.35 x 0.7 = 0.945 is 60.48 x 56.7, so its corner is
    // point minus (30.24, 28.35).
    hxUIItem::setScreenPosition(context, item, {point.x - item->size.x / 2, point.y - item->size.y / 2});
    item->visibleFlag = g == UpgradeGlyphPause ? 1 : 0;
    slot->glyphs[g] = item;
  }
  return true;
}

bool hxUpgradeInputSlot::attach(hxUpgradeInputSlot* slot, hxUIContext* context, hxUpgradeListPane* pane) {
  // An attached slot reports true again; an unbuilt slot (glyph 0 null) or a pane without a detail
  // panel reports false and changes nothing.
  if (slot->attached || !slot->glyphs[0] || !pane->detailPanel) return slot->attached != 0;
  for (int32_t g : kSlotOrder) {
    hxUIItem* item = slot->glyphs[g];
    // Each item joins the layer's item list first and then becomes a child of the detail panel.
    if (!pane->layer->items.pushBack(item)) {
      hxLogStub("ui: the shop's input slot cannot join its pane");
      // Undoes only the glyphs that joined before g, walking the same order and stopping at g.
      for (int32_t h : kSlotOrder) {
        if (h == g) break;
        hxUIItem::removeChild(context, pane->detailPanel, slot->glyphs[h]);
        hxUpgradeListPane::unlist(pane->layer, slot->glyphs[h]);
      }
      return false;
    }
    hxUIItem::addChild(context, pane->detailPanel, item);
  }
  slot->attached = 1;
  return true;
}

void hxUpgradeInputSlot::detach(hxUpgradeInputSlot* slot, hxUIContext* context, hxUpgradeListPane* pane) {
  // Does nothing for an unattached slot, so rebuildComboList can detach every slot without
  // checking.
  if (!slot->attached) return;
  for (int32_t g : kSlotOrder) {
    hxUIItem::removeChild(context, pane->detailPanel, slot->glyphs[g]);
    hxUpgradeListPane::unlist(pane->layer, slot->glyphs[g]);
  }
  slot->attached = 0;
}

// A glyph outside the table, such as -1, hides every item; selectComboRow uses -1 for unused
// slots.
void hxUpgradeInputSlot::show(hxUpgradeInputSlot* slot, int32_t glyph) {
  for (int32_t g = 0; g < int32_t(hxUpgradeGlyphCount); ++g)
    if (slot->glyphs[g]) slot->glyphs[g]->visibleFlag = g == glyph ? 1 : 0;
}

// After the reset glyphs are null and attached is 0, so a second destroy frees nothing.
void hxUpgradeInputSlot::destroy(hxUpgradeInputSlot* slot, hxUIContext* context) {
  // Attached items belong to the pane's layer.
  if (!slot->attached)
    for (hxUIItem* item : slot->glyphs)
      if (item) hxUIItem::destroy(context, context->gfxEngine, item);
  *slot = {};
}

// ---- items

// The language's atlases were named at build; the language argument is the screen's own.
bool hxUpgradeScreen::addItemRow(hxUpgradeScreen* s, int32_t, hxUIContext* context, int32_t item, const float name[4],
                                 uint32_t owned, uint32_t maxCount, uint32_t price, const float description[4]) {
  // Item names and descriptions both come from the first caption atlas.
  const char* caption1 = s->captionAtlases[0];
  hxUpgradeListPane* pane = &s->panes[UpgradeTabItems];
  hxUIScrollListAdded row{};
  // itemIds gets one id per row in list order, which maps a selected row back to its item id once
  // magic items are skipped.
  if (!s->itemIds.pushBack(item) ||
      !hxUpgradeListPane::addEntry(pane, &row, context, caption1, 1024, {description[0], description[1]},
                                   {description[2], description[3]}, false))
    return false;
  // Held until return, so every item below is adopted while the button stands outside the list.
  const LoneRow lone(context, row.row->button);
  const hxUIPoint P = row.position;
  // The name sits 40 right and 10 down from the row's design point.
  bool ok = adoptRowItem(s, UpgradeTabItems,
                         hxUIItemImage::create(context, hxFourCC("name"), rectSize(name), uv(name[0], name[1]),
                                               uv(name[2], name[3]), kClear, kTopLeft, caption1),
                         {P.x + 40, P.y + 10}, row.row->button) != nullptr;
  // The price shows only while owned < maxCount, e.g. 3 of 3 hides it; the max count, slash and
  // owned count below are children of the price item, not of the button.
  hxUIItem* priceItem = ok ? addPrice(s, UpgradeTabItems, row, price, owned < maxCount, &s->itemPriceItems) : nullptr;
  ok = priceItem != nullptr;
  ok = ok && adoptRowItem(s, UpgradeTabItems, countNumber(context, "maxN", int32_t(maxCount)), {P.x + 465, P.y + 15},
                          priceItem);
  ok = ok && adoptRowItem(s, UpgradeTabItems,
                          hxUIItemImage::create(context, hxFourCC("slah"), {14, 30}, hxUIAtlasUV(492, 63, 512),
                                                hxUIAtlasUV(506, 90, 512), kClear, kTopRight, kShopAtlas),
                          {P.x + 430, P.y + 17}, priceItem);
  hxUIItem* count =
      ok ? adoptRowItem(s, UpgradeTabItems, countNumber(context, "curN", int32_t(owned)), {P.x + 427, P.y + 15},
                        priceItem)
         : nullptr;
  // The row succeeds only with the owned-count item made and listed; any earlier failure leaves
  // count null.
  return count && s->itemCountItems.pushBack(count);
}

bool hxUpgradeScreen::buildItemRows(hxUpgradeScreen* s, const hxPlayerProgress* p) {
  bool ok = true;
  // Stops at the first failed row; rows already added stay in the pane.
  for (uint32_t item = 0; item < hxShopItemCount && ok; ++item) {
    // Skipping a magic item shifts every later row index, which itemIds accounts for.
    if (kItems[item].needsMagic && !p->canUseMagic) continue;
    const uint32_t owned = p->itemCounts[item];
    // The price is read for the current owned count, so it follows each purchase once the rows are
    // rebuilt.
    ok = addItemRow(s, s->language, s->context, int32_t(item), kItems[item].name, owned, hxUpgradeItemMaxCount[item],
                    hxUpgradeItemPrice(item, owned), kItems[item].description);
  }
  return ok;
}

// ---- skills

bool hxUpgradeScreen::addSkillRow(hxUpgradeScreen* s, int32_t, hxUIContext* context, int32_t skill,
                                  const float name[4], bool turned, uint32_t price, const float description[4]) {
  const char* caption1 = s->captionAtlases[0];
  hxUpgradeListPane* pane = &s->panes[UpgradeTabSkills];
  hxUIScrollListAdded row{};
  // The description comes from the third caption atlas while the name below uses the first.
  if (!s->skillIds.pushBack(skill) ||
      !hxUpgradeListPane::addEntry(pane, &row, context, s->captionAtlases[2], 1024, {description[0], description[1]},
                                   {description[2], description[3]}, false))
    return false;
  const LoneRow lone(context, row.row->button);
  const hxUIPoint P = row.position;
  hxUIItem* nameItem =
      turned ? hxUICreateTurnedSprite(context, hxFourCC("name"), rectSize(name), uv(name[0], name[1]),
                                      uv(name[2], name[3]), kClear, kTopLeft, caption1)
             : hxUIItemImage::create(context, hxFourCC("name"), rectSize(name), uv(name[0], name[1]),
                                     uv(name[2], name[3]), kClear, kTopLeft, caption1);
  nameItem = adoptRowItem(s, UpgradeTabSkills, nameItem, {P.x + 40, P.y + 10}, row.row->button);
  bool ok = nameItem != nullptr;
  // The suffix is a child of the name item, placed at (203, 11) from the row, 163 right and 1 down
  // from the name.
  if (ok && skill == Skill_AirDodge2) {
    const float* r = kSkill3Suffix;
    ok = adoptRowItem(s, UpgradeTabSkills,
                      hxUICreateTurnedSprite(context, hxFourCC("name"), rectSize(r), uv(r[0], r[1]), uv(r[2], r[3]),
                                             kClear, kTopLeft, caption1),
                      {P.x + 203, P.y + 11}, nameItem) != nullptr;
  }
  // Owned skills come in with price 0, which hides the price.
  return ok && addPrice(s, UpgradeTabSkills, row, price, price != 0, &s->skillPriceItems);
}

bool hxUpgradeScreen::addSkillTimeline(hxUpgradeScreen* s, const float* durations, uint32_t count) {
  // Every skill timeline calls back with the screen; the callbacks act on the pane's selected row
  // rather than on the timeline's own row.
  hxUpgradeDemoTimeline* t = hxUpgradeDemoTimeline::create(s->heap, durations, count, onSkillDemoKey, onSkillDemoEnd, s);
  if (t && s->skillTimelines.pushBack(t)) return true;
  // Destroyed here when the push fails, because freeTimelines frees only listed timelines.
  if (t) hxUpgradeDemoTimeline::destroy(s->heap, t);
  hxLogStub("ui: the shop's skill timelines cannot grow");
  return false;
}

bool hxUpgradeScreen::buildSkillRows(hxUpgradeScreen* s, const hxPlayerProgress* p) {
  const bool magic = p->canUseMagic != 0;
  // Skills 0 and 1 are always listed, 2 and 4 need magic, 3 needs magic and Skill_AirDodge owned,
  // and 5 needs magic and Skill_EnemyStep owned.
  const bool listed[hxSkillCount] = {true,  true, magic, magic && p->skills[Skill_AirDodge] != 0,
                                     magic, magic && p->skills[Skill_EnemyStep] != 0};
  bool ok = true;
  for (uint32_t k = 0; k < hxSkillCount && ok; ++k) {
    if (!listed[k]) continue;
    const SkillRow& r = kSkills[k];
    // An owned skill stays listed with price 0.
    const uint32_t price = p->skills[k] ? 0 : hxUpgradeSkillPrice[k];
    // A row and its timeline are added as a pair, so skillIds, the pane rows and skillTimelines
    // share one index.
    ok = addSkillRow(s, s->language, s->context, int32_t(k), r.name, r.turned, price, r.description) &&
         addSkillTimeline(s, r.durations, r.durationCount);
  }
  return ok;
}

void hxUpgradeScreen::freeSkillRows(hxUpgradeScreen* s) {
  // Only the screen's own lists are emptied; the price items were adopted into the pane's list
  // layer, and rebuildSkillList clears the pane after this.
  freeTimelines(s->heap, &s->skillTimelines);
  s->skillPriceItems.clear();
  s->skillIds.clear();
}

void hxUpgradeScreen::rebuildSkillList(hxUpgradeScreen* s, const hxPlayerProgress* p) {
  hxUpgradeListPane* pane = &s->panes[UpgradeTabSkills];
  // The mark is taken before anything is freed and handed to place and reselect after the build,
  // so the rebuilt pane starts from its state before the change.
  const hxUpgradePaneMark mark = hxUpgradeListPane::mark(pane);
  freeSkillRows(s);
  hxUpgradeListPane::clear(pane);
  // A partial build still gets placed and reselected with whatever rows were made.
  if (!buildSkillRows(s, p)) hxLogStub("ui: the shop's skill list was rebuilt incompletely");
  hxUpgradeListPane::place(pane, mark);
  hxUpgradeListPane::reselect(pane, mark);
}

void hxUpgradeScreen::onSkillDemoKey(uint32_t key, void* user) {
  hxUpgradeScreen* s = screenOf(user);
  // The selection is bounded by skillIds; no selection or no owner callback does nothing.
  const int64_t row = selectedRow(s->panes[UpgradeTabSkills], s->skillIds.size);
  if (row >= 0 && s->callbacks.onSkillKey) s->callbacks.onSkillKey(s->skillIds[uint64_t(row)], key, s->callbackUser);
}

void hxUpgradeScreen::onSkillDemoEnd(void* user) {
  hxUpgradeScreen* s = screenOf(user);
  const int64_t row = selectedRow(s->panes[UpgradeTabSkills], s->skillIds.size);
  // Reports the skill whose demonstration ended, by the same selected-row lookup as the key
  // callback.
  if (row >= 0 && s->callbacks.onSkillSelected) s->callbacks.onSkillSelected(s->skillIds[uint64_t(row)], s->callbackUser);
}

// ---- costumes

bool hxUpgradeScreen::addCostumeRow(hxUpgradeScreen* s, int32_t, hxUIContext* context, int32_t costume,
                                    const float name[4], const float description[4]) {
  // Costumes take both name and description from the third caption atlas, and the row gets a
  // single item, so no LoneRow is used.
  const char* caption3 = s->captionAtlases[2];
  hxUIScrollListAdded row{};
  if (!s->costumeIds.pushBack(costume) ||
      !hxUpgradeListPane::addEntry(&s->panes[UpgradeTabCostume], &row, context, caption3, 1024,
                                   {description[0], description[1]}, {description[2], description[3]}, false))
    return false;
  return adoptRowItem(s, UpgradeTabCostume,
                      hxUIItemImage::create(context, hxFourCC("name"), rectSize(name), uv(name[0], name[1]),
                                            uv(name[2], name[3]), kClear, kTopLeft, caption3),
                      {row.position.x + 40, row.position.y + 10}, row.row->button) != nullptr;
}

bool hxUpgradeScreen::buildCostumeRows(hxUpgradeScreen* s, const hxPlayerProgress* p) {
  bool ok = true;
  // Only costumes the progress makes available get a row; costumeIds maps rows back to ids.
  for (uint32_t c = 0; c < hxCostumeCount && ok; ++c)
    if (p->costumesAvailable[c])
      ok = addCostumeRow(s, s->language, s->context, int32_t(c), kCostumes[c].name, kCostumes[c].description);
  return ok;
}

int64_t hxUpgradeScreen::currentCostumeRow(const hxUpgradeScreen* s, const hxPlayerProgress* p) {
  // Linear search for the worn costume; an unlisted costume logs and gives row 0, and an empty
  // list gives 0 with no log.
  for (uint64_t r = 0; r < s->costumeIds.size; ++r)
    if (s->costumeIds[r] == int32_t(p->costume)) return int64_t(r);
  if (s->costumeIds.size) hxLogStub("ui: the current costume %u is not listed; the shop selects the first", unsigned(p->costume));
  return 0;
}

// ---- combo trees

hxUpgradeComboRows* hxUpgradeScreen::comboRows(hxUpgradeScreen* s, uint32_t weapon) {
  // Any weapon other than sword or axe gives the scythe rows.
  return weapon == UpgradeWeaponSword ? &s->sword : weapon == UpgradeWeaponAxe ? &s->axe : &s->scythe;
}

bool hxUpgradeScreen::addComboRow(hxUpgradeScreen* s, uint32_t weapon, hxUIContext* context, const int32_t* glyphs,
                                  uint32_t count, uint32_t price, const float description[4], bool turned) {
  // Without asserts a longer node is cut to hxUpgradeMaxInputs, and only that many glyphs are
  // drawn and copied.
  assert(count <= hxUpgradeMaxInputs);
  if (count > hxUpgradeMaxInputs) {
    hxLogStub("ui: a combo node of %u inputs has %u slots", count, hxUpgradeMaxInputs);
    count = hxUpgradeMaxInputs;
  }
  const int32_t tab = kWeapons[weapon].tab;
  hxUpgradeComboRows* rows = comboRows(s, weapon);
  hxUIScrollListAdded row{};
  // The description comes from the second caption atlas; turned applies to the entry itself.
  if (!hxUpgradeListPane::addEntry(&s->panes[tab], &row, context, s->captionAtlases[1], 1024,
                                   {description[0], description[1]}, {description[2], description[3]}, turned))
    return false;
  const LoneRow lone(context, row.row->button);
  const hxUIPoint P = row.position;
  for (uint32_t i = 0; i < count; ++i) {
    // An input outside the glyph table is drawn as the pause glyph, but the copy below keeps the
    // raw ids.
    const int32_t g = glyphs[i] >= 0 && glyphs[i] < int32_t(hxUpgradeGlyphCount) ? glyphs[i] : UpgradeGlyphPause;
    hxUIItem* icon = glyphItem(context, g, kGlyphs[g].rowScale, kClear, s->captionAtlases[0]);
    if (!icon) return false;
    // Icon centres step 48 apart from x 20 at y 30: input 2 is centred at (P.x + 116, P.y + 30).
    const hxUIPoint centre = {P.x + 20 + 48 * float(i), P.y + 30};
    if (!adoptRowItem(s, tab, icon, {centre.x - icon->size.x / 2, centre.y - icon->size.y / 2}, row.row->button))
      return false;
  }
  // Price 0, given to an owned end node, hides the price.
  if (!addPrice(s, tab, row, price, price != 0, &rows->priceItems)) return false;
  // At least one int is allocated, so a zero-input node also gets its own copy.
  auto* copy = static_cast<int32_t*>(hxAlloc(s->heap, sizeof(int32_t) * (count ? count : 1)));
  if (!copy) {
    hxLogStub("ui: no memory for a combo node's inputs");
    return false;
  }
  std::copy(glyphs, glyphs + count, copy);
  // Freed here on a failed push, because freeComboRows frees only listed copies.
  if (!rows->inputLists.pushBack(copy)) {
    hxFree(s->heap, copy);
    return false;
  }
  // inputCounts is pushed last; if it fails the lists differ in length, and comboSelection bounds
  // rows by the shortest.
  return rows->inputCounts.pushBack(count);
}

bool hxUpgradeScreen::addComboTimeline(hxUpgradeScreen* s, uint32_t weapon, const float* durations, uint32_t count) {
  const Weapon& w = kWeapons[weapon];
  // Each weapon's timelines take that weapon's key and end callbacks from kWeapons.
  hxUpgradeDemoTimeline* t = hxUpgradeDemoTimeline::create(s->heap, durations, count, w.onKey, w.onEnd, s);
  hxUpgradeComboRows* rows = comboRows(s, weapon);
  if (t && rows->timelines.pushBack(t)) return true;
  if (t) hxUpgradeDemoTimeline::destroy(s->heap, t);
  hxLogStub("ui: the shop's combo timelines cannot grow");
  return false;
}

bool hxUpgradeScreen::buildComboRows(hxUpgradeScreen* s, uint32_t weapon, const hxPlayerProgress* p) {
  uint32_t count = 0;
  const hxUpgradeComboNode* tree = hxUpgradeComboTree(weapon, &count);
  const uint8_t* owned = ownedNodes(p, weapon);
  hxUpgradeComboRows* rows = comboRows(s, weapon);
  bool ok = true;
  for (uint32_t n = 0; n < count && ok; ++n) {
    const hxUpgradeComboNode& node = tree[n];
    // A node is reachable when it has no predecessor (after < 0) or its predecessor is owned.
    const bool before = node.after < 0 || owned[node.after] != 0;
    // End nodes stay listed after purchase while other nodes drop out once owned; e.g. a node
    // whose after is 2 is hidden while node 2 is unowned and listed while 2 is owned and it is
    // not.
    const bool listed = node.kind == ComboNodeEnd ? before : before && !owned[n];
    if (!listed) continue;
    const uint32_t price = node.kind == ComboNodeEnd && owned[n] ? 0 : kWeapons[weapon].price(n);
    // nodeIds, the row and its timeline are pushed in this order so they share one index; the
    // first failure ends the loop.
    ok = rows->nodeIds.pushBack(int32_t(n)) &&
         addComboRow(s, weapon, s->context, node.inputs, node.inputCount, price, node.description, node.turned != 0) &&
         addComboTimeline(s, weapon, node.durations, node.durationCount);
  }
  return ok;
}

void hxUpgradeScreen::freeComboRows(hxUpgradeScreen* s, uint32_t weapon) {
  hxUpgradeComboRows* rows = comboRows(s, weapon);
  // Frees the heap copies of each row's inputs made in addComboRow.
  for (int32_t* list : rows->inputLists) hxFree(s->heap, list);
  rows->inputLists.clear();
  freeTimelines(s->heap, &rows->timelines);
  rows->inputCounts.clear();
  rows->nodeIds.clear();
  // The input slots are left alone; rebuildComboList detaches them before calling this.
  rows->priceItems.clear();
}

namespace {
// The selected row of the weapon's list with its inputs, or -1.
int64_t comboSelection(hxUpgradeScreen* s, uint32_t weapon) {
  const hxUpgradeComboRows* rows = hxUpgradeScreen::comboRows(s, weapon);
  // The row must index all three lists, so the shortest bounds it; e.g. sizes 5, 5 and 4 allow
  // rows 0 to 3.
  const uint64_t n = std::min({rows->inputLists.size, rows->inputCounts.size, rows->timelines.size});
  return selectedRow(s->panes[kWeapons[weapon].tab], n);
}
}  // namespace

void hxUpgradeScreen::selectComboRow(hxUpgradeScreen* s, uint32_t weapon, int64_t row) {
  hxUpgradeComboRows* rows = comboRows(s, weapon);
  const uint64_t n = std::min({rows->inputLists.size, rows->inputCounts.size, rows->timelines.size});
  // An out-of-range row, including -1, changes nothing and fires no callback.
  if (row < 0 || uint64_t(row) >= n) return;
  const int32_t* inputs = rows->inputLists[uint64_t(row)];
  const uint32_t count = std::min(rows->inputCounts[uint64_t(row)], hxUpgradeMaxInputs);
  for (uint32_t i = 0; i < hxUpgradeMaxInputs; ++i) {
    hxUpgradeInputSlot* slot = &rows->slots[i];
    // A used slot keeps its input in shown but displays the pause glyph until the timeline's key
    // pops it; unused slots show nothing.
    if (i < count) {
      slot->shown = inputs[i];
      slot->popTimer = 0.0f;
      slot->popFlag = 0;
      hxUpgradeInputSlot::show(slot, UpgradeGlyphPause);
    } else {
      hxUpgradeInputSlot::show(slot, -1);
    }
  }
  // Restarting the selected row's timeline makes its keys pop the slots in order from the start.
  hxUpgradeDemoTimeline::restart(rows->timelines[uint64_t(row)]);
  if (s->callbacks.onComboRestart) s->callbacks.onComboRestart(s->callbackUser);
}

void hxUpgradeScreen::resetComboSlots(hxUpgradeScreen* s, uint32_t weapon) {
  // Also runs as the end callback: each used slot goes back to the pause glyph while shown keeps
  // its input, so the next run can pop it again.
  const int64_t row = comboSelection(s, weapon);
  if (row < 0) return;
  hxUpgradeComboRows* rows = comboRows(s, weapon);
  const uint32_t count = std::min(rows->inputCounts[uint64_t(row)], hxUpgradeMaxInputs);
  for (uint32_t i = 0; i < count; ++i) {
    hxUpgradeInputSlot* slot = &rows->slots[i];
    slot->popTimer = 0.0f;
    slot->popFlag = 0;
    hxUpgradeInputSlot::show(slot, UpgradeGlyphPause);
  }
  if (s->callbacks.onComboRestart) s->callbacks.onComboRestart(s->callbackUser);
}

void hxUpgradeScreen::onComboDemoKey(hxUpgradeScreen* s, uint32_t weapon, uint32_t key) {
  const int64_t row = comboSelection(s, weapon);
  if (row < 0) return;
  hxUpgradeComboRows* rows = comboRows(s, weapon);
  const uint32_t count = rows->inputCounts[uint64_t(row)];
  // key is the index of the input reached: key 1 of a 3-input node pops slot 1, shows its stored
  // glyph and sets popFlag for animateComboList. Larger keys skip the slots but still reach the
  // owner.
  if (key < count && key < hxUpgradeMaxInputs) {
    hxUpgradeInputSlot* slot = &rows->slots[key];
    slot->popTimer = 0.0f;
    slot->popFlag = 1;
    hxUpgradeInputSlot::show(slot, slot->shown);
  }
  // The owner gets the row's full stored input list and its uncapped count.
  if (s->callbacks.onComboKey) s->callbacks.onComboKey(rows->inputLists[uint64_t(row)], count, key, s->callbackUser);
}

void hxUpgradeScreen::animateComboList(hxUpgradeScreen* s, uint32_t weapon, float dt) {
  // Only the visible weapon tab runs its timeline and animations.
  if (s->currentTab != kWeapons[weapon].tab) return;
  const int64_t row = comboSelection(s, weapon);
  if (row < 0) return;
  hxUpgradeComboRows* rows = comboRows(s, weapon);
  hxUpgradeDemoTimeline::step(rows->timelines[uint64_t(row)], dt);
  // The step's callbacks reach the owner, which may rebuild the list: read the selection again.
  const int64_t now = comboSelection(s, weapon);
  if (now < 0) return;
  // rows points at a screen member and stays valid across a rebuild, so only the index needs
  // reading again.
  const uint32_t count = std::min(rows->inputCounts[uint64_t(now)], hxUpgradeMaxInputs);
  for (uint32_t i = 0; i < count; ++i) {
    hxUpgradeInputSlot* slot = &rows->slots[i];
    // Skips slots not popping, and those whose stored input is the pause glyph or outside the
    // glyph table.
    if (!slot->popFlag || slot->shown == UpgradeGlyphPause) continue;
    if (slot->shown < 0 || slot->shown >= int32_t(hxUpgradeGlyphCount)) continue;
    slot->popTimer += dt;
    // E.g. popTimer 0.05 gives 1 + 1.5 x (1 - 0.333) = 2.0.
    const float scale = 1.0f + 1.5f * (1.0f - std::min(slot->popTimer / kPopTime, 1.0f));
    hxUIItem* item = slot->glyphs[slot->shown];
    // Only the shown glyph is scaled; a later pop of the same slot starts again from 2.5.
    if (item) item->scale = {scale, scale};
    // Once the pop ends the slot keeps scale 1 and is skipped from then on.
    if (slot->popTimer >= kPopTime) slot->popFlag = 0;
  }
}

void hxUpgradeScreen::rebuildComboList(hxUpgradeScreen* s, uint32_t weapon, const hxPlayerProgress* p) {
  hxUpgradeListPane* pane = &s->panes[kWeapons[weapon].tab];
  hxUpgradeComboRows* rows = comboRows(s, weapon);
  const hxUpgradePaneMark mark = hxUpgradeListPane::mark(pane);
  // Slots leave before the pane is cleared and rejoin after the new rows are placed, so their
  // glyph items sit outside the pane during the rebuild.
  for (hxUpgradeInputSlot& slot : rows->slots) hxUpgradeInputSlot::detach(&slot, s->context, pane);
  freeComboRows(s, weapon);
  hxUpgradeListPane::clear(pane);
  if (!buildComboRows(s, weapon, p)) hxLogStub("ui: a shop combo list was rebuilt incompletely");
  hxUpgradeListPane::place(pane, mark);
  for (hxUpgradeInputSlot& slot : rows->slots) hxUpgradeInputSlot::attach(&slot, s->context, pane);
  hxUpgradeListPane::reselect(pane, mark);
}

// The per-weapon functions below only bind a weapon to the shared combo functions, so kWeapons'
// callbacks and the screen's per-tab calls reach one implementation.
bool hxUpgradeScreen::buildSwordRows(hxUpgradeScreen* s, const hxPlayerProgress* p) {
  return buildComboRows(s, UpgradeWeaponSword, p);
}
bool hxUpgradeScreen::buildAxeRows(hxUpgradeScreen* s, const hxPlayerProgress* p) {
  return buildComboRows(s, UpgradeWeaponAxe, p);
}
bool hxUpgradeScreen::buildScytheRows(hxUpgradeScreen* s, const hxPlayerProgress* p) {
  return buildComboRows(s, UpgradeWeaponScythe, p);
}
void hxUpgradeScreen::selectSwordRow(hxUpgradeScreen* s, int64_t row) { selectComboRow(s, UpgradeWeaponSword, row); }
void hxUpgradeScreen::selectAxeRow(hxUpgradeScreen* s, int64_t row) { selectComboRow(s, UpgradeWeaponAxe, row); }
void hxUpgradeScreen::selectScytheRow(hxUpgradeScreen* s, int64_t row) { selectComboRow(s, UpgradeWeaponScythe, row); }
void hxUpgradeScreen::resetSwordSlots(hxUpgradeScreen* s) { resetComboSlots(s, UpgradeWeaponSword); }
void hxUpgradeScreen::resetAxeSlots(hxUpgradeScreen* s) { resetComboSlots(s, UpgradeWeaponAxe); }
void hxUpgradeScreen::resetScytheSlots(hxUpgradeScreen* s) { resetComboSlots(s, UpgradeWeaponScythe); }
// The user pointer is the screen given to the timeline in addComboTimeline.
void hxUpgradeScreen::onSwordDemoKey(uint32_t key, void* s) { onComboDemoKey(screenOf(s), UpgradeWeaponSword, key); }
void hxUpgradeScreen::onAxeDemoKey(uint32_t key, void* s) { onComboDemoKey(screenOf(s), UpgradeWeaponAxe, key); }
void hxUpgradeScreen::onScytheDemoKey(uint32_t key, void* s) { onComboDemoKey(screenOf(s), UpgradeWeaponScythe, key); }
// A finished demonstration returns the slots to pause, and resetComboSlots also fires
// onComboRestart.
void hxUpgradeScreen::onSwordDemoEnd(void* s) { resetComboSlots(screenOf(s), UpgradeWeaponSword); }
void hxUpgradeScreen::onAxeDemoEnd(void* s) { resetComboSlots(screenOf(s), UpgradeWeaponAxe); }
void hxUpgradeScreen::onScytheDemoEnd(void* s) { resetComboSlots(screenOf(s), UpgradeWeaponScythe); }
// Uses the timer's scaled delta, so the timelines and pops follow any time scaling.
void hxUpgradeScreen::animateSwordList(hxUpgradeScreen* s, const hxTimer* t) {
  animateComboList(s, UpgradeWeaponSword, t->scaledDtF32);
}
void hxUpgradeScreen::animateAxeList(hxUpgradeScreen* s, const hxTimer* t) {
  animateComboList(s, UpgradeWeaponAxe, t->scaledDtF32);
}
void hxUpgradeScreen::animateScytheList(hxUpgradeScreen* s, const hxTimer* t) {
  animateComboList(s, UpgradeWeaponScythe, t->scaledDtF32);
}
void hxUpgradeScreen::rebuildSwordList(hxUpgradeScreen* s, const hxPlayerProgress* p) {
  rebuildComboList(s, UpgradeWeaponSword, p);
}
void hxUpgradeScreen::rebuildAxeList(hxUpgradeScreen* s, const hxPlayerProgress* p) {
  rebuildComboList(s, UpgradeWeaponAxe, p);
}
void hxUpgradeScreen::rebuildScytheList(hxUpgradeScreen* s, const hxPlayerProgress* p) {
  rebuildComboList(s, UpgradeWeaponScythe, p);
}
void hxUpgradeScreen::freeSwordRows(hxUpgradeScreen* s) { freeComboRows(s, UpgradeWeaponSword); }
void hxUpgradeScreen::freeAxeRows(hxUpgradeScreen* s) { freeComboRows(s, UpgradeWeaponAxe); }
void hxUpgradeScreen::freeScytheRows(hxUpgradeScreen* s) { freeComboRows(s, UpgradeWeaponScythe); }
