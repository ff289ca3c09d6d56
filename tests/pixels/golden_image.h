// hx_golden: the golden-image harness every picture test shares (the GL fixtures of test_pixels,
// the game's scenes and the play-through's frames). A picture (read back from a render target,
// or assembled by the test) is compared with its golden, tests/pixels/golden/<name>.png, under one
// stated tolerance: a pixel differs when any channel differs by more than 2, and a picture
// matches when at most 0.1 % of its pixels differ (65 of 256 x 256). Fixtures show each feature
// on at least 16 x 16 pixels, so a wrong feature is always beyond it. On a mismatch the actual,
// expected and diff images go to <out>/<case>/, which the failure message names.
// HX_GOLDEN_UPDATE=1 (tools/update-goldens.sh) writes the actual picture over each golden it does
// not equal exactly instead, and lists them. Main thread of a test.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/gfx/context.h"
#include "platform/gfx/gpu.h"
#include "tools/content/image.h"

constexpr uint32_t kGoldenChannelTolerance = 2;
constexpr uint32_t kGoldenSide = 256;  // the fixtures' default size

struct GoldenComparison {
  bool sizesAgree = false;
  uint64_t pixels = 0;     // compared (0 when the sizes differ)
  uint64_t equal = 0;      // equal in all four channels
  uint64_t differing = 0;  // some channel beyond the tolerance
  bool matches() const { return sizesAgree && differing * 1000 <= pixels; }
  bool identical() const { return sizesAgree && equal == pixels; }
};

GoldenComparison compareImages(const Image& actual, const Image& expected);

// Pixels beyond the tolerance in red over a grey copy of expected, the others dimmed to half;
// sizes must agree.
Image diffImage(const Image& actual, const Image& expected);

struct GoldenSettings {
  std::string goldenDir;  // holds <name>.png
  std::string outDir;     // gets <case>/ on a mismatch
  bool update = false;
  // The project's goldens; the build's pixels-diff/ unless HX_GOLDEN_OUT names another folder;
  // update when HX_GOLDEN_UPDATE=1.
  static GoldenSettings fromEnvironment();
};

// The whole check of one picture against <goldenDir>/<name>.png, with the count of equal pixels
// printed. A missing or unreadable golden fails the case with the actual image written (the
// reader's reason in the message); in update mode it is written instead.
::testing::AssertionResult matchGolden(const GoldenSettings& settings, const std::string& caseName,
                                       const std::string& name, const Image& actual);
// The same for the running test case, with the environment's settings.
::testing::AssertionResult matchesGolden(const std::string& name, const Image& actual);

// Writes the picture alone as <outDir>/<caseName>/actual.png (replacing the folder), for a case
// that ends before its picture can be compared; returns the folder, "" when it was not written.
std::string writeActualImage(const GoldenSettings& settings, const std::string& caseName, const Image& actual);

// HX_PIXELS_REQUIRED=1 (CI): a picture case without GL fails instead of being skipped.
bool pixelsRequired();

// The running test case as a folder name: "Suite.Case", '/' of parameterised names as '_'.
std::string goldenCaseName();

// Brings the texture's mip 0 up to date (hxGpuContext::readBack) and copies it out; 8-bit RGBA
// formats (27, 28, 29: the stored bytes) only, else an empty image.
Image readBackImage(hxGpuContext* context, hxGpuTexture2D* texture);
