/*
 * Plants a leg's three-joint chain on the ground. endAddingComponent resolves each joint column by
 * name against the entity's joints and the matching LOD skeleton of the SkeletalMesh. Each solve
 * then checks the active column, casts one ray under the foot, bends the chain analytically toward
 * a target on the hit, and remembers the result. blendAndWrite mixes that result over the
 * skeleton's animated model pose by weight / maxWeight and writes the chain and the joints below
 * it into both the skeleton and the entity's world joints. advanceWeight moves the weight by
 * fadeRate, which solve sets to +1 after a solve while enabled and to -1 otherwise, so the effect
 * fades in and out.
 */
#include "engine/anim/ik/foot_ik_component.h"

#include <cstring>
#include <initializer_list>

#include "engine/anim/components/skeletal_mesh_component.h"
#include "engine/anim/ik/ik_math.h"
#include "engine/anim/ik/ik_support.h"
#include "engine/anim/skeleton.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/render/renderable.h"

uint32_t hxFootIKDisabled = 0;

using FootIK = hxGameEntityComponentFootIK;
using namespace hxIK;

namespace {

constexpr float kSteepest = 0.7071f;  // 0x3F350481: the ground normal's y must exceed it
constexpr float kReach = 0.9999999f;  // 0x3F7FFFFE: |cos| of the hip angle within it
constexpr float kRefresh = 0.0001f;           // bend normals shorter than this are not taken
constexpr uint16_t kGroundGroup = 0xFFFD;     // every group but the static one
constexpr uint16_t kGroundMask = 2;           // static objects only

// The index of name among the first count names, or hxIKNoJoint.
uint16_t findName(char* const* names, uint32_t count, const char* name) {
  // Stops at hxIKNoJoint, so every index returned fits below the sentinel. A null table or a zero
  // count finds nothing, and unnamed entries are passed over.
  for (uint32_t i = 0; names && i < count && i < hxIKNoJoint; ++i)
    if (names[i] && std::strcmp(names[i], name) == 0) return uint16_t(i);
  return hxIKNoJoint;
}

}  // namespace

// The solved chains start as identity rotations with zero translation, and each bend normal starts
// as +z. resetColumns(nullptr) leaves the lists without a heap until init hands one over.
FootIK::hxGameEntityComponentFootIK() {
  priority = 0xFFFF;
  reserved = 0;
  for (uint32_t k = 0; k < hxIKColumns; ++k) {
    solvedUpper[k] = solvedMiddle[k] = solvedEnd[k] = {kIdentityRotation, {0.0f, 0.0f, 0.0f, 0.0f}};
    bendNormal[k] = {0.0f, 0.0f, 1.0f};
  }
  resetColumns(nullptr);
}

void FootIK::resetColumns(hxHeap* heap) {
  for (uint32_t k = 0; k < hxIKColumns; ++k) {
    unresolveColumn(k);
    dependentSkeletonJoints[k].heap = heap;
    dependentEntityJoints[k].heap = heap;
  }
}

// Every index of the column is unset and both dependent lists are emptied, which makes activeChain
// refuse the column.
void FootIK::unresolveColumn(uint32_t k) {
  skeletonIndex[k] = hxIKNoSkeleton;
  upperSkeletonJoint[k] = middleSkeletonJoint[k] = endSkeletonJoint[k] = hxIKNoJoint;
  upperEntityJoint[k] = middleEntityJoint[k] = endEntityJoint[k] = hxIKNoJoint;
  dependentSkeletonJoints[k].clear();
  dependentEntityJoints[k].clear();
}

// The copy includes the terminator (strlen + 1). When stringProperty yields null, nothing is
// allocated.
char* FootIK::copyName(hxHeap* heap, const uint64_t* values, const uint32_t* kinds, uint32_t count, uint32_t index) {
  const char* name = stringProperty(values, kinds, count, index);
  if (!name) return nullptr;
  const size_t bytes = std::strlen(name) + 1;
  char* copy = static_cast<char*>(hxAlloc(heap, bytes));
  if (!copy) {
    hxLogStub("IK component: no room for the joint name '%s'; the chain stays unresolved\n", name);
    return nullptr;
  }
  std::memcpy(copy, name, bytes);
  return copy;
}

