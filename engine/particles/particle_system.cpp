#include "engine/particles/particle_system.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/core/random.h"

namespace {

constexpr hxDualQuat kIdentity = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};

// Atlas frames wrap at rows x columns; the remainder of a value already inside 0..frames is the
// value itself, so the division is skipped then.
float advanceFrame(const hxParticleEmitterDef* def, float frame, float dt) {
  const float frames = float(uint32_t(def->atlasRows) * def->atlasColumns);
  const float advanced = dt * def->frameRate + frame;
  return advanced >= 0.0f && advanced < frames ? advanced : std::fmod(advanced, frames);
}

// from + f x (to - from) on all eight components, then normalised; a real part of length 0
// (transforms of opposite sign half-way) gives to.
hxDualQuat interpolate(const hxDualQuat& from, const hxDualQuat& to, float f) {
  const float* a = &from.real.x;
  const float* b = &to.real.x;
  float v[8];
  for (int i = 0; i < 8; ++i) v[i] = a[i] + f * (b[i] - a[i]);
  const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3];
  if (squared == 0.0f) return to;
  const float n = std::sqrt(squared);
  const float n3 = n * n * n;
  const float dot = v[0] * v[4] + v[1] * v[5] + v[2] * v[6] + v[3] * v[7];
  hxDualQuat out;
  float* o = &out.real.x;
  for (int i = 0; i < 4; ++i) {
    o[i] = v[i] / n;
    o[4 + i] = v[4 + i] / n - v[i] * dot / n3;
  }
  return out;
}

