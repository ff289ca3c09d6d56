/*
 * Tests coroutine wait lists. A Lua coroutine sleeps through a C closure bound to one list, and
 * each update of that list ages the entries and resumes the coroutines whose time has run out. The
 * fixture binds sleep and cancel to the host's own list, and worldSleep to a second list it
 * creates. It also defines start and sleeper, whose coroutines append a name to the global log on
 * waking. A test therefore compares log and the host list's entry count after each update. The
 * last cases drive a game world's list and release the host while sleepers are still listed.
 */
#include "engine/script/coroutine_wait.h"

#include "engine/core/engine_systems.h"
#include "engine/core/timer.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/script/script_module.h"
#include "tests/support/script_host.h"
#include "tests/support/test_heap.h"

namespace {

// sleep(seconds) and cancel(coroutine) on the list in upvalue 1, as the sleep bindings do.
int sleepOn(lua_State* L) {
  // The list comes from upvalue 1, set by expose, so one C function serves any list. The seconds
  // are the top argument, and whatever the list's sleep answers is what this function returns to
  // Lua.
  auto* list = static_cast<hxCoroutineWaitList*>(lua_touserdata(L, lua_upvalueindex(1)));
  return list->sleep(L, static_cast<float>(lua_tonumber(L, -1)));
}
int cancelOn(lua_State* L) {
  auto* list = static_cast<hxCoroutineWaitList*>(lua_touserdata(L, lua_upvalueindex(1)));
  // lua_tothread gives null for anything that is not a coroutine, such as 5 or nil.
  list->cancel(lua_tothread(L, -1));
  return 0;
}

class Waits : public ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    // A second list, aged only by its own update calls and never by host.update.
    world = host.createCoroutineWaitList();
    expose("sleep", sleepOn, host.waitList);
    expose("cancel", cancelOn, host.waitList);
    expose("worldSleep", sleepOn, world);
    // start resumes the new coroutine once, so it runs up to its first sleep and is listed before
    // run returns.
    run("log = ''"
        " function start(body) local co = coroutine.create(body) coroutine.resume(co) return co end"
        " function sleeper(name, t) return start(function() sleep(t) log = log .. name end) end");
  }
  void TearDown() override {
    // The world's list is destroyed before the base teardown releases the host.
    host.destroyCoroutineWaitList(world);
    ScriptHostTest::TearDown();
  }
  void expose(const char* name, lua_CFunction function, hxCoroutineWaitList* list) {
    lua_pushlightuserdata(host.L, list);
    lua_pushcclosure(host.L, function, 1);
    lua_setglobal(host.L, name);
  }
  std::string trace() { return run("return log"); }
  // Counts the host's own list only.
  uint64_t waiting() const { return host.waitList->entries.size; }

  hxCoroutineWaitList* world = nullptr;
};

TEST_F(Waits, SleepersWakeWhenTheirTimeRunsOutLastListedFirst) {
  run("sleeper('a', 1) sleeper('b', 1) sleeper('c', 2)");
  EXPECT_EQ(waiting(), 3u);
  host.update(0.5f);
  EXPECT_EQ(trace(), "");
  host.update(0.5f);
  // a and b both run out at 1.0; b, listed later, wakes first.
  EXPECT_EQ(trace(), "ba");
  host.update(1.0f);
  EXPECT_EQ(trace(), "bac");
  EXPECT_EQ(waiting(), 0u);  // finished coroutines leave nothing behind
}

TEST_F(Waits, AZeroOrNegativeSleepWakesAtTheNextUpdate) {
  run("sleeper('z', 0) sleeper('n', -1)");
  EXPECT_EQ(trace(), "");
  host.update(0.0f);
  EXPECT_EQ(trace(), "nz");
}

TEST_F(Waits, ASleepAgainIsAgedFirstByTheFollowingUpdate) {
  run("start(function() sleep(1) log = log .. '1' sleep(1) log = log .. '2' end)");
  // The second sleep(1) is made while this update resumes the coroutine, so this update does not
  // age it; it needs both of the following 0.5 s updates.
  host.update(1.0f);
  EXPECT_EQ(trace(), "1");
  host.update(0.5f);
  EXPECT_EQ(trace(), "1");
  host.update(0.5f);
  EXPECT_EQ(trace(), "12");
}

TEST_F(Waits, CancellingRemovesTheFirstEntryOnlyAndIgnoresOthers) {
  run("a = sleeper('a', 1)");
  run("cancel(coroutine.create(function() end)) cancel(5) cancel(nil)");
  EXPECT_EQ(waiting(), 1u);
  // The second cancel finds nothing left to remove.
  run("cancel(a) cancel(a)");
  EXPECT_EQ(waiting(), 0u);
  host.update(2.0f);
  EXPECT_EQ(trace(), "");
  // A cancelled coroutine is left suspended and is never resumed.
  EXPECT_EQ(run("return coroutine.status(a)"), "suspended");  // not touched
}

