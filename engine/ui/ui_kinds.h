// The item kinds: image, progress bar, button, toggle button, analog stick, nine-slice panel,
// number and timer. Each is a plain record beginning with hxUIItem and brings its own table;
// slots 11 (the kind's init) and 12 (initRect, from a texture rectangle) take the kind's own
// parameters and are reached through the table with the kind's function type. Textures come
// from the graphics engine's texture cache by name at initialisation (a missing file gives the
// cache's empty record, drawn with no view bound) and go back in release. A kind's draw covers
// exactly what its buildVertices wrote this frame: nothing when the buffer refused the room.
#pragma once
#include <cstdint>

#include "engine/ui/font_manager.h"
#include "engine/ui/ui_item.h"

// The atlas the toggle button, the analog stick, the panel and the timer are cut from.
extern const char* const hxUIDefaultAtlas;

struct hxUIItemImage {
  hxUIItem base;
  hxTexture* texture;
  hxUIPoint corners[4];  // top-left, top-right, bottom-left, bottom-right
  uint32_t vertexOffset;

  using InitFn = void (*)(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                          const hxUIPoint corners[4], const float colour[4], uint32_t anchors, const char* textureName);
  using InitRectFn = void (*)(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                              hxUIPoint uvMin, hxUIPoint uvMax, const float colour[4], uint32_t anchors,
                              const char* textureName);
  static void init(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                   const hxUIPoint corners[4], const float colour[4], uint32_t anchors, const char* textureName);
  static void initRect(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                       hxUIPoint uvMin, hxUIPoint uvMax, const float colour[4], uint32_t anchors,
                       const char* textureName);
  // In design units, in no layer; null (logged) when the heap is exhausted.
  static hxUIItem* create(hxUIContext* context, uint32_t tag, hxUIPoint size, hxUIPoint uvMin, hxUIPoint uvMax,
                          const float colour[4], uint32_t anchors, const char* textureName);
};
extern const hxUIItemTable hxUIItemImageTable;

// An image drawn from the start to the end fraction of its width. Direction 1 cuts the u range
// of the texture rectangle to the same fractions, direction 0 the v range (images laid on
// their side). Owners write the three fields directly.
struct hxUIItemProgressBar {
  hxUIItemImage image;
  float start;  // 0 at init
  float end;    // 1 at init
  uint32_t direction;  // 1 at init
};
extern const hxUIItemTable hxUIItemProgressBarTable;

struct hxUIItemButton {
  hxUIItem base;
  float pressedColour[4];
  hxTexture* texture;
  hxUIPoint corners[4];
  uint32_t down;
  uint32_t previousDown;
  uint32_t releasedInside;
  uint32_t vertexOffset;
  hxUIPoint touchPosition;
  int64_t touchId;  // -1: none

  using InitFn = void (*)(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                          const hxUIPoint corners[4], const float colour[4], const float pressedColour[4],
                          uint32_t anchors, const char* textureName);
  using InitRectFn = void (*)(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                              hxUIPoint uvMin, hxUIPoint uvMax, const float colour[4], const float pressedColour[4],
                              uint32_t anchors, const char* textureName);
  static void init(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                   const hxUIPoint corners[4], const float colour[4], const float pressedColour[4], uint32_t anchors,
                   const char* textureName);
  static void initRect(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                       hxUIPoint uvMin, hxUIPoint uvMax, const float colour[4], const float pressedColour[4],
                       uint32_t anchors, const char* textureName);
  // The flags of this frame from the cursor, the left button and the touches.
  static void handleInput(hxUIItem* item, const hxInputSystem* input, hxFontManager* fonts, void* caller);

  static bool isDown(const hxUIItem* item);
  static bool isJustDown(const hxUIItem* item);
  static bool isJustUp(const hxUIItem* item);
  static bool isJustRelease(const hxUIItem* item);
};
extern const hxUIItemTable hxUIItemButtonTable;

// A button that switches between two texture rectangles on each completed click.
struct hxUIItemImageButton {
  hxUIItemButton button;
  hxUIPoint rectAMin, rectAMax;
  hxUIPoint rectBMin, rectBMax;
  uint32_t state;  // 0: rectangle A shown

