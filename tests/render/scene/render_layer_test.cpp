// Render layers on a started graphics engine: their targets per flag, the off-screen size, the
// pass target description, the frame cycle, the overlay and transparency recorders, resizing
// (with its post-process graph) and destruction.
#include "engine/render/scene/render_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/scene/postprocess/bright_pass.h"
#include "engine/render/scene/postprocess/gaussian_blur_pass.h"
#include "engine/render/scene/postprocess/post_process_graph.h"
#include "engine/render/shared_resources.h"
#include "tests/render/engine_fixture.h"

namespace {

// Fixture over a started engine. SetUp writes the layer shaders, names every shared shader and
// state so call-log lines can be matched, and makes a 1334x750 colour texture with its two views.
// TearDown destroys every layer made through create, then checks that live device objects and the
// blur and bright constant instances are back to their starting counts.
class RenderLayer : public EngineTest {
 protected:
  void SetUp() override {
    for (const char* name : kLayerShaderNames) {
      // Each name must contain a '/'. The file goes under the full name plus "_hlsl", with
      // contents built from the part after the last slash.
      const std::string base = std::strrchr(name, '/') + 1;
      write(std::string(name) + "_hlsl", shaderFile(base));
    }
    ASSERT_TRUE(start());
    // Each shared shader is named after its bytecode read as text, which is how log lines such as
    // setPixelShader(gamma.pso) come about. A null shader is skipped.
    for (hxGpuShader* shader : std::initializer_list<hxGpuShader*>{
             engine->shared.gammaPixelShader, engine->shared.copyPixelShader,
             engine->shared.transparentCompositePixelShader})
      if (shader)
        shader->setName(std::string(reinterpret_cast<const char*>(shader->bytecode()), shader->bytecodeSize()).c_str());
    hxGfxSharedResources& shared = engine->shared;
    // States are named by index, as bsN, rsN and dssN, matching log lines such as
    // setBlendState(bs2,...).
    for (uint32_t i = 0; i < hxBlendStateCount; ++i) shared.blendStates[i]->setName(("bs" + std::to_string(i)).c_str());
    for (uint32_t i = 0; i < hxRasterizerStateCount; ++i)
      shared.rasterizerStates[i]->setName(("rs" + std::to_string(i)).c_str());
    for (uint32_t i = 0; i < hxDepthStencilStateCount; ++i)
      shared.depthStencilStates[i]->setName(("dss" + std::to_string(i)).c_str());
    // The colour target matches the layer's default 1334x750 size, and format 28 is used for both
    // of its views.
    const hxGpuTexture2DDesc desc = {1334, 750, 1, 1, 28, {1, 0}, hxGpuUsageDefault, 0x28, 0, 0};
    device()->createTexture2D(&desc, nullptr, &colorTexture);
    const hxGpuRenderTargetViewDesc rtv = {28, hxGpuRtvDimensionTexture2D, 0};
    const hxGpuShaderResourceViewDesc srv = {28, hxGpuSrvDimensionTexture2D, 0, 1};
    device()->createRenderTargetView(colorTexture, &rtv, &colorView);
    device()->createShaderResourceView(colorTexture, &srv, &colorSource);
    colorView->setName("color");
    colorSource->setName("colorSrc");
    // Taken after the fixture's own three objects exist, so TearDown's comparison sees only what
    // layers left behind.
    liveAtStart = hxGpuLiveObjectTotal();
  }

  void TearDown() override {
    for (hxGfxRenderLayer* layer : layers) destroy(layer);
    // Device state is cleared before live objects are counted.
    gpu()->clearState();
    EXPECT_EQ(hxGpuLiveObjectTotal(), liveAtStart) << "a layer left device objects alive";
    EXPECT_EQ(hxGaussianBlurConstants.instanceCount + hxBrightConstants.instanceCount, 0u);
    // Released only after the comparison, because these objects are part of liveAtStart.
    colorView->release();
    colorSource->release();
    colorTexture->release();
  }

  // The defaults make a full 1334x750 layer at 0.65, giving an 864x480 off-screen size, with one
  // scale used for both axes. The argument order differs from createRenderLayer's, which takes
  // size and origin before the viewport size.
  hxGfxRenderLayer* create(uint32_t flags, uint32_t vw = 1334, uint32_t vh = 750, float scale = 0.65f,
                           uint32_t width = 1334, uint32_t height = 750, uint32_t vx = 0, uint32_t vy = 0) {
    hxGfxRenderLayer* layer =
        createRenderLayer(engine.get(), &colorView, &colorSource, width, height, vx, vy, vw, vh, flags, scale, scale);
    EXPECT_NE(layer, nullptr);
    // Kept so TearDown destroys it. A test that destroys a layer itself must take it out of layers
    // first.
    layers.push_back(layer);
    return layer;
  }

  void destroy(hxGfxRenderLayer* layer) {
    // The layer's own memory is on heapA and is freed only after destroyRenderLayer has released
    // what it holds.
    destroyRenderLayer(engine.get(), layer);
    hxFree(&engine->heapA, layer);
  }

