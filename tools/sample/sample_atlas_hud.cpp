// The combat HUD's atlases and those it shares with the other screens: the two icon atlases, the
// HUD caption family, the pause menu's item pictures, the dialog portraits, the button-prompt
// atlases and the logo.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/sample/sample_atlas_tables.h"

namespace {

constexpr Rgba kHpRed = {220, 40, 40, 255}, kTrailPale = {250, 225, 190, 255}, kMpBlue = {50, 110, 235, 255},
               kBossOrange = {240, 140, 30, 255};

const char* const kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

// A row of equal caption cells.
void cells(std::vector<hxSampleAtlasRow>* out, double x, double y, double w, double h, uint32_t count,
           const char* const* words, const std::string& serves) {
  for (uint32_t i = 0; i < count; ++i)
    out->push_back({x + w * i, y, x + w * (i + 1), y + h, serves, hxSampleShowsCaption, words[i]});
}

}  // namespace

// Icons, frames, digits and bars, 1/256.
std::vector<hxSampleAtlasRow> hxSampleHudIconRows() {
  std::vector<hxSampleAtlasRow> out;
  cells(&out, 0, 0, 19, 30, 10, kDigits, "souls, hit counter, soul gain, bonuses, prices: digit row");
  out.push_back({190, 0, 209, 30, "soul gain, bonus pulses: sign cell (a gain shows as +n)", hxSampleShowsCaption,
                 "+"});
  cells(&out, 0, 31, 19, 30, 10, kDigits, "area result, chapter numbers, pause menu counts, timers: digit row");
  out.push_back({190, 31, 209, 61, "timers: colon cell", hxSampleShowsCaption, ":"});
  out.push_back({209, 31, 228, 61, "chapter result hyphen, area number sign, negated values", hxSampleShowsCaption,
                 "-"});
  out.push_back(hxSampleNarrow({230, 2, 244, 29, "pause menu item rows: slash between counts", hxSampleShowsCaption, "/"}));
  out.push_back({1, 67.5, 199.5, 76, "result panels: title bar", hxSampleShowsFrame, "", false, {200, 170, 90, 255}});
  out.push_back({1, 82, 65, 142, "combat HUD BT_H, shop heavy-attack glyph", hxSampleShowsIcon, "blade"});
  out.push_back({65, 82, 129, 142, "combat HUD BT_L, shop light-attack glyph", hxSampleShowsIcon, "fist"});
  out.push_back({129, 82, 189, 142, "combat HUD BT_J: jump", hxSampleShowsIcon, "up"});
  out.push_back({193, 82, 253, 142, "combat HUD BT_D: dodge", hxSampleShowsIcon, "side"});
  out.push_back({102, 144, 132, 174,
                 "pause button BT_P, touch buttons BT_F and BT_S, cut-scene pause (paused), unlock lines 5 and 6 "
                 "(turned), dialog next, chapter result proceed",
                 hxSampleShowsIcon, "round", false, {70, 110, 170, 255}});
  out.push_back({102, 176, 132, 206, "cut-scene pause button (not paused)", hxSampleShowsIcon, "play",
                 false, {70, 110, 170, 255}});
  out.push_back({135, 146, 195, 206, "player bars HpMp: the bars' frame, the hero's face", hxSampleShowsIcon, "face",
                 false, {60, 90, 150, 255}});
  out.push_back({197, 146, 205.5, 166, "player and companion bars: start caps (and MP end cap)", hxSampleShowsFrame,
                 ""});
  out.push_back({208, 146, 245, 166, "player and companion bars: segments (the fill shows through)", hxSampleShowsFrame,
                 "window", false, {60, 60, 70, 255}});
  out.push_back({248, 146, 251, 166, "player HP bar: end cap", hxSampleShowsFrame, ""});
  out.push_back({208, 171, 245, 191, "boss bar: segments (the fill shows through)", hxSampleShowsFrame, "window", false,
                 {80, 50, 50, 255}});
  out.push_back({248, 171, 251, 191, "boss bar: caps", hxSampleShowsFrame, ""});
  out.push_back({106, 207, 106, 221, "player and boss bars: damage trail fill column", hxSampleShowsStrip, "", false,
                 kTrailPale});
  out.push_back({114, 207, 114, 221, "player and companion bars: HP fill column", hxSampleShowsStrip, "", false,
                 kHpRed});
  out.push_back({122, 207, 122, 221, "player bars: MP fill column", hxSampleShowsStrip, "", false, kMpBlue});
  out.push_back({130, 207, 130, 221, "boss bar: HP fill column", hxSampleShowsStrip, "", false, kBossOrange});
  out.push_back({135, 211, 185, 255, "soul counter, result panels, shop price sign cell: soul", hxSampleShowsIcon,
                 "soul",
                 false, {60, 40, 90, 255}});
  out.push_back({196, 196, 256, 256, "framed panels: the nine-slice corner (edges and centre on the last texel)",
                 hxSampleShowsFrame, "corner"});
  out.push_back({256, 256, 256, 256, "pause and quit backdrops: sample texel; panels' centre", hxSampleShowsStrip, "",
                 false, hxSamplePanelFill});
  return out;
}

