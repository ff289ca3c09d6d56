// SMAA (subpixel morphological antialiasing), orthogonal patterns only, in three passes from one
// source; every pass reads SMAA_PIXEL_SIZE (1 / W, 1 / H of the edge target) from b10, which the
// edge pass binds on both stages and leaves bound for the other two:
//   PASS=0  smaaEdgeDetection: t15 the colour image (linear, through its sRGB view). A pixel gets
//           an edge on its left (r) or top (g) side where the luma of the display colours of it
//           and of that neighbour differ by at least 0.1; a pixel with neither is discarded, so
//           that the stencil marks exactly the pixels written.
//   PASS=1  smaaWeightCalculation: t15 edges, t16 the area table, t17 the search table
//           (tools/content/smaa_tables.h). For each edge of the pixel: the distances to the
//           edge's two ends (the search table decodes two pixels per fetch), the crossing
//           patterns at the ends, and from the area table the coverage on both sides. Out: r the
//           weight with which this pixel takes its top neighbour's colour, g the one with which
//           the top neighbour takes this pixel's, b and a the same for the left neighbour.
//   PASS=2  smaaNeighborBlending: t15 the colour image (linear), t16 weights. Each pixel blends
//           with its two neighbours along the axis whose weights are larger, in linear light;
//           with no weights it is the input unchanged (also when the tables are missing: their
//           null views read 0, and so do the weights).
#include "common/hx_common.hlsli"
#include "../../tools/content/smaa_sizes.h"

cbuffer HxSmaa : register(b10) {  // 16 bytes; bytes 8-15 are not written
  float2 SMAA_PIXEL_SIZE;
};

// The quad's uv and the pixel it covers (x + 0.5, y + 0.5 at pixel centres).
struct SmaaVsOut {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
  float2 pixel : TEXCOORD1;
};

SmaaVsOut vsMain(HxQuadIn i) {
  SmaaVsOut o;
  o.pos = float4(i.pos, 1);
  o.uv = i.uv;
  o.pixel = i.uv / SMAA_PIXEL_SIZE;
  return o;
}

// The size in pixels of every target the three passes read and write (that of the edge target).
int2 imageSize() {
  return int2(round(1.0 / SMAA_PIXEL_SIZE));
}

#if PASS == 0

Texture2D colorTex : register(t15);

static const float kThreshold = 0.1;

float lumaAt(float2 uv) {
  const float3 c = hxLinearToSrgb(saturate(hxFinite(colorTex.SampleLevel(s3, uv, 0)).rgb));
  return dot(c, float3(0.2126, 0.7152, 0.0722));
}

float4 psMain(SmaaVsOut i) : SV_Target {
  const float l = lumaAt(i.uv);
  const float left = lumaAt(i.uv - float2(SMAA_PIXEL_SIZE.x, 0));
  const float top = lumaAt(i.uv - float2(0, SMAA_PIXEL_SIZE.y));
  const float2 edges = step(kThreshold, abs(l - float2(left, top)));
  if (edges.x + edges.y == 0) discard;
  return float4(edges, 0, 0);
}

#elif PASS == 1

Texture2D edgesTex : register(t15);
Texture2D areaTex : register(t16);
Texture2D searchTex : register(t17);

// The edge bits of pixel p, 0 outside the image.
float2 edgesAt(int2 p, int2 size) {
  if (any(p < 0) || any(p >= size)) return 0;
  return edgesTex.Load(int3(p, 0)).rg;
}

// The crossing bit of an edge along a row (the top edge, g) is the left edge (r), and the other
// way round for an edge along a column.
bool crossingAt(int2 p, int2 size, bool row) {
  const float2 e = edgesAt(p, size);
  return (row ? e.r : e.g) > 0.5;
}

// What a fetch covering two pixels says (the search codes of the table).
int searchCode(float2 fetched, bool row, int table) {
  const float2 alongCrossing = saturate(row ? fetched.gr : fetched.rg);
  const int2 code = int2(round(alongCrossing * 4));
  return int(round(searchTex.Load(int3(table * HX_SMAA_SEARCH_CODES + code.x, code.y, 0)).r * 3));
}

