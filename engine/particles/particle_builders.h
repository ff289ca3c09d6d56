// What the billboard and trail builders share: the camera terms of one call, the directional
// light's inputs, the carry of local-space particles into the world and the room test of a
// batch. Internal to the particle library: included only by its builder and lighting sources.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/math.h"
#include "engine/particles/particle_system.h"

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

// How particles reach the world: world-space particles are used as stored, local-space ones are
// carried by the emitter's matrix (positions rotated and moved, velocities rotated).
template <bool Local>
struct Space;
template <>
struct Space<false> {
  explicit Space(const EmitterPlace&) {}
  static Matrix4x4 cullMatrix() { return hxMatrix4x4Identity(); }
  static Vector3 position(const float* p) { return {p[0], p[1], p[2]}; }
  static Vector3 velocity(const float* v) { return {v[0], v[1], v[2]}; }
};
template <>
struct Space<true> {
  explicit Space(const EmitterPlace& place) : m(place.matrix) {}
  Matrix4x4 cullMatrix() const { return m; }
  Vector3 position(const float* p) const { return hxTransformPoint({p[0], p[1], p[2]}, m); }
  Vector3 velocity(const float* v) const { return hxRotateVector({v[0], v[1], v[2]}, m); }
  Matrix4x4 m;
};

// The largest number of items, each vertexBytes of vertices and 24 bytes of indices, that fits
// both dynamic buffers' room and a 16-bit batch (cap items), at most count. A batch cut by the
// cap is logged for the emitter, one cut by room once a frame.
uint32_t batchRoom(hxParticleSystem* system, uint32_t count, uint32_t vertexBytes, uint32_t cap, const char* what);

// Stores twelve index values at out and adds step to each.
inline uint8_t* putIndices(uint8_t* out, uint16_t (&values)[12], uint16_t step) {
  std::memcpy(out, values, sizeof(values));
  for (uint16_t& v : values) v = uint16_t(v + step);
  return out + sizeof(values);
}

}  // namespace hxParticleBuild
