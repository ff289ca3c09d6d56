/*
 * Builds each widget kind on top of hxUIItem: image, progress bar, button, toggle button, analog
 * stick, nine-rectangle panel, number and timer. Each kind's record begins with its base, so the
 * `as` casts reinterpret an item pointer as the kind. Callers reach a kind only through the const
 * operation tables defined here. Each public create allocates the record, runs the kind's
 * initialiser through slot 11 or 12 of its table, then calls finishCreate to lay it out to screen
 * size. Each frame, handleInput updates state, buildVertices reserves buffer room and stores the
 * byte offset on the item, and draw issues one textured draw from that offset. Textures come from
 * the engine's texture cache at init and go back to it in release.
 */
#include "engine/ui/ui_kinds.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/input_system.h"
#include "engine/core/log.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/texture_cache.h"
#include "engine/ui/ui_context.h"

const char* const hxUIDefaultAtlas = "action/UI/hud_icon/hud_icon.tex";

namespace {

// Valid only because every kind's record starts with its hxUIItem (or with a kind that does), so
// the item's address is the kind's address.
template <typename Kind>
Kind* as(hxUIItem* item) {
  return reinterpret_cast<Kind*>(item);
}
template <typename Kind>
const Kind* as(const hxUIItem* item) {
  return reinterpret_cast<const Kind*>(item);
}

// A missing engine or name is logged and yields a null texture; drawTextured then binds no texture
// view rather than failing.
hxTexture* acquire(hxGfxEngine* gfx, const char* name) {
  if (!gfx || !name) {
    hxLogStub("ui: no graphics engine or texture name: the item draws without a texture\n");
    return nullptr;
  }
  return gfx->textureCache.get(name);
}

// Releases only a non-null texture and always nulls the field, so a second release of the same
// item does nothing.
void giveBack(hxGfxEngine* gfx, hxTexture** texture) {
  if (gfx && *texture) gfx->textureCache.release(*texture);
  *texture = nullptr;
}

// Corner order matches writeQuad: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right. For
// example, min (0,0) and max (1,1) give (0,0), (1,0), (0,1), (1,1).
void expand(hxUIPoint uvMin, hxUIPoint uvMax, hxUIPoint corners[4]) {
  corners[0] = uvMin;
  corners[1] = {uvMax.x, uvMin.y};
  corners[2] = {uvMin.x, uvMax.y};
  corners[3] = uvMax;
}

// Slot 2 for kinds that take no input; the table slot must hold a callable function, not null.
void ignoreKindInput(hxUIItem*, const hxInputSystem*, hxFontManager*, void*) {}

// ---- textured accessors, one set per kind layout

template <typename Kind>
hxTexture* getTextureOf(const hxUIItem* item) {
  // Shared by every kind whose record has fields named texture and corners. The min and max UVs
  // below are the top-left and bottom-right corners.
  return as<Kind>(item)->texture;
}
template <typename Kind>
void setTextureOf(hxUIItem* item, hxTexture* texture) {
  as<Kind>(item)->texture = texture;
}
template <typename Kind>
void setUVRectOf(hxUIItem* item, hxUIPoint uvMin, hxUIPoint uvMax) {
  expand(uvMin, uvMax, as<Kind>(item)->corners);
}
template <typename Kind>
hxUIPoint getUVMinOf(const hxUIItem* item) {
  return as<Kind>(item)->corners[0];
}
template <typename Kind>
hxUIPoint getUVMaxOf(const hxUIItem* item) {
  return as<Kind>(item)->corners[3];
}

// ---- image and progress bar

void imageRelease(hxUIItem* item, hxGfxEngine* gfx) {
  // The kind's texture goes back before the base release, which clears the children array.
  giveBack(gfx, &as<hxUIItemImage>(item)->texture);
  hxUIItem::release(item, gfx);
}

void imageBuild(hxUIItem* item, const hxUITransform* transform, hxDynamicBuffer* buffer, hxFontManager*) {
  auto* image = as<hxUIItemImage>(item);
  // On failure reserveVertices sets vertexOffset to hxUINothingWritten, so imageDraw draws nothing
  // this frame instead of using a stale offset.
  hxUIVertex* out = hxUIItem::reserveVertices(buffer, hxUIQuadVertices, &image->vertexOffset);
  if (out) hxUIItem::writeQuad(out, *transform, item->position, item->size, image->corners, item->colour);
}

void imageDraw(hxUIItem* item, hxGfxEngine* gfx, hxDynamicBuffer*, hxFontManager*, const hxUIDrawResources* resources,
               hxGfxRenderLayer*) {
  const auto* image = as<hxUIItemImage>(item);
  hxUIItem::drawTextured(gfx, resources, image->texture, image->vertexOffset, hxUIQuadVertices);
}

// Has the same parameters as hxUIItemImage::init so it can sit in slot 11 and be reached from the
// image's rectangle form. The defaults show the whole bar, with the texture cut along u.
void barInit(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
             const hxUIPoint corners[4], const float colour[4], uint32_t anchors, const char* textureName) {
  hxUIItemImage::init(item, context, gfx, tag, size, corners, colour, anchors, textureName);
  auto* bar = as<hxUIItemProgressBar>(item);
  bar->start = 0.0f;
  bar->end = 1.0f;
  bar->direction = 1;
}

// start and end are fractions of the width. For example, width 200, start 0 and end 0.5 give a
// 100-pixel quad at the left edge, with u running from uvMin.x to the middle of the UV rectangle.
void barBuild(hxUIItem* item, const hxUITransform* transform, hxDynamicBuffer* buffer, hxFontManager*) {
  auto* bar = as<hxUIItemProgressBar>(item);
  hxUIItemImage& image = bar->image;
  hxUIVertex* out = hxUIItem::reserveVertices(buffer, hxUIQuadVertices, &image.vertexOffset);
  if (!out) return;
  const hxUIPoint uvMin = image.corners[0], uvMax = image.corners[3];
  // Begins from the stored corners; only the cut axis of each corner is overwritten below, so the
  // other axis keeps the stored values.
  hxUIPoint corners[4] = {image.corners[0], image.corners[1], image.corners[2], image.corners[3]};
  // The quad is always cut along the width; the direction picks the texture axis cut with it.
  if (bar->direction == 1) {
    const float u0 = uvMin.x + bar->start * (uvMax.x - uvMin.x), u1 = uvMin.x + bar->end * (uvMax.x - uvMin.x);
    corners[0].x = corners[2].x = u0;
    corners[1].x = corners[3].x = u1;
  } else {
    const float v0 = uvMin.y + bar->start * (uvMax.y - uvMin.y), v1 = uvMin.y + bar->end * (uvMax.y - uvMin.y);
    corners[0].y = corners[2].y = v0;
    corners[1].y = corners[3].y = v1;
  }
  const hxUIPoint position = {item->position.x + item->size.x * bar->start, item->position.y};
  const hxUIPoint size = {item->size.x * (bar->end - bar->start), item->size.y};
  hxUIItem::writeQuad(out, *transform, position, size, corners, item->colour);
}

// ---- button and toggle button

void buttonRelease(hxUIItem* item, hxGfxEngine* gfx) {
  giveBack(gfx, &as<hxUIItemButton>(item)->texture);
  hxUIItem::release(item, gfx);
}

// The whole quad switches to pressedColour while down; the UVs stay the same.
void buttonBuild(hxUIItem* item, const hxUITransform* transform, hxDynamicBuffer* buffer, hxFontManager*) {
  auto* button = as<hxUIItemButton>(item);
  hxUIVertex* out = hxUIItem::reserveVertices(buffer, hxUIQuadVertices, &button->vertexOffset);
  if (out)
    hxUIItem::writeQuad(out, *transform, item->position, item->size, button->corners,
                        button->down ? button->pressedColour : item->colour);
}

void buttonDraw(hxUIItem* item, hxGfxEngine* gfx, hxDynamicBuffer*, hxFontManager*, const hxUIDrawResources* resources,
                hxGfxRenderLayer*) {
  const auto* button = as<hxUIItemButton>(item);
  hxUIItem::drawTextured(gfx, resources, button->texture, button->vertexOffset, hxUIQuadVertices);
}

// The button logic runs first, so releasedInside already includes the inputFlag check. Each
// release inside flips the state, and setPressed swaps the corners between rectangles A and B.
void toggleInput(hxUIItem* item, const hxInputSystem* input, hxFontManager* fonts, void* caller) {
  hxUIItemButton::handleInput(item, input, fonts, caller);
  if (as<hxUIItemButton>(item)->releasedInside)
    hxUIItemImageButton::setPressed(item, as<hxUIItemImageButton>(item)->state ? 0u : 1u);
}

// ---- analog stick

void stickRelease(hxUIItem* item, hxGfxEngine* gfx) {
  auto* stick = as<hxUIItemAnalogStick>(item);
  giveBack(gfx, &stick->baseTexture);
  giveBack(gfx, &stick->knobTexture);
  hxUIItem::release(item, gfx);
}

// Edges count as inside, as in hitTest. The rectangle is in screen pixels, the same space as the
// cursor and touches.
bool inMoveRect(const hxUIItemAnalogStick* stick, hxUIPoint p) {
  return stick->moveMin.x <= p.x && p.x <= stick->moveMax.x && stick->moveMin.y <= p.y && p.y <= stick->moveMax.y;
}

hxUIPoint touchPoint(const hxInputTouch& touch) { return {static_cast<float>(touch.x), static_cast<float>(touch.y)}; }

// Activation happens only on a new mouse press or a touch that began inside the move rectangle;
// the value is left unchanged on that frame. Once active, the stick follows the same pointer even
// outside the rectangle, until it is released or its touch disappears.
void stickInput(hxUIItem* item, const hxInputSystem* input, hxFontManager*, void*) {
  auto* stick = as<hxUIItemAnalogStick>(item);
  // held && !wasHeld is a press that began this frame, so a button already held when it enters the
  // rectangle does not grab the stick.
  const bool held = (input->buttons & (1u << MouseButtonLeft)) != 0;
  const bool wasHeld = (input->previousButtons & (1u << MouseButtonLeft)) != 0;
  const hxUIPoint cursor = {static_cast<float>(input->relativeX), static_cast<float>(input->relativeY)};
  if (!stick->active) {
    if (held && !wasHeld && inMoveRect(stick, cursor)) {
      stick->active = 1;
      // touchId -1 marks the mouse as the controlling pointer; touch ids are stored as int64 so a
      // touch id never collides with it.
      stick->touchId = -1;
      return;
    }
    // Counts are clamped so the loop never reads past hxInputMaxTouches entries of the fixed touch
    // arrays.
    const uint32_t began = input->touchesBegan.count < hxInputMaxTouches ? input->touchesBegan.count : hxInputMaxTouches;
    for (uint32_t i = 0; i < began; ++i) {
      if (inMoveRect(stick, touchPoint(input->touchesBegan.touches[i]))) {
        stick->active = 1;
        stick->touchId = static_cast<int64_t>(input->touchesBegan.touches[i].id);
        return;
      }
    }
    return;
  }
  // Mouse control: letting go recentres and deactivates; otherwise the value tracks the cursor
  // every frame.
  if (stick->touchId == -1) {
    if (!held) {
      stick->value = {0.0f, 0.0f};
      stick->active = 0;
    } else {
      hxUIItemAnalogStick::setValueFromPoint(item, cursor);
    }
    return;
  }
  // The controlling touch is looked up by id in the current touches; if it is absent it has ended,
  // so the stick recentres and is freed.
  const uint32_t count = input->touches.count < hxInputMaxTouches ? input->touches.count : hxInputMaxTouches;
  for (uint32_t i = 0; i < count; ++i) {
    if (static_cast<int64_t>(input->touches.touches[i].id) == stick->touchId) {
      hxUIItemAnalogStick::setValueFromPoint(item, touchPoint(input->touches.touches[i]));
      return;
    }
  }
  stick->value = {0.0f, 0.0f};
  stick->active = 0;
  stick->touchId = -1;
}

hxUIVertex vertexAt(const hxUITransform& transform, hxUIPoint p, hxUIPoint uv, const float colour[4]) {
  const hxUIPoint q = transform.apply(p);
  return {q.x, q.y, 0.0f, colour[0], colour[1], colour[2], colour[3], uv.x, uv.y};
}

// Writes four triangle pairs for the base, followed by one knob quad, in a single reservation of
// kVertexCount vertices.
void stickBuild(hxUIItem* item, const hxUITransform* transform, hxDynamicBuffer* buffer, hxFontManager*) {
  auto* stick = as<hxUIItemAnalogStick>(item);
  hxUIVertex* out = hxUIItem::reserveVertices(buffer, hxUIItemAnalogStick::kVertexCount, &stick->vertexOffset);
  if (!out) return;
  const float x = item->position.x, y = item->position.y, w = item->size.x, h = item->size.y;
  const hxUIPoint centre = {x + w * 0.5f, y + h * 0.5f};
  const hxUIPoint top = {centre.x, y}, bottom = {centre.x, y + h}, left = {x, centre.y}, right = {x + w, centre.y};
  const hxUIPoint topLeft = {x, y}, topRight = {x + w, y}, bottomLeft = {x, y + h}, bottomRight = {x + w, y + h};
  // The base rectangle holds one quarter: (umin, vmax) at the centre, (umax, vmin) outside.
  const hxUIPoint uvCentre = {stick->baseUVMin.x, stick->baseUVMax.y};
  const hxUIPoint uvOuter = {stick->baseUVMax.x, stick->baseUVMin.y};
  const hxUIPoint uvLow = stick->baseUVMin, uvHigh = stick->baseUVMax;
  // Each quadrant is two triangles: centre, edge midpoint, corner, and then corner, the next edge
  // midpoint, centre. This covers the item's quarter between those two midpoints.
  struct Quadrant {
    hxUIPoint first, firstUV, corner, second, secondUV;
  };
  // The edge midpoints alternate between the (umin, vmin) and (umax, vmax) UV corners, so one
  // quarter image is mirrored into all four quadrants, with its centre corner meeting at the
  // item's centre.
  const Quadrant quadrants[4] = {
      {top, uvLow, topLeft, left, uvHigh},
      {left, uvHigh, bottomLeft, bottom, uvLow},
      {bottom, uvLow, bottomRight, right, uvHigh},
      {right, uvHigh, topRight, top, uvLow},
  };
  for (const Quadrant& q : quadrants) {
    *out++ = vertexAt(*transform, centre, uvCentre, item->colour);
    *out++ = vertexAt(*transform, q.first, q.firstUV, item->colour);
    *out++ = vertexAt(*transform, q.corner, uvOuter, item->colour);
    *out++ = vertexAt(*transform, q.corner, uvOuter, item->colour);
    *out++ = vertexAt(*transform, q.second, q.secondUV, item->colour);
    *out++ = vertexAt(*transform, centre, uvCentre, item->colour);
  }
  // y is negated because the value's positive y points up and screen y grows down. A value longer
  // than 1 is scaled back onto the unit circle, so diagonals reach no further than the axes.
  hxUIPoint d = {stick->value.x, -stick->value.y};
  const float length = std::sqrt(d.x * d.x + d.y * d.y);
  if (length > 1.0f) d = {d.x / length, d.y / length};
  // Example: width 200 gives reach 100 and a knob 57 pixels square; a value of (1, 0) centres the
  // knob on the right edge's midpoint.
  const float reach = w * 0.5f;
  const float knob = 0.57f * reach;
  const hxUIPoint at = {centre.x + d.x * reach - knob * 0.5f, centre.y + d.y * reach - knob * 0.5f};
  // The knob is written straight after the 24 base vertices and uses the same texture, since
  // stickDraw issues one draw with baseTexture.
  hxUIItem::writeQuadRect(out, *transform, at, {knob, knob}, stick->knobUVMin, stick->knobUVMax, item->colour);
}

void stickDraw(hxUIItem* item, hxGfxEngine* gfx, hxDynamicBuffer*, hxFontManager*, const hxUIDrawResources* resources,
               hxGfxRenderLayer*) {
  const auto* stick = as<hxUIItemAnalogStick>(item);
  hxUIItem::drawTextured(gfx, resources, stick->baseTexture, stick->vertexOffset, hxUIItemAnalogStick::kVertexCount);
}

// After each layout through this slot, the move rectangle becomes the item's own laid-out
// rectangle, replacing the rectangle given to init.
void stickLayout(hxUIItem* item, float newWidth, float newHeight, float oldWidth, float oldHeight) {
  hxUIItem::layout(item, newWidth, newHeight, oldWidth, oldHeight);
  auto* stick = as<hxUIItemAnalogStick>(item);
  stick->moveMin = item->position;
  stick->moveMax = {item->position.x + item->size.x, item->position.y + item->size.y};
}

hxTexture* stickGetTexture(const hxUIItem* item) { return as<hxUIItemAnalogStick>(item)->baseTexture; }
void stickSetTexture(hxUIItem* item, hxTexture* texture) { as<hxUIItemAnalogStick>(item)->baseTexture = texture; }
void stickSetUVRect(hxUIItem* item, hxUIPoint uvMin, hxUIPoint uvMax) {
  as<hxUIItemAnalogStick>(item)->baseUVMin = uvMin;
  as<hxUIItemAnalogStick>(item)->baseUVMax = uvMax;
}
hxUIPoint stickUVMin(const hxUIItem* item) { return as<hxUIItemAnalogStick>(item)->baseUVMin; }
hxUIPoint stickUVMax(const hxUIItem* item) { return as<hxUIItemAnalogStick>(item)->baseUVMax; }

// ---- panel

void panelRelease(hxUIItem* item, hxGfxEngine* gfx) {
  giveBack(gfx, &as<hxUIItemPanel>(item)->texture);
  hxUIItem::release(item, gfx);
}

// Nine quads in the order: four corners, top and bottom edges, left and right edges, centre.
// corners[i] holds the four UVs of rectangle i in that order.
void panelBuild(hxUIItem* item, const hxUITransform* transform, hxDynamicBuffer* buffer, hxFontManager*) {
  auto* panel = as<hxUIItemPanel>(item);
  hxUIVertex* out = hxUIItem::reserveVertices(buffer, hxUIItemPanel::kVertexCount, &panel->vertexOffset);
  if (!out) return;
  // Example: x 0, w 100, a 10 give corners 10 square, a top edge at x 10 that is 80 wide, and a
  // centre 80 wide.
  const float x = item->position.x, y = item->position.y, w = item->size.x, h = item->size.y, a = panel->cornerSize;
  // A panel narrower or lower than two corners gets edges and a centre of negative size.
  const hxUIPoint rects[9][2] = {
      {{x, y}, {a, a}},
      {{x + w - a, y}, {a, a}},
      {{x, y + h - a}, {a, a}},
      {{x + w - a, y + h - a}, {a, a}},
      {{x + a, y}, {w - 2 * a, a}},
      {{x + a, y + h - a}, {w - 2 * a, a}},
      {{x, y + a}, {a, h - 2 * a}},
      {{x + w - a, y + a}, {a, h - 2 * a}},
      {{x + a, y + a}, {w - 2 * a, h - 2 * a}},
  };
  // writeQuad returns the vertex after the six it wrote, so the quads are written back to back.
  for (int i = 0; i < 9; ++i)
    out = hxUIItem::writeQuad(out, *transform, rects[i][0], rects[i][1], panel->corners[i], item->colour);
}

void panelDraw(hxUIItem* item, hxGfxEngine* gfx, hxDynamicBuffer*, hxFontManager*, const hxUIDrawResources* resources,
               hxGfxRenderLayer*) {
  const auto* panel = as<hxUIItemPanel>(item);
  hxUIItem::drawTextured(gfx, resources, panel->texture, panel->vertexOffset, hxUIItemPanel::kVertexCount);
}

// The corner size is scaled by the width ratio only, so corners stay square when the aspect
// changes. Example: width 100 to 200 turns cornerSize 10 into 20.
void panelLayout(hxUIItem* item, float newWidth, float newHeight, float oldWidth, float oldHeight) {
  const float before = item->size.x;
  hxUIItem::layout(item, newWidth, newHeight, oldWidth, oldHeight);
  // A zero width has no ratio: the corner size is kept, so the layout back restores it.
  if (before != 0.0f && item->size.x != 0.0f) as<hxUIItemPanel>(item)->cornerSize *= item->size.x / before;
}

hxTexture* panelGetTexture(const hxUIItem* item) { return as<hxUIItemPanel>(item)->texture; }
void panelSetTexture(hxUIItem* item, hxTexture* texture) { as<hxUIItemPanel>(item)->texture = texture; }
// The panel's UVs are the 36 points given at init; a single rectangle cannot describe them, so
// this is a no-op.
void panelSetUVRect(hxUIItem*, hxUIPoint, hxUIPoint) {}
// Min and max are the first rectangle's top-left and the centre rectangle's bottom-right.
hxUIPoint panelUVMin(const hxUIItem* item) { return as<hxUIItemPanel>(item)->corners[0][0]; }
hxUIPoint panelUVMax(const hxUIItem* item) { return as<hxUIItemPanel>(item)->corners[8][3]; }

// ---- number and timer

// The share of the width left of the alignment point.
float alignedShare(int32_t alignment, float width) {
  // Example: a width of 60 gives 60 for right alignment, 30 for centre and 0 for any other value,
  // so position.x minus this share is the left edge.
  if (alignment == AlignmentRight) return width;
  if (alignment == AlignmentCenter) return width * 0.5f;
  return 0.0f;
}

// The alignment point moves to the left edge for the base layout and back by the new width's
// share; the cells follow the new size.
void cellsLayout(hxUIItem* item, float newWidth, float newHeight, float oldWidth, float oldHeight, int32_t alignment,
                 uint32_t count, hxUIPoint* cellSize) {
  // For number and timer, position.x is the alignment point, not the left edge. Example with right
  // alignment: point 500 and width 60 give left edge 440; if the base layout makes that 880 and
  // the width 120, the point becomes 1000.
  item->position.x -= alignedShare(alignment, item->size.x);
  hxUIItem::layout(item, newWidth, newHeight, oldWidth, oldHeight);
  item->position.x += alignedShare(alignment, item->size.x);
  cellSize->y = item->size.y;
  // Cells are re-derived from the laid-out width, so the glyphs scale with the item. The guard
  // avoids dividing by a zero count.
  if (count) cellSize->x = item->size.x / static_cast<float>(count);
}

// The ten digit glyphs are expected side by side in the texture, each as wide as the zero glyph.
// Example: zero u 0.10 to 0.15 and digit 3 give u 0.25 to 0.30.
hxUIVertex* writeDigit(hxUIVertex* out, const hxUITransform& transform, hxUIPoint at, hxUIPoint cell,
                       hxUIPoint zeroMin, hxUIPoint zeroMax, uint32_t digit, const float colour[4]) {
  const float shift = static_cast<float>(digit) * (zeroMax.x - zeroMin.x);
  return hxUIItem::writeQuadRect(out, transform, at, cell, {zeroMin.x + shift, zeroMin.y}, {zeroMax.x + shift, zeroMax.y},
                                 colour);
}

void numberRelease(hxUIItem* item, hxGfxEngine* gfx) {
  giveBack(gfx, &as<hxUIItemNumber>(item)->texture);
  hxUIItem::release(item, gfx);
}

void numberBuild(hxUIItem* item, const hxUITransform* transform, hxDynamicBuffer* buffer, hxFontManager*) {
  auto* number = as<hxUIItemNumber>(item);
  // Cleared first so a failed reservation leaves numberDraw with nothing to draw.
  number->writtenVertices = 0;
  // The count is taken from the value, never from what an owner may have written over it.
  const uint32_t count = hxUIItemNumber::characterCountOf(number->value);
  hxUIVertex* out = hxUIItem::reserveVertices(buffer, count * hxUIQuadVertices, &number->vertexOffset);
  if (!out) return;
  const float cellWidth = number->cellSize.x;
  // The rightmost cell: the left edge plus the width, less one cell.
  float x = item->position.x - alignedShare(number->alignment, item->size.x) + item->size.x - cellWidth;
  const bool negative = number->value < 0;
  // The negation is done in 64 bits, so the lowest int32 gets its magnitude without overflow.
  uint64_t magnitude = negative ? uint64_t(-int64_t(number->value)) : uint64_t(number->value);
  const uint32_t digits = negative ? count - 1 : count;
  for (uint32_t i = 0; i < digits; ++i) {
    out = writeDigit(out, *transform, {x, item->position.y}, number->cellSize, number->zeroMin, number->zeroMax,
                     static_cast<uint32_t>(magnitude % 10), item->colour);
    magnitude /= 10;
    x -= cellWidth;
  }
  if (negative)
    hxUIItem::writeQuadRect(out, *transform, {x, item->position.y}, number->cellSize, number->minusMin,
                            number->minusMax, item->colour);
  // Set only after every quad is written; numberDraw draws exactly this many vertices from
  // vertexOffset.
  number->writtenVertices = count * hxUIQuadVertices;
}

void numberDraw(hxUIItem* item, hxGfxEngine* gfx, hxDynamicBuffer*, hxFontManager*, const hxUIDrawResources* resources,
                hxGfxRenderLayer*) {
  const auto* number = as<hxUIItemNumber>(item);
  if (number->writtenVertices)
    hxUIItem::drawTextured(gfx, resources, number->texture, number->vertexOffset, number->writtenVertices);
}

// Uses characterCount, the count setValue stored, to size the cells.
void numberLayout(hxUIItem* item, float newWidth, float newHeight, float oldWidth, float oldHeight) {
  auto* number = as<hxUIItemNumber>(item);
  cellsLayout(item, newWidth, newHeight, oldWidth, oldHeight, number->alignment, number->characterCount,
              &number->cellSize);
}

void timerRelease(hxUIItem* item, hxGfxEngine* gfx) {
  giveBack(gfx, &as<hxUIItemTimer>(item)->texture);
  hxUIItem::release(item, gfx);
}

void timerBuild(hxUIItem* item, const hxUITransform* transform, hxDynamicBuffer* buffer, hxFontManager*) {
  auto* timer = as<hxUIItemTimer>(item);
  // Cleared first for the same reason as the number's: a failed reservation draws nothing.
  timer->writtenVertices = 0;
  // Eight characters at most ("59:59:59"), plus the terminator format writes.
  char shown[9];
  // The count comes from formatting the stored time itself, so the reservation matches the
  // characters written.
  const uint32_t count = hxUIItemTimer::format(timer->time, shown);
  hxUIVertex* out = hxUIItem::reserveVertices(buffer, count * hxUIQuadVertices, &timer->vertexOffset);
  if (!out) return;
  // Left to right from the left edge. Example: right-aligned point 500 with a width of four cells
  // of 20 starts at 420.
  float x = item->position.x - alignedShare(timer->alignment, item->size.x);
  for (uint32_t i = 0; i < count; ++i) {
    const hxUIPoint at = {x, item->position.y};
    // Anything other than ':' is a digit character, so subtracting '0' gives its index.
    if (shown[i] == ':')
      out = hxUIItem::writeQuadRect(out, *transform, at, timer->cellSize, timer->colonMin, timer->colonMax,
                                    item->colour);
    else
      out = writeDigit(out, *transform, at, timer->cellSize, timer->zeroMin, timer->zeroMax,
                       static_cast<uint32_t>(shown[i] - '0'), item->colour);
    x += timer->cellSize.x;
  }
  timer->writtenVertices = count * hxUIQuadVertices;
}

void timerDraw(hxUIItem* item, hxGfxEngine* gfx, hxDynamicBuffer*, hxFontManager*, const hxUIDrawResources* resources,
               hxGfxRenderLayer*) {
  const auto* timer = as<hxUIItemTimer>(item);
  if (timer->writtenVertices)
    hxUIItem::drawTextured(gfx, resources, timer->texture, timer->vertexOffset, timer->writtenVertices);
}

void timerLayout(hxUIItem* item, float newWidth, float newHeight, float oldWidth, float oldHeight) {
  auto* timer = as<hxUIItemTimer>(item);
  cellsLayout(item, newWidth, newHeight, oldWidth, oldHeight, timer->alignment, timer->characterCount,
              &timer->cellSize);
}

// The time shown: not a number is 0, and the range is [0, 59:59:59].
uint32_t shownSeconds(float seconds) {
  // The negated comparison also catches NaN, which compares false against everything.
  if (!(seconds > 0.0f)) return 0;
  // 215999 seconds is 59:59:59, the largest time eight characters can show.
  if (seconds >= 215999.0f) return 215999;
  return static_cast<uint32_t>(std::floor(seconds));
}

using SlotFn = void (*)();

}  // namespace

