// hxScriptEngine: the engine's one Lua 5.2 state and what the engine puts around it: the state's
// allocator on the script heap, the engine globals that stand in for Lua's standard libraries,
// the registered script binders, the use-counted list of loaded script files with their unload
// hooks, the host's own coroutine waits and the per-frame update. A member of the engine
// systems; one thread at a time (the frame's job order hands it on). Every call from native
// code into Lua is protected: a script error is logged and the call counts as returning nothing.
// Script files may be text or precompiled chunks, as shipped content may be precompiled. Lua 5.2
// does not verify precompiled code, so a precompiled chunk is trusted like the program itself:
// a damaged or hostile one can crash the process. Text chunks are checked by the compiler.
#pragma once
#include <cstdint>

#include "engine/core/asset_cache.h"
#include "engine/core/hash_map.h"
#include "engine/core/heap.h"
#include "engine/core/inline_array.h"

struct lua_State;
struct hxFileSystem;
struct hxGameEngineSystems;
struct hxJobSystem;
struct hxScriptClass;
struct hxScriptObject;
struct hxCoroutineWaitList;
struct hxScriptBindVector3;
struct hxScriptBindMatrix4x4;

struct hxScriptEngine {
  hxInlineArray<hxScriptClass*, 1> binders;       // every registered binder, in registration order
  hxInlineArray<hxScriptClass*, 1> frameBinders;  // binders whose update runs every frame
  hxHashMap<1, hxCacheEntry<hxScriptEngine>> loadedScripts;  // by FNV-1a of the path; value = this
  hxHeap heap{};                                  // the script heap: every Lua allocation
  hxJobSystem* jobSystem = nullptr;               // kept for the binders; the host does not use it
  hxFileSystem* fileSystem = nullptr;             // scripts are read through it
  lua_State* L = nullptr;
  hxCoroutineWaitList* waitList = nullptr;        // aged by update with the frame's dt
  hxScriptBindVector3* vector3 = nullptr;         // the scoped value pools, and their Perm classes
  hxScriptBindMatrix4x4* matrix4x4 = nullptr;
  hxScriptClass* vector3Perm = nullptr;
  hxScriptClass* matrix4x4Perm = nullptr;
  int32_t pendingArgumentCount = 0;               // arguments of the native-to-script call being built

  // The running host, for bindings that have no other way to reach it (the value pools).
  static hxScriptEngine* currentInstance;
  // Creates and registers the Vector3, Matrix4x4, Vector3Perm and Matrix4x4Perm binders during
  // init. The binding library installs it (hxScriptBindInstallValueClasses); without one, init
  // registers no value classes.
  static bool (*valueClassInstaller)(hxScriptEngine* host);
  // Creates and registers the binders of the engine's script classes, in their fixed order. The
  // binding library installs it (hxScriptBindInstallEngineClasses); without one,
  // registerEngineClasses registers no class.
  static void (*engineClassInstaller)(hxScriptEngine* host);

  // Lays the script heap over the region, creates the state (only the coroutine library, the
  // engine globals, the collector stopped), registers the value binders and creates the host's
  // wait list. False (logged, everything undone) when the heap or the state cannot be made.
  bool init(hxJobSystem* jobs, hxFileSystem* files, void* regionBase, uint64_t regionSize);
  // Unbinds every binder in registration order, releases the loaded scripts and the waits,
  // closes the state and destroys the heap.
  void release();
  // Engine start-up, once, after the host, the behaviour-tree manager and the component chain
  // started: the manager (when the systems have one) gets the systems as its construction
  // context and the node types "DecoratorScript" then "TaskScript"; then the engine classes are
  // registered through engineClassInstaller.
  void registerEngineClasses(hxGameEngineSystems* systems);

  // Gives the binder its heap, host and class table, runs its bind and lists it. On false
  // (logged) the binder is left unbound and the caller frees it; listed binders are freed by
  // release.
  bool registerClass(hxScriptClass* binder);
  // The per-frame list (pool binders add themselves in bind and remove themselves in release).
  bool addFrameBinder(hxScriptClass* binder);
  void removeFrameBinder(hxScriptClass* binder);
  // Calls every per-frame binder's update, then ages the host's wait list by dt.
  void update(float dt);

