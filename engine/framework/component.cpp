/*
 * Gives each base operation of hxGameEntityComponent its empty body or fixed default, and reads
 * string properties for component init. Works out which update phases a component's type overrides
 * by comparing its virtual-table slots with those of a static base instance;
 * hxGameEntity::addComponent stores that result. The component-with-transform operations take and
 * drop one use of the owner's transform block, keeping a pointer to its matrix while the use is
 * held.
 */
#include "engine/framework/component.h"

#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"

#include <cstddef>
#include <cstring>

void hxGameEntityComponent::init(hxGameEngineSystems*, hxHeap*, const uint64_t*, const uint32_t*, uint32_t) {}
void hxGameEntityComponent::release(hxGameEngineSystems*, hxHeap*) {}
void hxGameEntityComponent::addToGameEntity(hxGameEntity*, hxHeap*) {}
void hxGameEntityComponent::removeFromGameEntity(hxGameEntity*, hxHeap*) {}
void hxGameEntityComponent::endAddingComponent(hxHeap*) {}
void hxGameEntityComponent::setWorldTransform(const Matrix4x4&) {}
void hxGameEntityComponent::addToWorld(hxGameWorld*, const Matrix4x4&) {}
void hxGameEntityComponent::removeFromWorld(hxGameWorld*) {}
void hxGameEntityComponent::levelLoaded(hxGameLevel*) {}
void hxGameEntityComponent::preUpdate(hxTimer*, hxGfxCamera*) {}
void hxGameEntityComponent::preAnimUpdate(hxTimer*, hxGfxCamera*) {}
void hxGameEntityComponent::postAnimUpdate(hxTimer*, hxGfxCamera*) {}
void hxGameEntityComponent::prePhysicsUpdate(hxTimer*, hxGfxCamera*) {}
void hxGameEntityComponent::postPhysicsUpdate(hxTimer*, hxGfxCamera*) {}
void hxGameEntityComponent::postUpdate(hxTimer*, hxGfxCamera*) {}
void hxGameEntityComponent::preInterpolatedAnimUpdate(hxTimer*, hxGfxCamera*, float) {}
void hxGameEntityComponent::postInterpolatedAnimUpdate(hxTimer*, hxGfxCamera*, float) {}
void hxGameEntityComponent::preInterpolatedPhysicsUpdate(hxTimer*, hxGfxCamera*, float) {}
void hxGameEntityComponent::postInterpolatedPhysicsUpdate(hxTimer*, hxGfxCamera*, float) {}
void hxGameEntityComponent::onEvent(hxGameEventManager*, uint32_t) {}
void hxGameEntityComponent::viewportResized(uint32_t, uint32_t, float) {}
void hxGameEntityComponent::saveState(hxGameWorldSaveLoaderEntry*) {}
void hxGameEntityComponent::loadState(hxGameWorldSaveLoaderEntry*, float) {}
// Returning 0 makes hxGameEntity::saveState and loadState skip the component, so no record is made
// or looked up for it.
uint32_t hxGameEntityComponent::canSaveLoadState() { return 0; }
void hxGameEntityComponent::reservedOperation() {}
void hxGameEntityComponent::debugDraw() {}
uint32_t hxGameEntityComponent::getQueryCategory() { return 0; }
uint32_t hxGameEntityComponent::rayTest(hxGfxCamera*, const hxRay*, float*) { return 0; }
uint32_t hxGameEntityComponent::frustumTest(const hxFrustum*) { return 0; }
uint32_t hxGameEntityComponent::queryFlag() { return 1; }
void hxGameEntityComponent::collectGeometry(hxGeometryCollector*) {}
uint32_t hxGameEntityComponent::getSubObjectCount() { return 0; }
void* hxGameEntityComponent::getSubObject(uint32_t) { return nullptr; }
uint32_t hxGameEntityComponent::getBoundingSphere(float*) { return 0; }
void* hxGameEntityComponent::getMeshPart() { return nullptr; }
void hxGameEntityComponent::selectLod() {}
void hxGameEntityComponent::reset() {}
void hxGameEntityComponent::componentOverrideChanged() {}

