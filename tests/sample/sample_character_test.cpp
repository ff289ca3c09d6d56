// The character's animation rows read back through a started animation engine: the layer file
// leads through its state set to the four trees and their clips, as the skeletal components load
// them in the game.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/anim_clip.h"
#include "engine/anim/anim_layers.h"
#include "engine/anim/anim_states.h"
#include "engine/anim/anim_tree.h"
#include "tests/anim/anim_engine_fixture.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_combat.h"

namespace {

class SampleCharacter : public AnimEngine {
 protected:
  SampleCharacter() {
    EXPECT_TRUE(start());
    for (const hxSampleRow& row : hxSampleCharacterRows()) EXPECT_TRUE(dir.write(row.path, row.make()));
    hxFileDrive* drive = files.createFileDrive(dir.file("action/").c_str(), 1, DriveAccessFlagRead);
    EXPECT_NE(drive, nullptr);
    if (drive) files.mount(drive);
  }
};

TEST_F(SampleCharacter, TheLayerFileLeadsToFourStatesTheirTreesAndClipsOverTheSixJoints) {
  hxAnimLayersDefinition* layers = hxAnimEngine::getAnimLayers(&engine.layersCache, hxSampleCharacterLayers);
  ASSERT_NE(layers, nullptr);
  EXPECT_EQ(layers->layerCount, 1);
  EXPECT_EQ(layers->defaultWeights[0], 1.0f);
  EXPECT_EQ(layers->jointCount, 6);
  for (const char* joint : {"root", "pelvis", "spine", "head", "arm_l", "arm_r"})
    EXPECT_GE(hxAnimLayersDefinition::findJoint(layers, joint), 0) << joint;
  const hxAnimStatesDefinition* states = layers->stateSets[0];
  ASSERT_EQ(states->stateCount, 4);
  EXPECT_EQ(states->defaultState, 0);
  struct Expected {
    const char* name;
    float length;  // seconds
    uint8_t nodes, clips;
  };
  const Expected expected[] = {{"idle", 2.0f, 1, 1}, {"walk", 1.0f, 1, 1}, {"strike", 0.5f, 3, 2}, {"hit", 0.4f, 1, 1}};
  for (uint32_t s = 0; s < 4; ++s) {
    const Expected& e = expected[s];
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(states->names[s], e.name);
    EXPECT_FLOAT_EQ(states->fadeTimes[s], 0.15f);
    const hxAnimTree* tree = states->trees[s];
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->nodeCount, e.nodes);
    ASSERT_EQ(tree->clipCount, e.clips);
    EXPECT_EQ(tree->jointCount, 6);
    const hxAnimClip* clip = tree->clips[e.clips - 1];  // the strike tree's second clip is the strike
    EXPECT_FLOAT_EQ(clip->length, e.length);
    ASSERT_EQ(clip->trackCount, 6u);
    // 30 keys a second from 0 to the end, both ends, on every track.
    EXPECT_EQ(clip->keyCount, 6u * uint32_t(std::lround(e.length * 30) + 1));
  }
  // The walk at key 6 (0.2 s): the left arm (track 4) swung 35 sin(72) degrees about x at its shoulder,
  // 0.5 m out at 1.44 m above the feet, the feet 0.9 m under the character's centre, the arm's
  // move from the spine (1.17 m above the feet).
  const hxAnimClip* walk = states->trees[1]->clips[0];
  bool found = false;
  for (uint32_t k = 0; k < walk->keyCount; ++k) {
    if (walk->trackIndices[k] != 4 || std::fabs(walk->keyTimes[k].keyTime - 0.2f) > 1e-6f) continue;
    found = true;
    const hxDualQuat& q = walk->keys[k];
    const float half = 0.5f * 35 * std::sin(72 * 3.14159265f / 180) * 3.14159265f / 180;
    EXPECT_NEAR(q.real.x, std::sin(half), 1e-5f);
    EXPECT_NEAR(q.real.w, std::cos(half), 1e-5f);
    // translation = 2 dual conj(real): the shoulder's move from the spine, (0.5, 0.27, 0).
    const hxQuaternion t = hxQuaternionMultiply(q.dual, {-q.real.x, -q.real.y, -q.real.z, q.real.w});
    EXPECT_NEAR(2 * t.x, 0.5f, 1e-5f);
    EXPECT_NEAR(2 * t.y, 1.44f - 1.17f, 1e-5f);
    EXPECT_NEAR(2 * t.z, 0.0f, 1e-5f);
  }
  EXPECT_TRUE(found);
}

}  // namespace
