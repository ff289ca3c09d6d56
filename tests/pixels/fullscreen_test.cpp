// The engine's full-screen programs on its own drawing path (engine_pixels.h): the off-screen
// overlay's gamma composite, the transparent composite, the screen fade, the shared samplers a
// 2D-only frame samples with right after start-up and the shared blocks every program reads.
// Expected texels are computed here from the sRGB curve, the composite's rule and the alpha
// blend; the goldens hold the whole pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/pixels/colour_checks.h"
#include "tests/pixels/engine_pixels.h"

namespace {

class FullScreenPixels : public EnginePixels {
 protected:
  // A 2D-only frame: one group on the layer's colour target in which program covers the whole
  // target after bind recorded what it reads.
  void drawIn2DGroup(const hxShaderProgram* program, const std::function<void()>& bind) {
    hxGfxEngine* e = engine.get();
    beginRenderLayer2D(e, layer, &screenCamera, 0);
    bind();
    hxSceneRecord::program(e->recordingList, program);
    e->shared.recordBindQuad(e->recordingList);
    e->recordDraw(4, 0);
    layer->recordOverlayEnd(e->recordingList);
    e->currentCamera = nullptr;
    replay();
  }
};

TEST_F(FullScreenPixels, GammaGivesBackTheStoredBytesOfTheOffScreenOverlay) {
  // 16 grey steps b = 17 i, 16 columns each, stored in the sRGB off-screen scene.
  Image ramp(kGoldenSide, kGoldenSide);
  for (uint32_t i = 0; i < 16; ++i) ramp.rect(16 * i, 0, 16 * i + 16, kGoldenSide, {uint8_t(17 * i), uint8_t(17 * i), uint8_t(17 * i), 255});
  Hooks hooks;
  hooks.overlayIntoOffScreen = 1;
  hooks.overlay = [&] { recordUpload(layer->offScreen.texture, ramp); };
  frames(1, hooks);
  const Image out = result();
  // The view decodes, the program encodes: b within 1. Without the encoding step 8 (136) would
  // come out as 255 * srgbToLinear(136 / 255) = 63.
  for (uint32_t i : {0u, 3u, 8u, 15u}) {
    const int b = int(17 * i);
    EXPECT_TRUE(near(out.at(16 * i + 8, 128), {b, b, b, 255}, 1)) << "step " << i;
  }
  EXPECT_EQ(byteOf(srgbToLinear(136 / 255.0)), 63);
  EXPECT_TRUE(matchesGolden("fs_gamma", out));
}

TEST_F(FullScreenPixels, TransparentCompositeAddsTheAccumulationOverTheVisibleScene) {
  // The scene: eight vertical bars of 32 columns (stored sRGB bytes).
  const Rgba bars[8] = {{255, 255, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}, {0, 255, 0, 255},
                        {255, 0, 255, 255},   {255, 0, 0, 255},   {0, 0, 255, 255},   {128, 128, 128, 255}};
  Image scene(kGoldenSide, kGoldenSide);
  for (uint32_t i = 0; i < 8; ++i) scene.rect(32 * i, 0, 32 * i + 32, kGoldenSide, bars[i]);
  // The accumulation (SNORM bytes, v / 127) in four cells of 128 x 128: nothing in front (alpha
  // 1); half-covering red; full green covering all; a negative colour with alpha 1, which only a
  // faulty transparent program writes and which counts as 0.
  struct Cell {
    int8_t r, g, b, a;
  };
  const Cell cells[4] = {{0, 0, 0, 127}, {64, 0, 0, 64}, {0, 127, 0, 0}, {-64, -64, -64, 127}};
  Image accumulation(kGoldenSide, kGoldenSide);
  for (uint32_t c = 0; c < 4; ++c) {
    const uint32_t x = 128 * (c & 1), y = 128 * (c >> 1);
    const Cell& v = cells[c];
    accumulation.rect(x, y, x + 128, y + 128, {uint8_t(v.r), uint8_t(v.g), uint8_t(v.b), uint8_t(v.a)});
  }
  Hooks hooks;
  hooks.beforeTransparency = [&] { recordUpload(layer->offScreen.texture, scene); };
  hooks.afterTransparency = [&] { recordUpload(layer->transparency.texture, accumulation); };
  frames(1, hooks);
  // The composite's target, read as its stored sRGB bytes.
  const Image out = result(layer->alternate.texture);

  // By hand: rgb = encode(decode(scene) * a + acc.rgb), acc clamped to 0..1; alpha 1.
  auto expected = [&](uint32_t x, uint32_t y) {
    const Cell& v = cells[(x / 128) + 2 * (y / 128)];
    const Rgba s = scene.at(x, y);
    const double a = saturate(v.a / 127.0);
    const double add[3] = {saturate(v.r / 127.0), saturate(v.g / 127.0), saturate(v.b / 127.0)};
    const uint8_t in[3] = {s.r, s.g, s.b};
    std::vector<int> e(4, 255);
    for (int k = 0; k < 3; ++k) e[k] = byteOf(linearToSrgb(saturate(srgbToLinear(in[k] / 255.0) * a + add[k])));
    return e;
  };
  const uint32_t texels[][2] = {{16, 64}, {112, 64}, {144, 64}, {240, 64}, {16, 192}, {240, 192}, {208, 192}};
  for (const auto& t : texels) EXPECT_TRUE(near(out.at(t[0], t[1]), expected(t[0], t[1]), 1)) << t[0] << ", " << t[1];
  // The numbers behind two of them: half of magenta plus half red; the negative cell shows the
  // grey bar as it is (unclamped it would be 255 * encode(0.216 - 0.504) = 0).
  EXPECT_EQ(expected(144, 64), std::vector<int>({255, 0, 188, 255}));
  EXPECT_EQ(expected(240, 192), std::vector<int>({128, 128, 128, 255}));
  EXPECT_TRUE(matchesGolden("fs_composite", out));
}

TEST_F(FullScreenPixels, FadeBlendsItsColourOverTheBackBufferAndGivesZeroForNaN) {
  // The fade's block and program as the game makes them at window creation.
  hxConstantBuffer* block = engine->createConstantBuffer({"quadColor", hxConstantFloat4, 1, 0});
  ASSERT_NE(block, nullptr);
  hxGpuPixelShader* quad = engine->shaderCache.loadPixelShader("engine/shaders/common/fullScreenQuad.pso");
  ASSERT_NE(quad, nullptr);
  const hxShaderProgram program = {engine->shared.postProcessVertexShader, nullptr, nullptr, nullptr, quad};
  // The back buffer: a checker of 16 x 16 cells.
  Image checker(kGoldenSide, kGoldenSide);
  for (uint32_t y = 0; y < kGoldenSide; y += 16)
    for (uint32_t x = 0; x < kGoldenSide; x += 16) {
      const uint8_t v = ((x + y) / 16) % 2 ? 40 : 200;
      checker.rect(x, y, x + 16, y + 16, {v, v, v, 255});
    }
  // Three bands of 64 rows, then the rest of the checker with one cell of 64 x 64 whose red and
  // blue are NaN (game code sets the colour and value): those channels count as 0, as Direct3D
  // writes them. (llvmpipe's clamp alone already gives 0; the program's NaN step keeps it so on
  // drivers whose clamp lets NaN through.)
  const float nan = std::nanf("");
  struct Band {
    hxGpuViewport viewport;
    float colour[4];
  };
  const Band bands[] = {
      {{0, 0, 256, 64, 0, 1}, {1, 0, 0, 0.25f}},
      {{0, 64, 256, 64, 0, 1}, {0, 0, 1, 0.75f}},
      {{0, 128, 256, 64, 0, 1}, {0, 0, 0, 1}},
      {{96, 192, 64, 64, 0, 1}, {nan, 1, nan, 0.25f}},
  };
  Hooks hooks;
  hooks.overlay = [&] { recordUpload(colorTexture, checker); };
  hooks.last = [&] {
    for (const Band& band : bands) {
      hxSceneRecord::viewport(engine->recordingList, band.viewport);
      engine->recordFullScreenColour(colorView, band.colour, block, &program);
    }
  };
  frames(1, hooks);
  const Image out = result();

  // By hand, the alpha blend over the checker: c a + d (1 - a) in every channel, NaN as 0.
  auto expected = [&](const Band& band, uint32_t x, uint32_t y) {
    const Rgba d = checker.at(x, y);
    const double a = band.colour[3];
    const double dst[4] = {d.r / 255.0, d.g / 255.0, d.b / 255.0, d.a / 255.0};
    std::vector<int> e(4);
    for (int k = 0; k < 4; ++k) {
      const double c = std::isnan(band.colour[k]) ? 0.0 : band.colour[k];
      e[k] = byteOf(c * a + dst[k] * (1.0 - a));
    }
    return e;
  };
  for (const Band& band : bands) {
    const uint32_t y = uint32_t(band.viewport.y) + 8;
    for (uint32_t x : {uint32_t(band.viewport.x) + 8, uint32_t(band.viewport.x) + 24})
      EXPECT_TRUE(near(out.at(x, y), expected(band, x, y), 1)) << x << ", " << y;
  }
  // The numbers behind two of them: red at a quarter over the light cell, the NaN cell over it.
  EXPECT_EQ(expected(bands[0], 8, 8), std::vector<int>({214, 150, 150, 207}));
  EXPECT_EQ(expected(bands[3], 104, 200), std::vector<int>({150, 214, 150, 207}));
  // Outside the bands and the cell the checker stays.
  EXPECT_EQ(rgba(out.at(8, 200)), rgba(checker.at(8, 200)));
  EXPECT_TRUE(matchesGolden("fs_fade", out));

  hxReleaseConstantBuffer(&engine->heapA, block);
  engine->shaderCache.release(quad);
}

TEST_F(FullScreenPixels, A2DFrameRightAfterStartUpSamplesWithTheSharedSamplers) {
  // No world render has bound samplers: only start-up did. A 4 x 4 texture read one texture
  // coordinate further on through s1 (point, wrap) repeats itself: 1.25 reads the texel of 0.25.
  Image source(4, 4);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) source.set(x, y, {uint8_t(20 + 60 * x), uint8_t(20 + 60 * y), 100, 255});
  const hxGpuTexture2DDesc desc = {4, 4, 1, 1, hxGpuFormatR8G8B8A8Unorm, {1, 0}, hxGpuUsageDefault,
                                   hxGpuBindShaderResource, 0, 0};
  const hxGpuSubresourceData data = {source.texels().data(), uint32_t(source.texels().size()), 16, 0};
  hxGpuTexture2D* texture = nullptr;
  ASSERT_EQ(device()->createTexture2D(&desc, &data, &texture), hxGpuOk);
  const hxGpuShaderResourceViewDesc viewDesc = {hxGpuFormatR8G8B8A8Unorm, hxGpuSrvDimensionTexture2D, 0, hxGpuAllMips};
  hxGpuShaderResourceView* view = nullptr;
  ASSERT_EQ(device()->createShaderResourceView(texture, &viewDesc, &view), hxGpuOk);
  hxGpuPixelShader* shifted = engine->shaderCache.loadPixelShader("engine/tests/shifted.pso");
  ASSERT_NE(shifted, nullptr);
  const hxShaderProgram program = {engine->shared.postProcessVertexShader, nullptr, nullptr, nullptr, shifted};

