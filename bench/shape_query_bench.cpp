// Collision-shape queries against the engine routines they pick, each beside its baseline: a
// ray against a placed 10,000-triangle mesh (every triangle visited) against the plain triangle
// test over the same triangles; ray and frustum tests of each primitive against the routine
// called directly on the shape already in its own frame; capsule tessellation against a plain
// copy of the same triangles into a batch.
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/geometry_collector.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/shape_query.h"
#include "tests/physics/box_frustum.h"
#include "tests/physics/test_mesh.h"

namespace {

constexpr uint64_t kRegionSize = 8 << 20;
constexpr int kGridX = 100, kGridZ = 50;  // 10,000 triangles
constexpr int kMeshTriangles = 2 * kGridX * kGridZ;

Matrix4x4 translation(float x, float y, float z) {
  Matrix4x4 m = hxMatrix4x4Identity();
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

// A running physics engine (the library allocates through it) and the shapes of the runs.
struct ShapeScene {
  void* region = std::aligned_alloc(64, kRegionSize);
  hxPhysicsEngine engine{};
  std::unique_ptr<TestMesh> meshData;
  btCollisionShape* mesh = nullptr;
  std::vector<hxTriangle> triangles;  // the mesh's triangles in its own space

  ShapeScene() {
    if (!engine.startup(region, kRegionSize, nullptr, nullptr)) std::abort();
  }
  ~ShapeScene() {
    if (mesh) hxDeleteCollisionShape(&engine.heap, mesh);
    meshData.reset();
    engine.shutdown();
    std::free(region);
  }

  // A gently waving grid in the XZ plane, 1 unit per quad.
  void buildMesh() {
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    for (int z = 0; z <= kGridZ; ++z)
      for (int x = 0; x <= kGridX; ++x)
        vertices.insert(vertices.end(), {float(x), float((x + z) % 3) * 0.1f, float(z)});
    for (int z = 0; z < kGridZ; ++z) {
      for (int x = 0; x < kGridX; ++x) {
        const uint16_t a = uint16_t(z * (kGridX + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + kGridX + 1),
                       d = uint16_t(c + 1);
        indices.insert(indices.end(), {a, c, b, b, c, d});
      }
    }
    meshData = std::make_unique<TestMesh>(std::vector<std::vector<float>>{vertices},
                                          std::vector<std::vector<uint16_t>>{indices});
    mesh = hxCreateShape(meshData->record());
    hxProcessAllTriangles(
        static_cast<btConcaveShape*>(mesh),
        [](const float* c, void* user, int32_t, int32_t) {
          static_cast<std::vector<hxTriangle>*>(user)->push_back(
              {{{c[0], c[1], c[2]}, {c[3], c[4], c[5]}, {c[6], c[7], c[8]}}});
        },
        &triangles);
  }
};

// The mesh placed at (-50, 0, -25), a ray straight down onto its middle.
const Matrix4x4 kMeshPlacement = translation(-50, 0, -25);
const hxRay kDownRay{{0.3f, 10, 0.4f}, {0, -1, 0}, 100};

void MeshRayQuery(benchmark::State& state) {
  ShapeScene scene;
  scene.buildMesh();
  float t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hxCollisionShapeRayTest(kDownRay, kMeshPlacement, scene.mesh, &t));
    benchmark::DoNotOptimize(t);
  }
  hxBenchPerItem(state, kMeshTriangles);
}

// Baseline: the triangle test over the same triangles in a plain loop, ray already local.
void MeshRayPlainLoop(benchmark::State& state) {
  ShapeScene scene;
  scene.buildMesh();
  const hxRay local{{50.3f, 10, 25.4f}, {0, -1, 0}, 100};
  for (auto _ : state) {
    bool hit = false;
    float t = 0;
    for (const hxTriangle& triangle : scene.triangles) {
      if (!hit)
        hit = local.intersectTriangle(triangle, &t);
      else
        benchmark::DoNotOptimize(triangle);
    }
    benchmark::DoNotOptimize(hit);
    benchmark::DoNotOptimize(t);
  }
  hxBenchPerItem(state, int64_t(scene.triangles.size()));
}

// For reading the two above: the triangle walk alone, with a callback that only counts.
void MeshWalkOnly(benchmark::State& state) {
  ShapeScene scene;
  scene.buildMesh();
  for (auto _ : state) {
    int visited = 0;
    hxProcessAllTriangles(
        static_cast<btConcaveShape*>(scene.mesh),
        [](const float*, void* user, int32_t, int32_t) { ++*static_cast<int*>(user); }, &visited);
    benchmark::DoNotOptimize(visited);
  }
  hxBenchPerItem(state, kMeshTriangles);
}

// The primitives of the runs: 0 sphere, 1 box, 2 cylinder, 3 capsule, 4 cone; placed at
// (0, 0, 5) and met by a ray from the origin along +z, or by a frustum around them.
btCollisionShape* primitive(int which) {
  switch (which) {
    case 0:
      return hxCreateSphereShape(1);
    case 1:
      return hxCreateBoxShape(1, 1, 1);
    case 2:
      return hxCreateCylinderShape(1, 1, 1);
    case 3:
      return hxCreateCapsuleShape(1, 2);
    default:
      return hxCreateConeShape(1, 2);
  }
}
const char* const kPrimitiveNames[] = {"sphere", "box", "cylinder", "capsule", "cone"};
const Matrix4x4 kPlace = translation(0, 0.1f, 5);
const hxRay kForward{{0, 0, 0}, {0, 0, 1}, 100};
const hxFrustum kFrustum = boxFrustum({-0.5f, -0.5f, 3.5f}, {0.5f, 0.5f, 4.5f});

void PrimitiveRayQuery(benchmark::State& state) {
  ShapeScene scene;
  btCollisionShape* shape = primitive(int(state.range(0)));
  float t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hxCollisionShapeRayTest(kForward, kPlace, shape, &t));
    benchmark::DoNotOptimize(t);
  }
  state.SetLabel(kPrimitiveNames[state.range(0)]);
  hxBenchPerItem(state, 1);
  hxDeleteCollisionShape(&scene.engine.heap, shape);
}

