// UIGroup: a UI group's layers, read from the group's layer list. An index outside the list, or
// a null group, gives the fallbacks, logged.
#include "engine/core/log.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "engine/ui/ui_context.h"

namespace {

// Resolves the script argument to a live group, or gives null after logging with the function's
// name; both functions here start with it.
hxUIGroup* groupOf(hxScriptUserData g, const char* function) {
  return hxScriptNativeObject<hxUIGroup>(g, "UIGroup", function, "a group");
}

// The count's low 32 bits, signed.
int32_t getNumLayer(hxScriptUserData g) {
  const hxUIGroup* group = groupOf(g, "getNumLayer");
  return group ? int32_t(uint32_t(group->layers.size)) : 0;
}

hxUILayer* getLayer(hxScriptUserData g, int32_t index) {
  const hxUIGroup* group = groupOf(g, "getLayer");
  if (!group) return nullptr;
  // The sign is checked first, so a negative index never reaches the unsigned compare, and
  // widening to 64 bits compares against the full size: index 3 in a two-layer group logs and
  // gives null.
  if (index < 0 || uint64_t(index) >= group->layers.size) {
    hxLogStub("script: UIGroup.getLayer: layer %d outside the group's %llu\n", index,
              static_cast<unsigned long long>(group->layers.size));
    return nullptr;
  }
  return group->layers[uint32_t(index)];
}

const hxScriptFunction kFunctions[] = {
    {"getNumLayer", hxScriptFn<getNumLayer>},
    {"getLayer", hxScriptFn<getLayer>},
};
const hxScriptClassDesc kGroup = hxScriptClassOf("UIGroup", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"getNumLayer", "0"},
    {"getLayer", "null"},
};
// One fallback row per script function; adding a function without its row fails to compile.
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

// Hands out the fallback rows and writes their count, 2, through count.
const hxScriptFallback* hxScriptUIGroupFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindUIGroupCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kGroup);
}
