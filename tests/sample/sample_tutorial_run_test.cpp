// The generated combat tutorial played by the running game, in a process of its own
// (tests/action/game_fixture.h): the sample package beside the executable, the game started with
// level index 1 as a save at the tutorial leaves it, the main menu's continue, and the game's own
// frames with keys held between them as a player would press them: S held through the opening
// sweep (the player stands), then W to walk, N for the light attack, Shift for the heavy one, as
// the prompts teach. Before each lesson's own action the player does the other lessons' actions,
// which must not move the tutorial on. Each prompt stands whole in its box long enough to be read
// before it is wiped out. Each of the player's hits on the dummy is heard: a sound begins within
// two frames of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "action/data/save_game.h"
#include "action/game_state_chapter_start.h"
#include "action/game_state_combat.h"
#include "action/game_state_combat_tutorial.h"
#include "action/game_state_main_menu.h"
#include "engine/core/fourcc.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/ui/ui_kinds.h"
#include "tests/action/game_fixture.h"
#include "tests/sample/fight_sounds.h"
#include "tests/sample/sample_run.h"
#include "tests/support/game_saves.h"
#include "tests/support/log_capture.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_atlas_dialog.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_tutorial.h"

namespace {

constexpr int kMaxFrames = 60 * 90;
// Key ids (the key state's bit numbers).
constexpr uint32_t kKeyW = 87, kKeyS = 83, kKeyN = 78, kKeyShift = 25;

Vector3 positionOf(const hxGameEntity* entity) {
  const Matrix4x4* m = entity ? entity->getWorldTransform() : nullptr;
  return m ? Vector3{m->m[12], m->m[13], m->m[14]} : Vector3{0, 0, 0};
}

// Whether the world's sequence of that name plays.
bool sequencePlaying(const hxGameWorld* world, const char* name) {
  const hxWorldSequencesOps* ops = world && world->systemTable ? world->systemTable->sequences : nullptr;
  if (!ops || !world->sequencePlayer) return false;
  for (uint32_t i = 0; i < ops->count(world->sequencePlayer); ++i) {
    if (std::strcmp(ops->name(world->sequencePlayer, i), name) != 0) continue;
    hxWorldSequenceState state;
    ops->state(ops->instance(world->sequencePlayer, i), &state);
    return (state.playing & 1) != 0;
  }
  return false;
}

// What the player does in a lesson: the other lessons' actions first (decoys), then its own.
enum class Doing { Nothing, Decoys, Own };

struct Run {
  // The HUD: its target alpha while "start" played, and on the frame "start" ended.
  bool startSeen = false, startEnded = false;
  float maxTargetWhileStart = -1, targetAtStartEnd = -1;
  // How far the player walked while "start" played, S held throughout: its camera stands fixed
  // behind the start, so a player walking then would leave the picture.
  float movedWhileStart = 0;
  // Prompts in the order the box showed them (sentence indices), each with the frame it showed.
  std::vector<int> prompts;
  // The frames in which each prompt's sentence stood whole in the box, by sentence index: from the
  // end of its reveal to the start of its wipe-out.
  std::vector<int> wholeFrames = std::vector<int>(hxSampleTutorialSentences().size());
  // A prompt shown while its lesson's decoys ran: a lesson moved on without its action.
  std::vector<std::string> wrongAdvances;
  // Whether the player moved while a prompt's box was open (the box holds the menu controls).
  float movedWhileBoxOpen = 0;
  bool dummyRemoved = false;
  bool endPlayed = false;
  bool chapterStart = false;
  int32_t levelAfter = -1, kindAfter = -1;
  int32_t restartsOffered[2] = {-1, -1};
  std::vector<int> hitFrames;  // the frames in which the player's script counted a hit
};

void playTutorial(Problems& p, const TempDir& saves) {
  if (!freshSampleForCase(p)) return;
  LogCapture log;
  auto* game = new TestGame;
  Run run;
  int lesson = 0, lessonFrame = 0;  // the prompt last shown (1-based) and frames since its box closed
  Doing doing = Doing::Nothing;
  int decoyPresses = 0;
  Vector3 boxOpenAt{}, startAt{};
  bool boxWasOpen = false;
  float hits = 0;
  FightSoundLog sounds;

  uint8_t* keys = game->inputSystem.keys;
  const auto hold = [&](uint32_t key, bool down) { holdKey(keys, key, down); };
  // A save at level 1, as the opening's end writes it, read back as start-up reads it.
  game->afterInit = [&] {
    game->context->levelIndex = 1;
    p.expectTrue(hxWriteGameSave(game), "a save at level 1");
    p.expectTrue(hxLoadGameSave(game, &game->fileSystem.heap) && game->context->levelIndex == 1, "read back");
    sounds.listen(&game->audioManager, &game->frames);
  };
  game->afterUpdate = [&](int frame) {
    if (frame >= kMaxFrames) hxAppCloseAllWindows();
    if (frame == 2) {
      if (hxGameStateMainMenu* menu = game->menu()) hxGameStateMainMenu::continueGame(menu);
      return;
    }
    hxGameState* top = game->topState();
    if (dynamic_cast<hxGameStateChapterStart*>(top)) {
      run.chapterStart = true;
      run.levelAfter = game->context->levelIndex;
      hxAppCloseAllWindows();
      return;
    }
    auto* state = dynamic_cast<hxGameStateCombatTutorial*>(top);
    if (!state || !state->world || !state->player) return;
    if (run.restartsOffered[0] < 0) {
      run.restartsOffered[0] = hxCombatPauseEntryEnabled(2, state);
      run.restartsOffered[1] = hxCombatPauseEntryEnabled(3, state);
    }
    hxGameWorld* world = state->world;
    const float playerHits = scriptField(state->player, "hits");
    if (playerHits > hits) run.hitFrames.push_back(frame);
    hits = std::max(hits, playerHits);
    const float target = state->hud.hudAlphaTarget;
    const bool starting = sequencePlaying(world, "start");
    const Vector3 at = positionOf(state->player);
    if (starting) {
      if (!run.startSeen) startAt = at;
      const float dx = at.x - startAt.x, dz = at.z - startAt.z;
      run.movedWhileStart = std::max(run.movedWhileStart, std::sqrt(dx * dx + dz * dz));
      run.startSeen = true;
      run.maxTargetWhileStart = std::max(run.maxTargetWhileStart, target);
    } else if (run.startSeen && !run.startEnded) {
      run.startEnded = true;
      run.targetAtStartEnd = target;
    } else if (!run.startSeen) {
      run.maxTargetWhileStart = std::max(run.maxTargetWhileStart, target);
    }
    run.endPlayed = run.endPlayed || sequencePlaying(world, "end");

    const hxHudDialog& box = state->hud.dialog;
    const bool open = box.boxAlphaTarget > 0.0f;
    if (open && !boxWasOpen) boxOpenAt = at;
    if (open) {
      const float dx = at.x - boxOpenAt.x, dz = at.z - boxOpenAt.z;
      run.movedWhileBoxOpen = std::max(run.movedWhileBoxOpen, std::sqrt(dx * dx + dz * dz));
    }
    boxWasOpen = open;
    if (box.current >= 0 && size_t(box.current) < run.wholeFrames.size()) {
      const auto* sentence = reinterpret_cast<const hxUIItemProgressBar*>((*box.sentences)[uint64_t(box.current)]);
      if (sentence->start == 0.0f && sentence->end == 1.0f) ++run.wholeFrames[size_t(box.current)];
    }
    if (box.current >= 0 && (run.prompts.empty() || run.prompts.back() != box.current)) {
      run.prompts.push_back(box.current);
      if (doing == Doing::Decoys) run.wrongAdvances.push_back("prompt " + std::to_string(box.current + 1) +
                                                              " showed during lesson " + std::to_string(lesson) +
                                                              "'s decoys");
      lesson = box.current + 1;
      doing = Doing::Nothing;
      lessonFrame = 0;
      decoyPresses = 0;
    }
    hxGameEntity* dummy = world->getDynamicEntity("Dummy");
    run.dummyRemoved = lesson == 4 && !dummy;
    for (uint32_t key : {kKeyW, kKeyS, kKeyN, kKeyShift}) hold(key, false);
    if (starting) hold(kKeyS, true);
    if (open || lesson == 0) return;
    // The box has closed: the lesson waits. A press is held for one frame in every ten.
    ++lessonFrame;
    const bool press = lessonFrame % 10 == 5;
    const uint32_t lightOrHeavy = lesson == 2 ? kKeyShift : kKeyN;
    if (lessonFrame <= 60 && lesson < 4) {
      doing = Doing::Decoys;
      // The other lessons' actions: attacks during the walk lesson, a step and the other
      // attack during the attack lessons.
      if (lesson == 1 && press) hold(++decoyPresses % 2 ? kKeyN : kKeyShift, true);
      if (lesson > 1 && press) hold(lightOrHeavy, true);
      if (lesson > 1 && lessonFrame <= 15) hold(kKeyW, true);
      return;
    }
    doing = Doing::Own;
    const Vector3 d = positionOf(dummy);
    const float toDummy = dummy ? std::fabs(d.z - at.z) : 0.0f;
    // 40 frames at the player's 4 m a second walk 2.7 m; then the player lets go.
    if (lesson == 1 && lessonFrame <= 60 + 40) hold(kKeyW, true);
    if (lesson == 2 && press) hold(kKeyN, true);
    if (lesson == 3 && press) hold(kKeyShift, true);
    if (lesson == 4 && dummy) {
      if (toDummy > 1.2f) hold(kKeyW, true);
      else if (press) hold(kKeyN, true);
    }
  };
  game->beforeRelease = [&] { game->stateManager.releaseAll(); };
  p.expectEq(hxAppMain(game), 0, "exit code");
  delete game;

  std::string shown;
  for (int k : run.prompts) shown += std::to_string(k) + " ";
  std::fprintf(stderr, "tutorial: prompts %s, moved %.2f m with the box open, dummy removed %d, chapter start %d\n",
               shown.c_str(), double(run.movedWhileBoxOpen), run.dummyRemoved, run.chapterStart);
  p.expectTrue(run.startSeen && run.startEnded, "\"start\" plays and ends");
  p.expectTrue(!run.hitFrames.empty(), "the player's hits land on the dummy");
  std::string onsets;
  for (int frame : run.hitFrames) {
    const int onset = sounds.onsetWithin(frame, 2);
    onsets += " " + std::to_string(frame) + "->" + std::to_string(onset);
    p.expectTrue(onset >= 0, ("a sound begins within two frames of the hit in frame " + std::to_string(frame) +
                              " (change energy " + sounds.around(frame - 3, frame + 2) + ")")
                                 .c_str());
  }
  std::fprintf(stderr, "tutorial: hits and their sounds' onsets (frame->frame):%s\n", onsets.c_str());
  p.expectTrue(run.movedWhileStart < 0.01f, ("the player stands while \"start\" plays, S held (walked " +
                                              std::to_string(run.movedWhileStart) + " m)")
                                                 .c_str());
  p.expectEq(run.maxTargetWhileStart, 0.0f, "the HUD stays hidden until \"start\" ends");
  p.expectEq(run.targetAtStartEnd, 1.0f, "and fades in when it ends");
  p.expectTrue(run.prompts == std::vector<int>({0, 1, 2, 3}), ("the four prompts one by one: " + shown).c_str());
  for (const std::string& w : run.wrongAdvances) p.expectTrue(false, w.c_str());
  // Each prompt stands whole long enough to be read: 3 s of game time, and 0.1 s for each
  // character of its text (spaces and signs too) where that is longer.
  const std::vector<hxSampleSentence> sentences = hxSampleTutorialSentences();
  for (size_t k = 0; k < sentences.size(); ++k) {
    const double needed = std::max(3.0, 0.1 * double(std::strlen(sentences[k].text)));
    const double whole = double(run.wholeFrames[k]) / 60;
    std::fprintf(stderr, "tutorial: prompt %zu \"%s\" whole for %.3f s (at least %.3f s)\n", k + 1, sentences[k].text,
                 whole, needed);
    p.expectTrue(whole >= needed, ("prompt " + std::to_string(k + 1) + " stands whole for " + std::to_string(whole) +
                                   " s, less than its " + std::to_string(needed) + " s to be read")
                                      .c_str());
  }
  // The character may coast a frame or two after the keys are let go (4 m a second is 0.07 m a
  // frame); a key still acting under the box would carry it on for the whole reading time.
  p.expectTrue(run.movedWhileBoxOpen < 0.25f, "the player stands while a prompt's box is open");
  p.expectTrue(run.dummyRemoved, "the dummy falls in the last lesson");
  p.expectTrue(run.endPlayed, "\"end\" plays");
  p.expectTrue(run.chapterStart, "the chapter start follows");
  p.expectEq(run.levelAfter, 2, "of area 1-1");
  p.expectEq(run.restartsOffered[0], 0, "no restart from a checkpoint offered");
  p.expectEq(run.restartsOffered[1], 0, "no restart of the level offered");
  const SavedPayload<hxSaveGame> saved = readGameSave(saveFile(saves, hxGameSaveFileName));
  if (p.expectRead(saved)) {
    p.expectEq(saved.payload.levelIndex, 2, "game.sav's level index");
    p.expectEq(int(saved.payload.progress.areasReached), 1, "game.sav's byte 14");
  }
  for (const std::string& line : log.messages()) {
    bool bad = line.find("script") != std::string::npos || line.find("Lua") != std::string::npos;
    bad = bad || missingOrRefused(line);
    p.expectTrue(!bad, ("logged: " + line).c_str());
  }
}

TEST(SampleTutorialRun, TheLessonsAdvanceOnTheirActionsAndEndAtAreaOneOnesChapterStart) {
  EXPECT_IN_OWN_PROCESS(playTutorial);
}

// ---- a missing tutorial level: the combat state's rule leaves for the main menu

// The package beside the executable.
std::string packageFolder() {
  char exe[4096];
  const std::string path(exe, hxOsGetExecutablePath(exe, sizeof(exe)));
  return path.substr(0, path.rfind('/') + 1) + "package";
}

// With the tutorial's level gone, continuing a save at level 1 builds the tutorial state, which
// says once that the level cannot be played (and nothing of what the missing level lacks) and
// leaves for the main menu, saving nothing; continuing again builds the tutorial again (the game
// offers no way past it).
void missingLevel(Problems& p, const TempDir& saves) {
  LogCapture log;
  auto* game = new TestGame;
  int tutorials = 0, menusAfter = 0;
  bool wasTutorial = false;
  std::vector<uint8_t> saved;
  game->afterInit = [&] {
    game->context->levelIndex = 1;
    p.expectTrue(hxWriteGameSave(game), "a save at level 1");
    saved = readFile(saveFile(saves, hxGameSaveFileName));
  };
  game->afterUpdate = [&](int frame) {
    if (frame >= 1200) hxAppCloseAllWindows();
    hxGameState* top = game->topState();
    const bool tutorial = dynamic_cast<hxGameStateCombatTutorial*>(top) != nullptr;
    if (tutorial && !wasTutorial) ++tutorials;
    wasTutorial = tutorial;
    hxGameStateMainMenu* menu = game->menu();
    if (!menu || frame < 2) return;
    if (tutorials == 2) {
      hxAppCloseAllWindows();
      return;
    }
    if (tutorials == 1) ++menusAfter;
    if (!menu->leaving) hxGameStateMainMenu::continueGame(menu);
  };
  game->beforeRelease = [&] { game->stateManager.releaseAll(); };
  p.expectEq(hxAppMain(game), 0, "exit code");
  delete game;
  p.expectEq(tutorials, 2, "the tutorial state is built, then built again by the second continue");
  p.expectTrue(menusAfter > 0, "the main menu comes between them");
  size_t said = 0, startless = 0;
  for (const std::string& line : log.messages()) {
    if (line.find("level 1 cannot be played (no level)") != std::string::npos) ++said;
    if (line.find("'LevelStart'") != std::string::npos) ++startless;
  }
  p.expectEq(int(said), 2, "each tutorial state says once why it cannot play");
  p.expectEq(int(startless), 0, "no line of a LevelStart missing from a level that is not there");
  p.expectTrue(!saved.empty() && readFile(saveFile(saves, hxGameSaveFileName)) == saved, "game.sav is not written");
}

TEST(SampleTutorialRun, AMissingTutorialLevelLeavesForTheMainMenuAndContinueComesBackToIt) {
  const std::string package = packageFolder();
  std::string message;
  ASSERT_TRUE(freshSamplePackage(package, &message)) << message;
  ASSERT_EQ(std::remove((package + "/" + hxSampleTutorialLevelPath).c_str()), 0);
  EXPECT_IN_OWN_PROCESS(missingLevel);
  // The whole package again, for the cases that run after this one.
  EXPECT_TRUE(freshSamplePackage(package, &message)) << message;
}

}  // namespace
