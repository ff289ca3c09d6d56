#include "engine/particles/particle_system.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/anim/anim_layers.h"
#include "engine/anim/anim_states.h"
#include "engine/anim/joint_remap.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/render/frustum.h"

namespace {

constexpr hxDualQuat kIdentity = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};

// Atlas frames wrap at rows x columns. The remainder of a value already inside 0..frames is the
// value itself, and of one in frames..2 x frames the exact difference, so the division is
// skipped then.
inline float wrapFrame(float advanced, float frames) {
  const float wrapped = advanced >= frames ? advanced - frames : advanced;
  if (advanced >= 0.0f && advanced < frames + frames) return wrapped;
  return std::fmod(advanced, frames);
}

float advanceFrame(const hxParticleEmitterDef* def, float frame, float dt) {
  return wrapFrame(dt * def->frameRate + frame, float(uint32_t(def->atlasRows) * def->atlasColumns));
}

// How an interpolated spawn transform is normalised: billboards divide the dual part's correction
// by |real|^3, meshes normalise the real part first and divide by |real| once more. The two
// differ in the last bits, and each kind's particles are fixed to its own.
enum class Normalise { Cubed, UnitFirst };

// from + f x (to - from) on all eight components, then normalised; a real part of length 0
// (transforms of opposite sign half-way) gives to.
hxDualQuat interpolate(const hxDualQuat& from, const hxDualQuat& to, float f, Normalise form) {
  const float* a = &from.real.x;
  const float* b = &to.real.x;
  float v[8];
  for (int i = 0; i < 8; ++i) v[i] = a[i] + f * (b[i] - a[i]);
  const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3];
  if (squared == 0.0f) return to;
  const float n = std::sqrt(squared);
  hxDualQuat out;
  float* o = &out.real.x;
  if (form == Normalise::Cubed) {
    const float n3 = n * n * n;
    const float dot = v[0] * v[4] + v[1] * v[5] + v[2] * v[6] + v[3] * v[7];
    for (int i = 0; i < 4; ++i) {
      o[i] = v[i] / n;
      o[4 + i] = v[4 + i] / n - v[i] * dot / n3;
    }
  } else {
    for (int i = 0; i < 4; ++i) o[i] = v[i] / n;
    const float dot = o[0] * v[4] + o[1] * v[5] + o[2] * v[6] + o[3] * v[7];
    for (int i = 0; i < 4; ++i) o[4 + i] = v[4 + i] / n - o[i] * dot / n;
  }
  return out;
}

// What one step of a billboard or mesh emitter spawns, from its emission timing.
struct Emission {
  float remaining;    // emission time left, written back only by a step that may spawn
  float accumulator;  // seconds not yet turned into particles, dt included
  uint32_t count;     // particles to spawn
  bool burst;
};

// Steps the restart timer (liveLoop, stored at once) and decides the spawn count. False when the
// step spawns nothing: emission over, or spawning disabled; the caller then reports finished
// when no particle lives. A full emitter keeps accumulating, so the product rate x accumulator
// is clamped to the capacity before it is converted and the count stays defined.
bool planEmission(float rate, float period, float duration, float liveDuration, float storedAccumulator,
                  float* liveLoop, float dt, uint32_t spawning, uint32_t capacity, uint32_t live, Emission* out) {
  float e;
  float accumulator;
  if (period > 0.0f && *liveLoop - dt <= 0.0f) {
    *liveLoop = period;
    e = duration;
    accumulator = 0.0f;
  } else {
    *liveLoop -= dt;
    e = liveDuration;
    accumulator = storedAccumulator;
  }
  const bool burst = rate <= 0.0f;
  if (!(e == FLT_MAX && !burst)) {
    e -= dt;
    if (e <= 0.0f) return false;
  }
  if (!spawning) return false;
  uint32_t n;
  accumulator += dt;
  if (burst) {
    n = capacity;
    e = 0.0f;
  } else {
    float wanted = rate * accumulator;
    if (!(wanted >= 0.0f)) wanted = 0.0f;
    if (wanted > float(capacity)) wanted = float(capacity);
    n = uint32_t(wanted);
  }
  if (n > capacity - live) n = capacity - live;
  *out = {e, accumulator, n, burst};
  return true;
}

