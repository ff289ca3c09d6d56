// Shader-set lists as a model stores them, naming sets on the drive.
#include "engine/core/byte_reader.h"
#include "fuzz/shader_content.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzShaderContent& content = fuzzShaderContent();
  hxByteReader reader(data, size);
  hxShaderSetListContext context = {&content.sets, &fuzzContent().files, fuzzHeap()};
  hxShaderSetList::release(&context, hxReadShaderSetList(&context, &reader));
  return 0;
}
