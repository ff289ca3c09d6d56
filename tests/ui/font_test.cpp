// The font manager: text layout as one table of cases on a CPU-only vertex buffer, the glyph
// table against the character classes, a batch meeting the buffer's end, and render's commands
// on a started engine.
#include "engine/ui/font_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/render/scene/render_layer.h"
#include "engine/render/texture_cache.h"
#include "engine/render/vertex_format.h"
#include "tests/render/engine_fixture.h"
#include "tools/content/texture_file.h"
#include "tests/ui/ui_fixture.h"

namespace {

// Positions and sizes are sums of scaled widths such as 3.78108, so they are compared within this
// tolerance rather than exactly.
constexpr float kTolerance = 1e-3f;

class Font : public UiTest {
 protected:
  // The manager is initialised without an engine and then pointed at the fixture's buffer, so
  // addText writes vertices into memory that quads() can read back.
  Font() {
    hxFontManager::init(&fonts, nullptr);
    fonts.vertexBuffer = &buffer;
  }

  // The quads of the batch so far as {left, top, right, bottom}, checking each one's vertex order.
  std::vector<std::vector<float>> quads() {
    std::vector<std::vector<float>> out;
    for (uint32_t i = 0; i < fonts.batchVertexCount; i += 6) {
      // batchStart is a byte offset and i counts vertices, so the vertex's position is batchStart
      // + i * sizeof(hxUIVertex).
      const hxUIVertex* v = vertexAt(fonts.batchStart + i * sizeof(hxUIVertex));
      // bottom-left, bottom-right, top-left; top-left, bottom-right, top-right
      EXPECT_TRUE(v[0].x == v[2].x && v[0].y == v[1].y && v[2].y == v[5].y && v[1].x == v[5].x);
      EXPECT_TRUE(std::memcmp(&v[2], &v[3], sizeof(hxUIVertex)) == 0 && std::memcmp(&v[1], &v[4], sizeof(hxUIVertex)) == 0);
      // Y grows downward, as the expected cases show with top 20 and bottom 40. Left comes from
      // the bottom-left vertex, top from the top-left, right from the bottom-right and bottom from
      // the bottom-left.
      out.push_back({v[0].x, v[2].y, v[1].x, v[0].y});
    }
    return out;
  }

