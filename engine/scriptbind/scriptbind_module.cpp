/*
 * At start-up the module's one hook, registerScriptBinders, calls the value-class installer and
 * then the engine-class installer; its other four slots stay null.
 */
#include "engine/scriptbind/scriptbind_module.h"

#include "engine/scriptbind/engine_classes.h"
#include "engine/scriptbind/value_classes.h"

namespace {

void registerScriptBinders(hxScriptEngine*) {
  hxScriptBindInstallValueClasses();
  hxScriptBindInstallEngineClasses();
}

}  // namespace

const hxEngineModule hxScriptBindModule = {"scriptbind", nullptr, nullptr, nullptr, nullptr, registerScriptBinders};
