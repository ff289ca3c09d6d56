// The GL form of each texel format the graphics device stores: one constant table indexed by the
// format number, beside the device's own (format.cpp). A row gives the immutable storage's
// internal format, the format and type that move its texels (uploads, clears, read-backs) with
// the same bytes the device keeps, the swizzle every view samples through, and the GL view class
// a view may retype within. A typeless format's row is the row of the member its storage takes.
// A format without a row gets no GL storage: the device keeps doing its own work on its bytes.
// Pure functions over a constant table: any thread may call.
#pragma once
#include <cstdint>

// What a texture view of a depth-stencil storage samples (GL_DEPTH_STENCIL_TEXTURE_MODE).
enum class hxGlSample : uint8_t { Color, Depth, Stencil };

enum hxGlFormatFlag : uint8_t {
  hxGlFormatCompressed = 0x1,   // moved as 4x4 blocks with the internal format
  hxGlFormatRotate24 = 0x2,     // depth and stencil swap ends of each 32-bit word (see the table)
  hxGlFormatApproximate = 0x4,  // GL has no exact form: stored and sampled approximately (logged)
};

struct hxGlFormat {
  uint32_t internalFormat;  // for glTextureStorage* and glTextureView
  uint32_t format;          // pixel-transfer format and type: the device's byte layout
  uint32_t type;            // (both 0 for block-compressed rows)
  uint32_t swizzle[4];      // GL_TEXTURE_SWIZZLE_RGBA of every view
  uint32_t viewClass;       // GL_VIEW_CLASS_*; 0: views only as this very internal format
  hxGlSample sample;        // Depth or Stencil: the storage is depth-stencil, sampled this way
  uint8_t flags;            // hxGlFormatFlag
  uint8_t storage;          // the format whose row makes storage: itself, or a typeless format's member
  uint8_t depthStorage;     // typeless depth families: the depth member, when bound for depth
};

// The row of a format, or null when it has none.
const hxGlFormat* hxGlFormatLookup(uint32_t format);
// The format whose row a texture of format and bind flags takes for its storage: a typed format
// itself, a typeless one its family's first typed member, or its depth member with the depth
// bind. 0 when the format has no row.
uint32_t hxGlStorageFormat(uint32_t format, uint32_t bindFlags);

// Block-compressed forms (EXT_texture_compression_s3tc and EXT_texture_sRGB; glcorearb.h leaves
// them out).
constexpr uint32_t hxGlCompressedRgbaDxt1 = 0x83F1;
constexpr uint32_t hxGlCompressedRgbaDxt3 = 0x83F2;
constexpr uint32_t hxGlCompressedRgbaDxt5 = 0x83F3;
constexpr uint32_t hxGlCompressedSrgbAlphaDxt1 = 0x8C4D;
constexpr uint32_t hxGlCompressedSrgbAlphaDxt3 = 0x8C4E;
constexpr uint32_t hxGlCompressedSrgbAlphaDxt5 = 0x8C4F;
