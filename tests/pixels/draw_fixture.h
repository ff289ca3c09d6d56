// What the draw pictures share: the programs of shaders/pixels.hlsl, quads placed in target
// pixels, objects made through the device and released at the end of the case, the picture of a
// fixture kept for the checks by hand, and those checks: tables of pixels and the colours worked
// out for them without the golden.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gfx/format.h"
#include "tests/pixels/golden.h"
#include "tests/support/compiled_program.h"

// A vertex of the plain programs: position in clip space, colour, texture coordinate (a cube's
// direction, or uv and a comparison reference).
struct PixelsVertex {
  float x, y;
  uint8_t color[4];
  float u, v, w;
};
static_assert(sizeof(PixelsVertex) == 24);

// One pixel of a picture and its colour, worked out by hand.
struct ExpectedPixel {
  const char* what;
  uint32_t x, y;
  Rgba color;
};

class DrawPixelsTest : public PixelsTest {
 protected:
  void TearDown() override {
    for (hxGpuObject* o : held_) o->release();
    held_.clear();
    PixelsTest::TearDown();
  }

  template <class T>
  T* keep(T* object) {
    EXPECT_NE(object, nullptr);
    if (object) held_.push_back(object);
    return object;
  }

  static std::vector<uint8_t> program(const std::string& name) {
    std::vector<uint8_t> payload = hxTestCompiledProgram(std::string(HX_PIXELS_PROGRAMS) + "/pixels/" + name + "_hlsl");
    EXPECT_FALSE(payload.empty()) << name;
    return payload;
  }
  hxGpuVertexShader* vertexShader(const char* entry) {
    const std::vector<uint8_t> bytes = program(std::string(entry) + ".vso");
    hxGpuVertexShader* s = nullptr;
    EXPECT_EQ(device->createVertexShader(bytes.data(), bytes.size(), &s), hxGpuOk);
    return keep(s);
  }
  hxGpuPixelShader* pixelShader(const char* entry) {
    const std::vector<uint8_t> bytes = program(std::string(entry) + ".pso");
    hxGpuPixelShader* s = nullptr;
    EXPECT_EQ(device->createPixelShader(bytes.data(), bytes.size(), &s), hxGpuOk);
    return keep(s);
  }
  // signature: what the device checks the layout against (the compiler stand-in's text).
  hxGpuInputLayout* layout(const hxGpuInputElementDesc* elements, uint32_t count, const std::string& signature) {
    hxGpuInputLayout* l = nullptr;
    EXPECT_EQ(device->createInputLayout(elements, count, signature.data(), signature.size(), &l), hxGpuOk);
    return keep(l);
  }
  hxGpuBuffer* buffer(uint32_t bytes, uint32_t bind, const void* init, uint32_t usage = hxGpuUsageDefault,
                      uint32_t cpu = 0) {
    const hxGpuBufferDesc desc = {bytes, usage, bind, cpu, 0, 0};
    const hxGpuSubresourceData data = {init, bytes, 0, 0};
    hxGpuBuffer* b = nullptr;
    EXPECT_EQ(device->createBuffer(&desc, init ? &data : nullptr, &b), hxGpuOk);
    return keep(b);
  }
  // A texture made from its bytes (null: none), with a view of viewFormat over every mip.
  hxGpuShaderResourceView* textureView(const hxGpuTexture2DDesc& desc, const hxGpuSubresourceData* data,
                                       uint32_t viewFormat, uint32_t dimension = hxGpuSrvDimensionTexture2D,
                                       hxGpuTexture2D** made = nullptr) {
    hxGpuTexture2D* texture = nullptr;
    EXPECT_EQ(device->createTexture2D(&desc, data, &texture), hxGpuOk);
    keep(texture);
    if (made) *made = texture;
    if (!texture) return nullptr;
    const hxGpuShaderResourceViewDesc viewDesc = {viewFormat, dimension, 0, hxGpuAllMips};
    hxGpuShaderResourceView* view = nullptr;
    EXPECT_EQ(device->createShaderResourceView(texture, &viewDesc, &view), hxGpuOk);
    return keep(view);
  }
  hxGpuSamplerState* sampler(const hxGpuSamplerDesc& desc) {
    hxGpuSamplerState* s = nullptr;
    EXPECT_EQ(device->createSamplerState(&desc, &s), hxGpuOk);
    return keep(s);
  }

