/*
 * Builds and runs the chapter-start screen: a background picture and two border strips, a title
 * that slides in from the left, a description revealed as a progress bar, a confirm icon and
 * caption pair, and a three-row scroll list whose rows each hold a caption and a description bar.
 * Build has to succeed before update does anything, because update checks the built flag set at
 * its end. Each update reads last frame's confirm releases and calls the callback for the selected
 * row. It then runs the title, description and list timers one after another. onSelect sets which
 * row's description bar grows and which shrink. rowDescriptions and rowReveal run in parallel with
 * one entry per list row, and destroy can run after a partial build.
 */
#include "action/ui/chapter_start_screen.h"

#include <cstdio>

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
constexpr float kPressed[4] = {0.3f, 0.3f, 0.3f, 0.35f};
constexpr float kDark[4] = {0.35f, 0.35f, 0.35f, 1};
constexpr float kClear[4] = {1, 1, 1, 0};
// Size of every path buffer below; each formatted length is checked against it.
constexpr uint32_t kPathBytes = 260;

// Only applied to items made by hxUICreateProgressBar, whose end is then driven between 0 and 1.
hxUIItemProgressBar* asBar(hxUIItem* item) { return reinterpret_cast<hxUIItemProgressBar*>(item); }

// Caption and description rectangles of the three choices, pixels of a 1024-pixel atlas.
struct Choice {
  float caption[4];
  float description[4];
};
// Row order here is the list's row order, and update maps row index to hxChapterStartChoice by
// that order.
constexpr Choice kChoices[3] = {
    {{0, 7, 160, 45}, {0, 208, 550, 256}},
    {{0, 54, 160, 101}, {0, 153, 550, 201}},
    {{0, 102, 160, 148}, {0, 261, 550, 307}},
};

}  // namespace

