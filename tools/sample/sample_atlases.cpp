// Drawing the screens' atlas tables and refusing the tables that would not read: see
// sample_atlases.h. The tables themselves are in sample_atlas_*.cpp, one file per atlas family.
#include "tools/sample/sample_atlases.h"

#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_atlas_tables.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr Rgba kOutline = {16, 16, 24, 255};
constexpr Rgba kClear = {0, 0, 0, 0};

// The faces of icons and the grounds of pictures: a fixed walk of hues, so neighbouring rows
// differ.
Rgba walkColour(uint32_t i) {
  static const Rgba kPalette[] = {
      {150, 60, 60, 255},  {60, 130, 70, 255},  {60, 90, 160, 255},  {170, 130, 40, 255}, {120, 60, 150, 255},
      {40, 130, 140, 255}, {180, 90, 40, 255},  {90, 90, 110, 255},  {80, 140, 40, 255},  {150, 70, 110, 255},
  };
  return kPalette[i % (sizeof(kPalette) / sizeof(kPalette[0]))];
}

Rgba scaled(Rgba c, uint32_t numerator, uint32_t denominator) {
  const auto channel = [&](uint8_t v) {
    const uint32_t s = uint32_t(v) * numerator / denominator;
    return uint8_t(s > 255 ? 255 : s);
  };
  return {channel(c.r), channel(c.g), channel(c.b), c.a};
}

// ---- icon marks, on the glyphs' 5 x 7 grid; a disc is drawn first where the mark has one

struct Mark {
  const char* name;
  const char* strokes;
  bool disc;  // a filled disc in the mark's box under its strokes (in the face's darker shade)
};
const Mark kMarks[] = {
    {"fist", "1141 4144 4414 1411 2124 3134 0113 0115", false},    // light attack
    {"blade", "4013 4024 1324 0325 1506", false},                  // heavy attack: a sword, point up
    {"up", "2026 2002 2042", false},                               // jump
    {"side", "0343 4321 4325", false},                             // dodge
    {"round", "1232 3234 3414 1412", true},                        // a round button face
    {"play", "1115 1133 1533", true},                              // the unpaused look
    {"pause", "1115 3135", true},                                  // the paused look
    {"back", "3103 0335 0343", false},                             // back prompt
    {"confirm", "0325 2540", false},                               // confirm prompt
    {"swap", "0141 4130 4132 4505 0514 0516", false},              // weapon switch
    {"hand", "1013 2012 3013 4024 0314 1416 1636 3644 4424", false},  // hold hands
    {"star", "2016 2036 0242 0236 4216", true},                    // magic
    {"potion", "1131 1113 3133 1304 0415 1535 3544 4433", false},  // items
    {"herb", "2026 2012 1224 2032 3224 2214", false},
    {"heart", "2110 1001 0102 0226 2642 4241 4130 3021", false},
    {"shield", "0040 4043 4326 2603 0300 2024", false},
    {"bolt", "3013 1333 3316", false},
    {"bomb", "2100 0010", true},
    {"face", "1212 3232 1425 2534", true},                         // the companion
    {"soul", "2004 0416 1636 3644 4420 2325", false},              // souls, the price's sign cell: a flame
    {"knob", "2022", true},                                        // the volume knob
    {"padlock", "0343 4346 4606 0603 1311 1131 3133 2425", false},  // a locked entry
    {"game", "0242 4246 4606 0602 1424 3131 3333", true},           // the game's icon
    {"axe", "1016 1030 3041 4142 4221 2011", false},                // shop tabs
    {"scythe", "1016 1030 3041 4143 0001 0130", false},
    {"costume", "1000 0002 0212 1216 1636 3632 3242 4240 4030 1030", false},
    {"down", "2026 0426 4426", false},                              // arrow keys
    {"left", "0343 0321 0325", false},
    {"right", "0343 4321 4325", false},
};

