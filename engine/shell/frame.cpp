// One frame of the program, the end-of-frame runner, resizes and the listener callbacks that
// write the engine input. The frame's job graph: the services job and then the render job on
// workers; the main thread waits for both (running main-thread jobs meanwhile); then it presents,
// or, when a change of state was requested, runs the end-of-frame jobs.
#include "engine/core/log.h"
#include "engine/shell/game.h"
#include "platform/gfx/format.h"
#include "platform/os/clock.h"
#include "platform/steam/steam.h"
#include "platform/window/window.h"

namespace {

// How long a frame that draws nothing rests: about a display refresh, so a minimised game keeps
// its music fed without spinning.
constexpr uint32_t kUndrawnFrameMilliseconds = 16;

hxGame* gameOfJob(hxJobArgs* args) { return reinterpret_cast<hxGame*>(uintptr_t(args->word[0])); }

void setBit(uint8_t* bits, uint32_t bit) { bits[bit >> 3] |= uint8_t(1u << (bit & 7)); }

// Removes the touch with id from list by moving the last one into its place.
void removeTouch(hxInputTouchList* list, uint64_t id) {
  for (uint32_t i = 0; i < list->count; ++i) {
    if (list->touches[i].id != id) continue;
    list->touches[i] = list->touches[list->count - 1];
    --list->count;
    return;
  }
}

void appendTouch(hxInputTouchList* list, const hxInputTouch* touch) {
  if (list->count >= hxInputMaxTouches) {
    hxLogStub("input: more than %u touches; touch %llu is dropped\n", hxInputMaxTouches,
              static_cast<unsigned long long>(touch->id));
    return;
  }
  list->touches[list->count++] = *touch;
}

}  // namespace

void hxGame::frameTick() {
  applyReportedSize();
  const uint64_t now = hxOsQueryCounter();
  timer.update(double(now - timer.lastTick) / double(timer.frequency));
  timer.lastTick = now;
  audioManager.frameTime = timer.dtF32;
  // The graph in one round of the job lock: the services job on a worker, the render job after it
  // (when there is a window to draw into), the flush on the main thread.
  const hxJobArgs args{{uint64_t(uintptr_t(this)), 0}};
  const hxJobGroupChild services{frameServicesJob, args, hxJobAffinityAnyWorker, hxJobGroupNoAfter};
  const hxJobGroupChild render{frameRenderJob, args, hxJobAffinityAnyWorker, 0};
  const hxJobGroupChild flush{frameFlushJob, args, hxJobAffinityMain, hxJobGroupNoAfter};
  const hxJobGroupChild drawn[] = {services, render, flush};
  const hxJobGroupChild undrawn[] = {services, flush};
  const uint32_t group = windowDrawable ? hxJobSystem::submitGroup(&jobSystem, drawn, 3)
                                        : hxJobSystem::submitGroup(&jobSystem, undrawn, 2);
  hxJobSystem::wait(&jobSystem, group);
  if (endOfFrameJobs.size == 0) {
    if (windowDrawable) present(1);
    else hxOsSleep(kUndrawnFrameMilliseconds);
    gfxEngine.swapRenderCommandLists();
    if (stageDone(hxStageAudio)) audioManager.submitBatch();
    if (stageDone(hxStageScript)) scriptEngine.collectStep();
  } else {
    // The frame just recorded is submitted now, so the change starts from empty lists.
    gfxEngine.drainRenderCommands();
    if (stageDone(hxStageAudio)) audioManager.flush();
    if (windowDrawable) present(0);
    runEndOfFrameJobs();
  }
}

void hxGame::present(uint32_t syncInterval) {
  // A failed present is no reason to stop; the next frame presents again.
  if (swapChain && swapChain->swapChain) swapChain->swapChain->present(syncInterval, 0);
}

void hxGame::frameServicesJob(uint32_t, hxJobArgs* args) {
  hxGame* game = gameOfJob(args);
  const float dt = game->timer.scaledDtF32;
  hxHotReload::update(&game->fileSystem.hotReload, &game->fileSystem);
  hxInputSystem::beginFrame(&game->inputSystem, dt);
  if (game->stageDone(hxStageScript)) game->scriptEngine.update(dt);
  hxSteamRunCallbacks();
  hxSteamController::update(&game->distributionManager.controller, dt);
  hxDistributionSteamPlayerStat::storeStep(&game->distributionManager);
  game->update(&game->timer);
  hxInputSystem::clearTouchEvents(&game->inputSystem);
}

void hxGame::frameRenderJob(uint32_t, hxJobArgs* args) {
  hxGame* game = gameOfJob(args);
  game->render(&game->timer);
}

void hxGame::frameFlushJob(uint32_t, hxJobArgs* args) {
  hxGfxEngine& gfx = gameOfJob(args)->gfxEngine;
  hxOsEnterCriticalSection(&gfx.renderLock);
  gfx.flushRenderCommands();
  hxOsLeaveCriticalSection(&gfx.renderLock);
}

