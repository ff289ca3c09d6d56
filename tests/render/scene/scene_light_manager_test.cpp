// The scene light manager: registration, the light order, the ambient, per-object selection
// and the probe volumes' term.
#include "engine/render/scene/scene_light_manager.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/scene/render_scene.h"
#include "tools/content/probe_grids.h"
#include "tests/render/scene/scene_engine.h"
#include "tests/support/log_capture.h"

namespace {

// Builds a light on an identity world matrix. Entries 8 to 10 hold the direction the manager
// reads, entry 11 is zero, the colour goes into the first three channels, and the flags are either
// the shadow-casting bit alone or nothing.
hxLight directional(float r, float g, float b, Vector3 direction, bool casts) {
  hxLight light{};
  light.world = hxMatrix4x4Identity();
  light.world.m[8] = direction.x;
  light.world.m[9] = direction.y;
  light.world.m[10] = direction.z;
  light.world.m[11] = 0.0f;
  light.color[0] = r;
  light.color[1] = g;
  light.color[2] = b;
  light.flags = casts ? hxLightCastsShadow : 0;
  return light;
}

// Keeps directional's white, non-casting setup and writes the position into matrix entries 12 to
// 14.
hxLight placed(Vector3 position, Vector3 direction) {
  hxLight light = directional(1, 1, 1, direction, false);
  light.world.m[12] = position.x;
  light.world.m[13] = position.y;
  light.world.m[14] = position.z;
  return light;
}

// Each test builds a scene on heap A, and TearDown requires heap A's free bytes to be back where
// they were before the scene existed.
class LightManager : public LogCaptureTest {
 protected:
  void SetUp() override {
    freeA = heaps.freeA();
    scene = createScene(heaps.get());
    ASSERT_NE(scene, nullptr);
    lm = &scene->lightManager;
  }
  void TearDown() override {
    hxRenderScene::destroy(scene);
    EXPECT_EQ(heaps.freeA(), freeA) << "the scene keeps heap A memory";
  }

  // The twelve coefficients and shadow term of the volumes at p.
  std::vector<float> volumesAt(Vector3 p) {
    // The shadow term starts at -1 so that a sampler which never writes it shows up in the result.
    // The twelve coefficients are handed over as three groups of four.
    float sh[12], shadow = -1;
    // The sample sphere has radius 0.1 around p.
    lm->sampleProbeVolumes({p, 0.1f}, sh, sh + 4, sh + 8, &shadow);
    std::vector<float> out(sh, sh + 12);
    out.push_back(shadow);
    return out;
  }

  bool addVolume(const ProbeGridBlock& grid) { return lm->addProbeVolume(grid.volume(), grid.key()); }

