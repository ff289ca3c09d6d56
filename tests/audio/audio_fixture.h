// An audio manager over small heaps, reading from a file system whose "engine" drive is a fresh
// temporary folder, with the job system's two workers (worker 1 the audio
// thread) and the sound device on the capture sink, which mixes only when a test renders. The
// helpers build game-side records and queue their commands by hand, in the layouts the handlers
// read, as the caches and emitters do.
#pragma once
#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_manager.h"
#include "engine/audio/audio_records.h"
#include "engine/core/job_system.h"
#include "engine/core/thread_table.h"
#include "platform/os/system.h"
#include "platform/sound/sound.h"
#include "engine/core/file_system.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

class AudioTest : public LogCaptureTest {
 protected:
  void SetUp() override {
    const hxSndSinkConfig capture{hxSndSinkCapture, 0, nullptr, nullptr};
    hxSndSetSink(&capture);
    hxSndClearCallLog();
    hxSndSetCallLog(true);
    hxOsOverrideSystemInfo(0, 0, 2);
    hxThreadTable::init(&table);
    hxJobSystem::init(jobs.get(), &table, jobRegion, sizeof(jobRegion));
    files.startup(fileRegion.data(), fileRegion.size() * 8, nullptr, (dir.path() + "engine/").c_str());
  }
  void TearDown() override {
    if (started) audio->shutdown();
    hxJobSystem::shutdown(jobs.get());
    files.shutdown();
    hxOsOverrideSystemInfo(0, 0, 0);
    hxSndClearFaults();
    hxSndSetCallLog(false);
    hxSndClearCallLog();
    hxSndSetSink(nullptr);
    EXPECT_EQ(hxSndLiveVoiceCount(), 0u) << "every voice went with the engine";
  }

  void start() {
    ASSERT_TRUE(audio->init(heapA.data(), heapA.size() * 8, heapB.data(), heapB.size() * 8, &files, jobs.get()));
    started = true;
  }
  hxSndEngine* engine() const { return audio->device->engine; }

  // Mixes frames on this thread; the voices' callbacks run here.
  std::vector<float> render(uint32_t frames) {
    std::vector<float> out(frames * 2);
    hxSndRender(engine(), frames, out.data());
    return out;
  }
  static float peak(const std::vector<float>& samples) {
    float m = 0.0f;
    for (float s : samples) m = std::max(m, std::abs(s));
    return m;
  }

  template <typename A>
  void queue(hxAudioHandler handler, const A& args) {
    audio->queue(hxAudioMakeCommand(handler, args));
  }

  // A sound of 16-bit samples of one value, its create command queued.
  hxAudioSound* makeSound(uint32_t channels, uint32_t rate, uint32_t frames, bool loop = false,
                          float coneInner = hxAudioNoConeAngle, float coneOuter = hxAudioNoConeAngle,
                          float distanceScale = 1.0f) {
    const uint32_t bytes = frames * channels * 2;
    auto* pcm = static_cast<hxAudioPcm*>(hxAlloc(&audio->heap, hxAudioPcm::kHeaderBytes + bytes));
    *pcm = {channels, rate, 16, bytes, 0};
    auto* samples = reinterpret_cast<int16_t*>(pcm->samples());
    for (uint32_t i = 0; i < frames * channels; ++i) samples[i] = 8000;
    auto* sound = static_cast<hxAudioSound*>(hxAlloc(&audio->heap, sizeof(hxAudioSound)));
    std::memset(static_cast<void*>(sound), 0, sizeof(hxAudioSound));
    sound->params = {distanceScale, coneInner, coneOuter, loop ? hxAudioSoundLoop : 0};
    sound->pcm = pcm;
    queue(hxAudioBackend::createSoundBuffer,
          hxAudioCreateSoundBufferArgs{pcm->samples(), bytes, channels, rate, 16, loop ? 1u : 0u, distanceScale,
                                       coneInner, coneOuter, &sound->buffer});
    return sound;
  }

  // An emitter of the sound, its create-voice command queued.
  hxAudioEmitter* makeEmitter(hxAudioSound* sound, uint32_t group = 1, uint32_t flags = 0) {
    auto* emitter = static_cast<hxAudioEmitter*>(hxAlloc(&audio->heap, sizeof(hxAudioEmitter)));
    std::memset(static_cast<void*>(emitter), 0, sizeof(hxAudioEmitter));
    emitter->volume = emitter->pitch = emitter->lastVolume = emitter->lastPitch = 1.0f;
    emitter->flags = flags;
    emitter->group = group;
    emitter->sound = sound;
    sound->emitters[sound->emitterCount++] = emitter;
    queue(hxAudioBackend::createVoice, hxAudioCreateVoiceArgs{&sound->buffer, group, flags, &emitter->voice});
    return emitter;
  }

  void destroyEmitter(hxAudioEmitter* emitter) {
    --emitter->sound->emitterCount;
    queue(hxAudioBackend::destroyVoice, hxAudioVoiceArgs{&emitter->voice});
    audio->deferEmitter(emitter);
  }

  // The device's calls logged since the last clear, one per line.
  static std::vector<std::string> calls() {
    std::vector<std::string> lines;
    const std::string log = hxSndCallLog();
    for (size_t at = 0; at < log.size();) {
      const size_t end = log.find('\n', at);
      lines.push_back(log.substr(at, end - at));
      at = end == std::string::npos ? log.size() : end + 1;
    }
    return lines;
  }
  static std::vector<std::string> callsStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : calls())
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
  }
  // The name a logged call gave its voice: the last word of the line.
  static std::string voiceOf(const std::string& line) { return line.substr(line.rfind(' ') + 1); }

  TempDir dir;
  std::vector<uint64_t> fileRegion = std::vector<uint64_t>(256 * 1024 / 8);
  hxFileSystem files;
  hxThreadTable table;
  std::unique_ptr<hxJobSystem> jobs{new hxJobSystem};
  alignas(16) unsigned char jobRegion[4096];
  std::vector<uint64_t> heapA = std::vector<uint64_t>(512 * 1024 / 8);
  std::vector<uint64_t> heapB = std::vector<uint64_t>(128 * 1024 / 8);
  std::unique_ptr<hxAudioManager> audio{new hxAudioManager};
  bool started = false;
};
