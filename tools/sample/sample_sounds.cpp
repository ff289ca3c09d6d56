// Every sound and music loop of the sample package is made here, from + and * alone: the UI's
// tones and the music loops.
#include "tools/sample/sample_sounds.h"

#include <cstdint>
#include <vector>

#include "tools/content/adpcm_encoder.h"
#include "tools/content/audio_files.h"

namespace {

// Sines from + and * alone, so every machine computes the same samples (no library sine).
constexpr double kPi = 3.14159265358979323846;

double sine(double x) {
  const double turns = x / (2 * kPi);
  x -= 2 * kPi * double(int64_t(turns < 0 ? turns - 0.5 : turns + 0.5));  // now in [-pi, pi]
  const double x2 = x * x;
  double term = x, sum = x;
  for (int n = 1; n < 12; ++n) {
    term = -term * x2 / double((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

// A tone of count samples at rate: amplitude (of 32767), a 5 ms rise, a fall over the last
// quarter, and a second partial an octave up at a quarter of the level.
std::vector<int16_t> tone(double hz, uint32_t rate, uint32_t count, double amplitude) {
  std::vector<int16_t> out(count);
  const uint32_t rise = rate / 200, fallStart = count - count / 4;
  for (uint32_t i = 0; i < count; ++i) {
    const double t = double(i) / double(rate);
    double gain = 1;
    if (i < rise) gain = double(i) / double(rise);
    if (i >= fallStart) gain = double(count - i) / double(count - fallStart);
    const double v = sine(2 * kPi * hz * t) + 0.25 * sine(4 * kPi * hz * t);
    out[i] = int16_t(int32_t(v * 0.8 * amplitude * gain));
  }
  return out;
}

constexpr uint32_t kSoundRate = 22050;

std::vector<uint8_t> pcmFile(const std::vector<int16_t>& samples) {
  AdoFile f;
  f.channels = 1;
  f.rate = kSoundRate;
  f.bits = 16;
  f.samples.clear();
  for (int16_t s : samples) {
    f.samples.push_back(uint8_t(uint16_t(s) & 0xFF));
    f.samples.push_back(uint8_t(uint16_t(s) >> 8));
  }
  return f.bytes();
}

// A stream plays every block of its data whole, then wraps to the first: a loop that ended
// inside its last block would play the block's silent rest first, a gap heard as a click at every
// wrap. 496-byte blocks hold 980 samples, and 4 s at 22050 Hz are 90 of them.
constexpr uint32_t kMusicBlockAlign = 496;
constexpr uint32_t kMusicSeconds = 4;
static_assert(kMusicSeconds * kSoundRate % ((kMusicBlockAlign - 7) * 2 + 2) == 0, "a music loop fills whole blocks");

}  // namespace

std::vector<uint8_t> hxSampleSound(double hz, double seconds) {
  return pcmFile(tone(hz, kSoundRate, uint32_t(seconds * kSoundRate), 12000));
}

// A loop of whole periods in whole blocks (so it repeats without a click): the tone with a slow
// swell.
std::vector<uint8_t> hxSampleMusic(uint32_t hz) {
  const uint32_t count = kMusicSeconds * kSoundRate;
  std::vector<int16_t> samples(count);
  for (uint32_t i = 0; i < count; ++i) {
    const double t = double(i) / double(kSoundRate);
    const double swell = 0.75 + 0.25 * sine(2 * kPi * t / kMusicSeconds);
    const double v = sine(2 * kPi * hz * t) + 0.3 * sine(2 * kPi * 1.5 * hz * t);
    samples[i] = int16_t(int32_t(v * 7000 * swell));
  }
  BgmFile f;
  f.format = BgmFile::adpcmFormat(1, kSoundRate, kMusicBlockAlign);
  f.data = hxTestAdpcm::encode(samples.data(), count, 1, kMusicBlockAlign);
  return f.bytes();
}
