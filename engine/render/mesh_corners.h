// hxMeshCornerReader: the triangles of a mesh read back from its CPU copy (hxMesh::indexData and
// streamData) for the queries that need real geometry: ray tests, LOD points, geometry export.
// Triangle i of a part is the index triple i (16- or 32-bit by the mesh's index format); each
// corner is the HX_POSITION float3 and its normal the HX_NORMAL float3 (zero when the format has
// none) of that vertex, at stream data + part offset + index x stride + element offset. A skinned
// mesh given its skeleton has each vertex posed by its four joints' skinning transforms, blended
// as dual quaternions (each aligned in sign with the first, normalised). Model files are
// untrusted: a vertex outside its stream or a joint index past the joint count skips the
// triangle (logged once per begin). Plain record with its 8 KB skinning scratch inside; live it
// on the caller's stack, one thread at a time. The mesh is only read.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/render/model.h"

// The corners (the hxTriangle a ray test takes) and the three corner normals.
struct hxMeshTriangle : hxTriangle {
  Vector3 normals[3];
};

struct hxMeshCornerReader {
  // Reads mesh's triangles from here on. skin: the skeleton posing a skinned mesh (its current
  // model pose), or null to read corners as stored. normals: false leaves out->normals unwritten
  // (ray tests need corners only).
  void begin(const hxMesh* mesh, const hxSkeleton* skin, bool normals = true);
  // index count / 3 of the part; 0 for a part the mesh does not have.
  uint32_t triangleCount(uint32_t part) const;
  // Triangle of part into *out; false (nothing usable in *out) for a skipped triangle or one
  // outside the part.
  bool read(uint32_t part, uint32_t triangle, hxMeshTriangle* out);

  // The stream and byte offset of an attribute in the vertex; present false when absent.
  struct Element {
    const uint8_t* data;  // the stream's copy
    uint32_t bytes;       // its size
    uint32_t stride;
    uint32_t stream;
    uint32_t offset;
    bool present;
  };

  // An element under the current part: its first vertex and how many vertices fit the stream.
  struct Base {
    const uint8_t* at;
    uint64_t vertices;
    uint32_t stride;
  };

  const hxMesh* mesh = nullptr;
  Element position{}, normal{}, jointIndex{}, jointWeight{};
  uint32_t basesPart = ~0u;  // the part the bases below are for
  Base positionBase{}, normalBase{}, jointIndexBase{}, jointWeightBase{};
  const uint8_t* partIndices = nullptr;  // the part's first index
  uint32_t partTriangles = 0;
  uint32_t indexSize = 2;
  uint32_t jointCount = 0;  // of the skinning transforms below; 0: corners as stored
  bool wantNormals = true;
  bool logged = false;  // a skipped triangle has been reported since begin
  hxDualQuat skinning[hxSkeletonMaxJoints];

 private:
  bool setPart(uint32_t part);  // false for a part the mesh does not have
  static const uint8_t* locate(const Base& b, uint32_t index) {
    return index < b.vertices ? b.at + uint64_t(index) * b.stride : nullptr;
  }
  bool readVertex(uint32_t index, Vector3* corner, Vector3* normal) const;
  bool pose(uint32_t index, Vector3* corner, Vector3* normal) const;  // through the blended joints
  void skip(uint32_t part, uint32_t triangle);
};

// Inline: the ray test, LOD points and geometry export run it once per triangle.
inline bool hxMeshCornerReader::readVertex(uint32_t index, Vector3* corner, Vector3* outNormal) const {
  const uint8_t* p = locate(positionBase, index);
  if (!p) return false;
  std::memcpy(corner, p, sizeof(Vector3));
  if (wantNormals) {
    if (normal.present) {
      const uint8_t* q = locate(normalBase, index);
      if (!q) return false;
      std::memcpy(outNormal, q, sizeof(Vector3));
    } else {
      *outNormal = {0.0f, 0.0f, 0.0f};
    }
  }
  return jointCount == 0 || pose(index, corner, outNormal);
}

inline bool hxMeshCornerReader::read(uint32_t part, uint32_t triangle, hxMeshTriangle* out) {
  if (part != basesPart && !setPart(part)) return false;
  if (triangle >= partTriangles) return false;
  const uint8_t* at = partIndices + uint64_t(triangle) * 3 * indexSize;
  for (uint32_t c = 0; c < 3; ++c) {
    uint32_t index;
    if (indexSize == 4) {
      std::memcpy(&index, at + 4 * c, 4);
    } else {
      uint16_t small;
      std::memcpy(&small, at + 2 * c, 2);
      index = small;
    }
    if (!readVertex(index, &out->corners[c], &out->normals[c])) {
      skip(part, triangle);
      return false;
    }
  }
  return true;
}

// The matrix placing mesh of model (a LOD's record, whose skeletons carry its own poses): the
// model pose of its attachment joint x base, or base alone when it hangs on no joint or the
// record lacks that skeleton or joint.
Matrix4x4 hxMeshPartMatrix(const hxModel* model, const hxMesh* mesh, const Matrix4x4& base);
// The skeleton deforming a skinned mesh of model; null for an unskinned mesh or a skeleton the
// record lacks.
const hxSkeleton* hxMeshSkinSkeleton(const hxModel* model, const hxMesh* mesh);
