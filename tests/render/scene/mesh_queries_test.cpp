// The Mesh queries on real triangles: LOD choice, ray and frustum tests, bounding spheres,
// triangle counts, LOD points and geometry batches, with their faults.
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/geometry_collector.h"
#include "engine/render/frustum.h"
#include "tests/render/scene/mesh_components.h"

namespace {

// Checks the Mesh query methods against real triangles: each test writes a model, its renderable
// and a one-entry LOD table with content(), places the mesh with placed() or with mesh() and
// add(), then calls rayTest, getBoundingSphere, frustumTest, getTriangleCount, collectLodPoints or
// collectGeometry. Shapes come from boxMesh and triangleMesh, and matrices keep the translation in
// elements 12 to 14, the layout that scale and the literal matrices also use. The shared collector
// is initialised and released around each use, so heap A is back at its start for the frame's
// TearDown. Expected numbers are traced by hand from the box's half-extent of 0.5 and the matrices
// given.
Matrix4x4 translation(float x, float y, float z) { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}}; }

class MeshQueries : public MeshComponents {
 protected:
  // name's model (one list entry per part), renderable and a table holding it in slot with threshold.
  void content(const std::string& name, const ModelFile& f, int32_t slot = 0, float threshold = 1e6f) {
    std::vector<ListEntry> entries;
    // One list entry for each part of every mesh, each naming the opaque shader set.
    for (const ModelFile::Mesh& m : f.meshes)
      for (size_t p = 0; p < m.parts.size(); ++p) entries.push_back({0, int32_t(p), "engine/s/opaque.shs"});
    writeContent(name, f, entries);
    MeshLodFile lods;
    lods.flags = 0;
    // slot and threshold let a test leave slot 0 empty or give a LOD threshold -1.
    lods.entries = {{slot, threshold, "engine/r/" + name + ".rnd"}};
    write("engine/l/" + name + ".lod", lods.bytes());
  }
  static ModelFile modelOf(std::vector<ModelFile::Mesh> meshes) {
    ModelFile f;
    f.meshes = std::move(meshes);
    return f;
  }
  Mesh* placed(const std::string& name, const Matrix4x4& at = hxMatrix4x4Identity()) {
    Mesh* m = mesh(("engine/l/" + name + ".lod").c_str());
    add(m, at);
    return m;
  }
  // The distance of the hit, or -1 for none.
  float hit(Mesh* m, Vector3 origin, Vector3 direction, float maxDistance = 100.0f) {
    const hxRay ray = {origin, direction, maxDistance};
    float t = -1.0f;
    // A miss returns -1, so an expected distance of -1 means no hit.
    return m->rayTest(&camera, &ray, &t) ? t : -1.0f;
  }
  hxGfxCamera cameraAt(Vector3 eye) {
    hxGfxCamera c;
    c.setLookAt(eye, {eye.x, eye.y, eye.z - 1}, {0, 1, 0});
    return c;
  }

  hxGeometryCollector collector;
};

