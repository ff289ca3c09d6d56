// The animation components' module: it starts nothing of its own, registers the component
// types of this folder with the entity manager (AnimLayers, AnimRootMotion, AnimTreeRootMotion
// and SkeletalMesh) and gives every world its sequence player. The shell lists it behind the
// animation engine, so the types exist only when that engine started.
#pragma once
#include "engine/core/engine_module.h"

extern const hxEngineModule hxAnimComponentsModule;
