#include "engine/render/scene/postprocess/post_process_graph.h"

#include <cstring>

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/render/scene/postprocess/bright_pass.h"
#include "engine/render/scene/postprocess/gaussian_blur_pass.h"

namespace {

// A built-in pass type: its object size and operation table. A built-in type with no table
// has its class in a later part of the post-processing and makes no pass yet.
struct PassClass {
  uint32_t size;
  const hxPostProcessPassOps* ops;
  bool builtIn;
};

constexpr PassClass kAbsent = {0, nullptr, true};
constexpr PassClass kNoClass = {0, nullptr, false};
constexpr PassClass kBlur(const hxPostProcessPassOps* ops) {
  return {sizeof(hxPostProcessPassGaussianBlur), ops, true};
}

const PassClass kPassClasses[] = {
    kAbsent,                                                                  // 0 depth downscale
    kBlur(&hxGaussianBlurPassOps),                                            // 1
    kBlur(&hxGaussianBlurGammaPassOps),                                       // 2
    kBlur(&hxGaussianBlurAddPassOps),                                         // 3
    kBlur(&hxGaussianBlurAddGammaPassOps),                                    // 4
    kAbsent,                                                                  // 5 SSAO
    kAbsent,                                                                  // 6 SSAO with normal
    kNoClass,                                                                 // 7
    kAbsent,                                                                  // 8 SMAA edge detection
    kAbsent,                                                                  // 9 SMAA weights
    kAbsent,                                                                  // 10 SMAA neighbour blending
    kNoClass,                                                                 // 11
    kNoClass,                                                                 // 12
    kNoClass,                                                                 // 13
    kNoClass,                                                                 // 14
    kNoClass,                                                                 // 15
    kAbsent,                                                                  // 16 filmic tone mapping
    kNoClass,                                                                 // 17
    {sizeof(hxPostProcessPassBright), &hxBrightPassOps, true},                // 18
    {sizeof(hxPostProcessPassBrightCombine), &hxBrightCombinePassOps, true},  // 19
    kAbsent,                                                                  // 20 none (copy)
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
  } else if (c.builtIn) {
    hxLogStub("post-process: pass type %u is not built\n", type);
    return nullptr;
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
