// The skinned bar of the picture cases (skinning_test.cpp, taa_test.cpp): three joints up a bar
// of radius kBarRadius (skinnedBarMesh, barSkeleton), posed by a static clip that turns its middle
// joint about kBendAxis, on the forward fixture.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/anim/anim_clip.h"
#include "engine/anim/skeleton.h"
#include "tests/pixels/forward_pixels.h"
#include "tools/content/clip_writer.h"

constexpr float kBarRadius = 0.3f;
constexpr Vector3 kBendAxis = {0, 0, 1};  // bends turn about z, in the picture's plane

inline float radians(float degrees) { return degrees * kPi / 180.0f; }

class SkinnedBarPixels : public ForwardPixels {
 protected:
  using ForwardPixels::ForwardPixels;

  // The bar and its skeleton with the set, as content named name.
  void writeBar(const std::string& name, const std::string& set) {
    ModelFile model;
    model.skeletons = {barSkeleton(kBarRadius)};
    model.meshes = {skinnedBarMesh(kBarRadius)};
    writeContent(name, model, {{0, 0, set}});
  }

  // A table of name's content whose skeleton is bent by angle at its middle joint.
  hxMeshLods* bent(const std::string& name, float angle) {
    hxMeshLods* lods = table(name);
    bend(lods, angle);
    return lods;
  }
  // The table's skeleton bent by angle at its middle joint, replacing its pose.
  void bend(hxMeshLods* lods, float angle) {
    pose(lods, ClipWriter::staticPose({{"bar1", jointTurned(kBendAxis, angle, {0, 1, 0})}}));
  }

  // The clip's keys (a static pose: one key per track) as the local joints its tracks name, in
  // the table's own skeleton, then its model pose.
  void pose(hxMeshLods* lods, const ClipWriter& writer) {
    const std::vector<uint8_t> bytes = writer.bytes();
    hxAnimClip* clip = hxAnimClip::parse(&engine->heapA, bytes.data(), bytes.size(), "engine/a/pose.clip");
    ASSERT_NE(clip, nullptr);
    hxSkeleton& skeleton = lods->lods[0]->model.skeletons[0];
    for (uint32_t k = 0; k < clip->keyCount; ++k) {
      const char* track = clip->trackNames[clip->trackIndices[k]];
      for (uint32_t j = 0; j < skeleton.jointCount; ++j)
        if (std::strcmp(skeleton.jointNames[j], track) == 0) skeleton.localPose[j] = clip->keys[k];
    }
    hxSkeleton::computeModelPose(&skeleton);
    hxAnimClip::destroy(clip);
  }
};
