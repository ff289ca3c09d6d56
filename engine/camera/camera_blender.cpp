/*
 * Composes the game camera each frame from layers: the camera's own pose, zone cameras, framing of
 * the player and combat targets, a boss camera, zooms, external camera sources and shakes. Game
 * code feeds it through the zone, target, source, zoom and shake calls. update(dt) advances every
 * fade, target weight and the boss spring. computeCamera then folds the layers in a fixed order
 * onto the hxGfxCamera it is given and writes the result back. Zones live in four slots addressed
 * by generation-tagged handles, with a stack of zone cameras that fade into one another, and a
 * world reaches the blender through the operations table at the end.
 */
#include "engine/camera/camera_blender.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/camera/camera_rail.h"
#include "engine/camera/camera_util.h"
#include "engine/core/engine_systems.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/core/script_registry.h"
#include "engine/framework/line_points_cache.h"
#include "engine/framework/world.h"
#include "engine/render/camera.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kShakeOmega = 18.849556f;  // 6π: radians per second per cycle of a shake

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
float lerp(float a, float b, float t) { return a + (b - a) * t; }
// None of these clamp their input. smoothstep and smootherstep map 0, 0.5 and 1 to themselves with
// zero slope at both ends, so callers pass p in [0, 1].
float smoothstep(float p) { return (3.0f - 2.0f * p) * p * p; }
float smootherstep(float p) { return ((6.0f * p - 15.0f) * p + 10.0f) * p * p * p; }
float dot4(const hxQuaternion& a, const hxQuaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// p at t = 0, q at t = 1, along the shorter arc; a straight mix when they are parallel.
hxQuaternion slerp(const hxQuaternion& p, hxQuaternion q, float t) {
  // The cosine is clamped into [-1, 1] so the square root stays real, and s is then the sine of
  // the angle between the two rotations.
  float c = dot4(p, q);
  c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
  const float s = std::sqrt(1.0f - c * c);
  if (s == 0.0f) {
    const float u = 1.0f - t;
    return {p.x * u + q.x * t, p.y * u + q.y * t, p.z * u + q.z * t, p.w * u + q.w * t};
  }
  // theta is the angle to whichever of q and -q lies nearer, in [0, π/2], and flipping q when the
  // cosine is negative takes the shorter arc. At t = 0, ka = sin(theta) / s = 1 and kb = 0, which
  // returns p.
  const float theta = c == 0.0f ? 1.5707964f : std::atan2(s, std::fabs(c));
  if (c < 0.0f) q = {-q.x, -q.y, -q.z, -q.w};
  const float ka = std::sin((1.0f - t) * theta) / s;
  const float kb = std::sin(t * theta) / s;
  return {p.x * ka + q.x * kb, p.y * ka + q.y * kb, p.z * ka + q.z * kb, p.w * ka + q.w * kb};
}

// The rotation whose world matrix has the rows right, up and back.
hxQuaternion rotationOfRows(const Vector3& right, const Vector3& up, const Vector3& back) {
  // The three rows fill the rotation block of a row-major identity, with row r at m[4r..4r+2];
  // both callers pass normalised, mutually perpendicular rows.
  Matrix4x4 m = hxMatrix4x4Identity();
  const Vector3 rows[3] = {right, up, back};
  for (int r = 0; r < 3; ++r) {
    m.m[4 * r] = rows[r].x;
    m.m[4 * r + 1] = rows[r].y;
    m.m[4 * r + 2] = rows[r].z;
  }
  return hxQuaternionFromMatrix(m);
}

float length(const Vector3& v) { return std::sqrt(hxDot(v, v)); }
bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Directions shorter than this have no usable heading.
constexpr float kMinDirection = 1e-6f;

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
  // The zero dual part gives the matrix no translation, so the position is written into row 3
  // directly.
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
  // Starting from camera 0 means a rail that cannot be evaluated shows camera 0 whole; otherwise
  // only rotation and position come from the path.
  hxCameraState out = zone.cameras[0];
  // p goes into the rail's frame, and its progress along the tracking path (0 to 1) is scaled to a
  // distance along the camera path. The joint found there is carried back into the world by the
  // rail frame.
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
  // fov, clip planes and tone values mix cameras 0 and 1 by the second corner weight's share:
  // weights 1 and 3 give k = 0.75.
  const float sum = zone.cornerWeights[0] + zone.cornerWeights[1];
  // Weights summing to 0 keep camera 0's values rather than divide by 0.
  const float k = sum != 0.0f ? zone.cornerWeights[1] / sum : 0.0f;
  blendValues(&out, a, b, k);
  return out;
}

hxCameraState evaluateCorners(const hxCameraZone& zone, const Vector3& p) {
  // worldToZone maps the box onto [0, 1]^3, and u and v are clamped so a point outside the box
  // reads as its nearest face.
  const Vector3 local = hxTransformPoint(p, zone.worldToZone);
  const float u = clamp01(local.x);
  const float v = clamp01(local.z);
  const float* W = zone.cornerWeights;
  float w[4];
  uint32_t n = zone.cameraCount;
  // Bilinear weights scaled by the corner weights place camera 0 at u = 1, v = 0, camera 1 at u =
  // 1, v = 1, camera 2 at u = 0, v = 0 and camera 3 at u = 0, v = 1. With equal corner weights, u
  // = v = 0.5 gives each 0.25. Two cameras mix by v alone, and any other count shows camera 0.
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
  // blendWeighted uses weights as given, so they are brought to a sum of 1 here.
  for (uint32_t i = 0; i < n; ++i) w[i] /= sum;
  return hxCameraState::blendWeighted(zone.cameras, w, n);
}