// The accumulator a spawning step stores. A burst does not read it again before a restart
// clears it; 0 keeps it finite whatever the rate.
float leftOver(const Emission& emission, float rate) {
  return emission.burst ? 0.0f : emission.accumulator - float(emission.count) / rate;
}

// hxParticleCurve1::value with both pieces computed before the choice, so particles of scattered
// ages cost no mispredicted branch; the same bits.
float curveValue(const hxParticleCurve1& curve, float t) {
  const float below = curve.k0[0] + (curve.k1[0] - curve.k0[0]) * t * curve.invMid;
  const float above = curve.k1[0] + (curve.k2[0] - curve.k1[0]) * (t - curve.mid) * curve.invRest;
  return t <= curve.mid ? below : above;
}

float lengthSquared(const float* v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

// The rotation that turns about the fixed X axis by x, then Y by y, then Z by z, as a quaternion
// by the trace method.
hxQuaternion eulerRotation(float x, float y, float z) {
  const float cx = std::cos(x), sx = std::sin(x);
  const float cy = std::cos(y), sy = std::sin(y);
  const float cz = std::cos(z), sz = std::sin(z);
  // Row vectors: Rx x Ry x Rz.
  const Matrix4x4 m = {{cy * cz, cy * sz, -sy, 0.0f,                                 //
                        sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy, 0.0f,  //
                        cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy, 0.0f,  //
                        0.0f, 0.0f, 0.0f, 1.0f}};
  return hxQuaternionFromMatrix(m);
}

// The sphere around every joint sphere of a posed skeleton, merged in joint order.
hxSphere posedSkeletonSphere(const hxSkeleton& skeleton) {
  hxSphere merged = {{0.0f, 0.0f, 0.0f}, 0.0f};
  for (uint32_t i = 0; i < skeleton.jointCount; ++i) {
    hxSphere joint;
    hxTransformSphere(&joint, skeleton.jointSpheres[i], hxDualQuat::toMatrix(skeleton.modelPose[i]));
    merged = i == 0 ? joint : hxMergeSphere(merged, joint);
  }
  return merged;
}

constexpr uint32_t kMaxMeshSkeletons = 4;  // the effect reader refuses models with more

}  // namespace

namespace {

// A running sphere that points (radius 0) are merged into with hxMergeSphere. A point well
// inside leaves the sphere as it is, which a squared comparison shows without the root; the
// margin covers the rounding of both sides, so every point near the surface takes the full merge
// and the result is the same bits.
struct PointBounds {
  hxSphere sphere;
  float inside;  // squared distances below this are inside

  explicit PointBounds(const hxSphere& start) : sphere(start), inside(start.radius * start.radius * 0.99999f) {}
  void add(const float* p) {
    const float dx = p[0] - sphere.center.x, dy = p[1] - sphere.center.y, dz = p[2] - sphere.center.z;
    if (dx * dx + dy * dy + dz * dz < inside) return;
    sphere = hxMergeSphere(sphere, {{p[0], p[1], p[2]}, 0.0f});
    inside = sphere.radius * sphere.radius * 0.99999f;
  }
};

// The draws every spawn ends with (speed, cone half-angle, azimuth, cos theta, then the box
// offset z, y, x) and what they place: the velocity in a cone around the spawn transform's +Y,
// its horizontal part twice sin theta, and the position at the transformed box offset; a
// converging particle starts at the end of its straight path and travels back.
void placeSpawn(hxParticleSystem* system, float speedMin, float speedMax, float coneMin, float coneMax,
                const float* box, const hxDualQuat& spawn, bool converge, float lifetime, float* position,
                float* velocity) {
  const float speed = system->random(speedMin, speedMax);
  const float cone = system->random(coneMin, coneMax);
  const float phi = system->random() * 6.2831855f;
  const float cosTheta = system->random(std::cos(cone), 1.0f);
  const float oz = (2.0f * system->random() - 1.0f) * box[2];
  const float oy = (2.0f * system->random() - 1.0f) * box[1];
  const float ox = (2.0f * system->random() - 1.0f) * box[0];
  const float sinTheta = std::sqrt(1.0f - cosTheta * cosTheta);
  const Vector3 d = {2.0f * sinTheta * std::cos(phi), cosTheta, 2.0f * sinTheta * std::sin(phi)};
  const Matrix4x4 m = hxDualQuat::toMatrix(spawn);
  const Vector3 v = hxRotateVector(d, m);
  const Vector3 o = hxRotateVector({ox, oy, oz}, m);
  velocity[0] = speed * v.x;
  velocity[1] = speed * v.y;
  velocity[2] = speed * v.z;
  position[0] = o.x + m.m[12];
  position[1] = o.y + m.m[13];
  position[2] = o.z + m.m[14];
  if (converge) {
    for (int c = 0; c < 3; ++c) {
      position[c] += velocity[c] * lifetime;
      velocity[c] = -velocity[c];
    }
  }
}

}  // namespace

