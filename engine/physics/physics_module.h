// The physics module: its start-up step starts the physics engine (hxPhysicsEngine::startup over
// its one region, the physics heap, with the job system and the file system of the
// engine-systems record) and its shutdown step stops it; it gives worlds their physics worlds
// (the world-system table's physics operations), made on the running engine's heap; it registers
// the physics component types (rigid bodies, characters, vehicles, trigger regions, moving
// platforms, collision shapes) with the entity manager and their level overrides with the world
// manager.
#pragma once
#include "engine/core/engine_module.h"

extern const hxEngineModule hxPhysicsModule;
