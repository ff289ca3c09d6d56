// Drawn RGBA8 images for fabricated textures: fills, rectangles, one-pixel borders and text in
// segment glyphs of this project's own design (straight strokes between the points of a 5 x 7
// grid), and the .tex file of the image. Everything is integer or + - * / arithmetic, so the
// same calls give the same texels on every machine.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/format.h"
#include "tools/content/texture_file.h"

struct Rgba {
  uint8_t r, g, b, a;
};

// The strokes of a glyph: groups of four digits x0 y0 x1 y1 on the grid (x 0..4 left to right,
// y 0..6 top to bottom), separated by spaces; a stroke of one point is a dot. Lower-case letters
// take the capital's strokes; a character without strokes draws nothing.
inline const char* glyphStrokes(char c) {
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  switch (c) {
    case 'A': return "0602 0220 2042 4246 0444";
    case 'B': return "0006 0030 3041 4142 4233 0333 3344 4445 4536 3606";
    case 'C': return "4010 1001 0105 0516 1646";
    case 'D': return "0006 0020 2042 4244 4426 2606";
    case 'E': return "0006 0040 0333 0646";
    case 'F': return "0006 0040 0333";
    case 'G': return "4010 1001 0105 0516 1646 4643 4323";
    case 'H': return "0006 4046 0343";
    case 'I': return "1030 2026 1636";
    case 'J': return "4045 4536 3616 1605";
    case 'K': return "0006 1340 1346 0313";
    case 'L': return "0006 0646";
    case 'M': return "0600 0023 2340 4046";
    case 'N': return "0600 0046 4640";
    case 'O': return "1030 3041 4145 4536 3616 1605 0501 0110";
    case 'P': return "0600 0030 3041 4142 4233 3303";
    case 'Q': return "1030 3041 4145 4536 3616 1605 0501 0110 2446";
    case 'R': return "0600 0030 3041 4142 4233 3303 3346";
    case 'S': return "4010 1001 0102 0213 1333 3344 4445 4536 3606";
    case 'T': return "0040 2026";
    case 'U': return "0005 0516 1636 3645 4540";
    case 'V': return "0026 2640";
    case 'W': return "0016 1623 2336 3640";
    case 'X': return "0046 4006";
    case 'Y': return "0023 4023 2326";
    case 'Z': return "0040 4006 0646";
    case '0': return "1030 3041 4145 4536 3616 1605 0501 0110 4105";
    case '1': return "1120 2026 1636";
    case '2': return "0110 1030 3041 4142 4206 0646";
    case '3': return "0110 1030 3041 4142 4233 1333 3344 4445 4536 3616 1605";
    case '4': return "3004 0444 3036";
    case '5': return "4000 0003 0333 3344 4445 4536 3606";
    case '6': return "4010 1001 0105 0516 1636 3645 4544 4433 3313 1304";
    case '7': return "0040 4026";
    case '8': return "1030 3041 4142 4233 3313 1302 0201 0110 1304 0405 0516 1636 3645 4544 4433";
    case '9': return "0110 1030 3041 4145 4536 3606 0102 0213 1343";
    case '!': return "2024 2626";
    case '"': return "1012 3032";
    case '#': return "1016 3036 0242 0444";
    case '$': return "4010 1001 0102 0213 1333 3344 4445 4536 3606 2026";
    case '%': return "0640 0101 4545";
    case '&': return "4602 0211 1121 2132 3203 0305 0516 1626 2644";
    case '\'': return "2022";
    case '(': return "3021 2125 2536";
    case ')': return "1021 2125 2516";
    case '*': return "0343 1135 3115";
    case '+': return "0343 2125";
    case ',': return "2526 2617";
    case '-': return "0343";
    case '.': return "2626";
    case '/': return "0640";
    case ':': return "2222 2525";
    case ';': return "2222 2526 2617";
    case '<': return "4003 0346";
    case '=': return "0242 0444";
    case '>': return "0043 4306";
    case '?': return "0110 1030 3041 4142 4223 2324 2626";
    case '@': return "4434 3432 3222 2224 2444 4441 4130 3010 1001 0105 0516 1646";
    case '[': return "3010 1016 1636";
    case '\\': return "0046";
    case ']': return "1030 3036 3616";
    case '^': return "0321 2143";
    case '_': return "0646";
    case '`': return "1021";
    case '{': return "3020 2022 2213 1324 2426 2636";
    case '|': return "2026";
    case '}': return "1020 2022 2233 3324 2426 2616";
    case '~': return "0312 1232 3241";
    default: return "";
  }
}

