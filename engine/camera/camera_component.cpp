/*
 * Makes an entity act as a camera and gives it a pickable icon. init takes an hxGfxCamera from the
 * graphics heap and sets its tone map and projection. setWorldTransform and addToWorld keep the
 * view as the inverse of the entity's world matrix, and addToWorld and viewportResized refresh the
 * projection's aspect. rayTest and frustumTest rebuild the icon's world-space shapes from the view
 * through Icon, so no copy of the world matrix is stored. The free override functions change the
 * camera of a component that is already initialized.
 */
#include "engine/camera/camera_component.h"

#include "engine/camera/camera_util.h"
#include "engine/core/engine_systems.h"
#include "engine/core/geometry.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/level.h"
#include "engine/render/camera.h"
#include "engine/render/frustum.h"
#include "engine/render/gfx_engine.h"

namespace {

// Set by hxCameraSetWindowSizeFunction and shared by every camera component; null means there is
// no size source.
hxCameraWindowSizeFunction gWindowSize = nullptr;

// Degrees-to-radians factor, used by the perspective override.
constexpr float kDegrees = 0.017453292f;
// Copied into each new camera's toneMap in init; hxCameraOverrideToneMap can replace it per
// camera.
constexpr float kToneMap[hxToneMapParamCount] = {1.33f, 0.571f, 0.061f, 1.92f, 0.019f,
                                                 0.396f, 11.2f, 1.0f, 0.1f, 2.0f};

// The icon in camera-local space.
constexpr Vector3 kApex{0.0f, 0.0f, 0.5f};
// The lens pyramid's base lies in the z = 0 plane, 0.4 wide and 0.4 tall, below the apex at z 0.5.
constexpr Vector3 kLensBase[4] = {{-0.2f, 0.2f, 0.0f}, {0.2f, 0.2f, 0.0f}, {-0.2f, -0.2f, 0.0f}, {0.2f, -0.2f, 0.0f}};
// (apex, Pb, Pa), (apex, Pa, Pc), (apex, Pc, Pd), (apex, Pd, Pb), (Pa, Pb, Pc), (Pc, Pb, Pd); -1 the apex.
constexpr int kLensTriangles[6][3] = {{-1, 1, 0}, {-1, 0, 2}, {-1, 2, 3}, {-1, 3, 1}, {0, 1, 2}, {2, 1, 3}};
// Half extents of the body box; Icon shifts it by kBodyOffset along z, so in camera space it spans
// z 0.25 to 1.25.
constexpr Vector3 kBodyMin{-0.2f, -0.25f, -0.5f};
constexpr Vector3 kBodyMax{0.2f, 0.25f, 0.5f};
constexpr float kBodyOffset = 0.75f;
// The reels sit at camera y 0.25 and at z 0.7 and 1.0, with radius 0.15 and a full height of 0.32.
constexpr float kReelRadius = 0.15f;
constexpr float kReelHalfHeight = 0.16f;
constexpr float kReelZ[2] = {0.7f, 1.0f};
constexpr float kReelY = 0.25f;

// The placed pieces of the icon for the camera frame w.
struct Icon {
  // lens[i + 1] holds kLensBase[i], which is what lets kLensTriangles use -1 for the apex.
  Vector3 lens[5];  // the apex, then the four base corners
  hxOrientedBox body;
  Matrix4x4 reels[2];

