// The generated combat area played by the running game's combat state, in a process of its own
// (tests/action/game_fixture.h): the sample package beside the executable, the combat state of
// level index 2 pushed over the main menu after the game's init, and frames of 1/60 s driven on
// the main thread with pad 0's actions set between them: steer toward the enemy, and tap the
// light attack once it stands within reach. The area's own scripts must bring the enemy down,
// end the area and the level, and log no error and no missing or refused file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "action/data/input_actions.h"
#include "action/game_state_combat.h"
#include "action/game_state_factory.h"
#include "action/game_state_main_menu.h"
#include "engine/anim/anim_layers.h"
#include "engine/anim/anim_states.h"
#include "engine/anim/components/anim_layers_component.h"
#include "engine/core/fourcc.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/particles/particle_effect.h"
#include "engine/particles/particle_effect_component.h"
#include "engine/particles/particle_system.h"
#include "engine/framework/world.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/gfx_device.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/model.h"
#include "engine/render/shader_set.h"
#include "engine/render/texture_cache.h"
#include "platform/gfx/context.h"
#include "platform/gfx/gpu.h"
#include "engine/script/script_component.h"
#include "engine/script/script_object.h"
#include "tests/action/game_fixture.h"
#include "tests/sample/picture_moves.h"
#include "tests/sample/sample_run.h"
#include "tests/support/log_capture.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_names.h"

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
  std::vector<std::string> playerStates;  // the player's figure's states in the order they began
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

// The state an entity's figure is fading into (or plays): the state of layer 0's record fading in,
// by the states file's order, or empty without one.
std::string figureState(hxGameEntity* entity) {
  static const char* const kStates[] = {"idle", "walk", "strike", "hit", "down"};
  hxGameEntityComponent* c = entity ? entity->getComponent(hxFourCC("anim")) : nullptr;
  auto* layers = c && c->type == TypeAnimLayers ? static_cast<hxGameEntityComponentAnimLayers*>(c) : nullptr;
  const hxAnimStatesInstance* states =
      layers && layers->getLayers() ? hxAnimLayersInstance::getLayer(layers->getLayers(), 0) : nullptr;
  for (uint32_t k = 0; states && k < states->active.size; ++k)
    if (states->active[k].direction > 0 && states->active[k].state < std::size(kStates))
      return kStates[states->active[k].state];
  return {};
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
  if (!freshSampleForCase(p)) return;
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
    PictureMoves moves;
    for (int frame = 1; frame <= kFightFrames && state->player && !state->levelEnded; ++frame) {
      hxGameEntity* enemy = state->world ? state->world->getDynamicEntity("Enemy") : nullptr;
      uint32_t digital = 0;
      pad.analog[Input_Move] = {0, 0};
      const Vector3 a = positionOf(state->player), b = positionOf(enemy);
      const float dx = b.x - a.x, dz = b.z - a.z, d = std::sqrt(dx * dx + dz * dz);
      if (enemy && d > 0.75f * hxSampleReach) {
        // The stick toward it as the state's camera shows it (the picture the script reads).
        const Stick stick = moves.stickToward(state->frameCamera(), dx, dz);
        pad.analog[Input_Move] = {stick.x, stick.y};
      } else {
        moves.letGo();
        if (enemy && frame % 20 == 0) digital = 1u << Input_AttackLight;
      }
      pad.previousDigital = previous;
      pad.digital = digital;
      previous = digital;
      timer.update(1.0 / 60.0);
      state->update(&timer);
      outcome.frames = frame;
      const std::string now = figureState(state->player);
      if (outcome.playerStates.empty() || outcome.playerStates.back() != now) outcome.playerStates.push_back(now);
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
  // The player's figure idles, walks up to the enemy and strikes; the enemy's strikes make it
  // recoil.
  std::string states;
  for (const std::string& s : outcome.playerStates) states += s + " ";
  std::fprintf(stderr, "player's states: %.300s\n", states.c_str());
  const std::vector<std::string> order = {"idle", "walk", "strike"};
  size_t reached = 0;
  for (const std::string& s : outcome.playerStates) reached += reached < order.size() && s == order[reached];
  p.expectEq(int(reached), 3, "the player's states run idle, walk, strike");
  p.expectTrue(!outcome.playerStates.empty() && outcome.playerStates[0] == "idle", "it starts idle");
  p.expectTrue(std::count(outcome.playerStates.begin(), outcome.playerStates.end(), "hit") > 0,
               "it recoils from the enemy's strikes");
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
  if (!freshSampleForCase(p)) return;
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

// The package beside the executable.
std::string packageFolder() {
  char exe[4096];
  const std::string path(exe, hxOsGetExecutablePath(exe, sizeof(exe)));
  return path.substr(0, path.rfind('/') + 1) + "package";
}

void damagedArea(Problems& p, const TempDir&) {
  const std::string package = packageFolder();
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
      {"action/level/level_1/level_1_1/level/level.lvl", "no level"},
      {hxSamplePlayerTemplate, "no player"},
      {hxSamplePlayerScript, "the player has no script"},
      {hxSampleLevelScript, "a script of the level did not load"},
  };
  // Each case damages one file of a whole package; the file is written back from its manifest row
  // afterwards, for the next case and the cases that run after this one.
  const std::string package = packageFolder();
  std::string message;
  ASSERT_TRUE(freshSamplePackage(package, &message)) << message;
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.file);
    gDamage = d;
    EXPECT_IN_OWN_PROCESS(damagedArea);
    const auto row = std::find_if(hxSampleManifest().begin(), hxSampleManifest().end(),
                                  [&](const hxSampleRow& r) { return r.path == d.file; });
    ASSERT_NE(row, hxSampleManifest().end());
    const std::vector<uint8_t> bytes = row->make();
    std::FILE* f = std::fopen((package + "/" + row->path).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    EXPECT_EQ(std::fclose(f), 0);
  }
}

