/*
 * Implements the target pool. acquire first looks for a free entry with the same width, height and
 * format key. Only when none exists does it allocate an entry from the pool's heap, append it and
 * have the device create the entry's texture and views. The key decides the layout: the typeless
 * key gets one texture with linear and sRGB view pairs, and every other key gets one texture with
 * linear views only. resize and destroyTargets walk the entries in creation order. Entries stay in
 * place until destroyTargets, so the pointers that nodes hold remain valid across resize.
 */
#include "engine/render/scene/postprocess/render_target_pool.h"

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/render/gfx_device.h"

namespace {

// The renderer never creates 85 or 86 as such: they are keys for plain R8G8B8A8_UNORM targets.
uint32_t deviceFormat(uint32_t format) {
  // Every create step goes through this mapping, so the texture and both of its view kinds agree.
  // For example, a request of 85 makes an R8G8B8A8_UNORM texture while the entry's key stays 85.
  return format == hxGpuFormatB5G6R5Unorm || format == hxGpuFormatB5G5R5A1Unorm ? uint32_t(hxGpuFormatR8G8B8A8Unorm)
                                                                                : format;
}

// Keeps each texture at least 1 x 1 when a divisor exceeds the size. For example, height 100 over
// divisor 128 gives 0, so a 1-pixel-high texture is made while the entry still records 0.
uint32_t atLeastOne(uint32_t size) { return size > 0 ? size : 1; }

template <class T>
void releaseObject(T*& object) {
  // The pointer is cleared after release, so releasing the same entry again does nothing.
  if (object) object->release();
  object = nullptr;
}

void releaseResources(hxRenderTarget* entry) {
  // The views are released before the texture they were made from.
  releaseObject(entry->linearView);
  releaseObject(entry->linearTarget);
  releaseObject(entry->srgbView);
  releaseObject(entry->srgbTarget);
  releaseObject(entry->texture);
}

}  // namespace

uint32_t hxRenderTargetFormatKey(uint32_t format) {
  // Linear and sRGB requests share the typeless key because such an entry carries views of both.
  switch (format) {
    case hxGpuFormatR8G8B8A8Unorm:
    case hxGpuFormatR8G8B8A8UnormSrgb:
      return hxGpuFormatR8G8B8A8Typeless;
    case hxGpuFormatB5G6R5Unorm:
    case hxGpuFormatB5G5R5A1Unorm:
    case hxGpuFormatR16G16B16A16Float:
    case hxGpuFormatR32Float:
      return format;
    default:
      // Key 0 marks an unserved format, and acquire refuses it before touching the heap.
      return 0;
  }
}

hxRenderTargetPool::hxRenderTargetPool(hxHeap* entryHeap, hxGfxDevice* gfxDevice)
    : targets(entryHeap), heap(entryHeap), device(gfxDevice) {}

// The first match in creation order wins, so the oldest equal entry is reused. Setting useCount
// claims the entry until its readers bring the count back to 0.
hxRenderTarget* hxRenderTargetPool::findFree(const hxRenderTargetDesc& desc, uint32_t useCount) {
  const uint32_t key = hxRenderTargetFormatKey(desc.format);
  for (hxRenderTarget* entry : targets) {
    // Matching uses the stored size, not the texture's. A 0 x 0 request matches an entry recorded
    // as 0 x 0 even though its texture is 1 x 1.
    if (entry->useCount == 0 && entry->width == desc.width && entry->height == desc.height && entry->formatKey == key) {
      entry->useCount = useCount;
      return entry;
    }
  }
  return nullptr;
}

hxRenderTarget* hxRenderTargetPool::acquire(const hxRenderTargetDesc& desc, uint32_t useCount, uint32_t divisor) {
  const uint32_t key = hxRenderTargetFormatKey(desc.format);
  if (key == 0) {
    hxLogStub("render-target pool: format %u is not a target format\n", desc.format);
    return nullptr;
  }
  if (hxRenderTarget* entry = findFree(desc, useCount)) return entry;

  // The record is zeroed before anything else, so every view pointer starts null.
  hxRenderTarget* entry = static_cast<hxRenderTarget*>(hxAlloc(heap, sizeof(hxRenderTarget)));
  if (!entry) {
    hxLogStub("render-target pool: out of memory for a %u x %u target\n", desc.width, desc.height);
    return nullptr;
  }
  *entry = {};
  // Appended before anything is created, so a failed growth leaves no device object behind.
  if (!targets.pushBack(entry)) {
    hxLogStub("render-target pool: no room for a %u x %u target\n", desc.width, desc.height);
    hxFree(heap, entry);
    return nullptr;
  }
  entry->width = desc.width;
  entry->height = desc.height;
  entry->formatKey = key;
  // Apart from the typeless case, the key equals the requested format, so the texture and its
  // views use it directly.
  if (key == hxGpuFormatR8G8B8A8Typeless) {
    createTypelessTarget(entry, desc.width, desc.height);
  } else {
    createTarget(entry, desc.width, desc.height, desc.format, desc.format);
  }
  // resize later uses the stored divisor to recompute this entry's size.
  entry->divisor = divisor;
  entry->useCount = useCount;
  return entry;
}

