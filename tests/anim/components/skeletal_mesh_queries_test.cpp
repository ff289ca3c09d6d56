// The SkeletalMesh's own queries over the body's posed skeletons: the ray test with its joint and
// sphere screens, the frustum test over every present LOD, the triangle collection of the
// camera's LOD, and triangles that bad vertex data makes unreadable.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/inline_array.h"
#include "engine/render/camera.h"
#include "engine/render/frustum.h"
#include "tests/anim/components/skeletal_mesh_fixture.h"

namespace {

class SkeletalMeshQueries : public SkeletalMeshFixture {
 protected:
  // The region x0..x1, y0..y1, z0..z1 as six outward planes.
  static hxFrustum box(float x0, float x1, float y0, float y1, float z0, float z1) {
    // Each offset is the negated normal dotted with the face, so normal·p + offset is 0 on the
    // face and positive outside: Left with x0 = 2.4 gives 0 at x = 2.4 and -0.6 at x = 3.
    hxFrustum f;
    f.planes[hxFrustum::Left] = {{-1, 0, 0}, x0};
    f.planes[hxFrustum::Right] = {{1, 0, 0}, -x1};
    f.planes[hxFrustum::Bottom] = {{0, -1, 0}, y0};
    f.planes[hxFrustum::Top] = {{0, 1, 0}, -y1};
    f.planes[hxFrustum::Near] = {{0, 0, -1}, z0};
    f.planes[hxFrustum::Far] = {{0, 0, 1}, -z1};
    return f;
  }
  static uint32_t seen(hxGameEntityComponentSkeletalMesh* mesh, const hxFrustum& frustum) {
    return mesh->frustumTest(&frustum);
  }
  // The distance rayTest writes, or -1 when it answers 0 (the output then stays untouched).
  static float cast(hxGameEntityComponentSkeletalMesh* mesh, hxGfxCamera* eye, Vector3 origin, Vector3 direction,
                    float maxDistance = 100.0f) {
    const hxRay ray = {origin, direction, maxDistance};
    float distance = -1.0f;
    const uint32_t hit = mesh->rayTest(eye, &ray, &distance);
    // A hit must write a distance and a miss must leave the -1 sentinel untouched.
    EXPECT_EQ(hit == 1, distance != -1.0f);
    return distance;
  }
  uint64_t collected(hxGameEntityComponentSkeletalMesh* mesh, const hxGfxCamera* eye) {
    hxInlineArray<Vector3, 1> points(heap.get());
    mesh->collectTriangles(eye, &points);
    // Each triangle contributes its three corners, so 45 points are 15 triangles.
    return points.size;
  }
};

TEST_F(SkeletalMeshQueries, RayTestWritesTheNearestHitOverSkinnedAndRigidParts) {
  const Body b = body(UpdateModeNone, false, false, hxMatrix4x4Identity());
  struct Case {
    const char* what;
    Vector3 origin, direction;
    float maxDistance;
    float distance;  // -1: no hit
  };
  // t is measured in direction lengths: the box face lies at x = 3.5, 6.5 units from x = 10, so
  // the direction (-2, 0, 0) reaches it at 3.25.
  const Case cases[] = {
      {"the skinned triangle of joint 0 first", {-5, 0, 0}, {1, 0, 0}, 100, 5.0f},
      {"the rigid box on the hand first", {10, 0, 0}, {-1, 0, 0}, 100, 6.5f},
      {"a double-length direction halves t", {10, 0, 0}, {-2, 0, 0}, 100, 3.25f},
      {"starting inside joint 0's sphere", {0.2f, 0, 0}, {-1, 0, 0}, 100, 0.2f},
      {"every part behind the origin", {5, 0, 0}, {1, 0, 0}, 100, -1},
      {"maxDistance short of every triangle", {-5, 0, 0}, {1, 0, 0}, 4.9f, -1},
      {"passing above every part", {-5, 0, 3}, {1, 0, 0}, 100, -1},
      {"a zero direction", {0.2f, 0, 0}, {0, 0, 0}, 100, -1},
  };
  for (const Case& c : cases) {
    const float d = cast(b.mesh, &camera, c.origin, c.direction, c.maxDistance);
    EXPECT_NEAR(d, c.distance, 1e-5f) << c.what;
  }
  EXPECT_EQ(b.mesh->getTriangleCount(), 15u);
}

TEST_F(SkeletalMeshQueries, PartsFollowTheSkeletonsCurrentPose) {
  const Body b = body(UpdateModeNone, false, false, placement());
  // The hand moved five units up in the model: its skinned triangle and the box it carries follow.
  skeleton(b, 0)->modelPose[2] = jointAt(2, 5, 0);
  const Matrix4x4 w = placement();
  auto world = [&](Vector3 p) { return hxTransformPoint(p, w); };
  auto along = [&](Vector3 v) { return hxRotateVector(v, w); };
  hxGfxCamera eye;
  eye.eye = world({0, 0, 0});
  EXPECT_NEAR(cast(b.mesh, &eye, world({10, 5, 0}), along({-1, 0, 0})), 6.5f, 1e-4f) << "the box";
  // The hand's triangle rose with the hand to y = 5 and still sits at model x = 2, seven units
  // from x = -5.
  EXPECT_NEAR(cast(b.mesh, &eye, world({-5, 5, 0}), along({1, 0, 0})), 7.0f, 1e-4f) << "the hand's triangle";
  // With the hand lifted, a ray along y = 0 from x = 10 misses the box and first meets the arm's
  // triangle at x = 1, nine units away.
  EXPECT_NEAR(cast(b.mesh, &eye, world({10, 0, 0}), along({-1, 0, 0})), 9.0f, 1e-4f) << "the arm's triangle";
  EXPECT_EQ(seen(b.mesh, box(2.4f, 3.6f, 4, 6, -1, 1)), 1u);
  hxInlineArray<Vector3, 1> points(heap.get());
  b.mesh->collectTriangles(&eye, &points);
  ASSERT_EQ(points.size, 45u);
  // Six points from the first two triangles come before it, so index 6 opens the third.
  const Vector3 handCorner = points[6];  // the hand's triangle, first corner: (2, -0.3, -0.3) + 5 y
  const Vector3 expected = world({2, 4.7f, -0.3f});
  EXPECT_NEAR(handCorner.x, expected.x, 1e-4f);
  EXPECT_NEAR(handCorner.y, expected.y, 1e-4f);
  EXPECT_NEAR(handCorner.z, expected.z, 1e-4f);
}

TEST_F(SkeletalMeshQueries, TheCamerasLodDecidesRaysAndTrianglesButNotTheFrustum) {
  const Body b = body(UpdateModeNone, false, false, hxMatrix4x4Identity());
  struct Case {
    float eyeX;
    float distance;
    uint64_t points;
  };
  const Case cases[] = {{0, 5.0f, 45}, {10, 5.0f, 45}, {30, -1, 0}};  // LOD 0, LOD 1, beyond both
  for (const Case& c : cases) {
    hxGfxCamera eye;
    eye.eye = {c.eyeX, 0, 0};
    EXPECT_NEAR(cast(b.mesh, &eye, {-5, 0, 0}, {1, 0, 0}), c.distance, 1e-5f) << c.eyeX;
    EXPECT_EQ(collected(b.mesh, &eye), c.points) << c.eyeX;
  }
  // frustumTest takes no camera, so this answer holds for every eye position above, including the
  // one past both LODs.
  EXPECT_EQ(seen(b.mesh, box(-10, 10, -10, 10, -10, 10)), 1u);
}

TEST_F(SkeletalMeshQueries, FrustumTestScreensJointsThenCornersAndRigidPartsBySphere) {
  const Body b = body(UpdateModeNone, false, false, hxMatrix4x4Identity());
  struct Case {
    const char* what;
    hxFrustum frustum;
    uint32_t inside;
  };
  // The box's sphere: centre on the hand (2, 0, 0), radius 1.658; joint spheres 0.5.
  const Case cases[] = {
      {"everything", box(-10, 10, -10, 10, -10, 10), 1},
      {"only the box's sphere, touched", box(3.6f, 10, -10, 10, -10, 10), 1},
      {"beyond the box's sphere", box(3.7f, 10, -10, 10, -10, 10), 0},
      {"around joint 0's triangle", box(-0.1f, 0.1f, -1, 1, -1, 1), 1},
      {"in joint 0's sphere but off its triangle", box(-0.1f, 0.1f, 0.4f, 0.45f, -1, 1), 0},
  };
  // The box's sphere reaches x = 2 + 1.658 = 3.658, overlapping a region from 3.6 but not one from
  // 3.7; the region y 0.4..0.45 lies inside joint 0's 0.5 sphere yet answers 0, so the triangle
  // corners decide after the joint screen.
  for (const Case& c : cases) EXPECT_EQ(b.mesh->frustumTest(&c.frustum), c.inside) << c.what;
}

TEST_F(SkeletalMeshQueries, BadVertexDataSkipsItsTrianglesInEveryQuery) {
  ModelFile pastJoints = bodyModel();
  setJoint(&pastJoints, 0, 7);  // vertex 0 names a joint the skeleton lacks
  writeContent(pastJoints, "pastjoints");
  ModelFile pastVertices = bodyModel();
  appendTriangle(&pastVertices, {0, 1, 99});  // an index past the nine vertices
  writeContent(pastVertices, "pastvertices");
  struct Case {
    const char* lod;
    float distance;  // of the ray from -x
    uint64_t points;
    uint32_t triangles;
  };
  // Vertex 0's bad joint drops one triangle from every query: 15 stay counted but only 14 come
  // back as 42 corners, and the ray passes x = 0 to hit the next part at x = 1. The bad index adds
  // a sixteenth stored triangle that no query returns.
  const Case cases[] = {{"pastjoints", 6.0f, 42, 15}, {"pastvertices", 5.0f, 45, 16}};
  for (const Case& c : cases) {
    // Cleared per case so the last check counts only this load's messages.
    log.clear();
    hxGameEntity* entity = make(c.lod);
    auto* mesh = skeletalMesh(UpdateModeNone, false, 0, c.lod);
    entity->addComponent(mesh);
    entity->endAddingComponents();
    ASSERT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
    EXPECT_EQ(mesh->getTriangleCount(), c.triangles) << c.lod;
    EXPECT_NEAR(cast(mesh, &camera, {-5, 0, 0}, {1, 0, 0}), c.distance, 1e-5f) << c.lod;
    EXPECT_EQ(collected(mesh, &camera), c.points) << c.lod;
    // Nothing but joint 0's triangle lies in this region, so it answers 1 only when that triangle
    // survived, which is the 45-corner case.
    EXPECT_EQ(seen(mesh, box(-0.1f, 0.1f, -1, 1, -1, 1)), c.points == 45 ? 1u : 0u) << c.lod;
    EXPECT_GT(log.count(), 0u) << c.lod;
  }
}

}  // namespace
