// hxGameStateAction: the common base of the game's states. On top of the engine's world state it
// keeps the game context record (also the change request it hands the state manager), the
// background music with its fade, the sounds scripts load, and the four operations every game
// state adds to the engine's table (dialog box, pause, resume, quitting). It also holds the one
// frame shape of the states that show a screen over a backdrop world: update, frame preparation,
// render and resize, reaching the class's screen through four screen hooks. Music is played only
// through the audio manager's stream-instance operations. Update in the frame's services job,
// render in the render job, creation, resize and release on the main thread between frames.
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"
#include "engine/shell/game_state_basic.h"

class hxGameAction;
enum class hxGameStateKind : int32_t;
struct hxAudioListener;
struct hxAudioSound;
struct hxAudioStream;
struct hxAudioStreamInstance;
struct hxDynamicBuffer;
struct hxGameProgress;
struct hxGfxRenderLayer;
struct hxHudDialog;
struct hxInputSystem;

// The script-visible identifier of the states scripts drive as action states.
constexpr uint32_t hxGameStateActionIdentifier = 709394;

// A sound a script loaded, with whether it plays with a random pitch.
struct hxGameStateAudioBuffer {
  hxAudioSound* sound;
  int32_t randomise;
};

class hxGameStateAction : public hxGameStateBasic {
 public:
  // The camera defaults (field of view 60 degrees, near 0.5, far 1024, the fourth value 25) and
  // the empty audio-buffer list.
  hxGameStateAction();

  // ---- the shared slots
  hxGfxCamera* getCamera() override;
  uint32_t getIdentifier() override;  // 709394
  void onCreateWorld(hxHeap* heap, void* request) override;  // empty
  // ---- the game's four slots
  virtual hxHudDialog* getDialogBox();  // null
  virtual void pause();                 // empty
  virtual void resume();                // empty
  virtual void onLeave();               // the program is being quit; empty

  // ---- the screen hooks of the shared frame shape; each does nothing here
  virtual void updateScreen(const hxTimer* timer, const hxInputSystem* input);
  virtual void buildScreenVertices(hxDynamicBuffer* buffer);
  virtual void renderScreen(hxGfxRenderLayer* layer);
  virtual void resizeScreen(float width, float height);
  // The camera the frame is drawn with: the state's own here.
  virtual hxGfxCamera* frameCamera();
  // The camera of the first playing world sequence with a camera track that has set one; null
  // when none has.
  const hxGfxCamera* playingSequenceCamera() const;
  // Runs when a leaving state's fade has stopped: the saves its rules ask for, then the change.
  virtual void onFadeOutDone();
  // The frame's listener record before the emitters update: where the frame camera stands,
  // standing still.
  virtual void writeListener(hxAudioListener* listener, const hxGfxCamera& frame);

  // ---- operations for the derived states
  // The pair the cut-scene and combat states take for pause and resume: paused set or cleared,
  // then pauseChanged.
  void pauseShared();
  void resumeShared();
  // The shared world step: the world advances by one frame.
  void stepWorldShared(hxTimer* stateTimer, hxGfxCamera* cameraCopy);
  // A private copy of a world timer for what runs on the world's time slices (a screen, a HUD):
  // advanced by (the timer's step - *carry), never backwards. A fixed step leaves the carry at
  // 0, the after-steps pass at that timer's step, so over a frame the copy moves by exactly the
  // world time, also in frames without a step.
  static hxTimer worldSliceTimer(const hxTimer* timer, float* carry, bool afterSteps);

  // The music of path as a stream instance, releasing the music loaded before (a missing file
  // leaves the state silent, logged).
  static void loadBGM(hxGameStateAction* state, const char* path);
  // Plays it at full volume.
  static void startBGM(hxGameStateAction* state);
  // One step of the fade: the volume moves by direction x scaled step x speed within 0..1; the
  // voice follows and stops at 0.
  static void updateBGMFade(hxGameStateAction* state, const hxTimer* timer);
  // Plays the music from the volume the fade stands at (a new voice, or one a stop left at
  // another volume, would otherwise sound at that until the fade's next step).
  static void playBGMAtFadeVolume(hxGameStateAction* state);
  // The release common to every action state: world and camera, the loaded sounds, the music.
  static void exit(hxGameStateAction* state);

  // ---- what several states load and show
  // The start of every state's init: the context record kept, the sound list on the state's
  // heap, the music silent and fading down at speed 2.0.
  void beginInit(hxHeap* heap, void* request);
  // The level of path added to the world at the identity transform; false (logged with who)
  // when it cannot be loaded or added.
  bool addLevel(const char* path, const char* who);
  // The music of path loaded, its fade direction +1 and its voice played.
  void loadAndPlayBGM(const char* path);
  // The "_cam" camera of the world's "Camera_1" entity; the state's own camera when there is
  // none, logged once through *logged with who.
  hxGfxCamera* namedLevelCamera(int32_t* logged, const char* who);
  // Sets leaving, starts the game's fade to black and turns the music down.
  void startLeaving();
  // The context's next kind, then startLeaving.
  void leaveFor(hxGameStateKind next);

  // ---- the shared frame shape of the screen states
  // The basic update, the screen's, the music fade, the change once the leaving fade stopped,
  // then prepareFrame.
  void updateShared(const hxTimer* timer);
  // Statistics, the screen's vertices, the scene collected with the frame camera, the listener.
  void prepareFrameShared();
  // The world, the standard blend state, the screen on the game's layer, the overlay.
  void renderShared(const hxTimer* timer);
  // The basic resize, then the screen's groups.
  void resizeShared(uint32_t width, uint32_t height);

  // The game object (the application object this state runs in); null without one.
  hxGameAction* game() const;

  hxGameProgress* context = nullptr;
  float cameraFourth = 0.0f;  // stored with the camera values; nothing reads it
  hxInlineArray<hxGameStateAudioBuffer, 1> audioBuffers;
  float bgmVolume = 0.0f;
  float bgmFadeDirection = 0.0f;
  float bgmFadeSpeed = 0.0f;
  hxAudioStream* bgmStream = nullptr;
  hxAudioStreamInstance* bgmVoice = nullptr;
  int32_t leaving = 0;  // a choice was made; waiting for the fade
};
