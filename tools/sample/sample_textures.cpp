// The package's textures: the engine font drawn from the engine's glyph table, the engine menu's
// widget textures, the lookup table the graphics engine loads at start-up, the SMAA weight pass's
// two tables (no default graph holds that pass) and the game screens' atlases. An atlas is as large
// as the unit its screens write rectangles in (1/256 -> 256 texels and so on), so every rectangle
// edge falls on a texel; each sprite rectangle the screens cut from it is a flat colour of its own
// with a one-texel border and, where the sprite shows text, that text in the segment glyphs of
// tools/content/image.h. Caption families come in the three language codes with one layout; the
// non-English atlases add the code to each caption, so the bound language can be told apart. The
// chapter-start atlases are those of the sample's two areas: 1-1, which it plays, and 1-2, whose
// screen ends the play-through. The combat area's surfaces (floor, walls, crates) are colour
// textures with mips averaged in linear light.
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/font_manager.h"
#include "tools/content/image.h"
#include "tools/content/smaa_tables.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_names.h"

namespace {

constexpr Rgba kBackground = {24, 24, 32, 255};
constexpr Rgba kWhite = {255, 255, 255, 255};

// The sprite colours: a fixed hue walk, so neighbouring sprites differ.
Rgba spriteColour(uint32_t seed, uint32_t i) {
  static const Rgba kPalette[] = {
      {180, 60, 60, 255},  {60, 150, 70, 255},  {60, 90, 180, 255},  {190, 150, 40, 255}, {140, 60, 170, 255},
      {40, 150, 160, 255}, {200, 100, 40, 255}, {100, 100, 110, 255}, {90, 160, 40, 255},  {170, 70, 120, 255},
      {50, 120, 200, 255}, {150, 130, 90, 255},
  };
  constexpr uint32_t n = sizeof(kPalette) / sizeof(kPalette[0]);
  return kPalette[(seed * 5 + i) % n];
}

Rgba darker(Rgba c) { return {uint8_t(c.r / 3), uint8_t(c.g / 3), uint8_t(c.b / 3), 255}; }

std::vector<uint8_t> texture(const Image& image) { return image.texture().bytes(); }

// ---- the engine font

// 16 x 16 cells of 32 texels: code c in column c % 16 and row c / 16, each glyph drawn white
// over the left part of its cell as wide as its table width, on a clear background (the font
// shader takes the colour from the vertices and the coverage from alpha).
constexpr uint32_t kFontSide = 512;

std::vector<uint8_t> fontTexture() {
  Image image(kFontSide, kFontSide);
  const hxGlyph* glyphs = hxFontGlyphTable();
  for (uint32_t code = 0; code < hxGlyphCount; ++code) {
    const hxGlyph& g = glyphs[code];
    if (g.width <= 0) continue;
    const double left = g.leftU * kFontSide, top = g.topV * kFontSide;
    const double w = (g.rightU - g.leftU) * kFontSide, h = (g.bottomV - g.topV) * kFontSide;
    // A margin of an eighth of the cell keeps neighbouring cells' samples apart.
    const double margin = h / 8;
    image.glyph(char(code), left + margin / 2, top + margin, w - margin, h - 2 * margin, h / 12, kWhite);
  }
  return texture(image);
}

// ---- the engine menu's widgets (no item of the engine draws them; small framed swatches)

struct Widget {
  const char* name;
  uint32_t width, height;
};
constexpr Widget kWidgets[] = {
    {"checkboxBase", 32, 32},     {"checkboxTick", 32, 32},     {"sliderBase", 128, 16},   {"sliderCursor", 16, 32},
    {"comboBoxLeftEnd", 16, 32}, {"comboBoxRightEnd", 16, 32}, {"comboBoxList", 64, 64},
};
constexpr size_t kWidgetCount = sizeof(kWidgets) / sizeof(kWidgets[0]);

template <size_t I>
std::vector<uint8_t> widgetTexture() {
  Image image(kWidgets[I].width, kWidgets[I].height);
  const Rgba c = spriteColour(1, uint32_t(I));
  image.sprite(0, 0, kWidgets[I].width, kWidgets[I].height, c, darker(c), "", kWhite);
  return texture(image);
}

// ---- the GGX lookup table

// No formula of the renderer fixes this table's contents, so it is neutral: every texel holds
// the split-sum pair (scale 1, bias 0) in red and green, which leaves the reflectance of a
// material as its own specular colour.
constexpr uint32_t kLutSide = 32;

std::vector<uint8_t> ggxLut() {
  Image image(kLutSide, kLutSide);
  image.fill({255, 0, 0, 255});
  return texture(image);
}

// ---- the SMAA weight pass's lookup tables (computed by tools/content/smaa_tables.h)

std::vector<uint8_t> smaaArea() { return smaaAreaTexture().bytes(); }
std::vector<uint8_t> smaaSearch() { return smaaSearchTexture().bytes(); }

// ---- the combat area's surfaces (colour: sRGB with linear-light mips)

std::vector<uint8_t> surface(const Image& image) { return mippedTexture(image, hxGpuFormatR8G8B8A8UnormSrgb).bytes(); }

// A warm stone checker: light and dark cells of 16 texels.
std::vector<uint8_t> floorTexture() {
  Image image(128, 128);
  for (uint32_t y = 0; y < 128; ++y)
    for (uint32_t x = 0; x < 128; ++x) {
      const bool light = ((x / 16) + (y / 16)) % 2 == 0;
      image.set(x, y, light ? Rgba{206, 198, 182, 255} : Rgba{122, 114, 104, 255});
    }
  return surface(image);
}

// Slate from dark at row 0 (the wall's foot: v runs up the wall) to light at the last row, with
// a darker one-texel grid every 16 texels.
std::vector<uint8_t> wallTexture() {
  constexpr uint32_t kSide = 64;
  Image image(kSide, kSide);
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint32_t t = y * 255 / (kSide - 1);
      Rgba c{uint8_t(70 + 80 * t / 255), uint8_t(78 + 82 * t / 255), uint8_t(92 + 83 * t / 255), 255};
      if (x % 16 == 0 || y % 16 == 0) c = {uint8_t(c.r * 3 / 5), uint8_t(c.g * 3 / 5), uint8_t(c.b * 3 / 5), 255};
      image.set(x, y, c);
    }
  return surface(image);
}