const char* hxGameEntityComponent::stringProperty(const uint64_t* values, const uint32_t* kinds, uint32_t count,
                                                  uint32_t index) const {
  // A string kind is dereferenced only when its value is non-zero. A zero value falls through to
  // the missing-property message below.
  if (index < count && values && kinds && kinds[index] == PropertyString && values[index])
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(values[index]));
  char tagText[5];
  // Four tag characters plus the terminating NUL.
  hxFourCCText(tag, tagText);
  // Short-circuit order matters here: kinds[index] is read only after the index and both arrays
  // are checked. An out-of-range index, null arrays or a zero string value count as missing; any
  // other kind is reported as a mismatch.
  if (index >= count || !values || !kinds || kinds[index] == PropertyString) {
    hxLogStub("component '%s' of type %u: property %u is missing; the component stays inert\n", tagText, type, index);
  } else {
    hxLogStub("component '%s' of type %u: property %u is of kind %u, not a string; the component stays inert\n",
              tagText, type, index, kinds[index]);
  }
  return nullptr;
}

// A type's operation is the base's exactly when the virtual call would land on the base's
// function. Under the Itanium C++ ABI (GCC and clang) a pointer to a virtual member function
// holds 1 + the byte offset of its slot in the virtual table; the slot of the component's table
// and of the base's are compared.
namespace {

template <class Member>
const void* slotTarget(const hxGameEntityComponent* object, Member member) {
  struct Representation {
    uintptr_t pointer;
    ptrdiff_t adjustment;
  } representation;
  // The member pointer must be exactly one address word plus one adjustment word for the copy
  // below to read it.
  static_assert(sizeof(Member) == sizeof(Representation));
  memcpy(&representation, &member, sizeof(representation));
  // An even pointer is a non-virtual function's address and is returned as it is. An odd one is a
  // slot: a pointer value of 17 on a 64-bit build gives (17 - 1) / 8 = slot 2.
  if (!(representation.pointer & 1)) return reinterpret_cast<const void*>(representation.pointer);
  const void* const* table;
  // The object's first word is its virtual-table pointer, read with memcpy instead of a cast.
  memcpy(&table, static_cast<const void*>(object), sizeof(table));
  return table[(representation.pointer - 1) / sizeof(void*)];
}

}  // namespace

uint32_t hxComponentPhases(hxGameEntityComponent* component) {
  // Built once on the first call, this instance provides the base's table that every component is
  // compared against.
  static hxGameEntityComponent base;
  // The base constructor registered the instance with scripts. The comma expression removes it
  // once, during static initialisation, and yields true.
  static const bool unlisted = (hxScriptRegistry::remove(&base, hxScriptKindComponent), true);  // a reference, no component
  (void)unlisted;
  // Yields the bit when the component's slot holds a different function from the base's, and 0
  // when they match.
  const auto phase = [&](auto op, uint32_t bit) {
    return slotTarget(component, op) != slotTarget(&base, op) ? bit : 0u;
  };
  using C = hxGameEntityComponent;
  // ORs the ten update-phase bits: a type overriding only preUpdate and postUpdate yields 0x1 |
  // 0x20 = 0x21.
  return phase(&C::preUpdate, PhasePreUpdate) | phase(&C::preAnimUpdate, PhasePreAnimUpdate) |
         phase(&C::postAnimUpdate, PhasePostAnimUpdate) | phase(&C::prePhysicsUpdate, PhasePrePhysicsUpdate) |
         phase(&C::postPhysicsUpdate, PhasePostPhysicsUpdate) | phase(&C::postUpdate, PhasePostUpdate) |
         phase(&C::preInterpolatedAnimUpdate, PhasePreInterpolatedAnimUpdate) |
         phase(&C::postInterpolatedAnimUpdate, PhasePostInterpolatedAnimUpdate) |
         phase(&C::preInterpolatedPhysicsUpdate, PhasePreInterpolatedPhysicsUpdate) |
         phase(&C::postInterpolatedPhysicsUpdate, PhasePostInterpolatedPhysicsUpdate);
}

void hxGameEntityComponentWithTransform::addToGameEntity(hxGameEntity* entity, hxHeap*) {
  // addTransform returns false both when it only added a use and when it failed, so the matrix
  // pointer is read instead of the result.
  entity->addTransform();
  heldTransform = entity->getWorldTransform();  // null when the block could not be made
}

void hxGameEntityComponentWithTransform::removeFromGameEntity(hxGameEntity* entity, hxHeap*) {
  // Cleared before the use is dropped, because dropping the last use frees the block this pointer
  // points into.
  heldTransform = nullptr;
  entity->removeTransform();
}

// Without a held use (the block could not be made then, or a derived type took its own entity
// operations) the entity is asked.
Matrix4x4* hxGameEntityComponentWithTransform::askOwnerTransform() const {
  // Reached only without a held pointer. getWorldTransform checks the transform flag and position
  // 2 on every call.
  return owner ? owner->getWorldTransform() : nullptr;
}
