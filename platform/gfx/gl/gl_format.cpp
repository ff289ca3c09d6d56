#include "platform/gfx/gl/gl_format.h"

#include <GL/glcorearb.h>

namespace {

constexpr uint32_t kTableSize = 116;  // as the device's table: formats 0..115

struct Table {
  hxGlFormat rows[kTableSize] = {};

  constexpr Table() {
    // 8-bit RGBA: the typeless family stores its first typed member (UNORM); an sRGB view
    // retypes the same bytes.
    rows[27] = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    rows[28] = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    rows[29] = {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
    // 8-bit BGRA: stored RGBA, moved with GL_BGRA so the bytes stay in the device's order. The X
    // formats keep their fourth byte as written (a clear writes alpha there).
    rows[87] = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    rows[88] = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    rows[90] = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    rows[91] = {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE};
    rows[92] = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    rows[93] = {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE};
  }
};

constexpr Table kTable;

}  // namespace

const hxGlFormat* hxGlFormatLookup(uint32_t format) {
  if (format >= kTableSize || kTable.rows[format].internalFormat == 0) return nullptr;
  return &kTable.rows[format];
}