// A field of 4 x 4 domes, h = (1 - q)^2 with q the squared distance from a cell's centre in
// dome radii, drawn as the slopes' normal (n = normalize(-s dh/dx, -s dh/dy, 1) as 0.5 + n / 2):
// flat ground bluish (128, 128, 255), the domes' flanks tinted by their slope.
std::vector<uint8_t> crateTexture() {
  constexpr uint32_t kSide = 64, kCell = 16;
  constexpr double kRadius = 7, kSteepness = 3;
  Image image(kSide, kSide);
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      const double dx = (x % kCell + 0.5 - kCell / 2.0) / kRadius, dy = (y % kCell + 0.5 - kCell / 2.0) / kRadius;
      const double q = dx * dx + dy * dy;
      double sx = 0, sy = 0;  // dh/dx, dh/dy in dome radii
      if (q < 1) sx = -4 * (1 - q) * dx, sy = -4 * (1 - q) * dy;
      const double nx = -kSteepness * sx / 4, ny = -kSteepness * sy / 4;
      const double length = std::sqrt(nx * nx + ny * ny + 1);
      const auto byte = [](double v) { return uint8_t(uint32_t((0.5 + v / 2) * 255 + 0.5)); };
      image.set(x, y, {byte(nx / length), byte(ny / length), byte(1 / length), 255});
    }
  return surface(image);
}

// ---- the game screens' atlases

struct Sprite {
  double x0, y0, x1, y1;  // in texels of the atlas
  std::string label;
};

struct Atlas {
  const char* path;  // with "%s" for the language code in a family
  uint32_t side;
  std::vector<Sprite> (*sprites)();
};

constexpr const char* kLanguageCodes[3] = {"en", "ch", "ca"};

