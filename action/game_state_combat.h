// hxGameStateCombat: plays one combat area. It loads the context's level into its world, spawns
// the player from a character template at the level's start point, builds the follow camera the
// camera blender drives, owns the combat HUD (held by value, hearing the state through its
// handler record with the state as user), keeps the level's running results (totals, area
// segments, checkpoint copies of the progress and records blocks, the soul total) and each frame
// runs the pause and speed controls, the camera work, the health watch, the steering along the
// follow path and the audio listener. The HUD's timing runs from the world's own steps through
// the two world callbacks, so it moves by exactly the world time. Threads as every game state
// (game_state_action.h); the world callbacks run inside the world update on the same thread.
#pragma once
#include <cstdint>

#include "action/data/progress.h"
#include "action/game_state_action.h"
#include "action/ui/hud_combat.h"
#include "engine/camera/follow_path.h"
#include "engine/core/inline_array.h"
#include "engine/framework/entity_manager.h"

struct hxAudioSound;
struct hxCombatChapterSouls;
struct hxGameCameraBlender;
struct hxGameEntity;
struct hxGameEntityComponent;
struct hxGameLevel;
struct hxGameWorld;
struct hxScriptObject;

// The running totals of a level; the state keeps one live and one taken at the last checkpoint.
struct hxCombatLevelTotals {
  float damage;        // damage the player took in the level
  float startTime;     // world time when the level's result tracking began
  float endTime;       // world time when the level ended, -1 while it runs
  float maxCombo;      // longest combo of the level
  uint32_t deaths;     // restarts that began with the player's HP at exactly 0
  uint32_t noItemUsed; // 1 until the player uses an item
  uint32_t bossDefeated;
  float parTime;       // par time of the whole level in seconds
  int32_t grade;       // 0..5, 6 = none
};
static_assert(sizeof(hxCombatLevelTotals) == 36);

// One area (arena) of the level, in the order the areas started.
struct hxAreaSegment {
  float damage;
  float startTime;
  float endTime;  // -1 while the area runs
  float maxCombo;
  float parTime;
  float comboTarget;  // combo length that earns the full combo score
  float score;        // 0..1
  int32_t grade;      // 0..5, 6 = none
};

// Called with (user, count as f32, count) when a combo ends.
struct hxCombatComboEndCallback {
  void (*function)(void* user, float count, uint32_t countInt);
  void* user;
};

// The checkpoint record GameStateCombat.passCheckPoint writes into the engine's save-state
// store and a restore reads back: 'ckPt' (the checkpoint's name), 'time' (F32, world time since
// the level's start), 'soul', 'area' (segment count), 'HPsl' and 'MPsl' (the player bars' slot
// counts), 'itm1' (items 0..3) and 'itm2' (items 4, 5), a byte each, the first item lowest.
constexpr const char* hxCombatCheckpointRecordName = "_gameStateCombatCheckPoint";

// What a pickup gives (the script constants Sp_*).
enum hxSpecialItem : int32_t {
  Sp_HeroCrystal = 0,
  Sp_WitchCrystal = 1,
  Sp_AncientWitchHeart = 2,
  Sp_WeaponAxe = 3,
  Sp_WeaponScythe = 4,
  Sp_HoldHand = 5,
};

class hxGameStateCombat : public hxGameStateAction {
 public:
  // The camera settings (60 degrees, near 0.5, far 1024, fourth value 25), the empty inline
  // arrays and the HUD member.
  hxGameStateCombat();

  // ---- slots
  void init(hxHeap* heap, void* request) override;
  void release() override;
  void update(const hxTimer* timer) override;
  void render(const hxTimer* timer) override;
  void resize(uint32_t width, uint32_t height) override;
  hxUIGroup* getUIGroup() override;  // the HUD's group
  void onSequenceFinished(hxGameWorld* world, hxSequence* sequence, const char* name) override;
  void loadLevel() override;
  void stepWorld(hxTimer* stateTimer, hxGfxCamera* cameraCopy) override;
  void pauseChanged() override;
  void prepareFrame() override;
  hxHudDialog* getDialogBox() override;  // the HUD's dialog box
  void pause() override;
  void resume() override;
  void onLeave() override;
  // The shared frame shape's hooks: the HUD's vertices, draw and size; the listener update has
  // already written.
  void buildScreenVertices(hxDynamicBuffer* buffer) override;
  void renderScreen(hxGfxRenderLayer* layer) override;
  void resizeScreen(float width, float height) override;
  void writeListener(hxAudioListener* listener, const hxGfxCamera& frame) override;

