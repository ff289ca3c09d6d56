/*
 * Builds, animates and tears down the cut-scene pause menu, and the screen that holds it together
 * with the subtitle dialog and a pause button. The menu's build makes a veil, back and confirm
 * icon buttons with captions and prompts, then a scroll list of three rows, each with a caption
 * image and a description progress bar, and the two row arrays stay aligned with the list rows by
 * index. pauseChanged sets openTarget, and update eases openValue toward it, sliding the list,
 * back icon and confirm caption in along a smoothstep and unrolling only the selected row's
 * description once the menu is fully open. A back or confirm release goes to the owner's
 * callbacks, chosen by list.selected. destroy releases the prompts and sounds before the list and
 * the group.
 */
#include "action/ui/cutscene_screen.h"

#include <cmath>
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
constexpr float kClear[4] = {1, 1, 1, 0};
// Black with zero alpha; update writes openValue into the alpha, so the veil darkens in step with
// the open animation.
constexpr float kVeil[4] = {0, 0, 0, 0};
constexpr float kPauseButton[4] = {1, 1, 1, 0.3f};
constexpr float kPauseButtonPressed[4] = {0.3f, 0.3f, 0.3f, 0.3f};
// Size of every formatted atlas path buffer; the helpers pass it as the limit, so callers' arrays
// must be declared with it.
constexpr uint32_t kPathBytes = 260;

// Valid only for items made by the progress bar creators; every item in rowDescriptions is one.
hxUIItemProgressBar* asBar(hxUIItem* item) { return reinterpret_cast<hxUIItemProgressBar*>(item); }

// Captions and descriptions in 1/256 of the pause-menu atlas; row 2's description in pixels of
// the 1024-pixel caption atlas, stored a quarter turn.
constexpr float kCaptions[3][4] = {{0, 2, 118, 35}, {0, 81, 118, 124}, {0, 37, 118, 79}};
// Only rows 0 and 1 use these; row 2's description comes from kTurnedDescription through
// addRotatedChoice.
constexpr float kDescriptions[2][4] = {{0, 171, 256, 204}, {0, 128, 256, 170}};
constexpr float kTurnedDescription[4] = {662, 611, 704, 898};

// Fills out with the pause atlas path for the language; false means no path, which callers treat
// as a failed build.
bool pausePath(char* out, uint32_t language) {
  return hxUIFormatLanguagePath(out, kPathBytes, "action/UI/cutscene_pause_%s_1/cutscene_pause_%s_1.tex",
                                int32_t(language));
}
bool captionPath(char* out, uint32_t language) {
  return hxUIFormatLanguagePath(out, kPathBytes, "action/UI/upgrade_text_%s_1/upgrade_text_%s_1.tex",
                                int32_t(language));
}

// A click on either the icon or its caption counts as the same button.
bool released(hxUIItem* a, hxUIItem* b) { return hxUIItemButton::isJustRelease(a) || hxUIItemButton::isJustRelease(b); }

}  // namespace

// Corners are pixels of a 128-pixel atlas; null when the layer refuses the item.
hxUIItem* hxCutScenePauseMenu::makeIconButton(hxUIContext* context, hxUILayer* layer, uint32_t tag,
                                              hxUIPoint position, hxUIPoint size, hxUIPoint corner0,
                                              hxUIPoint corner1, uint32_t anchors) {
  hxUIItem* item = hxUICreateButton(context, tag, size, hxUIAtlasUV(corner0.x, corner0.y, 128),
                                    hxUIAtlasUV(corner1.x, corner1.y, 128), kWhite, kPressed, anchors, hxUIIcon2Atlas);
  return hxUIAdoptItem(context, layer, item, position, nullptr) ? item : nullptr;
}

