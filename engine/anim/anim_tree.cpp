/*
 * Loads animation trees. readTree parses a file into an arena-held tree of typed nodes and clip
 * names, rejecting bad counts, out-of-range indices and input cycles. loadAnimTree then fetches
 * the clips, links each clip player to its clip and runs node init hooks. Each node points at an
 * ops table; hxAnimTreeNodeBaseOps supplies entries that do nothing or return zero, and the code
 * compares slots with it to skip absent hooks. A tree instance is one heap block of per-node data
 * pointers, created from a loaded tree and destroyed before the tree is released, with node 0 as
 * the root.
 */
#include "engine/anim/anim_tree.h"

#include <cstring>

#include "engine/anim/anim_engine.h"
#include "engine/anim/anim_read.h"
#include "engine/anim/anim_tree_nodes.h"
#include "engine/core/asset_file.h"
#include "engine/core/byte_reader.h"
#include "engine/core/hash.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/core/script_registry.h"

namespace {

// Do-nothing defaults that fill hxAnimTreeNodeBaseOps. Because noInstanceData returns null, create
// accepts null data from nodes that use it.
void noHeapHook(hxAnimTreeNode*, hxHeap*) {}
void* noInstanceData(const hxAnimTreeNode*, hxHeap*) { return nullptr; }
void noReleaseData(const hxAnimTreeNode*, void*, hxHeap*) {}
void noTime(const hxAnimTreeNode*, void*, float, hxAnimNodes, hxAnimNodeData) {}
void noEvaluate(const hxAnimTreeNode*, void*, hxAnimScratchStack*, uint32_t, hxDualQuat*, hxAnimNodes,
                hxAnimNodeData) {}
void noStop(const hxAnimTreeNode*, void*, hxAnimNodes, hxAnimNodeData) {}
void noNotifies(const hxAnimTreeNode*, void*, hxAnimNotifyCallback, void*, hxAnimNodes, hxAnimNodeData) {}
void noSpeed(const hxAnimTreeNode*, void*, float, uint32_t, hxAnimNodes, hxAnimNodeData) {}
float noLength(const hxAnimTreeNode*, void*, hxAnimNodes, hxAnimNodeData) { return 0.0f; }
void noNormalisedTime(const hxAnimTreeNode*, void*, float, float, float, hxAnimNodes, hxAnimNodeData) {}

// Up to five input indices of a node; their count.
uint32_t inputsOf(const hxAnimTreeNode* node, const uint32_t** inputs) {
  // Sets the node's input index array; clip players and unlisted types have no inputs and return
  // 0.
  switch (node->type) {
    case hxAnimTreeNodeTypeLerp:
    case hxAnimTreeNodeTypeLerpSynchronised:
      *inputs = static_cast<const hxAnimTreeNodeLerp*>(node)->inputs;
      return 2;
    case hxAnimTreeNodeTypeAdditive:
    case hxAnimTreeNodeTypeAdditiveSynchronised:
      *inputs = static_cast<const hxAnimTreeNodeAdditive*>(node)->inputs;
      return 2;
    case hxAnimTreeNodeTypeDirectionalBlend:
    case hxAnimTreeNodeTypeDirectionalBlendSigned:
      *inputs = static_cast<const hxAnimTreeNodeDirectionalBlend*>(node)->inputs;
      return hxAnimTreeNodeDirectionalBlend::kInputs;
    case hxAnimTreeNodeTypeRandomOffset:
      *inputs = &static_cast<const hxAnimTreeNodeRandomOffset*>(node)->input;
      return 1;
    default:
      return 0;
  }
}

// True when a node reaches itself through its inputs. Colours: 0 unseen, 1 on the path, 2 done.
bool reachesCycle(hxAnimTreeNode* const* nodes, uint32_t index, uint8_t* colours) {
  // Depth-first search: meeting a node still marked 1 means the path led back to it. Example: for
  // 0 -> 1 -> 0, nodes 0 and 1 are marked 1, then 0 is met again from 1 and a cycle is reported. A
  // node reached twice without a cycle is already 2 and is not walked again.
  if (colours[index] == 1) return true;
  if (colours[index] == 2) return false;
  colours[index] = 1;
  const uint32_t* inputs = nullptr;
  const uint32_t count = inputsOf(nodes[index], &inputs);
  for (uint32_t i = 0; i < count; ++i)
    if (reachesCycle(nodes, inputs[i], colours)) return true;
  colours[index] = 2;
  return false;
}

template <typename T>
T* makeNode(hxArena& arena, hxAnimTreeNodeType type, const hxAnimTreeNodeOps* ops) {
  // Zeroing the whole node gives every field not read from the file, such as a clip player's clip
  // pointer, a defined zero until load fills it.
  T* node = static_cast<T*>(arena.allocate(sizeof(T)));
  if (!node) return nullptr;
  std::memset(static_cast<void*>(node), 0, sizeof(T));
  node->ops = ops;
  node->type = type;
  return node;
}

// Each case reads its fields in file order, right after the node type. Indices are checked only
// later in readTree, and a short read leaves in failed, which readTree checks after the call.
hxAnimTreeNode* readNode(hxByteReader& in, hxArena& arena, uint32_t type) {
  switch (type) {
    case hxAnimTreeNodeTypeClipPlayer: {
      auto* node = makeNode<hxAnimTreeNodeClipPlayer>(arena, hxAnimTreeNodeTypeClipPlayer, &hxAnimClipPlayerOps);
      if (!node) return nullptr;
      node->clipIndex = in.u32("clip index");
      node->loop = in.u32("loop flag");
      node->playSpeed = in.f32("play speed");
      return node;
    }
    case hxAnimTreeNodeTypeLerp:
    case hxAnimTreeNodeTypeLerpSynchronised: {
      // The plain and synchronised variants share a layout and differ only in the ops table.
      auto* node = makeNode<hxAnimTreeNodeLerp>(arena, hxAnimTreeNodeType(type),
                                                type == hxAnimTreeNodeTypeLerp ? &hxAnimLerpOps : &hxAnimLerpSynchronisedOps);
      if (!node) return nullptr;
      node->inputs[0] = in.u32("input");
      node->inputs[1] = in.u32("input");
      node->weight = in.f32("weight");
      return node;
    }
    case hxAnimTreeNodeTypeAdditive:
    case hxAnimTreeNodeTypeAdditiveSynchronised: {
      auto* node = makeNode<hxAnimTreeNodeAdditive>(
          arena, hxAnimTreeNodeType(type),
          type == hxAnimTreeNodeTypeAdditive ? &hxAnimAdditiveOps : &hxAnimAdditiveSynchronisedOps);
      if (!node) return nullptr;
      node->inputs[0] = in.u32("input");
      node->inputs[1] = in.u32("input");
      node->weight = in.f32("weight");
      return node;
    }
    case hxAnimTreeNodeTypeDirectionalBlend:
    case hxAnimTreeNodeTypeDirectionalBlendSigned: {
      // Both directional types share one ops table; the type field is the only difference.
      auto* node =
          makeNode<hxAnimTreeNodeDirectionalBlend>(arena, hxAnimTreeNodeType(type), &hxAnimDirectionalBlendOps);
      if (!node) return nullptr;
      for (uint32_t& input : node->inputs) input = in.u32("input");
      node->initialX = in.f32("initial x");
      node->initialY = in.f32("initial y");
      return node;
    }
    case hxAnimTreeNodeTypeRandomOffset: {
      auto* node = makeNode<hxAnimTreeNodeRandomOffset>(arena, hxAnimTreeNodeTypeRandomOffset, &hxAnimRandomOffsetOps);
      if (!node) return nullptr;
      node->input = in.u32("input");
      node->maximumOffset = in.f32("maximum offset");
      return node;
    }
    default:
      // An unknown type fails the reader and returns null.
      in.fail("node type");
      return nullptr;
  }
}

// The tree a file describes, its clips named but not yet fetched.
bool readTree(hxByteReader& in, hxArena& arena, hxAnimTree* tree) {
  // File order: two ignored words, the clip count, the node count, the clip names, then for each
  // node its name, type and fields.
  in.u32("unused word");
  in.u32("unused word");
  const uint32_t clipCount = in.u32("clip count");
  const uint32_t nodeCount = in.u32("node count");
  if (!in.ok()) return false;
  // A tree needs at least its root node; zero clips are allowed.
  if (nodeCount == 0) return in.fail("node count 0");
  if (clipCount > hxAnimTree::kMaxCount) return in.fail("clip count above 255");
  if (nodeCount > hxAnimTree::kMaxCount) return in.fail("node count above 255");
  tree->clipCount = uint8_t(clipCount);
  tree->nodeCount = uint8_t(nodeCount);
  tree->clips = arena.allocateArray<hxAnimClip*>(clipCount);
  tree->clipNames = arena.allocateArray<char*>(clipCount);
  tree->nodes = arena.allocateArray<hxAnimTreeNode*>(nodeCount);
  // With zero clips, the clip arrays may come back null without failing.
  if ((clipCount && (!tree->clips || !tree->clipNames)) || !tree->nodes) return false;
  for (uint32_t i = 0; i < clipCount; ++i) {
    // Clip pointers start null and are filled by loadAnimTree.
    tree->clips[i] = nullptr;
    uint32_t characters = 0;
    const char* name = hxAnimReadName(in, &characters, "clip name");
    if (!name) return false;
    tree->clipNames[i] = arena.copyString(name, characters);
    if (!tree->clipNames[i]) return false;
  }
  for (uint32_t i = 0; i < nodeCount; ++i) {
    uint32_t characters = 0;
    const char* name = hxAnimReadName(in, &characters, "node name");
    const uint32_t type = in.u32("node type");
    if (!in.ok()) return false;
    hxAnimTreeNode* node = readNode(in, arena, type);
    if (!node || !in.ok()) return false;
    // The node name is kept only as a hash, which getNodeIdx reads.
    node->nameHash = hxHashFnv1aString(name, characters);
    tree->nodes[i] = node;
  }
  // Indices are checked only after all nodes exist, because an input may name a later node.
  for (uint32_t i = 0; i < nodeCount; ++i) {
    const hxAnimTreeNode* node = tree->nodes[i];
    if (node->type == hxAnimTreeNodeTypeClipPlayer &&
        static_cast<const hxAnimTreeNodeClipPlayer*>(node)->clipIndex >= clipCount)
      return in.fail("clip index not below the clip count");
    const uint32_t* inputs = nullptr;
    const uint32_t count = inputsOf(node, &inputs);
    for (uint32_t k = 0; k < count; ++k)
      if (inputs[k] >= nodeCount) return in.fail("input index not below the node count");
  }
  // nodeCount is at most kMaxCount, so the colour array covers every node; running after the index
  // check keeps reachesCycle within bounds.
  uint8_t colours[hxAnimTree::kMaxCount] = {};
  for (uint32_t i = 0; i < nodeCount; ++i)
    if (reachesCycle(tree->nodes, i, colours)) return in.fail("input cycle");
  return true;
}

void releaseClips(hxAnimClipCache* clipCache, hxAnimTree* tree) {
  for (uint32_t i = 0; i < tree->clipCount; ++i) {
    hxAnimEngine::releaseClip(clipCache, tree->clips[i]);
    tree->clips[i] = nullptr;
  }
}

}  // namespace

