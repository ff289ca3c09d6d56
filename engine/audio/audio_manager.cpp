/*
 * Runs the audio heaps and hands device work to the audio thread as batches of commands. Game-side
 * calls queue() commands into batch. submitBatch copies them into a heap block and posts a job
 * that runs them in order against device and mixer. The batch stays in pending until that job sets
 * returned. Records whose device objects are destroyed by a command are deferred, tagged with that
 * batch's number. releaseFinished frees them once every earlier batch has run and the device has
 * cleared their atomic field. init must succeed before any other call, and shutdown stops the
 * device before freeing the heaps.
 */
#include "engine/audio/audio_manager.h"

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_records.h"
#include "engine/core/log.h"
#include "platform/os/clock.h"
#include "platform/os/thread.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kAudioWorkerSlot = 2;  // threadIds[k + 1] is worker k; worker 1 is the audio thread

// Word 0 of every job's arguments holds the manager pointer, put there by init, shutdown and
// submitBatch.
hxAudioManager* managerOf(hxJobArgs* args) { return reinterpret_cast<hxAudioManager*>(uintptr_t(args->word[0])); }

// flush uses this to avoid waiting for jobs that are queued behind the one running it.
bool onAudioThread(const hxJobSystem* jobs) { return hxOsCurrentThreadId() == jobs->threadIds[kAudioWorkerSlot]; }

// Walks a list from the front; an entry the test frees is replaced by the last one.
template <typename T, uint64_t N, typename Free>
void releaseWhere(hxInlineArray<T, N>* list, Free freeIfDone) {
  for (uint64_t i = 0; i < list->size;) {
    // After a removal i stays put, because the entry swapped in still has to be tested.
    if (freeIfDone((*list)[i])) list->removeSwap(i);
    else ++i;
  }
}

// The sound device's own messages (a device that does not open, malformed MS-ADPCM buffers)
// are diagnostics like any other: they go through the engine's log, not to standard error.
void forwardSoundMessage(void*, const char* message) { hxLogStub("%s", message); }

}  // namespace

bool hxAudioManager::init(void* heapBase, uint64_t heapSize, void* backendBase, uint64_t backendSize,
                          hxFileSystem* files, hxJobSystem* jobs) {
  // Installed first, so messages from the device start-up job already go to the log.
  hxSndSetLog(forwardSoundMessage, nullptr);
  hxHeap::create(&heap, heapBase, heapSize);
  hxHeap::create(&backendHeap, backendBase, backendSize);
  // If either heap fails, the other is destroyed too, and both mspace pointers end null.
  if (!heap.mspace || !backendHeap.mspace) {
    hxLogStub("audio: the audio heaps could not be made\n");
    if (heap.mspace) hxHeap::destroy(&heap);
    if (backendHeap.mspace) hxHeap::destroy(&backendHeap);
    heap.mspace = backendHeap.mspace = nullptr;
    return false;
  }
  // Every list the manager grows lives on the audio heap; the backend heap is left to the device.
  streamCache.setHeap(&heap);
  soundCache.setHeap(&heap);
  refusedFiles.keys.setHeap(&heap);
  batch.heap = &heap;
  pending.heap = &heap;
  playingStreams.heap = &heap;
  parkedSounds.heap = &heap;
  deferredSounds.heap = &heap;
  deferredEmitters.heap = &heap;
  deferredStreams.heap = &heap;
  deferredStreamInstances.heap = &heap;
  updateKeys.heap = &heap;
  lastSort.heap = &heap;
  fileSystem = files;
  jobSystem = jobs;
  mixer = static_cast<hxAudioMixer*>(hxAlloc(&heap, sizeof(hxAudioMixer)));
  device = static_cast<hxAudioDevice*>(hxAlloc(&heap, sizeof(hxAudioDevice)));
  if (!mixer || !device) {
    hxLogStub("audio: out of memory for the device records\n");
    hxHeap::destroy(&heap);
    hxHeap::destroy(&backendHeap);
    heap.mspace = backendHeap.mspace = nullptr;
    mixer = nullptr;
    device = nullptr;
    return false;
  }
  std::memset(static_cast<void*>(mixer), 0, sizeof(hxAudioMixer));  // listener without a cone
  *device = {&backendHeap, mixer, nullptr};
  masterVolume = 1.0f;
  frameTime = 0.0f;
  nextBatch = 0;
  const hxJobArgs args{{uint64_t(uintptr_t(this)), 0}};
  // The device starts on the audio thread and is waited for. A refused job still returns true, and
  // the game then runs without sound.
  const uint32_t job = hxJobSystem::submit(jobSystem, initJob, args);
  if (job == hxJobInvalid) hxLogStub("audio: the device start-up job was refused; the game runs silent\n");
  else hxJobSystem::wait(jobSystem, job);
  return true;
}

