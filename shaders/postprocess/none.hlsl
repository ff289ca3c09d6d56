// The copy: the source the render layer binds at pixel register t15, read through the shared
// point-clamp sampler (s3 of the samplers bound at s0..s3 every frame), so a source of the
// target's size is copied texel for texel.
#include "postprocess/quad.hlsli"

Texture2D source : register(t15);
SamplerState pointClamp : register(s3);

float4 psMain(QuadOut i) : SV_Target {
  return source.Sample(pointClamp, i.uv);
}
