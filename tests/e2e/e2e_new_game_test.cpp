// The sample played as a person with no save plays it, from New Game through the chapter, in one
// run of the application entry: the one static game object of this process on the generated
// package, an empty save folder, the driver's clock, pad, Escape key and sound sink (e2e_driver.h).
// The table of steps: the main menu (NEW GAME, OPTIONS and ABOUT only), New Game at NORMAL, the
// opening left to end by itself, the tutorial's prompts each answered with what it asks, the
// chapter start of area 1-1, a walk back against its south wall while its foe comes, its fight and
// its panels, the chapter start of 1-2 with a visit to the shop across its tabs, 1-2 stood still in
// until both grunts have struck the player, lost there (the player's health set to 0), then fought
// again from its start with the companion, and its panels, 1-3 with its checkpoint (walked to once
// the first area's panel has gone), one restart from it and a walk past the grunts to its north
// wall, where the fight is left behind a while, 1-4 looked at a while before any input and then
// fought with its boss by the picture alone, the chapter-1 end watched 4 s and skipped from its
// pause list, and the chapter start of 2-1, whose MENU returns to the main menu (now with CONTINUE
// and AREAS), and the quit through the quit overlay. The other fights walk toward their foes as the
// picture shows the way to them.
// What the fight camera shows is checked on the way, who deals the foes' damage, which way a
// striking figure faces, and what the mix sounds: within full scale, stepping into and out of the
// silence of each change of state, never silent for more than 2 s from an area's START to its first
// result panel nor for more than 3 s from New Game to the 2-1 page (the panels' own timing aside),
// and every set of sounds heard together one whose level the sample's sound test holds below full
// scale (the notes, chapter_notes.h). What the steps and the notes keep between
// frames lives in the test case's ChapterRun, which the steps reach through the game object.
// The device draws through the GL back end (registered as the program does; skipped without GL 4.5
// unless HX_PIXELS_REQUIRED=1), but only near the captures: each capture's window begins at its
// event and draws the frames up to its frame; every other frame is not drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "action/data/level_table.h"
#include "action/ui/dialog_box.h"
#include "engine/core/save_file.h"
#include "engine/framework/save_loader.h"
#include "engine/framework/world_systems.h"
#include "engine/ui/ui_kinds.h"
#include "platform/gfx/gpu.h"
#include "tests/e2e/chapter_notes.h"
#include "tests/e2e/e2e_driver.h"
#include "tests/support/game_saves.h"
#include "tests/support/temp_dir.h"
#include "tools/sample/sample_ai.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_cutscenes.h"
#include "tools/sample/sample_tutorial.h"

namespace e2e {
E2eGame gGame;
}  // namespace e2e

