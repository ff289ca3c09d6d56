// The GfxEngine and GfxRenderLayer classes against a started graphics engine over the device
// stand-in (no window) with a render scene: a whole frame recorded from Lua against the same
// frame of native calls, the device objects' formats, releases and injected refusals, the
// wire-frame switch, layers and their viewports, every object created and destroyed again, and
// the fallbacks of missing or wrong objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/render/scene/forward_renderer.h"
#include "engine/render/scene/postprocess/post_process_graph.h"
#include "engine/render/scene/render_layer.h"
#include "engine/render/scene/scene_render.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "tests/support/script_host.h"
#include "tests/render/scene/scene_frame.h"

namespace {

// Fixture joining the scene frame's started engine and render scene with a Lua host. Scripts see
// the engine as global E, the scene as global scene, and the two classes as G and L. A chunk that
// returns nothing yields an empty string from run.
class GfxEngineClass : public SceneFrame, protected TestScriptHost {
 protected:
  // Every listed shader file is written under its name plus "_hlsl" before SceneFrame::SetUp runs.
  // The Lua host starts only after that base set-up has passed.
  void SetUp() override {
    const std::string base = "engine/shaders/material";
    for (const char* suffix : hxShaderSetVertexSuffixes) write(base + suffix + "_hlsl", shaderFile(suffix));
    for (const hxShaderSetPixelVariant& p : hxShaderSetPixelVariants) write(base + p.suffix + "_hlsl", shaderFile(p.suffix));
    for (const char* name : kLayerShaderNames) write(std::string(name) + "_hlsl", shaderFile(name));
    for (const char* name : {"engine/shaders/shadowFilterESM.vso", "engine/shaders/shadowFilterESM.pso"})
      write(std::string(name) + "_hlsl", shaderFile(name));
    SceneFrame::SetUp();
    // A fatal failure in the base set-up stops here, so nothing below runs on a half-made frame.
    if (HasFatalFailure()) return;
    // The forward renderer is registered before any script runs, so any test can ask for
    // G.RendererTypeForward.
    hxRegisterForwardRenderer(engine.get());
    ASSERT_TRUE(startHost());
    setGlobal("E", engine.get());
    setGlobal("scene", scene);
    // texture() fills every createTexture2D argument except size, format and bind flags with fixed
    // values. target() returns the colour view together with its texture, because each test must
    // destroy both itself.
    ASSERT_EQ(run("G = GfxEngine L = GfxRenderLayer "
                  "function texture(w, h, format, bind) "
                  "  return G.createTexture2D(E, w, h, 1, 1, format, 1, 0, G.UsageDefault, bind, 0, 0, 7, 8, 9) end "
                  "function target(w, h) "
                  "  local t = texture(w, h, G.FormatR8G8B8A8Unorm, G.BindFlagRenderTarget + G.BindFlagShaderResource) "
                  "  return G.createRenderTargetView2D(E, t, G.FormatR8G8B8A8Unorm, 0), t end"),
              "");
  }
  // The host is stopped before the scene frame is torn down. The presenter is reset because the
  // swap-chain test installs its own.
  void TearDown() override {
    stopHost();
    hxGpuSetPresenter(nullptr);
    SceneFrame::TearDown();
  }

  // Reads a Lua global as a userdata pointer, giving nullptr when the global holds no userdata,
  // and pops it so the Lua stack is left as found.
  template <typename T>
  T* global(const char* name) {
    lua_getglobal(host.L, name);
    T* pointer = static_cast<T*>(lua_touserdata(host.L, -1));
    lua_pop(host.L, 1);
    return pointer;
  }
  // Verifies heap A and returns its free bytes; a failed verification counts as a non-fatal
  // failure. Tests compare the value before and after a group of calls to show that nothing was
  // left allocated.
  uint64_t heapAFree() {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(&engine->heapA, &stats));
    return stats.freeBytes;
  }
  // Lists the executor of each recorded command in order. Two frames compare equal when they
  // record the same executors in the same order, whatever arguments the commands carry.
  std::vector<hxRenderExecutor> recordedExecutors() const {
    std::vector<hxRenderExecutor> out;
    for (uint64_t i = 0; i < engine->recordingList->size; ++i) out.push_back(engine->recordingList->data[i].executor);
    return out;
  }
};

