// The character's animation rows read back through a started animation engine: the layer file
// leads through its state set to the five trees and their clips, as the skeletal components load
// them in the game.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include "engine/anim/anim_clip.h"
#include "engine/anim/anim_layers.h"
#include "engine/anim/anim_states.h"
#include "engine/anim/anim_tree.h"
#include "engine/anim/anim_tree_nodes.h"
#include "engine/core/fourcc.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_template.h"
#include "tests/anim/anim_engine_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_heap.h"
#include "tools/content/clip_writer.h"
#include "tools/content/render_files.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_character.h"
#include "tools/sample/sample_checks.h"
#include "tools/sample/sample_combat.h"

namespace {

class SampleCharacter : public AnimEngine {
 protected:
  SampleCharacter() {
    EXPECT_TRUE(start());
    for (const hxSampleRow& row : hxSampleCharacterRows()) EXPECT_TRUE(dir.write(row.path, row.make()));
    hxFileDrive* drive = files.createFileDrive(dir.file("action/").c_str(), 1, DriveAccessFlagRead);
    EXPECT_NE(drive, nullptr);
    if (drive) files.mount(drive);
  }
};

TEST_F(SampleCharacter, TheLayerFileLeadsToFiveStatesTheirTreesAndClipsOverTheSixJoints) {
  hxAnimLayersDefinition* layers = hxAnimEngine::getAnimLayers(&engine.layersCache, hxSampleCharacterLayers);
  ASSERT_NE(layers, nullptr);
  EXPECT_EQ(layers->layerCount, 1);
  EXPECT_EQ(layers->defaultWeights[0], 1.0f);
  EXPECT_EQ(layers->jointCount, 6);
  for (const char* joint : {"root", "pelvis", "spine", "head", "arm_l", "arm_r"})
    EXPECT_GE(hxAnimLayersDefinition::findJoint(layers, joint), 0) << joint;
  const hxAnimStatesDefinition* states = layers->stateSets[0];
  ASSERT_EQ(states->stateCount, 5);
  EXPECT_EQ(states->defaultState, 0);
  struct Expected {
    const char* name;
    float length;  // seconds
    uint8_t nodes, clips;
  };
  const Expected expected[] = {
      {"idle", 2.0f, 1, 1}, {"walk", 1.0f, 1, 1}, {"strike", 0.5f, 3, 2}, {"hit", 0.4f, 1, 1}, {"down", 0.4f, 1, 1}};
  for (uint32_t s = 0; s < 5; ++s) {
    const Expected& e = expected[s];
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(states->names[s], e.name);
    EXPECT_FLOAT_EQ(states->fadeTimes[s], 0.15f);
    const hxAnimTree* tree = states->trees[s];
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->nodeCount, e.nodes);
    ASSERT_EQ(tree->clipCount, e.clips);
    EXPECT_EQ(tree->jointCount, 6);
    const hxAnimClip* clip = tree->clips[e.clips - 1];  // the strike tree's second clip is the strike
    EXPECT_FLOAT_EQ(clip->length, e.length);
    ASSERT_EQ(clip->trackCount, 6u);
    // 30 keys a second from 0 to the end, both ends, on every track.
    EXPECT_EQ(clip->keyCount, 6u * uint32_t(std::lround(e.length * 30) + 1));
  }
  // The walk at key 6 (0.2 s): the left arm (track 4) swung 35 sin(72) degrees about x at its shoulder,
  // 0.5 m out at 1.44 m above the feet, the feet 0.9 m under the character's centre, the arm's
  // move from the spine (1.17 m above the feet).
  const hxAnimClip* walk = states->trees[1]->clips[0];
  bool found = false;
  for (uint32_t k = 0; k < walk->keyCount; ++k) {
    if (walk->trackIndices[k] != 4 || std::fabs(walk->keyTimes[k].keyTime - 0.2f) > 1e-6f) continue;
    found = true;
    const hxDualQuat& q = walk->keys[k];
    const float half = 0.5f * 35 * std::sin(72 * 3.14159265f / 180) * 3.14159265f / 180;
    EXPECT_NEAR(q.real.x, std::sin(half), 1e-5f);
    EXPECT_NEAR(q.real.w, std::cos(half), 1e-5f);
    // translation = 2 dual conj(real): the shoulder's move from the spine, (0.5, 0.27, 0).
    const hxQuaternion t = hxQuaternionMultiply(q.dual, {-q.real.x, -q.real.y, -q.real.z, q.real.w});
    EXPECT_NEAR(2 * t.x, 0.5f, 1e-5f);
    EXPECT_NEAR(2 * t.y, 1.44f - 1.17f, 1e-5f);
    EXPECT_NEAR(2 * t.z, 0.0f, 1e-5f);
  }
  EXPECT_TRUE(found);
}

