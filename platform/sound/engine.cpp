// The engine, its sinks (SDL device, null sink thread, capture, WAV file) and the device's
// diagnostics: messages, failure injection and the call log.
#include <SDL.h>
#include <dirent.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/os/clock.h"
#include "platform/os/crash.h"
#include "platform/os/message_log.h"
#include "platform/sound/internal.h"

std::atomic<uint32_t> hxSndLiveVoices{0};

namespace {

constexpr uint32_t kDefaultRate = 48000;
// The null sink mixes what the clock says is due, at most this much behind (a stalled machine
// skips ahead rather than rushing through a backlog).
constexpr uint32_t kNullSinkMaxLagDivisor = 4;  // a quarter second
constexpr uint32_t kNullSinkChunk = 4096;

hxOsMessageLog gLog;

std::mutex gCallLogLock;
std::atomic<bool> gCallLogOn{false};
std::string gCallLog;

struct Fault {
  std::atomic<uint32_t> countdown{0};
  std::atomic<hxSndResult> result{hxSndErrorFail};
};
Fault gFaults[hxSndFaultCount];

struct SinkConfig {
  hxSndSinkKind kind = hxSndSinkDevice;
  uint32_t rate = kDefaultRate;
  std::string driver, wavPath;
  bool set = false;
};
std::mutex gSinkLock;
SinkConfig gSink;

void putLe(uint8_t* p, uint32_t v, uint32_t bytes) {
  for (uint32_t k = 0; k < bytes; ++k) p[k] = uint8_t(v >> (8 * k));
}

// A 44-byte header of 16-bit stereo PCM holding frames frames.
void wavHeader(uint8_t* h, uint32_t rate, uint64_t frames) {
  const uint32_t data = frames > 0x3FFFFFF0u ? 0xFFFFFFC0u : uint32_t(frames * 4);
  memcpy(h, "RIFF", 4);
  putLe(h + 4, data + 36, 4);
  memcpy(h + 8, "WAVEfmt ", 8);
  putLe(h + 16, 16, 4);
  putLe(h + 20, 1, 2);
  putLe(h + 22, 2, 2);
  putLe(h + 24, rate, 4);
  putLe(h + 28, rate * 4, 4);
  putLe(h + 32, 4, 2);
  putLe(h + 34, 16, 2);
  memcpy(h + 36, "data", 4);
  putLe(h + 40, data, 4);
}

void openWav(hxSndEngine* e, const std::string& path) {
  if (path.empty()) return;
  e->wav = fopen(path.c_str(), "wb");
  uint8_t header[44];
  wavHeader(header, e->rate, 0);
  if (!e->wav || fwrite(header, 1, sizeof(header), e->wav) != sizeof(header)) {
    hxSndNote("sound: cannot write the WAV file \"%s\"; nothing is recorded\n", path.c_str());
    if (e->wav) fclose(e->wav);
    e->wav = nullptr;
  }
}

void closeWav(hxSndEngine* e) {
  if (!e->wav) return;
  uint8_t header[44];
  wavHeader(header, e->rate, e->wavFrames);
  if (fseek(e->wav, 0, SEEK_SET) != 0 || fwrite(header, 1, sizeof(header), e->wav) != sizeof(header))
    hxSndNote("sound: cannot complete the WAV file's header\n");
  fclose(e->wav);
  e->wav = nullptr;
}

// Runs on the audio driver's thread, which SDL starts without a signal stack: the first call gives
// it one, kept until the thread ends.
void sdlCallback(void* user, Uint8* stream, int bytes) {
  thread_local const hxOsSignalStack signalStack;  // the voices' callbacks run here
  hxSndMix(static_cast<hxSndEngine*>(user), reinterpret_cast<float*>(stream), uint32_t(bytes) / 8);
}

// Whether the kernel shows a sound card with a playback or capture device.
bool soundCardPresent() {
  DIR* dir = opendir("/dev/snd");
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, "pcmC", 4) == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

// The driver list SDL tries when no driver is named (SDL_AUDIODRIVER in the environment still wins
// over it). Without a sound card, SDL's ALSA and sndio drivers fail with a page of ALSA's own
// messages on standard error; only the sound servers, which may play without a local card, are
// tried there, and when none answers the engine runs on the null sink with one line.
constexpr const char* kServersOnly = "pulseaudio,pipewire";

const char* driverList(const std::string& driver) {
  if (!driver.empty()) return driver.c_str();
  return soundCardPresent() ? nullptr : kServersOnly;
}

bool openDevice(hxSndEngine* e, const std::string& driver) {
  hxSndResult injected;
  if (hxSndShouldFail(hxSndFaultOpenDevice, &injected)) {
    hxSndNote("sound: the audio device does not open (injected); running on the null sink\n");
    return false;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const char* drivers = driverList(driver);
  SDL_SetHint(SDL_HINT_AUDIODRIVER, drivers);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    // SDL's text names only the last driver tried.
    if (drivers == kServersOnly) {
      hxSndNote("sound: no sound card and no sound server; running on the null sink\n");
    } else {
      hxSndNote("sound: no audio driver (%s); running on the null sink\n", SDL_GetError());
    }
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = int(e->rate);
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = sdlCallback;
  want.userdata = e;
  // No allowed changes: SDL converts to whatever the hardware takes.
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    hxSndNote("sound: the audio device does not open (%s); running on the null sink\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  e->device = id;
  e->sdlAudio = true;
  return true;
}

// The null sink: mixes what the OS clock says is due since the engine started, and drops it.
void nullSinkLoop(hxSndEngine* e) {
  const hxOsSignalStack signalStack;  // the voices' callbacks run here
  const uint64_t frequency = hxOsQueryFrequency();
  std::unique_lock<std::mutex> l(e->lock);
  while (!e->quit) {
    uint64_t due = 0;
    if (e->started) {
      const uint64_t now = hxOsQueryCounter();
      const uint64_t elapsed = now > e->clockBase ? now - e->clockBase : 0;
      const uint64_t target = uint64_t((unsigned __int128)elapsed * e->rate / frequency);
      const uint64_t maxLag = e->rate / kNullSinkMaxLagDivisor;
      if (target > e->clockFrames + maxLag) e->clockFrames = target - maxLag;
      due = target > e->clockFrames ? target - e->clockFrames : 0;
    }
    if (due > 0) {
      const uint32_t n = due < kNullSinkChunk ? uint32_t(due) : kNullSinkChunk;
      e->clockFrames += n;
      l.unlock();
      hxSndMix(e, nullptr, n);
      l.lock();
      continue;
    }
    e->wake.wait_for(l, std::chrono::milliseconds(2));
  }
}

const char* sinkName(hxSndSinkKind k) {
  return k == hxSndSinkDevice ? "device" : (k == hxSndSinkNull ? "null" : "capture");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Diagnostics

void hxSndSetLog(hxSndLogFunction function, void* user) { hxOsSetMessageLog(&gLog, function, user); }

void hxSndNote(const char* format, ...) {
  va_list args;
  va_start(args, format);
  hxOsSendMessage(&gLog, format, args);
  va_end(args);
}

void hxSndInjectFault(hxSndFault kind, uint32_t nth, hxSndResult result) {
  if (kind >= hxSndFaultCount) return;
  gFaults[kind].result.store(result);
  gFaults[kind].countdown.store(nth);
}

void hxSndClearFaults() {
  for (Fault& f : gFaults) f.countdown.store(0);
}

bool hxSndShouldFail(hxSndFault kind, hxSndResult* result) {
  uint32_t current = gFaults[kind].countdown.load();
  while (current != 0) {
    if (gFaults[kind].countdown.compare_exchange_weak(current, current - 1)) {
      if (current != 1) return false;
      *result = gFaults[kind].result.load();
      return true;
    }
  }
  return false;
}

bool hxSndLogging() { return gCallLogOn.load(std::memory_order_relaxed); }

void hxSndLogCall(const char* format, ...) {
  if (!hxSndLogging()) return;
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  std::lock_guard<std::mutex> l(gCallLogLock);
  gCallLog += line;
}

void hxSndSetCallLog(bool on) { gCallLogOn.store(on); }

const char* hxSndCallLog() {
  std::lock_guard<std::mutex> l(gCallLogLock);
  return gCallLog.c_str();
}

void hxSndClearCallLog() {
  std::lock_guard<std::mutex> l(gCallLogLock);
  gCallLog.clear();
}

uint32_t hxSndLiveVoiceCount() { return hxSndLiveVoices.load(); }

// ---------------------------------------------------------------------------------------------
// Sinks

void hxSndSetSink(const hxSndSinkConfig* config) {
  std::lock_guard<std::mutex> l(gSinkLock);
  gSink = SinkConfig{};
  if (!config) return;
  gSink.set = true;
  gSink.kind = config->kind;
  gSink.rate = config->rate ? std::clamp(config->rate, hxSndMinSinkRate, hxSndMaxSinkRate) : kDefaultRate;
  gSink.driver = config->driver ? config->driver : "";
  gSink.wavPath = config->wavPath ? config->wavPath : "";
}

hxSndSinkKind hxSndEngineSink(hxSndEngine* e) {
  if (!e) return hxSndSinkNull;
  std::lock_guard<std::mutex> l(e->lock);
  return e->sink;
}

uint32_t hxSndRender(hxSndEngine* e, uint32_t frames, float* out) {
  if (!e) return 0;
  {
    std::lock_guard<std::mutex> l(e->lock);
    if (!e->initialized || e->sink != hxSndSinkCapture) return 0;
  }
  hxSndMix(e, out, frames);
  return frames;
}

uint64_t hxSndFramesMixed(hxSndEngine* e) {
  if (!e) return 0;
  std::lock_guard<std::mutex> l(e->lock);
  return e->framesMixed;
}

// ---------------------------------------------------------------------------------------------
// Engine

hxSndResult hxSndCreateEngine(hxSndEngine** out) {
  hxSndResult r = hxSndOk;
  if (!out) {
    r = hxSndErrorInvalidArg;
  } else {
    *out = nullptr;
    if (!hxSndShouldFail(hxSndFaultCreateEngine, &r)) {
      *out = new (std::nothrow) hxSndEngine;
      if (!*out) r = hxSndErrorOutOfMemory;
    }
  }
  hxSndLogCall("createEngine() = %d\n", r);
  return r;
}

hxSndResult hxSndInitialize(hxSndEngine* e) {
  hxSndResult r = hxSndOk;
  if (!e) {
    r = hxSndErrorInvalidArg;
  } else if (e->initialized) {
    r = hxSndErrorInvalidCall;
  } else if (!hxSndShouldFail(hxSndFaultInitialize, &r)) {
    SinkConfig config;
    {
      std::lock_guard<std::mutex> l(gSinkLock);
      config = gSink;
    }
    if (!config.set)
      if (const char* path = getenv("HX_SOUND_WAV")) config.wavPath = path;
    e->rate = config.rate;
    e->sink = config.kind;
    hxSndPrepareMixer(e);
    openWav(e, config.wavPath);
    if (e->sink == hxSndSinkDevice) {
      if (!openDevice(e, config.driver)) e->sink = hxSndSinkNull;
      // SDL keeps its error text per thread, in storage it frees only for the threads it starts;
      // the engine initialises sound on one of its own (a job worker), whose storage would be
      // left behind when the thread ends.
      SDL_TLSCleanup();
    }
    {
      std::lock_guard<std::mutex> l(e->lock);
      e->initialized = true;
    }
    if (e->sink == hxSndSinkNull) e->thread = std::thread(nullSinkLoop, e);
  }
  hxSndLogCall("initialize() = %d %s\n", r, e && r == hxSndOk ? sinkName(e->sink) : "-");
  return r;
}

hxSndResult hxSndGetDeviceDetails(hxSndEngine* e, uint32_t index, hxSndDeviceDetails* out) {
  hxSndResult r = hxSndOk;
  if (!e || !out || index != 0) {
    r = hxSndErrorInvalidArg;
  } else {
    std::lock_guard<std::mutex> l(e->lock);
    if (!e->initialized)
      r = hxSndErrorInvalidCall;
    else
      *out = hxSndDeviceDetails{hxSndChannelMaskStereo, 2, e->rate};
  }
  hxSndLogCall("getDeviceDetails(%u) = %d\n", index, r);
  return r;
}

hxSndResult hxSndStartEngine(hxSndEngine* e) {
  hxSndResult r = hxSndOk;
  if (!e) {
    r = hxSndErrorInvalidArg;
  } else if (!hxSndShouldFail(hxSndFaultStartEngine, &r)) {
    std::unique_lock<std::mutex> l(e->lock);
    if (!e->initialized) {
      r = hxSndErrorInvalidCall;
    } else if (!e->started) {
      e->started = true;
      e->clockBase = hxOsQueryCounter();
      e->clockFrames = 0;
      l.unlock();
      if (e->device) SDL_PauseAudioDevice(e->device, 0);
      e->wake.notify_all();
    }
  }
  hxSndLogCall("startEngine() = %d\n", r);
  return r;
}

void hxSndStopEngine(hxSndEngine* e) {
  if (e) {
    std::lock_guard<std::mutex> l(e->lock);
    e->started = false;
  }
  hxSndLogCall("stopEngine()\n");
}

void hxSndReleaseEngine(hxSndEngine* e) {
  hxSndLogCall("releaseEngine()\n");
  if (!e) return;
  // Stop every mixer first: no callback is in flight once they are gone.
  if (e->device) SDL_CloseAudioDevice(e->device);
  if (e->sdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (e->thread.joinable()) {
    {
      std::lock_guard<std::mutex> l(e->lock);
      e->quit = true;
    }
    e->wake.notify_all();
    e->thread.join();
  }
  hxSndFreeVoices(e);
  closeWav(e);
  delete e;
}
