// The main menu's atlases: its three pictures atlases (title, completion pieces, area and
// language pictures, the about page, the controls pictures), its caption family and the quit
// overlay's family.
#include <string>
#include <vector>

#include "tools/sample/sample_atlas_tables.h"

namespace {

constexpr Rgba kSlate = {44, 50, 66, 255};

// A picture's ground: the colour at the top darkening to two thirds at the bottom.
void ground(Image* image, double x0, double y0, double x1, double y1, Rgba top) {
  const int64_t iy0 = int64_t(y0 + 0.5), iy1 = int64_t(y1 + 0.5), h = iy1 - iy0;
  for (int64_t y = iy0; y < iy1; ++y) {
    const uint32_t k = uint32_t(100 - 34 * (y - iy0) / (h > 0 ? h : 1));
    image->rect(int64_t(x0 + 0.5), y, int64_t(x1 + 0.5), y + 1,
                {uint8_t(top.r * k / 100), uint8_t(top.g * k / 100), uint8_t(top.b * k / 100), 255});
  }
}

// The controls pictures are shown at 0.9 of their texels from the design point (200, 180): a
// key cap placed in design units lands at these texels.
struct Cap {
  double x, y, w;  // design units; caps are 24 high
  const char* label;
};
bool caps(Image* image, const Cap* list, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Cap& c = list[i];
    const double x0 = (c.x - 200) / 0.9, y0 = (c.y - 180) / 0.9;
    if (!hxSampleDrawKeyCap(image, x0, y0, x0 + c.w / 0.9, y0 + 24 / 0.9, c.label)) return false;
  }
  return true;
}

// The keyboard page: a slate board with the default keyboard and mouse bindings as key caps, each
// group beside the page-5 place of the label that names its action.
bool paintKeyboard(Image* image, const hxSampleAtlasRow& row, int) {
  ground(image, row.x0, row.y0, row.x1, row.y1, kSlate);
  image->border(int64_t(row.x0), int64_t(row.y0), int64_t(row.x1), int64_t(row.y1), {110, 120, 140, 255});
  static const Cap kCaps[] = {
      {510, 182, 30, "1"},                                                              // next weapon
      {472, 216, 30, "2"},                                                              // previous weapon
      {472, 274, 30, "Q"},                                                              // witch power
      {340, 400, 30, "P"},                                                              // pause
      {440, 458, 30, "Z"},                                                              // slow motion
      {440, 508, 30, "C"},                                                              // fast forward
      {690, 182, 30, "E"},         {724, 182, 30, "K"},     {758, 182, 46, "MMB"},      // dodge
      {690, 240, 30, "R"},                                                              // witch follow
      {790, 237, 30, "W"},         {822, 237, 30, "A"},     {854, 237, 30, "S"},  {886, 237, 30, "D"},  // move
      {790, 265, 30, "up"},        {822, 265, 30, "left"},  {854, 265, 30, "down"},
      {886, 265, 30, "right"},
      {950, 242, 56, "ENTER"},     {1010, 242, 28, "N"},    {1042, 242, 46, "LMB"},     // light attack
      {950, 302, 56, "SHIFT"},     {1010, 302, 28, "M"},    {1042, 302, 46, "RMB"},     // heavy attack
      {785, 508, 80, "SPACE"},     {869, 508, 28, "J"},                                 // jump
  };
  return caps(image, kCaps, sizeof(kCaps) / sizeof(kCaps[0]));
}

