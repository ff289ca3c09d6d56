// GfxRenderLayer: a render layer's viewport (x, y, width, height, minimum and maximum depth),
// read as numbers or as a pointer into the layer itself, which shows later resizes and lives
// until the layer is destroyed. Without a layer each function gives its fallback, logged.
#include "engine/render/scene/render_layer.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

const hxGfxRenderLayer* layerOf(hxScriptUserData layer, const char* function) {
  return hxScriptNativeObject<hxGfxRenderLayer>(layer, "GfxRenderLayer", function, "a render layer");
}

// Six floats are pushed in the order x, y, width, height, minimum depth, maximum depth, and 6
// tells Lua how many results there are.
int getViewport(lua_State* L, hxScriptUserData layer) {
  const hxGfxRenderLayer* l = layerOf(layer, "getViewport");
  // No layer pushes nothing and returns 0, so the script gets no values, matching the "none"
  // fallback.
  if (!l) return 0;
  const hxGpuViewport& v = l->viewport;
  for (float value : {v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth}) hxScriptBinding::push(L, value);
  return 6;
}

const hxGpuViewport* getViewportPtr(hxScriptUserData layer) {
  const hxGfxRenderLayer* l = layerOf(layer, "getViewportPtr");
  // The pointer is into the layer's own viewport field, not a copy.
  return l ? &l->viewport : nullptr;
}

// One function per viewport field, chosen by member pointer; all six share one log name.
template <float hxGpuViewport::*Field>
float field(hxScriptUserData layer) {
  const hxGfxRenderLayer* l = layerOf(layer, "getViewport* (a number)");
  // A missing layer reads as 0, matching the "0" fallbacks.
  return l ? l->viewport.*Field : 0.0f;
}

const hxScriptFunction kFunctions[] = {
    {"getViewport", hxScriptFn<getViewport>},
    {"getViewportPtr", hxScriptFn<getViewportPtr>},
    {"getViewportX", hxScriptFn<field<&hxGpuViewport::x>>},
    {"getViewportY", hxScriptFn<field<&hxGpuViewport::y>>},
    {"getViewportWidth", hxScriptFn<field<&hxGpuViewport::width>>},
    {"getViewportHeight", hxScriptFn<field<&hxGpuViewport::height>>},
    {"getViewportMinDepth", hxScriptFn<field<&hxGpuViewport::minDepth>>},
    {"getViewportMaxDepth", hxScriptFn<field<&hxGpuViewport::maxDepth>>},
};
const hxScriptClassDesc kGfxRenderLayer = hxScriptClassOf("GfxRenderLayer", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"getViewport", "none"},
    {"getViewportPtr", "null"},
    {"getViewportX", "0"},
    {"getViewportY", "0"},
    {"getViewportWidth", "0"},
    {"getViewportHeight", "0"},
    {"getViewportMinDepth", "0"},
    {"getViewportMaxDepth", "0"},
};
// Only the counts are checked; the names are not compared.
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

// The table's length is written through count, then the table is returned.
const hxScriptFallback* hxScriptGfxRenderLayerFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindGfxRenderLayerCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kGfxRenderLayer);
}