// The second icon atlas, 1/256: the companion's frame and faces, the hold-hand button, the weapon
// prompts, the magic toggle, the menus' back and confirm marks and the lists' row bar.
std::vector<hxSampleAtlasRow> hxSampleHudIcon2Rows() {
  return {
      {2, 2, 102, 102, "combat HUD HMc2: the companion's frame", hxSampleShowsFrame, "", false, {90, 60, 110, 255}},
      {107, 0, 203, 109, "combat HUD chr02IconA: the companion's face", hxSampleShowsIcon, "face", false,
       {120, 70, 140, 255}},
      {202, 0, 256, 54, "combat HUD chr02IconB: the companion's face", hxSampleShowsIcon, "face", false,
       {100, 60, 130, 255}},
      {0, 111, 111, 171, "combat HUD hand, pause menu special items: hold hands", hxSampleShowsIcon, "hand"},
      {212, 66, 254, 108, "combat HUD BTWN and BTWP, pause menu special items: weapon switch", hxSampleShowsIcon,
       "swap"},
      {0, 176, 80, 256, "player bars tgMP: magic glow", hxSampleShowsIcon, "star", false, {60, 80, 170, 255}},
      {118, 120, 168, 170, "pause menus, chapter start: back prompt", hxSampleShowsIcon, "back"},
      {168, 120, 218, 170, "pause menus, chapter start: confirm prompt", hxSampleShowsIcon, "confirm"},
      {48.653, 127.239, 126.961, 89.667, "pause menus, chapter start: list row bar (stored upside down)",
       hxSampleShowsFrame, "", false, {50, 60, 90, 255}, nullptr, 128},
  };
}

// The HUD caption family, 1/256: the grade letters, the result panels' labels and the hit caption.
std::vector<hxSampleAtlasRow> hxSampleHudTextRows() {
  static const char* const kGrades[7] = {"S", "A", "B", "C", "D", "E", "-"};
  std::vector<hxSampleAtlasRow> out;
  cells(&out, 0, 0, 36, 36, 6, kGrades, "result panels, records: grade letters, best first");
  out.push_back({216, 0, 252, 36, "records: no grade", hxSampleShowsCaption, kGrades[6]});
  out.push_back({2, 42.5, 72, 68, "area result: AREA; chapter result: area grades", hxSampleShowsCaption, "AREA"});
  out.push_back({79, 42, 208.5, 68, "chapter result: continues", hxSampleShowsCaption, "CONTINUES"});
  out.push_back({2, 71, 115.5, 104, "chapter result: chapter title", hxSampleShowsCaption, "CHAPTER"});
  out.push_back({2, 108, 106.5, 135.5, "result panels: combo", hxSampleShowsCaption, "COMBO"});
  out.push_back({2, 140, 120, 171, "result panels: damage", hxSampleShowsCaption, "DAMAGE"});
  out.push_back({2, 170.5, 77.5, 196.5, "result panels: time", hxSampleShowsCaption, "TIME"});
  out.push_back(hxSampleNarrow({93.5, 178, 194.5, 200.5, "chapter result: boss defeated", hxSampleShowsCaption, "BOSS DEFEATED"}));
  out.push_back({2, 200, 90.5, 228, "result panels: grade", hxSampleShowsCaption, "GRADE"});
  out.push_back(hxSampleNarrow({93.5, 204, 194.5, 226.5, "chapter result: no item used", hxSampleShowsCaption, "NO ITEM USED"}));
  out.push_back({195, 202, 254, 227, "combat HUD hits: hit caption", hxSampleShowsCaption, "HITS"});
  out.push_back({2, 229, 92, 253.5, "chapter result: bonus", hxSampleShowsCaption, "BONUS"});
  out.push_back(hxSampleNarrow({93.5, 230.5, 250.5, 254, "chapter result: no continue", hxSampleShowsCaption, "NO CONTINUE"}));
  return out;
}

