// Every place the game writes game.sav, driven through the functions the states call, on a game
// that was not started and began from the first-start defaults: each payload written must be one
// the reader accepts, or a player's progress would be refused at the next start. The states share
// one context record as in the program; the shop stands on its screen fixture.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "action/data/level_table.h"
#include "action/data/save_game.h"
#include "action/game_action.h"
#include "action/game_state_combat.h"
#include "action/game_state_combat_tutorial.h"
#include "action/game_state_cutscene.h"
#include "action/game_state_main_menu.h"
#include "action/game_state_upgrade.h"
#include "engine/core/folders.h"
#include "tests/action/steam_fixture.h"
#include "tests/action/ui/upgrade_fixture.h"
#include "tests/support/game_saves.h"
#include "tests/support/test_heap.h"

namespace {

class SaveWritersTest : public UpgradeScreenTest {
 protected:
  void SetUp() override {
    UpgradeScreenTest::SetUp();
    steam.start();
    if (HasFatalFailure()) return;
    region_.resize(64 * 1024);
    hxHeap::create(&readHeap_.heap, region_.data(), region_.size());
    hxOsInitCriticalSection(&readHeap_.lock);
    game_ = std::make_unique<hxGameAction>();
    game_->engineSystems.game = game_.get();
    game_->engineSystems.distributionManager = &steam.manager;
    game_->context = &context_;
  }
  void TearDown() override {
    if (shopBuilt_)
      hxUpgradeScreen::destroy(&shop_.screen, &context.heap, audio.get(), engine.get(), &context, &engine->textureCache);
    hxHeap::destroy(&readHeap_.heap);
    hxOsDeleteCriticalSection(&readHeap_.lock);
    steam.stop();
    UpgradeScreenTest::TearDown();
  }

  std::string savePath(const char* suffix = "") const { return std::string(hxSaveFolder()) + "game.sav" + suffix; }
  // Runs one writer path on a save folder without game.sav, then reads what it wrote: a payload
  // the check accepts, holding the game as it is now.
  template <class Path>
  void expectAcceptedWrite(const char* what, Path path) {
    SCOPED_TRACE(what);
    std::remove(savePath().c_str());
    std::remove(savePath("_bk").c_str());
    path();
    const SavedPayload<hxSaveGame> saved = readGameSave(savePath());
    ASSERT_TRUE(saved.read()) << saved.problem;
    hxSaveGame held{game_->difficulty, context_.levelIndex, context_.progress, context_.records};
    EXPECT_EQ(std::memcmp(&saved.payload, &held, sizeof(held)), 0);
    ++writes_;
  }

  // A combat level of one area, 60 s long, played to its end and left: the record, unlocks and
  // chapter souls of a real level end, then the state's advance, which saves.
  void playCombatLevel() {
    hxGameStateCombat state;
    state.engineSystems = &game_->engineSystems;
    state.context = &context_;
    state.progress = &context_.progress;
    state.records = &context_.records;
    state.difficulty = game_->difficulty;
    state.souls = uint32_t(context_.progress.souls);
    state.segments.heap = stateHeap_.get();
    state.chapterStart(0, 100);
    state.areaStart(0, 10, 1);
    hxCombatOnComboEnd(&state, 1.0f, 1);
    state.areaEnd(10, 0);
    state.totals.noItemUsed = 1;
    state.chapterEnd(60, 1);
    state.advanceToNextLevel();
    state.segments.clear();
  }
  void endCutScene() {
    hxGameStateCutScene cutScene;
    cutScene.engineSystems = &game_->engineSystems;
    cutScene.context = &context_;
    cutScene.onSequenceFinished(nullptr, nullptr, "scene");
  }
  void endTutorial() {
    hxGameStateCombatTutorial tutorial;
    tutorial.engineSystems = &game_->engineSystems;
    tutorial.context = &context_;
    tutorial.onSequenceFinished(nullptr, nullptr, "end");
  }
  void selectChapter(int32_t difficulty, int32_t chapter, int32_t area) {
    hxGameStateMainMenu menu;
    menu.engineSystems = &game_->engineSystems;
    menu.context = &context_;
    game_->fadeActive = 0;
    hxGameStateMainMenu::selectChapter(difficulty, chapter, area, &menu);
    menu.onFadeOutDone();
  }
  // From the level the game stands at to the ending, every level a writer path of its own.
  void playToTheEnd() {
    while (context_.levelIndex != 0) {
      const int32_t level = context_.levelIndex;
      if (hxGetLevelAreaSlot(level) >= 0)
        expectAcceptedWrite("level end", [&] { playCombatLevel(); });
      else
        expectAcceptedWrite("cut-scene end", [&] { endCutScene(); });
      ASSERT_NE(context_.levelIndex, level) << "the game did not advance";
    }
  }
  // The shop's screen over the game's progress: wears the costume, buys the first item, leaves.
  void shopAndLeave(int32_t costume) {
    shop_.engineSystems = &game_->engineSystems;
    shop_.context = &context_;
    shop_.progress = &context_.progress;
    ASSERT_TRUE(shop_.buildScreen(&context.heap, input.get(), engine.get(), audio.get(), target, &context,
                                  &engine->textureCache, 0));
    shopBuilt_ = true;
    shop_.selectCostume(costume);
    hxUpgradeScreen::switchTab(&shop_.screen, UpgradeTabItems);
    ASSERT_TRUE(hxUIScrollList::select(&shop_.screen.panes[UpgradeTabItems].list, 0, false));
    const uint8_t owned = context_.progress.itemCounts[shop_.screen.itemIds[0]];
    shop_.applyTabRule(true);
    ASSERT_EQ(context_.progress.itemCounts[shop_.screen.itemIds[0]], owned + 1) << "nothing bought";
    shop_.leave();
  }

