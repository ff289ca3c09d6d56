// hxUIItem: the base of every 2D widget: a rectangle with a colour, a position relative to its
// parent, a size, a scale and rotation about its centre, a four-character tag, anchor flags and
// child items. Items are plain records with a pointer to a table of operations; a kind's record
// begins with the item and brings its own table. Positions and sizes are screen pixels after the
// item's creation, which lays it out from the context's design size to its screen size; the
// tree operations that take design units lay the tree back to the design size around their
// work. Items come from the UI context's heap and are owned by the layer whose list holds them.
// One thread at a time (see hxUIGroup).
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"

struct hxDynamicBuffer;
struct hxFontManager;
struct hxGfxEngine;
struct hxGfxRenderLayer;
struct hxInputLayout;
struct hxInputSystem;
struct hxShaderProgram;
struct hxTexture;
struct hxUIContext;
struct hxUIItem;

struct hxUIPoint {
  float x, y;
};

enum hxUIAnchor : uint32_t {
  AnchorTop = 1,
  AnchorBottom = 2,
  AnchorLeft = 4,
  AnchorRight = 8,
  AnchorCenterY = 0x10,
  AnchorCenterX = 0x20,
};

// A 2D affine transform applied to row vectors (x, y, 1); the third column is (0, 0, 1).
// Applying A and then B is A * B.
struct hxUITransform {
  float m[3][3];

  static hxUITransform identity();
  static hxUITransform translation(hxUIPoint p);
  hxUITransform operator*(const hxUITransform& b) const;
  hxUIPoint apply(hxUIPoint p) const;
};

// The vertex of every item and of text; drawn as triangle lists of stride 36 with the input
// layout of vertex-format mask 21 (position, the binormal slot carrying the colour, uv).
struct hxUIVertex {
  float x, y, z;
  float r, g, b, a;
  float u, v;
};
static_assert(sizeof(hxUIVertex) == 36, "the UI input layout reads 36-byte vertices");

constexpr uint32_t hxUIVertexAttributeMask = 0x15;
constexpr uint32_t hxUIQuadVertices = 6;
// The vertex offset of a kind that could not write its vertices this frame: it draws nothing.
constexpr uint32_t hxUINothingWritten = 0xFFFFFFFFu;

// The context's shader program and input layout, kept together; every item's draw gets them.
struct hxUIDrawResources {
  hxShaderProgram* program;
  hxInputLayout* inputLayout;
};

using hxUIItemList = hxInlineArray<hxUIItem*, 1>;

// The operations of a kind, in slot order. The base table has slots 0 to 10; the kinds' own
// initialisers (slots 11 and 12) take parameters per kind and are cast by the kind.
struct hxUIItemTable {
  void (*init)(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
               const float colour[4], uint32_t anchors);
  // Releases what the kind holds and clears the children array.
  void (*release)(hxUIItem* item, hxGfxEngine* gfx);
  void (*handleInput)(hxUIItem* item, const hxInputSystem* input, hxFontManager* fonts, void* caller);
  // Appends the item's own vertices to the buffer with the transform.
  void (*buildVertices)(hxUIItem* item, const hxUITransform* transform, hxDynamicBuffer* buffer,
                        hxFontManager* fonts);
  // Records the item's draw of what buildVertices wrote this frame.
  void (*draw)(hxUIItem* item, hxGfxEngine* gfx, hxDynamicBuffer* buffer, hxFontManager* fonts,
               const hxUIDrawResources* resources, hxGfxRenderLayer* layer);
  void (*layout)(hxUIItem* item, float newWidth, float newHeight, float oldWidth, float oldHeight);
  hxTexture* (*getTexture)(const hxUIItem* item);
  void (*setTexture)(hxUIItem* item, hxTexture* texture);
  void (*setUVRect)(hxUIItem* item, hxUIPoint uvMin, hxUIPoint uvMax);
  hxUIPoint (*getUVMin)(const hxUIItem* item);
  hxUIPoint (*getUVMax)(const hxUIItem* item);
  void (*initKind)();  // slot 11
  void (*initRect)();  // slot 12
};

// The plain grouping item's table: it draws nothing; slots 11 and 12 are null.
extern const hxUIItemTable hxUIItemBaseTable;

struct hxUIItem {
  const hxUIItemTable* table;
  float colour[4];
  hxUIPoint position;  // of the top-left corner, relative to the parent's position
  hxUIPoint size;
  hxUIPoint scale;     // about the centre
  float rotation;      // radians about the centre; positive turns clockwise on screen
  uint32_t anchors;    // hxUIAnchor
  uint32_t tag;        // four-character code
  hxUIItemList children;  // in drawing order, on the context's heap; the parent does not own them
  hxUIItem* parent;
  hxUIPoint creationSize;
  uint32_t inputFlag;
  uint32_t visibleFlag;  // 0: no vertices or draw of its own; its children still build and draw

