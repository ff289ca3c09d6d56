// hxHudBossBar: the boss's health at the bottom centre, a fill over a row of segments between
// two end caps with a slow damage trail, unrolling from its centre as it fades in. Its own group
// with one layer on the UI context's heap, built and destroyed by the combat HUD; game update
// thread.
#pragma once
#include <cstdint>

#include "engine/ui/ui_item.h"

struct hxDynamicBuffer;
struct hxTimer;
struct hxUIGroup;
struct hxUILayer;
struct hxUIItemProgressBar;

struct hxHudBossBar {
  hxUIContext* context;
  hxUIGroup* group;
  hxUILayer* layer;
  hxUIItemProgressBar* damageBar;  // "BrDm"
  hxUIItemProgressBar* hpBar;      // "BrHP"; every other item hangs from it
  float alpha, alphaTarget;
  float hudAlpha;  // written by the combat HUD

  static bool build(hxHudBossBar* bar, void* unused, hxUIContext* context);
  static void destroy(hxHudBossBar* bar);
  static void update(hxHudBossBar* bar, const hxTimer* timer);
  static void step(hxHudBossBar* bar, float dt);
  // Gone at once, without a fade.
  static void hide(hxHudBossBar* bar);
  // The fill at p at once; the trail starts at p and is raised to p when below it.
  static void setPercentage(hxHudBossBar* bar, float p);
  // The group's vertices while alphaTarget > 0; the owner draws under the same condition.
  static void buildVertices(hxHudBossBar* bar, hxDynamicBuffer* buffer);
};
