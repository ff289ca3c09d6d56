/*
 * Builds and animates the HP and MP rows under the portrait frame. Every item is listed in the
 * group's one layer and, apart from the frame, hung from the frame, so one tree alpha fades them
 * all. A Row bundles pointers to one row's fields, so addSlot, setSlotCount, slide and remakeFills
 * serve both rows alike. Growing a row adds a segment that slides out over 0.5 s while the fills
 * are remade at the new width; shrinking discards segments at once. Fills are re-inserted at a
 * stored index among the frame's children, which discard and remakeFills keep current for both
 * rows.
 */
#include "action/ui/player_bars.h"

#include <cmath>
#include <new>

#include "action/ui/screen_common.h"
#include "engine/core/fourcc.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {

// Design units before the insets: a row of n segments spans 54.6 n from kBarX, where its fills
// also start.
constexpr float kSegmentWidth = 54.6f;
constexpr float kSegmentHeight = 28.0f;
constexpr float kCapX = 100.0f;
constexpr float kBarX = 112.6f;
constexpr float kFillHeight = 19.6f;
constexpr float kFillDrop = 4.2f;
constexpr uint32_t kAnchors = AnchorTop | AnchorLeft;
constexpr float kClear[4] = {1, 1, 1, 0};

// Rectangles of the icon atlas, in 1/256.
struct Rect {
  float u0, v0, u1, v1;
  hxUIPoint min() const { return hxUIAtlasUV(u0, v0); }
  hxUIPoint max() const { return hxUIAtlasUV(u1, v1); }
};
constexpr Rect kFrameRect = {135, 146, 195, 206};
constexpr Rect kStartCapRect = {197, 146, 205.5f, 166};
constexpr Rect kSegmentRect = {208, 146, 245, 166};
constexpr Rect kHpEndCapRect = {248, 146, 251, 166};
// The fill rectangles have equal u bounds, so each bar stretches a single column of the atlas
// across its width.
constexpr Rect kHpFillRect = {114, 207, 114, 221};
constexpr Rect kDamageRect = {106, 207, 106, 221};
constexpr Rect kMpFillRect = {122, 207, 122, 221};
constexpr Rect kGlowRect = {0, 176, 80, 256};  // of hud_icon2

// One row's fields, so the HP and MP rows share every operation.
struct Row {
  float y;
  uint32_t segmentTag;
  Rect fillRect;
  uint32_t fillTag;
  hxUIItemProgressBar** fill;
  hxUIItemProgressBar** damage;  // null for the MP row
  hxUIItem** endCap;
  float* endCapX;
  uint32_t* segmentCount;
  uint64_t* childIndex;
  hxUIItem** slideItem;
  float* slideTime;
  float* fillStart;
  float* fillTarget;
  hxInlineArray<hxUIItem*, 1>* segments;
};

// The HP row sits at y 25 and the MP row at 60; only HP has a damage trail, and the null in mpRow
// is what the shared code tests to skip it.
Row hpRow(hxHudPlayerBars* b) {
  return {25.0f,          hxFourCC("BBHM"),       kHpFillRect,      hxFourCC("BrHP"),     &b->hpBar,      &b->damageBar,
          &b->hpEndCap,   &b->hpEndCapX,     &b->hpSegmentCount, &b->hpBarChildIndex, &b->hpSlideItem,
          &b->hpSlideTime, &b->hpFillStart,  &b->hpFillTarget, b->hpSegments};
}
Row mpRow(hxHudPlayerBars* b) {
  return {60.0f,          hxFourCC("BBMM"),       kMpFillRect,      hxFourCC("BrMP"),     &b->mpBar,      nullptr,
          &b->mpEndCap,   &b->mpEndCapX,     &b->mpSegmentCount, &b->mpBarChildIndex, &b->mpSlideItem,
          &b->mpSlideTime, &b->mpFillStart,  &b->mpFillTarget, b->mpSegments};
}

hxUIItemProgressBar* asBar(hxUIItem* item) { return reinterpret_cast<hxUIItemProgressBar*>(item); }

// Table positions are from the top-left edges; the insets move them in.
void place(hxHudPlayerBars* b, hxUIItem* item, float x, float y) {
  if (item) hxUIItem::setScreenPosition(b->context, item, {x + hxUIInsets.left, y + hxUIInsets.top});
}

