// GfxEngine: scripts drive the renderer directly. They create and destroy swap chains,
// renderers, render layers, render views, cameras, 2D textures and their views (each handed out
// as a light userdata the script owns and gives back to its destroy function), record a frame
// (collect a scene into a view, render it into a layer, end the layer) and replay the recorded
// commands. Each function forwards to one engine operation; flushRenderCommands alone takes the
// render lock. Each device object a function hands out is registered with scripts until the
// script gives it to one of the destroy functions, which takes the script's reference. Refused
// objects: anything but a live engine, layer, renderer, view, camera, scene or swap chain, or a
// device object the script does not hold or of the wrong kind, gives the function's fallback
// (kFallbacks), logged, and nothing is released or freed. A creation the device refuses gives
// null, logged.
#include <initializer_list>

#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/gfx_device.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/renderer.h"
#include "engine/render/scene/postprocess/post_process_graph.h"
#include "engine/render/scene/render_layer.h"
#include "engine/render/scene/render_queue.h"
#include "engine/render/scene/render_scene.h"
#include "engine/render/scene/render_view.h"
#include "engine/render/scene/scene_preparation.h"
#include "engine/render/scene/scene_render.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

hxGfxEngine* engineOf(hxScriptUserData gfx, const char* function) {
  return hxScriptNativeObject<hxGfxEngine>(gfx, "GfxEngine", function, "a graphics engine");
}
// A holder whose swapChain is null is refused here as well, so swapChainGetBackBuffer,
// swapChainResizeBuffer, swapChainPresent and destroySwapChain can use holder->swapChain without
// checking it again.
hxSwapChain* swapChainOf(hxScriptUserData chain, const char* function) {
  hxSwapChain* holder = hxScriptNativeObject<hxSwapChain>(chain, "GfxEngine", function, "a swap chain");
  if (holder && !holder->swapChain) {
    hxLogStub("script: GfxEngine.%s with an empty swap chain\n", function);
    return nullptr;
  }
  return holder;
}
hxRenderer* rendererOf(hxScriptUserData renderer, const char* function) {
  return hxScriptNativeObject<hxRenderer>(renderer, "GfxEngine", function, "a renderer");
}
hxGfxRenderLayer* layerOf(hxScriptUserData layer, const char* function) {
  return hxScriptNativeObject<hxGfxRenderLayer>(layer, "GfxEngine", function, "a render layer");
}
hxRenderView* viewOf(hxScriptUserData view, const char* function) {
  return hxScriptNativeObject<hxRenderView>(view, "GfxEngine", function, "a render view");
}
hxGfxCamera* cameraOf(hxScriptUserData camera, const char* function) {
  return hxScriptNativeObject<hxGfxCamera>(camera, "GfxEngine", function, "a camera");
}

// A device object of one of the kinds, else null (logged).
hxGpuObject* deviceObjectOf(hxScriptUserData object, const char* function, const char* what,
                            std::initializer_list<hxGpuObjectKind> kinds) {
  // The object is first looked up by its base type; its kind is then checked against the list, so
  // one helper serves textures and every view kind.
  auto* gpu = hxScriptNativeObject<hxGpuObject>(object, "GfxEngine", function, what);
  if (!gpu) return nullptr;
  // An empty list refuses every object; more than one kind lets releaseDeviceObject accept any of
  // the four it destroys.
  for (hxGpuObjectKind kind : kinds)
    if (gpu->kind() == kind) return gpu;
  // The kind is logged as a plain number, since the object was found but is of a kind the caller
  // does not take.
  hxLogStub("script: GfxEngine.%s without %s (a device object of kind %u)\n", function, what, uint32_t(gpu->kind()));
  return nullptr;
}
hxGpuTexture2D* textureOf(hxScriptUserData resource, const char* function) {
  // The cast rests on the kind check above: only an object reporting hxGpuKindTexture2D gets this
  // far.
  return static_cast<hxGpuTexture2D*>(deviceObjectOf(resource, function, "a 2D texture", {hxGpuKindTexture2D}));
}
// A layer's colour target: a render-target view, else null (logged).
hxGpuRenderTargetView* colorViewOf(hxScriptUserData view, const char* function) {
  // Only a render-target view passes, so a texture or any other view given as a layer's colour
  // target is refused before the layer is touched.
  return static_cast<hxGpuRenderTargetView*>(
      deviceObjectOf(view, function, "a render-target view", {hxGpuKindRenderTargetView}));
}

