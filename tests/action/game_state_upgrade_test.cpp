// The upgrade shop state's rules over a real shop screen: purchases, achievements, leaving and
// game.sav, the shop's time slices and the preview callbacks that need no scene. The state runs
// on a game object that was not started, with a Steam client stand-in and a temporary save
// folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "action/data/save_game.h"
#include "action/data/steam_stats.h"
#include "action/game_action.h"
#include "action/game_state_factory.h"
#include "action/game_state_upgrade.h"
#include "action/ui/upgrade_prices.h"
#include "engine/core/folders.h"
#include "engine/core/steam_player_stat.h"
#include "platform/os/folders.h"
#include "platform/steam/steam.h"
#include "platform/steam/steam_control.h"
#include "tests/action/ui/upgrade_fixture.h"
#include "tests/action/steam_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_heap.h"
#include "tests/support/temp_dir.h"

namespace {

// Fixture over the real shop screen. SetUp gives a game holding the default save and a shop wired
// to it. The screen itself is built only by buildShop, and shopBuilt records whether it exists, so
// TearDown destroys it at most once. The shop works on context_, the game's progress record;
// context belongs to the screen fixture and supplies the heap the screen is built on.
class UpgradeStateTest : public UpgradeScreenTest {
 public:
  // The base SetUp runs first because it makes the engine, audio and heap. The Steam fixture
  // starts before the game is made because distributionManager points at its manager, and a fatal
  // failure while starting it ends SetUp there. Applying the default payload gives the game its
  // first-start values before the shop is wired to it.
  void SetUp() override {
    UpgradeScreenTest::SetUp();
    steam.start();
    if (HasFatalFailure()) return;
    game_ = std::make_unique<hxGameAction>();
    game_->engineSystems.game = game_.get();
    game_->engineSystems.distributionManager = &manager;
    game_->context = &context_;
    hxSaveGame payload;
    hxMakeDefaultSaveGame(&payload);
    hxApplySaveGame(game_.get(), &payload);
    shop.engineSystems = &game_->engineSystems;
    shop.context = &context_;
    // progress points into context_, so a purchase changes context_.progress, which the tests read
    // directly.
    shop.progress = &context_.progress;
  }
  // The screen is destroyed before the Steam fixture stops and before the base TearDown, because
  // destroy uses the base fixture's heap, audio and engine.
  void TearDown() override {
    if (shopBuilt) {
      hxUpgradeScreen::destroy(&shop.screen, &context.heap, audio.get(), engine.get(), &context, &engine->textureCache);
      shopBuilt = false;
    }
    steam.stop();
    UpgradeScreenTest::TearDown();
  }
  // Each screen sound gets a name so played() can report it. The closing played() empties what the
  // build itself played, so a test's later expectations see only the sounds of its own actions. An
  // ASSERT failure here leaves only this helper; shopBuilt then stays false and no destroy is
  // attempted.
  void buildShop() {
    ASSERT_TRUE(shop.buildScreen(&context.heap, input.get(), engine.get(), audio.get(), target, &context,
                                 &engine->textureCache, 0));
    shopBuilt = true;
    name(shop.screen.soundConfirm, "ui_confirm");
    name(shop.screen.soundError, "ui_error");
    name(shop.screen.soundTab, "ui_pause");
    for (const hxUpgradeListPane& pane : shop.screen.panes) name(pane.list.selectSound, "ui_select");
    played();
  }
  // The tab shown and its row of that id selected.
  void select(int32_t tab, int32_t id) {
    // Switching first makes that tab's pane current. The row is then found by a linear search for
    // the id. The played() after the selection drops its sound, and an id that is not on the tab
    // fails the test rather than acting on some other row.
    hxUpgradeScreen::switchTab(&shop.screen, tab);
    // Items, skills and costumes keep their own id lists. Every other tab is taken as a weapon
    // tab, whose rows come from comboRows at its offset from UpgradeTabSword.
    const hxUpgradeIdList* ids = tab == UpgradeTabItems    ? &shop.screen.itemIds
                                 : tab == UpgradeTabSkills ? &shop.screen.skillIds
                                 : tab == UpgradeTabCostume
                                     ? &shop.screen.costumeIds
                                     : &hxUpgradeScreen::comboRows(&shop.screen, uint32_t(tab - UpgradeTabSword))->nodeIds;
    for (uint64_t row = 0; row < ids->size; ++row)
      if ((*ids)[row] == id) {
        ASSERT_TRUE(hxUIScrollList::select(&shop.screen.panes[tab].list, int64_t(row), false));
        played();
        return;
      }
    FAIL() << "no row " << id << " on tab " << tab;
  }
  // The file sits in a vendor and product folder below the temporary save folder; saveExists
  // checks only that the file opens for reading.
  std::string savePath() const { return saves.path() + "TalvikGames/Dunmarrow/game.sav"; }
  bool saveExists() const { return std::ifstream(savePath()).good(); }

