/*
 * Helpers that every game screen shares: building language-dependent paths, loading UI sounds and
 * playing them once at the listener, setting alpha and input over item trees, adding items to
 * layers, tinting button pairs, detecting pad releases, creating turned sprites, progress bars and
 * buttons, and easing steps. Apart from the inset record and the constant tables, the functions
 * keep no state of their own. A screen usually creates an item with one of the factories and hands
 * it to hxUIAdoptItem. Each frame it then reads input with hxUIActionReleased and fades or tints
 * its items. hxUIPlaySound relies on hxUIStartEmitterAtListener to destroy the emitter when the
 * target refuses it, so the caller never owns an emitter.
 */
#include "action/ui/screen_common.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/audio/audio_emitter_set.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/input_system.h"
#include "engine/core/log.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

// A single writable record that every screen reads, so a change made by one screen is seen by all
// of them.
hxUIEdgeInsets hxUIInsets = {0, 0, 0, 0};

const char* const hxUIIconAtlas = "action/UI/hud_icon/hud_icon.tex";
const char* const hxUIIcon2Atlas = "action/UI/hud_icon2/hud_icon2.tex";

namespace {
// Indexed by a normalised language, so the array must hold exactly hxUILanguageCount codes; adding
// a language means extending both.
const char* const kLanguageCodes[hxUILanguageCount] = {"en", "ch", "ca"};
}

uint32_t hxUINormaliseLanguage(int32_t language) {
  // The signed check rejects negative values before the unsigned cast; for example, -1 and 3 both
  // fall through to index 0.
  if (language >= 0 && language < int32_t(hxUILanguageCount)) return uint32_t(language);
  hxLogStub("ui: language %d out of range, English used", language);
  return 0;
}

bool hxUIFormatLanguagePath(char* out, uint64_t capacity, const char* pattern, int32_t language) {
  // With no room even for the terminator nothing can be written, so out is left as it was.
  if (capacity == 0) return false;
  // Cleared first so that out is a valid empty string on any later failure.
  out[0] = 0;
  if (language < 0 || language >= int32_t(hxUILanguageCount)) {
    hxLogStub("ui: language %d out of range for \"%s\", English used", language, pattern);
    language = 0;
  }
  const char* code = kLanguageCodes[language];
  uint64_t at = 0;
  for (const char* p = pattern; *p; ++p) {
    // Only the two-character pair %s is replaced; any other % is copied as is, and a % at the end
    // only reads the terminator as p[1].
    if (p[0] == '%' && p[1] == 's') {
      for (const char* c = code; *c; ++c) {
        // at + 1 keeps a byte for the terminator: with capacity 8, the pattern "a/%s.txt" and
        // English, the result "a/en.txt" needs 9 bytes, so the last character fails.
        if (at + 1 >= capacity) goto tooLong;
        out[at++] = *c;
      }
      // Steps over the 's' of the pair; the loop increment then moves past it.
      ++p;
    } else {
      if (at + 1 >= capacity) goto tooLong;
      out[at++] = *p;
    }
  }
  out[at] = 0;
  return true;
tooLong:
  // A partial result is discarded, so callers never see a truncated path.
  out[0] = 0;
  hxLogStub("ui: path of \"%s\" longer than %llu bytes", pattern, (unsigned long long)capacity);
  return false;
}

const hxAudioSoundParams hxUISoundParams = {100.0f, 6.2831855f, 6.2831855f, 0};

hxAudioSound* hxUILoadSound(hxAudioManager* manager, const char* name) {
  if (!manager) {
    hxLogStub("ui: sound \"%s\" not loaded: no audio manager", name);
    return nullptr;
  }
  char path[256];
  // The name appears twice, as folder and as file name, plus 25 fixed characters, so a name longer
  // than 115 characters no longer fits the 256 bytes. snprintf reports the untruncated length,
  // which the check below compares.
  const int n = std::snprintf(path, sizeof(path), "action/audio/sfx/ui/%s/%s.ado", name, name);
  if (n < 0 || n >= int(sizeof(path))) {
    hxLogStub("ui: sound name \"%s\" too long", name);
    return nullptr;
  }
  return manager->loadSound(path, hxUISoundParams);
}

bool hxUIStartEmitterAtListener(hxAudioManager* manager, hxAudioEmitterSet* target, hxAudioEmitter* emitter) {
  // Builds an identity matrix whose fourth row holds the listener position, placing the sound on
  // the listener.
  std::memset(emitter->transform, 0, sizeof(emitter->transform));
  for (int i = 0; i < 3; ++i) {
    emitter->transform[i][i] = 1.0f;
    emitter->transform[3][i] = target->listenerPosition[i];
  }
  emitter->transform[3][3] = 1.0f;
  // On refusal the emitter is destroyed here, so the caller must not use it after a false return.
  if (!target->add(emitter)) {
    manager->removeAndDestroyEmitter(emitter);
    return false;
  }
  // Enabled only after the target has taken it.
  emitter->enabled = 1;
  return true;
}