// A device object handed to a script, which it names until it gives it to a destroy function.
template <class Object>
Object* handedOut(Object* object) {
  // The registration is made on the base pointer, the same pointer deviceObjectOf returns and
  // releaseDeviceObject later removes, so the add and the remove match.
  hxScriptRegistry::add(static_cast<hxGpuObject*>(object), hxScriptKindDeviceObject);
  return object;
}

// A view of the texture from the engine's device; null, logged, when the device refuses it.
template <class Desc, class View>
View* createView(hxGfxEngine* engine, hxGpuTexture2D* texture, const Desc& desc,
                 hxGpuResult (hxGpuDevice::*create)(hxGpuResource*, const Desc*, View**), const char* function) {
  // The view starts null, so a refusal that writes nothing leaves nothing to register.
  View* view = nullptr;
  // The call goes through a member pointer, so one helper creates render-target, depth-stencil and
  // shader-resource views from their own description types.
  const hxGpuResult result = (engine->device->device->*create)(texture, &desc, &view);
  // The result code is logged in hex; the script sees only the null.
  if (!hxGpuSucceeded(result)) hxLogStub("script: GfxEngine.%s refused (%08x)\n", function, uint32_t(result));
  // Registration follows the pointer the device wrote: a non-null view reaches the script
  // registered, a null one does not.
  return view ? handedOut(view) : nullptr;
}

hxSwapChain* createSwapChain(hxScriptUserData gfx, void* window, uint32_t width, uint32_t height,
                             uint32_t bufferCount, uint32_t format) {
  hxGfxEngine* engine = engineOf(gfx, "createSwapChain");
  if (!engine) return nullptr;
  // The engine can return a holder whose device swap chain was refused, which is checked next.
  hxSwapChain* holder = engine->createSwapChain(window, width, height, bufferCount, format);
  if (holder && !holder->swapChain) {  // refused by the device (logged): the script gets nothing
    // The empty holder is destroyed here because the script never receives it and so could never
    // give it to destroySwapChain.
    engine->destroySwapChain(holder);
    return nullptr;
  }
  return holder;
}

void destroySwapChain(hxScriptUserData gfx, hxScriptUserData chain) {
  hxGfxEngine* engine = engineOf(gfx, "destroySwapChain");
  // The chain is looked up only once the engine is known, so a bad engine stops the call with
  // nothing else checked; the other functions taking an engine follow the same order.
  hxSwapChain* holder = engine ? swapChainOf(chain, "destroySwapChain") : nullptr;
  if (holder) engine->destroySwapChain(holder);
}

hxGpuTexture2D* swapChainGetBackBuffer(hxScriptUserData chain) {
  hxSwapChain* holder = swapChainOf(chain, "swapChainGetBackBuffer");
  hxGpuTexture2D* buffer = nullptr;
  // Buffer 0 is asked for; getBuffer's result is not checked, and buffer stays null when nothing
  // is written.
  if (holder) holder->swapChain->getBuffer(0, &buffer);
  // The buffer is handed out registered like a created texture, so the script gives it back
  // through a destroy function.
  return buffer ? handedOut(buffer) : nullptr;
}

void swapChainResizeBuffer(hxScriptUserData chain, uint32_t bufferCount, uint32_t width, uint32_t height,
                           uint32_t format, uint32_t flags) {
  // The format goes through hxGfxDescribedFormat, as for render-target and shader-resource views;
  // the result of resizeBuffers is not returned to the script.
  if (hxSwapChain* holder = swapChainOf(chain, "swapChainResizeBuffer"))
    holder->swapChain->resizeBuffers(bufferCount, width, height, hxGfxDescribedFormat(format), flags);
}

