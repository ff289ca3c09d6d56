// The state factory and the main menu's choices, on a game object that was not started: the
// choices change only the context record, the game object and the state's own fields, and the
// saves go to a temporary save folder.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "action/data/save_game.h"
#include "action/game_action.h"
#include "action/game_state_factory.h"
#include "action/game_state_main_menu.h"
#include "engine/core/fourcc.h"
#include "tests/action/data/save_fixture.h"
#include "tests/support/log_capture.h"
#include "engine/render/camera.h"
#include "platform/os/fault.h"
#include "tests/support/test_heap.h"

namespace {

TEST(GameStateFactoryTest, BuildsTheMainMenuForEveryKindWithoutAStateAndLogsIt) {
  TestHeap heap;
  const uint64_t freeAtStart = heap.freeBytes();
  struct Case {
    int32_t kind;
    bool logged;
  };
  // Only the main menu is built so far; any other kind, known or not, falls back to it.
  const Case cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, true},
                        {5, true},  {6, true}, {7, true}, {-1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    LogCapture log;
    hxGameProgress context{};
    context.nextKind = hxGameStateKind(c.kind);
    const hxGameStateCreated created = hxCreateGameState(heap.get(), &context);
    ASSERT_NE(created.state, nullptr);
    EXPECT_EQ(created.identifier, hxFourCC("STAT"));
    auto* menu = dynamic_cast<hxGameStateMainMenu*>(created.state);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(log.contains("the main menu is built instead"), c.logged);
    EXPECT_EQ(menu->fieldOfView, 1.0471976f);
    EXPECT_EQ(menu->nearDistance, 0.5f);
    EXPECT_EQ(menu->farDistance, 1024.0f);
    EXPECT_EQ(menu->cameraFourth, 25.0f);
    EXPECT_EQ(menu->audioBuffers.size, 0u);
    EXPECT_EQ(menu->getIdentifier(), 709394u);
    EXPECT_EQ(menu->getDialogBox(), nullptr);
    created.state->~hxGameState();
    hxFree(heap.get(), created.state);
  }
  EXPECT_EQ(heap.freeBytes(), freeAtStart);
}

// A main-menu state of a game that was not started, on a saved game.
class MainMenuChoiceTest : public SaveFolderTest {
 protected:
  void SetUp() override {
    SaveFolderTest::SetUp();
    game_ = std::make_unique<hxGameAction>();
    game_->engineSystems.game = game_.get();
    game_->context = &context_;
    hxSaveGame payload;
    hxMakeDefaultSaveGame(&payload);
    hxApplySaveGame(game_.get(), &payload);
    menu_.engineSystems = &game_->engineSystems;
    menu_.context = &context_;
  }
  hxGameProgress context_{};
  std::unique_ptr<hxGameAction> game_;
  hxGameStateMainMenu menu_;
};

