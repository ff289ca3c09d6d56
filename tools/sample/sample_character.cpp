// The sample's characters: a six-joint figure (capsuleBody) as a skinned model with its coats
// (a gradient texture under the textured set, tinted per coat), its five clips (idle, walk,
// strike, hit, down, 30 keys a second, every joint a track), an anim tree per state, the state file
// naming them and the one-layer file the characters play; the capsules they stand in; and each
// kind's template, written from its record.
#include "tools/sample/sample_character.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/framework/component.h"
#include "engine/render/constant_buffer.h"
#include "tools/content/clip_writer.h"
#include "tools/content/image.h"
#include "tools/content/layer_writer.h"
#include "tools/content/physics_file.h"
#include "tools/content/render_files.h"
#include "tools/content/tree_writer.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_level.h"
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

std::string renderablePath(const hxSampleCoat& coat) {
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
  std::memcpy(f.defaults.data(), hxSampleCoats[C].colour, 16);
  std::memcpy(f.defaults.data() + 16, uvScaleOffset, 16);
  return f.bytes();
}
template <size_t C>
std::vector<uint8_t> coatRenderable() {
  RenderableFile f;
  f.model = hxSampleCharacterModel;
  f.entries = {{0, 0, hxSampleCoats[C].material}};
  return f.bytes();
}
// Dynamic (flag 2): the figure as LOD 0 at every distance.
template <size_t C>
std::vector<uint8_t> coatLods() {
  MeshLodFile f;
  f.flags = 2;
  f.entries = {{0, 1.0e8f, renderablePath(hxSampleCoats[C])}};
  return f.bytes();
}

template <size_t C>
void addCoat(std::vector<hxSampleRow>* rows) {
  const hxSampleCoat& coat = hxSampleCoats[C];
  const float* c = coat.colour;
  static const std::string rule = "version 6, opaque and casting, base name the textured set: the figure's texture, "
                                  "materialColor (" + hxSampleNumber(c[0]) + ", " + hxSampleNumber(c[1]) + ", " + hxSampleNumber(c[2]) +
                                  ", " + hxSampleNumber(c[3]) + ") @0 (" + coat.looks + "), uvScaleOffset (1, 1, 0, 0) @16";
  rows->push_back({coat.material, "shader-set cache", "SetDescription", rule.c_str(), hxSampleNameFree,
                   coatMaterial<C>,
                   {{"texture name", hxSampleCharacterTexture, hxSampleContentStringMax},
                    {"shader-set base name", hxSampleTexturedShaderBase, 202}}});
  rows->push_back({renderablePath(coat), "renderable loader", "RenderableFile",
                   "version 2: the figure drawn with its coat", hxSampleNameFree, coatRenderable<C>, {},
                   hxSampleContentPlain, {}, {{hxSampleCharacterModel, "HX_UV0", "draws its model with a textured set"}}});
  rows->push_back({coat.lods, "skeletal mesh component (LOD table loader)", "MeshLodFile",
                   "version 1, dynamic, LOD 0 the coat's renderable at every distance", hxSampleNameFree, coatLods<C>});
}
template <size_t... C>
void addCoats(std::vector<hxSampleRow>* rows, std::index_sequence<C...>) {
  (addCoat<C>(rows), ...);
}

