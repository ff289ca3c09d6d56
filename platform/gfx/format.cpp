/*
 * Builds, at compile time, a table indexed by format number. Each entry holds the bytes per texel
 * or block, the block edge, the group, the class, the channel count, the bits and a bgr mark.
 * Entries the constructor never writes stay all zero, as does the entry returned for numbers past
 * the table, so a bytes value of 0 marks a format as unknown. The size functions all go through
 * the lookup: row pitch and row count each scale by the block edge, and their product is a
 * subresource's size. Viewable compares group and class.
 */
#include "platform/gfx/format.h"

#include "platform/gfx/internal.h"

#include <initializer_list>

namespace {

// Covers format numbers 0 to 115; the lookup turns any larger number into the unknown entry.
constexpr uint32_t kTableSize = 116;

struct Table {
  hxGpuFormatInfo entries[kTableSize] = {};

  // A run of formats sharing bytes and group: one per class in `classes`, numbered from first.
  constexpr void run(uint32_t first, uint8_t bytes, uint8_t channels, uint8_t bits,
                     std::initializer_list<hxGpuFormatClass> classes, uint8_t block = 1) {
    // In each run, the group is the run's first number. For example, run(27, ...) fills 27 to 32
    // with group 27, and classes follow the list's order: 27 Typeless, 28 Unorm, 29 Srgb, 30 Uint,
    // 31 Snorm, 32 Sint.
    uint32_t f = first;
    for (hxGpuFormatClass c : classes) {
      entries[f] = hxGpuFormatInfo{bytes, block, uint8_t(first), uint8_t(c), channels, bits, 0};
      ++f;
    }
  }
  constexpr void one(uint32_t format, uint8_t bytes, uint8_t group, hxGpuFormatClass c,
                     uint8_t channels = 0, uint8_t bits = 0, uint8_t bgr = 0) {
    // The group is given explicitly, so a lone format can join another one's group, and the block
    // edge is always 1.
    entries[format] = hxGpuFormatInfo{bytes, 1, group, uint8_t(c), channels, bits, bgr};
  }

  constexpr Table() {
    using C = hxGpuFormatClass;
    run(1, 16, 4, 32, {C::Typeless, C::Float, C::Uint, C::Sint});
    run(5, 12, 3, 32, {C::Typeless, C::Float, C::Uint, C::Sint});
    run(9, 8, 4, 16, {C::Typeless, C::Float, C::Unorm, C::Uint, C::Snorm, C::Sint});
    run(15, 8, 2, 32, {C::Typeless, C::Float, C::Uint, C::Sint});
    run(19, 8, 0, 0, {C::Typeless, C::Depth, C::Other, C::Other});
    run(23, 4, 0, 0, {C::Typeless, C::Other, C::Other});
    // This must come after run(23, ...), because it overwrites entry 24, which that run had
    // already written as Other.
    one(24, 4, 23, C::Packed1010102);
    one(26, 4, 26, C::Other);
    run(27, 4, 4, 8, {C::Typeless, C::Unorm, C::Srgb, C::Uint, C::Snorm, C::Sint});
    run(33, 4, 2, 16, {C::Typeless, C::Float, C::Unorm, C::Uint, C::Snorm, C::Sint});
    run(39, 4, 1, 32, {C::Typeless, C::Depth, C::Float, C::Uint, C::Sint});
    run(44, 4, 0, 0, {C::Typeless, C::Depth, C::Other, C::Other});
    run(48, 2, 2, 8, {C::Typeless, C::Unorm, C::Uint, C::Snorm, C::Sint});
    run(53, 2, 1, 16, {C::Typeless, C::Float, C::Depth, C::Unorm, C::Uint, C::Snorm, C::Sint});
    run(60, 1, 1, 8, {C::Typeless, C::Unorm, C::Uint, C::Snorm, C::Sint});
    one(65, 1, 65, C::Other);
    one(67, 4, 67, C::Other);
    // Block-compressed: bytes per 4x4 block.
    run(70, 8, 0, 0, {C::Typeless, C::Block, C::Block}, 4);
    run(73, 16, 0, 0, {C::Typeless, C::Block, C::Block}, 4);
    run(76, 16, 0, 0, {C::Typeless, C::Block, C::Block}, 4);
    run(79, 8, 0, 0, {C::Typeless, C::Block, C::Block}, 4);
    run(82, 16, 0, 0, {C::Typeless, C::Block, C::Block}, 4);
    run(94, 16, 0, 0, {C::Typeless, C::Block, C::Block}, 4);
    run(97, 16, 0, 0, {C::Typeless, C::Block, C::Block}, 4);
    one(85, 2, 85, C::Packed565);
    one(86, 2, 86, C::Packed5551);
    one(87, 4, 90, C::Unorm, 4, 8, 1);
    one(88, 4, 92, C::Unorm, 4, 8, 1);
    one(89, 4, 89, C::Other);
    one(90, 4, 90, C::Typeless, 4, 8, 1);
    // Format 91 joins group 90, whose head 90 is Typeless, so a texture of format 90 accepts a
    // view of format 91.
    one(91, 4, 90, C::Srgb, 4, 8, 1);
    one(92, 4, 92, C::Typeless, 4, 8, 1);
    one(93, 4, 92, C::Srgb, 4, 8, 1);
    one(115, 2, 115, C::Other);
  }
};

// Because it is constexpr, the table is complete before any code runs, which lets any thread read
// it.
constexpr Table kTable;
constexpr hxGpuFormatInfo kUnknown = {};

}  // namespace

