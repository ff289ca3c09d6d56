/*
 * Drives a subtitle box: a panel with a next button, up to two character portraits, and a list of
 * sentence images, each a progress bar whose start and end window reveals and wipes the text.
 * Sentences are made ahead with addSentence and kept off screen; attach makes one a child of the
 * box and lists it in the layer, detach undoes it, so the current sentence is the one attached.
 * showSentence steps the state Idle, Revealing, Shown, WipingOut, and fadeStep advances it each
 * frame together with the box's alpha and the portraits' slide and dim. update takes input and
 * moves to the next sentence up to the limit, hiding the dialog past it. Callbacks fire on show
 * and hide.
 */
#include "action/ui/dialog_box.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "action/data/input_actions.h"
#include "action/ui/screen_common.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/fourcc.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {

using SentenceArray = hxInlineArray<hxUIItem*, 32>;
using SpeakerArray = hxInlineArray<int32_t, 32>;

constexpr float kClear[4] = {1, 1, 1, 0};
constexpr float kWhite[4] = {1, 1, 1, 1};
// Portraits slide in from 600 outside their place: chr01 from x -600, chr02 from x 1396.4.
constexpr float kSlideDistance = 600.0f;
// Both the initial placement and the slide target.
constexpr hxUIPoint kChr01At = {0.0f, 289.2f};
constexpr hxUIPoint kChr02At = {796.4f, 212.4f};

hxUIItemProgressBar* asBar(hxUIItem* item) { return reinterpret_cast<hxUIItemProgressBar*>(item); }

// Zero when build never allocated the arrays, so validIndex is then false for every index.
int32_t sentenceCount(const hxHudDialog* d) { return d->sentences ? int32_t(d->sentences->size) : 0; }

bool validIndex(const hxHudDialog* d, int32_t index) { return index >= 0 && index < sentenceCount(d); }

// On screen: a child of the box and listed in the layer, so the group draws it.
void attach(hxHudDialog* d, int32_t index) {
  hxUIItem* s = d->sentences->data[index];
  // Fully hidden on attach; fadeStep reveals it.
  asBar(s)->start = asBar(s)->end = 0.0f;
  hxUIItem::addChild(d->context, d->box, s);
  if (!d->layer->items.pushBack(s)) hxLogStub("ui: the dialog's layer cannot list sentence %d", index);
  // A shown portrait is undimmed when its character speaks and dimmed when the other does; a
  // hidden one slides in only for its own speaker, and other speaker values change nothing.
  const int32_t speaker = d->speakers->data[index];
  if (d->chr01Shown) {
    if (speaker == DialogSpeakerChr01) d->chr01DimTarget = 0.0f;
    if (speaker == DialogSpeakerChr02) d->chr01DimTarget = 1.0f;
  } else if (speaker == DialogSpeakerChr01) {
    d->chr01SlideTarget = 1.0f;
    d->chr01Shown = 1;
    d->chr01DimTarget = 0.0f;
  }
  if (d->chr02Shown) {
    if (speaker == DialogSpeakerChr01) d->chr02DimTarget = 1.0f;
    if (speaker == DialogSpeakerChr02) d->chr02DimTarget = 0.0f;
  } else if (speaker == DialogSpeakerChr02) {
    d->chr02SlideTarget = 1.0f;
    d->chr02Shown = 1;
    d->chr02DimTarget = 0.0f;
  }
}

void detach(hxHudDialog* d, int32_t index) {
  hxUIItem* s = d->sentences->data[index];
  hxUIItem::removeChild(d->context, d->box, s);
  d->layer->items.removeValue(s);
}

// A portrait listed in the layer, the box moved behind it in the list so the box draws over it.
hxUIItem* makePortrait(hxHudDialog* d, const char* tag, float side, hxUIPoint at, uint32_t anchors,
                       const char* texture, float* placedX) {
  // Clear so it is invisible until animatePortrait raises alpha with the slide.
  hxUIItem* p = hxUIItemImage::create(d->context, hxFourCC(tag), {side, side}, {0, 0}, {1, 1}, kClear, anchors, texture);
  if (!p) return nullptr;
  if (!d->layer->items.pushBack(p)) {
    hxLogStub("ui: the dialog's layer cannot list the portrait \"%s\"", tag);
    hxUIItem::destroy(d->context, d->context->gfxEngine, p);
    return nullptr;
  }
  hxUIItem::setScreenPosition(d->context, p, at);
  *placedX = at.x;
  // Moved to the end of the list so the box draws after the portrait.
  d->layer->items.removeValue(d->box);
  d->layer->items.pushBack(d->box);  // never fails: the slot was just freed
  return p;
}

