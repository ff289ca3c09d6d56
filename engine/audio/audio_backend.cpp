/*
 * Executes audio commands against the sound engine. Each handler reads its arguments from the
 * command, creates or drives engine voices, and publishes the records it allocates on the back-end
 * heap through atomic fields with release stores, which the readers load with acquire. init leaves
 * device->engine null on any failure, and every handler that needs the engine then returns at
 * once, so on a silent device the commands do nothing. Sound voices send to a submix per group and
 * rate class. Stream voices play a data block in chunks, with a queue count that
 * submitStreamBuffers raises and the buffer-end callback lowers.
 */
#include "engine/audio/audio_backend.h"

#include "engine/audio/audio_records.h"

#include "engine/core/heap.h"
#include "engine/core/log.h"

#include <cstring>
#include <new>

// The voice callbacks: 16-byte records {operation table, the voice} on the back-end heap, never
// destroyed through their table (the heap frees them).
class hxSoundVoiceCallback final : public hxSndVoiceCallback {
 public:
  explicit hxSoundVoiceCallback(hxAudioVoice* voice) : voice_(voice) {}
  void onPassStart(uint32_t) override {}
  void onPassEnd() override {}
  // Sets ended with a release store from the engine's callback; every other callback does nothing.
  void onStreamEnd() override { voice_->ended.store(1, std::memory_order_release); }
  void onBufferStart(void*) override {}
  void onBufferEnd(void*) override {}
  void onLoopEnd(void*) override {}
  void onVoiceError(void*, hxSndResult) override {}

 private:
  hxAudioVoice* voice_;
};

class hxStreamVoiceCallback final : public hxSndVoiceCallback {
 public:
  explicit hxStreamVoiceCallback(hxAudioStreamVoice* voice) : voice_(voice) {}
  void onPassStart(uint32_t) override {}
  void onPassEnd() override {}
  void onStreamEnd() override { voice_->ended.store(1, std::memory_order_release); }
  void onBufferStart(void*) override {}
  // Each finished chunk lowers the queue count, which makes room for submitStreamBuffers to queue
  // another.
  void onBufferEnd(void*) override { voice_->queued.fetch_sub(1, std::memory_order_acq_rel); }
  void onLoopEnd(void*) override {}
  void onVoiceError(void*, hxSndResult) override {}

 private:
  hxAudioStreamVoice* voice_;
};

static_assert(sizeof(hxSoundVoiceCallback) == 16 && sizeof(hxStreamVoiceCallback) == 16,
              "callback objects are {table, voice}");

// A placeholder stored in a voice field when no real voice could be made, so the field is never
// null after createVoice. liveVoice and destroyVoice recognise it by address, and never drive or
// free it.
hxAudioVoice hxAudioInertVoice{{}, nullptr, nullptr, 1.0f, 1.0f, {1}, 0};

namespace {

// The 3D calculation returns the output matrix and the Doppler factor that update3D applies.
constexpr uint32_t kCalculateFlags = hxSnd3DCalculateMatrix | hxSnd3DCalculateDoppler;  // 0x21
constexpr uint32_t kNoPitch = hxSndVoiceNoPitch;
// Only the low 16 bits of an emitter's flags reach the creation of the source voice.
constexpr uint32_t kSourceFlagsMask = 0xFFFF;

// Little-endian access to the wave format bytes, whatever the host's byte order: {0x02, 0x00}
// reads as 2.
uint16_t readU16(const uint8_t* bytes) { return uint16_t(bytes[0] | (bytes[1] << 8)); }
uint32_t readU32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}
void writeU16(uint8_t* bytes, uint32_t v) {
  bytes[0] = uint8_t(v);
  bytes[1] = uint8_t(v >> 8);
}
void writeU32(uint8_t* bytes, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(v >> (8 * i));
}

// The vector with its z negated: the game's frame is right-handed, the device's left-handed.
hxSndVector flipZ(const float v[3]) { return {v[0], v[1], -v[2]}; }

// Logs the call's name and its result code and returns true on failure, so each call site can test
// and log in one expression.
bool failed(hxSndResult r, const char* what) {
  if (hxSndSucceeded(r)) return false;
  hxLogStub("audio: %s failed (0x%08x)\n", what, uint32_t(r));
  return true;
}