// ---- tables

const hxUIItemTable hxUIItemImageTable = {
    hxUIItem::init,
    imageRelease,
    ignoreKindInput,
    imageBuild,
    imageDraw,
    hxUIItem::layout,
    getTextureOf<hxUIItemImage>,
    setTextureOf<hxUIItemImage>,
    setUVRectOf<hxUIItemImage>,
    getUVMinOf<hxUIItemImage>,
    getUVMaxOf<hxUIItemImage>,
    reinterpret_cast<SlotFn>(&hxUIItemImage::init),
    reinterpret_cast<SlotFn>(&hxUIItemImage::initRect),
};

// The image's layout and accessors with the bar's own build and slot-11 initialiser. Slot 12 is
// the image's rectangle form, which dispatches to slot 11, so it reaches barInit.
const hxUIItemTable hxUIItemProgressBarTable = {
    hxUIItem::init,
    imageRelease,
    ignoreKindInput,
    barBuild,
    imageDraw,
    hxUIItem::layout,
    getTextureOf<hxUIItemImage>,
    setTextureOf<hxUIItemImage>,
    setUVRectOf<hxUIItemImage>,
    getUVMinOf<hxUIItemImage>,
    getUVMaxOf<hxUIItemImage>,
    reinterpret_cast<SlotFn>(&barInit),
    reinterpret_cast<SlotFn>(&hxUIItemImage::initRect),
};