void FootIK::init(hxGameEngineSystems*, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
                  uint32_t count) {
  // meshComponent is looked up again in endAddingComponent; until then every column is unresolved
  // and solve returns at once.
  meshComponent = nullptr;
  resetColumns(heap);
  enabled = 1;
  hasResult = 0;
  fadeRate = 0.0f;
  meshTag = hxIKPropertyU32(this, values, kinds, count, 0);
  rayStartHeight = hxIKPropertyF32(this, values, kinds, count, 1);
  rayDepth = hxIKPropertyF32(this, values, kinds, count, 2);
  maxWeight = hxIKPropertyF32(this, values, kinds, count, 3);
  upperName = copyName(heap, values, kinds, count, 4);
  middleName = copyName(heap, values, kinds, count, 5);
  endName = copyName(heap, values, kinds, count, 6);
  // The weight starts at its maximum, so the first solved chain is blended in full rather than
  // faded in.
  weight = maxWeight;
  priority = PriorityVeryLow;
}

void FootIK::release(hxGameEngineSystems*, hxHeap* heap) {
  for (uint32_t k = 0; k < hxIKColumns; ++k) {
    dependentSkeletonJoints[k].clear();
    dependentEntityJoints[k].clear();
  }
  // Each name goes back to the heap it came from and is nulled, so no pointer to freed memory is
  // kept.
  for (char** name : {&upperName, &middleName, &endName}) {
    hxFree(heap, *name);
    *name = nullptr;
  }
}

void FootIK::setEnable(bool on) {
  enabled = on ? 1 : 0;
  fadeRate = on ? 1.0f : -1.0f;
}

void FootIK::setFading(bool on) { fadeRate = on ? 1.0f : -1.0f; }

// ---- resolution ----

void FootIK::endAddingComponent(hxHeap* heap) {
  // A component of another type under the tag is dropped and logged; the later static casts to the
  // SkeletalMesh rely on this check.
  meshComponent = owner ? owner->getComponent(meshTag) : nullptr;
  if (meshComponent && meshComponent->type != TypeSkeletalMesh) {
    char text[5];
    hxFourCCText(meshTag, text);
    hxLogStub("IK component: component '%s' of entity '%s' is of type %u, not a skeletal mesh; no chain\n", text,
              owner->getName(), meshComponent->type);
    meshComponent = nullptr;
  }
  // Missing names leave the columns as init reset them, while the mesh component found above is
  // kept.
  if (!upperName || !middleName || !endName) {
    hxLogStub("IK component of entity '%s': a joint name is missing; the chain stays unresolved\n",
              owner ? owner->getName() : "");
    return;
  }
  for (uint32_t k = 0; owner && k < hxIKColumns; ++k) resolveColumn(k, heap);
}

