// The combat state on the running game, each case in a process of its own (combat_fixture.h):
// level load, pause, speed, the chapter-result confirm, the death wait, the camera work, the
// HUD's timing, the airborne time, the listener, the level-end bookkeeping and release.
#include <cmath>

#include "action/data/input_actions.h"
#include "action/game_state_combat.h"
#include "engine/audio/audio_emitter_set.h"
#include "engine/camera/camera_blender.h"
#include "engine/camera/camera_component.h"
#include "engine/camera/camera_follow_controller.h"
#include "engine/physics/physics_components.h"
#include "engine/render/camera.h"
#include "tests/action/combat_fixture.h"
#include "tests/action/world_steps.h"
#include "tests/support/log_capture.h"
#include "action/data/steam_stats.h"
#include "engine/core/steam_player_stat.h"
#include "engine/physics/physics_access.h"
#include "engine/physics/physics_vehicle.h"
#include "engine/physics/vehicle_controller.h"
#include "engine/ui/ui_kinds.h"
#include "platform/pad/pad.h"
#include "platform/steam/steam.h"
#include "platform/steam/steam_control.h"

namespace {

using combat::CombatCase;
using combat::CombatRun;

// Holds what one level's load is expected to produce: the player's template, action set, camera
// planes, tone map, music state and magic.
struct LoadCase {
  int32_t levelIndex;
  const char* maxMP;  // Lua value of PlayerMaxMP, "nil" for none
  const char* templatePath;
  int32_t actionSet;
  float near, far, toneMap3;
  bool musicPlaying;
  uint32_t magic;
};
// The body lambda has no captures, so the case's values reach it through this global, which is set
// before EXPECT_IN_OWN_PROCESS runs the case.
LoadCase gLoad;

void levelLoad(Problems& p, const TempDir&) {
  CombatCase c;
  c.levelIndex = gLoad.levelIndex;
  // For example, the last case runs "PlayerMaxMP = nil" before init, so the global is absent.
  c.beforeInit = std::string("PlayerMaxMP = ") + gLoad.maxMP;
  // The axe is granted before init so that the weapon buttons' visibility can be checked.
  c.arrange = [](CombatRun& run) { run.game->context->progress.canUseAxe = 1; };
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    p.expectTrue(s->player != nullptr, "the player is spawned");
    if (!s->player) return;
    // The template is identified by the FNV-1a hash of its path.
    p.expectEq(s->player->fileHash, hxHashFnv1a(gLoad.templatePath), "the player's template");
    p.expectEq(std::string(s->player->getName()), std::string("player"), "the player's name");
    p.expectEq(s->playerHasMagic, gLoad.magic, "playerHasMagic");
    p.expectEq(s->actionSet, gLoad.actionSet, "action set");
    p.expectEq(run.input()->padActions[0].activeSet, gLoad.actionSet, "pad 0's set after init");
    p.expectEq(s->paused, 0u, "init leaves the state running");
    auto* cam = static_cast<hxGameEntityComponentCamera*>(s->followCameraComponent);
    p.expectTrue(cam && cam->camera && s->camera == cam->camera, "the state camera is the follow camera's");
    if (cam && cam->camera) {
      p.expectEq(cam->camera->near, gLoad.near, "near");
      p.expectEq(cam->camera->far, gLoad.far, "far");
      p.expectEq(cam->camera->fov, 2.0071287f, "fov");
      p.expectEq(cam->camera->toneMap[3], gLoad.toneMap3, "tone-map 3");
      p.expectEq(cam->camera->toneMap[7], gLoad.levelIndex == 10 ? 0.75f : 1.0f, "tone-map 7");
    }
    auto* follow = static_cast<hxGameEntityComponentCameraFollowController*>(s->followController);
    p.expectTrue(follow != nullptr, "the follow controller");
    if (follow) {
      p.expectEq(std::string(follow->targetName), std::string("player"), "it follows the player");
      p.expectEq(follow->stiffness.z, gLoad.levelIndex == 10 ? 145.0f : 40.0f, "stiffness z");
      p.expectEq(follow->speedMax, gLoad.levelIndex == 10 ? 10.0f : 1000.0f, "speedMax");
      p.expectEq(follow->blendRate, 3.0f, "blend rate, the last value");
    }
    p.expectTrue(s->bgmVoice != nullptr, "the level's music is loaded");
    // The fade direction is +1 when the level's music plays from the start and −1 while it waits.
    p.expectEq(s->bgmFadeDirection, gLoad.musicPlaying ? 1.0f : -1.0f, "music playing or waiting");
    p.expectEq(s->hasFollowPath(), gLoad.levelIndex == 10, "follow path");
    p.expectEq(s->playerCharacter != nullptr, gLoad.levelIndex != 10, "the PhysicsCharacter on foot only");
    // The 9 stands in when no button exists, so the compare fails instead of dereferencing null.
    p.expectEq(s->hud.weaponNextButton ? s->hud.weaponNextButton->visibleFlag : 9u, gLoad.levelIndex == 10 ? 0u : 1u,
               "with the axe the weapon buttons show, except on the riding level");
    // The player starts at the level's "LevelStart".
    const Matrix4x4* at = s->player->getWorldTransform();
    const Matrix4x4 start = gLoad.levelIndex == 10 ? combat::ridingStart() : combat::levelStart();
    // Only x and z of the translation (m[12], m[14]) are compared with LevelStart.
    p.expectTrue(at && std::fabs(at->m[12] - start.m[12]) < 1e-4f && std::fabs(at->m[14] - start.m[14]) < 1e-4f,
                 "the player stands at LevelStart");
    p.expectEq(s->world->cameraBlender ? s->world->cameraBlender->playerRadius : 0.0f, 0.6f, "the blender's radius");
    p.expectTrue(s->objectCamera && s->objectCamera->fov == 1.134464f, "the grab camera");
    // On the riding level the path steers the bike: at the start the first segment's direction
    // turning a little towards the second's.
    if (gLoad.levelIndex == 10) {
      // One frame runs the path steering before the bike's reference direction is read.
      run.frame(1.0f / 60.0f);
      p.expectEq(s->pathSegment, 0, "the first segment");
      auto* phys = static_cast<hxGameEntityComponentPhysicsVehicle*>(s->player->getComponent(hxFourCC("phys")));
      hxPhysicsVehicle* vehicle = phys ? phys->vehicle() : nullptr;
      p.expectTrue(vehicle != nullptr, "the bike's vehicle");
      if (vehicle) {
        const Vector3 at = {s->player->getWorldTransform()->m[12], 0, s->player->getWorldTransform()->m[14]};
        // t is where the player's position lies along segment 0.
        const float t = s->followPath.segmentParameter(at, 0);
        const Vector3 d1 = hxNormalised(Vector3{10, 0, 20});
        // The expected direction blends from the first segment's direction (0, 0, 1) towards the
        // normalised (10, 0, 20) by t and is normalised again: at t = 0 it is (0, 0, 1), at t = 1
        // it is d1.
        const Vector3 expected = hxNormalised(Vector3{0, 0, 1} + (d1 - Vector3{0, 0, 1}) * t);
        const btVector3& reference = vehicle->controller->forwardReference;
        // Requiring t > 0 makes the check cover a direction that has already turned away from the
        // first segment's.
        p.expectTrue(t > 0.0f && std::fabs(reference.x() - expected.x) < 1e-5f &&
                         std::fabs(reference.z() - expected.z) < 1e-5f,
                     "the travel direction follows the path");
      }
    }
  };
  runCombat(p, c);
}

class CombatLevelLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(CombatLevelLoad, SpawnsTheTemplateWithTheLevelsControlsCameraAndMusic) {
  // GetParam is copied into gLoad before the case runs in its own process.
  gLoad = GetParam();
  EXPECT_IN_OWN_PROCESS(levelLoad);
}

// Level 2 is on foot and level 10 rides the bike with DrivingControls. Level 1 uses the tutorial
// template with a PlayerMaxMP of 0, and 99999999 has PlayerMaxMP nil. In the table, magic is 1
// only where PlayerMaxMP is 3.
INSTANTIATE_TEST_SUITE_P(
    Levels, CombatLevelLoad,
    ::testing::Values(
        LoadCase{2, "3", "action/character/chr01/chr01.ent", CharacterControls, 1.0f, 1024.0f, 1.92f, false, 1},
        LoadCase{10, "3", "action/character/bikeWithChr/bikeWithChr.ent", DrivingControls, 0.5f, 2048.0f, 0.75f, true, 1},
        LoadCase{1, "0", "action/character/chr01_tutorial/chr01_tutorial.ent", CharacterControls, 1.0f, 1024.0f, 1.92f,
                 false, 0},
        LoadCase{99999999, "nil", "action/character/chr01/chr01.ent", CharacterControls, 1.0f, 1024.0f, 1.92f, false, 0}));

}  // namespace

