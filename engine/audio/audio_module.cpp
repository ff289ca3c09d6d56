/*
 * Wires the audio manager into the engine's modules. Start-up initialises it over the two audio
 * regions and publishes it in the engine systems, and shutdown tears it down and unpublishes it. A
 * second module, whose only step is a shutdown step, flushes the queued commands. It also gives
 * worlds their emitter-list operations and the audio sequence target, and registers both emitter
 * component types.
 */
#include "engine/audio/audio_module.h"

#include "engine/audio/audio_emitter_components.h"
#include "engine/audio/audio_emitter_set.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/engine_systems.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world_systems.h"

namespace {

bool startup(const hxEngineModuleContext* context) {
  auto* manager = static_cast<hxAudioManager*>(context->system);
  hxGameEngineSystems* systems = context->systems;
  // Region 0 feeds the audio heap and region 1 the back-end heap. When init fails, the manager is
  // never published in the engine systems.
  if (!manager->init(context->regions[0].base, context->regions[0].size, context->regions[1].base,
                     context->regions[1].size, systems->fileSystem, systems->jobSystem))
    return false;
  systems->audioManager = manager;
  return true;
}

void shutdown(const hxEngineModuleContext* context) {
  context->systems->audioManager->shutdown();
  context->systems->audioManager = nullptr;
}

void flush(const hxEngineModuleContext* context) { context->systems->audioManager->flush(); }

const hxWorldAudioEmittersOps kWorldOps = {hxAudioCreateWorldEmitters, hxAudioDestroyWorldEmitters};

void registerWorldSystems(hxWorldSystemTable* table) {
  table->audioEmitters = &kWorldOps;
  table->sequenceTargets.playAudio = hxAudioSequencePlay;
}

void registerComponents(hxGameEntityManager* manager) {
  manager->registerComponentType(TypeAudioEmitterInfo, hxConstructComponent<hxGameEntityComponentAudioEmitterInfo>);
  manager->registerComponentType(TypeAudioEmitter, hxConstructComponent<hxGameEntityComponentAudioEmitter>);
}

}  // namespace

const hxEngineModule hxAudioModule = {"audio", startup, shutdown, registerWorldSystems, registerComponents, nullptr};
const hxEngineModule hxAudioFlushModule = {"audio flush", nullptr, flush, nullptr, nullptr, nullptr};
