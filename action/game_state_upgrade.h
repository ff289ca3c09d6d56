// hxGameStateUpgrade: the upgrade shop. The shop screen shows and selects; this state owns the
// rules: what a good costs, how many may be owned, what a purchase changes in the progress block,
// the sounds that answer, the achievements a purchase completes and when game.sav is written.
// Behind the screen the menu level is a small preview scene: the player character demonstrates
// the selected combo, skill or costume through calls on its script, and a selected item flies in
// from a locator. The screen and the preview run inside the world's steps on private copies of
// the world timer (onWorldStep, onWorldFrame), so over a frame they advance by exactly the world
// time. A level entity the preview needs that is missing skips only that part of the preview
// (logged once); the purchase rules never depend on the scene. Threads as every game state
// (game_state_action.h).
#pragma once
#include <cstdint>

#include "action/data/progress.h"
#include "action/game_state_action.h"
#include "action/ui/upgrade_screen.h"
#include "engine/core/math.h"

struct hxGameEntity;
struct hxGameWorld;
struct hxScriptObject;

constexpr char hxUpgradeLevelPath[] = "action/level/menu/menu_lv/menu_lv.lvl";
constexpr char hxUpgradeMusicPath[] = "action/audio/bgm/Space_Atmosphere/Space_Atmosphere.bgm";

class hxGameStateUpgrade final : public hxGameStateAction {
 public:
  void init(hxHeap* heap, void* request) override;
  void release() override;
  void update(const hxTimer* timer) override;
  void render(const hxTimer* timer) override;
  void resize(uint32_t width, uint32_t height) override;
  void loadLevel() override;
  void stepWorld(hxTimer* stateTimer, hxGfxCamera* cameraCopy) override;
  void prepareFrame() override;
  uint32_t getIdentifier() override;  // -1: scripts do not drive the shop
  void onLeave() override;  // game.sav when something changed; the flag stays set

  void buildScreenVertices(hxDynamicBuffer* buffer) override;
  void renderScreen(hxGfxRenderLayer* layer) override;
  void resizeScreen(float width, float height) override;
  hxGfxCamera* frameCamera() override;

  // The screen built over the given services with the state's seven callbacks, user = the state.
  bool buildScreen(hxHeap* heap, const hxInputSystem* input, hxGfxEngine* gfx, hxAudioManager* audio,
                   hxAudioEmitterSet* emitters, hxUIContext* ui, hxTextureCache* textures, int32_t language);

  // The world's callbacks, user = the state.
  static void onWorldStep(hxGameWorld* world, hxTimer* timer, hxGfxCamera* camera, void* user);
  static void onWorldFrame(hxGameWorld* world, hxTimer* timer, hxGfxCamera* camera, void* user);
  // The shop's private copy of a world timer: advanced by (its step - carry). A fixed step leaves
  // the carry at 0, the after-steps pass at that timer's step.
  static hxTimer shopTimer(const hxTimer* timer, float* carry, bool afterSteps);

  // ---- the shop's rules, for the current tab's selected row
  // Whether it can be bought now; costumes never can.
  bool canBuySelected() const;
  // With confirm: buys it ("ui_confirm") or refuses ("ui_error"); the costume tab does nothing.
  void applyTabRule(bool confirm);
  // The six achievements a purchase can complete, when the statistics interface exists.
  void checkAchievements();
  // Back: the chapter start next, the fade to black, the music down, "ui_confirm", game.sav.
  void leave();

  // ---- the preview
  static void onTabSelected(int32_t tab, void* state);
  static void onItemSelected(int32_t item, void* state);
  static void onComboKey(const int32_t* codes, uint32_t count, uint32_t index, void* state);
  static void onComboPreviewRestart(void* state);
  static void onSkillStep(int32_t skill, uint32_t step, void* state);
  static void onSkillSelected(int32_t skill, void* state);
  static void onCostumeSelected(int32_t costume, void* state);
  // Returns the costume worn before.
  int32_t selectCostume(int32_t costume);
  // The pending light or heavy release, sent at the start of a step.
  void releasePendingCombo();
  // The shown item between the two locators at the timer's scaled time.
  void updateItemFlight(const hxTimer* timer);
  // Particles reset, finished emitters purged, every dynamic level entity back at its start.
  void resetPreview();
  // M moved by d along its third axis and e along world x, its first and third axes turned by
  // theta about its second.
  static Matrix4x4 placeMatrix(const Matrix4x4& m, float theta, float d, float e);

  hxUpgradeScreen screen;
  hxPlayerProgress* progress = nullptr;
  float stepCarry = 0.0f;
  hxGameEntity* previewCharacter = nullptr;
  hxScriptObject* previewScript = nullptr;
  hxGameEntity* minion = nullptr;
  Matrix4x4 minionTransform{};
  hxGameEntity* itemEntities[hxShopItemCount]{};
  Matrix4x4 appearLocator{};
  Matrix4x4 targetLocator{};
  hxGameEntity* shownItem = nullptr;
  float shownItemTime = 0.0f;
  int32_t inputNone = 0;
  int32_t inputLightPressed = 0;
  int32_t inputLightReleased = 0;
  int32_t inputHeavyPressed = 0;
  int32_t inputHeavyReleased = 0;
  int32_t pendingComboInput = 0;
  int32_t comboReleasePending = 0;
  int32_t progressChanged = 0;
  int32_t locatorsFound = 0;
  uint32_t missingLogged = 0;  // bits of the missing-entity messages already logged
  int32_t cameraMissingLogged = 0;

 private:
  // Calls name on the object with the numbers (and a leading vector when given); logged and
  // skipped without an object; a failed call is logged by the host.
  void callScript(hxScriptObject* object, const char* name, const Vector3* vector, const double* numbers,
                  uint32_t count);
  float worldTime() const;
  void logMissingOnce(uint32_t bit, const char* what);
  void setWeaponForTab(int32_t tab);
};
