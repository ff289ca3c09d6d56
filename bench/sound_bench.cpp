// The sound device's mixer and MS-ADPCM decoder, each beside a plain baseline:
// - Mix: 32 looping mono 22,050 Hz voices whose frequency ratios change every pass, plus one
//   looping MS-ADPCM stereo stream, into the 48,000 Hz capture sink, 512 frames per pass.
//   MixBaseline: the same 32 voices already decoded to float at the output rate, one gain pair
//   each, summed in a plain loop (no resampling, queues or lock).
// - DecodeAdpcm: ns per sample of whole stereo blocks; DecodeBaseline: 16-bit PCM to float.
#include "bench/bench_support.h"
#include "platform/sound/internal.h"
#include "platform/sound/sound.h"
#include "tools/content/adpcm_encoder.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// 32 source voices, 512 output frames per render pass, and 22,050 source frames, which is one
// second at 22,050 Hz.
constexpr uint32_t kVoices = 32;
constexpr uint32_t kFrames = 512;
constexpr uint32_t kSourceFrames = 22050;
// Seconds per item, printed with an SI prefix ("12.3n" is 12.3 ns).
const auto kPerItem = benchmark::Counter::Flags(benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

// Interleaved 16-bit sine of amplitude 6000. Channel c plays at hz times (1 + 0.5c), so
// tone(44100, 2, 330, 44100) puts 330 Hz on the left and 495 Hz on the right.
std::vector<int16_t> tone(uint32_t frames, uint32_t channels, double hz, double rate) {
  std::vector<int16_t> s;
  for (uint32_t k = 0; k < frames; ++k)
    for (uint32_t c = 0; c < channels; ++c)
      s.push_back(int16_t(std::lround(6000.0 * std::sin(2.0 * M_PI * hz * (1.0 + 0.5 * c) * k / rate))));
  return s;
}

// Fields in WAVE fmt order: tag 1, channels, rate, byte rate, block align, 16 bits and a zero
// extra size. For mono at 22,050 Hz that gives a byte rate of 44,100 and a block align of 2.
std::vector<uint8_t> pcmFormat(uint32_t channels, uint32_t rate) {
  ByteWriter w;
  w.u16(1).u16(uint16_t(channels)).u32(rate).u32(rate * 2 * channels).u16(uint16_t(2 * channels)).u16(16).u16(0);
  return w.bytes();
}

void Mix(benchmark::State& state) {
  // The sink is set before the engine is created and cleared with nullptr after the engine is
  // released.
  hxSndSinkConfig config{hxSndSinkCapture, 48000, nullptr, nullptr};
  hxSndSetSink(&config);
  hxSndEngine* engine = nullptr;
  hxSndVoice* master = nullptr;
  hxSndCreateEngine(&engine);
  hxSndInitialize(engine);
  hxSndCreateMasteringVoice(engine, &master, 0, 0);
  hxSndVoice* submix = nullptr;
  // A stereo 22,050 Hz submix that every tone voice sends to. The ADPCM stream gets no sends.
  hxSndCreateSubmixVoice(engine, &submix, 2, 22050, nullptr);
  hxSndSend send{0, submix};
  hxSndSends sends{1, &send};

  std::vector<std::vector<int16_t>> sounds;
  std::vector<hxSndVoice*> voices;
  const std::vector<uint8_t> mono = pcmFormat(1, 22050);
  for (uint32_t v = 0; v < kVoices; ++v) {
    sounds.push_back(tone(kSourceFrames, 1, 200.0 + 37.0 * v, 22050.0));
    hxSndVoice* voice = nullptr;
    hxSndCreateSourceVoice(engine, &voice, mono.data(), uint32_t(mono.size()), 0, 2.0f, nullptr, &sends);
    // kSourceFrames * 2 = 44,100 bytes, one second of 16-bit mono, looped forever.
    hxSndBuffer b{0, kSourceFrames * 2, reinterpret_cast<const uint8_t*>(sounds.back().data()), 0, 0, 0, 0,
                  hxSndLoopInfinite, nullptr};
    hxSndSubmitSourceBuffer(voice, &b);
    // The left gain rises and the right gain falls with the voice index: voice 0 gets 0.3/0.6 and
    // voice 31 gets 0.61/0.29.
    const float levels[2] = {0.3f + 0.01f * v, 0.6f - 0.01f * v};
    hxSndSetOutputMatrix(voice, nullptr, 1, 2, levels);
    hxSndStart(voice);
    voices.push_back(voice);
  }
  const std::vector<int16_t> music = tone(44100, 2, 330.0, 44100.0);
  const std::vector<uint8_t> adpcm = hxTestAdpcm::encode(music.data(), 44100, 2, 2048);
  const std::vector<uint8_t> adpcmFormat = hxTestAdpcm::format(2, 44100, 2048);
  hxSndVoice* stream = nullptr;
  hxSndCreateSourceVoice(engine, &stream, adpcmFormat.data(), uint32_t(adpcmFormat.size()), hxSndVoiceNoPitch, 2.0f,
                         nullptr, nullptr);
  hxSndBuffer b{0, uint32_t(adpcm.size()), adpcm.data(), 0, 0, 0, 0, hxSndLoopInfinite, nullptr};
  hxSndSubmitSourceBuffer(stream, &b);
  hxSndStart(stream);
  hxSndStartEngine(engine);

  std::vector<float> out(2 * kFrames);
  uint32_t pass = 0;
  for (auto _ : state) {
    // (pass + v) % 8 picks one of eight ratios from 0.9 to 1.075 in steps of 0.025. Each voice's
    // ratio therefore changes on every pass.
    for (uint32_t v = 0; v < kVoices; ++v)
      hxSndSetFrequencyRatio(voices[v], 0.9f + 0.2f * float((pass + v) % 8) / 8.0f);
    hxSndRender(engine, kFrames, out.data());
    benchmark::DoNotOptimize(out.data());
    ++pass;
  }
  // Voice frames count the 32 tones plus the stream, which makes 33 per output frame.
  const double frames = double(state.iterations()) * kFrames;
  state.counters["time_per_frame"] = benchmark::Counter(frames, kPerItem);
  state.counters["time_per_voice_frame"] = benchmark::Counter(
      frames * (kVoices + 1), kPerItem);
  hxBenchPerItemTotal(state, frames * (kVoices + 1));
  hxSndReleaseEngine(engine);
  hxSndSetSink(nullptr);
}
BENCHMARK(Mix);

// Tones are made directly at 48,000 Hz and scaled to float once, so no resampling happens inside
// the timed loop.
void MixBaseline(benchmark::State& state) {
  std::vector<std::vector<float>> decoded;
  std::vector<float> gains;
  for (uint32_t v = 0; v < kVoices; ++v) {
    const std::vector<int16_t> s = tone(48000, 1, 200.0 + 37.0 * v, 48000.0);
    decoded.emplace_back(s.begin(), s.end());
    for (float& x : decoded.back()) x *= 1.0f / 32768.0f;
    gains.push_back(0.3f + 0.01f * v);
    gains.push_back(0.6f - 0.01f * v);
  }
  std::vector<float> out(2 * kFrames);
  uint32_t position = 0;
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (uint32_t v = 0; v < kVoices; ++v) {
      const float* s = decoded[v].data() + position;
      const float l = gains[2 * v], r = gains[2 * v + 1];
      for (uint32_t k = 0; k < kFrames; ++k) {
        out[2 * k] += l * s[k];
        out[2 * k + 1] += r * s[k];
      }
    }
    benchmark::DoNotOptimize(out.data());
    // Wrapping at 48,000 − 512 = 47,488 keeps position + 511 inside the 48,000 decoded frames.
    position = (position + kFrames) % (48000 - kFrames);
  }
  const double frames = double(state.iterations()) * kFrames;
  state.counters["time_per_frame"] = benchmark::Counter(frames, kPerItem);
  state.counters["time_per_voice_frame"] =
      benchmark::Counter(frames * kVoices, kPerItem);
  hxBenchPerItemTotal(state, frames * kVoices);
}
BENCHMARK(MixBaseline);