// The gamepad page: a pad's outline in the middle and the default pad bindings as the pad atlases
// label them, beside the page-6 places of the labels.
bool paintGamepad(Image* image, const hxSampleAtlasRow& row, int) {
  ground(image, row.x0, row.y0, row.x1, row.y1, kSlate);
  image->border(int64_t(row.x0), int64_t(row.y0), int64_t(row.x1), int64_t(row.y1), {110, 120, 140, 255});
  const Rgba shell = {150, 155, 170, 255}, inner = {90, 95, 110, 255};
  image->disc(380, 90, 560, 330, shell);
  image->disc(690, 90, 870, 330, shell);
  image->rect(470, 110, 780, 250, shell);
  image->disc(420, 150, 500, 230, inner);  // left stick
  image->disc(650, 190, 710, 250, inner);  // right stick
  image->disc(730, 120, 820, 210, inner);  // face buttons
  static const Cap kCaps[] = {
      {515, 182, 34, "LT"},                          // witch follow
      {515, 214, 34, "LB"},                          // witch power
      {515, 294, 34, "DU"}, {553, 294, 34, "RU"},    // fast forward
      {515, 352, 34, "DD"}, {553, 352, 34, "RD"},    // slow motion
      {515, 412, 34, "LS"},                          // move
      {515, 500, 34, "ST"}, {553, 500, 34, "BK"},    // pause
      {800, 182, 40, "RB"},                          // next weapon
      {800, 214, 40, "RT"},                          // previous weapon
      {800, 277, 40, "X"},                           // light attack
      {800, 344, 40, "Y"},                           // heavy attack
      {800, 417, 40, "B"},                           // jump
      {800, 492, 40, "A"},                           // dodge
  };
  return caps(image, kCaps, sizeof(kCaps) / sizeof(kCaps[0]));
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
      {0, 233, 360, 271, "main page: continue's description", C, "CONTINUE THE SAVED GAME"},
      {0, 513, 320, 563, "main page: new game", C, "NEW GAME"},
      {0, 273, 360, 311, "main page: new game's description", C, "START A NEW GAME"},
      {0, 564, 320, 626, "main page: areas", C, "AREAS"},
      {0, 313, 360, 351, "main page: areas' description", C, "PLAY AN UNLOCKED AREA"},
      {0, 627, 320, 689, "main page: options", C, "OPTIONS"},
      {0, 352, 360, 390, "main page: options' description", C, "CONTROLS VOLUME LANGUAGE"},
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
  const char* difficulties[5] = {"EASY", "NORMAL", "HARD", "EXTREME", "PERFECT"};
  const double captionTops[5] = {272, 310, 340, 370, 401}, captionBottoms[5] = {309, 340, 369, 399, 430};
  const double descriptionTops[5] = {2, 40, 79, 117, 156};
  for (int d = 0; d < 5; ++d) {
    out.push_back({615, captionTops[d], 738, captionBottoms[d], "difficulty page: caption", C, difficulties[d]});
    out.push_back({0, descriptionTops[d], 1024, descriptionTops[d] + 37, "difficulty page: description", C,
                   std::string(difficulties[d]) + " DIFFICULTY"});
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
  // The controls pages' labels, by the action each names.
  struct Label {
    double x0, y0, x1, y1;
    const char* action;
  };
  const Label labels[12] = {
      {380, 471, 740, 504, "WITCH FOLLOW"}, {380, 506, 691, 549, "WITCH POWER"},
      {380, 551, 525, 584, "MOVE"},         {380, 592, 525, 625, "PAUSE"},
      {380, 773, 740, 816, "NEXT WEAPON"},  {380, 683, 691, 726, "PREVIOUS WEAPON"},
      {380, 728, 691, 771, "LIGHT ATTACK"}, {380, 638, 691, 681, "HEAVY ATTACK"},
      {527, 550, 691, 593, "JUMP"},         {527, 593, 691, 636, "DODGE"},
      {380, 822, 650, 855, "FAST FORWARD"}, {380, 868, 650, 901, "SLOW MOTION"},
  };
  for (const Label& l : labels) out.push_back({l.x0, l.y0, l.x1, l.y1, "controls pages: a control label", C, l.action});
  return out;
}

// The quit overlay's family, 1/256: the question and the two captions.
std::vector<hxSampleAtlasRow> hxSampleQuitRows() {
  return {{0, 0, 256, 42, "quit overlay: the question", hxSampleShowsCaption, "QUIT THE GAME?"},
          {0, 53, 100, 89, "quit overlay: yes", hxSampleShowsCaption, "YES"},
          {0, 106, 100, 142, "quit overlay: no", hxSampleShowsCaption, "NO"}};
}
