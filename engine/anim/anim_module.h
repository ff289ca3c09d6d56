// The animation core's module: its start-up step starts the animation engine (the animation
// heap over its first region, the pose scratch stack over its second, the caches on the heap
// with the file system and the job system of the engine-systems record) and sets the record's
// animEngine; shutdown forgets the caches' entries, destroys the heap and clears the member.
// The engine runs without animation when the heap cannot be made.
#pragma once
#include "engine/core/engine_module.h"

extern const hxEngineModule hxAnimModule;
