/*
 * Builds the seed inputs for the fuzz harnesses and the files those seeds refer to. fuzzSeeds maps
 * each reader name in kFuzzReaders to named byte buffers made with the content writers: entities,
 * levels, sequences, textures, shaders, models, renderables, animation, behaviour trees, sounds,
 * saves, scripts and script-call lists. Several seeds are copies of a rich file with one value
 * pushed out of range. The fuzz*Files functions return files keyed by drive path. Seeds name those
 * paths: layers name states, states name trees, trees name clips, and renderables and effects name
 * models, sets and textures. Those functions must therefore produce exactly the paths the seed
 * builders spell.
 */
#include "fuzz/seeds.h"

#include "action/data/save_game.h"
#include "engine/core/save_file.h"
#include "engine/core/script_registry.h"
#include "engine/framework/entity.h"
#include "engine/framework/level.h"
#include "engine/framework/level_resource_cache.h"
#include "engine/render/texture_cache.h"
#include "tools/content/save_payloads.h"
#include "tools/content/clip_writer.h"
#include "tools/content/audio_files.h"
#include "tools/content/layer_writer.h"
#include "tools/content/tree_writer.h"
#include "tools/content/framework_files.h"
#include "tools/content/effect_writer.h"
#include "tools/content/physics_file.h"
#include "tools/content/render_files.h"
#include "tools/content/shader_container.h"
#include "tools/content/bt_writer.h"
#include "platform/sound/sound.h"

#include <cmath>

// One entry per harness, and each has a branch in fuzzSeeds. A name added here without a branch
// gets no seeds, because fuzzSeeds falls through to an empty list.
const char* const kFuzzReaders[31] = {"entity_template", "level",         "sequence",      "point_list",
                                      "probe_grid",      "texture",       "shader_file",   "shader_set",
                                      "shader_set_list", "save_file",     "virtual_path",  "script_chunk",
                                      "anim_clip",       "behavior_tree", "blackboard_layout",
                                      "game_save",       "settings",      "model",         "renderable",
                                      "mesh_lod",        "physics_definition", "anim_tree",
                                      "anim_states",     "anim_layers",   "particle_effect",
                                      "sound_file",      "music_file",    "text",          "shader_container",
                                      "sound_format",    "script_api"};

// The list file that renderables() gives every renderable. renderableInput appends its bytes only
// for version 1.
const char kFuzzListFile[] = "engine/fuzz/input.lst";
// The effect seeds name this path bare, while fuzzParticleEffectFiles stores the texture under
// this path plus "_win_d3d".
const char kFuzzEffectTexture[] = "engine/t/spark.tex";
// The same path fuzzModelFiles writes richModel(2) to, so an effect naming it finds a model with
// joints and meshes.
const char kFuzzEffectModel[] = "engine/fuzz/a.mdl";
// Matches "over.layers" from animLayers(), which fuzzParticleEffectFiles puts under engine/anim/.
const char kFuzzEffectLayers[] = "engine/anim/over.layers";
// A Lua class whose node methods all succeed and which runs no work. canExecute and onEnter return
// true, and onChildExit hands the child's status back unchanged. execute returns 2 until time
// exceeds 2 and returns 1 from then on. For example, it returns 2 at time 1.5 and 1 at time 2.5.
const char kFuzzNodeClass[] =
    "FuzzNode = {}\nFuzzNode.__index = FuzzNode\n"
    "function FuzzNode:new() return setmetatable({}, FuzzNode) end\n"
    "function FuzzNode:init() end\nfunction FuzzNode:release() end\n"
    "function FuzzNode:canExecute() return true end\n"
    "function FuzzNode:onEnter() return true end\nfunction FuzzNode:onExit() end\n"
    "function FuzzNode:onChildExit(data, time, child, status) return status end\n"
    "function FuzzNode:execute(data, time) if time > 2 then return 1 end return 2 end\n";