const Mark* findMark(const std::string& name) {
  for (const Mark& m : kMarks)
    if (name == m.name) return &m;
  return nullptr;
}

// ---- kinds

struct Box {
  int64_t x0, y0, x1, y1;
};

// The texels a row's rectangle covers: edges rounded to the nearest texel, a rectangle without
// area one texel wide or high, an upside-down one turned right way up.
Box texelsOf(const hxSampleAtlasRow& row, uint32_t side) {
  const double k = row.unit > 0 ? side / row.unit : 1;
  double x0 = row.x0 * k, x1 = row.x1 * k, y0 = row.y0 * k, y1 = row.y1 * k;
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  Box b{int64_t(x0 + 0.5), int64_t(y0 + 0.5), int64_t(x1 + 0.5), int64_t(y1 + 0.5)};
  if (b.x0 >= int64_t(side)) b.x0 = side - 1;
  if (b.y0 >= int64_t(side)) b.y0 = side - 1;
  // A rectangle without width (or height) is sampled on a texel edge, where a filtered read
  // takes half of each neighbour: it covers the texels on both sides.
  if (b.x1 <= b.x0) b.x0 = b.x0 > 0 ? b.x0 - 1 : 0, b.x1 = b.x0 + (b.x0 + 2 <= int64_t(side) ? 2 : 1);
  if (b.y1 <= b.y0) b.y0 = b.y0 > 0 ? b.y0 - 1 : 0, b.y1 = b.y0 + (b.y0 + 2 <= int64_t(side) ? 2 : 1);
  return b;
}

// Inside the border band two rows may share: one texel and a twenty-fifth of the smaller side
// (where a caption's glyphs never reach), or the whole box when it is too thin to have one.
Box interiorOf(const Box& b) {
  const int64_t w = b.x1 - b.x0, h = b.y1 - b.y0;
  if (w <= 2 || h <= 2) return b;
  const int64_t band = 1 + (w < h ? w : h) / 25;
  return {b.x0 + band, b.y0 + band, b.x1 - band, b.y1 - band};
}

bool sameContent(const hxSampleAtlasRow& a, const hxSampleAtlasRow& b) {
  return a.shows == b.shows && a.text == b.text && a.turned == b.turned && a.paint == b.paint &&
         a.colour.r == b.colour.r && a.colour.g == b.colour.g && a.colour.b == b.colour.b && a.colour.a == b.colour.a;
}

bool isPlaceholder(const std::string& text) {
  static const char* const kWords[] = {"ICON", "ITEM", "FRAME", "CONTROL", "LOCKED", "PICTURE", "KEYBOARD", "GAMEPAD",
                                       "RULE"};
  std::string upper;
  for (char c : text) upper += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  for (const char* word : kWords) {
    const std::string w = word;
    if (upper == w) return true;
    if (upper.compare(0, w.size() + 1, w + " ") != 0) continue;
    const std::string rest = upper.substr(w.size() + 1);
    if (!rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos) return true;
  }
  return false;
}

// How a caption's words are set: in white with a dark outline, on up to three lines, as large as
// fit or at the glyph height given.
Image::TextStyle captionStyle(const hxSampleAtlasRow& row, double height) {
  Image::TextStyle style;
  style.outline = kOutline;
  style.maxLines = 3;
  style.turned = row.turned;
  style.narrow = row.narrow;
  style.height = height;
  return style;
}

// The glyph height a caption's words get, as large as fit in the part `right` leaves of the box.
double captionHeight(const Box& b, const std::string& words, const hxSampleAtlasRow& row, int64_t right) {
  return Image::textHeight(words, double(b.x0) + row.inset, double(b.y0), double(right) - row.inset, double(b.y1),
                           captionStyle(row, 0));
}