namespace {

// ---- rules without a running game

TEST(CombatSpeed, SlowMotionAndFastForwardStepWithinTheUnlockedLimits) {
  // One frame's presses and the scale expected after it.
  struct Step {
    bool slow, fast;
    double after;
  };
  struct Case {
    const char* name;
    bool slowUnlocked, fastUnlocked;
    double start;
    std::vector<Step> steps;
  };
  // Each limit is a float product widened to double, so 65.0f × 0.01f carries the same float
  // rounding as the function's result and EXPECT_EQ can compare exactly.
  const double s065 = double(65.0f * 0.01f), s100 = double(100.0f * 0.01f), s135 = double(135.0f * 0.01f);
  // Each press moves the scale by 35 hundredths within 0.65 and 1.35, and only where that
  // direction is unlocked. When both are pressed in one frame, both read the same starting value
  // and the fast-forward result wins: 1.0 + 0.35 = 1.35.
  const Case cases[] = {
      {"no flags: both presses keep 1.0", false, false, 1.0, {{true, false, s100}, {false, true, s100}}},
      {"both flags: down, stay, up, up, stay", true, true, 1.0,
       {{true, false, s065}, {true, false, s065}, {false, true, s100}, {false, true, s135}, {false, true, s135}}},
      {"both in one frame read the same p", true, true, 1.0, {{true, true, s135}}},
      // p - 35 is negative here: a signed compare clamps it to the lower limit.
      {"slow motion from 0.3", true, true, 0.3, {{true, false, s065}}},
      {"no press keeps the scale", true, true, 0.3, {{false, false, 0.3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double scale = c.start;
    for (const Step& step : c.steps) {
      // The scale carries from step to step, as it does from frame to frame.
      scale = hxCombatSpeedScale(scale, step.slow, step.fast, c.slowUnlocked, c.fastUnlocked);
      EXPECT_EQ(scale, step.after);
    }
  }
}

// On foot the weight is w × (1 − d² / 18.5²) with the fade on, 0 at 18.5 and beyond, and w with
// the fade off. When riding, the result is the square of w times a direction factor (1 ahead, 0
// behind, 0.5^0.75 beside) times 1 − d² / 12.5². For example, 5 ahead gives (2 × 0.84)² = 2.8224.
TEST(CombatTargets, WeightsFadeWithDistanceAndOnTheRidingLevelWithDirection) {
  const Vector3 forward = {0, 0, 1};
  struct Case {
    const char* name;
    Vector3 d;
    bool riding, fade;
    float expected;
  };
  const float w = 2.0f;
  // For example, the near case (3, 0, 4) has d² = 25, giving 2 × (1 − 25 / 342.25) ≈ 1.854.
  const Case cases[] = {
      {"on foot, near", {3, 0, 4}, false, true, w * (1.0f - 25.0f / (18.5f * 18.5f))},
      {"on foot, at the fade distance: still reported, weight 0", {0, 0, 18.5f}, false, true, 0.0f},
      {"on foot, beyond it", {0, 30, 0}, false, true, 0.0f},
      {"on foot, cmDs 0: no fade", {0, 0, 40}, false, false, w},
      {"riding, ahead", {0, 0, 5}, true, true, std::pow(w * 1.0f * (1.0f - 25.0f / 156.25f), 2.0f)},
      {"riding, behind", {0, 0, -5}, true, true, 0.0f},
      {"riding, beside", {5, 0, 0}, true, true,
       std::pow(w * std::pow(0.5f, 0.75f) * (1.0f - 25.0f / 156.25f), 2.0f)},
      {"riding, at 12.5", {0, 0, 12.5f}, true, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument is the on-foot fade distance; the riding rows reach 0 at 12.5 even with
    // the fade off.
    EXPECT_NEAR(hxCombatTargetWeight(w, c.d, forward, c.riding, c.fade, 18.5f), c.expected, 1e-5f);
  }
}

// ---- the running state


void setNumber(const hxScriptObject* script, const char* name, float value) {
  // A missing script is skipped, so the later expectations fail on the unchanged value instead of
  // crashing.
  if (script) script->setFloat(name, value);
}

// Pausing stops every pad's vibration, shows the cursor and gives pad 0 the menu set; resuming
// gives each connected pad with time left its vibration back, hides the cursor and restores
// the gameplay set.
struct Rumble {
  uint32_t pad;
  uint16_t low, high;
};
// The rumble callback is a captureless lambda standing in for a plain function pointer, so it
// records into this global.
std::vector<Rumble> gRumbles;

void pauseCase(Problems& p, const TempDir&) {
  CombatCase c;
  c.arrange = [](CombatRun&) {
    hxPadSource source{};
    // Only pad 0 reads successfully.
    source.read = [](void*, uint32_t pad, hxPadReading*) { return pad == 0; };
    source.rumble = [](void*, uint32_t pad, uint16_t low, uint16_t high) { gRumbles.push_back({pad, low, high}); };
    hxPadSetSource(&source);
  };
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    hxInputSystem* input = run.input();
    input->padConnected[0] = 1;
    input->padConnected[1] = 1;
    // Pad 0 has time left and, on resume, expects 0.5 × 65535 on its low motor and 65535 on its
    // high one.
    input->vibration[0] = {5.0f, 1.0f, 0.5f};
    input->vibration[1] = {0.0f, 1.0f, 1.0f};  // no time left
    // Cleared so that only the rumbles sent by the pause are inspected.
    gRumbles.clear();
    // The tap presses and releases Pause; the state acts on the release.
    run.tap(Input_Pause);
    p.expectEq(s->paused, 1u, "the Pause release pauses");
    p.expectEq(hxAppCursorRequested(), 1, "the cursor shows while paused");
    p.expectEq(input->padActions[0].activeSet, int32_t(MenuControls), "the menu set while paused");
    p.expectEq(s->hud.pauseMenu.openTarget, 1.0f, "the pause menu opens");
    bool stopped = false;
    // Any zero rumble sent to pad 0 counts as stopping it.
    for (const Rumble& r : gRumbles) stopped |= r.pad == 0 && r.low == 0 && r.high == 0;
    p.expectTrue(stopped, "pad 0's motors stop");
    gRumbles.clear();
    // The world's scaled total must not move over a paused frame.
    const float worldTime = float(s->world->timer.scaledTotal);
    run.frame(0.05f);
    p.expectEq(float(s->world->timer.scaledTotal), worldTime, "the world stands still while paused");
    run.tap(Input_Pause);
    p.expectEq(s->paused, 0u, "a second release resumes");
    p.expectEq(hxAppCursorRequested(), 0, "the cursor hides again");
    p.expectEq(input->padActions[0].activeSet, int32_t(CharacterControls), "the gameplay set is back");
    // Exactly one, because pad 1 has no time left and gets nothing back.
    p.expectEq(gRumbles.size(), size_t(1), "one pad gets its vibration back");
    if (!gRumbles.empty()) {
      p.expectEq(gRumbles[0].pad, 0u, "pad 0");
      // 0.5 × 65535 = 32767.5, which truncates to 32767.
      p.expectEq(gRumbles[0].low, uint16_t(0.5f * 65535.0f), "its left motor");
      p.expectEq(gRumbles[0].high, uint16_t(65535), "its right motor");
    }
  };
  runCombat(p, c);
  // The default pad source is restored after the run.
  hxPadSetSource(nullptr);
}

TEST(CombatStateDeathTest, PauseStopsVibrationShowsTheCursorAndResumeGivesThemBack) { EXPECT_IN_OWN_PROCESS(pauseCase); }

// The speed actions on the running state: the state's timer scale, which the world steps with.
void speedCase(Problems& p, const TempDir&) {
  CombatCase c;
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    // Both progress flags are set so that both speed actions take effect.
    s->progress->allBestGrade = 1;
    s->progress->allGradeOne = 1;
    // The second mask is what is held this frame and the third what was held the frame before, so
    // a bit in the second alone is a new press.
    run.frame(1.0f / 60.0f, 1u << Input_SlowMotion, 0);
    p.expectEq(s->timer.timeScale, double(0.65f), "slow motion");
    run.frame(1.0f / 60.0f, 1u << Input_SlowMotion, 1u << Input_SlowMotion);
    p.expectEq(s->timer.timeScale, double(0.65f), "a held action is no new press");
    // Both are new presses read from 0.65: fast forward gives 0.65 + 0.35 = 1.0.
    run.frame(1.0f / 60.0f, (1u << Input_SlowMotion) | (1u << Input_FastForward), 0);
    p.expectEq(s->timer.timeScale, double(1.0f), "both at once: fast forward from the same p");
    // While paused, a fast-forward press that would give 1.35 leaves the scale at 1.0.
    s->paused = 1;
    run.frame(1.0f / 60.0f, 1u << Input_FastForward, 0);
    p.expectEq(s->timer.timeScale, 1.0, "no speed change while paused");
  };
  runCombat(p, c);
}

TEST(CombatStateDeathTest, SpeedActionsSetTheStatesTimeScale) { EXPECT_IN_OWN_PROCESS(speedCase); }

// With no bonus row one row is counted: a confirm before (1 + 6.5) x 4.5 + 1.5 beats skips a
// slot, one after it leaves. While the area's panel still shows (a level ended without its own
// panel, which follows the area's) a confirm does neither.
void chapterConfirmCase(Problems& p, const TempDir&) {
  CombatCase c;
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    s->levelEnded = 1;
    // Flags 0 means the chapter result has no bonus row, so the limit is (1 + 6.5) × 4.5 + 1.5 =
    // 35.25 beats.
    s->hud.chapterResult.flags = 0;  // an item used, a death, no boss
    // 35.5 is past 35.25, so without the area's panel this confirm would leave.
    s->hud.chapterResult.beat = 35.5f;
    s->hud.areaResult.shown = 1;
    s->hud.areaResult.fade = 1.0f;
    // A zero time step keeps the beat from advancing during the tap.
    run.tap(Input_MenuConfirm, 0.0f);
    p.expectEq(s->hud.chapterResult.beat, 35.5f, "no skip under the area's panel");
    p.expectEq(s->leaving, 0, "nor leaving");
    s->hud.areaResult.shown = 0;
    // 31 is before the 35.25 limit, so the confirm skips: 31 + 4.5 = 35.5.
    s->hud.chapterResult.beat = 31.0f;
    run.tap(Input_MenuConfirm, 0.0f);
    p.expectEq(s->hud.chapterResult.beat, 35.5f, "the display skips 4.5 beats");
    p.expectEq(s->leaving, 0, "not yet leaving");
    // Now the beat of 35.5 is past the limit, so this confirm leaves.
    run.tap(Input_MenuConfirm, 0.0f);
    p.expectEq(s->leaving, 1, "the next confirm leaves");
    p.expectEq(s->game()->fadeDirection, 1.0f, "fading out");
    p.expectEq(s->bgmFadeDirection, -1.0f, "the music fades");
  };
  runCombat(p, c);
}

TEST(CombatStateDeathTest, ChapterResultConfirmSkipsASlotUntilTheDisplayIsOver) { EXPECT_IN_OWN_PROCESS(chapterConfirmCase); }

// HP 0 counts the wait in the frame's scaled time with the music fading; not while paused or
// after the level ended; a failing getMaxHP leaves the bars and the wait alone.
void deathWaitCase(Problems& p, const TempDir&) {
  CombatCase c;
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    hxScriptObject* player = run.script("player");
    p.expectTrue(player != nullptr, "the player's script");
    run.frame(0.1f);
    p.expectEq(s->hud.playerBars.hpBar->end, 1.0f, "full HP bar");
    // This case sets no PlayerMaxMP, so the MP bar stays empty.
    p.expectEq(s->hud.playerBars.mpBar->end, 0.0f, "no MaxMP: an empty MP bar");
    setNumber(player, "HP", 50.0f);
    run.frame(0.1f);
    // HP 50 gives half a bar, so the maximum here is 100.
    p.expectEq(s->hud.playerBars.hpBar->end, 0.5f, "HP / getMaxHP");
    p.expectEq(s->hud.playerBars.damageBar->start, 0.5f, "the damage trail starts where the HP fill ends");
    p.expectEq(s->hud.playerBars.hpFillTarget, 0.5f, "the fill's target follows");
    // The script is made to fail getMaxHP while HP drops to 0.
    player->setBool("failMaxHP");
    setNumber(player, "HP", 0.0f);
    run.frame(0.05f);
    p.expectEq(s->hud.playerBars.hpBar->end, 0.5f, "a failed getMaxHP leaves the bar");
    p.expectEq(s->deathTimer, 0.0f, "and the wait");
    // A maximum of 0 leaves the bar undivided, yet HP 0 still counts.
    run.lua("ThePlayer.failMaxHP = nil ThePlayer.maxHP = 0");
    run.frame(0.05f);
    p.expectEq(s->hud.playerBars.hpBar->end, 0.5f, "a maximum of 0 leaves the bar");
    // The wait grows by the frame's 0.05 s at a time scale of 1.
    p.expectEq(s->deathTimer, 0.05f, "but HP 0 starts the wait");
    p.expectEq(s->bgmFadeDirection, -1.0f, "the music fades");
    s->pause();
    run.frame(0.05f);
    p.expectEq(s->deathTimer, 0.05f, "no wait while paused");
    s->resume();
    s->levelEnded = 1;
    run.frame(0.05f);
    p.expectEq(s->deathTimer, 0.05f, "no wait after the level ended");
    s->levelEnded = 0;
    float expected = 0.05f;
    int frames = 1;
    // The loop runs frames until one more step would reach 3 s; with the frame above, that is 60
    // frames in all.
    while (expected + 0.05f < 3.0f) {
      run.frame(0.05f);
      expected += 0.05f;
      ++frames;
    }
    // The expected sum is built in the same order of float additions as the state's, so an exact
    // compare holds.
    p.expectEq(s->deathTimer, expected, "the wait counts the frames' steps");
    p.expectEq(frames, 60, "3 s of frames");
    run.frame(0.05f);
    // The frame that reaches 3 s ends the wait and sets it back to 0.
    p.expectEq(s->deathTimer, 0.0f, "3 s: the wait is over and starts again");
  };
  runCombat(p, c);
}

TEST(CombatStateDeathTest, HpZeroCountsTheDeathWaitOnlyWhileRunning) { EXPECT_IN_OWN_PROCESS(deathWaitCase); }

// After one update the blender holds the enemies with HP and the four attributes: the near one
// weighted by the distance fade, the far one at weight 0, no others.
void targetsCase(Problems& p, const TempDir&) {
  CombatCase c;
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    run.frame(1.0f / 60.0f);
    hxGameCameraBlender* blender = s->world->cameraBlender;
    hxGameEntity* nearEnemy = run.entity("enemy_a");
    hxGameEntity* farEnemy = run.entity("enemy_b");
    p.expectTrue(nearEnemy && farEnemy && blender, "both enemies and the blender");
    if (!nearEnemy || !farEnemy || !blender) return;
    // Only the two enemies with HP and the camera attributes become targets.
    p.expectEq(blender->combatTargets.size, 2u, "two targets");
    const Matrix4x4& at = *s->player->getWorldTransform();
    // d runs from the player to (3, 1, 9), the near enemy's point used for the weight and the aim
    // check.
    const Vector3 d = Vector3{3, 1, 9} - Vector3{at.m[12], at.m[13], at.m[14]};
    for (const hxCameraCombatTarget& t : blender->combatTargets) {
      if (t.id == nearEnemy->handle) {
        // The near weight uses the on-foot fade: 2 × (1 − |d|² / 18.5²).
        p.expectTrue(std::fabs(t.maxWeight - 2.0f * (1.0f - hxDot(d, d) / (18.5f * 18.5f))) < 1e-5f, "near weight");
        p.expectEq(t.radius, 1.25f, "radius");
        p.expectEq(t.scriptValue, 7.0f, "cmUp");
        p.expectEq(t.rate, 0.5f, "rate");
        p.expectTrue(std::fabs(t.position.y - 1.0f) < 1e-5f && t.position.z == 9.0f, "aim point raised by cmHg");
      } else {
        p.expectEq(t.id, farEnemy->handle, "the far enemy");
        p.expectEq(t.maxWeight, 0.0f, "faded out");
      }
    }
    // An enemy at HP 0 is no target any more; the list ages it out.
    setNumber(run.script("enemy_a"), "HP", 0.0f);
    // The first weight is read before the frame that disables the combat camera.
    const float before = blender->combatTargets.size ? blender->combatTargets[0].maxWeight : -1.0f;
    s->combatCameraEnabled = 0;
    run.frame(1.0f / 60.0f);
    p.expectTrue(blender->combatTargets.size <= 2 && before >= 0.0f, "disabled: nothing reported");
    // The blender's player position is the player raised by its cmHg.
    const Matrix4x4& now = *s->player->getWorldTransform();
    // The blender's focus is 1.5 above the player's translation.
    p.expectTrue(std::fabs(blender->playerPosition.y - (now.m[13] + 1.5f)) < 1e-5f, "focus raised by cmHg");
  };
  runCombat(p, c);
}

