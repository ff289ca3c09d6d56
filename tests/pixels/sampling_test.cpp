// Textures sampled by draws on the GL back end: a typeless RGBA8 texture through its UNORM and
// sRGB views; a cube sampled along each of its six axes; BGRX sampled with alpha 1 beside BGRA.
// Each picture also has pixels worked out by hand from the texels and the formats' rules.
#include <cstring>
#include <vector>

#include "tests/pixels/draw_fixture.h"

namespace {

class SamplingTest : public DrawPixelsTest {
 protected:
  // Point sampling, clamped, into s0 and s1 of the pixel stage.
  void pointSampling() {
    const hxGpuSamplerDesc point = {hxGpuFilterMinMagMipPoint, hxGpuAddressClamp, hxGpuAddressClamp, hxGpuAddressClamp,
                                    0, 1, 8, {0, 0, 0, 0}, 0, 1000};
    hxGpuSamplerState* s = sampler(point);
    hxGpuSamplerState* both[2] = {s, s};
    context->setSamplers(hxGpuStagePixel, 0, 2, both);
  }
  // Quads drawn one after another, each after its view is bound at t (a strip of 4 each).
  void drawQuads(const std::vector<PixelsVertex>& vertices, const std::vector<hxGpuShaderResourceView*>& views,
                 uint32_t slot) {
    hxGpuBuffer* b = buffer(uint32_t(vertices.size() * sizeof(PixelsVertex)), hxGpuBindVertexBuffer, vertices.data());
    vertexBuffer(0, b, sizeof(PixelsVertex));
    context->setPrimitiveTopology(hxGpuTopologyTriangleStrip);
    for (uint32_t i = 0; i < views.size(); ++i) {
      context->setShaderResources(hxGpuStagePixel, slot, 1, &views[i]);
      const uint64_t before = context->drawCount();
      context->draw(4, 4 * i);
      EXPECT_EQ(context->drawCount(), before + 1) << context->lastError();
    }
  }
  // Two views from t0: the first over the left half of the target, the second over the right.
  void drawHalves(const std::vector<hxGpuShaderResourceView*>& views) {
    std::vector<PixelsVertex> v(8);
    quad(&v[0], 0, 0, 128, 256, {0, 0, 0, 0});
    quad(&v[4], 128, 0, 256, 256, {0, 0, 0, 0});
    drawQuads(v, views, 0);
  }
};

// 4 x 4 texels of levels 0, 64, 128, 255: red across, green down, blue across reversed, alpha
// 128. The UNORM view on the left half shows the bytes; the sRGB view on the right decodes the
// colour channels to linear light (64 -> 13, 128 -> 55) and leaves alpha.
TEST_F(SamplingTest, ATypelessTextureSamplesThroughItsUnormAndSrgbViews) {
  const uint8_t levels[4] = {0, 64, 128, 255};
  std::vector<uint8_t> texels;
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) texels.insert(texels.end(), {levels[x], levels[y], levels[3 - x], 128});
  }
  EXPECT_TRUE(picture("srgb_view", [&](const FixtureTarget& target) {
    begin(target, "vsPlain", "psTexture");
    plainInput();
    pointSampling();
    const hxGpuTexture2DDesc desc = {4, 4, 1, 1, hxGpuFormatR8G8B8A8Typeless, {1, 0}, hxGpuUsageImmutable,
                                     hxGpuBindShaderResource, 0, 0};
    const hxGpuSubresourceData data = {texels.data(), uint32_t(texels.size()), 16, 0};
    hxGpuTexture2D* texture = nullptr;
    hxGpuShaderResourceView* unorm = textureView(desc, &data, hxGpuFormatR8G8B8A8Unorm, hxGpuSrvDimensionTexture2D, &texture);
    const hxGpuShaderResourceViewDesc srgbDesc = {hxGpuFormatR8G8B8A8UnormSrgb, hxGpuSrvDimensionTexture2D, 0, 1};
    hxGpuShaderResourceView* srgb = nullptr;
    ASSERT_EQ(device->createShaderResourceView(texture, &srgbDesc, &srgb), hxGpuOk);
    keep(srgb);
    drawHalves({unorm, srgb});
  }));
  // Texel x, y fills pixels 32x..32x+31 of its half, rows 64y..64y+63.
  expectPixels({
      {"UNORM texel 2, 0", 80, 32, {128, 0, 64, 128}},
      {"UNORM texel 1, 3", 48, 224, {64, 255, 128, 128}},
      {"sRGB texel 2, 0", 208, 32, {55, 0, 13, 128}},
      {"sRGB texel 1, 3", 176, 224, {13, 255, 55, 128}},
      {"sRGB texel 3, 0", 240, 32, {255, 0, 0, 128}},
  });
}