namespace {

using namespace e2e;

// What the run keeps between frames: its notes, and what its steps remember of their own.
struct ChapterRun {
  ChapterNotes notes;
  float walkedAtLesson = -1;  // the metres walked when the current lesson began; -1: not yet read
  int32_t resultsOf = -1;     // the level whose panels are being confirmed
  // The restart from the checkpoint: a strike taken since the checkpoint, the player seen down.
  bool struck = false, downSeen = false;
  int southWallFrom = 0;       // the south-wall step's frame 1-1 had faded in by; 0: not yet
  int southWallReachedAt = 0;  // the south-wall step's frame the wall was reached in; 0: not yet
  int farWallReachedAt = 0;    // the far-wall step's frame the wall was reached in; 0: not yet
  int bossAreaShownAt = -1;    // the first-view step's frame 1-4 had faded in by; -1: not yet
  int chapterEndAt = 0;        // the chapter-end step's frame its cut-scene was first seen; 0: not yet
  // 1-2 met standing still: the player's and the companion's health when it began, and the grunts
  // that have stood within their reach of the player since.
  float stillPlayerHP = -1, stillCompanionHP = -1;
  std::set<std::string> stillReached;
  // 1-2 lost: the player's health set to 0, the death's down seen.
  bool fell = false, deathDownSeen = false;
  // The boss fought by the picture: the frame its strikes' rhythm began in, and the strike waiting
  // to be judged: the frame it was pressed in (0: none) and the player's hits then.
  int strikesFrom = 0, strikePressedAt = 0;
  float hitsAtStrike = 0;
};

ChapterRun& runOf(E2eGame& game) { return *static_cast<ChapterRun*>(game.run); }

std::vector<uint32_t> mainIds(const hxGameStateMainMenu& menu) {
  const auto& ids = menu.screen.mainDescriptions.ids;
  return std::vector<uint32_t>(ids.data, ids.data + ids.size);
}

// ---- the captures

// The dialog box's sentence k fully revealed.
bool sentenceShown(const hxHudDialog* box, int32_t k) {
  return box && box->current == k && box->state == DialogSentenceShown;
}

bool openingSecondSubtitle(E2eGame& game) {
  auto* scene = top<hxGameStateCutScene>(game);
  return scene && game.context->levelIndex == 0 && sentenceShown(scene->getDialogBox(), 1);
}

bool tutorialSecondPrompt(E2eGame& game) {
  auto* tutorial = top<hxGameStateCombatTutorial>(game);
  return tutorial && sentenceShown(&tutorial->hud.dialog, 1);
}

// The boss bar faded in whole and the boss camera's weight at 1.
bool bossInView(E2eGame& game) {
  hxGameStateCombat* combat = areaCombat(game);
  const hxGameCameraBlender* blender = combat && combat->world ? combat->world->cameraBlender : nullptr;
  return blender && combat->hud.bossBar.alphaTarget > 0.0f && combat->hud.bossBar.alpha >= 1.0f &&
         blender->bossWeight >= 1.0f;
}

const Capture kCutScenePicture{"scene_cutscene", "the opening's second subtitle wiped in", openingSecondSubtitle, 40};
const Capture kTutorialPromptPicture{"scene_tutorial_prompt", "the tutorial's second prompt wiped in",
                                     tutorialSecondPrompt, 40};
const Capture kBossPicture{"scene_boss", "the boss bar faded in and the boss camera's weight at 1", bossInView, 40};

// ---- the steps

bool firstMainMenu(E2eGame& game, int, std::string* waiting) {
  ChapterRun& run = runOf(game);
  setPad(0);
  *waiting = "the main menu's opening";
  auto* menu = top<hxGameStateMainMenu>(game);
  if (!menu || !mainMenuOpened(game)) return false;
  run.notes.seen.firstMenuIds = mainIds(*menu);
  return true;
}

// NEW GAME on the main list, then NORMAL on the difficulty page; done once the opening plays.
constexpr MenuChoice kNewGameAtNormal[] = {{MainMenuPageMain, MainEntryNewGame}, {MainMenuPageNewGame, kDifficulty}};
bool newGameAtNormal(E2eGame& game, int n, std::string* waiting) {
  *waiting = "the opening through NEW GAME and NORMAL";
  if (top<hxGameStateCutScene>(game)) {
    setPad(0);
    return true;
  }
  walkRoute(game, n, {&kMainMenu, kNewGameAtNormal});
  return false;
}

// No input: the opening runs to its end, and its end starts the tutorial.
bool watchOpening(E2eGame& game, int, std::string* waiting) {
  ChapterRun& run = runOf(game);
  setPad(0);
  *waiting = "the opening's end and the tutorial";
  if (auto* scene = top<hxGameStateCutScene>(game))
    run.notes.seen.openingLeft = run.notes.seen.openingLeft || scene->leaving != 0;
  run.notes.noteTutorialView(game);
  return isTutorial(game);
}

// Each prompt answered once its box has closed, with what it asks: walk two metres (the stick
// up), three light attacks (X), one heavy attack (Y), then the dummy beaten. The pad is let go
// while a box is open and between lessons, so the next prompt may show.
bool playTutorial(E2eGame& game, int n, std::string* waiting) {
  ChapterRun& run = runOf(game);
  *waiting = "the chapter start of area 1-1 after the tutorial";
  if (top<hxGameStateChapterStart>(game) && game.context->levelIndex == 2) {
    setPad(0);
    return true;
  }
  auto* tutorial = top<hxGameStateCombatTutorial>(game);
  if (!tutorial || !tutorial->world || !tutorial->player) {
    setPad(0);
    return false;
  }
  const hxHudDialog& box = tutorial->hud.dialog;
  if (box.boxAlpha >= 1.0f)
    run.notes.noteFraming(game, *tutorial, tutorial->player, box.box, &run.notes.seen.feetOverPromptBox);
  run.notes.noteSight(game, *tutorial, tutorial->player);
  run.notes.noteTutorialView(game);
  if (box.current >= 0 && (run.notes.seen.prompts.empty() || run.notes.seen.prompts.back() != box.current)) {
    run.notes.seen.prompts.push_back(box.current);
    run.walkedAtLesson = -1;
  }
  // The box forgets its sentence once it has closed: the lesson is the last prompt shown.
  const int lesson = run.notes.seen.prompts.empty() ? 0 : run.notes.seen.prompts.back() + 1;
  if (box.boxAlphaTarget > 0.0f || lesson == 0) {
    setPad(0);
    return false;
  }
  *waiting = "lesson " + std::to_string(lesson) + " of the tutorial";
  run.notes.tutorialAnswered = true;
  switch (lesson) {
    case 1: {
      const float walked = scriptNumber(tutorial->player, "walked");
      if (run.walkedAtLesson < 0) run.walkedAtLesson = walked;
      setPad(0, 0, walked - run.walkedAtLesson < hxSampleTutorialWalkMetres ? 1.0f : 0.0f);
      break;
    }
    case 2: setPad(tap(n, hxPadButtonX)); break;
    case 3: setPad(tap(n, hxPadButtonY)); break;
    default:
      approachAndStrike(tutorial->frameCamera(), tutorial->player, tutorial->world->getDynamicEntity("Dummy"), n);
      break;
  }
  return false;
}

// The nearest of the named enemies still in the level; null when none is.
hxGameEntity* nearestOf(hxGameStateCombat& combat, const std::vector<std::string>& names) {
  hxGameEntity* nearest = nullptr;
  float best = 0;
  const Vector3 a = positionOf(combat.player);
  for (const std::string& name : names) {
    hxGameEntity* enemy = combat.world->getDynamicEntity(name.c_str());
    if (!enemy) continue;
    const Vector3 b = positionOf(enemy);
    const float d = (b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z);
    if (!nearest || d < best) nearest = enemy, best = d;
  }
  return nearest;
}

// Every enemy of the area's segments from the first given on.
std::vector<std::string> enemiesFrom(const hxSampleArea& area, size_t first) {
  std::vector<std::string> names;
  for (size_t s = first; s < area.segments.size(); ++s) {
    names.insert(names.end(), area.segments[s].enemies.begin(), area.segments[s].enemies.end());
    if (!area.segments[s].boss.empty()) names.push_back(area.segments[s].boss);
  }
  return names;
}

// The stick a person pushes toward a figure as the picture shows it: from where the player's feet
// stand in the picture to where the figure's do, as lengths on the screen.
Stick stickInPicture(const hxGfxCamera& view, const hxGameEntity* player, const hxGameEntity* figure) {
  const float feet = hxSampleFigureBounds().feet;
  const InPicture a = inPicture(view, pointOf(player, {0, feet, 0}));
  const InPicture b = inPicture(view, pointOf(figure, {0, feet, 0}));
  const float x = (b.x - a.x) * view.aspect, y = b.y - a.y, length = std::sqrt(x * x + y * y);
  if (!(length > 0)) return {};
  return {x / length, y / length};
}

// The pad for one frame of a fight by the picture alone: the stick toward the target as the
// picture shows it until it stands within three quarters of the player's reach; there, every
// kStrikeCycle frames, a tap of kTapFrames toward it as the picture shows it and the light attack
// kStrikeAfter frames after the tap began. A strike pressed while the target stands within the
// player's reach is counted, and kLandedBy frames later it has landed when the player's hits rose
// (a target the companion felled meanwhile does not count).
constexpr int kStrikeCycle = 20, kTapFrames = 4, kStrikeAfter = 10, kLandedBy = 5;

// Judges the strike waiting to be judged (pressed at run.strikePressedAt against the target, or
// the target gone): landed when the player's hits rose since.
void judgeStrike(E2eGame& game, hxGameStateCombat& combat, hxGameEntity* target) {
  ChapterRun& run = runOf(game);
  Seen& seen = run.notes.seen;
  if (scriptNumber(combat.player, "hits") > run.hitsAtStrike) {
    ++seen.bossStrikesLanded;
  } else if (!(scriptNumber(target, "HP") > 0)) {
    --seen.bossStrikes;
  } else if (seen.bossStrikeMissed.empty()) {
    const Vector3 to = positionOf(target) - positionOf(combat.player);
    seen.bossStrikeMissed = atFrame(game, "a strike missed the " + std::string(target->getName()) + " standing " +
                                              point(to) + " from the player, which faces " +
                                              point(facingOf(combat.player)));
  }
  run.strikePressedAt = 0;
}

void strikeByThePicture(E2eGame& game, hxGameStateCombat& combat, hxGameEntity* target, int n) {
  ChapterRun& run = runOf(game);
  Seen& seen = run.notes.seen;
  const hxGfxCamera* view = combat.frameCamera();
  const float hits = scriptNumber(combat.player, "hits");
  if (run.strikePressedAt && n >= run.strikePressedAt + kLandedBy) judgeStrike(game, combat, target);
  if (!view || !target) {
    setPad(0);
    return;
  }
  const Vector3 to = positionOf(target) - positionOf(combat.player);
  const float d = std::sqrt(to.x * to.x + to.z * to.z);
  const Stick toward = stickInPicture(*view, combat.player, target);
  if (d > 0.75f * hxSampleReach) {
    run.strikesFrom = n + 1;
    setPad(0, toward.x, toward.y);
    return;
  }
  const int k = (n - run.strikesFrom) % kStrikeCycle;
  if (k < kTapFrames) {
    setPad(0, toward.x, toward.y);
  } else if (k == kStrikeAfter || k == kStrikeAfter + 1) {
    setPad(bit(hxPadButtonX));
    if (k == kStrikeAfter && !run.strikePressedAt && scriptNumber(target, "HP") > 0 && d < hxSampleReach - 0.1f) {
      ++seen.bossStrikes;
      run.strikePressedAt = n;
      run.hitsAtStrike = hits;
    }
  } else {
    setPad(0);
  }
}

// The fight against the enemies of the area's segments from `first` on, to the level's end; with
// firstOnly, against segment `first`'s enemies until they are down; byThePicture, as
// strikeByThePicture fights.
bool fightSegments(E2eGame& game, int n, std::string* waiting, size_t first, bool firstOnly,
                   bool byThePicture = false) {
  ChapterRun& run = runOf(game);
  hxGameStateCombat* combat = areaCombat(game);
  const hxSampleArea* area = areaOfLevel(game);
  *waiting = "the combat state of an area in the area table";
  if (!combat || !combat->world || !combat->player || !area || first >= area->segments.size()) {
    setPad(0);
    return false;
  }
  run.notes.noteFight(game, *combat);
  run.notes.noteSight(game, *combat, combat->player);
  for (const hxSampleSegment& segment : area->segments) {
    if (segment.boss.empty()) continue;
    hxGameEntity* boss = combat->world->getDynamicEntity(segment.boss.c_str());
    run.notes.noteBossView(game, *combat, boss);
    run.notes.noteSolidsBeforeTheEye(game, *combat, *area, boss);
  }
  if (game.context->levelIndex == 2 && n % 10 == 0) run.notes.noteSmoke(game, *combat, &run.notes.seen.smoke11);
  const hxHudBossBar& bar = combat->hud.bossBar;
  if (bar.alphaTarget > 0.0f && bar.alpha >= 1.0f && bar.hpBar)
    run.notes.noteFraming(game, *combat, combat->player, &bar.hpBar->image.base, &run.notes.seen.feetOverBossBar);
  const std::vector<std::string> names = firstOnly ? area->segments[first].enemies : enemiesFrom(*area, first);
  hxGameEntity* target = nearestOf(*combat, names);
  *waiting = firstOnly ? "the first segment's enemies down" : "the level's end";
  if (combat->levelEnded || (firstOnly && !target)) {
    // The level ends in the frame its last foe falls: a strike that felled it is judged now.
    if (byThePicture && run.strikePressedAt) judgeStrike(game, *combat, target);
    setPad(0);
    return true;
  }
  if (byThePicture)
    strikeByThePicture(game, *combat, target, n);
  else
    approachAndStrike(combat->frameCamera(), combat->player, target, n);
  return false;
}

bool fightArea(E2eGame& game, int n, std::string* waiting) { return fightSegments(game, n, waiting, 0, false); }
bool fightAreaByThePicture(E2eGame& game, int n, std::string* waiting) {
  return fightSegments(game, n, waiting, 0, false, true);
}
bool fightFirstSegment(E2eGame& game, int n, std::string* waiting) {
  return fightSegments(game, n, waiting, 0, true);
}
bool fightAfterCheckpoint(E2eGame& game, int n, std::string* waiting) {
  return fightSegments(game, n, waiting, 1, false);
}

// Area 1-1 as a player backing away from its foe takes it: once the screen has faded in, S held
// until the player stands against the south wall and kPressFrames more, then the pad let go while
// the foe comes, until it stands within the reach of its strikes or kSouthWallWaitFrames have
// passed; what the camera shows noted all along, 1-1's smoke too.
constexpr int kPressFrames = 30, kSouthWallWaitFrames = 900;
bool backToSouthWall(E2eGame& game, int n, std::string* waiting) {
  ChapterRun& run = runOf(game);
  Seen& seen = run.notes.seen;
  hxGameStateCombat* combat = areaCombat(game);
  const hxSampleArea* area = areaOfLevel(game);
  *waiting = "area 1-1 faded in";
  if (!combat || !combat->world || !combat->player || !area || area->segments.empty() || game.fadeActive) {
    setPad(0);
    return false;
  }
  if (run.southWallFrom == 0) run.southWallFrom = n;
  run.notes.noteFight(game, *combat);
  run.notes.noteSight(game, *combat, combat->player);
  // The smoke by the north wall leaves the picture as the camera turns down after the player.
  if (n % 10 == 0) run.notes.noteSmoke(game, *combat, &run.notes.seen.smoke11);
  const Vector3 at = positionOf(combat->player);
  const float room = at.z + hxSampleArenaHalf - hxSampleCharacterRadius;
  seen.southWallRoom = std::min(seen.southWallRoom, room);
  if (run.southWallReachedAt == 0 && room < 0.05f) run.southWallReachedAt = n;
  *waiting = "the player against the south wall of area 1-1";
  if (run.southWallReachedAt == 0 || n - run.southWallReachedAt < kPressFrames) {
    walkToward(combat->frameCamera(), 0, -1);
    return false;
  }
  setPad(0);
  *waiting = "the foe of area 1-1 within reach of the player at the south wall";
  const hxGameEntity* foe = nearestOf(*combat, area->segments[0].enemies);
  if (!foe) return true;
  const Vector3 to = positionOf(foe) - at;
  seen.foeAtSouthWall = std::min(seen.foeAtSouthWall, std::sqrt(to.x * to.x + to.z * to.z));
  return seen.foeAtSouthWall <= hxSampleReach || n - run.southWallReachedAt >= kPressFrames + kSouthWallWaitFrames;
}

// Area 1-2 met by a player who stands still from its start: no input until every grunt of its
// first segment has stood within its reach of the player and the player has lost at least a
// strike's damage for each grunt; the companion, who strikes only what the player struck or what
// strikes her, draws no grunt to herself meanwhile.
bool standStillInSecondHall(E2eGame& game, int, std::string* waiting) {
  ChapterRun& run = runOf(game);
  setPad(0);
  hxGameStateCombat* combat = areaCombat(game);
  const hxSampleArea* area = areaOfLevel(game);
  *waiting = "the combat state of area 1-2";
  if (!combat || !combat->world || !combat->player || !area || area->segments.empty()) return false;
  run.notes.noteFight(game, *combat);
  run.notes.noteSight(game, *combat, combat->player);
  const float playerHP = scriptNumber(combat->player, "HP");
  const float companionHP = scriptNumber(combat->world->getDynamicEntity(hxCompanionEntityName), "HP");
  if (run.stillPlayerHP < 0) run.stillPlayerHP = playerHP, run.stillCompanionHP = companionHP;
  const std::vector<std::string>& grunts = area->segments[0].enemies;
  const Vector3 at = positionOf(combat->player);
  for (const std::string& name : grunts) {
    const hxGameEntity* grunt = combat->world->getDynamicEntity(name.c_str());
    const Vector3 g = positionOf(grunt);
    if (grunt && std::hypot(g.x - at.x, g.z - at.z) < hxSampleGruntReach) run.stillReached.insert(name);
  }
  Seen& seen = run.notes.seen;
  seen.stillPlayerLost = run.stillPlayerHP - playerHP;
  seen.stillCompanionLost = run.stillCompanionHP - companionHP;
  *waiting = "the grunts of area 1-2 at the player standing still (" + std::to_string(run.stillReached.size()) +
             " came), a strike each on it (" + std::to_string(seen.stillPlayerLost) + " lost)";
  return run.stillReached.size() == grunts.size() &&
         seen.stillPlayerLost >= float(grunts.size()) * hxSampleGruntDamage;
}

// Area 1-2 lost: once both grunts have struck the player standing still, its health set to 0; done
// on the first frame after the restore the death ends in, noting the player's health and how far it
// stands from its start there.
bool dieInSecondHall(E2eGame& game, int, std::string* waiting) {
  ChapterRun& run = runOf(game);
  setPad(0);
  hxGameStateCombat* combat = areaCombat(game);
  *waiting = "the combat state of area 1-2";
  if (!combat || !combat->world || !combat->player) return false;
  run.notes.noteFight(game, *combat);
  run.notes.noteSight(game, *combat, combat->player);
  if (!run.fell) setScriptNumber(combat->player, "HP", 0);
  run.fell = true;
  *waiting = "the restore after the death in area 1-2";
  run.deathDownSeen = run.deathDownSeen || combat->playerDownFlag;
  if (!run.deathDownSeen || combat->playerDownFlag) return false;
  Seen& seen = run.notes.seen;
  const Vector3 at = positionOf(combat->player);
  seen.deathRestoredHP = scriptNumber(combat->player, "HP");
  seen.deathRestoredFromStart = std::hypot(at.x, at.z - hxSampleArenaStartZ);
  return true;
}

// The panels confirmed; done once the level after them has begun (its chapter start, or the
// cut-scene after area 1-4).
bool confirmLevelResults(E2eGame& game, int n, std::string* waiting) {
  ChapterRun& run = runOf(game);
  if (n == 1) run.resultsOf = game.context->levelIndex;
  hxGameStateCombat* combat = areaCombat(game);
  if (combat && combat->hud.chapterResult.shown && run.resultsOf >= 0 && run.resultsOf < 16)
    run.notes.seen.bossLine[run.resultsOf] = (combat->hud.chapterResult.flags & ChapterBonusBoss) != 0;
  // Released once the panels are leaving, as confirmResults does.
  setPad(combat && !combat->leaving ? tap(n, hxPadButtonB) : 0);
  *waiting = "the next level after the panels of level " + std::to_string(run.resultsOf);
  const bool next = top<hxGameStateChapterStart>(game) || top<hxGameStateCutScene>(game);
  return next && game.context->levelIndex != run.resultsOf;
}

// The chapter start's second choice; done in the shop.
constexpr MenuChoice kChapterStartToShop[] = {{0, ChapterStartChoiceUpgrade}};
bool chooseShop(E2eGame& game, int n, std::string* waiting) {
  *waiting = "the upgrade shop from the chapter start";
  if (top<hxGameStateUpgrade>(game)) {
    setPad(0);
    return true;
  }
  walkRoute(game, n, {&kChapterStartMenu, kChapterStartToShop});
  return false;
}

// Right across every tab the shop offers, then back out; done at the chapter start again.
bool visitShop(E2eGame& game, int n, std::string* waiting) {
  ChapterRun& run = runOf(game);
  *waiting = "the chapter start after the shop";
  if (top<hxGameStateChapterStart>(game)) {
    setPad(0);
    return true;
  }
  auto* shop = top<hxGameStateUpgrade>(game);
  if (!shop || !shopOpened(game) || shop->leaving) {
    setPad(0);
    return false;
  }
  const hxUpgradeScreen& screen = shop->screen;
  int32_t last = 0;
  for (int32_t t = 0; t < int32_t(hxUpgradeTabCount); ++t)
    if (screen.tabSprites[t]->inputFlag) {
      run.notes.seen.shopTabsOffered.insert(t);
      last = t;
    }
  run.notes.seen.shopTabsShown.insert(screen.currentTab);
  tapWanted(game, n, screen.currentTab < last ? hxPadButtonDpadRight : hxPadButtonA);
  return false;
}

// The main menu from the chapter start's MENU; notes the main list and the area rows it shows.
bool backToMainMenu(E2eGame& game, int n, std::string* waiting) {
  ChapterRun& run = runOf(game);
  if (!chooseMainMenu(game, n, waiting)) return false;
  auto* menu = top<hxGameStateMainMenu>(game);
  run.notes.seen.lastMenuIds = mainIds(*menu);
  run.notes.seen.lastMenuAreaRows = menu->screen.areaList.rows.size;
  return true;
}

// ---- the chapter's remaining steps

// After the first segment: the area's result panel read until it has gone, standing still, then to
// the checkpoint's post until the checkpoint record names it.
bool reachCheckpoint(E2eGame& game, int n, std::string* waiting) {
  ChapterRun& run = runOf(game);
  hxGameStateCombat* combat = areaCombat(game);
  const hxSampleArea* area = areaOfLevel(game);
  const std::string name = area && !area->segments.empty() ? area->segments[0].checkpoint : "";
  *waiting = "the checkpoint record of '" + name + "'";
  if (!combat || !combat->world || name.empty()) {
    setPad(0);
    return false;
  }
  run.notes.noteFight(game, *combat);
  run.notes.noteSight(game, *combat, combat->player);
  if (n % 10 == 0) run.notes.noteSmoke(game, *combat, &run.notes.seen.smoke13);
  const hxGameWorldSaveLoaderEntry* record = game.saveLoader.findEntry(hxCombatCheckpointRecordName);
  const char* passed = record ? record->getStr(hxFourCC("ckPt")) : nullptr;
  if (passed && name == passed) {
    setPad(0);
    run.notes.seen.checkpointPassed = true;
    return true;
  }
  if (combat->hud.areaResult.shown) {
    *waiting = "the result panel of area A gone";
    setPad(0);
    return false;
  }
  const Vector3 a = positionOf(combat->player), b = positionOf(combat->world->getDynamicEntity(name.c_str()));
  const float dx = b.x - a.x, dz = b.z - a.z, d = std::sqrt(dx * dx + dz * dz);
  if (d > 0.5f)
    walkToward(combat->frameCamera(), dx, dz);
  else
    setPad(0);
  return false;
}

// Into the second segment's fight until a grunt's strike has made the totals differ from the
// checkpoint's, then the pause menu's "restart from checkpoint" once; done when
// the restore has run, noting where it put the player and what it made of the totals.
constexpr MenuChoice kRestart[] = {{PausePageOptions, PauseOptionRestartCheckpoint}};
bool restartFromCheckpoint(E2eGame& game, int n, std::string* waiting) {
  ChapterRun& run = runOf(game);
  hxGameStateCombat* combat = areaCombat(game);
  const hxSampleArea* area = areaOfLevel(game);
  *waiting = "a grunt's strike in the second segment";
  if (!combat || !combat->world || !area || area->segments.size() < 2) {
    setPad(0);
    return false;
  }
  run.notes.noteFight(game, *combat);
  run.notes.noteSight(game, *combat, combat->player);
  if (!run.struck) {
    run.struck = combat->totals.damage != combat->checkpointTotals.damage;
    run.notes.seen.totalsDifferedBeforeRestart = run.struck;
    // Walks up to the nearest grunt and lets it strike.
    hxGameEntity* grunt = nearestOf(*combat, area->segments[1].enemies);
    const Vector3 a = positionOf(combat->player), b = positionOf(grunt);
    const float dx = b.x - a.x, dz = b.z - a.z, d = std::sqrt(dx * dx + dz * dz);
    if (grunt && d > 0.75f * hxSampleReach)
      walkToward(combat->frameCamera(), dx, dz);
    else
      setPad(0);
    if (!run.struck) return false;
  }
  *waiting = "the restore from the checkpoint";
  if (combat->playerDownFlag) run.downSeen = true;
  if (run.downSeen) {
    setPad(0);
    if (combat->playerDownFlag) return false;
    const hxSampleArea* area = areaOfLevel(game);
    const Vector3 a = positionOf(combat->player),
                  b = positionOf(combat->world->getDynamicEntity(area->segments[0].checkpoint.c_str()));
    run.notes.seen.restored = true;
    run.notes.seen.restoredAt = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z));
    const hxCombatLevelTotals &now = combat->totals, &at = combat->checkpointTotals;
    run.notes.seen.totalsRestored = now.damage == at.damage && now.maxCombo == at.maxCombo && now.deaths == at.deaths &&
                           now.noItemUsed == at.noItemUsed && now.bossDefeated == at.bossDefeated;
    return true;
  }
  constexpr int kHeld = 4;  // Start acts on its release
  if (!combat->paused) {
    setPad(n % 30 < kHeld ? bit(hxPadButtonStart) : 0);
    return false;
  }
  walkRoute(game, n, {&kCombatPauseMenu, kRestart});
  return false;
}

