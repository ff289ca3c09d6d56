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
#include "action/ui/upgrade_combo_trees.h"
#include "action/ui/upgrade_demo_timeline.h"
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

using hxUpgradeItemList = hxInlineArray<hxUIItem*, 1>;
using hxUpgradeIdList = hxInlineArray<int32_t, 1>;
using hxUpgradeTimelineList = hxInlineArray<hxUpgradeDemoTimeline*, 1>;

// One place of a combo tab's input display: an item per glyph stacked on one point, of which
// the shown glyph's item appears when its input passes in the demonstration (popping from 2.5
// times its size) and the pause glyph's while it waits.
struct hxUpgradeInputSlot {
  hxUIItem* glyphs[hxUpgradeGlyphCount];
  int32_t shown;  // hxUpgradeGlyph
  float popTimer;
  uint32_t popFlag;
  uint32_t attached;  // the items are children of a detail panel and listed in its layer

  // The five items centred on the point, in no layer: only the pause glyph's visible. False
  // (logged) when one cannot be made; the slot is then empty.
  static bool build(hxUpgradeInputSlot* slot, hxUIContext* context, hxUIPoint point, const char* captionAtlas1);
  // Children of the pane's detail panel, in the order pause, light, heavy, hold, air, listed in
  // its layer; detach undoes both.
  static bool attach(hxUpgradeInputSlot* slot, hxUIContext* context, hxUpgradeListPane* pane);
  static void detach(hxUpgradeInputSlot* slot, hxUIContext* context, hxUpgradeListPane* pane);
  // Only the glyph's item visible.
  static void show(hxUpgradeInputSlot* slot, int32_t glyph);
  static void destroy(hxUpgradeInputSlot* slot, hxUIContext* context);
};