void hxGame::runEndOfFrameJobs() {
  // Entries appended while the list runs (a new state asking for another change) run too.
  for (uint64_t i = 0; i < endOfFrameJobs.size; ++i) {
    hxEndOfFrameJob job = endOfFrameJobs[i];
    if (job.before) job.before(job.a, job.b);
    if (stageDone(hxStageGfx)) gfxEngine.drainRenderCommands();
    if (stageDone(hxStageAudio)) audioManager.flush();
    if (stageDone(hxStageScript)) scriptEngine.collectFull();
    if (job.after) job.after(job.a, job.b);
  }
  endOfFrameJobs.clear();
  postFrame();
}

void hxGame::applyReportedSize() {
  if (!sizeReported) return;
  sizeReported = false;
  const uint32_t width = reportedWidth, height = reportedHeight;
  // A minimised window reports 0 x 0: nothing to draw into and no aspect ratio to derive.
  windowDrawable = width != 0 && height != 0;
  if (!windowDrawable) return;
  if (width > hxGpuMaxTextureSize || height > hxGpuMaxTextureSize) {
    hxLogStub("window: a client area of %ux%u is larger than the device can draw; the frame stays %ux%u\n", width,
              height, windowWidth, windowHeight);
    return;
  }
  if (width != windowWidth || height != windowHeight) resizeWindow(width, height);
}

void hxGame::resizeWindow(uint32_t width, uint32_t height) {
  if (stageDone(hxStageGfx)) gfxEngine.drainRenderCommands();
  if (stageDone(hxStageAudio)) audioManager.flush();
  windowWidth = width;
  windowHeight = height;
  if (hxUIContext* ui = engineSystems.uiContext) ui->screenSize = {float(width), float(height)};
  resize(width, height);
  for (hxGameState* state : stateManager.active) state->resize(width, height);
  for (hxGameState* state : stateManager.registered) state->resize(width, height);
}

// ---- listener callbacks

void hxGame::onKeyUp(uint32_t key, void* game) {
  hxInputSystem::keyUp(&static_cast<hxGame*>(game)->inputSystem, key);
}

void hxGame::onKeyDown(uint32_t key, void* game) {
  hxInputSystem::keyDown(&static_cast<hxGame*>(game)->inputSystem, key);
}

void hxGame::onCharacter(uint8_t character, void* game) {
  setBit(static_cast<hxGame*>(game)->inputSystem.typedChars, character);
}

void hxGame::onMouseButtonUp(uint32_t button, void* game) {
  hxInputSystem::mouseButtonUp(&static_cast<hxGame*>(game)->inputSystem, button);
}

void hxGame::onMouseButtonDown(uint32_t button, void* game) {
  hxInputSystem::mouseButtonDown(&static_cast<hxGame*>(game)->inputSystem, button);
}

void hxGame::onMouseWheel(float notches, void* game) {
  static_cast<hxGame*>(game)->inputSystem.wheelAccumulated += notches;
}

void hxGame::onTouchBegan(const hxInputTouch* touch, void* game) {
  hxInputSystem& input = static_cast<hxGame*>(game)->inputSystem;
  appendTouch(&input.touchesBegan, touch);
  appendTouch(&input.touches, touch);
}

void hxGame::onTouchMoved(const hxInputTouch* touch, void* game) {
  hxInputTouchList& active = static_cast<hxGame*>(game)->inputSystem.touches;
  for (uint32_t i = 0; i < active.count; ++i) {
    if (active.touches[i].id != touch->id) continue;
    active.touches[i] = *touch;
    return;
  }
}

void hxGame::onTouchEnded(const hxInputTouch* touch, void* game) {
  hxInputSystem& input = static_cast<hxGame*>(game)->inputSystem;
  removeTouch(&input.touchesBegan, touch->id);
  removeTouch(&input.touches, touch->id);
  appendTouch(&input.touchesEnded, touch);
}

void hxGame::onWindowMoved(int32_t x, int32_t y, void* game) {
  hxInputSystem& input = static_cast<hxGame*>(game)->inputSystem;
  input.clientX = x;
  input.clientY = y;
  hxWndPoint cursor{0, 0};
  hxWndGetCursorPos(&cursor);
  input.screenX = cursor.x;
  input.screenY = cursor.y;
  input.relativeX = cursor.x - x;
  input.relativeY = cursor.y - y;
}

void hxGame::onWindowResized(uint32_t width, uint32_t height, void* game) {
  hxGame* g = static_cast<hxGame*>(game);
  g->reportedWidth = width;
  g->reportedHeight = height;
  g->sizeReported = true;
}

void hxGame::onActivate(uint32_t active, void* game) { static_cast<hxGame*>(game)->inputSystem.tracking = active; }

void hxGame::onFrame(void* game) { static_cast<hxGame*>(game)->frameTick(); }

void hxGame::onWindowClosed(void* game) { static_cast<hxGame*>(game)->shutdownEngine(); }
