// hxChapterStartScreen: the screen before each combat area. A darkened picture of the area, the
// chapter title sliding in with the area's name, the area's description unrolling, and a list
// of three choices (start the area, the upgrade shop, the main menu) sliding in with the confirm
// prompt; the selected choice unrolls its own description. A confirm reports the selected row to
// the owner through one of three callbacks. Built, updated and destroyed by the chapter-start
// state on the game update thread.
#pragma once
#include <cstdint>

#include "action/ui/button_prompt_icon.h"
#include "action/ui/scroll_list.h"

struct hxGfxEngine;
struct hxUIItemProgressBar;

using hxChapterStartChoiceFn = void (*)(void* user, const hxTimer* timer, const hxInputSystem* input);

// The list's choices by row.
enum hxChapterStartChoice : int32_t {
  ChapterStartChoiceStart = 0,     // play the area
  ChapterStartChoiceUpgrade = 1,   // the upgrade shop
  ChapterStartChoiceMainMenu = 2,
};
constexpr int32_t hxChapterStartChoiceCount = 3;

struct hxChapterStartScreen {
  hxUIContext* context = nullptr;
  hxUIGroup* group = nullptr;
  hxUILayer* layer = nullptr;
  hxUIScrollList list;
  hxUIItem* title = nullptr;        // "chpt", carries the area name
  hxUIItem* description = nullptr;  // "chpt" progress bar
  hxUIItem* confirmIcon = nullptr;     // "cnfm"
  hxButtonPromptIcon prompt{};
  hxUIItem* confirmCaption = nullptr;  // "cfTx"
  hxUIPoint confirmCaptionPos{};
  float titleTime = 0;
  float descriptionTime = 0;
  float listTime = 0;
  hxInlineArray<hxUIItemProgressBar*, 1> rowDescriptions;
  hxInlineArray<uint32_t, 1> rowReveal;
  hxChapterStartChoiceFn onStart = nullptr;
  hxChapterStartChoiceFn onUpgrade = nullptr;
  hxChapterStartChoiceFn onMainMenu = nullptr;
  void* user = nullptr;
  hxAudioManager* audio = nullptr;
  hxAudioEmitterSet* soundTarget = nullptr;
  hxAudioSound* confirmSound = nullptr;
  uint32_t built = 0;  // 0: a build failed; the screen is inert

  // heap: where the rows and the screen's arrays come from. False (logged, inert) when an item
  // cannot be made.
  static bool build(hxChapterStartScreen* screen, hxHeap* heap, const hxInputSystem* input, hxGfxEngine* gfx,
                    hxAudioManager* audio, hxAudioEmitterSet* soundTarget, hxUIContext* context, int32_t language,
                    int32_t chapter, int32_t area, void* user, hxChapterStartChoiceFn onStart,
                    hxChapterStartChoiceFn onUpgrade, hxChapterStartChoiceFn onMainMenu);
  static bool addChoice(hxChapterStartScreen* screen, hxUIContext* context, uint32_t language,
                        const float captionPixels[4], const float descriptionPixels[4]);
  static void onSelect(hxUIScrollListRow* row, int64_t index, void* screen);
  static void update(hxChapterStartScreen* screen, const hxTimer* timer, const hxInputSystem* input);
  static void playSound(hxChapterStartScreen* screen, hxAudioSound* sound);
  // The screen's group and the list's group.
  static void buildVertices(hxChapterStartScreen* screen, hxDynamicBuffer* buffer);
  // The prompt's atlases, the confirm sound, both arrays, the group and the list.
  static void destroy(hxChapterStartScreen* screen);
};
