/*
 * Tests the shape query functions on Bullet collision shapes: ray tests, frustum tests, bounding
 * spheres and geometry export, each checked per shape kind against hand-worked numbers. The
 * ShapeQueryTest fixture records shapes through keep(), so TearDown can delete them before the
 * physics fixture shuts down; compound() and mesh() both build on keep(). Outputs that a query may
 * leave unwritten are preset to sentinels (t = 1234.5, a centre of 9, 9, 9), so a skipped write
 * can be told apart from a computed one. Mesh tests read the TestMesh lookup counter to show
 * whether a query touched any triangle at all.
 */
#include "engine/physics/shape_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/geometry_collector.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_bullet.h"
#include "tests/physics/physics_fixture.h"
#include "tests/physics/box_frustum.h"
#include "tests/physics/test_mesh.h"
#include "tests/support/test_heap.h"

namespace {

// Uniform scale on the diagonal, with the translation in elements 12 to 14; placement(2, 10, 0, 0)
// doubles sizes and moves the origin to x = 10.
Matrix4x4 placement(float scale, float x, float y, float z) {
  return {{scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, x, y, z, 1}};
}
const Matrix4x4 kIdentity = placement(1, 0, 0, 0);

// A cube of half size s around a point.
hxFrustum around(float x, float y, float z, float s) {
  // For example, around(5, 0, 0, 0.5f) spans 4.5 to 5.5 on x and -0.5 to 0.5 on y and z.
  return boxFrustum({x - s, y - s, z - s}, {x + s, y + s, z + s});
}

// Every test ray gets 100 as its third field; all expected distances below are smaller than 100.
hxRay ray(Vector3 origin, Vector3 direction) { return {origin, direction, 100.0f}; }

// Shapes made for a test, deleted before the physics engine stops.
class ShapeQueryTest : public PhysicsFixture {
 protected:
  void TearDown() override {
    // Only shapes passed to keep() are deleted here; children handed to compound() are not kept on
    // their own.
    for (btCollisionShape* shape : shapes) hxDeleteCollisionShape(heap(), shape);
    PhysicsFixture::TearDown();
  }
  btCollisionShape* keep(btCollisionShape* shape) {
    shapes.push_back(shape);
    return shape;
  }
  // A compound of the given children at the given translations.
  btCollisionShape* compound(std::vector<std::pair<btCollisionShape*, Vector3>> children) {
    auto* shape = new btCompoundShape();
    for (auto& [child, at] : children)
      shape->addChildShape(btTransform(btQuaternion::getIdentity(), hxToBtVector(at)), child);
    return keep(shape);
  }
  btCollisionShape* mesh(TestMesh& data) {
    btCollisionShape* shape = keep(hxCreateShape(data.record()));
    // Resets the counter so that lookups made while creating the shape are not counted by the
    // tests.
    data.mesh->lookups = 0;
    return shape;
  }
  std::vector<btCollisionShape*> shapes;
};

// Two triangles across the x axis, in the planes x = 1 and x = 2; both cover (y, z) = (0, 0).
TestMesh* twoWalls() {
  // Indices 0 to 2 form the x = 1 wall and 3 to 5 the x = 2 wall; each spans -1 to 3 in y and z.
  return new TestMesh({{1, -1, -1, 1, -1, 3, 1, 3, -1, 2, -1, -1, 2, -1, 3, 2, 3, -1}}, {{0, 1, 2, 3, 4, 5}});
}

}  // namespace