// A caption: clear texels, the words kept to the part `right` leaves of the box, as large as fit
// or at the glyph height given.
bool drawCaption(Image* image, const Box& b, const std::string& words, const hxSampleAtlasRow& row, int64_t right,
                 double height) {
  image->rect(b.x0, b.y0, b.x1, b.y1, kClear);
  return image->text(words, double(b.x0) + row.inset, double(b.y0), double(right) - row.inset, double(b.y1),
                     hxSampleCaptionColour, captionStyle(row, height));
}

// Where a caption's words may reach: the box's right edge, or less by the row's room (measured
// from its left edge) and, in a family's other languages, by its shift.
int64_t wordsRight(const hxSampleAtlasRow& row, const Box& b, uint32_t side, bool marked) {
  const double k = row.unit > 0 ? side / row.unit : 1;
  int64_t right = b.x1;
  if (row.room > 0) right = std::min(right, b.x0 + int64_t(row.room * k + 0.5));
  if (marked && row.shift > 0) right = std::min(right, b.x1 - int64_t(row.shift * k + 0.5));
  return right;
}

// The inked texels of a freshly drawn caption lie inside its box, off its edges (a stroke on the
// edge is a glyph cut short), and left of `right`.
bool inkFits(const Image& image, const Box& b, int64_t right) {
  for (int64_t y = b.y0; y < b.y1; ++y)
    for (int64_t x = b.x0; x < b.x1; ++x) {
      if (image.at(uint32_t(x), uint32_t(y)).a == 0) continue;
      if (x == b.x0 || y == b.y0 || x + 1 >= b.x1 || y + 1 >= b.y1 || x >= right) return false;
    }
  return true;
}

void drawStrip(Image* image, const Box& b, const hxSampleAtlasRow& row, Rgba colour) {
  if (row.text != "band") {
    image->rect(b.x0, b.y0, b.x1, b.y1, colour);
    return;
  }
  // Bright in the middle, fading to a dim shade of the colour at the ends.
  const int64_t h = b.y1 - b.y0;
  for (int64_t y = b.y0; y < b.y1; ++y) {
    const int64_t d = 2 * (y - b.y0) + 1 - h;  // -h..h
    const uint32_t fall = uint32_t(255 - 215 * (d < 0 ? -d : d) / (h > 0 ? h : 1));
    image->rect(b.x0, y, b.x1, y + 1, scaled(colour, fall, 255));
  }
}

void drawIcon(Image* image, const Box& b, const Mark& mark, Rgba face) {
  image->rect(b.x0, b.y0, b.x1, b.y1, face);
  image->border(b.x0, b.y0, b.x1, b.y1, scaled(face, 1, 2));
  const double w = double(b.x1 - b.x0), h = double(b.y1 - b.y0);
  const double markH = (h < w * 1.5 ? h : w * 1.5) * 0.72, markW = markH * 4 / 6;
  const double x = double(b.x0) + (w - markW) / 2, y = double(b.y0) + (h - markH) / 2;
  if (mark.disc) image->disc(x - markW * 0.2, y, x + markW * 1.2, y + markH, scaled(face, 1, 2));
  const double thickness = markH / 9 < 1 ? 1 : markH / 9;
  image->strokes(mark.strokes, x, y, markW, markH, thickness + 2, kOutline);
  image->strokes(mark.strokes, x, y, markW, markH, thickness, {245, 240, 225, 255});
}

