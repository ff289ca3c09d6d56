// The engine's own options menu. hxMenuManager holds what every menu shares: its heap, the seven
// widget textures (loaded at start-up, drawn by no item of this engine), the font shaders and
// program and the text input layout, and the input system, graphics engine and font manager.
// hxMenu is one state's menu: a list of pages (hxMenuContainer) and a page stack whose top page is
// shown and fed input; a page is a vertical list of items (hxMenuItem, a record with a table of
// 14 operations), each drawn as text with the engine font and driven by the mouse, touches and
// the Up, Down and Enter keys (keys act on release). Menus, pages, items and their texts come
// from the manager's heap (the manager serves as the heap holder). One thread at a time: input
// in the services job, the draw passes and rendering in the render job, set-up and teardown on
// the main thread.
#pragma once
#include <cstdint>

#include "engine/core/heap.h"
#include "engine/core/inline_array.h"
#include "engine/ui/font_manager.h"

class hxGpuPixelShader;
class hxGpuVertexShader;
struct hxMenu;
struct hxMenuContainer;
struct hxMenuItem;

constexpr uint32_t hxMenuTextureCount = 7;
constexpr uint32_t hxMenuTagOptions = 0x4F70746E;  // 'Optn'
constexpr uint32_t hxMenuTagPlay = 0x504C4159;     // 'PLAY'

// The key ids the menu reads.
enum hxMenuKey : uint32_t { MenuKeyEnter = 13, MenuKeyUp = 14, MenuKeyDown = 15 };

enum hxMenuItemFlag : uint32_t { MenuItemHovered = 2, MenuItemTouched = 4, MenuItemFocused = 8 };
enum hxMenuFlag : uint32_t { MenuFocused = 1 };

// The block of the manager's widget textures the item render passes get.
struct hxMenuResources {
  hxTexture* textures[hxMenuTextureCount];
};

struct hxMenuManager {
  hxHeap heap;  // first: the manager serves wherever a heap is expected
  hxMenuResources resources;
  hxGpuVertexShader* vertexShader;
  hxGpuPixelShader* pixelShader;
  hxShaderProgram* program;
  hxInputLayout* inputLayout;
  hxInputSystem* input;
  hxGfxEngine* gfxEngine;
  hxFontManager* fontManager;

  // The heap over [base, base + size) (it grows into system memory beyond), the seven textures
  // in their order, the input layout, the font shaders (missing ones stay null, logged) and the
  // program on heap A. False (logged, nothing kept) when the heap cannot be made.
  static bool startup(hxMenuManager* manager, hxInputSystem* input, hxGfxEngine* gfx, hxFontManager* fonts,
                      void* base, uint64_t size);
  // The textures, then the layout, program and shaders, then the heap; the record cleared.
  static void shutdown(hxMenuManager* manager);
};

// The stacking origins of an item: its label's and its value column's top-left.
struct hxMenuOrigins {
  hxUIPoint label;
  hxUIPoint value;
};

