// GameEntityComponentSkeletalMesh: the update-mode constants, and where a named joint of a
// skeletal mesh stands in the world. Only the first present LOD is searched: its skeletons in
// order, each one's joints in order, the first exact name match. The joint's current model pose
// is carried by the entity's "_xfm" (the identity when the component has no entity). A joint not
// found gives (0, 0, 0) or the identity; a null component or one of another type gives the same,
// logged.
#include "engine/anim/components/skeletal_mesh_component.h"

#include <cstring>

#include "engine/anim/skeleton.h"
#include "engine/framework/entity.h"
#include "engine/render/renderable.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

using SkeletalMesh = hxGameEntityComponentSkeletalMesh;
constexpr uint32_t kTypes[] = {TypeSkeletalMesh};

const SkeletalMesh* skeletalMeshOf(hxGameEntityComponent* c, const char* function) {
  return static_cast<const SkeletalMesh*>(hxScriptComponent(c, kTypes, 1, function));
}

// The named joint's model pose in the first present LOD; null when that LOD lacks it.
const hxDualQuat* modelPoseOf(const SkeletalMesh* mesh, const char* name) {
  if (!mesh->lods || !name) return nullptr;
  for (const hxRenderableLod* lod : mesh->lods->lods) {
    if (!lod) continue;
    for (uint32_t s = 0; s < lod->model.skeletonCount; ++s) {
      const hxSkeleton& skeleton = lod->model.skeletons[s];
      for (uint32_t j = 0; j < skeleton.jointCount; ++j)
        if (skeleton.jointNames[j] && std::strcmp(skeleton.jointNames[j], name) == 0) return &skeleton.modelPose[j];
    }
    return nullptr;  // the lower LODs are not searched
  }
  return nullptr;
}

// The joint's world transform: its model pose as a matrix, then the entity's "_xfm".
bool jointWorldTransform(const SkeletalMesh* mesh, const char* name, Matrix4x4* out) {
  const hxDualQuat* pose = modelPoseOf(mesh, name);
  if (!pose) return false;
  const Matrix4x4* world = mesh->owner ? mesh->owner->getWorldTransform() : nullptr;
  const Matrix4x4 joint = hxDualQuat::toMatrix(*pose);
  *out = world ? hxMatrix4x4Multiply(joint, *world) : joint;
  return true;
}

Vector3 getJointTranslationWSInHighestLOD(hxGameEntityComponent* c, const char* name) {
  const SkeletalMesh* mesh = skeletalMeshOf(c, "GameEntityComponentSkeletalMesh.getJointTranslationWSInHighestLOD");
  Matrix4x4 m;
  if (!mesh || !jointWorldTransform(mesh, name, &m)) return {0.0f, 0.0f, 0.0f};
  return {m.m[12], m.m[13], m.m[14]};
}

Matrix4x4 getJointTransformWSInHighestLOD(hxGameEntityComponent* c, const char* name) {
  const SkeletalMesh* mesh = skeletalMeshOf(c, "GameEntityComponentSkeletalMesh.getJointTransformWSInHighestLOD");
  Matrix4x4 m;
  if (!mesh || !jointWorldTransform(mesh, name, &m)) return hxMatrix4x4Identity();
  return m;
}

constexpr hxScriptConstant kConstants[] = {
    hxScriptConstantInt("UpdateModeNone", UpdateModeNone),
    hxScriptConstantInt("UpdateModeFromAnimOnly", UpdateModeFromAnimOnly),
    hxScriptConstantInt("UpdateModeFromAnim", UpdateModeFromAnim),
    hxScriptConstantInt("UpdateModeFromPhysics", UpdateModeFromPhysics),
};
const hxScriptFunction kFunctions[] = {
    {"getJointTranslationWSInHighestLOD", hxScriptFn<getJointTranslationWSInHighestLOD>},
    {"getJointTransformWSInHighestLOD", hxScriptFn<getJointTransformWSInHighestLOD>},
};
const hxScriptClassDesc kSkeletalMesh =
    hxScriptClassOf("GameEntityComponentSkeletalMesh", kFunctions, kConstants, hxScriptClassDesc::ConstantsFirst);

const hxScriptFallback kFallbacks[] = {
    {"getJointTranslationWSInHighestLOD", "(0, 0, 0)"},
    {"getJointTransformWSInHighestLOD", "identity"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

const hxScriptFallback* hxScriptSkeletalMeshFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindGameEntityComponentSkeletalMeshCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kSkeletalMesh);
}
