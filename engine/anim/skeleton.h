// hxSkeleton: one skeleton of a model, with the pose computations every skinned user shares.
// The model owns the record and its arrays: this code reads the static arrays (inverse bind
// pose, joint spheres, parents, names) and rewrites the two pose arrays in place. The model
// loader guarantees at least one joint, at most 256, and every parent index below its joint's
// own, so one pass in index order sees each parent before its children. No allocation; the
// thread that updates worlds.
#pragma once
#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/core/math.h"

// A pose: one joint transform per joint in a 16-byte aligned array, its count held by its owner.
typedef hxDualQuat hxAnimPose;

struct hxSkeleton {
  hxDualQuat* inverseBindPose;
  hxSphere* jointSpheres;  // centre in the joint's space, radius
  uint8_t* parents;        // joint 0 is the root
  const char** jointNames;
  hxDualQuat* modelPose;  // joint in model space
  hxDualQuat* localPose;  // joint relative to its parent
  uint32_t jointCount;

  // model[0] = local[0], then model[i] = model[parent[i]] x local[i] in index order.
  static void computeModelPose(hxSkeleton* skeleton);
  // out[i] = model[i] x inverseBind[i], for jointCount joints.
  static void computeSkinningTransforms(const hxSkeleton* skeleton, hxDualQuat* out);
  // A model-space sphere around every joint sphere placed by the model pose (radii are never
  // scaled by the pose); returns out.
  static hxSphere* computeBoundingSphere(hxSphere* out, const hxSkeleton* skeleton);
};