  // Declared before saves and manager because both references bind to its members, and members are
  // initialized in declaration order.
  SteamStatsFixture steam;
  TempDir& saves = steam.saves;
  hxDistributionSteamPlayerStat& manager = steam.manager;
  hxGameProgress context_{};
  std::unique_ptr<hxGameAction> game_;
  hxGameStateUpgrade shop;
  bool shopBuilt = false;
};

TEST_F(UpgradeStateTest, PurchasesFollowEachTabsRuleWithTheirSound) {
  hxPlayerProgress& p = context_.progress;
  struct Case {
    const char* name;
    std::function<void()> before;  // progress changes before the build
    int32_t tab, id;
    // Runs after the selection and before the purchase, as when the crystal cases add an HP slot
    // to the bars first.
    std::function<void(UpgradeStateTest*)> arrange;  // after the selection
    bool bought;
    int32_t soulsAfter;
    std::function<void(UpgradeStateTest*)> check;
  };
  // The expected souls trace each price. 70000 - 64000 leaves 6000; the witch crystal takes 900000
  // - 880000 = 20000; the dash leaves 9000 - 8000 = 1000; the axe node leaves 5000 - 4000 = 1000.
  // The enemy step and the air dodge spend exactly 4000 and 12000, and every refused case keeps
  // its souls.
  const Case cases[] = {
      {"the eighth small hero soul costs 64000 and is the last", [&] { p.souls = 70000, p.itemCounts[0] = 7; }, 0, 0,
       nullptr, true, 6000,
       [](UpgradeStateTest* t) {
         // After the eighth, the row counts 8 and hides its price, the soul counter heads for
         // 6000, and the row can no longer be bought.
         const hxUpgradeScreen& s = t->shop.screen;
         EXPECT_EQ(t->context_.progress.itemCounts[0], 8);
         const uint64_t row = uint64_t(s.panes[UpgradeTabItems].list.selected);
         EXPECT_EQ(hxTestNumberValue(s.itemCountItems[row]), 8);
         EXPECT_EQ(s.itemPriceItems[row]->visibleFlag, 0u);
         EXPECT_EQ(s.soulCounter.targetTotal, 6000);
         EXPECT_FALSE(t->shop.canBuySelected());
       }},
      {"a ninth is refused", [&] { p.souls = 900000, p.itemCounts[0] = 8; }, 0, 0, nullptr, false, 900000, nullptr},
      {"a hero crystal with none owned costs 20000", [&] { p.souls = 20000, p.itemCounts[6] = 0; }, 0, 6, nullptr, true,
       0,
       [](UpgradeStateTest* t) {
         EXPECT_NE(t->shop.screen.bars.hpSlideItem, nullptr);  // the slot slides in
         const uint64_t row = uint64_t(t->shop.screen.panes[UpgradeTabItems].list.selected);
         // The row now offers the second crystal: its price item holds -40000 and stays visible,
         // since one of the two crystals is still to be bought.
         EXPECT_EQ(hxTestNumberValue(t->shop.screen.itemPriceItems[row]), -40000);
         EXPECT_EQ(t->shop.screen.itemPriceItems[row]->visibleFlag, 1u);
       }},
      {"the second costs 40000", [&] { p.souls = 40000, p.itemCounts[6] = 1; }, 0, 6, nullptr, true, 0, nullptr},
      {"one short of the price is refused", [&] { p.souls = 39999, p.itemCounts[6] = 1; }, 0, 6, nullptr, false, 39999,
       nullptr},
      {"a third crystal is refused", [&] { p.souls = 900000, p.itemCounts[6] = 2; }, 0, 6, nullptr, false, 900000,
       nullptr},
      {"a hero crystal waits for the previous slot", [&] { p.souls = 900000, p.itemCounts[6] = 0; }, 0, 6,
       [](UpgradeStateTest* t) { hxHudPlayerBars::addHpSlot(&t->shop.screen.bars, 1.0f); }, false, 900000, nullptr},
      {"a witch crystal does not wait for an HP slot", [&] { p.souls = 900000, p.itemCounts[7] = 0, p.canUseMagic = 1; }, 0, 7,
       [](UpgradeStateTest* t) { hxHudPlayerBars::addHpSlot(&t->shop.screen.bars, 1.0f); }, true, 880000, nullptr},
      {"the enemy step rebuilds the skill list", [&] { p.souls = 4000, p.canUseMagic = 1; }, 1, 0, nullptr, true, 0,
       [](UpgradeStateTest* t) {
         // The first skill byte is set, and the list grows from four rows to five.
         EXPECT_EQ(t->context_.progress.skills[0], 1);
         EXPECT_EQ(t->shop.screen.skillIds.size, 5u);  // the double jump joins the list
       }},
      {"the air dodge rebuilds it", [&] { p.souls = 12000, p.canUseMagic = 1; }, 1, 2, nullptr, true, 0,
       [](UpgradeStateTest* t) { EXPECT_EQ(t->shop.screen.skillIds.size, 5u); }},  // the second air dodge joins
      {"the dash does not", [&] { p.souls = 9000, p.canUseMagic = 1; }, 1, 1, nullptr, true, 1000,
       [](UpgradeStateTest* t) {
         // The dash adds no row, so the list keeps four rows and the dash's own price is hidden.
         EXPECT_EQ(t->shop.screen.skillIds.size, 4u);
         const uint64_t row = uint64_t(t->shop.screen.panes[UpgradeTabSkills].list.selected);
         EXPECT_EQ(t->shop.screen.skillPriceItems[row]->visibleFlag, 0u);
       }},
      {"an owned skill is refused", [&] { p.souls = 90000, p.skills[1] = 1; }, 1, 1, nullptr, false, 90000, nullptr},
      {"an axe node", [&] { p.souls = 5000, p.canUseAxe = 1, p.axeNodes[1] = 0; }, 3, 1, nullptr, true, 1000,
       [](UpgradeStateTest* t) { EXPECT_EQ(t->context_.progress.axeNodes[1], 1); }},
  };
  // Each case starts over. The previous screen is destroyed, progress returns to its defaults, and
  // before runs ahead of buildShop so the screen is built from that progress. progressChanged is
  // cleared because the same shop object carries it from case to case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (shopBuilt) {
      hxUpgradeScreen::destroy(&shop.screen, &context.heap, audio.get(), engine.get(), &context, &engine->textureCache);
      shopBuilt = false;
    }
    hxPlayerProgress::setDefaults(&p);
    c.before();
    shop.progressChanged = 0;
    buildShop();
    select(c.tab, c.id);
    if (c.arrange) c.arrange(this);
    // canBuySelected must agree with what applyTabRule(true) then does. Either one confirm sound
    // plays, the price is taken and progressChanged becomes 1, or one error sound plays and souls
    // and flag stay untouched.
    EXPECT_EQ(shop.canBuySelected(), c.bought);
    shop.applyTabRule(true);
    EXPECT_EQ(played(), std::vector<std::string>{c.bought ? "ui_confirm" : "ui_error"});
    EXPECT_EQ(p.souls, c.soulsAfter);
    EXPECT_EQ(shop.progressChanged, c.bought ? 1 : 0);
    if (c.check) c.check(this);
  }
}

