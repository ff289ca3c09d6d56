// The sound and music caches of hxAudioManager and the music instances built on them.
#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_files.h"
#include "engine/audio/audio_manager.h"
#include "engine/audio/audio_records.h"
#include "engine/core/asset_file.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"

#include <cstring>
#include <new>

namespace {

constexpr uint64_t kSoundKeyBytes = 1024;  // the name, then the 16 parameter bytes
constexpr uint64_t kSoundNameMax = kSoundKeyBytes - sizeof(hxAudioSoundParams);
constexpr char kStreamSuffix[] = "_win";
constexpr uint64_t kStreamNameBytes = 256;  // the name, the suffix and a NUL
constexpr uint64_t kStreamNameMax = kStreamNameBytes - (sizeof(kStreamSuffix) - 1) - 1;

uint32_t hashBytes(uint32_t hash, const void* bytes, uint64_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (uint64_t i = 0; i < count; ++i) hash = hxFnv1aStepSigned(hash, p[i]);
  return hash;
}

// The first node of the bucket whose key is equal: names are not compared.
template <typename Map>
auto* findNode(Map& map, uint32_t key) {
  for (auto* node = map.bucket(key).head; node; node = node->next)
    if (node->payload.key == key) return node;
  return decltype(map.bucket(key).head)(nullptr);
}

// Drops one reference of record, found by its key in map; true when that was its last (its node
// is then unlinked and freed). A record not in the cache is refused (logged).
template <typename Map, typename Node, typename T>
bool dropReference(Map& map, T* Node::*field, T* record, const char* what) {
  auto* node = record ? findNode(map, record->key) : nullptr;
  if (!node || node->payload.*field != record) {
    hxLogStub("audio: %s that is not cached is not released\n", what);
    return false;
  }
  if (--node->payload.references > 0) return false;
  map.bucket(record->key).unlink(node);
  --map.count;
  return true;
}

}  // namespace

uint32_t hxAudioSoundKey(const char* name, uint64_t length, const hxAudioSoundParams& params) {
  return hashBytes(hashBytes(hxFnv1aBasis, name, length), &params, sizeof(params));
}

hxAudioSound* hxAudioManager::loadSound(const char* name, const hxAudioSoundParams& params) {
  if (!name) {
    hxLogStub("audio: a sound without a name is refused\n");
    return nullptr;
  }
  const uint64_t length = std::strlen(name);
  if (length > kSoundNameMax) {
    hxLogStub("audio: a sound name of %llu bytes is refused\n", (unsigned long long)length);
    return nullptr;
  }
  const uint32_t key = hxAudioSoundKey(name, length, params);
  if (auto* node = findNode(soundCache, key)) {
    ++node->payload.references;
    return node->payload.sound;
  }
  // A refused file is read again by every load (nothing null is cached, so a mended file loads
  // at once), but what the reader says of it is logged by the first load alone.
  const uint32_t fileKey = hxHashFnv1a(name);
  hxAudioPcm* pcm = nullptr;
  {
    const hxLogHold said(refusedFiles.holds(fileKey));
    pcm = hxLoadAssetFile<hxAudioPcm>(fileSystem, &heap, name, "sound", hxParseAudioPcm);
  }
  if (!pcm) {
    refusedFiles.first(fileKey);  // remembered: the next load of it logs nothing
    return nullptr;
  }
  refusedFiles.forget(fileKey);
  auto* sound = static_cast<hxAudioSound*>(hxAlloc(&heap, sizeof(hxAudioSound)));
  if (!sound) {
    hxLogStub("audio: out of memory for the sound '%s'\n", name);
    hxFree(&heap, pcm);
    return nullptr;
  }
  std::memset(static_cast<void*>(sound), 0, sizeof(hxAudioSound));
  sound->params = params;
  sound->pcm = pcm;
  sound->key = key;
  if (!soundCache.bucket(key).append({key, sound, 1})) {
    hxFree(&heap, pcm);
    hxFree(&heap, sound);
    return nullptr;
  }
  ++soundCache.count;
  queue(hxAudioMakeCommand(hxAudioBackend::createSoundBuffer,
                           hxAudioCreateSoundBufferArgs{pcm->samples(), pcm->byteCount, pcm->channels,
                                                        pcm->sampleRate, pcm->bitsPerSample,
                                                        params.flags & hxAudioSoundLoop, params.distanceScale,
                                                        params.coneInner, params.coneOuter, &sound->buffer}));
  return sound;
}

