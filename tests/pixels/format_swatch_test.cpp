// One 32 x 32 cell per texel layout, decoded by GL: each texture is made through the device from
// bytes of its own layout, GL decodes it (glGetTextureSubImage into float RGBA, the view's
// swizzle applied as sampling applies it) and the test lays the cells out in one picture.
// Signed formats show -1..1 as 0..1 in their colour channels. A few texels are also checked
// against values worked out by hand from the layouts.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <vector>

#include "platform/gfx/format.h"
#include "platform/gfx/gl/gl_executor.h"
#include "platform/gfx/internal.h"
#include "tests/pixels/golden.h"

// A namespace of the file's own: its cell layout shares names with the other picture tests'.
namespace {
namespace format_swatches {

constexpr uint32_t kCell = 32;
constexpr uint32_t kColumns = kGoldenSide / kCell;

// Bits written low first, as the BC6H and BC7 blocks lay out their fields.
struct BlockBits {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(16, 0);
  uint32_t at = 0;
  BlockBits& put(uint32_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, ++at) {
      if ((value >> i) & 1) bytes[at / 8] |= uint8_t(1u << (at % 8));
    }
    return *this;
  }
  // Texel i takes index i: the first (anchor) index has one bit less.
  BlockBits& ramp() {
    put(0, 3);
    for (uint32_t i = 1; i < 16; ++i) put(i, 4);
    return *this;
  }
};

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// BC1 colours: red and blue endpoints, columns taking indices 0, 1, 2, 3. Red first gives the
// four-colour mode; blue first (colour 0 <= colour 1) the three colours and transparent black.
const std::vector<uint8_t> kBc1FourColours = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
const std::vector<uint8_t> kBc1PunchThrough = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
// BC4 channel blocks: endpoint 0 in the top two rows (indices 0), endpoint 1 in the bottom two.
std::vector<uint8_t> bc4(uint8_t e0, uint8_t e1) { return {e0, e1, 0, 0, 0, 0x49, 0x92, 0x24}; }
// BC2 alpha: 0, 5, 10, 15 across each row.
const std::vector<uint8_t> kBc2Alpha = {0x50, 0xFA, 0x50, 0xFA, 0x50, 0xFA, 0x50, 0xFA};
// BC7 mode 6: endpoints (1, 255, 129, 255) and (255, 1, 129, 255) (7 bits each, shared low bit
// 1), texel i at index i of 15.
const std::vector<uint8_t> kBc7 =
    BlockBits().put(1u << 6, 7).put(0, 7).put(127, 7).put(127, 7).put(0, 7).put(64, 7).put(64, 7).put(127, 7)
        .put(127, 7).put(1, 1).put(1, 1).ramp().bytes;
// BC6H mode 11 (10-bit endpoints, no transform): red 495 and green 495, which unquantise to
// half 1.0 ((495 x 64 + 32) x 31 >> 6 = 15360 = 0x3C00); texel i at index i of 15.
const std::vector<uint8_t> kBc6h =
    BlockBits().put(3, 5).put(495, 10).put(0, 10).put(0, 10).put(0, 10).put(495, 10).put(0, 10).ramp().bytes;

struct Cell {
  const char* name;
  uint32_t format;
  std::vector<uint8_t> block;  // block-compressed: the block every 4 x 4 takes
  bool isSigned = false;
};

// The colour of texel x, y of a cell's gradient.
void gradient(uint32_t x, uint32_t y, float out[4]) {
  out[0] = float(x) / float(kCell - 1);
  out[1] = float(y) / float(kCell - 1);
  out[2] = float(kCell - 1 - x) / float(kCell - 1);
  out[3] = float(x + y) / float(2 * (kCell - 1));
}

uint32_t unorm(float v, uint32_t bits) { return uint32_t(std::lround(v * float((1u << bits) - 1))); }

// One texel of the gradient in the layout of format: the device's clear encoder where it has
// one, else by hand.
std::vector<uint8_t> texel(uint32_t format, const float c[4]) {
  std::vector<uint8_t> out(hxGpuFormatBytes(format));
  if (hxGpuEncodeColor(format, c, out.data())) return out;
  uint32_t word = 0;
  switch (format) {
    case 115:  // B4G4R4A4: blue lowest
      word = unorm(c[2], 4) | unorm(c[1], 4) << 4 | unorm(c[0], 4) << 8 | unorm(c[3], 4) << 12;
      break;
    case 65:  // A8
      word = unorm(c[3], 8);
      break;
    case 26: {  // R11G11B10F: the top bits of each positive half
      uint8_t half[2];
      const float channels[3] = {c[0], c[1], c[2]};
      uint32_t fields[3];
      for (int i = 0; i < 3; ++i) {
        const float one[4] = {channels[i], 0, 0, 0};
        hxGpuEncodeColor(hxGpuFormatR16Float, one, half);
        fields[i] = uint32_t(half[0] | half[1] << 8);
      }
      word = (fields[0] >> 4) | (fields[1] >> 4) << 11 | (fields[2] >> 5) << 22;
      break;
    }
    case 67:  // RGB9E5 with exponent 15: a mantissa m stands for m / 512
      word = unorm(c[0], 9) | unorm(c[1], 9) << 9 | unorm(c[2], 9) << 18 | 15u << 27;
      break;
    default:
      ADD_FAILURE() << "no encoding for format " << format;
  }
  std::memcpy(out.data(), &word, out.size());
  return out;
}

std::vector<uint8_t> cellBytes(const Cell& cell) {
  std::vector<uint8_t> bytes;
  if (hxGpuFormatIsBlockCompressed(cell.format)) {
    for (uint32_t i = 0; i < (kCell / 4) * (kCell / 4); ++i) bytes = bytes + cell.block;
    return bytes;
  }
  for (uint32_t y = 0; y < kCell; ++y) {
    for (uint32_t x = 0; x < kCell; ++x) {
      float c[4];
      gradient(x, y, c);
      bytes = bytes + texel(cell.format, c);
    }
  }
  return bytes;
}

uint8_t toByte(float v) {
  if (!(v > 0)) return 0;  // NaN too
  return v >= 1 ? 255 : uint8_t(std::lround(v * 255));
}

// GL's swizzle of a sampled texel.
float swizzled(const float rgba[4], GLint source) {
  switch (source) {
    case GL_RED: return rgba[0];
    case GL_GREEN: return rgba[1];
    case GL_BLUE: return rgba[2];
    case GL_ALPHA: return rgba[3];
    case GL_ONE: return 1;
    default: return 0;
  }
}

class FormatSwatchTest : public PixelsTest {};

TEST_F(FormatSwatchTest, EveryLayoutDecodesAsItsCellInTheGolden) {
  const Cell cells[] = {
      {"RGBA8", 28, {}},
      {"BGRA8", 87, {}},
      {"BGRX8: alpha 1", 88, {}},
      {"B5G6R5", 85, {}},
      {"B5G5R5A1", 86, {}},
      {"B4G4R4A4", 115, {}},
      {"A8", 65, {}},
      {"R8", 61, {}},
      {"RG8", 49, {}},
      {"RGBA8 SNORM", 31, {}, true},
      {"R10G10B10A2", 24, {}},
      {"R11G11B10 float", 26, {}},
      {"RGB9E5", 67, {}},
      {"RGBA16 float", 10, {}},
      {"RGBA16", 11, {}},
      {"RGBA32 float", 2, {}},
      {"BC1 four colours", 71, kBc1FourColours},
      {"BC1 punch-through", 71, kBc1PunchThrough},
      {"BC2", 74, kBc2Alpha + kBc1FourColours},
      {"BC3", 77, bc4(255, 0) + kBc1FourColours},
      {"BC4", 80, bc4(255, 0)},
      {"BC4 signed", 81, bc4(0x7F, 0x81), true},
      {"BC5", 83, bc4(255, 0) + bc4(0, 255)},
      {"BC5 signed", 84, bc4(0x7F, 0x81) + bc4(0x81, 0x7F), true},
      {"BC6H", 95, kBc6h},
      {"BC7", 98, kBc7},
  };
  hxGlExecutor* gl = hxGlExecutor::of(device);
  ASSERT_NE(gl, nullptr);
  auto getParameter =
      reinterpret_cast<PFNGLGETTEXTUREPARAMETERIVPROC>(SDL_GL_GetProcAddress("glGetTextureParameteriv"));
  ASSERT_NE(getParameter, nullptr);
  Image picture(kGoldenSide, kGoldenSide);
  picture.fill({64, 64, 64, 255});
  // Cell, texel, and the RGBA8 it shows, worked out by hand.
  struct Texel {
    uint32_t cell, x, y;
    Rgba expected;
  };
  const Texel byHand[] = {
      {2, 0, 0, {0, 0, 255, 255}},       // BGRX: blue 1, red 0; alpha 1 whatever its byte (0)
      {6, 31, 31, {0, 0, 0, 255}},       // A8 at its corner: alpha 1, no colour
      {17, 0, 0, {0, 0, 255, 255}},      // BC1 punch-through: index 0 is colour 0 (blue)
      {17, 3, 0, {0, 0, 0, 0}},          // index 3: transparent black
      {16, 0, 0, {255, 0, 0, 255}},      // four colours: index 0 is colour 0 (red)
      {16, 1, 0, {0, 0, 255, 255}},      // index 1 is colour 1 (blue)
      {21, 0, 0, {255, 128, 128, 255}},  // BC4 signed +1 (red), green and blue 0 shown as 0.5
      {21, 0, 3, {0, 128, 128, 255}},    // -1
      {24, 0, 0, {255, 0, 0, 255}},      // BC6H index 0: red 1.0
      {24, 3, 3, {0, 255, 0, 255}},      // index 15: green 1.0
      {25, 0, 0, {1, 255, 129, 255}},    // BC7 endpoint 0
      {25, 3, 3, {255, 1, 129, 255}},    // endpoint 1
  };
  std::vector<Image> decoded;
  for (uint32_t i = 0; i < sizeof(cells) / sizeof(cells[0]); ++i) {
    const Cell& cell = cells[i];
    SCOPED_TRACE(cell.name);
    const std::vector<uint8_t> bytes = cellBytes(cell);
    const hxGpuSubresourceData data = {bytes.data(), uint32_t(bytes.size()),
                                       uint32_t(hxGpuFormatRowPitch(cell.format, kCell)), 0};
    const hxGpuTexture2DDesc desc = {kCell, kCell, 1, 1, cell.format, {1, 0}, hxGpuUsageImmutable,
                                     hxGpuBindShaderResource, 0, 0};
    hxGpuTexture2D* texture = nullptr;
    ASSERT_EQ(device->createTexture2D(&desc, &data, &texture), hxGpuOk);
    const hxGpuShaderResourceViewDesc viewDesc = {cell.format, hxGpuSrvDimensionTexture2D, 0, 1};
    hxGpuShaderResourceView* view = nullptr;
    ASSERT_EQ(device->createShaderResourceView(texture, &viewDesc, &view), hxGpuOk);
    const GLuint name = gl->shaderView(view);
    EXPECT_NE(name, 0u);
    std::vector<float> rgba(kCell * kCell * 4);
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    if (name) {
      gl->functions().GetTextureSubImage(name, 0, 0, 0, 0, kCell, kCell, 1, GL_RGBA, GL_FLOAT,
                                         GLsizei(rgba.size() * sizeof(float)), rgba.data());
      getParameter(name, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    view->release();
    texture->release();
    Image part(kCell, kCell);
    for (uint32_t t = 0; t < kCell * kCell; ++t) {
      float c[4];
      for (int k = 0; k < 4; ++k) c[k] = swizzled(&rgba[t * 4], swizzle[k]);
      if (cell.isSigned) {
        for (int k = 0; k < 3; ++k) c[k] = (c[k] + 1) / 2;
      }
      part.set(t % kCell, t / kCell, {toByte(c[0]), toByte(c[1]), toByte(c[2]), toByte(c[3])});
    }
    picture.paste(part, (i % kColumns) * kCell, (i / kColumns) * kCell);
    decoded.push_back(part);
  }
  for (const Texel& t : byHand) {
    const Rgba got = decoded[t.cell].at(t.x, t.y);
    SCOPED_TRACE(cells[t.cell].name);
    EXPECT_EQ(std::vector<int>({got.r, got.g, got.b, got.a}),
              std::vector<int>({t.expected.r, t.expected.g, t.expected.b, t.expected.a}))
        << "texel " << t.x << ", " << t.y;
  }
  EXPECT_TRUE(matchesGolden("format_swatch", picture));
}

}  // namespace format_swatches
}  // namespace
