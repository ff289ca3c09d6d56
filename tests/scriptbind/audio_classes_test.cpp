// The AudioEmitter, GameEntityComponentAudioEmitterInfo and GameEntityComponentAudioEmitter
// classes over the audio components' world (a started audio manager with the job system's two
// workers and the sound stand-in's capture sink): spawned emitters and their flags, removal of
// transient emitters and of emitters the set does not hold, each refused spawn, the fields the
// next audio update turns into commands, and the fallbacks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/scriptbind/class_fallbacks.h"
#include "tests/audio/audio_component_fixture.h"
#include "tests/support/script_host.h"

// A namespace of the file's own keeps the audio fixture's names out of the other files' way.
namespace {
namespace audio_classes {

using namespace audiotest;

class AudioClasses : public AudioComponentTest, protected TestScriptHost {
 protected:
  void SetUp() override {
    AudioComponentTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(startHost());
    ASSERT_EQ(run("A = AudioEmitter I = GameEntityComponentAudioEmitterInfo C = GameEntityComponentAudioEmitter"), "");
  }
  void TearDown() override {
    stopHost();
    // The world's release destroys the emitters scripts left in its set.
    if (world) hxGameWorld::destroy(world);
    world = nullptr;
    for (hxGameEntity& entity : manager->pool)
      if (entity.handle != hxEntityHandleNone) manager->destroyEntity(entity.handle);
    audio->flush();
    AudioComponentTest::TearDown();
  }