TEST_F(MainMenuChoiceTest, EachChoiceSetsTheNextStateAndStartsTheFadeOnce) {
  struct Case {
    const char* name;
    int32_t savedIndex;
    void (*choose)(void* state);
    int32_t levelIndex;
    hxGameStateKind next;
    int32_t difficulty;
    bool gameSaved;
  };
  const Case cases[] = {
      {"continue combat", 3, hxGameStateMainMenu::continueGame, 3, hxGameStateKind::ChapterStart, 1, false},
      {"continue tutorial", 1, hxGameStateMainMenu::continueGame, 1, hxGameStateKind::CombatTutorial, 1, false},
      {"continue cut-scene", 0, hxGameStateMainMenu::continueGame, 0, hxGameStateKind::CutScene, 1, false},
      {"new game", 9, [](void* s) { hxGameStateMainMenu::newGame(3, s); }, 0, hxGameStateKind::CutScene, 3, false},
      {"chapter select", 3, [](void* s) { hxGameStateMainMenu::selectChapter(2, 2, 1, s); }, 7,
       hxGameStateKind::ChapterStart, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearFolder();
    menu_.leaving = menu_.saveAfterLeaving = 0;
    game_->difficulty = 1;
    game_->fadeActive = 0;
    context_.levelIndex = c.savedIndex;
    context_.nextKind = hxGameStateKind::MainMenu;
    c.choose(&menu_);
    EXPECT_EQ(context_.levelIndex, c.levelIndex);
    EXPECT_EQ(context_.nextKind, c.next);
    EXPECT_EQ(game_->difficulty, c.difficulty);
    EXPECT_EQ(menu_.leaving, 1);
    EXPECT_EQ(game_->fadeActive, 1u);
    EXPECT_EQ(game_->fadeDirection, 1.0f);
    EXPECT_EQ(menu_.bgmFadeDirection, -1.0f);
    // A second choice during the fade-out is ignored.
    hxGameStateMainMenu::selectLanguage(2, &menu_);
    EXPECT_EQ(context_.nextKind, c.next);
    EXPECT_EQ(game_->language, 0);
    // The saves happen when the fade has ended.
    EXPECT_FALSE(has("game.sav"));
    menu_.onFadeOutDone();
    EXPECT_EQ(game_->startupMarker, 0.0f);
    ASSERT_EQ(has("game.sav"), c.gameSaved);
    if (c.gameSaved) {
      const std::vector<uint8_t> bytes = bytesOf("game.sav");
      ASSERT_EQ(bytes.size(), 2256u);
      int32_t difficulty, level;
      std::memcpy(&difficulty, &bytes[8], 4);
      std::memcpy(&level, &bytes[12], 4);
      EXPECT_EQ(difficulty, c.difficulty);
      EXPECT_EQ(level, c.levelIndex);
    }
    EXPECT_FALSE(has("setting.sav"));
  }
}

TEST_F(MainMenuChoiceTest, AChapterSelectWithoutALevelIsRefused) {
  LogCapture log;
  context_.levelIndex = 4;
  hxGameStateMainMenu::selectChapter(2, 3, 3, &menu_);  // chapter 3 has two areas
  EXPECT_EQ(menu_.leaving, 0);
  EXPECT_EQ(menu_.saveAfterLeaving, 0);
  EXPECT_EQ(context_.levelIndex, 4);
  EXPECT_EQ(game_->difficulty, 1);
  EXPECT_EQ(game_->fadeActive, 0u);
  EXPECT_TRUE(log.contains("no level of chapter 3, area 3"));
  menu_.onFadeOutDone();
  EXPECT_FALSE(has("game.sav"));
}

TEST_F(MainMenuChoiceTest, ALanguageChoiceReentersTheMenuAndWritesTheSettings) {
  context_.levelIndex = 5;
  hxGameStateMainMenu::selectLanguage(1, &menu_);
  EXPECT_EQ(context_.nextKind, hxGameStateKind::MainMenu);
  EXPECT_EQ(context_.levelIndex, 5);
  EXPECT_EQ(game_->language, 1);
  EXPECT_EQ(game_->languageChanged, 1);
  menu_.entryVolume = 1.0f;
  menu_.onFadeOutDone();
  hxSettings settings{};
  ASSERT_TRUE(hxReadSettings(&heap_, &settings));
  EXPECT_EQ(settings.language, 1);
  EXPECT_EQ(settings.masterVolume, 1.0f);
}

// Missing content and a full disk never stop the game: the state's own camera stands in for
// "Camera_1" (logged once), and a save that cannot be written is logged.
TEST_F(MainMenuChoiceTest, MissingCameraAndUnwritableSavesAreLoggedAndTheGameGoesOn) {
  LogCapture log;
  hxGfxCamera own;
  menu_.camera = &own;
  EXPECT_EQ(menu_.frameCamera(), &own);
  EXPECT_EQ(menu_.frameCamera(), &own);
  size_t cameraMessages = 0;
  for (const std::string& m : log.messages()) cameraMessages += m.find("no 'Camera_1' camera") != std::string::npos;
  EXPECT_EQ(cameraMessages, 1u);
  menu_.camera = nullptr;

  hxGameStateMainMenu::selectChapter(2, 1, 2, &menu_);
  hxGameStateMainMenu::selectLanguage(1, &menu_);  // ignored: already leaving
  menu_.settingsChanged = 1;
  hxOsInjectFault(hxOsFaultOpen, 1);
  hxOsInjectFault(hxOsFaultWrite, 1);
  menu_.onFadeOutDone();
  EXPECT_TRUE(log.contains("setting.sav not written"));
  EXPECT_TRUE(log.contains("game.sav not written"));
  EXPECT_EQ(context_.levelIndex, 3);
}

}  // namespace
