/*
 * Reads a mesh's triangles back from its CPU copy and places or poses meshes for geometry queries.
 * begin finds the position, normal and joint attributes in the vertex format and, for a skinned
 * mesh given a skeleton, fills the skinning transforms. read then calls setPart whenever the part
 * changes, and locate bounds-checks every vertex before it is copied and, with joints in use,
 * posed. A triangle failing any check is dropped and reported once through skip.
 */
#include "engine/render/mesh_corners.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/render/vertex_format.h"
#include "platform/gfx/gpu.h"

namespace {

// A mesh with no layout, or a format without the attribute, gives the zeroed element with present
// false. Without a position every read fails; without a normal, normals come out zero.
hxMeshCornerReader::Element elementOf(const hxMesh* mesh, uint32_t attribute) {
  hxMeshCornerReader::Element e{};
  uint32_t slot = 0, offset = 0;
  if (!mesh->inputLayout || !mesh->inputLayout->format.findElement(attribute, &slot, &offset)) return e;
  // An element in a slot the mesh has no stream for can never be read: every vertex is outside.
  e.present = true;
  e.stream = slot;
  e.offset = offset;
  if (slot < mesh->streamCount) {
    e.data = mesh->streamData[slot];
    e.bytes = mesh->streamBytes[slot];
    e.stride = mesh->strides[slot];
  }
  return e;
}

// Element e under part: where vertex 0 lies and how many whole vertices of size bytes the
// stream holds from there (all of them when the stride is 0 and one fits).
hxMeshCornerReader::Base baseOf(const hxMeshCornerReader::Element& e, const hxMeshPart& part, uint32_t size) {
  // No stream copy means zero vertices, so locate refuses every index.
  if (!e.data) return {nullptr, 0, 0};
  const uint64_t start = uint64_t(part.vertexOffsets[e.stream]) + e.offset;
  // The sum is 64-bit, so it cannot wrap. A part offset equal to the stream size, which the load
  // allows, fails here and makes that part unreadable.
  if (start + size > e.bytes) return {nullptr, 0, 0};
  // Example: 100 bytes, start 16, size 12, stride 24 gives (100 - 16 - 12) / 24 + 1 = 4 vertices;
  // vertex 3 starts at 88 and ends at byte 100. A stride of 0 admits any index, all reading the
  // same bytes.
  const uint64_t vertices = e.stride ? (e.bytes - start - size) / e.stride + 1 : ~uint64_t(0);
  return {e.data + start, vertices, e.stride};
}

}  // namespace

void hxMeshCornerReader::begin(const hxMesh* target, const hxSkeleton* skin, bool normals) {
  mesh = target;
  wantNormals = normals;
  logged = false;
  indexSize = mesh->indexFormat == hxGpuFormatR32Uint ? 4 : 2;
  position = elementOf(mesh, hxVertexAttributePosition);
  normal = elementOf(mesh, hxVertexAttributeNormal);
  jointIndex = elementOf(mesh, hxVertexAttributeJointIdx);
  jointWeight = elementOf(mesh, hxVertexAttributeJointWeight);
  jointCount = 0;
  // ~0u matches no part, so the first read always calls setPart.
  basesPart = ~0u;
  // Posing needs both joint attributes; a skinned format without them is read as stored.
  if (skin && (mesh->flags & hxMeshSkinned) && jointIndex.present && jointWeight.present) {
    // The skeleton passed on has its count clamped to the size of skinning; the caller's skeleton
    // is left unchanged.
    jointCount = skin->jointCount < hxSkeletonMaxJoints ? skin->jointCount : hxSkeletonMaxJoints;
    hxSkeleton bounded = *skin;
    bounded.jointCount = jointCount;
    hxSkeleton::computeSkinningTransforms(&bounded, skinning);
  }
}

uint32_t hxMeshCornerReader::triangleCount(uint32_t part) const {
  return part < mesh->partCount ? mesh->parts()[part].indexCount / 3 : 0;
}

void hxMeshCornerReader::skip(uint32_t part, uint32_t triangle) {
  // Only the first skipped triangle after begin is logged.
  if (logged) return;
  logged = true;
  hxLogStub("mesh triangles: %s; triangle %u of part %u skipped (further ones not reported)\n",
            jointCount ? "a vertex outside its stream or a joint past the skeleton" : "a vertex outside its stream",
            triangle, part);
}

