// The chapter-start, cut-scene pause and unlock screens' atlases. The chapter-start atlases are
// derived from the area records: each area's picture and captions, and those of the area the
// game plays after the last one, whose screen says the sample ends there.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "action/data/level_table.h"
#include "tools/sample/sample_ai.h"
#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_atlas_tables.h"
#include "tools/sample/sample_boss.h"
#include "tools/sample/sample_combat.h"

namespace {

constexpr hxSampleShows Cap = hxSampleShowsCaption;

// The chapter starts' pictures are plans of the areas' levels, drawn from the same entries the
// level files are written from, seen from above with north (+z) to the right: the floor's
// checker, the walls and the crates, and the characters as discs in their coats' colours (the
// player's start blue, the enemies red, the boss violet and larger, the companion green), the
// checkpoint as a golden post. The screen darkens the picture to a third and covers its top and
// bottom fifths with the rule strips, so the plan keeps to the band between them, right of the
// captions.
struct PlanShape {
  const char* templatePath;
  float sizeX, sizeZ;  // the footprint along the entity's own x and z axes; 0: a disc of sizeX
  Rgba colour;
  bool figure;  // drawn over the walls with a dark rim
};
const PlanShape kPlanShapes[] = {
    {hxSampleFloorTemplate, 2 * hxSampleArenaHalf, 2 * hxSampleArenaHalf, {235, 220, 190, 255}, false},
    {hxSampleWallTemplate, 2 * hxSampleArenaHalf + 2 * hxSampleWallThickness, hxSampleWallThickness,
     {255, 255, 255, 255}, false},
    {hxSampleBendTemplate, hxSampleBendLength, hxSampleWallThickness, {255, 255, 255, 255}, false},
    {hxSampleCrateTemplate, hxSampleCrateSide, hxSampleCrateSide, {255, 180, 100, 255}, false},
    {hxSampleStartTemplate, 2.0f, 0, {140, 190, 255, 255}, true},
    {hxSampleEnemyTemplate, 2.0f, 0, {255, 110, 100, 255}, true},
    {hxSampleGruntTemplate, 2.0f, 0, {255, 110, 100, 255}, true},
    {hxSampleBossTemplate, 3.0f, 0, {220, 150, 255, 255}, true},
    {hxSampleCompanionTemplate, 2.0f, 0, {150, 255, 170, 255}, true},
    {hxSamplePostTemplate, 1.4f, 0, {255, 235, 120, 255}, true},
};
const PlanShape* planShapeOf(const char* templatePath) {
  for (const PlanShape& shape : kPlanShapes)
    if (std::strcmp(shape.templatePath, templatePath) == 0) return &shape;
  return nullptr;
}

// The band the plan keeps to, in the picture rectangle's 1/256 units.
constexpr double kPlanLeft = 78, kPlanTop = 28, kPlanRight = 200, kPlanBottom = 87;

bool paintPlan(Image* image, const hxSampleAtlasRow& row, const hxSampleArea& area) {
  const std::vector<hxSampleLevelEntry> entries = hxSampleAreaEntries(area);
  const double k = row.unit > 0 ? image->width() / row.unit : 1;
  const Rgba ground = {90, 88, 100, 255};
  image->rect(int64_t(row.x0 * k), int64_t(row.y0 * k), int64_t(row.x1 * k), int64_t(row.y1 * k), ground);
  // The floors' extent, a wall's thickness around it.
  double minX = 1e9, maxX = -1e9, minZ = 1e9, maxZ = -1e9;
  for (const hxSampleLevelEntry& e : entries) {
    if (std::strcmp(e.templatePath, hxSampleFloorTemplate) != 0) continue;
    const double x = e.matrix.m[12], z = e.matrix.m[14], h = hxSampleArenaHalf + hxSampleWallThickness;
    minX = std::min(minX, x - h), maxX = std::max(maxX, x + h), minZ = std::min(minZ, z - h), maxZ = std::max(maxZ, z + h);
  }
  if (minX > maxX) return true;
  // Texels per metre; z runs right, x up.
  const double scale = std::min((kPlanRight - kPlanLeft) * k / (maxZ - minZ), (kPlanBottom - kPlanTop) * k / (maxX - minX));
  const double cu = (kPlanLeft + kPlanRight) / 2 * k, cv = (kPlanTop + kPlanBottom) / 2 * k;
  const double mz = (minZ + maxZ) / 2, mx = (minX + maxX) / 2;
  const auto u = [&](double z) { return cu + (z - mz) * scale; };
  const auto v = [&](double x) { return cv - (x - mx) * scale; };
  // An entity's footprint: the texels whose point lies within its box on its own axes.
  const auto box = [&](const hxSampleLevelEntry& e, const PlanShape& shape, double grow, Rgba colour, bool checker) {
    const double ex = e.matrix.m[12], ez = e.matrix.m[14];
    const double ax = e.matrix.m[0], az = e.matrix.m[2];  // the entity's x axis on the ground
    const double hx = shape.sizeX / 2 + grow, hz = shape.sizeZ / 2 + grow, reach = std::sqrt(hx * hx + hz * hz);
    for (int64_t ty = int64_t(v(ex + reach)); ty <= int64_t(v(ex - reach)) + 1; ++ty)
      for (int64_t tx = int64_t(u(ez - reach)); tx <= int64_t(u(ez + reach)) + 1; ++tx) {
        const double wz = mz + (tx + 0.5 - cu) / scale, wx = mx - (ty + 0.5 - cv) / scale;
        const double dx = wx - ex, dz = wz - ez;
        const double along = dx * ax + dz * az, across = -dx * az + dz * ax;
        if (std::fabs(along) > hx || std::fabs(across) > hz) continue;
        const bool dark = checker && (int64_t(std::floor(wx / 2)) + int64_t(std::floor(wz / 2))) % 2 != 0;
        image->set(tx, ty, dark ? Rgba{uint8_t(colour.r * 3 / 4), uint8_t(colour.g * 3 / 4), uint8_t(colour.b * 3 / 4), 255}
                                : colour);
      }
  };
  for (int pass = 0; pass < 3; ++pass) {
    for (const hxSampleLevelEntry& e : entries) {
      const PlanShape* shape = planShapeOf(e.templatePath);
      if (!shape) continue;
      const bool floor = shape->templatePath == hxSampleFloorTemplate;
      if (pass == 0 && floor) box(e, *shape, 0, shape->colour, true);
      if (pass == 1 && !floor && !shape->figure) box(e, *shape, 0, shape->colour, false);
      if (pass == 2 && shape->figure) {
        const double r = shape->sizeX / 2, x = e.matrix.m[12], z = e.matrix.m[14];
        image->disc(u(z - r) - 1.5 * k, v(x + r) - 1.5 * k, u(z + r) + 1.5 * k, v(x - r) + 1.5 * k, {20, 20, 26, 255});
        image->disc(u(z - r), v(x + r), u(z + r), v(x - r), shape->colour);
      }
    }
  }
  return true;
}

// The plan of the row's area slot.
bool paintAreaPlan(Image* image, const hxSampleAtlasRow& row, int) {
  for (const hxSampleArea& area : hxSampleAreas())
    if (hxSampleAreaSlot(area) == row.area) return paintPlan(image, row, area);
  return true;
}

// The area after the last record is not in the package: its picture is the gate the sample ends
// at, shut, its bars across the band the plans use.
bool paintShutGate(Image* image, const hxSampleAtlasRow& row, int) {
  const double k = row.unit > 0 ? image->width() / row.unit : 1;
  image->rect(int64_t(row.x0 * k), int64_t(row.y0 * k), int64_t(row.x1 * k), int64_t(row.y1 * k), {40, 40, 50, 255});
  const double left = 110 * k, right = 180 * k, top = kPlanTop * k, bottom = (kPlanBottom + 10) * k;
  image->disc(left, top - 10 * k, right, top + 30 * k, {120, 115, 105, 255});  // the arch
  image->rect(int64_t(left), int64_t(top + 10 * k), int64_t(right), int64_t(bottom), {120, 115, 105, 255});
  image->disc(left + 6 * k, top - 4 * k, right - 6 * k, top + 24 * k, {12, 12, 16, 255});
  image->rect(int64_t(left + 6 * k), int64_t(top + 10 * k), int64_t(right - 6 * k), int64_t(bottom), {12, 12, 16, 255});
  for (double x = left + 10 * k; x < right - 8 * k; x += 8 * k)
    image->rect(int64_t(x), int64_t(top - 2 * k), int64_t(x + 2 * k), int64_t(bottom), {150, 150, 160, 255});
  for (double y : {top + 20 * k, top + 45 * k})
    image->rect(int64_t(left + 6 * k), int64_t(y), int64_t(right - 6 * k), int64_t(y + 2 * k), {150, 150, 160, 255});
  return true;
}

// An area's picture behind the chapter start, in 1/256 units of a 1024-texel atlas (slot: the
// area the painter draws, -1 none).
std::vector<hxSampleAtlasRow> areaPicture(const std::string& label, hxSamplePainter paint, int slot) {
  hxSampleAtlasRow row{0, 0, 204, 115, "chapter start " + label + ": the area's picture", hxSampleShowsPicture, "",
                       false, {}, paint};
  row.unit = 256;
  row.area = slot;
  return {row};
}

// The area's number beside the chapter title and its name as the description.
std::vector<hxSampleAtlasRow> areaCaptions(const std::string& label, int slot) {
  std::vector<hxSampleAtlasRow> rows = {hxSampleNarrow({0, 0, 47, 25, "chapter start " + label + ": number", Cap, label}),
                                        hxSampleAreaNameRow(0, 31, 158, 63, "chapter start " + label + ": description", slot)};
  rows[0].inset = 2;
  return rows;
}

// The atlas of a chapter start's screen: its picture (no suffix) or its caption family ("_%s").
std::string chapterStartPath(int chapter, int number, const char* suffix) {
  const std::string screen = hxSampleChapterStartScreen(chapter, number) + suffix;
  return "action/UI/chapter_start/" + screen + "/" + screen + ".tex";
}

// The package holds no area past the last record: the chapter start of the area the game plays
// next keeps the area's number beside the chapter title and says in the description's place that
// the sample ends there, in an atlas of 1024 texels so that the words read large.
std::vector<hxSampleAtlasRow> endCaptions(const std::string& label) {
  std::vector<hxSampleAtlasRow> rows = {{0, 0, 47, 25, "chapter start " + label + ": number", Cap, label},
                                        {0, 31, 158, 63, "chapter start " + label + ": the sample's end", Cap,
                                         "END OF THE SAMPLE"}};
  for (hxSampleAtlasRow& row : rows) row.unit = 256;
  return rows;
}

// The level-table row of the area the game plays after the last record, or null.
const hxLevelRow* areaAfterTheSample() {
  if (hxSampleAreas().empty() || hxSampleAreaLevelIndex(hxSampleAreas().back()) < 0) return nullptr;
  for (int32_t index = hxSampleAreaLevelIndex(hxSampleAreas().back()) + 1; index < hxLevelCount; ++index) {
    const hxLevelRow* row = hxGetLevelRow(index);
    if (row->kind == hxGameStateKind::Combat) return row;
  }
  return nullptr;
}

}  // namespace