// A framed bar (caps, row bars), a track's window (a frame clear inside, so the fill drawn under
// it shows) or the top-left corner of a rounded panel whose fill reaches the box's right and
// bottom edges.
void drawFrame(Image* image, const Box& b, const hxSampleAtlasRow& row, Rgba colour) {
  const Rgba edge = {225, 215, 185, 255}, fill = hxSamplePanelFill;
  if (row.text == "window") {
    const int64_t h = b.y1 - b.y0, rim = h / 6 > 1 ? h / 6 : 1;
    image->rect(b.x0, b.y0, b.x1, b.y1, colour);
    image->rect(b.x0 + 1, b.y0 + rim, b.x1 - 1, b.y1 - rim, kClear);
    image->border(b.x0, b.y0, b.x1, b.y1, edge);
    return;
  }
  if (row.text != "corner") {
    image->rect(b.x0, b.y0, b.x1, b.y1, colour);
    image->rect(b.x0, b.y0, b.x1, b.y0 + (b.y1 - b.y0) / 4, scaled(colour, 4, 3));
    image->border(b.x0, b.y0, b.x1, b.y1, edge);
    return;
  }
  const double radius = double(b.x1 - b.x0) / 2, thickness = 3;
  for (int64_t y = b.y0; y < b.y1; ++y)
    for (int64_t x = b.x0; x < b.x1; ++x) {
      const double px = double(x - b.x0) + 0.5, py = double(y - b.y0) + 0.5;
      // Distance inward from the panel's outline: straight edges, a quarter circle in the corner.
      double inward = px < py ? px : py;
      if (px < radius && py < radius) {
        const double dx = radius - px, dy = radius - py;
        double r = dx * dx + dy * dy;
        double s = radius;  // sqrt by Newton steps, so every machine gets the same texels
        for (int i = 0; i < 20; ++i) s = (s + r / s) / 2;
        inward = radius - s;
      }
      image->set(x, y, inward < 0 ? kClear : inward < thickness ? edge : fill);
    }
}

void drawPicture(Image* image, const Box& b, Rgba ground) {
  // A dusk over a plain: a sky fading down to the ground's colour, a pale moon, the horizon.
  const int64_t h = b.y1 - b.y0, horizon = b.y0 + h * 2 / 3;
  for (int64_t y = b.y0; y < b.y1; ++y) {
    const Rgba c = y < horizon ? scaled(ground, uint32_t(60 + 60 * (y - b.y0) / (h > 0 ? h : 1)), 100)
                               : scaled(ground, 45, 100);
    image->rect(b.x0, y, b.x1, y + 1, c);
  }
  const double w = double(b.x1 - b.x0), moon = (double(h) < w ? double(h) : w) / 5;
  image->disc(double(b.x1) - w / 5 - moon, double(b.y0) + double(h) / 8, double(b.x1) - w / 5,
              double(b.y0) + double(h) / 8 + moon, {235, 230, 200, 255});
  image->rect(b.x0, horizon, b.x1, horizon + 1 + h / 60, scaled(ground, 150, 100));
  image->border(b.x0, b.y0, b.x1, b.y1, scaled(ground, 1, 3));
}

}  // namespace

bool hxSampleDrawIcon(Image* image, double x0, double y0, double x1, double y1, const std::string& mark, Rgba face) {
  const Mark* m = findMark(mark);
  if (!m) return false;
  drawIcon(image, {int64_t(x0 + 0.5), int64_t(y0 + 0.5), int64_t(x1 + 0.5), int64_t(y1 + 0.5)}, *m, face);
  return true;
}

bool hxSampleDrawKeyCap(Image* image, double x0, double y0, double x1, double y1, const std::string& label) {
  const Rgba side = {120, 120, 115, 255}, top = {70, 72, 80, 255};
  const int64_t ix0 = int64_t(x0 + 0.5), iy0 = int64_t(y0 + 0.5), ix1 = int64_t(x1 + 0.5), iy1 = int64_t(y1 + 0.5);
  const int64_t rim = (iy1 - iy0) / 8 > 1 ? (iy1 - iy0) / 8 : 1;
  image->rect(ix0, iy0, ix1, iy1, side);
  image->rect(ix0 + rim, iy0 + rim / 2, ix1 - rim, iy1 - rim * 3 / 2, top);
  image->border(ix0, iy0, ix1, iy1, {30, 30, 36, 255});
  if (const Mark* mark = findMark(label)) {
    // An arrow key: the mark in white on the cap.
    const double h = double(iy1 - iy0) * 0.6, w = h * 4 / 6;
    const double x = double(ix0 + ix1) / 2 - w / 2, y = double(iy0) + double(iy1 - iy0 - rim) / 2 - h / 2;
    image->strokes(mark->strokes, x, y, w, h, h / 9 < 1 ? 1 : h / 9, hxSampleCaptionColour);
    return true;
  }
  Image::TextStyle style;
  style.outline = kOutline;
  return image->text(label, double(ix0 + rim), double(iy0 + rim / 2), double(ix1 - rim), double(iy1 - rim * 3 / 2),
                     hxSampleCaptionColour, style);
}

