// The combat state's death and checkpoint restart: playerDown starts the fade-out, and once it
// has stopped restoreCheckpoint puts the level back to the record passCheckPoint wrote: the
// progress, totals and records copies, the characters at the checkpoint entity on the floor
// below it, everything spawned since destroyed, the world settled by one update, the camera cut
// and the HUD as it was. Without a whole record (a death before the level's first checkpoint) the
// level start stands in for it, the player's health included.
#include <cstring>

#include "action/data/entity_names.h"
#include "action/data/input_actions.h"
#include "action/game_action.h"
#include "action/game_state_combat.h"
#include "action/game_state_combat_results.h"
#include "engine/audio/audio_emitter_set.h"
#include "engine/audio/audio_manager.h"
#include "engine/camera/camera_blender.h"
#include "engine/camera/camera_component.h"
#include "engine/core/engine_systems.h"
#include "engine/core/fourcc.h"
#include "engine/core/input_system.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/event_manager.h"
#include "engine/framework/level.h"
#include "engine/framework/save_loader.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/particles/particle_system.h"
#include "engine/physics/physics_access.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/script/script_component.h"
#include "engine/script/script_engine.h"
#include "engine/script/script_object.h"
#include "engine/ui/ui_kinds.h"
#include "platform/os/clock.h"

namespace {

constexpr float kRayLength = 1000.0f;

// The field as a number (0 when it is none or there is no script).
float scriptNumber(const hxScriptObject* script, const char* name) {
  double value = 0.0;
  if (!script || !script->getNumber(name, &value)) return 0.0f;
  return static_cast<float>(value);
}

// Calls the method without arguments or results, protected (a failure is logged by the host).
void callScript(hxScriptEngine* host, const hxScriptObject* script, const char* name) {
  if (!host || !script) return;
  host->pushMethod(script, name);
  host->call(0);
}

// The y of the first static hit of a ray 1000 units down from from, when it hit an object with
// an owner; else fallback.
float floorBelow(hxPhysicsWorld* physics, const Vector3& from, float fallback) {
  if (!physics) return fallback;
  hxPhysicsRayHit hit{};
  const Vector3 to = {from.x, from.y - kRayLength, from.z};
  if (!hxPhysicsWorld::rayQuery(physics, from, to, hxPhysicsFilterDefault, hxPhysicsFilterStatic, &hit))
    return fallback;
  const auto* object = static_cast<const btCollisionObject*>(hit.object);
  return object && hxPhysicsObjectUserData(object) ? hit.point.y : fallback;
}

Vector3 translationOf(const Matrix4x4& m) { return {m.m[12], m.m[13], m.m[14]}; }

// What a restore returns to: the checkpoint record's values, or the level start's.
struct Checkpoint {
  bool recorded;       // from a whole record naming a checkpoint entity, not the level start
  Matrix4x4 spawn;     // the checkpoint entity's world transform
  float time;          // level time elapsed at the checkpoint
  int32_t souls;
  uint32_t areas;      // segments that had started
  uint32_t hpSlots, mpSlots;  // the bars' segment counts
  uint8_t items[6];
};

// Whether the record holds every value passCheckPoint writes: one that lacks any (a write that ran
// out of memory part-way, or a record made by hand) is no checkpoint to return to.
bool completeRecord(const hxGameWorldSaveLoaderEntry* record) {
  for (const char* key : {"ckPt", "time", "soul", "area", "HPsl", "MPsl", "itm1", "itm2"}) {
    if (record->has(hxFourCC(key))) continue;
    hxLogStub("combat: the checkpoint record lacks its value '%s'\n", key);
    return false;
  }
  return true;
}

// The level start: the "LevelStart" entity's level transform (the identity without one).
Matrix4x4 levelStartTransform(const hxGameWorld* world) {
  for (const hxGameLevel* level : world->levels)
    if (const Matrix4x4* start = hxCombatLevelEntryMatrix(level, "LevelStart")) return *start;
  return hxMatrix4x4Identity();
}

}  // namespace

void hxGameStateCombat::playerDown() {
  if (playerDownFlag) return;
  const float hp = scriptNumber(playerScript(), "HP");
  if (hp == 0.0f) totals.deaths += 1;
  playerDownFlag = 1;
  if (hxGameAction* owner = game()) {
    owner->quadColor[0] = owner->quadColor[1] = owner->quadColor[2] = 0.0f;
    owner->fadeActive = 1;
    owner->fadeDirection = 1.0f;
  }
  bgmFadeDirection = -1.0f;
}