namespace {

// Fills the bytes with first, first+1, first+2 and so on, wrapping past 255 through the uint8_t
// cast. For example, filled(0, 4) gives 0 1 2 3 and filled('x', 8) gives 'x' through 0x7F. A count
// of zero gives an empty vector.
std::vector<uint8_t> filled(uint8_t first, size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(first + i);
  return bytes;
}

// Copies the characters without a terminating zero. The seed's length is therefore the string's
// length, and embedded escapes such as "\x01" survive as single bytes.
std::vector<uint8_t> text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// plain carries only one f32 attribute. rich copies plain, then adds a string name attribute, a
// skeletal-mesh component with a text and a number property, and a child at the identity
// transform. The reader therefore walks every section of the template at least once.
std::vector<FuzzSeed> entityTemplates() {
  EntFile plain;
  plain.blocks.push_back({AttributeF32, tag("spd_"), filled(0, 4)});
  EntFile rich = plain;
  rich.blocks.push_back({AttributeString, hxTagName, filled('x', 8), 64});
  rich.components.push_back({TypeSkeletalMesh, tag("cmpA"), {EntFile::text("x"), EntFile::number(1, 2)}});
  rich.children.push_back({hxMatrix4x4Identity(), "j", "pkg/leaf.ent"});
  return {{"plain.ent", plain.bytes()}, {"rich.ent", rich.bytes()}};
}

// Makes one seed per format version, 1 to 3, each named after its version. Every later version
// adds the fields only it carries, so each version's reading branch has data. The group "all"
// lists both entries by index, 0 and 1.
std::vector<FuzzSeed> levels() {
  std::vector<FuzzSeed> seeds;
  for (uint32_t version : {1u, 2u, 3u}) {
    LvlFile lvl;
    lvl.version = version;
    lvl.entries.push_back({"pkg/box.ent", "a", LevelEntryAddToWorld, translation(1, 2, 3), {}, {}});
    lvl.entries.push_back({"pkg/plain.ent", "b", 0, translation(4, 5, 6), {}, {}});
    lvl.groups.push_back({"all", {0, 1}});
    lvl.sequences.push_back({"pkg/walk.seq", "walk"});
    // Version 2 adds light-map names, and on the first entry an attribute and a string component
    // property.
    if (version >= 2) {
      lvl.lightMapTextures = {"lm0_a", "lm0_b"};
      lvl.entries[0].attributes.push_back({tag("spd_"), AttributeF32, filled(0, 4)});
      lvl.entries[0].components.push_back(LvlFile::text(tag("cmpA"), TypeSkeletalMesh, PropertyString, "mesh"));
    }
    // Version 3 adds a static-object count of 2 and one cell whose first list holds both entry
    // indices.
    if (version >= 3) {
      lvl.staticObjects = 2;
      lvl.cells.resize(1);
      lvl.cells[0].lists[0] = {0, 1};
    }
    seeds.push_back({"v" + std::to_string(version) + ".lvl", lvl.bytes()});
  }
  return seeds;
}

// Both versions of richSequence, plus a looping copy of the version 2 sequence with an extra key,
// event and event data.
std::vector<FuzzSeed> sequences() {
  std::vector<FuzzSeed> seeds;
  for (uint32_t version : {1u, 2u}) {
    SeqFile s = richSequence(version);
    seeds.push_back({"v" + std::to_string(version) + ".seq", s.bytes()});
  }
  // Looping, with a channel moving back from its curve to a step and a show-entity event.
  SeqFile loop = richSequence(2);
  loop.flags |= SequenceFlagLoop;
  loop.keys.push_back({0, 3.0f, 0, KeyStep, 2.0f});
  loop.events.push_back({1.5f, 0});
  loop.eventData.push_back({0, 0});
  loop.eventData.push_back({1});
  // Nine more single-value records follow the two above, giving eleven event-data records in all
  // past those richSequence already holds.
  for (int i = 0; i < 9; ++i) loop.eventData.push_back({0});
  seeds.push_back({"loop.seq", loop.bytes()});
  return seeds;
}

// Covers a mip chain, a version 3 cube with six faces, a BC1 texture 8 by 6, and the two 16-bit
// packed formats. The height of 6 is not a multiple of the 4-pixel block BC1 uses.
std::vector<FuzzSeed> textures() {
  std::vector<FuzzSeed> seeds;
  TextureFile mips = TextureFile::laidOut(hxTextureKind2D, 4, 4, 3, 1, hxGpuFormatR8G8B8A8Unorm, 4);
  seeds.push_back({"mips.tex", mips.bytes()});
  TextureFile cube = TextureFile::laidOut(hxTextureKindCube, 2, 2, 2, 6, hxGpuFormatR8G8B8A8Unorm);
  cube.version = 3;
  seeds.push_back({"cube-v3.tex", cube.bytes()});
  seeds.push_back({"bc1.tex", TextureFile::laidOut(hxTextureKind2D, 8, 6, 2, 1, hxGpuFormatBc1Unorm).bytes()});
  seeds.push_back({"565.tex", TextureFile::laidOut(hxTextureKind2D, 2, 2, 2, 1, hxGpuFormatB5G6R5Unorm, 2).bytes()});
  seeds.push_back({"5551.tex", TextureFile::laidOut(hxTextureKind2D, 3, 1, 1, 2, hxGpuFormatB5G5R5A1Unorm).bytes()});
  return seeds;
}

// Names one texture and two parameters, with 32 default bytes counting up from 1. Its baseName
// matches the base under which fuzzShaderSetFiles writes one shader per vertex suffix and pixel
// variant, so a set loaded from the drive finds its shaders.
SetDescription richDescription() {
  SetDescription d;
  d.textures = {"engine/t/albedo.tex"};
  d.parameters = {{"tint", 3, 4, 0}, {"gloss", 0, 1, 16}};
  d.defaults = filled(1, 32);
  d.baseName = "engine/shaders/a";
  return d;
}

// A model with everything a reader walks: two skeletons, a plain, an attached, a skinned and a
// two-stream mesh, named transforms.
ModelFile richModel(uint32_t version) {
  // Skeleton 0 holds a root and a child named "child" at (1, 2, 3), and skeleton 1 holds a root
  // alone. The attached mesh hangs from joint 1 of skeleton 0, which is that child. Effect
  // emitters attach to "child" by name.
  ModelFile f;
  f.version = version;
  ModelFile::Joint root, child;
  child.local = jointAt(1, 2, 3);
  child.name = "child";
  f.skeletons = {{root, child}, {root}};
  ModelFile::Mesh attached;
  attached.attachSkeleton = 0;
  attached.attachJoint = 1;
  ModelFile::Mesh skinned = ModelFile::skinnedMesh();
  skinned.skinSkeleton = 1;
  skinned.indexFormat = 42;
  // Twelve zero index bytes, all naming vertex 0.
  skinned.indices = std::vector<uint8_t>(12, 0);
  f.meshes = {ModelFile::Mesh{}, attached, skinned, ModelFile::twoStreamMesh()};
  f.transforms = {{hxMatrix4x4Identity(), "hand"}};
  return f;
}

// The rich model in both versions, and the faults the corner reader and the range checks meet:
// a vertex index past its stream, a part index range past the index data, a stream offset past
// its stream, a triangle of a skinned mesh on a joint past its skeleton.
std::vector<FuzzSeed> modelSeeds() {
  ModelFile outside = richModel(2);
  // Each fault is applied to its own fresh copy of richModel(2), so every seed carries exactly one
  // bad value.
  outside.meshes[0].indices = {0, 0, 1, 0, 200, 0};
  ModelFile range = richModel(2);
  range.meshes[0].parts[0].indexCount = 6;
  ModelFile offset = richModel(2);
  offset.meshes[3].parts[1].vertexOffsets = {40, 4};
  ModelFile joint = richModel(2);
  joint.meshes[2].streams[0].data.assign(96, 0);
  joint.meshes[2].streams[0].data[12] = 9;  // vertex 0's first joint index
  return {{"v2.mdl", richModel(2).bytes()},     {"v1.mdl", richModel(1).bytes()},
          {"outside.mdl", outside.bytes()},     {"range.mdl", range.bytes()},
          {"offset.mdl", offset.bytes()},       {"joint.mdl", joint.bytes()}};
}

// The entries of every part of richModel, naming the set on the drive and one that is missing.
std::vector<ListEntry> richModelList() {
  return {{1, 0, "engine/shaders/a.set"}, {2, 0, "engine/shaders/a.set"}, {3, 0, "engine/shaders/missing.set"},
          {4, 1, "engine/shaders/a.set"}, {5, 0, "engine/shaders/a.set"}};
}

// The renderable harness's input: the description's length, the description, the list file.
std::vector<uint8_t> renderableInput(const RenderableFile& r) {
  // The layout is a u32 byte count, then the description. For version 1 only, the list file's
  // bytes follow. A 40-byte version 2 description, for example, gives 44 bytes; the same
  // description at version 1 gives 44 plus the list's length. The count lets the harness split
  // description from list.
  const std::vector<uint8_t> description = r.bytes();
  ByteWriter w;
  w.u32(uint32_t(description.size())).raw(description.data(), description.size());
  if (r.version == 1) {
    const std::vector<uint8_t> list = r.listFileBytes();
    w.raw(list.data(), list.size());
  }
  return w.take();
}

// The three versions share the model path, the list file and richModelList's entries, so the seeds
// differ only in version, and version 1 also carries the list bytes.
std::vector<FuzzSeed> renderables() {
  std::vector<FuzzSeed> seeds;
  for (uint32_t version : {1u, 2u, 3u}) {
    RenderableFile r;
    r.version = version;
    r.model = "engine/fuzz/a.mdl";
    r.listFile = kFuzzListFile;
    r.entries = richModelList();
    seeds.push_back({"v" + std::to_string(version) + ".rnd", renderableInput(r)});
  }
  return seeds;
}

// Every entry names a.rnd or b.rnd, both of which fuzzModelFiles writes. The version 2 entries
// repeat the first field's value 1 across two entries.
std::vector<FuzzSeed> meshLods() {
  MeshLodFile v1;
  v1.entries = {{0, 4.0f, "engine/fuzz/a.rnd"}, {2, 16.0f, "engine/fuzz/b.rnd"}, {3, 64.0f, "engine/fuzz/a.rnd"}};
  MeshLodFile v2 = v1;
  v2.version = 2;
  v2.entries = {{1, 9.0f, "engine/fuzz/b.rnd"}, {1, 10.0f, "engine/fuzz/a.rnd"}, {5, 1.0f, "engine/fuzz/a.rnd"}};
  return {{"v1.lod", v1.bytes()}, {"v2.lod", v2.bytes()}};
}

std::vector<FuzzSeed> saveFiles() {
  // The engine's own framing; the harness's first byte says which copies the rest becomes.
  std::vector<FuzzSeed> seeds;
  // Twenty-four payload bytes counting from 7.
  const std::vector<uint8_t> payload = filled(7, 24);
  for (uint8_t copies : {1, 2, 3}) {
    ByteWriter w;
    // Each seed is one copies byte, then the engine's head and version words, the payload and the
    // end word. That is 1 + 4 + 4 + 24 + 4 = 37 bytes.
    w.u8(copies).u32(hxSaveFileHead).u32(hxSaveFileVersion).raw(payload.data(), payload.size()).u32(hxSaveFileEnd);
    seeds.push_back({"copies" + std::to_string(copies) + ".sav", w.take()});
  }
  return seeds;
}

std::vector<FuzzSeed> animClips() {
  // Each inner list given to laidOut becomes one track's key times, so notified has a three-key
  // and a two-key track plus two notifies.
  ClipWriter notified = ClipWriter::laidOut({{0.0f, 0.5f, 1.0f}, {0.0f, 1.0f}});
  notified.notifies = {{0.25f, hxFourCC("step")}, {0.75f, hxFourCC("land")}};
  ClipWriter unpadded = ClipWriter::laidOut({{0.0f, 0.5f, 1.0f}});
  unpadded.layout = 1;
  return {{"notified.clip", notified.bytes()},
          {"unpadded.clip", unpadded.bytes()},
          {"static.clip", ClipWriter::laidOut({{0.0f}, {0.0f}, {0.0f}}).bytes()},
          {"four-tracks.clip", ClipWriter::laidOut({{0.0f, 0.3f, 0.6f, 1.0f}, {0.0f, 0.5f, 1.0f}, {0.0f, 1.0f}, {0.0f}}).bytes()}};
}

std::vector<FuzzSeed> animTrees();

// State files over the tree seeds, which fuzzAnimLayerFiles() puts under engine/anim/. The
// first state's first clip names every joint of its set, as a layer needs.
std::vector<FuzzSeed> animStates() {
  // The state files point at tree paths under engine/anim/, which exist only once
  // fuzzAnimLayerFiles has written animTrees' output there. defaultState 1 selects "walk", the
  // second state added.
  StateWriter three;
  three.state("still", "engine/anim/single.tree", 0.0f).state("walk", "engine/anim/lerps.tree", 0.5f)
      .state("run", "engine/anim/directional.tree", 0.25f);
  three.defaultState = 1;
  StateWriter one;
  one.state("only", "engine/anim/additive.tree", 1.0f);
  return {{"three.states", three.bytes()}, {"one.states", one.bytes()}};
}

std::vector<FuzzSeed> animLayers() {
  // Layers refer to the state seeds by their engine/anim/ paths. The harness therefore needs
  // fuzzAnimLayerFiles' output on the drive for these references to resolve.
  LayerWriter over;
  over.layer("engine/anim/three.states", 1.0f).layer("engine/anim/one.states", 0.5f, 0);
  LayerWriter additive;
  additive.layer("engine/anim/one.states", 0.0f).layer("engine/anim/three.states", 1.0f, 1)
      .layer("engine/anim/three.states", 2.0f, 0);
  LayerWriter single;
  single.layer("engine/anim/three.states", 1.0f);
  return {{"over.layers", over.bytes()}, {"additive.layers", additive.bytes()}, {"single.layers", single.bytes()}};
}

std::vector<FuzzSeed> animTrees() {
  // Every clip path named here is one that fuzzAnimTreeClips writes. The single tree uses
  // four.clip, whose four tracks cover the joints a layer's first state needs.
  TreeWriter lerps;
  lerps.clips = {"engine/anim/walk.clip", "engine/anim/run.clip"};
  lerps.blend("mix", 3, 1, 2, 0.5f).clip("walk", 0).clip("run", 1, false, 2.0f);
  TreeWriter additive;
  additive.clips = {"engine/anim/walk.clip", "engine/anim/still.clip"};
  additive.blend("add", 5, 1, 3, 1.5f).offset("later", 2, 0.5f).clip("walk", 0).clip("still", 1);
  TreeWriter directional;
  directional.clips = {"engine/anim/walk.clip", "engine/anim/run.clip", "engine/anim/still.clip"};
  directional.directional("move", 7, {1, 2, 3, 3, 4}, 0.5f, -0.25f).clip("f", 0).clip("b", 1).clip("s", 2)
      .blend("c", 2, 1, 2, 0.25f);
  TreeWriter single;
  single.clips = {"engine/anim/four.clip"};
  single.clip("only", 0, false);
  return {{"lerps.tree", lerps.bytes()},
          {"additive.tree", additive.bytes()},
          {"directional.tree", directional.bytes()},
          {"single.tree", single.bytes()}};
}

std::vector<FuzzSeed> behaviorTrees() {
  const uint32_t a = hxFourCC("a"), b = hxFourCC("b");
  // The second field of each node is its parent index, and the third lists its children. The two
  // must agree, as in composites.bt, where node 1 has parent 0 and children 2 to 4, each of which
  // has parent 1.
  std::vector<BtNode> decorators = {{"CompositeSequence", kBtRoot}};
  const std::vector<BtNode> kinds = {
      {"DecoratorAngleCheck", 0, {}, {btBits(0.5f), a, b, a}}, {"DecoratorDistanceCheck", 0, {}, {btBits(2), a, b}},
      {"DecoratorOnRightSideCheck", 0, {}, {a, b, a}},           {"DecoratorAboveDis", 0, {}, {a, b, btBits(1)}},
      {"DecoratorRangeCheck", 0, {}, {btBits(1), btBits(3), a, b}}, {"DecoratorRandom", 0, {}, {btBits(0.5f)}},
      {"DecoratorBool", 0, {}, {a}},                              {"DecoratorNot", 0},
      {"DecoratorNegate", 0},                                     {"DecoratorCoolDown", 0, {}, {btBits(0)}},
      {"DecoratorLoopInf", 0},                                    {"DecoratorLoopN", 0, {}, {2}},
      {"DecoratorLoopExec", 0, {}, {btBits(1)}}};
  // Each decorator kind goes under the root with one TaskForceSuccess child. For the first kind,
  // at is 1, so the decorator is node 1, its child is node 2, and that child's parent is 1. The
  // next kind starts at 3. The thirteen kinds give 27 nodes in all.
  for (const BtNode& kind : kinds) {
    const uint32_t at = uint32_t(decorators.size());
    decorators[0].children.push_back(at);
    decorators.push_back(kind);
    decorators.back().children = {at + 1};
    decorators.push_back({"TaskForceSuccess", at});
  }
  return {
      {"composites.bt", writeBtTree({{"CompositeSelector", kBtRoot, {1}},
                                     {"CompositeSequence", 0, {2, 3, 4}},
                                     {"TaskWait", 1, {}, {btBits(0.5f)}},
                                     {"TaskForceSuccess", 1},
                                     {"CompositeRandomSelector", 1, {5, 6}, {1, 3}},
                                     {"TaskForceFail", 4},
                                     {"TaskRandomWait", 4, {}, {a, b}}})},
      {"parallels.bt", writeBtTree({{"CompositeParallelOverride", kBtRoot, {1, 2}},
                                    {"CompositeParallelAll", 0, {3, 4}},
                                    {"CompositeParallelAny", 0, {5, 6}},
                                    {"TaskWait", 1, {}, {btBits(1)}},
                                    {"TaskForceSuccess", 1},
                                    {"CompositeParallel", 2, {7}},
                                    {"TaskForceAbort", 2},
                                    {"TaskForceFail", 5}})},
      {"decorators.bt", writeBtTree(decorators)},
      {"script.bt", writeBtTree({{"CompositeSequence", kBtRoot, {1, 3}},
                                 {"DecoratorScript", 0, {2}, btScriptData("engine/FuzzNode.lua")},
                                 {"TaskScript", 1, {}, btScriptData("engine/FuzzNode.lua")},
                                 {"TaskScript", 0, {}, btScriptData("engine/Missing.lua")}})},
  };
}

// Lists of calls (fuzz/script_api.cpp): each seed walks 64 functions in turn, the whole list over
// the seeds, each given the live object it takes first and up to three more arguments: live or
// destroyed objects of kinds spread over the list, or values of the rest of the pool. Every third
// call is made inside a coroutine.
std::vector<FuzzSeed> scriptApiCalls() {
  // An argument byte below this value picks an object: kind = byte / 2, and the low bit chooses
  // the live or destroyed one. Bytes from this value up to 255 pick from the value pool. This
  // requires 2 * hxScriptKindCount below 256, or the modulus below would wrap.
  constexpr uint32_t kObjectBytes = 2 * hxScriptKindCount;
  std::vector<FuzzSeed> seeds;
  // With 24 seeds of 64 calls, function indices 0 to 1535 are written high byte first. Any index
  // past the bound list is left to the harness.
  for (uint32_t s = 0; s < 24; ++s) {
    std::vector<uint8_t> bytes;
    for (uint32_t k = 0; k < 64; ++k) {
      const uint32_t function = s * 64 + k;
      // Argument counts cycle through 1 to 4, offset by the seed number, so each count falls on
      // different functions in different seeds.
      const uint32_t count = 1 + (k + s) % 4;
      // The first byte is 2, or 3 when k is a multiple of 3.
      bytes.push_back(uint8_t(2 | (k % 3 == 0)));
      bytes.push_back(uint8_t(function >> 8));
      bytes.push_back(uint8_t(function));
      bytes.push_back(uint8_t(count));
      bytes.push_back(0);  // replaced by the first kind's live object
      for (uint32_t j = 1; j < count; ++j) {
        const uint32_t pick = k * 37 + j * 101 + s * 13;
        // Odd positions get an object byte and even positions a pool byte. For s = 0 and k = 0,
        // position 2 uses pick 202 and writes kObjectBytes + 202 % (256 − kObjectBytes). The
        // multipliers 37, 101 and 13 spread the choices across calls and seeds.
        bytes.push_back(uint8_t(j % 2 ? (pick % hxScriptKindCount) * 2 + (pick / 7) % 2
                                      : kObjectBytes + pick % (256 - kObjectBytes)));
      }
    }
    seeds.push_back({"calls" + std::to_string(s), bytes});
  }
  return seeds;
}

std::vector<FuzzSeed> blackboardLayouts() {
  // Each layout lists named offsets and a total size. The empty layout has no entries and a size
  // of 0.
  return {{"two.bbl", writeBtLayout({{"a", 16}, {"b", 28}}, 40)},
          {"empty.bbl", writeBtLayout({}, 0)},
          {"mixed.bbl", writeBtLayout({{"pos", 32}, {"flag", 44}, {"min", 48}, {"max", 52}}, 64)}};
}

// Containers of both stages with every row kind, as the shader compiler writes them.
std::vector<FuzzSeed> shaderContainers() {
  // The vertex container has three inputs, two blocks and one texture pair. The pixel container
  // has one block and three pairs, one of them with no sampler. The "plain" seed is a
  // default-constructed container, so the reader also sees one with no rows.
  ShaderContainer vertex;
  vertex.inputs = {{"HX_POSITION", 0, 0, 3, hxGpuShaderInputFloat}, {"HX_UV", 1, 1, 2, hxGpuShaderInputFloat},
                   {"HX_JOINT_IDX", 0, 2, 4, hxGpuShaderInputUint}};
  vertex.blocks = {{2, 2, 416}, {3, 3, 384}};
  vertex.pairs = {{4, 0, 0, hxGpuShaderTexture2D}};
  vertex.glsl = "#version 450\nlayout(location = 0) in vec3 p;\nvoid main() { gl_Position = vec4(p, 1.0); }\n";
  ShaderContainer pixel;
  pixel.stage = hxGpuStagePixel;
  pixel.blocks = {{10, 24, 16}};
  pixel.pairs = {{1, 2, 16, hxGpuShaderTextureCube | hxGpuShaderComparison},
                 {15, 3, 17, hxGpuShaderTexture2D},
                 {16, hxGpuShaderNoSampler, 18, hxGpuShaderTexture2DArray}};
  return {{"vertex", vertex.bytes()}, {"pixel", pixel.bytes()}, {"plain", ShaderContainer{}.bytes()}};
}

std::vector<FuzzSeed> soundFiles() {
  // stereo8 overrides four defaults at once. badBits differs from the default file only in its
  // 24-bit sample size.
  AdoFile stereo8;
  stereo8.channels = 2;
  stereo8.bits = 8;
  stereo8.countDelta = -4;
  stereo8.trailing = 3;
  AdoFile badBits;
  badBits.bits = 24;
  return {{"mono16.ado", AdoFile{}.bytes()}, {"stereo8.ado", stereo8.bytes()}, {"bits24.ado", badBits.bytes()}};
}

std::vector<FuzzSeed> musicFiles() {
  BgmFile adpcm;
  // Channels, rate and block size are given in that order, with 1024 data bytes of 0x11 for the
  // decoder to read as blocks.
  adpcm.format = BgmFile::adpcmFormat(2, 22050, 512);
  adpcm.data.assign(1024, 0x11);
  BgmFile mono8;
  mono8.format = BgmFile::pcmFormat(1, 11025, 8);
  BgmFile badAlign;
  // The fourth and fifth arguments go beyond the three that the other formats pass. The seed name
  // records the resulting block alignment of 3.
  badAlign.format = BgmFile::pcmFormat(2, 22050, 16, 1, 3);
  return {{"pcm16.bgm_win", BgmFile{}.bytes()},
          {"adpcm.bgm_win", adpcm.bytes()},
          {"mono8.bgm_win", mono8.bytes()},
          {"align3.bgm_win", badAlign.bytes()}};
}

// Samples of a slow sine, frames x channels interleaved, the right channel half the left.
std::vector<int16_t> sine(uint32_t frames, uint32_t channels) {
  std::vector<int16_t> samples;
  for (uint32_t i = 0; i < frames; ++i)
    for (uint32_t c = 0; c < channels; ++c)
      samples.push_back(int16_t(std::lround(12000.0 * std::sin(i * 0.2) / (c + 1))));
  return samples;
}

std::vector<uint8_t> pcm16(const std::vector<int16_t>& samples) {
  ByteWriter w;
  // Each sample goes through ByteWriter's u16, which fixes the byte order, and the sign bit is
  // kept by the cast.
  for (int16_t s : samples) w.u16(uint16_t(s));
  return w.take();
}

std::vector<uint8_t> adpcm(uint32_t frames, uint32_t channels, uint32_t blockAlign) {
  const std::vector<int16_t> samples = sine(frames, channels);
  // Encodes the same sine as pcm16 would, so the ADPCM seeds decode to a known waveform.
  return hxTestAdpcm::encode(samples.data(), frames, channels, blockAlign);
}

std::vector<FuzzSeed> soundFormats() {
  FuzzSoundInput mono16;
  mono16.format = BgmFile::pcmFormat(1, 22050, 16);
  mono16.data = pcm16(sine(256, 1));
  FuzzSoundInput stereo8Loop;
  stereo8Loop.format = BgmFile::pcmFormat(2, 11025, 8);
  // 256 bytes counting up from 0x70, wrapping past 255.
  stereo8Loop.data = filled(0x70, 256);
  // Comma expressions, so these three fields are assigned in one statement.
  stereo8Loop.loopBegin = 16, stereo8Loop.loopLength = 32, stereo8Loop.loopCount = hxSndLoopInfinite;
  stereo8Loop.ratioStep = 127;
  stereo8Loop.endOfStream = false;
  FuzzSoundInput region16;
  region16.format = BgmFile::pcmFormat(2, 44100, 16);
  region16.data = pcm16(sine(200, 2));
  // A play region of 100 frames starting at 10, with a 30-frame loop at 20 that sits inside it,
  // repeated three times.
  region16.playBegin = 10, region16.playLength = 100, region16.loopBegin = 20, region16.loopLength = 30;
  region16.loopCount = 3;
  region16.ratioStep = 5;
  FuzzSoundInput adpcmMono;
  adpcmMono.format = BgmFile::adpcmFormat(1, 22050, 64);
  adpcmMono.data = adpcm(232, 1, 64);  // two blocks of 116 frames
  FuzzSoundInput adpcmStereoPartial;
  adpcmStereoPartial.format = BgmFile::adpcmFormat(2, 44100, 128);
  adpcmStereoPartial.data = adpcm(228, 2, 128);  // two blocks of 114 frames, then part of one
  // Twenty bytes of 0x35 after the encoded blocks, fewer than a 128-byte block, giving the decoder
  // a trailing partial block.
  adpcmStereoPartial.data.resize(adpcmStereoPartial.data.size() + 20, 0x35);
  adpcmStereoPartial.loopBegin = 50, adpcmStereoPartial.loopLength = 100, adpcmStereoPartial.loopCount = 2;
  // Copied after adpcmMono's data is filled, so only the first byte differs.
  FuzzSoundInput adpcmPredictor7 = adpcmMono;
  adpcmPredictor7.data[0] = 7;  // no such coefficient pair
  return {{"mono16", mono16.bytes()},           {"stereo8-loop", stereo8Loop.bytes()},
          {"region16", region16.bytes()},       {"adpcm-mono", adpcmMono.bytes()},
          {"adpcm-stereo-partial", adpcmStereoPartial.bytes()}, {"adpcm-predictor7", adpcmPredictor7.bytes()}};
}

std::vector<FuzzSeed> gameSaves() {
  std::vector<FuzzSeed> seeds = {{"default.payload", defaultSaveGame()}, {"sample.payload", sampleSaveGame()}};
  // Each damaged payload is named after its what field, so adding a case to damagedSaveGames adds
  // a seed without touching this code.
  for (const DamagedPayload& d : damagedSaveGames()) seeds.push_back({d.what + ".payload", d.bytes});
  return seeds;
}

std::vector<FuzzSeed> settings() {
  std::vector<FuzzSeed> seeds = {{"first-start.payload", settingsPayload(0, 1.0f)},
                                 {"loudest.payload", settingsPayload(2, 2.0f)}};
  for (const DamagedPayload& d : damagedSettings()) seeds.push_back({d.what + ".payload", d.bytes});
  return seeds;
}

// One file of every kind; the rigid-body set and the collision shape hold meshes with their trees.
std::vector<FuzzSeed> physicsDefinitions() {
  std::vector<FuzzSeed> seeds;
  // The name carries the numeric kind, giving, for example, "kind0.phy". Two files of the same
  // kind would share a name.
  for (const PhysicsFile& file : physicsFilesOfEveryKind())
    seeds.push_back({"kind" + std::to_string(file.kind) + ".phy", file.bytes()});
  return seeds;
}

}  // namespace

