// Sampler objects on the GL back end: a 4 x 4 texture magnified into 64 x 64 cells through the
// engine's four shared sampler rows, mirror-once and border addressing, LOD bias and range over
// a mipped texture, anisotropic filtering, and a comparison sampler over a depth texture. Each
// cell's pixels are also worked out by hand from the texels and the sampling rules.
#include <cfloat>
#include <memory>
#include <vector>

#include "engine/render/gfx_device.h"
#include "engine/render/shared_resources.h"
#include "tests/pixels/draw_fixture.h"
#include "tests/support/test_heap.h"

// A namespace of the file's own: its cell layout shares names with the other picture tests'.
namespace {
namespace samplers {

constexpr uint32_t cellX(uint32_t k) { return 64 * (k % 4); }
constexpr uint32_t cellY(uint32_t k) { return 64 * (k / 4); }

// Red by column, green by row: 0, 80, 160, 240.
constexpr uint8_t kLevels[4] = {0, 80, 160, 240};

hxGpuSamplerDesc samplerDesc(uint32_t filter, uint32_t address, float bias = 0, float minLod = 0,
                             float maxLod = FLT_MAX) {
  return {filter, address, address, address, bias, 16, hxGpuCompareLess, {0, 0, 1, 1}, minLod, maxLod};
}

class SamplersTest : public DrawPixelsTest {};

TEST_F(SamplersTest, EachSamplerMagnifiesItsCell) {
  TestHeap testHeap(1u << 20);
  device->addRef();  // the wrapper takes one reference; the fixture keeps its own
  hxGfxDevice* gfx = hxGfxDevice::create(testHeap.get(), device);
  ASSERT_NE(gfx, nullptr);
  hxGfxSharedResources shared{};
  shared.createSamplerStates(gfx);

  std::vector<uint8_t> gradient;
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) gradient.insert(gradient.end(), {kLevels[x], kLevels[y], 0, 255});
  }
  // Mips 4 x 4 red, 2 x 2 green, 1 x 1 blue.
  std::vector<uint8_t> mips;
  for (uint32_t i = 0; i < 16; ++i) mips.insert(mips.end(), {255, 0, 0, 255});
  for (uint32_t i = 0; i < 4; ++i) mips.insert(mips.end(), {0, 255, 0, 255});
  mips.insert(mips.end(), {0, 0, 255, 255});