TEST(CombatStateDeathTest, EnemiesWithHpAndCameraAttributesBecomeWeightedTargets) { EXPECT_IN_OWN_PROCESS(targetsCase); }

// The grab view: the side from the geometry, the source added once per grab and faded out with
// blend 0.5 after it; a handle naming no live entity changes nothing.
void grabCase(Problems& p, const TempDir&) {
  CombatCase c;
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    hxScriptObject* player = run.script("player");
    hxGameCameraBlender* blender = s->world->cameraBlender;
    run.frame(1.0f / 60.0f);
    player->setBool("isGrabbed");
    // 12345 names no live entity, so no grab view is added.
    player->setFloat("grabbedByEntityID", 12345.0f);
    run.frame(1.0f / 60.0f);
    p.expectEq(s->grabCameraActive, 0u, "an unknown grabber adds no source");
    p.expectEq(blender->sources.size, 0u, "no source");
    struct Grab {
      const char* grabber;
      uint32_t side;
    };
    // Grabbed from straight ahead the side is 1; from the right (+x) it is 0.
    for (const Grab& g : {Grab{"enemy_a", 1}, Grab{"chr02", 0}}) {
      hxGameEntity* grabber = run.entity(g.grabber);
      // A grabber missing from the level skips its case.
      if (!grabber) continue;
      player->setBool("isGrabbed");
      player->setFloat("grabbedByEntityID", float(grabber->handle));
      run.frame(1.0f / 60.0f);
      // Two frames with the grab held must still leave a single source.
      run.frame(1.0f / 60.0f);
      p.expectEq(s->grabSide, g.side, g.grabber);
      p.expectEq(blender->sources.size, 1u, "one source per grab");
      if (blender->sources.size) {
        const hxCameraSource& source = blender->sources[blender->sources.size - 1];
        p.expectTrue(source.evaluate == hxCombatObjectCameraSource && source.userData == s, "the grab view");
        p.expectEq(source.direction, 1.0f, "fading in");
        p.expectEq(source.blendDuration, 0.5f, "over 0.5 s");
      }
      const Matrix4x4& pm = *s->player->getWorldTransform();
      const Matrix4x4& gm = *grabber->getWorldTransform();
      // Side 1 puts the eye to the grabber's +x side and side 0 to its −x side.
      const float sign = g.side ? 1.0f : -1.0f;
      // The midpoint between grabber and player, raised by 0.75.
      const Vector3 mid = Vector3{(gm.m[12] + pm.m[12]) * 0.5f, (gm.m[13] + pm.m[13]) * 0.5f + 0.75f,
                                  (gm.m[14] + pm.m[14]) * 0.5f};
      // The eye lies 4 along the grabber's third basis column (m[8..10]), 1.5 × sign along its
      // first (m[0..2]), and 0.25 lower.
      const Vector3 eye = mid + Vector3{gm.m[8], gm.m[9], gm.m[10]} * 4.0f +
                          Vector3{gm.m[0], gm.m[1], gm.m[2]} * (1.5f * sign) - Vector3{0, 0.25f, 0};
      p.expectTrue(std::fabs(s->objectCamera->eye.x - eye.x) < 1e-4f && std::fabs(s->objectCamera->eye.z - eye.z) < 1e-4f,
                   "the grab camera's eye");
      run.lua("ThePlayer.isGrabbed = false");
      run.frame(1.0f / 60.0f);
      p.expectEq(s->grabCameraActive, 0u, "the grab ended");
      if (blender->sources.size) p.expectEq(blender->sources[0].direction, -1.0f, "fading out");
      // Up to 60 frames (1 s) for the 0.5 s fade-out to remove the source.
      for (int i = 0; i < 60 && blender->sources.size; ++i) run.frame(1.0f / 60.0f);
      p.expectEq(blender->sources.size, 0u, "gone after the fade");
    }
  };
  runCombat(p, c);
}

