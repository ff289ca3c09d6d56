// GameEntityComponentAudioEmitterInfo: spawns emitters of the component's sound into the emitter
// set of its entity's world, and takes them out again. Spawning needs a sound, an owner in a
// world with an emitter set and an emitter the manager grants; otherwise nothing stays allocated
// and null is pushed, logged. Removal destroys what it took out of the set, transient or not; an
// emitter the set does not hold is left alone, logged. A null component, one of another type or
// an inert one (no sound) gives the fallbacks, logged (an inert one once per component).
#include "engine/audio/audio_emitter_components.h"
#include "engine/audio/audio_emitter_set.h"
#include "engine/audio/audio_manager.h"
#include "engine/audio/audio_records.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

constexpr uint32_t kTypes[] = {TypeAudioEmitterInfo};

// The component and its world's emitter set, or null (logged).
hxGameEntityComponentAudioEmitterInfo* infoOf(hxGameEntityComponent* c, const char* function, hxAudioEmitterSet** set) {
  auto* info = static_cast<hxGameEntityComponentAudioEmitterInfo*>(hxScriptComponent(c, kTypes, 1, function));
  if (!info) return nullptr;
  if (!info->sound || !info->manager) {
    // A figure's script plays its sounds at every strike: once is enough to say this one is mute.
    if (!info->soundlessLogged) {
      hxLogStub("script: %s on an emitter info of '%s' without a sound (logged once for this component)\n",
                function, info->owner ? info->owner->getName() : "no entity");
      info->soundlessLogged = 1;
    }
    return nullptr;
  }
  hxGameWorld* world = info->owner ? info->owner->getWorld() : nullptr;
  *set = world ? world->audioEmitters : nullptr;
  if (!*set) {
    hxLogStub("script: %s: the component's entity is in no world with an emitter set\n", function);
    return nullptr;
  }
  return info;
}

hxAudioEmitter* spawnEmitter(hxGameEntityComponent* c, const Vector3* position, bool automaticRelease) {
  hxAudioEmitterSet* set = nullptr;
  hxGameEntityComponentAudioEmitterInfo* info = infoOf(c, "GameEntityComponentAudioEmitterInfo.spawnEmitter", &set);
  if (!info) return nullptr;
  const uint32_t flags = info->flags | (automaticRelease ? hxAudioEmitterTransientMask : 0u);
  hxAudioEmitter* emitter = info->manager->spawnEmitter(info->sound, info->group, flags, info->soundPriority);
  if (!emitter) {
    hxLogStub("script: GameEntityComponentAudioEmitterInfo.spawnEmitter: no emitter granted\n");
    return nullptr;
  }
  const float transform[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {position->x, position->y, position->z, 1}};
  std::memcpy(emitter->transform, transform, sizeof transform);
  if (!set->add(emitter)) {
    info->manager->removeAndDestroyEmitter(emitter);
    return nullptr;
  }
  emitter->enabled = 1;
  return emitter;
}

void removeAndDestroyEmitter(hxGameEntityComponent* c, hxAudioEmitter* emitter) {
  hxAudioEmitterSet* set = nullptr;
  hxGameEntityComponentAudioEmitterInfo* info =
      infoOf(c, "GameEntityComponentAudioEmitterInfo.removeAndDestroyEmitter", &set);
  if (!info) return;
  if (!emitter || !set->remove(emitter)) {
    hxLogStub("script: GameEntityComponentAudioEmitterInfo.removeAndDestroyEmitter: the emitter is not in the "
              "world's set\n");
    return;
  }
  info->manager->removeAndDestroyEmitter(emitter);
}

const hxScriptFunction kFunctions[] = {
    {"spawnEmitter", hxScriptFn<spawnEmitter>},
    {"removeAndDestroyEmitter", hxScriptFn<removeAndDestroyEmitter>},
};
const hxScriptClassDesc kInfo = hxScriptClassOf("GameEntityComponentAudioEmitterInfo", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"spawnEmitter", "null"},
    {"removeAndDestroyEmitter", "none"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

const hxScriptFallback* hxScriptAudioEmitterInfoFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindGameEntityComponentAudioEmitterInfoCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kInfo);
}