class Image {
 public:
  Image(uint32_t width, uint32_t height) : width_(width), height_(height), texels_(size_t(width) * height * 4, 0) {}
  // Rows top first at width * 4 bytes; texels must hold width * height * 4 bytes.
  Image(uint32_t width, uint32_t height, std::vector<uint8_t> texels)
      : width_(width), height_(height), texels_(std::move(texels)) {}

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  const std::vector<uint8_t>& texels() const { return texels_; }
  Rgba at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &texels_[(size_t(y) * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }

  void fill(Rgba c) { rect(0, 0, width_, height_, c); }

  // The texel at x, y; nothing outside the image.
  void set(int64_t x, int64_t y, Rgba c) {
    if (x >= limit_.x0 && y >= limit_.y0 && x < limit_.x1 && y < limit_.y1) put(x, y, c);
  }

  // Copies source with its top-left texel at x, y, clipped to the image.
  void paste(const Image& source, int64_t x, int64_t y) {
    for (uint32_t sy = 0; sy < source.height(); ++sy)
      for (uint32_t sx = 0; sx < source.width(); ++sx) set(x + sx, y + sy, source.at(sx, sy));
  }

  // Texels x0 <= x < x1, y0 <= y < y1, clipped to the image.
  void rect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgba c) {
    clip(&x0, &y0, &x1, &y1);
    for (int64_t y = y0; y < y1; ++y)
      for (int64_t x = x0; x < x1; ++x) put(x, y, c);
  }

  // The one-texel outline just inside the rectangle.
  void border(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgba c) {
    if (x1 <= x0 || y1 <= y0) return;
    rect(x0, y0, x1, y0 + 1, c);
    rect(x0, y1 - 1, x1, y1, c);
    rect(x0, y0, x0 + 1, y1, c);
    rect(x1 - 1, y0, x1, y1, c);
  }

  // A glyph's strokes scaled into the box (x, y, w, h in texels) with the stroke thickness.
  void glyph(char ch, double x, double y, double w, double h, double thickness, Rgba c) {
    strokes(glyphStrokes(ch), x, y, w, h, thickness, c);
  }

  // Strokes written as glyphStrokes writes them (x 0..4, y 0..6 of the box) with the thickness:
  // the glyphs, and the marks of icons drawn on the same grid.
  void strokes(const char* s, double x, double y, double w, double h, double thickness, Rgba c) {
    const double half = thickness / 2;
    while (s[0] && s[1] && s[2] && s[3]) {
      const double ax = x + (s[0] - '0') * w / 4, ay = y + (s[1] - '0') * h / 6;
      const double bx = x + (s[2] - '0') * w / 4, by = y + (s[3] - '0') * h / 6;
      stroke(ax, ay, bx, by, half, c);
      s += 4;
      if (*s == ' ') ++s;
    }
  }

