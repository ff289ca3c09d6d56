/*
 * Pose computations over one skeleton's arrays: the model pose from the local poses, skinning
 * transforms from the model pose, and a bounding sphere from the placed joint spheres.
 */
#include "engine/anim/skeleton.h"

#include <cmath>

void hxSkeleton::computeModelPose(hxSkeleton* skeleton) {
  const uint32_t count = skeleton->jointCount;
  if (count == 0) return;
  const hxDualQuat* local = skeleton->localPose;
  hxDualQuat* model = skeleton->modelPose;
  const uint8_t* parents = skeleton->parents;
  model[0] = local[0];
  // parents[i] must be below i, so that model[parents[i]] is already final when it is read.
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
  // No joints gives a zero sphere at the origin.
  if (skeleton->jointCount == 0) {
    *out = {{0.0f, 0.0f, 0.0f}, 0.0f};
    return out;
  }
  // Starts from joint 0 and grows by merging each later sphere in index order.
  hxSphere running = {placedCentre(skeleton, 0), skeleton->jointSpheres[0].radius};
  for (uint32_t i = 1; i < skeleton->jointCount; ++i)
    running = hxMergeSphere(running, {placedCentre(skeleton, i), skeleton->jointSpheres[i].radius});
  *out = running;
  return out;
}
