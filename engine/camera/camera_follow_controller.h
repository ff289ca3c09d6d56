// hxGameEntityComponentCameraFollowController: makes the camera entity it sits on follow a
// target entity on a damped spring. The camera's position lives in the target's frame, lags
// when the target moves or turns and is pulled back toward a follow offset; offset and field of
// view blend from a resting set toward a second set as the target speeds up. The fixed phase
// advances and saves the spring; the interpolated phase extrapolates from the saved state for
// the moment shown. It owns nothing. Used by the thread that updates its world.
#pragma once
#include "engine/framework/component.h"

struct hxGameEntityComponentCameraFollowController : hxGameEntityComponent {
  static constexpr uint32_t kNameCapacity = 64;

  Matrix4x4 targetMatrix = {};       // the target's world transform as of the last step
  Matrix4x4 savedTargetMatrix = {};  // the same, as of the last fixed step
  char targetName[kNameCapacity] = {};
  Vector3 lookOffset = {};  // look-at point in the target's frame
  Vector3 position = {};    // camera position in the target's frame
  Vector3 savedPosition = {};
  Vector3 velocity = {};  // spring velocity in the target's frame
  Vector3 savedVelocity = {};
  Vector3 stiffness = {};
  Vector3 damping = {};  // ratios; 1 is critical
  float mass = 0.0f;
  hxGameEntity* target = nullptr;  // never cleared once found
  float blend = 0.0f;              // speed blend 0..1
  float fov = 0.0f;                // radians
  uint32_t cameraTag = 0;
  float fovA = 0.0f, fovB = 0.0f;
  float speedMin = 0.0f, speedMax = 0.0f;
  float blendRate = 0.0f;
  Vector3 offsetA = {}, offsetB = {};
  hxGfxCamera* camera = nullptr;  // of the owner's camera component; null until found
  bool cameraSearched = false;

  // Properties: target name, camera tag, look offset (3), offset A (3), offset B (3),
  // stiffness (3), damping ratios (3), mass, fov A and B in degrees, speedMin, speedMax,
  // blend rate.
  void init(hxGameEngineSystems* engineSystems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void addToGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  void removeFromGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  void addToWorld(hxGameWorld* world, const Matrix4x4& transform) override;
  void postPhysicsUpdate(hxTimer* timer, hxGfxCamera* unused) override;
  void postUpdate(hxTimer* timer, hxGfxCamera* unused) override;
  void postInterpolatedPhysicsUpdate(hxTimer* timer, hxGfxCamera* unused, float step) override;
  // Back to offset A at rest, placed at once, blend 0; the fov keeps its value until the next step.
  void reset() override;

  // Advances the spring by dt toward the target now at world matrix t. A dt of 0 or below only
  // re-expresses the position in t's frame.
  void step(const Matrix4x4& t, float dt);
  // Writes the camera pose as the owner's world transform and the projection with this fov.
  void applyCamera();
};