// The live voice behind a field: null when the device is silent, the field is empty or it holds
// the inert voice.
hxAudioVoice* liveVoice(const hxAudioDevice* device, hxAudioVoiceField* field) {
  if (!device->engine || !field) return nullptr;
  // The acquire load pairs with createVoice's release store, so the contents of the record are
  // visible.
  hxAudioVoice* voice = field->load(std::memory_order_acquire);
  return voice == &hxAudioInertVoice ? nullptr : voice;
}

hxAudioStreamVoice* liveStreamVoice(const hxAudioDevice* device, hxAudioStreamVoiceField* field) {
  if (!device->engine || !field) return nullptr;
  // Stream fields have no inert placeholder; an empty field is null.
  return field->load(std::memory_order_acquire);
}

template <typename T>
T* allocRecord(hxAudioDevice* device, uint64_t bytes = sizeof(T)) {
  // Logs and returns null on failure, and each caller then frees what it had already taken.
  void* block = hxAlloc(device->heap, bytes);
  if (!block) hxLogStub("audio: the back-end heap is out of memory for %llu bytes\n", (unsigned long long)bytes);
  return static_cast<T*>(block);
}

void shutdownVoices(hxAudioDevice* device) {
  hxAudioMixer* mixer = device->mixer;
  for (uint32_t rate = 0; rate < hxAudioRateClasses; ++rate) {
    for (uint32_t group = 0; group < hxAudioSubmixGroups; ++group) {
      hxSndVoice*& submix = mixer->submix[group][rate];
      // Refused while a source still sends to it; the engine's release takes it then.
      if (submix) failed(hxSndDestroyVoice(submix), "destroying a submix voice");
      // Each field is cleared whatever the result, so shutdown never retries it.
      submix = nullptr;
    }
  }
  // The mastering voice goes last, after every submix.
  if (mixer->mastering) failed(hxSndDestroyVoice(mixer->mastering), "destroying the mastering voice");
  mixer->mastering = nullptr;
}

void releaseEngine(hxAudioDevice* device, hxSndEngine* engine) {
  hxAudioMixer* mixer = device->mixer;
  // Forgets the voice pointers without destroying them, then releases the engine; this runs when
  // init fails and at shutdown.
  for (auto& group : mixer->submix)
    for (hxSndVoice*& submix : group) submix = nullptr;
  mixer->mastering = nullptr;
  hxSndReleaseEngine(engine);
}

// A voice of the buffer, or null (logged) when none could be made.
hxAudioVoice* createSourceVoice(hxAudioDevice* device, hxAudioBuffer* buffer, uint32_t group, uint32_t flags) {
  // The steps run in order: the group and submix checks, the voice record, an end callback only
  // when the emitter asks for one, an azimuth array for more than one channel, the source voice,
  // then the buffer. Each failure frees what was taken before it.
  if (group >= hxAudioSubmixGroups) {
    hxLogStub("audio: submix group %u does not exist; the emitter gets no voice\n", group);
    return nullptr;
  }
  hxSndVoice* submix = device->mixer->submix[group][buffer->rateClass];
  if (!submix) {
    hxLogStub("audio: the submix voice of group %u, class %u is missing; the emitter gets no voice\n", group,
              buffer->rateClass);
    return nullptr;
  }
  hxAudioVoice* voice = allocRecord<hxAudioVoice>(device);
  if (!voice) return nullptr;
  hxSoundVoiceCallback* callback = nullptr;
  if (flags & hxAudioEmitterFlagEndCallback) {
    void* block = allocRecord<hxSoundVoiceCallback>(device);
    if (!block) {
      hxFree(device->heap, voice);
      return nullptr;
    }
    callback = new (block) hxSoundVoiceCallback(voice);
  }
  // The channel count sits at offset 2 of the format bytes that createSoundBuffer wrote.
  const uint32_t channels = readU16(buffer->format + 2);
  float* azimuths = nullptr;
  // A mono voice has no azimuth array; the pointer stays null.
  if (channels > 1) {
    azimuths = allocRecord<float>(device, sizeof(float) * channels);
    if (!azimuths) {
      hxFree(device->heap, callback);
      hxFree(device->heap, voice);
      return nullptr;
    }
    for (uint32_t i = 0; i < channels; ++i) azimuths[i] = 0.0f;
  }
  // The voice sends only to the submix of its group and of its buffer's rate class.
  const hxSndSend send{0, submix};
  const hxSndSends sends{1, &send};
  hxSndVoice* source = nullptr;
  bool made = !failed(hxSndCreateSourceVoice(device->engine, &source, buffer->format, sizeof(buffer->format),
                                             flags & kSourceFlagsMask, hxAudioMaxFrequencyRatio, callback, &sends),
                      "creating a source voice");
  // A refused buffer destroys the new source before the records are freed.
  if (made && failed(hxSndSubmitSourceBuffer(source, &buffer->buffer), "submitting a sound's buffer")) {
    hxSndDestroyVoice(source);
    made = false;
  }
  if (!made) {
    hxFree(device->heap, azimuths);
    hxFree(device->heap, callback);
    hxFree(device->heap, voice);
    return nullptr;
  }
  hxSndEmitter& emitter = voice->emitter;
  emitter.cone = buffer->cone;
  emitter.front = {0.0f, 0.0f, 1.0f};
  emitter.top = {0.0f, 1.0f, 0.0f};
  emitter.position = {0.0f, 0.0f, 0.0f};
  emitter.velocity = {0.0f, 0.0f, 0.0f};
  emitter.channelCount = channels;
  emitter.channelAzimuths = azimuths;
  emitter.curveDistanceScaler = buffer->distanceScaler;
  // Group 0, the submix that stream voices also use, gets no Doppler shift.
  emitter.dopplerScaler = group == 0 ? 0.0f : 1.0f;
  voice->source = source;
  voice->callback = callback;
  // Doppler and pitch start at 1, so a setPitch before any update3D multiplies by 1.
  voice->lastDoppler = 1.0f;
  voice->pitch = 1.0f;
  voice->ended.store(0, std::memory_order_relaxed);
  voice->channels = channels;
  return voice;
}

}  // namespace