void hxSampleAddChapterStartAtlases(std::vector<hxSampleAtlas>* atlases) {
  for (const hxSampleArea& area : hxSampleAreas()) {
    const std::string label = hxSampleAreaLabel(area.chapter, area.number);
    const int slot = hxSampleAreaSlot(area);
    atlases->push_back({hxSampleKeep(chapterStartPath(area.chapter, area.number, "")), 1024,
                        [label, slot] { return areaPicture(label, paintAreaPlan, slot); }});
    atlases->push_back({hxSampleKeep(chapterStartPath(area.chapter, area.number, "_%s")), 256,
                        [label, slot] { return areaCaptions(label, slot); }});
  }
  if (const hxLevelRow* next = areaAfterTheSample()) {
    const std::string label = hxSampleAreaLabel(next->chapter, next->area);
    atlases->push_back({hxSampleKeep(chapterStartPath(next->chapter, next->area, "")), 1024,
                        [label] { return areaPicture(label, paintShutGate, -1); }});
    atlases->push_back({hxSampleKeep(chapterStartPath(next->chapter, next->area, "_%s")), 1024,
                        [label] { return endCaptions(label); }});
  }
}

// The chapter start's rule strip, 1/256: the screen stretches the one column x = 0 across its
// width, so that column is a vertical band.
std::vector<hxSampleAtlasRow> hxSampleChapterStartStripRows() {
  return {{0, 0, 0, 256, "chapter start horL and horU: the rule", hxSampleShowsStrip, "band", false,
           {230, 200, 140, 255}}};
}

