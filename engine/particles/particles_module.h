// The particles library's module: its start-up step lays the effects heap over its region and
// starts the effect manager (input layouts, shaders, programs) with the graphics engine, the
// animation engine, the job system and the file system; its shutdown step shuts the manager
// down and destroys the heap. It registers the ParticleEffectInfo and ParticleEffect components,
// each world's particle system (made on the effects heap, updated once per frame, reset and
// destroyed with the world) and the particles on/off entry of the sequence targets.
#pragma once
#include "engine/core/engine_module.h"

extern const hxEngineModule hxParticlesModule;