TEST_F(GfxEngineClass, ALuaFrameRecordsWhatTheSameNativeCallsRecordAndFlushes) {
  // Two nodes at different depths and a main light give the frame draws to record.
  node(table("opaque"), 0, 0, -5);
  node(table("sorted"), 1, 0, -6, true);
  mainLight();
  // The camera looks from the origin down negative Z. The layer covers the whole 640 by 360 target
  // with flags 3, and both objects are checked before the frame uses them.
  ASSERT_EQ(run("view = G.createRenderView(E) cam = G.createCamera(E) renderer = G.createRenderer(E, "
                "G.RendererTypeForward) rtv, tex = target(640, 360) "
                "GfxCamera.setLookAt(cam, Vector3.create(0, 0, 0), Vector3.create(0, 0, -1), Vector3.create(0, 1, 0)) "
                "GfxCamera.setPerspectiveProjection(cam, 60, 1.5, 0.1, 1000) "
                "layer = G.createRenderLayer(E, rtv, 640, 360, 0, 0, 640, 360, 3, 1, 1) "
                "return view ~= nil, layer ~= nil"),
            "true,true");
  // The Lua frame adds the view and scene between beginAdd and endAdd. It then records two clears,
  // one layer and one render call between beginRender and endRender.
  ASSERT_EQ(run("G.setRenderView(view, cam, cam) G.beginAdd(E, view) G.addScene(E, scene) G.endAdd(E) "
                "G.beginRender(E) G.clearColor(E, layer, 0.1, 0.1, 0.1, 0) G.clearDepthStencil(E, layer, 1, 0) "
                "G.beginRenderLayer(E, layer) G.render(E, renderer, 2, 0.5) G.endRenderLayer(E) G.endRender(E)"),
            "");
  const std::vector<hxRenderExecutor> fromLua = recordedExecutors();
  EXPECT_GT(fromLua.size(), 20u);
  // Swapping moves the recorded commands to the executing list; the flush from Lua then runs and
  // empties that list.
  engine->swapRenderCommandLists();
  ASSERT_EQ(run("G.flushRenderCommands(E)"), "");
  EXPECT_EQ(engine->executingList->size, 0u);
  // The flush reached the device: draws were made and none were refused. On failure the device's
  // last error is printed.
  EXPECT_GT(gpu()->drawCount(), 0u);
  EXPECT_EQ(gpu()->failedDrawCount(), 0u) << gpu()->lastError();
  // The lists are drained so the native frame below records into an empty list and can be compared
  // command for command.
  engine->drainRenderCommands();

  // The same frame from native calls, into a layer made the same way.
  auto* lua = global<hxGfxRenderLayer>("layer");
  auto* renderer = global<hxRenderer>("renderer");
  auto* luaCamera = global<hxGfxCamera>("cam");
  // Same size, viewport, flags and scales as the Lua createRenderLayer call.
  hxGfxRenderLayer* layer = createRenderLayer(engine.get(), &lua->colorTarget, nullptr, 640, 360, 0, 0, 640, 360,
                                              3, 1.0f, 1.0f);
  ASSERT_NE(layer, nullptr);
  setRenderView(engine.get(), view, *luaCamera, *luaCamera);
  // beginAdd takes an array of views; here it holds just the fixture's view.
  hxRenderView* views[1] = {view};
  beginAdd(engine.get(), views);
  addScene(engine.get(), scene);
  endAdd(engine.get());
  beginRender(engine.get());
  recordClearColor(engine.get(), layer, 0.1f, 0.1f, 0.1f, 0.0f);
  clearDepthStencil(engine.get(), layer, 1.0f, 0);
  beginRenderLayer(engine.get(), layer);
  // The four trailing nulls fill the arguments that the Lua render call does not pass.
  render(engine.get(), renderer, 2.0f, 0.5f, nullptr, nullptr, nullptr, nullptr);
  endRenderLayer(engine.get());
  endRender(engine.get());
  EXPECT_EQ(recordedExecutors(), fromLua);
  engine->drainRenderCommands();
  // destroyRenderLayer releases what the native layer holds. The layer's own memory came from heap
  // A and is freed here by the caller.
  destroyRenderLayer(engine.get(), layer);
  hxFree(&engine->heapA, layer);
  // The Lua objects go last, the layer before the view and texture under it.
  EXPECT_EQ(run("G.destroyRenderLayer(E, layer) G.destroyRenderTargetView(rtv) G.destroyTexture2D(tex) "
                "G.destroyRenderer(E, renderer) G.destroyCamera(E, cam) G.destroyRenderView(E, view)"),
            "");
}