// From p along dir (table 0 towards the edge's start, 1 towards its end): x the distance to the
// edge's last pixel that way, y 1 when the edge stops there, 0 when the search ran out of steps
// or reached the image's border (no crossing pattern at that end).
int2 search(int2 p, int2 dir, bool row, int table, int2 size) {
  const int room = row ? (dir.x < 0 ? p.x : size.x - 1 - p.x) : (dir.y < 0 ? p.y : size.y - 1 - p.y);
  if (table == 0 && crossingAt(p, size, row)) return int2(0, 1);
  int d = 0;
  int found = 0;
  for (int i = 0; i < HX_SMAA_SEARCH_STEPS; ++i) {
    // The near pixel weighted 3/4, the far one 1/4.
    const float2 at = float2(p + dir * (d + 1)) + 0.5 + 0.25 * float2(dir);
    const int code = searchCode(edgesTex.SampleLevel(s2, at * SMAA_PIXEL_SIZE, 0).rg, row, table);
    d += min(code, 2);
    if (code < 3) {
      found = 1;
      break;
    }
  }
  if (d > room) return int2(room, 0);
  return int2(d, found);
}

// The crossing pattern where the edge ends next to pixel p, the crossing edges lying on
// boundary pixels b (side B) and b + sideA.
int crossingPattern(int2 b, int2 sideA, int2 size, bool row) {
  return (crossingAt(b, size, row) ? 1 : 0) + (crossingAt(b + sideA, size, row) ? 2 : 0);
}

// The coverage (side A, side B) of pixel p by the silhouette behind its edge along a row (its top
// edge) or a column (its left edge).
float2 coverage(int2 p, bool row, int2 size) {
  const int2 axis = row ? int2(1, 0) : int2(0, 1);
  const int2 sideA = row ? int2(0, -1) : int2(-1, 0);
  const int2 toStart = search(p, -axis, row, 0, size);
  const int2 toEnd = search(p, axis, row, 1, size);
  const int start = toStart.y ? crossingPattern(p - axis * toStart.x, sideA, size, row) : 0;
  const int end = toEnd.y ? crossingPattern(p + axis * (toEnd.x + 1), sideA, size, row) : 0;
  const int2 texel = int2(start, end) * HX_SMAA_AREA_TILE + int2(toStart.x, toEnd.x);
  return areaTex.Load(int3(texel, 0)).rg;
}

float4 psMain(SmaaVsOut i) : SV_Target {
  const int2 size = imageSize();
  const int2 p = int2(floor(i.pixel));
  const float2 e = edgesAt(p, size);
  float4 weights = 0;
  if (e.g > 0.5) weights.rg = coverage(p, true, size).yx;
  if (e.r > 0.5) weights.ba = coverage(p, false, size).yx;
  return saturate(hxFinite(weights));
}

#else

Texture2D colorTex : register(t15);
Texture2D weightsTex : register(t16);

float4 weightsAt(int2 p, int2 size) {
  if (any(p >= size)) return 0;
  return weightsTex.Load(int3(p, 0));
}

float4 psMain(SmaaVsOut i) : SV_Target {
  const int2 size = imageSize();
  const int2 p = int2(floor(i.pixel));
  const float4 own = weightsAt(p, size);
  const float top = own.r, left = own.b;
  const float bottom = weightsAt(p + int2(0, 1), size).g;
  const float right = weightsAt(p + int2(1, 0), size).a;
  const bool vertical = top + bottom >= left + right;
  const float2 weights = vertical ? float2(top, bottom) : float2(left, right);
  const float2 step = vertical ? float2(0, SMAA_PIXEL_SIZE.y) : float2(SMAA_PIXEL_SIZE.x, 0);
  const float4 c = colorTex.SampleLevel(s3, i.uv, 0);
  const float4 before = colorTex.SampleLevel(s3, i.uv - step, 0);
  const float4 after = colorTex.SampleLevel(s3, i.uv + step, 0);
  return saturate(hxFinite(c * (1 - weights.x - weights.y) + before * weights.x + after * weights.y));
}

#endif
