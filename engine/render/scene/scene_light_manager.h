// hxSceneLightManager: the lighting of one render scene, a member of hxRenderScene. So far it
// holds the light maps of the levels in the scene: two texture views per light map, light map k
// being views 2k and 2k + 1, in the order the levels were added. The world appends a level's
// light maps when it adds the level and takes them out when it removes it; no operation of the
// manager changes the list. Its lists live on the scene's heap; used by the world's thread.
#pragma once
#include "engine/core/inline_array.h"
#include "platform/gfx/gpu.h"

struct hxSceneLightManager {
  hxInlineArray<hxGpuShaderResourceView*, 1> lightMaps;
  hxHeap* heap = nullptr;

  // Empties every list back to its inline storage.
  void clear();
};
