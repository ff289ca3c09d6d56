// The upgrade shop's tabs: the demonstration timeline as a journal of its callbacks, which
// items, skills, costumes and combo nodes each progress block lists, the three trees' data,
// the item and combo rows' content, the combo tabs' input display and its pops, the skill and
// combo demonstrations driven by the frame, and the rebuilds after a purchase.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "action/data/progress.h"
#include "action/ui/upgrade_combo_trees.h"
#include "action/ui/upgrade_demo_timeline.h"
#include "action/ui/upgrade_screen.h"
#include "engine/core/fourcc.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"
#include "tests/action/ui/shop_combo_nodes.h"
#include "tests/action/ui/upgrade_fixture.h"
#include "tests/support/log_capture.h"

namespace {

template <typename T>
std::vector<int32_t> values(const hxInlineArray<T, 1>& list) {
  return std::vector<int32_t>(list.begin(), list.end());
}

TEST(UpgradeDemoTimeline, KeysAndEndPassOnePerStepAndTheDemoStartsOver) {
  struct Case {
    std::vector<float> durations;
    float dt;
    int steps;
    std::vector<std::string> journal;  // "key k @t" and "end @t", t the total time stepped
  };
  const Case cases[] = {
      // Skill 0: keys at 0.2 + 1.45 = 1.65 and 2.43, the end at 3.93, then again.
      {{1.45f, 0.78f}, 0.25f, 24, {"key 0 @1.75", "key 1 @2.5", "end @4", "key 0 @5.75"}},
      // A frame longer than two intervals still passes one key.
      {{0.3f, 0.3f}, 3.0f, 5, {"key 0 @6", "key 1 @9", "end @12"}},
      {{}, 1.0f, 4, {"end @2", "end @4"}},
  };
  for (const Case& c : cases) {
    struct Journal {
      std::vector<std::string> lines;
      float time = 0;
    } journal;
    auto stamp = [](float t) {
      char text[32];
      std::snprintf(text, sizeof(text), "%g", t);
      return std::string(text);
    };
    hxHeap heap{};
    std::vector<uint8_t> region(1 << 16);
    hxHeap::create(&heap, region.data(), region.size());
    hxUpgradeDemoTimeline* t = hxUpgradeDemoTimeline::create(
        &heap, c.durations.data(), uint32_t(c.durations.size()),
        [](uint32_t k, void* u) {
          auto* j = static_cast<Journal*>(u);
          char text[48];
          std::snprintf(text, sizeof(text), "key %u @%g", k, j->time);
          j->lines.push_back(text);
        },
        [](void* u) {
          auto* j = static_cast<Journal*>(u);
          char text[48];
          std::snprintf(text, sizeof(text), "end @%g", j->time);
          j->lines.push_back(text);
        },
        &journal);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->keyCount, c.durations.size() + 2);
    for (int i = 0; i < c.steps; ++i) {
      journal.time += c.dt;
      hxUpgradeDemoTimeline::step(t, c.dt);
    }
    EXPECT_EQ(journal.lines, c.journal) << stamp(c.dt);
    hxUpgradeDemoTimeline::destroy(&heap, t);
    hxHeap::destroy(&heap);
  }
}

TEST(UpgradeComboTrees, NodesAgreeWithTheirKindsAndInputs) {
  const uint32_t counts[3] = {hxSwordNodeCount, hxAxeNodeCount, hxScytheNodeCount};
  uint32_t longest = 0;
  for (uint32_t w = 0; w < hxUpgradeWeaponCount; ++w) {
    uint32_t count = 0;
    const hxUpgradeComboNode* tree = hxUpgradeComboTree(w, &count);
    ASSERT_EQ(count, counts[w]);
    for (uint32_t n = 0; n < count; ++n) {
      SCOPED_TRACE(testing::Message() << "weapon " << w << " node " << n);
      const hxUpgradeComboNode& node = tree[n];
      EXPECT_EQ(node.durationCount, node.inputCount);
      EXPECT_GE(node.inputCount, 1u);
      EXPECT_LE(node.inputCount, hxUpgradeMaxInputs);
      longest = std::max(longest, node.inputCount);
      for (uint32_t i = 0; i < node.inputCount; ++i) {
        EXPECT_GE(node.inputs[i], 0);
        EXPECT_LT(node.inputs[i], int32_t(hxUpgradeGlyphCount));
        EXPECT_GT(node.durations[i], 0.0f);
      }
      EXPECT_GE(node.after, -1);
      EXPECT_LT(node.after, int32_t(n));
      bool successor = false;
      for (uint32_t m = 0; m < count; ++m) successor = successor || tree[m].after == int32_t(n);
      EXPECT_EQ(successor, node.kind == ComboNodeChain);
      if (node.kind == ComboNodeEnd) {
        EXPECT_GE(node.after, 0);
      }
    }
  }
  EXPECT_EQ(longest, 13u);
  uint32_t none = 0;
  EXPECT_EQ(hxUpgradeComboTree(3, &none), nullptr);
  EXPECT_EQ(none, 0u);
}

