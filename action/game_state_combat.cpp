/*
 * Plays a combat level from the context's progress record. loadLevel loads the level, spawns the
 * player from a template chosen by level index and adds a follow-camera entity. A "path_1" line in
 * the level makes it a riding level, with other controls, camera values and music. init builds the
 * combat HUD with its handler table and hooks the world's pre-step and post-interpolation
 * callbacks. Those callbacks update the HUD on world time slices and track air time for stats. A
 * level script that fails sends the state back to the menu. release and onLeave both end in
 * advanceToNextLevel, which saves the next level index at most once.
 */
#include "action/game_state_combat.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "action/data/game_data.h"
#include "action/data/entity_names.h"
#include "action/data/input_actions.h"
#include "action/data/save_game.h"
#include "action/data/steam_stats.h"
#include "action/game_action.h"
#include "action/game_state_combat_results.h"
#include "engine/audio/audio_manager.h"
#include "engine/audio/audio_records.h"
#include "engine/camera/camera_blender.h"
#include "engine/camera/camera_component.h"
#include "engine/camera/camera_follow_controller.h"
#include "engine/core/engine_systems.h"
#include "engine/core/fourcc.h"
#include "engine/core/input_system.h"
#include "engine/core/log.h"
#include "engine/core/steam_player_stat.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/level.h"
#include "engine/framework/level_resource_cache.h"
#include "engine/framework/save_loader.h"
#include "engine/framework/world.h"
#include "engine/framework/world_manager.h"
#include "engine/physics/physics_access.h"
#include "engine/physics/physics_components.h"
#include "engine/render/camera.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/scene/components/marker_components.h"
#include "engine/script/script_component.h"
#include "engine/script/script_object.h"
#include "engine/shell/app_window.h"
#include "engine/ui/ui_kinds.h"

namespace {

constexpr float kObjectCameraFov = 1.134464f;
constexpr float kFadeDistance = 18.5f;
constexpr float kFollowCameraFov = 2.0071287f;
constexpr float kRidingToneMap = 0.75f;
constexpr char kHealDropPath[] = "action/util/ItemDropHeal/ItemDropHeal.ent";
constexpr char kMagicDropPath[] = "action/util/ItemDropMP/ItemDropMP.ent";
constexpr char kAreaEndSoundPath[] = "action/audio/sfx/fx/area_end/area_end.ado";
constexpr char kRidingMusic[] = "action/audio/bgm/Shoot_this_bitch/Shoot_this_bitch.bgm";
constexpr char kFootMusic[] = "action/audio/bgm/Kick_their_ass/Kick_their_ass.bgm";

// The template the player is spawned from, by level index; null for the indices this state
// never plays (the cut-scenes) and any other.
const char* playerTemplatePath(int32_t levelIndex) {
  // Index 10 gets the bike-with-character template, index 1 the tutorial character, and the listed
  // indices the standard character. loadLevel treats null as no player.
  switch (levelIndex) {
    case 1: return "action/character/chr01_tutorial/chr01_tutorial.ent";
    case 10: return "action/character/bikeWithChr/bikeWithChr.ent";
    case 2: case 3: case 4: case 5: case 7: case 8: case 9: case 12: case 13: case hxTestLevelIndex:
      return "action/character/chr01/chr01.ent";
    default: return nullptr;
  }
}

// The value of a property: f32 bits in the low word.
uint64_t f32Property(float value) {
  // The float's bits are copied rather than converted, so the property keeps the exact value; the
  // high 32 bits stay zero.
  uint32_t word;
  std::memcpy(&word, &value, sizeof(word));
  return word;
}

// The level-file matrix of the first entry named exactly name, in level order.
const Matrix4x4* levelEntryMatrix(const hxGameLevel* level, const char* name) {
  // Entries with a null name are skipped; the first exact match wins, so a duplicated name always
  // yields its earliest entry.
  const hxLevelFile* file = level ? level->file : nullptr;
  if (!file) return nullptr;
  for (uint32_t i = 0; i < file->entryCount; ++i) {
    const char* entryName = file->entries[i].name;
    if (entryName && std::strcmp(entryName, name) == 0) return &file->entryMatrices[i];
  }
  return nullptr;
}

}  // namespace

const Matrix4x4* hxCombatLevelEntryMatrix(const hxGameLevel* level, const char* name) {
  return levelEntryMatrix(level, name);
}

