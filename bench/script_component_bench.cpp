// Lua classes running as components and as behaviour-tree tasks. 4,000 Script components whose
// class defines only postUpdate, advanced over world steps ("per_item" = one postUpdate call,
// the step's own cost and the undefined phases' bit tests included); one TaskScript whose
// execute answers Running, ticked ("per_item" = one tick); and a DecoratorScript defining nothing
// over a TaskScript whose execute answers Success, so each tick enters and leaves both and asks
// them for five functions they lack. Each baseline is a plain loop making the same protected
// calls of the same method on instances of the same class through the host.
#include <lua.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/engine_systems.h"
#include "engine/core/file_system.h"
#include "engine/core/heap.h"
#include "engine/core/timer.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world.h"
#include "engine/render/camera.h"
#include "engine/script/behavior_tree.h"
#include "engine/script/script_component.h"
#include "engine/script/script_engine.h"
#include "engine/script/script_object.h"
#include "engine/script/script_nodes.h"
#include "tools/content/bt_writer.h"

namespace {

// Sets both the number of Script components in the component benchmark and the number of Walker
// objects its baseline calls, so the two per_item figures cover the same population.
constexpr uint32_t kComponents = 4000;
// Size of the 64-byte-aligned block that Rig's heap is carved from.
constexpr uint64_t kRegion = 64 << 20;

// Walker:postUpdate increments the global calls, which Rig::calls reads, so the component
// benchmark counts the postUpdate calls the world actually made rather than assuming one per
// component per step.
const char kWalker[] =
    "calls = 0\n"
    "Walker = {}\nWalker.__index = Walker\n"
    "function Walker:new() return setmetatable({}, Walker) end\n"
    "function Walker:init() end\nfunction Walker:release() end\n"
    "function Walker:postUpdate(timer, camera) calls = calls + 1 end\n";

// execute returns 2, the answer the header calls Running, so each tick of run.bt finds the same
// task still in progress.
const char kRunner[] =
    "Runner = {}\nRunner.__index = Runner\n"
    "function Runner:new() return setmetatable({}, Runner) end\n"
    "function Runner:init() end\nfunction Runner:release() end\n"
    "function Runner:execute(data, time, nodes, instance, blackboard, seed) return 2 end\n";

// execute returns 1, the Success answer, so each tick of finish.bt enters and leaves the task and
// its decorator.
const char kFinisher[] =
    "Finisher = {}\nFinisher.__index = Finisher\n"
    "function Finisher:new() return setmetatable({}, Finisher) end\n"
    "function Finisher:init() end\nfunction Finisher:release() end\n"
    "function Finisher:execute(data, time, nodes, instance, blackboard, seed) return 1 end\n";

// Defines only new, init and release, so the DecoratorScript built on it finds none of its other
// functions.
const char kPlain[] =
    "Plain = {}\nPlain.__index = Plain\n"
    "function Plain:new() return setmetatable({}, Plain) end\n"
    "function Plain:init() end\nfunction Plain:release() end\n";

// A script host and a behaviour-tree manager over a temporary folder mounted as "bench".
struct Rig {
  // Stays empty when mkdtemp fails, which is how the destructor knows not to remove a folder.
  std::string root;
  void* region = std::aligned_alloc(64, kRegion);
  hxHeap heap{};
  std::vector<unsigned char> fileRegion = std::vector<unsigned char>(1 << 20);
  std::vector<unsigned char> hostRegion = std::vector<unsigned char>(32 << 20);
  hxFileSystem files;
  hxScriptEngine host;
  hxAiBehaviorTreeManager trees;
  // Zero-initialised and then filled in by the constructor before trees.context and manager->init
  // take its address.
  hxGameEngineSystems systems{};
  // Held by pointer so the destructor can reset it at a chosen point: after the entities and
  // subsystems go, and before the heap it allocated from is destroyed.
  std::unique_ptr<hxGameEntityManager> manager = std::make_unique<hxGameEntityManager>();
  // Becomes true only after every startup step succeeds. Each benchmark skips when it is false,
  // and the destructor shuts down subsystems only when it is true.
  bool ok = false;