// The down clip ends with the figure lying on its back over the ground it stood on, and holds
// there (its clip player does not loop). At its last key the root (the feet, 0.9 m under the
// character's centre) is turned a quarter about x so that the body's axis runs along -z, raised
// by the body's radius (0.4 m: the back on the floor) and moved forward by half the figure's
// length from its feet to the top of its head (1.8 + 0.9 x 0.4 = 2.16 m); the head joint, 0.88 x
// 1.8 = 1.584 m up the body, lies 0.4 m above the floor, 0.504 m behind where the centre stood.
TEST_F(SampleCharacter, TheDownClipEndsLyingOnItsBackOverWhereTheFigureStood) {
  hxAnimLayersDefinition* layers = hxAnimEngine::getAnimLayers(&engine.layersCache, hxSampleCharacterLayers);
  ASSERT_NE(layers, nullptr);
  const hxAnimStatesDefinition* states = layers->stateSets[0];
  ASSERT_EQ(states->stateCount, 5);
  ASSERT_STREQ(states->names[4], "down");
  const hxAnimTree* tree = states->trees[4];
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(static_cast<const hxAnimTreeNodeClipPlayer*>(tree->nodes[0])->loop, 0u);
  const hxAnimClip* clip = tree->clips[0];
  // Each joint's last key; composed from the root down, the head joint's place on the figure.
  const auto last = [&](uint32_t track) {
    hxDualQuat key = {{0, 0, 0, 1}, {0, 0, 0, 0}};
    for (uint32_t k = 0; k < clip->keyCount; ++k)
      if (clip->trackIndices[k] == track && std::fabs(clip->keyTimes[k].keyTime - clip->length) < 1e-6f)
        key = clip->keys[k];
    return key;
  };
  hxDualQuat head = last(0);
  for (uint32_t joint : {1u, 2u, 3u}) head = hxDualQuat::multiply(head, last(joint));
  const Matrix4x4 root = hxDualQuat::toMatrix(last(0)), placed = hxDualQuat::toMatrix(head);
  const struct {
    const char* what;
    float value, expected;
  } cases[] = {
      {"the root's up, x", root.m[4], 0},        {"the root's up, y", root.m[5], 0},
      {"the root's up, z", root.m[6], -1},       {"the feet's x", root.m[12], 0},
      {"the feet's height", root.m[13], -0.5f},  {"the feet forward", root.m[14], 1.08f},
      {"the head joint's x", placed.m[12], 0},   {"the head joint's height", placed.m[13], -0.5f},
      {"the head joint back", placed.m[14], 1.08f - 1.584f},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.value, c.expected, 1e-5f) << c.what;
}

// The figure as the sample writes it, with vertex 0 changed by edit.
template <typename Edit>
std::vector<uint8_t> figureWith(Edit edit) {
  const CapsuleBodyLayout layout = CapsuleBodyLayout::of(0.4f, 1.0f, -0.9f);
  MeshGeometry g = capsuleBody(layout);
  edit(g.vertices[0]);
  ModelFile f;
  f.skeletons = {capsuleSkeleton(layout)};
  f.meshes = {triangleMesh(g.vertices, g.indices,
                           uint8_t(kSkinnedAttributes | 1u << hxVertexAttributeNormal | 1u << hxVertexAttributeUv))};
  f.meshes[0].flags = 0x10;
  return f.bytes();
}