// Area 1-3's far end as a player may first take it, the fight left behind: from the checkpoint,
// past the second segment's grunts to the north wall west of the centre line, then, the pad let
// go, kFarWallFrames there facing the wall while the grunts come at it from behind, and
// kTurnedFrames more turned round toward them.
constexpr int kFarWallFrames = 240, kTurnedFrames = 120;
constexpr float kFarWallX = -4.0f;
bool standAtFarWall(E2eGame& game, int n, std::string* waiting) {
  ChapterRun& run = runOf(game);
  hxGameStateCombat* combat = areaCombat(game);
  *waiting = "the north wall of area 1-3";
  if (!combat || !combat->world || !combat->player) {
    setPad(0);
    return false;
  }
  run.notes.noteFight(game, *combat);
  run.notes.noteSight(game, *combat, combat->player);
  const Vector3 at = positionOf(combat->player);
  const float wall = hxSampleLongHallZone.north - hxSampleCharacterRadius;
  if (run.farWallReachedAt == 0 && at.z >= wall - 0.2f) run.farWallReachedAt = n;
  if (run.farWallReachedAt == 0) {
    walkToward(combat->frameCamera(), kFarWallX - at.x, wall - at.z);
    return false;
  }
  *waiting = "the fight behind the player at the north wall of area 1-3";
  const int held = n - run.farWallReachedAt;
  // A tap south turns it.
  if (held >= kFarWallFrames && held < kFarWallFrames + 4)
    walkToward(combat->frameCamera(), 0, -1);
  else
    setPad(0);
  return held >= kFarWallFrames + kTurnedFrames;
}