bool hxMeshCornerReader::setPart(uint32_t part) {
  if (part >= mesh->partCount) return false;
  const hxMeshPart& p = mesh->parts()[part];
  // Each size is the bytes one read takes: a float3 position or normal, four u8 joint indices,
  // four float weights.
  positionBase = baseOf(position, p, 12);
  normalBase = baseOf(normal, p, 12);
  jointIndexBase = baseOf(jointIndex, p, 4);
  jointWeightBase = baseOf(jointWeight, p, 16);
  // The load checked the part's index range against the index data.
  partIndices = mesh->indexData + p.indexOffset;
  partTriangles = p.indexCount / 3;
  // Set only on success, so a part the mesh lacks is refused again on every read.
  basesPart = part;
  return true;
}

bool hxMeshCornerReader::pose(uint32_t index, Vector3* corner, Vector3* outNormal) const {
  const uint8_t* joints = locate(jointIndexBase, index);
  const uint8_t* weightBytes = locate(jointWeightBase, index);
  if (!joints || !weightBytes) return false;
  float weights[4];
  std::memcpy(weights, weightBytes, sizeof(weights));
  for (int k = 0; k < 4; ++k)
    if (joints[k] >= jointCount) return false;
  const hxDualQuat& first = skinning[joints[0]];
  hxDualQuat sum{{0, 0, 0, 0}, {0, 0, 0, 0}};
  for (int k = 0; k < 4; ++k) {
    const hxDualQuat& q = skinning[joints[k]];
    const float aligned =
        first.real.x * q.real.x + first.real.y * q.real.y + first.real.z * q.real.z + first.real.w * q.real.w;
    // q and -q give the same rotation; flipping the weight of a quaternion whose dot with the
    // first is negative keeps the two from cancelling in the sum.
    const float w = aligned < 0.0f ? -weights[k] : weights[k];
    sum.real = {sum.real.x + q.real.x * w, sum.real.y + q.real.y * w, sum.real.z + q.real.z * w,
                sum.real.w + q.real.w * w};
    sum.dual = {sum.dual.x + q.dual.x * w, sum.dual.y + q.dual.y * w, sum.dual.z + q.dual.z * w,
                sum.dual.w + q.dual.w * w};
  }
  // Normalising makes the weights' total irrelevant: weights 1 and 1 on one joint give the same
  // matrix as 0.5 and 0.5.
  const Matrix4x4 m = hxDualQuat::toMatrix(hxDualQuat::normalise(sum));
  *corner = hxTransformPoint(*corner, m);
  if (wantNormals) *outNormal = hxRotateVector(*outNormal, m);
  return true;
}

bool hxMesh::rayTestTriangles(const hxMesh* mesh, const hxSkeleton* skin, const hxRay& ray, float* t) {
  hxMeshCornerReader reader;
  reader.begin(mesh, skin, false);
  float best = 3.4028235e38f;
  bool hit = false;
  hxMeshTriangle triangle;
  for (uint32_t p = 0; p < mesh->partCount; ++p) {
    const uint32_t count = reader.triangleCount(p);
    for (uint32_t i = 0; i < count; ++i) {
      float at;
      if (!reader.read(p, i, &triangle) || !ray.intersectTriangle(triangle, &at)) continue;
      hit = true;
      best = at < best ? at : best;
    }
  }
  // On a miss *t keeps the caller's value.
  if (hit) *t = best;
  return hit;
}

Matrix4x4 hxMeshPartMatrix(const hxModel* model, const hxMesh* mesh, const Matrix4x4& base) {
  const int32_t s = mesh->attachSkeleton;
  // Falls back to base for a detached mesh (-1), an index past the record's skeletons or a record
  // without skeletons.
  if (s < 0 || uint32_t(s) >= model->skeletonCount || !model->skeletons) return base;
  const hxSkeleton& skeleton = model->skeletons[s];
  if (mesh->attachJoint >= skeleton.jointCount || !skeleton.modelPose) return base;
  return hxMatrix4x4Multiply(hxDualQuat::toMatrix(skeleton.modelPose[mesh->attachJoint]), base);
}

const hxSkeleton* hxMeshSkinSkeleton(const hxModel* model, const hxMesh* mesh) {
  if (!(mesh->flags & hxMeshSkinned) || mesh->skinSkeleton >= model->skeletonCount || !model->skeletons) return nullptr;
  return &model->skeletons[mesh->skinSkeleton];
}
