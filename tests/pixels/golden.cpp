/*
 * Provides the plumbing for the GL fixtures. renderFixture makes an RGBA8 texture usable as render
 * target and shader resource, plus its view. It hands both to the caller's draw function, reads
 * the texture back, releases both objects and only then matches the picture with the named golden.
 * PixelsTest notes the live graphics object total and routes device messages into its log before
 * creating the device. It skips or fails the case when the context has no executor. TearDown
 * releases what SetUp made, unhooks the log and checks that the total is back to where it started.
 */
#include "tests/pixels/golden.h"

#include <cstdio>

#include "platform/gfx/format.h"

::testing::AssertionResult renderFixture(const GoldenSettings& settings, const std::string& caseName,
                                         hxGpuDevice* device, hxGpuContext* context, const std::string& name,
                                         uint32_t width, uint32_t height, const FixtureDraw& draw) {
  const hxGpuTexture2DDesc desc = {width, height, 1, 1, hxGpuFormatR8G8B8A8Unorm, {1, 0}, hxGpuUsageDefault,
                                   hxGpuBindRenderTarget | hxGpuBindShaderResource, 0, 0};
  hxGpuTexture2D* texture = nullptr;
  // Nothing has been made yet on this path, so there is nothing to release.
  if (device->createTexture2D(&desc, nullptr, &texture) != hxGpuOk)
    return ::testing::AssertionFailure() << "fixture " << name << ": the device refused a " << width << " x " << height
                                         << " target";
  texture->setName(name.c_str());
  const hxGpuRenderTargetViewDesc viewDesc = {hxGpuFormatR8G8B8A8Unorm, hxGpuRtvDimensionTexture2D, 0};
  hxGpuRenderTargetView* view = nullptr;
  if (device->createRenderTargetView(texture, &viewDesc, &view) != hxGpuOk) {
    // This early return skips the releases at the end, so the texture made above is released here.
    texture->release();
    return ::testing::AssertionFailure() << "fixture " << name << ": the device refused the target's view";
  }
  draw(FixtureTarget{device, context, texture, view});
  // The read must come before the releases below, because the image is taken from the texture's
  // own data.
  const Image actual = readBackImage(context, texture);
  view->release();
  texture->release();
  return matchGolden(settings, caseName, name, actual);
}

hxGpuResult createPixelsDevice(hxGpuDevice** device, hxGpuContext** context) {
  return hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, device, nullptr, context);
}

void PixelsTest::captureLog(void* user, const char* message) {
  static_cast<PixelsTest*>(user)->log_ += message;
}

void PixelsTest::SetUp() {
  liveAtStart_ = hxGpuLiveObjectTotal();
  hxGpuSetLog(&PixelsTest::captureLog, this);
  ASSERT_EQ(createPixelsDevice(&device, &context), hxGpuOk);
  // An executor means a GL back end is driving the context. Without one the case cannot draw, and
  // the log gathered during creation holds the reason.
  if (context->executor()) return;
  const std::string why = log_.empty() ? "no GL back end is registered" : log_;
  if (pixelsRequired()) FAIL() << "HX_PIXELS_REQUIRED=1 and the device has no GL: " << why;
  GTEST_SKIP() << why;
}

void PixelsTest::TearDown() {
  if (context) context->release();
  if (device) device->release();
  context = nullptr;
  device = nullptr;
  hxGpuSetLog(nullptr, nullptr);
  // Compares against the total taken at the very start of SetUp, so objects the case forgot to
  // release show up here.
  EXPECT_EQ(hxGpuLiveObjectTotal(), liveAtStart_) << "graphics objects left alive by the case";
  if (HasFailure() && !log_.empty()) std::printf("device messages:\n%s", log_.c_str());
}
