/*
 * Checks the camera's view, projection, frustum and visibility results against numbers derived by
 * hand. Helpers build matrices from up to sixteen values in storage order, compare matrices,
 * vectors and planes within tolerances, and build dual-quaternion joint poses. Most tests set a
 * view first and then a projection, then read the stored fields back. A shared orthographic box
 * camera serves the sphere tests. A scan over the raw floats checks that no degenerate input
 * leaves a NaN or infinity anywhere in the camera.
 */
#include "engine/render/camera.h"
#include "tools/content/framework_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Values fill m in storage order, and any not given stay zero from Matrix4x4{}, so rows({}) is the
// zero matrix. A view's translation sits in elements 12 to 14.
Matrix4x4 rows(std::initializer_list<float> values) {
  Matrix4x4 m{};
  int i = 0;
  for (float v : values) m.m[i++] = v;
  return m;
}

Matrix4x4 scale(float s) { return rows({s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1}); }

void expectMatrix(const Matrix4x4& actual, const Matrix4x4& expected) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5f) << "element " << i;
}

void expectVector(const Vector3& actual, const Vector3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

void expectPlane(const hxPlane& actual, const hxPlane& expected) {
  expectVector(actual.normal, expected.normal);
  EXPECT_NEAR(actual.d, expected.d, 1e-3f);
}

bool allFinite(const hxGfxCamera& camera) {
  // Reads the camera as sizeof(hxGfxCamera)/sizeof(float) consecutive floats, so the scan covers
  // every field only while the camera holds nothing but floats.
  const float* f = reinterpret_cast<const float*>(&camera);
  for (size_t i = 0; i < sizeof(hxGfxCamera) / sizeof(float); ++i)
    if (!std::isfinite(f[i])) return false;
  return true;
}

// Ortho box x, y in [-1, 1], z in [-10, 0], seen from the origin down -z.
hxGfxCamera boxCamera() {
  hxGfxCamera camera;
  camera.setView(hxMatrix4x4Identity());
  camera.setOrthographicProjection(-1, 1, -1, 1, 0, 10);
  return camera;
}

hxDualQuat pose(hxQuaternion real, Vector3 t) {
  // dual = 0.5 x (t, 0) x real, so that 2 x dual x conjugate(real) gives t back for a unit real.
  const hxQuaternion d{0.5f * (t.x * real.w + t.y * real.z - t.z * real.y),
                       0.5f * (t.y * real.w + t.z * real.x - t.x * real.z),
                       0.5f * (t.z * real.w + t.x * real.y - t.y * real.x),
                       0.5f * (-t.x * real.x - t.y * real.y - t.z * real.z)};
  return {real, d};
}

}  // namespace

// A bare camera has only its ten tone-map terms set. fov and view.m[0] stay zero, so neither a
// projection nor a view has been computed; an identity view would put 1 in view.m[0].
TEST(Camera, CreateSetsOnlyTheToneMapDefaults) {
  hxGfxCamera camera;
  const float expected[hxToneMapParamCount] = {1.33f, 0.571f, 0.061f, 1.92f, 0.019f, 0.396f, 11.2f, 1.0f, 0.1f, 2.0f};
  for (uint32_t i = 0; i < hxToneMapParamCount; ++i) EXPECT_FLOAT_EQ(camera.toneMap[i], expected[i]);
  EXPECT_EQ(camera.fov, 0.0f);
  EXPECT_EQ(camera.view.m[0], 0.0f);
}

TEST(Camera, LookAtBuildsTheViewAndSetViewRecoversEyeTargetAndUp) {
  hxGfxCamera camera;
  // Up is given at length 2 and stored as (0, 1, 0). The columns carry side, up and the negated
  // forward, with -dot(column, eye) in the last row: -dot((1, 0, 0), (3, 0, 0)) = -3.
  camera.setLookAt({3, 0, 0}, {0, 0, 0}, {0, 2, 0});
  // Looking down -x: side = -z, up = +y, forward = -x.
  expectMatrix(camera.view, rows({0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, -3, 1}));
  expectVector(camera.up, {0, 1, 0});
  expectVector(camera.lookAt, {0, 0, 0});

  hxGfxCamera other;
  // Only the eye comes back exactly from a bare matrix. The distance to the target is lost, so
  // lookAt is (2, 0, 0) instead of the origin.
  other.setView(camera.view);
  expectVector(other.eye, {3, 0, 0});
  expectVector(other.lookAt, {2, 0, 0});  // one unit along the view direction
  expectVector(other.up, {0, 1, 0});
}

