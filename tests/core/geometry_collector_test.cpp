/*
 * Exercises the geometry collector, which keeps an ordered list of named batches on a heap it is
 * given; each batch holds two parallel triangle arrays, positions and per-corner normals. Each
 * test builds a collector over a TestHeap, adds shapes through batch methods, and reads the arrays
 * back through small helpers that split a triangle into corners and compute its face direction.
 * init must come before createBatch, and release gives all memory back to the heap, which the
 * first test checks byte for byte. Failure paths are driven by injected virtual-allocation faults
 * and read from the captured log.
 */
#include "engine/core/geometry_collector.h"

#include "platform/os/fault.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_heap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using GeometryCollectorTest = LogCaptureTest;

// The sixteen values put x, y and z on the diagonal and 1 in the last slot, so scaleMatrix(1, 1,
// 1) is the identity used throughout.
Matrix4x4 scaleMatrix(float x, float y, float z) {
  return {{x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}};
}
const Matrix4x4 kIdentity = scaleMatrix(1, 1, 1);

// A triangle stores its corners as nine floats in a row, corner k at v[3k], v[3k+1] and v[3k+2].
Vector3 corner(const hxGeometryTriangle& t, int k) { return {t.v[3 * k], t.v[3 * k + 1], t.v[3 * k + 2]}; }

void expectVector(const Vector3& v, float x, float y, float z, const std::string& what) {
  EXPECT_NEAR(v.x, x, 1e-4f) << what;
  EXPECT_NEAR(v.y, y, 1e-4f) << what;
  EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

// Cross product of the two edges leaving corner 0: its length is twice the triangle's area and its
// direction follows the winding, so a near-zero result means a degenerate triangle.
Vector3 faceCross(const hxGeometryTriangle& t) {
  return hxCross(corner(t, 1) - corner(t, 0), corner(t, 2) - corner(t, 0));
}

// Fills the nine floats with base, base+1 up to base+8, so triangle(2).v[0] is 2 and
// triangle(102).v[8] is 110, the values checked after the adds below.
hxGeometryTriangle triangle(float base) {
  hxGeometryTriangle t;
  for (int i = 0; i < 9; ++i) t.v[i] = base + float(i);
  return t;
}

// A collector over its own heap, released at the end of each test.
struct Collector {
  TestHeap heap;
  hxGeometryCollector collector;
  // The heap defaults to 1 MiB, and the destructor's release runs even when a failed assertion
  // ends the test early.
  explicit Collector(uint64_t size = 1 << 20) : heap(size) { collector.init(heap.get()); }
  ~Collector() { collector.release(); }
  hxGeometryBatch* batch() { return collector.createBatch("shape"); }
};

}  // namespace

TEST_F(GeometryCollectorTest, BatchesKeepCreationOrderOwnNamesAndParallelArrays) {
  TestHeap heap;
  const uint64_t before = heap.freeBytes();
  hxGeometryCollector collector;
  collector.init(heap.get());
  char name[16] = "Crate/Body";
  hxGeometryBatch* first = collector.createBatch(name);
  // Overwriting the buffer after createBatch shows that the batch keeps its own copy of the name
  // rather than the caller's pointer.
  std::strcpy(name, "Door/Trigger");
  hxGeometryBatch* second = collector.createBatch(name);
  std::strcpy(name, "changed");
  hxGeometryBatch* third = collector.createBatch("Lamp/Mesh");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(third, nullptr);
  ASSERT_EQ(collector.batches.size, 3u);
  EXPECT_EQ(collector.batches[0], first);
  EXPECT_EQ(collector.batches[1], second);
  EXPECT_EQ(collector.batches[2], third);
  EXPECT_STREQ(first->name, "Crate/Body");
  EXPECT_STREQ(second->name, "Door/Trigger");
  EXPECT_EQ(first->heap, heap.get());
  EXPECT_EQ(first->positions.size, 0u);
  // A new batch starts each array with room for one triangle; three adds double it from 1 to 2 to
  // 4, as the capacity checks below expect.
  EXPECT_EQ(first->positions.capacity, 1u);

  for (int i = 0; i < 3; ++i) ASSERT_TRUE(first->addTriangle(triangle(float(i)), triangle(100.0f + float(i))));
  EXPECT_EQ(first->positions.size, 3u);
  EXPECT_EQ(first->normals.size, 3u);
  EXPECT_EQ(first->positions.capacity, 4u);
  EXPECT_EQ(first->normals.capacity, 4u);
  EXPECT_EQ(first->positions[2].v[0], 2.0f);
  EXPECT_EQ(first->normals[2].v[8], 110.0f);
  second->addBox(kIdentity, std::vector<float>{-1, -1, -1}.data(), std::vector<float>{1, 1, 1}.data());

  collector.release();
  EXPECT_EQ(collector.batches.size, 0u);
  EXPECT_EQ(heap.freeBytes(), before) << "release gives back every batch, array, name and the list";
}

