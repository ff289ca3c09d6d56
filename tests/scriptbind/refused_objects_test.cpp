// Every class function that takes a native object first, called with what it must refuse there:
// a kept vector (a full userdata), a live object of another kind, and a destroyed object of its
// own kind. Each gives exactly what it gives for a null object (its fallback, or the Lua error a
// binding raises) and logs, and the process stays up. The functions are read from the class
// tables the host bound over the engine and the world of fuzz/script_world.h (an entity of each
// component type); the kind each function takes first is derived from the bound natives
// (FuzzScriptWorld::firstKind), so a class is walked the day it is bound.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/script/script_engine.h"
#include "fuzz/script_world.h"
#include "tests/support/script_host.h"
#include "tests/support/log_capture.h"

namespace {

class RefusedObjects : public LogCaptureTest {
 protected:
  void SetUp() override { api.begin(); }
  void TearDown() override { api.end(); }

  std::string call(const FuzzScriptFunction& f, const std::string& argument) {
    return runLuaChunk(api.L(), "return " + f.className + "." + f.name + "(" + argument + ")");
  }
  void setGlobal(const char* name, void* object) {
    lua_pushlightuserdata(api.L(), object);
    lua_setglobal(api.L(), name);
  }

  FuzzScriptWorld& api = FuzzScriptWorld::get();
};

TEST_F(RefusedObjects, EveryFunctionGivesItsNullResultAndLogsForWhatItMustRefuse) {
  std::set<std::string> classes;
  for (const FuzzScriptFunction& f : api.functions()) {
    const hxScriptKind kind = FuzzScriptWorld::firstKind(f);
    if (kind == hxScriptKindCount) continue;
    ASSERT_NE(api.live(kind), nullptr) << "no live " << FuzzScriptWorld::kindName(kind) << " for " << f.name;
    // An object of another kind: the first live one not registered as this kind too (a world is
    // also its event manager, whose record begins it).
    void* other = nullptr;
    for (uint32_t k = 0; !other && k < hxScriptKindCount; ++k)
      if (api.live(hxScriptKind(k)) && !hxScriptRegistry::has(api.live(hxScriptKind(k)), kind)) other = api.live(hxScriptKind(k));
    setGlobal("other", other);
    setGlobal("gone", api.destroyed(kind));
    const std::string expected = call(f, "NULL");
    const std::string what = f.className + "." + f.name;
    for (const char* refused : {"Vector3Perm.create()", "other", "gone"}) {
      if (refused == std::string("gone") && !api.destroyed(kind)) continue;
      hxScriptFlushErrorRepeats();  // each refusal's error in full, though several read alike
      log.clear();
      EXPECT_EQ(call(f, refused), expected) << what << " given " << refused;
      EXPECT_GT(log.count(), 0u) << what << " given " << refused << " logged nothing";
    }
    classes.insert(f.className);
  }
  // Every class with a function that takes an object was walked.
  for (const char* name : api.classesTakingObjects()) EXPECT_EQ(classes.count(name), 1u) << name;
}

// A function whose signature takes an object first must refuse what is not one; one that refuses
// nothing there reads through whatever a script hands it.
// The stores of the kept-value classes take a kept value first, which is no native object.
TEST_F(RefusedObjects, EveryFunctionTakingAnObjectChecksIt) {
  const std::set<std::string> keptValues = {"Vector3Perm.store", "Matrix4x4Perm.store"};
  for (const FuzzScriptFunction& f : api.functions()) {
    const std::string what = f.className + "." + f.name;
    EXPECT_EQ(f.unchecked, keptValues.count(what) == 1) << what;
  }
}

// A destroyed object of each kind that one could be made of is refused by the registry itself.
TEST_F(RefusedObjects, DestroyedObjectsAreNoLongerRegistered) {
  for (uint32_t kind = 0; kind < hxScriptKindCount; ++kind) {
    EXPECT_NE(api.live(hxScriptKind(kind)), nullptr) << FuzzScriptWorld::kindName(hxScriptKind(kind));
    EXPECT_TRUE(hxScriptRegistry::has(api.live(hxScriptKind(kind)), hxScriptKind(kind)))
        << FuzzScriptWorld::kindName(hxScriptKind(kind));
    if (void* gone = api.destroyed(hxScriptKind(kind))) {
      EXPECT_FALSE(hxScriptRegistry::has(gone, hxScriptKind(kind))) << FuzzScriptWorld::kindName(hxScriptKind(kind));
    }
  }
}

}  // namespace
