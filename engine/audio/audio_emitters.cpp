// Emitters, their sets and the per-frame audio update, the master volume and music control.
#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_emitter_set.h"
#include "engine/audio/audio_manager.h"
#include "engine/audio/audio_records.h"
#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/core/script_registry.h"
#include "engine/framework/world.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

// At most this many audible emitters per set get a voice in one update; the rest of the audible
// ones are stopped.
constexpr uint32_t kVoicesPerSet = 32;

// Any bit of the transient mask marks an emitter the set destroys itself: in update once its voice
// has ended, and in purgeFinished in any case.
bool isTransient(const hxAudioEmitter* emitter) { return (emitter->flags & hxAudioEmitterTransientMask) != 0; }

// Copies three floats scaled by sign; -1 turns a backward row into the front vector the backend
// takes.
void copyRow(float* out, const float* row, float sign) {
  for (int k = 0; k < 3; ++k) out[k] = sign * row[k];
}

}  // namespace

hxAudioEmitter* hxAudioManager::spawnEmitter(hxAudioSound* sound, uint32_t group, uint32_t flags, uint16_t priority) {
  if (!sound) {
    hxLogStub("audio: no emitter for a missing sound\n");
    return nullptr;
  }
  // sound->emitters is filled in step with emitterCount, so this cap keeps the write below within
  // the array.
  if (sound->emitterCount >= hxAudioMaxEmittersPerSound) {
    hxLogStub("audio: a sound has its %u emitters; no more are spawned\n", hxAudioMaxEmittersPerSound);
    return nullptr;
  }
  auto* emitter = static_cast<hxAudioEmitter*>(hxAlloc(&heap, sizeof(hxAudioEmitter)));
  if (!emitter) {
    hxLogStub("audio: out of memory for an emitter\n");
    return nullptr;
  }
  // Zeroing leaves enabled, playing, transform and velocity at 0, so a new emitter is silent until
  // it is enabled. The voice field then holds null until the audio thread's createVoice stores a
  // voice.
  std::memset(static_cast<void*>(emitter), 0, sizeof(hxAudioEmitter));
  new (&emitter->voice) hxAudioVoiceField(nullptr);
  emitter->volume = emitter->pitch = emitter->lastVolume = emitter->lastPitch = 1.0f;
  // The audible radius is 8 times the distance scale, kept squared so update can compare without a
  // square root. For example, scale 2 gives 16 units, stored as 256.
  const float distance = 8.0f * sound->params.distanceScale;
  emitter->audibleDistanceSq = distance * distance;
  emitter->flags = flags;
  emitter->priority = priority;
  emitter->group = group;
  emitter->sound = sound;
  sound->emitters[sound->emitterCount++] = emitter;
  // The voice is created only when this batch runs, so until then voice.load returns null.
  queue(hxAudioMakeCommand(hxAudioBackend::createVoice,
                           hxAudioCreateVoiceArgs{&sound->buffer, group, flags, &emitter->voice}));
  hxScriptRegistry::add(emitter, hxScriptKindAudioEmitter);
  return emitter;
}

// The emitter leaves the scripts' reach now, before its record waits for the audio thread.
void hxAudioManager::removeAndDestroyEmitter(hxAudioEmitter* emitter) {
  if (!emitter) return;
  // Scripts lose the emitter first; the record itself stays allocated until the audio thread is
  // done with it.
  hxScriptRegistry::remove(emitter, hxScriptKindAudioEmitter);
  hxAudioSound* sound = emitter->sound;
  for (uint32_t i = 0; sound && i < sound->emitterCount; ++i) {
    if (sound->emitters[i] == emitter) {
      // Swap-removal: the sound's emitter order is not kept, and an emitter not found leaves the
      // list unchanged.
      sound->emitters[i] = sound->emitters[--sound->emitterCount];
      break;
    }
  }
  queue(hxAudioMakeCommand(hxAudioBackend::destroyVoice, hxAudioVoiceArgs{&emitter->voice}));
  // defer tags the record with the number of the batch holding the destroy command, and
  // releaseFinished frees it only after that batch has run and the voice reads null.
  deferEmitter(emitter);
}

void hxAudioManager::queueStop(hxAudioVoiceField* voice, hxInlineArray<hxAudioCommand, 16>* commands) {
  // Pushes onto the given list directly instead of through queue, so the caller chooses which
  // command list receives the stop.
  if (!commands->pushBack(hxAudioMakeCommand(hxAudioBackend::stop, hxAudioVoiceArgs{voice})))
    hxLogStub("audio: out of memory; a stop is dropped\n");
}

