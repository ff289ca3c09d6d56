// The chapter-start, cut-scene pause and unlock screens' atlases. The chapter-start atlases are
// those of the first chapter's four areas and of area 2-1, whose screen says the sample ends
// there.
#include <string>
#include <vector>

#include "tools/sample/sample_atlas_tables.h"

namespace {

constexpr hxSampleShows C = hxSampleShowsCaption;

// An area's picture behind the chapter start, 1/256, and its caption family, 1/256: the area's
// name beside the chapter title and its description.
std::vector<hxSampleAtlasRow> areaPicture(const std::string& area, Rgba colour) {
  return {{0, 0, 204, 115, "chapter start " + area + ": the area's picture", hxSampleShowsPicture, "", false, colour}};
}
// unit: the rectangles' unit when the atlas is larger than 256 texels, for words too many for the
// small name rectangle at 256.
std::vector<hxSampleAtlasRow> areaCaptions(const std::string& area, const char* name, const char* description,
                                           double unit = 0) {
  std::vector<hxSampleAtlasRow> rows = {hxSampleNarrow({0, 0, 47, 25, "chapter start " + area + ": number", C, name}),
                                        {0, 31, 158, 63, "chapter start " + area + ": description", C, description}};
  for (hxSampleAtlasRow& row : rows) row.unit = unit;
  rows[0].inset = 2;
  return rows;
}

}  // namespace

// The chapter start's rule strip, 1/256: the screen stretches the one column x = 0 across its
// width, so that column is a vertical band.
std::vector<hxSampleAtlasRow> hxSampleChapterStartStripRows() {
  return {{0, 0, 0, 256, "chapter start horL and horU: the rule", hxSampleShowsStrip, "band", false,
           {230, 200, 140, 255}}};
}

std::vector<hxSampleAtlasRow> hxSampleChapterStart11Rows() { return areaPicture("1-1", {90, 110, 150, 255}); }
std::vector<hxSampleAtlasRow> hxSampleChapterStart12Rows() { return areaPicture("1-2", {140, 100, 80, 255}); }
std::vector<hxSampleAtlasRow> hxSampleChapterStart13Rows() { return areaPicture("1-3", {80, 120, 110, 255}); }
std::vector<hxSampleAtlasRow> hxSampleChapterStart14Rows() { return areaPicture("1-4", {110, 80, 130, 255}); }
std::vector<hxSampleAtlasRow> hxSampleChapterStart21Rows() { return areaPicture("2-1", {70, 70, 80, 255}); }

std::vector<hxSampleAtlasRow> hxSampleChapterStart11TextRows() { return areaCaptions("1-1", "1-1", "THE FIRST HALL"); }
std::vector<hxSampleAtlasRow> hxSampleChapterStart12TextRows() { return areaCaptions("1-2", "1-2", "THE SECOND HALL"); }
std::vector<hxSampleAtlasRow> hxSampleChapterStart13TextRows() { return areaCaptions("1-3", "1-3", "THE LONG HALL"); }
std::vector<hxSampleAtlasRow> hxSampleChapterStart14TextRows() { return areaCaptions("1-4", "1-4", "THE DEEP GATE"); }
// The package holds no chapter 2: its first chapter start says the sample ends there, in an atlas
// of 1024 texels so that the three lines beside the chapter title read.
std::vector<hxSampleAtlasRow> hxSampleChapterStart21TextRows() {
  return areaCaptions("2-1", "END OF THE SAMPLE", "CHOOSE MENU", 256);
}

// The chapter-start caption family, 1/1024: the chapter title (cut in 1/256 units) and the three
// choices' captions and descriptions.
std::vector<hxSampleAtlasRow> hxSampleChapterStartCommonRows() {
  return {
      {0, 314, 281, 409, "chapter start: chapter title", C, "CHAPTER"},
      {0, 7, 160, 45, "chapter start: start", C, "START"},
      {0, 208, 550, 256, "chapter start: start's description", C, "BEGIN THE AREA"},
      {0, 54, 160, 101, "chapter start: upgrade", C, "UPGRADE"},
      {0, 153, 550, 201, "chapter start: upgrade's description", C, "BUY SKILLS AND ITEMS"},
      {0, 102, 160, 148, "chapter start: menu", C, "MENU"},
      {0, 261, 550, 307, "chapter start: menu's description", C, "BACK TO THE MAIN MENU"},
  };
}

// The cut-scene pause menu's family, 1/256: its three captions and two descriptions (the third
// description is the combat pause menu's, in caption atlas 1).
std::vector<hxSampleAtlasRow> hxSampleCutscenePauseRows() {
  return {
      {0, 2, 118, 35, "cut-scene pause: resume", C, "RESUME"},
      {0, 37, 118, 79, "cut-scene pause: main menu", C, "MAIN MENU"},
      {0, 81, 118, 124, "cut-scene pause: skip", C, "SKIP"},
      {0, 128, 256, 170, "cut-scene pause: skip's description", C, "SKIP THE SCENE"},
      {0, 171, 256, 204, "cut-scene pause: resume's description", C, "BACK TO THE SCENE"},
  };
}

// The unlock screen's lines, 1/1024, each the atlas's width over its rows. The screen shows a
// line at 0.9 and puts the fast-forward and slow-motion prompts on lines 5 and 6, 50 units square,
// within 210 units of the line's left or from 710 units on (texels below 234 or from 789): the
// words keep between them.
constexpr double kClearOfPrompts = 240;
std::vector<hxSampleAtlasRow> hxSampleUnlockTextRows() {
  return {
      {0, 0, 1024, 50, "unlock line 0", C, "EXTREME DIFFICULTY UNLOCKED"},
      {0, 50, 1024, 100, "unlock line 1", C, "PERFECT DIFFICULTY UNLOCKED"},
      {0, 103, 1024, 153, "unlock line 2", C, "NEW COSTUME: KNIGHT"},
      {0, 156, 1024, 196, "unlock line 3", C, "NEW COSTUME: PILGRIM"},
      {0, 211, 1024, 251, "unlock line 4", C, "NEW COSTUME: SHADOW"},
      {0, 274, 1024, 374, "unlock line 5: fast forward, between its two prompts", C,
       "FAST FORWARD UNLOCKED HOLD TO SPEED UP",
       false, {}, nullptr, 0, kClearOfPrompts},
      {0, 390, 1024, 490, "unlock line 6: slow motion, between its two prompts", C,
       "SLOW MOTION UNLOCKED HOLD TO SLOW DOWN",
       false, {}, nullptr, 0, kClearOfPrompts},
  };
}