  // The plain programs' layout: position, colour and texture coordinate from slot 0.
  void plainInput() {
    static const hxGpuInputElementDesc elements[3] = {
        {"HX_POSITION", 0, hxGpuFormatR32G32Float, 0, 0, hxGpuInputPerVertex, 0},
        {"COLOR", 0, hxGpuFormatR8G8B8A8Unorm, 0, 8, hxGpuInputPerVertex, 0},
        {"HX_UV", 0, hxGpuFormatR32G32B32Float, 0, 12, hxGpuInputPerVertex, 0},
    };
    context->setInputLayout(layout(elements, 3, "float2 p : HX_POSITION0; float4 c : COLOR0; float3 t : HX_UV0;"));
  }
  void vertexBuffer(uint32_t slot, hxGpuBuffer* b, uint32_t stride) {
    const uint32_t offset = 0;
    context->setVertexBuffers(slot, 1, &b, &stride, &offset);
  }

  // Binds the target with a viewport over it, no culling, and the programs.
  void begin(const FixtureTarget& target, const char* vertexEntry, const char* pixelEntry) {
    const float black[4] = {0, 0, 0, 1};
    target.context->clearRenderTargetView(target.view, black);
    target.context->setRenderTargets(1, &target.view, nullptr);
    const hxGpuViewport viewport = {0, 0, float(kGoldenSide), float(kGoldenSide), 0, 1};
    target.context->setViewports(1, &viewport);
    const hxGpuRasterizerDesc desc = {3, hxGpuCullNone, 0, 0, 0, 0, 1, 0, 0, 0};
    hxGpuRasterizerState* noCulling = nullptr;
    EXPECT_EQ(device->createRasterizerState(&desc, &noCulling), hxGpuOk);
    target.context->setRasterizerState(keep(noCulling));
    target.context->setVertexShader(vertexShader(vertexEntry));
    target.context->setPixelShader(pixelShader(pixelEntry));
  }

  // A strip's four vertices over target pixels x0..x1, y0..y1 (top-left, bottom-left,
  // top-right, bottom-right), uv 0..1 over it with v = 0 at the top unless given.
  static void quad(PixelsVertex* out, float x0, float y0, float x1, float y1, Rgba color, float u0 = 0, float v0 = 0,
                   float u1 = 1, float v1 = 1, float w = 0) {
    const float side = float(kGoldenSide) / 2;
    const float px[4] = {x0, x0, x1, x1}, py[4] = {y0, y1, y0, y1};
    const float pu[4] = {u0, u0, u1, u1}, pv[4] = {v0, v1, v0, v1};
    for (int i = 0; i < 4; ++i) {
      out[i] = {px[i] / side - 1, 1 - py[i] / side, {color.r, color.g, color.b, color.a}, pu[i], pv[i], w};
    }
  }

  // Runs the fixture and keeps its picture for the checks by hand.
  ::testing::AssertionResult picture(const std::string& name, const FixtureDraw& draw) {
    return renderFixture(name, [&](const FixtureTarget& target) {
      draw(target);
      target.context->clearState();
      shown = readBackImage(target.context, target.texture);
    });
  }

  // Each pixel of the table within the golden's channel tolerance of its colour.
  void expectPixels(const std::vector<ExpectedPixel>& table) const {
    ASSERT_EQ(shown.width(), kGoldenSide);
    for (const ExpectedPixel& p : table) {
      const Rgba got = shown.at(p.x, p.y);
      const int g[4] = {got.r, got.g, got.b, got.a}, e[4] = {p.color.r, p.color.g, p.color.b, p.color.a};
      bool near = true;
      for (int k = 0; k < 4; ++k) near &= std::abs(g[k] - e[k]) <= int(kGoldenChannelTolerance);
      EXPECT_TRUE(near) << p.what << " at " << p.x << ", " << p.y << ": got (" << g[0] << ", " << g[1] << ", " << g[2]
                        << ", " << g[3] << "), expected (" << e[0] << ", " << e[1] << ", " << e[2] << ", " << e[3]
                        << ")";
    }
  }

  Image shown{0, 0};

 private:
  std::vector<hxGpuObject*> held_;
};
