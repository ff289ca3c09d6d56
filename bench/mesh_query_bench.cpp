// The Mesh component's queries on real triangles, each beside a plain loop over the same data:
// - rayTest against a placed 10,000-triangle one-mesh model whose sphere the ray crosses, so
//   every triangle is read and tested, beside hxRay::intersectTriangle over the same triangles
//   in a flat float array; "per_item" is one triangle;
// - frustumTest of a 64-mesh model whose spheres all lie beyond the far plane (every mesh and
//   every plane is tested), beside the six plane tests over the same world spheres; one mesh;
// - getBoundingSphere of a 64-joint skinned mesh, beside merging the same placed joint spheres;
//   one joint;
// - collectGeometry of the 10,000-triangle model into a fresh collector, beside copying the same
//   position and normal records into two std::vectors that keep their capacity (a fresh vector
//   here pays a page fault per page its growth maps, which swamps the copy); one triangle.
// Models are read from content-writer images on the software device; the components are built
// by hand over LOD tables holding them (no drive, no world).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/file_system.h"
#include "engine/core/geometry_collector.h"
#include "engine/core/heap.h"
#include "engine/render/camera.h"
#include "engine/render/frustum.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/mesh_corners.h"
#include "engine/render/renderable.h"
#include "engine/render/scene/components/mesh_component.h"
#include "engine/render/scene/render_scene.h"
#include "tools/content/render_files.h"

namespace {

constexpr uint32_t kGridColumns = 100, kGridRows = 50;  // two triangles per cell: 10,000
constexpr uint32_t kGridTriangles = 2 * kGridColumns * kGridRows;
constexpr uint32_t kParts = 64, kJoints = 64;

// A grid of cells in the plane z = 0 over x, y in [-1, 1], normals +z.
ModelFile::Mesh gridMesh() {
  std::vector<MeshVertex> vertices;
  for (uint32_t r = 0; r <= kGridRows; ++r)
    for (uint32_t c = 0; c <= kGridColumns; ++c)
      vertices.push_back({{-1 + 2.0f * c / kGridColumns, -1 + 2.0f * r / kGridRows, 0}, {0, 0, 1}});
  std::vector<uint32_t> indices;
  for (uint32_t r = 0; r < kGridRows; ++r)
    for (uint32_t c = 0; c < kGridColumns; ++c) {
      const uint32_t a = r * (kGridColumns + 1) + c, b = a + 1, d = a + kGridColumns + 1, e = d + 1;
      indices.insert(indices.end(), {a, b, e, a, e, d});
    }
  return triangleMesh(vertices, indices);
}

struct MeshQueries {
  static constexpr uint64_t kHeapA = 16u << 20, kHeapB = 2u << 20, kFrame = 4u << 20, kGame = 64u << 20;
  std::unique_ptr<hxGfxEngine> engine{new hxGfxEngine};
  hxFileSystem files;
  std::unique_ptr<uint8_t[]> fileRegion{new uint8_t[1u << 20]};
  void* regions[4] = {std::aligned_alloc(64, kHeapA), std::aligned_alloc(64, kHeapB), std::aligned_alloc(64, kFrame),
                      std::aligned_alloc(64, kGame)};
  hxHeap heap = {};
  hxModelCache models;
  hxGfxCamera camera;
  hxGameEntityComponentMesh grid, parts, skinned;
  hxFrustum cube;                       // -1..1 on every axis
  std::vector<float> gridCorners;       // nine floats per triangle, the grid placed by its node
  std::vector<hxGeometryTriangle> gridRecords;  // positions and normals, as collectGeometry makes them
  std::vector<hxSphere> partSpheres;    // world spheres of the 64 meshes
  std::vector<hxSphere> jointSpheres;   // placed joint spheres of the skinned mesh
  hxRay ray = {{0.013f, 0.017f, 5}, {0, 0, -1}, 100};

