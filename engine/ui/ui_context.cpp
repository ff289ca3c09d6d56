/*
 * Starts up and shuts down the UI context over a heap the caller supplies, loads the font shaders,
 * program and input layout that text and items draw with, and runs the group and layer operations.
 * A group owns layers allocated on the context heap, and each layer owns its listed items.
 * Building vertices and drawing both walk each layer's parentless items depth-first, parent before
 * children, so the two walks visit items in the same order. Input walks layers and items from last
 * to first. `hxUIGroup::destroy` gives back items, then layers, then the group, all to the context
 * heap they came from.
 */
#include "engine/ui/ui_context.h"

#include <cstring>
#include <new>

#include "engine/core/log.h"
#include "engine/core/script_registry.h"
#include "engine/render/camera.h"
#include "engine/render/gfx_device.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/scene/render_layer.h"
#include "engine/render/shader_cache.h"
#include "engine/render/vertex_format.h"

namespace {

constexpr const char* kVertexShader = "engine/shaders/common/font.vso";
constexpr const char* kPixelShader = "engine/shaders/common/font.pso";

// The caller passes the item's local transform already composed with its parent's frame. Children
// get a frame with this item's position in front of that transform, so their positions are offsets
// from this item. The visible flag gates only the item's own vertices, not its subtree's.
void buildItem(hxUIItem* item, const hxUITransform& transform, hxDynamicBuffer* buffer, hxFontManager* fonts) {
  if (item->visibleFlag) item->table->buildVertices(item, &transform, buffer, fonts);
  // Leaf items stop here and skip building a frame nobody would use.
  if (item->children.size == 0) return;
  const hxUITransform frame = hxUITransform::translation(item->position) * transform;
  for (hxUIItem* child : item->children) buildItem(child, hxUIItem::localTransform(child) * frame, buffer, fonts);
}

void drawItem(hxUIItem* item, hxGfxEngine* gfx, hxDynamicBuffer* buffer, hxFontManager* fonts,
              const hxUIDrawResources* resources, hxGfxRenderLayer* renderLayer) {
  // As in `buildItem`, a hidden item still lets its children draw.
  if (item->visibleFlag) item->table->draw(item, gfx, buffer, fonts, resources, renderLayer);
  for (hxUIItem* child : item->children) drawItem(child, gfx, buffer, fonts, resources, renderLayer);
}

}  // namespace

// ---- the context

void hxUILoadFontShaders(hxGfxEngine* gfx, hxGpuVertexShader** vertexShader, hxGpuPixelShader** pixelShader,
                         hxShaderProgram** program, hxInputLayout** inputLayout) {
  *vertexShader = gfx->shaderCache.loadVertexShader(kVertexShader);
  *pixelShader = gfx->shaderCache.loadPixelShader(kPixelShader);
  // Zero-initialised, so only attribute slot 0 carries the UI vertex mask.
  hxVertexFormat format = {};
  format.attributeMask[0] = hxUIVertexAttributeMask;
  *inputLayout = hxCreateInputLayout(gfx->device, format);
  *program = hxCreateShaderProgram(&gfx->heapA, *vertexShader, *pixelShader);
}

void hxUIReleaseFontShaders(hxGfxEngine* gfx, hxGpuVertexShader* vertexShader, hxGpuPixelShader* pixelShader,
                            hxShaderProgram* program, hxInputLayout* inputLayout) {
  // The layout and program are given back unconditionally; only the shaders are checked for null.
  hxReleaseInputLayout(gfx->device, inputLayout);
  hxFree(&gfx->heapA, program);
  if (vertexShader) gfx->shaderCache.release(vertexShader);
  if (pixelShader) gfx->shaderCache.release(pixelShader);
}

bool hxUIContext::startup(hxUIContext* context, hxGfxEngine* gfx, hxFontManager* fonts, void* base, uint64_t size) {
  // Clearing first means a failed startup leaves a null `mspace` and a null engine, so `shutdown`
  // releases nothing. Both sizes also start at 0.
  std::memset(static_cast<void*>(context), 0, sizeof(hxUIContext));
  hxHeap::create(&context->heap, base, size);
  if (!context->heap.mspace) {
    hxLogStub("ui: the UI context's heap could not be made; there is no UI context\n");
    return false;
  }
  context->gfxEngine = gfx;
  context->fontManager = fonts;
  // With no graphics engine the context is heap-only. `shutdown` then skips the shader release
  // because `gfxEngine` stays null.
  if (!gfx) return true;
  hxUILoadFontShaders(gfx, &context->vertexShader, &context->pixelShader, &context->drawResources.program,
                      &context->drawResources.inputLayout);
  return true;
}

void hxUIContext::shutdown(hxUIContext* context) {
  if (hxGfxEngine* gfx = context->gfxEngine)
    hxUIReleaseFontShaders(gfx, context->vertexShader, context->pixelShader, context->drawResources.program,
                           context->drawResources.inputLayout);
  if (context->heap.mspace) hxHeap::destroy(&context->heap);
  // Cleared so that a repeated `shutdown` finds nothing left to release.
  std::memset(static_cast<void*>(context), 0, sizeof(hxUIContext));
}

// ---- layers

