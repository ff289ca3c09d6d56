#include "action/ui/unlock_screen.h"

#include <algorithm>
#include <cmath>

#include "action/data/input_actions.h"
#include "action/ui/screen_common.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {

constexpr float kWhite[4] = {1, 1, 1, 1};
constexpr float kClear[4] = {1, 1, 1, 0};
constexpr float kPressed[4] = {0.3f, 0.3f, 0.3f, 0.35f};
constexpr float kHalfTurn = 1.5707964f;

hxUIItemProgressBar* asBar(hxUIItem* item) { return reinterpret_cast<hxUIItemProgressBar*>(item); }

// Each line's rows in pixels of the 1024-pixel unlock-text atlas.
constexpr float kLineRows[hxUnlockFlagCount][2] = {{0, 50},    {50, 100},  {103, 153}, {156, 196},
                                                   {211, 251}, {274, 374}, {390, 490}};

// Offsets of the two icons of lines 5 and 6 from their line: [line 5 or 6][English or not][up, down].
constexpr hxUIPoint kIconOffsets[2][2][2] = {
    {{{710, -5}, {160, 45}}, {{55, -5}, {55, 45}}},
    {{{160, 45}, {810, -5}}, {{55, 45}, {55, -5}}},
};

}  // namespace

bool hxUnlockScreen::build(hxUnlockScreen* s, hxHeap* heap, const hxInputSystem* input, hxGfxEngine* gfx,
                           hxUIContext* context, hxAudioManager* audio, hxAudioEmitterSet* soundTarget,
                           int32_t language, int32_t* newUnlocks, void* user, hxUnlockContinueFn onContinue) {
  const uint32_t lang = hxUINormaliseLanguage(language);
  // Cleared first so that every early return below leaves the screen inert.
  s->built = 0;
  s->audio = audio;
  s->context = context;
  s->language = lang;
  s->onContinue = onContinue;
  s->user = user;
  s->soundTarget = soundTarget;
  s->layer = hxUICreateGroupWithLayer(context, &s->group);
  s->fadeValue = 0;
  s->fadeTarget = 1;
  s->currentLine = 0;
  s->hasLine5 = s->hasLine6 = 0;
  s->prompt = s->fastForwardPrompt5 = s->slowMotionPrompt5 = s->fastForwardPrompt6 = s->slowMotionPrompt6 = {};
  s->confirmIcon = s->confirmCaption = nullptr;
  s->lines.clear();
  s->lines.heap = heap;
  s->confirmSound = audio ? hxUILoadSound(audio, "ui_confirm") : nullptr;

  // The flags are consumed whatever happens to the build.
  bool flags[hxUnlockFlagCount] = {};
  // The flags are copied, then cleared in the caller's array, before any step that can fail, so a
  // failed build still consumes them.
  if (newUnlocks) {
    for (uint32_t i = 0; i < hxUnlockFlagCount; ++i) flags[i] = newUnlocks[i] != 0;
    for (uint32_t i = 0; i < hxUnlockFlagCount; ++i) newUnlocks[i] = 0;
  } else {
    hxLogStub("ui: the unlock screen was given no flags");
  }
  if (!s->layer) {
    hxLogStub("ui: the unlock screen cannot be built");
    return false;
  }

  char captions[260], text[260];
  // A path that cannot be formatted ends the build without a log, built still 0.
  if (!hxUIFormatLanguagePath(captions, sizeof(captions), "action/UI/upgrade_text_%s_1/upgrade_text_%s_1.tex",
                              int32_t(lang)) ||
      !hxUIFormatLanguagePath(text, sizeof(text), "action/UI/unlock_text_%s_1/unlock_text_%s_1.tex", int32_t(lang)))
    return false;
  // Every language but 0 moves the confirm pair 120 units right.
  const float shift = lang == 0 ? 0.0f : 120.0f;

  // After a failure the rest are still adopted (the group frees them) but the build stops.
  bool ok = true;
  // Once an adoption fails, ok stays false, and this and every later item come back null even if
  // they were adopted.
  auto adopt = [&](hxUIItem* item, hxUIPoint at, hxUIItem* parent) -> hxUIItem* {
    ok = hxUIAdoptItem(context, s->layer, item, at, parent) && ok;
    return ok ? item : nullptr;
  };
  s->confirmCaption = adopt(hxUICreateButton(context, hxFourCC("cfTx"), {197, 40}, hxUIAtlasUV(204.5f, 1.5f),
                                             hxUIAtlasUV(253.75f, 11.5f), kClear, kPressed, 10, captions),
                            {1128 + shift, 690}, nullptr);
  // The icon is a child of the caption, so the pair moves together.
  s->confirmIcon = adopt(hxUICreateButton(context, hxFourCC("cnfm"), {52, 52}, hxUIAtlasUV(105.5f, 45),
                                          hxUIAtlasUV(131.5f, 71), kClear, kPressed, 10,
                                          "action/UI/upgrade/upgrade.tex"),
                         {1070 + shift, 685}, s->confirmCaption);
  if (!ok) {
    hxLogStub("ui: the unlock screen stopped at an item it could not make");
    return false;
  }
  hxButtonPromptIcon::init(&s->prompt, input, gfx, s->confirmIcon, nullptr, MenuControls, MenuActionConfirm);

  float y = 60;
  for (uint32_t i = 0; i < hxUnlockFlagCount; ++i) {
    if (!flags[i]) continue;
    const float r0 = kLineRows[i][0], r1 = kLineRows[i][1];
    // Each line is its atlas rows at 0.9 scale: rows 103 to 153 give a bar 921.6 by 45, with v
    // from 103/1024 to 153/1024.
    hxUIItem* line = adopt(hxUICreateProgressBar(context, hxFourCC("titl"), {0.9f * 1024, 0.9f * (r1 - r0)},
                                                 {0, r0 / 1024}, {1, r1 / 1024}, kWhite, 5, text),
                           {50, y}, nullptr);
    if (!line || !s->lines.pushBack(line)) {
      hxLogStub("ui: the unlock screen's line %u cannot be made", i);
      return false;
    }
    // An end of 0 hides the whole line until its wipe starts.
    asBar(line)->end = 0;
    if (i == 5 || i == 6) {
      const hxUIPoint(&offsets)[2] = kIconOffsets[i - 5][lang == 0 ? 0 : 1];
      hxButtonPromptIcon* prompts[2] = {i == 5 ? &s->fastForwardPrompt5 : &s->fastForwardPrompt6,
                                        i == 5 ? &s->slowMotionPrompt5 : &s->slowMotionPrompt6};
      const uint32_t actions[2] = {Input_FastForward, Input_SlowMotion};
      const char* tags[2] = {"btnU", "btnD"};
      hxUIItem* icons[2] = {};
      for (int k = 0; k < 2; ++k) {
        icons[k] = adopt(hxUICreateProgressBar(context, hxFourCC(tags[k]), {50, 50}, hxUIAtlasUV(102, 144),
                                               hxUIAtlasUV(132, 174), kClear, 5, hxUIIconAtlas),
                         {50 + offsets[k].x, y + offsets[k].y}, line);
        if (!icons[k]) {
          hxLogStub("ui: the unlock screen's icons of line %u cannot be made", i);
          return false;
        }
        // The same arrow art is turned a quarter turn each way, one for each action.
        icons[k]->rotation = k == 0 ? -kHalfTurn : kHalfTurn;
        // Hidden until the wipe passes each icon, or until a confirm shows the line.
        hxUISetTreeAlpha(icons[k], 0.0f);
      }
      for (int k = 0; k < 2; ++k)
        hxButtonPromptIcon::init(prompts[k], input, gfx, icons[k], nullptr, CharacterControls, actions[k]);
      (i == 5 ? s->hasLine5 : s->hasLine6) = 1;
    }
    y += r1 - r0 + 10;
  }
  s->built = 1;
  return true;
}

