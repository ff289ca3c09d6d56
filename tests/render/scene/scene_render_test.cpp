// Scene rendering on a started engine over the scene fixture's content, with every material
// shader written so that each set has all its programs: the frame setup, the shadow pass and its
// caster loop, the forward loops' states, programs, light maps, palettes and instanced runs, the
// layer end with its temporal combine, and two whole frames flushed into the device stand-in.
// Most checks read the recorded commands; the integration test replays them.
#include "engine/render/scene/scene_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/engine_module.h"
#include "engine/core/engine_systems.h"
#include "engine/render/renderer.h"
#include "engine/render/scene/forward_renderer.h"
#include "engine/render/scene/postprocess/post_process_graph.h"
#include "engine/render/scene/render_layer.h"
#include "engine/render/scene/scene_module.h"
#include "engine/render/scene/shadow_pass.h"
#include "engine/render/shader_set.h"
#include "engine/render/shared_resources.h"
#include "tests/render/scene/scene_frame.h"

namespace {

// Fixture for the forward scene tests: it writes every shader file, starts the forward renderer
// and makes a 640 by 360 colour target. Its helpers read back the engine's recording list, picking
// commands by executor, decoding constant uploads as floats and mapping rasterizer states back to
// their row in the shared table. Most tests call clearRecorded before the step they check, so
// these helpers see only that step's commands.
class SceneRender : public SceneFrame {
 protected:
  // Beside the layer's shaders: the temporal combine's and the ESM blur's.
  static constexpr const char* kFrameShaders[] = {
      "engine/shaders/temporalAACombineEven.vso", "engine/shaders/temporalAACombineEven.pso",
      "engine/shaders/temporalAACombineOdd.vso",  "engine/shaders/temporalAACombineOdd.pso",
      "engine/shaders/shadowFilterESM.vso",       "engine/shaders/shadowFilterESM.pso",
  };

  void SetUp() override {
    const std::string base = "engine/shaders/material";
    // One file per vertex suffix and per pixel variant of the material set. With both, each
    // variant a set asks for exists when the sets load, which the program-index and depth-program
    // tests depend on.
    for (const char* suffix : hxShaderSetVertexSuffixes) write(base + suffix + "_hlsl", shaderFile(suffix));
    for (const hxShaderSetPixelVariant& p : hxShaderSetPixelVariants) write(base + p.suffix + "_hlsl", shaderFile(p.suffix));
    for (const char* name : kLayerShaderNames) write(std::string(name) + "_hlsl", shaderFile(name));
    for (const char* name : kFrameShaders) write(std::string(name) + "_hlsl", shaderFile(name));
    // The shader files are written before SceneFrame::SetUp runs, so they already exist when it
    // runs.
    SceneFrame::SetUp();
    // The forward renderer is registered before createRenderer, and the assert below checks that
    // the new renderer got the scene's drawing table and not a bare one.
    hxRegisterForwardRenderer(engine.get());
    renderer = engine->createRenderer(RendererTypeForward);
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(renderer->ops, &hxSceneForwardRendererOps);
    // Same size as the layers that layer() creates (640 by 360), so this view can serve as their
    // output.
    const hxGpuTexture2DDesc desc = {640, 360, 1, 1, 28, {1, 0}, hxGpuUsageDefault, 0x28, 0, 0};
    device()->createTexture2D(&desc, nullptr, &colorTexture);
    const hxGpuRenderTargetViewDesc rtv = {28, hxGpuRtvDimensionTexture2D, 0};
    device()->createRenderTargetView(colorTexture, &rtv, &colorView);
  }

  // Layers and the renderer are freed back into heapA, the heap they were taken from, before
  // SceneFrame::TearDown. The device state is cleared before the colour view and texture are
  // released.
  void TearDown() override {
    for (hxGfxRenderLayer* layer : layers) {
      destroyRenderLayer(engine.get(), layer);
      hxFree(&engine->heapA, layer);
    }
    hxFree(&engine->heapA, renderer);
    gpu()->clearState();
    colorView->release();
    colorTexture->release();
    SceneFrame::TearDown();
  }

  // Each layer covers the whole 640 by 360 colour view and is kept in layers for TearDown to
  // destroy. EXPECT_NE, not ASSERT_NE, because gtest's fatal asserts can only be used in functions
  // returning void.
  hxGfxRenderLayer* layer(uint32_t flags) {
    hxGfxRenderLayer* l =
        createRenderLayer(engine.get(), &colorView, nullptr, 640, 360, 0, 0, 640, 360, flags, 1.0f, 1.0f);
    EXPECT_NE(l, nullptr);
    layers.push_back(l);
    return l;
  }

  // The recorded commands of one executor, in order.
  std::vector<const hxRenderCommand*> recorded(hxRenderExecutor executor) const {
    std::vector<const hxRenderCommand*> out;
    const hxRenderCommandList* list = engine->recordingList;
    // A linear scan in recording order; commands of other executors are skipped, not removed.
    for (uint64_t i = 0; i < list->size; ++i)
      if (list->data[i].executor == executor) out.push_back(&list->data[i]);
    return out;
  }
  // The recorded uploads into one constant block, their contents as floats.
  std::vector<std::vector<float>> uploads(const hxConstantBuffer* block) const {
    std::vector<std::vector<float>> out;
    // Each upload is read as block->size / 4 floats. For example, a 16-byte time block gives four
    // floats such as {1, 0.5, 0, 0}. Uploads into other blocks are ignored.
    for (const hxRenderCommand* c : recorded(execUploadConstantBuffer)) {
      if (c->payload.upload.block != block) continue;
      const float* f = static_cast<const float*>(c->payload.upload.contents);
      out.emplace_back(f, f + block->size / 4);
    }
    return out;
  }
  std::vector<const hxShaderProgram*> programs() const {
    std::vector<const hxShaderProgram*> out;
    for (const hxRenderCommand* c : recorded(execSetShaderProgram)) out.push_back(c->payload.program.program);
    return out;
  }
  // Each recorded state pointer is matched against every row of shared.rasterizerStates. A state
  // that matches no row adds nothing, so the list can be shorter than the number of commands.
  std::vector<uint32_t> rasterizerRows() const {
    std::vector<uint32_t> out;
    for (const hxRenderCommand* c : recorded(execSetRasterizerState))
      for (uint32_t r = 0; r < hxRasterizerStateCount; ++r)
        if (c->payload.rasterizer.state == engine->shared.rasterizerStates[r]) out.push_back(r);
    return out;
  }
  void clearRecorded() { engine->recordingList->clear(); }
  // Counts messages, not occurrences: a message holding the text twice still adds one.
  size_t logCount(const std::string& text) const {
    size_t n = 0;
    for (const std::string& m : log.messages()) n += m.find(text) != std::string::npos;
    return n;
  }