// Draws the sprites over the background, later sprites over earlier ones; a rectangle of no area
// (a one-texel sample point) marks its texel.
std::vector<uint8_t> drawAtlas(const Atlas& atlas, uint32_t seed, int language) {
  Image image(atlas.side, atlas.side);
  image.fill(kBackground);
  const std::vector<Sprite> sprites = atlas.sprites();
  const bool family = std::string(atlas.path).find("%s") != std::string::npos;
  for (uint32_t i = 0; i < sprites.size(); ++i) {
    const Sprite& s = sprites[i];
    const int64_t x0 = int64_t(s.x0), y0 = int64_t(s.y0);
    int64_t x1 = int64_t(s.x1 + 0.5), y1 = int64_t(s.y1 + 0.5);
    if (x1 <= x0) x1 = x0 + 1;
    if (y1 <= y0) y1 = y0 + 1;
    std::string label = s.label;
    if (family && language != 0 && !label.empty()) label += std::string(" ") + kLanguageCodes[language];
    const Rgba c = spriteColour(seed, i);
    image.sprite(x0, y0, x1, y1, c, darker(c), label, kWhite);
  }
  return texture(image);
}

// A row of equal cells.
void strip(std::vector<Sprite>* out, double x, double y, double w, double h, uint32_t count,
           const std::vector<std::string>& labels) {
  for (uint32_t i = 0; i < count; ++i) out->push_back({x + w * i, y, x + w * (i + 1), y + h, labels[i]});
}

// The six pad atlases: one 32-texel cell per pad code (an eighth of the side).
std::vector<Sprite> padSprites() {
  struct Cell {
    int column, row;
    const char* label;
  };
  static const Cell kCells[] = {
      {0, 2, "A"},   {1, 2, "B"},   {2, 2, "X"},   {3, 2, "Y"},   {1, 6, "LB"},  {1, 7, "RB"},  {4, 6, "6"},
      {4, 7, "7"},   {0, 7, "ST"},  {0, 6, "BK"},  {6, 3, "10"},  {4, 3, "11"},  {5, 3, "12"},  {0, 3, "13"},
      {1, 3, "14"},  {2, 3, "15"},  {3, 3, "16"},  {6, 5, "17"},  {4, 5, "18"},  {5, 5, "19"},  {0, 5, "20"},
      {1, 5, "21"},  {2, 5, "22"},  {3, 5, "23"},  {6, 4, "24"},  {4, 4, "25"},  {5, 4, "26"},  {0, 4, "27"},
      {1, 4, "28"},  {2, 4, "29"},  {3, 4, "30"},  {3, 6, "31"},  {2, 6, "LT"},  {3, 7, "33"},  {2, 7, "RT"},
      {4, 0, "35"},  {5, 0, "LS"},  {0, 0, "LU"},  {1, 0, "LD"},  {2, 0, "LL"},  {3, 0, "LR"},  {4, 1, "41"},
      {5, 1, "RS"},  {0, 1, "RU"},  {1, 1, "RD"},  {2, 1, "RL"},  {3, 1, "RR"},  {4, 2, "DU"},  {5, 2, "DD"},
      {6, 2, "DL"},  {7, 2, "DR"},  {5, 7, "51"},
  };
  std::vector<Sprite> out;
  for (const Cell& c : kCells) out.push_back({c.column * 32.0, c.row * 32.0, (c.column + 1) * 32.0, (c.row + 1) * 32.0, c.label});
  return out;
}

// The keyboard atlas: 64-texel cells (a quarter of the side) for the eight keys with an icon.
std::vector<Sprite> keyboardSprites() {
  struct Cell {
    int column, row;
    const char* label;
  };
  static const Cell kCells[] = {{3, 2, "ENTER"}, {2, 2, "BACK"}, {0, 2, "1"}, {1, 2, "2"},
                                {1, 3, "C"},     {2, 3, "Q"},    {3, 3, "R"}, {0, 3, "Z"}};
  std::vector<Sprite> out;
  for (const Cell& c : kCells) out.push_back({c.column * 64.0, c.row * 64.0, (c.column + 1) * 64.0, (c.row + 1) * 64.0, c.label});
  return out;
}

