// The engine's own drawing path on the GL back end, for golden cases: the scene fixture's started
// graphics engine (its device is a GL device here, as the program's is) whose engine drive holds
// the build's compiled programs (HX_SHADER_DIR, the files hxsample copies) and the test programs
// of this folder, and whose game drive ("action") holds the shader sets' compiled variants, plus
// whatever a case writes with tools/content; a render layer of 256 x 256
// with the game's flags (7) over the harness's RGBA8 target, temporal anti-aliasing off unless a
// case sets it. frames(n) runs whole frames as the game does: collection, beginRender, the
// layer's clears, the scene render, the layer end (the default bloom graph, as the game builds
// it, or an empty graph), one 2D group, then the passes the game draws last (the fade), and
// replays them on GL, the clock stepping 1/60 s. A case changes pictures only by recording into
// the frame's command list at the hooks; nothing here draws by itself.
// Without a GL 4.5 context the case is skipped, or fails under HX_PIXELS_REQUIRED=1.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/render/frame_allocator.h"
#include "engine/render/renderer.h"
#include "engine/render/scene/forward_renderer.h"
#include "engine/render/scene/postprocess/post_process_graph.h"
#include "engine/render/scene/render_layer.h"
#include "engine/render/scene/scene_commands.h"
#include "engine/render/scene/scene_render.h"
#include "tests/pixels/golden.h"
#include "tests/render/scene/scene_frame.h"

class EnginePixels : public SceneFrame {
 protected:
  static constexpr uint32_t kLayerFlags = 7;  // depth, off-screen scene, post-process graph

  // The layer's graph for the whole case.
  enum class Graph { DefaultBloom, Empty };

  // Where a case records, in frame order. The scene hooks get the layer's frame (its off-screen
  // target is cleared, the opaque pass recorded; then the transparency accumulation cleared).
  struct Hooks {
    std::function<void()> prepare;             // after the scene's collection, before beginRender
                                               // uploads the frame's buffers and palettes: where
                                               // the game builds its particle draws
    std::function<void()> beforeTransparency;  // scene colour ready for the transparent pass
    std::function<void()> afterTransparency;   // before the transparent composite
    std::function<void()> overlay;             // inside the 2D group (target, viewport, states set)
    std::function<void()> last;                // after the 2D group, where the game draws its fade
    uint32_t overlayIntoOffScreen = 0;         // the 2D group draws into the off-screen scene
  };

  explicit EnginePixels(Graph graph = Graph::Empty) : graph_(graph) {}