  Rig() {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array, not a
    // literal.
    char pattern[] = "/tmp/hx_script_bench_XXXXXX";
    if (!mkdtemp(pattern)) return;
    root = pattern;
    // The scripts and trees are written under bench/, matching the "bench/..." paths used to load
    // them.
    std::filesystem::create_directories(root + "/bench");
    // Each std::ofstream is a temporary that closes at the end of its statement, so every file is
    // complete before files.startup runs.
    std::ofstream(root + "/bench/Walker.lua") << kWalker;
    std::ofstream(root + "/bench/Runner.lua") << kRunner;
    std::ofstream(root + "/bench/Finisher.lua") << kFinisher;
    std::ofstream(root + "/bench/Plain.lua") << kPlain;
    const auto tree = [](const std::vector<BtNode>& nodes) {
      const std::vector<uint8_t> bytes = writeBtTree(nodes);
      return std::string(bytes.begin(), bytes.end());
    };
    // A single TaskScript at the root, with no children, whose data names Runner.lua.
    std::ofstream(root + "/bench/run.bt", std::ios::binary)
        << tree({{"TaskScript", kBtRoot, {}, btScriptData("bench/Runner.lua")}});
    // The DecoratorScript root lists child 1, the TaskScript at index 1, which in turn names node
    // 0 as its parent.
    std::ofstream(root + "/bench/finish.bt", std::ios::binary)
        << tree({{"DecoratorScript", kBtRoot, {1}, btScriptData("bench/Plain.lua")},
                 {"TaskScript", 0, {}, btScriptData("bench/Finisher.lua")}});
    // The heap must exist before trees.init and manager->init, both of which take it.
    hxHeap::create(&heap, region, kRegion);
    if (!files.startup(fileRegion.data(), fileRegion.size(), nullptr, (root + "/bench/").c_str())) return;
    // The host gets the file system so that loadScript and script components can find scripts by
    // path.
    if (!host.init(nullptr, &files, hostRegion.data(), hostRegion.size())) return;
    systems.fileSystem = &files;
    systems.scriptEngine = &host;
    systems.entityManager = manager.get();
    systems.behaviorTreeManager = &trees;
    trees.init(&heap, &files);
    hxAiBehaviorTreeRegisterScriptNodeTypes(&trees);
    // Script nodes reach the host and files through this table. The seed starts at 1, and tickTree
    // passes its address on every tick.
    trees.context = &systems;
    trees.seed = 1;
    manager->init(&systems, &heap);
    // This registers TypeScript, which ScriptComponentPostUpdate creates.
    hxScriptRegisterComponentTypes(manager.get());
    ok = true;
  }
  // Teardown runs in reverse: entities first while the host and trees still exist, then the trees,
  // host and files, and finally the manager object, heap, region and folder.
  ~Rig() {
    if (ok) {
      // Empty pool slots hold hxEntityHandleNone and are skipped.
      for (hxGameEntity& entity : manager->pool)
        if (entity.handle != hxEntityHandleNone) manager->destroyEntity(entity.handle);
      trees.shutdown();
      host.release();
      files.shutdown();
    }
    manager.reset();
    hxHeap::destroy(&heap);
    std::free(region);
    if (!root.empty()) std::filesystem::remove_all(root);
  }

