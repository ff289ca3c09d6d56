// Groups and layers on a started graphics engine: the context's start-up, the group protocol
// (input, building and drawing order, visibility, destruction) and the commands render records.
#include "engine/ui/ui_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <sstream>

#include "engine/render/constant_buffer.h"
#include "engine/render/gfx_device.h"
#include "engine/render/scene/render_layer.h"
#include "engine/render/shader_cache.h"
#include "engine/render/shared_resources.h"
#include "engine/render/vertex_format.h"
#include "tests/render/engine_fixture.h"
#include "tests/ui/ui_fixture.h"

namespace {

// Unlike UiTest, this fixture starts the context on a started engine, so the shaders, layout and
// program come from hxUIContext::startup.
class UiGroup : public EngineTest {
 protected:
  static constexpr float kWhite[4] = {1, 1, 1, 1};

  // The order is fixed: the font shader files are written before start(), and the context starts
  // after the engine. Then the colour texture, its view and the render layer are created over the
  // full 1334 x 750.
  void SetUp() override {
    write("engine/shaders/common/font.vso_hlsl", shaderFile("fontvs"));
    write("engine/shaders/common/font.pso_hlsl", shaderFile("fontps"));
    ASSERT_TRUE(start());
    region_ = std::aligned_alloc(64, kHeapBytes);
    ASSERT_TRUE(hxUIContext::startup(&context, engine.get(), nullptr, region_, kHeapBytes));
    context.designSize = {1334, 750};
    context.screenSize = {1334, 750};
    gJournal = &entries;
    const hxGpuTexture2DDesc desc = {1334, 750, 1, 1, 28, {1, 0}, hxGpuUsageDefault, 0x28, 0, 0};
    device()->createTexture2D(&desc, nullptr, &colorTexture_);
    const hxGpuRenderTargetViewDesc rtv = {28, hxGpuRtvDimensionTexture2D, 0};
    device()->createRenderTargetView(colorTexture_, &rtv, &colorView_);
    // The name is what replayed command logs print for this view, as in
    // "setRenderTargets(1,[color],-)".
    colorView_->setName("color");
  layer = createRenderLayer(engine.get(), &colorView_, nullptr, 1334, 750, 0, 0, 1334, 750, 0, 1.0f, 1.0f);
    ASSERT_NE(layer, nullptr);
  }

  // The layer is destroyed and freed from heapA first. The view and texture are released only
  // after the drain, and the context is shut down last, followed by its region.
  void TearDown() override {
    gJournal = nullptr;
    destroyRenderLayer(engine.get(), layer);
    hxFree(&engine->heapA, layer);
    // Recorded commands still name the view: replay them before it goes.
    engine->drainRenderCommands();
    colorView_->release();
    colorTexture_->release();
    hxUIContext::shutdown(&context);
    std::free(region_);
  }

  // The tag is the first character unshifted here, which is what hxUILayer::getItem looks up with
  // 'a' and 'z'.
  hxUIItem* item(const char* name, float x, float y, float w = 10, float h = 10) {
    hxUIItem* it = hxUIItem::allocate(&context, &kJournalTable, sizeof(JournalItem));
    it->table->init(it, &context, engine.get(), 0, {w, h}, kWhite, AnchorLeft | AnchorTop);
    std::strncpy(reinterpret_cast<JournalItem*>(it)->name, name, 7);
    it->tag = uint32_t(name[0]);
    hxUIItem::finishCreate(&context, it);
    hxUIItem::setScreenPosition(&context, it, {x, y});
    return it;
  }

  // Returns free bytes of the context heap after a verify. A test compares this before creating a
  // group and after destroying it.
  uint64_t heapFree() {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(&context.heap, &stats));
    return stats.freeBytes;
  }

  static constexpr uint64_t kHeapBytes = 1 << 20;
  hxUIContext context{};
  hxGfxRenderLayer* layer = nullptr;
  std::vector<std::string> entries;

