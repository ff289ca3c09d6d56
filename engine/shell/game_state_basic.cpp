#include "engine/shell/game_state_basic.h"

#include "engine/camera/camera_blender.h"
#include "engine/camera/camera_util.h"
#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/level.h"
#include "engine/framework/world.h"
#include "engine/framework/world_manager.h"
#include "engine/particles/particle_system.h"
#include "engine/physics/trigger_region_component.h"
#include "engine/render/camera.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/renderer.h"
#include "engine/render/scene/render_layer.h"
#include "engine/render/scene/render_view.h"
#include "engine/render/scene/scene_render.h"
#include "engine/shell/game.h"
#include "engine/shell/game_basic.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/menu.h"
#include "platform/os/clock.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr uint32_t kSavedEntityFlags = FlagDynamic | FlagLevel;
constexpr float kStatisticsInset = 55.0f;  // from the layer's right edge to the read-out's middle
constexpr float kStatisticsY = -5.0f;
constexpr float kStatisticsScale = 25.0f;
constexpr float kStatisticsColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

void hxGameStateBasic::onCreateWorld(hxHeap*, void*) {}
void hxGameStateBasic::loadLevel() {}
void hxGameStateBasic::stepWorld(hxTimer*, hxGfxCamera*) {}
// The options page's 'PLAY' item, when a page has one, names what a click would do next.
void hxGameStateBasic::pauseChanged() {
  hxMenuContainer* page = menu ? hxMenu::findPage(menu, hxMenuTagOptions) : nullptr;
  if (!page) return;
  for (hxMenuItem* item : page->items) {
    if (item->tag == hxMenuTagPlay) {
      hxMenuItem::setText(item, paused ? "Play" : "Pause");
      return;
    }
  }
}
void hxGameStateBasic::prepareFrame() {}

