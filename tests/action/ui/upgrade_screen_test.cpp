// The upgrade shop's frame: the tab strip and its keys over missing optional tabs, tab switches
// with their callbacks and sound, the header's language shift and press tint, the bars' shop
// state, the soul counter, and what destroy gives back; the price tables and the affordability
// tint; and the list panes: description sizes and turns, the one shown description, the
// rebuild's kept offset and clamped selection, and a clear that frees everything it made.
#include "action/ui/upgrade_screen.h"

#include <string>
#include <vector>

#include "action/data/progress.h"
#include "action/ui/upgrade_prices.h"
#include "engine/core/fourcc.h"
#include "engine/core/heap.h"
#include "engine/render/texture_cache.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"
#include "tests/action/ui/upgrade_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// Checks the upgrade shop screen from build to destroy. UpgradeShop edits the progress block,
// builds, and drives whole frames through press and click, so every press and release lands on its
// own update. The tests then read back tab flags and positions, the calls journal, played sounds,
// colours, texture references and heap free bytes. The price tests call the price functions and
// tables directly. UpgradePane builds a lone list pane with its own selection journal to check
// description sizing, the single shown description, the mark, clear, place and reselect rebuild,
// and that clear returns the heap to its earlier free bytes.
constexpr const char* kCaption2 = "action/UI/upgrade_text_en_2/upgrade_text_en_2.tex";
// Both caption atlases are counted with references() in the destroy test: at least one reference
// while built, none after.
constexpr const char* kCaption3 = "action/UI/upgrade_text_en_3/upgrade_text_en_3.tex";

class UpgradeShop : public UpgradeScreenTest {
 protected:
  // One frame holds the action and the next releases it, so each call is a single press that has
  // ended before the next one starts.
  void press(uint32_t action) {
    frame(action);
    frame(0);
  }
  // The click aims at the item's centre, found from its placed corner plus half its size. The
  // button goes down, comes up, and one idle frame follows.
  void click(const hxUIItem* item) {
    const hxUIPoint p = at(item);
    const hxUIPoint c = {p.x + item->size.x / 2, p.y + item->size.y / 2};
    frame(0, c, true);
    frame(0, c, false);
    frame(0);
  }
};