// Content the engine would draw wrongly never ships: a skinned vertex weighting a joint past the
// skeleton, weights that do not sum to 1 (beyond 1e-4), a clip track no joint of the skeleton
// carries, or a clip the engine cannot read make the generator refuse the package, naming the
// row; a sum within 1e-4 passes.
TEST(SampleCharacterRows, TheCheckRefusesSkinsAndClipsThatDoNotFitTheSkeleton) {
  struct Case {
    const char* what;
    const char* row;  // the row whose file is replaced
    std::vector<uint8_t> (*make)();
    const char* named;  // in the refusal; null: accepted
  };
  const Case cases[] = {
      {"joint index 6 of 6", hxSampleCharacterModel,
       [] { return figureWith([](MeshVertex& v) { v.joints[1] = 6, v.weights[0] = 0.5f, v.weights[1] = 0.5f; }); },
       "joint index 6"},
      {"weights summing to 0.9", hxSampleCharacterModel,
       [] { return figureWith([](MeshVertex& v) { v.weights[0] = 0.9f, v.weights[1] = 0; }); }, "sum to"},
      {"weights summing to 1.00005", hxSampleCharacterModel,
       [] { return figureWith([](MeshVertex& v) { v.weights[0] = 1.00005f, v.weights[1] = 0; }); }, nullptr},
      {"a track of a joint the skeleton lacks", "action/anim/sample_character/walk.clip",
       [] { return ClipWriter::staticPose({{"spine", kIdentityJoint}, {"tail", kIdentityJoint}}).bytes(); }, "tail"},
      {"a clip the engine's reader refuses (its last name cut short)", "action/anim/sample_character/walk.clip",
       [] {
         std::vector<uint8_t> bytes = ClipWriter::staticPose({{"spine", kIdentityJoint}}).bytes();
         bytes.pop_back();
         return bytes;
       },
       "refused by the engine's clip reader"},
  };
  std::string error;
  EXPECT_TRUE(hxSampleCheckRows(hxSampleCharacterRows(), &error)) << error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<hxSampleRow> rows = hxSampleCharacterRows();
    bool found = false;
    for (hxSampleRow& row : rows) {
      if (row.path != c.row) continue;
      found = true;
      row.make = c.make;
    }
    ASSERT_TRUE(found);
    error.clear();
    if (!c.named) {
      EXPECT_TRUE(hxSampleCheckRows(rows, &error)) << error;
      continue;
    }
    EXPECT_FALSE(hxSampleCheckRows(rows, &error));
    EXPECT_NE(error.find(c.row), std::string::npos) << error;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    TempDir dir;
    std::string message;
    EXPECT_EQ(hxSampleGenerate(dir.file("package").c_str(), rows, &message), hxSampleExitFailed);
    EXPECT_FALSE(dir.exists("package"));
  }
}

// A kind is one record: its template, read by the engine's template reader, holds the foe's four
// camera blocks and the kind's own attribute in order, then its Script, the figure in its coat,
// the hit effect (off) and one AudioEmitterInfo per sound, and no body where it names no capsule.
TEST(SampleCharacterKinds, ANewKindIsOneRecord) {
  constexpr hxSampleCharacterKind archer = {
      .handle = "archer",
      .templatePath = "action/character/sample_archer/sample_archer.ent",
      .camera = hxSampleFoeCamera,
      .attributes = {{"enHP", 30.0f}},
      .script = "action/script/sample/SampleArcher.lua",
      .coat = &hxSampleWitchCoat,
      .hitEffect = hxSampleHitEffect,
      .sounds = {{hxSampleDodgeSoundTag, hxSampleDodgeSound}},
  };
  const std::vector<uint8_t> bytes = hxSampleCharacterTemplateBytes(archer);
  TestHeap heap;
  hxEntityTemplate* t = hxReadEntityTemplate(heap.get(), bytes.data(), bytes.size(), archer.templatePath);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->dynamic, 1u);
  const std::pair<const char*, float> blocks[] = {
      {"cmRd", 1.8f}, {"cmWg", 0.1f}, {"cmHg", 1.2f}, {"cmUp", 5.0f}, {"enHP", 30.0f}};
  ASSERT_EQ(t->blockCount, std::size(blocks));
  for (uint32_t i = 0; i < t->blockCount; ++i) {
    EXPECT_EQ(t->blockKinds[i], uint32_t(AttributeF32));
    EXPECT_EQ(t->blockTags[i], hxFourCC(blocks[i].first));
    float value;
    std::memcpy(&value, t->blockData[i], 4);
    EXPECT_EQ(value, blocks[i].second) << blocks[i].first;
  }
  // Each component's type, tag and the file its first property names.
  const struct {
    uint32_t type;
    const char* tag;
    const char* file;
  } components[] = {
      {TypeScript, "scpt", "action/script/sample/SampleArcher.lua"},
      {TypeAnimLayers, "anim", "action/anim/sample_character/sample_character.layers"},
      {TypeSkeletalMesh, "mesh", "action/model/sample_figure/sample_figure_witch.lod"},
      {TypeParticleEffect, "hitf", "action/effects/sample_hit/sample_hit.eff"},
      {TypeAudioEmitterInfo, "sDdg", "action/audio/sfx/fx/dodge/dodge.ado"},
  };
  ASSERT_EQ(t->componentCount, std::size(components));
  const uint64_t* value = t->propertyValues;
  for (uint32_t i = 0; i < t->componentCount; value += t->propertyCounts[i], ++i) {
    SCOPED_TRACE(components[i].tag);
    EXPECT_EQ(t->componentTypes[i], components[i].type);
    EXPECT_EQ(t->componentTags[i], hxFourCC(components[i].tag));
    ASSERT_EQ(t->propertyKinds[value - t->propertyValues], uint32_t(PropertyString));
    EXPECT_STREQ(reinterpret_cast<const char*>(*value), components[i].file);
  }
  hxFreeEntityTemplate(t);
}