// Each case runs out of memory at a different allocation; the collector and the batch stay as
// they were and the failure is logged.
TEST_F(GeometryCollectorTest, AnExhaustedHeapAddsNothing) {
  {
    SCOPED_TRACE("the batch record");
    Collector c(64 * 1024);
    const uint64_t before = c.heap.freeBytes();
    // Fill the region so the next block needs system memory, then refuse it.
    std::vector<void*> filler;
    // The fault is armed for a single allocation and disarmed after it, so a filler fails only
    // when it needs fresh system memory, and the loop stops exactly when the 64 KiB region is
    // full.
    for (;;) {
      hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
      void* p = hxAlloc(c.heap.get(), 16);
      hxOsInjectFault(hxOsFaultVirtualAlloc, 0);
      if (!p) break;
      filler.push_back(p);
    }
    // With the region full, the batch record is the allocation that needs system memory, and the
    // armed fault refuses it.
    hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
    EXPECT_EQ(c.collector.createBatch("shape"), nullptr);
    hxOsClearFaults();
    EXPECT_EQ(c.collector.batches.size, 0u);
    EXPECT_TRUE(log.contains("no room for batch \"shape\""));
    for (void* p : filler) hxFree(c.heap.get(), p);
    // Freeing the fillers restores the starting count, so the failed createBatch kept nothing.
    EXPECT_EQ(c.heap.freeBytes(), before);
  }
  {
    // A collector never passed to init refuses createBatch and logs the reason instead of
    // allocating.
    SCOPED_TRACE("a collector never given a heap");
    hxGeometryCollector collector;
    EXPECT_EQ(collector.createBatch("shape"), nullptr);
    EXPECT_TRUE(log.contains("without a heap"));
  }
  {
    SCOPED_TRACE("the name");
    log.clear();
    Collector c(64 * 1024);
    ASSERT_NE(c.batch(), nullptr);
    const uint64_t before = c.heap.freeBytes();
    // A 1 MiB name cannot come from the 64 KiB region, so its copy is the allocation the fault
    // refuses, after the batch record was already taken.
    const std::string huge(1 << 20, 'n');  // needs a mapping of its own
    hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
    EXPECT_EQ(c.collector.createBatch(huge.c_str()), nullptr);
    hxOsClearFaults();
    EXPECT_EQ(c.collector.batches.size, 1u);
    EXPECT_TRUE(log.contains("no room for batch"));
    EXPECT_EQ(c.heap.freeBytes(), before) << "the batch record taken before the name is given back";
  }
  {
    SCOPED_TRACE("the normals of a triangle whose positions fitted");
    log.clear();
    Collector c(64 * 1024);
    hxGeometryBatch* batch = c.batch();
    // 4096 records fill both arrays; the next doubling takes two mappings of their own.
    for (int i = 0; i < 4096; ++i) ASSERT_TRUE(batch->addTriangle(triangle(0), triangle(1)));
    // Two faults are armed so that growing either array can be refused; afterwards both sizes stay
    // 4096, so a triangle lands in both arrays or in neither.
    hxOsInjectFault(hxOsFaultVirtualAlloc, 2);
    EXPECT_FALSE(batch->addTriangle(triangle(2), triangle(3)));
    hxOsClearFaults();
    EXPECT_EQ(batch->positions.size, 4096u);
    EXPECT_EQ(batch->normals.size, 4096u);
    EXPECT_TRUE(log.contains("out of memory"));
    // Once the faults are cleared, the same add succeeds, so the failed attempt left both arrays
    // usable.
    EXPECT_TRUE(batch->addTriangle(triangle(2), triangle(3)));
    EXPECT_EQ(batch->positions.size, 4097u);
    EXPECT_EQ(batch->positions[4096].v[0], 2.0f);
  }
}