  // An item of a one-part mesh from the loaded tables, placed at the origin with zero lighting.
  hxRenderQueueItem itemOf(const std::string& name) {
    hxMeshLods* lods = table(name);
    hxRenderQueueItem item = {};
    item.world = hxMatrix4x4Identity();
    item.mesh = lods->lods[0]->model.meshes[0];
    item.lightMap = -1;
    item.lighting.shadowTerm = 1.0f;
    item.lighting.lights[0] = &scene->lightManager.defaultLight;
    return item;
  }
  // Looks up the variants by the shader set of part 0, so that part must have a set.
  const hxShaderSetVariants* variants(const hxRenderQueueItem& item) {
    return engine->shaderSets.findVariants(item.mesh->parts()[0].shaderSet->key);
  }
  // The pass the forward operations draw in.
  void beginPass() {
    renderer->ops->beginPass(renderer, &camera, &colorView, 1, nullptr, &engine->shaderSets,
                             engine->recordingAllocator, engine->recordingList);
  }
  // Draws the items as the sorted queue. By default there are no light maps and ESM is on, and
  // instances come from the current dynamic vertex buffer.
  void drawSorted(const std::vector<hxRenderQueueItem>& items, hxLightMapViews maps = {nullptr, 0}, uint32_t esm = 1) {
    renderer->ops->drawQueue(renderer, items.data(), items.size(), maps, esm, instanceBuffer());
  }
  // The buffer selected by the dynamic vertex buffer's current index. The run tests compare the
  // bound second vertex buffer against this pointer.
  hxGpuBuffer* instanceBuffer() { return engine->dynamicVertexBuffer.buffers[engine->dynamicVertexBuffer.current]; }

  // A full scene: a casting main light, each queue's sets, a skinned mesh and a run of five
  // equal boxes.
  void fillScene() {
    mainLight();
    const char* names[] = {"opaque", "twosided", "group", "both", "sorted"};
    for (uint32_t k = 0; k < 5; ++k) {
      node(table(names[k]), float(k) - 2.0f, 0, -5);     // receivers
      node(table(names[k]), float(k) - 2.0f, 0, -200);  // beyond the shadow distance
    }
    node(table("skin"), 0, 1, -6);
    hxMeshLods* run = table("opaque");
    for (uint32_t k = 0; k < 5; ++k) node(run, float(k), -1, -8);
  }

  hxRenderer* renderer = nullptr;
  hxGpuTexture2D* colorTexture = nullptr;
  hxGpuRenderTargetView* colorView = nullptr;
  std::vector<hxGfxRenderLayer*> layers;
};

TEST_F(SceneRender, TheModuleStartUpGivesNewRenderersTheDrawingTable) {
  engine->rendererOps = &hxForwardRendererOps;
  hxRenderer* before = engine->createRenderer(RendererTypeForward);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->ops->drawQueues, nullptr);
  node(table("opaque"), 0, 0, -5);
  frame();
  // A layer must be begun before render can record into it.
  beginRenderLayer(engine.get(), layer(1 | 2));
  clearRecorded();
  // The renderer made from hxForwardRendererOps has no drawQueues entry, so render records nothing
  // and only logs.
  render(engine.get(), before, 0, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(engine->recordingList->size, 0u);
  EXPECT_TRUE(log.contains("no drawing operations"));
  hxFree(&engine->heapA, before);

  hxGameEngineSystems systems = {};
  const hxEngineModuleContext context = {&systems, nullptr, nullptr, 2, nullptr, nullptr};
  // Startup refuses a systems table whose gfxEngine is null. Once the engine is set, renderers
  // created afterwards get the scene's ops, state 0 and the engine's shared resources.
  EXPECT_FALSE(hxRenderSceneModule.startup(&context)) << "no graphics engine";
  systems.gfxEngine = engine.get();
  ASSERT_TRUE(hxRenderSceneModule.startup(&context));
  hxRenderer* after = engine->createRenderer(RendererTypeForward);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->ops, &hxSceneForwardRendererOps);
  EXPECT_EQ(after->state, 0u);
  EXPECT_EQ(after->shared, &engine->shared);
  hxFree(&engine->heapA, after);
}