// Listed in the layer and hung from the frame at the table position.
hxUIItem* adopt(hxHudPlayerBars* b, hxUIItem* item, float x, float y) {
  if (!item) return nullptr;
  // On a full layer the item is destroyed here, so the caller only sees null and must not free it
  // again.
  if (!b->layer->items.pushBack(item)) {
    hxLogStub("ui: the player bars' layer cannot grow");
    hxUIItem::destroy(b->context, b->context->gfxEngine, item);
    return nullptr;
  }
  place(b, item, x, y);
  // The frame itself is adopted while b->frame is still null, so it is never hung from itself.
  if (b->frame && item != b->frame) hxUIItem::addChild(b->context, b->frame, item);
  return item;
}

hxUIItem* image(hxHudPlayerBars* b, uint32_t t, hxUIPoint size, Rect r, float x, float y) {
  return adopt(b, hxUIItemImage::create(b->context, t, size, r.min(), r.max(), kClear, kAnchors, hxUIIconAtlas), x, y);
}

hxUIItem* segment(hxHudPlayerBars* b, const Row& row, float x) {
  return image(b, row.segmentTag, {kSegmentWidth, kSegmentHeight}, kSegmentRect, x, row.y);
}

// Out of the frame and the layer, released and freed; the row's child indices follow.
void discard(hxHudPlayerBars* b, hxUIItem* item) {
  if (!item) return;
  if (b->frame) {
    // Example: HP index 1, MP index 10; discarding the child at 1 leaves HP at 1 and moves MP to
    // 9, so each index still names the same position among the remaining children.
    for (uint64_t i = 0; i < b->frame->children.size; ++i) {
      if (b->frame->children.data[i] != item) continue;
      if (i < b->hpBarChildIndex) --b->hpBarChildIndex;
      if (i < b->mpBarChildIndex) --b->mpBarChildIndex;
      break;
    }
    hxUIItem::removeChild(b->context, b->frame, item);
  }
  b->layer->items.removeValue(item);
  hxUIItem::destroy(b->context, b->context->gfxEngine, item);
}

// The row's fill (and trail) destroyed and made again over the row's segments, inserted at the
// row's child index.
void remakeFills(hxHudPlayerBars* b, const Row& row) {
  // The old bars go first, so their removals have already shifted the stored indices before the
  // new bars are inserted.
  discard(b, reinterpret_cast<hxUIItem*>(*row.fill));
  if (row.damage) discard(b, reinterpret_cast<hxUIItem*>(*row.damage));
  const hxUIPoint size = {kSegmentWidth * float(*row.segmentCount), kFillHeight};
  uint64_t index = *row.childIndex;
  auto make = [&](uint32_t t, Rect r) {
    hxUIItem* item = hxUICreateProgressBar(b->context, t, size, r.min(), r.max(), kClear, kAnchors, hxUIIconAtlas);
    if (!item) return static_cast<hxUIItemProgressBar*>(nullptr);
    if (!b->layer->items.pushBack(item)) {
      hxUIItem::destroy(b->context, b->context->gfxEngine, item);
      return static_cast<hxUIItemProgressBar*>(nullptr);
    }
    place(b, item, kBarX, row.y + kFillDrop);
    if (index > b->frame->children.size) index = b->frame->children.size;
    if (hxUIItem::insertChild(b->context, b->frame, item, index)) {
      // The other row's fills stand further on when this insertion is before them.
      uint64_t* other = row.childIndex == &b->hpBarChildIndex ? &b->mpBarChildIndex : &b->hpBarChildIndex;
      // A zero index is the MP row's before build has set it, and is left alone. Continuing the
      // example: with MP at 8 after both discards, reinserting the HP fill at 1 and the trail at 2
      // brings MP back to 10.
      if (*other != 0 && index <= *other) ++*other;
      ++index;
    }
    return asBar(item);
  };
  *row.fill = make(row.fillTag, row.fillRect);
  if (row.damage) *row.damage = make(hxFourCC("BrDm"), kDamageRect);
}

