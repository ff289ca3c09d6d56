// UIItemButton: the state of a button or toggle button item: its down flags and, for the three
// "just" queries, the item's input flag too. A null item or an item of another kind gives
// false, logged.
#include "engine/core/log.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "engine/ui/ui_kinds.h"

namespace {

template <bool (*Query)(const hxUIItem*)>
bool query(hxScriptUserData i) {
  const hxUIItem* item = hxScriptNativeObject<hxUIItem>(i, "UIItemButton", "is*", "an item");
  if (!item) return false;
  if (item->table != &hxUIItemButtonTable && item->table != &hxUIItemImageButtonTable) {
    hxLogStub("script: UIItemButton.is* on an item that is no button\n");
    return false;
  }
  return Query(item);
}

const hxScriptFunction kFunctions[] = {
    {"isDown", hxScriptFn<query<hxUIItemButton::isDown>>},
    {"isJustUp", hxScriptFn<query<hxUIItemButton::isJustUp>>},
    {"isJustDown", hxScriptFn<query<hxUIItemButton::isJustDown>>},
    {"isJustRelease", hxScriptFn<query<hxUIItemButton::isJustRelease>>},
};
const hxScriptClassDesc kButton = hxScriptClassOf("UIItemButton", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"isDown", "false"},
    {"isJustUp", "false"},
    {"isJustDown", "false"},
    {"isJustRelease", "false"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

const hxScriptFallback* hxScriptUIItemButtonFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindUIItemButtonCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kButton);
}