// Every strike waits until its figure faces its target, so a kind a script or a tree drives that
// is a foe or has a body to walk in turns at a rate above 0; the check names the kind of one that
// has none, and refuses the kind's template row with it. A figure posed where it stands (the
// shop's minion) and one no script drives (the cut-scenes' figures) need none.
TEST(SampleCharacterKinds, AKindThatFightsOrWalksHasATurnRate) {
  constexpr hxSampleCharacterKind archer = {
      .handle = "archer",
      .templatePath = "action/character/sample_archer/sample_archer.ent",
      .camera = hxSampleFoeCamera,
      .script = "action/script/sample/SampleArcher.lua",
      .capsule = &hxSampleCharacterCapsule,
      .coat = &hxSampleWitchCoat,
  };
  const auto with = [&](auto edit) {
    hxSampleCharacterKind kind = archer;
    edit(kind);
    return kind;
  };
  const struct Case {
    const char* what;
    hxSampleCharacterKind kind;
    const char* turnRate;  // as the refusal gives it; null: accepted
  } cases[] = {
      {"a foe with a script and no rate", archer, "0"},
      {"a foe with a tree and no rate",
       with([](hxSampleCharacterKind& k) { k.tree = hxSampleGruntTree, k.layout = hxSampleGruntLayout; }), "0"},
      {"a foe without a body and no rate", with([](hxSampleCharacterKind& k) { k.capsule = nullptr; }), "0"},
      {"an ally with a body and no rate", with([](hxSampleCharacterKind& k) { k.camera = {}; }), "0"},
      {"a foe turning backwards", with([](hxSampleCharacterKind& k) { k.turnRate = -90; }), "-90"},
      {"a foe with a rate", with([](hxSampleCharacterKind& k) { k.turnRate = 360; }), nullptr},
      {"a figure a script poses where it stands",
       with([](hxSampleCharacterKind& k) { k.camera = {}, k.capsule = nullptr; }), nullptr},
      {"a figure no script drives", with([](hxSampleCharacterKind& k) { k.script = nullptr; }), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string fault = hxSampleCharacterKindFault(c.kind);
    if (!c.turnRate) {
      EXPECT_EQ(fault, "");
      continue;
    }
    EXPECT_NE(fault.find("\"archer\""), std::string::npos) << fault;
    EXPECT_NE(fault.find(std::string("(turnRate ") + c.turnRate + ")"), std::string::npos) << fault;
  }
  // Each kind's template row carries the check, and the sample's kinds pass it.
  for (const hxSampleCharacterKind& kind : hxSampleCharacterKinds) {
    SCOPED_TRACE(kind.handle);
    EXPECT_EQ(hxSampleCharacterKindFault(kind), "");
    bool checked = false;
    for (const hxSampleRow& row : hxSampleCharacterRows())
      if (row.path == kind.templatePath) checked = row.fault && row.fault().empty();
    EXPECT_TRUE(checked);
  }
}

}  // namespace
