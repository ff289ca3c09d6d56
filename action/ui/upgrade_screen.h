// hxUpgradeScreen: the upgrade shop, where the player spends souls on items, skills and the combo
// nodes of the three weapons and picks a costume. Six tabs, each one list pane; around them the
// HP and MP bars, the soul counter, the back and confirm buttons with their prompts and the tab
// strip. The screen shows and selects; the owning upgrade state performs every purchase, then
// tells the screen what changed (row counts, rebuilds, affordability) and reads its public
// fields. Built, updated, drawn and destroyed by that state on the game update thread; every
// allocation comes from the heap given at build, and a frame allocates nothing but a played
// sound's emitter.
#pragma once
#include <cstdint>

#include "action/ui/button_prompt_icon.h"
#include "action/ui/player_bars.h"
#include "action/ui/soul_counter.h"
#include "action/ui/upgrade_list_pane.h"
#include "engine/core/inline_array.h"

struct hxAudioEmitterSet;
struct hxAudioManager;
struct hxAudioSound;
struct hxDynamicBuffer;
struct hxGfxRenderLayer;
struct hxPlayerProgress;
struct hxTexture;
struct hxTextureCache;
struct hxTimer;

enum hxUpgradeTab : int32_t {
  UpgradeTabItems = 0,    // "item"
  UpgradeTabSkills = 1,   // "skil"
  UpgradeTabSword = 2,    // "swrd"
  UpgradeTabAxe = 3,      // "axe" and a zero byte
  UpgradeTabScythe = 4,   // "scyt"
  UpgradeTabCostume = 5,  // "cstm"
  UpgradeTabNone = 6,     // only while the screen is built
};
constexpr uint32_t hxUpgradeTabCount = 6;

// The calls into the owning state; each gets the user last, and a null one is skipped.
struct hxUpgradeCallbacks {
  void (*onTabChanged)(int32_t tab, void* user) = nullptr;
  void (*onItemSelected)(int32_t item, void* user) = nullptr;
  void (*onComboKey)(const int32_t* inputs, uint32_t count, uint32_t key, void* user) = nullptr;
  void (*onComboRestart)(void* user) = nullptr;
  void (*onSkillKey)(int32_t skill, uint32_t key, void* user) = nullptr;
  void (*onSkillSelected)(int32_t skill, void* user) = nullptr;
  void (*onCostumeSelected)(int32_t costume, void* user) = nullptr;
};

// The rows of one combo tab, by row.
struct hxUpgradeComboRows {
  hxInlineArray<hxUIItem*, 1> priceItems;  // "prce"
};

using hxUpgradeItemList = hxInlineArray<hxUIItem*, 1>;
using hxUpgradeIdList = hxInlineArray<int32_t, 1>;

struct hxUpgradeScreen {
  hxHeap* heap = nullptr;
  hxUIContext* context = nullptr;
  int32_t language = 0;
  hxHudPlayerBars bars{};
  hxHudSoulCounter soulCounter{};
  hxUIGroup* group = nullptr;
  hxUILayer* layer = nullptr;  // header, tab strip, soul counter
  hxUIItem* backButton = nullptr;      // "back"
  hxUIItem* backCaption = nullptr;     // "bkTx"
  hxButtonPromptIcon backPrompt{};
  hxUIItem* confirmButton = nullptr;   // "cnfm"
  hxUIItem* confirmCaption = nullptr;  // "cfTx", the confirm button's child
  hxButtonPromptIcon confirmPrompt{};
  int32_t currentTab = UpgradeTabNone;
  hxUIItem* tabSprites[hxUpgradeTabCount]{};
  hxUIItem* leftCap = nullptr;
  hxUIItem* rightCap = nullptr;
  hxUpgradeListPane panes[hxUpgradeTabCount];
  hxTexture* textures[2]{};  // caption atlases 2 and 3, held for the screen's life
  hxTextureCache* textureCache = nullptr;
  // Row lists, by row.
  hxUpgradeIdList itemIds;
  hxUpgradeItemList itemPriceItems;  // "prce"
  hxUpgradeItemList itemCountItems;  // "curN"
  hxUpgradeIdList skillIds;
  hxUpgradeItemList skillPriceItems;
  hxUpgradeIdList costumeIds;
  hxUpgradeComboRows sword, axe, scythe;
  hxUpgradeCallbacks callbacks;
  void* callbackUser = nullptr;
  hxAudioManager* audioManager = nullptr;
  hxAudioEmitterSet* soundTarget = nullptr;
  hxAudioSound* soundConfirm = nullptr;
  hxAudioSound* soundError = nullptr;
  hxAudioSound* soundTab = nullptr;  // "ui_pause"
  uint32_t built = 0;  // 0: a build failed; update does nothing

  // Everything, ending on tab 0. False (logged, inert) when an item cannot be made; destroy
  // still cleans up.
  static bool build(hxUpgradeScreen* screen, hxHeap* heap, const hxInputSystem* input, hxGfxEngine* gfx,
                    hxAudioManager* audio, hxAudioEmitterSet* soundTarget, hxUIContext* context,
                    hxTextureCache* textureCache, int32_t language, const hxPlayerProgress* progress,
                    const hxUpgradeCallbacks& callbacks, void* user);
  static void update(hxUpgradeScreen* screen, const hxTimer* timer, const hxInputSystem* input);
  static void destroy(hxUpgradeScreen* screen, hxHeap* heap, hxAudioManager* audio, hxGfxEngine* gfx,
                      hxUIContext* context, hxTextureCache* textureCache);
  static void playSound(hxUpgradeScreen* screen, hxAudioSound* sound);
  // Nothing for the current tab or one outside 0..5; the first switch of the build is silent.
  static void switchTab(hxUpgradeScreen* screen, int32_t tab);

  // The bars' group, the current pane's group and its list's group, then the screen group.
  static void buildVertices(hxUpgradeScreen* screen, hxDynamicBuffer* buffer);
  static void draw(hxUpgradeScreen* screen, hxGfxRenderLayer* renderLayer);
  static void resize(hxUpgradeScreen* screen, float width, float height);

  // Prices dimmed (0.35) when above the soul total, else white; alphas kept.
  static void setRowAffordability(hxUpgradeScreen* screen, uint32_t souls);
  static void tintPriceList(uint32_t souls, const hxUpgradeItemList& list);
  // A price as a row shows it: the negated value in the soul-icon number "prce", hud_icon digits,
  // right-aligned, clear until the list gives its row an alpha; in no layer. Null (logged).
  static hxUIItem* createPriceItem(hxUIContext* context, uint32_t price);

  // The panes' selection callbacks.
  static void onItemRowSelected(int64_t index, void* screen);
  static void onSkillRowSelected(int64_t index, void* screen);
  static void onSwordRowSelected(int64_t index, void* screen);
  static void onAxeRowSelected(int64_t index, void* screen);
  static void onScytheRowSelected(int64_t index, void* screen);
  static void onCostumeRowSelected(int64_t index, void* screen);
};