  hxFontManager fonts;
};

TEST_F(Font, LaysOutTextAndReportsItsSize) {
  // Each is the advance of a default-width glyph: 0.378108 × 10 = 3.78108 at scale 10, and twice
  // that at scale 20.
  constexpr float a10 = 3.78108f, a20 = 7.56216f;
  struct Case {
    const char* text;
    float x, y, scale;
    int32_t alignment;
    hxUIPoint size;
    std::vector<std::vector<float>> quads;  // left, top, right, bottom
  };
  // For "AB" right-aligned at x 10, scale 20, the line is 2 × 7.56216 = 15.12432 wide and starts
  // at 10 − 15.12432. For "A\nB" the height is 10 + 9 (line height 0.9 × 10) + 10 = 29, and "A "
  // adds a space width of 0.3 × 10 = 3. The control character sits at the baseline, 0.718818 × 10
  // below y.
  const Case cases[] = {
      {"AB", 10, 20, 20, AlignmentLeft, {2 * a20, 20}, {{10, 20, 10 + a20, 40}, {10 + a20, 20, 10 + 2 * a20, 40}}},
      {"AB", 10, 20, 20, AlignmentRight, {2 * a20, 20}, {{10 - 2 * a20, 20, 10 - a20, 40}, {10 - a20, 20, 10, 40}}},
      {"AB", 10, 20, 20, AlignmentCenter, {2 * a20, 20}, {{10 - a20, 20, 10, 40}, {10, 20, 10 + a20, 40}}},
      // Widths add across lines; the height is each line's tallest glyph plus a line height a break.
      {"A\nB", 0, 0, 10, AlignmentLeft, {2 * a10, 29}, {{0, 0, a10, 10}, {0, 9, a10, 19}}},
      {"A\nB", 0, 0, 10, AlignmentRight, {2 * a10, 29}, {{-a10, 0, 0, 10}, {-a10, 9, 0, 19}}},
      {"", 10, 20, 20, AlignmentLeft, {0, 0}, {}},
      {"", 10, 20, 20, AlignmentRight, {0, 0}, {}},
      {"", 10, 20, 20, AlignmentCenter, {0, 0}, {}},
      // A line ending in a space adds no glyph height.
      {"A ", 0, 0, 10, AlignmentLeft, {a10 + 3, 0}, {{0, 0, a10, 10}}},
      {"A B", 0, 0, 10, AlignmentRight, {2 * a10 + 3, 10}, {{-2 * a10 - 3, 0, -a10 - 3, 10}, {-a10, 0, 0, 10}}},
      // Bytes above 127 are not text: no quad, no advance, no size.
      {"A\xC3\xA9" "B\xFF", 10, 20, 20, AlignmentRight, {2 * a20, 20}, {{10 - 2 * a20, 20, 10 - a20, 40}, {10 - a20, 20, 10, 40}}},
      // A control character writes a degenerate quad that still counts six vertices.
      {"\x01", 4, 5, 10, AlignmentLeft, {0, 0}, {{4, 5 + 7.18818f, 4, 5 + 7.18818f}}},
  };
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" alignment " + std::to_string(c.alignment));
    hxFontManager::beginAdd(&fonts);
    // Both fields start at −1, so a call that leaves the size unwritten fails the comparison.
    hxUIPoint size = {-1, -1};
    hxFontManager::addText(&fonts, c.text, c.x, c.y, 0.5f, c.scale, colour, c.alignment, &size);
    EXPECT_NEAR(size.x, c.size.x, kTolerance);
    EXPECT_NEAR(size.y, c.size.y, kTolerance);
    hxUIPoint queried = {-1, -1};
    hxFontManager::queryTextDrawSize(&fonts, &queried, c.text, c.scale);
    // The query must match addText exactly, not just within the tolerance.
    EXPECT_EQ(queried.x, size.x);
    EXPECT_EQ(queried.y, size.y);
    const std::vector<std::vector<float>> got = quads();
    ASSERT_EQ(got.size(), c.quads.size());
    for (size_t q = 0; q < got.size(); ++q)
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[q][k], c.quads[q][k], kTolerance) << "quad " << q << " edge " << k;
    // measureLine is checked only for empty text, where every alignment gives 0.
    if (c.text[0] == '\0') {
      for (int32_t alignment : {AlignmentLeft, AlignmentRight, AlignmentCenter})
        EXPECT_EQ(hxFontManager::measureLine(&fonts, c.text, alignment), 0.0f);
    }
  }
}

TEST_F(Font, GlyphVerticesCarryDepthColourAndTheAtlasRectangle) {
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  hxFontManager::beginAdd(&fonts);
  hxFontManager::addText(&fonts, "A", 0, 0, 0.5f, 10, colour, AlignmentLeft, nullptr);
  const hxTextBatchHandle handle = hxFontManager::endAdd(&fonts);
  // The handle keeps the vertex count in its high 32 bits and the byte start in its low 32, as the
  // second batch's expected value shows.
  EXPECT_EQ(hxTextBatchCount(handle), 6u);
  EXPECT_EQ(hxTextBatchStart(handle), 0u);
  // The glyph table is indexed by the character's byte value.
  const hxGlyph& g = fonts.glyphs[uint8_t('A')];
  const hxUIVertex* v = vertexAt(0);
  // The UVs follow the same six-vertex order that quads() checks.
  const float uv[6][2] = {{g.leftU, g.bottomV}, {g.rightU, g.bottomV}, {g.leftU, g.topV},
                          {g.leftU, g.topV},    {g.rightU, g.bottomV}, {g.rightU, g.topV}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].z, 0.5f);
    EXPECT_EQ(std::memcmp(&v[i].r, colour, sizeof(colour)), 0);
    EXPECT_EQ(v[i].u, uv[i][0]);
    EXPECT_EQ(v[i].v, uv[i][1]);
  }
  // A second batch starts where the first ended.
  hxFontManager::beginAdd(&fonts);
  hxFontManager::addText(&fonts, "BC", 0, 0, 0, 10, colour, AlignmentLeft, nullptr);
  // "BC" gives 12 vertices, starting at byte 6 × sizeof(hxUIVertex), right after "A".
  EXPECT_EQ(hxFontManager::endAdd(&fonts), (uint64_t(12) << 32) | (6 * sizeof(hxUIVertex)));
}

