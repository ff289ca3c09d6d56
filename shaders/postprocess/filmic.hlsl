// Filmic tone mapping of a high-range image (t15, through its linear view): per channel
//   filmic(x) = ((A x + B C) x + D E) / ((A x + B) x + D F) - E / F
//   out = filmic(explosure x in) x oneOverFilmicToneMapW
// written linear: the target's sRGB view encodes. A NaN parameter, or the 0 / 0 of D F = 0 at
// x = 0, gives 0 in that channel (hxFinite), never a non-finite texel.
#include "common/hx_common.hlsli"

cbuffer HxFilmic : register(b10) {  // 32 bytes
  float A;
  float B;
  float BtimesC;
  float DtimesE;
  float DtimesF;
  float EoverF;
  float oneOverFilmicToneMapW;
  float explosure;
};

Texture2D scene : register(t15);

float3 filmic(float3 x) {
  return ((A * x + BtimesC) * x + DtimesE) / ((A * x + B) * x + DtimesF) - EoverF;
}

float4 psMain(HxQuadOut i) : SV_Target {
  const float4 c = scene.Sample(s3, i.uv);
  const float3 mapped = hxFinite(float4(filmic(hxFinite(explosure) * c.rgb), 0)).rgb * hxFinite(oneOverFilmicToneMapW);
  return float4(saturate(hxFinite(float4(mapped, 0)).rgb), 1.0);
}