  // Every texel whose centre lies within the ellipse inscribed in the box.
  void disc(double x0, double y0, double x1, double y1, Rgba c) {
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, rx = (x1 - x0) / 2, ry = (y1 - y0) / 2;
    if (rx <= 0 || ry <= 0) return;
    int64_t ix0 = int64_t(x0), iy0 = int64_t(y0), ix1 = int64_t(x1) + 1, iy1 = int64_t(y1) + 1;
    clip(&ix0, &iy0, &ix1, &iy1);
    for (int64_t y = iy0; y < iy1; ++y)
      for (int64_t x = ix0; x < ix1; ++x) {
        const double dx = (double(x) + 0.5 - cx) / rx, dy = (double(y) + 0.5 - cy) / ry;
        if (dx * dx + dy * dy <= 1) put(x, y, c);
      }
  }

  // How text is set in its box: an outline colour drawn one texel round every stroke (alpha 0:
  // none), the most lines it may wrap onto at spaces, and whether the box is turned: its text
  // then reads upright on a screen that shows the box's bottom-left texel at its top-left, screen
  // x running up the box and screen y to the right. Narrow glyphs set a long caption in a short
  // box taller than the usual ones would stand. A height sets texts that belong together in one
  // letter size instead of each as large as its own box allows.
  struct TextStyle {
    Rgba outline = {0, 0, 0, 0};
    uint32_t maxLines = 1;
    bool turned = false;
    bool narrow = false;  // glyphs 0.42 of their height wide, 0.62 apart (else 0.6 and 0.85)
    // The glyph height in texels, on the fewest lines that take it; 0, or one no count of lines up
    // to maxLines takes: as large as fits.
    double height = 0;
  };

  // The text centred in the box and as large as fits (glyphs 0.6 of their height wide with a gap
  // of 0.25, strokes a seventh of it thick, at most 0.7 of the box's height on one line; lines
  // 1.4 glyph heights apart, broken at spaces into as many lines, up to the style's, as make the
  // glyphs largest), or at the style's height. Draws nothing and returns false when the glyphs
  // would be less than five texels tall.
  bool text(const std::string& t, double x0, double y0, double x1, double y1, Rgba c) {
    return text(t, x0, y0, x1, y1, c, TextStyle());
  }
  bool text(const std::string& t, double x0, double y0, double x1, double y1, Rgba c, const TextStyle& style) {
    if (t.empty()) return true;
    if (style.turned) {
      // Set upright in an image of the screen's shape, then turned into the box.
      const int64_t ix0 = int64_t(x0 + 0.5), iy0 = int64_t(y0 + 0.5), ix1 = int64_t(x1), iy1 = int64_t(y1);
      if (ix1 <= ix0 || iy1 <= iy0) return false;
      Image upright(uint32_t(iy1 - iy0), uint32_t(ix1 - ix0));
      TextStyle flat = style;
      flat.turned = false;
      if (!upright.text(t, 0, 0, upright.width(), upright.height(), c, flat)) return false;
      for (uint32_t sy = 0; sy < upright.height(); ++sy)
        for (uint32_t sx = 0; sx < upright.width(); ++sx)
          if (upright.at(sx, sy).a != 0) set(ix0 + sy, iy1 - 1 - sx, upright.at(sx, sy));
      return true;
    }
    const double boxW = x1 - x0, boxH = y1 - y0;
    const Face face = faceOf(style);
    std::vector<std::string> lines;
    const double h = setLines(t, boxW, boxH, style, &lines);
    if (h < 5) return false;
    const double w = face.width * h, step = face.step * h;
    const double thickness = h / 7 < 1 ? 1 : h / 7;
    // Strokes never reach past the box, however narrow it is.
    const Box whole = limit_;
    limit_ = {int64_t(x0 + 0.5), int64_t(y0 + 0.5), int64_t(x1), int64_t(y1)};
    const double pitch = 1.4 * h, blockH = h + pitch * double(lines.size() - 1);
    for (int pass = style.outline.a != 0 ? 0 : 1; pass < 2; ++pass) {
      double y = y0 + (boxH - blockH) / 2;
      for (const std::string& line : lines) {
        double x = x0 + (boxW - step * double(line.size()) + face.gap * h) / 2;
        for (char ch : line) {
          if (pass == 0) {
            glyph(ch, x, y, w, h, thickness + 2, style.outline);
          } else {
            glyph(ch, x, y, w, h, thickness, c);
          }
          x += step;
        }
        y += pitch;
      }
    }
    limit_ = whole;
    return true;
  }

