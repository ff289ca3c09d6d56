// The one 2D program: text of the font manager, the UI items and the engine menu. Vertices are
// pixel positions under the 2D group's orthographic camera (b2); the object block is left unread,
// as it is identity here and a caller may leave it stale. The texel (the font atlas or the item's
// texture at t15) is tinted by the vertex colour. Both are display colour as authored and the
// target is UNORM, so nothing is converted on the way. The atlas is read with the clamping
// sampler: items cut cells from atlases, and a cell on the atlas's edge (the framed panels
// stretch the last texel column and row, at 1.0) must not blend in the texels of the far edge.
#include "common/hx_common.hlsli"

Texture2D atlas : register(t15);

struct HxUIVertexIn {
  float3 pos : HX_POSITION0;
  float4 colour : HX_BINORMAL0;
  float2 uv : HX_UV0;
};

struct HxUIVertexOut {
  float4 pos : SV_Position;
  float4 colour : COLOR0;
  float2 uv : TEXCOORD0;
};

HxUIVertexOut vsMain(HxUIVertexIn i) {
  HxUIVertexOut o;
  o.pos = mul(float4(i.pos, 1), sv_viewProj);
  o.colour = i.colour;
  o.uv = i.uv;
  return o;
}

// A NaN colour channel (scripts set item colours) comes out 0 rather than whatever the driver
// makes of it. OFF_SCREEN (text of the font manager's pass flag 1, drawn into the off-screen
// scene): that target is sRGB and encodes what it is given, and the overlay's composite encodes
// again on the way to the colour target, so the display colour is decoded first; the target then
// stores the authored bytes and the composite gives them back.
float4 psMain(HxUIVertexOut i) : SV_Target {
  const float4 c = saturate(hxFinite(atlas.Sample(s2, i.uv) * i.colour));
#if OFF_SCREEN
  return float4(hxSrgbToLinear(c.rgb), c.a);
#else
  return c;
#endif
}
