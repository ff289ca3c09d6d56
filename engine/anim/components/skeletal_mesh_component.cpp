#include "engine/anim/components/skeletal_mesh_component.h"

#include "engine/anim/skeleton.h"
#include "engine/core/geometry.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/render/camera.h"
#include "engine/render/frustum.h"
#include "engine/render/mesh_corners.h"
#include "engine/render/renderable.h"
#include "engine/render/scene/render_scene.h"

namespace {

using SkeletalMesh = hxGameEntityComponentSkeletalMesh;

constexpr hxDualQuat kIdentity = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
constexpr uint32_t kJointSpaceWorld = 2;  // "_jtS" once the joints are world-space

// Calls visit(skeleton, column, columnCount, indices) for every skeleton of every slot that holds
// a LOD and a joint table: column is the entity's joint column of that slot and indices the
// skeleton's run of the slot's table.
template <typename Visit>
void forEachSkeleton(const SkeletalMesh* mesh, Visit visit) {
  if (!mesh->lods || !mesh->owner) return;
  for (uint32_t slot = 0; slot < hxMeshLodSlots; ++slot) {
    hxRenderableLod* lod = mesh->lods->lods[slot];
    const uint16_t* table = mesh->jointIndices[slot];
    hxDualQuat* column = mesh->owner->getJointTransforms(slot);
    if (!lod || !table || !column) continue;
    const uint32_t count = mesh->owner->getJointCount(slot);
    uint32_t k = 0;
    for (uint32_t s = 0; s < lod->model.skeletonCount; ++s) {
      hxSkeleton* skeleton = &lod->model.skeletons[s];
      visit(skeleton, column, count, table + k);
      k += skeleton->jointCount;
    }
  }
}

// W: the entity's "_xfm" as a dual quaternion (the identity without one).
hxDualQuat worldOf(const hxGameEntity* entity) {
  const Matrix4x4* xfm = entity ? entity->getWorldTransform() : nullptr;
  return xfm ? hxDualQuatFromMatrix(*xfm) : kIdentity;
}

// A joint's pose relative to its parent in the bind pose: the inverse of its inverse bind pose,
// carried into the parent's space for any joint but the root (joint 0, as the model pose takes it).
hxDualQuat localBindPose(const hxSkeleton* s, uint32_t j) {
  const hxDualQuat bind = hxDualQuat::inverse(s->inverseBindPose[j]);
  return j == 0 ? bind : hxDualQuat::multiply(s->inverseBindPose[s->parents[j]], bind);
}

uint32_t* jointWord(const hxGameEntity* entity, uint32_t tag) {
  hxGameEntityAttribute* block = entity ? entity->getAttribute(tag) : nullptr;
  return block ? &block->data.words[0] : nullptr;
}

}  // namespace

void SkeletalMesh::init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
                        uint32_t count) {
  hxGameEntityComponentMesh::init(systems, heap, values, kinds, count < 1 ? count : 1);
  for (uint16_t*& table : jointIndices) table = nullptr;
  bool missing = false;
  auto number = [&](uint32_t index) -> uint32_t {
    if (index >= count || !values || (kinds && kinds[index] == PropertyString)) {
      missing = true;
      return 0;
    }
    return static_cast<uint32_t>(values[index]);
  };
  updateMode = number(1);
  if (number(2) != 0) reserved |= hxSkeletalMeshResetToBindPose;
  if (missing) hxLogStub("skeletal mesh component: %u properties, not 3 numbers; the missing ones count as 0\n", count);
}

void SkeletalMesh::release(hxGameEngineSystems* systems, hxHeap* heap) {
  freeTables(heap);
  hxGameEntityComponentMesh::release(systems, heap);
}

void SkeletalMesh::freeTables(hxHeap* heap) {
  hxHeap* from = tableHeap ? tableHeap : heap;
  for (uint32_t slot = 0; slot < hxMeshLodSlots; ++slot) {
    hxFree(from, jointIndices[slot]);
    hxFree(from, bindPoses[slot]);
    jointIndices[slot] = nullptr;
    bindPoses[slot] = nullptr;
  }
}