TEST_F(UpgradeStateTest, CostumesAreNeverBoughtAndOnlyAChangeMarksProgress) {
  // Souls far above any price show that the costume tab's refusal comes from its own rule, not
  // from a lack of souls.
  context_.progress.souls = 900000;
  context_.progress.costumesAvailable[1] = 1;
  buildShop();
  hxUpgradeScreen::switchTab(&shop.screen, UpgradeTabCostume);
  played();
  shop.progressChanged = 0;
  EXPECT_FALSE(shop.canBuySelected());
  shop.applyTabRule(true);
  // On the costume tab, applying the tab rule plays no sound at all, not even the error.
  EXPECT_TRUE(played().empty());
  EXPECT_EQ(shop.selectCostume(0), 0);  // the one worn: nothing changes
  EXPECT_EQ(shop.progressChanged, 0);
  EXPECT_EQ(shop.selectCostume(1), 0);
  EXPECT_EQ(context_.progress.costume, 1);
  EXPECT_EQ(shop.progressChanged, 1);
  // A second selection of the costume already worn returns 1, where the change to it returned 0.
  EXPECT_EQ(shop.selectCostume(1), 1);
}

TEST_F(UpgradeStateTest, MaxHpNeedsSixFoundSlotsAndBothCrystalsInEitherOrder) {
  buildShop();
  hxPlayerProgress& p = context_.progress;
  struct Case {
    uint8_t found, crystals;
    bool unlocked;
  };
  // Only six found slots together with both crystals unlock maxHP; one short on either count
  // leaves it locked.
  for (const Case& c : {Case{6, 1, false}, Case{5, 2, false}, Case{6, 2, true}}) {
    p.extraHpSlots = c.found;
    p.itemCounts[6] = c.crystals;
    // Cleared before each check so one case's unlock cannot carry into the next.
    manager.unlocked[Achievement_maxHP] = 0;
    shop.checkAchievements();
    EXPECT_EQ(manager.unlocked[Achievement_maxHP], c.unlocked ? 1u : 0u) << int(c.found) << " " << int(c.crystals);
  }
  EXPECT_EQ(manager.unlocked[Achievement_maxMP], 0u);
  EXPECT_EQ(manager.unlocked[Achievement_allSkills], 0u);
  // Every unlock byte of a weapon set completes its tree; without the statistics nothing is set.
  for (uint8_t& b : p.swordNodes) b = 1;
  // With no statistics manager, checkAchievements unlocks nothing. Once the manager is restored,
  // the full sword tree unlocks the sword achievement and leaves the axe's locked.
  game_->engineSystems.distributionManager = nullptr;
  shop.checkAchievements();
  EXPECT_EQ(manager.unlocked[Achievement_allComboSword], 0u);
  game_->engineSystems.distributionManager = &manager;
  shop.checkAchievements();
  EXPECT_EQ(manager.unlocked[Achievement_allComboSword], 1u);
  EXPECT_EQ(manager.unlocked[Achievement_allComboAxe], 0u);
}

