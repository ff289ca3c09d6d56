// hxHudSoulCounter: the soul total as a right-aligned number with the soul icon just left of it;
// the shown number runs toward the total faster the further it is, up or down. Its two items
// live in the owner's layer (the combat HUD's or the upgrade shop's).
// Built by its owner; game update thread.
#pragma once
#include <cstdint>

#include "engine/ui/ui_item.h"

struct hxDynamicBuffer;
struct hxTimer;
struct hxUIGroup;
struct hxUILayer;
struct hxUIItemProgressBar;

struct hxHudSoulCounter {
  hxUIContext* context;
  float hudAlpha;  // written by the owner every frame
  float alpha, alphaTarget;
  float shownValue;
  int32_t targetTotal;
  hxUIItem* number;  // "slNm"
  hxUIItem* icon;    // "slIc"
  hxUIPoint anchor;  // the number's right edge, design units

  // False (logged) when an item cannot be had.
  static bool build(hxHudSoulCounter* counter, void* unused, hxUIContext* context, hxUILayer* layer,
                    hxUIItem* parent, hxUIPoint anchor);
  // Shows n at once, the icon moved to stay just left of the digits.
  static void setValue(hxHudSoulCounter* counter, int32_t n);
  static void update(hxHudSoulCounter* counter, const hxTimer* timer);
  static void step(hxHudSoulCounter* counter, float dt);
};
