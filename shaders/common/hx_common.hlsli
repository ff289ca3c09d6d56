// What every engine program shares: the nine constant blocks the engine binds at b0-b8 of every
// stage (names and byte offsets are the engine's block layouts: a block member moves only with
// the engine's table), the four samplers bound at s0-s3 from start-up on, the full-screen quad's
// vertex and the one struct the quad's vertex program hands every full-screen pixel program,
// the colour helpers and the placed normal of instance rows. Matrices are row vectors: mul(float4(p, 1), M).
#ifndef HX_COMMON_HLSLI
#define HX_COMMON_HLSLI

cbuffer HxTime : register(b0) {
  float4 sv_totalTime_elapsedTime;
};

cbuffer HxViewport : register(b1) {
  float4 sv_viewportSize;      // w, h, 1/w, 1/h
  float4 sv_renderTargetSize;  // the same for the target
};

cbuffer HxCamera : register(b2) {
  row_major float4x4 sv_view;
  row_major float4x4 sv_proj;
  row_major float4x4 sv_viewProj;
  row_major float4x4 sv_viewInv;
  row_major float4x4 sv_projInv;
  row_major float4x4 sv_viewProjInv;
  float3 sv_camPosWS;
  float sv_camProjA;  // f / (f - n)
  float3 sv_camForwardWS;
  float sv_camProjB;  // -n f / (f - n)
};

cbuffer HxObject : register(b3) {
  row_major float4x4 sv_world;
  row_major float4x4 sv_worldView;
  row_major float4x4 sv_worldViewProj;
  row_major float4x4 sv_worldInv;
  row_major float4x4 sv_worldViewInv;
  row_major float4x4 sv_worldViewProjInv;
};

cbuffer HxToneMap : register(b4) {
  float4 sv_toneMapA_B_BxC_DxE;
  float4 sv_toneMapDxF_EoverF_oneOverW_explosure;
  float2 sv_toneMapBloomScale_threshold;
};

cbuffer HxLights : register(b5) {
  float3 sv_dirLightDirection0;  // toward the light
  float3 sv_dirLightIntensity0;
  float sv_dirLightShadowTerm0;
  float4 sv_ptLightPosition_AttenA0;
  float4 sv_ptLightIntensity_AttenB0;
  float4 sv_ptLightPosition_AttenA1;
  float4 sv_ptLightIntensity_AttenB1;
  float4 sv_ptLightPosition_AttenA2;
  float4 sv_ptLightIntensity_AttenB2;
  float4 sv_spotLightPosition_AttenA0;
  float4 sv_spotLightIntensity_AttenB0;
  float3 sv_spotLightDirection0;
  float3 sv_spotLightConeParam0;
  float4 sv_shLightR;
  float4 sv_shLightG;
  float4 sv_shLightB;
};

cbuffer HxSkeleton : register(b6) {
  float sv_skeletonIdx;
};

cbuffer HxShadow : register(b7) {
  row_major float4x4 sv_lightCamViewProj;
  float3 sv_shadowESMConstC_fadeOutDis_rangeInv;
};

cbuffer HxLightMap : register(b8) {
  float2 sv_lightMapBakingMeshScale;
  float2 sv_lightMapBakingMeshOffset;
};

SamplerState s0 : register(s0);  // linear, wrap
SamplerState s1 : register(s1);  // point, wrap
SamplerState s2 : register(s2);  // linear, clamp
SamplerState s3 : register(s3);  // point, clamp

// The full-screen quad's vertex: position in clip space, uv with v = 0 on the top row.
struct HxQuadIn {
  float3 pos : HX_POSITION0;
  float2 uv : HX_UV0;
};

struct HxQuadOut {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
};

// The exact piecewise sRGB curve, so that an sRGB view's decode and these agree.
float3 hxSrgbToLinear(float3 c) {
  return c <= 0.04045 ? c / 12.92 : pow((max(c, 0.04045) + 0.055) / 1.055, 2.4);
}
float3 hxLinearToSrgb(float3 l) {
  return l <= 0.0031308 ? l * 12.92 : 1.055 * pow(max(l, 0.0031308), 1.0 / 2.4) - 0.055;
}

// A normal placed by the three rows that place a point (world.c = dot(row c, (p, 1))), as the
// inverse transpose of their 3 x 3 places it: the cofactor rows (each the cross of the other two),
// turned by the determinant's sign. Only the scale of the result differs from the inverse
// transpose's (by |det|), so a non-uniformly scaled or sheared instance shades as its single draw
// does through the inverse world matrix; the caller normalises.
float3 hxPlacedNormal(float3 row0, float3 row1, float3 row2, float3 n) {
  const float3 c0 = cross(row1, row2), c1 = cross(row2, row0), c2 = cross(row0, row1);
  const float turn = dot(row0, c0) < 0 ? -1 : 1;
  return turn * float3(dot(n, c0), dot(n, c1), dot(n, c2));
}

// NaN -> 0: an 8-bit target gets 0 for NaN on every driver, as Direct3D writes it.
float4 hxFinite(float4 x) {
  return isnan(x) ? 0 : x;
}
float hxFinite(float x) {
  return isnan(x) ? 0 : x;
}

#endif