// The operations of an item kind, in slot order; the base item fills slots 3, 4, 7, 11, 12, 13.
struct hxMenuItemTable {
  void (*activate)(hxMenuItem* item, const hxInputSystem* input);
  void (*unused1)(hxMenuItem* item);
  void (*release)(hxMenuItem* item, hxGfxEngine* gfx, hxMenuManager* heapHolder);
  // 1 when the item consumed the pointer.
  uint32_t (*handlePointer)(hxMenuItem* item, const hxInputSystem* input, hxFontManager* fonts, void* caller,
                            hxMenuOrigins origins, float itemScale, float spacing);
  // The focus movement: -1, +1 or 0.
  int32_t (*handleKeys)(hxMenuItem* item, const hxInputSystem* input);
  void (*buildShapes)(hxMenuItem* item, hxDynamicBuffer* buffer, hxFontManager* fonts, hxMenuOrigins origins,
                      const float normal[4], const float focused[4], float itemScale, float spacing);
  void (*buildShapesTop)(hxMenuItem* item, hxDynamicBuffer* buffer, hxFontManager* fonts, hxMenuOrigins origins,
                         const float normal[4], const float focused[4], float itemScale, float spacing);
  void (*draw)(hxMenuItem* item, hxFontManager* fonts, hxMenuOrigins origins, const float normal[4],
               const float focused[4], float itemScale, float spacing);
  void (*drawTop)(hxMenuItem* item, hxFontManager* fonts, hxMenuOrigins origins, const float normal[4],
                  const float focused[4], float itemScale, float spacing);
  void (*renderShapes)(hxMenuItem* item, hxGfxEngine* gfx, hxDynamicBuffer* buffer, const hxMenuResources* resources,
                       hxGfxRenderLayer* layer);
  void (*renderShapesTop)(hxMenuItem* item, hxGfxEngine* gfx, hxDynamicBuffer* buffer,
                          const hxMenuResources* resources, hxGfxRenderLayer* layer);
  hxUIPoint* (*measure)(hxMenuItem* item, hxUIPoint* out, hxFontManager* fonts, float itemScale, float spacing);
  uint32_t (*hitTest)(hxMenuItem* item, hxFontManager* fonts, float itemScale, float spacing, hxMenuOrigins origins,
                      hxUIPoint point);
  void (*setOwner)(hxMenuItem* item, hxMenu* menu);
};

extern const hxMenuItemTable hxMenuItemBaseTable;

struct hxMenuItem {
  const hxMenuItemTable* table;
  hxMenuManager* heapHolder;
  hxMenu* owner;
  char* text;  // on the menu heap
  uint32_t tag;
  uint32_t flags;  // hxMenuItemFlag

  // A zeroed record of recordBytes (at least sizeof(hxMenuItem)) with the table, tag and a copy of
  // the text, all on the menu heap; null (logged, nothing kept) when the heap is exhausted.
  static hxMenuItem* create(hxMenuManager* manager, const hxMenuItemTable* table, uint64_t recordBytes, uint32_t tag,
                            const char* text);
  // The text replaced by a copy of text; when no copy can be had the old text stays (logged).
  static bool setText(hxMenuItem* item, const char* text);

  // The base operations.
  static uint32_t handlePointer(hxMenuItem* item, const hxInputSystem* input, hxFontManager* fonts, void* caller,
                                hxMenuOrigins origins, float itemScale, float spacing);
  static int32_t handleKeys(hxMenuItem* item, const hxInputSystem* input);
  static void draw(hxMenuItem* item, hxFontManager* fonts, hxMenuOrigins origins, const float normal[4],
                   const float focused[4], float itemScale, float spacing);
  static hxUIPoint* measure(hxMenuItem* item, hxUIPoint* out, hxFontManager* fonts, float itemScale, float spacing);
  static uint32_t hitTest(hxMenuItem* item, hxFontManager* fonts, float itemScale, float spacing,
                          hxMenuOrigins origins, hxUIPoint point);
  static void setOwner(hxMenuItem* item, hxMenu* menu);
  // Some current touch of the input lies on the item's text.
  static bool isTouched(hxMenuItem* item, const hxInputSystem* input, hxFontManager* fonts, float itemScale,
                        float spacing, hxMenuOrigins origins);
};

struct hxMenuContainer {
  hxInlineArray<hxMenuItem*, 16> items;
  hxMenu* owner;
  uint32_t tag;
  char* title;    // on the menu heap
  int32_t focus;  // -1: none

  // An empty page with a copy of the title, focus -1; null (logged) when the heap is exhausted.
  static hxMenuContainer* create(hxMenuManager* manager, hxMenu* owner, uint32_t tag, const char* title);
  // Appends the item and makes the page's menu its owner; false (logged) when the list cannot grow.
  static bool addItem(hxMenuContainer* page, hxMenuItem* item);

