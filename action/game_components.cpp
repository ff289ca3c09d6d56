/*
 * The camera trigger and the factory that makes it. On a touch or untouch event from the player
 * entity, the trigger either leaves its zone in the world's camera blender or builds a new zone
 * from its own data. That data is the box of its 'phys' trigger region, the blend time in 'fdTm',
 * and the cameras of the entities named in its 'cam' blocks. The helpers in the anonymous
 * namespace log and then return false or null, and onEvent then returns without touching the
 * blender.
 */
#include "action/game_components.h"

#include <cstring>
#include <new>

#include "action/data/entity_names.h"
#include "engine/camera/camera_blender.h"
#include "engine/camera/camera_component.h"
#include "engine/core/engine_systems.h"
#include "engine/core/fourcc.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/event_manager.h"
#include "engine/framework/world.h"
#include "engine/physics/physics_access.h"
#include "engine/physics/trigger_region_component.h"

namespace {

constexpr uint32_t kTagPhysics = 0x70687973;  // 'phys'
constexpr uint32_t kTagCamera = 0x5f63616d;   // '_cam'
constexpr uint32_t kTagBlendTime = 0x6664546d;  // 'fdTm'
constexpr uint32_t kTagCameraNames[4] = {0x63616d30, 0x63616d31, 0x63616d32, 0x63616d33};  // 'cam0'..'cam3'

// A bounded copy of the string block tag of entity into out; false (logged) when there is no
// such block or it is not a string.
bool readName(const hxGameEntity* entity, uint32_t tag, char (&out)[hxEntityNameMaxLength + 1]) {
  const hxGameEntityAttribute* block = entity->getAttribute(tag);
  if (!block || block->kind != AttributeString) {
    char text[5];
    hxFourCCText(tag, text);
    hxLogStub("camera trigger: \"%s\" has no name '%s'\n", entity->getName(), text);
    return false;
  }
  // Exactly hxEntityNameMaxLength bytes are copied, whatever the string's length. The last slot
  // then gets a terminator, so a name that fills the block still ends inside out.
  std::memcpy(out, block->data.bytes, hxEntityNameMaxLength);
  out[hxEntityNameMaxLength] = '\0';
  return true;
}

// The camera of the '_cam' component of the world's entity named by block tag of owner; null
// when any of them is missing (logged).
hxGfxCamera* cameraNamedBy(const hxGameEntity* owner, hxGameWorld* world, uint32_t tag) {
  char name[hxEntityNameMaxLength + 1];
  if (!readName(owner, tag, name)) return nullptr;
  const hxGameEntity* entity = world->getEntity(name);
  // A missing entity, a missing component or a component of another type all end as a null camera,
  // which is reported by the one log line below.
  const hxGameEntityComponent* component = entity ? entity->getComponent(kTagCamera) : nullptr;
  hxGfxCamera* camera = component && component->type == TypeCamera
                            ? static_cast<const hxGameEntityComponentCamera*>(component)->getCamera()
                            : nullptr;
  if (!camera) hxLogStub("camera trigger: \"%s\" names no entity with a camera\n", name);
  return camera;
}

// The trigger's ghost transform and box half extents; false (logged) without a trigger box.
bool triggerBox(const hxGameEntity* owner, hxCameraZoneBox* box) {
  const hxGameEntityComponent* component = owner->getComponent(kTagPhysics);
  // Both the fixed and the scalable trigger-region types are accepted; any other component under
  // 'phys' counts as no trigger.
  const bool isTrigger = component && (component->type == TypePhysicsTriggerRegion ||
                                       component->type == TypePhysicsTriggerRegionScalable);
  const hxPhysicsTriggerRegion* region =
      isTrigger ? static_cast<const hxGameEntityComponentPhysicsTriggerRegion*>(component)->triggerRegion : nullptr;
  const btCollisionShape* shape = hxPhysicsTriggerRegionShape(region);
  if (!shape || !hxPhysicsIsBoxShape(shape)) {
    hxLogStub("camera trigger: \"%s\" has no trigger box tagged 'phys'\n", owner->getName());
    return false;
  }
  const Vector3 h = hxPhysicsBoxHalfExtents(shape);
  box->transform = hxPhysicsTriggerRegionTransform(region);
  // The box is symmetric about the trigger's transform: min is the negated half extents and max is
  // the half extents.
  box->min = {-h.x, -h.y, -h.z};
  box->max = h;
  return true;
}

}  // namespace

