/*
 * Keeps the renderer's camera matrices and their derived state consistent and writes them into
 * per-frame constant blocks. Each view or projection setter stores its inputs, passes whatever
 * could divide by zero through finite, and ends with updateFrustum, which rebuilds the six clip
 * planes from view x proj. The sphere tests read those planes, while the record functions compute
 * products and inverses from view and proj on demand. create and destroy pair heap placement with
 * the script registry.
 */
#include "engine/render/camera.h"

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/core/script_registry.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/shared_resources.h"

#include <cmath>
#include <new>

namespace {

// What a zero-size viewport or an empty range would make infinite or NaN becomes 0.
float finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Works entry by entry, so one bad term zeroes only itself.
Matrix4x4 finite(const Matrix4x4& m) {
  Matrix4x4 out;
  for (int i = 0; i < 16; ++i) out.m[i] = finite(m.m[i]);
  return out;
}

// Returns the first three entries of row r. In row-vector layout, rows 0 to 2 of an inverse view
// are its axes and row 3 is its position.
Vector3 row(const Matrix4x4& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

// The plane (column k of vp, scaled by sign) plus (column 3 scaled by w), normalised. A plane
// without a normal keeps nothing out.
hxPlane clipPlane(const Matrix4x4& vp, int k, float sign, float w) {
  // Points are rows here, so each clip coordinate is a column of vp. Each plane is positive
  // outside: Left is -(x + w), above 0 exactly when x < -w.
  const float* m = vp.m;
  const Vector3 n{sign * m[k] + w * m[3], sign * m[4 + k] + w * m[7], sign * m[8 + k] + w * m[11]};
  const float d = sign * m[12 + k] + w * m[15];
  const float length = std::sqrt(hxDot(n, n));
  if (!(length > 0.0f) || !std::isfinite(length)) return {{0.0f, 0.0f, 0.0f}, 0.0f};
  const float inv = 1.0f / length;
  return {n * inv, d * inv};
}

// p moved by the dual quaternion: rotated by the real part (not necessarily unit length), then
// translated by 2 x (dual x conjugate of real).
Vector3 transformByPose(const Vector3& p, const hxDualQuat& pose) {
  const hxQuaternion& q = pose.real;
  const Vector3 qv{q.x, q.y, q.z};
  // Dividing by the squared length keeps the rotation right for a real part that is not unit
  // length: a length of 2 gives scale 0.5.
  const float scale = 2.0f / (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  const Vector3 qp = hxCross(qv, p);
  const Vector3 rotated = p + (qp * q.w + hxCross(qv, qp)) * scale;
  const hxQuaternion t = hxQuaternionMultiply(pose.dual, {-q.x, -q.y, -q.z, q.w});
  return rotated + Vector3{t.x, t.y, t.z} * 2.0f;
}

}  // namespace

hxGfxCamera* hxGfxCamera::create(hxHeap* heap) {
  void* block = hxAlloc(heap, sizeof(hxGfxCamera));
  if (!block) {
    hxLogStub("camera: out of memory\n");
    return nullptr;
  }
  hxGfxCamera* camera = new (block) hxGfxCamera();
  hxScriptRegistry::add(camera, hxScriptKindCamera);
  return camera;
}

void hxGfxCamera::destroy(hxHeap* heap, hxGfxCamera* camera) {
  // A null camera is ignored.
  if (!camera) return;
  hxScriptRegistry::remove(camera, hxScriptKindCamera);
  camera->~hxGfxCamera();
  hxFree(heap, camera);
}

void hxGfxCamera::updateFrustum() {
  const Matrix4x4 vp = hxMatrix4x4Multiply(view, proj);
  frustum.planes[hxFrustum::Left] = clipPlane(vp, 0, -1.0f, -1.0f);
  frustum.planes[hxFrustum::Right] = clipPlane(vp, 0, 1.0f, -1.0f);
  frustum.planes[hxFrustum::Bottom] = clipPlane(vp, 1, -1.0f, -1.0f);
  frustum.planes[hxFrustum::Top] = clipPlane(vp, 1, 1.0f, -1.0f);
  // Near uses w 0 because clip depth starts at 0, which makes its plane -z; Far is z - w, closing
  // the 0 to 1 range.
  frustum.planes[hxFrustum::Near] = clipPlane(vp, 2, -1.0f, 0.0f);
  frustum.planes[hxFrustum::Far] = clipPlane(vp, 2, 1.0f, -1.0f);
}

void hxGfxCamera::setView(const Matrix4x4& m) {
  view = m;
  Matrix4x4 inverse = hxMatrix4x4Inverse(m);
  // A singular view on the adjugate path: take the identity, as the block path does.
  if (!hxMatrix4x4IsFinite(inverse)) inverse = hxMatrix4x4Identity();
  // Row 3 of the inverse is the eye and row 2 is the view's +z axis; the camera looks down -z, so
  // lookAt lies one unit ahead of the eye.
  eye = row(inverse, 3);
  lookAt = eye - row(inverse, 2);
  up = row(inverse, 1);
  updateFrustum();
}

void hxGfxCamera::setLookAt(const Vector3& from, const Vector3& target, const Vector3& upHint) {
  eye = from;
  lookAt = target;
  const Vector3 f = hxNormalised(target - from);
  const Vector3 s = hxNormalised(hxCross(f, upHint));
  // f is forward, s right and u up; the view's third column holds -f because view space looks down
  // -z.
  const Vector3 u = hxCross(s, f);
  up = u;
  view = {{s.x, u.x, -f.x, 0.0f,  //
           s.y, u.y, -f.y, 0.0f,  //
           s.z, u.z, -f.z, 0.0f,  //
           -hxDot(s, from), -hxDot(u, from), hxDot(f, from), 1.0f}};
  updateFrustum();
}

void hxGfxCamera::setPerspectiveProjection(float fovX, float aspectRatio, float n, float f) {
  fov = finite(fovX);
  aspect = finite(aspectRatio);
  near = finite(n);
  far = finite(f);
  // c is the horizontal scale, 1 / tan(fovX / 2), and the vertical scale is aspect x c, so fov
  // pi/2 with aspect 2 gives 1 and 2. A zero fov makes c infinite, and finite turns those entries
  // to 0.
  const float c = 1.0f / std::tan(fovX / 2.0f);
  // After division by w = -z, depth maps z = -n to 0 and z = -f to 1: with n 1 and f 101, z -1
  // gives 1.01 - 1.01 = 0.
  proj = finite(Matrix4x4{{c, 0.0f, 0.0f, 0.0f,                //
                           0.0f, aspectRatio * c, 0.0f, 0.0f,  //
                           0.0f, 0.0f, -f / (f - n), -1.0f,    //
                           0.0f, 0.0f, -n * f / (f - n), 0.0f}});
  updateFrustum();
}

void hxGfxCamera::setOffCenterProjection(float l, float r, float b, float t, float n, float f) {
  near = finite(n);
  far = finite(f);
  aspect = finite((r - l) / (t - b));
  // This is the horizontal angle the window spans at the near plane: l -1, r 1 and n 1 give pi/2.
  // The orthographic bounds are left untouched.
  fov = finite(std::atan(r / n) + std::atan(-l / n));
  proj = finite(Matrix4x4{{2.0f * n / (r - l), 0.0f, 0.0f, 0.0f,                         //
                           0.0f, 2.0f * n / (t - b), 0.0f, 0.0f,                         //
                           (r + l) / (r - l), (t + b) / (t - b), -f / (f - n), -1.0f,  //
                           0.0f, 0.0f, -n * f / (f - n), 0.0f}});
  updateFrustum();
}

void hxGfxCamera::setOrthographicProjection(float l, float r, float b, float t, float n, float f) {
  left = finite(l);
  right = finite(r);
  bottom = finite(b);
  top = finite(t);
  near = finite(n);
  far = finite(f);
  aspect = finite((r - l) / (t - b));
  fov = 0.0f;
  // Depth is linear here, with w staying 1: z = -n maps to 0 and z = -f maps to 1.
  proj = finite(Matrix4x4{{2.0f / (r - l), 0.0f, 0.0f, 0.0f,  //
                           0.0f, 2.0f / (t - b), 0.0f, 0.0f,  //
                           0.0f, 0.0f, -1.0f / (f - n), 0.0f,  //
                           -(r + l) / (r - l), -(t + b) / (t - b), -n / (f - n), 1.0f}});
  updateFrustum();
}

uint32_t hxGfxCamera::isSphereVisible(const Matrix4x4& world, const hxSphere& sphere) const {
  hxSphere placed;
  return frustum.intersectsSphere(*hxTransformSphere(&placed, sphere, world));
}

uint32_t hxGfxCamera::isSphereListVisible(const Matrix4x4& world, const hxSkinnedBounds& bounds) const {
  if (bounds.count == 0) return 0;
  // The radius world gives a unit sphere: its longest axis, the same for every joint.
  hxSphere unit;
  const float scale = hxTransformSphere(&unit, {{0.0f, 0.0f, 0.0f}, 1.0f}, world)->radius;
  for (uint32_t i = 0; i < bounds.count; ++i) {
    const hxSphere& joint = bounds.spheres[i];
    // Each joint sphere is posed by its own dual quaternion before world places it.
    const Vector3 posed = transformByPose(joint.center, bounds.poses[i]);
    if (frustum.intersectsSphere({hxTransformPoint(posed, world), joint.radius * scale})) return 1;
  }
  return 0;
}

namespace {

struct CameraBlock {
  Matrix4x4 view, proj, viewProj, viewInv, projInv, viewProjInv;
  Vector3 eye;
  float projA;
  Vector3 forward;
  float projB;
};
// The six 64-byte matrices take 384 bytes, so each Vector3-and-float pair must take 16 bytes to
// reach 416.
static_assert(sizeof(CameraBlock) == 416, "the camera block's layout");

struct ObjectBlock {
  Matrix4x4 world, worldView, worldViewProj, worldInv, worldViewInv, worldViewProjInv;
};
static_assert(sizeof(ObjectBlock) == 384, "the object block's layout");

}  // namespace

void hxGfxCamera::recordCameraConstants(const hxGfxSharedResources* shared, hxFrameAllocator* allocator,
                                        hxRenderCommandList* list) const {
  CameraBlock block;
  block.view = view;
  block.proj = proj;
  block.viewProj = hxMatrix4x4Multiply(view, proj);
  block.viewInv = hxMatrix4x4Inverse(view);
  block.projInv = hxMatrix4x4Inverse(proj);
  block.viewProjInv = hxMatrix4x4Inverse(block.viewProj);
  block.eye = eye;
  // The depth terms come from near and far: n 1 and f 101 give projA 1.01 and projB -1.01, and
  // equal near and far give 0.
  block.projA = finite(far / (far - near));
  block.forward = hxNormalised(lookAt - eye);
  block.projB = finite(-near * far / (far - near));
  hxRecordBufferWrite(&block, sizeof(block), shared->constantBuffers[hxConstantsCamera], allocator, list);
}

void hxGfxCamera::recordObjectConstants(const Matrix4x4& world, const Matrix4x4& worldInverse,
                                        const hxGfxSharedResources* shared, hxFrameAllocator* allocator,
                                        hxRenderCommandList* list) const {
  const Matrix4x4 viewProj = hxMatrix4x4Multiply(view, proj);
  ObjectBlock block;
  block.world = world;
  block.worldView = hxMatrix4x4Multiply(world, view);
  block.worldViewProj = hxMatrix4x4Multiply(world, viewProj);
  block.worldInv = worldInverse;
  // The inverse of world x view is view inverse x world inverse. The caller's worldInverse is used
  // as given, so world is never inverted here.
  block.worldViewInv = hxMatrix4x4Multiply(hxMatrix4x4Inverse(view), worldInverse);
  block.worldViewProjInv = hxMatrix4x4Multiply(hxMatrix4x4Inverse(viewProj), worldInverse);
  hxRecordBufferWrite(&block, sizeof(block), shared->constantBuffers[hxConstantsObject], allocator, list);
}
