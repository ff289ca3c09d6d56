// hxHudPlayerBars: the player's HP and MP rows under the portrait frame: segments whose count
// grows with the extra slots bought or picked up, a fill bar over each row, a damage trail behind
// the HP fill, and a glow over the frame that pulses with the magic gauge or turns the MP bar
// red in super mode. The owning state writes the fills every frame; the widget animates slot
// changes (a 0.5 s slide), the trail, the fade and the glow. One group with one layer on the UI
// context's heap, built and destroyed by its owner; game update thread.
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"
#include "engine/ui/ui_item.h"

struct hxHeap;
struct hxTimer;
struct hxUIGroup;
struct hxUILayer;
struct hxUIItemProgressBar;

struct hxHudPlayerBars {
  hxUIContext* context;
  hxUILayer* layer;  // the group's one layer
  hxUIGroup* group;
  float alpha, alphaTarget;
  float fadeRate;  // per second
  hxUIItem* frame;  // "HpMp"; every other item hangs from it
  hxUIItemProgressBar* hpBar;
  hxUIItemProgressBar* damageBar;
  hxUIItemProgressBar* mpBar;
  hxUIItem* magicGlow;  // "tgMP"
  uint32_t superMode;   // written by the combat state every frame
  float glowPhase;      // radians
  float glowStrength;
  float hudAlpha;  // written by the owner every frame
  hxUIItem* hpEndCap;
  float hpEndCapX;  // 112.6 + 54.6 x hpSegmentCount, before the left inset
  uint32_t hpSegmentCount;  // kept by checkpoints as the HP row's slot count
  uint64_t hpBarChildIndex;  // where among the frame's children the HP fill and trail are inserted
  hxUIItem* hpSlideItem;     // the segment sliding in; null when idle
  float hpSlideTime;
  float hpFillStart, hpFillTarget;
  hxUIItem* mpEndCap;
  float mpEndCapX;
  uint32_t mpSegmentCount;  // kept by checkpoints as the MP row's slot count
  uint64_t mpBarChildIndex;
  hxUIItem* mpSlideItem;
  float mpSlideTime;
  float mpFillStart, mpFillTarget;
  hxInlineArray<hxUIItem*, 1>* hpSegments;  // "BBHM", on the owner's heap
  hxInlineArray<hxUIItem*, 1>* mpSegments;  // "BBMM"
  hxHeap* heap;

  // False (logged) when the group, an item or an array cannot be had; destroy still cleans up.
  static bool build(hxHudPlayerBars* bars, hxHeap* heap, hxUIContext* context, uint32_t hpSlots, uint32_t mpSlots,
                    bool canUseMagic);
  static void destroy(hxHudPlayerBars* bars);
  static void update(hxHudPlayerBars* bars, const hxTimer* timer);
  static void step(hxHudPlayerBars* bars, float dt);
  // The group's vertices while alpha > 0; the owner draws under the same condition.
  static void buildVertices(hxHudPlayerBars* bars, hxDynamicBuffer* buffer);
  // One more segment sliding in; the fill ends at value.
  static void addHpSlot(hxHudPlayerBars* bars, float value);
  static void addMpSlot(hxHudPlayerBars* bars, float value);
  // A checkpoint restore: the row shrinks to count segments at once. A count above the current
  // one is refused (logged); the value and the slide's end apply either way.
  static void setHpSlotCount(hxHudPlayerBars* bars, uint32_t count, float value);
  static void setMpSlotCount(hxHudPlayerBars* bars, uint32_t count, float value);
  static void reset(hxHudPlayerBars* bars);
};
