// hxAudioBackend: the only code that talks to the sound device. Its handlers run on the audio
// thread (worker 1), one at a time, inside the manager's batches; start-up and shutdown run
// there too. Each handler takes (device record, mixer record, command), reads the game-side
// fields the command points at and writes device objects back into them. Sounds play from one
// shared buffer per sound through one source voice per emitter; music plays through one source
// voice per stream instance, fed in chunks of at most 64 KiB, three at a time.
//
// A device that does not start leaves the device record without an engine: the game runs
// silent, every handler returns at once, except that the create-voice handler writes the shared
// inert voice (no source voice, already ended), so one-shot emitters still finish. Every device
// call is checked; a refused object leaves its field null (a refused source voice: the inert
// voice). Memory: every back-end record on the back-end heap; the device and mixer records are
// the manager's.
#pragma once
#include "engine/audio/audio_command.h"
#include "platform/sound/sound.h"

#include <atomic>
#include <cstdint>

struct hxHeap;

constexpr uint32_t hxAudioSubmixGroups = 3;
constexpr uint32_t hxAudioRateClasses = 4;
// The input rate of each rate class; a source of any other rate goes to the last class.
constexpr uint32_t hxAudioRateClassRates[hxAudioRateClasses] = {11025, 22050, 44100, 44800};
constexpr float hxAudioNoConeAngle = 6.2831855f;  // an inner angle of 2 pi or more: no cone
constexpr float hxAudioMaxFrequencyRatio = 2.0f;
constexpr uint32_t hxAudioStreamChunkBytes = 65536;
constexpr uint32_t hxAudioStreamMaxQueued = 3;
constexpr uint32_t hxAudioStreamFormatBytes = 50;

struct hxAudioMixer {
  hxSndVoice* mastering;
  hxSndVoice* submix[hxAudioSubmixGroups][hxAudioRateClasses];  // group by group; null when refused
  hxSnd3D instance;
  hxSndListener listener;
};

struct hxAudioDevice {
  hxHeap* heap;  // the back-end heap
  hxAudioMixer* mixer;
  hxSndEngine* engine;  // null until start-up succeeds, and for good when it did not
};

// One per sound.
struct hxAudioBuffer {
  hxSndBuffer buffer;
  uint8_t format[hxSndFormatHeaderBytes];  // PCM wave format
  uint32_t rateClass;
  float distanceScaler;
  hxSndCone* cone;  // null: none
};

class hxSoundVoiceCallback;
class hxStreamVoiceCallback;

// One per emitter.
struct hxAudioVoice {
  hxSndEmitter emitter;
  hxSndVoice* source;              // null only in the inert voice
  hxSoundVoiceCallback* callback;  // null without the end callback
  float lastDoppler;
  float pitch;
  std::atomic<uint32_t> ended;  // set by the callback on the mixer thread
  uint32_t channels;
};

// One per music stream.
struct hxAudioStreamBuffer {
  const uint8_t* data;
  uint64_t dataSize;
  uint32_t rateClass;
  uint8_t format[hxAudioStreamFormatBytes];
};

// One per stream instance.
struct hxAudioStreamVoice {
  hxSndVoice* source;
  hxStreamVoiceCallback* callback;
  hxAudioStreamBuffer* buffer;
  uint32_t position;              // read position in bytes of the data
  std::atomic<uint32_t> queued;   // buffers submitted and not yet played out
  uint32_t loop;
  uint32_t endSubmitted;
  std::atomic<uint32_t> ended;    // set by the callback on the mixer thread
};

// The voice a create-voice handler writes when it makes none: it counts as ended, every other
// handler treats it as absent, and destroying it clears the field and frees nothing.
extern hxAudioVoice hxAudioInertVoice;

struct hxAudioBackend {
  // Start-up on the audio thread: engine, 3D calculation, mastering voice, the 12 submix voices,
  // engine started. On failure (logged once) the device record keeps a null engine.
  static void init(hxAudioDevice* device);
  // Stops the engine, destroys the submix and mastering voices and releases the engine with
  // every source voice still alive.
  static void shutdown(hxAudioDevice* device);

  static uint32_t rateClass(uint32_t sampleRate);
  // Queues chunks of the stream until three are queued or its end has been submitted.
  static void submitStreamBuffers(hxAudioDevice* device, hxAudioStreamVoice* voice);

  // The handlers.
  static void createSoundBuffer(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
  static void destroySoundBuffer(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
  static void createVoice(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
  static void destroyVoice(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
  static void setListener(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
  static void setMasterVolume(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
  static void update3D(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
  static void setPitch(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
  static void setVolume(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
  static void start(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
  static void stop(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
  static void createStream(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
  static void destroyStream(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
  static void createStreamVoice(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
  static void destroyStreamVoice(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
  static void startStream(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
  static void stopStream(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
  static void refillStream(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
  static void setStreamVolume(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);
};
