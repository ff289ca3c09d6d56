// The GL fixtures of the golden-image tests (test_pixels): a render target drawn by a fixture
// function, read back and matched with its golden through the harness (golden_image.h), the
// device made as the program makes it, and PixelsTest, the case that needs a GL context. Main
// thread of a test.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/gfx/context.h"
#include "platform/gfx/gpu.h"
#include "tests/pixels/golden_image.h"

// What a fixture's draw function gets: the device and context, and the render target it draws
// into (RGBA8, format 28, the fixture's size).
struct FixtureTarget {
  hxGpuDevice* device;
  hxGpuContext* context;
  hxGpuTexture2D* texture;
  hxGpuRenderTargetView* view;
};
using FixtureDraw = std::function<void(const FixtureTarget&)>;

// Makes the target, runs draw, reads the target back and matches it with the golden.
::testing::AssertionResult renderFixture(const GoldenSettings& settings, const std::string& caseName,
                                         hxGpuDevice* device, hxGpuContext* context, const std::string& name,
                                         uint32_t width, uint32_t height, const FixtureDraw& draw);

// Creates a device and its context as the program does: on the GL back end when one is
// registered and this machine gives a context.
hxGpuResult createPixelsDevice(hxGpuDevice** device, hxGpuContext** context);

// A test case that needs GL: one device and context of its own, on the GL back end. Without a GL
// 4.5 context the case is skipped with the back end's fall-back message, or fails with it when
// HX_PIXELS_REQUIRED=1 (CI). Every object made in the case must be released by its end.
class PixelsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  ::testing::AssertionResult renderFixture(const std::string& name, const FixtureDraw& draw) {
    return renderFixture(name, kGoldenSide, kGoldenSide, draw);
  }
  ::testing::AssertionResult renderFixture(const std::string& name, uint32_t width, uint32_t height,
                                           const FixtureDraw& draw) {
    return ::renderFixture(GoldenSettings::fromEnvironment(), goldenCaseName(), device, context, name, width,
                           height, draw);
  }

  hxGpuDevice* device = nullptr;
  hxGpuContext* context = nullptr;

 private:
  static void captureLog(void* user, const char* message);
  std::string log_;  // the device's messages during the case
  uint32_t liveAtStart_ = 0;
};