// The value the presenter reports. False makes swapChainPresent return false, as for an occluded
// window.
bool gShown = true;
// Installed as the device's presenter; it ignores every argument and answers gShown.
bool presenter(void*, const void*, uint32_t, uint32_t, uint32_t, uint32_t, uint64_t) { return gShown; }

TEST_F(GfxEngineClass, SwapChainsPresentConvertAndLeaveFullScreenBeforeTheirRelease) {
  hxGpuSetPresenter(presenter);
  // Only its address is used, as the window passed to createSwapChain.
  int window = 0;
  setGlobal("window", &window);
  // Two buffers of format 28; the first present succeeds.
  ASSERT_EQ(run("chain = G.createSwapChain(E, window, 64, 32, 2, 28) return G.swapChainPresent(chain, 0, 0)"), "true");
  gShown = false;
  EXPECT_EQ(run("return G.swapChainPresent(chain, 0, 0)"), "false");  // occluded
  gShown = true;
  // Exactly one present fails with a removed device. The call right after reports false, and the
  // one after that succeeds again.
  hxGpuInjectFault(hxGpuFaultPresent, 1, hxGpuErrorDeviceRemoved);
  EXPECT_EQ(run("return G.swapChainPresent(chain, 0, 0)"), "false");
  EXPECT_EQ(run("return G.swapChainPresent(chain, 0, 0)"), "true");

  // 85 becomes 28 on creation and 86 stays; a resize describes both as 28.
  struct Case {
    // The format asked for, the format the new chain describes, and the format its back buffer
    // describes after a resize that asks for the same value again.
    uint32_t format, created, resized;
  };
  // For example, 86 is kept when the chain is created but reads 28 on the back buffer after the
  // resize.
  for (const Case& c : {Case{85, 28, 28}, Case{86, 86, 28}, Case{29, 29, 29}}) {
    const std::string f = std::to_string(c.format);
    ASSERT_EQ(run("c = G.createSwapChain(E, nil, 64, 32, 2, " + f + ") return c ~= nil"), "true");
    auto* holder = global<hxSwapChain>("c");
    EXPECT_EQ(holder->swapChain->desc().bufferDesc.format, c.created) << f;
    // The resize passes the asked-for format again with mode switching allowed, then fetches the
    // back buffer.
    run("G.swapChainResizeBuffer(c, 2, 128, 64, " + f +
        ", G.SwapChainAllowModeSwitch) b = G.swapChainGetBackBuffer(c)");
    auto* buffer = global<hxGpuTexture2D>("b");
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->desc().format, c.resized) << f;
    EXPECT_EQ(buffer->desc().width, 128u);
    // The back buffer is released before its chain.
    run("G.destroyTexture2D(b) G.destroySwapChain(E, c)");
  }

  // Full-screen state is left before the chain is released.
  hxGpuSwapChain* raw = global<hxSwapChain>("chain")->swapChain;
  raw->setFullscreenState(true, nullptr);
  raw->addRef();
  EXPECT_EQ(run("G.destroySwapChain(E, chain)"), "");
  // The destroy took the chain out of full screen before releasing it.
  EXPECT_FALSE(raw->fullscreen());
  // The extra reference was the last one left, so the destroy released every reference it held.
  EXPECT_EQ(raw->release(), 0u);
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindSwapChain), 0u);
}