hxCameraState applyZooms(hxCameraState a, const hxInlineArray<hxCameraZoom, 4>& zooms) {
  // Zooms apply in list order. A zoom adds its eased angle, and a reset eases the fov reached so
  // far back toward the fov held before any zoom. A finished zoom keeps adding its full angle
  // until a completed reset after it removes it in update. For example, a 0.1745 rad zoom followed
  // by a half-done reset (k = 0.5) leaves the fov 0.087 above its own.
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
  // Shakes move only the position, along the camera's right and up rows. Each decays linearly to
  // nothing over its duration, and their offsets simply add, so their order does not matter.
  const Matrix4x4 r = hxDualQuat::toMatrix({a.rotation, {0.0f, 0.0f, 0.0f, 0.0f}});
  const Vector3 right = {r.m[0], r.m[1], r.m[2]};
  const Vector3 up = {r.m[4], r.m[5], r.m[6]};
  for (const hxCameraShake& shake : shakes) {
    if (!(shake.duration > 0.0f)) continue;  // no duration: nothing to shake
    const float t = shake.elapsed;
    const float g = 1.0f - t / shake.duration;
    const float omega = kShakeOmega * shake.frequency;
    // The vertical offset sums two sines with a phase gap. The horizontal one, at 0.27 of the
    // amplitude, uses two other phases so the axes do not move in step.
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
  // The world matrix is the inverse of the view: its rotation gives the orientation and its row 3
  // the position.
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
  // The camera keeps its own aspect; only the fov, the clip planes, the view and the three tone
  // values come from the state.
  camera->setPerspectiveProjection(state.fov, camera->aspect, state.near, state.far);
  camera->setView(hxCameraInverse(worldMatrix(state)));
  camera->toneMap[hxToneMapExposure] = state.exposure;
  camera->toneMap[hxToneMapBloomScale] = state.bloomScale;
  camera->toneMap[hxToneMapBloomThreshold] = state.bloomThreshold;
}

hxCameraState hxCameraState::blend(const hxCameraState& a, const hxCameraState& b, float t) {
  hxCameraState out;
  // Position and scalar values mix linearly, and the rotation moves along the shorter arc.
  out.position = a.position + (b.position - a.position) * t;
  blendValues(&out, a, b, t);
  out.rotation = slerp(a.rotation, b.rotation, t);
  return out;
}

hxCameraState hxCameraState::blendWeighted(const hxCameraState* cameras, const float* weights, uint32_t count) {
  hxCameraState out = {};
  // No cameras give the zero state with an identity rotation.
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
    // A rotation in the opposite hemisphere to the first camera's is added negated, because q and
    // -q are one rotation and would otherwise cancel. Two cameras of weight 0.5 at q and -q
    // therefore sum to q, not to zero.
    const float k = i == 0 || dot4(c.rotation, first) >= 0.0f ? w : -w;
    sum = {sum.x + k * c.rotation.x, sum.y + k * c.rotation.y, sum.z + k * c.rotation.z, sum.w + k * c.rotation.w};
  }
  // The weighted sum is renormalised, and a zero or non-finite length falls back to the identity.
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
  // A null heap is treated like an exhausted one: nothing is allocated, and null comes back after
  // the log.
  void* memory = heap ? hxAlloc(heap, sizeof(hxGameCameraBlender)) : nullptr;
  if (!memory) {
    hxLogStub("camera blender: out of memory; the world has no camera blender\n");
    return nullptr;
  }
  hxGameCameraBlender* blender = new (memory) hxGameCameraBlender();
  // Every list grows on the heap the blender lives on. The blender is registered with the script
  // registry under its kind, and destroy unregisters it before anything is freed.
  blender->zoneStack.heap = heap;
  blender->zoneHandles.heap = heap;
  blender->combatTargets.heap = heap;
  blender->shakes.heap = heap;
  blender->zooms.heap = heap;
  blender->sources.heap = heap;
  blender->animEngine = animEngine;
  hxScriptRegistry::add(blender, hxScriptKindCameraBlender);
  return blender;
}

void hxGameCameraBlender::destroy(hxHeap* heap, hxGameCameraBlender* blender) {
  if (!blender) return;
  hxScriptRegistry::remove(blender, hxScriptKindCameraBlender);
  blender->~hxGameCameraBlender();  // the lists give their blocks back
  hxFree(heap, blender);
}