// The pause menu's pictures, 1/512: the six usable items in a 3 x 2 grid of 170.667-texel cells,
// then the special pickups' pictures, whose rectangles overlap the grid and one another: one
// sheet, each picture's mark centred in its own rectangle, drawn in this order.
namespace {
bool paintItemSheet(Image* image, const hxSampleAtlasRow&, int) {
  struct Picture {
    double x0, y0, x1, y1;
    const char* mark;
    Rgba face;
  };
  const double c = 512.0 / 3;
  const Picture pictures[] = {
      {2 * c, 0, 512, c, "potion", {150, 50, 60, 255}},      // item 0
      {c, 0, 2 * c, c, "potion", {50, 70, 160, 255}},        // item 1
      {0, 0, c, c, "heart", {160, 60, 100, 255}},            // item 2
      {2 * c, c, 512, 2 * c, "herb", {50, 120, 60, 255}},    // item 3
      {c, c, 2 * c, 2 * c, "bolt", {150, 130, 40, 255}},     // item 4
      {0, c, c, 2 * c, "shield", {90, 90, 110, 255}},        // item 5
      {0, 2 * c, 512, 512, "", {40, 40, 52, 255}},           // under the special pickups
      {181.5, 288, 335.5, 442, "blade", {110, 90, 60, 255}},  // axe
      {350, 322, 495, 467, "blade", {70, 90, 90, 255}},       // scythe
      {21, 309, 148, 436, "heart", {120, 40, 140, 255}},      // ancient witch heart
      {176, 425, 275, 524, "heart", {170, 50, 50, 255}},      // hero crystal
      {248, 425, 347, 524, "star", {60, 60, 170, 255}},       // witch crystal
      {32, 426, 118, 512, "hand", {140, 100, 80, 255}},       // hold hand
  };
  for (const Picture& p : pictures) {
    if (!*p.mark) {
      image->rect(int64_t(p.x0), int64_t(p.y0 + 0.5), int64_t(p.x1), int64_t(p.y1), p.face);
      continue;
    }
    hxSampleDrawIcon(image, p.x0, p.y0, p.x1, p.y1, p.mark, p.face);
  }
  return true;
}
}  // namespace

std::vector<hxSampleAtlasRow> hxSampleHudItemsRows() {
  return {{0, 0, 512, 512, "pause menu: item pictures and special pickups' pictures", hxSampleShowsPicture, "", false,
           {}, paintItemSheet}};
}

