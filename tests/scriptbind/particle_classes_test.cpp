// The GameEntityComponentParticleEffectInfo, ParticleEffect and GameEntityComponentParticleEffect
// classes over a world with its particle system and the effect fixture's files: spawns placed by
// a matrix or a direction, an auto-release effect that ends in its prewarm, removal of effects
// the system does or does not hold, each refused spawn, the component's offset, enable and reset,
// and the fallbacks.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "engine/particles/particle_effect_info.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "tests/particles/particle_world_fixture.h"
#include "tests/support/script_host.h"

// A namespace of the file's own keeps the particle fixture's names out of the other files' way.
namespace {
namespace particle_classes {

using namespace particletest;

constexpr char kBrief[] = "engine/fx/brief.fx";  // one particle of 0.1 s, prewarmed 1 s: ends in its prewarm

// Joins the particle world fixture with a script host. SetUp writes the brief effect file before
// the host starts, then binds the short names I, P and C and loads the print helpers. run() gives
// "" for a chunk with no results, so both asserts check that the chunk ran without an error.
class ParticleClasses : public ParticleWorldTest, protected TestScriptHost {
 protected:
  void SetUp() override {
    EffectFile brief;
    brief.prewarmTime = 1.0f;
    EffectFile::Emitter once = quiet();
    // A lifetime of 0.1 s against a prewarm of 1 s means every particle of the one emitter is gone
    // before the prewarm ends, and the auto-release test relies on that.
    once.curves.billboard.lifeMin = once.curves.billboard.lifeMax = 0.1f;
    brief.emitters = {once};
    write(kBrief, brief.bytes());
    ASSERT_TRUE(startHost());
    ASSERT_EQ(run("I = GameEntityComponentParticleEffectInfo P = ParticleEffect C = GameEntityComponentParticleEffect"), "");
    ASSERT_EQ(run(kScriptPrintHelpers), "");
  }
  void TearDown() override {
    stopHost();
  }

