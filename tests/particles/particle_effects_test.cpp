// The particle system's live effects: prewarm step counts, adding (and freeing inside the add),
// removal, the ended flag, resets, and the effect-level animation driving the effect's own
// skeletons before each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/anim_layers.h"
#include "engine/particles/particle_system.h"
#include "engine/render/camera.h"
#include "tests/particles/effect_fixture.h"
#include "tests/particles/builder_fixture.h"

namespace {

using buildertest::kIdentity;

// One particle spawned by the first step that then only ages: its age is the sum of the later
// steps' times, so it tells how many steps of which length ran.
EffectFile::Emitter counter() {
  EffectFile::Emitter e;
  e.startDelay = 0;
  e.maxParticles = 1;
  hxParticleBillboardCurves& c = e.curves.billboard;
  c.head.duration = FLT_MAX;
  c.rate = 0;  // one burst
  c.lifeMin = c.lifeMax = 1e30f;
  c.boxExtent[0] = c.boxExtent[1] = c.boxExtent[2] = 0;
  return e;
}

// A burst of one particle living life seconds, restarting every loop seconds (0: never).
EffectFile::Emitter burst(float life, float loop = 0) {
  EffectFile::Emitter e = counter();
  e.curves.billboard.lifeMin = e.curves.billboard.lifeMax = life;
  e.curves.billboard.loopPeriod = loop;
  return e;
}

class ParticleEffectsTest : public EffectTest {
 protected:
  ParticleEffectsTest() {
    list = hxAnimInstanceList::create(&anim.heap, &anim.scratch, nullptr);
    system = hxParticleSystem::create(&manager, engine.get(), nullptr, list);
    EXPECT_NE(system, nullptr);
  }
  ~ParticleEffectsTest() override {
    hxParticleSystem::destroy(system);
    hxAnimInstanceList::destroy(list);
  }
  static uint64_t freeBytes(const hxHeap* heap) {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(heap, &stats));
    return stats.freeBytes;
  }
  // A live effect on the manager's heap, as the scripts make one; it holds its own reference.
  hxParticleEffect* spawn(const EffectFile& file) {
    const std::string name = "effect" + std::to_string(made_++) + ".fx";
    hxParticleEffectResource* resource = acquire(name, file);
    EXPECT_NE(resource, nullptr);
    if (!resource) return nullptr;
    auto* effect = static_cast<hxParticleEffect*>(hxAlloc(&manager.heap, sizeof(hxParticleEffect)));
    EXPECT_TRUE(manager.createEffect(resource, effect));
    manager.releaseEffect(resource);
    return effect;
  }
  hxParticleEffect* spawn(const EffectFile::Emitter& e, float prewarm = 0) {
    EffectFile file;
    file.prewarmTime = prewarm;
    file.emitters = {e};
    return spawn(file);
  }
  // An effect of these emitters without a prewarm, added to the system at the origin.
  hxParticleEffect* spawnAdded(std::vector<EffectFile::Emitter> emitters) {
    EffectFile file;
    file.prewarmTime = 0;
    file.emitters = std::move(emitters);
    hxParticleEffect* effect = spawn(file);
    if (effect) {
      EXPECT_TRUE(system->addEffect(effect, kIdentity, 0));
    }
    return effect;
  }
  bool listed(const hxParticleEffect* effect) const {
    for (hxParticleEffect* e : system->effects)
      if (e == effect) return true;
    return false;
  }

  hxAnimInstanceList* list = nullptr;
  hxParticleSystem* system = nullptr;

 private:
  uint32_t made_ = 0;
};

}  // namespace

TEST_F(ParticleEffectsTest, PrewarmRunsWholeStepsThenTheRemainderAndClampsWhatContentAsks) {
  const float s = hxParticlePrewarmStep;
  EXPECT_EQ(3.0f * s, 1.0f) << "three steps make a second in single precision";
  EXPECT_EQ(0.5f - s, 0.16666666f);
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float seconds;
    uint32_t steps;   // of hxParticlePrewarmStep
    float remainder;  // a last step of this length, 0: none
    bool logged;
  } cases[] = {
      {1.0f, 3, 0, false},      {0.5f, 1, 0.16666666f, false}, {0.0f, 0, 0, false},
      {-1.0f, 0, 0, false},     {std::nanf(""), 0, 0, false},  {inf, 0, 0, true},
      {1e9f, 10800, 0, true},
  };
  for (const Case& c : cases) {
    hxParticleEffect* effect = spawn(counter(), c.seconds);
    ASSERT_NE(effect, nullptr);
    log.clear();
    EXPECT_EQ(system->prewarmEffect(effect, c.seconds), 0u) << c.seconds;
    std::vector<float> dts(c.steps, s);
    if (c.remainder > 0) dts.push_back(c.remainder);
    float age = 0;
    for (size_t i = 1; i < dts.size(); ++i) age += dts[i];
    const hxParticleEmitter& emitter = effect->emitters[0];
    ASSERT_EQ(emitter.count, dts.empty() ? 0u : 1u) << c.seconds;
    if (!dts.empty()) {
      EXPECT_EQ(emitter.billboard.life[0].age, age) << c.seconds;
    }
    EXPECT_EQ(effect->prewarmTime, 0.0f);
    EXPECT_EQ(log.count() > 0, c.logged) << c.seconds;
    manager.destroyEffect(effect);
    hxFree(&manager.heap, effect);
  }
}

