// hxAudioCommand: one device operation queued by the game side and run by a handler on the audio
// thread. 64 bytes, copied whole: the arguments in bytes 0-55 (each command's argument record
// below, shared by the side that queues it and the handler), the handler in bytes 56-63. A
// command carries the addresses of the game-side fields the audio thread reads and writes, never
// their values, so it may be queued before the command that fills the field has run.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

struct hxAudioDevice;
struct hxAudioMixer;
struct hxAudioBuffer;
struct hxAudioVoice;
struct hxAudioStreamBuffer;
struct hxAudioStreamVoice;
struct hxAudioCommand;

// Runs on the audio thread with the two records of the back end.
typedef void (*hxAudioHandler)(hxAudioDevice* device, hxAudioMixer* mixer, const hxAudioCommand* command);

struct hxAudioCommand {
  alignas(8) uint8_t args[56];
  hxAudioHandler handler;
};
static_assert(sizeof(hxAudioCommand) == 64, "a command is 64 bytes");
static_assert(offsetof(hxAudioCommand, handler) == 56, "the handler sits in bytes 56-63");

// The device fields of the game-side records: written by the audio thread (release), read by
// the game side (acquire).
typedef std::atomic<hxAudioBuffer*> hxAudioBufferField;
typedef std::atomic<hxAudioVoice*> hxAudioVoiceField;
typedef std::atomic<hxAudioStreamBuffer*> hxAudioStreamBufferField;
typedef std::atomic<hxAudioStreamVoice*> hxAudioStreamVoiceField;

// ---- argument records, in the order of their handlers

struct hxAudioCreateSoundBufferArgs {
  const uint8_t* samples;
  uint64_t byteCount;
  uint32_t channels;
  uint32_t sampleRate;
  uint32_t bitsPerSample;
  uint32_t loop;  // 0 or 1
  float distanceScale;
  float coneInner;
  float coneOuter;
  hxAudioBufferField* buffer;
};
struct hxAudioDestroySoundBufferArgs {
  hxAudioBufferField* buffer;
};
struct hxAudioCreateVoiceArgs {
  hxAudioBufferField* buffer;
  uint32_t group;  // submix group 0-2
  uint32_t flags;  // hxAudioEmitterFlag bits
  hxAudioVoiceField* voice;
};
struct hxAudioVoiceArgs {  // destroyVoice, start, stop
  hxAudioVoiceField* voice;
};
struct hxAudioSetListenerArgs {
  float position[3];
  float up[3];
  float front[3];
  float velocity[3];
};
struct hxAudioSetMasterVolumeArgs {
  float volume;
};
struct hxAudioUpdate3DArgs {
  float position[3];
  float up[3];
  float front[3];
  float velocity[3];
  hxAudioVoiceField* voice;
};
struct hxAudioVoiceValueArgs {  // setPitch, setVolume
  hxAudioVoiceField* voice;
  float value;
};
struct hxAudioCreateStreamArgs {
  const uint8_t* data;
  uint64_t dataSize;
  const uint8_t* format;  // the stream's format block, at least 50 bytes
  hxAudioStreamBufferField* stream;
};
struct hxAudioDestroyStreamArgs {
  hxAudioStreamBufferField* stream;
};
struct hxAudioCreateStreamVoiceArgs {
  hxAudioStreamBufferField* stream;
  uint32_t loop;
  hxAudioStreamVoiceField* voice;
};
struct hxAudioStreamVoiceArgs {  // destroyStreamVoice, startStream, stopStream, refillStream
  hxAudioStreamVoiceField* voice;
};
struct hxAudioStreamVoiceValueArgs {  // setStreamVolume
  hxAudioStreamVoiceField* voice;
  float value;
};

// A command of handler with args in its first bytes; the rest of the argument bytes stay unset.
template <typename A>
inline hxAudioCommand hxAudioMakeCommand(hxAudioHandler handler, const A& args) {
  static_assert(sizeof(A) <= 56 && std::is_trivially_copyable_v<A>, "arguments fit in bytes 0-55");
  hxAudioCommand command;
  std::memcpy(command.args, &args, sizeof(A));
  command.handler = handler;
  return command;
}

template <typename A>
inline A hxAudioCommandArgs(const hxAudioCommand* command) {
  static_assert(sizeof(A) <= 56 && std::is_trivially_copyable_v<A>, "arguments fit in bytes 0-55");
  A args;
  std::memcpy(&args, command->args, sizeof(A));
  return args;
}
