#include "action/game_action.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "action/data/input_actions.h"
#include "action/data/save_game.h"
#include "action/data/steam_stats.h"
#include "action/game_components.h"
#include "action/game_state_factory.h"
#include "action/game_state_main_menu.h"
#include "action/script/game_action.h"
#include "action/script/game_state_action.h"
#include "action/script/game_state_combat.h"
#include "engine/audio/audio_emitter_set.h"
#include "engine/core/file_drive.h"
#include "engine/core/folders.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/render/camera.h"
#include "engine/render/gfx_device.h"
#include "engine/render/scene/postprocess/post_process_graph.h"
#include "engine/render/scene/render_layer.h"
#include "engine/render/scene/render_view.h"
#include "engine/shell/app_window.h"
#include "platform/os/folders.h"
#include "platform/os/thread.h"

namespace {

// A 16-bit format by number, never made as such: the graphics engine makes the chain R8G8B8A8.
constexpr uint32_t kSwapChainFormat = hxGpuFormatB5G6R5Unorm;
constexpr uint32_t kBufferCount = 2;
constexpr uint32_t kLayerFlags =
    RenderLayerFlagCreateDepthBuffer | RenderLayerFlagCreateOffScreenScene | RenderLayerFlagCreatePostProcess;
constexpr uint32_t kPackagePriority = 0xFFFF;
constexpr uint32_t kEscapeKey = 27;
constexpr uint32_t kLanguageNameCapacity = 128;
// The scene may be drawn smaller than the window on a machine that rasterises in software; the
// 2D screens stay at the window's size.
constexpr float kSceneScaleMin = 0.5f, kSceneScaleMax = 1.0f, kSceneScaleDefault = 1.0f;

// The quality levels by their names in HX_QUALITY, in hxQualityLevel order.
constexpr const char* kQualityNames[] = {"high", "low"};

bool keyDown(const uint8_t* keys, uint32_t key) { return (keys[key >> 3] & (1u << (key & 7))) != 0; }

// The first start's language: Chinese when the first preferred interface language begins with
// "zh", English otherwise, and when the name cannot be read.
int32_t firstStartLanguage() {
  char name[kLanguageNameCapacity] = {};
  if (!hxOsGetPreferredUiLanguage(name, sizeof(name))) return Language_English;
  name[sizeof(name) - 1] = '\0';
  if (std::strlen(name) < 2) return Language_English;
  return name[0] == 'z' && name[1] == 'h' ? Language_Chinese : Language_English;
}

// Both scene scales, from HX_SCENE_SCALE: unset gives the full size; a value that is no number in
// 0.5..1.0 is logged and gives the full size too.
float sceneScaleFromConfiguration() {
  const char* text = std::getenv("HX_SCENE_SCALE");
  if (!text || !text[0]) return kSceneScaleDefault;
  char* end = nullptr;
  const float scale = std::strtof(text, &end);
  if (end == text || *end != '\0' || !(scale >= kSceneScaleMin && scale <= kSceneScaleMax)) {
    hxLogStub("game: HX_SCENE_SCALE=%s is no scale from 0.5 to 1.0; the scene is drawn at 1.0\n", text);
    return kSceneScaleDefault;
  }
  return scale;
}

// The quality level, from HX_QUALITY: unset gives high; a value that names no level is logged
// (once: the configuration is read once a run) and gives high too.
int32_t qualityFromConfiguration() {
  const char* text = std::getenv("HX_QUALITY");
  if (!text || !text[0]) return QualityLevel_High;
  for (int32_t level = 0; level < int32_t(std::size(kQualityNames)); ++level)
    if (std::strcmp(text, kQualityNames[level]) == 0) return level;
  hxLogStub("game: HX_QUALITY=%s is neither high nor low; the game draws at high\n", text);
  return QualityLevel_High;
}

}  // namespace

hxGameAction::hxGameAction() : hxGameActionData{} {}
hxGameAction::~hxGameAction() = default;

hxGameStateAction* hxGameAction::topState() const {
  return static_cast<hxGameStateAction*>(stateManager.topState());
}

