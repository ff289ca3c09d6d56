// The entity hierarchy: a child hangs from a common joint of its parent ("_pt0" = {parent,
// joint transform}, "_pt1" = offset), a parent lists up to fourteen children in "_chd" and
// "_ch2", and a child's world transform is its offset x the parent joint's matrix. Links are
// refused when they would give a child two parents or close a cycle, so walks up and down the
// hierarchy end.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/core/log.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"

namespace {

constexpr uint32_t kChildrenPerBlock = 7;
// words[14] shares bytes 56-59 with qword 7, so the count never overlaps a child slot in qwords
// 0-6.
constexpr uint32_t kCountWord = 14;  // the u32 count sits in the last eight bytes

hxQuaternion scale(const hxQuaternion& q, float s) { return {q.x * s, q.y * s, q.z * s, q.w * s}; }

// Inverts a dual quaternion: the real part becomes its conjugate divided by its squared norm, and
// the dual part becomes -(r' x d x r'), r' being that inverted real part. For a unit real part the
// norm is 1, so r' is just the conjugate; a zero real part gives s = 0 and an all-zero r' instead
// of a division by zero.
hxDualQuat inverse(const hxDualQuat& q) {
  const hxQuaternion& r = q.real;
  const float norm = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
  const float s = norm > 0.0f ? 1.0f / norm : 0.0f;
  const hxQuaternion inverseReal = {-r.x * s, -r.y * s, -r.z * s, r.w * s};
  return {inverseReal, scale(hxQuaternionMultiply(hxQuaternionMultiply(inverseReal, q.dual), inverseReal), -1.0f)};
}

// A rigid row-vector matrix as a unit dual quaternion: the rotation of the upper 3x3 by the
// trace method, then dual = 1/2 (translation, 0) x rotation.
hxDualQuat fromMatrix(const Matrix4x4& matrix) {
  const float* m = matrix.m;
  const float trace = m[0] + m[5] + m[10];
  hxQuaternion r;
  // The trace branch is taken while 1 + trace is well above zero. Otherwise the largest diagonal
  // entry picks which component comes from the square root, which keeps the divisor f away from
  // tiny values. Example: the identity has trace 3, so w = 0.5 x sqrt(4) = 1, f = 0.25 and r = {0,
  // 0, 0, 1}.
  if (trace > 0.0f) {
    const float w = 0.5f * std::sqrt(1.0f + trace);
    const float f = 0.25f / w;
    r = {(m[6] - m[9]) * f, (m[8] - m[2]) * f, (m[1] - m[4]) * f, w};
  } else if (m[0] >= m[5] && m[0] >= m[10]) {
    const float x = 0.5f * std::sqrt(1.0f + m[0] - m[5] - m[10]);
    const float f = 0.25f / x;
    r = {x, (m[1] + m[4]) * f, (m[2] + m[8]) * f, (m[6] - m[9]) * f};
  } else if (m[5] >= m[10]) {
    const float y = 0.5f * std::sqrt(1.0f + m[5] - m[0] - m[10]);
    const float f = 0.25f / y;
    r = {(m[1] + m[4]) * f, y, (m[6] + m[9]) * f, (m[8] - m[2]) * f};
  } else {
    const float z = 0.5f * std::sqrt(1.0f + m[10] - m[0] - m[5]);
    const float f = 0.25f / z;
    r = {(m[2] + m[8]) * f, (m[6] + m[9]) * f, z, (m[1] - m[4]) * f};
  }
  const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
  // Renormalizes to cancel scale or drift in the 3x3 part; a zero or non-finite length, as NaN
  // entries give, falls back to the identity rotation.
  r = length > 0.0f && std::isfinite(length) ? scale(r, 1.0f / length) : hxQuaternion{0.0f, 0.0f, 0.0f, 1.0f};
  // The row-vector layout keeps the translation in elements 12-14. Example: an identity rotation
  // with translation (2, 0, 0) gives dual = 1/2 x {2, 0, 0, 0} x {0, 0, 0, 1} = {1, 0, 0, 0}.
  const hxQuaternion t = {m[12], m[13], m[14], 0.0f};
  return {r, scale(hxQuaternionMultiply(t, r), 0.5f)};
}

}  // namespace

uint32_t hxGameEntity::getNumOfChild() const {
  // Without FlagChildren the lists count as absent, even when their blocks exist.
  if (!(flags & FlagChildren)) return 0;
  uint32_t count = 0;
  for (uint32_t tag : {hxTagChildren, hxTagMoreChildren}) {
    const hxGameEntityAttribute* list = getAttribute(tag);
    const uint32_t listed = list ? list->data.words[kCountWord] : 0;
    // Each block adds its count capped at seven, so the total never passes 14.
    count += listed < kChildrenPerBlock ? listed : kChildrenPerBlock;
  }
  return count;
}