void animatePortrait(hxHudDialog* d, hxUIItem* p, float* slide, float slideTarget, float* dim, float dimTarget,
                     uint32_t* shown, float* placedX, hxUIPoint at, float direction, float dt) {
  if (!p) return;
  *dim = hxUIApproach(*dim, dimTarget, 4.0f, dt);
  *slide = hxUIApproach(*slide, slideTarget, 2.0f, dt);
  // Dim 0 leaves full brightness; dim 1 gives 0.3.
  const float c = 1.0f - 0.7f * *dim;
  p->colour[0] = p->colour[1] = p->colour[2] = c;
  p->colour[3] = *slide;
  const float e = hxUISmoothstep(*slide);
  // chr01 (direction -1) at slide 0 sits at x -600 and at slide 1 at x 0; chr02 slides from the
  // right.
  const float x = at.x + direction * (1.0f - e) * kSlideDistance;
  // Moved only when x changed.
  if (x != *placedX) hxUIItem::setScreenPosition(d->context, p, {x, at.y});
  *placedX = x;
  *shown = *slide > 0.0f ? 1u : 0u;
}

}  // namespace

bool hxHudDialog::build(hxHudDialog* d, hxHeap* heap, const hxInputSystem* input, hxGfxEngine* gfx,
                        hxAudioManager* audio, hxUIContext* context, int32_t language) {
  *d = {};
  // Everything was zeroed just above, so any early return leaves null pointers that destroy
  // checks.
  d->context = context;
  d->heap = heap;
  d->audioManager = audio;
  d->language = int32_t(hxUINormaliseLanguage(language));
  d->confirmSound = hxUILoadSound(audio, "ui_confirm");
  // -1 means no current sentence and no limit.
  d->current = d->sentenceLimit = -1;
  reset(d);
  d->layer = hxUICreateGroupWithLayer(context, &d->group);
  // One block holds both arrays; destroy runs both destructors and frees the block once through
  // sentences.
  void* arrays = hxAlloc(heap, sizeof(SentenceArray) + sizeof(SpeakerArray));
  if (!d->layer || !arrays) {
    hxLogStub("ui: the dialog box cannot be built");
    if (arrays) hxFree(heap, arrays);
    return false;
  }
  d->sentences = new (arrays) SentenceArray(heap);
  d->speakers = new (static_cast<uint8_t*>(arrays) + sizeof(SentenceArray)) SpeakerArray(heap);

  // Alpha zero: the box is invisible until fadeStep opens it.
  const float grey[4] = {0.5f, 0.5f, 0.5f, 0.0f};
  // Listed in the layer at its place; null (destroyed) when the layer cannot take it.
  auto adopt = [&](hxUIItem* item, hxUIPoint at) {
    // An item the layer cannot list is destroyed here, since the group would never free it.
    if (item && !d->layer->items.pushBack(item)) {
      hxUIItem::destroy(context, gfx, item);
      item = nullptr;
    }
    if (item) hxUIItem::setScreenPosition(context, item, at);
    return item;
  };
  d->box = adopt(hxUIItemPanel::create(context, hxFourCC("BkGd"), hxHudDialogBoxSize, hxUIFrameCornerSize,
                                       hxUIFrameCorners, grey, AnchorBottom | AnchorLeft | AnchorRight),
                 hxHudDialogBoxAt);
  const float pressed[4] = {0.3f, 0.3f, 0.3f, 1.0f};
  // Made only when the box exists; also clear until the box opens.
  d->nextButton = d->box ? adopt(hxUICreateButton(context, hxFourCC("next"), {48, 48}, hxUIAtlasUV(102, 144),
                                                  hxUIAtlasUV(132, 174), kClear, pressed, AnchorBottom | AnchorRight,
                                                  hxUIIconAtlas),
                                 {1170, 660})
                         : nullptr;
  // The arrays stay allocated; destroy frees them.
  if (!d->nextButton) {
    hxLogStub("ui: the dialog box cannot be built");
    return false;
  }
  hxUIItem::addChild(context, d->box, d->nextButton);
  hxButtonPromptIcon::init(&d->nextPrompt, input, gfx, d->nextButton, nullptr, MenuControls, MenuActionConfirm);
  return true;
}

