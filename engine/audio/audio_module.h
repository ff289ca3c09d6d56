// The audio library's module: its start-up step makes the audio manager's two heaps over the
// audio regions and starts the device on the audio worker, waiting for it (a device that does
// not start leaves the game silent; only a heap that cannot be made fails the step). Shutdown
// has two steps: an early flush of the queued commands, before the game and its states are
// released, and the manager's shutdown, which stops the device on the audio worker and frees
// everything on the audio heaps. It gives every world its emitter set, registers the two audio
// emitter components, and fills the sequence target that plays and pauses an AudioEmitter.
#pragma once
#include "engine/core/engine_module.h"

extern const hxEngineModule hxAudioModule;
// Shutdown only: flushes the audio commands.
extern const hxEngineModule hxAudioFlushModule;