void hxGameStateCombat::detachCharacters() {
  if (!world) return;
  for (const char* name : {hxPlayerEntityName, hxCompanionEntityName}) {
    hxGameEntity* e = world->getDynamicEntity(name);
    const hxGameEntityAttribute* link = e ? e->getAttribute(hxTagParentLink) : nullptr;
    hxGameEntity* parent = link ? static_cast<hxGameEntity*>(link->data.pointers[0]) : nullptr;
    if (parent) parent->detachChild(e);
  }
}

namespace {

// ---- The steps of a checkpoint restore, in the order restoreCheckpoint takes them.

// What the death left running: the characters hung on other entities, the time scale, the grab
// view's camera source, queued events, effects, finished sounds, the disabled input.
void stopWhatTheDeathLeftRunning(hxGameStateCombat* s, hxGameCameraBlender* blender) {
  hxGameWorld* world = s->world;
  s->detachCharacters();
  world->clearTimeScale();
  if (s->grabCameraActive) {
    if (blender) blender->removeCameraSource(0.0f, hxCombatObjectCameraSource, s);
    s->grabCameraActive = 0;
  }
  world->events.flush();
  if (world->particleSystem) world->particleSystem->resetEffects();
  if (world->audioEmitters) hxAudioEmitterSet::purgeFinished(world->audioEmitters);
  world->inputDisabled = 0;
}

// The camera, the level entities, the combo and the copies.
void resetLevelAndCopies(hxGameStateCombat* s) {
  if (s->followCameraComponent && s->followCameraComponent->type == TypeCamera)
    s->camera = static_cast<hxGameEntityComponentCamera*>(s->followCameraComponent)->getCamera();
  s->resetLevelEntities(s->world->timer.scaledTotalF32);
  if (s->comboCount) {
    if (s->comboEndCallback.function)
      s->comboEndCallback.function(s->comboEndCallback.user, static_cast<float>(s->comboCount), s->comboCount);
  }
  s->comboCount = 0;
  s->lastHitTime = 0.0f;
  if (s->progress) *s->progress = s->checkpointProgress;
  s->currentSegment = nullptr;
  s->levelEnded = 0;
  s->combatCameraEnabled = 1;
  s->pathSegment = -1;
  if (s->records) *s->records = s->checkpointRecords;
}

// The record, or the level start when there is none, it is damaged or it names no checkpoint
// entity.
Checkpoint checkpointToReturnTo(hxGameStateCombat* s, hxGameWorldSaveLoader* store) {
  hxGameWorld* world = s->world;
  const hxGameWorldSaveLoaderEntry* record = store ? store->findEntry(hxCombatCheckpointRecordName) : nullptr;
  if (record && !completeRecord(record)) record = nullptr;
  const char* entityName = record ? record->getStr(hxFourCC("ckPt")) : nullptr;
  hxGameEntity* marker = entityName ? world->getDynamicEntity(entityName) : nullptr;
  const Matrix4x4* markerTransform = marker ? marker->getWorldTransform() : nullptr;
  Checkpoint at{};
  if (markerTransform) {
    at.recorded = true;
    at.spawn = *markerTransform;
    at.time = record->getF32(hxFourCC("time"));
    at.souls = record->getS32(hxFourCC("soul"));
    at.areas = record->getU32(hxFourCC("area"));
    at.hpSlots = record->getU32(hxFourCC("HPsl"));
    at.mpSlots = record->getU32(hxFourCC("MPsl"));
    const uint32_t low = record->getU32(hxFourCC("itm1")), high = record->getU32(hxFourCC("itm2"));
    for (int i = 0; i < 4; ++i) at.items[i] = static_cast<uint8_t>(low >> (8 * i));
    at.items[4] = static_cast<uint8_t>(high);
    at.items[5] = static_cast<uint8_t>(high >> 8);
  } else {
    hxLogStub("combat: no checkpoint to return to; the level starts again\n");
    const hxPlayerProgress& p = s->checkpointProgress;
    at.spawn = levelStartTransform(world);
    at.time = 0.0f;
    at.souls = p.souls;
    at.areas = 0;
    at.hpSlots = 4u + p.extraHpSlots + p.itemCounts[6];
    at.mpSlots = p.canUseMagic ? 2u + p.extraMpSlots + p.itemCounts[7] : 0u;
    std::memcpy(at.items, p.itemCounts, sizeof(at.items));
  }
  return at;
}

// A death keeps what it cost; a restart while alive goes back to the checkpoint's totals.
void restoreTotals(hxGameStateCombat* s, float hp, float checkpointTime) {
  if (!(hp > 0.0f)) return;
  hxCombatLevelTotals& totals = s->totals;
  const hxCombatLevelTotals& saved = s->checkpointTotals;
  totals.damage = saved.damage;
  totals.maxCombo = saved.maxCombo;
  totals.deaths = saved.deaths;
  totals.noItemUsed = saved.noItemUsed;
  totals.bossDefeated = saved.bossDefeated;
  totals.startTime = s->world->timer.scaledTotalF32 - checkpointTime;
}

// The spawn on the floor below the checkpoint.
Matrix4x4 spawnOnTheFloor(hxGameWorld* world, const Matrix4x4& checkpoint) {
  Matrix4x4 spawn = checkpoint;
  const Vector3 origin = translationOf(checkpoint);
  spawn.m[13] = floorBelow(world->physicsWorld, origin, origin.y);
  return spawn;
}

// The player's skills and magic, its saved state; out of the world for now. Returning to the level
// start, no saved state holds its health: it gets the health getMaxHP answers, as it started the
// level with, since an HP of 0 kept would start the death wait again, and again.
void takePlayerOut(hxGameStateCombat* s, hxScriptEngine* host, hxScriptObject* script, hxGameWorldSaveLoader* store,
                   const Checkpoint& at) {
  callScript(host, script, "initSkills");
  float maxMp = 0.0f;
  if (hxCombatCallNumberMethod(script, "getMaxMP", &maxMp)) script->setFloat("MaxMP", maxMp);
  float maxHp = 0.0f;
  if (!at.recorded && hxCombatCallNumberMethod(script, "getMaxHP", &maxHp)) script->setFloat("HP", maxHp);
  if (s->player) {
    if (store) s->player->loadState(store, s->world->timer.scaledTotalF32);
    s->world->removeEntityImmediate(s->player);
  }
}

// The companion one unit along the checkpoint's x axis, on the floor there.
void placeCompanion(hxGameWorld* world, const Matrix4x4& checkpoint, const Matrix4x4& spawn) {
  hxGameEntity* companion = world->getDynamicEntity(hxCompanionEntityName);
  if (!companion) return;
  const Vector3 side = {checkpoint.m[0], checkpoint.m[1], checkpoint.m[2]};
  const Vector3 from = translationOf(checkpoint) + side;
  Matrix4x4 placed = spawn;
  placed.m[12] = spawn.m[12] + side.x;
  placed.m[14] = spawn.m[14] + side.z;
  placed.m[13] = floorBelow(world->physicsWorld, from, spawn.m[13] + side.y);
  companion->setWorldTransform(placed);
}

// Everything spawned since the level start goes; the player and its camera come back.
void clearSpawnedAndBringPlayerBack(hxGameStateCombat* s, const Matrix4x4& spawn) {
  hxGameWorld* world = s->world;
  hxGameEntity* follow = world->getDynamicEntity("followCamera");
  if (follow) world->removeEntityImmediate(follow);
  for (uint64_t i = 0; i < world->dynamicEntities.size; ++i) {
    hxGameEntity* e = world->dynamicEntities[i];
    if (!(e->flags & FlagLevel)) world->removeEntityAndDestroy(e);
  }
  world->flushPending();
  if (s->player) world->addEntityImmediate(s->player, spawn);
  if (follow) world->addEntityImmediate(follow, spawn);
  if (s->followController) s->followController->reset();
}

// One update at the normal speed settles everything before the next frame.
void settleWorld(hxGameStateCombat* s) {
  hxGameWorld* world = s->world;
  s->timer.timeScale = 1.0;
  hxTimer settle = s->timer;
  settle.lastTick = hxOsQueryCounter();
  const double step = world->fixedStep >= 0.1f ? 1.0 / 30 : static_cast<double>(world->fixedStep);
  settle.timeScale = settle.secondTimeScale = 1.0;
  settle.dt = settle.scaledDt = step;
  settle.dtF32 = settle.scaledDtF32 = static_cast<float>(step);
  settle.smoothedDt = settle.smoothedScaledDt = 0.025 * step;
  settle.smoothedDtF32 = settle.smoothedScaledDtF32 = static_cast<float>(0.025 * step);
  if (s->camera) {
    hxGfxCamera view = *s->camera;
    world->update(&settle, &view);
  }
}

// The camera at the new place without a blend.
void cutCamera(hxGameStateCombat* s, hxGameCameraBlender* blender) {
  if (!blender) return;
  blender->cut();
  if (s->player) s->setBlenderFocus(blender, s->player);
  if (s->followCameraComponent && s->followCameraComponent->type == TypeCamera)
    if (hxGfxCamera* shown = static_cast<hxGameEntityComponentCamera*>(s->followCameraComponent)->getCamera())
      blender->computeCamera(shown);
}

// The HUD as it was at the checkpoint.
void restoreHud(hxGameStateCombat* s, const hxScriptObject* script, const Checkpoint& at) {
  hxHudCombat& hud = s->hud;
  hxPlayerProgress* progress = s->progress;
  s->comboCount = 0;
  s->lastHitTime = 0.0f;
  hxHudCombat::reset(&hud);
  float maxHp = 0.0f;
  hxCombatCallNumberMethod(script, "getMaxHP", &maxHp);
  const float mp = scriptNumber(script, "MP"), hpNow = scriptNumber(script, "HP");
  const float maxMpNow = scriptNumber(script, "MaxMP");
  const float m = maxMpNow != 0.0f ? mp / maxMpNow : 0.0f;
  const float h = maxHp != 0.0f ? hpNow / maxHp : 0.0f;
  hxHudPlayerBars& bars = hud.playerBars;
  if (bars.hpBar) bars.hpBar->end = h;
  if (bars.mpBar) bars.mpBar->end = m;
  hxHudPlayerBars::setHpSlotCount(&bars, at.hpSlots, h);
  hxHudPlayerBars::setMpSlotCount(&bars, at.mpSlots, m);
  if (progress) std::memcpy(progress->itemCounts, at.items, sizeof(at.items));
  for (int32_t i = 0; i < 6; ++i) hxHudPauseMenu::setItemCount(&hud.pauseMenu, i, at.items[i]);
  if (hud.built) hxHudCombat::setWeaponButtonsVisible(&hud, progress, s->hasFollowPath());
  if (bars.damageBar && bars.hpBar) bars.damageBar->end = bars.hpBar->end;
  if (hud.chr02DamageBar && hud.chr02HpBar) hud.chr02DamageBar->end = hud.chr02HpBar->end;
  s->souls = static_cast<uint32_t>(at.souls);
  if (progress) progress->souls = at.souls;
  hud.soulCounter.shownValue = static_cast<float>(at.souls);
  hud.soulCounter.targetTotal = at.souls;
  hxHudSoulCounter::setValue(&hud.soulCounter, at.souls);
  hxHudPauseMenu::reset(&hud.pauseMenu);
}

// The areas started after the checkpoint are dropped.
void dropLaterSegments(hxGameStateCombat* s, uint32_t startedAreas) {
  auto& segments = s->segments;
  if (startedAreas >= segments.size) return;
  segments.size = startedAreas;
  if (segments.size < segments.capacity / 2) segments.setCapacity(segments.capacity / 2);
}

// The fade in, the music on the riding level, play.
void resumePlay(hxGameStateCombat* s, hxAudioManager* audio) {
  s->deathTimer = 0.0f;
  hxInputSystem::stopAllVibration(&s->world->input);
  if (hxGameAction* owner = s->game()) {
    owner->fadeActive = 1;
    owner->fadeDirection = -1.0f;
  }
  const bool riding = s->hasFollowPath();
  if (riding) {
    s->bgmFadeDirection = 1.0f;
    if (audio && s->bgmVoice) audio->playStream(s->bgmVoice);
  }
  s->paused = 0;
  s->actionSet = riding ? DrivingControls : CharacterControls;
  s->pauseChanged();
}

}  // namespace