// True for success alone: an occluded window is no error but was not shown either.
bool swapChainPresent(hxScriptUserData chain, uint32_t syncInterval, uint32_t flags) {
  hxSwapChain* holder = swapChainOf(chain, "swapChainPresent");
  // A missing holder short-circuits before present is called, giving false like the fallback.
  return holder && holder->swapChain->present(syncInterval, flags) == hxGpuOk;
}

hxRenderer* createRenderer(hxScriptUserData gfx, uint32_t type) {
  hxGfxEngine* engine = engineOf(gfx, "createRenderer");
  // The type goes to the engine unchecked; the renderer is not registered as a device object, so
  // it goes back through destroyRenderer, not releaseDeviceObject.
  return engine ? engine->createRenderer(type) : nullptr;
}

void destroyRenderer(hxScriptUserData gfx, hxScriptUserData renderer) {
  hxGfxEngine* engine = engineOf(gfx, "destroyRenderer");
  hxRenderer* r = engine ? rendererOf(renderer, "destroyRenderer") : nullptr;
  if (r) engine->destroyRenderer(r);
}

bool rendererGetIsWireFrame(hxScriptUserData renderer) {
  const hxRenderer* r = rendererOf(renderer, "rendererGetIsWireFrame");
  // Only the hxRendererWireFrame bit is tested; a missing renderer reads as false, the same as the
  // fallback.
  return r && (r->flags & hxRendererWireFrame) != 0;
}

// Lua truth: 0 turns wire frame on, nil and false turn it off.
void rendererSetIsWireFrame(hxScriptUserData renderer, bool on) {
  hxRenderer* r = rendererOf(renderer, "rendererSetIsWireFrame");
  if (!r) return;
  // Only the wire-frame bit is set or cleared; every other bit of flags keeps its value.
  r->flags = on ? r->flags | hxRendererWireFrame : r->flags & ~uint32_t(hxRendererWireFrame);
}

// The layer keeps the view it writes without a reference of its own; a layer a script makes
// holds one for it here, so that the script giving its view back first leaves the layer nothing
// freed to write into. The reference goes with the layer, or with the view a resize replaces.
hxGfxRenderLayer* bindCreateRenderLayer(hxScriptUserData gfx, hxScriptUserData view, uint32_t width, uint32_t height,
                                    uint32_t viewportX, uint32_t viewportY, uint32_t viewportWidth,
                                    uint32_t viewportHeight, uint32_t flags, float scaleX, float scaleY) {
  hxGfxEngine* engine = engineOf(gfx, "createRenderLayer");
  // The colour view is looked up only with a live engine; a null color covers a bad engine and a
  // bad view alike.
  hxGpuRenderTargetView* color = engine ? colorViewOf(view, "createRenderLayer") : nullptr;
  if (!color) return nullptr;
  // No shader-resource view is given, so the layer gets none from this call.
  hxGpuShaderResourceView* source = nullptr;
  // color and source go in by address, so the reference below is taken on color as it stands after
  // the call.
  hxGfxRenderLayer* layer = createRenderLayer(engine, &color, &source, width, height, viewportX, viewportY,
                                              viewportWidth, viewportHeight, flags, scaleX, scaleY);
  // The reference is taken only on success; a refused layer leaves the script's view with the
  // references it already had.
  if (layer) color->addRef();
  return layer;
}

// The engine's destroy stops the layer being current first: a later render or layer end then
// records nothing instead of reaching the freed block.
void bindDestroyRenderLayer(hxScriptUserData gfx, hxScriptUserData layer) {
  hxGfxEngine* engine = engineOf(gfx, "destroyRenderLayer");
  hxGfxRenderLayer* l = engine ? layerOf(layer, "destroyRenderLayer") : nullptr;
  if (!l) return;
  // The colour target is read before the layer's block is freed two lines down.
  hxGpuRenderTargetView* held = l->colorTarget;
  destroyRenderLayer(engine, l);
  // The binding frees the layer's block itself, from heapA, after the engine's destroy has dealt
  // with its contents.
  hxFree(&engine->heapA, l);
  // This drops the reference taken at creation or at the last resize; a layer without a colour
  // target drops nothing.
  if (held) held->release();
}