TEST_F(SceneRender, BeginRenderRecordsSamplersTheLutAndThePackedPaletteRows) {
  // Two skinned nodes and no main light give two drawn skinned items and no casters, so exactly
  // two palette slots are used.
  node(table("skin"), 0, 0, -5);
  node(table("skin"), 1, 0, -5);
  frame();
  ASSERT_EQ(engine->paletteSlotCount, 2u);
  const uint32_t width = engine->paletteWidth;
  ASSERT_EQ(width, 2 * kSkinJoints);
  clearRecorded();
  beginRender(engine.get());
  const hxRenderCommandList* list = engine->recordingList;
  // The first three commands are the four shared samplers, shader resources starting at slot 4,
  // then the palette update.
  ASSERT_GE(list->size, 3u);
  EXPECT_EQ(list->data[0].executor, execSetSamplers);
  EXPECT_EQ(list->data[0].payload.samplers.count, 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(list->data[0].payload.samplers.samplers[i], engine->shared.samplerStates[i]);
  EXPECT_EQ(list->data[1].payload.shaderResources.startSlot, 4u);
  const hxUpdateSubresourcePayload& u = list->data[2].payload.update;
  ASSERT_EQ(list->data[2].executor, execUpdateSubresource);
  EXPECT_EQ(u.resource, engine->shared.skinPaletteTexture);
  EXPECT_EQ(u.subresource, 0u);
  const hxGpuBox box = {0, 0, 0, width, 2, 1};
  EXPECT_EQ(std::memcmp(u.box, &box, sizeof(box)), 0);
  // The pitch is 16 bytes per palette texel. Each source row is width * 16 bytes. The staging rows
  // sit hxSkinPaletteRowBytes apart, and only the first width * 16 bytes of each are compared.
  EXPECT_EQ(u.rowPitch, width * 16);
  EXPECT_EQ(u.depthPitch, 2 * width * 16);
  for (uint32_t r = 0; r < 2; ++r)
    EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(u.source) + r * width * 16,
                          engine->paletteStaging + r * hxSkinPaletteRowBytes, width * 16),
              0)
        << "row " << r;
  // The instance-free frame uploads no dynamic index data; the vertex buffer's instance records
  // were written by endAdd only for runs.
  endRender(engine.get());
}

TEST_F(SceneRender, AFrameWithoutSkinnedItemsRecordsNoPaletteUpdate) {
  node(table("opaque"), 0, 0, -5);
  frame();
  clearRecorded();
  beginRender(engine.get());
  // Other subresource updates may still be recorded; only the palette texture must not be a
  // target.
  for (const hxRenderCommand* c : recorded(execUpdateSubresource))
    EXPECT_NE(c->payload.update.resource, engine->shared.skinPaletteTexture);
}

TEST_F(SceneRender, APaletteUploadTheAllocatorCannotHoldIsDroppedAndLogged) {
  node(table("skin"), 0, 0, -5);
  frame();
  hxFrameAllocator* a = engine->recordingAllocator;
  const uint64_t cursor = a->cursor;
  // The cursor is put back right after beginRender, so the rest of the test and the teardown see
  // the allocator as it was.
  a->cursor = a->base + a->size - 64;  // room for the box, not for the rows
  clearRecorded();
  beginRender(engine.get());
  a->cursor = cursor;
  for (const hxRenderCommand* c : recorded(execUpdateSubresource))
    EXPECT_NE(c->payload.update.resource, engine->shared.skinPaletteTexture);
  EXPECT_TRUE(log.contains("skin-palette upload"));
}

TEST_F(SceneRender, ShadowQueuesUseTheBiasedStatesThenTheGroupsTheirCulling) {
  fillScene();
  hxGfxRenderLayer* l = layer(1 | 2);
  frame();
  ASSERT_GT(items(shadow()), 0u);
  clearRecorded();
  beginRenderLayer(engine.get(), l);
  // A time of 1 and a step of 0.5 reach the time block as its first two words, {1, 0.5, 0, 0}.
  render(engine.get(), renderer, 1.0f, 0.5f, nullptr, nullptr, nullptr, nullptr);
  // The caster queues, the blur's full-screen state, then the four opaque groups.
  std::vector<uint32_t> rows = rasterizerRows();
  ASSERT_GE(rows.size(), 10u);
  // Five caster-queue rows, then the blur's row 1, then the four opaque groups alternating culled
  // row 1 and two-sided row 0. These are the same rows as the groups get with no renderer flags in
  // the rasterizer test.
  EXPECT_EQ(std::vector<uint32_t>(rows.begin(), rows.begin() + 10),
            (std::vector<uint32_t>{6, 8, 6, 8, 6, 1, 1, 0, 1, 0}));
  EXPECT_EQ(engine->currentLayerCamera, &l->cameras[0]);
  // The time block and the ESM filter's texture at slot 3.
  EXPECT_EQ(uploads(engine->shared.constantBuffers[hxConstantsTime]),
            (std::vector<std::vector<float>>{{1.0f, 0.5f, 0.0f, 0.0f}}));
  bool shadowTexture = false;
  for (const hxRenderCommand* c : recorded(execSetPSShaderResources))
    shadowTexture |= c->payload.shaderResources.startSlot == 3 &&
                     c->payload.shaderResources.views[0] == engine->shadowFilter.blurViews[1];
  EXPECT_TRUE(shadowTexture);
  EXPECT_EQ(uploads(engine->shared.constantBuffers[hxConstantsShadow]).size(), 1u);
  endRenderLayer(engine.get());
}

TEST_F(SceneRender, WithoutShadowsOrAMainLightNoShadowCommandsButSlotThreeIsBound) {
  struct Case {
    bool light;
    uint32_t sceneFlags;
    size_t shadowBlocks;
    bool shadowPass;
  };
  // Case one keeps a light and sets mode0Flag 1. Case two clears every light and sets mode0Flag 0.
  // The expected shadow block count and shadow depth clear for each case are in the table.
  const Case cases[] = {{true, 1, 1, false}, {false, 0, 0, true}};
  hxGfxRenderLayer* l = layer(1 | 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sceneFlags);
    if (c.light && scene->lightManager.lights.size == 0) mainLight();
    if (!c.light && scene->lightManager.lights.size) scene->lightManager.clear();
    node(table("opaque"), 0, 0, -5);
    engine->mode0Flag = c.sceneFlags;
    frame();
    clearRecorded();
    beginRenderLayer(engine.get(), l);
    render(engine.get(), renderer, 0, 0, nullptr, nullptr, nullptr, nullptr);
    bool depthCleared = false;
    for (const hxRenderCommand* cmd : recorded(execClearDepthStencil))
      depthCleared |= cmd->payload.clearDepthStencil.view == engine->shadowFilter.depthTarget;
    EXPECT_EQ(depthCleared, c.shadowPass);
    EXPECT_EQ(uploads(engine->shared.constantBuffers[hxConstantsShadow]).size(), c.shadowBlocks);
    // Slot 3 must get a non-null view in every case, whether or not a shadow pass ran.
    bool slot3 = false;
    for (const hxRenderCommand* cmd : recorded(execSetPSShaderResources))
      slot3 |= cmd->payload.shaderResources.startSlot == 3 && cmd->payload.shaderResources.views[0] != nullptr;
    EXPECT_TRUE(slot3);
    endRenderLayer(engine.get());
    endRender(engine.get());
  }
  // mode0Flag is put back to 0 after the loop.
  engine->mode0Flag = 0;
}

