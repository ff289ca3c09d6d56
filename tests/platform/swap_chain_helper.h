// A swap chain made the way the engine makes one: through the device's display device, its
// adapter and their factory, each released again. For the platform tests.
#pragma once
#include <initializer_list>

#include "platform/gfx/gpu.h"

inline hxGpuResult hxTestCreateSwapChain(hxGpuDevice* device, const hxGpuSwapChainDesc& desc, hxGpuSwapChain** out) {
  hxGpuDisplayDevice* display = nullptr;
  hxGpuAdapter* adapter = nullptr;
  hxGpuFactory* factory = nullptr;
  device->queryDisplayDevice(&display);
  display->getParent(&adapter);
  adapter->getParent(&factory);
  const hxGpuResult result = factory->createSwapChain(device, &desc, out);
  for (hxGpuObject* o : std::initializer_list<hxGpuObject*>{factory, adapter, display}) o->release();
  return result;
}