void hxAudioManager::sortEmittersByPriority(uint32_t* keys, int64_t lo, int64_t hi) {
  // The partition of each range decides the order of equal priorities; the sub-ranges are
  // disjoint, so sorting the smaller one first by recursion gives the same keys with a stack
  // of at most log2(n) frames.
  while (lo < hi) {
    // The middle key is moved to hi and used as the pivot, which keeps sorted or reversed input
    // from degrading to n-squared work.
    const int64_t mid = (lo + hi) / 2;
    std::swap(keys[mid], keys[hi]);
    const uint32_t pivot = keys[hi] >> 16;
    int64_t store = lo;
    for (int64_t j = lo; j < hi; ++j) {
      // Keys with a strictly higher priority (upper 16 bits) move before store, giving descending
      // order. For example, priorities 3, 1, 5 sort to 5, 3, 1; equal priorities end in whatever
      // order the partitions leave them.
      if ((keys[j] >> 16) > pivot) std::swap(keys[j], keys[store++]);
    }
    std::swap(keys[store], keys[hi]);
    if (store - lo < hi - store) {
      sortEmittersByPriority(keys, lo, store - 1);
      lo = store + 1;
    } else {
      sortEmittersByPriority(keys, store + 1, hi);
      hi = store - 1;
    }
  }
}

void hxAudioManager::sortAudibleKeys(uint32_t* keys, uint64_t count) {
  // The sort is a function of its input alone, so equal input gives the stored output.
  const uint64_t bytes = count * sizeof(uint32_t);
  // lastSort holds the previous input in its first count entries and that input's sorted output in
  // the next count; a size of 2 * count also confirms the count matches.
  if (lastSort.size == 2 * count && std::memcmp(lastSort.data, keys, bytes) == 0) {
    std::memcpy(keys, lastSort.data + count, bytes);
    return;
  }
  // The cache is emptied before anything else, so a failed store below cannot leave an old pair
  // that matches new input.
  lastSort.size = 0;
  if (lastSort.capacity < 2 * count) lastSort.setCapacity(2 * count);
  // setCapacity may not reach the size asked for, so the capacity is read back rather than
  // assumed.
  const bool kept = lastSort.capacity >= 2 * count;
  if (kept) std::memcpy(lastSort.data, keys, bytes);
  sortEmittersByPriority(keys, 0, int64_t(count) - 1);
  if (!kept) return;  // no room to remember: the next frame sorts again
  std::memcpy(lastSort.data + count, keys, bytes);
  lastSort.size = 2 * count;
}