void hxAudioManager::shutdown() {
  // Sends and waits for every queued command, so the device sees them before it stops.
  flush();
  // Parked sounds go with the heap; their buffers with the device.
  parkedSounds.clear();
  flush();
  const hxJobArgs args{{uint64_t(uintptr_t(this)), 0}};
  const uint32_t job = hxJobSystem::submit(jobSystem, shutdownJob, args);
  if (job != hxJobInvalid) {
    hxJobSystem::wait(jobSystem, job);
  } else {
    // The device's mixer must not outlive the heaps its voices read.
    hxLogStub("audio: the device shutdown job was refused; the device stops on this thread\n");
    hxAudioBackend::shutdown(device);
  }
  // Freed only after the device has stopped, so nothing still reads the mixer.
  hxFree(&heap, mixer);
  hxFree(&heap, device);
  mixer = nullptr;
  device = nullptr;
  // With the device stopped, deferred records are freed without waiting for their batches or their
  // atomic fields.
  for (const hxAudioDeferred& entry : deferredSounds) {
    auto* sound = static_cast<hxAudioSound*>(entry.record);
    hxFree(&heap, sound->pcm);
    hxFree(&heap, sound);
  }
  for (const hxAudioDeferred& entry : deferredEmitters) hxFree(&heap, entry.record);
  for (const hxAudioDeferred& entry : deferredStreams) {
    auto* stream = static_cast<hxAudioStream*>(entry.record);
    hxFree(&heap, stream->data);
    hxFree(&heap, stream->format);
    hxFree(&heap, stream);
  }
  for (const hxAudioDeferred& entry : deferredStreamInstances) hxFree(&heap, entry.record);
  deferredSounds.clear();
  deferredEmitters.clear();
  deferredStreams.clear();
  deferredStreamInstances.clear();
  updateKeys.clear();
  lastSort.clear();
  batch.clear();  // commands never posted are dropped
  for (hxAudioBatch* posted : pending) freeBatch(posted);
  pending.clear();
  playingStreams.clear();
  soundCache.clear();
  refusedFiles.keys.clear();
  streamCache.clear();
  hxHeap::destroy(&heap);
  hxHeap::destroy(&backendHeap);
  heap.mspace = nullptr;
  backendHeap.mspace = nullptr;
}

void hxAudioManager::queue(const hxAudioCommand& command) {
  // A dropped command is logged and lost; callers get no result.
  if (!batch.pushBack(command)) hxLogStub("audio: out of memory; a command is dropped\n");
}

void hxAudioManager::freeBatch(hxAudioBatch* posted) {
  // The command block is freed first, then the record after its destructor.
  hxFree(&heap, posted->commands);
  posted->~hxAudioBatch();
  hxFree(&heap, posted);
}

void hxAudioManager::freeReturnedBatches() {
  for (uint64_t i = 0; i < pending.size;) {
    if (pending[i]->returned.load(std::memory_order_acquire)) {
      freeBatch(pending[i]);
      // removeAt keeps the list in posting order, which doneBefore relies on.
      pending.removeAt(i);  // the rest keep their order
    } else {
      ++i;
    }
  }
}

void hxAudioManager::submitBatch() {
  freeReturnedBatches();
  // Every playing stream gets a refill command with each submit.
  for (hxAudioStreamInstance* instance : playingStreams)
    queue(hxAudioMakeCommand(hxAudioBackend::refillStream, hxAudioStreamVoiceArgs{&instance->voice}));
  const uint64_t n = batch.size;
  if (n > 0) {
    // Room in the pending list first: once its job is posted the batch must be listed.
    if (pending.size == pending.capacity) pending.setCapacity(pending.capacity * 2);
    void* record = pending.size < pending.capacity ? hxAlloc(&heap, sizeof(hxAudioBatch)) : nullptr;
    auto* commands = record ? static_cast<hxAudioCommand*>(hxAlloc(&heap, n * sizeof(hxAudioCommand))) : nullptr;
    if (!commands) {
      hxFree(&heap, record);
      hxLogStub("audio: out of memory for a batch of %llu commands; they wait for the next submit\n",
                (unsigned long long)n);
    } else {
      std::memcpy(static_cast<void*>(commands), batch.data, n * sizeof(hxAudioCommand));
      // The batch carries nextBatch as its sequence, the number defer gave to records released
      // while these commands were queued.
      auto* posted = new (record) hxAudioBatch{commands, uint32_t(n), {0}, {0}, nextBatch};
      posted->done.exchange(0, std::memory_order_acq_rel);
      const hxJobArgs args{{uint64_t(uintptr_t(this)), uint64_t(uintptr_t(posted))}};
      if (hxJobSystem::submit(jobSystem, runBatchJob, args) == hxJobInvalid) {
        freeBatch(posted);
        hxLogStub("audio: the job system refused a batch of %llu commands; they wait for the next submit\n",
                  (unsigned long long)n);
      } else {
        // This cannot fail, because room in pending was made before the job was posted.
        pending.pushBack(posted);
        batch.clear();
        ++nextBatch;
      }
    }
  }
  releaseFinished();
}

