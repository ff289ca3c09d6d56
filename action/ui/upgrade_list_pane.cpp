/*
 * Builds one upgrade-shop pane. It holds a group and layer with a scroll list and a detail panel,
 * and each addEntry adds a hidden description under the panel together with a list row. Selecting
 * a row shows the description with the same index and forwards the index to the owner. clear frees
 * the rows and descriptions so entries can be added again. mark, taken before that, holds the
 * selection and the first row's offset, which place and reselect then restore.
 */
#include "action/ui/upgrade_list_pane.h"

#include <algorithm>

#include "action/ui/screen_common.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {

constexpr float kWhite[4] = {1, 1, 1, 1};
constexpr float kShade[4] = {0.35f, 0.35f, 0.35f, 0.5f};
constexpr uint32_t kAllEdges = AnchorTop | AnchorBottom | AnchorLeft | AnchorRight;
// The title's top-left: over the right half, beside the list and above the detail panel, for the
// shop keeps the player bars faintly in the top-left corner, and with every HP and MP slot the
// game gives they reach 1000 units across and their frame 110 down. Its underline stands 10 units
// left of it and 50 below.
constexpr hxUIPoint kTitleAt = {675, 115};

// The item's descendants, deepest first, then the item: each unlisted from the layer and freed.
// The whole tree goes, so no child is detached first, and the item leaves its parent's children
// without the re-layout that keeps a detached item in place.
void destroyTree(hxUIContext* context, hxUILayer* layer, hxUIItem* item) {
  // Leaving the parent here means no parent holds a pointer to an item about to be freed.
  if (item->parent) {
    item->parent->children.removeValue(item);
    item->parent = nullptr;
  }
  // Back to front, because each child's own call removes it from item->children, while the lower
  // indices not yet visited stay where they are.
  for (uint64_t i = item->children.size; i-- > 0;) destroyTree(context, layer, item->children[i]);
  hxUpgradeListPane::unlist(layer, item);
  hxUIItem::destroy(context, context->gfxEngine, item);
}

}  // namespace

// Searches from the end and removes one entry at most. A null layer, or an item not listed,
// changes nothing.
void hxUpgradeListPane::unlist(hxUILayer* layer, const hxUIItem* item) {
  if (!layer) return;
  for (uint64_t i = layer->items.size; i-- > 0;)
    if (layer->items[i] == item) {
      layer->items.removeAt(i);
      return;
    }
}

bool hxUpgradeListPane::build(hxUpgradeListPane* pane, hxHeap* heap, hxAudioManager* audio,
                              hxAudioEmitterSet* soundTarget, hxUIContext* context, hxUpgradePaneSelectFn onSelect,
                              void* user) {
  pane->context = context;
  pane->onSelect = onSelect;
  pane->user = user;
  // The details array is reset before anything can fail, so a failed build leaves no stale
  // descriptions.
  pane->details.clear();
  pane->details.heap = heap;
  pane->detailPanel = nullptr;
  pane->layer = hxUICreateGroupWithLayer(context, &pane->group);
  if (!pane->layer) {
    hxLogStub("ui: a shop pane cannot be built");
    return false;
  }
  const hxUIEdgeInsets in = hxUIInsets;
  // Insets wider than the design would make negative sizes: nothing is smaller than empty.
  const hxUIPoint listSize = {645, std::max(0.0f, 580 - in.top - in.bottom)};
  // Rows 60 high with a 5 gap give a 65-unit pitch.
  if (!hxUIScrollList::build(&pane->list, heap, audio, soundTarget, context, {in.left - 10, in.top + 110}, listSize,
                             kAllEdges, kShade, 60, 5, onRowSelected, pane))
    return false;
  // Insets of 40 left and 40 right give 660 − 20 − 10 = 630 across.
  const hxUIPoint panelSize = {std::max(0.0f, 660 - in.left / 2 - in.right / 4), 200};
  hxUIItem* panel = hxUIItemPanel::create(context, hxFourCC("BkGd"), panelSize, hxUIFrameCornerSize,
                                          hxUIFrameCorners, kShade, AnchorBottom | AnchorLeft | AnchorRight);
  if (!hxUIAdoptItem(context, pane->layer, panel, {645 + 0.55f * in.left, 500 - in.bottom}, nullptr)) return false;
  // Set only once the panel is adopted. addEntry treats a null panel as a pane that was not built.
  pane->detailPanel = panel;
  return true;
}

bool hxUpgradeListPane::setTitle(hxUpgradeListPane* pane, hxUIContext* context, const char* atlas,
                                 hxUIPoint c0, hxUIPoint c1) {
  if (!pane->layer) return false;
  const hxUIEdgeInsets in = hxUIInsets;
  hxUIItem* title = hxUIItemImage::create(context, hxFourCC("bkTx"), {c1.x - c0.x, c1.y - c0.y},
                                          hxUIAtlasUV(c0.x, c0.y, 1024), hxUIAtlasUV(c1.x, c1.y, 1024), kWhite,
                                          AnchorTop | AnchorLeft, atlas);
  if (!hxUIAdoptItem(context, pane->layer, title, {in.left + kTitleAt.x, in.top + kTitleAt.y}, nullptr)) return false;
  hxUIItem* bar = hxUIItemImage::create(context, hxFourCC("hbar"), {250, 13}, hxUIAtlasUV(7, 73, 512),
                                        hxUIAtlasUV(221, 83, 512), kWhite, AnchorTop | AnchorLeft,
                                        "action/UI/upgrade/upgrade.tex");
  // The underline is a child of the title and comes from a 512-pixel atlas, while the title comes
  // from a 1024-pixel one.
  return hxUIAdoptItem(context, pane->layer, bar, {in.left + kTitleAt.x - 10, in.top + kTitleAt.y + 50}, title);
}