void bindResizeRenderLayer(hxScriptUserData gfx, hxScriptUserData layer, hxScriptUserData view, uint32_t width,
                       uint32_t height) {
  hxGfxEngine* engine = engineOf(gfx, "resizeRenderLayer");
  hxGfxRenderLayer* l = engine ? layerOf(layer, "resizeRenderLayer") : nullptr;
  hxGpuRenderTargetView* color = l ? colorViewOf(view, "resizeRenderLayer") : nullptr;
  // A null color covers a bad engine, layer or view: each lookup runs only when the one before it
  // succeeded.
  if (!color) return;
  hxGpuRenderTargetView* held = l->colorTarget;
  hxGpuShaderResourceView* source = nullptr;
  // The new reference is taken before the old one is dropped, so a view passed in as its own
  // replacement never falls to zero references in between.
  color->addRef();
  resizeRenderLayer(engine, l, &color, &source, width, height);
  // The reference the layer held for its previous view is dropped only after the resize has taken
  // the new one.
  if (held) held->release();
}

hxRenderView* bindCreateRenderView(hxScriptUserData gfx) {
  hxGfxEngine* engine = engineOf(gfx, "createRenderView");
  // The view is not registered as a device object; it goes back through destroyRenderView.
  return engine ? createRenderView(engine) : nullptr;
}

void bindDestroyRenderView(hxScriptUserData gfx, hxScriptUserData view) {
  hxGfxEngine* engine = engineOf(gfx, "destroyRenderView");
  hxRenderView* v = engine ? viewOf(view, "destroyRenderView") : nullptr;
  // The view is destroyed only with a live engine and a live view; otherwise nothing is freed.
  if (v) destroyRenderView(engine, v);
}

void createDefaultPostProcessGraphForRenderLayer(hxScriptUserData layer) {
  hxGfxRenderLayer* l = layerOf(layer, "createDefaultPostProcessGraphForRenderLayer");
  if (!l) return;
  // A layer with no graph is refused here, logged, and nothing is built.
  if (!l->postProcess) {
    hxLogStub("script: GfxEngine.createDefaultPostProcessGraphForRenderLayer on a layer without a graph\n");
    return;
  }
  // Nothing is created here: the default bloom is built into the graph the layer already has.
  l->postProcess->buildDefaultBloom();
}

hxGpuRenderTargetView* createRenderTargetView2D(hxScriptUserData gfx, hxScriptUserData resource, uint32_t format,
                                                uint32_t mipSlice) {
  hxGfxEngine* engine = engineOf(gfx, "createRenderTargetView2D");
  hxGpuTexture2D* texture = engine ? textureOf(resource, "createRenderTargetView2D") : nullptr;
  if (!texture) return nullptr;
  // The format is converted through hxGfxDescribedFormat; the dimension is always a 2D texture and
  // the mip slice is passed as given.
  const hxGpuRenderTargetViewDesc desc = {hxGfxDescribedFormat(format), hxGpuRtvDimensionTexture2D, mipSlice};
  return createView(engine, texture, desc, &hxGpuDevice::createRenderTargetView, "createRenderTargetView2D");
}

// The one native of the four destroy names: a texture or a view of any kind.
void releaseDeviceObject(hxScriptUserData object) {
  // "destroy*" stands for the function in log lines, since four script names share this native;
  // any of them accepts any of the four kinds, so destroyTexture2D given a render-target view
  // releases that view.
  hxGpuObject* gpu = deviceObjectOf(object, "destroy*", "a texture or view",
                                    {hxGpuKindTexture2D, hxGpuKindRenderTargetView, hxGpuKindDepthStencilView,
                                     hxGpuKindShaderResourceView});
  if (!gpu) return;
  // The registration is removed before the release, so scripts never name an object this call has
  // let go.
  hxScriptRegistry::remove(gpu, hxScriptKindDeviceObject);
  // The release drops the script's reference; a layer still holding a view keeps it alive through
  // its own reference.
  gpu->release();
}

