#include "engine/ui/ui_item.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/log.h"
#include "engine/core/script_registry.h"
#include "engine/render/dynamic_buffer.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/texture_cache.h"
#include "engine/ui/ui_context.h"

namespace {

void ignoreInput(hxUIItem*, const hxInputSystem*, hxFontManager*, void*) {}
void buildNothing(hxUIItem*, const hxUITransform*, hxDynamicBuffer*, hxFontManager*) {}
void drawNothing(hxUIItem*, hxGfxEngine*, hxDynamicBuffer*, hxFontManager*, const hxUIDrawResources*,
                 hxGfxRenderLayer*) {}
hxTexture* noTexture(const hxUIItem*) { return nullptr; }
void keepTexture(hxUIItem*, hxTexture*) {}
void keepUVRect(hxUIItem*, hxUIPoint, hxUIPoint) {}
hxUIPoint zeroUV(const hxUIItem*) { return {0.0f, 0.0f}; }

// new / old, or 1 when either side is 0 (a zero-size parent, a design size not yet set): a
// layout from or to a zero size keeps the sizes, so the layout back restores them.
float ratio(float newSide, float oldSide) { return oldSide != 0.0f && newSide != 0.0f ? newSide / oldSide : 1.0f; }

void layoutOf(hxUIItem* item, hxUIPoint newSize, hxUIPoint oldSize) {
  item->table->layout(item, newSize.x, newSize.y, oldSize.x, oldSize.y);
}

// One axis of the anchored rectangle, first matching rule: centre, both edges (stretch), the
// low edge, the high edge, none (the coordinate kept).
struct AnchorAxis {
  uint32_t center, low, high;
};

void anchorAxis(const AnchorAxis& axis, uint32_t anchors, float at, float extent, float sizeRatio, float marginRatio,
                float newSide, float oldSide, float* newAt, float* newExtent) {
  float p = at, e = extent * sizeRatio;
  if (anchors & axis.center) {
    if (oldSide != 0.0f && newSide != 0.0f) p = ((at + extent * 0.5f) / oldSide) * newSide - e * 0.5f;
  } else if ((anchors & axis.low) && (anchors & axis.high)) {
    p = at * marginRatio;
    e = newSide - (oldSide - (at + extent)) * marginRatio - at * marginRatio;
  } else if (anchors & axis.low) {
    p = at * marginRatio;
  } else if (anchors & axis.high) {
    p = newSide - (oldSide - (at + extent)) * marginRatio - e;
  }
  *newAt = p;
  *newExtent = e;
}

bool isAncestorOrSelf(const hxUIItem* candidate, const hxUIItem* item) {
  for (const hxUIItem* p = item; p; p = p->parent)
    if (p == candidate) return true;
  return false;
}

bool listed(const hxUIItemList& list, const hxUIItem* item) {
  for (const hxUIItem* entry : list)
    if (entry == item) return true;
  return false;
}

// Lays one item without its children: they are hidden for the call, so a kind's own layout
// runs as in the whole-tree walk while the subtrees below stay as they are.
void layoutAlone(hxUIItem* item, hxUIPoint newSize, hxUIPoint oldSize) {
  const uint64_t count = item->children.size;
  item->children.size = 0;
  layoutOf(item, newSize, oldSize);
  item->children.size = count;
}

// The path from a root down to one item, laid to the design size and back on its own. A tree
// operation changes only what lies below the end of the path; the path's items get the same
// round trip as in a whole-tree layout, since each item's layout reads only its own rectangle
// and its parent's sizes before and after. Other items keep their rectangles.
struct DesignPath {
  static constexpr uint32_t kMaxDepth = 32;
  hxUIItem* items[kMaxDepth];
  hxUIPoint screenSizes[kMaxDepth];
  hxUIPoint designSizes[kMaxDepth];
  uint32_t depth = 0;
  hxUIPoint design, screen;
  // The sizes the end's children are laid with (the context's for an empty path): its size in
  // design units and on screen, as of the last toDesign or toScreen.
  hxUIPoint endDesign, endScreen;