  // Names the layer's views for the call log: "off", "alt", "trans", "ro0".."ro2".
  static void nameViews(hxGfxRenderLayer* layer) {
    if (layer->offScreen.target) layer->offScreen.target->setName("off");
    if (layer->offScreen.view) layer->offScreen.view->setName("offSrc");
    if (layer->alternate.target) layer->alternate.target->setName("alt");
    if (layer->alternate.view) layer->alternate.view->setName("altSrc");
    if (layer->transparency.target) layer->transparency.target->setName("trans");
    if (layer->transparency.view) layer->transparency.view->setName("transSrc");
    for (uint32_t i = 0; i < 3; ++i)
      if (layer->readOnlyDepthTargets[i]) layer->readOnlyDepthTargets[i]->setName(("ro" + std::to_string(i)).c_str());
  }

  // Replays what the recording list holds with the call log on, then empties the list.
  std::string replayAndClear() {
    const std::string logged = replayLogged();
    engine->recordingList->clear();
    return logged;
  }

  // The log's lines, each cut at its first '(' (the call names in order).
  static std::vector<std::string> callsOf(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    // A line without '(' is kept whole, since find then returns npos.
    for (std::string line; std::getline(in, line);) out.push_back(line.substr(0, line.find('(')));
    return out;
  }

  static std::vector<std::string> linesStarting(const std::string& log, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
      if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
  }

  hxGpuTexture2D* colorTexture = nullptr;
  hxGpuRenderTargetView* colorView = nullptr;
  hxGpuShaderResourceView* colorSource = nullptr;
  std::vector<hxGfxRenderLayer*> layers;
  // Live device-object total once SetUp's own objects exist.
  uint32_t liveAtStart = 0;
};

TEST_F(RenderLayer, TheOffScreenSizeIsTheScaledViewportInWholeMultiplesOf32) {
  struct Case {
    uint32_t vw, vh;
    float scale;
    uint32_t sw, sh;
  };
  // Each size is the viewport times the scale, cut down to a multiple of 32 and never below 32. So
  // 867.1 → 864, 720 → 704, 540 → 512, 10 and 6 → 32, zero or negative scales → 32, 31 → 32 and
  // 1000 → 992.
  const Case cases[] = {
      {1334, 750, 0.65f, 864, 480},  // 867.1 and 487.5 round down
      {1280, 720, 1.0f, 1280, 704},  {1920, 1080, 0.5f, 960, 512}, {100, 60, 0.1f, 32, 32},
      {640, 360, 0.0f, 32, 32},      {640, 360, -2.0f, 32, 32},    {31, 1000, 1.0f, 32, 992},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vw << "x" << c.vh << " at " << c.scale);
    // The origin (10, 20) is kept as given; only the size is scaled.
    hxGfxRenderLayer* layer = create(0, c.vw, c.vh, c.scale, 1334, 750, 10, 20);
    EXPECT_EQ(layer->offScreenWidth, c.sw);
    EXPECT_EQ(layer->offScreenHeight, c.sh);
    EXPECT_EQ(layer->viewport.x, 10.0f);
    EXPECT_EQ(layer->viewport.y, 20.0f);
    EXPECT_EQ(layer->viewport.width, float(c.vw));
    EXPECT_EQ(layer->viewport.height, float(c.vh));
    EXPECT_EQ(layer->viewport.maxDepth, 1.0f);
    // A new layer starts in temporal-AA mode, with its history marked for reset and the frame
    // counter at zero.
    EXPECT_EQ(layer->mode, uint32_t(RenderLayerModeTemporalAA));
    EXPECT_EQ(layer->historyReset, 1u);
    EXPECT_EQ(layer->frameCounter, 0u);
    EXPECT_EQ(layer->constantOne, 1u);
    EXPECT_EQ(layer->colorTarget, colorView);
    EXPECT_EQ(layer->colorSource, colorSource);
  }
}

// Every field of the description reaches its own place: distinct values on both axes would
// show a swapped pair.
TEST_F(RenderLayer, ADescriptionMakesTheLayerItsFieldsName) {
  // Width 640 at 0.5 gives 320, and height 360 at 1.0 gives 352, so swapping either scales or
  // viewport axes changes the result.
  const hxGfxRenderLayerDesc desc = {.colorHolder = &colorView,
                                     .sourceHolder = &colorSource,
                                     .width = 1334,
                                     .height = 750,
                                     .viewportX = 10,
                                     .viewportY = 20,
                                     .viewportWidth = 640,
                                     .viewportHeight = 360,
                                     .flags = RenderLayerFlagCreateDepthBuffer | RenderLayerFlagCreateOffScreenScene,
                                     .sceneScaleX = 0.5f,
                                     .sceneScaleY = 1.0f};
  hxGfxRenderLayer* layer = createRenderLayer(engine.get(), desc);
  ASSERT_NE(layer, nullptr);
  layers.push_back(layer);
  EXPECT_EQ(layer->colorTarget, colorView);
  EXPECT_EQ(layer->colorSource, colorSource);
  EXPECT_EQ(layer->width, 1334u);
  EXPECT_EQ(layer->height, 750u);
  EXPECT_EQ(layer->viewport.x, 10.0f);
  EXPECT_EQ(layer->viewport.y, 20.0f);
  EXPECT_EQ(layer->viewport.width, 640.0f);
  EXPECT_EQ(layer->viewport.height, 360.0f);
  // Flags 3 combines the depth-only (1) and off-screen-only (2) rows of the flag table below.
  EXPECT_EQ(layer->flags, 3u);
  EXPECT_EQ(layer->sceneScaleX, 0.5f);
  EXPECT_EQ(layer->sceneScaleY, 1.0f);
  EXPECT_EQ(layer->offScreenWidth, 320u);   // 640 x 0.5
  EXPECT_EQ(layer->offScreenHeight, 352u);  // 360 down to a multiple of 32
  EXPECT_NE(layer->depthTargets[0], nullptr);
  EXPECT_NE(layer->offScreen.texture, nullptr);
}

