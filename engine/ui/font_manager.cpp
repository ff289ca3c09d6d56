/*
 * Builds text batches in the engine's shared dynamic vertex buffer and draws them. beginAdd marks
 * the buffer's write cursor, and each addText lays out glyph quads through layoutText<true>.
 * endAdd packs the vertex count and the start byte into one handle, and render draws that range
 * with the font texture under the alpha blend. queryTextDrawSize runs the same layout without
 * writing, so a measured size matches the drawn one. init copies the glyph table and metrics and
 * loads the GPU objects; release gives them back and zeroes the manager.
 */
#include "engine/ui/font_manager.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/core/script_registry.h"
#include "engine/render/camera.h"
#include "engine/render/dynamic_buffer.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/scene/render_layer.h"
#include "engine/render/shader_cache.h"
#include "engine/render/texture_cache.h"
#include "engine/ui/ui_context.h"

namespace {

constexpr const char* kFontTexture = "engine/texture/font/font.tex";
constexpr const char* kOffScreenPixelShader = "engine/shaders/common/fontOffScreen.pso";
// Distance from a line's top to its baseline, in line units; layoutText adds scale times this to
// y.
constexpr float kBaseline = 0.718818f;
constexpr float kGlyphSpacing = 0.0f;
constexpr float kLineHeight = 0.9f;
constexpr float kSpaceWidth = 0.3f;
// A glyph is two triangles of six vertices, so each glyph takes this many bytes.
constexpr uint32_t kGlyphBytes = hxUIQuadVertices * sizeof(hxUIVertex);

// Bytes 128-255 are not text: they are passed over as if absent.
inline const uint8_t* skipUnknown(const uint8_t* p) {
  while (*p >= hxGlyphCount) ++p;
  // The terminating 0 is below hxGlyphCount, so the scan stops at the end of the text at the
  // latest.
  return p;
}

struct Colour {
  float r, g, b, a;
};

inline void vertex(hxUIVertex* v, float x, float y, float z, Colour c, float u, float tv) {
  *v = {x, y, z, c.r, c.g, c.b, c.a, u, tv};
}

// Room for one glyph's vertices, or null once the batch ran out of buffer (logged once a batch).
inline hxUIVertex* glyphRoom(hxFontManager* fonts) {
  hxDynamicBuffer* buffer = fonts->vertexBuffer;
  // Room is checked before allocate, so a glyph is written whole or not at all; once a glyph is
  // dropped, batchDropped stays set until the next beginAdd.
  if (!fonts->batchDropped && buffer && buffer->size - buffer->writeCursor >= kGlyphBytes) {
    uint32_t offset = 0;
    // The offset is not kept: the batch is addressed through batchStart from beginAdd and its
    // vertex count.
    return reinterpret_cast<hxUIVertex*>(buffer->allocate(kGlyphBytes, &offset));
  }
  if (!fonts->batchDropped) {
    fonts->batchDropped = 1;
    hxLogStub("font: the vertex buffer is full; the batch's further glyphs are dropped\n");
  }
  return nullptr;
}

// The one layout of addText and queryTextDrawSize: the text's size, and with Write its glyphs
// appended to the batch. A line's tallest glyph counts when the line ends right after a glyph.
template <bool Write>
hxUIPoint layoutText(hxFontManager* fonts, const char* text, float x, float y, float z, float s, const float* colour,
                     int32_t alignment) {
  const hxGlyph* glyphs = fonts->glyphs;
  const float spaceStep = s * fonts->spaceWidth, lineStep = s * fonts->lineHeight, spacing = fonts->glyphSpacing;
  const Colour c = Write ? Colour{colour[0], colour[1], colour[2], colour[3]} : Colour{};
  const uint8_t* p = skipUnknown(reinterpret_cast<const uint8_t*>(text));
  float penX = 0.0f, baselineY = 0.0f;
  if constexpr (Write) {
    // The start of the first line. Example, right-aligned "il" at scale 10: measureLine gives
    // -(0.18877+0.18877) = -0.37754 and xOffset is 0, so penX = x - 3.7754 and the line ends at x.
    penX = x + s * (hxFontManager::measureLine(fonts, text, alignment) - glyphs[*p].xOffset);
    baselineY = y + s * fonts->baseline;
  }
  float width = 0.0f, height = 0.0f, lineMaximum = 0.0f;
  bool afterGlyph = false;
  for (uint8_t ch; (ch = *p) != 0; ++p) {
    // Printable characters first; spaces, breaks, controls and bytes above 127 take the rest.
    if (__builtin_expect(uint8_t(ch - '!') >= uint8_t(0x7F - '!'), 0)) {
      if (ch >= hxGlyphCount) continue;
      if (ch == ' ') {
        penX += spaceStep;
        width += spaceStep;
        afterGlyph = false;
        continue;
      }
      if (ch == '\n') {
        // Example at scale 1: "A\n" gives 1 + 0.9 = 1.9, but "A \n" gives only 0.9, because the
        // space cleared afterGlyph.
        if (afterGlyph) height += lineMaximum;
        height += lineStep;
        lineMaximum = 0.0f;
        afterGlyph = false;
        if constexpr (Write) {
          baselineY += lineStep;
          const float line = hxFontManager::measureLine(fonts, reinterpret_cast<const char*>(p + 1), alignment);
          // The next line gets its own alignment offset, and its first known byte sets the xOffset
          // correction.
          penX = x + s * (line - glyphs[*skipUnknown(p + 1)].xOffset);
        }
        continue;
      }
    }
    const hxGlyph& g = glyphs[ch];
    const float glyphHeight = s * g.height;
    lineMaximum = glyphHeight > lineMaximum ? glyphHeight : lineMaximum;
    if constexpr (Write) {
      // A glyph that finds no room is not written, but the pen still moves, so the positions and
      // the size stay the same.
      if (hxUIVertex* v = glyphRoom(fonts)) {
        const float left = penX + s * g.xOffset;
        // y grows downward. With the engine table at scale 25 and y = -5, baselineY = 12.97,
        // bottom = 20.0 and top = -5.0: the glyph fills y to y + scale.
        const float bottom = baselineY + s * g.yOffset;
        const float right = left + s * g.width;
        const float top = bottom - glyphHeight;
        // The first triangle is left-bottom, right-bottom, left-top; the second is left-top,
        // right-bottom, right-top.
        vertex(v + 0, left, bottom, z, c, g.leftU, g.bottomV);
        vertex(v + 1, right, bottom, z, c, g.rightU, g.bottomV);
        vertex(v + 2, left, top, z, c, g.leftU, g.topV);
        vertex(v + 3, left, top, z, c, g.leftU, g.topV);
        vertex(v + 4, right, bottom, z, c, g.rightU, g.bottomV);
        vertex(v + 5, right, top, z, c, g.rightU, g.topV);
        fonts->batchVertexCount += hxUIQuadVertices;
      }
      // The pen moves by advance while the reported width adds width; in the engine table these
      // two are equal.
      penX += s * (spacing + g.advance);
    }
    width += s * (spacing + g.width);
    afterGlyph = true;
  }
  if (afterGlyph) height += lineMaximum;
  return {width, height};
}

// Whether a glyph of the batch can change a pixel: under the alpha blend a vertex alpha not
// above 0 leaves every pixel as it was, and text is faded out to 0 as often as it is switched
// off. The pass is recorded either way; only the draw goes, as for UI items at alpha 0.
bool shows(const hxDynamicBuffer* buffer, uint32_t start, uint32_t count) {
  // Without a CPU copy the alpha cannot be read, so the batch is drawn.
  if (!buffer->cpuCopy) return true;
  const hxUIVertex* vertices = reinterpret_cast<const hxUIVertex*>(buffer->cpuCopy + start);
  for (uint32_t i = 0; i < count; ++i)
    if (vertices[i].a > 0.0f) return true;
  return false;
}

}  // namespace