bool hxUIPlaySound(hxAudioManager* manager, hxAudioEmitterSet* target, hxAudioSound* sound) {
  if (!target || !sound || !manager) {
    // Names the first missing argument, checked in the order target, sound, manager.
    hxLogStub("ui: sound not played: no %s", !target ? "sound target" : !sound ? "sound" : "audio manager");
    return false;
  }
  hxAudioEmitter* emitter = manager->spawnEmitter(sound, 1, hxAudioEmitterTransientMask, 0x8000);
  if (!emitter) {
    hxLogStub("ui: sound not played: emitter refused");
    return false;
  }
  // No cleanup is needed here: hxUIStartEmitterAtListener has already destroyed the emitter.
  if (!hxUIStartEmitterAtListener(manager, target, emitter)) {
    hxLogStub("ui: sound not played: the target cannot take its emitter");
    return false;
  }
  return true;
}

// Recursive, so the call depth equals the tree depth. Only channel 3 changes, so the shade that
// hxTintButtonPair writes into channels 0 to 2 is kept.
void hxUISetTreeAlpha(hxUIItem* item, float alpha) {
  item->colour[3] = alpha;
  for (uint64_t i = 0; i < item->children.size; ++i) hxUISetTreeAlpha(item->children.data[i], alpha);
}

// The same pre-order walk as hxUISetTreeAlpha; each item's flag is overwritten, not combined.
void hxUISetTreeInput(hxUIItem* item, uint32_t flag) {
  item->inputFlag = flag;
  for (uint64_t i = 0; i < item->children.size; ++i) hxUISetTreeInput(item->children.data[i], flag);
}

hxUILayer* hxUICreateGroupWithLayer(hxUIContext* context, hxUIGroup** group) {
  *group = hxUIGroup::create(context);
  // A layer is attempted only when the group exists. If addLayer fails, the group stays in *group
  // and the caller still owns it.
  return *group ? hxUIGroup::addLayer(context, *group) : nullptr;
}

bool hxUIAdoptItem(hxUIContext* context, hxUILayer* layer, hxUIItem* item, hxUIPoint at, hxUIItem* parent) {
  // When the item exists but the layer is null or full, the item is destroyed here because nothing
  // else owns it; a null item is only logged.
  if (!item || !layer || !layer->items.pushBack(item)) {
    if (item) hxUIItem::destroy(context, context->gfxEngine, item);
    hxLogStub("ui: a screen item %s", item ? "has no room in its layer" : "could not be made");
    return false;
  }
  hxUIItem::setScreenPosition(context, item, at);
  if (parent) hxUIItem::addChild(context, parent, item);
  return true;
}

namespace {
// Only the button kinds have a down state; a caption of the pair is never down itself.
bool buttonDown(const hxUIItem* item) {
  // isDown is called only after the table check passes, so it never sees an item of another kind.
  const bool button = item->table == &hxUIItemButtonTable || item->table == &hxUIItemImageButtonTable;
  return button && hxUIItemButton::isDown(item);
}
}  // namespace

void hxTintButtonPair(hxUIItem* a, hxUIItem* b) {
  // For example, a caption paired with a pressed button turns 0.3 grey together with the button.
  const float shade = (buttonDown(a) || buttonDown(b)) ? 0.3f : 1.0f;
  // a's alpha is read before the loop writes, so b takes a's current fade level.
  const float alpha = a->colour[3];
  for (hxUIItem* it : {a, b}) {
    it->colour[0] = it->colour[1] = it->colour[2] = shade;
    it->colour[3] = alpha;
  }
}

bool hxUIActionReleased(const hxInputSystem* input, uint32_t action) {
  // action must be below 32 to select a bit; the hxUIMenuAction values 0 to 6 are.
  const uint32_t bit = 1u << action;
  const hxInputPadActions& pad = input->padActions[0];
  // True only on the frame the bit changes from set to clear, so a held action fires once, on
  // release.
  return (pad.previousDigital & bit) && !(pad.digital & bit);
}

namespace {
hxUIItem* createTurned(hxUIContext* context, const hxUIItemTable* table, uint64_t bytes, uint32_t tag, hxUIPoint size,
                       hxUIPoint uvMin, hxUIPoint uvMax, const float colour[4], uint32_t anchors,
                       const char* textureName) {
  hxUIItem* item = hxUIItem::allocate(context, table, bytes);
  if (!item) return nullptr;
  // The corners are in the order top-left, top-right, bottom-left, bottom-right. Giving the
  // top-left v from uvMax turns the texture a quarter turn against the quad.
  const hxUIPoint corners[4] = {{uvMin.x, uvMax.y}, {uvMin.x, uvMin.y}, {uvMax.x, uvMax.y}, {uvMax.x, uvMin.y}};
  // initKind is cast to the image init signature, so every table passed in must accept that
  // argument layout.
  reinterpret_cast<hxUIItemImage::InitFn>(table->initKind)(item, context, context->gfxEngine, tag, size, corners,
                                                           colour, anchors, textureName);
  hxUIItem::finishCreate(context, item);
  return item;
}
}  // namespace

