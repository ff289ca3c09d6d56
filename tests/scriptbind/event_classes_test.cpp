// GameEventManager against a real world stepped by its update and a real script host: where each
// kind of value lands, getters against adders, the store's refusals as fallbacks, queued script
// calls (the integer kept, not passed; nested calls; errors; references released) and queued
// natives (the dispatcher reaching every component; other pointers refused).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/fourcc.h"
#include "engine/framework/entity_manager.h"
#include "engine/scriptbind/game_event_manager.h"
#include "tests/scriptbind/world_classes_fixture.h"
#include "tests/support/test_heap.h"
#include "platform/os/fault.h"

namespace {

// Tests run on WorldClassesFixture's world and script host; events() is the only addition, so
// every check reads the same manager that the world steps.
class EventClasses : public WorldClassesFixture {
 protected:
  hxGameEventManager& events() { return world->events; }
};

TEST_F(EventClasses, TheWorldIsItsEventManager) {
  // The manager's address is the world's, so one pointer serves as both world and event manager.
  // Events are numbered from 0 in creation order, so 'b' is index 1.
  EXPECT_EQ(static_cast<void*>(&world->events), static_cast<void*>(world));
  EXPECT_EQ(run("return E.createEvent(w, 'a'), E.createEvent(w, 'b'), E.getEventName(w, 1)"), "0,1,b");
  // Stepping the world clears its events, so the next event created is numbered 0 again.
  frame(0.05);
  EXPECT_EQ(run("return E.createEvent(w, 'c')"), "0");
}

// Each case first adds cursor/4 S32 fill values, then one value of the kind under test, and checks
// the byte offset recorded for it. Boolean, S32, F32 and Vector3 land at the cursor itself. A
// matrix lands at 48 after either 32 or 36 bytes. A pointer lands at 16 after 8 bytes, but at 8
// after 4.
TEST_F(EventClasses, ValuesArePlacedByKind) {
  struct Case {
    const char* add;
    uint32_t cursor;  // bytes of S32 values added first
    // The byte offset the store is expected to record for the added value.
    uint32_t offset;
  };
  const std::vector<Case> cases = {
      {"addEventValueBoolean(w, e, 'v', true)", 4, 4},
      {"addEventValueS32(w, e, 'v', -3)", 8, 8},
      {"addEventValueF32(w, e, 'v', 1.5)", 12, 12},
      {"addEventValueVector3(w, e, 'v', Vector3.create(1, 2, 3))", 4, 4},
      {"addEventValueMatrix4x4(w, e, 'v', Matrix4x4.createIdentity())", 32, 48},
      {"addEventValueMatrix4x4(w, e, 'v', Matrix4x4.createIdentity())", 36, 48},
      {"addEventValuePointer(w, e, 'v', w)", 8, 16},
      {"addEventValuePointer(w, e, 'v', w)", 4, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.add) + " at " + std::to_string(c.cursor));
    // Flushing empties the store, so each case's fill values start at index 0 and the added value
    // sits at index cursor/4.
    events().flush();
    // For cursor 36 the loop adds 9 fill values. The chunk returns nothing, so the expected result
    // is an empty string.
    EXPECT_EQ(run("local e = E.createEvent(w, 'place') for i = 1, " + std::to_string(c.cursor / 4) +
                  " do E.addEventValueS32(w, e, 'fill', 0) end E." + c.add),
              "");
    const uint32_t n = c.cursor / 4;
    // The count is n fill values plus the one added. A refused add would leave the count short and
    // make values[n] meaningless, so this is an ASSERT rather than an EXPECT.
    ASSERT_EQ(events().valueCount, n + 1);
    // Keys are stored as four-character codes, so 'v' is compared through hxFourCC.
    EXPECT_EQ(events().values[n].key, hxFourCC("v"));
    EXPECT_EQ(events().values[n].offset, c.offset);
  }
}