// Every slot does nothing or returns zero or null, in the slot order of hxAnimTreeNodeOps.
const hxAnimTreeNodeOps hxAnimTreeNodeBaseOps = {
    noHeapHook, noHeapHook, noInstanceData, noReleaseData, noTime,  noTime,  noTime,   noEvaluate, noTime,
    noStop,     noNotifies, noEvaluate,     noSpeed,       noTime,  noLength, noLength, noNormalisedTime, noTime};

hxAnimTree* hxAnimEngine::parseAnimTree(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path) {
  // Passes readTree to the generic arena parser, so the tree and its arrays share one arena.
  return hxParseIntoArena<hxAnimTree, readTree>(heap, bytes, size, path, "anim tree", sizeof(hxAnimTree) + 64);
}

hxAnimTree* hxAnimEngine::loadAnimTree(hxAnimTreeCache* cache, const char* fileName) {
  hxAnimTree* tree = hxLoadAssetFile(cache->fileSystem, cache->heap, fileName, "anim tree", parseAnimTree);
  if (!tree) return nullptr;
  uint32_t joints = 0;
  for (uint32_t i = 0; i < tree->clipCount; ++i) {
    // Without a clip cache, every clip fails.
    hxAnimClip* clip = cache->clipCache ? getClip(cache->clipCache, tree->clipNames[i]) : nullptr;
    if (!clip) {
      hxLogStub("anim tree '%s': clip '%s' cannot be loaded\n", fileName, tree->clipNames[i]);
      releaseClips(cache->clipCache, tree);
      // The tree lives inside its arena, so the arena is copied out before release.
      hxArena arena = tree->arena;
      arena.release();
      return nullptr;
    }
    tree->clips[i] = clip;
    // The tree's joint count ends as the largest track count among its clips.
    if (clip->trackCount > joints) joints = clip->trackCount;
  }
  tree->jointCount = uint16_t(joints);
  tree->hash = hxHashFnv1a(fileName);
  for (uint32_t i = 0; i < tree->nodeCount; ++i) {
    hxAnimTreeNode* node = tree->nodes[i];
    if (node->type == hxAnimTreeNodeTypeClipPlayer) {
      auto* player = static_cast<hxAnimTreeNodeClipPlayer*>(node);
      player->clip = tree->clips[player->clipIndex];
      // A clip whose key count equals its track count turns the player into a static pose node
      // with its own ops.
      if (player->clip->keyCount == player->clip->trackCount) {
        node->type = hxAnimTreeNodeTypeStaticPose;
        node->ops = &hxAnimStaticPoseOps;
      }
    } else if (node->type == hxAnimTreeNodeTypeRandomOffset) {
      // Every random offset node of trees from this cache points at the cache's single seed.
      static_cast<hxAnimTreeNodeRandomOffset*>(node)->seed = &cache->seed;
    }
    // initNode is called only when the node's ops supply one other than the base no-op.
    if (node->ops->initNode != hxAnimTreeNodeBaseOps.initNode) node->ops->initNode(node, cache->heap);
    // Registered for scripts; destroyAnimTree removes each node again.
    hxScriptRegistry::add(node, hxScriptKindAnimNode);
  }
  return tree;
}

