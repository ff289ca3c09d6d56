// GfxCamera: scripts set up and query a render camera. The setters forward to the camera's own
// operations (the field of view arrives in degrees and is stored in radians); setToneMapParam
// writes the ten tone-map values in order. Matrix and vector getters return a new pool entry per
// call. Degenerate cameras give what the arithmetic gives (a singular view inverts to non-finite
// elements on the cofactor path, a forward of coincident points is NaN): values handed to the
// script, as the Matrix4x4 and Vector3 classes hand theirs. Without a camera each function gives
// its fallback (kFallbacks), logged.
#include <cmath>

#include "engine/render/camera.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

constexpr float kDegToRad = 0.017453292f;

hxGfxCamera* cameraOf(hxScriptUserData camera, const char* function) {
  return hxScriptNativeObject<hxGfxCamera>(camera, "GfxCamera", function, "a camera");
}

void setView(hxScriptUserData c, const Matrix4x4* view) {
  if (hxGfxCamera* camera = cameraOf(c, "setView")) camera->setView(*view);
}

void setLookAt(hxScriptUserData c, const Vector3* eye, const Vector3* target, const Vector3* up) {
  if (hxGfxCamera* camera = cameraOf(c, "setLookAt")) camera->setLookAt(*eye, *target, *up);
}

void setPerspectiveProjection(hxScriptUserData c, float degrees, float aspect, float near, float far) {
  if (hxGfxCamera* camera = cameraOf(c, "setPerspectiveProjection"))
    camera->setPerspectiveProjection(degrees * kDegToRad, aspect, near, far);
}

void setOrthographicProjection(hxScriptUserData c, float left, float right, float bottom, float top, float near,
                               float far) {
  if (hxGfxCamera* camera = cameraOf(c, "setOrthographicProjection"))
    camera->setOrthographicProjection(left, right, bottom, top, near, far);
}

void setToneMapParam(hxScriptUserData c, float a, float b, float cc, float d, float e, float f, float w,
                     float exposure, float bloomScale, float bloomThreshold) {
  hxGfxCamera* camera = cameraOf(c, "setToneMapParam");
  if (!camera) return;
  const float values[hxToneMapParamCount] = {a, b, cc, d, e, f, w, exposure, bloomScale, bloomThreshold};
  for (uint32_t i = 0; i < hxToneMapParamCount; ++i) camera->toneMap[i] = values[i];
}

// Matrices: the camera's own, their product (view first) and the three inverses.
enum MatrixOf { View, Proj, ViewProj };
template <MatrixOf M, bool Inverse>
Matrix4x4 matrix(hxScriptUserData c) {
  const hxGfxCamera* camera = cameraOf(c, "get* (a matrix)");
  if (!camera) return hxMatrix4x4Identity();
  const Matrix4x4 m = M == View ? camera->view : M == Proj ? camera->proj : hxMatrix4x4Multiply(camera->view, camera->proj);
  return Inverse ? hxMatrix4x4Inverse(m) : m;
}

template <Vector3 hxGfxCamera::*Field>
Vector3 vector(hxScriptUserData c) {
  const hxGfxCamera* camera = cameraOf(c, "get* (a vector)");
  return camera ? camera->*Field : Vector3{0.0f, 0.0f, 0.0f};
}

// v / |v|, unguarded: a zero vector gives NaN components.
Vector3 unit(const Vector3& v) {
  const float length = std::sqrt(hxDot(v, v));
  return {v.x / length, v.y / length, v.z / length};
}

Vector3 getForward(hxScriptUserData c) {
  const hxGfxCamera* camera = cameraOf(c, "getForward");
  return camera ? unit(camera->lookAt - camera->eye) : Vector3{0.0f, 0.0f, 0.0f};
}

// Forward x up, the up vector as stored (not made orthogonal first).
Vector3 getRight(hxScriptUserData c) {
  const hxGfxCamera* camera = cameraOf(c, "getRight");
  return camera ? unit(hxCross(unit(camera->lookAt - camera->eye), camera->up)) : Vector3{0.0f, 0.0f, 0.0f};
}

template <float hxGfxCamera::*Field>
float number(hxScriptUserData c) {
  const hxGfxCamera* camera = cameraOf(c, "get* (a number)");
  return camera ? camera->*Field : 0.0f;
}

const hxScriptFunction kGfxCameraFunctions[] = {
    {"setView", hxScriptFn<setView>},
    {"setLookAt", hxScriptFn<setLookAt>},
    {"setPerspectiveProjection", hxScriptFn<setPerspectiveProjection>},
    {"setOrthographicProjection", hxScriptFn<setOrthographicProjection>},
    {"setToneMapParam", hxScriptFn<setToneMapParam>},
    {"getView", hxScriptFn<matrix<View, false>>},
    {"getProj", hxScriptFn<matrix<Proj, false>>},
    {"getViewProj", hxScriptFn<matrix<ViewProj, false>>},
    {"getViewInv", hxScriptFn<matrix<View, true>>},
    {"getProjInv", hxScriptFn<matrix<Proj, true>>},
    {"getViewProjInv", hxScriptFn<matrix<ViewProj, true>>},
    {"getPos", hxScriptFn<vector<&hxGfxCamera::eye>>},
    {"getLookAt", hxScriptFn<vector<&hxGfxCamera::lookAt>>},
    {"getUp", hxScriptFn<vector<&hxGfxCamera::up>>},
    {"getForward", hxScriptFn<getForward>},
    {"getRight", hxScriptFn<getRight>},
    {"getNear", hxScriptFn<number<&hxGfxCamera::near>>},
    {"getFar", hxScriptFn<number<&hxGfxCamera::far>>},
    {"getAspect", hxScriptFn<number<&hxGfxCamera::aspect>>},
    {"getFOV", hxScriptFn<number<&hxGfxCamera::fov>>},
    {"getLeftPlane", hxScriptFn<number<&hxGfxCamera::left>>},
    {"getRightPlane", hxScriptFn<number<&hxGfxCamera::right>>},
    {"getTopPlane", hxScriptFn<number<&hxGfxCamera::top>>},
    {"getBottomPlane", hxScriptFn<number<&hxGfxCamera::bottom>>},
};
const hxScriptClassDesc kGfxCamera = hxScriptClassOf("GfxCamera", kGfxCameraFunctions);

const hxScriptFallback kFallbacks[] = {
    {"setView", "none"},
    {"setLookAt", "none"},
    {"setPerspectiveProjection", "none"},
    {"setOrthographicProjection", "none"},
    {"setToneMapParam", "none"},
    {"getView", "identity"},
    {"getProj", "identity"},
    {"getViewProj", "identity"},
    {"getViewInv", "identity"},
    {"getProjInv", "identity"},
    {"getViewProjInv", "identity"},
    {"getPos", "(0, 0, 0)"},
    {"getLookAt", "(0, 0, 0)"},
    {"getUp", "(0, 0, 0)"},
    {"getForward", "(0, 0, 0)"},
    {"getRight", "(0, 0, 0)"},
    {"getNear", "0"},
    {"getFar", "0"},
    {"getAspect", "0"},
    {"getFOV", "0"},
    {"getLeftPlane", "0"},
    {"getRightPlane", "0"},
    {"getTopPlane", "0"},
    {"getBottomPlane", "0"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kGfxCameraFunctions / sizeof kGfxCameraFunctions[0]);

}  // namespace

const hxScriptFallback* hxScriptGfxCameraFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindGfxCameraCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kGfxCamera);
}