// A release of either confirm button or of the menu confirm action counts. It is checked even
// while the caption is still fading, so a confirm then shows the first line at once.
void hxUnlockScreen::confirm(hxUnlockScreen* s, const hxInputSystem* input) {
  const bool confirmed = hxUIItemButton::isJustRelease(s->confirmIcon) ||
                         hxUIItemButton::isJustRelease(s->confirmCaption) ||
                         hxUIActionReleased(input, MenuActionConfirm);
  if (!confirmed) return;
  playSound(s, s->confirmSound);
  // currentLine is the line being wiped. Its bar, colour and icons are set to full, and the wipe
  // moves to the next line.
  if (s->currentLine < int64_t(s->lines.size)) {
    hxUIItem* line = s->lines[uint64_t(s->currentLine)];
    asBar(line)->end = 1;
    line->colour[3] = 1;
    for (hxUIItem* child : line->children) hxUISetTreeAlpha(child, 1.0f);
    s->currentLine += 1;
  } else if (s->onContinue) {
    // Every confirm after the last line calls the owner again. Nothing here stops repeats.
    s->onContinue(s->user, s->currentLine);
  }
}

void hxUnlockScreen::update(hxUnlockScreen* s, const hxTimer* timer, const hxInputSystem* input) {
  if (!s->built) return;
  const float dt = timer->scaledDtF32;
  confirm(s, input);
  hxTintButtonPair(s->confirmIcon, s->confirmCaption);
  hxButtonPromptIcon::update(&s->prompt, input, dt);
  if (s->hasLine5) {
    hxButtonPromptIcon::update(&s->fastForwardPrompt5, input, dt);
    hxButtonPromptIcon::update(&s->slowMotionPrompt5, input, dt);
  }
  if (s->hasLine6) {
    hxButtonPromptIcon::update(&s->fastForwardPrompt6, input, dt);
    hxButtonPromptIcon::update(&s->slowMotionPrompt6, input, dt);
  }
  // At 5 per second the fade takes about 0.2 s from 0.
  s->fadeValue = hxUIApproach(s->fadeValue, s->fadeTarget, 5.0f, dt);
  hxUISetTreeAlpha(s->confirmCaption, s->fadeValue);
  hxUIGroup::handleInput(s->group, input, nullptr);

  // The wipe waits for the caption to be fully faded in and stops after the last line.
  if (s->fadeValue < 1.0f || s->currentLine >= int64_t(s->lines.size)) return;
  hxUIItem* line = s->lines[uint64_t(s->currentLine)];
  hxUIItemProgressBar* bar = asBar(line);
  // At 1 per second each line takes a second to wipe.
  bar->end = hxUIApproach(bar->end, 1.0f, 1.0f, dt);
  const float wiped = line->size.x * bar->end;
  for (hxUIItem* child : line->children) {
    // A child's alpha is the fraction of its width the wipe has crossed. With end 0.8 on a
    // 921.6-wide line, wiped is 737.28, so a 50-wide child at x 710 gets (737.28 − 710) / 50 ≈
    // 0.55. A zero-width child shows fully.
    const float a = child->size.x != 0.0f ? (wiped - child->position.x) / child->size.x : 1.0f;
    hxUISetTreeAlpha(child, std::clamp(a, 0.0f, 1.0f));
  }
  // A finished line moves the wipe to the next one on the following frame.
  if (bar->end >= 1.0f) s->currentLine += 1;
}