void hxHudDialog::destroy(hxHudDialog* d, void*, hxGfxEngine* gfx, hxAudioManager* audio, hxUIContext* context) {
  // The prompt was set up only when the next button was made.
  if (d->nextButton) hxButtonPromptIcon::release(&d->nextPrompt, nullptr, gfx);
  if (d->confirmSound && audio) audio->releaseSound(d->confirmSound);
  if (d->sentences) {
    // The group frees what its layer lists: every sentence off screen joins the list once.
    for (int32_t i = 0; i < int32_t(d->sentences->size); ++i) {
      hxUIItem* s = d->sentences->data[i];
      // The current sentence is already listed by attach; the others join the layer so the group
      // frees them, or are destroyed directly when there is no layer or no room.
      if (i == d->current && d->layer) continue;
      if (!d->layer || !d->layer->items.pushBack(s)) hxUIItem::destroy(context, gfx, s);
    }
    // Placement-constructed, so destructors run explicitly before the single free.
    d->sentences->~SentenceArray();
    d->speakers->~SpeakerArray();
    hxFree(d->heap, d->sentences);
  }
  if (d->group) hxUIGroup::destroy(context, d->group);
  *d = {};
}

bool hxHudDialog::isVisible(const hxHudDialog* d) {
  // Visible while the box has any alpha, a portrait is shown, or a sentence is mid-cycle.
  return d->boxAlpha > 0.0f || d->chr01Shown || d->chr02Shown || d->state != DialogSentenceIdle;
}

void hxHudDialog::buildVertices(hxHudDialog* d, hxDynamicBuffer* buffer) {
  // Nothing is drawn for a hidden dialog.
  if (!d->group || !isVisible(d)) return;
  for (hxUILayer* layer : d->group->layers) hxUILayer::buildVertices(layer, buffer, d->context->fontManager);
}

void hxHudDialog::resize(hxHudDialog* d, float width, float height) {
  if (!d->group) return;
  // Sentences off screen are laid out with the box so they stand right when shown.
  for (int32_t i = 0; i < sentenceCount(d); ++i)
    if (i != d->current) hxUIItem::addChild(d->context, d->box, d->sentences->data[i]);
  hxUIGroup::resize(d->group, width, height);
  for (int32_t i = 0; i < sentenceCount(d); ++i)
    if (i != d->current) hxUIItem::removeChild(d->context, d->box, d->sentences->data[i]);
}

void hxHudDialog::reset(hxHudDialog* d) {
  // Detaches only a valid current sentence; every animation value snaps to zero with no fade.
  if (validIndex(d, d->current) && d->box) detach(d, d->current);
  d->current = d->queued = -1;
  d->state = DialogSentenceIdle;
  d->fadeTime = 0.0f;
  d->boxAlpha = d->boxAlphaTarget = 0.0f;
  d->chr01Slide = d->chr01SlideTarget = d->chr01Dim = d->chr01DimTarget = 0.0f;
  d->chr02Slide = d->chr02SlideTarget = d->chr02Dim = d->chr02DimTarget = 0.0f;
  d->chr01Shown = d->chr02Shown = 0;
}

void hxHudDialog::initChr01(hxHudDialog* d) {
  // Made once, and only after the box, because makePortrait reorders the box in the layer.
  if (d->chr01Portrait || !d->box) return;
  d->chr01Portrait = makePortrait(d, "ch01", 460.8f, kChr01At, AnchorBottom | AnchorLeft, "action/UI/chr01/chr01.tex",
                                    &d->portraitX[0]);
}

void hxHudDialog::initChr02(hxHudDialog* d) {
  if (d->chr02Portrait || !d->box) return;
  d->chr02Portrait = makePortrait(d, "ch02", 537.6f, kChr02At, AnchorBottom | AnchorRight, "action/UI/chr02/chr02.tex",
                                    &d->portraitX[1]);
}