bool hxCutScenePauseMenu::build(hxCutScenePauseMenu* m, hxHeap* heap, const hxInputSystem* input, hxGfxEngine* gfx,
                                hxAudioManager* audio, hxUIContext* context, int32_t language, void* user,
                                hxCutSceneChoiceFn onResume, hxCutSceneChoiceFn onSkip,
                                hxCutSceneChoiceFn onMainMenu) {
  const uint32_t lang = hxUINormaliseLanguage(language);
  // Cleared first so any early return leaves the menu inert: update returns at once while built is
  // 0.
  m->built = 0;
  m->onResume = onResume;
  m->onSkip = onSkip;
  m->onMainMenu = onMainMenu;
  m->user = user;
  // Starts closed; update does nothing until pauseChanged raises openTarget.
  m->openValue = m->openTarget = 0;
  m->context = context;
  m->audio = audio;
  m->soundTarget = nullptr;
  m->layer = hxUICreateGroupWithLayer(context, &m->group);
  m->confirmSound = audio ? hxUILoadSound(audio, "ui_confirm") : nullptr;
  m->pauseSound = audio ? hxUILoadSound(audio, "ui_pause") : nullptr;
  // The arrays are emptied and given the heap before anything can fail, so destroy can clear them
  // after a partial build.
  m->rowDescriptions.clear();
  m->rowDescriptions.heap = heap;
  m->rowReveal.clear();
  m->rowReveal.heap = heap;
  m->backPrompt = {};
  m->confirmPrompt = {};
  // Nulled so a failed build or destroy never sees items from an earlier build.
  m->veil = m->backIcon = m->confirmIcon = m->backCaption = m->confirmCaption = nullptr;
  char captions[kPathBytes];
  // Fails before any item exists, so nothing is left to undo but the group.
  if (!m->layer || !captionPath(captions, lang)) {
    hxLogStub("ui: the cut-scene pause menu cannot be built");
    return false;
  }
  // Non-zero languages move the confirm prompt 120 right, e.g. the caption from x 1128 to 1248.
  const float shift = lang == 0 ? 0.0f : 120.0f;

  // ok latches false: the lambda still hands the item to hxUIAdoptItem but returns null after any
  // earlier failure.
  bool ok = true;
  auto adopt = [&](hxUIItem* item, hxUIPoint at, hxUIItem* parent) -> hxUIItem* {
    ok = hxUIAdoptItem(context, m->layer, item, at, parent) && ok;
    return ok ? item : nullptr;
  };
  // Covers the whole design size; invisible until update raises its alpha.
  m->veil = adopt(hxUIItemImage::create(context, hxFourCC("bkGg"), context->designSize, hxUIAtlasUV(256, 256),
                                        hxUIAtlasUV(256, 256), kVeil, 15, hxUIIconAtlas),
                  {0, 0}, nullptr);
  // makeIconButton adopts the item itself, so only its null result feeds ok.
  m->backIcon = makeIconButton(context, m->layer, hxFourCC("back"), {10, 685}, {51, 51}, {59, 60}, {84, 85}, 6);
  ok = ok && m->backIcon;
  m->backCaption = adopt(hxUICreateButton(context, hxFourCC("bkTx"), {117, 40}, hxUIAtlasUV(173.25f, 1.5f),
                                          hxUIAtlasUV(202.5f, 11.5f), kWhite, kPressed, 6, captions),
                         {68, 690}, m->backIcon);
  // The prompt is set up only when the icon exists; destroy releases a prompt only when its sprite
  // is set.
  if (ok) hxButtonPromptIcon::init(&m->backPrompt, input, gfx, m->backIcon, nullptr, MenuControls, Input_MenuCancel);
  // Kept because update eases the caption from below the screen back to this point.
  m->confirmCaptionPos = {1128 + shift, 690};
  // Adopted with no parent and joined to the confirm icon only once that icon exists.
  m->confirmCaption = adopt(hxUICreateButton(context, hxFourCC("cfTx"), {197, 40}, hxUIAtlasUV(204.5f, 1.5f),
                                             hxUIAtlasUV(253.75f, 11.5f), kWhite, kPressed, 10, captions),
                            m->confirmCaptionPos, nullptr);
  if (ok) {
    m->confirmIcon =
        makeIconButton(context, m->layer, hxFourCC("cnfm"), {1070 + shift, 685}, {51, 51}, {84, 60}, {109, 85}, 10);
    ok = m->confirmIcon && hxUIItem::addChild(context, m->confirmCaption, m->confirmIcon);
  }
  if (!ok) {
    hxLogStub("ui: the cut-scene pause menu stopped at an item it could not make");
    return false;
  }
  // Reached only when every item was made.
  hxButtonPromptIcon::init(&m->confirmPrompt, input, gfx, m->confirmIcon, nullptr, MenuControls, Input_MenuConfirm);

  // The menu itself is the user pointer onSelect receives.
  if (!hxUIScrollList::build(&m->list, heap, audio, nullptr, context, {-20, 120}, {250, 200}, AnchorTop | AnchorLeft,
                             kClear, 60, 0, onSelect, m))
    return false;
  m->list.rowAtlasSize = 128;
  const float rowRect[4] = {48.653f, 127.239f, 126.961f, 89.667f};  // stored upside down
  for (int i = 0; i < 4; ++i) m->list.rowRect[i] = rowRect[i];
  std::snprintf(m->list.rowAtlas, sizeof(m->list.rowAtlas), "%s", hxUIIcon2Atlas);
  // Row order must match hxCutSceneChoice: resume, skip, then main menu, since update dispatches
  // on the selected row's index.
  for (int row = 0; row < 2; ++row)
    if (!addChoice(m, context, lang, kCaptions[row], kDescriptions[row])) return false;
  if (!addRotatedChoice(m, context, lang, kCaptions[2], kTurnedDescription)) return false;
  hxUIScrollList::select(&m->list, 0, false);
  // Set only after every row was added.
  m->built = 1;
  return true;
}

