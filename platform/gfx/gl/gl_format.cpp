#include "platform/gfx/gl/gl_format.h"

#include <GL/glcorearb.h>

#include "platform/gfx/gpu.h"

namespace {

constexpr uint32_t kTableSize = 116;  // as the device's table: formats 0..115

constexpr uint32_t kRgba[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};

struct Table {
  hxGlFormat rows[kTableSize] = {};

  // A typed format: its own storage, sampled as stored.
  constexpr void typed(uint32_t f, uint32_t internalFormat, uint32_t format, uint32_t type, uint32_t viewClass,
                       uint8_t flags = 0) {
    rows[f] = hxGlFormat{internalFormat, format, type, {kRgba[0], kRgba[1], kRgba[2], kRgba[3]}, viewClass,
                         hxGlSample::Color, flags, uint8_t(f), 0};
  }
  constexpr void compressed(uint32_t f, uint32_t internalFormat, uint32_t viewClass) {
    typed(f, internalFormat, 0, 0, viewClass, hxGlFormatCompressed);
  }
  constexpr void swizzled(uint32_t f, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    rows[f].swizzle[0] = r;
    rows[f].swizzle[1] = g;
    rows[f].swizzle[2] = b;
    rows[f].swizzle[3] = a;
  }
  // A typeless format: stored as its member `storage`, whose row it shares.
  constexpr void typeless(uint32_t f, uint32_t storage, uint32_t depthStorage = 0) {
    rows[f] = rows[storage];
    rows[f].storage = uint8_t(storage);
    rows[f].depthStorage = uint8_t(depthStorage);
  }
  // A member of a depth family that GL only has as depth-stencil storage: the depth member's
  // storage, a view of it sampling depth or stencil.
  constexpr void depthView(uint32_t f, uint32_t depth, hxGlSample sample) {
    rows[f] = rows[depth];
    rows[f].sample = sample;
    rows[f].storage = uint8_t(depth);
  }