  // False when the path is deeper than kMaxDepth: the caller lays the whole tree instead.
  bool toDesign(hxUIContext* context, hxUIItem* end) {
    design = context->designSize;
    screen = context->screenSize;
    depth = 0;
    for (hxUIItem* p = end; p; p = p->parent) {
      if (depth == kMaxDepth) return false;
      items[depth++] = p;
    }
    for (uint32_t i = 0, j = depth; i + 1 < j; ++i) {
      --j;
      hxUIItem* swap = items[i];
      items[i] = items[j];
      items[j] = swap;
    }
    for (uint32_t i = 0; i < depth; ++i) {
      screenSizes[i] = items[i]->size;
      layoutAlone(items[i], i ? items[i - 1]->size : design, i ? screenSizes[i - 1] : screen);
    }
    endDesign = depth ? items[depth - 1]->size : design;
    endScreen = depth ? screenSizes[depth - 1] : screen;
    return true;
  }

  void toScreen() {
    for (uint32_t i = 0; i < depth; ++i) {
      designSizes[i] = items[i]->size;
      layoutAlone(items[i], i ? items[i - 1]->size : screen, i ? designSizes[i - 1] : design);
    }
    endScreen = depth ? items[depth - 1]->size : screen;
    endDesign = depth ? designSizes[depth - 1] : design;
  }
};

// Detaches a child that has another parent, then attaches it at index; the path's design-size
// round trip keeps it where it is on screen.
bool attach(hxUIContext* context, hxUIItem* parent, hxUIItem* child, uint64_t index, const char* what) {
  if (!parent || !child) {
    hxLogStub("ui: %s without a parent or a child\n", what);
    return false;
  }
  if (isAncestorOrSelf(child, parent)) {
    hxLogStub("ui: %s refused: the child is the parent or one of its ancestors\n", what);
    return false;
  }
  const uint64_t count = parent->children.size - (listed(parent->children, child) ? 1 : 0);
  if (index > count) {
    hxLogStub("ui: %s refused: index %llu past the end %llu\n", what, static_cast<unsigned long long>(index),
              static_cast<unsigned long long>(count));
    return false;
  }
  if (child->parent) hxUIItem::removeChild(context, child->parent, child);
  const hxUIPoint design = context->designSize;
  const hxUIPoint screen = context->screenSize;
  layoutOf(child, design, screen);
  DesignPath path;
  hxUIItem* root = nullptr;
  if (!path.toDesign(context, parent)) {
    root = hxUIItem::getRoot(parent);
    layoutOf(root, design, screen);
  }
  hxUIPoint offset = {0.0f, 0.0f};
  hxUIItem::addParentOffset(&offset, parent);
  child->position.x -= offset.x;
  child->position.y -= offset.y;
  if (parent->children.insertAt(index, child)) {
    child->parent = parent;
    if (root) {
      layoutOf(root, screen, design);
    } else {
      path.toScreen();
      layoutOf(child, path.endScreen, path.endDesign);
    }
    return true;
  }
  hxLogStub("ui: %s refused: the children array cannot grow\n", what);
  child->position.x += offset.x;
  child->position.y += offset.y;
  if (root) {
    layoutOf(root, screen, design);
  } else {
    path.toScreen();
  }
  layoutOf(child, screen, design);
  return false;
}

}  // namespace

const hxUIItemTable hxUIItemBaseTable = {
    hxUIItem::init, hxUIItem::release, ignoreInput, buildNothing, drawNothing, hxUIItem::layout,
    noTexture,      keepTexture,       keepUVRect,  zeroUV,       zeroUV,      nullptr,
    nullptr,
};

// ---- transforms

hxUITransform hxUITransform::identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

hxUITransform hxUITransform::translation(hxUIPoint p) { return {{{1, 0, 0}, {0, 1, 0}, {p.x, p.y, 1}}}; }

hxUITransform hxUITransform::operator*(const hxUITransform& b) const {
  hxUITransform r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
  return r;
}