// The eleven words of the description, then three the script interface adds: read so that the
// slots line up, and meaning nothing.
hxGpuTexture2D* createTexture2D(hxScriptUserData gfx, uint32_t width, uint32_t height, uint32_t mipLevels,
                                uint32_t arraySize, uint32_t format, uint32_t sampleCount, uint32_t sampleQuality,
                                uint32_t usage, uint32_t bindFlags, uint32_t cpuAccessFlags, uint32_t miscFlags,
                                uint32_t, uint32_t, uint32_t) {
  hxGfxEngine* engine = engineOf(gfx, "createTexture2D");
  if (!engine) return nullptr;
  // The format is stored as given, with no hxGfxDescribedFormat conversion; sample count and
  // quality fill the nested pair.
  const hxGpuTexture2DDesc desc = {width, height, mipLevels, arraySize, format, {sampleCount, sampleQuality},
                                   usage, bindFlags, cpuAccessFlags, miscFlags};
  // A texture the engine refuses comes back null and is not registered.
  hxGpuTexture2D* texture = engine->createTexture2D(desc);
  return texture ? handedOut(texture) : nullptr;
}

// The format as given: depth formats are never converted.
hxGpuDepthStencilView* createDepthStencilView2D(hxScriptUserData gfx, hxScriptUserData resource, uint32_t format,
                                                uint32_t flags, uint32_t mipSlice) {
  hxGfxEngine* engine = engineOf(gfx, "createDepthStencilView2D");
  hxGpuTexture2D* texture = engine ? textureOf(resource, "createDepthStencilView2D") : nullptr;
  if (!texture) return nullptr;
  // Flags carry the read-only depth and stencil bits among the constants below; the mip slice is
  // passed as given.
  const hxGpuDepthStencilViewDesc desc = {format, hxGpuDsvDimensionTexture2D, flags, mipSlice};
  return createView(engine, texture, desc, &hxGpuDevice::createDepthStencilView, "createDepthStencilView2D");
}

hxGpuShaderResourceView* createShaderResourceView2D(hxScriptUserData gfx, hxScriptUserData resource, uint32_t format,
                                                    uint32_t mostDetailedMip, uint32_t mipLevels) {
  hxGfxEngine* engine = engineOf(gfx, "createShaderResourceView2D");
  hxGpuTexture2D* texture = engine ? textureOf(resource, "createShaderResourceView2D") : nullptr;
  if (!texture) return nullptr;
  // The view covers mipLevels levels starting at mostDetailedMip, both passed as given.
  const hxGpuShaderResourceViewDesc desc = {hxGfxDescribedFormat(format), hxGpuSrvDimensionTexture2D, mostDetailedMip,
                                            mipLevels};
  return createView(engine, texture, desc, &hxGpuDevice::createShaderResourceView, "createShaderResourceView2D");
}

// Under the lock the main thread's frame flush replays under.
void flushRenderCommands(hxScriptUserData gfx) {
  hxGfxEngine* engine = engineOf(gfx, "flushRenderCommands");
  if (!engine) return;
  // The lock is entered only with a live engine, and each enter is paired with the leave below.
  hxOsEnterCriticalSection(&engine->renderLock);
  engine->flushRenderCommands();
  hxOsLeaveCriticalSection(&engine->renderLock);
}

void bindClearColor(hxScriptUserData gfx, hxScriptUserData layer, float r, float g, float b, float a) {
  hxGfxEngine* engine = engineOf(gfx, "clearColor");
  hxGfxRenderLayer* l = engine ? layerOf(layer, "clearColor") : nullptr;
  // The clear is recorded into the layer, not applied at once.
  if (l) recordClearColor(engine, l, r, g, b, a);
}

void bindClearDepthStencil(hxScriptUserData gfx, hxScriptUserData layer, float depth, uint32_t stencil) {
  hxGfxEngine* engine = engineOf(gfx, "clearDepthStencil");
  hxGfxRenderLayer* l = engine ? layerOf(layer, "clearDepthStencil") : nullptr;
  // The stencil is cut to its low 8 bits: 257 becomes 1, 255 stays 255.
  if (l) clearDepthStencil(engine, l, depth, uint8_t(stencil));
}