  // Reads the global calls that Walker:postUpdate increments, then pops it so the Lua stack is
  // left as it was found.
  double calls() {
    lua_getglobal(host.L, "calls");
    const double n = lua_tonumber(host.L, -1);
    lua_pop(host.L, 1);
    return n;
  }
};

void ScriptComponentPostUpdate(benchmark::State& state) {
  Rig rig;
  if (!rig.ok) return state.SkipWithError("no script host");
  // The world uses the rig's systems and heap, and is destroyed before the rig goes out of scope.
  hxGameWorld* world = hxGameWorld::create(&rig.systems, &rig.heap);
  const std::string path = "bench/Walker.lua";
  // The script path is passed as a string property: its pointer packed into a uint64_t beside the
  // kind PropertyString. path must outlive the init calls in the loop.
  const uint64_t value = uint64_t(reinterpret_cast<uintptr_t>(path.c_str()));
  const uint32_t kind = PropertyString;
  for (uint32_t i = 0; i < kComponents; ++i) {
    hxGameEntity* entity = rig.manager->createEntity("e", 1);
    hxGameEntityComponent* component = rig.manager->createComponent(TypeScript, 0);
    component->init(&rig.systems, &rig.heap, &value, &kind, 1);
    entity->addComponent(component);
    entity->endAddingComponents();
    world->addEntityImmediate(entity, hxMatrix4x4Identity());
  }
  hxTimer timer;
  timer.init();
  hxGfxCamera camera;
  // The first step runs outside the timing. The count is read after it, so calls made while
  // preparing are not included.
  timer.update(hxGameWorldFixedStep);
  world->update(&timer, &camera);  // the preparing first step
  const double before = rig.calls();
  for (auto _ : state) {
    timer.update(hxGameWorldFixedStep);
    world->update(&timer, &camera);
    // The host is updated after every step, as a frame would do.
    rig.host.update(0.016f);
  }
  // Divides by the calls counted during timing, not by iterations times 4,000. If a step skips
  // postUpdate, the per_item figure reflects that.
  hxBenchPerItemTotal(state, rig.calls() - before);
  hxGameWorld::destroy(world);
}
BENCHMARK(ScriptComponentPostUpdate);

void ScriptPostUpdateBaseline(benchmark::State& state) {
  Rig rig;
  // loadScript must return 1 before any Walker objects can be created.
  if (!rig.ok || rig.host.loadScript("bench/Walker.lua") != 1) return state.SkipWithError("no script host");
  std::vector<hxScriptObject*> instances(kComponents);
  for (hxScriptObject*& object : instances) object = rig.host.createObject("Walker");
  hxTimer timer;
  hxGfxCamera camera;
  for (auto _ : state) {
    for (hxScriptObject* object : instances) {
      // The same method and the same two pointer arguments the component passes. call(0) asks for
      // no results.
      rig.host.pushMethod(object, "postUpdate");
      rig.host.pushArgumentPointer(&timer);
      rig.host.pushArgumentPointer(&camera);
      rig.host.call(0);
    }
  }
  hxBenchPerItem(state, kComponents);
  for (hxScriptObject* object : instances) rig.host.destroyObject(object);
  rig.host.unloadScript("bench/Walker.lua");
}
BENCHMARK(ScriptPostUpdateBaseline);

// Ticks of one instance of the tree file at path.
void tickTree(benchmark::State& state, const char* path) {
  Rig rig;
  if (!rig.ok) return state.SkipWithError("no script host");
  hxAiBehaviorTreeInstance* instance = rig.trees.createTreeInstance(path);
  if (!instance) return state.SkipWithError("no tree");
  float time = 0.0f;
  for (auto _ : state) {
    // Every tick shares the rig's seed, and time advances 16 ms per tick.
    instance->update(time, nullptr, &rig.trees.seed);
    time += 0.016f;
  }
  hxBenchPerItem(state, 1);
  // The last tick of run.bt leaves its task running, so abort comes before the instance is
  // released.
  instance->abort();
  rig.trees.releaseTreeInstance(instance);
}

void TaskScriptRunningTick(benchmark::State& state) { tickTree(state, "bench/run.bt"); }
BENCHMARK(TaskScriptRunningTick);

void TaskScriptEnterTick(benchmark::State& state) { tickTree(state, "bench/finish.bt"); }
BENCHMARK(TaskScriptEnterTick);

// This makes the execute call that a TaskScript tick makes, with its six arguments, but without
// the tree around it.
void TaskScriptBaseline(benchmark::State& state) {
  Rig rig;
  if (!rig.ok || rig.host.loadScript("bench/Runner.lua") != 1) return state.SkipWithError("no script host");
  hxScriptObject* object = rig.host.createObject("Runner");
  int data = 0;
  uint32_t seed = 1;
  float time = 0.0f;
  int64_t sum = 0;
  for (auto _ : state) {
    rig.host.pushMethod(object, "execute");
    rig.host.pushArgumentPointer(&data);
    rig.host.pushArgumentNumber(time);
    rig.host.pushArgumentPointer(&data);
    rig.host.pushArgumentPointer(&data);
    // The blackboard argument is passed as null, since there is none.
    rig.host.pushArgumentPointer(nullptr);
    rig.host.pushArgumentPointer(&seed);
    // Asks for one result. popResultInt takes it off the stack, and summing it keeps the call from
    // being optimised away.
    rig.host.call(1);
    sum += rig.host.popResultInt();
    time += 0.016f;
  }
  benchmark::DoNotOptimize(sum);
  hxBenchPerItem(state, 1);
  rig.host.destroyObject(object);
  rig.host.unloadScript("bench/Runner.lua");
}
BENCHMARK(TaskScriptBaseline);

}  // namespace