// The chapter-start caption family, 1/1024: the chapter title (cut in 1/256 units) and the three
// choices' captions and descriptions.
std::vector<hxSampleAtlasRow> hxSampleChapterStartCommonRows() {
  return {
      {0, 314, 281, 409, "chapter start: chapter title", Cap, "CHAPTER"},
      {0, 7, 160, 45, "chapter start: start", Cap, "START"},
      {0, 208, 550, 256, "chapter start: start's description", Cap, "BEGIN THE AREA"},
      {0, 54, 160, 101, "chapter start: upgrade", Cap, "UPGRADE"},
      {0, 153, 550, 201, "chapter start: upgrade's description", Cap, "BUY SKILLS AND ITEMS"},
      {0, 102, 160, 148, "chapter start: menu", Cap, "MENU"},
      {0, 261, 550, 307, "chapter start: menu's description", Cap, "BACK TO THE MAIN MENU"},
  };
}

// The cut-scene pause menu's family, 1/256: its three captions and two descriptions (the third
// description is the combat pause menu's, in caption atlas 1).
std::vector<hxSampleAtlasRow> hxSampleCutscenePauseRows() {
  return {
      {0, 2, 118, 35, "cut-scene pause: resume", Cap, "RESUME"},
      {0, 37, 118, 79, "cut-scene pause: main menu", Cap, "MAIN MENU"},
      {0, 81, 118, 124, "cut-scene pause: skip", Cap, "SKIP"},
      {0, 128, 256, 170, "cut-scene pause: skip's description", Cap, "SKIP THE SCENE"},
      {0, 171, 256, 204, "cut-scene pause: resume's description", Cap, "BACK TO THE SCENE"},
  };
}

