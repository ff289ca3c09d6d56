// The physics module: its start-up step starts the physics engine (hxPhysicsEngine::startup over
// its one region, the physics heap, with the job system and the file system of the
// engine-systems record) and its shutdown step stops it; it gives worlds their physics worlds
// (the world-system table's physics operations), made on the running engine's heap; it registers
// the rigid-body, character and vehicle component types with the entity manager and their level override with the world
// manager.
#pragma once
#include "engine/core/engine_module.h"

extern const hxEngineModule hxPhysicsModule;
