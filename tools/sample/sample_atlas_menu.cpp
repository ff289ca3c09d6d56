// The main menu's atlases: its three pictures atlases (title, completion pieces, area and
// language pictures, the about page, the controls pictures), its caption family and the quit
// overlay's family.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tools/sample/sample_atlas_tables.h"

namespace {

constexpr Rgba kSlate = {44, 50, 66, 255};
// The caption atlas's size groups: the descriptions beside the main and options pages' lists, and
// the difficulty page's.
constexpr int kMenuDescriptions = 1, kDifficultyDescriptions = 2;

// A picture's ground: the colour at the top darkening to two thirds at the bottom.
void ground(Image* image, double x0, double y0, double x1, double y1, Rgba top) {
  const int64_t iy0 = int64_t(y0 + 0.5), iy1 = int64_t(y1 + 0.5), h = iy1 - iy0;
  for (int64_t y = iy0; y < iy1; ++y) {
    const uint32_t k = uint32_t(100 - 34 * (y - iy0) / (h > 0 ? h : 1));
    image->rect(int64_t(x0 + 0.5), y, int64_t(x1 + 0.5), y + 1,
                {uint8_t(top.r * k / 100), uint8_t(top.g * k / 100), uint8_t(top.b * k / 100), 255});
  }
}

// The difficulties' captions and what each changes, as the combat state plays them: below
// EXTREME every tenth hit of a combo drops heal; EASY, NORMAL and HARD play alike otherwise (the
// combo target is the level's on each) and keep their best records apart, the records page
// showing each; EXTREME drops none; on PERFECT a combo of any length earns the whole combo share
// of the score and of the souls.
struct Difficulty {
  const char* name;
  const char* changes;
};
const Difficulty kDifficulties[5] = {
    {"EASY", "HEAL DROPS EVERY TEN COMBO HITS"},
    {"NORMAL", "PLAYS AS EASY. OWN BEST GRADES"},
    {"HARD", "PLAYS AS NORMAL. OWN BEST GRADES"},
    {"EXTREME", "NO HEAL DROPS FROM COMBOS"},
    {"PERFECT", "NO HEAL DROPS. ANY COMBO SCORES IN FULL"},
};

// ---- the controls pages

// The twelve control labels: the caption's rectangle in the caption atlas and its words (kept to
// `room` texels from the rectangle's left edge, in narrow glyphs: the keys stand right after
// them), where the pages place the label (design units, its top-left), and the keys the pictures
// draw beside it: keyboard caps and pad glyphs, space-separated, "|" starting a second row.
struct ControlLabel {
  double x0, y0, x1, y1;
  const char* words;
  double room;
  double keyboardX, keyboardY, padX, padY;
  const char* keys;
  const char* pad;
  bool keysBelow;  // on the keyboard page the keys stand under the words (no room beside them)
};
const ControlLabel kControls[12] = {
    {380, 471, 740, 504, "WITCH FOLLOW", 188, 560, 210, 218, 157, "R", "LT", false},
    {380, 506, 691, 549, "WITCH POWER", 224, 218, 270, 218, 212, "Q", "LB", false},
    {380, 551, 525, 584, "MOVE", 60, 790, 207, 218, 410, "W A S D | up left down right", "LS", true},
    {380, 592, 525, 625, "PAUSE", 76, 218, 395, 218, 515, "P", "ST BK", false},
    {380, 773, 740, 816, "NEXT WEAPON", 224, 218, 160, 846, 157, "1", "RB", false},
    {380, 683, 691, 726, "PREVIOUS WEAPON", 306, 218, 212, 846, 212, "2", "RT", false},
    // Placed 940 and 945 across, these two keep their words inside the picture's right edge.
    {380, 728, 691, 771, "LIGHT ATTACK", 216, 940, 207, 846, 275, "ENTER N LMB", "X", true},
    {380, 638, 691, 681, "HEAVY ATTACK", 212, 945, 265, 846, 342, "SHIFT M RMB", "Y", true},
    {527, 550, 691, 593, "JUMP", 78, 650, 505, 846, 415, "SPACE J", "B", false},
    {527, 593, 691, 636, "DODGE", 98, 555, 158, 846, 490, "E K MMB", "A", false},
    {380, 822, 650, 855, "FAST FORWARD", 188, 218, 505, 218, 292, "C", "DU RU", false},
    {380, 868, 650, 901, "SLOW MOTION", 172, 218, 455, 218, 350, "Z", "DD RD", false},
};

// The pictures stand at (200, 180) at 0.9 of their texels: a design point lands at these texels.
constexpr double kPictureX = 200, kPictureY = 180, kPictureScale = 0.9;
constexpr double kCapHeight = 24, kCapGap = 4, kLabelGap = 8;
constexpr Rgba kPlate = {58, 66, 88, 255}, kPlateEdge = {96, 108, 136, 255};

double texelX(double x) { return (x - kPictureX) / kPictureScale; }
double texelY(double y) { return (y - kPictureY) / kPictureScale; }

std::vector<std::vector<std::string>> keyRows(const char* keys) {
  std::vector<std::vector<std::string>> rows(1);
  std::string word;
  for (const char* c = keys;; ++c) {
    if (*c == ' ' || *c == 0) {
      if (word == "|") rows.emplace_back();
      else if (!word.empty()) rows.back().push_back(word);
      word.clear();
      if (!*c) break;
    } else {
      word += *c;
    }
  }
  return rows;
}

// A cap's width in design units: an arrow or one or two letters fit 28, longer labels grow.
double capWidth(const std::string& key) {
  if (key == "up" || key == "down" || key == "left" || key == "right") return 28;
  return key.size() <= 2 ? 28 : 10 + 9 * double(key.size());
}

double rowWidth(const std::vector<std::string>& row) {
  double w = 0;
  for (const std::string& key : row) w += capWidth(key) + (w > 0 ? kCapGap : 0);
  return w;
}

// One label's group on a picture (design units): a plate under the label and its keys, then the
// caps. The label's words take 0.8 of its room; the keys stand right of them, under them, or (on
// the right of the pad) left of the label.
struct Group {
  double x0, y0, x1, y1;  // the plate
  std::vector<std::pair<double, double>> rowAt;  // each key row's top-left
};

Group groupOf(const ControlLabel& l, bool pad, double pictureBottom) {
  const double x = pad ? l.padX : l.keyboardX, y = pad ? l.padY : l.keyboardY;
  const double labelH = 0.8 * (l.y1 - l.y0), wordsRight = x + 0.8 * l.room;
  const std::vector<std::vector<std::string>> rows = keyRows(pad ? l.pad : l.keys);
  const double top = kPictureY + 3, bottom = pictureBottom - 3 - kCapHeight * double(rows.size()) -
                                             kCapGap * double(rows.size() - 1);
  Group g{x - 6, y - 1, wordsRight + 6, y + labelH + 1, {}};
  double keysY = std::fmin(std::fmax(y + labelH / 2 - kCapHeight / 2, top), bottom);
  if (!pad && l.keysBelow) keysY = y + labelH;
  for (size_t r = 0; r < rows.size(); ++r) {
    const double w = rowWidth(rows[r]), ry = keysY + double(r) * (kCapHeight + kCapGap);
    double rx = x;
    if (pad && x > kPictureX + 400) rx = x - kLabelGap - w;
    else if (pad || !l.keysBelow) rx = wordsRight + kLabelGap;
    g.rowAt.push_back({rx, ry});
    g.x0 = std::fmin(g.x0, rx - 6);
    g.x1 = std::fmax(g.x1, rx + w + 6);
    g.y1 = std::fmax(g.y1, ry + kCapHeight + 1);
  }
  return g;
}

// Every label's plate and keys on the picture, inside the row's rectangle.
bool paintGroups(Image* image, const hxSampleAtlasRow& row, bool pad) {
  const double pictureBottom = kPictureY + (row.y1 - row.y0) * kPictureScale;
  const auto clampX = [&](double x) { return int64_t(std::fmin(std::fmax(texelX(x), row.x0 + 2), row.x1 - 2) + 0.5); };
  const auto clampY = [&](double y) { return int64_t(std::fmin(std::fmax(texelY(y), row.y0 + 2), row.y1 - 2) + 0.5); };
  for (const ControlLabel& l : kControls) {
    const Group g = groupOf(l, pad, pictureBottom);
    image->rect(clampX(g.x0), clampY(g.y0), clampX(g.x1), clampY(g.y1), kPlate);
    image->border(clampX(g.x0), clampY(g.y0), clampX(g.x1), clampY(g.y1), kPlateEdge);
  }
  for (const ControlLabel& l : kControls) {
    const Group g = groupOf(l, pad, pictureBottom);
    const std::vector<std::vector<std::string>> rows = keyRows(pad ? l.pad : l.keys);
    for (size_t r = 0; r < rows.size(); ++r) {
      double x = g.rowAt[r].first;
      for (const std::string& key : rows[r]) {
        const double w = capWidth(key);
        if (!hxSampleDrawKeyCap(image, texelX(x), texelY(g.rowAt[r].second), texelX(x + w),
                                texelY(g.rowAt[r].second + kCapHeight), key))
          return false;
        x += w + kCapGap;
      }
    }
  }
  return true;
}

// The keyboard page: a slate board, a keyboard in its free middle with the bound keys lit, and
// beside each label its keys as caps on a plate.
bool paintKeyboard(Image* image, const hxSampleAtlasRow& row, int) {
  ground(image, row.x0, row.y0, row.x1, row.y1, kSlate);
  image->border(int64_t(row.x0), int64_t(row.y0), int64_t(row.x1), int64_t(row.y1), {110, 120, 140, 255});
  // The keyboard: four rows of keys under the labels' groups, the bound ones lit, then the space
  // bar and the wide enter and shift keys (lit too).
  static const char* const kBoard[4] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  const std::string bound = "12QWERASDKJZCNMP";
  const double kx = 560, ky = 330, pitch = 30, cap = 26;
  const Rgba lit = {200, 170, 90, 255}, unlit = {78, 82, 96, 255};
  const auto key = [&](double x0, double y0, double x1, double y1, Rgba c, const std::string& name) {
    image->rect(int64_t(texelX(x0) + 0.5), int64_t(texelY(y0) + 0.5), int64_t(texelX(x1) + 0.5),
                int64_t(texelY(y1) + 0.5), c);
    Image::TextStyle style;
    style.outline = {16, 16, 24, 255};
    return name.empty() || image->text(name, texelX(x0), texelY(y0), texelX(x1), texelY(y1), {255, 255, 255, 255}, style);
  };
  image->rect(int64_t(texelX(kx - 8)), int64_t(texelY(ky - 8)), int64_t(texelX(kx + 12 * pitch + 8)),
              int64_t(texelY(ky + 5 * pitch + 4)), {34, 38, 50, 255});
  bool ok = true;
  for (int r = 0; r < 4; ++r)
    for (const char* c = kBoard[r]; *c; ++c) {
      const double x = kx + double(r) * pitch / 3 + double(c - kBoard[r]) * pitch, y = ky + double(r) * pitch;
      const bool on = bound.find(*c) != std::string::npos;
      ok = key(x, y, x + cap, y + cap, on ? lit : unlit, on ? std::string(1, *c) : "") && ok;
    }
  ok = key(kx + 2 * pitch, ky + 4 * pitch, kx + 8 * pitch, ky + 4 * pitch + cap, lit, "SPACE") && ok;
  ok = key(kx + 9 * pitch + pitch * 2 / 3, ky + 2 * pitch, kx + 12 * pitch, ky + 2 * pitch + cap, lit, "ENTER") && ok;
  ok = key(kx + 7 * pitch + pitch, ky + 3 * pitch, kx + 12 * pitch, ky + 3 * pitch + cap, lit, "SHIFT") && ok;
  if (!ok) return false;
  return paintGroups(image, row, false);
}

// The gamepad page: a pad in the middle and the default pad bindings as the pad atlases label
// them, beside the labels: right of the left column's words, left of the right column.
bool paintGamepad(Image* image, const hxSampleAtlasRow& row, int) {
  ground(image, row.x0, row.y0, row.x1, row.y1, kSlate);
  image->border(int64_t(row.x0), int64_t(row.y0), int64_t(row.x1), int64_t(row.y1), {110, 120, 140, 255});
  const Rgba shell = {150, 155, 170, 255}, inner = {90, 95, 110, 255};
  const auto disc = [&](double x0, double y0, double x1, double y1, Rgba c) {
    image->disc(texelX(x0), texelY(y0), texelX(x1), texelY(y1), c);
  };
  disc(470, 250, 600, 470, shell);  // grips
  disc(660, 250, 790, 470, shell);
  image->rect(int64_t(texelX(520)), int64_t(texelY(250)), int64_t(texelX(740)), int64_t(texelY(390)), shell);
  image->rect(int64_t(texelX(520)), int64_t(texelY(236)), int64_t(texelX(580)), int64_t(texelY(250)), inner);  // bumpers
  image->rect(int64_t(texelX(680)), int64_t(texelY(236)), int64_t(texelX(740)), int64_t(texelY(250)), inner);
  disc(520, 275, 570, 325, inner);  // left stick
  disc(650, 330, 694, 374, inner);  // right stick
  image->rect(int64_t(texelX(566)), int64_t(texelY(345)), int64_t(texelX(600)), int64_t(texelY(357)), inner);  // d-pad
  image->rect(int64_t(texelX(577)), int64_t(texelY(334)), int64_t(texelX(589)), int64_t(texelY(368)), inner);
  const Rgba face[4] = {{70, 160, 80, 255}, {190, 70, 60, 255}, {60, 110, 200, 255}, {210, 180, 60, 255}};
  disc(695, 300, 717, 322, face[0]);  // A, B, X, Y
  disc(717, 278, 739, 300, face[1]);
  disc(673, 278, 695, 300, face[2]);
  disc(695, 256, 717, 278, face[3]);
  return paintGroups(image, row, true);
}

// The about page's picture: the sample's arena, a checkered floor under slate walls.
bool paintArena(Image* image, const hxSampleAtlasRow& row, int) {
  const int64_t x0 = int64_t(row.x0), y0 = int64_t(row.y0), x1 = int64_t(row.x1), y1 = int64_t(row.y1);
  const int64_t horizon = y0 + (y1 - y0) / 2;
  ground(image, row.x0, row.y0, row.x1, double(horizon), {100, 110, 130, 255});
  for (int64_t x = x0; x < x1; x += 40) image->rect(x, y0, x + 2, horizon, {70, 78, 92, 255});  // wall joints
  for (int64_t y = horizon; y < y1; ++y) {
    // Rows widen towards the viewer: cell k of a row spans (x - centre) / depth.
    const double depth = double(y - horizon + 8) / 16;
    for (int64_t x = x0; x < x1; ++x) {
      const int64_t u = int64_t((double(x - (x0 + x1) / 2) / depth + 1000)) / 12, v = int64_t(32 / depth);
      image->set(x, y, (u + v) % 2 ? Rgba{206, 198, 182, 255} : Rgba{122, 114, 104, 255});
    }
  }
  image->border(x0, y0, x1, y1, {30, 30, 36, 255});
  return true;
}

}  // namespace

