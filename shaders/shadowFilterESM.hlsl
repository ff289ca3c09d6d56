// One direction of the ESM shadow map's blur: each pass halves the map along one axis (1024 ->
// 512) with three point taps on the source texels 2x - 1, 2x and 2x + 1, and mixes them in log
// space, so that the result d satisfies exp2(c d) = sum of w_i exp2(c d_i): the receivers'
// exp2(c (map - z)) then blurs the exponential test itself, not the depths.
//   d = d0 + cInv log2(sum of exp2(w_i + c (d_i - d0)))
// with log2 weights w_i (centre, then each side). Taking d0 out of the exponent keeps exp2 far
// from its overflow at 128 whatever c is. The block's uvOffset1 and sampleWeight2 are not taps of
// this kernel (the centre and side weights already sum to 1).
#include "common/hx_common.hlsli"

// The engine's filter block (48 bytes; the last 12 are zero), one buffer per direction.
cbuffer HxEsmFilter : register(b10) {
  float2 uvOffset0;  // one source texel along the axis being halved
  float2 uvOffset1;
  float sampleWeight0;  // log2 of the centre weight
  float sampleWeight1;  // log2 of each side weight
  float sampleWeight2;
  float c;
  float cInv;
};

Texture2D source : register(t15);

struct HxEsmOut {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;     // the centre tap
  float4 sides : TEXCOORD1;  // xy = uv - uvOffset0, zw = uv + uvOffset0
};

HxEsmOut vsMain(HxQuadIn i) {
  HxEsmOut o;
  o.pos = float4(i.pos, 1);
  // A target texel's centre lies on the border of two source texels along the halved axis;
  // half a source texel back puts the centre tap on the first one's centre (2x).
  o.uv = i.uv - 0.5 * uvOffset0;
  o.sides = float4(o.uv - uvOffset0, o.uv + uvOffset0);
  return o;
}

float4 psMain(HxEsmOut i) : SV_Target {
  const float d0 = source.Sample(s3, i.uv).r;
  const float dl = source.Sample(s3, i.sides.xy).r;
  const float dr = source.Sample(s3, i.sides.zw).r;
  const float sum = exp2(sampleWeight0) + exp2(sampleWeight1 + c * (dl - d0)) + exp2(sampleWeight1 + c * (dr - d0));
  return (d0 + cInv * log2(sum)).xxxx;
}
