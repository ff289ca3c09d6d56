// hxButtonPromptIcon: makes an owner's sprite (an image or button item) show the pad button or
// key bound to one input action, in the art of the controller in use, and falls back to the
// sprite's own look when nothing drawable is bound. The look is recomputed from the input
// system every update; the seven atlases are referenced once at init and given back in release,
// which runs while the sprite still exists. Game update thread; no allocation per update.
#pragma once
#include <cstdint>

#include "engine/ui/ui_item.h"

struct hxGfxEngine;
struct hxInputSystem;
struct hxTexture;

// Index into the pad atlases; what a provider answers outside 0..5 reads as Xbox360.
enum hxPadGlyphKind : uint32_t {
  PadGlyphPs3 = 0,
  PadGlyphPs4 = 1,
  PadGlyphXbox360 = 2,
  PadGlyphXbox1 = 3,
  PadGlyphSteam = 4,
  PadGlyphMfi = 5,
  PadGlyphNone = 7,
};
constexpr uint32_t hxPadGlyphKindCount = 6;

struct hxButtonPromptIcon {
  hxUIItem* sprite;
  hxTexture* padAtlases[hxPadGlyphKindCount];
  hxTexture* keyboardAtlas;
  hxTexture* defaultTexture;
  hxUIPoint defaultUVMin, defaultUVMax;
  float defaultRotation;
  float cycleTime;   // seconds / 2 into the codes of a pad binding
  uint32_t pad;      // followed pad: 0
  uint32_t actionSet;  // 0 MenuControls, 1 CharacterControls
  uint32_t action;     // digital action index

  static void init(hxButtonPromptIcon* icon, const hxInputSystem* input, hxGfxEngine* gfx, hxUIItem* sprite,
                   void* unused, uint32_t actionSet, uint32_t action);
  static void update(hxButtonPromptIcon* icon, const hxInputSystem* input, float dt);
  static void release(hxButtonPromptIcon* icon, void* unused, hxGfxEngine* gfx);

  static const char* const kPadAtlasNames[hxPadGlyphKindCount];
  static const char* const kKeyboardAtlasName;
};
