// The combat state's frame: controls, camera work, the health watch, steering and the listener.
#include <cmath>
#include <cstring>

#include "action/data/game_data.h"
#include "action/data/entity_names.h"
#include "action/data/input_actions.h"
#include "action/game_action.h"
#include "action/game_state_combat.h"
#include "action/ui/screen_common.h"
#include "engine/audio/audio_emitter_set.h"
#include "engine/camera/camera_blender.h"
#include "engine/camera/camera_component.h"
#include "engine/camera/camera_follow_controller.h"
#include "engine/camera/camera_util.h"
#include "engine/core/engine_systems.h"
#include "engine/core/fourcc.h"
#include "engine/core/input_system.h"
#include "engine/core/log.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/game_state.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/physics/physics_access.h"
#include "engine/physics/physics_components.h"
#include "engine/render/camera.h"
#include "engine/script/script_component.h"
#include "engine/script/script_engine.h"
#include "engine/script/script_object.h"
#include "engine/ui/ui_kinds.h"

namespace {

// Scaled frame time that HP must stay at or below zero, summed by deathWait, before playerDown is
// called.
constexpr float kDeathWait = 3.0f;
// The blend value used both when the grab camera source is added and when it is removed.
constexpr float kGrabBlend = 0.5f;
// The rate every combat target is added with.
constexpr float kTargetRate = 0.5f;
// Squared distance at which a riding target's weight reaches zero: an enemy 6.25 away gives
// 39.0625 ÷ 156.25 = 0.25, a factor of 0.75.
constexpr float kRidingFade = 156.25f;  // 12.5 squared

// Elements 12–14 of the world matrix, i.e. row 3 as rowOf reads it; an absent entity or transform
// gives the origin.
Vector3 translationOf(const hxGameEntity* entity) {
  const Matrix4x4* m = entity ? entity->getWorldTransform() : nullptr;
  return m ? Vector3{m->m[12], m->m[13], m->m[14]} : Vector3{0.0f, 0.0f, 0.0f};
}

// This file reads row 0 as right, row 2 as forward and row 3 as position.
Vector3 rowOf(const Matrix4x4& m, uint32_t row) { return {m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]}; }

// Null when there is no entity, no 'scpt' component or no instance behind it.
hxScriptObject* scriptOf(const hxGameEntity* entity) {
  hxGameEntityComponent* component = entity ? entity->getComponent(hxFourCC("scpt")) : nullptr;
  return component ? hxScriptComponentInstance(component) : nullptr;
}

// A HUD button counts as clicked when it takes input and a press was released inside it.
bool clicked(const hxUIItem* button) {
  return button && button->inputFlag && hxUIItemButton::isJustRelease(button);
}

// pad 0's action down now and up before.
bool pressed(const hxInputSystem* input, uint32_t action) {
  // Edge test on pad 0 only: true for just the frame the bit turns on, so holding the button
  // changes the speed once.
  const uint32_t bit = 1u << action;
  return input && (input->padActions[0].digital & bit) && !(input->padActions[0].previousDigital & bit);
}

// The speed buttons count only while the on-screen stick is not in use and the button is not held.
bool speedButton(const hxHudCombat& hud, const hxUIItem* button) {
  const auto* stick = reinterpret_cast<const hxUIItemAnalogStick*>(hud.stick);
  // While the on-screen stick is in use, a release over a speed button is ignored.
  if (stick && stick->active) return false;
  return clicked(button) && !hxUIItemButton::isDown(button);
}

}  // namespace

