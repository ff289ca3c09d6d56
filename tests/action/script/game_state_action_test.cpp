// GameStateAction: the constants and function order, the self check against the game's state
// lists, the music and dialog functions on a state with a bare dialog box, the end callback's
// arguments and records, and the sound buffers' index checks.
#include <gtest/gtest.h>

#include "action/game_state_action.h"
#include "action/script/game_state_action.h"
#include "action/ui/dialog_box.h"
#include "tests/action/script/script_fixture.h"

namespace {

// An action state whose dialog box has no items: the binding's effects show in its fields.
class BoxState : public hxGameStateAction {
 public:
  hxHudDialog* getDialogBox() override { return &box; }
  hxHudDialog box{};
};

class GameStateActionTest : public ActionScriptTest {
 protected:
  void SetUp() override {
    ActionScriptTest::SetUp();
    box().current = -1;
    box().queued = -1;
    box().sentenceLimit = -1;
    boxState.audioBuffers.heap = &host.heap;
    ASSERT_TRUE(hxScriptRegisterBinder(&host, hxScriptBindGameStateActionCreate(&host, &game)));
    ASSERT_TRUE(game.stateManager.active.pushBack(&boxState));
    ASSERT_TRUE(game.stateManager.registered.pushBack(&plainState));
    lua_State* L = host.L;
    lua_pushlightuserdata(L, static_cast<hxGameState*>(&boxState));
    lua_setglobal(L, "state");
    lua_pushlightuserdata(L, static_cast<hxGameState*>(&plainState));
    lua_setglobal(L, "plain");
    lua_pushlightuserdata(L, static_cast<hxGameState*>(&strayState));
    lua_setglobal(L, "stray");
    // The end callback's arguments, as the script received them.
    run("ends = {} function onEnd(object, box) ends[#ends + 1] = {object, box} end");
  }
  void TearDown() override {
    hxScriptGameStateActionReleaseEndCallback(&box());
    boxState.audioBuffers.clear();
    game.stateManager.active.clear();
    game.stateManager.registered.clear();
    ActionScriptTest::TearDown();
  }
  hxHudDialog& box() { return boxState.box; }