TEST(Camera, SetViewDerivesEyeLookAtAndUpOnEveryInversePath) {
  struct Case {
    const char* name;
    Matrix4x4 view;
    Vector3 eye, lookAt, up;
  };
  // translation(-1, -2, -3) places the eye at (1, 2, 3) looking down -z, so lookAt is (1, 2, 2).
  // Both singular cases end at an eye at the origin looking down -z with +y up.
  const std::vector<Case> cases = {
      {"translation", translation(-1, -2, -3), {1, 2, 3}, {1, 2, 2}, {0, 1, 0}},
      // Upper-left 2x2 singular, the whole invertible: the cofactor path.
      {"90 degrees about x", rows({1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 1, 2, 3, 1}), {-1, -3, 2}, {-1, -4, 2}, {0, 0, -1}},
      // Singular Schur complement: the identity stands in.
      {"singular lower block", rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), {0, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      // Singular on the cofactor path too: the camera keeps finite values, as for the above.
      {"zero matrix", rows({}), {0, 0, 0}, {0, 0, -1}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hxGfxCamera camera;
    camera.setView(c.view);
    expectVector(camera.eye, c.eye);
    expectVector(camera.lookAt, c.lookAt);
    expectVector(camera.up, c.up);
    EXPECT_TRUE(allFinite(camera));
  }
}

TEST(Camera, PerspectiveProjectionAndItsFrustum) {
  hxGfxCamera camera;
  camera.setView(hxMatrix4x4Identity());
  // The fov spans the width: m[0] = 1/tan(π/4) = 1 and m[5] = m[0] × aspect = 2. The depth terms
  // are m[10] = -f/(f - n) = -101/100 and m[14] = -n·f/(f - n) = -1.01.
  camera.setPerspectiveProjection(kPi / 2, 2.0f, 1.0f, 101.0f);
  expectMatrix(camera.proj, rows({1, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1.01f, -1, 0, 0, -1.01f, 0}));
  EXPECT_FLOAT_EQ(camera.aspect, 2.0f);
  EXPECT_FLOAT_EQ(camera.near, 1.0f);
  EXPECT_FLOAT_EQ(camera.far, 101.0f);

  // h normalises (±1, 0, 1) for the 45° sides, and v normalises (0, ±2, 1) for the vertical slope
  // 1/2. The normals point outwards: for the inside point (0, 0, -5), normal·p + d is negative on
  // all six planes, e.g. near gives -5 + 1 = -4.
  const float h = std::sqrt(0.5f);
  const float v = 1.0f / std::sqrt(5.0f);
  expectPlane(camera.frustum.planes[hxFrustum::Left], {{-h, 0, h}, 0});
  expectPlane(camera.frustum.planes[hxFrustum::Right], {{h, 0, h}, 0});
  expectPlane(camera.frustum.planes[hxFrustum::Bottom], {{0, -2 * v, v}, 0});
  expectPlane(camera.frustum.planes[hxFrustum::Top], {{0, 2 * v, v}, 0});
  expectPlane(camera.frustum.planes[hxFrustum::Near], {{0, 0, 1}, 1});
  expectPlane(camera.frustum.planes[hxFrustum::Far], {{0, 0, -1}, -101});
}

TEST(Camera, SymmetricOffCenterEqualsThePerspectiveProjection) {
  hxGfxCamera offCenter;
  // fov = atan(r/n) - atan(l/n) = 2·atan(0.5/2), and aspect = width/height = 1/0.5 = 2, so this
  // box matches the symmetric perspective built below.
  offCenter.setOffCenterProjection(-0.5f, 0.5f, -0.25f, 0.25f, 2.0f, 50.0f);
  EXPECT_NEAR(offCenter.fov, 2.0f * std::atan(0.25f), 1e-6f);
  EXPECT_FLOAT_EQ(offCenter.aspect, 2.0f);

  hxGfxCamera perspective;
  perspective.setPerspectiveProjection(2.0f * std::atan(0.25f), 2.0f, 2.0f, 50.0f);
  expectMatrix(offCenter.proj, perspective.proj);
  EXPECT_FLOAT_EQ(offCenter.proj.m[0], 4.0f);  // c = n / r

  hxGfxCamera shifted;
  // A box off to one side: m[0] = 2n/(r - l) = 2 and m[5] = 2n/(t - b) = 0.5. The centre terms (r
  // + l)/(r - l) = 1 and (t + b)/(t - b) = 0.5 land in row 2, and fov = atan(1/1) - atan(0/1) =
  // π/4.
  shifted.setOffCenterProjection(0.0f, 1.0f, -1.0f, 3.0f, 1.0f, 3.0f);
  expectMatrix(shifted.proj, rows({2, 0, 0, 0, 0, 0.5f, 0, 0, 1, 0.5f, -1.5f, -1, 0, 0, -1.5f, 0}));
  EXPECT_NEAR(shifted.fov, kPi / 4, 1e-6f);
}

TEST(Camera, OrthographicProjectionStoresExtentsAndMarksFovZero) {
  hxGfxCamera camera;
  camera.setPerspectiveProjection(1.0f, 1.0f, 1.0f, 10.0f);
  // The orthographic call replaces the earlier perspective and zeroes fov. With bottom 750 above
  // top 0, y flips: m[5] = 2/(top - bottom) = -2/750, the aspect turns negative, and m[13] = -(t +
  // b)/(t - b) = 1.
  camera.setOrthographicProjection(0, 1334, 750, 0, -1, 1);
  EXPECT_EQ(camera.fov, 0.0f);
  EXPECT_EQ(camera.left, 0.0f);
  EXPECT_EQ(camera.right, 1334.0f);
  EXPECT_EQ(camera.bottom, 750.0f);
  EXPECT_EQ(camera.top, 0.0f);
  EXPECT_FLOAT_EQ(camera.aspect, -1334.0f / 750.0f);
  expectMatrix(camera.proj,
               rows({2.0f / 1334, 0, 0, 0, 0, -2.0f / 750, 0, 0, 0, 0, -0.5f, 0, -1, 1, 0.5f, 1}));
}

TEST(Camera, DegenerateInputsKeepEveryValueFinite) {
  struct Case {
    const char* name;
    void (*apply)(hxGfxCamera&);
  };
  // Each case starts from a valid camera and applies one degenerate call. The first two pass an
  // infinite aspect (1334/0) and a NaN aspect (0/0).
  const Case cases[] = {
      {"zero-height viewport", [](hxGfxCamera& c) { c.setPerspectiveProjection(1.0f, 1334.0f / 0.0f, 0.1f, 100.0f); }},
      {"zero-size viewport", [](hxGfxCamera& c) { c.setPerspectiveProjection(1.0f, 0.0f / 0.0f, 0.1f, 100.0f); }},
      {"zero fov", [](hxGfxCamera& c) { c.setPerspectiveProjection(0.0f, 1.0f, 0.1f, 100.0f); }},
      {"empty depth range", [](hxGfxCamera& c) { c.setPerspectiveProjection(1.0f, 1.0f, 5.0f, 5.0f); }},
      {"zero near and far", [](hxGfxCamera& c) { c.setPerspectiveProjection(1.0f, 1.0f, 0.0f, 0.0f); }},
      {"infinite aspect", [](hxGfxCamera& c) { c.setPerspectiveProjection(1.0f, kInf, 0.1f, 100.0f); }},
      {"off-centre without width", [](hxGfxCamera& c) { c.setOffCenterProjection(1, 1, -1, 1, 1, 10); }},
      {"off-centre without height", [](hxGfxCamera& c) { c.setOffCenterProjection(-1, 1, 2, 2, 1, 10); }},
      {"off-centre at zero near", [](hxGfxCamera& c) { c.setOffCenterProjection(0, 0, 0, 0, 0, 0); }},
      {"ortho without width", [](hxGfxCamera& c) { c.setOrthographicProjection(0, 0, 0, 750, -1, 1); }},
      {"ortho empty depth range", [](hxGfxCamera& c) { c.setOrthographicProjection(0, 10, 0, 10, 1, 1); }},
      {"eye on target", [](hxGfxCamera& c) { c.setLookAt({1, 2, 3}, {1, 2, 3}, {0, 1, 0}); }},
      {"up along the view", [](hxGfxCamera& c) { c.setLookAt({0, 0, 0}, {0, 5, 0}, {0, 1, 0}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hxGfxCamera camera;
    camera.setLookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    camera.setPerspectiveProjection(1.0f, 1.5f, 0.1f, 100.0f);
    c.apply(camera);
    EXPECT_TRUE(allFinite(camera));
  }
}

TEST(Camera, SphereVisibilityIsStrictAndScaledByTheWorldMatrix) {
  const hxGfxCamera camera = boxCamera();
  struct Case {
    const char* name;
    Matrix4x4 world;
    hxSphere sphere;
    uint32_t visible;
  };
  const Case cases[] = {
      {"inside", hxMatrix4x4Identity(), {{0, 0, -5}, 0.1f}, 1},
      {"exactly its radius beyond the left plane", hxMatrix4x4Identity(), {{-3, 0, -5}, 2.0f}, 1},
      {"just beyond the left plane", hxMatrix4x4Identity(), {{-3, 0, -5}, 1.99f}, 0},
      {"behind the near plane", hxMatrix4x4Identity(), {{0, 0, 2}, 1.0f}, 0},
      {"moved out by the world", translation(0, 5, 0), {{0, 0, -5}, 1.0f}, 0},
      {"reaching in once scaled", scale(2.0f), {{-1.5f, 0, -2.5f}, 1.0f}, 1},
      {"out once scaled", scale(2.0f), {{-1.5f, 0, -2.5f}, 0.99f}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Touching counts as visible: the left plane is at x = -1, so a centre at x = -3 is 2 away,
    // and radius 2 passes while 1.99 fails. The world scales the radius too: scale 2 moves (-1.5,
    // 0, -2.5) to (-3, 0, -5) and radius 1 to 2.
    EXPECT_EQ(camera.isSphereVisible(c.world, c.sphere), c.visible);
  }
}

TEST(Camera, SphereListVisibilityPlacesJointSpheresByTheirPoses) {
  const hxGfxCamera camera = boxCamera();
  const hxQuaternion identity{0, 0, 0, 1};
  const float s = std::sqrt(0.5f);
  const hxQuaternion quarterTurnY{0, s, 0, s};        // +x turns to -z
  const hxQuaternion unnormalised{0, 2 * s, 0, 2 * s};  // the same turn, twice the length
  const hxSphere outside{{5, 0, 0}, 0.5f};

  struct Case {
    const char* name;
    std::vector<hxSphere> spheres;
    std::vector<hxDualQuat> poses;
    Matrix4x4 world;
    uint32_t visible;
  };
  const std::vector<Case> cases = {
      {"no joints", {}, {}, hxMatrix4x4Identity(), 0},
      {"unposed joint outside", {outside}, {pose(identity, {0, 0, 0})}, hxMatrix4x4Identity(), 0},
      {"rotated into view", {outside}, {pose(quarterTurnY, {0, 0, 0})}, hxMatrix4x4Identity(), 1},
      {"rotated by a quaternion of length 2", {outside}, {{unnormalised, {0, 0, 0, 0}}}, hxMatrix4x4Identity(), 1},
      {"rotated, then translated out", {outside}, {pose(quarterTurnY, {0, 3, 0})}, hxMatrix4x4Identity(), 0},
      {"second joint translated into view",
       {outside, outside},
       {pose(identity, {0, 0, 0}), pose(identity, {-5, 0, -5})},
       hxMatrix4x4Identity(),
       1},
      {"rotated into view, then moved out by the world", {outside}, {pose(quarterTurnY, {0, 0, 0})}, translation(4, 0, 0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sphere i is placed by pose i and then by the world, and an empty list is not visible. The
    // quarter turn carries (5, 0, 0) to (0, 0, -5). Adding (0, 3, 0) leaves it 2 above the top
    // plane, beyond radius 0.5. One sphere inside is enough, as the second-joint case shows.
    const hxSkinnedBounds bounds{uint32_t(c.spheres.size()), c.spheres.data(), c.poses.data()};
    EXPECT_EQ(camera.isSphereListVisible(c.world, bounds), c.visible);
  }
}
