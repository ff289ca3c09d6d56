// Model files from their image, with their buffers and layouts made on the software device; a
// model read has the node transform of every mesh computed and every triangle of every part read
// through the corner reader, posed by its skin skeleton when it has one.
#include "engine/render/mesh_corners.h"
#include "fuzz/shader_content.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hxModelCache& models = fuzzShaderContent().models;
  hxModel* model = hxReadModelFile(&models, data, size, "fuzz.mdl");
  if (!model) return 0;
  static hxMeshCornerReader reader;  // 8 KB of skinning scratch
  for (uint32_t i = 0; i < model->meshCount; ++i) {
    const hxMesh* mesh = model->meshes[i];
    Matrix4x4 world;
    hxSphere sphere;
    hxSkeleton* skeleton = nullptr;
    hxModel::computeNodeTransform(model, mesh, hxMatrix4x4Identity(), &world, &sphere, &skeleton);
    int32_t jointIndex = 0, jointWeight = 0;
    getSkinningOffsets(mesh, &jointIndex, &jointWeight);
    reader.begin(mesh, skeleton);
    hxMeshTriangle triangle;
    for (uint32_t p = 0; p < mesh->partCount; ++p)
      for (uint32_t t = 0; t < reader.triangleCount(p); ++t) reader.read(p, t, &triangle);
  }
  models.freeModel(model);
  return 0;
}