  EXPECT_TRUE(picture("samplers", [&](const FixtureTarget& target) {
    begin(target, "vsPlain", "psTexture");
    plainInput();
    context->setPrimitiveTopology(hxGpuTopologyTriangleStrip);
    const hxGpuTexture2DDesc gradientDesc = {4, 4, 1, 1, hxGpuFormatR8G8B8A8Unorm, {1, 0}, hxGpuUsageImmutable,
                                             hxGpuBindShaderResource, 0, 0};
    const hxGpuSubresourceData gradientData = {gradient.data(), 64, 16, 0};
    hxGpuShaderResourceView* image = textureView(gradientDesc, &gradientData, hxGpuFormatR8G8B8A8Unorm);
    const hxGpuTexture2DDesc mipDesc = {4, 4, 3, 1, hxGpuFormatR8G8B8A8Unorm, {1, 0}, hxGpuUsageImmutable,
                                        hxGpuBindShaderResource, 0, 0};
    const hxGpuSubresourceData mipData[3] = {{mips.data(), 64, 16, 0}, {mips.data() + 64, 16, 8, 0},
                                             {mips.data() + 80, 4, 4, 0}};
    hxGpuShaderResourceView* mipped = textureView(mipDesc, mipData, hxGpuFormatR8G8B8A8Unorm);
    // A depth texture cleared to 0.5.
    const hxGpuTexture2DDesc depthDesc = {4, 4, 1, 1, hxGpuFormatR32Typeless, {1, 0}, hxGpuUsageDefault,
                                          hxGpuBindShaderResource | hxGpuBindDepthStencil, 0, 0};
    hxGpuTexture2D* depthTexture = nullptr;
    hxGpuShaderResourceView* depth = textureView(depthDesc, nullptr, hxGpuFormatR32Float, hxGpuSrvDimensionTexture2D,
                                                 &depthTexture);
    const hxGpuDepthStencilViewDesc dsvDesc = {hxGpuFormatD32Float, hxGpuDsvDimensionTexture2D, 0, 0};
    hxGpuDepthStencilView* dsv = nullptr;
    ASSERT_EQ(device->createDepthStencilView(depthTexture, &dsvDesc, &dsv), hxGpuOk);
    keep(dsv);
    context->clearDepthStencilView(dsv, hxGpuClearDepth, 0.5f, 0);

    struct Cell {
      hxGpuSamplerState* sampler;
      hxGpuShaderResourceView* view;
      float from, to;  // uv at the cell's edges
    };
    const Cell cells[] = {
        {shared.samplerStates[0], image, -0.5f, 1.5f},  // linear, wrap
        {shared.samplerStates[1], image, -0.5f, 1.5f},  // point, wrap
        {shared.samplerStates[2], image, -0.5f, 1.5f},  // linear, clamp
        {shared.samplerStates[3], image, -0.5f, 1.5f},  // point, clamp
        {sampler(samplerDesc(hxGpuFilterMinMagMipPoint, hxGpuAddressMirrorOnce)), image, -1.5f, 1.5f},
        {sampler(samplerDesc(hxGpuFilterMinMagMipPoint, hxGpuAddressBorder)), image, -0.5f, 1.5f},
        {sampler(samplerDesc(hxGpuFilterMinMagMipPoint, hxGpuAddressClamp, 6)), mipped, 0, 1},
        {sampler(samplerDesc(hxGpuFilterMinMagMipPoint, hxGpuAddressClamp, 6, 0, 0)), mipped, 0, 1},
        {sampler(samplerDesc(hxGpuFilterMinMagMipPoint, hxGpuAddressClamp, 0, 1, 1)), mipped, 0, 1},
        {sampler(samplerDesc(hxGpuFilterAnisotropic, hxGpuAddressClamp)), image, -0.5f, 1.5f},
    };
    const uint32_t count = sizeof(cells) / sizeof(cells[0]);
    std::vector<PixelsVertex> v(4 * (count + 1));
    for (uint32_t k = 0; k < count; ++k) {
      quad(&v[4 * k], float(cellX(k)), float(cellY(k)), float(cellX(k) + 64), float(cellY(k) + 64), {0, 0, 0, 0},
           cells[k].from, cells[k].from, cells[k].to, cells[k].to);
    }
    // The comparison cell: the reference goes 0..1 left to right.
    const uint32_t compared = count;
    quad(&v[4 * compared], float(cellX(compared)), float(cellY(compared)), float(cellX(compared) + 64),
         float(cellY(compared) + 64), {0, 0, 0, 0});
    v[4 * compared + 2].w = v[4 * compared + 3].w = 1;
    vertexBuffer(0, buffer(uint32_t(v.size() * sizeof(PixelsVertex)), hxGpuBindVertexBuffer, v.data()),
                 sizeof(PixelsVertex));
    for (uint32_t k = 0; k < count; ++k) {
      context->setShaderResources(hxGpuStagePixel, 0, 1, &cells[k].view);
      context->setSamplers(hxGpuStagePixel, 0, 1, &cells[k].sampler);
      const uint64_t before = context->drawCount();
      context->draw(4, 4 * k);
      EXPECT_EQ(context->drawCount(), before + 1) << k << ": " << context->lastError();
    }
    context->setPixelShader(pixelShader("psCompare"));
    hxGpuSamplerState* less = sampler(samplerDesc(hxGpuFilterComparison | hxGpuFilterMinMagMipPoint, hxGpuAddressClamp));
    context->setShaderResources(hxGpuStagePixel, 2, 1, &depth);
    context->setSamplers(hxGpuStagePixel, 2, 1, &less);
    const uint64_t before = context->drawCount();
    context->draw(4, 4 * compared);
    EXPECT_EQ(context->drawCount(), before + 1) << context->lastError();
  }));

