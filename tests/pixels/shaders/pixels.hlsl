// Programs of the picture tests: quads with a colour and a texture coordinate per vertex, an
// offset and colour per instance, the instance's index, the pixel's position, and reads of a 2D
// texture, a cube and a depth texture with a comparison.
struct VsIn {
  float2 pos : HX_POSITION0;
  float4 color : COLOR0;
  float3 uvw : HX_UV0;
};
struct VsOut {
  float4 pos : SV_Position;
  float4 color : COLOR0;
  float3 uvw : TEXCOORD0;
};

VsOut vsPlain(VsIn i) {
  VsOut o;
  o.pos = float4(i.pos, 0.5, 1);
  o.color = i.color;
  o.uvw = i.uvw;
  return o;
}

// The same place with every clip coordinate doubled: w is 2.
VsOut vsDoubled(VsIn i) {
  VsOut o = vsPlain(i);
  o.pos *= 2;
  return o;
}

struct InstanceIn {
  float2 pos : HX_POSITION0;
  float2 offset : HX_OFFSET0;
  float4 color : COLOR0;
};

VsOut vsInstanced(InstanceIn i) {
  VsOut o;
  o.pos = float4(i.pos + i.offset, 0.5, 1);
  o.color = i.color;
  o.uvw = float3(0, 0, 0);
  return o;
}

struct InstanceIdIn {
  float2 pos : HX_POSITION0;
  float2 offset : HX_OFFSET0;
  uint id : SV_InstanceID;
};

// Red from the instance's index: 0.25 for the first instance drawn, 0.75 for the second.
VsOut vsInstanceId(InstanceIdIn i) {
  VsOut o;
  o.pos = float4(i.pos + i.offset, 0.5, 1);
  o.color = float4(0.25 + 0.5 * float(i.id), 0, 0, 1);
  o.uvw = float3(0, 0, 0);
  return o;
}

float4 psColor(VsOut i) : SV_Target {
  return i.color;
}

// Red and green: where the pixel lies in its 64 x 64 cell; blue: w / 4.
float4 psPosition(VsOut i) : SV_Target {
  return float4(frac(i.pos.xy / 64), i.pos.w / 4, 1);
}

Texture2D image : register(t0);
SamplerState imageSampler : register(s0);

float4 psTexture(VsOut i) : SV_Target {
  return image.Sample(imageSampler, i.uvw.xy);
}

TextureCube cube : register(t1);
SamplerState cubeSampler : register(s1);

float4 psCube(VsOut i) : SV_Target {
  return cube.Sample(cubeSampler, i.uvw);
}

// The depth at uv compared with the reference in w.
Texture2D<float> depth : register(t2);
SamplerComparisonState depthCompare : register(s2);

float4 psCompare(VsOut i) : SV_Target {
  return depth.SampleCmp(depthCompare, i.uvw.xy, i.uvw.z).xxxx;
}
