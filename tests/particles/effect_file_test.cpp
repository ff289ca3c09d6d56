/*
 * Checks how particle effect files load: each fixture test builds an EffectFile in memory, writes
 * its bytes under the fixture's "engine" drive, acquires it through the manager, checks the
 * resource's fields and releases it, so the fixture's destructor finds nothing cached. The curve
 * test evaluates a hand-built curve on its own. The last test calls the parser directly over a
 * test heap and checks that every truncated prefix of a valid file is refused and leaks nothing.
 * Refusal checks look for a null result and an empty resource map together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/particles/particle_effect.h"
#include "tests/particles/effect_fixture.h"
#include "tools/content/effect_writer.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_heap.h"

namespace {

// Two joints: "root", then `second`.
std::vector<ModelFile::Joint> joints(const std::string& second) {
  ModelFile::Joint root;
  root.name = "root";
  ModelFile::Joint other;
  // Only the second joint moves, one unit along x; the root keeps the default local transform.
  other.local = jointAt(1, 0, 0);
  other.name = second;
  return {root, other};
}

TEST(ParticleCurve, UsesTheStoredReciprocalsBeforeAtAndAfterTheMiddle) {
  // invMid 4 where 1 / mid would be 2: the stored value wins.
  const hxParticleCurve1 curve = {{0}, {1}, {0}, 0.5f, 4, 2};
  struct Row {
    float t, expected;
  };
  // The expected values follow from a slope of invMid 4 before the middle and invAfter 2 after it.
  // At t 0.25 the value is 0.25 x 4 = 1. At t 0.5 it is 2 rather than 1, so the middle itself
  // takes the before branch. At t 0.75 it is 1 - 0.25 x 2 = 0.5, and at t 1 it is 1 - 0.5 x 2 = 0.
  for (const Row& row : {Row{0, 0}, Row{0.25f, 1}, Row{0.5f, 2}, Row{0.75f, 0.5f}, Row{1, 0}})
    EXPECT_FLOAT_EQ(curve.value(row.t, 0), row.expected) << row.t;
}

// Runs each test over EffectTest's started engines, temporary file system and effect manager.
class EffectFileTest : public EffectTest {};

TEST_F(EffectFileTest, ReadsTheRecordsOfEveryTypeAsTheFileLaysThemOut) {
  EffectFile file;
  // The real part is the identity rotation and the dual part carries the translation; dual.y 2 is
  // read back below.
  file.emitters[0].localTransform = {{0, 0, 0, 1}, {1, 2, 3, 0}};
  file.emitters[0].opacityDensity = 1;
  file.emitters[0].opacityGridSize = 4;
  file.emitters.push_back(EffectFile::Emitter::trail());
  file.emitters.back().translucency = 0.75f;
  EffectFile::Emitter other;
  other.type = 7;  // reads no tail: the next record follows its 32 bytes of scalars
  file.emitters.push_back(other);
  // A default-constructed emitter after the unknown type shows that the reader resumed at the
  // right offset: its layer 9 and billboard type must survive.
  file.emitters.push_back(EffectFile::Emitter{});
  file.emitters.back().layer = 9;
  hxParticleEffectResource* r = acquire("a.fx", file);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->emitterCount, 4u);
  // 0.5 is the EffectFile's default prewarm time, read as written.
  EXPECT_FLOAT_EQ(r->prewarmTime, 0.5f);
  EXPECT_EQ(r->hasModel, 0u);
  EXPECT_EQ(r->animation, nullptr);
  EXPECT_EQ(r->jointRemap, nullptr);
  // The hash covers the whole path handed to acquireEffect, "engine/" drive included.
  EXPECT_EQ(r->nameHash, hxHashFnv1a("engine/fx/a.fx"));
  const hxParticleEmitterDef& b = r->emitters[0];
  EXPECT_FLOAT_EQ(b.localTransform.dual.y, 2);
  // The curves block is compared byte for byte, so the reader must keep every key without
  // reordering or converting it.
  EXPECT_EQ(std::memcmp(&b.curves, &file.emitters[0].curves, sizeof(b.curves)), 0);
  EXPECT_NE(b.texture, nullptr);  // the cache's empty record: no file was written
  EXPECT_EQ(b.attachJointName, nullptr);
  EXPECT_EQ(b.attachSkeleton, hxParticleNoJoint);
  EXPECT_FLOAT_EQ(b.normalBend, 0.5f);
  EXPECT_FLOAT_EQ(b.reserved1, 7);
  EXPECT_EQ(b.alignment, uint32_t(AlignCamera));
  EXPECT_EQ(b.atlasRows, 2);
  EXPECT_EQ(b.maxParticles, 16);
  EXPECT_EQ(b.flags, hxParticleDepthSort);
  EXPECT_EQ(b.layer, 3);
  EXPECT_FLOAT_EQ(b.billboard.startDelay, 0.25f);
  EXPECT_EQ(b.billboard.opacityGridSize, 4u);
  for (int k = 0; k < 3; ++k)  // the trail's width keys share these bytes: a billboard's default has none
    EXPECT_EQ(b.curves.billboard.gravity[k], 0.0f) << "gravity " << k;
  const hxParticleEmitterDef& t = r->emitters[1];
  EXPECT_FLOAT_EQ(t.trail.maxWidth, 3);  // the largest width key, not the file's 99
  EXPECT_FLOAT_EQ(t.trail.uvRepeat, 2);
  EXPECT_FLOAT_EQ(t.trail.translucency, 0.75f);
  EXPECT_EQ(r->emitters[2].type, 7u);
  EXPECT_EQ(r->emitters[3].layer, 9);
  EXPECT_EQ(r->emitters[3].type, uint32_t(EmitterBillboard));
  manager.releaseEffect(r);
}

TEST_F(EffectFileTest, OlderVersionsGiveEveryEmitterTheIdentity) {
  for (uint32_t version : {0u, 1u}) {
    EffectFile file;
    file.version = version;
    file.emitters.push_back(EffectFile::Emitter::trail());
    for (auto& e : file.emitters) e.localTransform = {{1, 0, 0, 0}, {5, 5, 5, 5}};  // not written
    hxParticleEffectResource* r = acquire("v" + std::to_string(version), file);
    ASSERT_NE(r, nullptr) << version;
    // Both the default billboard and the added trail must come back with an identity transform:
    // real w 1 and no translation.
    for (uint32_t i = 0; i < 2; ++i) {
      const hxDualQuat& q = r->emitters[i].localTransform;
      EXPECT_EQ(q.real.w, 1);
      EXPECT_EQ(q.real.x, 0);
      EXPECT_EQ(q.dual.x, 0);
    }
    // The trail's maxWidth is still derived from its width keys, so the fields after the unwritten
    // transform were read at their right offsets.
    EXPECT_FLOAT_EQ(r->emitters[1].trail.maxWidth, 3);
    manager.releaseEffect(r);
  }
}

TEST_F(EffectFileTest, ResolvesAttachJointsInTheFirstSkeletonThatHoldsTheName) {
  ModelFile model;
  model.skeletons = {joints("hand"), joints("hand")};
  write("engine/m/rig.mdl", model.bytes());
  struct Row {
    const char* model;
    const char* joint;
    uint16_t skeleton, index;
    bool named;
  };
  // "hand" resolves in skeleton 0 at index 1, even though skeleton 1 holds it too. "root" gives
  // index 0. "foot" stays unresolved but keeps its name. Without a model the joint stays
  // unresolved with its name kept. An empty joint name keeps no name at all.
  for (const Row& row : {Row{"engine/m/rig.mdl", "hand", 0, 1, true}, Row{"engine/m/rig.mdl", "root", 0, 0, true},
                         Row{"engine/m/rig.mdl", "foot", hxParticleNoJoint, hxParticleNoJoint, true},
                         Row{"", "hand", hxParticleNoJoint, hxParticleNoJoint, true},
                         Row{"engine/m/rig.mdl", "", hxParticleNoJoint, hxParticleNoJoint, false}}) {
    EffectFile file;
    file.model = row.model;
    file.emitters[0].attachJoint = row.joint;
    hxParticleEffectResource* r = acquire("j.fx", file);
    ASSERT_NE(r, nullptr);
    // hasModel follows only whether the file names a model path.
    EXPECT_EQ(r->hasModel, row.model[0] ? 1u : 0u);
    EXPECT_EQ(r->emitters[0].attachSkeleton, row.skeleton) << row.model << " " << row.joint;
    EXPECT_EQ(r->emitters[0].attachJoint, row.index) << row.joint;
    EXPECT_EQ(r->emitters[0].attachJointName != nullptr, row.named);
    manager.releaseEffect(r);
  }
}

TEST_F(EffectFileTest, KeepsWhatTheCachesGiveForMissingDependencies) {
  EffectFile file;
  // Neither model path is written, so both model lookups find nothing, yet the effect must still
  // load.
  file.model = "engine/m/none.mdl";
  file.emitters = {EffectFile::Emitter::mesh()};
  file.emitters[0].meshModel = "engine/m/gone.mdl";
  hxParticleEffectResource* r = acquire("missing.fx", file);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->hasModel, 0u);
  EXPECT_EQ(r->emitters[0].mesh.modelHeld, 0u);
  EXPECT_EQ(r->emitters[0].mesh.model.meshCount, 0u);
  EXPECT_EQ(r->emitters[0].mesh.model.skeletonCount, 0u);
  EXPECT_NE(r->emitters[0].texture, nullptr);
  hxParticleEffect effect;
  // Creation still succeeds: with a model of no skeletons there are no skeleton sets to copy.
  ASSERT_TRUE(manager.createEffect(r, &effect));
  EXPECT_EQ(effect.emitters[0].mesh.skeletonSets, nullptr);
  manager.destroyEffect(&effect);
  manager.releaseEffect(r);
}

TEST_F(EffectFileTest, RefusesFilesThatBreakTheFormatAndCachesNothing) {
  ModelFile five;
  // Five skeletons in a mesh emitter's model is the case the "mesh model of five skeletons" row
  // expects to be refused.
  five.skeletons = {joints("a"), joints("b"), joints("c"), joints("d"), joints("e")};
  write("engine/m/five.mdl", five.bytes());
  struct Row {
    const char* what;
    void (*change)(EffectFile&);
  };
  // In the last row 324 x 324 cells x 20 bytes = 2,099,520 bytes, more than the 2 MiB effects
  // heap. The manager test's 323 (2,086,580 bytes) is still accepted by the file check.
  const Row rows[] = {
      {"empty string", [](EffectFile& f) { f.emitters[0].textureLength = 0; }},
      {"string over 256", [](EffectFile& f) { f.emitters[0].texture = std::string(256, 'x'); }},
      {"string without a NUL", [](EffectFile& f) { f.emitters[0].rawTexture = {'a', 'b'}; }},
      {"emitter count past the end", [](EffectFile& f) { f.storedEmitterCount = 3; }},
      {"lighting level 4", [](EffectFile& f) { f.emitters[0].lightingLevel = 4; }},
      {"trail lighting level 4", [](EffectFile& f) { f.emitters[0] = EffectFile::Emitter::trail(); f.emitters[0].lightingLevel = 4; }},
      {"alignment 4", [](EffectFile& f) { f.emitters[0].alignment = 4; }},
      {"local space 2", [](EffectFile& f) { f.emitters[0].localSpace = 2; }},
      {"mesh lighting level 1", [](EffectFile& f) { f.emitters[0] = EffectFile::Emitter::mesh(); f.emitters[0].lightingLevel = 1; }},
      {"mesh lighting level 2", [](EffectFile& f) { f.emitters[0] = EffectFile::Emitter::mesh(); f.emitters[0].lightingLevel = 2; }},
      {"trail without points", [](EffectFile& f) { f.emitters[0] = EffectFile::Emitter::trail(); f.emitters[0].maxParticles = 0; }},
      {"mesh model of five skeletons", [](EffectFile& f) { f.emitters[0] = EffectFile::Emitter::mesh(); f.emitters[0].meshModel = "engine/m/five.mdl"; }},
      {"opacity grid past the heap", [](EffectFile& f) { f.emitters[0].opacityGridSize = 324; }},
  };
  for (const Row& row : rows) {
    EffectFile file;
    // Each row starts from two default emitters, so a stored count of 3 claims one record more
    // than the bytes hold.
    file.emitters.push_back(EffectFile::Emitter{});
    row.change(file);
    const std::vector<uint8_t> bytes = file.bytes();
    write("engine/fx/bad.fx", bytes);
    EXPECT_EQ(manager.acquireEffect("engine/fx/bad.fx"), nullptr) << row.what;
    // A refused load must also leave no entry in the resource cache.
    EXPECT_EQ(manager.resources.map.count, 0u) << row.what;
  }
}

TEST_F(EffectFileTest, AcceptsPaddedNamesZeroAtlasDimensionsAndAnyPrewarmTime) {
  EffectFile file;
  // The name ends at the first NUL, and the bytes after it count as padding.
  file.emitters[0].rawTexture = {'a', 0, 'z', 'z'};
  file.emitters[0].atlasRows = 0;
  file.emitters.push_back(EffectFile::Emitter{});
  file.emitters[1].atlasColumns = 0;
  hxParticleEffectResource* r = acquire("pad.fx", file);
  ASSERT_NE(r, nullptr);
  // A zero atlas dimension is read as 1, while the other dimension keeps its default of 2.
  EXPECT_EQ(r->emitters[0].atlasRows, 1);
  EXPECT_EQ(r->emitters[0].atlasColumns, 2);
  EXPECT_EQ(r->emitters[1].atlasColumns, 1);
  manager.releaseEffect(r);
  for (float prewarm : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e9f}) {
    file.prewarmTime = prewarm;
    r = acquire("pre.fx", file);
    ASSERT_NE(r, nullptr) << prewarm;
    // Compared by bits, because NaN never compares equal: the prewarm time is stored exactly as
    // read, however odd its value.
    EXPECT_EQ(std::memcmp(&r->prewarmTime, &prewarm, 4), 0) << prewarm;
    manager.releaseEffect(r);
  }
}

// Every file of the fuzz seeds' shapes with a version 2 transform, each cut short.
TEST(EffectFileParse, RefusesEveryTruncatedCopyOfAValidFile) {
  LogCapture log;
  // A 4 MiB heap of the test's own, whose free bytes reveal any block a failed parse leaves
  // behind.
  TestHeap testHeap(4u << 20);
  EffectFile file;
  file.model = "engine/m/rig.mdl";
  file.emitters.push_back(EffectFile::Emitter::trail());
  file.emitters.push_back(EffectFile::Emitter::mesh());
  file.emitters.back().meshAnimation = "engine/anim/a.layers";
  const std::vector<uint8_t> bytes = file.bytes();
  hxParticleEffectFile parsed;
  ASSERT_TRUE(hxParseParticleEffectFile(testHeap.get(), bytes.data(), bytes.size(), "x", 2u << 20, &parsed));
  // Three emitters: the file's default billboard, then the trail and the mesh.
  EXPECT_EQ(parsed.emitterCount, 3u);
  // "engine/m/mesh.mdl" is the mesh emitter's default model path, carried into the parsed names.
  EXPECT_STREQ(parsed.names[2].meshModel, "engine/m/mesh.mdl");
  EXPECT_STREQ(parsed.names[2].meshAnimation, "engine/anim/a.layers");
  hxFreeParticleEffectFile(testHeap.get(), &parsed);
  // The baseline is taken after the full parse is freed, so each truncated attempt is measured
  // against a clean heap.
  const uint64_t freeBytes = testHeap.freeBytes();
  // Every prefix, from zero bytes up to one byte short, must be refused.
  for (size_t n = 0; n < bytes.size(); ++n) {
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
    EXPECT_FALSE(hxParseParticleEffectFile(testHeap.get(), cut.data(), cut.size(), "x", 2u << 20, &parsed)) << n;
  }
  // Failed parses free every block they allocated before returning false.
  EXPECT_EQ(testHeap.freeBytes(), freeBytes);
}

}  // namespace
