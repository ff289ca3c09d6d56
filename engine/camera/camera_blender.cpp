#include "engine/camera/camera_blender.h"

#include <cmath>
#include <new>

#include "engine/camera/camera_rail.h"
#include "engine/camera/camera_util.h"
#include "engine/core/engine_systems.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/framework/line_points_cache.h"
#include "engine/framework/world.h"
#include "engine/render/camera.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kShakeOmega = 18.849556f;  // 6π: radians per second per cycle of a shake

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
float lerp(float a, float b, float t) { return a + (b - a) * t; }
float smoothstep(float p) { return (3.0f - 2.0f * p) * p * p; }
float smootherstep(float p) { return ((6.0f * p - 15.0f) * p + 10.0f) * p * p * p; }
float dot4(const hxQuaternion& a, const hxQuaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// fov, near, far and the three tone values of a and b, mixed by t.
void blendValues(hxCameraState* out, const hxCameraState& a, const hxCameraState& b, float t) {
  out->fov = lerp(a.fov, b.fov, t);
  out->near = lerp(a.near, b.near, t);
  out->far = lerp(a.far, b.far, t);
  out->exposure = lerp(a.exposure, b.exposure, t);
  out->bloomScale = lerp(a.bloomScale, b.bloomScale, t);
  out->bloomThreshold = lerp(a.bloomThreshold, b.bloomThreshold, t);
}

// The camera's world matrix: the rotation rows scaled by 2 / |q|^2 (identity rows for a zero
// quaternion), the position in row 3.
Matrix4x4 worldMatrix(const hxCameraState& state) {
  Matrix4x4 m = hxDualQuat::toMatrix({state.rotation, {0.0f, 0.0f, 0.0f, 0.0f}});
  m.m[12] = state.position.x;
  m.m[13] = state.position.y;
  m.m[14] = state.position.z;
  return m;
}

// The translation a dual quaternion carries: the vector part of 2 d conj(r).
Vector3 translationOf(const hxDualQuat& q) {
  const Matrix4x4 m = hxDualQuat::toMatrix(q);
  return {m.m[12], m.m[13], m.m[14]};
}

// The zone camera of a rail zone at p (already checked to have cameras 0 and 1).
hxCameraState evaluateRail(const hxCameraZone& zone, hxAnimEngine* animEngine, const Vector3& p) {
  hxCameraState out = zone.cameras[0];
  const Vector3 local = hxTransformPoint(p, hxDualQuat::toMatrix(hxDualQuat::inverse(zone.railFrame)));
  const float t = hxCameraTrackingProgress(zone.trackingPath, local);
  hxDualQuat joint;
  if (!zone.trackingPath ||
      !hxCameraPathEvaluate(zone.cameraPath, animEngine, t * hxCameraPathLength(zone.cameraPath), &joint))
    return out;  // logged when the zone was entered
  const hxDualQuat pose = hxDualQuat::multiply(zone.railFrame, joint);
  out.rotation = pose.real;
  out.position = translationOf(pose);
  const hxCameraState& a = zone.cameras[0];
  const hxCameraState& b = zone.cameras[1];
  const float sum = zone.cornerWeights[0] + zone.cornerWeights[1];
  // Weights summing to 0 keep camera 0's values rather than divide by 0.
  const float k = sum != 0.0f ? zone.cornerWeights[1] / sum : 0.0f;
  blendValues(&out, a, b, k);
  return out;
}

hxCameraState evaluateCorners(const hxCameraZone& zone, const Vector3& p) {
  const Vector3 local = hxTransformPoint(p, zone.worldToZone);
  const float u = clamp01(local.x);
  const float v = clamp01(local.z);
  const float* W = zone.cornerWeights;
  float w[4];
  uint32_t n = zone.cameraCount;
  if (n == 4) {
    w[0] = (1.0f - v) * u * W[0];
    w[1] = v * u * W[1];
    w[2] = (1.0f - v) * (1.0f - u) * W[2];
    w[3] = (1.0f - u) * v * W[3];
  } else if (n == 2) {
    w[0] = (1.0f - v) * W[0];
    w[1] = v * W[1];
  } else {
    return zone.cameras[0];
  }
  float sum = 0.0f;
  for (uint32_t i = 0; i < n; ++i) sum += w[i];
  // Weights that sum to nothing (or to no number) show camera 0, as other counts do.
  if (!(sum > 0.0f)) return zone.cameras[0];
  for (uint32_t i = 0; i < n; ++i) w[i] /= sum;
  return hxCameraState::blendWeighted(zone.cameras, w, n);
}

hxCameraState applyZooms(hxCameraState a, const hxInlineArray<hxCameraZoom, 4>& zooms) {
  const float ownFov = a.fov;
  for (const hxCameraZoom& zoom : zooms) {
    // A zoom of no duration is complete at once.
    const float p = zoom.duration > 0.0f ? zoom.elapsed / zoom.duration : 1.0f;
    const float k = smootherstep(p);
    a.fov = zoom.reset ? (1.0f - k) * a.fov + k * ownFov : a.fov + k * zoom.angle;
  }
  return a;
}

hxCameraState applyShakes(hxCameraState a, const hxInlineArray<hxCameraShake, 4>& shakes) {
  if (!shakes.size) return a;
  const Matrix4x4 r = hxDualQuat::toMatrix({a.rotation, {0.0f, 0.0f, 0.0f, 0.0f}});
  const Vector3 right = {r.m[0], r.m[1], r.m[2]};
  const Vector3 up = {r.m[4], r.m[5], r.m[6]};
  for (const hxCameraShake& shake : shakes) {
    if (!(shake.duration > 0.0f)) continue;  // no duration: nothing to shake
    const float t = shake.elapsed;
    const float g = 1.0f - t / shake.duration;
    const float omega = kShakeOmega * shake.frequency;
    const float v = shake.amplitude * g * (0.65f * std::sin(omega * (t + 0.3f)) + std::sin(omega * t));
    const float h =
        shake.amplitude * g * 0.27f * (0.85f * std::sin(omega * (t + 0.17f)) + std::sin(omega * (t + 1.25f)));
    a.position = a.position + up * v + right * h;
  }
  return a;
}

}  // namespace

