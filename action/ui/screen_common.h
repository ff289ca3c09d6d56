// What every game screen shares: the edge insets, the language index and the caption atlas
// paths it picks, the UI sound parameters and the one-shot play into a sound target, the tree
// operations on alpha and input, the press tint of a button pair, the menu actions that act on
// release, the turned sprite, the approach step and the nine-slice frame table. Plain functions
// on the caller's records, used on the thread that runs the game update.
#pragma once
#include <cstdint>

#include "engine/audio/audio_records.h"
#include "engine/ui/ui_item.h"

struct hxAudioEmitterSet;
struct hxAudioManager;
struct hxAudioSound;
struct hxUIGroup;
struct hxUILayer;

// Offsets from the screen's edges in design units; zero unless a test sets them.
struct hxUIEdgeInsets {
  float top, bottom, left, right;
};
extern hxUIEdgeInsets hxUIInsets;

constexpr uint32_t hxUILanguageCount = 3;  // 0 en, 1 ch, 2 ca
// The index a screen uses for its paths, shifts and offsets: anything outside 0..2 becomes 0
// (logged), so no table of three is read past its end.
uint32_t hxUINormaliseLanguage(int32_t language);
// The pattern with every "%s" replaced by the language code ("en", "ch", "ca"), into out
// (capacity bytes, terminated). A language outside 0..2 gives the English path (logged). False
// (logged, out empty) when the result does not fit.
bool hxUIFormatLanguagePath(char* out, uint64_t capacity, const char* pattern, int32_t language);

// Distance scale 100, no cone, no loop.
extern const hxAudioSoundParams hxUISoundParams;
// Loads "action/audio/sfx/ui/NAME/NAME.ado" with hxUISoundParams; null (logged) when refused or
// without a manager.
hxAudioSound* hxUILoadSound(hxAudioManager* manager, const char* name);
// A spawned emitter placed at the target's listener, added to the target and enabled; destroyed
// (false) when the target cannot take it.
bool hxUIStartEmitterAtListener(hxAudioManager* manager, hxAudioEmitterSet* target, hxAudioEmitter* emitter);
// Plays the sound once at the target's listener position: a self-destroying emitter of submix
// group 1 and priority 0x8000, enabled, in the target. Nothing played (logged) for a null
// target or sound, a refused emitter, or a target that cannot take it (the emitter destroyed).
// True when the emitter is in the target.
bool hxUIPlaySound(hxAudioManager* manager, hxAudioEmitterSet* target, hxAudioSound* sound);

// The item, then each child subtree in child order.
void hxUISetTreeAlpha(hxUIItem* item, float alpha);
void hxUISetTreeInput(hxUIItem* item, uint32_t flag);

// A screen's group with its one layer: the group made into *group, the layer returned; null
// (the group too, when it could not be made) when either could not be made.
hxUILayer* hxUICreateGroupWithLayer(hxUIContext* context, hxUIGroup** group);

// A screen's build step for one item: appended to the layer (which then owns it), placed at the
// design point and, when a parent is given, made its child. False (logged) for a null item, or
// a layer that cannot take it (the item is then destroyed).
bool hxUIAdoptItem(hxUIContext* context, hxUILayer* layer, hxUIItem* item, hxUIPoint at, hxUIItem* parent);

// Both items dark (0.3, 0.3, 0.3) while either button is down, else white; both take a's alpha.
void hxTintButtonPair(hxUIItem* a, hxUIItem* b);

// The menu actions of pad 0's action words (bit = action).
enum hxUIMenuAction : uint32_t {
  MenuActionPause = 0,
  MenuActionUp = 1,
  MenuActionDown = 2,
  MenuActionLeft = 3,
  MenuActionRight = 4,
  MenuActionConfirm = 5,
  MenuActionCancel = 6,
};
// The action was down in pad 0's previous word and is up in its current one.
bool hxUIActionReleased(const hxInputSystem* input, uint32_t action);

// An image of a rectangle stored a quarter turn in its atlas: on screen (height, width) and the
// corners top-left, top-right, bottom-left, bottom-right = (uMin, vMax), (uMin, vMin), (uMax,
// vMax), (uMax, vMin). Design units; null (logged) when the heap is exhausted.
hxUIItem* hxUICreateTurnedSprite(hxUIContext* context, uint32_t tag, hxUIPoint atlasSize, hxUIPoint uvMin,
                                 hxUIPoint uvMax, const float colour[4], uint32_t anchors, const char* textureName);
// The same corners on a progress bar of the given on-screen size (start 0, end 1, direction 1:
// owners of a turned bar set direction 0 so the fill runs along its on-screen width).
hxUIItem* hxUICreateTurnedProgressBar(hxUIContext* context, uint32_t tag, hxUIPoint size, hxUIPoint uvMin,
                                      hxUIPoint uvMax, const float colour[4], uint32_t anchors,
                                      const char* textureName);

// value moved by rate x dt toward target, stopping on it, from either side.
float hxUIApproach(float value, float target, float rate, float dt);
// x^2 (3 - 2x).
float hxUISmoothstep(float x);

// The frame style's nine quads of four corners each, in the panel's quad order, over the corner
// cell (196,196)-(256,256) of the icon atlas, in normalised coordinates.
extern const hxUIPoint hxUIFrameCorners[36];
constexpr float hxUIFrameCornerSize = 38.0f;
extern const char* const hxUIIconAtlas;   // "action/UI/hud_icon/hud_icon.tex"
extern const char* const hxUIIcon2Atlas;  // "action/UI/hud_icon2/hud_icon2.tex"

// Atlas tables are written in fractions of the atlas side (1/256 unless a table says otherwise);
// this is the one place they become normalised coordinates.
constexpr hxUIPoint hxUIAtlasUV(float u, float v, float units = 256.0f) { return {u / units, v / units}; }

// Items of the kinds without a factory of their own, in design units, in no layer; null
// (logged) when the heap is exhausted. The bar fills from 0 to 1 along u.
hxUIItem* hxUICreateProgressBar(hxUIContext* context, uint32_t tag, hxUIPoint size, hxUIPoint uvMin, hxUIPoint uvMax,
                                const float colour[4], uint32_t anchors, const char* textureName);
hxUIItem* hxUICreateButton(hxUIContext* context, uint32_t tag, hxUIPoint size, hxUIPoint uvMin, hxUIPoint uvMax,
                           const float colour[4], const float pressedColour[4], uint32_t anchors,
                           const char* textureName);