TEST_F(RenderLayer, EachFlagCombinationMakesItsTargets) {
  struct Case {
    uint32_t flags;
    bool offScreen, depth, graph;
    uint32_t alternateFormat, transparencyFormat;  // 0: none
  };
  // Flag 1 gives the three depth sets. Flag 2 gives the off-screen target, history and temporal
  // output, plus alternate and transparency targets at 29 and 31. Flag 8 gives those two at 10
  // without an off-screen target, and 15 shows that 8's formats win over 2's. The rows with a
  // graph, 7 and 15, both include 4.
  const Case cases[] = {
      {0, false, false, false, 0, 0},  {1, false, true, false, 0, 0},  {2, true, false, false, 29, 31},
      {7, true, true, true, 29, 31},   {8, false, false, false, 10, 10}, {15, true, true, true, 10, 10},
  };
  const uint32_t colorBind = hxGpuBindRenderTarget | hxGpuBindShaderResource;
  auto expectTexture = [&](const hxLayerTarget& t, uint32_t format, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_NE(t.texture, nullptr);
    const hxGpuTexture2DDesc& d = t.texture->desc();
    // Every colour target uses the 864x480 off-screen size of the default viewport, even with flag
    // 8 and no off-screen target.
    EXPECT_EQ(d.width, 864u);
    EXPECT_EQ(d.height, 480u);
    EXPECT_EQ(d.mipLevels, 1u);
    EXPECT_EQ(d.arraySize, 1u);
    EXPECT_EQ(d.format, format);
    EXPECT_EQ(d.sample.count, 1u);
    EXPECT_EQ(d.usage, uint32_t(hxGpuUsageDefault));
    EXPECT_EQ(d.bindFlags, colorBind);
    EXPECT_EQ(d.cpuAccessFlags, 0u);
    EXPECT_EQ(d.miscFlags, 0u);
    ASSERT_NE(t.view, nullptr);
    EXPECT_EQ(t.view->desc().format, format);
    EXPECT_EQ(t.view->desc().dimension, uint32_t(hxGpuSrvDimensionTexture2D));
    EXPECT_EQ(t.view->desc().mipLevels, 1u);
    ASSERT_NE(t.target, nullptr);
    EXPECT_EQ(t.target->desc().format, format);
    EXPECT_EQ(t.target->desc().dimension, uint32_t(hxGpuRtvDimensionTexture2D));
  };
  auto expectNone = [](const hxLayerTarget& t) {
    EXPECT_EQ(t.texture, nullptr);
    EXPECT_EQ(t.view, nullptr);
    EXPECT_EQ(t.target, nullptr);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags);
    hxGfxRenderLayer* layer = create(c.flags);
    EXPECT_EQ(layer->flags, c.flags);
    if (c.offScreen) {
      expectTexture(layer->offScreen, 29, "off-screen");
      // History and temporal output use format 28, while the off-screen target uses 29.
      for (const hxLayerTarget& t : layer->history) expectTexture(t, 28, "history");
      expectTexture(layer->temporalOutput, 28, "temporal output");
    } else {
      expectNone(layer->offScreen);
      for (const hxLayerTarget& t : layer->history) expectNone(t);
      expectNone(layer->temporalOutput);
    }
    if (c.alternateFormat) {
      expectTexture(layer->alternate, c.alternateFormat, "alternate");
      expectTexture(layer->transparency, c.transparencyFormat, "transparency");
    } else {
      expectNone(layer->alternate);
      expectNone(layer->transparency);
    }
    for (uint32_t i = 0; i < 3; ++i) {
      if (!c.depth) {
        EXPECT_EQ(layer->depthTextures[i], nullptr);
        EXPECT_EQ(layer->depthViews[i], nullptr);
        EXPECT_EQ(layer->depthTargets[i], nullptr);
        EXPECT_EQ(layer->readOnlyDepthTargets[i], nullptr);
        continue;
      }
      // The depth texture, shader-resource view and depth-stencil view each have their own format.
      // The read-only view differs from the writable one only in its flags, 3 against 0.
      ASSERT_NE(layer->depthTextures[i], nullptr);
      const hxGpuTexture2DDesc& d = layer->depthTextures[i]->desc();
      EXPECT_EQ(d.format, 44u);
      EXPECT_EQ(d.width, 864u);
      EXPECT_EQ(d.bindFlags, uint32_t(hxGpuBindDepthStencil | hxGpuBindShaderResource));
      EXPECT_EQ(layer->depthViews[i]->desc().format, 46u);
      EXPECT_EQ(layer->depthTargets[i]->desc().format, 45u);
      EXPECT_EQ(layer->depthTargets[i]->desc().flags, 0u);
      EXPECT_EQ(layer->readOnlyDepthTargets[i]->desc().format, 45u);
      EXPECT_EQ(layer->readOnlyDepthTargets[i]->desc().flags, 3u);
      // Writable depth view i sits on depth texture i.
      EXPECT_EQ(layer->depthTargets[i]->texture(), layer->depthTextures[i]);
    }
    EXPECT_EQ(layer->postProcess != nullptr, c.graph);
    if (c.graph) {
      // The graph starts at the off-screen size but empty, with no root node and no factory
      // callback.
      EXPECT_EQ(layer->postProcess->width, 864u);
      EXPECT_EQ(layer->postProcess->height, 480u);
      EXPECT_EQ(layer->postProcess->root, nullptr);
      EXPECT_EQ(layer->postProcess->factoryCallback, nullptr);
    }
  }
}

