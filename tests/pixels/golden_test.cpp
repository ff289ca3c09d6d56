// The harness itself, without GL: the tolerance, the diff images, the failures a golden can
// give and the update mode, on fabricated pictures and goldens in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <tuple>
#include <string>
#include <vector>

#include "tests/pixels/golden.h"
#include "tests/support/temp_dir.h"
#include "tools/content/png.h"

namespace fs = std::filesystem;

namespace {

// A 256 x 256 gradient whose channels all lie in 20..51 (alpha 40), so any channel can move by
// 200 either way without clamping.
Image gradient() {
  Image image(kGoldenSide, kGoldenSide);
  for (uint32_t y = 0; y < kGoldenSide; ++y)
    for (uint32_t x = 0; x < kGoldenSide; ++x)
      image.set(x, y, {uint8_t(20 + x / 8), uint8_t(20 + y / 8), uint8_t(20 + (x + y) / 16), 40});
  return image;
}

// Moves one channel (k % 4) of pixels k = 0..count-1 up by delta for even k and down for odd k.
// Pixel k is index k * 991 modulo 65536: all distinct, and for k < 67 simply k * 991.
Image altered(const Image& base, uint32_t count, int delta) {
  Image image = base;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t index = k * 991 % (kGoldenSide * kGoldenSide);
    const uint32_t x = index % kGoldenSide, y = index / kGoldenSide;
    Rgba c = image.at(x, y);
    uint8_t* channel = (k % 4 == 0) ? &c.r : (k % 4 == 1) ? &c.g : (k % 4 == 2) ? &c.b : &c.a;
    *channel = uint8_t(*channel + (k % 2 ? -delta : delta));
    image.set(x, y, c);
  }
  return image;
}

Image flat(uint32_t width, uint32_t height, Rgba colour) {
  Image image(width, height);
  image.fill(colour);
  return image;
}

Image readBack(const std::string& path) {
  Image image(0, 0);
  EXPECT_TRUE(readPng(path, &image)) << path;
  return image;
}

struct GoldenFolder : TempDirTest {
  GoldenSettings settings(bool update = false) const { return {dir.path() + "golden", dir.path() + "out", update}; }
  std::string golden(const std::string& name) const { return dir.path() + "golden/" + name + ".png"; }
  std::string out(const std::string& caseName) const { return dir.path() + "out/" + caseName; }
  void SetUp() override { fs::create_directories(dir.path() + "golden"); }
};

}  // namespace

TEST_F(GoldenFolder, ToleranceCountsPixelsBeyondTwoAndAllowsOneInAThousand) {
  struct Case {
    const char* name;
    uint32_t count;
    int delta;
    bool matches;
    uint64_t equal, differing;
  };
  const Case cases[] = {
      {"identical", 0, 0, true, 65536, 0},
      {"every pixel by 2", 65536, 2, true, 0, 0},
      {"65 pixels by 3", 65, 3, true, 65471, 65},
      {"66 pixels by 3", 66, 3, false, 65470, 66},
      {"one pixel by 200", 1, 200, true, 65535, 1},
  };
  const Image expected = gradient();
  ASSERT_TRUE(writePng(golden("gradient"), expected));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image actual = altered(expected, c.count, c.delta);
    const GoldenComparison comparison = compareImages(actual, expected);
    EXPECT_EQ(comparison.pixels, 65536u);
    EXPECT_EQ(comparison.equal, c.equal);
    EXPECT_EQ(comparison.differing, c.differing);
    // An earlier run's images never survive the check.
    const std::string folder = out(c.name);
    fs::create_directories(folder);
    ASSERT_TRUE(writePng(folder + "/stale.png", expected));
    const ::testing::AssertionResult result = matchGolden(settings(), c.name, "gradient", actual);
    EXPECT_EQ(bool(result), c.matches) << result.message();
    EXPECT_FALSE(fs::exists(folder + "/stale.png"));
    if (c.matches) {
      EXPECT_FALSE(fs::exists(folder));
      continue;
    }
    EXPECT_NE(std::string(result.message()).find(folder), std::string::npos) << result.message();
    EXPECT_EQ(readBack(folder + "/actual.png").texels(), actual.texels());
    EXPECT_EQ(readBack(folder + "/expected.png").texels(), expected.texels());
    const Image diff = readBack(folder + "/diff.png");
    ASSERT_EQ(diff.width(), kGoldenSide);
    uint32_t red = 0;
    for (uint32_t y = 0; y < kGoldenSide; ++y)
      for (uint32_t x = 0; x < kGoldenSide; ++x) {
        const Rgba p = diff.at(x, y);
        red += p.r == 255 && p.g == 0 && p.b == 0 && p.a == 255;
      }
    EXPECT_EQ(red, c.differing);
    const Rgba moved = diff.at(991 % 256, 991 / 256);  // k = 1
    EXPECT_EQ((std::vector<int>{moved.r, moved.g, moved.b, moved.a}), (std::vector<int>{255, 0, 0, 255}));
    // Unmoved pixels: half the luma of the expected pixel, (54 r + 183 g + 19 b + 128) / 256.
    // (1, 0) is (20, 20, 20) -> 20 -> 10; (255, 255) is (51, 51, 51) -> 51 -> 25.
    for (auto [x, y, v] : {std::tuple{1u, 0u, 10}, std::tuple{255u, 255u, 25}}) {
      const Rgba p = diff.at(x, y);
      EXPECT_EQ((std::vector<int>{p.r, p.g, p.b, p.a}), (std::vector<int>{v, v, v, 255})) << x << "," << y;
    }
  }
}

