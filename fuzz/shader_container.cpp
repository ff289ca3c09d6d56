// Compiled-program containers, read by the GL back end from a shader's bytes when it is first
// drawn. What parse accepts is used without further checks, so the harness reads all of it.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/gfx/shader_container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (hxGpuStage stage : {hxGpuStageVertex, hxGpuStagePixel}) {
    hxGpuShaderContainer c;
    if (!hxGpuShaderContainer::parse(data, size, stage, c)) continue;
    if (std::strlen(c.glsl) != c.glslLength) std::abort();
    uint32_t sum = 0;
    for (uint32_t i = 0; i < c.inputCount; ++i) {
      if (std::strlen(c.inputs[i].semantic) >= hxGpuShaderSemanticSize) std::abort();
      sum += c.inputs[i].location + c.inputs[i].components;
    }
    for (uint32_t i = 0; i < c.blockCount; ++i) sum += c.blocks[i].binding + c.blocks[i].size;
    for (uint32_t i = 0; i < c.pairCount; ++i) sum += c.pairs[i].unit + c.pairs[i].kind;
    if (sum == 0xFFFFFFFFu) std::abort();  // keeps the reads
  }
  return 0;
}
