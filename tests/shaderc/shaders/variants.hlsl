// One source, two programs: FOG adds a constant buffer and a texture read.
#include "variants_common.hlsli"

#if FOG
cbuffer Fog : register(b4) {
  float4 fogColor;
}
Texture2D fogRamp : register(t2);
#endif

float4 psMain(VariantIn i) : SV_Target {
  float4 c = base.Sample(linearWrap, i.uv);
#if FOG
  c = lerp(c, fogColor, fogRamp.Sample(linearWrap, i.uv).r);
#endif
  return c;
}
