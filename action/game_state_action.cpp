/*
 * Runs the part of a game state that every action state shares, on top of the engine's basic
 * state. It loads levels and a named level camera. It plays background music through one stream
 * instance whose volume a per-frame fade moves between 0 and 1. It drives the fade to black that
 * ends a state, and updateShared hands the change to the state manager once that fade stops.
 * updateShared, prepareFrameShared, renderShared and resizeShared give the screen states one frame
 * order, calling the virtual screen hooks that derived states override. Derived states call
 * beginInit first in their init and exit in their release.
 */
#include "action/game_state_action.h"

#include <cstring>

#include "action/data/game_data.h"
#include "action/game_action.h"
#include "action/script/game_state_action.h"
#include "engine/audio/audio_emitter_set.h"
#include "engine/audio/audio_manager.h"
#include "engine/audio/audio_records.h"
#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/camera/camera_component.h"
#include "engine/core/fourcc.h"
#include "engine/core/math.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/world_manager.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/particles/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/scene/render_queue.h"
#include "engine/render/scene/render_view.h"
#include "engine/render/scene/scene_preparation.h"
#include "engine/render/shared_resources.h"

namespace {
constexpr float kFieldOfView = 1.0471976f;  // 60 degrees
constexpr float kNear = 0.5f;
constexpr float kFar = 1024.0f;
constexpr float kCameraFourth = 25.0f;
}  // namespace

// Only sets the camera values; the members not set here keep their in-class defaults (bgm values
// 0, no voice, not leaving).
hxGameStateAction::hxGameStateAction() {
  fieldOfView = kFieldOfView;
  nearDistance = kNear;
  farDistance = kFar;
  cameraFourth = kCameraFourth;
}

hxGfxCamera* hxGameStateAction::getCamera() { return camera; }
uint32_t hxGameStateAction::getIdentifier() { return hxGameStateActionIdentifier; }
void hxGameStateAction::onCreateWorld(hxHeap*, void*) {}
hxHudDialog* hxGameStateAction::getDialogBox() { return nullptr; }
void hxGameStateAction::pause() {}
void hxGameStateAction::resume() {}
void hxGameStateAction::onLeave() {}
void hxGameStateAction::updateScreen(const hxTimer*, const hxInputSystem*) {}
void hxGameStateAction::buildScreenVertices(hxDynamicBuffer*) {}
void hxGameStateAction::renderScreen(hxGfxRenderLayer*) {}
void hxGameStateAction::resizeScreen(float, float) {}
hxGfxCamera* hxGameStateAction::frameCamera() { return camera; }

// Walks the world's sequences through the ops table of its system table, so there is no camera
// without a world, that table, its sequence ops or a sequence player. A sequence counts only when
// bit 0 of playing is set and its definition carries the camera flag. One whose evaluateCamera is
// absent or returns null is passed over and the search goes on. For example, with sequence 0
// stopped and sequence 1 playing with the flag but no camera yet, sequence 2's camera is returned
// if it has one.
const hxGfxCamera* hxGameStateAction::playingSequenceCamera() const {
  const hxWorldSequencesOps* ops = world && world->systemTable ? world->systemTable->sequences : nullptr;
  if (!ops || !world->sequencePlayer) return nullptr;
  const uint32_t count = ops->count(world->sequencePlayer);
  for (uint32_t i = 0; i < count; ++i) {
    hxSequence* sequence = ops->instance(world->sequencePlayer, i);
    hxWorldSequenceState state;
    ops->state(sequence, &state);
    if (!(state.playing & 1) || !(state.definitionFlags & SequenceFlagCamera)) continue;
    if (const hxGfxCamera* found = ops->evaluateCamera ? ops->evaluateCamera(sequence) : nullptr) return found;
  }
  return nullptr;
}

// The listener stands where the camera is: the camera's world transform.
void hxGameStateAction::writeListener(hxAudioListener* listener, const hxGfxCamera& frame) {
  // The view matrix maps world space into camera space, so its inverse places the camera in the
  // world; that matrix is copied whole into the listener.
  const Matrix4x4 transform = hxMatrix4x4Inverse(frame.view);
  std::memcpy(listener->matrix, transform.m, sizeof(listener->matrix));
  // The listener is always reported as still, whatever the camera's motion.
  listener->velocity[0] = listener->velocity[1] = listener->velocity[2] = 0.0f;
}

// The context record doubles as the change request, so the state manager reads the next kind that
// leaveFor stored there.
void hxGameStateAction::onFadeOutDone() {
  hxGameStateManager* states = engineSystems ? engineSystems->gameStateManager : nullptr;
  if (states) states->changeState(context);
}

// The cast is unchecked: engineSystems->game is taken to be the hxGameAction. The result is null
// when either pointer is missing.
hxGameAction* hxGameStateAction::game() const {
  return engineSystems && engineSystems->game ? static_cast<hxGameAction*>(engineSystems->game) : nullptr;
}

// pauseChanged is virtual, so a derived state's override (the combat HUD and input, for one) runs
// after the flag is set.
void hxGameStateAction::pauseShared() {
  paused = 1;
  pauseChanged();
}