bool hxChapterStartScreen::build(hxChapterStartScreen* s, hxHeap* heap, const hxInputSystem* input, hxGfxEngine* gfx,
                                 hxAudioManager* audio, hxAudioEmitterSet* soundTarget, hxUIContext* context,
                                 int32_t language, int32_t chapter, int32_t area, void* user,
                                 hxChapterStartChoiceFn onStart, hxChapterStartChoiceFn onUpgrade,
                                 hxChapterStartChoiceFn onMainMenu) {
  const uint32_t lang = hxUINormaliseLanguage(language);
  // Cleared first so that update stays a no-op if build returns early.
  s->built = 0;
  s->context = context;
  s->layer = hxUICreateGroupWithLayer(context, &s->group);
  s->onStart = onStart;
  s->onUpgrade = onUpgrade;
  s->onMainMenu = onMainMenu;
  s->user = user;
  s->audio = audio;
  s->soundTarget = soundTarget;
  // Without an audio manager the sound stays null and is still handed to playSound.
  s->confirmSound = audio ? hxUILoadSound(audio, "ui_confirm") : nullptr;
  s->titleTime = s->descriptionTime = s->listTime = 0;
  // The row arrays are emptied and given their heap before any early return, so destroy can clear
  // them whatever happened.
  s->rowDescriptions.clear();
  s->rowDescriptions.heap = heap;
  s->rowReveal.clear();
  s->rowReveal.heap = heap;
  s->prompt = {};
  // Nulled up front so that destroy and update never touch an item left over from an earlier
  // build.
  s->title = s->description = s->confirmIcon = s->confirmCaption = nullptr;
  if (!s->layer) {
    hxLogStub("ui: the chapter-start screen cannot be built");
    return false;
  }

  char picture[kPathBytes], areaPattern[kPathBytes], areaAtlas[kPathBytes], common[kPathBytes], captions[kPathBytes];
  // snprintf returns the untruncated length, so a result at or above the buffer size means the
  // path was cut. For example, chapter 2 area 3 gives chapter_start_2_3/chapter_start_2_3.tex.
  const int n1 = std::snprintf(picture, sizeof(picture),
                               "action/UI/chapter_start/chapter_start_%i_%i/chapter_start_%i_%i.tex", chapter, area,
                               chapter, area);
  // The %%s escapes come out as %s, which hxUIFormatLanguagePath later fills with the language,
  // e.g. chapter_start_2_3_%s/....
  const int n2 = std::snprintf(areaPattern, sizeof(areaPattern),
                               "action/UI/chapter_start/chapter_start_%i_%i_%%s/chapter_start_%i_%i_%%s.tex", chapter,
                               area, chapter, area);
  if (n1 < 0 || n1 >= int(sizeof(picture)) || n2 < 0 || n2 >= int(sizeof(areaPattern)) ||
      !hxUIFormatLanguagePath(areaAtlas, sizeof(areaAtlas), areaPattern, int32_t(lang)) ||
      !hxUIFormatLanguagePath(common, sizeof(common),
                              "action/UI/chapter_start/chapter_start_common_%s/chapter_start_common_%s.tex",
                              int32_t(lang)) ||
      !hxUIFormatLanguagePath(captions, sizeof(captions), "action/UI/upgrade_text_%s_1/upgrade_text_%s_1.tex",
                              int32_t(lang))) {
    hxLogStub("ui: the chapter-start screen's atlas paths do not fit");
    return false;
  }
  // For every language but 0, the confirm icon and caption are moved 120 design pixels to the
  // right.
  const float shift = lang == 0 ? 0.0f : 120.0f;

  // After a failure the rest are still adopted (the group frees them) but the build stops.
  bool ok = true;
  // hxUIAdoptItem is evaluated before ok, so an item made after a failure is still handed to the
  // group. From that point on the lambda returns null, so later stored pointers stay null.
  auto adopt = [&](hxUIItem* item, hxUIPoint at, hxUIItem* parent) -> hxUIItem* {
    ok = hxUIAdoptItem(context, s->layer, item, at, parent) && ok;
    return ok ? item : nullptr;
  };
  const char* strip = "action/UI/chapter_start/chapter_start/chapter_start.tex";
  // Covers the whole design size and is darkened by kDark.
  adopt(hxUIItemImage::create(context, hxFourCC("bkGg"), context->designSize, hxUIAtlasUV(0, 0),
                              hxUIAtlasUV(204, 114.75f), kDark, 15, picture),
        {0, 0}, nullptr);
  adopt(hxUIItemImage::create(context, hxFourCC("horL"), {1334, 160}, hxUIAtlasUV(0, 0), hxUIAtlasUV(0, 256), kWhite,
                              14, strip),
        {0, 590}, nullptr);
  // Uses the same strip texture as the lower border with its V coordinates swapped, which mirrors
  // it for the top edge.
  adopt(hxUIItemImage::create(context, hxFourCC("horU"), {1334, 160}, hxUIAtlasUV(0, 256), hxUIAtlasUV(0, 0), kWhite,
                              13, strip),
        {0, 0}, nullptr);
  s->title = adopt(hxUIItemImage::create(context, hxFourCC("chpt"), {238.85f, 80.75f}, hxUIAtlasUV(0, 78.5f),
                                         hxUIAtlasUV(70.25f, 102.25f), kWhite, 5, common),
                   {30, 30}, nullptr);
  // Adopted under the title, at x 280 beside the title's x 30.
  adopt(hxUIItemImage::create(context, hxFourCC("chpt"), {157.25f, 80.75f}, hxUIAtlasUV(0.25f, 0.5f),
                              hxUIAtlasUV(46.5f, 24.25f), kWhite, 9, areaAtlas),
        {280, 30}, s->title);
  s->description = adopt(hxUICreateProgressBar(context, hxFourCC("chpt"), {409.5f, 81.25f}, hxUIAtlasUV(0, 31.25f),
                                               hxUIAtlasUV(157.5f, 62.5f), kWhite, 5, areaAtlas),
                         {40, 130}, nullptr);
  // Kept because update offsets the caption from this spot while the list slides in.
  s->confirmCaptionPos = {1128 + shift, 690};
  s->confirmCaption = adopt(hxUICreateButton(context, hxFourCC("cfTx"), {197, 40}, hxUIAtlasUV(204.5f, 1.5f),
                                             hxUIAtlasUV(253.75f, 11.5f), kWhite, kPressed, 10, captions),
                            s->confirmCaptionPos, nullptr);
  // Adopted under the caption, 58 pixels to its left.
  s->confirmIcon = adopt(hxUICreateButton(context, hxFourCC("cnfm"), {51, 51}, hxUIAtlasUV(168, 120),
                                          hxUIAtlasUV(218, 170), kWhite, kPressed, 10, hxUIIcon2Atlas),
                         {1070 + shift, 685}, s->confirmCaption);
  if (!ok) {
    hxLogStub("ui: the chapter-start screen stopped at an item it could not make");
    return false;
  }
  hxButtonPromptIcon::init(&s->prompt, input, gfx, s->confirmIcon, nullptr, MenuControls, MenuActionConfirm);

  // The list has a clear background and sits at y 500 in a 295 by 220 box anchored bottom-left.
  // onSelect receives this screen as its user pointer.
  if (!hxUIScrollList::build(&s->list, heap, audio, soundTarget, context, {0, 500}, {295, 220},
                             AnchorBottom | AnchorLeft, kClear, 60, 0, onSelect, s))
    return false;
  s->list.rowAtlasSize = 128;
  const float rowRect[4] = {48.653f, 127.239f, 126.961f, 89.667f};  // stored upside down
  for (int i = 0; i < 4; ++i) s->list.rowRect[i] = rowRect[i];
  std::snprintf(s->list.rowAtlas, sizeof(s->list.rowAtlas), "%s", hxUIIcon2Atlas);
  // Adds the three rows in kChoices order, so row i is choice i.
  for (const Choice& choice : kChoices)
    if (!addChoice(s, context, lang, choice.caption, choice.description)) return false;
  hxUIScrollList::select(&s->list, 0, false);
  s->built = 1;
  return true;
}