// Baseline: the routine the query picks, on the shape already in its own frame.
void PrimitiveRayDirect(benchmark::State& state) {
  const int which = int(state.range(0));
  const hxSphere sphere{{0, 0.1f, 5}, 1};
  const hxOrientedBox box{kPlace, {-1, -1, -1}, {1, 1, 1}};
  const hxCylinder cylinder{kPlace, 1, 1};
  const hxCone cone{translation(0, -0.9f, 5), 1, 2};
  const hxSphere top{{0, 1.1f, 5}, 1}, bottom{{0, -0.9f, 5}, 1};
  float t = 0;
  for (auto _ : state) {
    bool hit = false;
    switch (which) {
      case 0:
        hit = kForward.intersectSphere(sphere, &t);
        break;
      case 1:
        hit = kForward.intersectBox(box, &t);
        break;
      case 2:
        hit = kForward.intersectCylinder(cylinder, &t);
        break;
      case 3: {
        float a = 0, b = 0, c = 0;
        hit = kForward.intersectCylinder(cylinder, &a) | kForward.intersectSphere(top, &b) |
              kForward.intersectSphere(bottom, &c);
        t = a + b + c;
        break;
      }
      default:
        hit = kForward.intersectCone(cone, &t);
        break;
    }
    benchmark::DoNotOptimize(hit);
    benchmark::DoNotOptimize(t);
  }
  state.SetLabel(kPrimitiveNames[which]);
  hxBenchPerItem(state, 1);
}

void PrimitiveFrustumQuery(benchmark::State& state) {
  ShapeScene scene;
  btCollisionShape* shape = primitive(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(hxCollisionShapeFrustumTest(kFrustum, kPlace, shape));
  state.SetLabel(kPrimitiveNames[state.range(0)]);
  hxBenchPerItem(state, 1);
  hxDeleteCollisionShape(&scene.engine.heap, shape);
}

void PrimitiveFrustumDirect(benchmark::State& state) {
  const int which = int(state.range(0));
  const hxSphere sphere{{0, 0.1f, 5}, 1};
  const hxOrientedBox box{kPlace, {-1, -1, -1}, {1, 1, 1}};
  const hxCapsule cylinder{kPlace, 1, 1}, capsule{kPlace, 1, 1};
  const hxCone cone{translation(0, -0.9f, 5), 1, 2};
  for (auto _ : state) {
    uint32_t inside = 0;
    switch (which) {
      case 0:
        inside = kFrustum.intersectsSphere(sphere);
        break;
      case 1:
        inside = kFrustum.intersectsOrientedBox(box);
        break;
      case 2:
        inside = kFrustum.intersectsCapsule(cylinder);
        break;
      case 3:
        inside = kFrustum.intersectsCapsule(capsule);
        break;
      default:
        inside = kFrustum.intersectsCone(cone);
        break;
    }
    benchmark::DoNotOptimize(inside);
  }
  state.SetLabel(kPrimitiveNames[which]);
  hxBenchPerItem(state, 1);
}

// A collector whose one batch keeps its capacity between runs.
struct BatchHeap {
  void* region = std::aligned_alloc(64, 1 << 20);
  hxHeap heap{};
  hxGeometryCollector collector;
  hxGeometryBatch* batch = nullptr;
  BatchHeap() {
    hxHeap::create(&heap, region, 1 << 20);
    collector.init(&heap);
    batch = collector.createBatch("capsule");
  }
  ~BatchHeap() {
    collector.release();
    hxHeap::destroy(&heap);
    std::free(region);
  }
  void empty() {
    batch->positions.size = 0;
    batch->normals.size = 0;
  }
};

const Matrix4x4 kCapsulePlace = translation(1, 2, 3);

void CapsuleTessellation(benchmark::State& state) {
  BatchHeap b;
  for (auto _ : state) {
    b.empty();
    b.batch->addCapsule(kCapsulePlace, 2, 1);
    benchmark::DoNotOptimize(b.batch->positions.data);
  }
  hxBenchPerItem(state, 360);
}

// Baseline: the same 360 triangles copied into the batch record by record.
void CapsuleTriangleCopy(benchmark::State& state) {
  BatchHeap b;
  b.batch->addCapsule(kCapsulePlace, 2, 1);
  const std::vector<hxGeometryTriangle> positions(b.batch->positions.begin(), b.batch->positions.end());
  const std::vector<hxGeometryTriangle> normals(b.batch->normals.begin(), b.batch->normals.end());
  for (auto _ : state) {
    b.empty();
    for (size_t i = 0; i < positions.size(); ++i) b.batch->addTriangle(positions[i], normals[i]);
    benchmark::DoNotOptimize(b.batch->positions.data);
  }
  hxBenchPerItem(state, int64_t(positions.size()));
}

}  // namespace

BENCHMARK(MeshRayQuery);
BENCHMARK(MeshRayPlainLoop);
BENCHMARK(MeshWalkOnly);
BENCHMARK(PrimitiveRayQuery)->DenseRange(0, 4);
BENCHMARK(PrimitiveRayDirect)->DenseRange(0, 4);
BENCHMARK(PrimitiveFrustumQuery)->DenseRange(0, 4);
BENCHMARK(PrimitiveFrustumDirect)->DenseRange(0, 4);
BENCHMARK(CapsuleTessellation);
BENCHMARK(CapsuleTriangleCopy);