void hxUnlockScreen::playSound(hxUnlockScreen* s, hxAudioSound* sound) {
  hxUIPlaySound(s->audio, s->soundTarget, sound);
}

void hxUnlockScreen::buildVertices(hxUnlockScreen* s, hxDynamicBuffer* buffer) {
  if (!s->group) return;
  for (hxUILayer* layer : s->group->layers) hxUILayer::buildVertices(layer, buffer, s->context->fontManager);
}

// The prompt is released only when it holds a sprite, and the line prompts only when their line
// was built. The lines array only drops its pointers; the group's destroy frees the items.
void hxUnlockScreen::destroy(hxUnlockScreen* s) {
  hxGfxEngine* gfx = s->context ? s->context->gfxEngine : nullptr;
  if (s->prompt.sprite) hxButtonPromptIcon::release(&s->prompt, nullptr, gfx);
  if (s->hasLine5) {
    hxButtonPromptIcon::release(&s->fastForwardPrompt5, nullptr, gfx);
    hxButtonPromptIcon::release(&s->slowMotionPrompt5, nullptr, gfx);
  }
  if (s->hasLine6) {
    hxButtonPromptIcon::release(&s->fastForwardPrompt6, nullptr, gfx);
    hxButtonPromptIcon::release(&s->slowMotionPrompt6, nullptr, gfx);
  }
  s->prompt = s->fastForwardPrompt5 = s->slowMotionPrompt5 = s->fastForwardPrompt6 = s->slowMotionPrompt6 = {};
  s->hasLine5 = s->hasLine6 = 0;
  s->lines.clear();
  if (s->audio && s->confirmSound) s->audio->releaseSound(s->confirmSound);
  s->confirmSound = nullptr;
  if (s->group) hxUIGroup::destroy(s->context, s->group);
  s->group = nullptr;
  s->layer = nullptr;
  s->confirmIcon = s->confirmCaption = nullptr;
  s->built = 0;
}
