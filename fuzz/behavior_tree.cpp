// Behaviour trees from their file image, with the built-in node types and the two script node
// types registered; the script host's drive holds one small class file, engine/FuzzNode.lua,
// so the script nodes' type data (path length, NUL, padding) is read as well. A tree that is
// read is also instanced, ticked and aborted: what the reader accepts must keep the executor in
// bounds (indices, cycles, depth, type data).
#include <cstring>

#include <cstdlib>
#include <vector>

#include "engine/core/engine_systems.h"
#include "engine/script/behavior_tree.h"
#include "engine/script/script_engine.h"
#include "engine/script/script_nodes.h"
#include "fuzz/seeds.h"
#include "fuzz/support.h"

namespace {

const uint8_t* input = nullptr;
size_t inputSize = 0;

// The host the script nodes call, over the harnesses' content drive.
hxGameEngineSystems* scriptSystems() {
  static hxGameEngineSystems* made = [] {
    FuzzContent& content = fuzzContent();
    content.write("engine/FuzzNode.lua", reinterpret_cast<const uint8_t*>(kFuzzNodeClass), std::strlen(kFuzzNodeClass));
    static std::vector<uint8_t> region(16u << 20);
    auto* host = new hxScriptEngine;
    if (!host->init(nullptr, &content.files, region.data(), region.size())) std::abort();
    auto* systems = new hxGameEngineSystems{};
    systems->fileSystem = &content.files;
    systems->scriptEngine = host;
    return systems;
  }();
  return made;
}

hxAiBehaviorTreeManager* manager() {
  static hxAiBehaviorTreeManager* made = [] {
    auto* m = new hxAiBehaviorTreeManager;
    m->init(fuzzHeap(), nullptr);
    m->registerBuiltinNodeTypes();
    hxAiBehaviorTreeRegisterScriptNodeTypes(m);
    m->context = scriptSystems();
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
  if (hxAiBehaviorTreeInstance* instance = trees->createTreeInstance("fuzz.bt")) {
    for (int tick = 0; tick < 4; ++tick) instance->update(float(tick), nullptr, &trees->seed);
    instance->abort();
    instance->update(5.0f, nullptr, &trees->seed);
    trees->releaseTreeInstance(instance);
  }
  scriptSystems()->scriptEngine->collectFull();  // the host's collector never runs by itself
  return 0;
}
