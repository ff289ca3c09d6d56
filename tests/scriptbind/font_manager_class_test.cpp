// The FontManager class over the font manager on a started headless graphics engine: the
// constants, batch handles as raw bits (an empty batch, the one-glyph subnormal handle, a forged
// handle past the buffer), the colour and text conversions of addText, texts that are no
// strings, and the fallbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/render/scene/render_layer.h"
#include "engine/render/texture_cache.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "engine/ui/font_manager.h"
#include "tests/render/engine_fixture.h"
#include "tools/content/shader_files.h"
#include "tools/content/texture_file.h"
#include "tests/support/script_host.h"

namespace {

// Fixture joining the started headless engine with a script host; SetUp builds the font manager, a
// 640x360 colour target and a render layer over it before the host starts, so the globals f and
// layer point at live objects from the first chunk on.
class FontManagerClass : public EngineTest, protected TestScriptHost {
 protected:
  void SetUp() override {
    // The font shaders and a 16x16 one-mip font texture are written into the content tree so they
    // are in place before start() and hxFontManager::init run.
    write("engine/shaders/common/font.vso_hlsl", shaderFile("fontvs"));
    write("engine/shaders/common/font.pso_hlsl", shaderFile("fontps"));
    write("engine/texture/font/font.tex_win_d3d",
          TextureFile::laidOut(1, 16, 16, 1, 1, hxGpuFormatR8G8B8A8Unorm).bytes());
    ASSERT_TRUE(start());
    // init takes the started engine, so it must follow start().
    hxFontManager::init(&fonts, engine.get());
    const hxGpuTexture2DDesc desc = {640, 360, 1, 1, 28, {1, 0}, hxGpuUsageDefault, 0x28, 0, 0};
    device()->createTexture2D(&desc, nullptr, &colorTexture);
    const hxGpuRenderTargetViewDesc rtv = {28, hxGpuRtvDimensionTexture2D, 0};
    // The view is made with the same format value as the texture description above.
    device()->createRenderTargetView(colorTexture, &rtv, &colorView);
    // The layer draws into colorView over the whole 640x360 target.
    layer = createRenderLayer(engine.get(), &colorView, nullptr, 640, 360, 0, 0, 640, 360, 0, 1.0f, 1.0f);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(startHost());
    setGlobal("f", &fonts);
    setGlobal("layer", layer);
    // F stands for the class in every chunk, and P is the position every addText uses; its z of
    // 0.25 is the depth the colour test later reads back from the first vertex.
    ASSERT_EQ(run("F = FontManager P = Vector3.create(10, 20, 0.25)"), "");
  }
  void TearDown() override {
    // The host stops first, so no script still holds the layer when it is destroyed; the layer's
    // memory came from heapA and goes back there.
    stopHost();
    destroyRenderLayer(engine.get(), layer);
    hxFree(&engine->heapA, layer);
    // Recorded commands are drained before the view and texture are released, and the font manager
    // is released last.
    engine->drainRenderCommands();
    colorView->release();
    colorTexture->release();
    hxFontManager::release(&fonts);
  }

  // The 64 bits of a global number.
  uint64_t bitsOf(const char* name) {
    // Reads the global as a Lua number (lua_tonumber gives 0 for anything that is not one) and
    // copies its 8 bytes, so a handle whose bits form a subnormal double is compared exactly.
    lua_getglobal(host.L, name);
    const lua_Number number = lua_tonumber(host.L, -1);
    lua_pop(host.L, 1);
    uint64_t bits;
    std::memcpy(&bits, &number, sizeof bits);
    return bits;
  }
  void setBits(const char* name, uint64_t bits) {
    // The reverse of bitsOf: the 64 bits become a lua_Number unchanged, which lets the test hand
    // render a handle no script arithmetic would produce.
    lua_Number number;
    std::memcpy(&number, &bits, sizeof number);
    lua_pushnumber(host.L, number);
    lua_setglobal(host.L, name);
  }
  const hxUIVertex* firstVertex() const {
    // batchStart is a byte offset into the CPU copy of the dynamic vertex buffer, so the last
    // batch's first vertex sits there.
    return reinterpret_cast<const hxUIVertex*>(engine->dynamicVertexBuffer.cpuCopy + fonts.batchStart);
  }

