// Dual-quaternion skinning from the skin palette, for every vertex program that deforms a mesh
// by its skeleton. The palette (vertex t0, 256 x 512 float4 texels) holds one row per skeleton
// instance and two texels per joint: joint j is the real part at (2j, row) and the dual part at
// (2j + 1, row), as the engine writes them, unnormalised. The row is the skeleton-index block's
// value (slot / 512) times 512, plus the instance index in an instanced run, whose instances
// take consecutive rows from the run's first.
// Blend: each joint's transform is sign-aligned to the first joint's rotation, weighted, summed,
// and divided by the length of the summed real part, which normalises weights that do not sum
// to 1 and palettes that are not unit; a zero sum (all weights 0, or joints outside the palette)
// is the identity. Points rotate then move, directions only rotate.
#ifndef HX_SKINNING_HLSLI
#define HX_SKINNING_HLSLI

#include "common/hx_common.hlsli"

Texture2D<float4> skinPalette : register(t0);

static const int2 kHxSkinPaletteSize = int2(256, 512);

struct HxDualQuat {
  float4 real;  // rotation, w the scalar
  float4 dual;  // the translation t is the vector part of 2 dual x conjugate(real)
};

// A palette texel; 0 outside the texture, as a Direct3D Load reads there (a GL texelFetch out
// of range is undefined, so the coordinate is tested here, not left to the driver).
float4 hxPaletteTexel(int x, int y) {
  if (x < 0 || y < 0 || x >= kHxSkinPaletteSize.x || y >= kHxSkinPaletteSize.y) return float4(0, 0, 0, 0);
  return skinPalette.Load(int3(x, y, 0));
}

// The palette row of the item being drawn, plus instance in an instanced run (0 otherwise).
int hxPaletteRow(uint instance) {
  return int(round(sv_skeletonIdx * float(kHxSkinPaletteSize.y))) + int(instance);
}

// The blended unit transform of a vertex with four joints (bytes read as UNORM: index =
// round(x 255)) and their weights, on palette row row.
HxDualQuat hxSkinTransform(int row, float4 jointIdx, float4 weights) {
  const int4 joint = int4(round(jointIdx * 255));
  const float4 first = hxPaletteTexel(2 * joint.x, row);
  HxDualQuat sum;
  sum.real = weights.x * first;
  sum.dual = weights.x * hxPaletteTexel(2 * joint.x + 1, row);
  [unroll] for (int k = 1; k < 4; ++k) {
    const float4 real = hxPaletteTexel(2 * joint[k], row);
    const float w = dot(first, real) < 0 ? -weights[k] : weights[k];
    sum.real += w * real;
    sum.dual += w * hxPaletteTexel(2 * joint[k] + 1, row);
  }
  const float norm = sqrt(dot(sum.real, sum.real));
  HxDualQuat q;
  if (!(norm > 0)) {
    q.real = float4(0, 0, 0, 1);
    q.dual = float4(0, 0, 0, 0);
  } else {
    q.real = sum.real / norm;
    q.dual = sum.dual / norm;
  }
  return q;
}

// v rotated by the unit quaternion r.
float3 hxRotate(float4 r, float3 v) {
  return v + 2 * cross(r.xyz, cross(r.xyz, v) + r.w * v);
}

// A point through the unit dual quaternion q: rotation, then the translation
// 2 (r.w d.xyz - d.w r.xyz + r.xyz x d.xyz).
float3 hxDualQuatPoint(HxDualQuat q, float3 p) {
  const float3 t = 2 * (q.real.w * q.dual.xyz - q.dual.w * q.real.xyz + cross(q.real.xyz, q.dual.xyz));
  return hxRotate(q.real, p) + t;
}

#endif