TEST_F(GeometryCollectorTest, BoxFacesAndNormalsFollowTheMatrix) {
  Collector c;
  const float lo[3] = {-1, -2, -3}, hi[3] = {1, 2, 3};
  hxGeometryBatch* box = c.batch();
  box->addBox(kIdentity, lo, hi);
  // Six faces of two triangles each; the first lies on the y = -2 face, so its corners share that
  // y and its normals point down.
  ASSERT_EQ(box->positions.size, 12u);
  expectVector(corner(box->positions[0], 0), -1, -2, -3, "corner 0");
  expectVector(corner(box->positions[0], 1), 1, -2, -3, "corner 1");
  expectVector(corner(box->positions[0], 2), -1, -2, 3, "corner 2");
  for (int k = 0; k < 3; ++k) expectVector(corner(box->normals[0], k), 0, -1, 0, "normal");
  expectVector(corner(box->positions[11], 0), 1, 2, -3, "last triangle");
  expectVector(corner(box->normals[11], 0), 0, 0, -1, "last normal");

  hxGeometryBatch* scaled = c.batch();
  scaled->addBox(scaleMatrix(2, 3, 4), lo, hi);
  expectVector(corner(scaled->positions[0], 0), -2, -6, -12, "scaled corner");
  // Scaling by (2, 3, 4) turns corner (-1, -2, -3) into (-2, -6, -12) and normal (0, -1, 0) into
  // (0, -3, 0): box normals go through the matrix itself and are not renormalised.
  expectVector(corner(scaled->normals[0], 0), 0, -3, 0, "normals scale with the matrix");
}

TEST_F(GeometryCollectorTest, SphereComesFromItsTableAndCarriesNormalsByTheInverseTranspose) {
  Collector c;
  hxGeometryBatch* sphere = c.batch();
  sphere->addSphere(kIdentity, 2.0f);
  // 80 triangles are the table's faces, each split into the four triangles the next comment lists.
  ASSERT_EQ(sphere->positions.size, 80u);
  // The first face: (m_L0L1, m_L0S, L0), then its centre, the corner at L1, the corner at S.
  const hxGeometryTriangle& first = sphere->positions[0];
  expectVector(corner(first, 0), 2 * 0.2629f, 2 * -0.5257f, 2 * 0.8090f, "m_L0L1");
  expectVector(corner(first, 1), 2 * 0.4253f, 2 * -0.8507f, 2 * 0.3090f, "m_L0S");
  expectVector(corner(first, 2), 2 * 0.7236f, 2 * -0.4472f, 2 * 0.5257f, "L0");
  // Normals stay unit length whatever the radius: the corner at 2 × (0.2629, -0.5257, 0.8090) gets
  // the normal (0.2629, -0.5257, 0.8090).
  expectVector(corner(sphere->normals[0], 0), 0.2629f, -0.5257f, 0.8090f, "unit normal");
  expectVector(corner(sphere->positions[1], 2), 2 * -0.1625f, 2 * -0.8507f, 2 * 0.5f, "m_L1S");
  expectVector(corner(sphere->positions[3], 1), 0, -2, 0, "S");
  // Every corner, midpoints included, lies at distance 2, so the midpoints are on the sphere
  // rather than on the flat faces.
  for (const hxGeometryTriangle& t : sphere->positions)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(std::sqrt(hxDot(corner(t, k), corner(t, k))), 2.0f, 1e-5f);

  hxGeometryBatch* scaled = c.batch();
  scaled->addSphere(scaleMatrix(2, 3, 4), 1.0f);
  expectVector(corner(scaled->positions[3], 1), 0, -3, 0, "S placed");
  // Under diag(2, 3, 4), S at (0, -1, 0) moves to (0, -3, 0), while its normal becomes (0, -1/3,
  // 0): the inverse transpose diag(1/2, 1/3, 1/4), applied without renormalising.
  expectVector(corner(scaled->normals[3], 1), 0, -1.0f / 3, 0, "normals scale inversely");
}