  MeshQueries() {
    files.startup(fileRegion.get(), 1u << 20, nullptr, nullptr);
    engine->init(nullptr, &files, regions[0], kHeapA, regions[1], kHeapB, regions[2], kFrame, 2);
    hxHeap::create(&heap, regions[3], kGame);
    models.init(nullptr, &heap, engine->device);
    camera.setLookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    const Vector3 normals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int i = 0; i < 6; ++i) cube.planes[i] = {normals[i], -1};

    ModelFile one;
    one.meshes = {gridMesh()};
    const Matrix4x4 gridAt = {{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0.25f, 0, 1}};
    place(&grid, one, gridAt);
    ModelFile many;
    many.meshes.clear();
    for (uint32_t i = 0; i < kParts; ++i) {
      ModelFile::Mesh m = triangleMesh({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}}, {0, 1, 2});
      m.sphere[0] = -1 + 2.0f * i / kParts;
      m.sphere[2] = 3;  // beyond the far plane z = 1 only
      many.meshes.push_back(m);
    }
    place(&parts, many, hxMatrix4x4Identity());
    ModelFile skin;
    std::vector<ModelFile::Joint> joints(kJoints);
    for (uint32_t j = 1; j < kJoints; ++j) joints[j].local = jointAt(0.1f, 0.02f, 0), joints[j].parent = uint8_t(j - 1);
    skin.skeletons = {joints};
    skin.meshes = {ModelFile::skinnedMesh()};
    place(&skinned, skin, hxMatrix4x4Identity());

    // The baselines' data, from the same models.
    const hxModel& g = grid.lods->lods[0]->model;
    hxMeshCornerReader reader;
    reader.begin(g.meshes[0], nullptr);
    hxMeshTriangle t;
    for (uint32_t i = 0; i < reader.triangleCount(0); ++i) {
      reader.read(0, i, &t);
      hxGeometryTriangle p, n;
      for (int c = 0; c < 3; ++c) {
        const Vector3 v = hxTransformPoint(t.corners[c], gridAt);
        gridCorners.insert(gridCorners.end(), {v.x, v.y, v.z});
        p.v[3 * c] = v.x, p.v[3 * c + 1] = v.y, p.v[3 * c + 2] = v.z;
        n.v[3 * c] = t.normals[c].x, n.v[3 * c + 1] = t.normals[c].y, n.v[3 * c + 2] = t.normals[c].z;
      }
      gridRecords.push_back(p);
      gridRecords.push_back(n);
    }
    const hxModel& m = parts.lods->lods[0]->model;
    for (uint32_t i = 0; i < m.meshCount; ++i) {
      hxSphere s;
      partSpheres.push_back(*hxTransformSphere(&s, m.meshes[i]->sphere, hxMatrix4x4Identity()));
    }
    const hxSkeleton& sk = skinned.lods->lods[0]->model.skeletons[0];
    for (uint32_t j = 0; j < sk.jointCount; ++j)
      jointSpheres.push_back(
          {hxTransformPoint(sk.jointSpheres[j].center, hxDualQuat::toMatrix(sk.modelPose[j])), sk.jointSpheres[j].radius});
  }

  // A mesh component over a one-LOD table holding the model of f, its node at world.
  void place(hxGameEntityComponentMesh* mesh, const ModelFile& f, const Matrix4x4& world) {
    const std::vector<uint8_t> bytes = f.bytes();
    hxModel* model = hxReadModelFile(&models, bytes.data(), bytes.size(), "bench.mdl");
    if (!model) std::abort();
    auto* lod = new hxRenderableLod{};
    lod->model = *model;
    lod->cachedModel = model;
    mesh->lods = new hxMeshLods{};
    mesh->lods->lods[0] = lod;
    for (float& threshold : mesh->lods->thresholds) threshold = 1e6f;
    mesh->sceneNode = new hxSceneNode{world, mesh->lods, hxSceneNodeShown};
  }
};

MeshQueries& queries() {
  static MeshQueries* q = new MeshQueries;  // lives for the program
  return *q;
}

