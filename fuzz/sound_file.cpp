// Sound files (.ado) from their file image; a sound read has every sample byte touched.
#include "engine/audio/audio_files.h"
#include "engine/audio/audio_records.h"
#include "engine/core/heap.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hxAudioPcm* pcm = hxParseAudioPcm(fuzzHeap(), data, size, "fuzz.ado");
  if (!pcm) return 0;
  uint32_t sum = 0;
  for (uint32_t i = 0; i < pcm->byteCount; ++i) sum += pcm->samples()[i];
  pcm->nameHash ^= sum;
  hxFree(fuzzHeap(), pcm);
  return 0;
}