TEST_F(GfxEngineClass, TexturesAndViewsDescribeTheirFormatsAndAnyDestroyNameReleasesAny) {
  struct Case {
    uint32_t format, described;
  };
  // Formats 85 and 86 both describe as 28 on textures and views, while 29 stays 29.
  for (const Case& c : {Case{85, 28}, Case{86, 28}, Case{29, 29}}) {
    const std::string f = std::to_string(c.format);
    ASSERT_EQ(run("t = texture(16, 16, " + f + ", G.BindFlagRenderTarget + G.BindFlagShaderResource) "
                  "r = G.createRenderTargetView2D(E, t, " + f + ", 0) "
                  "s = G.createShaderResourceView2D(E, t, " + f + ", 0, 1) return t ~= nil, r ~= nil, s ~= nil"),
              "true,true,true")
        << f;
    EXPECT_EQ(global<hxGpuTexture2D>("t")->desc().format, c.described) << f;
    EXPECT_EQ(global<hxGpuRenderTargetView>("r")->desc().format, c.described) << f;
    EXPECT_EQ(global<hxGpuShaderResourceView>("s")->desc().format, c.described) << f;
    // The destroy names here do not match the kinds they release, which the class accepts.
    run("G.destroyShaderResourceView(r) G.destroyTexture2D(s) G.destroyDepthStencilView2D(t)");
  }
  // Depth views keep their format as given.
  ASSERT_EQ(run("d = texture(16, 16, G.FormatR24G8Typeless, G.BindFlagDepthStencil) "
                "v = G.createDepthStencilView2D(E, d, G.FormatD24UnormS8Uint, G.DepthStencilViewFlagReadOnlyDepth, 0) "
                "return v ~= nil"),
            "true");
  EXPECT_EQ(global<hxGpuDepthStencilView>("v")->desc().format, 45u);
  // The read-only depth flag reads back in the view's description as 1.
  EXPECT_EQ(global<hxGpuDepthStencilView>("v")->desc().flags, 1u);

  // Every destroy name on every kind of texture and view.
  const uint32_t before = hxGpuLiveObjectTotal();
  // Each pass makes a texture with a colour view and a shader-resource view, plus a depth texture
  // with its view. It then releases all five with one destroy name, views before textures.
  for (const char* name :
       {"destroyRenderTargetView", "destroyTexture2D", "destroyDepthStencilView2D", "destroyShaderResourceView"}) {
    const std::string d = std::string("G.") + name;
    EXPECT_EQ(run("local t = texture(8, 8, 28, 8 + 32) local r = G.createRenderTargetView2D(E, t, 28, 0) "
                  "local s = G.createShaderResourceView2D(E, t, 28, 0, 1) "
                  "local z = texture(8, 8, 44, 64) local v = G.createDepthStencilView2D(E, z, 45, 0, 0) " +
                  d + "(r) " + d + "(s) " + d + "(v) " + d + "(t) " + d + "(z)"),
              "")
        << name;
    EXPECT_EQ(hxGpuLiveObjectTotal(), before) << name;
  }
  run("G.destroyDepthStencilView2D(v) G.destroyTexture2D(d)");
}

