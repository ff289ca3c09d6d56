// The lerp, additive and random-offset nodes.
#include <cmath>
#include <cstring>

#include "engine/anim/anim_scratch_stack.h"
#include "engine/anim/anim_tree_inputs.h"
#include "engine/anim/anim_tree_nodes.h"
#include "engine/core/heap.h"
#include "engine/core/random.h"

namespace {

// Re-phases both inputs onto the cycle blended by weight, keeping the fraction reached.
void synchronisePhase(const hxAnimInputs& in, const uint32_t* inputs, float weight, float t, float* syncStart,
                      float* cycleLength) {
  // The blended cycle length is a straight lerp of the input lengths. For example, lengths 1 and 2
  // at weight 0.25 give 1.25.
  const float len0 = in.getLength(inputs[0]);
  const float len1 = in.getLength(inputs[1]);
  const float length = len0 + (len1 - len0) * weight;
  // phase is the fraction hxAnimSyncPhase returns for the time elapsed since the sync start over
  // the previous cycle length.
  const float phase = hxAnimSyncPhase(t - *syncStart, *cycleLength);
  *syncStart = t - phase * length;
  // The sync start is moved so that the same fraction of the new length has elapsed. For example,
  // phase 0.4 with length 1.25 puts it 0.5 before t. Both inputs then get that same normalised
  // time, so they share a phase whatever their own lengths.
  in.setNormalisedTime(inputs[0], length, t - *syncStart, t);
  in.setNormalisedTime(inputs[1], length, t - *syncStart, t);
  *cycleLength = length;
}

// This gives the same formula as synchronisePhase and seeds cycleLength at start. The weight is
// used unclamped, so it matches lerpLength only for weights in 0..1.
float blendedLength(const hxAnimInputs& in, const uint32_t* inputs, float weight) {
  const float len0 = in.getLength(inputs[0]);
  const float len1 = in.getLength(inputs[1]);
  return len0 + (len1 - len0) * weight;
}

// The data is zero-filled first, so every field not set below, such as the sync start and cycle
// length, starts at 0. Both weights take the node's configured weight. It returns null when the
// heap cannot supply the bytes.
template <typename Data>
void* createWeighted(float weight, const hxAnimTreeNode* node, hxHeap* heap) {
  auto* data = static_cast<Data*>(hxAlloc(heap, sizeof(Data)));
  if (!data) return nullptr;
  std::memset(static_cast<void*>(data), 0, sizeof(Data));
  data->node = node;
  data->weight = weight;
  data->interpolatedWeight = weight;
  return data;
}


// --- lerp ---

typedef hxAnimTreeNodeLerp Lerp;

const Lerp* lerpOf(const hxAnimTreeNode* node) { return static_cast<const Lerp*>(node); }
hxAnimLerpData* lerpData(void* data) { return static_cast<hxAnimLerpData*>(data); }

void* lerpCreate(const hxAnimTreeNode* node, hxHeap* heap) {
  return createWeighted<hxAnimLerpData>(lerpOf(node)->weight, node, heap);
}

// Input 0 alone at x <= 0, input 1 alone at x >= 1, otherwise input 0 then input 1.
template <typename F>
void forward(const uint32_t* inputs, float x, F f) {
  if (x < 1.0f) f(inputs[0]);
  if (x > 0.0f) f(inputs[1]);
}

// Only the inputs that contribute at the current weight are synchronised. The phase step
// afterwards still sets the normalised time on both inputs.
void lerpSynchronise(const hxAnimTreeNode* node, void* d, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  hxAnimLerpData* data = lerpData(d);
  forward(lerpOf(node)->inputs, data->weight, [&](uint32_t i) { in.synchronise(i, t); });
  // Plain and synchronised lerp share these functions, because both ops tables come from lerpOps.
  // The node type is checked only here and in lerpStart.
  if (node->type == hxAnimTreeNodeTypeLerpSynchronised)
    synchronisePhase(in, lerpOf(node)->inputs, data->weight, t, &data->syncStartTime, &data->cycleLength);
}

// An input whose weight leaves it out of the blend is not updated on this pass.
void lerpUpdate(const hxAnimTreeNode* node, void* d, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  forward(lerpOf(node)->inputs, lerpData(d)->weight, [&](uint32_t i) { in.update(i, t); });
}

// This pass picks inputs by interpolatedWeight, which setInstanceInterpolatedWeight can set apart
// from weight. So it may touch a different set of inputs than lerpUpdate.
void lerpUpdateInterpolated(const hxAnimTreeNode* node, void* d, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  forward(lerpOf(node)->inputs, lerpData(d)->interpolatedWeight, [&](uint32_t i) { in.updateInterpolated(i, t); });
}

void lerpEvaluateWith(const hxAnimTreeNode* node, float x, bool interpolated, hxAnimScratchStack* scratch,
                      uint32_t joints, hxDualQuat* out, hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  const uint32_t* inputs = lerpOf(node)->inputs;
  // At either end a single input is evaluated straight into out and no scratch pose is needed.
  // Weights outside 0..1 select the nearer input.
  if (x <= 0.0f || x >= 1.0f) {
    in.evaluate(inputs[x <= 0.0f ? 0 : 1], interpolated, scratch, joints, out);
    return;
  }
  // Input 0 goes directly into out. Input 1 goes into a scratch pose inside a pushed frame, which
  // popFrame gives back afterwards.
  in.evaluate(inputs[0], interpolated, scratch, joints, out);
  scratch->pushFrame();
  // If no scratch pose is available, out keeps input 0's pose unblended.
  if (hxDualQuat* other = scratch->allocPose(joints)) {
    in.evaluate(inputs[1], interpolated, scratch, joints, other);
    const float keep = 1.0f - x;
    for (uint32_t j = 0; j < joints; ++j) {
      const hxQuaternion& a = out[j].real;
      const hxQuaternion& b = other[j].real;
      // When the real parts' dot product is negative, input 1 is negated so the blend takes the
      // shorter arc. The same sign also scales the dual part. For example, x = 0.25 with a
      // negative dot gives keep 0.75 and sx -0.25.
      const float sx = (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w >= 0.0f ? 1.0f : -1.0f) * x;
      auto mix = [keep, sx](const hxQuaternion& p, const hxQuaternion& q) {
        return hxQuaternion{keep * p.x + sx * q.x, keep * p.y + sx * q.y, keep * p.z + sx * q.z, keep * p.w + sx * q.w};
      };
      // The weighted sum is generally not unit length, so each joint is renormalised after mixing.
      out[j] = hxDualQuat::normalise({mix(out[j].real, other[j].real), mix(out[j].dual, other[j].dual)});
    }
  }
  // The frame is popped on both paths, including a failed allocation, to match the pushFrame
  // above.
  scratch->popFrame();
}

void lerpEvaluate(const hxAnimTreeNode* node, void* d, hxAnimScratchStack* scratch, uint32_t joints, hxDualQuat* out,
                  hxAnimNodes nodes, hxAnimNodeData datas) {
  lerpEvaluateWith(node, lerpData(d)->weight, false, scratch, joints, out, nodes, datas);
}

void lerpEvaluateInterpolated(const hxAnimTreeNode* node, void* d, hxAnimScratchStack* scratch, uint32_t joints,
                              hxDualQuat* out, hxAnimNodes nodes, hxAnimNodeData datas) {
  lerpEvaluateWith(node, lerpData(d)->interpolatedWeight, true, scratch, joints, out, nodes, datas);
}

// The synchronised type seeds its cycle with the blended length and its sync start with t. The
// first synchronisePhase then measures phase from the start time.
void lerpStart(const hxAnimTreeNode* node, void* d, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  hxAnimLerpData* data = lerpData(d);
  const uint32_t* inputs = lerpOf(node)->inputs;
  if (node->type == hxAnimTreeNodeTypeLerpSynchronised) {
    data->cycleLength = blendedLength(in, inputs, data->weight);
    data->syncStartTime = t;
  }
  // Both inputs are started regardless of weight, so either one can be blended in later without
  // another start.
  in.start(inputs[0], t);
  in.start(inputs[1], t);
}

void lerpStop(const hxAnimTreeNode* node, void*, hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  in.stop(lerpOf(node)->inputs[0]);
  in.stop(lerpOf(node)->inputs[1]);
}

void lerpSetPlaySpeed(const hxAnimTreeNode* node, void*, float factor, uint32_t keep, hxAnimNodes nodes,
                      hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  in.setPlaySpeed(lerpOf(node)->inputs[0], factor, keep);
  in.setPlaySpeed(lerpOf(node)->inputs[1], factor, keep);
}

// Notifies come from one input only: input 0 below weight 0.5, and input 1 from 0.5 up. For
// example, weight 0.5 reads input 1.
uint32_t notifyInput(const hxAnimTreeNode* node, void* d) { return lerpOf(node)->inputs[lerpData(d)->weight < 0.5f ? 0 : 1]; }

void lerpCollectNotifies(const hxAnimTreeNode* node, void* d, hxAnimNotifyCallback callback, void* user,
                         hxAnimNodes nodes, hxAnimNodeData datas) {
  hxAnimInputs{nodes, datas}.collectNotifies(notifyInput(node, d), callback, user);
}

void lerpSeekNotifies(const hxAnimTreeNode* node, void* d, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  hxAnimInputs{nodes, datas}.seekNotifies(notifyInput(node, d), t);
}

// The weight is clamped here. At or below 0 only input 0's length counts, and at or above 1 only
// input 1's. For example, lengths 2 and 4 at x = 0.25 give 2.5.
float lerpLength(const hxAnimInputs& in, const uint32_t* inputs, float x, bool interpolated) {
  auto length = [&](uint32_t i) { return interpolated ? in.getInterpolatedLength(i) : in.getLength(i); };
  if (x <= 0.0f) return length(inputs[0]);
  if (x >= 1.0f) return length(inputs[1]);
  const float len0 = length(inputs[0]);
  const float len1 = length(inputs[1]);
  return len0 + (len1 - len0) * x;
}

float lerpGetLength(const hxAnimTreeNode* node, void* d, hxAnimNodes nodes, hxAnimNodeData datas) {
  return lerpLength({nodes, datas}, lerpOf(node)->inputs, lerpData(d)->weight, false);
}

float lerpGetInterpolatedLength(const hxAnimTreeNode* node, void* d, hxAnimNodes nodes, hxAnimNodeData datas) {
  return lerpLength({nodes, datas}, lerpOf(node)->inputs, lerpData(d)->interpolatedWeight, true);
}

// As with update, only the contributing inputs receive the normalised time.
void lerpSetNormalisedTime(const hxAnimTreeNode* node, void* d, float cycle, float elapsed, float t, hxAnimNodes nodes,
                           hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  forward(lerpOf(node)->inputs, lerpData(d)->weight, [&](uint32_t i) { in.setNormalisedTime(i, cycle, elapsed, t); });
}

// The table starts from the base ops, so any op not assigned here, such as resetTime, keeps its
// base behaviour.
hxAnimTreeNodeOps lerpOps() {
  hxAnimTreeNodeOps ops = hxAnimTreeNodeBaseOps;
  ops.createInstanceData = lerpCreate;
  ops.releaseInstanceData = hxAnimNodeReleaseData;
  ops.synchronise = lerpSynchronise;
  ops.update = lerpUpdate;
  ops.updateInterpolated = lerpUpdateInterpolated;
  ops.evaluate = lerpEvaluate;
  ops.start = lerpStart;
  ops.stop = lerpStop;
  ops.collectNotifies = lerpCollectNotifies;
  ops.evaluateInterpolated = lerpEvaluateInterpolated;
  ops.setPlaySpeed = lerpSetPlaySpeed;
  ops.seekNotifies = lerpSeekNotifies;
  ops.getLength = lerpGetLength;
  ops.getInterpolatedLength = lerpGetInterpolatedLength;
  ops.setNormalisedTime = lerpSetNormalisedTime;
  return ops;
}

// --- additive ---

typedef hxAnimTreeNodeAdditive Additive;

const Additive* additiveOf(const hxAnimTreeNode* node) { return static_cast<const Additive*>(node); }
hxAnimAdditiveData* additiveData(void* data) { return static_cast<hxAnimAdditiveData*>(data); }

void* additiveCreate(const hxAnimTreeNode* node, hxHeap* heap) {
  return createWeighted<hxAnimAdditiveData>(additiveOf(node)->weight, node, heap);
}

// The base always, then the additive input when its weight is above 0.
template <typename F>
void serve(const uint32_t* inputs, float x, F f) {
  f(inputs[0]);
  if (x > 0.0f) f(inputs[1]);
}

// The base input is always synchronised. The additive input is synchronised only at weights above
// 0, and the synchronised type then re-phases both as in lerp.
void additiveSynchronise(const hxAnimTreeNode* node, void* d, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  hxAnimAdditiveData* data = additiveData(d);
  serve(additiveOf(node)->inputs, data->weight, [&](uint32_t i) { in.synchronise(i, t); });
  if (node->type == hxAnimTreeNodeTypeAdditiveSynchronised)
    synchronisePhase(in, additiveOf(node)->inputs, data->weight, t, &data->syncStartTime, &data->cycleLength);
}

void additiveUpdate(const hxAnimTreeNode* node, void* d, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  serve(additiveOf(node)->inputs, additiveData(d)->weight, [&](uint32_t i) { in.update(i, t); });
}

void additiveUpdateInterpolated(const hxAnimTreeNode* node, void* d, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  serve(additiveOf(node)->inputs, additiveData(d)->interpolatedWeight, [&](uint32_t i) { in.updateInterpolated(i, t); });
}

void additiveEvaluateWith(const hxAnimTreeNode* node, float x, bool interpolated, hxAnimScratchStack* scratch,
                          uint32_t joints, hxDualQuat* out, hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  const uint32_t* inputs = additiveOf(node)->inputs;
  // The base pose is always evaluated into out. At weight 0 or below nothing is added.
  in.evaluate(inputs[0], interpolated, scratch, joints, out);
  if (x <= 0.0f) return;
  scratch->pushFrame();
  // The additive pose goes into a scratch pose and is combined per joint at weight x. x is passed
  // as it stands, with no cap at 1. If allocation fails, out keeps the base pose only.
  if (hxDualQuat* added = scratch->allocPose(joints)) {
    in.evaluate(inputs[1], interpolated, scratch, joints, added);
    for (uint32_t j = 0; j < joints; ++j) out[j] = hxDualQuat::blendAdditive(out[j], added[j], x);
  }
  scratch->popFrame();
}

void additiveEvaluate(const hxAnimTreeNode* node, void* d, hxAnimScratchStack* scratch, uint32_t joints,
                      hxDualQuat* out, hxAnimNodes nodes, hxAnimNodeData datas) {
  additiveEvaluateWith(node, additiveData(d)->weight, false, scratch, joints, out, nodes, datas);
}

void additiveEvaluateInterpolated(const hxAnimTreeNode* node, void* d, hxAnimScratchStack* scratch, uint32_t joints,
                                  hxDualQuat* out, hxAnimNodes nodes, hxAnimNodeData datas) {
  additiveEvaluateWith(node, additiveData(d)->interpolatedWeight, true, scratch, joints, out, nodes, datas);
}

// Start matches lerpStart: it seeds the sync cycle for the synchronised type and starts both
// inputs regardless of weight.
void additiveStart(const hxAnimTreeNode* node, void* d, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  hxAnimAdditiveData* data = additiveData(d);
  const uint32_t* inputs = additiveOf(node)->inputs;
  if (node->type == hxAnimTreeNodeTypeAdditiveSynchronised) {
    data->cycleLength = blendedLength(in, inputs, data->weight);
    data->syncStartTime = t;
  }
  in.start(inputs[0], t);
  in.start(inputs[1], t);
}

void additiveStop(const hxAnimTreeNode* node, void*, hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  in.stop(additiveOf(node)->inputs[0]);
  in.stop(additiveOf(node)->inputs[1]);
}

void additiveSetPlaySpeed(const hxAnimTreeNode* node, void*, float factor, uint32_t keep, hxAnimNodes nodes,
                          hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  in.setPlaySpeed(additiveOf(node)->inputs[0], factor, keep);
  in.setPlaySpeed(additiveOf(node)->inputs[1], factor, keep);
}

void additiveCollectNotifies(const hxAnimTreeNode* node, void* d, hxAnimNotifyCallback callback, void* user,
                             hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  // Unlike lerp, notifies can come from both inputs: the base always, and the additive input while
  // its weight is above 0.
  serve(additiveOf(node)->inputs, additiveData(d)->weight, [&](uint32_t i) { in.collectNotifies(i, callback, user); });
}

void additiveSeekNotifies(const hxAnimTreeNode* node, void* d, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  serve(additiveOf(node)->inputs, additiveData(d)->weight, [&](uint32_t i) { in.seekNotifies(i, t); });
}

// Only the base input's length counts, whatever the weight. The same function serves as the
// interpolated length.
float additiveGetLength(const hxAnimTreeNode* node, void*, hxAnimNodes nodes, hxAnimNodeData datas) {
  return hxAnimInputs{nodes, datas}.getLength(additiveOf(node)->inputs[0]);
}

void additiveSetNormalisedTime(const hxAnimTreeNode* node, void* d, float cycle, float elapsed, float t,
                               hxAnimNodes nodes, hxAnimNodeData datas) {
  const hxAnimInputs in = {nodes, datas};
  serve(additiveOf(node)->inputs, additiveData(d)->weight, [&](uint32_t i) { in.setNormalisedTime(i, cycle, elapsed, t); });
}

hxAnimTreeNodeOps additiveOps() {
  hxAnimTreeNodeOps ops = hxAnimTreeNodeBaseOps;
  ops.createInstanceData = additiveCreate;
  ops.releaseInstanceData = hxAnimNodeReleaseData;
  ops.synchronise = additiveSynchronise;
  ops.update = additiveUpdate;
  ops.updateInterpolated = additiveUpdateInterpolated;
  ops.evaluate = additiveEvaluate;
  ops.start = additiveStart;
  ops.stop = additiveStop;
  ops.collectNotifies = additiveCollectNotifies;
  ops.evaluateInterpolated = additiveEvaluateInterpolated;
  ops.setPlaySpeed = additiveSetPlaySpeed;
  ops.seekNotifies = additiveSeekNotifies;
  ops.getLength = additiveGetLength;
  ops.getInterpolatedLength = additiveGetLength;
  ops.setNormalisedTime = additiveSetNormalisedTime;
  return ops;
}

// --- random offset ---

typedef hxAnimTreeNodeRandomOffset Offset;

const Offset* offsetOf(const hxAnimTreeNode* node) { return static_cast<const Offset*>(node); }
uint32_t inputOf(const hxAnimTreeNode* node) { return offsetOf(node)->input; }

// Only node and offset are set here, because the other ops read nothing else from this data. The
// offset is drawn once when the instance is created and stays fixed for its life.
void* offsetCreate(const hxAnimTreeNode* node, hxHeap* heap) {
  auto* data = static_cast<hxAnimRandomOffsetData*>(hxAlloc(heap, sizeof(hxAnimRandomOffsetData)));
  if (!data) return nullptr;
  data->node = node;
  data->offset = hxRandomUnit(offsetOf(node)->seed) * offsetOf(node)->maximumOffset;
  return data;
}

// Every random-offset op apart from start passes straight to the single input, so the offset acts
// only through the start time.
void offsetSynchronise(const hxAnimTreeNode* node, void*, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  hxAnimInputs{nodes, datas}.synchronise(inputOf(node), t);
}
void offsetUpdate(const hxAnimTreeNode* node, void*, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  hxAnimInputs{nodes, datas}.update(inputOf(node), t);
}
void offsetUpdateInterpolated(const hxAnimTreeNode* node, void*, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  hxAnimInputs{nodes, datas}.updateInterpolated(inputOf(node), t);
}
void offsetEvaluate(const hxAnimTreeNode* node, void*, hxAnimScratchStack* scratch, uint32_t joints, hxDualQuat* out,
                    hxAnimNodes nodes, hxAnimNodeData datas) {
  hxAnimInputs{nodes, datas}.evaluate(inputOf(node), false, scratch, joints, out);
}
void offsetEvaluateInterpolated(const hxAnimTreeNode* node, void*, hxAnimScratchStack* scratch, uint32_t joints,
                                hxDualQuat* out, hxAnimNodes nodes, hxAnimNodeData datas) {
  hxAnimInputs{nodes, datas}.evaluate(inputOf(node), true, scratch, joints, out);
}
void offsetStart(const hxAnimTreeNode* node, void* d, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  // The input is started as if it began offset seconds earlier. For example, offset 0.3 at t = 10
  // starts it at 9.7.
  hxAnimInputs{nodes, datas}.start(inputOf(node), t - static_cast<hxAnimRandomOffsetData*>(d)->offset);
}
void offsetStop(const hxAnimTreeNode* node, void*, hxAnimNodes nodes, hxAnimNodeData datas) {
  hxAnimInputs{nodes, datas}.stop(inputOf(node));
}
void offsetCollectNotifies(const hxAnimTreeNode* node, void*, hxAnimNotifyCallback callback, void* user,
                           hxAnimNodes nodes, hxAnimNodeData datas) {
  hxAnimInputs{nodes, datas}.collectNotifies(inputOf(node), callback, user);
}
void offsetSetPlaySpeed(const hxAnimTreeNode* node, void*, float factor, uint32_t keep, hxAnimNodes nodes,
                        hxAnimNodeData datas) {
  hxAnimInputs{nodes, datas}.setPlaySpeed(inputOf(node), factor, keep);
}
void offsetSeekNotifies(const hxAnimTreeNode* node, void*, float t, hxAnimNodes nodes, hxAnimNodeData datas) {
  hxAnimInputs{nodes, datas}.seekNotifies(inputOf(node), t);
}
float offsetGetLength(const hxAnimTreeNode* node, void*, hxAnimNodes nodes, hxAnimNodeData datas) {
  return hxAnimInputs{nodes, datas}.getLength(inputOf(node));
}
float offsetGetInterpolatedLength(const hxAnimTreeNode* node, void*, hxAnimNodes nodes, hxAnimNodeData datas) {
  return hxAnimInputs{nodes, datas}.getInterpolatedLength(inputOf(node));
}
void offsetSetNormalisedTime(const hxAnimTreeNode* node, void*, float cycle, float elapsed, float t, hxAnimNodes nodes,
                             hxAnimNodeData datas) {
  hxAnimInputs{nodes, datas}.setNormalisedTime(inputOf(node), cycle, elapsed, t);
}

hxAnimTreeNodeOps offsetOps() {
  hxAnimTreeNodeOps ops = hxAnimTreeNodeBaseOps;
  ops.createInstanceData = offsetCreate;
  ops.releaseInstanceData = hxAnimNodeReleaseData;
  ops.synchronise = offsetSynchronise;
  ops.update = offsetUpdate;
  ops.updateInterpolated = offsetUpdateInterpolated;
  ops.evaluate = offsetEvaluate;
  ops.start = offsetStart;
  ops.stop = offsetStop;
  ops.collectNotifies = offsetCollectNotifies;
  ops.evaluateInterpolated = offsetEvaluateInterpolated;
  ops.setPlaySpeed = offsetSetPlaySpeed;
  ops.seekNotifies = offsetSeekNotifies;
  ops.getLength = offsetGetLength;
  ops.getInterpolatedLength = offsetGetInterpolatedLength;
  ops.setNormalisedTime = offsetSetNormalisedTime;
  return ops;  // resetTime does nothing
}

}  // namespace