hxUIPoint hxUITransform::apply(hxUIPoint p) const {
  return {p.x * m[0][0] + p.y * m[1][0] + m[2][0], p.x * m[0][1] + p.y * m[1][1] + m[2][1]};
}

// ---- creation and the base operations

hxUIItem* hxUIItem::allocate(hxUIContext* context, const hxUIItemTable* table, uint64_t recordBytes) {
  if (recordBytes < sizeof(hxUIItem)) recordBytes = sizeof(hxUIItem);
  void* block = hxAlloc(&context->heap, recordBytes);
  if (!block) {
    hxLogStub("ui: out of memory for an item of %llu bytes\n", static_cast<unsigned long long>(recordBytes));
    return nullptr;
  }
  std::memset(block, 0, recordBytes);
  hxUIItem* item = static_cast<hxUIItem*>(block);
  new (&item->children) hxUIItemList(&context->heap);
  item->table = table;
  hxScriptRegistry::add(item, hxScriptKindUIItem);
  return item;
}

void hxUIItem::finishCreate(hxUIContext* context, hxUIItem* item) {
  layoutOf(item, context->screenSize, context->designSize);
}

hxUIItem* hxUIItem::create(hxUIContext* context, uint32_t tag, hxUIPoint size, const float colour[4],
                           uint32_t anchors) {
  hxUIItem* item = allocate(context, &hxUIItemBaseTable, sizeof(hxUIItem));
  if (!item) return nullptr;
  item->table->init(item, context, context->gfxEngine, tag, size, colour, anchors);
  finishCreate(context, item);
  return item;
}

void hxUIItem::destroy(hxUIContext* context, hxGfxEngine* gfx, hxUIItem* item) {
  hxScriptRegistry::remove(item, hxScriptKindUIItem);
  item->table->release(item, gfx);
  item->table = &hxUIItemBaseTable;
  item->children.clear();
  hxFree(&context->heap, item);
}

void hxUIItem::init(hxUIItem* item, hxUIContext* context, hxGfxEngine*, uint32_t tag, hxUIPoint size,
                    const float colour[4], uint32_t anchors) {
  for (int i = 0; i < 4; ++i) item->colour[i] = colour[i];
  item->size = size;
  item->anchors = anchors;
  item->tag = tag;
  item->position = {0.0f, 0.0f};
  item->scale = {1.0f, 1.0f};
  item->rotation = 0.0f;
  item->children.heap = &context->heap;
  item->parent = nullptr;
  item->creationSize = size;
  item->inputFlag = 1;
  item->visibleFlag = 1;
}

void hxUIItem::release(hxUIItem* item, hxGfxEngine*) { item->children.clear(); }

void hxUIItem::computeAnchoredRect(const hxUIItem* item, float newWidth, float newHeight, float oldWidth,
                                   float oldHeight, hxUIPoint* position, hxUIPoint* size) {
  // Sizes follow the height ratio on both axes; margins follow the axis's own ratio, which for
  // the vertical axis is the height ratio too.
  const float s = ratio(newHeight, oldHeight);
  const AnchorAxis horizontal = {AnchorCenterX, AnchorLeft, AnchorRight};
  const AnchorAxis vertical = {AnchorCenterY, AnchorTop, AnchorBottom};
  anchorAxis(horizontal, item->anchors, item->position.x, item->size.x, s, ratio(newWidth, oldWidth), newWidth,
             oldWidth, &position->x, &size->x);
  anchorAxis(vertical, item->anchors, item->position.y, item->size.y, s, s, newHeight, oldHeight, &position->y,
             &size->y);
}

void hxUIItem::layout(hxUIItem* item, float newWidth, float newHeight, float oldWidth, float oldHeight) {
  hxUIPoint position, size;
  computeAnchoredRect(item, newWidth, newHeight, oldWidth, oldHeight, &position, &size);
  item->position = position;
  const hxUIPoint before = item->size;
  for (hxUIItem* child : item->children) layoutOf(child, size, before);
  item->size = size;
}