// Looks for an exact match among every class but the last. Any other rate, the last class's own
// rate included, lands in the last class.
uint32_t hxAudioBackend::rateClass(uint32_t sampleRate) {
  for (uint32_t i = 0; i + 1 < hxAudioRateClasses; ++i)
    if (sampleRate == hxAudioRateClassRates[i]) return i;
  return hxAudioRateClasses - 1;
}

void hxAudioBackend::init(hxAudioDevice* device) {
  // The device's threading model needs no per-thread set-up here; this is where it would go.
  hxAudioMixer* mixer = device->mixer;
  // The engine is published only at the end, so every handler sees null until the whole set-up has
  // succeeded.
  device->engine = nullptr;
  hxSndEngine* engine = nullptr;
  if (failed(hxSndCreateEngine(&engine), "creating the sound engine")) {
    hxLogStub("audio: no sound device; the game runs silent\n");
    return;
  }
  hxSndDeviceDetails details{};
  // Each step runs only if the one before it succeeded, and the first failure releases the engine
  // and leaves the game silent.
  const bool up = !failed(hxSndInitialize(engine), "initialising the sound engine") &&
                  !failed(hxSndGetDeviceDetails(engine, 0, &details), "reading the output format") &&
                  !failed(hxSnd3DInitialize(details.channelMask, hxSndSpeedOfSound, &mixer->instance),
                          "initialising the 3D calculation") &&
                  !failed(hxSndCreateMasteringVoice(engine, &mixer->mastering, 0, 0), "creating the mastering voice");
  if (!up) {
    releaseEngine(device, engine);
    hxLogStub("audio: no sound device; the game runs silent\n");
    return;
  }
  for (uint32_t rate = 0; rate < hxAudioRateClasses; ++rate) {
    for (uint32_t group = 0; group < hxAudioSubmixGroups; ++group) {
      hxSndVoice*& submix = mixer->submix[group][rate];
      submix = nullptr;
      // Creates a two-channel submix at the class's rate. A failed one stays null, and later it
      // refuses only voices of its own group and class.
      if (failed(hxSndCreateSubmixVoice(engine, &submix, 2, hxAudioRateClassRates[rate], nullptr),
                 "creating a submix voice"))
        submix = nullptr;
    }
  }
  // A stopped engine would never play a sound out, so one-shot emitters would never finish.
  if (failed(hxSndStartEngine(engine), "starting the sound engine")) {
    releaseEngine(device, engine);
    hxLogStub("audio: no sound device; the game runs silent\n");
    return;
  }
  device->engine = engine;
}