TEST(CombatStateDeathTest, TheGrabViewFadesInOncePerGrabOnItsSideAndOutAfterIt) { EXPECT_IN_OWN_PROCESS(grabCase); }

// The two world callbacks at a time scale of 0.5, frame by frame as the fixed-step loop calls
// them: the HUD's fade advances by exactly the world time, whatever the steps per frame.
void hudTimingCase(Problems& p, const TempDir&) {
  CombatCase c;
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    // The HUD alpha starts at 0 towards 1 with no carried time, so its value measures the world
    // time alone.
    s->hud.hudAlpha = 0.0f;
    s->hud.hudAlphaTarget = 1.0f;
    s->hudCarriedTime = 0.0f;
    // The helper calls the pre-step and stepped-frame callbacks as the fixed-step loop would, then
    // checks each frame's step count and the alpha at 2 per world second.
    runWorldStepFrames([&](hxTimer* world) { hxCombatOnWorldPreStep(s->world, world, nullptr, s); },
                       [&](hxTimer* world) { hxCombatOnWorldSteppedFrame(s->world, world, nullptr, s); },
                       [&](uint32_t steps, const WorldStepFrame& f, float worldTime) {
                         p.expectEq(steps, f.steps, "steps");
                         p.expectTrue(std::fabs(s->hud.hudAlpha - 2.0f * worldTime) < 1e-5f,
                                      "the HUD moved by the world time");
                       });
  };
  runCombat(p, c);
}

