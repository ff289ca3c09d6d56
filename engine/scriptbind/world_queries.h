// The result arrays that GameWorld's all-hits and contact queries hand to scripts, tracked by the
// GameWorld binder as {world, heap, array, count} so that a script's pointer is read or freed
// only while it names a live array: a reader answers inside its count only, an End function
// frees an array of its own world once, a world destroyed through GameWorldManager frees its
// arrays first and the binder's release frees the rest. The records live on the script heap;
// used by the thread that runs Lua.
#pragma once
#include <cstdint>

struct hxGameWorld;
struct hxScriptEngine;

// Frees every array still open for world (GameWorldManager.destroyGameWorld, before the world
// goes). Nothing when host has no GameWorld class.
void hxScriptFreeWorldQueries(hxScriptEngine* host, const hxGameWorld* world);
// The number of arrays open, for the tests.
uint64_t hxScriptOpenWorldQueries(hxScriptEngine* host);
