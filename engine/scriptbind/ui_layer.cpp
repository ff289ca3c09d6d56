// UILayer: finds an item of a layer by its four-character tag (the layer's whole list, parented
// items included). No match, a tag that is no string or a null layer gives the null light
// userdata, not nil (scripts test it with isNull); the last two are logged.
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "engine/ui/ui_context.h"

namespace {

hxUIItem* getItem(hxScriptUserData l, const char* tag) {
  const hxUILayer* layer = hxScriptNativeObject<hxUILayer>(l, "UILayer", "getItem", "a layer");
  if (!layer) return nullptr;
  if (!tag) {
    hxLogStub("script: UILayer.getItem without a tag\n");
    return nullptr;
  }
  return hxUILayer::getItem(layer, hxFourCC(tag));
}

const hxScriptFunction kFunctions[] = {
    {"getItem", hxScriptFn<getItem>},
};
const hxScriptClassDesc kLayer = hxScriptClassOf("UILayer", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"getItem", "null"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

const hxScriptFallback* hxScriptUILayerFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindUILayerCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kLayer);
}
