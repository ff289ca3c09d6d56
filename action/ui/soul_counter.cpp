/*
 * Builds the soul counter's number and icon into the owner's layer, keeps the icon just left of
 * the digits as the value changes, and on each step runs the shown value toward targetTotal while
 * fading both items toward alphaTarget. build zeroes the whole record, so hudAlpha is 0 and the
 * items show nothing until the owner writes it. step calls setValue only when the shown value
 * crosses a whole number or lands on the target, and setValue moves the icon each time it
 * reformats.
 */
#include "action/ui/soul_counter.h"

#include <cmath>

#include "action/ui/screen_common.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {

constexpr float kClear[4] = {1, 1, 1, 0};
constexpr hxUIPoint kDigitCell = {26.6f, 42.0f};
constexpr float kIconSide = 75.0f;
constexpr float kIconDrop = 18.0f;


}  // namespace

bool hxHudSoulCounter::build(hxHudSoulCounter* c, void*, hxUIContext* context, hxUILayer* layer, hxUIItem* parent,
                             hxUIPoint anchor) {
  *c = {};
  c->context = context;
  c->anchor = anchor;
  c->alpha = c->alphaTarget = 1.0f;
  const uint32_t anchors = AnchorTop | AnchorRight;
  c->number = hxUIItemNumber::create(context, hxFourCC("slNm"), kDigitCell, hxUIAtlasUV(0, 0), hxUIAtlasUV(19, 30),
                                     hxUIAtlasUV(0, 0), hxUIAtlasUV(19, 30), kClear, anchors, hxUIIconAtlas,
                                     AlignmentRight, 0);
  c->icon = hxUIItemImage::create(context, hxFourCC("slIc"), {kIconSide, kIconSide}, hxUIAtlasUV(135, 211),
                                  hxUIAtlasUV(185, 255), kClear, anchors, hxUIIconAtlas);
  bool ok = c->number && c->icon;
  // An item that was made but could not be listed in the layer is destroyed here, since nothing
  // else holds it. An item listed before a failure stays listed.
  for (hxUIItem** item : {&c->number, &c->icon}) {
    if (*item && !layer->items.pushBack(*item)) {
      hxUIItem::destroy(context, context->gfxEngine, *item);
      *item = nullptr;
      ok = false;
    }
  }
  if (!ok) {
    hxLogStub("ui: the soul counter cannot be built");
    return false;
  }
  // Only the number is placed from the anchor. The icon becomes its child, and setValue gives it
  // its position.
  hxUIItem::setScreenPosition(context, c->number, anchor);
  if (parent) hxUIItem::addChild(context, parent, c->number);
  hxUIItem::addChild(context, c->number, c->icon);
  setValue(c, 0);
  return true;
}

void hxHudSoulCounter::setValue(hxHudSoulCounter* c, int32_t n) {
  if (!c->number) return;
  hxUIItemNumber::setValue(c->number, n);
  // The number's own count less its sign cell: the decimal digits.
  const uint32_t digits = hxUIItemNumber::characterCountOf(n) - (n < 0 ? 1 : 0);
  if (c->icon)
    hxUIItem::setScreenPosition(c->context, c->icon,
                                {c->anchor.x - kDigitCell.x * float(digits) - kIconSide, c->anchor.y - kIconDrop});
}

void hxHudSoulCounter::update(hxHudSoulCounter* c, const hxTimer* timer) { step(c, timer->scaledDtF32); }

void hxHudSoulCounter::step(hxHudSoulCounter* c, float dt) {
  const float target = float(c->targetTotal);
  const float old = c->shownValue;
  // The rate grows with the gap: 500 short at dt = 0.016 moves (500 + 10) × 0.016 = 8.16 this
  // step. The +10 keeps the last few units from crawling.
  const float rate = (std::fabs(target - old) + 10.0f) * dt;
  c->shownValue = hxUIApproach(old, target, rate, 1.0f);
  // Reformatting only on a change of whole part, or on arrival at the target, skips setValue on
  // frames that move the value by a fraction.
  if (c->shownValue != old && (c->shownValue == target || std::trunc(c->shownValue) != std::trunc(old)))
    setValue(c, int32_t(c->shownValue));
  c->alpha = hxUIApproach(c->alpha, c->alphaTarget, 2.0f, dt);
  if (c->number) hxUISetTreeAlpha(c->number, c->alpha * c->hudAlpha);
}