// Kind initialisers have differing signatures, so slots 11 and 12 store them as SlotFn. Callers
// must cast back to the kind's exact type before calling, because calling through the wrong
// function type is undefined.
const hxUIItemTable hxUIItemButtonTable = {
    hxUIItem::init,
    buttonRelease,
    hxUIItemButton::handleInput,
    buttonBuild,
    buttonDraw,
    hxUIItem::layout,
    getTextureOf<hxUIItemButton>,
    setTextureOf<hxUIItemButton>,
    setUVRectOf<hxUIItemButton>,
    getUVMinOf<hxUIItemButton>,
    getUVMaxOf<hxUIItemButton>,
    reinterpret_cast<SlotFn>(&hxUIItemButton::init),
    reinterpret_cast<SlotFn>(&hxUIItemButton::initRect),
};

// Shares the button's record layout and operations except for input. Slot 12 is the button's
// rectangle form, which the toggle's init calls.
const hxUIItemTable hxUIItemImageButtonTable = {
    hxUIItem::init,
    buttonRelease,
    toggleInput,
    buttonBuild,
    buttonDraw,
    hxUIItem::layout,
    getTextureOf<hxUIItemButton>,
    setTextureOf<hxUIItemButton>,
    setUVRectOf<hxUIItemButton>,
    getUVMinOf<hxUIItemButton>,
    getUVMaxOf<hxUIItemButton>,
    reinterpret_cast<SlotFn>(&hxUIItemImageButton::init),
    reinterpret_cast<SlotFn>(&hxUIItemButton::initRect),
};

