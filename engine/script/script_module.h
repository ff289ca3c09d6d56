// The script host's module: its start-up step starts the Lua host (hxScriptEngine::init with the
// job system and the file system of the engine-systems record and one region, the script
// region); shutdown releases it. Worlds get their coroutine wait lists from the host. Its
// component constructors are the Script and BehaviorTree components.
//
// The behaviour-tree manager's module, started just before the host: a heap of its own over the
// behaviour-tree region, the file system, the built-in node types and the seed 1. It is not
// required: a heap that cannot be made is logged and leaves the engine without behaviour trees.
// Shutdown frees both caches' entries (the trees and layouts go with the heap), empties the type
// arrays and destroys the heap.
//
// The component-factory chain's module, started right after the game heap: the chain's heap over
// its region, and the chain installed as the entity manager's factory for the types the engine
// does not know (until the game installs its own). Not required: a heap that cannot be made is
// logged and leaves the manager without that factory. Shutdown releases the list and the heap.
#pragma once
#include "engine/core/engine_module.h"

extern const hxEngineModule hxScriptModule;
extern const hxEngineModule hxBehaviorTreeModule;
extern const hxEngineModule hxComponentFactoryChainModule;