  // The glyph height text() sets t at in the box with the style (it draws nothing below 5).
  static double textHeight(const std::string& t, double x0, double y0, double x1, double y1, const TextStyle& style) {
    if (t.empty()) return 0;
    std::vector<std::string> lines;
    if (!style.turned) return setLines(t, x1 - x0, y1 - y0, style, &lines);
    const int64_t ix0 = int64_t(x0 + 0.5), iy0 = int64_t(y0 + 0.5), ix1 = int64_t(x1), iy1 = int64_t(y1);
    if (ix1 <= ix0 || iy1 <= iy0) return 0;
    return setLines(t, double(iy1 - iy0), double(ix1 - ix0), style, &lines);
  }

  // A sprite as the sample's atlases draw it: flat fill, a one-texel border and its text.
  void sprite(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgba fillColour, Rgba borderColour,
              const std::string& label, Rgba textColour) {
    rect(x0, y0, x1, y1, fillColour);
    border(x0, y0, x1, y1, borderColour);
    text(label, double(x0) + 1, double(y0) + 1, double(x1) - 1, double(y1) - 1, textColour);
  }

  // The image as a one-mip R8G8B8A8 2D texture file; an image that is done with gives up its
  // texels instead of copying them (the sample's atlases are 4 MB each).
  TextureFile texture() const& {
    TextureFile f = header();
    f.texels = texels_;
    return f;
  }
  TextureFile texture() && {
    TextureFile f = header();
    f.texels = std::move(texels_);
    return f;
  }