// The stick keeps separate base UVs instead of corners, so it has its own accessors.
const hxUIItemTable hxUIItemAnalogStickTable = {
    hxUIItem::init,
    stickRelease,
    stickInput,
    stickBuild,
    stickDraw,
    stickLayout,
    stickGetTexture,
    stickSetTexture,
    stickSetUVRect,
    stickUVMin,
    stickUVMax,
    reinterpret_cast<SlotFn>(&hxUIItemAnalogStick::init),
    reinterpret_cast<SlotFn>(&hxUIItemAnalogStick::initRect),
};

// Slot 12 is null; the panel is created only through its slot-11 initialiser.
const hxUIItemTable hxUIItemPanelTable = {
    hxUIItem::init,  panelRelease,    ignoreKindInput,    panelBuild, panelDraw,
    panelLayout,     panelGetTexture, panelSetTexture, panelSetUVRect, panelUVMin,
    panelUVMax,      reinterpret_cast<SlotFn>(&hxUIItemPanel::init), nullptr,
};

// setUVRect is a no-op; the reported UV min and max are the zero glyph's rectangle.
const hxUIItemTable hxUIItemNumberTable = {
    hxUIItem::init,  numberRelease,   ignoreKindInput,    numberBuild,  numberDraw,
    numberLayout,    getTextureOf<hxUIItemNumber>, setTextureOf<hxUIItemNumber>, [](hxUIItem*, hxUIPoint, hxUIPoint) {},
    [](const hxUIItem* item) { return as<hxUIItemNumber>(item)->zeroMin; },
    [](const hxUIItem* item) { return as<hxUIItemNumber>(item)->zeroMax; },
    reinterpret_cast<SlotFn>(&hxUIItemNumber::init), nullptr,
};

