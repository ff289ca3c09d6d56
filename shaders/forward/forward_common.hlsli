// What the forward programs of every shader set share: the material block of the base names
// that have one, the vertex streams (the model's own vertex in slot 0, the 64-byte instance
// record in slot 1) and the one struct the forward vertex programs hand the forward pixel
// programs. That struct depends on LIGHTMAP only, never on SKINNED, INSTANCED or the shadow
// technique, so that any forward vertex program of a light-map state pairs with any forward
// pixel program of the same state.
// Defines (0 or 1, absent = 0): MATERIAL (b10 and the albedo at t15), TRANSPARENT, SKINNED,
// LIGHTMAP, INSTANCED, DEPTH; SHADOW 0 none, 1 ESM map, 2 baked term.
#ifndef HX_FORWARD_COMMON_HLSLI
#define HX_FORWARD_COMMON_HLSLI

#include "common/hx_common.hlsli"
#if SKINNED
#include "common/hx_skinning.hlsli"
#endif

#if MATERIAL
cbuffer HxMaterial : register(b10) {
  float4 materialColor;  // rgb tint, a opacity
  float4 uvScaleOffset;  // uv' = uv * xy + zw
};
Texture2D albedoMap : register(t15);
#endif

Texture2D shadowMap : register(t3);  // the filtered map (R32_FLOAT depth) of the main light

#if LIGHTMAP
// The item's light map, the pair of views the forward loop binds; both sampled with s2.
Texture2D lightMapIrradiance : register(t7);  // rgb irradiance, linear once sampled (an sRGB view)
Texture2D lightMapShadowMask : register(t8);  // red: 1 lit by the sun, 0 in baked shadow
#endif

struct HxForwardIn {
  float3 pos : HX_POSITION0;
#if !DEPTH
  float3 normal : HX_NORMAL0;
#if MATERIAL
  float2 uv : HX_UV0;
#endif
#if LIGHTMAP
  float2 lightMapUv : HX_UV1;  // the light map's own uv; its scale and offset place it in the map
#endif
#endif
#if INSTANCED
  // The instance record: the world matrix's three columns, then the light-map scale and offset.
  float4 worldX : HX_TANGENT_FRAME2;
  float4 worldY : HX_JOINT_WEIGHT2;
  float4 worldZ : HX_TANGENT_FRAME3;
  float4 lightMapScaleOffset : HX_JOINT_WEIGHT3;
#endif
#if SKINNED
  float4 jointIdx : HX_JOINT_IDX0;
  float4 jointWeight : HX_JOINT_WEIGHT0;
#if INSTANCED
  uint instance : SV_InstanceID;  // 0 for the run's first instance, whatever the start instance
#endif
#endif
};

struct HxForwardOut {
  float4 pos : SV_Position;
  float4 lightPos : TEXCOORD0;  // the position in the main light's clip space (b7)
  float3 normal : TEXCOORD1;
  float2 uv : TEXCOORD2;
  float3 fromCamera : TEXCOORD4;  // the world position less the camera's, for the shadow's fade
#if LIGHTMAP
  float2 lightMapUv : TEXCOORD3;
#endif
};

struct HxDepthOut {
  float4 pos : SV_Position;
};

#endif