hxGfxCamera* createCamera(hxScriptUserData gfx) {
  hxGfxEngine* engine = engineOf(gfx, "createCamera");
  // The camera comes from the engine's heapA and is not registered as a device object.
  return engine ? hxGfxCamera::create(&engine->heapA) : nullptr;
}

void destroyCamera(hxScriptUserData gfx, hxScriptUserData camera) {
  hxGfxEngine* engine = engineOf(gfx, "destroyCamera");
  hxGfxCamera* c = engine ? cameraOf(camera, "destroyCamera") : nullptr;
  // The camera goes back to the same heap it was created from.
  if (c) hxGfxCamera::destroy(&engine->heapA, c);
}

// Reads no engine: the view takes copies of both cameras.
void bindSetRenderView(hxScriptUserData view, hxScriptUserData renderCamera, hxScriptUserData cullCamera) {
  hxRenderView* v = viewOf(view, "setRenderView");
  const hxGfxCamera* render = v ? cameraOf(renderCamera, "setRenderView") : nullptr;
  // The cull camera is looked up only when the view and render camera were found.
  const hxGfxCamera* cull = render ? cameraOf(cullCamera, "setRenderView") : nullptr;
  // A non-null cull implies v and render were found too, so both dereferences are reached only
  // with real cameras.
  if (cull) setRenderView(nullptr, v, *render, *cull);
}

void bindBeginAdd(hxScriptUserData gfx, hxScriptUserData view) {
  hxGfxEngine* engine = engineOf(gfx, "beginAdd");
  hxRenderView* v = engine ? viewOf(view, "beginAdd") : nullptr;
  if (!v) return;
  // A one-element array, so beginAdd collects into this view alone.
  hxRenderView* const views[1] = {v};
  beginAdd(engine, views);
}

void bindEndAdd(hxScriptUserData gfx) {
  if (hxGfxEngine* engine = engineOf(gfx, "endAdd")) endAdd(engine);
}

void bindAddScene(hxScriptUserData gfx, hxScriptUserData scene) {
  hxGfxEngine* engine = engineOf(gfx, "addScene");
  // The scene is looked up under the GfxEngine class name, so refusals log under
  // GfxEngine.addScene.
  auto* s = engine ? hxScriptNativeObject<hxRenderScene>(scene, "GfxEngine", "addScene", "a render scene") : nullptr;
  if (s) addScene(engine, s);
}

void bindBeginRender(hxScriptUserData gfx) {
  if (hxGfxEngine* engine = engineOf(gfx, "beginRender")) beginRender(engine);
}

void bindEndRender(hxScriptUserData gfx) {
  if (hxGfxEngine* engine = engineOf(gfx, "endRender")) endRender(engine);
}

void bindBeginRenderLayer(hxScriptUserData gfx, hxScriptUserData layer) {
  hxGfxEngine* engine = engineOf(gfx, "beginRenderLayer");
  hxGfxRenderLayer* l = engine ? layerOf(layer, "beginRenderLayer") : nullptr;
  // The layer becomes the one later renders and endRenderLayer work on.
  if (l) beginRenderLayer(engine, l);
}

// Without a current layer the scene library records nothing (logged).
void bindEndRenderLayer(hxScriptUserData gfx) {
  if (hxGfxEngine* engine = engineOf(gfx, "endRenderLayer")) endRenderLayer(engine);
}

// Without the callbacks the engine's own game states draw between the passes.
void bindRender(hxScriptUserData gfx, hxScriptUserData renderer, float totalTime, float elapsedTime) {
  hxGfxEngine* engine = engineOf(gfx, "render");
  hxRenderer* r = engine ? rendererOf(renderer, "render") : nullptr;
  // The four nulls are the callbacks left out, as the comment above says.
  if (r) render(engine, r, totalTime, elapsedTime, nullptr, nullptr, nullptr, nullptr);
}

