// Shader-set descriptions, read by the shader-set cache from the drive with their shaders and
// textures.
#include "fuzz/shader_content.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzShaderContent& content = fuzzShaderContent();
  fuzzContent().write("engine/fuzz.set", data, size);
  if (hxShaderSet* set = content.sets.get("engine/fuzz.set")) content.sets.release(set);
  return 0;
}