void FootIK::resolveColumn(uint32_t k, hxHeap*) {
  // Starts from an unset column, so a repeated resolution never keeps stale indices or appends to
  // old lists.
  unresolveColumn(k);
  char* const* names = owner->getJointNames(k);
  const uint32_t count = names ? owner->getJointCount(k) : 0;
  // The entity joints come from the entity's own names for column k, independently of the
  // skeleton. A name the entity lacks stays hxIKNoJoint, and activeChain then refuses the column.
  upperEntityJoint[k] = findName(names, count, upperName);
  middleEntityJoint[k] = findName(names, count, middleName);
  endEntityJoint[k] = findName(names, count, endName);

  auto* mesh = static_cast<hxGameEntityComponentSkeletalMesh*>(meshComponent);
  // Without a mesh or an LOD in slot k, the skeleton side stays unresolved and this column never
  // solves.
  const hxRenderableLod* lod = mesh && mesh->lods ? mesh->lods->lods[k] : nullptr;
  if (!lod) return;
  for (uint32_t s = 0; s < lod->model.skeletonCount; ++s) {
    const hxSkeleton& skeleton = lod->model.skeletons[s];
    uint32_t u = hxIKNoJoint, m = hxIKNoJoint, e = hxIKNoJoint;
    for (uint32_t j = 0; j < skeleton.jointCount; ++j) {
      const char* name = skeleton.jointNames[j];
      if (!name) continue;
      // The first occurrence of each name in the skeleton wins. A skeleton missing any of the
      // three names is passed over for the next one.
      if (u == hxIKNoJoint && std::strcmp(name, upperName) == 0) u = j;
      if (m == hxIKNoJoint && std::strcmp(name, middleName) == 0) m = j;
      if (e == hxIKNoJoint && std::strcmp(name, endName) == 0) e = j;
    }
    if (u == hxIKNoJoint || m == hxIKNoJoint || e == hxIKNoJoint) continue;
    skeletonIndex[k] = s;
    upperSkeletonJoint[k] = uint16_t(u);
    middleSkeletonJoint[k] = uint16_t(m);
    endSkeletonJoint[k] = uint16_t(e);

    // Example: with pU at the origin, pE - pU = (0,-2,0) and pM - pU = (0,-1,0.2), the cross
    // product is (-0.4,0,0), giving the normal (-1,0,0). A straight leg gives a zero cross
    // product, so +z is used instead.
    const Vector3 pU = translation(skeleton.modelPose[u]);
    const Vector3 pM = translation(skeleton.modelPose[m]);
    const Vector3 pE = translation(skeleton.modelPose[e]);
    const Vector3 c = hxCross(pE - pU, pM - pU);
    const float size = length(c);
    bendNormal[k] = size > kRefresh ? c * (1.0f / size) : Vector3{0.0f, 0.0f, 1.0f};

    // Parents come before their children, so one pass from the upper joint on collects every
    // joint below the chain; the mark holds the chain and what was collected.
    bool below[256] = {};
    below[u] = below[m] = below[e] = true;
    // Only joints after the upper one can descend from it. m and e are already marked as chain
    // joints, not dependents. A joint is collected when its parent is marked, so grandchildren
    // follow. The scan ends at 256, the size of the mark.
    for (uint32_t j = u + 1; j < skeleton.jointCount && j < 256; ++j) {
      if (j == m || j == e || !below[skeleton.parents[j]]) continue;
      below[j] = true;
      const uint16_t entityJoint = skeleton.jointNames[j] ? findName(names, count, skeleton.jointNames[j]) : hxIKNoJoint;
      // When the heap is full, the whole column is unset, not just the lists, so a partial list is
      // never blended.
      if (!dependentSkeletonJoints[k].pushBack(j) || !dependentEntityJoints[k].pushBack(entityJoint)) {
        hxLogStub("IK component of entity '%s': no room for the joints below the chain; column %u unresolved\n",
                  owner->getName(), k);
        unresolveColumn(k);
        return;
      }
    }
    return;
  }
}

// ---- the update ----

bool FootIK::advanceWeight(float dt) {
  const hxGameWorld* world = owner ? owner->getWorld() : nullptr;
  // The interpolated pass leaves the weight alone, so it moves once per fixed step.
  if (world && world->interpolatedPass) return false;
  // Example: maxWeight 0.8, weight 0.7, fadeRate +1 and dt 0.25 give 0.95, capped to 0.8. Weight
  // 0.2 with fadeRate -1 and dt 0.5 gives -0.3, floored to 0.
  const float moved = weight + fadeRate * dt;
  const float capped = maxWeight < moved ? maxWeight : moved;
  weight = capped > 0.0f ? capped : 0.0f;
  return true;
}

void FootIK::addToWorld(hxGameWorld*, const Matrix4x4&) { solve(); }

void FootIK::postUpdate(hxTimer* timer, hxGfxCamera*) {
  // Without a timer the weight stays where it is, but the solve still runs.
  if (!enabled || hxFootIKDisabled) return;
  if (timer) advanceWeight(timer->scaledDtF32);
  solve();
}

