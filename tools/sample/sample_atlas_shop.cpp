// The upgrade shop's atlases: the shop atlas (row bar, tabs, prompt buttons, input glyphs) and
// the three caption families. Caption atlas 1 is shared with both pause menus, the chapter
// start and the unlock screen (prompt captions, the combat pause menu's rows and item captions).
#include <string>
#include <vector>

#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_atlas_tables.h"

namespace {

constexpr hxSampleShows C = hxSampleShowsCaption;

}  // namespace

// The shop atlas, 1/512.
std::vector<hxSampleAtlasRow> hxSampleUpgradeRows() {
  return {
      {0, 3, 512, 63, "scroll lists, quit overlay: the row bar (captions stand on it)", hxSampleShowsFrame, "", false,
       {52, 62, 92, 255}},
      {7, 73, 221, 83, "shop panes: title rule", hxSampleShowsFrame, "", false, {200, 170, 90, 255}},
      {228, 67, 248, 87, "shop combo rows: the pause input glyph", hxSampleShowsCaption, "o"},
      hxSampleNarrow({492, 63, 506, 90, "shop and pause menu item rows: slash between counts", hxSampleShowsCaption, "/"}),
      {1, 91, 52, 142, "shop tab: items", hxSampleShowsIcon, "potion", false, {120, 60, 60, 255}},
      {54, 91, 105, 142, "shop tab: skills", hxSampleShowsIcon, "star", false, {60, 70, 140, 255}},
      {107, 91, 158, 142, "shop tab: sword", hxSampleShowsIcon, "blade", false, {80, 90, 110, 255}},
      {159, 91, 210, 142, "prompt bar: back button", hxSampleShowsIcon, "back", false, {70, 70, 80, 255}},
      {211, 90, 263, 142, "prompt bar, unlock screen: confirm button", hxSampleShowsIcon, "confirm", false,
       {70, 70, 80, 255}},
      {265, 91, 316, 142, "shop tab: axe", hxSampleShowsIcon, "axe", false, {110, 80, 50, 255}},
      {318, 91, 369, 142, "shop tab: scythe", hxSampleShowsIcon, "scythe", false, {60, 90, 90, 255}},
      {371, 91, 421, 142, "shop tab: costumes", hxSampleShowsIcon, "costume", false, {110, 60, 110, 255}},
      {1, 146, 52, 197, "shop tab strip: left end", hxSampleShowsIcon, "left", false, {60, 60, 70, 255}},
      {54, 146, 105, 197, "shop tab strip: right end", hxSampleShowsIcon, "right", false, {60, 60, 70, 255}},
  };
}

// Caption atlas 1, 1/1024.
std::vector<hxSampleAtlasRow> hxSampleUpgradeText1Rows() {
  std::vector<hxSampleAtlasRow> out = {
      {693, 6, 810, 46, "prompt bars: back", C, "BACK"},
      // The screens stand it 120 units (texels) further right in the other languages, against the
      // window's right edge.
      {818, 6, 1015, 46, "prompt bars: confirm", C, "CONFIRM", false, {}, nullptr, 0, 0, 0, false, 120},
      // The shop's pane titles.
      {770, 700, 935, 739, "shop: items pane title", C, "ITEMS"},
      {770, 748, 935, 788, "shop: skills pane title", C, "SKILLS"},
      {770, 795, 935, 835, "shop: sword pane title", C, "SWORD"},
      {770, 843, 935, 883, "shop: axe pane title", C, "AXE"},
      {770, 897, 935, 948, "shop: scythe pane title", C, "SCYTHE"},
      // The combo rows' input glyphs that are words.
      {770, 603, 840, 636, "shop combo rows: hold", C, "HOLD"},
      {770, 651, 840, 684, "shop combo rows: in the air", C, "AIR"},
      // The skills' names; skill 3 is skill 2's name with its suffix.
      {770, 550, 973, 593, "shop skill 0 name", C, "DASH STRIKE"},
      {940, 671, 973, 746, "shop skill 1 name", C, "PARRY", true},
      {980, 501, 1023, 654, "shop skills 2 and 3 name", C, "WITCH BOLT", true},
      {940, 604, 972, 631, "shop skill 3: the name's suffix", C, "II", true},
      {770, 443, 1023, 477, "shop skill 4 name", C, "WITCH SHIELD"},
      {770, 498, 973, 540, "shop skill 5 name", C, "AIR DASH"},
      // The combat pause menu's five options (caption, then description, turned as stored).
      {665, 906, 698, 1023, "pause menu option 0", C, "RESUME", true},
      {720, 564, 763, 848, "pause menu option 0 description", C, "BACK TO THE FIGHT", true},
      {939, 929, 1024, 962, "pause menu option 1", C, "ITEMS"},
      {938, 762, 971, 916, "pause menu option 1 description", C, "USE AN ITEM", true},
      {766, 979, 1024, 1022, "pause menu option 2", C, "RESTART FROM CHECKPOINT"},
      {663, 53, 706, 608, "pause menu option 2 description", C, "START AGAIN FROM THE LAST CHECKPOINT", true},
      {981, 674, 1024, 916, "pause menu option 3", C, "RESTART LEVEL", true},
      {721, 49, 763, 564, "pause menu option 3 description", C, "START THE LEVEL OVER", true},
      {714, 857, 756, 1021, "pause menu option 4", C, "QUIT TO MENU", true},
      {662, 611, 704, 898, "pause menu option 4, cut-scene main menu: description", C, "LEAVE FOR THE MAIN MENU", true},
      // The pause menu's special pickups (entries 2 to 5; 0 and 1 are the crystals' descriptions).
      {0, 711, 570, 801, "pause menu special: ancient witch heart", C, "THE ANCIENT WITCH HEART GIVES YOU MAGIC"},
      {0, 804, 570, 894, "pause menu special: axe", C, "THE AXE: SWITCH WEAPONS TO SWING IT"},
      {0, 901, 570, 991, "pause menu special: scythe", C, "THE SCYTHE: SWITCH WEAPONS TO REAP"},
      {570, 454, 655, 1024, "pause menu special: hold hand", C, "HOLD HANDS TO TAKE THE WITCH ALONG", true},
  };
  // The shop items (also the pause menu's items): name, then description.
  struct Item {
    double nameTop, nameBottom, descriptionTop, descriptionBottom;
    const char* name;
    const char* description;
  };
  static const Item kItems[8] = {
      {60, 102, 1, 81, "SMALL POTION", "RESTORES A QUARTER OF YOUR HEALTH"},
      {104, 146, 83, 173, "LARGE POTION", "RESTORES ALL OF YOUR HEALTH"},
      {149, 191, 174, 264, "REVIVAL HEART", "BRINGS YOU BACK ONCE WHEN YOU FALL"},
      {199, 241, 265, 345, "WITCH HERB", "RESTORES A QUARTER OF YOUR MAGIC"},
      {250, 292, 346, 436, "THUNDER CHARM", "STRIKES EVERY FOE NEAR YOU"},
      {298, 340, 438, 528, "WARD CHARM", "HALVES THE DAMAGE YOU TAKE FOR A WHILE"},
      {342, 385, 529, 619, "HERO CRYSTAL", "ONE MORE SEGMENT OF HEALTH"},
      {389, 432, 619, 709, "WITCH CRYSTAL", "ONE MORE SEGMENT OF MAGIC"},
  };
  for (const Item& i : kItems) {
    out.push_back({770, i.nameTop, 1023, i.nameBottom, "shop and pause menu: item name", C, i.name});
    out.push_back({0, i.descriptionTop, 570, i.descriptionBottom, "shop and pause menu: item description", C,
                   i.description});
  }
  return out;
}

