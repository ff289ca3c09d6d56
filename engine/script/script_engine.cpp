/*
 * Runs the engine's Lua state. Its memory comes through scriptAlloc from a heap laid over a region
 * the caller supplies. init opens the coroutine library, installs a small set of C globals and
 * stops the automatic collector, so collectStep and collectFull drive collection. Native code
 * reaches scripts through hxScriptObject handles that hold registry references, and builds calls
 * in a fixed order: pushMethod, pushArgument*, call, then popResult*, with pendingArgumentCount
 * shared among them. Every call into Lua goes through protectedCall, which hands failures to
 * hxScriptLogError; that function folds repeated identical errors under a mutex. Loaded files are
 * tracked by path hash with a use count, so load, unload and reload pair up with each script's
 * unload hook.
 */
#include "engine/script/script_engine.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "engine/core/engine_systems.h"
#include "engine/core/file_system.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/script/behavior_tree.h"
#include "engine/script/coroutine_wait.h"
#include "engine/script/script_class.h"
#include "engine/script/script_nodes.h"
#include "engine/script/script_number.h"
#include "engine/script/script_object.h"
#include "platform/os/clock.h"

// Set by init once the state is open; release clears it only if it still points at this host.
hxScriptEngine* hxScriptEngine::currentInstance = nullptr;
// Called once by init after the state opens; a false return makes init undo everything through
// release.
bool (*hxScriptEngine::valueClassInstaller)(hxScriptEngine* host) = nullptr;
// Called by registerEngineClasses; its effect is not checked.
void (*hxScriptEngine::engineClassInstaller)(hxScriptEngine* host) = nullptr;

