// Wave format blocks and sample buffers as the sound device takes them from content (a sound's
// or a music stream's format and data): a source voice is made from the format on a capture-sink
// engine, the buffer is queued with the play and loop region and the frequency ratio the input
// asks for, and 4,096 frames are rendered. Nothing is read outside the buffer, and every frame
// mixed is finite. The input's layout is fuzzSoundFormatInput's (fuzz/seeds.h).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/seeds.h"
#include "platform/sound/sound.h"

namespace {

// Counts what the mixer reports; a callback must not destroy its voice, and this one does not.
struct Listener : hxSndVoiceCallback {
  uint32_t events = 0;
  void onPassStart(uint32_t) override { ++events; }
  void onPassEnd() override { ++events; }
  void onStreamEnd() override { ++events; }
  void onBufferStart(void*) override { ++events; }
  void onBufferEnd(void*) override { ++events; }
  void onLoopEnd(void*) override { ++events; }
  void onVoiceError(void*, hxSndResult) override { ++events; }
};

uint32_t u16At(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t formatBytes = data[0];
  if (size < 1 + formatBytes + kFuzzSoundControlBytes) return 0;
  const uint8_t* format = data + 1;
  const uint8_t* control = format + formatBytes;
  const uint8_t* samples = control + kFuzzSoundControlBytes;
  const size_t sampleBytes = size - (1 + formatBytes + kFuzzSoundControlBytes);

  // The device's notes (a malformed MS-ADPCM block, say) are expected here; they are dropped.
  hxSndSetLog([](void*, const char*) {}, nullptr);
  const hxSndSinkConfig capture{hxSndSinkCapture, 48000, nullptr, nullptr};
  hxSndSetSink(&capture);
  hxSndEngine* engine = nullptr;
  hxSndVoice* master = nullptr;
  if (hxSndCreateEngine(&engine) != hxSndOk) std::abort();
  if (hxSndInitialize(engine) != hxSndOk || hxSndCreateMasteringVoice(engine, &master, 0, 0) != hxSndOk ||
      hxSndStartEngine(engine) != hxSndOk)
    std::abort();

  Listener listener;
  hxSndVoice* voice = nullptr;
  if (hxSndCreateSourceVoice(engine, &voice, format, uint32_t(formatBytes), 0, 4.0f, &listener, nullptr) == hxSndOk) {
    // Ratios from 1/64 to 4 in steps of 1/64.
    hxSndSetFrequencyRatio(voice, float(control[9] + 1) / 64.0f);
    const hxSndBuffer buffer{control[10] & 1 ? hxSndEndOfStream : 0u,
                             uint32_t(sampleBytes),
                             samples,
                             u16At(control),
                             u16At(control + 2),
                             u16At(control + 4),
                             u16At(control + 6),
                             control[8],
                             nullptr};
    hxSndSubmitSourceBuffer(voice, &buffer);
    hxSndStart(voice);
    std::vector<float> frames(2 * 512);
    for (int pass = 0; pass < 8; ++pass) {
      if (hxSndRender(engine, 512, frames.data()) != 512) std::abort();
      for (float f : frames)
        if (!std::isfinite(f)) std::abort();
    }
    if (hxSndDestroyVoice(voice) != hxSndOk) std::abort();
  }
  hxSndReleaseEngine(engine);
  hxSndSetSink(nullptr);
  return 0;
}