hxAnimTree* hxAnimEngine::getAnimTree(hxAnimTreeCache* cache, const char* fileName) { return cache->get(fileName); }

void hxAnimEngine::releaseAnimTree(hxAnimTreeCache* cache, hxAnimTree* tree) {
  if (tree) cache->release(tree, tree->hash);
}

void hxAnimEngine::destroyAnimTree(hxAnimClipCache* clipCache, hxAnimTree* tree) {
  if (!tree) return;
  // Node release hooks receive the clip cache's heap.
  hxHeap* heap = clipCache->heap;
  releaseClips(clipCache, tree);
  for (uint32_t i = 0; i < tree->nodeCount; ++i) {
    hxAnimTreeNode* node = tree->nodes[i];
    hxScriptRegistry::remove(node, hxScriptKindAnimNode);
    if (node->ops->releaseNode != hxAnimTreeNodeBaseOps.releaseNode) node->ops->releaseNode(node, heap);
    // After release, each node points at the no-op table.
    node->ops = &hxAnimTreeNodeBaseOps;
  }
  // The tree lives inside its arena, so the arena is copied out before release.
  hxArena arena = tree->arena;
  arena.release();
}

hxAnimTreeInstance* hxAnimTreeInstance::create(hxAnimTreeCache* cache, hxAnimTree* tree) {
  const uint32_t n = tree->nodeCount;
  // One allocation holds the instance and, right after it, n data pointers.
  auto* instance = static_cast<hxAnimTreeInstance*>(hxAlloc(cache->heap, sizeof(hxAnimTreeInstance) + n * sizeof(void*)));
  if (!instance) {
    hxLogStub("anim tree: no memory for an instance\n");
    return nullptr;
  }
  instance->tree = tree;
  instance->data = reinterpret_cast<void**>(instance + 1);
  for (uint32_t i = 0; i < n; ++i) {
    const hxAnimTreeNode* node = tree->nodes[i];
    instance->data[i] = node->ops->createInstanceData(node, cache->heap);
    // Null is a failure only when the node has its own createInstanceData, because the base one
    // always returns null.
    if (!instance->data[i] && node->ops->createInstanceData != hxAnimTreeNodeBaseOps.createInstanceData) {
      hxLogStub("anim tree: no memory for the data of node %u\n", i);
      // Data already made for earlier nodes is released before the block is freed.
      for (uint32_t k = 0; k < i; ++k) tree->nodes[k]->ops->releaseInstanceData(tree->nodes[k], instance->data[k], cache->heap);
      hxFree(cache->heap, instance);
      return nullptr;
    }
  }
  hxScriptRegistry::add(instance, hxScriptKindAnimTree);
  // Each data pointer is registered, null ones included; destroy removes them one by one.
  for (uint32_t i = 0; i < n; ++i) hxScriptRegistry::add(instance->data[i], hxScriptKindAnimNodeData);
  return instance;
}

