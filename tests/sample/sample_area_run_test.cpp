// Every area of the generated package played by the running game, each in a process of its own
// (tests/action/game_fixture.h): the sample package beside the executable, the game started from
// a save at the area's level index, the main menu's continue, the chapter start's START, and the
// game's own frames with keys held between them as a player would press them: W A S D to walk
// toward the nearest enemy as the picture shows it, Enter for the light attack within reach, Space
// to see the result panels through. Each area must end with both panels and leave for the next
// level (its chapter start, or the cut-scene after the chapter's last area), logging no script
// error and no missing or refused file of its own.
// Area 1-3 also takes the pause menu's restart from the checkpoint once an enemy past the
// checkpoint has fallen, and is walked past its post wide of it, and straight to its north wall. Area 1-2 is also played on a package damaged after generation, and as an
// area added after the sample's last. Area 1-4's boss also wakes with the player at each place of
// a grid over its arena, the level restarted for each, and is fought with the player at each place
// of that grid and the boss at each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "action/data/entity_names.h"
#include "action/data/input_actions.h"
#include "action/data/save_game.h"
#include "action/game_state_chapter_start.h"
#include "action/game_state_combat_results.h"
#include "action/game_state_combat.h"
#include "action/game_state_cutscene.h"
#include "action/game_state_main_menu.h"
#include "action/ui/chapter_result.h"
#include "engine/anim/components/skeletal_mesh_component.h"
#include "engine/anim/skeleton.h"
#include "engine/audio/audio_records.h"
#include "engine/camera/camera_blender.h"
#include "engine/core/engine_systems.h"
#include "engine/core/folders.h"
#include "engine/framework/entity.h"
#include "engine/framework/save_loader.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/render/camera.h"
#include "engine/render/renderable.h"
#include "engine/ui/ui_kinds.h"
#include "engine/core/fourcc.h"
#include "engine/script/script_component.h"
#include "engine/script/script_object.h"
#include "tests/action/game_fixture.h"
#include "tests/sample/fight_sounds.h"
#include "tests/sample/free_area.h"
#include "tests/sample/picture.h"
#include "tests/sample/picture_moves.h"
#include "tests/sample/sample_run.h"
#include "tests/support/game_saves.h"
#include "tests/support/log_capture.h"
#include "tools/content/bt_writer.h"
#include "tools/content/audio_files.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_ai.h"
#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_boss.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_level.h"
#include "tools/sample/sample_sounds.h"
#include "tools/sample/sample_tutorial.h"