// Every node of every tree, field by field, against the nodes written out in shop_combo_nodes.h.
TEST(UpgradeComboTrees, EveryNodeIsAsWritten) {
  const char* weapons[3] = {"sword", "axe", "scythe"};
  for (uint32_t w = 0; w < hxUpgradeWeaponCount; ++w) {
    SCOPED_TRACE(weapons[w]);
    const std::vector<ShopComboNodeText>& expected = *kShopNodes[w];
    uint32_t count = 0;
    const hxUpgradeComboNode* tree = hxUpgradeComboTree(w, &count);
    ASSERT_EQ(count, expected.size());
    for (uint32_t n = 0; n < count; ++n) {
      SCOPED_TRACE(testing::Message() << "node " << n);
      const ShopComboNodeText& want = expected[n];
      const hxUpgradeComboNode& node = tree[n];
      EXPECT_EQ(node.after, want.after);
      EXPECT_EQ(node.kind, want.end ? uint32_t(ComboNodeEnd) : uint32_t(ComboNodeChain));
      EXPECT_EQ(std::vector<int32_t>(node.inputs, node.inputs + node.inputCount), want.inputs);
      EXPECT_EQ(std::vector<float>(node.durations, node.durations + node.durationCount), want.durations);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(node.description[i], want.description[i]) << i;
      EXPECT_EQ(node.turned != 0, want.turned);
    }
  }
}

class UpgradeTabs : public UpgradeScreenTest {
 protected:
  int64_t rowOf(const hxUpgradeIdList& ids, int32_t id) {
    for (uint64_t r = 0; r < ids.size; ++r)
      if (ids[r] == id) return int64_t(r);
    return -1;
  }
  bool visible(const hxUpgradeInputSlot& slot, int32_t glyph) {
    for (int32_t g = 0; g < 5; ++g)
      if ((slot.glyphs[g]->visibleFlag != 0) != (g == glyph)) return false;
    return true;
  }

};

TEST_F(UpgradeTabs, ItemsSkillsAndCostumesAreListedAsTheProgressAllows) {
  struct Case {
    uint8_t magic, skill0, skill2;
    std::vector<int32_t> items, skills;
  };
  const Case cases[] = {
      {0, 0, 0, {0, 1, 2, 6}, {0, 1}},
      {0, 1, 1, {0, 1, 2, 6}, {0, 1}},
      {1, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 4}},
      {1, 0, 1, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4}},
      {1, 1, 0, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.magic) << int(c.skill0) << int(c.skill2));
    progress.canUseMagic = c.magic;
    progress.skills[0] = c.skill0;
    progress.skills[2] = c.skill2;
    build();
    EXPECT_EQ(values(screen.itemIds), c.items);
    EXPECT_EQ(values(screen.skillIds), c.skills);
    EXPECT_EQ(screen.panes[0].list.rows.size, c.items.size());
    EXPECT_EQ(screen.panes[1].list.rows.size, c.skills.size());
    EXPECT_EQ(screen.skillTimelines.size, c.skills.size());
    // An owned skill keeps its row with its price hidden.
    const int64_t row0 = rowOf(screen.skillIds, 0);
    EXPECT_EQ(screen.skillPriceItems[uint64_t(row0)]->visibleFlag, c.skill0 ? 0u : 1u);
    EXPECT_EQ(hxTestNumberValue(screen.skillPriceItems[uint64_t(row0)]), c.skill0 ? 0 : -4000);
    destroy();
  }
}

