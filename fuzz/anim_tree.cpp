// Anim-tree files, read through the tree cache from the drive with their clips (the seeds'
// clips, written to the drive once). A tree that is read is also instanced, started, stepped,
// evaluated and asked for notifies: what the reader accepts must keep every node's operations in
// bounds. Trees of more than six nodes are only read and instanced: inputs may be shared, so
// driving a deep tree can take exponential time without being a fault.
#include <vector>

#include "engine/anim/anim_engine.h"
#include "engine/anim/anim_tree_inputs.h"
#include "fuzz/support.h"

namespace {

void ignoreNotify(const hxAnimClip*, float, uint32_t, void*) {}

void drive(hxAnimEngine* e, const hxAnimTreeInstance* instance) {
  const hxAnimTree* tree = instance->tree;
  const hxAnimInputs root = {tree->nodes, instance->data};
  std::vector<hxDualQuat> pose(tree->jointCount);
  root.start(0, 0.0f);
  for (float t : {0.0f, 0.4f, 1.3f, 0.2f}) {
    root.synchronise(0, t);
    root.update(0, t);
    root.updateInterpolated(0, t + 0.05f);
    root.evaluate(0, false, &e->scratch, tree->jointCount, pose.data());
    root.evaluate(0, true, &e->scratch, tree->jointCount, pose.data());
    root.collectNotifies(0, ignoreNotify, nullptr);
  }
  root.seekNotifies(0, 0.7f);
  root.setPlaySpeed(0, 0.0f, 1);
  root.setNormalisedTime(0, 0.0f, 1.0f, 2.0f);
  root.getLength(0);
  root.getInterpolatedLength(0);
  root.resetTime(0, 3.0f);
  root.evaluate(0, false, &e->scratch, tree->jointCount, pose.data());
  root.stop(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hxAnimEngine* e = fuzzAnimEngine();
  fuzzContent().write("engine/fuzz.tree", data, size);
  hxAnimTree* tree = hxAnimEngine::getAnimTree(&e->treeCache, "engine/fuzz.tree");
  if (!tree) return 0;
  if (hxAnimTreeInstance* instance = hxAnimTreeInstance::create(&e->treeCache, tree)) {
    if (tree->nodeCount <= 6) drive(e, instance);
    hxAnimTreeInstance::destroy(&e->treeCache, instance);
  }
  hxAnimEngine::releaseAnimTree(&e->treeCache, tree);
  return 0;
}