namespace {

constexpr int kMaxFrames = 60 * 120;
// Key ids (the key state's bit numbers).
constexpr uint32_t kKeyW = 87, kKeyA = 65, kKeyS = 83, kKeyD = 68, kKeyEnter = 13, kKeySpace = 32, kKeyP = 80;

Vector3 positionOf(const hxGameEntity* entity) {
  const Matrix4x4* m = entity ? entity->getWorldTransform() : nullptr;
  return m ? Vector3{m->m[12], m->m[13], m->m[14]} : Vector3{0, 0, 0};
}

float distance(const hxGameEntity* a, const hxGameEntity* b) {
  const Vector3 p = positionOf(a), q = positionOf(b);
  return std::sqrt((q.x - p.x) * (q.x - p.x) + (q.z - p.z) * (q.z - p.z));
}

// An area-result panel as it came up: its area number, its COMBO and the frame.
struct AreaPanel {
  int area, combo, frame;
};

// What an area's run came to.
struct Run {
  int fightFrames = 0;  // from the combat state's first frame to the level's end
  bool levelEnded = false;
  bool areaResultShown = false, chapterResultShown = false;
  bool companionFlag = false;
  bool companionFrameShown = false;  // the HUD's companion frame above zero opacity
  bool companionStayed = true;  // within 4 m of the player whenever both stood still
  float closestCompanion = 1e9f;
  int enemiesLeft = -1;
  float enemyWalked = 0;     // the farthest an enemy came from where it stood
  // The damage the enemies' strikes did: the player's as the game counts it (totals.damage, at its
  // highest: a restore sets it back), the companion's as the largest fall of her health from its
  // highest. Health read between frames misses a strike healed before it was read (a long
  // combo's heal).
  float playerLost = 0, companionLost = 0;
  int companionHits = 0;     // frames in which an enemy lost half the player's damage (and any whole hits)
  int comboHits = 0;         // combo hits the combat state counted
  int playerHits = -1;       // the player script's own count of its hits
  int panelCombo = -1, panelDamage = -1;  // the chapter panel's COMBO and DAMAGE as it showed them
  std::vector<AreaPanel> areaPanels;      // each area-result panel, in order
  int chapterPanelAt = -1;                // the frame the chapter-result panel first showed in
  bool areaPanelUnderChapter = false;     // and whether the area-result panel still showed then
  int lastFoeGoneAt = -1;                 // the frame from which no enemy of the area was left
  bool chapterStartAfter = false;
  bool cutSceneAfter = false;  // the level after is a cut-scene, played directly
  int32_t levelAfter = -1;
  // The boss bar and camera, read between frames.
  bool bossBarShown = false;          // its target opacity 1 while the fight ran
  bool bossBarHiddenAfter = false;    // target opacity 0 once the level ended
  std::vector<float> bossBarFill;     // the fill's every new value, in order
  float bossCameraWeightMax = 0;      // the blender's current boss weight at its highest in the fight
  float bossCameraWeightAfter = -1;   // the same when the chapter-result panel came up
  int bossFightFrames = 0;            // from the frame its bar showed to the frame it was defeated
  // In those frames, the least room between the drawn camera's near plane and a solid box of the
  // level (a wall, a corner piece, a crate: hxSampleSolidBoxes), its distance from the eye less
  // the near plane's, and the first frame with none.
  float solidRoom = 1e9f;
  std::string solidFault;
  int bossWokeAt = -1;                // the fight frame in which its bar came up: it woke
  // The boss fight's frames from a second after each wake while the boss stands, those in which the
  // player or the boss was not whole in the picture or one covered the other's head, and the first
  // such frame's fault.
  int bossSightFrames = 0, bossSightFaults = 0;
  std::string bossSightFault;
  int musicFrom = -1;                 // the fight frame from which the area's music played
  int firstPanelAt = -1;              // the frame the first area-result panel came up in
  int musicOffAfterPanel = -1;        // the frames from then until the music had stopped
  float steppedBeforeWake = 0;        // the farthest the player came from its start before the wake
  float companionBeforeWake = 0;      // and the companion from hers
  // How far the drawn camera's eye went past the arena's walls (their inner faces) from the
  // fight's first frame on, and in which frame.
  float eyeBeyondWalls = -1e9f;
  int eyeBeyondWallsAt = -1;
  int smokeAlive = 0;                 // the most particles of the smoke alive in one frame of the fight
  uint32_t bossDefeated = 0;          // totals.bossDefeated at the level's end
  bool bossBonusLine = false;         // the chapter panel's boss-defeated line revealed, 5000 souls
  // The restart from the checkpoint, when the run takes it.
  bool checkpointPassed = false;
  hxCombatLevelTotals passTotals{};  // the totals on the frame the checkpoint was passed
  float passElapsed = -1;            // level time at that frame
  bool restarted = false;
  hxCombatLevelTotals restoredTotals{};
  float restoredElapsed = -1;
  float restoredFromPost = -1;  // the player's ground distance from the checkpoint after the restore
  Vector3 restoredAt{};
  int framesSinceRestore = 0;
  bool musicOffAfterRestart = false;  // the music stopped once the restart was chosen
  int musicAgainAfter = -1;  // the frames from the restore to the one in which the music played again
  float settledY = -1;  // the player's height a second after the restore
  int zonesAfterRestore = -1;  // the camera zones the blender holds a second after the restore
  uint32_t restoredSegments = 99;
  std::vector<float> restoredHP;  // the enemies' health after the restore (-1: not in the world)
  std::vector<Vector3> restoredFoesAt;  // and where they stand
  std::vector<int> restoredAsleep;  // whether each sleeps (1) or not (0); -1: not in the world
  int downs = 0;  // the downs the combat state began (a death's or a restart's fade-out)
  // The figure whose health the run set to 0 (the player's or the companion's): from half a second
  // of game time after that until the fade-out (or, with none, until the state left the level) its
  // frames, the highest its head joint stood (as a fraction of its standing height above its feet:
  // headHeight) and the farthest its ground place moved; from half a second after the restore's
  // fade-in to the level's end its frames and the lowest its head joint stood; and the game time
  // from the restore to the level's end.
  float downAt = -1, restoredTime = -1;
  int lyingFrames = 0, standingFrames = 0;
  float lyingHeadMost = -1e9f, lyingMoved = 0, standingHeadLeast = 1e9f;
  Vector3 lyingAt{};
  float fightAfterRestore = 0;
  // The game time the level ended at; from half a second after it until the state leaves, the
  // down figure's frames and the lowest its head joint stood.
  float levelEndedAt = -1;
  int afterEndFrames = 0;
  float afterEndHeadLeast = 1e9f;
  // The first checkpoint record the level wrote: what it names, its count of areas begun, and the
  // fight frame it was first seen in.
  std::string firstPlace;
  int32_t firstPlaceAreas = -1;
  int firstPlaceAt = -1;
  // The player's and the companion's health on the frame the checkpoint record the restore returned
  // to was written, and on the first frame after the restore.
  float hpAtPass = -1, companionHPAtPass = -1;
  float restoredPlayerHP = -1, restoredCompanionHP = -1;
  int restoredAtFrame = -1;
  // After the restore: how far the player walked from where it stood, its hits, whether P opened
  // the pause menu; the foes' health lost before the companion had lost any since, the strikes on
  // the player.
  float walkedAfterRestore = 0;
  int hitsAfterRestore = 0;
  bool pauseMenuOpened = false;
  bool companionStruckSinceRestore = false;
  int foeLossesBeforeCompanionStruck = 0;
  int strikesOnPlayerAfterRestore = 0;
  // The level's result: its deaths and whether the chapter panel offered its no-death bonus line.
  uint32_t levelDeaths = 99;
  bool noDeathLine = false;
  int damageLines = 0;  // log lines naming the damaged file
  std::vector<std::string> soundlessLines;  // lines about a sound component left without its sound
  std::vector<std::string> levelLines;  // the level script's own lines, on a damaged package
  std::vector<std::string> unplayableLines;  // the combat state's "cannot be played", on a damaged package
  bool mainMenuAfter = false;  // the main menu came up again after the fight
  std::vector<uint8_t> saveAtStart;  // game.sav as the run wrote it before the game started the area
  // The fight heard: the frames in which the player or the companion lost health (an enemy's
  // strike landed), and those of them, or of the player's own hits, without a sound beginning
  // within two frames.
  std::vector<int> strikesOnPlayer, strikesOnCompanion;
  std::vector<std::string> unheard;
  // From the chapter panel's showing until the state leaves: the frames the companion was watched,
  // the most any joint of her drawn figure stood turned from its rest pose, and the most her front
  // stood turned from the way the player faces, both in degrees.
  int companionRestFrames = 0;
  float companionJointTurn = 0, companionFacingTurn = 0;
  // A level left while its last area's panel shows (Leave): whether it was, whether the chapter's
  // panel had shown by then, the souls then (those of before the fight and the area's), the soul
  // rows of the area's panel, and the chapter's souls its totals then come to.
  bool leftDuringAreaPanel = false, chapterPanelBeforeLeave = false;
  int32_t soulsAtLeave = -1, areaPanelSouls = -1, chapterSoulsDue = -1;
};

float groundDistance(Vector3 p, Vector3 q) { return std::sqrt((q.x - p.x) * (q.x - p.x) + (q.z - p.z) * (q.z - p.z)); }

// How high a figure's head joint stands above its feet (its centre's height less
// hxSampleCharacterCentre), as a fraction of its height standing upright: the figure's neck, 0.88
// of its height from the feet to the top of its body (the capsule's straight part and both caps).
float headHeight(const hxGameEntity* figure) {
  const uint32_t head = figure ? figure->findJoint("head") : hxJointNone;
  const hxDualQuat* joints = head != hxJointNone ? figure->getJointTransforms(LODCommon) : nullptr;
  if (!joints) return -1;
  const float standing = 0.88f * (hxSampleCharacterHeight + 2 * hxSampleCharacterRadius);
  const float feet = positionOf(figure).y - hxSampleCharacterCentre;
  return (hxDualQuat::toMatrix(joints[head]).m[13] - feet) / standing;
}

// How a run goes down: the pause menu's restart from the checkpoint (the fight since having taken
// half the player's health), or the player's or the companion's health set to 0 (a death, whose
// wait ends in the restore).
enum class Down { PauseRestart, PlayerFalls, CompanionFalls };

// When a run goes down: once the enemy has fallen (or, given a health, has less than that left),
// after the checkpoint was passed and the next area started, or before the checkpoint was passed
// (with as many areas begun as given), and never before the world's first step.
struct Restart {
  const char* after = nullptr;  // the enemy; none: no restart
  bool passed = true;
  float belowHP = 0;
  Down down = Down::PauseRestart;
  int areasBegun = -1;  // -1: one before the checkpoint, two after it
};

// What a run does to the generated package before the game starts: the file's bytes replaced.
// The log lines naming the file are counted, not taken for faults.
struct Damage {
  std::string file;
  std::vector<uint8_t> bytes;
};

// Counts the combo hits as each combo ends, then hands the end on to the game's own callback. A
// count read between frames misses the hits of a combo that ended in the frame they landed in
// (a grunt's strike on the player in that frame ends it).
struct ComboTally {
  hxCombatComboEndCallback inner{};
  int hits = 0;
  static void ended(void* user, float count, uint32_t countInt) {
    auto* tally = static_cast<ComboTally*>(user);
    tally->hits += int(countInt);
    if (tally->inner.function) tally->inner.function(tally->inner.user, count, countInt);
  }
  void attach(hxGameStateCombat* state) {
    if (state->comboEndCallback.function == &ended) return;
    inner = state->comboEndCallback;
    state->comboEndCallback = {&ended, this};
  }
};

// How the player fights: walking up to the nearest enemy and striking from three quarters of the
// player's reach; or, once a boss has woken, standing where it is and striking while the boss
// stands within that reach (as a player who lets the boss come); or taking no step at all from the
// area's start, striking whatever comes within that reach; or holding its ground where it stands,
// turning to whatever comes within that reach (a tap of its keys) and striking it; or, first,
// stepping back from the start (the down key held kStepBackFrames) and turning to face the nearest
// enemy as the picture shows it (the keys toward it held kTurnFrames), then standing so; or walking
// up and striking until the restart, then standing without a strike for kStillAfterRestoreFrames,
// when the run ends. The enemy it goes for is the nearest awake one, else the nearest: a foe that
// sleeps (held until its area begins) it leaves while another comes at it.
enum class Stance { WalkUp, AwaitTheBoss, StandStill, HoldGround, StepBackThenStand, StillAfterRestore };
constexpr int kStepBackFrames = 15, kTurnFrames = 3;
constexpr int kStillAfterRestoreFrames = 60 * 25;

// A way the player walks before it fights as its stance says: points on the ground (x, z) it walks
// to in turn, heeding no foe, from the fight's first frame or, with afterFirstArea, from the end
// of the area's first segment (in place of the walk to that segment's checkpoint).
struct Route {
  std::vector<std::array<float, 2>> points;
  bool afterFirstArea = false;
};

// How a run leaves a level whose last foe has fallen, a second after the last area's panel came up
// (before the chapter's): the quit question's YES (the game object's confirm: the top state's leave,
// then every window closes), the window's close (the shell's quit, as a signal's: the same leave),
// or the pause menu's QUIT TO MENU (P, then the menu's quit once it stands open: the fade to the
// main menu). The run starts with kSoulsBefore souls.
enum class Leave { None, QuitQuestion, WindowClose, PauseMenuQuit };
constexpr int32_t kSoulsBefore = 1500;

// How far a figure's drawn joints stand turned from its rest pose: the largest rotation, in
// degrees, of its skinning transforms (model pose x inverse bind, the identity at rest); -1
// without a posed skeleton.
float jointTurnFromRest(hxGameEntity* figure) {
  auto* mesh = figure ? static_cast<hxGameEntityComponentSkeletalMesh*>(figure->getComponent(hxFourCC("mesh"))) : nullptr;
  const hxRenderableLod* lod = mesh && mesh->lods ? mesh->lods->lods[0] : nullptr;
  if (!lod || lod->model.skeletonCount == 0) return -1;
  const hxSkeleton& skeleton = lod->model.skeletons[0];
  std::vector<hxDualQuat> skinning(skeleton.jointCount);
  hxSkeleton::computeSkinningTransforms(&skeleton, skinning.data());
  float most = 0;
  for (const hxDualQuat& q : skinning) {
    const hxQuaternion& r = q.real;
    const float norm = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    most = std::max(most, 2 * std::acos(std::min(1.0f, std::fabs(r.w) / norm)) * 57.29578f);
  }
  return most;
}

// The angle in degrees between two ground directions (x, z); 0 when either is none.
float groundAngle(float ax, float az, float bx, float bz) {
  const float a = std::sqrt(ax * ax + az * az), b = std::sqrt(bx * bx + bz * bz);
  if (a == 0 || b == 0) return 0;
  return std::acos(std::clamp((ax * bx + az * bz) / (a * b), -1.0f, 1.0f)) * 57.29578f;
}

// Whether the checkpoint record names one of the area's checkpoints (the posts its segments pass),
// not the start's.
bool namesAPost(const hxSampleArea& area, const char* place) {
  for (const hxSampleSegment& s : area.segments)
    if (place && !s.checkpoint.empty() && s.checkpoint == place) return true;
  return false;
}

// Plays the area of the level index from its save to the next chapter start.
Run playArea(Problems& p, const hxSampleArea& area, int32_t levelIndex, Restart restart = {},
             const Damage& damage = {}, int maxFrames = kMaxFrames, Stance stance = Stance::WalkUp,
             const Route& route = {}, Leave leave = Leave::None) {
  const char* restartAfter = restart.after;
  if (!freshSampleForCase(p)) return {};
  if (!damage.file.empty()) putPackageFile(damage.file, damage.bytes);
  auto* game = new TestGame;
  Run run;
  FightSoundLog sounds;
  uint8_t* keys = game->inputSystem.keys;
  const auto hold = [&](uint32_t key, bool down) { holdKey(keys, key, down); };
  std::vector<std::string> enemies;
  std::string bossName;
  for (const hxSampleSegment& s : area.segments) {
    enemies.insert(enemies.end(), s.enemies.begin(), s.enemies.end());
    if (!s.boss.empty()) bossName = s.boss;
  }
  bool bossFighting = false;
  int lastWake = 0;
  game->afterInit = [&] {
    game->context->levelIndex = levelIndex;
    if (leave != Leave::None) game->context->progress.souls = kSoulsBefore;
    p.expectTrue(hxWriteGameSave(game), "a save at the area's level");
    run.saveAtStart = readFileBytes(std::string(hxSaveFolder()) + hxGameSaveFileName);
    p.expectTrue(hxLoadGameSave(game, &game->fileSystem.heap) && game->context->levelIndex == levelIndex, "read back");
    sounds.listen(&game->audioManager, &game->frames);
  };
  bool fighting = false;
  std::vector<float> lastHP(enemies.size(), -1.0f);
  const std::vector<hxSampleSolidBox> solids = hxSampleSolidBoxes(hxSampleAreaEntries(area));
  std::vector<Vector3> startAt(enemies.size());
  ComboTally combos;
  float companionMax = -1;
  float lastPlayerHP = -1, lastPlayerHits = 0, lastCompanionHP = -1;
  std::vector<int> playerHitFrames;
  Vector3 playerStart{}, companionStart{};
  std::string recordPlace;  // what the checkpoint record last seen names
  float hpAtLastPass = -1, companionHPAtLastPass = -1;  // on the frame it was written
  bool downBefore = false;
  float hitsAtRestore = 0;
  int pauseStep = 0;  // P pressed after the restore (1), the menu seen open and P pressed again (2), closed (3)
  size_t leg = 0;  // the route's point walked to
  int lastPanelAt = -1;  // the frame the last area's panel came up in
  bool pausedToLeave = false;  // P pressed to leave through the pause menu
  // The move keys are held through moves (walk), which holds the ways a walk under way takes as
  // the player's script holds them; a frame that holds none lets them go. walkToward holds the
  // keys that walk toward the ground direction as the picture last drawn shows it.
  PictureMoves moves;
  bool walked = false;
  const auto walk = [&](const MoveKeys& k) {
    hold(kKeyW, k.up);
    hold(kKeyS, k.down);
    hold(kKeyA, k.left);
    hold(kKeyD, k.right);
    walked = true;
  };
  const auto walkToward = [&](const hxGfxCamera* view, float dx, float dz) { walk(moves.keysToward(view, dx, dz)); };
  // The figure the run sets down, if any, watched lying from half a second after its fall.
  const auto watchDownFigure = [&](hxGameStateCombat* state, hxGameEntity* companion) {
    hxGameEntity* figure = restart.down == Down::PlayerFalls      ? state->player
                           : restart.down == Down::CompanionFalls ? companion
                                                                  : nullptr;
    if (figure && run.downAt >= 0 && !run.restarted && !state->playerDownFlag &&
        state->world->timer.scaledTotalF32 >= run.downAt + 0.5f) {
      if (run.lyingFrames++ == 0) run.lyingAt = positionOf(figure);
      run.lyingHeadMost = std::max(run.lyingHeadMost, headHeight(figure));
      run.lyingMoved = std::max(run.lyingMoved, groundDistance(run.lyingAt, positionOf(figure)));
    }
    if (figure && run.levelEndedAt >= 0 && state->world->timer.scaledTotalF32 >= run.levelEndedAt + 0.5f) {
      ++run.afterEndFrames;
      run.afterEndHeadLeast = std::min(run.afterEndHeadLeast, headHeight(figure));
    }
    return figure;
  };
  game->afterUpdate = [&](int frame) {
    for (uint32_t key : {kKeyW, kKeyA, kKeyS, kKeyD, kKeyEnter, kKeySpace, kKeyP}) hold(key, false);
    if (!walked) moves.letGo();
    walked = false;
    if (frame >= maxFrames) hxAppCloseAllWindows();
    if (frame == 2) {
      if (hxGameStateMainMenu* menu = game->menu()) hxGameStateMainMenu::continueGame(menu);
      return;
    }
    hxGameState* top = game->topState();
    if (fighting && dynamic_cast<hxGameStateMainMenu*>(top)) {
      run.mainMenuAfter = true;
      hxAppCloseAllWindows();
      return;
    }
    if (auto* chapter = dynamic_cast<hxGameStateChapterStart*>(top)) {
      if (fighting || game->context->levelIndex != levelIndex) {
        run.chapterStartAfter = true;
        run.levelAfter = game->context->levelIndex;
        hxAppCloseAllWindows();
        return;
      }
      // START is the list's first choice: Space pressed one frame in ten.
      hold(kKeySpace, !chapter->leaving && frame % 10 == 5);
      return;
    }
    if (fighting && dynamic_cast<hxGameStateCutScene*>(top)) {
      run.cutSceneAfter = true;
      run.levelAfter = game->context->levelIndex;
      hxAppCloseAllWindows();
      return;
    }
    auto* state = dynamic_cast<hxGameStateCombat*>(top);
    if (!state || !state->world || !state->player) return;
    fighting = true;
    combos.attach(state);
    run.comboHits = combos.hits + int(state->comboCount);
    run.companionFlag = run.companionFlag || state->hud.chr02Present != 0;
    run.companionFrameShown =
        run.companionFrameShown || (state->hud.chr02Frame && state->hud.chr02Frame->colour[3] > 0);
    run.areaResultShown = run.areaResultShown || state->hud.areaResult.shown;
    const hxHudAreaResult& areaPanel = state->hud.areaResult;
    if (areaPanel.shown && areaPanel.areaNumber && areaPanel.comboNumber) {
      const int number = reinterpret_cast<hxUIItemNumber*>(areaPanel.areaNumber)->value;
      if (run.areaPanels.empty() || run.areaPanels.back().area != number)
        run.areaPanels.push_back({number, reinterpret_cast<hxUIItemNumber*>(areaPanel.comboNumber)->value, frame});
    }
    if (state->hud.areaResult.shown && run.firstPanelAt < 0) run.firstPanelAt = frame;
    if (run.firstPanelAt >= 0 && run.musicOffAfterPanel < 0 && !(state->bgmVoice && state->bgmVoice->playing))
      run.musicOffAfterPanel = frame - run.firstPanelAt;
    if (state->hud.chapterResult.shown && run.chapterPanelAt < 0) {
      run.chapterPanelAt = frame;
      run.areaPanelUnderChapter = state->hud.areaResult.shown != 0;
    }
    run.chapterResultShown = run.chapterResultShown || state->hud.chapterResult.shown;
    if (state->levelEnded && !run.levelEnded) run.playerHits = int(scriptField(state->player, "hits"));
    hxHudBossBar& bar = state->hud.bossBar;
    if (bar.hpBar && (run.bossBarFill.empty() || run.bossBarFill.back() != bar.hpBar->end) &&
        (run.bossBarShown || bar.alphaTarget > 0))
      run.bossBarFill.push_back(bar.hpBar->end);
    const hxHudChapterResult& panel = state->hud.chapterResult;
    if (state->levelEnded) {
      if (panel.shown && panel.comboNumber && panel.damageNumber) {
        run.panelCombo = reinterpret_cast<hxUIItemNumber*>(panel.comboNumber)->value;
        run.panelDamage = -reinterpret_cast<hxUIItemNumber*>(panel.damageNumber)->value;
      }
      run.bossDefeated = state->totals.bossDefeated;
      run.levelDeaths = state->totals.deaths;
      if (panel.shown) run.noDeathLine = (panel.flags & ChapterBonusNoContinue) != 0;
      run.bossBarHiddenAfter = bar.alphaTarget == 0.0f;
      if (state->world->cameraBlender && run.chapterResultShown && run.bossCameraWeightAfter < 0)
        run.bossCameraWeightAfter = state->world->cameraBlender->bossWeight;
      hxUIItem* line = panel.bonusLines[2];
      run.bossBonusLine = run.bossBonusLine || ((panel.flags & ChapterBonusBoss) && panel.lineBonus[2] == 5000 &&
                                                line && line->parent && line->colour[3] == 1.0f);
    }
    const bool lastAreaEnded = state->segments.size >= area.segments.size() && !state->currentSegment;
    if (lastAreaEnded && areaPanel.shown && lastPanelAt < 0) lastPanelAt = frame;
    if (leave != Leave::None && lastPanelAt >= 0 && frame >= lastPanelAt + 60) {
      if (!run.leftDuringAreaPanel) {
        run.leftDuringAreaPanel = areaPanel.shown != 0;
        run.chapterPanelBeforeLeave = run.chapterResultShown;
        run.soulsAtLeave = int32_t(state->souls);
        run.areaPanelSouls = areaPanel.comboBonus + areaPanel.damageBonus + areaPanel.timeBonus + areaPanel.gradeBonus;
        run.chapterSoulsDue = state->chapterSouls().total();
        switch (leave) {
          case Leave::QuitQuestion: hxGameAction::onQuitConfirm(game); break;
          case Leave::WindowClose: hxAppCloseAllWindows(); break;
          case Leave::PauseMenuQuit: hold(kKeyP, true), pausedToLeave = true; break;
          case Leave::None: break;
        }
      } else if (pausedToLeave && state->paused && state->hud.pauseMenu.open >= 1.0f) {
        hxCombatPauseQuitToMenu(state);
        pausedToLeave = false;
      }
      return;
    }
    if (state->levelEnded) {
      run.levelEnded = true;
      if (run.levelEndedAt < 0) run.levelEndedAt = state->world->timer.scaledTotalF32;
      if (hxGameEntity* companion = state->world->getDynamicEntity(hxCompanionEntityName);
          companion && state->hud.chapterResult.shown) {
        ++run.companionRestFrames;
        const Matrix4x4* w = companion->getWorldTransform();
        run.companionJointTurn = std::max(run.companionJointTurn, jointTurnFromRest(companion));
        run.companionFacingTurn =
            std::max(run.companionFacingTurn, groundAngle(w ? w->m[8] : 0, w ? w->m[10] : 0,
                                                          scriptField(state->player, "facingX"),
                                                          scriptField(state->player, "facingZ")));
      }
      // The level may end in the frame its last foe leaves the world.
      run.enemiesLeft = int(std::count_if(enemies.begin(), enemies.end(), [&](const std::string& name) {
        return state->world->getDynamicEntity(name.c_str()) != nullptr;
      }));
      if (run.enemiesLeft == 0 && run.lastFoeGoneAt < 0) run.lastFoeGoneAt = frame;
      watchDownFigure(state, state->world->getDynamicEntity(hxCompanionEntityName));
      // The panels on: Space pressed one frame in ten until the state leaves.
      hold(kKeySpace, !state->leaving && frame % 10 == 5);
      return;
    }
    ++run.fightFrames;
    hxGameWorld* world = state->world;
    int smoke = 0;
    const auto count = [&](const hxParticleEffect&, const hxParticleEmitter& emitter) { smoke += int(emitter.count); };
    forEachSmokeEmitter(game->gfxEngine.textureCache, world->particleSystem, count);
    run.smokeAlive = std::max(run.smokeAlive, smoke);
    if (const hxGfxCamera* camera = state->frameCamera()) {
      const float beyond = std::max(std::fabs(camera->eye.x), std::fabs(camera->eye.z)) - hxSampleArenaHalf;
      if (beyond > run.eyeBeyondWalls) run.eyeBeyondWalls = beyond, run.eyeBeyondWallsAt = run.fightFrames;
    }
    run.bossBarShown = run.bossBarShown || bar.alphaTarget == 1.0f;
    if (run.bossBarShown && run.bossWokeAt < 0) run.bossWokeAt = run.fightFrames;
    if (bar.alphaTarget == 1.0f && !bossFighting) lastWake = run.fightFrames;
    bossFighting = bar.alphaTarget == 1.0f && !state->totals.bossDefeated;
    hxGameEntity* boss = bossName.empty() ? nullptr : world->getDynamicEntity(bossName.c_str());
    if (const hxGfxCamera* camera = state->frameCamera();
        camera && boss && bossFighting && scriptField(boss, "HP") > 0 && run.fightFrames >= lastWake + 60) {
      ++run.bossSightFrames;
      const std::string fault = bothInSight(*camera, state->player, "the player", boss, "the boss");
      if (!fault.empty() && run.bossSightFaults++ == 0)
        run.bossSightFault = fault + " (fight frame " + std::to_string(run.fightFrames) + ", " +
                             std::to_string(run.fightFrames - lastWake) + " after the wake)";
    }
    if (run.bossBarShown && !state->totals.bossDefeated) {
      ++run.bossFightFrames;
      const hxGfxCamera* camera = state->frameCamera();
      for (const hxSampleSolidBox& box : solids) {
        const float room = camera ? hxSampleSolidDistance(box, camera->eye) - camera->near : 1e9f;
        if (room <= 0 && run.solidFault.empty()) {
          char said[160];
          std::snprintf(said, sizeof(said), "fight frame %d: %s lies %.3f m from the eye at (%.2f, %.2f, %.2f)",
                        run.fightFrames, box.name.c_str(), double(room + camera->near), double(camera->eye.x),
                        double(camera->eye.y), double(camera->eye.z));
          run.solidFault = said;
        }
        run.solidRoom = std::min(run.solidRoom, room);
      }
    }
    if (run.musicFrom < 0 && state->bgmVoice && state->bgmVoice->playing) run.musicFrom = run.fightFrames;
    if (world->cameraBlender) run.bossCameraWeightMax = std::max(run.bossCameraWeightMax, world->cameraBlender->bossWeight);
    const float elapsed = world->timer.scaledTotalF32 - state->totals.startTime;
    const hxGameWorldSaveLoader* store = game->engineSystems.saveLoader;
    hxGameEntity* companion = world->getDynamicEntity(hxCompanionEntityName);
    const hxGameWorldSaveLoaderEntry* record = store ? store->findEntry(hxCombatCheckpointRecordName) : nullptr;
    const char* place = record ? record->getStr(hxFourCC("ckPt")) : nullptr;
    if (place && run.firstPlaceAt < 0) {
      run.firstPlace = place;
      run.firstPlaceAreas = record->has(hxFourCC("area")) ? record->getS32(hxFourCC("area")) : -1;
      run.firstPlaceAt = run.fightFrames;
    }
    if (place && recordPlace != place) {
      recordPlace = place;
      hpAtLastPass = scriptField(state->player, "HP");
      companionHPAtLastPass = scriptField(companion, "HP");
    }
    if (!run.checkpointPassed && namesAPost(area, place)) {
      run.checkpointPassed = true;
      run.passTotals = state->totals;
      run.passElapsed = elapsed;
    }
    if (restartAfter) {
      const uint64_t areas = restart.areasBegun >= 0 ? uint64_t(restart.areasBegun) : restart.passed ? 2 : 1;
      const bool due = run.fightFrames >= 2 && run.checkpointPassed == restart.passed && state->segments.size == areas;
      hxGameEntity* enemy = world->getDynamicEntity(restartAfter);
      if (due && !run.restarted && !state->playerDownFlag && (!enemy || scriptField(enemy, "HP") < restart.belowHP)) {
        switch (restart.down) {
          case Down::PauseRestart:
            setScriptField(state->player, "HP", 0.5f * scriptField(state->player, "HP"));
            p.expectEq(hxCombatPauseRestartCheckpoint(state), 1, "the pause menu offers the restart");
            break;
          case Down::PlayerFalls: setScriptField(state->player, "HP", 0); break;
          case Down::CompanionFalls: setScriptField(companion, "HP", 0); break;
        }
        if (restart.down != Down::PauseRestart && run.downAt < 0) run.downAt = world->timer.scaledTotalF32;
      }
      hxGameEntity* downFigure = watchDownFigure(state, companion);
      const float now = world->timer.scaledTotalF32;
      const bool music = state->bgmVoice && state->bgmVoice->playing;
      if ((run.restarted || state->playerDownFlag) && !music) run.musicOffAfterRestart = true;
      if (run.musicOffAfterRestart && music && run.musicAgainAfter < 0) run.musicAgainAfter = run.framesSinceRestore;
      if (state->playerDownFlag && !downBefore) ++run.downs;
      downBefore = state->playerDownFlag != 0;
      if (state->playerDownFlag) {
        run.restarted = true;
        run.restoredFromPost = -1;
        return;
      }
      if (run.restarted && run.restoredFromPost >= 0 && ++run.framesSinceRestore == 60) {
        run.settledY = positionOf(state->player).y;
        if (world->cameraBlender) run.zonesAfterRestore = int(world->cameraBlender->zoneHandles.size);
      }
      if (run.restarted && run.restoredFromPost < 0) {
        // The first frame after the restore.
        run.restoredTotals = state->totals;
        run.restoredElapsed = elapsed;
        run.restoredSegments = uint32_t(state->segments.size);
        run.restoredAt = positionOf(state->player);
        run.restoredFromPost = groundDistance(run.restoredAt, positionOf(world->getDynamicEntity(hxSampleCheckpointName)));
        run.hpAtPass = hpAtLastPass;
        run.companionHPAtPass = companionHPAtLastPass;
        run.restoredPlayerHP = scriptField(state->player, "HP");
        run.restoredCompanionHP = scriptField(companion, "HP");
        run.restoredAtFrame = frame;
        run.restoredTime = now;
        hitsAtRestore = scriptField(state->player, "hits");
        for (const std::string& name : enemies) {
          hxGameEntity* enemy = world->getDynamicEntity(name.c_str());
          run.restoredHP.push_back(enemy ? scriptField(enemy, "HP") : -1.0f);
          run.restoredFoesAt.push_back(positionOf(enemy));
          run.restoredAsleep.push_back(scriptFlag(enemy, "asleep"));
        }
      }
      if (run.restarted) run.fightAfterRestore = now - run.restoredTime;
      if (downFigure && run.restarted && now >= run.restoredTime + 0.5f) {
        ++run.standingFrames;
        run.standingHeadLeast = std::min(run.standingHeadLeast, headHeight(downFigure));
      }
      if (run.restarted) {
        run.walkedAfterRestore = std::max(run.walkedAfterRestore, groundDistance(run.restoredAt, positionOf(state->player)));
        run.hitsAfterRestore = int(scriptField(state->player, "hits") - hitsAtRestore);
      }
      // After a down other than the restart, a second after the restore: P opens the pause menu
      // (within two seconds), and P again closes it. Nothing else is held meanwhile: over the menu
      // the move and attack keys choose its rows.
      if (run.restarted && restart.down != Down::PauseRestart && pauseStep < 3) {
        if (pauseStep == 0 && run.framesSinceRestore >= 60) {
          hold(kKeyP, true);
          pauseStep = 1;
          return;
        }
        if (pauseStep == 1 && state->paused && state->hud.pauseMenu.open >= 1.0f) {
          run.pauseMenuOpened = true;
          hold(kKeyP, true);
          pauseStep = 2;
        } else if ((pauseStep == 2 && !state->paused) || run.framesSinceRestore >= 60 + 120) {
          pauseStep = 3;
        }
        if (pauseStep == 1 || pauseStep == 2) return;
      }
    }
    run.playerLost = std::max(run.playerLost, state->totals.damage);
    const float playerHP = scriptField(state->player, "HP");
    if (lastPlayerHP >= 0 && playerHP < lastPlayerHP) run.strikesOnPlayer.push_back(frame);
    lastPlayerHP = playerHP;
    const float playerHits = scriptField(state->player, "hits");
    if (playerHits > lastPlayerHits) playerHitFrames.push_back(frame);
    lastPlayerHits = std::max(lastPlayerHits, playerHits);
    if (run.restoredAtFrame >= 0 && !run.strikesOnPlayer.empty() && run.strikesOnPlayer.back() == frame &&
        frame > run.restoredAtFrame)
      ++run.strikesOnPlayerAfterRestore;
    if (companion) {
      run.closestCompanion = std::min(run.closestCompanion, distance(state->player, companion));
      const float hp = scriptField(companion, "HP");
      if (run.restoredAtFrame >= 0 && frame > run.restoredAtFrame && hp < run.restoredCompanionHP)
        run.companionStruckSinceRestore = true;
      if (lastCompanionHP >= 0 && hp < lastCompanionHP) run.strikesOnCompanion.push_back(frame);
      lastCompanionHP = hp;
      companionMax = std::max(companionMax, hp);
      run.companionLost = std::max(run.companionLost, companionMax - hp);
    }
    for (size_t k = 0; k < enemies.size(); ++k) {
      hxGameEntity* enemy = world->getDynamicEntity(enemies[k].c_str());
      if (!enemy) continue;
      const float hp = scriptField(enemy, "HP");
      if (lastHP[k] < 0) startAt[k] = positionOf(enemy);
      // The companion's strike may land in the frame of one of the player's.
      if (lastHP[k] >= 0 && std::fmod(lastHP[k] - hp, hxSamplePlayerDamage) == 0.5f * hxSamplePlayerDamage)
        ++run.companionHits;
      if (run.restoredAtFrame >= 0 && frame > run.restoredAtFrame && lastHP[k] >= 0 && hp < lastHP[k] &&
          !run.companionStruckSinceRestore)
        ++run.foeLossesBeforeCompanionStruck;
      lastHP[k] = hp;
      const Vector3 q = positionOf(enemy);
      run.enemyWalked = std::max(run.enemyWalked, std::sqrt((q.x - startAt[k].x) * (q.x - startAt[k].x) +
                                                            (q.z - startAt[k].z) * (q.z - startAt[k].z)));
    }
    if (!run.bossBarShown) {
      if (run.fightFrames == 1) playerStart = positionOf(state->player);
      run.steppedBeforeWake = std::max(run.steppedBeforeWake, groundDistance(playerStart, positionOf(state->player)));
      if (hxGameEntity* companion = world->getDynamicEntity(hxCompanionEntityName)) {
        if (run.fightFrames == 1) companionStart = positionOf(companion);
        run.companionBeforeWake = std::max(run.companionBeforeWake, groundDistance(companionStart, positionOf(companion)));
      }
    }
    if (stance == Stance::StillAfterRestore && run.restarted) {
      if (run.framesSinceRestore >= kStillAfterRestoreFrames) hxAppCloseAllWindows();
      return;
    }
    hxGameEntity *nearest = nullptr, *nearestAwake = nullptr;
    run.enemiesLeft = 0;
    for (const std::string& name : enemies) {
      hxGameEntity* enemy = world->getDynamicEntity(name.c_str());
      if (!enemy) continue;
      ++run.enemiesLeft;
      if (!nearest || distance(state->player, enemy) < distance(state->player, nearest)) nearest = enemy;
      if (scriptFlag(enemy, "asleep") != 1 &&
          (!nearestAwake || distance(state->player, enemy) < distance(state->player, nearestAwake)))
        nearestAwake = enemy;
    }
    if (nearestAwake) nearest = nearestAwake;
    if (run.enemiesLeft > 0) run.lastFoeGoneAt = -1;
    if (run.enemiesLeft == 0 && run.lastFoeGoneAt < 0) run.lastFoeGoneAt = frame;
    const Vector3 a = positionOf(state->player);
    const uint64_t ended = state->segments.size;
    const bool firstEnded = ended >= 1 && !(ended == 1 && state->currentSegment);
    if (leg < route.points.size() && (!route.afterFirstArea || firstEnded)) {
      const float dx = route.points[leg][0] - a.x, dz = route.points[leg][1] - a.z;
      if (std::fabs(dx) <= 0.3f && std::fabs(dz) <= 0.3f)
        ++leg;
      else
        walkToward(state->frameCamera(), dx, dz);
      return;
    }
    // Between a segment that passes a checkpoint and the next the checkpoint's post is where to go.
    if (!run.checkpointPassed && !state->currentSegment && ended >= 1 && ended <= area.segments.size() &&
        !area.segments[ended - 1].checkpoint.empty() && route.points.empty())
      nearest = world->getDynamicEntity(area.segments[ended - 1].checkpoint.c_str());
    if (!nearest) return;
    const Vector3 b = positionOf(nearest);
    const float dx = b.x - a.x, dz = b.z - a.z;
    const bool inReach = std::sqrt(dx * dx + dz * dz) <= hxSampleReach;
    if (stance == Stance::StepBackThenStand && run.fightFrames <= kStepBackFrames) {
      walk(moves.keys(state->frameCamera(), {.down = true}));
    } else if (stance == Stance::StepBackThenStand && run.fightFrames <= kStepBackFrames + kTurnFrames) {
      walkToward(state->frameCamera(), dx, dz);
    } else if (stance == Stance::HoldGround) {
      if (inReach && frame % 20 == 10) walkToward(state->frameCamera(), dx, dz);  // a tap turns the player to it
      hold(kKeyEnter, inReach && frame % 20 == 0);
    } else if (stance == Stance::StandStill || stance == Stance::StepBackThenStand ||
               (stance == Stance::AwaitTheBoss && run.bossBarShown)) {
      hold(kKeyEnter, inReach && frame % 20 == 0);
    } else if (std::sqrt(dx * dx + dz * dz) > 0.75f * hxSampleReach) {
      walkToward(state->frameCamera(), dx, dz);
    } else {
      hold(kKeyEnter, frame % 20 == 0);
    }
  };
  game->beforeRelease = [&] { game->stateManager.releaseAll(); };
  LogCapture log;
  p.expectEq(hxAppMain(game), 0, "exit code");
  delete game;
  std::string onsets;
  for (const auto& [what, frames] : {std::pair{"strike on the player", &run.strikesOnPlayer},
                                     std::pair{"strike on the companion", &run.strikesOnCompanion},
                                     std::pair{"player's hit", &playerHitFrames}})
    for (int frame : *frames) {
      const int onset = sounds.onsetWithin(frame, 2);
      onsets += std::string(" ") + what + " " + std::to_string(frame) + "->" + std::to_string(onset) + ",";
      if (onset < 0)
        run.unheard.push_back(std::string(what) + " in frame " + std::to_string(frame) + " (change energy " +
                              sounds.around(frame - 3, frame + 2) + ")");
    }
  std::fprintf(stderr, "area %d: the fight's sounds' onsets (frame->frame):%s\n", area.number, onsets.c_str());
  std::fprintf(stderr,
               "area %d: %d fight frames, level ended %d, panels %d %d, companion flag %d (closest %.2f m), chapter "
               "start after %d at level %d; enemies walked %.2f m, took %.0f from the player and %.0f from the "
               "companion; companion hits %d, combo hits %d, player hits %d\n",
               area.number, run.fightFrames, run.levelEnded, run.areaResultShown, run.chapterResultShown,
               run.companionFlag, double(run.closestCompanion), run.chapterStartAfter, run.levelAfter,
               double(run.enemyWalked), double(run.playerLost), double(run.companionLost), run.companionHits,
               run.comboHits, run.playerHits);
  for (const std::string& line : log.messages()) {
    if (!damage.file.empty() && line.find(" cannot be played (") != std::string::npos) {
      std::fprintf(stderr, "logged: %s", line.c_str());
      run.unplayableLines.push_back(line);
      continue;
    }
    if (!damage.file.empty() && line.rfind("SampleLevel: ", 0) == 0) {
      std::fprintf(stderr, "logged: %s", line.c_str());
      run.levelLines.push_back(line);
      continue;
    }
    if (!damage.file.empty() && line.find(damage.file) != std::string::npos) {
      std::fprintf(stderr, "logged: %s", line.c_str());
      ++run.damageLines;
      continue;
    }
    if (!damage.file.empty() && line.find("without a sound") != std::string::npos) {
      std::fprintf(stderr, "logged: %s", line.c_str());
      run.soundlessLines.push_back(line);
      continue;
    }
    const bool bad = line.find("script") != std::string::npos || line.find("Lua") != std::string::npos ||
                     line.find("cannot be played") != std::string::npos || missingOrRefused(line);
    p.expectTrue(!bad, ("logged: " + line).c_str());
  }
  return run;
}

// The area chapter-number in the area table, or null (a failure).
const hxSampleArea* areaAt(Problems& p, int chapter, int number) {
  if (const hxSampleArea* a = hxSampleAreaAt(chapter, number)) return a;
  p.expectTrue(false, "area " + hxSampleAreaLabel(chapter, number) + " is in the area table");
  return nullptr;
}

// A restore cuts the camera to the player's new place and resets the blender's zones; the hall's
// zone, which the player stands in, holds again a second later, so the follow camera, low behind
// the player, is not what the rest of the fight shows.
void expectTheZoneBackAfterTheRestore(Problems& p, const Run& run) {
  std::fprintf(stderr, "camera zones a second after the restore: %d\n", run.zonesAfterRestore);
  p.expectTrue(run.zonesAfterRestore >= 1, "the hall's camera zone holds again after the restore");
}

// A restore gives the player back the health it had when the checkpoint it returns to was passed
// (the restart had halved it, a death taken it all).
void expectTheHealthSavedThere(Problems& p, const Run& run) {
  std::fprintf(stderr, "the player's health at the checkpoint %.1f, after the restore %.1f\n", double(run.hpAtPass),
               double(run.restoredPlayerHP));
  p.expectTrue(run.hpAtPass > 0, "the player stands at the checkpoint");
  p.expectEq(run.restoredPlayerHP, run.hpAtPass, "the player's health after the restore is that at the checkpoint");
}

// What every area's run comes to: the checkpoint at its start passed in the world's first step,
// before any area began, its enemies down, both panels, and the level after it in the game's level
// table next (its chapter start, or the cut-scene that follows the chapter's last area), written
// to game.sav.
void expectPlayedToTheNextLevel(Problems& p, const Run& run, int32_t levelIndex, const TempDir& saves) {
  // The fight's first frame shows the state as it was pushed; the world's first step comes in its second.
  p.expectEq(run.firstPlace, std::string(hxSampleStartCheckpointName), "the first checkpoint passed is the start's");
  p.expectEq(run.firstPlaceAt, 2, "in the world's first step");
  p.expectEq(run.firstPlaceAreas, 0, "before any area began");
  p.expectTrue(run.levelEnded, "the level ends");
  p.expectEq(run.enemiesLeft, 0, "every enemy is down");
  p.expectTrue(run.areaResultShown, "the area-result panel");
  p.expectTrue(run.chapterResultShown, "the chapter-result panel");
  hxGameStateKind next = hxGameStateKind::MainMenu;
  p.expectTrue(hxGetLevelKind(levelIndex + 1, &next), "the level table has a level after the area");
  if (next == hxGameStateKind::CutScene) {
    p.expectTrue(run.cutSceneAfter, "the cut-scene state next");
  } else {
    p.expectTrue(run.chapterStartAfter, "the next chapter start");
  }
  p.expectEq(run.levelAfter, levelIndex + 1, "of the next level");
  const SavedPayload<hxSaveGame> saved = readGameSave(saveFile(saves, hxGameSaveFileName));
  if (p.expectRead(saved)) p.expectEq(saved.payload.levelIndex, levelIndex + 1, "game.sav's level index");
}

// Area 1-2: two grunts run by their tree and the companion at the player's side, the fight heard.
void expectSecondHall(Problems& p, const Run& run) {
  p.expectTrue(run.fightFrames < 60 * 90, "within a minute and a half");
  p.expectTrue(run.companionFlag, "the HUD's companion flag");
  p.expectTrue(run.companionFrameShown, "the HUD's companion frame");
  p.expectTrue(run.enemyWalked > 1.0f, "the grunts' trees walk them up");
  p.expectTrue(run.playerLost + run.companionLost > 0, "the grunts' strikes land");
  p.expectTrue(run.strikesOnPlayer.size() + run.strikesOnCompanion.size() > 0, "and are counted");
  for (const std::string& what : run.unheard) p.expectTrue(false, ("no sound begins within two frames of the " + what).c_str());
  p.expectTrue(run.companionHits > 0, "the companion strikes for half the player's damage");
  p.expectEq(run.comboHits, run.playerHits, "only the player's hits count as combo hits");
  p.expectTrue(run.closestCompanion < 4.0f, "the companion keeps near the player");
}

// From a second after each wake, in every frame of the boss fight, the player and the boss both
// whole in the picture, neither covering the other's head.
void expectBothInSightThroughTheBossFight(Problems& p, const Run& run) {
  std::fprintf(stderr, "the boss fight: %d frames from a second after a wake, %d with a figure out of sight%s%s\n",
               run.bossSightFrames, run.bossSightFaults, run.bossSightFaults ? ", first: " : "",
               run.bossSightFault.c_str());
  p.expectTrue(run.bossSightFrames > 0, "the boss fight is seen");
  p.expectTrue(run.bossSightFaults == 0, "both figures in sight through the boss fight: " + run.bossSightFault);
}

// Area 1-4: the boss wakes as the player comes near; its bar shows, drains with each hit (the
// player's and the companion's) to 0 and hides, the boss camera blends in to weight 1 and back
// to 0; the boss counts as defeated, so the chapter panel shows the boss-defeated line; the
// companion, keeping back, does not fall.
void expectBossFight(Problems& p, const Run& run) {
  std::fprintf(stderr, "area 4: boss bar shown %d, %zu fills, hidden after %d; camera weight max %.3f, after %.3f; "
               "defeated %u, bonus line %d; the camera's eye at most %.2f m past the walls (fight frame %d)\n",
               run.bossBarShown, run.bossBarFill.size(), run.bossBarHiddenAfter, double(run.bossCameraWeightMax),
               double(run.bossCameraWeightAfter), run.bossDefeated, run.bossBonusLine, double(run.eyeBeyondWalls),
               run.eyeBeyondWallsAt);
  p.expectTrue(run.fightFrames < 60 * 90, "within a minute and a half");
  p.expectTrue(run.bossBarShown, "the boss bar is shown");
  // Full at the start, then one value per hit, each lower, the last 0.
  p.expectTrue(run.bossBarFill.size() >= 3 && run.bossBarFill.front() == 1.0f, "the bar starts full");
  for (size_t k = 1; k < run.bossBarFill.size(); ++k)
    p.expectTrue(run.bossBarFill[k] < run.bossBarFill[k - 1], "each hit lowers the bar");
  p.expectTrue(!run.bossBarFill.empty() && run.bossBarFill.back() == 0.0f, "the bar drains to 0");
  // 120 HP: twelve light hits of the player (10 each), fewer by one for every two of the
  // companion's (5 each).
  p.expectTrue(run.playerHits >= 8 && run.playerHits <= 12, "about twelve light hits of the player");
  p.expectTrue(run.bossBarHiddenAfter, "the bar is hidden");
  p.expectEq(run.bossCameraWeightMax, 1.0f, "the boss camera blends in fully");
  p.expectEq(run.bossCameraWeightAfter, 0.0f, "and out again");
  p.expectEq(run.bossDefeated, 1u, "totals.bossDefeated");
  p.expectTrue(run.bossBonusLine, "the boss-defeated line of the chapter panel");
  p.expectTrue(run.companionHits > 0, "the companion helps");
  p.expectEq(run.companionLost, 0.0f, "the companion keeps back from the boss");
  // The fight camera, and the boss camera that takes over from it, look at the fight from within
  // the arena: never from behind its walls.
  p.expectTrue(run.eyeBeyondWalls < -1e-3f, "the camera stays within the arena's walls");
  p.expectTrue(run.playerLost > 0, "the boss's strikes land");
  expectBothInSightThroughTheBossFight(p, run);
  // The fight over, the companion stands at rest beside the player: her figure idles (no swing or
  // recoil held: the idle clip's breath turns a joint 8 degrees at most, an arm's 5 on the spine's
  // 3) and she faces the way the player faces, not the place where her last foe stood.
  std::fprintf(stderr, "area 4: the companion after the fight, %d frames: joints at most %.1f degrees from rest, "
               "her front at most %.1f degrees from the player's\n",
               run.companionRestFrames, double(run.companionJointTurn), double(run.companionFacingTurn));
  p.expectTrue(run.companionRestFrames >= 30, "the companion is watched under the chapter's panel");
  p.expectTrue(run.companionJointTurn <= 10.0f, "the companion's figure stands at rest");
  p.expectTrue(run.companionFacingTurn <= 10.0f, "the companion faces the way the player faces");
}

// What a sample area's run shows beyond the end every area comes to, by its label.
struct AreaSpecifics {
  const char* label;
  void (*expect)(Problems& p, const Run& run);
};
constexpr AreaSpecifics kSpecifics[] = {{"1-2", expectSecondHall}, {"1-4", expectBossFight}};

// Every record of the sample, played from a save at its level to the level after it (area 1-3
// passing its checkpoint on the way), with its smoke alive, its music faded out after its first
// end, and what its own area shows.
size_t gRecord = 0;

void everyRecord(Problems& p, const TempDir& saves) {
  const hxSampleArea& area = hxSampleAreas()[gRecord];
  const int32_t level = hxSampleAreaLevelIndex(area);
  const Run run = playArea(p, area, level);
  expectPlayedToTheNextLevel(p, run, level, saves);
  p.expectTrue(run.smokeAlive > 0, "the area's smoke is alive in its fight");
  // The area's end fades its music out at the state's fade speed, 2 a second: 30 steps.
  std::fprintf(stderr, "the music stopped %d frames after the first area-result panel\n", run.musicOffAfterPanel);
  p.expectTrue(run.musicOffAfterPanel >= 29 && run.musicOffAfterPanel <= 31,
               "the music fades out after the area's end");
  const std::string label = hxSampleAreaLabel(area.chapter, area.number);
  for (const AreaSpecifics& s : kSpecifics)
    if (label == s.label) s.expect(p, run);
}

class EveryRecordTest : public ::testing::TestWithParam<size_t> {};

TEST_P(EveryRecordTest, IsPlayedThroughBothPanelsToTheNextLevel) {
  gRecord = GetParam();
  EXPECT_IN_OWN_PROCESS(everyRecord);
}

INSTANTIATE_TEST_SUITE_P(SampleAreaRun, EveryRecordTest, ::testing::Range(size_t(0), hxSampleAreas().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           const hxSampleArea& area = hxSampleAreas()[info.param];
                           return "Area" + std::to_string(area.chapter) + "_" + std::to_string(area.number);
                         });

// What every run of area 1-2 comes to, whatever was damaged: both grunts down, both panels, and
// level 4's chapter start.
void expectArea2Ends(Problems& p, const Run& run) {
  p.expectTrue(run.levelEnded, "the level ends");
  p.expectEq(run.enemiesLeft, 0, "both grunts are down");
  p.expectTrue(run.areaResultShown && run.chapterResultShown, "both panels");
  p.expectTrue(run.chapterStartAfter, "the next chapter start");
  p.expectEq(run.levelAfter, 4, "of level 4");
}

// Both sides' strikes landed (the panel's COMBO and DAMAGE above 0), the boss fell within 30 s of
// waking and the area ended as ever.
void expectTheBossFellToThePlayer(Problems& p, const Run& run, int32_t level, const TempDir& saves) {
  p.expectTrue(run.panelCombo > 0, "the player's strikes land: the panel's COMBO above 0");
  p.expectTrue(run.panelDamage > 0, "the boss's strikes land: the panel's DAMAGE above 0");
  p.expectEq(run.bossDefeated, 1u, "the boss is defeated");
  p.expectTrue(run.bossFightFrames < 60 * 30, "within 30 s of waking");
  expectPlayedToTheNextLevel(p, run, level, saves);
}

// Area 1-4 played by a player who lets the boss come: once it wakes the player stands where it is
// and strikes only while the boss stands within its reach. The boss walks up into that reach and
// strikes from there, so the player's strikes land (the chapter panel's COMBO above 0), the boss's
// land too (its DAMAGE above 0), and the boss falls within 30 s of waking: its walk of 12 m at
// 1.5 m/s takes 8 s and twelve light hits, one every 20 frames, 4 s more; the companion's strikes
// alone (5 of its 120 every 1.5 s) would take 36 s.
void area4AwaitingTheBoss(Problems& p, const TempDir& saves) {
  const hxSampleArea* area = areaAt(p, 1, 4);
  if (!area) return;
  const int32_t level = hxSampleAreaLevelIndex(*area);
  const Run run = playArea(p, *area, level, {}, {}, kMaxFrames, Stance::AwaitTheBoss);
  std::fprintf(stderr, "area 4 awaiting the boss: panel COMBO %d, DAMAGE %d; the boss fell %d frames after waking\n",
               run.panelCombo, run.panelDamage, run.bossFightFrames);
  expectTheBossFellToThePlayer(p, run, level, saves);
}

TEST(SampleAreaRun, AreaOneFoursBossComesToAPlayerWhoWaitsAndBothStrikesLand) {
  EXPECT_IN_OWN_PROCESS(area4AwaitingTheBoss);
}

// Area 1-4 played by a player who takes no step from its start, where the boss stands half a metre
// beyond the distance it wakes at: the boss wakes once the area has been shown for
// hxSampleBossWakeSeconds (300 steps from its first), after the first view (the screen's
// fade-in, 0.5 s, and 180 frames more); its bar comes up in that frame, the area's music has
// played from the first. The companion keeps to the player's side meanwhile. The boss walks up
// (10.7 m at 1.5 m/s, 7.2 s), strikes, and falls to the player's strikes within 30 s of waking;
// the area ends as ever.
static_assert(hxSampleBossWakeSeconds * 60 > 30 + 180, "the boss sleeps through the first view");
void area4StandingStill(Problems& p, const TempDir& saves) {
  const hxSampleArea* area = areaAt(p, 1, 4);
  if (!area) return;
  const int32_t level = hxSampleAreaLevelIndex(*area);
  const Run run = playArea(p, *area, level, {}, {}, kMaxFrames, Stance::StandStill);
  std::fprintf(stderr,
               "area 4 standing still: the boss woke in fight frame %d, the music from %d; the player stepped "
               "%.3f m and the companion %.3f m before it; panel COMBO %d, DAMAGE %d; the boss fell %d frames "
               "after waking\n",
               run.bossWokeAt, run.musicFrom, double(run.steppedBeforeWake), double(run.companionBeforeWake),
               run.panelCombo, run.panelDamage, run.bossFightFrames);
  // The fight's first frame shows the state as it was pushed; the world's first step, the boss's
  // first update and the level script's first, comes in its second.
  const int wake = 2 + int(hxSampleBossWakeSeconds * 60);
  p.expectEq(run.bossWokeAt, wake, "the fight frame in which the boss wakes");
  p.expectEq(run.musicFrom, 2, "the music plays from the world's first step, long before the wake");
  p.expectTrue(run.steppedBeforeWake < 0.05f, "the player took no step");
  p.expectTrue(run.companionBeforeWake < 1.0f, "the companion stays at the player's side");
  expectBothInSightThroughTheBossFight(p, run);
  // The near plane cuts no wall or crate: the boss camera keeps its eye out of them by a near
  // plane's distance, and a box nearer would be drawn open, or seen through.
  std::fprintf(stderr, "area 4 standing still: the least room between the near plane and a solid box %.3f m\n",
               double(run.solidRoom));
  p.expectTrue(run.solidFault.empty(), "no wall or crate within the near plane's distance of the eye (" +
                                           run.solidFault + ")");
  expectTheBossFellToThePlayer(p, run, level, saves);
}

TEST(SampleAreaRun, AreaOneFoursBossWakesForAPlayerWhoNeverStepsAndFalls) {
  EXPECT_IN_OWN_PROCESS(area4StandingStill);
}

// Area 1-4 played by a player who steps back a metre from its start (a quarter second of the down
// key at 4 m/s), turns to face the boss and waits: the boss, then beyond the distance it wakes at,
// wakes by its timer, in the same fight frame as for a player who never steps, and walks up
// (13.3 m); from a second after the wake the player and the boss both show whole in every frame,
// neither covering the other's head, and the boss falls to the player's strikes within 30 s.
void area4SteppedBack(Problems& p, const TempDir& saves) {
  const hxSampleArea* area = areaAt(p, 1, 4);
  if (!area) return;
  const int32_t level = hxSampleAreaLevelIndex(*area);
  const Run run = playArea(p, *area, level, {}, {}, kMaxFrames, Stance::StepBackThenStand);
  std::fprintf(stderr, "area 4 stepped back: the boss woke in fight frame %d; the player stepped %.3f m before it\n",
               run.bossWokeAt, double(run.steppedBeforeWake));
  p.expectEq(run.bossWokeAt, 2 + int(hxSampleBossWakeSeconds * 60), "the fight frame in which the boss wakes");
  p.expectTrue(run.steppedBeforeWake > 0.5f, "the player stepped back");
  expectBothInSightThroughTheBossFight(p, run);
  expectTheBossFellToThePlayer(p, run, level, saves);
}

TEST(SampleAreaRun, AreaOneFoursBossShowsBesideAPlayerWhoSteppedBackBeforeItWoke) {
  EXPECT_IN_OWN_PROCESS(area4SteppedBack);
}

// Area 1-4 restarted from the pause menu once the boss has lost a fifth of its health: the
// checkpoint to return to is the level's start, so the level starts again: the player at its full
// health, the boss standing again where the level holds it, at full health, and its fight starts
// over when it wakes, its bar full again; the area ends as ever.
void area4Restarted(Problems& p, const TempDir& saves) {
  const hxSampleArea* area = areaAt(p, 1, 4);
  if (!area) return;
  const int32_t level = hxSampleAreaLevelIndex(*area);
  const Run run = playArea(p, *area, level, {"Boss", false, 0.8f * hxSampleBossHP});
  std::string fills;
  for (float f : run.bossBarFill) fills += " " + std::to_string(f);
  std::fprintf(stderr, "area 4 restarted: the boss's health after the restore %s; the bar's fills:%s\n",
               run.restoredHP.empty() ? "none" : std::to_string(run.restoredHP[0]).c_str(), fills.c_str());
  p.expectTrue(run.restarted, "the restart is taken");
  expectTheZoneBackAfterTheRestore(p, run);
  expectTheHealthSavedThere(p, run);
  p.expectTrue(run.restoredHP == std::vector<float>{hxSampleBossHP}, "the boss stands at full health again");
  // Where the level holds it, asleep: the restore has put it back from the player's side.
  Vector3 place{};
  for (const hxSampleLevelEntry& e : hxSampleAreaEntries(*area))
    if (std::strcmp(e.name, "Boss") == 0) place = {e.matrix.m[12], e.matrix.m[13], e.matrix.m[14]};
  const Vector3 at = run.restoredFoesAt.empty() ? Vector3{1e9f, 0, 0} : run.restoredFoesAt[0];
  std::fprintf(stderr,
               "area 4 restarted: the boss stands at (%.3f %.3f %.3f), the level holds it at (%.3f %.3f %.3f)\n",
               double(at.x), double(at.y), double(at.z), double(place.x), double(place.y), double(place.z));
  p.expectTrue(groundDistance(at, place) < 0.01f, "the boss stands where the level holds it");
  p.expectTrue(run.restoredAsleep == std::vector<int>{1}, "asleep");
  // The music, faded out with the screen, plays again as the level script starts the fight over,
  // half a second after the restore.
  std::fprintf(stderr, "area 4 restarted: the music again %d frames after the restore\n", run.musicAgainAfter);
  p.expectTrue(run.musicAgainAfter >= 0 && run.musicAgainAfter <= 31, "the music plays again half a second after");
  // The bar: full, lowered by the hits before the restart, full again when the boss wakes anew.
  const auto again = std::find(run.bossBarFill.begin() + 1, run.bossBarFill.end(), 1.0f);
  p.expectTrue(again != run.bossBarFill.end(), "the bar shows full again");
  for (auto k = again + (again != run.bossBarFill.end()); k < run.bossBarFill.end(); ++k)
    p.expectTrue(*k < *(k - 1), "each hit after the restart lowers the bar");
  p.expectEq(run.bossDefeated, 1u, "the boss is defeated");
  expectBothInSightThroughTheBossFight(p, run);
  expectPlayedToTheNextLevel(p, run, level, saves);
}

TEST(SampleAreaRun, AreaOneFourRestartedBeforeTheBossFellStartsItsFightOverAtFullHealth) {
  EXPECT_IN_OWN_PROCESS(area4Restarted);
}

// Takes a game started from a save at an area through the main menu's continue (in frame 2) and
// the chapter start's START (Space, one frame in ten) into the area's fight: its combat state,
// once it holds its world and its player; null before.
hxGameStateCombat* intoTheFight(TestGame* game, int frame) {
  if (frame == 2) {
    if (hxGameStateMainMenu* menu = game->menu()) hxGameStateMainMenu::continueGame(menu);
    return nullptr;
  }
  hxGameState* top = game->topState();
  if (auto* chapter = dynamic_cast<hxGameStateChapterStart*>(top)) {
    holdKey(game->inputSystem.keys, kKeySpace, !chapter->leaving && frame % 10 == 5);
    return nullptr;
  }
  auto* state = dynamic_cast<hxGameStateCombat*>(top);
  return state && state->world && state->player ? state : nullptr;
}

// ---- Area 1-4's wake seen from every place

// Where the player stands as the boss wakes (x, z): a grid over the arena, its middle, the middle of
// each wall (the north one behind the sleeping boss) and each rounded corner (against the middle
// piece of the bend), the player's capsule a tenth of a metre clear of the wall.
std::vector<std::array<float, 2>> wakePlaces() {
  const float clear = hxSampleCharacterRadius + 0.1f;
  const float wall = hxSampleArenaHalf - clear;
  // The bend's middle piece stands on its chord across the arc's middle third.
  const float inBend = hxSampleBendRadius * std::cos(3.14159265f / 4 / hxSampleBendPieces) - clear;
  const float corner = hxSampleArenaHalf - hxSampleBendRadius + inBend * 0.70710678f;
  std::vector<std::array<float, 2>> places;
  for (const float z : {-1.0f, 0.0f, 1.0f})
    for (const float x : {-1.0f, 0.0f, 1.0f})
      places.push_back({x * (x && z ? corner : wall), z * (x && z ? corner : wall)});
  return places;
}

// Which place of wakePlaces a place is, by the compass (the level's east, +x, on the hall cameras'
// left).
std::string wakePlaceName(const std::array<float, 2>& place) {
  const char* ns = place[1] > 0 ? "north" : place[1] < 0 ? "south" : "";
  const char* ew = place[0] > 0 ? "east" : place[0] < 0 ? "west" : "";
  if (*ns && *ew) return std::string("the ") + ns + "-" + ew + " corner";
  if (*ns || *ew) return std::string("the ") + ns + ew + " wall's middle";
  return "the middle";
}

// Puts a figure at (x, z) on the ground, as high and facing as it stood, before the world's next
// step.
void putFigureAt(hxGameEntity* figure, float x, float z) {
  if (const Matrix4x4* m = figure ? figure->getWorldTransform() : nullptr) {
    Matrix4x4 at = *m;
    at.m[12] = x, at.m[14] = z;
    figure->setWorldTransform(at);
  }
}

// Puts the player at a place and the companion a metre beside it, toward the arena's middle line.
void putWithCompanion(hxGameEntity* player, hxGameEntity* companion, const std::array<float, 2>& place) {
  putFigureAt(player, place[0], place[1]);
  putFigureAt(companion, place[0] + (place[0] > 0 ? -1.0f : 1.0f), place[1]);
}

// A box of the level (among hxSampleSolidBoxes) on the line from the camera's near plane to the
// feet, the middle or the head of the player or the companion, named; empty when none is. A crate,
// lower than a figure, may hide the feet of one standing close behind it, as any low thing in a
// hall does (the companion steps back from the boss until a crate stops her); a wall or a corner
// piece may not, nor a crate the middle or the head.
std::string sightLineFault(const hxGfxCamera& camera, const std::vector<hxSampleSolidBox>& solids,
                           hxGameEntity* player, hxGameEntity* companion) {
  const hxSampleFigureReach reach = hxSampleFigureBounds();
  const std::pair<const char*, hxGameEntity*> figures[] = {{"the player", player}, {"the companion", companion}};
  const std::pair<const char*, float> heights[] = {{"feet", reach.feet}, {"middle", 0.0f}, {"head", reach.headCentre}};
  for (const auto& [figure, entity] : figures) {
    if (!entity) return std::string(figure) + " is not in the world";
    for (const auto& [part, up] : heights) {
      const Vector3 at = pointOf(entity, {0, up, 0});
      for (const hxSampleSolidBox& box : solids) {
        const bool low = box.half.y < hxSampleCharacterCentre;  // lower than a figure
        if (low && up == reach.feet) continue;
        const float lo[3] = {-box.half.x, -box.half.y, -box.half.z}, hi[3] = {box.half.x, box.half.y, box.half.z};
        if (boxOnSegment(box.matrix, lo, hi, nearPlaneOn(camera, at), at))
          return box.name + " stands between the camera and " + figure + "'s " + part;
      }
    }
  }
  return "";
}

// That the boss is not whole in the picture, with its box there; empty when it is.
std::string bossWholeFault(const hxGfxCamera& camera, hxGameEntity* boss) {
  const PictureBox seen = figureBox(camera, boss);
  if (seen.whole()) return "";
  char extent[96];
  std::snprintf(extent, sizeof(extent), " (x %.2f to %.2f, y %.2f to %.2f)", double(seen.x0), double(seen.x1),
                double(seen.y0), double(seen.y1));
  return std::string("the boss is not whole in the picture") + extent;
}

// What is wrong with the picture of the boss fight: a box of the level before the player or the
// companion (sightLineFault), the boss not whole in the picture, or the player's feet below the
// top of the boss's bar (barTop, in the picture's coordinates); empty when nothing is.
std::string wakePictureFault(const hxGfxCamera& camera, const std::vector<hxSampleSolidBox>& solids,
                             hxGameEntity* player, hxGameEntity* companion, hxGameEntity* boss, float barTop) {
  if (std::string fault = sightLineFault(camera, solids, player, companion); !fault.empty()) return fault;
  if (std::string fault = bossWholeFault(camera, boss); !fault.empty()) return fault;
  const float feet = inPicture(camera, pointOf(player, {0, hxSampleFigureBounds().feet, 0})).y;
  if (feet < barTop) {
    char below[96];
    std::snprintf(below, sizeof(below), "the player's feet stand behind the boss's bar (at %.3f, its top at %.3f)",
                  double(feet), double(barTop));
    return below;
  }
  return "";
}

// One place's wake: the frames checked and those with a fault, and the first fault.
struct WakeSeen {
  int frames = 0, faults = 0;
  std::string fault;
};

// Area 1-4 from each place of wakePlaces in turn: the player (and the companion a metre beside it,
// toward the arena's middle line) put there as the level starts, standing still until the boss has
// woken (5 s after the start, or at once within 12 m of it) and walked up to within its reach, and
// a second more; then the restart from the checkpoint returns to the level's start, where the boss
// sleeps again. From a second after the wake, in every frame, no wall or prop of the level stands
// between the camera's near plane and the feet, the middle or the head of the player or the
// companion, the boss shows whole in the picture and the player's feet stand above the boss's bar
// (wakePictureFault).
void area4WakesFromEveryPlace(Problems& p, const TempDir&) {
  const hxSampleArea* area = areaAt(p, 1, 4);
  if (!area || !freshSampleForCase(p)) return;
  const int32_t level = hxSampleAreaLevelIndex(*area);
  const std::vector<std::array<float, 2>> places = wakePlaces();
  const std::vector<hxSampleSolidBox> solids = hxSampleSolidBoxes(hxSampleAreaEntries(*area));
  constexpr int kLookFrom = 60, kAfterReach = 60, kLongest = 60 * 16;
  auto* game = new TestGame;
  uint8_t* keys = game->inputSystem.keys;
  std::vector<WakeSeen> seen(places.size());
  size_t place = 0;
  bool putThere = false, down = false;
  int wokeAt = -1, reachedAt = -1;
  game->afterInit = [&] {
    game->context->levelIndex = level;
    p.expectTrue(hxWriteGameSave(game) && hxLoadGameSave(game, &game->fileSystem.heap), "a save at area 1-4");
  };
  game->afterUpdate = [&](int frame) {
    holdKey(keys, kKeySpace, false);
    if (frame >= 60 * 150) hxAppCloseAllWindows();
    hxGameStateCombat* state = intoTheFight(game, frame);
    if (!state || place >= places.size()) return;
    hxGameWorld* world = state->world;
    if (state->playerDownFlag) {
      down = true;
      return;
    }
    hxGameEntity* companion = world->getDynamicEntity(hxCompanionEntityName);
    hxGameEntity* boss = world->getDynamicEntity("Boss");
    if (!putThere || down) {
      // As the level starts (again): the two put at the place, before the world's next step.
      putWithCompanion(state->player, companion, places[place]);
      putThere = true, down = false, wokeAt = reachedAt = -1;
      return;
    }
    if (!boss) return;
    if (wokeAt < 0) {
      if (scriptFlag(boss, "asleep") == 0) wokeAt = frame;
      return;
    }
    const hxGfxCamera* camera = state->frameCamera();
    if (frame - wokeAt >= kLookFrom && camera) {
      WakeSeen& w = seen[place];
      ++w.frames;
      const hxUIItem* bar = state->hud.bossBar.hpBar ? &state->hud.bossBar.hpBar->image.base : nullptr;
      const float height = game->uiContext.screenSize.y;
      const float barTop = bar && height > 0 ? 1.0f - 2.0f * bar->position.y / height : -1.0f;
      const std::string fault = wakePictureFault(*camera, solids, state->player, companion, boss, barTop);
      if (!fault.empty() && w.faults++ == 0) {
        char when[96];
        std::snprintf(when, sizeof(when), " (%.2f s after the wake, the eye at %.2f %.2f %.2f)",
                      double(frame - wokeAt) / 60, double(camera->eye.x), double(camera->eye.y), double(camera->eye.z));
        w.fault = fault + when;
      }
    }
    const Vector3 a = positionOf(state->player), b = positionOf(boss);
    if (reachedAt < 0 && groundDistance(a, b) <= hxSampleBossReach) reachedAt = frame;
    const bool done = frame - wokeAt >= kLongest ||
                      (reachedAt >= 0 && frame - reachedAt >= kAfterReach && frame - wokeAt >= kLookFrom + kAfterReach);
    if (!done) return;
    if (++place == places.size()) {
      hxAppCloseAllWindows();
    } else {
      p.expectEq(hxCombatPauseRestartCheckpoint(state), 1, "the restart from the checkpoint is offered");
      putThere = false;
    }
  };
  game->beforeRelease = [&] { game->stateManager.releaseAll(); };
  p.expectEq(hxAppMain(game), 0, "exit code");
  delete game;
  for (size_t k = 0; k < places.size(); ++k) {
    const std::string where = "standing at (" + std::to_string(places[k][0]) + ", " + std::to_string(places[k][1]) + ")";
    std::fprintf(stderr, "area 4, the wake %s: %d frames seen, %d with a fault%s%s\n", where.c_str(), seen[k].frames,
                 seen[k].faults, seen[k].faults ? "; first: " : "", seen[k].fault.c_str());
    p.expectTrue(seen[k].frames >= kAfterReach, "the fight is seen after the wake " + where);
    p.expectTrue(seen[k].faults == 0,
                 "the figures stand clear of the walls and the boss whole " + where + ": " + seen[k].fault);
  }
}

TEST(SampleAreaRun, AreaOneFoursWakeFromEveryPlaceShowsTheFiguresClearOfTheWallsAndTheBossWhole) {
  EXPECT_IN_OWN_PROCESS(area4WakesFromEveryPlace);
}

// Area 1-4's boss fight with the player (and the companion a metre beside it, toward the arena's
// middle line) put at each place of wakePlaces, and 2 m in from each wall's middle, in turn and
// the boss, awake and its fight on, at each other place of wakePlaces: in every frame from 1 s to
// 3 s after the three are put there, the eye stands inside the hall (over its floor or a wall's
// top, where the south strip's cameras stand), no wall, corner piece or prop stands between the
// camera's near plane and the feet, the middle or the head of the player or the companion
// (sightLineFault), none between the player's middle and the eye, and with the player at the
// arena's middle the boss shows whole (put straight behind the hall's camera, at the south wall's
// middle, from 2 s: the framing draws the camera back at most 3 m, and the boss comes into the
// picture as it walks in). Against a wall or in a corner, with the boss across the arena, the
// player's view wins over framing the boss, which may be out of the picture until it comes nearer.
// The rows go place by place; where the player's place changes, the three stand at the row's
// places for 3 s unchecked first, as after a walk there (no one crosses the arena in a frame), and
// are put there again. Each put gives the three their health back, so that no strike fells one;
// the least share of the rows' pictures the hall fills (its floor, walls, corner pieces and crates
// before the ground beyond) is printed.
void area4FightFromEveryPlace(Problems& p, const TempDir&) {
  const hxSampleArea* area = areaAt(p, 1, 4);
  if (!area || !freshSampleForCase(p)) return;
  const int32_t level = hxSampleAreaLevelIndex(*area);
  const std::vector<std::array<float, 2>> places = wakePlaces();
  std::vector<std::array<float, 2>> playerPlaces = places;
  constexpr float kIn = hxSampleArenaHalf - 2;
  for (const std::array<float, 2>& in : {std::array<float, 2>{kIn, 0}, {-kIn, 0}, {0, kIn}, {0, -kIn}})
    playerPlaces.push_back(in);
  const std::vector<hxSampleLevelEntry> entries = hxSampleAreaEntries(*area);
  const std::vector<hxSampleSolidBox> solids = hxSampleSolidBoxes(entries);
  std::vector<Slab> hallBoxes, groundBoxes;
  const auto slabOfBox = [](const Matrix4x4& m, const Vector3& size) {
    const float half[3] = {size.x / 2, size.y / 2, size.z / 2};
    return slabOf(m, half);
  };
  for (const hxSampleLevelEntry& e : entries) {
    if (std::strcmp(e.templatePath, hxSampleFloorTemplate) == 0)
      hallBoxes.push_back(slabOfBox(e.matrix, hxSampleFloorSize));
    if (std::strcmp(e.templatePath, hxSampleGroundTemplate) == 0)
      groundBoxes.push_back(slabOfBox(e.matrix, hxSampleGroundSize));
  }
  for (const hxSampleSolidBox& box : solids) hallBoxes.push_back(slabOfBox(box.matrix, box.half * 2.0f));
  std::vector<const Slab*> hall, ground;
  for (const Slab& box : hallBoxes) hall.push_back(&box);
  for (const Slab& box : groundBoxes) ground.push_back(&box);
  p.expectTrue(hallBoxes.size() > solids.size() && ground.size() == 1, "the hall's floor and the ground beyond it");
  struct Row {
    size_t player, boss;
  };
  std::vector<Row> rows;
  size_t middle = playerPlaces.size();
  for (size_t i = 0; i < playerPlaces.size(); ++i) {
    if (playerPlaces[i][0] == 0 && playerPlaces[i][1] == 0) middle = i;
    for (size_t j = 0; j < places.size(); ++j)
      if (places[j] != playerPlaces[i]) rows.push_back({i, j});
  }
  const auto rowName = [&](const Row& r) {
    const std::string player = wakePlaceName(playerPlaces[r.player]);
    return "the player " + (r.player < places.size() ? "at " + player : "2 m in from " + player) + ", the boss at " +
           wakePlaceName(places[r.boss]);
  };
  constexpr int kLookFrom = 60, kLookTo = 180, kBehindTheCameraFrom = 120;
  auto* game = new TestGame;
  uint8_t* keys = game->inputSystem.keys;
  std::vector<WakeSeen> seen(rows.size());
  size_t row = 0;
  int putAt = -1;
  bool fightOn = false, fell = false, settling = false;
  float leastHall = 2;
  std::string leastHallAt;
  game->afterInit = [&] {
    game->context->levelIndex = level;
    p.expectTrue(hxWriteGameSave(game) && hxLoadGameSave(game, &game->fileSystem.heap), "a save at area 1-4");
  };
  game->afterUpdate = [&](int frame) {
    holdKey(keys, kKeySpace, false);
    if (frame >= 60 * 400) hxAppCloseAllWindows();
    hxGameStateCombat* state = intoTheFight(game, frame);
    if (!state || row >= rows.size()) return;
    hxGameEntity* companion = state->world->getDynamicEntity(hxCompanionEntityName);
    hxGameEntity* boss = state->world->getDynamicEntity("Boss");
    if (!companion || !boss) return;
    fell = fell || state->playerDownFlag;
    const auto put = [&] {
      putWithCompanion(state->player, companion, playerPlaces[rows[row].player]);
      putFigureAt(boss, places[rows[row].boss][0], places[rows[row].boss][1]);
      for (hxGameEntity* figure : {state->player, companion, boss})
        setScriptField(figure, "HP", scriptField(figure, "maxHP"));
      putAt = frame;
    };
    // The first row's places until the boss has woken (within 5 s) and its fight is on.
    if (!fightOn) {
      fightOn = state->hud.bossBar.alphaTarget == 1.0f;
      if (putAt < 0 || fightOn) put();
      return;
    }
    const int since = frame - putAt;
    const hxGfxCamera* camera = state->frameCamera();
    if (!settling && since >= kLookFrom && since <= kLookTo && camera) {
      const Row& r = rows[row];
      WakeSeen& w = seen[row];
      ++w.frames;
      const Vector3 eye = camera->eye;
      const float outline = hxSampleArenaHalf + hxSampleWallThickness;
      const bool inside = std::fabs(eye.x) <= outline && std::fabs(eye.z) <= outline;
      std::string fault =
          inside ? sightLineFault(*camera, solids, state->player, companion) : "the eye stands outside the hall";
      const Vector3 middleOfPlayer = pointOf(state->player, {0, 0, 0});
      for (const hxSampleSolidBox& box : solids) {
        const float lo[3] = {-box.half.x, -box.half.y, -box.half.z}, hi[3] = {box.half.x, box.half.y, box.half.z};
        if (fault.empty() && boxOnSegment(box.matrix, lo, hi, middleOfPlayer, camera->eye))
          fault = box.name + " stands between the player's middle and the eye";
      }
      const bool behindTheCamera = places[r.boss][0] == 0 && places[r.boss][1] < 0;
      if (fault.empty() && r.player == middle && (!behindTheCamera || since >= kBehindTheCameraFrom))
        fault = bossWholeFault(*camera, boss);
      if (!fault.empty() && w.faults++ == 0) {
        char when[96];
        std::snprintf(when, sizeof(when), " (%.2f s after they were put there, the eye at %.2f %.2f %.2f)",
                      double(since) / 60, double(camera->eye.x), double(camera->eye.y), double(camera->eye.z));
        w.fault = fault + when;
      }
      const float share = pictureShares(*camera, hall, ground).hall;
      if (share < leastHall) leastHall = share, leastHallAt = rowName(r);
    }
    if (since < kLookTo) return;
    if (settling) {
      settling = false;
    } else if (++row == rows.size()) {
      hxAppCloseAllWindows();
      return;
    } else {
      settling = rows[row].player != rows[row - 1].player;
    }
    put();
  };
  game->beforeRelease = [&] { game->stateManager.releaseAll(); };
  p.expectEq(hxAppMain(game), 0, "exit code");
  delete game;
  p.expectTrue(!fell, "no one falls");
  for (size_t k = 0; k < rows.size(); ++k) {
    const std::string where = rowName(rows[k]);
    std::fprintf(stderr, "area 4, %s: %d frames seen, %d with a fault%s%s\n", where.c_str(), seen[k].frames,
                 seen[k].faults, seen[k].faults ? "; first: " : "", seen[k].fault.c_str());
    p.expectEq(seen[k].frames, kLookTo - kLookFrom + 1, ("the frames seen with " + where).c_str());
    p.expectTrue(seen[k].faults == 0, "the picture with " + where + ": " + seen[k].fault);
  }
  std::fprintf(stderr, "area 4: the hall fills at least %.1f %% of the picture (%s)\n", double(100 * leastHall),
               leastHallAt.c_str());
}

TEST(SampleAreaRun, AreaOneFoursFightFromEveryPlaceKeepsTheWallsFromThePlayerAndTheBossWholeFromTheMiddle) {
  EXPECT_IN_OWN_PROCESS(area4FightFromEveryPlace);
}

// Area 1-2 with the grunts' tree refused by the engine's reader (its wait node of a type that is
// not built in): each grunt's BehaviorTree component runs no tree, logged once as the grunt is
// made (the refusal and the instance left without a tree), never again per frame. The grunts'
// script still keeps their health: they stand where the level put them, strike no one, fall to
// the player's and the companion's hits, and the level ends as ever.
void area2WithRefusedTree(Problems& p, const TempDir&) {
  const hxSampleArea* area = areaAt(p, 1, 2);
  if (!area) return;
  std::vector<BtNode> nodes = hxSampleGruntTreeNodes();
  p.expectEq(nodes[7].type, std::string("TaskWait"), "the tree's wait node");
  nodes[7].type = "TaskDance";
  const Run run = playArea(p, *area, 3, {}, {hxSampleGruntTree, writeBtTree(nodes)});
  p.expectEq(run.damageLines, 4, "two lines for each of the two grunts");
  p.expectTrue(run.enemyWalked < 0.05f, "the grunts stand");
  p.expectEq(run.playerLost + run.companionLost, 0.0f, "and strike no one");
  p.expectTrue(run.companionHits > 0, "the companion's hits land on them");
  expectArea2Ends(p, run);
}

TEST(SampleAreaRun, AreaOneTwoWithItsTreeRefusedHasStandingGruntsAndEnds) {
  EXPECT_IN_OWN_PROCESS(area2WithRefusedTree);
}

// Area 1-2 with the swing sound truncated (its sample count one byte past its samples): each of the
// four figures' swing component is refused the sound as the figure is made, and every swing of the
// fight spawns nothing. The file is named once, however many figures read it; each figure's
// component says once, naming its figure, that it has no sound, however often it swings. The
// fight is the same.
void area2WithTruncatedSwing(Problems& p, const TempDir&) {
  const hxSampleArea* area = areaAt(p, 1, 2);
  if (!area) return;
  AdoFile truncated;
  truncated.countDelta = 1;
  const Run run = playArea(p, *area, 3, {}, {hxSampleSwingSound, truncated.bytes()});
  p.expectEq(run.damageLines, 1, "the file named once");
  std::vector<std::string> figures, swung = {hxPlayerEntityName, hxCompanionEntityName};
  for (const hxSampleSegment& s : area->segments) swung.insert(swung.end(), s.enemies.begin(), s.enemies.end());
  for (const std::string& line : run.soundlessLines) {
    const size_t from = line.find(" of '"), to = from == std::string::npos ? from : line.find('\'', from + 5);
    p.expectTrue(to != std::string::npos, ("names its figure: " + line).c_str());
    if (to != std::string::npos) figures.push_back(line.substr(from + 5, to - from - 5));
  }
  std::sort(figures.begin(), figures.end());
  std::sort(swung.begin(), swung.end());
  p.expectTrue(figures == swung, "one line for each figure that swung: the player, the companion, both grunts");
  expectArea2Ends(p, run);
}

TEST(SampleAreaRun, AreaOneTwoWithItsSwingSoundTruncatedNamesTheFileOnceAndEnds) {
  EXPECT_IN_OWN_PROCESS(area2WithTruncatedSwing);
}

// Area 1-2 with a level that lacks the companion: the HUD's companion flag stays clear and her
// frame hidden, the grunts' trees bring them to the player alone, and the level ends.
void area2WithoutCompanion(Problems& p, const TempDir&) {
  const hxSampleArea* area = areaAt(p, 1, 2);
  if (!area) return;
  std::vector<hxSampleLevelEntry> entries;
  for (const hxSampleLevelEntry& e : hxSampleAreaEntries(*area))
    if (std::strcmp(e.name, hxCompanionEntityName) != 0) entries.push_back(e);
  p.expectEq(entries.size() + 1, hxSampleAreaEntries(*area).size(), "one entry fewer");
  const Run run = playArea(p, *area, 3, {},
                          {hxSampleAreaPathsOf(*area).level,
                           hxSampleLevelBytes(entries, {hxSampleLightMapIrradiance, hxSampleLightMapMask})});
  p.expectEq(run.damageLines, 0, "the level is read as any other");
  p.expectTrue(!run.companionFlag, "the HUD's companion flag stays clear");
  p.expectTrue(!run.companionFrameShown, "the HUD's companion frame stays hidden");
  p.expectEq(run.companionHits, 0, "no companion hits");
  p.expectTrue(run.enemyWalked > 1.0f, "the grunts' trees walk them up");
  p.expectTrue(run.playerLost > 0, "their strikes land on the player");
  expectArea2Ends(p, run);
}

TEST(SampleAreaRun, AreaOneTwoWithoutItsCompanionKeepsHerFrameHiddenAndEnds) {
  EXPECT_IN_OWN_PROCESS(area2WithoutCompanion);
}

// An area added as one record and its layout (area 1-2's, as the area the level table plays after
// the sample's last record: 2-1 beside chapter 1) is played as any area: from a save at its level
// through both panels to the level after it, where the sample's end now stands.
void areaAfterTheSample(Problems& p, const TempDir& saves) {
  const FreeArea free = freeArea();
  const hxSampleArea* from = areaAt(p, 1, 2);
  p.expectTrue(free.levelIndex >= 0, "the level table has a combat area after the sample's last");
  if (!from || free.levelIndex < 0) return;
  std::vector<hxSampleArea> areas = hxSampleAreas();
  areas.push_back(recordAt(free, *from));
  hxSampleAreasInUse inUse(areas);
  // The package with the added area takes the suite's place as the one each run copies.
  TempDir folder;
  std::string message;
  const int generated = hxSampleGenerate(folder.file("package").c_str(), hxSampleManifestRows(), &message);
  p.expectTrue(generated == hxSampleExitOk, "the package with the added area: " + message);
  if (generated != hxSampleExitOk) return;
  setenv("HX_SAMPLE_PACKAGE", folder.file("package").c_str(), 1);
  const Run run = playArea(p, areas.back(), free.levelIndex);
  expectPlayedToTheNextLevel(p, run, free.levelIndex, saves);
}

TEST(SampleAreaRun, AnAreaAddedAsARecordAfterTheSampleIsPlayedToTheNextLevel) {
  EXPECT_IN_OWN_PROCESS(areaAfterTheSample);
}

// Area 1-3: the long hall's grunt, the checkpoint halfway, the far grunts; one of them falls, the
// pause menu's restart from the checkpoint puts the player at the post with the checkpoint's
// totals and both far grunts standing again at full health, the near one still gone, and the
// level still ends with both panels at level 5's chapter start.
void area3(Problems& p, const TempDir& saves) {
  const hxSampleArea* area = areaAt(p, 1, 3);
  if (!area) return;
  const Run run = playArea(p, *area, 4, {"Grunt_2"});
  p.expectTrue(run.checkpointPassed, "the checkpoint is passed");
  p.expectTrue(run.restarted, "the restart from the checkpoint is taken");
  expectTheZoneBackAfterTheRestore(p, run);
  p.expectTrue(run.restoredFromPost >= 0 && run.restoredFromPost < 0.25f, "the player stands at Checkpoint_1");
  expectTheHealthSavedThere(p, run);
  p.expectTrue(std::fabs(run.settledY - hxSampleCharacterCentre) < 0.1f, "on the floor, not in it");
  p.expectEq(run.restoredTotals.damage, run.passTotals.damage, "the checkpoint's damage");
  p.expectEq(run.restoredTotals.maxCombo, run.passTotals.maxCombo, "the checkpoint's longest combo");
  p.expectEq(run.restoredTotals.deaths, 0u, "a restart while alive counts no death");
  p.expectEq(run.restoredTotals.noItemUsed, 1u, "no item used");
  p.expectTrue(std::fabs(run.restoredElapsed - run.passElapsed) < 0.1f, "the level clock resumes at the checkpoint");
  p.expectEq(run.restoredSegments, 1u, "only area A is kept");
  // Enemies in table order: Grunt_1 (area A, fell before the checkpoint), Grunt_2, Grunt_3.
  const std::vector<float> hp = {-1.0f, hxSampleGruntHP, hxSampleGruntHP};
  p.expectTrue(run.restoredHP == hp, "area A's grunt stays gone, area B's two stand at full health");
  p.expectTrue(run.levelEnded, "the level ends");
  p.expectEq(run.enemiesLeft, 0, "every grunt is down");
  p.expectTrue(run.areaResultShown, "the area-result panel");
  p.expectTrue(run.chapterResultShown, "the chapter-result panel");
  p.expectTrue(run.companionFlag, "the HUD's companion flag");
  p.expectTrue(run.chapterStartAfter, "the next chapter start");
  p.expectEq(run.levelAfter, 5, "of level 5");
  const SavedPayload<hxSaveGame> saved = readGameSave(saveFile(saves, hxGameSaveFileName));
  if (p.expectRead(saved)) p.expectEq(saved.payload.levelIndex, 5, "game.sav's level index");
}

TEST(SampleAreaRun, AreaOneThreeRestartsFromItsCheckpointAndEndsAtTheNextChapterStart) {
  EXPECT_IN_OWN_PROCESS(area3);
}

// Area 1-3 restarted before its checkpoint was passed: the checkpoint to return to is the one the
// level passed at its start, so the player stands at LevelStart again with its full health and the
// level's totals as they started, and every grunt at full health; area A starts again and the
// level still ends.
void area3WithoutCheckpoint(Problems& p, const TempDir&) {
  const hxSampleArea* area = areaAt(p, 1, 3);
  if (!area) return;
  const Run run = playArea(p, *area, 4, {"Grunt_1", false});
  p.expectTrue(run.restarted, "the restart is taken");
  expectTheZoneBackAfterTheRestore(p, run);
  // LevelStart stands on the hall's axis at hxSampleArenaStartZ.
  p.expectTrue(groundDistance(run.restoredAt, {0, 0, hxSampleArenaStartZ}) < 0.25f, "the player stands at LevelStart");
  expectTheHealthSavedThere(p, run);
  p.expectEq(run.hpAtPass, hxSamplePlayerHP, "full health at the start");
  p.expectEq(run.restoredTotals.damage, 0.0f, "no damage, as the level started");
  p.expectEq(run.restoredTotals.maxCombo, 0.0f, "no combo, as the level started");
  p.expectTrue(run.restoredElapsed >= 0 && run.restoredElapsed < 0.1f, "the level clock starts again");
  p.expectEq(run.restoredSegments, 0u, "no area kept");
  const std::vector<float> hp = {hxSampleGruntHP, hxSampleGruntHP, hxSampleGruntHP};
  p.expectTrue(run.restoredHP == hp, "every grunt stands at full health");
  p.expectTrue(run.checkpointPassed, "the checkpoint is passed after area A again");
  p.expectTrue(run.levelEnded && run.areaResultShown && run.chapterResultShown, "the level ends with both panels");
  p.expectEq(run.enemiesLeft, 0, "every grunt is down");
  p.expectEq(run.levelAfter, 5, "level 5's chapter start");
}

TEST(SampleAreaRun, AreaOneThreeRestartedBeforeItsCheckpointStartsAgainAndEnds) {
  EXPECT_IN_OWN_PROCESS(area3WithoutCheckpoint);
}

// Area 1-3 taken as a person may take it past its post, each area beginning before its grunts can
// be fought and ending when its last grunt falls: the player walks past the post 5 m to its side
// once area A has ended, or walks from the start straight to the north wall 6 m to Grunt_1's side,
// which follows it there, and holds its ground there while Grunt_1 and then area B's two come at
// it. Either way the checkpoint is passed, area B's panel comes within a second of its last
// grunt's fall with a COMBO above 0 (its fight's hits are its own), and the level ends with both
// panels at the next chapter start.
struct PastThePost {
  const char* what;
  Route (*route)(float postX, float postZ);
  Stance stance;
};
PastThePost gPastThePost;

void area3PastThePost(Problems& p, const TempDir& saves) {
  const hxSampleArea* area = areaAt(p, 1, 3);
  if (!area) return;
  const int32_t level = hxSampleAreaLevelIndex(*area);
  Vector3 post{1e9f, 0, 1e9f};
  for (const hxSampleLevelEntry& e : hxSampleAreaEntries(*area))
    if (e.name == area->segments[0].checkpoint) post = {e.matrix.m[12], e.matrix.m[13], e.matrix.m[14]};
  const Run run = playArea(p, *area, level, {}, {}, kMaxFrames, gPastThePost.stance, gPastThePost.route(post.x, post.z));
  std::string panels;
  for (const AreaPanel& panel : run.areaPanels)
    panels += " area " + std::to_string(panel.area) + " COMBO " + std::to_string(panel.combo) + " at frame " +
              std::to_string(panel.frame) + ";";
  std::fprintf(stderr, "area 3 %s: checkpoint passed %d; the last grunt gone in frame %d; panels:%s\n",
               gPastThePost.what, run.checkpointPassed, run.lastFoeGoneAt, panels.c_str());
  p.expectTrue(run.checkpointPassed, "the checkpoint is passed");
  p.expectEq(run.areaPanels.size(), size_t(2), "two area-result panels");
  if (run.areaPanels.size() == 2) {
    p.expectEq(run.areaPanels[0].area, 1, "area A's first");
    p.expectEq(run.areaPanels[1].area, 2, "then area B's");
    p.expectTrue(run.areaPanels[1].combo > 0, "area B's panel counts its fight's combo: COMBO above 0");
    const int after = run.areaPanels[1].frame - run.lastFoeGoneAt;
    p.expectTrue(run.lastFoeGoneAt >= 0 && after >= 0 && after <= 60,
                 "area B's panel within a second of its last grunt's fall (" + std::to_string(after) + " frames)");
  }
  expectPlayedToTheNextLevel(p, run, level, saves);
}

class PastThePostTest : public ::testing::TestWithParam<PastThePost> {};

TEST_P(PastThePostTest, BeginsAreaBBeforeItsGruntsAreFoughtAndEndsItAtTheirFall) {
  gPastThePost = GetParam();
  EXPECT_IN_OWN_PROCESS(area3PastThePost);
}

INSTANTIATE_TEST_SUITE_P(
    SampleAreaRun, PastThePostTest,
    ::testing::Values(
        // Once area A has ended: to 4 m short of the post's line 5 m to its side (+x, toward the
        // level's Wall_E), then across the line.
        PastThePost{"FiveMetresBesideThePost",
                    [](float x, float z) { return Route{{{x + 5, z - 4}, {x + 5, z + 2.5f}}, true}; },
                    Stance::WalkUp},
        // From the start: 6 m to Grunt_1's side (-x, toward the level's Wall_W), then north along
        // that side to a metre short of the north wall.
        PastThePost{"StraightToTheNorthWallWithGruntOneFollowing",
                    [](float, float) {
                      return Route{{{-6, hxSampleArenaStartZ + 1.5f}, {-6, hxSampleLongHallZone.north - 1}}, false};
                    },
                    Stance::HoldGround}),
    [](const ::testing::TestParamInfo<PastThePost>& info) { return info.param.what; });

// Area 1-1 restarted once the player's first hit has landed on its enemy: the checkpoint to return
// to is the level's start, so the player has its full health again and the enemy, driven by its own
// script, stands again at full health, as the grunts do, and the level still ends.
void area1Restarted(Problems& p, const TempDir& saves) {
  const hxSampleArea* area = areaAt(p, 1, 1);
  if (!area) return;
  const int32_t level = hxSampleAreaLevelIndex(*area);
  const Run run = playArea(p, *area, level, {"Enemy", false, hxSampleEnemyHP});
  p.expectTrue(run.restarted, "the restart is taken");
  expectTheZoneBackAfterTheRestore(p, run);
  expectTheHealthSavedThere(p, run);
  p.expectTrue(run.restoredHP == std::vector<float>{hxSampleEnemyHP}, "the enemy stands at full health again");
  expectPlayedToTheNextLevel(p, run, level, saves);
}

TEST(SampleAreaRun, AreaOneOneRestartedAfterAHitStandsItsEnemyAgainAtFullHealth) {
  EXPECT_IN_OWN_PROCESS(area1Restarted);
}

// A down in each area as a player meets it, before the level's last foe falls: the player's health
// set to 0 (a death) in 1-1 once its foe was struck, in 1-2 once a grunt was struck, in 1-3 before
// and after its post, in 1-4 before its boss woke and once it was struck; and the companion's in
// 1-2 as its area begins, the player first walking across the hall (her death wait runs out before
// the grunts can fall: the player fells both within 3 s when it goes straight for them), and in 1-3
// as area A's last grunt has one strike left, the player having walked past the post 4 m to its
// side with the grunt following and fighting it there, so that the grunt falls within her death
// wait and the post is passed with her down. One down comes and its fade ends in the restore; none follows. The
// player stands at the checkpoint it returns to (the post, or the start's, where the player
// starts) with the health it had there, the companion with hers, or, recorded down, with her full
// 60; a second on P opens the pause menu (and P closes it again); the player walks up to the foes
// and strikes, and the area is won, a player's death in its result: one death, and the chapter
// panel without its no-death line. The figure whose health went goes down within half a second
// of game time: from then until the fade its head joint stands below half its standing height and
// its ground place moves less than 5 cm; from half a second after the restore's fade-in it stands
// again, its head joint above 90 % of that height.
struct DownCase {
  const char* name;
  int number;  // chapter 1's area
  Restart restart;
  Stance stance = Stance::WalkUp;
  Route (*route)(float postX, float postZ) = nullptr;  // of the place of the area's first checkpoint
  bool passedWhileDown = false;  // the checkpoint is passed after the down, within its wait
};
DownCase gDown;

void downAndPlayOn(Problems& p, const TempDir& saves) {
  const hxSampleArea* area = areaAt(p, 1, gDown.number);
  if (!area) return;
  const int32_t level = hxSampleAreaLevelIndex(*area);
  const Restart& restart = gDown.restart;
  const bool died = restart.down == Down::PlayerFalls;
  Vector3 post{1e9f, 0, 1e9f};
  for (const hxSampleLevelEntry& e : hxSampleAreaEntries(*area))
    if (e.name == area->segments[0].checkpoint) post = {e.matrix.m[12], e.matrix.m[13], e.matrix.m[14]};
  const Route route = gDown.route ? gDown.route(post.x, post.z) : Route{};
  const Run run = playArea(p, *area, level, restart, {}, kMaxFrames, gDown.stance, route);
  std::fprintf(stderr,
               "%s: %d downs; the companion's health at the checkpoint %.1f, after the restore %.1f; restored "
               "%.2f m from the post at (%.2f, %.2f); then walked %.2f m, struck %d times; the pause menu %d; the "
               "level's deaths %u, its no-death line %d; %.1f s of fight after the restore\n",
               gDown.name, run.downs, double(run.companionHPAtPass), double(run.restoredCompanionHP),
               double(run.restoredFromPost), double(run.restoredAt.x), double(run.restoredAt.z),
               double(run.walkedAfterRestore), run.hitsAfterRestore, run.pauseMenuOpened, run.levelDeaths,
               run.noDeathLine, double(run.fightAfterRestore));
  std::fprintf(stderr,
               "%s: down: %d frames from 0.5 s after it to the fade, the head joint at most %.3f of its height, "
               "the figure moved %.3f m; after the restore %d frames, the head joint at least %.3f\n",
               gDown.name, run.lyingFrames, double(run.lyingHeadMost), double(run.lyingMoved), run.standingFrames,
               double(run.standingHeadLeast));
  p.expectEq(run.downs, 1, "one down, and no second");
  p.expectEq(run.restoredTotals.deaths, died ? 1u : 0u, "a death counts once, the companion's not at all");
  if (restart.passed || gDown.passedWhileDown) {
    p.expectTrue(run.restoredFromPost >= 0 && run.restoredFromPost < 0.25f, "the player stands at the post");
  } else {
    p.expectTrue(groundDistance(run.restoredAt, {0, 0, hxSampleArenaStartZ}) < 0.25f, "the player stands at the start");
    p.expectEq(run.hpAtPass, hxSamplePlayerHP, "with the full health it started with");
  }
  expectTheHealthSavedThere(p, run);
  if (gDown.passedWhileDown) {
    p.expectEq(run.companionHPAtPass, 0.0f, "the post is passed with the companion down");
    p.expectEq(run.restoredCompanionHP, hxSampleCompanionHP, "she stands again with her full health");
    // Longer than a death wait and its fade: she did not come back down.
    p.expectTrue(run.fightAfterRestore >= 3.5f, "the fight goes on 3.5 s after the restore");
  } else {
    p.expectEq(run.restoredCompanionHP, run.companionHPAtPass, "the companion's health as it was at the checkpoint");
  }
  expectTheZoneBackAfterTheRestore(p, run);
  p.expectTrue(run.pauseMenuOpened, "P opens the pause menu after the restore");
  p.expectTrue(run.walkedAfterRestore > 1.0f, "the player walks after the restore");
  p.expectTrue(run.hitsAfterRestore > 0, "and strikes");
  // The down figure lies until the fade and stands after the restore (2.5 s of frames between them,
  // and most of the fight after it).
  p.expectTrue(run.lyingFrames >= 120, "the down is watched until the fade");
  p.expectTrue(run.lyingHeadMost < 0.5f, "the down figure's head joint below half its standing height");
  p.expectTrue(run.lyingMoved < 0.05f, "the down figure stays where it fell");
  p.expectTrue(run.standingFrames >= 60, "the figure is watched after the restore");
  p.expectTrue(run.standingHeadLeast > 0.9f, "the figure stands again after the restore");
  expectPlayedToTheNextLevel(p, run, level, saves);
  p.expectEq(run.levelDeaths, died ? 1u : 0u, "the deaths in the level's result");
  p.expectEq(run.noDeathLine, !died, "the chapter panel's no-death line");
}

class DownTest : public ::testing::TestWithParam<DownCase> {};

TEST_P(DownTest, EndsInOneRestoreAndTheAreaIsWon) {
  gDown = GetParam();
  EXPECT_IN_OWN_PROCESS(downAndPlayOn);
}

INSTANTIATE_TEST_SUITE_P(
    SampleAreaRun, DownTest,
    ::testing::Values(
        DownCase{"AreaOneOneItsFoeStruck", 1, {"Enemy", false, hxSampleEnemyHP, Down::PlayerFalls}},
        DownCase{"AreaOneTwo", 2, {"Grunt_1", false, hxSampleGruntHP, Down::PlayerFalls}},
        DownCase{"AreaOneTwoTheCompanion",
                 2,
                 {"Grunt_1", false, hxSampleGruntHP + 1, Down::CompanionFalls},
                 Stance::WalkUp,
                 // 7 m west and 14 m east along the start's line (5 s at the player's 4 m/s), the
                 // grunts following: her wait runs out before they can fall.
                 [](float, float) { return Route{{{-7, hxSampleArenaStartZ}, {7, hxSampleArenaStartZ}}, false}; }},
        DownCase{"AreaOneThreeBeforeItsPost", 3, {"Grunt_1", false, hxSampleGruntHP, Down::PlayerFalls}},
        DownCase{"AreaOneThreeAfterItsPost", 3, {"Grunt_2", true, hxSampleGruntHP, Down::PlayerFalls}},
        DownCase{"AreaOneThreeTheCompanionAsTheLastGruntOfAFallsPastThePost",
                 3,
                 {"Grunt_1", false, hxSamplePlayerDamage + 1, Down::CompanionFalls, 1},
                 Stance::WalkUp,
                 // Past the post 4 m to its side (the level's west, off Grunt_1's line from the
                 // start) to a metre beyond its line.
                 [](float x, float z) { return Route{{{x - 4, hxSampleArenaStartZ + 3}, {x - 4, z + 1}}, false}; },
                 true},
        DownCase{"AreaOneFourBeforeTheWake", 4, {"Boss", false, hxSampleBossHP + 1, Down::PlayerFalls, 0}},
        DownCase{"AreaOneFourAfterTheWake", 4, {"Boss", false, hxSampleBossHP, Down::PlayerFalls}}),
    [](const ::testing::TestParamInfo<DownCase>& info) { return info.param.name; });

// A fall as the level's last foe falls: in 1-4 the companion's health set to 0 as the boss has one
// of the player's strikes left, the player striking on, so that the boss falls within her death
// wait, and the player's set to 0 in the frame the boss's health is seen at 0 (or the boss gone);
// in 1-1 the player's as its one foe is seen fallen. The level is won all the same, and stays won:
// no down begins and no restore comes; the area's panel shows, then, as it closes, the chapter's;
// a boss counts as defeated in the totals and the level's deaths are 0 (its no-death line
// offered); and the next level comes as after any won level. From half a second after the fall
// until the state leaves (the area's panel alone stands 6.375 s from the area's end) the down
// player's head joint stays below half its standing height; the companion, whom the area's end
// heals to full, stands again from half a second after the level's end, her head joint above 90 %
// of her standing height.
void downOnceWon(Problems& p, const TempDir& saves) {
  const hxSampleArea* area = areaAt(p, 1, gDown.number);
  if (!area) return;
  const int32_t level = hxSampleAreaLevelIndex(*area);
  const Run run = playArea(p, *area, level, gDown.restart, {}, kMaxFrames, gDown.stance);
  std::fprintf(stderr,
               "%s: down at %.2f s; %d downs; area panels at frame %d, the chapter panel at %d (the area's "
               "still up %d); boss defeated %u, deaths %u, no-death line %d; lying %d frames, the head joint at "
               "most %.3f of its height, moved %.3f m\n",
               gDown.name, double(run.downAt), run.downs, run.firstPanelAt, run.chapterPanelAt,
               run.areaPanelUnderChapter, run.bossDefeated, run.levelDeaths, run.noDeathLine, run.lyingFrames,
               double(run.lyingHeadMost), double(run.lyingMoved));
  p.expectTrue(run.downAt >= 0, "the figure's health is set to 0");
  p.expectEq(run.downs, 0, "no down begins");
  p.expectTrue(!run.restarted, "no restore");
  p.expectTrue(run.firstPanelAt >= 0 && run.chapterPanelAt > run.firstPanelAt, "the area's panel, then the chapter's");
  p.expectTrue(!run.areaPanelUnderChapter, "the chapter's panel comes as the area's has closed");
  bool boss = false;
  for (const hxSampleSegment& s : area->segments) boss = boss || !s.boss.empty();
  p.expectEq(run.bossDefeated, boss ? 1u : 0u, "a boss is defeated in the totals");
  p.expectEq(run.levelDeaths, 0u, "no death in the level's result");
  p.expectTrue(run.noDeathLine, "the chapter panel's no-death line");
  if (gDown.restart.down == Down::CompanionFalls) {
    std::fprintf(stderr, "%s: from half a second after the level's end, %d frames, the head joint at least %.3f\n",
                 gDown.name, run.afterEndFrames, double(run.afterEndHeadLeast));
    p.expectTrue(run.afterEndFrames >= 60 * 5, "the companion is watched through the area's panel");
    p.expectTrue(run.afterEndHeadLeast > 0.9f, "the companion, healed as the area ends, stands again");
  } else {
    p.expectTrue(run.lyingFrames >= 60 * 5, "the down figure is watched through the area's panel");
    p.expectTrue(run.lyingHeadMost < 0.5f, "the down figure's head joint below half its standing height");
  }
  expectPlayedToTheNextLevel(p, run, level, saves);
}

class DownOnceWonTest : public ::testing::TestWithParam<DownCase> {};

TEST_P(DownOnceWonTest, EndsTheLevelWonWithoutARestore) {
  gDown = GetParam();
  EXPECT_IN_OWN_PROCESS(downOnceWon);
}

INSTANTIATE_TEST_SUITE_P(
    SampleAreaRun, DownOnceWonTest,
    ::testing::Values(
        DownCase{"TheCompanionAsTheBossHasOneStrikeLeft", 4,
                 {"Boss", false, hxSamplePlayerDamage + 1, Down::CompanionFalls}},
        // Below the least health above 0: at 0 (or gone).
        DownCase{"ThePlayerAsTheBossFalls", 4,
                 {"Boss", false, std::numeric_limits<float>::denorm_min(), Down::PlayerFalls}},
        DownCase{"ThePlayerAsAreaOneOnesFoeFalls", 1,
                 {"Enemy", false, std::numeric_limits<float>::denorm_min(), Down::PlayerFalls}}),
    [](const ::testing::TestParamInfo<DownCase>& info) { return info.param.name; });

// A level won and left at once: its last foe falls (1-1's enemy, 1-4's boss) and, a second into the
// area's panel, before the chapter's panel has shown, the game or the level is left (Leave). The
// level ended with its last area: game.sav holds the next level and the souls of before the fight
// (kSoulsBefore), the area's (its panel's soul rows) and the chapter's (by the chapter's table),
// paid once although its panel never showed.
struct LeaveCase {
  const char* name;
  int number;  // chapter 1's area
  Leave way;
};
LeaveCase gLeave;

void leftDuringTheAreaPanel(Problems& p, const TempDir& saves) {
  const hxSampleArea* area = areaAt(p, 1, gLeave.number);
  if (!area) return;
  const int32_t level = hxSampleAreaLevelIndex(*area);
  const Run run = playArea(p, *area, level, {}, {}, kMaxFrames, Stance::WalkUp, {}, gLeave.way);
  const SavedPayload<hxSaveGame> saved = readGameSave(saveFile(saves, hxGameSaveFileName));
  std::fprintf(stderr, "%s: left during the area's panel %d (the chapter's shown %d); souls then %d, the area's %d, "
               "the chapter's %d; game.sav at level %d with %d souls\n",
               gLeave.name, run.leftDuringAreaPanel, run.chapterPanelBeforeLeave, run.soulsAtLeave, run.areaPanelSouls,
               run.chapterSoulsDue, saved.read() ? saved.payload.levelIndex : -1,
               saved.read() ? saved.payload.progress.souls : -1);
  p.expectTrue(run.leftDuringAreaPanel, "the level is left while the area's panel shows");
  p.expectTrue(!run.chapterPanelBeforeLeave, "before the chapter's panel");
  p.expectTrue(run.areaPanelSouls > 0 && run.chapterSoulsDue > 0, "both panels' souls are due");
  p.expectEq(run.soulsAtLeave, kSoulsBefore + run.areaPanelSouls, "the area's souls are paid as its panel shows");
  if (gLeave.way == Leave::PauseMenuQuit) p.expectTrue(run.mainMenuAfter, "the main menu comes next");
  if (!p.expectRead(saved)) return;
  p.expectEq(saved.payload.levelIndex, level + 1, "game.sav holds the next level");
  p.expectEq(saved.payload.progress.souls, kSoulsBefore + run.areaPanelSouls + run.chapterSoulsDue,
             "game.sav holds the souls of before, the area's and the chapter's");
}

class LeftDuringTheAreaPanelTest : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(LeftDuringTheAreaPanelTest, KeepsTheWonLevelAndItsSouls) {
  gLeave = GetParam();
  EXPECT_IN_OWN_PROCESS(leftDuringTheAreaPanel);
}

INSTANTIATE_TEST_SUITE_P(SampleAreaRun, LeftDuringTheAreaPanelTest,
                         ::testing::Values(LeaveCase{"AreaOneOneByTheQuitQuestion", 1, Leave::QuitQuestion},
                                           LeaveCase{"AreaOneOneByTheWindowsClose", 1, Leave::WindowClose},
                                           LeaveCase{"AreaOneOneByThePauseMenusQuit", 1, Leave::PauseMenuQuit},
                                           LeaveCase{"AreaOneFourByTheQuitQuestion", 4, Leave::QuitQuestion},
                                           LeaveCase{"AreaOneFourByThePauseMenusQuit", 4, Leave::PauseMenuQuit}),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return info.param.name; });