TEST_F(GeometryCollectorTest, CylinderConeAndCapsuleShareTheRing) {
  Collector c;
  hxGeometryBatch* cylinder = c.batch();
  cylinder->addCylinder(kIdentity, 2, 1);
  // 40 side triangles, two per ring segment, come first, then 40 cap triangles; the side spans y =
  // -2 to 2 at radius 1.
  ASSERT_EQ(cylinder->positions.size, 80u);
  const hxGeometryTriangle& t1 = cylinder->positions[0];
  expectVector(corner(t1, 0), 0, -2, 1, "t1 c0");
  expectVector(corner(t1, 1), 0, 2, 1, "t1 c1");
  // The next ring point is (-0.3247, 0.9458) in x and z, a step of about 18.95 degrees, or 360/19.
  // The ring's last point therefore falls on its first, and the segment joining them has no area,
  // as the loop below expects.
  expectVector(corner(t1, 2), -0.3247f, -2, 0.9458f, "t1 c2");
  for (int i : {38, 39}) {
    const Vector3 n = faceCross(cylinder->positions[i]);
    EXPECT_NEAR(hxDot(n, n), 0.0f, 1e-8f) << "the ring's twentieth segment, triangle " << i + 1;
  }
  const hxGeometryTriangle& t41 = cylinder->positions[40];
  expectVector(corner(t41, 0), 0, 2, 1, "t41 c0");
  expectVector(corner(t41, 1), 0, 2, 0, "t41 c1");
  expectVector(corner(t41, 2), -0.3247f, 2, 0.9458f, "t41 c2");
  // The caps alternate: triangle 40 fans from the top centre (0, 2, 0) and faces up, triangle 41
  // is on the bottom and faces down.
  for (int k = 0; k < 3; ++k) expectVector(corner(cylinder->normals[40], k), 0, 1, 0, "top cap");
  for (int k = 0; k < 3; ++k) expectVector(corner(cylinder->normals[41], k), 0, -1, 0, "bottom cap");

  hxGeometryBatch* cone = c.batch();
  cone->addCone(kIdentity, 3, 1);
  ASSERT_EQ(cone->positions.size, 80u);
  for (int i = 0; i < 40; ++i) {
    for (int k = 0; k < 3; ++k) {
      const Vector3 n = corner(cone->normals[i], k);
      // With height 3 and radius 1, each side normal points along (3 × outward, 1) / √10 but has
      // length √0.9 ≈ 0.949, which makes its y exactly 0.3.
      EXPECT_NEAR(n.y, 0.3f, 1e-5f);
      EXPECT_NEAR(std::sqrt(hxDot(n, n)), std::sqrt(0.9f), 1e-5f);
    }
  }
  expectVector(corner(cone->positions[0], 1), 0, 3, 0, "apex");
  for (int k = 0; k < 3; ++k) expectVector(corner(cone->normals[41], k), 0, -1, 0, "base");

  // A cone without radius and height has no side direction: zero normals, never NaN.
  hxGeometryBatch* point = c.batch();
  point->addCone(kIdentity, 0, 0);
  ASSERT_EQ(point->normals.size, 80u);
  for (int k = 0; k < 3; ++k) expectVector(corner(point->normals[0], k), 0, 0, 0, "degenerate cone side");

  hxGeometryBatch* capsule = c.batch();
  capsule->addCapsule(kIdentity, 2, 1);
  // 360 triangles in all; the highest corner is at y = 3, the half-length 2 plus the radius 1.
  ASSERT_EQ(capsule->positions.size, 360u);
  float highest = -1e9f;
  for (const hxGeometryTriangle& t : capsule->positions)
    for (int k = 0; k < 3; ++k) highest = std::max(highest, corner(t, k).y);
  EXPECT_NEAR(highest, 3.0f, 1e-6f);
  // Band 0's top triangle (t(0, 0), t(1, 0), t(0, 1)): its second corner is on the ring after
  // the equator.
  expectVector(corner(capsule->positions[42], 1), 0, 2.3162f, 0.9487f, "first band ring");
  // The band corner is the cap centre (0, 2, 0) plus its unit normal, so the top cap is a unit
  // hemisphere centred at y = 2.
  expectVector(corner(capsule->normals[42], 1), 0, 0.3162f, 0.9487f, "its normal");
}