  constexpr Table() {
    // Float and integer: GL's view classes are by bits per texel, as the families are. Typeless
    // storage takes the family's UNORM member where there is one, else its first (FLOAT).
    typed(2, GL_RGBA32F, GL_RGBA, GL_FLOAT, GL_VIEW_CLASS_128_BITS);
    typed(3, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, GL_VIEW_CLASS_128_BITS);
    typed(4, GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, GL_VIEW_CLASS_128_BITS);
    typeless(1, 2);
    typed(6, GL_RGB32F, GL_RGB, GL_FLOAT, GL_VIEW_CLASS_96_BITS);
    typed(7, GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT, GL_VIEW_CLASS_96_BITS);
    typed(8, GL_RGB32I, GL_RGB_INTEGER, GL_INT, GL_VIEW_CLASS_96_BITS);
    typeless(5, 6);
    typed(10, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, GL_VIEW_CLASS_64_BITS);
    typed(11, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, GL_VIEW_CLASS_64_BITS);
    typed(12, GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, GL_VIEW_CLASS_64_BITS);
    typed(13, GL_RGBA16_SNORM, GL_RGBA, GL_SHORT, GL_VIEW_CLASS_64_BITS);
    typed(14, GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT, GL_VIEW_CLASS_64_BITS);
    typeless(9, 11);
    typed(16, GL_RG32F, GL_RG, GL_FLOAT, GL_VIEW_CLASS_64_BITS);
    typed(17, GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, GL_VIEW_CLASS_64_BITS);
    typed(18, GL_RG32I, GL_RG_INTEGER, GL_INT, GL_VIEW_CLASS_64_BITS);
    typeless(15, 16);
    typed(28, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_VIEW_CLASS_32_BITS);
    typed(29, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_VIEW_CLASS_32_BITS);
    typed(30, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, GL_VIEW_CLASS_32_BITS);
    typed(31, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, GL_VIEW_CLASS_32_BITS);
    typed(32, GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, GL_VIEW_CLASS_32_BITS);
    typeless(27, 28);  // an sRGB view retypes the same bytes
    typed(34, GL_RG16F, GL_RG, GL_HALF_FLOAT, GL_VIEW_CLASS_32_BITS);
    typed(35, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, GL_VIEW_CLASS_32_BITS);
    typed(36, GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, GL_VIEW_CLASS_32_BITS);
    typed(37, GL_RG16_SNORM, GL_RG, GL_SHORT, GL_VIEW_CLASS_32_BITS);
    typed(38, GL_RG16I, GL_RG_INTEGER, GL_SHORT, GL_VIEW_CLASS_32_BITS);
    typeless(33, 35);
    typed(41, GL_R32F, GL_RED, GL_FLOAT, GL_VIEW_CLASS_32_BITS);
    typed(42, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, GL_VIEW_CLASS_32_BITS);
    typed(43, GL_R32I, GL_RED_INTEGER, GL_INT, GL_VIEW_CLASS_32_BITS);
    typed(49, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, GL_VIEW_CLASS_16_BITS);
    typed(50, GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE, GL_VIEW_CLASS_16_BITS);
    typed(51, GL_RG8_SNORM, GL_RG, GL_BYTE, GL_VIEW_CLASS_16_BITS);
    typed(52, GL_RG8I, GL_RG_INTEGER, GL_BYTE, GL_VIEW_CLASS_16_BITS);
    typeless(48, 49);
    typed(54, GL_R16F, GL_RED, GL_HALF_FLOAT, GL_VIEW_CLASS_16_BITS);
    typed(56, GL_R16, GL_RED, GL_UNSIGNED_SHORT, GL_VIEW_CLASS_16_BITS);
    typed(57, GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, GL_VIEW_CLASS_16_BITS);
    typed(58, GL_R16_SNORM, GL_RED, GL_SHORT, GL_VIEW_CLASS_16_BITS);
    typed(59, GL_R16I, GL_RED_INTEGER, GL_SHORT, GL_VIEW_CLASS_16_BITS);
    typed(61, GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_VIEW_CLASS_8_BITS);
    typed(62, GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, GL_VIEW_CLASS_8_BITS);
    typed(63, GL_R8_SNORM, GL_RED, GL_BYTE, GL_VIEW_CLASS_8_BITS);
    typed(64, GL_R8I, GL_RED_INTEGER, GL_BYTE, GL_VIEW_CLASS_8_BITS);
    typeless(60, 61);

    // Packed. GL's _REV types put the first component in the lowest bits, as DXGI lays these out
    // (red lowest; blue lowest for the B-first ones, moved with GL_BGRA). 5_6_5 is the other way
    // round: red in the high bits, which is where DXGI's B5G6R5 keeps it.
    typed(24, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, GL_VIEW_CLASS_32_BITS);
    typed(25, GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, GL_VIEW_CLASS_32_BITS);
    typeless(23, 24);
    typed(26, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_VIEW_CLASS_32_BITS);
    typed(67, GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, GL_VIEW_CLASS_32_BITS);
    // GL puts 565, 5551 and 4444 in no view class: they view only as themselves, and DXGI gives
    // each a family of one.
    typed(85, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0);
    typed(86, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 0);
    typed(115, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 0);
    // Alpha only: the byte is red in GL, sampled as alpha.
    typed(65, GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_VIEW_CLASS_8_BITS);
    swizzled(65, GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);

    // 8-bit BGRA: stored RGBA, moved with GL_BGRA so the bytes stay in the device's order. The X
    // formats keep their fourth byte as written (a clear writes alpha there) and sample alpha 1.
    typed(87, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, GL_VIEW_CLASS_32_BITS);
    typed(91, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, GL_VIEW_CLASS_32_BITS);
    typeless(90, 87);
    typed(88, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, GL_VIEW_CLASS_32_BITS);
    swizzled(88, GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
    typed(93, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, GL_VIEW_CLASS_32_BITS);
    swizzled(93, GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
    typeless(92, 88);
    // The 2.0-biased 10-bit form has no GL counterpart: its bits are stored as RGB10_A2 and
    // sampled without the bias.
    typed(89, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, GL_VIEW_CLASS_32_BITS, hxGlFormatApproximate);

    // Block-compressed; each UNORM/sRGB (or unsigned/signed) pair shares a view class. BC1 always
    // takes the RGBA form: its blocks may hold punch-through alpha.
    compressed(71, hxGlCompressedRgbaDxt1, GL_VIEW_CLASS_S3TC_DXT1_RGBA);
    compressed(72, hxGlCompressedSrgbAlphaDxt1, GL_VIEW_CLASS_S3TC_DXT1_RGBA);
    typeless(70, 71);
    compressed(74, hxGlCompressedRgbaDxt3, GL_VIEW_CLASS_S3TC_DXT3_RGBA);
    compressed(75, hxGlCompressedSrgbAlphaDxt3, GL_VIEW_CLASS_S3TC_DXT3_RGBA);
    typeless(73, 74);
    compressed(77, hxGlCompressedRgbaDxt5, GL_VIEW_CLASS_S3TC_DXT5_RGBA);
    compressed(78, hxGlCompressedSrgbAlphaDxt5, GL_VIEW_CLASS_S3TC_DXT5_RGBA);
    typeless(76, 77);
    compressed(80, GL_COMPRESSED_RED_RGTC1, GL_VIEW_CLASS_RGTC1_RED);
    compressed(81, GL_COMPRESSED_SIGNED_RED_RGTC1, GL_VIEW_CLASS_RGTC1_RED);
    typeless(79, 80);
    compressed(83, GL_COMPRESSED_RG_RGTC2, GL_VIEW_CLASS_RGTC2_RG);
    compressed(84, GL_COMPRESSED_SIGNED_RG_RGTC2, GL_VIEW_CLASS_RGTC2_RG);
    typeless(82, 83);
    compressed(95, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, GL_VIEW_CLASS_BPTC_FLOAT);
    compressed(96, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, GL_VIEW_CLASS_BPTC_FLOAT);
    typeless(94, 95);
    compressed(98, GL_COMPRESSED_RGBA_BPTC_UNORM, GL_VIEW_CLASS_BPTC_UNORM);
    compressed(99, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, GL_VIEW_CLASS_BPTC_UNORM);
    typeless(97, 98);

    // Depth. GL views never cross depth and colour, so depth storage views only as itself: the
    // colour-typed members a shader reads (R32_FLOAT_X8X24, R32_FLOAT, R24_UNORM_X8, R16_UNORM)
    // are views of the depth storage sampling depth, the stencil members (X32_G8X24, X24_G8)
    // views sampling the stencil index; comparison comes from the sampler alone.
    typed(40, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 0);
    rows[40].sample = hxGlSample::Depth;
    typed(55, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0);
    rows[55].sample = hxGlSample::Depth;
    // D32_FLOAT_S8X24: both lay out the float, then a word with the stencil in its low byte.
    typed(20, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 0);
    rows[20].sample = hxGlSample::Depth;
    // D24_UNORM_S8: DXGI keeps depth in bits 0-23 and stencil in 24-31, GL's 24_8 depth in 8-31
    // and stencil in 0-7: every word is rotated by 8 bits on its way in and out.
    typed(45, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0, hxGlFormatRotate24);
    rows[45].sample = hxGlSample::Depth;
    depthView(21, 20, hxGlSample::Depth);
    depthView(22, 20, hxGlSample::Stencil);
    depthView(46, 45, hxGlSample::Depth);
    depthView(47, 45, hxGlSample::Stencil);
    // The two families that GL has only as depth-stencil are stored so whatever their binds.
    typeless(19, 20, 20);
    typeless(44, 45, 45);
    // R32 and R16 (the shadow filter's family): in their depth format when bound for depth, a
    // colour view of them then samples depth; otherwise as the colour member.
    typeless(39, 41, 40);
    typeless(53, 56, 55);
  }
};

constexpr Table kTable;

}  // namespace

const hxGlFormat* hxGlFormatLookup(uint32_t format) {
  if (format >= kTableSize || kTable.rows[format].internalFormat == 0) return nullptr;
  return &kTable.rows[format];
}

uint32_t hxGlStorageFormat(uint32_t format, uint32_t bindFlags) {
  const hxGlFormat* row = hxGlFormatLookup(format);
  if (!row) return 0;
  return (bindFlags & hxGpuBindDepthStencil) && row->depthStorage ? row->depthStorage : row->storage;
}
