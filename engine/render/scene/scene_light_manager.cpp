/*
 * Keeps a scene's lights, reflection probes and probe volumes in inline lists on one heap and
 * turns them into per-object lighting. Registration appends or swap-removes, and keeps the paired
 * lists (probe keys and spheres, volume entries and keys) the same length by undoing a
 * half-finished add. Per frame computeAmbientSh folds the non-main lights into ambientSh. Per
 * object, sampleLighting calls selectLights for the main, point and spot lights, the ambient and
 * the nearest probe, then adds the probe volumes' coefficients and takes their shadow term.
 */
#include "engine/render/scene/scene_light_manager.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "engine/core/log.h"
#include "engine/render/frustum.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kShBand0 = 0.8862269f;  // sqrt(pi) / 2
constexpr float kShBand1 = 0.4886025f;  // sqrt(3 / (4 pi))

bool castsShadow(const hxLight* light) { return (light->flags & hxLightCastsShadow) != 0; }

float squaredDistance(const Vector3& a, const Vector3& b) {
  const Vector3 d = a - b;
  return hxDot(d, d);
}

// sum += w x sample over a probe record's thirteen values.
void addWeighted(float* __restrict sum, const float* __restrict sample, float w) {
  for (int k = 0; k < 13; ++k) sum[k] += w * sample[k];
}

// Row r's first three elements: row 3 is read as a light's position and row 2 as its direction.
Vector3 rowOf(const Matrix4x4& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

}  // namespace

void hxSceneLightManager::init(hxHeap* owner) {
  heap = owner;
  lights.heap = pointLights.heap = spotLights.heap = owner;
  lightMaps.heap = probeKeys.heap = owner;
  probeSpheres.heap = owner;
  volumeEntries.heap = owner;
  volumeKeys.heap = owner;
  std::memset(ambientSh, 0, sizeof(ambientSh));
  defaultLight = hxLight{};
  // Row 2 is the direction read by computeAmbientSh and the shadow fit; (0, -1, 0) points straight
  // down.
  defaultLight.world.m[8] = 0.0f;
  defaultLight.world.m[9] = -1.0f;
  defaultLight.world.m[10] = 0.0f;
  defaultLight.world.m[11] = 0.0f;
  defaultLight.shadowBackOffDistance = 20.0f;
  defaultLight.tag = 4;
}

void hxSceneLightManager::clear() {
  volumeKeys.clear();
  volumeEntries.clear();
  probeSpheres.clear();
  probeKeys.clear();
  lightMaps.clear();
  spotLights.clear();
  pointLights.clear();
  lights.clear();
}

// ---- registration ----

bool hxSceneLightManager::addLight(hxLight* light) {
  if (!lights.pushBack(light)) {
    hxLogStub("light manager: no room for another light; it stays unregistered\n");
    return false;
  }
  light->flags = static_cast<uint16_t>(light->flags | hxLightRegistered);
  // The whole list is re-sorted, so indices into lights are not kept across calls.
  sortLights(0, static_cast<int64_t>(lights.size) - 1);
  return true;
}

void hxSceneLightManager::removeLight(hxLight* light) {
  for (uint64_t i = 0; i < lights.size; ++i) {
    if (lights[i] != light) continue;
    lights.removeSwap(i);
    break;
  }
  light->flags = static_cast<uint16_t>(light->flags & ~hxLightRegistered);
  sortLights(0, static_cast<int64_t>(lights.size) - 1);
}

bool hxSceneLightManager::addReflectionProbe(hxGpuShaderResourceView* key, const hxSphere& sphere) {
  if (probeKeys.pushBack(key)) {
    if (probeSpheres.pushBack(sphere)) return true;
    // Drops the key just added so probeKeys and probeSpheres stay the same length and
    // index-aligned.
    probeKeys.removeAt(probeKeys.size - 1);
  }
  hxLogStub("light manager: no room for another reflection probe\n");
  return false;
}

void hxSceneLightManager::removeReflectionProbe(hxGpuShaderResourceView* key) {
  for (uint64_t i = 0; i < probeKeys.size; ++i) {
    if (probeKeys[i] != key) continue;
    probeKeys.removeSwap(i);
    // Both lists swap the same index so the pairing stays intact; only the first matching key is
    // removed.
    probeSpheres.removeSwap(i);
    return;
  }
}

bool hxSceneLightManager::addProbeVolume(const hxProbeVolume& volume, const hxProbeGridHeader* key) {
  if (!key || key->nx == 0 || key->ny == 0 || key->nz == 0) {
    hxLogStub("light manager: a probe volume without probes along some axis is not registered\n");
    return false;
  }
  hxProbeVolumeEntry entry;
  // The inverse is kept so sampling can bring a world point into the volume's local box, where the
  // half extents apply directly.
  entry.inverse = hxMatrix4x4Inverse(volume.world);
  std::memcpy(entry.halfExtents, volume.halfExtents, sizeof(entry.halfExtents));
  entry.innerFraction = volume.innerFraction;
  if (volumeEntries.pushBack(entry)) {
    if (volumeKeys.pushBack(key)) return true;
    volumeEntries.removeAt(volumeEntries.size - 1);
  }
  hxLogStub("light manager: no room for another probe volume\n");
  return false;
}