  using InitFn = void (*)(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                          hxUIPoint aMin, hxUIPoint aMax, hxUIPoint bMin, hxUIPoint bMax, const float colour[4],
                          const float pressedColour[4], uint32_t anchors, const char* textureName);
  static void init(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                   hxUIPoint aMin, hxUIPoint aMax, hxUIPoint bMin, hxUIPoint bMax, const float colour[4],
                   const float pressedColour[4], uint32_t anchors, const char* textureName);
  // Anchored top and right, cut from the default atlas.
  static hxUIItem* create(hxUIContext* context, uint32_t tag, hxUIPoint size, hxUIPoint aMin, hxUIPoint aMax,
                          hxUIPoint bMin, hxUIPoint bMax, const float colour[4], const float pressedColour[4]);
  // Rectangle B when state is non-zero, else A; reference counts untouched.
  static void setPressed(hxUIItem* item, uint32_t state);
};
extern const hxUIItemTable hxUIItemImageButtonTable;

// A virtual stick: captured by a click or a touch that begins in its movement rectangle (in the
// coordinates of its own position: a root item), it follows the pointer until release.
struct hxUIItemAnalogStick {
  hxUIItem base;
  hxTexture* baseTexture;
  hxTexture* knobTexture;  // held and released; the knob is cut from the base texture
  hxUIPoint value;         // x right, y up, each in [-1, 1]
  hxUIPoint moveMin, moveMax;
  hxUIPoint baseUVMin, baseUVMax;  // one quarter of the base
  hxUIPoint knobUVMin, knobUVMax;
  uint32_t active;
  int64_t touchId;  // -1: none or the mouse
  uint32_t vertexOffset;

  using InitFn = void (*)(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                          hxUIPoint baseMin, hxUIPoint baseMax, hxUIPoint knobMin, hxUIPoint knobMax,
                          const float colour[4], uint32_t anchors, hxUIPoint moveMin, hxUIPoint moveMax,
                          const char* baseTextureName, const char* knobTextureName);
  using InitRectFn = void (*)(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                              hxUIPoint baseMin, hxUIPoint baseMax, hxUIPoint knobMin, hxUIPoint knobMax,
                              const float colour[4], uint32_t anchors, hxUIPoint moveMin, hxUIPoint moveMax,
                              const char* textureName);
  static void init(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                   hxUIPoint baseMin, hxUIPoint baseMax, hxUIPoint knobMin, hxUIPoint knobMax, const float colour[4],
                   uint32_t anchors, hxUIPoint moveMin, hxUIPoint moveMax, const char* baseTextureName,
                   const char* knobTextureName);
  static void initRect(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                       hxUIPoint baseMin, hxUIPoint baseMax, hxUIPoint knobMin, hxUIPoint knobMax,
                       const float colour[4], uint32_t anchors, hxUIPoint moveMin, hxUIPoint moveMax,
                       const char* textureName);
  // Anchored bottom and left, base and knob from the default atlas; the first layout replaces
  // the movement rectangle with the item's rectangle.
  static hxUIItem* create(hxUIContext* context, uint32_t tag, hxUIPoint size, hxUIPoint baseMin, hxUIPoint baseMax,
                          hxUIPoint knobMin, hxUIPoint knobMax, const float colour[4], hxUIPoint moveMin,
                          hxUIPoint moveMax);
  // Both axes over half the width, y negated, clamped to [-1, 1], then sign x sqrt(|c|).
  static void setValueFromPoint(hxUIItem* item, hxUIPoint point);
  static constexpr uint32_t kVertexCount = 30;
};
extern const hxUIItemTable hxUIItemAnalogStickTable;

// A nine-slice panel: four corners of cornerSize, four edges and the centre, each quad with its
// own four texture corners. Its layout scales the corner size with its width, once per layout.
struct hxUIItemPanel {
  hxUIItem base;
  hxTexture* texture;
  hxUIPoint corners[9][4];  // top-left, top-right, bottom-left, bottom-right, top, bottom, left, right, centre
  float cornerSize;
  uint32_t vertexOffset;