// Icons and frames, 1/256: the backdrop's sample texel, the digit strip and minus sign of the
// number items, and the corner cell of every nine-slice panel (its edge column and centre texel
// lie on the atlas's last texel).
std::vector<Sprite> hudIconSprites() {
  std::vector<Sprite> out = {{1, 1, 1, 1, ""}};
  strip(&out, 0, 31, 19, 30, 10, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
  out.push_back({209, 31, 228, 61, "-"});
  out.push_back({196, 196, 256, 256, "FRAME"});
  return out;
}

// The second icon atlas: no screen of the menu cuts from it; a labelled grid of 64-texel cells.
std::vector<Sprite> hudIcon2Sprites() {
  std::vector<Sprite> out;
  for (int i = 0; i < 16; ++i)
    out.push_back({(i % 4) * 64.0, (i / 4) * 64.0, (i % 4 + 1) * 64.0, (i / 4 + 1) * 64.0, "ICON " + std::to_string(i)});
  return out;
}

// The shop atlas, 1/512: the scroll list's row sprite and the prompt bar's back and confirm
// buttons. The row sprite is a plain bar without a caption: the lists draw it behind every entry
// label and the quit overlay behind its two captions.
std::vector<Sprite> upgradeSprites() {
  return {{0, 3, 512, 63, ""}, {159, 91, 210, 142, "B"}, {211, 90, 263, 142, "A"}};
}

// main_menu_1, 1/1024: the title, the completion display's pieces, the title rule, the area
// pictures, the volume knob, the language pictures, the locked placeholder and the static page's
// pictures.
std::vector<Sprite> mainMenu1Sprites() {
  std::vector<Sprite> out = {
      {457, 150, 1024, 380, "PICTURE"}, {430, 0, 870, 155, "DUN MARROW"}, {132, 331, 164, 363, "%"},
      {0, 375, 459, 395, ""},           {62, 169, 451, 186, ""},           {6, 160, 47, 201, "O"},
      {5, 216, 105, 255, "ENGLISH"},    {5, 264, 105, 304, "CHINESE"},     {106, 264, 206, 304, "CA"},
      {20, 329, 91, 365, "LOCKED"},     {649, 877, 773, 1001, "ICON"},     {653, 735, 981, 854, "STUDIO"},
      {129, 210, 439, 260, "CREDITS"},
  };
  for (int slot = 0; slot < 10; ++slot) {
    const double x = 1 + 310.0 * (slot / 4);
    const double tops[4] = {396, 553, 710, 867};
    const double y = tops[slot % 4];
    out.push_back({x, y, x + 308, y + 156, "AREA " + std::to_string(slot / 4 + 1) + "-" + std::to_string(slot % 4 + 1)});
  }
  return out;
}

// main_menu_2 and main_menu_3, 1/1024: the controls pictures and the volume track.
std::vector<Sprite> mainMenu2Sprites() { return {{0, 0, 1024, 409, "GAMEPAD"}, {0, 430, 446, 440, ""}}; }
std::vector<Sprite> mainMenu3Sprites() { return {{0, 0, 1024, 404, "KEYBOARD"}}; }

// The main-menu caption family, 1/1024: the main entries' captions and descriptions, the
// completion label, the difficulty and area rows, the page titles, the options rows and
// description, the control labels and the static page's captions. Rectangles several screens
// share are drawn once.
std::vector<Sprite> mainMenuTextSprites() {
  std::vector<Sprite> out = {
      {0, 463, 320, 511, "CONTINUE"},       {0, 233, 360, 271, "CONTINUE THE SAVED GAME"},
      {0, 513, 320, 563, "NEW GAME"},       {0, 273, 360, 311, "START A NEW GAME"},
      {0, 564, 320, 626, "AREAS"},          {0, 313, 360, 351, "PLAY AN UNLOCKED AREA"},
      {0, 627, 320, 689, "OPTIONS"},        {0, 352, 360, 390, "CONTROLS VOLUME LANGUAGE"},
      {0, 691, 320, 753, "RECORDS"},        {0, 391, 360, 429, "BEST GRADES"},
      {0, 754, 320, 802, "ABOUT"},          {0, 430, 360, 460, "ABOUT THE GAME"},
      {380, 427, 593, 465, "COMPLETION"},   {0, 806, 320, 868, "DIFFICULTY"},
      {0, 868, 320, 917, "CONTROLS"},       {465, 271, 610, 301, "CONTROLS"},
      {465, 302, 610, 332, "VOLUME"},       {465, 333, 610, 370, "LANGUAGE"},
      {389, 232, 896, 270, "VIEW THE CONTROLS"}, {0, 974, 443, 1024, "DUN MARROW"},
      {0, 923, 491, 962, "A HARVEX SAMPLE"},
  };
  const char* difficulties[5] = {"EASY", "NORMAL", "HARD", "EXTREME", "PERFECT"};
  const double captionTops[5] = {272, 310, 340, 370, 401}, captionBottoms[5] = {309, 340, 369, 399, 430};
  const double descriptionTops[5] = {2, 40, 79, 117, 156};
  for (int d = 0; d < 5; ++d) {
    out.push_back({615, captionTops[d], 738, captionBottoms[d], difficulties[d]});
    out.push_back({0, descriptionTops[d], 1024, descriptionTops[d] + 37, std::string(difficulties[d]) + " DIFFICULTY"});
  }
  const double areaTops[10] = {272, 324, 376, 427, 479, 530, 582, 634, 686, 739};
  for (int slot = 0; slot < 10; ++slot)
    out.push_back({742, areaTops[slot], 1023, areaTops[slot] + 50,
                   "AREA " + std::to_string(slot / 4 + 1) + "-" + std::to_string(slot % 4 + 1)});
  struct Label {
    double x0, y0, x1, y1;
  };
  const Label labels[12] = {{380, 471, 740, 504}, {380, 506, 691, 549}, {380, 551, 525, 584}, {380, 592, 525, 625},
                            {380, 773, 740, 816}, {380, 683, 691, 726}, {380, 728, 691, 771}, {380, 638, 691, 681},
                            {527, 550, 691, 593}, {527, 593, 691, 636}, {380, 822, 650, 855}, {380, 868, 650, 901}};
  for (int i = 0; i < 12; ++i)
    out.push_back({labels[i].x0, labels[i].y0, labels[i].x1, labels[i].y1, "CONTROL " + std::to_string(i + 1)});
  return out;
}

// The prompt-caption family, 1/1024: the prompt bar's back and confirm captions.
std::vector<Sprite> upgradeTextSprites() { return {{693, 6, 810, 46, "BACK"}, {818, 6, 1015, 46, "CONFIRM"}}; }

// The grade-glyph family, 1/256: the digit strip of the records page's grade cells, 36-texel
// cells from the "0" cell at (0, 0) for as many as the side holds.
std::vector<Sprite> hudTextSprites() {
  std::vector<Sprite> out;
  strip(&out, 0, 0, 36, 36, 7, {"0", "1", "2", "3", "4", "5", "6"});
  return out;
}

// The quit overlay's family, 1/256: the question and the two captions.
std::vector<Sprite> quitSprites() {
  return {{0, 0, 256, 42, "QUIT THE GAME?"}, {0, 53, 100, 89, "YES"}, {0, 106, 100, 142, "NO"}};
}

// The logo, shown whole at 512 x 512 design units over a backdrop sampled at one texel.
std::vector<Sprite> logoSprites() { return {{0, 0, 512, 512, "TALVIK GAMES"}}; }

// The chapter-start screen's rule strip, 1/256: one band across the side.
std::vector<Sprite> chapterStartStripSprites() { return {{0, 0, 256, 256, "RULE"}}; }

// An area's picture behind the chapter-start screen, 1/256.
std::vector<Sprite> chapterStart11Sprites() { return {{0, 0, 204, 115, "AREA 1-1"}}; }
std::vector<Sprite> chapterStart12Sprites() { return {{0, 0, 204, 115, "AREA 1-2"}}; }

// An area's caption family, 1/256: the area's name and its description.
std::vector<Sprite> chapterStart11TextSprites() { return {{0, 0, 47, 25, "1-1"}, {0, 31, 158, 63, "THE FIRST HALL"}}; }
std::vector<Sprite> chapterStart12TextSprites() { return {{0, 0, 47, 25, "1-2"}, {0, 31, 158, 63, "THE SECOND HALL"}}; }

// The chapter-start caption family, 1/1024: the chapter title (cut in 1/256 units) and the three
// choices' captions and descriptions.
std::vector<Sprite> chapterStartCommonSprites() {
  return {
      {0, 314, 281, 409, "CHAPTER"},         {0, 7, 160, 45, "START"},
      {0, 208, 550, 256, "BEGIN THE AREA"}, {0, 54, 160, 101, "UPGRADE"},
      {0, 153, 550, 201, "BUY SKILLS"},     {0, 102, 160, 148, "MENU"},
      {0, 261, 550, 307, "BACK TO THE MAIN MENU"},
  };
}

// The pause menu's item pictures, 1/512: a labelled grid of 128-texel cells.
std::vector<Sprite> hudItemsSprites() {
  std::vector<Sprite> out;
  for (int i = 0; i < 16; ++i)
    out.push_back({(i % 4) * 128.0, (i / 4) * 128.0, (i % 4 + 1) * 128.0, (i / 4 + 1) * 128.0, "ITEM " + std::to_string(i)});
  return out;
}

// The dialog box's portraits, shown whole.
std::vector<Sprite> chr01Sprites() { return {{0, 0, 256, 256, "HERO"}}; }
std::vector<Sprite> chr02Sprites() { return {{0, 0, 256, 256, "WITCH"}}; }

const Atlas kAtlases[] = {
    {"action/UI/gamepad_icon/gamepad_icon_ps3/gamepad_icon_ps3.tex", 256, padSprites},
    {"action/UI/gamepad_icon/gamepad_icon_ps4/gamepad_icon_ps4.tex", 256, padSprites},
    {"action/UI/gamepad_icon/gamepad_icon_xbox360/gamepad_icon_xbox360.tex", 256, padSprites},
    {"action/UI/gamepad_icon/gamepad_icon_xbox1/gamepad_icon_xbox1.tex", 256, padSprites},
    {"action/UI/gamepad_icon/gamepad_icon_steam/gamepad_icon_steam.tex", 256, padSprites},
    {"action/UI/gamepad_icon/gamepad_icon_mfi/gamepad_icon_mfi.tex", 256, padSprites},
    {"action/UI/gamepad_icon/keyboard/keyboard.tex", 256, keyboardSprites},
    {"action/UI/hud_icon/hud_icon.tex", 256, hudIconSprites},
    {"action/UI/hud_icon2/hud_icon2.tex", 256, hudIcon2Sprites},
    {"action/UI/upgrade/upgrade.tex", 512, upgradeSprites},
    {"action/UI/main_menu_1/main_menu_1.tex", 1024, mainMenu1Sprites},
    {"action/UI/main_menu_2/main_menu_2.tex", 1024, mainMenu2Sprites},
    {"action/UI/main_menu_3/main_menu_3.tex", 1024, mainMenu3Sprites},
    {"action/UI/main_menu_text_%s_1/main_menu_text_%s_1.tex", 1024, mainMenuTextSprites},
    {"action/UI/upgrade_text_%s_1/upgrade_text_%s_1.tex", 1024, upgradeTextSprites},
    {"action/UI/hud_text_%s/hud_text_%s.tex", 256, hudTextSprites},
    {"action/UI/quit_%s/quit_%s.tex", 256, quitSprites},
    {"action/UI/logo/TalvikGames/TalvikGames.tex", 512, logoSprites},
    {"action/UI/chapter_start/chapter_start/chapter_start.tex", 256, chapterStartStripSprites},
    {"action/UI/chapter_start/chapter_start_1_1/chapter_start_1_1.tex", 256, chapterStart11Sprites},
    {"action/UI/chapter_start/chapter_start_1_2/chapter_start_1_2.tex", 256, chapterStart12Sprites},
    {"action/UI/chapter_start/chapter_start_1_1_%s/chapter_start_1_1_%s.tex", 256, chapterStart11TextSprites},
    {"action/UI/chapter_start/chapter_start_1_2_%s/chapter_start_1_2_%s.tex", 256, chapterStart12TextSprites},
    {"action/UI/chapter_start/chapter_start_common_%s/chapter_start_common_%s.tex", 1024, chapterStartCommonSprites},
    {"action/UI/hud_items/hud_items.tex", 512, hudItemsSprites},
    {"action/UI/chr01/chr01.tex", 256, chr01Sprites},
    {"action/UI/chr02/chr02.tex", 256, chr02Sprites},
};
constexpr size_t kAtlasCount = sizeof(kAtlases) / sizeof(kAtlases[0]);

bool isFamily(const Atlas& atlas) { return std::string(atlas.path).find("%s") != std::string::npos; }

std::string atlasPath(const Atlas& atlas, int language) {
  std::string path = atlas.path;
  for (size_t at; (at = path.find("%s")) != std::string::npos;) path.replace(at, 2, kLanguageCodes[language]);
  return path;
}

// Instance I draws atlas I / 3 in language I % 3.
template <size_t I>
std::vector<uint8_t> atlasTexture() {
  return drawAtlas(kAtlases[I / 3], uint32_t(I / 3), int(I % 3));
}

// The file of a texture's logical name, as the texture cache opens it.
std::string onDisk(const std::string& logical) { return logical + "_win_d3d"; }

template <size_t... I>
void addAtlases(std::vector<hxSampleRow>* rows, std::index_sequence<I...>) {
  (
      [&] {
        const Atlas& atlas = kAtlases[I / 3];
        if (I % 3 != 0 && !isFamily(atlas)) return;
        rows->push_back({onDisk(atlasPath(atlas, int(I % 3))), "texture cache (game screens)", "Image",
                         "R8G8B8A8 atlas: each sprite rectangle a flat colour, one-texel border, its text",
                         hxSampleNameFree, atlasTexture<I>});
      }(),
      ...);
}

template <size_t... I>
void addWidgets(std::vector<hxSampleRow>* rows, std::index_sequence<I...>) {
  (rows->push_back({onDisk(std::string("engine/texture/menu/") + kWidgets[I].name + "/" + kWidgets[I].name + ".tex"),
                    "engine menu", "Image", "R8G8B8A8 framed swatch", hxSampleNameFree, widgetTexture<I>}),
   ...);
}

}  // namespace

