// Small programs for the state pictures: a position already in clip space with its depth, a
// colour per vertex; one colour out, the same colour into two targets, a second source for
// dual-source blending, and a depth texture read texel by texel.
struct VsIn {
  float3 pos : HX_POSITION0;
  float4 color : COLOR0;
};
struct VsOut {
  float4 pos : SV_Position;
  float4 color : COLOR0;
};

VsOut vsMain(VsIn i) {
  VsOut o;
  o.pos = float4(i.pos, 1);
  o.color = i.color;
  return o;
}

float4 psColor(VsOut i) : SV_Target {
  return i.color;
}

struct TwoOut {
  float4 first : SV_Target0;
  float4 second : SV_Target1;
};

// Built twice: into two targets, and as dual-source blending's two sources (the second then a
// fixed colour, so a blend reading it shows values worked out by hand).
TwoOut psTwo(VsOut i) {
  TwoOut o;
  o.first = i.color;
#ifdef HX_SECOND_SOURCE
  o.second = float4(0.25, 0.5, 1.0, 0.5);
#else
  o.second = i.color;
#endif
  return o;
}

Texture2D<float> depthTexture : register(t0);

float4 psDepth(VsOut i) : SV_Target {
  const float d = depthTexture.Load(int3(i.pos.xy, 0));
  return float4(d, d, d, 1);
}
