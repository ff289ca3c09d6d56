/*
 * Tests how anim tree files are read, cached and instanced through the tree fixture's load, pose
 * and data helpers. A tree takes a counted reference on each clip it names, so trees share clips,
 * and releasing a tree gives its references back. A tree whose clip cannot load fails and leaves
 * both caches empty. parseAnimTree is also driven directly with truncated and edited bytes, each
 * of which must be rejected with exactly one log line that names the reason. Creating and
 * destroying a tree instance must leave the heap's free bytes unchanged.
 */
#include "engine/anim/anim_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "tests/anim/tree_fixture.h"

namespace {

class AnimTreeRead : public AnimTreeTest {
 protected:
  // The clip cache is keyed by the FNV-1a hash of the path; a clip that is not cached counts as 0
  // references.
  uint64_t referencesOf(const char* clip) {
    const auto* entry = engine.clipCache.assets.find(hxHashFnv1a(clip));
    return entry ? entry->referenceCount : 0;
  }
};

// A lerp of two clip players and a static pose; names of nodes 1 and 3 are equal.
TreeWriter threeClips() {
  TreeWriter file;
  file.clips = {"anim/walk.clip", "anim/run.clip", "anim/still.clip"};
  file.blend("mix", 2, 1, 2, 0.5f).clip("walk", 0).clip("run", 1).clip("walk", 2);
  return file;
}

}  // namespace

// jointCount is 3, the most tracks among the three clips. The static-pose node 3 gets no instance
// data, while the others do. Name lookup returns the first of the two "walk" nodes. Indices
// outside 0 to 3, and −1, give null.
TEST_F(AnimTreeRead, ReadsNodesClipsAndJointCount) {
  writeClip("walk.clip", ClipWriter::laidOut({{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}}));
  writeClip("run.clip", ClipWriter::laidOut({{0.0f, 0.5f}}));
  writeClip("still.clip", ClipWriter::laidOut({{0.0f}, {0.0f}}));
  ASSERT_TRUE(load(threeClips()));
  EXPECT_EQ(tree->hash, hxHashFnv1a("anim/test.tree"));
  EXPECT_EQ(tree->clipCount, 3u);
  EXPECT_EQ(tree->nodeCount, 4u);
  EXPECT_EQ(tree->jointCount, 3u);
  const uint32_t types[] = {hxAnimTreeNodeTypeLerp, hxAnimTreeNodeTypeClipPlayer, hxAnimTreeNodeTypeClipPlayer,
                            hxAnimTreeNodeTypeStaticPose};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(tree->nodes[i]->type, types[i]) << i;
  EXPECT_EQ(tree->nodes[1]->nameHash, hxHashFnv1a("walk"));
  EXPECT_EQ(static_cast<hxAnimTreeNodeClipPlayer*>(tree->nodes[2])->clip, tree->clips[1]);
  EXPECT_EQ(instance->tree, tree);
  EXPECT_NE(instance->data[0], nullptr);
  EXPECT_EQ(instance->data[3], nullptr);
  EXPECT_EQ(data<hxAnimClipPlayerData>(1)->node, tree->nodes[1]);
  EXPECT_EQ(hxAnimTreeInstance::getNodeIdx(instance, "walk"), 1);  // the first of two
  EXPECT_EQ(hxAnimTreeInstance::getNodeIdx(instance, "run"), 2);
  EXPECT_EQ(hxAnimTreeInstance::getNodeIdx(instance, "jump"), -1);
  EXPECT_EQ(hxAnimTreeInstance::getNode(instance, 2), tree->nodes[2]);
  EXPECT_EQ(hxAnimTreeInstance::getNodeInstance(instance, 1), instance->data[1]);
  EXPECT_EQ(hxAnimTreeInstance::getNode(instance, 4), nullptr);
  EXPECT_EQ(hxAnimTreeInstance::getNodeInstance(instance, -1), nullptr);
}

