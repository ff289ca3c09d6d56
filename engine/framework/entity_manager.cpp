/*
 * Runs the entity pool. Free slots are linked by index, and a live slot's handle joins a 16-bit
 * generation to its slot number. getEntity accepts a handle only while the slot still stores it.
 * init must come first: createEntity refuses without a heap, and components are built on that
 * heap. Destruction runs the hook, then drops the parent link, the children and the components,
 * and gives back the template use before the slot returns to the head of the free list. Components
 * of engine types come from registered constructors; higher types go to the game's factory.
 */
#include "engine/framework/entity_manager.h"

#include "engine/core/log.h"
#include "engine/framework/game_entity_info.h"

hxGameEntityManager::hxGameEntityManager() : templates(nullptr, &loadTemplate, &destroyTemplate, this) {
  // Each slot links to the next, and the last stores hxEntitySlotNone to end the list. Because
  // freeHead starts at 0, slot 0 is handed out first.
  for (uint32_t slot = 0; slot < hxEntityPoolSize; ++slot)
    freeLinks[slot] = slot + 1 < hxEntityPoolSize ? static_cast<uint16_t>(slot + 1) : hxEntitySlotNone;
  hxScriptRegistry::add(this, hxScriptKindEntityManager);
}

hxGameEntityManager::~hxGameEntityManager() { hxScriptRegistry::remove(this, hxScriptKindEntityManager); }

void hxGameEntityManager::init(hxGameEngineSystems* systems, hxHeap* managerHeap) {
  engineSystems = systems;
  heap = managerHeap;
  templates.map.setHeap(managerHeap);
  saidTemplates.keys.setHeap(managerHeap);
  instancing.heap = managerHeap;
  registerComponentType(TypeGameEntityInfo, hxConstructComponent<hxGameEntityComponentGameEntityInfo>);
}

void hxGameEntityManager::registerComponentType(uint32_t type, hxComponentConstructor constructor) {
  // A type at or past TypeNum would index past constructors. createComponent sends such types to
  // the factory instead, so here they are only logged.
  if (type >= TypeNum) {
    hxLogStub("component type %u is a game type; the game's factory builds it\n", type);
    return;
  }
  constructors[type] = constructor;
}

void hxGameEntityManager::setComponentFactory(hxComponentFactory gameFactory, void* user) {
  factory = gameFactory;
  factoryUser = user;
}

void hxGameEntityManager::setDestroyHook(hxEntityDestroyHook hook, void* user) {
  destroyHook = hook;
  destroyHookUser = user;
}

hxGameEntity* hxGameEntityManager::createEntity(const char* name, uint32_t dynamic) {
  if (freeHead == hxEntitySlotNone) {
    hxLogStub("all %u entities are in use; '%s' is not created\n", hxEntityPoolSize, name ? name : "");
    return nullptr;
  }
  if (!heap) {
    hxLogStub("the entity manager has no heap; '%s' is not created\n", name ? name : "");
    return nullptr;
  }
  const uint16_t slot = freeHead;
  hxGameEntity* entity = &pool[slot];
  // When init fails, freeHead is untouched and the slot gets no handle, so the next creation tries
  // the same slot again.
  if (!entity->init(heap, name, dynamic)) return nullptr;
  // Example: generation 3 and slot 5 give 0x00030005. generation is 16 bits and wraps, so the same
  // handle can only come back after 65,536 more creations.
  entity->handle = (uint32_t(generation) << 16) | slot;
  ++generation;
  freeHead = freeLinks[slot];
  freeLinks[slot] = hxEntitySlotNone;
  return entity;
}

hxGameEntity* hxGameEntityManager::getEntity(uint32_t handle) const {
  const uint32_t slot = handle & 0xFFFFu;
  // A freed slot stores hxEntityHandleNone, so a stale handle fails the equality test even when
  // its slot is in range.
  if (handle == hxEntityHandleNone || slot >= hxEntityPoolSize || pool[slot].handle != handle) return nullptr;
  return const_cast<hxGameEntity*>(&pool[slot]);
}