TEST_F(ParticleEffectsTest, AnAutoReleaseEffectThatEndsInItsPrewarmIsFreedInsideTheAdd) {
  const uint64_t freeAtStart = freeBytes(&manager.heap);
  hxParticleEffect* effect = spawn(burst(0.1f), 1.0f);
  ASSERT_NE(effect, nullptr);
  EXPECT_FALSE(system->addEffect(effect, kIdentity, 1)) << "the caller's pointer is dead";
  EXPECT_EQ(system->effects.size, 0u);
  EXPECT_EQ(freeBytes(&manager.heap), freeAtStart) << "the effect and its arrays are gone";

  // Without auto-release the same ended effect stays and is the caller's.
  hxParticleEffect* kept = spawn(burst(0.1f), 1.0f);
  EXPECT_TRUE(system->addEffect(kept, kIdentity, 0));
  EXPECT_TRUE(listed(kept));
  EXPECT_EQ(kept->prewarmTime, 0.0f);
  // An auto-release effect still running lives on in the world.
  hxParticleEffect* running = spawn(burst(5.0f), 1.0f);
  EXPECT_TRUE(system->addEffect(running, kIdentity, 1));
  EXPECT_TRUE(listed(running));
  EXPECT_EQ(running->flags & ParticleEffectAutoRelease, uint32_t(ParticleEffectAutoRelease));
}

TEST_F(ParticleEffectsTest, EndedStaysSetWhenALoopRestartBringsParticlesBack) {
  hxParticleEffect* effect = spawn(burst(0.2f, 1.0f));
  ASSERT_TRUE(system->addEffect(effect, kIdentity, 0));
  system->update(0.25f);  // the burst
  EXPECT_EQ(effect->flags & ParticleEffectEnded, 0u);
  system->update(0.25f);  // its particle dies, the emission is over
  EXPECT_EQ(effect->emitters[0].count, 0u);
  EXPECT_NE(effect->flags & ParticleEffectEnded, 0u);
  system->update(0.25f);
  system->update(0.25f);  // the loop restarts
  EXPECT_EQ(effect->emitters[0].count, 1u);
  EXPECT_NE(effect->flags & ParticleEffectEnded, 0u);
  EXPECT_TRUE(listed(effect));
}

TEST_F(ParticleEffectsTest, UpdateFreesEndedAutoReleaseEffectsAndRemovalOfAStrangerChangesNothing) {
  hxParticleEffect* a = spawn(burst(5.0f));
  hxParticleEffect* b = spawn(burst(0.2f));
  hxParticleEffect* c = spawn(burst(5.0f));
  hxParticleEffect* stranger = spawn(burst(5.0f));
  ASSERT_TRUE(system->addEffect(a, kIdentity, 0));
  ASSERT_TRUE(system->addEffect(b, kIdentity, 1));
  ASSERT_TRUE(system->addEffect(c, kIdentity, 0));
  system->removeEffect(stranger);
  ASSERT_EQ(system->effects.size, 3u);
  EXPECT_EQ(system->effects[0], a);
  EXPECT_EQ(system->effects[1], b);
  EXPECT_EQ(system->effects[2], c);
  system->update(0.25f);
  system->update(0.25f);  // b ends and goes
  ASSERT_EQ(system->effects.size, 2u);
  EXPECT_FALSE(listed(b));
  system->removeEffect(a);  // the last one fills its slot
  ASSERT_EQ(system->effects.size, 1u);
  EXPECT_EQ(system->effects[0], c);
  manager.destroyEffect(stranger);
  hxFree(&manager.heap, stranger);
  manager.destroyEffect(a);
  hxFree(&manager.heap, a);
}