TEST_F(SceneRender, RasterizerChoicesFollowWireframeAndTheFrontFaceBit) {
  struct Case {
    uint32_t flags;
    uint32_t culled, twoSided;  // the groups' states
    uint32_t sortedCulled, sortedTwoSided;
  };
  // With both flags set the groups use rows 5 and 3, while the sorted queue uses rows 4 and 3. The
  // sorted queue follows wireframe but not the cull-front bit.
  const Case cases[] = {
      {0, 1, 0, 1, 0},
      {hxRendererWireFrame, 4, 3, 4, 3},
      {hxRendererCullFront, 2, 0, 1, 0},
      {hxRendererWireFrame | hxRendererCullFront, 5, 3, 4, 3},
  };
  const std::vector<hxRenderQueueItem> sorted = {itemOf("sorted"), itemOf("both")};  // one-sided, two-sided
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    renderer->flags = c.flags;
    clearRecorded();
    beginPass();
    hxOpaqueQueues queues = {};
    // Even with every opaque queue empty, the groups record two culled and two-sided pairs: the
    // first four expected rows.
    renderer->ops->drawQueues(renderer, &queues, {nullptr, 0}, 1, instanceBuffer());
    drawSorted(sorted);
    // The last two rows come from the two sorted items: a one-sided item, then a two-sided one.
    EXPECT_EQ(rasterizerRows(), (std::vector<uint32_t>{c.culled, c.twoSided, c.culled, c.twoSided, c.sortedCulled,
                                                       c.sortedTwoSided}));
    const auto depth = recorded(execSetDepthStencilState);
    // A single depth-stencil state is recorded for the whole pass, with stencil reference
    // 0xFFFFFFFF.
    ASSERT_EQ(depth.size(), 1u);
    EXPECT_EQ(depth[0]->payload.depthStencil.state, engine->shared.depthStencilStates[0]);
    EXPECT_EQ(depth[0]->payload.depthStencil.stencilRef, 0xFFFFFFFFu);
    EXPECT_EQ(recorded(execSetBlendState)[0]->payload.blend.state, engine->shared.blendStates[0]);
  }
}

TEST_F(SceneRender, TheProgramIndexFollowsSkinnedInstancedShadowAndLightMap) {
  hxGpuShaderResourceView* const maps[2] = {reinterpret_cast<hxGpuShaderResourceView*>(0x1000),
                                            reinterpret_cast<hxGpuShaderResourceView*>(0x2000)};
  struct Case {
    const char* name;
    bool instanced;
    int32_t lightMap;
    uint32_t queue;  // the opaque queue drawn (0-7) or 8 for the sorted one
    uint32_t esm;
    uint32_t a, b, c;
  };
  // In this table, a is 2 for a skinned item plus 1 when instanced. b is 0 with ESM off, otherwise
  // 2 in queue 0 and 1 elsewhere. c is 1 exactly where lightMap is 0. For example, skin instanced
  // with light map 0, queue 4, ESM off gives 48 * 3 + 0 + 8 = 152.
  const Case cases[] = {
      {"opaque", false, -1, 0, 1, 0, 2, 0}, {"opaque", true, -1, 0, 1, 1, 2, 0}, {"skin", false, -1, 4, 1, 2, 1, 0},
      {"skin", true, 0, 4, 0, 3, 0, 1},     {"opaque", false, 0, 5, 1, 0, 1, 1}, {"sorted", false, 0, 8, 1, 0, 1, 1},
      {"sorted", true, -1, 8, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " instanced " << c.instanced << " queue " << c.queue);
    std::vector<hxRenderQueueItem> items(c.instanced ? 2 : 1, itemOf(c.name));
    items[0].lightMap = c.lightMap;
    if (c.instanced) {
      // The head carries the group flag, and the second item's palette word 2 is the run's
      // instance count.
      items[0].paletteWord |= hxPaletteGroupHead;
      items[1].paletteWord = 2;
    }
    clearRecorded();
    beginPass();
    if (c.queue == 8) {
      drawSorted(items, {maps, 2}, c.esm);
    } else {
      hxOpaqueQueues queues = {};
      // Opaque queue q maps to slot 2q + 1 below 4 and to 2(q - 4) from 4. For example, queue 0
      // goes to slot 1, queue 4 to slot 0 and queue 5 to slot 2.
      const uint32_t slot = c.queue < 4 ? 2 * c.queue + 1 : 2 * (c.queue - 4);
      queues.items[slot] = items.data();
      queues.counts[slot] = items.size();
      renderer->ops->drawQueues(renderer, &queues, {maps, 2}, c.esm, instanceBuffer());
    }
    EXPECT_EQ(programs(), std::vector<const hxShaderProgram*>{
                              variants(items[0])->forwardPrograms[48 * c.a + 16 * c.b + 8 * c.c]});
    // Exactly one draw per case: a run draws once instanced, and a lone item draws once indexed.
    EXPECT_EQ(recorded(execDrawIndexedInstanced).size() + recorded(execDrawIndexed).size(), 1u);
  }
}