TEST_F(UpgradeTabs, ItemRowsShowCountMaximumAndAPriceWhileBelowTheMaximum) {
  progress.itemCounts[0] = 8;
  progress.itemCounts[1] = 3;
  progress.itemCounts[2] = 1;
  build();
  struct Case {
    uint64_t row;
    int32_t owned, most, price;
    uint32_t priceShown;
  };
  const Case cases[] = {{0, 8, 8, -64000, 0}, {1, 3, 4, -32000, 1}, {2, 1, 2, -16000, 1}, {3, 0, 2, -20000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    hxUIItem* price = screen.itemPriceItems[c.row];
    EXPECT_EQ(hxTestNumberValue(price), c.price);
    EXPECT_EQ(price->visibleFlag, c.priceShown);
    // The count, the slash and the maximum hang on the price and still show when it is hidden.
    ASSERT_EQ(price->children.size, 3u);
    EXPECT_EQ(price->children[0]->tag, hxFourCC("maxN"));
    EXPECT_EQ(hxTestNumberValue(price->children[0]), c.most);
    EXPECT_EQ(price->children[1]->tag, hxFourCC("slah"));
    EXPECT_EQ(price->children[2], screen.itemCountItems[c.row]);
    EXPECT_EQ(hxTestNumberValue(screen.itemCountItems[c.row]), c.owned);
    EXPECT_EQ(price->children[0]->visibleFlag, 1u);
    const hxUIPoint row = at(screen.panes[0].list.rows[c.row]->button);
    EXPECT_FLOAT_EQ(at(price).x, row.x + 590);
    EXPECT_FLOAT_EQ(at(screen.itemCountItems[c.row]).x, row.x + 427);
  }
}

TEST_F(UpgradeTabs, TheCostumeListSelectsTheCurrentCostumesRow) {
  struct Case {
    uint8_t costume;
    int64_t row;
    const char* call;
  };
  const Case cases[] = {{2, 1, "costume 2"}, {0, 0, "costume 0"}, {9, 0, "costume 0"}, {1, 0, "costume 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.costume));
    progress.costumesAvailable[2] = 1;  // costume 1 stays locked
    progress.costume = c.costume;
    LogCapture log;
    build();
    EXPECT_EQ(values(screen.costumeIds), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(screen.panes[5].list.selected, c.row);
    EXPECT_EQ(log.contains("costume"), c.costume == 1 || c.costume == 9);
    calls.clear();
    hxUpgradeScreen::switchTab(&screen, 5);
    EXPECT_EQ(calls, (std::vector<std::string>{c.call, "tab 5"}));
    destroy();
  }
}

TEST_F(UpgradeTabs, ComboTabsListRootsChainsNextAndEndsOnceReachable) {
  struct Case {
    bool defaults;
    std::vector<int32_t> sword, axe, scythe;
  };
  const Case cases[] = {
      {false, {0, 18, 41}, {0, 14, 29}, {0, 18, 36}},
      {true, {3, 5, 7, 10, 11, 14, 15, 20, 24, 28, 31, 35, 37, 38, 43, 45}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defaults);
    hxPlayerProgress::setDefaults(&progress);
    if (!c.defaults) {
      std::fill(std::begin(progress.swordNodes), std::end(progress.swordNodes), 0);
      std::fill(std::begin(progress.axeNodes), std::end(progress.axeNodes), 0);
      std::fill(std::begin(progress.scytheNodes), std::end(progress.scytheNodes), 0);
    }
    build();
    EXPECT_EQ(values(screen.sword.nodeIds), c.sword);
    if (!c.defaults) {
      EXPECT_EQ(values(screen.axe.nodeIds), c.axe);
      EXPECT_EQ(values(screen.scythe.nodeIds), c.scythe);
    } else {
      // Node 45 is an owned end: listed with its price hidden.
      const uint64_t row = uint64_t(rowOf(screen.sword.nodeIds, 45));
      EXPECT_EQ(screen.sword.priceItems[row]->visibleFlag, 0u);
      EXPECT_EQ(hxTestNumberValue(screen.sword.priceItems[row]), 0);
      EXPECT_EQ(hxTestNumberValue(screen.sword.priceItems[0]), -12000);  // node 3's price
    }
    for (const hxUpgradeComboRows* rows : {&screen.sword, &screen.axe, &screen.scythe}) {
      EXPECT_EQ(rows->inputLists.size, rows->nodeIds.size);
      EXPECT_EQ(rows->timelines.size, rows->nodeIds.size);
      EXPECT_EQ(rows->priceItems.size, rows->nodeIds.size);
    }
    destroy();
  }
}

TEST_F(UpgradeTabs, ComboRowsCarryTheirGlyphsAndTurnedDescriptions) {
  progress.scytheNodes[32] = 1;  // its end, node 33, the longest string
  build();
  const int64_t row33 = rowOf(screen.scythe.nodeIds, 33);
  ASSERT_GE(row33, 0);
  const hxUIItem* button = screen.panes[4].list.rows[uint64_t(row33)]->button;
  std::vector<const hxUIItem*> icons;
  for (const hxUIItem* child : button->children)
    if (child->tag == hxFourCC("icon")) icons.push_back(child);
  ASSERT_EQ(icons.size(), 13u);
  const hxUIItem* last = icons.back();
  EXPECT_FLOAT_EQ(at(last).x + last->size.x / 2, at(button).x + 596);
  EXPECT_FLOAT_EQ(at(last).y + last->size.y / 2, at(button).y + 30);
  EXPECT_FLOAT_EQ(last->size.x, 0.7f * 64);  // a heavy attack
  EXPECT_FLOAT_EQ(icons[1]->size.x, 0.8f * 20);  // a pause
  // Node 35's description is stored turned and shows upright.
  const int64_t row35 = rowOf(screen.scythe.nodeIds, 35);
  ASSERT_GE(row35, 0);
  const hxUIItem* desc = screen.panes[4].details[uint64_t(row35)];
  EXPECT_FLOAT_EQ(desc->size.x, 516);
  EXPECT_FLOAT_EQ(desc->size.y, 96);
}

TEST_F(UpgradeTabs, TheInputDisplayWaitsThenPopsEachGlyphInTurn) {
  build();
  const int64_t row = rowOf(screen.sword.nodeIds, 24);  // heavy, heavy, light, light, light
  ASSERT_GE(row, 0);
  ASSERT_TRUE(hxUIScrollList::select(&screen.panes[2].list, row, false));
  for (uint32_t i = 0; i < 16; ++i) EXPECT_TRUE(visible(screen.sword.slots[i], i < 5 ? 2 : -1)) << i;
  // Slot i stands at 680 + 52 i, on the detail panel, in the order pause, light, heavy, hold, air.
  const hxUpgradeInputSlot& slot3 = screen.sword.slots[3];
  EXPECT_FLOAT_EQ(at(slot3.glyphs[2]).x + slot3.glyphs[2]->size.x / 2, 680 + 52 * 3);
  EXPECT_EQ(slot3.glyphs[2]->parent, screen.panes[2].detailPanel);
  EXPECT_FLOAT_EQ(slot3.glyphs[1]->size.x, 1.35f * 0.7f * 64);

  calls.clear();
  hxUpgradeScreen::switchTab(&screen, 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"restart", "restart", "tab 2"}));
  calls.clear();
  // Key 0 at 0.2 + 0.3 s: slot 0 turns into a heavy glyph at 2.5 times its size, settling in 0.15 s.
  int frames = 0;
  while (calls.empty() && frames < 60) {
    frame();
    ++frames;
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"combo 5 key 0 glyph 1"}));
  EXPECT_NEAR(frames * kDt, 0.5f, kDt + 1e-4f);
  const hxUpgradeInputSlot& slot0 = screen.sword.slots[0];
  EXPECT_TRUE(visible(slot0, 1));
  EXPECT_NEAR(slot0.glyphs[1]->scale.x, 1 + 1.5f * (1 - kDt / 0.15f), 1e-5);
  float before = slot0.glyphs[1]->scale.x;
  for (int i = 0; i < 9; ++i) {
    frame();
    EXPECT_LE(slot0.glyphs[1]->scale.x, before);
    before = slot0.glyphs[1]->scale.x;
  }
  EXPECT_FLOAT_EQ(slot0.glyphs[1]->scale.x, 1.0f);
  EXPECT_EQ(slot0.popFlag, 0u);
  // The demonstration runs its keys, then resets the display and tells the owner.
  for (int i = 0; i < 210; ++i) frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"combo 5 key 0 glyph 1", "combo 5 key 1 glyph 1", "combo 5 key 2 glyph 0",
                                             "combo 5 key 3 glyph 0", "combo 5 key 4 glyph 0", "restart",
                                             "combo 5 key 0 glyph 1"}));
  // Off its tab the demonstration stands still.
  hxUpgradeScreen::switchTab(&screen, 0);
  calls.clear();
  for (int i = 0; i < 200; ++i) frame();
  EXPECT_TRUE(calls.empty());
}

