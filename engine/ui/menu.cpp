/*
 * Builds, drives and draws the engine's options menu on the menu manager's heap. Each item reaches
 * its behaviour through its table of function pointers. The base table gives every item plain text
 * that can be hovered, touched, focused with Up and Down, and activated with Enter. Pages place
 * their items with one stacking walk: it starts at the menu's first origins and moves down by each
 * item's measured height, so input, hit tests and drawing all see the same layout. Within a frame,
 * handleInput runs in the services job. drawPasses must then fill the two text batches before
 * renderPasses draws them in the render job.
 */
#include "engine/ui/menu.h"

#include <cstring>
#include <new>

#include "engine/core/input_system.h"
#include "engine/core/log.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/texture_cache.h"
#include "engine/ui/ui_context.h"

namespace {

// Indexed like hxMenuResources::textures; startup loads entry i into slot i, so reordering this
// list reorders the slots the item render passes see.
constexpr const char* kTextures[hxMenuTextureCount] = {
    "engine/texture/menu/checkboxBase/checkboxBase.tex",
    "engine/texture/menu/checkboxTick/checkboxTick.tex",
    "engine/texture/menu/sliderBase/sliderBase.tex",
    "engine/texture/menu/sliderCursor/sliderCursor.tex",
    "engine/texture/menu/comboBoxLeftEnd/comboBoxLeftEnd.tex",
    "engine/texture/menu/comboBoxRightEnd/comboBoxRightEnd.tex",
    "engine/texture/menu/comboBoxList/comboBoxList.tex",
};

// The set-up values of a state's menu.
constexpr hxUIPoint kTitlePosition = {5.0f, 0.0f};
// Unfocused label colour as RGBA, copied into each menu by createOptions.
constexpr float kNormalColour[4] = {0.8f, 0.8f, 0.8f, 1.0f};
// Colour of an item whose MenuItemFocused flag is set.
constexpr float kFocusedColour[4] = {0.2f, 0.2f, 1.0f, 1.0f};
// Text scale of the page title; firstOrigins also uses it as the title's height when it places the
// first item.
constexpr float kTitleScale = 40.0f;
constexpr float kItemScale = 32.0f;
// Zero spacing stacks each item directly under the previous item's measured height.
constexpr float kItemSpacing = 0.0f;
// Example: with an item scale of 32, the value column starts 32 * 10.5 = 336 units right of the
// labels.
constexpr float kValueColumnFactor = 10.5f;
constexpr const char* kOptionsTitle = "Options";

// The no-op operations below fill the base table's slots that plain text items leave empty.
void activateNothing(hxMenuItem*, const hxInputSystem*) {}
void nothing(hxMenuItem*) {}
void releaseNothing(hxMenuItem*, hxGfxEngine*, hxMenuManager*) {}
void menuBuildNothing(hxMenuItem*, hxDynamicBuffer*, hxFontManager*, hxMenuOrigins, const float*, const float*,
                      float, float) {}
void menuDrawNothing(hxMenuItem*, hxFontManager*, hxMenuOrigins, const float*, const float*, float, float) {}
void renderNothing(hxMenuItem*, hxGfxEngine*, hxDynamicBuffer*, const hxMenuResources*, hxGfxRenderLayer*) {}

// A key counts once, in the frame it goes up: it was down last frame and is not down now. Example:
// key 14 reads byte 1, bit 0x40.
bool released(const hxInputSystem* input, uint32_t key) {
  const uint32_t byte = key / 8, bit = 1u << (key % 8);
  return (input->previousKeys[byte] & bit) && !(input->frameKeys[byte] & bit);
}

// The pointer position that every click and hover hit test uses, converted to UI floats.
hxUIPoint cursorOf(const hxInputSystem* input) { return {float(input->relativeX), float(input->relativeY)}; }

// A null text is copied as an empty string, so items and pages always hold a heap string; null
// comes back only when the copy cannot be made.
char* copyText(hxMenuManager* manager, const char* text) {
  const char* t = text ? text : "";
  return hxCopyString(&manager->heap, t, std::strlen(t));
}

// The stacking walk: visit(item, origins) for each item in order, the origins moving down by the
// item's measured height + spacing after it; stops at the first visit answering true.
template <typename Visit>
bool stack(hxMenuContainer* page, hxFontManager* fonts, hxMenuOrigins origins, float itemScale, float spacing,
           Visit visit) {
  // origins is a by-value copy, so the caller's origins stay at the first item. Each item is
  // visited at its own top before its height moves the origins on.
  for (hxMenuItem* item : page->items) {
    if (visit(item, origins)) return true;
    hxUIPoint size = {0.0f, 0.0f};
    item->table->measure(item, &size, fonts, itemScale, spacing);
    origins.label.y += size.y + spacing;
    origins.value.y += size.y + spacing;
  }
  return false;
}

// Calls one build slot of every item's table through a pointer to member. The visitor answers
// false, so no item is skipped.
template <typename Build>
void buildPass(hxMenuContainer* page, hxDynamicBuffer* buffer, hxFontManager* fonts, hxMenuOrigins origins,
               const float normal[4], const float focused[4], float itemScale, float spacing, Build slot) {
  stack(page, fonts, origins, itemScale, spacing, [&](hxMenuItem* item, hxMenuOrigins at) {
    (item->table->*slot)(item, buffer, fonts, at, normal, focused, itemScale, spacing);
    return false;
  });
}

// Same walk as buildPass for the text slots, which take no vertex buffer.
template <typename Draw>
void drawPass(hxMenuContainer* page, hxFontManager* fonts, hxMenuOrigins origins, const float normal[4],
              const float focused[4], float itemScale, float spacing, Draw slot) {
  stack(page, fonts, origins, itemScale, spacing, [&](hxMenuItem* item, hxMenuOrigins at) {
    (item->table->*slot)(item, fonts, at, normal, focused, itemScale, spacing);
    return false;
  });
}

// Clears the page's list and frees the record only. Items and title must already be gone through
// destroyChildren, or left to the caller.
void freePage(hxMenuManager* manager, hxMenuContainer* page) {
  page->items.clear();
  hxFree(&manager->heap, page);
}

}  // namespace

