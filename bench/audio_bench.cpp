// The audio command path and the 3D handler, each beside a plain baseline:
// - Batch: 1,000 commands with a trivial handler appended, submitted as one batch and run on the
//   audio worker, end to end (until the batch's job has returned); BatchBaseline: the same
//   1,000 handler calls through a plain array of function pointers on one thread.
// - Update3D: the update3D handler on a mono voice of the sound device (3D calculation,
//   frequency ratio, output matrix); Update3DBaseline: the device's 3D calculation alone with
//   the same arguments.
// - EmitterUpdate: hxAudioManager::update on a set of 256 enabled emitters, 64 in range and 32 of
//   them voiced, every position moved each frame, per emitter; EmitterUpdateBaseline: a plain
//   loop over the same emitters computing the audible test and sort key, std::sort of the
//   audible keys.
// - LoadSoundCached: loadSound of a cached sound (its key hashed and looked up);
//   LoadSoundBaseline: the same FNV-1a over the same bytes and one std::unordered_map lookup.
#include "bench/bench_support.h"
#include "engine/audio/audio_emitter_set.h"
#include "engine/core/hash.h"
#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_manager.h"
#include "engine/audio/audio_records.h"
#include "engine/core/job_system.h"
#include "engine/core/thread_table.h"
#include "platform/os/system.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kCommands = 1000;