void hxAudioBackend::shutdown(hxAudioDevice* device) {
  hxSndEngine* engine = device->engine;
  if (!engine) return;
  // Stops the engine before destroying the submixes and then the mastering voice.
  hxSndStopEngine(engine);
  shutdownVoices(device);
  // Source voices still alive go with the engine.
  releaseEngine(device, engine);
  device->engine = nullptr;
}

void hxAudioBackend::createSoundBuffer(hxAudioDevice* device, hxAudioMixer*, const hxAudioCommand* command) {
  const auto args = hxAudioCommandArgs<hxAudioCreateSoundBufferArgs>(command);
  // A silent device, or no result field, does nothing, and the field stays as it was.
  if (!device->engine || !args.buffer) return;
  // The 3D calculation's level matrix holds two source channels.
  if (args.channels == 0 || args.channels > 2) {
    hxLogStub("audio: a sound of %u channels is refused\n", args.channels);
    return;
  }
  // Bytes per frame: 2 channels of 16 bits give 4, and at 44100 Hz that is 4 × 44100 = 176400
  // bytes a second. The checks keep these values within their 16-bit and 32-bit format fields.
  const uint64_t blockAlign = uint64_t(args.channels) * args.bitsPerSample / 8;
  if (args.byteCount > UINT32_MAX || args.bitsPerSample > 0xFFFF || blockAlign > 0xFFFF ||
      blockAlign * args.sampleRate > UINT32_MAX) {
    hxLogStub("audio: a sound of %llu bytes, %u bits at %u Hz is refused\n", (unsigned long long)args.byteCount,
              args.bitsPerSample, args.sampleRate);
    return;
  }
  hxAudioBuffer* buffer = allocRecord<hxAudioBuffer>(device);
  if (!buffer) return;
  hxSndCone* cone = nullptr;
  // A cone is made only for an inner angle below hxAudioNoConeAngle; otherwise the emitters get
  // none.
  if (args.coneInner < hxAudioNoConeAngle) {
    cone = allocRecord<hxSndCone>(device);
    if (!cone) {
      hxFree(device->heap, buffer);
      return;
    }
    *cone = {args.coneInner, args.coneOuter, 1.0f, 0.0f};
  }
  // The whole sound is one buffer marked end of stream, which loops forever when asked.
  buffer->buffer = {hxSndEndOfStream, uint32_t(args.byteCount), args.samples, 0, 0, 0, 0,
                    args.loop ? hxSndLoopInfinite : 0, nullptr};
  // Format bytes: the tag at 0, channels at 2, rate at 4, bytes a second at 8, block alignment at
  // 12, bits at 14, and an extra size of 0 at 16.
  writeU16(buffer->format + 0, hxSndFormatPcm);
  writeU16(buffer->format + 2, args.channels);
  writeU32(buffer->format + 4, args.sampleRate);
  writeU32(buffer->format + 8, uint32_t(blockAlign * args.sampleRate));
  writeU16(buffer->format + 12, uint32_t(blockAlign));
  writeU16(buffer->format + 14, args.bitsPerSample);
  writeU16(buffer->format + 16, 0);
  buffer->rateClass = rateClass(args.sampleRate);
  buffer->distanceScaler = args.distanceScale;
  buffer->cone = cone;
  args.buffer->store(buffer, std::memory_order_release);
}

void hxAudioBackend::destroySoundBuffer(hxAudioDevice* device, hxAudioMixer*, const hxAudioCommand* command) {
  const auto args = hxAudioCommandArgs<hxAudioDestroySoundBufferArgs>(command);
  if (!args.buffer) return;
  hxAudioBuffer* buffer = args.buffer->load(std::memory_order_acquire);
  if (!buffer) return;
  hxFree(device->heap, buffer->cone);
  hxFree(device->heap, buffer);
  args.buffer->store(nullptr, std::memory_order_release);
}

void hxAudioBackend::createVoice(hxAudioDevice* device, hxAudioMixer*, const hxAudioCommand* command) {
  const auto args = hxAudioCommandArgs<hxAudioCreateVoiceArgs>(command);
  if (!args.voice) return;
  hxAudioVoice* voice = nullptr;
  hxAudioBuffer* buffer = args.buffer ? args.buffer->load(std::memory_order_acquire) : nullptr;
  if (device->engine && buffer) voice = createSourceVoice(device, buffer, args.group, args.flags);
  // Always stores a value, a real voice or the inert one, and never null, even without an engine
  // or a buffer.
  args.voice->store(voice ? voice : &hxAudioInertVoice, std::memory_order_release);
}