  SteamStatsFixture steam;
  TestHeap stateHeap_;
  std::vector<uint8_t> region_;
  hxLockedHeap readHeap_{};
  hxGameProgress context_{};
  std::unique_ptr<hxGameAction> game_;
  hxGameStateUpgrade shop_;
  bool shopBuilt_ = false;
  int writes_ = 0;
};

// A play-through: first start, the opening, the tutorial, every level of the game on the first
// difficulty (which opens difficulty 3 and a costume), a chapter select on it and every level again
// (difficulty 4 and a second costume), the shop wearing that costume, then a chapter select on each
// difficulty. The last copy starts the next run.
TEST_F(SaveWritersTest, EveryWriterOfAPlayThroughLeavesAPayloadTheReaderAccepts) {
  expectAcceptedWrite("first start", [&] { EXPECT_FALSE(hxLoadGameSave(game_.get(), &readHeap_)); });
  ASSERT_EQ(context_.levelIndex, 0);
  expectAcceptedWrite("opening cut-scene end", [&] { endCutScene(); });
  ASSERT_EQ(context_.levelIndex, 1);
  expectAcceptedWrite("tutorial end", [&] { endTutorial(); });
  ASSERT_EQ(context_.levelIndex, 2);
  playToTheEnd();
  EXPECT_EQ(context_.progress.difficultiesOffered, 3);
  EXPECT_EQ(context_.progress.costumesAvailable[Costume_VillagerCostume], 1);

  expectAcceptedWrite("chapter select", [&] { selectChapter(Difficulty_Extreme, 1, 1); });
  ASSERT_EQ(context_.levelIndex, 2);
  playToTheEnd();
  EXPECT_EQ(context_.progress.difficultiesOffered, 4);
  EXPECT_EQ(context_.progress.costumesAvailable[Costume_WitchCostume], 1);

  expectAcceptedWrite("shop after a purchase and a costume change", [&] { shopAndLeave(Costume_WitchCostume); });
  EXPECT_EQ(context_.progress.costume, Costume_WitchCostume);
  for (int32_t difficulty = 0; difficulty < int32_t(hxDifficultyCount); ++difficulty)
    expectAcceptedWrite("chapter select on each difficulty", [&] { selectChapter(difficulty, 2, 1); });
  EXPECT_EQ(writes_, 3 + 14 + 1 + 14 + 1 + 5);

  hxGameProgress next{};
  hxGameActionData nextGame{};
  nextGame.context = &next;
  EXPECT_TRUE(hxLoadGameSave(&nextGame, &readHeap_));
  EXPECT_EQ(nextGame.difficulty, Difficulty_Perfect);
  EXPECT_EQ(next.levelIndex, 7);
}

}  // namespace