TEST_F(UpgradeTabs, TheSelectedSkillsDemoRunsOnlyOnItsTab) {
  build();
  for (int i = 0; i < 300; ++i) frame();
  calls.clear();
  hxUpgradeScreen::switchTab(&screen, 1);
  // 236 frames of 1/60 s pass 3.93 s: key 0 at 1.65 s, key 1 at 2.43 s, then the end re-selects.
  for (int i = 0; i < 236; ++i) frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"skill 0", "tab 1", "skill 0 key 0", "skill 0 key 1", "skill 0"}));
}

TEST_F(UpgradeTabs, ARebuildReplacesABoughtChainKeepsTheOffsetAndFreesWhatItMade) {
  build();
  hxUpgradeListPane* pane = &screen.panes[2];
  hxUIScrollList::placeRows(&pane->list, -130);
  ASSERT_TRUE(hxUIScrollList::select(&pane->list, 0, false));
  const float y0 = at(pane->list.rows[0]->button).y;
  played();
  calls.clear();
  // The same rows again and again: everything made is freed (the heap's layout alternates
  // between two rebuilds, so the free bytes are compared two rebuilds apart).
  hxUpgradeScreen::rebuildSwordList(&screen, &progress);
  const uint64_t heap = hxTestFreeBytes(&context.heap);
  for (int i = 0; i < 4; ++i) hxUpgradeScreen::rebuildSwordList(&screen, &progress);
  EXPECT_EQ(hxTestFreeBytes(&context.heap), heap);
  calls.clear();

  // Node 3, a chain, bought: its successor 4 takes row 0; node 5, an end, bought: it stays.
  progress.swordNodes[3] = 1;
  progress.swordNodes[5] = 1;
  hxUpgradeScreen::rebuildSwordList(&screen, &progress);
  EXPECT_EQ(values(screen.sword.nodeIds),
            (std::vector<int32_t>{4, 5, 7, 10, 11, 14, 15, 20, 24, 28, 31, 35, 37, 38, 43, 45}));
  EXPECT_EQ(screen.sword.priceItems[1]->visibleFlag, 0u);
  EXPECT_EQ(pane->list.selected, 0);
  EXPECT_FLOAT_EQ(at(pane->list.rows[0]->button).y, y0);
  EXPECT_TRUE(played().empty());
  EXPECT_EQ(calls, (std::vector<std::string>{"restart"}));
  // The slots came back onto the panel and show node 4's five inputs.
  EXPECT_EQ(screen.sword.slots[15].glyphs[2]->parent, pane->detailPanel);
  EXPECT_EQ(screen.sword.slots[0].attached, 1u);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_TRUE(visible(screen.sword.slots[i], i < 5 ? 2 : -1)) << i;

  // Skills: buying skill 0 lists skill 5 after the rebuild.
  progress.canUseMagic = 1;
  progress.skills[0] = 1;
  hxUpgradeScreen::rebuildSkillList(&screen, &progress);
  EXPECT_EQ(values(screen.skillIds), (std::vector<int32_t>{0, 1, 2, 4, 5}));
  EXPECT_EQ(screen.skillTimelines.size, 5u);
}

