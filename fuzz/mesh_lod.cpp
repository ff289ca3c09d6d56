// Mesh LOD descriptions from their image; the renderables, models and sets they name come from
// the drive. Every LOD read has its node transforms computed, then the table is released.
#include "fuzz/shader_content.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzShaderContent& content = fuzzShaderContent();
  hxMeshLods table;
  hxRenderable::readLods(&content.lodTables, data, size, "fuzz.lod", &table);
  for (const hxRenderableLod* lod : table.lods) {
    if (!lod) continue;
    for (uint32_t i = 0; i < lod->model.meshCount; ++i) {
      Matrix4x4 world;
      hxSphere sphere;
      hxSkeleton* skeleton = nullptr;
      hxModel::computeNodeTransform(&lod->model, lod->model.meshes[i], hxMatrix4x4Identity(), &world, &sphere,
                                    &skeleton);
    }
  }
  hxMeshLods::countTriangles(&table);
  hxReleaseMeshLods(&content.renderables, &table);
  return 0;
}