namespace {

// Lua's allocator contract on the script heap: size 0 frees; otherwise a new block, the old
// bytes copied and the old block freed. When no new block can be had the old one stays: growth
// reports null, a shrink keeps the old (larger) block, which Lua accepts as the new one.
void* scriptAlloc(void* user, void* block, size_t oldSize, size_t newSize) {
  // user is the &heap that init passes to lua_newstate.
  hxHeap* heap = static_cast<hxHeap*>(user);
  if (newSize == 0) {
    hxFree(heap, block);
    return nullptr;
  }
  void* fresh = hxAlloc(heap, newSize);
  // For a new allocation, block is null, so a failure returns null whatever the sizes.
  if (!fresh) return block && newSize <= oldSize ? block : nullptr;
  if (block) {
    // Copies the smaller of the two sizes: growing 16 to 48 bytes copies 16, and shrinking 48 to
    // 16 also copies 16.
    std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
    hxFree(heap, block);
  }
  return fresh;
}

// Anything that escapes every protected call ends here; Lua aborts after it returns.
int panic(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  hxLogStub("script panic: %s\n", message ? message : "(no message)");
  return 0;
}

// The error handler of every protected call: the message with the script's stack.
int traceback(lua_State* L) {
  // lua_tostring also accepts numbers. A table or nil raised by error() becomes a message naming
  // its type, such as "(a table value was raised)".
  const char* message = lua_tostring(L, 1);
  if (!message) message = lua_pushfstring(L, "(a %s value was raised)", luaL_typename(L, 1));
  // Level 1 starts the trace at the function that raised the error, not at this handler.
  luaL_traceback(L, L, message, 1);
  return 1;
}

// The engine globals read their operands from the top of the stack; a missing operand is nil.
void padOperands(lua_State* L, int count) {
  // tostring() with no operand pads the stack to one nil. With extra operands only the topmost is
  // read, so tostring(1, 2) formats 2.
  if (lua_gettop(L) < count) lua_settop(L, count);
}

// Numbers, and strings that read as numbers, as "%f"; anything else as its truth.
int globalToString(lua_State* L) {
  padOperands(L, 1);
  int isNumber = 0;
  // Numeric strings convert too, so "3" becomes "3.000000".
  const double value = lua_tonumberx(L, -1, &isNumber);
  if (isNumber) {
    char text[512];  // "%f" of the largest double is 316 characters
    std::snprintf(text, sizeof text, "%f", value);
    lua_pushstring(L, text);
  } else {
    // nil and false give "false"; a table or function gives "true".
    lua_pushstring(L, lua_toboolean(L, -1) ? "true" : "false");
  }
  return 1;
}

int globalSetMetatable(lua_State* L) {
  padOperands(L, 2);
  const int type = lua_type(L, -1);
  // With one operand the padded nil becomes the metatable, which removes the target's metatable.
  if (type != LUA_TNIL && type != LUA_TTABLE) return luaL_error(L, "setmetatable: the metatable must be a table or nil");
  // lua_setmetatable pops the metatable and leaves the target on top, which is what gets returned.
  lua_setmetatable(L, -2);
  return 1;
}

int globalIsNull(lua_State* L) {
  padOperands(L, 1);
  // nil gives false; only a light userdata whose pointer is null, such as the NULL global, gives
  // true.
  lua_pushboolean(L, lua_islightuserdata(L, -1) && lua_touserdata(L, -1) == nullptr);
  return 1;
}

int globalPrint(lua_State* L) {
  padOperands(L, 1);
  // Numbers convert to text; for tables, nil and booleans text is null, and "(null)" is logged.
  const char* text = lua_tolstring(L, -1, nullptr);
  hxLogInfo("%s", text ? text : "(null)");  // a script's own output, not a diagnostic
  return 0;
}

int globalGetGlobal(lua_State* L) {
  padOperands(L, 1);
  const char* name = lua_tostring(L, -1);
  // Numbers count as names here, so getGlobal(1) looks up the global "1"; any other non-string
  // pushes nil.
  if (name) lua_getglobal(L, name);
  else lua_pushnil(L);
  return 1;
}

// next(table, key), pushed by pairs: scripts have no next of their own.
int pairsNext(lua_State* L) {
  // Pads a missing key with nil, which starts the traversal, and drops extra operands.
  lua_settop(L, 2);
  luaL_checktype(L, 1, LUA_TTABLE);
  // At the end lua_next pushes nothing, and the single nil returned ends the generic for.
  if (lua_next(L, 1)) return 2;
  lua_pushnil(L);
  return 1;
}

int globalPairs(lua_State* L) {
  padOperands(L, 1);
  const int value = lua_gettop(L);
  // A __pairs metamethod is called with the value, and its three results become the iterator
  // triple.
  if (luaL_getmetafield(L, value, "__pairs")) {
    lua_pushvalue(L, value);
    lua_call(L, 1, 3);
    return 3;
  }
  // With no __pairs the triple is pairsNext, the value and nil. A non-table value then raises in
  // pairsNext on the first step.
  lua_pushcfunction(L, pairsNext);
  lua_pushvalue(L, value);
  lua_pushnil(L);
  return 3;
}

// Opens the coroutine library and installs the engine globals (run protected).
int openState(lua_State* L) {
  // glb = 1 also sets the global "coroutine"; the module copy left on the stack is popped.
  luaL_requiref(L, "coroutine", luaopen_coroutine, 1);
  lua_pop(L, 1);
  static const luaL_Reg globals[] = {{"tostring", globalToString}, {"setmetatable", globalSetMetatable},
                                     {"isNull", globalIsNull},     {"print", globalPrint},
                                     {"getGlobal", globalGetGlobal}, {"pairs", globalPairs}};
  for (const luaL_Reg& global : globals) {
    lua_pushcfunction(L, global.func);
    lua_setglobal(L, global.name);
  }
  // NULL is a null light userdata, so NULL == nil is false and scripts test it with isNull.
  lua_pushlightuserdata(L, nullptr);
  lua_setglobal(L, "NULL");
  return 0;
}

// The base name of a script path: back from the end to the last '.', then back from there to
// the nearest '/'. False (logged) for a path of 256 characters or more.
bool scriptBaseName(const char* path, char (&out)[256]) {
  // For example, "scripts/ai/guard.lua" ends at the '.' and starts after the last '/', giving
  // "guard". A path with no '.' uses its full length.
  const size_t length = std::strlen(path);
  // out holds 256 bytes, so a 255-character path still fits with its terminator.
  if (length >= sizeof out) {
    hxLogStub("script: path too long for its base name: %.64s...\n", path);
    return false;
  }
  const char* dot = std::strrchr(path, '.');
  const size_t end = dot ? size_t(dot - path) : length;
  size_t start = end;
  while (start > 0 && path[start - 1] != '/') --start;
  std::memcpy(out, path + start, end - start);
  out[end - start] = 0;
  return true;
}

// createObject's body, run protected: the class global's new, called with the class as self.
int callClassNew(lua_State* L) {
  // Index 1 is the class name string that createObject pushed. A global that is not indexable
  // raises here, and protectedCall logs it.
  lua_getglobal(L, lua_tostring(L, 1));
  lua_getfield(L, -1, "new");
  // Moves new below the class, so the call is new(class).
  lua_insert(L, -2);
  lua_call(L, 1, 1);
  return 1;
}

}  // namespace