 private:
  void* region_ = nullptr;
  hxGpuTexture2D* colorTexture_ = nullptr;
  hxGpuRenderTargetView* colorView_ = nullptr;
};

// Startup leaves a heap, both font shaders, an input layout and a program built from exactly those
// shaders, and it records the engine.
TEST_F(UiGroup, StartupMakesTheHeapLayoutAndProgramFromTheFontShaders) {
  EXPECT_NE(context.heap.mspace, nullptr);
  ASSERT_NE(context.vertexShader, nullptr);
  ASSERT_NE(context.pixelShader, nullptr);
  ASSERT_NE(context.drawResources.inputLayout, nullptr);
  // The expected attribute mask is taken as given from the layout built for the UI vertex.
  EXPECT_EQ(context.drawResources.inputLayout->format.attributeMask[0], 0x15);
  ASSERT_NE(context.drawResources.program, nullptr);
  EXPECT_EQ(context.drawResources.program->vertex, context.vertexShader);
  EXPECT_EQ(context.drawResources.program->pixel, context.pixelShader);
  EXPECT_EQ(context.gfxEngine, engine.get());
  // The cache shares the shaders: a second load is the same object.
  hxGpuVertexShader* again = engine->shaderCache.loadVertexShader("engine/shaders/common/font.vso");
  EXPECT_EQ(again, context.vertexShader);
  engine->shaderCache.release(again);
}

// A group takes the screen size when it is created (1334 x 375 here) and points at the context's
// draw resources.
TEST_F(UiGroup, ANewGroupIsLaidOutForTheScreenSize) {
  context.screenSize = {1334, 375};
  hxUIGroup* group = hxUIGroup::create(&context);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->size.x, 1334.0f);
  EXPECT_EQ(group->size.y, 375.0f);
  EXPECT_EQ(group->drawResources, &context.drawResources);
  hxUILayer* l = hxUIGroup::addLayer(&context, group);
  ASSERT_NE(l, nullptr);
  hxUIItem* a = item("a", 100, 100, 200, 100);
  l->items.pushBack(a);
  // Resizing to 1334 x 750 from the 375-high layout doubles heights back, so the item of design
  // height 100 again reads 100. A second identical resize must not scale it again.
  hxUIGroup::resize(group, 1334, 750);
  EXPECT_FLOAT_EQ(a->position.y, 100);  // back to its design values
  EXPECT_FLOAT_EQ(a->size.y, 100);
  hxUIGroup::resize(group, 1334, 750);  // the same size changes nothing
  EXPECT_FLOAT_EQ(a->size.y, 100);
  EXPECT_EQ(hxUILayer::getItem(l, 'a'), a);
  EXPECT_EQ(hxUILayer::getItem(l, 'z'), nullptr);
  hxUIGroup::destroy(&context, group);
}

