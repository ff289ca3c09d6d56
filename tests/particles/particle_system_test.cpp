#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/particles/particle_system.h"
#include "tests/particles/effect_fixture.h"

namespace {

constexpr hxDualQuat kIdentity = {{0, 0, 0, 1}, {0, 0, 0, 0}};

hxDualQuat at(float x, float y, float z) { return {{0, 0, 0, 1}, {x * 0.5f, y * 0.5f, z * 0.5f, 0}}; }

// The generator's first sixteen 15-bit values from state 1.
constexpr uint32_t kDraws[16] = {41,    18467, 6334,  26500, 19169, 15724, 11478, 29358,
                                 26962, 24464, 5705,  28145, 23281, 16827, 9961,  491};
float draw(int i) { return float(kDraws[i]) / 32767.0f; }

// A billboard that spawns at once and lives a second, at rest, in a box of 0.
EffectFile::Emitter billboard() {
  EffectFile::Emitter e;
  e.startDelay = 0;
  hxParticleBillboardCurves& c = e.curves.billboard;
  c.head.duration = FLT_MAX;
  c.rate = 10;
  c.lifeMin = c.lifeMax = 1;
  // The writer's default trail widths share these words.
  c.boxExtent[0] = c.boxExtent[1] = c.boxExtent[2] = 0;
  return e;
}

class ParticleSystemTest : public EffectTest {
 protected:
  ~ParticleSystemTest() override { drop(); }
  void drop() {
    if (made_) manager.destroyEffect(&effect);
    if (resource_) manager.releaseEffect(resource_);
    made_ = false;
    resource_ = nullptr;
  }
  // A live effect of one emitter placed at world, replacing the previous one.
  hxParticleEmitter* make(const EffectFile::Emitter& e, const hxDualQuat& world = kIdentity) {
    drop();
    EffectFile file;
    file.emitters = {e};
    resource_ = acquire("step.fx", file);
    EXPECT_NE(resource_, nullptr);
    if (!resource_) return nullptr;
    made_ = manager.createEffect(resource_, &effect);
    EXPECT_TRUE(made_);
    hxParticlePlaceEmitters(&effect, world);
    return &effect.emitters[0];
  }

  hxParticleSystem system;
  hxParticleEffect effect = {};

 private:
  hxParticleEffectResource* resource_ = nullptr;
  bool made_ = false;
};

}  // namespace

TEST(ParticleRandom, DrawsTheFifteenBitSequenceFromStateOne) {
  hxParticleSystem system;
  EXPECT_EQ(system.seed, 1u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(system.random(), draw(i)) << i;
  EXPECT_EQ(system.random(2.0f, 4.0f), 2.0f + draw(8) * (4.0f - 2.0f));
  // Both ends are reachable: 0x7FFF / 32767 is exactly 1.
  EXPECT_EQ(32767.0f / 32767.0f, 1.0f);
}

TEST(ParticleMergeSphere, KeepsTheEnclosingSphereOrGrowsThroughBothFarSides) {
  struct Case {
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
  const float cosTheta = std::cos(cone) + draw(8) * (1.0f - std::cos(cone));
  const float sinTheta = std::sqrt(1.0f - cosTheta * cosTheta);
  EXPECT_EQ(p.position[2], (2.0f * draw(9) - 1.0f) * 3.0f);
  EXPECT_EQ(p.position[1], (2.0f * draw(10) - 1.0f) * 2.0f);
  EXPECT_EQ(p.position[0], (2.0f * draw(11) - 1.0f) * 1.0f + 10.0f);
  EXPECT_EQ(p.velocity[0], speed * (2.0f * sinTheta * std::cos(phi)));
  EXPECT_EQ(p.velocity[1], speed * cosTheta);
  EXPECT_EQ(p.velocity[2], speed * (2.0f * sinTheta * std::sin(phi)));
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
  EXPECT_EQ(em->bounds[1], 5.0f);
  EXPECT_EQ(em->bounds[3], 0.0f + 2.0f * 1.4142135f * (1.0f + 1.0f * 0.2f));
}

TEST_F(ParticleSystemTest, DeathAtExactLifetimeAgesTheMovedInParticleOnce) {
  EffectFile::Emitter e = billboard();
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
      EXPECT_EQ(done, c.duration == 0 ? 1u : 0u);
      EXPECT_TRUE(std::isfinite(em->billboard.spawnAccumulator));
    }
    if (c.rate <= 0) EXPECT_EQ(em->billboard.spawnAccumulator, 0.0f) << "a burst stores no accumulator";
  }
}