void hxGameCameraBlender::reset() {
  // The player radius, the animation engine and the ray query with its user pointer are carried
  // through a reset. Everything else returns to its start: no zones, the zone fade resting out
  // with direction -1, forward and boss heading along -z, and boss collision on.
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
  lastCameraForward = {0.0f, 0.0f, -1.0f};
  bossHeading = {0.0f, 0.0f, -1.0f};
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
    // The free list of zone slots is rebuilt as 0, 1, 2, 3 with head 0, and handle generations
    // restart from 0.
    zoneFreeNext[i] = i + 1 < hxCameraZoneSlotCount ? static_cast<uint16_t>(i + 1) : hxCameraZoneSlotNone;
  }
  zoneFreeHead = 0;
  zoneGeneration = 0;
}

void hxGameCameraBlender::cut() {
  bossCollisionEnabled = 1;
  // A cut finishes the zone fade at once. Fading in jumps to full, while fading out or resting out
  // drops to 0, which also clears every zone. The top zone camera is kept alone and complete, and
  // targets, sources, zooms, shakes and the boss camera are dropped without fading.
  zoneBlendElapsed = zoneBlendDirection > 0.0f ? zoneBlendDuration : 0.0f;
  if (zoneBlendElapsed == 0.0f && zoneBlendDirection <= 0.0f) resetZones();
  if (zoneStack.size) {
    hxCameraStackEntry top = zoneStack[zoneStack.size - 1];
    top.blendElapsed = top.blendDuration;
    zoneStack.clear();
    zoneStack.pushBack(top);
  }
  combatTargets.clear();
  sources.clear();
  zooms.clear();
  shakes.clear();
  bossWeight = 0.0f;
  bossWeightTarget = 0.0f;
  bossVelocity = {};
  bossValid = 0;
}

// ---- zones ----

float hxGameCameraBlender::zoneWeight() const {
  // A fade of no duration is fully in while the direction is 0 or positive and fully out
  // otherwise. Otherwise the weight is the elapsed share: elapsed 0.5 of 2 gives 0.25.
  if (zoneBlendDuration == 0.0f) return zoneBlendDirection >= 0.0f ? 1.0f : 0.0f;
  return zoneBlendElapsed / zoneBlendDuration;
}

hxCameraState hxGameCameraBlender::blendStackEntry(const hxCameraState& a, const hxCameraStackEntry& e) {
  // An entry of no duration is shown whole; otherwise its own fade is eased by smoothstep.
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
  // Per axis, scale = 1 / extent and offset = -min * scale. For example, min 2 and max 6 give 0.25
  // and -0.5, so 4 maps to 0.5. A zero extent or a non-finite min gives scale and offset 0.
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
  zone.railFrame = hxDualQuatFromMatrix(railTransform);
  zone.trackingPath = trackingPath;
  zone.cameraPath = cameraPath;
  zone.kind = CameraZoneRail;
  // This is logged only when a slot is free, so a rail zone that pushZone refuses is logged once.
  // Rail zones always carry the two cameras evaluateRail reads.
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
    // The first zone restarts the zone fade toward 1 from the weight shown now, so nothing jumps.
    // A fade-out at weight 0.5 with a new blend time of 2 resumes at elapsed 1, and a blend time
    // of 0 shows the zone at once.
    zoneBlendElapsed = zoneWeight() * blendTime;
    zoneBlendDuration = blendTime;
    zoneBlendDirection = 1.0f;
  }
  hxCameraZone zone = definition;
  uint32_t missing = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Without a weight array every corner weight is 1. A missing camera stands at the origin with
    // an identity rotation.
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
  // currentZone must be set before evaluateZoneCamera, which reads it. A blend time of 0 drops the
  // stack so the new camera shows alone; otherwise the new entry fades in over what the stack
  // shows.
  currentZone = zone;
  const hxCameraState camera = evaluateZoneCamera(position);
  if (blendTime == 0.0f) zoneStack.clear();
  zoneStack.pushBack({camera, blendTime, 0.0f});

  const uint16_t slot = zoneFreeHead;
  // A handle is the 16-bit generation above the slot index: generation 3 in slot 2 gives
  // 0x00030002. The generation wraps at 16 bits, and the slot comes off the head of the free list.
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
  // Leaving the only zone fades the zone layer out from the weight shown now, over this zone's
  // blend time. currentZone is a copy, so it can still be evaluated while the slot is reused.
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
  // The slot returns to the head of the free list only while it still carries this handle.
  if (zoneSlots[slot].handle == handle) {
    zoneFreeNext[slot] = zoneFreeHead;
    zoneFreeHead = static_cast<uint16_t>(slot);
    zoneSlots[slot].handle = hxCameraZoneNone;
  }
}

void hxGameCameraBlender::setZonePosition(const Vector3& position) {
  // Only the top stack entry follows the player; entries below keep the camera they had when
  // pushed. The stored position also drives framing, the focus point and the boss camera.
  if (zoneStack.size) zoneStack[zoneStack.size - 1].camera = evaluateZoneCamera(position);
  playerPosition = position;
}