void hxAudioManager::update(hxAudioEmitterSet* set, const hxAudioListener* listener) {
  if (!set || !listener) return;
  const auto& m = listener->matrix;
  hxAudioSetListenerArgs placed;
  // The listener's position is row 3, up is row 1 and front is row 2 negated, as in
  // hxAudioListener.
  copyRow(placed.position, m[3], 1.0f);
  copyRow(placed.up, m[1], 1.0f);
  copyRow(placed.front, m[2], -1.0f);
  copyRow(placed.velocity, listener->velocity, 1.0f);
  queue(hxAudioMakeCommand(hxAudioBackend::setListener, placed));
  copyRow(set->listenerPosition, m[3], 1.0f);

  hxInlineArray<uint32_t, 8> finished(&heap);
  // The key block is reused from frame to frame, so only a larger set makes it grow.
  hxInlineArray<uint32_t, 64>& audible = updateKeys;  // the block stays from frame to frame
  audible.size = 0;
  hxInlineArray<uint32_t, 8> stops(&heap);
  bool pastKeys = false;
  hxInlineArray<hxAudioEmitter*, 1>& emitters = set->emitters;
  // One block for a large set's keys rather than a doubling per power of two.
  if (emitters.size > audible.capacity) audible.setCapacity(emitters.size);
  for (uint64_t i = 0; i < emitters.size; ++i) {
    hxAudioEmitter* e = emitters[i];
    const hxAudioVoice* voice = e->voice.load(std::memory_order_acquire);
    // An ended transient emitter is only recorded here; it takes no key and no stop, and is
    // destroyed after the voiced loop.
    if (voice && voice->ended.load(std::memory_order_acquire) && isTransient(e)) {
      finished.pushBack(uint32_t(i));
      continue;
    }
    const float dx = e->transform[3][0] - placed.position[0];
    const float dy = e->transform[3][1] - placed.position[1];
    const float dz = e->transform[3][2] - placed.position[2];
    const float d2 = dx * dx + dy * dy + dz * dz;
    // Audible means strictly inside the radius and enabled. Only the first 65536 emitters qualify,
    // because the key keeps the index in its low 16 bits. For example, priority 5 at index 3 gives
    // 0x50003.
    if (e->audibleDistanceSq > d2 && e->enabled && i < hxAudioEmitterSetMaxVoiced) {
      audible.pushBack(uint32_t(e->priority) << 16 | uint32_t(i));
      continue;
    }
    // Logged at most once per update.
    if (i >= hxAudioEmitterSetMaxVoiced && !pastKeys) {
      pastKeys = true;
      hxLogStub("audio: a set of %llu emitters; those past %llu are not voiced\n", (unsigned long long)emitters.size,
                (unsigned long long)hxAudioEmitterSetMaxVoiced);
    }
    // Playing emitters that are out of range, disabled or past the key limit are stopped.
    if (e->playing) stops.pushBack(uint32_t(i));
  }
  if (audible.size) sortAudibleKeys(audible.data, audible.size);

  auto stop = [&](hxAudioEmitter* e) {
    if (!e->playing) return;
    queue(hxAudioMakeCommand(hxAudioBackend::stop, hxAudioVoiceArgs{&e->voice}));
    e->playing = 0;
  };
  for (uint32_t index : stops) stop(emitters[index]);
  // Audible emitters ranked below the first 32 lose their voice.
  for (uint64_t k = kVoicesPerSet; k < audible.size; ++k) stop(emitters[audible[k] & 0xFFFF]);
  const uint64_t voiced = audible.size < kVoicesPerSet ? audible.size : kVoicesPerSet;
  // Room for every command of the voiced emitters at once, so each is written in place.
  if (batch.capacity < batch.size + 4 * voiced) batch.setCapacity(2 * (batch.size + 4 * voiced));
  for (uint64_t k = 0; k < voiced; ++k) {
    hxAudioEmitter* e = emitters[audible[k] & 0xFFFF];
    if (!e->playing) {
      queue(hxAudioMakeCommand(hxAudioBackend::start, hxAudioVoiceArgs{&e->voice}));
      e->playing = 1;
    }
    // Pitch and volume are sent only when they differ from the last value sent.
    if (!(e->pitch == e->lastPitch)) {
      queue(hxAudioMakeCommand(hxAudioBackend::setPitch, hxAudioVoiceValueArgs{&e->voice, e->pitch}));
      e->lastPitch = e->pitch;
    }
    if (!(e->volume == e->lastVolume)) {
      queue(hxAudioMakeCommand(hxAudioBackend::setVolume, hxAudioVoiceValueArgs{&e->voice, e->volume}));
      e->lastVolume = e->volume;
    }
    hxAudioUpdate3DArgs placedEmitter;
    copyRow(placedEmitter.position, e->transform[3], 1.0f);
    copyRow(placedEmitter.up, e->transform[1], 1.0f);
    copyRow(placedEmitter.front, e->transform[2], -1.0f);
    copyRow(placedEmitter.velocity, e->velocity, 1.0f);
    placedEmitter.voice = &e->voice;
    if (batch.size < batch.capacity) {
      hxAudioCommand& command = batch.data[batch.size++];
      std::memcpy(command.args, &placedEmitter, sizeof(placedEmitter));
      command.handler = hxAudioBackend::update3D;
    } else {
      // If the batch could not grow, queue is tried instead, and it logs when the command is
      // dropped.
      queue(hxAudioMakeCommand(hxAudioBackend::update3D, placedEmitter));
    }
  }
  // The finished indices are ascending, so taking them from the last down means each removeSwap
  // moves only an entry already kept, never one still waiting to be removed.
  for (uint64_t k = finished.size; k > 0; --k) {
    const uint32_t index = finished[k - 1];
    hxAudioEmitter* e = emitters[index];
    emitters.removeSwap(index);
    removeAndDestroyEmitter(e);
  }
}

void hxAudioManager::setMasterVolume(float volume) {
  queue(hxAudioMakeCommand(hxAudioBackend::setMasterVolume, hxAudioSetMasterVolumeArgs{volume}));
  // The stored value changes at once; the device hears it only when this batch runs.
  masterVolume = volume;
}

void hxAudioManager::playStream(hxAudioStreamInstance* instance) {
  if (!instance || instance->playing) return;
  // Only streams in playingStreams get a refill command with each submit, so a stream that cannot
  // be listed is not started.
  if (!playingStreams.pushBack(instance)) {
    hxLogStub("audio: out of memory; music is not started\n");
    return;
  }
  queue(hxAudioMakeCommand(hxAudioBackend::startStream, hxAudioStreamVoiceArgs{&instance->voice}));
  instance->playing = 1;
}

