// hxScriptGameState: a game state whose behaviour is a Lua class. Its init loads the script file,
// instantiates the class named after the file and hands the instance the engine systems, the
// shared resource and the state; update, render, resize and release are forwarded to the
// instance's update, render, resize and release_internal. Scripts make it with
// Game.createScriptGameState and place it on the state stack themselves. Every call into Lua is
// protected: an error is logged and play continues. A class that gives no instance leaves the
// state inert (logged): its calls are skipped, and release still unloads the script. Lives on
// the game heap; one thread at a time, as every state.
#pragma once
#include <cstdint>

#include "engine/framework/game_state.h"

struct hxScriptEngine;
struct hxScriptObject;

// The longest script path a state holds; the field keeps its NUL after it.
constexpr uint64_t hxScriptGameStatePathMax = 255;

class hxScriptGameState : public hxGameState {
 public:
  // request: an hxScriptObject-shaped record {host, state, reference of the shared resource}.
  // The path must already be in scriptPath.
  void init(hxHeap* heap, void* request) override;
  void release() override;
  void update(const hxTimer* timer) override;
  void render(const hxTimer* timer) override;
  void resize(uint32_t width, uint32_t height) override;
  hxGfxCamera* getCamera() override;

  // Copies path into scriptPath; false (logged, field left empty) when it is longer than
  // hxScriptGameStatePathMax.
  bool setScriptPath(const char* path);

  char scriptPath[hxScriptGameStatePathMax + 1] = {};
  hxScriptObject* instance = nullptr;  // null while the state is inert
  hxGfxCamera* camera = nullptr;       // set by scripts (GameState.setCamera)
  hxScriptEngine* host = nullptr;      // the host init loaded the script on
  uint32_t scriptLoaded = 0;           // init took a use of the file, which release drops

 private:
  // The host with [method, instance] pushed; null when the state is inert.
  hxScriptEngine* beginCall(const char* method);
};
