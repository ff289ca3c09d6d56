// Behaviour-tree ticks over 1,000 instances of one small tree: a selector over a distance check
// over a sequence of TaskWait then TaskForceSuccess. The steady tick finds one waiting task; the
// re-entry tick (a wait of 0) finishes the task and enters the tree again through the check. Each
// has its baseline: the same nodes' operations called directly in the order the tick reaches
// them, with no active list walk and no executor. "per_item" is one instance's tick.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/fourcc.h"
#include "engine/script/behavior_tree.h"
#include "tools/content/bt_writer.h"

namespace {

constexpr int kInstances = 1000;
const std::vector<uint8_t>* treeFile = nullptr;

struct Trees {
  std::vector<unsigned char> region = std::vector<unsigned char>(32 << 20);
  std::vector<uint8_t> file;
  hxAiBehaviorTreeManager manager;
  hxAiBehaviorTreeBlackboardLayout* layout = nullptr;
  hxAiBehaviorTreeBlackboard* blackboard = nullptr;
  std::vector<hxAiBehaviorTreeInstance*> instances;

  explicit Trees(float wait) {
    file = writeBtTree({{"CompositeSelector", kBtRoot, {1}},
                        {"DecoratorDistanceCheck", 0, {2}, {btBits(10.0f), hxFourCC("a"), hxFourCC("b")}},
                        {"CompositeSequence", 1, {3, 4}},
                        {"TaskWait", 2, {}, {btBits(wait)}},
                        {"TaskForceSuccess", 2}});
    manager.start(region.data(), region.size(), nullptr);
    // The tree comes from memory rather than a file system.
    treeFile = &file;
    manager.trees.load = [](const char*, uint32_t hash, void* context) {
      hxAiBehaviorTree* tree =
          static_cast<hxAiBehaviorTreeManager*>(context)->parseTree(treeFile->data(), treeFile->size(), "bench.bt");
      if (tree) tree->hash = hash;
      return tree;
    };
    const std::vector<uint8_t> layoutFile = writeBtLayout({{"a", 16}, {"b", 28}}, 40);
    layout = hxReadBlackboardLayout(manager.heap, layoutFile.data(), layoutFile.size(), "bench.bbl");
    blackboard = hxAiBehaviorTreeBlackboard::create(manager.heap, layout);
    hxAiBehaviorTreeBlackboard::setValueVector3(blackboard, hxFourCC("a"), {0, 0, 0});
    hxAiBehaviorTreeBlackboard::setValueVector3(blackboard, hxFourCC("b"), {1, 0, 0});
    for (int i = 0; i < kInstances; ++i) instances.push_back(manager.createTreeInstance("bench.bt"));
  }
  ~Trees() {
    for (hxAiBehaviorTreeInstance* instance : instances) manager.releaseTreeInstance(instance);
    hxAiBehaviorTreeBlackboard::destroy(manager.heap, blackboard);
    hxFreeBlackboardLayout(layout);
    manager.shutdown();
  }
  bool ready() const { return blackboard && instances.back(); }
};

void perInstance(benchmark::State& state) {
  state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
  state.counters["per_item"] = benchmark::Counter(
      double(kInstances), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BtSteadyTick(benchmark::State& state) {
  Trees trees(1e9f);
  if (!trees.ready()) return state.SkipWithError("no trees");
  for (hxAiBehaviorTreeInstance* instance : trees.instances) instance->update(0, trees.blackboard, &trees.manager.seed);
  for (auto _ : state)
    for (hxAiBehaviorTreeInstance* instance : trees.instances)
      instance->update(1, trees.blackboard, &trees.manager.seed);
  perInstance(state);
}

void BM_BtSteadyBaseline(benchmark::State& state) {
  Trees trees(1e9f);
  if (!trees.ready()) return state.SkipWithError("no trees");
  for (hxAiBehaviorTreeInstance* instance : trees.instances) instance->update(0, trees.blackboard, &trees.manager.seed);
  for (auto _ : state) {
    for (hxAiBehaviorTreeInstance* instance : trees.instances) {
      const hxAiBehaviorTreeCall call{1, instance->tree->nodes, instance, trees.blackboard, &trees.manager.seed};
      hxAiBehaviorTreeNode* wait = call.nodes[3];
      benchmark::DoNotOptimize(wait->ops->execute(wait, instance->instanceData[3], call));
    }
  }
  perInstance(state);
}

void BM_BtReentryTick(benchmark::State& state) {
  Trees trees(0.0f);
  if (!trees.ready()) return state.SkipWithError("no trees");
  for (auto _ : state)
    for (hxAiBehaviorTreeInstance* instance : trees.instances)
      instance->update(1, trees.blackboard, &trees.manager.seed);
  perInstance(state);
}

void BM_BtReentryBaseline(benchmark::State& state) {
  Trees trees(0.0f);
  if (!trees.ready()) return state.SkipWithError("no trees");
  for (auto _ : state) {
    for (hxAiBehaviorTreeInstance* instance : trees.instances) {
      const hxAiBehaviorTreeCall call{1, instance->tree->nodes, instance, trees.blackboard, &trees.manager.seed};
      hxAiBehaviorTreeNode* const* n = call.nodes;
      void** d = instance->instanceData;
      // The root enters through the check down to the wait.
      if (!n[0]->ops->canExecute(n[0], d[0], call) || !n[0]->ops->onEnter(n[0], d[0], call)) continue;
      // The wait finishes; the sequence enters the forced success, which finishes too.
      hxExecutionStatus status = n[3]->ops->execute(n[3], d[3], call);
      n[3]->ops->onExit(n[3], d[3], call);
      status = n[2]->ops->onChildExit(n[2], d[2], call, 3, status);
      status = n[4]->ops->execute(n[4], d[4], call);
      n[4]->ops->onExit(n[4], d[4], call);
      // Up to the root.
      status = n[2]->ops->onChildExit(n[2], d[2], call, 4, status);
      n[2]->ops->onExit(n[2], d[2], call);
      status = n[1]->ops->onChildExit(n[1], d[1], call, 2, status);
      n[1]->ops->onExit(n[1], d[1], call);
      status = n[0]->ops->onChildExit(n[0], d[0], call, 1, status);
      n[0]->ops->onExit(n[0], d[0], call);
      benchmark::DoNotOptimize(status);
    }
  }
  perInstance(state);
}

BENCHMARK(BM_BtSteadyTick);
BENCHMARK(BM_BtSteadyBaseline);
BENCHMARK(BM_BtReentryTick);
BENCHMARK(BM_BtReentryBaseline);

}  // namespace