// Slots in hxMenuItemTable order. The base kind fills handlePointer, handleKeys, draw, measure,
// hitTest and setOwner; every other slot is a no-op.
const hxMenuItemTable hxMenuItemBaseTable = {
    activateNothing,         nothing,          releaseNothing,      hxMenuItem::handlePointer, hxMenuItem::handleKeys,
    menuBuildNothing,        menuBuildNothing, hxMenuItem::draw,    menuDrawNothing,           renderNothing,
    renderNothing,           hxMenuItem::measure, hxMenuItem::hitTest, hxMenuItem::setOwner,
};

// ---- the manager

bool hxMenuManager::startup(hxMenuManager* manager, hxInputSystem* input, hxGfxEngine* gfx, hxFontManager* fonts,
                            void* base, uint64_t size) {
  // Zeroed first, so a failed start-up leaves every pointer null and shutdown can run on the
  // record.
  std::memset(static_cast<void*>(manager), 0, sizeof(hxMenuManager));
  manager->input = input;
  manager->gfxEngine = gfx;
  manager->fontManager = fonts;
  hxHeap::create(&manager->heap, base, size);
  if (!manager->heap.mspace) {
    hxLogStub("menu: the menu heap could not be made; there is no engine menu\n");
    std::memset(static_cast<void*>(manager), 0, sizeof(hxMenuManager));
    return false;
  }
  // Without a graphics engine the menu still works for input and layout; no textures or shaders
  // are loaded.
  if (!gfx) return true;
  for (uint32_t i = 0; i < hxMenuTextureCount; ++i) manager->resources.textures[i] = gfx->textureCache.get(kTextures[i]);
  hxUILoadFontShaders(gfx, &manager->vertexShader, &manager->pixelShader, &manager->program, &manager->inputLayout);
  return true;
}