// At the identity every triangle with area winds outward, and every corner normal leans the
// same way as its face.
TEST_F(GeometryCollectorTest, EveryPrimitiveWindsOutward) {
  Collector c;
  const float lo[3] = {-1, -2, -3}, hi[3] = {1, 2, 3};
  struct Case {
    const char* name;
    std::function<void(hxGeometryBatch*)> add;
    std::function<Vector3(const Vector3&)> inside;  // a point inside, near the given surface point
  };
  // Returns the nearest point on the y axis with y clamped to [low, high]. axis(0, 0) is always
  // the origin; axis(-2, 2) covers both the capsule's straight part and its caps.
  const auto axis = [](float low, float high) {
    return [=](const Vector3& p) { return Vector3{0, std::min(std::max(p.y, low), high), 0}; };
  };
  const Case cases[] = {
      {"box", [&](hxGeometryBatch* b) { b->addBox(kIdentity, lo, hi); }, [](const Vector3&) { return Vector3{}; }},
      {"sphere", [](hxGeometryBatch* b) { b->addSphere(kIdentity, 1.5f); }, [](const Vector3&) { return Vector3{}; }},
      {"cylinder", [](hxGeometryBatch* b) { b->addCylinder(kIdentity, 2, 1); }, axis(0, 0)},
      {"cone", [](hxGeometryBatch* b) { b->addCone(kIdentity, 3, 1); },
       [](const Vector3&) { return Vector3{0, 0.75f, 0}; }},
      {"capsule", [](hxGeometryBatch* b) { b->addCapsule(kIdentity, 2, 1); }, axis(-2, 2)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    hxGeometryBatch* batch = c.batch();
    k.add(batch);
    int withArea = 0;
    for (uint64_t i = 0; i < batch->positions.size; ++i) {
      const Vector3 n = faceCross(batch->positions[i]);
      // Zero-area triangles, such as the cylinder ring's closing segment, have no winding to test
      // and are skipped.
      if (hxDot(n, n) < 1e-10f) continue;
      ++withArea;
      const Vector3 centre = (corner(batch->positions[i], 0) + corner(batch->positions[i], 1) +
                              corner(batch->positions[i], 2)) * (1.0f / 3);
      // Outward means the face cross points away from the interior point chosen for that shape
      // near this triangle.
      EXPECT_GT(hxDot(n, centre - k.inside(centre)), 0.0f) << "triangle " << i;
      // Corner normals need not match the face direction; they only have to lie on its side.
      for (int m = 0; m < 3; ++m) EXPECT_GT(hxDot(n, corner(batch->normals[i], m)), 0.0f) << "triangle " << i;
    }
    // The count keeps the test from passing when every triangle of a shape was skipped.
    EXPECT_GT(withArea, 0);
  }
}
