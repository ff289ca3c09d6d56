// GameEntityComponentAudioEmitter: plays, pauses and shapes the looping emitter of an
// AudioEmitter component. Each function writes fields only: the world's next audio update turns
// them into commands, and a new offset moves the sound at the entity's next post-update. A null
// component, one of another type or an inert one (no emitter) gives no effect, logged.
#include "engine/audio/audio_emitter_components.h"
#include "engine/audio/audio_records.h"
#include "engine/core/log.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

constexpr uint32_t kTypes[] = {TypeAudioEmitter};

hxGameEntityComponentAudioEmitter* emitterOf(hxGameEntityComponent* c, const char* function) {
  auto* component = static_cast<hxGameEntityComponentAudioEmitter*>(hxScriptComponent(c, kTypes, 1, function));
  if (component && !component->emitter) {
    hxLogStub("script: %s on an audio emitter without an emitter\n", function);
    return nullptr;
  }
  return component;
}

void play(hxGameEntityComponent* c) {
  if (auto* component = emitterOf(c, "GameEntityComponentAudioEmitter.play")) component->play();
}

void pause(hxGameEntityComponent* c) {
  if (auto* component = emitterOf(c, "GameEntityComponentAudioEmitter.pause")) component->pause();
}

template <float hxAudioEmitter::*Field>
void setField(hxGameEntityComponent* c, float value) {
  if (auto* component = emitterOf(c, "GameEntityComponentAudioEmitter.set*")) component->emitter->*Field = value;
}

void setOffset(hxGameEntityComponent* c, const Matrix4x4* offset) {
  if (auto* component = emitterOf(c, "GameEntityComponentAudioEmitter.setOffset")) component->offset = *offset;
}

const hxScriptFunction kFunctions[] = {
    {"play", hxScriptFn<play>},
    {"pause", hxScriptFn<pause>},
    {"setPitch", hxScriptFn<setField<&hxAudioEmitter::pitch>>},
    {"setVolume", hxScriptFn<setField<&hxAudioEmitter::volume>>},
    {"setOffset", hxScriptFn<setOffset>},
};
const hxScriptClassDesc kComponent = hxScriptClassOf("GameEntityComponentAudioEmitter", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"play", "none"}, {"pause", "none"}, {"setPitch", "none"}, {"setVolume", "none"}, {"setOffset", "none"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

const hxScriptFallback* hxScriptAudioEmitterComponentFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindGameEntityComponentAudioEmitterCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kComponent);
}
