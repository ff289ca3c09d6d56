// The screen fade: one colour over the whole target; its alpha is the fade, the alpha-blend
// state does the rest. The game writes quadColor before every draw.
#include "common/hx_common.hlsli"

cbuffer HxFade : register(b10) {
  float4 quadColor;
};

float4 psMain(HxQuadOut i) : SV_Target {
  return saturate(hxFinite(quadColor));
}
