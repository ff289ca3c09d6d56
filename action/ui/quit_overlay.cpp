/*
 * Builds the quit question's items into one group and turns each frame's input into at most one of
 * the owner's two callbacks. build adopts every item in order through a lambda that stops making
 * items after the first failure, and marks the overlay built only when all were made. update
 * gathers releases from buttons, captions and menu actions, calls the owner, then tints the pairs,
 * lets held buttons move the selection and shows it through the two buttons' alpha.
 */
#include "action/ui/quit_overlay.h"

#include "action/ui/screen_common.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {

constexpr float kWhite[4] = {1, 1, 1, 1};
constexpr float kBackdrop[4] = {0, 0, 0, 0.75f};
constexpr float kPanel[4] = {0.35f, 0.35f, 0.35f, 1};
constexpr float kRow[4] = {0.5f, 0.5f, 0.5f, 1};
constexpr float kRowPressed[4] = {0.2f, 0.2f, 0.2f, 0.35f};
constexpr float kCaptionPressed[4] = {0.3f, 0.3f, 0.3f, 0.35f};
constexpr uint32_t kCentred = AnchorCenterX | AnchorCenterY;
constexpr uint32_t kPathBytes = 260;
const char* const kRowAtlas = "action/UI/upgrade/upgrade.tex";
// The scroll list's row sprite, in normalised coordinates of the row atlas.
constexpr hxUIPoint kRowMin = {0, 0.005859375f}, kRowMax = {1, 0.123046875f};

// Either member of a caption-and-button pair counts, so a click on the caption acts like one on
// its button.
bool released(const hxUIItem* a, const hxUIItem* b) {
  return hxUIItemButton::isJustRelease(a) || hxUIItemButton::isJustRelease(b);
}
bool down(const hxUIItem* a, const hxUIItem* b) { return hxUIItemButton::isDown(a) || hxUIItemButton::isDown(b); }

}  // namespace

bool hxQuitOverlay::build(hxQuitOverlay* o, hxUIContext* context, int32_t language, hxQuitOverlayFn onConfirm,
                          hxQuitOverlayFn onCancel, void* user) {
  o->built = 0;
  o->context = context;
  o->onConfirm = onConfirm;
  o->onCancel = onCancel;
  o->user = user;
  o->selection = 0;
  o->confirmCaption = o->confirmButton = o->cancelCaption = o->cancelButton = nullptr;
  o->layer = hxUICreateGroupWithLayer(context, &o->group);
  char atlas[kPathBytes];
  // No item is made without both the layer and the language's atlas path.
  if (!o->layer || !hxUIFormatLanguagePath(atlas, sizeof(atlas), "action/UI/quit_%s/quit_%s.tex", language)) {
    hxLogStub("ui: the quit overlay cannot be built");
    return false;
  }

  bool ok = true;
  // Once ok is false every later call returns null, and the ok ? create : nullptr tests skip
  // making the remaining items, so a failure stops the build at that item.
  auto adopt = [&](hxUIItem* item, hxUIPoint at, hxUIItem* parent) -> hxUIItem* {
    ok = ok && hxUIAdoptItem(context, o->layer, item, at, parent);
    return ok ? item : nullptr;
  };
  // The backdrop spans the whole design size, tinted 75% black over a single atlas point.
  adopt(hxUIItemImage::create(context, hxFourCC("bkGg"), context->designSize, hxUIAtlasUV(256, 256),
                              hxUIAtlasUV(256, 256), kBackdrop, 15, hxUIIconAtlas),
        {0, 0}, nullptr);
  hxUIItem* panel = adopt(ok ? hxUIItemPanel::create(context, hxFourCC("BkGd"), {700, 275}, hxUIFrameCornerSize,
                                                     hxUIFrameCorners, kPanel, kCentred)
                             : nullptr,
                          {317, 237.5f}, nullptr);
  adopt(ok ? hxUIItemImage::create(context, hxFourCC("quit"), {256, 42}, hxUIAtlasUV(0, 0), hxUIAtlasUV(256, 42),
                                   kWhite, kCentred, atlas)
           : nullptr,
        {550, 310}, panel);
  o->cancelButton = adopt(
      ok ? hxUICreateButton(context, hxFourCC("item"), {200, 70}, kRowMin, kRowMax, kRow, kRowPressed, kCentred, kRowAtlas)
         : nullptr,
      {415, 395}, panel);
  // Both row buttons use the same sprite; only their positions tell cancel (left) from confirm
  // (right).
  o->confirmButton = adopt(
      ok ? hxUICreateButton(context, hxFourCC("item"), {200, 70}, kRowMin, kRowMax, kRow, kRowPressed, kCentred, kRowAtlas)
         : nullptr,
      {720, 395}, panel);
  // The cancel caption is anchored to the bottom left unlike everything else of the overlay.
  o->cancelCaption = adopt(ok ? hxUICreateButton(context, hxFourCC("bkTx"), {100, 36}, hxUIAtlasUV(0, 106),
                                                 hxUIAtlasUV(100, 142), kWhite, kCaptionPressed,
                                                 AnchorBottom | AnchorLeft, atlas)
                              : nullptr,
                           {488, 410}, o->cancelButton);
  o->confirmCaption = adopt(ok ? hxUICreateButton(context, hxFourCC("cfTx"), {100, 36}, hxUIAtlasUV(0, 53),
                                                  hxUIAtlasUV(100, 89), kWhite, kCaptionPressed, kCentred, atlas)
                               : nullptr,
                            {778, 410}, o->confirmButton);
  // built stays 0, so update does nothing; the items made so far stay in the group for destroy.
  if (!ok) {
    hxLogStub("ui: the quit overlay stopped at an item it could not make");
    return false;
  }
  o->built = 1;
  return true;
}