bool hxScriptEngine::init(hxJobSystem* jobs, hxFileSystem* files, void* regionBase, uint64_t regionSize) {
  // A null mspace means the heap could not be laid over the region.
  hxHeap::create(&heap, regionBase, regionSize);
  if (!heap.mspace) {
    hxLogStub("script: cannot lay the script heap over %llu bytes\n", static_cast<unsigned long long>(regionSize));
    return false;
  }
  jobSystem = jobs;
  fileSystem = files;
  // The containers get the script heap before any entry is added.
  binders.heap = &heap;
  frameBinders.heap = &heap;
  loadedScripts.setHeap(&heap);
  L = lua_newstate(scriptAlloc, &heap);
  if (!L) {
    hxLogStub("script: cannot create the Lua state\n");
    // release cannot be used here because it returns at once while L is null, so the heap is
    // destroyed directly.
    hxHeap::destroy(&heap);
    return false;
  }
  // The panic handler is reached only by errors raised outside a protected call.
  lua_atpanic(L, panic);
  lua_pushcfunction(L, openState);
  // Run protected so that a failure while installing globals is logged, and the partly built state
  // is closed by release.
  if (!protectedCall(L, 0, 0)) {
    release();
    return false;
  }
  lua_gc(L, LUA_GCSTOP, 0);
  // Set before the value installer runs, because bindings without another route reach the host
  // through currentInstance.
  currentInstance = this;
  if (valueClassInstaller && !valueClassInstaller(this)) {
    release();
    return false;
  }
  waitList = createCoroutineWaitList();
  if (!waitList) {
    release();
    return false;
  }
  return true;
}

void hxScriptEngine::release() {
  // L serves as the marker for an initialized host, so a second release or one without init does
  // nothing.
  if (!L) return;
  // Writes any pending repeat count before the state goes.
  hxScriptFlushErrorRepeats();
  for (hxScriptClass* binder : binders) {
    unbind(binder);
    hxFree(&heap, binder);
  }
  binders.clear();
  frameBinders.clear();
  loadedScripts.clear();
  // Destroyed while the state it was created over is still open.
  destroyCoroutineWaitList(waitList);
  waitList = nullptr;
  vector3 = nullptr;
  matrix4x4 = nullptr;
  vector3Perm = matrix4x4Perm = nullptr;
  // lua_close frees every Lua block through scriptAlloc, so the heap is destroyed only afterwards.
  lua_close(L);
  L = nullptr;
  hxHeap::destroy(&heap);
  if (currentInstance == this) currentInstance = nullptr;
}

void hxScriptEngine::registerEngineClasses(hxGameEngineSystems* systems) {
  // Null systems or a missing manager skip the behaviour-tree setup.
  if (hxAiBehaviorTreeManager* trees = systems ? systems->behaviorTreeManager : nullptr) {
    trees->context = systems;
    hxAiBehaviorTreeRegisterScriptNodeTypes(trees);
  }
  if (engineClassInstaller) engineClassInstaller(this);
}

bool hxScriptEngine::registerClass(hxScriptClass* binder) {
  // className starts null; bind may set it, and unbind clears the global only when it is set.
  binder->className = nullptr;
  binder->heap = &heap;
  binder->host = this;
  binder->classTable = createTable();
  if (!binder->classTable) return false;
  binder->bind(this);
  // If listing fails, unbind reverses what bind did, so the caller gets an unbound binder back.
  if (!binders.pushBack(binder)) {
    hxLogStub("script: cannot list the binder of %s\n", binder->className ? binder->className : "?");
    unbind(binder);
    return false;
  }
  return true;
}

void hxScriptEngine::unbind(hxScriptClass* binder) {
  if (binder->className) {
    lua_pushnil(L);
    lua_setglobal(L, binder->className);
    hxFree(&heap, binder->className);
    binder->className = nullptr;
  }
  binder->release();
  // destroyObject drops the class table's registry reference and frees the handle, and accepts
  // null.
  destroyObject(binder->classTable);
  binder->classTable = nullptr;
}

bool hxScriptEngine::addFrameBinder(hxScriptClass* binder) { return frameBinders.pushBack(binder); }

