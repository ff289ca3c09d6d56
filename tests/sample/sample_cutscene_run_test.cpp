// The generated cut-scenes played by the running game, each case in a process of its own
// (tests/action/game_fixture.h): the sample package beside the executable, the game entering the
// cut-scene state of level 0 (the opening) or 6 (the chapter-1 end) from the main menu as New
// Game does, frames of exactly 1/60 s (the fixture's frame clock), and what the case does to the
// scene: let it run to its end, skip it, quit it to the main menu from its pause list, or pause it
// while a subtitle reveals; or the opening without its level or with its sequence cut, which ends
// as a skip does by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "action/game_state_chapter_start.h"
#include "action/game_state_combat_tutorial.h"
#include "action/game_state_cutscene.h"
#include "action/game_state_main_menu.h"
#include "action/ui/dialog_box.h"
#include "engine/audio/audio_records.h"
#include "engine/camera/camera_blender.h"
#include "engine/camera/camera_component.h"
#include "engine/core/fourcc.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/render/camera.h"
#include "engine/ui/ui_kinds.h"
#include "tests/action/game_fixture.h"
#include "tests/sample/sample_run.h"
#include "tests/support/log_capture.h"
#include "tools/sample/sample_character.h"
#include "tools/sample/sample_cutscenes.h"