float hxCameraTrackingProgress(const hxPointList* path, const Vector3& q) {
  // A null path or one of fewer than two points gives 0. Two points project q onto their segment:
  // with p0 at the origin, p1 at (10, 0, 0) and q at (4, 3, 0), the result is 0.4.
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
    // The strict comparison keeps the earlier segment on a tie. With points (0,0,0), (10,0,0) and
    // (10,0,10) and q at (10,0,5), the second segment is nearest at u = 0.5, so the arc is 15 of
    // 20 and the result 0.75.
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
  // evaluate and userData identify a source: a twin would outlive the one removal its owner
  // makes. Adding a present source restarts it in its place, fading in from the share it shows
  // now (none while its camera is null), so the picture does not jump.
  for (hxCameraSource& present : sources) {
    if (present.evaluate != evaluate || present.userData != userData) continue;
    // A blend time of 0 sets a duration of 1 only to keep update's rate finite; the weight is
    // already 1 and stays capped there.
    present.blendDuration = blendTime == 0.0f ? 1.0f : blendTime;
    present.weight = blendTime == 0.0f ? 1.0f : present.hasCamera ? present.weight : 0.0f;
    present.direction = 1.0f;
    return;
  }
  hxCameraSource source = {};
  source.blendDuration = blendTime == 0.0f ? 1.0f : blendTime;
  // A new source has no picture (hasCamera 0) until update first reads its camera.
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
    // Only the first matching source is touched. A blend time of 0 drops it at once; otherwise it
    // fades out from its current weight at 1 / blendTime per second.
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
  // Shakes are independent, each starting at elapsed 0, and their offsets add.
  shakes.pushBack({duration, 0.0f, amplitude, frequency});
}

void hxGameCameraBlender::addZoom(float degrees, float duration) {
  // A zoom stores its angle in radians with the reset flag clear. clearZoom queues a reset that
  // eases the fov back over its duration.
  zooms.pushBack({degrees * kDegreesToRadians, duration, 0.0f, 0});
}

void hxGameCameraBlender::clearZoom(float duration) { zooms.pushBack({0.0f, duration, 0.0f, 1}); }

// ---- combat targets ----

void hxGameCameraBlender::addCombatTarget(uint32_t id, const Vector3& position, float radius, float maxWeight,
                                          float scriptValue, float rate) {
  bool found = false;
  for (hxCameraCombatTarget& target : combatTargets) {
    // A known id refreshes only its position and maxWeight; radius, rate and script value keep
    // their first values. A target must be added again each frame or it fades out, because update
    // clears the refreshed flag.
    if (target.id != id) continue;
    target.position = position;
    target.maxWeight = maxWeight;
    target.refreshed = 1;
    found = true;
  }
  if (!found) combatTargets.pushBack({id, position, radius, rate, maxWeight, 0.0f, 1, scriptValue});
}

void hxGameCameraBlender::updateCombatTargets(float dt) {
  // Walking backwards lets removeSwap move the already visited last target into slot i without
  // skipping any.
  for (uint64_t i = combatTargets.size; i-- > 0;) {
    hxCameraCombatTarget& target = combatTargets[i];
    // A rate <= 0 changes nothing: the weight neither rises nor keeps a target it has lost.
    const float step = (target.rate > 0.0f ? target.rate : 0.0f) * dt;
    // A refreshed target rises by rate x dt up to maxWeight, and a weight above a lowered
    // maxWeight drops straight to it. A target that was not refreshed falls by the same step and
    // is removed at 0: rate 2 and dt 0.1 take 0.5 to 0.3.
    if (target.refreshed) {
      const float w = target.weight + step;
      target.weight = w < target.maxWeight ? w : target.maxWeight;
    } else {
      const float w = target.weight - step;
      if (w <= 0.0f) {
        combatTargets.removeSwap(i);
        continue;
      }
      target.weight = w;
    }
    target.refreshed = 0;
  }
}

namespace {

uint64_t sortKey(const hxCameraCombatTarget& target) {
  uint32_t bits;
  // maxWeight's bits form the high word and the id the low one. For non-negative maxWeights the
  // bits order as the values do, while a negative one, with its sign bit set, sorts after all of
  // them. Equal maxWeights fall back to the id.
  std::memcpy(&bits, &target.maxWeight, sizeof(bits));
  return (static_cast<uint64_t>(bits) << 32) | target.id;
}

void swapTargets(hxCameraCombatTarget* t, int64_t i, int64_t j) {
  const hxCameraCombatTarget keep = t[i];
  t[i] = t[j];
  t[j] = keep;
}

// The middle element is the pivot; strictly smaller keys go to the front in order. Recursion on
// the left part, iteration on the right: the order of equal keys depends on exactly this.
void quicksortTargets(hxCameraCombatTarget* t, int64_t lo, int64_t hi) {
  while (lo < hi) {
    // The middle element is parked at hi as the pivot, and one forward partition then moves the
    // smaller keys before store.
    swapTargets(t, (lo + hi) / 2, hi);
    const uint64_t pivot = sortKey(t[hi]);
    int64_t store = lo;
    for (int64_t i = lo; i < hi; ++i)
      if (sortKey(t[i]) < pivot) swapTargets(t, i, store++);
    swapTargets(t, store, hi);
    quicksortTargets(t, lo, store - 1);
    lo = store + 1;
  }
}

}  // namespace