// A combo list of sixteen rows keeps its ninth row hidden: the list stands at y 110 with height
// 580 and pitch 65, so its view window runs from 110 + 29 = 139 to 110 + 551 = 661, and row 8
// (659..719) reaches past the window's bottom, where it would stand over the back prompt. Only
// rows wholly inside the window show: eight, the last (594..654) dimmed.
TEST_F(UpgradeTabs, TheNinthComboRowReachingPastTheViewWindowIsHidden) {
  build();
  hxUIScrollList& list = screen.panes[2].list;
  ASSERT_EQ(list.rows.size, 16u);  // the default sword rows
  EXPECT_FLOAT_EQ(at(list.panel).y, 110);
  EXPECT_FLOAT_EQ(list.panel->size.y, 580);
  EXPECT_FLOAT_EQ(at(list.rows[0]->button).y, 139);
  EXPECT_FLOAT_EQ(at(list.rows[8]->button).y, 659);
  EXPECT_FLOAT_EQ(at(list.rows[9]->button).y, 724);
  EXPECT_EQ(hxUIScrollList::isRowVisible(&list, list.rows[7]->button), 1u);
  EXPECT_EQ(hxUIScrollList::isRowVisible(&list, list.rows[8]->button), 0u);
  EXPECT_EQ(hxUIScrollList::isRowVisible(&list, list.rows[9]->button), 0u);
  hxUpgradeScreen::switchTab(&screen, 2);
  for (int i = 0; i < 60; ++i) frame();  // the rows fade at 2 a second
  EXPECT_EQ(list.selected, 0);
  EXPECT_FLOAT_EQ(list.rows[0]->alpha, 1.0f);
  EXPECT_FLOAT_EQ(list.rows[7]->alpha, 0.35f);
  EXPECT_FLOAT_EQ(list.rows[8]->alpha, 0.0f);
  EXPECT_FLOAT_EQ(list.rows[9]->alpha, 0.0f);
}