  // ---- operations other code calls
  // The level-end bookkeeping, once per state and only after the level ended: the chapter's souls
  // not yet paid (a level left before its chapter panel showed), the next level index and kind,
  // game.sav, the unlock rule. Nothing on a level index outside the table.
  void advanceToNextLevel();
  // Activates input action set `set` for pad 0 (the pad provider's callback, then the input
  // system's active set).
  void setActionSet(int32_t set);
  // Once per fixed world step (the pre-step callback): the HUD's step and the airborne time.
  void fixedStepUpdate(hxTimer* stepTimer);
  // The blender's player position: the player's translation raised by its 'cmHg'; the zone
  // stack's top camera evaluated there.
  void setBlenderFocus(hxGameCameraBlender* blender, hxGameEntity* focus);

  // ---- the steps of update
  // Pause toggle and speed controls from pad 0's actions and the HUD's buttons.
  void updatePauseAndSpeed();
  // Enemies with Script HP above 0 and the four camera attributes become combat targets.
  void updateCombatTargets(hxGameCameraBlender* blender);
  // The grab view's camera source, added once per grab and faded out after it.
  void updateGrabView(hxGameCameraBlender* blender);
  // The player's bars from its script; the death wait at HP 0.
  void watchPlayerHealth(float frameStep);
  // The companion "chr02": its bar and its death wait.
  void watchCompanion(float frameStep);
  // On the riding level the path's direction becomes the player's travel direction.
  void steerAlongPath();
  // The context's listener record: the camera's world transform, the translation and velocity
  // from the player's side.
  void updateListener(const Vector3& frameStart, float frameStep);
  // HP at or below 0: the music fades and the wait counts towards playerDown.
  void deathWait(float frameStep);
  // The player's first Script component's object; null (logged once) without one.
  hxScriptObject* playerScript();

  // ---- defined with the results, events and checkpoints
  void chapterStart(float startTime, float parTime);
  void areaStart(float startTime, float parTime, float comboTarget);
  void areaEnd(float time, int32_t showResult);
  void chapterEnd(float time, int32_t showResult);
  void showLastAreaResult();
  // The chapter's souls the level's totals and areas come to, by the chapter's table.
  hxCombatChapterSouls chapterSouls() const;
  // The chapter's souls, paid once per level: false when they were paid already.
  bool payChapterSouls(hxCombatChapterSouls* paid);
  // Pays the chapter's souls and shows them on the chapter panel, which takes the input.
  void awardChapterSouls();
  // Script-driven events: a hit taken, a combo hit, a pickup, an item used from the pause menu.
  void damageTaken(float amount);
  void comboPerformed(float time, const Vector3& position, const Vector3& direction);
  void getSpecialItem(int32_t type);
  int32_t useItem(int32_t slot);  // 1 when used
  void healEntity(const char* name, float fraction);
  void restorePlayerMagic(float fraction);
  // souls and the progress block's souls = value.
  void setSouls(uint32_t value);
  // The running combo ends: comboEndCallback with its count, then count and last hit time 0.
  void endCombo();
  void playerDown();
  void restoreCheckpoint();
  void detachCharacters();

  // ---- a level that cannot be played to its end
  // Says once why (combat: level N cannot be played (why); back to the main menu) and leaves for
  // the main menu as the pause menu's quit does, saving nothing. Nothing once the level has ended
  // or the state is leaving already. Called for what the level lacks at its load, for a level
  // script that failed while running, and by the level script when its area cannot be won.
  void leaveUnplayable(const char* why);
  // After the world's update: a Script component of the level whose call failed can no longer be
  // trusted to bring the level to its end.
  void watchLevelScripts();

