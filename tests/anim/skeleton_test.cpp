/*
 * Tests the hxSkeleton pose and bounds routines against small hand-built skeletons. TestSkeleton
 * owns every array, and its hxSkeleton record points into them, so a case edits the vectors and
 * calls the static routines on the record. Local poses go through computeModelPose into the model
 * pose. computeSkinningTransforms and computeBoundingSphere then read that model pose, so the
 * model pose must be computed first.
 */
#include "engine/anim/skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A unit rotation with no translation; as the default inverse bind it leaves skinning equal to the
// model pose.
constexpr hxDualQuat kIdentity = {{0, 0, 0, 1}, {0, 0, 0, 0}};

// A joint turned by angle about z, then moved by t: dual = 1/2 (t, 0) x real.
hxDualQuat joint(float angle, Vector3 t) {
  // Half-angle form: a quarter turn stores sin and cos of 0.785 in z and w.
  const hxQuaternion real = {0, 0, std::sin(angle * 0.5f), std::cos(angle * 0.5f)};
  const hxQuaternion half = hxQuaternionMultiply({0.5f * t.x, 0.5f * t.y, 0.5f * t.z, 0}, real);
  return {real, half};
}

Vector3 place(const hxDualQuat& q, Vector3 p) { return hxTransformPoint(p, hxDualQuat::toMatrix(q)); }

void expectNear(Vector3 actual, Vector3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Bitwise equality, so these checks hold only when the code under test does the very same float
// operations.
bool sameBits(const hxDualQuat& a, const hxDualQuat& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A skeleton over vectors of its own.
struct TestSkeleton {
  std::vector<hxDualQuat> inverseBind, model, local;
  std::vector<hxSphere> spheres;
  std::vector<uint8_t> parents;
  // Points into the vectors above, so any vector that is replaced must have its record pointer set
  // again, as the sphere cases do.
  hxSkeleton record{};

  // parents is declared last, so parentIndices is still whole when the other vectors read its
  // size.
  TestSkeleton(std::vector<uint8_t> parentIndices, std::vector<hxDualQuat> localPose)
      : inverseBind(parentIndices.size(), kIdentity),
        model(parentIndices.size()),
        local(std::move(localPose)),
        spheres(parentIndices.size(), hxSphere{{0, 0, 0}, 0}),
        parents(std::move(parentIndices)) {
    record = {inverseBind.data(), spheres.data(), parents.data(), nullptr, model.data(), local.data(),
              uint32_t(parents.size())};
  }
};

constexpr float kQuarterTurn = 1.5707963f;

}  // namespace

TEST(Skeleton, OneJointModelPoseIsTheLocalPoseAndTheSphereIsJointZerosMoved) {
  TestSkeleton s({0}, {joint(kQuarterTurn, {1, 2, 3})});
  s.spheres[0] = {{1, 0, 0}, 0.5f};
  hxSkeleton::computeModelPose(&s.record);
  EXPECT_TRUE(sameBits(s.model[0], s.local[0]));
  hxSphere sphere;
  EXPECT_EQ(hxSkeleton::computeBoundingSphere(&sphere, &s.record), &sphere);
  // The quarter turn maps the sphere's (1, 0, 0) to (0, 1, 0); adding the translation (1, 2, 3)
  // gives (1, 3, 3).
  expectNear(sphere.center, {1, 3, 3});
  EXPECT_EQ(sphere.radius, 0.5f);  // never scaled by the pose
}

TEST(Skeleton, ModelPoseComposesEachJointOntoItsParent) {
  // 0 at (1, 0, 0); 1 one unit on and turned a quarter; 2 one unit along 1's turned x; 3 hangs
  // from 1 as well, so a parent need not be the joint before.
  TestSkeleton s({0, 0, 1, 1}, {joint(0, {1, 0, 0}), joint(kQuarterTurn, {1, 0, 0}), joint(0, {1, 0, 0}),
                                joint(0, {0, 0, 2})});
  hxSkeleton::computeModelPose(&s.record);
  expectNear(place(s.model[0], {0, 0, 0}), {1, 0, 0});
  expectNear(place(s.model[1], {0, 0, 0}), {2, 0, 0});
  // Joint 1 sits at (2, 0, 0) turned a quarter, so joint 2's local (1, 0, 0) becomes (0, 1, 0),
  // giving (2, 1, 0); joint 3's z offset is untouched by a z turn.
  expectNear(place(s.model[2], {0, 0, 0}), {2, 1, 0});
  expectNear(place(s.model[3], {0, 0, 0}), {2, 0, 2});
  expectNear(place(s.model[2], {1, 0, 0}), {2, 2, 0});  // the turn carries to the child
  EXPECT_TRUE(sameBits(s.model[2], hxDualQuat::multiply(s.model[1], s.local[2])));
}

TEST(Skeleton, SkinningTransformsPutTheModelPoseAfterTheInverseBindPose) {
  TestSkeleton s({0, 0}, {joint(0, {1, 0, 0}), joint(kQuarterTurn, {0, 1, 0})});
  hxSkeleton::computeModelPose(&s.record);
  // Bound where the pose is now: skinning moves nothing. Then the root moves by (0, 0, 5).
  for (int i = 0; i < 2; ++i) {
    const hxQuaternion r = s.model[i].real, d = s.model[i].dual;
    // For a unit dual quaternion the inverse is its conjugate: negate the vector parts of both
    // halves.
    s.inverseBind[i] = {{-r.x, -r.y, -r.z, r.w}, {-d.x, -d.y, -d.z, d.w}};  // the unit inverse
  }
  std::vector<hxDualQuat> out(2);
  hxSkeleton::computeSkinningTransforms(&s.record, out.data());
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(sameBits(out[i], hxDualQuat::multiply(s.model[i], s.inverseBind[i])));
    expectNear(place(out[i], {3, 4, 5}), {3, 4, 5});
  }
  // The inverse binds stay put while both model poses gain (0, 0, 5), so every skinned point moves
  // 5 along z.
  s.local[0] = joint(0, {1, 0, 5});
  hxSkeleton::computeModelPose(&s.record);
  hxSkeleton::computeSkinningTransforms(&s.record, out.data());
  for (int i = 0; i < 2; ++i) expectNear(place(out[i], {3, 4, 5}), {3, 4, 10});
}

