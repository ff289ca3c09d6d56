// The GL form of each texel format the graphics device stores: one constant table indexed by the
// format number, beside the device's own (format.cpp). A row gives the immutable storage's
// internal format and the format and type that move its texels (uploads, clears, read-backs) with
// the same bytes the device keeps. A format without a row gets no GL storage: the device keeps
// doing its own work on its bytes. Pure functions over a constant table: any thread may call.
#pragma once
#include <cstdint>

struct hxGlFormat {
  uint32_t internalFormat;  // for glTextureStorage*
  uint32_t format;          // pixel-transfer format and type: the device's byte layout
  uint32_t type;
};

// The row of a format, or null when it has none.
const hxGlFormat* hxGlFormatLookup(uint32_t format);