void hxGameCameraBlender::sortCombatTargets() {
  // Sorting ascending by maxWeight and id gives the focus sums and frameCombatTargets' running fit
  // one order of targets, whatever order they were added or swapped in.
  if (combatTargets.size > 1) quicksortTargets(&combatTargets[0], 0, static_cast<int64_t>(combatTargets.size) - 1);
}

void hxGameCameraBlender::updateFocusPoint() {
  if (!combatTargets.size) return;
  // The player weighs 1 against the targets' weights. A player at the origin and one target at
  // (10, 0, 0) of weight 1 give a focus at (5, 0, 0), and with no targets the focus keeps its last
  // value.
  float W = 1.0f;
  Vector3 sum = playerPosition;
  for (const hxCameraCombatTarget& target : combatTargets) {
    W += target.weight;
    sum = sum + target.position * target.weight;
  }
  const Vector3 focus = sum * (1.0f / W);
  // Negative weights (from negative maxWeights) can cancel the player's: the focus then stays.
  if (W != 0.0f && finite(focus)) focusPoint = focus;
}

// ---- framing ----

hxCameraState hxGameCameraBlender::keepInFrame(const hxCameraState& a, float aspect) const {
  const float tanHalf = std::tan(a.fov / 2.0f);
  // No projection to place the player with: nothing moves.
  if (tanHalf == 0.0f || aspect == 0.0f || !(a.near < a.far)) return a;
  const Matrix4x4 world = worldMatrix(a);
  const Matrix4x4 view = hxCameraInverse(world);
  // The player goes into view space with its depth clamped between the clip planes. x and y are
  // its place on the view, 1 at the field's edge (with the vertical half-extent taken as tanHalf /
  // aspect), and hx and hy are its half-size there.
  Vector3 p = hxTransformPoint(playerPosition, view);
  p.z = p.z < -a.far ? -a.far : (p.z > -a.near ? -a.near : p.z);
  const float depth = -p.z;
  const float hx = playerRadius / (depth * tanHalf);
  const float hy = playerRadius / (depth * tanHalf / aspect);
  const float c = 1.0f / tanHalf;
  float x = c * p.x / depth;
  float y = aspect * c * p.y / depth;
  // The player's sphere is pushed back inside the window x in [-0.5, 0.5], y in [-0.85, 0.55].
  // With tanHalf 1, depth 10 and radius 1, hx is 0.1, so a player at x = 0.8 is placed at 0.4.
  // When the sphere is wider than the window, the right and top limits are applied last.
  if (x - hx < -0.5f) x = hx - 0.5f;
  if (x + hx > 0.5f) x = 0.5f - hx;
  if (y - hy < -0.85f) y = hy - 0.85f;
  if (y + hy > 0.55f) y = 0.55f - hy;
  // The placed point is taken back to the world at the same depth. The camera then moves by the
  // player's offset from it so the player appears there, and a non-finite result leaves the camera
  // as it was.
  const Vector3 placed = hxTransformPoint({x * depth / c, y * depth / (aspect * c), p.z}, world);
  hxCameraState out = a;
  out.position = a.position + (playerPosition - placed);
  return finite(out.position) ? out : a;
}

hxCameraState hxGameCameraBlender::frameCombatTargets(const hxCameraState& a, float aspect) const {
  if (!combatTargets.size) return a;
  float W = 1.0f;
  for (const hxCameraCombatTarget& target : combatTargets) W += target.weight;
  // The framing strength is the targets' total weight clamped to [0, 1] and eased: a total of 0.5
  // gives k = 0.5.
  const float s = clamp01(W - 1.0f);
  const float k = smootherstep(s);

  const Vector3 toFocus = focusPoint - a.position;
  if (length(toFocus) < kMinDirection) return a;  // no direction to look along
  const Vector3 dir = hxNormalised(toFocus);
  const Vector3 back = dir * -1.0f;
  // The look rotation faces the focus, rebuilding right and up from the camera's current up by
  // cross products.
  const Matrix4x4 turn = hxDualQuat::toMatrix({a.rotation, {0.0f, 0.0f, 0.0f, 0.0f}});
  const Vector3 up = {turn.m[4], turn.m[5], turn.m[6]};
  const Vector3 side = hxCross(up, back);
  if (length(side) < kMinDirection) return a;  // looking straight along the camera's up
  const Vector3 right = hxNormalised(side);
  const Vector3 up2 = hxNormalised(hxCross(back, right));
  const hxQuaternion look = rotationOfRows(right, up2, back);

  // The inward normals of the window's planes through the camera, in world space.
  const float tanHalf = std::tan(a.fov / 2.0f);
  // The side planes sit at 0.5 of tanHalf, and the top and bottom at 0.55 and 0.85 of the vertical
  // half-extent, the same window keepInFrame keeps.
  const float tanV = tanHalf / aspect;
  const float alpha = std::atan(0.5f * tanHalf);
  const float beta = std::atan(0.55f * tanV);
  const float gamma = std::atan(0.85f * tanV);
  const Vector3 local[5] = {{0.0f, 0.0f, -1.0f},
                            {std::cos(alpha), 0.0f, -std::sin(alpha)},
                            {-std::cos(alpha), 0.0f, -std::sin(alpha)},
                            {0.0f, -std::cos(beta), -std::sin(beta)},
                            {0.0f, std::cos(gamma), -std::sin(gamma)}};
  Vector3 normals[5];
  for (int i = 0; i < 5; ++i) normals[i] = right * local[i].x + up2 * local[i].y + back * local[i].z;

  // How far the camera may move towards the focus before the sphere touches a plane.
  const Vector3& P = a.position;
  // Each plane gives how far the camera can move toward the focus before the sphere of radius r
  // around C touches it, and the nearest plane wins. A plane parallel to the move gives -1.
  auto sphereFit = [&](const Vector3& C, float r) {
    float best = INFINITY;
    for (const Vector3& n : normals) {
      const float bn = hxDot(back, n);
      const float t = bn == 0.0f ? -1.0f : (hxDot(P + n * r, n) - hxDot(C, n)) / bn;
      best = t < best ? t : best;
    }
    return best;
  };
  float d = sphereFit(playerPosition, playerRadius);
  for (const hxCameraCombatTarget& target : combatTargets) {
    // Each target pulls the fit toward its own by its share of the total weight, and the fit only
    // ever shrinks.
    const float fit = d + (sphereFit(target.position, target.radius) - d) * target.weight / W;
    d = fit < d ? fit : d;
  }
  // The camera moves along the view by 0.75 of the eased fit and backs off at most 3: k = 1 with a
  // fit of -10 gives -3. The move never lowers the camera, and the rotation turns toward the focus
  // by k.
  float m = 0.75f * k * d;
  m = m > -3.0f ? m : -3.0f;
  hxCameraState out = a;
  out.position = a.position + dir * m;
  if (out.position.y < a.position.y) out.position.y = a.position.y;
  out.rotation = slerp(a.rotation, look, k);
  // Weights that cancel the player's, or a window of no size, give no usable fit.
  if (!finite(out.position) || !std::isfinite(dot4(out.rotation, out.rotation))) return a;
  return out;
}