// ---- camera poses ----

hxCameraState hxCameraState::fromGfxCamera(const hxGfxCamera& camera) {
  const Matrix4x4 world = hxCameraInverse(camera.view);
  hxCameraState out;
  out.rotation = hxQuaternionFromMatrix(world);
  out.position = {world.m[12], world.m[13], world.m[14]};
  out.fov = camera.fov;
  out.near = camera.near;
  out.far = camera.far;
  out.exposure = camera.toneMap[hxToneMapExposure];
  out.bloomScale = camera.toneMap[hxToneMapBloomScale];
  out.bloomThreshold = camera.toneMap[hxToneMapBloomThreshold];
  return out;
}

void hxCameraState::applyToGfxCamera(hxGfxCamera* camera, const hxCameraState& state) {
  camera->setPerspectiveProjection(state.fov, camera->aspect, state.near, state.far);
  camera->setView(hxCameraInverse(worldMatrix(state)));
  camera->toneMap[hxToneMapExposure] = state.exposure;
  camera->toneMap[hxToneMapBloomScale] = state.bloomScale;
  camera->toneMap[hxToneMapBloomThreshold] = state.bloomThreshold;
}

hxCameraState hxCameraState::blend(const hxCameraState& a, const hxCameraState& b, float t) {
  hxCameraState out;
  out.position = a.position + (b.position - a.position) * t;
  blendValues(&out, a, b, t);

  const hxQuaternion& p = a.rotation;
  hxQuaternion q = b.rotation;
  float c = dot4(p, q);
  c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
  const float s = std::sqrt(1.0f - c * c);
  if (s == 0.0f) {
    const float u = 1.0f - t;
    out.rotation = {p.x * u + q.x * t, p.y * u + q.y * t, p.z * u + q.z * t, p.w * u + q.w * t};
    return out;
  }
  const float theta = c == 0.0f ? 1.5707964f : std::atan2(s, std::fabs(c));
  if (c < 0.0f) q = {-q.x, -q.y, -q.z, -q.w};
  const float ka = std::sin((1.0f - t) * theta) / s;
  const float kb = std::sin(t * theta) / s;
  out.rotation = {p.x * ka + q.x * kb, p.y * ka + q.y * kb, p.z * ka + q.z * kb, p.w * ka + q.w * kb};
  return out;
}

