// hxRenderTargetPool: the intermediate targets of one post-process graph. Each entry is a 2D
// texture that is both shader resource and render target, sized as the graph's size over the
// divisor of the node that first acquired it, with a use count of readers still to run (0 =
// free, so a later node of equal size and format key takes it over in the same frame). Entries
// are created on demand, keep their address for the pool's whole life, are recreated in place
// on resize and destroyed with the graph. Entries come from the pool's heap, textures and views
// from its device. No lock: the thread that builds or records the graph, never two at once.
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"
#include "platform/gfx/gpu.h"

struct hxGfxDevice;
struct hxHeap;

// One pooled target. A typeless entry (key 27) has linear (UNORM) and sRGB views of one
// texture; every other entry has only the linear views. Targets the graph makes for the scene
// colour, the depth and the layer's output carry the same view in both slots.
struct hxRenderTarget {
  hxGpuShaderResourceView* linearView;
  hxGpuShaderResourceView* srgbView;  // null unless key 27
  hxGpuRenderTargetView* linearTarget;
  hxGpuRenderTargetView* srgbTarget;  // null unless key 27
  uint32_t formatKey;                 // what requests are matched against (hxRenderTargetFormatKey)
  hxGpuTexture2D* texture;
  uint32_t width;    // graph width / divisor, not clamped: may be 0
  uint32_t height;   // graph height / divisor, not clamped: may be 0
  uint32_t divisor;  // of the node that first acquired the entry
  uint32_t useCount;
};

struct hxRenderTargetDesc {
  uint32_t format;  // 28, 29, 85, 86, 10 or 41
  uint32_t width;
  uint32_t height;
};

// The key a requested format is filed under: 28 and 29 share key 27; 85, 86, 10 and 41 are
// their own keys (85 and 86 stand for R8G8B8A8_UNORM targets without sRGB views, so they never
// share with 27); any other format gives 0, which the pool does not serve.
uint32_t hxRenderTargetFormatKey(uint32_t format);

struct hxRenderTargetPool {
  hxInlineArray<hxRenderTarget*, 16> targets;  // in creation order
  hxHeap* heap;                                // where entries come from
  hxGfxDevice* device;                         // makes textures and views

  hxRenderTargetPool(hxHeap* heap, hxGfxDevice* device);
  ~hxRenderTargetPool() { destroyTargets(); }
  hxRenderTargetPool(const hxRenderTargetPool&) = delete;
  hxRenderTargetPool& operator=(const hxRenderTargetPool&) = delete;

  // The first free entry (in creation order) of the request's width, height and key, its use
  // count set to useCount; null when none matches.
  hxRenderTarget* findFree(const hxRenderTargetDesc& desc, uint32_t useCount);
  // findFree, else a new entry of the request's size (its texture at least 1 x 1) appended to
  // the pool. Null, logged, with nothing created, for a format outside the table or when the
  // heap cannot hold the entry.
  hxRenderTarget* acquire(const hxRenderTargetDesc& desc, uint32_t useCount, uint32_t divisor);
  // Recreates every entry's texture and views at the graph's new size over its divisor; the
  // entries keep their address, key, divisor and use count. Only after both command lists were
  // drained, so no recorded command names a released view.
  void resize(uint32_t width, uint32_t height);
  // Releases every entry's views and texture, frees the entries and empties the array.
  void destroyTargets();

  // Creation steps. Formats 85 and 86 become 28 before the device sees them; a refused object
  // is null (the pool does not look at the results).
  hxGpuTexture2D* createTexture(uint32_t width, uint32_t height, uint32_t format);
  hxGpuShaderResourceView* createShaderResourceView(hxGpuTexture2D* texture, uint32_t format);
  hxGpuRenderTargetView* createRenderTargetView(hxGpuTexture2D* texture, uint32_t format);
  // A typeless (27) texture with linear views as 28 and sRGB views as 29.
  void createTypelessTarget(hxRenderTarget* entry, uint32_t width, uint32_t height);
  // A texture with linear views of the given formats; sRGB slots null.
  void createTarget(hxRenderTarget* entry, uint32_t width, uint32_t height, uint32_t textureFormat,
                    uint32_t viewFormat);
};
