// Animation clip files from their file image.
#include "engine/anim/anim_clip.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (hxAnimClip* clip = hxAnimClip::parse(fuzzHeap(), data, size, "fuzz.clip")) hxAnimClip::destroy(clip);
  return 0;
}