bool FootIK::activeChain(Chain* chain) {
  if (!owner) return false;
  const hxGameEntityAttribute* level = owner->getAttribute(hxTagJointLevel);
  // The column is the first word of the entity's joint-level attribute. A level outside the four
  // columns means there is no chain.
  const uint32_t n = level ? level->data.words[0] : hxJointNone;
  if (n >= hxIKColumns) return false;
  if (skeletonIndex[n] == hxIKNoSkeleton || upperSkeletonJoint[n] == hxIKNoJoint ||
      middleSkeletonJoint[n] == hxIKNoJoint || endSkeletonJoint[n] == hxIKNoJoint ||
      upperEntityJoint[n] == hxIKNoJoint || middleEntityJoint[n] == hxIKNoJoint || endEntityJoint[n] == hxIKNoJoint)
    return false;
  auto* mesh = static_cast<hxGameEntityComponentSkeletalMesh*>(meshComponent);
  const hxRenderableLod* lod = mesh && mesh->lods ? mesh->lods->lods[n] : nullptr;
  // Every index is checked against the current LOD, skeleton and joint table on each call. A chain
  // resolved earlier is refused rather than read out of range when these no longer match.
  if (!lod || skeletonIndex[n] >= lod->model.skeletonCount) return false;
  hxSkeleton* skeleton = &lod->model.skeletons[skeletonIndex[n]];
  hxDualQuat* joints = owner->getJointTransforms(n);
  const uint32_t count = owner->getJointCount(n);
  if (!joints || upperEntityJoint[n] >= count || middleEntityJoint[n] >= count || endEntityJoint[n] >= count)
    return false;
  if (upperSkeletonJoint[n] >= skeleton->jointCount || middleSkeletonJoint[n] >= skeleton->jointCount ||
      endSkeletonJoint[n] >= skeleton->jointCount)
    return false;
  *chain = {n,
            skeleton,
            joints,
            count,
            hxIKWorldOf(owner),
            upperSkeletonJoint[n],
            middleSkeletonJoint[n],
            endSkeletonJoint[n],
            upperEntityJoint[n],
            middleEntityJoint[n],
            endEntityJoint[n]};
  return true;
}

void FootIK::blendAndWrite(const Chain& c) {
  hxSkeleton* s = c.skeleton;
  // Example: weight 0.3 of a maximum of 0.6 gives w = 0.5, halfway between the animated pose and
  // the solved one.
  const float w = maxWeight > 0.0f ? weight / maxWeight : 0.0f;  // no maximum: the animated pose
  const uint16_t chain[3] = {c.upper, c.middle, c.end};
  const uint16_t entity[3] = {c.upperEntity, c.middleEntity, c.endEntity};
  const hxDualQuat* solved[3] = {&solvedUpper[c.column], &solvedMiddle[c.column], &solvedEnd[c.column]};
  // All three joints are blended before any local pose is rebuilt. A chain joint whose parent is
  // also in the chain therefore gets its local pose against the parent's blended model pose.
  for (int i = 0; i < 3; ++i) s->modelPose[chain[i]] = hxDualQuat::blend(s->modelPose[chain[i]], *solved[i], w);
  for (int i = 0; i < 3; ++i) {
    const uint16_t j = chain[i];
    c.joints[entity[i]] = hxDualQuat::multiply(c.world, s->modelPose[j]);
    // Joint 0 has no parent, so its local pose is its model pose. Every other joint's local pose
    // is its parent's inverse model pose times its own.
    s->localPose[j] = j == 0 ? s->modelPose[j]
                             : hxDualQuat::multiply(hxDualQuat::inverse(s->modelPose[s->parents[j]]), s->modelPose[j]);
  }
  const hxInlineArray<uint32_t, 1>& joints = dependentSkeletonJoints[c.column];
  const hxInlineArray<uint32_t, 1>& entities = dependentEntityJoints[c.column];
  // Parents come first in the lists, so each dependent's parent model pose is already updated when
  // the dependent is rebuilt from its unchanged local pose; this is how the joints below the chain
  // follow it.
  for (uint64_t i = 0; i < joints.size && i < entities.size; ++i) {
    const uint32_t j = joints[i];
    // A dependent whose entity index is at or past the column's joint count is updated in the
    // skeleton only.
    if (j == 0 || j >= s->jointCount) continue;
    s->modelPose[j] = hxDualQuat::multiply(s->modelPose[s->parents[j]], s->localPose[j]);
    if (entities[i] < c.jointCount) c.joints[entities[i]] = hxDualQuat::multiply(c.world, s->modelPose[j]);
  }
}