hxUIItem* hxUICreateTurnedSprite(hxUIContext* context, uint32_t tag, hxUIPoint atlasSize, hxUIPoint uvMin,
                                 hxUIPoint uvMax, const float colour[4], uint32_t anchors, const char* textureName) {
  // Width and height are swapped because the atlas stores the image turned: a rectangle 40 wide
  // and 100 tall in the atlas shows 100 wide and 40 tall.
  return createTurned(context, &hxUIItemImageTable, sizeof(hxUIItemImage), tag, {atlasSize.y, atlasSize.x}, uvMin,
                      uvMax, colour, anchors, textureName);
}

hxUIItem* hxUICreateTurnedProgressBar(hxUIContext* context, uint32_t tag, hxUIPoint size, hxUIPoint uvMin,
                                      hxUIPoint uvMax, const float colour[4], uint32_t anchors,
                                      const char* textureName) {
  // Unlike the sprite, size is passed unswapped, because the caller already gives the on-screen
  // size.
  return createTurned(context, &hxUIItemProgressBarTable, sizeof(hxUIItemProgressBar), tag, size, uvMin, uvMax, colour,
                      anchors, textureName);
}

float hxUIApproach(float value, float target, float rate, float dt) {
  // Clamped at target so that a large rate × dt never overshoots: value 0.9, target 1, rate 2 and
  // dt 0.1 give 1, not 1.1.
  if (value < target) return std::fmin(value + rate * dt, target);
  if (value > target) return std::fmax(value - rate * dt, target);
  return value;
}

// Not clamped: inputs outside 0..1 give results outside 0..1. For example, 0.25 gives 0.15625 and
// 0.5 gives 0.5.
float hxUISmoothstep(float x) { return x * x * (3.0f - 2.0f * x); }

namespace {
// A is 0.765625, where the corner cell starts; B is 1, where it ends.
constexpr float A = 196.0f / 256.0f, B = 1.0f;
}
// The edge quads hold one coordinate at B and stretch a single line of the cell; the centre quad
// samples only the point (B, B).
const hxUIPoint hxUIFrameCorners[36] = {
    {A, A}, {B, A}, {A, B}, {B, B},  // top-left
    {A, B}, {A, A}, {B, B}, {B, A},  // top-right
    {A, B}, {B, B}, {A, A}, {B, A},  // bottom-left
    {B, B}, {B, A}, {A, B}, {A, A},  // bottom-right
    {B, A}, {B, A}, {B, B}, {B, B},  // top edge
    {B, B}, {B, B}, {B, A}, {B, A},  // bottom edge
    {B, A}, {B, B}, {B, A}, {B, B},  // left edge
    {B, B}, {B, A}, {B, B}, {B, A},  // right edge
    {B, B}, {B, B}, {B, B}, {B, B},  // centre
};

hxUIItem* hxUICreateProgressBar(hxUIContext* context, uint32_t tag, hxUIPoint size, hxUIPoint uvMin, hxUIPoint uvMax,
                                const float colour[4], uint32_t anchors, const char* textureName) {
  hxUIItem* item = hxUIItem::allocate(context, &hxUIItemProgressBarTable, sizeof(hxUIItemProgressBar));
  if (!item) return nullptr;
  // Uses the table's initRect entry with a plain uv rectangle, whereas the turned bar uses
  // initKind with four explicit corners.
  reinterpret_cast<hxUIItemImage::InitRectFn>(hxUIItemProgressBarTable.initRect)(
      item, context, context->gfxEngine, tag, size, uvMin, uvMax, colour, anchors, textureName);
  hxUIItem::finishCreate(context, item);
  return item;
}

hxUIItem* hxUICreateButton(hxUIContext* context, uint32_t tag, hxUIPoint size, hxUIPoint uvMin, hxUIPoint uvMax,
                           const float colour[4], const float pressedColour[4], uint32_t anchors,
                           const char* textureName) {
  hxUIItem* item = hxUIItem::allocate(context, &hxUIItemButtonTable, sizeof(hxUIItemButton));
  if (!item) return nullptr;
  hxUIItemButton::initRect(item, context, context->gfxEngine, tag, size, uvMin, uvMax, colour, pressedColour, anchors,
                           textureName);
  hxUIItem::finishCreate(context, item);
  return item;
}