TEST_F(UpgradeStateTest, LeavingWritesTheSaveOnlyAfterAChangeAndOnLeaveWritesAgain) {
  buildShop();
  // Leaving with nothing changed sets the next state, starts the fade out and the music fade, and
  // plays the confirm sound, but writes no game.sav.
  shop.leave();
  EXPECT_EQ(context_.nextKind, hxGameStateKind::ChapterStart);
  EXPECT_EQ(shop.leaving, 1);
  EXPECT_EQ(game_->fadeActive, 1);
  EXPECT_EQ(game_->fadeDirection, 1.0f);
  EXPECT_EQ(shop.bgmFadeDirection, -1.0f);
  EXPECT_EQ(played(), std::vector<std::string>{"ui_confirm"});
  EXPECT_FALSE(saveExists());

  // leaving is cleared so the second leave runs like the first.
  shop.leaving = 0;
  context_.progress.souls = 2000;
  select(UpgradeTabItems, 0);
  // The purchase sets progressChanged, so the leave that follows writes game.sav.
  shop.applyTabRule(true);
  shop.leave();
  ASSERT_TRUE(saveExists());
  // Deleting the file shows that onLeave writes it again by itself.
  std::remove(savePath().c_str());
  shop.onLeave();  // the quit overlay: the flag is still set
  EXPECT_TRUE(saveExists());
}

TEST_F(UpgradeStateTest, ASaveThatCannotBeWrittenIsLoggedAndTheShopLeavesAsUsual) {
  buildShop();
  // The save folder's place is taken by a file: nothing can be written below it.
  const std::string folder = saves.path() + "TalvikGames/Dunmarrow";
  // remove_all comes first so the folder can be replaced by a plain file. With progressChanged
  // forced to 1, leave tries to write, logs the failure and still completes the usual departure.
  std::filesystem::remove_all(folder);
  std::ofstream(folder) << "in the way";
  shop.progressChanged = 1;
  LogCapture log;
  shop.leave();
  EXPECT_TRUE(log.contains("game.sav not written"));
  EXPECT_EQ(shop.leaving, 1);
  EXPECT_EQ(context_.nextKind, hxGameStateKind::ChapterStart);
  EXPECT_EQ(game_->fadeActive, 1);
  EXPECT_EQ(played(), std::vector<std::string>{"ui_confirm"});
}

TEST_F(UpgradeStateTest, TheShopsTimeSlicesAddUpToTheWorldTimeWhateverTheSteps) {
  // Each frame: the world time passed is steps x fixed + the new remainder - the old one.
  const float fixed = 1.0f / 60.0f;
  // carry is the shop timer's state kept between calls; remainder is the partial time of the
  // previous frame.
  float carry = 0.0f, remainder = 0.0f, shopTime = 0.0f, worldTime = 0.0f;
  hxTimer world{};
  for (uint32_t steps : {0u, 1u, 2u, 0u, 1u}) {
    // Take the second frame, with one step: the world gains 1/60 + 0.005 - 0.004, and the shop's
    // two slices together must add exactly that.
    const float next = steps == 0 ? remainder + 0.004f : 0.005f * float(steps);
    for (uint32_t i = 0; i < steps; ++i) {
      world.update(fixed);
      shopTime += hxGameStateUpgrade::shopTimer(&world, &carry, false).scaledDtF32;
      EXPECT_EQ(carry, 0.0f);
    }
    // The copy advances by the partial time only, so world stays at the last fixed step, as the
    // next frame expects.
    hxTimer between = world;
    between.update(next);
    shopTime += hxGameStateUpgrade::shopTimer(&between, &carry, true).scaledDtF32;
    EXPECT_EQ(carry, between.scaledDtF32);
    worldTime += float(steps) * fixed + next - remainder;
    remainder = next;
    EXPECT_NEAR(shopTime, worldTime, 1e-5f) << steps;
  }
}