// ---- the foot solve ----

void FootIK::solve() {
  Chain c;
  if (!activeChain(&c)) return;
  const uint32_t n = c.column;
  hxSkeleton* s = c.skeleton;
  const hxDualQuat& T = c.world;

  // The ground under the foot: a static object that belongs to an entity, not too steep.
  const Vector3 f = translation(c.joints[c.endEntity]);
  hxPhysicsRayHit hit{};
  const bool ground = hxIKGroundRay(owner->getWorld(), f + Vector3{0.0f, rayStartHeight, 0.0f},
                                    f - Vector3{0.0f, rayDepth, 0.0f}, kGroundGroup, kGroundMask, &hit) &&
                      hit.normal.y > kSteepest;

  bool solved = false;
  if (ground) {
    const hxDualQuat& jU = s->modelPose[c.upper];
    const hxDualQuat& jM = s->modelPose[c.middle];
    const hxDualQuat& jE = s->modelPose[c.end];
    const Vector3 pU = translation(jU), pM = translation(jM), pE = translation(jE);
    const Vector3 bend = hxCross(pE - pU, pM - pU);
    const float bendLength = length(bend);
    // A near-straight leg gives a tiny cross product; in that case the normal kept from resolution
    // or from the last solve is used.
    if (bendLength >= kRefresh) bendNormal[n] = bend * (1.0f / bendLength);
    const Vector3 N = bendNormal[n];

    // The target: the hit raised by the foot's animated height, or, on ground below the
    // model's origin, slid within the ground plane to the leg's length from the hip.
    const Vector3 h = inversePoint(T, hit.point);
    const Vector3 g = rotate(conjugate(T.real), hit.normal);
    Vector3 P;
    // On ground at or above the model's origin, the target is the world hit lifted by the foot's
    // animated height, then taken into model space.
    if (h.y >= 0.0f) {
      P = inversePoint(T, hit.point + Vector3{0.0f, pE.y, 0.0f});
    } else {
      // Below the origin, P0 is slid along d, the hip offset projected into the ground plane, to
      // where |pU - (P0 + λd)| equals the animated hip-to-foot length. Expanding this gives A λ² +
      // B λ + C = 0.
      const Vector3 P0 = h + Vector3{0.0f, pE.y, 0.0f};
      const Vector3 w = pU - P0;
      const Vector3 d = w - g * hxDot(w, g);
      const float A = hxDot(d, d);
      const float B = -2.0f * hxDot(w, d);
      const Vector3 leg = pU - pE;
      const float C = hxDot(w, w) - hxDot(leg, leg);
      const float D = B * B - 4.0f * A * C;
      P = P0;
      if (D >= 0.0f && A > 0.0f) {  // no slide direction: the unslid point
        const float r = std::sqrt(D);
        // Example: hip at the origin, P0 = (2,0,0), g = (0,1,0) and a leg length of 1 give A = 4,
        // B = -8, C = 3, D = 16, and roots 1.5 and 0.5. The smaller root gives P = (1,0,0), one
        // leg length from the hip. When D < 0, P0 is kept.
        const float l1 = (r - B) / (2.0f * A), l2 = (-B - r) / (2.0f * A);
        P = P0 + d * (l1 < l2 ? l1 : l2);
      }
    }

    const float a = length(pM - pU), b = length(pE - pM), L = length(P - pU);
    // The law of cosines gives the hip angle. With thigh and shin of length 1 and L = 1, cosTheta
    // = 0.5, which is 60 degrees. L = 3 gives 1.5, out of reach, so the chain stays unsolved.
    const float cosTheta = (L * L + a * a - b * b) / (2.0f * a * L);
    if (cosTheta >= -kReach && cosTheta <= kReach) {  // NaN (target on the hip) is out of reach
      const Vector3 u = (P - pU) * (1.0f / L);
      const Vector3 t = (pM - pU) * (1.0f / a);
      // Swing to the angle, then twist about u into the bend plane.
      const Vector3 v = rotate(axisAngleOfCosine(perpendicular(u), cosTheta), u);
      const Vector3 cu = hxCross(u, v);
      const Vector3 e = hxCross(u, cu);
      const float p = hxDot(e, N);
      const float q = (hxDot(cu, u) * hxDot(u, N) - 2.0f * hxDot(cu, N)) * 0.5f;
      // atan fixes phi only up to a half turn, so the sign test adds kPi to choose between the two
      // candidates. When p and q are both zero, phi stays 0.
      float phi = p == 0.0f && q == 0.0f ? 0.0f : std::atan(-p / q);
      if (std::cos(phi) * q - std::sin(phi) * p > 0.0f) phi += kPi;
      const Vector3 t1 = rotate(axisAngle(u, phi), v);

      // qU swings the thigh from its animated direction t onto t1 about the hip, carrying the knee
      // and foot along. qM then turns the shin about the moved knee toward P, and K combines both
      // for the shin's orientation.
      const hxQuaternion qU = arc(t, t1);
      const Vector3 pM1 = pU + rotate(qU, pM - pU);
      const Vector3 pE1 = pU + rotate(qU, pE - pU);
      const hxQuaternion qM = arc(hxNormalised(pE1 - pM1), hxNormalised(P - pM1));
      const hxQuaternion K = hxQuaternionMultiply(qM, qU);
      // pE2 lands on P up to rounding, because the knee sits at distance a from the hip at the hip
      // angle, and therefore at distance b from P.
      const Vector3 pE2 = pM1 + rotate(qM, pE1 - pM1);

      // The foot: the model's up carried through K onto the ground normal, the leg's heading
      // onto the ground plane. Without a heading or a plane direction it keeps K's turn.
      hxQuaternion qF = kIdentityRotation;
      // z is the thigh's heading flattened to the horizontal; a vertical thigh has no heading.
      const Vector3 z = hxNormalised({t.x, 0.0f, t.z});
      const Vector3 Zs = rotate(K, z);
      const Vector3 Zt = hxNormalised(hxCross(hxCross(g, Zs), g));
      if ((z.x != 0.0f || z.z != 0.0f) && (Zt.x != 0.0f || Zt.y != 0.0f || Zt.z != 0.0f)) {
        const Vector3 Xs = rotate(K, hxCross(kUp, z)), Ys = rotate(K, kUp);
        const Vector3 Yt = g, Xt = hxCross(Yt, Zt);
        const float xs[3] = {Xs.x, Xs.y, Xs.z}, ys[3] = {Ys.x, Ys.y, Ys.z}, zs[3] = {Zs.x, Zs.y, Zs.z};
        const float xt[3] = {Xt.x, Xt.y, Xt.z}, yt[3] = {Yt.x, Yt.y, Yt.z}, zt[3] = {Zt.x, Zt.y, Zt.z};
        Matrix4x4 m = hxMatrix4x4Identity();
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) m.m[4 * i + j] = xs[i] * xt[j] + ys[i] * yt[j] + zs[i] * zt[j];
        qF = hxQuaternionFromMatrix(m);
      }

      // The hip keeps its position and turns by qU. The knee moves to pM1 and turns by K. The foot
      // moves to pE2 and turns by K, then by qF. The result is remembered per column.
      solvedUpper[n] = joint(hxQuaternionMultiply(qU, jU.real), pU);
      solvedMiddle[n] = joint(hxQuaternionMultiply(K, jM.real), pM1);
      solvedEnd[n] = joint(hxQuaternionMultiply(hxQuaternionMultiply(qF, K), jE.real), pE2);
      hasResult = 1;
      // A successful solve while disabled fades the weight down rather than up.
      fadeRate = enabled ? 1.0f : -1.0f;
      solved = true;
    }
  }
  // Without a solve, the weight fades toward 0 while the last result keeps being blended.
  // hasResult clears only once the weight is 0, so the leg eases back to the animation.
  if (!solved) fadeRate = -1.0f;
  if (hasResult) blendAndWrite(c);
  if (!solved) hasResult = hasResult && weight > 0.0f ? 1 : 0;
}