bool hxGameAction::init(const hxEngineConfig* config) {
  for (int32_t& flag : newUnlocks) flag = 0;
  hxSetupInputActions(&inputSystem);
  hxRegisterSteamStats(&distributionManager);
  startupMarker = 1.0f;
  padPresent = quitOverlayOpen = languageChanged = pauseOpensQuitOverlay = quitLeft = 0;
  savedActionSet = -1;

  // The context record, whose first fields are the render context the basic game works on.
  context = static_cast<hxGameProgress*>(hxAlloc(stateManager.heap, sizeof(hxGameProgress)));
  if (!context) {
    hxLogStub("game: out of memory for the game context\n");
    return false;
  }
  std::memset(context, 0, sizeof(hxGameProgress));
  renderContext = &context->render;
  for (uint32_t i = 0; i < 3; ++i) context->platformWords[i] = config->platformValues[i];
  stateManager.gameFactory = hxCreateGameState;

  hxSettings settings{};
  if (!hxReadSettings(&fileSystem.heap, &settings)) {
    settings.language = firstStartLanguage();
    settings.masterVolume = 1.0f;
    if (!hxWriteSettings(&settings)) hxLogStub("game: %s could not be written\n", hxSettingsFileName);
  }
  language = settings.language;
  audioManager.setMasterVolume(settings.masterVolume);
  hxLoadGameSave(this, &fileSystem.heap);

  char packagePath[hxFolderCapacity + 32];
  std::snprintf(packagePath, sizeof(packagePath), "%spackage/action/", hxExecutableFolder());
  hxOsEnterCriticalSection(&fileSystem.heap.lock);
  if (hxFileDrive* drive = fileSystem.createFileDrive(packagePath, kPackagePriority, DriveAccessFlagRead)) {
    fileSystem.mount(drive);
  } else {
    hxLogStub("game: the game package drive could not be made\n");
  }
  hxOsLeaveCriticalSection(&fileSystem.heap.lock);

  // The window's real client size, as the shell read it after creating the window.
  const uint32_t width = windowWidth, height = windowHeight;
  hxGameRenderContext* c = renderContext;
  c->swapChain = gfxEngine.createSwapChain(window, width, height, kBufferCount, kSwapChainFormat);
  c->sceneRenderer = gfxEngine.createRenderer(RendererTypeForward);
  attachBackBuffer();
  const float sceneScale = sceneScaleFromConfiguration();
  hxGfxRenderLayerDesc layerDesc;
  layerDesc.colorHolder = &c->backBufferView;
  layerDesc.width = layerDesc.viewportWidth = width;
  layerDesc.height = layerDesc.viewportHeight = height;
  layerDesc.flags = kLayerFlags;
  layerDesc.sceneScaleX = layerDesc.sceneScaleY = sceneScale;
  c->renderLayer = createRenderLayer(&gfxEngine, layerDesc);
  if (c->renderLayer && c->renderLayer->postProcess) c->renderLayer->postProcess->buildDefaultBloom();
  qualityLevel = qualityFromConfiguration();
  applyQualityLevel();
  const hxGpuDevice* device = gfxEngine.device ? gfxEngine.device->device : nullptr;
  hxLogStub("graphics: back end %s; quality %s, scene scale %.2f\n", device ? device->backendName() : "none",
            kQualityNames[qualityLevel], double(sceneScale));
  c->renderView = createRenderView(&gfxEngine);
  swapChain = c->swapChain;
  backBufferView = c->backBufferView;
  c->gameBlock = hxAlloc(&gameHeap, sizeof(hxAudioListener));
  if (c->gameBlock) std::memset(c->gameBlock, 0, sizeof(hxAudioListener));

  uiContext.designSize = {float(width), float(height)};
  uiContext.screenSize = {float(width), float(height)};

  entityManager.setComponentFactory(hxCreateGameActionComponent, nullptr);

  // The game's script classes, in this order: GameStateCombat, GameStateAction, GameAction.
  // Each joins this list when its binder is built.
  hxScriptRegisterBinder(&scriptEngine, hxScriptBindGameStateCombatCreate(&scriptEngine, this));
  hxScriptRegisterBinder(&scriptEngine, hxScriptBindGameStateActionCreate(&scriptEngine, this));
  hxScriptRegisterBinder(&scriptEngine, hxScriptBindGameActionCreate(&scriptEngine, this));

  hxQuitOverlay::build(&quitOverlay, &uiContext, language, onQuitConfirm, onQuitCancel, this);

  // The first state is made here, without the factory. Without it, or without its screen, the
  // window would stay black with nothing to choose: start-up fails instead.
  bool menuShown = false;
  void* block = hxAlloc(stateManager.heap, sizeof(hxGameStateMainMenu));
  if (block) {
    std::memset(block, 0, sizeof(hxGameStateMainMenu));
    hxGameStateMainMenu* menu = new (block) hxGameStateMainMenu();
    if (stateManager.active.pushBack(menu)) {
      menu->engineSystems = &engineSystems;
      menu->heap = stateManager.heap;
      menu->identifier = hxFourCC("MENU");
      menu->flags = hxGameStateActive;
      menu->init(stateManager.heap, context);
      menuShown = menu->screenBuilt();
      if (!menuShown) hxLogStub("game: the main menu's screen was not built\n");
    } else {
      hxLogStub("game: no room on the state stack for the main menu\n");
      menu->~hxGameStateMainMenu();
      hxFree(stateManager.heap, block);
    }
  } else {
    hxLogStub("game: out of memory for the main menu\n");
  }
  if (!menuShown) return false;

  // Last, full screen. The size the window then really has comes as a size message; where full
  // screen cannot be had the game stays in its window, at the size it has.
  if (c->swapChain && c->swapChain->swapChain &&
      !hxGpuSucceeded(c->swapChain->swapChain->setFullscreenState(true, nullptr))) {
    hxLogStub("game: full screen is not available here (no window manager?); playing in the %ux%u window\n", width,
              height);
  }
  return true;
}

