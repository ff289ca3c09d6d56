/*
 * Builds a name-matched table from animation joints to skeleton joints, and applies it each frame,
 * recomputing the model poses after each pass.
 */
#include "engine/anim/joint_remap.h"

#include <cstring>

#include "engine/anim/anim_layers.h"
#include "engine/anim/skeleton.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"

hxJointRemap* hxBuildJointRemap(hxJointRemap* out, hxHeap* heap, const hxAnimLayersDefinition* definition,
                                hxSkeleton* const* skeletons, uint32_t skeletonCount) {
  out->entries = nullptr;
  out->count = 0;
  uint64_t total = 0;
  // Summed in 64 bits and clamped, so many large skeletons cannot wrap the count.
  for (uint32_t s = 0; s < skeletonCount; ++s) total += skeletons[s]->jointCount;
  if (total > UINT32_MAX) total = UINT32_MAX;
  // An empty set still gets one entry of memory.
  out->entries = static_cast<uint32_t*>(hxAlloc(heap, (total ? total : 1) * sizeof(uint32_t)));
  if (!out->entries) {
    hxLogStub("joint remap: no memory for %llu entries\n", static_cast<unsigned long long>(total));
    return out;
  }
  for (uint32_t s = 0; s < skeletonCount; ++s) {
    hxSkeleton* skeleton = skeletons[s];
    // The joint index is packed into 8 bits, so joints from 256 on are never matched.
    for (uint32_t k = 0; k < skeleton->jointCount && k < 256; ++k) {
      const int32_t l = hxAnimLayersDefinition::findJoint(definition, skeleton->jointNames[k]);
      if (l < 0) continue;
      if (l > 0xFF || s > 0xFFFF) {
        hxLogStub("joint remap: joint '%s' (animation joint %d, skeleton %u) cannot be encoded\n",
                  skeleton->jointNames[k], l, s);
        continue;
      }
      // When the table is full, the break ends only this skeleton's joints; later skeletons still
      // get their model pose recomputed.
      if (out->count == total) break;
      // E.g. animation joint 3, skeleton joint 7 and skeleton 1 give 0x03070001.
      out->entries[out->count++] = uint32_t(l) << 24 | k << 16 | s;
      skeleton->localPose[k] = definition->referencePose[l];
    }
    hxSkeleton::computeModelPose(skeleton);
  }
  return out;
}

void hxApplyJointRemap(const uint32_t* entries, uint32_t entryCount, const hxAnimLayersInstance* instance,
                       hxSkeleton* const* skeletons, uint32_t skeletonCount) {
  const uint32_t joints = instance->definition->jointCount;
  for (uint32_t i = 0; i < entryCount; ++i) {
    const uint32_t e = entries[i];
    const uint32_t from = e >> 24, to = (e >> 16) & 0xFF, skeleton = e & 0xFFFF;
    // Entries outside the instance's or the skeletons' current sizes are skipped.
    if (from >= joints || skeleton >= skeletonCount || to >= skeletons[skeleton]->jointCount) continue;
    skeletons[skeleton]->localPose[to] = instance->outputPose[from];
  }
  for (uint32_t s = 0; s < skeletonCount; ++s) hxSkeleton::computeModelPose(skeletons[s]);
}