void hxSceneLightManager::removeProbeVolume(const hxProbeGridHeader* key) {
  for (uint64_t i = 0; i < volumeKeys.size; ++i) {
    if (volumeKeys[i] != key) continue;
    volumeKeys.removeSwap(i);
    volumeEntries.removeSwap(i);
    return;
  }
}

void hxSceneLightManager::updateProbeVolume(const hxProbeGridHeader* key, const Matrix4x4& matrix,
                                           const float halfExtents[3]) {
  for (uint64_t i = 0; i < volumeKeys.size; ++i) {
    if (volumeKeys[i] != key) continue;
    volumeEntries[i].inverse = hxMatrix4x4Inverse(matrix);
    std::memcpy(volumeEntries[i].halfExtents, halfExtents, sizeof(volumeEntries[i].halfExtents));
    return;
  }
}

// ---- per frame and per object ----

void hxSceneLightManager::sortLights(int64_t first, int64_t last) {
  hxLight** e = lights.data;
  while (first < last) {
    // Middle element as pivot. A non-casting pivot has every caster in the range moved ahead of
    // it; a casting pivot moves nothing and goes to the front. Example [A, B casts, C]: pivot B
    // gives [B, C, A], then C, A is partitioned alone. The order among casters or among
    // non-casters is not kept.
    std::swap(e[(first + last) / 2], e[last]);
    const bool pivotCasts = castsShadow(e[last]);
    int64_t i = first;
    for (int64_t j = first; j < last; ++j) {
      if (castsShadow(e[j]) && !pivotCasts) {
        std::swap(e[i], e[j]);
        ++i;
      }
    }
    std::swap(e[i], e[last]);
    sortLights(first, i - 1);
    first = i + 1;
  }
}

void hxSceneLightManager::computeAmbientSh() {
  std::memset(ambientSh, 0, sizeof(ambientSh));
  // Starts at 1: the main light, entry 0, is handed out as lights[0] by selectLights and left out
  // of the ambient.
  for (uint64_t i = 1; i < lights.size; ++i) {
    const hxLight* light = lights[i];
    // Row 2 of the light's matrix is its direction; each colour channel gets four coefficients,
    // band 0 from the colour alone and band 1 from z, -y and x.
    const float x = light->world.m[8], y = light->world.m[9], z = light->world.m[10];
    for (int c = 0; c < 3; ++c) {
      const float colour = light->color[c];
      float* sh = ambientSh + 4 * c;
      sh[0] += colour * kShBand0;
      sh[1] += colour * z * kShBand1 * kPi;
      sh[2] += colour * -y * kShBand1 * kPi;
      sh[3] += colour * x * kShBand1 * kPi;
    }
  }
}

hxObjectLighting* hxSceneLightManager::selectLights(hxObjectLighting* out, const hxSphere& sphere) {
  std::memset(out, 0, sizeof(*out));
  out->lights[0] = lights.size ? lights[0] : &defaultLight;
  std::memcpy(out->sh, ambientSh, sizeof(out->sh));
  out->shadowTerm = 1.0f;
  uint32_t used = 1;
  for (const hxLight* light : pointLights) {
    // At most three lights join the main one; point lights are tried before spot lights, each in
    // list order.
    if (used >= 4) break;
    const float reach = light->radius + sphere.radius;
    // The light reaches when its radius plus the sphere's radius is at least the centre distance,
    // compared squared: radii 3 and 1 reach a centre up to 4 away.
    if (reach * reach >= squaredDistance(rowOf(light->world, 3), sphere.center)) {
      out->lights[used++] = light;
      ++out->pointCount;
    }
  }
  for (const hxLight* light : spotLights) {
    if (used >= 4) break;
    hxCone cone;
    hxMakeLightCone(&cone, rowOf(light->world, 3), rowOf(light->world, 2), light->coneBaseRadius, light->coneHeight);
    if (hxSphereIntersectsCone(sphere, cone)) {
      out->lights[used++] = light;
      ++out->spotCount;
    }
  }
  float nearest = 0.0f;
  for (uint64_t i = 0; i < probeKeys.size; ++i) {
    const float reach = probeSpheres[i].radius + sphere.radius;
    const float distance = squaredDistance(probeSpheres[i].center, sphere.center);
    if (reach * reach < distance) continue;
    // The first overlapping probe is taken whatever nearest holds; after that only a strictly
    // smaller squared distance replaces it, so a tie keeps the earlier probe.
    if (out->probe && distance >= nearest) continue;
    out->probe = probeKeys[i];
    nearest = distance;
  }
  return out;
}