namespace {
// The row and its caption; the caption, or null (logged) when either cannot be made.
hxUIItem* addCaption(hxCutScenePauseMenu* m, hxUIContext* context, uint32_t language, const float c[4],
                     hxUIPoint* rowAt) {
  char atlas[kPathBytes];
  if (!pausePath(atlas, language)) return nullptr;
  // A null row means the list could not grow; the caption is then never made.
  const hxUIScrollListAdded added = hxUIScrollList::addRow(&m->list, hxFourCC("item"));
  if (!added.row) return nullptr;
  *rowAt = added.position;
  // Sized to the rectangle, e.g. {0, 81, 118, 124} gives 118 by 43.
  hxUIItem* caption = hxUIItemImage::create(context, hxFourCC("item"), {c[2] - c[0], c[3] - c[1]},
                                            hxUIAtlasUV(c[0], c[1]), hxUIAtlasUV(c[2], c[3]), kWhite,
                                            AnchorTop | AnchorLeft, atlas);
  // Placed 50 right and 13 down of the row, as a child of the row's button.
  if (!hxUIAdoptItem(context, m->list.layer, caption, {rowAt->x + 50, rowAt->y + 13}, added.row->button))
    return nullptr;
  return caption;
}

bool addDescription(hxCutScenePauseMenu* m, hxUIContext* context, hxUIItem* caption, hxUIPoint rowAt,
                    hxUIItem* bar, uint32_t direction) {
  // Placed 220 right and 10 down of the row, as a child of the caption.
  if (!hxUIAdoptItem(context, m->list.layer, bar, {rowAt.x + 220, rowAt.y + 10}, caption)) return false;
  // Starts rolled up; update unrolls it only for the revealed row.
  asBar(bar)->end = 0;
  asBar(bar)->direction = direction;
  // Both arrays grow once per row so index i matches list row i; if only the first push succeeds
  // the sizes differ, which update tolerates by looping to the smaller.
  if (!m->rowDescriptions.pushBack(asBar(bar)) || !m->rowReveal.pushBack(0u)) {
    hxLogStub("ui: the cut-scene pause menu's row arrays cannot grow");
    return false;
  }
  return true;
}
}  // namespace

bool hxCutScenePauseMenu::addChoice(hxCutScenePauseMenu* m, hxUIContext* context, uint32_t language,
                                    const float caption[4], const float d[4]) {
  hxUIPoint rowAt{};
  hxUIItem* item = addCaption(m, context, language, caption, &rowAt);
  char atlas[kPathBytes];
  if (!item || !pausePath(atlas, language)) return false;
  // e.g. {0, 171, 256, 204} gives a bar 256 wide and 33 high.
  hxUIItem* bar = hxUICreateProgressBar(context, hxFourCC("desc"), {d[2] - d[0], d[3] - d[1]}, hxUIAtlasUV(d[0], d[1]),
                                        hxUIAtlasUV(d[2], d[3]), kWhite, AnchorTop | AnchorRight, atlas);
  return addDescription(m, context, item, rowAt, bar, 1);
}

