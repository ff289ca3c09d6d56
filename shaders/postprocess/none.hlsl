// The copy: the source the render layer binds at pixel register t15, read through the shared
// point-clamp sampler, so a source of the target's size is copied texel for texel, unconverted.
#include "common/hx_common.hlsli"

Texture2D source : register(t15);

float4 psMain(HxQuadOut i) : SV_Target {
  return source.Sample(s3, i.uv);
}
