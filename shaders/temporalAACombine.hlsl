// The temporal anti-aliasing combine: this frame's image (history cur) averaged with the two
// frames before it, each found again by reprojecting this frame's surface point into that
// frame's camera. ODD=1 is the program of odd layer frames, which the engine renders with the
// projection shifted by half a pixel right and up on the picture; the vertex program takes that
// shift out of the uv this frame's targets are read at.
//   1. The surface point: depth cur at that uv, back through the inverse projection and view
//      of this frame's (shifted) camera.
//   2. Its uv in the previous frames: through viewProjPrev and viewProjPrev2 (each already
//      holds that frame's own shift), so the shifted images fall half a pixel between texels
//      there and the bilinear read averages them: the edges' coverage.
//   3. The previous frame counts only where one of the four depths that read mixes says it saw
//      the same surface (within 1 % of the view depth): a point uncovered by something moving
//      away is not painted with what covered it. The frame before has no depth here; it counts
//      only where the previous frame does (a point that frame did not see is not trusted
//      further back), so a history reset, whose cleared previous depth rejects every surface
//      point, leaves the frame alone.
//   4. Both histories are clamped to the range of this frame's 3 x 3 neighbourhood, so a colour
//      this frame does not show near the pixel cannot come back from the history.
//   5. The targets hold display colour (the bloom's combine encoded it): every texel is
//      decoded before it is mixed, clamped or averaged, all in linear light, and the result is
//      encoded again.
// A history whose uv leaves the picture, lies behind its camera or is not a number drops out;
// with both dropped the pixel is this frame's alone. (A camera with near = far keeps its
// projection finite with depth terms 0: the point rebuilt through its inverse lies on the
// camera's own plane, behind every earlier camera's picture.)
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

Texture2D historyCur : register(t15);
Texture2D depthCur : register(t16);
Texture2D historyPrev : register(t17);
Texture2D depthPrev : register(t18);
Texture2D historyPrev2 : register(t19);

struct HxTemporalOut {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;     // the output pixel, as the unshifted frames see it
  float2 curUv : TEXCOORD1;  // the same point on this frame's targets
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
  return o;
}

// The targets' size in texels, from the block's pixel steps.
float2 targetSize() {
  return float2(1.0, -1.0) / fullPxShift;
}

// Texel t of a target, t kept on it.
float4 texel(Texture2D target, int2 t) {
  const int2 last = int2(targetSize()) - 1;
  return target.Load(int3(clamp(t, int2(0, 0), last), 0));
}

// The first of the four texels a bilinear read at uv mixes, and the weights of the next ones.
int2 firstOfFour(float2 uv, out float2 f) {
  const float2 p = uv * targetSize() - 0.5;
  const float2 first = floor(p);
  f = p - first;
  return int2(first);
}

// A colour target read bilinearly at uv in linear light: each of the four texels decoded, then
// mixed (mixing the stored bytes would darken every partly covered edge).
float3 linearAt(Texture2D target, float2 uv) {
  float2 f;
  const int2 t = firstOfFour(uv, f);
  const float3 top = lerp(hxSrgbToLinear(texel(target, t).rgb), hxSrgbToLinear(texel(target, t + int2(1, 0)).rgb), f.x);
  const float3 bottom =
      lerp(hxSrgbToLinear(texel(target, t + int2(0, 1)).rgb), hxSrgbToLinear(texel(target, t + int2(1, 1)).rgb), f.x);
  return lerp(top, bottom, f.y);
}

// This frame's depth for the point: the texel under it on even frames; on odd frames the point
// lies on the corner of four texels and takes the nearest of them, as the colour read there
// mixes all four.
float currentDepth(float2 curUv) {
#if ODD
  float2 f;
  const int2 t = firstOfFour(curUv, f);
  return min(min(texel(depthCur, t).r, texel(depthCur, t + int2(1, 0)).r),
             min(texel(depthCur, t + int2(0, 1)).r, texel(depthCur, t + int2(1, 1)).r));
#else
  return texel(depthCur, int2(floor(curUv * targetSize()))).r;
#endif
}

// The world point seen at curUv with depth d (0 near, 1 far) by this frame's camera.
float3 worldPoint(float2 curUv, float d) {
  const float4 clip = float4(curUv.x * 2.0 - 1.0, 1.0 - curUv.y * 2.0, d, 1.0);
  float4 view = mul(clip, projInvCurr);
  view /= view.w;
  return mul(float4(view.xyz, 1.0), viewInvCurr).xyz;
}

// Where a world point lands on a frame's picture (uv) and its view depth there (clip w).
float3 reproject(float3 world, float4x4 viewProj) {
  const float4 clip = mul(float4(world, 1.0), viewProj);
  const float2 ndc = clip.xy / clip.w;
  return float3(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5, clip.w);
}

// 1 for a uv on the picture in front of the camera, else 0; a NaN anywhere fails every test.
float onPicture(float3 p) {
  return (p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0 && p.z > 0.0) ? 1.0 : 0.0;
}

// 1 when one of the previous frame's depths around uv (the four texels the read there mixes)
// holds the reprojected view depth w within 1 %.
float sameSurfaceBefore(float2 uv, float w) {
  float2 f;
  const int2 t = firstOfFour(uv, f);
  float agree = 0.0;
  for (int y = 0; y <= 1; ++y) {
    for (int x = 0; x <= 1; ++x) {
      const float seen = camProjBPrev / (texel(depthPrev, t + int2(x, y)).r - camProjAPrev);
      agree = max(agree, abs(seen - w) <= 0.01 * w ? 1.0 : 0.0);
    }
  }
  return agree;
}

float4 psMain(HxTemporalOut i) : SV_Target {
  // This frame's colour and the range of the 3 x 3 texels around the output pixel (which hold
  // the four an odd frame mixes).
  const float3 cur = linearAt(historyCur, i.curUv);
  const int2 centre = int2(floor(i.uv * targetSize()));
  float3 lo = cur, hi = cur;
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      const float3 c = hxSrgbToLinear(texel(historyCur, centre + int2(x, y)).rgb);
      lo = min(lo, c);
      hi = max(hi, c);
    }
  }

  const float3 world = worldPoint(i.curUv, currentDepth(i.curUv));
  const float3 prev = reproject(world, viewProjPrev);
  const float3 prev2 = reproject(world, viewProjPrev2);
  float wPrev = onPicture(prev);
  if (wPrev > 0.0) wPrev *= sameSurfaceBefore(prev.xy, prev.z);
  wPrev = hxFinite(wPrev);
  const float wPrev2 = wPrev > 0.0 ? hxFinite(onPicture(prev2)) : 0.0;

  float3 sum = cur;
  if (wPrev > 0.0) sum += wPrev * clamp(linearAt(historyPrev, prev.xy), lo, hi);
  if (wPrev2 > 0.0) sum += wPrev2 * clamp(linearAt(historyPrev2, prev2.xy), lo, hi);
  const float3 l = saturate(hxFinite(float4(sum / (1.0 + wPrev + wPrev2), 0)).rgb);
  return saturate(hxFinite(float4(hxLinearToSrgb(l), 1)));
}