  // The emitter a chunk returns.
  hxAudioEmitter* spawned(const std::string& chunk) {
    lua_State* L = host.L;
    luaL_loadstring(L, chunk.c_str());
    hxAudioEmitter* emitter = nullptr;
    if (hxScriptEngine::protectedCall(L, 0, 1)) emitter = static_cast<hxAudioEmitter*>(lua_touserdata(L, -1));
    lua_settop(L, 0);
    return emitter;
  }
  // An AudioEmitterInfo of the sound file (distance scale 1, looping or not, end notification as
  // given) on an entity of the name placed in the world at the origin, global i.
  hxGameEntityComponentAudioEmitterInfo* info(bool loop, uint32_t endNotify = 0, const char* file = kSound,
                                              bool inWorld = true, const char* entityName = "source") {
    hxGameEntity* entity = manager->createEntity(entityName, 1);
    auto* made = static_cast<hxGameEntityComponentAudioEmitterInfo*>(
        makeComponent(entity, TypeAudioEmitterInfo,
                      {text(file), f32(1.0f), u32(0), f32(0), f32(0), u32(loop), u32(1), u32(endNotify), u32(5)}));
    entity->endAddingComponents();
    if (inWorld) {
      EXPECT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
    }
    setGlobal("i", made);
    return made;
  }
};

TEST_F(AudioClasses, SpawnedEmittersJoinTheWorldsSetEnabledAtTheirPlace) {
  hxGameEntityComponentAudioEmitterInfo* component = info(true);
  struct Case {
    const char* release;
    uint32_t flags;
  };
  for (const Case& c : {Case{"false", 0u}, Case{"true", 0x30000u}, Case{"0", 0x30000u}}) {
    hxAudioEmitter* emitter = spawned(std::string("return I.spawnEmitter(i, Vector3.create(1, 2, 3), ") + c.release + ")");
    ASSERT_NE(emitter, nullptr) << c.release;
    EXPECT_EQ(emitter->flags, c.flags) << c.release;
    EXPECT_EQ(emitter->enabled, 1u);
    EXPECT_EQ(emitter->priority, 5u);
    EXPECT_EQ(emitter->group, 1u);
    const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
    EXPECT_EQ(std::memcmp(emitter->transform, expected, sizeof expected), 0) << c.release;
    EXPECT_TRUE(inSet(emitter));
  }
  EXPECT_EQ(component->sound->emitterCount, 3u);

  // Far beyond eight times the distance scale: silent until the listener comes near.
  hxAudioEmitter* far = spawned("return I.spawnEmitter(i, Vector3.create(100, 0, 0), false)");
  ASSERT_NE(far, nullptr);
  frame();
  EXPECT_EQ(far->playing, 0u);
  listener.matrix[3][0] = 99;
  frame();
  EXPECT_EQ(far->playing, 1u);
}

TEST_F(AudioClasses, RemovalDestroysWhatItTookOutOfTheSetAndLeavesOthersAlone) {
  hxGameEntityComponentAudioEmitterInfo* component = info(false);
  hxAudioEmitter* kept = spawned("return I.spawnEmitter(i, Vector3.create(0, 0, 0), false)");
  hxAudioEmitter* transient = spawned("return I.spawnEmitter(i, Vector3.create(0, 0, 0), true)");
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(transient, nullptr);
  // Without automatic release or end notification the emitter stays until the script removes it.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(inSet(kept));
  setGlobal("kept", kept);
  setGlobal("transient", transient);
  setGlobal("stranger", &listener);

  EXPECT_EQ(run("I.removeAndDestroyEmitter(i, transient)"), "");
  EXPECT_FALSE(inSet(transient));
  EXPECT_EQ(component->sound->emitterCount, 1u) << "a transient emitter is destroyed too";

  // An emitter the set does not hold is neither read nor destroyed; a second removal neither.
  for (const char* handle : {"stranger", "transient", "nil"}) {
    log.clear();
    EXPECT_EQ(run(std::string("I.removeAndDestroyEmitter(i, ") + handle + ")"), "") << handle;
    EXPECT_TRUE(log.contains("not in the world's set")) << handle;
    EXPECT_EQ(component->sound->emitterCount, 1u) << handle;
  }
  EXPECT_EQ(run("I.removeAndDestroyEmitter(i, kept)"), "");
  EXPECT_EQ(component->sound->emitterCount, 0u);
  EXPECT_EQ(world->audioEmitters->emitters.size, 0u);
  audio->flush();
}

TEST_F(AudioClasses, SpawnsWithoutAPlaceToGoLeaveNothingAllocated) {
  hxGameEntityComponentAudioEmitterInfo* component = info(false);
  hxGameEntityComponentAudioEmitterInfo* inert = info(false, 0, "engine/sfx/missing.ado");
  setGlobal("inert", inert);
  hxGameEntityComponentAudioEmitterInfo* homeless = info(false, 0, kSound, false);
  setGlobal("homeless", homeless);
  setGlobal("i", component);
  ASSERT_EQ(inert->sound, nullptr);

  struct Case {
    const char* what;
    const char* object;
    std::function<void()> before, after;
    const char* message;
  };
  hxAudioEmitterSet* set = world->audioEmitters;
  const Case cases[] = {
      {"an inert component", "inert", [] {}, [] {}, "without a sound"},
      {"an owner in no world", "homeless", [] {}, [] {}, "in no world"},
      {"a world without a set", "i", [&] { world->audioEmitters = nullptr; }, [&] { world->audioEmitters = set; },
       "in no world"},
      {"the 513th emitter of a sound", "i", [&] { component->sound->emitterCount = 512; },
       [&] { component->sound->emitterCount = 0; }, "no emitter granted"},
  };
  for (const Case& c : cases) {
    log.clear();
    const uint64_t batch = audio->batch.size;
    c.before();
    EXPECT_EQ(run(std::string("return I.spawnEmitter(") + c.object + ", Vector3.create(0, 0, 0), true)"), "null")
        << c.what;
    c.after();
    EXPECT_TRUE(log.contains(c.message)) << c.what;
    EXPECT_EQ(audio->batch.size, batch) << c.what;
    EXPECT_EQ(set->emitters.size, 0u) << c.what;
  }
  EXPECT_EQ(component->sound->emitterCount, 0u);
}

// A truncated sound in the template of three figures whose scripts play it again and again: the
// file is named once, whichever figure loads it, and each figure's component says once, naming
// its figure, that it has no sound.
TEST_F(AudioClasses, ASoundlessInfoSaysSoOnceAndItsFileIsNamedOnce) {
  AdoFile truncated;
  truncated.countDelta = 1;
  ASSERT_TRUE(dir.write("engine/sfx/swing.ado", truncated.bytes()));
  log.clear();
  const char* const figures[] = {"grunt_a", "grunt_b", "grunt_c"};
  for (const char* figure : figures) {
    hxGameEntityComponentAudioEmitterInfo* made = info(false, 0, "engine/sfx/swing.ado", true, figure);
    ASSERT_EQ(made->sound, nullptr);
    setGlobal(figure, made);
  }
  for (int round = 0; round < 5; ++round)
    for (const char* figure : figures)
      EXPECT_EQ(run(std::string("return I.spawnEmitter(") + figure + ", Vector3.create(0, 0, 0), true)"), "null");
  size_t naming = 0, soundless = 0;
  for (const std::string& line : log.messages()) {
    naming += line.find("'engine/sfx/swing.ado'") != std::string::npos;
    soundless += line.find("without a sound") != std::string::npos;
  }
  EXPECT_EQ(naming, 1u) << "the file";
  EXPECT_EQ(soundless, 3u) << "one line per component";
  for (const char* figure : figures) EXPECT_TRUE(log.contains(std::string("'") + figure + "' without a sound")) << figure;
}

TEST_F(AudioClasses, FieldsBecomeCommandsAtTheNextUpdate) {
  info(true);
  hxAudioEmitter* emitter = spawned("return I.spawnEmitter(i, Vector3.create(0, 0, 0), false)");
  ASSERT_NE(emitter, nullptr);
  setGlobal("e", emitter);
  frame();
  ASSERT_EQ(emitter->playing, 1u);
  EXPECT_EQ(run("A.setVolume(e, 0.5) A.setPitch(e, 2)"), "");
  EXPECT_EQ(emitter->volume, 0.5f);
  EXPECT_EQ(emitter->pitch, 2.0f);
  std::vector<hxAudioHandler> handlers = frame();
  EXPECT_EQ(count(handlers, hxAudioBackend::setVolume), 1u);
  EXPECT_EQ(count(handlers, hxAudioBackend::setPitch), 1u);
  // The volume it already has queues nothing.
  run("A.setVolume(e, 0.5)");
  EXPECT_EQ(count(frame(), hxAudioBackend::setVolume), 0u);

  // The component's own emitter: pause then play stops and starts the same voice again.
  hxGameEntity* entity;
  hxGameEntityComponentAudioEmitter* component = makeEmitter(&entity, 1);
  ASSERT_TRUE(world->addEntityImmediate(entity, at(0, 0, 0)));
  setGlobal("c", component);
  frame();
  ASSERT_EQ(component->emitter->playing, 1u);
  run("C.pause(c)");
  EXPECT_EQ(component->emitter->enabled, 0u);
  EXPECT_EQ(count(frame(), hxAudioBackend::stop), 1u);
  run("C.play(c)");
  handlers = frame();
  EXPECT_EQ(count(handlers, hxAudioBackend::start), 1u);
  EXPECT_EQ(count(handlers, hxAudioBackend::createVoice), 0u);
  run("C.setVolume(c, 0.25) C.setPitch(c, 0.5)");
  EXPECT_EQ(component->emitter->volume, 0.25f);
  EXPECT_EQ(component->emitter->pitch, 0.5f);

  // A new offset moves the sound at the next post-update.
  EXPECT_EQ(run("C.setOffset(c, Matrix4x4.createTranslation(0, 2, 0))"), "");
  EXPECT_EQ(component->emitter->transform[3][1], 0.0f);
  component->postUpdate(nullptr, nullptr);
  EXPECT_EQ(component->emitter->transform[3][1], 2.0f);
  EXPECT_TRUE(world->removeEntityImmediate(entity));
  manager->destroyEntity(entity->handle);
  audio->flush();
}

TEST_F(AudioClasses, NullObjectsOtherTypesAndInertComponentsGiveTheFallbacks) {
  hxGameEntityComponentAudioEmitterInfo* component = info(false);
  hxGameEntity* entity;
  hxGameEntityComponentAudioEmitter* inert = makeEmitter(&entity, 1, "engine/sfx/missing.ado");
  ASSERT_EQ(inert->emitter, nullptr);
  setGlobal("inert", inert);
  setGlobal("i", component);
  struct Class {
    const char* name;
    const hxScriptFallback* (*fallbacks)(uint32_t*);
    std::initializer_list<const char*> objects;
  };
  auto arguments = [](const std::string& f) -> std::string {
    if (f == "spawnEmitter") return ", Vector3.create(0, 0, 0), true";
    if (f == "setOffset") return ", Matrix4x4.createIdentity()";
    return ", 1";
  };
  for (const Class& c : {Class{"AudioEmitter", hxScriptAudioEmitterFallbacks, {"nil", "0"}},
                         Class{"GameEntityComponentAudioEmitterInfo", hxScriptAudioEmitterInfoFallbacks,
                               {"nil", "inert"}},
                         Class{"GameEntityComponentAudioEmitter", hxScriptAudioEmitterComponentFallbacks,
                               {"nil", "i", "inert"}}}) {
    uint32_t count = 0;
    const hxScriptFallback* fallbacks = c.fallbacks(&count);
    expectScriptFallbacks([this](const std::string& chunk) { return run(chunk); }, log, c.name, fallbacks, count,
                          c.objects, arguments);
  }
  EXPECT_EQ(world->audioEmitters->emitters.size, 0u);
  manager->destroyEntity(entity->handle);
}

}  // namespace audio_classes
}  // namespace
