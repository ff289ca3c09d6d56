// The sample's character: a six-joint figure (capsuleBody) as a skinned model with its coats
// (a gradient texture under the textured set, tinted per coat), its four clips (idle, walk,
// strike, hit, 30 keys a second, every joint a track), an anim tree per state, the state file
// naming them and the one-layer file the characters play.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/constant_buffer.h"
#include "tools/content/clip_writer.h"
#include "tools/content/image.h"
#include "tools/content/layer_writer.h"
#include "tools/content/render_files.h"
#include "tools/content/tree_writer.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_names.h"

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

// ---- the coats

// Grey from dark at row 0 (the feet: v runs up each part) to light at the last row, with a
// darker line every 16 texels around, so turns and twists show on the surface.
std::vector<uint8_t> figureTexture() {
  constexpr uint32_t kSide = 64;
  Image image(kSide, kSide);
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint8_t t = uint8_t(110 + 145 * y / (kSide - 1));
      const uint8_t c = x % 16 == 0 ? uint8_t(t * 3 / 5) : t;
      image.set(x, y, {c, c, c, 255});
    }
  return mippedTexture(image, hxGpuFormatR8G8B8A8UnormSrgb).bytes();
}

// A coat: its set, renderable and LOD description, and the tint its set gives the texture.
struct Coat {
  const char* lods;
  const char* material;
  float colour[4];
};
const Coat kCoats[] = {
    {hxSamplePlayerFigureLods, hxSamplePlayerFigureMaterial, {0.35f, 0.55f, 1.0f, 1}},
    {hxSampleEnemyFigureLods, hxSampleEnemyFigureMaterial, {1.0f, 0.35f, 0.3f, 1}},
    {hxSampleWitchFigureLods, hxSampleWitchFigureMaterial, {0.35f, 0.85f, 0.4f, 1}},
    {hxSampleBossFigureLods, hxSampleBossFigureMaterial, {0.3f, 0.16f, 0.38f, 1}},
};
std::string renderablePath(const Coat& coat) {
  const std::string lods = coat.lods;
  return lods.substr(0, lods.size() - 4) + ".rnd";
}

// Opaque and casting, over the textured base name: the texture once over each part.
template <size_t C>
std::vector<uint8_t> coatMaterial() {
  SetDescription f;
  f.flags = 0x1;
  f.baseName = hxSampleTexturedShaderBase;
  f.textures = {hxSampleCharacterTexture};
  f.parameters = {{"materialColor", hxConstantFloat4, 1, 0}, {"uvScaleOffset", hxConstantFloat4, 1, 16}};
  const float uvScaleOffset[4] = {1, 1, 0, 0};
  f.defaults.resize(32);
  std::memcpy(f.defaults.data(), kCoats[C].colour, 16);
  std::memcpy(f.defaults.data() + 16, uvScaleOffset, 16);
  return f.bytes();
}
template <size_t C>
std::vector<uint8_t> coatRenderable() {
  RenderableFile f;
  f.model = hxSampleCharacterModel;
  f.entries = {{0, 0, kCoats[C].material}};
  return f.bytes();
}
// Dynamic (flag 2): the figure as LOD 0 at every distance.
template <size_t C>
std::vector<uint8_t> coatLods() {
  MeshLodFile f;
  f.flags = 2;
  f.entries = {{0, 1.0e8f, renderablePath(kCoats[C])}};
  return f.bytes();
}

template <size_t C>
void addCoat(std::vector<hxSampleRow>* rows, const char* rule) {
  const Coat& coat = kCoats[C];
  rows->push_back({coat.material, "shader-set cache", "SetDescription", rule, hxSampleNameFree, coatMaterial<C>,
                   {{"texture name", hxSampleCharacterTexture, hxSampleContentStringMax},
                    {"shader-set base name", hxSampleTexturedShaderBase, 202}}});
  rows->push_back({renderablePath(coat), "renderable loader", "RenderableFile",
                   "version 2: the figure drawn with its coat", hxSampleNameFree, coatRenderable<C>, {},
                   hxSampleContentPlain, {}, {{hxSampleCharacterModel, "HX_UV0", "draws its model with a textured set"}}});
  rows->push_back({coat.lods, "skeletal mesh component (LOD table loader)", "MeshLodFile",
                   "version 1, dynamic, LOD 0 the coat's renderable at every distance", hxSampleNameFree, coatLods<C>});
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
    {"strike", hxSampleStrikeClipSeconds, false,
     [](float t, Turn* turns, float*) {
       const float f = t / hxSampleStrikeClipSeconds;
       turns[5] = {kSide, degrees(60) - degrees(120) * f};  // the right arm from back to front
       turns[2] = {kUp, degrees(20) * f};
     }},
    {"hit", hxSampleHitClipSeconds, false,
     [](float t, Turn* turns, float*) { turns[2] = {kSide, degrees(20) * std::sin(kPi * t / hxSampleHitClipSeconds)}; }},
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

std::vector<std::string> hxSampleCharacterStateNames() {
  std::vector<std::string> names;
  for (const ClipShape& c : kClips) names.push_back(c.name);
  return names;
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
  rows.push_back({hxSampleCharacterTexture + std::string("_win_d3d"), "texture cache (the figure's coats)",
                  "mippedTexture", "R8G8B8A8_UNORM_SRGB 64 x 64 with mips: grey, dark at the feet to light at the head, "
                  "a darker line every 16 texels around", hxSampleNameFree, figureTexture});
  addCoat<0>(&rows, "version 6, opaque and casting, base name the textured set: the figure's texture, "
                    "materialColor (0.35, 0.55, 1, 1) @0 (blue: the player), uvScaleOffset (1, 1, 0, 0) @16");
  addCoat<1>(&rows, "version 6, opaque and casting, base name the textured set: the figure's texture, "
                    "materialColor (1, 0.35, 0.3, 1) @0 (red: the enemy), uvScaleOffset (1, 1, 0, 0) @16");
  addCoat<2>(&rows, "version 6, opaque and casting, base name the textured set: the figure's texture, "
                    "materialColor (0.35, 0.85, 0.4, 1) @0 (green: the cut-scenes' witch), uvScaleOffset (1, 1, 0, 0) "
                    "@16");
  addCoat<3>(&rows, "version 6, opaque and casting, base name the textured set: the figure's texture, "
                    "materialColor (0.3, 0.16, 0.38, 1) @0 (dark violet: the boss), uvScaleOffset (1, 1, 0, 0) @16");
  return rows;
}
