// The basic game state on the running engine, each case in a process of its own: a state
// derived from it loads a small fabricated level, steps its world, runs the frame protocol and
// draws into the game's render layer, as the game's states do.
#include "engine/anim/components/sequence_player.h"
#include "engine/camera/camera_blender.h"
#include "engine/framework/world.h"
#include "engine/particles/particle_system.h"
#include "engine/render/gfx_device.h"
#include "engine/render/renderer.h"
#include "engine/render/scene/render_layer.h"
#include "engine/render/scene/render_queue.h"
#include "engine/render/scene/render_view.h"
#include "engine/render/vertex_format.h"
#include "engine/render/scene/scene_preparation.h"
#include "engine/shell/app_main.h"
#include "engine/shell/game_state_basic.h"
#include "engine/ui/menu.h"
#include "platform/os/clock.h"
#include "tools/content/framework_files.h"
#include "tests/framework/recording_component.h"
#include "tests/shell/shell_fixture.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

class TestBasicState;

// What a case does at the state's points; each hook may be empty.
struct BasicHooks {
  std::function<void(TestBasicState*, int update)> onUpdate;  // after the state's nth update
  std::function<void(TestBasicState*)> atQuit;  // the game hears of the quit: main thread, frames over
  std::function<void(TestBasicState*)> afterReleaseWorld;
};
BasicHooks gHooks;
std::vector<std::string> gComponents;  // the recording components' journal

constexpr float kFieldOfView = 1.0f;  // radians
constexpr uint32_t kRecording = TypeLocator;

Matrix4x4 levelMatrix() { return translation(100, 0, 0); }

class TestBasicState final : public hxGameStateBasic {
 public:
  void init(hxHeap* stateHeap, void* requestData) override {
    fieldOfView = kFieldOfView;
    nearDistance = 0.5f;
    farDistance = 300.0f;
    created = createWorld(stateHeap, requestData);
  }
  void release() override {
    releaseWorld();
    if (gHooks.afterReleaseWorld) gHooks.afterReleaseWorld(this);
  }
  void update(const hxTimer* frameTimer) override {
    hxGameStateBasic::update(frameTimer);
    prepareFrame();
    if (gHooks.onUpdate) gHooks.onUpdate(this, ++updates);
  }
  void render(const hxTimer* frameTimer) override {
    renderWorld();
    renderOverlay(frameTimer);
  }
  void loadLevel() override {
    level = engineSystems->worldManager->loadGameLevel("content/test.lvl");
    if (level && world) world->addLevelImmediate(level, levelMatrix());
  }
  void stepWorld(hxTimer* stateTimer, hxGfxCamera* cameraCopy) override {
    seenCopy = cameraCopy != camera && std::memcmp(&cameraCopy->view, &camera->view, sizeof(Matrix4x4)) == 0;
    ++steps;
    world->update(stateTimer, cameraCopy);
  }
  void prepareFrame() override {
    hxGfxEngine* gfx = engineSystems->gfxEngine;
    hxRenderView* view = request->renderView;
    setRenderView(gfx, view, *camera, *camera);
    beginAdd(gfx, &view);
    if (world->renderScene) addScene(gfx, world->renderScene);
    endAdd(gfx);
    drawStats();
  }

  hxGameEntity* entity(const char* name) const { return level ? level->getEntityByName(name) : nullptr; }
  static RecordingComponent* component(hxGameEntity* e) {
    return e && e->components.size ? static_cast<RecordingComponent*>(e->components[0]) : nullptr;
  }

  hxGameLevel* level = nullptr;
  bool created = false;
  bool seenCopy = false;
  int updates = 0;
  int steps = 0;
};

hxGameStateCreated createBasicState(hxHeap* heap, void*) {
  void* block = hxAlloc(heap, sizeof(TestBasicState));
  if (!block) return {nullptr, 0};
  return {new (block) TestBasicState, 0x42415343u};
}

