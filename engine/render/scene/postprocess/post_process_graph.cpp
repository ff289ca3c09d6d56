#include "engine/render/scene/postprocess/post_process_graph.h"

#include <cstring>

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/render/scene/postprocess/bright_pass.h"
#include "engine/render/scene/postprocess/gaussian_blur_pass.h"
#include "engine/render/scene/postprocess/single_shader_passes.h"
#include "engine/render/scene/postprocess/smaa_pass.h"
#include "engine/render/scene/postprocess/ssao_pass.h"

namespace {

// A pass type: its object size and operation table; none for a type without a built-in class.
struct PassClass {
  uint32_t size;
  const hxPostProcessPassOps* ops;
};

constexpr PassClass kNoClass = {0, nullptr};
template <class Pass>
constexpr PassClass kClass(const hxPostProcessPassOps* ops) {
  return {sizeof(Pass), ops};
}
constexpr PassClass kBlur(const hxPostProcessPassOps* ops) { return kClass<hxPostProcessPassGaussianBlur>(ops); }

const PassClass kPassClasses[] = {
    kClass<hxPostProcessPassDownScaleDepth>(&hxDownScaleDepthPassOps),        // 0
    kBlur(&hxGaussianBlurPassOps),                                            // 1
    kBlur(&hxGaussianBlurGammaPassOps),                                       // 2
    kBlur(&hxGaussianBlurAddPassOps),                                         // 3
    kBlur(&hxGaussianBlurAddGammaPassOps),                                    // 4
    kClass<hxPostProcessPassSsao>(&hxSsaoPassOps),                            // 5
    kClass<hxPostProcessPassSsaoWithNormal>(&hxSsaoWithNormalPassOps),        // 6
    kNoClass,                                                                 // 7
    kClass<hxPostProcessPassSmaaEdgeDetection>(&hxSmaaEdgeDetectionPassOps),  // 8
    kClass<hxPostProcessPassSmaaWeightCalculation>(&hxSmaaWeightCalculationPassOps),  // 9
    kClass<hxPostProcessPassSmaaNeighborBlending>(&hxSmaaNeighborBlendingPassOps),    // 10
    kNoClass,                                                                 // 11
    kNoClass,                                                                 // 12
    kNoClass,                                                                 // 13
    kNoClass,                                                                 // 14
    kNoClass,                                                                 // 15
    kClass<hxPostProcessPassFilmicToneMapping>(&hxFilmicToneMappingPassOps),  // 16
    kNoClass,                                                                 // 17
    kClass<hxPostProcessPassBright>(&hxBrightPassOps),                        // 18
    kClass<hxPostProcessPassBrightCombine>(&hxBrightCombinePassOps),          // 19
    kClass<hxPostProcessPassNone>(&hxNonePassOps),                            // 20
};
constexpr uint32_t kPassTypeCount = sizeof(kPassClasses) / sizeof(kPassClasses[0]);

}  // namespace

hxPostProcessPass* hxPostProcessGraph::createPass(hxHeap* heap, hxGfxDevice* device, hxShaderCache* shaders,
                                                  hxTextureCache* textures, hxGpuVertexShader* commonVertexShader,
                                                  uint32_t type, const char* name, hxPostProcessPassFactory factory,
                                                  void* factoryData) {
  const PassClass& c = type < kPassTypeCount ? kPassClasses[type] : kNoClass;
  hxPostProcessPass* pass = nullptr;
  if (c.ops) {
    pass = static_cast<hxPostProcessPass*>(hxAlloc(heap, c.size));
    if (!pass) {
      hxLogStub("post-process: out of memory for a pass of type %u\n", type);
      return nullptr;
    }
    std::memset(static_cast<void*>(pass), 0, c.size);
    pass->ops = c.ops;
  } else {
    pass = factory ? factory(heap, type, factoryData, textures) : nullptr;
    if (!pass) {
      hxLogStub("post-process: no pass class for type %u\n", type);
      return nullptr;
    }
  }
  pass->ops->init(pass, name, heap, device, shaders, textures, commonVertexShader);
  return pass;
}
