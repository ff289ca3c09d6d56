// hxPostProcessGraph: the post-process graph of a render layer. Here its pass factory, which
// addNode calls with the graph's heap, device, caches, common vertex shader and factory hook.
// Runs on the thread that builds the graph (start-up, or a script call between frames).
#pragma once
#include <cstdint>

#include "platform/gfx/gpu.h"

struct hxGfxDevice;
struct hxHeap;
struct hxPostProcessPass;
struct hxShaderCache;
struct hxTextureCache;

// A factory hook for pass types without a built-in class: the pass object (its operation
// table set, not yet initialised) or null. None is installed anywhere in the engine.
typedef hxPostProcessPass* (*hxPostProcessPassFactory)(hxHeap* heap, uint32_t type, void* data,
                                                       hxTextureCache* textures);

struct hxPostProcessGraph {
  // The pass of the type (hxPostProcessPassType), allocated from heap and initialised through
  // its own table with the node's name; a type without a built-in class goes to the factory
  // hook. Null, logged, allocating nothing, when the type has no class (or its class is not
  // part of this build), the hook gives none, or the heap is exhausted.
  static hxPostProcessPass* createPass(hxHeap* heap, hxGfxDevice* device, hxShaderCache* shaders,
                                       hxTextureCache* textures, hxGpuVertexShader* commonVertexShader, uint32_t type,
                                       const char* name, hxPostProcessPassFactory factory, void* factoryData);
};