void hxFontManager::init(hxFontManager* fonts, hxGfxEngine* gfx) {
  // Zeroing first means every GPU pointer is null when gfx is missing, and release then skips the
  // graphics part.
  std::memset(static_cast<void*>(fonts), 0, sizeof(hxFontManager));
  std::memcpy(fonts->glyphs, hxFontGlyphTable(), sizeof(fonts->glyphs));
  fonts->baseline = kBaseline;
  fonts->glyphSpacing = kGlyphSpacing;
  fonts->lineHeight = kLineHeight;
  fonts->spaceWidth = kSpaceWidth;
  fonts->gfxEngine = gfx;
  hxScriptRegistry::add(fonts, hxScriptKindFontManager);
  // Without a graphics engine there is no vertex buffer: glyphRoom returns null, so addText only
  // measures, and render returns early.
  if (!gfx) return;
  fonts->vertexBuffer = &gfx->dynamicVertexBuffer;
  fonts->fontTexture = gfx->textureCache.get(kFontTexture);
  hxUILoadFontShaders(gfx, &fonts->vertexShader, &fonts->pixelShader, &fonts->program, &fonts->inputLayout);
  fonts->offScreenPixelShader = gfx->shaderCache.loadPixelShader(kOffScreenPixelShader);
  fonts->offScreenProgram = hxCreateShaderProgram(&gfx->heapA, fonts->vertexShader, fonts->offScreenPixelShader);
}

