// hxAudioManager: the game side of audio, one object among the engine systems. It never calls
// the sound device: every device operation is a command appended to the current batch, and once
// a frame submitBatch copies the batch and posts it as a job pinned to worker 1, the audio
// thread, which runs the handlers in order against the back end. The game side owns the records
// games hold (sounds, emitters, streams, stream instances); the audio thread owns every device
// object and writes its address into one field of its record. A record both sides touch is freed
// through a deferred list, only once the batch that carries its destroy command and every
// earlier batch have run; a batch is freed only once its job has returned.
//
// Threads: the game side is used by one thread at a time (the services job, or the main thread
// outside the frame's jobs) and takes no lock; the done and returned words of a batch are the
// hand-over. Memory: the audio heap (game-side records, batch copies, the containers) and the
// back-end heap, each over its region of the engine allocation.
#pragma once
#include "engine/audio/audio_command.h"
#include "engine/core/hash_map.h"
#include "engine/core/heap.h"
#include "engine/core/inline_array.h"
#include "engine/core/job_system.h"
#include "engine/core/refusal_memo.h"

#include <atomic>
#include <cstdint>

struct hxFileSystem;
struct hxAudioSound;
struct hxAudioStream;
struct hxAudioEmitter;
struct hxAudioStreamInstance;
struct hxAudioSoundParams;
struct hxAudioEmitterSet;
struct hxAudioListener;

// A sound's cache key: the signed FNV-1a over the name's length bytes, then the 16 parameter bytes.
uint32_t hxAudioSoundKey(const char* name, uint64_t length, const hxAudioSoundParams& params);

// A posted batch of commands (audio heap).
struct hxAudioBatch {
  hxAudioCommand* commands;  // a heap copy
  uint32_t count;
  std::atomic<uint32_t> done;      // set after its last handler has returned
  std::atomic<uint32_t> returned;  // set last by its job: nothing reads the batch afterwards
  uint64_t sequence;               // batches are numbered in posting order
};

struct hxAudioSoundCacheNode {
  uint32_t key;
  hxAudioSound* sound;
  uint64_t references;
};
struct hxAudioStreamCacheNode {
  uint32_t key;
  hxAudioStream* stream;
  uint64_t references;
};

// A record waiting for its device field to clear, with the sequence number of the batch that
// carries its destroy command.
struct hxAudioDeferred {
  void* record;
  uint64_t batch;
};

struct hxAudioManager {
  hxHashMap<2, hxAudioStreamCacheNode> streamCache;
  hxHashMap<128, hxAudioSoundCacheNode> soundCache;
  // Names of sound and music files refused (their FNV-1a, the music's with its suffix): every
  // figure of a kind loads its template's sounds, and every state of a chapter its music, and a
  // refused file is read again by each, but its refusal is logged by the first.
  hxRefusalMemo<128> refusedFiles;
  hxHeap heap;         // the audio heap (game-side records, batches, containers)
  hxHeap backendHeap;  // every record of the back end
  hxFileSystem* fileSystem = nullptr;
  hxJobSystem* jobSystem = nullptr;
  hxAudioDevice* device = nullptr;  // the handlers' two context records
  hxAudioMixer* mixer = nullptr;
  hxInlineArray<hxAudioCommand, 16> batch;  // the current batch
  hxInlineArray<hxAudioBatch*, 4> pending;  // posted and not yet freed, in posting order
  hxInlineArray<hxAudioStreamInstance*, 2> playingStreams;
  hxInlineArray<hxAudioSound*, 1> parkedSounds;  // out of the cache, some emitters left
  hxInlineArray<hxAudioDeferred, 1> deferredSounds;
  hxInlineArray<hxAudioDeferred, 1> deferredEmitters;
  hxInlineArray<hxAudioDeferred, 1> deferredStreams;
  hxInlineArray<hxAudioDeferred, 1> deferredStreamInstances;
  hxInlineArray<uint32_t, 64> updateKeys;  // update's sort keys, kept so a frame allocates nothing
  // The last sort's keys as they came (first half) and as sorted (second half): a frame whose
  // audible keys equal the last ones takes the order the sort gave them without sorting again.
  hxInlineArray<uint32_t, 128> lastSort;
  float masterVolume = 1.0f;
  float frameTime = 0.0f;      // the frame's unscaled step, written by the frame tick
  uint64_t nextBatch = 0;      // the sequence number the current batch gets when posted

  hxAudioManager() : heap{nullptr}, backendHeap{nullptr} {}
  hxAudioManager(const hxAudioManager&) = delete;
  hxAudioManager& operator=(const hxAudioManager&) = delete;

  // Routes the sound device's messages into the engine's log, creates both heaps, the device and
  // mixer records, and starts the device on the audio thread, waiting for it. False (logged)
  // only when a heap or a record could not be made; a device that does not start leaves the
  // game silent. Main thread.
  bool init(void* heapBase, uint64_t heapSize, void* backendBase, uint64_t backendSize, hxFileSystem* files,
            hxJobSystem* jobs);
  // Flushes, stops the device on the audio thread, frees every record and destroys both heaps.
  void shutdown();