bool hxChapterStartScreen::addChoice(hxChapterStartScreen* s, hxUIContext* context, uint32_t language,
                                     const float captionPixels[4], const float descriptionPixels[4]) {
  char common[kPathBytes];
  if (!hxUIFormatLanguagePath(common, sizeof(common),
                              "action/UI/chapter_start/chapter_start_common_%s/chapter_start_common_%s.tex",
                              int32_t(language)))
    return false;
  // Each row is added to the list first; its position and button anchor the caption, and the
  // caption anchors the description.
  const hxUIScrollListAdded added = hxUIScrollList::addRow(&s->list, hxFourCC("item"));
  if (!added.row) return false;
  const float* c = captionPixels;
  const float* d = descriptionPixels;
  // Sized from the pixel rectangle. The first choice is 160 by 38, placed 50,10 from the row and
  // parented to the row's button.
  hxUIItem* caption = hxUIItemImage::create(context, hxFourCC("item"), {c[2] - c[0], c[3] - c[1]},
                                            hxUIAtlasUV(c[0], c[1], 1024), hxUIAtlasUV(c[2], c[3], 1024), kWhite, 5,
                                            common);
  if (!hxUIAdoptItem(context, s->list.layer, caption, {added.position.x + 50, added.position.y + 10},
                     added.row->button))
    return false;
  // Scaled to three quarters of its pixel size: 550 by 48 becomes 412.5 by 36. It is placed 250,15
  // from the row.
  hxUIItem* bar = hxUICreateProgressBar(context, hxFourCC("desc"), {0.75f * (d[2] - d[0]), 0.75f * (d[3] - d[1])},
                                        hxUIAtlasUV(d[0], d[1], 1024), hxUIAtlasUV(d[2], d[3], 1024), kWhite, 9,
                                        common);
  if (!hxUIAdoptItem(context, s->list.layer, bar, {added.position.x + 250, added.position.y + 15}, caption))
    return false;
  // Hidden until its row is selected.
  asBar(bar)->end = 0;
  // Both arrays grow together so an index into one also fits the other.
  if (!s->rowDescriptions.pushBack(asBar(bar)) || !s->rowReveal.pushBack(0u)) {
    hxLogStub("ui: the chapter-start screen's row arrays cannot grow");
    return false;
  }
  return true;
}

void hxChapterStartScreen::onSelect(hxUIScrollListRow*, int64_t index, void* user) {
  auto* s = static_cast<hxChapterStartScreen*>(user);
  // Only the selected row gets target 1 and every other row gets 0. A negative index leaves all
  // rows at 0.
  for (uint64_t i = 0; i < s->rowReveal.size; ++i) s->rowReveal[i] = int64_t(i) == index ? 1u : 0u;
  // The newly selected row's bar restarts from empty, so its description unrolls again.
  if (index >= 0 && uint64_t(index) < s->rowDescriptions.size) s->rowDescriptions[uint64_t(index)]->end = 0;
}