hxGameEntity* hxGameEntity::getChild(uint32_t index) const {
  if (index >= getNumOfChild()) return nullptr;
  // Example: index 9 is past the first block's seven, so it reads _ch2 at qword 9 % 7 = 2. This
  // relies on _chd being full before _ch2 holds any child, which attachChild and detachChild both
  // keep.
  const hxGameEntityAttribute* list = getAttribute(index < kChildrenPerBlock ? hxTagChildren : hxTagMoreChildren);
  return reinterpret_cast<hxGameEntity*>(list->data.qwords[index % kChildrenPerBlock]);
}

hxGameEntity* hxGameEntity::getParent() const {
  const hxGameEntityAttribute* link = getAttribute(hxTagParentLink);
  return link ? static_cast<hxGameEntity*>(link->data.pointers[0]) : nullptr;
}

// The checks run in order (joint, the child itself, an existing parent, a cycle, then capacity),
// and each failure returns before anything is written.
bool hxGameEntity::attachChild(const char* jointName, hxGameEntity* child, const Matrix4x4& offset) {
  const char* childName = child ? child->getName() : "(null)";
  const uint32_t joint = findJoint(jointName);
  if (joint == hxJointNone) {
    hxLogStub("entity '%s' does not contains joint '%s'.\n", getName(), jointName ? jointName : "(null)");
    return false;
  }
  if (!child || child == this) {
    hxLogStub("entity '%s' cannot hang from itself\n", getName());
    return false;
  }
  // Both the flag and the _pt0 block are checked, so a child counts as linked when either one says
  // so.
  if ((child->flags & FlagParent) || child->getAttribute(hxTagParentLink)) {
    hxLogStub("entity '%s' already has a parent; '%s' cannot take it\n", childName, getName());
    return false;
  }
  // Walks from this entity up to its root. Existing links never form a cycle, so the walk ends;
  // meeting child means child is already an ancestor.
  for (const hxGameEntity* ancestor = this; ancestor; ancestor = ancestor->getParent()) {
    if (ancestor == child) {
      hxLogStub("entity '%s' hangs below '%s' and cannot become its parent\n", getName(), childName);
      return false;
    }
  }
  const uint32_t children = getNumOfChild();
  if (children >= hxEntityMaxChildren) {
    hxLogStub("entity '%s' already has %u children; '%s' is not attached\n", getName(), children, childName);
    return false;
  }

  // The link points straight into the common column's transform array; mergeJoints and
  // releaseJoints re-point it through repointChildren whenever that array is replaced.
  void* link[2] = {this, getJointTransforms(LODCommon) + joint};
  // _pt0 was just shown to be absent, so false here means the block could not be made, and nothing
  // needs undoing.
  if (!child->addAttribute(hxTagParentLink, AttributePointers, link, sizeof(link))) return false;
  child->addAttributeMatrix4x4(hxTagParentOffset, offset);
  // The presence of _pt1 is checked rather than the return value, which is also false when the
  // block already existed.
  bool listed = child->getAttribute(hxTagParentOffset) != nullptr;
  if (listed && (flags & FlagChildren)) {
    // The next free slot follows from the child count. Example: with 8 children the new one goes
    // to _ch2 qword 1, and that block's count goes from 1 to 2.
    hxGameEntityAttribute* list = getAttribute(children < kChildrenPerBlock ? hxTagChildren : hxTagMoreChildren);
    list->data.qwords[children % kChildrenPerBlock] = reinterpret_cast<uint64_t>(child);
    ++list->data.words[kCountWord];
  } else if (listed) {
    // First child: _chd is made holding it with count 1, and _ch2 is made empty. When _ch2 cannot
    // be made, _chd is released, so the two blocks exist together or not at all.
    const uint64_t first = reinterpret_cast<uint64_t>(child);
    listed = addAttributeQwords(hxTagChildren, &first, 1);
    if (listed && !addAttributeQwords(hxTagMoreChildren, nullptr, 0)) {
      releaseBlock(hxTagChildren);
      listed = false;
    }
    if (listed) flags |= FlagChildren;
  }
  // Returns the child to having no parent blocks when this entity's list could not take it.
  if (!listed) {
    child->releaseBlock(hxTagParentLink);
    if (child->getAttribute(hxTagParentOffset)) child->releaseBlock(hxTagParentOffset);
    return false;
  }
  child->flags |= FlagParent;
  // With row vectors the offset is applied before the joint's world matrix. Only a child with its
  // own _xfm is placed.
  if (child->getWorldTransform()) child->setWorldTransform(hxMatrix4x4Multiply(offset, child->getParentJointMatrix()));
  return true;
}

