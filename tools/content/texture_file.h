// Fabricated .tex files: a header of the chosen version, the subresource table and the texels.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gfx/format.h"
#include "tools/content/byte_writer.h"

struct TextureFile {
  struct Entry {
    uint32_t rowPitch, slicePitch, offset;
  };
  uint32_t version = 1;
  uint32_t word2 = 0;
  uint32_t kind = 1;
  uint32_t width = 2, height = 2;
  uint32_t mips = 1, arraySize = 1;
  uint32_t format = hxGpuFormatR8G8B8A8Unorm;
  uint32_t sampleCount = 1, sampleQuality = 0;
  uint32_t usage = 1;  // immutable
  uint32_t viewFormat = hxGpuFormatR8G8B8A8Unorm;
  std::vector<Entry> table;
  std::vector<uint8_t> texels;

  // Every subresource at its minimal pitch plus padding bytes per row, laid out last
  // subresource first so that the offsets matter; texel bytes count up from seed.
  static TextureFile laidOut(uint32_t kind, uint32_t width, uint32_t height, uint32_t mips, uint32_t arraySize,
                             uint32_t format, uint32_t padding = 0, uint8_t seed = 1) {
    TextureFile f;
    f.kind = kind;
    f.width = width;
    f.height = height;
    f.mips = mips;
    f.arraySize = arraySize;
    f.format = f.viewFormat = format;
    const uint32_t count = mips * arraySize;
    f.table.resize(count);
    uint8_t value = seed;
    for (uint32_t i = count; i-- > 0;) {
      const uint32_t mip = i % mips;
      const uint32_t pitch = uint32_t(hxGpuFormatRowPitch(format, hxGpuMipSize(width, mip))) + padding;
      const uint32_t rows = hxGpuFormatRowCount(format, hxGpuMipSize(height, mip));
      f.table[i] = {pitch, pitch * rows, uint32_t(f.texels.size())};
      for (uint32_t b = 0; b < pitch * rows; ++b) f.texels.push_back(value++);
    }
    return f;
  }

  // The minimal rows of subresource i, as the device stores them.
  std::vector<uint8_t> packed(uint32_t i) const {
    const uint32_t mip = i % mips;
    const uint32_t rowBytes = uint32_t(hxGpuFormatRowPitch(format, hxGpuMipSize(width, mip)));
    const uint32_t rows = hxGpuFormatRowCount(format, hxGpuMipSize(height, mip));
    std::vector<uint8_t> out;
    for (uint32_t r = 0; r < rows; ++r) {
      const uint8_t* row = texels.data() + table[i].offset + r * table[i].rowPitch;
      out.insert(out.end(), row, row + rowBytes);
    }
    return out;
  }

  uint64_t headerBytes() const { return version < 2 ? 56 : version == 2 ? 72 : 76; }

  std::vector<uint8_t> bytes() const {
    ByteWriter w;
    w.u32(0).u32(version).u32(word2).u32(kind).u32(width).u32(height).u32(0).u32(mips).u32(arraySize).u32(format);
    w.u32(sampleCount).u32(sampleQuality).u32(usage).u32(viewFormat);
    if (version >= 2) w.u32(7).u32(8).u32(9).u32(0);
    if (version >= 3) w.u32(10);
    for (const Entry& e : table) w.u32(e.rowPitch).u32(e.slicePitch).u32(e.offset);
    w.zeros(8).raw(texels.data(), texels.size());
    return w.take();
  }
};