// ---- the tree

bool hxUIItem::addChild(hxUIContext* context, hxUIItem* parent, hxUIItem* child) {
  if (!parent) return attach(context, parent, child, 0, "addChild");
  const uint64_t end = parent->children.size - (listed(parent->children, child) ? 1 : 0);
  return attach(context, parent, child, end, "addChild");
}

bool hxUIItem::insertChild(hxUIContext* context, hxUIItem* parent, hxUIItem* child, uint64_t index) {
  return attach(context, parent, child, index, "insertChild");
}

void hxUIItem::removeChild(hxUIContext* context, hxUIItem* parent, hxUIItem* child) {
  if (!parent || !child) return;
  child->parent = nullptr;
  if (!listed(parent->children, child)) return;
  const hxUIPoint design = context->designSize;
  const hxUIPoint screen = context->screenSize;
  DesignPath path;
  hxUIItem* root = nullptr;
  if (path.toDesign(context, parent)) {
    layoutOf(child, path.endDesign, path.endScreen);
  } else {
    root = getRoot(parent);
    layoutOf(root, design, screen);
  }
  hxUIPoint offset = {0.0f, 0.0f};
  addParentOffset(&offset, parent);
  child->position.x += offset.x;
  child->position.y += offset.y;
  parent->children.removeValue(child);
  if (root) {
    layoutOf(root, screen, design);
  } else {
    path.toScreen();
  }
  layoutOf(child, screen, design);
}

void hxUIItem::setScreenPosition(hxUIContext* context, hxUIItem* item, hxUIPoint point) {
  DesignPath path;
  hxUIItem* root = nullptr;
  if (path.toDesign(context, item->parent)) {
    layoutOf(item, path.endDesign, path.endScreen);
  } else {
    root = getRoot(item);
    layoutOf(root, context->designSize, context->screenSize);
  }
  hxUIPoint offset = {0.0f, 0.0f};
  if (item->parent) addParentOffset(&offset, item->parent);
  item->position = {point.x - offset.x, point.y - offset.y};
  if (root) {
    layoutOf(root, context->screenSize, context->designSize);
  } else {
    path.toScreen();
    layoutOf(item, path.endScreen, path.endDesign);
  }
}

hxUIPoint* hxUIItem::getScreenPosition(hxUIContext* context, hxUIPoint* out, const hxUIItem* item) {
  hxUIItem* mutableItem = const_cast<hxUIItem*>(item);
  DesignPath path;
  const bool alone = path.toDesign(context, mutableItem);
  hxUIItem* root = getRoot(mutableItem);
  if (!alone) layoutOf(root, context->designSize, context->screenSize);
  *out = {0.0f, 0.0f};
  addParentOffset(out, item);
  if (alone) {
    path.toScreen();
  } else {
    layoutOf(root, context->screenSize, context->designSize);
  }
  return out;
}

hxUIItem* hxUIItem::getRoot(hxUIItem* item) {
  while (item->parent) item = item->parent;
  return item;
}

void hxUIItem::addParentOffset(hxUIPoint* out, const hxUIItem* item) {
  for (const hxUIItem* p = item; p; p = p->parent) {
    out->x += p->position.x;
    out->y += p->position.y;
  }
}

uint32_t hxUIItem::hitTest(const hxUIItem* item, hxUIPoint point) {
  hxUIPoint origin = {0.0f, 0.0f};
  addParentOffset(&origin, item);
  return origin.x <= point.x && point.x <= origin.x + item->size.x && origin.y <= point.y &&
                 point.y <= origin.y + item->size.y
             ? 1u
             : 0u;
}

hxUITransform hxUIItem::localTransform(const hxUIItem* item) {
  // Most items are not turned: their frame needs no trigonometry.
  const bool turned = item->rotation != 0.0f;
  const float c = turned ? std::cos(item->rotation) : 1.0f, s = turned ? std::sin(item->rotation) : 0.0f;
  const float sx = item->scale.x, sy = item->scale.y;
  const float cx = item->position.x + item->size.x * 0.5f;
  const float cy = item->position.y + item->size.y * 0.5f;
  return {{{c * sx, s * sx, 0.0f},
           {-s * sy, c * sy, 0.0f},
           {cx - cx * c * sx + cy * s * sy, cy - cx * s * sx - cy * c * sy, 1.0f}}};
}