TEST_F(ParticleEffectsTest, ResetFreesAutoReleaseEffectsAndReArmsOnlyEmissionDisabledOnes) {
  const uint64_t freeAtStart = freeBytes(&manager.heap);
  EffectFile::Emitter delayed = burst(5.0f);
  delayed.startDelay = 0.25f;
  hxParticleEffect* released = spawn(burst(5.0f));
  hxParticleEffect* disabled = spawn(delayed);
  hxParticleEffect* running = spawn(delayed);
  ASSERT_TRUE(system->addEffect(released, kIdentity, 1));
  ASSERT_TRUE(system->addEffect(disabled, kIdentity, 0));
  ASSERT_TRUE(system->addEffect(running, kIdentity, 0));
  for (int i = 0; i < 3; ++i) system->update(0.25f);
  ASSERT_EQ(disabled->emitters[0].count, 1u);
  disabled->flags |= ParticleEffectEmissionDisabled;
  disabled->prewarmTime = 0.5f;  // restored by its owner, as the component's reset does

  system->resetEffects();
  EXPECT_FALSE(listed(released));
  ASSERT_EQ(system->effects.size, 2u);
  // Re-armed, then prewarmed by 0.5 s: one 0.33 s step eats the start delay, the remainder step
  // spawns nothing with emission off.
  const hxParticleEmitter& re = disabled->emitters[0];
  EXPECT_EQ(re.count, 0u);
  EXPECT_EQ(re.billboard.delay, 0.25f - hxParticlePrewarmStep);
  EXPECT_EQ(disabled->prewarmTime, 0.0f);
  EXPECT_EQ(running->emitters[0].count, 1u) << "an effect that emits is not touched";
  EXPECT_EQ(running->emitters[0].billboard.delay, delayed.startDelay - 0.25f);

  for (hxParticleEffect* effect : {disabled, running}) {
    system->removeEffect(effect);
    manager.destroyEffect(effect);
    hxFree(&manager.heap, effect);
  }
  EXPECT_EQ(freeBytes(&manager.heap), freeAtStart);
}

TEST_F(ParticleEffectsTest, UpdateDrivesTheEffectsSkeletonsFromItsAnimationBeforeTheStep) {
  writeAnimatedRig();
  EffectFile file;
  file.model = "engine/m/mesh.mdl";
  file.animation = "engine/anim/rig.layers";
  file.prewarmTime = 0;
  file.emitters = {counter()};
  file.emitters[0].attachJoint = "tip";
  hxParticleEffect* effect = spawn(file);
  ASSERT_NE(effect, nullptr);
  ASSERT_NE(effect->animation, nullptr);
  ASSERT_NE(effect->resource->jointRemap, nullptr);
  ASSERT_TRUE(system->addEffect(effect, kIdentity, 0));
  EXPECT_EQ(list->instances.size, 1u) << "the effect's animation joined the world's list";
  const hxDualQuat rest = effect->skeletons[0].modelPose[1];

  hxAnimInstanceList::update(list, 1.0f);  // the animation moves on; the skeletons not yet
  EXPECT_EQ(std::memcmp(&effect->skeletons[0].modelPose[1], &rest, sizeof(rest)), 0);
  system->update(0.1f);
  const hxSkeleton& skeleton = effect->skeletons[0];
  for (uint32_t j = 0; j < skeleton.jointCount; ++j)
    EXPECT_EQ(std::memcmp(&skeleton.localPose[j], &effect->animation->outputPose[j], sizeof(hxDualQuat)), 0) << j;
  const hxDualQuat moved = skeleton.modelPose[1];
  EXPECT_NE(std::memcmp(&moved, &rest, sizeof(rest)), 0) << "the clip moves the tip";
  // The emitter spawned from the joint as posed in this update.
  const float* spawnedFrom = &effect->emitters[0].spawnTransform.real.x;
  const float* expected = &moved.real.x;
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(spawnedFrom[i], expected[i]) << i;

  system->removeEffect(effect);
  EXPECT_EQ(list->instances.size, 0u);
  manager.destroyEffect(effect);
  hxFree(&manager.heap, effect);
}

