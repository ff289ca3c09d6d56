// The operations a game world calls on its camera blender. The camera library registers them in
// the world-system table (engine/framework/world_systems.h); without them a world has no
// blender and its camera tracks move no camera.
#pragma once
#include <cstdint>

#include "engine/core/math.h"

struct hxGameWorld;
struct hxGameCameraBlender;
struct hxGfxCamera;

// What a blender's ray query reports.
struct hxCameraRayResult {
  Vector3 point;
  Vector3 normal;
  uint32_t hit;  // 1 when something was hit
};

// Answers a blender's ray query from from to to; user is the world.
typedef void (*hxCameraRayQuery)(hxCameraRayResult* out, const Vector3& from, const Vector3& to, void* user);
// Evaluates a camera source into camera.
typedef void (*hxCameraSourceFunction)(void* user, hxGfxCamera* camera);

struct hxWorldCameraBlenderOps {
  // A blender with its pool of three camera entries free and its defaults; null when it cannot
  // be made.
  hxGameCameraBlender* (*create)(hxGameWorld* world);
  // Clears its stacks and pool and frees it.
  void (*destroy)(hxGameWorld* world, hxGameCameraBlender* blender);
  void (*setRayQuery)(hxGameCameraBlender* blender, hxCameraRayQuery query, void* user);
  // Once per world update with the frame's scaled time.
  void (*update)(hxGameCameraBlender* blender, float dt);
  // Adds a source that blends in over blendTime (1 s when 0).
  void (*addCameraSource)(hxGameCameraBlender* blender, float blendTime, hxCameraSourceFunction evaluate,
                          void* user);
  // Fades the source out over blendTime, or removes it at once when blendTime is 0.
  void (*removeCameraSource)(hxGameCameraBlender* blender, float blendTime, hxCameraSourceFunction evaluate,
                             void* user);
};