TEST_F(ParticleSystemTest, ConeAndConvergeShapeTheVelocities) {
  // Half-angle 0 under a quarter turn about z: velocities along the turned +Y, that is -X.
  EffectFile::Emitter e = billboard();
  e.curves.billboard.speedMin = e.curves.billboard.speedMax = 2;
  e.curves.billboard.rate = 100;
  const float h = std::sqrt(0.5f);
  const hxDualQuat turned = {{0, 0, h, h}, {0, 0, 0, 0}};
  hxParticleEmitter* em = make(e, turned);
  ASSERT_NE(em, nullptr);
  system.updateBillboardEmitter(em, turned, 0.1f, 1);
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
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.position[c] + p.velocity[c] * life, c + 1.0f, 1e-5f);
}

TEST_F(ParticleSystemTest, AFullEmitterKeepsSpawningWhenSlotsFree) {
  EffectFile::Emitter e = billboard();
  e.maxParticles = 4;
  e.curves.billboard.rate = 1e6f;
  e.curves.billboard.lifeMin = e.curves.billboard.lifeMax = 1e30f;
  hxParticleEmitter* em = make(e);
  ASSERT_NE(em, nullptr);
  for (int i = 0; i < 1000000; ++i) system.updateBillboardEmitter(em, kIdentity, 0.1f, 1);
  ASSERT_EQ(em->count, 4u);
  EXPECT_GT(em->billboard.spawnAccumulator * 1e6f, 2147483648.0f) << "the product no longer fits an int";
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
  EXPECT_EQ(st.frame, draw(0) * 3.0f);
  EXPECT_EQ(st.positions[0], 1.0f);
  EXPECT_EQ(em->bounds[0], 1.0f);
  EXPECT_EQ(em->bounds[3], 3.0f) << "the largest width key";
  system.updateTrailEmitter(em, at(1, 0, 0), 0.2f, 1);
  EXPECT_EQ(em->count, 1u);
  EXPECT_EQ(st.frame, std::fmod(0.2f * 10.0f + draw(0) * 3.0f, 4.0f));
  system.updateTrailEmitter(em, at(1, 0, 0), 0.2f, 1);
  EXPECT_EQ(st.ages[0], 0.2f + 0.2f);
  system.updateTrailEmitter(em, at(1, 0, 0), 0.2f, 1);
  EXPECT_EQ(em->count, 1u);
  EXPECT_EQ(st.ages[0], 0.0f) << "the expired point gave way to a new trail";
  EXPECT_EQ(st.frame, draw(1) * 3.0f);
  EXPECT_EQ(st.added, 0u);
  // Without spawning the point expires and the trail reports finished.
  EXPECT_EQ(system.updateTrailEmitter(em, at(1, 0, 0), 0.2f, 0), 0u);
  EXPECT_EQ(system.updateTrailEmitter(em, at(1, 0, 0), 0.4f, 0), 1u);
  EXPECT_EQ(em->count, 0u);
}

TEST_F(ParticleSystemTest, AMovingTrailAtCapacityDropsItsOldestPoint) {
  hxParticleEmitter* em = make(trail(4, 100.0f));
  ASSERT_NE(em, nullptr);
  const hxParticleTrailState& st = em->trail;
  for (int step = 0; step < 10; ++step) {
    system.updateTrailEmitter(em, at(float(step), 0, 0), 0.1f, 1);
    EXPECT_EQ(em->count, uint32_t(step < 4 ? step + 1 : 4)) << step;
  }
  EXPECT_EQ(st.added, 9u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(st.positions[3 * (st.first + i)], float(6 + i)) << i;
  EXPECT_EQ(st.axisX[3 * st.first], 1.0f);
  EXPECT_EQ(st.axisY[3 * st.first + 1], 1.0f);
  EXPECT_LE(st.first + em->count, 4u);
  EXPECT_GE(em->bounds[3], 4.5f) << "the bounds hold every laid point";
}