TEST(Skeleton, BoundingSphereMergesJointSpheresInOrder) {
  struct Case {
    const char* what;
    std::vector<hxSphere> spheres;  // joint space; joint i sits at offsets[i]
    std::vector<Vector3> offsets;
    hxSphere expected;
  };
  // General merge: unit spheres at 0 and 4 span -1 to 5, giving centre 2 and radius 3; the third
  // case's sphere at 2 lies inside that.
  const Case cases[] = {
      {"same centre: the larger radius", {{{0, 0, 0}, 1}, {{0, 0, 0}, 2}}, {{3, 0, 0}, {3, 0, 0}}, {{3, 0, 0}, 2}},
      {"a containing sphere replaces the running one exactly",
       {{{0, 0, 0}, 1}, {{0.25f, 0, 0}, 5}},
       {{0, 0, 0}, {0.75f, 0, 0}},
       {{1, 0, 0}, 5}},
      {"a contained sphere changes nothing", {{{0, 0, 0}, 5}, {{0, 0, 0}, 1}}, {{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, 5}},
      {"general merge: from the running centre toward the new one",
       {{{0, 0, 0}, 1}, {{0, 0, 0}, 1}},
       {{0, 0, 0}, {4, 0, 0}},
       {{2, 0, 0}, 3}},
      {"three joints merge in index order",
       {{{0, 0, 0}, 1}, {{0, 0, 0}, 1}, {{0, 0, 0}, 1}},
       {{0, 0, 0}, {4, 0, 0}, {2, 0, 0}},
       {{2, 0, 0}, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<hxDualQuat> locals;
    for (size_t i = 0; i < c.offsets.size(); ++i) locals.push_back(joint(0, c.offsets[i]));
    TestSkeleton s(std::vector<uint8_t>(c.offsets.size(), 0), locals);
    s.spheres = c.spheres;
    s.record.jointSpheres = s.spheres.data();
    // computeModelPose is not called, so the offsets act directly as model-space positions.
    s.model = locals;  // placed directly in model space
    s.record.modelPose = s.model.data();
    hxSphere sphere;
    hxSkeleton::computeBoundingSphere(&sphere, &s.record);
    // Exact comparisons: every case's numbers come out exactly in float.
    EXPECT_EQ(sphere.center.x, c.expected.center.x);
    EXPECT_EQ(sphere.center.y, c.expected.center.y);
    EXPECT_EQ(sphere.center.z, c.expected.center.z);
    EXPECT_EQ(sphere.radius, c.expected.radius);
  }
}