TEST_F(MeshQueries, RaysAgainstAPlacedBoxReportTheDistanceAlongTheRay) {
  content("box", modelOf({boxMesh()}));
  // Scaled 2 along x, turned a quarter about z, moved to x = 10: x 9.5..10.5, y -1..1, z -0.5..0.5.
  Mesh* m = placed("box", {{0, 2, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1}});
  struct Case {
    const char* what;
    Vector3 origin, direction;
    float maxDistance, t;
  };
  // t is measured in units of the direction's length: the face at x 9.5 gives 9.5, but 4.75 along
  // (2,0,0); from y -5 the face at y -1 is 4 away; starting inside at x 10.1, the ray meets the
  // exit face at 10.5 after 0.4; a maxDistance of 9 falls short of 9.5.
  const Case cases[] = {
      {"face hit", {0, 0.3f, 0.1f}, {1, 0, 0}, 100, 9.5f},
      {"the stretched side", {10.2f, -5, 0.1f}, {0, 1, 0}, 100, 4.0f},
      {"miss beside", {0, 1.5f, 0.1f}, {1, 0, 0}, 100, -1},
      {"origin inside", {10.1f, 0.3f, 0.1f}, {1, 0, 0}, 100, 0.4f},
      {"behind the origin", {20, 0.3f, 0.1f}, {1, 0, 0}, 100, -1},
      {"maxDistance too short", {0, 0.3f, 0.1f}, {1, 0, 0}, 9, -1},
      {"a longer direction", {0, 0.3f, 0.1f}, {2, 0, 0}, 100, 4.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(hit(m, c.origin, c.direction, c.maxDistance), c.t, 1e-4f);
  }
}

TEST_F(MeshQueries, RaysTakeTheNearestMeshSkipSphereMissesAndFollowJoints) {
  content("two", modelOf({boxMesh({3, 0, 0}), boxMesh()}));
  // The boxes sit at x 3 and x 0; the ray from x -10 meets the near face of the box at 0, at x
  // -0.5, after 9.5.
  EXPECT_NEAR(hit(placed("two"), {-10, 0.3f, 0.1f}, {1, 0, 0}), 9.5f, 1e-4f) << "the nearer of two hits";

  // The first mesh's sphere lies away from its triangles: they are never read, so the second
  // mesh's farther face is the answer.
  ModelFile rejected = modelOf({boxMesh(), boxMesh({3, 0, 0})});
  rejected.meshes[0].sphere[1] = 50;
  rejected.meshes[0].sphere[3] = 1;
  content("rejected", rejected);
  // The first mesh's sphere is centred at y 50 with radius 1, which the ray at y 0.3 misses, so
  // the answer is the box at x 3, whose near face at x 2.5 lies 12.5 away.
  EXPECT_NEAR(hit(placed("rejected"), {-10, 0.3f, 0.1f}, {1, 0, 0}), 12.5f, 1e-4f);

  ModelFile attached = modelOf({boxMesh()});
  ModelFile::Joint root, joint;
  // Joint 1 sits at y 5 and the mesh hangs on it, so the box is centred at y 5 and the ray at y
  // 5.3 hits after 9.5.
  joint.local = jointAt(0, 5, 0);
  attached.skeletons = {{root, joint}};
  attached.meshes[0].attachSkeleton = 0;
  attached.meshes[0].attachJoint = 1;
  content("attached", attached);
  Mesh* m = placed("attached");
  EXPECT_NEAR(hit(m, {-10, 5.3f, 0.1f}, {1, 0, 0}), 9.5f, 1e-4f);
  m->lods->lods[0]->model.skeletons[0].modelPose[1] = jointAt(0, 8, 0);  // the LOD's own pose
  // With the LOD's pose moved to y 8, the box moves with it: y 5.3 now misses and y 8.3 hits.
  EXPECT_EQ(hit(m, {-10, 5.3f, 0.1f}, {1, 0, 0}), -1.0f);
  EXPECT_NEAR(hit(m, {-10, 8.3f, 0.1f}, {1, 0, 0}), 9.5f, 1e-4f);
  // A LOD whose skeletons are missing (their copy failed) is not read: the mesh hangs on the node.
  hxModel& lodModel = m->lods->lods[0]->model;
  const uint32_t skeletons = lodModel.skeletonCount;
  lodModel.skeletonCount = 0;
  // With no skeletons the mesh is read at the node, so the box is back at y 0.
  EXPECT_NEAR(hit(m, {-10, 0.3f, 0.1f}, {1, 0, 0}), 9.5f, 1e-4f);
  lodModel.skeletonCount = skeletons;  // so the release frees the poses
}

TEST_F(MeshQueries, LodChoiceSpheresCountsAndBatchNames) {
  content("box", modelOf({boxMesh()}));
  content("never", modelOf({boxMesh()}), 0, -1.0f);
  content("slot2", modelOf({boxMesh()}), 2, 50.0f);
  {
    SCOPED_TRACE("a camera beyond every threshold, or thresholds of -1");
    const hxGfxCamera far = cameraAt({2000, 0, 0});
    hxInlineArray<Vector3, 1> points(heap.get());
    Mesh* box = placed("box");
    Mesh* never = placed("never");
    const hxRay ray = {{-10, 0.3f, 0.1f}, {1, 0, 0}, 100};
    // t starts at -7, so the later check shows that a refused ray leaves it unwritten.
    float t = -7;
    EXPECT_FALSE(box->rayTest(const_cast<hxGfxCamera*>(&far), &ray, &t));
    EXPECT_FALSE(never->rayTest(&camera, &ray, &t));
    EXPECT_EQ(t, -7.0f);
    box->collectLodPoints(&far, &points);
    never->collectLodPoints(&camera, &points);
    EXPECT_EQ(points.size, 0u);
    // With the frame's camera, slot 0 is chosen and the ray hits.
    EXPECT_NEAR(hit(box, ray.origin, ray.direction), 9.5f, 1e-4f) << "near enough for slot 0";
  }
  {
    SCOPED_TRACE("bounding spheres");
    ModelFile point = modelOf({boxMesh()});
    // A radius of 0 means no sphere: the call returns false and s is left as it was.
    point.meshes[0].sphere[3] = 0;
    content("point", point);
    float s[4] = {-7, -7, -7, -7};
    EXPECT_FALSE(placed("point")->getBoundingSphere(s));
    EXPECT_EQ(s[0], -7.0f);
    ModelFile far = modelOf({boxMesh()});
    // A sphere centred at x 10 with radius 1, [9,11], is widened to reach the origin, [0,11]:
    // centre 5.5, radius 5.5.
    far.meshes[0].sphere[0] = 10;
    far.meshes[0].sphere[3] = 1;
    content("farsphere", far);
    ASSERT_TRUE(placed("farsphere")->getBoundingSphere(s));
    EXPECT_FLOAT_EQ(s[0], 5.5f) << "the origin stays inside";
    EXPECT_FLOAT_EQ(s[3], 5.5f);
  }
  {
    SCOPED_TRACE("the first present LOD with slot 0 empty");
    Mesh* m = placed("slot2");
    // Slot 0 is empty, so the box in slot 2 is used: 12 triangles in one batch.
    EXPECT_EQ(m->getTriangleCount(), 12u);
    collector.init(heap.get());
    m->collectGeometry(&collector);
    ASSERT_EQ(collector.batches.size, 1u);
    EXPECT_EQ(collector.batches[0]->positions.size, 12u);
    collector.release();
  }
  {
    SCOPED_TRACE("three meshes, three batches");
    // 12 + 12 + 1 = 25 triangles across three meshes, one batch each.
    ModelFile three = modelOf({boxMesh(), boxMesh({2, 0, 0}), triangleMesh({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}}, {0, 1, 2})});
    content("three", three);
    // The entity is named crate, and each batch is named after the entity, then _Mesh_ and the
    // mesh's index.
    Mesh* m = mesh("engine/l/three.lod", TypeMesh, {}, 0, "crate", 0x4D657368);
    add(m);
    EXPECT_EQ(m->getTriangleCount(), 25u);
    collector.init(heap.get());
    m->collectGeometry(&collector);
    ASSERT_EQ(collector.batches.size, 3u);
    const uint64_t triangles[3] = {12, 12, 1};
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(std::string(collector.batches[i]->name), "crate_Mesh_" + std::to_string(i));
      EXPECT_EQ(collector.batches[i]->positions.size, triangles[i]);
      EXPECT_EQ(collector.batches[i]->normals.size, triangles[i]);
    }
    collector.release();
  }
}