// The rows of one combo tab, by row, and its input display.
struct hxUpgradeComboRows {
  hxInlineArray<int32_t*, 1> inputLists;  // heap copies of the nodes' glyphs
  hxInlineArray<uint32_t, 1> inputCounts;
  hxUpgradeTimelineList timelines;
  hxUpgradeIdList nodeIds;
  hxUpgradeItemList priceItems;  // "prce"
  hxUpgradeInputSlot slots[hxUpgradeMaxInputs]{};
};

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
  char captionAtlases[3][96]{};  // the language's caption atlases 1, 2 and 3
  // Row lists, by row.
  hxUpgradeIdList itemIds;
  hxUpgradeItemList itemPriceItems;  // "prce"
  hxUpgradeItemList itemCountItems;  // "curN"
  hxUpgradeTimelineList skillTimelines;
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

  // The tabs' rows. Item rows are built once; the owner updates their counts and prices after
  // a purchase. The skill and combo lists are rebuilt after one: the selection stays on its
  // index (held to the new rows), the scroll offset is kept.
  static bool buildItemRows(hxUpgradeScreen* screen, const hxPlayerProgress* progress);
  static bool buildCostumeRows(hxUpgradeScreen* screen, const hxPlayerProgress* progress);
  // The row of the progress block's costume; row 0 (logged) when it is not listed.
  static int64_t currentCostumeRow(const hxUpgradeScreen* screen, const hxPlayerProgress* progress);
  static bool addItemRow(hxUpgradeScreen* screen, int32_t language, hxUIContext* context, int32_t item,
                         const float nameRect[4], uint32_t owned, uint32_t maxCount, uint32_t price,
                         const float descriptionRect[4]);
  static bool buildSkillRows(hxUpgradeScreen* screen, const hxPlayerProgress* progress);
  static bool addSkillRow(hxUpgradeScreen* screen, int32_t language, hxUIContext* context, int32_t skill,
                          const float nameRect[4], bool turned, uint32_t price, const float descriptionRect[4]);
  static bool addSkillTimeline(hxUpgradeScreen* screen, const float* durations, uint32_t count);
  static bool addCostumeRow(hxUpgradeScreen* screen, int32_t language, hxUIContext* context, int32_t costume,
                            const float nameRect[4], const float descriptionRect[4]);
  static void rebuildSkillList(hxUpgradeScreen* screen, const hxPlayerProgress* progress);
  static void freeSkillRows(hxUpgradeScreen* screen);
  static void onSkillDemoKey(uint32_t key, void* screen);
  static void onSkillDemoEnd(void* screen);

  // The combo tabs, one mechanism over the weapon's rows (hxUpgradeWeapon); the named operations
  // are the three weapons' forms of it.
  static hxUpgradeComboRows* comboRows(hxUpgradeScreen* screen, uint32_t weapon);
  static bool buildComboRows(hxUpgradeScreen* screen, uint32_t weapon, const hxPlayerProgress* progress);
  static bool addComboRow(hxUpgradeScreen* screen, uint32_t weapon, hxUIContext* context, const int32_t* glyphs,
                          uint32_t count, uint32_t price, const float descriptionRect[4], bool turned);
  static bool addComboTimeline(hxUpgradeScreen* screen, uint32_t weapon, const float* durations, uint32_t count);
  static void selectComboRow(hxUpgradeScreen* screen, uint32_t weapon, int64_t row);
  static void resetComboSlots(hxUpgradeScreen* screen, uint32_t weapon);
  static void onComboDemoKey(hxUpgradeScreen* screen, uint32_t weapon, uint32_t key);
  static void animateComboList(hxUpgradeScreen* screen, uint32_t weapon, float dt);
  static void rebuildComboList(hxUpgradeScreen* screen, uint32_t weapon, const hxPlayerProgress* progress);
  static void freeComboRows(hxUpgradeScreen* screen, uint32_t weapon);

  static bool buildSwordRows(hxUpgradeScreen* screen, const hxPlayerProgress* progress);
  static bool buildAxeRows(hxUpgradeScreen* screen, const hxPlayerProgress* progress);
  static bool buildScytheRows(hxUpgradeScreen* screen, const hxPlayerProgress* progress);
  static void selectSwordRow(hxUpgradeScreen* screen, int64_t row);
  static void selectAxeRow(hxUpgradeScreen* screen, int64_t row);
  static void selectScytheRow(hxUpgradeScreen* screen, int64_t row);
  static void resetSwordSlots(hxUpgradeScreen* screen);
  static void resetAxeSlots(hxUpgradeScreen* screen);
  static void resetScytheSlots(hxUpgradeScreen* screen);
  static void onSwordDemoKey(uint32_t key, void* screen);
  static void onAxeDemoKey(uint32_t key, void* screen);
  static void onScytheDemoKey(uint32_t key, void* screen);
  static void onSwordDemoEnd(void* screen);
  static void onAxeDemoEnd(void* screen);
  static void onScytheDemoEnd(void* screen);
  // The demonstration and the pops, only while the weapon's tab is current; the owner may call
  // them with its own slices of time.
  static void animateSwordList(hxUpgradeScreen* screen, const hxTimer* timer);
  static void animateAxeList(hxUpgradeScreen* screen, const hxTimer* timer);
  static void animateScytheList(hxUpgradeScreen* screen, const hxTimer* timer);
  static void rebuildSwordList(hxUpgradeScreen* screen, const hxPlayerProgress* progress);
  static void rebuildAxeList(hxUpgradeScreen* screen, const hxPlayerProgress* progress);
  static void rebuildScytheList(hxUpgradeScreen* screen, const hxPlayerProgress* progress);
  static void freeSwordRows(hxUpgradeScreen* screen);
  static void freeAxeRows(hxUpgradeScreen* screen);
  static void freeScytheRows(hxUpgradeScreen* screen);

  // The panes' selection callbacks.
  static void onItemRowSelected(int64_t index, void* screen);
  static void onSkillRowSelected(int64_t index, void* screen);
  static void onSwordRowSelected(int64_t index, void* screen);
  static void onAxeRowSelected(int64_t index, void* screen);
  static void onScytheRowSelected(int64_t index, void* screen);
  static void onCostumeRowSelected(int64_t index, void* screen);
};