// The values are handed to scripts as plain numbers for the format, usage, bind-flag, filter,
// address-mode and flag arguments; the last four come from engine enums.
const hxScriptConstant kConstants[] = {
    hxScriptConstantInt("FormatR8G8B8A8UnormSRGB", 29),
    hxScriptConstantInt("FormatR8G8B8A8Unorm", 28),
    hxScriptConstantInt("FormatB5G6R5Unorm", 85),
    hxScriptConstantInt("FormatR24G8Typeless", 44),
    hxScriptConstantInt("FormatD24UnormS8Uint", 45),
    hxScriptConstantInt("FormatR24UnormX8Typeless", 46),
    hxScriptConstantInt("UsageDefault", 0),
    hxScriptConstantInt("UsageImmutable", 1),
    hxScriptConstantInt("UsageDynamic", 2),
    hxScriptConstantInt("UsageStaging", 3),
    hxScriptConstantInt("BindFlagShaderResource", 8),
    hxScriptConstantInt("BindFlagRenderTarget", 32),
    hxScriptConstantInt("BindFlagDepthStencil", 64),
    hxScriptConstantInt("BindFlagUnorderAccess", 128),
    hxScriptConstantInt("DepthStencilViewFlagReadOnlyDepth", 1),
    hxScriptConstantInt("DepthStencilViewFlagReadOnlyStencil", 2),
    hxScriptConstantInt("FilterMinMagMipPoint", 0),
    hxScriptConstantInt("FilterMinMagPointMipLinear", 1),
    hxScriptConstantInt("FilterMinPointMagLinearMipPoint", 4),
    hxScriptConstantInt("FilterMinPointMagMipLinear", 5),
    hxScriptConstantInt("FilterMinLinearMagMipPoint", 16),
    hxScriptConstantInt("FilterMinLinearMagPointMipLinear", 17),
    hxScriptConstantInt("FilterMinMagLinearMipPoint", 20),
    hxScriptConstantInt("FilterMinMagMipLinear", 21),
    hxScriptConstantInt("TextureAddressModeWrap", 1),
    hxScriptConstantInt("TextureAddressModeMirror", 2),
    hxScriptConstantInt("TextureAddressModeClamp", 3),
    hxScriptConstantInt("TextureAddressModeBorder", 4),
    hxScriptConstantInt("TextureAddressModeMirrorOnce", 5),
    hxScriptConstantInt("SwapChainAllowModeSwitch", 2),
    hxScriptConstantInt("RendererTypeForward", RendererTypeForward),
    hxScriptConstantInt("RenderLayerFlagCreateDepthBuffer", RenderLayerFlagCreateDepthBuffer),
    hxScriptConstantInt("RenderLayerFlagCreateOffScreenScene", RenderLayerFlagCreateOffScreenScene),
    hxScriptConstantInt("RenderLayerFlagCreatePostProcess", RenderLayerFlagCreatePostProcess),
};
// The count check makes an added or dropped constant a compile error until the number is changed
// too.
static_assert(sizeof kConstants / sizeof kConstants[0] == 34);