  // Pixel i of a cell whose uv runs from a to b samples u = a + (b - a) (i + 0.5) / 64. Across
  // -0.5..1.5 a texel is 8 pixels; a linear filter's position in texels is
  // t = (i + 0.5) / 8 - 2.5, blending texels floor(t) and floor(t) + 1 by its fraction.
  // Row 40: v = 0.7656, texel 3 (240) for point filters; t = 2.5625, 160 + 0.5625 x 80 = 205
  // for linear ones.
  auto at = [](uint32_t k, uint32_t i, uint32_t j) { return std::pair<uint32_t, uint32_t>{cellX(k) + i, cellY(k) + j}; };
  struct Row {
    const char* what;
    uint32_t cell, i, j;
    Rgba color;
  };
  const Row rows[] = {
      // Linear wrap: t -1.9375 blends texels 2 and 3 by 0.0625; t 0.5625 blends 0 and 1; t 5.0625
      // blends texels 1 and 2.
      {"linear wrap, left of 0", 0, 4, 40, {165, 205, 0, 255}},
      {"linear wrap, inside", 0, 24, 40, {45, 205, 0, 255}},
      {"linear wrap, right of 1", 0, 60, 40, {85, 205, 0, 255}},
      // Point wrap: u -0.359 wraps to 0.641 (texel 2); 0.2656 (texel 1); 1.3906 wraps to 0.3906.
      {"point wrap, left of 0", 1, 4, 40, {160, 240, 0, 255}},
      {"point wrap, inside", 1, 24, 40, {80, 240, 0, 255}},
      {"point wrap, right of 1", 1, 60, 40, {80, 240, 0, 255}},
      {"linear clamp, left of 0", 2, 4, 40, {0, 205, 0, 255}},
      {"linear clamp, inside", 2, 24, 40, {45, 205, 0, 255}},
      {"linear clamp, right of 1", 2, 60, 40, {240, 205, 0, 255}},
      {"point clamp, left of 0", 3, 4, 40, {0, 240, 0, 255}},
      {"point clamp, inside", 3, 24, 40, {80, 240, 0, 255}},
      {"point clamp, right of 1", 3, 60, 40, {240, 240, 0, 255}},
      // Mirror once over -1.5..1.5: u -1.289 mirrors to 1.289 and clamps (texel 3; a repeated
      // mirror gives texel 2); -0.727 mirrors to texel 2; 0.398 is texel 1; 1.336 clamps. Row
      // 40: v 0.398, texel 1.
      {"mirror once, beyond -1", 4, 4, 40, {240, 80, 0, 255}},
      {"mirror once, mirrored", 4, 16, 40, {160, 80, 0, 255}},
      {"mirror once, inside", 4, 40, 40, {80, 80, 0, 255}},
      {"mirror once, beyond 1", 4, 60, 40, {240, 80, 0, 255}},
      {"border, left of 0", 5, 4, 40, {0, 0, 255, 255}},
      {"border, inside", 5, 24, 40, {80, 240, 0, 255}},
      {"border, right of 1", 5, 60, 40, {0, 0, 255, 255}},
      // 4 texels over 64 pixels: LOD -4 before bias and range.
      {"LOD bias 6: LOD 2, the 1 x 1 mip", 6, 32, 32, {0, 0, 255, 255}},
      {"LOD bias 6, max LOD 0: mip 0", 7, 32, 32, {255, 0, 0, 255}},
      {"min and max LOD 1: the 2 x 2 mip", 8, 32, 32, {0, 255, 0, 255}},
      // Anisotropic magnification filters linearly.
      {"anisotropic, inside", 9, 24, 40, {45, 205, 0, 255}},
      {"anisotropic, left of 0", 9, 4, 40, {0, 205, 0, 255}},
      // Depth 0.5 against the reference (i + 0.5) / 64 with LESS: passes while the reference is
      // below 0.5.
      {"comparison passes", 10, 8, 32, {255, 255, 255, 255}},
      {"comparison fails", 10, 56, 32, {0, 0, 0, 0}},
  };
  std::vector<ExpectedPixel> table;
  for (const Row& row : rows) {
    const auto [x, y] = at(row.cell, row.i, row.j);
    table.push_back({row.what, x, y, row.color});
  }
  expectPixels(table);

  shared.releaseStates();
  hxGfxDevice::destroy(gfx);
}

}  // namespace samplers
}  // namespace
