// The render scene's module: it starts nothing of its own; it gives worlds their render scenes
// (the world-system table's render-scene operations) and registers the Mesh and OffsetedMesh
// component types with the mesh light-map override.
#pragma once
#include "engine/core/engine_module.h"

extern const hxEngineModule hxRenderSceneModule;