void hxMenuManager::shutdown(hxMenuManager* manager) {
  // Graphics resources are given back only when start-up had a graphics engine to get them from.
  if (hxGfxEngine* gfx = manager->gfxEngine) {
    for (hxTexture* texture : manager->resources.textures)
      if (texture) gfx->textureCache.release(texture);
    hxUIReleaseFontShaders(gfx, manager->vertexShader, manager->pixelShader, manager->program,
                           manager->inputLayout);
  }
  // The heap goes last, because everything taken from it must already be freed.
  if (manager->heap.mspace) hxHeap::destroy(&manager->heap);
  std::memset(static_cast<void*>(manager), 0, sizeof(hxMenuManager));
}

// ---- items

hxMenuItem* hxMenuItem::create(hxMenuManager* manager, const hxMenuItemTable* table, uint64_t recordBytes,
                               uint32_t tag, const char* text) {
  // Item kinds with extra fields pass a larger record; smaller requests are raised so the base
  // fields always fit.
  if (recordBytes < sizeof(hxMenuItem)) recordBytes = sizeof(hxMenuItem);
  void* block = hxAlloc(&manager->heap, recordBytes);
  // The text is copied only once the record exists; either failure frees the record and returns
  // null.
  char* copy = block ? copyText(manager, text) : nullptr;
  if (!copy) {
    hxFree(&manager->heap, block);
    hxLogStub("menu: out of memory for an item\n");
    return nullptr;
  }
  // Zeroing happens only on success, so flags and owner start at 0 and null until addItem sets the
  // owner.
  std::memset(block, 0, recordBytes);
  hxMenuItem* item = static_cast<hxMenuItem*>(block);
  item->table = table;
  item->heapHolder = manager;
  item->text = copy;
  item->tag = tag;
  return item;
}

bool hxMenuItem::setText(hxMenuItem* item, const char* text) {
  // The new copy is made before the old text is freed, so a failed copy leaves the item unchanged.
  char* copy = copyText(item->heapHolder, text);
  if (!copy) {
    hxLogStub("menu: out of memory for an item's new text; it keeps its old one\n");
    return false;
  }
  hxFree(&item->heapHolder->heap, item->text);
  item->text = copy;
  return true;
}

uint32_t hxMenuItem::handlePointer(hxMenuItem* item, const hxInputSystem* input, hxFontManager* fonts, void*,
                                   hxMenuOrigins origins, float itemScale, float spacing) {
  // Hover and touch are both tested against the item's current stacked origins, so this needs the
  // same origins the draw pass uses.
  const bool hovered = item->table->hitTest(item, fonts, itemScale, spacing, origins, cursorOf(input)) != 0;
  const bool touched = isTouched(item, input, fonts, itemScale, spacing, origins);
  // All three flags are recomputed each call, so focus from the pointer lasts only while the
  // pointer or a touch stays on the text.
  item->flags &= ~uint32_t(MenuItemHovered | MenuItemTouched | MenuItemFocused);
  if (hovered) item->flags |= MenuItemHovered;
  if (touched) item->flags |= MenuItemTouched;
  if (hovered || touched) item->flags |= MenuItemFocused;
  return 0;
}

bool hxMenuItem::isTouched(hxMenuItem* item, const hxInputSystem* input, hxFontManager* fonts, float itemScale,
                           float spacing, hxMenuOrigins origins) {
  // The touch count is clamped to the array's capacity before the array is read.
  const uint32_t count = input->touches.count < hxInputMaxTouches ? input->touches.count : hxInputMaxTouches;
  for (uint32_t i = 0; i < count; ++i) {
    const hxUIPoint p = {float(input->touches.touches[i].x), float(input->touches.touches[i].y)};
    if (item->table->hitTest(item, fonts, itemScale, spacing, origins, p)) return true;
  }
  return false;
}

int32_t hxMenuItem::handleKeys(hxMenuItem* item, const hxInputSystem* input) {
  // Up wins over Down in the same frame, and Enter activates only when neither moved focus.
  if (released(input, MenuKeyUp)) return -1;
  if (released(input, MenuKeyDown)) return 1;
  if (released(input, MenuKeyEnter)) item->table->activate(item, input);
  return 0;
}