TEST_F(ParticleEffectsTest, ResetAndRemovalTakeMeshParticleAnimationsOffTheWorldsList) {
  writeAnimatedRig();
  EffectFile file;
  file.model = "engine/m/mesh.mdl";
  file.animation = "engine/anim/rig.layers";
  file.prewarmTime = 0;
  EffectFile::Emitter mesh = EffectFile::Emitter::mesh();
  mesh.meshAnimation = "engine/anim/rig.layers";
  mesh.maxParticles = 3;
  mesh.startDelay = 0;
  mesh.curves.mesh.rate = 0;  // one burst of three
  mesh.curves.mesh.lifeMin = mesh.curves.mesh.lifeMax = 5;
  file.emitters = {mesh};
  hxParticleEffect* effect = spawn(file);
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(system->addEffect(effect, kIdentity, 0));
  EXPECT_EQ(list->instances.size, 1u);
  system->update(0.1f);
  ASSERT_EQ(effect->emitters[0].count, 3u);
  EXPECT_EQ(list->instances.size, 4u) << "the effect's animation and one per live particle";

  effect->flags |= ParticleEffectEmissionDisabled;
  system->resetEffects();
  EXPECT_EQ(effect->emitters[0].count, 0u);
  EXPECT_EQ(list->instances.size, 1u) << "only the effect's own animation stays";
  EXPECT_EQ(list->instances[0], effect->animation);

  effect->flags &= ~uint32_t(ParticleEffectEmissionDisabled);
  effect->emitters[0].curves.head.duration = FLT_MAX;  // re-armed, as the component's reset does
  system->update(0.1f);
  ASSERT_EQ(effect->emitters[0].count, 3u);
  EXPECT_EQ(list->instances.size, 4u) << "respawned particles are listed once";
  system->removeEffect(effect);
  EXPECT_EQ(list->instances.size, 0u);
  EXPECT_EQ(system->effects.size, 0u);
  manager.destroyEffect(effect);
  hxFree(&manager.heap, effect);
}

