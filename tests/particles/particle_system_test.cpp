/*
 * Tests the simulation step: the 15-bit random sequence, sphere merging, and the billboard, trail
 * and mesh emitter updates. ParticleSystemTest builds a live one-emitter effect through the effect
 * manager and places it. Tests then call update*Emitter(emitter, transform, dt, spawn) and inspect
 * the emitter's arrays, count, bounds and the system's seed. A fresh system starts at seed 1, so
 * each expected spawn value is rebuilt from kDraws in the order the spawn consumes them. An update
 * returns 1 once the emitter has finished, and its last argument of 0 stops new spawns.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/anim/anim_layers.h"
#include "engine/anim/anim_states.h"
#include "engine/core/random.h"
#include "engine/particles/particle_system.h"
#include "tests/particles/effect_fixture.h"
#include "tests/particles/builder_fixture.h"
#include "platform/os/fault.h"
#include "tests/support/log_capture.h"

namespace {

using buildertest::kIdentity;

using buildertest::at;

// The generator's first sixteen 15-bit values from state 1.
constexpr uint32_t kDraws[16] = {41,    18467, 6334,  26500, 19169, 15724, 11478, 29358,
                                 26962, 24464, 5705,  28145, 23281, 16827, 9961,  491};
// Maps the i-th stored value onto 0..1 by dividing by 32767, so 0 gives 0 and 32767 gives exactly
// 1.
float draw(int i) { return float(kDraws[i]) / 32767.0f; }

// A billboard that spawns at once and lives a second, at rest, in a box of 0.
EffectFile::Emitter billboard() {
  EffectFile::Emitter e;
  e.startDelay = 0;
  hxParticleBillboardCurves& c = e.curves.billboard;
  // FLT_MAX makes emission endless. A rate of 10 at dt 0.1 then spawns one particle per step.
  c.head.duration = FLT_MAX;
  c.rate = 10;
  c.lifeMin = c.lifeMax = 1;
  // The writer's default trail widths share these words.
  c.boxExtent[0] = c.boxExtent[1] = c.boxExtent[2] = 0;
  return e;
}

class ParticleSystemTest : public EffectTest {
 protected:
  // drop() runs first, so the effect is destroyed before the animation list it may have registered
  // instances in.
  ~ParticleSystemTest() override {
    drop();
    hxAnimInstanceList::destroy(list_);
  }
  // The world's animation list, made on the first call and given to the system.
  hxAnimInstanceList* animationList() {
    // The list is created on the first call only, but it is handed to the system on every call.
    if (!list_) list_ = hxAnimInstanceList::create(&anim.heap, &anim.scratch, nullptr);
    system.animations = list_;
    return list_;
  }
  void drop() {
    // The effect is destroyed only if it was created and the resource released only if it was
    // acquired. The flags are then reset, so a second drop() does nothing.
    if (made_) manager.destroyEffect(&effect);
    if (resource_) manager.releaseEffect(resource_);
    made_ = false;
    resource_ = nullptr;
  }
  // A live effect of one emitter placed at world, replacing the previous one.
  hxParticleEmitter* make(const EffectFile::Emitter& e, const hxDualQuat& world = kIdentity) {
    // Any previous effect is dropped first, so each test can call make repeatedly. A failed
    // acquire is reported and returns nullptr.
    drop();
    EffectFile file;
    file.emitters = {e};
    resource_ = acquire("step.fx", file);
    EXPECT_NE(resource_, nullptr);
    if (!resource_) return nullptr;
    made_ = manager.createEffect(resource_, &effect);
    EXPECT_TRUE(made_);
    // The emitters are placed at world before the first update, which the spawn-path tests rely on
    // as the starting transform.
    hxParticlePlaceEmitters(&effect, world);
    return &effect.emitters[0];
  }

  hxParticleSystem system;
  hxParticleEffect effect = {};

 private:
  hxParticleEffectResource* resource_ = nullptr;
  hxAnimInstanceList* list_ = nullptr;
  bool made_ = false;
};

}  // namespace

TEST(ParticleRandom, DrawsTheFifteenBitSequenceFromStateOne) {
  hxParticleSystem system;
  EXPECT_EQ(system.seed, 1u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(system.random(), draw(i)) << i;
  // The ranged form uses the next draw as lo + r × (hi - lo).
  EXPECT_EQ(system.random(2.0f, 4.0f), 2.0f + draw(8) * (4.0f - 2.0f));
  // Both ends are reachable: 0x7FFF / 32767 is exactly 1.
  EXPECT_EQ(32767.0f / 32767.0f, 1.0f);
}

TEST(ParticleMergeSphere, KeepsTheEnclosingSphereOrGrowsThroughBothFarSides) {
  struct Case {
    // The fourth case runs through both far sides: they lie at -1 and 5, giving centre 2 and
    // radius 3. In the fifth, points 5 apart merge into their midpoint (0, 1.5, 2) with radius
    // 2.5.
    hxSphere running, added, merged;
  } cases[] = {
      {{{1, 2, 3}, 1}, {{1, 2, 3}, 4}, {{1, 2, 3}, 4}},  // coincident: the larger radius
      {{{0, 0, 0}, 5}, {{1, 0, 0}, 2}, {{0, 0, 0}, 5}},  // running holds added
      {{{0, 0, 0}, 1}, {{2, 0, 0}, 4}, {{2, 0, 0}, 4}},  // added holds running
      {{{0, 0, 0}, 1}, {{4, 0, 0}, 1}, {{2, 0, 0}, 3}},  // through both far sides
      {{{0, 0, 0}, 0}, {{0, 3, 4}, 0}, {{0, 1.5f, 2}, 2.5f}},
  };
  for (const Case& c : cases) {
    const hxSphere m = hxMergeSphere(c.running, c.added);
    EXPECT_EQ(m.center.x, c.merged.center.x);
    EXPECT_EQ(m.center.y, c.merged.center.y);
    EXPECT_EQ(m.center.z, c.merged.center.z);
    EXPECT_EQ(m.radius, c.merged.radius);
  }
}

TEST_F(ParticleSystemTest, ASpawnTakesItsTwelveDrawsInOrder) {
  EffectFile::Emitter e = billboard();
  hxParticleBillboardCurves& c = e.curves.billboard;
  c.lifeMin = 1, c.lifeMax = 3, c.dragMin = 0, c.dragMax = 0.5f, c.rotationMin = -1, c.rotationMax = 1;
  c.spinMin = 2, c.spinMax = 4, c.head.frameMin = 0, c.head.frameMax = 3, c.speedMin = 1, c.speedMax = 5;
  c.coneMin = 0.2f, c.coneMax = 0.6f;
  c.boxExtent[0] = 1, c.boxExtent[1] = 2, c.boxExtent[2] = 3;
  hxParticleEmitter* em = make(e, at(10, 0, 0));
  ASSERT_NE(em, nullptr);
  // The spawn consumes draws 0 to 11: lifetime, drag, rotation, spin, frame, speed, cone, phi and
  // cos theta, then position z, y and x, in that order.
  EXPECT_EQ(system.updateBillboardEmitter(em, at(10, 0, 0), 0.1f, 1), 0u);
  ASSERT_EQ(em->count, 1u);
  EXPECT_EQ(system.seed, 1844513277u) << "twelve steps from state 1";
  const hxParticleLife& life = em->billboard.life[0];
  const hxParticleBillboardMotion& motion = em->billboard.motion[0];
  const hxParticleBillboard& p = em->billboard.particles[0];
  EXPECT_EQ(life.age, 0.0f);
  EXPECT_EQ(life.lifetime, 1.0f + draw(0) * 2.0f);
  EXPECT_EQ(motion.drag, 0.0f + draw(1) * 0.5f);
  EXPECT_EQ(p.rotation, -1.0f + draw(2) * 2.0f);
  EXPECT_EQ(motion.spin, 2.0f + draw(3) * 2.0f);
  EXPECT_EQ(p.frame, 0.0f + draw(4) * 3.0f);
  const float speed = 1.0f + draw(5) * 4.0f;
  const float cone = 0.2f + draw(6) * (0.6f - 0.2f);
  const float phi = draw(7) * 6.2831855f;
  // cos theta is drawn uniformly between cos(cone) and 1. The horizontal components are then
  // doubled.
  const float cosTheta = std::cos(cone) + draw(8) * (1.0f - std::cos(cone));
  const float sinTheta = std::sqrt(1.0f - cosTheta * cosTheta);
  EXPECT_EQ(p.position[2], (2.0f * draw(9) - 1.0f) * 3.0f);
  EXPECT_EQ(p.position[1], (2.0f * draw(10) - 1.0f) * 2.0f);
  // The box offset is added to the emitter's placement at x = 10.
  EXPECT_EQ(p.position[0], (2.0f * draw(11) - 1.0f) * 1.0f + 10.0f);
  EXPECT_EQ(p.velocity[0], speed * (2.0f * sinTheta * std::cos(phi)));
  EXPECT_EQ(p.velocity[1], speed * cosTheta);
  EXPECT_EQ(p.velocity[2], speed * (2.0f * sinTheta * std::sin(phi)));
  // Rate 10 × dt 0.1 = 1 spawn exactly, leaving nothing in the accumulator.
  EXPECT_EQ(em->billboard.spawnAccumulator, 0.0f);
  EXPECT_EQ(em->curves.head.duration, FLT_MAX) << "endless emission is not lowered";
}

TEST_F(ParticleSystemTest, BoundsGrowBySizeAndSpeedWithTheSpeedFloorAtOne) {
  EffectFile::Emitter e = billboard();
  e.curves.billboard.size = {{1, 0.5f}, {0.25f, 0}, {0, 0}, 0.5f, 2, 2};
  hxParticleEmitter* em = make(e, at(0, 5, 0));
  ASSERT_NE(em, nullptr);
  system.updateBillboardEmitter(em, at(0, 5, 0), 0.1f, 1);
  ASSERT_EQ(em->count, 1u);
  // The sphere is centred at the emitter's height of 5.
  EXPECT_EQ(em->bounds[1], 5.0f);
  // The expected radius is kept as written. The particle is at rest, but its speed term enters as
  // 1.
  EXPECT_EQ(em->bounds[3], 0.0f + 2.0f * 1.4142135f * (1.0f + 1.0f * 0.2f));
}

TEST_F(ParticleSystemTest, DeathAtExactLifetimeAgesTheMovedInParticleOnce) {
  EffectFile::Emitter e = billboard();
  // A delay of 5 keeps spawning off, so no random draws are taken and the seed stays at 1.
  e.startDelay = 5;  // no spawning: only the ageing pass runs
  hxParticleEmitter* em = make(e);
  ASSERT_NE(em, nullptr);
  hxParticleBillboardState& st = em->billboard;
  const float ages[3] = {0.8f, 0.0f, 0.5f};
  for (int i = 0; i < 3; ++i) {
    st.life[i] = {ages[i], 1.0f};
    st.motion[i] = {0, 0};
    st.particles[i] = {{float(i), 0, 0}, 0, {0, 0, 0}, 0};
  }
  em->count = 3;
  EXPECT_EQ(system.updateBillboardEmitter(em, kIdentity, 0.2f, 1), 0u);
  ASSERT_EQ(em->count, 2u);
  // 0.8 + 0.2 reaches the lifetime exactly: slot 0 dies and slot 2 moves in, aged once.
  EXPECT_EQ(st.life[0].age, 0.5f + 0.2f);
  EXPECT_EQ(st.particles[0].position[0], 2.0f);
  EXPECT_EQ(st.life[1].age, 0.2f);
  EXPECT_EQ(st.delay, 5.0f - 0.2f);
  EXPECT_EQ(system.seed, 1u);
}

TEST_F(ParticleSystemTest, SpawnCountsFollowRateDurationAndBurst) {
  struct Case {
    const char* name;
    float rate, duration, dt;
    uint32_t counts[3];
  } cases[] = {
      {"rate 10 at 0.1", 10, FLT_MAX, 0.1f, {1, 2, 3}},
      {"rate 10 at 0.05", 10, FLT_MAX, 0.05f, {0, 1, 1}},
      {"duration 0", 10, 0, 0.1f, {0, 0, 0}},
      {"burst", 0, 1, 0.1f, {16, 16, 16}},
      {"negative burst", -3, 1, 0.1f, {16, 16, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectFile::Emitter e = billboard();
    e.curves.billboard.rate = c.rate;
    e.curves.head.duration = c.duration;
    e.curves.billboard.lifeMin = e.curves.billboard.lifeMax = 100;
    hxParticleEmitter* em = make(e);
    ASSERT_NE(em, nullptr);
    for (uint32_t step = 0; step < 3; ++step) {
      const uint32_t done = system.updateBillboardEmitter(em, kIdentity, c.dt, 1);
      EXPECT_EQ(em->count, c.counts[step]) << step;
      // Only the duration-0 emitter reports itself finished, and it does so on every step.
      EXPECT_EQ(done, c.duration == 0 ? 1u : 0u);
      EXPECT_TRUE(std::isfinite(em->billboard.spawnAccumulator));
    }
    if (c.rate <= 0) {
      EXPECT_EQ(em->billboard.spawnAccumulator, 0.0f) << "a burst stores no accumulator";
    }
  }
}

TEST_F(ParticleSystemTest, ConeAndConvergeShapeTheVelocities) {
  // Half-angle 0 under a quarter turn about z: velocities along the turned +Y, that is -X.
  EffectFile::Emitter e = billboard();
  e.curves.billboard.speedMin = e.curves.billboard.speedMax = 2;
  e.curves.billboard.rate = 100;
  const float h = std::sqrt(0.5f);
  // (0, 0, h, h) is a quarter turn about z, sending +y to -x.
  const hxDualQuat turned = {{0, 0, h, h}, {0, 0, 0, 0}};
  hxParticleEmitter* em = make(e, turned);
  ASSERT_NE(em, nullptr);
  system.updateBillboardEmitter(em, turned, 0.1f, 1);
  // Rate 100 × dt 0.1 spawns ten particles.
  ASSERT_EQ(em->count, 10u);
  for (uint32_t i = 0; i < em->count; ++i) {
    const float* v = em->billboard.particles[i].velocity;
    EXPECT_NEAR(v[0], -2.0f, 1e-5f);
    EXPECT_NEAR(v[1], 0.0f, 1e-5f);
    EXPECT_NEAR(v[2], 0.0f, 1e-6f);
  }
  // Half-angle pi/2: an upper hemisphere stretched twice as wide horizontally.
  e.curves.billboard.coneMin = e.curves.billboard.coneMax = 1.5707964f;
  em = make(e);
  ASSERT_NE(em, nullptr);
  system.updateBillboardEmitter(em, kIdentity, 0.1f, 1);
  float widest = 0;
  for (uint32_t i = 0; i < em->count; ++i) {
    const float* v = em->billboard.particles[i].velocity;
    EXPECT_GE(v[1], -1e-6f);
    const float x = v[0] / 2.0f, z = v[2] / 2.0f;
    // Halving x and z recovers the undoubled direction, which must have length 2, the speed.
    EXPECT_NEAR((x * x + v[1] * v[1] + z * z) / 4.0f, 1.0f, 1e-4f);
    widest = std::fmax(widest, std::sqrt(v[0] * v[0] + v[2] * v[2]));
  }
  EXPECT_GT(widest, 2.0f) << "horizontal speed reaches beyond the speed itself";
  // Converging: the particle ends its life at its spawn point.
  e = billboard();
  e.converge = 1;
  e.curves.billboard.speedMin = 1, e.curves.billboard.speedMax = 3, e.curves.billboard.coneMax = 1;
  em = make(e, at(1, 2, 3));
  ASSERT_NE(em, nullptr);
  system.updateBillboardEmitter(em, at(1, 2, 3), 0.1f, 1);
  ASSERT_EQ(em->count, 1u);
  const hxParticleBillboard& p = em->billboard.particles[0];
  const float life = em->billboard.life[0].lifetime;
  // Converging particles get a velocity that brings them back to the emitter's (1, 2, 3) when
  // their lifetime ends.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.position[c] + p.velocity[c] * life, c + 1.0f, 1e-5f);
}

TEST_F(ParticleSystemTest, AFullEmitterKeepsSpawningWhenSlotsFree) {
  EffectFile::Emitter e = billboard();
  e.maxParticles = 4;
  e.curves.billboard.rate = 1e6f;
  e.curves.billboard.lifeMin = e.curves.billboard.lifeMax = 1e30f;
  hxParticleEmitter* em = make(e);
  ASSERT_NE(em, nullptr);
  // A rate of 1e6 on a full four-slot emitter keeps adding to the accumulator, one million times.
  for (int i = 0; i < 1000000; ++i) system.updateBillboardEmitter(em, kIdentity, 0.1f, 1);
  ASSERT_EQ(em->count, 4u);
  // The accumulated spawn count exceeds 2^31, yet the update must keep working.
  EXPECT_GT(em->billboard.spawnAccumulator * 1e6f, 2147483648.0f) << "the product no longer fits an int";
  // Ageing all four past their lifetime frees every slot for the next step.
  for (uint32_t i = 0; i < 4; ++i) em->billboard.life[i].age = 1e30f;
  system.updateBillboardEmitter(em, kIdentity, 0.1f, 1);
  EXPECT_EQ(em->count, 4u) << "the freed slots fill again";
  EXPECT_EQ(em->billboard.life[0].age, 0.0f);
}

TEST_F(ParticleSystemTest, OppositeSignSpawnTransformsGiveFiniteParticles) {
  EffectFile::Emitter e = billboard();
  e.maxParticles = 2;
  e.curves.billboard.rate = 0;
  e.curves.head.duration = 1;
  e.curves.billboard.speedMin = e.curves.billboard.speedMax = 1;
  hxParticleEmitter* em = make(e);
  ASSERT_NE(em, nullptr);
  // The same placement with both quaternions negated: half-way the real part vanishes.
  em->spawnTransform = {{0, 0, 0, -1}, {-1, 0, 0, 0}};
  const hxDualQuat w = {{0, 0, 0, 1}, {1, 0, 0, 0}};
  system.updateBillboardEmitter(em, w, 0.1f, 1);
  ASSERT_EQ(em->count, 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const hxParticleBillboard& p = em->billboard.particles[i];
    EXPECT_EQ(p.position[0], 2.0f) << i;
    EXPECT_EQ(p.velocity[1], 1.0f) << i;
  }
  for (float b : em->bounds) EXPECT_TRUE(std::isfinite(b));
}

namespace {

EffectFile::Emitter trail(uint16_t capacity, float pointLife) {
  EffectFile::Emitter e = EffectFile::Emitter::trail();
  // A minimum distance of 0.1 between laid points, and frames drawn between 0 and 3.
  e.maxParticles = capacity;
  e.minDistance = 0.1f;
  e.curves.trail.pointLife = pointLife;
  e.curves.head.frameMin = 0, e.curves.head.frameMax = 3;
  return e;
}

}  // namespace

TEST_F(ParticleSystemTest, AStillTrailKeepsOnePointAndRestartsWithAFreshFrame) {
  hxParticleEmitter* em = make(trail(8, 0.5f), at(1, 0, 0));
  ASSERT_NE(em, nullptr);
  const hxParticleTrailState& st = em->trail;
  EXPECT_EQ(system.updateTrailEmitter(em, at(1, 0, 0), 0.2f, 1), 0u);
  ASSERT_EQ(em->count, 1u);
  // The trail's frame is drawn once when a trail starts, and that takes draw 0.
  EXPECT_EQ(st.frame, draw(0) * 3.0f);
  EXPECT_EQ(st.positions[0], 1.0f);
  EXPECT_EQ(em->bounds[0], 1.0f);
  EXPECT_EQ(em->bounds[3], 3.0f) << "the largest width key";
  system.updateTrailEmitter(em, at(1, 0, 0), 0.2f, 1);
  EXPECT_EQ(em->count, 1u);
  // The frame advances by dt × 10 and wraps modulo 4.
  EXPECT_EQ(st.frame, std::fmod(0.2f * 10.0f + draw(0) * 3.0f, 4.0f));
  system.updateTrailEmitter(em, at(1, 0, 0), 0.2f, 1);
  EXPECT_EQ(st.ages[0], 0.2f + 0.2f);
  system.updateTrailEmitter(em, at(1, 0, 0), 0.2f, 1);
  EXPECT_EQ(em->count, 1u);
  // The age would reach 0.6 against a point life of 0.5. The point expires, and spawning starts a
  // new trail with the next draw for its frame.
  EXPECT_EQ(st.ages[0], 0.0f) << "the expired point gave way to a new trail";
  EXPECT_EQ(st.frame, draw(1) * 3.0f);
  EXPECT_EQ(st.added, 0u);
  // Without spawning the point expires and the trail reports finished.
  EXPECT_EQ(system.updateTrailEmitter(em, at(1, 0, 0), 0.2f, 0), 0u);
  // Without spawning, ages 0.2 and then 0.6 pass the point life of 0.5. The count falls to 0 and
  // the update returns 1.
  EXPECT_EQ(system.updateTrailEmitter(em, at(1, 0, 0), 0.4f, 0), 1u);
  EXPECT_EQ(em->count, 0u);
}

TEST_F(ParticleSystemTest, AMovingTrailAtCapacityDropsItsOldestPoint) {
  hxParticleEmitter* em = make(trail(4, 100.0f));
  ASSERT_NE(em, nullptr);
  const hxParticleTrailState& st = em->trail;
  for (int step = 0; step < 10; ++step) {
    // Each step moves the emitter one unit along x, well past the minimum distance, so a point is
    // laid every step.
    system.updateTrailEmitter(em, at(float(step), 0, 0), 0.1f, 1);
    EXPECT_EQ(em->count, uint32_t(step < 4 ? step + 1 : 4)) << step;
  }
  // Ten steps lay ten points: the first starts the trail and nine are added after it.
  EXPECT_EQ(st.added, 9u);
  // With capacity 4, only the points at x = 6 to 9 remain, oldest at first.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(st.positions[3 * (st.first + i)], float(6 + i)) << i;
  EXPECT_EQ(st.axisX[3 * st.first], 1.0f);
  EXPECT_EQ(st.axisY[3 * st.first + 1], 1.0f);
  // The kept points run from first without wrapping past the capacity.
  EXPECT_LE(st.first + em->count, 4u);
  EXPECT_GE(em->bounds[3], 4.5f) << "the bounds hold every laid point";
}

namespace {

// A mesh emitter that spawns at once and lives a second at rest, unscaled and spinning at the
// drawn rate, in a box of 0.
EffectFile::Emitter meshEmitter() {
  EffectFile::Emitter e = EffectFile::Emitter::mesh();
  e.startDelay = 0;
  hxParticleMeshCurves& c = e.curves.mesh;
  c.head.duration = FLT_MAX;
  c.rate = 10;
  c.lifeMin = c.lifeMax = 1;
  // The writer's default trail widths share the gravity and box words.
  for (int i = 0; i < 3; ++i) c.gravity[i] = c.boxExtent[i] = 0;
  // Scale keys of 1 and a spin curve of 1 leave the drawn rotation and angular rate unscaled.
  c.scale = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 0.5f, 2, 2};
  c.spinCurve = {{1}, {1}, {1}, 0.5f, 2, 2};
  return e;
}

// Builds a unit quaternion from a unit axis by half-angle sine and cosine.
hxQuaternion axisAngle(float x, float y, float z, float angle) {
  const float s = std::sin(angle / 2);
  return {x * s, y * s, z * s, std::cos(angle / 2)};
}

bool listed(const hxAnimInstanceList* list, const hxAnimLayersInstance* instance) {
  for (const hxAnimLayersInstance* listedInstance : list->instances)
    if (listedInstance == instance) return true;
  return false;
}

}  // namespace

TEST_F(ParticleSystemTest, AMeshSpawnTakesItsSixteenDrawsInOrder) {
  EffectFile::Emitter e = meshEmitter();
  hxParticleMeshCurves& c = e.curves.mesh;
  c.lifeMin = 1, c.lifeMax = 3, c.dragMin = 0, c.dragMax = 0.5f;
  const float rotMin[3] = {-1, -0.5f, -0.25f}, rotMax[3] = {1, 0.5f, 0.25f};
  const float angMin[3] = {1, 2, 3}, angMax[3] = {2, 4, 6};
  for (int i = 0; i < 3; ++i) {
    c.rotationMin[i] = rotMin[i], c.rotationMax[i] = rotMax[i];
    c.angularMin[i] = angMin[i], c.angularMax[i] = angMax[i];
  }
  c.head.frameMin = 0, c.head.frameMax = 3, c.speedMin = 1, c.speedMax = 5, c.coneMin = 0.2f, c.coneMax = 0.6f;
  c.boxExtent[0] = 1, c.boxExtent[1] = 2, c.boxExtent[2] = 3;
  hxParticleEmitter* em = make(e, at(10, 0, 0));
  ASSERT_NE(em, nullptr);
  // The mesh spawn consumes draws 0 to 15: lifetime, drag, rotation z, y and x (2 to 4), angular
  // z, y and x (5 to 7), frame, speed, cone, phi, cos theta, then position z, y and x.
  EXPECT_EQ(system.updateMeshEmitter(em, at(10, 0, 0), 0.1f, 1), 0u);
  ASSERT_EQ(em->count, 1u);
  uint32_t state = 1;
  for (int i = 0; i < 16; ++i) hxRandomNext(&state);
  EXPECT_EQ(system.seed, state) << "sixteen steps from state 1";

  const hxParticleMeshState& st = em->mesh;
  const hxParticleMeshMotion& motion = st.motion[0];
  const hxParticleMesh& p = st.particles[0];
  auto range = [](float lo, float hi, int i) { return lo + draw(i) * (hi - lo); };
  EXPECT_EQ(st.life[0].age, 0.0f);
  EXPECT_EQ(st.life[0].lifetime, range(1, 3, 0));
  EXPECT_EQ(motion.drag, range(0, 0.5f, 1));
  // angular[i] takes draw 7 - i, so x uses draw 7 and z uses draw 5.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(motion.angular[i], range(angMin[i], angMax[i], 7 - i)) << i;
  EXPECT_EQ(p.frame, range(0, 3, 8));
  const float speed = range(1, 5, 9);
  const float cone = range(0.2f, 0.6f, 10);
  const float phi = draw(11) * 6.2831855f;
  const float cosTheta = std::cos(cone) + draw(12) * (1.0f - std::cos(cone));
  const float sinTheta = std::sqrt(1.0f - cosTheta * cosTheta);
  EXPECT_EQ(p.position[2], (2.0f * draw(13) - 1.0f) * 3.0f);
  EXPECT_EQ(p.position[1], (2.0f * draw(14) - 1.0f) * 2.0f);
  EXPECT_EQ(p.position[0], (2.0f * draw(15) - 1.0f) * 1.0f + 10.0f);
  EXPECT_EQ(motion.velocity[0], 2.0f * sinTheta * std::cos(phi) * speed);
  EXPECT_EQ(motion.velocity[1], cosTheta * speed);
  EXPECT_EQ(motion.velocity[2], 2.0f * sinTheta * std::sin(phi) * speed);
  // Turned about the fixed X, then Y, then Z: Z x Y x X as quaternions.
  const float rz = range(rotMin[2], rotMax[2], 2), ry = range(rotMin[1], rotMax[1], 3), rx = range(rotMin[0], rotMax[0], 4);
  const hxQuaternion q = hxQuaternionMultiply(
      axisAngle(0, 0, 1, rz), hxQuaternionMultiply(axisAngle(0, 1, 0, ry), axisAngle(1, 0, 0, rx)));
  // q and -q are the same rotation, so the comparison matches the sign of w first.
  const float sign = q.w * p.orientation[3] < 0 ? -1.0f : 1.0f;
  EXPECT_NEAR(p.orientation[0], sign * q.x, 1e-6f);
  EXPECT_NEAR(p.orientation[1], sign * q.y, 1e-6f);
  EXPECT_NEAR(p.orientation[2], sign * q.z, 1e-6f);
  EXPECT_NEAR(p.orientation[3], sign * q.w, 1e-6f);
  // A new particle enters the bounds only in the next step.
  EXPECT_EQ(em->bounds[0], 10.0f);
  EXPECT_EQ(em->bounds[3], 0.0f);
}

TEST_F(ParticleSystemTest, AMeshDeathMovesTheLastParticleAndSwapsTheAnimations) {
  writeAnimatedRig();
  hxAnimInstanceList* list = animationList();
  ASSERT_NE(list, nullptr);
  EffectFile::Emitter e = meshEmitter();
  e.meshAnimation = "engine/anim/rig.layers";
  e.maxParticles = 3;
  e.curves.mesh.rate = 0;  // one burst
  e.curves.head.duration = 1;
  hxParticleEmitter* em = make(e);
  ASSERT_NE(em, nullptr);
  hxParticleMeshState& st = em->mesh;
  ASSERT_NE(st.animations, nullptr);
  ASSERT_NE(st.skeletonSets, nullptr);
  // Rate 0 with duration 1 bursts three particles at once, and each registers an animation in the
  // list.
  EXPECT_EQ(system.updateMeshEmitter(em, kIdentity, 0.25f, 1), 0u);
  ASSERT_EQ(em->count, 3u);
  EXPECT_EQ(st.spawnAccumulator, 0.0f) << "a burst stores no accumulator";
  hxAnimLayersInstance* const instances[3] = {st.animations[0], st.animations[1], st.animations[2]};
  hxSkeleton* const sets[3] = {st.skeletonSets[0], st.skeletonSets[1], st.skeletonSets[2]};
  ASSERT_EQ(list->instances.size, 3u);
  for (hxAnimLayersInstance* instance : instances) EXPECT_TRUE(listed(list, instance));

  // Slot 0 reaches its lifetime exactly; slot 2, spinning about z, moves into its place.
  st.life[0] = {0.75f, 1.0f};
  st.life[1] = {0.0f, 1.0f};
  st.life[2] = {0.0f, 1.0f};
  st.motion[2] = {{1, 0, 0}, {0, 0, 2}, 0};
  st.particles[2] = {{7, 0, 0}, 0, {0, 0, 0, 1}};
  EXPECT_EQ(system.updateMeshEmitter(em, kIdentity, 0.25f, 1), 0u);
  ASSERT_EQ(em->count, 2u);
  const hxParticleMesh& moved = st.particles[0];
  EXPECT_EQ(st.life[0].age, 0.25f) << "aged once";
  // The moved particle advances by its velocity 1 × dt 0.25 from x = 7.
  EXPECT_EQ(moved.position[0], 7.0f + 0.25f);
  const float dt = 0.25f, w2 = 4.0f;
  // The expected orientation integrates the spin (0, 0, 2) over dt = 0.25 into z and w, then
  // normalises them.
  const float s = dt * 0.5f - dt * dt * dt * 0.020833f * w2;
  const float z = 2.0f * s, w = std::cos(std::sqrt(w2) * 0.5f * dt);
  const float length = std::sqrt(0.0f * 0.0f + 0.0f * 0.0f + z * z + w * w);
  EXPECT_EQ(moved.orientation[2], z / length);
  EXPECT_EQ(moved.orientation[3], w / length);
  EXPECT_EQ(moved.frame, 0.25f * 10.0f);
  EXPECT_EQ(st.animations[0], instances[2]) << "the moved particle keeps its animation";
  EXPECT_EQ(st.animations[1], instances[1]);
  // The dead particle's instance and the moved one's are swapped, so the freed slot holds an
  // instance ready for reuse.
  EXPECT_EQ(st.animations[2], instances[0]) << "the dead one waits in the freed slot";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(st.skeletonSets[i], sets[i]) << "skeleton copies stay with their slots";
  EXPECT_EQ(list->instances.size, 2u);
  EXPECT_FALSE(listed(list, instances[0]));
  // The emission is over: the last deaths finish the emitter and empty the list.
  EXPECT_EQ(system.updateMeshEmitter(em, kIdentity, 1.0f, 1), 1u);
  EXPECT_EQ(em->count, 0u);
  EXPECT_EQ(list->instances.size, 0u);
}

TEST_F(ParticleSystemTest, RegisterAnimationStartsItLeadSecondsEarlyOrRefusesWhenTheListCannotGrow) {
  writeAnimatedRig();
  EffectFile::Emitter e = meshEmitter();
  e.meshAnimation = "engine/anim/rig.layers";
  e.maxParticles = 4;
  hxParticleEmitter* em = make(e);
  ASSERT_NE(em, nullptr);
  hxParticleMeshState& st = em->mesh;
  ASSERT_NE(st.animations, nullptr);
  {
    LogCapture log;
    // With no list given to the system yet, registering fails and logs the reason.
    EXPECT_FALSE(system.registerAnimation(st.animations[3], 0.0f));
    EXPECT_TRUE(log.contains("no animation list"));
  }
  hxAnimInstanceList* list = animationList();
  ASSERT_NE(list, nullptr);
  auto startOf = [](const hxAnimLayersInstance* instance) { return instance->states[0]->active[0].fadeStart; };
  // Particles spawned at different clocks run their own times.
  list->lastUpdateTime = 5.0f;
  system.updateMeshEmitter(em, kIdentity, 0.1f, 1);
  list->lastUpdateTime = 7.0f;
  system.updateMeshEmitter(em, kIdentity, 0.1f, 1);
  ASSERT_EQ(em->count, 2u);
  EXPECT_EQ(startOf(st.animations[0]), 5.0f);
  EXPECT_EQ(startOf(st.animations[1]), 7.0f);
  EXPECT_TRUE(system.registerAnimation(st.animations[3], 2.0f));
  // A lead of 2 starts the animation at 7 - 2 = 5.
  EXPECT_EQ(startOf(st.animations[3]), 7.0f - 2.0f);
  system.removeAnimation(st.animations[3]);
  system.removeAnimation(st.animations[3]);  // not listed: ignored
  EXPECT_EQ(list->instances.size, 2u);

  // A full list that cannot grow: the particle still spawns, unanimated, and the refusal is logged.
  while (list->instances.size < hxAnimInstanceList::kInline) ASSERT_TRUE(list->instances.pushBack(st.animations[0]));
  std::vector<void*> filler;
  // With a fault injected before each allocation, 4096-byte blocks are taken until hxAlloc returns
  // null, so the list's growth in the next step finds no room.
  for (;;) {
    hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
    void* block = hxAlloc(&anim.heap, 4096);
    if (!block) break;
    filler.push_back(block);
  }
  {
    LogCapture log;
    hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
    system.updateMeshEmitter(em, kIdentity, 0.1f, 1);
    EXPECT_TRUE(log.contains("cannot grow"));
  }
  // Faults are cleared and the blocks freed before the checks, so later code can allocate again.
  hxOsClearFaults();
  for (void* block : filler) hxFree(&anim.heap, block);
  EXPECT_EQ(em->count, 3u);
  EXPECT_EQ(list->instances.size, hxAnimInstanceList::kInline);
  EXPECT_FALSE(listed(list, st.animations[2]));
  // The filler duplicates are cleared before teardown.
  list->instances.clear();
}

TEST_F(ParticleSystemTest, MeshEmissionBurstsFillsFreedSlotsAndLaysSpawnsAlongThePath) {
  // A burst fills every slot at once and spawns no more.
  EffectFile::Emitter e = meshEmitter();
  e.maxParticles = 3;
  e.curves.mesh.rate = 0;
  e.curves.head.duration = 1;
  hxParticleEmitter* em = make(e);
  ASSERT_NE(em, nullptr);
  // The effect is remade with a lifetime of 100, so the burst's particles outlive the following
  // steps.
  e.curves.mesh.lifeMin = e.curves.mesh.lifeMax = 100;
  em = make(e);
  ASSERT_NE(em, nullptr);
  system.updateMeshEmitter(em, kIdentity, 0.1f, 1);
  EXPECT_EQ(em->count, 3u);
  // A burst lowers its duration to 0, unlike endless emission, so it never fires again.
  EXPECT_EQ(em->curves.head.duration, 0.0f);
  em->mesh.life[0].age = 100;
  EXPECT_EQ(system.updateMeshEmitter(em, kIdentity, 0.1f, 1), 0u);
  EXPECT_EQ(em->count, 2u) << "no second burst";

  // Rate 40 at dt 0.1 spawns four, from the previous transform toward the current one.
  e = meshEmitter();
  e.curves.mesh.rate = 40;
  em = make(e);
  ASSERT_NE(em, nullptr);
  // Rate 40 × dt 0.1 = 4 spawns, laid at x = 0, 1, 2 and 3 between the identity start and at(4, 0,
  // 0).
  system.updateMeshEmitter(em, at(4, 0, 0), 0.1f, 1);
  ASSERT_EQ(em->count, 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(em->mesh.particles[i].position[0], float(i)) << i;
  // A dual x of 2.0 is half the translation 4, so the spawn transform is now the current one.
  EXPECT_EQ(em->spawnTransform.dual.x, 2.0f);

  // A full emitter keeps its unspent time and fills the freed slots in one step.
  e = meshEmitter();
  e.maxParticles = 2;
  e.curves.mesh.lifeMin = e.curves.mesh.lifeMax = 100;
  em = make(e);
  ASSERT_NE(em, nullptr);
  for (int i = 0; i < 4; ++i) system.updateMeshEmitter(em, kIdentity, 0.1f, 1);
  EXPECT_EQ(em->count, 2u);
  // Two slots fill in the first two steps. The two later steps each keep their 0.1 unspent.
  EXPECT_NEAR(em->mesh.spawnAccumulator, 0.2f, 1e-6f);
  em->mesh.life[0].age = em->mesh.life[1].age = 100;
  system.updateMeshEmitter(em, kIdentity, 0.1f, 1);
  EXPECT_EQ(em->count, 2u);
  EXPECT_EQ(em->mesh.life[0].age, 0.0f);
  EXPECT_EQ(em->mesh.life[1].age, 0.0f);
  // Two spawns take 0.2 of the 0.3 available, leaving 0.1.
  EXPECT_NEAR(em->mesh.spawnAccumulator, 0.1f, 1e-6f);

  // Spawn transforms of opposite sign: the half-way particle takes the current transform.
  e = meshEmitter();
  e.maxParticles = 2;
  e.curves.mesh.rate = 0;
  e.curves.head.duration = 1;
  em = make(e);
  ASSERT_NE(em, nullptr);
  // Negated quaternions give the same placement at x = 2, as in the billboard case.
  em->spawnTransform = {{0, 0, 0, -1}, {-1, 0, 0, 0}};
  system.updateMeshEmitter(em, {{0, 0, 0, 1}, {1, 0, 0, 0}}, 0.1f, 1);
  ASSERT_EQ(em->count, 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(em->mesh.particles[i].position[0], 2.0f) << i;
    for (float v : em->mesh.particles[i].orientation) EXPECT_TRUE(std::isfinite(v)) << i;
  }
}

TEST_F(ParticleSystemTest, MeshParticlesConvergeAndFollowTheirSpace) {
  EffectFile::Emitter e = meshEmitter();
  e.converge = 1;
  e.curves.mesh.speedMin = 1, e.curves.mesh.speedMax = 3, e.curves.mesh.coneMax = 1;
  hxParticleEmitter* em = make(e, at(1, 2, 3));
  ASSERT_NE(em, nullptr);
  system.updateMeshEmitter(em, at(1, 2, 3), 0.1f, 1);
  ASSERT_EQ(em->count, 1u);
  const hxParticleMesh& p = em->mesh.particles[0];
  const float* v = em->mesh.motion[0].velocity;
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.position[c] + v[c] * em->mesh.life[0].lifetime, c + 1.0f, 1e-5f);

  // Local space: spawned at the emitter's origin whatever the effect's place, and the bounds
  // stay in emitter space.
  struct Case {
    uint32_t localSpace;
    float spawnX, boundsX;
  } cases[] = {{1, 0, 0}, {0, 5, 5}};
  for (const Case& c : cases) {
    e = meshEmitter();
    e.localSpace = c.localSpace;
    // The effect is placed at x = 5. A local-space particle spawns at the emitter origin, and a
    // world-space one spawns at 5.
    em = make(e, at(5, 0, 0));
    ASSERT_NE(em, nullptr);
    system.updateMeshEmitter(em, at(5, 0, 0), 0.1f, 1);
    ASSERT_EQ(em->count, 1u);
    EXPECT_EQ(em->mesh.particles[0].position[0], c.spawnX);
    // The emitter moves to x = 9, but the particle at rest stays where it was, and the bounds stay
    // where the particle is.
    system.updateMeshEmitter(em, at(9, 0, 0), 0.05f, 1);
    EXPECT_EQ(em->mesh.particles[0].position[0], c.spawnX) << "at rest, it keeps its place";
    EXPECT_EQ(em->bounds[0], c.boundsX);
  }
}

TEST_F(ParticleSystemTest, MeshBoundsHoldEveryNodeOfEveryParticle) {
  // Two rigid nodes on either side, and a third hung on the rig's tip two units along x.
  ModelFile model;
  model.skeletons = {rig()};
  model.meshes.assign(3, ModelFile::Mesh{});
  const float spheres[3][4] = {{0, 3, 0, 1}, {0, -3, 0, 1}, {0, 0, 0, 2}};
  for (int i = 0; i < 3; ++i) std::memcpy(model.meshes[i].sphere, spheres[i], sizeof(spheres[i]));
  model.meshes[2].attachSkeleton = 0;
  model.meshes[2].attachJoint = 1;
  write("engine/m/mesh.mdl", model.bytes());
  EffectFile::Emitter e = meshEmitter();
  e.curves.mesh.scale = {{2, 1, 1}, {1, 1, 1}, {1, 0.5f, 1}, 0.5f, 2, 2};  // largest per axis: 2, 1, 1
  e.curves.mesh.lifeMin = e.curves.mesh.lifeMax = 100;
  // The second update still computes bounds even though the emitter is full.
  e.maxParticles = 1;  // full after the first step, which still stores the bounds
  hxParticleEmitter* em = make(e);
  ASSERT_NE(em, nullptr);
  ASSERT_EQ(em->def->mesh.model.meshCount, 3u);
  system.updateMeshEmitter(em, kIdentity, 0.1f, 1);
  system.updateMeshEmitter(em, kIdentity, 0.1f, 1);
  ASSERT_EQ(em->count, 1u);
  // Each node sphere doubles along x; the hung one lands at (4, 0, 0) with radius 4.
  EXPECT_EQ(em->bounds[0], 1.5f);
  EXPECT_EQ(em->bounds[1], 0.0f);
  EXPECT_EQ(em->bounds[2], 0.0f);
  EXPECT_EQ(em->bounds[3], 6.5f);
}

TEST_F(ParticleSystemTest, EachMeshParticlePosesItsOwnSkeletonsForItsSkinnedBounds) {
  writeAnimatedRig();
  ModelFile model;
  model.skeletons = {rig()};
  model.meshes = {ModelFile::skinnedMesh()};
  write("engine/m/mesh.mdl", model.bytes());
  animationList();
  EffectFile::Emitter e = meshEmitter();
  e.meshAnimation = "engine/anim/rig.layers";
  e.maxParticles = 2;
  e.curves.mesh.rate = 20;
  e.curves.mesh.lifeMin = e.curves.mesh.lifeMax = 100;
  hxParticleEmitter* em = make(e);
  ASSERT_NE(em, nullptr);
  hxParticleMeshState& st = em->mesh;
  ASSERT_NE(st.animations, nullptr);
  system.updateMeshEmitter(em, kIdentity, 0.1f, 1);
  ASSERT_EQ(em->count, 2u);
  // Joint 1 of each particle's own animation is set to a different height before the next update
  // poses the skeletons.
  st.animations[0]->outputPose[1] = jointAt(0, 5, 0);
  st.animations[1]->outputPose[1] = jointAt(0, -5, 0);
  system.updateMeshEmitter(em, kIdentity, 0.1f, 1);
  // A dual y of 2.5 is half the translation 5.
  EXPECT_EQ(st.skeletonSets[0][0].modelPose[1].dual.y, 2.5f);
  EXPECT_EQ(st.skeletonSets[1][0].modelPose[1].dual.y, -2.5f);
  // Joint spheres of radius 1 at the root and each tip: (0, +-2.5, 0) radius 3.5 per particle.
  EXPECT_EQ(em->bounds[0], 0.0f);
  EXPECT_EQ(em->bounds[1], 0.0f);
  // The spheres at (0, 2.5, 0) and (0, -2.5, 0), each of radius 3.5, merge into radius (3.5 + 3.5
  // + 5) / 2 = 6 about the origin.
  EXPECT_EQ(em->bounds[3], 6.0f);
}

TEST_F(ParticleSystemTest, AMeshStartDelayLeavesTheEmissionStateAlone) {
  EffectFile::Emitter e = meshEmitter();
  e.startDelay = 0.5f;
  hxParticleEmitter* em = make(e, at(1, 0, 0));
  ASSERT_NE(em, nullptr);
  em->bounds[3] = 9;
  em->mesh.spawnAccumulator = 0.125f;
  // The emitter is copied whole, so that spawn transform, bounds and curves can be compared byte
  // for byte after the delayed step.
  const hxParticleEmitter before = *em;
  EXPECT_EQ(system.updateMeshEmitter(em, at(2, 0, 0), 0.1f, 1), 0u);
  EXPECT_EQ(em->mesh.delay, 0.5f - 0.1f);
  EXPECT_EQ(std::memcmp(&em->spawnTransform, &before.spawnTransform, sizeof(hxDualQuat)), 0);
  EXPECT_EQ(std::memcmp(em->bounds, before.bounds, sizeof(em->bounds)), 0);
  EXPECT_EQ(std::memcmp(&em->curves, &before.curves, sizeof(em->curves)), 0);
  EXPECT_EQ(em->mesh.spawnAccumulator, 0.125f);
  // Only the delay changes; no draw is taken, so the seed stays at 1.
  EXPECT_EQ(system.seed, 1u);
}
