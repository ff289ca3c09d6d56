// hxQuitOverlay: the game's quit question, shown by the game object over whatever state runs. A
// dimmed backdrop, a panel with the question, the cancel button on the left and the confirm
// button on the right, the selected one lit. It acts on release (MenuLeft, MenuRight,
// MenuConfirm, MenuCancel, or a click on a button or its caption) and reports the answer to its
// owner through two functions; it never ends the program or resumes a state itself. The owner
// builds it, rebuilds it after a language change, feeds it input while it is open, builds and
// draws its group last, resizes it and destroys it. Game update thread; no allocation per frame.
#pragma once
#include <cstdint>

struct hxDynamicBuffer;
struct hxGfxRenderLayer;
struct hxInputSystem;
struct hxTimer;
struct hxUIContext;
struct hxUIGroup;
struct hxUIItem;
struct hxUILayer;

using hxQuitOverlayFn = void (*)(void* user);

struct hxQuitOverlay {
  hxUIContext* context = nullptr;
  hxUIGroup* group = nullptr;
  hxUILayer* layer = nullptr;
  hxUIItem* confirmCaption = nullptr;  // "cfTx"
  hxUIItem* confirmButton = nullptr;   // the right "item"; its alpha marks the selection
  hxUIItem* cancelCaption = nullptr;   // "bkTx"
  hxUIItem* cancelButton = nullptr;    // the left "item"
  hxQuitOverlayFn onConfirm = nullptr;
  hxQuitOverlayFn onCancel = nullptr;
  void* user = nullptr;    // the owner, handed to both functions
  uint32_t selection = 0;  // 1 confirm, 0 cancel; kept while the overlay is closed
  uint32_t built = 0;      // 0: a build failed; the overlay is inert

  // The group and its items in the language's atlas, selection 0. False (logged, inert) when an
  // item cannot be made; destroy still cleans up.
  static bool build(hxQuitOverlay* overlay, hxUIContext* context, int32_t language, hxQuitOverlayFn onConfirm,
                    hxQuitOverlayFn onCancel, void* user);
  // One frame while open: at most one of the owner's functions, then the tint, the group's input
  // and the highlight.
  static void update(hxQuitOverlay* overlay, const hxTimer* timer, const hxInputSystem* input);
  static void buildVertices(hxQuitOverlay* overlay, hxDynamicBuffer* buffer);
  static void render(hxQuitOverlay* overlay, hxGfxRenderLayer* renderLayer);
  static void resize(hxQuitOverlay* overlay, float width, float height);
  // The group and every item; the overlay can be built again afterwards.
  static void destroy(hxQuitOverlay* overlay);
};