void hxScriptEngine::removeFrameBinder(hxScriptClass* binder) {
  for (uint64_t i = 0; i < frameBinders.size; ++i) {
    if (frameBinders[i] == binder) {
      // removeSwap moves the last entry into slot i, so order is not kept; only the first match is
      // removed.
      frameBinders.removeSwap(i);
      return;
    }
  }
}

void hxScriptEngine::update(float dt) {
  for (uint64_t i = 0; i < frameBinders.size; ++i) frameBinders[i]->update(dt);
  if (waitList) waitList->update(dt);
}

int hxScriptEngine::runFile(const char* path) {
  hxFileStream* stream = fileSystem ? fileSystem->open(path) : nullptr;
  if (!stream) {
    hxLogStub("script: cannot open %s\n", path);
    return 0;
  }
  const uint32_t size = stream->size();
  // A size equal to hxFileInvalidPosition leaves text null, which makes read false below.
  char* text = size == hxFileInvalidPosition ? nullptr : static_cast<char*>(hxAlloc(&heap, size));
  // A short read counts as a failure.
  const bool read = text && stream->read(text, size) == size;
  // The stream is closed on every path before the chunk runs.
  fileSystem->close(stream);
  if (!read) {
    hxLogStub("script: cannot read %s\n", path);
    hxFree(&heap, text);
    return 0;
  }
  const int result = runChunk(text, size, path);
  hxFree(&heap, text);
  return result;
}

int hxScriptEngine::runChunk(const char* text, uint64_t size, const char* chunkName) {
  // A null mode accepts both text and precompiled chunks.
  if (luaL_loadbufferx(L, text, size, chunkName, nullptr) != LUA_OK) {
    hxLogStub("script: cannot load %s: %s\n", chunkName ? chunkName : "?", lua_tostring(L, -1));
    // Pops the load error so the stack stays balanced.
    lua_pop(L, 1);
    return 0;
  }
  return protectedCall(L, 0, 0) ? 1 : 0;
}

int hxScriptEngine::loadScript(const char* path) {
  // Entries match on the 32-bit hash alone, not on the path text.
  const uint32_t hash = hxHashFnv1a(path);
  for (auto* node = loadedScripts.bucket(hash).head; node; node = node->next) {
    if (node->payload.hash == hash && node->payload.value) {
      ++node->payload.referenceCount;
      return 1;
    }
  }
  const int result = runFile(path);
  // Only a file that ran is listed, with a use count of 1. If append fails the script has run but
  // stays unlisted, so the next load runs it again.
  if (result && loadedScripts.bucket(hash).append({hash, this, 1})) ++loadedScripts.count;
  return result;
}

int hxScriptEngine::unloadScript(const char* path) {
  const uint32_t hash = hxHashFnv1a(path);
  auto& bucket = loadedScripts.bucket(hash);
  for (auto* node = bucket.head; node; node = node->next) {
    if (node->payload.hash != hash) continue;
    // A script loaded twice needs two unloads: the first drops the count to 1 and returns, and the
    // second unlists it and runs the hook.
    if (--node->payload.referenceCount > 0) return 1;
    bucket.unlink(node);
    --loadedScripts.count;
    return callUnloadHookAndClear(path);
  }
  hxLogStub("script: unload of %s, which is not loaded, ignored\n", path);
  return 1;
}

int hxScriptEngine::reloadScript(const char* path) {
  const uint32_t hash = hxHashFnv1a(path);
  for (auto* node = loadedScripts.bucket(hash).head; node; node = node->next) {
    if (node->payload.hash == hash && node->payload.value) {
      // The use count stays, and the base-name global is not cleared, so the file runs again over
      // its old globals.
      callUnloadHook(path);
      return runFile(path);
    }
  }
  return loadScript(path);
}

int hxScriptEngine::callUnloadHook(const char* path) {
  char base[256];
  if (!scriptBaseName(path, base)) return 1;
  // 255 characters of base name plus "Unload" (6) plus the terminator fit exactly in 262 bytes.
  char hook[sizeof base + 6];
  std::snprintf(hook, sizeof hook, "%sUnload", base);
  // For "scripts/ai/guard.lua" the hook looked up is guardUnload.
  lua_getglobal(L, hook);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return 1;
  }
  // The hook is called directly rather than through call, so any count left pending is discarded.
  pendingArgumentCount = 0;
  // The result is ignored; a failing hook is only logged.
  protectedCall(L, 0, 0);
  return 1;
}