TEST_F(UpgradeShop, TabsKeepTheirSlotsAndTheKeysSkipMissingOnes) {
  struct Case {
    uint8_t axe, scythe, costume;
    float rightCapX;
    std::vector<int32_t> rightFrom2;  // tabs reached by MenuRight presses from tab 2
    std::vector<int32_t> leftFromLast;
  };
  // The right cap sits at 226 plus 65 for each optional tab shown: none gives 226, one gives 291,
  // three give 421. With only the scythe shown, MenuRight from 2 reaches 4 and then stays at 4,
  // and MenuLeft from there goes to 2 and then 1.
  const Case cases[] = {
      {0, 0, 0, 226, {2}, {1, 0, 0}},
      {0, 1, 0, 291, {4, 4}, {2, 1}},
      {1, 0, 1, 356, {3, 5, 5}, {3, 2}},
      {1, 1, 1, 421, {3, 4, 5, 5}, {4, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "axe " << int(c.axe) << " scythe " << int(c.scythe) << " costume "
                                    << int(c.costume));
    progress.canUseAxe = c.axe;
    progress.canUseScythe = c.scythe;
    progress.newCostume = c.costume;
    build();
    // The first three tabs always show; tabs 3 to 5 follow the axe, scythe and costume flags.
    const uint8_t shown[6] = {1, 1, 1, c.axe, c.scythe, c.costume};
    for (int t = 0; t < 6; ++t) {
      EXPECT_EQ(screen.tabSprites[t]->visibleFlag, shown[t]) << t;
      EXPECT_EQ(screen.tabSprites[t]->inputFlag, shown[t]) << t;
      // Slots never close up: tab 4 stands at 48 + 65 × 4 = 308 even when tab 3 is hidden.
      EXPECT_FLOAT_EQ(at(screen.tabSprites[t]).x, 48 + 65 * t) << t;
    }
    EXPECT_FLOAT_EQ(at(screen.rightCap).x, c.rightCapX);
    // Switching directly sets a known starting tab for the key walk.
    hxUpgradeScreen::switchTab(&screen, 2);
    for (int32_t expected : c.rightFrom2) {
      press(kRight);
      EXPECT_EQ(screen.currentTab, expected);
    }
    for (int32_t expected : c.leftFromLast) {
      press(kLeft);
      EXPECT_EQ(screen.currentTab, expected);
    }
    destroy();
  }
}

TEST_F(UpgradeShop, ClicksReachAnAvailableTabAfterAnEmptySlot) {
  progress.canUseScythe = 1;
  build();
  click(screen.tabSprites[4]);
  EXPECT_EQ(screen.currentTab, 4);
  // This tab is hidden, so its input flag is 0 and the click reaches no tab.
  click(screen.tabSprites[3]);  // hidden: no input
  EXPECT_EQ(screen.currentTab, 4);
  // The caps step over the hidden slot: left from 4 lands on 2, and right from 2 lands on 4.
  click(screen.leftCap);
  EXPECT_EQ(screen.currentTab, 2);
  click(screen.rightCap);
  EXPECT_EQ(screen.currentTab, 4);
}

TEST_F(UpgradeShop, SwitchesCallTheTabsOwnCallbackThenTheChangeAndPlayTheTabSound) {
  // A second costume is unlocked so that pane 5 has a row 1 to select later.
  progress.costumesAvailable[3] = 1;
  build();
  // Each pane selects its first row silently, then the first switch, also silent, reaches tab 0.
  EXPECT_EQ(calls, (std::vector<std::string>{"item 0", "skill 0", "restart", "restart", "restart", "costume 0", "item 0",
                                             "tab 0"}));
  // The build and its first, silent switch play nothing.
  EXPECT_TRUE(played().empty());
  // The current tab stands at full alpha; the others are faded to 0.325.
  EXPECT_FLOAT_EQ(screen.tabSprites[0]->colour[3], 1.0f);
  EXPECT_FLOAT_EQ(screen.tabSprites[1]->colour[3], 0.325f);

  ASSERT_TRUE(hxUIScrollList::select(&screen.panes[0].list, 1, false));
  ASSERT_TRUE(hxUIScrollList::select(&screen.panes[1].list, 1, false));
  ASSERT_TRUE(hxUIScrollList::select(&screen.panes[5].list, 1, false));
  // The selections above may have logged, so the journal is emptied before the switches are
  // counted.
  calls.clear();
  // Called only to drain the played list.
  played();

  hxUpgradeScreen::switchTab(&screen, 0);  // current: nothing
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(played().empty());
  // Each switch first calls the new tab's own callback for its pane's selection and then the tab
  // change: "skill 1" before "tab 1", "costume 3" before "tab 5", "item 1" before "tab 0", and two
  // restarts before "tab 2". Each of the four switches plays the tab sound once.
  for (int32_t t : {1, 5, 0, 2}) hxUpgradeScreen::switchTab(&screen, t);
  EXPECT_EQ(calls, (std::vector<std::string>{"skill 1", "tab 1", "costume 3", "tab 5", "item 1", "tab 0", "restart",
                                             "restart", "tab 2"}));
  EXPECT_EQ(played(), (std::vector<std::string>{"ui_pause", "ui_pause", "ui_pause", "ui_pause"}));
  EXPECT_FLOAT_EQ(screen.tabSprites[2]->colour[3], 1.0f);
  EXPECT_FLOAT_EQ(screen.tabSprites[0]->colour[3], 0.325f);
}

TEST_F(UpgradeShop, HeaderStandsAsTheLanguageAsksAndTheConfirmCaptionHangsOnItsButton) {
  for (int32_t language : {0, 1, 2}) {
    SCOPED_TRACE(language);
    build(language);
    // Any language other than 0 moves the confirm button and its caption right by 120; the back
    // button stays at 10.
    const float s = language == 0 ? 0.0f : 120.0f;
    EXPECT_FLOAT_EQ(at(screen.confirmButton).x, 1070 + s);
    // The caption keeps its 58 offset from the button in every language.
    EXPECT_FLOAT_EQ(at(screen.confirmCaption).x, 1128 + s);
    EXPECT_EQ(screen.confirmCaption->parent, screen.confirmButton);
    EXPECT_EQ(screen.backCaption->parent, screen.backButton);
    EXPECT_FLOAT_EQ(at(screen.backButton).x, 10);
    destroy();
  }
}

TEST_F(UpgradeShop, HoldingConfirmDarkensButtonAndCaptionUntilRelease) {
  build();
  const hxUIPoint p = at(screen.confirmButton);
  const hxUIPoint inside = {p.x + 20, p.y + 20};
  // The button is held for two frames so the pressed state has been through an update before the
  // colours are read.
  frame(0, inside, true);
  frame(0, inside, true);
  for (const hxUIItem* item : {screen.confirmButton, screen.confirmCaption}) {
    // A held confirm tints red and blue down to 0.3 on both the button and its caption, and leaves
    // the back button at 1.
    EXPECT_FLOAT_EQ(item->colour[0], 0.3f);
    EXPECT_FLOAT_EQ(item->colour[2], 0.3f);
  }
  EXPECT_FLOAT_EQ(screen.backButton->colour[0], 1.0f);
  // Releasing and one idle frame bring the colour back to 1.
  frame(0, inside, false);
  frame(0);
  for (const hxUIItem* item : {screen.confirmButton, screen.confirmCaption}) EXPECT_FLOAT_EQ(item->colour[0], 1.0f);
}

TEST_F(UpgradeShop, BarsSitInTheirShopStateWithoutAGlowAndTheSoulsShow) {
  progress.canUseMagic = 1;
  progress.souls = 12345;
  progress.extraHpSlots = 2;
  progress.itemCounts[6] = 1;
  progress.extraMpSlots = 1;
  progress.itemCounts[7] = 2;
  build();
  const hxHudPlayerBars& b = screen.bars;
  // In the shop the bars sit at alpha 0.1 with the same target, so they do not fade, and the HP
  // bar is full.
  EXPECT_FLOAT_EQ(b.alpha, 0.1f);
  EXPECT_FLOAT_EQ(b.alphaTarget, 0.1f);
  EXPECT_FLOAT_EQ(b.hudAlpha, 1.0f);
  EXPECT_FLOAT_EQ(b.hpBar->end, 1.0f);
  EXPECT_FLOAT_EQ(b.hpFillTarget, 1.0f);
  EXPECT_EQ(b.magicGlow->inputFlag, 0u);
  // The segment counts follow the extra slots and item counts set above.
  EXPECT_EQ(b.hpSegmentCount, 4u + 3u);
  EXPECT_EQ(b.mpSegmentCount, 2u + 3u);
  EXPECT_FLOAT_EQ(b.magicGlow->colour[3], 0.0f);
  // Thirty frames leave the magic glow at 0 and the alpha unchanged, so nothing animates toward a
  // glow.
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_FLOAT_EQ(b.magicGlow->colour[3], 0.0f);
  EXPECT_FLOAT_EQ(b.alpha, 0.1f);

  EXPECT_EQ(hxTestNumberValue(screen.soulCounter.number), 12345);
  // The counter shows the full soul count at once rather than counting up, at (1290, 28).
  EXPECT_FLOAT_EQ(screen.soulCounter.shownValue, 12345.0f);
  EXPECT_FLOAT_EQ(screen.soulCounter.hudAlpha, 1.0f);
  EXPECT_FLOAT_EQ(at(screen.soulCounter.number).x, 1290);
  EXPECT_FLOAT_EQ(at(screen.soulCounter.number).y, 28);
}

// The bars stand faintly in the shop's top-left corner: with every HP and MP slot the game gives,
// no item of theirs shares any ground with a pane's title or its underline, on any tab.
TEST_F(UpgradeShop, EveryPaneTitleStandsClearOfTheFaintBars) {
  progress.canUseMagic = 1;
  // Every slot and the largest item counts make the bars as long as they can get.
  progress.extraHpSlots = progress.extraMpSlots = uint8_t(hxAreaSlotCount);
  progress.itemCounts[6] = uint8_t(hxUpgradeItemMaxCount[6]);
  progress.itemCounts[7] = uint8_t(hxUpgradeItemMaxCount[7]);
  build();
  // Gives an item's box as left, top, right, bottom in placed coordinates.
  const auto box = [&](const hxUIItem* item) {
    const hxUIPoint p = at(item);
    return std::vector<float>{p.x, p.y, p.x + item->size.x, p.y + item->size.y};
  };
  const hxUILayer* bars = screen.bars.layer;
  ASSERT_TRUE(bars);
  ASSERT_GT(bars->items.size, 0u);
  for (uint32_t t = 0; t < hxUpgradeTabCount; ++t) {
    const hxUIItem* title = hxUILayer::getItem(screen.panes[t].layer, hxFourCC("bkTx"));
    const hxUIItem* underline = hxUILayer::getItem(screen.panes[t].layer, hxFourCC("hbar"));
    ASSERT_TRUE(title && underline) << "tab " << t;
    for (const hxUIItem* mine : {title, underline}) {
      const std::vector<float> a = box(mine);
      for (uint64_t i = 0; i < bars->items.size; ++i) {
        const std::vector<float> b = box(bars->items[i]);
        // The comparisons are strict, so boxes that only touch at an edge do not count as
        // overlapping.
        EXPECT_FALSE(a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3])
            << "tab " << t << ": " << (mine == title ? "the title" : "its underline") << " (" << a[0] << ", " << a[1]
            << ")-(" << a[2] << ", " << a[3] << ") overlaps the bars' item (" << b[0] << ", " << b[1] << ")-(" << b[2]
            << ", " << b[3] << ")";
      }
    }
  }
}

