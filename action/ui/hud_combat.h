// hxHudCombat: the combat state's heads-up display. It holds every combat widget by value (the
// area and chapter results, the boss bar, the dialog box, the player bars, the soul counter and
// the pause menu) and adds its own: the companion's frame with her health bar, the hit counter
// that flies off when a combo ends, the soul-gain number, the pause button, and a touch cluster
// (stick, attack, jump, dodge and weapon buttons) that is built but never shown or active. One
// alpha fades the whole HUD in. The combat state builds it, drives it every frame, writes the
// public fields named below directly and hears it through one record of handlers with itself as
// user pointer. Groups and items on the UI context's heap; game update thread; no allocation per
// frame but a played sound's emitter.
#pragma once
#include <cstdint>

#include "action/ui/area_result.h"
#include "action/ui/boss_bar.h"
#include "action/ui/chapter_result.h"
#include "action/ui/dialog_box.h"
#include "action/ui/pause_menu.h"
#include "action/ui/player_bars.h"
#include "action/ui/soul_counter.h"

struct hxPlayerProgress;

// The combat state's side of the HUD, each called with the user pointer given at build.
struct hxHudCombatHandlers {
  void (*onDialogOpened)(void* user);
  void (*onDialogClosed)(void* user);
  hxHudPauseMenuCallbacks pauseMenu;
  void (*onAreaResultClosed)(void* user);              // the area panel has faded out
  void (*onAreaSoulsCounted)(void* user, int32_t n);  // the area panel has counted n souls up
};

// The most groups one frame draws: the HUD's seven and the pause menu's four.
constexpr uint32_t hxHudCombatMaxGroups = 11;

struct hxHudCombat {
  hxHudAreaResult areaResult{};
  hxHudChapterResult chapterResult{};
  hxHudBossBar bossBar{};
  hxHudDialog dialog{};
  hxHudPlayerBars playerBars{};
  hxHudSoulCounter soulCounter{};
  hxHudPauseMenu pauseMenu;
  hxUIContext* context = nullptr;
  hxUIGroup* mainGroup = nullptr;         // the touch cluster, the companion, the counters
  hxUIGroup* pauseButtonGroup = nullptr;  // the pause button, and the soul number through it
  hxUILayer* mainLayer = nullptr;
  hxUILayer* pauseButtonLayer = nullptr;
  float hudAlpha = 0, hudAlphaTarget = 0;
  float touchFactor = 0, touchFactorTarget = 0;
  hxUIItem* chr02Frame = nullptr;  // "HMc2", hung from the player bars' frame
  hxUIItem* chr02IconB = nullptr;  // kept at alpha 0
  hxUIItem* chr02IconA = nullptr;  // shown while the hold-hand button is not
  hxUIItemProgressBar* chr02HpBar = nullptr;
  hxUIItemProgressBar* chr02DamageBar = nullptr;
  uint32_t showHoldHandButton = 0;  // written by the combat state
  uint32_t chr02Present = 0;        // written by the combat state every frame
  float holdHandTime = 0;
  uint32_t touchHidden = 0;  // set by every input update, never cleared
  float hitAlpha = 0, hitAlphaTarget = 0;  // written by the combat state on hits and combo ends
  hxUIItem* hitCaption = nullptr;          // "hits"
  hxUIPoint hitCaptionHome{};
  float hitNumberScale = 0, hitNumberScaleTarget = 0;  // the combat state pops it on a hit
  hxUIItem* hitNumber = nullptr;                       // "htNm"; the state writes its value
  uint32_t flying = 0;  // set by the combat state when a combo ends
  float flightTime = 0;
  hxUIItem* soulGainNumber = nullptr;  // "HSNm"
  float soulGainTimer = 0;
  float pauseButtonAlpha = 0, pauseButtonAlphaTarget = 0;  // the state writes the target
  hxUIItem* pauseButton = nullptr;                         // "BT_P"
  hxUIItem* jumpButton = nullptr;
  hxUIItem* dodgeButton = nullptr;
  hxUIItem* lightButton = nullptr;
  hxUIItem* heavyButton = nullptr;
  hxUIItem* stick = nullptr;
  hxUIItem* handButton = nullptr;
  hxUIItem* touchButtonF = nullptr;
  hxUIItem* touchButtonS = nullptr;
  hxUIItem* weaponNextButton = nullptr;
  hxUIItem* weaponPrevButton = nullptr;
  void (*onDialogOpened)(void* user) = nullptr;
  void (*onDialogClosed)(void* user) = nullptr;
  void* callbackUser = nullptr;
  uint32_t built = 0;  // 0: a build failed; the HUD is inert

  // heap: the state's, for the rows and arrays of the widgets. touchScale sizes the (hidden)
  // stick. False (logged, inert) when a widget or an item cannot be made; destroy still cleans
  // up.
  static bool build(hxHudCombat* hud, hxHeap* heap, const hxPlayerProgress* progress, const hxInputSystem* input,
                    hxGfxEngine* gfx, hxAudioManager* audio, hxUIContext* context, float touchScale,
                    int32_t soulTotal, int32_t language, const hxHudCombatHandlers& handlers, void* user);
  static void update(hxHudCombat* hud, const hxTimer* timer, const hxInputSystem* input);
  static void updateInput(hxHudCombat* hud, const hxTimer* timer, const hxInputSystem* input);
  // The groups this frame shows, in drawing order; their count.
  static uint32_t shownGroups(const hxHudCombat* hud, hxUIGroup* out[hxHudCombatMaxGroups]);
  static void buildVertices(hxHudCombat* hud, hxDynamicBuffer* buffer);
  static void draw(hxHudCombat* hud, hxGfxRenderLayer* renderLayer);
  static void resize(hxHudCombat* hud, float width, float height);
  // The souls go to the counter's total and show as a gain that pops and fades.
  static void addSouls(hxHudCombat* hud, int32_t n);
  // The weapon-switch buttons are visible and take input when a second weapon is usable and
  // suppress is false.
  static void setWeaponButtonsVisible(hxHudCombat* hud, const hxPlayerProgress* progress, bool suppress);
  // The bars' slot animation, the companion's alphas kept around it.
  static void addHpSlot(hxHudCombat* hud, float value);
  static void addMpSlot(hxHudCombat* hud, float value);
  // A checkpoint restart; the state sets the slot counts, the item counts and the souls itself.
  static void reset(hxHudCombat* hud);
  // Every widget and group; each item freed once, none while another still holds it.
  static void destroy(hxHudCombat* hud, hxGfxEngine* gfx, hxAudioManager* audio);

  // The dialog box's open and close callbacks (user = the HUD).
  static void onDialogOpenedHook(hxHudDialog* dialog, void* hud);
  static void onDialogClosedHook(hxHudDialog* dialog, void* hud);
};