  void SetUp() override {
    copyPrograms(HX_SHADER_DIR);
    copyPrograms(HX_PIXELS_PROGRAMS);
    // The shader sets' variants live on the game's drive, under their base names.
    files.mount(files.createFileDrive((dir.path() + "action").c_str(), 1, 1));
    hxGpuSetLog(&EnginePixels::captureDeviceLog, this);
    SceneFrame::SetUp();
    if (HasFatalFailure()) return;
    if (!gpu()->executor()) {
      const std::string why = deviceLog_.empty() ? "no GL back end is registered" : deviceLog_;
      const char* required = std::getenv("HX_PIXELS_REQUIRED");
      if (required && std::strcmp(required, "1") == 0) FAIL() << "HX_PIXELS_REQUIRED=1 and the device has no GL: " << why;
      GTEST_SKIP() << why;
    }
    hxRegisterForwardRenderer(engine.get());
    renderer = engine->createRenderer(RendererTypeForward);
    ASSERT_NE(renderer, nullptr);
    const hxGpuTexture2DDesc desc = {kGoldenSide, kGoldenSide, 1, 1, hxGpuFormatR8G8B8A8Unorm, {1, 0},
                                     hxGpuUsageDefault, hxGpuBindRenderTarget | hxGpuBindShaderResource, 0, 0};
    ASSERT_EQ(device()->createTexture2D(&desc, nullptr, &colorTexture), hxGpuOk);
    const hxGpuRenderTargetViewDesc rtv = {hxGpuFormatR8G8B8A8Unorm, hxGpuRtvDimensionTexture2D, 0};
    ASSERT_EQ(device()->createRenderTargetView(colorTexture, &rtv, &colorView), hxGpuOk);
    layer = createRenderLayer(engine.get(), &colorView, nullptr, kGoldenSide, kGoldenSide, 0, 0, kGoldenSide,
                              kGoldenSide, kLayerFlags, 1.0f, 1.0f);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->postProcess, nullptr);
    if (graph_ == Graph::DefaultBloom) layer->postProcess->buildDefaultBloom();
    layer->mode &= ~uint32_t(RenderLayerModeTemporalAA);
    layer->setupScreenCamera(&screenCamera);
  }

  void TearDown() override {
    if (engine->device) engine->drainRenderCommands();
    if (layer) {
      destroyRenderLayer(engine.get(), layer);
      hxFree(&engine->heapA, layer);
    }
    if (renderer) hxFree(&engine->heapA, renderer);
    if (engine->context) gpu()->clearState();
    if (colorView) colorView->release();
    if (colorTexture) colorTexture->release();
    SceneFrame::TearDown();
    hxGpuSetLog(nullptr, nullptr);
    if (HasFailure() && !deviceLog_.empty()) std::printf("device messages:\n%s", deviceLog_.c_str());
  }

  // n whole frames, each recorded, swapped in and replayed on GL.
  void frames(uint32_t n) { frames(n, Hooks()); }
  void frames(uint32_t n, const Hooks& hooks) {
    hxGfxEngine* e = engine.get();
    for (uint32_t f = 0; f < n; ++f, ++frameNumber_) {
      frame();
      if (hooks.prepare) hooks.prepare();
      beginRender(e);
      beginRenderLayer(e, layer);
      recordClearColor(e, layer, clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
      clearDepthStencil(e, layer, 1.0f, 0);
      render(e, renderer, float(frameNumber_) / 60.0f, 1.0f / 60.0f, hook, const_cast<Hooks*>(&hooks),
             hookAfter, const_cast<Hooks*>(&hooks));
      endRenderLayer(e);
      beginRenderLayer2D(e, layer, &screenCamera, hooks.overlayIntoOffScreen);
      if (hooks.overlay) hooks.overlay();
      layer->recordOverlayEnd(e->recordingList);
      e->currentCamera = nullptr;
      if (hooks.last) hooks.last();
      endRender(e);
      replay();
    }
  }

  // Swaps what was recorded in and replays it on the device.
  void replay() {
    engine->swapRenderCommandLists();
    engine->flushRenderCommands();
  }

  // The stored bytes of image written over texture's mip 0 by a command of the frame's list
  // (the bytes copied into the recording allocator).
  void recordUpload(hxGpuTexture2D* texture, const Image& image) {
    const std::vector<uint8_t>& bytes = image.texels();
    void* copy = engine->recordingAllocator->allocate16(bytes.size());
    ASSERT_NE(copy, nullptr);
    std::memcpy(copy, bytes.data(), bytes.size());
    hxRenderCommand* c = hxSceneRecord::command(engine->recordingList, execUpdateSubresource);
    ASSERT_NE(c, nullptr);
    c->payload.update = {texture, nullptr, copy, 0, image.width() * 4, uint32_t(bytes.size())};
  }

  // The tone-map parameters of a one-node graph's frame: the bloom's three replaced; the filmic
  // six as the camera's.
  struct ToneMap {
    double exposure, bloomScale, threshold;
  };

  // A graph of one node of the pass type over a side x side input, outside the layer's frame:
  // slot 0 reads first (as the scene colour), slot 1 (two-input classes) second (as the scene
  // depth), set adjusts the pass before the graph sizes its target; the pass gets passCamera.
  // The node's own pool target, read back after one replay.
  Image runPass(uint32_t type, uint32_t side, hxGpuShaderResourceView* first, hxGpuShaderResourceView* second,
                const std::function<void(hxPostProcessPass*)>& set, const ToneMap& toneMap,
                const hxGfxCamera* passCamera = nullptr) {
    hxGfxEngine* e = engine.get();
    hxPostProcessGraph* graph =
        hxPostProcessGraph::create(&e->heapA, e->device, &e->shaderCache, &e->textureCache,
                                   e->shared.postProcessVertexShader, side, side, nullptr, nullptr);
    EXPECT_NE(graph, nullptr);
    if (!graph) return Image(0, 0);
    hxPostProcessNode* node = graph->addNode(type, "cell", 1);
    EXPECT_NE(node, nullptr);
    Image out(0, 0);
    if (node) {
      hxPostProcessGraph::link(node, 0, hxPostProcessMarker(InputSceneColor));
      if (node->inputCount > 1) hxPostProcessGraph::link(node, 1, hxPostProcessMarker(InputSceneDepth));
      if (set) set(node->pass);
      graph->setRoot(node);
      const float* t = camera.toneMap;
      e->shared.recordToneMapConstants(t[hxToneMapA], t[hxToneMapB], t[hxToneMapC], t[hxToneMapD], t[hxToneMapE],
                                       t[hxToneMapF], t[hxToneMapW], float(toneMap.exposure),
                                       float(toneMap.bloomScale), float(toneMap.threshold), e->recordingAllocator,
                                       e->recordingList);
      e->shared.recordBindConstantBuffers(e->recordingList);
      graph->execute(passCamera, side, side, nullptr, first, nullptr, nullptr, second, nullptr, e->recordingAllocator,
                     &e->shared, nullptr, e->recordingList);
      replay();
      EXPECT_NE(node->target, nullptr);
      if (node->target) out = result(node->target->texture);
    }
    hxPostProcessGraph::destroy(graph);
    return out;
  }

  // The layer's colour target (the harness's), or any other 8-bit target of the engine.
  Image result() { return readBackImage(gpu(), colorTexture); }
  Image result(hxGpuTexture2D* texture) { return readBackImage(gpu(), texture); }

  // What the device and its GL back end logged so far.
  const std::string& deviceLog() const { return deviceLog_; }

  hxRenderer* renderer = nullptr;
  hxGpuTexture2D* colorTexture = nullptr;
  hxGpuRenderTargetView* colorView = nullptr;
  hxGfxRenderLayer* layer = nullptr;
  hxGfxCamera screenCamera;  // the layer's pixel-space camera, for the 2D group
  float clearColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};

 private:
  // Every file under from (<logical name>_hlsl, in their folders) into the engine drive, and the
  // shader sets' variants (from/action, where the build writes them) into the game's drive.
  void copyPrograms(const char* from) {
    namespace fs = std::filesystem;
    std::error_code error;
    ASSERT_TRUE(fs::is_directory(fs::path(from) / "engine", error)) << from << ": build the programs first";
    for (const char* drive : {"engine", "action"}) {
      const fs::path root = fs::path(from) / drive;
      if (!fs::is_directory(root, error)) continue;
      copyTree(root, fs::path(dir.path()) / drive);
    }
  }
  void copyTree(const std::filesystem::path& root, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      const fs::path target = to / fs::relative(entry.path(), root);
      fs::create_directories(target.parent_path());
      fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, error);
      ASSERT_FALSE(error) << target << ": " << error.message();
    }
  }

  static void hook(hxGfxRenderLayer*, hxGfxCamera*, void* hooks) {
    if (auto& f = static_cast<Hooks*>(hooks)->beforeTransparency) f();
  }
  static void hookAfter(hxGfxRenderLayer*, hxGfxCamera*, void* hooks) {
    if (auto& f = static_cast<Hooks*>(hooks)->afterTransparency) f();
  }
  static void captureDeviceLog(void* user, const char* message) {
    static_cast<EnginePixels*>(user)->deviceLog_ += message;
  }

  Graph graph_;
  uint32_t frameNumber_ = 0;
  std::string deviceLog_;
};