  // The stacking walks: each item gets the current origins, which then move down by its measured
  // height + spacing. The pointer walk and the hit test stop at the first item answering 1.
  static uint32_t handlePointer(hxMenuContainer* page, const hxInputSystem* input, hxFontManager* fonts, void* caller,
                                hxMenuOrigins origins, float itemScale, float spacing);
  static int32_t handleKeys(hxMenuContainer* page, const hxInputSystem* input);
  static uint32_t hitTest(hxMenuContainer* page, hxFontManager* fonts, float itemScale, float spacing,
                          hxMenuOrigins origins, hxUIPoint point);
  static void drawChildrenSlot5(hxMenuContainer* page, hxDynamicBuffer* buffer, hxFontManager* fonts,
                                hxMenuOrigins origins, const float normal[4], const float focused[4], float itemScale,
                                float spacing);
  static void drawChildrenSlot6(hxMenuContainer* page, hxDynamicBuffer* buffer, hxFontManager* fonts,
                                hxMenuOrigins origins, const float normal[4], const float focused[4], float itemScale,
                                float spacing);
  static void drawChildrenSlot7(hxMenuContainer* page, hxFontManager* fonts, hxMenuOrigins origins,
                                const float normal[4], const float focused[4], float itemScale, float spacing);
  static void drawChildrenSlot8(hxMenuContainer* page, hxFontManager* fonts, hxMenuOrigins origins,
                                const float normal[4], const float focused[4], float itemScale, float spacing);
  static void renderChildrenSlot9(hxMenuContainer* page, hxGfxEngine* gfx, hxDynamicBuffer* buffer,
                                  const hxMenuResources* resources, hxGfxRenderLayer* layer);
  static void renderChildrenSlot10(hxMenuContainer* page, hxGfxEngine* gfx, hxDynamicBuffer* buffer,
                                   const hxMenuResources* resources, hxGfxRenderLayer* layer);
  // Each item released, its text freed, its table back to the base, the item freed; then the
  // title freed. The list itself is left to the caller.
  static void destroyChildren(hxMenuContainer* page, hxGfxEngine* gfx, hxMenuManager* heapHolder);
};

struct hxMenu {
  hxInlineArray<hxMenuContainer*, 16> pages;
  hxInlineArray<hxMenuContainer*, 4> pageStack;  // the top page is shown and fed input
  hxMenuManager* manager;
  hxInputSystem* input;
  hxGfxEngine* gfxEngine;
  hxFontManager* fontManager;
  const hxMenuResources* resources;
  hxUIPoint titlePosition;
  float normalColour[4];
  float focusedColour[4];
  float titleScale;
  float itemScale;
  float itemSpacing;
  float valueColumnFactor;  // the value column starts this many item scales right of the labels
  uint32_t flags;           // hxMenuFlag
  hxTextBatchHandle firstBatch;
  hxTextBatchHandle secondBatch;

  // A state's menu: the set-up values and one page tagged 'Optn' titled "Options", pushed on the
  // page stack. Null (logged, nothing kept) when the heap is exhausted.
  static hxMenu* createOptions(hxMenuManager* manager);
  // The page stack cleared; every page's children destroyed, the page freed; the menu freed.
  static void destroy(hxMenu* menu);

  static hxMenuContainer* topPage(const hxMenu* menu);
  static hxMenuContainer* findPage(const hxMenu* menu, uint32_t tag);
  // The label and value origins of the first item of a page.
  static hxMenuOrigins firstOrigins(const hxMenu* menu);

  // Focus by a new left click on the top page's title or an item, then the pointer pass, then
  // (nothing consumed and the menu focused) the key pass. The pointer pass's answer.
  static uint32_t handleInput(hxMenu* menu, void* caller);
  // The top page's four draw passes and the two text batches.
  static void drawPasses(hxMenu* menu);
  // The top page's two render passes, each followed by its text batch when it holds vertices.
  static void renderPasses(hxMenu* menu, hxGfxRenderLayer* layer);
};