void hxMenuItem::draw(hxMenuItem* item, hxFontManager* fonts, hxMenuOrigins origins, const float normal[4],
                      const float focused[4], float itemScale, float) {
  const float* colour = (item->flags & MenuItemFocused) ? focused : normal;
  // The label is indented by half an item scale; with a scale of 32 it starts 16 units right of
  // the origin. hitTest uses the same indent.
  hxFontManager::addText(fonts, item->text, origins.label.x + itemScale * 0.5f, origins.label.y, 0.0f, itemScale,
                         colour, AlignmentLeft, nullptr);
}

hxUIPoint* hxMenuItem::measure(hxMenuItem* item, hxUIPoint* out, hxFontManager* fonts, float itemScale, float) {
  // Uses the font's size for the text at this scale; spacing plays no part.
  return hxFontManager::queryTextDrawSize(fonts, out, item->text, itemScale);
}

uint32_t hxMenuItem::hitTest(hxMenuItem* item, hxFontManager* fonts, float itemScale, float spacing,
                             hxMenuOrigins origins, hxUIPoint point) {
  hxUIPoint size = {0.0f, 0.0f};
  // The box is measured through the table, so a kind with its own measure also changes its hit
  // area.
  item->table->measure(item, &size, fonts, itemScale, spacing);
  const float left = origins.label.x + itemScale * 0.5f;
  const float top = origins.label.y;
  // Edges are inclusive: a point exactly on the text's right or bottom edge still hits.
  return point.x >= left && point.x <= left + size.x && point.y >= top && point.y <= top + size.y ? 1u : 0u;
}

void hxMenuItem::setOwner(hxMenuItem* item, hxMenu* menu) { item->owner = menu; }

// ---- pages

hxMenuContainer* hxMenuContainer::create(hxMenuManager* manager, hxMenu* owner, uint32_t tag, const char* title) {
  void* block = hxAlloc(&manager->heap, sizeof(hxMenuContainer));
  char* copy = block ? copyText(manager, title) : nullptr;
  if (!copy) {
    hxFree(&manager->heap, block);
    hxLogStub("menu: out of memory for a page\n");
    return nullptr;
  }
  hxMenuContainer* page = static_cast<hxMenuContainer*>(block);
  // The record is not zeroed; each field is set here, and the item list is constructed in place on
  // the menu heap.
  new (&page->items) hxInlineArray<hxMenuItem*, 16>(&manager->heap);
  page->owner = owner;
  page->tag = tag;
  page->title = copy;
  page->focus = -1;
  return page;
}

bool hxMenuContainer::addItem(hxMenuContainer* page, hxMenuItem* item) {
  if (!page->items.pushBack(item)) {
    hxLogStub("menu: the page's item list cannot grow; the item is not added\n");
    return false;
  }
  // Items take the page's menu as owner, not the page itself.
  item->table->setOwner(item, page->owner);
  return true;
}

uint32_t hxMenuContainer::handlePointer(hxMenuContainer* page, const hxInputSystem* input, hxFontManager* fonts,
                                        void* caller, hxMenuOrigins origins, float itemScale, float spacing) {
  // The walk stops at the first item that reports it consumed the pointer; items below it keep
  // last frame's pointer flags.
  const bool consumed = stack(page, fonts, origins, itemScale, spacing, [&](hxMenuItem* item, hxMenuOrigins at) {
    return item->table->handlePointer(item, input, fonts, caller, at, itemScale, spacing) == 1;
  });
  if (consumed) return 1;
  // When nothing consumed the pointer, focus moves to the first hovered or touched item. With no
  // such item the old focus stays.
  for (uint64_t i = 0; i < page->items.size; ++i) {
    if (page->items[i]->flags & (MenuItemHovered | MenuItemTouched)) {
      page->focus = int32_t(i);
      break;
    }
  }
  return 0;
}

