// The renderer's handles on the graphics device: hxGfxDevice {heap, device} creates device
// objects and names the heap render records come from; hxGfxContext {context} wraps the
// immediate context. The graphics engine allocates both from its heap at start-up and hands
// them to every cache, loader and render-command executor. Creation may run on any thread; the
// context is used by one thread at a time.
#pragma once
#include <cstdint>

#include "platform/gfx/context.h"
#include "platform/gfx/gpu.h"

struct hxHeap;

struct hxGfxDevice {
  hxHeap* heap;  // where render records (input layouts, programs, buffers' records) come from
  hxGpuDevice* device;

  // A wrapper from heap holding device's reference; null when the heap is exhausted (the
  // device is then left to the caller).
  static hxGfxDevice* create(hxHeap* heap, hxGpuDevice* device);
  // Releases the device and frees the wrapper.
  static void destroy(hxGfxDevice* wrapper);

  // Forward to the device; null when it refuses the bytecode.
  hxGpuVertexShader* createVertexShader(const void* bytecode, uint64_t length);
  hxGpuPixelShader* createPixelShader(const void* bytecode, uint64_t length);
};

struct hxGfxContext {
  hxGpuContext* context;

  // A wrapper from heap holding context's reference; null when the heap is exhausted.
  static hxGfxContext* create(hxHeap* heap, hxGpuContext* context);
  // Clears the context's state, releases it and frees the wrapper to heap.
  static void destroy(hxHeap* heap, hxGfxContext* wrapper);
};