TEST_F(GfxEngineClass, EachRefusedCreationGivesNullLoggedAndKeepsNothing) {
  // This texture is made before the baselines, so the view cases have something to view and the
  // counts exclude it.
  ASSERT_EQ(run("t = texture(8, 8, 28, 8 + 32 + 64) return t ~= nil"), "true");
  const uint64_t heapA = heapAFree();
  const uint32_t live = hxGpuLiveObjectTotal();
  struct Case {
    hxGpuFault fault;
    const char* call;
  };
  // hxGpuFaultCount marks the one case with no injected fault: a renderer of type 1 is refused
  // without any device fault.
  const Case cases[] = {
      {hxGpuFaultCreateTexture2D, "texture(8, 8, 28, 8)"},
      {hxGpuFaultCreateRenderTargetView, "G.createRenderTargetView2D(E, t, 28, 0)"},
      {hxGpuFaultCreateShaderResourceView, "G.createShaderResourceView2D(E, t, 28, 0, 1)"},
      {hxGpuFaultCreateDepthStencilView, "G.createDepthStencilView2D(E, t, 28, 0, 0)"},
      {hxGpuFaultCreateSwapChain, "G.createSwapChain(E, nil, 64, 64, 2, 28)"},
      {hxGpuFaultCount, "G.createRenderer(E, 1)"},
  };
  for (const Case& c : cases) {
    log.clear();
    // A count of 1 makes only the next creation of that kind fail.
    if (c.fault != hxGpuFaultCount) hxGpuInjectFault(c.fault, 1);
    // The host writes a nil result as "null".
    EXPECT_EQ(run(std::string("return ") + c.call), "null") << c.call;
    EXPECT_GT(log.count(), 0u) << c.call;
    EXPECT_EQ(heapAFree(), heapA) << c.call;
    EXPECT_EQ(hxGpuLiveObjectTotal(), live) << c.call;
  }
  run("G.destroyTexture2D(t)");
}

TEST_F(GfxEngineClass, WireFrameFollowsLuaTruth) {
  // A new renderer starts without wire frame.
  ASSERT_EQ(run("r = G.createRenderer(E, G.RendererTypeForward) return G.rendererGetIsWireFrame(r)"), "false");
  struct Case {
    const char* value;
    const char* on;
  };
  // Lua truth decides: only nil and false switch it off, and 0 switches it on like any other
  // value.
  for (const Case& c : {Case{"0", "true"}, Case{"nil", "false"}, Case{"true", "true"}, Case{"false", "false"},
                        Case{"''", "true"}}) {
    EXPECT_EQ(run(std::string("G.rendererSetIsWireFrame(r, ") + c.value + ") return G.rendererGetIsWireFrame(r)"),
              c.on)
        << c.value;
    // Setting the switch never touches any flag bit but bit 0.
    EXPECT_EQ(global<hxRenderer>("r")->flags & ~1u, 0u);
  }
  run("G.destroyRenderer(E, r)");
}