// ---- boss camera ----

bool hxGameCameraBlender::castRay(const Vector3& from, const Vector3& to, Vector3* hitPoint) const {
  // Without a ray query nothing is ever hit, so the boss camera then passes through geometry.
  if (!rayQuery) return false;
  hxCameraRayResult result = {};
  rayQuery(&result, from, to, rayQueryUser);
  if (!result.hit) return false;
  *hitPoint = result.point;
  return true;
}

void hxGameCameraBlender::updateBossCamera(float dt) {
  // bossValid drops to 0 only on the frame the weight starts rising from 0. That frame seeds the
  // position from the last camera, the look target from the focus and the heading from the last
  // forward flattened, and it neither moves nor shows the boss camera. The weight then moves
  // toward its target at 1 per second, so it is 0.25 after a quarter second toward 1.
  bossValid = 1;
  if (bossWeight < bossWeightTarget) {
    if (bossWeight == 0.0f) {
      bossPosition = lastCameraPosition;
      bossLookTarget = focusPoint;
      bossVelocity = {0.0f, 0.0f, 0.0f};
      bossValid = 0;
      const Vector3 flat = {lastCameraForward.x, 0.0f, lastCameraForward.z};
      bossHeading = length(flat) >= kMinDirection ? hxNormalised(flat) : Vector3{0.0f, 0.0f, -1.0f};
    }
    const float w = bossWeight + dt;
    bossWeight = w < bossWeightTarget ? w : bossWeightTarget;
  } else if (bossWeight > bossWeightTarget) {
    const float w = bossWeight - dt;
    bossWeight = w > bossWeightTarget ? w : bossWeightTarget;
  }
  if (bossWeight > 0.0f && bossValid) moveBossCamera(dt);
}