void hxChapterStartScreen::update(hxChapterStartScreen* s, const hxTimer* timer, const hxInputSystem* input) {
  if (!s->built) return;
  // Scaled time, so the game's time scale speeds up or slows down every animation here.
  const float dt = timer->scaledDtF32;

  // The buttons' states are last frame's: the group takes input further down.
  const bool confirmed = hxUIItemButton::isJustRelease(s->confirmIcon) ||
                         hxUIItemButton::isJustRelease(s->confirmCaption) ||
                         hxUIActionReleased(input, MenuActionConfirm);
  // Confirm acts only when a row is selected and its index is below hxChapterStartChoiceCount.
  if (confirmed && s->list.selected >= 0 && s->list.selected < hxChapterStartChoiceCount) {
    // By hxChapterStartChoice.
    const hxChapterStartChoiceFn choices[hxChapterStartChoiceCount] = {s->onStart, s->onUpgrade, s->onMainMenu};
    // A null callback is skipped, but the confirm sound below still plays.
    if (hxChapterStartChoiceFn choice = choices[s->list.selected]) choice(s->user, timer, input);
    playSound(s, s->confirmSound);
  }

  // The timers run in sequence: the description starts once the title reaches 0.85, and the list
  // starts once the description reaches 0.05.
  s->titleTime = hxUIApproach(s->titleTime, 1.0f, 1.5f, dt);
  if (s->titleTime >= 0.85f) s->descriptionTime = hxUIApproach(s->descriptionTime, 1.0f, 1.5f, dt);
  const float listBefore = s->listTime;
  if (s->descriptionTime >= 0.05f) s->listTime = hxUIApproach(s->listTime, 1.0f, 1.0f, dt);

  // The title moves from x -470 at time 0 to x 30 at time 1.
  hxUIItem::setScreenPosition(s->context, s->title, {500 * hxUISmoothstep(s->titleTime) - 470, 30});
  asBar(s->description)->end = hxUISmoothstep(s->descriptionTime);
  // Items are placed while the list timer moves, and also while it is still 0, so they start off
  // screen. At slide 0 the panel is at x -500 and the caption 150 lower, e.g. y 840. At slide 1
  // the panel is at x 0 and the caption at y 690. Once the timer rests at 1 they are left alone.
  if (s->listTime != listBefore || s->listTime <= 0.0f) {
    const float slide = hxUISmoothstep(s->listTime);
    hxUIItem::setScreenPosition(s->context, s->list.panel, {500 * slide - 500, 500});
    hxUIItem::setScreenPosition(s->context, s->confirmCaption,
                                {s->confirmCaptionPos.x, s->confirmCaptionPos.y + 150 * (1 - slide)});
  }
  // Row bars animate only after the list is fully in: the selected bar grows toward 1 and the
  // others shrink toward 0, at rate 4.
  if (s->listTime >= 1.0f)
    for (uint64_t i = 0; i < s->rowDescriptions.size && i < s->rowReveal.size; ++i)
      s->rowDescriptions[i]->end = hxUIApproach(s->rowDescriptions[i]->end, float(s->rowReveal[i]), 4.0f, dt);

  hxTintButtonPair(s->confirmIcon, s->confirmCaption);
  hxButtonPromptIcon::update(&s->prompt, input, dt);
  // Group input runs after the release checks above, which is why those checks see the previous
  // frame's state.
  hxUIGroup::handleInput(s->group, input, nullptr);
  hxUIScrollList::update(&s->list, timer, input);
}

void hxChapterStartScreen::playSound(hxChapterStartScreen* s, hxAudioSound* sound) {
  hxUIPlaySound(s->audio, s->soundTarget, sound);
}

void hxChapterStartScreen::buildVertices(hxChapterStartScreen* s, hxDynamicBuffer* buffer) {
  if (s->group)
    for (hxUILayer* layer : s->group->layers) hxUILayer::buildVertices(layer, buffer, s->context->fontManager);
  // The list's vertices are appended after the group's layers.
  hxUIScrollList::buildVertices(&s->list, buffer);
}

void hxChapterStartScreen::destroy(hxChapterStartScreen* s) {
  // The prompt is released before the group that owns its icon is destroyed.
  if (s->prompt.sprite) hxButtonPromptIcon::release(&s->prompt, nullptr, s->context->gfxEngine);
  s->prompt = {};
  if (s->audio && s->confirmSound) s->audio->releaseSound(s->confirmSound);
  s->confirmSound = nullptr;
  s->rowDescriptions.clear();
  s->rowReveal.clear();
  if (s->group) hxUIGroup::destroy(s->context, s->group);
  s->group = nullptr;
  s->layer = nullptr;
  s->title = s->description = s->confirmIcon = s->confirmCaption = nullptr;
  // The list is freed through its own row heap, not the heap passed to build.
  hxUIScrollList::destroy(&s->list, s->audio, s->list.rowHeap);
  s->built = 0;
}