  // w maps camera-local points to world space; each piece goes through its local placement first,
  // then w, so the body's centre is w applied to (0, 0, 0.75).
  explicit Icon(const Matrix4x4& w) {
    lens[0] = hxTransformPoint(kApex, w);
    for (int i = 0; i < 4; ++i) lens[i + 1] = hxTransformPoint(kLensBase[i], w);
    Matrix4x4 bodyPlace = hxMatrix4x4Identity();
    bodyPlace.m[14] = kBodyOffset;
    body = {hxMatrix4x4Multiply(bodyPlace, w), kBodyMin, kBodyMax};
    for (int i = 0; i < 2; ++i) {
      // Turned 90 degrees about z: local x = camera y, local y = -camera x.
      Matrix4x4 reel = hxMatrix4x4Identity();
      reel.m[0] = 0.0f;
      reel.m[1] = 1.0f;
      reel.m[4] = -1.0f;
      reel.m[5] = 0.0f;
      // Places the reel centre in camera space before w applies.
      reel.m[13] = kReelY;
      reel.m[14] = kReelZ[i];
      reels[i] = hxMatrix4x4Multiply(reel, w);
    }
  }
};

// Precondition: component must be an hxGameEntityComponentCamera, because the cast is not checked.
hxGfxCamera* cameraOf(hxGameEntityComponent* component) {
  return static_cast<hxGameEntityComponentCamera*>(component)->camera;
}

}  // namespace

void hxCameraSetWindowSizeFunction(hxCameraWindowSizeFunction function) { gWindowSize = function; }

// Without a registered function or with null systems, width and height stay 0, and hxCameraAspect
// receives 0 by 0.
float hxCameraWindowAspect(hxGameEngineSystems* systems) {
  uint32_t width = 0, height = 0;
  if (gWindowSize && systems) gWindowSize(systems, &width, &height);
  return hxCameraAspect(width, height);
}

void hxGameEntityComponentCamera::init(hxGameEngineSystems* engineSystems, hxHeap* heap, const uint64_t* values,
                                       const uint32_t*, uint32_t count) {
  systems = engineSystems;
  // Cameras live on the graphics engine's heap A, as script cameras do; without a graphics
  // engine (tools, tests) on the component's heap.
  cameraHeap = engineSystems && engineSystems->gfxEngine ? &engineSystems->gfxEngine->heapA : heap;
  // The heap is kept in cameraHeap so that release returns the camera to the heap it came from.
  camera = hxGfxCamera::create(cameraHeap);
  // Set before the null check, so a component whose camera failed to allocate still gets its
  // priority.
  priority = PriorityVeryLow;
  if (!camera) {
    hxLogStub("camera component: no memory for its camera\n");
    return;
  }
  for (uint32_t i = 0; i < hxToneMapParamCount; ++i) camera->toneMap[i] = kToneMap[i];
  // Property slots 0, 1 and 2 are fov, near and far; the aspect is the window's at init time, and
  // later calls refresh it.
  const float fov = hxCameraPropertyF32(this, values, count, 0);
  const float near = hxCameraPropertyF32(this, values, count, 1);
  const float far = hxCameraPropertyF32(this, values, count, 2);
  camera->setPerspectiveProjection(fov, hxCameraWindowAspect(systems), near, far);
}

void hxGameEntityComponentCamera::release(hxGameEngineSystems*, hxHeap*) {
  // Nulling camera turns a later release, rayTest or frustumTest into a no-op.
  if (camera) hxGfxCamera::destroy(cameraHeap, camera);
  camera = nullptr;
}

void hxGameEntityComponentCamera::addToGameEntity(hxGameEntity* entity, hxHeap*) { entity->addTransform(); }

void hxGameEntityComponentCamera::removeFromGameEntity(hxGameEntity* entity, hxHeap*) { entity->removeTransform(); }

void hxGameEntityComponentCamera::setWorldTransform(const Matrix4x4& world) {
  // The view is the world-to-camera matrix; rayTest and frustumTest invert it to recover the world
  // matrix.
  if (camera) camera->setView(hxCameraInverse(world));
}

void hxGameEntityComponentCamera::addToWorld(hxGameWorld*, const Matrix4x4& transform) {
  if (!camera) return;
  setWorldTransform(transform);
  // Keeps the camera's current fov, near and far, which may come from an override, and only picks
  // up the window's aspect as it is now.
  camera->setPerspectiveProjection(camera->fov, hxCameraWindowAspect(systems), camera->near, camera->far);
}

