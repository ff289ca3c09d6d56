// The temporal anti-aliasing combine: this frame's image (history cur) averaged with the two
// frames before it, each found again by reprojecting this frame's surface point into that
// frame's camera. ODD=1 is the program of odd layer frames, which the engine renders with the
// projection shifted by half a pixel right and up on the picture; the vertex program takes that
// shift out of the uv this frame's targets are read at.
//   1. The surface point: depth cur at that uv, back through the inverse projection and view
//      of this frame's (shifted) camera. Rebuilding and reprojecting are one matrix, and linear
//      in the point's clip position (x, y, depth, 1): the vertex program hands over the part of
//      x and y, interpolated, and the depth's row; the pixel adds depth x row and divides.
//   2. Its uv in the previous frames: through viewProjPrev and viewProjPrev2 (each already
//      holds that frame's own shift), so the shifted images fall half a pixel between texels
//      there and the bilinear read averages them: the edges' coverage.
//   3. The previous frame counts only where one of the four depths that read mixes (one
//      gather) says it saw the same surface (within 1 % of the view depth): a point uncovered
//      by something moving away is not painted with what covered it. The frame before has no
//      depth here; it counts only where the previous frame does (a point that frame did not see
//      is not trusted further back), so a history reset, whose cleared previous depth rejects
//      every surface point, leaves the frame alone.
//   4. Both histories are clamped to the range of this frame's five texels in a cross around
//      the output pixel, so a colour this frame does not show near the pixel cannot come back
//      from the history. Not the previous frame where the pixel is still: the frame before (of
//      this frame's parity) shows what this frame shows and the previous frame's four texels
//      lie on one surface. The previous frame has the other parity, and detail finer than a
//      pixel that only its samples hit lies outside this frame's range: clamped on one parity
//      and kept on the other, it would flicker on every frame. Something that moves changes
//      the pixel between the frame before and this one, or mixes surfaces in the read.
//   5. Weights 1/4 (this frame), 1/2 (the previous), 1/4 (the one before): the one before has
//      this frame's parity, so the even and the odd picture each count one half on every frame
//      and a still scene gives a still picture. (Equal thirds would alternate between two
//      thirds of one parity and two thirds of the other: every edge would flicker.) Without the
//      frame before, halves; without the previous frame, this frame alone.
//   6. The targets hold display colour (the bloom's combine encoded it): the colour targets are
//      read through sRGB-decoding views (register space 1), so the sampler decodes each texel
//      before it filters, and the output is encoded by its target (the srgb member): the mix,
//      the clamp and the average are all in linear light.
// A history whose uv leaves the picture, lies behind its camera or is not a number drops out.
// (A camera with near = far keeps its projection finite with depth terms 0: the point rebuilt
// through its inverse lies on the camera's own plane, behind every earlier camera's picture.)
#include "common/hx_common.hlsli"

#ifndef ODD
#define ODD 0
#endif

// The engine's temporal block (560 bytes, one buffer for both stages).
cbuffer HxTemporal : register(b10) {
  row_major float4x4 viewInvCurr;
  row_major float4x4 viewInvPrev;
  row_major float4x4 projInvCurr;
  row_major float4x4 projInvPrev;
  row_major float4x4 viewProjCurr;
  row_major float4x4 viewProjPrev;
  row_major float4x4 viewProjPrev2;
  float3 camPosCurr;
  float camProjACurr;  // f / (f - n)
  float3 camForwardCurr;
  float camProjBCurr;  // -n f / (f - n)
  float3 camPosPrev;
  float camProjAPrev;
  float3 camForwardPrev;
  float camProjBPrev;
  float3 viewRayHalfPxOffsetVSCurr;
  float padding0;
  float2 halfPxShift;          // (0.5 / W, -0.5 / H)
  float2 fullPxShift;          // (1 / W, -1 / H)
  float2 combinedHalfPxShift;  // not written by the engine
};

Texture2D historyCur : register(t15, space1);
Texture2D depthCur : register(t16);
Texture2D historyPrev : register(t17, space1);
Texture2D depthPrev : register(t18);
Texture2D historyPrev2 : register(t19, space1);

// A reprojection from this frame's clip space (x, y, depth, 1): clip x toFrame, whose w the
// rebuilt point's own w (clip x projInvCurr).w divides.
struct HxTemporalOut {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;     // the output pixel, as the unshifted frames see it
  float2 curUv : TEXCOORD1;  // the same point on this frame's targets
  float4 prevAt0 : TEXCOORD2;   // (x, y, 0, 1) x toPrev
  float4 prev2At0 : TEXCOORD3;  // (x, y, 0, 1) x toPrev2
  float2 wAt0 : TEXCOORD4;      // (x, y, 0, 1) x projInvCurr: w, and the depth's part of it
  nointerpolation float4 prevPerDepth : TEXCOORD5;   // row 2 of toPrev
  nointerpolation float4 prev2PerDepth : TEXCOORD6;  // row 2 of toPrev2
};

// Linear colour in, written encoded.
struct HxTemporalTarget {
  float4 srgb : SV_Target0;
};

HxTemporalOut vsMain(HxQuadIn i) {
  HxTemporalOut o;
  o.pos = float4(i.pos, 1);
  o.uv = i.uv;
#if ODD
  o.curUv = i.uv + halfPxShift;
#else
  o.curUv = i.uv;
#endif
  // The view inverse is affine: the point's w after it is the w before.
  const float4x4 toWorld = mul(projInvCurr, viewInvCurr);
  const float4x4 toPrev = mul(toWorld, viewProjPrev), toPrev2 = mul(toWorld, viewProjPrev2);
  const float4 clip = float4(o.curUv.x * 2.0 - 1.0, 1.0 - o.curUv.y * 2.0, 0.0, 1.0);
  o.prevAt0 = mul(clip, toPrev);
  o.prev2At0 = mul(clip, toPrev2);
  o.wAt0 = float2(mul(clip, projInvCurr).w, projInvCurr[2].w);
  o.prevPerDepth = toPrev[2];
  o.prev2PerDepth = toPrev2[2];
  return o;
}