hxDualQuat hxParticleEmitterTransform(const hxParticleEmitter& emitter, const hxDualQuat& effectTransform) {
  const hxDualQuat placed =
      emitter.joint ? hxDualQuat::multiply(effectTransform, *emitter.joint) : effectTransform;
  return hxDualQuat::multiply(placed, emitter.def->localTransform);
}

float hxParticleSystem::random() { return hxRandomUnit(&seed); }

uint32_t hxParticleSystem::updateBillboardEmitter(hxParticleEmitter* emitter, const hxDualQuat& effectTransform,
                                                  float dt, uint32_t spawning) {
  const hxParticleEmitterDef* def = emitter->def;
  const hxParticleBillboardCurves& cb = def->curves.billboard;
  hxParticleBillboardCurves& lc = emitter->curves.billboard;
  hxParticleBillboardState& st = emitter->billboard;
  const uint32_t capacity = def->maxParticles;
  const bool local = def->billboard.localSpace != 0;

  const float keys[6] = {cb.size.k0[0], cb.size.k0[1], cb.size.k1[0], cb.size.k1[1], cb.size.k2[0], cb.size.k2[1]};
  float s = keys[0];
  for (float key : keys) s = key > s ? key : s;
  s *= 1.4142135f;

  hxSphere start;
  if (emitter->count > 0) {
    const float* p = st.particles[0].position;
    start = {{p[0], p[1], p[2]}, 0.0f};
  } else if (local) {
    start = {{0.0f, 0.0f, 0.0f}, 0.0f};
  } else {
    const Matrix4x4 m = hxDualQuat::toMatrix(hxParticleEmitterTransform(*emitter, effectTransform));
    start = {{m.m[12], m.m[13], m.m[14]}, 0.0f};
  }
  PointBounds bounds(start);
  float m2 = 1.0f;

  // Deaths first: a particle's fate depends on its own age alone, so taking the dead out before
  // moving the rest leaves the same particles in the same slots as one pass that moves the last
  // live particle into each hole and steps it there. The steps and the bounds then run over
  // packed slots in order, free of the removal's branches.
  uint32_t count = emitter->count;
  for (uint32_t j = 0; j < count;) {
    if (st.life[j].age + dt >= st.life[j].lifetime) {
      --count;
      st.life[j] = st.life[count];
      st.motion[j] = st.motion[count];
      st.particles[j] = st.particles[count];
      continue;
    }
    ++j;
  }
  const float g0 = cb.gravity[0], g1 = cb.gravity[1], g2 = cb.gravity[2];
  const float frames = float(uint32_t(def->atlasRows) * def->atlasColumns);
  const float frameStep = dt * def->frameRate;
  for (uint32_t j = 0; j < count; ++j) {
    hxParticleLife& life = st.life[j];
    const float a = life.age + dt;
    life.age = a;
    const float t = a / life.lifetime;
    const hxParticleBillboardMotion& motion = st.motion[j];
    hxParticleBillboard& p = st.particles[j];
    p.velocity[0] += (g0 - motion.drag * p.velocity[0]) * dt;
    p.velocity[1] += (g1 - motion.drag * p.velocity[1]) * dt;
    p.velocity[2] += (g2 - motion.drag * p.velocity[2]) * dt;
    p.position[0] += p.velocity[0] * dt;
    p.position[1] += p.velocity[1] * dt;
    p.position[2] += p.velocity[2] * dt;
    const float speed2 = lengthSquared(p.velocity);
    m2 = speed2 > m2 ? speed2 : m2;
    p.rotation += curveValue(cb.spinCurve, t) * motion.spin * dt;
    p.frame = wrapFrame(frameStep + p.frame, frames);
  }
  for (uint32_t j = 0; j < count; ++j) bounds.add(st.particles[j].position);
  emitter->count = count;

  if (st.delay > 0.0f) {
    st.delay -= dt;
    return 0;
  }

  const float stretch = def->billboard.sizeBySpeedX > def->billboard.sizeBySpeedY ? def->billboard.sizeBySpeedX
                                                                                  : def->billboard.sizeBySpeedY;
  auto storeBounds = [&] {
    const hxSphere& sphere = bounds.sphere;
    emitter->bounds[0] = sphere.center.x;
    emitter->bounds[1] = sphere.center.y;
    emitter->bounds[2] = sphere.center.z;
    emitter->bounds[3] = sphere.radius + 2.0f * s * (1.0f + std::sqrt(m2) * stretch);
  };

  Emission emission;
  if (!planEmission(cb.rate, cb.loopPeriod, cb.head.duration, lc.head.duration, st.spawnAccumulator, &lc.loopPeriod,
                    dt, spawning, capacity, count, &emission)) {
    // Without emission the particles fly on: the bounds follow them until the last one dies,
    // or the effect would be culled while its particles are still in view.
    if (count > 0) storeBounds();
    return count == 0;
  }

  const hxDualQuat w = local ? kIdentity : hxParticleEmitterTransform(*emitter, effectTransform);

  const uint32_t n = emission.count;
  const hxDualQuat previous = emitter->spawnTransform;
  for (uint32_t k = 0; k < n; ++k) {
    const hxDualQuat wk = interpolate(previous, w, float(k) / float(n), Normalise::Cubed);
    hxParticleLife& life = st.life[count];
    hxParticleBillboardMotion& motion = st.motion[count];
    hxParticleBillboard& p = st.particles[count];
    life.age = 0.0f;
    life.lifetime = random(cb.lifeMin, cb.lifeMax);
    motion.drag = random(cb.dragMin, cb.dragMax);
    p.rotation = random(cb.rotationMin, cb.rotationMax);
    motion.spin = random(cb.spinMin, cb.spinMax);
    p.frame = random(cb.head.frameMin, cb.head.frameMax);
    placeSpawn(this, cb.speedMin, cb.speedMax, cb.coneMin, cb.coneMax, cb.boxExtent, wk,
               def->billboard.converge == 1, life.lifetime, p.position, p.velocity);
    ++count;
    bounds.add(p.position);
    const float speed2 = lengthSquared(p.velocity);
    m2 = speed2 > m2 ? speed2 : m2;
  }
  emitter->count = count;

  emitter->spawnTransform = w;
  lc.head.duration = emission.remaining;
  st.spawnAccumulator = leftOver(emission, cb.rate);
  storeBounds();
  return 0;
}