TEST_F(UpgradeShop, DestroyGivesBackTheAtlasesAndSounds) {
  // Baselines are taken before build, and destroy must bring the sound count and the heap's free
  // bytes back to exactly these values.
  const uint64_t sounds = audio->soundCache.count;
  const uint64_t heap = hxTestFreeBytes(&context.heap);
  build();
  EXPECT_GE(references(kCaption2), 1u);
  EXPECT_GE(references(kCaption3), 1u);
  EXPECT_GT(audio->soundCache.count, sounds);
  destroy();
  EXPECT_EQ(references(kCaption2), 0u);
  EXPECT_EQ(references(kCaption3), 0u);
  EXPECT_EQ(audio->soundCache.count, sounds);
  EXPECT_EQ(hxTestFreeBytes(&context.heap), heap);
}

// ---- prices

TEST(UpgradePrices, ItemPricesDoubleUpToTheirLimit) {
  struct Case {
    uint32_t item, owned, price;
  };
  // The price doubles with each owned unit up to a cap: item 0 with 6 owned costs 1000 × 64 =
  // 64000, and 7 owned costs the same. Item 3 with 200 owned still costs 64000, so a large count
  // stays at the cap.
  const Case cases[] = {{0, 0, 1000},  {0, 6, 64000},  {0, 7, 64000},  {1, 3, 32000}, {1, 4, 32000},
                        {2, 1, 16000}, {2, 2, 16000},  {5, 0, 8000},   {6, 1, 40000}, {7, 9, 40000},
                        {3, 200, 64000}};
  for (const Case& c : cases) EXPECT_EQ(hxUpgradeItemPrice(c.item, c.owned), c.price) << c.item << " " << c.owned;
  // These are the per-item purchase limits that the purchase table below must match in length.
  const uint32_t maxCounts[8] = {8, 4, 2, 8, 4, 2, 2, 2};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(hxUpgradeItemMaxCount[i], maxCounts[i]);
  // Every purchase up to the maximum: items 0 and 3 double six times (the seventh and eighth
  // both cost 64 times base), items 1 and 4 three times, the others once.
  const std::vector<uint32_t> purchases[8] = {
      {1000, 2000, 4000, 8000, 16000, 32000, 64000, 64000},
      {4000, 8000, 16000, 32000},
      {8000, 16000},
      {1000, 2000, 4000, 8000, 16000, 32000, 64000, 64000},
      {4000, 8000, 16000, 32000},
      {8000, 16000},
      {20000, 40000},
      {20000, 40000},
  };
  for (uint32_t i = 0; i < 8; ++i) {
    // This guards the inner loop, which reads one listed price per purchase up to the limit.
    ASSERT_EQ(purchases[i].size(), maxCounts[i]);
    for (uint32_t owned = 0; owned < maxCounts[i]; ++owned)
      EXPECT_EQ(hxUpgradeItemPrice(i, owned), purchases[i][owned]) << "item " << i << " owned " << owned;
  }
}