  drawIn2DGroup(&program, [&] { hxRecordShaderResource(engine->recordingList, execSetPSShaderResources, 15, view); });
  const Image out = result();

  // Each texel covers 64 x 64 pixels, as at the pixel's own coordinate. Direct3D's default
  // sampler (linear, clamp) would give the bottom-right texel everywhere.
  Image expected(kGoldenSide, kGoldenSide);
  for (uint32_t y = 0; y < kGoldenSide; ++y)
    for (uint32_t x = 0; x < kGoldenSide; ++x) expected.set(x, y, source.at(x / 64, y / 64));
  EXPECT_EQ(out.texels(), expected.texels());
  EXPECT_EQ(rgba(out.at(64 + 8, 8)), std::vector<int>({80, 20, 100, 255}));

  view->release();
  texture->release();
  engine->shaderCache.release(shifted);
}

// The shared blocks as the include declares them against the engine's member tables: every
// member gets its own marker at the offset the engine writes it to, and the program shows each
// member's last component in a cell of its own.
TEST_F(FullScreenPixels, ProgramsReadEverySharedBlockMemberWhereTheEngineWritesIt) {
  hxGpuPixelShader* members = engine->shaderCache.loadPixelShader("engine/tests/blockMembers.pso");
  ASSERT_NE(members, nullptr);
  const hxShaderProgram program = {engine->shared.postProcessVertexShader, nullptr, nullptr, nullptr, members};
  // Where a member's last component lies; ._43 of a matrix stored row after row.
  auto lastComponent = [](uint32_t type) -> uint32_t {
    switch (type) {
      case hxConstantFloat2: return 4;
      case hxConstantFloat3: return 8;
      case hxConstantFloat4: return 12;
      case hxConstantFloat4x4: return 3 * 16 + 2 * 4;
      default: return 0;
    }
  };
  uint32_t count = 0;
  drawIn2DGroup(&program, [&] {
    for (const hxConstantBuffer* block : engine->shared.constantBuffers) {
      std::vector<float> values(block->size / 4, 0.0f);
      for (uint32_t m = 0; m < block->count; ++m, ++count)
        values[(block->members[m].offset + lastComponent(block->members[m].type)) / 4] = float(count + 1) / 64.0f;
      hxRecordBufferWrite(values.data(), block->size, const_cast<hxConstantBuffer*>(block), engine->recordingAllocator,
                          engine->recordingList);
    }
  });
  ASSERT_EQ(count, 43u);
  const Image out = result();
  for (uint32_t c = 0; c < count; ++c) {
    const int red = byteOf((c + 1) / 64.0);
    EXPECT_TRUE(near(out.at(16 * (c % 16) + 8, 16 * (c / 16) + 8), {red, 0, 0, 255}, 1)) << "member " << c;
  }
  engine->shaderCache.release(members);
}

}  // namespace