// Area 1-4 as a person first sees it: no input from its start until the screen has faded in and
// kFirstViewFrames more (the fight camera has settled by then: a foe's weight in its framing rises
// to the boss's in two seconds), noting that view.
constexpr int kFirstViewFrames = 180;
bool watchBossAreaOpen(E2eGame& game, int n, std::string* waiting) {
  ChapterRun& run = runOf(game);
  setPad(0);
  *waiting = "area 1-4 faded in and " + std::to_string(kFirstViewFrames) + " frames more";
  hxGameStateCombat* combat = areaCombat(game);
  const hxSampleArea* area = areaOfLevel(game);
  if (!combat || !combat->world || !combat->player || !area || area->segments.empty() || game.fadeActive)
    return false;
  if (run.bossAreaShownAt < 0) run.bossAreaShownAt = n;
  const hxGameEntity* boss = combat->world->getDynamicEntity(area->segments[0].boss.c_str());
  run.notes.noteFirstView(game, *combat, combat->player, boss, &run.notes.seen.bossAreaView);
  return n - run.bossAreaShownAt >= kFirstViewFrames;
}

// The chapter-1 end: kChapterEndWatchFrames of it (longer than the mix may stay silent), then its
// pause list's skip; done at the next chapter start.
constexpr MenuChoice kSkip[] = {{0, CutSceneChoiceSkip}};
constexpr int kChapterEndWatchFrames = 240;
bool skipChapterEnd(E2eGame& game, int n, std::string* waiting) {
  ChapterRun& run = runOf(game);
  *waiting = "the chapter start of level 7 after the chapter-1 end";
  if (top<hxGameStateChapterStart>(game) && game.context->levelIndex == 7) {
    setPad(0);
    return true;
  }
  auto* scene = top<hxGameStateCutScene>(game);
  if (!scene || scene->leaving) {
    setPad(0);
    return false;
  }
  if (run.chapterEndAt == 0) run.chapterEndAt = n;
  const int at = run.chapterEndAt + kChapterEndWatchFrames;
  if (n < at + 4) {
    setPad(n >= at ? bit(hxPadButtonStart) : 0);
    return false;
  }
  walkRoute(game, n, {&kCutScenePauseMenu, kSkip});
  return false;
}