// Writes the files the shader set and model readers look up. For each vertex suffix and pixel
// variant there is a shader at engine/shaders/a plus suffix plus "_hlsl". The albedo texture is
// stored under its "_win_d3d" name, and richDescription goes to engine/shaders/a.set, the path
// that richModelList and the shader_set_list seed name.
std::vector<FuzzSeed> fuzzShaderSetFiles() {
  std::vector<FuzzSeed> files;
  const std::string base = "engine/shaders/a";
  for (const char* suffix : hxShaderSetVertexSuffixes) files.push_back({base + suffix + "_hlsl", shaderFile(base + suffix)});
  for (const hxShaderSetPixelVariant& p : hxShaderSetPixelVariants) files.push_back({base + p.suffix + "_hlsl", shaderFile(base + p.suffix)});
  files.push_back({"engine/t/albedo.tex_win_d3d", TextureFile::laidOut(1, 2, 2, 1, 1, hxGpuFormatR8G8B8A8Unorm).bytes()});
  files.push_back({"engine/shaders/a.set", richDescription().bytes()});
  return files;
}

std::vector<FuzzSeed> fuzzModelFiles() {
  // a keeps RenderableFile's default version. b is a version 1 copy with its own list file, whose
  // first entry is redirected to the missing set.
  RenderableFile a;
  a.model = "engine/fuzz/a.mdl";
  a.entries = richModelList();
  RenderableFile b = a;
  b.version = 1;
  b.listFile = "engine/fuzz/b.lst";
  b.entries[0].set = "engine/shaders/missing.set";
  // These four paths are the ones renderables, mesh LODs and effects refer to. b.lst holds b's
  // list bytes, so b.rnd resolves through it.
  return {{"engine/fuzz/a.mdl", richModel(2).bytes()},
          {"engine/fuzz/a.rnd", a.bytes()},
          {"engine/fuzz/b.rnd", b.bytes()},
          {"engine/fuzz/b.lst", b.listFileBytes()}};
}