// The same window (139..661) holds eight whole rows of 60 at the pitch of 65, the lowest at
// 139 + 7 x 65 = 594 (bottom 654). Keys down to the last of the sixteen sword rows bring each
// hidden row in there; the last stays chosen once the list rests, and no row then shows over the
// back prompt (from 685 down).
TEST_F(UpgradeTabs, KeysBringTheLastSwordRowWhollyIntoTheListClearOfBack) {
  build();
  hxUIScrollList& list = screen.panes[2].list;
  ASSERT_EQ(list.rows.size, 16u);
  hxUpgradeScreen::switchTab(&screen, 2);
  for (int i = 0; i < 15; ++i) {
    frame(kDown);
    frame();
  }
  for (int i = 0; i < 600 && !(list.settled && !list.keyScrolling); ++i) frame();
  for (int i = 0; i < 60; ++i) frame();  // the rows fade at 2 a second
  EXPECT_EQ(list.selected, 15);
  EXPECT_NEAR(at(list.rows[15]->button).y, 594, 0.01);
  expectRestingRowsClearOf(list, {screen.backButton, screen.backCaption});
}

TEST_F(UpgradeTabs, AListEmptiedByItsBytesHasNoSelectionAndItsStepsDoNothing) {
  // Every sword root and chain owned and no end reachable would list nothing: a damaged block.
  std::fill(std::begin(progress.swordNodes), std::end(progress.swordNodes), 1);
  uint32_t count = 0;
  const hxUpgradeComboNode* tree = hxUpgradeComboTree(UpgradeWeaponSword, &count);
  for (uint32_t n = 0; n < count; ++n)
    if (tree[n].kind == ComboNodeEnd) progress.swordNodes[tree[n].after] = 0;
  progress.costumesAvailable[0] = 0;
  build();
  EXPECT_EQ(screen.panes[5].list.rows.size, 0u);
  EXPECT_EQ(screen.panes[5].list.selected, -1);
  const uint64_t rows = screen.panes[2].list.rows.size;
  hxUpgradeScreen::rebuildSwordList(&screen, &progress);
  EXPECT_EQ(screen.panes[2].list.rows.size, rows);
  hxUpgradeScreen::switchTab(&screen, 5);
  hxUpgradeScreen::switchTab(&screen, 2);
  for (int i = 0; i < 100; ++i) frame();
  hxUpgradeScreen::onSwordDemoKey(20, &screen);
  hxUpgradeScreen::onSkillDemoKey(0, &screen);
}

}  // namespace