int32_t hxMenuContainer::handleKeys(hxMenuContainer* page, const hxInputSystem* input) {
  const int32_t count = int32_t(page->items.size);
  // With no focus, Up selects the last item and Down the first; with both released, Down wins.
  if (page->focus == -1) {
    if (released(input, MenuKeyUp)) page->focus = count - 1;
    if (released(input, MenuKeyDown)) page->focus = 0;
    return 0;
  }
  // Guards a focus left out of range after the list changed.
  if (page->focus < 0 || page->focus >= count) return 0;
  hxMenuItem* old = page->items[uint64_t(page->focus)];
  const int32_t d = old->table->handleKeys(old, input);
  const int32_t moved = page->focus + d;
  // Focus wraps at both ends. Example, three items: focus 0 with Up gives -1, so 2; focus 2 with
  // Down gives 3 % 3 = 0.
  const int32_t focus = moved < 0 ? count - 1 : moved % count;
  // Clearing the old flag before setting the new one keeps the flag when focus does not move.
  old->flags &= ~uint32_t(MenuItemFocused);
  page->items[uint64_t(focus)]->flags |= MenuItemFocused;
  page->focus = focus;
  return d;
}

uint32_t hxMenuContainer::hitTest(hxMenuContainer* page, hxFontManager* fonts, float itemScale, float spacing,
                                  hxMenuOrigins origins, hxUIPoint point) {
  // A point hits the page when it lies on any item's text at that item's stacked origins.
  return stack(page, fonts, origins, itemScale, spacing, [&](hxMenuItem* item, hxMenuOrigins at) {
           return item->table->hitTest(item, fonts, itemScale, spacing, at, point) == 1;
         })
             ? 1u
             : 0u;
}

// Builds each item's lower shapes; drawPasses calls this before the first text batch.
void hxMenuContainer::drawChildrenSlot5(hxMenuContainer* page, hxDynamicBuffer* buffer, hxFontManager* fonts,
                                        hxMenuOrigins origins, const float normal[4], const float focused[4],
                                        float itemScale, float spacing) {
  buildPass(page, buffer, fonts, origins, normal, focused, itemScale, spacing, &hxMenuItemTable::buildShapes);
}

// Builds each item's upper shapes, drawn above the first text batch.
void hxMenuContainer::drawChildrenSlot6(hxMenuContainer* page, hxDynamicBuffer* buffer, hxFontManager* fonts,
                                        hxMenuOrigins origins, const float normal[4], const float focused[4],
                                        float itemScale, float spacing) {
  buildPass(page, buffer, fonts, origins, normal, focused, itemScale, spacing, &hxMenuItemTable::buildShapesTop);
}

// Adds each item's label text; drawPasses wraps this in beginAdd and endAdd.
void hxMenuContainer::drawChildrenSlot7(hxMenuContainer* page, hxFontManager* fonts, hxMenuOrigins origins,
                                        const float normal[4], const float focused[4], float itemScale, float spacing) {
  drawPass(page, fonts, origins, normal, focused, itemScale, spacing, &hxMenuItemTable::draw);
}

// Adds each item's top text for the second batch.
void hxMenuContainer::drawChildrenSlot8(hxMenuContainer* page, hxFontManager* fonts, hxMenuOrigins origins,
                                        const float normal[4], const float focused[4], float itemScale, float spacing) {
  drawPass(page, fonts, origins, normal, focused, itemScale, spacing, &hxMenuItemTable::drawTop);
}

// Renders the lower shapes; layering follows call order, so these lie under the first text batch.
void hxMenuContainer::renderChildrenSlot9(hxMenuContainer* page, hxGfxEngine* gfx, hxDynamicBuffer* buffer,
                                          const hxMenuResources* resources, hxGfxRenderLayer* layer) {
  for (hxMenuItem* item : page->items) item->table->renderShapes(item, gfx, buffer, resources, layer);
}

// Renders the upper shapes, between the two text batches.
void hxMenuContainer::renderChildrenSlot10(hxMenuContainer* page, hxGfxEngine* gfx, hxDynamicBuffer* buffer,
                                           const hxMenuResources* resources, hxGfxRenderLayer* layer) {
  for (hxMenuItem* item : page->items) item->table->renderShapesTop(item, gfx, buffer, resources, layer);
}