// ---- the tables

const Step kChapterSteps[] = {
    {"main menu", 600, firstMainMenu},
    {"new game at normal", 900, newGameAtNormal},
    {"opening", 1200, watchOpening},
    {"tutorial", 3000, playTutorial},
    {"chapter start 1-1", 600, confirmChapterStart},
    {"backed against 1-1's south wall", 1500, backToSouthWall},
    {"fight 1-1", 3600, fightArea},
    {"results 1-1", 1800, confirmLevelResults},
    {"chapter start 1-2: the shop", 600, chooseShop},
    {"shop", 900, visitShop},
    {"chapter start 1-2", 600, confirmChapterStart},
    {"standing still in 1-2", 1200, standStillInSecondHall},
    {"death in 1-2", 600, dieInSecondHall},
    {"fight 1-2", 3600, fightArea},
    {"results 1-2", 1800, confirmLevelResults},
    {"chapter start 1-3", 600, confirmChapterStart},
    {"area A", 3600, fightFirstSegment},
    {"checkpoint", 1200, reachCheckpoint},
    {"restart from the checkpoint", 900, restartFromCheckpoint},
    {"far wall of 1-3", 1500, standAtFarWall},
    {"area B", 3600, fightAfterCheckpoint},
    {"results 1-3", 1800, confirmLevelResults},
    {"chapter start 1-4", 600, confirmChapterStart},
    {"first view of 1-4", 600, watchBossAreaOpen},
    {"boss fight by the picture", 6000, fightAreaByThePicture},
    {"results 1-4", 1800, confirmLevelResults},
    {"chapter-1 end", 900, skipChapterEnd},
    {"chapter start 2-1: menu", 600, backToMainMenu},
    {"quit", 600, quit},
};