  // Appends a command; a command the batch cannot grow for is dropped (logged).
  void queue(const hxAudioCommand& command);
  // Frees the batches whose jobs have returned, adds a refill per playing stream instance and
  // posts the current batch, if it holds commands, as one job on the audio thread; then the
  // release pass. A batch that cannot be copied or posted stays current (logged).
  void submitBatch();
  // Submits, then returns once every pending batch has run: on the audio thread it runs them
  // itself, elsewhere it polls every millisecond.
  void flush();
  // Runs the deferred releases.
  void releaseFinished();
  // Audio thread: runs a batch's handlers in order, once.
  void runBatch(hxAudioBatch* batch);

  // ---- the caches (game side)
  // The cached sound of the file and parameters, one reference added; a miss reads the file and
  // queues its device buffer. Null (logged, nothing cached) for a name over 1,008 bytes or a
  // file that is missing or refused; a file's refusal is logged once, until it has loaded.
  hxAudioSound* loadSound(const char* name, const hxAudioSoundParams& params);
  // Drops one reference; the last destroys the sound, or parks it while emitters play it. A
  // sound not in the cache is refused (logged).
  void releaseSound(hxAudioSound* sound);
  // The cached music stream of name + "_win", one reference added; null (logged, nothing cached)
  // for a name over 251 bytes or a file that is missing or refused; a file's refusal is logged
  // once, until it has loaded.
  hxAudioStream* loadStream(const char* name);
  // Reads the file (its name already suffixed) and queues its device stream; null when refused.
  hxAudioStream* readStream(const char* fileName);
  // Drops one reference; the last queues the device stream's destruction and defers the stream.
  // A stream not in the cache is refused (logged).
  void releaseStream(hxAudioStream* stream);
  // A music instance of the named stream: the stream loaded, the instance made and its looping
  // stream voice queued. Null (logged) when the stream or the instance cannot be made.
  hxAudioStreamInstance* createStreamInstance(const char* name);
  // Stops the instance, queues its voice's destruction, defers it and releases its stream.
  void releaseStreamInstance(hxAudioStreamInstance* instance);

  // ---- emitters and music control (game side)
  // A new emitter of the sound, disabled and in no set, its voice queued. Null (logged) for a
  // null sound, a sound that already has its 512 emitters, or an exhausted heap.
  hxAudioEmitter* spawnEmitter(hxAudioSound* sound, uint32_t group, uint32_t flags, uint16_t priority);
  // Takes the emitter out of its sound's table, queues its voice's destruction and defers it.
  // The caller has taken it out of its set.
  void removeAndDestroyEmitter(hxAudioEmitter* emitter);
  // Once a frame per set: places the listener, voices the 32 audible emitters of highest
  // priority, stops the others, and destroys the transient emitters whose sound has ended.
  void update(hxAudioEmitterSet* set, const hxAudioListener* listener);
  // Sorts keys[lo..hi] (priority << 16 | set index) by priority, highest first, in the one
  // order this procedure gives equal priorities.
  static void sortEmittersByPriority(uint32_t* keys, int64_t lo, int64_t hi);
  // The same for keys[0..count), remembering the last input and its order (lastSort).
  void sortAudibleKeys(uint32_t* keys, uint64_t count);
  // Appends a stop of the voice in *voice to commands.
  void queueStop(hxAudioVoiceField* voice, hxInlineArray<hxAudioCommand, 16>* commands);
  void setMasterVolume(float volume);
  // Start and stop queue nothing when the instance already plays or is already stopped.
  void playStream(hxAudioStreamInstance* instance);
  void stopStream(hxAudioStreamInstance* instance);
  void setStreamVolume(hxAudioStreamInstance* instance, float volume);

  // Queues the destruction of the sound's device buffer and defers the sound.
  void destroySound(hxAudioSound* sound);
  // Put records on the deferred lists after queueing their destroy commands.
  void deferEmitter(hxAudioEmitter* emitter);
  void deferStream(hxAudioStream* stream);
  void deferStreamInstance(hxAudioStreamInstance* instance);

  // Job functions, args {manager, batch}, and {manager} for the device's start-up and shutdown.
  static void runBatchJob(uint32_t threadId, hxJobArgs* args);
  static void initJob(uint32_t threadId, hxJobArgs* args);
  static void shutdownJob(uint32_t threadId, hxJobArgs* args);

 private:
  void freeBatch(hxAudioBatch* batch);
  // Frees the pending batches whose jobs have returned; the others keep their order.
  void freeReturnedBatches();
  // The sequence number below which every posted batch has run.
  uint64_t doneBefore() const;
  void defer(hxInlineArray<hxAudioDeferred, 1>* list, void* record);
};
