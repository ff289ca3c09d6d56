// What the billboard and trail builders share: the camera terms of one call, the directional
// light's inputs, the carry of local-space particles into the world and the room test of a
// batch. Internal to the particle library: included only by its builder and lighting sources.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/math.h"
#include "engine/particles/particle_system.h"
#include "engine/render/dynamic_buffer.h"

struct hxGfxCamera;

namespace hxParticleBuild {

// v scaled to unit length into *out; false when v has no finite, non-zero length.
inline bool unit(const Vector3& v, Vector3* out) {
  *out = hxNormalised(v);
  return out->x != 0.0f || out->y != 0.0f || out->z != 0.0f;
}

// The camera as one builder call reads it. right, up and back are the camera's own axes in the
// world (back points toward the eye): the quad of a particle whose axes degenerate lies in the
// camera's plane, and a particle at the eye is lit as if it faced the camera.
struct CameraTerms {
  Matrix4x4 viewProj;
  Vector3 eye;
  Vector3 right;
  Vector3 up;
  Vector3 back;
  Vector3 alignRight;  // AlignCamera's C: normalize(normalize(lookAt - eye) x up)
};
CameraTerms cameraTerms(const hxGfxCamera& camera);

// The directional light of levels 1 to 3: the light manager's entry 0, else its default light
// (black: no direct term). Without a render scene: black, from straight above.
struct LightInputs {
  float colour[3];
  float toLight[3];  // the negated direction row of the light's matrix
};
LightInputs directionalLight(const hxParticleSystem* system);

// Where an emitter draws: W = effect x joint x local transform, its matrix (rotation rows
// scaled by 2 / |real|^2, row 3 the origin, the vector part of 2 dual(W) conj(real(W))).
struct EmitterPlace {
  hxDualQuat transform;
  Matrix4x4 matrix;
  float origin[3];
};
EmitterPlace emitterPlace(const hxParticleEmitter& emitter, const hxDualQuat& effectTransform);

// How particles reach the world: world-space particles are used as stored; local-space ones are
// carried by W in quaternion form, unnormalised: p' = vec((r P + d) conj(r) - r conj(d)) and
// v' = vec(r V conj(r)) (r, d the real and dual parts of W), so a real part of squared length n
// scales the carried positions by n. The cull matrix is W's matrix, its rotation rows divided
// by n. An emitter whose W is not finite, or in local space whose 2 / n is not, is not drawn.
template <bool Local>
struct Space;
template <>
struct Space<false> {
  explicit Space(const EmitterPlace&) {}
  static bool drawable(const EmitterPlace& place) { return finite(place.transform); }
  static Matrix4x4 cullMatrix() { return hxMatrix4x4Identity(); }
  static Vector3 position(const float* p) { return {p[0], p[1], p[2]}; }
  static Vector3 velocity(const float* v) { return {v[0], v[1], v[2]}; }
  static bool finite(const hxDualQuat& w) {
    const float* f = &w.real.x;
    for (int i = 0; i < 8; ++i)
      if (!std::isfinite(f[i])) return false;
    return true;
  }
};
template <>
struct Space<true> {
  explicit Space(const EmitterPlace& place)
      : m(place.matrix), r(place.transform.real), rc(conjugate(place.transform.real)), d(place.transform.dual),
        rdc(hxQuaternionMultiply(r, conjugate(place.transform.dual))) {}
  static bool drawable(const EmitterPlace& place) {
    const hxQuaternion& q = place.transform.real;
    return Space<false>::finite(place.transform) && std::isfinite(2.0f / (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w));
  }
  Matrix4x4 cullMatrix() const { return m; }
  Vector3 position(const float* p) const {
    const hxQuaternion rp = hxQuaternionMultiply(r, {p[0], p[1], p[2], 0.0f});
    const hxQuaternion a = hxQuaternionMultiply({rp.x + d.x, rp.y + d.y, rp.z + d.z, rp.w + d.w}, rc);
    return {a.x - rdc.x, a.y - rdc.y, a.z - rdc.z};
  }
  Vector3 velocity(const float* v) const {
    const hxQuaternion a = hxQuaternionMultiply(hxQuaternionMultiply(r, {v[0], v[1], v[2], 0.0f}), rc);
    return {a.x, a.y, a.z};
  }
  static hxQuaternion conjugate(const hxQuaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }
  Matrix4x4 m;
  hxQuaternion r, rc, d;
  hxQuaternion rdc;  // r conj(d), the same for every particle
};

// The largest number of items, each vertexBytes of vertices and 24 bytes of indices, that fits
// both dynamic buffers' room and a 16-bit batch (cap items), at most count. A batch cut by the
// cap is logged for the emitter, one cut by room once a frame.
uint32_t batchRoom(hxParticleSystem* system, uint32_t count, uint32_t vertexBytes, uint32_t cap, const char* what);

// The writers' common store: count vertices of the given positions and uvs sharing every other
// attribute, straight into the vertex buffer at its cursor (the caller checked the room).
inline void putAll(hxDynamicBuffer* buffer, const float* positions, const float* uvs, uint32_t count, float value1,
                   float value2, float r, float g, float b, float alpha) {
  uint8_t* out = buffer->cpuCopy + buffer->writeCursor;
  for (uint32_t i = 0; i < count; ++i, out += sizeof(hxParticleVertex)) {
    const float* p = positions + 3 * i;
    const float* uv = uvs + 2 * i;
    const hxParticleVertex v = {{p[0], p[1], p[2]}, {uv[0], uv[1]}, value1, value2, {r, g, b}, alpha};
    std::memcpy(out, &v, sizeof(v));
  }
  buffer->writeCursor += count * uint32_t(sizeof(hxParticleVertex));
}

// Stores twelve index values at out and adds step to each.
inline uint8_t* putIndices(uint8_t* out, uint16_t (&values)[12], uint16_t step) {
  std::memcpy(out, values, sizeof(values));
  for (uint16_t& v : values) v = uint16_t(v + step);
  return out + sizeof(values);
}

}  // namespace hxParticleBuild
