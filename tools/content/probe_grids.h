// Grid blocks of light-probe volumes, laid out as a probe-grid file's payload: the volume record
// (matrix, half extents, inner fraction), the grid header, the probes' twelve coefficients and,
// after them, their scalars. valueOf(probe, k) gives coefficient k (0-11) or the scalar (12).
// Shared by the lighting tests and the scene benchmark.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/render/scene/probe_sampling.h"
#include "tools/content/byte_writer.h"

struct ProbeGridBlock {
  std::vector<uint8_t> bytes;

  const hxProbeGridHeader* key() const { return reinterpret_cast<const hxProbeGridHeader*>(bytes.data() + 80); }
  hxProbeVolume volume() const {
    hxProbeVolume v;
    std::memcpy(&v, bytes.data(), sizeof(v));
    return v;
  }
};

inline ProbeGridBlock probeGridBlock(const Matrix4x4& world, const float halfExtents[3], float innerFraction,
                                     uint32_t nx, uint32_t ny, uint32_t nz,
                                     const std::function<float(uint32_t probe, int k)>& valueOf) {
  const uint32_t probes = nx * ny * nz;
  ByteWriter w;
  for (float v : world.m) w.f32(v);
  w.f32(halfExtents[0]).f32(halfExtents[1]).f32(halfExtents[2]).f32(innerFraction);
  w.u32(nx).u32(ny).u32(nz).u32(probes * 48);
  for (uint32_t i = 0; i < probes; ++i)
    for (int k = 0; k < 12; ++k) w.f32(valueOf(i, k));
  for (uint32_t i = 0; i < probes; ++i) w.f32(valueOf(i, 12));
  return {w.take()};
}

// A volume at centre (x, y, z) with equal half extents, every probe the same: coefficient k is
// value + k, the scalar is scalar.
inline ProbeGridBlock uniformProbeGrid(float x, float y, float z, float halfExtent, float innerFraction, float value,
                                       float scalar) {
  Matrix4x4 world = hxMatrix4x4Identity();
  world.m[12] = x;
  world.m[13] = y;
  world.m[14] = z;
  const float half[3] = {halfExtent, halfExtent, halfExtent};
  return probeGridBlock(world, half, innerFraction, 2, 2, 2,
                        [=](uint32_t, int k) { return k == 12 ? scalar : value + float(k); });
}
