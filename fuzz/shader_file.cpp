// Compiled-shader files, read by the shader cache from the drive.
#include "engine/render/shader_cache.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzContent& content = fuzzContent();
  // Made once and kept for the process, over the shared content drive and device.
  static hxShaderCache* cache = [&] {
    hxShaderCache* c = new hxShaderCache;
    c->init(&content.files, fuzzHeap(), content.device);
    return c;
  }();
  // Both stage files hold the same input. The loads name the paths without the "_hlsl" the files
  // carry.
  content.write("engine/fuzz.vso_hlsl", data, size);
  content.write("engine/fuzz.pso_hlsl", data, size);
  // A shader that loads is released at once.
  if (hxGpuVertexShader* vertex = cache->loadVertexShader("engine/fuzz.vso")) cache->release(vertex);
  if (hxGpuPixelShader* pixel = cache->loadPixelShader("engine/fuzz.pso")) cache->release(pixel);
  return 0;
}