// Caption atlas 2, 1/1024: the combo nodes' descriptions, shared by every node of a kind.
std::vector<hxSampleAtlasRow> hxSampleUpgradeText2Rows() {
  return {
      {0, 2, 620, 92, "shop combo rows: light chains", C, "A CHAIN OF QUICK LIGHT STRIKES"},
      {0, 94, 620, 184, "shop combo rows: heavy chains", C, "HEAVY BLOWS THAT BREAK A GUARD"},
      {0, 188, 620, 320, "shop combo rows: charged strikes", C, "HOLD HEAVY TO CHARGE A CRUSHING STRIKE"},
      {0, 321, 620, 443, "shop combo rows: mixed finishers", C, "MIX LIGHT AND HEAVY TO END WITH A SWEEP"},
      {0, 447, 620, 579, "shop combo rows: held finishers", C, "HOLD THE LAST STRIKE TO SPIN THROUGH THE CROWD"},
      {0, 580, 620, 702, "shop combo rows: air combos", C, "STRIKE IN MID-JUMP TO KEEP FOES ALOFT"},
      {0, 708, 620, 840, "shop combo rows: air slams", C, "HEAVY IN MID-JUMP SLAMS YOU DOWN"},
      {892, 508, 988, 1024, "shop combo rows: the hidden finisher", C, "A FINISHER FOR THOSE WHO PAUSE", true},
  };
}

// Caption atlas 3, 1/1024: the skills' descriptions, the costumes' names and descriptions and the
// costumes pane's title.
std::vector<hxSampleAtlasRow> hxSampleUpgradeText3Rows() {
  return {
      {0, 842, 620, 932, "shop skill 0 description", C, "DASH THROUGH A FOE WITH A HEAVY STRIKE"},
      {0, 480, 620, 612, "shop skill 1 description", C, "DODGE JUST BEFORE A BLOW TO STRIKE BACK"},
      {0, 619, 620, 699, "shop skill 2 description", C, "THE WITCH HURLS A BOLT AT YOUR TARGET"},
      {0, 387, 620, 472, "shop skill 3 description", C, "THE BOLT SPLITS AND STRIKES THREE FOES"},
      {0, 710, 620, 842, "shop skill 4 description", C, "THE WITCH SHIELDS YOU FROM THE NEXT BLOWS"},
      {0, 934, 620, 1024, "shop skill 5 description", C, "DASH AGAIN IN THE AIR"},
      {729, 13, 1024, 53, "shop: costumes pane title", C, "COSTUMES"},
      {727, 81, 1024, 124, "shop costume 0 name", C, "TRAVELLER"},
      {0, 8, 620, 103, "shop costume 0 description", C, "THE COAT YOU SET OUT IN"},
      {727, 131, 1024, 174, "shop costume 1 name", C, "KNIGHT"},
      // The costumes' descriptions name areas by the areas' own names.
      {0, 109, 620, 157, "shop costume 1 description", C, std::string("PLATE FROM ") + hxSampleAreaName(4)},
      {727, 184, 1024, 218, "shop costume 2 name", C, "PILGRIM"},
      {0, 163, 620, 255, "shop costume 2 description", C, std::string("ROBES OF ") + hxSampleAreaName(3)},
      {727, 232, 1024, 265, "shop costume 3 name", C, "SHADOW"},
      {0, 264, 620, 359, "shop costume 3 description", C, "WORN BY THOSE WHO FINISHED PERFECT"},
  };
}