void hxGameCameraBlender::moveBossCamera(float dt) {
  const Vector3 H = playerPosition, F = focusPoint, C = bossPosition;
  const float r = playerRadius;

  // The horizontal view direction; the last one when the camera is at or straight above its target.
  const Vector3 toLook = bossLookTarget - C;
  if (length(toLook) >= kMinDirection) {
    const Vector3 unit = hxNormalised(toLook);
    const Vector3 flat = {unit.x, 0.0f, unit.z};
    if (length(flat) >= kMinDirection) bossHeading = hxNormalised(flat);
  }
  const Vector3 h = bossHeading;
  bossLookTarget = F;

  // The desired position: behind the player, swinging to the far side once the focus is behind.
  const float back = hxBossCameraBackRadii * r;
  // B stands back radii behind the player along the heading, and A stands beyond the player away
  // from the focus, at back times the player-to-focus offset. X moves from B toward A by g = q^3:
  // n·h = -0.5 gives q = 0.5 and g = 0.125. X is then raised up radii above the player.
  const Vector3 B = {H.x - back * h.x, H.y, H.z - back * h.z};
  const Vector3 A = {H.x + back * (H.x - F.x), H.y, H.z + back * (H.z - F.z)};
  const Vector3 toFocus = {F.x - H.x, 0.0f, F.z - H.z};
  Vector3 n = hxNormalised(toFocus);
  if (hxDot(n, n) == 0.0f) n = h;
  const float q = 1.0f - clamp01(1.0f + hxDot(n, h));
  const float g = q * q * q;
  Vector3 X = B + (A - B) * g;
  X.y = H.y + hxBossCameraUpRadii * r;

  // Around static geometry: the offset turned a quarter either way, then mirrored, each taking
  // over as the ones before it are blocked.
  Vector3 hit;
  // A hit on the ray from the focus measures how deep X lies behind geometry. L and R are X's
  // offset turned a quarter around the focus each way, and K is the offset mirrored. Each
  // candidate's blockedness a = clamp01(0.75 d) hands its weight to the next, and each is nudged
  // by its own hit depth. If all four are fully blocked, the weights are 0 and X stays.
  if (castRay(F, X, &hit)) {
    const float d0 = length(hit - X);
    const Vector3 u = {F.x - H.x, 0.0f, F.z - H.z};
    const Vector3 uPerp = {u.z, 0.0f, -u.x};
    const Vector3 e = X - F;
    const Vector3 L = {F.x + e.z, X.y, F.z - e.x};
    const Vector3 R = {F.x - e.z, X.y, F.z + e.x};
    const Vector3 K = {F.x - e.x, X.y, F.z - e.z};
    const float dL = castRay(F, L, &hit) ? length(hit - L) : 0.0f;
    const float dR = castRay(F, R, &hit) ? length(hit - R) : 0.0f;
    const float dK = castRay(F, K, &hit) ? length(hit - K) : 0.0f;
    const float a0 = clamp01(0.75f * d0), aL = clamp01(0.75f * dL), aR = clamp01(0.75f * dR),
                aK = clamp01(0.75f * dK);
    const float wX = 1.0f - a0, wL = (1.0f - aL) * a0, wR = (1.0f - aR) * a0 * aL, wK = (1.0f - aK) * a0 * aL * aR;
    const float S = wX + wL + wR + wK;
    if (S != 0.0f)
      X = ((X + u * d0) * wX + (L + uPerp * dL) * wL + (R - uPerp * dR) * wR + (K - u * dK) * wK) * (1.0f / S);
  }

  // A critically damped spring towards X, steered around the targets close by.
  const float root5 = std::sqrt(5.0f), root3 = std::sqrt(3.0f);
  // Stiffness 5 with damping 2√5, twice its root, makes the spring critically damped.
  Vector3 acc = (X - C) * 5.0f - bossVelocity * (2.0f * root5);
  for (const hxCameraCombatTarget& target : combatTargets) {
    const Vector3 delta = {target.position.x - C.x, 0.0f, target.position.z - C.z};
    const float reach = 3.15f * target.radius;
    const float delta2 = hxDot(delta, delta);
    // A target within 3.15 radii on the ground plane pushes the camera sideways, across its
    // horizontal motion (or across the direction to the target when nearly still), on the side
    // given by where the target lies, and adds √3 of damping.
    if (!(delta2 < reach * reach) || delta2 == 0.0f) continue;  // far away, or no side to pass on
    const Vector3 flatVelocity = {bossVelocity.x, 0.0f, bossVelocity.z};
    const Vector3 t = hxNormalised(length(flatVelocity) > 1e-6f ? flatVelocity : delta);
    const Vector3 p = hxNormalised({-t.z, 0.0f, t.x});
    const float sigma = (delta.x * t.z - delta.z * t.x) / std::sqrt(delta2) >= 0.0f ? 1.0f : -1.0f;
    acc = acc + p * (sigma * 3.0f * delta2) - bossVelocity * root3;
  }

  // Velocity is stepped first and position with the new velocity. Speed is capped at 20, and the
  // camera is kept within 50 of X.
  Vector3 v = bossVelocity + acc * dt;
  const float speed = length(v);
  if (speed > 1e-4f) v = v * ((speed < 20.0f ? speed : 20.0f) / speed);
  Vector3 P = C + v * dt;
  const float away = length(P - X);
  if (away > 1e-4f) P = X + (P - X) * ((away < 50.0f ? away : 50.0f) / away);
  bossPosition = P;
  bossVelocity = v;

  // Kept in front of static geometry it would have passed through; the velocity stays.
  if (!bossCollisionEnabled) return;
  const Vector3 D = P - C;
  const float D2 = hxDot(D, D);
  if (!(D2 > 1e-5f)) return;
  // The ray reaches 1.5 past the new position along the move, and a hit puts the camera 1.5 short
  // of it.
  const Vector3 reachOut = D * (1.5f / std::sqrt(D2));
  if (castRay(C, P + reachOut, &hit)) bossPosition = hit - reachOut;
}

