// The two lookup tables of the SMAA weight pass, computed from the technique's geometry and
// written as texture files (hxsample ships them). Orthogonal patterns only: no diagonal search
// and no corner rounding.
//
// An edge runs along a row (or column) boundary between side A (the row above, or the column to
// the left) and side B (the edge pixel's own row or column). At each of its two ends a crossing
// edge may stand on side A, on side B, on both or on neither (the crossing pattern). The
// silhouette behind the staircase starts at an end half a pixel into the side its crossing edge
// stands on (0 for neither or both) and:
//   - bends in opposite directions at the two ends (a Z): one straight line from end to end;
//   - otherwise (a U, an L, or flat): a line from each end to the edge's middle, at height 0.
// A pixel's coverage is the area between that line and the boundary over the pixel's span: the
// part on side A is the weight with which the side-A pixel takes the side-B colour, the part on
// side B the weight with which the side-B pixel takes the side-A colour.
//
// The search table decodes one bilinear fetch of the edge texture that covers two pixels along
// the edge (the near one weighted 3/4, the far one 1/4): per channel round(4 x value) is
// 3 x near + far. It gives how far the edge runs on through the pair.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gfx/format.h"
#include "tools/content/smaa_sizes.h"
#include "tools/content/texture_file.h"

constexpr uint32_t kSmaaSearchSteps = HX_SMAA_SEARCH_STEPS;
constexpr uint32_t kSmaaMaxDistance = HX_SMAA_MAX_DISTANCE;
constexpr uint32_t kSmaaAreaTile = HX_SMAA_AREA_TILE;
constexpr uint32_t kSmaaAreaSide = HX_SMAA_AREA_SIDE;
constexpr uint32_t kSmaaSearchCodes = HX_SMAA_SEARCH_CODES;
constexpr uint32_t kSmaaSearchWidth = HX_SMAA_SEARCH_WIDTH;
constexpr uint32_t kSmaaSearchHeight = HX_SMAA_SEARCH_HEIGHT;
static_assert(kSmaaMaxDistance == 2 * kSmaaSearchSteps, "each fetch covers two pixels");
static_assert(kSmaaAreaTile == kSmaaMaxDistance + 1 && kSmaaAreaSide == 4 * kSmaaAreaTile, "the area tiles");
static_assert(kSmaaSearchWidth == 2 * kSmaaSearchCodes && kSmaaSearchHeight == kSmaaSearchCodes, "the search tables");

// Crossing patterns at one end of an edge.
enum SmaaCrossing : uint32_t { SmaaCrossNone = 0, SmaaCrossB = 1, SmaaCrossA = 2, SmaaCrossBoth = 3 };

struct SmaaCoverage {
  double sideA = 0, sideB = 0;
};

// Where the silhouette starts at an end, in pixels towards side A.
inline double smaaEndHeight(uint32_t crossing) {
  return crossing == SmaaCrossA ? 0.5 : crossing == SmaaCrossB ? -0.5 : 0.0;
}

// Adds the area between the line (x0, h0)-(x1, h1) and height 0 over [lo, hi] to coverage.
inline void smaaAddLine(double x0, double h0, double x1, double h1, double lo, double hi, SmaaCoverage* coverage) {
  const double a = x0 > lo ? x0 : lo, b = x1 < hi ? x1 : hi;
  if (!(b > a)) return;
  auto height = [&](double x) { return h0 + (h1 - h0) * (x - x0) / (x1 - x0); };
  const double ha = height(a), hb = height(b);
  auto add = [&](double width, double h) {  // a piece whose mean height is h
    if (h > 0) coverage->sideA += width * h;
    if (h < 0) coverage->sideB -= width * h;
  };
  if ((ha >= 0) == (hb >= 0) || ha == 0 || hb == 0) {
    add(b - a, (ha + hb) / 2);
    return;
  }
  const double root = a + (b - a) * ha / (ha - hb);
  add(root - a, ha / 2);
  add(b - root, hb / 2);
}

// The coverage of the pixel that lies dStart pixels after the edge's first pixel and dEnd before
// its last, with the crossing patterns at the start and at the end.
inline SmaaCoverage smaaCoverage(uint32_t start, uint32_t end, uint32_t dStart, uint32_t dEnd) {
  const double length = double(dStart) + double(dEnd) + 1;
  const double h0 = smaaEndHeight(start), h1 = smaaEndHeight(end);
  const double lo = dStart, hi = double(dStart) + 1;
  SmaaCoverage c;
  if (h0 == -h1) {
    smaaAddLine(0, h0, length, h1, lo, hi, &c);
  } else {
    smaaAddLine(0, h0, length / 2, 0, lo, hi, &c);
    smaaAddLine(length / 2, 0, length, h1, lo, hi, &c);
  }
  return c;
}