// The two tables in each pair are built by the same function, and the node's type field selects
// the synchronised behaviour at run time.
const hxAnimTreeNodeOps hxAnimLerpOps = lerpOps();
const hxAnimTreeNodeOps hxAnimLerpSynchronisedOps = lerpOps();
const hxAnimTreeNodeOps hxAnimAdditiveOps = additiveOps();
const hxAnimTreeNodeOps hxAnimAdditiveSynchronisedOps = additiveOps();
const hxAnimTreeNodeOps hxAnimRandomOffsetOps = offsetOps();

// Setting the weight also resets the interpolated weight, so both passes agree until
// setInstanceInterpolatedWeight changes the interpolated one.
void hxAnimTreeNodeLerp::setInstanceWeight(void* data, float weight) {
  lerpData(data)->weight = weight;
  lerpData(data)->interpolatedWeight = weight;
}
void hxAnimTreeNodeLerp::setInstanceInterpolatedWeight(void* data, float weight) {
  lerpData(data)->interpolatedWeight = weight;
}
// This returns the plain weight, not the interpolated one.
float hxAnimTreeNodeLerp::getInstanceWeight(const void* data) {
  return static_cast<const hxAnimLerpData*>(data)->weight;
}
// As for lerp, this sets both weights together.
void hxAnimTreeNodeAdditive::setInstanceWeight(void* data, float weight) {
  additiveData(data)->weight = weight;
  additiveData(data)->interpolatedWeight = weight;
}
void hxAnimTreeNodeAdditive::setInstanceInterpolatedWeight(void* data, float weight) {
  additiveData(data)->interpolatedWeight = weight;
}
