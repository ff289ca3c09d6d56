// GameWorldManager: scripts create and destroy worlds and load and release levels through the
// engine's world manager. A null manager (or anything but the live manager) gives each
// function's fallback, logged. Destroying a world first frees the query result arrays its
// scripts left open. Used by the thread that runs Lua.
#include "engine/core/log.h"
#include "engine/framework/world.h"
#include "engine/framework/world_manager.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "engine/scriptbind/world_queries.h"

namespace {

hxGameWorldManager* managerOf(hxScriptUserData object, const char* function) {
  return hxScriptNativeObject<hxGameWorldManager>(object, "GameWorldManager", function, "a world manager");
}

// A world on the manager's heap, initialised with the manager's engine systems; null when the
// heap cannot supply it (logged by the world), with nothing made.
hxGameWorld* createGameWorld(hxScriptUserData object) {
  hxGameWorldManager* manager = managerOf(object, "createGameWorld");
  if (!manager) return nullptr;
  if (!manager->heap) {
    hxLogStub("script: GameWorldManager.createGameWorld with a manager without a heap\n");
    return nullptr;
  }
  return hxGameWorld::create(manager->engineSystems, manager->heap);
}

void destroyGameWorld(hxScriptUserData object, hxGameWorld* world) {
  hxGameWorldManager* manager = managerOf(object, "destroyGameWorld");
  if (!manager || !world) {
    if (manager) hxLogStub("script: GameWorldManager.destroyGameWorld without a world\n");
    return;
  }
  hxScriptFreeWorldQueries(hxScriptEngine::currentInstance, world);
  manager->destroyGameWorld(world);
}

hxGameLevel* loadGameLevel(hxScriptUserData object, const char* path) {
  hxGameWorldManager* manager = managerOf(object, "loadGameLevel");
  if (manager && !path) hxLogStub("script: GameWorldManager.loadGameLevel without a path\n");
  return manager && path ? manager->loadGameLevel(path) : nullptr;
}

void releaseGameLevel(hxScriptUserData object, hxGameLevel* level) {
  if (hxGameWorldManager* manager = managerOf(object, "releaseGameLevel")) manager->releaseGameLevel(level);
}

const hxScriptFunction kFunctions[] = {
    {"createGameWorld", hxScriptFn<createGameWorld>},
    {"destroyGameWorld", hxScriptFn<destroyGameWorld>},
    {"loadGameLevel", hxScriptFn<loadGameLevel>},
    {"releaseGameLevel", hxScriptFn<releaseGameLevel>},
};
const hxScriptClassDesc kClass = hxScriptClassOf("GameWorldManager", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"createGameWorld", "null"},
    {"destroyGameWorld", "none"},
    {"loadGameLevel", "null"},
    {"releaseGameLevel", "none"},
};

}  // namespace

const hxScriptFallback* hxScriptGameWorldManagerFallbacks(uint32_t* count) {
  *count = uint32_t(sizeof kFallbacks / sizeof kFallbacks[0]);
  return kFallbacks;
}

hxScriptClass* hxScriptBindGameWorldManagerCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kClass);
}