TEST_F(Font, EveryCharacterHasTheWidthOfItsClassAndItsOwnAtlasCell) {
  struct Class {
    float width;
    const char* characters;
  };
  const Class classes[] = {{0.14172f, "'"},         {0.18877f, ",.:;il"},
                           {0.23639f, "()[]{}|"},   {0.283443f, "!<>IT`fjrt"},
                           {0.33049f, "\"$*+-/EFJLS\\cs"},
                           {0.42516f, "KN"},        {0.47222f, "#&"},
                           {0.51983f, "%@"},        {0.566886f, "MWmw"}};
  float expected[128] = {};
  // Every printable character from 33 to 126 has 0.378108 unless a class below overrides it.
  for (uint32_t c = 33; c <= 126; ++c) expected[c] = 0.378108f;
  for (const Class& k : classes)
    for (const char* p = k.characters; *p; ++p) expected[uint8_t(*p)] = k.width;
  const hxGlyph* table = hxFontGlyphTable();
  for (uint32_t c = 0; c < hxGlyphCount; ++c) {
    SCOPED_TRACE(c);
    const hxGlyph& g = table[c];
    // The space, the control characters and DEL have all-zero glyphs. Spaces advance by spaceWidth
    // instead, and control characters yield the degenerate quad seen in the layout cases.
    if (c <= 32 || c == 127) {
      const hxGlyph zero = {};
      EXPECT_EQ(std::memcmp(&g, &zero, sizeof(zero)), 0);
      continue;
    }
    EXPECT_EQ(g.width, expected[c]);
    EXPECT_NEAR(g.advance, g.width, 0.00002f);
    EXPECT_EQ(g.height, 1.0f);
    EXPECT_EQ(g.xOffset, 0.0f);
    // 0.281182 is 1 − 0.718818, the font's height less its baseline.
    EXPECT_EQ(g.yOffset, 0.281182f);
    EXPECT_GT(g.bottomV, g.topV);
    // The atlas is 16 × 16 cells, so character c sits at column c % 16 and row c / 16. For example
    // 'A' (65) is at column 1, row 4: leftU 0.0625, topV 0.25.
    EXPECT_FLOAT_EQ(g.leftU, float(c % 16) / 16.0f);
    EXPECT_FLOAT_EQ(g.topV, float(c / 16) / 16.0f);
    // The right edge never runs past the glyph's own cell.
    EXPECT_LE(g.rightU, float(c % 16 + 1) / 16.0f);
  }
  // The manager's table is the font's, and the line constants.
  EXPECT_EQ(std::memcmp(fonts.glyphs, table, sizeof(fonts.glyphs)), 0);
  EXPECT_EQ(fonts.baseline, 0.718818f);
  EXPECT_EQ(fonts.glyphSpacing, 0.0f);
  EXPECT_EQ(fonts.lineHeight, 0.9f);
  EXPECT_EQ(fonts.spaceWidth, 0.3f);
}

TEST_F(Font, GlyphsPastTheBufferEndAreDroppedAndTheBatchCountsWhatWasWritten) {
  const uint32_t glyphBytes = 6 * sizeof(hxUIVertex);
  buffer.writeCursor = 100;  // earlier writers of the frame
  // This leaves room for two whole glyphs and half a third. Only "A" and "B" are written; "C", "D"
  // and "E" are dropped.
  buffer.size = 100 + 2 * glyphBytes + glyphBytes / 2;
  const float colour[4] = {1, 1, 1, 1};
  hxFontManager::beginAdd(&fonts);
  hxUIPoint size = {};
  hxFontManager::addText(&fonts, "ABCD", 0, 0, 0, 10, colour, AlignmentLeft, &size);
  hxFontManager::addText(&fonts, "E", 0, 0, 0, 10, colour, AlignmentLeft, nullptr);
  const hxTextBatchHandle handle = hxFontManager::endAdd(&fonts);
  // 12 is the six vertices of each of the two glyphs that fit.
  EXPECT_EQ(hxTextBatchCount(handle), 12u);
  EXPECT_EQ(hxTextBatchStart(handle), 100u);
  // The cursor moves only by the bytes actually written, not by the dropped glyphs.
  EXPECT_EQ(buffer.writeCursor, 100 + 2 * glyphBytes);
  EXPECT_NEAR(size.x, 4 * 3.78108f, kTolerance);  // the whole text's size all the same
  // Three glyphs are dropped yet only one message is logged.
  EXPECT_EQ(log.count(), 1u);
  EXPECT_TRUE(log.contains("font: the vertex buffer is full"));
}

// ---- render on a started engine