// A slide that stops places its segment and the end cap where it would have ended.
void endSlide(hxHudPlayerBars* b, const Row& row) {
  // Only a running slide is snapped: its segment to the last slot, the cap to endCapX; the fill is
  // left as it is.
  if (*row.slideItem) {
    place(b, *row.slideItem, *row.endCapX - kSegmentWidth, row.y);
    place(b, *row.endCap, *row.endCapX, row.y);
  }
  *row.slideItem = nullptr;
}

void slide(hxHudPlayerBars* b, const Row& row, float dt) {
  if (!*row.slideItem) return;
  *row.slideTime += dt;
  // p reaches 1 after 0.5 s of scaled time. Example: at 0.25 s p is 0.5, so the segment and cap
  // trail their final places by 27.3 and the fill is halfway from fillStart to fillTarget.
  const float p = std::fmin(2.0f * *row.slideTime, 1.0f);
  const float offset = (1.0f - p) * kSegmentWidth;
  place(b, *row.slideItem, *row.endCapX - kSegmentWidth - offset, row.y);
  place(b, *row.endCap, *row.endCapX - offset, row.y);
  if (*row.fill) (*row.fill)->end = *row.fillStart + (*row.fillTarget - *row.fillStart) * p;
  if (p >= 1.0f) *row.slideItem = nullptr;
}

void addSlot(hxHudPlayerBars* b, const Row& row, float value) {
  // The filled length in segments before growing: 4 segments at end 0.5 keep 2.
  const float kept = float(*row.segmentCount) * (*row.fill ? (*row.fill)->end : 0.0f);
  endSlide(b, row);
  // Made at the old end-cap position; the zero step below pulls it back under the last segment,
  // from where it slides out to the right.
  hxUIItem* item = segment(b, row, *row.endCapX);
  if (!item) return;
  if (!row.segments->pushBack(item)) {
    hxLogStub("ui: the player bars' segment list cannot grow");
    discard(b, item);
    return;
  }
  *row.segmentCount += 1;
  *row.slideTime = 0.0f;
  *row.endCapX += kSegmentWidth;
  *row.slideItem = item;
  hxUISetTreeAlpha(item, b->frame->colour[3]);
  remakeFills(b, row);
  *row.fillTarget = value;
  *row.fillStart = kept / float(*row.segmentCount);
  // The trail jumps to value at both ends instead of trailing from the old width.
  if (row.damage && *row.damage) (*row.damage)->start = (*row.damage)->end = value;
  if (*row.fill) (*row.fill)->end = *row.fillStart;
  // A zero step applies the slide's starting positions and fill at once.
  hxHudPlayerBars::step(b, 0.0f);
}

void setSlotCount(hxHudPlayerBars* b, const Row& row, uint32_t count, float value, const char* name) {
  // An unchanged count returns before value is written.
  if (count == *row.segmentCount) return;
  endSlide(b, row);
  if (count > *row.segmentCount) {
    hxLogStub("ui: %s slot count %u above the current %u refused", name, count, *row.segmentCount);
  } else {
    const uint32_t old = *row.segmentCount;
    // removeSwap at count moves the last segment into that slot, so repeating it at the same index
    // removes every segment past count.
    while (row.segments->size > count) {
      hxUIItem* gone = row.segments->data[count];
      row.segments->removeSwap(count);
      discard(b, gone);
    }
    *row.segmentCount = count;
    *row.endCapX -= kSegmentWidth * float(old - count);
    place(b, *row.endCap, *row.endCapX, row.y);
    remakeFills(b, row);
  }
  if (row.damage && *row.damage) (*row.damage)->start = (*row.damage)->end = value;
  if (*row.fill) (*row.fill)->end = value;
}

}  // namespace