// The unlock screen's lines, 1/1024, each the atlas's width over its rows. The screen shows a
// line at 0.9 and puts the fast-forward and slow-motion prompts on lines 5 and 6, 50 units square,
// within 210 units of the line's left or from 710 units on (texels below 234 or from 789): the
// words keep between them.
constexpr double kClearOfPrompts = 240;
std::vector<hxSampleAtlasRow> hxSampleUnlockTextRows() {
  return {
      {0, 0, 1024, 50, "unlock line 0", Cap, "EXTREME DIFFICULTY UNLOCKED"},
      {0, 50, 1024, 100, "unlock line 1", Cap, "PERFECT DIFFICULTY UNLOCKED"},
      {0, 103, 1024, 153, "unlock line 2", Cap, "NEW COSTUME: KNIGHT"},
      {0, 156, 1024, 196, "unlock line 3", Cap, "NEW COSTUME: PILGRIM"},
      {0, 211, 1024, 251, "unlock line 4", Cap, "NEW COSTUME: SHADOW"},
      {0, 274, 1024, 374, "unlock line 5: fast forward, between its two prompts", Cap,
       "FAST FORWARD UNLOCKED HOLD TO SPEED UP",
       false, {}, nullptr, 0, kClearOfPrompts},
      {0, 390, 1024, 490, "unlock line 6: slow motion, between its two prompts", Cap,
       "SLOW MOTION UNLOCKED HOLD TO SLOW DOWN",
       false, {}, nullptr, 0, kClearOfPrompts},
  };
}