// Area 1-4 restarted from the pause menu once the player's strikes have reached the boss, then
// stood in without a strike: a restore forgets the player's last foe, so the companion, who strikes
// only that foe or one striking her, leaves the boss alone while it comes and strikes the player,
// until it strikes her.
void area4RestartedThenStill(Problems& p, const TempDir&) {
  const hxSampleArea* area = areaAt(p, 1, 4);
  if (!area) return;
  const int32_t level = hxSampleAreaLevelIndex(*area);
  const Run run =
      playArea(p, *area, level, {"Boss", false, hxSampleBossHP}, {}, kMaxFrames, Stance::StillAfterRestore);
  std::fprintf(stderr,
               "area 4 restarted, then still: %d strikes on the player after the restore, the boss's health lost "
               "in %d frames before the companion was struck (%d)\n",
               run.strikesOnPlayerAfterRestore, run.foeLossesBeforeCompanionStruck, run.companionStruckSinceRestore);
  p.expectEq(run.downs, 1, "the restart is taken");
  p.expectEq(run.hitsAfterRestore, 0, "the player never strikes after the restore");
  p.expectTrue(run.strikesOnPlayerAfterRestore > 0, "the boss wakes, comes and strikes the player");
  p.expectEq(run.foeLossesBeforeCompanionStruck, 0, "the companion leaves the boss alone until it strikes her");
}