int32_t hxHudDialog::addSentence(hxHudDialog* d, int32_t imageNumber, hxUIPoint uvMin, hxUIPoint uvMax,
                                 int32_t speaker) {
  if (!d->sentences) return -1;
  char pattern[128];
  char path[160];
  // The image number fills both directory and file name; the language fills the two %s.
  std::snprintf(pattern, sizeof(pattern), "action/UI/dialog_%%s_%d/dialog_%%s_%d.tex", imageNumber, imageNumber);
  if (!hxUIFormatLanguagePath(path, sizeof(path), pattern, d->language)) return -1;
  // Room in both arrays first, so a failed growth leaves no sprite behind.
  const int32_t index = int32_t(d->sentences->size);
  if (!d->sentences->pushBack(nullptr)) {
    hxLogStub("ui: the dialog's sentence list cannot grow past %d", index);
    return -1;
  }
  if (!d->speakers->pushBack(speaker)) {
    hxLogStub("ui: the dialog's speaker list cannot grow past %d", index);
    // Undoes the sentence push so the two arrays stay the same length.
    d->sentences->removeAt(uint64_t(index));
    return -1;
  }
  // UV span in 1024ths: uvMin {0, 0.1} and uvMax {0.5, 0.125} give 512 by 25.6.
  const hxUIPoint size = {(uvMax.x - uvMin.x) * 1024.0f, (uvMax.y - uvMin.y) * 1024.0f};
  hxUIItem* s = hxUICreateProgressBar(d->context, hxFourCC("text"), size, uvMin, uvMax, kWhite,
                                      AnchorTop | AnchorLeft | AnchorRight, path);
  if (!s) {
    hxLogStub("ui: no sprite for dialog sentence %d", index);
    // Both arrays roll back, so earlier indices are unchanged.
    d->sentences->removeAt(uint64_t(index));
    d->speakers->removeAt(uint64_t(index));
    return -1;
  }
  // Offset by the safe-area insets.
  hxUIItem::setScreenPosition(d->context, s, {110 + hxUIInsets.left, 590 - hxUIInsets.bottom});
  asBar(s)->start = 0.0f;
  asBar(s)->end = 1.0f;
  d->sentences->data[index] = s;
  return index;
}

void hxHudDialog::showSentence(hxHudDialog* d, int32_t index) {
  if (!d->box) return;
  // During a reveal the index is not checked, since it is not used.
  if (d->state != DialogSentenceRevealing && !validIndex(d, index)) {
    hxLogStub("ui: dialog sentence %d refused: %d sentences", index, sentenceCount(d));
    return;
  }
  switch (d->state) {
    // From idle the sentence is attached and starts revealing at once.
    case DialogSentenceIdle:
      d->current = index;
      attach(d, index);
      d->queued = -1;
      d->state = DialogSentenceRevealing;
      d->fadeTime = 0.0f;
      break;
    case DialogSentenceRevealing:
      // A request during a reveal completes it; the index is not used.
      if (validIndex(d, d->current)) asBar(d->sentences->data[d->current])->end = 1.0f;
      d->state = DialogSentenceShown;
      d->fadeTime = 0.0f;
      break;
    case DialogSentenceShown:
      // A shown sentence wipes out first; the requested one follows from queued.
      d->state = DialogSentenceWipingOut;
      d->fadeTime = 0.0f;
      d->queued = index;
      break;
    default:
      // During a wipe the latest request replaces any queued one.
      d->queued = index;
      break;
  }
}

int32_t hxHudDialog::advanceLimit(const hxHudDialog* d) {
  const int32_t count = sentenceCount(d);
  // -1 or a limit past the count means the count; e.g. limit 3 of 5 sentences lets current 2 go no
  // further, so the next advance hides.
  return d->sentenceLimit == -1 || d->sentenceLimit > count ? count : d->sentenceLimit;
}

void hxHudDialog::showNextSentence(hxHudDialog* d) {
  // From current -1 the first advance shows sentence 0.
  const int32_t next = d->current + 1;
  if (next < advanceLimit(d))
    showSentence(d, next);
  else
    hideDialog(d);
}

void hxHudDialog::showDialog(hxHudDialog* d, uint32_t advanceEnabled) {
  d->boxAlphaTarget = 1.0f;
  d->advanceEnabled = advanceEnabled ? 1u : 0u;
  // Clears the limit, so setSentenceLimit must follow showDialog to take effect.
  d->sentenceLimit = -1;
  if (d->openCallback) d->openCallback(d, d->callbackUser);
}

void hxHudDialog::hideDialog(hxHudDialog* d) {
  d->boxAlphaTarget = 0.0f;
  if (d->chr01Shown) d->chr01SlideTarget = 0.0f;
  if (d->chr02Shown) d->chr02SlideTarget = 0.0f;
  // Wipes the current sentence with nothing queued after it.
  if (d->current != -1) {
    d->state = DialogSentenceWipingOut;
    d->queued = -1;
    d->fadeTime = 0.0f;
  }
  if (d->closeCallback) d->closeCallback(d, d->callbackUser);
  // Fires on every hide, including the automatic one past the last sentence.
  if (d->endCallback) d->endCallback(d, d->endUser);
}

