// Light-probe grids from their file image. A grid read is registered as a probe volume of a
// light manager, as its component does, and sampled inside, across the border band and outside
// its box, and straight through the grid sampler at the box's faces and beyond.
#include <cstring>

#include "engine/core/heap.h"
#include "engine/framework/probe_grid_file.h"
#include "engine/render/scene/scene_light_manager.h"
#include "fuzz/support.h"

namespace {

void sampleVolume(const uint8_t* block) {
  hxProbeVolume volume;
  std::memcpy(&volume, block, sizeof(volume));
  const auto* key = reinterpret_cast<const hxProbeGridHeader*>(block + 80);
  hxSceneLightManager lights;
  lights.init(fuzzHeap());
  if (lights.addProbeVolume(volume, key)) {
    const float steps[] = {-1.2f, -1.0f, -0.99f, -0.5f, 0.0f, 0.5f, 0.99f, 1.0f};
    const float* m = volume.world.m;
    for (float sx : steps) {
      for (float sy : steps) {
        for (float sz : steps) {
          const float s[3] = {sx * volume.halfExtents[0], sy * volume.halfExtents[1], sz * volume.halfExtents[2]};
          hxSphere sphere = {{m[12], m[13], m[14]}, 1.0f};
          for (int a = 0; a < 3; ++a) {
            sphere.center.x += s[a] * m[4 * a];
            sphere.center.y += s[a] * m[4 * a + 1];
            sphere.center.z += s[a] * m[4 * a + 2];
          }
          hxObjectLighting out;
          lights.sampleLighting(&out, sphere);
          hxProbeRecord record;
          hxSampleProbeGrid(&record, lights.volumeEntries[0], key, s);
        }
      }
    }
    lights.removeProbeVolume(key);
  }
  lights.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint64_t blockBytes = 0;
  if (uint8_t* block = hxReadProbeGrid(fuzzHeap(), data, size, "fuzz.grid", &blockBytes)) {
    sampleVolume(block);
    hxFree(fuzzHeap(), block);
  }
  return 0;
}