TEST(SampleAreaRun, AreaOneFourRestartedForgetsThePlayersLastFoe) { EXPECT_IN_OWN_PROCESS(area4RestartedThenStill); }

// An area that cannot be won, its content damaged after generation: a template an enemy or the
// boss is made from refused (the level makes no such enemy), the boss's template without the
// BehaviorTree component that holds its script (it stands in its capsule and takes no hit), the
// checkpoint's template zero-filled (an empty template: the post is a static entity, which the
// level script cannot find to pass), or the level script failing in every update. The game says
// once why the level cannot be played and goes back to the main menu: no level end, no panel, no
// level after it, and game.sav as it was.
struct CannotBeWon {
  const char* what;
  int number;                          // chapter 1's area
  std::string file;                    // of the package, damaged
  std::vector<uint8_t> (*bytes)();     // its damaged bytes
  std::string why;                     // in the combat state's line
};
CannotBeWon gCannotBeWon;

void areaThatCannotBeWon(Problems& p, const TempDir& saves) {
  const hxSampleArea* area = areaAt(p, 1, gCannotBeWon.number);
  if (!area) return;
  const int32_t level = hxSampleAreaLevelIndex(*area);
  const Run run = playArea(p, *area, level, {}, {gCannotBeWon.file, gCannotBeWon.bytes()}, 60 * 20);
  p.expectTrue(run.mainMenuAfter, "the main menu comes up again");
  const std::string expected = "combat: level " + std::to_string(level) + " cannot be played (" + gCannotBeWon.why +
                               "); back to the main menu\n";
  p.expectEq(run.unplayableLines.size(), size_t(1), "one line says why");
  p.expectTrue(!run.unplayableLines.empty() && run.unplayableLines[0] == expected, "it says: " + expected);
  p.expectTrue(run.levelLines.empty(), "the level script says nothing of its own");
  p.expectTrue(!run.levelEnded, "the level does not end");
  p.expectTrue(!run.areaResultShown && !run.chapterResultShown, "no result panel");
  p.expectEq(run.bossDefeated, 0u, "no boss defeated");
  p.expectTrue(!run.chapterStartAfter && !run.cutSceneAfter, "no level after it");
  p.expectTrue(!run.saveAtStart.empty() && readFileBytes(saveFile(saves, hxGameSaveFileName)) == run.saveAtStart,
               "game.sav as it was");
}