TEST_F(RenderLayer, TheTransparencyTargetsTakeTheFormatsTheEngineMakes) {
  hxGfxRenderLayer* layer = create(0);
  // Given 29 or 10, the alternate target keeps that format, while 85 and 86 give 28. The
  // transparency target is 31 unless 10 is given.
  const struct {
    uint32_t given, alternate, transparency;
  } cases[] = {{29, 29, 31}, {10, 10, 10}, {85, 28, 31}, {86, 28, 31}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    // Each round builds 64x32 targets and releases them after, so each case reads fresh textures.
    layer->createTransparencyTargets(engine.get(), 64, 32, c.given);
    ASSERT_NE(layer->alternate.texture, nullptr);
    EXPECT_EQ(layer->alternate.texture->desc().format, c.alternate);
    EXPECT_EQ(layer->alternate.view->desc().format, c.alternate);
    EXPECT_EQ(layer->transparency.texture->desc().format, c.transparency);
    layer->releaseTargets();
  }
}

TEST_F(RenderLayer, TheTargetDescriptionFollowsTheOffScreenFlagModeBit3AndTheFrame) {
  // Both layers have depth (flag 1), and only the second also has the off-screen scene (flag 2).
  // Both have viewport origin (4, 6).
  hxGfxRenderLayer* plain = create(1, 1334, 750, 0.65f, 1334, 750, 4, 6);
  hxGfxRenderLayer* scene = create(3, 1334, 750, 0.65f, 1334, 750, 4, 6);
  struct Case {
    hxGfxRenderLayer* layer;
    uint32_t mode, frame;
    hxGpuRenderTargetView* target;
    hxGpuShaderResourceView* source;
    float sceneX, sceneWidth;
  };
  // Without an off-screen target, the fixture views are used whatever the mode, and the scene
  // viewport equals the layer viewport. With one, the scene viewport is (0, 864 wide), and
  // AlternateColor moves from off-screen to alternate. Frames 0, 1, 2 and 4 pick depth sets 0, 1,
  // 2 and 1.
  const Case cases[] = {
      {plain, 0, 0, colorView, colorSource, 4, 1334},
      {plain, RenderLayerModeAlternateColor, 1, colorView, colorSource, 4, 1334},
      {scene, 0, 2, scene->offScreen.target, scene->offScreen.view, 0, 864},
      {scene, RenderLayerModeAlternateColor, 4, scene->alternate.target, scene->alternate.view, 0, 864},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.layer->flags << " mode " << c.mode << " frame " << c.frame);
    // Mode and frame are set directly, so getTargets is driven without recording a frame.
    c.layer->mode = c.mode;
    c.layer->frameCounter = c.frame;
    hxRenderLayerTargets t;
    c.layer->getTargets(&t);
    EXPECT_EQ(t.viewport.x, 4.0f);
    EXPECT_EQ(t.viewport.width, 1334.0f);
    EXPECT_EQ(t.sceneViewport.x, c.sceneX);
    EXPECT_EQ(t.sceneViewport.width, c.sceneWidth);
    EXPECT_EQ(t.colorTarget, c.target);
    EXPECT_EQ(t.colorSource, c.source);
    EXPECT_EQ(t.depthStencil, c.layer->depthTargets[c.frame % 3]);
    EXPECT_EQ(t.readOnlyDepthStencil, c.layer->readOnlyDepthTargets[c.frame % 3]);
    EXPECT_EQ(t.depthView, c.layer->depthViews[c.frame % 3]);
    EXPECT_NE(t.depthStencil, nullptr);
  }
}

