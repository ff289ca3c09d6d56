// The game object run as the program runs it: first start, settings, the quit overlay, pad 0,
// the main menu's language and volume, the music fade and release.
#include <cstdlib>
#include <cstring>

#include "action/data/save_game.h"
#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_records.h"
#include "engine/core/fourcc.h"
#include "engine/render/gfx_device.h"
#include "engine/render/scene/render_layer.h"
#include "engine/script/script_class.h"
#include "engine/shell/app_main.h"
#include "engine/shell/app_window.h"
#include "tools/content/save_payloads.h"
#include "action/game_state_chapter_start.h"
#include "tests/action/game_fixture.h"
#include "tests/support/script_host.h"
#include "tests/support/game_saves.h"
#include "tests/support/log_capture.h"
#include "platform/os/vmem.h"
#include "platform/window/window.h"

namespace {

constexpr int kMaxFrames = 600;  // a change of state comes well within this

// The main menu leaves the stack (its release runs) and a counting action state takes its place.
CountingState* replaceMenu(TestGame* game) {
  game->stateManager.destroyState(game->stateManager.active[0]);
  game->stateManager.active.removeAt(0);
  void* block = hxAlloc(game->stateManager.heap, sizeof(CountingState));
  std::memset(block, 0, sizeof(CountingState));
  auto* counting = new (block) CountingState();
  counting->engineSystems = &game->engineSystems;
  counting->heap = game->stateManager.heap;
  counting->flags = hxGameStateActive;
  game->stateManager.active.pushBack(counting);
  return counting;
}

struct LanguageCase {
  const char* preferred;
  int32_t language;
};
LanguageCase gLanguageCase;

void firstStart(Problems& p, const TempDir& saves) {
  hxOsOverridePreferredUiLanguage(gLanguageCase.preferred);
  auto* game = new TestGame;
  LogCapture log;
  bool fullscreenAtInit = true;
  hxGpuTexture2DDesc backBufferAtInit{};
  hxWndRect clientAtInit{};
  game->afterInit = [&] {
    fullscreenAtInit = game->swapChain && game->swapChain->swapChain->fullscreen();
    if (game->swapChain) backBufferAtInit = game->swapChain->swapChain->backBuffer()->desc();
    hxWndGetClientRect(game->window, &clientAtInit);
    hxGameStateMainMenu* menu = game->menu();
    p.expectTrue(menu != nullptr, "the first state is the main menu");
    if (!menu) return;
    p.expectEq(menu->identifier, hxFourCC("MENU"), "first state's identifier");
    p.expectEq(menu->getIdentifier(), 709394u, "the action identifier");
    p.expectTrue(menu->bgmVoice != nullptr, "the menu music from the game package");
    p.expectTrue(menu->frameCamera() != menu->camera, "Camera_1's camera");
    p.expectEq(game->pauseOpensQuitOverlay, 1, "Pause opens the overlay in the menu");
    p.expectEq(game->fadeActive, 0u, "the first entry shows without a fade");
    p.expectEq(game->quitOverlay.built, 1u, "the quit overlay is built");
    p.expectTrue(game->quitOverlay.onConfirm == hxGameAction::onQuitConfirm &&
                     game->quitOverlay.onCancel == hxGameAction::onQuitCancel && game->quitOverlay.user == game,
                 "the overlay's owner is the game object");
    // The game's script classes come last, GameAction last of them, answering for this game as
    // GameEngineSystems.getGame gives it.
    const hxScriptEngine& scripts = game->scriptEngine;
    p.expectTrue(scripts.binders.size > 0 && scripts.binders[scripts.binders.size - 1]->className &&
                     std::strcmp(scripts.binders[scripts.binders.size - 1]->className, "GameAction") == 0,
                 "GameAction is the last class registered");
    lua_pushlightuserdata(scripts.L, game->engineSystems.game);
    lua_setglobal(scripts.L, "theGame");
    p.expectEq(runLuaChunk(scripts.L, "return GameAction.getDifficulty(theGame), GameAction.Skill_DoubleJump"),
               std::string("1,5"), "GameAction reads the game");
  };
  game->afterUpdate = [&](int frame) {
    if (frame == 2) hxAppCloseAllWindows();
  };
  game->measureHeapsAtRelease();
  p.expectEq(runGame(game), 0, "exit code");
  // The game asks for full screen last; the test's window driver cannot give it, so the game stays
  // windowed, drawing at the window's own client size, and says so once.
  p.expectTrue(!fullscreenAtInit, "the swap chain stays windowed where full screen cannot be had");
  p.expectEq(backBufferAtInit.width, uint32_t(clientAtInit.right), "back buffer width = client width");
  p.expectEq(backBufferAtInit.height, uint32_t(clientAtInit.bottom), "back buffer height = client height");
  p.expectEq(clientAtInit.right, 1334, "client width");
  size_t refusals = 0, saveLines = 0;
  for (const std::string& line : log.messages()) {
    refusals += line.find("full screen is not available") != std::string::npos;
    saveLines += line.find(".sav") != std::string::npos;
  }
  p.expectEq(refusals, size_t(1), "lines saying full screen is not available");
  p.expectEq(saveLines, size_t(0), "a first start says nothing of the saves it writes");
  p.expectEq(game->language, gLanguageCase.language, "language");
  p.expectEq(game->difficulty, 1, "difficulty");
  const SavedPayload<hxSettings> settings = readSettingsSave(saveFile(saves, hxSettingsFileName));
  if (p.expectRead(settings)) p.expectEq(settings.payload.language, gLanguageCase.language, "stored language");
  p.expectRead(readGameSave(saveFile(saves, hxGameSaveFileName)));
  p.expectEq(game->gameHeapFreeAtRelease, game->gameHeapFreeAtInit, "game heap back to its start");
  p.expectEq(game->uiHeapFreeAtRelease, game->uiHeapFreeAtInit, "UI heap back to its start");
  p.expectEq(hxGpuLiveObjectTotal(), 0u, "no device object left");
  delete game;
}

class FirstStartTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(FirstStartTest, WritesBothSavesChoosesTheLanguageAndEntersTheMainMenu) {
  gLanguageCase = GetParam();
  EXPECT_IN_OWN_PROCESS(firstStart);
}

// zh-CN and zh-TW give Chinese; other names, an unreadable one ("") and a one-letter one English.
INSTANTIATE_TEST_SUITE_P(Languages, FirstStartTest,
                         ::testing::Values(LanguageCase{"zh-CN", 1}, LanguageCase{"zh-TW", 1},
                                           LanguageCase{"en-US", 0}, LanguageCase{"ja-JP", 0}, LanguageCase{"", 0},
                                           LanguageCase{"z", 0}, LanguageCase{"ZH-cn", 0}));

// The main menu's screen cannot be built (no room left in the UI heap, which cannot grow while
// no system memory can be mapped): start-up fails instead of leaving a black window with an
// empty state stack, and the program exits with its failure code.
void menuWithoutScreen(Problems& p, const TempDir&) {
  auto* game = new TestGame;
  LogCapture log;
  std::vector<void*> filler;
  void* taken = hxOsVirtualAlloc(1 << 16, false);
  p.expectTrue(taken != nullptr, "a reservation to place new ones over");
  game->beforeInit = [&] {
    hxOsSetVirtualPlacement([](size_t, bool, void* user) { return user; }, taken);
    for (uint64_t size = uint64_t(1) << 20; size >= 16; size /= 2)
      while (void* block = hxAlloc(&game->uiContext.heap, size)) filler.push_back(block);
  };
  game->afterInit = [&] {
    hxOsSetVirtualPlacement(nullptr, nullptr);
    for (void* block : filler) hxFree(&game->uiContext.heap, block);
    filler.clear();
  };
  int updates = 0;
  game->afterUpdate = [&](int) {
    ++updates;
    hxAppCloseAllWindows();
  };
  p.expectEq(runGame(game), 2, "the failure's exit code");
  p.expectEq(updates, 0, "no frame is run");
  p.expectTrue(log.contains("ui: the main menu cannot be built"), "the screen's line");
  p.expectTrue(log.contains("game: the main menu's screen was not built"), "the game's line");
  p.expectTrue(log.contains("the game could not start"), "the entry's line");
  delete game;
  hxOsVirtualFree(taken);
}

TEST(GameActionDeathTest, AMainMenuThatCannotBeBuiltFailsStartUp) { EXPECT_IN_OWN_PROCESS(menuWithoutScreen); }

// A stored setting.sav sets the language and the master volume before the menu's music starts.
void storedSettings(Problems& p, const TempDir& saves) {
  writeFile(saveFile(saves, "setting.sav"), framed(settingsPayload(2, 0.5f)));
  auto* game = new TestGame;
  game->afterInit = [&] {
    p.expectEq(game->audioManager.masterVolume, 0.5f, "master volume");
    hxGameStateMainMenu* menu = game->menu();
    p.expectEq(menu ? menu->entryVolume : 0.0f, 0.5f, "the menu's entry volume");
    p.expectEq(game->language, 2, "language");
  };
  game->afterUpdate = [&](int frame) {
    if (frame == 1) hxAppCloseAllWindows();
  };
  p.expectEq(runGame(game), 0, "exit code");
  delete game;
}

TEST(GameActionDeathTest, StoredSettingsApplyBeforeTheMenuMusic) { EXPECT_IN_OWN_PROCESS(storedSettings); }

// ---- the scene scale from HX_SCENE_SCALE

struct SceneScaleCase {
  const char* name;
  const char* value;  // null: unset
  uint32_t sceneWidth, sceneHeight;  // the off-screen size at the 1334 x 750 client
  bool logged;
};
SceneScaleCase gSceneScaleCase;

// The window's layer draws the scene at the configured scale (each side floored, then rounded
// down to a multiple of 32); the layer itself, its viewport and the 2D screens keep the client
// size. A value that is no scale from 0.5 to 1.0 is logged once and gives the full size.
void sceneScale(Problems& p, const TempDir&) {
  const SceneScaleCase c = gSceneScaleCase;
  if (c.value) {
    setenv("HX_SCENE_SCALE", c.value, 1);
  } else {
    unsetenv("HX_SCENE_SCALE");
  }
  auto* game = new TestGame;
  LogCapture log;
  game->afterInit = [&] {
    const hxGfxRenderLayer* layer = game->renderContext ? game->renderContext->renderLayer : nullptr;
    p.expectTrue(layer != nullptr, "the window's layer");
    if (!layer) return;
    p.expectEq(layer->offScreenWidth, c.sceneWidth, "scene width");
    p.expectEq(layer->offScreenHeight, c.sceneHeight, "scene height");
    const hxGpuTexture2DDesc scene = layer->offScreen.texture ? layer->offScreen.texture->desc() : hxGpuTexture2DDesc{};
    p.expectEq(scene.width, c.sceneWidth, "scene target width");
    p.expectEq(scene.height, c.sceneHeight, "scene target height");
    p.expectEq(layer->sceneScaleX, layer->sceneScaleY, "one scale for both directions");
    p.expectEq(layer->width, 1334u, "layer width");
    p.expectEq(layer->height, 750u, "layer height");
    p.expectEq(layer->viewport.width, 1334.0f, "viewport width");
    p.expectEq(layer->viewport.height, 750.0f, "viewport height");
    p.expectEq(game->uiContext.screenSize.x, 1334.0f, "2D screen width");
    p.expectEq(game->uiContext.screenSize.y, 750.0f, "2D screen height");
  };
  game->afterUpdate = [&](int frame) {
    if (frame == 1) hxAppCloseAllWindows();
  };
  p.expectEq(runGame(game), 0, "exit code");
  size_t lines = 0;
  for (const std::string& line : log.messages()) lines += line.find("HX_SCENE_SCALE") != std::string::npos;
  p.expectEq(lines, size_t(c.logged ? 1 : 0), "lines naming HX_SCENE_SCALE");
  delete game;
}

class SceneScaleTest : public ::testing::TestWithParam<SceneScaleCase> {};

TEST_P(SceneScaleTest, LayerDrawsTheSceneAtTheConfiguredScale) {
  gSceneScaleCase = GetParam();
  EXPECT_IN_OWN_PROCESS(sceneScale);
}

// 1334 x 0.75 = 1000.5 -> 992, 750 x 0.75 = 562.5 -> 544; at 0.5: 667 -> 640, 375 -> 352; at 1.0
// (and every refused value): 1312 x 736.
INSTANTIATE_TEST_SUITE_P(Values, SceneScaleTest,
                         ::testing::Values(SceneScaleCase{"Unset", nullptr, 1312, 736, false},
                                           SceneScaleCase{"ThreeQuarters", "0.75", 992, 544, false},
                                           SceneScaleCase{"Half", "0.5", 640, 352, false},
                                           SceneScaleCase{"Whole", "1.0", 1312, 736, false},
                                           SceneScaleCase{"BelowTheRange", "0.4", 1312, 736, true},
                                           SceneScaleCase{"AboveTheRange", "1.5", 1312, 736, true},
                                           SceneScaleCase{"NotANumber", "fast", 1312, 736, true},
                                           SceneScaleCase{"TrailingText", "0.75x", 1312, 736, true}),
                         [](const ::testing::TestParamInfo<SceneScaleCase>& info) { return info.param.name; });

// ---- the quality level from HX_QUALITY

struct QualityCase {
  const char* name;
  const char* value;  // null: unset
  bool low;
  bool logged;
};
QualityCase gQualityCase;

// What the level governs, as seen at one moment: the layer's temporal anti-aliasing bit, bit 0 of
// the graphics engine's mode-0 flag (no shadows) and the layer's history-reset flag.
struct QualitySeen {
  bool seen = false;
  uint32_t temporal = 9, noShadows = 9, historyReset = 9;
};

// The level holds after init, after a resize (the layer's re-initialisation turns temporal
// anti-aliasing on again) and after a change of state; a value that names no level is logged once
// over the run and gives high. The start-up line names the back end, the level and the scale.
void qualityLevel(Problems& p, const TempDir&) {
  const QualityCase c = gQualityCase;
  if (c.value) {
    setenv("HX_QUALITY", c.value, 1);
  } else {
    unsetenv("HX_QUALITY");
  }
  hxOsOverridePreferredUiLanguage("en-US");
  auto* game = new TestGame;
  LogCapture log;
  auto look = [&] {
    QualitySeen seen;
    const hxGfxRenderLayer* layer = game->renderContext ? game->renderContext->renderLayer : nullptr;
    p.expectTrue(layer != nullptr, "the window's layer");
    if (!layer) return seen;
    seen.seen = true;
    seen.temporal = (layer->mode & RenderLayerModeTemporalAA) ? 1 : 0;
    seen.noShadows = game->gfxEngine.mode0Flag & 1u;
    seen.historyReset = layer->historyReset;
    return seen;
  };
  QualitySeen atInit, afterResize, afterChange;
  // The window's new size reaches the game at the start of the first frame, before its update
  // and its drawing.
  game->afterInit = [&] {
    atInit = look();
    hxWndPostMessage(game->window, hxWndMsgSize, hxWndSizeRestored, hxWndMakeLParam(1000, 600));
  };
  game->beforeUpdate = [&](int) {
    const hxGfxRenderLayer* layer = game->renderContext ? game->renderContext->renderLayer : nullptr;
    if (!afterResize.seen && layer && layer->width == 1000) afterResize = look();
  };
  game->afterUpdate = [&](int frame) {
    if (frame == 3 && game->menu()) hxGameStateMainMenu::continueGame(game->menu());
    if (afterChange.seen || frame >= kMaxFrames) hxAppCloseAllWindows();
  };
  // The end of the frame that changed the state, the new state pushed.
  game->afterPostFrame = [&] {
    if (!afterChange.seen && game->topState() && game->topState()->identifier != hxFourCC("MENU")) afterChange = look();
  };
  p.expectEq(runGame(game), 0, "exit code");
  delete game;

  const uint32_t temporal = c.low ? 0 : 1, noShadows = c.low ? 1 : 0;
  // A change of state resizes the game to the window's size for the new state, so each moment
  // comes after the layer was made or remade: its history is marked invalid.
  const std::pair<const char*, const QualitySeen*> moments[] = {
      {"after init", &atInit}, {"after a resize", &afterResize}, {"after a change of state", &afterChange}};
  for (const auto& [when, seen] : moments) {
    p.expectTrue(seen->seen, std::string("seen ") + when);
    p.expectEq(seen->temporal, temporal, (std::string("temporal anti-aliasing ") + when).c_str());
    p.expectEq(seen->noShadows, noShadows, (std::string("the mode-0 flag's no-shadow bit ") + when).c_str());
    p.expectEq(seen->historyReset, 1u, (std::string("history reset ") + when).c_str());
  }
  size_t named = 0, startLines = 0;
  const std::string start = std::string("graphics: back end stand-in; quality ") + (c.low ? "low" : "high") +
                            ", scene scale 1.00\n";
  for (const std::string& line : log.messages()) {
    named += line.find("HX_QUALITY") != std::string::npos;
    startLines += line == start;
  }
  p.expectEq(named, size_t(c.logged ? 1 : 0), "lines naming HX_QUALITY");
  p.expectEq(startLines, size_t(1), "the start-up line naming the back end, the level and the scale");
}

class QualityLevelTest : public ::testing::TestWithParam<QualityCase> {};

TEST_P(QualityLevelTest, HoldsAfterInitResizeAndStateChange) {
  gQualityCase = GetParam();
  EXPECT_IN_OWN_PROCESS(qualityLevel);
}

INSTANTIATE_TEST_SUITE_P(Values, QualityLevelTest,
                         ::testing::Values(QualityCase{"Unset", nullptr, false, false},
                                           QualityCase{"Empty", "", false, false},
                                           QualityCase{"High", "high", false, false},
                                           QualityCase{"Low", "low", true, false},
                                           QualityCase{"Unknown", "medium", false, true},
                                           QualityCase{"OtherCase", "LOW", false, true}),
                         [](const ::testing::TestParamInfo<QualityCase>& info) { return info.param.name; });

// ---- the quit overlay

struct OverlayCase {
  const char* name;
  bool inMenu;     // else a counting action state on top
  bool escape;     // else pad 0's Pause pressed this frame
  bool opens;
};
OverlayCase gOverlayCase;

// Frame 2 presses; frames 3 and 4 run with the overlay as it is; frame 4 cancels, frame 5 shows
// whether held Escape opened it again; frame 6 confirms, or closes the window where it never
// opened. Either way of quitting tells the top state once.
void quitOverlay(Problems& p, const TempDir&) {
  const OverlayCase c = gOverlayCase;
  auto* game = new TestGame;
  CountingState* counting = nullptr;
  game->afterInit = [&] {
    if (!c.inMenu) counting = replaceMenu(game);
  };
  double stateTime = 0;
  float fadeValue = 0;
  int updatesAtOpen = 0;
  game->beforeUpdate = [&](int frame) {
    if (frame >= 2 && c.escape) game->holdEscape();
    if (frame == 2 && !c.escape) game->setPause(true, false);
    if (frame == 3 && !c.escape) game->setPause(true, true);
    if (frame == 2) {
      // A fade in progress must stand still while the overlay is open.
      game->fadeActive = 1;
      game->fadeDirection = 1.0f;
      game->fadeValue = 0.25f;
      stateTime = game->menu() ? game->menu()->timer.scaledTotal : 0;
      updatesAtOpen = counting ? counting->updates : 0;
    }
  };
  game->afterUpdate = [&](int frame) {
    if (frame == 2) {
      p.expectEq(game->quitOverlayOpen, c.opens ? 1 : 0, "overlay open");
      if (counting) p.expectEq(counting->pauses, c.opens ? 1 : 0, "pause calls");
      fadeValue = game->fadeValue;
    }
    if (frame == 4 && c.opens) {
      p.expectEq(game->fadeValue, fadeValue, "no fade progress while open");
      if (game->menu()) p.expectEq(game->menu()->timer.scaledTotal, stateTime, "no menu update while open");
      if (counting) p.expectEq(counting->updates, updatesAtOpen, "no state update while open");
      if (counting) p.expectTrue(counting->prepares >= 3, "the top state's frame preparation runs");
      // The overlay answers through the game object's functions.
      game->quitOverlay.onCancel(game->quitOverlay.user);
      p.expectEq(game->quitOverlayOpen, 0, "cancel closes");
      if (counting) p.expectEq(counting->resumes, 1, "cancel resumes");
    }
    if (frame == 5 && c.opens) p.expectEq(game->quitOverlayOpen, c.escape ? 1 : 0, "held Escape reopens");
    if (frame == 6) {
      if (c.opens) {
        game->quitOverlay.onConfirm(game->quitOverlay.user);
        p.expectEq(hxAppWindows()->states[0], uint32_t(hxAppWindowClosing), "confirm closes the window");
        if (counting) p.expectEq(counting->leaves, 1, "confirm tells the top state");
      } else {
        hxAppCloseAllWindows();
      }
    }
  };
  p.expectEq(runGame(game), 0, "exit code");
  // Every quit tells the top state once: the confirm as it is chosen, a window closing otherwise.
  if (!c.inMenu) p.expectEq(CountingState::leavesInRun, 1, "onLeave calls over the run");
  delete game;
}

class QuitOverlayTest : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(QuitOverlayTest, OpensFreezesTheStatesAndClosesByItsChoices) {
  gOverlayCase = GetParam();
  EXPECT_IN_OWN_PROCESS(quitOverlay);
}

INSTANTIATE_TEST_SUITE_P(Frames, QuitOverlayTest,
                         ::testing::Values(OverlayCase{"EscapeInMenu", true, true, true},
                                           OverlayCase{"EscapeInActionState", false, true, true},
                                           OverlayCase{"PauseInMenu", true, false, true},
                                           OverlayCase{"PauseInActionState", false, false, false}),
                         [](const ::testing::TestParamInfo<OverlayCase>& info) { return info.param.name; });

// ---- pad 0

struct PadCase {
  const char* name;
  bool inMenu;
};
PadCase gPadCase;

// Frame 1 present, 2 and 3 lost, 4 back as a pad the provider claims.
void padWatch(Problems& p, const TempDir&) {
  auto* game = new TestGame;
  CountingState* counting = nullptr;
  game->afterInit = [&] {
    if (!gPadCase.inMenu) counting = replaceMenu(game);
  };
  double menuTime = 0;
  game->beforeUpdate = [&](int frame) {
    game->inputSystem.padConnected[0] = frame == 1 ? 1 : 0;
    game->inputSystem.padClaimed[0] = frame == 4 ? 1 : 0;
    if (frame == 3 && game->menu()) menuTime = game->menu()->timer.scaledTotal;
  };
  const int32_t cursor[] = {0, 0, 1, 1, 0};
  const int pauses[] = {0, 0, 1, 1, 1};
  game->afterUpdate = [&](int frame) {
    if (frame > 4) return;
    p.expectEq(hxAppCursorRequested(), cursor[frame], "cursor request");
    if (counting) {
      p.expectEq(counting->pauses, pauses[frame], "pause calls");
      p.expectEq(counting->resumes, 0, "a returning pad does not resume");
    }
    if (frame == 4) {
      if (hxGameStateMainMenu* menu = game->menu()) {
        p.expectEq(menu->paused, 0u, "the menu is not paused");
        p.expectTrue(menu->timer.scaledTotal > menuTime, "the menu keeps updating");
      }
      hxAppCloseAllWindows();
    }
  };
  p.expectEq(runGame(game), 0, "exit code");
  delete game;
}

class PadWatchTest : public ::testing::TestWithParam<PadCase> {};

TEST_P(PadWatchTest, LossPausesOnceAndShowsTheCursorReturnHidesIt) {
  gPadCase = GetParam();
  EXPECT_IN_OWN_PROCESS(padWatch);
}

INSTANTIATE_TEST_SUITE_P(States, PadWatchTest,
                         ::testing::Values(PadCase{"MainMenu", true}, PadCase{"ActionState", false}),
                         [](const ::testing::TestParamInfo<PadCase>& info) { return info.param.name; });

// ---- leaving the main menu: what setting.sav receives

struct LeaveCase {
  const char* name;
  int32_t language;  // chosen on frame 2; -1: continue instead
  float volume;      // master volume set before the choice
  bool written;
  int32_t storedLanguage;
};
LeaveCase gLeaveCase;

void leaveMenu(Problems& p, const TempDir& saves) {
  const LeaveCase c = gLeaveCase;
  hxOsOverridePreferredUiLanguage("en-US");
  auto* game = new TestGame;
  hxGameStateMainMenu* first = nullptr;
  int changedAt = 0;
  game->afterUpdate = [&](int frame) {
    if (frame == 2) {
      first = game->menu();
      game->audioManager.setMasterVolume(c.volume);
      if (c.language >= 0) {
        hxGameStateMainMenu::selectLanguage(c.language, first);
      } else {
        hxGameStateMainMenu::continueGame(first);
      }
      // A second choice during the fade-out is ignored.
      hxGameStateMainMenu::newGame(4, first);
    }
    // The new state comes from the factory (it may sit where the old one was).
    if (frame > 2 && !changedAt && game->topState() && game->topState()->identifier == hxFourCC("STAT")) {
      changedAt = frame;
      hxAppCloseAllWindows();
    }
    if (frame >= kMaxFrames) hxAppCloseAllWindows();
  };
  // The flag is consumed at the end of the frame that changes the state.
  int consumedAt = 0;
  uint32_t builtThen = 0;
  game->afterPostFrame = [&] {
    if (game->frames < 2 || consumedAt || game->languageChanged) return;
    consumedAt = game->frames;
    builtThen = game->quitOverlay.built;
  };
  p.expectEq(runGame(game), 0, "exit code");
  p.expectTrue(changedAt != 0, "the menu was left");
  p.expectEq(game->difficulty, 1, "the second choice was ignored");
  if (c.language >= 0) p.expectEq(consumedAt + 1, changedAt, "language change consumed at the change's frame end");
  p.expectEq(builtThen, 1u, "the overlay is built");
  p.expectEq(game->startupMarker, 0.0f, "startup marker");
  const SavedPayload<hxSettings> settings = readSettingsSave(saveFile(saves, hxSettingsFileName));
  p.expectEq(std::filesystem::exists(saveFile(saves, "setting.sav_bk")), c.written, "setting.sav written again");
  if (p.expectRead(settings)) {
    p.expectEq(settings.payload.language, c.storedLanguage, "stored language");
    p.expectEq(settings.payload.masterVolume, c.written ? c.volume : 1.0f, "stored volume");
  }
  delete game;
}

class LeaveMenuTest : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(LeaveMenuTest, WritesSettingsOnlyWhenTheyChanged) {
  gLeaveCase = GetParam();
  EXPECT_IN_OWN_PROCESS(leaveMenu);
}

INSTANTIATE_TEST_SUITE_P(Choices, LeaveMenuTest,
                         ::testing::Values(LeaveCase{"Language", 2, 1.0f, true, 2},
                                           LeaveCase{"VolumeOnly", -1, 0.7f, true, 0},
                                           LeaveCase{"NoChange", -1, 1.0f, false, 0}),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return info.param.name; });