TEST(UpgradePrices, SkillsAndEveryComboNodeCostTheirListedPrice) {
  const uint32_t skills[6] = {4000, 8000, 12000, 24000, 24000, 8000};
  for (uint32_t s = 0; s < 6; ++s) EXPECT_EQ(hxUpgradeSkillPrice[s], skills[s]) << "skill " << s;
  const uint32_t sword[] = {
      2000, 2000, 4000, 12000, 24000, 8000, 6000, 8000, 2000, 4000, 8000, 6000, 8000, 18000, 3000,
      4000, 6000, 6000, 2000, 2000, 15000, 20000, 6000, 8000, 10000, 13000, 26000, 4000, 8000, 12000,
      4000, 8000, 12000, 4000, 4000, 6000, 3000, 5000, 8000, 16000, 24000, 2000, 3000, 4000, 8000,
      2000};
  const uint32_t axe[] = {
      2000, 4000, 10000, 20000, 18000, 3000, 6000, 12000, 24000, 22000, 4000, 6000, 4000, 6000, 4000,
      4000, 16000, 4000, 7000, 9000, 9000, 3000, 6000, 4000, 13000, 20000, 10000, 20000, 30000, 4000,
      4000, 8000, 4000};
  const uint32_t scythe[] = {
      2000, 2000, 2000, 4000, 8000, 12000, 16000, 18000, 22000, 6000, 4000, 6000, 10000, 12000, 4000,
      4000, 3000, 5000, 4000, 4000, 4000, 15000, 20000, 4000, 4000, 10000, 10000, 16000, 4000, 4000,
      4000, 8000, 12000, 16000, 4000, 8000, 4000, 4000, 5000, 7000, 4000};
  struct Case {
    const char* weapon;
    uint32_t (*price)(uint32_t);
    const uint32_t* prices;
    uint32_t count, nodeCount, sum;
  };
  // Each case pairs a tree's price function with its hand-written list, the tree's node count and
  // the known total of the list.
  const Case cases[] = {{"sword", hxUpgradeSwordComboPrice, sword, 46, hxSwordNodeCount, 370000},
                        {"axe", hxUpgradeAxeComboPrice, axe, 33, hxAxeNodeCount, 320000},
                        {"scythe", hxUpgradeScytheComboPrice, scythe, 41, hxScytheNodeCount, 315000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weapon);
    EXPECT_EQ(c.nodeCount, c.count);
    uint32_t listed = 0, sum = 0;
    for (uint32_t n = 0; n < c.count; ++n) {
      EXPECT_EQ(c.price(n), c.prices[n]) << "node " << n;
      listed += c.prices[n];
      sum += c.price(n);
    }
    // Summing the written list against the known total catches a dropped or mistyped entry in the
    // list itself.
    EXPECT_EQ(listed, c.sum) << "the list above is written out whole";
    EXPECT_EQ(sum, c.sum);
  }
}

