// The screens' atlas tables: what the generator refuses to draw, and how a turned caption lies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