// A clip's pose at time t of its length: per joint an axis and angle (identity unless set) and a
// move added to the joint's own from its parent (none unless set).
struct Turn {
  Vector3 axis;
  float angle;
};
struct ClipShape {
  const char* name;
  float length;
  bool loops;
  void (*at)(float t, Turn* turns, Vector3* moves);  // of the six joints
};
constexpr Vector3 kSide = {1, 0, 0}, kUp = {0, 1, 0};
// The fall of a figure whose health is gone, to where it lies until it stands again.
constexpr float kDownSeconds = 0.4f;
const ClipShape kClips[] = {
    {"idle", 2.0f, true,
     [](float t, Turn* turns, Vector3*) {
       const float s = std::sin(2 * kPi * t / 2);
       turns[2] = {kSide, degrees(3) * s};  // a breath on the spine
       turns[4] = {kSide, degrees(5) * s}, turns[5] = {kSide, -degrees(5) * s};
     }},
    {"walk", 1.0f, true,
     [](float t, Turn* turns, Vector3* moves) {
       const float s = std::sin(2 * kPi * t);
       moves[1].y = 0.04f * std::fabs(s);  // the pelvis rises with each step
       turns[2] = {kUp, degrees(8) * s};  // the spine twists against the arms
       turns[4] = {kSide, degrees(35) * s}, turns[5] = {kSide, -degrees(35) * s};
     }},
    {"strike", hxSampleCharacterFigure.strikeSeconds, false,
     [](float t, Turn* turns, Vector3*) {
       const float f = t / hxSampleCharacterFigure.strikeSeconds;
       turns[5] = {kSide, degrees(60) - degrees(120) * f};  // the right arm from back to front
       turns[2] = {kUp, degrees(20) * f};
     }},
    {"hit", hxSampleCharacterFigure.hitSeconds, false,
     [](float t, Turn* turns, Vector3*) {
       turns[2] = {kSide, degrees(20) * std::sin(kPi * t / hxSampleCharacterFigure.hitSeconds)};
     }},
    // The whole figure topples onto its back, ever faster, turning a quarter about its feet (the
    // root) while they rise by the body's radius and slide forward by half the figure's length:
    // it ends lying with the body's axis a radius above the floor, from its feet to the top of its
    // head centred on where it stood, so it falls on its own ground and no farther.
    {"down", kDownSeconds, false,
     [](float t, Turn* turns, Vector3* moves) {
       const float f = t / kDownSeconds, e = f * f;
       const CapsuleBodyLayout& l = layout();
       turns[0] = {kSide, -degrees(90) * e};
       moves[0] = {0, l.radius * e, 0.5f * (l.headY + l.headRadius - l.base) * e};
     }},
};