void hxMenuContainer::destroyChildren(hxMenuContainer* page, hxGfxEngine* gfx, hxMenuManager* heapHolder) {
  for (hxMenuItem* item : page->items) {
    // The kind releases its own resources while its text and table are still valid.
    item->table->release(item, gfx, heapHolder);
    hxFree(&heapHolder->heap, item->text);
    item->text = nullptr;
    // Falls back to the base table before the record is freed.
    item->table = &hxMenuItemBaseTable;
    hxFree(&heapHolder->heap, item);
  }
  hxFree(&heapHolder->heap, page->title);
  page->title = nullptr;
}

// ---- the menu

hxMenu* hxMenu::createOptions(hxMenuManager* manager) {
  void* block = hxAlloc(&manager->heap, sizeof(hxMenu));
  if (!block) {
    hxLogStub("menu: out of memory for a menu\n");
    return nullptr;
  }
  // Zeroed before the arrays are built in place, so flags and both batch handles start at 0.
  std::memset(block, 0, sizeof(hxMenu));
  hxMenu* menu = static_cast<hxMenu*>(block);
  new (&menu->pages) hxInlineArray<hxMenuContainer*, 16>(&manager->heap);
  new (&menu->pageStack) hxInlineArray<hxMenuContainer*, 4>(&manager->heap);
  menu->manager = manager;
  menu->input = manager->input;
  menu->gfxEngine = manager->gfxEngine;
  menu->fontManager = manager->fontManager;
  menu->resources = &manager->resources;
  menu->titlePosition = kTitlePosition;
  std::memcpy(menu->normalColour, kNormalColour, sizeof(kNormalColour));
  std::memcpy(menu->focusedColour, kFocusedColour, sizeof(kFocusedColour));
  menu->titleScale = kTitleScale;
  menu->itemScale = kItemScale;
  menu->itemSpacing = kItemSpacing;
  menu->valueColumnFactor = kValueColumnFactor;
  hxMenuContainer* page = hxMenuContainer::create(manager, menu, hxMenuTagOptions, kOptionsTitle);
  // On failure the page, then the partly built menu, are freed, so nothing stays on the heap.
  if (!page || !menu->pages.pushBack(page)) {
    if (page) freePage(manager, page);
    destroy(menu);
    return nullptr;
  }
  for (hxMenuItem* item : page->items) item->table->setOwner(item, menu);
  // The lookup yields the page just pushed.
  hxMenuContainer* options = findPage(menu, hxMenuTagOptions);
  menu->pageStack.pushBack(options);  // inline room: cannot fail
  return menu;
}

void hxMenu::destroy(hxMenu* menu) {
  if (!menu) return;
  hxMenuManager* manager = menu->manager;
  // The stack only refers to pages; the pages list owns them, so the stack is emptied before the
  // pages go.
  menu->pageStack.clear();
  for (hxMenuContainer* page : menu->pages) {
    hxMenuContainer::destroyChildren(page, menu->gfxEngine, manager);
    freePage(manager, page);
  }
  menu->pages.clear();
  hxFree(&manager->heap, menu);
}

hxMenuContainer* hxMenu::topPage(const hxMenu* menu) {
  // Null when the stack is empty; every pass then does nothing.
  return menu->pageStack.size ? menu->pageStack[menu->pageStack.size - 1] : nullptr;
}

hxMenuContainer* hxMenu::findPage(const hxMenu* menu, uint32_t tag) {
  for (hxMenuContainer* page : menu->pages)
    if (page->tag == tag) return page;
  return nullptr;
}

hxMenuOrigins hxMenu::firstOrigins(const hxMenu* menu) {
  // The first item sits one title height plus one spacing below the title. Default values give
  // label (5, 40) and value (5 + 32 * 10.5, 40) = (341, 40).
  const hxUIPoint label = {menu->titlePosition.x, menu->titlePosition.y + menu->titleScale + menu->itemSpacing};
  return {label, {label.x + menu->itemScale * menu->valueColumnFactor, label.y}};
}

