// hxGameEntityManager: the pool of 4,096 entities with their 32-bit handles, the cache of
// entity templates (.ent files) they are made from, and the component factory. A handle is (generation << 16) | slot and stays valid while the slot holds the entity
// it named; freed slots go on a LIFO free list and store all ones, so stale handles match
// nothing. Engine component types are built by the constructors their libraries register;
// other types go to the game's factory callback. Entities, components and templates use the
// manager's heap. One object of the game, used by one thread at a time.
#pragma once
#include "engine/core/asset_cache.h"
#include "engine/core/refusal_memo.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_template.h"

#include <cstdint>

struct hxGameEngineSystems;
struct hxGameEventManager;

// The game's factory: a constructed component of a game type allocated on heap, or null.
typedef hxGameEntityComponent* (*hxComponentFactory)(hxHeap* heap, uint32_t type, void* user);
// Template callbacks: the attribute callback sees the new entity's blocks before any component
// exists; the component callback sees the new components, initialised and not yet added.
typedef void (*hxEntityAttributeCallback)(hxGameEntity* entity, hxGameEntityAttribute** blocks, uint32_t count,
                                          void* user);
typedef void (*hxEntityComponentCallback)(hxGameEntity* entity, hxGameEntityComponent** components, uint32_t count,
                                          void* user);
// Called first when an entity is destroyed, so that the world it is in lets go of it.
typedef void (*hxEntityDestroyHook)(hxGameEntity* entity, void* user);

constexpr uint32_t hxEntityPoolSize = 4096;
constexpr uint16_t hxEntitySlotNone = 0xFFFF;
constexpr uint32_t hxEntityHandleNone = 0xFFFFFFFFu;

// What preloading a template gives: the path hash and the resident entity (null when it could
// not be made).
struct hxEntityPreload {
  uint32_t hash;
  hxGameEntity* entity;
};

struct hxGameEntityManager {
  hxAssetCache<1, hxEntityTemplate> templates;  // by path hash; each entity made from one holds a use
  // Path hashes of the templates whose fault was said: a file refused, or a file of zeros (read
  // as an entity with no blocks and no components). Every entity of a refused template reads it
  // again, and a zero one is read again by the next level that uses it, but each is said by the
  // first read alone, until the file reads as a template of its own.
  hxRefusalMemo<16> saidTemplates;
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
  hxInlineArray<uint32_t, 8> instancing;  // hashes of the templates being instanced, outermost first

  // Every slot free, linked 0 -> 1 -> ... -> 4095. Scripts may name the manager while it exists.
  hxGameEntityManager();
  ~hxGameEntityManager();
  hxGameEntityManager(const hxGameEntityManager&) = delete;
  hxGameEntityManager& operator=(const hxGameEntityManager&) = delete;

  // Takes the systems and the heap and registers the framework's own component type,
  // GameEntityInfo.
  void init(hxGameEngineSystems* systems, hxHeap* managerHeap);
  void registerComponentType(uint32_t type, hxComponentConstructor constructor);
  void setComponentFactory(hxComponentFactory gameFactory, void* user);
  void setDestroyHook(hxEntityDestroyHook hook, void* user);

  // The most recently freed slot, initialised with name and the dynamic flag; null (logged)
  // when all 4,096 slots are live or the heap is exhausted.
  hxGameEntity* createEntity(const char* name, uint32_t dynamic);
  // Ignores a handle that is not live. Otherwise: the destroy hook, detaching from the parent,
  // the children (recursively, in child order) and the template children that hang from no
  // joint, the components from last to first (removeFromGameEntity, release, freed), the
  // template's use, the joints and blocks, and the slot back on the free list. A destroy of the
  // same entity from inside its own destruction is ignored.
  void destroyEntity(uint32_t handle);
  // The live entity of handle, or null.
  hxGameEntity* getEntity(uint32_t handle) const;

  // A component of type with tag and PriorityDefault, not yet initialised nor attached; null
  // (logged) when no constructor is registered for an engine type, the game's factory makes
  // none, or the heap is exhausted.
  hxGameEntityComponent* createComponent(uint32_t type, uint32_t tag);
  // Releases and frees a component that was never added to an entity.
  void freeComponent(hxGameEntityComponent* component);

  // ---- entity templates ----
  // Reads and parses the template at path through the file system; null (logged) when the file
  // is missing or malformed. Not cached. A file of zeros is taken (it makes an entity with nothing
  // in it) and named in the log; that and a refusal are said once per file.
  hxEntityTemplate* readEntityFile(const char* path);
  // The cached template of hash with one more use, or the one read from path and cached with
  // one use; null (logged, nothing cached) when it cannot be read.
  hxEntityTemplate* getEntityFile(const char* path, uint32_t hash);
  // Drops one use of the template of hash; the last one frees it.
  void releaseEntityFile(uint32_t hash);
  // An entity named name made from the template at path, holding one use of it; the callbacks
  // (either may be null) receive user. Null (logged) when the template cannot be read, the
  // entity cannot be created, or path is a template already being instanced around this call
  // (a template that holds itself, directly or through its children).
  hxGameEntity* createEntityFromFile(const char* name, const char* path, hxEntityAttributeCallback attributeCallback,
                                     hxEntityComponentCallback componentCallback, void* user);
  // Fills a freshly created entity: the blocks, the attribute callback, the components created
  // and initialised with their properties and kinds, the component callback, the components
  // added, the children made and hung from their joints (named "<name>_child<i>"; one that
  // cannot hang is kept with this entity), then endAddingComponents.
  void instantiateEntityFile(const hxEntityTemplate* entityTemplate, hxGameEntity* entity,
                             hxEntityAttributeCallback attributeCallback, hxEntityComponentCallback componentCallback,
                             void* user);
  // Keeps the template at path loaded: an entity "_preloadResource" made from it holds one use,
  // the caller another. True when the caller holds its use (release it with releaseEntityFile
  // of out->hash); out->entity is null when the entity could not be made.
  bool preloadEntityFile(hxEntityPreload* out, const char* path);

  // Deferred-call shaped: calls onEvent(events, eventIndex) of each component of the entity of
  // handle (the low 32 bits) in order; a stale handle reaches nobody, and delivery stops when a
  // component destroys its entity. manager is the hxGameEntityManager.
  static void gameEntityEventDispatcherFunc(hxGameEventManager* events, uint32_t eventIndex, void* manager,
                                            uint64_t handle);

 private:
  static hxEntityTemplate* loadTemplate(const char* path, uint32_t hash, void* manager);
  static void destroyTemplate(hxEntityTemplate* entityTemplate, void* manager);
  // True (logged) when the template of hash is being instanced around this call.
  bool refuseNested(uint32_t hash, const char* path);
};