std::vector<uint8_t> bytesOf(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(p, p + size);
}

// A placed dynamic entity with one recording component. The level: "kept" joins the world,
// "outside" does not, "skipped" names a missing template, "doomed" and "moved" join the world; one
// sequence, "intro", that does not play by itself.
void writeContent(const TempDir& saves) {
  const Matrix4x4 identity = hxMatrix4x4Identity();
  EntFile mover;
  mover.blocks.push_back({AttributeMatrix4x4, hxTagTransform, bytesOf(&identity, 64)});
  mover.components.push_back({kRecording, tag("rec_"), {}});
  saves.write("content/mover.ent", mover.bytes());
  LvlFile lvl;
  lvl.entries.push_back({"content/mover.ent", "kept", LevelEntryAddToWorld, translation(1, 2, 3), {}, {}});
  lvl.entries.push_back({"content/mover.ent", "outside", 0, translation(4, 5, 6), {}, {}});
  lvl.entries.push_back({"content/missing.ent", "skipped", LevelEntryAddToWorld, translation(0, 0, 0), {}, {}});
  lvl.entries.push_back({"content/mover.ent", "doomed", LevelEntryAddToWorld, translation(7, 8, 9), {}, {}});
  lvl.entries.push_back({"content/mover.ent", "moved", LevelEntryAddToWorld, translation(2, 4, 6), {}, {}});
  lvl.sequences.push_back({"content/intro.seq", "intro"});
  saves.write("content/intro.seq", SeqFile{}.bytes());
  saves.write("content/test.lvl", lvl.bytes());
}

// A game with a swap chain, a render layer with its graph, a forward renderer and a render view,
// whose first state (pushed at the end of frame 1, its request the render context) is the test
// state. The case's hooks run until closeAtUpdate, when the game quits.
RecordingGame* basicGame(const TempDir& saves, int closeAtUpdate) {
  writeContent(saves);
  gComponents.clear();
  RecordingComponent::templateJournal = &gComponents;
  auto* game = new RecordingGame;
  game->makeSwapChain = true;
  game->onInit = [game, path = saves.path()](const hxEngineConfig*) {
    hxFileDrive* content = game->fileSystem.createFileDrive((path + "content").c_str(), 1, 1);
    game->fileSystem.mount(content);
    game->entityManager.registerComponentType(kRecording, hxConstructComponent<RecordingComponent>);
    hxGameRenderContext* c = game->renderContext;
    hxGfxEngine* gfx = &game->gfxEngine;
    c->renderLayer = createRenderLayer(gfx, &c->backBufferView, nullptr, game->windowWidth, game->windowHeight, 0, 0,
                                       game->windowWidth, game->windowHeight, 7, 1.0f, 1.0f);
    c->sceneRenderer = gfx->createRenderer(RendererTypeForward);
    c->renderView = createRenderView(gfx);
    if (!c->renderLayer || !c->sceneRenderer || !c->renderView) return false;
    game->stateManager.gameFactory = createBasicState;
    game->stateManager.changeState(c);
    return true;
  };
  auto userUpdate = gHooks.onUpdate;
  gHooks.onUpdate = [userUpdate, closeAtUpdate](TestBasicState* state, int update) {
    if (userUpdate) userUpdate(state, update);
    if (update == closeAtUpdate) hxAppCloseAllWindows();
  };
  game->onQuitting = [game] {
    auto* state = static_cast<TestBasicState*>(game->stateManager.topState());
    if (state && gHooks.atQuit) gHooks.atQuit(state);
  };
  return game;
}

bool contains(const std::vector<std::string>& list, const std::string& entry) {
  for (const std::string& e : list)
    if (e == entry) return true;
  return false;
}