bool hxSamplePaintKeyCap(Image* image, const hxSampleAtlasRow& row, int) {
  return hxSampleDrawKeyCap(image, row.x0, row.y0, row.x1, row.y1, row.text);
}

std::vector<std::string> hxSampleMarkNames() {
  std::vector<std::string> out;
  for (const Mark& m : kMarks) out.push_back(m.name);
  return out;
}

const std::vector<hxSampleAtlas>& hxSampleAtlases() {
  static std::vector<hxSampleAtlas> list;
  static int madeFor = -1;
  if (madeFor == hxSampleAreasGeneration()) return list;
  madeFor = hxSampleAreasGeneration();
  list = {
      {"action/UI/gamepad_icon/gamepad_icon_ps3/gamepad_icon_ps3.tex", 256, hxSamplePadRows},
      {"action/UI/gamepad_icon/gamepad_icon_ps4/gamepad_icon_ps4.tex", 256, hxSamplePadRows},
      {"action/UI/gamepad_icon/gamepad_icon_xbox360/gamepad_icon_xbox360.tex", 256, hxSamplePadRows},
      {"action/UI/gamepad_icon/gamepad_icon_xbox1/gamepad_icon_xbox1.tex", 256, hxSamplePadRows},
      {"action/UI/gamepad_icon/gamepad_icon_steam/gamepad_icon_steam.tex", 256, hxSamplePadRows},
      {"action/UI/gamepad_icon/gamepad_icon_mfi/gamepad_icon_mfi.tex", 256, hxSamplePadRows},
      {"action/UI/gamepad_icon/keyboard/keyboard.tex", 256, hxSampleKeyboardRows},
      {"action/UI/hud_icon/hud_icon.tex", 256, hxSampleHudIconRows},
      {"action/UI/hud_icon2/hud_icon2.tex", 256, hxSampleHudIcon2Rows},
      {"action/UI/upgrade/upgrade.tex", 512, hxSampleUpgradeRows},
      {"action/UI/main_menu_1/main_menu_1.tex", 1024, hxSampleMainMenu1Rows},
      {"action/UI/main_menu_2/main_menu_2.tex", 1024, hxSampleMainMenu2Rows},
      {"action/UI/main_menu_3/main_menu_3.tex", 1024, hxSampleMainMenu3Rows},
      {"action/UI/main_menu_text_%s_1/main_menu_text_%s_1.tex", 1024, hxSampleMainMenuTextRows},
      {"action/UI/upgrade_text_%s_1/upgrade_text_%s_1.tex", 1024, hxSampleUpgradeText1Rows},
      {"action/UI/upgrade_text_%s_2/upgrade_text_%s_2.tex", 1024, hxSampleUpgradeText2Rows},
      {"action/UI/upgrade_text_%s_3/upgrade_text_%s_3.tex", 1024, hxSampleUpgradeText3Rows},
      {"action/UI/hud_text_%s/hud_text_%s.tex", 256, hxSampleHudTextRows},
      {"action/UI/quit_%s/quit_%s.tex", 256, hxSampleQuitRows},
      {"action/UI/cutscene_pause_%s_1/cutscene_pause_%s_1.tex", 256, hxSampleCutscenePauseRows},
      {"action/UI/unlock_text_%s_1/unlock_text_%s_1.tex", 1024, hxSampleUnlockTextRows},
      {"action/UI/logo/TalvikGames/TalvikGames.tex", 512, hxSampleLogoRows},
      {"action/UI/chapter_start/chapter_start/chapter_start.tex", 256, hxSampleChapterStartStripRows},
      {"action/UI/chapter_start/chapter_start_common_%s/chapter_start_common_%s.tex", 1024,
       hxSampleChapterStartCommonRows},
      {"action/UI/hud_items/hud_items.tex", 512, hxSampleHudItemsRows},
      {"action/UI/chr01/chr01.tex", 512, hxSampleChr01Rows},
      {"action/UI/chr02/chr02.tex", 512, hxSampleChr02Rows},
  };
  hxSampleAddDialogAtlases(&list);
  hxSampleAddChapterStartAtlases(&list);
  return list;
}

