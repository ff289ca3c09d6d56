// The render scene's module: its start-up step hands the graphics engine the forward renderer's
// drawing operations (hxRegisterForwardRenderer); it gives worlds their render scenes (the
// world-system table's render-scene operations and the sequences' light-colour target) and
// registers the render component types (meshes, lights, probes, cells, locators, lines) with
// their level overrides.
#pragma once
#include "engine/core/engine_module.h"

extern const hxEngineModule hxRenderSceneModule;