void hxAudioBackend::destroyVoice(hxAudioDevice* device, hxAudioMixer*, const hxAudioCommand* command) {
  const auto args = hxAudioCommandArgs<hxAudioVoiceArgs>(command);
  if (!args.voice) return;
  hxAudioVoice* voice = args.voice->load(std::memory_order_acquire);
  if (!voice) return;
  // The inert voice is shared and never freed; only its field is cleared.
  if (voice != &hxAudioInertVoice) {
    // Returns once the mixer is out of the voice's callbacks, so the callback may be freed.
    failed(hxSndDestroyVoice(voice->source), "destroying a source voice");
    hxFree(device->heap, const_cast<float*>(voice->emitter.channelAzimuths));
    hxFree(device->heap, voice->callback);
    hxFree(device->heap, voice);
  }
  // The emitter is freed once this field is clear, the inert voice's too.
  args.voice->store(nullptr, std::memory_order_release);
}

void hxAudioBackend::setListener(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command) {
  if (!device->engine) return;
  const auto args = hxAudioCommandArgs<hxAudioSetListenerArgs>(command);
  // The listener, with z flipped, is read by every later update3D.
  mixer->listener.front = flipZ(args.front);
  mixer->listener.top = flipZ(args.up);
  mixer->listener.position = flipZ(args.position);
  mixer->listener.velocity = flipZ(args.velocity);
}

void hxAudioBackend::setMasterVolume(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command) {
  if (!device->engine || !mixer->mastering) return;
  const auto args = hxAudioCommandArgs<hxAudioSetMasterVolumeArgs>(command);
  failed(hxSndSetVolume(mixer->mastering, args.volume), "setting the master volume");
}

void hxAudioBackend::update3D(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command) {
  const auto args = hxAudioCommandArgs<hxAudioUpdate3DArgs>(command);
  hxAudioVoice* voice = liveVoice(device, args.voice);
  if (!voice) return;
  voice->emitter.front = flipZ(args.front);
  voice->emitter.top = flipZ(args.up);
  voice->emitter.position = flipZ(args.position);
  voice->emitter.velocity = flipZ(args.velocity);
  // Holds up to 2 source channels by 2 output channels, the most that createSoundBuffer and
  // createStream let through.
  float matrix[4] = {};
  hxSndDspSettings dsp{matrix, voice->channels, 2, 1.0f};
  if (failed(hxSnd3DCalculate(&mixer->instance, &mixer->listener, &voice->emitter, kCalculateFlags, &dsp),
             "the 3D calculation"))
    return;
  // The frequency ratio is Doppler times pitch: a Doppler of 1.05 and a pitch of 0.8 give 0.84.
  // The Doppler factor is kept so that setPitch can apply a new pitch against it.
  failed(hxSndSetFrequencyRatio(voice->source, dsp.dopplerFactor * voice->pitch), "setting a frequency ratio");
  failed(hxSndSetOutputMatrix(voice->source, nullptr, voice->channels, 2, matrix), "setting an output matrix");
  voice->lastDoppler = dsp.dopplerFactor;
}

void hxAudioBackend::setPitch(hxAudioDevice* device, hxAudioMixer*, const hxAudioCommand* command) {
  const auto args = hxAudioCommandArgs<hxAudioVoiceValueArgs>(command);
  hxAudioVoice* voice = liveVoice(device, args.voice);
  if (!voice) return;
  // Applies the new pitch against the last Doppler factor, without a new 3D calculation.
  failed(hxSndSetFrequencyRatio(voice->source, args.value * voice->lastDoppler), "setting a frequency ratio");
  voice->pitch = args.value;
}

void hxAudioBackend::setVolume(hxAudioDevice* device, hxAudioMixer*, const hxAudioCommand* command) {
  const auto args = hxAudioCommandArgs<hxAudioVoiceValueArgs>(command);
  hxAudioVoice* voice = liveVoice(device, args.voice);
  if (voice) failed(hxSndSetVolume(voice->source, args.value), "setting a voice's volume");
}

