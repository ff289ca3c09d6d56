/*
 * Turns script-supplied entity handles and component pointers into natives; a missing manager or
 * component, or a component type outside the accepted list, gives null with a log line.
 */
#include "engine/scriptbind/entity_access.h"

#include "engine/core/log.h"
#include "engine/framework/component.h"
#include "engine/framework/entity_manager.h"

hxGameEntity* hxScriptEntity(const hxGameEntityManager* manager, uint32_t handle) {
  if (!manager) {
    hxLogStub("script: no entity manager for handle 0x%08x\n", handle);
    return nullptr;
  }
  return manager->getEntity(handle);  // checks the slot range and the whole handle
}

hxGameEntityComponent* hxScriptComponent(hxGameEntityComponent* component, const uint32_t* types, uint32_t count,
                                         const char* className) {
  if (!component) {
    hxLogStub("script: %s called without a component\n", className);
    return nullptr;
  }
  hxGameEntityComponent* c = component;
  if (count == 0) return c;
  // With types {3, 7} and count 2, a component of type 7 matches on the second compare, while one
  // of type 5 falls through to the log.
  for (uint32_t i = 0; i < count; ++i)
    if (c->type == types[i]) return c;
  hxLogStub("script: %s called on a component of type %u\n", className, c->type);
  return nullptr;
}