// Works in whole hundredths so steps of 0.35 land exactly. From 1.00 (p = 100), fast with
// fast-forward unlocked gives 1.35; a second fast gives 170, clamped to 1.35. Slow without slow
// motion unlocked gives 65, clamped to 1.00. Without either unlock both bounds are 100, so any
// press sets 1.00.
double hxCombatSpeedScale(double scale, bool slowPressed, bool fastPressed, bool slowMotionUnlocked,
                          bool fastForwardUnlocked) {
  const float hundredths = float(scale) * 100.0f;
  // Rounded half away from zero; a scale far outside the game's own stays within the clamp.
  const float rounded = std::round(hundredths);
  const int32_t p = rounded >= 1000.0f ? 1000 : rounded <= -1000.0f ? -1000 : int32_t(rounded);
  const int32_t upper = fastForwardUnlocked ? 135 : 100;
  const int32_t lower = slowMotionUnlocked ? 65 : 100;
  auto clamp = [&](int32_t v) { return v < lower ? lower : v > upper ? upper : v; };
  // Both steps start from p, so when both buttons are pressed the fast result overwrites the slow
  // one.
  if (slowPressed) scale = double(float(clamp(p - 35)) * 0.01f);
  if (fastPressed) scale = double(float(clamp(p + 35)) * 0.01f);
  return scale;
}

// Riding: f maps the facing dot from −1..1 to 0..1, is raised to 0.75, scaled by the distance
// falloff, and the product is squared. Straight ahead (f = 1) at 6.25 gives (weight × 0.75)².
// Otherwise, with fade on, the falloff is linear in squared distance: fade distance 10 and an
// enemy at 5 give 25 ÷ 100, so weight × 0.75.
float hxCombatTargetWeight(float weight, const Vector3& d, const Vector3& forward, bool riding, bool distanceFade,
                           float fadeDistance) {
  const float dist2 = hxDot(d, d);
  if (riding) {
    const float f = hxDot(forward, hxNormalised(d)) * 0.5f + 0.5f;
    const float w = weight * std::pow(f > 0.0f ? f : 0.0f, 0.75f) * (1.0f - std::fmin(dist2 / kRidingFade, 1.0f));
    return w * w;
  }
  if (!distanceFade) return weight;
  const float fade2 = fadeDistance * fadeDistance;
  // A fade distance of 0 fades every enemy out rather than dividing by zero.
  const float t = fade2 > 0.0f ? std::fmin(dist2 / fade2, 1.0f) : 1.0f;
  return weight * (1.0f - t);
}

// Logs only when a player exists but has no script, and only once per loggedOnce bit.
hxScriptObject* hxGameStateCombat::playerScript() {
  hxScriptObject* script = scriptOf(player);
  if (!script && player && !(loggedOnce & CombatLoggedNoScript)) {
    loggedOnce |= CombatLoggedNoScript;
    hxLogStub("combat: the player has no Script component; its health is not watched\n");
  }
  return script;
}