std::vector<hxSampleRow> hxSampleTextureRows() {
  std::vector<hxSampleRow> rows = {
      {onDisk("engine/texture/font/font.tex"), "font manager", "Image",
       "R8G8B8A8 512 x 512: the glyph table's cells, segment glyphs in white on clear", hxSampleNameFree, fontTexture},
      {onDisk("engine/texture/ggxLUT/ggxLUT.tex"), "graphics engine start-up", "Image",
       "R8G8B8A8 32 x 32: neutral split-sum table (scale 1, bias 0)", hxSampleNameFree, ggxLut},
      {onDisk("engine/texture/postprocess/smaa/AreaTexDX10.tex"), "SMAA weight pass", "smaaAreaTexture",
       "R8G8 132 x 132: coverage by crossing patterns and distances to the edge's ends", hxSampleNameFree, smaaArea},
      {onDisk("engine/texture/postprocess/smaa/SearchTex.tex"), "SMAA weight pass", "smaaSearchTexture",
       "R8 10 x 5: search steps by the edge bits of a pixel pair", hxSampleNameFree, smaaSearch},
  };
  struct Surface {
    const char* name;
    std::vector<uint8_t> (*make)();
    const char* rule;
  };
  const Surface surfaces[] = {
      {hxSampleFloorTexture, floorTexture, "R8G8B8A8_UNORM_SRGB 128 x 128 with mips: a two-tone checker"},
      {hxSampleWallTexture, wallTexture, "R8G8B8A8_UNORM_SRGB 64 x 64 with mips: a vertical gradient, one-texel grid"},
      {hxSampleCrateTexture, crateTexture, "R8G8B8A8_UNORM_SRGB 64 x 64 with mips: bluish bumps of a height field"},
  };
  for (const Surface& s : surfaces)
    rows.push_back({onDisk(s.name), "texture cache (the combat area's materials)", "mippedTexture", s.rule,
                    hxSampleNameFree, s.make});
  addWidgets(&rows, std::make_index_sequence<kWidgetCount>());
  addAtlases(&rows, std::make_index_sequence<kAtlasCount * 3>());
  return rows;
}