  // Reads the file through the file system and runs it as one chunk named by the path.
  // 1 on success; 0 (logged) when the file cannot be read, does not compile or raises an error.
  int runFile(const char* path);
  // Runs text (source or a precompiled chunk) as one chunk with the given name (null: Lua names
  // it "?"); 1 or 0 as runFile.
  int runChunk(const char* text, uint64_t size, const char* chunkName);
  // Runs a path once: a path already loaded only gains a use. Returns runFile's result; a file
  // that failed is not listed, so the next load tries again.
  int loadScript(const char* path);
  // Drops a use; the last one unlists the script, runs its <Base>Unload hook and clears the
  // global of its base name. A path that was never loaded is ignored.
  int unloadScript(const char* path);
  // Runs a loaded script's unload hook and the file again (the use count stays); a path not
  // loaded is loaded.
  int reloadScript(const char* path);
  // The hook of a script path: the global <Base>Unload, called when defined.
  int callUnloadHook(const char* path);
  // As callUnloadHook, then sets the global <Base> to nil whether or not a hook existed.
  int callUnloadHookAndClear(const char* path);

  // The collector never runs by itself: the frame steps it, state changes collect in full.
  void collectStep();
  void collectFull();

  // A new wait list on the script heap over this host's state (worlds own one each).
  hxCoroutineWaitList* createCoroutineWaitList();
  void destroyCoroutineWaitList(hxCoroutineWaitList* list);

  // Script objects (handles to Lua values held by registry references), owned by the caller,
  // who releases them with destroyObject. Null (logged) when the heap is exhausted.
  hxScriptObject* createTable();
  hxScriptObject* wrapRef(lua_State* state, int32_t reference);
  // A new object referencing the global of that name, whatever its value (null when out of
  // memory or without a state).
  hxScriptObject* getGlobal(const char* name);
  // Instantiates the script class of that global name through its new function (class as self).
  hxScriptObject* createObject(const char* className);
  // An instance of the class that the script file at path defines: createObject's result when
  // it is a table; null (logged, naming both) otherwise.
  hxScriptObject* createInstance(const char* className, const char* path);
  void destroyObject(hxScriptObject* object);

  // Calling a script method from native code: pushMethod leaves [function, object] on the stack
  // and sets the pending count to 1; each further argument pushed adds 1 (pushArgument*); call
  // runs it protected with the pending count and 0 or more results. On a script error (an
  // undefined method included) the error is logged, nil stands for each result and call
  // returns false.
  void pushMethod(const hxScriptObject* object, const char* name);
  // pushMethod when the object has a non-nil field of that name (inherited ones included), read
  // once; otherwise nothing stays pushed and the answer is false.
  bool pushMethodIfDefined(const hxScriptObject* object, const char* name);
  void pushArgumentNumber(double value);
  void pushArgumentPointer(void* pointer);
  void pushArgumentObject(const hxScriptObject* object);
  bool call(int results);
  // Reads the result on top as an integer (getInt's rule) or as Lua truth, and pops it.
  int32_t popResultInt();
  // The result on top when it is a Lua number: true and *out set; else false. Pops it either way.
  bool popResultNumber(double* out);
  bool popResultBool();

  // lua_pcall of the function below the nargs arguments on top, with a traceback handler. An
  // error is logged and leaves nresults nils; returns whether the call succeeded.
  static bool protectedCall(lua_State* state, int nargs, int nresults);
  // Logs a failed coroutine resume with the coroutine's traceback.
  static void logResumeError(lua_State* state, lua_State* thread);

 private:
  // Clears the class's global and name, runs the binder's release and drops its class table.
  void unbind(hxScriptClass* binder);
};

// Pushes value as a Lua number (the game's bindings return integers with it).
void hxScriptPushInt(lua_State* state, int32_t value);