  // Runs chunk for one result and reads that result as the effect pointer. A failed call leaves
  // effect null, and lua_touserdata gives null for any value that is not a userdata. lua_settop(L,
  // 0) empties the stack on both paths, so the next run starts clean.
  hxParticleEffect* effectOf(const std::string& chunk) {
    lua_State* L = host.L;
    luaL_loadstring(L, chunk.c_str());
    hxParticleEffect* effect = nullptr;
    if (hxScriptEngine::protectedCall(L, 0, 1)) effect = static_cast<hxParticleEffect*>(lua_touserdata(L, -1));
    lua_settop(L, 0);
    return effect;
  }
  // An entity holding a ParticleEffectInfo of file, in the world unless told otherwise.
  hxGameEntityComponentParticleEffectInfo* info(const char* file, bool inWorld = true) {
    hxGameEntity* entity = entities->createEntity("spawner", 1);
    auto* component = static_cast<hxGameEntityComponentParticleEffectInfo*>(
        entities->createComponent(TypeParticleEffectInfo, 0x66783032));
    // The one property is a string: its 64-bit value carries the path pointer, kind says how to
    // read that value, and the count passed to init is 1.
    const uint64_t value = uint64_t(reinterpret_cast<uintptr_t>(file));
    const uint32_t kind = PropertyString;
    component->init(&systems, heap.get(), &value, &kind, 1);
    entity->addComponent(component);
    entity->endAddingComponents();
    if (inWorld) {
      EXPECT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
    }
    return component;
  }
};

TEST_F(ParticleClasses, SpawnedEffectsJoinTheWorldPlacedByTheMatrixOrTheDirection) {
  setGlobal("i", info(kSpark));
  hxParticleEffect* placed = effectOf("return I.spawnEffect(i, Matrix4x4.createTranslation(1, 2, 3), false)");
  ASSERT_NE(placed, nullptr);
  EXPECT_TRUE(inWorld(placed));
  // A pure translation (1, 2, 3) is the identity rotation (0, 0, 0, 1) with a dual part of half
  // the translation, which is (0.5, 1, 1.5, 0).
  expectDualQuat(placed->transform, {0, 0, 0, 1, 0.5f, 1, 1.5f, 0}, "translation");
  setGlobal("e", placed);
  // X prints the sixteen elements separated by spaces, and elements 12 to 14 carry the translation
  // (1, 2, 3).
  EXPECT_EQ(run("return X(P.getWorldTransform(e))"), "1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1");
  run("P.setWorldTransform(e, Matrix4x4.createTranslation(0, 0, 4))");
  EXPECT_EQ(run("return X(P.getWorldTransform(e)), P.isAllEmittersEnded(e)"), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 4 1,false");
  placed->flags |= ParticleEffectEnded;
  EXPECT_EQ(run("return P.isAllEmittersEnded(e)"), "true");

  struct Case {
    const char* direction;
    float want[8];
  };
  const float w = -4.371139e-8f;
  // (0, 1, 0) needs no turn. (1, 0, 0) needs a quarter turn about z, so its rotation is (0, 0,
  // -0.7071, 0.7071).
  const Case cases[] = {
      {"0, 1, 0", {0, 0, 0, 1, 0, 1, 0, 0}},
      {"0, -1, 0", {0, 0, -1, w, 0, 0, -1, 0}},  // a half turn about z
      {"0, -2, 0", {0, 0, -1, w, 0, 0, -1, 0}},  // below -1: the half turn, not a root of a negative
      {"1, 0, 0", {0, 0, -0.70710678f, 0.70710678f, 0, 0.70710678f * 0.5f * 2, 0, 0}},
  };
  for (const Case& c : cases) {
    hxParticleEffect* effect = effectOf(std::string("return I.spawnEffectAlongDir(i, Vector3.create(") + c.direction +
                                        "), Vector3.create(0, 2, 0), false)");
    ASSERT_NE(effect, nullptr) << c.direction;
    // got indexes the real part's x, y, z, w as 0 to 3 and the dual part's x, y, z as 4 to 6,
    // reading the transform as one float array.
    const float* got = &effect->transform.real.x;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.want[k], 1e-7f) << c.direction << " " << k;
    // The dual part is half of (p, 0) times the rotation.
    const hxQuaternion tr = hxQuaternionMultiply({0, 2, 0, 0}, effect->transform.real);
    EXPECT_NEAR(got[4], 0.5f * tr.x, 1e-7f) << c.direction;
    EXPECT_NEAR(got[5], 0.5f * tr.y, 1e-7f) << c.direction;
    EXPECT_NEAR(got[6], 0.5f * tr.z, 1e-7f) << c.direction;
  }
}

TEST_F(ParticleClasses, AnAutoReleaseEffectEndedByItsPrewarmIsNullAndRemovalFreesOnlyWhatTheSystemHolds) {
  setGlobal("i", info(kBrief));
  const uint64_t freeAtStart = freeBytes(&manager.heap);
  log.clear();
  // With automatic release the brief effect ends inside its prewarm. The spawn then gives null,
  // logs, and returns every byte it took to the heap.
  EXPECT_EQ(run("return I.spawnEffect(i, Matrix4x4.createIdentity(), true)"), "null");
  EXPECT_EQ(freeBytes(&manager.heap), freeAtStart);
  EXPECT_TRUE(log.contains("did not stay"));

  // Without automatic release the ended effect stays until removed.
  hxParticleEffect* kept = effectOf("return I.spawnEffect(i, Matrix4x4.createIdentity(), false)");
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(inWorld(kept));
  setGlobal("kept", kept);
  // This is a zeroed record on the test's stack that the system never held. Removing it, or
  // removing nil, only logs and leaves kept in the world.
  hxParticleEffect stranger{};
  setGlobal("stranger", &stranger);
  for (const char* handle : {"stranger", "nil"}) {
    log.clear();
    run(std::string("I.removeAndDestroyEffect(i, ") + handle + ")");
    EXPECT_TRUE(log.contains("not in the world's particle system")) << handle;
    EXPECT_TRUE(inWorld(kept));
  }
  const uint64_t freeBeforeRemoval = freeBytes(&manager.heap);
  run("I.removeAndDestroyEffect(i, kept)");
  EXPECT_FALSE(inWorld(kept));
  // Removal returns at least the record's size to the heap.
  EXPECT_GE(freeBytes(&manager.heap), freeBeforeRemoval + sizeof(hxParticleEffect)) << "the record and its arrays";
}

TEST_F(ParticleClasses, SpawnsWithoutAPlaceToGoLeaveNothingAllocated) {
  setGlobal("i", info(kSpark));
  setGlobal("inert", info("engine/fx/missing.fx"));
  setGlobal("homeless", info(kSpark, false));
  hxParticleSystem* system = world->particleSystem;
  const uint64_t freeAtStart = freeBytes(&manager.heap);
  struct Case {
    const char* what;
    const char* object;
    // before and after detach the world's particle system for one case and then put it back, so
    // the cases that follow see the system again.
    std::function<void()> before, after;
    const char* message;
  };
  const Case cases[] = {
      {"an inert component", "inert", [] {}, [] {}, "without a resource"},
      {"an owner in no world", "homeless", [] {}, [] {}, "in no world"},
      {"a world without particles", "i", [&] { world->particleSystem = nullptr; },
       [&] { world->particleSystem = system; }, "in no world"},
  };
  for (const Case& c : cases) {
    for (const char* call : {"I.spawnEffect(X, Matrix4x4.createIdentity(), false)",
                             "I.spawnEffectAlongDir(X, Vector3.create(0, 1, 0), Vector3.create(0, 0, 0), true)"}) {
      std::string chunk = std::string("return ") + call;
      // Worked: the first 'X' in "return I.spawnEffect(X, ..." is the placeholder, so the chunk
      // becomes "return I.spawnEffect(inert, ...". Neither call has a capital X ahead of the
      // placeholder.
      chunk.replace(chunk.find('X'), 1, c.object);
      log.clear();
      c.before();
      EXPECT_EQ(run(chunk), "null") << c.what << ": " << chunk;
      c.after();
      EXPECT_TRUE(log.contains(c.message)) << c.what;
      EXPECT_EQ(system->effects.size, 0u) << c.what;
      EXPECT_EQ(freeBytes(&manager.heap), freeAtStart) << c.what;
    }
  }
}

TEST_F(ParticleClasses, TheComponentsOffsetEnableAndReset) {
  hxGameEntity* entity = nullptr;
  hxGameEntityComponentParticleEffect* component = make(properties(kSpark, hxMatrix4x4Identity(), 1), &entity);
  ASSERT_NE(component->effect, nullptr);
  ASSERT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
  setGlobal("c", component);
  // Each call replaces the whole offset: a rotation then a translation leaves the translation.
  run("C.setOffsetRotation(c, Vector3.create(0, 0, 90)) C.setOffsetTranslation(c, Vector3.create(1, 0, 0))");
  // Diagonal ones with element 1 at 0 show that the 90-degree rotation is gone, and element 12
  // holds the x translation 1. The dual part 0.5 below is half of that 1.
  for (int k : {0, 5, 10, 15}) EXPECT_EQ(component->offset.m[k], 1.0f);
  EXPECT_EQ(component->offset.m[1], 0.0f);
  EXPECT_EQ(component->offset.m[12], 1.0f);
  expectDualQuat(component->effect->transform, {0, 0, 0, 1, 0.5f, 0, 0, 0}, "offset (1, 0, 0)");
  // setOffset re-expresses the effect: the entity side stays.
  run("C.setOffset(c, Matrix4x4.createTranslation(0, 3, 0))");
  expectDualQuat(component->effect->transform, {0, 0, 0, 1, 0, 1.5f, 0, 0}, "offset (0, 3, 0)");
  // Element 13 is the world y translation. The entity sits at the identity, so this value is the
  // offset's 3 within 1e-6, and element 0 shows no scale and no turn.
  EXPECT_EQ(run("local m = C.getWorldTransform(c) local d = Matrix4x4.getElement(m, 13) - 3 "
                "return d < 1e-6 and d > -1e-6, Matrix4x4.getElement(m, 0)"),
            "true,1");

  // Disabling lasts until the component's reset; enabled stays as the file gave it. With nothing
  // emitted the effect ends, and stays ended after the reset.
  EXPECT_EQ(run("return C.isAllEmittersEnded(c)"), "false");
  run("C.setEnableParticle(c, false)");
  EXPECT_NE(component->effect->flags & ParticleEffectEmissionDisabled, 0u);
  EXPECT_EQ(component->enabled, 1u);
  frame();
  EXPECT_NE(component->effect->flags & ParticleEffectEmissionDisabled, 0u);
  EXPECT_EQ(run("C.reset(c) return C.isAllEmittersEnded(c)"), "true");
  EXPECT_EQ(component->effect->flags & ParticleEffectEmissionDisabled, 0u);
  log.clear();
  run("C.reset(nil)");
  // A null component logs under the GameEntityComponent.reset name rather than the class's own
  // name, which is why the fallback loop below leaves reset out.
  EXPECT_TRUE(log.contains("GameEntityComponent.reset"));
}

TEST_F(ParticleClasses, NullObjectsOtherTypesAndInertComponentsGiveTheFallbacks) {
  setGlobal("i", info("engine/fx/missing.fx"));
  hxGameEntityComponentParticleEffect* inert = make(properties("engine/fx/missing.fx", hxMatrix4x4Identity(), 1));
  ASSERT_EQ(inert->effect, nullptr);
  setGlobal("inert", inert);
  auto arguments = [](const std::string& f) -> std::string {
    if (f == "spawnEffect") return ", Matrix4x4.createIdentity(), true";
    if (f == "setOffset" || f == "setWorldTransform") return ", Matrix4x4.createIdentity()";
    if (f == "spawnEffectAlongDir") return ", Vector3.create(0, 1, 0), Vector3.create(0, 0, 0), true";
    if (f == "setOffsetTranslation" || f == "setOffsetRotation") return ", Vector3.create(0, 1, 0)";
    return ", false";
  };
  struct Class {
    const char* name;
    const hxScriptFallback* (*fallbacks)(uint32_t*);
    std::initializer_list<const char*> objects;
  };
  // The objects for each class are nil, 0, a component of the other class ("i" for the component
  // class, "inert" for the info class) and an inert one of the same class.
  for (const Class& c : {Class{"ParticleEffect", hxScriptParticleEffectFallbacks, {"nil", "0"}},
                         Class{"GameEntityComponentParticleEffectInfo", hxScriptParticleEffectInfoFallbacks,
                               {"nil", "inert", "i"}},
                         Class{"GameEntityComponentParticleEffect", hxScriptParticleEffectComponentFallbacks,
                               {"nil", "i", "inert"}}}) {
    uint32_t count = 0;
    // Each class reports its fallback table, which pairs each function name with the result text
    // expected when the call cannot act.
    const hxScriptFallback* all = c.fallbacks(&count);
    std::vector<hxScriptFallback> fallbacks;
    for (uint32_t k = 0; k < count; ++k)
      if (std::string(all[k].function) != "reset") fallbacks.push_back(all[k]);  // tested above
    for (const hxScriptFallback& f : fallbacks) {
      for (const char* object : c.objects) {
        log.clear();
        const std::string expected = f.result;
        const std::string call = std::string(c.name) + "." + f.function + "(" + object + arguments(f.function) + ")";
        // An "identity" result is a matrix, so the call is wrapped in X and compared with the
        // identity's sixteen elements. "none" means no values and therefore empty text, and any
        // other result is the exact text run gives.
        const std::string chunk = expected == "identity" ? "return X(" + call + ")" : "return " + call;
        const std::string shown = expected == "identity" ? "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"
                                  : expected == "none"   ? ""
                                                         : expected;
        EXPECT_EQ(run(chunk), shown) << chunk;
        EXPECT_TRUE(log.contains(std::string(c.name) + ".")) << chunk;
      }
    }
  }
}

}  // namespace particle_classes
}  // namespace
