// Textures (.tex) from their file image, created on the software device.
#include "engine/render/texture_cache.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hxTexture record{};
  hxReadTextureFile(fuzzContent().device, fuzzHeap(), data, size, &record, "fuzz.tex");
  if (record.view) record.view->release();
  if (record.resource) record.resource->release();
  return 0;
}
