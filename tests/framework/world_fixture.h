// A world over the entity fixture's manager and heap, with every per-world system stood in for
// by a fake that only writes what the world asks of it into the same journal as the recording
// components ("physics.step", "sequences.update" ...), so one journal shows the whole order of
// an update. The fake sequence player holds the sequences a test sets up. One world at a time.
#pragma once
#include "engine/core/input_system.h"
#include "engine/core/timer.h"
#include "engine/framework/level.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/render/camera.h"
#include "tests/framework/entity_fixture.h"

#include <string>
#include <vector>

// One scripted sequence of the fake player: its state is what the state op reports, its name shows
// up in journal entries, and stopsOnUpdate makes the per-sequence update clear playing and report
// the end.
struct FakeSequence {
  hxWorldSequenceState state{};
  std::string name;
  bool stopsOnUpdate = false;  // the interpolated update ends it
};

// Static fakes for every per-world system, shared by all worlds and every test in the process,
// which is why WorldFixture resets the journal, sequences and ray hit in each SetUp.
struct FakeWorldSystems {
  // Null outside a test; note then drops its entries.
  static inline std::vector<std::string>* journal = nullptr;
  static inline std::vector<FakeSequence> sequences;
  // Callbacks the world hands to the sequence player; tests call started by hand to start a
  // sequence as the player would.
  static inline hxSequenceCallback started = nullptr;
  static inline hxSequenceCallback finished = nullptr;
  static inline void* callbackUser = nullptr;
  // The query the world gives the camera blender, kept so a test can call it directly.
  static inline hxCameraRayQuery rayQuery = nullptr;
  // make raises it and drop lowers it; TearDown expects zero, so destroy has to drop every system
  // create made.
  static inline int live = 0;  // systems made and not yet destroyed
  static inline float fadeColour[4] = {};
  // Stays at -1 until the particle update runs, then holds the dt it received.
  static inline float lastParticleDt = -1.0f;
  static inline hxPhysicsRayHit rayHit{};  // what the physics world's ray query finds

  static void note(const std::string& entry) {
    if (journal) journal->push_back(entry);
  }
  template <typename T>
  static T* make() {
    ++live;
    static char instance;
    return reinterpret_cast<T*>(&instance);
  }
  template <typename T>
  static void drop(hxGameWorld*, T*) {
    --live;
  }