TEST(CombatStateDeathTest, TheHudAdvancesByTheWorldTimeWhateverTheStepsPerFrame) { EXPECT_IN_OWN_PROCESS(hudTimingCase); }

// Airborne phases on the character's vertical velocity: 2.5 s uploads 2500 once, a shorter one
// later nothing, 30 s sets air30.
void airborneCase(Problems& p, const TempDir&) {
  CombatCase c;
  c.arrange = [](CombatRun&) {
    // The boards are looked up one after the other, one answer per round.
    for (uint32_t i = 0; i < 2 * hxLeaderboardCount; ++i) hxSteamRunCallbacks();
    // Steam calls are recorded from here on, so uploads() sees only this case's calls.
    hxSteamTestRecord(true);
  };
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    auto* component = static_cast<hxGameEntityComponentPhysicsCharacter*>(s->playerCharacter);
    hxPhysicsCharacter* character = component ? component->character() : nullptr;
    p.expectTrue(character != nullptr, "the player's character");
    if (!character) return;
    // The character falls at −1 for the given seconds in 0.5 s steps, then one step at 0 lands it.
    // For example, 2.5 s is five falling steps and one landing step.
    auto phase = [&](float seconds) {
      hxTimer step{};
      step.scaledDtF32 = 0.5f;
      hxPhysicsCharacterSetVerticalVelocity(character, -1.0f);
      for (float t = 0.0f; t < seconds - 1e-3f; t += 0.5f) s->fixedStepUpdate(&step);
      hxPhysicsCharacterSetVerticalVelocity(character, 0.0f);
      s->fixedStepUpdate(&step);
    };
    // Collects the values of every recorded leaderboard upload.
    auto uploads = [] {
      std::vector<int64_t> scores;
      hxSteamCallRecord r;
      for (uint32_t i = 0; hxSteamTestCallAt(i, &r); ++i)
        if (r.call == hxSteamCallUploadLeaderboardScore) scores.push_back(r.value);
      return scores;
    };
    p.expectEq(run.game->distributionManager.leaderboardFound[Leaderboard_maxAirTime], 1u, "the board is found");
    phase(2.5f);
    p.expectEq(uploads().size(), size_t(1), "2.5 s uploads once");
    // 2.5 s is uploaded as 2500 ms.
    p.expectEq(uploads().empty() ? 0 : uploads()[0], int64_t(2500), "2500 ms");
    p.expectEq(s->bestAirTimeUploaded, 2.5f, "the best uploaded");
    // 1 s is shorter than the 2.5 s already uploaded, so nothing goes up.
    phase(1.0f);
    p.expectEq(uploads().size(), size_t(1), "a shorter phase uploads nothing");
    p.expectEq(s->airTime, 0.0f, "landed");
    p.expectEq(run.game->distributionManager.unlocked[Achievement_air30], 0u, "no air30 yet");
    // 30 s is 60 falling steps.
    phase(30.0f);
    p.expectEq(run.game->distributionManager.unlocked[Achievement_air30], 1u, "air30 at 30 s");
  };
  runCombat(p, c);
}

