// Included by variants.hlsl from its own folder.
struct VariantIn {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
};
Texture2D base : register(t0);
SamplerState linearWrap : register(s0);
