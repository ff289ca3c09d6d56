// The cut-scene state in the running game, over a small chapter-end level: a camera entity and
// one auto-playing, non-looping camera-track sequence of an eighth of a second whose first event
// hands the track that entity's camera. The scene is entered from the main menu; its end or its
// skip leads to the next chapter start with game.sav holding the next level index, through the
// unlock state when a new unlock waits. Every state gives back what it took from the game heap.
#include <cstring>

#include "action/data/game_data.h"
#include "action/game_state_chapter_start.h"
#include "action/game_state_cutscene.h"
#include "action/game_state_unlock.h"
#include "action/ui/dialog_box.h"
#include "engine/anim/components/sequence.h"
#include "engine/camera/camera_component.h"
#include "engine/core/fourcc.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/render/camera.h"
#include "engine/shell/app_main.h"
#include "tests/action/game_fixture.h"
#include "tests/support/log_capture.h"

namespace {

constexpr int32_t kChapterOneEnd = 6;
constexpr char kSceneLevel[] = "action/level/cutscene/ch1_end/level/level.lvl";
constexpr char kSceneTrack[] = "action/level/cutscene/ch1_end/level/scene.seq";
constexpr int32_t kChapterTwoEnd = 11;
constexpr char kRefusedSceneLevel[] = "action/level/cutscene/ch2_end/level/level.lvl";
constexpr char kRefusedSceneTrack[] = "action/level/cutscene/ch2_end/level/scene.seq";
constexpr float kSceneLength = 0.125f;  // well within the skip's fade of 0.5 s
constexpr int kPausedFrames = 20;
constexpr int kMaxCutsceneFrames = 3000;  // the scene and a fade end well within this

// The scene level and its track; with truncate, the track loses that many bytes at its end.
// Cases run in parallel processes over one package: a case writing other bytes uses other files.
void writeScene(const char* levelPath = kSceneLevel, const char* trackPath = kSceneTrack, size_t truncate = 0) {
  LvlFile level;
  LvlFile::Entry shot;
  shot.path = "action/level/main/main_menu/camera.ent";
  shot.name = "Shot";
  shot.matrix = translation(4, 3, 9);
  level.entries.push_back(shot);
  level.sequences.push_back({trackPath, "scene"});
  putPackageFile(levelPath, level.bytes());

  SeqFile track;
  track.blob = std::string("\0Shot\0", 6);
  track.flags = uint32_t(SequenceFlagAutoPlay) | uint32_t(SequenceFlagCamera);
  track.length = kSceneLength;
  track.channelNameOffsets = {0};
  track.channelTargets = {ChannelSequenceColorR};
  track.channelTags = {0};
  track.valuePool = {0.0f};
  track.keys = {{0, 0.0f, 0, KeyStep}, {0, kSceneLength, 0, KeyStep}};
  track.events = {{0.0f, SequenceEventSetCamera}};
  track.eventData = {{0, 1}, {tag("_cam")}};
  std::vector<uint8_t> bytes = track.bytes();
  bytes.resize(bytes.size() - truncate);
  putPackageFile(trackPath, bytes);
}

bool sameCamera(const hxGfxCamera& a, const hxGfxCamera& b) {
  return a.fov == b.fov && std::memcmp(&a.view, &b.view, sizeof(a.view)) == 0;
}

// Whether the level's track still plays.
bool trackPlaying(const hxGameWorld* world) {
  const hxWorldSequencesOps* ops = world && world->systemTable ? world->systemTable->sequences : nullptr;
  if (!ops || !world->sequencePlayer) return false;
  for (uint32_t i = 0; i < ops->count(world->sequencePlayer); ++i) {
    hxWorldSequenceState state;
    ops->state(ops->instance(world->sequencePlayer, i), &state);
    if (state.playing & 1) return true;
  }
  return false;
}

struct SceneCase {
  const char* name;
  bool skip;
  bool unlock;  // a new unlock waits when the scene starts
};
SceneCase gCase;

void playScene(Problems& p, const TempDir& saves) {
  const bool gSkip = gCase.skip;
  const hxGameStateKind next = gCase.unlock ? hxGameStateKind::Unlock : hxGameStateKind::ChapterStart;
  writeScene();
  auto* game = new TestGame;
  hxGameStateCutScene* scene = nullptr;
  int sceneFrame = 0;  // frames the cut-scene has been on top
  float pausedAlpha = -1.0f, lastAlpha = -1.0f;
  bool pausedStill = true, followedTrack = false, endChecked = false;
  bool trackEndedInFade = false, finishedInFade = false;
  int32_t savedAtEnd = -2;
  bool reachedChapterStart = false, reachedUnlock = false;
  uint64_t gameHeapFree = 0;
  game->afterUpdate = [&](int frame) {
    if (frame >= kMaxCutsceneFrames) hxAppCloseAllWindows();
    if (frame == 2) {
      game->newUnlocks[4] = gCase.unlock ? 1 : 0;
      game->context->levelIndex = kChapterOneEnd;
      game->context->nextKind = hxGameStateKind::CutScene;
      game->stateManager.changeState(game->context);
      return;
    }
    hxGameState* top = game->topState();
    if (auto* chapterStart = dynamic_cast<hxGameStateChapterStart*>(top)) {
      // An empty world with its own music fading in, the screen fading in from black.
      reachedChapterStart = true;
      p.expectTrue(chapterStart->world && chapterStart->world->dynamicEntities.size == 0, "an empty world");
      p.expectTrue(chapterStart->bgmVoice != nullptr, "the chapter-start music");
      p.expectEq(chapterStart->bgmFadeDirection, 1.0f, "its music fades in");
      p.expectEq(game->fadeDirection, -1.0f, "the screen fades in");
      p.expectEq(game->context->levelIndex, kChapterOneEnd + 1, "the chapter start's level");
      hxAppCloseAllWindows();
      return;
    }
    if (auto* unlock = dynamic_cast<hxGameStateUnlock*>(top)) {
      // The screen took the flags; the menu level's camera frames it; its choice plays level 7.
      if (!reachedUnlock) {
        int32_t flags = 0;
        for (int32_t flag : game->newUnlocks) flags |= flag;
        p.expectEq(flags, 0, "the unlock screen cleared the flags");
        p.expectTrue(unlock->frameCamera() != unlock->camera, "Camera_1's camera");
        p.expectTrue(unlock->bgmVoice != nullptr, "the menu music");
        hxGameStateUnlock::continueAfterUnlock(unlock, 0);
      }
      reachedUnlock = true;
      return;
    }
    auto* current = dynamic_cast<hxGameStateCutScene*>(top);
    if (!current) return;
    scene = current;
    hxHudDialog* box = scene->getDialogBox();
    lastAlpha = box->boxAlpha;
    ++sceneFrame;
    if (sceneFrame == 1) {
      // The scene starts paused with its subtitles open: the world stands still, and so do they.
      scene->pause();
      hxHudDialog::showDialog(box, 1);
      pausedAlpha = box->boxAlpha;
      return;
    }
    if (sceneFrame <= kPausedFrames) {
      pausedStill = pausedStill && box->boxAlpha == pausedAlpha && trackPlaying(scene->world);
      if (sceneFrame < kPausedFrames) return;
      // Skipped before the track has moved, so that it ends during the fade however the
      // frames fall.
      if (gSkip) hxGameStateCutScene::skipCutScene(scene);
      scene->resume();
      return;
    }
    if (gSkip) {
      // The track ends during the skip's fade: nothing more happens.
      if (!trackPlaying(scene->world)) trackEndedInFade = true;
      if (scene->finished) finishedInFade = true;
      return;
    }
    // Running: the frame is drawn with the track's camera while the track plays.
    hxGameEntity* shot = scene->world ? scene->world->getEntity("Shot") : nullptr;
    auto* component = shot ? static_cast<hxGameEntityComponentCamera*>(shot->getComponent(hxFourCC("_cam"))) : nullptr;
    const hxGfxCamera* trackCamera = component ? component->getCamera() : nullptr;
    if (trackCamera && scene->camera && !scene->finished && sameCamera(*scene->camera, *trackCamera))
      followedTrack = true;
    if (scene->finished && !endChecked) {
      // The frame the scene ended: black at once without a running fade, saved, changing.
      endChecked = true;
      p.expectEq(game->quadColor[3], 1.0f, "the fade quad's alpha in the end frame");
      p.expectEq(game->fadeValue, 1.0f, "fade value at the end");
      p.expectEq(game->fadeActive, 0u, "no fade running at the end");
      p.expectEq(game->context->levelIndex, kChapterOneEnd + 1, "next level index");
      p.expectEq(int32_t(game->context->nextKind), int32_t(next), "next kind");
      savedAtEnd = savedLevelIndex(p, saves);
    }
  };
  game->beforeRelease = [&] { game->stateManager.releaseAll(); };
  game->afterRelease = [&] { gameHeapFree = TestGame::freeBytes(&game->gameHeap); };
  p.expectEq(runGame(game), 0, "exit code");
  p.expectEq(gameHeapFree, game->gameHeapFreeAtInit, "game heap back to its start");
  p.expectTrue(scene != nullptr, "the cut-scene state ran");
  p.expectEq(reachedUnlock, gCase.unlock, "the unlock state shows the waiting unlock");
  p.expectTrue(pausedAlpha >= 0.0f && pausedStill, "a paused world moves neither the subtitles nor the track");
  p.expectTrue(lastAlpha > pausedAlpha, "the subtitles move once the world runs");
  p.expectTrue(reachedChapterStart, "the chapter start follows");
  p.expectEq(savedLevelIndex(p, saves), kChapterOneEnd + 1, "game.sav holds the next level");
  if (gSkip) {
    p.expectTrue(trackEndedInFade, "the track ended during the skip's fade");
    p.expectTrue(!finishedInFade, "a track ending during the skip's fade changes nothing");
  } else {
    p.expectTrue(followedTrack, "the frame camera follows the camera track");
    p.expectTrue(endChecked, "the scene ended by its track");
    p.expectEq(savedAtEnd, kChapterOneEnd + 1, "game.sav written in the end frame");
  }
  delete game;
}

class CutSceneGameTest : public ::testing::TestWithParam<SceneCase> {};

TEST_P(CutSceneGameTest, PlaysPausesAndLeavesForTheNextChapterStart) {
  gCase = GetParam();
  EXPECT_IN_OWN_PROCESS(playScene);
}

INSTANTIATE_TEST_SUITE_P(Leaving, CutSceneGameTest,
                         ::testing::Values(SceneCase{"End", false, false}, SceneCase{"Skip", true, false},
                                           SceneCase{"EndWithUnlock", false, true}),
                         [](const ::testing::TestParamInfo<SceneCase>& info) { return info.param.name; });

// The scene's track cut short: the level loads without it ("sequence ... is left out"), and a
// scene without a sequence could only end by a choice. It ends at once as a skip does, after one
// line: the next chapter start, game.sav holding the next level.
void refusedSequence(Problems& p, const TempDir& saves) {
  writeScene(kRefusedSceneLevel, kRefusedSceneTrack, 12);
  auto* game = new TestGame;
  LogCapture log;
  bool sceneRan = false, reachedChapterStart = false;
  int32_t levelAtChapterStart = -1;
  game->afterUpdate = [&](int frame) {
    if (frame >= kMaxCutsceneFrames) hxAppCloseAllWindows();
    if (frame == 2) {
      game->context->levelIndex = kChapterTwoEnd;
      game->context->nextKind = hxGameStateKind::CutScene;
      game->stateManager.changeState(game->context);
      return;
    }
    hxGameState* top = game->topState();
    if (dynamic_cast<hxGameStateCutScene*>(top)) sceneRan = true;
    if (dynamic_cast<hxGameStateChapterStart*>(top)) {
      reachedChapterStart = true;
      levelAtChapterStart = game->context->levelIndex;
      hxAppCloseAllWindows();
    }
  };
  game->beforeRelease = [&] { game->stateManager.releaseAll(); };
  p.expectEq(runGame(game), 0, "exit code");
  p.expectTrue(sceneRan, "the cut-scene state ran");
  p.expectTrue(log.contains("sequence 'scene' is left out"), "the refused track is logged");
  size_t lines = 0;
  for (const std::string& line : log.messages())
    lines += line.find("cut-scene: level 11 holds no sequence to play") != std::string::npos;
  p.expectEq(lines, size_t(1), "one line says why the scene ends");
  p.expectTrue(reachedChapterStart, "the next chapter start follows, as after a skip");
  p.expectEq(levelAtChapterStart, kChapterTwoEnd + 1, "the chapter start's level");
  p.expectEq(savedLevelIndex(p, saves), kChapterTwoEnd + 1, "game.sav holds the next level");
  delete game;
}

TEST(CutSceneGame, ASceneWhoseSequenceWasRefusedEndsAsASkipDoes) { EXPECT_IN_OWN_PROCESS(refusedSequence); }

}  // namespace
