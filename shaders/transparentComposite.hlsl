// The transparent pass's composite, under the quad's vertex program. The accumulation holds
// premultiplied colour and, in alpha, the fraction of the background still visible (cleared to
// (0, 0, 0, 1)); the scene colour is read through its sRGB view, so the sum is in linear light.
// A negative accumulation (only a faulty transparent program writes one) counts as 0.
#include "postprocess/postprocess.hlsl"

Texture2D scene : register(t15);
Texture2D accumulation : register(t16);

float4 psMain(HxQuadOut i) : SV_Target {
  const float4 s = scene.Sample(s3, i.uv);
  const float4 acc = saturate(accumulation.Sample(s3, i.uv));
  return saturate(hxFinite(float4(s.rgb * acc.a + acc.rgb, 1)));
}
