// UIItemAnalogStick: the value of an on-screen stick item, each axis in [-1, 1]. A null item or
// an item of another kind gives 0, logged.
#include "engine/core/log.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "engine/ui/ui_kinds.h"

namespace {

// One template serves both axes: the member pointer picks x or y of the stick's value, so
// getStickValueY reads value.y.
template <float hxUIPoint::*Axis>
float getValue(hxScriptUserData i) {
  const hxUIItem* item = hxScriptNativeObject<hxUIItem>(i, "UIItemAnalogStick", "getStickValue*", "an item");
  if (!item) return 0.0f;
  // The item's function table tells its kind; only an item whose table is the analog-stick table
  // reaches the cast below, and any other item logs and gives 0.
  if (item->table != &hxUIItemAnalogStickTable) {
    hxLogStub("script: UIItemAnalogStick.getStickValue* on an item that is no stick\n");
    return 0.0f;
  }
  return reinterpret_cast<const hxUIItemAnalogStick*>(item)->value.*Axis;
}

const hxScriptFunction kFunctions[] = {
    {"getStickValueX", hxScriptFn<getValue<&hxUIPoint::x>>},
    {"getStickValueY", hxScriptFn<getValue<&hxUIPoint::y>>},
};
const hxScriptClassDesc kStick = hxScriptClassOf("UIItemAnalogStick", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"getStickValueX", "0"},
    {"getStickValueY", "0"},
};
// Fails to compile if a function lacks its fallback row, keeping the two tables the same length.
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

const hxScriptFallback* hxScriptUIItemAnalogStickFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindUIItemAnalogStickCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kStick);
}
