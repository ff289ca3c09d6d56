// One direction of the bloom's separable seven-tap Gaussian blur. The vertex program hands over
// the quad's uv and the six tap positions (uv +- uvOffset0..2), so the pixel programs do no
// address arithmetic; one pixel entry is built four times:
//   no define               the plain blur: linear colour in (an sRGB view), linear colour out
//   GAMMA_IN=1              the first input holds encoded values (a UNORM view of the bright
//                           target): each tap is decoded before it is weighted
//   ADD=1                   the second input (t16, not blurred) is added at the pixel's uv
//   ADD=1 GAMMA_OUT=1       as ADD, and the sum is written encoded (the srgb member): its UNORM
//                           target has no sRGB view, the back end draws through an encoding one
// Taps go through s2 (linear, clamp): the image's edges do not wrap.
#include "common/hx_common.hlsli"

// The engine's blur block (48 bytes; the last 8 are neither written nor read).
cbuffer HxBlur : register(b10) {
  float2 uvOffset0;
  float2 uvOffset1;
  float2 uvOffset2;
  float sampleWeight0;  // the centre tap
  float sampleWeight1;  // each of the two taps at +-uvOffset0
  float sampleWeight2;
  float sampleWeight3;
};

Texture2D source : register(t15);
#if ADD
Texture2D addend : register(t16);
#endif

struct HxBlurOut {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
  float4 taps0 : TEXCOORD1;  // xy = uv + uvOffset0, zw = uv - uvOffset0
  float4 taps1 : TEXCOORD2;
  float4 taps2 : TEXCOORD3;
};

HxBlurOut vsMain(HxQuadIn i) {
  HxBlurOut o;
  o.pos = float4(i.pos, 1);
  o.uv = i.uv;
  o.taps0 = float4(i.uv + uvOffset0, i.uv - uvOffset0);
  o.taps1 = float4(i.uv + uvOffset1, i.uv - uvOffset1);
  o.taps2 = float4(i.uv + uvOffset2, i.uv - uvOffset2);
  return o;
}

float4 tap(float2 uv) {
  const float4 t = source.Sample(s2, uv);
#if GAMMA_IN
  return float4(hxSrgbToLinear(t.rgb), t.a);
#else
  return t;
#endif
}

#if GAMMA_OUT
struct HxBlurTarget {
  float4 srgb : SV_Target0;  // written encoded
};
#else
struct HxBlurTarget {
  float4 colour : SV_Target0;
};
#endif

HxBlurTarget psMain(HxBlurOut i) {
  float4 sum = tap(i.uv) * sampleWeight0;
  sum += (tap(i.taps0.xy) + tap(i.taps0.zw)) * sampleWeight1;
  sum += (tap(i.taps1.xy) + tap(i.taps1.zw)) * sampleWeight2;
  sum += (tap(i.taps2.xy) + tap(i.taps2.zw)) * sampleWeight3;
#if ADD
  sum += addend.Sample(s2, i.uv);
#endif
  HxBlurTarget o;
#if GAMMA_OUT
  o.srgb = saturate(hxFinite(sum));
#else
  o.colour = saturate(hxFinite(sum));
#endif
  return o;
}