ClipWriter characterClip(const ClipShape& shape) {
  std::vector<std::string> names(std::begin(CapsuleBodyLayout::kNames), std::end(CapsuleBodyLayout::kNames));
  const std::vector<ModelFile::Joint> skeleton = capsuleSkeleton(layout());
  return ClipWriter::sampled(names, shape.length, hxSampleCharacterFigure.keysPerSecond, [&](uint16_t joint, float t) {
    Turn turns[6] = {};
    for (Turn& turn : turns) turn = {kUp, 0};
    Vector3 moves[6] = {};
    shape.at(t, turns, moves);
    const hxDualQuat& bind = skeleton[joint].local;
    const Vector3 move = {2 * bind.dual.x + moves[joint].x, 2 * bind.dual.y + moves[joint].y,
                          2 * bind.dual.z + moves[joint].z};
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
  for (const ClipShape& c : kClips) states.state(c.name, hxSampleCharacterTree(c.name), hxSampleCharacterFigure.fade);
  return states.bytes();
}
std::vector<uint8_t> layersFile() {
  LayerWriter layers;
  layers.layer(hxSampleCharacterFigure.states, 1.0f);
  return layers.bytes();
}


// ---- the capsules

const hxSampleCapsule* const kCapsules[] = {&hxSampleCharacterCapsule, &hxSampleBossCapsule};
template <size_t C>
std::vector<uint8_t> capsuleFile() {
  return hxSampleCapsulePhysics(*kCapsules[C]);
}
template <size_t C>
void addCapsule(std::vector<hxSampleRow>* rows) {
  const hxSampleCapsule& capsule = *kCapsules[C];
  static const std::string rule = "kind 2: a controller over a capsule ghost of radius " + hxSampleNumber(capsule.radius) +
                                  " and straight part " + hxSampleNumber(capsule.height);
  rows->push_back({capsule.physics, "physics engine (character)", "PhysicsFile", rule.c_str(), hxSampleNameFree,
                   capsuleFile<C>});
}
template <size_t... C>
void addCapsules(std::vector<hxSampleRow>* rows, std::index_sequence<C...>) {
  (addCapsule<C>(rows), ...);
}

// ---- the kinds

// The attribute blocks in file order: the camera's, then the kind's own.
std::vector<hxSampleAttribute> blocksOf(const hxSampleCharacterKind& kind) {
  std::vector<hxSampleAttribute> blocks;
  const hxSampleCameraBlocks& c = kind.camera;
  if (c.present) {
    blocks.push_back({"cmRd", c.radius});
    if (c.framed) blocks.push_back({"cmWg", c.weight});
    blocks.push_back({"cmHg", c.height});
    if (c.framed) blocks.push_back({"cmUp", c.up});
  }
  for (const hxSampleAttribute& a : kind.attributes)
    if (a.tag) blocks.push_back(a);
  return blocks;
}

std::vector<hxSampleFigureSound> soundsOf(const hxSampleCharacterKind& kind) {
  std::vector<hxSampleFigureSound> sounds;
  for (const hxSampleFigureSound& s : kind.sounds)
    if (s.tag) sounds.push_back(s);
  return sounds;
}

// A script's class: its file's name without the extension.
std::string classOf(const char* script) {
  const std::string path = script;
  const size_t slash = path.rfind('/') + 1;
  return path.substr(slash, path.rfind('.') - slash);
}

// Heard fully within 10 m (the fight's camera stands nearer) and out to 80 m.
constexpr float kDistanceScale = 10.0f;
// The game's one-shot sounds: submix group 1, the end notification (with the automatic release
// the scripts ask for, a one-shot that is destroyed when it ends), priority 0x8000.
constexpr uint32_t kSoundGroup = 1, kSoundPriority = 0x8000;

// The components in file order, each with its tag and type, and the files it names.
struct Part {
  EntFile::Component component;
  std::vector<hxSampleFieldName> names;
  std::string says;  // for the manifest
};
std::vector<Part> partsOf(const hxSampleCharacterKind& kind) {
  const auto path = [](const char* p) { return hxSampleFieldName{"path", p, hxSampleContentStringMax}; };
  std::vector<Part> parts;
  if (kind.tree)
    parts.push_back({{TypeBehaviorTree, tag("scpt"),
                      {EntFile::text(kind.tree), EntFile::text(kind.layout), EntFile::text(kind.script)}},
                     {path(kind.tree), path(kind.layout), path(kind.script)},
                     "BehaviorTree (its tree, layout and " + classOf(kind.script) + ")"});
  else if (kind.script)
    parts.push_back({{TypeScript, tag("scpt"), {EntFile::text(kind.script)}}, {path(kind.script)},
                     "Script (" + classOf(kind.script) + ")"});
  if (kind.capsule)
    parts.push_back({{TypePhysicsCharacter, tag("phys"), {EntFile::text(kind.capsule->physics)}},
                     {path(kind.capsule->physics)}, "PhysicsCharacter"});
  EntFile figure;
  hxSampleAddFigure(&figure, kind.coat->lods);
  parts.push_back({figure.components[0], {path(hxSampleCharacterLayers)}, "AnimLayers"});
  parts.push_back(
      {figure.components[1], {path(kind.coat->lods)}, std::string("SkeletalMesh (") + kind.coat->looks + ")"});
  if (kind.hitEffect)
    parts.push_back({hxSampleEffectComponent("hitf", kind.hitEffect, false), {path(kind.hitEffect)},
                     "the hit ParticleEffect hitf (off)"});
  for (const hxSampleFigureSound& s : soundsOf(kind))
    parts.push_back({{TypeAudioEmitterInfo, tag(s.tag),
                      {EntFile::text(s.path), hxSampleReal(kDistanceScale), hxSampleWord(0), hxSampleReal(0),
                       hxSampleReal(0), hxSampleWord(0), hxSampleWord(kSoundGroup), hxSampleWord(1),
                       hxSampleWord(kSoundPriority)}},
                     {{"sound path", s.path, hxSampleContentStringMax}},
                     std::string("AudioEmitterInfo ") + s.tag});
  return parts;
}

template <size_t K>
std::vector<uint8_t> kindTemplate() {
  return hxSampleCharacterTemplateBytes(hxSampleCharacterKinds[K]);
}
template <size_t K>
std::string kindFault() {
  return hxSampleCharacterKindFault(hxSampleCharacterKinds[K]);
}
template <size_t K>
hxSampleFacts kindFacts() {
  const hxSampleCharacterKind& kind = hxSampleCharacterKinds[K];
  hxSampleFacts facts;
  for (const Part& p : partsOf(kind))
    facts.components.push_back({p.component.tag, p.component.type,
                                p.component.type == TypeAnimLayers ? hxSampleCharacterStateNames()
                                                                   : std::vector<std::string>{}});
  for (const hxSampleAttribute& a : blocksOf(kind)) facts.attributes.push_back(a.tag);
  return facts;
}
template <size_t K>
void addKind(std::vector<hxSampleRow>* rows) {
  const hxSampleCharacterKind& kind = hxSampleCharacterKinds[K];
  std::vector<std::string> tags;
  for (const hxSampleAttribute& a : blocksOf(kind)) tags.push_back(a.tag);
  std::vector<hxSampleFieldName> names;
  std::string says;
  for (const std::string& t : tags) says += (says.empty() ? "" : ", ") + t;
  says += ";";
  for (const Part& p : partsOf(kind)) {
    names.insert(names.end(), p.names.begin(), p.names.end());
    says += " " + p.says + ",";
  }
  static const std::string rule = says.substr(0, says.size() - 1);
  hxSampleRow row{kind.templatePath, kind.loader, "EntFile", rule.c_str(), hxSampleNameFree, kindTemplate<K>, names,
                  kind.content, tags};
  row.facts = kindFacts<K>;
  row.fault = kindFault<K>;
  rows->push_back(row);
}
template <size_t... K>
void addKinds(std::vector<hxSampleRow>* rows, std::index_sequence<K...>) {
  (addKind<K>(rows), ...);
}

}  // namespace

hxSampleFigureReach hxSampleFigureBounds() {
  const CapsuleBodyLayout& l = layout();
  return {l.shoulderX + l.armRadius, l.radius, l.base, l.headY + l.headRadius, l.headY, l.headRadius,
          l.shoulderY - l.armLength - l.armRadius};
}

std::string hxSampleCharacterClip(const char* name) {
  return std::string("action/anim/sample_character/") + name + ".clip";
}
std::string hxSampleCharacterTree(const char* name) {
  return std::string("action/anim/sample_character/") + name + ".tree";
}

const hxSampleCharacterKind& hxSampleUnknownCharacter(std::string_view handle) {
  std::fprintf(stderr, "hxsample: no character kind is named \"%.*s\"\n", int(handle.size()), handle.data());
  std::abort();
}

std::vector<uint8_t> hxSampleCapsulePhysics(const hxSampleCapsule& capsule) {
  return physicsCharacterFile(physicsPrimitive(10, capsule.radius, capsule.height)).bytes();
}

void hxSampleAddFigure(EntFile* f, const char* lods) {
  f->components.push_back({TypeAnimLayers, tag("anim"), {EntFile::text(hxSampleCharacterLayers), hxSampleWord(0)}});
  f->components.push_back({TypeSkeletalMesh, tag("mesh"), {EntFile::text(lods), hxSampleWord(1), hxSampleWord(0)}});
}

std::string hxSampleCharacterKindFault(const hxSampleCharacterKind& kind) {
  // A figure posed where it stands (the shop's minion rising through the floor) never turns; one
  // that walks or fights does, and its strikes wait for it to face their target.
  const bool driven = kind.script || kind.tree;
  const bool moves = kind.camera.framed || kind.capsule;
  if (!driven || !moves || kind.turnRate > 0) return "";
  char rate[32];
  std::snprintf(rate, sizeof(rate), "%g", double(kind.turnRate));
  return std::string("the character kind \"") + kind.handle + "\" has no turn rate above 0 (turnRate " + rate +
         "): every strike waits until its figure faces its target, so it would stand and never swing";
}

std::vector<uint8_t> hxSampleCharacterTemplateBytes(const hxSampleCharacterKind& kind) {
  EntFile f;
  for (const hxSampleAttribute& a : blocksOf(kind)) f.blocks.push_back(hxSampleF32Block(a.tag, a.value));
  for (const Part& p : partsOf(kind)) f.components.push_back(p.component);
  return f.bytes();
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
      {hxSampleCharacterFigure.states, animLoader, "StateWriter", "idle (default), walk, strike, hit, down; fade 0.15 s",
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
  add(4, clipFile<4>, treeFile<4>);
  rows.push_back({hxSampleCharacterTexture + std::string("_win_d3d"), "texture cache (the figure's coats)",
                  "mippedTexture", "R8G8B8A8_UNORM_SRGB 64 x 64 with mips: grey, dark at the feet to light at the head, "
                  "a darker line every 16 texels around", hxSampleNameFree, figureTexture});
  addCoats(&rows, std::make_index_sequence<std::size(hxSampleCoats)>());
  addCapsules(&rows, std::make_index_sequence<std::size(kCapsules)>());
  addKinds(&rows, std::make_index_sequence<std::size(hxSampleCharacterKinds)>());
  return rows;
}