// ---- the quad writer and the textured draw

hxUIVertex* hxUIItem::reserveVertices(hxDynamicBuffer* buffer, uint32_t vertexCount, uint32_t* offset) {
  *offset = hxUINothingWritten;
  if (vertexCount > UINT32_MAX / sizeof(hxUIVertex)) {
    hxLogStub("ui: %u vertices are too many\n", vertexCount);
    return nullptr;
  }
  uint32_t at = 0;
  uint8_t* room = buffer->allocate(vertexCount * uint32_t(sizeof(hxUIVertex)), &at);
  if (!room) {
    hxLogStub("ui: no room for %u vertices; the item draws nothing this frame\n", vertexCount);
    return nullptr;
  }
  *offset = at;
  return reinterpret_cast<hxUIVertex*>(room);
}

hxUIVertex* hxUIItem::writeQuad(hxUIVertex* out, const hxUITransform& transform, hxUIPoint position, hxUIPoint size,
                                const hxUIPoint corners[4], const float colour[4]) {
  // The transform is affine: the corners are the first one plus the transformed edges.
  const hxUIPoint p0 = transform.apply(position);
  const hxUIPoint ex = {size.x * transform.m[0][0], size.x * transform.m[0][1]};
  const hxUIPoint ey = {size.y * transform.m[1][0], size.y * transform.m[1][1]};
  const hxUIPoint points[4] = {
      p0,
      {p0.x + ex.x, p0.y + ex.y},
      {p0.x + ey.x, p0.y + ey.y},
      {p0.x + ex.x + ey.x, p0.y + ex.y + ey.y},
  };
  static constexpr int kOrder[hxUIQuadVertices] = {0, 2, 1, 2, 3, 1};
  for (int corner : kOrder) {
    *out++ = {points[corner].x, points[corner].y, 0.0f,        colour[0],         colour[1],
              colour[2],        colour[3],        corners[corner].x, corners[corner].y};
  }
  return out;
}

hxUIVertex* hxUIItem::writeQuadRect(hxUIVertex* out, const hxUITransform& transform, hxUIPoint position,
                                    hxUIPoint size, hxUIPoint uvMin, hxUIPoint uvMax, const float colour[4]) {
  const hxUIPoint corners[4] = {uvMin, {uvMax.x, uvMin.y}, {uvMin.x, uvMax.y}, uvMax};
  return writeQuad(out, transform, position, size, corners, colour);
}

void hxUIItem::drawTextured(hxGfxEngine* gfx, const hxUIDrawResources* resources, const hxTexture* texture,
                            uint32_t byteOffset, uint32_t vertexCount) {
  if (byteOffset == hxUINothingWritten) return;
  // 2D overlays composite with the alpha blend (source alpha, inverse source alpha), and the
  // program's alpha is the texel's times the vertex colour's, saturated: vertices whose alpha is
  // not above 0 leave every pixel as it was. Screens are hidden by fading them to 0 as often as
  // by switching them off, and a software rasteriser would shade every pixel of each.
  if (const uint8_t* written = gfx->dynamicVertexBuffer.cpuCopy) {
    const hxUIVertex* vertices = reinterpret_cast<const hxUIVertex*>(written + byteOffset);
    bool shows = false;
    for (uint32_t i = 0; i < vertexCount && !shows; ++i) shows = vertices[i].a > 0.0f;
    if (!shows) return;
  }
  gfx->recordSetShaderProgram(resources->program);
  gfx->recordSetShaderResource(texture ? texture->view : nullptr);
  gfx->recordDrawDynamic(&gfx->dynamicVertexBuffer, resources->inputLayout, byteOffset, vertexCount);
}