// The player is looked up again each frame and frameStart is taken before the world steps, so the
// listener's velocity covers this frame's movement. Camera focus, targets and grab view are set
// before computeCamera. The checkpoint restore and the level change each wait until the owner's
// fade is no longer active.
void hxGameStateCombat::update(const hxTimer* frameTimer) {
  const float step = frameTimer ? frameTimer->scaledDtF32 : 0.0f;
  const hxInputSystem* input = engineSystems ? engineSystems->inputSystem : nullptr;
  player = world ? world->getDynamicEntity(hxPlayerEntityName) : nullptr;
  const uint32_t playerHandle = player ? player->handle : 0xFFFFFFFFu;
  const Vector3 frameStart = translationOf(player);

  if (input) hxHudCombat::updateInput(&hud, frameTimer, input);

  // A level ended without its panel (as its last area ends) shows the chapter's panel only as the
  // area's closes: a confirm before then would leave without ever showing the chapter's panel.
  if (levelEnded && !hud.areaResult.shown &&
      (clicked(hud.chapterResult.proceedButton) || (input && hxUIActionReleased(input, Input_MenuConfirm)))) {
    // Counts the set bits among the three low chapterResult flags, at least 1.
    uint32_t rows = 0;
    for (uint32_t bit = 0; bit < 3; ++bit) rows += (hud.chapterResult.flags >> bit) & 1u;
    const float counted = float(rows > 0 ? rows : 1);
    // Two rows give (2 + 6.5) × 4.5 + 1.5 = 39.75. Each earlier confirm jumps the beat forward
    // 4.5; a confirm at or past the threshold starts leaving.
    if (hud.chapterResult.beat >= (counted + 6.5f) * 4.5f + 1.5f) {
      if (!leaving) startLeaving();
    } else {
      hud.chapterResult.beat += 4.5f;
    }
  }
  updatePauseAndSpeed();

  hxGameStateBasic::update(frameTimer);
  watchLevelScripts();

  // The world may have destroyed the player during its steps: its handle must still name it.
  hxGameEntityManager* entities = engineSystems ? engineSystems->entityManager : nullptr;
  if (player && entities && entities->getEntity(playerHandle) != player) player = nullptr;
  if (player) {
    // world is non-null here because the player was found through it.
    hxGameCameraBlender* blender = world->cameraBlender;
    if (blender) {
      setBlenderFocus(blender, player);
      if (combatCameraEnabled) updateCombatTargets(blender);
      updateGrabView(blender);
    }
    auto* controller = static_cast<hxGameEntityComponentCameraFollowController*>(followController);
    if (paused && controller) controller->applyCamera();
    auto* followCamera = static_cast<hxGameEntityComponentCamera*>(followCameraComponent);
    // Runs after this frame's focus, combat targets and grab view have been handed to the blender.
    if (blender && followCamera && followCamera->camera) blender->computeCamera(followCamera->camera);
    watchPlayerHealth(step);
    // Steering applies only while a follow path exists, the same test that makes target weighting
    // use the riding rule.
    if (hasFollowPath()) steerAlongPath();
  }
  // The companion is watched even when there is no player this frame.
  watchCompanion(step);

  const hxGameAction* owner = game();
  if (playerDownFlag && owner && !owner->fadeActive) {
    restoreCheckpoint();
    playerDownFlag = 0;
  }
  // leaving is cleared in the same pass, so the level advances once per leave.
  if (leaving && owner && !owner->fadeActive) {
    advanceToNextLevel();
    hxGameStateAction::onFadeOutDone();
    leaving = 0;
  }
  updateListener(frameStart, step);
  updateBGMFade(this, frameTimer);
  prepareFrame();
}

void hxGameStateCombat::updatePauseAndSpeed() {
  const hxInputSystem* input = engineSystems ? engineSystems->inputSystem : nullptr;
  if (clicked(hud.pauseButton) || (input && hxUIActionReleased(input, Input_Pause))) {
    // Each click or release toggles the pause state.
    paused = paused ? 0 : 1;
    pauseChanged();
  }
  // Speed changes need progress, because the unlocks are read from it.
  if (paused || !progress) return;
  const bool slow = pressed(input, Input_SlowMotion) || speedButton(hud, hud.touchButtonS);
  const bool fast = pressed(input, Input_FastForward) || speedButton(hud, hud.touchButtonF);
  // Slow motion is unlocked by allGradeOne and fast-forward by allBestGrade.
  if (slow || fast)
    timer.timeScale = hxCombatSpeedScale(timer.timeScale, slow, fast, progress->allGradeOne != 0,
                                         progress->allBestGrade != 0);
}

// focus must be non-null; it is dereferenced. A missing 'cmHg' logs once and uses a height of 0.
void hxGameStateCombat::setBlenderFocus(hxGameCameraBlender* blender, hxGameEntity* focus) {
  float height = 0.0f;
  if (const hxGameEntityAttribute* h = focus->getAttribute(hxFourCC("cmHg"))) {
    height = h->data.floats[0];
  } else if (!(loggedOnce & CombatLoggedNoHeight)) {
    loggedOnce |= CombatLoggedNoHeight;
    hxLogStub("combat: the player has no 'cmHg'; the camera aims at its feet\n");
  }
  // The top zone camera is evaluated there and the aim point becomes the player position.
  blender->setZonePosition(translationOf(focus) + Vector3{0.0f, height, 0.0f});
}