const hxUIItemTable hxUIItemTimerTable = {
    hxUIItem::init,  timerRelease,    ignoreKindInput,    timerBuild,  timerDraw,
    timerLayout,     getTextureOf<hxUIItemTimer>, setTextureOf<hxUIItemTimer>, [](hxUIItem*, hxUIPoint, hxUIPoint) {},
    [](const hxUIItem* item) { return as<hxUIItemTimer>(item)->zeroMin; },
    [](const hxUIItem* item) { return as<hxUIItemTimer>(item)->zeroMax; },
    reinterpret_cast<SlotFn>(&hxUIItemTimer::init), nullptr,
};

// ---- image

void hxUIItemImage::init(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                         const hxUIPoint corners[4], const float colour[4], uint32_t anchors, const char* textureName) {
  // The base init runs first, then the kind's fields are filled in over the zeroed record.
  hxUIItem::init(item, context, gfx, tag, size, colour, anchors);
  auto* image = as<hxUIItemImage>(item);
  image->texture = acquire(gfx, textureName);
  for (int i = 0; i < 4; ++i) image->corners[i] = corners[i];
  // No vertices exist until the first build, so a draw before then does nothing.
  image->vertexOffset = hxUINothingWritten;
}

void hxUIItemImage::initRect(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                             hxUIPoint uvMin, hxUIPoint uvMax, const float colour[4], uint32_t anchors,
                             const char* textureName) {
  hxUIPoint corners[4];
  expand(uvMin, uvMax, corners);
  // Dispatches through the table's slot 11 rather than calling hxUIItemImage::init, so a kind that
  // reuses this rectangle form, such as the progress bar, runs its own initialiser.
  reinterpret_cast<InitFn>(item->table->initKind)(item, context, gfx, tag, size, corners, colour, anchors,
                                                  textureName);
}