// One event holds a value of each kind, with two S32 values under 'count'. Each getter is then
// read for a present key and a missing one.
TEST_F(EventClasses, GettersReadTheFirstValueOfTheirKey) {
  ASSERT_EQ(run("ev = E.createEvent(w, 'hit') "
                "E.addEventValueBoolean(w, ev, 'flag', true) "
                "E.addEventValueBoolean(w, ev, 'off', false) "
                "E.addEventValueS32(w, ev, 'count', -5) "
                "E.addEventValueS32(w, ev, 'count', 9) "
                "E.addEventValueF32(w, ev, 'real', 0.1) "
                "E.addEventValueVector3(w, ev, 'pos', Vector3.create(1, 2, 3)) "
                "E.addEventValueMatrix4x4(w, ev, 'xfm', Matrix4x4.createTranslation(4, 5, 6)) "
                "E.addEventValuePointer(w, ev, 'ptr', m)"),
            "");
  // The printed form of an all-zero 4x4 matrix, expected for the missing 'none' key.
  const std::string zeros = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
  // 0.1 reads back as 0.100000001 because an F32 value is a single-precision float. The
  // translation 4, 5, 6 appears as the thirteenth to fifteenth printed elements.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"E.getEventName(w, ev)", "hit"},
      {"E.getEventValueBoolean(w, ev, 'flag')", "true"},
      {"E.getEventValueBoolean(w, ev, 'off')", "false"},
      {"E.getEventValueBoolean(w, ev, 'none')", "false"},
      {"E.getEventValueS32(w, ev, 'count')", "-5"},  // two values with one key: the first
      {"E.getEventValueS32(w, ev, 'counter')", "-5"},  // only four characters count
      {"E.getEventValueS32(w, ev, 'none')", "0"},
      {"E.getEventValueF32(w, ev, 'real')", "0.100000001"},
      {"E.getEventValueF32(w, ev, 'none')", "0"},
      {"V(E.getEventValueVector3(w, ev, 'pos'))", "1 2 3"},
      {"V(E.getEventValueVector3(w, ev, 'none'))", "0 0 0"},
      {"X(E.getEventValueMatrix4x4(w, ev, 'xfm'))", "1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1"},
      {"X(E.getEventValueMatrix4x4(w, ev, 'none'))", zeros},  // zeros, not the identity
      {"E.getEventValuePointer(w, ev, 'ptr') == m", "true"},
      {"E.getEventValuePointer(w, ev, 'none')", "null"},
  };
  // Each expression is returned from its own chunk against the same global ev. The event stays in
  // the store because no frame or flush runs between cases.
  for (const auto& [expression, expected] : cases) EXPECT_EQ(run("return " + expression), expected) << expression;
}

// No store refusal raises in script: each shows up as the getter's fallback value, and two of them
// are also logged.
TEST_F(EventClasses, RefusalsOfTheStoreReachScriptsAsFallbacks) {
  // In order, the cases show the following. A 16-character name is refused, so createEvent gives
  // -1. The 129th event is refused. A value after 512 fills is refused. A value added to an event
  // once a later event exists is refused. An index past the last event, a nil manager, and a nil
  // key or name all give fallbacks. Only a nil vector raises a script error.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"local e = E.createEvent(w, 'sixteen_letters_') E.addEventValueS32(w, e, 'k', 1) "
       "return e, E.getEventName(w, e), E.getEventValueS32(w, e, 'k')",
       "-1,,0"},
      {"for i = 1, 128 do E.createEvent(w, 'e') end return E.createEvent(w, 'e129')", "-1"},
      {"local e = E.createEvent(w, 'full') for i = 1, 512 do E.addEventValueS32(w, e, 'fill', 1) end "
       "E.addEventValueS32(w, e, 'last', 7) return E.getEventValueS32(w, e, 'last'), E.getEventValueS32(w, e, 'fill')",
       "0,1"},
      {"local a = E.createEvent(w, 'a') local b = E.createEvent(w, 'b') E.addEventValueS32(w, a, 'k', 1) "
       "return E.getEventValueS32(w, a, 'k'), E.getEventValueS32(w, b, 'k')",
       "0,0"},
      {"E.createEvent(w, 'a') return E.getEventName(w, 1), E.getEventValueBoolean(w, 1, 'k'), "
       "X(E.getEventValueMatrix4x4(w, 1, 'k'))",
       ",false,0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
      {"return E.createEvent(nil, 'a'), E.getEventName(nil, 0), E.getEventValueF32(nil, 0, 'k'), "
       "V(E.getEventValueVector3(nil, 0, 'k')), E.getEventValuePointer(nil, 0, 'k')",
       "-1,,0,0 0 0,null"},
      {"local e = E.createEvent(w, 'a') E.addEventValueS32(w, e, nil, 3) return E.getEventValueS32(w, e, nil), "
       "E.createEvent(w, nil), E.getEventName(w, 0)",
       "0,-1,a"},
      {"local e = E.createEvent(w, 'a') E.addEventValueVector3(w, e, 'v', nil)", "error"},
  };
  for (const auto& [chunk, expected] : cases) {
    // Flushing before every chunk resets the event count and the value cursor, which the 128-event
    // and 512-value cases rely on.
    events().flush();
    EXPECT_EQ(run(chunk), expected) << chunk;
  }
  // The nil-manager case and the nil-key case each leave their own log line.
  EXPECT_TRUE(log.contains("without an event manager"));
  EXPECT_TRUE(log.contains("needs a key string"));
}

