// The dialog families: the sentence tables, their atlas rows and their script tables. Our own
// lines, spoken by the hero and the witch, and the tutorial's prompts.
#include "tools/sample/sample_atlas_dialog.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tools/sample/sample_atlas_tables.h"

std::vector<hxSampleSentence> hxSampleOpeningSentences() {
  return {
      {"THE HALLS ARE QUIET TONIGHT.", 1},
      {"TOO QUIET. SOMETHING WAKES BELOW.", 2},
      {"THEN WE GO DOWN AND MEET IT.", 1},
  };
}

// The attack prompts teach keys that confirm nothing: Enter and Space confirm too, and a screen
// acts when a key is let go, so an attack made with Enter as a fight ends would confirm the
// screens that follow unseen.
std::vector<hxSampleSentence> hxSampleTutorialSentences() {
  return {
      {"MOVE: W A S D OR THE LEFT STICK", 0},
      {"LIGHT ATTACK: N, LEFT BUTTON OR X", 0},
      {"HEAVY ATTACK: SHIFT, M OR Y", 0},
      {"DEFEAT THE DUMMY", 0},
  };
}

std::vector<hxSampleSentence> hxSampleChapterEndSentences() {
  return {
      {"THE FIRST HALLS ARE CLEAR.", 1},
      {"THE DEEP HALLS WAIT. REST FIRST.", 2},
  };
}

const std::vector<hxSampleDialogFamily>& hxSampleDialogFamilies() {
  static const std::vector<hxSampleDialogFamily> families = {
      {hxSampleOpeningDialog, hxSampleOpeningSentences},
      {hxSampleTutorialDialog, hxSampleTutorialSentences},
      {hxSampleChapterEndDialog, hxSampleChapterEndSentences},
  };
  return families;
}

std::string hxSampleDialogAtlasPath(uint32_t image) {
  const std::string name = "dialog_%s_" + std::to_string(image);
  return "action/UI/" + name + "/" + name + ".tex";
}

namespace {

// The box's text area is 1040 units wide from its left inset to the next-sentence prompt, and a
// sentence stands 590 to 740 units down the screen: rows of 1000 by 100 texels leave both clear.
constexpr double kRowWidth = 1000, kRowHeight = 100, kRowPitch = 104, kRowTop = 2;

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.9g", value);
  return text;
}

}  // namespace

hxSampleSentenceRect hxSampleSentenceRectangle(size_t i) {
  const double top = kRowTop + kRowPitch * double(i);
  return {0, top, kRowWidth, top + kRowHeight};
}

std::vector<hxSampleAtlasRow> hxSampleDialogRows(const std::vector<hxSampleSentence>& sentences) {
  std::vector<hxSampleAtlasRow> rows;
  for (size_t i = 0; i < sentences.size(); ++i) {
    const hxSampleSentenceRect r = hxSampleSentenceRectangle(i);
    hxSampleAtlasRow row{r.x0, r.y0, r.x1, r.y1, "dialog sentence " + std::to_string(i + 1), hxSampleShowsCaption,
                         sentences[i].text};
    // The box shows the family's sentences one after another: a short one as large as its row
    // allows would stand out beside the rest.
    row.sizeGroup = 1;
    rows.push_back(row);
  }
  return rows;
}

std::string hxSampleDialogLuaTable(const std::vector<hxSampleSentence>& sentences) {
  const double side = hxSampleDialogSide;
  std::string table = "{";
  for (size_t i = 0; i < sentences.size(); ++i) {
    const hxSampleSentenceRect r = hxSampleSentenceRectangle(i);
    table += (i ? ", {" : "{") + number(r.x0 / side) + ", " + number(r.y0 / side) + ", " + number(r.x1 / side) +
             ", " + number(r.y1 / side) + ", " + std::to_string(sentences[i].speaker) + "}";
  }
  return table + "}";
}

std::vector<hxSampleSentenceFact> hxSampleDialogFacts(uint32_t image, const std::vector<hxSampleSentence>& sentences) {
  const double side = hxSampleDialogSide;
  std::vector<hxSampleSentenceFact> facts;
  for (size_t i = 0; i < sentences.size(); ++i) {
    const hxSampleSentenceRect r = hxSampleSentenceRectangle(i);
    facts.push_back({image, r.x0 / side, r.y0 / side, r.x1 / side, r.y1 / side});
  }
  return facts;
}

namespace {

// An atlas table per registered family, by its place in the list: room for eight families. A
// family past them would have no atlas, and the generator refuses the sentences a script adds
// from it.
template <size_t I>
std::vector<hxSampleAtlasRow> familyRows() {
  const std::vector<hxSampleDialogFamily>& families = hxSampleDialogFamilies();
  return I < families.size() ? hxSampleDialogRows(families[I].sentences()) : std::vector<hxSampleAtlasRow>{};
}
using RowsOf = std::vector<hxSampleAtlasRow> (*)();
constexpr RowsOf kFamilyRows[] = {familyRows<0>, familyRows<1>, familyRows<2>, familyRows<3>,
                                  familyRows<4>, familyRows<5>, familyRows<6>, familyRows<7>};

}  // namespace

void hxSampleAddDialogAtlases(std::vector<hxSampleAtlas>* atlases) {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> out;
    for (const hxSampleDialogFamily& family : hxSampleDialogFamilies())
      out.push_back(hxSampleDialogAtlasPath(family.image));
    return out;
  }();
  static_assert(sizeof(kFamilyRows) / sizeof(kFamilyRows[0]) == 8);
  for (size_t i = 0; i < paths.size() && i < 8; ++i)
    atlases->push_back({paths[i].c_str(), hxSampleDialogSide, kFamilyRows[i]});
}