// ---- the music fade over scaled time, with the menu's own music voice

void musicFade(Problems& p, const TempDir&) {
  BgmFile cut;
  cut.dataDelta = 1;  // its data runs past the end of the file
  putPackageFile("action/audio/bgm/Cut/Cut.bgm_win", cut.bytes());
  auto* game = new TestGame;
  game->afterUpdate = [&](int frame) {
    if (frame != 2) return;
    hxGameStateMainMenu* menu = game->menu();
    if (!menu || !menu->bgmVoice) {
      p.expectTrue(false, "the menu has its music");
      hxAppCloseAllWindows();
      return;
    }
    hxGameStateAction::startBGM(menu);
    menu->bgmFadeDirection = -1.0f;
    menu->bgmFadeSpeed = 2.0f;
    hxTimer step{};
    step.scaledDtF32 = 0.0f;  // a time scale of 0 freezes the fade
    hxGameStateAction::updateBGMFade(menu, &step);
    p.expectEq(menu->bgmVolume, 1.0f, "frozen");
    step.scaledDtF32 = 0.25f;
    hxGameStateAction::updateBGMFade(menu, &step);
    p.expectEq(menu->bgmVolume, 0.5f, "half way after 0.25 s");
    p.expectEq(menu->bgmVoice->playing, 1u, "still playing");
    hxGameStateAction::updateBGMFade(menu, &step);
    p.expectEq(menu->bgmVolume, 0.0f, "silent after 0.5 s");
    p.expectEq(menu->bgmVoice->playing, 0u, "the voice stopped");
    // A missing music file leaves a state silent; its music calls do nothing.
    CountingState silent;
    silent.engineSystems = &game->engineSystems;
    hxGameStateAction::loadBGM(&silent, "action/audio/bgm/Missing/Missing.bgm");
    p.expectTrue(silent.bgmVoice == nullptr && silent.bgmStream == nullptr, "no music");
    hxGameStateAction::startBGM(&silent);
    silent.bgmFadeDirection = -1.0f;
    silent.bgmFadeSpeed = 2.0f;
    hxGameStateAction::updateBGMFade(&silent, &step);
    p.expectEq(silent.bgmVolume, 0.5f, "the volume still moves");
    hxGameStateAction::exit(&silent);
    // A damaged music file is read again by every state that plays it, and named once, as opened.
    {
      LogCapture log;
      CountingState fights[3];
      for (CountingState& fight : fights) {
        fight.engineSystems = &game->engineSystems;
        hxGameStateAction::loadBGM(&fight, "action/audio/bgm/Cut/Cut.bgm");
        p.expectTrue(fight.bgmVoice == nullptr, "the damaged music is refused");
        hxGameStateAction::exit(&fight);
      }
      size_t naming = 0;
      std::string lines;
      for (const std::string& line : log.messages()) {
        naming += line.find("/Cut/Cut.bgm") != std::string::npos;
        lines += line;
      }
      p.expectEq(uint32_t(naming), 1u, ("one line names the damaged music; the lines:\n" + lines).c_str());
      p.expectTrue(log.contains("'action/audio/bgm/Cut/Cut.bgm_win'"), "as opened, with its suffix");
    }
    // Music loaded twice keeps one voice: the first is released with its stream reference.
    const uint32_t streams = uint32_t(game->audioManager.streamCache.count);
    CountingState twice;
    twice.engineSystems = &game->engineSystems;
    hxGameStateAction::loadBGM(&twice, hxChapterStartMusicPath);
    hxGameStateAction::loadBGM(&twice, hxChapterStartMusicPath);
    p.expectTrue(twice.bgmVoice != nullptr, "the second music loaded");
    hxGameStateAction::exit(&twice);
    p.expectEq(uint32_t(game->audioManager.streamCache.count), streams, "no stream reference left");
    hxAppCloseAllWindows();
  };
  p.expectEq(runGame(game), 0, "exit code");
  delete game;
}

