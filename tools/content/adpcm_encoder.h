// A small MS-ADPCM encoder for fixtures, seeds and benchmarks: the 50-byte format block and
// whole blocks of 16-bit samples, coded with the standard seven coefficient pairs. Each block
// and channel takes the predictor and starting step that code it with the least error.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/content/byte_writer.h"

namespace hxTestAdpcm {

constexpr int32_t kCoef[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
constexpr int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

inline uint32_t samplesPerBlock(uint32_t channels, uint32_t blockAlign) {
  return (blockAlign - 7 * channels) * 2 / channels + 2;
}

// The format block: the 18-byte header (extra size 32), samples per block, 7, the pairs.
inline std::vector<uint8_t> format(uint32_t channels, uint32_t rate, uint32_t blockAlign) {
  const uint32_t spb = samplesPerBlock(channels, blockAlign);
  ByteWriter w;
  w.u16(2).u16(uint16_t(channels)).u32(rate).u32(rate * blockAlign / spb).u16(uint16_t(blockAlign)).u16(4).u16(32);
  w.u16(uint16_t(spb)).u16(7);
  for (const auto& c : kCoef) w.u16(uint16_t(int16_t(c[0]))).u16(uint16_t(int16_t(c[1])));
  return w.bytes();
}

struct State {
  int32_t s1, s2, delta, c1, c2;
  // Codes x and returns the 4-bit code; the state moves on as a decoder's would.
  uint8_t code(int32_t x) {
    const int32_t predicted = int32_t((int64_t(s1) * c1 + int64_t(s2) * c2) >> 8);
    const int32_t error = x - predicted;
    int32_t n = (error + (error >= 0 ? delta / 2 : -delta / 2)) / delta;
    n = n < -8 ? -8 : (n > 7 ? 7 : n);
    int32_t value = predicted + n * delta;
    value = value > 32767 ? 32767 : (value < -32768 ? -32768 : value);
    s2 = s1;
    s1 = value;
    const uint8_t nibble = uint8_t(n & 0xF);
    delta = (kAdaptation[nibble] * delta) >> 8;
    if (delta < 16) delta = 16;
    return nibble;
  }
};

// Squared error of coding samples (stride apart, from the third on) from a starting state.
inline int64_t trial(State s, const int16_t* samples, uint32_t count, uint32_t stride) {
  int64_t error = 0;
  for (uint32_t k = 2; k < count; ++k) {
    s.code(samples[k * stride]);
    const int64_t d = int64_t(samples[k * stride]) - s.s1;
    error += d * d;
  }
  return error;
}

// frames x channels interleaved samples to whole blocks; the last block is padded with silence.
inline std::vector<uint8_t> encode(const int16_t* samples, uint32_t frames, uint32_t channels, uint32_t blockAlign) {
  const uint32_t spb = samplesPerBlock(channels, blockAlign);
  std::vector<uint8_t> out;
  std::vector<int16_t> block(size_t(spb) * channels);
  for (uint32_t first = 0; first < frames; first += spb) {
    for (uint32_t k = 0; k < spb * channels; ++k) {
      const size_t at = size_t(first) * channels + k;
      block[k] = at < size_t(frames) * channels ? samples[at] : 0;
    }
    State states[2];
    uint8_t predictors[2];
    for (uint32_t c = 0; c < channels; ++c) {
      const int16_t* s = block.data() + c;
      int64_t meanStep = 0;
      for (uint32_t k = 1; k < spb; ++k) meanStep += std::abs(s[k * channels] - s[(k - 1) * channels]);
      meanStep /= spb - 1;
      int64_t best = -1;
      for (uint8_t p = 0; p < 7; ++p)
        for (int32_t delta : {16, int32_t(meanStep / 2), int32_t(meanStep)}) {
          State st{s[channels], s[0], delta < 16 ? 16 : delta, kCoef[p][0], kCoef[p][1]};
          const int64_t e = trial(st, s, spb, channels);
          if (best < 0 || e < best) {
            best = e;
            states[c] = st;
            predictors[c] = p;
          }
        }
    }
    ByteWriter w;
    for (uint32_t c = 0; c < channels; ++c) w.u8(predictors[c]);
    for (uint32_t c = 0; c < channels; ++c) w.u16(uint16_t(int16_t(states[c].delta)));
    for (uint32_t c = 0; c < channels; ++c) w.u16(uint16_t(states[c].s1));
    for (uint32_t c = 0; c < channels; ++c) w.u16(uint16_t(states[c].s2));
    uint8_t pending = 0;
    for (uint32_t k = 2 * channels; k < spb * channels; ++k) {
      const uint8_t nibble = states[k % channels].code(block[k]);
      if ((k & 1) == 0)
        pending = uint8_t(nibble << 4);
      else
        w.u8(uint8_t(pending | nibble));
    }
    const std::vector<uint8_t>& bytes = w.bytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

}  // namespace hxTestAdpcm
