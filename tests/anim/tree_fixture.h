// A started animation engine with clips and one tree written to its drive, the tree loaded
// through the tree cache with one instance, and short ways to drive any node of it. Clip keys
// carry their time in the dual part (ClipWriter::valueOf), so shown() reads back the clip time
// a sampled joint stands for.
#pragma once
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/anim_tree_inputs.h"
#include "engine/anim/anim_tree_nodes.h"
#include "tests/anim/anim_engine_fixture.h"
#include "tools/content/clip_writer.h"
#include "tools/content/tree_writer.h"

class AnimTreeTest : public AnimEngine {
 protected:
  typedef std::vector<std::pair<float, uint32_t>> Notifies;

  AnimTreeTest() { EXPECT_TRUE(start()); }
  ~AnimTreeTest() override { unload(); }

  void writeClip(const std::string& name, const ClipWriter& clip) { write(name, clip.bytes()); }

  // Loads tree (written as "anim/test.tree") and makes its instance; false when either fails.
  bool load(const TreeWriter& file, const std::string& name = "test.tree") {
    unload();
    write(name, file.bytes());
    tree = hxAnimEngine::getAnimTree(&engine.treeCache, ("anim/" + name).c_str());
    if (!tree) return false;
    instance = hxAnimTreeInstance::create(&engine.treeCache, tree);
    return instance != nullptr;
  }
  void unload() {
    hxAnimTreeInstance::destroy(&engine.treeCache, instance);
    hxAnimEngine::releaseAnimTree(&engine.treeCache, tree);
    instance = nullptr;
    tree = nullptr;
  }

  hxAnimInputs nodes() const { return {tree->nodes, instance->data}; }
  template <typename T>
  T* data(uint32_t node) const {
    return static_cast<T*>(instance->data[node]);
  }

  void startAt(float t, uint32_t node = 0) { nodes().start(node, t); }
  // A fixed step of the root: synchronise, then update.
  void step(float t, uint32_t node = 0) {
    nodes().synchronise(node, t);
    nodes().update(node, t);
  }
  // The pose of node over the tree's joint count; the pose starts as NaNs so that every joint
  // not written shows.
  std::vector<hxDualQuat> pose(uint32_t node = 0, bool interpolated = false) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<hxDualQuat> out(tree->jointCount, hxDualQuat{{nan, nan, nan, nan}, {nan, nan, nan, nan}});
    nodes().evaluate(node, interpolated, &engine.scratch, tree->jointCount, out.data());
    EXPECT_EQ(engine.scratch.depth, 0u);
    return out;
  }
  Notifies notifies(uint32_t node = 0) {
    Notifies out;
    nodes().collectNotifies(
        node, [](const hxAnimClip*, float time, uint32_t id, void* user) {
          static_cast<Notifies*>(user)->push_back({time, id});
        },
        &out);
    return out;
  }

  // The clip time a sampled joint of a ClipWriter clip stands for.
  static float shown(const hxDualQuat& joint) { return 2.0f * joint.dual.y; }

  hxAnimTree* tree = nullptr;
  hxAnimTreeInstance* instance = nullptr;
};
