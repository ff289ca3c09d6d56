// The state factory and the main menu's choices, on a game object that was not started: the
// choices change only the context record, the game object and the state's own fields, and the
// saves go to a temporary save folder.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "action/data/save_game.h"
#include "action/game_action.h"
#include "action/game_state_factory.h"
#include "action/game_state_chapter_start.h"
#include "action/game_state_combat.h"
#include "action/game_state_combat_tutorial.h"
#include "action/game_state_cutscene.h"
#include "action/game_state_main_menu.h"
#include "action/game_state_unlock.h"
#include "action/game_state_upgrade.h"
#include "engine/core/fourcc.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "tests/action/data/save_fixture.h"
#include "tests/support/game_saves.h"
#include "tests/support/log_capture.h"
#include "engine/render/camera.h"
#include "platform/os/fault.h"
#include "tests/support/test_heap.h"

namespace {

TEST(GameStateFactoryTest, BuildsTheStateOfEachKindAndTheMainMenuForTheRest) {
  TestHeap heap;
  const uint64_t freeAtStart = heap.freeBytes();
  enum Built { Menu, ChapterStart, Unlock, CutScene, Upgrade, Combat, Tutorial };
  struct Case {
    int32_t kind;
    Built built;
    bool logged;
  };
  // Kinds whose state is not built yet, and unknown kinds, fall back to the main menu.
  const Case cases[] = {{0, Menu, false},         {1, Combat, false},   {2, Tutorial, false}, {3, CutScene, false},
                        {4, Upgrade, false},          {5, ChapterStart, false}, {6, Unlock, false},
                        {7, Menu, true},          {-1, Menu, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    LogCapture log;
    hxGameProgress context{};
    context.nextKind = hxGameStateKind(c.kind);
    const hxGameStateCreated created = hxCreateGameState(heap.get(), &context);
    ASSERT_NE(created.state, nullptr);
    EXPECT_EQ(created.identifier, hxFourCC("STAT"));
    auto* state = dynamic_cast<hxGameStateAction*>(created.state);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(dynamic_cast<hxGameStateMainMenu*>(state) != nullptr, c.built == Menu);
    EXPECT_EQ(dynamic_cast<hxGameStateChapterStart*>(state) != nullptr, c.built == ChapterStart);
    EXPECT_EQ(dynamic_cast<hxGameStateUnlock*>(state) != nullptr, c.built == Unlock);
    EXPECT_EQ(dynamic_cast<hxGameStateUpgrade*>(state) != nullptr, c.built == Upgrade);
    auto* cutScene = dynamic_cast<hxGameStateCutScene*>(state);
    auto* combat = dynamic_cast<hxGameStateCombat*>(state);
    EXPECT_EQ(combat != nullptr, c.built == Combat || c.built == Tutorial);
    EXPECT_EQ(cutScene != nullptr, c.built == CutScene);
    auto* tutorial = dynamic_cast<hxGameStateCombatTutorial*>(state);
    EXPECT_EQ(tutorial != nullptr, c.built == Tutorial);
    EXPECT_EQ(log.contains("the main menu is built instead"), c.logged);
    EXPECT_EQ(state->fieldOfView, 1.0471976f);
    EXPECT_EQ(state->nearDistance, 0.5f);
    EXPECT_EQ(state->farDistance, 1024.0f);
    EXPECT_EQ(state->cameraFourth, 25.0f);
    EXPECT_EQ(state->audioBuffers.size, 0u);
    // Scripts do not drive the unlock and shop states as action states.
    EXPECT_EQ(state->getIdentifier(), c.built == Unlock || c.built == Upgrade ? 0xFFFFFFFFu : 709394u);
    // Only the cut-scene and combat states have a dialog box, their screen's.
    EXPECT_EQ(state->getDialogBox(), cutScene ? &cutScene->screen.dialog : combat ? &combat->hud.dialog : nullptr);
    if (combat) {
      // Built empty: the arrays inline without a heap, the path unbuilt.
      EXPECT_EQ(combat->segments.size, 0u);
      EXPECT_EQ(combat->segments.heap, nullptr);
      EXPECT_EQ(combat->followPath.segmentCount(), 0u);
      EXPECT_EQ(combat->hud.built, 0u);
    }
    created.state->~hxGameState();
    hxFree(heap.get(), created.state);
  }
  EXPECT_EQ(heap.freeBytes(), freeAtStart);
}

// The world step of the screen states, driven as the game's frame drives a state: through its
// update with the frame timer, so a state whose update stops stepping its world fails here. The
// menu and chapter-start backdrops are drawn but never stepped; the cut-scene, unlock and shop
// states step theirs by the state's frame. A frame of 0.05 s holds three fixed steps, of which a
// world runs at most two.
TEST(ScreenStateWorldStep, TheCutSceneUnlockAndShopStatesStepTheirWorld) {
  hxGameStateMainMenu menu;
  hxGameStateChapterStart chapterStart;
  hxGameStateCutScene cutScene;
  hxGameStateUnlock unlock;
  hxGameStateUpgrade upgrade;
  struct Case {
    const char* name;
    hxGameStateAction* state;
    bool steps;
  };
  const Case cases[] = {{"main menu", &menu, false},
                        {"chapter start", &chapterStart, false},
                        {"cut-scene", &cutScene, true},
                        {"unlock", &unlock, true},
                        {"shop", &upgrade, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hxWorldSystemTable table;
    hxGameWorld world;
    world.systemTable = &table;
    // The state steps only with a world and a camera; neither is the state's to free here.
    hxGfxCamera camera;
    c.state->world = &world;
    c.state->camera = &camera;
    hxTimer frame;
    frame.init();
    frame.update(0.05);
    c.state->update(&frame);
    EXPECT_FLOAT_EQ(world.timer.scaledTotalF32, c.steps ? 2 * hxGameWorldFixedStep : 0.0f);
    c.state->world = nullptr;
    c.state->camera = nullptr;
  }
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
      const SavedPayload<hxSaveGame> saved = readGameSave(dir.file(folder_ + hxGameSaveFileName));
      ASSERT_TRUE(saved.read()) << saved.problem;
      EXPECT_EQ(saved.payload.difficulty, c.difficulty);
      EXPECT_EQ(saved.payload.levelIndex, c.levelIndex);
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

// The chapter-start and unlock choices of a game that was not started: only the context record,
// the game's fade and the state's own fields change.
class ScreenStateChoiceTest : public MainMenuChoiceTest {
 protected:
  void SetUp() override {
    MainMenuChoiceTest::SetUp();
    for (hxGameStateAction* state : {static_cast<hxGameStateAction*>(&chapterStart_),
                                     static_cast<hxGameStateAction*>(&unlock_),
                                     static_cast<hxGameStateAction*>(&cutScene_)}) {
      state->engineSystems = &game_->engineSystems;
      state->context = &context_;
    }
  }
  // The level index game.sav holds; -1 without one.
  int32_t savedIndex() {
    const SavedPayload<hxSaveGame> saved = readGameSave(dir.file(folder_ + hxGameSaveFileName));
    if (saved.absent) return -1;
    EXPECT_TRUE(saved.read()) << saved.problem;
    return saved.payload.levelIndex;
  }
  void resetCutScene(int32_t index, bool unlock) {
    clearFolder();
    cutScene_.leaving = cutScene_.finished = cutScene_.saveOnLeave = 0;
    cutScene_.bgmFadeSpeed = 0.0f;
    game_->fadeActive = 0;
    game_->fadeValue = 0.0f;
    game_->quadColor[3] = 0.0f;
    for (int32_t& flag : game_->newUnlocks) flag = 0;
    game_->newUnlocks[4] = unlock ? 1 : 0;
    context_.levelIndex = index;
    context_.nextKind = hxGameStateKind::CutScene;
  }
  hxGameStateChapterStart chapterStart_;
  hxGameStateUnlock unlock_;
  hxGameStateCutScene cutScene_;
};

TEST_F(ScreenStateChoiceTest, ChapterStartChoicesNeverChangeTheLevelIndex) {
  using Choice = void (*)(void*, const hxTimer*, const hxInputSystem*);
  struct Case {
    const char* name;
    int32_t index;
    Choice choose;
    hxGameStateKind next;
  };
  // The area is started by its own kind: no chapter start in place of the combat state.
  const Case cases[] = {
      {"start a combat area", 3, hxGameStateChapterStart::startArea, hxGameStateKind::Combat},
      {"start the tutorial", 1, hxGameStateChapterStart::startArea, hxGameStateKind::CombatTutorial},
      {"shop", 7, hxGameStateChapterStart::openShop, hxGameStateKind::Upgrade},
      {"main menu", 12, hxGameStateChapterStart::backToMainMenu, hxGameStateKind::MainMenu},
      {"start without a level", 16, hxGameStateChapterStart::startArea, hxGameStateKind::MainMenu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chapterStart_.leaving = 0;
    game_->fadeActive = 0;
    context_.levelIndex = c.index;
    context_.nextKind = hxGameStateKind::ChapterStart;
    c.choose(&chapterStart_, nullptr, nullptr);
    EXPECT_EQ(context_.nextKind, c.next);
    EXPECT_EQ(context_.levelIndex, c.index);
    EXPECT_EQ(chapterStart_.leaving, 1);
    EXPECT_EQ(game_->fadeActive, 1u);
    EXPECT_EQ(game_->fadeDirection, 1.0f);
    EXPECT_EQ(chapterStart_.bgmFadeDirection, -1.0f);
    // A choice during the fade-out is ignored.
    hxGameStateChapterStart::openShop(&chapterStart_, nullptr, nullptr);
    hxGameStateChapterStart::backToMainMenu(&chapterStart_, nullptr, nullptr);
    EXPECT_EQ(context_.nextKind, c.next);
  }
}

TEST_F(ScreenStateChoiceTest, UnlockContinuesToTheMenuAfterTheEndingElseToTheLevel) {
  struct Case {
    int32_t index;
    hxGameStateKind next;
  };
  const Case cases[] = {{0, hxGameStateKind::MainMenu},
                        {7, hxGameStateKind::ChapterStart},
                        {1, hxGameStateKind::CombatTutorial},
                        {14, hxGameStateKind::CutScene}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    unlock_.leaving = 0;
    context_.levelIndex = c.index;
    context_.nextKind = hxGameStateKind::Unlock;
    hxGameStateUnlock::continueAfterUnlock(&unlock_, 3);
    EXPECT_EQ(context_.nextKind, c.next);
    EXPECT_EQ(context_.levelIndex, c.index);
    EXPECT_EQ(unlock_.leaving, 1);
    EXPECT_EQ(game_->fadeActive, 1u);
    context_.nextKind = hxGameStateKind::Unlock;
    hxGameStateUnlock::continueAfterUnlock(&unlock_, 3);  // ignored while leaving
    EXPECT_EQ(context_.nextKind, hxGameStateKind::Unlock);
  }
}

TEST_F(ScreenStateChoiceTest, UnlockWithoutAMenuCameraUsesItsOwnAndLogsOnce) {
  LogCapture log;
  hxGfxCamera own;
  unlock_.camera = &own;
  EXPECT_EQ(unlock_.frameCamera(), &own);
  EXPECT_EQ(unlock_.frameCamera(), &own);
  size_t messages = 0;
  for (const std::string& m : log.messages()) messages += m.find("unlock: no 'Camera_1' camera") != std::string::npos;
  EXPECT_EQ(messages, 1u);
  unlock_.camera = nullptr;
}

// The end of a scene and a skip lead to the same next level and state, and save the same index:
// the end at once with the screen black, the skip once its fade has run.
TEST_F(ScreenStateChoiceTest, CutSceneEndAndSkipAdvanceAndSaveTheSameNextLevel) {
  using K = hxGameStateKind;
  struct Case {
    int32_t index;
    bool unlock;
    int32_t nextIndex;
    K next;
  };
  const Case cases[] = {
      {0, false, 1, K::CombatTutorial}, {0, true, 1, K::Unlock},  {6, false, 7, K::ChapterStart},
      {6, true, 7, K::Unlock},          {11, false, 12, K::ChapterStart}, {11, true, 12, K::Unlock},
      {14, false, 15, K::CutScene},     {14, true, 15, K::CutScene},      {15, false, 0, K::MainMenu},
      {15, true, 0, K::Unlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << (c.unlock ? " with an unlock" : ""));
    resetCutScene(c.index, c.unlock);
    cutScene_.onSequenceFinished(nullptr, nullptr, "scene");
    EXPECT_EQ(context_.levelIndex, c.nextIndex);
    EXPECT_EQ(context_.nextKind, c.next);
    EXPECT_EQ(cutScene_.leaving, 1);
    EXPECT_EQ(cutScene_.finished, 1);
    // Black at once, without a running fade.
    EXPECT_EQ(game_->fadeValue, 1.0f);
    EXPECT_EQ(game_->quadColor[3], 1.0f);
    EXPECT_EQ(game_->fadeActive, 0u);
    EXPECT_EQ(savedIndex(), c.nextIndex);
    // A second sequence ending changes nothing more.
    cutScene_.onSequenceFinished(nullptr, nullptr, "another");
    hxGameStateCutScene::skipCutScene(&cutScene_);
    EXPECT_EQ(context_.levelIndex, c.nextIndex);

    resetCutScene(c.index, c.unlock);
    hxGameStateCutScene::skipCutScene(&cutScene_);
    EXPECT_EQ(context_.levelIndex, c.nextIndex);
    EXPECT_EQ(context_.nextKind, c.next);
    EXPECT_EQ(cutScene_.leaving, 1);
    EXPECT_EQ(cutScene_.finished, 0);
    EXPECT_EQ(game_->fadeActive, 1u);
    EXPECT_EQ(game_->fadeDirection, 1.0f);
    EXPECT_EQ(cutScene_.bgmFadeDirection, -1.0f);
    EXPECT_EQ(cutScene_.bgmFadeSpeed, 2.0f);
    EXPECT_EQ(savedIndex(), -1);
    // A sequence ending during the skip's fade changes nothing.
    cutScene_.onSequenceFinished(nullptr, nullptr, "scene");
    EXPECT_EQ(context_.levelIndex, c.nextIndex);
    EXPECT_EQ(cutScene_.finished, 0);
    EXPECT_EQ(game_->quadColor[3], 0.0f);
    cutScene_.onFadeOutDone();
    EXPECT_EQ(savedIndex(), c.nextIndex);
  }
}

TEST_F(ScreenStateChoiceTest, CutSceneMenuKeepsTheIndexAndWritesNothing) {
  resetCutScene(6, true);
  hxGameStateCutScene::backToMainMenu(&cutScene_);
  EXPECT_EQ(context_.nextKind, hxGameStateKind::MainMenu);
  EXPECT_EQ(context_.levelIndex, 6);
  EXPECT_EQ(cutScene_.leaving, 1);
  EXPECT_EQ(game_->fadeActive, 1u);
  EXPECT_EQ(cutScene_.bgmFadeSpeed, 2.0f);
  // Choices during the fade are ignored.
  hxGameStateCutScene::skipCutScene(&cutScene_);
  hxGameStateCutScene::resumeCutScene(&cutScene_);
  EXPECT_EQ(context_.nextKind, hxGameStateKind::MainMenu);
  EXPECT_EQ(context_.levelIndex, 6);
  cutScene_.onFadeOutDone();
  EXPECT_FALSE(has("game.sav"));
}

// A disk that keeps refusing saves (full) is said once by each state that saves: the writer's
// line and the state's own, and both again once a save has gone through; game.sav keeps the last
// good save all along, and the state leaves as usual.
TEST_F(ScreenStateChoiceTest, EachStatesFailingSaveIsSaidOnceUntilASaveGoesThrough) {
  hxGameStateCombat combat;
  hxGameStateCombatTutorial tutorial;
  hxGameStateUpgrade shop;
  for (hxGameStateAction* state : {static_cast<hxGameStateAction*>(&combat), static_cast<hxGameStateAction*>(&tutorial),
                                   static_cast<hxGameStateAction*>(&shop)}) {
    state->engineSystems = &game_->engineSystems;
    state->context = &context_;
  }
  const struct Case {
    std::string who;
    std::function<void()> save;  // the state's way to write game.sav
  } cases[] = {
      {"main menu", [&] { menu_.saveAfterLeaving = 1, menu_.onFadeOutDone(); }},
      {"cut-scene", [&] { cutScene_.saveOnLeave = 1, cutScene_.onFadeOutDone(); }},
      {"upgrade shop", [&] { shop.progressChanged = 1, shop.onLeave(); }},
      {"combat", [&] { context_.levelIndex = 2, combat.levelEnded = 1, combat.advanced = 0, combat.advanceToNextLevel(); }},
      {"tutorial", [&] { tutorial.onSequenceFinished(nullptr, nullptr, "end"); }},
  };
  const std::string temporary = dir.file(folder_ + hxGameSaveFileName) + "_tmp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    clearFolder();
    const std::vector<std::string> said = {"save file: cannot write '" + temporary + "': Input/output error\n",
                                           c.who + ": game.sav not written; the game goes on\n"};
    const struct Step {
      const char* what;
      bool fails;
      std::vector<std::string> lines;
    } steps[] = {{"a good save", false, {}},
                 {"a first failure", true, said},
                 {"the same failure again", true, {}},
                 {"a good save", false, {}},
                 {"the failure after it", true, said}};
    std::vector<uint8_t> good;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      LogCapture log;
      if (step.fails) hxOsInjectFault(hxOsFaultWrite, 1);
      c.save();
      hxOsClearFaults();
      EXPECT_EQ(log.messages(), step.lines);
      if (!step.fails) good = bytesOf(hxGameSaveFileName);
      EXPECT_FALSE(good.empty());
      EXPECT_EQ(bytesOf(hxGameSaveFileName), good);
    }
  }
}

// A sequence player of fixed instances: whether each plays, its definition's flags and the
// camera its track has set.
struct FakeSequence {
  uint32_t playing;
  uint32_t flags;
  hxGfxCamera* camera;
};
FakeSequence gSequences[4];
uint32_t gSequenceCount = 0;

const hxWorldSequencesOps kFakeSequences = [] {
  hxWorldSequencesOps ops{};
  ops.count = [](const hxSequencePlayer*) { return gSequenceCount; };
  ops.instance = [](const hxSequencePlayer*, uint32_t i) { return reinterpret_cast<hxSequence*>(&gSequences[i]); };
  ops.state = [](const hxSequence* sequence, hxWorldSequenceState* out) {
    const auto* f = reinterpret_cast<const FakeSequence*>(sequence);
    *out = {};
    out->playing = f->playing;
    out->definitionFlags = f->flags;
  };
  ops.evaluateCamera = [](void* sequence) { return static_cast<FakeSequence*>(sequence)->camera; };
  return ops;
}();

TEST_F(ScreenStateChoiceTest, CutSceneFramesWithThePlayingCameraTrackElseItsOwnCamera) {
  hxWorldSystemTable table;
  table.sequences = &kFakeSequences;
  hxGameWorld world;
  world.systemTable = &table;
  world.sequencePlayer = reinterpret_cast<hxSequencePlayer*>(&gSequences[0]);
  hxGfxCamera own, stopped, track;
  own.fov = 1.0f;
  stopped.fov = 2.0f;
  track.fov = 3.0f;
  cutScene_.world = &world;
  cutScene_.camera = &own;
  // A stopped track, a playing one that has set no camera yet, a playing sequence without the
  // flag, then the track that counts.
  gSequences[0] = {1, SequenceFlagCamera, &stopped};
  gSequences[0].playing = 0;
  gSequences[1] = {1, SequenceFlagCamera, nullptr};
  gSequences[2] = {1, SequenceFlagFadeColor, &stopped};
  gSequences[3] = {1, SequenceFlagCamera | SequenceFlagBlockInput, &track};
  gSequenceCount = 3;
  EXPECT_EQ(cutScene_.frameCamera(), &own);
  EXPECT_EQ(own.fov, 1.0f);
  gSequenceCount = 4;
  EXPECT_EQ(cutScene_.frameCamera(), &own);
  EXPECT_EQ(own.fov, 3.0f);
  // Once the track stops, the camera stays where it was left.
  gSequences[3].playing = 0;
  EXPECT_EQ(cutScene_.frameCamera(), &own);
  EXPECT_EQ(own.fov, 3.0f);
  cutScene_.world = nullptr;
  cutScene_.camera = nullptr;
  world.sequencePlayer = nullptr;
  world.systemTable = nullptr;
}

}  // namespace
