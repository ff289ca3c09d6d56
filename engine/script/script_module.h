// The script host's module: its start-up step starts the Lua host (hxScriptEngine::init with the
// job system and the file system of the engine-systems record and one region, the script
// region); shutdown releases it. Worlds get their coroutine wait lists from the host.
#pragma once
#include "engine/core/engine_module.h"

extern const hxEngineModule hxScriptModule;
