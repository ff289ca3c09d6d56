// hxHudPauseMenu: the combat pause menu, a member of the combat HUD. Three pages slide past
// each other: the options (five rows, the selected one unrolling its description), the items
// (six rows with their counts, a detail panel with the selected item's caption and a picture
// that flies in along a curve) and a special-item page (one explanation per special pickup,
// with pictures of the controls that use it). It fades in over a black backdrop, acts on
// MenuConfirm and MenuCancel (or its two buttons) when released, and reports every decision to
// the combat state through six callbacks; it never changes game state itself. Its own
// animation follows the timer's unscaled step, its lists their scaled step. Game update thread;
// no allocation per frame but a played sound's emitter.
#pragma once
#include <cstdint>

#include "action/ui/button_prompt_icon.h"
#include "action/ui/scroll_list.h"

struct hxGfxEngine;
struct hxGfxRenderLayer;
struct hxPlayerProgress;
struct hxUIItemProgressBar;

enum hxHudPauseMenuPage : int32_t { PausePageOptions = 0, PausePageItems = 1, PausePageSpecialItem = 2 };

// The options page's rows; the callbacks' numbers are these rows'.
enum hxHudPauseMenuOption : int32_t {
  PauseOptionResume = 0,
  PauseOptionItems = 1,              // opens the items page
  PauseOptionRestartCheckpoint = 2,  // onOption2
  PauseOptionRestartLevel = 3,       // onOption3
  PauseOptionQuitToMenu = 4,         // onOption4
};

constexpr uint32_t hxPauseMenuOptionCount = 5;
constexpr uint32_t hxPauseMenuItemCount = 6;
constexpr uint32_t hxPauseMenuSpecialItemCount = 6;
constexpr uint32_t hxPauseMenuPromptCount = 8;  // back, confirm, six control pictures

struct hxHudPauseMenuCallbacks {
  void (*onResume)(void* user);
  int32_t (*onOption2)(void* user);
  int32_t (*onOption3)(void* user);
  void (*onOption4)(void* user);
  int32_t (*onUseItem)(int32_t itemId, void* user);
  int32_t (*isOptionEnabled)(int32_t row, void* user);
};

struct hxHudPauseMenu {
  hxUIContext* context = nullptr;
  hxUIGroup* group = nullptr;
  hxUILayer* layer = nullptr;
  hxUIItem* backdrop = nullptr;        // "bkGg"
  hxUIItem* detailPanel = nullptr;     // "BkGd" of the items page
  hxUIItem* backButton = nullptr;      // "back"
  hxUIItem* confirmButton = nullptr;   // "cnfm"
  hxUIPoint confirmCaptionHome{};
  hxUIItem* backCaption = nullptr;     // "bkTx"
  hxUIItem* confirmCaption = nullptr;  // "cfTx"
  hxButtonPromptIcon prompts[hxPauseMenuPromptCount]{};
  uint32_t promptCount = 0;  // how many were initialised, in order
  int32_t page = PausePageOptions;
  // Items page, one entry per row.
  hxUIItem* detailCaptions[hxPauseMenuItemCount]{};
  int32_t itemIds[hxPauseMenuItemCount]{};
  hxUIItem* counts[hxPauseMenuItemCount]{};  // "curN"
  hxUIItem* pictures[hxPauseMenuItemCount]{};
  uint32_t itemRows = 0;
  // Options page, one entry per row.
  hxUIItemProgressBar* descriptions[hxPauseMenuOptionCount]{};
  uint32_t wipe[hxPauseMenuOptionCount]{};
  uint32_t optionRows = 0;
  // Special-item page.
  hxUIItem* specialRoot = nullptr;  // "BkGd"
  hxUIItem* entries[hxPauseMenuSpecialItemCount]{};
  hxUIItem* flyIns[hxPauseMenuSpecialItemCount]{};
  uint32_t entryCount = 0;
  hxUIGroup* specialGroup = nullptr;
  hxUILayer* specialLayer = nullptr;
  hxUIScrollList options;
  hxUIScrollList items;
  float slide = 0;       // s, -1..1
  float open = 0;        // a, 0..1
  float openTarget = 0;  // 0 or 1
  float flyIn = 0;       // t, 0..1
  const hxPlayerProgress* progress = nullptr;
  hxHudPauseMenuCallbacks callbacks{};
  void* user = nullptr;
  hxAudioManager* audio = nullptr;
  hxAudioEmitterSet* soundTarget = nullptr;  // set by the combat state after build
  hxAudioSound* confirmSound = nullptr;
  hxAudioSound* errorSound = nullptr;
  hxAudioSound* pauseSound = nullptr;
  uint32_t built = 0;  // 0: a build failed; the menu is inert

  // heap: where the lists' rows come from. False (logged, inert) when an item cannot be made;
  // destroy still cleans up.
  static bool build(hxHudPauseMenu* menu, hxHeap* heap, const hxInputSystem* input, hxGfxEngine* gfx,
                    hxAudioManager* audio, hxUIContext* context, int32_t language, const hxPlayerProgress* progress,
                    void* user, const hxHudPauseMenuCallbacks& callbacks);
  static void update(hxHudPauseMenu* menu, const hxTimer* timer, const hxInputSystem* input);
  static void setPaused(hxHudPauseMenu* menu, uint32_t open);
  // Opens on the special-item page showing entry n; an n outside the six entries shows none
  // (logged).
  static void openAtPage(hxHudPauseMenu* menu, int32_t n);
  static void setItemCount(hxHudPauseMenu* menu, int32_t itemId, int32_t count);
  static void reset(hxHudPauseMenu* menu);
  static void onOptionSelected(hxUIScrollListRow* row, int64_t index, void* menu);
  static void onItemSelected(hxUIScrollListRow* row, int64_t index, void* menu);
  static void playSound(hxHudPauseMenu* menu, hxAudioSound* sound);

  // The four draw conditions.
  static bool showsMenu(const hxHudPauseMenu* menu) { return menu->open != 0; }
  static bool showsOptions(const hxHudPauseMenu* menu) { return menu->slide > -1 && menu->slide < 1; }
  static bool showsItems(const hxHudPauseMenu* menu) { return menu->slide > 0; }
  static bool showsSpecialItem(const hxHudPauseMenu* menu) { return menu->slide < 0; }
  // The point of the fly-in curve at u, design units.
  static hxUIPoint flyInPoint(float u);

  static void buildVertices(hxHudPauseMenu* menu, hxDynamicBuffer* buffer);
  static void draw(hxHudPauseMenu* menu, hxGfxRenderLayer* renderLayer);
  static void resize(hxHudPauseMenu* menu, float width, float height);
  // The prompts, the three sounds, the groups and both lists.
  static void destroy(hxHudPauseMenu* menu);
};
