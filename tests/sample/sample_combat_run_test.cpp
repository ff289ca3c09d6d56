// The generated combat area played by the running game's combat state, in a process of its own
// (tests/action/game_fixture.h): the sample package beside the executable, the combat state of
// level index 2 pushed over the main menu after the game's init, and frames of 1/60 s driven on
// the main thread with pad 0's actions set between them: steer toward the enemy, and tap the
// light attack once it stands within reach. The area's own scripts must bring the enemy down,
// end the area and the level, and log no error and no missing or refused file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "action/data/input_actions.h"
#include "action/game_state_combat.h"
#include "action/game_state_factory.h"
#include "action/game_state_main_menu.h"
#include "engine/core/fourcc.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/particles/particle_effect.h"
#include "engine/particles/particle_effect_component.h"
#include "engine/particles/particle_system.h"
#include "engine/framework/world.h"
#include "engine/render/gfx_device.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/model.h"
#include "engine/shell/app_window.h"
#include "platform/gfx/context.h"
#include "engine/script/script_component.h"
#include "engine/script/script_object.h"
#include "tests/action/game_fixture.h"
#include "tests/sample/sample_run.h"
#include "tests/support/log_capture.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_combat.h"

namespace {

constexpr int kFightFrames = 3600;

// What the fight came to.
struct Outcome {
  int frames = 0;          // until the level ended
  bool enemyRemoved = false;
  bool levelEnded = false;
  float playerHP = 0;
  int32_t grade = -1;
  bool hitEffectOffAtStart = false;
  bool hitEffectOnAtEnd = false;
};

// Whether the player's hit effect emits.
bool hitEffectEmits(hxGameEntity* player) {
  hxGameEntityComponent* c = player ? player->getComponent(hxFourCC("hitf")) : nullptr;
  auto* effect = c && c->type == TypeParticleEffect ? static_cast<hxGameEntityComponentParticleEffect*>(c) : nullptr;
  return effect && effect->effect && !(effect->effect->flags & ParticleEffectEmissionDisabled);
}

Vector3 positionOf(const hxGameEntity* entity) {
  const Matrix4x4* m = entity ? entity->getWorldTransform() : nullptr;
  return m ? Vector3{m->m[12], m->m[13], m->m[14]} : Vector3{0, 0, 0};
}

float scriptHP(hxGameEntity* entity) {
  hxGameEntityComponent* c = entity ? entity->getComponent(hxFourCC("scpt")) : nullptr;
  hxScriptObject* object = c ? hxScriptComponentInstance(c) : nullptr;
  float hp = -1;
  if (object) object->getFloat("HP", &hp);
  return hp;
}

// The combat state of level index 2 made by the game's factory, pushed over the main menu and
// initialised; null (a problem noted) when the factory makes no combat state.
hxGameStateCombat* pushCombatState(Problems& p, TestGame* game) {
  hxGameStateManager& states = game->stateManager;
  game->context->levelIndex = 2;
  game->context->nextKind = hxGameStateKind::Combat;
  const hxGameStateCreated created = hxCreateGameState(states.heap, game->context);
  auto* state = dynamic_cast<hxGameStateCombat*>(created.state);
  p.expectTrue(state != nullptr, "the factory builds the combat state");
  if (!state) return nullptr;
  state->engineSystems = &game->engineSystems;
  state->heap = states.heap;
  state->identifier = created.identifier;
  state->flags = hxGameStateActive;
  states.active.pushBack(state);
  state->init(states.heap, game->context);
  return state;
}

void fight(Problems& p, const TempDir&) {
  char exe[4096];
  const std::string path(exe, hxOsGetExecutablePath(exe, sizeof(exe)));
  std::string message;
  p.expectEq(hxSampleGenerate((path.substr(0, path.rfind('/') + 1) + "package").c_str(), hxSampleManifest(), &message),
             int(hxSampleExitOk), "the package is generated");
  LogCapture log;
  auto* game = new TestGame;
  Outcome outcome;
  game->afterInit = [&] {
    hxGameStateManager& states = game->stateManager;
    hxGameStateCombat* state = pushCombatState(p, game);
    if (!state) return;
    p.expectTrue(state->player != nullptr, "the player is spawned at LevelStart");
    outcome.hitEffectOffAtStart = state->player && !hitEffectEmits(state->player);
    hxTimer timer{};
    timer.init();
    hxInputPadActions& pad = game->inputSystem.padActions[0];
    uint32_t previous = 0;
    for (int frame = 1; frame <= kFightFrames && state->player && !state->levelEnded; ++frame) {
      hxGameEntity* enemy = state->world ? state->world->getDynamicEntity("Enemy") : nullptr;
      uint32_t digital = 0;
      pad.analog[Input_Move] = {0, 0};
      if (enemy) {
        const Vector3 a = positionOf(state->player), b = positionOf(enemy);
        const float dx = b.x - a.x, dz = b.z - a.z, d = std::sqrt(dx * dx + dz * dz);
        // Stick right walks toward -x, up toward +z (the player script's mapping).
        if (d > 0.75f * hxSampleReach) {
          pad.analog[Input_Move] = {-dx / d, dz / d};
        } else if (frame % 20 == 0) {
          digital = 1u << Input_AttackLight;
        }
      }
      pad.previousDigital = previous;
      pad.digital = digital;
      previous = digital;
      timer.update(1.0 / 60.0);
      state->update(&timer);
      outcome.frames = frame;
    }
    outcome.enemyRemoved = !state->world || !state->world->getDynamicEntity("Enemy");
    outcome.levelEnded = state->levelEnded != 0;
    outcome.playerHP = scriptHP(state->player);
    outcome.grade = state->totals.grade;
    outcome.hitEffectOnAtEnd = hitEffectEmits(state->player);
    states.active.removeAt(states.active.size - 1);
    states.destroyState(state);
  };
  game->afterUpdate = [&](int frame) {
    if (frame == 1) hxAppCloseAllWindows();
  };
  game->beforeRelease = [&] { game->stateManager.releaseAll(); };
  p.expectEq(hxAppMain(game), 0, "exit code");
  delete game;
  std::fprintf(stderr, "fight: %d frames, enemy removed %d, level ended %d, player HP %g, grade %d\n", outcome.frames,
               outcome.enemyRemoved, outcome.levelEnded, double(outcome.playerHP), outcome.grade);

  p.expectTrue(outcome.enemyRemoved, "the enemy is brought down and removed");
  p.expectTrue(outcome.levelEnded, "the level script ends the level");
  p.expectTrue(outcome.playerHP > 0, "the player survives");
  p.expectTrue(outcome.grade >= 0 && outcome.grade <= 5, "the level is graded");
  p.expectTrue(outcome.frames < kFightFrames, "within the fight's frames");
  p.expectTrue(outcome.hitEffectOffAtStart, "the hit effect is off until the first hit");
  p.expectTrue(outcome.hitEffectOnAtEnd, "the hits fire the hit effect");
  // No script error, and no file the combat state, its HUD or the area's content loads is
  // missing or refused.
  for (const std::string& line : log.messages()) {
    bool bad = line.find("script") != std::string::npos || line.find("Lua") != std::string::npos;
    for (const char* mark : {"cannot open", "could not be", "bad file", "not loaded", "malformed", "missing", "refused",
                             "no '", "not found", "no resource", "inert"})
      bad = bad || line.find(mark) != std::string::npos;
    p.expectTrue(!bad, line.c_str());
  }
  p.expectEq(hxGpuLiveObjectTotal(), 0u, "no device object left");
}

TEST(SampleCombatRun, TheAreasScriptsPlayTheFightToTheLevelsEnd) { EXPECT_IN_OWN_PROCESS(fight); }

// ---- the area drawn: the ambient effect's shards

constexpr int kDrawLogFrom = 30, kDrawLogTo = 32;  // the game's own frames whose calls are logged

// The shard model's node as the ambient effect's mesh emitter holds it, or null.
const hxMesh* shardNode(hxGameStateCombat* state) {
  hxParticleSystem* particles = state && state->world ? state->world->particleSystem : nullptr;
  for (uint32_t i = 0; particles && i < particles->effects.size; ++i) {
    const hxParticleEffect* effect = particles->effects[i];
    for (uint32_t k = 0; k < effect->emitterCount; ++k) {
      const hxParticleEmitterDef* def = effect->emitters[k].def;
      if (def->type == EmitterMesh && def->mesh.model.meshCount) return def->mesh.model.meshes[0];
    }
  }
  return nullptr;
}

// The call log is switched between frames on the main thread: the window's frame callback is
// wrapped so that betweenFrames runs after each whole frame.
struct BetweenFrames {
  void (*frameTick)(void*) = nullptr;
  std::function<void()> step;
};
BetweenFrames gBetween;

void wrapFrameTick() {
  hxAppWindowTable* windows = hxAppWindows();
  if (windows->count != 1) return;
  gBetween.frameTick = windows->listeners[0].onFrame;
  windows->listeners[0].onFrame = [](void* user) {
    gBetween.frameTick(user);
    gBetween.step();
  };
}

void drawShards(Problems& p, const TempDir&) {
  std::string message;
  p.expectTrue(generateSampleBesideExecutable(&message), message.c_str());
  LogCapture log;
  auto* game = new TestGame;
  hxGameStateCombat* state = nullptr;
  std::string callLog, shardBuffer, shardIndices;
  int frame = 0;
  game->afterInit = [&] {
    state = pushCombatState(p, game);
    wrapFrameTick();
  };
  gBetween.step = [&] {
    hxGpuContext* gpu = game->gfxEngine.context->context;
    if (++frame == kDrawLogFrom) {
      gpu->clearCallLog();
      gpu->setCallLog(true);
    }
    if (frame != kDrawLogTo) return;
    callLog = gpu->callLog();
    gpu->setCallLog(false);
    if (const hxMesh* node = shardNode(state)) {
      shardBuffer = node->vertexBuffers[0]->name();
      shardIndices = node->indexBuffer->name();
    }
    hxAppCloseAllWindows();
  };
  game->beforeRelease = [&] { game->stateManager.releaseAll(); };
  p.expectEq(hxAppMain(game), 0, "exit code");
  delete game;
  p.expectTrue(!shardBuffer.empty(), "the ambient effect's mesh emitter holds the shard model");
  // Every instanced draw under the per-vertex-lit mesh program binds the shard's vertices (stride
  // 48) in slot 0 and lit instance records (stride 140) in slot 1, and draws its 24 indices.
  std::string vertexShader, buffers, indices;
  int shardDraws = 0;
  std::istringstream lines(callLog);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("setVertexShader(", 0) == 0) vertexShader = line;
    if (line.rfind("setVertexBuffers(", 0) == 0) buffers = line;
    if (line.rfind("setIndexBuffer(", 0) == 0) indices = line;
    if (line.rfind("drawIndexedInstanced(", 0) != 0 || line.find(" ! ") != std::string::npos) continue;
    if (vertexShader.find("perVertexLitMesh.vso") == std::string::npos) continue;
    ++shardDraws;
    p.expectTrue(buffers.rfind("setVertexBuffers(0,2,[" + shardBuffer + ",", 0) == 0, buffers.c_str());
    p.expectTrue(buffers.find("],[48,140],") != std::string::npos, buffers.c_str());
    p.expectTrue(indices.rfind("setIndexBuffer(" + shardIndices + ",", 0) == 0, indices.c_str());
    p.expectTrue(line.rfind("drawIndexedInstanced(24,", 0) == 0, line.c_str());
  }
  std::fprintf(stderr, "shards: %d instanced draws in frames %d-%d\n", shardDraws, kDrawLogFrom, kDrawLogTo);
  p.expectTrue(shardDraws > 0, "the shards are drawn with the per-vertex-lit mesh program");
  for (const std::string& line : log.messages()) p.expectTrue(!missingOrRefused(line), line.c_str());
  p.expectEq(hxGpuLiveObjectTotal(), 0u, "no device object left");
}

