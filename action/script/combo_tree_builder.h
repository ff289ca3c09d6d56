// The combo-tree builder: on a script's request it makes the three weapon combo trees (sword,
// axe, scythe) inside the Lua state as objects of the script-defined classes
// GameGenreActionComboTree and GameGenreActionComboTreeNode, leaving out every node the player
// has not unlocked (and everything below it) unless all is asked, and hands the trees back to
// the calling script. hxComboTreeBuilder is one build's list of script handles, every one of
// them released before the build returns; it keeps nothing between builds. Called on the thread
// that runs the scripts, from inside a binding.
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"

struct lua_State;
struct hxPlayerProgress;
struct hxScriptEngine;
struct hxScriptObject;

// The script methods a build calls.
enum hxComboMethod : uint8_t {
  hxComboMethod_New = 0,
  hxComboMethod_NewEmptyTable = 1,
  hxComboMethod_AddNextPossibleNode = 2,
  hxComboMethod_AddCombo = 3,
};
constexpr uint32_t hxComboMethodCount = 4;

struct hxComboTreeBuilder {
  hxInlineArray<hxScriptObject*, 1> handles;  // every handle made by the build, on the script heap
  int32_t methodNames = 0;  // during a build: engine-stack index of the method names, interned once

  explicit hxComboTreeBuilder(hxScriptEngine* engine);

  // The four script calls of a build. Each prepares the method call through the engine, pushes
  // its arguments and calls unprotected on the engine's state: they run only inside the build's
  // protected call, which catches any error. newTree and newNode keep their result in a handle
  // appended to the list (a handle that cannot be made or listed raises a Lua error).
  hxScriptObject* newTree(hxScriptEngine* engine, const hxScriptObject* treeClass);
  hxScriptObject* newNode(hxScriptEngine* engine, const hxScriptObject* nodeClass, int32_t input, int32_t animState,
                          const char* name, float value);
  void addNextPossibleNode(hxScriptEngine* engine, const hxScriptObject* nodeClass, const hxScriptObject* node,
                           const hxScriptObject* next);
  void addCombo(hxScriptEngine* engine, const hxScriptObject* tree, bool flag, const hxScriptObject* node);

  // References the value on top of the engine's stack (popping it) in a handle appended to the
  // list; raises a Lua error when the handle cannot be made or listed.
  hxScriptObject* keepTop(hxScriptEngine* engine);
  // Drops every handle's registry reference, frees the handles and clears the list.
  void releaseAll(hxScriptEngine* engine);
};

// Builds the three trees with calls on the engine's own state from the unlock bytes of progress
// and pushes them onto L (the calling state, which may be a coroutine of the engine's state):
// sword, axe, scythe; returns 3. A script error during the build (a missing class global or
// table, an error inside a class method) is raised again in L with the same error value, after
// every handle has been released; this function then does not return.
int hxBuildChr01ComboTree(lua_State* L, hxScriptEngine* engine, const hxPlayerProgress* progress, bool all);