TEST(GameActionDeathTest, MusicFadesOverHalfASecondAndStopsAtZero) { EXPECT_IN_OWN_PROCESS(musicFade); }

// Music sounds from its first frame at the state's music volume: a state's own music (which its
// level load plays, a frame before the fade's first step) and a script's faded in, from silence;
// a script's played, at full volume at once. The music is one level, 0x2020 (0.251) on both sides, long
// enough that its stream never runs dry within a pull; each case starts from the menu's music
// stopped, and the sound device mixes only when pulled here.
void musicStart(Problems& p, const TempDir&) {
  BgmFile level;
  level.data.assign(8192, 0x20);
  putPackageFile("action/audio/bgm/Level/Level.bgm_win", level.bytes());
  auto* game = new TestGame;
  game->afterUpdate = [&](int frame) {
    if (frame != 2) return;
    hxAppCloseAllWindows();
    hxGameStateMainMenu* menu = game->menu();
    hxSndEngine* engine = game->audioManager.device ? game->audioManager.device->engine : nullptr;
    if (!menu || !menu->bgmVoice || !engine) return p.expectTrue(false, "the menu has its music and a device");
    std::vector<float> pulled(2 * 800);
    const auto pull = [&] {
      game->audioManager.flush();
      hxSndRender(engine, 800, pulled.data());
    };
    lua_State* L = game->scriptEngine.L;
    lua_pushlightuserdata(L, static_cast<hxGameState*>(menu));
    lua_setglobal(L, "state");
    struct Case {
      const char* name;
      const char* script;  // null: the state's own music, as its level load plays it
      float level;
    };
    const Case cases[] = {
        {"the state's own", nullptr, 0.0f},
        {"a script's faded in", "GameStateAction.loadBGM(state, 'action/audio/bgm/Level/Level.bgm') "
                                "GameStateAction.fadeInBGM(state)", 0.0f},
        {"a script's played", "GameStateAction.loadBGM(state, 'action/audio/bgm/Level/Level.bgm') "
                              "GameStateAction.playBGM(state)", float(0x2020) / 32768.0f},
    };
    for (const Case& c : cases) {
      game->audioManager.stopStream(menu->bgmVoice);
      menu->bgmVolume = 0.0f;
      pull();
      if (c.script)
        runLuaChunk(L, c.script);
      else
        menu->loadAndPlayBGM("action/audio/bgm/Level/Level.bgm");
      pull();
      float lowest = 1, highest = 0;
      for (float s : pulled) lowest = std::min(lowest, s), highest = std::max(highest, s);
      p.expectEq(lowest, c.level, (std::string(c.name) + ": its level from the first frame").c_str());
      p.expectEq(highest, c.level, (std::string(c.name) + ": its level throughout").c_str());
    }
  };
  p.expectEq(runGame(game), 0, "exit code");
  delete game;
}

TEST(GameActionDeathTest, MusicSoundsFromItsFirstFrameAtTheStatesVolume) { EXPECT_IN_OWN_PROCESS(musicStart); }

}  // namespace