TEST_F(SceneRender, LightMapsBindTheirPairAndBlockAndAnIndexPastTheListDrawsWithoutOne) {
  hxGpuShaderResourceView* const maps[4] = {
      reinterpret_cast<hxGpuShaderResourceView*>(0x1000), reinterpret_cast<hxGpuShaderResourceView*>(0x2000),
      reinterpret_cast<hxGpuShaderResourceView*>(0x3000), reinterpret_cast<hxGpuShaderResourceView*>(0x4000)};
  std::vector<hxRenderQueueItem> items(4, itemOf("sorted"));
  // Light map index k binds views 2k and 2k + 1 at slot 7. Index 1 therefore binds views 2 and 3
  // and uploads its four coordinates into the light-map block.
  items[0].lightMap = 1;
  const float uv[4] = {0.5f, 0.25f, 0.125f, 0.75f};
  std::memcpy(items[0].lightMapValues, uv, sizeof(uv));
  items[1].lightMap = -1;
  items[2].lightMap = 2;  // views 4 and 5 are not in the list of four
  items[3].lightMap = 7;
  clearRecorded();
  beginPass();
  drawSorted(items, {maps, 4});
  std::vector<const hxRenderCommand*> bound;
  for (const hxRenderCommand* c : recorded(execSetPSShaderResources))
    if (c->payload.shaderResources.startSlot == 7) bound.push_back(c);
  // Only item 0 binds a pair. Items with index -1, and indices 2 and 7 that fall past the four
  // views, draw without a light map.
  ASSERT_EQ(bound.size(), 1u);
  EXPECT_EQ(bound[0]->payload.shaderResources.count, 2u);
  EXPECT_EQ(bound[0]->payload.shaderResources.views[0], maps[2]);
  EXPECT_EQ(bound[0]->payload.shaderResources.views[1], maps[3]);
  EXPECT_EQ(uploads(engine->shared.constantBuffers[hxConstantsLightMapBaking]),
            (std::vector<std::vector<float>>{{0.5f, 0.25f, 0.125f, 0.75f}}));
  const hxShaderSetVariants* v = variants(items[0]);
  // The light-mapped item adds 8 to the program index. The three others use the plain program 16.
  EXPECT_EQ(programs(), (std::vector<const hxShaderProgram*>{v->forwardPrograms[16 + 8], v->forwardPrograms[16],
                                                             v->forwardPrograms[16], v->forwardPrograms[16]}));
  // The two items past the list log once between them.
  EXPECT_EQ(logCount("past the scene's light maps"), 1u);
  // Every item without a reflection probe binds a null view at slot 5.
  uint32_t probes = 0;
  for (const hxRenderCommand* c : recorded(execSetPSShaderResources))
    if (c->payload.shaderResources.startSlot == 5) probes += c->payload.shaderResources.views[0] == nullptr;
  EXPECT_EQ(probes, 4u);
}

TEST_F(SceneRender, TheForwardConstantsCarryScaledHarmonicsAndTheSkeletonRow) {
  hxRenderQueueItem item = itemOf("skin");
  item.paletteWord = 3;
  for (uint32_t k = 0; k < 12; ++k) item.lighting.sh[k] = 1.0f;
  clearRecorded();
  beginPass();
  drawSorted({item, itemOf("sorted")});
  EXPECT_EQ(uploads(engine->shared.constantBuffers[hxConstantsSkeletonIndex]),
            (std::vector<std::vector<float>>{{3.0f / 512.0f, 0, 0, 0}}));
  const auto lights = uploads(engine->shared.constantBuffers[hxConstantsLights]);
  ASSERT_EQ(lights.size(), 2u);
  const std::vector<float> red(lights[0].begin() + 48, lights[0].begin() + 52);  // sv_shLightR
  // With every coefficient at 1, the red words come out as per-term scaled values, not 1, and
  // words 1 and 3 are negative. There is one lights upload per item, so two in all.
  EXPECT_EQ(red, (std::vector<float>{0.28209478f, -0.32573497f, 0.32573497f, -0.32573497f}));
}

TEST_F(SceneRender, ARunDrawsOnceWithTheInstancedLayoutAndTheLoopContinuesAfterIt) {
  std::vector<hxRenderQueueItem> items(4, itemOf("opaque"));
  // Item 0 heads a run of three: the head plus its two followers, given by the count 3 in item 1.
  // Item 1's instanceOffset of 128 becomes the byte offset of the instance stream. Item 3 then
  // draws alone.
  items[0].paletteWord = hxPaletteGroupHead;
  items[1].paletteWord = 3;
  items[1].instanceOffset = 128;
  const hxMesh* mesh = items[0].mesh;
  for (bool casters : {false, true}) {
    SCOPED_TRACE(casters ? "casters" : "forward");
    clearRecorded();
    if (casters) {
      drawCasters(&engine->shadowFilter, items.data(), items.size(), &camera, instanceBuffer(), &engine->shaderSets,
                  engine->recordingAllocator, engine->recordingList);
    } else {
      beginPass();
      drawSorted(items);
    }
    const auto ia = recorded(execSetInputAssembler);
    // Two input-assembler setups: the run's instanced one with the 64-byte instance stride and the
    // instanced layout, then the plain layout for item 3.
    ASSERT_EQ(ia.size(), 2u);
    const hxInputAssemblerPayload& run = ia[0]->payload.inputAssembler;
    EXPECT_EQ(run.bufferCount, 2u);
    EXPECT_EQ(run.vertexBuffers[0], mesh->vertexBuffers[0]);
    EXPECT_EQ(run.vertexBuffers[1], instanceBuffer());
    EXPECT_EQ(run.strides[0], mesh->strides[0]);
    EXPECT_EQ(run.strides[1], 64u);
    EXPECT_EQ(run.offsets[1], 128u);
    EXPECT_EQ(run.inputLayout, mesh->instancedLayout);
    EXPECT_EQ(ia[1]->payload.inputAssembler.inputLayout, mesh->inputLayout);
    const auto instanced = recorded(execDrawIndexedInstanced);
    ASSERT_EQ(instanced.size(), 1u);
    EXPECT_EQ(instanced[0]->payload.drawIndexedInstanced.instanceCount, 3u);
    EXPECT_EQ(recorded(execDrawIndexed).size(), 1u);
    const hxShaderSetVariants* v = variants(items[0]);
    // Casters follow the same split: depth program 1 for the run and 0 for the lone item. The
    // forward pass uses 48 + 16 against 16.
    EXPECT_EQ(programs()[0], casters ? v->depthPrograms[1] : v->forwardPrograms[48 + 16]);
    EXPECT_EQ(programs()[1], casters ? v->depthPrograms[0] : v->forwardPrograms[16]);
  }
}