// Each other dynamic entity whose script reports HP above 0 and which carries 'cmRd', 'cmWg',
// 'cmHg' and 'cmUp' becomes a target at its position raised by its height. 'cmDs' is optional.
void hxGameStateCombat::updateCombatTargets(hxGameCameraBlender* blender) {
  static const uint32_t kRadius = hxFourCC("cmRd"), kWeight = hxFourCC("cmWg"), kHeight = hxFourCC("cmHg"),
                        kUp = hxFourCC("cmUp"), kFade = hxFourCC("cmDs");
  const Vector3 at = translationOf(player);
  const Matrix4x4* playerMatrix = player->getWorldTransform();
  const Vector3 forward = playerMatrix ? rowOf(*playerMatrix, 2) : Vector3{0.0f, 0.0f, 1.0f};
  const bool riding = hasFollowPath();
  for (hxGameEntity* enemy : world->dynamicEntities) {
    if (enemy == player) continue;
    const hxScriptObject* script = scriptOf(enemy);
    double hp = 0.0;
    // !(hp > 0.0) also skips a NaN HP.
    if (!script || !script->getNumber("HP", &hp) || !(hp > 0.0)) continue;
    // The five attributes in one pass over the blocks, the first of each tag as getAttribute finds.
    const hxGameEntityAttribute *radius = nullptr, *weight = nullptr, *height = nullptr, *up = nullptr,
                                *fade = nullptr;
    for (uint64_t b = 0; b < enemy->tags.size; ++b) {
      const uint32_t t = enemy->tags[b];
      const hxGameEntityAttribute** slot = t == kRadius ? &radius : t == kWeight ? &weight : t == kHeight ? &height
                                           : t == kUp   ? &up
                                           : t == kFade ? &fade
                                                        : nullptr;
      if (slot && !*slot) *slot = enemy->blocks[b];
    }
    // An enemy that lacks any of the four required attributes is skipped without a log.
    if (!radius || !weight || !height || !up) continue;
    const Vector3 position = translationOf(enemy) + Vector3{0.0f, height->data.floats[0], 0.0f};
    // Distance fade is on when 'cmDs' is absent or its first word is nonzero; a present zero turns
    // it off.
    const float w = hxCombatTargetWeight(weight->data.floats[0], position - at, forward, riding,
                                         !fade || int32_t(fade->data.words[0]) != 0, combatTargetFadeDistance);
    blender->addCombatTarget(enemy->handle, position, radius->data.floats[0], w, up->data.floats[0], kTargetRate);
  }
}