  static const hxWorldSystemTable& table() {
    // Function-local statics are built on the first call; each op does no more than note its call,
    // return a fixed value or record what it was handed.
    static const hxWorldRenderSceneOps scene = {
        [](hxGameWorld*) { return make<hxRenderScene>(); }, drop<hxRenderScene>,
        [](hxRenderScene*, const hxLevelCells* cells) {
          note("scene.addCells " + std::to_string(cells->cellCount) + " " + std::to_string(cells->staticObjectCount));
          // The id the world keeps for the added cells; removeCells should later be handed the
          // same 7.
          return uint64_t(7);
        },
        [](hxRenderScene*, uint64_t id) { note("scene.removeCells " + std::to_string(id)); },
        [](hxRenderScene*, hxTexture* const*, uint32_t count) {
          note("scene.addLightMaps " + std::to_string(count));
          return true;
        },
        [](hxRenderScene*, uint32_t first, uint32_t count) {
          note("scene.removeLightMaps " + std::to_string(first) + " " + std::to_string(count));
        }};
    static const hxWorldAnimInstancesOps anim = {
        [](hxGameWorld*) { return make<hxAnimInstanceList>(); }, drop<hxAnimInstanceList>,
        [](hxAnimInstanceList*, float) { note("anim.update"); },
        [](hxAnimInstanceList*, float) { note("anim.updateInterpolated"); }};
    static const hxWorldPhysicsOps physics = {
        [](hxGameWorld*, float, int32_t) { return make<hxPhysicsWorld>(); }, drop<hxPhysicsWorld>,
        [](hxPhysicsWorld*, float) -> uint32_t {
          note("physics.step");
          // Reports one physics step taken per call.
          return 1;
        },
        [](hxPhysicsWorld*, float) { note("physics.interpolate"); },
        [](hxPhysicsWorld*, const Vector3&, const Vector3&, uint16_t group, uint16_t mask, hxPhysicsRayHit* out) {
          note("physics.rayQuery " + std::to_string(group) + " " + std::to_string(mask));
          *out = rayHit;
          return rayHit.object != nullptr;
        }};
    static const hxWorldParticlesOps particles = {
        [](hxGameWorld*) { return make<hxParticleSystem>(); }, drop<hxParticleSystem>,
        [](hxParticleSystem*, float dt) {
          lastParticleDt = dt;
          note("particles.update");
        },
        [](hxParticleSystem*) { note("particles.resetEffects"); }};
    static const hxWorldAudioEmittersOps audio = {[](hxGameWorld*) { return make<hxAudioEmitterSet>(); },
                                                  drop<hxAudioEmitterSet>};
    static const hxWorldCoroutineWaitsOps waits = {[](hxGameWorld*) { return make<hxCoroutineWaitList>(); },
                                                   drop<hxCoroutineWaitList>,
                                                   [](hxCoroutineWaitList*, float) { note("waits.update"); }};
    // Positional initialiser, so the lambdas must stay in the order of hxWorldSequencesOps's
    // fields.
    static const hxWorldSequencesOps player = {
        [](hxGameWorld*) { return make<hxSequencePlayer>(); },
        drop<hxSequencePlayer>,
        [](hxSequencePlayer*, hxSequenceCallback s, hxSequenceCallback f, void* user) {
          started = s;
          finished = f;
          callbackUser = user;
        },
        [](hxSequencePlayer*, hxGameWorld*, float) { note("sequences.update"); },
        [](const hxSequencePlayer*) { return static_cast<uint32_t>(sequences.size()); },
        [](const hxSequencePlayer*, uint32_t i) { return reinterpret_cast<hxSequence*>(&sequences[i]); },
        [](const hxSequencePlayer*, uint32_t i) { return sequences[i].name.c_str(); },
        [](const hxSequence* s, hxWorldSequenceState* out) { *out = reinterpret_cast<const FakeSequence*>(s)->state; },
        [](hxSequencePlayer*, uint32_t i, hxGameWorld*, float) {
          note("sequence.update " + sequences[i].name);
          if (!sequences[i].stopsOnUpdate) return false;
          sequences[i].state.playing = 0;
          return true;
        },
        [](void*) -> hxGfxCamera* { return nullptr; },
        [](hxSequencePlayer*, hxLevelResourceCache*) { note("sequences.clear"); },
        [](hxSequencePlayer*, const char* name, hxSequence*, const Matrix4x4&, hxGameWorld*, float) {
          note(std::string("sequences.add ") + name);
        },
        [](hxSequencePlayer*, hxSequence*) { note("sequences.remove"); },
        [](hxSequencePlayer*) { note("sequences.reset"); }};
    static const hxWorldCameraBlenderOps camera = {
        [](hxGameWorld*) { return make<hxGameCameraBlender>(); }, drop<hxGameCameraBlender>,
        [](hxGameCameraBlender*, hxCameraRayQuery query, void*) { rayQuery = query; },
        [](hxGameCameraBlender*, float) { note("camera.update"); },
        [](hxGameCameraBlender*, float blend, hxCameraSourceFunction, void* user) {
          // user is read as the FakeSequence passed to started, so the entry names the track
          // together with its blend value.
          note("camera.add " + reinterpret_cast<FakeSequence*>(user)->name + " " + std::to_string(blend));
        },
        [](hxGameCameraBlender*, float blend, hxCameraSourceFunction, void* user) {
          note("camera.remove " + reinterpret_cast<FakeSequence*>(user)->name + " " + std::to_string(blend));
        }};
    // Static as well: the assignments rerun on each call but store the same pointers.
    static hxWorldSystemTable table;
    table.renderScene = &scene;
    table.animInstances = &anim;
    table.physics = &physics;
    table.particles = &particles;
    table.audioEmitters = &audio;
    table.coroutineWaits = &waits;
    table.sequences = &player;
    table.cameraBlender = &camera;
    // The world reports a finished sequence through this hook; the entry carries the sequence's
    // name.
    table.sequenceFinished = [](hxGameEngineSystems*, hxGameWorld*, hxSequence*, const char* name) {
      note(std::string("state.sequenceFinished ") + name);
    };
    // Keeps the last fade colour the world set, for tests to compare.
    table.setFadeColour = [](hxGameEngineSystems*, const float colour[4]) {
      for (int i = 0; i < 4; ++i) fadeColour[i] = colour[i];
    };
    return table;
  }
};

class WorldFixture : public EntityFixture {
 protected:
  void SetUp() override {
    EntityFixture::SetUp();
    // Set before create, so anything the world notes while being created lands in this test's
    // journal.
    FakeWorldSystems::journal = &journal;
    // The statics survive from one test to the next; clearing them keeps one test's sequences or
    // ray hit out of the next.
    FakeWorldSystems::sequences.clear();
    FakeWorldSystems::rayHit = {};
    hxInputSystem::reset(&engineInput);
    systems.inputSystem = &engineInput;
    // create takes its per-world systems from this table, each make raising live.
    systems.worldSystems = &FakeWorldSystems::table();
    world = hxGameWorld::create(&systems, heap.get());
    ASSERT_NE(world, nullptr);
    callerTimer.init();
  }

  void TearDown() override {
    hxGameWorld::destroy(world);
    // live counts systems from any world, so zero means destroy dropped everything create made.
    EXPECT_EQ(FakeWorldSystems::live, 0) << "the world keeps a per-world system";
    FakeWorldSystems::journal = nullptr;
    EntityFixture::TearDown();
  }

  // One frame: the caller's timer advances by raw seconds, then the world updates.
  uint32_t frame(double raw) {
    callerTimer.update(raw);
    // Returns how many steps the update ran.
    return world->update(&callerTimer, &camera);
  }

  // A dynamic (or static) entity with one recording component of the same name, in the world.
  hxGameEntity* place(const char* name, uint32_t dynamic = 1) {
    hxGameEntity* entity = make(name, dynamic);
    addRecording(entity, name);
    EXPECT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
    return entity;
  }

  // The journal's entries that begin with prefix, in order.
  std::vector<std::string> entries(const std::string& prefix) const {
    std::vector<std::string> result;
    for (const std::string& entry : journal)
      if (entry.rfind(prefix, 0) == 0) result.push_back(entry);
    return result;
  }

  hxInputSystem engineInput;
  hxGameWorld* world = nullptr;
  hxTimer callerTimer;
  hxGfxCamera camera;
};