bool hxGameStateBasic::createWorld(hxHeap* worldHeap, void* requestData) {
  onCreateWorld(worldHeap, requestData);
  hxMenuManager* menus = engineSystems ? engineSystems->menuManager : nullptr;
  if (menus && !menu) menu = hxMenu::createOptions(menus);
  request = static_cast<hxGameRenderContext*>(requestData);
  for (float& t : frameTimes) t = 0.0f;
  sampleCount = 0;
  ringIndex = 0;
  paused = 0;
  secondFlag = 0;
  renderWorldSwitch = showMenuSwitch = thirdSwitch = 1;

  world = hxGameWorld::create(engineSystems, worldHeap);
  hxGfxEngine* gfx = engineSystems ? engineSystems->gfxEngine : nullptr;
  camera = gfx ? hxGfxCamera::create(&gfx->heapA) : nullptr;
  if (camera) {
    // A new camera's tone-map values (1.33, 0.571, 0.061, 1.92, 0.019, 0.396, 11.2, 1, 0.1, 2)
    // are the ones the state's world is drawn with.
    camera->setLookAt({25.0f, 5.0f, 25.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    const hxGame* game = engineSystems->game;
    const float aspect = game ? hxCameraAspect(game->windowWidth, game->windowHeight) : 1.0f;
    camera->setPerspectiveProjection(fieldOfView, aspect, nearDistance, farDistance);
  }
  if (world) loadLevel();
  timer.frequency = hxOsQueryFrequency();
  timer.init();
  if (world && camera) return true;
  hxLogStub("game state: no %s for the state's world\n", world ? "camera" : "memory");
  return false;
}

void hxGameStateBasic::releaseWorld() {
  if (world) {
    hxGameWorldManager* manager = engineSystems ? engineSystems->worldManager : nullptr;
    if (manager) {
      manager->destroyGameWorld(world);
    } else {
      hxGameWorld::destroy(world);
    }
    world = nullptr;
  }
  if (camera) {
    hxGfxCamera::destroy(&engineSystems->gfxEngine->heapA, camera);
    camera = nullptr;
  }
  hxMenu::destroy(menu);
  menu = nullptr;
}

void hxGameStateBasic::update(const hxTimer* frameTimer) {
  // The menu's caller value is the frame timer; its answer is not needed here.
  if (menu && menu->fontManager) hxMenu::handleInput(menu, const_cast<hxTimer*>(frameTimer));
  if (paused || !frameTimer) return;
  timer.update(frameTimer->scaledDt);
  if (!world || !camera) return;
  // The world sees the camera as it is now, whatever moves it during the step.
  hxGfxCamera copy = *camera;
  stepWorld(&timer, &copy);
}

void hxGameStateBasic::resize(uint32_t width, uint32_t height) {
  if (camera) camera->setPerspectiveProjection(fieldOfView, hxCameraAspect(width, height), nearDistance, farDistance);
  if (world) world->resize(width, height);
}

void hxGameStateBasic::renderWorld() {
  hxGfxEngine* gfx = engineSystems ? engineSystems->gfxEngine : nullptr;
  hxGfxRenderLayer* layer = request ? request->renderLayer : nullptr;
  if (!gfx || !layer) return;
  beginRender(gfx);
  recordClearColor(gfx, layer, 0.1f, 0.1f, 0.1f, 0.0f);
  clearDepthStencil(gfx, layer, 1.0f, 0);
  if (renderWorldSwitch == 0) return;
  hxRenderer* renderer = request->sceneRenderer;
  if (renderer && secondFlag == 0) renderer->flags |= 2u | 4u;
  beginRenderLayer(gfx, layer);
  if (renderer && world) {
    // The scene library's render (the state's own render hides its name); the particles go
    // in the second callback, after the transparent pass.
    ::render(gfx, renderer, world->timer.scaledTotalF32, world->timer.scaledDtF32, nullptr, nullptr, renderCallback,
             this);
  }
  endRenderLayer(gfx);
}

// The world's particle pass, between the scene passes.
void hxGameStateBasic::renderCallback(hxGfxRenderLayer*, hxGfxCamera*, void* state) {
  hxGameStateBasic* self = static_cast<hxGameStateBasic*>(state);
  hxParticleSystem* particles = self && self->world ? self->world->particleSystem : nullptr;
  if (particles) particles->recordDrawPass();
}

void hxGameStateBasic::renderOverlay(const hxTimer* frameTimer) {
  hxGfxEngine* gfx = engineSystems ? engineSystems->gfxEngine : nullptr;
  hxGfxRenderLayer* layer = request ? request->renderLayer : nullptr;
  // The menu and the statistics draw under cameras of their own over the layer's pixels.
  if (showMenuSwitch && menu && menu->fontManager && hxMenu::topPage(menu) && layer) hxMenu::renderPasses(menu, layer);
  if (frameTimer) {
    frameTimes[ringIndex] = frameTimer->dtF32;
    ringIndex = ringIndex + 1 == hxStatisticsRingSize ? 0 : ringIndex + 1;
    if (sampleCount < hxStatisticsRingSize) ++sampleCount;
  }
  hxFontManager* fonts = engineSystems ? engineSystems->fontManager : nullptr;
  if (showStatistics && fonts && layer) {
    const hxTextBatchHandle batch = (uint64_t(statisticsBatchCount) << 32) | statisticsBatchStart;
    hxFontManager::render(fonts, layer, batch, 0);
  }
  if (gfx) endRender(gfx);
}

void hxGameStateBasic::drawStats() {
  if (showStatistics) drawStatisticsText();
  if (showMenuSwitch && menu && menu->fontManager && hxMenu::topPage(menu)) hxMenu::drawPasses(menu);
}

void hxGameStateBasic::drawStatisticsText() {
  float sum = 0.0f;
  for (uint32_t i = 0; i < sampleCount; ++i) sum += frameTimes[i];
  // Before the first frame, or with frames that took no measurable time, the rate reads 0
  // rather than NaN or infinity.
  float fps = 0.0f;
  if (sampleCount != 0 && sum > 0.0f) {
    fps = 1.0f / (sum / float(sampleCount));
    if (!std::isfinite(fps)) fps = 0.0f;
  }
  std::snprintf(fpsText, sizeof(fpsText), "%.2f", double(fps));
  hxFontManager* fonts = engineSystems ? engineSystems->fontManager : nullptr;
  const hxGfxRenderLayer* layer = request ? request->renderLayer : nullptr;
  if (!fonts || !layer) return;
  const float x = float(layer->width) - kStatisticsInset;
  hxFontManager::beginAdd(fonts);
  hxFontManager::addText(fonts, "FPS:", x, kStatisticsY, 0.0f, kStatisticsScale, kStatisticsColour, AlignmentRight,
                         nullptr);
  hxFontManager::addText(fonts, fpsText, x, kStatisticsY, 0.0f, kStatisticsScale, kStatisticsColour, AlignmentLeft,
                         nullptr);
  const hxTextBatchHandle batch = hxFontManager::endAdd(fonts);
  statisticsBatchStart = hxTextBatchStart(batch);
  statisticsBatchCount = hxTextBatchCount(batch);
}

void hxGameStateBasic::saveLevelEntities() {
  hxGameWorldSaveLoader* store = engineSystems ? engineSystems->saveLoader : nullptr;
  if (!world || !store) return;
  for (hxGameLevel* level : world->levels) {
    for (uint32_t i = 0; i < level->entryCount(); ++i) {
      // An entry that was skipped, or whose entity is gone, has no live entity by its handle.
      hxGameEntity* entity = level->getEntity(i);
      if (entity && (entity->flags & kSavedEntityFlags) == kSavedEntityFlags) entity->saveState(store);
    }
  }
}

namespace {

// The blender's reset drops every camera zone, which a trigger region enters again only when it
// sees a figure start touching it. Loading a region's saved state forgets its touches; a level
// reset with no saved state (a restart to the level start) forgets them too, so a figure still
// inside starts touching it at the next step and the zone comes back.
void forgetTriggerTouches(hxGameEntity* entity) {
  for (hxGameEntityComponent* component : entity->components)
    if (component->type == TypePhysicsTriggerRegion || component->type == TypePhysicsTriggerRegionScalable)
      static_cast<hxGameEntityComponentPhysicsTriggerRegion*>(component)->touching.clear();
}

}  // namespace

void hxGameStateBasic::resetLevelEntities(float worldTime) {
  if (!world) return;
  world->resetSequences();
  if (world->cameraBlender) world->cameraBlender->reset();
  hxGameWorldSaveLoader* store = engineSystems ? engineSystems->saveLoader : nullptr;
  for (uint64_t l = 0; l < world->levels.size; ++l) {
    hxGameLevel* level = world->levels[l];
    for (uint32_t i = 0; i < level->entryCount(); ++i) {
      hxGameEntity* entity = level->getEntity(i);
      if (!entity || (entity->flags & kSavedEntityFlags) != kSavedEntityFlags) continue;
      const uint32_t handle = entity->handle;
      // The level file's matrix, not that matrix placed by the level's world transform.
      const Matrix4x4& matrix = level->file->entryMatrices[i];
      hxGameWorld* home = entity->getWorld();
      if (level->file->entryFlags[i] & LevelEntryAddToWorld) {
        if (home) {
          entity->setWorldTransform(matrix);
        } else {
          world->addEntityImmediate(entity, matrix);
        }
      } else if (home) {
        home->removeEntityImmediate(entity);
      }
      // A component may have destroyed the entity while it moved, joined or left.
      if (level->entityManager->getEntity(handle) != entity) continue;
      forgetTriggerTouches(entity);
      if (store) entity->loadState(store, worldTime);
    }
  }
}
