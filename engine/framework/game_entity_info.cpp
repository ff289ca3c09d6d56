/*
 * Implements the template-keeping component. init reads the path, preloads it through the entity
 * manager, and records the hash, the resident entity's handle and whether it holds a use of the
 * template. release undoes these through the same manager.
 */
#include "engine/framework/game_entity_info.h"

#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/framework/entity_manager.h"

void hxGameEntityComponentGameEntityInfo::init(hxGameEngineSystems* systems, hxHeap*, const uint64_t* values,
                                               const uint32_t* kinds, uint32_t count) {
  priority = PriorityLow;
  const char* path = stringProperty(values, kinds, count, 0);
  if (!path) return;
  hxGameEntityManager* manager = systems ? systems->entityManager : nullptr;
  if (!manager) {
    hxLogStub("GameEntityInfo: no entity manager to preload '%s'\n", path);
    return;
  }
  hxEntityPreload preload{};
  // holdsTemplate records whether the preload took a use, so release gives back only a use this
  // component got.
  holdsTemplate = manager->preloadEntityFile(&preload, path) ? 1 : 0;
  hash = preload.hash;
  entityHandle = preload.entity ? preload.entity->handle : 0xFFFFFFFFu;
  hxScriptRegistry::add(&hash, hxScriptKindEntityInfo);  // what getGameEntitiyInfo hands scripts
}

void hxGameEntityComponentGameEntityInfo::release(hxGameEngineSystems* systems, hxHeap*) {
  hxGameEntityManager* manager = systems ? systems->entityManager : nullptr;
  if (manager) {
    manager->destroyEntity(entityHandle);
    if (holdsTemplate) manager->releaseEntityFile(hash);
  }
  // Resetting the fields means a later release gives back no template use.
  entityHandle = 0xFFFFFFFFu;
  holdsTemplate = 0;
  hxScriptRegistry::remove(&hash, hxScriptKindEntityInfo);
}
