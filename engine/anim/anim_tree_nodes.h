// The anim-tree node types: their node records (immutable, read from the tree file), their
// instance data, their operation tables, and the operations scripts call on a node's data.
// The clip player plays one clip through a per-track window of the two keys around the local
// time; the static pose copies a clip of one key per track; the lerp and additive blend two
// inputs by a weight (types 3 and 5 keep the inputs at one phase of a blended cycle); the random
// offset starts its input a drawn time earlier; the directional blend mixes four directions and
// a centre by a 2D direction. Same thread and heap as the tree (anim_tree.h).
#pragma once
#include <cstdint>

#include "engine/anim/anim_tree.h"

// --- clip player (type 0) and static pose (type 1) ---

struct hxAnimClipPlayerData;

struct hxAnimTreeNodeClipPlayer : hxAnimTreeNode {
  static constexpr uint32_t kPlaying = 1;  // flags bit

  const hxAnimClip* clip;
  uint32_t clipIndex;  // into the tree's clips
  uint32_t loop;       // non-zero: the local time wraps at the clip length
  float playSpeed;  // the node's own speed

  // Recomputes the local time from the current time and startTime and brings the key windows
  // to it (a cleared key cursor reloads the first keys of every track).
  static void updateKeys(const hxAnimTreeNodeClipPlayer* node, hxAnimClipPlayerData* data, float startTime);
  static float getInstanceDataCurrentPlayTime(const hxAnimClipPlayerData* data);
  // Clears both cursors, sets the start and current times and brings the windows to them.
  static void setInstanceDataStartTime(hxAnimClipPlayerData* data, float startTime, float currentTime);
  static float getInstanceDataClipPlaySpeed(const hxAnimClipPlayerData* data);
  static void setInstanceDataClipPlaySpeed(hxAnimClipPlayerData* data, float speed);  // no re-basing
  // The time of the first notify whose id is name's four-character code, or 0.
  static float getNotifyTime(const hxAnimTreeNodeClipPlayer* node, const char* name);
};

struct hxAnimClipPlayerData {
  const hxAnimTreeNodeClipPlayer* node;
  float startTime;    // absolute seconds
  float currentTime;  // absolute seconds of the last update
  uint16_t keyCursor;     // next key to fetch; 0: reload the windows
  uint16_t notifyCursor;  // next notify that may be reported
  float previousLocalTime;
  float localTime;  // seconds into the clip
  float playSpeed;  // node speed times the last factor given
  uint32_t flags;
  float lastNotifyTime;  // local time at the last collection
  hxDualQuat* window;    // per track the older key A and the newer key B
  float* windowTimes;    // per track the key times of A and B
};

// The reader makes a clip player and turns it into a static pose when its clip has one key per
// track, so the static pose shares the clip player's leading fields.
struct hxAnimTreeNodeStaticPose : hxAnimTreeNode {
  const hxAnimClip* clip;
  uint32_t clipIndex;
};

// --- lerp (types 2, 3) and additive (types 4, 5) ---

struct hxAnimTreeNodeLerp : hxAnimTreeNode {
  uint32_t inputs[2];
  float weight;  // default

  static void setInstanceWeight(void* data, float weight);  // w and wi
  static void setInstanceInterpolatedWeight(void* data, float weight);
  static float getInstanceWeight(const void* data);
  static uint32_t getChildNodeIdx0(const hxAnimTreeNodeLerp* node) { return node->inputs[0]; }
  static uint32_t getChildNodeIdx1(const hxAnimTreeNodeLerp* node) { return node->inputs[1]; }
};

struct hxAnimLerpData {
  const hxAnimTreeNode* node;
  float weight;
  float interpolatedWeight;
  float syncStartTime;  // type 3; 0 until started
  float cycleLength;
};

struct hxAnimTreeNodeAdditive : hxAnimTreeNode {
  uint32_t inputs[2];  // base, additive
  float weight;

  static void setInstanceWeight(void* data, float weight);  // w and wi
  static void setInstanceInterpolatedWeight(void* data, float weight);
  static uint32_t getChildNodeIdx0(const hxAnimTreeNodeAdditive* node) { return node->inputs[0]; }
  static uint32_t getChildNodeIdx1(const hxAnimTreeNodeAdditive* node) { return node->inputs[1]; }
};