// Returns null, with nothing to clean up, when allocation fails. Otherwise the item comes back
// laid out in screen pixels.
hxUIItem* hxUIItemImage::create(hxUIContext* context, uint32_t tag, hxUIPoint size, hxUIPoint uvMin, hxUIPoint uvMax,
                                const float colour[4], uint32_t anchors, const char* textureName) {
  hxUIItem* item = hxUIItem::allocate(context, &hxUIItemImageTable, sizeof(hxUIItemImage));
  if (!item) return nullptr;
  reinterpret_cast<InitRectFn>(item->table->initRect)(item, context, context->gfxEngine, tag, size, uvMin, uvMax,
                                                      colour, anchors, textureName);
  hxUIItem::finishCreate(context, item);
  return item;
}

// ---- button

void hxUIItemButton::init(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                          const hxUIPoint corners[4], const float colour[4], const float pressedColour[4],
                          uint32_t anchors, const char* textureName) {
  hxUIItem::init(item, context, gfx, tag, size, colour, anchors);
  auto* button = as<hxUIItemButton>(item);
  for (int i = 0; i < 4; ++i) button->pressedColour[i] = pressedColour[i];
  button->texture = acquire(gfx, textureName);
  for (int i = 0; i < 4; ++i) button->corners[i] = corners[i];
  // Zeroing all three flags means the first handleInput reports no transition.
  button->down = button->previousDown = button->releasedInside = 0;
  button->vertexOffset = hxUINothingWritten;
  button->touchPosition = {0.0f, 0.0f};
  button->touchId = -1;
}

void hxUIItemButton::initRect(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                              hxUIPoint uvMin, hxUIPoint uvMax, const float colour[4], const float pressedColour[4],
                              uint32_t anchors, const char* textureName) {
  hxUIPoint corners[4];
  expand(uvMin, uvMax, corners);
  // The toggle button's slot 11 has its own parameters: its rectangle form is the button's.
  hxUIItemButton::init(item, context, gfx, tag, size, corners, colour, pressedColour, anchors, textureName);
}

// Must run once per frame before isJustDown, isJustUp and isJustRelease are read, because those
// compare down with previousDown saved here.
void hxUIItemButton::handleInput(hxUIItem* item, const hxInputSystem* input, hxFontManager*, void*) {
  auto* button = as<hxUIItemButton>(item);
  button->previousDown = button->down;
  const hxUIPoint pointer = {static_cast<float>(input->relativeX), static_cast<float>(input->relativeY)};
  const bool inside = hxUIItem::hitTest(item, pointer) != 0;
  // The mouse position is recorded only while inside; otherwise the last inside position is kept.
  if (inside) button->touchPosition = pointer;
  bool touchFound = false;
  // Reset each frame; the first current touch inside the rectangle, if any, sets it again.
  button->touchId = -1;
  const uint32_t count = input->touches.count < hxInputMaxTouches ? input->touches.count : hxInputMaxTouches;
  for (uint32_t i = 0; i < count && !touchFound; ++i) {
    const hxUIPoint p = touchPoint(input->touches.touches[i]);
    if (hxUIItem::hitTest(item, p)) {
      touchFound = true;
      button->touchId = static_cast<int64_t>(input->touches.touches[i].id);
      button->touchPosition = p;
    }
  }
  // Ended touches are no longer in the current touches list, so a finger lifted inside is detected
  // only here.
  bool endedInside = false;
  const uint32_t ended = input->touchesEnded.count < hxInputMaxTouches ? input->touchesEnded.count : hxInputMaxTouches;
  for (uint32_t i = 0; i < ended && !endedInside; ++i)
    endedInside = hxUIItem::hitTest(item, touchPoint(input->touchesEnded.touches[i])) != 0;
  const bool held = (input->buttons & (1u << MouseButtonLeft)) != 0;
  // Down is the left mouse button held over the item, or any touch on it.
  button->down = ((held && inside) || touchFound) ? 1u : 0u;
  // A release counts only when the button went from down to up this frame, input is enabled, and
  // the mouse or an ended touch lies inside, so a drag off the button does not trigger it.
  button->releasedInside =
      (!button->down && button->previousDown && item->inputFlag && (inside || endedInside)) ? 1u : 0u;
}

bool hxUIItemButton::isDown(const hxUIItem* item) { return as<hxUIItemButton>(item)->down != 0; }
// Requires inputFlag, as do isJustUp and isJustRelease, so a disabled item reports no transitions
// even though down still updates.
bool hxUIItemButton::isJustDown(const hxUIItem* item) {
  const auto* b = as<hxUIItemButton>(item);
  return b->down && !b->previousDown && item->inputFlag;
}
bool hxUIItemButton::isJustUp(const hxUIItem* item) {
  const auto* b = as<hxUIItemButton>(item);
  return !b->down && b->previousDown && item->inputFlag;
}
bool hxUIItemButton::isJustRelease(const hxUIItem* item) {
  return as<hxUIItemButton>(item)->releasedInside && item->inputFlag;
}

// ---- toggle button

void hxUIItemImageButton::init(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                               hxUIPoint aMin, hxUIPoint aMax, hxUIPoint bMin, hxUIPoint bMax, const float colour[4],
                               const float pressedColour[4], uint32_t anchors, const char* textureName) {
  // Goes through slot 12, the button's rectangle form, so the base button is set up showing
  // rectangle A. State 0 below matches those corners.
  reinterpret_cast<hxUIItemButton::InitRectFn>(item->table->initRect)(item, context, gfx, tag, size, aMin, aMax,
                                                                      colour, pressedColour, anchors, textureName);
  auto* toggle = as<hxUIItemImageButton>(item);
  toggle->rectAMin = aMin;
  toggle->rectAMax = aMax;
  toggle->rectBMin = bMin;
  toggle->rectBMax = bMax;
  toggle->state = 0;
}

