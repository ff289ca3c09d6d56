// hxUIContext, hxUIGroup and hxUILayer: a screen (a menu, the HUD, an overlay) is one group, an
// ordered list of layers, each an ordered list of items it owns. The one context of the engine
// supplies the heap, the shaders, program and input layout items and text draw with, and the
// design and screen sizes of the anchored layout. A frame of a screen: handleInput, the owner's
// changes, buildVertices of each layer, then (after the owner recorded the shared alpha-blend
// state) render. Used by one thread at a time: input and vertices in the frame's jobs, recording
// in the render job, resize and teardown on the main thread between frames.
#pragma once
#include <cstdint>

#include "engine/core/heap.h"
#include "engine/core/inline_array.h"
#include "engine/ui/ui_item.h"

class hxGpuPixelShader;
class hxGpuVertexShader;

struct hxUIContext {
  hxHeap heap;  // first: the context serves wherever a heap is expected
  hxGpuVertexShader* vertexShader;
  hxGpuPixelShader* pixelShader;
  hxUIDrawResources drawResources;
  hxGfxEngine* gfxEngine;
  hxFontManager* fontManager;
  hxUIPoint designSize;
  hxUIPoint screenSize;

  // The heap over [base, base + size), the font shaders through the graphics engine's cache
  // (missing ones stay null, logged), the input layout and the program on heap A; both sizes 0.
  // False (logged, nothing kept) when the heap cannot be made.
  static bool startup(hxUIContext* context, hxGfxEngine* gfx, hxFontManager* fonts, void* base, uint64_t size);
  // Releases what startup made and clears the record.
  static void shutdown(hxUIContext* context);
};

// What the context, the font manager and the menu manager each hold to draw text and items: the
// font shaders through the graphics engine's cache (missing ones stay null, logged), the program
// over them on heap A and the input layout of hxUIVertex. Release gives all four back.
void hxUILoadFontShaders(hxGfxEngine* gfx, hxGpuVertexShader** vertexShader, hxGpuPixelShader** pixelShader,
                         hxShaderProgram** program, hxInputLayout** inputLayout);
void hxUIReleaseFontShaders(hxGfxEngine* gfx, hxGpuVertexShader* vertexShader, hxGpuPixelShader* pixelShader,
                            hxShaderProgram* program, hxInputLayout* inputLayout);

struct hxUILayer {
  hxUIItemList items;  // drawn in order; the layer owns every listed item

  // The first listed item with the tag, or null.
  static hxUIItem* getItem(const hxUILayer* layer, uint32_t tag);
  // Every parentless listed item with its children: an item's own vertices when visible, its
  // children whatever its flag.
  static void buildVertices(hxUILayer* layer, hxDynamicBuffer* buffer, hxFontManager* fonts);
  static void draw(hxUILayer* layer, hxGfxEngine* gfx, hxDynamicBuffer* buffer, hxFontManager* fonts,
                   const hxUIDrawResources* resources, hxGfxRenderLayer* renderLayer);
  // Destroys each listed item once and clears the list.
  static void destroyItems(hxUILayer* layer, hxGfxEngine* gfx, hxUIContext* context);
};

struct hxUIGroup {
  hxInlineArray<hxUILayer*, 1> layers;  // first drawn first
  const hxUIDrawResources* drawResources;
  hxGfxEngine* gfxEngine;
  hxFontManager* fontManager;
  hxUIPoint size;  // what its root items are laid out for

  // A group at the design size, resized to the screen size at once; null (logged) when the
  // heap is exhausted.
  static hxUIGroup* create(hxUIContext* context);
  // An empty layer appended to the group; null (logged, nothing changed) when it cannot be had.
  static hxUILayer* addLayer(hxUIContext* context, hxUIGroup* group);
  static void resize(hxUIGroup* group, float width, float height);
  // Layers last to first, items last to first: every listed item with its input flag set,
  // parented or not. Nothing is consumed.
  static void handleInput(hxUIGroup* group, const hxInputSystem* input, void* caller);
  // A pixel camera, the 2D pass, every layer's draw, the pass end; records no blend state.
  static void render(hxUIGroup* group, hxGfxRenderLayer* renderLayer);
  static void destroy(hxUIContext* context, hxUIGroup* group);
};
