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
  const uint32_t i0 = static_cast<uint32_t>(f);  // f is within 0 .. n - 1 here
  const uint32_t i1 = static_cast<uint32_t>(std::ceil(f));
  return {i0, i1, f - static_cast<float>(i0)};
}

}  // namespace

hxProbeRecord* hxSampleProbeGrid(hxProbeRecord* out, const hxProbeVolumeEntry& entry, const hxProbeGridHeader* grid,
                                 const float position[3]) {
  const Axis x = axisOf(grid->nx, entry.halfExtents[0], position[0]);
  const Axis y = axisOf(grid->ny, entry.halfExtents[1], position[1]);
  const Axis z = axisOf(grid->nz, entry.halfExtents[2], position[2]);
  const uint8_t* records = reinterpret_cast<const uint8_t*>(grid) + sizeof(hxProbeGridHeader);
  const uint8_t* scalars = records + grid->scalarOffset;
  auto record = [&](uint32_t ix, uint32_t iy, uint32_t iz) {
    const uint32_t index = ix + iy * grid->nx + iz * grid->nx * grid->ny;
    hxProbeRecord r;
    std::memcpy(r.values, records + uint64_t(index) * 48, 48);
    std::memcpy(&r.values[12], scalars + uint64_t(index) * 4, 4);
    return r;
  };
  auto layer = [&](uint32_t iz, hxProbeRecord* c) {
    hxProbeRecord a, b;
    hxLerpProbeRecord(&a, record(x.i0, y.i0, iz), record(x.i1, y.i0, iz), x.t);
    hxLerpProbeRecord(&b, record(x.i0, y.i1, iz), record(x.i1, y.i1, iz), x.t);
    hxLerpProbeRecord(c, a, b, y.t);
  };
  hxProbeRecord c0, c1;
  layer(z.i0, &c0);
  layer(z.i1, &c1);
  return hxLerpProbeRecord(out, c0, c1, z.t);
}

hxCone* hxMakeLightCone(hxCone* out, const Vector3& p, const Vector3& d, float radius, float height) {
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
  const Vector3 x = {across.x / length, across.y / length, across.z / length};
  const Vector3 z = hxCross(x, d);
  const Vector3 base = p - d * height;
  out->matrix = {{x.x, x.y, x.z, 0.0f, d.x, d.y, d.z, 0.0f, z.x, z.y, z.z, 0.0f, base.x, base.y, base.z, 1.0f}};
  out->radius = radius;
  out->height = height;
  return out;
}