  using InitFn = void (*)(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                          float cornerSize, const hxUIPoint corners[36], const float colour[4], uint32_t anchors,
                          const char* textureName);
  static void init(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                   float cornerSize, const hxUIPoint corners[36], const float colour[4], uint32_t anchors,
                   const char* textureName);
  // Cut from the default atlas.
  static hxUIItem* create(hxUIContext* context, uint32_t tag, hxUIPoint size, float cornerSize,
                          const hxUIPoint corners[36], const float colour[4], uint32_t anchors);
  static constexpr uint32_t kVertexCount = 54;
};
extern const hxUIItemTable hxUIItemPanelTable;

// A signed integer in digit cells; its position is the alignment point (left edge, right edge
// or centre) and its size the cells' row.
struct hxUIItemNumber {
  hxUIItem base;
  hxTexture* texture;
  hxUIPoint zeroMin, zeroMax;  // the digits 1 to 9 follow to the right, each as wide in u
  hxUIPoint minusMin, minusMax;
  hxUIPoint cellSize;
  uint32_t vertexOffset;
  uint32_t characterCount;
  int32_t value;
  int32_t alignment;  // hxTextAlignment
  uint32_t writtenVertices;  // by this frame's buildVertices; what draw covers

  using InitFn = void (*)(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint cellSize,
                          hxUIPoint zeroMin, hxUIPoint zeroMax, hxUIPoint minusMin, hxUIPoint minusMax,
                          const float colour[4], uint32_t anchors, const char* textureName, int32_t alignment,
                          int32_t value);
  static void init(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint cellSize,
                   hxUIPoint zeroMin, hxUIPoint zeroMax, hxUIPoint minusMin, hxUIPoint minusMax, const float colour[4],
                   uint32_t anchors, const char* textureName, int32_t alignment, int32_t value);
  static hxUIItem* create(hxUIContext* context, uint32_t tag, hxUIPoint cellSize, hxUIPoint zeroMin, hxUIPoint zeroMax,
                          hxUIPoint minusMin, hxUIPoint minusMax, const float colour[4], uint32_t anchors,
                          const char* textureName, int32_t alignment, int32_t value);
  // The value, its character count (digits, plus one for a sign) and the width.
  static void setValue(hxUIItem* item, int32_t value);
  static uint32_t characterCountOf(int32_t value);
};
extern const hxUIItemTable hxUIItemNumberTable;

// A time in seconds shown as m:ss, mm:ss, h:mm:ss or hh:mm:ss, clamped to [0, 59:59:59]; a
// time that is not a number shows 0:00.
struct hxUIItemTimer {
  hxUIItem base;
  hxTexture* texture;
  hxUIPoint zeroMin, zeroMax;
  hxUIPoint colonMin, colonMax;
  hxUIPoint cellSize;
  uint32_t vertexOffset;
  uint32_t characterCount;
  float time;
  int32_t alignment;
  uint32_t writtenVertices;

  using InitFn = void (*)(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint cellSize,
                          hxUIPoint zeroMin, hxUIPoint zeroMax, hxUIPoint colonMin, hxUIPoint colonMax,
                          const float colour[4], uint32_t anchors, const char* textureName, int32_t alignment,
                          float time);
  static void init(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint cellSize,
                   hxUIPoint zeroMin, hxUIPoint zeroMax, hxUIPoint colonMin, hxUIPoint colonMax, const float colour[4],
                   uint32_t anchors, const char* textureName, int32_t alignment, float time);
  // Anchored top and right, right-aligned, cut from the default atlas.
  static hxUIItem* create(hxUIContext* context, uint32_t tag, hxUIPoint cellSize, hxUIPoint zeroMin, hxUIPoint zeroMax,
                          hxUIPoint colonMin, hxUIPoint colonMax, const float colour[4], float seconds);
  static void setTime(hxUIItem* item, float seconds);
  // The shown characters, '0'-'9' and ':', into out (at least 9 bytes, terminated); the count.
  static uint32_t format(float seconds, char* out);
};
extern const hxUIItemTable hxUIItemTimerTable;
