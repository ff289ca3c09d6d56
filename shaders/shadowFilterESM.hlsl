// One direction of the ESM shadow map's blur: each pass halves the map along one axis (1024 ->
// 512) with three taps on the source texels 2x - 1, 2x and 2x + 1, and mixes them in log space,
// so that the result d satisfies exp2(c d) = sum of w_i exp2(c d_i): the receivers'
// exp2(c (map - z)) then blurs the exponential test itself, not the depths. A log-space mix is
// no bilinear one, so the sampler cannot filter the taps; one gather fetches 2x and 2x + 1 (the
// pair a target texel's centre lies between) and a point read 2x - 1.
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
  float2 pair : TEXCOORD0;  // where the gather takes 2x and 2x + 1
  float2 left : TEXCOORD1;  // the centre of 2x - 1
};

HxEsmOut vsMain(HxQuadIn i) {
  HxEsmOut o;
  o.pos = float4(i.pos, 1);
  // A target texel's centre lies on the border of 2x and 2x + 1 along the halved axis, and on
  // a texel's centre across it, where a gather's choice of the second row (or column) would
  // rest on rounding: a quarter texel off that centre makes the pair the gather's first row.
  o.pair = i.uv + 0.25 * uvOffset0.yx;
  o.left = i.uv - 1.5 * uvOffset0;
  return o;
}

float4 psMain(HxEsmOut i) : SV_Target {
  // The gather's order: (x0, y1), (x1, y1), (x1, y0), (x0, y0); x0, y0 the lower texel of the
  // pair along each axis. Halving x, 2x + 1 is (x1, y0); halving y, (x0, y1).
  const float4 g = source.GatherRed(s3, i.pair);
  const float d0 = g.w;
  const float dr = uvOffset0.x > 0.0 ? g.z : g.x;
  const float dl = source.Sample(s3, i.left).r;
  const float sum = exp2(sampleWeight0) + exp2(sampleWeight1 + c * (dl - d0)) + exp2(sampleWeight1 + c * (dr - d0));
  return (d0 + cInv * log2(sum)).xxxx;
}
