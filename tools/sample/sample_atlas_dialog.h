// The dialog box's sentence atlases, one family per sentence image number: each family is one
// table of sentences that is both the atlases' rows (dialog_<lang>_<image>, one row per sentence)
// and the sentence table of the script that adds them, so a script cannot add a rectangle its
// atlas does not hold. A family is registered once in hxSampleDialogFamilies().
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample/generator.h"
#include "tools/sample/sample_atlases.h"

// A sentence: its words as the atlas shows them and who says them (the dialog box's speaker:
// 1 the hero, whose portrait is chr01; 2 the witch, chr02; 0 no one: a prompt, no portrait change).
struct hxSampleSentence {
  const char* text;
  uint32_t speaker;
};

// A family: its sentence image number and its sentences in the order the script adds them.
struct hxSampleDialogFamily {
  uint32_t image;
  std::vector<hxSampleSentence> (*sentences)();
};

// Every family of the package.
const std::vector<hxSampleDialogFamily>& hxSampleDialogFamilies();

// The atlases' side; a sentence row is cut in its texels, as the dialog box sizes a sentence by
// its rectangle times 1024.
constexpr uint32_t hxSampleDialogSide = 1024;
// The family's atlas path with "%s" for the language code (each twice, as the box names it).
std::string hxSampleDialogAtlasPath(uint32_t image);

// Sentence i's rectangle in the atlas, in texels: the rows stacked down the atlas, each as wide
// as the box's text area and tall enough for two lines.
struct hxSampleSentenceRect {
  double x0, y0, x1, y1;
};
hxSampleSentenceRect hxSampleSentenceRectangle(size_t i);

// The family's atlas rows: one caption row per sentence, all in one letter size.
std::vector<hxSampleAtlasRow> hxSampleDialogRows(const std::vector<hxSampleSentence>& sentences);
// The family's sentence table for a script, as Lua: one {uMin, vMin, uMax, vMax, speaker} per
// sentence in order, the rectangle in the atlas's 0..1 units.
std::string hxSampleDialogLuaTable(const std::vector<hxSampleSentence>& sentences);
// The family's sentences as the generator's checks read those a script adds: each its image
// number and its rectangle in 0..1 units, as the script table holds it.
std::vector<hxSampleSentenceFact> hxSampleDialogFacts(uint32_t image, const std::vector<hxSampleSentence>& sentences);

// The families: the opening's three lines, the combat tutorial's four prompts (each naming the
// keys and pad buttons the game binds by default to what its lesson asks) and the chapter-1 end's
// two lines.
std::vector<hxSampleSentence> hxSampleOpeningSentences();
std::vector<hxSampleSentence> hxSampleTutorialSentences();
std::vector<hxSampleSentence> hxSampleChapterEndSentences();
constexpr uint32_t hxSampleOpeningDialog = 1;
constexpr uint32_t hxSampleTutorialDialog = 2;
constexpr uint32_t hxSampleChapterEndDialog = 3;