bool hxCutScenePauseMenu::addRotatedChoice(hxCutScenePauseMenu* m, hxUIContext* context, uint32_t language,
                                           const float caption[4], const float p[4]) {
  hxUIPoint rowAt{};
  hxUIItem* item = addCaption(m, context, language, caption, &rowAt);
  char atlas[kPathBytes];
  if (!item || !captionPath(atlas, language)) return false;
  // Width and height are swapped for the quarter turn: {662, 611, 704, 898} gives 287 wide by 42
  // high.
  hxUIItem* bar = hxUICreateTurnedProgressBar(context, hxFourCC("desc"), {p[3] - p[1], p[2] - p[0]},
                                              hxUIAtlasUV(p[0], p[1], 1024), hxUIAtlasUV(p[2], p[3], 1024), kWhite,
                                              AnchorTop | AnchorRight, atlas);
  return addDescription(m, context, item, rowAt, bar, 0);
}

void hxCutScenePauseMenu::onSelect(hxUIScrollListRow*, int64_t index, void* user) {
  auto* m = static_cast<hxCutScenePauseMenu*>(user);
  // Only the selected row is marked to unroll; the others roll back up in update.
  for (uint64_t i = 0; i < m->rowReveal.size; ++i) m->rowReveal[i] = int64_t(i) == index ? 1u : 0u;
  // The new selection restarts from rolled up; an index outside the rows (e.g. -1) clears every
  // flag and resets no bar.
  if (index >= 0 && uint64_t(index) < m->rowDescriptions.size) m->rowDescriptions[uint64_t(index)]->end = 0;
}

void hxCutScenePauseMenu::update(hxCutScenePauseMenu* m, const hxTimer* timer, const hxInputSystem* input) {
  // A menu closed and at rest takes no input and moves nothing.
  if (!m->built || (m->openValue == 0 && m->openTarget == 0)) return;
  const float dt = timer->scaledDtF32;
  const float before = m->openValue;
  m->openValue = hxUIApproach(m->openValue, m->openTarget, 4.0f, dt);
  m->veil->colour[3] = m->openValue;
  // Positions are recomputed only while openValue moves.
  if (m->openValue != before) {
    const float o = m->openValue;
    // Smoothstep of openValue: o = 0.5 gives s = 0.5, placing the list at x -410; s = 1 gives x
    // -20 and back icon y 685, matching their build positions, while s = 0 gives x -800 and y
    // 1100, off screen.
    const float s = (3 - 2 * o) * o * o;
    hxUIItem::setScreenPosition(m->context, m->list.panel, {780 * s - 800, 120});
    hxUIItem::setScreenPosition(m->context, m->backIcon, {10, 1100 - 415 * s});
    hxUIItem::setScreenPosition(m->context, m->confirmCaption,
                                {m->confirmCaptionPos.x, 1100 - (1100 - m->confirmCaptionPos.y) * s});
  }
  // Descriptions animate only when fully open, unrolling at rate 4 and rolling up at rate 3.
  if (m->openValue >= 1.0f)
    for (uint64_t i = 0; i < m->rowDescriptions.size && i < m->rowReveal.size; ++i) {
      hxUIItemProgressBar* bar = m->rowDescriptions[i];
      const float goal = float(m->rowReveal[i]);
      bar->end = hxUIApproach(bar->end, goal, bar->end < goal ? 4.0f : 3.0f, dt);
    }
  hxTintButtonPair(m->backIcon, m->backCaption);
  hxTintButtonPair(m->confirmIcon, m->confirmCaption);
  hxButtonPromptIcon::update(&m->backPrompt, input, dt);
  hxButtonPromptIcon::update(&m->confirmPrompt, input, dt);
  hxUIGroup::handleInput(m->group, input, nullptr);
  hxUIScrollList::update(&m->list, timer, input);

  // Back, or the cancel action, resumes the same way as choosing the resume row.
  if (released(m->backIcon, m->backCaption) || hxUIActionReleased(input, MenuActionCancel))
    if (m->onResume) m->onResume(m->user);
  // Resume plays no confirm sound; skip and main menu play it even when their callback is null.
  if (released(m->confirmIcon, m->confirmCaption) || hxUIActionReleased(input, MenuActionConfirm)) {
    switch (m->list.selected) {
      case CutSceneChoiceResume:
        if (m->onResume) m->onResume(m->user);
        break;
      case CutSceneChoiceSkip:
      case CutSceneChoiceMainMenu:
        if (hxCutSceneChoiceFn choice = m->list.selected == CutSceneChoiceSkip ? m->onSkip : m->onMainMenu)
          choice(m->user);
        playSound(m, m->confirmSound);
        break;
      default:
        break;
    }
  }
}

