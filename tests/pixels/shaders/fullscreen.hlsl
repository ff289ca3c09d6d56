// Full-screen programs for the engine-path cases: the texture at t15 read one whole texture
// coordinate further on through the shared point-wrap sampler (s1), which with wrapping is the
// same texel as at the pixel's own coordinate; and the shared blocks as every program sees them.
#include "common/hx_common.hlsli"

Texture2D source : register(t15);

float4 psShifted(HxQuadOut i) : SV_Target {
  return source.Sample(s1, i.uv + 1.0);
}

// Every member of the nine shared blocks in the engine's member order, one cell of 16 x 16
// pixels each, 16 cells a row: red = the member's last component (._43 of a matrix, which sits
// elsewhere unless the matrix is stored row after row).
float4 psBlockMembers(HxQuadOut i) : SV_Target {
  const float values[43] = {
      sv_totalTime_elapsedTime.w,
      sv_viewportSize.w, sv_renderTargetSize.w,
      sv_view._43, sv_proj._43, sv_viewProj._43, sv_viewInv._43, sv_projInv._43, sv_viewProjInv._43,
      sv_camPosWS.z, sv_camProjA, sv_camForwardWS.z, sv_camProjB,
      sv_world._43, sv_worldView._43, sv_worldViewProj._43, sv_worldInv._43, sv_worldViewInv._43,
      sv_worldViewProjInv._43,
      sv_toneMapA_B_BxC_DxE.w, sv_toneMapDxF_EoverF_oneOverW_explosure.w, sv_toneMapBloomScale_threshold.y,
      sv_dirLightDirection0.z, sv_dirLightIntensity0.z, sv_dirLightShadowTerm0,
      sv_ptLightPosition_AttenA0.w, sv_ptLightIntensity_AttenB0.w, sv_ptLightPosition_AttenA1.w,
      sv_ptLightIntensity_AttenB1.w, sv_ptLightPosition_AttenA2.w, sv_ptLightIntensity_AttenB2.w,
      sv_spotLightPosition_AttenA0.w, sv_spotLightIntensity_AttenB0.w, sv_spotLightDirection0.z,
      sv_spotLightConeParam0.z, sv_shLightR.w, sv_shLightG.w, sv_shLightB.w,
      sv_skeletonIdx,
      sv_lightCamViewProj._43, sv_shadowESMConstC_fadeOutDis_rangeInv.z,
      sv_lightMapBakingMeshScale.y, sv_lightMapBakingMeshOffset.y,
  };
  const uint cell = uint(i.pos.y) / 16 * 16 + uint(i.pos.x) / 16;
  return float4(cell < 43 ? values[cell] : 0, 0, 0, 1);
}
