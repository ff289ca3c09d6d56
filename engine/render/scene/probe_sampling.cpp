#include "engine/render/scene/probe_sampling.h"

#include <cmath>
#include <cstring>

hxProbeRecord* hxLerpProbeRecord(hxProbeRecord* out, const hxProbeRecord& a, const hxProbeRecord& b, float t) {
  for (int i = 0; i < 13; ++i) out->values[i] = a.values[i] + (b.values[i] - a.values[i]) * t;
  return out;
}

namespace {

struct Axis {
  uint32_t i0, i1;
  float t;
};

// The two probe indices around coordinate c of an axis of n probes and half extent e.
Axis axisOf(uint32_t n, float e, float c) {
  const float last = static_cast<float>(n - 1);
  float f = last * (e + c) / (2.0f * e);
  // Held to the grid: a point on the box's far face or outside it, or a degenerate box.
  if (!(f >= 0.0f)) f = 0.0f;
  if (f > last) f = last;
  uint32_t i0 = static_cast<uint32_t>(f);  // f is within 0 .. n - 1 here
  const float whole = static_cast<float>(i0);
  uint32_t i1 = f > whole ? i0 + 1 : i0;     // the ceiling of a non-negative f
  // n - 1 may round up as a float past 2^24 probes: the indices stay in the grid all the same.
  if (i1 > n - 1) i1 = n - 1;
  if (i0 > i1) i0 = i1;
  return {i0, i1, f - whole};
}

// The seven lerps of the trilinear blend for count values of the eight corners (x fastest,
// then y, then z): the same arithmetic as blending whole records, one value at a time.
inline void blend(float* __restrict out, const float* const corner[8], uint32_t count, float tx, float ty, float tz) {
  const float *p0 = corner[0], *p1 = corner[1], *p2 = corner[2], *p3 = corner[3];
  const float *p4 = corner[4], *p5 = corner[5], *p6 = corner[6], *p7 = corner[7];
  for (uint32_t k = 0; k < count; ++k) {
    const float a0 = p0[k] + (p1[k] - p0[k]) * tx;
    const float b0 = p2[k] + (p3[k] - p2[k]) * tx;
    const float c0 = a0 + (b0 - a0) * ty;
    const float a1 = p4[k] + (p5[k] - p4[k]) * tx;
    const float b1 = p6[k] + (p7[k] - p6[k]) * tx;
    const float c1 = a1 + (b1 - a1) * ty;
    out[k] = c0 + (c1 - c0) * tz;
  }
}

}  // namespace

hxProbeRecord* hxSampleProbeGrid(hxProbeRecord* out, const hxProbeVolumeEntry& entry, const hxProbeGridHeader* grid,
                                 const float position[3]) {
  const Axis x = axisOf(grid->nx, entry.halfExtents[0], position[0]);
  const Axis y = axisOf(grid->ny, entry.halfExtents[1], position[1]);
  const Axis z = axisOf(grid->nz, entry.halfExtents[2], position[2]);
  const uint8_t* records = reinterpret_cast<const uint8_t*>(grid) + sizeof(hxProbeGridHeader);
  const uint8_t* scalars = records + grid->scalarOffset;
  const float* probe[8];
  float scalarValues[8];  // copied out: the file may place the scalars at any byte
  const float* scalar[8];
  for (uint32_t c = 0; c < 8; ++c) {
    const uint32_t ix = c & 1 ? x.i1 : x.i0, iy = c & 2 ? y.i1 : y.i0, iz = c & 4 ? z.i1 : z.i0;
    const uint32_t index = ix + iy * grid->nx + iz * grid->nx * grid->ny;
    probe[c] = reinterpret_cast<const float*>(records + uint64_t(index) * 48);
    std::memcpy(&scalarValues[c], scalars + uint64_t(index) * 4, sizeof(float));
    scalar[c] = &scalarValues[c];
  }
  blend(out->values, probe, 12, x.t, y.t, z.t);
  blend(out->values + 12, scalar, 1, x.t, y.t, z.t);
  return out;
}

Vector3 hxLightConeAcross(const Vector3& d) {
  const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  Vector3 e;
  if (ax < az && ax < ay)
    e = {1.0f, 0.0f, 1.0f};
  else if (ay < az)
    e = {0.0f, 1.0f, 1.0f};
  else
    e = {0.0f, 0.0f, 1.0f};
  const Vector3 across = hxCross(d, e);
  const float length = std::sqrt(hxDot(across, across));
  return {across.x / length, across.y / length, across.z / length};
}

hxCone* hxMakeLightCone(hxCone* out, const Vector3& p, const Vector3& d, float radius, float height) {
  const Vector3 x = hxLightConeAcross(d);
  const Vector3 z = hxCross(x, d);
  const Vector3 base = p - d * height;
  out->matrix = {{x.x, x.y, x.z, 0.0f, d.x, d.y, d.z, 0.0f, z.x, z.y, z.z, 0.0f, base.x, base.y, base.z, 1.0f}};
  out->radius = radius;
  out->height = height;
  return out;
}
