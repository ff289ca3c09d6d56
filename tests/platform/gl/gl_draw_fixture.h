// The draw tests' fixture: a 64 x 64 RGBA8 target with a viewport over it, the small programs
// the build compiled (shaders/draw.hlsl), their input layout and quads of known winding.
#pragma once
#include <string>
#include <vector>

#include "tests/platform/gl/gl_fixture.h"
#include "tests/support/compiled_program.h"

constexpr uint32_t kSize = 64;  // the target, 64 x 64 RGBA8

struct Vertex {
  float x, y;
  uint8_t color[4];  // RGBA8 unorm
  float u, v;
};
static_assert(sizeof(Vertex) == 20);

// A quad over the left half of the target (x 0..31 in pixels), counter-clockwise as seen in the
// target when drawn as a strip: top-left, bottom-left, top-right, bottom-right.
constexpr Vertex kLeftQuad[4] = {
    {-1, 1, {255, 0, 0, 255}, 0, 0},
    {-1, -1, {255, 0, 0, 255}, 0, 1},
    {0, 1, {255, 0, 0, 255}, 1, 0},
    {0, -1, {255, 0, 0, 255}, 1, 1},
};
// The whole target, same order, uv 0..1 with v = 0 at the top row.
constexpr Vertex kFullQuad[4] = {
    {-1, 1, {0, 0, 0, 0}, 0, 0},
    {-1, -1, {0, 0, 0, 0}, 0, 1},
    {1, 1, {0, 0, 0, 0}, 1, 0},
    {1, -1, {0, 0, 0, 0}, 1, 1},
};

const hxGpuInputElementDesc kElements[3] = {
    {"HX_POSITION", 0, hxGpuFormatR32G32Float, 0, 0, hxGpuInputPerVertex, 0},
    {"COLOR", 0, 28, 0, 8, hxGpuInputPerVertex, 0},
    {"HX_UV", 0, hxGpuFormatR32G32Float, 0, 12, hxGpuInputPerVertex, 0},
};
// What the device checks a layout against (the compiler stand-in's signature text).
constexpr char kSignature[] = "float2 p : HX_POSITION0; float4 c : COLOR0; float2 t : HX_UV0;";

inline std::vector<uint8_t> program(const char* name) {
  std::vector<uint8_t> payload = hxTestCompiledProgram(std::string(HX_GL_TEST_PROGRAMS) + "/tests/" + name + "_hlsl");
  EXPECT_FALSE(payload.empty()) << name;
  return payload;
}

