// hxGameEntityComponentCamera: turns its entity into a camera. It owns one hxGfxCamera from the
// graphics engine's heap A, keeps its view the inverse of the entity's world transform and its
// perspective projection in step with the window's aspect, and answers picking queries with the
// shape of a small camera icon. Used by the thread that updates its world; the render job of
// the same frame reads the camera afterwards.
#pragma once
#include "engine/framework/component.h"

struct hxComponentOverride;

// The game window's size in pixels, as the game object holds it. The shell, which owns the game
// object, registers the function that reads it; without one the aspect is 1.
typedef void (*hxCameraWindowSizeFunction)(hxGameEngineSystems* systems, uint32_t* width, uint32_t* height);
void hxCameraSetWindowSizeFunction(hxCameraWindowSizeFunction function);
// width / height of the window now; 1 without a size function or with a height of 0.
float hxCameraWindowAspect(hxGameEngineSystems* systems);

struct hxGameEntityComponentCamera : hxGameEntityComponent {
  hxGfxCamera* camera = nullptr;
  hxGameEngineSystems* systems = nullptr;  // for the window size and the heap the camera came from
  hxHeap* cameraHeap = nullptr;

  // Properties: fov (radians, horizontal), near, far.
  void init(hxGameEngineSystems* engineSystems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void release(hxGameEngineSystems* engineSystems, hxHeap* heap) override;
  void addToGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  void removeFromGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  void setWorldTransform(const Matrix4x4& world) override;
  void addToWorld(hxGameWorld* world, const Matrix4x4& transform) override;
  void viewportResized(uint32_t width, uint32_t height, float aspect) override;
  uint32_t getQueryCategory() override;
  // Whether the ray meets the icon; the distance is left unwritten.
  uint32_t rayTest(hxGfxCamera* unused, const hxRay* ray, float* outDistance) override;
  uint32_t frustumTest(const hxFrustum* frustum) override;
  uint32_t queryFlag() override;
  uint32_t getBoundingSphere(float* outSphere) override;

  hxGfxCamera* getCamera() const { return camera; }
};

// Level overrides of a Camera component: the perspective (fov in degrees, near, far, at the
// camera's current aspect) and the ten tone-map values.
void hxCameraOverridePerspective(hxGameEngineSystems* systems, hxGameEntityComponent* component,
                                 const hxComponentOverride* override);
void hxCameraOverrideToneMap(hxGameEngineSystems* systems, hxGameEntityComponent* component,
                             const hxComponentOverride* override);
