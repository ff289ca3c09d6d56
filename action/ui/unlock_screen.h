// hxUnlockScreen: after a level that set any of the game's seven new-unlock flags, one line of
// text per flag, stacked from the top left and revealed one after another by a left-to-right
// wipe once the confirm prompt has faded in; lines 5 and 6 carry the FastForward and SlowMotion
// button icons, which appear as the wipe passes them. A confirm finishes the line being revealed;
// with every line shown it continues through the owner's callback. The flags are consumed at
// build. Built, updated and destroyed by the unlock state on the game update thread.
#pragma once
#include <cstdint>

#include "action/ui/button_prompt_icon.h"
#include "engine/core/inline_array.h"

struct hxAudioEmitterSet;
struct hxAudioManager;
struct hxAudioSound;
struct hxDynamicBuffer;
struct hxTimer;
struct hxUIGroup;
struct hxUILayer;

constexpr uint32_t hxUnlockFlagCount = 7;

using hxUnlockContinueFn = void (*)(void* user, int64_t currentLine);

struct hxUnlockScreen {
  hxAudioManager* audio = nullptr;
  hxUIContext* context = nullptr;
  hxUIGroup* group = nullptr;
  hxUILayer* layer = nullptr;
  uint32_t language = 0;
  hxUIItem* confirmIcon = nullptr;     // "cnfm"
  hxUIItem* confirmCaption = nullptr;  // "cfTx"
  hxButtonPromptIcon prompt{};
  hxButtonPromptIcon fastForwardPrompt5{}, slowMotionPrompt5{};
  hxButtonPromptIcon fastForwardPrompt6{}, slowMotionPrompt6{};
  uint32_t hasLine5 = 0, hasLine6 = 0;
  float fadeValue = 0;
  float fadeTarget = 1;
  int64_t currentLine = 0;
  hxInlineArray<hxUIItem*, 1> lines;  // progress bars "titl", in order
  hxAudioEmitterSet* soundTarget = nullptr;
  hxAudioSound* confirmSound = nullptr;
  hxUnlockContinueFn onContinue = nullptr;
  void* user = nullptr;
  uint32_t built = 0;  // 0: a build failed; the screen is inert

  // newUnlocks: the game object's seven i32 flags, read and then cleared (null: no flag set).
  // heap: where the lines array grows. False (logged, inert) when an item cannot be made.
  static bool build(hxUnlockScreen* screen, hxHeap* heap, const hxInputSystem* input, hxGfxEngine* gfx,
                    hxUIContext* context, hxAudioManager* audio, hxAudioEmitterSet* soundTarget, int32_t language,
                    int32_t* newUnlocks, void* user, hxUnlockContinueFn onContinue);
  static void update(hxUnlockScreen* screen, const hxTimer* timer, const hxInputSystem* input);
  static void confirm(hxUnlockScreen* screen, const hxInputSystem* input);
  static void playSound(hxUnlockScreen* screen, hxAudioSound* sound);
  static void buildVertices(hxUnlockScreen* screen, hxDynamicBuffer* buffer);
  // The prompts that were made, the lines array, the confirm sound and the group.
  static void destroy(hxUnlockScreen* screen);
};
