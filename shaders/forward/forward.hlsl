// The forward programs of a shader set: one vertex and one pixel entry, the variant chosen by
// the defines of forward_common.hlsli.
//   vsMain  the clip position, the world normal and, for the shadow, the position in the main
//           light's clip space and the offset from the camera of a vertex of the model (both
//           linear in the world position: the pixels get them interpolated exactly and keep only
//           the division and the distance of their own); instanced, the
//           world matrix comes from the instance record (slot 1) and the object block is not
//           read, since it holds only the run's first item
//   psMain  albedo x (SH ambient + main light x shadow), linear, into the sRGB scene target;
//           translucent, premultiplied colour and the share of the background left visible
//   depth   the position alone, skinned as in vsMain (the shadow pass puts the light's camera
//           in b2 and b3); the pixel program writes nothing
//   light-mapped: the light map's irradiance (t7) replaces the SH ambient; the sun stays
//           dynamic, and in the baked-shadow variant its term is scaled by the mask (t8.r)
// Skinned variants deform the vertex in model space first (common/hx_skinning.hlsli: the
// palette row of the item, in an instanced run plus the instance index), then place it like a
// static one.
// Normals: through the inverse transpose of the world matrix, right under any scale and shear:
// non-instanced the object block's inverse world matrix, instanced the cofactors of the
// instance's own rows (the record carries no inverse).
#include "forward/forward_common.hlsli"

// The vertex in model space: as stored, or skinned by its joints.
struct HxModelVertex {
  float3 pos;
  float3 normal;
};

HxModelVertex modelVertex(HxForwardIn i) {
  HxModelVertex v;
  v.pos = i.pos;
#if DEPTH
  v.normal = float3(0, 0, 0);
#else
  v.normal = i.normal;
#endif
#if SKINNED
#if INSTANCED
  const HxDualQuat q = hxSkinTransform(hxPaletteRow(i.instance), i.jointIdx, i.jointWeight);
#else
  const HxDualQuat q = hxSkinTransform(hxPaletteRow(0), i.jointIdx, i.jointWeight);
#endif
  v.pos = hxDualQuatPoint(q, v.pos);
  v.normal = hxRotate(q.real, v.normal);
#endif
  return v;
}

float3 worldPosition(HxForwardIn i, float3 pos) {
#if INSTANCED
  const float4 p = float4(pos, 1);
  return float3(dot(p, i.worldX), dot(p, i.worldY), dot(p, i.worldZ));
#else
  return mul(float4(pos, 1), sv_world).xyz;
#endif
}

#if DEPTH

HxDepthOut vsMain(HxForwardIn i) {
  HxDepthOut o;
  const HxModelVertex v = modelVertex(i);
#if INSTANCED
  o.pos = mul(float4(worldPosition(i, v.pos), 1), sv_viewProj);
#else
  o.pos = mul(float4(v.pos, 1), sv_worldViewProj);
#endif
  return o;
}

void psMain() {}

#else

HxForwardOut vsMain(HxForwardIn i) {
  HxForwardOut o;
  const HxModelVertex v = modelVertex(i);
  const float3 worldPos = worldPosition(i, v.pos);
  o.lightPos = mul(float4(worldPos, 1), sv_lightCamViewProj);
  o.fromCamera = worldPos - sv_camPosWS;
#if INSTANCED
  o.pos = mul(float4(worldPos, 1), sv_viewProj);
  o.normal = hxPlacedNormal(i.worldX.xyz, i.worldY.xyz, i.worldZ.xyz, v.normal);
#else
  o.pos = mul(float4(v.pos, 1), sv_worldViewProj);
  o.normal = mul((float3x3)sv_worldInv, v.normal);
#endif
#if MATERIAL
  o.uv = i.uv;
#else
  o.uv = float2(0, 0);
#endif
#if LIGHTMAP
  // Scale and offset place the mesh in its light map: per item in b8, per instance in the
  // record's last float4. Content may hold NaN there; such a mesh reads the map at uv 0.
#if INSTANCED
  const float4 place = i.lightMapScaleOffset;
#else
  const float4 place = float4(sv_lightMapBakingMeshScale, sv_lightMapBakingMeshOffset);
#endif
  o.lightMapUv = hxFinite(float4(i.lightMapUv * place.xy + place.zw, 0, 0)).xy;
#endif
  return o;
}

// The main light's visibility at the pixel.
float shadowTerm(HxForwardOut i) {
#if SHADOW == 1
  // ESM: the map's depth against the pixel's in the light's texture space, faded out to
  // unshadowed between the light's fade-out distance and its shadow distance.
  // Outside the map, or no light camera written (w 0, so uv is not a number): unshadowed.
  const float4 q = i.lightPos;
  const float2 uv = q.xy / q.w;
  if (!(q.w > 0) || !all(uv >= 0 && uv <= 1)) return 1;
  const float z = q.z / q.w;
  const float c = sv_shadowESMConstC_fadeOutDis_rangeInv.x;
  const float lit = saturate(exp2(c * (shadowMap.Sample(s2, uv).r - z)));
  const float fade = saturate((length(i.fromCamera) - sv_shadowESMConstC_fadeOutDis_rangeInv.y) *
                              sv_shadowESMConstC_fadeOutDis_rangeInv.z);
  return hxFinite(lerp(lit, 1, fade));
#elif SHADOW == 2
  return hxFinite(sv_dirLightShadowTerm0);
#else
  return 1;
#endif
}

// The baked share of the sun's visibility: the light map's mask in the baked-shadow variant.
// The ESM variant does not read it: near the camera the dynamic map is the better answer.
float bakedSunMask(HxForwardOut i) {
#if LIGHTMAP && SHADOW == 2
  return hxFinite(lightMapShadowMask.Sample(s2, i.lightMapUv).r);
#else
  return 1;
#endif
}

float4 psMain(HxForwardOut i) : SV_Target {
  const float3 n = normalize(i.normal);
#if MATERIAL
  const float4 albedo = hxFinite(albedoMap.Sample(s0, i.uv * uvScaleOffset.xy + uvScaleOffset.zw) * materialColor);
#else
  const float4 albedo = float4(1, 1, 1, 1);
#endif
#if LIGHTMAP
  // The baked irradiance stands in for the SH ambient.
  const float3 sh = max(0, hxFinite(lightMapIrradiance.Sample(s2, i.lightMapUv)).rgb);
#else
  // SH ambient: the coefficients come pre-scaled, so the irradiance is one dot per channel.
  const float4 basis = float4(1, n.z, n.y, n.x);
  const float4 irradiance = float4(dot(sv_shLightR, basis), dot(sv_shLightG, basis), dot(sv_shLightB, basis), 0);
  const float3 sh = max(0, hxFinite(irradiance).rgb);
#endif
  const float3 direct = max(0, dot(n, sv_dirLightDirection0)) * hxFinite(float4(sv_dirLightIntensity0, 0)).rgb *
                        shadowTerm(i) * bakedSunMask(i);
  const float3 rgb = albedo.rgb * (sh + direct);
#if TRANSPARENT
  const float a = saturate(albedo.a);
  return saturate(hxFinite(float4(rgb * a, 1 - a)));
#else
  return saturate(hxFinite(float4(rgb, 1)));
#endif
}

#endif
