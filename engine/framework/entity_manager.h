// hxGameEntityManager: the pool of 4,096 entities with their 32-bit handles, and the component
// factory. A handle is (generation << 16) | slot and stays valid while the slot holds the entity
// it named; freed slots go on a LIFO free list and store all ones, so stale handles match
// nothing. Engine component types are built by the constructors their libraries register;
// other types go to the game's factory callback. Entities, components and templates use the
// manager's heap. One object of the game, used by one thread at a time.
#pragma once
#include "engine/framework/component.h"
#include "engine/framework/entity.h"

#include <cstdint>

struct hxGameEngineSystems;
struct hxGameEventManager;

// The game's factory: a constructed component of a game type allocated on heap, or null.
typedef hxGameEntityComponent* (*hxComponentFactory)(hxHeap* heap, uint32_t type, void* user);
// Called first when an entity is destroyed, so that the world it is in lets go of it.
typedef void (*hxEntityDestroyHook)(hxGameEntity* entity, void* user);

constexpr uint32_t hxEntityPoolSize = 4096;
constexpr uint16_t hxEntitySlotNone = 0xFFFF;
constexpr uint32_t hxEntityHandleNone = 0xFFFFFFFFu;

struct hxGameEntityManager {
  hxGameEntity pool[hxEntityPoolSize];
  uint16_t freeLinks[hxEntityPoolSize];  // next free slot of each free slot
  uint16_t freeHead = 0;
  uint16_t generation = 0;  // raised by one on every creation
  hxGameEngineSystems* engineSystems = nullptr;  // handed to component init and release
  hxHeap* heap = nullptr;
  hxComponentFactory factory = nullptr;
  void* factoryUser = nullptr;
  hxComponentConstructor constructors[TypeNum] = {};
  hxEntityDestroyHook destroyHook = nullptr;
  void* destroyHookUser = nullptr;

  // Every slot free, linked 0 -> 1 -> ... -> 4095.
  hxGameEntityManager();
  hxGameEntityManager(const hxGameEntityManager&) = delete;
  hxGameEntityManager& operator=(const hxGameEntityManager&) = delete;

  void init(hxGameEngineSystems* systems, hxHeap* managerHeap);
  void registerComponentType(uint32_t type, hxComponentConstructor constructor);
  void setComponentFactory(hxComponentFactory gameFactory, void* user);
  void setDestroyHook(hxEntityDestroyHook hook, void* user);

  // The most recently freed slot, initialised with name and the dynamic flag; null (logged)
  // when all 4,096 slots are live or the heap is exhausted.
  hxGameEntity* createEntity(const char* name, uint32_t dynamic);
  // Ignores a handle that is not live. Otherwise: the destroy hook, detaching from the parent,
  // the children (recursively, in child order), the components from last to first
  // (removeFromGameEntity, release, freed), the joints and blocks, and the slot back on the
  // free list. A destroy of the same entity from inside its own destruction is ignored.
  void destroyEntity(uint32_t handle);
  // The live entity of handle, or null.
  hxGameEntity* getEntity(uint32_t handle) const;

  // A component of type with tag and PriorityDefault, not yet initialised nor attached; null
  // (logged) when no constructor is registered for an engine type, the game's factory makes
  // none, or the heap is exhausted.
  hxGameEntityComponent* createComponent(uint32_t type, uint32_t tag);

  // Deferred-call shaped: calls onEvent(events, eventIndex) of each component of the entity of
  // handle (the low 32 bits) in order; a stale handle reaches nobody, and delivery stops when a
  // component destroys its entity. manager is the hxGameEntityManager.
  static void gameEntityEventDispatcherFunc(hxGameEventManager* events, uint32_t eventIndex, void* manager,
                                            uint64_t handle);
};