// ---- the combat area's surfaces as the forward loop draws them

// One accepted draw of the call log with what the pixel stage had bound: shaders, resource
// views and constant buffers by slot (object names).
struct LoggedDraw {
  std::string call;  // the draw line
  std::string vertexShader, pixelShader;
  std::map<int, std::string> views, buffers;
};

std::vector<LoggedDraw> loggedDraws(const std::string& log) {
  std::vector<LoggedDraw> draws;
  LoggedDraw state;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const auto inside = [&](const char* call) {
      const std::string head = std::string(call) + "(";
      return line.rfind(head, 0) == 0 ? line.substr(head.size(), line.rfind(')') - head.size()) : std::string("\1");
    };
    int first = 0, count = 0;
    for (auto [call, slots] : {std::pair{"setShaderResources", &state.views}, std::pair{"setConstantBuffers", &state.buffers}}) {
      if (std::sscanf(line.c_str(), (std::string(call) + "(ps,%d,%d,").c_str(), &first, &count) != 2) continue;
      std::string list = line.substr(line.find('[') + 1);
      std::istringstream items(list.substr(0, list.find(']')));
      std::string item;
      for (int k = 0; k < count && std::getline(items, item, ','); ++k) (*slots)[first + k] = item;
    }
    if (const std::string v = inside("setVertexShader"); v != "\1") state.vertexShader = v;
    if (const std::string p = inside("setPixelShader"); p != "\1") state.pixelShader = p;
    if (line.rfind("draw", 0) == 0 && line.find(" ! ") == std::string::npos) {
      state.call = line;
      draws.push_back(state);
    }
  }
  return draws;
}

// What the frame's call log showed of the floor and the crates.
struct SurfaceDraws {
  std::string log;
  int logged = 0;
};

constexpr int kSurfaceFrame = 30;  // the frame of the fight whose calls are logged

