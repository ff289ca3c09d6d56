// Texel formats of the graphics device. The numbers are the DXGI format numbers that content
// files store raw. The table gives bytes per texel, or per 4x4 block for the block-compressed
// formats, and the memory size of a subresource; the texture loader checks its files with it.
// Pure functions over a constant table: any thread may call.
#pragma once
#include <cstdint>

enum hxGpuFormat : uint32_t {
  hxGpuFormatUnknown = 0,
  hxGpuFormatR32G32B32A32Float = 2,
  hxGpuFormatR32G32B32Float = 6,
  hxGpuFormatR16G16B16A16Float = 10,
  hxGpuFormatR32G32Float = 16,
  hxGpuFormatR8G8B8A8Typeless = 27,
  hxGpuFormatR8G8B8A8Unorm = 28,
  hxGpuFormatR8G8B8A8UnormSrgb = 29,
  hxGpuFormatR8G8B8A8Snorm = 31,
  hxGpuFormatR32Typeless = 39,
  hxGpuFormatD32Float = 40,
  hxGpuFormatR32Float = 41,
  hxGpuFormatR32Uint = 42,
  hxGpuFormatR24G8Typeless = 44,
  hxGpuFormatD24UnormS8Uint = 45,
  hxGpuFormatR24UnormX8Typeless = 46,
  hxGpuFormatR8G8Unorm = 49,
  hxGpuFormatR16Typeless = 53,
  hxGpuFormatR16Float = 54,
  hxGpuFormatD16Unorm = 55,
  hxGpuFormatR16Unorm = 56,
  hxGpuFormatR16Uint = 57,
  hxGpuFormatR8Unorm = 61,
  hxGpuFormatBc1Unorm = 71,
  hxGpuFormatBc2Unorm = 74,
  hxGpuFormatBc3Unorm = 77,
  hxGpuFormatBc4Unorm = 80,
  hxGpuFormatBc5Unorm = 83,
  hxGpuFormatB5G6R5Unorm = 85,
  hxGpuFormatB5G5R5A1Unorm = 86,
  hxGpuFormatB8G8R8A8Unorm = 87,
  hxGpuFormatB8G8R8X8Unorm = 88,
  hxGpuFormatB8G8R8A8UnormSrgb = 91,
  hxGpuFormatBc6hUf16 = 95,
  hxGpuFormatBc7Unorm = 98,
};

// Bytes per texel, or per 4x4 block for a block-compressed format; 0 for a format the table
// does not know (those cannot be stored).
uint32_t hxGpuFormatBytes(uint32_t format);
bool hxGpuFormatIsBlockCompressed(uint32_t format);
// Minimal bytes of one row: width texels, or ceil(width / 4) blocks. 0 for an unknown format.
// 64 bits: a row of 2^32 texels or more does not fit 32, and a cut value would pass size checks.
uint64_t hxGpuFormatRowPitch(uint32_t format, uint32_t width);
// Rows a subresource has in memory: height, or ceil(height / 4) block rows.
uint32_t hxGpuFormatRowCount(uint32_t format, uint32_t height);
// Bytes of a width x height subresource at minimal row pitch.
uint64_t hxGpuFormatSubresourceSize(uint32_t format, uint32_t width, uint32_t height);
// Bytes a source laid out with rowPitch must hold: every row but the last at rowPitch, the last
// one minimal. 0 for an unknown format, and also when rowPitch is below the minimal pitch of a
// subresource of more than one row (such a layout is refused).
uint64_t hxGpuFormatSourceSize(uint32_t format, uint32_t width, uint32_t height, uint32_t rowPitch);
// Largest width or height of a 2D texture the device creates.
constexpr uint32_t hxGpuMaxTextureSize = 16384;
// Size of mip level `mip` of a dimension: max(1, size >> mip).
inline uint32_t hxGpuMipSize(uint32_t size, uint32_t mip) {
  uint32_t s = mip < 32 ? size >> mip : 0;
  return s ? s : 1;
}