uint32_t hxMenu::handleInput(hxMenu* menu, void* caller) {
  hxMenuContainer* page = topPage(menu);
  const hxInputSystem* input = menu->input;
  hxFontManager* fonts = menu->fontManager;
  if (!page || !input || !fonts) return 0;
  const hxMenuOrigins origins = firstOrigins(menu);
  const uint32_t left = 1u << MouseButtonLeft;
  // Only the frame the left button goes down re-decides focus. Clicking off the title and items
  // unfocuses the menu, which stops key handling.
  if ((input->buttons & left) && !(input->previousButtons & left)) {
    menu->flags &= ~uint32_t(MenuFocused);
    hxUIPoint title = {0.0f, 0.0f};
    hxFontManager::queryTextDrawSize(fonts, &title, page->title, menu->titleScale);
    const hxUIPoint p = cursorOf(input);
    const hxUIPoint at = menu->titlePosition;
    // The title's box starts at the title position itself, with no indent, unlike item labels.
    const bool onTitle = p.x >= at.x && p.x <= at.x + title.x && p.y >= at.y && p.y <= at.y + title.y;
    if (onTitle || hxMenuContainer::hitTest(page, fonts, menu->itemScale, menu->itemSpacing, origins, p) == 1)
      menu->flags |= MenuFocused;
  }
  const uint32_t result =
      hxMenuContainer::handlePointer(page, input, fonts, caller, origins, menu->itemScale, menu->itemSpacing);
  // Keys are read only when no item took the pointer and the last click focused the menu.
  if (result == 0 && (menu->flags & MenuFocused)) hxMenuContainer::handleKeys(page, input);
  return result;
}

void hxMenu::drawPasses(hxMenu* menu) {
  hxMenuContainer* page = topPage(menu);
  hxFontManager* fonts = menu->fontManager;
  if (!page || !fonts) return;
  const hxMenuOrigins o = firstOrigins(menu);
  const float s = menu->itemScale, gap = menu->itemSpacing;
  // Shapes and text go into the font manager's vertex buffer, so the shape builds happen outside
  // each beginAdd/endAdd pair; this keeps each text batch one run.
  hxDynamicBuffer* buffer = fonts->vertexBuffer;
  hxMenuContainer::drawChildrenSlot5(page, buffer, fonts, o, menu->normalColour, menu->focusedColour, s, gap);
  hxFontManager::beginAdd(fonts);
  hxMenuContainer::drawChildrenSlot7(page, fonts, o, menu->normalColour, menu->focusedColour, s, gap);
  // The handles are kept for renderPasses later in the frame; they are only valid for vertices
  // written this frame.
  menu->firstBatch = hxFontManager::endAdd(fonts);
  hxMenuContainer::drawChildrenSlot6(page, buffer, fonts, o, menu->normalColour, menu->focusedColour, s, gap);
  hxFontManager::beginAdd(fonts);
  hxMenuContainer::drawChildrenSlot8(page, fonts, o, menu->normalColour, menu->focusedColour, s, gap);
  menu->secondBatch = hxFontManager::endAdd(fonts);
}

void hxMenu::renderPasses(hxMenu* menu, hxGfxRenderLayer* layer) {
  hxMenuContainer* page = topPage(menu);
  hxFontManager* fonts = menu->fontManager;
  if (!page || !fonts) return;
  hxDynamicBuffer* buffer = fonts->vertexBuffer;
  hxMenuContainer::renderChildrenSlot9(page, menu->gfxEngine, buffer, menu->resources, layer);
  // Pass flag 0 draws with the on-screen program; an empty batch is skipped.
  if (hxTextBatchCount(menu->firstBatch) != 0) hxFontManager::render(fonts, layer, menu->firstBatch, 0);
  hxMenuContainer::renderChildrenSlot10(page, menu->gfxEngine, buffer, menu->resources, layer);
  if (hxTextBatchCount(menu->secondBatch) != 0) hxFontManager::render(fonts, layer, menu->secondBatch, 0);
}