// Always uses the default atlas and top-right anchors.
hxUIItem* hxUIItemImageButton::create(hxUIContext* context, uint32_t tag, hxUIPoint size, hxUIPoint aMin,
                                      hxUIPoint aMax, hxUIPoint bMin, hxUIPoint bMax, const float colour[4],
                                      const float pressedColour[4]) {
  hxUIItem* item = hxUIItem::allocate(context, &hxUIItemImageButtonTable, sizeof(hxUIItemImageButton));
  if (!item) return nullptr;
  // Slot 11 is this kind's own init, whose parameters include both rectangles.
  reinterpret_cast<InitFn>(item->table->initKind)(item, context, context->gfxEngine, tag, size, aMin, aMax, bMin, bMax,
                                                  colour, pressedColour, AnchorTop | AnchorRight, hxUIDefaultAtlas);
  hxUIItem::finishCreate(context, item);
  return item;
}

// Only the displayed corners change; state is not checked against the current one, so setting the
// same state again is harmless.
void hxUIItemImageButton::setPressed(hxUIItem* item, uint32_t state) {
  auto* toggle = as<hxUIItemImageButton>(item);
  toggle->state = state;
  if (state)
    expand(toggle->rectBMin, toggle->rectBMax, toggle->button.corners);
  else
    expand(toggle->rectAMin, toggle->rectAMax, toggle->button.corners);
}

// ---- analog stick

void hxUIItemAnalogStick::init(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                               hxUIPoint baseMin, hxUIPoint baseMax, hxUIPoint knobMin, hxUIPoint knobMax,
                               const float colour[4], uint32_t anchors, hxUIPoint moveMin, hxUIPoint moveMax,
                               const char* baseTextureName, const char* knobTextureName) {
  // Base and knob textures are acquired separately and each is released in stickRelease.
  hxUIItem::init(item, context, gfx, tag, size, colour, anchors);
  auto* stick = as<hxUIItemAnalogStick>(item);
  stick->baseTexture = acquire(gfx, baseTextureName);
  stick->knobTexture = acquire(gfx, knobTextureName);
  stick->value = {0.0f, 0.0f};
  // These apply until the first layout through stickLayout replaces them with the item's
  // rectangle.
  stick->moveMin = moveMin;
  stick->moveMax = moveMax;
  stick->baseUVMin = baseMin;
  stick->baseUVMax = baseMax;
  stick->knobUVMin = knobMin;
  stick->knobUVMax = knobMax;
  stick->active = 0;
  stick->touchId = -1;
  stick->vertexOffset = hxUINothingWritten;
}

// The rectangle form passes one texture name for both base and knob.
void hxUIItemAnalogStick::initRect(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag,
                                   hxUIPoint size, hxUIPoint baseMin, hxUIPoint baseMax, hxUIPoint knobMin,
                                   hxUIPoint knobMax, const float colour[4], uint32_t anchors, hxUIPoint moveMin,
                                   hxUIPoint moveMax, const char* textureName) {
  reinterpret_cast<InitFn>(item->table->initKind)(item, context, gfx, tag, size, baseMin, baseMax, knobMin, knobMax,
                                                  colour, anchors, moveMin, moveMax, textureName, textureName);
}

// Created anchored to the bottom-left, with the default atlas for both textures.
hxUIItem* hxUIItemAnalogStick::create(hxUIContext* context, uint32_t tag, hxUIPoint size, hxUIPoint baseMin,
                                      hxUIPoint baseMax, hxUIPoint knobMin, hxUIPoint knobMax, const float colour[4],
                                      hxUIPoint moveMin, hxUIPoint moveMax) {
  hxUIItem* item = hxUIItem::allocate(context, &hxUIItemAnalogStickTable, sizeof(hxUIItemAnalogStick));
  if (!item) return nullptr;
  reinterpret_cast<InitFn>(item->table->initKind)(item, context, context->gfxEngine, tag, size, baseMin, baseMax,
                                                  knobMin, knobMax, colour, AnchorBottom | AnchorLeft, moveMin,
                                                  moveMax, hxUIDefaultAtlas, hxUIDefaultAtlas);
  hxUIItem::finishCreate(context, item);
  return item;
}

// Both axes are divided by half the width, so the reach is circular-scaled even when the item is
// not square.
void hxUIItemAnalogStick::setValueFromPoint(hxUIItem* item, hxUIPoint point) {
  auto* stick = as<hxUIItemAnalogStick>(item);
  const float half = item->size.x * 0.5f;
  // A zero, negative or NaN width has no scale, so the value is centred instead of dividing by
  // zero.
  if (!(half > 0.0f)) {
    stick->value = {0.0f, 0.0f};
    return;
  }
  const float k = 1.0f / half;
  // y is negated so that above the centre is positive.
  const float raw[2] = {(point.x - (item->position.x + half)) * k,
                        -(point.y - (item->position.y + item->size.y * 0.5f)) * k};
  float shaped[2];
  for (int i = 0; i < 2; ++i) {
    // Each axis is clamped to [-1, 1], then given a signed square root, which makes small
    // deflections stronger. Example: half width 50 and a point 25 right of centre give raw 0.5 and
    // value 0.707.
    const float c = raw[i] < -1.0f ? -1.0f : (raw[i] > 1.0f ? 1.0f : raw[i]);
    shaped[i] = (c < 0.0f ? -1.0f : 1.0f) * std::sqrt(std::fabs(c));
  }
  stick->value = {shaped[0], shaped[1]};
}

// ---- panel

void hxUIItemPanel::init(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                         float cornerSize, const hxUIPoint corners[36], const float colour[4], uint32_t anchors,
                         const char* textureName) {
  hxUIItem::init(item, context, gfx, tag, size, colour, anchors);
  auto* panel = as<hxUIItemPanel>(item);
  panel->texture = acquire(gfx, textureName);
  // The 36 points are read as nine groups of four, one group per rectangle in panelBuild's order,
  // each in writeQuad's corner order.
  for (int i = 0; i < 36; ++i) panel->corners[i / 4][i % 4] = corners[i];
  panel->cornerSize = cornerSize;
  panel->vertexOffset = hxUINothingWritten;
}

// cornerSize and size are given in design units, like the other creates.
hxUIItem* hxUIItemPanel::create(hxUIContext* context, uint32_t tag, hxUIPoint size, float cornerSize,
                                const hxUIPoint corners[36], const float colour[4], uint32_t anchors) {
  hxUIItem* item = hxUIItem::allocate(context, &hxUIItemPanelTable, sizeof(hxUIItemPanel));
  if (!item) return nullptr;
  reinterpret_cast<InitFn>(item->table->initKind)(item, context, context->gfxEngine, tag, size, cornerSize, corners,
                                                  colour, anchors, hxUIDefaultAtlas);
  // The first layout scales the corner size with the width; it is not scaled a second time.
  hxUIItem::finishCreate(context, item);
  return item;
}

// ---- number

