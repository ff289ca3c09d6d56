// The audio command path and the 3D handler, each beside a plain baseline:
// - Batch: 1,000 commands with a trivial handler appended, submitted as one batch and run on the
//   audio worker, end to end (until the batch's job has returned); BatchBaseline: the same
//   1,000 handler calls through a plain array of function pointers on one thread.
// - Update3D: the update3D handler on a mono voice of the sound device (3D calculation,
//   frequency ratio, output matrix); Update3DBaseline: the device's 3D calculation alone with
//   the same arguments.
#include "bench/bench_support.h"
#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_manager.h"
#include "engine/audio/audio_records.h"
#include "engine/core/job_system.h"
#include "engine/core/thread_table.h"
#include "platform/os/system.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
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

}  // namespace

BENCHMARK(Batch)->UseRealTime();
BENCHMARK(BatchBaseline);
BENCHMARK(Update3D);
BENCHMARK(Update3DBaseline);