  SceneEngine heaps;
  uint64_t freeA = 0;
  hxRenderScene* scene = nullptr;
  hxSceneLightManager* lm = nullptr;
};

TEST_F(LightManager, WithoutLightsEveryObjectGetsTheBlackDownwardDefaultLight) {
  const hxLight& d = lm->defaultLight;
  EXPECT_EQ(d.world.m[8], 0.0f);
  EXPECT_EQ(d.world.m[9], -1.0f);
  EXPECT_EQ(d.world.m[10], 0.0f);
  EXPECT_EQ(d.color[0] + d.color[1] + d.color[2], 0.0f);
  EXPECT_EQ(d.flags, 0);
  EXPECT_EQ(d.shadowBackOffDistance, 20.0f);
  EXPECT_EQ(d.tag, 4);
  EXPECT_EQ(d.kind, 0u);

  lm->computeAmbientSh();
  hxObjectLighting out;
  // Filling the record with 0xAB means any byte sampleLighting leaves unwritten reads as non-zero
  // below.
  std::memset(&out, 0xAB, sizeof(out));
  lm->sampleLighting(&out, {{3, 4, 5}, 1});
  EXPECT_EQ(out.lights[0], &d);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(out.lights[i], nullptr) << i;
  for (float c : out.sh) EXPECT_EQ(c, 0.0f);
  EXPECT_EQ(out.probe, nullptr);
  EXPECT_EQ(out.shadowTerm, 1.0f);
  EXPECT_EQ(out.pointCount, 0u);
  EXPECT_EQ(out.spotCount, 0u);
  // The bytes after the last field are zero too: queues compare and hash the whole record.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&out);
  // Checks every byte from just after the 4-byte spotCount to the end of the record, which covers
  // the padding.
  for (size_t i = offsetof(hxObjectLighting, spotCount) + 4; i < sizeof(out); ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST_F(LightManager, TheAmbientFoldsEveryLightButTheMainOne) {
  hxLight main = directional(5, 5, 5, {0, -1, 0}, false);
  hxLight red = directional(1, 0, 0, {0, 0, 1}, false);
  ASSERT_TRUE(lm->addLight(&main));
  lm->computeAmbientSh();
  // The only light sits at index 0 as the main light, and it is not folded into the ambient.
  for (float c : lm->ambientSh) EXPECT_EQ(c, 0.0f) << "one light is the main light alone";

  ASSERT_TRUE(lm->addLight(&red));
  ASSERT_EQ(lm->lights[0], &main) << "neither casts: the pivot stays last";
  lm->computeAmbientSh();
  // Red (1, 0, 0) shining along z = 1 fills only the red group. Coefficient 0 is 1 × 0.8862269 and
  // coefficient 1 is z × 0.4886025 × π = 1.5349901. The green and blue groups stay 0.
  const float expected[12] = {0.8862269f, 1.5349901f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(lm->ambientSh[i], expected[i]) << i;

  // Directions are used as stored; y enters negated, x last.
  hxLight odd = directional(0, 2, 0, {3, 1, 0}, false);
  // Red is removed so that odd is the only light folded into the ambient.
  lm->removeLight(&red);
  ASSERT_TRUE(lm->addLight(&odd));
  lm->computeAmbientSh();
  const float pi = 3.1415927f;
  // Green is 2 and the direction is (3, 1, 0). The green group is [2 × 0.8862269, 2 × z = 0, 2 ×
  // -y × 0.4886025π, 2 × x × 0.4886025π], which shows the order constant, z, -y, x.
  EXPECT_EQ(lm->ambientSh[4], 2.0f * 0.8862269f);
  EXPECT_EQ(lm->ambientSh[5], 0.0f);
  EXPECT_EQ(lm->ambientSh[6], 2.0f * -1.0f * 0.4886025f * pi);
  EXPECT_EQ(lm->ambientSh[7], 2.0f * 3.0f * 0.4886025f * pi);
  lm->removeLight(&main);
  lm->removeLight(&odd);
}

TEST_F(LightManager, AShadowCasterAddedSecondBecomesTheMainLight) {
  hxLight first = directional(1, 1, 1, {0, 0, 1}, false);
  hxLight caster = directional(0, 0, 1, {0, -1, 0}, true);
  ASSERT_TRUE(lm->addLight(&first));
  ASSERT_TRUE(lm->addLight(&caster));
  // The caster moves ahead of the earlier non-caster and becomes the main light at index 0.
  EXPECT_EQ(lm->lights[0], &caster);
  EXPECT_EQ(lm->lights[1], &first);
  EXPECT_TRUE(first.flags & hxLightRegistered);
  EXPECT_TRUE(caster.flags & hxLightRegistered);
  lm->computeAmbientSh();
  // The non-caster's red of 1 adds 1 × 0.8862269 to red coefficient 0.
  EXPECT_EQ(lm->ambientSh[0], 0.8862269f) << "the first light is folded into the ambient";
  hxObjectLighting out;
  lm->selectLights(&out, {{0, 0, 0}, 1});
  EXPECT_EQ(out.lights[0], &caster);
  // selectLights puts the main light in slot 0 and copies the ambient into the object's
  // coefficients.
  EXPECT_EQ(out.sh[0], lm->ambientSh[0]);

  // This light was never added, but it carries the registered mark.
  hxLight stranger = directional(1, 1, 1, {0, 1, 0}, true);
  stranger.flags |= hxLightRegistered;
  lm->removeLight(&stranger);
  EXPECT_EQ(stranger.flags, hxLightCastsShadow) << "not found: the mark is cleared all the same";
  // The list is unchanged, with both added lights still present.
  EXPECT_EQ(lm->lights.size, 2u);
  lm->removeLight(&caster);
  EXPECT_EQ(caster.flags, hxLightCastsShadow);
  // After the caster is removed, the remaining light moves to index 0.
  EXPECT_EQ(lm->lights[0], &first);
  lm->removeLight(&first);
}

TEST_F(LightManager, SortingPutsCastersFirstInTheQuicksortsOrder) {
  // Upper case casts a shadow; the order within each group is the sort's own.
  struct Case {
    const char* in;
    const char* out;
  };
  // In "aB" → "Ba" the caster B moves to the front. In "abcd" → "bcad" there are no casters, yet
  // the order still changes, so the sort does not keep equal lights in place.
  const Case cases[] = {{"a", "a"},       {"A", "A"},       {"aB", "Ba"},       {"Ab", "Ab"},
                        {"abC", "Cba"},   {"aBcD", "BDca"}, {"ABcd", "BAcd"},   {"abcDE", "EDcba"},
                        {"AbCdE", "CEAdb"}, {"abcd", "bcad"}, {"ABCD", "BCAD"}, {"aBCdEf", "CBEdfa"}};
  for (const Case& c : cases) {
    const std::string in = c.in;
    std::vector<hxLight> lights(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      lights[i].flags = std::isupper(static_cast<unsigned char>(in[i])) ? hxLightCastsShadow : 0;
      lm->lights.pushBack(&lights[i]);
    }
    // The bounds are inclusive: first and last index.
    lm->sortLights(0, static_cast<int64_t>(in.size()) - 1);
    std::string out;
    // Each pointer's offset into the vector recovers the letter it was made for.
    for (hxLight* light : lm->lights) out += in[static_cast<size_t>(light - lights.data())];
    EXPECT_EQ(out, c.out) << c.in;
    lm->lights.clear();
  }
}

TEST_F(LightManager, ALightTheListCannotHoldStaysUnregistered) {
  hxLight lights[5] = {};
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(lm->addLight(&lights[i]));
  // With heap A full and the next mapping refused, the list cannot grow for a fifth light.
  heaps.exhaust(&heaps.get()->heapA);
  EXPECT_FALSE(lm->addLight(&lights[4]));
  heaps.recover();
  EXPECT_TRUE(log.contains("no room for another light"));
  EXPECT_EQ(lights[4].flags & hxLightRegistered, 0);
  EXPECT_EQ(lm->lights.size, 4u) << "the registered ones are kept";
  // Also removes the fifth light, which was never registered. As shown in the earlier test,
  // removing an unfound light only clears its mark.
  for (hxLight& light : lights) lm->removeLight(&light);
}

TEST_F(LightManager, PointAndSpotListsAreWalkedUpToThreeFurtherLights) {
  hxLight points[4] = {placed({0, 0, 0}, {0, -1, 0}), placed({10, 0, 0}, {0, -1, 0}), placed({0, 3, 0}, {0, -1, 0}),
                       placed({0, 0, 2}, {0, -1, 0})};
  // Every point light has radius 1, the same as the object's sphere.
  for (hxLight& p : points) p.radius = 1.0f;
  hxLight spot = placed({0, 5, 0}, {0, 1, 0});  // apex 5 above the object, opening downwards
  spot.coneHeight = 5.0f;
  spot.coneBaseRadius = 2.0f;
  for (hxLight& p : points) lm->pointLights.pushBack(&p);
  lm->spotLights.pushBack(&spot);

  hxObjectLighting out;
  lm->selectLights(&out, {{0, 0, 0}, 1.0f});
  // Points 1 and 2 are out of reach (2 from the centre), point 3 lies exactly at it.
  EXPECT_EQ(out.lights[1], &points[0]);
  // Points fill the slots after slot 0 in list order, and the spot takes the next free slot.
  EXPECT_EQ(out.lights[2], &points[3]);
  EXPECT_EQ(out.pointCount, 2u);
  EXPECT_EQ(out.lights[3], &spot);
  EXPECT_EQ(out.spotCount, 1u);

  // At z = 40 with radius 0.5, no point or spot reaches the object, so the slots after slot 0 read
  // null.
  lm->selectLights(&out, {{0, 0, 40}, 0.5f});
  EXPECT_EQ(out.pointCount + out.spotCount, 0u);
  EXPECT_EQ(out.lights[1], nullptr);
  lm->pointLights.clear();
  lm->spotLights.clear();
}

TEST_F(LightManager, TheNearestOverlappingProbeWinsAndTiesKeepTheFirst) {
  // The keys are never dereferenced; they only identify the probes.
  auto* keyA = reinterpret_cast<hxGpuShaderResourceView*>(0x10);
  auto* keyB = reinterpret_cast<hxGpuShaderResourceView*>(0x20);
  auto* keyC = reinterpret_cast<hxGpuShaderResourceView*>(0x30);
  ASSERT_TRUE(lm->addReflectionProbe(keyA, {{2, 0, 0}, 1}));
  ASSERT_TRUE(lm->addReflectionProbe(keyB, {{-2, 0, 0}, 1}));
  ASSERT_TRUE(lm->addReflectionProbe(keyC, {{0, 1.5f, 0}, 0.1f}));
  hxObjectLighting out;
  // From the origin, A and B are both 2 away, which is within the radius sum 1 + 1. The tie goes
  // to A, the first registered.
  EXPECT_EQ(lm->selectLights(&out, {{0, 0, 0}, 1})->probe, keyA) << "equal distances: the earlier one";
  // From x = -0.5, B is 1.5 away and A is 2.5 away.
  EXPECT_EQ(lm->selectLights(&out, {{-0.5f, 0, 0}, 1})->probe, keyB) << "strictly nearer";
  EXPECT_EQ(lm->selectLights(&out, {{0, 0, 9}, 1})->probe, nullptr);
  // From (0, 1, 0) with radius 0.4, C is 0.5 away, which equals 0.4 + 0.1, so touching counts as
  // overlap. A and B are √5 ≈ 2.24 away, beyond 1.4.
  EXPECT_EQ(lm->selectLights(&out, {{0, 1, 0}, 0.4f})->probe, keyC) << "only C overlaps";

  lm->removeReflectionProbe(keyA);  // C moves into its place with its sphere
  lm->removeReflectionProbe(keyA);  // unknown now: nothing changes
  ASSERT_EQ(lm->probeKeys.size, 2u);
  EXPECT_EQ(lm->probeKeys[0], keyC);
  EXPECT_EQ(lm->probeSpheres[0].center.y, 1.5f);
}

TEST_F(LightManager, VolumesGiveTheirInnerSampleOrBlendTheirBorders) {
  // Each grid is uniform: coefficient k = value + k, the scalar as given.
  const ProbeGridBlock a = uniformProbeGrid(0, 0, 0, 2, 0.5f, 10, 0.25f);     // inner |x| < 1, border to 2
  const ProbeGridBlock b = uniformProbeGrid(-0.5f, 0, 0, 2, 0.5f, 20, 0.75f);  // the same, moved
  const ProbeGridBlock c = uniformProbeGrid(1.5f, 0, 0, 0.5f, 0.8f, 30, 0.5f); // inner |x - 1.5| < 0.4
  const ProbeGridBlock d = uniformProbeGrid(0, 0, 0, 2, 0.5f, 20, 0.75f);     // a's box
  const ProbeGridBlock full = uniformProbeGrid(0, 0, 0, 1, 1.0f, 40, 0.0f);   // inner fraction 1
  struct Case {
    const char* name;
    std::vector<const ProbeGridBlock*> volumes;
    Vector3 p;
    float coefficient0;
    float shadow;
  };
  const Case cases[] = {
      {"no volume", {}, {0, 0, 0}, 0, 1},
      {"outside every volume", {&a}, {2, 0, 0}, 0, 1},
      {"inside a's inner box", {&a, &b}, {0.5f, 0, 0}, 10, 0.25f},
      {"one border sample counts whole", {&a}, {1.5f, 0, 0}, 10, 0.25f},
      // Depths 0.25 and 0.75: weights 0.5625 and 0.0625, normalised 0.9 and 0.1.
      {"two border samples blend by depth", {&a, &b}, {1.25f, 0, 0}, 0.9f * 10 + 0.1f * 20, 0.9f * 0.25f + 0.1f * 0.75f},
      {"an inner hit discards earlier border samples", {&a, &c}, {1.5f, 0, 0}, 30, 0.5f},
      {"all border depths 0 share equally", {&a, &d}, {1, 0, 0}, 15, 0.5f},
      {"inner fraction 1 counts fully to the edge", {&full}, {0.99f, 0.99f, -0.99f}, 40, 0},
  };
  for (const Case& t : cases) {
    // Each case registers its own volumes and removes them again, so every case starts with none.
    for (const ProbeGridBlock* v : t.volumes) ASSERT_TRUE(addVolume(*v)) << t.name;
    const std::vector<float> got = volumesAt(t.p);
    EXPECT_NEAR(got[0], t.coefficient0, 1e-5f) << t.name;
    // Coefficient 11 of a uniform grid is its value + 11. A blend whose weights sum to 1 keeps
    // that offset: 0.9 × 20 + 0.1 × 30 = 21 = 10 + 11.
    EXPECT_NEAR(got[11], t.coefficient0 == 0 ? 0 : t.coefficient0 + 11, 1e-4f) << t.name;
    EXPECT_NEAR(got[12], t.shadow, 1e-6f) << t.name;
    for (const ProbeGridBlock* v : t.volumes) lm->removeProbeVolume(v->key());
    EXPECT_EQ(lm->volumeEntries.size, 0u);
  }
}

TEST_F(LightManager, SampleLightingAddsTheVolumesToTheAmbient) {
  hxLight main = directional(1, 1, 1, {0, -1, 0}, true);
  // With a zero direction, the fill light adds only the constant term, 0.8862269, to each
  // channel's coefficient 0.
  hxLight fill = directional(1, 1, 1, {0, 0, 0}, false);
  lm->addLight(&main);
  lm->addLight(&fill);
  lm->computeAmbientSh();
  const ProbeGridBlock a = uniformProbeGrid(0, 0, 0, 2, 0.5f, 10, 0.25f);
  ASSERT_TRUE(addVolume(a));
  hxObjectLighting out;
  lm->sampleLighting(&out, {{0, 0, 0}, 1});
  // Green coefficient 0 is the ambient 0.8862269 plus the grid's 10 + 4. Coefficient 5 is only the
  // grid's 15, because the zero direction adds nothing there.
  EXPECT_EQ(out.sh[0], 0.8862269f + 10.0f);
  EXPECT_EQ(out.sh[4], 0.8862269f + 14.0f);
  EXPECT_EQ(out.sh[5], 15.0f);
  EXPECT_EQ(out.shadowTerm, 0.25f);
  lm->sampleLighting(&out, {{5, 0, 0}, 1});
  // At x = 5 the point is outside the volume, so only the ambient remains and the shadow term is
  // 1.
  EXPECT_EQ(out.sh[0], 0.8862269f);
  EXPECT_EQ(out.shadowTerm, 1.0f);
  lm->removeProbeVolume(a.key());
  lm->removeLight(&main);
  lm->removeLight(&fill);
}

TEST_F(LightManager, VolumesMoveAndTheirScratchGoesBackToTheHeap) {
  std::vector<ProbeGridBlock> grids;
  // Six identical boxes hold values 0 to 5, each with scalar 1.
  for (int i = 0; i < 6; ++i) grids.push_back(uniformProbeGrid(0, 0, 0, 2, 0.5f, float(i), 1.0f));
  for (const ProbeGridBlock& g : grids) ASSERT_TRUE(addVolume(g));
  const uint64_t before = heaps.freeA();
  const std::vector<float> border = volumesAt({1.5f, 0, 0});  // six equal border samples
  // All six sit at the same border depth and weigh equally: (0 + 1 + 2 + 3 + 4 + 5) / 6 = 2.5.
  EXPECT_NEAR(border[0], 2.5f, 1e-5f);
  EXPECT_EQ(heaps.freeA(), before) << "the scratch lists that outgrew four entries are freed";

  Matrix4x4 moved = hxMatrix4x4Identity();
  moved.m[12] = 100;
  const float half[3] = {1, 1, 1};
  lm->updateProbeVolume(grids[0].key(), moved, half);
  // A translation of +100 in x gives -100 in the stored inverse.
  EXPECT_EQ(lm->volumeEntries[0].inverse.m[12], -100.0f);
  EXPECT_EQ(lm->volumeEntries[0].halfExtents[0], 1.0f);
  EXPECT_EQ(lm->volumeEntries[0].innerFraction, 0.5f) << "the inner fraction stays";
  const ProbeGridBlock stranger = uniformProbeGrid(0, 0, 0, 1, 0.5f, 0, 1);
  // Updating and removing a key that was never added both leave the six volumes as they were.
  lm->updateProbeVolume(stranger.key(), hxMatrix4x4Identity(), half);
  lm->removeProbeVolume(stranger.key());
  EXPECT_EQ(lm->volumeEntries.size, 6u);
  // Removal swaps the last entry in, so grids[5] now sits at index 1.
  lm->removeProbeVolume(grids[1].key());  // the last one moves into its place
  EXPECT_EQ(lm->volumeKeys[1], grids[5].key());
  for (const ProbeGridBlock& g : grids) lm->removeProbeVolume(g.key());
}

TEST_F(LightManager, AGridWithoutProbesAlongAnAxisIsRefused) {
  const float half[3] = {1, 1, 1};
  for (uint32_t axis = 0; axis < 3; ++axis) {
    uint32_t n[3] = {2, 2, 2};
    n[axis] = 0;
    const ProbeGridBlock grid =
        probeGridBlock(hxMatrix4x4Identity(), half, 0.5f, n[0], n[1], n[2], [](uint32_t, int) { return 1.0f; });
    EXPECT_FALSE(addVolume(grid)) << axis;
  }
  EXPECT_TRUE(log.contains("without probes along some axis"));
  // Every refused grid leaves both the entry list and the key list empty.
  EXPECT_EQ(lm->volumeEntries.size, 0u);
  EXPECT_EQ(lm->volumeKeys.size, 0u);
}

}  // namespace
