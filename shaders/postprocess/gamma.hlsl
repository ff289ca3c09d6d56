// The off-screen overlay's composite: the scene target is read through its sRGB view (linear
// colour) and written to the UNORM colour target encoded, so the stored bytes come back.
#include "common/hx_common.hlsli"

Texture2D scene : register(t15);

float4 psMain(HxQuadOut i) : SV_Target {
  const float4 t = scene.Sample(s3, i.uv);
  return saturate(hxFinite(float4(hxLinearToSrgb(t.rgb), t.a)));
}
