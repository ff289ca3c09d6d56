// The particle programs: five vertex programs chosen by defines and the one pixel program they
// all feed, so every vertex program hands on the same struct.
//   KIND=0              billboards and trails: the vertices the CPU builders wrote in world
//                       space (lit ones already lit there, into the colour)
//   KIND=1              mesh particles: the node's vertex (slot 0) placed by the instance
//                       record's three world rows (slot 1); uv picks the record's atlas cell
//   KIND=1 SKINNED=1    the vertex skinned first, on the palette row the record carries
//   KIND=1 LIT=1        the colour times the ambient the record carries: twelve SH
//                       coefficients as the light manager samples them (unscaled) and the
//                       probe volumes' scalar, evaluated along the normal the rows'
//                       inverse transpose places
//   psMain              texel x colour, premultiplied, with the share of the background left
//                       visible in alpha: the transparent pass's rule
// The particle pass binds no constant block of its own: b2 holds the layer's camera, but b3 and
// b6 still hold what the last forward item left there, so nothing here reads them; mesh
// particles take their world and palette row from their instance record.
// value1 and value2 are carried to the pixel program for effects to come; nothing reads them.
#include "common/hx_common.hlsli"
#if SKINNED
#include "common/hx_skinning.hlsli"
#endif

Texture2D particleTexture : register(t15);  // the emitter's texture; a missing one reads 0

struct HxParticleOut {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
  float4 colour : TEXCOORD1;
  float2 values : TEXCOORD2;
};

// A vertex content placed at a non-finite point lands outside the clip volume, so its
// triangles are clipped away whatever the driver makes of NaN.
float4 clipPosition(float3 world) {
  if (!all(abs(world) <= 3.402823e38)) return float4(0, 0, -1, 1);
  return mul(float4(world, 1), sv_viewProj);
}

#if KIND == 0

struct HxParticleIn {
  float3 pos : HX_POSITION0;
  float4 uvValues : HX_BINORMAL0;  // u, v, value1, value2
  float4 colour : HX_BINORMAL1;    // r, g, b, alpha
};

HxParticleOut vsMain(HxParticleIn i) {
  HxParticleOut o;
  o.pos = clipPosition(i.pos);
  o.uv = i.uvValues.xy;
  o.colour = hxFinite(i.colour);
  o.values = i.uvValues.zw;
  return o;
}

#else

// The scale of the SH basis (1, n.z, n.y, n.x): the light manager's samples arrive unscaled.
static const float4 kShScale = float4(0.28209478, -0.32573497, 0.32573497, -0.32573497);

struct HxMeshParticleIn {
  float3 pos : HX_POSITION0;
  float3 normal : HX_NORMAL0;
  float2 uv : HX_UV0;
#if SKINNED
  float4 jointIdx : HX_JOINT_IDX0;
  float4 jointWeight : HX_JOINT_WEIGHT0;
#endif
  // The instance record, in its order.
  float4 row0 : HX_BINORMAL2;  // world rows: world.c = dot(row c, (p, 1))
#if LIT
  float4 row1 : HX_TANGENT_FRAME2;
  float4 row2 : HX_JOINT_WEIGHT2;
  float4 shR : HX_BINORMAL3;
  float4 shG : HX_TANGENT_FRAME3;
  float4 shB : HX_JOINT_WEIGHT3;
#else
  float4 row1 : HX_JOINT_WEIGHT2;
  float4 row2 : HX_BINORMAL3;
#endif
  float4 atlas : HX_BINORMAL1;  // the cell's scale (xy) and offset (zw)
#if LIT && SKINNED
  float4 values : HX_TANGENT_FRAME1;  // value1, value2, probe scalar, palette row / 512
#elif LIT
  float3 values : HX_COLOR1;  // value1, value2, probe scalar
#elif SKINNED
  float3 values : HX_COLOR1;  // value1, value2, palette row / 512
#else
  float2 values : HX_UV1;  // value1, value2
#endif
  float4 colour : HX_JOINT_WEIGHT1;
};

float3 placed(HxMeshParticleIn i, float4 v) { return float3(dot(v, i.row0), dot(v, i.row1), dot(v, i.row2)); }

HxParticleOut vsMain(HxMeshParticleIn i) {
  float3 pos = i.pos;
  float3 normal = i.normal;
#if SKINNED
#if LIT
  const float row = i.values.w;
#else
  const float row = i.values.z;
#endif
  const HxDualQuat q = hxSkinTransform(int(round(row * float(kHxSkinPaletteSize.y))), i.jointIdx, i.jointWeight);
  pos = hxDualQuatPoint(q, pos);
  normal = hxRotate(q.real, normal);
#endif
  HxParticleOut o;
  o.pos = clipPosition(placed(i, float4(pos, 1)));
  o.uv = i.uv * i.atlas.xy + i.atlas.zw;
  o.colour = hxFinite(i.colour);
  o.values = i.values.xy;
#if LIT
  const float3 n = normalize(hxPlacedNormal(i.row0.xyz, i.row1.xyz, i.row2.xyz, normal));
  const float4 basis = kShScale * float4(1, n.z, n.y, n.x);
  const float3 ambient = float3(dot(i.shR, basis), dot(i.shG, basis), dot(i.shB, basis)) * i.values.z;
  o.colour.rgb *= max(0, hxFinite(float4(ambient, 0)).rgb);
#endif
  return o;
}

#endif

float4 psMain(HxParticleOut i) : SV_Target {
  const float4 t = particleTexture.Sample(s0, i.uv) * i.colour;
  const float a = saturate(t.a);
  return saturate(hxFinite(float4(t.rgb * a, 1 - a)));
}
