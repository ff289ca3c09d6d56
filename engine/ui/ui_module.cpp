/*
 * Defines three engine modules (fonts, menu and UI), each a start-up and shutdown pair that builds
 * its system in place in the memory the module context passes as system, then publishes it in the
 * shared systems record. The menu and UI start-ups read fontManager from that record, so the font
 * module must start before either. Each shutdown releases its system and clears the record's
 * pointer.
 */
#include "engine/ui/ui_module.h"

#include "engine/core/engine_systems.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/menu.h"
#include "engine/ui/ui_context.h"

namespace {

bool startFonts(const hxEngineModuleContext* context) {
  auto* fonts = static_cast<hxFontManager*>(context->system);
  hxFontManager::init(fonts, context->systems->gfxEngine);
  context->systems->fontManager = fonts;
  return true;
}

void shutdownFonts(const hxEngineModuleContext* context) {
  hxFontManager::release(context->systems->fontManager);
  context->systems->fontManager = nullptr;
}

bool startMenu(const hxEngineModuleContext* context) {
  auto* menus = static_cast<hxMenuManager*>(context->system);
  hxGameEngineSystems* systems = context->systems;
  // The menu manager takes the context's first region as its memory, alongside the input, graphics
  // and font systems already in the record.
  if (!hxMenuManager::startup(menus, systems->inputSystem, systems->gfxEngine, systems->fontManager,
                              context->regions[0].base, context->regions[0].size))
    return false;
  // The pointer is published only after a successful start-up, so a failure leaves menuManager
  // untouched.
  systems->menuManager = menus;
  return true;
}

void shutdownMenu(const hxEngineModuleContext* context) {
  hxMenuManager::shutdown(context->systems->menuManager);
  // Clearing the pointer keeps later readers of the record from reaching a released manager.
  context->systems->menuManager = nullptr;
}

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

// The three trailing null entries are hooks none of these modules supply.
const hxEngineModule hxFontModule = {"fonts", startFonts, shutdownFonts, nullptr, nullptr, nullptr};
const hxEngineModule hxMenuModule = {"menu", startMenu, shutdownMenu, nullptr, nullptr, nullptr};
const hxEngineModule hxUIModule = {"ui", startup, shutdown, nullptr, nullptr, nullptr};
