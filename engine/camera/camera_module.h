// The camera module: it has no start-up step of its own; it gives every world its camera
// blender, the entity manager the camera component types (Camera, CameraFollowController,
// CameraRail) and the world manager the level overrides that reach them.
#pragma once
#include "engine/core/engine_module.h"

extern const hxEngineModule hxCameraModule;