void SkeletalMesh::addToGameEntity(hxGameEntity* entity, hxHeap* heap) {
  tableHeap = heap;
  for (uint32_t slot = 0; lods && slot < hxMeshLodSlots; ++slot) {
    const hxRenderableLod* lod = lods->lods[slot];
    if (!lod) continue;
    const uint32_t total = getJointCount(slot);
    const uint32_t room = total ? total : 1;
    auto* table = static_cast<uint16_t*>(hxAlloc(heap, sizeof(uint16_t) * room));
    auto* names = static_cast<const char**>(hxAlloc(heap, sizeof(char*) * room));
    auto* poses = static_cast<hxDualQuat*>(hxAlloc(heap, sizeof(hxDualQuat) * room));
    bool registered = false;
    if (table && names && poses) {
      uint32_t k = 0;
      for (uint32_t s = 0; s < lod->model.skeletonCount; ++s) {
        const hxSkeleton& skeleton = lod->model.skeletons[s];
        for (uint32_t j = 0; j < skeleton.jointCount; ++j, ++k) {
          names[k] = skeleton.jointNames[j];
          poses[k] = skeleton.modelPose[j];
        }
      }
      registered = entity->addJoints(slot, total, names, poses, table);
    }
    hxFree(heap, names);
    hxFree(heap, poses);
    if (!registered) {
      // Every loop skips a slot without a table; the other slots still work.
      hxLogStub("skeletal mesh component: entity '%s' took none of LOD %u's %u joints; the slot is not posed\n",
                entity->getName(), slot, total);
      hxFree(heap, table);
      table = nullptr;
    }
    jointIndices[slot] = table;
    if (table && (reserved & hxSkeletalMeshResetToBindPose)) {
      hxDualQuat* bind = static_cast<hxDualQuat*>(hxAlloc(heap, sizeof(hxDualQuat) * room));
      uint32_t k = 0;
      for (uint32_t s = 0; bind && s < lod->model.skeletonCount; ++s) {
        const hxSkeleton* skeleton = &lod->model.skeletons[s];
        for (uint32_t j = 0; j < skeleton->jointCount; ++j) bind[k++] = localBindPose(skeleton, j);
      }
      bindPoses[slot] = bind;
    }
  }
  entity->addTransform();
}

void SkeletalMesh::removeFromGameEntity(hxGameEntity* entity, hxHeap* heap) {
  entity->removeTransform();
  for (uint32_t slot = 0; lods && slot < hxMeshLodSlots; ++slot)
    if (lods->lods[slot]) entity->releaseJoints();  // the first call frees them all
  freeTables(heap);
}

void SkeletalMesh::addToWorld(hxGameWorld* world, const Matrix4x4& transform) {
  hxGameEntityComponentMesh::addToWorld(world, transform);
  if (animated()) convertJointsToWorldSpace();
  if (updateMode != UpdateModeNone) pullModelPoseFromJoints();
}

// The animation components entered the world first and left their local transforms in the
// entity's joints: pose every skeleton from them, then make the joints world-space. Done once
// per entity: a re-added entity's joints are world-space already.
void SkeletalMesh::convertJointsToWorldSpace() {
  uint32_t* space = jointWord(owner, hxTagJointSpace);
  if (!space || *space == kJointSpaceWorld) return;
  *space = kJointSpaceWorld;
  // Every skeleton reads before any writes: skeletons of one slot may share entity joints.
  poseFromJoints();
  publishJoints();
}

void SkeletalMesh::pullModelPoseFromJoints() {
  const hxDualQuat inverse = hxDualQuat::inverse(worldOf(owner));  // the identity when not finite
  forEachSkeleton(this, [&](hxSkeleton* s, const hxDualQuat* column, uint32_t count, const uint16_t* indices) {
    for (uint32_t j = 0; j < s->jointCount; ++j)
      if (indices[j] < count) s->modelPose[j] = hxDualQuat::multiply(inverse, column[indices[j]]);
  });
}

void SkeletalMesh::publishJoints() {
  const hxDualQuat world = worldOf(owner);
  forEachSkeleton(this, [&](hxSkeleton* s, hxDualQuat* column, uint32_t count, const uint16_t* indices) {
    for (uint32_t j = 0; j < s->jointCount; ++j)
      if (indices[j] < count) column[indices[j]] = hxDualQuat::multiply(world, s->modelPose[j]);
  });
}

void SkeletalMesh::poseFromJoints() {
  forEachSkeleton(this, [&](hxSkeleton* s, const hxDualQuat* column, uint32_t count, const uint16_t* indices) {
    for (uint32_t j = 0; j < s->jointCount; ++j)
      if (indices[j] < count) s->localPose[j] = column[indices[j]];
    hxSkeleton::computeModelPose(s);
  });
}

void SkeletalMesh::preAnimUpdate(hxTimer*, hxGfxCamera*) { resetToBindPose(); }

// The interpolated pass reads the joints again after the post-update published them in world
// space; without a reset here the joints no animation drives would be posed from those.
void SkeletalMesh::preInterpolatedAnimUpdate(hxTimer*, hxGfxCamera*, float) { resetToBindPose(); }

