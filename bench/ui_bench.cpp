// A UI group of 256 items in 4 layers, a third of them children of the item before, each
// writing one quad through the quad writer and drawing it as a textured kind does; the log off.
// Building: every layer's buildVertices per frame, against a plain loop writing the same six
// vertices per item into an array (no tree, no table). Drawing: every layer's draw into the
// engine's recording list, against a plain copy of the same 208-byte commands into the list.
// "per_item" is the time of one item.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_support.h"

#include "engine/core/file_system.h"
#include "engine/core/log.h"
#include "engine/render/dynamic_buffer.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/render_command.h"
#include "engine/core/input_system.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {

constexpr uint32_t kItems = 256;
constexpr uint32_t kLayers = 4;

struct QuadItem {
  hxUIItem base;
  uint32_t vertexOffset;
};

const hxUIItemTable kQuadTable = [] {
  hxUIItemTable table = hxUIItemBaseTable;
  table.buildVertices = [](hxUIItem* item, const hxUITransform* transform, hxDynamicBuffer* buffer, hxFontManager*) {
    auto* quad = reinterpret_cast<QuadItem*>(item);
    if (hxUIVertex* out = hxUIItem::reserveVertices(buffer, hxUIQuadVertices, &quad->vertexOffset))
      hxUIItem::writeQuadRect(out, *transform, item->position, item->size, {0, 0}, {1, 1}, item->colour);
  };
  table.draw = [](hxUIItem* item, hxGfxEngine* gfx, hxDynamicBuffer*, hxFontManager*,
                  const hxUIDrawResources* resources, hxGfxRenderLayer*) {
    hxUIItem::drawTextured(gfx, resources, nullptr, reinterpret_cast<QuadItem*>(item)->vertexOffset,
                           hxUIQuadVertices);
  };
  return table;
}();

struct Screen {
  static constexpr uint64_t kHeapA = 16u << 20, kHeapB = 2u << 20, kFrame = 16u << 20, kUI = 1u << 20;
  std::unique_ptr<hxGfxEngine> engine{new hxGfxEngine};
  hxFileSystem files;
  std::unique_ptr<uint8_t[]> fileRegion{new uint8_t[1u << 20]};
  void* regions[4] = {std::aligned_alloc(64, kHeapA), std::aligned_alloc(64, kHeapB), std::aligned_alloc(64, kFrame),
                      std::aligned_alloc(64, kUI)};
  hxUIContext context{};
  hxUIGroup* group = nullptr;

  Screen() {
    hxLogSetSink([](const char*, void*) {}, nullptr);
    files.startup(fileRegion.get(), 1u << 20, nullptr, nullptr);
    engine->init(nullptr, &files, regions[0], kHeapA, regions[1], kHeapB, regions[2], kFrame, 2);
    hxUIContext::startup(&context, engine.get(), nullptr, regions[3], kUI);
    context.designSize = {1334, 750};
    context.screenSize = {1920, 1080};
    group = hxUIGroup::create(&context);
    hxUILayer* layers[kLayers];
    for (hxUILayer*& layer : layers) layer = hxUIGroup::addLayer(&context, group);
    const float colour[4] = {1, 1, 1, 1};
    hxUIItem* previous = nullptr;
    for (uint32_t i = 0; i < kItems; ++i) {
      hxUIItem* item = hxUIItem::allocate(&context, &kQuadTable, sizeof(QuadItem));
      item->table->init(item, &context, engine.get(), i, {40, 30}, colour, AnchorLeft | AnchorTop);
      hxUIItem::finishCreate(&context, item);
      hxUIItem::setScreenPosition(&context, item, {float(i % 16) * 80, float(i / 16) * 45});
      if (i % 3 == 2) hxUIItem::addChild(&context, previous, item);
      layers[i % kLayers]->items.pushBack(item);
      previous = item;
    }
  }

  ~Screen() {
    hxUIGroup::destroy(&context, group);
    engine->drainRenderCommands();
    hxUIContext::shutdown(&context);
    engine->shutdown();
    files.shutdown();
    for (void* r : regions) std::free(r);
    hxLogSetSink(nullptr, nullptr);
  }

