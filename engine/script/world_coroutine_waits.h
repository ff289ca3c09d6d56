// The script host's implementation of the operations a game world calls on its coroutine wait
// list (hxWorldCoroutineWaitsOps, engine/framework/world_systems.h), which start-up registers in
// the world-system table. Without them a world has no wait list.
#pragma once
#include "engine/framework/world_systems.h"

extern const hxWorldCoroutineWaitsOps hxScriptWorldCoroutineWaits;
