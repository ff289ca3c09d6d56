// The game-side audio records: sounds and their PCM, music streams, emitters and stream
// instances. The game side creates and frees them on the audio heap; each holds one field the
// audio thread writes with the address of its device object (null until the creating command
// has run and again after the destroying one). Records that both sides touch are freed only
// through the manager's deferred lists. The creating operations come with the caches and the
// emitters; the manager's release pass and shutdown free these records.
#pragma once
#include "engine/audio/audio_command.h"

#include <atomic>
#include <cstdint>

struct hxAudioEmitter;

// Part of a sound's cache key, compared bytewise.
struct hxAudioSoundParams {
  float distanceScale;  // the emitters are audible up to 8 x this distance
  float coneInner;      // radians; 2 pi or more: no cone
  float coneOuter;
  uint32_t flags;       // hxAudioSoundLoop
};
static_assert(sizeof(hxAudioSoundParams) == 16, "the parameters are 16 key bytes");
constexpr uint32_t hxAudioSoundLoop = 0x1;

// One block: this header, then byteCount bytes of interleaved PCM samples.
struct hxAudioPcm {
  uint32_t channels;
  uint32_t sampleRate;
  uint32_t bitsPerSample;
  uint32_t byteCount;
  uint32_t nameHash;  // FNV-1a of the file name alone

  static constexpr uint64_t kHeaderBytes = 20;
  uint8_t* samples() { return reinterpret_cast<uint8_t*>(this) + kHeaderBytes; }
};
static_assert(sizeof(hxAudioPcm) == hxAudioPcm::kHeaderBytes, "the samples follow the five words");

constexpr uint32_t hxAudioMaxEmittersPerSound = 512;

struct hxAudioSound {
  hxAudioSoundParams params;
  hxAudioBufferField buffer;  // the device buffer, written by the audio thread
  hxAudioPcm* pcm;
  uint32_t emitterCount;
  hxAudioEmitter* emitters[hxAudioMaxEmittersPerSound];  // in no particular order
  uint32_t key;                                          // its cache key
};

// A cached music file.
struct hxAudioStream {
  uint8_t* format;                 // a copy of the file's format block (at least 50 bytes)
  hxAudioStreamBufferField buffer;  // the device stream buffer, written by the audio thread
  uint8_t* data;                   // the encoded audio data
  uint32_t dataSize;
  uint32_t key;
};

// hxAudioEmitterFlag: the low 16 bits go to the source voice's creation flags.
constexpr uint32_t hxAudioEmitterFlagEndCallback = 0x10000;  // the voice's ended flag is set when its sound has played out
constexpr uint32_t hxAudioEmitterFlagTransient = 0x20000;    // released without end detection
constexpr uint32_t hxAudioEmitterTransientMask = 0x30000;

// One playing instance of a sound.
struct hxAudioEmitter {
  float transform[4][4];  // row vectors: x, y, z axes, position
  float velocity[3];
  float volume;
  float pitch;  // frequency ratio
  float lastVolume;
  float lastPitch;
  float audibleDistanceSq;  // (8 x the sound's distance scale)^2
  uint32_t playing;         // a start was queued and no stop since
  uint32_t enabled;         // set by the owner
  uint32_t flags;           // hxAudioEmitterFlag bits
  uint16_t priority;        // higher wins, unsigned
  uint32_t group;           // submix group 0-2
  hxAudioSound* sound;
  hxAudioVoiceField voice;  // the device voice, written by the audio thread
};

// One playing instance of a music stream, created and freed by the game's music code.
struct hxAudioStreamInstance {
  hxAudioStream* stream;
  hxAudioStreamVoiceField voice;  // the device stream voice, written by the audio thread
  uint32_t playing;
};
