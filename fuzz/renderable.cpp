// Renderable descriptions with their list file: the input is the description's length (u32),
// the description, then the bytes of the list file a version-1 description may name
// (kFuzzListFile). Models and sets come through the caches from the drive.
#include <algorithm>

#include "engine/core/byte_reader.h"
#include "fuzz/seeds.h"
#include "fuzz/shader_content.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzShaderContent& content = fuzzShaderContent();
  const uint64_t length = size >= 4 ? std::min<uint64_t>(hxReadU32(data, 0), size - 4) : 0;
  const uint8_t* description = size >= 4 ? data + 4 : data;
  const uint8_t* listFile = description + length;
  fuzzContent().write(kFuzzListFile, listFile, size - (listFile - data));
  hxRenderableLod* lod = static_cast<hxRenderableLod*>(hxAlloc(fuzzHeap(), sizeof(hxRenderableLod)));
  if (!hxRenderable::readLod(&content.renderables, description, length, "fuzz.rnd", lod)) {
    hxFree(fuzzHeap(), lod);
    return 0;
  }
  hxMeshLods table = {{lod}, {1.0f, -1.0f, -1.0f, -1.0f}, 0, 0, 0, 0};
  if (hxRenderable::copySkeletonPoses(&content.renderables, lod)) hxMeshLods::countTriangles(&table);
  hxReleaseMeshLods(&content.renderables, &table);
  return 0;
}
