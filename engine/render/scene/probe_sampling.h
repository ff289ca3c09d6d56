// Probe sampling and spot-light cones: the small numeric pieces of per-object lighting. A probe
// record is the thirteen values of one light probe; hxSampleProbeGrid blends the eight probes of
// a grid block around a point in a volume's box, hxMakeLightCone places a spot light's cone for
// hxSphereIntersectsCone. The grid block is a probe-grid file's payload (probe_grid_file.h):
// the volume record in its first 80 bytes, then the grid header, the probes from byte 96 and
// their scalars after them. Pure functions: any thread, no allocation.
#pragma once
#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/core/math.h"

// Red, green and blue groups of four spherical-harmonics coefficients, then the probe's scalar.
struct hxProbeRecord {
  float values[13];
};

// A volume as its LightProbeVolume component states it: the first 80 bytes of its grid block.
struct hxProbeVolume {
  Matrix4x4 world;        // rows 0-2 of unit length, row 3 the centre
  float halfExtents[3];
  float innerFraction;    // the part of the box, per axis, in which the volume counts fully
};

// A volume as the light manager keeps it.
struct hxProbeVolumeEntry {
  Matrix4x4 inverse;  // world space into the volume's unit-axis space
  float halfExtents[3];
  float innerFraction;
};

// Byte 80 of a grid block: the probes along each axis and where the scalars start, counted from
// the first probe record right after this header. Its address is the volume's key.
struct hxProbeGridHeader {
  uint32_t nx, ny, nz;
  uint32_t scalarOffset;
};

// a + (b - a) x t for each of the thirteen values; returns out.
hxProbeRecord* hxLerpProbeRecord(hxProbeRecord* out, const hxProbeRecord& a, const hxProbeRecord& b, float t);
// The trilinear blend at position (the volume's unit-axis space) of the grid's probes, the
// box's -e .. +e mapping onto probes 0 .. n - 1 on each axis. Positions outside the box (and
// non-finite ones) are held to its faces, so no index leaves the grid; the grid has at least
// one probe on every axis. Returns out.
hxProbeRecord* hxSampleProbeGrid(hxProbeRecord* out, const hxProbeVolumeEntry& entry, const hxProbeGridHeader* grid,
                                 const float position[3]);
// The unit x axis of a light's frame across its direction d: d x e normalised, e = (1, 0, 1)
// when |d.x| is strictly below |d.y| and |d.z|, else (0, 1, 1) when |d.y| < |d.z|, else
// (0, 0, 1). Defined for every non-zero d; shared by spot cones and the Light component's arrow.
Vector3 hxLightConeAcross(const Vector3& d);
// The cone with its apex at p opening along -d: y axis d as given, x and z unit axes across it,
// base centre p - d x height. d must not be zero. Returns out.
hxCone* hxMakeLightCone(hxCone* out, const Vector3& p, const Vector3& d, float radius, float height);