hxCameraState hxGameCameraBlender::applyBossCamera(const hxCameraState& a) const {
  if (!bossValid) return a;
  hxCameraState out = a;
  // Position mixes toward the boss camera by the boss weight.
  out.position = a.position + (bossPosition - a.position) * bossWeight;
  // The view towards the look target with its pitch flattened: 0.4 of it near, 0.2 far.
  const Vector3 v = bossPosition - bossLookTarget;
  const float L = length(v);
  if (L < kMinDirection) return out;
  // The pitch is flattened by a factor that runs from 0.4 at 5 units or less to 0.2 at 12 or more:
  // at 8.5, f = 0.5 gives 0.35.
  const float f = clamp01((L - 5.0f) / 7.0f);
  Vector3 back = v * (1.0f / L);
  back.y *= 0.4f - 0.2f * f * f;
  back = hxNormalised(back);
  const Vector3 side = {back.z, 0.0f, -back.x};  // (0, 1, 0) x back
  if (length(side) < kMinDirection) return out;  // straight above or below: no heading
  const Vector3 right = hxNormalised(side);
  const Vector3 up = hxNormalised(hxCross(back, right));
  out.rotation = slerp(a.rotation, rotationOfRows(right, up, back), bossWeight);
  return out;
}

// ---- the frame ----

void hxGameCameraBlender::update(float dt) {
  // Zone timing: only a fade-out reaching 0 here resets the zones.
  const float before = zoneBlendElapsed;
  float elapsed = zoneBlendElapsed + zoneBlendDirection * dt;
  elapsed = elapsed > zoneBlendDuration ? zoneBlendDuration : elapsed;
  elapsed = elapsed < 0.0f ? 0.0f : elapsed;
  zoneBlendElapsed = elapsed;
  // The elapsed != before test resets only on the frame the fade-out reaches 0, not on every frame
  // it rests there.
  if (elapsed != before && elapsed == 0.0f && zoneBlendDirection <= 0.0f) resetZones();
  if (zoneStack.size) {
    hxCameraStackEntry& last = zoneStack[zoneStack.size - 1];
    const float e = last.blendElapsed, d = last.blendDuration;
    // The top entry advances. On the frame it completes, the entries below it, now hidden behind
    // it, are dropped and it is left alone.
    if (d <= e || e + dt < d) {
      last.blendElapsed = e + dt < d ? e + dt : d;
    } else {
      hxCameraStackEntry done = last;
      done.blendElapsed = d;
      zoneStack.clear();
      zoneStack.pushBack(done);
    }
  }

  // The order matters: the focus uses the new target weights in sorted order, and the boss camera
  // uses the new focus.
  updateCombatTargets(dt);
  sortCombatTargets();
  updateFocusPoint();
  updateBossCamera(dt);

  for (uint64_t i = sources.size; i-- > 0;) {
    hxCameraSource& source = sources[i];
    // A source's weight moves by direction / duration per second, capped at 1: blend time 2 with
    // dt 0.5 adds 0.25. A fading source reaching 0 is removed, and one whose evaluate returns null
    // keeps its last camera but is not blended.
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
    // For zooms [zoom, zoom, finished reset, zoom], removeCount is 3, which leaves only the last
    // zoom.
    if (zoom.reset && zoom.elapsed >= zoom.duration) removeCount = i + 1;
  }
  while (removeCount--) zooms.removeAt(0);

  for (uint64_t i = shakes.size; i-- > 0;) {
    // A shake is dropped once its elapsed time would reach its duration; removeSwap's reordering
    // has no effect because shake offsets add.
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
  // Each frame starts from the pose the hxGfxCamera already holds, so the layers sit on whatever
  // the game set.
  hxCameraState a = hxCameraState::fromGfxCamera(*camera);
  if (zoneStack.size) {
    hxCameraState z = zoneStack[0].camera;
    // The zone stack folds from the bottom up, each entry easing in over the result so far, and
    // the result is mixed in by the eased zone weight.
    for (uint64_t i = 1; i < zoneStack.size; ++i) z = blendStackEntry(z, zoneStack[i]);
    a = hxCameraState::blend(a, z, smoothstep(zoneWeight()));
  }
  // keepInFrame runs again after the boss camera and zooms, which can push the player out of the
  // window. Sources and shakes come after the floor and framing, so those corrections never act on
  // them.
  a = keepInFrame(a, camera->aspect);
  a = frameCombatTargets(a, camera->aspect);
  if (bossWeight != 0.0f) a = applyBossCamera(a);
  a = applyZooms(a, zooms);
  a = keepInFrame(a, camera->aspect);
  // Never lower than half the player's radius below the player.
  const float floor = playerPosition.y - 0.5f * playerRadius;
  if (a.position.y < floor) a.position.y = floor;
  for (const hxCameraSource& source : sources)
    if (source.hasCamera) a = hxCameraState::blend(a, source.camera, smoothstep(source.weight));
  a = applyShakes(a, shakes);
  hxCameraState::applyToGfxCamera(camera, a);
  // The final position and forward (minus the rotation's row 2) are what the boss camera starts
  // from when its weight next rises from 0.
  lastCameraPosition = a.position;
  const Matrix4x4 turn = hxDualQuat::toMatrix({a.rotation, {0.0f, 0.0f, 0.0f, 0.0f}});
  lastCameraForward = {-turn.m[8], -turn.m[9], -turn.m[10]};
}

// ---- the world's operations ----

namespace {

hxGameCameraBlender* createForWorld(hxGameWorld* world) {
  // A world without engine systems gets a blender with no animation engine.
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

// The table lists create, destroy, the ray query setter, update and the two source calls, in this
// order.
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