// The textured set's programs and the views the floor and crates draw with get names of their
// own (object names only label log lines), so the log tells the floor's light-mapped draws and
// the crates' run apart from every other draw.
void nameSurfaceObjects(Problems& p, hxGfxEngine& gfx) {
  const auto nameView = [&](const char* texture, const char* name) {
    hxTexture* t = gfx.textureCache.get(texture);
    p.expectTrue(t && t->view, texture);
    if (t && t->view) t->view->setName(name);
    if (t) gfx.textureCache.release(t);
  };
  nameView(hxSampleFloorTexture, "floorAlbedo");
  nameView(hxSampleCrateTexture, "crateAlbedo");
  nameView(hxSampleLightMapIrradiance, "lightMap0");
  nameView(hxSampleLightMapMask, "lightMap1");
  hxShaderSet* floor = gfx.shaderSets.get("action/model/sample_floor/sample_floor.shs");
  p.expectTrue(floor && floor->constantBuffer && floor->constantBuffer->buffer, "the floor's set has its block");
  if (!floor) return;
  if (floor->constantBuffer && floor->constantBuffer->buffer) floor->constantBuffer->buffer->setName("floorBlock");
  hxShaderSetVariants* variants = gfx.shaderSets.findVariants(floor->key);
  if (variants) {
    // Vertex shaders 0-3 plain forward, 4-7 light-mapped, 8-11 depth; pixel shader 12 + 16 s + 8 l.
    for (int i = 0; i < 12; ++i)
      if (variants->vertexShaders[i])
        variants->vertexShaders[i]->setName((std::string(i < 4 ? "texVs" : i < 8 ? "texVsLightMap" : "texVsDepth") +
                                             std::to_string(i)).c_str());
    for (int s = 0; s < 3; ++s)
      for (int l = 0; l < 2; ++l)
        if (hxGpuPixelShader* ps = variants->pixelShaders[16 * s + 8 * l])
          ps->setName((std::string(l ? "texPsLightMap" : "texPs") + std::to_string(s)).c_str());
  }
  p.expectTrue(variants != nullptr, "the textured set's variants");
  gfx.shaderSets.release(floor);
}

// The main menu leaves for the combat state of level index 2, as its continue choice does.
void leaveMenuForCombat(Problems& p, TestGame* game) {
  hxGameStateMainMenu* menu = game->menu();
  p.expectTrue(menu != nullptr, "the main menu comes up");
  if (!menu) return;
  menu->context->levelIndex = 2;
  menu->context->nextKind = hxGameStateKind::Combat;
  menu->leave();
}

void surfaces(Problems& p, const TempDir&) {
  if (!freshSampleForCase(p)) return;
  LogCapture log;
  auto* game = new TestGame;
  std::string callLog;
  int frame = 0, combatAt = 0;
  // Between frames, never while the render job draws. The menu leaves for the combat state of
  // level index 2 as its continue choice does; some frames into the fight, one frame's calls
  // are logged.
  gBetween.step = [&] {
    hxGpuContext* gpu = game->gfxEngine.context->context;
    ++frame;
    if (frame == 1) leaveMenuForCombat(p, game);
    if (!combatAt && dynamic_cast<hxGameStateCombat*>(game->topState())) combatAt = frame;
    // The level is in the world by then: its textures and sets are the ones the frames draw with.
    if (combatAt && frame == combatAt + kSurfaceFrame - 2) nameSurfaceObjects(p, game->gfxEngine);
    if (combatAt && frame == combatAt + kSurfaceFrame - 1) {
      gpu->clearCallLog();
      gpu->setCallLog(true);
    }
    if (combatAt && frame == combatAt + kSurfaceFrame) {
      callLog = gpu->callLog();
      gpu->setCallLog(false);
    }
    if ((combatAt && frame >= combatAt + kSurfaceFrame) || frame >= kLeaveFrames) hxAppCloseAllWindows();
  };
  game->afterInit = wrapFrameTick;
  game->beforeRelease = [&] { game->stateManager.releaseAll(); };
  p.expectEq(hxAppMain(game), 0, "exit code");
  delete game;

  // The textured set's forward draws (not its depth draws): each binds its own albedo at t15.
  int floorDraws = 0, crateDraws = 0;
  for (const LoggedDraw& d : loggedDraws(callLog)) {
    const bool forward = d.vertexShader.rfind("texVs", 0) == 0 && d.vertexShader.rfind("texVsDepth", 0) != 0;
    if (!forward) continue;
    const auto view = [&](int slot) { return d.views.count(slot) ? d.views.at(slot) : std::string(); };
    if (view(15) == "floorAlbedo") {
      ++floorDraws;
      p.expectTrue(d.buffers.count(10) && d.buffers.at(10) == "floorBlock", ("the floor's block at b10: " + d.call).c_str());
      p.expectTrue(d.vertexShader.rfind("texVsLightMap", 0) == 0, ("light-mapped vertex program: " + d.vertexShader).c_str());
      p.expectTrue(d.pixelShader.rfind("texPsLightMap", 0) == 0, ("light-mapped pixel program: " + d.pixelShader).c_str());
      p.expectTrue(view(7) == "lightMap0" && view(8) == "lightMap1", ("the light map at t7 and t8: " + view(7) + " " + view(8)).c_str());
    }
    if (view(15) == "crateAlbedo") {
      ++crateDraws;
      p.expectTrue(d.call.rfind("drawIndexedInstanced(36,4,", 0) == 0, ("the crates in one run of 4: " + d.call).c_str());
    }
  }
  std::fprintf(stderr, "surfaces: %d floor draws, %d crate draws in %zu bytes of log\n", floorDraws, crateDraws,
               callLog.size());
  p.expectTrue(floorDraws >= 1, "the floor is drawn");
  p.expectEq(crateDraws, 1, "the four crates are one instanced draw");
  for (const std::string& line : log.messages()) p.expectTrue(!missingOrRefused(line), line.c_str());
  p.expectEq(hxGpuLiveObjectTotal(), 0u, "no device object left");
}