class CannotBeWonTest : public ::testing::TestWithParam<CannotBeWon> {};

TEST_P(CannotBeWonTest, EndsAtTheMainMenuWithItsLine) {
  gCannotBeWon = GetParam();
  EXPECT_IN_OWN_PROCESS(areaThatCannotBeWon);
}

std::vector<uint8_t> manifestBytes(const std::string& path) {
  for (const hxSampleRow& row : hxSampleManifest())
    if (row.path == path) return row.make();
  return {};
}

std::vector<uint8_t> notAFile() { return {'n', 'o', 't', ' ', 'a', 'n', 'y', ' ', 'f', 'o', 'r', 'm', 'a', 't', '(', '\n'}; }

std::vector<uint8_t> scriptlessBoss() {
  EntFile f;
  f.components.push_back({TypePhysicsCharacter, tag("phys"), {EntFile::text(hxSampleBossPhysics)}});
  return f.bytes();
}

const char kCheckpointTemplate[] = "action/level/level_1/level_1_3/level/checkpoint.ent";

std::vector<uint8_t> zeroCheckpoint() { return std::vector<uint8_t>(manifestBytes(kCheckpointTemplate).size(), 0); }

// The level script with a mistyped method called at the top of its update.
std::vector<uint8_t> levelScriptFailingInUpdate() {
  const std::vector<uint8_t> bytes = manifestBytes(hxSampleLevelScript);
  std::string text(bytes.begin(), bytes.end());
  const std::string head = "function SampleLevel:preUpdate(timer, camera)\n";
  const size_t at = text.find(head);
  if (at != std::string::npos) text.insert(at + head.size(), "  self:stepp(timer)\n");
  return std::vector<uint8_t>(text.begin(), text.end());
}

