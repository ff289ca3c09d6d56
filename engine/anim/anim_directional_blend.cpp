// The directional blend node (types 6 and 7).
#include <cmath>
#include <cstring>

#include "engine/anim/anim_scratch_stack.h"
#include "engine/anim/anim_tree_inputs.h"
#include "engine/anim/anim_tree_nodes.h"
#include "engine/core/heap.h"

namespace {

typedef hxAnimTreeNodeDirectionalBlend Node;
typedef hxAnimDirectionalBlendData Data;

const Node* nodeOf(const hxAnimTreeNode* node) { return static_cast<const Node*>(node); }
Data* dataOf(void* data) { return static_cast<Data*>(data); }

// Limits v to [0, 1], so 1.3 gives 1 and -0.2 gives 0.
float clampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The inputs taking part and their weights for a mapped direction.
struct Weights {
  uint32_t vertical, horizontal, centre;  // input indices of the tree
  float wy, wx, wc;

  // Each axis weight is its input's |value| clamped to [0, 1], and the centre gets what is left.
  // For x = 0.3, y = -0.5: wy = 0.5 goes to the backward input (y < 0), wx = 0.3 to the right
  // input (x >= 0), and wc = 0.2. When wx + wy exceeds 1, the centre weight goes below zero.
  Weights(const Node* node, float x, float y) {
    wy = clampUnit(std::fabs(y));
    wx = clampUnit(std::fabs(x));
    wc = 1.0f - wx - wy;
    // A y of exactly 0 picks the forward input, whose weight is then 0.
    vertical = node->inputs[y >= 0.0f ? Node::kForward : Node::kBackward];
    horizontal = node->inputs[x >= 0.0f ? Node::kRight : Node::kLeft];
    centre = node->inputs[Node::kCentre];
  }
  // The input with the largest weight; ties go to the vertical, then the horizontal input.
  uint32_t heaviest() const {
    if (wy >= wx && wy >= wc) return vertical;
    return wx >= wc ? horizontal : centre;
  }
};

// Uses the weights from the last update, not the interpolated pair.
Weights weightsOf(const hxAnimTreeNode* node, const Data* data) { return Weights(nodeOf(node), data->weightX, data->weightY); }

// Zero-fills the instance, then snaps it to the node's initial direction so that current, target
// and both weight pairs agree before the first update. Returns null when the heap has no room.
void* create(const hxAnimTreeNode* node, hxHeap* heap) {
  auto* data = static_cast<Data*>(hxAlloc(heap, sizeof(Data)));
  if (!data) return nullptr;
  std::memset(static_cast<void*>(data), 0, sizeof(Data));
  data->node = nodeOf(node);
  data->blendSpeed = 8.0f;
  data->playSpeed = 1.0f;
  Node::setInstanceWeight(data, nodeOf(node)->initialX, nodeOf(node)->initialY);
  return data;
}


// The length of one blended cycle is each input's interpolated length times its weight from the
// interpolated pair, e.g. 0.5 x 1.0 + 0.3 x 2.0 + 0.2 x 1.5 = 1.4.
float interpolatedLengthOf(const hxAnimTreeNode* node, const Data* data, const hxAnimInputs& in) {
  const Weights w(nodeOf(node), data->interpolatedWeightX, data->interpolatedWeightY);
  return w.wy * in.getInterpolatedLength(w.vertical) + w.wx * in.getInterpolatedLength(w.horizontal) +
         w.wc * in.getInterpolatedLength(w.centre);
}

// Only inputs of positive weight are synchronised to t; their interpolated lengths, blended by the
// current weights, then give one cycle length.
void synchronise(const hxAnimTreeNode* node, void* d, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  Data* data = dataOf(d);
  const Weights w = weightsOf(node, data);
  if (w.wy > 0.0f) in.synchronise(w.vertical, t);
  if (w.wx > 0.0f) in.synchronise(w.horizontal, t);
  if (w.wc > 0.0f) in.synchronise(w.centre, t);
  const float length = w.wy * in.getInterpolatedLength(w.vertical) + w.wx * in.getInterpolatedLength(w.horizontal) +
                       w.wc * in.getInterpolatedLength(w.centre);
  // The value hxAnimSyncPhase gives for the time since syncStartTime over the previous cycleLength
  // is scaled by the new length, and syncStartTime moves so the elapsed time equals that. If it
  // returns 0.25 and length is 2, syncStartTime becomes t - 0.5.
  data->syncStartTime = t - hxAnimSyncPhase(t - data->syncStartTime, data->cycleLength) * length;
  const float elapsed = t - data->syncStartTime;
  // Every input of positive weight gets the same cycle and elapsed time, so they stay in step.
  if (w.wy > 0.0f) in.setNormalisedTime(w.vertical, length, elapsed, t);
  if (w.wx > 0.0f) in.setNormalisedTime(w.horizontal, length, elapsed, t);
  if (w.wc > 0.0f) in.setNormalisedTime(w.centre, length, elapsed, t);
  // Stored last so the next call scales from this cycle.
  data->cycleLength = length;
}

// One axis moved by step (dt x rate) toward its target, stopping at the target when the move
// reaches it; a negative dt moves away, unclamped.
float approach(float current, float target, float step) {
  // Moves up when below the target, else down; an equal value moves down and is clamped back onto
  // the target. With current 0.2, target 1 and step 0.5: 0.7, then 1.2 clamped to 1.
  if (target > current) {
    const float moved = current + step;
    return step > 0.0f && moved > target ? target : moved;
  }
  const float moved = current - step;
  return step > 0.0f && moved < target ? target : moved;
}

void updateWith(const hxAnimTreeNode* node, void* d, float t, bool interpolated, hxAnimNodes nodes,
                hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  Data* data = dataOf(d);
  // Both axes use one step: elapsed time times blend speed times play speed, e.g. 0.1 x 8 x 1 =
  // 0.8. The axes move independently, so one may reach its target before the other.
  const float step = (t - data->lastUpdateTime) * (data->blendSpeed * data->playSpeed);
  data->currentX = approach(data->currentX, data->targetX, step);
  data->currentY = approach(data->currentY, data->targetY, step);
  // Only weightX and weightY follow the moved direction; the interpolated pair is left as it is.
  Node::map(data->currentX, data->currentY, &data->weightX, &data->weightY);
  // Stored after the step so the next step covers only the time since this one.
  data->lastUpdateTime = t;
  const Weights w = weightsOf(node, data);
  auto update = [&](uint32_t i) { interpolated ? in.updateInterpolated(i, t) : in.update(i, t); };
  if (w.wy > 0.0f) update(w.vertical);
  if (w.wx > 0.0f) update(w.horizontal);
  // The centre is updated whatever its weight; the side inputs only when weighted.
  update(w.centre);
}

void update(const hxAnimTreeNode* node, void* d, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  updateWith(node, d, t, false, nodes, datas);
}

void updateInterpolated(const hxAnimTreeNode* node, void* d, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  updateWith(node, d, t, true, nodes, datas);
}

void evaluateWith(const hxAnimTreeNode* node, void* d, bool interpolated, hxAnimScratchStack* scratch, uint32_t joints,
                  hxDualQuat* out, hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  const Weights w = weightsOf(node, dataOf(d));
  // Only the signed node type flips side rotations into the centre's hemisphere.
  const bool signCorrected = node->type == hxAnimTreeNodeTypeDirectionalBlendSigned;
  // Both poses come from one scratch frame, which every path below pops.
  scratch->pushFrame();
  hxDualQuat* side = scratch->allocPose(joints);
  // The centre pose is only requested once the side pose was had.
  hxDualQuat* centre = side ? scratch->allocPose(joints) : nullptr;
  if (!centre) {  // no room to blend: the centre alone
    in.evaluate(w.centre, interpolated, scratch, joints, out);
    scratch->popFrame();
    return;
  }
  in.evaluate(w.centre, interpolated, scratch, joints, centre);
  auto scaled = [](const hxQuaternion& q, float f) { return hxQuaternion{q.x * f, q.y * f, q.z * f, q.w * f}; };
  // out starts as the centre pose scaled by wc, which may be zero or negative.
  for (uint32_t j = 0; j < joints; ++j) out[j] = {scaled(centre[j].real, w.wc), scaled(centre[j].dual, w.wc)};
  auto add = [&](uint32_t input, float weight) {
    // Each side input is sampled into the same buffer, which is used up before the next is
    // sampled.
    in.evaluate(input, interpolated, scratch, joints, side);
    for (uint32_t j = 0; j < joints; ++j) {
      float f = weight;
      if (signCorrected) {
        const hxQuaternion& a = side[j].real;
        const hxQuaternion& c = centre[j].real;
        // q and -q are the same rotation; a negative dot with the centre's rotation puts this
        // joint in the other hemisphere, so its weight is negated on both parts to keep the sum
        // from cancelling.
        if (a.x * c.x + a.y * c.y + a.z * c.z + a.w * c.w < 0.0f) f = -weight;
      }
      hxQuaternion* o = &out[j].real;
      const hxQuaternion* s = &side[j].real;
      // k = 0 and 1 apply the weight to the real part and then the dual part.
      for (int k = 0; k < 2; ++k)
        o[k] = {o[k].x + f * s[k].x, o[k].y + f * s[k].y, o[k].z + f * s[k].z, o[k].w + f * s[k].w};
    }
  };
  if (w.wy > 0.0f) add(w.vertical, w.wy);
  if (w.wx > 0.0f) add(w.horizontal, w.wx);
  // The weighted sum is normalised joint by joint.
  for (uint32_t j = 0; j < joints; ++j) out[j] = hxDualQuat::normalise(out[j]);
  scratch->popFrame();
}

void evaluate(const hxAnimTreeNode* node, void* d, hxAnimScratchStack* scratch, uint32_t joints, hxDualQuat* out,
              hxAnimNodes nodes, hxAnimNodeData datas) {
  evaluateWith(node, d, false, scratch, joints, out, nodes, datas);
}

void evaluateInterpolated(const hxAnimTreeNode* node, void* d, hxAnimScratchStack* scratch, uint32_t joints,
                          hxDualQuat* out, hxAnimNodes nodes, hxAnimNodeData datas) {
  evaluateWith(node, d, true, scratch, joints, out, nodes, datas);
}

// The cycle length comes from the interpolated weights. The sync and update clocks both start at
// t, and every input is started, weighted or not.
void start(const hxAnimTreeNode* node, void* d, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  Data* data = dataOf(d);
  data->cycleLength = interpolatedLengthOf(node, data, in);
  data->syncStartTime = t;
  data->lastUpdateTime = t;
  for (uint32_t input : nodeOf(node)->inputs) in.start(input, t);
}

// Stops every input, whatever its weight.
void stop(const hxAnimTreeNode* node, void*, hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  for (uint32_t input : nodeOf(node)->inputs) in.stop(input);
}

void collectNotifies(const hxAnimTreeNode* node, void* d, hxAnimNotifyCallback callback, void* user, hxAnimNodes nodes,
                     hxAnimNodeData datas) {
  // Only the heaviest input reports notifies, so each step's notifies come from one input.
  hxAnimInputs{nodes, datas}.collectNotifies(weightsOf(node, dataOf(d)).heaviest(), callback, user);
}

void seekNotifies(const hxAnimTreeNode* node, void* d, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  hxAnimInputs{nodes, datas}.seekNotifies(weightsOf(node, dataOf(d)).heaviest(), t);
}

// The factor is kept because it also scales the blend step in updateWith; it is also passed to
// every input.
void setPlaySpeed(const hxAnimTreeNode* node, void* d, float factor, uint32_t keep, hxAnimNodes nodes,
                  hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  dataOf(d)->playSpeed = factor;
  for (uint32_t input : nodeOf(node)->inputs) in.setPlaySpeed(input, factor, keep);
}

// Works like interpolatedLengthOf, but with the current weights over each input's getLength.
float getLength(const hxAnimTreeNode* node, void* d, hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  const Weights w = weightsOf(node, dataOf(d));
  return w.wy * in.getLength(w.vertical) + w.wx * in.getLength(w.horizontal) + w.wc * in.getLength(w.centre);
}

float getInterpolatedLength(const hxAnimTreeNode* node, void* d, hxAnimNodes nodes, hxAnimNodeData datas) {
  return interpolatedLengthOf(node, dataOf(d), {nodes, datas});
}

// Passes the caller's cycle and times only to inputs of positive weight.
void setNormalisedTime(const hxAnimTreeNode* node, void* d, float cycle, float elapsed, float t, hxAnimNodes nodes,
                       hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  const Weights w = weightsOf(node, dataOf(d));
  if (w.wy > 0.0f) in.setNormalisedTime(w.vertical, cycle, elapsed, t);
  if (w.wx > 0.0f) in.setNormalisedTime(w.horizontal, cycle, elapsed, t);
  if (w.wc > 0.0f) in.setNormalisedTime(w.centre, cycle, elapsed, t);
}

hxAnimTreeNodeOps directionalOps() {
  // Entries not replaced here keep the base table's.
  hxAnimTreeNodeOps ops = hxAnimTreeNodeBaseOps;
  ops.createInstanceData = create;
  ops.releaseInstanceData = hxAnimNodeReleaseData;
  ops.synchronise = synchronise;
  ops.update = update;
  ops.updateInterpolated = updateInterpolated;
  ops.evaluate = evaluate;
  ops.start = start;
  ops.stop = stop;
  ops.collectNotifies = collectNotifies;
  ops.evaluateInterpolated = evaluateInterpolated;
  ops.setPlaySpeed = setPlaySpeed;
  ops.seekNotifies = seekNotifies;
  ops.getLength = getLength;
  ops.getInterpolatedLength = getInterpolatedLength;
  ops.setNormalisedTime = setNormalisedTime;
  return ops;
}

}  // namespace

