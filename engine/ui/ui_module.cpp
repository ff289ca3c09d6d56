#include "engine/ui/ui_module.h"

#include "engine/core/engine_systems.h"
#include "engine/ui/ui_context.h"

namespace {

bool startup(const hxEngineModuleContext* context) {
  auto* ui = static_cast<hxUIContext*>(context->system);
  hxGameEngineSystems* systems = context->systems;
  if (!hxUIContext::startup(ui, systems->gfxEngine, systems->fontManager, context->regions[0].base,
                            context->regions[0].size))
    return false;
  systems->uiContext = ui;
  return true;
}

void shutdown(const hxEngineModuleContext* context) {
  hxUIContext::shutdown(context->systems->uiContext);
  context->systems->uiContext = nullptr;
}

}  // namespace

const hxEngineModule hxUIModule = {"ui", startup, shutdown, nullptr, nullptr, nullptr};
