// A triangle mesh with 16-bit indices and its quantised tree, built as a physics definition
// would hold them, for tests and benchmarks of shapes made from a mesh record. Its mesh
// interface counts the triangle lookups a walk makes, so a test can show that none was made.
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_bullet.h"
#include "tools/content/physics_file.h"

// The library's indexed mesh, counting each triangle read through it.
class CountingMeshArray : public btTriangleIndexVertexArray {
 public:
  mutable uint64_t lookups = 0;
  void getLockedReadOnlyVertexIndexBase(const unsigned char** vertexBase, int& vertexCount, PHY_ScalarType& type,
                                        int& stride, const unsigned char** indexBase, int& indexStride, int& faceCount,
                                        PHY_ScalarType& indexType, int part) const override {
    ++lookups;
    btTriangleIndexVertexArray::getLockedReadOnlyVertexIndexBase(vertexBase, vertexCount, type, stride, indexBase,
                                                                 indexStride, faceCount, indexType, part);
  }
};

struct TestMesh {
  std::vector<std::vector<float>> vertices;    // per part, x y z per vertex
  std::vector<std::vector<uint16_t>> indices;  // per part, three per triangle
  CountingMeshArray* mesh = nullptr;
  btOptimizedBvh* tree = nullptr;

  // Part 0 two triangles of a unit square at y = 0, part 1 one triangle at y = 1.
  TestMesh()
      : TestMesh({{0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1}, {0, 1, 0, 1, 1, 0, 0, 1, 1}}, {{0, 1, 2, 0, 2, 3}, {0, 1, 2}}) {
  }

  TestMesh(std::vector<std::vector<float>> partVertices, std::vector<std::vector<uint16_t>> partIndices)
      : vertices(std::move(partVertices)), indices(std::move(partIndices)) {
    mesh = new CountingMeshArray();
    btVector3 lo(-2, -2, -2), hi(2, 2, 2);
    physicsAddMeshParts(*mesh, vertices, indices, lo, hi);
    tree = new btOptimizedBvh();
    tree->build(mesh, true, lo, hi);
  }
  ~TestMesh() {
    delete tree;
    delete mesh;
  }
  TestMesh(const TestMesh&) = delete;
  TestMesh& operator=(const TestMesh&) = delete;

  hxPhysicsShapeRecord record() {
    hxPhysicsShapeRecord r{};
    r.type = hxShapeTriangleMesh;
    r.mesh = {mesh, tree, nullptr, nullptr, nullptr, uint32_t(vertices.size())};
    return r;
  }
};
