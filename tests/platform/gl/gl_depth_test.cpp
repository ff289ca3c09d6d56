// Depth and stencil clears in GL give the bytes the device's own clear gives, format by format and
// flag by flag, whatever write masks and scissor GL has set.
#include "platform/gfx/format.h"
#include "tests/platform/gl/gl_fixture.h"

namespace {

constexpr uint32_t kWidth = 6, kHeight = 4, kMips = 2;

struct Clear {
  uint32_t flags;
  float depth;
  uint8_t stencil;
};

// A new depth texture of kWidth x kHeight with kMips (a depth texture takes no initial data).
hxGpuTexture2D* depthTexture(hxGpuDevice* d, uint32_t format) {
  const hxGpuTexture2DDesc desc = {kWidth, kHeight, kMips, 1, format, {1, 0}, hxGpuUsageDefault,
                                   hxGpuBindDepthStencil, 0, 0};
  hxGpuTexture2D* t = nullptr;
  EXPECT_EQ(d->createTexture2D(&desc, nullptr, &t), hxGpuOk);
  return t;
}

// The bytes of mip `mip` after the clears, made by the device alone (no back end).
std::vector<uint8_t> standInClears(uint32_t format, uint32_t mip, std::initializer_list<Clear> clears) {
  hxGpuSetExecutorFactory(nullptr);
  hxGpuDevice* d = nullptr;
  hxGpuContext* c = nullptr;
  hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &d, nullptr, &c);
  hxGpuTexture2D* t = depthTexture(d, format);
  const hxGpuDepthStencilViewDesc viewDesc = {format, hxGpuDsvDimensionTexture2D, mip, 0};
  hxGpuDepthStencilView* v = nullptr;
  d->createDepthStencilView(t, &viewDesc, &v);
  for (const Clear& clear : clears) c->clearDepthStencilView(v, clear.flags, clear.depth, clear.stencil);
  const hxGpuTexture2D* bytes = t;
  std::vector<uint8_t> cleared(bytes->subresourceData(mip), bytes->subresourceData(mip) + bytes->subresourceSize(mip));
  for (hxGpuObject* o : std::initializer_list<hxGpuObject*>{v, t, c, d}) o->release();
  hxGpuGlRegister();
  return cleared;
}

TEST_F(GlTest, DepthAndStencilClearsGiveTheDevicesBytes) {
  HX_GL_DEVICE();
  // Write masks closed and a scissor of one texel: Direct3D's clears ignore all three.
  hxGlFunctions& f = gl()->functions();
  f.DepthMask(GL_FALSE);
  f.StencilMaskSeparate(GL_FRONT, 0x0F);
  f.StencilMaskSeparate(GL_BACK, 0xF0);
  f.Enable(GL_SCISSOR_TEST);

  const uint32_t formats[] = {hxGpuFormatD16Unorm, hxGpuFormatD24UnormS8Uint, 40 /* D32_FLOAT */,
                              20 /* D32_FLOAT_S8X24_UINT */};
  // First clears: all of each texel, or only its depth (the storage is then made from the bytes
  // the device cleared in part).
  const Clear firsts[] = {{hxGpuClearDepth | hxGpuClearStencil, 0.25f, 0x5A}, {hxGpuClearDepth, 0.375f, 0}};
  const Clear seconds[] = {
      {hxGpuClearDepth, 0.75f, 0xC3},
      {hxGpuClearStencil, 0.75f, 0xC3},
      {hxGpuClearDepth | hxGpuClearStencil, 0.6f, 0x81},
      {hxGpuClearDepth, 1.5f, 0},                          // clamped to 1
      {hxGpuClearDepth | hxGpuClearStencil, -2.0f, 0xFF},  // clamped to 0
  };
  for (uint32_t format : formats) {
    for (uint32_t mip = 0; mip < kMips; ++mip) {
      for (const Clear& first : firsts) {
        for (const Clear& second : seconds) {
          SCOPED_TRACE(::testing::Message() << "format " << format << " mip " << mip << " first flags " << first.flags
                                            << " then flags " << second.flags << " depth " << second.depth
                                            << " stencil " << int(second.stencil));
          hxGpuTexture2D* target = keep(depthTexture(device, format));
          const hxGpuDepthStencilViewDesc viewDesc = {format, hxGpuDsvDimensionTexture2D, mip, 0};
          hxGpuDepthStencilView* view = nullptr;
          ASSERT_EQ(device->createDepthStencilView(target, &viewDesc, &view), hxGpuOk);
          keep(view);
          context->clearDepthStencilView(view, first.flags, first.depth, first.stencil);
          context->clearDepthStencilView(view, second.flags, second.depth, second.stencil);
          EXPECT_NE(gl()->textureName(target), 0u);
          context->readBack(target, mip);
          EXPECT_EQ(bytesOf(target, mip), standInClears(format, mip, {first, second}));
          drop(view);
          drop(target);
        }
      }
    }
  }
  // The clears leave the three open rather than restoring them: the next draw applies its own
  // state's masks (the state-difference tests check that).
  GLboolean depthMask = GL_FALSE;
  GLint front = 0, back = 0;
  f.GetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  f.GetIntegerv(GL_STENCIL_WRITEMASK, &front);
  f.GetIntegerv(GL_STENCIL_BACK_WRITEMASK, &back);
  EXPECT_EQ(depthMask, GL_TRUE);
  EXPECT_EQ(front, 0xFF);
  EXPECT_EQ(back, 0xFF);
  EXPECT_FALSE(f.IsEnabled(GL_SCISSOR_TEST));
  EXPECT_EQ(linesWith("error").size(), 0u) << log();
}

// A few cleared texels by hand guard the reference above: D24S8 holds depth in the low 24 bits
// and stencil in the top byte of each little-endian word.
TEST_F(GlTest, DepthClearTexelsByHand) {
  HX_GL_DEVICE();
  struct Case {
    uint32_t format;
    Clear clear;
    std::vector<uint8_t> texel;
  };
  const Case cases[] = {
      // 0.5 x 65535 = 32767.5 -> 32768
      {hxGpuFormatD16Unorm, {hxGpuClearDepth, 0.5f, 0}, {0x00, 0x80}},
      // 0.5 x 16777215 = 8388607.5 -> 8388608 = 0x800000; stencil 0x7E
      {hxGpuFormatD24UnormS8Uint, {hxGpuClearDepth | hxGpuClearStencil, 0.5f, 0x7E}, {0x00, 0x00, 0x80, 0x7E}},
      // 0.5f = 0x3F000000
      {40, {hxGpuClearDepth, 0.5f, 0}, {0x00, 0x00, 0x00, 0x3F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << c.format);
    hxGpuTexture2D* target = texture(2, 2, c.format, 1, hxGpuUsageDefault, hxGpuBindDepthStencil);
    const hxGpuDepthStencilViewDesc viewDesc = {c.format, hxGpuDsvDimensionTexture2D, 0, 0};
    hxGpuDepthStencilView* view = nullptr;
    ASSERT_EQ(device->createDepthStencilView(target, &viewDesc, &view), hxGpuOk);
    keep(view);
    context->clearDepthStencilView(view, hxGpuClearDepth | hxGpuClearStencil, 0.0f, 0);
    context->clearDepthStencilView(view, c.clear.flags, c.clear.depth, c.clear.stencil);
    EXPECT_TRUE(target->bytesStale(0));
    context->readBack(target, 0);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), c.texel.begin(), c.texel.end());
    EXPECT_EQ(bytesOf(target), expected);
  }
}

}  // namespace
