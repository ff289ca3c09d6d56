// hxFontManager: the engine's one bitmap font and its text batches. A text is laid out from the
// 128-row glyph table (ASCII codes; bytes 128-255 are skipped: no vertices, advance or size) and
// written as six hxUIVertex records a glyph into the dynamic vertex buffer; a batch (beginAdd,
// any number of addText, endAdd) is one contiguous run of that buffer, drawn later in the same
// frame by render with one draw under a pixel camera. A glyph that no longer fits the buffer is
// dropped (logged once a batch) and the batch counts only what was written. The manager lives in
// the game object; engine start-up fills it (its texture, shaders and program held until
// shutdown). One thread at a time: building and render in the frame's render job, script calls in
// the services job.
#pragma once
#include <cstdint>

#include "engine/ui/ui_item.h"

class hxGpuPixelShader;
class hxGpuVertexShader;

// Lengths in units of the text scale: a scale of s draws glyphs s pixels tall.
struct hxGlyph {
  float leftU, bottomV, rightU, topV;  // the atlas rectangle; bottom v is the larger
  float width, height;
  float xOffset;  // from the pen to the glyph's left edge
  float yOffset;  // from the baseline down to the glyph's bottom edge
  float advance;  // pen movement after the glyph
};

constexpr uint32_t hxGlyphCount = 128;

// The font's glyph table (see font_glyphs.cpp for its atlas layout).
const hxGlyph* hxFontGlyphTable();

enum hxTextAlignment : int32_t { AlignmentLeft = 0, AlignmentRight = 1, AlignmentCenter = 2 };

// The batch's vertex count in the high 32 bits, its start byte offset in the low 32 bits.
using hxTextBatchHandle = uint64_t;

inline uint32_t hxTextBatchCount(hxTextBatchHandle handle) { return uint32_t(handle >> 32); }
inline uint32_t hxTextBatchStart(hxTextBatchHandle handle) { return uint32_t(handle); }

struct hxFontManager {
  hxGlyph glyphs[hxGlyphCount];
  hxGfxEngine* gfxEngine;
  hxTexture* fontTexture;  // "engine/texture/font/font.tex" from the texture cache
  hxGpuVertexShader* vertexShader;
  hxGpuPixelShader* pixelShader;
  hxShaderProgram* program;  // on the graphics engine's heap A
  // Text drawn into the off-screen scene (a non-zero pass flag): the 2D program's variant that
  // decodes its display colour for that sRGB target, which the overlay's composite encodes again.
  hxGpuPixelShader* offScreenPixelShader;
  hxShaderProgram* offScreenProgram;  // {vertex shader, offScreenPixelShader}, on heap A
  hxInputLayout* inputLayout;  // vertex-format mask 21
  float baseline;      // from the top of a line to its baseline
  float glyphSpacing;  // extra advance after every glyph
  float lineHeight;
  float spaceWidth;
  uint32_t batchVertexCount;  // vertices appended since beginAdd
  uint32_t batchStart;        // byte offset where the batch began
  // Where text goes: the graphics engine's dynamic vertex buffer (a test may give its own).
  hxDynamicBuffer* vertexBuffer;
  uint32_t batchDropped;  // a glyph of this batch did not fit (logged once)

  // The table and constants; with a graphics engine also the font texture, the font shaders
  // (missing ones stay null, logged), the two programs on heap A and the input layout.
  static void init(hxFontManager* fonts, hxGfxEngine* gfx);
  // Releases what init took and clears the record.
  static void release(hxFontManager* fonts);

  static void beginAdd(hxFontManager* fonts);
  // Appends the text's glyphs at (x, y): the top-left of the first line for left alignment, its
  // top-right for right and top-centre for centre; z and colour go into every vertex. outSize
  // (may be null) gets the whole text's size, written or not. A null text is empty.
  static void addText(hxFontManager* fonts, const char* text, float x, float y, float z, float scale,
                      const float colour[4], int32_t alignment, hxUIPoint* outSize);
  static hxTextBatchHandle endAdd(hxFontManager* fonts);
  // Draws the batch on the layer's 2D pass (passFlag to its begin; non-zero: into the off-screen
  // scene, through offScreenProgram). Nothing for a count of 0, or (logged) for a handle whose
  // vertices run past the buffer.
  static void render(hxFontManager* fonts, hxGfxRenderLayer* layer, hxTextBatchHandle handle, uint32_t passFlag);
  // The size addText reports, appending nothing.
  static hxUIPoint* queryTextDrawSize(const hxFontManager* fonts, hxUIPoint* out, const char* text, float scale);
  // The horizontal start offset, in scale units, of the line that begins at text.
  static float measureLine(const hxFontManager* fonts, const char* text, int32_t alignment);
};