TEST_F(UpgradeShop, PricesDimOnlyAboveTheSoulsAndEveryListIsTinted) {
  build();
  hxUpgradeItemList* lists[5] = {&screen.itemPriceItems, &screen.skillPriceItems, &screen.sword.priceItems,
                                 &screen.axe.priceItems, &screen.scythe.priceItems};
  // The prices straddle the 5000 souls used next: 0, exactly 5000, and one above.
  const uint32_t prices[3] = {0, 5000, 5001};
  // The tint test's own prices, after the rows' ones.
  uint64_t first[5];
  // The rows already made occupy the front of each list, so the three added items sit at first +
  // 0, 1 and 2.
  for (int l = 0; l < 5; ++l) first[l] = lists[l]->size;
  for (hxUpgradeItemList* list : lists)
    for (uint32_t price : prices) {
      hxUIItem* item = hxUpgradeScreen::createPriceItem(&context, price);
      ASSERT_TRUE(item && screen.layer->items.pushBack(item) && list->pushBack(item));
      // The alpha is set to 0.5 to show that the tint changes only the colour channels.
      item->colour[3] = 0.5f;
    }
  // A price item stores its price negated and is tagged "prce".
  EXPECT_EQ(hxTestNumberValue(screen.itemPriceItems[first[0] + 1]), -5000);
  EXPECT_EQ(screen.itemPriceItems[first[0] + 1]->tag, hxFourCC("prce"));
  // With 5000 souls, prices 0 and 5000 stay at 1 and 5001 dims to 0.35 in red and green, in all
  // five lists.
  hxUpgradeScreen::setRowAffordability(&screen, 5000);
  for (int l = 0; l < 5; ++l) {
    const float expected[3] = {1.0f, 1.0f, 0.35f};
    for (int i = 0; i < 3; ++i) {
      const hxUIItem* item = (*lists[l])[first[l] + i];
      EXPECT_FLOAT_EQ(item->colour[0], expected[i]) << i;
      EXPECT_FLOAT_EQ(item->colour[1], expected[i]) << i;
      EXPECT_FLOAT_EQ(item->colour[3], 0.5f);
    }
  }
  // One soul short dims the 5000 price.
  hxUpgradeScreen::setRowAffordability(&screen, 4999);
  for (int l = 0; l < 5; ++l) EXPECT_FLOAT_EQ((*lists[l])[first[l] + 1]->colour[0], 0.35f);
  // Raising the souls brings 5001 back to 1, so the tint is reset in both directions.
  hxUpgradeScreen::setRowAffordability(&screen, 6000);
  for (int l = 0; l < 5; ++l) EXPECT_FLOAT_EQ((*lists[l])[first[l] + 2]->colour[0], 1.0f);
}

