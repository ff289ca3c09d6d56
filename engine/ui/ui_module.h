// The UI library's module: its start-up step makes the engine's UI context (its heap over the
// UI region, the font shaders, input layout and program, the graphics engine and the font
// manager of the engine-systems record) and sets the record's uiContext; shutdown releases it.
// A context that cannot be made is logged and start-up goes on without one.
#pragma once
#include "engine/core/engine_module.h"

extern const hxEngineModule hxUIModule;