namespace {

enum class Act { Run, SkipAtFrame60, MainMenuFromPause, PauseWhileLine2Reveals, EndWithoutTheLevel, EndWithCutSequence };

struct RunCase {
  const char* name;
  int32_t level;
  Act act;
};
RunCase gCase;

constexpr int kSkipFrame = 60;
constexpr int kPausedFrames = 120;
constexpr int kMaxFrames = 1500;
// Frames between the scene's last world step and the state that follows: the change is requested
// in the frame the sequence ends and made at the end of that frame.
constexpr int kChangeFrames = 3;

// Where a dynamic entity of the scene stands in its world; (-1000, -1000, -1000) when it stands in none.
Vector3 placeOf(const hxGameWorld* world, const char* name) {
  const hxGameEntity* e = world ? const_cast<hxGameWorld*>(world)->getDynamicEntity(name) : nullptr;
  const Matrix4x4* m = e && e->getWorld() ? e->getWorldTransform() : nullptr;
  return m ? Vector3{m->m[12], m->m[13], m->m[14]} : Vector3{-1000, -1000, -1000};
}
float distance(Vector3 a, Vector3 b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

float sentenceEnd(const hxHudDialog* box, int32_t index) {
  if (index < 0 || uint64_t(index) >= box->sentences->size) return -1;
  return reinterpret_cast<const hxUIItemProgressBar*>((*box->sentences)[uint64_t(index)])->end;
}

// What a run came to.
struct Outcome {
  bool sceneRan = false;
  int framesToEnd = -1;                // scene frames until the state finished by its sequence
  std::vector<int32_t> speakers;       // the speaker of each sentence the box showed, in order
  int32_t sentencesAdded = -1;
  uint64_t mostSources = 0;            // camera sources of the world's blender at once
  bool sourceAtStart = false;          // one source fading in on the first scene frame
  bool sourceReleased = false;         // fading out (or gone) in the frame the scene ended
  hxGameStateKind nextKind = hxGameStateKind::MainMenu;
  int32_t nextLevel = -100;
  bool tutorial = false, chapterStart = false, mainMenu = false;
  float revealBefore = -1, revealAfter = -2;
  bool revealedAfterResume = false;
  size_t logAtEnd = 0;
  int sceneFrames = 0;  // frames the scene was on top, when the test takes no action
  int framesWithoutMusic = 0;  // frames of the scene's world steps, to its end, in which its music did not play
  // The opening's last moves end at 6 s (the fov at 10 s): where the camera and the hero stand at
  // 8 s and at the end, the camera's fov there, and whether the witch has come in.
  Vector3 cameraAt8 = {}, cameraAtEnd = {}, heroAt8 = {}, heroAtEnd = {};
  float fovAtEnd = 0;
  bool witchInAtEnd = false, witchInAtStart = true;
  // How near the frame's eye came to a figure's capsule (its surface; negative inside) against
  // the distance at which the capsule's height fills the picture, and which figure at which frame.
  float nearestFigure = 1e9f, fillDistance = 0;
  const char* nearestName = "";
  int nearestFrame = -1;
};

// The distance from p to the surface of a figure's capsule standing with its centre at c
// (negative inside).
float capsuleClearance(Vector3 p, Vector3 c) {
  const float half = hxSampleCharacterHeight / 2;
  const float y = std::clamp(p.y, c.y - half, c.y + half);
  return distance(p, {c.x, y, c.z}) - hxSampleCharacterRadius;
}

// The distance from a camera at which a figure's capsule (its whole height) just fills the
// picture's height; nearer, its body fills the picture.
float fillDistance(const hxGfxCamera& camera) {
  const float tall = hxSampleCharacterHeight + 2 * hxSampleCharacterRadius;
  return tall / 2 / (std::tan(camera.fov / 2) / camera.aspect);
}

void play(Problems& p, const TempDir& saves) {
  const RunCase c = gCase;
  if (!freshSampleForCase(p)) return;
  // The package without its opening, or with the opening's sequence cut in half (the reader
  // refuses it and the level leaves it out): the state's world holds no sequence, which nothing
  // but a choice would end; the scene ends at once as a skip does.
  char exe[4096];
  const std::string exePath(exe, hxOsGetExecutablePath(exe, sizeof(exe)));
  const std::string package = exePath.substr(0, exePath.rfind('/') + 1) + "package/";
  if (c.act == Act::EndWithoutTheLevel) std::remove((package + hxSampleOpeningLevel).c_str());
  if (c.act == Act::EndWithCutSequence) {
    std::vector<uint8_t> bytes = readFile(package + hxSampleOpeningSequence);
    bytes.resize(bytes.size() / 2);
    p.expectTrue(!bytes.empty() && writeFile(package + hxSampleOpeningSequence, bytes), "the opening's sequence cut");
  }
  LogCapture log;
  auto* game = new TestGame;
  Outcome out;
  int sceneFrame = 0, pausedAt = -1;
  std::vector<uint8_t> savedBefore;  // game.sav as start-up left it
  game->afterUpdate = [&](int frame) {
    if (frame >= kMaxFrames) hxAppCloseAllWindows();
    if (frame == 2) {
      // New Game: the level of the new save, played by its kind.
      savedBefore = readFile(saveFile(saves, "game.sav"));
      game->context->levelIndex = c.level;
      game->context->nextKind = hxGameStateKind::CutScene;
      game->stateManager.changeState(game->context);
      return;
    }
    hxGameState* top = game->topState();
    auto* scene = dynamic_cast<hxGameStateCutScene*>(top);
    if (!scene) {
      if (!out.sceneRan) return;
      out.tutorial = out.tutorial || dynamic_cast<hxGameStateCombatTutorial*>(top) != nullptr;
      out.chapterStart = out.chapterStart || dynamic_cast<hxGameStateChapterStart*>(top) != nullptr;
      out.mainMenu = out.mainMenu || dynamic_cast<hxGameStateMainMenu*>(top) != nullptr;
      hxAppCloseAllWindows();
      return;
    }
    out.sceneRan = true;
    ++sceneFrame;
    hxHudDialog* box = scene->getDialogBox();
    hxGameCameraBlender* blender = scene->world ? scene->world->cameraBlender : nullptr;
    const uint64_t sources = blender ? blender->sources.size : 0;
    if (sources > out.mostSources) out.mostSources = sources;
    if (sceneFrame == 1) out.sourceAtStart = sources == 1 && blender->sources[0].direction > 0;
    if (box->current >= 0 && (out.speakers.size() < 64) &&
        (out.speakers.empty() || int32_t(out.speakers.size()) <= box->current))
      out.speakers.push_back((*box->speakers)[uint64_t(box->current)]);
    out.sentencesAdded = int32_t(box->sentences->size);
    // From the world's first step, in which the director starts the scene, to its end.
    const bool stepped = scene->world && scene->world->timer.scaledTotal > 0;
    if (stepped && !scene->finished && !(scene->bgmVoice && scene->bgmVoice->playing && scene->bgmVolume > 0))
      ++out.framesWithoutMusic;
    if (sceneFrame == 1) out.witchInAtStart = placeOf(scene->world, "Witch").x > -1000;
    if (const hxGfxCamera* camera = scene->frameCamera())
      for (const char* figure : {"Hero", "Witch"}) {
        const Vector3 at = placeOf(scene->world, figure);
        if (at.x <= -1000) continue;
        const float clearance = capsuleClearance(camera->eye, at);
        if (clearance - fillDistance(*camera) < out.nearestFigure - out.fillDistance)
          out.nearestFigure = clearance, out.fillDistance = fillDistance(*camera), out.nearestName = figure,
          out.nearestFrame = sceneFrame;
      }
    if (sceneFrame == 8 * 60) {
      out.cameraAt8 = placeOf(scene->world, "CutCam");
      out.heroAt8 = placeOf(scene->world, "Hero");
    }
    if (scene->finished && out.framesToEnd < 0) {
      out.framesToEnd = sceneFrame;
      out.cameraAtEnd = placeOf(scene->world, "CutCam");
      out.heroAtEnd = placeOf(scene->world, "Hero");
      out.witchInAtEnd = placeOf(scene->world, "Witch").x > -1000;
      hxGameEntity* cut = scene->world->getDynamicEntity("CutCam");
      auto* lens = cut ? static_cast<hxGameEntityComponentCamera*>(cut->getComponent(hxFourCC("_cam"))) : nullptr;
      if (lens && lens->getCamera()) out.fovAtEnd = lens->getCamera()->fov;
      out.sourceReleased = sources == 0 || blender->sources[0].direction < 0;
      out.nextKind = game->context->nextKind;
      out.nextLevel = game->context->levelIndex;
      out.logAtEnd = log.messages().size();
    }
    switch (c.act) {
      case Act::Run: break;
      case Act::SkipAtFrame60:
        if (sceneFrame == kSkipFrame) {
          hxGameStateCutScene::skipCutScene(scene);
          out.nextKind = game->context->nextKind;
          out.nextLevel = game->context->levelIndex;
        }
        break;
      case Act::EndWithoutTheLevel:
      case Act::EndWithCutSequence:
        out.nextKind = game->context->nextKind;
        out.nextLevel = game->context->levelIndex;
        out.sceneFrames = sceneFrame;
        break;
      case Act::MainMenuFromPause: {
        // The pause list's choices, as its confirmed rows call them.
        hxCutScenePauseMenu& list = scene->screen.pauseMenu;
        if (sceneFrame == kSkipFrame) scene->pause();
        if (sceneFrame == kSkipFrame + 1) {
          list.onMainMenu(list.user);
          out.nextKind = game->context->nextKind;
          out.nextLevel = game->context->levelIndex;
        }
        break;
      }
      case Act::PauseWhileLine2Reveals:
        if (pausedAt < 0 && box->current == 1 && box->state == 2 && sentenceEnd(box, 1) > 0) {
          scene->pause();
          pausedAt = sceneFrame;
          out.revealBefore = sentenceEnd(box, 1);
        } else if (pausedAt > 0 && sceneFrame == pausedAt + kPausedFrames) {
          out.revealAfter = sentenceEnd(box, 1);
          scene->resume();
        } else if (pausedAt > 0 && sceneFrame == pausedAt + kPausedFrames + 10) {
          out.revealedAfterResume = sentenceEnd(box, 1) > out.revealAfter;
          hxAppCloseAllWindows();
        }
        break;
    }
  };
  game->beforeRelease = [&] { game->stateManager.releaseAll(); };
  p.expectEq(hxAppMain(game), 0, "exit code");
  delete game;
  std::fprintf(stderr, "%s: %d frames to the end, %d sentences, speakers", c.name, out.framesToEnd, out.sentencesAdded);
  for (int32_t s : out.speakers) std::fprintf(stderr, " %d", s);
  std::fprintf(stderr, "\n");

  p.expectTrue(out.sceneRan, "the cut-scene state ran");
  const int32_t after = c.level + 1;
  const hxGameStateKind next = c.level == 0 ? hxGameStateKind::CombatTutorial : hxGameStateKind::ChapterStart;
  switch (c.act) {
    case Act::Run: {
      const int scripted = int(std::lround((c.level == 0 ? hxSampleOpeningSeconds : hxSampleChapterEndSeconds) * 60));
      p.expectTrue(out.framesToEnd >= scripted && out.framesToEnd <= scripted + kChangeFrames,
                   "the scene ends by its sequence after its length of frames");
      p.expectEq(out.mostSources, uint64_t(1), "one camera source at most");
      p.expectTrue(out.sourceAtStart, "the camera track is the blender's source from the first frame");
      p.expectTrue(out.sourceReleased, "the camera track's source is released at the end");
      const std::vector<int32_t> speakers =
          c.level == 0 ? std::vector<int32_t>{1, 2, 1} : std::vector<int32_t>{1, 2};
      p.expectEq(out.sentencesAdded, int32_t(speakers.size()), "sentences the script added");
      p.expectTrue(out.speakers == speakers, "the subtitles shown and their speakers");
      p.expectEq(int32_t(out.nextKind), int32_t(next), "the next kind");
      p.expectEq(out.nextLevel, after, "the next level index");
      p.expectEq(savedLevelIndex(p, saves), after, "game.sav holds the next level");
      p.expectTrue(c.level == 0 ? out.tutorial : out.chapterStart, "the next state follows");
      p.expectTrue(out.witchInAtEnd, "the witch stands in the scene at its end");
      p.expectEq(out.framesWithoutMusic, 0, "frames of the scene without its music");
      // Over the whole scene the camera's track stays outside every figure's capsule, so far that
      // the figure fits the picture's height.
      std::fprintf(stderr, "%s: the eye came %.3f m from the %s's capsule at frame %d (it fills the picture at %.3f m)\n",
                   c.name, out.nearestFigure, out.nearestName, out.nearestFrame, out.fillDistance);
      p.expectTrue(out.nearestFigure >= out.fillDistance, "the camera's track keeps clear of the figures' capsules");
      if (c.level == 0) {
        p.expectTrue(!out.witchInAtStart, "the witch comes in only by the sequence");
        p.expectTrue(distance(out.cameraAt8, out.cameraAtEnd) < 1e-3f, "the camera holds its two-shot after 6 s");
        p.expectTrue(distance(out.heroAt8, out.heroAtEnd) < 1e-3f, "the hero stays at the centre after 5 s");
        p.expectTrue(std::fabs(out.fovAtEnd - hxSampleOpeningFovNarrow) < 1e-4f, "the camera narrowed to its fov");
      }
      // No script error and no file of the scene missing or refused (what the next state loads
      // is not the scene's).
      const std::vector<std::string> lines = log.messages();
      for (size_t i = 0; i < out.logAtEnd && i < lines.size(); ++i) {
        const bool bad = lines[i].find("script") != std::string::npos || lines[i].find("Lua") != std::string::npos ||
                         missingOrRefused(lines[i]);
        p.expectTrue(!bad, lines[i].c_str());
      }
      break;
    }
    case Act::SkipAtFrame60:
    case Act::EndWithoutTheLevel:
    case Act::EndWithCutSequence:
      if (c.act == Act::EndWithCutSequence) p.expectTrue(log.contains("is left out"), "the cut sequence is left out");
      if (c.act != Act::SkipAtFrame60) {
        p.expectTrue(out.sceneFrames > 0 && out.sceneFrames < kSkipFrame, "the scene ends within a skip's fade");
        size_t lines = 0;
        for (const std::string& line : log.messages())
          lines += line.find("cut-scene: level 0 holds no sequence to play") != std::string::npos;
        p.expectEq(lines, size_t(1), "one line says why the scene ends");
      }
      p.expectEq(int32_t(out.nextKind), int32_t(next), "the skip's next kind");
      p.expectEq(out.nextLevel, after, "the skip's next level index");
      p.expectEq(savedLevelIndex(p, saves), after, "game.sav holds the next level after the skip");
      p.expectTrue(out.tutorial, "the tutorial follows the skip");
      p.expectEq(out.framesToEnd, -1, "the scene did not end by itself");
      break;
    case Act::MainMenuFromPause:
      p.expectEq(int32_t(out.nextKind), int32_t(hxGameStateKind::MainMenu), "the main menu is next");
      p.expectEq(out.nextLevel, c.level, "the level index is kept");
      p.expectTrue(!savedBefore.empty() && readFile(saveFile(saves, "game.sav")) == savedBefore,
                   "game.sav not written");
      p.expectTrue(out.mainMenu, "the main menu follows");
      break;
    case Act::PauseWhileLine2Reveals:
      p.expectTrue(out.revealBefore > 0 && out.revealBefore < 1, "line 2 was revealing when paused");
      p.expectEq(out.revealAfter, out.revealBefore, "the reveal stood still while paused");
      p.expectTrue(out.revealedAfterResume, "the reveal goes on once resumed");
      break;
  }
}

class SampleCutSceneRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(SampleCutSceneRun, PlaysTheScene) {
  gCase = GetParam();
  EXPECT_IN_OWN_PROCESS(play);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SampleCutSceneRun,
    ::testing::Values(RunCase{"OpeningRuns", 0, Act::Run}, RunCase{"OpeningSkipped", 0, Act::SkipAtFrame60},
                      RunCase{"OpeningQuitToMenu", 0, Act::MainMenuFromPause},
                      RunCase{"OpeningPausedWhileLine2Reveals", 0, Act::PauseWhileLine2Reveals},
                      RunCase{"ChapterEndRuns", 6, Act::Run},
                      RunCase{"OpeningMissingEndsAsASkip", 0, Act::EndWithoutTheLevel},
                      RunCase{"OpeningSequenceCutEndsAsASkip", 0, Act::EndWithCutSequence}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

}  // namespace
