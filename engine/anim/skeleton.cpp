#include "engine/anim/skeleton.h"

#include <cmath>

void hxSkeleton::computeModelPose(hxSkeleton* skeleton) {
  const uint32_t count = skeleton->jointCount;
  if (count == 0) return;
  const hxDualQuat* local = skeleton->localPose;
  hxDualQuat* model = skeleton->modelPose;
  const uint8_t* parents = skeleton->parents;
  model[0] = local[0];
  for (uint32_t i = 1; i < count; ++i) model[i] = hxDualQuat::multiply(model[parents[i]], local[i]);
}

void hxSkeleton::computeSkinningTransforms(const hxSkeleton* skeleton, hxDualQuat* out) {
  const uint32_t count = skeleton->jointCount;
  const hxDualQuat* model = skeleton->modelPose;
  const hxDualQuat* inverseBind = skeleton->inverseBindPose;
  for (uint32_t i = 0; i < count; ++i) out[i] = hxDualQuat::multiply(model[i], inverseBind[i]);
}

namespace {

Vector3 placedCentre(const hxSkeleton* skeleton, uint32_t joint) {
  return hxTransformPoint(skeleton->jointSpheres[joint].center, hxDualQuat::toMatrix(skeleton->modelPose[joint]));
}

}  // namespace

hxSphere* hxSkeleton::computeBoundingSphere(hxSphere* out, const hxSkeleton* skeleton) {
  if (skeleton->jointCount == 0) {
    *out = {{0.0f, 0.0f, 0.0f}, 0.0f};
    return out;
  }
  Vector3 c1 = placedCentre(skeleton, 0);
  float r1 = skeleton->jointSpheres[0].radius;
  for (uint32_t i = 1; i < skeleton->jointCount; ++i) {
    const Vector3 c2 = placedCentre(skeleton, i);
    const float r2 = skeleton->jointSpheres[i].radius;
    const Vector3 offset = c2 - c1;
    const float d = std::sqrt(hxDot(offset, offset));
    if (d == 0.0f) {
      r1 = r1 > r2 ? r1 : r2;
      continue;
    }
    if (r1 >= r2 + d) continue;  // the running sphere holds this one
    const float merged = (r1 + r2 + d) * 0.5f;
    if (r2 >= r1 + d) {  // this one holds the running sphere
      c1 = c2;
      r1 = r2;
      continue;
    }
    const float grow = merged - r1;
    c1 = {c1.x + offset.x / d * grow, c1.y + offset.y / d * grow, c1.z + offset.z / d * grow};
    r1 = merged;
  }
  *out = {c1, r1};
  return out;
}
