// GameEntityComponentMesh: the scene node of a Mesh, OffsetedMesh or SkeletalMesh component (all
// three carry the Mesh's node): its scale, its visibility bit and a copy of its transform. What
// they write lasts until the entity's transform is next set. A null component, one of another
// type or an inert mesh (no node) gives the fallbacks, logged.
#include <cmath>

#include "engine/render/scene/components/mesh_component.h"
#include "engine/render/scene/render_scene.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

constexpr uint32_t kTypes[] = {TypeMesh, TypeOffsetedMesh, TypeSkeletalMesh};

hxSceneNode* nodeOf(hxGameEntityComponent* c, const char* function) {
  auto* mesh = static_cast<hxGameEntityComponentMesh*>(hxScriptComponent(c, kTypes, 3, function));
  if (mesh && !mesh->sceneNode) hxLogStub("script: %s on a mesh without a scene node\n", function);
  return mesh ? mesh->sceneNode : nullptr;
}

// Rows 0-2, all four elements, times scale / the row's length over its first three elements. A
// row whose ratio is not finite (length 0, or a non-finite row or scale) is left as it is.
void setSceneNodeScale(hxGameEntityComponent* c, const Vector3* scale) {
  hxSceneNode* node = nodeOf(c, "GameEntityComponentMesh.setSceneNodeScale");
  if (!node) return;
  const float scales[3] = {scale->x, scale->y, scale->z};
  for (int row = 0; row < 3; ++row) {
    float* r = node->world.m + 4 * row;
    const float ratio = scales[row] / std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    if (!std::isfinite(ratio)) {
      hxLogStub("script: GameEntityComponentMesh.setSceneNodeScale leaves row %d (no finite ratio)\n", row);
      continue;
    }
    for (int i = 0; i < 4; ++i) r[i] *= ratio;
  }
}

// Bit 0 alone: bit 1 (in the scene) belongs to the scene.
void setSceneNodeVisible(hxGameEntityComponent* c, bool visible) {
  hxSceneNode* node = nodeOf(c, "GameEntityComponentMesh.setSceneNodeVisible");
  if (!node) return;
  node->flags = visible ? node->flags | hxSceneNodeShown : node->flags & ~uint32_t(hxSceneNodeShown);
}

Matrix4x4 getSceneNodeTransform(hxGameEntityComponent* c) {
  const hxSceneNode* node = nodeOf(c, "GameEntityComponentMesh.getSceneNodeTransform");
  return node ? node->world : hxMatrix4x4Identity();
}

const hxScriptFunction kFunctions[] = {
    {"setSceneNodeScale", hxScriptFn<setSceneNodeScale>},
    {"setSceneNodeVisible", hxScriptFn<setSceneNodeVisible>},
    {"getSceneNodeTransform", hxScriptFn<getSceneNodeTransform>},
};
const hxScriptClassDesc kMesh = hxScriptClassOf("GameEntityComponentMesh", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"setSceneNodeScale", "none"},
    {"setSceneNodeVisible", "none"},
    {"getSceneNodeTransform", "identity"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

const hxScriptFallback* hxScriptMeshFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindGameEntityComponentMeshCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kMesh);
}