hxSampleAtlasRow hxSampleAreaNameRow(double x0, double y0, double x1, double y1, const std::string& serves, int slot) {
  hxSampleAtlasRow row{x0, y0, x1, y1, serves, hxSampleShowsCaption, hxSampleAreaName(slot)};
  row.area = slot;
  return row;
}

std::string hxSampleAreaNameFault(const std::vector<hxSampleAtlas>& atlases) {
  struct Named {
    std::string text, atlas;
  };
  std::map<int, Named> first;
  for (const hxSampleAtlas& atlas : atlases) {
    for (const hxSampleAtlasRow& row : atlas.rows()) {
      if (row.area < 0) continue;
      if (row.area >= hxSampleAreaSlots)
        return std::string("the atlas ") + atlas.path + " names the area slot " + std::to_string(row.area) +
               ", which does not exist";
      if (row.shows != hxSampleShowsCaption) continue;
      const auto seen = first.emplace(row.area, Named{row.text, atlas.path});
      if (seen.first->second.text != row.text)
        return "the area " + std::to_string(row.area / 4 + 1) + "-" + std::to_string(row.area % 4 + 1) + " is \"" +
               seen.first->second.text + "\" in " + seen.first->second.atlas + " but \"" + row.text + "\" in " +
               atlas.path;
    }
  }
  return {};
}

std::string hxSampleAtlasPath(const hxSampleAtlas& atlas, int language) {
  std::string path = atlas.path;
  for (size_t at; (at = path.find("%s")) != std::string::npos;) path.replace(at, 2, hxSampleLanguageCodes[language]);
  return path;
}