  void build() {
    engine->dynamicVertexBuffer.writeCursor = 0;
    engine->dynamicVertexBuffer.uploadStart = 0;
    for (hxUILayer* layer : group->layers)
      hxUILayer::buildVertices(layer, &engine->dynamicVertexBuffer, nullptr);
  }

  void draw() {
    for (hxUILayer* layer : group->layers)
      hxUILayer::draw(layer, engine.get(), &engine->dynamicVertexBuffer, nullptr, &context.drawResources, nullptr);
  }
};

struct Rect {
  float x, y, w, h;
};

// The plain quad loop the builds are measured against: six vertices per rectangle, inlined into
// each benchmark with an unaliased output so that it compiles as a loop written in place would.
inline __attribute__((always_inline)) void writePlainQuads(const Rect* rects, uint32_t count, const float c[4],
                                                        hxUIVertex* __restrict out) {
  for (const Rect* r = rects; r != rects + count; ++r) {
    const float x1 = r->x + r->w, y1 = r->y + r->h;
    *out++ = {r->x, r->y, 0, c[0], c[1], c[2], c[3], 0, 0};
    *out++ = {r->x, y1, 0, c[0], c[1], c[2], c[3], 0, 1};
    *out++ = {x1, r->y, 0, c[0], c[1], c[2], c[3], 1, 0};
    *out++ = {r->x, y1, 0, c[0], c[1], c[2], c[3], 0, 1};
    *out++ = {x1, y1, 0, c[0], c[1], c[2], c[3], 1, 1};
    *out++ = {x1, r->y, 0, c[0], c[1], c[2], c[3], 1, 0};
  }
}

void BM_UIBuildVertices(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) {
    screen.build();
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, kItems);
}
BENCHMARK(BM_UIBuildVertices);

// The baseline: the same six vertices per item from a plain array of rectangles.
void BM_UIBuildBaseline(benchmark::State& state) {
  std::vector<Rect> rects(kItems);
  for (uint32_t i = 0; i < kItems; ++i) rects[i] = {float(i % 16) * 80, float(i / 16) * 45, 40, 30};
  std::vector<hxUIVertex> vertices(kItems * hxUIQuadVertices);
  const float c[4] = {1, 1, 1, 1};
  for (auto _ : state) {
    writePlainQuads(rects.data(), kItems, c, vertices.data());
    benchmark::DoNotOptimize(vertices.data());
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, kItems);
}
BENCHMARK(BM_UIBuildBaseline);

void BM_UIDraw(benchmark::State& state) {
  Screen screen;
  screen.build();
  hxRenderCommandList* list = screen.engine->recordingList;
  for (auto _ : state) {
    list->size = 0;
    screen.draw();
    benchmark::DoNotOptimize(list->data);
  }
  list->size = 0;
  hxBenchPerItem(state, kItems);
}
BENCHMARK(BM_UIDraw);