class GlDrawTest : public GlTest {
 protected:
  // A 64 x 64 target cleared to `clear`, bound with a viewport over it, and the draw programs.
  void start(const char* pixelProgram = "color.pso") {
    target = texture(kSize, kSize, hxGpuFormatR8G8B8A8Unorm, 1, hxGpuUsageDefault,
                     hxGpuBindRenderTarget | hxGpuBindShaderResource);
    view = targetView(target, hxGpuFormatR8G8B8A8Unorm);
    context->clearRenderTargetView(view, clear);
    context->setRenderTargets(1, &view, nullptr);
    const hxGpuViewport viewport = {0, 0, float(kSize), float(kSize), 0, 1};
    context->setViewports(1, &viewport);
    vertexShader = makeVertexShader(program("draw.vso"));
    pixelShader = makePixelShader(program(pixelProgram));
    context->setVertexShader(vertexShader);
    context->setPixelShader(pixelShader);
    layout = makeLayout(kElements, 3);
    context->setInputLayout(layout);
    context->setPrimitiveTopology(hxGpuTopologyTriangleStrip);
  }
  hxGpuVertexShader* makeVertexShader(const std::vector<uint8_t>& bytes) {
    hxGpuVertexShader* s = nullptr;
    EXPECT_EQ(device->createVertexShader(bytes.data(), bytes.size(), &s), hxGpuOk);
    return keep(s);
  }
  hxGpuPixelShader* makePixelShader(const std::vector<uint8_t>& bytes) {
    hxGpuPixelShader* s = nullptr;
    EXPECT_EQ(device->createPixelShader(bytes.data(), bytes.size(), &s), hxGpuOk);
    return keep(s);
  }
  hxGpuInputLayout* makeLayout(const hxGpuInputElementDesc* elements, uint32_t count,
                               const std::string& signature = kSignature) {
    hxGpuInputLayout* l = nullptr;
    EXPECT_EQ(device->createInputLayout(elements, count, signature.data(), signature.size(), &l), hxGpuOk);
    return keep(l);
  }
  void vertices(const Vertex* v, uint32_t count) {
    hxGpuBuffer* b = buffer(uint32_t(sizeof(Vertex)) * count, hxGpuUsageDefault, hxGpuBindVertexBuffer, 0, v);
    const uint32_t stride = sizeof(Vertex), offset = 0;
    context->setVertexBuffers(0, 1, &b, &stride, &offset);
  }
  hxGpuRasterizerState* rasterizer(uint32_t cull, uint32_t frontCounterClockwise) {
    const hxGpuRasterizerDesc desc = {3, cull, frontCounterClockwise, 0, 0, 0, 1, 0, 0, 0};
    hxGpuRasterizerState* r = nullptr;
    EXPECT_EQ(device->createRasterizerState(&desc, &r), hxGpuOk);
    return keep(r);
  }
  // A 2 x 2 RGBA8 texture of `texels` with a point sampler bound at pixel sampler slot 1: each
  // texel fills its quarter of a full quad. Returns the texture's view (and the texture).
  hxGpuShaderResourceView* pointSampledImage(const uint8_t texels[16], hxGpuTexture2D** made = nullptr) {
    const hxGpuTexture2DDesc desc = {2, 2, 1, 1, hxGpuFormatR8G8B8A8Unorm, {1, 0}, hxGpuUsageDefault,
                                     hxGpuBindShaderResource, 0, 0};
    const hxGpuSubresourceData data = {texels, 16, 8, 16};
    hxGpuTexture2D* image = nullptr;
    EXPECT_EQ(device->createTexture2D(&desc, &data, &image), hxGpuOk);
    keep(image);
    if (made) *made = image;
    hxGpuShaderResourceView* imageView = nullptr;
    const hxGpuShaderResourceViewDesc viewDesc = {hxGpuFormatR8G8B8A8Unorm, hxGpuSrvDimensionTexture2D, 0, hxGpuAllMips};
    EXPECT_EQ(device->createShaderResourceView(image, &viewDesc, &imageView), hxGpuOk);
    keep(imageView);
    const hxGpuSamplerDesc point = {hxGpuFilterMinMagMipPoint, hxGpuAddressClamp, hxGpuAddressClamp, hxGpuAddressClamp,
                                    0, 1, 8, {0, 0, 0, 0}, 0, 1000};
    hxGpuSamplerState* sampler = nullptr;
    EXPECT_EQ(device->createSamplerState(&point, &sampler), hxGpuOk);
    keep(sampler);
    context->setSamplers(hxGpuStagePixel, 1, 1, &sampler);
    return imageView;
  }
  // A 64 x 64 D24S8 depth-stencil buffer, bound with the target.
  hxGpuDepthStencilView* bindDepth() {
    hxGpuTexture2D* depth = texture(kSize, kSize, hxGpuFormatD24UnormS8Uint, 1, hxGpuUsageDefault, hxGpuBindDepthStencil);
    const hxGpuDepthStencilViewDesc desc = {hxGpuFormatD24UnormS8Uint, hxGpuDsvDimensionTexture2D, 0, 0};
    hxGpuDepthStencilView* depthView = nullptr;
    EXPECT_EQ(device->createDepthStencilView(depth, &desc, &depthView), hxGpuOk);
    keep(depthView);
    context->setRenderTargets(1, &view, depthView);
    return depthView;
  }
  // The target's pixel, read back from GL.
  std::vector<uint8_t> pixel(uint32_t x, uint32_t y) {
    context->readBack(target, 0);
    const uint8_t* at = static_cast<const hxGpuTexture2D*>(target)->subresourceData(0) + (y * kSize + x) * 4;
    return {at[0], at[1], at[2], at[3]};
  }
  void draw(uint32_t count) {
    const uint64_t before = context->drawCount();
    context->draw(count, 0);
    EXPECT_EQ(context->drawCount(), before + 1) << context->lastError();
  }

  float clear[4] = {0, 0, 1, 1};
  const std::vector<uint8_t> kBackground = {0, 0, 255, 255};
  hxGpuTexture2D* target = nullptr;
  hxGpuRenderTargetView* view = nullptr;
  hxGpuVertexShader* vertexShader = nullptr;
  hxGpuPixelShader* pixelShader = nullptr;
  hxGpuInputLayout* layout = nullptr;
};