void hxGameAction::release() {
  hxQuitOverlay::destroy(&quitOverlay);
  hxGameBasic::release();
  context = nullptr;
}

void hxGameAction::resize(uint32_t width, uint32_t height) {
  hxGameBasic::resize(width, height);
  applyQualityLevel();
  hxQuitOverlay::resize(&quitOverlay, float(width), float(height));
}

void hxGameAction::applyQualityLevel() {
  const bool low = qualityLevel == QualityLevel_Low;
  gfxEngine.mode0Flag =
      low ? (gfxEngine.mode0Flag | GfxMode0NoShadows) : (gfxEngine.mode0Flag & ~uint32_t(GfxMode0NoShadows));
  hxGfxRenderLayer* layer = renderContext ? renderContext->renderLayer : nullptr;
  if (!layer) return;
  if (low) {
    layer->mode &= ~uint32_t(RenderLayerModeTemporalAA);
  } else {
    layer->mode |= RenderLayerModeTemporalAA;
    layer->historyReset = 1;
  }
}

// The overlay speaks the language the main menu just chose.
void hxGameAction::postFrame() {
  if (!languageChanged) return;
  hxQuitOverlay::destroy(&quitOverlay);
  hxQuitOverlay::build(&quitOverlay, &uiContext, language, onQuitConfirm, onQuitCancel, this);
  languageChanged = 0;
}

void hxGameAction::update(const hxTimer* timer) {
  // Pad 0 is present when it is read directly or served by the pad provider.
  const int32_t present = (inputSystem.padConnected[0] || inputSystem.padClaimed[0]) ? 1 : 0;
  if (present != padPresent) {
    if (padPresent && !present) {
      if (hxGameStateAction* top = topState()) top->pause();
    }
    padPresent = present;
    hxAppRequestCursorVisible(present ? 0 : 1);
  }

  if (!quitOverlayOpen) {
    const hxInputPadActions& pad = inputSystem.padActions[0];
    const uint32_t pauseBit = 1u << Input_Pause;
    const bool pausePressed =
        pauseOpensQuitOverlay && (pad.digital & pauseBit) != 0 && (pad.previousDigital & pauseBit) == 0;
    if (keyDown(inputSystem.frameKeys, kEscapeKey) || pausePressed) {
      if (hxGameStateAction* top = topState()) top->pause();
      quitOverlayOpen = 1;
      savedActionSet = pad.activeSet;
    }
  }

  if (quitOverlayOpen) {
    // Only the overlay and the top state's frame preparation run: no state update, no fade.
    hxQuitOverlay::update(&quitOverlay, timer, &inputSystem);
    hxQuitOverlay::buildVertices(&quitOverlay, &gfxEngine.dynamicVertexBuffer);
    if (hxGameStateAction* top = topState()) top->prepareFrame();
    return;
  }
  hxGame::update(timer);
}

void hxGameAction::render(const hxTimer* timer) {
  if (!quitOverlayOpen) {
    hxGame::render(timer);
    return;
  }
  preRender(timer);
  for (uint64_t i = stateManager.active.size; i > 0; --i) {
    hxGameState* state = stateManager.active[i - 1];
    if (state->flags & hxGameStateActive) state->render(timer);
  }
  postRender(timer);
  hxGfxRenderLayer* layer = renderContext ? renderContext->renderLayer : nullptr;
  if (!layer) return;
  // The overlay draws above the fade.
  hxGfxCamera camera;
  camera.setView(hxMatrix4x4Identity());
  camera.setOrthographicProjection(0.0f, float(layer->width), float(layer->height), 0.0f, 0.0f, 1.0f);
  beginRenderLayer2D(&gfxEngine, layer, &camera, 0);
  drawFadeOverlay();
  layer->recordOverlayEnd(gfxEngine.recordingList);
  gfxEngine.currentCamera = nullptr;
  hxQuitOverlay::render(&quitOverlay, layer);
}

void hxGameAction::onQuitConfirm(void* user) {
  static_cast<hxGameAction*>(user)->leaveForQuit();
  hxAppCloseAllWindows();
}

void hxGameAction::onQuit() { leaveForQuit(); }

void hxGameAction::leaveForQuit() {
  if (quitLeft) return;
  quitLeft = 1;
  if (hxGameStateAction* top = topState()) top->onLeave();
}

void hxGameAction::onQuitCancel(void* user) {
  auto* game = static_cast<hxGameAction*>(user);
  if (game->savedActionSet >= 0) hxInputSystem::activateActionSet(&game->inputSystem, 0, uint32_t(game->savedActionSet));
  if (hxGameStateAction* top = game->topState()) top->resume();
  game->quitOverlayOpen = 0;
}