INSTANTIATE_TEST_SUITE_P(
    SampleAreaRun, CannotBeWonTest,
    ::testing::Values(
        CannotBeWon{"BossTemplateRefused", 4, hxSampleBossTemplate, notAFile,
                    "area 1-4 cannot be won: 'Boss' (" + std::string(hxSampleBossTemplate) +
                        ") is not in the level"},
        CannotBeWon{"BossTemplateWithoutScript", 4, hxSampleBossTemplate, scriptlessBoss,
                    "area 1-4 cannot be won: 'Boss' (" + std::string(hxSampleBossTemplate) +
                        ") has no script to take its hits"},
        CannotBeWon{"GruntTemplateRefused", 2, hxSampleGruntTemplate, notAFile,
                    "area 1-2 cannot be won: 'Grunt_1' (" + std::string(hxSampleGruntTemplate) +
                        ") is not in the level, 'Grunt_2' (" + hxSampleGruntTemplate + ") is not in the level"},
        CannotBeWon{"CheckpointTemplateZeroFilled", 3, kCheckpointTemplate, zeroCheckpoint,
                    "area 1-3 cannot be won: 'Checkpoint_1' (" + std::string(kCheckpointTemplate) +
                        ") is no dynamic entity of the level"},
        CannotBeWon{"LevelScriptFailingInItsUpdate", 2, hxSampleLevelScript, levelScriptFailingInUpdate,
                    "the level's script action/script/sample/SampleLevel.lua failed while running"}),
    [](const ::testing::TestParamInfo<CannotBeWon>& info) { return info.param.what; });