TEST_F(UpgradeStateTest, ComboKeysPressHoldAndReleaseOnTheRightSteps) {
  // The input ids get the values 0 to 4 so the codes array can name them directly. Each onComboKey
  // call reads the entry at its given index among the five codes.
  shop.inputNone = 0, shop.inputLightPressed = 1, shop.inputLightReleased = 2;
  shop.inputHeavyPressed = 3, shop.inputHeavyReleased = 4;
  const int32_t codes[] = {0, 3, 3, 1, 4};
  hxGameStateUpgrade::onComboKey(codes, 5, 0, &shop);
  EXPECT_EQ(shop.pendingComboInput, 2);
  EXPECT_EQ(shop.comboReleasePending, 0);  // held across the next key
  hxGameStateUpgrade::onComboKey(codes, 5, 1, &shop);
  EXPECT_EQ(shop.comboReleasePending, 0);
  hxGameStateUpgrade::onComboKey(codes, 5, 2, &shop);
  EXPECT_EQ(shop.comboReleasePending, 1);  // the last hold: released at the next step
  // Releasing clears both the pending flag and the pending input.
  shop.releasePendingCombo();
  EXPECT_EQ(shop.comboReleasePending, 0);
  EXPECT_EQ(shop.pendingComboInput, 0);
  hxGameStateUpgrade::onComboKey(codes, 5, 3, &shop);
  EXPECT_EQ(shop.pendingComboInput, 4);
  EXPECT_EQ(shop.comboReleasePending, 1);
  hxGameStateUpgrade::onComboKey(codes, 5, 4, &shop);
  EXPECT_EQ(shop.comboReleasePending, 0);
}

TEST_F(UpgradeStateTest, PlacementsTurnAboutTheSecondAxisAndMoveAlongTheThirdAndWorldX) {
  Matrix4x4 m = hxMatrix4x4Identity();
  m.m[12] = 1, m.m[13] = 2, m.m[14] = 3;
  const float theta = 0.6981317f;
  // The expected matrix is column-major. Columns one and three hold a turn by theta about the
  // second axis. The third argument, 14, is added to the z translation and the fourth, 7.4, to x,
  // while y stays 2.
  const Matrix4x4 out = hxGameStateUpgrade::placeMatrix(m, theta, 14.0f, 7.4f);
  const float c = std::cos(theta), s = std::sin(theta);
  const float expected[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 1 + 7.4f, 2, 3 + 14.0f, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(out.m[i], expected[i], 1e-6f) << i;
}

TEST_F(UpgradeStateTest, WithoutAScenePreviewCallsAreSkippedAndLoggedOnce) {
  LogCapture log;
  buildShop();
  // With the screen built but no scene, each preview callback returns without effect and logs. An
  // item selection leaves shownItem null, so updateItemFlight has nothing to move.
  hxGameStateUpgrade::onTabSelected(UpgradeTabAxe, &shop);
  hxGameStateUpgrade::onSkillStep(Skill_Dash, 0, &shop);
  hxGameStateUpgrade::onItemSelected(3, &shop);
  EXPECT_EQ(shop.shownItem, nullptr);
  shop.updateItemFlight(&shop.timer);  // nothing shown: nothing moves
  EXPECT_TRUE(log.contains("no 'chr01' script"));
  EXPECT_TRUE(log.contains("an item's entity is missing"));
}

TEST(UpgradeStateFactoryTest, TheUpgradeKindBuildsTheShop) {
  TestHeap heap;
  hxGameProgress context{};
  context.nextKind = hxGameStateKind::Upgrade;
  const hxGameStateCreated created = hxCreateGameState(heap.get(), &context);
  ASSERT_NE(dynamic_cast<hxGameStateUpgrade*>(created.state), nullptr);
  // The state is built in the heap's memory, so it ends with an explicit destructor call and then
  // its memory goes back through hxFree, not through delete.
  created.state->~hxGameState();
  hxFree(heap.get(), created.state);
}

}  // namespace