// Input goes top layer first and, within a layer, from the last listed item to the first. The
// invisible p still gets input, while b is skipped while its inputFlag is 0. Building and drawing
// go bottom layer first in list order: they skip the invisible p but still reach its children c
// and d, each once.
TEST_F(UiGroup, InputBuildingAndDrawingFollowTheListsAndTheTree) {
  const uint64_t freeAtStart = heapFree();
  hxUIGroup* group = hxUIGroup::create(&context);
  hxUILayer* bottom = hxUIGroup::addLayer(&context, group);
  hxUILayer* top = hxUIGroup::addLayer(&context, group);
  hxUIItem* a = item("a", 0, 0, 100, 100);  // overlaps b
  hxUIItem* b = item("b", 50, 50, 100, 100);
  hxUIItem* p = item("p", 200, 200, 100, 100);  // invisible parent
  hxUIItem* c = item("c", 210, 210);            // its child, also listed
  hxUIItem* d = item("d", 220, 220);            // its child, listed nowhere else... but in top
  ASSERT_TRUE(hxUIItem::addChild(&context, p, c));
  ASSERT_TRUE(hxUIItem::addChild(&context, p, d));
  p->visibleFlag = 0;
  b->inputFlag = 0;
  for (hxUIItem* it : {a, b}) bottom->items.pushBack(it);
  for (hxUIItem* it : {p, c, d}) top->items.pushBack(it);

  hxUIGroup::handleInput(group, nullptr, nullptr);
  EXPECT_EQ(entries, (std::vector<std::string>{"input d", "input c", "input p", "input a"}));
  entries.clear();
  b->inputFlag = 1;
  hxUIGroup::handleInput(group, nullptr, nullptr);  // both overlapping items see the same input
  EXPECT_EQ(entries, (std::vector<std::string>{"input d", "input c", "input p", "input b", "input a"}));
  entries.clear();

  // Each layer is built into the engine's dynamic vertex buffer, so render has offsets to draw
  // from.
  for (hxUILayer* l : group->layers) hxUILayer::buildVertices(l, &engine->dynamicVertexBuffer, nullptr);
  EXPECT_EQ(entries, (std::vector<std::string>{"build a", "build b", "build c", "build d"}));
  entries.clear();

  gpu()->setCallLog(false);
  hxUIGroup::render(group, layer);
  // The camera is unset again after render.
  EXPECT_EQ(entries, (std::vector<std::string>{"draw a", "draw b", "draw c", "draw d"}));
  EXPECT_EQ(engine->currentCamera, nullptr);
  entries.clear();

  // Destruction releases every item exactly once, children included, in an order the test does not
  // fix. That is why the journal is sorted before comparing.
  hxUIGroup::destroy(&context, group);
  std::vector<std::string> released = entries;
  std::sort(released.begin(), released.end());
  EXPECT_EQ(released, (std::vector<std::string>{"release a", "release b", "release c", "release d", "release p"}));
  EXPECT_EQ(heapFree(), freeAtStart);
}

// The log must hold no setBlendState. It opens with the viewport and the layer's target, has the
// camera block mapped before the first item, then one identical program-and-draw sequence per
// item, and ends by unbinding targets and views.
TEST_F(UiGroup, RenderRecordsThePassEachItemsDrawAndThePassEndWithoutABlendState) {
  // Names are set on the objects so the replayed log prints them instead of pointers.
  engine->shared.blendStates[hxBlendStateAlpha]->setName("alpha");
  context.vertexShader->setName("fontvs");
  context.pixelShader->setName("fontps");
  hxUIGroup* group = hxUIGroup::create(&context);
  hxUILayer* l = hxUIGroup::addLayer(&context, group);
  for (hxUIItem* it : {item("a", 0, 0), item("b", 10, 10)}) l->items.pushBack(it);
  // Drains the commands recorded so far, so the log replayed later starts at this render's pass.
  engine->drainRenderCommands();
  context.drawResources.inputLayout->layout->setName("uiLayout");
  engine->dynamicVertexBuffer.buffers[engine->dynamicVertexBuffer.current]->setName("vb");
  engine->shared.constantBuffers[hxConstantsCamera]->buffer->setName("cameraBlock");
  // A write cursor of 72 stands for earlier writes in the frame. The first quad is then reserved
  // at byte 72 and the second at 72 + 6 * 36 = 288, the offsets expected in the two draws.
  engine->dynamicVertexBuffer.writeCursor = 72;  // earlier writers of the frame
  engine->dynamicVertexBuffer.uploadStart = 72;
  hxUILayer::buildVertices(l, &engine->dynamicVertexBuffer, nullptr);
  hxUIGroup::render(group, layer);
  const std::string logged = replayLogged();
  EXPECT_EQ(logged.find("setBlendState"), std::string::npos) << logged;
  // The pass begins on the layer's colour target, with the constant blocks and the camera's.
  const std::string begin =
      "setViewports(1,[0,0,1334,750,0,1])\n"
      "setRenderTargets(1,[color],-)\n";
  EXPECT_EQ(logged.substr(0, begin.size()), begin);
  const size_t cameraUpload = logged.find("map(cameraBlock");
  const size_t firstItem = logged.find("setVertexShader(fontvs)");
  EXPECT_NE(cameraUpload, std::string::npos);
  EXPECT_LT(cameraUpload, firstItem);
  // One item's recorded sequence: the UI program, slot 15 cleared, the vertex buffer with a
  // 36-byte stride at the item's byte offset, no index buffer, the UI layout, then draw(6,0) for
  // the quad.
  auto itemDraw = [](uint32_t offset) {
    return "setVertexShader(fontvs)\nsetHullShader(-)\nsetDomainShader(-)\nsetGeometryShader(-)\n"
           "setPixelShader(fontps)\nsetShaderResources(ps,15,1,[-])\nsetVertexBuffers(0,1,[vb],[36],[" +
           std::to_string(offset) +
           "])\nsetIndexBuffer(-,57,0)\nsetInputLayout(uiLayout)\nsetPrimitiveTopology(4)\ndraw(6,0)\n";
  };
  // The pass end clears eight render targets and eight views on each of the five shader stages.
  const std::string end =
      "setRenderTargets(8,[-,-,-,-,-,-,-,-],-)\n"
      "setShaderResources(vs,0,8,[-,-,-,-,-,-,-,-])\n"
      "setShaderResources(ds,0,8,[-,-,-,-,-,-,-,-])\n"
      "setShaderResources(hs,0,8,[-,-,-,-,-,-,-,-])\n"
      "setShaderResources(gs,0,8,[-,-,-,-,-,-,-,-])\n"
      "setShaderResources(ps,0,8,[-,-,-,-,-,-,-,-])\n";
  // Each item's program, view at slot 15 and draw from the offset its building recorded.
  EXPECT_EQ(logged.substr(firstItem), itemDraw(72) + itemDraw(72 + 6 * 36) + end);
  EXPECT_EQ(engine->currentCamera, nullptr);
  // The recording list is cleared before destroying the group, so no recorded command outlives the
  // items it names.
  engine->recordingList->clear();
  hxUIGroup::destroy(&context, group);
}