// ---- the halls' walls and crates, walked along and into

// Whether the player's keys reach its script: no sequence holds the input, the world's input is
// on and the character controls are the action set (a prompt's box holds the menu controls).
bool keysReachThePlayer(const hxGameStateCombat& state) {
  const hxGameWorld* world = state.world;
  if (world->inputDisabled || state.actionSet != CharacterControls) return false;
  const hxWorldSequencesOps* ops = world->systemTable ? world->systemTable->sequences : nullptr;
  for (uint32_t i = 0; ops && world->sequencePlayer && i < ops->count(world->sequencePlayer); ++i) {
    hxWorldSequenceState sequence;
    ops->state(ops->instance(world->sequencePlayer, i), &sequence);
    if ((sequence.playing & 1) && (sequence.definitionFlags & SequenceFlagBlockInput)) return false;
  }
  return true;
}

// Of the eight ground directions the move keys walk under the picture's ways, the one furthest
// along the unit ground direction way among those that go at least least into the face of unit
// normal n (a negative least lets them go away from it); (0, 0, 0) when there is none.
Vector3 keyWalk(const PictureWays& ways, Vector3 way, Vector3 n, float least) {
  Vector3 best{};
  float furthest = 0.3f;
  for (int x = -1; x <= 1; ++x) {
    for (int y = -1; y <= 1; ++y) {
      if (x == 0 && y == 0) continue;
      const Vector3 walk = hxNormalised(Vector3{float(x) * ways.rightX + float(y) * ways.upX, 0,
                                                float(x) * ways.rightZ + float(y) * ways.upZ});
      if (-hxDot(walk, n) >= least && hxDot(walk, way) > furthest) furthest = hxDot(walk, way), best = walk;
    }
  }
  return best;
}