TEST_F(GfxEngineClass, EveryObjectCreatedFromLuaAndDestroyedLeavesTheCountsWhereTheyWere) {
  // Baselines: heap A's free bytes and the live count of each device object kind.
  const uint64_t heapA = heapAFree();
  std::vector<uint32_t> live;
  for (uint32_t k = 0; k < hxGpuKindCount; ++k) live.push_back(hxGpuLiveObjectCount(hxGpuObjectKind(k)));
  // Creates one object of every kind the class makes, including a back buffer with a view over it
  // and a layer given a default post-process graph. The host writes each returned object as "ptr".
  ASSERT_EQ(run("chain = G.createSwapChain(E, nil, 320, 180, 2, G.FormatB5G6R5Unorm) "
                "back = G.swapChainGetBackBuffer(chain) "
                "bv = G.createRenderTargetView2D(E, back, G.FormatR8G8B8A8Unorm, 0) "
                "renderer = G.createRenderer(E, G.RendererTypeForward) "
                "layer = G.createRenderLayer(E, bv, 320, 180, 0, 0, 320, 180, 7, 1, 1) "
                "G.createDefaultPostProcessGraphForRenderLayer(layer) "
                "view = G.createRenderView(E) cam = G.createCamera(E) "
                "t = texture(32, 32, 28, 8 + 32) r = G.createRenderTargetView2D(E, t, 28, 0) "
                "s = G.createShaderResourceView2D(E, t, 28, 0, 1) "
                "z = texture(32, 32, 44, 64) d = G.createDepthStencilView2D(E, z, 45, 0, 0) "
                "return chain, back, bv, renderer, layer, view, cam, t, r, s, z, d"),
            "ptr,ptr,ptr,ptr,ptr,ptr,ptr,ptr,ptr,ptr,ptr,ptr");
  const hxGfxCamera* camera = global<hxGfxCamera>("cam");
  // The ten tone-map parameters that a new camera starts with.
  const float toneMap[hxToneMapParamCount] = {1.33f, 0.571f, 0.061f, 1.92f, 0.019f, 0.396f, 11.2f, 1.0f, 0.1f, 2.0f};
  for (uint32_t i = 0; i < hxToneMapParamCount; ++i) EXPECT_EQ(camera->toneMap[i], toneMap[i]) << i;
  // With layer flags 7, the default graph was built and attached.
  EXPECT_NE(global<hxGfxRenderLayer>("layer")->postProcess, nullptr);
  EXPECT_GT(hxGpuLiveObjectTotal(), 12u);
  // Everything is destroyed: the layer before the view it uses, and the back buffer before its
  // chain.
  ASSERT_EQ(run("G.destroyRenderLayer(E, layer) G.destroyRenderTargetView(bv) G.destroyTexture2D(back) "
                "G.destroySwapChain(E, chain) G.destroyRenderer(E, renderer) G.destroyRenderView(E, view) "
                "G.destroyCamera(E, cam) G.destroyRenderTargetView(r) G.destroyShaderResourceView(s) "
                "G.destroyTexture2D(t) G.destroyDepthStencilView2D(d) G.destroyTexture2D(z)"),
            "");
  for (uint32_t k = 0; k < hxGpuKindCount; ++k) EXPECT_EQ(hxGpuLiveObjectCount(hxGpuObjectKind(k)), live[k]) << k;
  EXPECT_EQ(heapAFree(), heapA);
}

TEST_F(GfxEngineClass, LayersReadTheirViewportAndShowResizesThroughThePointer) {
  // A 1334 by 750 layer that asks for an off-screen scene. p keeps the viewport's address, and
  // getViewport returns x, y, width, height, then min and max depth.
  ASSERT_EQ(run("rtv, tex = target(1334, 750) "
                "layer = G.createRenderLayer(E, rtv, 1334, 750, 0, 0, 1334, 750, "
                "G.RenderLayerFlagCreateOffScreenScene, 1, 1) p = L.getViewportPtr(layer) "
                "return L.getViewport(layer)"),
            "0,0,1334,750,0,1");
  EXPECT_EQ(global<hxGfxRenderLayer>("layer")->offScreenWidth, 1312u);
  // The pointer is the layer's own viewport field, so later changes show through it.
  EXPECT_EQ(global<hxGpuViewport>("p"), &global<hxGfxRenderLayer>("layer")->viewport);
  // The six single getters return the same values as getViewport.
  EXPECT_EQ(run("return L.getViewportX(layer), L.getViewportY(layer), L.getViewportWidth(layer), "
                "L.getViewportHeight(layer), L.getViewportMinDepth(layer), L.getViewportMaxDepth(layer)"),
            "0,0,1334,750,0,1");
  // A resize rewrites the viewport in place, as read back through p.
  ASSERT_EQ(run("G.resizeRenderLayer(E, layer, rtv, 667, 375) return L.getViewportWidth(layer)"), "667");
  EXPECT_EQ(global<hxGpuViewport>("p")->width, 667.0f);
  EXPECT_EQ(global<hxGpuViewport>("p")->height, 375.0f);
  // A size of 0 is ignored.
  log.clear();
  EXPECT_EQ(run("G.resizeRenderLayer(E, layer, rtv, 0, 375) "
                "return L.getViewportWidth(layer), L.getViewportHeight(layer)"),
            "667,375");
  // The ignored resize is logged with "render layer" in the message.
  EXPECT_TRUE(log.contains("render layer"));
  // The off-screen size: a quarter of 100 at scale 0.5 rounds down below the floor of 32.
  EXPECT_EQ(run("small = G.createRenderLayer(E, rtv, 100, 100, 0, 0, 100, 100, 2, 0.5, 0.5) return small ~= nil"),
            "true");
  EXPECT_EQ(global<hxGfxRenderLayer>("small")->offScreenWidth, 32u);
  run("G.destroyRenderLayer(E, small) G.destroyRenderLayer(E, layer) G.destroyRenderTargetView(rtv) "
      "G.destroyTexture2D(tex)");
}