TEST_F(SceneRender, CastersDrawDepthProgramsAndSkinnedOnesWriteTheirRow) {
  hxRenderQueueItem skinned = itemOf("skin");
  skinned.paletteWord = 5;
  const hxRenderQueueItem plain = itemOf("opaque");
  clearRecorded();
  drawCasters(&engine->shadowFilter, nullptr, 0, &camera, instanceBuffer(), &engine->shaderSets,
              engine->recordingAllocator, engine->recordingList);
  // The empty call records nothing, so every command checked below comes from the second call.
  EXPECT_EQ(engine->recordingList->size, 0u) << "an empty queue records nothing";
  const std::vector<hxRenderQueueItem> items = {plain, skinned};
  drawCasters(&engine->shadowFilter, items.data(), items.size(), &camera, instanceBuffer(), &engine->shaderSets,
              engine->recordingAllocator, engine->recordingList);
  // The plain caster takes depth program 0 and the skinned one program 2. The skinned caster's
  // palette word 5 is uploaded as 5 / 512.
  EXPECT_EQ(programs(), (std::vector<const hxShaderProgram*>{variants(plain)->depthPrograms[0],
                                                             variants(skinned)->depthPrograms[2]}));
  EXPECT_EQ(uploads(engine->shared.constantBuffers[hxConstantsSkeletonIndex]),
            (std::vector<std::vector<float>>{{5.0f / 512.0f, 0, 0, 0}}));
  EXPECT_EQ(recorded(execDrawIndexed).size(), 2u);
}

TEST_F(SceneRender, ItemsWithoutAProgramOrAPaletteRowAreSkippedAndLoggedOncePerPass) {
  // A skinned run whose head has no program (one point light: no pixel shader for it), a
  // skinned item without a palette row, then an item that draws.
  std::vector<hxRenderQueueItem> items(3, itemOf("skin"));
  // The head has no program because of the point light, so the whole run is skipped, its follower
  // included. The follower's word 2 is never read as a palette row.
  items[0].paletteWord = hxPaletteGroupHead | 2;
  items[0].lighting.pointCount = 1;
  items[1].paletteWord = 2;  // the run's instance count, which must never be read as a palette row
  items.push_back(itemOf("skin"));
  items[2].paletteWord = hxNoPalette;
  items[3].paletteWord = 4;
  std::vector<hxRenderQueueItem> twice = items;
  // The four items repeated give eight. Only item 3 and its copy draw, so there are two indexed
  // draws and two row uploads of 4 / 512. Each reason is still logged just once in the pass.
  twice.insert(twice.end(), items.begin(), items.end());
  clearRecorded();
  beginPass();
  drawSorted(twice);
  EXPECT_EQ(recorded(execDrawIndexed).size(), 2u);
  EXPECT_EQ(recorded(execDrawIndexedInstanced).size(), 0u);
  EXPECT_EQ(uploads(engine->shared.constantBuffers[hxConstantsSkeletonIndex]),
            (std::vector<std::vector<float>>{{4.0f / 512.0f, 0, 0, 0}, {4.0f / 512.0f, 0, 0, 0}}));
  EXPECT_EQ(logCount("has no program for it"), 1u);
  EXPECT_EQ(logCount("has no palette row"), 1u);
  // The next pass logs again; a caster without a set's variants is skipped the same way.
  log.clear();
  // A new pass resets the once-per-pass logging, so the same message appears again.
  beginPass();
  drawSorted(items);
  EXPECT_EQ(logCount("has no program for it"), 1u);
  hxRenderQueueItem orphan = itemOf("opaque");
  hxShaderSet* set = const_cast<hxMesh*>(orphan.mesh)->parts()[0].shaderSet;
  const_cast<hxMesh*>(orphan.mesh)->parts()[0].shaderSet = nullptr;
  clearRecorded();
  beginShadowPass(&engine->shadowFilter, engine->shadowFilter.depthTarget, &camera, engine->recordingAllocator,
                  engine->recordingList);
  drawCasters(&engine->shadowFilter, &orphan, 1, &camera, instanceBuffer(), &engine->shaderSets,
              engine->recordingAllocator, engine->recordingList);
  // The set is restored right after the draw, so the shared mesh is whole again for the checks
  // below and for teardown.
  const_cast<hxMesh*>(orphan.mesh)->parts()[0].shaderSet = set;
  EXPECT_EQ(recorded(execDrawIndexed).size(), 0u);
  EXPECT_EQ(logCount("has no depth program"), 1u);
}