// Four destroy names map to the one releaseDeviceObject native; the other entries each name their
// own function.
const hxScriptFunction kFunctions[] = {
    {"createSwapChain", hxScriptFn<createSwapChain>},
    {"destroySwapChain", hxScriptFn<destroySwapChain>},
    {"swapChainGetBackBuffer", hxScriptFn<swapChainGetBackBuffer>},
    {"swapChainResizeBuffer", hxScriptFn<swapChainResizeBuffer>},
    {"swapChainPresent", hxScriptFn<swapChainPresent>},
    {"createRenderer", hxScriptFn<createRenderer>},
    {"destroyRenderer", hxScriptFn<destroyRenderer>},
    {"rendererGetIsWireFrame", hxScriptFn<rendererGetIsWireFrame>},
    {"rendererSetIsWireFrame", hxScriptFn<rendererSetIsWireFrame>},
    {"createRenderLayer", hxScriptFn<bindCreateRenderLayer>},
    {"destroyRenderLayer", hxScriptFn<bindDestroyRenderLayer>},
    {"resizeRenderLayer", hxScriptFn<bindResizeRenderLayer>},
    {"createRenderView", hxScriptFn<bindCreateRenderView>},
    {"destroyRenderView", hxScriptFn<bindDestroyRenderView>},
    {"createDefaultPostProcessGraphForRenderLayer", hxScriptFn<createDefaultPostProcessGraphForRenderLayer>},
    {"createRenderTargetView2D", hxScriptFn<createRenderTargetView2D>},
    {"destroyRenderTargetView", hxScriptFn<releaseDeviceObject>},
    {"createTexture2D", hxScriptFn<createTexture2D>},
    {"destroyTexture2D", hxScriptFn<releaseDeviceObject>},
    {"createDepthStencilView2D", hxScriptFn<createDepthStencilView2D>},
    {"destroyDepthStencilView2D", hxScriptFn<releaseDeviceObject>},
    {"createShaderResourceView2D", hxScriptFn<createShaderResourceView2D>},
    {"destroyShaderResourceView", hxScriptFn<releaseDeviceObject>},
    {"flushRenderCommands", hxScriptFn<flushRenderCommands>},
    {"clearColor", hxScriptFn<bindClearColor>},
    {"clearDepthStencil", hxScriptFn<bindClearDepthStencil>},
    {"createCamera", hxScriptFn<createCamera>},
    {"destroyCamera", hxScriptFn<destroyCamera>},
    {"setRenderView", hxScriptFn<bindSetRenderView>},
    {"beginAdd", hxScriptFn<bindBeginAdd>},
    {"endAdd", hxScriptFn<bindEndAdd>},
    {"addScene", hxScriptFn<bindAddScene>},
    {"beginRender", hxScriptFn<bindBeginRender>},
    {"endRender", hxScriptFn<bindEndRender>},
    {"beginRenderLayer", hxScriptFn<bindBeginRenderLayer>},
    {"endRenderLayer", hxScriptFn<bindEndRenderLayer>},
    {"render", hxScriptFn<bindRender>},
};
// As with the constants, adding or removing a function fails to compile until this count and the
// fallback table agree.
static_assert(sizeof kFunctions / sizeof kFunctions[0] == 37);
const hxScriptClassDesc kGfxEngine =
    hxScriptClassOf("GfxEngine", kFunctions, kConstants, hxScriptClassDesc::ConstantsFirst);

// Each entry names the value a function gives when its objects are refused: null for creators,
// false for the two boolean queries, none for the rest.
const hxScriptFallback kFallbacks[] = {
    {"createSwapChain", "null"},
    {"destroySwapChain", "none"},
    {"swapChainGetBackBuffer", "null"},
    {"swapChainResizeBuffer", "none"},
    {"swapChainPresent", "false"},
    {"createRenderer", "null"},
    {"destroyRenderer", "none"},
    {"rendererGetIsWireFrame", "false"},
    {"rendererSetIsWireFrame", "none"},
    {"createRenderLayer", "null"},
    {"destroyRenderLayer", "none"},
    {"resizeRenderLayer", "none"},
    {"createRenderView", "null"},
    {"destroyRenderView", "none"},
    {"createDefaultPostProcessGraphForRenderLayer", "none"},
    {"createRenderTargetView2D", "null"},
    {"destroyRenderTargetView", "none"},
    {"createTexture2D", "null"},
    {"destroyTexture2D", "none"},
    {"createDepthStencilView2D", "null"},
    {"destroyDepthStencilView2D", "none"},
    {"createShaderResourceView2D", "null"},
    {"destroyShaderResourceView", "none"},
    {"flushRenderCommands", "none"},
    {"clearColor", "none"},
    {"clearDepthStencil", "none"},
    {"createCamera", "null"},
    {"destroyCamera", "none"},
    {"setRenderView", "none"},
    {"beginAdd", "none"},
    {"endAdd", "none"},
    {"addScene", "none"},
    {"beginRender", "none"},
    {"endRender", "none"},
    {"beginRenderLayer", "none"},
    {"endRenderLayer", "none"},
    {"render", "none"},
};
// Only the counts are compared; a fallback whose name does not match a function still compiles.
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

// The table's length is written through count, then the table itself is returned.
const hxScriptFallback* hxScriptGfxEngineFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindGfxEngineCreate(hxScriptEngine* host) {
  // The class is built from the description above, with its constants and functions.
  return hxScriptNewBinder<hxScriptTableClass>(host, &kGfxEngine);
}