TEST(SampleCombatRun, TheFloorDrawsLightMappedAndTheCratesAsOneInstancedRun) { EXPECT_IN_OWN_PROCESS(surfaces); }

// ---- the characters as the forward loop draws them: skinned figures over a palette

constexpr int kMenuFrames = 12;   // the menu's frames before it leaves; the last one is logged
constexpr int kFigureFrames = 4;  // the fight's frames whose calls are logged, each on its own

// The figure's texture, the palette textures and the textured set's vertex shaders get names of
// their own (the shaders by their variant suffix alone), so the log tells the figures' draws
// apart.
void nameFigureObjects(Problems& p, hxGfxEngine& gfx) {
  hxTexture* t = gfx.textureCache.get(hxSampleCharacterTexture);
  p.expectTrue(t && t->view, "the figure's texture");
  if (t && t->view) t->view->setName("figureAlbedo");
  if (t) gfx.textureCache.release(t);
  for (int k = 0; k < 2; ++k)
    if (gfx.shared.skinPaletteTextures[k]) gfx.shared.skinPaletteTextures[k]->setName("palette");
  hxShaderSet* set = gfx.shaderSets.get(hxSampleEnemyFigureMaterial);
  hxShaderSetVariants* variants = set ? gfx.shaderSets.findVariants(set->key) : nullptr;
  p.expectTrue(variants != nullptr, "the figure's set has its variants");
  for (int i = 0; variants && i < 12; ++i)
    if (variants->vertexShaders[i]) variants->vertexShaders[i]->setName(hxShaderSetVertexSuffixes[i]);
  if (set) gfx.shaderSets.release(set);
}

// How one frame's calls drew the figures.
struct FigureFrame {
  int paletteUploads = 0;
  int forwardSkinned = 0;         // draws of the figure's texture by a _forwardSkinned program
  std::vector<int> instancedRuns;  // of those, the instance counts of the _inst program's draws
  int depthSkinned = 0;           // draws by a _depthSkinned program
  int otherFigureDraws = 0;       // draws of the figure's texture by any other program
};

FigureFrame figureFrame(const std::string& log) {
  FigureFrame f;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    f.paletteUploads += line.rfind("updateSubresource(palette,", 0) == 0 && line.find(" ! ") == std::string::npos;
  for (const LoggedDraw& d : loggedDraws(log)) {
    // A set without textures leaves t15 as it was: the figure's draws are the textured set's.
    const bool figure =
        d.views.count(15) && d.views.at(15) == "figureAlbedo" && d.vertexShader.rfind("_", 0) == 0;
    if (d.vertexShader.find("_depthSkinned") != std::string::npos) ++f.depthSkinned;
    if (!figure || d.vertexShader.find("_depth") != std::string::npos) continue;
    if (d.vertexShader.find("_forwardSkinned") == std::string::npos) {
      ++f.otherFigureDraws;
      continue;
    }
    ++f.forwardSkinned;
    int indices = 0, instances = 0;
    if (d.vertexShader.find("_inst") != std::string::npos &&
        std::sscanf(d.call.c_str(), "drawIndexedInstanced(%d,%d,", &indices, &instances) == 2)
      f.instancedRuns.push_back(instances);
  }
  return f;
}