void hxAudioBackend::start(hxAudioDevice* device, hxAudioMixer*, const hxAudioCommand* command) {
  hxAudioVoice* voice = liveVoice(device, hxAudioCommandArgs<hxAudioVoiceArgs>(command).voice);
  if (voice) failed(hxSndStart(voice->source), "starting a voice");
}

void hxAudioBackend::stop(hxAudioDevice* device, hxAudioMixer*, const hxAudioCommand* command) {
  hxAudioVoice* voice = liveVoice(device, hxAudioCommandArgs<hxAudioVoiceArgs>(command).voice);
  if (voice) failed(hxSndStop(voice->source), "stopping a voice");
}

void hxAudioBackend::createStream(hxAudioDevice* device, hxAudioMixer*, const hxAudioCommand* command) {
  const auto args = hxAudioCommandArgs<hxAudioCreateStreamArgs>(command);
  if (!device->engine || !args.stream || !args.format) return;
  const uint32_t channels = readU16(args.format + 2);
  const uint32_t blockAlign = readU16(args.format + 12);
  // Chunks are whole blocks of the data, and the level matrix holds two source channels.
  if (channels == 0 || channels > 2 || blockAlign == 0 || args.dataSize == 0 || args.dataSize > UINT32_MAX) {
    hxLogStub("audio: a stream of %u channels, block alignment %u and %llu bytes is refused\n", channels, blockAlign,
              (unsigned long long)args.dataSize);
    return;
  }
  hxAudioStreamBuffer* buffer = allocRecord<hxAudioStreamBuffer>(device);
  if (!buffer) return;
  // Only the pointer is kept, so the data must stay valid while any voice plays the stream.
  buffer->data = args.data;
  buffer->dataSize = args.dataSize;
  // The rate class comes from the sample rate at offset 4 of the format.
  buffer->rateClass = rateClass(readU32(args.format + 4));
  std::memcpy(buffer->format, args.format, hxAudioStreamFormatBytes);
  args.stream->store(buffer, std::memory_order_release);
}

void hxAudioBackend::destroyStream(hxAudioDevice* device, hxAudioMixer*, const hxAudioCommand* command) {
  const auto args = hxAudioCommandArgs<hxAudioDestroyStreamArgs>(command);
  if (!args.stream) return;
  hxAudioStreamBuffer* buffer = args.stream->load(std::memory_order_acquire);
  if (!buffer) return;
  // Only the stream record is freed here; the data it points to is left alone.
  hxFree(device->heap, buffer);
  args.stream->store(nullptr, std::memory_order_release);
}

void hxAudioBackend::createStreamVoice(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command) {
  const auto args = hxAudioCommandArgs<hxAudioCreateStreamVoiceArgs>(command);
  if (!device->engine || !args.stream || !args.voice) return;
  hxAudioStreamBuffer* buffer = args.stream->load(std::memory_order_acquire);
  if (!buffer) return;
  // Streams always play through the group 0 submix.
  hxSndVoice* submix = mixer->submix[0][buffer->rateClass];
  if (!submix) {
    hxLogStub("audio: the music submix voice of class %u is missing; the stream gets no voice\n", buffer->rateClass);
    return;
  }
  hxAudioStreamVoice* voice = allocRecord<hxAudioStreamVoice>(device);
  // The callback is always made, because the queue count depends on its buffer-end calls.
  void* block = voice ? allocRecord<hxStreamVoiceCallback>(device) : nullptr;
  if (!block) {
    hxFree(device->heap, voice);
    return;
  }
  hxStreamVoiceCallback* callback = new (block) hxStreamVoiceCallback(voice);
  const hxSndSend send{0, submix};
  const hxSndSends sends{1, &send};
  hxSndVoice* source = nullptr;
  if (failed(hxSndCreateSourceVoice(device->engine, &source, buffer->format, hxAudioStreamFormatBytes, kNoPitch,
                                    hxAudioMaxFrequencyRatio, callback, &sends),
             "creating a stream voice")) {
    hxFree(device->heap, callback);
    hxFree(device->heap, voice);
    return;
  }
  voice->source = source;
  voice->callback = callback;
  voice->buffer = buffer;
  voice->position = 0;
  voice->queued.store(0, std::memory_order_relaxed);
  voice->loop = args.loop;
  voice->endSubmitted = 0;
  voice->ended.store(0, std::memory_order_relaxed);
  // The first chunks are queued before the voice is published.
  submitStreamBuffers(device, voice);
  args.voice->store(voice, std::memory_order_release);
}