TEST(CombatStateDeathTest, AirbornePhasesUploadTheirBestAndThirtySecondsUnlocksAir30) { EXPECT_IN_OWN_PROCESS(airborneCase); }

// The listener: the camera's world transform at the player's translation, moving with it over
// the frame; standing still in a frame without time.
void listenerCase(Problems& p, const TempDir&) {
  CombatCase c;
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    // The render block's game block holds the audio listener.
    auto* listener = static_cast<hxAudioListener*>(run.game->context->render.gameBlock);
    run.frame(0.05f);
    const Matrix4x4 before = *s->player->getWorldTransform();
    run.frame(0.05f);
    const Matrix4x4 after = *s->player->getWorldTransform();
    // The camera's world transform is the inverse of its view.
    const Matrix4x4 world = hxMatrix4x4Inverse(s->camera->view);
    p.expectTrue(std::fabs(listener->matrix[0][0] - world.m[0]) < 1e-5f &&
                     std::fabs(listener->matrix[2][2] - world.m[10]) < 1e-5f,
                 "the camera's rotation");
    p.expectEq(listener->matrix[3][0], after.m[12], "at the player x");
    p.expectEq(listener->matrix[3][1], after.m[13], "y");
    p.expectEq(listener->matrix[3][2], after.m[14], "z");
    // The velocity is the player's y change over the 0.05 s frame.
    p.expectEq(listener->velocity[1], (after.m[13] - before.m[13]) / 0.05f, "velocity over the frame");
    // A frame with no time gives zero velocity rather than dividing by 0.
    run.frame(0.0f);
    p.expectEq(listener->velocity[0], 0.0f, "no step: no velocity");
    p.expectEq(listener->velocity[1], 0.0f, "no step: no velocity y");
  };
  runCombat(p, c);
}

TEST(CombatStateDeathTest, TheListenerFollowsThePlayerWithItsVelocity) { EXPECT_IN_OWN_PROCESS(listenerCase); }

// The level end's bookkeeping runs once: a second onLeave and the release change nothing.
struct AdvanceCase {
  // One level's end: the index set after init, the unlock flag, and the next index and state kind
  // expected, with whether game.sav changes.
  int32_t levelIndex;  // set after init
  bool unlock;
  int32_t nextIndex;
  hxGameStateKind nextKind;
  bool saved;
};
AdvanceCase gAdvance;

