// The SkeletalMesh component class against a real script host and real skeletal meshes in a
// world with a render scene: the update-mode constants, the world place of a named joint of the
// first present LOD (loaded and animated), and the fallbacks of null components and other types.
#include <gtest/gtest.h>

#include <string>

#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "tests/anim/components/skeletal_mesh_fixture.h"
#include "tests/support/script_host.h"

namespace {

class SkeletalMeshClass : public SkeletalMeshFixture, protected TestScriptHost {
 protected:
  void SetUp() override {
    SkeletalMeshFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(startHost());
    ASSERT_EQ(run("S = GameEntityComponentSkeletalMesh"), "");
    ASSERT_EQ(run(kScriptPrintHelpers), "");
  }
  void TearDown() override {
    stopHost();
    SkeletalMeshFixture::TearDown();
  }

  // Each coordinate of the joint's world translation as the script reads it.
  Vector3 translation(const char* name) {
    const std::string call = std::string("S.getJointTranslationWSInHighestLOD(s, ") + name + ")";
    return {std::stof(run("return Vector3.x(" + call + ")")), std::stof(run("return Vector3.y(" + call + ")")),
            std::stof(run("return Vector3.z(" + call + ")"))};
  }

};

void expectAt(const Vector3& a, const Vector3& b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

TEST_F(SkeletalMeshClass, TheUpdateModesAreConstantsOfTheClass) {
  EXPECT_EQ(run("return S.UpdateModeNone, S.UpdateModeFromAnimOnly, S.UpdateModeFromAnim, S.UpdateModeFromPhysics"),
            "0,1,2,4");
}

TEST_F(SkeletalMeshClass, AJointStandsWhereItsModelPoseAndTheEntityPlaceIt) {
  const Body b = body(UpdateModeNone, false, false, placement());
  setGlobal("s", b.mesh);
  // A quarter turn about y takes model x to world -z; the entity stands at (1, 2, 3).
  struct Case {
    const char* name;
    Vector3 at;
  };
  const Case cases[] = {{"'root'", {1, 2, 3}}, {"'arm'", {1, 2, 2}},  {"'hand'", {1, 2, 1}},
                        {"'Hand'", {0, 0, 0}}, {"'hand '", {0, 0, 0}}, {"'nope'", {0, 0, 0}},
                        {"nil", {0, 0, 0}},    {"{}", {0, 0, 0}}};
  for (const Case& c : cases) expectAt(translation(c.name), c.at, c.name);
  // The whole transform: the joint's rotation (none) under the entity's, translation in row 3.
  const Matrix4x4 arm = hxMatrix4x4Multiply(hxDualQuat::toMatrix(jointAt(1, 0, 0)), placement());
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(std::stof(run("return Matrix4x4.getElement(S.getJointTransformWSInHighestLOD(s, 'arm'), " +
                              std::to_string(i) + ")")),
                arm.m[i], 1e-5f)
        << i;
  EXPECT_EQ(run("return X(S.getJointTransformWSInHighestLOD(s, 'nope'))"), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
  EXPECT_FALSE(log.contains("GameEntityComponentSkeletalMesh")) << "a name of no joint is an answer, not a fault";
}

TEST_F(SkeletalMeshClass, AJointFollowsThePoseTheMeshPublishes) {
  const Body b = body(UpdateModeFromAnim, false, true, placement());
  setGlobal("s", b.mesh);
  startWorld();
  EXPECT_GE(frame(5.5 * world->fixedStep), 2u);
  for (uint32_t k = 0; k < 3; ++k) {
    const char* names[] = {"'root'", "'arm'", "'hand'"};
    const Matrix4x4 published = hxDualQuat::toMatrix(joint(b, 0, k));
    expectAt(translation(names[k]), {published.m[12], published.m[13], published.m[14]}, names[k]);
  }
  EXPECT_GT(skeleton(b, 0)->modelPose[0].dual.x, 0.0f) << "the root has walked";
}

TEST_F(SkeletalMeshClass, OnlyTheFirstPresentLodIsSearched) {
  // "small" names its hand "palm"; slot 0 is empty, slot 1 is small and slot 2 the body.
  ModelFile small = bodyModel();
  small.skeletons[0][2].name = "palm";
  writeContent(small, "small");
  MeshLodFile lods;
  lods.entries = {{1, 25.0f, "engine/r/small.rnd"}, {2, 400.0f, "engine/r/body.rnd"}};
  ASSERT_TRUE(dir.write("engine/l/mixed.lod", lods.bytes()));
  hxGameEntity* entity = make("mixed");
  hxGameEntityComponentSkeletalMesh* mesh = skeletalMesh(UpdateModeNone, false, 0, "mixed");
  entity->addComponent(mesh);
  entity->endAddingComponents();
  ASSERT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
  ASSERT_EQ(mesh->lods->lods[0], nullptr);
  ASSERT_NE(mesh->lods->lods[2], nullptr);
  setGlobal("s", mesh);
  expectAt(translation("'palm'"), {2, 0, 0}, "palm");
  EXPECT_EQ(run("return V(S.getJointTranslationWSInHighestLOD(s, 'hand')), X(S.getJointTransformWSInHighestLOD(s, "
                "'hand'))"),
            "0 0 0,1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");

  // A mesh whose description is missing has no LOD, an inert one (no graphics engine) no table.
  hxGameEntityComponentSkeletalMesh* empty = skeletalMesh(UpdateModeNone, false, 0, "missing");
  auto* inert = static_cast<hxGameEntityComponentSkeletalMesh*>(manager->createComponent(TypeSkeletalMesh, 0));
  ASSERT_NE(inert, nullptr);
  inert->init(nullptr, heap.get(), nullptr, nullptr, 0);
  ASSERT_TRUE(inert->inert());
  for (hxGameEntityComponentSkeletalMesh* none : {empty, inert}) {
    setGlobal("s", none);
    expectAt(translation("'root'"), {0, 0, 0}, none == inert ? "inert" : "no LOD");
    manager->freeComponent(none);
  }
}

TEST_F(SkeletalMeshClass, NullComponentsAndOtherTypesGiveTheFallbacks) {
  const Body b = body(UpdateModeFromAnim, false, true, placement());
  setGlobal("a", b.layers);
  uint32_t count = 0;
  const hxScriptFallback* fallbacks = hxScriptSkeletalMeshFallbacks(&count);
  ASSERT_EQ(count, 2u);
  for (const char* object : {"nil", "a"}) {
    for (uint32_t i = 0; i < count; ++i) {
      log.clear();
      const std::string expected = fallbacks[i].result;
      const std::string call = std::string("S.") + fallbacks[i].function + "(" + object + ", 'root')";
      EXPECT_EQ(run(expected == "identity" ? "return X(" + call + ")" : "return V(" + call + ")"),
                expected == "identity" ? "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1" : "0 0 0")
          << call;
      EXPECT_TRUE(log.contains("GameEntityComponentSkeletalMesh.")) << call;
    }
  }
}

}  // namespace