// main_menu_1, 1/1024: the title, the completion display's pieces, the title rule, the area
// pictures, the volume knob, the language pictures, the locked placeholder and the about page.
std::vector<hxSampleAtlasRow> hxSampleMainMenu1Rows() {
  std::vector<hxSampleAtlasRow> out = {
      {457, 150, 1024, 380, "about page: a picture of the arena", hxSampleShowsPicture, "", false, {}, paintArena},
      {430, 0, 870, 155, "main page: the game's title", hxSampleShowsCaption, "DUN MARROW"},
      {132, 331, 164, 363, "main page: completion percent sign", hxSampleShowsCaption, "%"},
      {0, 375, 459, 395, "main page: completion bar", hxSampleShowsFrame, "", false, {90, 120, 170, 255}},
      {62, 169, 451, 186, "pages: title rule", hxSampleShowsFrame, "", false, {200, 170, 90, 255}},
      {6, 160, 47, 201, "options page: volume knob", hxSampleShowsIcon, "knob", false, {200, 180, 120, 255}},
      {5, 216, 105, 255, "options page: first language", hxSampleShowsCaption, "ENGLISH"},
      {5, 264, 105, 304, "options page: second language", hxSampleShowsCaption, "CHINESE"},
      {106, 264, 206, 304, "options page: third language", hxSampleShowsCaption, "LANGUAGE 3"},
      {20, 329, 91, 365, "controls pages: a locked label", hxSampleShowsIcon, "padlock", false, {80, 80, 90, 255}},
      {649, 877, 773, 1001, "about page: the game's icon", hxSampleShowsIcon, "game", false, {110, 60, 60, 255}},
      {653, 735, 981, 854, "about page: the studio's name", hxSampleShowsPicture, "TALVIK GAMES", false,
       {50, 70, 110, 255}},
      {129, 210, 439, 260, "about page: credits", hxSampleShowsCaption, "CREDITS"},
  };
  for (int slot = 0; slot < 10; ++slot) {
    const double x = 1 + 310.0 * (slot / 4);
    const double tops[4] = {396, 553, 710, 867};
    const double y = tops[slot % 4];
    out.push_back({x, y, x + 308, y + 156, "area list: the area's picture", hxSampleShowsPicture,
                   "AREA " + std::to_string(slot / 4 + 1) + "-" + std::to_string(slot % 4 + 1), false,
                   {uint8_t(60 + 12 * slot), 80, uint8_t(150 - 8 * slot), 255}});
  }
  return out;
}

