// hxAnimTree: a small graph of nodes read from an anim-tree file whose node 0 (the root)
// produces a pose; leaves play clips or hold a static pose, inner nodes blend their inputs.
// Trees are immutable and shared through the tree cache; every use holds an hxAnimTreeInstance
// with one instance-data record per node (null for a node that needs none). Each node type is a
// table of the 18 node operations below; an operation on one use receives the node, its data,
// its own arguments, and the tree's node array and the instance's data array, so input i is
// (nodes[i], data[i]). The reader refuses input cycles and indices out of range, so operations
// follow inputs without checks. Tree, nodes and instances live on the tree cache's heap (the
// animation heap). The thread that runs the game update and level loading; no lock.
#pragma once
#include <cstdint>

#include "engine/core/arena.h"
#include "engine/core/math.h"

struct hxAnimClip;
struct hxAnimClipCache;
struct hxAnimScratchStack;
struct hxAnimTreeCache;
struct hxHeap;

enum hxAnimTreeNodeType : uint32_t {
  hxAnimTreeNodeTypeClipPlayer = 0,
  hxAnimTreeNodeTypeStaticPose = 1,  // in memory only: a clip player over a clip of one key per track
  hxAnimTreeNodeTypeLerp = 2,
  hxAnimTreeNodeTypeLerpSynchronised = 3,
  hxAnimTreeNodeTypeAdditive = 4,
  hxAnimTreeNodeTypeAdditiveSynchronised = 5,
  hxAnimTreeNodeTypeDirectionalBlend = 6,
  hxAnimTreeNodeTypeDirectionalBlendSigned = 7,  // directional inputs flipped onto the centre's hemisphere
  hxAnimTreeNodeTypeRandomOffset = 8,
};

// Reports one clip notify: its time in clip seconds and its four-character id.
typedef void (*hxAnimNotifyCallback)(const hxAnimClip* clip, float time, uint32_t id, void* user);

struct hxAnimTreeNode;
typedef hxAnimTreeNode* const* hxAnimNodes;
typedef void* const* hxAnimNodeData;

// The node interface, in table order. Times are absolute seconds.
struct hxAnimTreeNodeOps {
  void (*initNode)(hxAnimTreeNode* node, hxHeap* heap);
  void (*releaseNode)(hxAnimTreeNode* node, hxHeap* heap);
  void* (*createInstanceData)(const hxAnimTreeNode* node, hxHeap* heap);  // null: no data (or no memory)
  void (*releaseInstanceData)(const hxAnimTreeNode* node, void* data, hxHeap* heap);
  void (*synchronise)(const hxAnimTreeNode* node, void* data, float t, hxAnimNodes nodes, hxAnimNodeData datas);
  void (*update)(const hxAnimTreeNode* node, void* data, float t, hxAnimNodes nodes, hxAnimNodeData datas);
  void (*updateInterpolated)(const hxAnimTreeNode* node, void* data, float t, hxAnimNodes nodes,
                             hxAnimNodeData datas);
  // Writes jointCount joints of out.
  void (*evaluate)(const hxAnimTreeNode* node, void* data, hxAnimScratchStack* scratch, uint32_t jointCount,
                   hxDualQuat* out, hxAnimNodes nodes, hxAnimNodeData datas);
  void (*start)(const hxAnimTreeNode* node, void* data, float t, hxAnimNodes nodes, hxAnimNodeData datas);
  void (*stop)(const hxAnimTreeNode* node, void* data, hxAnimNodes nodes, hxAnimNodeData datas);
  void (*collectNotifies)(const hxAnimTreeNode* node, void* data, hxAnimNotifyCallback callback, void* user,
                          hxAnimNodes nodes, hxAnimNodeData datas);
  void (*evaluateInterpolated)(const hxAnimTreeNode* node, void* data, hxAnimScratchStack* scratch,
                               uint32_t jointCount, hxDualQuat* out, hxAnimNodes nodes, hxAnimNodeData datas);
  void (*setPlaySpeed)(const hxAnimTreeNode* node, void* data, float factor, uint32_t keepPosition, hxAnimNodes nodes,
                       hxAnimNodeData datas);
  void (*seekNotifies)(const hxAnimTreeNode* node, void* data, float t, hxAnimNodes nodes, hxAnimNodeData datas);
  float (*getLength)(const hxAnimTreeNode* node, void* data, hxAnimNodes nodes, hxAnimNodeData datas);
  float (*getInterpolatedLength)(const hxAnimTreeNode* node, void* data, hxAnimNodes nodes, hxAnimNodeData datas);
  // Places playback at the phase elapsed / cycleLength of the node's own length.
  void (*setNormalisedTime)(const hxAnimTreeNode* node, void* data, float cycleLength, float elapsed, float t,
                            hxAnimNodes nodes, hxAnimNodeData datas);
  void (*resetTime)(const hxAnimTreeNode* node, void* data, float t, hxAnimNodes nodes, hxAnimNodeData datas);
};

// Every operation does nothing; no instance data, lengths 0. A node being destroyed gets it, and
// a type starts from it for what it leaves out.
extern const hxAnimTreeNodeOps hxAnimTreeNodeBaseOps;

// The head of every node; the type's own fields follow (anim_tree_nodes.h).
struct hxAnimTreeNode {
  const hxAnimTreeNodeOps* ops;
  uint32_t type;      // hxAnimTreeNodeType
  uint32_t nameHash;  // FNV-1a of the node's name; the name is not kept
};

struct hxAnimTree {
  static constexpr uint32_t kMaxCount = 255;  // clips and nodes, each counted in a byte

  uint32_t hash;        // FNV-1a of the file name; the cache key
  uint16_t jointCount;  // the largest track count of its clips
  uint8_t clipCount;
  uint8_t nodeCount;  // at least 1
  hxAnimClip** clips;
  hxAnimTreeNode** nodes;  // node 0 is the root
  char** clipNames;        // the clip file names, in clip order
  hxArena arena;           // holds the record, its two arrays and its nodes
};

struct hxAnimTreeInstance {
  hxAnimTree* tree;
  void** data;  // one per node, in node order

  // A new instance of tree with every node's data made, not started; null (logged) when the
  // tree cache's heap is exhausted.
  static hxAnimTreeInstance* create(hxAnimTreeCache* cache, hxAnimTree* tree);
  static void destroy(hxAnimTreeCache* cache, hxAnimTreeInstance* instance);

  // The index of the first node whose name hashes as name's, or -1.
  static int32_t getNodeIdx(const hxAnimTreeInstance* instance, const char* name);
  // Node and data by index; null for an index outside the tree.
  static hxAnimTreeNode* getNode(const hxAnimTreeInstance* instance, int32_t index);
  static void* getNodeInstance(const hxAnimTreeInstance* instance, int32_t index);
  // The root's length, and its play speed set keeping the playing position.
  static float getLength(const hxAnimTreeInstance* instance);
  static void setPlaySpeed(hxAnimTreeInstance* instance, float speed);
};