// createWorld: the camera looks from (25, 5, 25) at the origin with the field of view as given
// and the window's aspect, with the tone-map values; the world holds the level; the flags and
// switches start as specified. Updates advance the state's timer and step the world with a
// copy of the camera until the state is paused; a resize reaches the camera and the world.
void createWorldAndUpdate(Problems& p, const TempDir& saves) {
  struct Seen {
    double stateTotal, worldTotal;
    int steps;
  };
  std::vector<Seen> seen;
  gHooks = {};
  gHooks.onUpdate = [&](TestBasicState* s, int update) {
    if (update == 1) {
      p.expectTrue(s->created && s->world && s->camera, "world and camera made");
      if (!s->camera) return;
      const hxGfxCamera& c = *s->camera;
      p.expectTrue(c.eye.x == 25.0f && c.eye.y == 5.0f && c.eye.z == 25.0f, "eye");
      p.expectTrue(c.lookAt.x == 0.0f && c.lookAt.y == 0.0f && c.lookAt.z == 0.0f, "target");
      hxGfxCamera upright;
      upright.setLookAt({25, 5, 25}, {0, 0, 0}, {0, 1, 0});
      p.expectTrue(std::memcmp(&c.view, &upright.view, sizeof(Matrix4x4)) == 0, "view with up (0, 1, 0)");
      p.expectEq(c.fov, kFieldOfView, "field of view, radians as given");
      p.expectEq(c.aspect, 1334.0f / 750.0f, "aspect of the window");
      p.expectEq(c.near, 0.5f, "near");
      p.expectEq(c.far, 300.0f, "far");
      const float toneMap[] = {1.33f, 0.571f, 0.061f, 1.92f, 0.019f, 0.396f, 11.2f, 1.0f, 0.1f, 2.0f};
      p.expectTrue(std::memcmp(c.toneMap, toneMap, sizeof(toneMap)) == 0, "tone-map values");
      p.expectTrue(s->paused == 0 && s->secondFlag == 0 && s->showStatistics == 0, "flags clear");
      p.expectTrue(s->renderWorldSwitch == 1 && s->showMenuSwitch == 1 && s->thirdSwitch == 1, "switches set");
      hxGameEntity* kept = s->entity("kept");
      p.expectTrue(kept && kept->getWorld() == s->world, "the level's entity is in the world");
      p.expectTrue(s->seenCopy, "the world steps with a copy of the camera");
    }
    seen.push_back({s->timer.total, s->world->timer.scaledTotal, s->steps});
    if (update == 3) s->paused = 1;
    if (update == 6) {
      s->resize(640, 360);
      p.expectEq(s->camera->aspect, 640.0f / 360.0f, "aspect after the resize");
      p.expectEq(s->camera->fov, kFieldOfView, "field of view kept");
      p.expectTrue(contains(gComponents, "rec_.viewportResized 640x360 1.777778"), "the component heard of it");
    }
  };
  RecordingGame* game = basicGame(saves, 6);
  p.expectEq(hxAppMain(game), 0, "exit code");
  p.expectEq(seen.size(), size_t(6), "updates");
  if (seen.size() != 6) return;
  p.expectTrue(seen[1].stateTotal > seen[0].stateTotal && seen[2].stateTotal > seen[1].stateTotal,
               "the state's timer advances");
  p.expectEq(seen[2].steps, 3, "a step per update");
  for (size_t i = 3; i < 6; ++i) {
    p.expectEq(seen[i].stateTotal, seen[2].stateTotal, "paused: the state's timer stands");
    p.expectEq(seen[i].worldTotal, seen[2].worldTotal, "paused: the world's timer stands");
    p.expectEq(seen[i].steps, 3, "paused: no step");
  }
}

TEST(BasicGameStateDeathTest, CreateWorldPlacesTheCameraUpdatesStepUnlessPausedAndResizeReachesTheWorld) {
  EXPECT_IN_OWN_PROCESS(createWorldAndUpdate);
}


// The lines of the call log, in order.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
    out.push_back(text.substr(start, end - start));
  return out;
}