// ---- panes

class UpgradePane : public FrameScriptTest {
 protected:
  void TearDown() override {
    // A non-null context marks a built pane; tests that destroy the pane themselves null it so
    // this does not destroy it again.
    if (pane.context) hxUpgradeListPane::destroy(&pane, audio.get());
    FrameScriptTest::TearDown();
  }
  void build() {
    ASSERT_TRUE(hxUpgradeListPane::build(
        &pane, &context.heap, audio.get(), target, &context,
        [](int64_t i, void* u) { static_cast<UpgradePane*>(u)->selections.push_back(i); }, this));
    name(pane.list.selectSound, "ui_select");
  }
  hxUIItem* add(hxUIPoint c0, hxUIPoint c1, bool turned, bool withChild = false) {
    hxUIScrollListAdded added{};
    EXPECT_TRUE(hxUpgradeListPane::addEntry(&pane, &added, &context, "d.tex", 1024, c0, c1, turned));
    // The child price hangs on the row button at +590 and a second price hangs on that child at
    // +400, giving a nested row to free.
    if (withChild && added.row) {
      hxUIItem* child = hxUpgradeScreen::createPriceItem(&context, 100);
      hxUIAdoptItem(&context, pane.list.layer, child, {added.position.x + 590, added.position.y + 15},
                    added.row->button);
      hxUIItem* grandchild = hxUpgradeScreen::createPriceItem(&context, 3);
      hxUIAdoptItem(&context, pane.list.layer, grandchild, {added.position.x + 400, added.position.y + 15}, child);
    }
    // Returns the newest description, or null when no description was made.
    return pane.details.size ? pane.details[pane.details.size - 1] : nullptr;
  }
  void addRows(int n) {
    for (int i = 0; i < n; ++i) add({0, 0}, {620, 90}, false, true);
  }
  float rowY(uint64_t i) { return at(pane.list.rows[i]->button).y; }
  void rebuild(int rows) {
    // The mark is taken before clear, because clear resets the rows and selection that mark
    // records; place then restores the offset and reselect restores the selection.
    const hxUpgradePaneMark m = hxUpgradeListPane::mark(&pane);
    hxUpgradeListPane::clear(&pane);
    addRows(rows);
    hxUpgradeListPane::place(&pane, m);
    hxUpgradeListPane::reselect(&pane, m);
  }

  hxUpgradeListPane pane;
  std::vector<int64_t> selections;
};

