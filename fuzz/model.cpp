// Model files from their image, with their buffers and layouts made on the software device; a
// model read has the node transform of every mesh computed.
#include "fuzz/shader_content.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hxModelCache& models = fuzzShaderContent().models;
  hxModel* model = hxReadModelFile(&models, data, size, "fuzz.mdl");
  if (!model) return 0;
  for (uint32_t i = 0; i < model->meshCount; ++i) {
    Matrix4x4 world;
    hxSphere sphere;
    hxSkeleton* skeleton = nullptr;
    hxModel::computeNodeTransform(model, model->meshes[i], hxMatrix4x4Identity(), &world, &sphere, &skeleton);
    int32_t jointIndex = 0, jointWeight = 0;
    getSkinningOffsets(model->meshes[i], &jointIndex, &jointWeight);
  }
  models.freeModel(model);
  return 0;
}