// The index of the first line from `from` on that begins with prefix and mentions what, or -1.
int find(const std::vector<std::string>& log, const std::string& prefix, const std::string& what, int from = 0) {
  for (int i = from; i < int(log.size()); ++i)
    if (log[i].rfind(prefix, 0) == 0 && log[i].find(what) != std::string::npos) return i;
  return -1;
}

// One frame recorded by the state between frames, replayed into the device with its call log,
// in which the layer's targets go by their roles.
std::vector<std::string> recordFrame(RecordingGame* game, TestBasicState* state) {
  hxGameRenderContext* c = game->renderContext;
  c->backBufferView->setName("backbuffer");
  c->renderLayer->offScreen.target->setName("scene");
  for (hxGpuDepthStencilView* depth : c->renderLayer->depthTargets) depth->setName("depth");
  hxGpuContext* context = game->gfxEngine.context->context;
  context->setCallLog(true);
  context->clearCallLog();
  state->prepareFrame();
  state->renderWorld();
  state->renderOverlay(&game->timer);
  game->gfxEngine.drainRenderCommands();
  std::vector<std::string> log = lines(context->callLog());
  context->setCallLog(false);
  return log;
}

// renderWorld: the layer's clears, then the scene drawn into the layer's targets after the
// layer's frame began, then the layer's end into the back buffer; the renderer gets the values
// 2 and 4 while the second flag is 0. With the render switch at 0 only the clears are recorded.
// Release leaves no world, no camera and no device object alive.
void renderWorldOrder(Problems& p, const TempDir& saves) {
  std::vector<std::string> full, cleared;
  uint32_t framesBefore = 0, framesAfter = 0, framesSwitchedOff = 0, rendererFlags = 0;
  uint64_t particlesLeft = 0;
  bool released = false, particleBatch = false;
  gHooks = {};
  gHooks.atQuit = [&](TestBasicState* s) {
    hxGameRenderContext* c = s->request;
    c->sceneRenderer->flags = 0;
    framesBefore = c->renderLayer->frameCounter;
    // One batch the world's particle system prepared: the render callback draws it.
    hxParticleSystem* particles = s->world ? s->world->particleSystem : nullptr;
    hxParticleDrawCommand batch = {};
    batch.count = 4242;
    batch.stride = 44;
    particleBatch = particles && particles->commands.pushBack(batch);
    full = recordFrame(static_cast<RecordingGame*>(RecordingGame::current), s);
    particlesLeft = particles ? particles->commands.size : 1;
    framesAfter = c->renderLayer->frameCounter;
    rendererFlags = c->sceneRenderer->flags;
    s->renderWorldSwitch = 0;
    cleared = recordFrame(static_cast<RecordingGame*>(RecordingGame::current), s);
    framesSwitchedOff = c->renderLayer->frameCounter;
  };
  gHooks.afterReleaseWorld = [&](TestBasicState* s) { released = s->world == nullptr && s->camera == nullptr; };
  RecordingGame* game = basicGame(saves, 2);
  p.expectEq(hxAppMain(game), 0, "exit code");

  const int sceneClear = find(full, "clearRenderTargetView", "scene");
  const int backClear = find(full, "clearRenderTargetView", "backbuffer");
  const int depthClear = find(full, "clearDepthStencilView", "depth");
  const int scenePass = find(full, "setRenderTargets", "scene", depthClear + 1);
  const int layerEnd = find(full, "setRenderTargets", "backbuffer", scenePass + 1);
  p.expectTrue(sceneClear >= 0 && backClear > sceneClear && depthClear > backClear, "colour clears, then depth");
  p.expectTrue(scenePass > depthClear, "the scene drawn into the begun layer after the clears");
  p.expectTrue(layerEnd > scenePass, "the layer's end writes the back buffer last");
  const int particleDraw = find(full, "drawIndexed", "4242");
  p.expectTrue(particleBatch, "the world has a particle system");
  p.expectTrue(particleDraw > scenePass && particleDraw < layerEnd, "the particle pass inside the scene's passes");
  p.expectEq(particlesLeft, uint64_t(0), "the pass emptied the particle commands");
  p.expectEq(framesAfter, (framesBefore + 1) % hxRenderLayerFrameCycle, "the layer's frame ended");
  p.expectEq(rendererFlags, 2u | 4u, "renderer mode values 2 and 4");
  p.expectEq(find(cleared, "setRenderTargets", ""), -1, "switched off: no pass");
  p.expectTrue(find(cleared, "clearRenderTargetView", "scene") >= 0 && find(cleared, "clearDepthStencilView", "depth") >= 0,
               "switched off: the clears");
  p.expectEq(framesSwitchedOff, framesAfter, "switched off: the layer's frame did not begin");
  if (p.failed()) {
    for (const std::string& l : full) fprintf(stderr, "  %s\n", l.c_str());
  }
  p.expectTrue(released, "release leaves no world and no camera");
  p.expectEq(hxGpuLiveObjectTotal(), 0u, "graphics objects left alive");
}