TEST_F(EventClasses, AQueuedScriptCallGetsOnlyItsObjectAndCallsQueuedByItRunInTheSameFlush) {
  ASSERT_EQ(run("function g(o) note('g', o, E.createEvent(w, 'late')) end "
                "function f(...) note('f', select('#', ...), ...) E.queueEventScriptFunc(w, g, 'inner', 3) end "
                "E.createEvent(w, 'first') "
                "E.queueEventScriptFunc(w, f, 'thing', 7)"),
            "");
  // Only f is queued so far; g is queued later, while f runs during the flush.
  ASSERT_EQ(events().deferred.size, 1u);
  const hxDeferredCall call = events().deferred[0];
  // A queued script call goes through this runner rather than through the script function itself.
  EXPECT_EQ(call.function, &hxGameEventManagerRunQueuedScriptCall);
  EXPECT_EQ(call.a, 0u);
  EXPECT_EQ(call.b, 7u);  // kept, never passed
  // The frame flushes the queue. f sees one argument, the object 'thing', and queues g, which runs
  // before the same flush ends.
  frame(0.05);
  // g created the second event of the step: it ran before the step's events were cleared.
  EXPECT_EQ(takeJournal(), "f 1 thing g inner 1");
  // Both calls were consumed in that one flush, so nothing carries over to the next step.
  EXPECT_EQ(events().deferred.size, 0u);
}

TEST_F(EventClasses, AnErrorInAQueuedCallIsLoggedAndTheNextEntryRuns) {
  // The first function calls an undefined global and fails; the second must still run with its
  // object.
  ASSERT_EQ(run("E.queueEventScriptFunc(w, function() boom() end, nil, 0) "
                "E.queueEventScriptFunc(w, function(o) note('after', o) end, 'next', 0)"),
            "");
  frame(0.05);
  EXPECT_EQ(takeJournal(), "after next");
  // The error and its traceback go to the log rather than stopping the flush.
  EXPECT_TRUE(log.contains("boom"));
  EXPECT_TRUE(log.contains("stack traceback"));
}

// The function holds a token and the object is one: each is collected once its reference goes.
constexpr const char* kQueueCollectable =
    "local token = setmetatable({}, {__gc = function() functionGone = true end}) "
    "local object = setmetatable({}, {__gc = function() objectGone = true end}) "
    "E.queueEventScriptFunc(w, function(o) if token then note('ran', o == object and 'same' or 'other') end end, "
    "object, 0)";

TEST_F(EventClasses, QueuedCallsReleaseTheirReferences) {
  ASSERT_EQ(run(kQueueCollectable), "");
  // While the call is queued it holds references to both the function and the object, so neither
  // table has been collected yet.
  EXPECT_FALSE(collected("functionGone"));
  EXPECT_FALSE(collected("objectGone"));
  frame(0.05);
  // 'same' shows the function received the very table passed when the call was queued.
  EXPECT_EQ(takeJournal(), "ran same");
  // Once the call has run, both references are released and the tables become collectable.
  EXPECT_TRUE(collected("functionGone"));
  EXPECT_TRUE(collected("objectGone"));
}

TEST_F(EventClasses, AWorldClearedWithACallQueuedRunsItAndReleasesItsReferences) {
  ASSERT_EQ(run(kQueueCollectable), "");
  // Destroying the world with a call still queued runs that call, then releases both of its
  // references.
  hxGameWorld::destroy(world);
  // Cleared so that the destroyed world is not used again.
  world = nullptr;
  EXPECT_EQ(takeJournal(), "ran same");
  EXPECT_TRUE(collected("functionGone"));
  EXPECT_TRUE(collected("objectGone"));
}

TEST_F(EventClasses, AFlushWithoutAScriptEngineDropsTheCall) {
  ASSERT_EQ(run("E.queueEventScriptFunc(w, function() note('ran') end, nil, 0)"), "");
  // With no current script engine the flush cannot call into script. The engine is restored right
  // after, so the rest of the test has one.
  hxScriptEngine* running = hxScriptEngine::currentInstance;
  hxScriptEngine::currentInstance = nullptr;
  events().flush();
  hxScriptEngine::currentInstance = running;
  // The dropped call never ran, and the drop is logged.
  EXPECT_EQ(takeJournal(), "");
  EXPECT_TRUE(log.contains("queued script call is dropped"));
}

