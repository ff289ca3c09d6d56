// The screens' atlas tables: what the generator refuses to draw, how a turned caption lies, and
// which captions share one letter size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/sample/sample_package.h"
#include "tests/support/temp_dir.h"
#include "tools/sample/sample_atlas_dialog.h"
#include "tools/sample/sample_atlas_tables.h"
#include "tools/sample/sample_atlases.h"

namespace {

using Rows = std::vector<hxSampleAtlasRow>;

TEST(SampleAtlas, RefusesATableWhoseRowsWouldNotRead) {
  const hxSampleShows C = hxSampleShowsCaption;
  struct Case {
    const char* what;
    Rows rows;
    const char* refusal;  // a part of the reason, or empty when drawn
  };
  const Case cases[] = {
      {"a later row cutting into an earlier caption",
       {{0, 0, 120, 40, "first", C, "RESUME"}, {60, 10, 180, 60, "second", C, "SKIP"}}, "overlaps the row \"first\""},
      {"a sprite over a caption",
       {{0, 0, 120, 40, "caption", C, "RESUME"}, {20, 4, 60, 36, "mark", hxSampleShowsIcon, "up"}},
       "overlaps the row \"caption\""},
      {"a placeholder caption", {{0, 0, 120, 40, "row", C, "ICON 12"}}, "placeholder"},
      {"a placeholder word in lower case", {{0, 0, 120, 40, "row", C, "frame"}}, "placeholder"},
      {"a placeholder picture", {{0, 0, 120, 120, "row", hxSampleShowsPicture, "KEYBOARD"}}, "placeholder"},
      {"a caption under five texels", {{0, 0, 40, 8, "row", C, "RESTART FROM CHECKPOINT"}}, "less than five texels"},
      {"an unknown mark", {{0, 0, 40, 40, "row", hxSampleShowsIcon, "teapot"}}, "no mark"},
      {"rows sharing only their borders", {{0, 0, 120, 40, "a", C, "RESUME"}, {119, 0, 240, 40, "b", C, "SKIP"}}, ""},
      {"one picture cut twice",
       {{0, 0, 60, 60, "a", hxSampleShowsIcon, "soul"}, {10, 10, 60, 60, "a", hxSampleShowsIcon, "soul"}}, ""},
      {"a word holding a placeholder's letters", {{0, 0, 200, 40, "row", C, "ITEMS"}}, ""},
      {"a glyph wider than its row, cut at the edges", {{0, 0, 14, 27, "row", C, "/"}}, "does not fit its rectangle"},
      {"the glyph in narrow letters", {hxSampleNarrow({0, 0, 14, 27, "row", C, "/"})}, ""},
      {"two lines whose outline reaches the top and bottom", {{0, 0, 101, 22.5, "row", C, "BOSS DEFEATED AT"}},
       "does not fit its rectangle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image(1, 1);
    const std::string refusal = hxSampleDrawAtlas("action/UI/test_%s/test_%s.tex", 256, c.rows, 0, &image);
    if (!*c.refusal) {
      EXPECT_EQ(refusal, "");
      continue;
    }
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("action/UI/test_%s/test_%s.tex"), std::string::npos) << "the atlas is named: " << refusal;
  }
}

// A turned rectangle shows its bottom-left texel at the screen's top-left, screen x running up
// the atlas and screen y to the right. An "L" read upright on such a screen has its upright
// stroke on the screen's left (the atlas's bottom) and its foot at the screen's bottom (the
// atlas's right): its ink lies right of and below the box's centre. Drawn unturned it would lie
// left of the centre.
TEST(SampleAtlas, ATurnedCaptionReadsUprightOnScreen) {
  for (bool turned : {true, false}) {
    SCOPED_TRACE(turned ? "turned" : "unturned");
    Image image(1, 1);
    const Rows rows = {{20, 20, 80, 100, "row", hxSampleShowsCaption, "L", turned}};
    ASSERT_EQ(hxSampleDrawAtlas("t.tex", 128, rows, 0, &image), "");
    double sx = 0, sy = 0, n = 0;
    for (uint32_t y = 20; y < 100; ++y)
      for (uint32_t x = 20; x < 80; ++x) {
        const Rgba c = image.at(x, y);
        if (c.r != 255 || c.g != 255 || c.b != 255) continue;
        sx += x + 0.5, sy += y + 0.5, n += 1;
      }
    ASSERT_GT(n, 0);
    EXPECT_EQ(sx / n > 50, turned) << "ink centre x " << sx / n;
    EXPECT_GT(sy / n, 60) << "ink centre y";
  }
  // The family's other languages add their code to each caption, so they differ in the ink.
  Image en(1, 1), ca(1, 1);
  const Rows rows = {{0, 0, 256, 40, "row", hxSampleShowsCaption, "RESUME"}};
  ASSERT_EQ(hxSampleDrawAtlas("f_%s.tex", 256, rows, 0, &en), "");
  ASSERT_EQ(hxSampleDrawAtlas("f_%s.tex", 256, rows, 2, &ca), "");
  EXPECT_NE(en.texels(), ca.texels());
}

// Every atlas that names an area calls it the same: the areas page's row of each played area
// and the chapter start before it, in each language's atlas.
TEST(SampleAtlas, EachAreaHasOneNameOnTheAreasPageAndItsChapterStart) {
  const auto textOf = [](const char* path, const std::string& serves) {
    for (const hxSampleAtlas& atlas : hxSampleAtlases()) {
      if (std::string(atlas.path) != path) continue;
      for (const hxSampleAtlasRow& row : atlas.rows())
        if (row.serves == serves) return row.text;
    }
    return std::string("(no row \"" + serves + "\")");
  };
  std::vector<std::string> areaPage;
  for (const hxSampleAtlas& atlas : hxSampleAtlases()) {
    if (std::string(atlas.path) != "action/UI/main_menu_text_%s_1/main_menu_text_%s_1.tex") continue;
    for (const hxSampleAtlasRow& row : atlas.rows())
      if (row.serves == "area list: the area's description") areaPage.push_back(row.text);
  }
  ASSERT_GE(areaPage.size(), 4u);
  for (int area = 1; area <= 4; ++area) {
    const std::string code = "1-" + std::to_string(area), folder = "1_" + std::to_string(area);
    const std::string path = "action/UI/chapter_start/chapter_start_" + folder + "_%s/chapter_start_" + folder + "_%s.tex";
    EXPECT_EQ(textOf(path.c_str(), "chapter start " + code + ": description"), areaPage[area - 1]) << code;
  }
  EXPECT_EQ(hxSampleAreaNameFault(hxSampleAtlases()), "");
}

Rows namesSecondHall() { return {hxSampleAreaNameRow(0, 0, 200, 40, "list", 1)}; }
Rows namesSecondHallOtherwise() {
  Rows rows = {hxSampleAreaNameRow(0, 0, 200, 40, "start", 1)};
  rows[0].text = "THE BELL TOWER";
  return rows;
}
Rows namesNoArea() { return {{0, 0, 200, 40, "start", hxSampleShowsCaption, "THE BELL TOWER"}}; }

TEST(SampleAtlas, RefusesAtlasesCallingOneAreaByTwoNames) {
  struct Case {
    const char* what;
    std::vector<hxSampleAtlas> atlases;
    const char* refusal;  // a part of the reason, or empty when they agree
  };
  const Case cases[] = {
      {"one name in both", {{"a.tex", 256, namesSecondHall}, {"b.tex", 256, namesSecondHall}}, ""},
      {"another name in the second",
       {{"a.tex", 256, namesSecondHall}, {"b.tex", 256, namesSecondHallOtherwise}},
       "the area 1-2 is \"THE SECOND HALL\" in a.tex but \"THE BELL TOWER\" in b.tex"},
      {"a caption naming no area", {{"a.tex", 256, namesSecondHall}, {"b.tex", 256, namesNoArea}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string refusal = hxSampleAreaNameFault(c.atlases);
    if (!*c.refusal)
      EXPECT_EQ(refusal, "");
    else
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
  }
}

// A filtered read at a caption's edge takes half of the texels just outside it: those no row
// covers are clear (across the atlas's edge too, where the samplers wrap), so no dark line frames
// the words; texels farther off, and those a read at another kind of row's edge takes (a sample
// texel in the corner reads the other three corners), stay the background.
TEST(SampleAtlas, TheTexelsRoundACaptionAreClear) {
  Image image(1, 1);
  const Rows rows = {{20, 24, 60, 44, "caption", hxSampleShowsCaption, "GO"},
                     {0, 0, 16, 16, "corner caption", hxSampleShowsCaption, "S"},
                     {30, 48, 50, 62, "mark", hxSampleShowsIcon, "up"},
                     {64, 64, 64, 64, "sample texel", hxSampleShowsStrip, "", false, {38, 44, 62, 255}}};
  ASSERT_EQ(hxSampleDrawAtlas("t.tex", 64, rows, 0, &image), "");
  struct Texel {
    uint32_t x, y;
    bool clear;
  };
  const Texel texels[] = {{19, 30, true},  {60, 30, true},  {40, 23, true},  {40, 44, true},  {63, 4, true},
                          {4, 63, true},   {63, 0, false},  {0, 63, false},  {62, 4, false},  {61, 30, false}, {40, 45, false},
                          {29, 55, false}, {40, 62, false}};
  for (const Texel& t : texels) {
    SCOPED_TRACE(std::to_string(t.x) + ", " + std::to_string(t.y));
    const Rgba c = image.at(t.x, t.y);
    if (t.clear) {
      EXPECT_EQ(c.a, 0);
    } else {
      EXPECT_EQ(c.r, hxSampleAtlasBackground.r);
      EXPECT_EQ(c.a, 255);
    }
  }
}

// A row the screens stand further right in the other languages keeps the marked copies' words to
// the part that stays where the English row stands; the English words use the whole row.
TEST(SampleAtlas, AShiftedRowsMarkedCopiesKeepTheirWordsLeftOfTheShift) {
  hxSampleAtlasRow row = {818, 6, 1015, 46, "confirm", hxSampleShowsCaption, "CONFIRM"};
  row.shift = 120;
  for (int language = 0; language < 3; ++language) {
    SCOPED_TRACE(language);
    Image image(1, 1);
    ASSERT_EQ(hxSampleDrawAtlas("f_%s.tex", 1024, {row}, language, &image), "");
    uint32_t right = 0;
    for (uint32_t y = 6; y < 46; ++y)
      for (uint32_t x = 818; x < 1015; ++x)
        if (image.at(x, y).a != 0) right = x > right ? x : right;
    if (language == 0)
      EXPECT_GT(right, 1015u - 120u) << "the English words are centred in the whole row";
    else
      EXPECT_LT(right, 1015u - 120u) << "the marked copy's words stay left of the shift";
  }
}

// A written atlas's texels: a one-mip R8G8B8A8 texture file ends with them (empty when the file
// is shorter).
std::vector<uint8_t> writtenTexels(const std::string& package, const std::string& path, size_t side) {
  const std::vector<uint8_t> file = readFileBytes(package + "/" + path + "_win_d3d");
  if (file.size() < side * side * 4) return {};
  return std::vector<uint8_t>(file.end() - std::ptrdiff_t(side * side * 4), file.end());
}

// The glyph height a caption shows in its rectangle: the longest run of white texels (the outline
// left out) down any column, a letter's stem (a comma's tail reaches below the line, never above a
// stem's length).
size_t stemHeight(const std::vector<uint8_t>& texels, size_t side, double x0, double y0, double x1, double y1) {
  size_t longest = 0;
  for (size_t x = size_t(x0); x < size_t(x1); ++x)
    for (size_t y = size_t(y0), run = 0; y < size_t(y1); ++y) {
      const uint8_t* p = texels.data() + (y * side + x) * 4;
      run = p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  return longest;
}

// The heights of a group of captions agree within a texel, and none is empty.
void expectOneHeight(const std::vector<size_t>& heights, const std::string& listed) {
  ASSERT_FALSE(heights.empty());
  EXPECT_GT(*std::min_element(heights.begin(), heights.end()), 0u) << listed;
  EXPECT_LE(*std::max_element(heights.begin(), heights.end()) - *std::min_element(heights.begin(), heights.end()), 1u)
      << "glyph heights in texels:" << listed;
}

// The dialog box shows a family's sentences one after another, so every sentence of a family, in
// each language's written atlas, shows glyphs of one height within a texel. A short sentence set
// as large as its own row allows would stand about twice as tall as those wrapped onto two lines.
TEST(SampleAtlas, EverySentenceOfADialogFamilyShowsGlyphsOfOneHeight) {
  const std::string package = sharedSamplePackage();
  ASSERT_FALSE(package.empty());
  const size_t side = hxSampleDialogSide;
  for (const hxSampleDialogFamily& family : hxSampleDialogFamilies()) {
    const std::vector<hxSampleSentence> sentences = family.sentences();
    const std::string named = hxSampleDialogAtlasPath(family.image);
    for (int language = 0; language < 3; ++language) {
      const std::string path = hxSampleAtlasPath({named.c_str(), hxSampleDialogSide, nullptr}, language);
      SCOPED_TRACE(path);
      const std::vector<uint8_t> texels = writtenTexels(package, path, side);
      ASSERT_FALSE(texels.empty());
      std::vector<size_t> heights;
      std::string all;
      for (size_t i = 0; i < sentences.size(); ++i) {
        const hxSampleSentenceRect r = hxSampleSentenceRectangle(i);
        heights.push_back(stemHeight(texels, side, r.x0, r.y0, r.x1, r.y1));
        all += "\n  " + std::string(sentences[i].text) + ": " + std::to_string(heights.back());
      }
      expectOneHeight(heights, all);
    }
  }
}

// The main menu shows a page's descriptions in one place, the selected entry's, and sets those of
// the main and options pages beside their lists at one scale: in each language's written caption
// atlas, the main and options pages' descriptions show glyphs of one height within a texel, and
// so do the difficulty page's. A short description set as large as its row allows stood a third
// taller than a long one beside the same list.
TEST(SampleAtlas, EachMenuPagesDescriptionsShowGlyphsOfOneHeight) {
  const std::string package = sharedSamplePackage();
  ASSERT_FALSE(package.empty());
  const char* named = "action/UI/main_menu_text_%s_1/main_menu_text_%s_1.tex";
  const size_t side = 1024;
  const std::vector<hxSampleAtlasRow> rows = hxSampleMainMenuTextRows();
  using Group = bool (*)(const std::string& serves);
  const Group groups[2] = {
      [](const std::string& serves) {  // beside the main and options pages' lists
        return (serves.rfind("main page: ", 0) == 0 || serves.rfind("options page: ", 0) == 0) &&
               serves.find("description") != std::string::npos;
      },
      [](const std::string& serves) { return serves == "difficulty page: description"; }};
  for (int language = 0; language < 3; ++language) {
    const std::string path = hxSampleAtlasPath({named, 1024, nullptr}, language);
    SCOPED_TRACE(path);
    const std::vector<uint8_t> texels = writtenTexels(package, path, side);
    ASSERT_FALSE(texels.empty());
    for (const Group inGroup : groups) {
      std::vector<size_t> heights;
      std::string all;
      for (const hxSampleAtlasRow& row : rows) {
        if (!inGroup(row.serves)) continue;
        heights.push_back(stemHeight(texels, side, row.x0, row.y0, row.x1, row.y1));
        all += "\n  " + row.text + ": " + std::to_string(heights.back());
      }
      EXPECT_GE(heights.size(), 5u) << all;
      expectOneHeight(heights, all);
    }
  }
}

// Each difficulty's line on the difficulty page says what that difficulty changes, so no two of
// the five say the same.
TEST(SampleAtlas, NoTwoDifficultiesDescribeThemselvesAlike) {
  std::vector<std::string> lines;
  for (const hxSampleAtlasRow& row : hxSampleMainMenuTextRows())
    if (row.serves == "difficulty page: description") lines.push_back(row.text);
  ASSERT_EQ(lines.size(), 5u);
  for (size_t i = 0; i < lines.size(); ++i)
    for (size_t j = 0; j < i; ++j) EXPECT_NE(lines[i], lines[j]) << "difficulties " << j << " and " << i;
}

}  // namespace