void hxCutScenePauseMenu::playSound(hxCutScenePauseMenu* m, hxAudioSound* sound) {
  hxUIPlaySound(m->audio, m->soundTarget, sound);
}

// Safe to call after a partial build: every release checks what exists and every field is reset.
void hxCutScenePauseMenu::destroy(hxCutScenePauseMenu* m) {
  hxGfxEngine* gfx = m->context ? m->context->gfxEngine : nullptr;
  // A prompt's sprite is set only when build reached its init.
  if (m->backPrompt.sprite) hxButtonPromptIcon::release(&m->backPrompt, nullptr, gfx);
  if (m->confirmPrompt.sprite) hxButtonPromptIcon::release(&m->confirmPrompt, nullptr, gfx);
  m->backPrompt = {};
  m->confirmPrompt = {};
  for (hxAudioSound** sound : {&m->confirmSound, &m->pauseSound}) {
    if (m->audio && *sound) m->audio->releaseSound(*sound);
    *sound = nullptr;
  }
  // The list is destroyed with its own row heap.
  hxUIScrollList::destroy(&m->list, m->audio, m->list.rowHeap);
  if (m->group) hxUIGroup::destroy(m->context, m->group);
  m->group = nullptr;
  m->layer = nullptr;
  m->veil = m->backIcon = m->confirmIcon = m->backCaption = m->confirmCaption = nullptr;
  m->rowDescriptions.clear();
  m->rowReveal.clear();
  m->built = 0;
}

bool hxCutSceneScreen::build(hxCutSceneScreen* s, hxHeap* heap, const hxInputSystem* input, hxGfxEngine* gfx,
                             hxAudioManager* audio, hxUIContext* context, int32_t language, void* user,
                             hxCutSceneChoiceFn onResume, hxCutSceneChoiceFn onSkip, hxCutSceneChoiceFn onMainMenu) {
  s->context = context;
  s->group = nullptr;
  s->pauseButton = nullptr;
  // Each part is built even when an earlier one failed; ok only gathers the results.
  bool ok = hxHudDialog::build(&s->dialog, heap, input, gfx, audio, context, language);
  ok = hxCutScenePauseMenu::build(&s->pauseMenu, heap, input, gfx, audio, context, language, user, onResume, onSkip,
                                  onMainMenu) &&
       ok;
  // The pause button lives in a group of its own, apart from the menu's.
  hxUILayer* layer = hxUICreateGroupWithLayer(context, &s->group);
  if (layer) {
    hxUIItem* button = hxUIItemImageButton::create(context, hxFourCC("BT_P"), {64, 64}, hxUIAtlasUV(102, 176),
                                                   hxUIAtlasUV(132, 206), hxUIAtlasUV(102, 144),
                                                   hxUIAtlasUV(132, 174), kPauseButton, kPauseButtonPressed);
    if (hxUIAdoptItem(context, layer, button, {1255, 12}, nullptr)) s->pauseButton = button;
  }
  if (!s->pauseButton) hxLogStub("ui: the cut-scene screen's pause button cannot be made");
  return ok && s->pauseButton;
}

void hxCutSceneScreen::pauseChanged(hxCutSceneScreen* s, uint32_t paused) {
  hxCutScenePauseMenu* m = &s->pauseMenu;
  if (s->pauseButton) hxUIItemImageButton::setPressed(s->pauseButton, paused);
  const bool opening = paused != 0;
  // The sound plays only when the menu is at rest at the end it leaves; reversing mid-animation is
  // silent.
  if ((opening && m->openValue == 0) || (!opening && m->openValue == 1))
    hxCutScenePauseMenu::playSound(m, m->pauseSound);
  // Descriptions restart rolled up only when opening from fully closed.
  if (opening && m->openValue == 0)
    for (uint64_t i = 0; i < m->rowDescriptions.size; ++i) m->rowDescriptions[i]->end = 0;
  m->openTarget = opening ? 1.0f : 0.0f;
}

void hxCutSceneScreen::destroy(hxCutSceneScreen* s, hxGfxEngine* gfx, hxAudioManager* audio) {
  // The screen's group goes first, then the dialog (only with a context) and the menu.
  if (s->group) hxUIGroup::destroy(s->context, s->group);
  s->group = nullptr;
  s->pauseButton = nullptr;
  if (s->context) hxHudDialog::destroy(&s->dialog, nullptr, gfx, audio, s->context);
  hxCutScenePauseMenu::destroy(&s->pauseMenu);
}