TEST_F(SceneRender, JitterAndTheFrameValueOnlyOnOddFramesOfATemporalLayer) {
  struct Case {
    uint32_t flags;
    bool taa;
    uint32_t counter;
    bool shifted;
  };
  // Only the case with flags 1 | 2, temporal mode on and an odd counter shifts the projection. An
  // even counter, temporal mode off, or a layer without flag 2 leaves it unshifted.
  const Case cases[] = {{1 | 2, true, 1, true}, {1 | 2, true, 2, false}, {1 | 2, false, 3, false}, {1, true, 1, false}};
  node(table("opaque"), 0, 0, -5);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " taa " << c.taa << " frame " << c.counter);
    hxGfxRenderLayer* l = layer(c.flags);
    frame();
    l->frameCounter = c.counter;
    // -1 marks frameValues[0] as unwritten: a shifted frame replaces it with the camera's fov, and
    // other frames keep -1.
    l->frameValues[0] = -1.0f;
    beginRenderLayer(engine.get(), l);
    // The mode bit is set after beginRenderLayer and before render, which reads it.
    l->mode = c.taa ? l->mode | RenderLayerModeTemporalAA : l->mode & ~uint32_t(RenderLayerModeTemporalAA);
    render(engine.get(), renderer, 0, 0, nullptr, nullptr, nullptr, nullptr);
    const hxGfxCamera& cam = l->cameras[0];
    if (c.shifted) {
      const float a = std::tan(camera.fov / 2) * camera.near, e = a / camera.aspect;
      hxGfxCamera expected = camera;
      // a and e are the half-extents at the near plane. Subtracting a / width and e / height moves
      // the frustum half a pixel left and down; with a width of 640, the shift is a / 640.
      expected.setOffCenterProjection(-a - a / float(l->offScreenWidth), a - a / float(l->offScreenWidth),
                                      -e - e / float(l->offScreenHeight), e - e / float(l->offScreenHeight),
                                      camera.near, camera.far);
      EXPECT_EQ(std::memcmp(&cam.proj, &expected.proj, sizeof(Matrix4x4)), 0);
      EXPECT_EQ(l->frameValues[0], camera.fov);
    } else {
      EXPECT_EQ(std::memcmp(&cam.proj, &camera.proj, sizeof(Matrix4x4)), 0);
      EXPECT_EQ(l->frameValues[0], -1.0f);
    }
    endRenderLayer(engine.get());
    endRender(engine.get());
    clearRecorded();
  }
}

TEST_F(SceneRender, TheLayerEndWithoutAGraphRecordsNothingAndAdvances) {
  hxGfxRenderLayer* l = layer(1 | 2);
  l->frameCounter = 5;
  beginRenderLayer(engine.get(), l);
  clearRecorded();
  endRenderLayer(engine.get());
  EXPECT_EQ(engine->recordingList->size, 0u);
  // The counter wraps to 0 after frame 5, since it advances modulo 6.
  EXPECT_EQ(l->frameCounter, 0u);
  EXPECT_EQ(engine->currentRenderLayer, nullptr);
}

TEST_F(SceneRender, TheTemporalCombineFillsItsBlockFromTheThreeCamerasAndReadsTheRings) {
  hxGfxRenderLayer* l = layer(1 | 2 | 4);
  ASSERT_NE(l->postProcess, nullptr);
  l->postProcess->buildDefaultBloom();
  Vector3 eyes[3] = {{0, 1, 5}, {0.5f, 1, 5}, {1, 1, 5}};
  for (uint32_t k = 0; k < 3; ++k) {
    l->cameras[k].setLookAt(eyes[k], {0, 0, 0}, {0, 1, 0});
    l->cameras[k].setPerspectiveProjection(1.0f + 0.1f * float(k), 16.0f / 9.0f, 0.5f, 100.0f);
  }
  l->frameValues[0] = 1.0f;
  l->frameCounter = 5;
  // historyReset must lead to a depth clear of depthTargets[1] at 1.0 during the end, and the flag
  // is cleared afterwards.
  l->historyReset = 1;
  beginRenderLayer(engine.get(), l);
  l->mode |= RenderLayerModeTemporalAA;
  clearRecorded();
  engine->currentLayerCamera = &l->cameras[0];
  // The cameras are copied before endRenderLayer, so the expected matrices are the ones the
  // combine was given.
  const hxGfxCamera cams[3] = {l->cameras[0], l->cameras[1], l->cameras[2]};
  endRenderLayer(engine.get());

  const auto blocks = uploads(engine->shared.temporalCombineConstants);
  ASSERT_EQ(blocks.size(), 1u);
  const std::vector<float>& b = blocks[0];
  auto matrixAt = [&](uint32_t word, const Matrix4x4& m) {
    EXPECT_EQ(std::memcmp(&b[word], m.m, 64), 0) << "matrix at word " << word;
  };
  // Layout: words 0 and 16 hold the inverse views of cameras 0 and 1, words 32 and 48 their
  // inverse projections, and words 64, 80 and 96 the view-projections of the three cameras.
  matrixAt(0, hxMatrix4x4Inverse(cams[0].view));
  matrixAt(16, hxMatrix4x4Inverse(cams[1].view));
  matrixAt(32, hxMatrix4x4Inverse(cams[0].proj));
  matrixAt(48, hxMatrix4x4Inverse(cams[1].proj));
  for (uint32_t k = 0; k < 3; ++k) matrixAt(64 + 16 * k, hxMatrix4x4Multiply(cams[k].view, cams[k].proj));
  const float w = float(l->offScreenWidth), h = float(l->offScreenHeight);
  EXPECT_EQ(b[112], 0.0f);
  EXPECT_EQ(b[113], 1.0f);
  // With near 0.5 and far 100, word 115 is 100 / 99.5 ≈ 1.005025, and word 119 is that value times
  // -0.5 ≈ -0.502513. Word 120 holds the near distance 0.5.
  EXPECT_EQ(b[115], 100.0f / 99.5f);
  EXPECT_EQ(b[119], -(100.0f / 99.5f) * 0.5f);
  EXPECT_EQ(b[120], 0.5f);
  // Camera 0 has fov 1, so the tangent is of 0.5. The vertical term also divides by the aspect
  // 16/9.
  EXPECT_FLOAT_EQ(b[128], -std::tan(0.5f) / w);
  EXPECT_FLOAT_EQ(b[129], -std::tan(0.5f) / ((16.0f / 9.0f) * h));
  EXPECT_TRUE(std::signbit(b[130]));
  EXPECT_EQ(std::vector<float>(b.begin() + 131, b.end()),
            (std::vector<float>{0, 0.5f / w, -0.5f / h, 1 / w, -1 / h, 0, 0, 0, 0}));

  // Frame 5: history and depth 2 now, 1 before, 0 the one before that; the odd combine.
  const hxRenderCommand* inputs = nullptr;
  // The first five-view bind at slot 15 is taken. Frame 5 gives ring index 5 % 3 = 2 now, then 1
  // and 0 before it.
  for (const hxRenderCommand* c : recorded(execSetPSShaderResources))
    if (c->payload.shaderResources.startSlot == 15 && c->payload.shaderResources.count == 5 && !inputs) inputs = c;
  ASSERT_NE(inputs, nullptr);
  hxGpuShaderResourceView* const expected[5] = {l->history[2].view, l->depthViews[2], l->history[1].view,
                                                l->depthViews[1], l->history[0].view};
  EXPECT_EQ(std::memcmp(inputs->payload.shaderResources.views, expected, sizeof(expected)), 0);
  const auto progs = programs();
  ASSERT_GE(progs.size(), 2u);
  // An odd frame uses combine program 1, and the copy program is the last one recorded.
  EXPECT_EQ(progs[progs.size() - 2], engine->shared.temporalCombinePrograms[1]);
  EXPECT_EQ(progs.back(), engine->shared.copyProgram);
  bool resetCleared = false;
  for (const hxRenderCommand* c : recorded(execClearDepthStencil))
    resetCleared |= c->payload.clearDepthStencil.view == l->depthTargets[1] && c->payload.clearDepthStencil.depth == 1.0f;
  EXPECT_TRUE(resetCleared);
  EXPECT_EQ(l->frameCounter, 0u);
  EXPECT_EQ(l->historyReset, 0u);
}