void hxAudioBackend::submitStreamBuffers(hxAudioDevice*, hxAudioStreamVoice* voice) {
  const hxAudioStreamBuffer* stream = voice->buffer;
  const uint32_t blockAlign = readU16(stream->format + 12);
  // The largest whole number of blocks that fits in a chunk: a chunk size of 1000 with block
  // alignment 6 gives 996.
  const uint32_t chunk = hxAudioStreamChunkBytes - hxAudioStreamChunkBytes % blockAlign;
  // Fills until the end has been queued or the queue is full.
  while (!voice->endSubmitted && voice->queued.load(std::memory_order_acquire) < hxAudioStreamMaxQueued) {
    const uint64_t left = stream->dataSize - voice->position;
    const uint32_t n = uint32_t(left < chunk ? left : chunk);
    // Only a stream that does not loop marks its last chunk as the end. A looping one wraps its
    // position to 0 and keeps going.
    const bool end = voice->position + uint64_t(n) >= stream->dataSize && !voice->loop;
    const hxSndBuffer buffer{end ? hxSndEndOfStream : 0, n, stream->data + voice->position, 0, 0, 0, 0, 0, nullptr};
    // Counted before the submission: its buffer end may come on the mixer thread before the
    // submission returns.
    voice->queued.fetch_add(1, std::memory_order_acq_rel);
    if (failed(hxSndSubmitSourceBuffer(voice->source, &buffer), "submitting a stream chunk")) {
      // A refused chunk undoes its count and stops, and the next refill tries again from the same
      // position.
      voice->queued.fetch_sub(1, std::memory_order_acq_rel);
      return;
    }
    voice->position += n;
    if (voice->position >= stream->dataSize) voice->position = 0;
    voice->endSubmitted = end ? 1 : 0;
  }
}

void hxAudioBackend::destroyStreamVoice(hxAudioDevice* device, hxAudioMixer*, const hxAudioCommand* command) {
  const auto args = hxAudioCommandArgs<hxAudioStreamVoiceArgs>(command);
  if (!args.voice) return;
  hxAudioStreamVoice* voice = args.voice->load(std::memory_order_acquire);
  if (!voice) return;
  // The stream record is not freed here; destroyStream frees it.
  failed(hxSndDestroyVoice(voice->source), "destroying a stream voice");
  hxFree(device->heap, voice->callback);
  hxFree(device->heap, voice);
  args.voice->store(nullptr, std::memory_order_release);
}

void hxAudioBackend::startStream(hxAudioDevice* device, hxAudioMixer*, const hxAudioCommand* command) {
  hxAudioStreamVoice* voice = liveStreamVoice(device, hxAudioCommandArgs<hxAudioStreamVoiceArgs>(command).voice);
  if (voice) failed(hxSndStart(voice->source), "starting a stream voice");
}

void hxAudioBackend::stopStream(hxAudioDevice* device, hxAudioMixer*, const hxAudioCommand* command) {
  hxAudioStreamVoice* voice = liveStreamVoice(device, hxAudioCommandArgs<hxAudioStreamVoiceArgs>(command).voice);
  if (!voice) return;
  failed(hxSndStop(voice->source), "stopping a stream voice");
  failed(hxSndFlushSourceBuffers(voice->source), "flushing a stream voice");
  // The next start plays from the beginning, a stream that had submitted its end included.
  voice->position = 0;
  voice->endSubmitted = 0;
}

void hxAudioBackend::refillStream(hxAudioDevice* device, hxAudioMixer*, const hxAudioCommand* command) {
  hxAudioStreamVoice* voice = liveStreamVoice(device, hxAudioCommandArgs<hxAudioStreamVoiceArgs>(command).voice);
  // Tops the queue back up, and does nothing once the end has been submitted.
  if (voice) submitStreamBuffers(device, voice);
}

void hxAudioBackend::setStreamVolume(hxAudioDevice* device, hxAudioMixer*, const hxAudioCommand* command) {
  const auto args = hxAudioCommandArgs<hxAudioStreamVoiceValueArgs>(command);
  hxAudioStreamVoice* voice = liveStreamVoice(device, args.voice);
  if (voice) failed(hxSndSetVolume(voice->source, args.value), "setting a stream's volume");
}