int hxScriptEngine::callUnloadHookAndClear(const char* path) {
  callUnloadHook(path);
  char base[256];
  if (!scriptBaseName(path, base)) return 1;
  lua_pushnil(L);
  lua_setglobal(L, base);
  return 1;
}

// One incremental step of the collector, with 5 as its step argument.
void hxScriptEngine::collectStep() { lua_gc(L, LUA_GCSTEP, 5); }
void hxScriptEngine::collectFull() { lua_gc(L, LUA_GCCOLLECT, 0); }

hxCoroutineWaitList* hxScriptEngine::createCoroutineWaitList() {
  void* block = hxAlloc(&heap, sizeof(hxCoroutineWaitList));
  if (!block) {
    hxLogStub("script: out of memory for a wait list\n");
    return nullptr;
  }
  // Constructed in place on the script heap; destroyCoroutineWaitList runs the destructor and
  // frees the block.
  return new (block) hxCoroutineWaitList(&heap, L);
}

void hxScriptEngine::destroyCoroutineWaitList(hxCoroutineWaitList* list) {
  if (!list) return;
  list->releaseAll();
  list->~hxCoroutineWaitList();
  hxFree(&heap, list);
}

hxScriptObject* hxScriptEngine::createTable() {
  lua_createtable(L, 0, 0);
  // luaL_ref pops the table and returns its registry key, and the handle holds that key.
  return wrapRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
}

hxScriptObject* hxScriptEngine::wrapRef(lua_State* state, int32_t reference) {
  void* block = hxAlloc(&heap, sizeof(hxScriptObject));
  if (!block) {
    hxLogStub("script: out of memory for a script object\n");
    // The reference is dropped so that the registry does not keep the value alive with no handle.
    luaL_unref(state, LUA_REGISTRYINDEX, reference);
    return nullptr;
  }
  return new (block) hxScriptObject{this, state, reference};
}

hxScriptObject* hxScriptEngine::getGlobal(const char* name) {
  if (!L) return nullptr;
  lua_getglobal(L, name);
  // For a nil global, luaL_ref returns LUA_REFNIL, and a handle is still made.
  return wrapRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
}

hxScriptObject* hxScriptEngine::createObject(const char* className) {
  lua_pushcfunction(L, callClassNew);
  lua_pushstring(L, className);
  // On a script error protectedCall leaves one nil, so the handle refers to nil rather than being
  // null.
  protectedCall(L, 1, 1);
  return wrapRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
}

hxScriptObject* hxScriptEngine::createInstance(const char* className, const char* path) {
  hxScriptObject* object = createObject(className);
  // A handle that is not a table, nil after an error included, is destroyed and null is returned.
  if (!object || object->isTable()) return object;
  hxLogStub("script: class '%s' of '%s' gives no instance\n", className, path);
  destroyObject(object);
  return nullptr;
}

void hxScriptEngine::destroyObject(hxScriptObject* object) {
  if (!object) return;
  // Unreferences in the state stored in the object, which may not be L.
  luaL_unref(object->state, LUA_REGISTRYINDEX, object->reference);
  hxFree(&heap, object);
}

void hxScriptEngine::pushMethod(const hxScriptObject* object, const char* name) {
  object->push();
  // The stack goes from [object, field] to [field, object], so the object becomes self.
  hxScriptObject::pushField(L, -1, name);
  lua_insert(L, -2);
  pendingArgumentCount = 1;
}

bool hxScriptEngine::pushMethodIfDefined(const hxScriptObject* object, const char* name) {
  object->push();
  hxScriptObject::pushField(L, -1, name);
  if (lua_isnil(L, -1)) {
    // Pops both the nil field and the object.
    lua_pop(L, 2);
    return false;
  }
  lua_insert(L, -2);
  pendingArgumentCount = 1;
  return true;
}

void hxScriptEngine::pushArgumentNumber(double value) {
  lua_pushnumber(L, value);
  ++pendingArgumentCount;
}

void hxScriptEngine::pushArgumentPointer(void* pointer) {
  lua_pushlightuserdata(L, pointer);
  ++pendingArgumentCount;
}

void hxScriptEngine::pushArgumentObject(const hxScriptObject* object) {
  object->push();
  ++pendingArgumentCount;
}