bool hxUpgradeListPane::addEntry(hxUpgradeListPane* pane, hxUIScrollListAdded* out, hxUIContext* context,
                                 const char* atlas, float atlasSize, hxUIPoint c0, hxUIPoint c1, bool turned) {
  *out = {nullptr, {0, 0}};
  if (!pane->detailPanel) {
    hxLogStub("ui: an entry added to a shop pane that was not built");
    return false;
  }
  const hxUIEdgeInsets in = hxUIInsets;
  // Insets summing to 132 give f = 1 − 66 / 660 = 0.9. The clamp keeps f at 0.1 or more, however
  // wide the insets.
  const float f = 1.0f - std::clamp((in.left + in.right) * 0.5f / 660.0f, 0.0f, 0.9f);
  const hxUIPoint size = {f * (c1.x - c0.x), f * (c1.y - c0.y)};
  const hxUIPoint uv0 = hxUIAtlasUV(c0.x, c0.y, atlasSize), uv1 = hxUIAtlasUV(c1.x, c1.y, atlasSize);
  const uint32_t anchors = AnchorTop | AnchorLeft | AnchorRight;
  hxUIItem* desc = turned ? hxUICreateTurnedSprite(context, hxFourCC("desc"), size, uv0, uv1, kWhite, anchors, atlas)
                          : hxUIItemImage::create(context, hxFourCC("desc"), size, uv0, uv1, kWhite, anchors, atlas);
  if (!hxUIAdoptItem(context, pane->layer, desc, {675 + 0.55f * in.left, 530 - in.bottom}, pane->detailPanel))
    return false;
  // Only the selected entry's description shows.
  desc->visibleFlag = 0;
  // The description's index in details is meant to match its row's index in the list.
  if (!pane->details.pushBack(desc)) {
    hxLogStub("ui: a shop pane's descriptions cannot grow");
    return false;
  }
  *out = hxUIScrollList::addRow(&pane->list, hxFourCC("item"));
  return out->row != nullptr;
}

// Every description is hidden, then the in-range one is shown. An index of −1 or past the end
// leaves all hidden but is still forwarded.
void hxUpgradeListPane::onRowSelected(hxUIScrollListRow*, int64_t index, void* user) {
  auto* pane = static_cast<hxUpgradeListPane*>(user);
  for (hxUIItem* d : pane->details) d->visibleFlag = 0;
  if (index >= 0 && uint64_t(index) < pane->details.size) pane->details[uint64_t(index)]->visibleFlag = 1;
  if (pane->onSelect) pane->onSelect(index, pane->user);
}

void hxUpgradeListPane::clear(hxUpgradeListPane* pane) {
  hxUIContext* context = pane->context;
  // A null context means the pane was never built, so there is nothing to free.
  if (!context) return;
  hxUIScrollList* list = &pane->list;
  for (hxUIScrollListRow* row : list->rows) {
    destroyTree(context, list->layer, row->button);
    // Each row's button tree goes first, then its record from the list's row heap.
    hxFree(list->rowHeap, row);
  }
  list->rows.clear();
  list->selected = -1;
  if (hxUIItem* panel = pane->detailPanel) {
    while (panel->children.size > 0) destroyTree(context, pane->layer, panel->children[panel->children.size - 1]);
  }
  pane->details.clear();
}

void hxUpgradeListPane::destroy(hxUpgradeListPane* pane, hxAudioManager* audio) {
  // The list is destroyed only if its build set a context.
  if (pane->list.context) hxUIScrollList::destroy(&pane->list, audio, nullptr);
  if (pane->group) hxUIGroup::destroy(pane->context, pane->group);
  pane->group = nullptr;
  pane->layer = nullptr;
  pane->detailPanel = nullptr;
  pane->details.clear();
}

hxUpgradePaneMark hxUpgradeListPane::mark(hxUpgradeListPane* pane) {
  hxUIScrollList* list = &pane->list;
  hxUpgradePaneMark m = {list->selected, 0.0f};
  if (list->rows.size > 0) {
    hxUIPoint p{};
    hxUIItem::getScreenPosition(list->context, &p, list->rows[0]->button);
    // The offset is the first row's screen y less the view top, and 0 with no rows.
    m.offset = p.y - list->viewTop();
  }
  return m;
}

void hxUpgradeListPane::place(hxUpgradeListPane* pane, const hxUpgradePaneMark& m) {
  hxUIScrollList::placeRows(&pane->list, m.offset);
  hxUIScrollList::refreshAlphas(&pane->list);
}

void hxUpgradeListPane::reselect(hxUpgradeListPane* pane, const hxUpgradePaneMark& m) {
  if (m.selected < 0) return;
  const int64_t count = int64_t(pane->list.rows.size);
  // A selection past the new rows falls back to the last one: selected 7 with 5 rows becomes 4.
  // With no rows s is −1 and nothing is selected.
  const int64_t s = std::min(m.selected, count - 1);
  if (s != m.selected) hxLogStub("ui: a shop list's selection %lld is past its %lld rows", (long long)m.selected, (long long)count);
  if (s >= 0) hxUIScrollList::select(&pane->list, s, false);
}