void hxAudioManager::runBatch(hxAudioBatch* posted) {
  // The done flag makes a second run do nothing: flush on the audio thread may run a batch whose
  // job runs it again later.
  if (posted->done.load(std::memory_order_acquire)) return;
  for (uint32_t i = 0; i < posted->count; ++i) {
    const hxAudioCommand* command = &posted->commands[i];
    command->handler(device, mixer, command);
  }
  posted->done.exchange(1, std::memory_order_acq_rel);
}

void hxAudioManager::flush() {
  const bool audioThread = onAudioThread(jobSystem);
  submitBatch();
  if (audioThread) {
    // Their jobs queue behind the one running here: run the batches now and leave them listed
    // until those jobs have returned.
    for (hxAudioBatch* posted : pending) runBatch(posted);
    freeReturnedBatches();
  } else {
    // Waits for every job to return, sleeping 1 and restarting from the first batch, before any
    // batch is freed.
    for (uint64_t i = 0; i < pending.size;) {
      if (pending[i]->returned.load(std::memory_order_acquire)) {
        ++i;
      } else {
        hxOsSleep(1);
        i = 0;
      }
    }
    for (hxAudioBatch* posted : pending) freeBatch(posted);
    pending.clear();
  }
  releaseFinished();
}

uint64_t hxAudioManager::doneBefore() const {
  // pending is in posting order, so the first batch not done bounds what has run. For example,
  // with sequences 4 done and 5 not, this gives 5: records tagged 4 may be freed, but those tagged
  // 5 may not.
  for (const hxAudioBatch* posted : pending)
    if (!posted->done.load(std::memory_order_acquire)) return posted->sequence;
  return nextBatch;
}

void hxAudioManager::releaseFinished() {
  const uint64_t ran = doneBefore();
  releaseWhere(&deferredSounds, [&](const hxAudioDeferred& entry) {
    auto* sound = static_cast<hxAudioSound*>(entry.record);
    // A sound is freed only after its batch has run and the device has cleared its buffer pointer.
    if (entry.batch >= ran || sound->buffer.load(std::memory_order_acquire)) return false;
    hxFree(&heap, sound->pcm);
    hxFree(&heap, sound);
    return true;
  });
  releaseWhere(&deferredEmitters, [&](const hxAudioDeferred& entry) {
    auto* emitter = static_cast<hxAudioEmitter*>(entry.record);
    if (entry.batch >= ran || emitter->voice.load(std::memory_order_acquire)) return false;
    hxFree(&heap, emitter);
    return true;
  });
  releaseWhere(&deferredStreams, [&](const hxAudioDeferred& entry) {
    auto* stream = static_cast<hxAudioStream*>(entry.record);
    if (entry.batch >= ran || stream->buffer.load(std::memory_order_acquire)) return false;
    hxFree(&heap, stream->data);
    hxFree(&heap, stream->format);
    hxFree(&heap, stream);
    return true;
  });
  releaseWhere(&deferredStreamInstances, [&](const hxAudioDeferred& entry) {
    auto* instance = static_cast<hxAudioStreamInstance*>(entry.record);
    if (entry.batch >= ran || instance->voice.load(std::memory_order_acquire)) return false;
    hxFree(&heap, instance);
    return true;
  });
  releaseWhere(&parkedSounds, [&](hxAudioSound* sound) {
    // A parked sound is destroyed once its last emitter is gone; that queues a destroy command and
    // moves it to deferredSounds.
    if (sound->emitterCount != 0) return false;
    destroySound(sound);
    return true;
  });
}

void hxAudioManager::defer(hxInlineArray<hxAudioDeferred, 1>* list, void* record) {
  // Its destroy command was queued into the current batch, which is posted as nextBatch.
  if (!list->pushBack({record, nextBatch})) hxLogStub("audio: out of memory; a released record is kept\n");
}

void hxAudioManager::destroySound(hxAudioSound* sound) {
  queue(hxAudioMakeCommand(hxAudioBackend::destroySoundBuffer, hxAudioDestroySoundBufferArgs{&sound->buffer}));
  defer(&deferredSounds, sound);
}

void hxAudioManager::deferEmitter(hxAudioEmitter* emitter) { defer(&deferredEmitters, emitter); }
void hxAudioManager::deferStream(hxAudioStream* stream) { defer(&deferredStreams, stream); }
void hxAudioManager::deferStreamInstance(hxAudioStreamInstance* instance) {
  defer(&deferredStreamInstances, instance);
}

void hxAudioManager::runBatchJob(uint32_t, hxJobArgs* args) {
  auto* posted = reinterpret_cast<hxAudioBatch*>(uintptr_t(args->word[1]));
  managerOf(args)->runBatch(posted);
  // The batch is marked returned only after runBatch, so freeReturnedBatches and flush never free
  // a batch still being read.
  posted->returned.store(1, std::memory_order_release);  // last: the batch may be freed from here on
}

void hxAudioManager::initJob(uint32_t, hxJobArgs* args) { hxAudioBackend::init(managerOf(args)->device); }

void hxAudioManager::shutdownJob(uint32_t, hxJobArgs* args) { hxAudioBackend::shutdown(managerOf(args)->device); }
