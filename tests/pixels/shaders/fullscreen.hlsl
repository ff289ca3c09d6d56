// A full-screen program for the engine-path cases: the texture at t15 read one whole texture
// coordinate further on, through the shared point-wrap sampler (s1): with wrapping, the same
// texel as at the pixel's own coordinate.
#include "common/hx_common.hlsli"

Texture2D source : register(t15);

float4 psShifted(HxQuadOut i) : SV_Target {
  return source.Sample(s1, i.uv + 1.0);
}
