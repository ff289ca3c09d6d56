// The GL benchmark's textured quad: moved by a constant per draw, sampled through one of two
// pixel programs (a program change swaps them).
cbuffer Quad : register(b0) {
  float4 offset;  // added to the position
}

struct VsIn {
  float2 pos : HX_POSITION0;
  float2 uv : HX_UV0;
};
struct VsOut {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
};

VsOut vsQuad(VsIn i) {
  VsOut o;
  o.pos = float4(i.pos + offset.xy, 0.5, 1);
  o.uv = i.uv;
  return o;
}

Texture2D image : register(t0);
SamplerState imageSampler : register(s0);

float4 psQuad(VsOut i) : SV_Target {
  return image.Sample(imageSampler, i.uv);
}

float4 psQuadInverted(VsOut i) : SV_Target {
  return 1 - image.Sample(imageSampler, i.uv);
}
