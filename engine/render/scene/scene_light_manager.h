// hxSceneLightManager: the lighting of one render scene, a member of hxRenderScene. It keeps the
// scene's registered lights (entry 0 the main light, shadow casters first), the levels' light
// maps (two texture views per light map, light map k being views 2k and 2k + 1), reflection
// probes and light-probe volumes; folds every light but the main one into a spherical-harmonics
// ambient once per frame; and answers, for one bounding sphere, the lighting an object gets.
// Lights, probe keys and grids belong to their components and are only referenced here; the
// lists live on the scene's heap (graphics heap A). Used by the world's thread, one call at a
// time; registration and per-object sampling never overlap.
#pragma once
#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/core/inline_array.h"
#include "engine/render/light.h"
#include "engine/render/scene/probe_sampling.h"
#include "platform/gfx/gpu.h"

// What one object or particle is lit by. Zeroed whole, padding included, before it is filled:
// render queues compare it byte for byte and hash its bytes.
struct hxObjectLighting {
  float sh[12];             // red, green, blue groups of four coefficients
  const hxLight* lights[4]; // 0 the main light; then point lights, then spot lights; null after
  hxGpuShaderResourceView* probe;  // the reflection probe's key, or null
  float shadowTerm;         // 1.0 unless probe volumes supply one
  uint32_t pointCount;
  uint32_t spotCount;
};

struct hxSceneLightManager {
  hxInlineArray<hxLight*, 4> lights;       // registered; sorted by sortLights
  hxInlineArray<hxLight*, 4> pointLights;  // nothing registers into these two yet
  hxInlineArray<hxLight*, 4> spotLights;
  hxInlineArray<hxGpuShaderResourceView*, 1> lightMaps;  // changed only by the world's level steps
  hxInlineArray<hxGpuShaderResourceView*, 1> probeKeys;  // a probe texture's view
  hxInlineArray<hxSphere, 1> probeSpheres;                // parallel to probeKeys
  hxInlineArray<hxProbeVolumeEntry, 1> volumeEntries;
  hxInlineArray<const hxProbeGridHeader*, 1> volumeKeys;  // parallel to volumeEntries
  hxHeap* heap = nullptr;                                  // also the sampling's scratch lists
  float ambientSh[12] = {};
  hxLight defaultLight = {};  // the main light while none is registered

  // Empty lists on heap, the ambient zero, the default light pointing straight down, black.
  void init(hxHeap* heap);
  // Empties every list back to its inline storage: volume keys first, the lights last.
  void clear();

  // Appends and re-sorts, and marks the light registered. False (logged, the light left
  // unregistered) when the list cannot grow.
  bool addLight(hxLight* light);
  // Takes the light out (the last entry moves into its place) when it is there; in every case
  // clears its registered mark and re-sorts.
  void removeLight(hxLight* light);
  // False (logged, nothing added) when the lists cannot grow.
  bool addReflectionProbe(hxGpuShaderResourceView* key, const hxSphere& sphere);
  void removeReflectionProbe(hxGpuShaderResourceView* key);
  // Registers the volume under key (its grid header): the inverse of its matrix, its half
  // extents and inner fraction. False, logged, when the grid has no probe along some axis or
  // the lists cannot grow; nothing is added then.
  bool addProbeVolume(const hxProbeVolume& volume, const hxProbeGridHeader* key);
  void removeProbeVolume(const hxProbeGridHeader* key);
  // A new placement for the volume of key; its inner fraction stays. Unknown keys change nothing.
  void updateProbeVolume(const hxProbeGridHeader* key, const Matrix4x4& matrix, const float halfExtents[3]);

  // The ambient of every registered light but the main one, from scratch.
  void computeAmbientSh();
  // selectLights, then the probe volumes' ambient added and their shadow term.
  hxObjectLighting* sampleLighting(hxObjectLighting* out, const hxSphere& sphere);
  // The main light, the point and spot lights that reach the sphere, the ambient, the nearest
  // overlapping reflection probe and a shadow term of 1.0.
  hxObjectLighting* selectLights(hxObjectLighting* out, const hxSphere& sphere);
  // The volumes' term at the sphere's centre alone: twelve coefficients (red, green, blue, four
  // each) and the shadow term; zero and 1.0 where no volume covers the centre.
  void sampleProbeVolumes(const hxSphere& sphere, float red[4], float green[4], float blue[4], float* shadowTerm);
  // Shadow casters ahead of the other lights, between entries first and last (inclusive).
  void sortLights(int64_t first, int64_t last);
};
