// hxMainMenuScreen: the main menu's numbered pages over one screen layer. Exactly one page is
// current; each page's fade moves toward 1 while it is current and toward 0 otherwise, so pages
// cross-fade and their lists slide in from the left. Page 0 holds the title, the completion
// percentage and the main list; pages 1 and 3 share the difficulty list, page 2 holds the area
// list. Page 4 holds the options (controls, a volume slider that sets the audio manager's master
// volume at once, the interface language), pages 5 and 6 the keyboard and gamepad controls with
// labels the player has unlocked, page 8 the best grade of every unlocked area at every unlocked
// difficulty, page 10 a static page. A prompt bar carries the back and confirm buttons; a logo
// splash covers everything while the game object's logoSplash falls to 0. The player's decisions
// reach the owning state through four callbacks. Built, updated, drawn and destroyed by the
// main-menu state on the game update thread.
#pragma once
#include <cstdint>

#include "action/ui/button_prompt_icon.h"
#include "action/ui/scroll_list.h"
#include "engine/core/inline_array.h"

struct hxAudioEmitterSet;
struct hxAudioManager;
struct hxAudioSound;
struct hxCrystalsAndRecords;
struct hxDynamicBuffer;
struct hxGfxRenderLayer;
struct hxPlayerProgress;
struct hxTimer;
struct hxUIGroup;
struct hxUILayer;

// The ten weighted shares of the save's progress as a whole percentage, each share held to 0..1
// so a damaged save still shows 0..100.
int32_t hxComputeCompletionPercent(const hxPlayerProgress* progress, const hxCrystalsAndRecords* records);

// A button of the 512-pixel shop atlas: corners in its pixels, white, pressed (0.3, 0.3, 0.3,
// 0.35), laid out, placed at the design point and appended to the layer. Null (logged) when it
// cannot be made or listed.
hxUIItem* hxCreateShopAtlasButton(hxUIContext* context, hxUILayer* layer, uint32_t tag, hxUIPoint position,
                                  hxUIPoint size, hxUIPoint corner0, hxUIPoint corner1, uint32_t anchors);

struct hxMainMenuCallbacks {
  void (*onContinue)(void* user) = nullptr;
  void (*onNewGame)(int32_t difficulty, void* user) = nullptr;
  void (*onAreaSelect)(int32_t difficulty, int32_t chapter, int32_t area, void* user) = nullptr;
  void (*onLanguage)(int32_t language, void* user) = nullptr;
};

// The main menu's pages by number; 7 and 9 are unused.
enum hxMainMenuPage : int32_t {
  MainMenuPageMain = 0,              // the title, the completion percentage and the main list
  MainMenuPageNewGame = 1,           // the difficulty list, for a new game
  MainMenuPageAreas = 2,             // the area list
  MainMenuPageAreaDifficulty = 3,    // the difficulty list, for the area chosen
  MainMenuPageOptions = 4,
  MainMenuPageKeyboardControls = 5,
  MainMenuPageGamepadControls = 6,
  MainMenuPageRecords = 8,
  MainMenuPageStatic = 10,
};
constexpr int32_t hxMainMenuPageCount = 11;  // every page number lies below it

// The main list's entries by id, in row order. A row whose entry is absent is skipped, so an
// entry's row may be lower than its id: hxMainMenuDescriptionSet::ids maps rows to ids.
enum hxMainMenuEntry : uint32_t {
  MainEntryContinue = 0, MainEntryNewGame = 1, MainEntryAreas = 2, MainEntryOptions = 3, MainEntryRecords = 4,
  MainEntryAbout = 5,  // opens the static page
};
constexpr uint32_t hxMainEntryCount = 6;

// The options page's rows.
enum hxOptionsRow : int32_t { OptionsRowControls = 0, OptionsRowVolume = 1, OptionsRowLanguage = 2 };

constexpr uint32_t hxMainMenuDescriptionMax = 10;
constexpr uint32_t hxOptionsRowCount = 3;  // hxOptionsRow
constexpr uint32_t hxControlLabelCount = 12;
constexpr uint32_t hxStaticItemCount = 6;

// What the options page's keys act on.
enum hxOptionsEditMode : int32_t {
  OptionsEditBrowse = 0,    // the rows
  OptionsEditVolume = 1,    // MenuLeft/MenuRight step the volume
  OptionsEditLanguage = 2,  // the language list takes the keys
};

// One list's descriptions in row order, with each row's wipe target and entry id.
struct hxMainMenuDescriptionSet {
  hxInlineArray<hxUIItem*, hxMainMenuDescriptionMax> items;
  hxInlineArray<uint32_t, hxMainMenuDescriptionMax> targets;
  hxInlineArray<uint32_t, hxMainMenuDescriptionMax> ids;
};