TEST(SampleCombatRun, TheAmbientEffectDrawsItsShardsLit) { EXPECT_IN_OWN_PROCESS(drawShards); }

// ---- a damaged area: the combat state leaves for the main menu instead of a fight without end

constexpr int kLeaveFrames = 600;  // 10 s: the fade in, the fade out, the change

struct Damage {
  const char* file;   // of the package, overwritten with bytes no reader takes
  const char* cause;  // what the state's one line names
};
Damage gDamage;

void damagedArea(Problems& p, const TempDir&) {
  char exe[4096];
  const std::string path(exe, hxOsGetExecutablePath(exe, sizeof(exe)));
  const std::string package = path.substr(0, path.rfind('/') + 1) + "package";
  std::string message;
  p.expectEq(hxSampleGenerate(package.c_str(), hxSampleManifest(), &message), int(hxSampleExitOk),
             "the package is generated");
  {
    std::FILE* f = std::fopen((package + "/" + gDamage.file).c_str(), "wb");
    p.expectTrue(f != nullptr, "the file is damaged");
    if (f) {
      std::fputs("not a level, a template or a script (", f);
      std::fclose(f);
    }
  }
  LogCapture log;
  auto* game = new TestGame;
  int mainMenuAt = 0;
  game->afterInit = [&] {
    pushCombatState(p, game);
  };
  // The game's own frames run the state, its fade and the change it asks for.
  game->afterUpdate = [&](int frame) {
    const hxGameState* top = game->stateManager.topState();
    if (!mainMenuAt && top && dynamic_cast<const hxGameStateMainMenu*>(top)) mainMenuAt = frame;
    if (mainMenuAt || frame >= kLeaveFrames) hxAppCloseAllWindows();
  };
  game->beforeRelease = [&] { game->stateManager.releaseAll(); };
  p.expectEq(hxAppMain(game), 0, "exit code");
  delete game;
  std::fprintf(stderr, "%s damaged: the main menu at frame %d\n", gDamage.file, mainMenuAt);
  p.expectTrue(mainMenuAt > 0, "the main menu runs again within the frames");
  size_t said = 0, scriptErrors = 0;
  for (const std::string& line : log.messages()) {
    if (line.find("cannot be played") != std::string::npos) {
      ++said;
      p.expectTrue(line.find(gDamage.cause) != std::string::npos, line.c_str());
    }
    scriptErrors += line.find("script error") != std::string::npos;
  }
  p.expectEq(int(said), 1, "one line says why the level cannot be played");
  p.expectTrue(scriptErrors <= 2, "script errors are not written every frame");
}

TEST(SampleCombatRun, ADamagedAreaLeavesForTheMainMenu) {
  const Damage damages[] = {
      {hxSampleCombatLevelPath, "no level"},
      {hxSamplePlayerTemplate, "no player"},
      {hxSamplePlayerScript, "the player has no script"},
      {hxSampleLevelScript, "a script of the level did not load"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.file);
    gDamage = d;
    EXPECT_IN_OWN_PROCESS(damagedArea);
  }
  // The package whole again for the cases that run after this one.
  char exe[4096];
  const std::string path(exe, hxOsGetExecutablePath(exe, sizeof(exe)));
  std::string message;
  EXPECT_EQ(hxSampleGenerate((path.substr(0, path.rfind('/') + 1) + "package").c_str(), hxSampleManifest(), &message),
            int(hxSampleExitOk));
}

}  // namespace