// Not grabbed: an active grab source is removed once. Grabbed: the look-at point sits 0.75 above
// the midpoint of the player and the grabber. The eye is 4 along the grabber's forward row, 1.5 to
// the chosen side, and 0.25 lower.
void hxGameStateCombat::updateGrabView(hxGameCameraBlender* blender) {
  const hxScriptObject* script = scriptOf(player);
  uint8_t grabbed = 0;
  if (script) script->getBool("isGrabbed", &grabbed);
  if (!grabbed) {
    if (grabCameraActive) {
      blender->removeCameraSource(kGrabBlend, hxCombatObjectCameraSource, this);
      grabCameraActive = 0;
    }
    return;
  }
  // The grabber by slot and full handle; a handle naming no live entity changes nothing.
  double id = -1.0;
  script->getNumber("grabbedByEntityID", &id);
  // The range check keeps the double-to-uint32 conversion defined; the default of −1 means no
  // grabber.
  const bool valid = id >= 0.0 && id <= 4294967295.0;
  hxGameEntityManager* entities = engineSystems ? engineSystems->entityManager : nullptr;
  hxGameEntity* grabber = valid && entities ? entities->getEntity(uint32_t(id)) : nullptr;
  const Matrix4x4* grabberMatrix = grabber ? grabber->getWorldTransform() : nullptr;
  const Matrix4x4* playerMatrix = player->getWorldTransform();
  // Without either transform or the object camera, nothing is added or aimed this frame; an
  // already active source keeps its last look-at.
  if (!grabberMatrix || !playerMatrix || !objectCamera) return;
  const Vector3 p = rowOf(*playerMatrix, 3), f = rowOf(*playerMatrix, 2);
  const Vector3 g = rowOf(*grabberMatrix, 3), r = rowOf(*grabberMatrix, 0), b = rowOf(*grabberMatrix, 2);
  const Vector3 mid = (g + p) * 0.5f + Vector3{0.0f, 0.75f, 0.0f};
  if (!grabCameraActive) {
    // The side is chosen only when the grab starts and then kept, so the camera does not swap
    // sides mid-grab. It is the sign of the dot between the grabber seen from 3 behind the player
    // and the horizontal perpendicular up × (grabber − player).
    const Vector3 v = g - (p - f * 3.0f);
    const Vector3 c = hxCross({0.0f, 1.0f, 0.0f}, g - p);
    grabSide = hxDot(hxNormalised(v), hxNormalised(c)) >= 0.0f ? 1 : 0;
    grabCameraActive = 1;
    blender->addCameraSource(kGrabBlend, hxCombatObjectCameraSource, this);
  }
  const float s = grabSide == 1 ? 1.0f : -1.0f;
  const Vector3 eye = mid + b * 4.0f + r * (1.5f * s) - Vector3{0.0f, 0.25f, 0.0f};
  const Vector3 d = mid - eye;
  // Crossing twice gives a vector perpendicular to the view direction that lies in the vertical
  // plane through it.
  const Vector3 up = hxNormalised(hxCross(hxCross(d, {0.0f, 1.0f, 0.0f}), d));
  objectCamera->setLookAt(eye, mid, up);
}

// Does nothing while the player is down, the level has ended or the game is paused. Otherwise it
// fades the music out and adds the step; reaching kDeathWait resets the timer and calls
// playerDown.
void hxGameStateCombat::deathWait(float frameStep) {
  if (playerDownFlag || levelEnded || paused) return;
  bgmFadeDirection = -1.0f;
  deathTimer += frameStep;
  if (deathTimer >= kDeathWait) {
    deathTimer = 0.0f;
    playerDown();
  }
}

// getMaxHP comes from a script call, while MaxMP, MP and HP are read as script numbers. MP 30 of
// 120 sets the MP bar to 0.25; a MaxMP of 0 sets it to 0. Neither bar moves while its slide item
// is set.
void hxGameStateCombat::watchPlayerHealth(float frameStep) {
  hxScriptObject* script = playerScript();
  hxScriptEngine* host = engineSystems ? engineSystems->scriptEngine : nullptr;
  if (!script || !host) return;
  host->pushMethod(script, "getMaxHP");
  const bool called = host->call(1);
  double maxHP = 0.0;
  const bool number = host->popResultNumber(&maxHP);
  // A failed call gives no value: the bars and the death wait stay as they were this frame.
  if (!called || !number) return;
  double maxMP = 0.0, mp = 0.0;
  script->getNumber("MaxMP", &maxMP);
  script->getNumber("MP", &mp);
  hxHudPlayerBars& bars = hud.playerBars;
  if (bars.mpBar && !bars.mpSlideItem) bars.mpBar->end = bars.mpFillTarget = maxMP != 0.0 ? float(mp / maxMP) : 0.0f;
  uint8_t super = 0;
  script->getBool("isInSuperMode", &super);
  bars.superMode = super;
  double hp = 0.0;
  if (!script->getNumber("HP", &hp)) return;
  // A maximum of 0 leaves the bar as it was rather than dividing by it.
  // The damage trail starts where the HP fill ends, so it shows only the HP just lost.
  if (bars.hpBar && !bars.hpSlideItem && maxHP != 0.0) {
    bars.hpBar->end = bars.hpFillTarget = float(hp / maxHP);
    if (bars.damageBar) bars.damageBar->start = bars.hpBar->end;
  }
  // Called every frame that HP is at or below zero, so deathWait accumulates across frames.
  if (hp <= 0.0) deathWait(frameStep);
}

