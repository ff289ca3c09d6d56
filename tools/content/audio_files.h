// Writers of sound (.ado) and music (.bgm) files for the tests, the fuzz seeds and the
// benchmarks; each field can be set wrong on purpose.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/content/adpcm_encoder.h"
#include "tools/content/byte_writer.h"

struct AdoFile {
  uint32_t channels = 1;
  uint32_t rate = 22050;
  uint32_t bits = 16;
  std::vector<uint8_t> samples = std::vector<uint8_t>(64, 0x40);
  int64_t countDelta = 0;  // added to the written sample byte count
  uint32_t trailing = 0;   // bytes after the samples

  std::vector<uint8_t> bytes() const {
    ByteWriter w;
    w.u32(0x2E41444F).u32(1).u32(channels).u32(rate).u32(bits).u32(uint32_t(int64_t(samples.size()) + countDelta));
    w.raw(samples.data(), samples.size()).zeros(trailing);
    return w.take();
  }
};

// A PCM music file of 16-bit samples by default; format holds the full format block.
struct BgmFile {
  std::vector<uint8_t> format = pcmFormat(2, 22050, 16);
  std::vector<uint8_t> data = std::vector<uint8_t>(256, 0x20);
  int64_t dataDelta = 0;  // added to the written data size

  // A 50-byte format block: an 18-byte wave format with 32 zero extension bytes.
  static std::vector<uint8_t> pcmFormat(uint32_t channels, uint32_t rate, uint32_t bits, uint32_t tag = 1,
                                        uint32_t blockAlign = 0) {
    const uint32_t align = blockAlign ? blockAlign : channels * bits / 8;
    ByteWriter w;
    w.u16(uint16_t(tag)).u16(uint16_t(channels)).u32(rate).u32(rate * align).u16(uint16_t(align));
    w.u16(uint16_t(bits)).u16(32).zeros(32);
    return w.take();
  }
  static std::vector<uint8_t> adpcmFormat(uint32_t channels, uint32_t rate, uint32_t blockAlign) {
    return hxTestAdpcm::format(channels, rate, blockAlign);
  }

  std::vector<uint8_t> bytes() const {
    ByteWriter w;
    w.u32(0x2E42474D).u32(1).u32(uint32_t(format.size())).raw(format.data(), format.size());
    w.u32(uint32_t(int64_t(data.size()) + dataDelta)).raw(data.data(), data.size());
    return w.take();
  }
};