uint32_t hxParticleSystem::updateTrailEmitter(hxParticleEmitter* emitter, const hxDualQuat& effectTransform, float dt,
                                              uint32_t spawning) {
  const hxParticleEmitterDef* def = emitter->def;
  hxParticleTrailState& st = emitter->trail;
  const uint32_t capacity = def->maxParticles;
  const float pointLife = def->curves.trail.pointLife;

  // Points are laid in order, so the expired ones are the oldest at the front.
  uint32_t first = st.first;
  uint32_t live = emitter->count;
  const uint32_t end = first + live;
  for (uint32_t i = first; i < end; ++i) st.ages[i] += dt;
  while (live > 0 && st.ages[first] >= pointLife) {
    ++first;
    --live;
  }
  float frame = advanceFrame(def, st.frame, dt);

  if (spawning && capacity > 0) {
    const Matrix4x4 m = hxDualQuat::toMatrix(hxParticleEmitterTransform(*emitter, effectTransform));
    const float p[3] = {m.m[12], m.m[13], m.m[14]};
    const Vector3 x = hxRotateVector({1.0f, 0.0f, 0.0f}, m);
    const Vector3 y = hxRotateVector({0.0f, 1.0f, 0.0f}, m);
    const float width = def->trail.maxWidth;
    uint32_t slot = capacity;  // none
    if (live > 0) {
      const float* newest = &st.positions[3 * (first + live - 1)];
      const float delta[3] = {p[0] - newest[0], p[1] - newest[1], p[2] - newest[2]};
      const float minDistance = def->trail.minDistance;
      if (lengthSquared(delta) >= minDistance * minDistance) {
        if (first + live - 1 >= capacity - 1) {
          const uint32_t from = live == capacity ? first + 1 : first;
          if (live == capacity) --live;
          std::memmove(st.ages, st.ages + from, sizeof(float) * live);
          std::memmove(st.positions, st.positions + 3 * from, sizeof(float) * 3 * live);
          std::memmove(st.axisY, st.axisY + 3 * from, sizeof(float) * 3 * live);
          std::memmove(st.axisX, st.axisX + 3 * from, sizeof(float) * 3 * live);
          first = 0;
        }
        slot = first + live;
        ++live;
        ++st.added;
        hxSphere bounds = {{emitter->bounds[0], emitter->bounds[1], emitter->bounds[2]}, emitter->bounds[3]};
        bounds = hxMergeSphere(bounds, {{p[0], p[1], p[2]}, width});
        emitter->bounds[0] = bounds.center.x;
        emitter->bounds[1] = bounds.center.y;
        emitter->bounds[2] = bounds.center.z;
        emitter->bounds[3] = bounds.radius;
      }
    } else {
      slot = 0;
      first = 0;
      live = 1;
      frame = random(def->curves.head.frameMin, def->curves.head.frameMax);
      emitter->bounds[0] = p[0];
      emitter->bounds[1] = p[1];
      emitter->bounds[2] = p[2];
      emitter->bounds[3] = width;
    }
    if (slot < capacity) {
      st.ages[slot] = 0.0f;
      std::memcpy(&st.positions[3 * slot], p, sizeof(p));
      std::memcpy(&st.axisY[3 * slot], &y, sizeof(float) * 3);
      std::memcpy(&st.axisX[3 * slot], &x, sizeof(float) * 3);
    }
  }

  st.frame = frame;
  st.first = first;
  emitter->count = live;
  return live == 0;
}