void hxRenderTargetPool::resize(uint32_t width, uint32_t height) {
  for (hxRenderTarget* entry : targets) {
    // Each entry's old objects are released before its new ones are made. For example,
    // resize(1920, 1080) with divisor 8 records 240 x 135.
    releaseResources(entry);
    // A zero divisor cannot come from the graph; it keeps the full size rather than trap.
    const uint32_t divisor = entry->divisor ? entry->divisor : 1;
    entry->width = width / divisor;
    entry->height = height / divisor;
    if (entry->formatKey == hxGpuFormatR8G8B8A8Typeless) {
      createTypelessTarget(entry, entry->width, entry->height);
    } else {
      // The key doubles as the creation format here; keys 85 and 86 are mapped again by
      // deviceFormat.
      createTarget(entry, entry->width, entry->height, entry->formatKey, entry->formatKey);
    }
  }
}

void hxRenderTargetPool::destroyTargets() {
  for (hxRenderTarget* entry : targets) {
    releaseResources(entry);
    // Device objects are released before the record that holds them is freed. The array is then
    // emptied, so a later call, such as the one in the destructor, finds nothing to free.
    hxFree(heap, entry);
  }
  targets.clear();
}

hxGpuTexture2D* hxRenderTargetPool::createTexture(uint32_t width, uint32_t height, uint32_t format) {
  // The texture is bound as both shader resource and render target, so one node writes it and its
  // consumers read it.
  const hxGpuTexture2DDesc desc = {width,
                                   height,
                                   1,
                                   1,
                                   deviceFormat(format),
                                   {1, 0},
                                   hxGpuUsageDefault,
                                   hxGpuBindShaderResource | hxGpuBindRenderTarget,
                                   0,
                                   0};
  hxGpuTexture2D* texture = nullptr;
  // The result is not checked. A refused texture stays null, and the view steps then return null
  // as well.
  device->device->createTexture2D(&desc, nullptr, &texture);
  return texture;
}

hxGpuShaderResourceView* hxRenderTargetPool::createShaderResourceView(hxGpuTexture2D* texture, uint32_t format) {
  if (!texture) return nullptr;
  const hxGpuShaderResourceViewDesc desc = {deviceFormat(format), hxGpuSrvDimensionTexture2D, 0, 1};
  hxGpuShaderResourceView* view = nullptr;
  device->device->createShaderResourceView(texture, &desc, &view);
  return view;
}

hxGpuRenderTargetView* hxRenderTargetPool::createRenderTargetView(hxGpuTexture2D* texture, uint32_t format) {
  if (!texture) return nullptr;
  // The view format is the one passed in, not the texture's, which lets a typeless texture expose
  // both UNORM and sRGB views.
  const hxGpuRenderTargetViewDesc desc = {deviceFormat(format), hxGpuRtvDimensionTexture2D, 0};
  hxGpuRenderTargetView* view = nullptr;
  device->device->createRenderTargetView(texture, &desc, &view);
  return view;
}

void hxRenderTargetPool::createTypelessTarget(hxRenderTarget* entry, uint32_t width, uint32_t height) {
  // The texture is typeless, so both view formats can be created over it.
  entry->texture = createTexture(atLeastOne(width), atLeastOne(height), hxGpuFormatR8G8B8A8Typeless);
  entry->linearView = createShaderResourceView(entry->texture, hxGpuFormatR8G8B8A8Unorm);
  entry->linearTarget = createRenderTargetView(entry->texture, hxGpuFormatR8G8B8A8Unorm);
  entry->srgbView = createShaderResourceView(entry->texture, hxGpuFormatR8G8B8A8UnormSrgb);
  entry->srgbTarget = createRenderTargetView(entry->texture, hxGpuFormatR8G8B8A8UnormSrgb);
}

void hxRenderTargetPool::createTarget(hxRenderTarget* entry, uint32_t width, uint32_t height, uint32_t textureFormat,
                                      uint32_t viewFormat) {
  // Both callers pass the same format for the texture and its views.
  entry->texture = createTexture(atLeastOne(width), atLeastOne(height), textureFormat);
  entry->linearView = createShaderResourceView(entry->texture, viewFormat);
  entry->linearTarget = createRenderTargetView(entry->texture, viewFormat);
  // Only typeless entries carry sRGB views.
  entry->srgbView = nullptr;
  entry->srgbTarget = nullptr;
}
