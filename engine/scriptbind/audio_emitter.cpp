// AudioEmitter: the pitch and volume of one emitter (a spawned one). They are written into the
// emitter only; the world's next audio update turns a change into commands. An emitter is
// taken while it is registered (from its spawn to its removal): anything else, a destroyed
// emitter's handle included, does nothing, logged.
#include "engine/audio/audio_records.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

template <float hxAudioEmitter::*Field>
void setField(hxScriptUserData e, float value) {
  if (hxAudioEmitter* emitter = hxScriptNativeObject<hxAudioEmitter>(e, "AudioEmitter", "set*", "an emitter"))
    emitter->*Field = value;
}

const hxScriptFunction kFunctions[] = {
    {"setPitch", hxScriptFn<setField<&hxAudioEmitter::pitch>>},
    {"setVolume", hxScriptFn<setField<&hxAudioEmitter::volume>>},
};
const hxScriptClassDesc kEmitter = hxScriptClassOf("AudioEmitter", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"setPitch", "none"},
    {"setVolume", "none"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

const hxScriptFallback* hxScriptAudioEmitterFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindAudioEmitterCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kEmitter);
}