struct hxAnimAdditiveData {
  const hxAnimTreeNode* node;
  float interpolatedWeight;  // first, unlike the lerp's
  float weight;
  float syncStartTime;  // type 5; 0 until started
  float cycleLength;
};

// --- random offset (type 8) ---

struct hxAnimTreeNodeRandomOffset : hxAnimTreeNode {
  uint32_t* seed;  // the tree cache's, shared by every random-offset node
  uint32_t input;
  float maximumOffset;  // seconds
};

struct hxAnimRandomOffsetData {
  const hxAnimTreeNode* node;
  float offset;  // seconds, drawn at creation
};

// --- directional blend (types 6, 7) ---

struct hxAnimDirectionalBlendData;

struct hxAnimTreeNodeDirectionalBlend : hxAnimTreeNode {
  enum { kForward, kBackward, kLeft, kRight, kCentre, kInputs };
  uint32_t inputs[kInputs];
  float initialX, initialY;

  // The direction mapped from the square onto the diamond |X'| + |Y'| = L10 norm.
  static void map(float x, float y, float* outX, float* outY);
  // Sets the direction at once: weights and interpolated weights mapped, current, target and
  // set direction (x, y).
  static void setInstanceWeight(hxAnimDirectionalBlendData* data, float x, float y);
  // Makes (x, y) the target the updates approach.
  static void blendInstanceWeight(hxAnimDirectionalBlendData* data, float x, float y);
  static void setInstanceBlendSpeed(hxAnimDirectionalBlendData* data, float speed);
  static float getInstanceWeightX(const hxAnimDirectionalBlendData* data);
  static float getInstanceWeightY(const hxAnimDirectionalBlendData* data);
  static uint32_t getChildNodeIdxForward(const hxAnimTreeNodeDirectionalBlend* node) { return node->inputs[kForward]; }
  static uint32_t getChildNodeIdxBackward(const hxAnimTreeNodeDirectionalBlend* node) { return node->inputs[kBackward]; }
  static uint32_t getChildNodeIdxLeft(const hxAnimTreeNodeDirectionalBlend* node) { return node->inputs[kLeft]; }
  static uint32_t getChildNodeIdxRight(const hxAnimTreeNodeDirectionalBlend* node) { return node->inputs[kRight]; }
  static uint32_t getChildNodeIdxCenter(const hxAnimTreeNodeDirectionalBlend* node) { return node->inputs[kCentre]; }
};

struct hxAnimDirectionalBlendData {
  const hxAnimTreeNodeDirectionalBlend* node;
  float weightX, weightY;  // mapped direction used for blending
  float targetX, targetY;
  float blendSpeed;  // units per second
  float playSpeed;   // the factor last given to setPlaySpeed
  float currentX, currentY;  // direction before mapping
  float interpolatedWeightX, interpolatedWeightY;  // mapped direction set directly
  float setX, setY;                                // direction set directly
  float syncStartTime;  // 0 until started
  float lastUpdateTime;
  float cycleLength;
};

// The operation tables by type.
extern const hxAnimTreeNodeOps hxAnimClipPlayerOps;
extern const hxAnimTreeNodeOps hxAnimStaticPoseOps;
extern const hxAnimTreeNodeOps hxAnimLerpOps;
extern const hxAnimTreeNodeOps hxAnimLerpSynchronisedOps;
extern const hxAnimTreeNodeOps hxAnimAdditiveOps;
extern const hxAnimTreeNodeOps hxAnimAdditiveSynchronisedOps;
extern const hxAnimTreeNodeOps hxAnimDirectionalBlendOps;  // types 6 and 7
extern const hxAnimTreeNodeOps hxAnimRandomOffsetOps;

// Writes identity into joints [from, to) of a pose: what a leaf leaves of a larger pose.
void hxAnimPoseFillIdentity(hxDualQuat* pose, uint32_t from, uint32_t to);

// Frees a node's instance data from the heap it came from: the release step of every node whose
// instance data is one allocation.
void hxAnimNodeReleaseData(const hxAnimTreeNode* node, void* data, hxHeap* heap);