TEST_F(UpgradePane, DescriptionsShrinkWithTheInsetsAndTurnedOnesStandUpright) {
  struct Case {
    float left, right, f;
  };
  // The scale follows the insets: none gives 1, a left inset of 66 gives 0.95, and very large
  // insets bottom out at 0.1.
  const Case cases[] = {{0, 0, 1.0f}, {66, 0, 0.95f}, {600, 588, 0.1f}, {1000, 1000, 0.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << " " << c.right);
    // The insets are set before build, which is what makes them apply to this case.
    hxUIInsets = {0, 0, c.left, c.right};
    build();
    const hxUIItem* flat = add({0, 100}, {620, 190}, false);
    EXPECT_NEAR(flat->size.x, c.f * 620, 1e-3);
    EXPECT_NEAR(flat->size.y, c.f * 90, 1e-3);
    EXPECT_EQ(flat->parent, pane.detailPanel);
    EXPECT_EQ(flat->tag, hxFourCC("desc"));
    // The turned source region is 96 wide and 516 tall (892 to 988, 508 to 1024); it shows 516 by
    // 96, with u and v swapped at the corners so it reads upright.
    const hxUIItem* turned = add({892, 508}, {988, 1024}, true);
    EXPECT_NEAR(turned->size.x, c.f * 516, 1e-3);
    EXPECT_NEAR(turned->size.y, c.f * 96, 1e-3);
    const hxUIPoint* k = reinterpret_cast<const hxUIItemImage*>(turned)->corners;
    const float u0 = 892 / 1024.0f, v0 = 508 / 1024.0f, u1 = 988 / 1024.0f, v1 = 1.0f;
    const hxUIPoint expected[4] = {{u0, v1}, {u0, v0}, {u1, v1}, {u1, v0}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(k[i].x, expected[i].x) << i;
      EXPECT_FLOAT_EQ(k[i].y, expected[i].y) << i;
    }
    // Sizes that would go negative stop at empty.
    EXPECT_GE(pane.detailPanel->size.x, 0.0f);
    // The pane is destroyed and its context nulled each round, so the next build starts fresh and
    // TearDown skips it.
    hxUpgradeListPane::destroy(&pane, audio.get());
    pane.context = nullptr;
  }
}

TEST_F(UpgradePane, OneDescriptionShowsForTheSelectionAndNoneWithout) {
  build();
  addRows(3);
  for (hxUIItem* d : pane.details) EXPECT_EQ(d->visibleFlag, 0u);
  ASSERT_TRUE(hxUIScrollList::select(&pane.list, 1, false));
  EXPECT_EQ(pane.details[0]->visibleFlag, 0u);
  EXPECT_EQ(pane.details[1]->visibleFlag, 1u);
  EXPECT_EQ(pane.details[2]->visibleFlag, 0u);
  // A null list with -1 hides every description and still passes -1 on to the owner.
  hxUpgradeListPane::onRowSelected(nullptr, -1, &pane);
  for (hxUIItem* d : pane.details) EXPECT_EQ(d->visibleFlag, 0u);
  EXPECT_EQ(selections, (std::vector<int64_t>{1, -1}));
}

TEST_F(UpgradePane, ARebuildKeepsTheOffsetAndReselectsSilentlyHeldToTheRows) {
  struct Case {
    int64_t selected;
    int rows;
    int64_t expected;
  };
  // Cases: row 5 kept among 12; row 5 clamped to the last of 3 rows, which logs "past its"; no
  // rows leaves -1; and no selection stays -1.
  const Case cases[] = {{5, 12, 5}, {5, 3, 2}, {5, 0, -1}, {-1, 4, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selected << " into " << c.rows);
    build();
    addRows(12);
    // Scrolling by -130 moves row 0 above the view, which is why its alpha is 0 after the rebuild.
    hxUIScrollList::placeRows(&pane.list, -130);
    if (c.selected >= 0) {
      ASSERT_TRUE(hxUIScrollList::select(&pane.list, c.selected, false));
    }
    const float y0 = rowY(0);
    selections.clear();
    played();
    LogCapture log;
    rebuild(c.rows);
    EXPECT_EQ(log.contains("past its"), c.selected >= c.rows);
    EXPECT_EQ(pane.list.selected, c.expected);
    // Reselect calls the owner once with the kept row but plays no sound.
    EXPECT_EQ(selections, c.expected >= 0 ? std::vector<int64_t>{c.expected} : std::vector<int64_t>{});
    EXPECT_TRUE(played().empty());
    if (c.rows > 0) {
      EXPECT_FLOAT_EQ(rowY(0), y0);
      // Rows are placed at a pitch of 65 starting from the kept offset.
      EXPECT_FLOAT_EQ(rowY(1) - rowY(0), 65);
      // Rows above the view are clear; the selected one is lit.
      EXPECT_FLOAT_EQ(pane.list.rows[0]->alpha, 0.0f);
    }
    if (c.expected >= 0) {
      EXPECT_FLOAT_EQ(pane.list.rows[uint64_t(c.expected)]->alpha, 1.0f);
      EXPECT_EQ(pane.details[uint64_t(c.expected)]->visibleFlag, 1u);
    }
    hxUpgradeListPane::destroy(&pane, audio.get());
    pane.context = nullptr;
  }
}