void SkeletalMesh::resetToBindPose() {
  if (!(reserved & hxSkeletalMeshResetToBindPose) || !lods || !owner) return;
  for (uint32_t slot = 0; slot < hxMeshLodSlots; ++slot) {
    const hxRenderableLod* lod = lods->lods[slot];
    const uint16_t* table = jointIndices[slot];
    hxDualQuat* column = owner->getJointTransforms(slot);
    if (!lod || !table || !column) continue;
    const uint32_t count = owner->getJointCount(slot);
    const hxDualQuat* bind = bindPoses[slot];
    uint32_t k = 0;
    for (uint32_t s = 0; s < lod->model.skeletonCount; ++s) {
      const hxSkeleton* skeleton = &lod->model.skeletons[s];
      for (uint32_t j = 0; j < skeleton->jointCount; ++j, ++k)
        if (table[k] < count) column[table[k]] = bind ? bind[k] : localBindPose(skeleton, j);
    }
  }
}

void SkeletalMesh::postAnimUpdate(hxTimer*, hxGfxCamera*) {
  if (animated()) poseFromJoints();
}

void SkeletalMesh::postInterpolatedAnimUpdate(hxTimer* timer, hxGfxCamera* camera, float) {
  postAnimUpdate(timer, camera);
}

void SkeletalMesh::prePhysicsUpdate(hxTimer*, hxGfxCamera*) {
  if (animated()) publishJoints();
}

void SkeletalMesh::postPhysicsUpdate(hxTimer*, hxGfxCamera*) {
  if (physical()) pullModelPoseFromJoints();
}

void SkeletalMesh::postUpdate(hxTimer* timer, hxGfxCamera* camera) {
  hxGameEntityComponentMesh::postUpdate(timer, camera);
  if (animated() || updateMode == UpdateModeNone) publishJoints();
  uint32_t* level = jointWord(owner, hxTagJointLevel);
  if (level && camera && !inert()) *level = chooseLodSlot(camera);  // 0xFFFFFFFF beyond every threshold
}

uint32_t SkeletalMesh::getSubObjectCount() {
  for (uint32_t slot = 0; lods && slot < hxMeshLodSlots; ++slot)
    if (lods->lods[slot]) return getJointCount(slot);
  return 0;
}

void* SkeletalMesh::getSubObject(uint32_t index) {
  for (uint32_t slot = 0; lods && slot < hxMeshLodSlots; ++slot)
    if (lods->lods[slot]) return const_cast<char*>(getJointName(slot, index));
  return nullptr;
}

uint32_t SkeletalMesh::getJointCount(uint32_t lod) const {
  const hxRenderableLod* record = lods && lod < hxMeshLodSlots ? lods->lods[lod] : nullptr;
  if (!record) return 0;
  uint32_t total = 0;
  for (uint32_t s = 0; s < record->model.skeletonCount; ++s) total += record->model.skeletons[s].jointCount;
  return total;
}

const char* SkeletalMesh::getJointName(uint32_t lod, uint32_t index) const {
  const hxRenderableLod* record = lods && lod < hxMeshLodSlots ? lods->lods[lod] : nullptr;
  if (!record) return nullptr;
  for (uint32_t s = 0; s < record->model.skeletonCount; ++s) {
    const hxSkeleton& skeleton = record->model.skeletons[s];
    if (index < skeleton.jointCount) return skeleton.jointNames[index];
    index -= skeleton.jointCount;
  }
  return nullptr;
}

// ---- queries ----

namespace {

// The joint screen of a skinned part: true when some joint's sphere, placed by the joint's model
// pose (radius unscaled), meets the model-space ray (its smaller root below maxDistance, so a ray
// starting inside or a sphere behind the origin passes).
bool jointsMeetRay(const hxSkeleton* s, const hxRay& ray) {
  for (uint32_t j = 0; j < s->jointCount; ++j) {
    const hxSphere& joint = s->jointSpheres[j];
    const hxSphere placed = {hxTransformPoint(joint.center, hxDualQuat::toMatrix(s->modelPose[j])), joint.radius};
    float t;
    if (ray.intersectSphere(placed, &t)) return true;
  }
  return false;
}

// The same against the frustum, the centres carried on into world space by world.
bool jointsMeetFrustum(const hxSkeleton* s, const hxFrustum& frustum, const Matrix4x4& world) {
  for (uint32_t j = 0; j < s->jointCount; ++j) {
    const hxSphere& joint = s->jointSpheres[j];
    const Matrix4x4 placed = hxMatrix4x4Multiply(hxDualQuat::toMatrix(s->modelPose[j]), world);
    if (frustum.intersectsSphere({hxTransformPoint(joint.center, placed), joint.radius})) return true;
  }
  return false;
}

// The skeleton a skinned part is screened and posed by; null (the part is skipped) when the LOD
// lacks it or it has no joints or more than the skinning scratch holds.
const hxSkeleton* screenedSkin(const hxModel& model, const hxMesh* mesh) {
  const hxSkeleton* s = hxMeshSkinSkeleton(&model, mesh);
  return s && s->jointCount > 0 && s->jointCount <= hxSkeletonMaxJoints ? s : nullptr;
}

// ray moved into the space of the joint mesh hangs on; false when that joint's matrix has no
// finite inverse.
bool partRay(const hxModel& model, const hxMesh* mesh, const hxRay& ray, hxRay* out) {
  *out = ray;
  if (mesh->attachSkeleton < 0) return true;
  const Matrix4x4 inverse = hxMatrix4x4Inverse(hxMeshPartMatrix(&model, mesh, hxMatrix4x4Identity()));
  if (!hxMatrix4x4IsFinite(inverse)) return false;
  *out = {hxTransformPoint(ray.origin, inverse), hxRotateVector(ray.direction, inverse), ray.maxDistance};
  return true;
}

}  // namespace

