// The bloom's ends. The scene target is 8-bit, so no scene colour exceeds 1: the camera's bloom
// threshold t is mapped into that range as T = t / (1 + t) (2.0 -> 0.667, 1.0 -> 0.5, t <= 0 ->
// 0: everything blooms), and the camera's parameter still steers the effect.
//   brightMain   the excess of the scene colour over T, rescaled to the full range and written
//                encoded (the srgb member: the target encodes it), since its target is a UNORM
//                target read back through a decoding blur
//   combineMain  scene x exposure + bloom x bloom scale, encoded: this is where the 3D image
//                becomes display colour, once, for the UNORM target the layer's output is. The
//                bloom is read through an sRGB-decoding view and the sum written through an
//                encoding one (register space 1, the srgb member): the sampler and the target
//                convert, the program adds in linear light
// Tone-map values from b4 go through hxFinite: a NaN threshold blooms everything, a NaN scale or
// exposure drops its term.
#include "common/hx_common.hlsli"

Texture2D scene : register(t15);  // the scene colour through its sRGB view: linear

float bloomThreshold() {
  return 1.0 - 1.0 / (1.0 + max(hxFinite(sv_toneMapBloomScale_threshold.y), 0.0));
}

cbuffer HxBright : register(b10) {
  float brightIntensity;
};

struct HxEncodedTarget {
  float4 srgb : SV_Target0;  // written encoded
};

HxEncodedTarget brightMain(HxQuadOut i) {
  const float3 c = scene.Sample(s2, i.uv).rgb;
  const float threshold = bloomThreshold();
  const float3 excess = max(c - threshold, 0.0) / max(1.0 - threshold, 1.0 / 255.0) * brightIntensity;
  HxEncodedTarget o;
  o.srgb = saturate(hxFinite(float4(excess, 1)));
  return o;
}

// The last blur through its only (UNORM) view holds encoded values: decoded by the view.
Texture2D bloom : register(t16, space1);

HxEncodedTarget combineMain(HxQuadOut i) {
  const float exposure = hxFinite(sv_toneMapDxF_EoverF_oneOverW_explosure.w);
  const float bloomScale = hxFinite(sv_toneMapBloomScale_threshold.x);
  // The scene target has the output's size: its texel under the pixel, read as such (a bilinear
  // read on the texel's centre gives the same, at several times the cost on a software rasteriser).
  const float3 c = scene.Sample(s3, i.uv).rgb * exposure;
  const float3 b = bloom.Sample(s2, i.uv).rgb * bloomScale;
  HxEncodedTarget o;
  o.srgb = saturate(hxFinite(float4(c + b, 1)));
  return o;
}