hxCameraState hxCameraState::blendWeighted(const hxCameraState* cameras, const float* weights, uint32_t count) {
  hxCameraState out = {};
  if (count == 0) {
    out.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    return out;
  }
  const hxQuaternion& first = cameras[0].rotation;
  hxQuaternion sum = {0.0f, 0.0f, 0.0f, 0.0f};
  for (uint32_t i = 0; i < count; ++i) {
    const hxCameraState& c = cameras[i];
    const float w = weights[i];
    out.position = out.position + c.position * w;
    out.fov += w * c.fov;
    out.near += w * c.near;
    out.far += w * c.far;
    out.exposure += w * c.exposure;
    out.bloomScale += w * c.bloomScale;
    out.bloomThreshold += w * c.bloomThreshold;
    const float k = i == 0 || dot4(c.rotation, first) >= 0.0f ? w : -w;
    sum = {sum.x + k * c.rotation.x, sum.y + k * c.rotation.y, sum.z + k * c.rotation.z, sum.w + k * c.rotation.w};
  }
  const float length = std::sqrt(dot4(sum, sum));
  out.rotation = length > 0.0f && std::isfinite(length)
                     ? hxQuaternion{sum.x / length, sum.y / length, sum.z / length, sum.w / length}
                     : hxQuaternion{0.0f, 0.0f, 0.0f, 1.0f};
  return out;
}

// ---- life cycle ----

hxGameCameraBlender::hxGameCameraBlender() {
  for (hxCameraZoneSlot& slot : zoneSlots) slot.handle = hxCameraZoneNone;
}

hxGameCameraBlender* hxGameCameraBlender::create(hxHeap* heap, hxAnimEngine* animEngine) {
  void* memory = heap ? hxAlloc(heap, sizeof(hxGameCameraBlender)) : nullptr;
  if (!memory) {
    hxLogStub("camera blender: out of memory; the world has no camera blender\n");
    return nullptr;
  }
  hxGameCameraBlender* blender = new (memory) hxGameCameraBlender();
  blender->zoneStack.heap = heap;
  blender->zoneHandles.heap = heap;
  blender->combatTargets.heap = heap;
  blender->shakes.heap = heap;
  blender->zooms.heap = heap;
  blender->sources.heap = heap;
  blender->animEngine = animEngine;
  return blender;
}

void hxGameCameraBlender::destroy(hxHeap* heap, hxGameCameraBlender* blender) {
  if (!blender) return;
  blender->~hxGameCameraBlender();  // the lists give their blocks back
  hxFree(heap, blender);
}

void hxGameCameraBlender::reset() {
  const float radius = playerRadius;
  hxAnimEngine* const engine = animEngine;
  const hxCameraRayQuery query = rayQuery;
  void* const queryUser = rayQueryUser;
  resetZones();
  combatTargets.clear();
  shakes.clear();
  zooms.clear();
  sources.clear();
  currentZone = {};
  zoneBlendElapsed = 0.0f;
  zoneBlendDuration = 0.0f;
  zoneBlendDirection = -1.0f;
  playerPosition = {};
  focusPoint = {};
  lastCameraPosition = {};
  bossPosition = {};
  bossVelocity = {};
  bossLookTarget = {};
  bossWeight = 0.0f;
  bossWeightTarget = 0.0f;
  bossValid = 0;
  bossCollisionEnabled = 1;
  playerRadius = radius;
  animEngine = engine;
  rayQuery = query;
  rayQueryUser = queryUser;
}

void hxGameCameraBlender::resetZones() {
  zoneStack.clear();
  zoneHandles.clear();
  for (uint32_t i = 0; i < hxCameraZoneSlotCount; ++i) {
    zoneSlots[i].handle = hxCameraZoneNone;
    zoneFreeNext[i] = i + 1 < hxCameraZoneSlotCount ? static_cast<uint16_t>(i + 1) : hxCameraZoneSlotNone;
  }
  zoneFreeHead = 0;
  zoneGeneration = 0;
}

// ---- zones ----

float hxGameCameraBlender::zoneWeight() const {
  if (zoneBlendDuration == 0.0f) return zoneBlendDirection >= 0.0f ? 1.0f : 0.0f;
  return zoneBlendElapsed / zoneBlendDuration;
}

hxCameraState hxGameCameraBlender::blendStackEntry(const hxCameraState& a, const hxCameraStackEntry& e) {
  const float p = e.blendDuration == 0.0f ? 1.0f : e.blendElapsed / e.blendDuration;
  return hxCameraState::blend(a, e.camera, smoothstep(p));
}

hxCameraState hxGameCameraBlender::evaluateZoneCamera(const Vector3& position) {
  const hxCameraZone& zone = currentZone;
  if (zone.kind == CameraZoneRail) return evaluateRail(zone, animEngine, position);
  if (zone.kind == CameraZoneCorners) return evaluateCorners(zone, position);
  return zone.cameras[0];
}

