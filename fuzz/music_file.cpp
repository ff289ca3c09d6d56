// Music files (.bgm) from their file image; a stream read has its format block's first 50 bytes
// and every data byte touched.
#include "engine/audio/audio_files.h"
#include "engine/audio/audio_records.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hxAudioStream* stream = hxParseAudioStream(fuzzHeap(), data, size, "fuzz.bgm_win");
  if (!stream) return 0;
  uint32_t sum = 0;
  for (uint32_t i = 0; i < 50; ++i) sum += stream->format[i];
  for (uint32_t i = 0; i < stream->dataSize; ++i) sum += stream->data[i];
  stream->key = sum;
  hxFreeAudioStream(fuzzHeap(), stream);
  return 0;
}