void hxQuitOverlay::update(hxQuitOverlay* o, const hxTimer*, const hxInputSystem* input) {
  // The rest reads all four item pointers, so it needs a complete build.
  if (!o->built) return;
  bool confirm = released(o->confirmCaption, o->confirmButton);
  bool cancel = released(o->cancelCaption, o->cancelButton) || hxUIActionReleased(input, MenuActionCancel);
  if (hxUIActionReleased(input, MenuActionLeft)) o->selection = 0;
  if (hxUIActionReleased(input, MenuActionRight)) o->selection = 1;
  // MenuConfirm answers for the selected button: selection 1 confirms, 0 cancels.
  if (hxUIActionReleased(input, MenuActionConfirm)) (o->selection == 1 ? confirm : cancel) = true;
  // Cancel wins when both are pending and onCancel is set; an answer with no function is dropped.
  if (cancel && o->onCancel)
    o->onCancel(o->user);
  else if (confirm && o->onConfirm)
    o->onConfirm(o->user);

  // Each caption leads its pair, so both captions keep their alpha while the buttons light up.
  hxTintButtonPair(o->confirmCaption, o->confirmButton);
  // A held button or caption moves the selection only after the answers are taken, so it changes
  // the highlight at once but acts only on release.
  if (down(o->confirmCaption, o->confirmButton)) o->selection = 1;
  hxTintButtonPair(o->cancelCaption, o->cancelButton);
  if (down(o->cancelCaption, o->cancelButton)) o->selection = 0;
  hxUIGroup::handleInput(o->group, input, nullptr);
  // The selected button is drawn opaque and the other fully transparent, written after the group's
  // input so it holds for this frame.
  o->confirmButton->colour[3] = o->selection == 1 ? 1.0f : 0.0f;
  o->cancelButton->colour[3] = o->selection == 1 ? 0.0f : 1.0f;
}

void hxQuitOverlay::buildVertices(hxQuitOverlay* o, hxDynamicBuffer* buffer) {
  if (!o->group) return;
  for (hxUILayer* layer : o->group->layers) hxUILayer::buildVertices(layer, buffer, o->context->fontManager);
}

void hxQuitOverlay::render(hxQuitOverlay* o, hxGfxRenderLayer* renderLayer) {
  if (o->group) hxUIGroup::render(o->group, renderLayer);
}

void hxQuitOverlay::resize(hxQuitOverlay* o, float width, float height) {
  if (o->group) hxUIGroup::resize(o->group, width, height);
}

void hxQuitOverlay::destroy(hxQuitOverlay* o) {
  // The group's destruction takes its items with it; pointers and built are cleared so a later
  // build starts fresh.
  if (o->group) hxUIGroup::destroy(o->context, o->group);
  o->group = nullptr;
  o->layer = nullptr;
  o->confirmCaption = o->confirmButton = o->cancelCaption = o->cancelButton = nullptr;
  o->built = 0;
}
