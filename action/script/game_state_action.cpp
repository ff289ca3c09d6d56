// GameStateAction: the action states' identifier and dialog speakers as constants, then the
// music, dialog and sound-buffer functions. The state is found by address in the game's state
// lists before anything reads it, so a stray pointer from a script is never dereferenced. The
// dialog's end callback is a script callback record on the binder's heap, called protected: a
// script error is logged and the dialog goes on.
#include "action/script/game_state_action.h"

#include <cstring>

#include "action/game_action.h"
#include "action/game_state_action.h"
#include "action/ui/dialog_box.h"
#include "action/ui/screen_common.h"
#include "engine/audio/audio_emitter_set.h"
#include "engine/audio/audio_manager.h"
#include "engine/audio/audio_records.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/engine_systems.h"
#include "engine/framework/game_state.h"
#include "engine/framework/world.h"

namespace {

// The bound binder, whose heap holds the records of end callbacks set on dialog boxes.
hxScriptBindGameStateAction* gBoundBinder = nullptr;

// Compares addresses only and never dereferences pointer, so a value from a script that names no
// live state just fails to match and is never read.
bool listed(const hxInlineArray<hxGameState*, 4>& list, const void* pointer) {
  for (const hxGameState* s : list)
    if (s == pointer) return true;
  return false;
}

// The action state self names when it stands in the game's active stack or registered list;
// null (logged) for anything else.
hxGameStateAction* stateOf(lua_State* L, hxScriptUserData self, const char* function) {
  // The game this binder was made for; when it is null, every call reads as no state and is
  // refused.
  hxGameAction* game = hxScriptBinding::binder<hxScriptBindGameStateAction>(L)->game;
  hxGameStateAction* state = nullptr;
  // The address must be found in the active stack or the registered list before the cast, because
  // dynamic_cast reads the object; a listed state of another kind casts to null and is refused
  // like a stray pointer.
  if (self.pointer && game && (listed(game->stateManager.active, self.pointer) ||
                               listed(game->stateManager.registered, self.pointer)))
    state = dynamic_cast<hxGameStateAction*>(static_cast<hxGameState*>(self.pointer));
  // Each refusal is logged under the script name of the function and reported as a refused state
  // object; the callers treat the null result as "do nothing" and return no values, or -1 where
  // they return an index.
  if (!state) {
    hxLogStub("script: GameStateAction.%s without an action state\n", function);
    hxScriptObjectRefusedAs(self, hxScriptKindState);
  }
  return state;
}

// The state's dialog box; null (logged) for no state or a state without one.
hxHudDialog* dialogOf(lua_State* L, hxScriptUserData self, const char* function) {
  // A missing state was already logged by stateOf, so only the case of a found state without a box
  // is logged here, and each failure logs once.
  hxGameStateAction* state = stateOf(L, self, function);
  hxHudDialog* box = state ? state->getDialogBox() : nullptr;
  if (state && !box) hxLogStub("script: GameStateAction.%s on a state without a dialog box\n", function);
  return box;
}

// Null when the state has no engine systems, so every caller must test the result before use.
hxAudioManager* audioOf(const hxGameStateAction* state) {
  return state->engineSystems ? state->engineSystems->audioManager : nullptr;
}

// The state when its music is loaded; null (logged) otherwise.
hxGameStateAction* withMusic(lua_State* L, hxScriptUserData self, const char* function) {
  hxGameStateAction* state = stateOf(L, self, function);
  // Music counts as loaded only when the state has a voice and an audio manager, so stopBGM and
  // fadeInBGM can use both without checking again; a missing state was logged by stateOf and is
  // not logged a second time.
  if (state && (!state->bgmVoice || !audioOf(state))) {
    hxLogStub("script: GameStateAction.%s without loaded music\n", function);
    return nullptr;
  }
  return state;
}

int playBGM(lua_State* L, hxScriptUserData self) {
  // Needs loaded music, unlike fadeOutBGM; without it the call is logged and does nothing.
  if (hxGameStateAction* state = withMusic(L, self, "playBGM")) hxGameStateAction::startBGM(state);
  return 0;
}

int stopBGM(lua_State* L, hxScriptUserData self) {
  hxGameStateAction* state = withMusic(L, self, "stopBGM");
  if (!state) return 0;
  // The fade is left pointing down with zero volume before the stream stops, so the state reads as
  // a finished fade-out rather than one still in progress.
  state->bgmFadeDirection = -1.0f;
  state->bgmVolume = 0.0f;
  // audioOf cannot be null here, because withMusic refused states without an audio manager.
  audioOf(state)->stopStream(state->bgmVoice);
  return 0;
}

int fadeInBGM(lua_State* L, hxScriptUserData self) {
  hxGameStateAction* state = withMusic(L, self, "fadeInBGM");
  if (!state) return 0;
  // The volume is not reset first, as it is in stopBGM, so playback starts at whatever fade volume
  // the state holds and the direction set here is upward.
  state->bgmFadeDirection = 1.0f;
  hxGameStateAction::playBGMAtFadeVolume(state);
  return 0;
}

int fadeOutBGM(lua_State* L, hxScriptUserData self) {
  // Only the fade direction changes, so this works without loaded music and uses stateOf rather
  // than withMusic.
  if (hxGameStateAction* state = stateOf(L, self, "fadeOutBGM")) state->bgmFadeDirection = -1.0f;
  return 0;
}

int loadBGM(lua_State* L, hxScriptUserData self, const char* path) {
  hxGameStateAction* state = stateOf(L, self, "loadBGM");
  // A null path is logged and nothing is loaded; the previous music is kept.
  if (state && !path) hxLogStub("script: GameStateAction.loadBGM without a path\n");
  else if (state) hxGameStateAction::loadBGM(state, path);
  return 0;
}

int setBGMFadingSpeed(lua_State* L, hxScriptUserData self, float speed) {
  // The speed is stored as given, with no range check, so a zero or negative value goes straight
  // into the fading.
  if (hxGameStateAction* state = stateOf(L, self, "setBGMFadingSpeed")) state->bgmFadeSpeed = speed;
  return 0;
}

int dialogInitChr01(lua_State* L, hxScriptUserData self) {
  if (hxHudDialog* box = dialogOf(L, self, "HUDDialogInitChr01")) hxHudDialog::initChr01(box);
  return 0;
}

int dialogInitChr02(lua_State* L, hxScriptUserData self) {
  if (hxHudDialog* box = dialogOf(L, self, "HUDDialogInitChr02")) hxHudDialog::initChr02(box);
  return 0;
}

int32_t addSentenceOf(lua_State* L, hxScriptUserData self, int32_t image, float uMin, float vMin, float uMax,
                          float vMax, int32_t speaker) {
  hxHudDialog* box = dialogOf(L, self, "HUDDialogAddSentence");
  // Returns -1 when there is no box; otherwise it returns the value addSentence gives, and that
  // value goes back to the script unchanged.
  return box ? hxHudDialog::addSentence(box, image, {uMin, vMin}, {uMax, vMax}, speaker) : -1;
}

int dialogAddSentence(lua_State* L, hxScriptUserData self, int32_t image, float uMin, float vMin, float uMax,
                      float vMax, int32_t speaker) {
  // One integer is always pushed, -1 on failure, so scripts can test the result without checking
  // for nil.
  hxScriptPushInt(L, addSentenceOf(L, self, image, uMin, vMin, uMax, vMax, speaker));
  return 1;
}

int dialogShowSentence(lua_State* L, hxScriptUserData self, int32_t index) {
  if (hxHudDialog* box = dialogOf(L, self, "HUDDialogShowSentence")) hxHudDialog::showSentence(box, index);
  return 0;
}

int dialogShowNextSentence(lua_State* L, hxScriptUserData self) {
  if (hxHudDialog* box = dialogOf(L, self, "HUDDialogShowNextSentence")) hxHudDialog::showNextSentence(box);
  return 0;
}

int dialogShowDialog(lua_State* L, hxScriptUserData self, bool playerAdvances) {
  if (hxHudDialog* box = dialogOf(L, self, "HUDDialogShowDialog")) hxHudDialog::showDialog(box, playerAdvances);
  return 0;
}

int dialogHideDialog(lua_State* L, hxScriptUserData self) {
  if (hxHudDialog* box = dialogOf(L, self, "HUDDialogHideDialog")) hxHudDialog::hideDialog(box);
  return 0;
}

// The script name differs from the C++ name; the string passed to dialogOf is the script name, so
// the log matches what the script called.
int dialogSetOverride(lua_State* L, hxScriptUserData self, int32_t count) {
  if (hxHudDialog* box = dialogOf(L, self, "HUDDialogSetOverrideMaxSentencesNum"))
    hxHudDialog::setSentenceLimit(box, count);
  return 0;
}

// Calls the script function with the object first and the box second, protected.
void callDialogEnd(hxHudDialog* box, void* user) {
  // user is the record that dialogSetEndCallback installed; the box is passed as an untyped
  // pointer for the call to hand to the script.
  hxScriptCallbackCall(static_cast<const hxScriptCallback*>(user), static_cast<void*>(box));
}

// The record the box's end callback holds, when it is a script callback.
hxScriptCallback* installedRecord(const hxHudDialog* box) {
  // A script record is recognised only by the callback being callDialogEnd, so a callback set by
  // C++ code yields null and its user pointer is never freed as a record.
  return box->endCallback == callDialogEnd ? static_cast<hxScriptCallback*>(box->endUser) : nullptr;
}

// A record set while another is set releases the old one: overwriting it would leak its two
// registry references and its block.
int dialogSetEndCallback(lua_State* L, hxScriptUserData self, hxScriptValue function, hxScriptValue object) {
  hxHudDialog* box = dialogOf(L, self, "HUDDialogSetEndCallback");
  if (!box) return 0;
  // Anything but a Lua function leaves the previous callback installed and untouched.
  if (lua_type(L, function.index) != LUA_TFUNCTION) {
    hxLogStub("script: GameStateAction.HUDDialogSetEndCallback needs a function; the callback is unchanged\n");
    return 0;
  }
  // The record is allocated on this binder's heap, so it must be destroyed through the same
  // binder.
  hxScriptClass* binder = hxScriptBinding::binder<hxScriptClass>(L);
  // The new record is created before anything is replaced, so if creation fails the old callback
  // stays in force.
  hxScriptCallback* record = hxScriptCallbackCreate(binder, L, function, object);
  if (!record) return 0;  // logged; the old callback stays
  // The old record must be read before setEndCallback overwrites endUser, or it could no longer be
  // found to destroy.
  hxScriptCallback* old = installedRecord(box);
  hxHudDialog::setEndCallback(box, callDialogEnd, record);
  // The old record is destroyed only after the new one is installed, so the box never points at
  // freed memory.
  hxScriptCallbackDestroy(binder, old);
  return 0;
}

int dialogResetEndCallback(lua_State* L, hxScriptUserData self) {
  hxHudDialog* box = dialogOf(L, self, "HUDDialogResetEndCallback");
  hxScriptCallback* old = box ? installedRecord(box) : nullptr;
  // Only a script record installed by this binder is reset; a callback set by C++ code stays on
  // the box.
  if (!old) return 0;  // nothing set: nothing to release
  // The box is reset before the record is destroyed, so it never holds a pointer to a freed
  // record.
  hxHudDialog::resetEndCallback(box);
  hxScriptCallbackDestroy(hxScriptBinding::binder<hxScriptClass>(L), old);
  return 0;
}

int32_t loadAudioBufferOf(lua_State* L, hxScriptUserData self, const char* path, bool randomise) {
  hxGameStateAction* state = stateOf(L, self, "loadAudioBuffer");
  if (!state) return -1;
  hxAudioManager* audio = audioOf(state);
  if (!audio || !path) {
    // The message names whichever piece is missing, checking the audio manager before the path.
    hxLogStub("script: GameStateAction.loadAudioBuffer without %s\n", audio ? "a path" : "an audio manager");
    return -1;
  }
  // 2π to float precision.
  constexpr float kTwoPi = 6.28318530717958647692f;
  // Every buffer is loaded with these same parameters.
  const hxAudioSoundParams params = {100.0f, kTwoPi, kTwoPi, 0};
  // A sound the cache cannot give keeps its entry, so that later indices stay where scripts
  // expect them; it plays nothing.
  hxAudioSound* sound = audio->loadSound(path, params);
  // The index is taken before the push and is the new entry's position; for example, with three
  // buffers loaded it returns 3.
  const int32_t index = int32_t(state->audioBuffers.size);
  // The randomise flag is stored as 0 or 1 and read back by playAudioBuffer.
  if (!state->audioBuffers.pushBack({sound, randomise ? 1 : 0})) {
    hxLogStub("script: GameStateAction.loadAudioBuffer: the buffer list cannot grow\n");
    // When the list cannot grow, the sound just loaded is released, so no entry and no reference
    // outlive the failed call; a null sound has nothing to release.
    if (sound) audio->releaseSound(sound);
    return -1;
  }
  return index;
}

int loadAudioBuffer(lua_State* L, hxScriptUserData self, const char* path, bool randomise) {
  hxScriptPushInt(L, loadAudioBufferOf(L, self, path, randomise));
  return 1;
}

// One of the buffer's random gains: 0.9 to 1.1 in single precision.
float randomGain(uint32_t* seed) { return 0.9f + hxRandomUnit(seed) * (1.1f - 0.9f); }

int playAudioBuffer(lua_State* L, hxScriptUserData self, int32_t index) {
  hxGameStateAction* state = stateOf(L, self, "playAudioBuffer");
  if (!state) return 0;
  // Negative values are rejected before the cast to uint64_t, where they would turn into huge
  // indices; for example -1 is refused, and so is 5 when only three buffers are loaded.
  if (index < 0 || uint64_t(index) >= state->audioBuffers.size) {
    hxLogStub("script: GameStateAction.playAudioBuffer of buffer %d, which was not loaded\n", index);
    return 0;
  }
  // A copy of the entry, so the list can change without affecting the rest of this call.
  const hxGameStateAudioBuffer entry = state->audioBuffers[uint64_t(index)];
  hxAudioManager* audio = audioOf(state);
  hxGameWorld* world = state->world;
  hxAudioEmitterSet* set = world ? world->audioEmitters : nullptr;
  // A slot whose sound failed to load stays in the list but plays nothing and is logged here; the
  // checks run in the same order the message reports them.
  if (!audio || !entry.sound || !set) {
    hxLogStub("script: GameStateAction.playAudioBuffer without %s\n",
              !audio ? "an audio manager" : !entry.sound ? "a sound" : "a world emitter set");
    return 0;
  }
  hxAudioEmitter* emitter = audio->spawnEmitter(entry.sound, 1, hxAudioEmitterTransientMask, 0x8000);
  // The audio manager may grant no emitter, and then the call logs and returns.
  if (!emitter) {
    hxLogStub("script: GameStateAction.playAudioBuffer: no emitter granted\n");
    return 0;
  }
  // Pitch and volume take two successive draws from the world's seed, pitch first, and the seed is
  // written back, so the world's sequence moves on by exactly two draws each time.
  if (entry.randomise) {
    uint32_t seed = world->randSeed;
    emitter->pitch = randomGain(&seed);
    emitter->volume = randomGain(&seed);
    world->randSeed = seed;
  }
  // The emitter is placed at the listener and handed to the world's emitter set.
  hxUIStartEmitterAtListener(audio, set, emitter);  // a refusal is logged by the set
  return 0;
}

// The speaker values are those that HUDDialogAddSentence takes as its last argument; the
// identifier is cast to int32_t for the script.
const hxScriptConstant kConstants[] = {
    hxScriptConstantInt("Identifier", int32_t(hxGameStateActionIdentifier)),
    hxScriptConstantInt("HUDDialogCharacterNarration", DialogSpeakerNone),
    hxScriptConstantInt("hxDialogCharacter01", DialogSpeakerChr01),
    hxScriptConstantInt("hxDialogCharacter02", DialogSpeakerChr02),
};

constexpr bool kClosure = true;
// The names here are the script names and match the strings given to stateOf and dialogOf for
// logging, so renaming a function means changing both.
const hxScriptFunction kFunctions[] = {
    {"playBGM", hxScriptFn<playBGM>, kClosure},
    {"stopBGM", hxScriptFn<stopBGM>, kClosure},
    {"fadeInBGM", hxScriptFn<fadeInBGM>, kClosure},
    {"fadeOutBGM", hxScriptFn<fadeOutBGM>, kClosure},
    {"loadBGM", hxScriptFn<loadBGM>, kClosure},
    {"setBGMFadingSpeed", hxScriptFn<setBGMFadingSpeed>, kClosure},
    {"HUDDialogInitChr01", hxScriptFn<dialogInitChr01>, kClosure},
    {"HUDDialogInitChr02", hxScriptFn<dialogInitChr02>, kClosure},
    {"HUDDialogAddSentence", hxScriptFn<dialogAddSentence>, kClosure},
    {"HUDDialogShowSentence", hxScriptFn<dialogShowSentence>, kClosure},
    {"HUDDialogShowNextSentence", hxScriptFn<dialogShowNextSentence>, kClosure},
    {"HUDDialogShowDialog", hxScriptFn<dialogShowDialog>, kClosure},
    {"HUDDialogHideDialog", hxScriptFn<dialogHideDialog>, kClosure},
    {"HUDDialogSetOverrideMaxSentencesNum", hxScriptFn<dialogSetOverride>, kClosure},
    {"HUDDialogSetEndCallback", hxScriptFn<dialogSetEndCallback>, kClosure},
    {"HUDDialogResetEndCallback", hxScriptFn<dialogResetEndCallback>, kClosure},
    {"loadAudioBuffer", hxScriptFn<loadAudioBuffer>, kClosure},
    {"playAudioBuffer", hxScriptFn<playAudioBuffer>, kClosure},
};
const hxScriptClassDesc kClass =
    hxScriptClassOf("GameStateAction", kFunctions, kConstants, hxScriptClassDesc::ConstantsFirst);

}  // namespace