std::string hxSampleDrawAtlas(const char* path, uint32_t side, const std::vector<hxSampleAtlasRow>& rows, int language,
                              Image* image) {
  *image = Image(side, side);
  image->fill(hxSampleAtlasBackground);
  const bool family = std::string(path).find("%s") != std::string::npos;
  const auto refuse = [&](const hxSampleAtlasRow& row, const std::string& why) {
    return std::string("the atlas ") + path + ", row \"" + row.serves + "\" (" + std::to_string(row.x0) + ", " +
           std::to_string(row.y0) + ")-(" + std::to_string(row.x1) + ", " + std::to_string(row.y1) + "): " + why;
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const Box a = interiorOf(texelsOf(rows[i], side));
    for (size_t j = 0; j < i; ++j) {
      const Box b = interiorOf(texelsOf(rows[j], side));
      const bool overlap = a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
      if (overlap && !sameContent(rows[i], rows[j]))
        return refuse(rows[i], "overlaps the row \"" + rows[j].serves + "\", which shows something else");
    }
  }
  const auto wordsOf = [&](const hxSampleAtlasRow& row) {
    if (family && language != 0 && !row.text.empty()) return row.text + " " + hxSampleLanguageCodes[language];
    return row.text;
  };
  // Each size group's one letter size: the largest at which each of its captions fits.
  std::map<int, double> groupSize;
  for (const hxSampleAtlasRow& row : rows) {
    if (row.shows != hxSampleShowsCaption || row.sizeGroup == 0) continue;
    const Box b = texelsOf(row, side);
    const double h = captionHeight(b, wordsOf(row), row, wordsRight(row, b, side, family && language != 0));
    const auto [at, first] = groupSize.emplace(row.sizeGroup, h);
    if (!first) at->second = std::min(at->second, h);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const hxSampleAtlasRow& row = rows[i];
    const Box b = texelsOf(row, side);
    const Rgba colour = row.colour.a != 0 ? row.colour : walkColour(uint32_t(i));
    if (row.shows == hxSampleShowsCaption || row.shows == hxSampleShowsPicture) {
      if (isPlaceholder(row.text)) return refuse(row, "\"" + row.text + "\" is a placeholder, not what the row shows");
    }
    const std::string words = wordsOf(row);
    switch (row.shows) {
      case hxSampleShowsCaption: {
        if (row.text.empty()) return refuse(row, "a caption without words");
        const int64_t right = wordsRight(row, b, side, family && language != 0);
        if (!drawCaption(image, b, words, row, right, row.sizeGroup != 0 ? groupSize[row.sizeGroup] : 0))
          return refuse(row, "the caption \"" + words + "\" would be less than five texels tall");
        if (!inkFits(*image, b, right))
          return refuse(row, "the caption \"" + words + "\" does not fit its rectangle" +
                                 (right < b.x1 ? " left of texel " + std::to_string(right) : std::string()));
        break;
      }
      case hxSampleShowsStrip:
        drawStrip(image, b, row, colour);
        break;
      case hxSampleShowsIcon: {
        const Mark* mark = findMark(row.text);
        if (!mark) return refuse(row, "no mark is called \"" + row.text + "\"");
        drawIcon(image, b, *mark, colour);
        break;
      }
      case hxSampleShowsFrame:
        drawFrame(image, b, row, colour);
        break;
      case hxSampleShowsPicture:
        if (row.paint) {
          if (!row.paint(image, row, language))
            return refuse(row, "its picture's captions would be less than five texels tall");
          break;
        }
        drawPicture(image, b, colour);
        if (!words.empty()) {
          const double h = double(b.y1 - b.y0);
          Image::TextStyle style;
          style.outline = kOutline;
          style.maxLines = 2;
          if (!image->text(words, double(b.x0), double(b.y0) + h / 4, double(b.x1), double(b.y0) + h * 3 / 4,
                           hxSampleCaptionColour, style))
            return refuse(row, "the caption \"" + words + "\" would be less than five texels tall");
        }
        break;
    }
  }
  // A screen's filtered read at a caption's edge takes half of the texels outside it (across the
  // atlas's edge, those of the opposite edge: the samplers wrap): those no row covers are made
  // clear too, so no dark line frames the words. Texels a read at another kind of row's edge
  // takes (a sample texel in a corner reads all four corners) stay as they are.
  const int64_t n = int64_t(side);
  std::vector<uint8_t> kept(size_t(side) * side, 0);
  for (const hxSampleAtlasRow& row : rows) {
    const Box b = texelsOf(row, side);
    const int64_t reach = row.shows == hxSampleShowsCaption ? 0 : 1;
    for (int64_t y = b.y0 - reach; y < b.y1 + reach; ++y)
      for (int64_t x = b.x0 - reach; x < b.x1 + reach; ++x) kept[size_t((y + n) % n) * side + size_t((x + n) % n)] = 1;
  }
  for (const hxSampleAtlasRow& row : rows) {
    if (row.shows != hxSampleShowsCaption) continue;
    const Box b = texelsOf(row, side);
    for (int64_t y = b.y0 - 1; y <= b.y1; ++y)
      for (int64_t x = b.x0 - 1; x <= b.x1; ++x) {
        if (y >= b.y0 && y < b.y1 && x >= b.x0 && x < b.x1) continue;
        const int64_t wx = (x + n) % n, wy = (y + n) % n;
        if (!kept[size_t(wy) * side + size_t(wx)]) image->set(wx, wy, kClear);
      }
  }
  return "";
}