constexpr uint32_t kBlockAlign = 2048;

void DecodeAdpcm(benchmark::State& state) {
  const std::vector<int16_t> music = tone(44100, 2, 330.0, 44100.0);
  const std::vector<uint8_t> data = hxTestAdpcm::encode(music.data(), 44100, 2, kBlockAlign);
  const std::vector<uint8_t> formatBytes = hxTestAdpcm::format(2, 44100, kBlockAlign);
  hxSndFormat format{};
  hxSndParseFormat(formatBytes.data(), uint32_t(formatBytes.size()), &format);
  // One block's frames times two channels of 16-bit output.
  std::vector<int16_t> block(size_t(format.samplesPerBlock) * 2);
  // Integer division drops any trailing partial block.
  const uint32_t blocks = uint32_t(data.size() / kBlockAlign);
  uint32_t b = 0;
  for (auto _ : state) {
    hxSndDecodeAdpcmBlock(format, data.data() + size_t(b) * kBlockAlign, kBlockAlign, block.data());
    benchmark::DoNotOptimize(block.data());
    // Cycles through the blocks, so successive passes decode different data.
    b = (b + 1) % blocks;
  }
  // Counts samples across both channels.
  state.counters["time_per_sample"] = benchmark::Counter(double(state.iterations()) * block.size(),
                                                       kPerItem);
  hxBenchPerItem(state, double(block.size()));
}
BENCHMARK(DecodeAdpcm);

void DecodeBaseline(benchmark::State& state) {
  // Matches the sample count of one 2048-byte stereo ADPCM block, so the two per-sample times
  // compare directly.
  const uint32_t samples = hxTestAdpcm::samplesPerBlock(2, kBlockAlign) * 2;
  const std::vector<int16_t> music = tone(samples / 2, 2, 330.0, 44100.0);
  std::vector<float> out(samples);
  for (auto _ : state) {
    for (uint32_t k = 0; k < samples; ++k) out[k] = float(music[k]) * (1.0f / 32768.0f);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["time_per_sample"] =
      benchmark::Counter(double(state.iterations()) * samples, kPerItem);
  hxBenchPerItem(state, samples);
}
BENCHMARK(DecodeBaseline);

}  // namespace