TEST_F(AnimTreeRead, ASmallerClipLeavesItsMissingJointsIdentity) {
  writeClip("walk.clip", ClipWriter::laidOut({{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}}));
  writeClip("run.clip", ClipWriter::laidOut({{0.0f, 0.5f}}));
  writeClip("still.clip", ClipWriter::laidOut({{0.0f}}));
  ASSERT_TRUE(load(threeClips()));
  const hxDualQuat identity = {{0, 0, 0, 1}, {0, 0, 0, 0}};
  // Nodes 2 and 3 play one-track clips, so joints 1 and 2 of their three-joint poses must be
  // bit-for-bit identity, checked with memcmp.
  for (uint32_t node : {2u, 3u}) {
    SCOPED_TRACE(node);
    const std::vector<hxDualQuat> joints = pose(node);
    ASSERT_EQ(joints.size(), 3u);
    for (uint32_t j = 1; j < 3; ++j) EXPECT_EQ(std::memcmp(&joints[j], &identity, sizeof identity), 0) << j;
  }
}

// Two trees name walk.clip and hold one reference each. A's second get returns the cached tree and
// takes a second reference, so it takes two releases to drop a. Only then does the clip fall to
// one reference, and releasing b empties the clip cache.
TEST_F(AnimTreeRead, TreesShareClipsAndReleaseTheirReferences) {
  writeClip("walk.clip", ClipWriter::laidOut({{0.0f, 1.0f}}));
  TreeWriter file;
  file.clips = {"anim/walk.clip"};
  file.clip("walk", 0);
  write("a.tree", file.bytes());
  write("b.tree", file.bytes());
  hxAnimTree* a = hxAnimEngine::getAnimTree(&engine.treeCache, "anim/a.tree");
  hxAnimTree* b = hxAnimEngine::getAnimTree(&engine.treeCache, "anim/b.tree");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->clips[0], b->clips[0]);
  EXPECT_EQ(hxAnimEngine::getAnimTree(&engine.treeCache, "anim/a.tree"), a);
  EXPECT_EQ(referencesOf("anim/walk.clip"), 2u);
  hxAnimEngine::releaseAnimTree(&engine.treeCache, a);
  hxAnimEngine::releaseAnimTree(&engine.treeCache, a);
  EXPECT_EQ(referencesOf("anim/walk.clip"), 1u);
  EXPECT_EQ(engine.treeCache.assets.map.count, 1u);
  hxAnimEngine::releaseAnimTree(&engine.treeCache, b);
  EXPECT_EQ(engine.clipCache.assets.map.count, 0u);
}

// walk.clip is taken before the missing clip fails, and that reference is released, so neither
// cache keeps an entry.
TEST_F(AnimTreeRead, AClipThatFailsFailsTheTreeAndReleasesTheClipsTaken) {
  writeClip("walk.clip", ClipWriter::laidOut({{0.0f, 1.0f}}));
  TreeWriter file;
  file.clips = {"anim/walk.clip", "anim/missing.clip"};
  file.clip("walk", 0);
  EXPECT_FALSE(load(file));
  EXPECT_TRUE(log.contains("anim tree 'anim/test.tree': clip 'anim/missing.clip' cannot be loaded"));
  EXPECT_EQ(engine.clipCache.assets.map.count, 0u);
  EXPECT_EQ(engine.treeCache.assets.map.count, 0u);
}