TEST_F(ShapeQueryTest, RayTestsPickTheRoutineAndFramePerShape) {
  // The expected numbers put the cap centres at y = ±2, so the capsule reaches y = 3: a ray at y =
  // 2.5 hits the cap where x = -sqrt(1 - 0.25), giving t = 5 - sqrt(0.75), and y = 3.5 misses.
  btCollisionShape* capsule = keep(hxCreateCapsuleShape(1, 4));  // radius 1, half height 2
  // Radius 1 and height 2, with the base at y = -1 and the apex at y = 1; at y = 0 the radius is
  // 0.5, so the downward ray from y = 5 at x = 0.5 hits at t = 5.
  btCollisionShape* cone = keep(hxCreateConeShape(1, 2));
  btCollisionShape* sphere = keep(hxCreateSphereShape(1));
  btCollisionShape* box = keep(hxCreateBoxShape(1, 1, 1));
  // The ray still hits at x = -1 (t = 4), so this scaling, set after creation, does not change the
  // query.
  box->setLocalScaling(btVector3(2, 2, 2));
  btCollisionShape* cylinder = keep(hxCreateCylinderShape(1, 2, 1));
  btCollisionShape* pair = compound({{hxCreateBoxShape(1, 1, 1), {0, 0, 0}}, {hxCreateSphereShape(1), {5, 0, 0}}});
  btCollisionShape* inner = new btCompoundShape();
  static_cast<btCompoundShape*>(inner)->addChildShape(btTransform::getIdentity(), hxCreateBoxShape(1, 1, 1));
  // The inner compound is not searched: a ray through x = 0 misses, and only the sphere at x = 5
  // is hit.
  btCollisionShape* nested = compound({{inner, {0, 0, 0}}, {hxCreateSphereShape(1), {5, 0, 0}}});

  struct Case {
    const char* name;
    btCollisionShape* shape;
    Matrix4x4 m;
    hxRay ray;
    bool hit;
    float t;  // NAN: left unwritten
  };
  // For the compound placed at z = 10, the ray along x meets the box at t = 4 and the sphere at t
  // = 9; the expected 9 shows that the last child hit wins, not the nearest one.
  const Case cases[] = {
      {"capsule side", capsule, kIdentity, ray({-5, 0, 0}, {1, 0, 0}), true, 4},
      {"capsule top end", capsule, kIdentity, ray({-5, 2.5f, 0}, {1, 0, 0}), true, 5 - std::sqrt(0.75f)},
      {"capsule above", capsule, kIdentity, ray({-5, 3.5f, 0}, {1, 0, 0}), false, NAN},
      {"cone base at y = -1", cone, kIdentity, ray({0.5f, -5, 0}, {0, 1, 0}), true, 4},
      {"cone side at half height", cone, kIdentity, ray({0.5f, 5, 0}, {0, -1, 0}), true, 5},
      {"scaled sphere keeps its radius", sphere, placement(2, 10, 0, 0), ray({0, 0, 0}, {1, 0, 0}), true, 9},
      {"rescaled box keeps its creation size", box, kIdentity, ray({-5, 0, 0}, {1, 0, 0}), true, 4},
      {"cylinder side", cylinder, kIdentity, ray({-5, 1.5f, 0}, {1, 0, 0}), true, 4},
      {"cylinder above", cylinder, kIdentity, ray({-5, 2.5f, 0}, {1, 0, 0}), false, NAN},
      {"compound: last child hit", pair, placement(1, 0, 0, 10), ray({-5, 0, 10}, {1, 0, 0}), true, 9},
      {"compound: first child only", pair, placement(1, 0, 0, 10), ray({0, -5, 10}, {0, 1, 0}), true, 4},
      {"compound: beside", pair, placement(1, 0, 0, 10), ray({-5, -5, 10}, {0, 1, 0}), false, NAN},
      {"compound in a compound", nested, kIdentity, ray({0, -5, 0}, {0, 1, 0}), false, NAN},
      {"beside it, the outer child", nested, kIdentity, ray({5, -5, 0}, {0, 1, 0}), true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A sentinel: misses must leave t unchanged.
    float t = 1234.5f;
    EXPECT_EQ(hxCollisionShapeRayTest(c.ray, c.m, c.shape, &t), c.hit);
    if (std::isnan(c.t))
      EXPECT_EQ(t, 1234.5f);
    else
      EXPECT_NEAR(t, c.t, 1e-4f);
  }
}

TEST_F(ShapeQueryTest, MeshRayKeepsTheFirstTriangleHitInWalkingOrder) {
  std::unique_ptr<TestMesh> data(twoWalls());
  btCollisionShape* shape = mesh(*data);
  std::vector<float> walk;
  // Records each triangle's first x as the walk visits it, which tells which wall comes first.
  hxProcessAllTriangles(
      static_cast<btConcaveShape*>(shape),
      [](const float* c, void* user, int32_t, int32_t) { static_cast<std::vector<float>*>(user)->push_back(c[0]); },
      &walk);
  ASSERT_EQ(walk.size(), 2u);
  // Aim the ray so the triangle visited first is the farther one.
  const float first = walk[0];
  // If the x = 2 wall comes first, the ray starts at -5 moving +x: the walls lie at t = 6 and t =
  // 7, and the expected t is |start - first| = 7, the farther wall.
  const float start = first == 2 ? -5.0f : 5.0f;
  // Lifts the mesh by 10, so it spans y 9 to 13; the rays at y = 10 cross it, and the later ray at
  // y = 0 passes below it.
  const Matrix4x4 m = placement(1, 0, 10, 0);
  data->mesh->lookups = 0;
  float t = 0;
  EXPECT_TRUE(hxCollisionShapeRayTest(ray({start, 10, 0}, {first == 2 ? 1.0f : -1.0f, 0, 0}), m, shape, &t));
  EXPECT_NEAR(t, std::fabs(start - first), 1e-5f) << "not the nearer wall";
  EXPECT_EQ(data->mesh->lookups, 2u) << "the walk still visits every triangle";

  // Past the placed box no triangle is visited.
  data->mesh->lookups = 0;
  t = 1234.5f;
  // With zero lookups, the miss is decided by the placed bounding box before any triangle is
  // fetched.
  EXPECT_FALSE(hxCollisionShapeRayTest(ray({-5, 0, 0}, {1, 0, 0}), m, shape, &t));
  EXPECT_EQ(data->mesh->lookups, 0u);
  EXPECT_EQ(t, 1234.5f);
}

// A singular or non-finite placement: the ray misses with the distance unwritten, and the
// frustum test stays conservative (planes that cull nothing).
TEST_F(ShapeQueryTest, MeshUnderADegeneratePlacementMissesRaysAndStaysVisible) {
  std::unique_ptr<TestMesh> data(twoWalls());
  btCollisionShape* shape = mesh(*data);
  Matrix4x4 nan = kIdentity;
  nan.m[0] = NAN;
  // A zero scale makes the placement singular, and the NaN entry makes it non-finite.
  const Matrix4x4 placements[] = {placement(0, 1.5f, 0, 0), nan};
  for (const Matrix4x4& m : placements) {
    float t = 1234.5f;
    EXPECT_FALSE(hxCollisionShapeRayTest(ray({-5, 0, 0}, {1, 0, 0}), m, shape, &t));
    EXPECT_EQ(t, 1234.5f);
    // The frustum around (50, 50, 50) is far from the mesh, yet the test must still report it
    // visible.
    EXPECT_TRUE(hxCollisionShapeFrustumTest(around(50, 50, 50, 1), m, shape));
  }
}

TEST_F(ShapeQueryTest, FrustumTestsPickTheRoutineAndFramePerShape) {
  btCollisionShape* sphere = keep(hxCreateSphereShape(1));
  btCollisionShape* cone = keep(hxCreateConeShape(1, 2));
  btCollisionShape* capsule = keep(hxCreateCapsuleShape(1, 4));
  btCollisionShape* cylinder = keep(hxCreateCylinderShape(1, 2, 1));
  btCollisionShape* box = keep(hxCreateBoxShape(1, 2, 3));
  btCollisionShape* pair = compound({{hxCreateBoxShape(1, 1, 1), {0, 0, 0}}, {hxCreateSphereShape(1), {5, 0, 0}}});
  btCollisionShape* inner = new btCompoundShape();
  static_cast<btCompoundShape*>(inner)->addChildShape(btTransform::getIdentity(), hxCreateBoxShape(1, 1, 1));
  btCollisionShape* nested = compound({{inner, {0, 0, 0}}});

  struct Case {
    const char* name;
    btCollisionShape* shape;
    Matrix4x4 m;
    hxFrustum frustum;
    bool inside;
  };
  // Sphere cases: with placement scale 2 the radius stays 1, so a slab starting at x = 1.5 misses
  // and one starting at x = 0.5 reaches in. The box case has half extents 1, 2, 3, so its face
  // lies at x = 1, between 0.9 and 1.1. The capsule top is at y = 3, so a slab from 3.1 misses.
  // The last case contains the inner box but expects false, because compounds nested in compounds
  // are skipped.
  const Case cases[] = {
      {"scaled sphere keeps its radius", sphere, placement(2, 0, 0, 0), boxFrustum({1.5f, -9, -9}, {9, 9, 9}), false},
      {"sphere reaching in", sphere, placement(2, 0, 0, 0), boxFrustum({0.5f, -9, -9}, {9, 9, 9}), true},
      {"cone base at y = -1", cone, kIdentity, boxFrustum({-2, -1.5f, -2}, {2, -0.9f, 2}), true},
      {"cone apex at y = +1", cone, kIdentity, boxFrustum({-2, 1.2f, -2}, {2, 3, 2}), false},
      {"capsule end sphere", capsule, kIdentity, boxFrustum({-0.2f, 2.5f, -0.2f}, {0.2f, 2.9f, 0.2f}), true},
      {"above the capsule", capsule, kIdentity, boxFrustum({-1, 3.1f, -1}, {1, 4, 1}), false},
      {"cylinder", cylinder, kIdentity, boxFrustum({0.5f, 0, -1}, {0.9f, 1, 1}), true},
      {"beside the cylinder", cylinder, kIdentity, boxFrustum({1.2f, -9, -9}, {3, 9, 9}), false},
      {"box face", box, kIdentity, boxFrustum({0.9f, -9, -9}, {2, 9, 9}), true},
      {"beside the box", box, kIdentity, boxFrustum({1.1f, -9, -9}, {2, 9, 9}), false},
      {"compound: second child", pair, kIdentity, around(5, 0, 0, 0.5f), true},
      {"compound: far away", pair, kIdentity, around(20, 0, 0, 1), false},
      {"compound in a compound", nested, kIdentity, around(0, 0, 0, 5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hxCollisionShapeFrustumTest(c.frustum, c.m, c.shape), c.inside);
  }
}

TEST_F(ShapeQueryTest, MeshIsVisibleOnlyThroughACornerAfterItsWholeMeshTest) {
  // One large triangle covering the view, every corner outside it.
  TestMesh largeData({{-100, 0, -100, -100, 0, 300, 300, 0, -100}}, {{0, 1, 2}});
  btCollisionShape* large = mesh(largeData);
  // The plane y = 0 crosses this frustum, but no triangle corner lies inside it, so the result is
  // false after one triangle lookup.
  EXPECT_FALSE(hxCollisionShapeFrustumTest(around(0, 0, 0, 1), kIdentity, large));
  EXPECT_EQ(largeData.mesh->lookups, 1u) << "decided by its triangle";

  // The unit square and its triangle, moved to x = 100.
  TestMesh data;
  btCollisionShape* shape = mesh(data);
  const Matrix4x4 m = placement(1, 100, 0, 0);
  // Contains the corner (1, 0, 1) moved to (101, 0, 1).
  EXPECT_TRUE(hxCollisionShapeFrustumTest(around(101, 0, 1, 0.25f), m, shape));
  EXPECT_GT(data.mesh->lookups, 0u);
  data.mesh->lookups = 0;
  EXPECT_FALSE(hxCollisionShapeFrustumTest(around(0, 0, 0, 1), m, shape));
  EXPECT_EQ(data.mesh->lookups, 0u) << "the whole-mesh test fails first";
  // Centred within the unit square's box but at least 0.4 from every corner, so only corners
  // count.
  EXPECT_FALSE(hxCollisionShapeFrustumTest(around(100.5f, 0.5f, 0.5f, 0.1f), m, shape))
      << "inside the mesh's box but near no corner";
}

TEST_F(ShapeQueryTest, BoundingSpheresAreTheLibrarysBoxesAtTheIdentity) {
  struct Case {
    const char* name;
    btCollisionShape* shape;
    float radius;
  };
  // Radius is half the diagonal of the library's box: box sqrt(1 + 4 + 4) = 3; sphere sqrt(1 + 1 +
  // 1); capsule extents 1, 3, 1 with no margin add to sqrt(11).
  const Case cases[] = {
      {"box 1, 2, 2", keep(hxCreateBoxShape(1, 2, 2)), 3},
      {"sphere 1: around its box", keep(hxCreateSphereShape(1)), std::sqrt(3.0f)},
      {"capsule 1, half height 2: no margin in its box", keep(hxCreateCapsuleShape(1, 4)), std::sqrt(2.0f + 9.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Preset to non-zero values, so the checks below prove that the centre was written.
    hxSphere sphere{{9, 9, 9}, 0};
    hxCollisionShapeBoundingSphere(c.shape, &sphere);
    EXPECT_NEAR(sphere.center.x, 0, 1e-6f);
    EXPECT_NEAR(sphere.center.y, 0, 1e-6f);
    EXPECT_NEAR(sphere.center.z, 0, 1e-6f);
    EXPECT_NEAR(sphere.radius, c.radius, 1e-5f);
  }
  hxSphere offset{};
  hxCollisionShapeBoundingSphere(compound({{hxCreateBoxShape(1, 1, 1), {5, 0, 0}}}), &offset);
  EXPECT_NEAR(offset.center.x, 5, 1e-5f);
}

namespace {

bool sameTriangles(const hxGeometryBatch* a, const hxGeometryBatch* b) {
  // Equal sizes are checked first, so the byte count taken from positions is also valid for
  // normals.
  if (a->positions.size != b->positions.size || a->normals.size != b->normals.size) return false;
  const uint64_t bytes = a->positions.size * sizeof(hxGeometryTriangle);
  return std::memcmp(a->positions.data, b->positions.data, bytes) == 0 &&
         std::memcmp(a->normals.data, b->normals.data, bytes) == 0;
}

}  // namespace

TEST_F(ShapeQueryTest, ExportedShapesAreTheirPrimitivesPlacedPerChild) {
  TestHeap heap;
  hxGeometryCollector collector;
  collector.init(heap.get());
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  const Matrix4x4 m = placement(2, 1, 2, 3);
  struct Case {
    const char* name;
    btCollisionShape* shape;
    std::function<void(hxGeometryBatch*)> reference;
  };
  // Each reference rebuilds the expected triangles from primitives at m. Children are placed by
  // multiplying their translation before m. The cone is shifted by -1 in y, so it is drawn from
  // its base frame.
  const Case cases[] = {
      {"compound: box then sphere",
       compound({{hxCreateBoxShape(1, 1, 1), {0, 0, 0}}, {hxCreateSphereShape(1), {5, 0, 0}}}),
       [&](hxGeometryBatch* b) {
         b->addBox(m, lo, hi);
         b->addSphere(hxMatrix4x4Multiply(placement(1, 5, 0, 0), m), 1);
       }},
      {"compound in a compound adds nothing",
       compound({{new btCompoundShape(), {0, 0, 0}}, {hxCreateBoxShape(1, 1, 1), {0, 0, 0}}}),
       [&](hxGeometryBatch* b) { b->addBox(m, lo, hi); }},
      {"cylinder", keep(hxCreateCylinderShape(1, 2, 1)), [&](hxGeometryBatch* b) { b->addCylinder(m, 2, 1); }},
      {"capsule", keep(hxCreateCapsuleShape(1, 4)), [&](hxGeometryBatch* b) { b->addCapsule(m, 2, 1); }},
      {"cone in its base frame", keep(hxCreateConeShape(1, 2)),
       [&](hxGeometryBatch* b) { b->addCone(hxMatrix4x4Multiply(placement(1, 0, -1, 0), m), 2, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hxGeometryBatch* exported = collector.createBatch(c.name);
    hxGeometryBatch* expected = collector.createBatch("reference");
    hxCollisionShapeCollectGeometry(exported, m, c.shape);
    c.reference(expected);
    EXPECT_GT(exported->positions.size, 0u);
    EXPECT_TRUE(sameTriangles(exported, expected));
  }
  // Batch 0 is the first exported batch, the box and sphere compound.
  EXPECT_EQ(collector.batches[0]->positions.size, 92u);
  // With a null batch, the call must return without writing anything.
  hxCollisionShapeCollectGeometry(nullptr, m, cases[0].shape);  // no batch: nothing to add to
  collector.release();
}

TEST_F(ShapeQueryTest, ExportedMeshTrianglesArePlacedWithOneFaceNormal) {
  TestHeap heap;
  hxGeometryCollector collector;
  collector.init(heap.get());
  // One triangle, then one without area.
  TestMesh data({{0, 0, 0, 1, 0, 0, 0, 0, 1, 2, 0, 0}}, {{0, 1, 2, 0, 1, 3}});
  btCollisionShape* shape = mesh(data);
  struct Case {
    Matrix4x4 m;
    Vector3 corners[3];
  };
  const Case cases[] = {{kIdentity, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}},
                        {placement(2, 10, 20, 30), {{10, 20, 30}, {12, 20, 30}, {10, 20, 32}}}};
  for (const Case& c : cases) {
    hxGeometryBatch* batch = collector.createBatch("mesh");
    hxCollisionShapeCollectGeometry(batch, c.m, shape);
    ASSERT_EQ(batch->positions.size, 2u);
    ASSERT_EQ(batch->normals.size, 2u);
    for (uint64_t i = 0; i < 2; ++i) {
      const float* p = batch->positions[i].v;
      const float* n = batch->normals[i].v;
      // Collinear corners spaced evenly on x: for 0, 1, 2 it holds, and after placement 10, 12, 14
      // it still holds. For the real triangle, 0 differs from 2 (and 10 from 14).
      const bool flat = p[6] == p[3] + (p[3] - p[0]);  // the corner past the second: no area
      for (int k = 0; k < 3; ++k) {
        if (flat) {
          // A NaN component would fail this equality, so a zero-area triangle must export a zero
          // normal.
          EXPECT_EQ(n[3 * k] + n[3 * k + 1] + n[3 * k + 2], 0.0f) << "a zero normal, not NaN";
          EXPECT_EQ(n[3 * k + 1], 0.0f);
        } else {
          EXPECT_NEAR(p[3 * k], c.corners[k].x, 1e-5f);
          EXPECT_NEAR(p[3 * k + 1], c.corners[k].y, 1e-5f);
          EXPECT_NEAR(p[3 * k + 2], c.corners[k].z, 1e-5f);
          EXPECT_EQ(n[3 * k], 0.0f);
          // The edges (1, 0, 0) then (0, 0, 1) cross to (0, -1, 0); a uniform scale leaves that
          // direction unchanged, and every corner shares it.
          EXPECT_NEAR(n[3 * k + 1], -1.0f, 1e-6f);
          EXPECT_EQ(n[3 * k + 2], 0.0f);
        }
      }
    }
  }
  // Releases every batch created in the loop through the collector.
  collector.release();
}