TEST_F(ParticleEffectsTest, MeshParticlesOfARunningWorldReachTheRecordedCommandList) {
  writeAnimatedRig();  // "engine/m/mesh.mdl": one rigid node
  EffectFile::Emitter mesh = EffectFile::Emitter::mesh();
  mesh.meshModel = "engine/m/mesh.mdl";
  mesh.maxParticles = 3;
  mesh.startDelay = 0;
  mesh.curves.mesh.rate = 0;  // one burst of three
  mesh.curves.mesh.lifeMin = mesh.curves.mesh.lifeMax = 5;
  hxParticleEffect* effect = spawn(mesh);
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(system->addEffect(effect, kIdentity, 0));
  system->update(0.1f);
  ASSERT_EQ(effect->emitters[0].count, 3u);

  hxGfxCamera camera;
  camera.setLookAt({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
  camera.setPerspectiveProjection(1.2f, 1.0f, 0.5f, 100.0f);
  const uint64_t before = engine->recordingList->size;
  system->buildDrawCommands(camera);
  ASSERT_EQ(system->commands.size, 1u);
  EXPECT_EQ(system->commands[0].count, 3u);
  system->recordDrawPass();
  EXPECT_EQ(system->commands.size, 0u);
  uint32_t instances = 0;
  for (uint64_t i = before; i < engine->recordingList->size; ++i) {
    const hxRenderCommand& c = engine->recordingList->data[i];
    if (c.executor == execDrawIndexedInstanced) instances += c.payload.drawIndexedInstanced.instanceCount;
  }
  EXPECT_EQ(instances, 3u);
  system->removeEffect(effect);
  manager.destroyEffect(effect);
  hxFree(&manager.heap, effect);
}

TEST_F(ParticleEffectsTest, BillboardsAndTrailsOfARunningWorldReachTheRecordedCommandList) {
  EffectFile::Emitter billboard;
  billboard.maxParticles = 3;
  billboard.startDelay = 0;
  billboard.curves.billboard.rate = 0;  // one burst of three
  billboard.curves.billboard.lifeMin = billboard.curves.billboard.lifeMax = 5;
  billboard.curves.billboard.size = {{1, 1}, {1, 1}, {1, 1}, 0.5f, 2, 2};
  EffectFile::Emitter trail = EffectFile::Emitter::trail();
  trail.maxParticles = 8;
  trail.curves.trail.pointLife = 5;
  trail.curves.head.duration = 10;
  hxParticleEffect* effect = spawnAdded({billboard, trail});
  ASSERT_NE(effect, nullptr);
  for (float x : {0.0f, 0.5f, 1.0f}) {  // the trail lays a point at each place
    hxParticlePlaceEmitters(effect, {{0, 0, 0, 1}, {x * 0.5f, 0, 0, 0}});
    system->update(0.1f);
  }
  ASSERT_EQ(effect->emitters[0].count, 3u);
  ASSERT_EQ(effect->emitters[1].count, 3u);

  hxGfxCamera camera;
  camera.setLookAt({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
  camera.setPerspectiveProjection(1.2f, 1.0f, 0.5f, 100.0f);
  const uint64_t before = engine->recordingList->size;
  system->buildDrawCommands(camera);
  ASSERT_EQ(system->commands.size, 2u);
  system->recordDrawPass();
  std::vector<uint32_t> drawn;
  for (uint64_t i = before; i < engine->recordingList->size; ++i) {
    const hxRenderCommand& c = engine->recordingList->data[i];
    if (c.executor == execDrawIndexed) drawn.push_back(c.payload.drawIndexed.indexCount);
  }
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, (std::vector<uint32_t>{24, 36})) << "two trail segments and three billboards";
  system->removeEffect(effect);
  manager.destroyEffect(effect);
  hxFree(&manager.heap, effect);
}

// A burst fired below the view whose particles then rise into it: once the emission is over the
// bounds follow the live particles, so the camera that sees them and not the origin draws them,
// billboards and mesh particles alike.
TEST_F(ParticleEffectsTest, ABurstWhoseParticlesFlyIntoViewIsDrawnWhileItsOriginIsNot) {
  writeAnimatedRig();  // "engine/m/mesh.mdl": one rigid node
  EffectFile::Emitter billboard;
  billboard.curves.billboard.size = {{1, 1}, {1, 1}, {1, 1}, 0.5f, 2, 2};
  billboard.sizeBySpeedX = billboard.sizeBySpeedY = 0;
  EffectFile::Emitter mesh = EffectFile::Emitter::mesh();
  mesh.meshModel = "engine/m/mesh.mdl";
  mesh.curves.mesh.scale = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 0.5f, 2, 2};
  mesh.curves.mesh.spinCurve = {{1}, {1}, {1}, 0.5f, 2, 2};
  for (EffectFile::Emitter* e : {&billboard, &mesh}) {
    e->maxParticles = 3;
    e->startDelay = 0;
    e->flags = 0;
  }
  // Both kinds: a burst of three (rate 0) over 1 s, living 5 s, flying straight up (cone 0)
  // at 10 m/s from the origin, no gravity, drag or spawn box.
  {
    hxParticleBillboardCurves& c = billboard.curves.billboard;
    c.rate = 0, c.head.duration = 1, c.lifeMin = c.lifeMax = 5, c.speedMin = c.speedMax = 10;
    c.coneMin = c.coneMax = 0, c.dragMin = c.dragMax = 0;
    for (int i = 0; i < 3; ++i) c.gravity[i] = c.boxExtent[i] = 0;
  }
  {
    hxParticleMeshCurves& c = mesh.curves.mesh;
    c.rate = 0, c.head.duration = 1, c.lifeMin = c.lifeMax = 5, c.speedMin = c.speedMax = 10;
    c.coneMin = c.coneMax = 0, c.dragMin = c.dragMax = 0;
    for (int i = 0; i < 3; ++i) c.gravity[i] = c.boxExtent[i] = 0;
  }
  hxParticleEffect* effect = spawnAdded({billboard, mesh});
  ASSERT_NE(effect, nullptr);
  system->update(0.1f);  // the burst, at the origin
  for (int step = 0; step < 20; ++step) system->update(0.1f);
  for (uint32_t i = 0; i < 2; ++i) {
    ASSERT_EQ(effect->emitters[i].count, 3u) << i;
  }
  EXPECT_NEAR(effect->emitters[0].billboard.particles[0].position[1], 20.0f, 1e-3f);
  EXPECT_NEAR(effect->emitters[1].mesh.particles[0].position[1], 20.0f, 1e-3f);

  // Looking at the particles from 10 m: the view's half height there is 10 tan 0.6 = 6.8 m, so
  // the origin 20 m below is out of it.
  hxGfxCamera camera;
  camera.setLookAt({0, 20, -10}, {0, 20, 0}, {0, 1, 0});
  camera.setPerspectiveProjection(1.2f, 1.0f, 0.5f, 100.0f);
  system->buildDrawCommands(camera);
  uint32_t billboards = 0, meshes = 0;
  for (const hxParticleDrawCommand& c : system->commands) (c.kind == 0 ? billboards : meshes) += c.count;
  EXPECT_EQ(billboards, 3u * 12u);
  EXPECT_EQ(meshes, 3u);
  system->recordDrawPass();
  system->removeEffect(effect);
  manager.destroyEffect(effect);
  hxFree(&manager.heap, effect);
}