void figures(Problems& p, const TempDir&) {
  if (!freshSampleForCase(p)) return;
  LogCapture log;
  auto* game = new TestGame;
  std::string menuLog;
  std::vector<std::string> fightLogs;
  int frame = 0, combatAt = 0;
  // Between frames: the menu's last frame is logged before it leaves for the combat state of
  // level index 2; some frames into the fight, each of a few frames is logged on its own.
  gBetween.step = [&] {
    hxGpuContext* gpu = game->gfxEngine.context->context;
    ++frame;
    if (frame == kMenuFrames - 2) nameFigureObjects(p, game->gfxEngine);
    if (frame == kMenuFrames - 1) {
      gpu->clearCallLog();
      gpu->setCallLog(true);
    }
    if (frame == kMenuFrames) {
      menuLog = gpu->callLog();
      gpu->setCallLog(false);
      leaveMenuForCombat(p, game);
    }
    if (!combatAt && frame > kMenuFrames && dynamic_cast<hxGameStateCombat*>(game->topState())) combatAt = frame;
    const int from = combatAt + kSurfaceFrame;
    if (combatAt && frame == from - 2) nameFigureObjects(p, game->gfxEngine);
    if (combatAt && frame > from - 1 && frame <= from + kFigureFrames - 1) fightLogs.push_back(gpu->callLog());
    if (combatAt && frame >= from - 1) {
      gpu->clearCallLog();
      gpu->setCallLog(true);
    }
    if ((combatAt && frame >= from + kFigureFrames - 1) || frame >= kLeaveFrames) hxAppCloseAllWindows();
  };
  game->afterInit = wrapFrameTick;
  game->beforeRelease = [&] { game->stateManager.releaseAll(); };
  p.expectEq(hxAppMain(game), 0, "exit code");
  delete game;

  // The menu's three figures: one model, coat and state, so one instanced skinned run of 3.
  const FigureFrame menu = figureFrame(menuLog);
  std::fprintf(stderr, "figures, menu: %d palette uploads, %d forward skinned (%zu instanced), %d depth skinned\n",
               menu.paletteUploads, menu.forwardSkinned, menu.instancedRuns.size(), menu.depthSkinned);
  p.expectTrue(menu.paletteUploads >= 1, "the menu uploads the figures' palette");
  p.expectEq(menu.forwardSkinned, 1, "the figures are one forward draw");
  p.expectTrue(menu.instancedRuns == std::vector<int>{3}, "an instanced skinned run of 3");
  p.expectEq(menu.otherFigureDraws, 0, "no figure draws unskinned");
  // The fight: the player and the enemy, each frame.
  p.expectEq(int(fightLogs.size()), kFigureFrames, "the fight's frames are logged");
  for (size_t k = 0; k < fightLogs.size(); ++k) {
    const FigureFrame f = figureFrame(fightLogs[k]);
    std::fprintf(stderr, "figures, fight frame %zu: %d palette uploads, %d forward skinned, %d depth skinned\n", k,
                 f.paletteUploads, f.forwardSkinned, f.depthSkinned);
    p.expectTrue(f.paletteUploads >= 1, "the palette is uploaded every frame");
    p.expectTrue(f.forwardSkinned >= 2, "the player and the enemy draw with the skinned programs");
    p.expectTrue(f.depthSkinned >= 2, "and cast with the skinned depth programs");
    p.expectEq(f.otherFigureDraws, 0, "no figure draws unskinned");
  }
  for (const std::string& line : log.messages()) p.expectTrue(!missingOrRefused(line), line.c_str());
  p.expectEq(hxGpuLiveObjectTotal(), 0u, "no device object left");
}

TEST(SampleCombatRun, TheFiguresDrawSkinnedOverAPaletteUploadedEveryFrame) { EXPECT_IN_OWN_PROCESS(figures); }

}  // namespace