TEST_F(GoldenFolder, AGoldenThatCannotBeComparedFailsWithThePictureKept) {
  const Image picture = flat(16, 16, {10, 20, 30, 255});
  ASSERT_TRUE(writePng(golden("smaller"), flat(16, 8, {10, 20, 30, 255})));
  ASSERT_TRUE(dir.write("golden/truncated.png", std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}));
  struct Case {
    const char* golden;
    const char* message;
    bool expectedWritten;
  };
  const Case cases[] = {
      {"missing", "missing.png is missing; the actual image is in ", false},
      {"truncated", "truncated.png is unreadable (truncated file); the actual image is in ", false},
      {"smaller", "smaller.png is 16 x 8, the picture 16 x 16; both are in ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    const ::testing::AssertionResult result = matchGolden(settings(), c.golden, c.golden, picture);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find(std::string(c.message) + out(c.golden) + "/"), std::string::npos)
        << result.message();
    EXPECT_EQ(readBack(out(c.golden) + "/actual.png").texels(), picture.texels());
    EXPECT_EQ(fs::exists(out(c.golden) + "/expected.png"), c.expectedWritten);
    EXPECT_FALSE(fs::exists(out(c.golden) + "/diff.png"));
  }
}

TEST_F(GoldenFolder, UpdateModeRewritesOnlyGoldensThatDiffer) {
  const Image picture = altered(gradient(), 3, 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> golden;  // file bytes; empty = no file
    bool rewritten;
  };
  auto pngOf = [&](const Image& image) {
    EXPECT_TRUE(writePng(dir.path() + "scratch.png", image));
    return dir.read("scratch.png");
  };
  const Case cases[] = {
      {"identical", pngOf(picture), false},
      {"one channel by 1", pngOf(altered(picture, 1, 1)), true},
      {"beyond the tolerance", pngOf(altered(picture, 100, 50)), true},
      {"other size", pngOf(flat(8, 8, {0, 0, 0, 255})), true},
      {"unreadable", {1, 2, 3}, true},
      {"missing", {}, true},
  };
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  // A second name for each golden file: a golden written over in place would change under it too.
  for (const Case& c : cases) {
    if (c.golden.empty()) continue;
    ASSERT_TRUE(dir.write(std::string("golden/") + c.name + ".png", c.golden));
    fs::last_write_time(golden(c.name), old);
    fs::create_hard_link(golden(c.name), dir.path() + c.name + ".before");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ::testing::AssertionResult result = matchGolden(settings(true), c.name, c.name, picture);
    EXPECT_TRUE(result) << result.message();
    EXPECT_EQ(fs::last_write_time(golden(c.name)) != old, c.rewritten);
    EXPECT_EQ(readBack(golden(c.name)).texels(), picture.texels());
    EXPECT_FALSE(fs::exists(out(c.name)));
    if (!c.golden.empty()) {
      EXPECT_EQ(dir.read(std::string(c.name) + ".before"), c.golden);
    }
  }
  // Each golden was written beside its place and renamed over it: nothing else is left there.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path() + "golden")) {
    EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
    ++files;
  }
  EXPECT_EQ(files, std::size(cases));
}

// The fixture function on whatever device this machine gives (GL or the stand-in): a target of
// the size asked, cleared by the draw, read back and matched. 0.2, 0.4 and 0.6 encode to 51, 102
// and 153 in UNORM8.
TEST_F(GoldenFolder, RenderFixtureReadsTheTargetBackAndMatchesIt) {
  ASSERT_TRUE(writePng(golden("cleared"), flat(16, 8, {51, 102, 153, 255})));
  ASSERT_TRUE(writePng(golden("other"), flat(16, 8, {51, 102, 154 + kGoldenChannelTolerance, 255})));
  hxGpuDevice* device = nullptr;
  hxGpuContext* context = nullptr;
  ASSERT_EQ(createPixelsDevice(&device, &context), hxGpuOk);
  auto clear = [](const FixtureTarget& t) {
    EXPECT_EQ(t.texture->desc().format, uint32_t(hxGpuFormatR8G8B8A8Unorm));
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    t.context->clearRenderTargetView(t.view, colour);
  };
  EXPECT_TRUE(renderFixture(settings(), "match", device, context, "cleared", 16, 8, clear));
  const ::testing::AssertionResult result = renderFixture(settings(), "mismatch", device, context, "other", 16, 8, clear);
  EXPECT_FALSE(result);
  EXPECT_EQ(readBack(out("mismatch") + "/actual.png").texels(), flat(16, 8, {51, 102, 153, 255}).texels());
  context->release();
  device->release();
}