// The dialog box's portraits, shown whole: the two figures as the scenes show them, head and
// shoulders in their coats' colours, lit from the upper left, on clear texels so only the figure
// stands over the scene. The box covers the lower third of each, so the head and the top of the
// shoulders keep to the upper three fifths. The hero wears a dark collar and carries a sword's
// hilt over his shoulder; the witch a pointed hat.
namespace {

struct Portrait {
  Rgba coat, trim;
  bool hat;
};

// A texel of the coat lit by the surface's normal (nx, ny up, nz towards the viewer).
Rgba lit(Rgba coat, double nx, double ny, double nz) {
  const double light = std::max(0.0, -0.45 * nx + 0.5 * ny + 0.74 * nz);
  const double k = 0.38 + 0.62 * light;
  const auto c = [&](uint8_t v) { return uint8_t(std::min(255.0, v * k + 0.5)); };
  return {c(coat.r), c(coat.g), c(coat.b), 255};
}

bool paintPortrait(Image* image, const hxSampleAtlasRow& row, const Portrait& p) {
  const double x0 = row.x0, y0 = row.y0, side = row.x1 - row.x0;
  const double headX = x0 + 0.5 * side, headY = y0 + 0.34 * side, headR = 0.17 * side;
  const double shoulderY = y0 + 0.7 * side, shoulderRx = 0.36 * side, shoulderRy = 0.2 * side;
  const Rgba outline = {16, 16, 22, 255};
  for (int64_t y = int64_t(y0); y < int64_t(row.y1); ++y)
    for (int64_t x = int64_t(x0); x < int64_t(row.x1); ++x) {
      const double px = x + 0.5, py = y + 0.5;
      Rgba c = {0, 0, 0, 0};
      // The body: a rounded top (half an ellipse) over straight sides down to the bottom.
      const double bx = (px - headX) / shoulderRx, by = std::min(0.0, (py - shoulderY) / shoulderRy);
      const double body = bx * bx + by * by;
      if (body <= 1.08) c = outline;
      if (body <= 1) c = lit(p.coat, bx, -by, std::sqrt(std::max(0.0, 1 - bx * bx - by * by)));
      // The collar: a band along the top of the shoulders on either side of the neck.
      if (body > 0.72 && body <= 0.9 && by < 0 && std::fabs(bx) < 0.5) c = lit(p.trim, bx, -by, 0.6);
      // The hero's sword hilt over the left shoulder (the viewer's right): a grip and a cross guard.
      if (!p.hat) {
        const double gx = px - (headX + 0.25 * side), gy = py - (y0 + 0.47 * side);
        if (std::fabs(gx) < 0.022 * side && gy > -0.09 * side && gy < 0.06 * side) c = {150, 120, 80, 255};
        if (std::fabs(gy - 0.06 * side) < 0.018 * side && std::fabs(gx) < 0.08 * side) c = {200, 200, 210, 255};
        if (std::fabs(gx) <= 0.026 * side && std::fabs(gy + 0.1 * side) < 0.026 * side) c = {200, 200, 210, 255};
      }
      // The head: a ball.
      const double hx = (px - headX) / headR, hy = (py - headY) / headR, head = hx * hx + hy * hy;
      if (head <= 1.12 && c.a == 0) c = outline;
      if (head <= 1) c = lit(p.coat, hx, -hy, std::sqrt(1 - head));
      // The witch's hat: a brim across the top of the head and a cone above it, bent at its tip.
      if (p.hat) {
        const double brimY = headY - 0.45 * headR;
        const double ex = (px - headX) / (1.75 * headR), ey = (py - brimY) / (0.28 * headR);
        const double t = (brimY - py) / (1.9 * headR);  // 0 at the brim, 1 at the tip
        const double lean = 0.35 * headR * t * t;
        const bool cone = t >= 0 && t <= 1 && std::fabs(px - headX - lean) <= 0.95 * headR * (1 - t);
        if (ex * ex + ey * ey <= 1 || cone) c = lit(p.trim, (px - headX) / (1.75 * headR), 0.4, 0.8);
      }
      image->set(x, y, c);
    }
  return true;
}

bool paintHero(Image* image, const hxSampleAtlasRow& row, int) {
  return paintPortrait(image, row, {{150, 185, 250, 255}, {40, 50, 90, 255}, false});
}
bool paintWitch(Image* image, const hxSampleAtlasRow& row, int) {
  return paintPortrait(image, row, {{150, 225, 160, 255}, {40, 70, 45, 255}, true});
}

}  // namespace

std::vector<hxSampleAtlasRow> hxSampleChr01Rows() {
  return {{0, 0, 512, 512, "dialog ch01: the hero's portrait", hxSampleShowsPicture, "", false, {}, paintHero}};
}
std::vector<hxSampleAtlasRow> hxSampleChr02Rows() {
  return {{0, 0, 512, 512, "dialog ch02: the witch's portrait", hxSampleShowsPicture, "", false, {}, paintWitch}};
}

// The six pad atlases: one 32-texel cell per pad code (an eighth of the side), named as the pads
// label their buttons.
std::vector<hxSampleAtlasRow> hxSamplePadRows() {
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
  std::vector<hxSampleAtlasRow> out;
  for (const Cell& c : kCells)
    out.push_back({c.column * 32.0, c.row * 32.0, (c.column + 1) * 32.0, (c.row + 1) * 32.0,
                   "button prompts: pad glyph",
                   hxSampleShowsPicture, c.label, false, {}, hxSamplePaintKeyCap});
  return out;
}

// The keyboard atlas: 64-texel cells (a quarter of the side) for the eight keys with an icon.
std::vector<hxSampleAtlasRow> hxSampleKeyboardRows() {
  struct Cell {
    int column, row;
    const char* label;
  };
  static const Cell kCells[] = {{3, 2, "ENTER"}, {2, 2, "BACK"}, {0, 2, "1"}, {1, 2, "2"},
                                {1, 3, "C"},     {2, 3, "Q"},    {3, 3, "R"}, {0, 3, "Z"}};
  std::vector<hxSampleAtlasRow> out;
  for (const Cell& c : kCells)
    out.push_back({c.column * 64.0, c.row * 64.0, (c.column + 1) * 64.0, (c.row + 1) * 64.0, "button prompts: key cap",
                   hxSampleShowsPicture, c.label, false, {}, hxSamplePaintKeyCap});
  return out;
}

// The logo, shown whole at 512 x 512 design units over a backdrop sampled at one texel.
std::vector<hxSampleAtlasRow> hxSampleLogoRows() {
  return {{0, 0, 512, 512, "start-up logo", hxSampleShowsPicture, "TALVIK GAMES", false, {60, 80, 120, 255}}};
}