 private:
  struct Box {
    int64_t x0, y0, x1, y1;
  };
  void clip(int64_t* x0, int64_t* y0, int64_t* x1, int64_t* y1) const {
    if (*x0 < limit_.x0) *x0 = limit_.x0;
    if (*y0 < limit_.y0) *y0 = limit_.y0;
    if (*x1 > limit_.x1) *x1 = limit_.x1;
    if (*y1 > limit_.y1) *y1 = limit_.y1;
  }
  TextureFile header() const {
    TextureFile f;
    f.width = width_;
    f.height = height_;
    f.format = f.viewFormat = hxGpuFormatR8G8B8A8Unorm;
    f.table = {{width_ * 4, width_ * 4 * height_, 0}};
    return f;
  }
  void put(int64_t x, int64_t y, Rgba c) {
    uint8_t* p = &texels_[(size_t(y) * width_ + size_t(x)) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
  }
  struct Face {
    double width, step, gap;  // a glyph's width, the distance to the next and the gap, in glyph heights
  };
  // The glyph height lines of text get in a box: 0.7 of the box's height for one line, the block
  // of lines within 0.85 of it for more, and the longest line within 0.9 of its width.
  static double glyphHeight(const std::vector<std::string>& lines, double boxW, double boxH, const Face& face) {
    size_t longest = 0;
    for (const std::string& line : lines) longest = line.size() > longest ? line.size() : longest;
    const double n = double(lines.size());
    double h = n == 1 ? boxH * 0.7 : boxH * 0.85 / (1.4 * n - 0.4);
    const double perGlyph = face.step * double(longest) - face.gap;  // in glyph heights
    if (h * perGlyph > boxW * 0.9) h = boxW * 0.9 / perGlyph;
    return h;
  }
  static Face faceOf(const TextStyle& style) { return style.narrow ? Face{0.42, 0.62, 0.2} : Face{0.6, 0.85, 0.25}; }
  static std::vector<std::string> wordsOf(const std::string& t) {
    std::vector<std::string> words;
    for (size_t at = 0; at <= t.size();) {
      const size_t space = t.find(' ', at);
      const size_t end = space == std::string::npos ? t.size() : space;
      if (end > at) words.push_back(t.substr(at, end - at));
      at = end + 1;
    }
    return words;
  }
  // The words on at most n lines (n >= 2), as even as they allow: the narrowest width whose greedy
  // filling needs no more lines.
  static std::vector<std::string> evenLines(const std::string& t, const std::vector<std::string>& words, uint32_t n) {
    const auto fill = [&](size_t width) {
      std::vector<std::string> lines(1);
      for (const std::string& word : words) {
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width) lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
      }
      return lines;
    };
    for (size_t width = 1; width < t.size(); ++width) {
      std::vector<std::string> lines = fill(width);
      if (lines.size() <= n) return lines;
    }
    return fill(t.size());
  }
  // The lines t is set on in a box and their glyph height: the number of lines, up to maxLines,
  // whose glyphs come out largest; or, at the style's height, the fewest lines that take it.
  static double setLines(const std::string& t, double boxW, double boxH, const TextStyle& style,
                         std::vector<std::string>* lines) {
    const Face face = faceOf(style);
    const std::vector<std::string> words = wordsOf(t);
    const auto linesFor = [&](uint32_t n) { return n == 1 ? std::vector<std::string>{t} : evenLines(t, words, n); };
    // Each line holds a word at least.
    uint32_t most = style.maxLines;
    if (words.size() < most) most = words.size() > 1 ? uint32_t(words.size()) : 1;
    if (style.height > 0) {
      for (uint32_t n = 1; n <= most; ++n) {
        *lines = linesFor(n);
        if (glyphHeight(*lines, boxW, boxH, face) >= style.height) return style.height;
      }
    }
    *lines = {t};
    double best = glyphHeight(*lines, boxW, boxH, face);
    for (uint32_t n = 2; n <= most; ++n) {
      std::vector<std::string> candidate = linesFor(n);
      const double h = glyphHeight(candidate, boxW, boxH, face);
      if (h > best) *lines = std::move(candidate), best = h;
    }
    return best;
  }
  // Every texel whose centre lies within half of the segment a-b.
  void stroke(double ax, double ay, double bx, double by, double half, Rgba c) {
    int64_t x0 = int64_t((ax < bx ? ax : bx) - half) - 1, x1 = int64_t((ax > bx ? ax : bx) + half) + 2;
    int64_t y0 = int64_t((ay < by ? ay : by) - half) - 1, y1 = int64_t((ay > by ? ay : by) + half) + 2;
    clip(&x0, &y0, &x1, &y1);
    const double dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
    for (int64_t y = y0; y < y1; ++y)
      for (int64_t x = x0; x < x1; ++x) {
        const double px = double(x) + 0.5 - ax, py = double(y) + 0.5 - ay;
        double t = length2 > 0 ? (px * dx + py * dy) / length2 : 0;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const double ex = px - t * dx, ey = py - t * dy;
        if (ex * ex + ey * ey <= half * half) put(x, y, c);
      }
  }

  uint32_t width_, height_;
  std::vector<uint8_t> texels_;
  Box limit_ = {0, 0, int64_t(width_), int64_t(height_)};  // where drawing may reach
};