void hxAnimTreeInstance::destroy(hxAnimTreeCache* cache, hxAnimTreeInstance* instance) {
  if (!instance) return;
  const hxAnimTree* tree = instance->tree;
  hxScriptRegistry::remove(instance, hxScriptKindAnimTree);
  for (uint32_t i = 0; i < tree->nodeCount; ++i) {
    hxScriptRegistry::remove(instance->data[i], hxScriptKindAnimNodeData);
    tree->nodes[i]->ops->releaseInstanceData(tree->nodes[i], instance->data[i], cache->heap);
  }
  hxFree(cache->heap, instance);
}

int32_t hxAnimTreeInstance::getNodeIdx(const hxAnimTreeInstance* instance, const char* name) {
  // Returns the first node whose name hash matches, or -1.
  const uint32_t hash = hxHashFnv1a(name);
  const hxAnimTree* tree = instance->tree;
  for (uint32_t i = 0; i < tree->nodeCount; ++i)
    if (tree->nodes[i]->nameHash == hash) return int32_t(i);
  return -1;
}

hxAnimTreeNode* hxAnimTreeInstance::getNode(const hxAnimTreeInstance* instance, int32_t index) {
  if (index < 0 || index >= int32_t(instance->tree->nodeCount)) return nullptr;
  return instance->tree->nodes[index];
}

void* hxAnimTreeInstance::getNodeInstance(const hxAnimTreeInstance* instance, int32_t index) {
  if (index < 0 || index >= int32_t(instance->tree->nodeCount)) return nullptr;
  return instance->data[index];
}

float hxAnimTreeInstance::getLength(const hxAnimTreeInstance* instance) {
  const hxAnimTreeNode* root = instance->tree->nodes[0];
  // The tree's length is the root's length, node 0 with its data.
  return root->ops->getLength(root, instance->data[0], instance->tree->nodes, instance->data);
}

void hxAnimTreeInstance::setPlaySpeed(hxAnimTreeInstance* instance, float speed) {
  const hxAnimTreeNode* root = instance->tree->nodes[0];
  // The root is passed keep flag 1 with the new speed.
  root->ops->setPlaySpeed(root, instance->data[0], speed, 1, instance->tree->nodes, instance->data);
}