// owner may be null, in which case stateOf refuses every state.
hxScriptBindGameStateAction::hxScriptBindGameStateAction(hxGameAction* owner)
    : hxScriptTableClass(&kClass), game(owner) {}

void hxScriptBindGameStateAction::bind(hxScriptEngine* owner) {
  hxScriptTableClass::bind(owner);
  // The binder is recorded only after the base bind, so that
  // hxScriptGameStateActionReleaseEndCallback can reach its heap; binding a second binder replaces
  // the first.
  gBoundBinder = this;
}

void hxScriptBindGameStateAction::release() {
  // Only clears the global when this binder is the bound one, so releasing an older binder leaves
  // a newer one in place.
  if (gBoundBinder == this) gBoundBinder = nullptr;
}

hxScriptClass* hxScriptBindGameStateActionCreate(hxScriptEngine* host, hxGameAction* game) {
  return hxScriptNewBinder<hxScriptBindGameStateAction>(host, game);
}

void hxScriptGameStateActionReleaseEndCallback(hxHudDialog* box) {
  hxScriptCallback* record = box ? installedRecord(box) : nullptr;
  // Only a script record is released, and only one made by the engine of the bound binder; with no
  // bound binder the box is left as it is.
  if (!record || !gBoundBinder || record->engine != gBoundBinder->host) return;
  // The box is reset before the record is destroyed, for the same reason as in
  // dialogResetEndCallback.
  hxHudDialog::resetEndCallback(box);
  hxScriptCallbackDestroy(gBoundBinder, record);
}