uint32_t hxGameCameraBlender::enterZone(float blendTime, const hxCameraZoneBox& box, hxGfxCamera* const* cameras,
                                        const float* weights, uint32_t count, const Vector3& position) {
  hxCameraZone zone = {};
  // The box [min, max] in the transform's space becomes [0, 1]^3.
  Matrix4x4 normalise = hxMatrix4x4Identity();
  const float extent[3] = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
  const float origin[3] = {box.min.x, box.min.y, box.min.z};
  uint32_t flatAxes = 0;
  for (int axis = 0; axis < 3; ++axis) {
    float scale = 1.0f / extent[axis];
    if (!std::isfinite(scale) || !std::isfinite(origin[axis])) {
      // An axis of no extent gives no coordinate: it reads as 0 everywhere.
      ++flatAxes;
      scale = 0.0f;
    }
    normalise.m[5 * axis] = scale;
    normalise.m[12 + axis] = scale == 0.0f ? 0.0f : -origin[axis] * scale;
  }
  if (flatAxes) hxLogStub("camera blender: %u axes of a zone box have no extent; they read as 0\n", flatAxes);
  zone.worldToZone = hxMatrix4x4Multiply(hxCameraInverse(box.transform), normalise);
  zone.kind = CameraZoneCorners;
  return pushZone(zone, blendTime, cameras, weights, count, position);
}

uint32_t hxGameCameraBlender::enterZoneRail(float blendTime, const Matrix4x4& railTransform,
                                            hxGfxCamera* const* cameras, const float* weights,
                                            const hxPointList* trackingPath, hxAnimLayersInstance* cameraPath,
                                            const Vector3& position) {
  hxCameraZone zone = {};
  const hxQuaternion real = hxQuaternionFromMatrix(railTransform);
  const hxQuaternion move = {railTransform.m[12], railTransform.m[13], railTransform.m[14], 0.0f};
  const hxQuaternion tr = hxQuaternionMultiply(move, real);
  zone.railFrame = {real, {0.5f * tr.x, 0.5f * tr.y, 0.5f * tr.z, 0.5f * tr.w}};
  zone.trackingPath = trackingPath;
  zone.cameraPath = cameraPath;
  zone.kind = CameraZoneRail;
  if ((!trackingPath || !cameraPath || !animEngine) && zoneFreeHead != hxCameraZoneSlotNone)
    hxLogStub("camera blender: a rail zone without its paths or an animation engine shows its first camera\n");
  return pushZone(zone, blendTime, cameras, weights, 2, position);
}

uint32_t hxGameCameraBlender::pushZone(const hxCameraZone& definition, float blendTime, hxGfxCamera* const* cameras,
                                       const float* weights, uint32_t count, const Vector3& position) {
  // Four zones at most: a fifth changes nothing, and its refused handle is never present.
  if (zoneFreeHead == hxCameraZoneSlotNone) {
    hxLogStub("camera blender: four zones are present; another one is refused\n");
    return hxCameraZoneNone;
  }
  if (count > hxCameraZoneSlotCount) {
    hxLogStub("camera blender: a zone of %u cameras keeps its first four\n", count);
    count = hxCameraZoneSlotCount;
  }
  if (zoneHandles.size == 0) {
    zoneBlendElapsed = zoneWeight() * blendTime;
    zoneBlendDuration = blendTime;
    zoneBlendDirection = 1.0f;
  }
  hxCameraZone zone = definition;
  uint32_t missing = 0;
  for (uint32_t i = 0; i < count; ++i) {
    zone.cornerWeights[i] = weights ? weights[i] : 1.0f;
    if (cameras && cameras[i]) {
      zone.cameras[i] = hxCameraState::fromGfxCamera(*cameras[i]);
    } else {
      ++missing;
      zone.cameras[i] = {};
      zone.cameras[i].rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    }
  }
  if (missing) hxLogStub("camera blender: %u zone cameras are missing; they stand at the origin\n", missing);
  zone.cameraCount = count;
  currentZone = zone;
  const hxCameraState camera = evaluateZoneCamera(position);
  if (blendTime == 0.0f) zoneStack.clear();
  zoneStack.pushBack({camera, blendTime, 0.0f});

  const uint16_t slot = zoneFreeHead;
  const uint32_t handle = (static_cast<uint32_t>(zoneGeneration) << 16) | slot;
  zoneGeneration = static_cast<uint16_t>(zoneGeneration + 1);
  zoneSlots[slot] = {zone, blendTime, handle};
  zoneFreeHead = zoneFreeNext[slot];
  zoneFreeNext[slot] = hxCameraZoneSlotNone;
  zoneHandles.pushBack(handle);
  return handle;
}