// main_menu_2 and main_menu_3, 1/1024: the controls pictures and the volume track.
std::vector<hxSampleAtlasRow> hxSampleMainMenu2Rows() {
  return {{0, 0, 1024, 409, "controls page 6: the gamepad", hxSampleShowsPicture, "", false, {}, paintGamepad},
          {0, 430, 446, 440, "options page: volume track", hxSampleShowsFrame, "", false, {170, 190, 220, 255}}};
}
std::vector<hxSampleAtlasRow> hxSampleMainMenu3Rows() {
  return {{0, 0, 1024, 404, "controls page 5: the keyboard", hxSampleShowsPicture, "", false, {}, paintKeyboard}};
}

// The main-menu caption family, 1/1024: the main entries' captions and descriptions, the
// completion label, the difficulty and area rows, the page titles, the options rows and
// description, the control labels and the about page's captions.
std::vector<hxSampleAtlasRow> hxSampleMainMenuTextRows() {
  const hxSampleShows C = hxSampleShowsCaption;
  std::vector<hxSampleAtlasRow> out = {
      {0, 463, 320, 511, "main page: continue", C, "CONTINUE"},
      {0, 233, 360, 271, "main page: continue's description", C, "RESUME YOUR GAME"},
      {0, 513, 320, 563, "main page: new game", C, "NEW GAME"},
      {0, 273, 360, 311, "main page: new game's description", C, "START A NEW GAME"},
      {0, 564, 320, 626, "main page: areas", C, "AREAS"},
      {0, 313, 360, 351, "main page: areas' description", C, "REPLAY AN AREA"},
      {0, 627, 320, 689, "main page: options", C, "OPTIONS"},
      {0, 352, 360, 390, "main page: options' description", C, "KEYS SOUND LANGUAGE"},
      {0, 691, 320, 753, "main page: records", C, "RECORDS"},
      {0, 391, 360, 429, "main page: records' description", C, "BEST GRADES"},
      {0, 754, 320, 802, "main page: about", C, "ABOUT"},
      {0, 430, 360, 460, "main page: about's description", C, "ABOUT THE GAME"},
      {380, 427, 593, 465, "main page: completion", C, "COMPLETION"},
      {0, 806, 320, 868, "difficulty page: title", C, "DIFFICULTY"},
      {0, 868, 320, 917, "controls pages: title", C, "CONTROLS"},
      {465, 271, 610, 301, "options page: controls row", C, "CONTROLS"},
      {465, 302, 610, 332, "options page: volume row", C, "VOLUME"},
      {465, 333, 610, 370, "options page: language row", C, "LANGUAGE"},
      {389, 232, 896, 270, "options page: description", C, "VIEW THE CONTROLS"},
      {0, 974, 443, 1024, "about page: the game's name", C, "DUN MARROW"},
      {0, 923, 491, 962, "about page: subtitle", C, "A HARVEX SAMPLE"},
  };
  // The main page's descriptions and the options page's, which the screen sets at one scale
  // beside the lists, share one letter size, as the difficulty page's do among themselves.
  for (hxSampleAtlasRow& row : out)
    if (row.serves.find("description") != std::string::npos) row.sizeGroup = kMenuDescriptions;
  const double captionTops[5] = {272, 310, 340, 370, 401}, captionBottoms[5] = {309, 340, 369, 399, 430};
  const double descriptionTops[5] = {2, 40, 79, 117, 156};
  for (int d = 0; d < 5; ++d) {
    out.push_back({615, captionTops[d], 738, captionBottoms[d], "difficulty page: caption", C,
                   kDifficulties[d].name});
    hxSampleAtlasRow row = {0, descriptionTops[d], 1024, descriptionTops[d] + 37, "difficulty page: description", C,
                            kDifficulties[d].changes};
    row.sizeGroup = kDifficultyDescriptions;
    out.push_back(row);
  }
  // An area row's description rectangle: the area list shows it whole, the records page only its
  // right-hand part as the area's heading.
  const double areaTops[10] = {272, 324, 376, 427, 479, 530, 582, 634, 686, 739};
  for (int slot = 0; slot < hxSampleAreaSlots; ++slot) {
    out.push_back(hxSampleAreaNameRow(742, areaTops[slot], 938, areaTops[slot] + 50,
                                      "area list: the area's description", slot));
    out.push_back({940, areaTops[slot], 1024, areaTops[slot] + 50, "area list, records page: the area's heading", C,
                   std::to_string(slot / 4 + 1) + "-" + std::to_string(slot % 4 + 1)});
  }
  // The controls pages' labels, by the action each names: the pictures set the keys beside their
  // words.
  for (const ControlLabel& l : kControls) {
    hxSampleAtlasRow row = hxSampleNarrow({l.x0, l.y0, l.x1, l.y1, "controls pages: a control label", C, l.words});
    row.room = l.room;
    out.push_back(row);
  }
  return out;
}

// The quit overlay's family, 1/256: the question and the two captions.
std::vector<hxSampleAtlasRow> hxSampleQuitRows() {
  return {{0, 0, 256, 42, "quit overlay: the question", hxSampleShowsCaption, "QUIT THE GAME?"},
          {0, 53, 100, 89, "quit overlay: yes", hxSampleShowsCaption, "YES"},
          {0, 106, 100, 142, "quit overlay: no", hxSampleShowsCaption, "NO"}};
}