const hxGpuFormatInfo& hxGpuFormatLookup(uint32_t format) {
  return format < kTableSize ? kTable.entries[format] : kUnknown;
}

bool hxGpuFormatViewable(uint32_t textureFormat, uint32_t viewFormat) {
  const hxGpuFormatInfo& view = hxGpuFormatLookup(viewFormat);
  // An unknown view format is refused even when it equals the texture's format.
  if (view.bytes == 0) return false;
  if (viewFormat == textureFormat) return true;
  // A typeless texture takes views of any typed member of its group.
  const hxGpuFormatInfo& texture = hxGpuFormatLookup(textureFormat);
  // The texture must be the typeless head of its own group. For example, texture 27 with view 28
  // passes, but texture 28 with view 29 fails, because 28 is Unorm rather than Typeless.
  return texture.cls == uint8_t(hxGpuFormatClass::Typeless) && texture.group == textureFormat &&
         view.group == textureFormat;
}

uint32_t hxGpuFormatBytes(uint32_t format) { return hxGpuFormatLookup(format).bytes; }

bool hxGpuFormatIsBlockCompressed(uint32_t format) { return hxGpuFormatLookup(format).block == 4; }

uint64_t hxGpuFormatRowPitch(uint32_t format, uint32_t width) {
  const hxGpuFormatInfo& info = hxGpuFormatLookup(format);
  // Widths are rounded up to whole blocks in 64 bits. For BC1 (71, 8 bytes per block) at width 10,
  // that gives 3 blocks, or 24 bytes. An unknown format has bytes 0, so its pitch is 0.
  uint64_t units = info.block == 4 ? (uint64_t(width) + 3) / 4 : width;
  return units * info.bytes;
}

uint32_t hxGpuFormatRowCount(uint32_t format, uint32_t height) {
  // Heights are rounded up the same way: a height of 10 gives 3 block rows.
  return hxGpuFormatIsBlockCompressed(format) ? uint32_t((uint64_t(height) + 3) / 4) : height;
}

uint64_t hxGpuFormatSubresourceSize(uint32_t format, uint32_t width, uint32_t height) {
  // For format 28 at 10 x 10 this is 40 * 10 = 400 bytes, and for BC1 at 10 x 10 it is 24 * 3 =
  // 72.
  return hxGpuFormatRowPitch(format, width) * hxGpuFormatRowCount(format, height);
}

uint64_t hxGpuFormatSourceSize(uint32_t format, uint32_t width, uint32_t height, uint32_t rowPitch) {
  uint64_t rowBytes = hxGpuFormatRowPitch(format, width);
  uint32_t rows = hxGpuFormatRowCount(format, height);
  // An unknown format, a zero width or a zero height gives 0. This guard also keeps rows - 1 below
  // from wrapping.
  if (rowBytes == 0 || rows == 0) return 0;
  // A single row may use any pitch, because only the last row's minimal bytes are counted.
  if (rows > 1 && rowPitch < rowBytes) return 0;
  // For format 28 at width 10, height 3 and rowPitch 64, this gives 2 * 64 + 40 = 168 bytes.
  return uint64_t(rows - 1) * rowPitch + rowBytes;
}