bool hxHudPlayerBars::build(hxHudPlayerBars* b, hxHeap* heap, hxUIContext* context, uint32_t hpSlots,
                            uint32_t mpSlots, bool canUseMagic) {
  *b = {};
  b->context = context;
  b->heap = heap;
  b->alpha = b->alphaTarget = 1.0f;
  b->fadeRate = 2.0f;
  b->glowStrength = 1.0f;
  b->layer = hxUICreateGroupWithLayer(context, &b->group);
  // One block holds both arrays, HP first; destroy frees it through hpSegments alone.
  void* arrays = hxAlloc(heap, 2 * sizeof(hxInlineArray<hxUIItem*, 1>));
  if (!b->layer || !arrays) {
    hxLogStub("ui: the player bars cannot be built");
    if (arrays) hxFree(heap, arrays);
    return false;
  }
  b->hpSegments = new (arrays) hxInlineArray<hxUIItem*, 1>(heap);
  b->mpSegments = new (b->hpSegments + 1) hxInlineArray<hxUIItem*, 1>(heap);
  // Counts far past any the game gives would only exhaust the heap.
  b->hpSegmentCount = 4 + (hpSlots < 64 ? hpSlots : 64);
  b->mpSegmentCount = canUseMagic ? 2 + (mpSlots < 64 ? mpSlots : 64) : 0;
  // Example: 2 HP slots give 6 segments and an end cap at 112.6 + 6 x 54.6 = 440.2; without magic
  // MP has no segments and its cap sits at kBarX.
  b->hpEndCapX = kBarX + kSegmentWidth * float(b->hpSegmentCount);
  b->mpEndCapX = kBarX + kSegmentWidth * float(b->mpSegmentCount);

  // Without the frame nothing could be hung, so build stops here and leaves the arrays for
  // destroy.
  b->frame = image(b, hxFourCC("HpMp"), {105, 105}, kFrameRect, 5, 5);
  if (!b->frame) return false;
  bool ok = true;
  // Per row, in child order: start cap, then the fills at the index recorded right after it, then
  // the segments, then the end cap.
  for (const Row& row : {hpRow(b), mpRow(b)}) {
    ok &= image(b, row.segmentTag == hxFourCC("BBHM") ? hxFourCC("BBHS") : hxFourCC("BBMS"), {12.6f, kSegmentHeight}, kStartCapRect,
                kCapX, row.y) != nullptr;
    *row.childIndex = b->frame->children.size;
    const uint32_t count = *row.segmentCount;
    *row.segmentCount = count;
    remakeFills(b, row);
    // Failures only clear ok; the loop goes on so each row gets whatever items can be made.
    ok &= *row.fill != nullptr && (!row.damage || *row.damage);
    for (uint32_t i = 0; i < count; ++i) {
      hxUIItem* s = segment(b, row, kBarX + kSegmentWidth * float(i));
      ok &= s && row.segments->pushBack(s);
    }
    // The HP end cap is a narrow 5.6 piece; MP reuses the start-cap picture at 12.6.
    const bool hp = row.damage != nullptr;
    *row.endCap = image(b, hp ? hxFourCC("BBHE") : hxFourCC("BBME"), {hp ? 5.6f : 12.6f, kSegmentHeight},
                        hp ? kHpEndCapRect : kStartCapRect, *row.endCapX, row.y);
    ok &= *row.endCap != nullptr;
  }
  const float pressed[4] = {0.3f, 0.3f, 0.3f, 0.35f};
  // The 157.5 glow at -21.25 shares its centre with the 105 frame at 5: both centres lie at 57.5.
  b->magicGlow = adopt(b,
                       hxUICreateButton(context, hxFourCC("tgMP"), {157.5f, 157.5f}, hxUIAtlasUV(kGlowRect.u0, kGlowRect.v0),
                                        hxUIAtlasUV(kGlowRect.u1, kGlowRect.v1), kClear, pressed, kAnchors,
                                        hxUIIcon2Atlas),
                       -21.25f, -21.25f);
  ok &= b->magicGlow != nullptr;
  if (!ok) hxLogStub("ui: the player bars were built incompletely");
  return ok;
}

void hxHudPlayerBars::destroy(hxHudPlayerBars* b) {
  if (b->hpSegments) {
    b->hpSegments->~hxInlineArray();
    b->mpSegments->~hxInlineArray();
    hxFree(b->heap, b->hpSegments);
  }
  if (b->group) hxUIGroup::destroy(b->context, b->group);
  *b = {};
}

void hxHudPlayerBars::update(hxHudPlayerBars* b, const hxTimer* timer) { step(b, timer->scaledDtF32); }