uint32_t SkeletalMesh::rayTest(hxGfxCamera* camera, const hxRay* ray, float* outDistance) {
  if (!ray || !outDistance) return 0;
  const Vector3& v = ray->direction;
  if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return 0;  // no line for the joint screen to divide by
  const hxRenderableLod* lod = chooseLod(camera);
  if (!lod) return 0;
  Matrix4x4 inverse = hxMatrix4x4Inverse(sceneNode->world);
  if (!hxMatrix4x4IsFinite(inverse)) inverse = hxMatrix4x4Identity();  // a collapsed node: world space
  const hxRay model = {hxTransformPoint(ray->origin, inverse), hxRotateVector(ray->direction, inverse),
                       ray->maxDistance};
  float best = 3.4028235e38f;
  for (uint32_t i = 0; i < lod->model.meshCount; ++i) {
    const hxMesh* mesh = lod->model.meshes[i];
    const hxSkeleton* skin = nullptr;
    if (mesh->flags & hxMeshSkinned) {
      skin = screenedSkin(lod->model, mesh);
      if (!skin || !jointsMeetRay(skin, model)) continue;
    }
    hxRay local;
    if (!partRay(lod->model, mesh, model, &local)) continue;
    float t;
    if (!skin && !local.intersectSphere(mesh->sphere, &t)) continue;
    if (hxMesh::rayTestTriangles(mesh, skin, local, &t) && t < best) best = t;
  }
  if (best == 3.4028235e38f) return 0;
  *outDistance = best;
  return 1;
}

uint32_t SkeletalMesh::frustumTest(const hxFrustum* frustum) {
  if (inert() || !frustum) return 0;
  const Matrix4x4& world = sceneNode->world;
  hxMeshCornerReader reader;
  hxMeshTriangle triangle;
  for (const hxRenderableLod* lod : lods->lods) {
    if (!lod) continue;
    for (uint32_t i = 0; i < lod->model.meshCount; ++i) {
      const hxMesh* mesh = lod->model.meshes[i];
      const Matrix4x4 part = hxMeshPartMatrix(&lod->model, mesh, world);
      if (!(mesh->flags & hxMeshSkinned)) {
        hxSphere sphere;
        if (frustum->intersectsSphere(*hxTransformSphere(&sphere, mesh->sphere, part))) return 1;
        continue;
      }
      const hxSkeleton* skin = screenedSkin(lod->model, mesh);
      if (!skin || !jointsMeetFrustum(skin, *frustum, world)) continue;
      // Planes into the part's space: p is inside a local plane when p x part is inside the world one.
      // A part without a finite inverse gets planes that hold every point (conservative).
      const Matrix4x4 toPart = hxMatrix4x4Inverse(part);
      const bool finite = hxMatrix4x4IsFinite(toPart);
      hxPlane planes[hxFrustum::PlaneCount];
      for (int p = 0; p < hxFrustum::PlaneCount; ++p) {
        if (finite) {
          hxPlaneToLocalSpace(frustum->planes[p], &planes[p], toPart, part);
        } else {
          planes[p] = {{0.0f, 0.0f, 0.0f}, -1.0f};
        }
      }
      reader.begin(mesh, skin, false);
      for (uint32_t p = 0; p < mesh->partCount; ++p) {
        const uint32_t count = reader.triangleCount(p);
        for (uint32_t t = 0; t < count; ++t) {
          if (!reader.read(p, t, &triangle)) continue;
          for (const Vector3& corner : triangle.corners) {
            bool inside = true;
            for (const hxPlane& plane : planes) inside = inside && hxDot(plane.normal, corner) + plane.d <= 0.0f;
            if (inside) return 1;
          }
        }
      }
    }
  }
  return 0;
}

void SkeletalMesh::collectTriangles(const hxGfxCamera* camera, hxInlineArray<Vector3, 1>* points) {
  collectLodPoints(camera, points);
}
