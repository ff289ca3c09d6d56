/*
 * Moves its entity so that it trails a named target entity on a damped spring, axis by axis.
 * addToWorld resolves the target by name and the owner's camera component by tag.
 * postPhysicsUpdate restores the saved spring state, advances it with step and saves it again.
 * postInterpolatedPhysicsUpdate advances from the same saved state without saving, so
 * extrapolation never feeds the next fixed step. applyCamera turns the spring position into a
 * world pose that looks at the target's look offset and writes it to the owner; postUpdate calls
 * it each frame.
 */
#include "engine/camera/camera_follow_controller.h"

#include <cmath>
#include <cstring>

#include "engine/camera/camera_component.h"
#include "engine/camera/camera_util.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/render/camera.h"

namespace {

// Converts the fov properties from degrees to radians.
constexpr float kFollowDegrees = 0.017453292f;
// The fov until a camera is found or the first step blends one from fovA and fovB.
constexpr float kStartFov = 1.0471976f;
// Lengths below this count as zero, so applyCamera builds no direction from them.
constexpr float kDegenerate = 1e-6f;

Vector3 vectorProperty(const hxGameEntityComponent* c, const uint64_t* values, uint32_t count, uint32_t first) {
  return {hxCameraPropertyF32(c, values, count, first), hxCameraPropertyF32(c, values, count, first + 1),
          hxCameraPropertyF32(c, values, count, first + 2)};
}

float lengthOf(const Vector3& v) { return std::sqrt(hxDot(v, v)); }

// Reads the translation, which these matrices keep in elements 12 to 14.
Vector3 origin(const Matrix4x4& m) { return {m.m[12], m.m[13], m.m[14]}; }

// A null entity, or one without a world transform, yields identity.
Matrix4x4 worldOf(const hxGameEntity* entity) {
  const Matrix4x4* m = entity ? entity->getWorldTransform() : nullptr;
  return m ? *m : hxMatrix4x4Identity();
}

// Index 0 is x, 1 is y and any other value is z; this lets the spring run axis by axis.
float component(const Vector3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
void setComponent(Vector3* v, int i, float value) { (i == 0 ? v->x : i == 1 ? v->y : v->z) = value; }

}  // namespace

void hxGameEntityComponentCameraFollowController::init(hxGameEngineSystems*, hxHeap*, const uint64_t* values,
                                                       const uint32_t* kinds, uint32_t count) {
  // Property 0 is the target name; when it is null, targetName stays empty.
  const char* name = stringProperty(values, kinds, count, 0);
  targetName[0] = '\0';
  if (name) {
    const size_t n = std::strlen(name);
    if (n >= kNameCapacity) hxLogStub("camera follow controller: target name '%s' cut to %u characters\n", name, kNameCapacity - 1);
    // Copies at most kNameCapacity - 1 bytes and then terminates, so a 70-character name keeps its
    // first 63.
    const size_t kept = n < kNameCapacity ? n : kNameCapacity - 1;
    std::memcpy(targetName, name, kept);
    targetName[kept] = '\0';
  }
  cameraTag = hxCameraPropertyU32(this, values, count, 1);
  // Vector properties take three slots each: look offset 2–4, offset A 5–7, offset B 8–10,
  // stiffness 11–13, damping 14–16.
  lookOffset = vectorProperty(this, values, count, 2);
  offsetA = vectorProperty(this, values, count, 5);
  offsetB = vectorProperty(this, values, count, 8);
  stiffness = vectorProperty(this, values, count, 11);
  damping = vectorProperty(this, values, count, 14);
  mass = hxCameraPropertyF32(this, values, count, 17);
  fovA = hxCameraPropertyF32(this, values, count, 18) * kFollowDegrees;
  fovB = hxCameraPropertyF32(this, values, count, 19) * kFollowDegrees;
  speedMin = hxCameraPropertyF32(this, values, count, 20);
  speedMax = hxCameraPropertyF32(this, values, count, 21);
  blendRate = hxCameraPropertyF32(this, values, count, 22);
  // The negated test also catches NaN; step then puts the camera straight at the blended offset.
  if (!(mass > 0.0f)) hxLogStub("camera follow controller: mass %g is not positive; the camera holds its offset\n", mass);
  // Live and saved copies start equal, so the first restore in postPhysicsUpdate changes nothing.
  targetMatrix = savedTargetMatrix = hxMatrix4x4Identity();
  position = savedPosition = offsetA;
  velocity = savedVelocity = {0.0f, 0.0f, 0.0f};
  blend = 0.0f;
  fov = kStartFov;
  target = nullptr;
  camera = nullptr;
  cameraSearched = false;
  priority = PriorityLow;
}

void hxGameEntityComponentCameraFollowController::addToGameEntity(hxGameEntity* entity, hxHeap*) {
  entity->addTransform();
}

void hxGameEntityComponentCameraFollowController::removeFromGameEntity(hxGameEntity* entity, hxHeap*) {
  entity->removeTransform();
}

void hxGameEntityComponentCameraFollowController::addToWorld(hxGameWorld* world, const Matrix4x4&) {
  if (!target) {
    // Looked up only while unresolved; once the target is found, the pointer is kept.
    target = world ? world->getDynamicEntity(targetName) : nullptr;
    if (target) {
      // Snapping both matrices to the target means the first step sees no motion, so its speed is
      // 0 and nothing lags.
      targetMatrix = savedTargetMatrix = worldOf(target);
    } else {
      hxLogStub("camera follow controller: target '%s' is not in the world yet\n", targetName);
    }
  }
  if (!cameraSearched && owner) {
    // Set before the search, so a missing camera component is searched for and logged once, not
    // each time the entity enters a world.
    cameraSearched = true;
    hxGameEntityComponent* found = owner->getComponent(cameraTag);
    if (found && found->type == TypeCamera) {
      camera = static_cast<hxGameEntityComponentCamera*>(found)->getCamera();
      // Seeds fov from the camera, so the applyCamera call below leaves the projection's fov as it
      // was.
      if (camera) fov = camera->fov;
    } else {
      hxLogStub("camera follow controller: its entity has no camera component with tag 0x%08x\n", cameraTag);
    }
  }
  if (target) applyCamera();
}

void hxGameEntityComponentCameraFollowController::postPhysicsUpdate(hxTimer* timer, hxGfxCamera*) {
  // A target that was absent at addToWorld is looked up again on each fixed step through the
  // owner's world.
  if (!target) {
    hxGameWorld* world = owner ? owner->getWorld() : nullptr;
    target = world ? world->getDynamicEntity(targetName) : nullptr;
  }
  if (!target) return;
  // Restoring discards any extrapolated state left by postInterpolatedPhysicsUpdate, so each fixed
  // step starts from the last fixed one.
  targetMatrix = savedTargetMatrix;
  position = savedPosition;
  velocity = savedVelocity;
  // A missing timer gives dt 0, which only re-expresses the position in the target's frame.
  step(worldOf(target), timer ? timer->scaledDtF32 : 0.0f);
  savedTargetMatrix = targetMatrix;
  savedPosition = position;
  savedVelocity = velocity;
}

void hxGameEntityComponentCameraFollowController::postUpdate(hxTimer*, hxGfxCamera*) {
  // Skips placement while the target has no world.
  if (target && target->getWorld()) applyCamera();
}

void hxGameEntityComponentCameraFollowController::postInterpolatedPhysicsUpdate(hxTimer* timer, hxGfxCamera*,
                                                                                float) {
  // Steps from the fixed state by the full dt and saves nothing; the next postPhysicsUpdate
  // overwrites the result, and the float argument is unused.
  if (!target) return;
  targetMatrix = savedTargetMatrix;
  position = savedPosition;
  velocity = savedVelocity;
  step(worldOf(target), timer ? timer->scaledDtF32 : 0.0f);
}

void hxGameEntityComponentCameraFollowController::reset() {
  position = offsetA;
  velocity = {0.0f, 0.0f, 0.0f};
  if (target) {
    // applyCamera reads the target's world transform directly, so the camera lands at offset A
    // now, whatever targetMatrix holds.
    applyCamera();
    targetMatrix = worldOf(target);
  }
  savedTargetMatrix = targetMatrix;
  savedPosition = position;
  savedVelocity = velocity;
  blend = 0.0f;
}

void hxGameEntityComponentCameraFollowController::step(const Matrix4x4& t, float dt) {
  // Re-express the position in the new target frame.
  const Vector3 world = hxTransformPoint(position, targetMatrix);
  const Vector3 q = hxTransformPoint(world, hxCameraInverse(t));
  // The negated test treats NaN like zero; blend, fov and velocity stay unchanged.
  if (!(dt > 0.0f)) {
    position = q;
    targetMatrix = t;
    return;
  }
  // The speed of the target's origin: moving 0.5 in dt 0.05 gives v = 10.
  const float v = lengthOf(origin(t) - origin(targetMatrix)) / dt;
  float s;
  // Equal limits act as a hard switch: s is 1 at or above speedMax and 0 below it.
  if (speedMax == speedMin) {
    s = v >= speedMax ? 1.0f : 0.0f;
  } else {
    // For example, speedMin 5, speedMax 15 and v 10 give s = 0.5.
    s = (v - speedMin) / (speedMax - speedMin);
    s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
  }
  // NaN passes both clamps unchanged, so this also maps NaN to 1.
  if (!std::isfinite(s)) s = 1.0f;  // a speed beyond the float range
  // An exponential approach that scales with dt. With dt 0.05 and blendRate 4 the factor is 1 −
  // e^−0.2 ≈ 0.181, so blend moves from 0 to about 0.091 toward s = 0.5.
  blend = blend + (s - blend) * (1.0f - std::exp(-dt * blendRate));
  fov = fovA + (fovB - fovA) * blend;
  // fov and offset both go linearly from the A set at blend 0 to the B set at blend 1.
  const Vector3 o = offsetA + (offsetB - offsetA) * blend;
  if (!(mass > 0.0f)) {
    position = o;
    velocity = {0.0f, 0.0f, 0.0f};
  } else {
    // u keeps the velocity from before this step: position moves by u, and velocity by the force
    // at q, an explicit Euler step.
    const Vector3 u = velocity;
    for (int i = 0; i < 3; ++i) {
      const float k = component(stiffness, i);
      const float mk = mass * k;
      // Critical damping 2·sqrt(m·k) times the ratio; mass 1, stiffness 4 and ratio 1 give c = 4.
      // A negative m·k is clamped to 0.
      const float c = 2.0f * std::sqrt(mk > 0.0f ? mk : 0.0f) * component(damping, i);
      const float ui = component(u, i);
      setComponent(&velocity, i, ui + (1.0f / mass) * (k * (component(o, i) - component(q, i)) - c * ui) * dt);
      setComponent(&position, i, component(q, i) + ui * dt);
    }
  }
  targetMatrix = t;
}

void hxGameEntityComponentCameraFollowController::applyCamera() {
  if (!target || !owner) return;
  const Matrix4x4 t = worldOf(target);
  // The eye and the look-at point come from the target's current world transform, not from
  // targetMatrix.
  const Vector3 lookAt = hxTransformPoint(lookOffset, t);
  const Vector3 eye = hxTransformPoint(position, t);
  Matrix4x4 m = worldOf(owner);  // keeps the previous rotation when no basis can be made
  const Vector3 toEye = eye - lookAt;
  const float distance = lengthOf(toEye);
  // Basis rows: z points from the look-at point to the eye, x = world up × z and y = z × x. If the
  // eye sits on the look-at point, or straight above or below it, the owner's previous rotation is
  // kept.
  if (distance >= kDegenerate) {
    const Vector3 z = toEye * (1.0f / distance);
    const Vector3 side = hxCross({0.0f, 1.0f, 0.0f}, z);
    const float sideLength = lengthOf(side);
    if (sideLength >= kDegenerate) {
      const Vector3 x = side * (1.0f / sideLength);
      Vector3 y = hxCross(z, x);
      // x and z are unit length and orthogonal, so this only removes rounding.
      y = y * (1.0f / lengthOf(y));
      const Vector3 rows[3] = {x, y, z};
      for (int r = 0; r < 3; ++r) {
        m.m[4 * r + 0] = rows[r].x;
        m.m[4 * r + 1] = rows[r].y;
        m.m[4 * r + 2] = rows[r].z;
        m.m[4 * r + 3] = 0.0f;
      }
    }
  }
  m.m[12] = eye.x;
  m.m[13] = eye.y;
  m.m[14] = eye.z;
  m.m[15] = 1.0f;
  owner->setWorldTransform(m);
  // Only fov changes; aspect, near and far are kept from the camera.
  if (camera) camera->setPerspectiveProjection(fov, camera->aspect, camera->near, camera->far);
}
