/*
 * Builds and animates the boss health bar. build makes two progress bars and the frame segments on
 * one layer. The health bar is made first, and every later item becomes its child, so its tree
 * alpha and x scale carry the whole bar. setPercentage moves the fill at once and leaves the
 * damage trail to catch up in step, which also eases alpha toward alphaTarget.
 */
#include "action/ui/boss_bar.h"

#include <cmath>

#include "action/ui/screen_common.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {

constexpr float kClear[4] = {1, 1, 1, 0};
hxUIItemProgressBar* asBar(hxUIItem* item) { return reinterpret_cast<hxUIItemProgressBar*>(item); }
hxUIItem* asItem(hxUIItemProgressBar* bar) { return &bar->image.base; }
constexpr float kBossY = 650.0f;
constexpr hxUIPoint kBossSegment = {72.15f, 37.0f};
constexpr hxUIPoint kBossCap = {7.4f, 37.0f};
}  // namespace

bool hxHudBossBar::build(hxHudBossBar* b, void*, hxUIContext* context) {
  *b = {};
  b->context = context;
  b->layer = hxUICreateGroupWithLayer(context, &b->group);
  if (!b->layer) {
    hxLogStub("ui: the boss bar cannot be built");
    return false;
  }
  const uint32_t anchors = AnchorBottom | AnchorCenterX;
  bool ok = true;
  // Positions take no insets here. Children attach only once hpBar exists, so hpBar itself stays a
  // root.
  auto adopt = [&](hxUIItem* item, float x, float y) {
    if (!item || !b->layer->items.pushBack(item)) {
      if (item) hxUIItem::destroy(context, context->gfxEngine, item);
      ok = false;
      return static_cast<hxUIItem*>(nullptr);
    }
    hxUIItem::setScreenPosition(context, item, {x, y});
    if (b->hpBar) hxUIItem::addChild(context, asItem(b->hpBar), item);
    return item;
  };
  auto bar = [&](const char* tag, float u) {
    return asBar(adopt(hxUICreateProgressBar(context, hxFourCC(tag), {505.05f, 25.9f}, hxUIAtlasUV(u, 207),
                                             hxUIAtlasUV(u, 221), kClear, anchors, hxUIIconAtlas),
                       423.55f, 655.55f));
  };
  auto image = [&](const char* tag, hxUIPoint size, hxUIPoint uvMin, hxUIPoint uvMax, float x) {
    adopt(hxUIItemImage::create(context, hxFourCC(tag), size, uvMin, uvMax, kClear, anchors, hxUIIconAtlas), x, kBossY);
  };
  b->hpBar = bar("BrHP", 130);
  // The health bar is every item's parent, so build stops without it.
  if (!b->hpBar) {
    hxLogStub("ui: the boss bar cannot be built");
    return false;
  }
  b->damageBar = bar("BrDm", 106);
  // From the centre outwards, the right half first, each half closed by its cap; the left cap
  // is the right one mirrored.
  const hxUIPoint segMin = hxUIAtlasUV(208, 171), segMax = hxUIAtlasUV(245, 191);
  // Seven segments of 72.15 span 423.55 to 928.6, the bars' own width of 505.05 from their x.
  for (float x : {640.0f, 712.15f, 784.3f, 856.45f}) image("BBMM", kBossSegment, segMin, segMax, x);
  image("BBHE", kBossCap, hxUIAtlasUV(248, 171), hxUIAtlasUV(251, 191), 928.6f);
  for (float x : {567.85f, 495.7f, 423.55f}) image("BBMM", kBossSegment, segMin, segMax, x);
  image("BBHE", kBossCap, hxUIAtlasUV(251, 171), hxUIAtlasUV(248, 191), 423.55f);
  if (!ok) hxLogStub("ui: the boss bar was built incompletely");
  return ok;
}

void hxHudBossBar::destroy(hxHudBossBar* b) {
  if (b->group) hxUIGroup::destroy(b->context, b->group);
  *b = {};
}

void hxHudBossBar::update(hxHudBossBar* b, const hxTimer* timer) { step(b, timer->scaledDtF32); }

void hxHudBossBar::step(hxHudBossBar* b, float dt) {
  if (!b->hpBar) return;
  if (b->damageBar) b->damageBar->end = hxUIApproach(b->damageBar->end, b->hpBar->end, 0.015f, dt);
  b->alpha = hxUIApproach(b->alpha, b->alphaTarget, 2.0f, dt);
  hxUISetTreeAlpha(asItem(b->hpBar), b->alpha);
  // Scaling x by alpha widens the bar as it fades in and narrows it as it fades out.
  b->hpBar->image.base.scale.x = b->alpha;
}

void hxHudBossBar::hide(hxHudBossBar* b) {
  b->alpha = b->alphaTarget = b->hudAlpha = 0.0f;
  if (b->hpBar) hxUISetTreeAlpha(asItem(b->hpBar), 0.0f);
}

void hxHudBossBar::setPercentage(hxHudBossBar* b, float p) {
  if (!b->hpBar) return;
  if (b->damageBar) {
    // The trail covers the span from the new fill to its old end; step draws that end toward the
    // fill.
    b->damageBar->start = p;
    if (b->damageBar->end < p) b->damageBar->end = p;
  }
  b->hpBar->end = p;
}

void hxHudBossBar::buildVertices(hxHudBossBar* b, hxDynamicBuffer* buffer) {
  // Once alphaTarget is 0, nothing is drawn, even while alpha is still easing down.
  if (!b->group || !(b->alphaTarget > 0.0f)) return;
  for (hxUILayer* layer : b->group->layers) hxUILayer::buildVertices(layer, buffer, b->context->fontManager);
}