struct hxMainMenuScreen {
  float* logoSplash = nullptr;  // the game object's; read and written by update
  hxAudioManager* audio = nullptr;
  hxUIContext* context = nullptr;
  hxUIGroup* group = nullptr;
  hxUILayer* layer = nullptr;
  uint32_t language = 0;
  hxUIItem* backButton = nullptr;  // "back"
  hxButtonPromptIcon backPrompt{};
  hxUIItem* backCaption = nullptr;  // "bkTx"
  hxUIItem* confirmButton = nullptr;  // "cnfm"
  hxButtonPromptIcon confirmPrompt{};
  hxUIItem* confirmCaption = nullptr;  // "cfTx"
  int32_t page = MainMenuPageMain;  // hxMainMenuPage
  float backAlpha = 0, backTarget = 0;
  float confirmAlpha = 1, confirmTarget = 1;
  // The items that follow a page fade.
  hxUIItem* mainTitle = nullptr;
  hxUIItem* completionLabel = nullptr;
  hxUIItem* completionValue = nullptr;
  hxUIItem* difficultyTitle = nullptr;
  hxUIItem* areaTitle = nullptr;
  hxUIItem* logoBackdrop = nullptr;
  hxUIItem* logoImage = nullptr;
  hxMainMenuDescriptionSet mainDescriptions;
  hxUIScrollList mainList;
  float mainFade = 1;
  hxMainMenuDescriptionSet difficultyDescriptions;
  hxUIScrollList difficultyList;
  float difficultyFade = 0;
  hxMainMenuDescriptionSet areaDescriptions;
  hxUIScrollList areaList;
  float areaFade = 0;
  hxUIScrollList optionsList;
  uint32_t rowFlags[hxOptionsRowCount]{};  // 1 for the selected row
  float rowGrow[hxOptionsRowCount]{};      // each row's element, 0..1, toward its flag
  hxUIItem* optionsDescription = nullptr;  // "desc", grows with row 0
  hxUIItem* volumeTrack = nullptr;         // "sldr", a button; grows with row 1
  hxUIItem* volumeKnob = nullptr;          // "vach", the track's child
  uint32_t dragging = 0;
  float repeatTimer = 0;  // seconds to the next key step of the volume
  hxUIScrollList languageList;  // its panel is row 2's child: drawn and faded with the options list
  float optionsFade = 0;
  int32_t editMode = 0;  // hxOptionsEditMode
  hxUIItem* optionsTitle = nullptr;
  hxUIItem* keyboardTitle = nullptr;
  hxUIItem* keyboardPicture = nullptr;  // the labels are its children
  hxUIItem* gamepadTitle = nullptr;
  hxUIItem* gamepadPicture = nullptr;
  float keyboardFade = 0, gamepadFade = 0;
  int64_t trackedTouch = -1;  // the touch dragging the knob; -1 none
  hxUIItem* recordsPanel = nullptr;  // "BkGd"; the whole grid is its subtree
  hxUIItem* recordsTitle = nullptr;
  float recordsFade = 0;
  hxInlineArray<hxUIItem*, hxStaticItemCount> staticItems;  // each takes the fade itself
  hxUIItem* staticTitle = nullptr;
  float staticFade = 0;
  const hxInputSystem* input = nullptr;  // the last update's: confirm asks it for pad 0
  hxMainMenuCallbacks callbacks;
  void* user = nullptr;
  hxAudioEmitterSet* soundTarget = nullptr;
  hxAudioSound* confirmSound = nullptr;
  uint32_t built = 0;  // 0: a build failed; update does nothing

  // logoSplash: the game object's word (null reads as 0). progress and records: the save's
  // blocks (null: a new profile). False (logged, inert) when an item cannot be made.
  static bool build(hxMainMenuScreen* screen, hxHeap* rowHeap, float* logoSplash, const hxInputSystem* input,
                    hxGfxEngine* gfx, hxUIContext* context, hxAudioManager* audio, hxAudioEmitterSet* soundTarget,
                    int32_t language, const hxPlayerProgress* progress, const hxCrystalsAndRecords* records,
                    int32_t levelIndex, const hxMainMenuCallbacks& callbacks, void* user);
  static void update(hxMainMenuScreen* screen, const hxTimer* timer, const hxInputSystem* input);
  static void handleConfirm(hxMainMenuScreen* screen);
  static void handleBack(hxMainMenuScreen* screen);
  static void playSound(hxMainMenuScreen* screen, hxAudioSound* sound);
  // The list groups whose page fade is above 0, then the screen group.
  static void buildVertices(hxMainMenuScreen* screen, hxDynamicBuffer* buffer);
  static void draw(hxMainMenuScreen* screen, hxGfxRenderLayer* renderLayer);
  static void destroy(hxMainMenuScreen* screen);

  // The lists' on-select callbacks: the new row's description wipes in from its left edge.
  static void onMainListSelect(hxUIScrollListRow* row, int64_t index, void* screen);
  static void onDifficultySelect(hxUIScrollListRow* row, int64_t index, void* screen);
  static void onAreaSelect(hxUIScrollListRow* row, int64_t index, void* screen);
  static void updateDescriptionWipe(hxMainMenuDescriptionSet* set, float dt);

  // The options list's on-select: the new row's element grows from nothing; an edit mode ends.
  static void onOptionSelect(hxUIScrollListRow* row, int64_t index, void* screen);
  // Every row's element shrunk, for entering page 4.
  static void resetOptionsPage(hxMainMenuScreen* screen);
  // v in 0..1 (outside held to it, not a number read as 0.5, logged): the knob along the middle
  // 65 % of the track, master volume 2v.
  static void setVolume(hxMainMenuScreen* screen, float v);
  // The volume drag and keys, the language row's list, the rows' growth; per frame at
  // optionsFade 1.
  static void updateOptionsPage(hxMainMenuScreen* screen, const hxInputSystem* input, const hxTimer* timer);
};