TEST_F(EventClasses, AQueueThatCannotGrowReleasesTheReferencesTaken) {
  // A 64 KiB heap for a separate manager, so that its queue's growth can be refused without
  // touching the world's queue.
  TestHeap small(64 * 1024);
  auto owned = std::make_unique<hxGameEventManager>(small.get());
  hxGameEventManager* other = owned.get();
  // The 1024 native entries leave the queue needing to grow for the script call pushed next.
  for (int i = 0; i < 1024; ++i)
    ASSERT_TRUE(other->queueNativeCall(&hxGameEntityManager::gameEntityEventDispatcherFunc, nullptr, 0, 0));
  setGlobal("other", other);
  hxOsInjectFault(hxOsFaultVirtualAlloc, 1);  // doubling the queue to 64 KiB is refused once
  // The collectable chunk with its first '(w,' replaced by '(other,', so the script call is queued
  // on the small manager, where the refused growth drops it.
  ASSERT_EQ(run(std::string(kQueueCollectable).replace(std::string(kQueueCollectable).find("(w,"), 3, "(other,")), "");
  hxOsClearFaults();
  EXPECT_TRUE(log.contains("dropped"));
  // The 1024 earlier entries survive the failed growth.
  EXPECT_EQ(other->deferred.size, 1024u);
  // The references taken for the dropped call are released, not left held.
  EXPECT_TRUE(collected("functionGone"));
  EXPECT_TRUE(collected("objectGone"));
  other->deferred.clear();  // the dispatcher calls above had no manager to go to
}

// A Script class that notes the name of each event it receives.
constexpr const char* kListener = R"(
Listener = {}
Listener.__index = Listener
function Listener:new() return setmetatable({}, Listener) end
function Listener:init() end
function Listener:release() end
function Listener:onEvent(events, index) note('onEvent', E.getEventName(events, index), index) end
)";

TEST_F(EventClasses, TheDispatcherQueuedByAScriptReachesEveryComponentOfTheEntity) {
  // Both components load the same Listener class, so one event should be noted twice.
  const std::string path = writeScript("Listener.lua", kListener);
  hxGameEntity* entity = make("target");
  entity->addComponent(makeComponent(TypeScript, {{path}}));
  entity->addComponent(makeComponent(TypeScript, {{path}}));
  entity->endAddingComponents();
  ASSERT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
  // Discards notes left by setup, so the journal holds only the dispatch.
  takeJournal();
  // The entity handle is handed to script as a number.
  lua_pushnumber(host.L, int32_t(entity->handle));
  lua_setglobal(host.L, "h");
  // Creating 'skip' first makes 'touch' index 1, so the index the listener prints shows that the
  // right event was passed.
  ASSERT_EQ(run("E.createEvent(w, 'skip') local e = E.createEvent(w, 'touch') "
                "E.queueEventNativeFuncLightUserDataS32(w, GameEntityManager.gameEntityEventDispatcherFunc, m, h, e)"),
            "");
  ASSERT_EQ(events().deferred.size, 1u);
  const hxDeferredCall call = events().deferred[0];
  EXPECT_EQ(call.function, &hxGameEntityManager::gameEntityEventDispatcherFunc);
  // The user is the entity manager, a carries the entity handle and b carries the event index.
  EXPECT_EQ(call.user, manager.get());
  EXPECT_EQ(uint32_t(call.a), entity->handle);
  EXPECT_EQ(call.b, 1u);
  frame(0.05);
  // Each of the two components received 'touch' at index 1 from one queued call.
  EXPECT_EQ(takeJournal(), "onEvent touch 1 onEvent touch 1");

  // A and B keep their places: (manager, B, user, A).
  ASSERT_EQ(run("E.queueEventNativeFuncLightUserDataS32(w, GameEntityManager.gameEntityEventDispatcherFunc, m, 5, 7)"),
            "");
  EXPECT_EQ(uint32_t(events().deferred[0].a), 5u);
  EXPECT_EQ(events().deferred[0].b, 7u);
  // Flushing empties the queue before the entity is destroyed, so no entry is left for later
  // frames.
  events().flush();
  manager->destroyEntity(entity->handle);
}

TEST_F(EventClasses, ANativeOutsideTheAllowListOrWithoutItsUserIsRefused) {
  const std::string dispatcher = "GameEntityManager.gameEntityEventDispatcherFunc";
  // The world, the manager, NULL and a string are not the dispatcher. The dispatcher itself is
  // refused when its user is nil, NULL, the world or a vector.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"w, m", "not a native scripts may queue"},
      {"m, m", "not a native scripts may queue"},
      {"NULL, m", "not a native scripts may queue"},
      {"'text', m", "not a native scripts may queue"},
      {dispatcher + ", nil", "without its user"},
      {dispatcher + ", NULL", "without its user"},
      // The dispatcher reads its user as an entity manager when the queue runs: nothing else is queued.
      {dispatcher + ", w", "without its user"},
      {dispatcher + ", Vector3Perm.create()", "without its user"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(arguments);
    // Clearing the log in each case ties each message to its own arguments.
    log.clear();
    // A refusal returns normally to script: the chunk gives no error and queues nothing.
    EXPECT_EQ(run("E.queueEventNativeFuncLightUserDataS32(w, " + arguments + ", 5, 7)"), "");
    EXPECT_EQ(events().deferred.size, 0u);
    EXPECT_TRUE(log.contains(message));
  }
  frame(0.05);  // nothing to run
}

}  // namespace