const hxAnimTreeNodeOps hxAnimDirectionalBlendOps = directionalOps();

// Scales the direction so that |x| + |y| of the result equals n, the 10-norm of the input, which
// is close to the larger of |x| and |y|. (1, 0) stays (1, 0); (0.5, 0.5) gives n = 0.536 and s =
// 1, so (0.268, 0.268); (1, 1) gives (0.536, 0.536).
void hxAnimTreeNodeDirectionalBlend::map(float x, float y, float* outX, float* outY) {
  const float ax = std::fabs(x);
  const float ay = std::fabs(y);
  const float n = std::pow(std::pow(ax, 10.0f) + std::pow(ay, 10.0f), 0.1f);
  const float s = ax + ay;
  // A zero direction maps to zero rather than dividing by s = 0.
  if (s != 0.0f) {
    *outX = x * n / s;
    *outY = y * n / s;
  } else {
    *outX = 0.0f;
    *outY = 0.0f;
  }
}

// Jumps to the direction at once: the mapped weights, the interpolated pair, and the current,
// target and set values all take it together.
void hxAnimTreeNodeDirectionalBlend::setInstanceWeight(hxAnimDirectionalBlendData* data, float x, float y) {
  map(x, y, &data->weightX, &data->weightY);
  data->interpolatedWeightX = data->weightX;
  data->interpolatedWeightY = data->weightY;
  data->currentX = data->targetX = data->setX = x;
  data->currentY = data->targetY = data->setY = y;
}

// Only the target moves; each update steps current toward it at the blend speed.
void hxAnimTreeNodeDirectionalBlend::blendInstanceWeight(hxAnimDirectionalBlendData* data, float x, float y) {
  data->targetX = x;
  data->targetY = y;
}

void hxAnimTreeNodeDirectionalBlend::setInstanceBlendSpeed(hxAnimDirectionalBlendData* data, float speed) {
  data->blendSpeed = speed;
}

float hxAnimTreeNodeDirectionalBlend::getInstanceWeightX(const hxAnimDirectionalBlendData* data) { return data->weightX; }
float hxAnimTreeNodeDirectionalBlend::getInstanceWeightY(const hxAnimDirectionalBlendData* data) { return data->weightY; }