TEST_F(MeshQueries, FrustumTestLooksAtEveryPresentLodsSpheres) {
  content("slot2", modelOf({boxMesh()}), 2, 50.0f);
  hxFrustum cube;  // the cube -1..1
  const Vector3 normals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  // Each plane is {outward normal, -1}, bounding the cube at distance 1 along each axis.
  for (int i = 0; i < 6; ++i) cube.planes[i] = {normals[i], -1};
  struct Case {
    const char* what;
    Matrix4x4 at;
    uint32_t inside;
  };
  // The box's sphere has radius √0.75 ≈ 0.866: at x 2 it spans 1.134..2.866, wholly past the plane
  // at x 1; scaled by 2 its radius is ≈ 1.732 and it reaches x 0.268, inside.
  const Case cases[] = {
      {"at the centre", hxMatrix4x4Identity(), 1},
      {"beyond a plane by more than the radius", translation(2, 0, 0), 0},
      {"the radius grows with the scale", hxMatrix4x4Multiply(scale(2, 0.5f, 0.5f), translation(2, 0, 0)), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh* m = placed("slot2", c.at);
    EXPECT_EQ(m->frustumTest(&cube), c.inside);
  }
}

TEST_F(MeshQueries, GeometryIsInEntitySpaceWithInverseTransposeNormalsAndLodPointsComeOnce) {
  content("box", modelOf({boxMesh()}));
  // The node is offset x entity; the batches are in the entity's space: corners x offset.
  auto* o = mesh<Offseted>("engine/l/box.lod", TypeOffsetedMesh, offsetProperties(scale(2, 1, 1)));
  add(o, translation(5, 0, 0));
  collector.init(heap.get());
  o->collectGeometry(&collector);
  ASSERT_EQ(collector.batches.size, 1u);
  const hxGeometryBatch* b = collector.batches[0];
  ASSERT_EQ(b->positions.size, 12u);
  // Triangle 2 lies on the +x face, triangle 6 on the +y face (boxMesh's order).
  for (int c = 0; c < 3; ++c) {
    // Under scale(2,1,1), the +x face at x 0.5 moves to 1.0 and its normal (1,0,0) becomes 0.5
    // through the inverse transpose; the +y face stays at y 0.5 with normal (0,1,0).
    EXPECT_FLOAT_EQ(b->positions[2].v[3 * c], 1.0f);
    EXPECT_FLOAT_EQ(b->normals[2].v[3 * c], 0.5f) << "inverse transpose, not renormalised";
    EXPECT_FLOAT_EQ(b->positions[6].v[3 * c + 1], 0.5f);
    EXPECT_FLOAT_EQ(b->normals[6].v[3 * c + 1], 1.0f);
    EXPECT_FLOAT_EQ(b->normals[6].v[3 * c], 0.0f);
  }
  collector.release();

  Mesh* m = placed("box", translation(5, 0, 0));
  hxInlineArray<Vector3, 1> points(heap.get());
  // Twelve triangles of three corners each give 36 points, moved to x 5 by the placement.
  m->collectLodPoints(&camera, &points);
  ASSERT_EQ(points.size, 36u) << "three corners per triangle, one pass";
  for (const Vector3& p : points) {
    EXPECT_NEAR(p.x, 5.0f, 0.5f + 1e-5f);
    // Every corner coordinate is ±0.5 from the centre, so the three distances sum to 1.5.
    EXPECT_NEAR(std::fabs(p.x - 5.0f) + std::fabs(p.y) + std::fabs(p.z), 1.5f, 1e-5f) << "a corner";
  }
  points.clear();
}

TEST_F(MeshQueries, SkinnedMeshBoundsByJointSpheresAndPosesCorners) {
  ModelFile f;
  ModelFile::Joint root, joint;
  const float h = std::sqrt(0.5f);
  joint.local = hxDualQuat::multiply(jointAt(4, 0, 0), {{0, 0, h, h}, {0, 0, 0, 0}});  // turned, then moved
  f.skeletons = {{root, joint}};
  std::vector<MeshVertex> v(3);
  v[0] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
  v[1] = {{2, 0, 0}, {0, 0, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}};
  v[2] = {{0, 2, 0}, {0, 0, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}};
  ModelFile::Mesh skinned = triangleMesh(v, {0, 1, 2}, kSkinnedAttributes | 1u << hxVertexAttributeNormal);
  skinned.flags = hxMeshSkinned;
  f.meshes = {skinned};
  content("skinned", f);
  Mesh* m = placed("skinned");

  float s[4];
  // Spheres [-1,1] and [3,5] along x are enclosed by [-1,5]: centre 2, radius 3.
  ASSERT_TRUE(m->getBoundingSphere(s));  // spheres at 0 and 4 along x, radius 1 each
  EXPECT_NEAR(s[0], 2.0f, 1e-5f);
  EXPECT_NEAR(s[1], 0.0f, 1e-5f);
  EXPECT_NEAR(s[3], 3.0f, 1e-5f);

  hxInlineArray<Vector3, 1> points(heap.get());
  m->collectLodPoints(&camera, &points);
  ASSERT_EQ(points.size, 3u);
  // Vertex 0 at (1,0,0) turned a quarter about z becomes (0,1,0) and moved by 4 becomes (4,1,0);
  // vertex 1 keeps x 2.
  EXPECT_NEAR(points[0].x, 4.0f, 1e-5f);
  EXPECT_NEAR(points[0].y, 1.0f, 1e-5f);
  EXPECT_NEAR(points[1].x, 2.0f, 1e-5f);
  points.clear();

  collector.init(heap.get());
  m->collectGeometry(&collector);
  ASSERT_EQ(collector.batches.size, 1u);
  ASSERT_EQ(collector.batches[0]->normals.size, 1u);
  // The normal (1,0,0) turned a quarter about z becomes (0,1,0).
  EXPECT_NEAR(collector.batches[0]->normals[0].v[1], 1.0f, 1e-5f) << "the normal turns with its joint";
  collector.release();
}

TEST_F(MeshQueries, BadIndicesAndSingularMatricesSkipOrStayFinite) {
  ModelFile outside = modelOf({boxMesh()});
  outside.meshes[0].indices[0] = 200;  // triangle 0's first vertex lies past the stream
  content("outside", outside);
  Mesh* m = placed("outside");
  log.clear();
  collector.init(heap.get());
  m->collectGeometry(&collector);
  ASSERT_EQ(collector.batches.size, 1u);
  // Only the triangle with the bad index is skipped: 11 of 12 remain.
  EXPECT_EQ(collector.batches[0]->positions.size, 11u);
  EXPECT_TRUE(log.contains("skipped"));
  collector.release();

  content("box", modelOf({boxMesh()}));
  // A zero x scale makes the placement singular.
  Mesh* flat = placed("box", scale(0, 1, 1));
  EXPECT_EQ(hit(flat, {-10, 0.3f, 0.1f}, {1, 0, 0}), -1.0f) << "no finite inverse: no hit";
  collector.init(heap.get());
  flat->collectGeometry(&collector);
  ASSERT_EQ(collector.batches.size, 1u);
  const hxGeometryBatch* b = collector.batches[0];
  ASSERT_EQ(b->positions.size, 12u);
  for (uint64_t i = 0; i < b->positions.size; ++i)
    for (int k = 0; k < 9; ++k) {
      EXPECT_TRUE(std::isfinite(b->positions[i].v[k]));
      // With the singular placement every normal element comes out 0, and the positions must stay
      // finite.
      EXPECT_EQ(b->normals[i].v[k], 0.0f);
    }
  collector.release();
}

TEST_F(MeshQueries, OffsetedMeshMovesTheMeshSphereAndPassesFalseOn) {
  content("box", modelOf({boxMesh()}));
  Matrix4x4 offset = scale(2, 1, 1);
  offset.m[14] = 3;
  auto* o = mesh<Offseted>("engine/l/box.lod", TypeOffsetedMesh, offsetProperties(offset));
  add(o);
  float s[4];
  ASSERT_TRUE(o->getBoundingSphere(s));
  EXPECT_FLOAT_EQ(s[2], 3.0f);
  // The z translation of 3 moves the centre to z 3, and the x scale of 2 doubles the radius √0.75
  // to ≈ 1.732.
  EXPECT_FLOAT_EQ(s[3], 2.0f * std::sqrt(0.75f));

  ModelFile point = modelOf({boxMesh()});
  point.meshes[0].sphere[3] = 0;
  content("point", point);
  auto* p = mesh<Offseted>("engine/l/point.lod", TypeOffsetedMesh, offsetProperties(offset));
  add(p);
  float untouched[4] = {-7, -7, -7, -7};
  // A zero-radius mesh sphere makes the offseted call return false without writing the output.
  EXPECT_FALSE(p->getBoundingSphere(untouched));
  EXPECT_EQ(untouched[2], -7.0f);
}

}  // namespace