void hxGameEntityComponentCamera::viewportResized(uint32_t, uint32_t, float aspect) {
  // width and height are ignored; the caller's aspect is used as given.
  if (camera) camera->setPerspectiveProjection(camera->fov, aspect, camera->near, camera->far);
}

uint32_t hxGameEntityComponentCamera::getQueryCategory() { return 1; }

uint32_t hxGameEntityComponentCamera::queryFlag() { return 0; }

uint32_t hxGameEntityComponentCamera::rayTest(hxGfxCamera*, const hxRay* ray, float*) {
  if (!camera || !ray) return 0;
  // Each query rebuilds the icon from the inverted view, so the icon matches the last
  // setWorldTransform.
  const Icon icon(hxCameraInverse(camera->view));
  uint32_t hit = 0;
  float distance = 0.0f;
  // Every shape is tested even after a hit, and each test overwrites the local distance; the
  // result is only ever 0 or 1.
  for (const auto& corners : kLensTriangles) {
    hxTriangle triangle;
    // Adding 1 maps -1 to lens[0], the apex, and 0 to 3 to the base corners, so {-1, 1, 0} becomes
    // the apex, the second corner and the first corner.
    for (int k = 0; k < 3; ++k) triangle.corners[k] = icon.lens[corners[k] + 1];
    if (ray->intersectTriangle(triangle, &distance)) hit = 1;
  }
  if (ray->intersectBox(icon.body, &distance)) hit = 1;
  for (const Matrix4x4& reel : icon.reels)
    if (ray->intersectCylinder({reel, kReelRadius, kReelHalfHeight}, &distance)) hit = 1;
  return hit;
}

uint32_t hxGameEntityComponentCamera::frustumTest(const hxFrustum* frustum) {
  if (!camera || !frustum) return 0;
  const Icon icon(hxCameraInverse(camera->view));
  // The lens counts as inside when any of its five points is inside.
  for (const Vector3& corner : icon.lens)
    if (frustum->containsPoint(corner.x, corner.y, corner.z)) return 1;
  if (frustum->intersectsOrientedBox(icon.body)) return 1;
  // Here each reel is tested as a capsule built from the same matrix, radius and half height.
  for (const Matrix4x4& reel : icon.reels)
    if (frustum->intersectsCapsule({reel, kReelRadius, kReelHalfHeight})) return 1;
  return 0;
}

// Constant and independent of the camera's state, written even when camera is null; it always
// returns 1.
uint32_t hxGameEntityComponentCamera::getBoundingSphere(float* outSphere) {
  outSphere[0] = 0.0f;
  outSphere[1] = 0.0f;
  outSphere[2] = 1.65f;
  outSphere[3] = 1.65f;
  return 1;
}

void hxCameraOverridePerspective(hxGameEngineSystems*, hxGameEntityComponent* component,
                                 const hxComponentOverride* override) {
  // The override must hold at least three floats: fov in degrees, near and far. For example, 90
  // becomes 90 × 0.017453292 ≈ 1.5708 radians.
  hxGfxCamera* camera = cameraOf(component);
  if (!camera || !hxCameraAllFinite(override->value.floats, 3, "a perspective override")) return;
  camera->setPerspectiveProjection(override->value.floats[0] * kDegrees, camera->aspect, override->value.floats[1],
                                   override->value.floats[2]);
}

void hxCameraOverrideToneMap(hxGameEngineSystems*, hxGameEntityComponent* component,
                             const hxComponentOverride* override) {
  hxGfxCamera* camera = cameraOf(component);
  // A single non-finite value rejects the whole override and leaves the camera's tone map
  // unchanged.
  if (!camera || !hxCameraAllFinite(override->value.floats, hxToneMapParamCount, "a tone-map override")) return;
  for (uint32_t i = 0; i < hxToneMapParamCount; ++i) camera->toneMap[i] = override->value.floats[i];
}
