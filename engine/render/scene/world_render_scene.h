// The operations a game world calls on its render scene. The scene library registers them in
// the world-system table (engine/framework/world_systems.h); without them a world has no scene.
#pragma once

struct hxGameWorld;
struct hxRenderScene;

struct hxWorldRenderSceneOps {
  // hxGfxEngine::createScene for the world; null when it cannot be made.
  hxRenderScene* (*create)(hxGameWorld* world);
  // Releases the scene's lists and light data and frees it.
  void (*destroy)(hxGameWorld* world, hxRenderScene* scene);
};
