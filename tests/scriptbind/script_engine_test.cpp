// The ScriptEngine script class against a real host whose file system's drive "pkg" is a
// temporary folder: loading through scripts, sleeps on the host's own wait list, collection.
#include <string>
#include <vector>

#include "engine/core/file_system.h"
#include "engine/script/coroutine_wait.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "tests/support/script_host.h"
#include "tests/support/temp_dir.h"

namespace {

class ScriptEngine : public ScriptFilesTest {
 protected:
  ScriptEngine() : ScriptFilesTest(TestScriptClasses::Engine) {}
  uint64_t waits() const { return host.waitList->entries.size; }
};

TEST_F(ScriptEngine, ScriptsLoadReloadAndUnloadThroughTheHost) {
  write("scripts/Foo.lua", "Foo = {} runs = (runs or 0) + 1 function FooUnload() unloads = (unloads or 0) + 1 end");
  write("scripts/Bar.lua", "barRuns = (barRuns or 0) + 1");
  expectAll({
      {"ScriptEngine.loadScript('pkg/scripts/Foo.lua') ScriptEngine:loadScript('pkg/scripts/Foo.lua')"
       " return runs, unloads",
       "1,nil"},
      // Reload runs the unload hook and the file again; the two uses stay.
      {"ScriptEngine.reloadScript('pkg/scripts/Foo.lua') return runs, unloads", "2,1"},
      {"ScriptEngine.unloadScript('pkg/scripts/Foo.lua') return unloads, Foo ~= nil", "1,true"},
      {"ScriptEngine.unloadScript('pkg/scripts/Foo.lua') return unloads, Foo", "2,nil"},
      // A path no longer loaded is loaded by reload.
      {"ScriptEngine.reloadScript('pkg/scripts/Foo.lua') return runs, unloads, Foo ~= nil", "3,2,true"},
      // Without an unload function the file still runs again.
      {"ScriptEngine.loadScript('pkg/scripts/Bar.lua') ScriptEngine.reloadScript('pkg/scripts/Bar.lua') return barRuns",
       "2"},
  });
  // A number is taken as its string form.
  run("ScriptEngine.loadScript(12)");
  EXPECT_TRUE(log.contains("cannot open 12"));
}

TEST_F(ScriptEngine, APathThatIsNoStringDoesNothing) {
  write("scripts/Foo.lua", "runs = (runs or 0) + 1");
  run("ScriptEngine.loadScript('pkg/scripts/Foo.lua')");
  uint32_t count = 0;
  const hxScriptFallback* fallbacks = hxScriptScriptEngineFallbacks(&count);
  ASSERT_EQ(count, 3u);
  for (const char* path : {"nil", "{}", "true", "NULL"}) {
    for (uint32_t i = 0; i < count; ++i) {
      log.clear();
      const std::string chunk = std::string("return ScriptEngine.") + fallbacks[i].function + "(" + path + ")";
      EXPECT_EQ(run(chunk), std::string(fallbacks[i].result) == "none" ? "" : fallbacks[i].result) << chunk;
      EXPECT_TRUE(log.contains("without a path")) << chunk;
    }
  }
  EXPECT_EQ(run("return runs"), "1");
}

TEST_F(ScriptEngine, ACoroutineSleepsOnTheHostsListUntilItsTimeIsUp) {
  run("co = coroutine.create(function() woke = 0 ScriptEngine.corountineSleep(0.5) woke = 1"
      " ScriptEngine:corountineSleep(0) woke = 2 end) coroutine.resume(co)");
  EXPECT_EQ(waits(), 1u);
  host.update(0.25f);
  EXPECT_EQ(run("return woke"), "0");
  host.update(0.25f);
  EXPECT_EQ(run("return woke"), "1");  // asleep again for 0 s: wakes at the next update
  EXPECT_EQ(waits(), 1u);
  host.update(0.0f);
  EXPECT_EQ(run("return woke, coroutine.status(co)"), "2,dead");
  EXPECT_EQ(waits(), 0u);
}

TEST_F(ScriptEngine, ACancelledSleepIsNeverResumed) {
  run("co = coroutine.create(function() ScriptEngine.corountineSleep(1) woke = true end) coroutine.resume(co)");
  run("ScriptEngine.corountineCancelSleep({}) ScriptEngine.corountineCancelSleep(NULL)");  // no thread: no entry
  EXPECT_EQ(waits(), 1u);
  run("ScriptEngine.corountineCancelSleep(co)");
  EXPECT_EQ(waits(), 0u);
  host.update(5.0f);
  EXPECT_EQ(run("return woke, coroutine.status(co)"), "nil,suspended");
}

TEST_F(ScriptEngine, ASleepOutsideACoroutineIsRefusedBeforeAnythingIsListed) {
  EXPECT_EQ(run("ScriptEngine.corountineSleep(1) reached = true"), "error");
  EXPECT_TRUE(log.contains("not called from a coroutine"));
  EXPECT_EQ(waits(), 0u);
  EXPECT_EQ(run("return reached"), "nil");
}

TEST_F(ScriptEngine, AFullCollectionLeavesNoMoreMemoryInUse) {
  const int kilobytes = lua_gc(host.L, LUA_GCCOUNT, 0);
  const double now = std::stod(run("return ScriptEngine.memoryUsed()"));
  EXPECT_GE(now, kilobytes * 1024.0);
  EXPECT_LT(now, kilobytes * 1024.0 + 64 * 1024);
  run("garbage = {} for i = 1, 2000 do garbage[i] = {i} end garbage = nil");
  EXPECT_EQ(run("local before = ScriptEngine.memoryUsed() ScriptEngine.gcFull()"
                " local after = ScriptEngine.memoryUsed() return after <= before, before - after > 32000"),
            "true,true");
}

}  // namespace
