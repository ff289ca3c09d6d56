// The UI library's modules. The font module's start-up fills the engine's font manager (its
// table, texture, shaders, program and input layout) and sets the record's fontManager; the menu
// module's makes the engine menu manager over the menu region and sets menuManager; the UI
// module's makes the engine's UI context (its heap over the UI region, the font shaders, input
// layout and program, the graphics engine and the font manager of the record) and sets
// uiContext. Each shutdown releases what its start-up made. A menu manager or UI context that
// cannot be made is logged and start-up goes on without it.
#pragma once
#include "engine/core/engine_module.h"

extern const hxEngineModule hxFontModule;
extern const hxEngineModule hxMenuModule;
extern const hxEngineModule hxUIModule;
