// The renderer's module: its start-up step starts the graphics engine (hxGfxEngine::init with
// the job system and the file system of the engine-systems record, the configured renderer mode
// and three regions, in this order: heap A, heap B, the frame allocators' region), sends the
// device's messages to the engine's log and lets the device show its back buffers in the window;
// shutdown undoes all three.
#pragma once
#include "engine/core/engine_module.h"

extern const hxEngineModule hxRenderModule;
