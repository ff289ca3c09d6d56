/*
 * Turns constraint records into library constraints. A table maps each record type to a builder
 * and to which body its one-body form keeps. hxCreateConstraint finds the type and checks the body
 * indices against the set. It passes null for an absent body, so each builder picks its one-body
 * form from that, then applies the record's breaking threshold. Each builder reads pivots, frames
 * and limits from the record in its own layout.
 */
#include "engine/physics/constraint.h"

#include "engine/core/log.h"
#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_definition.h"

namespace {

// Reads three consecutive floats from the record.
btVector3 vector(const float* v) { return btVector3(v[0], v[1], v[2]); }

btTypedConstraint* pointToPoint(const hxPhysicsConstraintRecord& r, btRigidBody* a, btRigidBody* b) {
  // Without B, only A's pivot is read, and pivots[1] goes unused.
  if (!b) return new btPoint2PointConstraint(*a, vector(r.pivots[0]));
  return new btPoint2PointConstraint(*a, *b, vector(r.pivots[0]), vector(r.pivots[1]));
}

btTypedConstraint* hinge(const hxPhysicsConstraintRecord& r, btRigidBody* a, btRigidBody* b) {
  const btTransform frameA = hxToBtTransform(r.frames[0]);
  auto* hinge = b ? new btHingeConstraint(*a, *b, frameA, hxToBtTransform(r.frames[1]), false)
                  : new btHingeConstraint(*a, frameA, false);
  const float* l = r.limits;
  // Five limit floats in the library's order: low, high, softness, bias factor and relaxation
  // factor.
  hinge->setLimit(l[0], l[1], l[2], l[3], l[4]);
  return hinge;
}

btTypedConstraint* coneTwist(const hxPhysicsConstraintRecord& r, btRigidBody* a, btRigidBody* b) {
  const btTransform frameA = hxToBtTransform(r.frames[0]);
  auto* cone = b ? new btConeTwistConstraint(*a, *b, frameA, hxToBtTransform(r.frames[1]))
                 : new btConeTwistConstraint(*a, frameA);
  const float* l = r.limits;
  // Six limit floats (two swing spans, twist span, softness, bias, relaxation), followed by
  // damping in the seventh.
  cone->setLimit(l[0], l[1], l[2], l[3], l[4], l[5]);
  cone->setDamping(l[6]);
  return cone;
}

btTypedConstraint* sixDof(const hxPhysicsConstraintRecord& r, btRigidBody* a, btRigidBody* b) {
  const btTransform frameB = hxToBtTransform(r.frames[1]);
  // With A absent, only B and frames[1] are used. The limits take twelve floats: linear lower,
  // linear upper, angular lower, then angular upper.
  auto* dof = a ? new btGeneric6DofConstraint(*a, *b, hxToBtTransform(r.frames[0]), frameB, true)
                : new btGeneric6DofConstraint(*b, frameB, true);
  const float* l = r.limits;
  dof->setLinearLowerLimit(vector(l));
  dof->setLinearUpperLimit(vector(l + 3));
  dof->setAngularLowerLimit(vector(l + 6));
  dof->setAngularUpperLimit(vector(l + 9));
  return dof;
}

btTypedConstraint* slider(const hxPhysicsConstraintRecord& r, btRigidBody* a, btRigidBody* b) {
  const btTransform frameB = hxToBtTransform(r.frames[1]);
  auto* slider = a ? new btSliderConstraint(*a, *b, hxToBtTransform(r.frames[0]), frameB, true)
                   : new btSliderConstraint(*b, frameB, true);
  const float* l = r.limits;
  // Four limit floats: linear lower and upper, then angular lower and upper.
  slider->setLowerLinLimit(l[0]);
  slider->setUpperLinLimit(l[1]);
  slider->setLowerAngLimit(l[2]);
  slider->setUpperAngLimit(l[3]);
  return slider;
}

struct ConstraintType {
  uint32_t type;
  bool oneBodyOnB;  // the one-body form keeps B rather than A
  btTypedConstraint* (*make)(const hxPhysicsConstraintRecord&, btRigidBody* a, btRigidBody* b);
};

constexpr ConstraintType kTypes[] = {
    {hxConstraintPointToPoint, false, pointToPoint}, {hxConstraintHinge, false, hinge},
    {hxConstraintConeTwist, false, coneTwist},       {hxConstraintSixDof, true, sixDof},
    {hxConstraintSlider, true, slider},
};

}  // namespace

btTypedConstraint* hxCreateConstraint(const hxPhysicsConstraintRecord& record, hxPhysicsImplRigidBody* const* bodies,
                                      uint64_t bodyCount) {
  const ConstraintType* type = nullptr;
  // The search does not stop early, so if a type were listed twice the last entry would win.
  for (const ConstraintType& t : kTypes)
    if (t.type == record.type) type = &t;
  if (!type) {
    hxLogStub("physics: a constraint of type %u has no constraint class; none is made\n", record.type);
    return nullptr;
  }
  // The definition reader refuses these already; a record from elsewhere is held to the same.
  const bool hasA = record.bodyA != hxPhysicsNoBody, hasB = record.bodyB != hxPhysicsNoBody;
  // The kept body is required and the other is optional. Example: a slider with no bodyB is
  // refused even when bodyA is valid, while a hinge with only bodyA is built. Any present index at
  // or past bodyCount is refused.
  if ((type->oneBodyOnB ? !hasB : !hasA) || (hasA && record.bodyA >= bodyCount) || (hasB && record.bodyB >= bodyCount)) {
    hxLogStub("physics: a constraint names bodies %u and %u of a set of %llu; none is made\n", record.bodyA,
              record.bodyB, static_cast<unsigned long long>(bodyCount));
    return nullptr;
  }
  btTypedConstraint* constraint =
      type->make(record, hasA ? bodies[record.bodyA] : nullptr, hasB ? bodies[record.bodyB] : nullptr);
  // Applied to every constraint that is built.
  constraint->setBreakingImpulseThreshold(record.breakingImpulseThreshold);
  return constraint;
}
