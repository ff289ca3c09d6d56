// Depth at half size: each output texel keeps the farthest (largest) hardware depth of the 2 x 2
// source texels it covers, unlinearised: a conservative depth for occlusion-style users. The
// source is t15 (the scene depth, 0 near .. 1 far), read with point taps (s3); the target is a
// single-channel float.
#include "common/hx_common.hlsli"

Texture2D source : register(t15);

float4 psMain(HxQuadOut i) : SV_Target {
  float w, h;
  source.GetDimensions(w, h);
  // The output texel's uv is the middle of its 2 x 2 block: the four texel middles lie half a
  // source texel away on each axis.
  const float2 half = 0.5 / float2(w, h);
  const float a = source.SampleLevel(s3, i.uv + float2(-half.x, -half.y), 0).r;
  const float b = source.SampleLevel(s3, i.uv + float2(half.x, -half.y), 0).r;
  const float c = source.SampleLevel(s3, i.uv + float2(-half.x, half.y), 0).r;
  const float d = source.SampleLevel(s3, i.uv + float2(half.x, half.y), 0).r;
  return float4(hxFinite(max(max(a, b), max(c, d))), 0, 0, 1);
}