TEST_F(SceneRender, TheLayerEndChoosesItsOutputAndCombineByTemporalModeAndFrame) {
  struct Case {
    uint32_t flags;
    bool taa;
    uint32_t counter;
    size_t blocks;
    uint32_t program;  // the combine program's parity
  };
  // Without the off-screen scene (flag 2) the layer has no temporal targets: the mode bit alone
  // runs no combine.
  const Case cases[] = {{1 | 2 | 4, false, 1, 0, 0},
                        {1 | 2 | 4, true, 0, 1, 0},
                        {1 | 2 | 4, true, 5, 1, 1},
                        {1 | 4, true, 2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " taa " << c.taa << " frame " << c.counter);
    hxGfxRenderLayer* l = layer(c.flags);
    l->postProcess->buildDefaultBloom();
    l->frameCounter = c.counter;
    beginRenderLayer(engine.get(), l);
    l->mode = c.taa ? l->mode | RenderLayerModeTemporalAA : l->mode & ~uint32_t(RenderLayerModeTemporalAA);
    clearRecorded();
    endRenderLayer(engine.get());
    EXPECT_EQ(uploads(engine->shared.temporalCombineConstants).size(), c.blocks);
    // The graph's last target: the layer's output, or this frame's history target.
    hxGpuRenderTargetView* graphOutput = c.blocks ? l->history[c.counter % 3].target : colorView;
    bool wrote = false;
    for (const hxRenderCommand* cmd : recorded(execSetRenderTargets))
      wrote |= cmd->payload.renderTargets.views[0] == graphOutput;
    EXPECT_TRUE(wrote);
    const auto progs = programs();
    if (c.blocks) {
      ASSERT_GE(progs.size(), 2u);
      EXPECT_EQ(progs[progs.size() - 2], engine->shared.temporalCombinePrograms[c.program]);
    } else {
      for (const hxShaderProgram* combine : engine->shared.temporalCombinePrograms)
        EXPECT_EQ(std::count(progs.begin(), progs.end(), combine), 0);
    }
    // The counter advances modulo 6 in every case, combine or not: 5 becomes 0.
    EXPECT_EQ(l->frameCounter, (c.counter + 1) % 6);
  }
}

// A particle callback passed to render. It bumps the counter behind user, one call per render, so
// two frames give 2.
void recordParticles(hxGfxRenderLayer*, hxGfxCamera* camera, void* user) {
  EXPECT_NE(camera, nullptr);
  ++*static_cast<uint32_t*>(user);
}

TEST_F(SceneRender, TwoWholeFramesFlushIntoTheDeviceWithoutAFailedDraw) {
  fillScene();
  // The shadow filter's depth view and first blur view serve as the scene's two light maps, so
  // light map index 0 binds a real pair of views.
  hxGpuShaderResourceView* const lightMaps[2] = {engine->shadowFilter.depthView, engine->shadowFilter.blurViews[0]};
  scene->lightManager.lightMaps.pushBack(lightMaps[0]);
  scene->lightManager.lightMaps.pushBack(lightMaps[1]);
  hxGfxRenderLayer* l = layer(1 | 2 | 4);
  l->postProcess->buildDefaultBloom();
  uint32_t callbacks = 0;
  for (uint32_t f = 0; f < 2; ++f) {
    frame();
    ASSERT_GT(view->queues[4].size, 0u);
    // Forcing the first receiver's light map to 0 sends one item through the light-mapped path in
    // each frame.
    view->queues[4][0].lightMap = 0;  // a light-mapped item
    beginRender(engine.get());
    beginRenderLayer(engine.get(), l);
    l->mode |= RenderLayerModeTemporalAA;
    recordClearColor(engine.get(), l, 0, 0, 0, 1);
    clearDepthStencil(engine.get(), l, 1.0f, 0);
    render(engine.get(), renderer, float(f), 1.0f / 60, nullptr, nullptr, recordParticles, &callbacks);
    endRenderLayer(engine.get());
    endRender(engine.get());
    // Each frame's list is swapped and flushed into the device, so both frames are replayed before
    // the counts below are read.
    engine->swapRenderCommandLists();
    engine->flushRenderCommands();
  }
  // The light-map list is emptied after the loop.
  scene->lightManager.lightMaps.clear();
  EXPECT_EQ(callbacks, 2u);
  EXPECT_EQ(gpu()->failedDrawCount(), 0u) << gpu()->lastError();
  EXPECT_GT(gpu()->drawCount(), 20u);
  EXPECT_FALSE(log.contains("scene draw:"));
  // Draining at the end leaves no queued command for teardown.
  engine->drainRenderCommands();
}

}  // namespace
