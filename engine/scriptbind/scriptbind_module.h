// The script bindings' module: it starts nothing of its own; it tells the script host to bind
// the value classes (Vector3, Matrix4x4 and their Perm forms) when it starts, and the engine's
// script classes (engine_classes.h) when start-up registers them.
#pragma once
#include "engine/core/engine_module.h"

extern const hxEngineModule hxScriptBindModule;