TEST_F(GfxEngineClass, ADestroyedCurrentLayerIsNoLongerCurrentAndLayersWithoutAGraphBuildNone) {
  // Renderer type 0 and layer flags 1; beginRenderLayer makes this layer the engine's current one.
  ASSERT_EQ(run("rtv, tex = target(64, 64) renderer = G.createRenderer(E, 0) "
                "layer = G.createRenderLayer(E, rtv, 64, 64, 0, 0, 64, 64, 1, 1, 1) G.beginRenderLayer(E, layer)"),
            "");
  EXPECT_EQ(engine->currentRenderLayer, global<hxGfxRenderLayer>("layer"));
  // Of mode bits 0 and 3, only bit 0 is set.
  EXPECT_EQ(global<hxGfxRenderLayer>("layer")->mode & 9u, 1u);
  log.clear();
  // This layer has no graph to build, so the call only logs and returns nothing.
  EXPECT_EQ(run("G.createDefaultPostProcessGraphForRenderLayer(layer)"), "");
  EXPECT_TRUE(log.contains("without a graph"));
  // Destroying the current layer clears the engine's current layer.
  ASSERT_EQ(run("G.destroyRenderLayer(E, layer)"), "");
  EXPECT_EQ(engine->currentRenderLayer, nullptr);
  // With no current layer, render and endRenderLayer record nothing and log instead.
  const uint64_t recorded = engine->recordingList->size;
  log.clear();
  EXPECT_EQ(run("G.render(E, renderer, 1, 0.1) G.endRenderLayer(E)"), "");
  EXPECT_EQ(engine->recordingList->size, recorded);
  EXPECT_GT(log.count(), 0u);
  run("G.destroyRenderer(E, renderer) G.destroyRenderTargetView(rtv) G.destroyTexture2D(tex)");
}

// A script may give its view back before the layer it made over it: the layer keeps the view
// alive until it goes, and a resize hands its hold over to the new view.
TEST_F(GfxEngineClass, AScriptLayerKeepsItsViewUntilItGoes) {
  // Baseline count of colour views.
  const uint32_t views = hxGpuLiveObjectCount(hxGpuKindRenderTargetView);
  // The script releases its view and texture right after making the layer over them, leaving the
  // layer as their only holder.
  ASSERT_EQ(run("rtv, tex = target(64, 64) layer = G.createRenderLayer(E, rtv, 64, 64, 0, 0, 64, 64, 0, 1, 1) "
                "G.destroyRenderTargetView(rtv) G.destroyTexture2D(tex)"),
            "");
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindRenderTargetView), views + 1) << "the layer's view lives on";
  // A clear is recorded against the layer and flushed. The resize then gives the layer a second
  // view, which the script also releases at once.
  ASSERT_EQ(run("G.beginRender(E) G.clearColor(E, layer, 0, 0, 0, 1) G.endRender(E) G.flushRenderCommands(E) "
                "rtv2, tex2 = target(32, 32) G.resizeRenderLayer(E, layer, rtv2, 32, 32) "
                "G.destroyRenderTargetView(rtv2) G.destroyTexture2D(tex2)"),
            "");
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindRenderTargetView), views + 1) << "the first view went with the resize";
  run("G.destroyRenderLayer(E, layer)");
  // When the layer goes, it releases the one view it still held.
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindRenderTargetView), views);
}