bool hxParticleSystem::registerAnimation(hxAnimLayersInstance* instance, float lead) {
  if (!animations) {
    hxLogStub("particles: no animation list to start an animation on\n");
    return false;
  }
  const float t = animations->lastUpdateTime - lead;
  const uint32_t layers = instance->definition->layerCount;
  for (uint32_t i = 0; i < layers; ++i) hxAnimStatesInstance::changeToState(instance->states[i], 0, t);
  return hxAnimInstanceList::add(animations, instance);
}

void hxParticleSystem::removeAnimation(hxAnimLayersInstance* instance) {
  if (animations) hxAnimInstanceList::remove(animations, instance);
}

uint32_t hxParticleSystem::updateMeshEmitter(hxParticleEmitter* emitter, const hxDualQuat& effectTransform, float dt,
                                             uint32_t spawning) {
  const hxParticleEmitterDef* def = emitter->def;
  const hxParticleMeshDef& mesh = def->mesh;
  const hxModel& model = mesh.model;
  const hxParticleMeshCurves& cb = def->curves.mesh;
  hxParticleMeshCurves& lc = emitter->curves.mesh;
  hxParticleMeshState& st = emitter->mesh;
  const uint32_t capacity = def->maxParticles;

  const hxDualQuat w = mesh.localSpace ? kIdentity : hxParticleEmitterTransform(*emitter, effectTransform);

  hxSphere sphere;
  uint32_t count = emitter->count;
  if (count > 0) {
    const float* p = st.particles[0].position;
    sphere = {{p[0], p[1], p[2]}, 0.0f};
  } else {
    const Matrix4x4 m = hxDualQuat::toMatrix(w);
    sphere = {{m.m[12], m.m[13], m.m[14]}, 0.0f};
  }

  float scale[3];
  for (int c = 0; c < 3; ++c) {
    const float a = cb.scale.k0[c], b = cb.scale.k1[c], d = cb.scale.k2[c];
    const float ab = a > b ? a : b;
    scale[c] = ab > d ? ab : d;
  }

  // Skeleton spheres are needed only by skinned nodes.
  const uint32_t skeletons =
      st.skeletonSets ? (model.skeletonCount < kMaxMeshSkeletons ? model.skeletonCount : kMaxMeshSkeletons) : 0;
  bool skinned = false;
  for (uint32_t i = 0; i < model.meshCount; ++i) skinned = skinned || (model.meshes[i]->flags & hxMeshSkinned);
  const bool remap = mesh.jointRemapCount != 0 && st.animations && skeletons;

  const float* gravity = cb.gravity;
  for (uint32_t j = 0; j < count;) {
    hxParticleLife& life = st.life[j];
    if (life.age + dt >= life.lifetime) {
      --count;
      st.life[j] = st.life[count];
      st.motion[j] = st.motion[count];
      st.particles[j] = st.particles[count];
      if (st.animations) {
        // The dead particle's animation stops and stays with the freed slot; the moved one keeps
        // its own.
        hxAnimLayersInstance* dead = st.animations[j];
        removeAnimation(dead);
        st.animations[j] = st.animations[count];
        st.animations[count] = dead;
      }
      continue;
    }
    life.age += dt;
    hxParticleMeshMotion& motion = st.motion[j];
    hxParticleMesh& p = st.particles[j];
    for (int c = 0; c < 3; ++c) {
      motion.velocity[c] += (gravity[c] - motion.velocity[c] * motion.drag) * dt;
      p.position[c] += motion.velocity[c] * dt;
    }

    // Spin: a two-term series for the sine part, one cosine, applied on the left.
    const float t = life.age / life.lifetime;
    const float spin = curveValue(cb.spinCurve, t);
    const float wx = spin * motion.angular[0], wy = spin * motion.angular[1], wz = spin * motion.angular[2];
    const float w2 = wx * wx + wy * wy + wz * wz;
    const float s = dt * 0.5f - dt * dt * dt * 0.020833f * w2;
    const hxQuaternion increment = {wx * s, wy * s, wz * s, std::cos(std::sqrt(w2) * 0.5f * dt)};
    const hxQuaternion turned = hxQuaternionMultiply(
        increment, {p.orientation[0], p.orientation[1], p.orientation[2], p.orientation[3]});
    const float length =
        std::sqrt(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z + turned.w * turned.w);
    if (length > 0.0f) {
      p.orientation[0] = turned.x / length;
      p.orientation[1] = turned.y / length;
      p.orientation[2] = turned.z / length;
      p.orientation[3] = turned.w / length;
    }

    p.frame = advanceFrame(def, p.frame, dt);

    hxSkeleton* set = skeletons ? st.skeletonSets[j] : nullptr;
    hxSphere skeletonSpheres[kMaxMeshSkeletons];
    if (set) {
      if (remap) {
        hxSkeleton* pointers[kMaxMeshSkeletons];
        for (uint32_t k = 0; k < skeletons; ++k) pointers[k] = &set[k];
        hxApplyJointRemap(mesh.jointRemap, mesh.jointRemapCount, st.animations[j], pointers, skeletons);
      }
      if (skinned)
        for (uint32_t k = 0; k < skeletons; ++k) skeletonSpheres[k] = posedSkeletonSphere(set[k]);
    }

    // The particle matrix: the orientation's rows scaled by the largest scale per axis.
    Matrix4x4 placed = hxDualQuat::toMatrix(
        {{p.orientation[0], p.orientation[1], p.orientation[2], p.orientation[3]}, {0.0f, 0.0f, 0.0f, 0.0f}});
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) placed.m[4 * r + c] *= scale[r];
    placed.m[12] = p.position[0];
    placed.m[13] = p.position[1];
    placed.m[14] = p.position[2];
    for (uint32_t i = 0; i < model.meshCount; ++i) {
      const hxMesh* node = model.meshes[i];
      hxSphere nodeSphere = node->sphere;
      if (set && (node->flags & hxMeshSkinned) && node->skinSkeleton < skeletons)
        nodeSphere = skeletonSpheres[node->skinSkeleton];
      if (set && node->attachSkeleton >= 0 && uint32_t(node->attachSkeleton) < skeletons &&
          node->attachJoint < set[node->attachSkeleton].jointCount)
        hxTransformSphere(&nodeSphere, nodeSphere,
                          hxDualQuat::toMatrix(set[node->attachSkeleton].modelPose[node->attachJoint]));
      hxTransformSphere(&nodeSphere, nodeSphere, placed);
      sphere = hxMergeSphere(sphere, nodeSphere);
    }
    ++j;
  }
  emitter->count = count;

  if (st.delay > 0.0f) {
    st.delay -= dt;
    return 0;
  }

  auto storeBounds = [&] {
    emitter->bounds[0] = sphere.center.x;
    emitter->bounds[1] = sphere.center.y;
    emitter->bounds[2] = sphere.center.z;
    emitter->bounds[3] = sphere.radius;
  };

  Emission emission;
  if (!planEmission(cb.rate, cb.loopPeriod, cb.head.duration, lc.head.duration, st.spawnAccumulator, &lc.loopPeriod,
                    dt, spawning, capacity, count, &emission)) {
    // As for billboards: the bounds follow the particles that fly on after the emission.
    if (count > 0) storeBounds();
    return count == 0;
  }

  const uint32_t n = emission.count;
  const hxDualQuat previous = emitter->spawnTransform;
  for (uint32_t k = 0; k < n; ++k) {
    const hxDualQuat wk = interpolate(previous, w, float(k) / float(n), Normalise::UnitFirst);
    hxParticleLife& life = st.life[count];
    hxParticleMeshMotion& motion = st.motion[count];
    hxParticleMesh& p = st.particles[count];
    life.age = 0.0f;
    life.lifetime = random(cb.lifeMin, cb.lifeMax);
    motion.drag = random(cb.dragMin, cb.dragMax);
    const float rz = random(cb.rotationMin[2], cb.rotationMax[2]);
    const float ry = random(cb.rotationMin[1], cb.rotationMax[1]);
    const float rx = random(cb.rotationMin[0], cb.rotationMax[0]);
    for (int c = 2; c >= 0; --c) motion.angular[c] = random(cb.angularMin[c], cb.angularMax[c]);
    p.frame = random(cb.head.frameMin, cb.head.frameMax);
    placeSpawn(this, cb.speedMin, cb.speedMax, cb.coneMin, cb.coneMax, cb.boxExtent, wk, mesh.converge == 1,
               life.lifetime, p.position, motion.velocity);
    const hxQuaternion q = hxQuaternionMultiply(wk.real, eulerRotation(rx, ry, rz));
    p.orientation[0] = q.x;
    p.orientation[1] = q.y;
    p.orientation[2] = q.z;
    p.orientation[3] = q.w;
    // A list that cannot grow leaves this particle unanimated (logged by the list).
    if (st.animations) registerAnimation(st.animations[count], 0.0f);
    ++count;
  }
  emitter->count = count;

  emitter->spawnTransform = w;
  lc.head.duration = emission.remaining;
  st.spawnAccumulator = leftOver(emission, cb.rate);
  storeBounds();
  return 0;
}
