// Game: self is the application object. A null game gives the function's empty result, logged.
#include "engine/shell/game_class.h"

#include <cstring>
#include <new>

#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/script/script_game_state.h"
#include "engine/script/script_object.h"
#include "engine/scriptbind/binding.h"
#include "engine/shell/game.h"
#include "platform/window/window.h"

namespace {

// The base every script game class derives from. The engine calls none of these functions.
constexpr char kBaseText[] =
    "Game= Game or {};\n"
    "\n"
    "function Game:new()\n"
    "\tlocal newObj = {};\n"
    "\tsetmetatable(newObj, self);\n"
    "\tself.__index = self;\n"
    "\treturn newObj;\n"
    "end\n"
    "\n"
    "function Game:initCustomEnginePackageDir()\n"
    "end\n"
    "\n"
    "function Game:init_internal()\n"
    "end\n"
    "\n"
    "function Game:release_internal()\n"
    "end\n"
    "\n"
    "function Game:resize_internal()\n"
    "end\n"
    "\n"
    "function Game:preUpdate(timer)\n"
    "end\n"
    "\n"
    "function Game:update(timer)\n"
    "end\n"
    "\n"
    "function Game:postUpdate(timer)\n"
    "end\n"
    "\n"
    "function Game:preRender(timer)\n"
    "end\n"
    "\n"
    "function Game:render(timer)\n"
    "end\n"
    "\n"
    "function Game:postRender(timer)\n"
    "end\n";

bool present(const hxGame* game, const char* function) {
  if (game) return true;
  hxLogStub("Game.%s: no game\n", function);
  return false;
}

// The state made on the game heap for scriptPath, initialised with the shared resource; not
// pushed nor registered. Null (logged, nothing allocated) without a game, a path of at most 255
// characters or room on the game heap. An identifier that is not text gives the code 0.
hxScriptGameState* makeState(lua_State* L, hxScriptEngine* host, hxGame* game, const char* identifier,
                             hxScriptValue sharedResource, const char* scriptPath) {
  if (!present(game, "createScriptGameState")) return nullptr;
  if (!scriptPath) {
    hxLogStub("Game.createScriptGameState: no script path\n");
    return nullptr;
  }
  if (std::strlen(scriptPath) > hxScriptGameStatePathMax) {
    hxLogStub("Game.createScriptGameState: script path longer than %llu characters: %.64s...\n",
              static_cast<unsigned long long>(hxScriptGameStatePathMax), scriptPath);
    return nullptr;
  }
  hxHeap* heap = game->engineSystems.gameHeap;
  void* block = heap ? hxAlloc(heap, sizeof(hxScriptGameState)) : nullptr;
  if (!block) {
    hxLogStub("Game.createScriptGameState: no room on the game heap for '%s'\n", scriptPath);
    return nullptr;
  }
  auto* state = new (block) hxScriptGameState;
  state->setScriptPath(scriptPath);
  state->engineSystems = &game->engineSystems;
  state->heap = heap;
  state->identifier = identifier ? hxFourCC(identifier) : 0;
  state->flags = hxGameStateActive;
  // The shared resource is held only while init runs.
  lua_pushvalue(L, sharedResource.index);
  const hxScriptObject request{host, host->L, luaL_ref(L, LUA_REGISTRYINDEX)};
  state->init(heap, const_cast<hxScriptObject*>(&request));
  luaL_unref(L, LUA_REGISTRYINDEX, request.reference);
  return state;
}

int createScriptGameState(lua_State* L, hxGame* game, const char* identifier, hxScriptValue sharedResource,
                          const char* scriptPath) {
  hxScriptEngine* host = hxScriptBinding::binder<hxScriptClass>(L)->host;
  lua_pushlightuserdata(L, makeState(L, host, game, identifier, sharedResource, scriptPath));
  return 1;
}

// The target is a device object the script holds; one of another kind is refused (logged).
void setSwapChain(hxGame* game, hxSwapChain* swapChain, hxGpuObject* backBufferTarget) {
  if (!present(game, "setSwapChain")) return;
  if (backBufferTarget && backBufferTarget->kind() != hxGpuKindRenderTargetView) {
    hxLogStub("Game.setSwapChain: the back-buffer target is a device object of kind %u\n",
              uint32_t(backBufferTarget->kind()));
    return;
  }
  game->swapChain = swapChain;
  game->backBufferView = static_cast<hxGpuRenderTargetView*>(backBufferTarget);
}

int32_t getWindowWidth(hxGame* game) { return present(game, "getWindowWidth") ? int32_t(game->windowWidth) : 0; }
int32_t getWindowHeight(hxGame* game) { return present(game, "getWindowHeight") ? int32_t(game->windowHeight) : 0; }
void* getWindowHandle(hxGame* game) { return present(game, "getWindowHandle") ? game->window : nullptr; }

void setWindowTitle(hxGame* game, const char* title) {
  if (!present(game, "setWindowTitle")) return;
  if (!title) {
    hxLogStub("Game.setWindowTitle: no title\n");
    return;
  }
  hxWndSetWindowText(game->window, title);
}

constexpr bool kClosure = true;
const hxScriptFunction kFunctions[] = {
    {"createScriptGameState", hxScriptFn<createScriptGameState>, kClosure},
    {"setSwapChain", hxScriptFn<setSwapChain>},
    {"getWindowWidth", hxScriptFn<getWindowWidth>},
    {"getWindowHeight", hxScriptFn<getWindowHeight>},
    {"getWindowHandle", hxScriptFn<getWindowHandle>},
    {"setWindowTitle", hxScriptFn<setWindowTitle>},
};
const hxScriptClassDesc kGameScriptClass = hxScriptClassWithBaseText(hxScriptClassOf("Game", kFunctions), kBaseText);

}  // namespace

hxScriptClass* hxScriptBindGameCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kGameScriptClass);
}
