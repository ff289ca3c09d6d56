// The graphics engine's factories of the device objects game code and scripts hold directly.
#include "engine/core/log.h"
#include "engine/core/script_registry.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/gfx_device.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/renderer.h"

namespace {

// Both 16-bit formats become R8G8B8A8 for textures and their views; swap chains convert only the
// first. Neither is ever made as such: callers ask for them to get an R8G8B8A8 resource.
constexpr uint32_t kConvertedFormatA = hxGpuFormatB5G6R5Unorm;
constexpr uint32_t kConvertedFormatB = hxGpuFormatB5G5R5A1Unorm;

template <class T>
void releaseIf(T* object) {
  // Queries that failed leave their pointers null, so the swap-chain path releases all of them
  // through this without checking each one.
  if (object) object->release();
}

}  // namespace

uint32_t hxGfxDescribedFormat(uint32_t format) {
  // Every other format passes through unchanged.
  return format == kConvertedFormatA || format == kConvertedFormatB ? uint32_t(hxGpuFormatR8G8B8A8Unorm) : format;
}

hxGpuTexture2D* hxGfxEngine::createTexture2D(const hxGpuTexture2DDesc& desc) {
  // The format is converted on a copy, so the caller's description keeps what it asked for. The
  // texture is made without initial data and is null when the device refuses it.
  hxGpuTexture2DDesc copy = desc;
  copy.format = hxGfxDescribedFormat(copy.format);
  hxGpuTexture2D* texture = nullptr;
  const hxGpuResult result = device->device->createTexture2D(&copy, nullptr, &texture);
  if (!hxGpuSucceeded(result))
    hxLogStub("graphics: the device refused a %ux%u texture of format %u (%08x)\n", copy.width, copy.height,
              copy.format, uint32_t(result));
  return texture;
}

hxSwapChain* hxGfxEngine::createSwapChain(void* window, uint32_t width, uint32_t height, uint32_t bufferCount,
                                          uint32_t format) {
  // Only the first 16-bit format is converted here; any other format, the second included, goes to
  // the device as given.
  if (format == kConvertedFormatA) format = hxGpuFormatR8G8B8A8Unorm;
  hxGpuDisplayDevice* displayDevice = nullptr;
  hxGpuAdapter* adapter = nullptr;
  hxGpuFactory* factory = nullptr;
  hxGpuResult result = device->device->queryDisplayDevice(&displayDevice);
  // Each step runs only when the previous one succeeded, so result carries the first failure to
  // the log below.
  if (hxGpuSucceeded(result)) result = displayDevice->getParent(&adapter);
  if (hxGpuSucceeded(result)) result = adapter->getParent(&factory);
  const hxGpuSwapChainDesc desc = {{width, height, {60, 1}, format, 0, 0},
                                   {1, 0},
                                   hxGpuDisplayUsageRenderTargetOutput,
                                   bufferCount,
                                   window,
                                   1,
                                   hxGpuSwapEffectDiscard,
                                   0};
  hxGpuSwapChain* chain = nullptr;
  if (hxGpuSucceeded(result)) result = factory->createSwapChain(device->device, &desc, &chain);
  if (!hxGpuSucceeded(result))
    hxLogStub("graphics: the swap chain of %ux%u, format %u could not be created (%08x)\n", width, height, format,
              uint32_t(result));
  // The holder is allocated and registered even when the chain could not be made. Its swapChain is
  // then null, which destroySwapChain tolerates.
  hxSwapChain* holder = static_cast<hxSwapChain*>(hxAlloc(&heapA, sizeof(hxSwapChain)));
  if (holder) {
    holder->swapChain = chain;
    hxScriptRegistry::add(holder, hxScriptKindSwapChain);
  } else {
    hxLogStub("graphics: out of memory for a swap chain\n");
    // Without a holder nothing would own the chain, so it is released here.
    releaseIf(chain);
  }
  // The factory, adapter and display device are needed only to make the chain, and they are
  // released in the reverse order of their queries.
  releaseIf(factory);
  releaseIf(adapter);
  releaseIf(displayDevice);
  return holder;
}

void hxGfxEngine::destroySwapChain(hxSwapChain* holder) {
  if (!holder) return;
  // The holder leaves the registry before any teardown, so the registry never lists it half
  // released.
  hxScriptRegistry::remove(holder, hxScriptKindSwapChain);
  if (holder->swapChain) {
    // The chain leaves full-screen state before its release.
    holder->swapChain->setFullscreenState(false, nullptr);
    holder->swapChain->release();
    holder->swapChain = nullptr;
  }
  hxFree(&heapA, holder);
}

hxConstantBuffer* hxGfxEngine::createConstantBuffer(const hxConstantBufferMemberDesc& member) {
  // One member in a 16-byte block, with no initial data, the default DYNAMIC usage and heap A.
  return hxCreateConstantBuffer(device, &heapA, 16, &member, 1);
}

hxRenderer* hxGfxEngine::createRenderer(uint32_t type) {
  // Only the forward renderer exists; any other type is logged and gives null.
  if (type != RendererTypeForward) {
    hxLogStub("graphics: there is no renderer of type %u\n", type);
    return nullptr;
  }
  hxRenderer* renderer = static_cast<hxRenderer*>(hxAlloc(&heapA, sizeof(hxRenderer)));
  if (!renderer) {
    hxLogStub("graphics: out of memory for a renderer\n");
    return nullptr;
  }
  renderer->flags = 0;
  renderer->ops = rendererOps;
  // flags and ops are set before init because init is called through ops.
  renderer->ops->init(renderer, &heapA, device, &shared);
  hxScriptRegistry::add(renderer, hxScriptKindRenderer);
  return renderer;
}

void hxGfxEngine::destroyRenderer(hxRenderer* renderer) {
  if (!renderer) return;
  // The renderer leaves the registry before its release, as swap chains do.
  hxScriptRegistry::remove(renderer, hxScriptKindRenderer);
  renderer->ops->nothing(renderer);  // the renderer's release operation
  renderer->ops = &hxForwardRendererOps;
  hxFree(&heapA, renderer);
}
