// The worlds' animation instance lists: the world-system table's animation operations over the
// animation core's hxAnimInstanceList, each world's list made on the animation heap of the
// engine its world belongs to. The module starts nothing of its own; the shell lists it behind
// the animation engine, so worlds get lists only when that engine started. Tests install
// hxWorldAnimInstancesOps themselves.
#pragma once
#include "engine/core/engine_module.h"
#include "engine/framework/world_systems.h"

extern const hxWorldAnimInstancesOps hxWorldAnimInstances;
extern const hxEngineModule hxWorldAnimInstancesModule;