TEST(BasicGameStateDeathTest, RenderWorldClearsBeginsTheLayerDrawsTheSceneAndEndsTheLayer) {
  EXPECT_IN_OWN_PROCESS(renderWorldOrder);
}

// The frame clock as the frame tick reads it: the test moves it on by the next frame's length.
std::atomic<uint64_t> gNow{0};
uint64_t readNow(void*) { return gNow.load(); }

// Game frames up to 41 take 1/32 s, later ones 1/16 s (both longer than the stand-in display's
// refresh, which a present waits for). The state renders its nth frame in game frame n + 1 and
// reads the rate at its update n + 1: 30 frames of 1/32 s read 32, and after 100 frames the last
// 60 (all 1/16 s) read 16. Before any frame, or over frames of no length, it reads 0; with the
// flag clear nothing is built.
void statisticsReadOut(Problems& p, const TempDir& saves) {
  gNow = 0;
  hxOsSetCounterSource(readNow, nullptr);
  gHooks = {};
  gHooks.onUpdate = [&](TestBasicState* s, int update) {
    if (update == 1) {
      p.expectEq(std::string(s->fpsText), std::string(), "flag clear: nothing built");
      s->showStatistics = 1;
      s->drawStats();
      p.expectEq(std::string(s->fpsText), std::string("0.00"), "no frame yet");
      s->sampleCount = 3;  // three frames that took no time
      s->drawStats();
      p.expectEq(std::string(s->fpsText), std::string("0.00"), "frames of no length");
      s->sampleCount = 0;
    }
    if (update == 31) {
      p.expectEq(s->sampleCount, 30u, "30 samples");
      p.expectEq(std::string(s->fpsText), std::string("32.00"), "average of 30 frames");
    }
    if (update == 101) {
      p.expectEq(s->sampleCount, 60u, "60 samples at most");
      p.expectEq(std::string(s->fpsText), std::string("16.00"), "average of the last 60 frames");
    }
  };
  RecordingGame* game = basicGame(saves, 101);
  game->onUpdate = [](int frame) { gNow += frame + 1 <= 41 ? 31250000u : 62500000u; };
  p.expectEq(hxAppMain(game), 0, "exit code");
  hxOsSetCounterSource(nullptr, nullptr);
}

TEST(BasicGameStateDeathTest, StatisticsAverageTheLastSixtyFrameTimesAndReadZeroWithoutFrames) {
  EXPECT_IN_OWN_PROCESS(statisticsReadOut);
}

