// Behaviour trees from their file image, with the built-in node types registered. A tree that is
// read is also instanced, ticked and aborted: what the reader accepts must keep the executor in
// bounds (indices, cycles, depth, type data).
#include <cstring>

#include "engine/script/behavior_tree.h"
#include "fuzz/support.h"

namespace {

const uint8_t* input = nullptr;
size_t inputSize = 0;

hxAiBehaviorTreeManager* manager() {
  static hxAiBehaviorTreeManager* made = [] {
    auto* m = new hxAiBehaviorTreeManager;
    m->init(fuzzHeap(), nullptr);
    m->registerBuiltinNodeTypes();
    m->seed = 1;
    // The tree comes from the input rather than a file.
    m->trees.load = [](const char*, uint32_t hash, void* context) {
      hxAiBehaviorTree* tree = static_cast<hxAiBehaviorTreeManager*>(context)->parseTree(input, inputSize, "fuzz.bt");
      if (tree) tree->hash = hash;
      return tree;
    };
    return m;
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  input = data;
  inputSize = size;
  hxAiBehaviorTreeManager* trees = manager();
  hxAiBehaviorTreeInstance* instance = trees->createTreeInstance("fuzz.bt");
  if (!instance) return 0;
  for (int tick = 0; tick < 4; ++tick) instance->update(float(tick), nullptr, &trees->seed);
  instance->abort();
  instance->update(5.0f, nullptr, &trees->seed);
  trees->releaseTreeInstance(instance);
  return 0;
}