// This frame's depths for the point: the texel under it on even frames (twice); on odd frames
// the point lies on the corner of four texels, whose colours the read there mixes: the nearest
// and the farthest of them.
float2 currentDepths(float2 curUv) {
#if ODD
  const float4 d = depthCur.GatherRed(s3, curUv);
  return float2(min(min(d.x, d.y), min(d.z, d.w)), max(max(d.x, d.y), max(d.z, d.w)));
#else
  return depthCur.SampleLevel(s3, curUv, 0).rr;
#endif
}

// Where the point at depth d lands on a frame's picture (uv) and its view depth there (clip w),
// from its clip position in that frame, c = at0 + d perDepth, and its own w. A w of 0 (a
// point that cannot be rebuilt) lands nowhere.
float3 reproject(float4 at0, float4 perDepth, float w, float d) {
  const float4 c = at0 + d * perDepth;
  const float2 ndc = c.xy / c.w;
  return w != 0.0 ? float3(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5, c.w / w) : float3(-1.0, -1.0, -1.0);
}

// 1 for a uv on the picture in front of the camera, else 0; a NaN anywhere fails every test.
float onPicture(float3 p) {
  return (p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0 && p.z > 0.0) ? 1.0 : 0.0;
}

// How the previous frame's four depths around uv (the texels a bilinear read there mixes) hold
// the reprojected view depth w: x = 1 when one holds it within 1 % (that frame saw the same
// surface there), y = 1 when all four lie within 5 % (the read mixes in no other surface).
float2 sameSurfaceBefore(float2 uv, float w) {
  const float4 off = abs(camProjBPrev / (depthPrev.GatherRed(s3, uv) - camProjAPrev) - w);
  return float2(any(off <= 0.01 * w) ? 1.0 : 0.0, all(off <= 0.05 * w) ? 1.0 : 0.0);
}

HxTemporalTarget psMain(HxTemporalOut i) {
  // This frame's colour and the range of the cross around the output pixel. On even frames
  // this frame's colour is the centre texel itself.
  const float3 centre = historyCur.SampleLevel(s3, i.uv, 0).rgb;
  const float3 left = historyCur.SampleLevel(s3, i.uv, 0, int2(-1, 0)).rgb;
  const float3 right = historyCur.SampleLevel(s3, i.uv, 0, int2(1, 0)).rgb;
  const float3 up = historyCur.SampleLevel(s3, i.uv, 0, int2(0, -1)).rgb;
  const float3 down = historyCur.SampleLevel(s3, i.uv, 0, int2(0, 1)).rgb;
#if ODD
  // The odd frame's point is the corner of the centre, right, upper and upper-right texels: their
  // mean is what a bilinear read there gives, for one texel read more than the cross.
  const float3 cur = (centre + right + up + historyCur.SampleLevel(s3, i.uv, 0, int2(1, -1)).rgb) * 0.25;
#else
  const float3 cur = centre;
#endif
  float3 lo = min(min(cur, centre), min(min(left, right), min(up, down)));
  float3 hi = max(max(cur, centre), max(max(left, right), max(up, down)));

  const float2 depths = currentDepths(i.curUv);
  const float w = i.wAt0.x + depths.x * i.wAt0.y;
  const float3 prev = reproject(i.prevAt0, i.prevPerDepth, w, depths.x);
  const float3 prev2 = reproject(i.prev2At0, i.prev2PerDepth, w, depths.x);
  float2 seen = onPicture(prev) > 0.0 ? sameSurfaceBefore(prev.xy, prev.z) : float2(0.0, 0.0);
#if ODD
  // The odd frame's corner may mix a near surface the previous (unshifted) frame does not show
  // at this point with the far one it does show; the even frame, reading this frame at the
  // corner, takes it whichever of the four it is. Both parities must agree for a still picture.
  if (seen.x == 0.0 && depths.y != depths.x) {
    const float3 far = reproject(i.prevAt0, i.prevPerDepth, i.wAt0.x + depths.y * i.wAt0.y, depths.y);
    if (onPicture(far) > 0.0) seen = sameSurfaceBefore(far.xy, far.z);
  }
#endif
  const float wPrev = hxFinite(seen.x);
  const float wPrev2 = wPrev > 0.0 ? hxFinite(onPicture(prev2)) : 0.0;

  const float a = 0.5 * wPrev, b = 0.25 * wPrev2;
  float3 sum = (1.0 - a - b) * cur;
  // Still here: the frame before, of this frame's parity, shows what this frame shows (within
  // 0.004 of linear light, one 8-bit level of a middle grey) and the previous frame's read
  // mixes one surface only.
  const float3 before = b > 0.0 ? historyPrev2.SampleLevel(s2, prev2.xy, 0).rgb : cur;
  const bool still = b > 0.0 && seen.y > 0.0 && all(abs(before - cur) <= 0.004);
  if (a > 0.0) {
    const float3 p = historyPrev.SampleLevel(s2, prev.xy, 0).rgb;
    sum += a * (still ? p : clamp(p, lo, hi));
  }
  if (b > 0.0) sum += b * clamp(before, lo, hi);
  HxTemporalTarget o;
  o.srgb = saturate(hxFinite(float4(sum, 1)));
  return o;
}