void hxGameStateAction::resumeShared() {
  paused = 0;
  pauseChanged();
}

void hxGameStateAction::stepWorldShared(hxTimer* stateTimer, hxGfxCamera* cameraCopy) {
  if (world) world->update(stateTimer, cameraCopy);
}

hxTimer hxGameStateAction::worldSliceTimer(const hxTimer* timer, float* carry, bool afterSteps) {
  hxTimer copy = *timer;
  const float step = timer->scaledDtF32;
  float advance = step - *carry;
  if (advance < 0.0f) advance = 0.0f;
  copy.update(double(advance));
  *carry = afterSteps ? step : 0.0f;
  return copy;
}

// ---- music

void hxGameStateAction::loadBGM(hxGameStateAction* state, const char* path) {
  // Without an audio manager the state keeps whatever voice and stream it had.
  hxAudioManager* audio = state->engineSystems ? state->engineSystems->audioManager : nullptr;
  if (!audio) return;
  // Music loaded before is released first, as exit does: overwriting it would leak its voice
  // and its stream reference.
  if (state->bgmVoice) audio->releaseStreamInstance(state->bgmVoice);
  state->bgmVoice = audio->createStreamInstance(path);
  // Without it the state stays silent; the audio manager has said why, once for a refused file.
  state->bgmStream = state->bgmVoice ? state->bgmVoice->stream : nullptr;
}

// Direction and volume are set even when there is no manager or voice, so a fade that follows
// starts from full and keeps rising.
void hxGameStateAction::startBGM(hxGameStateAction* state) {
  state->bgmFadeDirection = 1.0f;
  state->bgmVolume = 1.0f;
  hxAudioManager* audio = state->engineSystems ? state->engineSystems->audioManager : nullptr;
  if (!audio || !state->bgmVoice) return;
  audio->playStream(state->bgmVoice);
  audio->setStreamVolume(state->bgmVoice, 1.0f);
}

// Example: volume 1, direction -1, scaled step 0.1, speed 2 gives 1 - 0.2 = 0.8; five such steps
// reach 0 and the voice is stopped. On the next step the value clamps to 0 again, equals the
// stored volume and returns early, so the stop is not repeated.
void hxGameStateAction::updateBGMFade(hxGameStateAction* state, const hxTimer* timer) {
  float v = state->bgmVolume + state->bgmFadeDirection * timer->scaledDtF32 * state->bgmFadeSpeed;
  v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
  // Nothing changes when the clamped value equals the current one, as when fading down while
  // already silent.
  if (v == state->bgmVolume) return;
  hxAudioManager* audio = state->engineSystems ? state->engineSystems->audioManager : nullptr;
  if (audio && state->bgmVoice) {
    audio->setStreamVolume(state->bgmVoice, v);
    if (v <= 0.0f) audio->stopStream(state->bgmVoice);
  }
  state->bgmVolume = v;
}

// The volume is set before play so the voice starts at the fade's level rather than at the one it
// last had.
void hxGameStateAction::playBGMAtFadeVolume(hxGameStateAction* state) {
  hxAudioManager* audio = state->engineSystems ? state->engineSystems->audioManager : nullptr;
  if (!audio || !state->bgmVoice) return;
  audio->setStreamVolume(state->bgmVoice, state->bgmVolume);
  audio->playStream(state->bgmVoice);
}

void hxGameStateAction::exit(hxGameStateAction* state) {
  // A script's end callback still set on the box would keep its registry references.
  hxScriptGameStateActionReleaseEndCallback(state->getDialogBox());
  // The world goes before the sounds and the music.
  state->releaseWorld();
  hxAudioManager* audio = state->engineSystems ? state->engineSystems->audioManager : nullptr;
  for (const hxGameStateAudioBuffer& buffer : state->audioBuffers)
    if (audio && buffer.sound) audio->releaseSound(buffer.sound);
  // The list is emptied whether or not an audio manager was there.
  state->audioBuffers.clear();
  // The instance's release stops the voice, queues its destruction and drops the stream.
  if (audio && state->bgmVoice) audio->releaseStreamInstance(state->bgmVoice);
  state->bgmVoice = nullptr;
  state->bgmStream = nullptr;
}

// ---- what several states load and show

void hxGameStateAction::beginInit(hxHeap* stateHeap, void* request) {
  // The request pointer is kept as the context for the state's whole life; later calls read and
  // write the change request through it.
  context = static_cast<hxGameProgress*>(request);
  audioBuffers.heap = stateHeap;
  // Volume 0 with direction -1 makes every fade step clamp to 0 and return early, so nothing
  // sounds until a caller turns the direction to +1.
  bgmVolume = 0.0f;
  bgmFadeDirection = -1.0f;
  bgmFadeSpeed = 2.0f;
}

bool hxGameStateAction::addLevel(const char* path, const char* who) {
  hxGameWorldManager* worlds = engineSystems ? engineSystems->worldManager : nullptr;
  hxGameLevel* level = worlds ? worlds->loadGameLevel(path) : nullptr;
  // A level that loads but cannot join the world is released so the world manager's reference is
  // not kept. Without a world, a loaded level counts as success and is not added.
  if (level && world && !world->addLevelImmediate(level, hxMatrix4x4Identity())) {
    worlds->releaseGameLevel(level);
    level = nullptr;
  }
  if (!level) hxLogStub("%s: no level '%s'\n", who, path);
  return level != nullptr;
}