void hxGameStateCombat::restoreCheckpoint() {
  if (!world) return;
  hxGameEngineSystems* systems = engineSystems;
  hxScriptEngine* host = systems ? systems->scriptEngine : nullptr;
  hxGameWorldSaveLoader* store = systems ? systems->saveLoader : nullptr;
  hxGameCameraBlender* blender = world->cameraBlender;
  hxScriptObject* script = player ? playerScript() : nullptr;
  const float hp = scriptNumber(script, "HP");
  stopWhatTheDeathLeftRunning(this, blender);
  resetLevelAndCopies(this);
  const Checkpoint at = checkpointToReturnTo(this, store);
  restoreTotals(this, hp, at.time);
  const Matrix4x4 spawn = spawnOnTheFloor(world, at.spawn);
  takePlayerOut(this, host, script, store, at);
  placeCompanion(world, at.spawn, spawn);
  clearSpawnedAndBringPlayerBack(this, spawn);
  settleWorld(this);
  cutCamera(this, blender);
  restoreHud(this, script, at);
  dropLaterSegments(this, at.areas);
  resumePlay(this, systems ? systems->audioManager : nullptr);
}

int32_t hxCombatPauseRestartCheckpoint(void* user) {
  hxGameStateCombat* state = static_cast<hxGameStateCombat*>(user);
  if (!state->checkpointRestartEnabled || state->levelEnded) return 0;
  state->playerDown();
  return 1;
}