void hxSceneLightManager::sampleProbeVolumes(const hxSphere& sphere, float red[4], float green[4], float blue[4],
                                             float* shadowTerm) {
  hxInlineArray<hxProbeRecord, 4> samples(heap);
  hxInlineArray<float, 4> depths(heap);
  hxProbeRecord result = {};
  bool inner = false;
  // Stops at the first volume whose inner box holds the centre; volumes where it lies only in the
  // border band are collected as samples until then.
  for (uint64_t v = 0; v < volumeEntries.size && !inner; ++v) {
    const hxProbeVolumeEntry& entry = volumeEntries[v];
    const Vector3 local = hxTransformPoint(sphere.center, entry.inverse);
    const float l[3] = {local.x, local.y, local.z};
    const float f = entry.innerFraction;
    bool inInner = true, inOuter = true;
    for (int a = 0; a < 3; ++a) {
      const float h = entry.halfExtents[a];
      inInner = inInner && -h * f <= l[a] && l[a] < h * f;
      inOuter = inOuter && -h <= l[a] && l[a] < h;
    }
    // An inner hit wins outright and discards any border samples gathered earlier.
    if (inInner) {
      hxSampleProbeGrid(&result, entry, volumeKeys[v], l);
      inner = true;
    } else if (inOuter) {
      // How far into the border band the point lies, 0 at the inner box and 1 at the outer;
      // a band without width (inner fraction 1 or more, or not a number) counts as its far edge.
      float depth = 0.0f;
      for (int a = 0; a < 3; ++a) {
        const float h = entry.halfExtents[a];
        const float band = h - h * f;
        // Per axis the normalised depth into the band; the largest axis counts. Example h 10, f
        // 0.5, local (7, 0, 0): band 5, depths 0.4, -1, -1, so depth 0.4.
        const float d = band > 0.0f ? (std::fabs(l[a]) - h * f) / band : 1.0f;
        if (a == 0 || d > depth) depth = d;
      }
      hxProbeRecord sample;
      hxSampleProbeGrid(&sample, entry, volumeKeys[v], l);
      // If the depth cannot be stored the sample is taken back, keeping samples and depths paired.
      if (samples.pushBack(sample) && !depths.pushBack(depth)) samples.removeAt(samples.size - 1);
    }
  }
  if (!inner) {
    const uint64_t n = samples.size;
    if (n == 0) {
      // No volume: the coefficients stay zero and the shadow term is 1.
      result.values[12] = 1.0f;
    } else if (n == 1) {
      result = samples[0];
    } else {
      // Weights by border depth; a sum of 0 (every depth 0, or every one 1) gives each sample
      // the same share of that factor instead of dividing by zero.
      const float count = static_cast<float>(n);
      float depthSum = 0.0f, restSum = 0.0f;
      for (uint64_t i = 0; i < n; ++i) {
        depthSum += depths[i];
        restSum += 1.0f - depths[i];
      }
      hxInlineArray<float, 4> weights(heap);
      float s = 0.0f;
      for (uint64_t i = 0; i < n; ++i) {
        const float byDepth = depthSum != 0.0f ? depths[i] / depthSum : 1.0f / count;
        const float byRest = restSum != 0.0f ? (1.0f - depths[i]) / restSum : 1.0f / count;
        // A shallower sample gets more weight. Example depths 0.2 and 0.6: byDepth 0.25 and 0.75,
        // byRest 0.667 and 0.333, weights 0.5 and 0.083, normalised to about 0.857 and 0.143.
        const float w = (1.0f - byDepth) * (1.0f / (count - 1.0f)) * byRest;
        if (!weights.pushBack(w)) break;
        s += w;
      }
      // Keeps the division below finite.
      if (s == 0.0f) s = 1.0f;
      float sum[13] = {};
      // When the weights list could not grow, only the samples that got a weight are summed.
      for (uint64_t i = 0; i < weights.size; ++i) addWeighted(sum, samples[i].values, weights[i] / s);
      std::memcpy(result.values, sum, sizeof(sum));
    }
  }
  // Values 0-3, 4-7 and 8-11 are the red, green and blue coefficients, 12 the shadow term.
  std::memcpy(red, result.values, 4 * sizeof(float));
  std::memcpy(green, result.values + 4, 4 * sizeof(float));
  std::memcpy(blue, result.values + 8, 4 * sizeof(float));
  *shadowTerm = result.values[12];
}

hxObjectLighting* hxSceneLightManager::sampleLighting(hxObjectLighting* out, const hxSphere& sphere) {
  selectLights(out, sphere);
  float sh[12];
  float shadow = 1.0f;
  sampleProbeVolumes(sphere, sh, sh + 4, sh + 8, &shadow);
  // The volumes' coefficients are added to the ambient from selectLights, and their shadow term
  // replaces its 1.0.
  for (int i = 0; i < 12; ++i) out->sh[i] += sh[i];
  out->shadowTerm = shadow;
  return out;
}