void hxGameStateAction::loadAndPlayBGM(const char* path) {
  // The volume is not reset here. After beginInit it rises from 0 at speed 2, reaching full after
  // 0.5 seconds of scaled time.
  loadBGM(this, path);
  bgmFadeDirection = 1.0f;
  playBGMAtFadeVolume(this);
}

hxGfxCamera* hxGameStateAction::namedLevelCamera(int32_t* logged, const char* who) {
  static constexpr char kCameraEntity[] = "Camera_1";
  // The component's type is checked before the cast, since "_cam" on that entity could be another
  // kind.
  hxGameEntity* entity = world ? world->getEntity(kCameraEntity) : nullptr;
  hxGameEntityComponent* component = entity ? entity->getComponent(hxFourCC("_cam")) : nullptr;
  if (component && component->type == TypeCamera) {
    hxGfxCamera* found = static_cast<hxGameEntityComponentCamera*>(component)->getCamera();
    if (found) return found;
  }
  // The flag belongs to the caller, so the message is printed once per flag, not once per call.
  if (!*logged) {
    hxLogStub("%s: no '%s' camera in the level; the state's own camera is used\n", who, kCameraEntity);
    *logged = 1;
  }
  return camera;
}

void hxGameStateAction::startLeaving() {
  // updateShared waits for the game's fade to stop while leaving is set, then calls onFadeOutDone.
  // The black quad with direction +1 is the fade out; init's -1 runs the other way.
  leaving = 1;
  if (hxGameAction* owner = game()) {
    owner->quadColor[0] = owner->quadColor[1] = owner->quadColor[2] = 0.0f;
    owner->fadeActive = 1;
    owner->fadeDirection = 1.0f;
  }
  bgmFadeDirection = -1.0f;
}

void hxGameStateAction::leaveFor(hxGameStateKind next) {
  // The next kind is stored before the fade starts so onFadeOutDone's change sees it. Without a
  // context the state still fades out.
  if (context) context->nextKind = next;
  startLeaving();
}

// ---- the shared frame shape

void hxGameStateAction::updateShared(const hxTimer* timer) {
  // Order: the basic update, the screen's input and animation, the music fade, the leaving check,
  // then the frame. leaving is cleared before onFadeOutDone so the change is asked for only once.
  hxGameStateBasic::update(timer);
  updateScreen(timer, engineSystems ? engineSystems->inputSystem : nullptr);
  updateBGMFade(this, timer);
  const hxGameAction* owner = game();
  if (leaving && owner && !owner->fadeActive) {
    leaving = 0;
    onFadeOutDone();
  }
  prepareFrame();
}

void hxGameStateAction::prepareFrameShared() {
  // Statistics are drawn before the check for a graphics engine, so they run even when nothing
  // else is prepared.
  drawStats();
  hxGfxEngine* gfx = engineSystems ? engineSystems->gfxEngine : nullptr;
  if (!gfx) return;
  buildScreenVertices(&gfx->dynamicVertexBuffer);
  hxGfxCamera* frame = frameCamera();
  hxRenderView* view = context ? context->render.renderView : nullptr;
  if (!frame || !view) return;
  // The frame camera is given for both camera arguments.
  setRenderView(gfx, view, *frame, *frame);
  // Everything added between beginAdd and endAdd goes into the context's render view.
  beginAdd(gfx, &context->render.renderView);
  if (world && world->renderScene) addScene(gfx, world->renderScene);
  if (world && world->particleSystem) world->particleSystem->buildDrawCommands(*frame);
  // engineSystems is known to be non-null here, since gfx came from it. The listener is written
  // before the audio update so the emitters are mixed against this frame's camera.
  if (auto* listener = static_cast<hxAudioListener*>(context->render.gameBlock)) {
    writeListener(listener, *frame);
    hxAudioManager* audio = engineSystems->audioManager;
    if (audio && world && world->audioEmitters) audio->update(world->audioEmitters, listener);
  }
  endAdd(gfx);
}

void hxGameStateAction::renderShared(const hxTimer* timer) {
  renderWorld();
  hxGfxEngine* gfx = engineSystems ? engineSystems->gfxEngine : nullptr;
  hxGfxRenderLayer* layer = context ? context->render.renderLayer : nullptr;
  if (gfx && layer) {
    // The alpha blend state is set before the screen so the UI is blended over the world just
    // rendered; the overlay is drawn after both.
    gfx->recordSetBlendState(gfx->shared.blendStates[hxBlendStateAlpha], 0.0f, 0.0f, 0.0f, 0.0f);
    renderScreen(layer);
  }
  renderOverlay(timer);
}

void hxGameStateAction::resizeShared(uint32_t width, uint32_t height) {
  // The basic resize runs first, then the screen's groups take the new size as floats.
  hxGameStateBasic::resize(width, height);
  resizeScreen(float(width), float(height));
}