// sRGB transfer in + - * / alone (powers by Newton steps from a fixed start), so that every
// machine decodes and encodes the same bytes. srgbToLinearByte: the linear value of a stored
// byte; linearToSrgbByte: the byte whose encoded value is nearest to the linear value's (values
// outside 0..1 clamp).
inline double srgbDecode(double c) {
  if (c <= 0.04045) return c / 12.92;
  const double x = (c + 0.055) / 1.055;  // x^2.4 = x^2 * y with y^5 = x^2
  const double x2 = x * x;
  double y = 1;
  for (int i = 0; i < 40; ++i) y -= (y * y * y * y * y - x2) / (5 * y * y * y * y);
  return x2 * y;
}
inline double srgbToLinearByte(uint8_t b) {
  static const std::vector<double> table = [] {
    std::vector<double> t(256);
    for (int i = 0; i < 256; ++i) t[size_t(i)] = srgbDecode(i / 255.0);
    return t;
  }();
  return table[b];
}
inline uint8_t linearToSrgbByte(double l) {
  // Byte b + 1 is taken once l reaches the linear value of the encoded midpoint (b + 0.5) / 255.
  static const std::vector<double> midpoints = [] {
    std::vector<double> t(255);
    for (int i = 0; i < 255; ++i) t[size_t(i)] = srgbDecode((i + 0.5) / 255.0);
    return t;
  }();
  uint32_t low = 0, high = 255;  // the answer lies in [low, high]
  while (low < high) {
    const uint32_t mid = (low + high) / 2;
    if (l >= midpoints[mid]) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return uint8_t(low);
}

// The image with its full mip chain as a 2D texture file of format (and view) format: each mip
// the average of the 2 x 2 texels above it (a side of 1 repeats its texel), for
// R8G8B8A8_UNORM_SRGB averaged in linear light and encoded again (alpha stays linear), for any
// other format averaged as stored.
inline TextureFile mippedTexture(const Image& image, uint32_t format) {
  const bool srgb = format == hxGpuFormatR8G8B8A8UnormSrgb;
  TextureFile f;
  f.width = image.width();
  f.height = image.height();
  f.format = f.viewFormat = format;
  std::vector<double> level(size_t(f.width) * f.height * 4);
  for (size_t i = 0; i < level.size(); ++i)
    level[i] = srgb && i % 4 != 3 ? srgbToLinearByte(image.texels()[i]) : image.texels()[i] / 255.0;
  uint32_t w = f.width, h = f.height;
  for (uint32_t mip = 0;; ++mip) {
    f.table.push_back({w * 4, w * 4 * h, uint32_t(f.texels.size())});
    for (size_t i = 0; i < level.size(); ++i) {
      const double v = level[i];
      if (srgb && i % 4 != 3) {
        f.texels.push_back(linearToSrgbByte(v));
      } else {
        f.texels.push_back(uint8_t(v <= 0 ? 0 : v >= 1 ? 255 : uint32_t(v * 255 + 0.5)));
      }
    }
    if (w == 1 && h == 1) {
      f.mips = mip + 1;
      return f;
    }
    const uint32_t nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
    std::vector<double> next(size_t(nw) * nh * 4);
    for (uint32_t y = 0; y < nh; ++y)
      for (uint32_t x = 0; x < nw; ++x)
        for (uint32_t k = 0; k < 4; ++k) {
          const uint32_t x0 = w > 1 ? 2 * x : x, y0 = h > 1 ? 2 * y : y;
          const uint32_t x1 = w > 1 ? x0 + 1 : x0, y1 = h > 1 ? y0 + 1 : y0;
          const auto at = [&](uint32_t tx, uint32_t ty) { return level[(size_t(ty) * w + tx) * 4 + k]; };
          next[(size_t(y) * nw + x) * 4 + k] = (at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1)) / 4;
        }
    level = std::move(next);
    w = nw, h = nh;
  }
}

// A soft round spot of colour on clear, side texels square: alpha falls from 255 at the centre
// as 1 - r^2 to 0 at the edge (r: distance from the centre in half sides). The effects' textures.
inline Image softSpot(uint32_t side, Rgba colour) {
  Image image(side, side);
  image.fill({0, 0, 0, 0});
  const double centre = (side - 1) / 2.0;
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      const double dx = (x - centre) / centre, dy = (y - centre) / centre;
      const double fall = 1 - (dx * dx + dy * dy);
      if (fall <= 0) continue;
      image.rect(x, y, x + 1, y + 1, {colour.r, colour.g, colour.b, uint8_t(255 * fall)});
    }
  }
  return image;
}