  // ---- data, in order
  hxCombatLevelTotals totals{};
  hxCombatLevelTotals checkpointTotals{};
  hxInlineArray<hxAreaSegment, 1> segments;  // on the state's heap
  hxPlayerProgress* progress = nullptr;      // the context record's live block
  hxPlayerProgress levelStartProgress{};
  hxPlayerProgress checkpointProgress{};
  hxCrystalsAndRecords* records = nullptr;  // the context record's live block
  hxCrystalsAndRecords levelStartRecords{};
  hxCrystalsAndRecords checkpointRecords{};
  hxAreaSegment* currentSegment = nullptr;  // null between areas
  hxGameEntityComponent* followController = nullptr;      // "followCamera"'s follow controller
  hxGameEntityComponent* followCameraComponent = nullptr;  // "followCamera"'s Camera component
  hxGfxCamera* baseCamera = nullptr;    // the camera createWorld made
  hxGfxCamera* objectCamera = nullptr;  // the grab view's, on the engine heap
  uint32_t grabSide = 0;                // 1 or 0
  uint32_t grabCameraActive = 0;        // the grab view is a camera source of the blender
  hxGameEntity* player = nullptr;
  hxHudCombat hud;
  hxCombatComboEndCallback comboEndCallback{};
  uint32_t comboCount = 0;
  float lastHitTime = 0.0f;
  hxEntityPreload healDropTemplate{};
  hxEntityPreload magicDropTemplate{};
  hxAudioSound* areaEndSound = nullptr;
  uint32_t playerHasMagic = 0;       // "MaxMP" was above 0 at level load
  uint32_t levelEnded = 0;           // chapterEnd has run
  uint32_t chapterSoulsAwarded = 0;  // once per level
  uint32_t souls = 0;                // every change goes to the progress block's souls too
  uint32_t playerDownFlag = 0;       // playerDown ran: a death or restart waits for the fade-out
  // `leaving` is the action-state base's.
  float deathTimer = 0.0f;           // seconds since an HP reached 0
  hxFollowPath followPath;           // from "path_1"; empty without it
  int32_t pathSegment = -1;          // found last frame, -1 none
  float hudCarriedTime = 0.0f;       // frame time already handed to the HUD
  float combatTargetFadeDistance = 0.0f;
  uint32_t checkpointRestartEnabled = 0;
  uint32_t levelRestartEnabled = 0;
  int32_t difficulty = 0;
  uint32_t healDropsEnabled = 0;
  uint32_t combatCameraEnabled = 0;
  int32_t actionSet = 0;  // hxInputActionSetId: CharacterControls or DrivingControls while playing
  uint32_t bestComboUploaded = 0;
  float airTime = 0.0f;
  float bestAirTimeUploaded = 0.0f;
  float airborne = 0.0f;  // 1.0 while the player was airborne at the last step
  hxGameEntityComponent* playerCharacter = nullptr;  // PhysicsCharacter; null on the riding level
  uint32_t advanced = 0;  // advanceToNextLevel has run

  // ---- the state's own bookkeeping
  uint32_t loggedOnce = 0;  // hxCombatLogged bits of the content errors already logged
  // What the level lacks to be played at all (its level, its player, a script it names); set by
  // loadLevel. Such a fight could never end: init leaves for the main menu instead
  // (leaveUnplayable).
  const char* unplayable = nullptr;
  uint32_t dropTemplatesHeld = 0;  // bit 0 heal, bit 1 magic: the state holds a use of the file
  uint32_t dropEntityHandles[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};  // the resident drop entities

  // The level's "path_1" gave a follow path: the riding level.
  bool hasFollowPath() const;
};

// Content errors the state logs once per state.
enum hxCombatLogged : uint32_t {
  CombatLoggedNoScript = 1,
  CombatLoggedNoHeight = 2,
  CombatLoggedNoSteering = 4,
};

// The speed controls' rule: p = round-half-away(scale x 100); a slow-motion press takes
// clamp(p - 35), then a fast-forward press clamp(p + 35) from the same p, within 65..100 (65
// with slowMotionUnlocked) and 100..135 (135 with fastForwardUnlocked), compared as signed
// integers; the result x 0.01 formed in f32.
double hxCombatSpeedScale(double scale, bool slowPressed, bool fastPressed, bool slowMotionUnlocked,
                          bool fastForwardUnlocked);
// An enemy's camera weight from its 'cmWg' for the offset d from the player to its aim point:
// on the riding level by the player's forward direction and a 12.5 fade; on foot, with the
// distance fade on, by fadeDistance.
float hxCombatTargetWeight(float weight, const Vector3& d, const Vector3& forward, bool riding, bool distanceFade,
                           float fadeDistance);

// The level-file matrix of the level's first entry named exactly name; null without one.
const Matrix4x4* hxCombatLevelEntryMatrix(const hxGameLevel* level, const char* name);

// The world's callbacks, user = the state.
void hxCombatOnWorldPreStep(hxGameWorld* world, hxTimer* stepTimer, hxGfxCamera* camera, void* state);
void hxCombatOnWorldSteppedFrame(hxGameWorld* world, hxTimer* timer, hxGfxCamera* camera, void* state);
// The grab view's camera source: the state's objectCamera.
hxGfxCamera* hxCombatObjectCameraSource(void* state);

// The HUD's and the combo's handlers, user = the state; defined with the results and events.
void hxCombatOnComboEnd(void* state, float count, uint32_t countInt);
void hxCombatOnAreaResultClosed(void* state);
void hxCombatOnAreaSoulsCounted(void* state, int32_t n);
void hxCombatPauseResume(void* state);
int32_t hxCombatPauseRestartCheckpoint(void* state);
int32_t hxCombatPauseRestartLevel(void* state);
void hxCombatPauseQuitToMenu(void* state);
int32_t hxCombatPauseUseItem(int32_t itemId, void* state);
int32_t hxCombatPauseEntryEnabled(int32_t row, void* state);
void hxCombatOnDialogOpened(void* state);
void hxCombatOnDialogClosed(void* state);
