// The sample's character: a six-joint figure (capsuleBody) as a skinned model, its four clips
// (idle, walk, strike, hit, 30 keys a second, every joint a track), an anim tree per state, the
// state file naming them and the one-layer file the characters play.
#include <cmath>
#include <string>
#include <vector>

#include "tools/content/clip_writer.h"
#include "tools/content/layer_writer.h"
#include "tools/content/render_files.h"
#include "tools/content/tree_writer.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_combat.h"

namespace {

constexpr float kPi = 3.14159265358979f;
float degrees(float d) { return d * kPi / 180; }

const CapsuleBodyLayout& layout() {
  static const CapsuleBodyLayout l =
      CapsuleBodyLayout::of(hxSampleCharacterRadius, hxSampleCharacterHeight, -hxSampleCharacterCentre);
  return l;
}

std::vector<uint8_t> characterModel() {
  ModelFile f;
  f.skeletons = {capsuleSkeleton(layout())};
  f.meshes = {capsuleBodyMesh(layout())};
  return f.bytes();
}

// A clip's joint turns at time t of its length: per joint an axis and angle, and the pelvis's rise.
struct Turn {
  Vector3 axis;
  float angle;
};
struct ClipShape {
  const char* name;
  float length;
  bool loops;
  void (*at)(float t, Turn* turns, float* rise);  // turns of the six joints, identity unless set
};
constexpr Vector3 kSide = {1, 0, 0}, kUp = {0, 1, 0};
const ClipShape kClips[] = {
    {"idle", 2.0f, true,
     [](float t, Turn* turns, float*) {
       const float s = std::sin(2 * kPi * t / 2);
       turns[2] = {kSide, degrees(3) * s};  // a breath on the spine
       turns[4] = {kSide, degrees(5) * s}, turns[5] = {kSide, -degrees(5) * s};
     }},
    {"walk", 1.0f, true,
     [](float t, Turn* turns, float* rise) {
       const float s = std::sin(2 * kPi * t);
       *rise = 0.04f * std::fabs(s);
       turns[2] = {kUp, degrees(8) * s};  // the spine twists against the arms
       turns[4] = {kSide, degrees(35) * s}, turns[5] = {kSide, -degrees(35) * s};
     }},
    {"strike", 0.5f, false,
     [](float t, Turn* turns, float*) {
       const float f = t / 0.5f;
       turns[5] = {kSide, degrees(60) - degrees(120) * f};  // the right arm from back to front
       turns[2] = {kUp, degrees(20) * f};
     }},
    {"hit", 0.4f, false,
     [](float t, Turn* turns, float*) { turns[2] = {kSide, degrees(20) * std::sin(kPi * t / 0.4f)}; }},
};

ClipWriter characterClip(const ClipShape& shape) {
  std::vector<std::string> names(std::begin(CapsuleBodyLayout::kNames), std::end(CapsuleBodyLayout::kNames));
  const std::vector<ModelFile::Joint> skeleton = capsuleSkeleton(layout());
  return ClipWriter::sampled(names, shape.length, hxSampleClipKeysPerSecond, [&](uint16_t joint, float t) {
    Turn turns[6] = {};
    for (Turn& turn : turns) turn = {kUp, 0};
    float rise = 0;
    shape.at(t, turns, &rise);
    const hxDualQuat& bind = skeleton[joint].local;
    Vector3 move = {2 * bind.dual.x, 2 * bind.dual.y, 2 * bind.dual.z};
    if (joint == 1) move.y += rise;
    return jointTurned(turns[joint].axis, turns[joint].angle, move);
  });
}

template <size_t C>
std::vector<uint8_t> clipFile() {
  return characterClip(kClips[C]).bytes();
}
// The strike state blends its clip over idle with weight 1 (node 0, the root, a lerp node whose
// second input is the strike); the others play one clip.
template <size_t C>
std::vector<uint8_t> treeFile() {
  TreeWriter tree;
  if (std::string(kClips[C].name) == "strike") {
    tree.clips = {hxSampleCharacterClip("idle"), hxSampleCharacterClip("strike")};
    tree.blend("strike over idle", 2, 1, 2, 1.0f);
    tree.clip("idle", 0, true);
    tree.clip("strike", 1, false);
  } else {
    tree.clips = {hxSampleCharacterClip(kClips[C].name)};
    tree.clip("player", 0, kClips[C].loops);
  }
  return tree.bytes();
}
std::vector<uint8_t> statesFile() {
  StateWriter states;
  for (const ClipShape& c : kClips) states.state(c.name, hxSampleCharacterTree(c.name), hxSampleCharacterFade);
  return states.bytes();
}
std::vector<uint8_t> layersFile() {
  LayerWriter layers;
  layers.layer(hxSampleCharacterStates, 1.0f);
  return layers.bytes();
}

}  // namespace

std::string hxSampleCharacterClip(const char* name) {
  return std::string("action/anim/sample_character/") + name + ".clip";
}
std::string hxSampleCharacterTree(const char* name) {
  return std::string("action/anim/sample_character/") + name + ".tree";
}

std::vector<hxSampleRow> hxSampleCharacterRows() {
  const char* const animLoader = "animation engine (resource caches)";
  std::vector<hxSampleRow> rows = {
      {hxSampleCharacterModel, "model cache (skeletal mesh)", "capsuleBody",
       "version 2, skeleton of 6 joints (root, pelvis, spine, head, arm_l, arm_r); one skinned node (0x10): P0, N0, "
       "U0, joint indices and weights",
       hxSampleNameFree, characterModel, {}, hxSampleContentModel, {"HX_UV0", "HX_JOINT_IDX0", "HX_JOINT_WEIGHT0"}},
      {hxSampleCharacterStates, animLoader, "StateWriter", "idle (default), walk, strike, hit; fade 0.15 s",
       hxSampleNameFree, statesFile},
      {hxSampleCharacterLayers, animLoader, "LayerWriter", "one layer of the character's states, weight 1",
       hxSampleNameFree, layersFile},
  };
  const auto add = [&](size_t c, std::vector<uint8_t> (*clip)(), std::vector<uint8_t> (*tree)()) {
    rows.push_back({hxSampleCharacterClip(kClips[c].name), animLoader, "ClipWriter",
                    "30 keys a second, a track per joint", hxSampleNameFree, clip, {}, hxSampleContentClip,
                    {hxSampleCharacterModel}});
    rows.push_back({hxSampleCharacterTree(kClips[c].name), animLoader, "TreeWriter",
                    c == 2 ? "a lerp node of strike over idle, weight 1" : "one clip-player node", hxSampleNameFree,
                    tree});
  };
  add(0, clipFile<0>, treeFile<0>);
  add(1, clipFile<1>, treeFile<1>);
  add(2, clipFile<2>, treeFile<2>);
  add(3, clipFile<3>, treeFile<3>);
  return rows;
}