void hxGameCameraBlender::leaveZone(uint32_t handle, const Vector3& position) {
  uint64_t index = 0;
  while (index < zoneHandles.size && zoneHandles[index] != handle) ++index;
  if (index == zoneHandles.size) return;
  const uint32_t slot = handle & 0xFFFF;
  const float blendTime = zoneSlots[slot].blendTime;
  if (zoneHandles.size == 1) {
    zoneBlendElapsed = zoneWeight() * blendTime;
    zoneBlendDuration = blendTime;
    zoneBlendDirection = -1.0f;
  } else if (index + 1 == zoneHandles.size) {
    const hxCameraZoneSlot& below = zoneSlots[zoneHandles[index - 1] & 0xFFFF];
    currentZone = below.zone;
    const hxCameraState camera = evaluateZoneCamera(position);
    const float l = below.blendTime;
    if (l != 0.0f && blendTime != 0.0f) {
      zoneStack.pushBack({camera, l, 0.0f});
    } else {
      zoneStack.clear();
      zoneStack.pushBack({camera, l, l});
    }
  }
  zoneHandles.removeAt(index);
  if (zoneSlots[slot].handle == handle) {
    zoneFreeNext[slot] = zoneFreeHead;
    zoneFreeHead = static_cast<uint16_t>(slot);
    zoneSlots[slot].handle = hxCameraZoneNone;
  }
}

void hxGameCameraBlender::setZonePosition(const Vector3& position) {
  if (zoneStack.size) zoneStack[zoneStack.size - 1].camera = evaluateZoneCamera(position);
  playerPosition = position;
}

float hxCameraTrackingProgress(const hxPointList* path, const Vector3& q) {
  if (!path || path->count < 2) return 0.0f;
  const Vector3* p = path->points;
  if (path->count == 2) {
    const Vector3 d = p[1] - p[0];
    const float length2 = hxDot(d, d);
    return length2 > 0.0f ? clamp01(hxDot(q - p[0], d) / length2) : 0.0f;
  }
  // The arc length to the nearest point of the polyline (the first segment wins a tie).
  float total = 0.0f, best = INFINITY, bestArc = 0.0f;
  for (uint32_t i = 0; i + 1 < path->count; ++i) {
    const Vector3 d = p[i + 1] - p[i];
    const float length2 = hxDot(d, d);
    const float length = std::sqrt(length2);
    const float u = length2 > 0.0f ? clamp01(hxDot(q - p[i], d) / length2) : 0.0f;
    const Vector3 off = q - (p[i] + d * u);
    const float distance2 = hxDot(off, off);
    if (distance2 < best) {
      best = distance2;
      bestArc = total + u * length;
    }
    total += length;
  }
  return total > 0.0f ? clamp01(bestArc / total) : 0.0f;
}

// ---- sources, zooms, shakes ----

void hxGameCameraBlender::addCameraSource(float blendTime, hxCameraSourceFunction evaluate, void* userData) {
  hxCameraSource source = {};
  source.blendDuration = blendTime == 0.0f ? 1.0f : blendTime;
  source.weight = blendTime == 0.0f ? 1.0f : 0.0f;
  source.direction = 1.0f;
  source.camera.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
  source.evaluate = evaluate;
  source.userData = userData;
  sources.pushBack(source);
}

void hxGameCameraBlender::removeCameraSource(float blendTime, hxCameraSourceFunction evaluate, void* userData) {
  for (uint64_t i = 0; i < sources.size; ++i) {
    hxCameraSource& source = sources[i];
    if (source.evaluate != evaluate || source.userData != userData) continue;
    if (blendTime == 0.0f) {
      sources.removeAt(i);
    } else {
      source.blendDuration = blendTime;
      source.direction = -1.0f;
    }
    return;
  }
}

void hxGameCameraBlender::addShake(float amplitude, float duration, float frequency) {
  shakes.pushBack({duration, 0.0f, amplitude, frequency});
}

void hxGameCameraBlender::addZoom(float degrees, float duration) {
  zooms.pushBack({degrees * kDegreesToRadians, duration, 0.0f, 0});
}

void hxGameCameraBlender::clearZoom(float duration) { zooms.pushBack({0.0f, duration, 0.0f, 1}); }