// One walk of the player for a second of game time, the keys held toward way as the picture shows
// it as the walk begins (of the eight ways the keys give under the picture, the one keyWalk
// picks). A wall's walk starts where the player has walked up to the wall from the place from and
// stands pressed against it, as a player comes to a wall, and goes along it or diagonally into it:
// it must take the player at least a metre. A crate's walk goes at its face from from, as straight
// as the keys go, and must come to touch it. No walk takes the player into a wall, corner, crate
// or post (in is the unit normal of the face toward the hall, face a point of it; solid the
// wall's or crate's box among hxSampleSolidBoxes).
struct HallWalk {
  std::string what;
  Vector3 from, way;  // way: the ground direction walked, keyWalk's
  float least;        // how far into the face the keys go at least, keyWalk's
  Vector3 in;
  size_t solid;
  bool crate;
  bool eitherWay = false;  // a walk diagonally into a wall free both ways along it: the way its keys go further
};

constexpr float kRunUp = 1.0f;  // the ground between the player and the wall or crate it walks up to
constexpr float kFaceTolerance = 0.05f;  // the overlap the library's sweeps and contacts allow, and a little

// The walks of a hall of the level entries: at each wall piece, from the place nearest its middle
// where no prop stands in the way, along it each way that is free for 2 m and diagonally into it;
// and straight at each crate's face that looks toward the hall's centre (*centre, the middle of
// its walls).
std::vector<HallWalk> hallWalks(Problems& p, const std::vector<hxSampleLevelEntry>& entries, Vector3* centre) {
  const std::vector<hxSampleSolidBox> solids = hxSampleSolidBoxes(entries);
  const float r = hxSampleCharacterRadius;
  const auto isWall = [](const hxSampleSolidBox& b) {
    return b.templatePath == hxSampleWallTemplate || b.templatePath == hxSampleBendTemplate;
  };
  *centre = {0, 0, 0};
  int walls = 0;
  for (const hxSampleSolidBox& b : solids)
    if (b.templatePath == hxSampleWallTemplate) *centre = *centre + Vector3{b.matrix.m[12], 0, b.matrix.m[14]}, ++walls;
  if (walls) *centre = *centre * (1.0f / float(walls));
  const auto propInTheWay = [&](Vector3 from, Vector3 walk, float length) {
    for (const hxSampleSolidBox& b : solids)
      for (float t = 0; !isWall(b) && t <= length; t += 0.05f)
        if (hxSampleSolidDistance(b, from + walk * t) < r + kFaceTolerance) return true;
    return false;
  };
  // A row of the box's matrix as a unit ground direction, and the box's half extent along it.
  const auto side = [](const hxSampleSolidBox& b, int k, float* half) {
    const Vector3 row = {b.matrix.m[4 * k], 0, b.matrix.m[4 * k + 2]};
    const float length = std::sqrt(hxDot(row, row));
    *half = (k == 0 ? b.half.x : b.half.z) * length;
    return row * (1.0f / length);
  };
  std::vector<HallWalk> walks;
  for (size_t box = 0; box < solids.size(); ++box) {
    const hxSampleSolidBox& b = solids[box];
    const Vector3 at = {b.matrix.m[12], hxSampleCharacterCentre, b.matrix.m[14]};
    const Vector3 toCentre = *centre - at;
    // The face toward the hall's centre: a wall's along its thickness, a crate's the side face
    // most toward it.
    Vector3 n{};
    float reach = 0, most = -2, length = 0;
    for (int k : {0, 2}) {
      if (isWall(b) && k == 0) continue;
      float half = 0;
      const Vector3 u = side(b, k, &half);
      for (float sign : {1.0f, -1.0f}) {
        const float facing = sign * hxDot(toCentre, u);
        if (facing > most) most = facing, n = u * sign, reach = half;
      }
    }
    side(b, 0, &length);
    const Vector3 face = at + n * reach, along = {-n.z, 0, n.x};
    if (b.templatePath == hxSampleCrateTemplate) {
      walks.push_back({"straight at " + b.name, face + n * (r + kRunUp), n * -1.0f, 0.5f, n, box, true});
      continue;
    }
    if (!isWall(b)) continue;
    bool free = false;
    for (float offset = 0; !free && std::fabs(offset) <= std::max(length - 1.5f, 0.0f);
         offset = offset > 0 ? -offset : 1 - offset) {
      const Vector3 wallFace = face + along * offset, from = wallFace + n * (r + kRunUp);
      if (propInTheWay(from, n * -1.0f, kRunUp)) continue;
      for (float sign : {1.0f, -1.0f}) {
        const Vector3 way = along * sign;
        if (propInTheWay(from - n * kRunUp, way, 2.0f)) continue;
        walks.push_back({"along " + b.name, from, way, -0.01f, n, box, false});
        if (free) walks[walks.size() - 2].eitherWay = true;
        else walks.push_back({"diagonally into " + b.name, from, way, 0.25f, n, box, false});
        free = true;
      }
    }
    p.expectTrue(free, "a way along " + b.name + " is free of props");
  }
  return walks;
}

// Plays the hall of the level index (its entries): each walk of hallWalks from a place the
// player is put at, the hall's other figures held at its centre meanwhile (they would stand in
// the way or strike), and what each walk came to checked.
void walkTheHall(Problems& p, int32_t levelIndex, const std::vector<hxSampleLevelEntry>& entries) {
  Vector3 centre;
  const std::vector<HallWalk> walks = hallWalks(p, entries, &centre);
  if (!freshSampleForCase(p)) return;
  auto* game = new TestGame;
  uint8_t* keys = game->inputSystem.keys;
  game->afterInit = [&] {
    game->context->levelIndex = levelIndex;
    p.expectTrue(hxWriteGameSave(game), "a save at the hall's level");
    p.expectTrue(hxLoadGameSave(game, &game->fileSystem.heap), "read back");
  };
  constexpr int kSettleFrames = 10;
  size_t next = 0;
  int frames = 0;  // of the walk under way while the keys reach the player: settling, then walking
  float runUpFrom = -1, walkFrom = -1;  // the game time its run-up and its walk began, -1 before
  Vector3 start{};
  const std::vector<hxSampleSolidBox> solids = hxSampleSolidBoxes(entries);
  float nearest = 1e9f;  // the least room between the player and the walk's own box
  int standing = 0;      // frames since the walk's keys were let go
  // The ground directions of the run-up and of the walk, each chosen among the keys' ways under the
  // picture as it begins; held through moves, as the player's script holds the ways they walk.
  Vector3 toTheWall{}, walking{};
  PictureMoves moves;
  bool pressed = false;
  const auto walkToward = [&](const hxGfxCamera* view, Vector3 way) {
    const MoveKeys k = moves.keysToward(view, way.x, way.z);
    holdKey(keys, kKeyW, k.up);
    holdKey(keys, kKeyS, k.down);
    holdKey(keys, kKeyA, k.left);
    holdKey(keys, kKeyD, k.right);
    pressed = true;
  };
  game->afterUpdate = [&](int frame) {
    for (uint32_t key : {kKeyW, kKeyA, kKeyS, kKeyD, kKeySpace}) holdKey(keys, key, false);
    if (!pressed) moves.letGo();
    pressed = false;
    if (frame >= kMaxFrames || next >= walks.size()) return hxAppCloseAllWindows();
    hxGameStateCombat* state = intoTheFight(game, frame);
    if (!state) return;
    hxGameWorld* world = state->world;
    float spot = -1.5f;
    for (uint64_t i = 0; i < world->dynamicEntities.size; ++i) {
      hxGameEntity* figure = world->dynamicEntities[i];
      const hxGameEntityComponent* body = figure->getComponent(hxFourCC("phys"));
      if (figure == state->player || !body || body->type != TypePhysicsCharacter) continue;
      Matrix4x4 m = *figure->getWorldTransform();
      m.m[12] = centre.x + spot, m.m[14] = centre.z;
      figure->setWorldTransform(m);
      spot += 1.5f;
      // A foe that wakes by itself (the boss) is held asleep, as its level holds it before its area
      // begins: awake, it is framed across the hall, which turns the hall's camera toward it from
      // wherever the player walks, and a camera looking down steeply turned sideways rolls the
      // picture; the walks try the walls under the hall's own cameras, as in every other hall.
      if (scriptField(figure, "wakeDistance") > 0) setScriptField(figure, "held", 1);
    }
    const HallWalk& w = walks[next];
    if (!keysReachThePlayer(*state)) return;
    const Vector3 at = positionOf(state->player);
    if (frames == 0) {
      Matrix4x4 m = *state->player->getWorldTransform();
      m.m[12] = w.from.x, m.m[14] = w.from.z;
      state->player->setWorldTransform(m);
    }
    if (++frames <= kSettleFrames) return;
    // The room between the player's capsule and a box, at the box's middle height.
    const auto roomTo = [&](const hxSampleSolidBox& b) {
      return hxSampleSolidDistance(b, {at.x, b.matrix.m[13], at.z}) - hxSampleCharacterRadius;
    };
    nearest = std::min(nearest, roomTo(solids[w.solid]));
    // A wall's walk begins pressed against the wall: half a second walking up to it.
    const float now = world->timer.scaledTotalF32;
    if (runUpFrom < 0) runUpFrom = now, toTheWall = keyWalk(pictureWays(state->frameCamera()), w.in * -1.0f, w.in, 0.5f);
    if (!w.crate && walkFrom < 0 && now - runUpFrom < 0.5f) return walkToward(state->frameCamera(), toTheWall);
    if (walkFrom < 0) {
      const PictureWays ways = pictureWays(state->frameCamera());
      walkFrom = now, start = at, walking = keyWalk(ways, w.way, w.in, w.least);
      const Vector3 back = keyWalk(ways, w.way * -1.0f, w.in, w.least);
      if (w.eitherWay && -hxDot(back, w.way) > hxDot(walking, w.way)) walking = back;
    }
    if (now - walkFrom < 1.0f) return walkToward(state->frameCamera(), walking);
    // The keys let go, where the player comes to stand against what it walked into (a frame drawn
    // while it walks there shows it ahead of its body by its velocity): how far it stands in a box.
    if (++standing <= kSettleFrames) return;
    float deepest = -1e9f;
    std::string deepestIn;
    for (const hxSampleSolidBox& b : solids)
      if (-roomTo(b) > deepest) deepest = -roomTo(b), deepestIn = b.name;
    const Vector3 moved = at - start;
    char said[240];
    if (w.crate) {
      std::snprintf(said, sizeof(said), "%s: the player comes %.3f m near its face and stands %.3f m into %s",
                    w.what.c_str(), nearest, deepest, deepestIn.c_str());
      p.expectTrue(nearest <= kFaceTolerance && deepest <= kFaceTolerance, said);
    } else {
      // The ground walked: along a corner's pieces the way bends with them. The keys' ways follow
      // the picture, not the walls: a walk may come to another wall piece, crate or post, at a
      // corner, and stop there after half a metre.
      const float walked = std::sqrt(moved.x * moved.x + moved.z * moved.z);
      float other = 1e9f;
      std::string otherName;
      for (size_t i = 0; i < solids.size(); ++i)
        if (i != w.solid && roomTo(solids[i]) < other) other = roomTo(solids[i]), otherName = solids[i].name;
      std::snprintf(said, sizeof(said),
                    "%s from (%.2f, %.2f): %.3f m walked in a second, standing %.3f m into %s, %.3f m from %s",
                    w.what.c_str(), w.from.x, w.from.z, walked, deepest, deepestIn.c_str(), other, otherName.c_str());
      const bool stoppedAtAnother = walked >= 0.5f && other <= kFaceTolerance;
      p.expectTrue((walked >= 1.0f || stoppedAtAnother) && deepest <= kFaceTolerance, said);
    }
    std::fprintf(stderr, "%s\n", said);
    ++next, frames = 0, runUpFrom = walkFrom = -1, nearest = 1e9f, standing = 0;
  };
  game->beforeRelease = [&] { game->stateManager.releaseAll(); };
  p.expectEq(hxAppMain(game), 0, "exit code");
  delete game;
  p.expectEq(next, walks.size(), "every walk was made");
}

// The halls the player walks: the tutorial's and every area's.
size_t gHall = 0;
void everyHall(Problems& p, const TempDir&) {
  if (gHall == 0) return walkTheHall(p, 1, hxSampleTutorialLevelEntries());
  const hxSampleArea& area = hxSampleAreas()[gHall - 1];
  walkTheHall(p, hxSampleAreaLevelIndex(area), hxSampleAreaEntries(area));
}

class EveryHallTest : public ::testing::TestWithParam<size_t> {};

// From a place touching each wall, a key along it walks the player at least a metre in a second
// of game time and a key diagonally into it slides it along as far; a walk at a crate stops at
// its face.
TEST_P(EveryHallTest, ThePlayerSlidesAlongEveryWallAndStopsAtEveryCrate) {
  gHall = GetParam();
  EXPECT_IN_OWN_PROCESS(everyHall);
}

INSTANTIATE_TEST_SUITE_P(SampleAreaRun, EveryHallTest, ::testing::Range(size_t(0), hxSampleAreas().size() + 1),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           if (info.param == 0) return std::string("Tutorial");
                           const hxSampleArea& area = hxSampleAreas()[info.param - 1];
                           return "Area" + std::to_string(area.chapter) + "_" + std::to_string(area.number);
                         });

}  // namespace