hxUIItem* hxUILayer::getItem(const hxUILayer* layer, uint32_t tag) {
  for (hxUIItem* item : layer->items)
    if (item->tag == tag) return item;
  return nullptr;
}

void hxUILayer::buildVertices(hxUILayer* layer, hxDynamicBuffer* buffer, hxFontManager* fonts) {
  for (hxUIItem* item : layer->items)
    if (!item->parent) buildItem(item, hxUIItem::localTransform(item), buffer, fonts);
}

void hxUILayer::draw(hxUILayer* layer, hxGfxEngine* gfx, hxDynamicBuffer* buffer, hxFontManager* fonts,
                     const hxUIDrawResources* resources, hxGfxRenderLayer* renderLayer) {
  for (hxUIItem* item : layer->items)
    if (!item->parent) drawItem(item, gfx, buffer, fonts, resources, renderLayer);
}

void hxUILayer::destroyItems(hxUILayer* layer, hxGfxEngine* gfx, hxUIContext* context) {
  for (hxUIItem* item : layer->items) hxUIItem::destroy(context, gfx, item);
  layer->items.clear();
}

// ---- groups

hxUIGroup* hxUIGroup::create(hxUIContext* context) {
  // The block is not zeroed, so every field the group uses is set below.
  void* block = hxAlloc(&context->heap, sizeof(hxUIGroup));
  if (!block) {
    hxLogStub("ui: out of memory for a group\n");
    return nullptr;
  }
  hxUIGroup* group = static_cast<hxUIGroup*>(block);
  // Placement-new constructs the array on the context heap before any `pushBack`.
  new (&group->layers) hxInlineArray<hxUILayer*, 1>(&context->heap);
  group->drawResources = &context->drawResources;
  group->gfxEngine = context->gfxEngine;
  group->fontManager = context->fontManager;
  // Starting at the design size lets `resize` record the screen size. For example, design
  // 1920×1080 becomes 1280×720 on a 1280×720 screen. The group has no layers yet, so no item is
  // laid out.
  group->size = context->designSize;
  resize(group, context->screenSize.x, context->screenSize.y);
  hxScriptRegistry::add(group, hxScriptKindUIGroup);
  return group;
}

hxUILayer* hxUIGroup::addLayer(hxUIContext* context, hxUIGroup* group) {
  void* block = hxAlloc(&context->heap, sizeof(hxUILayer));
  if (!block) {
    hxLogStub("ui: out of memory for a layer\n");
    return nullptr;
  }
  hxUILayer* layer = static_cast<hxUILayer*>(block);
  new (&layer->items) hxUIItemList(&context->heap);
  if (!group->layers.pushBack(layer)) {
    hxLogStub("ui: the group's layer list cannot grow; the layer is dropped\n");
    // The new layer's item list is still empty, so freeing the block loses nothing.
    hxFree(&context->heap, layer);
    return nullptr;
  }
  hxScriptRegistry::add(layer, hxScriptKindUILayer);
  return layer;
}

void hxUIGroup::resize(hxUIGroup* group, float width, float height) {
  for (hxUILayer* layer : group->layers)
    for (hxUIItem* item : layer->items)
      if (!item->parent) item->table->layout(item, width, height, group->size.x, group->size.y);
  // Updated only after the loop, because the loop reads the old size.
  group->size = {width, height};
}

void hxUIGroup::handleInput(hxUIGroup* group, const hxInputSystem* input, void* caller) {
  // Counting down from `size` to 1 and indexing `l - 1` reaches index 0 without wrapping the
  // unsigned index. It also does nothing on an empty list. The last-drawn layer and item are
  // offered input first.
  for (uint64_t l = group->layers.size; l > 0; --l) {
    hxUILayer* layer = group->layers[l - 1];
    for (uint64_t i = layer->items.size; i > 0; --i) {
      hxUIItem* item = layer->items[i - 1];
      if (item->inputFlag) item->table->handleInput(item, input, group->fontManager, caller);
    }
  }
}

void hxUIGroup::render(hxUIGroup* group, hxGfxRenderLayer* renderLayer) {
  hxGfxEngine* gfx = group->gfxEngine;
  hxGfxCamera camera;
  renderLayer->setupScreenCamera(&camera);
  beginRenderLayer2D(gfx, renderLayer, &camera, 0);
  for (hxUILayer* layer : group->layers)
    hxUILayer::draw(layer, gfx, &gfx->dynamicVertexBuffer, group->fontManager, group->drawResources, renderLayer);
  renderLayer->recordOverlayEnd(gfx->recordingList);
  // The camera is a local that dies at return, so the engine must not keep pointing at it.
  gfx->currentCamera = nullptr;
}

void hxUIGroup::destroy(hxUIContext* context, hxUIGroup* group) {
  // Null is accepted, so a failed `create` can be passed straight in.
  if (!group) return;
  // Unregistered from scripts before any of its memory is freed.
  hxScriptRegistry::remove(group, hxScriptKindUIGroup);
  for (hxUILayer* layer : group->layers) {
    hxScriptRegistry::remove(layer, hxScriptKindUILayer);
    hxUILayer::destroyItems(layer, group->gfxEngine, context);
    hxFree(&context->heap, layer);
  }
  group->layers.clear();
  hxFree(&context->heap, group);
}