// The overlay's alpha blend leaves every pixel of a quad whose vertices have no alpha above 0 as
// it was: such an item (a screen faded out) records no draw, whatever its kind's draw asks for;
// any alpha above 0 draws.
TEST_F(UiGroup, AnItemWhoseColourHasNoAlphaRecordsNoDraw) {
  // The alphas are 0, -1, NaN and 0.25. Every kind's draw is still called, as the journal shows
  // all four, but only the 0.25 item adds a draw(6,0) to the log.
  hxUIGroup* group = hxUIGroup::create(&context);
  hxUILayer* l = hxUIGroup::addLayer(&context, group);
  const float alphas[] = {0.0f, -1.0f, std::nanf(""), 0.25f};
  for (size_t i = 0; i < std::size(alphas); ++i) {
    // Items are named "0" to "3" by index and spaced 10 apart in x, so each journal entry names
    // its alpha's index.
    hxUIItem* it = item(std::to_string(i).c_str(), 10.0f * float(i), 0);
    it->colour[3] = alphas[i];
    l->items.pushBack(it);
  }
  engine->drainRenderCommands();
  hxUILayer::buildVertices(l, &engine->dynamicVertexBuffer, nullptr);
  entries.clear();
  hxUIGroup::render(group, layer);
  EXPECT_EQ(entries, (std::vector<std::string>{"draw 0", "draw 1", "draw 2", "draw 3"}));
  const std::string logged = replayLogged();
  size_t draws = 0;
  // Counts every "draw(6,0)" by restarting the search one character past the previous match.
  for (size_t at = logged.find("draw(6,0)"); at != std::string::npos; at = logged.find("draw(6,0)", at + 1)) ++draws;
  EXPECT_EQ(draws, 1u) << logged;
  engine->recordingList->clear();
  hxUIGroup::destroy(&context, group);
}

}  // namespace
