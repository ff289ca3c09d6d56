// hxAnimInputs: how a blend node calls the operations of its inputs, input i being
// (nodes[i], data[i]) of the tree instance. For the node sources only.
#pragma once
#include <cmath>

#include "engine/anim/anim_tree.h"

struct hxAnimInputs {
  hxAnimNodes nodes;
  hxAnimNodeData datas;

  const hxAnimTreeNodeOps* ops(uint32_t i) const { return nodes[i]->ops; }
  void synchronise(uint32_t i, float t) const { ops(i)->synchronise(nodes[i], datas[i], t, nodes, datas); }
  void update(uint32_t i, float t) const { ops(i)->update(nodes[i], datas[i], t, nodes, datas); }
  void updateInterpolated(uint32_t i, float t) const { ops(i)->updateInterpolated(nodes[i], datas[i], t, nodes, datas); }
  void evaluate(uint32_t i, bool interpolated, hxAnimScratchStack* scratch, uint32_t joints, hxDualQuat* out) const {
    (interpolated ? ops(i)->evaluateInterpolated : ops(i)->evaluate)(nodes[i], datas[i], scratch, joints, out, nodes,
                                                                     datas);
  }
  void start(uint32_t i, float t) const { ops(i)->start(nodes[i], datas[i], t, nodes, datas); }
  void stop(uint32_t i) const { ops(i)->stop(nodes[i], datas[i], nodes, datas); }
  void collectNotifies(uint32_t i, hxAnimNotifyCallback callback, void* user) const {
    ops(i)->collectNotifies(nodes[i], datas[i], callback, user, nodes, datas);
  }
  void setPlaySpeed(uint32_t i, float factor, uint32_t keep) const {
    ops(i)->setPlaySpeed(nodes[i], datas[i], factor, keep, nodes, datas);
  }
  void seekNotifies(uint32_t i, float t) const { ops(i)->seekNotifies(nodes[i], datas[i], t, nodes, datas); }
  float getLength(uint32_t i) const { return ops(i)->getLength(nodes[i], datas[i], nodes, datas); }
  float getInterpolatedLength(uint32_t i) const { return ops(i)->getInterpolatedLength(nodes[i], datas[i], nodes, datas); }
  void setNormalisedTime(uint32_t i, float cycle, float elapsed, float t) const {
    ops(i)->setNormalisedTime(nodes[i], datas[i], cycle, elapsed, t, nodes, datas);
  }
  void resetTime(uint32_t i, float t) const { ops(i)->resetTime(nodes[i], datas[i], t, nodes, datas); }
};

// Where a synchronised blend's phase stands after d seconds of a stored cycle: d / cycle for
// d >= 0; 0 when the cycle is 0 or the phase is not finite.
inline float hxAnimSyncPhase(float d, float cycle) {
  if (cycle == 0.0f) return 0.0f;
  const float phase = std::fmod(d, cycle) / cycle + std::floor(d / cycle);
  return std::isfinite(phase) ? phase : 0.0f;
}