void hxHudPlayerBars::step(hxHudPlayerBars* b, float dt) {
  if (!b->frame) return;
  slide(b, hpRow(b), dt);
  slide(b, mpRow(b), dt);
  // The trail eases toward the HP fill, so a hit shows the lost part shrinking away.
  if (b->damageBar && b->hpBar) b->damageBar->end = hxUIApproach(b->damageBar->end, b->hpBar->end, 0.1f, dt);
  b->alpha = hxUIApproach(b->alpha, b->alphaTarget, b->fadeRate, dt);
  // The fade and the owner's hudAlpha multiply over the whole tree; the frame's resulting alpha
  // then scales the MP bar and glow colours written below.
  hxUISetTreeAlpha(b->frame, b->alpha * b->hudAlpha);
  const float frameAlpha = b->frame->colour[3];
  float* mpColour = b->mpBar ? b->mpBar->image.base.colour : nullptr;
  float* glow = b->magicGlow ? b->magicGlow->colour : nullptr;
  if (b->superMode) {
    // Super mode pulses at 15 rad/s: s runs 0..1, giving a red tint and an alpha between 0.75 and
    // 1 of the frame's, on both the MP bar and the glow.
    b->glowPhase += 15.0f * dt;
    const float s = 0.5f * std::sin(b->glowPhase) + 0.5f;
    const float colour[4] = {1.0f, 0.5f + 0.1f * s, 0.5f + 0.1f * s, (1.0f - 0.25f * s) * frameAlpha};
    for (float* c : {mpColour, glow})
      if (c)
        for (int i = 0; i < 4; ++i) c[i] = colour[i];
  } else {
    const float mpFill = b->mpBar ? b->mpBar->end : 0.0f;
    if (mpColour) mpColour[0] = mpColour[1] = mpColour[2] = 1.0f, mpColour[3] = frameAlpha;
    // Otherwise the pulse speeds up with the gauge: 1 rad/s empty, 8 rad/s at a fill of 1.
    b->glowPhase += (7.0f * mpFill + 1.0f) * dt;
    if (glow) {
      glow[0] = glow[1] = glow[2] = 1.0f;
      // A fill below 0 (a maximum of 0 written by the owner) shows no glow rather than NaN.
      const float level = mpFill > 0.0f ? std::pow(mpFill, 0.25f) : 0.0f;
      // The fourth root lifts low gauges: a fill of 0.0625 already gives half strength.
      glow[3] = frameAlpha * level * (0.5f * std::sin(b->glowPhase) + 0.5f) * b->glowStrength;
    }
  }
}

void hxHudPlayerBars::buildVertices(hxHudPlayerBars* b, hxDynamicBuffer* buffer) {
  // A NaN alpha also fails the test, so nothing is built for it.
  if (!b->group || !(b->alpha > 0.0f)) return;
  for (hxUILayer* layer : b->group->layers) hxUILayer::buildVertices(layer, buffer, b->context->fontManager);
}

void hxHudPlayerBars::addHpSlot(hxHudPlayerBars* b, float value) {
  if (b->frame) addSlot(b, hpRow(b), value);
}
void hxHudPlayerBars::addMpSlot(hxHudPlayerBars* b, float value) {
  if (b->frame) addSlot(b, mpRow(b), value);
}
void hxHudPlayerBars::setHpSlotCount(hxHudPlayerBars* b, uint32_t count, float value) {
  if (b->frame) setSlotCount(b, hpRow(b), count, value, "HP");
}
void hxHudPlayerBars::setMpSlotCount(hxHudPlayerBars* b, uint32_t count, float value) {
  if (b->frame) setSlotCount(b, mpRow(b), count, value, "MP");
}

void hxHudPlayerBars::reset(hxHudPlayerBars* b) {
  // These fields are reset even when unbuilt; hudAlpha 0 keeps the tree hidden until the owner
  // writes it again.
  b->hudAlpha = 0.0f;
  b->alpha = b->alphaTarget = 1.0f;
  b->superMode = 0;
  b->glowPhase = 0.0f;
  if (!b->frame) return;
  endSlide(b, hpRow(b));
  endSlide(b, mpRow(b));
  if (b->hpBar) hxUISetTreeAlpha(&b->hpBar->image.base, 0.0f);
  if (b->mpBar) hxUISetTreeAlpha(&b->mpBar->image.base, 0.0f);
}