  hxFontManager fonts{};
  hxGfxRenderLayer* layer = nullptr;
  hxGpuTexture2D* colorTexture = nullptr;
  hxGpuRenderTargetView* colorView = nullptr;
};

TEST_F(FontManagerClass, BatchHandlesTravelAsRawBits) {
  EXPECT_EQ(run("return F.AlignmentLeft, F.AlignmentRight, F.AlignmentCenter"), "0,1,2");
  engine->drainRenderCommands();
  // Baseline after the drain; a render that records anything makes the list grow past it.
  const uint64_t before = engine->recordingList->size;
  run("F.beginAdd(f) empty = F.endAdd(f) F.render(f, layer, empty, false)");
  // The upper 32 bits carry the vertex count, 0 for a batch with no addText.
  EXPECT_EQ(bitsOf("empty") >> 32, 0u);
  EXPECT_EQ(engine->recordingList->size, before) << "an empty batch draws nothing";

  // One glyph from byte 36: (6 << 32) | 36, a subnormal number, reaches render unchanged.
  engine->dynamicVertexBuffer.writeCursor = 36;
  run("F.beginAdd(f) F.addText(f, 'A', P, 10, 255, 255, 255, 255, F.AlignmentLeft) one = F.endAdd(f)");
  // One glyph is six vertices, so 'A' written from byte 36 gives (6 << 32) | 36; the text '12'
  // later gives twelve.
  EXPECT_EQ(bitsOf("one"), (uint64_t(6) << 32) | 36);
  EXPECT_EQ(run("F.render(f, layer, one, true)"), "");
  EXPECT_GT(engine->recordingList->size, before) << "the batch is drawn";

  // A forged handle past the buffer records nothing.
  engine->drainRenderCommands();
  const uint64_t drained = engine->recordingList->size;
  // A count of one with a start only 35 bytes short of the buffer's end, which render reports as
  // running past the buffer instead of drawing.
  setBits("forged", (uint64_t(1) << 32) | uint32_t(engine->dynamicVertexBuffer.size - 35));
  // Cleared so the message checked below can only come from this render.
  log.clear();
  run("F.render(f, layer, forged, false)");
  EXPECT_EQ(engine->recordingList->size, drained);
  EXPECT_TRUE(log.contains("runs past the vertex buffer"));
}

TEST_F(FontManagerClass, AddTextConvertsColoursTextsAndDepthAsGiven) {
  struct Case {
    const char* alpha;
    float expected;
  };
  // Channels lose their fraction and are divided by 255 with no clamp: 256 gives 256/255 =
  // 1.0039216, while 128 and 128.9 both give 128/255 = 0.5019608.
  for (const Case& c : {Case{"255", 1.0f}, Case{"256", 1.0039216f}, Case{"128", 0.5019608f}, Case{"128.9", 0.5019608f}}) {
    run(std::string("F.beginAdd(f) F.addText(f, 'A', P, 10, 0, 128, 255, ") + c.alpha + ", 0) F.endAdd(f)");
    // Asserted first, since firstVertex only reads a glyph when the batch holds its six vertices.
    ASSERT_EQ(fonts.batchVertexCount, 6u) << c.alpha;
    const hxUIVertex* v = firstVertex();
    EXPECT_FLOAT_EQ(v->a, c.expected) << c.alpha;
    // The fixed red, green and blue arguments 0, 128 and 255 map to 0, 0.5019608 and 1 the same
    // way.
    EXPECT_EQ(v->r, 0.0f);
    EXPECT_FLOAT_EQ(v->g, 0.5019608f);
    EXPECT_EQ(v->b, 1.0f);
    EXPECT_EQ(v->z, 0.25f) << "the depth as given";
  }
  // A number is drawn as its string; the size is width then height.
  const std::string size = run("F.beginAdd(f) local w, h = F.addText(f, 12, P, 10, 1, 1, 1, 1, 0) F.endAdd(f) "
                               "return w, h");
  EXPECT_EQ(fonts.batchVertexCount, 12u);
  // The size addText returns matches measuring the string '12', so the number 12 was drawn as that
  // text.
  EXPECT_EQ(size, run("return F.queryTextDrawSize(f, '12', 10)"));

  // A text that is neither a string nor a number draws and measures nothing.
  log.clear();
  // A table as text adds no vertices, measures 0 by 0 and logs that there is no text.
  EXPECT_EQ(run("F.beginAdd(f) local w, h = F.addText(f, {}, P, 10, 1, 1, 1, 1, 0) F.endAdd(f) return w, h"), "0,0");
  EXPECT_EQ(fonts.batchVertexCount, 0u);
  EXPECT_EQ(run("return F.queryTextDrawSize(f, nil, 10)"), "0,0");
  EXPECT_TRUE(log.contains("without a text"));

  uint32_t count = 0;
  // The table gives each FontManager function's answer for a bad object; count receives its number
  // of entries.
  const hxScriptFallback* fallbacks = hxScriptFontManagerFallbacks(&count);
  // Each fallback is called with nil and then 0 as the object; the argument tail chosen by
  // function name keeps the other parameters well-formed, so only the object is wrong.
  expectScriptFallbacks([this](const std::string& chunk) { return run(chunk); }, log, "FontManager", fallbacks, count,
                        {"nil", "0"}, [](const std::string& f) -> std::string {
                          if (f == "addText") return ", 'A', P, 10, 1, 1, 1, 1, 0";
                          if (f == "render") return ", layer, 0, false";
                          if (f == "queryTextDrawSize") return ", 'A', 10";
                          return "";
                        });
}

}  // namespace