TEST(E2eNewGame, TheChapterIsPlayedFromNewGame) {
  gGame.steps = kChapterSteps;
  gGame.stepCount = std::size(kChapterSteps);
  useGlBackEnd();
  for (const Capture* capture : {&kCutScenePicture, &kTutorialPromptPicture, &kBossPicture})
    gGame.shots.emplace_back(capture);
  gGame.drawNearShots = true;
  gGame.freshSaveFolder = true;
  gGame.quality = "high";  // the pictures' goldens are the full frame's
  ChapterRun run;
  gGame.run = &run;
  gGame.hear = [](E2eGame& game) {
    runOf(game).notes.hear(game);
    runOf(game).notes.noteSmokeReach(game);
  };
  TempDir saves;
  LogCapture log;
  int exitCode = -1;
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(runGame(saves.path(), log, kNewGameRunLimit, &exitCode), "");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(gGame.failure, "");
  checkShots(gGame);  // before the checks that end the case: a missed frame still writes its picture
  if (gGame.failure.empty() && gGame.step + 1 == gGame.stepCount) gGame.stepFrames.push_back(gGame.frameInStep);
  std::ostringstream frames;
  for (size_t i = 0; i < gGame.stepFrames.size(); ++i) frames << "  " << gGame.steps[i].name << '=' << gGame.stepFrames[i] << '\n';
  std::printf("frames per step:\n%sframes run: %d in %.1f s\n", frames.str().c_str(), gGame.frames, seconds);
  ASSERT_EQ(gGame.stepFrames.size(), gGame.stepCount) << "every step ran";
  const Seen& seen = run.notes.seen;
  const Heard& heard = run.notes.heard;

  EXPECT_EQ(seen.firstMenuIds, (std::vector<uint32_t>{1, 3, 5})) << "NEW GAME, OPTIONS and ABOUT only";
  // The opening plays its whole length: its end changes the state in the frame it ends.
  EXPECT_FALSE(seen.openingLeft);
  EXPECT_GE(gGame.stepFrames[2], int(std::lround(hxSampleOpeningSeconds * 60))) << "the opening's frames";
  EXPECT_EQ(seen.prompts, (std::vector<int32_t>{0, 1, 2, 3})) << "the tutorial's prompts one by one";
  EXPECT_FALSE(seen.shopTabsOffered.empty());
  EXPECT_EQ(seen.shopTabsShown, seen.shopTabsOffered) << "the shop shown on every tab it offers";

  // game.sav: the level after the last area played, the areas it opened, the records of the areas
  // played graded at NORMAL and no other record.
  const int32_t level = 7;
  const uint32_t areasGraded = 4;
  const std::string save = findSave(saves.path(), hxGameSaveFileName);
  ASSERT_NE(save, "") << "game.sav is written";
  const SavedPayload<hxSaveGame> saved = readGameSave(save);
  ASSERT_TRUE(saved.read()) << saved.problem;
  const hxSaveGame& held = saved.payload;
  EXPECT_EQ(held.difficulty, kDifficulty);
  EXPECT_EQ(held.levelIndex, level);
  // Each level end raises byte 14 to the next area's slot + 1: 1-2 opens slot 2 (1-3), 1-4 slot 4 (2-1).
  EXPECT_EQ(held.progress.areasReached, 5);
  for (uint32_t d = 0; d < hxDifficultyCount; ++d)
    for (uint32_t slot = 0; slot < hxAreaSlotCount; ++slot) {
      const int32_t grade = held.records.records[d * hxAreaSlotCount + slot].grade;
      if (d == uint32_t(kDifficulty) && slot < areasGraded) {
        EXPECT_GE(grade, 0) << "slot " << slot;
        EXPECT_LE(grade, 5) << "slot " << slot;
      } else {
        EXPECT_EQ(grade, hxGradeNone) << "difficulty " << d << ", slot " << slot;
      }
    }

  EXPECT_TRUE(seen.companion[3]) << "the HUD's companion flag in level 3";
  EXPECT_FALSE(seen.bossLine[2] || seen.bossLine[3]) << "no boss-defeated line without a boss";
  EXPECT_TRUE(seen.companion[4]) << "the HUD's companion flag in level 4";
  EXPECT_TRUE(seen.companion[5]) << "the HUD's companion flag in level 5";
  EXPECT_TRUE(seen.checkpointPassed);
  EXPECT_TRUE(seen.restored) << "the restart from the checkpoint ran";
  EXPECT_LT(seen.restoredAt, 0.5f) << "the player stands at the checkpoint after the restore";
  EXPECT_TRUE(seen.totalsDifferedBeforeRestart) << "a strike taken after the checkpoint";
  EXPECT_TRUE(seen.totalsRestored) << "the totals are the checkpoint's";
  // The fights are the player's: in every area its hits take at least two thirds of the health the
  // foes lose, the companion's the rest; and a player standing still in 1-2 is attacked by both
  // grunts while the companion, who struck no one, is left alone.
  for (int32_t level = 2; level <= 5; ++level) {
    const auto found = seen.dealt.find(level);
    const Seen::Dealt dealt = found != seen.dealt.end() ? found->second : Seen::Dealt{};
    std::printf("level %d: the player's hits took %.1f, the companion's %.1f\n", level, double(dealt.player),
                double(dealt.companion));
    EXPECT_GT(dealt.player, 0.0f) << "level " << level;
    EXPECT_GE(3 * dealt.player, 2 * (dealt.player + dealt.companion)) << "level " << level;
  }
  std::printf("standing still in 1-2: the player lost %.1f, the companion %.1f\n", double(seen.stillPlayerLost),
              double(seen.stillCompanionLost));
  EXPECT_EQ(seen.stillCompanionLost, 0.0f) << "the grunts went for the player standing still";
  // The death in 1-2 ends in one restore, the player at its start with its full health, and is
  // the one death of the chapter's results; the restart in 1-3 is the other down.
  std::printf("after the death in 1-2: health %.1f, %.2f m from the start\n", double(seen.deathRestoredHP),
              double(seen.deathRestoredFromStart));
  EXPECT_EQ(seen.deathRestoredHP, hxSamplePlayerHP) << "the health the player started 1-2 with";
  EXPECT_LT(seen.deathRestoredFromStart, 0.25f) << "the player stands at 1-2's start";
  for (int32_t level = 2; level <= 5; ++level) {
    const auto downs = seen.downs.find(level);
    const auto deaths = seen.deaths.find(level);
    EXPECT_EQ(downs == seen.downs.end() ? 0 : downs->second, level == 3 || level == 4 ? 1 : 0) << "level " << level;
    EXPECT_EQ(deaths == seen.deaths.end() ? 99u : deaths->second, level == 3 ? 1u : 0u) << "level " << level;
  }
  // The smoke column of 1-3 no darker than 1-1's beyond what the halls' light at it differs, and
  // no channel of it so dim that the accumulation's steps draw contours of other hues in its fall.
  const Seen::Smoke &smoke11 = seen.smoke11, &smoke13 = seen.smoke13;
  std::printf("smoke: 1-1 %d particles, darkest %.4f, weakest channel %.4f, light %.4f; "
              "1-3 %d particles, darkest %.4f, weakest channel %.4f, light %.4f\n",
              smoke11.particles, smoke11.darkest, smoke11.weakest, smoke11.light, smoke13.particles, smoke13.darkest,
              smoke13.weakest, smoke13.light);
  ASSERT_GT(smoke11.particles, 0);
  ASSERT_GT(smoke13.particles, 0);
  ASSERT_GT(smoke11.light, 0.0f);
  EXPECT_GE(smoke13.darkest, smoke11.darkest * std::min(1.0f, smoke13.light / smoke11.light));
  EXPECT_GE(std::min(smoke11.weakest, smoke13.weakest), kSmokeWeakest);
  // The eye stays clear of the smoke everywhere, and every area the run fights in has smoke alive
  // (without it the clearance would hold of nothing there).
  for (const auto& [index, reach] : seen.smokeReach) {
    std::printf("smoke reach: %s: %d particles, nearest %.2f m%s%s\n", reach.level.c_str(), reach.particles,
                reach.particles ? double(reach.nearest) : 0.0, reach.particles ? ", " : "", reach.where.c_str());
    EXPECT_GE(reach.nearest, kSmokeClearance) << "the eye inside the smoke in " << reach.level << ": " << reach.where;
    if (reach.area) {
      EXPECT_GT(reach.particles, 0) << "no smoke alive in " << reach.level;
    }
  }
  // The whole player in the picture, its feet above the prompt box and the boss bar.
  std::printf("framing over %d frames: feet over the prompt box %.3f, over the boss bar %.3f; head at most %.3f, "
              "at most %.3f from the centre line\n",
              seen.framedFrames, seen.feetOverPromptBox, seen.feetOverBossBar, seen.highestHead, seen.widest);
  EXPECT_GE(seen.feetOverPromptBox, 0.0f) << "the tutorial's prompt box covers the player's feet";
  EXPECT_GE(seen.feetOverBossBar, 0.0f) << "the boss bar covers the player's feet";
  EXPECT_LE(seen.highestHead, 1.0f) << "the player's head leaves the picture";
  EXPECT_LE(seen.widest, 1.0f) << "the player leaves the picture at a side";
  // The first views show the player and what the area opens on, with nothing of the level before
  // them; the foes the player faces stand clear of the player in the picture, and the companion
  // does not hide the player.
  const Seen::View &tutorialView = seen.tutorialView, &bossAreaView = seen.bossAreaView;
  std::printf("first views: the tutorial's %d frames, %d failed%s%s; area 1-4's %d frames, %d failed%s%s\n",
              tutorialView.frames, tutorialView.failed, tutorialView.failed ? ", first: " : "",
              tutorialView.fault.c_str(), bossAreaView.frames, bossAreaView.failed,
              bossAreaView.failed ? ", first: " : "", bossAreaView.fault.c_str());
  EXPECT_GT(tutorialView.frames, 0);
  EXPECT_EQ(tutorialView.failed, 0) << "the tutorial opens on " << tutorialView.fault;
  const Seen::View& opening = seen.tutorialOpening;
  std::printf("the tutorial's opening: %d frames, %d failed%s%s\n", opening.frames,
              opening.failed, opening.failed ? ", first: " : "", opening.fault.c_str());
  EXPECT_GT(opening.frames, 0);
  EXPECT_EQ(opening.failed, 0) << "the tutorial's opening shows " << opening.fault;
  EXPECT_GT(bossAreaView.frames, 0);
  EXPECT_EQ(bossAreaView.failed, 0) << "area 1-4 opens on " << bossAreaView.fault;
  std::printf("facing a foe in %d frames, its head hidden or out of the picture in %d%s%s; the companion in %d frames, "
              "hiding the player in %d%s%s\n",
              seen.facingFrames, seen.foeHidden, seen.foeHidden ? ", first: " : "", seen.foeHiddenFault.c_str(),
              seen.companionFrames, seen.playerHidden, seen.playerHidden ? ", first: " : "",
              seen.playerHiddenFault.c_str());
  EXPECT_GT(seen.facingFrames, 0);
  EXPECT_EQ(seen.foeHidden, 0) << seen.foeHiddenFault;
  EXPECT_GT(seen.companionFrames, 0);
  EXPECT_EQ(seen.playerHidden, 0) << seen.playerHiddenFault;
  // Every foe near the player, behind and beside it too, shows whole and leaves the player in
  // sight.
  std::printf("a foe within %d m in %d frames, it or the player not whole in %d%s%s, the player hidden by it in "
              "%d%s%s\n",
              int(kFacingDistance), seen.nearFoes, seen.nearFoeCut, seen.nearFoeCut ? ", first: " : "",
              seen.nearFoeCutFault.c_str(), seen.playerHiddenByFoe, seen.playerHiddenByFoe ? ", first: " : "",
              seen.playerHiddenByFoeFault.c_str());
  EXPECT_GT(seen.nearFoes, 0);
  EXPECT_EQ(seen.nearFoeCut, 0) << seen.nearFoeCutFault;
  EXPECT_EQ(seen.playerHiddenByFoe, 0) << seen.playerHiddenByFoeFault;
  // Wherever the player stands, backed against 1-1's south wall while its foe comes too, the camera
  // stands inside the hall or above its walls, with no wall between it and the player, and the
  // picture rolls by at most 3 degrees.
  std::printf("the camera against the walls in %d frames, in a wall or behind one in %d%s%s; backed against 1-1's "
              "south wall to %.3f m of it, the foe came to %.2f m; the picture rolled at most %.2f degrees (%s)\n",
              seen.wallFrames, seen.wallFaults, seen.wallFaults ? ", first: " : "", seen.wallFault.c_str(),
              seen.southWallRoom, seen.foeAtSouthWall, double(seen.mostRoll), seen.mostRollAt.c_str());
  EXPECT_GT(seen.wallFrames, 0);
  EXPECT_EQ(seen.wallFaults, 0) << seen.wallFault;
  EXPECT_LE(seen.mostRoll, 3.0f) << seen.mostRollAt;
  EXPECT_LT(seen.southWallRoom, 0.05f) << "the player did not reach 1-1's south wall";
  EXPECT_LE(seen.foeAtSouthWall, hxSampleReach) << "1-1's foe did not come to the player at the south wall";
  // Where the player's strikes land, a foe's arms and swing show over the player's head; of a foe
  // pressed against the player that is only reported. From a second after the boss wakes, the
  // player and the boss both show whole, neither covering the other's head; the boss camera stands
  // too low behind the player (10.5 of the player's camera radii back, 1.5 up) to show the boss's
  // centre over the player's head at striking range, so that is only reported.
  std::printf("a foe in reach in %d frames, its arms and body not above the player's head in %d (least height of "
              "its hands over the head %.3f)%s%s, pressed against the player in %d (least height %.3f); the boss "
              "fight in %d frames, a figure out of sight in %d%s%s, the boss's centre not above the player's head "
              "in %d (least height over it %.3f)\n",
              seen.reachFrames, seen.swingHidden, seen.handsOverHead, seen.swingHidden ? ", first: " : "",
              seen.swingHiddenFault.c_str(), seen.pressedFrames, seen.pressedHandsOverHead, seen.bossFrames,
              seen.bossOutOfSight, seen.bossOutOfSight ? ", first: " : "", seen.bossOutOfSightFault.c_str(),
              seen.bossCentreLow, seen.bossCentreOverHead);
  EXPECT_GT(seen.reachFrames, 0);
  EXPECT_EQ(seen.swingHidden, 0) << seen.swingHiddenFault;
  EXPECT_GT(seen.bossFrames, 0);
  EXPECT_EQ(seen.bossOutOfSight, 0) << seen.bossOutOfSightFault;
  // The boss fought by the picture alone: each tap toward it as the picture shows it, then a
  // strike, lands.
  std::printf("the boss fought by the picture: %d strikes in reach after a tap toward it, %d landed%s%s\n",
              seen.bossStrikes, seen.bossStrikesLanded, seen.bossStrikeMissed.empty() ? "" : ", first miss: ",
              seen.bossStrikeMissed.c_str());
  EXPECT_GT(seen.bossStrikes, 0);
  EXPECT_EQ(seen.bossStrikesLanded, seen.bossStrikes) << seen.bossStrikeMissed;
  // No wall or crate comes nearer the eye than the near plane in the boss fight.
  std::printf("the boss fight in %d frames: least room between the near plane and a wall or crate %.3f m, none in "
              "%d%s%s\n",
              seen.bossFightFrames, seen.solidRoom, seen.solidCut, seen.solidCut ? ", first: " : "",
              seen.solidCutFault.c_str());
  EXPECT_GT(seen.bossFightFrames, 0);
  EXPECT_EQ(seen.solidCut, 0) << seen.solidCutFault;
  // Every figure faces what it strikes as its swing starts: the player, the companion, 1-1's
  // enemy, the grunts and the boss.
  std::string swung;
  for (const auto& [name, count] : seen.swings) swung += (swung.empty() ? "" : ", ") + name + " " + std::to_string(count);
  std::printf("swings at a figure: %s; the front more than %d degrees off it in %d (widest %.1f)%s%s\n", swung.c_str(),
              int(kStrikeFacing), seen.swingsOff, double(seen.widestSwing), seen.swingsOff ? ", first: " : "",
              seen.swingOffFault.c_str());
  for (const char* name : {hxPlayerEntityName, hxCompanionEntityName, "Enemy", "Grunt_1", "Boss"})
    EXPECT_TRUE(seen.swings.count(name)) << name << " swings at no figure";
  EXPECT_EQ(seen.swingsOff, 0) << seen.swingOffFault;
  EXPECT_TRUE(seen.bossBarShown);
  EXPECT_LE(seen.bossBarLowest, 0.0f) << "the boss bar drained";
  EXPECT_TRUE(seen.bossBarHidden);
  EXPECT_EQ(seen.bossDefeated, 1u);
  EXPECT_TRUE(seen.bossLine[5]) << "the boss-defeated bonus line of 1-4's chapter result";
  // The main menu after the chapter start: CONTINUE and AREAS, and one area row per open area.
  EXPECT_EQ(seen.lastMenuIds, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(seen.lastMenuAreaRows, uint64_t(held.progress.areasReached));
  EXPECT_EQ(seen.lastMenuAreaRows, uint64_t(5)) << "areas 1-1 to 2-1";

  // What a player hears: the mix below full scale, and no change of state stepping into or out
  // of its silence by more than the music's own largest step.
  std::printf("sound: %llu samples, peak %.6f, %llu at full scale, %llu beyond, hash %08x\n",
              (unsigned long long)heard.samples, double(heard.peak), (unsigned long long)heard.atFullScale,
              (unsigned long long)heard.beyond, gGame.soundHash());
  // What the chapter sounds together lies within the sets whose levels the sample's sound test
  // holds below full scale over any one music; the largest sets heard, with the loudest pull of
  // each, are the record that table keeps.
  for (const auto& [together, entry] : run.notes.together) {
    std::string names;
    for (const std::vector<std::string>* list : {&together.sounds, &together.musics})
      for (const std::string& name : *list) names += " " + name;
    bool largest = true;
    for (const auto& [other, unused] : run.notes.together)
      largest = largest && (other.sounds == together.sounds || !within(together.sounds, other.sounds));
    if (largest)
      std::printf("heard together in %d pulls from '%s', loudest %.4f:%s\n", entry.pulls, entry.first.c_str(),
                  double(entry.peak), names.c_str());
    bool tested = false;
    for (const std::vector<std::string>& set : hxSampleSoundsTogether) tested = tested || within(together.sounds, set);
    EXPECT_TRUE(tested && together.musics.size() <= 1)
        << "heard together from '" << entry.first << "':" << names
        << "; a set of sounds beyond hxSampleSoundsTogether, or two musics, whose level no test holds";
  }
  EXPECT_EQ(heard.beyond, 0u);
  EXPECT_EQ(heard.atFullScale, 0u) << "the sounds heard together stay below full scale";
  const float ownStep = musicsLargestStep();
  std::printf("the musics' own largest step %.4f; the changes of state, into and out of their silence:\n",
              double(ownStep));
  ASSERT_GT(ownStep, 0.0f);
  for (const Heard::Change& change : heard.changes) {
    std::printf("  %s: %.4f, %.4f\n", change.what.c_str(), double(change.into), double(change.out));
    EXPECT_TRUE(change.silence) << change.what << ": no silence between the states' sounds";
    EXPECT_LE(change.into, ownStep) << change.what << ": the old state's sound stops in one step";
    EXPECT_LE(change.out, ownStep) << change.what << ": the new state's sound starts in one step";
  }

  // Every area is heard from its START on: its music plays until its first result panel, with no
  // more than 2 s of silence between (the chapter start's music fading out, the fight's coming in).
  std::printf("the longest silences from an area's START to its first result panel:\n");
  for (const Heard::ToFirstPanel& stretch : heard.toFirstPanel) {
    std::printf("  level %d: %.3f s\n", stretch.level, double(stretch.longestSilence) / kHeardRate);
    EXPECT_TRUE(stretch.panelShown) << "level " << stretch.level << ": the first result panel";
    EXPECT_LE(stretch.longestSilence, 2 * kHeardRate) << "level " << stretch.level << ": silent from its START on";
  }
  EXPECT_EQ(heard.toFirstPanel.size(), areasGraded) << "each area started from its chapter start";

  // From New Game to the 2-1 page something is always heard: no silence longer than 3 s of game
  // time, the panels' own timing aside (kSilenceBounds).
  EXPECT_TRUE(heard.fromNewGame && heard.toNextChapter) << "the silences measured from New Game to the 2-1 page";
  std::printf("the longest silences from New Game to the 2-1 page:\n");
  for (size_t span = 0; span < heard.longestSilence.size(); ++span) {
    const Heard::Silence& longest = heard.longestSilence[span];
    const SilenceBound& bound = kSilenceBounds[span];
    const double seconds = double(longest.frames) / kHeardRate;
    std::printf("  %s: %.3f s (at most %.3f s)%s%s\n", bound.span, seconds, bound.seconds,
                longest.frames ? ", begun in " : "", longest.where.c_str());
  }
  for (const Heard::Silence& silence : heard.overBound)
    ADD_FAILURE() << "silent for " << double(silence.frames) / kHeardRate << " s "
                  << kSilenceBounds[silence.span].span << " (at most " << kSilenceBounds[silence.span].seconds
                  << " s), begun in " << silence.where;

  for (const std::string& line : log.messages()) EXPECT_FALSE(luaError(line)) << line;
  EXPECT_EQ(hxGpuLiveObjectTotal(), 0u);
}

}  // namespace