// The six faces of an 8 x 8 cube, each its own colour with a white bar over texels 0..3 of its
// top row pair (rows 0 and 1), sampled on a 3 x 2 grid of 64 x 64 cells, face f in cell f. A
// cell reads its face through directions that put texel (s, t) of the face at the cell's
// (s, t): per face, the major axis and the two others from the cube's face table (+X: s along
// -z, t along -y; -X: +z, -y; +Y: +x, +z; -Y: +x, -z; +Z: +x, -y; -Z: -x, -y). A face out of
// order shows the wrong colour; a face mirrored or transposed moves its bar.
TEST_F(SamplingTest, EachCubeFaceShowsUprightInItsCell) {
  const Rgba faces[6] = {{255, 0, 0, 255}, {0, 255, 255, 255}, {0, 255, 0, 255},
                         {255, 0, 255, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
  std::vector<uint8_t> texels;
  for (const Rgba& face : faces) {
    for (uint32_t t = 0; t < 8; ++t) {
      for (uint32_t s = 0; s < 8; ++s) {
        const bool bar = s < 4 && t < 2;
        texels.insert(texels.end(), {bar ? uint8_t(255) : face.r, bar ? uint8_t(255) : face.g,
                                     bar ? uint8_t(255) : face.b, 255});
      }
    }
  }
  // The direction that reads face f at s, t in 0..1 (a = 2s - 1, b = 2t - 1).
  auto direction = [](uint32_t f, float s, float t, float out[3]) {
    const float a = 2 * s - 1, b = 2 * t - 1;
    const float table[6][3] = {{1, -b, -a}, {-1, -b, a}, {a, 1, b}, {a, -1, -b}, {a, -b, 1}, {-a, -b, -1}};
    std::memcpy(out, table[f], sizeof(table[f]));
  };
  auto origin = [](uint32_t f, uint32_t* x, uint32_t* y) {
    *x = 16 + (f % 3) * 80;
    *y = 32 + (f / 3) * 96;
  };
  EXPECT_TRUE(picture("cube_faces", [&](const FixtureTarget& target) {
    begin(target, "vsPlain", "psCube");
    plainInput();
    pointSampling();
    std::vector<hxGpuSubresourceData> data;
    for (uint32_t f = 0; f < 6; ++f) data.push_back({texels.data() + f * 256, 256, 32, 0});
    const hxGpuTexture2DDesc desc = {8, 8, 1, 6, hxGpuFormatR8G8B8A8Unorm, {1, 0}, hxGpuUsageImmutable,
                                     hxGpuBindShaderResource, 0, hxGpuMiscTextureCube};
    hxGpuShaderResourceView* cube = textureView(desc, data.data(), hxGpuFormatR8G8B8A8Unorm, hxGpuSrvDimensionTextureCube);
    std::vector<PixelsVertex> v(24);
    std::vector<hxGpuShaderResourceView*> views;
    for (uint32_t f = 0; f < 6; ++f) {
      uint32_t x, y;
      origin(f, &x, &y);
      quad(&v[4 * f], float(x), float(y), float(x + 64), float(y + 64), {0, 0, 0, 0});
      const float corners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};  // the strip's order
      for (int c = 0; c < 4; ++c) {
        float d[3];
        direction(f, corners[c][0], corners[c][1], d);
        v[4 * f + c].u = d[0];
        v[4 * f + c].v = d[1];
        v[4 * f + c].w = d[2];
      }
      views.push_back(cube);
    }
    drawQuads(v, views, 1);
  }));
  // Texel s, t fills pixels 8s..8s+7, 8t..8t+7 of its cell.
  const Rgba white = {255, 255, 255, 255};
  std::vector<ExpectedPixel> table;
  const char* names[6] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};
  for (uint32_t f = 0; f < 6; ++f) {
    uint32_t x, y;
    origin(f, &x, &y);
    table.push_back({names[f], x + 20, y + 4, white});        // texel 2, 0: the bar
    table.push_back({names[f], x + 4, y + 36, faces[f]});     // texel 0, 4: transposed, it would be the bar
    table.push_back({names[f], x + 52, y + 12, faces[f]});    // texel 6, 1: mirrored across, the bar
    table.push_back({names[f], x + 44, y + 52, faces[f]});    // texel 5, 6
    table.push_back({names[f], x + 12, y + 60, faces[f]});    // texel 1, 7: mirrored down, the bar
  }
  expectPixels(table);
}

// 2 x 2 texels with the bytes blue, green, red, fourth: red, green, blue and white, the white
// one's fourth byte 128, every other 0. BGRX on the left samples alpha 1 whatever the byte; BGRA
// on the right reads it.
TEST_F(SamplingTest, BgrxSamplesAlphaOne) {
  const uint8_t texels[16] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 128};
  EXPECT_TRUE(picture("bgrx_alpha", [&](const FixtureTarget& target) {
    begin(target, "vsPlain", "psTexture");
    plainInput();
    pointSampling();
    const hxGpuSubresourceData data = {texels, 16, 8, 0};
    std::vector<hxGpuShaderResourceView*> views;
    for (uint32_t format : {hxGpuFormatB8G8R8X8Unorm, hxGpuFormatB8G8R8A8Unorm}) {
      const hxGpuTexture2DDesc desc = {2, 2, 1, 1, format, {1, 0}, hxGpuUsageImmutable, hxGpuBindShaderResource, 0, 0};
      views.push_back(textureView(desc, &data, format));
    }
    drawHalves(views);
  }));
  expectPixels({
      {"BGRX red", 32, 64, {255, 0, 0, 255}},
      {"BGRX green", 96, 64, {0, 255, 0, 255}},
      {"BGRX blue", 32, 192, {0, 0, 255, 255}},
      {"BGRX white, fourth byte 128", 96, 192, {255, 255, 255, 255}},
      {"BGRA red, fourth byte 0", 160, 64, {255, 0, 0, 0}},
      {"BGRA white, fourth byte 128", 224, 192, {255, 255, 255, 128}},
  });
}

}  // namespace