// The overlay. With the statistics shown and frame times of 1/60 s, drawStats builds the nine
// glyphs of "FPS:" (ending 55 pixels left of the layer's right edge) and "60.00" (starting
// there), and renderOverlay draws them in one draw; with the flag clear there is no text. The
// options menu takes a click on its title while the state is paused, and the page's 'PLAY' item
// follows the paused flag.
void overlayTextAndMenu(Problems& p, const TempDir& saves) {
  std::vector<std::string> shown, hidden;
  gHooks = {};
  gHooks.onUpdate = [&](TestBasicState* s, int update) {
    if (update != 1) return;
    hxMenu* menu = s->menu;
    p.expectTrue(menu && hxMenu::topPage(menu) && hxMenu::topPage(menu)->tag == hxMenuTagOptions,
                 "the options page is shown");
    if (!menu) return;
    // A paused state's menu takes a new click on the title.
    hxInputSystem* input = s->engineSystems->inputSystem;
    s->paused = 1;
    const double total = s->timer.total;
    input->previousButtons = 0;
    input->buttons = 1;
    input->relativeX = 10;
    input->relativeY = 10;
    s->hxGameStateBasic::update(&RecordingGame::current->timer);
    p.expectEq(menu->flags, uint32_t(MenuFocused), "paused: the click focuses the menu");
    p.expectEq(s->timer.total, total, "paused: the timer stands");
    input->buttons = 0;
    s->paused = 0;
    // The 'PLAY' item a game would add.
    hxMenuItem* play = hxMenuItem::create(s->engineSystems->menuManager, &hxMenuItemBaseTable, sizeof(hxMenuItem),
                                          hxMenuTagPlay, "Pause");
    p.expectTrue(play && hxMenuContainer::addItem(hxMenu::findPage(menu, hxMenuTagOptions), play), "item added");
    if (!play) return;
    s->paused = 1;
    s->pauseChanged();
    p.expectEq(std::string(play->text), std::string("Play"), "paused: Play");
    s->paused = 0;
    s->pauseChanged();
    p.expectEq(std::string(play->text), std::string("Pause"), "running: Pause");
  };
  gHooks.atQuit = [&](TestBasicState* s) {
    auto* game = static_cast<RecordingGame*>(RecordingGame::current);
    hxFontManager* fonts = s->engineSystems->fontManager;
    p.expectTrue(fonts != nullptr, "the engine has its font manager");
    if (!fonts) return;
    fonts->inputLayout->layout->setName("fontLayout");
    s->showMenuSwitch = 0;
    s->showStatistics = 1;
    for (float& t : s->frameTimes) t = 1.0f / 60.0f;
    s->sampleCount = hxStatisticsRingSize;
    s->drawStats();
    p.expectEq(std::string(s->fpsText), std::string("60.00"), "the rate");
    p.expectEq(s->statisticsBatchCount, 9u * 6u, "nine glyphs");
    const hxDynamicBuffer& vb = game->gfxEngine.dynamicVertexBuffer;
    const auto* v = reinterpret_cast<const hxUIVertex*>(vb.cpuCopy + s->statisticsBatchStart);
    const float edge = float(s->request->renderLayer->width) - 55.0f;
    p.expectTrue(std::fabs(v[3 * 6 + 5].x - edge) < 1e-3f, "\"FPS:\" ends at the layer width - 55");
    p.expectTrue(std::fabs(v[4 * 6].x - edge) < 1e-3f, "the rate starts there");
    p.expectTrue(v[2].y == -5.0f && v[0].y == 20.0f && v[0].r == 1.0f && v[0].z == 0.0f, "at y -5, size 25, white");
    shown = recordFrame(game, s);
    s->showStatistics = 0;
    s->statisticsBatchCount = 0;
    hidden = recordFrame(game, s);
    p.expectEq(s->statisticsBatchCount, 0u, "flag clear: no text");
  };
  RecordingGame* game = basicGame(saves, 2);
  p.expectEq(hxAppMain(game), 0, "exit code");
  const int layout = find(shown, "setInputLayout", "fontLayout");
  const int draw = find(shown, "draw(", "", layout + 1);
  p.expectTrue(layout >= 0 && draw > layout && shown[draw].rfind("draw(54,", 0) == 0, "the statistics drawn");
  p.expectEq(find(hidden, "setInputLayout", "fontLayout"), -1, "flag clear: nothing drawn");
}