hxGameStateCombat::hxGameStateCombat() {}

// ---- life cycle

void hxGameStateCombat::init(hxHeap* stateHeap, void* requestData) {
  // Progress and records are snapshotted twice, as the level-start copy and the checkpoint copy,
  // before anything changes them. The HUD is built from the live progress pointer and the soul
  // count taken from it.
  hxGameAction* owner = game();
  hxInputSystem* input = engineSystems ? engineSystems->inputSystem : nullptr;
  hxGfxEngine* gfx = engineSystems ? engineSystems->gfxEngine : nullptr;
  hxAudioManager* audio = engineSystems ? engineSystems->audioManager : nullptr;
  context = static_cast<hxGameProgress*>(requestData);

  difficulty = owner ? owner->difficulty : 0;
  healDropsEnabled = 1;
  hudCarriedTime = 0.0f;
  if (context) {
    progress = &context->progress;
    levelStartProgress = checkpointProgress = *progress;
    records = &context->records;
    levelStartRecords = checkpointRecords = *records;
    souls = uint32_t(progress->souls);
  }
  combatTargetFadeDistance = kFadeDistance;
  if (owner && progress) {
    const hxHudCombatHandlers handlers{
        hxCombatOnDialogOpened,
        hxCombatOnDialogClosed,
        {hxCombatPauseResume, hxCombatPauseRestartCheckpoint, hxCombatPauseRestartLevel, hxCombatPauseQuitToMenu,
         hxCombatPauseUseItem, hxCombatPauseEntryEnabled},
        hxCombatOnAreaResultClosed,
        hxCombatOnAreaSoulsCounted,
    };
    hxHudCombat::build(&hud, stateHeap, progress, input, gfx, audio, engineSystems->uiContext, 1.0f, int32_t(souls),
                       owner->language, handlers, this);
  }
  // beginInit comes after the HUD build and sets context from the same request again. It also
  // makes the music silent and fading down before createWorld.
  beginInit(stateHeap, requestData);
  createWorld(stateHeap, requestData);
  hxAudioEmitterSet* emitters = world ? world->audioEmitters : nullptr;
  // The HUD panels get the world's emitter set, which exists only after createWorld; without a
  // world they get null.
  hud.areaResult.soundTarget = emitters;
  hud.chapterResult.soundTarget = emitters;
  hud.dialog.soundTarget = emitters;
  hud.pauseMenu.soundTarget = emitters;
  if (hud.built) hxHudCombat::setWeaponButtonsVisible(&hud, progress, hasFollowPath());

  objectCamera = gfx ? hxGfxCamera::create(&gfx->heapA) : nullptr;
  if (objectCamera) {
    objectCamera->setLookAt({25.0f, 5.0f, 25.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    objectCamera->setPerspectiveProjection(kObjectCameraFov, hxCameraWindowAspect(engineSystems), nearDistance,
                                           farDistance);
  }
  grabSide = 1;
  grabCameraActive = 0;
  comboEndCallback = {hxCombatOnComboEnd, this};
  comboCount = 0;
  lastHitTime = 0.0f;
  segments.heap = stateHeap;
  currentSegment = nullptr;

  if (hxGameEntityManager* entities = engineSystems ? engineSystems->entityManager : nullptr) {
    // Each template that preloads sets its own bit (1 heal, 2 magic), so release frees only the
    // files actually held.
    if (entities->preloadEntityFile(&healDropTemplate, kHealDropPath)) dropTemplatesHeld |= 1;
    if (entities->preloadEntityFile(&magicDropTemplate, kMagicDropPath)) dropTemplatesHeld |= 2;
    // 0xFFFFFFFF is stored when a template has no entity.
    dropEntityHandles[0] = healDropTemplate.entity ? healDropTemplate.entity->handle : 0xFFFFFFFFu;
    dropEntityHandles[1] = magicDropTemplate.entity ? magicDropTemplate.entity->handle : 0xFFFFFFFFu;
  }
  constexpr float kTwoPi = 6.2831853f;
  const hxAudioSoundParams areaEndParams{100.0f, kTwoPi, kTwoPi, 0};
  areaEndSound = audio ? audio->loadSound(kAreaEndSoundPath, areaEndParams) : nullptr;

  if (world) {
    // The pre-step callback runs once per fixed world step and the post-interpolation one once per
    // frame; both update the HUD through worldSliceTimer with the shared carry.
    world->preStepCallback = hxCombatOnWorldPreStep;
    world->postStepCallback = nullptr;
    world->postInterpolationCallback = hxCombatOnWorldSteppedFrame;
    world->callbackUser = this;
  }
  levelEnded = chapterSoulsAwarded = playerDownFlag = 0;
  leaving = 0;
  checkpointRestartEnabled = levelRestartEnabled = combatCameraEnabled = 1;
  if (owner) {
    owner->fadeActive = 1;
    owner->fadeDirection = -1.0f;
  }
  deathTimer = 0.0f;
  bestComboUploaded = 0;
  airTime = bestAirTimeUploaded = airborne = 0.0f;
  advanced = 0;

  playerCharacter = nullptr;
  hxGameEntity* spawned = world ? world->getDynamicEntity(hxPlayerEntityName) : nullptr;
  hxGameEntityComponent* phys = spawned ? spawned->getComponent(hxFourCC("phys")) : nullptr;
  // Air-time tracking needs this component, so it is only taken on foot levels and only when the
  // "phys" component is a physics character.
  if (!hasFollowPath() && phys && phys->type == TypePhysicsCharacter) playerCharacter = phys;

  // The flag is toggled, not set, and pauseChanged then applies the new value to the HUD,
  // controls, vibration and cursor.
  paused = paused ? 0 : 1;
  pauseChanged();

  // unplayable holds the first reason loadLevel recorded, if it ran.
  if (unplayable) leaveUnplayable(unplayable);
}

namespace {
// The first Script component of the level's entities that is in the state asked for, or null.
const hxGameEntityComponentScript* levelScript(const hxGameLevel* level,
                                               bool (*in)(const hxGameEntityComponentScript& script)) {
  // Entries are searched in level order and each entity's components in order; the first Script
  // component the predicate accepts is returned.
  const uint32_t count = level ? level->entryCount() : 0;
  for (uint32_t entry = 0; entry < count; ++entry) {
    hxGameEntity* entity = level->getEntity(entry);
    for (uint32_t i = 0; entity && i < entity->components.size; ++i) {
      hxGameEntityComponent* component = entity->components[i];
      if (!component || component->type != TypeScript) continue;
      const auto* script = static_cast<const hxGameEntityComponentScript*>(component);
      if (in(*script)) return script;
    }
  }
  return nullptr;
}

// A script named that did not load.
bool notLoaded(const hxGameEntityComponentScript& script) {
  // A script with no path, or an empty one, never counts as failing to load.
  return script.scriptPath && script.scriptPath[0] && !script.instance;
}
bool failedWhileRunning(const hxGameEntityComponentScript& script) { return script.callFailed != 0; }
}  // namespace

// A level that cannot be played to its end would hold the player in a fight without one.
void hxGameStateCombat::leaveUnplayable(const char* why) {
  // Once leaving or once the level has ended this does nothing, so only the first reason is logged
  // and acted on.
  if (leaving || levelEnded) return;
  hxLogStub("combat: level %d cannot be played (%s); back to the main menu\n", context ? context->levelIndex : -1,
            why ? why : "its level script says it cannot be won");
  leaveFor(hxGameStateKind::MainMenu);
}

void hxGameStateCombat::watchLevelScripts() {
  if (leaving || levelEnded || !world) return;
  // Only the first failing script found is reported; leaveUnplayable sets leaving, so later calls
  // return at once.
  for (const hxGameLevel* level : world->levels) {
    const hxGameEntityComponentScript* script = levelScript(level, failedWhileRunning);
    if (!script) continue;
    char why[320];
    // snprintf truncates a long script path to fit the buffer.
    std::snprintf(why, sizeof(why), "the level's script %s failed while running", script->scriptPath);
    leaveUnplayable(why);
    return;
  }
}

void hxGameStateCombat::loadLevel() {
  // unplayable is reset and filled in the order of the checks below, and each check writes only
  // while it is still null, so the earliest failure is the reason kept.
  paused = 1;
  followController = nullptr;
  unplayable = nullptr;
  hxGameWorldManager* worlds = engineSystems ? engineSystems->worldManager : nullptr;
  hxGameEntityManager* entities = engineSystems ? engineSystems->entityManager : nullptr;
  if (!world || !worlds || !entities || !context) return;

  char path[hxLevelPathCapacity];
  hxGameLevel* level = hxGetLevelPath(context, path, sizeof(path)) ? worlds->loadGameLevel(path) : nullptr;
  if (!level) unplayable = "no level";

  const char* templatePath = playerTemplatePath(context->levelIndex);
  player = templatePath ? entities->createEntityFromFile(hxPlayerEntityName, templatePath, nullptr, nullptr, nullptr) : nullptr;
  if (!player && !unplayable) unplayable = "no player";
  hxScriptObject* script = player ? playerScript() : nullptr;
  if (player && !script && !unplayable) unplayable = "the player has no script";
  double maxMP = 0.0;
  // Magic is on only when the player script has a MaxMP number above 0; no script or a missing
  // value leaves it off.
  playerHasMagic = script && script->getNumber("MaxMP", &maxMP) && maxMP > 0.0 ? 1 : 0;
  if (player) {
    if (const hxGameEntityAttribute* radius = player->getAttribute(hxFourCC("cmRd"))) {
      if (world->cameraBlender) world->cameraBlender->playerRadius = radius->data.floats[0];
    } else {
      hxLogStub("combat: the player has no 'cmRd'; the camera keeps its default radius\n");
    }
    // The player is placed at the level's "LevelStart" entry, or at the identity transform when
    // the level has none or did not load.
    const Matrix4x4* start = levelEntryMatrix(level, "LevelStart");
    if (!start && level) hxLogStub("combat: the level has no 'LevelStart'; the player starts at the origin\n");
    world->addEntityImmediate(player, start ? *start : hxMatrix4x4Identity());
  }
  if (level && !world->addLevelImmediate(level, hxMatrix4x4Identity())) {
    worlds->releaseGameLevel(level);
    hxLogStub("combat: level '%s' could not join the world\n", path);
    level = nullptr;
    if (!unplayable) unplayable = "the level cannot join the world";
  }
  if (level && !unplayable && levelScript(level, notLoaded)) unplayable = "a script of the level did not load";

  static constexpr char kPathName[] = "path_1";
  // The path entity is looked for among dynamic entities first, then static ones; the follow path
  // built from its points decides riding for everything below.
  hxGameEntity* pathEntity = world->getDynamicEntity(kPathName);
  if (!pathEntity) pathEntity = world->getStaticEntity(kPathName);
  hxGameEntityComponent* line = pathEntity ? pathEntity->getComponent(hxFourCC("line")) : nullptr;
  if (line && line->type == TypeLine) {
    const hxPointList* points = static_cast<hxGameEntityComponentLine*>(line)->points.list;
    if (points) followPath.build(heap, points);
  }
  const bool riding = hasFollowPath();

  pathSegment = -1;
  // actionSet is remembered so pauseChanged can restore it after the menu set.
  actionSet = riding ? DrivingControls : CharacterControls;
  setActionSet(actionSet);

  // The state's own camera is kept as baseCamera so resize and release can go back to it once the
  // follow camera takes over.
  baseCamera = camera;
  if (baseCamera)
    baseCamera->setLookAt({12.00881f, 3.626557f, 4.669160f}, {-16.19480f, -4.052554f, -15.83899f},
                          {-0.1739360f, 0.9766012f, -0.1264769f});

  hxGameEntity* follow = entities->createEntity("followCamera", 1);
  if (!follow) {
    hxLogStub("combat: no follow camera\n");
  } else {
    auto* cameraComponent =
        static_cast<hxGameEntityComponentCamera*>(entities->createComponent(TypeCamera, hxFourCC("_cam")));
    if (cameraComponent) {
      // The three camera values are the field of view, near and far, each as float bits; riding
      // uses near 0.5 and far 2048, on foot 1.0 and 1024.
      const uint64_t values[3] = {f32Property(kFollowCameraFov), f32Property(riding ? 0.5f : 1.0f),
                                  f32Property(riding ? 2048.0f : 1024.0f)};
      const uint32_t kinds[3] = {};
      cameraComponent->init(engineSystems, entities->heap, values, kinds, 3);
      if (riding && cameraComponent->camera) cameraComponent->camera->toneMap[3] = cameraComponent->camera->toneMap[7] =
          kRidingToneMap;
      // A component the entity refuses is freed here; when it joins, its camera becomes the
      // state's camera.
      if (follow->addComponent(cameraComponent)) {
        followCameraComponent = cameraComponent;
        if (cameraComponent->camera) camera = cameraComponent->camera;
      } else {
        entities->freeComponent(cameraComponent);
      }
    }
    auto* controller = static_cast<hxGameEntityComponentCameraFollowController*>(
        entities->createComponent(TypeCameraFollowController, hxFourCC("foll")));
    if (controller) {
      const float numbers[21] = {0.0f, 2.0f, 3.0f, 0.0f, 3.5f, -3.0f, 0.0f, 2.0f, 0.0f,
                                 riding ? 45.0f : 40.0f, riding ? 35.0f : 5.0f, riding ? 145.0f : 40.0f,
                                 0.8f, 0.45f, 0.8f, 5.0f, 90.0f, 130.0f,
                                 riding ? 5.0f : 500.0f, riding ? 10.0f : 1000.0f, 3.0f};
      uint64_t values[23];
      uint32_t kinds[23] = {};
      // values[0] is the address of the player entity's name, marked as a string kind; values[1]
      // is the fourcc of the camera component to follow; the 21 floats fill values 2 to 22.
      values[0] = uint64_t(reinterpret_cast<uintptr_t>(hxPlayerEntityName));
      kinds[0] = PropertyString;
      values[1] = hxFourCC("_cam");
      for (uint32_t i = 0; i < 21; ++i) values[2 + i] = f32Property(numbers[i]);
      controller->init(engineSystems, entities->heap, values, kinds, 23);
      if (follow->addComponent(controller)) {
        followController = controller;
      } else {
        entities->freeComponent(controller);
      }
    }
    follow->endAddingComponents();
    world->addEntityImmediate(follow, hxMatrix4x4Identity());
    // The transform is read and written back to the same entity after it has joined the world.
    if (const Matrix4x4* own = follow->getWorldTransform()) {
      const Matrix4x4 again = *own;
      follow->setWorldTransform(again);
    }
  }

  if (riding) {
    // Riding music is played at once; foot music is only loaded, and this function does not play
    // it.
    loadAndPlayBGM(kRidingMusic);
  } else {
    loadBGM(this, kFootMusic);
  }
}

void hxGameStateCombat::release() {
  // The cursor is requested visible when the state is released while unpaused.
  if (!paused) hxAppRequestCursorVisible(1);
  // The next level is saved before the world and entities are torn down, since it reads the
  // context and the game.
  advanceToNextLevel();
  detachCharacters();
  // The checkpoint belongs to this level: the next state must not restore to it.
  if (hxGameWorldSaveLoader* store = engineSystems ? engineSystems->saveLoader : nullptr) store->clear();
  hxGfxEngine* gfx = engineSystems ? engineSystems->gfxEngine : nullptr;
  hxAudioManager* audio = engineSystems ? engineSystems->audioManager : nullptr;
  if (objectCamera && gfx) hxGfxCamera::destroy(&gfx->heapA, objectCamera);
  objectCamera = nullptr;
  // The state's own camera is restored before exit.
  camera = baseCamera;
  exit(this);
  followCameraComponent = followController = nullptr;
  player = nullptr;
  playerCharacter = nullptr;
  if (hxGameEntityManager* entities = engineSystems ? engineSystems->entityManager : nullptr) {
    const hxEntityPreload* drops[2] = {&healDropTemplate, &magicDropTemplate};
    for (uint32_t i = 0; i < 2; ++i) {
      // Both handles are destroyed whether or not their templates were preloaded; the files are
      // released only by their held bits.
      entities->destroyEntity(dropEntityHandles[i]);
      if (dropTemplatesHeld & (1u << i)) entities->releaseEntityFile(drops[i]->hash);
    }
  }
  dropTemplatesHeld = 0;
  healDropTemplate = magicDropTemplate = {};
  if (audio && areaEndSound) audio->releaseSound(areaEndSound);
  areaEndSound = nullptr;
  hxHudCombat::destroy(&hud, gfx, audio);
  segments.clear();
  currentSegment = nullptr;
  followPath.release(heap);
}

void hxGameStateCombat::onLeave() { advanceToNextLevel(); }

void hxGameStateCombat::advanceToNextLevel() {
  // advanced makes the call idempotent across onLeave and release, and nothing happens unless the
  // level has ended.
  if (advanced || !levelEnded || !context) return;
  // Only the table's levels have a next one; a save must never hold an index outside it.
  if (context->levelIndex < 0 || context->levelIndex >= hxLevelCount) {
    hxLogStub("combat: level %d has no next level; nothing is saved\n", context->levelIndex);
    return;
  }
  // A level left before its chapter panel showed (its area's panel still up as the game quits or
  // the pause menu leaves) keeps the chapter's souls: they are paid here, unseen.
  hxCombatChapterSouls unseen;
  // The chapter's souls are paid into a local record that nothing shows.
  payChapterSouls(&unseen);
  const int32_t next = context->levelIndex + 1;
  // Example: from level 4, next is 5 and the kind becomes hxPlayLevelKind(5), unless a main-menu
  // choice was already stored, which is kept. The unlock rule is then applied to the kind after
  // the save is written.
  if (context->nextKind != hxGameStateKind::MainMenu) context->nextKind = hxPlayLevelKind(next);
  context->levelIndex = next;
  hxGameAction* owner = game();
  hxWriteGameSaveFor(owner, "combat");
  advanced = 1;
  if (owner) context->nextKind = hxApplyUnlockRule(owner, context->nextKind);
}

// ---- slots

hxUIGroup* hxGameStateCombat::getUIGroup() { return hud.mainGroup; }
hxHudDialog* hxGameStateCombat::getDialogBox() { return &hud.dialog; }
void hxGameStateCombat::pause() { pauseShared(); }
void hxGameStateCombat::resume() { resumeShared(); }
// The boss's exit shows the last area's result, with the characters out of the player's hands
// and the finished sequence's camera kept.
void hxGameStateCombat::onSequenceFinished(hxGameWorld* finishedIn, hxSequence* sequence, const char* name) {
  // Any other finished sequence is ignored.
  if (!name || std::strcmp(name, "boss_disappear") != 0) return;
  showLastAreaResult();
  if (finishedIn) finishedIn->inputDisabled = 1;
  if (sequence && sequence->camera) camera = sequence->camera;
}

void hxGameStateCombat::render(const hxTimer* timer) { renderShared(timer); }
void hxGameStateCombat::prepareFrame() { prepareFrameShared(); }

void hxGameStateCombat::resize(uint32_t width, uint32_t height) {
  // The base camera takes the new aspect; the follow camera's component hears of it through the
  // world.
  hxGfxCamera* current = camera;
  // The base camera is swapped in only for the basic resize, so it takes the new aspect, then the
  // current camera returns.
  camera = baseCamera;
  hxGameStateBasic::resize(width, height);
  camera = current;
  resizeScreen(float(width), float(height));
}

void hxGameStateCombat::buildScreenVertices(hxDynamicBuffer* buffer) { hxHudCombat::buildVertices(&hud, buffer); }
void hxGameStateCombat::renderScreen(hxGfxRenderLayer* layer) { hxHudCombat::draw(&hud, layer); }
void hxGameStateCombat::resizeScreen(float width, float height) { hxHudCombat::resize(&hud, width, height); }
// update has written the listener for this frame already.
void hxGameStateCombat::writeListener(hxAudioListener*, const hxGfxCamera&) {}

void hxGameStateCombat::stepWorld(hxTimer* stateTimer, hxGfxCamera* cameraCopy) {
  stepWorldShared(stateTimer, cameraCopy);
  if (!world || comboCount == 0) return;
  // Example: last hit at 10.0 s of scaled world time, total 12.9 s keeps the combo; at 13.0 s it
  // ends.
  if (float(world->timer.scaledTotal) - lastHitTime < 3.0f) return;
  endCombo();
}

void hxGameStateCombat::pauseChanged() {
  hxGameStateBasic::pauseChanged();
  if (hud.built) {
    if (hud.pauseButton) hxUIItemImageButton::setPressed(hud.pauseButton, paused);
    hxHudPauseMenu::setPaused(&hud.pauseMenu, paused);
  }
  // The menu set replaces the level's set while paused, and the remembered actionSet comes back on
  // resume.
  setActionSet(paused ? int32_t(MenuControls) : actionSet);
  if (hxInputSystem* input = engineSystems ? engineSystems->inputSystem : nullptr) {
    input->vibrationEnabled = paused ? 0 : 1;
    if (paused) {
      // Stopping clears the pads' records; they are kept so the resume can give each pad the
      // vibration it still had time left for.
      hxInputVibration kept[hxInputPadCount];
      std::memcpy(kept, input->vibration, sizeof(kept));
      hxInputSystem::stopAllVibration(input);
      std::memcpy(input->vibration, kept, sizeof(kept));
    } else {
      for (uint32_t pad = 0; pad < hxInputPadCount; ++pad) {
        const hxInputVibration& stored = input->vibration[pad];
        // On resume, only pads that are connected or claimed and still had vibration time left are
        // restarted from the kept records.
        if ((input->padConnected[pad] || input->padClaimed[pad]) && stored.remaining > 0.0f)
          hxInputSystem::applyVibration(input, pad, &stored);
      }
    }
  }
  hxAppRequestCursorVisible(paused ? 1 : 0);
}

void hxGameStateCombat::setActionSet(int32_t set) {
  hxInputSystem* input = engineSystems ? engineSystems->inputSystem : nullptr;
  // A negative set is ignored.
  if (input && set >= 0) hxInputSystem::activateActionSet(input, 0, uint32_t(set));
}

bool hxGameStateCombat::hasFollowPath() const { return followPath.segmentCount() > 0; }

// ---- the world's callbacks

void hxGameStateCombat::fixedStepUpdate(hxTimer* stepTimer) {
  // The HUD's update advances the player bars too: they move once per step.
  const hxTimer hudTimer = worldSliceTimer(stepTimer, &hudCarriedTime, false);
  const hxInputSystem* input = world ? &world->input : nullptr;
  if (hud.built && input) {
    if (hud.mainGroup) hxUIGroup::handleInput(hud.mainGroup, input, nullptr);
    if (hud.playerBars.group) hxUIGroup::handleInput(hud.playerBars.group, input, nullptr);
  }
  hxHudCombat::update(&hud, &hudTimer, input);

  auto* component = static_cast<hxGameEntityComponentPhysicsCharacter*>(playerCharacter);
  hxPhysicsCharacter* character = component ? component->character() : nullptr;
  if (!character) return;
  hxDistributionSteamPlayerStat* stats = engineSystems ? engineSystems->distributionManager : nullptr;
  // On landing, the air time is uploaded only when the player had been airborne and beat the best
  // uploaded time. Both are then reset, so the next jump starts counting from 0.
  if (hxPhysicsCharacterIsOnGround(character)) {
    if (airborne != 0.0f && airTime > bestAirTimeUploaded) {
      const float milliseconds = airTime * 1000.0f;
      // 2147483520 is the largest float below 2^31, so the int32 conversion stays in range;
      // example: 1.25 s gives 1250.
      const int32_t score = milliseconds < 2147483520.0f ? int32_t(milliseconds) : INT32_MAX;
      if (stats) hxDistributionSteamPlayerStat::uploadLeaderboardScore(stats, Leaderboard_maxAirTime, score);
      bestAirTimeUploaded = airTime;
    }
    airTime = 0.0f;
    airborne = 0.0f;
    return;
  }
  airTime += stepTimer->scaledDtF32;
  airborne = 1.0f;
  // The achievement call is made on every airborne step once 30 seconds are reached.
  if (airTime >= 30.0f && stats) hxDistributionSteamPlayerStat::unlockAchievement(stats, Achievement_air30);
}

void hxCombatOnWorldPreStep(hxGameWorld*, hxTimer* stepTimer, hxGfxCamera*, void* state) {
  static_cast<hxGameStateCombat*>(state)->fixedStepUpdate(stepTimer);
}

void hxCombatOnWorldSteppedFrame(hxGameWorld*, hxTimer* timer, hxGfxCamera*, void* state) {
  auto* s = static_cast<hxGameStateCombat*>(state);
  // true leaves the carry at this frame timer's step for the next fixed step's call to subtract.
  const hxTimer hudTimer = hxGameStateAction::worldSliceTimer(timer, &s->hudCarriedTime, true);
  hxHudCombat::update(&s->hud, &hudTimer, s->engineSystems ? s->engineSystems->inputSystem : nullptr);
}

hxGfxCamera* hxCombatObjectCameraSource(void* state) { return static_cast<hxGameStateCombat*>(state)->objectCamera; }
