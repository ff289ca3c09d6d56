// What the foot and hand IK components share beyond the maths: reading their number
// properties, the entity's world transform as a dual quaternion, and the ground ray against the
// world's physics. Private to the IK library; the thread that updates the world.
#pragma once
#include <cstdint>

#include "engine/core/math.h"

struct hxGameEntity;
struct hxGameEntityComponent;
struct hxGameWorld;
struct hxPhysicsRayHit;

// The u32 / f32 in the low 32 bits of property index; 0 (logged) when the list lacks it, it is a
// string, or (f32) it is not finite.
uint32_t hxIKPropertyU32(const hxGameEntityComponent* component, const uint64_t* values, const uint32_t* kinds,
                         uint32_t count, uint32_t index);
float hxIKPropertyF32(const hxGameEntityComponent* component, const uint64_t* values, const uint32_t* kinds,
                      uint32_t count, uint32_t index);
// "_xfm" as a dual quaternion; the identity without one.
hxDualQuat hxIKWorldOf(const hxGameEntity* entity);
// The closest hit of the ray in the world's physics (the physics library's own world only) when
// the object hit belongs to a component that is on an entity; false otherwise.
bool hxIKGroundRay(hxGameWorld* world, const Vector3& from, const Vector3& to, uint16_t group, uint16_t mask,
                   hxPhysicsRayHit* out);