std::atomic<uint64_t> gCalls{0};
void trivialHandler(hxAudioDevice*, hxAudioMixer*, const hxAudioCommand*) {
  gCalls.store(gCalls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// The job system's two workers and an audio manager on the capture sink.
struct AudioRig {
  AudioRig() {
    const hxSndSinkConfig capture{hxSndSinkCapture, 0, nullptr, nullptr};
    hxSndSetSink(&capture);
    hxOsOverrideSystemInfo(0, 0, 2);
    hxThreadTable::init(&table);
    hxJobSystem::init(jobs.get(), &table, jobRegion, sizeof(jobRegion));
    audio->init(heapA.data(), heapA.size() * 8, heapB.data(), heapB.size() * 8, nullptr, jobs.get());
  }
  ~AudioRig() {
    audio->shutdown();
    hxJobSystem::shutdown(jobs.get());
    hxOsOverrideSystemInfo(0, 0, 0);
    hxSndSetSink(nullptr);
  }
  hxThreadTable table;
  std::unique_ptr<hxJobSystem> jobs{new hxJobSystem};
  alignas(16) unsigned char jobRegion[4096];
  std::vector<uint64_t> heapA = std::vector<uint64_t>(1024 * 1024 / 8);
  std::vector<uint64_t> heapB = std::vector<uint64_t>(256 * 1024 / 8);
  std::unique_ptr<hxAudioManager> audio{new hxAudioManager};
};

void Batch(benchmark::State& state) {
  AudioRig rig;
  hxAudioManager* audio = rig.audio.get();
  const hxAudioCommand command = hxAudioMakeCommand(trivialHandler, hxAudioVoiceArgs{nullptr});
  for (auto _ : state) {
    for (uint32_t i = 0; i < kCommands; ++i) audio->queue(command);
    audio->submitBatch();
    hxAudioBatch* posted = audio->pending[audio->pending.size - 1];
    while (!posted->returned.load(std::memory_order_acquire)) {
    }
  }
  audio->flush();
  hxBenchPerItem(state, kCommands);
}

void BatchBaseline(benchmark::State& state) {
  std::vector<hxAudioHandler> handlers(kCommands, trivialHandler);
  const hxAudioCommand command = hxAudioMakeCommand(trivialHandler, hxAudioVoiceArgs{nullptr});
  for (auto _ : state) {
    for (hxAudioHandler handler : handlers) handler(nullptr, nullptr, &command);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, kCommands);
}

// A mono voice placed ahead and to the right of the listener, moving.
struct VoiceRig : AudioRig {
  VoiceRig() {
    std::memset(static_cast<void*>(&sound), 0, sizeof(sound));
    std::memset(static_cast<void*>(&emitter), 0, sizeof(emitter));
    audio->queue(hxAudioMakeCommand(hxAudioBackend::setListener,
                                    hxAudioSetListenerArgs{{0, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 0}}));
    audio->queue(hxAudioMakeCommand(hxAudioBackend::createSoundBuffer,
                                    hxAudioCreateSoundBufferArgs{reinterpret_cast<const uint8_t*>(samples.data()),
                                                                 samples.size() * 2, 1, 22050, 16, 1, 2.0f, 3.0f,
                                                                 4.0f, &sound.buffer}));
    audio->queue(hxAudioMakeCommand(hxAudioBackend::createVoice,
                                    hxAudioCreateVoiceArgs{&sound.buffer, 1, 0, &emitter.voice}));
    audio->flush();
    update = hxAudioMakeCommand(hxAudioBackend::update3D,
                                hxAudioUpdate3DArgs{{3, 1, -8}, {0, 1, 0}, {0.6f, 0, 0.8f}, {1, 0, 2}, &emitter.voice});
  }
  ~VoiceRig() {
    audio->queue(hxAudioMakeCommand(hxAudioBackend::destroyVoice, hxAudioVoiceArgs{&emitter.voice}));
    audio->queue(hxAudioMakeCommand(hxAudioBackend::destroySoundBuffer, hxAudioDestroySoundBufferArgs{&sound.buffer}));
    audio->flush();
  }
  std::vector<int16_t> samples = std::vector<int16_t>(2048, 1000);
  hxAudioSound sound;
  hxAudioEmitter emitter;
  hxAudioCommand update;
};

void Update3D(benchmark::State& state) {
  VoiceRig rig;
  // The audio worker is idle: the handler runs here as it would there.
  for (auto _ : state) hxAudioBackend::update3D(rig.audio->device, rig.audio->mixer, &rig.update);
  hxBenchPerItem(state, 1);
}

void Update3DBaseline(benchmark::State& state) {
  VoiceRig rig;
  hxAudioBackend::update3D(rig.audio->device, rig.audio->mixer, &rig.update);  // the emitter as placed
  const hxAudioVoice* voice = rig.emitter.voice.load();
  const hxAudioMixer* mixer = rig.audio->mixer;
  float matrix[4] = {};
  for (auto _ : state) {
    hxSndDspSettings dsp{matrix, voice->channels, 2, 1.0f};
    hxSnd3DCalculate(&mixer->instance, &mixer->listener, &voice->emitter,
                     hxSnd3DCalculateMatrix | hxSnd3DCalculateDoppler, &dsp);
    benchmark::DoNotOptimize(dsp.dopplerFactor);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, 1);
}

constexpr uint32_t kEmitters = 256;
constexpr uint32_t kInRange = 64;

// 256 enabled emitters of one sound (distance scale 1: audible within 8), the first 64 in range
// with mixed priorities; the update's commands are dropped after each frame, never run.
struct EmitterRig : AudioRig {
  EmitterRig() {
    std::memset(static_cast<void*>(&sound), 0, sizeof(sound));
    sound.params = {1.0f, hxAudioNoConeAngle, hxAudioNoConeAngle, hxAudioSoundLoop};
    set = hxAudioEmitterSet::create(audio.get());
    for (uint32_t i = 0; i < kEmitters; ++i) {
      hxAudioEmitter* e = audio->spawnEmitter(&sound, 1, 0, uint16_t((i * 7919u) % 97u));
      std::memset(e->transform, 0, sizeof(e->transform));
      e->transform[0][0] = e->transform[1][1] = e->transform[2][2] = e->transform[3][3] = 1.0f;
      e->transform[3][0] = i < kInRange ? float(i % 8) * 0.5f : 20.0f + float(i);
      e->enabled = 1;
      set->add(e);
    }
    audio->batch.size = 0;
  }
  ~EmitterRig() {
    audio->batch.size = 0;
    set->emitters.size = 0;  // never voiced: freed directly with the heap
    hxAudioEmitterSet::destroy(set);
    for (uint32_t i = 0; i < sound.emitterCount; ++i) hxFree(&audio->heap, sound.emitters[i]);
  }
  // Moves every emitter a little, staying on its side of the distance.
  void move(uint32_t frame) {
    const float step = (frame & 1) ? 0.01f : -0.01f;
    for (hxAudioEmitter* e : set->emitters) e->transform[3][2] += step;
  }
  hxAudioSound sound;
  hxAudioEmitterSet* set = nullptr;
  hxAudioListener listener{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {0, 0, 0}};
};

void EmitterUpdate(benchmark::State& state) {
  EmitterRig rig;
  uint32_t frame = 0;
  for (auto _ : state) {
    rig.move(frame++);
    rig.audio->update(rig.set, &rig.listener);
    rig.audio->batch.size = 0;
  }
  hxBenchPerItem(state, kEmitters);
}

void EmitterUpdateBaseline(benchmark::State& state) {
  EmitterRig rig;
  std::vector<uint32_t> keys;
  keys.reserve(kEmitters);
  uint32_t frame = 0;
  for (auto _ : state) {
    rig.move(frame++);
    keys.clear();
    const auto& emitters = rig.set->emitters;
    for (uint32_t i = 0; i < emitters.size; ++i) {
      const hxAudioEmitter* e = emitters[i];
      const float dx = e->transform[3][0], dy = e->transform[3][1], dz = e->transform[3][2];
      if (e->audibleDistanceSq > dx * dx + dy * dy + dz * dz && e->enabled) keys.push_back(uint32_t(e->priority) << 16 | i);
    }
    std::sort(keys.begin(), keys.end(), [](uint32_t a, uint32_t b) { return (a >> 16) > (b >> 16); });
    benchmark::DoNotOptimize(keys.data());
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, kEmitters);
}

constexpr char kSoundName[] = "action/audio/sfx/ui/ui_confirm/ui_confirm.ado";
const hxAudioSoundParams kParams{1.0f, hxAudioNoConeAngle, hxAudioNoConeAngle, 0};

void LoadSoundCached(benchmark::State& state) {
  AudioRig rig;
  hxAudioSound sound;
  std::memset(static_cast<void*>(&sound), 0, sizeof(sound));
  const uint32_t key = hxAudioSoundKey(kSoundName, sizeof(kSoundName) - 1, kParams);
  for (uint32_t k = 0; k < 64; ++k)  // other sounds share the cache
    rig.audio->soundCache.bucket(key + k).append({key + k, &sound, 1});
  for (auto _ : state) benchmark::DoNotOptimize(rig.audio->loadSound(kSoundName, kParams));
  rig.audio->soundCache.clear();
  hxBenchPerItem(state, 1);
}

void LoadSoundBaseline(benchmark::State& state) {
  std::unordered_map<uint32_t, void*> map;
  int anything = 0;
  const uint32_t key = hxAudioSoundKey(kSoundName, sizeof(kSoundName) - 1, kParams);
  for (uint32_t k = 0; k < 64; ++k) map[key + k] = &anything;
  for (auto _ : state) {
    const char* name = kSoundName;
    benchmark::DoNotOptimize(name);
    uint32_t hash = hxFnv1aBasis;
    for (const char* c = name; *c; ++c) hash = hxFnv1aStepSigned(hash, uint8_t(*c));
    const auto* p = reinterpret_cast<const uint8_t*>(&kParams);
    for (size_t i = 0; i < sizeof(kParams); ++i) hash = hxFnv1aStepSigned(hash, p[i]);
    benchmark::DoNotOptimize(map.find(hash)->second);
  }
  hxBenchPerItem(state, 1);
}

}  // namespace

BENCHMARK(EmitterUpdate);
BENCHMARK(EmitterUpdateBaseline);
BENCHMARK(LoadSoundCached);
BENCHMARK(LoadSoundBaseline);
BENCHMARK(Batch)->UseRealTime();
BENCHMARK(BatchBaseline);
BENCHMARK(Update3D);
BENCHMARK(Update3DBaseline);