inline uint8_t smaaUnorm(double v) {
  const double clamped = v < 0 ? 0 : v > 1 ? 1 : v;
  return uint8_t(std::lround(clamped * 255));
}

// The area table, R8G8: texel (start x tile + dStart, end x tile + dEnd) holds the coverage,
// side A in red and side B in green.
inline std::vector<uint8_t> smaaAreaTexels() {
  std::vector<uint8_t> texels(size_t(kSmaaAreaSide) * kSmaaAreaSide * 2);
  for (uint32_t start = 0; start < 4; ++start)
    for (uint32_t end = 0; end < 4; ++end)
      for (uint32_t dStart = 0; dStart < kSmaaAreaTile; ++dStart)
        for (uint32_t dEnd = 0; dEnd < kSmaaAreaTile; ++dEnd) {
          const SmaaCoverage c = smaaCoverage(start, end, dStart, dEnd);
          const size_t x = start * kSmaaAreaTile + dStart, y = end * kSmaaAreaTile + dEnd;
          texels[(y * kSmaaAreaSide + x) * 2] = smaaUnorm(c.sideA);
          texels[(y * kSmaaAreaSide + x) * 2 + 1] = smaaUnorm(c.sideB);
        }
  return texels;
}

// What one fetch of a pixel pair tells a search: the edge stops before the near pixel (0), runs
// through the near pixel only (1), through both and stops (2), or through both and on (3).
// along: the edge's own bit of each pixel; crossing: the bit of the crossing edge on the pixel's
// side of the boundary that faces the start of the edge. Going towards the start, a pixel's
// crossing bit ends the edge after that pixel; going towards the end, before it.
enum SmaaSearchCode : uint8_t { SmaaStopBefore = 0, SmaaStopAfterNear = 1, SmaaStopAfterFar = 2, SmaaGoOn = 3 };

inline uint8_t smaaSearchCode(bool towardsEnd, bool alongNear, bool alongFar, bool crossingNear, bool crossingFar) {
  if (towardsEnd) {
    if (!alongNear || crossingNear) return SmaaStopBefore;
    if (!alongFar || crossingFar) return SmaaStopAfterNear;
    return SmaaGoOn;
  }
  if (!alongNear) return SmaaStopBefore;
  if (crossingNear || !alongFar) return SmaaStopAfterNear;
  if (crossingFar) return SmaaStopAfterFar;
  return SmaaGoOn;
}

// The search table, R8: texel (table x codes + along code, crossing code), table 0 towards the
// start and 1 towards the end, holds the search code x 85. Code 2 of a channel (no pair of bits
// gives it) reads as a stop.
inline std::vector<uint8_t> smaaSearchTexels() {
  std::vector<uint8_t> texels(size_t(kSmaaSearchWidth) * kSmaaSearchHeight, 0);
  for (uint32_t table = 0; table < 2; ++table)
    for (uint32_t bits = 0; bits < 16; ++bits) {
      const bool alongNear = bits & 1, alongFar = bits & 2, crossingNear = bits & 4, crossingFar = bits & 8;
      const uint32_t x = table * kSmaaSearchCodes + 3 * alongNear + alongFar;
      const uint32_t y = 3 * crossingNear + crossingFar;
      texels[y * kSmaaSearchWidth + x] =
          uint8_t(85 * smaaSearchCode(table == 1, alongNear, alongFar, crossingNear, crossingFar));
    }
  return texels;
}

// A one-mip 2D texture file of the texels.
inline TextureFile smaaTableFile(uint32_t width, uint32_t height, uint32_t format, std::vector<uint8_t> texels) {
  TextureFile f;
  f.width = width;
  f.height = height;
  f.format = f.viewFormat = format;
  const uint32_t pitch = uint32_t(hxGpuFormatRowPitch(format, width));
  f.table = {{pitch, pitch * height, 0}};
  f.texels = std::move(texels);
  return f;
}

inline TextureFile smaaAreaTexture() {
  return smaaTableFile(kSmaaAreaSide, kSmaaAreaSide, hxGpuFormatR8G8Unorm, smaaAreaTexels());
}
inline TextureFile smaaSearchTexture() {
  return smaaTableFile(kSmaaSearchWidth, kSmaaSearchHeight, hxGpuFormatR8Unorm, smaaSearchTexels());
}
