// hxUpgradeListPane: one tab of the upgrade shop: a scroll list of rows on the left, a title over
// it and a detail panel at the bottom right that shows the selected row's description. The tab
// adds one entry per row (its description and its list row) and hangs its own row content on the
// row's button. A rebuild after a purchase replaces every entry while the list keeps its scroll
// offset and its selected index. Owned by the shop screen; its items live on the UI context's
// heap, its records on the screen's heap; game update thread.
#pragma once
#include <cstdint>

#include "action/ui/scroll_list.h"
#include "engine/core/inline_array.h"

using hxUpgradePaneSelectFn = void (*)(int64_t index, void* user);

// What a rebuild keeps: the selected index (-1 none) and row 0's offset from the top of the view.
struct hxUpgradePaneMark {
  int64_t selected;
  float offset;
};

struct hxUpgradeListPane {
  hxUIContext* context = nullptr;
  hxUIGroup* group = nullptr;
  hxUILayer* layer = nullptr;        // title, detail panel and descriptions
  hxUIItem* detailPanel = nullptr;   // "BkGd"
  hxUIScrollList list;               // the rows, in its own group and layer
  hxInlineArray<hxUIItem*, 1> details;  // one description per entry, in entry order
  hxUpgradePaneSelectFn onSelect = nullptr;
  void* user = nullptr;

  // False (logged) when the group, the list or the panel cannot be made; destroy still cleans up.
  static bool build(hxUpgradeListPane* pane, hxHeap* heap, hxAudioManager* audio, hxAudioEmitterSet* soundTarget,
                    hxUIContext* context, hxUpgradePaneSelectFn onSelect, void* user);
  // The caption (corners in pixels of a 1024 atlas) with its underline.
  static bool setTitle(hxUpgradeListPane* pane, hxUIContext* context, const char* atlas, hxUIPoint corner0,
                       hxUIPoint corner1);
  // One description (corners in pixels of an atlas of atlasSize pixels; turned: stored a quarter
  // turn) and one list row; out gets the row and its design position (row null when refused).
  static bool addEntry(hxUpgradeListPane* pane, hxUIScrollListAdded* out, hxUIContext* context, const char* atlas,
                       float atlasSize, hxUIPoint corner0, hxUIPoint corner1, bool turned);
  // The list's selection callback: only the selected entry's description shows.
  static void onRowSelected(hxUIScrollListRow* row, int64_t index, void* pane);
  // Every row with its descendants, the row records and the descriptions, each freed once.
  static void clear(hxUpgradeListPane* pane);
  static void destroy(hxUpgradeListPane* pane, hxAudioManager* audio);

  // A rebuild: mark before the rows are freed; after they are made again, place them at the
  // kept offset with their alphas at once; then reselect (silent) the kept index, held to the
  // new rows (logged when it had to move; nothing when no row is left).
  static hxUpgradePaneMark mark(hxUpgradeListPane* pane);
  static void place(hxUpgradeListPane* pane, const hxUpgradePaneMark& mark);
  static void reselect(hxUpgradeListPane* pane, const hxUpgradePaneMark& mark);

  // Removes the item from the list of the layer that owns it (nothing when absent).
  static void unlist(hxUILayer* layer, const hxUIItem* item);
};
