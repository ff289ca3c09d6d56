/*
 * Thin wrappers over the platform device and immediate context. Each create allocates a wrapper
 * from the given heap and takes over the reference passed in; each destroy releases that reference
 * and frees the wrapper. The device wrapper keeps its heap, but the context wrapper does not, so
 * its destroy must be given the heap it came from.
 */
#include "engine/render/gfx_device.h"

#include "engine/core/heap.h"
#include "engine/core/log.h"

hxGfxDevice* hxGfxDevice::create(hxHeap* heap, hxGpuDevice* device) {
  hxGfxDevice* wrapper = static_cast<hxGfxDevice*>(hxAlloc(heap, sizeof(hxGfxDevice)));
  if (!wrapper) {
    hxLogStub("graphics: out of memory for the device wrapper\n");
    // The device reference is not released here; the caller still owns it, as createDevice relies
    // on.
    return nullptr;
  }
  *wrapper = {heap, device};
  return wrapper;
}

void hxGfxDevice::destroy(hxGfxDevice* wrapper) {
  if (!wrapper) return;
  if (wrapper->device) wrapper->device->release();
  hxFree(wrapper->heap, wrapper);
}

hxGpuVertexShader* hxGfxDevice::createVertexShader(const void* bytecode, uint64_t length) {
  // Starts null, so a call that writes no shader returns null.
  hxGpuVertexShader* shader = nullptr;
  device->createVertexShader(bytecode, length, &shader);
  return shader;
}

hxGpuPixelShader* hxGfxDevice::createPixelShader(const void* bytecode, uint64_t length) {
  hxGpuPixelShader* shader = nullptr;
  device->createPixelShader(bytecode, length, &shader);
  return shader;
}

hxGfxContext* hxGfxContext::create(hxHeap* heap, hxGpuContext* context) {
  hxGfxContext* wrapper = static_cast<hxGfxContext*>(hxAlloc(heap, sizeof(hxGfxContext)));
  if (!wrapper) {
    hxLogStub("graphics: out of memory for the context wrapper\n");
    return nullptr;
  }
  wrapper->context = context;
  return wrapper;
}

void hxGfxContext::destroy(hxHeap* heap, hxGfxContext* wrapper) {
  if (!wrapper) return;
  if (wrapper->context) {
    wrapper->context->clearState();
    wrapper->context->release();
  }
  hxFree(heap, wrapper);
}
