// Constraints between the bodies of a rigid-body set: one library constraint per constraint
// record of the set's definition, between two bodies or between one body and the library's fixed
// body, with its limits and breaking threshold. The constraint is allocated on the physics heap
// through the library's allocator; the set owns it. Game-update thread.
#pragma once
#include <cstdint>

class btTypedConstraint;
class hxPhysicsImplRigidBody;
struct hxPhysicsConstraintRecord;

// The record's constraint between bodies[bodyA] and bodies[bodyB]. The one-body form hangs on A
// for point-to-point, hinge and cone-twist and on B for 6-DoF and slider. Null (logged), with
// nothing allocated, for a type without a constraint class or a body index the set lacks.
btTypedConstraint* hxCreateConstraint(const hxPhysicsConstraintRecord& record, hxPhysicsImplRigidBody* const* bodies,
                                      uint64_t bodyCount);