TEST_F(AnimTreeRead, RejectsMalformedFilesWholeWithOneLogLine) {
  TreeWriter good;
  good.clips = {"anim/walk.clip"};
  good.clip("walk", 0).offset("later", 0, 1.0f).blend("mix", 4, 0, 1, 1.0f);
  const std::vector<uint8_t> goodBytes = good.bytes();
  struct Case {
    const char* what;  // the start of the reason logged
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // Cuts at 0, 15 and 30 bytes, and one byte short of the end, must all fail; their reason is not
  // checked.
  for (size_t cut : {size_t(0), size_t(15), size_t(30), goodBytes.size() - 1})
    cases.push_back({"", std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + cut)});
  for (uint32_t type : {1u, 9u, 0xFFFFFFFFu}) {
    TreeWriter file = good;
    file.nodes[1].type = type;
    cases.push_back({"node type", file.bytes()});
  }
  TreeWriter file = good;
  file.nodes[0].words[0] = 1;
  cases.push_back({"clip index not below the clip count", file.bytes()});
  for (uint32_t input : {3u, 0x80000000u}) {
    file = good;
    file.nodes[2].words[1] = input;
    cases.push_back({"input index not below the node count", file.bytes()});
  }
  file = good;
  file.nodes[1].words[0] = 1;  // the offset node is its own input
  cases.push_back({"input cycle", file.bytes()});
  file = good;
  file.nodes[1].words[0] = 2;  // later -> mix -> later
  cases.push_back({"input cycle", file.bytes()});
  TreeWriter directional;
  directional.clips = {"anim/walk.clip"};
  directional.clip("c", 0).directional("d", 7, {0, 0, 0, 1, 0}, 0.0f, 0.0f);
  cases.push_back({"input cycle", directional.bytes()});
  file = good;
  file.nodeCount = 0;
  cases.push_back({"node count 0", file.bytes()});
  file = good;
  file.nodeCount = 256;
  cases.push_back({"node count above 255", file.bytes()});
  file = good;
  file.clips.assign(256, "anim/walk.clip");
  cases.push_back({"clip count above 255", file.bytes()});
  std::vector<uint8_t> noNul = goodBytes;
  noNul[16 + 4 + 14] = 'x';  // the clip name's NUL
  cases.push_back({"clip name", noNul});
  file = good;
  file.nodes[2].name = std::string(256, 'n');
  cases.push_back({"node name", file.bytes()});
  // Each case must return null with one log line beginning "bad file (" and its reason.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    hxAnimTree* tree = hxAnimEngine::parseAnimTree(&engine.heap, c.bytes.data(), c.bytes.size(), "anim/bad.tree");
    EXPECT_EQ(tree, nullptr);
    EXPECT_EQ(log.count(), 1u);
    EXPECT_TRUE(log.contains(std::string("anim tree 'anim/bad.tree': bad file (") + c.what));
  }
  // The good file reads, so each case fails for its own fault.
  hxAnimTree* tree = hxAnimEngine::parseAnimTree(&engine.heap, goodBytes.data(), goodBytes.size(), "anim/good.tree");
  ASSERT_NE(tree, nullptr);
  EXPECT_STREQ(tree->clipNames[0], "anim/walk.clip");
  // The directly parsed tree lives in its own arena and never entered the cache, so releasing a
  // copy of the arena frees it.
  hxArena arena = tree->arena;
  arena.release();
}

// Instance memory comes from the engine heap, and destroy must give back every byte that create
// took.
TEST_F(AnimTreeRead, InstancesGiveBackAllTheyTake) {
  writeClip("walk.clip", ClipWriter::laidOut({{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}}));
  writeClip("run.clip", ClipWriter::laidOut({{0.0f, 0.5f}}));
  writeClip("still.clip", ClipWriter::laidOut({{0.0f}}));
  ASSERT_TRUE(load(threeClips()));
  hxHeapStats before{};
  ASSERT_TRUE(hxHeapVerify(&engine.heap, &before));
  hxAnimTreeInstance* other = hxAnimTreeInstance::create(&engine.treeCache, tree);
  ASSERT_NE(other, nullptr);
  hxAnimTreeInstance::destroy(&engine.treeCache, other);
  hxHeapStats after{};
  ASSERT_TRUE(hxHeapVerify(&engine.heap, &after));
  EXPECT_EQ(after.freeBytes, before.freeBytes);
}