  // Creation, in two halves around the kind's initialiser: allocate returns a zeroed record of
  // recordBytes (at least sizeof(hxUIItem)) from the context's heap with an empty children
  // array and the table set, or null (logged) when the heap is exhausted; finishCreate lays the
  // initialised item out from the design size to the screen size.
  static hxUIItem* allocate(hxUIContext* context, const hxUIItemTable* table, uint64_t recordBytes);
  static void finishCreate(hxUIContext* context, hxUIItem* item);
  // A plain grouping item in design units; null (logged) when the heap is exhausted.
  static hxUIItem* create(hxUIContext* context, uint32_t tag, hxUIPoint size, const float colour[4], uint32_t anchors);
  // What a layer does to each item it destroys: release, the table back to the base, the
  // children array cleared, the record freed.
  static void destroy(hxUIContext* context, hxGfxEngine* gfx, hxUIItem* item);

  // The base operations (slots 0 to 10 of the base table; kinds reuse them).
  static void init(hxUIItem* item, hxUIContext* context, hxGfxEngine* gfx, uint32_t tag, hxUIPoint size,
                   const float colour[4], uint32_t anchors);
  static void release(hxUIItem* item, hxGfxEngine* gfx);
  static void layout(hxUIItem* item, float newWidth, float newHeight, float oldWidth, float oldHeight);

  // The anchored rectangle for new reference size (newWidth, newHeight) from the old one. A ratio
  // with a side of 0 (old or new) is taken as 1 and a centre rule over it keeps the coordinate,
  // so a zero-size parent or an unset design size gives finite results that lay back exactly.
  static void computeAnchoredRect(const hxUIItem* item, float newWidth, float newHeight, float oldWidth,
                                  float oldHeight, hxUIPoint* position, hxUIPoint* size);

  // Tree operations. Attaching keeps the child where it is on screen; a child that has another
  // parent is detached from it first. Refused (logged, nothing changed): the parent itself or one
  // of its ancestors as child, an index past the end, a children array that cannot grow.
  static bool addChild(hxUIContext* context, hxUIItem* parent, hxUIItem* child);
  static bool insertChild(hxUIContext* context, hxUIItem* parent, hxUIItem* child, uint64_t index);
  // The child becomes a root at its place on screen. Of a non-child: only the parent link cleared.
  static void removeChild(hxUIContext* context, hxUIItem* parent, hxUIItem* child);
  // The item's absolute top-left in design units.
  static void setScreenPosition(hxUIContext* context, hxUIItem* item, hxUIPoint point);
  static hxUIPoint* getScreenPosition(hxUIContext* context, hxUIPoint* out, const hxUIItem* item);
  static hxUIItem* getRoot(hxUIItem* item);
  static void addParentOffset(hxUIPoint* out, const hxUIItem* item);
  // 1 when the point lies in the absolute rectangle, edges included; scale and rotation ignored.
  static uint32_t hitTest(const hxUIItem* item, hxUIPoint point);
  static hxUITransform localTransform(const hxUIItem* item);

  // The quad writer. reserveVertices takes room for a kind's whole vertex count at once: the
  // byte offset in *offset and the first vertex, or null with *offset = hxUINothingWritten
  // (logged) when the buffer cannot hold them. writeQuad fills six vertices at out (top-left,
  // bottom-left, top-right; bottom-left, bottom-right, top-right; z 0) from the rectangle
  // transformed and the corners' uv (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right),
  // and returns the vertex after them; writeQuadRect expands (uv min, uv max) into the corners.
  static hxUIVertex* reserveVertices(hxDynamicBuffer* buffer, uint32_t vertexCount, uint32_t* offset);
  static hxUIVertex* writeQuad(hxUIVertex* out, const hxUITransform& transform, hxUIPoint position, hxUIPoint size,
                               const hxUIPoint corners[4], const float colour[4]);
  static hxUIVertex* writeQuadRect(hxUIVertex* out, const hxUITransform& transform, hxUIPoint position,
                                   hxUIPoint size, hxUIPoint uvMin, hxUIPoint uvMax, const float colour[4]);
  // The draw of a textured kind: the program, the texture's view (none for a null texture) at
  // pixel slot 15, vertexCount vertices of the dynamic vertex buffer from byteOffset with the
  // context's layout. Nothing when the offset is hxUINothingWritten or when no vertex has a
  // colour alpha above 0 (the overlay's blend leaves such a draw's pixels as they were).
  static void drawTextured(hxGfxEngine* gfx, const hxUIDrawResources* resources, const hxTexture* texture,
                           uint32_t byteOffset, uint32_t vertexCount);
};