void hxHudDialog::setSentenceLimit(hxHudDialog* d, int32_t limit) { d->sentenceLimit = limit; }

void hxHudDialog::setEndCallback(hxHudDialog* d, hxHudDialogCallback callback, void* user) {
  d->endCallback = callback;
  d->endUser = user;
}

void hxHudDialog::resetEndCallback(hxHudDialog* d) {
  d->endCallback = nullptr;
  d->endUser = nullptr;
}

void hxHudDialog::update(hxHudDialog* d, const hxTimer* timer, const hxInputSystem* input) {
  if (!d->group || !d->nextButton) return;
  // Input is handled even while the box is still opening.
  hxUIGroup::handleInput(d->group, input, d);
  // Advancing needs the box fully open and advancing enabled.
  if (!(d->boxAlpha >= 1.0f) || !d->advanceEnabled) return;
  hxButtonPromptIcon::update(&d->nextPrompt, input, timer->scaledDtF32);
  // The next button, confirm and cancel all advance.
  const bool advance = hxUIItemButton::isJustRelease(d->nextButton) ||
                       hxUIActionReleased(input, MenuActionConfirm) || hxUIActionReleased(input, MenuActionCancel);
  if (!advance) return;
  hxUIPlaySound(d->audioManager, d->soundTarget, d->confirmSound);
  showNextSentence(d);
}

void hxHudDialog::updateSentenceFade(hxHudDialog* d, const hxTimer* timer) { fadeStep(d, timer->scaledDtF32); }

void hxHudDialog::fadeStep(hxHudDialog* d, float dt) {
  if (!d->box) return;
  // The first sentence waits for the box to open.
  if (d->boxAlphaTarget > d->boxAlpha) {
  } else if (d->state == DialogSentenceRevealing && validIndex(d, d->current)) {
    d->fadeTime += dt;
    // A reveal takes half a second: after 0.3 s the end is at 0.6.
    const float f = std::fmin(2.0f * d->fadeTime, 1.0f);
    asBar(d->sentences->data[d->current])->end = f;
    if (f >= 1.0f) {
      d->state = DialogSentenceShown;
      d->fadeTime = 0.0f;
    }
  } else if (d->state == DialogSentenceWipingOut && validIndex(d, d->current)) {
    d->fadeTime += dt;
    const float f = std::fmin(2.0f * d->fadeTime, 1.0f);
    hxUIItemProgressBar* bar = asBar(d->sentences->data[d->current]);
    bar->start = f;
    // The wipe ends when start reaches end, so a sentence hidden mid-reveal at end 0.4 is gone
    // after 0.2 s.
    if (f >= bar->end) {
      detach(d, d->current);
      // The queued sentence, if any, becomes current and starts revealing.
      d->current = d->queued;
      d->queued = -1;
      if (d->current == -1) {
        d->state = DialogSentenceIdle;
      } else {
        attach(d, d->current);
        d->state = DialogSentenceRevealing;
      }
      d->fadeTime = 0.0f;
    }
  }
  if (d->boxAlpha != d->boxAlphaTarget) {
    // Rate 2.
    d->boxAlpha = hxUIApproach(d->boxAlpha, d->boxAlphaTarget, 2.0f, dt);
    // Smoothstep: the box opens from its centre.
    d->box->scale = {hxUISmoothstep(d->boxAlpha), 1.0f};
    d->box->colour[3] = d->boxAlpha;
    // Stays clear while advancing is disabled.
    d->nextButton->colour[3] = float(d->advanceEnabled) * d->boxAlpha;
  }
  animatePortrait(d, d->chr01Portrait, &d->chr01Slide, d->chr01SlideTarget, &d->chr01Dim, d->chr01DimTarget,
                  &d->chr01Shown, &d->portraitX[0], kChr01At, -1.0f, dt);
  animatePortrait(d, d->chr02Portrait, &d->chr02Slide, d->chr02SlideTarget, &d->chr02Dim, d->chr02DimTarget,
                  &d->chr02Shown, &d->portraitX[1], kChr02At, 1.0f, dt);
}