float lengthSquared(const float* v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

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

  hxSphere sphere;
  if (emitter->count > 0) {
    const float* p = st.particles[0].position;
    sphere = {{p[0], p[1], p[2]}, 0.0f};
  } else if (local) {
    sphere = {{0.0f, 0.0f, 0.0f}, 0.0f};
  } else {
    const Matrix4x4 m = hxDualQuat::toMatrix(hxParticleEmitterTransform(*emitter, effectTransform));
    sphere = {{m.m[12], m.m[13], m.m[14]}, 0.0f};
  }
  float m2 = 1.0f;

  const float* gravity = cb.gravity;
  uint32_t count = emitter->count;
  for (uint32_t j = 0; j < count;) {
    hxParticleLife& life = st.life[j];
    const float a = life.age + dt;
    if (a >= life.lifetime) {
      --count;
      st.life[j] = st.life[count];
      st.motion[j] = st.motion[count];
      st.particles[j] = st.particles[count];
      continue;
    }
    life.age = a;
    const float t = a / life.lifetime;
    const hxParticleBillboardMotion& motion = st.motion[j];
    hxParticleBillboard& p = st.particles[j];
    for (int c = 0; c < 3; ++c) {
      p.velocity[c] += (gravity[c] - motion.drag * p.velocity[c]) * dt;
      p.position[c] += p.velocity[c] * dt;
    }
    const float speed2 = lengthSquared(p.velocity);
    m2 = speed2 > m2 ? speed2 : m2;
    p.rotation += cb.spinCurve.value(t, 0) * motion.spin * dt;
    p.frame = advanceFrame(def, p.frame, dt);
    sphere = hxMergeSphere(sphere, {{p.position[0], p.position[1], p.position[2]}, 0.0f});
    ++j;
  }
  emitter->count = count;

  if (st.delay > 0.0f) {
    st.delay -= dt;
    return 0;
  }

  const float period = cb.loopPeriod;
  float e;
  float accumulator;
  if (period > 0.0f && lc.loopPeriod - dt <= 0.0f) {
    lc.loopPeriod = period;
    e = cb.head.duration;
    accumulator = 0.0f;
  } else {
    lc.loopPeriod -= dt;
    e = lc.head.duration;
    accumulator = st.spawnAccumulator;
  }

  const bool burst = cb.rate <= 0.0f;
  if (!(e == FLT_MAX && !burst)) {
    e -= dt;
    if (e <= 0.0f) return count == 0;
  }
  if (!spawning) return count == 0;

  const hxDualQuat w = local ? kIdentity : hxParticleEmitterTransform(*emitter, effectTransform);

  uint32_t n;
  accumulator += dt;
  if (burst) {
    n = capacity;
    e = 0.0f;
  } else {
    // A full emitter keeps accumulating: clamp before converting so the count stays defined.
    float wanted = cb.rate * accumulator;
    if (!(wanted >= 0.0f)) wanted = 0.0f;
    if (wanted > float(capacity)) wanted = float(capacity);
    n = uint32_t(wanted);
  }
  if (n > capacity - count) n = capacity - count;

  const hxDualQuat previous = emitter->spawnTransform;
  for (uint32_t k = 0; k < n; ++k) {
    const hxDualQuat wk = interpolate(previous, w, float(k) / float(n));
    hxParticleLife& life = st.life[count];
    hxParticleBillboardMotion& motion = st.motion[count];
    hxParticleBillboard& p = st.particles[count];
    life.age = 0.0f;
    life.lifetime = random(cb.lifeMin, cb.lifeMax);
    motion.drag = random(cb.dragMin, cb.dragMax);
    p.rotation = random(cb.rotationMin, cb.rotationMax);
    motion.spin = random(cb.spinMin, cb.spinMax);
    p.frame = random(cb.head.frameMin, cb.head.frameMax);
    const float speed = random(cb.speedMin, cb.speedMax);
    const float cone = random(cb.coneMin, cb.coneMax);
    const float phi = random() * 6.2831855f;
    const float cosTheta = random(std::cos(cone), 1.0f);
    const float oz = (2.0f * random() - 1.0f) * cb.boxExtent[2];
    const float oy = (2.0f * random() - 1.0f) * cb.boxExtent[1];
    const float ox = (2.0f * random() - 1.0f) * cb.boxExtent[0];
    const float sinTheta = std::sqrt(1.0f - cosTheta * cosTheta);
    const Vector3 d = {2.0f * sinTheta * std::cos(phi), cosTheta, 2.0f * sinTheta * std::sin(phi)};
    const Matrix4x4 m = hxDualQuat::toMatrix(wk);
    const Vector3 v = hxRotateVector(d, m);
    const Vector3 o = hxRotateVector({ox, oy, oz}, m);
    p.velocity[0] = speed * v.x;
    p.velocity[1] = speed * v.y;
    p.velocity[2] = speed * v.z;
    p.position[0] = o.x + m.m[12];
    p.position[1] = o.y + m.m[13];
    p.position[2] = o.z + m.m[14];
    if (def->billboard.converge == 1) {
      for (int c = 0; c < 3; ++c) {
        p.position[c] += p.velocity[c] * life.lifetime;
        p.velocity[c] = -p.velocity[c];
      }
    }
    ++count;
    sphere = hxMergeSphere(sphere, {{p.position[0], p.position[1], p.position[2]}, 0.0f});
    const float speed2 = lengthSquared(p.velocity);
    m2 = speed2 > m2 ? speed2 : m2;
  }
  emitter->count = count;

  emitter->spawnTransform = w;
  lc.head.duration = e;
  // A burst does not read the accumulator again before a restart clears it; 0 keeps it finite
  // whatever the rate.
  st.spawnAccumulator = burst ? 0.0f : accumulator - float(n) / cb.rate;
  const float stretch = def->billboard.sizeBySpeedX > def->billboard.sizeBySpeedY ? def->billboard.sizeBySpeedX
                                                                                  : def->billboard.sizeBySpeedY;
  emitter->bounds[0] = sphere.center.x;
  emitter->bounds[1] = sphere.center.y;
  emitter->bounds[2] = sphere.center.z;
  emitter->bounds[3] = sphere.radius + 2.0f * s * (1.0f + std::sqrt(m2) * stretch);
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
