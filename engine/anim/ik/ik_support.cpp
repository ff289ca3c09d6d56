/*
 * Reads number properties from a component's parallel value and kind arrays, turns an entity's
 * world matrix into a dual quaternion, and casts a ground ray. Both property readers go through
 * lowWord, which takes the low 32 bits of a value. A failed read logs the component's tag as text
 * and yields 0.
 */
#include "engine/anim/ik/ik_support.h"

#include <cmath>
#include <cstring>

#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/physics/physics_access.h"
#include "engine/physics/physics_world.h"

namespace {

// A null kinds array treats every entry as a number; a null values array or an index at or past
// count fails.
bool lowWord(const hxGameEntityComponent* component, const uint64_t* values, const uint32_t* kinds, uint32_t count,
             uint32_t index, uint32_t* out) {
  *out = 0;
  if (values && index < count && !(kinds && kinds[index] == PropertyString)) {
    *out = static_cast<uint32_t>(values[index]);
    return true;
  }
  char text[5];
  hxFourCCText(component->tag, text);
  hxLogStub("IK component '%s': property %u is missing or a string; it reads as 0\n", text, index);
  return false;
}

}  // namespace

uint32_t hxIKPropertyU32(const hxGameEntityComponent* component, const uint64_t* values, const uint32_t* kinds,
                         uint32_t count, uint32_t index) {
  uint32_t word;
  // The result is not checked, because word is already 0 on failure.
  lowWord(component, values, kinds, count, index, &word);
  return word;
}

float hxIKPropertyF32(const hxGameEntityComponent* component, const uint64_t* values, const uint32_t* kinds,
                      uint32_t count, uint32_t index) {
  uint32_t word;
  if (!lowWord(component, values, kinds, count, index, &word)) return 0.0f;
  float value;
  // Reinterprets the bits, so 0x3F800000 reads as 1.0f.
  std::memcpy(&value, &word, sizeof(value));
  if (std::isfinite(value)) return value;
  char text[5];
  hxFourCCText(component->tag, text);
  hxLogStub("IK component '%s': property %u is not a finite number; it reads as 0\n", text, index);
  return 0.0f;
}

hxDualQuat hxIKWorldOf(const hxGameEntity* entity) {
  const Matrix4x4* xfm = entity ? entity->getWorldTransform() : nullptr;
  // No entity or no transform gives the identity: unit rotation and zero translation.
  return xfm ? hxDualQuatFromMatrix(*xfm) : hxDualQuat{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
}

bool hxIKGroundRay(hxGameWorld* world, const Vector3& from, const Vector3& to, uint16_t group, uint16_t mask,
                   hxPhysicsRayHit* out) {
  const hxWorldSystemTable* table = world ? world->systemTable : nullptr;
  // Casts only when the table's physics rayQuery is the physics world's own; in any other case it
  // returns false with the hit unwritten.
  if (!world || !world->physicsWorld || !table || !table->physics ||
      table->physics->rayQuery != &hxPhysicsWorld::rayQuery)
    return false;
  if (!hxPhysicsWorld::rayQuery(world->physicsWorld, from, to, group, mask, out) || !out->object) return false;
  const auto* owner = static_cast<const hxGameEntityComponent*>(
      hxPhysicsObjectUserData(static_cast<const btCollisionObject*>(out->object)));
  return owner && owner->owner;
}