bool hxGameEntity::detachChild(hxGameEntity* child) {
  if (!child || !(child->flags & FlagParent) || child->getParent() != this) {
    hxLogStub("entity '%s' is not a child of '%s'\n", child ? child->getName() : "(null)", getName());
    return false;
  }
  hxGameEntityAttribute* first = getAttribute(hxTagChildren);
  hxGameEntityAttribute* second = getAttribute(hxTagMoreChildren);
  // Takes entry index out of list, the later entries moving down.
  auto take = [](hxGameEntityAttribute* list, uint32_t index) {
    uint32_t& count = list->data.words[kCountWord];
    for (uint32_t i = index + 1; i < count; ++i) list->data.qwords[i - 1] = list->data.qwords[i];
    // The vacated last slot is zeroed and the count lowered.
    list->data.qwords[--count] = 0;
  };
  // When either list block is missing no slot is searched, but the child is still unlinked below.
  const uint32_t children = first && second ? getNumOfChild() : 0;
  for (uint32_t i = 0; i < children; ++i) {
    if (getChild(i) != child) continue;
    if (i < kChildrenPerBlock) {
      take(first, i);
      // Refills the first block from the head of the second, so _chd stays full while _ch2 is
      // nonempty. Example with 9 children, detaching child 2: _chd shifts 3-6 down to a count of
      // 6, takes child 7 as its seventh entry, and _ch2 keeps child 8 at qword 0, so the order
      // stays 0, 1, 3-8.
      if (second->data.words[kCountWord]) {
        first->data.qwords[first->data.words[kCountWord]++] = second->data.qwords[0];
        take(second, 0);
      }
    } else {
      take(second, i - kChildrenPerBlock);
    }
    break;
  }
  // The child is unlinked even when it was not found in the lists.
  child->flags &= ~FlagParent;
  child->releaseBlock(hxTagParentLink);
  child->releaseBlock(hxTagParentOffset);
  if (first && second && first->data.words[kCountWord] == 0 && second->data.words[kCountWord] == 0) {
    // findAttribute runs again for each tag because dropBlock moves the last block into the freed
    // index; dropBlock is called directly since removeAttribute refuses these tags.
    for (uint32_t tag : {hxTagChildren, hxTagMoreChildren}) dropBlock(static_cast<uint64_t>(findAttribute(tag)));
    flags &= ~FlagChildren;
  }
  return true;
}

Matrix4x4 hxGameEntity::getParentJointMatrix() const {
  const hxGameEntityAttribute* link = getAttribute(hxTagParentLink);
  if (!link) {
    hxLogStub("entity '%s' has no parent joint\n", getName());
    return hxMatrix4x4Identity();
  }
  const auto* joint = static_cast<const hxDualQuat*>(link->data.pointers[1]);
  // repointChildren leaves a null joint pointer when the parent lost that joint. The child then
  // follows the parent's world transform, or the identity when the parent has none.
  if (!joint) {
    const hxGameEntity* parent = static_cast<const hxGameEntity*>(link->data.pointers[0]);
    const Matrix4x4* world = parent ? parent->getWorldTransform() : nullptr;
    return world ? *world : hxMatrix4x4Identity();
  }
  return hxDualQuat::toMatrix(*joint);
}

bool hxGameEntity::setWorldTransform(const Matrix4x4& m) {
  Matrix4x4* transform = getWorldTransform();
  if (!transform) {
    hxLogStub("entity '%s' has no transform to set\n", getName());
    return false;
  }
  const Matrix4x4 value = m;  // m may be the block itself
  // The previous value is kept so the joints can be moved by the difference between the two
  // transforms.
  const Matrix4x4 old = *transform;
  *transform = value;
  if (flags & FlagJoints) rebaseJointTransforms(value, old);
  // Both are captured before any component runs, so leftDuringCall can tell whether a component
  // destroyed the entity or moved it out of its world.
  const uint32_t live = handle;
  const hxGameWorld* home = getWorld();
  for (uint64_t i = 0; i < components.size; ++i) {
    components[i]->setWorldTransform(value);
    if (leftDuringCall(live, home)) break;
  }
  return true;
}

void hxGameEntity::rebaseJointTransforms(const Matrix4x4& newWorld, const Matrix4x4& oldWorld) {
  // Motion = new x inverse(old), applied to the joints of all five columns; columns without an
  // array are skipped by the null check in the loop.
  const hxDualQuat motion = hxDualQuat::multiply(fromMatrix(newWorld), inverse(fromMatrix(oldWorld)));
  for (uint32_t column = 0; column < LODAllTypeNum; ++column) {
    hxDualQuat* joints = getJointTransforms(column);
    const uint32_t count = getJointCount(column);
    for (uint32_t i = 0; joints && i < count; ++i) joints[i] = hxDualQuat::multiply(motion, joints[i]);
  }
}

void hxGameEntity::setWorldTransformRecursive(const Matrix4x4& m) {
  // A child without its own transform is not set, but its children are still placed.
  if (getWorldTransform()) setWorldTransform(m);
  const uint32_t children = getNumOfChild();
  for (uint32_t i = 0; i < children; ++i) {
    hxGameEntity* child = getChild(i);
    const hxGameEntityAttribute* offset = child->getAttribute(hxTagParentOffset);
    const Matrix4x4 place = offset ? offset->data.matrix : hxMatrix4x4Identity();
    // The parent is set first, so getParentJointMatrix reads the joint after rebaseJointTransforms
    // moved it. A missing _pt1 counts as the identity offset, and the recursion ends because links
    // form no cycles.
    child->setWorldTransformRecursive(hxMatrix4x4Multiply(place, child->getParentJointMatrix()));
  }
}
