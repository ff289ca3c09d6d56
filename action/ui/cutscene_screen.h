// hxCutSceneScreen: what the cut-scene state shows over its scene: the subtitle dialog, an
// invisible pause button in the top right corner that still takes clicks, and the pause menu
// hxCutScenePauseMenu: a darkening veil, three choices (resume, skip the cut-scene, back to the
// main menu) sliding in from the left with the selected row's description unrolling beside it,
// and the back and confirm prompts rising from below the screen. The state owns the screen,
// opens and closes the menu through pauseChanged and hears the choices through three callbacks.
// Game update thread; no allocation per frame but a played sound's emitter.
#pragma once
#include <cstdint>

#include "action/ui/button_prompt_icon.h"
#include "action/ui/dialog_box.h"
#include "action/ui/scroll_list.h"

struct hxUIItemProgressBar;

using hxCutSceneChoiceFn = void (*)(void* user);

// The pause list's choices by row.
enum hxCutSceneChoice : int32_t { CutSceneChoiceResume = 0, CutSceneChoiceSkip = 1, CutSceneChoiceMainMenu = 2 };

struct hxCutScenePauseMenu {
  hxUIContext* context = nullptr;
  hxUIGroup* group = nullptr;
  hxUILayer* layer = nullptr;
  hxUIItem* veil = nullptr;            // "bkGg"
  hxUIItem* backIcon = nullptr;        // "back"
  hxUIItem* confirmIcon = nullptr;     // "cnfm"
  hxUIItem* backCaption = nullptr;     // "bkTx"
  hxUIItem* confirmCaption = nullptr;  // "cfTx"
  hxButtonPromptIcon backPrompt{};
  hxButtonPromptIcon confirmPrompt{};
  hxUIPoint confirmCaptionPos{};
  hxUIScrollList list;
  hxInlineArray<hxUIItemProgressBar*, 1> rowDescriptions;
  hxInlineArray<uint32_t, 1> rowReveal;
  float openValue = 0;
  float openTarget = 0;
  hxCutSceneChoiceFn onResume = nullptr;
  hxCutSceneChoiceFn onSkip = nullptr;
  hxCutSceneChoiceFn onMainMenu = nullptr;
  void* user = nullptr;
  hxAudioManager* audio = nullptr;
  hxAudioEmitterSet* soundTarget = nullptr;  // stored by the state after build
  hxAudioSound* confirmSound = nullptr;
  hxAudioSound* pauseSound = nullptr;
  uint32_t built = 0;  // 0: a build failed; the menu is inert

  // heap: where the rows and the row arrays come from. False (logged, inert) when an item
  // cannot be made.
  static bool build(hxCutScenePauseMenu* menu, hxHeap* heap, const hxInputSystem* input, hxGfxEngine* gfx,
                    hxAudioManager* audio, hxUIContext* context, int32_t language, void* user,
                    hxCutSceneChoiceFn onResume, hxCutSceneChoiceFn onSkip, hxCutSceneChoiceFn onMainMenu);
  // A button on the hud_icon2 atlas cut at the pixel corners (of 128), white and pressed dark,
  // laid out, placed at the design point and appended to the layer; null (logged) when refused.
  static hxUIItem* makeIconButton(hxUIContext* context, hxUILayer* layer, uint32_t tag, hxUIPoint position,
                                  hxUIPoint size, hxUIPoint corner0, hxUIPoint corner1, uint32_t anchors);
  // Rectangles in 1/256 of the pause-menu atlas.
  static bool addChoice(hxCutScenePauseMenu* menu, hxUIContext* context, uint32_t language, const float caption[4],
                        const float description[4]);
  // The description from pixels of the 1024-pixel caption atlas, stored a quarter turn.
  static bool addRotatedChoice(hxCutScenePauseMenu* menu, hxUIContext* context, uint32_t language,
                               const float caption[4], const float descriptionPixels[4]);
  static void onSelect(hxUIScrollListRow* row, int64_t index, void* menu);
  static void update(hxCutScenePauseMenu* menu, const hxTimer* timer, const hxInputSystem* input);
  static void playSound(hxCutScenePauseMenu* menu, hxAudioSound* sound);
  // The prompts, the sounds, the list, the group and the row arrays.
  static void destroy(hxCutScenePauseMenu* menu);
};

struct hxCutSceneScreen {
  hxHudDialog dialog{};
  hxCutScenePauseMenu pauseMenu;
  hxUIContext* context = nullptr;
  hxUIGroup* group = nullptr;
  hxUIItem* pauseButton = nullptr;  // "BT_P", toggles between the paused and not-paused pictures

  // The dialog, the menu, then the screen's group with the pause button. False (logged) when a
  // part cannot be built; destroy still cleans up.
  static bool build(hxCutSceneScreen* screen, hxHeap* heap, const hxInputSystem* input, hxGfxEngine* gfx,
                    hxAudioManager* audio, hxUIContext* context, int32_t language, void* user,
                    hxCutSceneChoiceFn onResume, hxCutSceneChoiceFn onSkip, hxCutSceneChoiceFn onMainMenu);
  // The screen's side of a pause change: the button's picture, "ui_pause" when the menu starts
  // to open from closed or to close from open, the open target, and the descriptions rolled up
  // when opening from closed.
  static void pauseChanged(hxCutSceneScreen* screen, uint32_t paused);
  // The screen's group, the dialog and the menu.
  static void destroy(hxCutSceneScreen* screen, hxGfxEngine* gfx, hxAudioManager* audio);
};