TEST_F(Waits, AResumedCoroutineMayCancelEntriesOfThePass) {
  // c wakes first and cancels a, which expired in the same update; b keeps waiting.
  run("a = sleeper('a', 1) b = sleeper('b', 5)"
      " start(function() sleep(1) cancel(a) log = log .. 'c' end)");
  host.update(1.0f);
  EXPECT_EQ(trace(), "c");
  EXPECT_EQ(waiting(), 1u);
  host.update(4.0f);
  EXPECT_EQ(trace(), "cb");
}

TEST_F(Waits, ACoroutineThatCancelsItselfAndSleepsAgainKeepsItsNewSleep) {
  run("start(function() local me = coroutine.running()"
      " sleep(1) cancel(me) sleep(2) log = log .. 'done' end)");
  host.update(1.0f);
  // The entry was already gone when the coroutine woke at 1.0, so cancel(me) leaves the later
  // sleep(2) listed, and the coroutine wakes two seconds later.
  EXPECT_EQ(waiting(), 1u);
  host.update(1.0f);
  EXPECT_EQ(trace(), "");
  host.update(1.0f);
  EXPECT_EQ(trace(), "done");
  EXPECT_EQ(waiting(), 0u);
}

TEST_F(Waits, ASleepOutsideACoroutineIsRefusedBeforeAnythingIsListed) {
  EXPECT_EQ(run("sleep(1)"), "error");
  EXPECT_TRUE(log.contains("not called from a coroutine"));
  EXPECT_EQ(waiting(), 0u);
}

TEST_F(Waits, AnErrorInAResumedCoroutineIsLoggedAndTheOthersStillWake) {
  run("sleeper('a', 1) start(function() sleep(1) insideTheCoroutine() end) sleeper('b', 1)");
  host.update(1.0f);
  EXPECT_EQ(trace(), "ba");
  // The failing coroutine's error reaches the log with a traceback, and its entry is removed like
  // the others.
  EXPECT_TRUE(log.contains("insideTheCoroutine"));
  EXPECT_TRUE(log.contains("stack traceback"));
  EXPECT_EQ(waiting(), 0u);
}

TEST_F(Waits, EachListAgesByItsOwnClock) {
  run("start(function() worldSleep(0.5) log = log .. 'w' end) sleeper('h', 0.5)");
  host.update(1.0f);
  EXPECT_EQ(trace(), "h");
  world->update(0.0f);  // a world at time scale 0
  EXPECT_EQ(trace(), "h");
  world->update(0.5f);
  EXPECT_EQ(trace(), "hw");
}

TEST_F(Waits, AGameWorldWakesItsSleepersByItsStepsAndItsTimeScale) {
  hxWorldSystemTable table;
  hxScriptModule.registerWorldSystems(&table);
  hxGameEngineSystems systems{};
  systems.scriptEngine = &host;
  systems.worldSystems = &table;
  TestHeap heap(4 << 20);
  hxGameWorld* game = hxGameWorld::create(&systems, heap.get());
  ASSERT_NE(game->coroutineWaits, nullptr);
  expose("gameSleep", sleepOn, game->coroutineWaits);
  hxTimer timer;
  timer.init();
  auto frame = [&] {
    timer.update(0.02);
    game->update(&timer, nullptr);
  };

  // Frames of 0.02 s run one step of 0.016666668 s each: the third step ends a 0.05 s sleep.
  run("start(function() gameSleep(0.05) log = log .. 'g' end)");
  frame();
  frame();
  EXPECT_EQ(trace(), "");
  frame();
  EXPECT_EQ(trace(), "g");

  run("start(function() gameSleep(0.01) log = log .. 'z' end)");
  // The first argument sets a time scale of 0, which holds for the frames that follow.
  game->pushTimeScale(0.0f, 100.0f, 0.0f, 0.0f);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(trace(), "g") << "a world at time scale 0 takes no steps";
  EXPECT_EQ(game->coroutineWaits->entries.size, 1u);
  hxGameWorld::destroy(game);  // drops the sleeper's reference before the host goes
}

TEST_F(Waits, ReleasingTheHostReleasesWaitingCoroutines) {
  run("sleeper('a', 1) start(function() worldSleep(1) end)");
  EXPECT_EQ(waiting(), 1u);
  EXPECT_EQ(world->entries.size, 1u);
  // TearDown destroys the world's list and releases the host with the entry still waiting.
}

}  // namespace