void hxAudioManager::stopStream(hxAudioStreamInstance* instance) {
  if (!instance || !instance->playing) return;
  queue(hxAudioMakeCommand(hxAudioBackend::stopStream, hxAudioStreamVoiceArgs{&instance->voice}));
  instance->playing = 0;
  for (uint64_t i = 0; i < playingStreams.size; ++i) {
    if (playingStreams[i] == instance) {
      playingStreams.removeSwap(i);
      break;
    }
  }
}

void hxAudioManager::setStreamVolume(hxAudioStreamInstance* instance, float volume) {
  if (!instance) return;
  queue(hxAudioMakeCommand(hxAudioBackend::setStreamVolume, hxAudioStreamVoiceValueArgs{&instance->voice, volume}));
}

// ---- the emitter set

hxAudioEmitterSet* hxAudioEmitterSet::create(hxAudioManager* manager) {
  // A null manager, or an exhausted audio heap, gives a logged null.
  void* memory = manager ? hxAlloc(&manager->heap, sizeof(hxAudioEmitterSet)) : nullptr;
  if (!memory) {
    hxLogStub("audio: no emitter set could be made\n");
    return nullptr;
  }
  auto* set = new (memory) hxAudioEmitterSet;
  // The array is put on the audio heap before anything is pushed onto it.
  set->emitters.heap = &manager->heap;
  set->manager = manager;
  set->heap = &manager->heap;
  return set;
}

void hxAudioEmitterSet::destroy(hxAudioEmitterSet* set) {
  if (!set) return;
  // Transient emitters go first; the non-transient ones left are owned elsewhere, hence the log
  // before they too are destroyed.
  purgeFinished(set);
  if (set->emitters.size)
    hxLogStub("audio: %llu emitters left in a released set are destroyed\n", (unsigned long long)set->emitters.size);
  while (set->emitters.size) {
    // Taking entries from the end means removeSwap moves nothing.
    hxAudioEmitter* emitter = set->emitters[set->emitters.size - 1];
    set->emitters.removeSwap(set->emitters.size - 1);
    set->manager->removeAndDestroyEmitter(emitter);
  }
  set->emitters.clear();
  // The heap pointer is read before the destructor runs, because the free below still needs it.
  hxHeap* heap = set->heap;
  set->~hxAudioEmitterSet();
  hxFree(heap, set);
}

bool hxAudioEmitterSet::add(hxAudioEmitter* emitter) {
  if (emitter && emitters.pushBack(emitter)) return true;
  hxLogStub("audio: an emitter could not join its set\n");
  return false;
}

bool hxAudioEmitterSet::remove(hxAudioEmitter* emitter) {
  for (uint64_t i = 0; i < emitters.size; ++i) {
    if (emitters[i] == emitter) {
      emitters.removeSwap(i);
      return true;
    }
  }
  return false;
}

// Every transient emitter is destroyed here, whether its voice has ended or not.
void hxAudioEmitterSet::purgeFinished(hxAudioEmitterSet* set) {
  if (!set) return;
  hxInlineArray<uint32_t, 8> purged(set->heap);
  for (uint64_t i = 0; i < set->emitters.size; ++i) {
    hxAudioEmitter* e = set->emitters[i];
    if (!isTransient(e)) continue;
    set->manager->removeAndDestroyEmitter(e);
    // When the index list cannot grow, the slot is set to null so the final sweep removes it
    // instead.
    if (!purged.pushBack(uint32_t(i))) set->emitters[i] = nullptr;  // taken out below all the same
  }
  // Descending order keeps the indices still to be removed valid across each removeSwap.
  for (uint64_t k = purged.size; k > 0; --k) set->emitters.removeSwap(purged[k - 1]);
  for (uint64_t i = set->emitters.size; i > 0; --i)
    if (!set->emitters[i - 1]) set->emitters.removeSwap(i - 1);
}

hxAudioEmitterSet* hxAudioCreateWorldEmitters(hxGameWorld* world) {
  // A world without engine systems gets no manager, and create then logs and returns null.
  hxAudioManager* manager = world && world->engineSystems ? world->engineSystems->audioManager : nullptr;
  return hxAudioEmitterSet::create(manager);
}

void hxAudioDestroyWorldEmitters(hxGameWorld*, hxAudioEmitterSet* set) { hxAudioEmitterSet::destroy(set); }
