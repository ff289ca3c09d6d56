// The image routines the sample's textures are drawn with.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tools/content/image.h"

namespace {

constexpr Rgba kRed = {255, 0, 0, 255};
constexpr Rgba kBlue = {0, 0, 255, 255};
constexpr Rgba kWhite = {255, 255, 255, 255};

bool same(Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Texels of the image that are not clear, inside and outside the box.
struct Count {
  uint32_t inside = 0, outside = 0;
};
Count lit(const Image& image, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  Count c;
  for (uint32_t y = 0; y < image.height(); ++y)
    for (uint32_t x = 0; x < image.width(); ++x) {
      if (image.at(x, y).a == 0) continue;
      const bool in = int64_t(x) >= x0 && int64_t(x) < x1 && int64_t(y) >= y0 && int64_t(y) < y1;
      (in ? c.inside : c.outside) += 1;
    }
  return c;
}

TEST(SampleImage, RectanglesAndBordersCoverExactlyTheirTexels) {
  Image image(8, 6);
  image.rect(-3, -2, 3, 2, kRed);  // clipped at the top-left corner
  EXPECT_EQ(lit(image, 0, 0, 3, 2).inside, 6u);
  EXPECT_EQ(lit(image, 0, 0, 3, 2).outside, 0u);
  image.rect(6, 4, 20, 20, kRed);  // clipped at the bottom-right corner
  EXPECT_EQ(lit(image, 6, 4, 8, 6).outside, 6u);

  Image framed(8, 8);
  framed.sprite(1, 1, 7, 6, kRed, kBlue, "", kWhite);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      const bool inside = x >= 1 && x < 7 && y >= 1 && y < 6;
      const bool edge = inside && (x == 1 || x == 6 || y == 1 || y == 5);
      const Rgba expected = !inside ? Rgba{0, 0, 0, 0} : edge ? kBlue : kRed;
      EXPECT_TRUE(same(framed.at(x, y), expected)) << x << "," << y;
    }
}

TEST(SampleImage, TextStaysInItsBoxAndShrinksToFit) {
  struct Case {
    const char* text;
    int64_t x0, y0, x1, y1;
    bool drawn;
  };
  const Case cases[] = {
      {"QUIT THE GAME?", 4, 10, 250, 52, true},
      {"A", 100, 100, 140, 140, true},
      {"A VERY LONG CAPTION IN A SMALL BOX", 0, 0, 60, 30, false},  // glyphs under five texels
      {"lower case", 20, 200, 200, 240, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Image image(256, 256);
    EXPECT_EQ(image.text(c.text, double(c.x0), double(c.y0), double(c.x1), double(c.y1), kWhite), c.drawn);
    const Count n = lit(image, c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(n.outside, 0u);
    EXPECT_EQ(n.inside > 0, c.drawn);
  }
  // The same text in the same box gives the same texels; another text does not.
  Image a(64, 32), b(64, 32), other(64, 32);
  a.text("OK", 0, 0, 64, 32, kWhite);
  b.text("ok", 0, 0, 64, 32, kWhite);
  other.text("NO", 0, 0, 64, 32, kWhite);
  EXPECT_EQ(a.texels(), b.texels());
  EXPECT_NE(a.texels(), other.texels());
}

// A description too long for one line of its box wraps at spaces onto as many lines as make its
// glyphs largest: refused on one line, it is drawn on two or three, each line's ink its own band.
TEST(SampleImage, TextWrapsOntoLinesWhereTheBoxIsTall) {
  const std::string words = "START AGAIN FROM THE LAST CHECKPOINT";
  Image::TextStyle oneLine, threeLines;
  threeLines.maxLines = 3;
  Image refused(160, 60), wrapped(160, 60);
  EXPECT_FALSE(refused.text(words, 0, 0, 160, 60, kWhite, oneLine));
  EXPECT_EQ(lit(refused, 0, 0, 160, 60).inside, 0u);
  ASSERT_TRUE(wrapped.text(words, 0, 0, 160, 60, kWhite, threeLines));
  EXPECT_EQ(lit(wrapped, 0, 0, 160, 60).outside, 0u);
  uint32_t bands = 0;
  bool inked = false;
  for (uint32_t y = 0; y < 60; ++y) {
    const bool row = lit(wrapped, 0, y, 160, y + 1).inside > 0;
    bands += row && !inked;
    inked = row;
  }
  EXPECT_GE(bands, 2u);
  EXPECT_LE(bands, 3u);

  // The outline is drawn round every stroke, the text over it.
  Image outlined(64, 32);
  Image::TextStyle style;
  style.outline = kBlue;
  ASSERT_TRUE(outlined.text("OK", 0, 0, 64, 32, kWhite, style));
  uint32_t white = 0, blue = 0;
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      white += same(outlined.at(x, y), kWhite);
      blue += same(outlined.at(x, y), kBlue);
    }
  EXPECT_GT(white, 0u);
  EXPECT_GT(blue, 0u);
}

}  // namespace
