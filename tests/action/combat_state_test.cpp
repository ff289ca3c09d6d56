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

namespace {

using combat::CombatCase;
using combat::CombatRun;

struct LoadCase {
  int32_t levelIndex;
  const char* maxMP;  // Lua value of PlayerMaxMP, "nil" for none
  const char* templatePath;
  int32_t actionSet;
  float near, far, toneMap3;
  bool musicPlaying;
  uint32_t magic;
};
LoadCase gLoad;

void levelLoad(Problems& p, const TempDir&) {
  CombatCase c;
  c.levelIndex = gLoad.levelIndex;
  c.beforeInit = std::string("PlayerMaxMP = ") + gLoad.maxMP;
  c.body = [](Problems& p, CombatRun& run) {
    hxGameStateCombat* s = run.state;
    p.expectTrue(s->player != nullptr, "the player is spawned");
    if (!s->player) return;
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
    p.expectEq(s->bgmFadeDirection, gLoad.musicPlaying ? 1.0f : -1.0f, "music playing or waiting");
    p.expectEq(s->hasFollowPath(), gLoad.levelIndex == 10, "follow path");
    p.expectEq(s->playerCharacter != nullptr, gLoad.levelIndex != 10, "the PhysicsCharacter on foot only");
    p.expectEq(s->hud.weaponNextButton ? s->hud.weaponNextButton->visibleFlag : 9u, 0u,
               "the weapon buttons stay hidden without a second weapon");
    // The player starts at the level's "LevelStart".
    const Matrix4x4* at = s->player->getWorldTransform();
    const Matrix4x4 start = gLoad.levelIndex == 10 ? combat::ridingStart() : combat::levelStart();
    p.expectTrue(at && std::fabs(at->m[12] - start.m[12]) < 1e-4f && std::fabs(at->m[14] - start.m[14]) < 1e-4f,
                 "the player stands at LevelStart");
    p.expectEq(s->world->cameraBlender ? s->world->cameraBlender->playerRadius : 0.0f, 0.6f, "the blender's radius");
    p.expectTrue(s->objectCamera && s->objectCamera->fov == 1.134464f, "the grab camera");
  };
  runCombat(p, c);
}

class CombatLevelLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(CombatLevelLoad, SpawnsTheTemplateWithTheLevelsControlsCameraAndMusic) {
  gLoad = GetParam();
  EXPECT_IN_OWN_PROCESS(levelLoad);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, CombatLevelLoad,
    ::testing::Values(
        LoadCase{2, "3", "action/character/chr01/chr01.ent", CharacterControls, 1.0f, 1024.0f, 1.92f, false, 1},
        LoadCase{10, "3", "action/character/bikeWithChr/bikeWithChr.ent", DrivingControls, 0.5f, 2048.0f, 0.75f, true, 1},
        LoadCase{1, "0", "action/character/chr01_tutorial/chr01_tutorial.ent", CharacterControls, 1.0f, 1024.0f, 1.92f,
                 false, 0},
        LoadCase{99999999, "nil", "action/character/chr01/chr01.ent", CharacterControls, 1.0f, 1024.0f, 1.92f, false, 0}));

}  // namespace