namespace {

// Every emitter type, versions 1 and 2, a model and joint names, a billboard with an opacity
// grid, a texture, a model and a layer set on the drive (fuzzParticleEffectFiles) and names that
// are missing.
std::vector<FuzzSeed> particleEffects() {
  // Starts from EffectFile's default emitter, which must exist for emitters[0] to be valid, then
  // adds a trail, a mesh and an emitter of type 5.
  EffectFile rich;
  rich.model = kFuzzEffectModel;
  rich.animation = kFuzzEffectLayers;
  rich.emitters[0].texture = kFuzzEffectTexture;
  rich.emitters[0].attachJoint = "child";
  rich.emitters[0].opacityGridSize = 4;
  rich.emitters[0].opacityDensity = 1;
  rich.emitters.push_back(EffectFile::Emitter::trail());
  rich.emitters.back().attachJoint = "missing";
  rich.emitters.push_back(EffectFile::Emitter::mesh());
  rich.emitters.back().meshModel = kFuzzEffectModel;
  rich.emitters.back().meshAnimation = kFuzzEffectLayers;
  rich.emitters.back().maxParticles = 4;
  rich.emitters.back().lightingLevel = ParticleLightingBentNormals;
  EffectFile::Emitter other;
  other.type = 5;
  rich.emitters.push_back(other);
  EffectFile old = rich;
  // Identical to rich apart from the version, so both readers see the same content.
  old.version = 1;
  EffectFile local;
  local.emitters[0].localSpace = 1;
  local.emitters.push_back(EffectFile::Emitter::mesh());  // its model is missing
  local.emitters.back().localSpace = 1;
  return {{"v2.fx", rich.bytes()}, {"v1.fx", old.bytes()}, {"local.fx", local.bytes()},
          {"plain.fx", EffectFile{}.bytes()}};
}

}  // namespace

