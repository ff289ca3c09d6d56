// Textures in GL: the back buffer's clears and presents by read-back, resizes, textures the back end
// cannot hold, and CPU writes and copies that meet a texture GL holds.
#include <algorithm>

#include "tests/platform/gl/gl_fixture.h"

// A namespace of the file's own: its colours share names with the back end's tests.
namespace {
namespace textures {

const float kFirst[4] = {0.25f, 0.5f, 0.75f, 1.0f};
const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
const float kMixed[4] = {0.2f, 0.4f, 0.6f, 0.8f};
const float kOutOfRange[4] = {1.5f, -0.25f, 0.5f, 2.0f};

std::vector<uint8_t> repeated(std::vector<uint8_t> texel, uint32_t count) {
  std::vector<uint8_t> all;
  for (uint32_t i = 0; i < count; ++i) all.insert(all.end(), texel.begin(), texel.end());
  return all;
}

TEST_F(GlTest, ClearsReachThePresentThroughTheReadBackOnly) {
  HX_GL_DEVICE();
  const uint32_t width = 7, height = 5;  // odd sizes: rows are not a power of two
  for (uint32_t format : {28u, 29u, 87u, 88u, 91u}) {
    for (const float* color : {kRed, kMixed, kOutOfRange}) {
      SCOPED_TRACE(::testing::Message() << "format " << format << " colour " << color[0] << "," << color[1] << ","
                                        << color[2] << "," << color[3]);
      hxGpuSwapChain* chain = swapChain(width, height, format);
      hxGpuRenderTargetView* view = backBufferView(chain);
      const std::vector<uint8_t> first = standInClear(format, width, height, kFirst);
      context->clearRenderTargetView(view, kFirst);
      ASSERT_EQ(chain->present(0, 0), hxGpuOk);
      EXPECT_EQ(presented.format, format);
      EXPECT_EQ(presented.bytes, first);
      // The second clear runs on the GL side only: the bytes keep the first until the present.
      context->clearRenderTargetView(view, color);
      EXPECT_TRUE(chain->backBuffer()->bytesStale(0));
      EXPECT_EQ(bytesOf(chain->backBuffer()), first);
      ASSERT_EQ(chain->present(0, 0), hxGpuOk);
      EXPECT_EQ(presented.bytes, standInClear(format, width, height, color));
      EXPECT_FALSE(chain->backBuffer()->bytesStale(0));
    }
  }
}

// The reference above is the stand-in's encoder; a few texels written by hand guard it, and show
// that GL holds the colour in its own channels (what draws and sampling will see), not only bytes
// that survive a round trip.
TEST_F(GlTest, ClearedTexelsByHand) {
  HX_GL_DEVICE();
  struct Case {
    uint32_t format;
    const float* color;
    std::vector<uint8_t> texel;  // as the device stores it
    std::vector<uint8_t> rgba;   // as GL holds it, red first
  };
  const Case cases[] = {
      {28, kRed, {255, 0, 0, 255}, {255, 0, 0, 255}},
      {87, kRed, {0, 0, 255, 255}, {255, 0, 0, 255}},
      // Clamped to 0..1 and rounded: B 0.5 -> 128, G -0.25 -> 0, R 1.5 -> 255; X takes alpha.
      {88, kOutOfRange, {128, 0, 255, 255}, {255, 0, 128, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << c.format);
    hxGpuSwapChain* chain = swapChain(3, 2, c.format);
    context->clearRenderTargetView(backBufferView(chain), kFirst);
    context->clearRenderTargetView(backBufferView(chain), c.color);
    std::vector<uint8_t> held(4 * 6);
    gl()->functions().GetTextureSubImage(gl()->textureName(chain->backBuffer()), 0, 0, 0, 0, 3, 2, 1, GL_RGBA,
                                         GL_UNSIGNED_BYTE, GLsizei(held.size()), held.data());
    EXPECT_EQ(held, repeated(c.rgba, 6));
    ASSERT_EQ(chain->present(0, 0), hxGpuOk);
    EXPECT_EQ(presented.bytes, repeated(c.texel, 6));
  }
}

// Every format a target view can clear, at a mip slice past the first: GL's clear gives the
// device's bytes, whatever colour write mask and scissor GL has set (Direct3D's clears ignore both).
TEST_F(GlTest, ColourClearsOfEveryTargetFormatAtAMipSlice) {
  HX_GL_DEVICE();
  hxGlFunctions& f = gl()->functions();
  std::vector<uint32_t> cleared;
  for (uint32_t format = 1; format <= 115; ++format) {
    const hxGpuTexture2DDesc desc = {5, 3, 2, 1, format, {1, 0}, hxGpuUsageDefault, hxGpuBindRenderTarget, 0, 0};
    hxGpuTexture2D* target = nullptr;
    if (device->createTexture2D(&desc, nullptr, &target) != hxGpuOk) continue;
    keep(target);
    const hxGpuRenderTargetViewDesc viewDesc = {format, hxGpuRtvDimensionTexture2D, 1};
    hxGpuRenderTargetView* view = nullptr;
    if (device->createRenderTargetView(target, &viewDesc, &view) != hxGpuOk) continue;
    keep(view);
    context->clearRenderTargetView(view, kFirst);
    f.ColorMaski(0, GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE);
    f.Enable(GL_SCISSOR_TEST);
    f.Scissor(0, 0, 1, 1);
    context->clearRenderTargetView(view, kMixed);
    if (!target->bytesStale(1)) continue;  // no colour encoding: the device refused both clears
    SCOPED_TRACE(::testing::Message() << "format " << format);
    cleared.push_back(format);
    context->readBack(target, 1);
    EXPECT_EQ(bytesOf(target, 1), standInClear(format, 2, 1, kMixed));
  }
  // Among them the families with their own bit layouts and float forms.
  for (uint32_t format : {2u, 10u, 24u, 28u, 29u, 41u, 54u, 56u, 61u, 85u, 86u, 87u, 88u, 91u}) {
    EXPECT_NE(std::find(cleared.begin(), cleared.end(), format), cleared.end()) << "format " << format;
  }
  EXPECT_EQ(linesWith("error").size(), 0u) << log();
}

TEST_F(GlTest, AResizedBackBufferGetsStorageAtFirstUseAndTheOldOneLivesWhileHeld) {
  HX_GL_DEVICE();
  hxGpuSwapChain* chain = swapChain(4, 4, hxGpuFormatR8G8B8A8Unorm);
  hxGpuTexture2D* old = nullptr;
  chain->getBuffer(0, &old);
  hxGpuRenderTargetView* oldView = backBufferView(chain);
  // A clear makes the storage and the view it clears through: two records per buffer.
  context->clearRenderTargetView(oldView, kFirst);
  EXPECT_EQ(gl()->recordCount(), 2u);
  context->setRenderTargets(1, &oldView, nullptr);

  ASSERT_EQ(chain->resizeBuffers(0, 6, 3, 0, 0), hxGpuOk);
  EXPECT_EQ(gl()->recordCount(), 2u) << "the new buffer has no storage before its first use";
  hxGpuRenderTargetView* view = backBufferView(chain);
  context->clearRenderTargetView(view, kRed);
  EXPECT_EQ(gl()->recordCount(), 4u);
  ASSERT_EQ(chain->present(0, 0), hxGpuOk);
  EXPECT_EQ(presented.width, 6u);
  EXPECT_EQ(presented.bytes, standInClear(hxGpuFormatR8G8B8A8Unorm, 6, 3, kRed));

  // The old buffer, still bound, is still GL's; once nobody holds it its storage goes.
  context->clearRenderTargetView(oldView, kMixed);
  context->readBack(old, 0);
  EXPECT_EQ(bytesOf(old), standInClear(hxGpuFormatR8G8B8A8Unorm, 4, 4, kMixed));
  context->setRenderTargets(0, nullptr, nullptr);
  old->release();
  drop(oldView);
  context->clearRenderTargetView(view, kRed);  // the next operation on the device's thread destroys it
  EXPECT_EQ(gl()->recordCount(), 2u);
}

struct RefusalCase {
  const char* name;
  uint32_t format;
  bool driverRefuses;
};

PFNGLTEXTURESTORAGE2DPROC gRealStorage;
// Asks for storage of no format: the driver refuses with an error.
void APIENTRY refusedStorage(GLuint texture, GLsizei levels, GLenum, GLsizei width, GLsizei height) {
  gRealStorage(texture, levels, 0, width, height);
}

TEST_F(GlTest, ATextureWithoutStorageKeepsTheStandInsWorkAndIsLoggedOnce) {
  HX_GL_DEVICE();
  // Every format the device stores has a GL form (GlFormatTable): a refusal comes from the driver.
  const RefusalCase cases[] = {
      {"storage the driver refuses", hxGpuFormatR8G8B8A8Unorm, true},
      {"float storage the driver refuses", hxGpuFormatR16G16B16A16Float, true},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    clearLog();
    allowHighSeverity = allowHighSeverity || c.driverRefuses;
    hxGlFunctions& functions = gl()->functions();
    gRealStorage = functions.TextureStorage2D;
    if (c.driverRefuses) functions.TextureStorage2D = refusedStorage;
    hxGpuTexture2D* target = texture(5, 3, c.format, 1, hxGpuUsageDefault, hxGpuBindRenderTarget);
    hxGpuRenderTargetView* view = targetView(target, c.format);
    context->clearRenderTargetView(view, kFirst);
    context->clearRenderTargetView(view, kMixed);
    functions.TextureStorage2D = gRealStorage;
    EXPECT_EQ(gl()->recordCount(), 0u);
    EXPECT_FALSE(target->bytesStale(0));
    context->readBack(target, 0);
    EXPECT_EQ(bytesOf(target), standInClear(c.format, 5, 3, kMixed));
    EXPECT_EQ(linesWith(std::string("graphics: ") + target->name() + " is not held by the OpenGL back end").size(), 1u)
        << log();
  }
  // Storage made afterwards is not affected.
  hxGpuSwapChain* chain = swapChain(2, 2, hxGpuFormatR8G8B8A8Unorm);
  context->clearRenderTargetView(backBufferView(chain), kRed);
  EXPECT_EQ(gl()->recordCount(), 2u) << "the storage and the view cleared through";
  ASSERT_EQ(chain->present(0, 0), hxGpuOk);
  EXPECT_EQ(presented.bytes, standInClear(hxGpuFormatR8G8B8A8Unorm, 2, 2, kRed));
}

// Updates, maps and copies meet a texture GL holds (and whose bytes may be stale): GL and the
// bytes agree afterwards with what the stand-in alone gives.
TEST_F(GlTest, CpuWritesAndCopiesReachATextureGlHolds) {
  HX_GL_DEVICE();
  const uint32_t w = 6, h = 4;
  const uint32_t format = hxGpuFormatR8G8B8A8Unorm;
  hxGpuTexture2D* target = texture(w, h, format, 1, hxGpuUsageDefault, hxGpuBindRenderTarget);
  hxGpuRenderTargetView* view = targetView(target, format);

  // A box updated into a cleared target: the clear around it, the box's bytes inside.
  context->clearRenderTargetView(view, kFirst);
  std::vector<uint8_t> box(3 * 2 * 4);
  for (size_t i = 0; i < box.size(); ++i) box[i] = uint8_t(10 + i);
  const hxGpuBox where = {1, 1, 0, 4, 3, 1};
  context->updateSubresource(target, 0, &where, box.data(), 3 * 4, 0);
  std::vector<uint8_t> expected = standInClear(format, w, h, kFirst);
  for (uint32_t y = 0; y < 2; ++y) {
    std::copy(box.begin() + y * 12, box.begin() + (y + 1) * 12, expected.begin() + ((1 + y) * w + 1) * 4);
  }
  context->readBack(target, 0);
  EXPECT_EQ(bytesOf(target), expected);

  // Copied into a staging texture: its bytes hold the GPU's clear at once.
  hxGpuTexture2D* staging = texture(w, h, format, 1, hxGpuUsageStaging, 0, hxGpuCpuAccessRead | hxGpuCpuAccessWrite);
  context->clearRenderTargetView(view, kMixed);
  context->copyResource(staging, target);
  EXPECT_FALSE(staging->bytesStale(0));
  EXPECT_EQ(bytesOf(staging), standInClear(format, w, h, kMixed));

  // Copied out of the staging texture into another held target.
  hxGpuTexture2D* second = texture(w, h, format, 1, hxGpuUsageDefault, hxGpuBindRenderTarget);
  context->clearRenderTargetView(targetView(second, format), kRed);
  context->copyResource(second, staging);
  context->readBack(second, 0);
  EXPECT_EQ(bytesOf(second), standInClear(format, w, h, kMixed));

  // Written through a discard map of a held dynamic target.
  hxGpuTexture2D* dynamic = texture(w, h, format, 1, hxGpuUsageDynamic, hxGpuBindRenderTarget, hxGpuCpuAccessWrite);
  context->clearRenderTargetView(targetView(dynamic, format), kRed);
  hxGpuMappedSubresource mapped;
  ASSERT_EQ(context->map(dynamic, 0, hxGpuMapWriteDiscard, 0, &mapped), hxGpuOk);
  std::memset(mapped.data, 0x5A, w * h * 4);
  context->unmap(dynamic, 0);
  EXPECT_FALSE(dynamic->bytesStale(0));
  EXPECT_EQ(glBytes(dynamic), std::vector<uint8_t>(w * h * 4, 0x5A));
}

}  // namespace textures
}  // namespace