void hxAudioManager::releaseSound(hxAudioSound* sound) {
  if (!dropReference(soundCache, &hxAudioSoundCacheNode::sound, sound, "a sound")) return;
  if (sound->emitterCount == 0) {
    destroySound(sound);
  } else if (!parkedSounds.pushBack(sound)) {
    hxLogStub("audio: out of memory; a released sound with emitters is kept\n");
  }
}

hxAudioStream* hxAudioManager::loadStream(const char* name) {
  if (!name) {
    hxLogStub("audio: music without a name is refused\n");
    return nullptr;
  }
  const uint64_t length = std::strlen(name);
  if (length > kStreamNameMax) {
    hxLogStub("audio: a music name of %llu bytes is refused\n", (unsigned long long)length);
    return nullptr;
  }
  char fileName[kStreamNameBytes];
  std::memcpy(fileName, name, length);
  std::memcpy(fileName + length, kStreamSuffix, sizeof(kStreamSuffix));
  const uint32_t key = hxHashFnv1a(fileName);
  if (auto* node = findNode(streamCache, key)) {
    ++node->payload.references;
    return node->payload.stream;
  }
  // As for sounds: every state that plays the music reads a refused file again, and the first
  // alone says so.
  hxAudioStream* stream = nullptr;
  {
    const hxLogHold said(refusedFiles.holds(key));
    stream = readStream(fileName);
  }
  if (!stream) {
    refusedFiles.first(key);
    return nullptr;
  }
  refusedFiles.forget(key);
  stream->key = key;
  if (!streamCache.bucket(key).append({key, stream, 1})) {
    // Its create command is queued: it goes the way of a released stream.
    queue(hxAudioMakeCommand(hxAudioBackend::destroyStream, hxAudioDestroyStreamArgs{&stream->buffer}));
    deferStream(stream);
    return nullptr;
  }
  ++streamCache.count;
  return stream;
}

hxAudioStream* hxAudioManager::readStream(const char* fileName) {
  hxAudioStream* stream = hxLoadAssetFile<hxAudioStream>(fileSystem, &heap, fileName, "music", hxParseAudioStream);
  if (!stream) return nullptr;
  queue(hxAudioMakeCommand(hxAudioBackend::createStream,
                           hxAudioCreateStreamArgs{stream->data, stream->dataSize, stream->format, &stream->buffer}));
  return stream;
}

void hxAudioManager::releaseStream(hxAudioStream* stream) {
  if (!dropReference(streamCache, &hxAudioStreamCacheNode::stream, stream, "music")) return;
  queue(hxAudioMakeCommand(hxAudioBackend::destroyStream, hxAudioDestroyStreamArgs{&stream->buffer}));
  deferStream(stream);
}

hxAudioStreamInstance* hxAudioManager::createStreamInstance(const char* name) {
  hxAudioStream* stream = loadStream(name);
  if (!stream) return nullptr;
  auto* instance = static_cast<hxAudioStreamInstance*>(hxAlloc(&heap, sizeof(hxAudioStreamInstance)));
  if (!instance) {
    hxLogStub("audio: out of memory for a music instance\n");
    releaseStream(stream);
    return nullptr;
  }
  new (instance) hxAudioStreamInstance{stream, {nullptr}, 0};
  queue(hxAudioMakeCommand(hxAudioBackend::createStreamVoice,
                           hxAudioCreateStreamVoiceArgs{&stream->buffer, 1, &instance->voice}));
  return instance;
}

void hxAudioManager::releaseStreamInstance(hxAudioStreamInstance* instance) {
  if (!instance) return;
  stopStream(instance);
  queue(hxAudioMakeCommand(hxAudioBackend::destroyStreamVoice, hxAudioStreamVoiceArgs{&instance->voice}));
  deferStreamInstance(instance);
  releaseStream(instance->stream);
}
