// One vertex and one pixel program whose register tables the tests know by hand.
cbuffer Camera : register(b0) {
  row_major float4x4 viewProj;
  float3 eye;
  float fade;
  float2 jitter;
}
cbuffer Object : register(b1) {
  row_major float4x4 world;
}
cbuffer Material : register(b1) {
  float4 color;
  float2 uvScale;
}

// Inputs declared out of alphabetical order; one semantic without an index.
struct VsIn {
  float3 pos : HX_POSITION0;
  float2 uv : TEXCOORD1;
  float4 tint : COLOR;
  uint4 joints : HX_JOINT_IDX;
  int flags : BLENDINDICES3;
  uint instance : SV_InstanceID;
};
struct VsOut {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
  float4 tint : COLOR0;
};

VsOut vsMain(VsIn i) {
  VsOut o;
  o.pos = mul(mul(float4(i.pos, 1), world), viewProj);
  o.uv = i.uv + jitter + float(i.instance);
  o.tint = i.tint * float(i.joints.x + uint(i.flags));
  return o;
}

Texture2D albedo : register(t3);
TextureCube shadow : register(t1);
Texture2D<float4> lookup : register(t5);
SamplerState wrap : register(s1);
SamplerState clamp : register(s0);
SamplerComparisonState compare : register(s2);

float4 psMain(VsOut i) : SV_Target {
  float4 c = albedo.Sample(wrap, i.uv) + albedo.Sample(clamp, i.uv * uvScale);
  c *= shadow.SampleCmpLevelZero(compare, i.tint.xyz, fade);
  c += lookup.Load(int3(i.pos.xy, 0));
  return c * color * i.pos.w;
}