// The baseline: the commands of the items' draws copied whole, 208 bytes each, into the list.
void BM_UIDrawCopy(benchmark::State& state) {
  Screen screen;
  screen.build();
  hxRenderCommandList* list = screen.engine->recordingList;
  list->size = 0;
  screen.draw();
  std::vector<hxRenderCommand> commands(list->data, list->data + list->size);
  for (auto _ : state) {
    list->size = 0;
    for (const hxRenderCommand& c : commands) {
      if (hxRenderCommand* command = list->append()) *command = c;
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(list->data);
  }
  list->size = 0;
  hxBenchPerItem(state, kItems);
}
BENCHMARK(BM_UIDrawCopy);

// A HUD-like frame: 40 images, 10 buttons, 1 analog stick, 2 panels, 4 six-digit numbers and 1
// timer in one layer; handleInput, buildVertices and the draw recording of the whole group.
// One iteration is one frame (its time is the frame's); "per_item" is the time of one written quad.
constexpr uint32_t kHudQuads = 40 + 10 + 5 + 2 * 9 + 4 * 6 + 5;  // the timer shows mm:ss

struct Hud : Screen {
  hxUIGroup* hud = nullptr;
  std::unique_ptr<hxInputSystem> input{new hxInputSystem{}};

  Hud() {
    context.screenSize = context.designSize;
    hud = hxUIGroup::create(&context);
    hxUILayer* layer = hxUIGroup::addLayer(&context, hud);
    const float c[4] = {1, 1, 1, 1};
    const uint32_t anchors = AnchorLeft | AnchorTop;
    for (uint32_t i = 0; i < 40; ++i) {
      hxUIItem* image = hxUIItemImage::create(&context, i, {32, 32}, {0, 0}, {0.1f, 0.1f}, c, anchors, "ui/a.tex");
      image->position = {float(i % 20) * 40, float(i / 20) * 40};
      layer->items.pushBack(image);
    }
    for (uint32_t i = 0; i < 10; ++i) {
      hxUIItem* button = hxUIItem::allocate(&context, &hxUIItemButtonTable, sizeof(hxUIItemButton));
      reinterpret_cast<hxUIItemButton::InitRectFn>(button->table->initRect)(
          button, &context, engine.get(), i, {60, 60}, {0, 0}, {0.1f, 0.1f}, c, c, anchors, "ui/a.tex");
      hxUIItem::finishCreate(&context, button);
      button->position = {1000 + float(i % 5) * 64, 500 + float(i / 5) * 64};
      layer->items.pushBack(button);
    }
    layer->items.pushBack(hxUIItemAnalogStick::create(&context, 0, {200, 200}, {0, 0}, {0.1f, 0.1f}, {0.1f, 0.1f},
                                                      {0.2f, 0.2f}, c, {0, 0}, {1, 1}));
    hxUIPoint corners[36] = {};
    for (uint32_t i = 0; i < 2; ++i)
      layer->items.pushBack(hxUIItemPanel::create(&context, i, {300, 120}, 16, corners, c, anchors));
    for (uint32_t i = 0; i < 4; ++i)
      layer->items.pushBack(hxUIItemNumber::create(&context, i, {16, 24}, {0, 0}, {0.0625f, 0.1f}, {0.9f, 0},
                                                   {1, 0.1f}, c, anchors, "ui/a.tex", AlignmentRight,
                                                   int32_t(123456 + i)));
    layer->items.pushBack(hxUIItemTimer::create(&context, 0, {16, 24}, {0, 0}, {0.0625f, 0.1f}, {0.9f, 0},
                                                {1, 0.1f}, c, 754.0f));
    input->relativeX = 1010;
    input->relativeY = 510;
    input->buttons = 1;
  }
  ~Hud() { hxUIGroup::destroy(&context, hud); }

  void frame() {
    engine->dynamicVertexBuffer.writeCursor = 0;
    engine->dynamicVertexBuffer.uploadStart = 0;
    engine->recordingList->size = 0;
    hxUIGroup::handleInput(hud, input.get(), nullptr);
    for (hxUILayer* layer : hud->layers) hxUILayer::buildVertices(layer, &engine->dynamicVertexBuffer, nullptr);
    for (hxUILayer* layer : hud->layers)
      hxUILayer::draw(layer, engine.get(), &engine->dynamicVertexBuffer, nullptr, &context.drawResources, nullptr);
  }
};

void BM_UIHudFrame(benchmark::State& state) {
  Hud hud;
  for (auto _ : state) {
    hud.frame();
    benchmark::DoNotOptimize(hud.engine->recordingList->data);
    benchmark::ClobberMemory();
  }
  hud.engine->recordingList->size = 0;
  hxBenchPerItem(state, kHudQuads);
}
BENCHMARK(BM_UIHudFrame);

// The baseline: the plain quad loop writing the same number of quads.
void BM_UIHudBaseline(benchmark::State& state) {
  std::vector<Rect> rects(kHudQuads);
  for (uint32_t i = 0; i < kHudQuads; ++i) rects[i] = {float(i % 20) * 40, float(i / 20) * 40, 32, 32};
  std::vector<hxUIVertex> vertices(kHudQuads * hxUIQuadVertices);
  const float c[4] = {1, 1, 1, 1};
  for (auto _ : state) {
    writePlainQuads(rects.data(), kHudQuads, c, vertices.data());
    benchmark::DoNotOptimize(vertices.data());
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, kHudQuads);
}
BENCHMARK(BM_UIHudBaseline);

// ---- text: a 64-character line through the font manager into a CPU-only buffer, against a plain
// loop writing six 36-byte vertices per glyph from the same table; the size query against a plain
// sum of the same advances. "per_item" is one glyph (one character for the query).

constexpr char kLine[] = "The quick brown fox jumps over the lazy dog, 0123456789 (ABC)!!!";
static_assert(sizeof(kLine) - 1 == 64, "a 64-character line");

struct TextBench {
  hxFontManager fonts;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(1u << 16);
  hxDynamicBuffer buffer{};

  TextBench() {
    hxFontManager::init(&fonts, nullptr);
    buffer.cpuCopy = bytes.data();
    buffer.size = uint32_t(bytes.size());
    fonts.vertexBuffer = &buffer;
  }
};

uint32_t glyphCount(const char* text) {
  uint32_t n = 0;
  for (const char* p = text; *p; ++p) n += *p != ' ' && *p != '\n';
  return n;
}

void addTextBench(benchmark::State& state, int32_t alignment) {
  TextBench t;
  const float colour[4] = {1, 1, 1, 1};
  for (auto _ : state) {
    t.buffer.writeCursor = 0;
    hxFontManager::beginAdd(&t.fonts);
    hxFontManager::addText(&t.fonts, kLine, 100, 20, 0, 25, colour, alignment, nullptr);
    benchmark::DoNotOptimize(hxFontManager::endAdd(&t.fonts));
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, glyphCount(kLine));
}

void BM_FontAddTextLeft(benchmark::State& state) { addTextBench(state, AlignmentLeft); }
BENCHMARK(BM_FontAddTextLeft);
void BM_FontAddTextRight(benchmark::State& state) { addTextBench(state, AlignmentRight); }
BENCHMARK(BM_FontAddTextRight);

// The baseline: the pen walk and six vertices per glyph from the table, no batch, no checks.
void BM_FontAddTextBaseline(benchmark::State& state) {
  const hxGlyph* glyphs = hxFontGlyphTable();
  std::vector<hxUIVertex> vertices(64 * hxUIQuadVertices);
  const float c[4] = {1, 1, 1, 1};
  const float s = 25, z = 0;
  for (auto _ : state) {
    hxUIVertex* __restrict out = vertices.data();
    float pen = 100;
    const float top = 20, bottom = 20 + s;
    for (const char* p = kLine; *p; ++p) {
      if (*p == ' ') {
        pen += s * 0.3f;
        continue;
      }
      const hxGlyph& g = glyphs[uint8_t(*p)];
      const float right = pen + s * g.width;
      *out++ = {pen, bottom, z, c[0], c[1], c[2], c[3], g.leftU, g.bottomV};
      *out++ = {right, bottom, z, c[0], c[1], c[2], c[3], g.rightU, g.bottomV};
      *out++ = {pen, top, z, c[0], c[1], c[2], c[3], g.leftU, g.topV};
      *out++ = {pen, top, z, c[0], c[1], c[2], c[3], g.leftU, g.topV};
      *out++ = {right, bottom, z, c[0], c[1], c[2], c[3], g.rightU, g.bottomV};
      *out++ = {right, top, z, c[0], c[1], c[2], c[3], g.rightU, g.topV};
      pen += s * g.advance;
    }
    benchmark::DoNotOptimize(vertices.data());
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, glyphCount(kLine));
}
BENCHMARK(BM_FontAddTextBaseline);

void BM_FontQuerySize(benchmark::State& state) {
  TextBench t;
  for (auto _ : state) {
    hxUIPoint size;
    benchmark::DoNotOptimize(hxFontManager::queryTextDrawSize(&t.fonts, &size, kLine, 25));
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, sizeof(kLine) - 1);
}
BENCHMARK(BM_FontQuerySize);

// The baseline: a plain sum of the same advances.
void BM_FontQuerySizeBaseline(benchmark::State& state) {
  const hxGlyph* glyphs = hxFontGlyphTable();
  const char* line = kLine;
  benchmark::DoNotOptimize(line);
  for (auto _ : state) {
    float width = 0;
    for (const char* p = line; *p; ++p) width += *p == ' ' ? 0.3f * 25 : glyphs[uint8_t(*p)].advance * 25;
    benchmark::DoNotOptimize(width);
  }
  hxBenchPerItem(state, sizeof(kLine) - 1);
}
BENCHMARK(BM_FontQuerySizeBaseline);

}  // namespace
