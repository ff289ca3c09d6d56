/*
 * Parses sound and music file images with a bounds-checked byte reader, then copies the accepted
 * bytes into blocks on the given heap. Both readers skip an 8-byte header and read sizes as u32
 * values. They test the reader's ok() once after the reads and report its recorded error. Format
 * fields are checked next, and any refusal goes through refused(), which logs and gives null. The
 * PCM reader returns one block holding a header and the samples. The stream reader makes three
 * allocations, which hxFreeAudioStream releases.
 */
#include "engine/audio/audio_files.h"

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_records.h"
#include "engine/core/byte_reader.h"
#include "engine/core/hash.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"

#include <cstring>
#include <new>

namespace {

constexpr uint64_t kSkippedBytes = 8;  // the first 8 bytes of both files are not read
constexpr uint32_t kFormatPcm = 1;
constexpr uint32_t kFormatAdpcm = 2;

// Returns null so that each caller can cast it to its own record type.
void* refused(const char* what, const char* path, const char* field) {
  hxLogStub("%s '%s': bad file (%s)\n", what, path ? path : "", field);
  return nullptr;
}

}  // namespace

hxAudioPcm* hxParseAudioPcm(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path) {
  hxByteReader reader(bytes, size);
  reader.take(kSkippedBytes, 1, "header");
  const uint32_t channels = reader.u32("channel count");
  const uint32_t rate = reader.u32("sample rate");
  const uint32_t bits = reader.u32("bits per sample");
  const uint32_t count = reader.u32("sample byte count");
  // samples points into the caller's image; the bytes are copied before the function returns.
  const uint8_t* samples = reader.take(count, 1, "samples");
  if (!reader.ok()) return static_cast<hxAudioPcm*>(refused("sound", path, reader.error));
  if (channels != 1 && channels != 2) return static_cast<hxAudioPcm*>(refused("sound", path, "channel count"));
  if (bits != 8 && bits != 16) return static_cast<hxAudioPcm*>(refused("sound", path, "bits per sample"));
  if (rate == 0) return static_cast<hxAudioPcm*>(refused("sound", path, "sample rate"));
  // One block holds both the header and the sample bytes, which samples() returns after the
  // header.
  auto* pcm = static_cast<hxAudioPcm*>(hxAlloc(heap, hxAudioPcm::kHeaderBytes + count));
  if (!pcm) {
    hxLogStub("sound '%s': out of memory for %u sample bytes\n", path ? path : "", count);
    return nullptr;
  }
  *pcm = {channels, rate, bits, count, path ? hxHashFnv1a(path) : hxFnv1aBasis};
  // An empty sample block skips the copy.
  if (count) std::memcpy(pcm->samples(), samples, count);
  return pcm;
}

hxAudioStream* hxParseAudioStream(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path) {
  hxByteReader reader(bytes, size);
  reader.take(kSkippedBytes, 1, "header");
  const uint32_t formatSize = reader.u32("format size");
  // The test is made only while the reader is still ok, so an earlier error is not overwritten; a
  // format block smaller than hxAudioStreamFormatBytes is refused before its fields are read.
  if (reader.ok() && formatSize < hxAudioStreamFormatBytes) reader.fail("format size");
  const uint8_t* format = reader.take(formatSize, 1, "format block");
  const uint32_t dataSize = reader.u32("data size");
  // A stream with no data is refused.
  if (reader.ok() && dataSize == 0) reader.fail("data size");
  const uint8_t* data = reader.take(dataSize, 1, "data");
  if (!reader.ok()) return static_cast<hxAudioStream*>(refused("music", path, reader.error));
  // The format block is a wave format: tag, channels, rate, bytes per second, block alignment,
  // bits per sample. The device feeds whole blocks, so a block alignment of 0 would feed nothing.
  const uint32_t tag = hxReadU16(format, 0);
  const uint32_t channels = hxReadU16(format, 2);
  const uint32_t blockAlign = hxReadU16(format, 12);
  const uint32_t bits = hxReadU16(format, 14);
  if (tag != kFormatPcm && tag != kFormatAdpcm) return static_cast<hxAudioStream*>(refused("music", path, "format tag"));
  if (channels != 1 && channels != 2) return static_cast<hxAudioStream*>(refused("music", path, "channel count"));
  if (blockAlign == 0) return static_cast<hxAudioStream*>(refused("music", path, "block alignment"));
  // For PCM the block alignment must be channels times bytes per sample; for example, stereo
  // 16-bit gives 2 * 16 / 8 = 4. ADPCM needs only a nonzero alignment.
  if (tag == kFormatPcm && blockAlign != channels * bits / 8)
    return static_cast<hxAudioStream*>(refused("music", path, "block alignment"));

  auto* stream = static_cast<hxAudioStream*>(hxAlloc(heap, sizeof(hxAudioStream)));
  auto* formatCopy = static_cast<uint8_t*>(hxAlloc(heap, formatSize));
  auto* dataCopy = static_cast<uint8_t*>(hxAlloc(heap, dataSize));
  // All three blocks are allocated before any is used, so one failure frees the others and nothing
  // is half built.
  if (!stream || !formatCopy || !dataCopy) {
    hxFree(heap, stream);
    hxFree(heap, formatCopy);
    hxFree(heap, dataCopy);
    hxLogStub("music '%s': out of memory for %u data bytes\n", path ? path : "", dataSize);
    return nullptr;
  }
  std::memcpy(formatCopy, format, formatSize);
  std::memcpy(dataCopy, data, dataSize);
  // The record points at its own copies, with the device field null and the key 0.
  new (stream) hxAudioStream{formatCopy, {nullptr}, dataCopy, dataSize, 0};
  return stream;
}

void hxFreeAudioStream(hxHeap* heap, hxAudioStream* stream) {
  if (!stream) return;
  // Frees the two blocks before the record that points to them.
  hxFree(heap, stream->data);
  hxFree(heap, stream->format);
  hxFree(heap, stream);
}
