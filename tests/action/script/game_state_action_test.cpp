// GameStateAction: the constants and function order, the self check against the game's state
// lists, the music and dialog functions on a state with a bare dialog box, the end callback's
// arguments and records, and the sound buffers' index checks; then the music and the sound
// buffers of the running game's main menu, with its audio manager and world.
#include <gtest/gtest.h>

#include "action/game_state_action.h"
#include "action/game_state_chapter_start.h"
#include "action/script/game_state_action.h"
#include "action/ui/dialog_box.h"
#include "engine/audio/audio_emitter_set.h"
#include "engine/audio/audio_records.h"
#include "engine/core/random.h"
#include "engine/framework/world.h"
#include "engine/shell/app_main.h"
#include "tests/action/game_fixture.h"
#include "tests/action/script/script_fixture.h"

namespace {

// An action state whose dialog box has no items: the binding's effects show in its fields.
class BoxState : public hxGameStateAction {
 public:
  // Hands the binding the member box, so tests can prime and read a plain dialog struct directly.
  hxHudDialog* getDialogBox() override { return &box; }
  hxHudDialog box{};
};

// Each test gets three states. boxState is on the active stack and has a dialog box, plainState is
// only registered and has none, and strayState is in neither list. Lua sees them as the globals
// state, plain and stray.
class GameStateActionTest : public ActionScriptTest {
 protected:
  void SetUp() override {
    ActionScriptTest::SetUp();
    // -1 is the value these fields hold when nothing is set. ShowDialog puts sentenceLimit back to
    // -1, which ShowDialogAndTheSentenceLimit compares against.
    box().current = -1;
    box().queued = -1;
    box().sentenceLimit = -1;
    // The buffer list needs a heap before loadAudioBuffer or a test's own pushBack can grow it;
    // TearDown clears it with the same heap.
    boxState.audioBuffers.heap = &host.heap;
    // The binder is registered before any chunk runs, so the GameStateAction table exists. A
    // failed registration stops the test here rather than failing every chunk.
    ASSERT_TRUE(hxScriptRegisterBinder(&host, hxScriptBindGameStateActionCreate(&host, &game)));
    ASSERT_TRUE(game.stateManager.active.pushBack(&boxState));
    ASSERT_TRUE(game.stateManager.registered.pushBack(&plainState));
    lua_State* L = host.L;
    // Each state is pushed as its hxGameState base pointer, the type the state manager's lists
    // hold, so the binding's list lookup sees the same address.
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
    // Drops any end callback a test left set while the Lua state still exists, before the base
    // TearDown releases the host.
    hxScriptGameStateActionReleaseEndCallback(&box());
    boxState.audioBuffers.clear();
    // The lists hold pointers to this fixture's states and are emptied before those states go
    // away.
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
  // Each name must resolve to a Lua function. A missing or misspelled entry yields another type
  // name, and the stream names the entry.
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
  // Each case passes a self the binding must reject: stray is in no list, nil is no pointer, and
  // game is not a listed state. Functions with a result give -1, the others give nothing, and
  // every case logs.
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
  // None of the rejected calls reached strayState: its box stays hidden with no callback, and its
  // fade speed stays 0.
  EXPECT_EQ(strayState.box.boxAlphaTarget, 0.0f);
  EXPECT_EQ(strayState.box.endCallback, nullptr);
  EXPECT_EQ(strayState.bgmFadeSpeed, 0.0f);
}

TEST_F(GameStateActionTest, DialogFunctionsOnAStateWithoutABoxDoNothing) {
  // A registered state with no box passes the state check but fails the box check, so AddSentence
  // gives -1 and names itself in the log.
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
  // These are set to non-default values so the checks after the loop show that play, stop and
  // fadeIn leave the fade fields alone without loaded music.
  boxState.bgmVolume = 0.25f;
  boxState.bgmFadeDirection = 1.0f;
  for (const char* function : {"playBGM", "stopBGM", "fadeInBGM"}) {
    log.clear();
    EXPECT_EQ(run(std::string("GameStateAction.") + function + "(state)"), "");
    EXPECT_TRUE(log.contains(std::string("GameStateAction.") + function + " without loaded music")) << function;
  }
  EXPECT_EQ(boxState.bgmVolume, 0.25f);
  EXPECT_EQ(boxState.bgmFadeDirection, 1.0f);
  // fadeOut and the speed setter still write their fields without music. The speed given as the
  // string '2.5' arrives as the number 2.5.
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
  // false gives advanceEnabled 0, but 0 below gives 1, because in Lua only nil and false are
  // false.
  EXPECT_EQ(box().advanceEnabled, 0u);
  EXPECT_EQ(box().sentenceLimit, -1);
  EXPECT_EQ(run("GameStateAction.HUDDialogShowDialog(state, 0)"), "");
  EXPECT_EQ(box().advanceEnabled, 1u);

  // Three sentences; on sentence 1 the next one shows, unless the override 2 closes the box.
  hxInlineArray<hxUIItem*, 32> sentences;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(sentences.pushBack(nullptr));
  box().sentences = &sentences;
  box().current = 1;
  // Without an override, moving from sentence 1 to sentence 2 keeps the box open and calls no end
  // callback, so #ends stays 0.
  EXPECT_EQ(run("GameStateAction.HUDDialogSetEndCallback(state, onEnd, 'scene')"
                " GameStateAction.HUDDialogShowNextSentence(state) return #ends"),
            "0");
  EXPECT_EQ(box().boxAlphaTarget, 1.0f);
  // With the limit 2, sentence 1 is the last one allowed: the box closes (alpha target 0) and the
  // end callback runs once.
  EXPECT_EQ(run("GameStateAction.HUDDialogSetOverrideMaxSentencesNum(state, 2)"
                " GameStateAction.HUDDialogShowNextSentence(state) return #ends"),
            "1");
  EXPECT_EQ(box().boxAlphaTarget, 0.0f);
  // sentences points at a local array and is detached before that array goes out of scope.
  box().sentences = nullptr;
}

TEST_F(GameStateActionTest, TheEndCallbackGetsTheObjectThenTheBox) {
  // HideDialog calls the end callback with the object given to SetEndCallback first and the box
  // second. The box arrives as a light userdata, which the run helper prints as ptr.
  EXPECT_EQ(run("GameStateAction.HUDDialogSetEndCallback(state, onEnd, 'scene')"
                " GameStateAction.HUDDialogHideDialog(state)"
                " return #ends, ends[1][1], ends[1][2]"),
            "1,scene,ptr");
  lua_State* L = host.L;
  // Leaves ends, ends[1] and ends[1][2] on the stack so the pointer itself can be compared with
  // the fixture's box; all three are popped afterwards.
  lua_getglobal(L, "ends");
  lua_rawgeti(L, -1, 1);
  lua_rawgeti(L, -1, 2);
  EXPECT_EQ(lua_touserdata(L, -1), &box());
  lua_pop(L, 3);

  // After a reset the box ends without calling; a reset without a callback does nothing.
  EXPECT_EQ(run("GameStateAction.HUDDialogResetEndCallback(state) GameStateAction.HUDDialogHideDialog(state)"
                " GameStateAction.HUDDialogResetEndCallback(state) return #ends"),
            "1");
  // Reset clears the callback and its user object together.
  EXPECT_EQ(box().endCallback, nullptr);
  EXPECT_EQ(box().endUser, nullptr);
}

TEST_F(GameStateActionTest, AFailingEndCallbackIsLoggedAndTheDialogGoesOn) {
  // The callback's error is caught and logged: the chunk still reaches its return and the box
  // still closes.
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
  // A first set-and-reset runs before measuring, so allocations the script makes once on first use
  // are not counted as kept.
  run(setTwice);
  run("GameStateAction.HUDDialogResetEndCallback(state)");
  const uint64_t before = scriptHeapInUse();
  // Setting twice replaces the first callback. Both functions and both tables must be released by
  // the reset, so the heap returns to its earlier size.
  run(setTwice);
  run("GameStateAction.HUDDialogResetEndCallback(state)");
  EXPECT_EQ(scriptHeapInUse(), before);

  // What a state's exit does with a callback still set.
  run(setTwice);
  // Releasing from C with a callback still set frees the same references as Reset does.
  hxScriptGameStateActionReleaseEndCallback(&box());
  EXPECT_EQ(box().endCallback, nullptr);
  EXPECT_EQ(scriptHeapInUse(), before);
  // The state's exit itself.
  run(setTwice);
  // hxGameStateAction::exit releases a set callback too, so a state left mid-dialog keeps no
  // script references.
  hxGameStateAction::exit(&boxState);
  EXPECT_EQ(box().endCallback, nullptr);
  EXPECT_EQ(scriptHeapInUse(), before);
}

TEST_F(GameStateActionTest, BuffersNeedAnAudioManagerAndALoadedIndex) {
  // The fixture's game has no audio manager, so loading gives -1 and adds no entry; every index
  // below is therefore unloaded.
  EXPECT_EQ(run("return GameStateAction.loadAudioBuffer(state, 'a.ado', false)"), "-1");
  EXPECT_TRUE(log.contains("loadAudioBuffer without an audio manager"));
  // 0 fails only because nothing is loaded; -1 and 7 probe both ends of the range check.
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

// ---- on the running game: the main menu's music voice, audio manager and world

constexpr char kBlip[] = "action/audio/sfx/test/blip/blip.ado";

// The main menu's music driven by script against the state's fade (speed 2.0: a full fade takes
// 0.5 s of scaled time), stepped here with timers of our own.
void scriptedMusic(Problems& p, const TempDir&) {
  // Runs the real game and does its checks in afterUpdate on frame 2, when the main menu is
  // expected to have its music voice. Closing all windows lets runGame return after that frame.
  auto* game = new TestGame;
  game->afterUpdate = [&](int frame) {
    if (frame != 2) return;
    hxAppCloseAllWindows();
    hxGameStateMainMenu* menu = game->menu();
    if (!menu || !menu->bgmVoice) return p.expectTrue(false, "the menu has its music");
    lua_State* L = game->scriptEngine.L;
    lua_pushlightuserdata(L, static_cast<hxGameState*>(menu));
    lua_setglobal(L, "state");
    // call runs one GameStateAction function on the menu, passed as the global state just as in
    // the fixture tests.
    auto call = [&](const char* function) { runLuaChunk(L, std::string("GameStateAction.") + function + "(state)"); };
    // step advances the fade with a hand-made timer whose only set field is the scaled delta. It
    // calls updateBGMFade directly instead of waiting for frames.
    auto step = [&](float seconds) {
      hxTimer timer{};
      timer.scaledDtF32 = seconds;
      hxGameStateAction::updateBGMFade(menu, &timer);
    };
    hxAudioStreamInstance* voice = menu->bgmVoice;
    // Speed 2.0 moves the volume by 2 per second of scaled time, so each step below changes it by
    // twice its length.
    runLuaChunk(L, "GameStateAction.setBGMFadingSpeed(state, 2.0)");
    p.expectEq(menu->bgmFadeSpeed, 2.0f, "fade speed");
    call("playBGM");
    p.expectEq(menu->bgmVolume, 1.0f, "play: full volume");
    p.expectEq(menu->bgmFadeDirection, 1.0f, "play: fading in");
    p.expectEq(voice->playing, 1u, "play: the voice plays");
    // Turned around before 0: the fade rises again from where it was.
    call("fadeOutBGM");
    // Fading out for 0.125 s takes 1 to 1 - 2 × 0.125 = 0.75. Fading in for 0.0625 s then adds 2 ×
    // 0.0625 = 0.125, giving 0.875.
    step(0.125f);
    p.expectEq(menu->bgmVolume, 0.75f, "a quarter down after 0.125 s");
    call("fadeInBGM");
    step(0.0625f);
    p.expectEq(menu->bgmVolume, 0.875f, "up again from 0.75");
    // A full fade-out takes 0.5 s and stops the voice; fading in plays it again from 0.
    call("playBGM");
    call("fadeOutBGM");
    step(0.25f);
    p.expectEq(menu->bgmVolume, 0.5f, "half way after 0.25 s");
    p.expectEq(voice->playing, 1u, "still playing half way");
    // The second 0.25 s reaches 0, where the fade step stops the voice itself.
    step(0.25f);
    p.expectEq(menu->bgmVolume, 0.0f, "silent after 0.5 s");
    p.expectEq(voice->playing, 0u, "the voice stopped at 0");
    call("fadeInBGM");
    p.expectEq(voice->playing, 1u, "fading in plays the voice again");
    // From 0, 0.125 s at speed 2 gives 0.25.
    step(0.125f);
    p.expectEq(menu->bgmVolume, 0.25f, "rising from 0");
    // stop sets volume 0 and direction -1 and stops the voice at once, without waiting for a fade
    // step.
    call("stopBGM");
    p.expectEq(menu->bgmVolume, 0.0f, "stop: volume 0");
    p.expectEq(menu->bgmFadeDirection, -1.0f, "stop: fading down");
    p.expectEq(voice->playing, 0u, "stop: the voice stopped at once");
    // The script's own music replaces the menu's.
    runLuaChunk(L, std::string("GameStateAction.loadBGM(state, '") + hxChapterStartMusicPath + "')");
    // Loading music from the script gives the menu a new voice in place of the one it started
    // with.
    p.expectTrue(menu->bgmVoice && menu->bgmVoice != voice, "a new voice for the loaded music");
  };
  p.expectEq(runGame(game), 0, "exit code");
  delete game;
}

TEST(GameStateActionGameTest, MusicFunctionsDriveTheStateFade) { EXPECT_IN_OWN_PROCESS(scriptedMusic); }

// Two buffers of one sound file, the first randomised: the indices, the shared cached sound, the
// emitters the plays add to the world's set and the two draws per randomised play from the
// world's seed (pitch first, then volume); the state's release gives the sound back.
void scriptedBuffers(Problems& p, const TempDir&) {
  // The sound file is written into the package before the game starts, so loadAudioBuffer can open
  // it by path.
  putPackageFile(kBlip, AdoFile{}.bytes());
  auto* game = new TestGame;
  // Captured before the loads and compared again in beforeRelease, after the states have been
  // released.
  uint64_t soundsBefore = 0;
  game->afterUpdate = [&](int frame) {
    if (frame != 2) return;
    hxAppCloseAllWindows();
    hxGameStateMainMenu* menu = game->menu();
    hxGameWorld* world = menu ? menu->world : nullptr;
    hxAudioEmitterSet* set = world ? world->audioEmitters : nullptr;
    if (!set) return p.expectTrue(false, "the menu has a world with an emitter set");
    lua_State* L = game->scriptEngine.L;
    lua_pushlightuserdata(L, static_cast<hxGameState*>(menu));
    lua_setglobal(L, "state");
    soundsBefore = game->audioManager.soundCache.count;
    const std::string load = std::string("return GameStateAction.loadAudioBuffer(state, '") + kBlip + "', ";
    // Indices follow load order from 0. The first buffer is randomised (true) and the second is
    // plain.
    p.expectEq(runLuaChunk(L, load + "true)"), std::string("0"), "the first buffer's index");
    p.expectEq(runLuaChunk(L, load + "false)"), std::string("1"), "the second buffer's index");
    p.expectEq(menu->audioBuffers.size, 2u, "two entries");
    if (menu->audioBuffers.size != 2) return;
    // Both entries hold the same sound pointer and the cache grows by one, so the second load of a
    // path reuses the cached sound.
    p.expectTrue(menu->audioBuffers[0].sound && menu->audioBuffers[0].sound == menu->audioBuffers[1].sound,
                 "one cached sound for both entries");
    p.expectEq(game->audioManager.soundCache.count, soundsBefore + 1, "one cache entry");

    // A known seed is written into the world so the test can replay the same generator and predict
    // each play's pitch and volume.
    uint32_t seed = 0x2468ACEu;
    world->randSeed = seed;
    for (int play = 0; play < 2; ++play) {
      const uint64_t before = set->emitters.size;
      runLuaChunk(L, "GameStateAction.playAudioBuffer(state, 0)");
      p.expectEq(set->emitters.size, before + 1, "a randomised play adds an emitter");
      if (set->emitters.size != before + 1) return;
      const hxAudioEmitter* e = set->emitters[before];
      // Each draw over 32767, scaled by about 0.2 and added to 0.9, gives a factor from 0.9 to
      // about 1.1. Pitch takes the first draw and volume the second, so the order matters.
      const float pitch = 0.9f + float(hxRandomNext(&seed)) / 32767.0f * 0.20000005f;
      const float volume = 0.9f + float(hxRandomNext(&seed)) / 32767.0f * 0.20000005f;
      p.expectEq(e->pitch, pitch, "pitch from the first draw");
      p.expectEq(e->volume, volume, "volume from the second draw");
      // After each play the world's seed must equal the local one advanced by exactly two draws.
      p.expectEq(world->randSeed, seed, "the seed moved by two steps");
      p.expectEq(e->sound, menu->audioBuffers[0].sound, "the buffer's sound");
      p.expectEq(e->group, 1u, "submix group 1");
      p.expectEq(e->flags, 0x30000u, "one-shot flags");
      p.expectEq(e->priority, uint16_t(0x8000), "priority");
      p.expectEq(e->enabled, 1u, "marked playing");
      // The transform must be an identity rotation whose translation row equals the set's listener
      // position, so the sound is placed at the listener.
      bool placed = e->transform[3][3] == 1.0f;
      for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
          placed = placed && e->transform[row][column] == (row == column ? 1.0f : 0.0f);
      for (int axis = 0; axis < 3; ++axis) placed = placed && e->transform[3][axis] == set->listenerPosition[axis];
      p.expectTrue(placed, "the identity rotation at the set's position");
    }
    // This is the seed after the randomised plays; playing the plain buffer must leave it
    // unchanged.
    const uint32_t seedAfter = world->randSeed;
    runLuaChunk(L, "GameStateAction.playAudioBuffer(state, 1)");
    // Takes the newest emitter, which is the plain play's; an empty set yields null, which fails
    // the check below.
    const hxAudioEmitter* plain = set->emitters.size ? set->emitters[set->emitters.size - 1] : nullptr;
    p.expectTrue(plain && plain->pitch == 1.0f && plain->volume == 1.0f, "a plain buffer keeps pitch and volume 1");
    p.expectEq(world->randSeed, seedAfter, "a plain buffer draws nothing");
  };
  // releaseAll runs the states' release before the game's own, so the cache count can be compared
  // with the count from before the loads.
  game->beforeRelease = [&] {
    game->stateManager.releaseAll();
    p.expectEq(game->audioManager.soundCache.count, soundsBefore, "the state's release gave the sound back");
  };
  p.expectEq(runGame(game), 0, "exit code");
  delete game;
}

TEST(GameStateActionGameTest, BuffersIndexInOrderAndRandomisedPlaysDrawPitchThenVolume) {
  EXPECT_IN_OWN_PROCESS(scriptedBuffers);
}

}  // namespace
