// The script system's two start-up steps: the component-factory chain, and the registration of
// the behaviour-tree manager's context, the script node types and the engine's classes.
#include "engine/script/component_factory_chain.h"
#include "engine/scriptbind/engine_classes.h"
#include "tests/script/script_world_fixture.h"

namespace {

// Factories standing in for a game's: each answers one type with a marker of its own.
int gMarkers[2];
hxGameEntityComponent* marker(int i) { return reinterpret_cast<hxGameEntityComponent*>(&gMarkers[i]); }
hxGameEntityComponent* firstFactory(hxHeap*, uint32_t type) { return type == 40 ? marker(0) : nullptr; }
hxGameEntityComponent* secondFactory(hxHeap*, uint32_t type) { return type == 40 || type == 41 ? marker(1) : nullptr; }

TEST(ComponentFactoryChain, AnswersTheFirstFactoryThatMakesTheTypeAndNullOtherwise) {
  std::vector<unsigned char> region(2048);
  hxComponentFactoryChain chain;
  ASSERT_TRUE(chain.start(region.data(), region.size()));
  EXPECT_EQ(hxComponentFactoryChain::createComponent(nullptr, 40, &chain), nullptr) << "an empty list";
  ASSERT_TRUE(chain.addFactory(firstFactory));
  ASSERT_TRUE(chain.addFactory(secondFactory));
  EXPECT_EQ(hxComponentFactoryChain::createComponent(nullptr, 40, &chain), marker(0));
  EXPECT_EQ(hxComponentFactoryChain::createComponent(nullptr, 41, &chain), marker(1));
  EXPECT_EQ(hxComponentFactoryChain::createComponent(nullptr, 42, &chain), nullptr);
  chain.shutdown();
  EXPECT_EQ(chain.heap.mspace, nullptr);
  EXPECT_EQ(chain.factories.size, 0u);
  chain.shutdown();  // a second shutdown finds nothing to do
}

TEST(ComponentFactoryChain, ARegionTooSmallForAHeapIsRefused) {
  LogCapture log;
  std::vector<unsigned char> region(64);
  hxComponentFactoryChain chain;
  EXPECT_FALSE(chain.start(region.data(), region.size()));
  EXPECT_TRUE(log.contains("component factory chain"));
  chain.shutdown();
}

// The fixture's host clears the class installers these cases set when it stops.
using ScriptStartupTest = ScriptWorldFixture;

// A manager with only the built-in types, as engine start-up leaves it before the script step.
TEST_F(ScriptStartupTest, RegistrationGivesTheManagerItsContextAndTheScriptTypesDecoratorFirst) {
  writeScript("Task.lua", "Task = {} function Task:new() return {} end");
  const std::vector<uint8_t> file = writeBtTree({{"TaskScript", kBtRoot, {}, btScriptData("pkg/Task.lua")}});
  hxAiBehaviorTreeManager fresh;
  fresh.init(btHeap.get(), &files);
  fresh.registerBuiltinNodeTypes();
  const uint64_t builtins = fresh.typeNames.size;
  EXPECT_EQ(fresh.parseTree(file.data(), file.size(), "early"), nullptr) << "TaskScript is not known yet";

  systems.behaviorTreeManager = &fresh;
  hxScriptEngine::engineClassInstaller = hxScriptBindEngineClasses;
  host.registerEngineClasses(&systems);
  EXPECT_EQ(fresh.context, &systems);
  ASSERT_EQ(fresh.typeNames.size, builtins + 2);
  EXPECT_EQ(fresh.typeNames[builtins], hxHashFnv1a("DecoratorScript"));
  EXPECT_EQ(fresh.typeNames[builtins + 1], hxHashFnv1a("TaskScript"));
  hxAiBehaviorTree* tree = fresh.parseTree(file.data(), file.size(), "late");
  EXPECT_NE(tree, nullptr);
  if (tree) fresh.destroyTree(tree);
  EXPECT_EQ(lua("return GameState ~= nil and 'bound'"), "bound");
  systems.behaviorTreeManager = &trees;
  fresh.shutdown();
}

TEST_F(ScriptStartupTest, WithoutABehaviourTreeManagerOnlyTheClassesAreRegistered) {
  systems.behaviorTreeManager = nullptr;
  hxScriptEngine::engineClassInstaller = hxScriptBindEngineClasses;
  const uint64_t before = host.binders.size;
  host.registerEngineClasses(&systems);
  uint64_t built = 0;
  for (const hxScriptEngineClass& row : hxScriptEngineClasses) built += row.factory ? 1 : 0;
  EXPECT_EQ(host.binders.size, before + built - 1) << "every built row but Game, which belongs to the shell";
  systems.behaviorTreeManager = &trees;
}

}  // namespace
