// hxHudDialog: the scripted conversation box along the bottom of the screen. Pre-rendered
// sentence images are revealed one at a time by a left-to-right wipe and removed by a second
// wipe; the two speakers' portraits slide in when they first speak and dim while the other one
// speaks; a prompt shows the button that advances. Level scripts drive it through the
// operations below (one per script binding); its owner (the combat HUD, the cut-scene overlay)
// forwards update, the fade, vertices, draw, resize and destroy. One group with one layer on
// the UI context's heap, the sentence arrays on the owner's heap; game update thread.
#pragma once
#include <cstdint>

#include "action/ui/button_prompt_icon.h"
#include "engine/core/inline_array.h"
#include "engine/ui/ui_item.h"

struct hxAudioEmitterSet;
struct hxAudioManager;
struct hxAudioSound;
struct hxHeap;
struct hxTimer;
struct hxUIGroup;
struct hxUILayer;

enum hxDialogSentenceState : int32_t {
  DialogSentenceIdle = 0,
  DialogSentenceWipingOut = 1,
  DialogSentenceRevealing = 2,
  DialogSentenceShown = 3,
};

enum hxDialogSpeaker : int32_t { DialogSpeakerNone = 0, DialogSpeakerChr01 = 1, DialogSpeakerChr02 = 2 };

// The box's place and size on the screen it is laid out on (1334 x 750 at the game's start); it
// keeps its margins to the bottom, left and right edges as the screen's size changes.
inline constexpr hxUIPoint hxHudDialogBoxAt = {67, 570};
inline constexpr hxUIPoint hxHudDialogBoxSize = {1200, 170};

struct hxHudDialog;
using hxHudDialogCallback = void (*)(hxHudDialog* dialog, void* user);

struct hxHudDialog {
  hxUIContext* context;
  hxUILayer* layer;  // the group's one layer
  hxUIGroup* group;
  hxUIItem* chr01Portrait;  // "ch01", made by initChr01
  hxUIItem* chr02Portrait;  // "ch02", made by initChr02
  hxUIItem* box;            // "BkGd"
  hxUIItem* nextButton;     // "next"
  hxButtonPromptIcon nextPrompt;
  int32_t language;  // normalised: 0 en, 1 ch, 2 ca
  hxInlineArray<hxUIItem*, 32>* sentences;  // "text" progress bars in the order added
  hxInlineArray<int32_t, 32>* speakers;     // one hxDialogSpeaker per sentence
  int32_t current;  // the sentence on screen, -1 none
  int32_t queued;   // shown after the wipe-out, -1 none
  int32_t state;    // hxDialogSentenceState
  float fadeTime;   // seconds into the reveal or wipe
  float boxAlpha, boxAlphaTarget;
  float chr01Slide, chr01SlideTarget, chr01Dim, chr01DimTarget;
  float chr02Slide, chr02SlideTarget, chr02Dim, chr02DimTarget;
  uint32_t chr01Shown, chr02Shown;  // slide > 0
  uint32_t advanceEnabled;          // the player may advance; also shows the prompt
  int32_t sentenceLimit;            // -1: all sentences; else advancing past it closes the box
  hxHudDialogCallback endCallback;
  void* endUser;
  hxHudDialogCallback openCallback, closeCallback;  // installed by the owner
  void* callbackUser;
  hxAudioManager* audioManager;
  hxAudioEmitterSet* soundTarget;  // set by the owning state
  hxAudioSound* confirmSound;
  hxHeap* heap;  // the owner's, for the sentence arrays
  // The design x each portrait was last placed at: placing lays its tree out twice, so an
  // unchanged place is skipped. NaN: none.
  float portraitX[2];

  // False (logged) when the group, an item or the arrays cannot be had; destroy still cleans up.
  static bool build(hxHudDialog* dialog, hxHeap* heap, const hxInputSystem* input, hxGfxEngine* gfx,
                    hxAudioManager* audio, hxUIContext* context, int32_t language);
  static void destroy(hxHudDialog* dialog, void* unused, hxGfxEngine* gfx, hxAudioManager* audio,
                      hxUIContext* context);

  // Input and the prompt, once per frame from the owner's input step.
  static void update(hxHudDialog* dialog, const hxTimer* timer, const hxInputSystem* input);
  // The reveal, wipe, box and portrait animation, once per frame.
  static void updateSentenceFade(hxHudDialog* dialog, const hxTimer* timer);
  static void fadeStep(hxHudDialog* dialog, float dt);
  // Whether the owner builds and draws the group this frame.
  static bool isVisible(const hxHudDialog* dialog);
  static void buildVertices(hxHudDialog* dialog, hxDynamicBuffer* buffer);
  static void resize(hxHudDialog* dialog, float width, float height);
  // Back to closed and idle; the sentence list stays.
  static void reset(hxHudDialog* dialog);

  // The operations the script bindings call, one each.
  static void initChr01(hxHudDialog* dialog);
  static void initChr02(hxHudDialog* dialog);
  // The new sentence's index; -1 (logged, no sprite made) when the arrays cannot grow or the
  // sprite cannot be had.
  static int32_t addSentence(hxHudDialog* dialog, int32_t imageNumber, hxUIPoint uvMin, hxUIPoint uvMax,
                             int32_t speaker);
  // An index outside the sentence list is refused (logged) where it would be shown or queued.
  static void showSentence(hxHudDialog* dialog, int32_t index);
  // current + 1, or hideDialog once that reaches the limit.
  static void showNextSentence(hxHudDialog* dialog);
  static void showDialog(hxHudDialog* dialog, uint32_t advanceEnabled);
  static void hideDialog(hxHudDialog* dialog);
  static void setSentenceLimit(hxHudDialog* dialog, int32_t limit);
  static void setEndCallback(hxHudDialog* dialog, hxHudDialogCallback callback, void* user);
  static void resetEndCallback(hxHudDialog* dialog);
  // The count after which advancing closes the box: the limit clamped to the sentence count.
  static int32_t advanceLimit(const hxHudDialog* dialog);
};
