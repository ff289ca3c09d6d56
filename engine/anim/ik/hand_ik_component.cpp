/*
 * Solves the hand's two-bone limb in model space on each enabled post-update. init reads the
 * properties and resets the per-column caches. postUpdate moves the weight, then solve takes the
 * active chain, writes solved root, middle and end joints into that chain's column and blends them
 * in. The bend normal and the solved joints persist per column, so a frame whose solve fails can
 * still blend the last result while hasResult holds.
 */
#include "engine/anim/ik/hand_ik_component.h"

#include "engine/anim/ik/ik_math.h"
#include "engine/anim/ik/ik_support.h"
#include "engine/anim/skeleton.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"

using HandIK = hxGameEntityComponentHandIK;
using namespace hxIK;

namespace {

// Bound on |cosAlpha|. At exactly ±1 the root direction d1 lies along d, c1 and c2 vanish, and the
// swivel has no plane to work in, so that case is skipped.
constexpr float kHandReach = 0.9999999f;  // 0x3F7FFFFE: |cos| of the root angle within it
// A bend cross product shorter than this (a nearly straight limb) keeps the column's previous bend
// normal.
constexpr float kHandRefresh = 0.0001f;
constexpr float kPullIn = 0.999f;     // a target beyond reach stops short of the straight limb

}  // namespace

void HandIK::init(hxGameEngineSystems*, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
                  uint32_t count) {
  priority = PriorityVeryLow;
  meshComponent = nullptr;
  resetColumns(heap);
  meshTag = hxIKPropertyU32(this, values, kinds, count, 0);
  maxWeight = hxIKPropertyF32(this, values, kinds, count, 1);
  upperName = copyName(heap, values, kinds, count, 2);
  middleName = copyName(heap, values, kinds, count, 3);
  endName = copyName(heap, values, kinds, count, 4);
  weight = maxWeight;
  fadeRate = 0.0f;
  enabled = 0;
  hasResult = 0;
}

void HandIK::postUpdate(hxTimer*, hxGfxCamera*) {
  if (!enabled) return;
  const hxGameWorld* world = owner ? owner->getWorld() : nullptr;
  if (advanceWeight(world ? world->fixedStep : hxGameWorldFixedStep) && weight <= 0.0f)
    enabled = 0;  // this step still solves, at weight 0
  solve();
}

void HandIK::solve() {
  Chain c;
  if (!activeChain(&c)) return;
  const uint32_t n = c.column;
  hxSkeleton* s = c.skeleton;
  const hxDualQuat& W = c.world;
  const Vector3 A = translation(s->modelPose[c.upper]);
  const Vector3 B = translation(s->modelPose[c.middle]);
  const Vector3 C = translation(s->modelPose[c.end]);

  const Vector3 bend = hxCross(C - A, B - A);
  const float bendLength = length(bend);
  if (bendLength >= kHandRefresh) bendNormal[n] = bend * (1.0f / bendLength);
  const Vector3 N = bendNormal[n];

  const float upper = length(B - A), lower = length(C - B);
  const hxDualQuat toModel = hxDualQuat::inverse(W);
  Vector3 T = translation(toModel) + rotate(toModel.real, target);
  float dist = length(T - A);
  if (dist >= upper + lower && dist > 0.0f) {
    // E.g. upper 0.3, lower 0.25, target 1.0 away: T moves to 0.55 × 0.999 = 0.54945 from A, on
    // the same line.
    T = A + (T - A) * ((upper + lower) / dist * kPullIn);
    dist = length(T - A);
  }
  // Law of cosines for the root angle: upper 0.3, lower 0.25 and dist 0.4 give (0.16 + 0.09 −
  // 0.0625) / 0.24 = 0.78125. A dist of 0 makes it non-finite, and the range test below rejects
  // it.
  const float cosAlpha = (dist * dist + upper * upper - lower * lower) / (2.0f * upper * dist);
  bool solved = false;
  if (cosAlpha >= -kHandReach && cosAlpha <= kHandReach) {
    const Vector3 d = (T - A) * (1.0f / dist);
    const Vector3 d1 = rotate(axisAngleOfCosine(perpendicular(d), cosAlpha), d);
    // The swivel about d that turns the bend plane's normal onto N.
    const Vector3 c1 = hxCross(d, d1);
    const Vector3 c2 = hxCross(d, c1);
    const float p = -hxDot(N, c1), q = hxDot(N, c2);
    // phi zeroes the derivative of p cos φ − q sin φ, and the π shift picks the branch where that
    // value is positive; N along d gives p = q = 0 and no swivel.
    float phi = p == 0.0f && q == 0.0f ? 0.0f : std::atan(-q / p);
    if (p * std::cos(phi) - q * std::sin(phi) <= 0.0f) phi += kPi;
    const Vector3 d2 = rotate(axisAngle(d, phi + kPi), d1);

    const hxQuaternion U = arc((B - A) * (1.0f / upper), d2);
    const uint16_t root = c.upper;
    const hxDualQuat rootModel =
        root == 0 ? s->localPose[root] : hxDualQuat::multiply(s->modelPose[s->parents[root]], s->localPose[root]);
    const hxDualQuat A1 = joint(hxQuaternionMultiply(U, rootModel.real), A);
    const hxDualQuat B1 = hxDualQuat::multiply(A1, s->localPose[c.middle]);
    const hxDualQuat C1 = hxDualQuat::multiply(B1, s->localPose[c.end]);
    const Vector3 pB1 = translation(B1);
    const hxQuaternion S = arc(hxNormalised(translation(C1) - pB1), (T - pB1) * (1.0f / lower));
    solvedUpper[n] = A1;
    solvedMiddle[n] = joint(hxQuaternionMultiply(S, B1.real), pB1);
    solvedEnd[n] = joint(s->modelPose[c.end].real, T);
    hasResult = 1;
    solved = true;
  }
  if (hasResult) blendAndWrite(c);
  // After a failed solve, a cached result is kept only while the weight is above 0.
  if (!solved) hasResult = hasResult && weight > 0.0f ? 1 : 0;
}