// Compares the name against each reader in turn. An unknown name, or an empty one, gets an empty
// list.
std::vector<FuzzSeed> fuzzSeeds(const std::string& reader) {
  if (reader == "entity_template") return entityTemplates();
  if (reader == "level") return levels();
  if (reader == "sequence") return sequences();
  // corner.pts repeats points and keeps y at 0, giving zero-length and flat segments.
  if (reader == "point_list")
    return {{"three.pts", pointListFile({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})},
            {"corner.pts", pointListFile({{0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {10, 0, 10}})}};
  if (reader == "probe_grid") return {{"type1.grid", probeGridFile(1, 2, 2, 1)}, {"type2.grid", probeGridFile(2, 1, 2, 2)}};
  if (reader == "texture") return textures();
  if (reader == "shader_file") return {{"gamma.pso", shaderFile("gamma bytecode")}};
  if (reader == "shader_set") {
    SetDescription v5 = richDescription();
    v5.version = 5;
    return {{"v6.set", richDescription().bytes()}, {"v5.set", v5.bytes()}, {"plain.set", SetDescription().bytes()}};
  }
  if (reader == "shader_set_list")
    return {{"two.list", listBytes({{1, "engine/shaders/a.set"}, {2, "engine/shaders/missing.set"}})}};
  if (reader == "save_file") return saveFiles();
  // Covers a clean path, one with "." and ".." segments and a doubled slash, one that climbs above
  // its root, and one on the pkg drive rather than engine.
  if (reader == "virtual_path")
    return {{"plain", text("engine/shaders/a.set")}, {"steps", text("engine/./t/../shaders//a.set")},
            {"climb", text("engine/../../etc/passwd")}, {"other drive", text("pkg/box.ent")}};
  // values.lua returns 1·1 + 2·2 + 3·3 = 14. In coroutine.lua the first resume yields 1 + 1 = 2,
  // and the second passes 2 back and returns 4. error.lua raises a runtime error by indexing nil.
  if (reader == "script_chunk")
    return {{"values.lua", text("local v = {1, 2, 3}\nlocal s = 0\nfor i, x in ipairs(v) do s = s + x * i end\nreturn s\n")},
            {"coroutine.lua", text("local c = coroutine.create(function(a) local b = coroutine.yield(a + 1) return b * 2 end)\n"
                                   "local _, x = coroutine.resume(c, 1)\nlocal _, y = coroutine.resume(c, x)\nreturn y\n")},
            {"error.lua", text("local t = nil\nreturn t.field\n")}};
  if (reader == "anim_clip") return animClips();
  if (reader == "behavior_tree") return behaviorTrees();
  if (reader == "blackboard_layout") return blackboardLayouts();
  if (reader == "game_save") return gameSaves();
  if (reader == "settings") return settings();
  if (reader == "model") return modelSeeds();
  if (reader == "renderable") return renderables();
  if (reader == "mesh_lod") return meshLods();
  if (reader == "physics_definition") return physicsDefinitions();
  if (reader == "anim_tree") return animTrees();
  if (reader == "anim_states") return animStates();
  if (reader == "anim_layers") return animLayers();
  if (reader == "particle_effect") return particleEffects();
  if (reader == "sound_file") return soundFiles();
  if (reader == "music_file") return musicFiles();
  if (reader == "shader_container") return shaderContainers();
  if (reader == "sound_format") return soundFormats();
  if (reader == "script_api") return scriptApiCalls();
  // The strings of the font manager's layout table.
  if (reader == "text")
    return {{"two", text("AB")},           {"lines", text("A\nB")},          {"space", text("A ")},
            {"spaces", text("A B")},       {"high", text("A\xC3\xA9" "B\xFF")}, {"control", text("\x01")},
            {"long", text("The quick brown fox jumps over the lazy dog\n\n  0123456789 %@MW\x7F")}};
  return {};
}

// These are the clips that animTrees names. run holds three tracks, and its length of 0.5 matches
// its last key time.
std::vector<FuzzSeed> fuzzAnimTreeClips() {
  ClipWriter walk = ClipWriter::laidOut({{0.0f, 0.5f, 1.0f}, {0.0f, 1.0f}});
  walk.notifies = {{0.0f, hxFourCC("zero")}, {0.25f, hxFourCC("step")}};
  ClipWriter run = ClipWriter::laidOut({{0.0f, 0.25f}, {0.0f, 0.25f}, {0.0f, 0.5f}});
  run.length = 0.5f;
  return {{"engine/anim/walk.clip", walk.bytes()},
          {"engine/anim/run.clip", run.bytes()},
          {"engine/anim/still.clip", ClipWriter::laidOut({{0.0f}, {0.0f}}).bytes()},
          {"engine/anim/four.clip", ClipWriter::laidOut({{0.0f, 0.3f, 0.6f, 1.0f}, {0.0f, 0.5f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}}).bytes()}};
}

std::vector<FuzzSeed> fuzzAnimLayerFiles() {
  // Layers name states, states name trees, and trees name clips. This set holds the clips, trees
  // and states under engine/anim/ so that every reference below a layer seed resolves.
  std::vector<FuzzSeed> files = fuzzAnimTreeClips();
  for (FuzzSeed& tree : animTrees()) files.push_back({"engine/anim/" + tree.name, tree.bytes});
  for (FuzzSeed& states : animStates()) files.push_back({"engine/anim/" + states.name, states.bytes});
  return files;
}

std::vector<FuzzSeed> fuzzParticleEffectFiles() {
  // Adds to the model files the effect texture under its "_win_d3d" name and the layer sets under
  // engine/anim/, which are the names particleEffects refers to.
  std::vector<FuzzSeed> files = fuzzModelFiles();
  files.push_back({std::string(kFuzzEffectTexture) + "_win_d3d",
                   TextureFile::laidOut(1, 2, 2, 1, 1, hxGpuFormatR8G8B8A8Unorm).bytes()});
  for (FuzzSeed& layers : animLayers()) files.push_back({"engine/anim/" + layers.name, layers.bytes});
  return files;
}

std::vector<uint8_t> FuzzSoundInput::bytes() const {
  ByteWriter w;
  // The format length goes in a single byte, so a format longer than 255 bytes would have its
  // length truncated while all its bytes are still written.
  w.u8(uint8_t(format.size())).raw(format.data(), format.size());
  // After the format come four u16 fields, loopCount, ratioStep and a 0/1 end flag. The header is
  // therefore 1 + format size + 11 bytes before the sample data.
  w.u16(playBegin).u16(playLength).u16(loopBegin).u16(loopLength).u8(loopCount).u8(ratioStep).u8(endOfStream ? 1 : 0);
  w.raw(data.data(), data.size());
  return w.take();
}