TEST(BasicGameStateDeathTest, OverlayDrawsTheStatisticsTextAndRunsTheOptionsMenu) {
  EXPECT_IN_OWN_PROCESS(overlayTextAndMenu);
}

// A checkpoint: the dynamic level entities save their states. Then "kept" leaves the world,
// "outside" joins it, "moved" moves, "doomed" is destroyed, the camera blender shakes and the
// sequence plays; the reset puts "kept" back at its level-file matrix (not placed by the
// level's matrix) and "moved" back at its own, takes "outside" out, passes over the skipped
// entry and the destroyed entity, empties the blender, stops the sequence, and every entity
// loads the value it saved.
void checkpointRestores(Problems& p, const TempDir& saves) {
  gHooks = {};
  gHooks.onUpdate = [&](TestBasicState* s, int update) {
    if (update != 1) return;
    hxGameEntity* kept = s->entity("kept");
    hxGameEntity* outside = s->entity("outside");
    hxGameEntity* doomed = s->entity("doomed");
    p.expectTrue(kept && outside && doomed && !s->entity("skipped"), "level entities made, the missing one skipped");
    p.expectTrue(s->world->cameraBlender != nullptr, "the world has a camera blender");
    if (!kept || !outside || !doomed || !s->world->cameraBlender) return;
    p.expectEq(s->level->entities[2], hxEntityHandleNone, "the skipped entry keeps no handle");
    TestBasicState::component(kept)->savable = 1;
    TestBasicState::component(kept)->saveCounter = 7;
    TestBasicState::component(outside)->savable = 1;
    TestBasicState::component(outside)->saveCounter = 9;
    s->saveLevelEntities();

    hxGameEntity* moved = s->entity("moved");
    if (moved) moved->setWorldTransform(translation(50, 50, 50));
    s->world->removeEntityImmediate(kept);
    s->world->addEntityImmediate(outside, hxMatrix4x4Identity());
    s->engineSystems->entityManager->destroyEntity(doomed->handle);
    s->world->cameraBlender->addShake(1.0f, 1.0f, 10.0f);
    hxSequencePlayer* sequences = s->world->sequencePlayer;
    p.expectTrue(sequences && sequences->playSequence("intro", s->world, 0.0f), "the sequence plays");
    s->resetLevelEntities(s->world->timer.scaledTotalF32);

    p.expectTrue(kept->getWorld() == s->world, "kept is back in the world");
    const Matrix4x4 fileMatrix = translation(1, 2, 3);
    p.expectTrue(std::memcmp(kept->getWorldTransform(), &fileMatrix, sizeof(fileMatrix)) == 0,
                 "kept at its level-file matrix");
    const Matrix4x4 movedMatrix = translation(2, 4, 6);
    p.expectTrue(moved && moved->getWorld() == s->world &&
                     std::memcmp(moved->getWorldTransform(), &movedMatrix, sizeof(movedMatrix)) == 0,
                 "moved stays in the world, back at its level-file matrix");
    p.expectTrue(outside->getWorld() == nullptr, "outside was taken out");
    p.expectEq(TestBasicState::component(kept)->loadedValue, 7, "kept loaded its value");
    p.expectEq(TestBasicState::component(outside)->loadedValue, 9, "outside loaded its value");
    p.expectEq(s->world->cameraBlender->shakes.size, uint64_t(0), "camera blender reset");
    p.expectTrue(sequences && !sequences->isPlayingSequence("intro"), "sequences rewound");
  };
  RecordingGame* game = basicGame(saves, 2);
  p.expectEq(hxAppMain(game), 0, "exit code");
}

TEST(BasicGameStateDeathTest, ResetLevelEntitiesRestoresTheCheckpointPastSkippedAndDestroyedEntities) {
  EXPECT_IN_OWN_PROCESS(checkpointRestores);
}

}  // namespace
