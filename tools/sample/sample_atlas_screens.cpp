// The chapter-start, cut-scene pause and unlock screens' atlases. The chapter-start atlases are
// those of the first chapter's four areas and of area 2-1, whose screen says the sample ends
// there.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tools/sample/sample_ai.h"
#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_atlas_tables.h"
#include "tools/sample/sample_boss.h"
#include "tools/sample/sample_combat.h"

namespace {

constexpr hxSampleShows C = hxSampleShowsCaption;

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
    {hxSampleCheckpointTemplate, 1.4f, 0, {255, 235, 120, 255}, true},
};
const PlanShape* planShapeOf(const char* templatePath) {
  for (const PlanShape& shape : kPlanShapes)
    if (std::strcmp(shape.templatePath, templatePath) == 0) return &shape;
  return nullptr;
}

// The band the plan keeps to, in the picture rectangle's 1/256 units.
constexpr double kPlanLeft = 78, kPlanTop = 28, kPlanRight = 200, kPlanBottom = 87;

bool paintPlan(Image* image, const hxSampleAtlasRow& row, const std::vector<hxSampleLevelEntry>& entries) {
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

template <int Area>
bool paintAreaPlan(Image* image, const hxSampleAtlasRow& row, int) {
  for (const hxSampleArea& area : hxSampleAreas())
    if (area.number == Area) return paintPlan(image, row, area.entries());
  return true;
}

// Area 2-1 is not in the package: its picture is the gate the chapter ends at, shut, its bars
// across the band the plans use.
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

// An area's picture behind the chapter start, in 1/256 units of a 1024-texel atlas.
std::vector<hxSampleAtlasRow> areaPicture(const std::string& area, hxSamplePainter paint) {
  hxSampleAtlasRow row{0, 0, 204, 115, "chapter start " + area + ": the area's picture", hxSampleShowsPicture, "",
                       false, {}, paint};
  row.unit = 256;
  return {row};
}

// The area's number beside the chapter title and its name as the description (slot: see
// hxSampleAreaNames).
std::vector<hxSampleAtlasRow> areaCaptions(const std::string& area, const char* number, int slot) {
  std::vector<hxSampleAtlasRow> rows = {hxSampleNarrow({0, 0, 47, 25, "chapter start " + area + ": number", C, number}),
                                        hxSampleAreaNameRow(0, 31, 158, 63, "chapter start " + area + ": description", slot)};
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

std::vector<hxSampleAtlasRow> hxSampleChapterStart11Rows() { return areaPicture("1-1", paintAreaPlan<1>); }
std::vector<hxSampleAtlasRow> hxSampleChapterStart12Rows() { return areaPicture("1-2", paintAreaPlan<2>); }
std::vector<hxSampleAtlasRow> hxSampleChapterStart13Rows() { return areaPicture("1-3", paintAreaPlan<3>); }
std::vector<hxSampleAtlasRow> hxSampleChapterStart14Rows() { return areaPicture("1-4", paintAreaPlan<4>); }
std::vector<hxSampleAtlasRow> hxSampleChapterStart21Rows() { return areaPicture("2-1", paintShutGate); }

std::vector<hxSampleAtlasRow> hxSampleChapterStart11TextRows() { return areaCaptions("1-1", "1-1", 0); }
std::vector<hxSampleAtlasRow> hxSampleChapterStart12TextRows() { return areaCaptions("1-2", "1-2", 1); }
std::vector<hxSampleAtlasRow> hxSampleChapterStart13TextRows() { return areaCaptions("1-3", "1-3", 2); }
std::vector<hxSampleAtlasRow> hxSampleChapterStart14TextRows() { return areaCaptions("1-4", "1-4", 3); }
// The package holds no chapter 2: its first chapter start keeps the area's number beside the
// chapter title and says in the description's place that the sample ends there, in an atlas of
// 1024 texels so that the words read large.
std::vector<hxSampleAtlasRow> hxSampleChapterStart21TextRows() {
  std::vector<hxSampleAtlasRow> rows = {{0, 0, 47, 25, "chapter start 2-1: number", C, "2-1"},
                                        {0, 31, 158, 63, "chapter start 2-1: the sample's end", C,
                                         "END OF THE SAMPLE"}};
  for (hxSampleAtlasRow& row : rows) row.unit = 256;
  return rows;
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