void hxFontManager::release(hxFontManager* fonts) {
  if (hxGfxEngine* gfx = fonts->gfxEngine) {
    if (fonts->fontTexture) gfx->textureCache.release(fonts->fontTexture);
    hxUIReleaseFontShaders(gfx, fonts->vertexShader, fonts->pixelShader, fonts->program, fonts->inputLayout);
    hxFree(&gfx->heapA, fonts->offScreenProgram);
    if (fonts->offScreenPixelShader) gfx->shaderCache.release(fonts->offScreenPixelShader);
  }
  hxScriptRegistry::remove(fonts, hxScriptKindFontManager);
  std::memset(static_cast<void*>(fonts), 0, sizeof(hxFontManager));
}

void hxFontManager::beginAdd(hxFontManager* fonts) {
  fonts->batchVertexCount = 0;
  // A byte offset into the vertex buffer; render compares it with the buffer's size in bytes.
  fonts->batchStart = fonts->vertexBuffer ? fonts->vertexBuffer->writeCursor : 0;
  fonts->batchDropped = 0;
}

void hxFontManager::addText(hxFontManager* fonts, const char* text, float x, float y, float z, float scale,
                            const float colour[4], int32_t alignment, hxUIPoint* outSize) {
  const hxUIPoint size = layoutText<true>(fonts, text ? text : "", x, y, z, scale, colour, alignment);
  if (outSize) *outSize = size;
}

hxTextBatchHandle hxFontManager::endAdd(hxFontManager* fonts) {
  // The vertex count goes in the high 32 bits and the start byte in the low 32 bits.
  return (uint64_t(fonts->batchVertexCount) << 32) | fonts->batchStart;
}

void hxFontManager::render(hxFontManager* fonts, hxGfxRenderLayer* layer, hxTextBatchHandle handle, uint32_t passFlag) {
  const uint32_t count = hxTextBatchCount(handle);
  const uint32_t start = hxTextBatchStart(handle);
  hxGfxEngine* gfx = fonts->gfxEngine;
  if (count == 0 || !gfx || !layer) return;
  const hxDynamicBuffer* buffer = fonts->vertexBuffer;
  // Widened to 64 bits so that start plus count times the vertex size cannot wrap.
  if (!buffer || uint64_t(start) + uint64_t(count) * sizeof(hxUIVertex) > buffer->size) {
    hxLogStub("font: a batch of %u vertices from byte %u runs past the vertex buffer; it is not drawn\n", count, start);
    return;
  }
  gfx->recordSetShaderResource(fonts->fontTexture ? fonts->fontTexture->view : nullptr);
  gfx->recordSetShaderProgram(passFlag ? fonts->offScreenProgram : fonts->program);
  gfx->recordSetBlendState(gfx->shared.blendStates[hxBlendStateAlpha], 0.0f, 0.0f, 0.0f, 0.0f);
  hxGfxCamera camera;
  layer->setupScreenCamera(&camera);
  beginRenderLayer2D(gfx, layer, &camera, passFlag);
  if (shows(buffer, start, count)) gfx->recordDrawDynamic(buffer, fonts->inputLayout, start, count);
  layer->recordOverlayEnd(gfx->recordingList);
  // The camera is a local variable, so the engine's current camera is cleared before that variable
  // goes out of scope.
  gfx->currentCamera = nullptr;
}

hxUIPoint* hxFontManager::queryTextDrawSize(const hxFontManager* fonts, hxUIPoint* out, const char* text, float scale) {
  // The layout without Write neither changes the manager nor reads the colour.
  *out = layoutText<false>(const_cast<hxFontManager*>(fonts), text ? text : "", 0.0f, 0.0f, 0.0f, scale, nullptr,
                           AlignmentLeft);
  return out;
}

float hxFontManager::measureLine(const hxFontManager* fonts, const char* text, int32_t alignment) {
  // Left alignment needs no offset.
  if (alignment != AlignmentRight && alignment != AlignmentCenter) return 0.0f;
  const hxGlyph* glyphs = fonts->glyphs;
  float sum = 0.0f;
  bool first = true;
  uint8_t last = 0;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text ? text : ""); *p && *p != '\n'; ++p) {
    const uint8_t c = *p;
    if (c >= hxGlyphCount) continue;
    if (c == ' ') {
      sum += fonts->spaceWidth;
    } else {
      sum += glyphs[c].advance;
      // The first glyph's xOffset is taken off, as in layoutText's starting pen, so the sum starts
      // at the glyph's left edge. A leading space clears first, so no xOffset is taken off in that
      // case.
      if (first) sum -= glyphs[c].xOffset;
    }
    first = false;
    last = c;
  }
  // The last glyph counts its right edge (xOffset + width) instead of its advance; a trailing
  // space keeps its full spaceWidth.
  if (last != 0 && last != ' ') sum += glyphs[last].xOffset + glyphs[last].width - glyphs[last].advance;
  // Right alignment shifts left by the whole width, centre alignment by half of it.
  return alignment == AlignmentRight ? -sum : -sum * 0.5f;
}
