/*
 * Runs a game state defined in Lua. init loads the script at scriptPath through a host,
 * instantiates the class named from that path, hands it the engine systems, the shared resource
 * and this object, and calls init_internal. update, render and resize forward to the script
 * methods of the same names, and release calls release_internal and then unloads the script. Each
 * forwarded call goes through beginCall, which gives null without an instance, so a state whose
 * script failed does nothing. setScriptPath must run before init.
 */
#include "engine/script/script_game_state.h"

#include <cstring>

#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/core/script_registry.h"
#include "engine/script/script_class_name.h"
#include "engine/script/script_engine.h"
#include "engine/script/script_object.h"

bool hxScriptGameState::setScriptPath(const char* path) {
  // Cleared first, so a rejected path leaves an empty path.
  scriptPath[0] = 0;
  const uint64_t length = std::strlen(path);
  // A path of exactly hxScriptGameStatePathMax characters is accepted and copied with its
  // terminator.
  if (length > hxScriptGameStatePathMax) {
    hxLogStub("script game state: path longer than %llu characters: %.64s...\n",
              static_cast<unsigned long long>(hxScriptGameStatePathMax), path);
    return false;
  }
  std::memcpy(scriptPath, path, length + 1);
  return true;
}

void hxScriptGameState::init(hxHeap*, void* request) {
  camera = nullptr;
  instance = nullptr;
  scriptLoaded = 0;
  const auto* shared = static_cast<const hxScriptObject*>(request);
  // The shared resource's host is used first, then the engine systems' host.
  host = shared ? shared->host : engineSystems ? engineSystems->scriptEngine : nullptr;
  if (!host) {
    hxLogStub("script game state: no script host for '%s'; the state stays inert\n", scriptPath);
    return;
  }
  // Set only on success, so release unloads only a script that was actually loaded.
  scriptLoaded = host->loadScript(scriptPath) == 1;
  char className[hxScriptGameStatePathMax + 1];
  hxScriptClassNameCopy(scriptPath, className);  // a part of the path, which fits the same field
  instance = host->createInstance(className, scriptPath);
  if (!instance) return;  // the state stays inert
  instance->setLightUserData("engineSystems", engineSystems);
  if (shared) instance->setObject("sharedResource", shared);
  instance->setLightUserData("stateLightUserData", this);
  host->pushMethod(instance, "init_internal");
  if (shared) host->pushArgumentObject(shared);
  host->call(0);
}

void hxScriptGameState::release() {
  if (hxScriptEngine* h = beginCall("release_internal")) h->call(0);
  // release_internal has already run while the script was still loaded; the instance goes next,
  // and the script is unloaded last.
  if (instance) host->destroyObject(instance);
  instance = nullptr;
  if (scriptLoaded) host->unloadScript(scriptPath);
  scriptLoaded = 0;
}

hxScriptEngine* hxScriptGameState::beginCall(const char* method) {
  if (!instance) return nullptr;
  host->pushMethod(instance, method);
  return host;
}

// The timer is the caller's; scripts may use it for the length of the call.
void hxScriptGameState::update(const hxTimer* timer) {
  if (hxScriptEngine* h = beginCall("update")) {
    // The loan lasts only for the call, which matches how long scripts may use the timer.
    const hxScriptRegistryLoan lent(timer, hxScriptKindTimer);
    h->pushArgumentPointer(const_cast<hxTimer*>(timer));
    h->call(0);
  }
}

void hxScriptGameState::render(const hxTimer* timer) {
  if (hxScriptEngine* h = beginCall("render")) {
    const hxScriptRegistryLoan lent(timer, hxScriptKindTimer);
    h->pushArgumentPointer(const_cast<hxTimer*>(timer));
    h->call(0);
  }
}

void hxScriptGameState::resize(uint32_t width, uint32_t height) {
  if (hxScriptEngine* h = beginCall("resize")) {
    h->pushArgumentNumber(double(width));
    h->pushArgumentNumber(double(height));
    h->call(0);
  }
}

hxGfxCamera* hxScriptGameState::getCamera() { return camera; }