TEST_F(GfxEngineClass, MissingObjectsAndWrongKindsGiveTheFallbacksLogged) {
  // Each class's fallback table pairs a function with the result it gives without valid arguments;
  // "none" means it returns no values.
  struct Class {
    const char* name;
    const hxScriptFallback* (*fallbacks)(uint32_t*);
  };
  for (const Class& c :
       {Class{"GfxEngine", hxScriptGfxEngineFallbacks}, Class{"GfxRenderLayer", hxScriptGfxRenderLayerFallbacks}}) {
    uint32_t count = 0;
    const hxScriptFallback* fallbacks = c.fallbacks(&count);
    for (uint32_t i = 0; i < count; ++i) {
      log.clear();
      const std::string expected = fallbacks[i].result;
      // Each function is called with no arguments at all.
      const std::string call = std::string(c.name) + "." + fallbacks[i].function + "()";
      EXPECT_EQ(run("return " + call), expected == "none" ? "" : expected) << call;
      // Each such call logs a line that names its class.
      EXPECT_TRUE(log.contains(std::string(c.name) + ".")) << call;
    }
  }
  // An engine, but not the object after it.
  const uint64_t heapA = heapAFree();
  // Each call passes the engine but leaves out the object after it. It must give nothing or nil,
  // log, allocate nothing in heap A and record no command.
  for (const char* call : {"destroySwapChain(E)", "destroyRenderer(E)", "createRenderLayer(E)", "destroyRenderLayer(E)",
                           "resizeRenderLayer(E)", "destroyRenderView(E)", "createRenderTargetView2D(E)",
                           "createDepthStencilView2D(E)", "createShaderResourceView2D(E)", "clearColor(E)",
                           "clearDepthStencil(E)", "destroyCamera(E)", "beginAdd(E)", "addScene(E)",
                           "beginRenderLayer(E)", "render(E)"}) {
    log.clear();
    const std::string result = run(std::string("return G.") + call);
    EXPECT_TRUE(result == "" || result == "null") << call << ": " << result;
    EXPECT_TRUE(log.contains("GfxEngine.")) << call;
  }
  EXPECT_EQ(heapAFree(), heapA);
  EXPECT_EQ(engine->recordingList->size, 0u);
  // Device objects of the wrong kind: the device itself, a view where a texture belongs, a
  // texture where a colour view belongs. Nothing is released.
  setGlobal("device", device());
  // A colour view is passed as the texture of three view creations, and a texture as the colour
  // view of a layer; each gives nil.
  ASSERT_EQ(run("rtv, tex = target(16, 16) return G.createRenderTargetView2D(E, rtv, 28, 0), "
                "G.createShaderResourceView2D(E, rtv, 28, 0, 1), G.createDepthStencilView2D(E, rtv, 45, 0, 0), "
                "G.createRenderLayer(E, tex, 16, 16, 0, 0, 16, 16, 0, 1, 1)"),
            "null,null,null,null");
  // Destroying the device under a texture or view name must leave its reference count unchanged
  // and log "a texture or view".
  const uint32_t refs = device()->refCount();
  log.clear();
  EXPECT_EQ(run("G.destroyTexture2D(device) G.destroyShaderResourceView(device)"), "");
  EXPECT_EQ(device()->refCount(), refs);
  EXPECT_TRUE(log.contains("a texture or view"));
  run("G.destroyRenderTargetView(rtv) G.destroyTexture2D(tex)");
}

}  // namespace