class FontRender : public EngineTest {
 protected:
  void SetUp() override {
    // The shaders and a 16 × 16 font texture are written before start(), so that init below can
    // load them.
    write("engine/shaders/common/font.vso_hlsl", shaderFile("fontvs"));
    write("engine/shaders/common/font.pso_hlsl", shaderFile("fontps"));
    write("engine/shaders/common/fontOffScreen.pso_hlsl", shaderFile("fontoffscreenps"));
    write("engine/texture/font/font.tex_win_d3d", TextureFile::laidOut(1, 16, 16, 1, 1, hxGpuFormatR8G8B8A8Unorm).bytes());
    ASSERT_TRUE(start());
    hxFontManager::init(&fonts, engine.get());
    // This colour target has the same 640 × 360 size as the layer created over it.
    const hxGpuTexture2DDesc desc = {640, 360, 1, 1, 28, {1, 0}, hxGpuUsageDefault, 0x28, 0, 0};
    device()->createTexture2D(&desc, nullptr, &colorTexture_);
    const hxGpuRenderTargetViewDesc rtv = {28, hxGpuRtvDimensionTexture2D, 0};
    device()->createRenderTargetView(colorTexture_, &rtv, &colorView_);
    colorView_->setName("color");
    layer = createRenderLayer(engine.get(), &colorView_, nullptr, 640, 360, 0, 0, 640, 360, 0, 1.0f, 1.0f);
    ASSERT_NE(layer, nullptr);
  }

  void TearDown() override {
    destroyRenderLayer(engine.get(), layer);
    // The layer's memory is freed from the engine's heapA once the layer is destroyed.
    hxFree(&engine->heapA, layer);
    engine->drainRenderCommands();
    colorView_->release();
    colorTexture_->release();
    hxFontManager::release(&fonts);
  }

  hxFontManager fonts{};
  hxGfxRenderLayer* layer = nullptr;

 private:
  hxGpuTexture2D* colorTexture_ = nullptr;
  hxGpuRenderTargetView* colorView_ = nullptr;
};

TEST_F(FontRender, InitTakesTheFontResourcesAndReleaseGivesThemBack) {
  ASSERT_NE(fonts.fontTexture, nullptr);
  EXPECT_NE(fonts.fontTexture->view, nullptr);
  EXPECT_NE(fonts.vertexShader, nullptr);
  EXPECT_NE(fonts.pixelShader, nullptr);
  ASSERT_NE(fonts.program, nullptr);
  EXPECT_EQ(fonts.program->vertex, fonts.vertexShader);
  EXPECT_EQ(fonts.program->pixel, fonts.pixelShader);
  ASSERT_NE(fonts.offScreenProgram, nullptr);
  EXPECT_EQ(fonts.offScreenProgram->vertex, fonts.vertexShader);
  EXPECT_NE(fonts.offScreenPixelShader, nullptr);
  EXPECT_EQ(fonts.offScreenProgram->pixel, fonts.offScreenPixelShader);
  EXPECT_NE(fonts.inputLayout, nullptr);
  EXPECT_EQ(fonts.gfxEngine, engine.get());
  EXPECT_EQ(fonts.vertexBuffer, &engine->dynamicVertexBuffer);
  // The texture is shared through the cache: a second request finds the same record.
  hxTexture* again = engine->textureCache.get("engine/texture/font/font.tex");
  EXPECT_EQ(again, fonts.fontTexture);
  engine->textureCache.release(again);
}

