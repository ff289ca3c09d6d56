// A started animation engine with a small library of clips, trees, state files and layer files
// on its drive. Every clip key carries its clip time in y and a marker of its clip in z of its
// translation, so a sampled or blended joint reads back which clips made it, with what weight
// and at what time (mix() and time()).
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/anim_layers.h"
#include "engine/anim/anim_states.h"
#include "engine/core/fourcc.h"
#include "tests/anim/anim_engine_fixture.h"
#include "tools/content/clip_writer.h"
#include "tools/content/layer_writer.h"
#include "tools/content/tree_writer.h"

class AnimLayersTest : public AnimEngine {
 protected:
  AnimLayersTest() {
    EXPECT_TRUE(start());
    // States A, B, C: two joints each, 2 s long, markers 1, 2, 3; A reports "half" at 0.5 s
    // and "late" at 1.5 s.
    writeClip("a.clip", {"joint0", "joint1"}, 1.0f, {{0.5f, hxFourCC("half")}, {1.5f, hxFourCC("late")}});
    writeClip("b.clip", {"joint0", "joint1"}, 2.0f);
    writeClip("c.clip", {"joint0", "joint1"}, 3.0f);
    writeClip("arm.clip", {"joint2", "joint3"}, 4.0f);
    writeClip("root.clip", {"joint0"}, 5.0f);
    writeClip("same.clip", {"joint0", "joint0", "joint0"}, 6.0f);
    for (const char* name : {"a", "b", "c", "arm", "root", "same"}) writeTree(name);
    StateWriter abc;
    abc.state("A", "anim/a.tree", 1.0f).state("B", "anim/b.tree", 0.5f).state("C", "anim/c.tree", 0.0f);
    write("abc.states", abc.bytes());
    StateWriter arm;
    arm.state("arm", "anim/arm.tree", 0.5f);
    write("arm.states", arm.bytes());
    StateWriter root;
    root.state("root", "anim/root.tree", 0.5f);
    write("root.states", root.bytes());
    StateWriter same;
    same.state("same", "anim/same.tree", 0.5f);
    write("same.states", same.bytes());
  }

  void writeClip(const std::string& name, const std::vector<std::string>& tracks, float marker,
                 std::vector<std::pair<float, uint32_t>> notifies = {}) {
    std::vector<std::vector<float>> times(tracks.size(), std::vector<float>{0.0f, 2.0f});
    ClipWriter clip = ClipWriter::laidOut(times);
    clip.length = 2.0f;
    clip.names = tracks;
    clip.notifies = std::move(notifies);
    for (ClipKey& key : clip.keys) key.value.dual.z = 0.5f * marker;
    write(name, clip.bytes());
  }
  // "<name>.tree": one looping clip player over "<name>.clip".
  void writeTree(const std::string& name) {
    TreeWriter tree;
    tree.clips = {"anim/" + name + ".clip"};
    tree.clip("player", 0);
    write(name + ".tree", tree.bytes());
  }

  hxAnimStatesDefinition* states(const std::string& name) {
    return hxAnimEngine::getAnimStates(&engine.stateSetCache, ("anim/" + name).c_str());
  }
  hxAnimLayersDefinition* layers(const std::string& name) {
    return hxAnimEngine::getAnimLayers(&engine.layersCache, ("anim/" + name).c_str());
  }
  hxAnimLayersDefinition* layers(const std::string& name, const LayerWriter& file) {
    write(name, file.bytes());
    return layers(name);
  }

  // The weighted sum of the markers of the clips a joint was blended from.
  static float mix(const hxDualQuat& joint) { return 2.0f * joint.dual.z; }
  // The clip time a joint shows.
  static float time(const hxDualQuat& joint) { return 2.0f * joint.dual.y; }
  static bool isIdentity(const hxDualQuat& q) {
    return q.real.x == 0 && q.real.y == 0 && q.real.z == 0 && q.real.w == 1 && q.dual.x == 0 && q.dual.y == 0 &&
           q.dual.z == 0 && q.dual.w == 0;
  }
};
