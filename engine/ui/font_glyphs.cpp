// The engine font's glyph table. Every printable character (codes 33 to 126) is one unit tall,
// sits at x offset 0 and y offset 0.281182 (baseline 0.718818 + 0.281182 = 1: a glyph fills its
// line from the top), and advances by its width; the widths take ten values by character class.
// Codes 0 to 32 and 127 are all zero.
//
// Atlas layout: font.tex is a 16 x 16 grid of square cells, code c in column c % 16 and row
// c / 16 (row 0 at the top). A glyph occupies the left part of its cell, as wide as its width
// (in cell heights): left u = column / 16, right u = (column + width) / 16, top v = row / 16,
// bottom v = (row + 1) / 16. The sample package draws font.tex from this same table.
#include "engine/ui/font_manager.h"

namespace {

struct WidthClass {
  float width;
  const char* characters;
};

// Characters not listed take the width of the digits.
constexpr float kDefaultWidth = 0.378108f;
constexpr WidthClass kWidthClasses[] = {
    {0.14172f, "'"},
    {0.18877f, ",.:;il"},
    {0.23639f, "()[]{}|"},
    {0.283443f, "!<>IT`fjrt"},
    {0.33049f, "\"$*+-/EFJLS\\cs"},
    {0.42516f, "KN"},
    {0.47222f, "#&"},
    {0.51983f, "%@"},
    {0.566886f, "MWmw"},
};

constexpr float kYOffset = 0.281182f;
constexpr uint32_t kFirstGlyph = 33;
constexpr uint32_t kLastGlyph = 126;

constexpr float widthOf(uint32_t code) {
  for (const WidthClass& c : kWidthClasses)
    for (const char* p = c.characters; *p; ++p)
      if (uint32_t(uint8_t(*p)) == code) return c.width;
  return kDefaultWidth;
}

struct Table {
  hxGlyph rows[hxGlyphCount];
};

constexpr Table makeTable() {
  Table t{};
  for (uint32_t code = kFirstGlyph; code <= kLastGlyph; ++code) {
    const float column = float(code % 16), row = float(code / 16);
    const float width = widthOf(code);
    t.rows[code] = {column / 16.0f, (row + 1.0f) / 16.0f, (column + width) / 16.0f, row / 16.0f, width, 1.0f, 0.0f,
                    kYOffset, width};
  }
  return t;
}

constexpr Table kTable = makeTable();

}  // namespace

const hxGlyph* hxFontGlyphTable() { return kTable.rows; }
