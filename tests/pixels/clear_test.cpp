// The first pixels GL makes: colour clears. Four 128 x 128 targets, one per quadrant, are each
// cleared twice and read back into one picture on the CPU (nothing draws yet). The first clear
// gives every target its GL storage with another colour, so the picture shows what GL's own
// clear wrote, never the CPU bytes a new target is first uploaded from. The sRGB case shows the
// device's encoding (linear to sRGB on the colour channels, alpha linear) carried through GL.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/gfx/format.h"
#include "tests/pixels/golden.h"

namespace {

constexpr uint32_t kQuadrant = kGoldenSide / 2;

// The colour of the first clear, which no quadrant shows.
constexpr float kFirstClear[4] = {0.75f, 0.125f, 0.5f, 0.25f};

// Quadrants left to right, top to bottom, with their bytes worked out by hand: UNORM8 is
// floor(255 x + 0.5) of x clamped to 0..1; sRGB takes x to 1.055 x^(1/2.4) - 0.055 first
// (0.2 -> 123.55, 0.25 -> 136.96, 0.4 -> 169.62, 0.5 -> 187.52, 0.6 -> 203.42 after x 255).
struct Quadrant {
  float colour[4];
  Rgba unorm;
  Rgba srgb;
};
constexpr Quadrant kQuadrants[4] = {
    {{1, 0, 0, 1}, {255, 0, 0, 255}, {255, 0, 0, 255}},
    {{0, 0.5f, 1, 1}, {0, 128, 255, 255}, {0, 188, 255, 255}},
    {{0.2f, 0.4f, 0.6f, 0.8f}, {51, 102, 153, 204}, {124, 170, 203, 204}},
    {{-0.5f, 1.5f, 0.25f, 0.5f}, {0, 255, 64, 128}, {0, 255, 137, 128}},  // outside 0..1: clamped
};

struct ClearCase {
  const char* golden;
  uint32_t format;
  Rgba Quadrant::*expected;
};

void PrintTo(const ClearCase& c, std::ostream* out) { *out << c.golden; }

std::vector<int> channels(Rgba c) { return {c.r, c.g, c.b, c.a}; }

class ClearTest : public PixelsTest, public ::testing::WithParamInterface<ClearCase> {};

}  // namespace

TEST_P(ClearTest, QuadrantsMatchTheirGolden) {
  const ClearCase& c = GetParam();
  Image picture(kGoldenSide, kGoldenSide);
  for (uint32_t q = 0; q < 4; ++q) {
    SCOPED_TRACE(q);
    const hxGpuTexture2DDesc desc = {kQuadrant, kQuadrant, 1, 1, c.format, {1, 0}, hxGpuUsageDefault,
                                     hxGpuBindRenderTarget | hxGpuBindShaderResource, 0, 0};
    hxGpuTexture2D* texture = nullptr;
    ASSERT_EQ(device->createTexture2D(&desc, nullptr, &texture), hxGpuOk);
    const hxGpuRenderTargetViewDesc viewDesc = {c.format, hxGpuRtvDimensionTexture2D, 0};
    hxGpuRenderTargetView* view = nullptr;
    ASSERT_EQ(device->createRenderTargetView(texture, &viewDesc, &view), hxGpuOk);
    context->clearRenderTargetView(view, kFirstClear);
    context->clearRenderTargetView(view, kQuadrants[q].colour);
    // GL cleared it: the CPU bytes wait for the read-back.
    EXPECT_TRUE(texture->bytesStale(0));
    const Image part = readBackImage(context, texture);
    view->release();
    texture->release();
    ASSERT_EQ(part.width(), kQuadrant);
    const std::vector<int> expected = channels(kQuadrants[q].*c.expected);
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < kQuadrant; ++y)
      for (uint32_t x = 0; x < kQuadrant; ++x) wrong += channels(part.at(x, y)) != expected;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(channels(part.at(kQuadrant / 2, kQuadrant / 2)), expected);
    picture.paste(part, (q % 2) * kQuadrant, (q / 2) * kQuadrant);
  }
  EXPECT_TRUE(matchesGolden(c.golden, picture));
}

INSTANTIATE_TEST_SUITE_P(Formats, ClearTest,
                         ::testing::Values(ClearCase{"clear_rgba8", hxGpuFormatR8G8B8A8Unorm, &Quadrant::unorm},
                                           ClearCase{"clear_srgb", hxGpuFormatR8G8B8A8UnormSrgb, &Quadrant::srgb}),
                         [](const ::testing::TestParamInfo<ClearCase>& info) { return std::string(info.param.golden); });