void BM_MeshRayTest(benchmark::State& state) {
  MeshQueries& q = queries();
  float t = 0;
  for (auto _ : state) {
    if (!q.grid.rayTest(&q.camera, &q.ray, &t)) state.SkipWithError("no hit");
    benchmark::DoNotOptimize(t);
  }
  hxBenchPerItem(state, kGridTriangles);
}
BENCHMARK(BM_MeshRayTest);

void BM_MeshRayTestBaseline(benchmark::State& state) {
  MeshQueries& q = queries();
  for (auto _ : state) {
    float best = 3.4028235e38f;
    bool hit = false;
    const float* f = q.gridCorners.data();
    for (uint32_t i = 0; i < kGridTriangles; ++i, f += 9) {
      const hxTriangle tri = {{{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}}};
      float t;
      if (q.ray.intersectTriangle(tri, &t)) hit = true, best = t < best ? t : best;
    }
    if (!hit) state.SkipWithError("no hit");
    benchmark::DoNotOptimize(best);
  }
  hxBenchPerItem(state, kGridTriangles);
}
BENCHMARK(BM_MeshRayTestBaseline);

void BM_MeshFrustumTest(benchmark::State& state) {
  MeshQueries& q = queries();
  for (auto _ : state) benchmark::DoNotOptimize(q.parts.frustumTest(&q.cube));
  hxBenchPerItem(state, kParts);
}
BENCHMARK(BM_MeshFrustumTest);

void BM_MeshFrustumTestBaseline(benchmark::State& state) {
  MeshQueries& q = queries();
  for (auto _ : state) {
    uint32_t inside = 0;
    for (const hxSphere& s : q.partSpheres) {
      bool out = false;
      for (const hxPlane& p : q.cube.planes)
        if (hxDot(p.normal, s.center) + p.d > s.radius) {
          out = true;
          break;
        }
      if (!out) {
        inside = 1;
        break;
      }
    }
    benchmark::DoNotOptimize(inside);
  }
  hxBenchPerItem(state, kParts);
}
BENCHMARK(BM_MeshFrustumTestBaseline);

void BM_MeshBoundingSphere(benchmark::State& state) {
  MeshQueries& q = queries();
  float s[4];
  for (auto _ : state) {
    benchmark::DoNotOptimize(q.skinned.getBoundingSphere(s));
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, kJoints);
}
BENCHMARK(BM_MeshBoundingSphere);

void BM_MeshBoundingSphereBaseline(benchmark::State& state) {
  MeshQueries& q = queries();
  for (auto _ : state) {
    hxSphere running = {{0, 0, 0}, 0};
    for (const hxSphere& s : q.jointSpheres) running = hxMergeSphere(running, s);
    benchmark::DoNotOptimize(running);
  }
  hxBenchPerItem(state, kJoints);
}
BENCHMARK(BM_MeshBoundingSphereBaseline);

void BM_MeshCollectGeometry(benchmark::State& state) {
  MeshQueries& q = queries();
  hxGeometryCollector collector;
  for (auto _ : state) {
    collector.init(&q.heap);
    q.grid.collectGeometry(&collector);
    if (collector.batches.size != 1 || collector.batches[0]->positions.size != kGridTriangles)
      state.SkipWithError("not collected");
    collector.release();
  }
  hxBenchPerItem(state, kGridTriangles);
}
BENCHMARK(BM_MeshCollectGeometry);

void BM_MeshCollectGeometryBaseline(benchmark::State& state) {
  MeshQueries& q = queries();
  std::vector<hxGeometryTriangle> positions, normals;  // their capacity stays: a plain copy
  for (auto _ : state) {
    positions.clear();
    normals.clear();
    for (uint32_t i = 0; i < kGridTriangles; ++i) {
      positions.push_back(q.gridRecords[2 * i]);
      normals.push_back(q.gridRecords[2 * i + 1]);
    }
    benchmark::DoNotOptimize(positions.data());
    benchmark::DoNotOptimize(normals.data());
  }
  hxBenchPerItem(state, kGridTriangles);
}
BENCHMARK(BM_MeshCollectGeometryBaseline);

}  // namespace
