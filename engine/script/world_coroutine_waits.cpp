/*
 * Implements the world's coroutine wait-list operations by forwarding to the script host, found
 * through the world's engine systems. Create answers null when there are no engine systems or no
 * script engine; destroy and update use the host and the list unchecked, so they expect a list
 * that create returned.
 */
#include "engine/script/world_coroutine_waits.h"

#include "engine/framework/engine_systems.h"
#include "engine/framework/world.h"
#include "engine/script/coroutine_wait.h"
#include "engine/script/script_engine.h"

namespace {

hxScriptEngine* hostOf(const hxGameWorld* world) {
  return world->engineSystems ? world->engineSystems->scriptEngine : nullptr;
}

hxCoroutineWaitList* create(hxGameWorld* world) {
  hxScriptEngine* host = hostOf(world);
  return host ? host->createCoroutineWaitList() : nullptr;
}

void destroy(hxGameWorld* world, hxCoroutineWaitList* waits) {
  hostOf(world)->destroyCoroutineWaitList(waits);  // drops every sleeping coroutine's reference
}

void update(hxCoroutineWaitList* waits, float dt) { waits->update(dt); }

}  // namespace

const hxWorldCoroutineWaitsOps hxScriptWorldCoroutineWaits = {create, destroy, update};
