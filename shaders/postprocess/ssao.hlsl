// Screen-space ambient occlusion from the hardware depth (t15, 0 near .. 1 far), one source for
// both passes:
//   WITH_NORMAL=0  ssao: each of six tap pairs (+-offset on a fixed spiral within aoRadius)
//                  measures the fold angle g between its two taps, seen from the centre; a flat
//                  surface gives g = pi and occludes nothing
//   WITH_NORMAL=1  ssaoWithNormal: each of the twelve taps measures g = twice its angle to the
//                  normal read from t16 (stored x 0.5 + 0.5): the fold of a surface bent evenly
//                  through the tap; a tap in the tangent plane gives g = pi; the result is
//                  weighted by normalStrength
// A tap (or pair) occludes by saturate(1 - g x rejectAngle): rejectAngle is 1 / (pi - the reject
// angle), so a fold has to bend by more than the reject angle before it darkens, and only folds
// that bend towards the camera count (inner corners, not outer edges). Occlusion is full up to
// attenStartDis (view units between centre and tap) and fades out over 1 / attenRangeInv.
// out = 1 - intensity x ao in all channels, linear (the target's sRGB view encodes). Every
// value goes through hxFinite: a NaN intensity or strength gives white (no occlusion).
#include "common/hx_common.hlsli"

#if WITH_NORMAL
cbuffer HxSsaoNormal : register(b10) {  // 96 bytes; bytes 84-95 are not written
  float3 camPosWS;
  float camProjA;  // f / (f - n)
  float3 camForwardWS;
  float camProjB;  // -n f / (f - n)
  float3 camRight;  // -2t x the camera's right: minus the frustum's width at distance 1
  float rejectAngle;
  float3 camUp;  // -(2t / a) x the camera's up
  float intensity;
  float2 aoRadius;  // in uv units of both axes
  float attenStartDis;
  float attenRangeInv;
  float normalStrength;
};
#else
cbuffer HxSsao : register(b10) {  // 48 bytes; bytes 40-47 are not written
  float2 camUpRight;  // (2t / a, -2t): the frustum's height and minus its width at distance 1
  float camProjA;
  float camProjB;
  float2 aoRadius;
  float intensity;
  float rejectAngle;
  float attenStartDis;
  float attenRangeInv;
};
#endif

Texture2D depth : register(t15);
#if WITH_NORMAL
Texture2D normals : register(t16);
#endif

static const int kPairs = 6;

HxQuadOut vsMain(HxQuadIn i) {
  HxQuadOut o;
  o.pos = float4(i.pos, 1);
  o.uv = i.uv;
  return o;
}

// Distance along the view axis of hardware depth d: z = B / (d - A). Depth d = A would divide
// by zero (a colour image fed where depth belongs can hold it): that texel is at the far plane,
// B / (1 - A).
float viewDepth(float2 uv) {
  const float d = depth.SampleLevel(s3, uv, 0).r;
  const float den = d - camProjA;
  const float z = abs(den) > 1e-7 ? camProjB / den : camProjB / (1.0 - camProjA);
  return hxFinite(z);
}

// The point seen at uv: view space for the plain pass (the camera at the origin, z the distance
// along the view axis), world space with the normal.
float3 pointAt(float2 uv) {
  const float z = viewDepth(uv);
  const float2 s = uv - 0.5;
#if WITH_NORMAL
  return camPosWS + z * (camForwardWS - s.x * camRight + s.y * camUp);
#else
  return z * float3(s.x * camUpRight.y, s.y * camUpRight.x, 1.0);
#endif
}

// Full occlusion up to attenStartDis, none past attenStartDis + 1 / attenRangeInv; none when
// the band is NaN.
float attenuation(float distance) {
  return saturate(hxFinite(1.0 - (distance - attenStartDis) * attenRangeInv));
}

float occlusion(float foldAngle) {
  return saturate(hxFinite(1.0 - foldAngle * rejectAngle));
}

// The fixed spiral: pair k at angle k x the golden angle, radius (k + 1) / kPairs of aoRadius.
float2 spiralOffset(int k) {
  const float a = float(k) * 2.3999632;
  return float2(cos(a), sin(a)) * (float(k + 1) / float(kPairs)) * aoRadius;
}

float4 psMain(HxQuadOut i) : SV_Target {
  const float3 p = pointAt(i.uv);
  float ao = 0.0;
#if WITH_NORMAL
  const float3 n = normalize(normals.SampleLevel(s3, i.uv, 0).xyz * 2.0 - 1.0);
  for (int k = 0; k < kPairs; ++k) {
    const float2 o = spiralOffset(k);
    for (int side = 0; side < 2; ++side) {
      const float3 v = pointAt(i.uv + (side == 0 ? o : -o)) - p;
      const float len = length(v);
      // In front of the tangent plane seen from the eye's side only: dot(n, v) > 0.
      const float cosine = dot(n, v) / max(len, 1e-6);
      const float fold = 2.0 * acos(clamp(cosine, -1.0, 1.0));
      ao += cosine > 0.0 ? occlusion(fold) * attenuation(len) : 0.0;
    }
  }
  ao = hxFinite(ao / float(2 * kPairs) * normalStrength);
#else
  const float3 toEye = -p;  // the eye is the origin of view space
  for (int k = 0; k < kPairs; ++k) {
    const float2 o = spiralOffset(k);
    const float3 a = pointAt(i.uv + o) - p;
    const float3 b = pointAt(i.uv - o) - p;
    const float la = length(a);
    const float lb = length(b);
    const float fold = acos(clamp(dot(a, b) / max(la * lb, 1e-12), -1.0, 1.0));
    // The pair's middle bends towards the eye: an inner corner, not an outer edge.
    const bool towardsEye = dot(a + b, toEye) > 0.0;
    ao += towardsEye ? occlusion(fold) * attenuation(max(la, lb)) : 0.0;
  }
  ao = hxFinite(ao / float(kPairs));
#endif
  const float visible = saturate(hxFinite(1.0 - hxFinite(intensity) * saturate(ao)));
  return float4(visible, visible, visible, 1.0);
}