TEST_F(RenderLayer, TheDepthBufferCyclesInThreesAndTheParityInTwosOverSixFrames) {
  // Flags 7 give depth, off-screen and a graph; creation's commands are drained before the frames.
  hxGfxRenderLayer* layer = create(7);
  engine->drainRenderCommands();
  std::vector<uint32_t> depthIndices, parities;
  // Each frame is begun, read and advanced. advanceFrame shifts frameValues and cameras from slot
  // 0 into slot 1 and from 1 into 2, and clears the 3D-frame bit and historyReset.
  for (uint32_t frame = 0; frame < 12; ++frame) {
    beginRenderLayer(engine.get(), layer);
    EXPECT_EQ(engine->currentRenderLayer, layer);
    layer->frameValues[0] = float(frame);
    layer->cameras[0].fov = float(frame);
    hxRenderLayerTargets t;
    layer->getTargets(&t);
    for (uint32_t i = 0; i < 3; ++i)
      if (t.depthStencil == layer->depthTargets[i]) depthIndices.push_back(i);
    parities.push_back(layer->frameCounter % 2);
    layer->advanceFrame();
    EXPECT_EQ(layer->mode & RenderLayerMode3DFrame, 0u);
    EXPECT_EQ(layer->historyReset, 0u);
    EXPECT_EQ(layer->frameValues[1], float(frame));
    EXPECT_EQ(layer->cameras[1].fov, float(frame));
    // Slot 2 has nothing shifted into it until the second frame.
    if (frame > 0) {
      EXPECT_EQ(layer->frameValues[2], float(frame - 1));
      EXPECT_EQ(layer->cameras[2].fov, float(frame - 1));
    }
  }
  EXPECT_EQ(depthIndices, (std::vector<uint32_t>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}));
  EXPECT_EQ(parities, (std::vector<uint32_t>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
  // The depth set (frameCounter % 3) and parity (% 2) stay in step, and twelve advances bring the
  // counter back to 0, as a counter wrapping at six would.
  EXPECT_EQ(layer->frameCounter, 0u);
}

TEST_F(RenderLayer, OverlayGroupsInsideA3DFrameRecordNothing) {
  // The mode bit follows into on begin even though nothing is recorded, and end clears it either
  // way.
  for (uint32_t into : {0u, 1u}) {
    SCOPED_TRACE(into);
    hxGfxRenderLayer* layer = create(3);
    beginRenderLayer(engine.get(), layer);
    // beginRenderLayer has opened a 3D frame, so neither recorder may add commands.
    const uint64_t before = engine->recordingList->size;
    layer->recordOverlayBegin(into, engine->recordingAllocator, engine->recordingList);
    EXPECT_EQ(layer->mode & RenderLayerModeOverlayOffScreen, into ? uint32_t(RenderLayerModeOverlayOffScreen) : 0u);
    layer->recordOverlayEnd(engine->recordingList);
    EXPECT_EQ(engine->recordingList->size, before);
    EXPECT_EQ(layer->mode & RenderLayerModeOverlayOffScreen, 0u);
  }
}

TEST_F(RenderLayer, AnOverlayGroupDrawsOnTheColourTargetOrThroughTheOffScreenTarget) {
  hxGfxRenderLayer* layer = create(3);
  nameViews(layer);
  // Drained so the replay holds only the overlay group.
  engine->drainRenderCommands();
  layer->recordOverlayBegin(0, engine->recordingAllocator, engine->recordingList);
  layer->recordOverlayEnd(engine->recordingList);
  // With into 0, drawing goes straight to the colour target at the full 1334x750 viewport. End
  // only unbinds eight render targets and eight resources on each of the five stages.
  EXPECT_EQ(replayAndClear(),
            "setViewports(1,[0,0,1334,750,0,1])\n"
            "setRenderTargets(1,[color],-)\n"
            "setRasterizerState(rs1)\n"
            "setDepthStencilState(dss3,0xffffffff)\n"
            "setRenderTargets(8,[-,-,-,-,-,-,-,-],-)\n"
            "setShaderResources(vs,0,8,[-,-,-,-,-,-,-,-])\n"
            "setShaderResources(ds,0,8,[-,-,-,-,-,-,-,-])\n"
            "setShaderResources(hs,0,8,[-,-,-,-,-,-,-,-])\n"
            "setShaderResources(gs,0,8,[-,-,-,-,-,-,-,-])\n"
            "setShaderResources(ps,0,8,[-,-,-,-,-,-,-,-])\n");

  layer->recordOverlayBegin(1, engine->recordingAllocator, engine->recordingList);
  layer->recordOverlayEnd(engine->recordingList);
  EXPECT_EQ(layer->mode & RenderLayerModeOverlayOffScreen, 0u);
  const std::string logged = replayAndClear();
  // With into 1, the off-screen target is cleared and bound at 864x480 with read-only depth set 0.
  // End composites it onto color: the gamma pixel shader reads offSrc at slot 15 in a four-vertex
  // draw, and the slot is then unbound.
  EXPECT_EQ(callsOf(logged),
            (std::vector<std::string>{"setViewports",
                                      "map",
                                      "unmap",
                                      "clearRenderTargetView",
                                      "setRenderTargets",
                                      "setRasterizerState",
                                      "setDepthStencilState",
                                      "setViewports",
                                      "setRenderTargets",
                                      "setRasterizerState",
                                      "setDepthStencilState",
                                      "setBlendState",
                                      "setVertexBuffers",
                                      "setInputLayout",
                                      "setPrimitiveTopology",
                                      "setVertexShader",
                                      "setHullShader",
                                      "setDomainShader",
                                      "setGeometryShader",
                                      "setPixelShader",
                                      "setShaderResources",
                                      "draw",
                                      "setShaderResources",
                                      "setRenderTargets",
                                      "setShaderResources",
                                      "setShaderResources",
                                      "setShaderResources",
                                      "setShaderResources",
                                      "setShaderResources"}))
      << logged;
  for (const char* line :
       {"setViewports(1,[0,0,864,480,0,1])\n", "clearRenderTargetView(off,[0,0,0,0])\n",
        "setRenderTargets(1,[off],ro0)\n", "setDepthStencilState(dss2,0xffffffff)\n",
        "setBlendState(bs2,[0,0,0,0],0xffffffff)\n", "setPixelShader(gamma.pso)\n",
        "setShaderResources(ps,15,1,[offSrc])\n", "draw(4,0)\n", "setShaderResources(ps,15,1,[-])\n"})
    EXPECT_NE(logged.find(line), std::string::npos) << line << logged;
}

TEST_F(RenderLayer, TheTransparentPassAccumulatesAndTheCompositeWritesTheAlternateTarget) {
  struct Case {
    uint32_t flags;
    const char* viewport;
    const char* sources;
    size_t draws;
  };
  // frameCounter 4 picks depth set 4 % 3 = 1, hence ro1. Flags 3 accumulate at the off-screen size
  // and read the off-screen scene. Flags 9 have no off-screen target, so they use the full
  // viewport, read the colour target and need a second draw to copy alt back onto color.
  const Case cases[] = {
      {3, "setViewports(1,[0,0,864,480,0,1])", "setShaderResources(ps,15,2,[offSrc,transSrc])", 1},
      {9, "setViewports(1,[0,0,1334,750,0,1])", "setShaderResources(ps,15,2,[colorSrc,transSrc])", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    hxGfxRenderLayer* layer = create(c.flags);
    nameViews(layer);
    layer->frameCounter = 4;
    engine->drainRenderCommands();
    // Begin clears the transparency target to (0,0,0,1) and binds it over read-only depth, using
    // blend state 7 and depth-stencil state 2.
    layer->recordTransparentPassBegin(engine->recordingAllocator, engine->recordingList);
    const std::string begin = replayAndClear();
    EXPECT_EQ(callsOf(begin), (std::vector<std::string>{"setViewports", "map", "unmap", "setDepthStencilState",
                                                        "setBlendState", "clearRenderTargetView",
                                                        "setRenderTargets"}))
        << begin;
    EXPECT_EQ(linesStarting(begin, "setViewports")[0], c.viewport);
    EXPECT_NE(begin.find("setDepthStencilState(dss2,0x0)\nsetBlendState(bs7,[0,0,0,0],0xffffffff)\n"
                         "clearRenderTargetView(trans,[0,0,0,1])\nsetRenderTargets(1,[trans],ro1)\n"),
              std::string::npos)
        << begin;

    // The composite switches the layer to its alternate colour target. It clears alt, binds it,
    // and reads the scene and transparency views together at slot 15.
    layer->recordTransparentComposite(engine->recordingList);
    EXPECT_EQ(layer->mode & RenderLayerModeAlternateColor, uint32_t(RenderLayerModeAlternateColor));
    const std::string composite = replayAndClear();
    EXPECT_EQ(linesStarting(composite, "draw(").size(), c.draws) << composite;
    EXPECT_EQ(linesStarting(composite, "setShaderResources(ps,15,2,[")[0], c.sources);
    EXPECT_EQ(linesStarting(composite, "setRenderTargets").back(), "setRenderTargets(1,[alt],ro1)");
    EXPECT_EQ(composite.find("setBlendState(bs0,[0,0,0,0],0xffffffff)\nclearRenderTargetView(alt,[0,0,0,1])\n"
                             "setRenderTargets(1,[alt],-)\n"),
              0u)
        << composite;
    EXPECT_NE(composite.find("setPixelShader(transparentComposite.pso)"), std::string::npos);
    if (c.draws == 2) {
      EXPECT_NE(composite.find("setRenderTargets(1,[color],-)\nsetShaderResources(ps,15,1,[altSrc])\n"),
                std::string::npos)
          << composite;
      EXPECT_NE(composite.find("setPixelShader(none.pso)"), std::string::npos);
    }
  }
}

TEST_F(RenderLayer, ALayerWithoutItsTargetsRecordsNoClearOfANullView) {
  // Flags 0 make no off-screen, alternate or transparency targets, so every recorder meets null
  // views.
  hxGfxRenderLayer* layer = create(0);
  engine->drainRenderCommands();
  layer->recordTransparentPassBegin(engine->recordingAllocator, engine->recordingList);
  layer->recordTransparentComposite(engine->recordingList);
  layer->recordOverlayBegin(1, engine->recordingAllocator, engine->recordingList);
  const std::string logged = replayAndClear();
  EXPECT_EQ(logged.find("clearRenderTargetView"), std::string::npos) << logged;
  EXPECT_NE(logged.find("setRenderTargets(1,[-],-)"), std::string::npos) << "null bindings stay: they unbind";
  // End closes the overlay group opened above; its commands are discarded.
  layer->recordOverlayEnd(engine->recordingList);
  engine->recordingList->clear();
}

TEST_F(RenderLayer, TheClearRecordersRecordOneCommandPerViewTheLayerHas) {
  struct Case {
    uint32_t flags;
    uint64_t colorClears, depthClears;
  };
  // The colour target is always cleared, and the off-screen target too with flag 2; flag 8's
  // alternate target is not cleared. A depth clear needs flag 1.
  const Case cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 2, 0}, {3, 2, 1}, {8, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    hxGfxRenderLayer* layer = create(c.flags);
    nameViews(layer);
    // Frame 5 selects depth set 5 % 3 = 2, which is named d2 for the log.
    layer->frameCounter = 5;
    if (layer->depthTargets[2]) layer->depthTargets[2]->setName("d2");
    engine->drainRenderCommands();
    recordClearColor(engine.get(), layer, 0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_EQ(engine->recordingList->size, c.colorClears);
    const std::string colors = replayAndClear();
    EXPECT_EQ(linesStarting(colors, "clearRenderTargetView").back(), "clearRenderTargetView(color,[0.25,0.5,0.75,1])");
    if (c.colorClears == 2) {
      // The off-screen clear comes first and the colour target's clear last.
      EXPECT_EQ(colors.find("clearRenderTargetView(off,[0.25,0.5,0.75,1])"), 0u) << colors;
    }

    // clearColor writes to the list it is given, leaving the engine's recording list empty.
    auto own = std::make_unique<hxRenderCommandList>(&engine->heapB);
    clearColor(engine.get(), layer, 0, 0, 0, 0, own.get());
    EXPECT_EQ(own->size, c.colorClears);
    EXPECT_EQ(engine->recordingList->size, 0u);

    // This goes to the engine's recording list, on the current frame's depth view, with depth 1.0
    // and stencil 7.
    clearDepthStencil(engine.get(), layer, 1.0f, 7);
    EXPECT_EQ(engine->recordingList->size, c.depthClears);
    if (c.depthClears) {
      EXPECT_EQ(replayAndClear(), "clearDepthStencilView(d2,3,1,7)\n");
    }
  }
}

TEST_F(RenderLayer, A2DGroupBindsTheSharedBlocksTheCameraAndThePalette) {
  // The camera lives on heapA and is destroyed at the end.
  hxGfxRenderLayer* layer = create(1);
  hxGfxCamera* camera = hxGfxCamera::create(&engine->heapA);
  layer->setupScreenCamera(camera);
  engine->drainRenderCommands();
  beginRenderLayer2D(engine.get(), layer, camera, 0);
  EXPECT_EQ(engine->currentCamera, camera);
  std::vector<hxRenderExecutor> executors;
  for (const hxRenderCommand& command : *engine->recordingList) executors.push_back(command.executor);
  // The order is viewport, targets, rasterizer state, depth-stencil state, constant-buffer
  // binding, two uploads, then the vertex-stage resources.
  EXPECT_EQ(executors, (std::vector<hxRenderExecutor>{execSetViewports, execSetRenderTargets, execSetRasterizerState,
                                                      execSetDepthStencilState, execSetConstantBuffers,
                                                      execUploadConstantBuffer, execUploadConstantBuffer,
                                                      execSetVSShaderResources}));
  engine->recordingList->clear();
  log.clear();
  // Without a camera, the two uploads are dropped, six commands remain, a warning is logged and no
  // camera is current.
  beginRenderLayer2D(engine.get(), layer, nullptr, 0);
  EXPECT_EQ(engine->recordingList->size, 6u) << "no camera: its two blocks are left out";
  EXPECT_TRUE(log.contains("without a camera"));
  EXPECT_EQ(engine->currentCamera, nullptr);
  engine->recordingList->clear();
  // The screen camera puts pixel (0, 0) at the top left and (width, height) at the bottom right.
  const Vector3 topLeft = hxTransformPoint({0, 0, 0}, camera->proj);
  const Vector3 bottomRight = hxTransformPoint({1334, 750, 0}, camera->proj);
  EXPECT_FLOAT_EQ(topLeft.x, -1.0f);
  EXPECT_FLOAT_EQ(topLeft.y, 1.0f);
  EXPECT_FLOAT_EQ(bottomRight.x, 1.0f);
  EXPECT_FLOAT_EQ(bottomRight.y, -1.0f);
  hxGfxCamera::destroy(&engine->heapA, camera);
}

TEST_F(RenderLayer, AResizeRebuildsTheSameLayerAroundTheSameGraph) {
  // Viewport 667x375 at (100, 50) in a 1334x750 layer, so the off-screen size starts at 416 by
  // 224.
  hxGfxRenderLayer* layer = create(7, 667, 375, 0.65f, 1334, 750, 100, 50);
  hxPostProcessGraph* graph = layer->postProcess;
  ASSERT_NE(graph, nullptr);
  graph->buildDefaultBloom();
  const uint64_t entries = graph->pool.targets.size;
  // Cleared so that a reset raised by the resize can be seen.
  layer->historyReset = 0;
  hxGpuTexture2D* oldOffScreen = layer->offScreen.texture;

  // A zero size is ignored.
  log.clear();
  // A zero width leaves the width, the off-screen texture and historyReset unchanged.
  resizeRenderLayer(engine.get(), layer, &colorView, nullptr, 0, 1500);
  EXPECT_TRUE(log.contains("is ignored"));
  EXPECT_EQ(layer->width, 1334u);
  EXPECT_EQ(layer->offScreen.texture, oldOffScreen);
  EXPECT_EQ(layer->historyReset, 0u);

  engine->drainRenderCommands();
  // Doubling the size doubles the viewport to (200, 100, 1334, 750), so the off-screen size
  // becomes 864 by 480. A null source is passed, so colorSource becomes null.
  resizeRenderLayer(engine.get(), layer, &colorView, nullptr, 2668, 1500);
  EXPECT_EQ(layers.back(), layer);
  EXPECT_EQ(layer->postProcess, graph) << "the same graph object";
  EXPECT_EQ(layer->flags, 3u) << "bit 4 is dropped";
  EXPECT_EQ(layer->width, 2668u);
  EXPECT_EQ(layer->colorSource, nullptr);
  EXPECT_EQ(layer->viewport.x, 200.0f);
  EXPECT_EQ(layer->viewport.y, 100.0f);
  EXPECT_EQ(layer->viewport.width, 1334.0f);
  EXPECT_EQ(layer->viewport.height, 750.0f);
  EXPECT_EQ(layer->offScreenWidth, 864u);
  EXPECT_EQ(layer->offScreenHeight, 480u);
  // The graph is resized in place. Its pool keeps the same number of targets, each at the new size
  // over its divisor, with textures at least one texel wide.
  EXPECT_EQ(graph->width, 864u);
  EXPECT_EQ(graph->height, 480u);
  EXPECT_EQ(graph->pool.targets.size, entries);
  for (hxRenderTarget* t : graph->pool.targets) {
    EXPECT_EQ(t->width, 864u / t->divisor);
    EXPECT_EQ(t->height, 480u / t->divisor);
    ASSERT_NE(t->texture, nullptr);
    EXPECT_EQ(t->texture->desc().width, std::max(1u, 864u / t->divisor));
  }
  EXPECT_EQ(layer->historyReset, 1u);
  EXPECT_EQ(layer->mode, uint32_t(RenderLayerModeTemporalAA));
  EXPECT_EQ(layer->offScreen.texture->desc().width, 864u);
}

TEST_F(RenderLayer, AResizeOfALayerMadeAtSizeZeroKeepsItsViewportCoordinates) {
  // With a 0x0 size there is nothing to scale the 64x32 viewport at (8, 4) from, so resizing to
  // 640x360 leaves it as it was.
  hxGfxRenderLayer* layer = create(0, 64, 32, 1.0f, 0, 0, 8, 4);
  resizeRenderLayer(engine.get(), layer, &colorView, nullptr, 640, 360);
  EXPECT_EQ(layer->width, 640u);
  EXPECT_EQ(layer->viewport.x, 8.0f);
  EXPECT_EQ(layer->viewport.y, 4.0f);
  EXPECT_EQ(layer->viewport.width, 64.0f);
  EXPECT_EQ(layer->viewport.height, 32.0f);
}

TEST_F(RenderLayer, ABloomLayerResizedFromTheSmallestSizeSkipsTheNodesThePoolCannotServe) {
  // The bloom chain is built while the off-screen size is 32x32, and the layer is then grown to
  // 864x480.
  hxGfxRenderLayer* layer = create(7, 32, 32, 1.0f, 32, 32);
  ASSERT_EQ(layer->offScreenWidth, 32u);
  layer->postProcess->buildDefaultBloom();
  engine->drainRenderCommands();
  resizeRenderLayer(engine.get(), layer, &colorView, nullptr, 864, 480);
  ASSERT_EQ(layer->offScreenWidth, 864u);
  ASSERT_EQ(layer->offScreenHeight, 480u);
  nameViews(layer);
  log.clear();
  hxRenderLayerTargets targets;
  layer->getTargets(&targets);
  // Running the graph records the chain. A 13 x 7 target, which is 864/64 by 480/64 rounded down,
  // cannot be served by the pool, so that step is logged and skipped.
  layer->postProcess->execute(&layer->cameras[0], layer->width, layer->height, layer->colorTarget,
                              layer->offScreen.view, targets.depthStencil, targets.readOnlyDepthStencil,
                              targets.depthView, nullptr, engine->recordingAllocator, &engine->shared, &targets,
                              engine->recordingList);
  EXPECT_TRUE(log.contains("no free 13 x 7 target"));
  // Every pool target is handed back after execution.
  for (hxRenderTarget* t : layer->postProcess->pool.targets) EXPECT_EQ(t->useCount, 0u);
  const std::string logged = replayAndClear();
  const std::vector<std::string> viewports = linesStarting(logged, "setViewports");
  // Twelve passes without the 13 x 7 step: down through 216x120, 108x60, 27x15 and 6x3, back up
  // through 54x30 and 216x120, ending at 864x480 on color.
  const char* sizes[] = {"216,120", "108,60",  "108,60",  "27,15",   "27,15", "6,3",
                         "6,3",     "54,30",   "54,30",   "216,120", "216,120", "864,480"};
  ASSERT_EQ(viewports.size(), 12u) << logged;
  for (size_t i = 0; i < viewports.size(); ++i)
    EXPECT_EQ(viewports[i], std::string("setViewports(1,[0,0,") + sizes[i] + ",0,1])");
  EXPECT_EQ(linesStarting(logged, "draw(").size(), 12u);
  EXPECT_EQ(linesStarting(logged, "setRenderTargets").back(), "setRenderTargets(1,[color],-)");
}

TEST_F(RenderLayer, DestroyingABloomLayerLeavesNoDeviceObjectNoPassAndNoHeapBlock) {
  hxHeapStats before{};
  // Free bytes on heapA before the layer exists, to compare once it is destroyed.
  ASSERT_TRUE(hxHeapVerify(&engine->heapA, &before));
  hxGfxRenderLayer* layer = create(15);
  layer->postProcess->buildDefaultBloom();
  layer->postProcess->buildDefaultBloom();  // the first chain is cut off but still owned
  EXPECT_GT(hxGaussianBlurConstants.instanceCount, 0u);
  // Made current so its destruction can be seen to clear currentRenderLayer.
  beginRenderLayer(engine.get(), layer);
  // Taken out of layers so TearDown does not destroy it a second time.
  layers.clear();
  destroy(layer);
  EXPECT_EQ(engine->currentRenderLayer, nullptr);
  EXPECT_EQ(hxGpuLiveObjectTotal(), liveAtStart);
  EXPECT_EQ(hxGaussianBlurConstants.instanceCount + hxBrightConstants.instanceCount, 0u);
  hxHeapStats after{};
  ASSERT_TRUE(hxHeapVerify(&engine->heapA, &after));
  EXPECT_EQ(after.freeBytes, before.freeBytes);
}

}  // namespace
