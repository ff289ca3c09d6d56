/*
 * Starts the animation engine over the context's first two memory regions, using the file and job
 * systems of the engine-systems record. The engine is published as animEngine only after it
 * starts; shutdown shuts it down and clears that member.
 */
#include "engine/anim/anim_module.h"

#include "engine/anim/anim_engine.h"
#include "engine/core/engine_systems.h"

namespace {

bool startup(const hxEngineModuleContext* context) {
  auto* engine = static_cast<hxAnimEngine*>(context->system);
  hxGameEngineSystems* systems = context->systems;
  const hxMemoryRegion* regions = context->regions;
  if (!hxAnimEngine::startup(engine, regions[0].base, regions[0].size, regions[1].base, regions[1].size,
                             systems->fileSystem, systems->jobSystem)) {
    return false;
  }
  // Only reached when startup succeeded, so a failed start leaves animEngine as it was.
  systems->animEngine = engine;
  return true;
}

void shutdown(const hxEngineModuleContext* context) {
  hxAnimEngine::shutdown(context->systems->animEngine);
  context->systems->animEngine = nullptr;
}

}  // namespace

const hxEngineModule hxAnimModule = {"anim", startup, shutdown, nullptr, nullptr, nullptr};