void hxGameActionTestComponent::onEvent(hxGameEventManager* events, uint32_t eventIndex) {
  const char* name = events->getEventName(eventIndex);
  const bool touch = std::strcmp(name, hxTouchEventName) == 0;
  // All other events are ignored. The touch flag is kept, so both event kinds share the lookups
  // below.
  if (!touch && std::strcmp(name, hxUnTouchEventName) != 0) return;
  hxGameWorld* world = owner ? owner->getWorld() : nullptr;
  hxGameCameraBlender* blender = world ? world->cameraBlender : nullptr;
  hxGameEntityManager* manager = world && world->engineSystems ? world->engineSystems->entityManager : nullptr;
  if (!blender || !manager) return;
  // The toucher comes as a signed event value and is read as an entity handle. Only the entity
  // with the player's name goes on.
  const uint32_t handle = static_cast<uint32_t>(events->getEventValueS32(eventIndex, hxEventKeyTouchEntity));
  const Vector3 position = events->getEventValueVector3(eventIndex, hxEventKeyTouchPosition);
  const hxGameEntity* toucher = manager->getEntity(handle);
  if (!toucher || std::strcmp(toucher->getName(), hxPlayerEntityName) != 0) return;

  if (!touch) {
    // The untouch leaves the zone whose id was kept from the most recent touch.
    blender->leaveZone(zoneId, position);
    return;
  }
  hxCameraZoneBox box;
  if (!triggerBox(owner, &box)) return;
  const hxGameEntityAttribute* blendTime = owner->getAttribute(kTagBlendTime);
  // Any attribute kind except a string is accepted, and its first float is used as the blend time.
  if (!blendTime || blendTime->kind == AttributeString) {
    hxLogStub("camera trigger: \"%s\" has no blend time 'fdTm'\n", owner->getName());
    return;
  }
  hxGfxCamera* named[4] = {};
  // Four cameras are used only when both 'cam2' and 'cam3' exist; either one alone is ignored and
  // two are used. Any camera that cannot be found abandons the whole touch.
  uint32_t count = owner->getAttribute(kTagCameraNames[2]) && owner->getAttribute(kTagCameraNames[3]) ? 4 : 2;
  for (uint32_t i = 0; i < count; ++i) {
    named[i] = cameraNamedBy(owner, world, kTagCameraNames[i]);
    if (!named[i]) return;
  }
  // The blender's corners take the second camera of each pair first.
  hxGfxCamera* const cameras[4] = {named[1], named[0], named[3], named[2]};
  const float weights[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Each touch overwrites zoneId, so a later untouch refers to the zone from this call.
  zoneId = blender->enterZone(blendTime->data.floats[0], box, cameras, weights, count, position);
}

hxGameEntityComponent* hxCreateGameActionComponent(hxHeap* heap, uint32_t type, void*) {
  // Only the camera trigger's type is made here; every other type gets null with no log line.
  if (type != hxGameActionTestComponentType) return nullptr;
  void* memory = heap ? hxAlloc(heap, sizeof(hxGameActionTestComponent)) : nullptr;
  if (!memory) {
    hxLogStub("camera trigger: out of memory\n");
    return nullptr;
  }
  hxGameActionTestComponent* component = new (memory) hxGameActionTestComponent();
  // After construction, reserved is set to zero and priority to the default.
  component->reserved = 0;
  component->priority = PriorityDefault;
  return component;
}