void hxGameEntityManager::destroyEntity(uint32_t handle) {
  hxGameEntity* entity = getEntity(handle);
  if (!entity || entity->destroying) return;
  // With the flag set, a destroy of this handle from the hook or from a component returns at the
  // check above.
  entity->destroying = 1;
  if (destroyHook) destroyHook(entity, destroyHookUser);
  // No parent may keep a pointer to a slot that is about to be handed out again.
  if (hxGameEntity* parent = entity->getParent()) parent->detachChild(entity);
  // Each child detaches itself while it is destroyed, so walk a copy of the list. Handles, not
  // pointers: a child gone by then is skipped, never a slot that was handed out again.
  uint32_t children[hxEntityMaxChildren];
  const uint32_t childCount = entity->getNumOfChild();
  for (uint32_t i = 0; i < childCount; ++i) children[i] = entity->getChild(i)->handle;
  for (uint32_t i = 0; i < childCount; ++i) destroyEntity(children[i]);
  // These children hang from no joint and are held only by handle. Any already gone are skipped by
  // getEntity.
  for (uint64_t i = 0; i < entity->looseChildren.size; ++i) destroyEntity(entity->looseChildren[i]);
  for (uint64_t i = entity->components.size; i > 0; --i) {
    hxGameEntityComponent* component = entity->components[i - 1];
    // owner is cleared before removal, so the component no longer points at an entity that is
    // being torn down.
    component->owner = nullptr;
    component->removeFromGameEntity(entity, entity->heap);
    component->release(engineSystems, heap);
    hxScriptRegistry::remove(component, hxScriptKindComponent);
    hxFree(heap, component);
  }
  // An all-ones fileHash means the entity holds no template use. Otherwise one use is given back,
  // and the last use frees the template.
  if (entity->fileHash != 0xFFFFFFFFu) releaseEntityFile(entity->fileHash);
  entity->freeBlocks();
  entity->destroying = 0;
  // The slot goes back on the free list only if it still holds this handle; otherwise it is left
  // alone.
  if (entity->handle != handle) return;
  const uint16_t slot = static_cast<uint16_t>(handle & 0xFFFFu);
  // LIFO push: this slot is the next one createEntity hands out.
  freeLinks[slot] = freeHead;
  freeHead = slot;
  entity->handle = hxEntityHandleNone;
}

hxGameEntityComponent* hxGameEntityManager::createComponent(uint32_t type, uint32_t tag) {
  hxGameEntityComponent* component = nullptr;
  if (type < TypeNum) {
    if (!constructors[type]) {
      hxLogStub("component type %u is not available\n", type);
      return nullptr;
    }
    component = constructors[type](heap);
    if (component) {
      // Only components built by an engine constructor get reserved and priority reset here. The
      // game's factory sets these itself.
      component->reserved = 0;
      component->priority = PriorityDefault;
    }
  } else if (factory) {
    component = factory(heap, type, factoryUser);
  }
  if (!component) {
    hxLogStub("no component of type %u was made\n", type);
    return nullptr;
  }
  // type and tag are stamped the same way on both paths.
  component->type = type;
  component->tag = tag;
  return component;
}

void hxGameEntityManager::gameEntityEventDispatcherFunc(hxGameEventManager* events, uint32_t eventIndex, void* manager,
                                                        uint64_t handle) {
  const auto* self = static_cast<const hxGameEntityManager*>(manager);
  // Only the low 32 bits of the event's 64-bit payload carry the entity handle.
  const uint32_t live = static_cast<uint32_t>(handle);
  hxGameEntity* entity = self->getEntity(live);
  for (uint64_t i = 0; entity && i < entity->components.size; ++i) {
    entity->components[i]->onEvent(events, eventIndex);
    // onEvent may destroy the entity. Looking the handle up again stops delivery before a freed
    // component is touched.
    if (self->getEntity(live) != entity) break;
  }
}
