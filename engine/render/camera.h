// hxGfxCamera: the renderer's camera. A view and a projection matrix, the frustum planes derived
// from view x proj (every setter rebuilds them), the eye, look-at point and up vector, the
// projection parameters and the filmic tone-map parameters the frame constants carry. Row
// vectors (p' = p x M), right-handed view space looking down -z, clip depth 0 (near) to 1 (far).
// A degenerate input (a zero-size viewport, an empty depth range, coincident eye and target)
// leaves finite values: what would divide by zero becomes 0. The owner allocates it (script
// cameras come from the graphics engine's heap); one thread at a time.
#pragma once
#include <cstdint>

#include "engine/core/math.h"
#include "engine/render/frustum.h"

struct hxFrameAllocator;
struct hxGfxSharedResources;
struct hxHeap;
struct hxRenderCommandList;

// Joint spheres of a skinned mesh and the poses that place them: count spheres in joint space
// and count joint poses.
struct hxSkinnedBounds {
  uint32_t count;
  const hxSphere* spheres;
  const hxDualQuat* poses;
};

// The tone-map parameters in the order the script's setToneMapParam takes them.
enum hxToneMapParam : uint32_t {
  hxToneMapA,
  hxToneMapB,
  hxToneMapC,
  hxToneMapD,
  hxToneMapE,
  hxToneMapF,
  hxToneMapW,
  hxToneMapExposure,
  hxToneMapBloomScale,
  hxToneMapBloomThreshold,
  hxToneMapParamCount
};

struct hxGfxCamera {
  Matrix4x4 view = {};  // world to view
  Matrix4x4 proj = {};  // view to clip
  hxFrustum frustum = {};
  Vector3 eye = {};
  Vector3 lookAt = {};
  Vector3 up = {};
  float near = 0.0f;
  float far = 0.0f;
  float aspect = 0.0f;  // width / height
  float fov = 0.0f;     // horizontal, radians; 0 marks an orthographic projection
  float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;  // of the last orthographic projection
  float toneMap[hxToneMapParamCount] = {1.33f, 0.571f, 0.061f, 1.92f, 0.019f, 0.396f, 11.2f, 1.0f, 0.1f, 2.0f};

  // A camera from heap with only the tone-map defaults set; null when the heap is exhausted.
  static hxGfxCamera* create(hxHeap* heap);
  static void destroy(hxHeap* heap, hxGfxCamera* camera);

  // Stores the view and derives eye, look-at and up from its inverse (the identity's when the
  // view cannot be inverted).
  void setView(const Matrix4x4& view);
  void setLookAt(const Vector3& eye, const Vector3& target, const Vector3& up);
  // fov is the horizontal angle in radians; aspect = width / height.
  void setPerspectiveProjection(float fov, float aspect, float near, float far);
  void setOffCenterProjection(float left, float right, float bottom, float top, float near, float far);
  void setOrthographicProjection(float left, float right, float bottom, float top, float near, float far);

  // 1 unless the sphere (in the space world places) lies wholly outside some frustum plane; a
  // sphere exactly its radius beyond a plane is visible.
  uint32_t isSphereVisible(const Matrix4x4& world, const hxSphere& sphere) const;
  // 1 as soon as one joint sphere, placed by its pose and then by world, is visible; 0 when none
  // is or there are none.
  uint32_t isSphereListVisible(const Matrix4x4& world, const hxSkinnedBounds& bounds) const;

  // Rebuilds the planes from view x proj; every setter ends with it.
  void updateFrustum();

  // Record the camera block (view, projection, their product and the three inverses, eye,
  // forward direction and depth terms) and the object block of a world matrix and its inverse
  // into the shared constant blocks, on the recording side.
  void recordCameraConstants(const hxGfxSharedResources* shared, hxFrameAllocator* allocator,
                             hxRenderCommandList* list) const;
  void recordObjectConstants(const Matrix4x4& world, const Matrix4x4& worldInverse, const hxGfxSharedResources* shared,
                             hxFrameAllocator* allocator, hxRenderCommandList* list) const;
};