TEST_F(FontRender, RenderRecordsTheBatchUnderAPixelCameraAndNothingForAnEmptyOrStrayHandle) {
  const float white[4] = {1, 1, 1, 1};
  engine->drainRenderCommands();
  // None of the four renders below may add anything to the recording list.
  const uint64_t before = engine->recordingList->size;
  // Handle 0 has a count of zero.
  hxFontManager::render(&fonts, layer, 0, 0);
  // The count is one vertex more than the buffer holds at 36 bytes a vertex, the stride seen in
  // setVertexBuffers.
  hxFontManager::render(&fonts, layer, uint64_t(engine->dynamicVertexBuffer.size / 36 + 1) << 32, 0);
  const uint32_t past = uint32_t(engine->dynamicVertexBuffer.size - 35);
  // One 36-byte vertex starting 35 bytes before the end runs one byte past it.
  hxFontManager::render(&fonts, layer, uint64_t(1) << 32 | past, 0);
  hxFontManager::render(&fonts, layer, (uint64_t(0xFFFFFFFF) << 32) | 0xFFFFFFFF, 0);
  EXPECT_EQ(engine->recordingList->size, before);
  EXPECT_TRUE(log.contains("runs past the vertex buffer"));

  engine->shared.blendStates[hxBlendStateAlpha]->setName("alpha");
  fonts.vertexShader->setName("fontvs");
  fonts.pixelShader->setName("fontps");
  fonts.fontTexture->view->setName("fontview");
  fonts.inputLayout->layout->setName("fontLayout");
  engine->dynamicVertexBuffer.buffers[engine->dynamicVertexBuffer.current]->setName("vb");
  // The batch starts 72 bytes (two vertices) in, which shows up as the [72] offset in
  // setVertexBuffers.
  engine->dynamicVertexBuffer.writeCursor = 72;
  hxFontManager::beginAdd(&fonts);
  hxFontManager::addText(&fonts, "Hi", 0, 0, 0, 10, white, AlignmentLeft, nullptr);
  hxFontManager::render(&fonts, layer, hxFontManager::endAdd(&fonts), 0);
  // render leaves no camera current afterwards.
  EXPECT_EQ(engine->currentCamera, nullptr);
  const std::string logged = replayLogged();
  const std::string head =
      "setShaderResources(ps,15,1,[fontview])\n"
      "setVertexShader(fontvs)\nsetHullShader(-)\nsetDomainShader(-)\nsetGeometryShader(-)\nsetPixelShader(fontps)\n"
      "setBlendState(alpha,[0,0,0,0],0xffffffff)\n";
  EXPECT_EQ(logged.substr(0, head.size()), head) << logged;
  const size_t pass = logged.find("setRenderTargets(1,[color],-)");
  // draw(12,0) is the six vertices of each of "Hi"'s two glyphs.
  const size_t draw = logged.find(
      "setVertexBuffers(0,1,[vb],[36],[72])\nsetIndexBuffer(-,57,0)\nsetInputLayout(fontLayout)\n"
      "setPrimitiveTopology(4)\ndraw(12,0)\n");
  // The pass ends by unbinding all eight render targets.
  const size_t end = logged.find("setRenderTargets(8,[-,-,-,-,-,-,-,-],-)");
  EXPECT_NE(pass, std::string::npos) << logged;
  EXPECT_NE(draw, std::string::npos) << logged;
  EXPECT_NE(end, std::string::npos) << logged;
  // The draw falls inside the pass: after the targets are bound and before they are unbound.
  EXPECT_LT(pass, draw);
  EXPECT_LT(draw, end);
  engine->recordingList->clear();
}

// Text faded out to alpha 0 (or below, or NaN) leaves every pixel as it was under the alpha blend:
// its batch records the pass as before but no draw, as UI items at alpha 0 do; one glyph above 0
// draws the batch.
TEST_F(FontRender, ABatchWhoseEveryVertexHasAlphaAtOrBelowZeroRecordsThePassWithoutADraw) {
  struct Case {
    float firstAlpha, secondAlpha;
    bool drawn;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The cases are both alphas at zero; one negative and one NaN; and one glyph just above zero.
  for (const Case& c : {Case{0.0f, 0.0f, false}, Case{-0.5f, nan, false}, Case{0.0f, 0.01f, true}}) {
    engine->drainRenderCommands();
    // Resetting the cursor starts each case's batch at byte 0.
    engine->dynamicVertexBuffer.writeCursor = 0;
    hxFontManager::beginAdd(&fonts);
    const float first[4] = {1, 1, 1, c.firstAlpha}, second[4] = {1, 1, 1, c.secondAlpha};
    hxFontManager::addText(&fonts, "Hi", 0, 0, 0, 10, first, AlignmentLeft, nullptr);
    hxFontManager::addText(&fonts, "A", 0, 20, 0, 10, second, AlignmentLeft, nullptr);
    hxFontManager::render(&fonts, layer, hxFontManager::endAdd(&fonts), 0);
    const std::string logged = replayLogged();
    EXPECT_NE(logged.find("setRenderTargets(1,[color],-)"), std::string::npos) << logged;
    EXPECT_NE(logged.find("setRenderTargets(8,[-,-,-,-,-,-,-,-],-)"), std::string::npos) << logged;
    // 18 vertices are "Hi"'s 12 plus "A"'s 6, so when a draw happens it covers the whole batch and
    // not just the visible glyph.
    EXPECT_EQ(logged.find("draw(18,0)") != std::string::npos, c.drawn) << c.firstAlpha << " " << c.secondAlpha << "\n" << logged;
    EXPECT_EQ(logged.find("draw(") != std::string::npos, c.drawn) << logged;
    engine->recordingList->clear();
  }
}

}  // namespace