// ---- the frame ----

void hxGameCameraBlender::update(float dt) {
  // Zone timing: only a fade-out reaching 0 here resets the zones.
  const float before = zoneBlendElapsed;
  float elapsed = zoneBlendElapsed + zoneBlendDirection * dt;
  elapsed = elapsed > zoneBlendDuration ? zoneBlendDuration : elapsed;
  elapsed = elapsed < 0.0f ? 0.0f : elapsed;
  zoneBlendElapsed = elapsed;
  if (elapsed != before && elapsed == 0.0f && zoneBlendDirection <= 0.0f) resetZones();
  if (zoneStack.size) {
    hxCameraStackEntry& last = zoneStack[zoneStack.size - 1];
    const float e = last.blendElapsed, d = last.blendDuration;
    if (d <= e || e + dt < d) {
      last.blendElapsed = e + dt < d ? e + dt : d;
    } else {
      hxCameraStackEntry done = last;
      done.blendElapsed = d;
      zoneStack.clear();
      zoneStack.pushBack(done);
    }
  }

  for (uint64_t i = sources.size; i-- > 0;) {
    hxCameraSource& source = sources[i];
    float w = source.weight + (source.direction / source.blendDuration) * dt;
    w = w < 1.0f ? w : 1.0f;
    if (source.direction < 0.0f && w <= 0.0f) {
      sources.removeAt(i);
      continue;
    }
    hxGfxCamera* camera = source.evaluate ? source.evaluate(source.userData) : nullptr;
    source.hasCamera = camera ? 1 : 0;
    if (camera) source.camera = hxCameraState::fromGfxCamera(*camera);
    source.weight = w;
  }

  // A completed reset removes itself and every zoom before it.
  uint64_t removeCount = 0;
  for (uint64_t i = 0; i < zooms.size; ++i) {
    hxCameraZoom& zoom = zooms[i];
    zoom.elapsed = zoom.elapsed + dt < zoom.duration ? zoom.elapsed + dt : zoom.duration;
    if (zoom.reset && zoom.elapsed >= zoom.duration) removeCount = i + 1;
  }
  while (removeCount--) zooms.removeAt(0);

  for (uint64_t i = shakes.size; i-- > 0;) {
    const float e = shakes[i].elapsed + dt;
    if (e < shakes[i].duration) {
      shakes[i].elapsed = e;
    } else {
      shakes.removeSwap(i);
    }
  }
}

void hxGameCameraBlender::computeCamera(hxGfxCamera* camera) {
  if (!camera) return;
  hxCameraState a = hxCameraState::fromGfxCamera(*camera);
  if (zoneStack.size) {
    hxCameraState z = zoneStack[0].camera;
    for (uint64_t i = 1; i < zoneStack.size; ++i) z = blendStackEntry(z, zoneStack[i]);
    a = hxCameraState::blend(a, z, smoothstep(zoneWeight()));
  }
  a = applyZooms(a, zooms);
  for (const hxCameraSource& source : sources)
    if (source.hasCamera) a = hxCameraState::blend(a, source.camera, smoothstep(source.weight));
  a = applyShakes(a, shakes);
  hxCameraState::applyToGfxCamera(camera, a);
  lastCameraPosition = a.position;
}

// ---- the world's operations ----

namespace {

hxGameCameraBlender* createForWorld(hxGameWorld* world) {
  hxAnimEngine* engine = world->engineSystems ? world->engineSystems->animEngine : nullptr;
  return hxGameCameraBlender::create(world->heap, engine);
}

void destroyForWorld(hxGameWorld* world, hxGameCameraBlender* blender) {
  hxGameCameraBlender::destroy(world->heap, blender);
}

void setRayQuery(hxGameCameraBlender* blender, hxCameraRayQuery query, void* user) {
  blender->rayQuery = query;
  blender->rayQueryUser = user;
}

}  // namespace

const hxWorldCameraBlenderOps hxCameraBlenderWorldOps = {
    createForWorld,
    destroyForWorld,
    setRayQuery,
    [](hxGameCameraBlender* blender, float dt) { blender->update(dt); },
    [](hxGameCameraBlender* blender, float blendTime, hxCameraSourceFunction evaluate, void* user) {
      blender->addCameraSource(blendTime, evaluate, user);
    },
    [](hxGameCameraBlender* blender, float blendTime, hxCameraSourceFunction evaluate, void* user) {
      blender->removeCameraSource(blendTime, evaluate, user);
    },
};