// The companion's maximum comes from its 'HP' attribute and its current HP from its script;
// chr02Present is refreshed every frame.
void hxGameStateCombat::watchCompanion(float frameStep) {
  hxGameEntity* companion = world ? world->getDynamicEntity(hxCompanionEntityName) : nullptr;
  hud.chr02Present = companion ? 1 : 0;
  if (!companion) return;
  const hxScriptObject* script = scriptOf(companion);
  double hp = 0.0;
  if (!script || !script->getNumber("HP", &hp)) return;
  const hxGameEntityAttribute* maxAttribute = companion->getAttribute(hxFourCC("HP"));
  const float maxHP = maxAttribute ? maxAttribute->data.floats[0] : 0.0f;
  if (maxHP != 0.0f && hud.chr02HpBar) hud.chr02HpBar->end = float(hp) / maxHP;
  if (hp <= 0.0) deathWait(frameStep);
}

void hxGameStateCombat::steerAlongPath() {
  hxGameEntityComponent* phys = player->getComponent(hxFourCC("phys"));
  const Vector3 at = translationOf(player);
  // The search starts from last frame's segment; −1 means no segment is near.
  pathSegment = followPath.findSegmentNear(at, pathSegment);
  if (pathSegment == -1) return;
  const float t = followPath.segmentParameter(at, pathSegment);
  const uint32_t i = uint32_t(pathSegment);
  const Vector3 a = followPath.directions[i], b = followPath.directions[i + 1];
  // Blends the segment's two end directions by the player's parameter t along it, then normalises.
  const Vector3 direction = hxNormalised(a + (b - a) * t);
  hxPhysicsVehicle* vehicle =
      phys && phys->type == TypePhysicsVehicle ? static_cast<hxGameEntityComponentPhysicsVehicle*>(phys)->vehicle() : nullptr;
  if (vehicle) {
    hxPhysicsVehicleSetForwardReference(vehicle, direction);
  } else if (!(loggedOnce & CombatLoggedNoSteering)) {
    loggedOnce |= CombatLoggedNoSteering;
    hxLogStub("combat: the riding player has no vehicle 'phys' component; the path does not steer it\n");
  }
}

void hxGameStateCombat::updateListener(const Vector3& frameStart, float frameStep) {
  auto* listener = context ? static_cast<hxAudioListener*>(context->render.gameBlock) : nullptr;
  if (!listener) return;
  const Matrix4x4 transform = camera ? hxCameraInverse(camera->view) : hxMatrix4x4Identity();
  std::memcpy(listener->matrix, transform.m, sizeof(listener->matrix));
  Vector3 at = rowOf(transform, 3);
  if (player) {
    at = translationOf(player);
    if (const hxGfxCamera* sequenceCamera = playingSequenceCamera()) at = sequenceCamera->eye;
    listener->matrix[3][0] = at.x;
    listener->matrix[3][1] = at.y;
    listener->matrix[3][2] = at.z;
  }
  // A frame with a time scale of 0 has no step: the listener stands still.
  const Vector3 moved = at - frameStart;
  listener->velocity[0] = frameStep > 0.0f ? moved.x / frameStep : 0.0f;
  listener->velocity[1] = frameStep > 0.0f ? moved.y / frameStep : 0.0f;
  listener->velocity[2] = frameStep > 0.0f ? moved.z / frameStep : 0.0f;
}