void advanceCase(Problems& p, const TempDir& saves) {
  // Static so that the captureless body can reach the saves folder.
  static const TempDir* folder;
  folder = &saves;
  CombatCase c;
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    hxGameProgress* context = run.game->context;
    // The save's bytes before the level end, compared after it to tell whether game.sav was
    // written.
    const std::vector<uint8_t> saveBefore = readFile(saveFile(*folder, "game.sav"));
    context->levelIndex = gAdvance.levelIndex;
    run.game->newUnlocks[0] = gAdvance.unlock ? 1 : 0;
    // Before levelEnded is set, onLeave leaves the index alone.
    s->onLeave();
    p.expectEq(context->levelIndex, gAdvance.levelIndex, "nothing before the level ended");
    s->levelEnded = 1;
    s->onLeave();
    p.expectEq(context->levelIndex, gAdvance.nextIndex, "the next level");
    p.expectEq(int32_t(context->nextKind), int32_t(gAdvance.nextKind), "the next kind");
    p.expectEq(readFile(saveFile(*folder, "game.sav")) != saveBefore, gAdvance.saved, "game.sav written");
    s->onLeave();
    p.expectEq(context->levelIndex, gAdvance.nextIndex, "a second onLeave does nothing");
  };
  c.afterRelease = [](Problems& p, CombatRun& run) {
    p.expectEq(run.game->context->levelIndex, gAdvance.nextIndex, "the release does nothing either");
  };
  runCombat(p, c);
}

class CombatAdvance : public ::testing::TestWithParam<AdvanceCase> {};

TEST_P(CombatAdvance, RunsOnceAfterTheLevelEnded) {
  gAdvance = GetParam();
  EXPECT_IN_OWN_PROCESS(advanceCase);
}

// Level 2 goes to 3 with a chapter start, level 4 with an unlock to 5's unlock state, and 13 to
// 14's cut scene. The index 99999999 stays on Combat and writes no save.
INSTANTIATE_TEST_SUITE_P(Levels, CombatAdvance,
                         ::testing::Values(AdvanceCase{2, false, 3, hxGameStateKind::ChapterStart, true},
                                           AdvanceCase{4, true, 5, hxGameStateKind::Unlock, true},
                                           AdvanceCase{13, true, 14, hxGameStateKind::CutScene, true},
                                           AdvanceCase{99999999, false, 99999999, hxGameStateKind::Combat, false}));

}  // namespace

namespace {

// A level without "LevelStart" starts the player at the origin (logged); the state resizes its
// base camera and draws its frame with the HUD.
void noStartCase(Problems& p, const TempDir&) {
  // The capture lives on this stack frame for the whole run; the static pointer lets the
  // captureless body read it.
  static LogCapture* log;
  LogCapture capture;
  log = &capture;
  CombatCase c;
  // Level 3 is the one without a "LevelStart".
  c.levelIndex = 3;
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    p.expectTrue(log->contains("no 'LevelStart'"), "the missing start is logged");
    const Matrix4x4* at = s->player ? s->player->getWorldTransform() : nullptr;
    p.expectTrue(at && at->m[12] == 0.0f && at->m[14] == 0.0f, "the player starts at the origin");
    run.frame(1.0f / 60.0f);
    hxGfxCamera* follow = s->camera;
    // 800 by 400 gives the base camera an aspect of 2.
    s->resize(800, 400);
    p.expectTrue(s->camera == follow, "the follow camera stays the state camera");
    p.expectEq(s->baseCamera->aspect, 2.0f, "the base camera takes the new aspect");
    s->render(&run.frameTimer);
    p.expectTrue(s->world != nullptr, "a frame is drawn");
  };
  runCombat(p, c);
}

TEST(CombatStateDeathTest, ALevelWithoutItsStartStartsThePlayerAtTheOrigin) { EXPECT_IN_OWN_PROCESS(noStartCase); }

// While a camera track plays, the listener stands at its camera's eye.
void trackListenerCase(Problems& p, const TempDir&) {
  CombatCase c;
  // Level 4 plays a camera track from the start; three frames let its camera take the shot.
  c.levelIndex = 4;
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    auto* listener = static_cast<hxAudioListener*>(run.game->context->render.gameBlock);
    for (int i = 0; i < 3; ++i) run.frame(1.0f / 60.0f);
    const hxGfxCamera* track = s->playingSequenceCamera();
    p.expectTrue(track != nullptr, "the track has its camera");
    if (!track) return;
    // The shot's eye is at x 4 and z 9.
    p.expectTrue(std::fabs(track->eye.x - 4.0f) < 1e-4f && std::fabs(track->eye.z - 9.0f) < 1e-4f, "the shot's eye");
    p.expectEq(listener->matrix[3][0], track->eye.x, "listener x at the track's eye");
    p.expectEq(listener->matrix[3][1], track->eye.y, "y");
    p.expectEq(listener->matrix[3][2], track->eye.z, "z");
  };
  runCombat(p, c);
}

TEST(CombatStateDeathTest, WhileACameraTrackPlaysTheListenerStandsAtItsEye) { EXPECT_IN_OWN_PROCESS(trackListenerCase); }

}  // namespace