TEST_F(UpgradePane, ClearFreesEveryRowItemAndDescriptionOnce) {
  build();
  // A first entry loads its atlases into the caches; what is measured is what rows take.
  addRows(1);
  hxUpgradeListPane::clear(&pane);
  const uint64_t before = hxTestFreeBytes(&context.heap);
  const uint64_t listItems = pane.list.layer->items.size, paneItems = pane.layer->items.size;
  addRows(9);
  // Each row with its two nested prices adds 27 / 9 = 3 items to the list layer.
  EXPECT_EQ(pane.list.layer->items.size, listItems + 27);
  ASSERT_TRUE(hxUIScrollList::select(&pane.list, 4, false));
  // Clearing with a row selected also resets the selection to -1.
  hxUpgradeListPane::clear(&pane);
  EXPECT_EQ(pane.list.rows.size, 0u);
  EXPECT_EQ(pane.list.selected, -1);
  EXPECT_EQ(pane.details.size, 0u);
  EXPECT_EQ(pane.detailPanel->children.size, 0u);
  EXPECT_EQ(pane.list.panel->children.size, 0u);
  EXPECT_EQ(pane.list.layer->items.size, listItems);
  EXPECT_EQ(pane.layer->items.size, paneItems);
  EXPECT_EQ(hxTestFreeBytes(&context.heap), before);
  // An empty pane clears and rebuilds to nothing.
  hxUpgradeListPane::clear(&pane);
  // Clearing an already empty pane and rebuilding to zero rows is allowed and leaves no selection.
  rebuild(0);
  EXPECT_EQ(pane.list.selected, -1);
}

TEST_F(UpgradePane, TitleAndPanelStandAtTheirPlaces) {
  hxUIInsets = {10, 20, 30, 40};
  build();
  ASSERT_TRUE(hxUpgradeListPane::setTitle(&pane, &context, "t.tex", {770, 700}, {935, 739}));
  const hxUIItem* title = hxUILayer::getItem(pane.layer, hxFourCC("bkTx"));
  const hxUIItem* bar = hxUILayer::getItem(pane.layer, hxFourCC("hbar"));
  ASSERT_TRUE(title && bar);
  // The title's size comes from its texture rectangle: 935 − 770 = 165 by 739 − 700 = 39.
  EXPECT_FLOAT_EQ(at(title).x, 705);
  EXPECT_FLOAT_EQ(at(title).y, 125);
  EXPECT_FLOAT_EQ(title->size.x, 165);
  EXPECT_FLOAT_EQ(title->size.y, 39);
  EXPECT_EQ(bar->parent, title);
  EXPECT_FLOAT_EQ(at(bar).x, 695);
  EXPECT_FLOAT_EQ(at(bar).y, 175);
  // The panel moves right by 0.55 of the third inset field, the left one: 645 + 16.5 = 661.5.
  EXPECT_FLOAT_EQ(at(pane.detailPanel).x, 645 + 0.55f * 30);
  EXPECT_FLOAT_EQ(at(pane.detailPanel).y, 480);
  // The width drops by 15 and by the first inset field: 660 − 15 − 10 = 635.
  EXPECT_FLOAT_EQ(pane.detailPanel->size.x, 660 - 15 - 10);
  EXPECT_FLOAT_EQ(pane.list.position.x, 20);
  EXPECT_FLOAT_EQ(pane.list.size.y, 550);
}

}  // namespace