bool hxScriptEngine::call(int results) {
  // The count is cleared before running, so a call built during this one starts from zero.
  const int count = pendingArgumentCount;
  pendingArgumentCount = 0;
  return protectedCall(L, count, results);
}

int32_t hxScriptEngine::popResultInt() {
  int isNumber = 0;
  const double value = lua_tonumberx(L, -1, &isNumber);
  lua_pop(L, 1);
  // Numeric strings also count; anything else gives 0.
  return isNumber ? hxScriptNumberToInt(value) : 0;
}

bool hxScriptEngine::popResultNumber(double* out) {
  // Only a true Lua number counts, unlike popResultInt, which also converts numeric strings.
  const bool number = lua_type(L, -1) == LUA_TNUMBER;
  if (number) *out = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return number;
}

bool hxScriptEngine::popResultBool() {
  const bool truth = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return truth;
}

namespace {
// A script error that repeats (a broken update called every frame) is written the first time and
// then counted: one line with the count every kRepeatSeconds while it goes on, and the rest when
// another error comes. Errors may come from any thread that runs scripts.
constexpr uint64_t kRepeatSeconds = 5;

struct ErrorRepeats {
  // Guards all three fields below, because errors can arrive from several threads.
  std::mutex lock;
  std::string last;
  uint64_t count = 0;       // repeats of last not yet written
  uint64_t reportedAt = 0;  // counter value of the last line about last
};
ErrorRepeats gErrorRepeats;

void writeRepeats(const ErrorRepeats& r) {
  // The summary shows only the first line of the message, not its traceback; with no newline the
  // whole text is shown.
  const size_t end = r.last.find('\n');
  hxLogStub("script error repeated %llu more times: %s\n", (unsigned long long)r.count, r.last.substr(0, end).c_str());
}
}  // namespace

void hxScriptFlushErrorRepeats() {
  ErrorRepeats& r = gErrorRepeats;
  std::lock_guard<std::mutex> hold(r.lock);
  if (r.count) writeRepeats(r);
  r.last.clear();
  r.count = 0;
}

void hxScriptLogError(const char* what, const char* message) {
  ErrorRepeats& r = gErrorRepeats;
  std::lock_guard<std::mutex> hold(r.lock);
  // The prefix is part of the compared text, so the same message from a call and from a coroutine
  // counts as two different errors.
  const std::string text = std::string(what) + (message ? message : "(no message)");
  const uint64_t now = hxOsQueryCounter(), frequency = hxOsQueryFrequency();
  if (text == r.last) {
    ++r.count;
    // With a frequency of 1,000,000 counts a second, a summary is written once 5,000,000 counts
    // have passed since the last line. A zero frequency never writes a periodic summary.
    if (frequency && now - r.reportedAt >= kRepeatSeconds * frequency) {
      writeRepeats(r);
      r.count = 0;
      r.reportedAt = now;
    }
    return;
  }
  // A different error first writes the previous one's unwritten repeats, then logs the new one in
  // full.
  if (r.count) writeRepeats(r);
  r.last = text;
  r.count = 0;
  r.reportedAt = now;
  hxLogStub("%s\n", text.c_str());
}

bool hxScriptEngine::protectedCall(lua_State* state, int nargs, int nresults) {
  // With the top at 5 and 2 arguments, the function sits at 3. traceback is inserted at 3, which
  // moves the function to 4, and 3 becomes the handler index.
  const int function = lua_gettop(state) - nargs;
  lua_pushcfunction(state, traceback);
  lua_insert(state, function);
  const int status = lua_pcall(state, nargs, nresults, function);
  // The handler is removed so that only the results, or the error, remain.
  lua_remove(state, function);
  if (status == LUA_OK) return true;
  hxScriptLogError("script error: ", lua_tostring(state, -1));
  lua_pop(state, 1);
  // Nils stand in for the results so that callers popping nresults values stay balanced.
  for (int i = 0; i < nresults; ++i) lua_pushnil(state);
  return false;
}

void hxScriptEngine::logResumeError(lua_State* state, lua_State* thread) {
  const char* message = lua_tostring(thread, -1);
  // Level 0 traces the coroutine from its innermost frame; the text is pushed onto state.
  luaL_traceback(state, thread, message ? message : "(no message)", 0);
  hxScriptLogError("script error in a coroutine: ", lua_tostring(state, -1));
  lua_pop(state, 1);
}

void hxScriptPushInt(lua_State* state, int32_t value) { lua_pushinteger(state, value); }
