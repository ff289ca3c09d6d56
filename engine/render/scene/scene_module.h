// The render scene's module: it starts nothing of its own; it gives worlds their render scenes
// (the world-system table's render-scene operations).
#pragma once
#include "engine/core/engine_module.h"

extern const hxEngineModule hxRenderSceneModule;