uint32_t hxUIItemNumber::characterCountOf(int32_t value) {
  // In double over a 64-bit magnitude: single precision rounds 10,000,000.5 down a digit, and
  // the magnitude of the lowest i32 does not fit an i32.
  const int64_t wide = value;
  // The +0.5 keeps exact powers of ten from giving an integer log. Example: 100 becomes 100.5,
  // whose log10 just exceeds 2, so the ceiling is 3 digits.
  const double magnitude = static_cast<double>(wide < 0 ? -wide : wide) + 0.5;
  // Values below 10, including 0, are raised to 10, so they count one digit. The minus sign adds
  // one more: -5 gives 2.
  const double digits = std::ceil(std::log10(magnitude > 10.0 ? magnitude : 10.0));
  return static_cast<uint32_t>(digits) + (value < 0 ? 1u : 0u);
}

// Width follows the count at the current cell width. Example: 1234 with 16-pixel cells gives 64.
// Calling this after layout resizes in screen pixels.
void hxUIItemNumber::setValue(hxUIItem* item, int32_t value) {
  auto* number = as<hxUIItemNumber>(item);
  number->value = value;
  number->characterCount = characterCountOf(value);
  // Only the width changes; height and position are left as they are.
  item->size.x = static_cast<float>(number->characterCount) * number->cellSize.x;
}

void hxUIItemNumber::init(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint cellSize,
                          hxUIPoint zeroMin, hxUIPoint zeroMax, hxUIPoint minusMin, hxUIPoint minusMax,
                          const float colour[4], uint32_t anchors, const char* textureName, int32_t alignment,
                          int32_t value) {
  // The size is 0 × 0 here; setValue and the cell height give the real size afterwards.
  hxUIItem::init(item, context, gfx, tag, {0.0f, 0.0f}, colour, anchors);
  auto* number = as<hxUIItemNumber>(item);
  number->texture = acquire(gfx, textureName);
  number->zeroMin = zeroMin;
  number->zeroMax = zeroMax;
  number->minusMin = minusMin;
  number->minusMax = minusMax;
  number->cellSize = cellSize;
  number->vertexOffset = hxUINothingWritten;
  number->alignment = alignment;
  number->writtenVertices = 0;
  setValue(item, value);
  item->size.y = cellSize.y;
  // The creation size is overwritten because the base init saw only the 0 × 0 size.
  item->creationSize = item->size;
}

// cellSize is in design units; finishCreate scales the item, and numberLayout re-derives the cells
// from it.
hxUIItem* hxUIItemNumber::create(hxUIContext* context, uint32_t tag, hxUIPoint cellSize, hxUIPoint zeroMin,
                                 hxUIPoint zeroMax, hxUIPoint minusMin, hxUIPoint minusMax, const float colour[4],
                                 uint32_t anchors, const char* textureName, int32_t alignment, int32_t value) {
  hxUIItem* item = hxUIItem::allocate(context, &hxUIItemNumberTable, sizeof(hxUIItemNumber));
  if (!item) return nullptr;
  reinterpret_cast<InitFn>(item->table->initKind)(item, context, context->gfxEngine, tag, cellSize, zeroMin, zeroMax,
                                                  minusMin, minusMax, colour, anchors, textureName, alignment, value);
  hxUIItem::finishCreate(context, item);
  return item;
}

// ---- timer

uint32_t hxUIItemTimer::format(float seconds, char* out) {
  const uint32_t t = shownSeconds(seconds);
  // Example: 3725 seconds gives h 1, m 2, s 5, formatted as "1:02:05" with a count of 7.
  const uint32_t h = t / 3600, m = (t - 3600 * h) / 60, s = t - 3600 * h - 60 * m;
  uint32_t n = 0;
  // Hours take a second digit only from 10 upward, so "10:00:00" has eight characters.
  if (h >= 10) out[n++] = char('0' + h / 10);
  // With hours shown, minutes are always two digits; without them, a leading minute digit appears
  // only from 10 minutes up, as in "9:59" versus "10:00".
  if (h > 0) {
    out[n++] = char('0' + h % 10);
    out[n++] = ':';
    out[n++] = char('0' + m / 10);
  } else if (m > 9) {
    out[n++] = char('0' + m / 10);
  }
  out[n++] = char('0' + m % 10);
  out[n++] = ':';
  out[n++] = char('0' + s / 10);
  out[n++] = char('0' + s % 10);
  out[n] = '\0';
  return n;
}

void hxUIItemTimer::setTime(hxUIItem* item, float seconds) {
  auto* timer = as<hxUIItemTimer>(item);
  const uint32_t t = shownSeconds(seconds);
  // Mirrors format's lengths: 4 below 10 minutes, 5 below an hour, 7 below 10 hours, 8 from then
  // on.
  timer->characterCount = t >= 36000 ? 8u : t >= 3600 ? 7u : t >= 600 ? 5u : 4u;
  timer->time = seconds > 0.0f ? seconds : 0.0f;  // negative and not-a-number times are 0
  // Both width and height are set from the cells, unlike the number, which sets only the width.
  item->size = {static_cast<float>(timer->characterCount) * timer->cellSize.x, timer->cellSize.y};
}

void hxUIItemTimer::init(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint cellSize,
                         hxUIPoint zeroMin, hxUIPoint zeroMax, hxUIPoint colonMin, hxUIPoint colonMax,
                         const float colour[4], uint32_t anchors, const char* textureName, int32_t alignment,
                         float time) {
  // The zero size is replaced by setTime, which sizes the item from the cell size and time.
  hxUIItem::init(item, context, gfx, tag, {0.0f, 0.0f}, colour, anchors);
  auto* timer = as<hxUIItemTimer>(item);
  timer->texture = acquire(gfx, textureName);
  timer->zeroMin = zeroMin;
  timer->zeroMax = zeroMax;
  timer->colonMin = colonMin;
  timer->colonMax = colonMax;
  timer->cellSize = cellSize;
  timer->vertexOffset = hxUINothingWritten;
  timer->alignment = alignment;
  timer->writtenVertices = 0;
  // setTime needs cellSize already set, so it runs last.
  setTime(item, time);
}

hxUIItem* hxUIItemTimer::create(hxUIContext* context, uint32_t tag, hxUIPoint cellSize, hxUIPoint zeroMin,
                                hxUIPoint zeroMax, hxUIPoint colonMin, hxUIPoint colonMax, const float colour[4],
                                float seconds) {
  hxUIItem* item = hxUIItem::allocate(context, &hxUIItemTimerTable, sizeof(hxUIItemTimer));
  if (!item) return nullptr;
  // Created with top-right anchors, right alignment and the default atlas.
  reinterpret_cast<InitFn>(item->table->initKind)(item, context, context->gfxEngine, tag, cellSize, zeroMin, zeroMax,
                                                  colonMin, colonMax, colour, AnchorTop | AnchorRight,
                                                  hxUIDefaultAtlas, AlignmentRight, seconds);
  hxUIItem::finishCreate(context, item);
  return item;
}