  BoxState boxState;
  hxGameStateAction plainState;  // registered, without a dialog box
  BoxState strayState;           // in no list
};

TEST_F(GameStateActionTest, PublishesTheConstantsThenTheFunctionsInOrder) {
  expectAll({
      {"return GameStateAction.Identifier", "709394"},
      {"return GameStateAction.HUDDialogCharacterNarration, GameStateAction.hxDialogCharacter01, "
       "GameStateAction.hxDialogCharacter02",
       "0,1,2"},
  });
  const char* names[] = {"playBGM", "stopBGM", "fadeInBGM", "fadeOutBGM", "loadBGM", "setBGMFadingSpeed",
                         "HUDDialogInitChr01", "HUDDialogInitChr02", "HUDDialogAddSentence",
                         "HUDDialogShowSentence", "HUDDialogShowNextSentence", "HUDDialogShowDialog",
                         "HUDDialogHideDialog", "HUDDialogSetOverrideMaxSentencesNum", "HUDDialogSetEndCallback",
                         "HUDDialogResetEndCallback", "loadAudioBuffer", "playAudioBuffer"};
  for (const char* name : names)
    EXPECT_EQ(run(std::string("return GameStateAction.") + name), "function") << name;
}

TEST_F(GameStateActionTest, AnythingButAListedActionStateIsNoState) {
  struct Case {
    const char* chunk;
    const char* expected;
  };
  const Case cases[] = {
      {"return GameStateAction.HUDDialogAddSentence(stray, 1, 0, 0, 1, 1, 1)", "-1"},
      {"return GameStateAction.HUDDialogAddSentence(nil, 1, 0, 0, 1, 1, 1)", "-1"},
      {"return GameStateAction.loadAudioBuffer(stray, 'a.ado', true)", "-1"},
      {"GameStateAction.HUDDialogShowDialog(stray, true)", ""},
      {"GameStateAction.setBGMFadingSpeed(stray, 9)", ""},
      {"GameStateAction.HUDDialogSetEndCallback(stray, onEnd, 'x')", ""},
      {"GameStateAction.playAudioBuffer(game, 0)", ""},
  };
  for (const Case& c : cases) {
    log.clear();
    EXPECT_EQ(run(c.chunk), c.expected) << c.chunk;
    EXPECT_TRUE(log.contains("without an action state")) << c.chunk;
  }
  EXPECT_EQ(strayState.box.boxAlphaTarget, 0.0f);
  EXPECT_EQ(strayState.box.endCallback, nullptr);
  EXPECT_EQ(strayState.bgmFadeSpeed, 0.0f);
}

TEST_F(GameStateActionTest, DialogFunctionsOnAStateWithoutABoxDoNothing) {
  EXPECT_EQ(run("return GameStateAction.HUDDialogAddSentence(plain, 1, 0, 0, 1, 1, 1)"), "-1");
  EXPECT_TRUE(log.contains("GameStateAction.HUDDialogAddSentence on a state without a dialog box"));
  for (const char* chunk : {"GameStateAction.HUDDialogShowDialog(plain, true)",
                            "GameStateAction.HUDDialogShowNextSentence(plain)",
                            "GameStateAction.HUDDialogSetEndCallback(plain, onEnd, 'x')",
                            "GameStateAction.HUDDialogResetEndCallback(plain)"}) {
    log.clear();
    EXPECT_EQ(run(chunk), "") << chunk;
    EXPECT_TRUE(log.contains("without a dialog box")) << chunk;
  }
  // A registered state is accepted for what does not need a box.
  EXPECT_EQ(run("GameStateAction.setBGMFadingSpeed(plain, 4)"), "");
  EXPECT_EQ(plainState.bgmFadeSpeed, 4.0f);
}

TEST_F(GameStateActionTest, MusicWithoutLoadedMusicOnlyMovesTheFadeFields) {
  boxState.bgmVolume = 0.25f;
  boxState.bgmFadeDirection = 1.0f;
  for (const char* function : {"playBGM", "stopBGM", "fadeInBGM"}) {
    log.clear();
    EXPECT_EQ(run(std::string("GameStateAction.") + function + "(state)"), "");
    EXPECT_TRUE(log.contains(std::string("GameStateAction.") + function + " without loaded music")) << function;
  }
  EXPECT_EQ(boxState.bgmVolume, 0.25f);
  EXPECT_EQ(boxState.bgmFadeDirection, 1.0f);
  EXPECT_EQ(run("GameStateAction.fadeOutBGM(state) GameStateAction.setBGMFadingSpeed(state, '2.5')"), "");
  EXPECT_EQ(boxState.bgmFadeDirection, -1.0f);
  EXPECT_EQ(boxState.bgmFadeSpeed, 2.5f);
}

TEST_F(GameStateActionTest, ShowDialogAndTheSentenceLimit) {
  EXPECT_EQ(run("GameStateAction.HUDDialogSetOverrideMaxSentencesNum(state, 2)"), "");
  EXPECT_EQ(box().sentenceLimit, 2);
  // Opening clears the override.
  EXPECT_EQ(run("GameStateAction.HUDDialogShowDialog(state, false)"), "");
  EXPECT_EQ(box().boxAlphaTarget, 1.0f);
  EXPECT_EQ(box().advanceEnabled, 0u);
  EXPECT_EQ(box().sentenceLimit, -1);
  EXPECT_EQ(run("GameStateAction.HUDDialogShowDialog(state, 0)"), "");
  EXPECT_EQ(box().advanceEnabled, 1u);

  // Three sentences; on sentence 1 the next one shows, unless the override 2 closes the box.
  hxInlineArray<hxUIItem*, 32> sentences;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(sentences.pushBack(nullptr));
  box().sentences = &sentences;
  box().current = 1;
  EXPECT_EQ(run("GameStateAction.HUDDialogSetEndCallback(state, onEnd, 'scene')"
                " GameStateAction.HUDDialogShowNextSentence(state) return #ends"),
            "0");
  EXPECT_EQ(box().boxAlphaTarget, 1.0f);
  EXPECT_EQ(run("GameStateAction.HUDDialogSetOverrideMaxSentencesNum(state, 2)"
                " GameStateAction.HUDDialogShowNextSentence(state) return #ends"),
            "1");
  EXPECT_EQ(box().boxAlphaTarget, 0.0f);
  box().sentences = nullptr;
}

TEST_F(GameStateActionTest, TheEndCallbackGetsTheObjectThenTheBox) {
  EXPECT_EQ(run("GameStateAction.HUDDialogSetEndCallback(state, onEnd, 'scene')"
                " GameStateAction.HUDDialogHideDialog(state)"
                " return #ends, ends[1][1], ends[1][2]"),
            "1,scene,ptr");
  lua_State* L = host.L;
  lua_getglobal(L, "ends");
  lua_rawgeti(L, -1, 1);
  lua_rawgeti(L, -1, 2);
  EXPECT_EQ(lua_touserdata(L, -1), &box());
  lua_pop(L, 3);

  // After a reset the box ends without calling; a reset without a callback does nothing.
  EXPECT_EQ(run("GameStateAction.HUDDialogResetEndCallback(state) GameStateAction.HUDDialogHideDialog(state)"
                " GameStateAction.HUDDialogResetEndCallback(state) return #ends"),
            "1");
  EXPECT_EQ(box().endCallback, nullptr);
  EXPECT_EQ(box().endUser, nullptr);
}

TEST_F(GameStateActionTest, AFailingEndCallbackIsLoggedAndTheDialogGoesOn) {
  EXPECT_EQ(run("GameStateAction.HUDDialogSetEndCallback(state, function() error('boom') end, 0)"
                " GameStateAction.HUDDialogHideDialog(state) return 'after'"),
            "after");
  EXPECT_TRUE(log.contains("boom"));
  EXPECT_EQ(box().boxAlphaTarget, 0.0f);
}

TEST_F(GameStateActionTest, ReplacedAndReleasedEndCallbacksKeepNothing) {
  const char* setTwice =
      "GameStateAction.HUDDialogSetEndCallback(state, function() end, {})"
      " GameStateAction.HUDDialogSetEndCallback(state, function() end, {})";
  run(setTwice);
  run("GameStateAction.HUDDialogResetEndCallback(state)");
  const uint64_t before = scriptHeapInUse();
  run(setTwice);
  run("GameStateAction.HUDDialogResetEndCallback(state)");
  EXPECT_EQ(scriptHeapInUse(), before);

  // What a state's exit does with a callback still set.
  run(setTwice);
  hxScriptGameStateActionReleaseEndCallback(&box());
  EXPECT_EQ(box().endCallback, nullptr);
  EXPECT_EQ(scriptHeapInUse(), before);
}

TEST_F(GameStateActionTest, BuffersNeedAnAudioManagerAndALoadedIndex) {
  EXPECT_EQ(run("return GameStateAction.loadAudioBuffer(state, 'a.ado', false)"), "-1");
  EXPECT_TRUE(log.contains("loadAudioBuffer without an audio manager"));
  for (const char* index : {"0", "-1", "7"}) {
    log.clear();
    EXPECT_EQ(run(std::string("GameStateAction.playAudioBuffer(state, ") + index + ")"), "");
    EXPECT_TRUE(log.contains("which was not loaded")) << index;
  }
  // An entry whose sound could not be had keeps its place and plays nothing.
  ASSERT_TRUE(boxState.audioBuffers.pushBack({nullptr, 1}));
  log.clear();
  EXPECT_EQ(run("GameStateAction.playAudioBuffer(state, 0)"), "");
  EXPECT_TRUE(log.contains("playAudioBuffer without an audio manager"));
}

}  // namespace
